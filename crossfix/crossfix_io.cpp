// Project life cycle (names, new, close, plot slots) and the crossing
// overlap geometry.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "crossfix/crossfix_io.h"
#include "crossfix/crossfix_internal.hpp"
#include "sonarcore/qz_status.h"

namespace crossfix {

// The longest value that fits has CRFX_TEXT - 1 characters, since the copy of size() + 1 bytes
// brings the terminating zero along. A longer value is refused and leaves the field as it was.
bool set_text(char (&field)[CRFX_TEXT], const std::string &value) {
  if (value.size() >= CRFX_TEXT) return false;
  std::memcpy(field, value.c_str(), value.size() + 1);
  return true;
}

// Splits the given path at its last slash: "/data/a.cxh" and "/data/a" both give name "a", path
// "/data/", home "/data/a.cxh", datadir "/data/a.dir" and logfile "/data/a.dir/log.txt". A path
// without a slash is placed in the current directory. The fields are set one after another, so a
// false result can leave p partly filled; crossfix_new_project resets the record in that case.
bool derive_names(const char *projectpath, crfx_project &p) {
  const std::string given = projectpath != nullptr ? projectpath : "";
  if (given.size() >= CRFX_TEXT) return false;
  const size_t slash = given.rfind('/');
  std::string name = slash == std::string::npos ? given : given.substr(slash + 1);
  // The ending is cut only when something stands before it, so a bare ".cxh" keeps its four
  // characters as its name.
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cxh") == 0) name.resize(name.size() - 4);
  // A null or empty path, or one that ends in a slash, leaves no name and is refused.
  if (name.empty()) return false;
  std::string path;
  if (slash != std::string::npos) {
    path = given.substr(0, slash + 1);
  } else {
    std::error_code ec;
    path = std::filesystem::current_path(ec).string();
    if (ec) return false;
    path += "/";
  }
  const std::string home = path + name + ".cxh", datadir = path + name + ".dir", logfile = datadir + "/log.txt";
  // Every derived name must fit its field whole: never cut or overrun.
  return set_text(p.name, name) && set_text(p.path, path) && set_text(p.home, home) && set_text(p.datadir, datadir) &&
         set_text(p.logfile, logfile);
}

// True when stat can reach the path, whatever kind of entry it is. Links are followed, so a link
// to nothing counts as absent, as does a path that stat fails on for another reason.
bool exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

namespace {

// Data directories held, by the record that holds each. A lock on the
// directory outlives the rewrites of the home file, which is replaced whole.
struct Hold {
  // The address of the record is its identity here: it is compared and never read through. A
  // record must therefore stay at the same address from hold_project to release_project.
  const crfx_project *owner;
  // Kept open as long as the hold lasts, because closing this descriptor is what drops the lock.
  int fd;
};
std::vector<Hold> holds;

}  // namespace

// Does nothing for a record that holds no directory, so the reset can call it without asking. It
// returns straight after the erase, which makes the loop's iterator invalid.
void release_project(const crfx_project &owner) {
  for (auto h = holds.begin(); h != holds.end(); ++h)
    if (h->owner == &owner) {
      ::close(h->fd);
      holds.erase(h);
      return;
    }
}

// Takes an exclusive lock without waiting. False means that the directory is locked through
// another descriptor. A directory that cannot be opened, or a lock that fails for another reason,
// gives true with no hold recorded, so true does not prove that a lock was taken.
bool hold_project(const char *datadir, const crfx_project &owner) {
  // The record's former hold must go first. Two separate opens of one directory conflict under
  // flock even within one process, so a record that holds the same directory again would find it
  // busy. It also keeps the list to one entry per record.
  release_project(owner);
  // O_CLOEXEC keeps the descriptor out of programs started from here; an inherited copy would keep
  // the lock alive after release_project closed this one.
  const int fd = ::open(datadir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before the close, which may overwrite it.
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return !busy;
  }
  holds.push_back({&owner, fd});
  return true;
}

// Breaks at "\n", "\r\n" or a lone "\r" and drops trailing blanks and tabs. Empty lines inside the
// text are kept, so "a \r\n\r\nb" gives "a", "" and "b". A last line without a break counts, while
// a break at the very end adds no empty line.
std::vector<std::string> text_lines(const std::string &text) {
  std::vector<std::string> lines;
  // A UTF-8 byte order mark is skipped, or it would stick to the front of the first line.
  size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string &line = lines.emplace_back(text, at, end - at);
    at = end;
    // Taking one "\r" and then one "\n" makes "\r\n" a single break, whereas "\n\n" moves on by
    // one character and leaves the empty line to the next turn.
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    // For a line of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole line is erased.
    line.erase(line.find_last_not_of(" \t") + 1);
  }
  return lines;
}

