// Open + close of a small file of every format, 300 times in one process.
//
// Prints one row per format: the first open + close (which pays for loading
// a library on first use), then the median and mean of the 300 that follow
// and their page faults per open + close (memory the kernel maps in anew).
// For a real sample, also the median of 100 passes of open, every record
// through qz_get_all and close, with their page faults per pass: what each
// file of a datalist costs, the work a reader does once per file (indexes,
// stores, buffers) included.
// Each format runs in a process of its own, so that neither the libraries
// one format loads nor what the memory allocator keeps from one format's
// files changes another's figures.
//
// Inputs: a real sample where the repository has one; a data set made by the
// format's own writer for netCDF and SURF, whose open reads the file's
// header; otherwise a 2 KB file, since opening a plain, XDR or buffered
// stream reads none of its bytes (the first record read does).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sapi.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr int kOpens = 300;
constexpr int kReads = 100;

struct Sample {
  int format;
  const char *file;
};

constexpr Sample kSamples[] = {
    {QZF_EM710RAW, "all/em710_g.all"},          {QZF_GSFGENMB, "gsf/gsf3_06_4pings.gsf"},
    {QZF_SEGYSEGY, "segy/small.sgy"},           {QZF_HIR2RNAV, "r2rnav/navmanager_tmp.r2rnav"},
    {QZF_KEMKMALL, "kmall/em2040_eg.kmall"},
};

struct Format {
  int id;
  std::string name;
  int filetype;
};

// Current ids only: old ids are rewritten to the current one.
std::vector<Format> formats() {
  std::vector<Format> out;
  for (int id = 1; id < 1000; id++) {
    int format = id, system = 0, nb = 0, na = 0, ns = 0, numfile = 0, filetype = 0, vb = 0, tt = 0, bf = 0, e = 0;
    int sources[6] = {};
    double bw[2] = {};
    char name[QZ_NAME_LENGTH] = "", system_name[QZ_NAME_LENGTH] = "";
    auto description = std::make_unique<char[]>(QZ_DESCRIPTION_LENGTH);
    if (qz_format_info(0, &format, &system, &nb, &na, &ns, name, system_name, description.get(), &numfile, &filetype,
                       &vb, &tt, &bf, &sources[0], &sources[1], &sources[2], &sources[3], &sources[4], &sources[5],
                       &bw[0], &bw[1], &e) == QZ_SUCCESS &&
        format == id)
      out.push_back({id, name, filetype});
  }
  return out;
}

bool write_blank(const std::string &path) {
  std::ofstream out(path, std::ios::binary);
  const std::string bytes(2048, '\0');
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// A few pings through the format's writer.
bool write_netcdf(const std::string &path, int format) {
  void *w = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &w, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store = static_cast<qz_io_descriptor *>(w)->own_store;
  constexpr int kBeams = 32;
  std::vector<char> flag(kBeams, QZ_FLAG_NONE);
  std::vector<double> bath(kBeams, 100.0), amp(kBeams, 1.0), across(kBeams), along(kBeams, 0.0);
  for (int i = 0; i < kBeams; i++) across[i] = -50.0 + 3.0 * i;
  const int time_i[7] = {};
  bool ok = true;
  for (int ping = 0; ok && ping < 4; ping++)
    ok = qz_insert(0, w, store, QZ_DATA_DATA, time_i, 1.6e9 + ping, -4.5, 45.0, 0.0, 90.0, kBeams, kBeams, 0,
                   flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr, nullptr, nullptr, "",
                   &error) == QZ_SUCCESS &&
         qz_write_ping(0, w, store, &error) == QZ_SUCCESS;
  return qz_close(0, &w, &error) == QZ_SUCCESS && ok;
}

// One sounding of 16 beams.
bool write_surf(const std::string &dir, const std::string &name) {
  SapiWriter *w = SAPI_writerCreate(dir.c_str(), name.c_str());
  if (w == nullptr) return false;
  SurfGlobalData global{};
  global.typeOfSounder = 'B';
  global.presentationOfPosition = 'E';
  SurfStatistics statistics{};
  SurfPositionSensor sensor{};
  SapiFileRecords r{};
  r.nameOfShip = "Bench";
  r.typeOfSounder = "B";
  r.nrBeams = 16;
  r.absoluteStartTimeOfProfile = 1.7e9;
  r.globalData = &global;
  r.statistics = &statistics;
  r.nrPositionsensors = 1;
  r.positionSensors = &sensor;
  bool ok = SAPI_writerSetFileRecords(w, &r) == 0;
  SurfSoundingData data{};
  SurfTransducerParameterTable transducer{};
  auto angles = std::make_unique<SurfAngleTable>();
  angles->actualNumberOfBeams = 16;
  SurfCenterPosition center{};
  std::vector<SurfMultiBeamDepth> depths(16);
  SapiSounding s{};
  s.soundingData = &data;
  s.transducerTable = &transducer;
  s.angleTable = angles.get();
  s.nrCenterPositions = 1;
  s.centerPositions = &center;
  s.nrDepths = 16;
  s.depths = depths.data();
  if (ok) ok = SAPI_writerAppendSounding(w, &s) == 0;
  return SAPI_writerFinish(w) == 0 && ok;
}

// Runs `work` in a child process and returns its exit status, so that what
// it loads or keeps stays out of this process.
template <typename Work>
int in_child(Work &&work) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    const int status = work();
    std::fflush(stdout);
    _exit(status);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The file to open; made (in a child process) when no sample serves.
std::string input_for(const Format &f, const qz::bench::ScratchDir &dir, const char **kind) {
  for (const Sample &s : kSamples) {
    if (s.format != f.id) continue;
    *kind = "sample";
    return qz::bench::sample(s.file);
  }
  const std::string stem = "format" + std::to_string(f.id);
  std::string path;
  bool made = false;
  if (f.filetype == QZ_FILETYPE_NETCDF) {
    *kind = "written";
    path = dir.file(stem + ".nc");
    made = in_child([&] { return write_netcdf(path, f.id) ? 0 : 1; }) == 0;
  } else if (f.filetype == QZ_FILETYPE_SURF) {
    *kind = "written";
    path = dir.file(stem + ".sda");
    made = in_child([&] { return write_surf(dir.file(""), stem) ? 0 : 1; }) == 0;
  } else {
    *kind = "2 KB";
    path = dir.file(stem + ".dat");
    made = write_blank(path);
  }
  return made ? path : "";
}

// One open + close; *error is the open's error.
void open_close(const std::string &path, int format, int *error) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1962, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {2062, 1, 1, 0, 0, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, e = 0;
  void *ptr = nullptr;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d, &etime_d, &nb,
                   &na, &ns, error) == QZ_SUCCESS)
    qz_close(0, &ptr, &e);
}

