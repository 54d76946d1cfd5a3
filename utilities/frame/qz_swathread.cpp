#include "qz_swathread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qzu {

// ---- SwathFile -------------------------------------------------------------

struct SwathFile::Arrays {
  char *beamflag = nullptr;
  double *bath = nullptr, *bathacrosstrack = nullptr, *bathalongtrack = nullptr, *amp = nullptr;
  double *ss = nullptr, *ssacrosstrack = nullptr, *ssalongtrack = nullptr;
};

SwathFile::SwathFile() : arrays_(new Arrays), comment_(new char[QZ_COMMENT_MAXLINE]()) {}

SwathFile::~SwathFile() {
  if (sonar_ != nullptr) {
    int e = 0;
    qz_close(0, &sonar_, &e);
  }
  delete arrays_;
  delete[] comment_;
}

std::optional<int> SwathFile::open(const Frame &frame, const InputFile &file, int lonflip) {
  // Wide open: the listing covers the whole file whatever the user's
  // defaults say.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1962, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {2062, 1, 1, 0, 0, 0, 0};
  path_ = file.path;
  error_ = QZ_ERROR_NONE;
  double btime_d = 0.0, etime_d = 0.0;
  int format = file.format;
  if (qz_read_init(frame.verbose(), file.path.c_str(), format, 1, lonflip, bounds, btime_i, etime_i, 0.0, 1.0e9,
                   &sonar_, &btime_d, &etime_d, &beams_bath_, &beams_amp_, &pixels_ss_, &error_) != QZ_SUCCESS) {
    sonar_ = nullptr;
    return frame.read_init_failed(error_, file.path);
  }
  const struct {
    int type;
    std::size_t size;
    void **handle;
  } arrays[] = {
      {QZ_ARRAYTYPE_BATH, sizeof(char), reinterpret_cast<void **>(&arrays_->beamflag)},
      {QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(&arrays_->bath)},
      {QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(&arrays_->bathacrosstrack)},
      {QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(&arrays_->bathalongtrack)},
      {QZ_ARRAYTYPE_AMP, sizeof(double), reinterpret_cast<void **>(&arrays_->amp)},
      {QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(&arrays_->ss)},
      {QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(&arrays_->ssacrosstrack)},
      {QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(&arrays_->ssalongtrack)},
  };
  for (const auto &a : arrays) {
    if (qz_register_array(frame.verbose(), sonar_, a.type, a.size, a.handle, &error_) != QZ_SUCCESS) {
      int e = 0;
      qz_close(frame.verbose(), &sonar_, &e);
      return frame.arrays_failed(error_);
    }
  }
  return std::nullopt;
}

bool SwathFile::next(Record &r) {
  if (sonar_ == nullptr) return false;
  Arrays &a = *arrays_;
  {
    r.error = QZ_ERROR_NONE;
    comment_[0] = '\0';
    qz_get_all(0, sonar_, &r.store, &r.kind, r.time_i, &r.time_d, &r.navlon, &r.navlat, &r.speed, &r.heading,
               &r.distance, &r.altitude, &r.sonardepth, &r.nbath, &r.namp, &r.nss, a.beamflag, a.bath, a.amp,
               a.bathacrosstrack, a.bathalongtrack, a.ss, a.ssacrosstrack, a.ssalongtrack, comment_, &r.error);
    if (r.error > QZ_ERROR_NONE) {
      error_ = r.error;
      return false;
    }
    // Nothing filters here, so a non-fatal error is a record like another.
    r.beamflag = a.beamflag;
    r.bath = a.bath;
    r.amp = a.amp;
    r.bathacrosstrack = a.bathacrosstrack;
    r.bathalongtrack = a.bathalongtrack;
    r.ss = a.ss;
    r.ssacrosstrack = a.ssacrosstrack;
    r.ssalongtrack = a.ssalongtrack;
    r.comment = comment_;
    if (r.nbath < 0 || r.namp < 0 || r.nss < 0) r.nbath = r.namp = r.nss = 0;
    return true;
  }
}

std::optional<int> SwathFile::close(const Frame &frame) {
  int e = QZ_ERROR_NONE;
  const int status = sonar_ != nullptr ? qz_close(frame.verbose(), &sonar_, &e) : QZ_SUCCESS;
  sonar_ = nullptr;
  if (error_ != QZ_ERROR_NONE && error_ != QZ_ERROR_READ_EOF) {
    const char *message = "";
    qz_error(0, error_, &message);
    std::fprintf(stderr, "\nSONARCORE Error reading <%s>:\n%s\n", path_.c_str(), message);
    return frame.terminate(error_);
  }
  if (status != QZ_SUCCESS) {
    const char *message = "";
    qz_error(0, e, &message);
    std::fprintf(stderr, "\nSONARCORE Error closing <%s>:\n%s\n", path_.c_str(), message);
    return frame.terminate(e);
  }
  return std::nullopt;
}

// ---- Output helpers --------------------------------------------------------

namespace {
// mkstemp makes the file 0600; an output is as readable as any other.
void usual_mode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}
}  // namespace

std::string temp_name_beside(const std::string &final_name) {
  std::string name = final_name + ".tmpXXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return {};
  hold_temporary(name);
  usual_mode(fd);
  ::close(fd);
  return name;
}

// ---- SwathOutput -----------------------------------------------------------