// Reads from the current position to the end and leaves the stream open for the caller. A read
// error ends the loop just as the end of the file does; the lines read up to then are returned,
// and only ferror on the stream tells the two apart.
std::vector<std::string> text_lines(std::FILE *fp) {
  std::string text;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, fp)) > 0;) text.append(buf, n);
  return text_lines(text);
}

}  // namespace crossfix

// Brings the record to the state of no project: lock dropped, log closed, lists and counts
// emptied. The plot functions and settings such as section_length stay as they are. The log
// pointer is tested and closed, so the record must have been initialised before the first call; a
// repeated call finds it null.
void crossfix_project_reset(crfx_project &p) {
  crossfix::release_project(p);
  if (p.logfp != nullptr) std::fclose(p.logfp);
  p.logfp = nullptr;
  p.files.clear();
  // clear() alone keeps the capacity; this asks for the memory of a large project to be given
  // back.
  p.files.shrink_to_fit();
  p.crossings.clear();
  p.crossings.shrink_to_fit();
  p.open = 0;
  std::strcpy(p.name, "None");
  p.path[0] = p.home[0] = p.datadir[0] = p.logfile[0] = '\0';
  p.num_files = p.num_files_alloc = 0;
  p.num_surveys = 0;
  p.num_snavs = p.num_pings = p.num_beams = 0;
  p.num_crossings = p.num_crossings_alloc = 0;
  p.num_crossings_analyzed = p.num_goodcrossings = p.num_truecrossings = p.num_truecrossings_analyzed = 0;
  p.num_ties = 0;
  p.inversion_status = CRFX_MODEL_NONE;
  p.grid_status = CRFX_MODEL_NONE;
}