// Page faults of this process so far: memory the kernel had to map in.
long minor_faults() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_minflt;
}

// Microseconds of `n` passes of `pass`, sorted, and the page faults per pass.
struct Passes {
  std::vector<double> us;
  double faults;
  double median() const { return us[us.size() / 2]; }
};

template <typename Pass>
Passes timed(int n, Pass &&pass) {
  const long faults_before = minor_faults();
  Passes p{std::vector<double>(static_cast<std::size_t>(n)), 0.0};
  for (double &t : p.us) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  }
  p.faults = static_cast<double>(minor_faults() - faults_before) / n;
  std::sort(p.us.begin(), p.us.end());
  return p;
}

// The row of one format.
int measure(const Format &f, const std::string &path, const char *kind) {
  int error = 0;
  const double first = timed(1, [&] { open_close(path, f.id, &error); }).median();
  const Passes opens = timed(kOpens, [&] { open_close(path, f.id, &error); });
  double sum = 0.0;
  for (double t : opens.us) sum += t;
  const std::string outcome = error == QZ_ERROR_NONE ? "ok" : "error " + std::to_string(error);
  char read[64] = "         -        -";
  if (std::string(kind) == "sample") {
    qz::bench::read_get_all(path, f.id);  // the first pass loads what it needs
    const Passes reads = timed(kReads, [&] { qz::bench::read_get_all(path, f.id); });
    std::snprintf(read, sizeof read, "%10.1f %8.1f", reads.median(), reads.faults);
  }
  std::printf("%-6d %-10s %-8s %10.1f %10.1f %10.1f %8.1f %s  %s\n", f.id, f.name.c_str(), kind, first, opens.median(),
              sum / kOpens, opens.faults, read, outcome.c_str());
  return 0;
}

}  // namespace

// Arguments: format ids to measure (default: every format).
int main(int argc, char **argv) {
  const qz::bench::ScratchDir dir;
  if (!dir.ok()) return qz::bench::fail("open", "no scratch folder");
  std::vector<Format> all = formats();
  if (argc > 1) {
    std::vector<Format> chosen;
    for (int i = 1; i < argc; i++)
      for (const Format &f : all)
        if (std::to_string(f.id) == argv[i]) chosen.push_back(f);
    all = chosen;
  }
  std::printf("%-6s %-10s %-8s %10s %10s %10s %8s %10s %8s  %s\n", "format", "name", "input", "first-us", "median-us",
              "mean-us", "faults", "read-us", "rfaults", "open");
  int status = 0;
  for (const Format &f : all) {
    const char *kind = "";
    const std::string path = input_for(f, dir, &kind);
    if (path.empty() || in_child([&] { return measure(f, path, kind); }) != 0) {
      std::printf("%-6d %-10s could not be measured\n", f.id, f.name.c_str());
      status = 1;
    }
  }
  std::printf("%zu formats\n", all.size());
  return status;
}