SwathOutput::~SwathOutput() {
  if (sonar_ != nullptr) {
    int e = 0;
    qz_close(0, &sonar_, &e);
  }
  std::error_code ec;
  if (!folder_.empty()) {
    std::filesystem::remove_all(folder_, ec);
    release_temporary(folder_.string());
  }
}

bool SwathOutput::open(int verbose, const std::string &name, int format, int *error) {
  std::string written = name;
  if (!written_in_place(name)) {
    // Under its own name in a fresh folder beside it: the files a format
    // names after its main file (sidescan, navigation, angles) then come out
    // under their own names too.
    const std::filesystem::path target(name);
    beside_ = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    std::string folder = (beside_ / ".qztmpXXXXXX").string();
    if (::mkdtemp(folder.data()) == nullptr) {
      *error = QZ_ERROR_OPEN_FAIL;
      return false;
    }
    folder_ = folder;
    hold_temporary(folder, true);
    main_ = target.filename();
    written = (folder_ / main_).string();
  }
  int beams_bath = 0, beams_amp = 0, pixels_ss = 0;
  if (qz_write_init(verbose, written.c_str(), format, &sonar_, &beams_bath, &beams_amp, &pixels_ss, error) !=
      QZ_SUCCESS) {
    sonar_ = nullptr;
    return false;
  }
  return qz_get_store(verbose, sonar_, &store_, error) == QZ_SUCCESS;
}

bool SwathOutput::finish(int verbose, int *error) {
  const int status = qz_close(verbose, &sonar_, error);
  sonar_ = nullptr;
  if (status != QZ_SUCCESS) return false;
  if (folder_.empty()) return true;
  // Every file written moves beside, the main file last: it appears only
  // with its companions. Each file a move replaces is kept first in a folder
  // inside, so that when a move fails the moves made are undone and the
  // earlier set stands as it was.
  std::error_code ec;
  std::vector<std::filesystem::path> written;
  for (std::filesystem::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec))
    written.push_back(it->path().filename());
  std::stable_partition(written.begin(), written.end(), [this](const auto &f) { return f != main_; });
  // Where the earlier file is kept: a second link to it, or, where the folder
  // takes no links, the file itself moved aside.
  enum class Before { None, Linked, MovedAside, Lost };
  struct Move {
    std::string from, to, aside;
    Before before = Before::None;
  };
  std::string kept = (folder_ / ".keptXXXXXX").string();
  if (::mkdtemp(kept.data()) == nullptr) kept.clear();
  // Every name is made before the first move: memory run out between two
  // moves would leave a set that is neither the earlier one nor the new one.
  const std::string folder = folder_.string();
  std::vector<Move> moves;
  moves.reserve(written.size());
  for (const auto &file : written)
    moves.push_back({(folder_ / file).string(), (beside_ / file).string(),
                     kept.empty() ? std::string() : (std::filesystem::path(kept) / file).string()});
  bool moved = !ec, restored = true;
  std::size_t done = 0;
  for (Move &m : moves) {
    if (!moved) break;
    struct stat st {};
    if (::lstat(m.to.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) {  // a file is never moved over a folder
        moved = false;
        break;
      }
      m.before = kept.empty()                                    ? Before::Lost
                 : ::link(m.to.c_str(), m.aside.c_str()) == 0      ? Before::Linked
                 : std::rename(m.to.c_str(), m.aside.c_str()) == 0 ? Before::MovedAside
                                                                   : Before::Lost;
    }
    if (std::rename(m.from.c_str(), m.to.c_str()) != 0) {
      if (m.before == Before::MovedAside) restored = std::rename(m.aside.c_str(), m.to.c_str()) == 0;
      moved = false;
      break;
    }
    ++done;
  }
  if (!moved) {
    for (std::size_t i = done; i-- > 0;) {
      const Move &m = moves[i];
      if (m.before == Before::Linked || m.before == Before::MovedAside)
        restored = std::rename(m.aside.c_str(), m.to.c_str()) == 0 && restored;
      else if (m.before == Before::None)
        ::unlink(m.to.c_str());
    }
    if (!restored) {
      // The earlier files not put back are only there now.
      std::fprintf(stderr, "\nEarlier files kept in %s\n", kept.c_str());
      release_temporary(folder);
      folder_.clear();
    }
    *error = QZ_ERROR_WRITE_FAIL;
    return false;
  }
  // The folder holds only the earlier files now replaced.
  for (const Move &m : moves)
    if (m.before == Before::Linked || m.before == Before::MovedAside) ::unlink(m.aside.c_str());
  if (!kept.empty()) ::rmdir(kept.c_str());
  if (::rmdir(folder.c_str()) != 0) std::filesystem::remove_all(folder_, ec);
  release_temporary(folder);
  folder_.clear();
  return true;
}

int fail(const Frame &frame, int code, const std::string &what, const std::string &name) {
  std::fprintf(stderr, "\n%s: %s\n", what.c_str(), name.c_str());
  return frame.terminate(code);
}

int finish_stdout(const Frame &frame, bool written) {
  if (!written || std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    results_failure_reported();
    std::fprintf(stderr, "\nUnable to write to standard output\n");
    return frame.terminate(QZ_ERROR_WRITE_FAIL);
  }
  return frame.finish(QZ_SUCCESS, QZ_ERROR_NONE);
}

}  // namespace qzu