extern "C" {

// The farewell lines go to the log first, because the reset closes the log and wipes the name and
// directory they print. The home file is not written here, so changes must be saved before the
// call.
int crossfix_close_project(int verbose, crfx_project *project, int *error) {
  (void)verbose;
  crfx_project &p = *project;
  if (p.logfp != nullptr) {
    std::fprintf(p.logfp, "Project closed: %s\n", p.name);
    std::fprintf(p.logfp, "Log file %s/log.txt closed\n", p.datadir);
  }
  crossfix_project_reset(p);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Closes a project still open, derives the names, refuses names already in use, fills the record
// and only then touches the disk: data directory, home file, log. The log comes after the
// directory because it lies inside it.
int crossfix_new_project(int verbose, const char *projectpath, double section_length, int section_soundings,
                         double cont_int, double col_int, double tick_int, double label_int, int decimation,
                         double smoothing, double zoffsetwidth, crfx_project *project, int *error) {
  crfx_project &p = *project;
  if (p.open) crossfix_close_project(verbose, project, error);
  // The names are derived after the close, whose reset would otherwise wipe them.
  if (!crossfix::derive_names(projectpath, p)) {
    crossfix_project_reset(p);
    std::fprintf(stderr, "Unable to create new project!\nInvalid project path: %s\n", projectpath ? projectpath : "");
    *error = QZ_ERROR_INIT_FAIL;
    return QZ_FAILURE;
  }
  // Both names are tested before either is reported, so the user hears of both conflicts at once.
  // Nothing has been created on disk by then.
  const bool home_exists = crossfix::exists(p.home), dir_exists = crossfix::exists(p.datadir);
  if (home_exists) std::fprintf(stderr, "Unable to create new project!\nHome file %s already exists\n", p.home);
  if (dir_exists) std::fprintf(stderr, "Unable to create new project!\nData directory %s already exists\n", p.datadir);
  if (home_exists || dir_exists) {
    *error = QZ_ERROR_INIT_FAIL;
    return QZ_FAILURE;
  }

  p.section_length = section_length;
  p.section_soundings = section_soundings;
  p.decimation = decimation;
  p.cont_int = cont_int;
  p.col_int = col_int;
  p.tick_int = tick_int;
  p.label_int = label_int;
  p.smoothing = smoothing;
  p.zoffsetwidth = zoffsetwidth;
  // The one setting here that the caller cannot choose.
  p.precision = 0.1;
  p.open = 1;
  p.files.clear();
  p.crossings.clear();
  p.num_files = p.num_files_alloc = p.num_surveys = 0;
  p.num_snavs = p.num_pings = p.num_beams = 0;
  p.num_crossings = p.num_crossings_alloc = p.num_crossings_analyzed = p.num_goodcrossings = 0;
  p.num_truecrossings = p.num_truecrossings_analyzed = p.num_ties = 0;
  p.inversion_status = p.grid_status = CRFX_MODEL_NONE;
  p.modelplot = p.modelplot_style = p.modelplot_uptodate = 0;
  p.logfp = nullptr;

  if (mkdir(p.datadir, 0775) != 0) {
    std::fprintf(stderr, "Error creating data directory %s\n", p.datadir);
    *error = QZ_ERROR_INIT_FAIL;
    return QZ_FAILURE;
  }
  if (crossfix_write_project(verbose, project, error) != QZ_SUCCESS) {
    std::fprintf(stderr, "Failure to write project file %s\n", p.home);
    *error = QZ_ERROR_INIT_FAIL;
    return QZ_FAILURE;
  }
  p.logfp = std::fopen(p.logfile, "w");
  if (p.logfp == nullptr) {
    std::fprintf(stderr, "Failure to create log file %s\n", p.logfile);
    *error = QZ_ERROR_INIT_FAIL;
    return QZ_FAILURE;
  }
  std::fprintf(p.logfp, "New project initialized: %s\n > Project home: %s\n", p.name, p.home);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Stores the plotting functions in the record. The reset leaves these fields alone, so they stay
// in force when one project is closed and another opened.
int crossfix_set_plot_functions(int verbose, crfx_project *project, qz_contour_plot_f plot,
                                qz_contour_newpen_f newpen, qz_contour_setline_f setline,
                                qz_contour_justify_f justify_string, qz_contour_plot_string_f plot_string,
                                int *error) {
  (void)verbose;
  project->plot = plot;
  project->newpen = newpen;
  project->setline = setline;
  project->justify_string = justify_string;
  project->plot_string = plot_string;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"

// ------------------------------------------------------------ overlap

namespace {

constexpr int kDim = CRFX_MASK_DIM;

// The bounding box of a section cut into kDim columns and kDim rows. Column i counts eastward, row
// j northward, and the cell is found at coverage[i + kDim * j]. With lon0 = 10.0 and dx = 0.1,
// column 2 runs from 10.2 to 10.3.
struct Cells {
  double lon0, lat0, dx, dy;
  // Points into the section and is not owned, so a Cells value must not outlive the section or a
  // change to the list that stores it.
  const int *coverage;
  double west(int i) const { return lon0 + i * dx; }
  double east(int i) const { return lon0 + (i + 1) * dx; }
  double south(int j) const { return lat0 + j * dy; }
  double north(int j) const { return lat0 + (j + 1) * dy; }
};

// The shift moves the box without resizing it: the cell size comes from the section's own bounds.
Cells cells_of(const crfx_section &s, double shift_lon, double shift_lat) {
  return {s.lonmin + shift_lon, s.latmin + shift_lat, (s.lonmax - s.lonmin) / kDim, (s.latmax - s.latmin) / kDim,
          s.coverage};
}

// Covered cells of a and b that overlap, strictly: cells that only touch
// do not. The east-west and north-south tests are made once per pair of
// columns and of rows, not for every pair of cells.
template <class F>
void each_overlap(const Cells &a, const Cells &b, F &&f) {
  // Two boxes overlap just when their columns and their rows both do, so the two small tables
  // answer for each pair of cells. The first index belongs to a, the second to b. A cell of a is
  // passed to f once for each cell of b it meets, so f must bear repeats.
  bool across[kDim][kDim], along[kDim][kDim];
  for (int ia = 0; ia < kDim; ++ia)
    for (int ib = 0; ib < kDim; ++ib) across[ia][ib] = a.west(ia) < b.east(ib) && b.west(ib) < a.east(ia);
  for (int ja = 0; ja < kDim; ++ja)
    for (int jb = 0; jb < kDim; ++jb) along[ja][jb] = a.south(ja) < b.north(jb) && b.south(jb) < a.north(ja);
  for (int ia = 0; ia < kDim; ++ia)
    for (int ja = 0; ja < kDim; ++ja) {
      if (a.coverage[ia + kDim * ja] != 1) continue;
      for (int ib = 0; ib < kDim; ++ib) {
        if (!across[ia][ib]) continue;
        for (int jb = 0; jb < kDim; ++jb)
          if (along[ja][jb] && b.coverage[ib + kDim * jb] == 1) f(ia, ja, ib, jb);
      }
    }
}

}  // namespace

extern "C" {

// Stores the overlap as a percentage: the mean of the shares of covered cells in each section that
// meet the other. With 50 of 100 cells met in the first and 25 of 100 in the second, 100 * (0.25 +
// 0.125) = 37.5 is cut to 37.
int crossfix_crossing_overlap(int verbose, crfx_project *project, int crossing_id, int *error) {
  (void)verbose;
  crfx_crossing &c = project->crossings[crossing_id];
  const crfx_section &s1 = project->files[c.file_id_1].sections[c.section_1];
  const crfx_section &s2 = project->files[c.file_id_2].sections[c.section_2];
  const int m1 = s1.num_snav / 2, m2 = s2.num_snav / 2;
  // The offset at the middle nav point stands for the whole section. Only the difference matters,
  // so the first section stays in place and the second takes the whole shift.
  const double dlon = s2.snav_lon_offset[m2] - s1.snav_lon_offset[m1];
  const double dlat = s2.snav_lat_offset[m2] - s1.snav_lat_offset[m1];
  const Cells a = cells_of(s1, 0.0, 0.0), b = cells_of(s2, dlon + crossfix::turn_between(s1, s2), dlat);
  // Marks are set, not counted, because a cell can be reported many times.
  int mark1[kDim * kDim] = {0}, mark2[kDim * kDim] = {0};
  each_overlap(a, b, [&](int ia, int ja, int ib, int jb) {
    mark1[ia + kDim * ja] = 1;
    mark2[ib + kDim * jb] = 1;
  });
  int cover1 = 0, cover2 = 0, marked1 = 0, marked2 = 0;
  for (int k = 0; k < kDim * kDim; ++k) {
    cover1 += s1.coverage[k] == 1;
    cover2 += s2.coverage[k] == 1;
    marked1 += mark1[k];
    marked2 += mark2[k];
  }
  // A section without covered cells would divide by zero; the result then stays at 1, the same
  // floor that is applied below.
  int percent = 1;
  if (cover1 > 0 && cover2 > 0)
    percent = static_cast<int>(100.0 * (0.5 * marked1 / cover1 + 0.5 * marked2 / cover2));
  c.overlap = percent < 1 ? 1 : percent;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The box around all the overlapping pieces, with the second section moved by the offsets the
// caller gives rather than by the nav offsets. Without any overlap the four outputs are not
// written though the call succeeds, so the caller should set them beforehand.
int crossfix_crossing_overlapbounds(int verbose, crfx_project *project, int crossing_id, double offset_x,
                                    double offset_y, double *lonmin, double *lonmax, double *latmin,
                                    double *latmax, int *error) {
  (void)verbose;
  const crfx_crossing &c = project->crossings[crossing_id];
  const crfx_section &s1 = project->files[c.file_id_1].sections[c.section_1];
  const crfx_section &s2 = project->files[c.file_id_2].sections[c.section_2];
  const Cells a = cells_of(s1, 0.0, 0.0), b = cells_of(s2, offset_x + crossfix::turn_between(s1, s2), offset_y);
  bool first = true;
  each_overlap(a, b, [&](int ia, int ja, int ib, int jb) {
    // The piece shared by two cells runs from the larger of the west edges to the smaller of the
    // east edges: 10.0 to 10.2 and 10.1 to 10.3 share 10.1 to 10.2.
    const double w = std::fmax(a.west(ia), b.west(ib)), e = std::fmin(a.east(ia), b.east(ib));
    const double s = std::fmax(a.south(ja), b.south(jb)), n = std::fmin(a.north(ja), b.north(jb));
    // The first piece sets the bounds outright, since the outputs may hold anything on entry.
    if (first) {
      *lonmin = w;
      *lonmax = e;
      *latmin = s;
      *latmax = n;
      first = false;
    } else {
      *lonmin = std::fmin(*lonmin, w);
      *lonmax = std::fmax(*lonmax, e);
      *latmin = std::fmin(*latmin, s);
      *latmax = std::fmax(*latmax, n);
    }
  });
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// Compares each nav point of one section with each of the other and returns the point midway
// between the closest pair. Both sections need at least one nav point, as index 0 is read even
// when no pair was compared.
int crossfix_crossing_focuspoint(int verbose, crfx_project *project, int crossing_id, double offset_x,
                                 double offset_y, double *lon_focus, double *lat_focus, int *error) {
  (void)verbose;
  const crfx_crossing &c = project->crossings[crossing_id];
  const crfx_section &s1 = project->files[c.file_id_1].sections[c.section_1];
  const crfx_section &s2 = project->files[c.file_id_2].sections[c.section_2];
  // Nav points either side of 180 are taken beside the first section's
  // bounds, where the overlap bounds lie.
  const double ref = 0.5 * (s1.lonmin + s1.lonmax);
  const auto lon1 = [&](int i) { return crossfix::lon_beside(s1.snav_lon[i], ref); };
  const auto lon2 = [&](int j) { return crossfix::lon_beside(s2.snav_lon[j], ref); };
  int best_i = 0, best_j = 0;
  double best = 999999999.999;
  for (int i = 0; i < s1.num_snav; ++i)
    for (int j = 0; j < s2.num_snav; ++j) {
      // Degrees are turned into metres first, because a degree of longitude and one of latitude
      // differ in length and could not be weighed together.
      const double dx = (offset_x + lon2(j) - lon1(i)) / project->mtodeglon;
      const double dy = (offset_y + s2.snav_lat[j] - s1.snav_lat[i]) / project->mtodeglat;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < best) {
        best = d;
        best_i = i;
        best_j = j;
      }
    }
  *lon_focus = (lon1(best_i) + lon2(best_j)) * 0.5;
  *lat_focus = (s1.snav_lat[best_i] + s2.snav_lat[best_j]) * 0.5;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // extern "C"
