// Info files: reading, merging over datalists and bounds tests; making the
// companions with the outside programs; switching to fast companions.
#include <sonarcore/qz_datalist.h>
#include <sonarcore/qz_info.h>
#include <sonarcore/qz_memory.h>
#include <sonarcore/qz_names.h>
#include <sonarcore/qz_status.h>
#include <sonarcore/qz_time.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/qz_name_util.h"
#include "io/qz_text_line.hpp"
#include "io/qz_sysutil.hpp"
#include "sonarcore/io/qz_guard.hpp"

using namespace qz::names;

namespace {

constexpr int kMainLine = QZ_PATH_MAXLINE;  // 1023 characters and the NUL
constexpr int kShortLine = 128;
// Largest coverage mask taken from a file; beyond it the box test serves.
constexpr long long kMaskCellsMax = 1 << 24;

// The comparison stops at the NUL of a line shorter than the head, so a short line simply fails to
// match.
bool starts_with(const char *line, std::string_view head) {
  return std::strncmp(line, head.data(), head.size()) == 0;
}

// Four counts of a data block that follow its heading line.
void read_counts(FILE *fp, const char *const (&formats)[4], int *const (&fields)[4]) {
  char line[kMainLine];
  for (int k = 0; k < 4; ++k) {
    // Lines are taken by position, not by heading: one that does not fit its format is still
    // consumed and leaves its field unchanged. At end of file the remaining fields keep their
    // values.
    if (qz::read_text_line(line, sizeof line, fp) == nullptr) return;
    std::sscanf(line, formats[k], fields[k]);
  }
}

// Non-owning pointers to the qz_info fields for one end of the data, so that read_ends serves both
// the start and the end block. parse_info fills this by position, so a change in member order must
// be repeated in both of its initialisers.
struct Ends {
  double *time, *lon, *lat, *depth, *heading, *speed, *sonardepth, *altitude;
};

// The four lines after "Start of Data:" or "End of Data:".
void read_ends(int verbose, FILE *fp, const Ends &e) {
  char line[kShortLine];
  if (qz::read_text_line(line, sizeof line, fp) != nullptr) {
    int mon = 0, day = 0, year = 0, hour = 0, min = 0, sec = 0, usec = 0;
    // All seven numbers are needed, otherwise e.time is left alone. The fraction is scanned as a
    // whole number, so "12.345678" gives sec 12 and usec 345678, which relies on six digits after
    // the point.
    if (std::sscanf(line, "Time:  %d %d %d %d:%d:%d.%d  JD", &mon, &day, &year, &hour, &min, &sec, &usec) == 7) {
      // The file has month, day, year; qz_get_time is given the year first.
      const int time_i[7] = {year, mon, day, hour, min, sec, usec};
      qz_get_time(verbose, time_i, e.time);
    }
  }
  if (qz::read_text_line(line, sizeof line, fp) != nullptr)
    std::sscanf(line, "Lon: %lf\t Lat: %lf Depth: %lf meters", e.lon, e.lat, e.depth);
  if (qz::read_text_line(line, sizeof line, fp) != nullptr) {
    // The value in brackets is scanned so that the format can reach the heading behind it, and is
    // then dropped.
    double knots = 0;
    std::sscanf(line, "Speed: %lf km/hr ( %lf knots)  Heading: %lf degrees", e.speed, &knots, e.heading);
  }
  if (qz::read_text_line(line, sizeof line, fp) != nullptr)
    std::sscanf(line, "Sonar Depth:  %lf m  Sonar Altitude:   %lf m", e.sonardepth, e.altitude);
}

// Whether a range of longitudes overlaps the bounds' as given or a turn east
// or west: bounds across 180 (179/181) hold data read either side of it,
// and an info file written in the other convention (179.9/180.1) meets
// bounds on either side.
bool lon_overlap(double west, double east, const double bounds[4]) {
  // With bounds 179/181 and data at -179.5/-179.2, the unturned test fails because -179.2 is not
  // above 179. Turned by +360 the data lie at 180.5/180.8 and overlap. The comparisons are strict,
  // so ranges that only touch do not count.
  for (const double turn : {0.0, -360.0, 360.0})
    if (west + turn < bounds[1] && east + turn > bounds[0]) return true;
  return false;
}

// Shift of 0 or +-360 degrees that puts a longitude range in the caller's
// convention.
double lonflip_shift(int lonflip, double lon_min, double lon_max) {
  // The aim is -360 to 0 for -1, -180 to 180 for 0, and 0 to 360 for 1. A range moves only when it
  // lies wholly outside: for 0, 190/200 becomes -170/-160, while 179/181 stays because its minimum
  // is not above 180. Keeping such a range whole leaves its minimum below its maximum.
  switch (lonflip) {
    case -1:
      return lon_min > 0.0 ? -360.0 : 0.0;
    case 0:
      if (lon_max < -180.0) return 360.0;
      return lon_min > 180.0 ? -360.0 : 0.0;
    case 1:
      return lon_max < 0.0 ? 360.0 : 0.0;
    default:
      return 0.0;
  }
}

void parse_info(int verbose, FILE *fp, qz_info *info) {
  char line[kMainLine];
  // Each line is matched by its heading, and unknown lines are passed over. The block readers take
  // their following lines from the same stream, so the loop resumes after the block. A heading
  // that does not occur leaves its fields at the zeros set by qz_info_init.
  while (qz::read_text_line(line, sizeof line, fp) != nullptr) {
    if (starts_with(line, "Number of Records:")) {
      std::sscanf(line, "Number of Records: %d", &info->nrecords);
    } else if (starts_with(line, "Number of Subbottom Records:")) {
      std::sscanf(line, "Number of Subbottom Records: %d", &info->nrecords_sbp);
    } else if (starts_with(line, "Number of Secondary Sidescan Records:")) {
      std::sscanf(line, "Number of Secondary Sidescan Records: %d", &info->nrecords_ss1);
    } else if (starts_with(line, "Number of Tertiary Sidescan Records:")) {
      std::sscanf(line, "Number of Tertiary Sidescan Records: %d", &info->nrecords_ss2);
    } else if (starts_with(line, "Bathymetry Data (")) {
      // This count comes from the heading itself and is kept apart from the total on the first
      // line of the block, which read_counts stores.
      std::sscanf(line, "Bathymetry Data (%d beams):", &info->nbeams_bath);
      read_counts(
          fp,
          {"  Number of Beams: %d", "  Number of Good Beams: %d", "  Number of Zero Beams: %d",
           "  Number of Flagged Beams: %d"},
          {&info->nbeams_bath_total, &info->nbeams_bath_good, &info->nbeams_bath_zero, &info->nbeams_bath_flagged});
    } else if (starts_with(line, "Amplitude Data (")) {
      std::sscanf(line, "Amplitude Data (%d beams):", &info->nbeams_amp);
      read_counts(fp,
                  {"  Number of Beams: %d", "  Number of Good Beams: %d", "  Number of Zero Beams: %d",
                   "  Number of Flagged Beams: %d"},
                  {&info->nbeams_amp_total, &info->nbeams_amp_good, &info->nbeams_amp_zero, &info->nbeams_amp_flagged});
    } else if (starts_with(line, "Sidescan Data (")) {
      std::sscanf(line, "Sidescan Data (%d pixels):", &info->npixels_ss);
      read_counts(fp,
                  {"  Number of Pixels: %d", "  Number of Good Pixels: %d", "  Number of Zero Pixels: %d",
                   "  Number of Flagged Pixels: %d"},
                  {&info->npixels_ss_total, &info->npixels_ss_good, &info->npixels_ss_zero, &info->npixels_ss_flagged});
    } else if (starts_with(line, "Total Time:")) {
      std::sscanf(line, "Total Time: %lf hours", &info->time_total);
    } else if (starts_with(line, "Total Track Length:")) {
      std::sscanf(line, "Total Track Length: %lf km", &info->dist_total);
    } else if (starts_with(line, "Average Speed:")) {
      std::sscanf(line, "Average Speed: %lf km/hr", &info->speed_avg);
    } else if (starts_with(line, "Start of Data:")) {
      read_ends(verbose, fp,
                {&info->time_start, &info->lon_start, &info->lat_start, &info->depth_start, &info->heading_start,
                 &info->speed_start, &info->sonardepth_start, &info->sonaraltitude_start});
    } else if (starts_with(line, "End of Data:")) {
      read_ends(verbose, fp,
                {&info->time_end, &info->lon_end, &info->lat_end, &info->depth_end, &info->heading_end,
                 &info->speed_end, &info->sonardepth_end, &info->sonaraltitude_end});
    } else if (starts_with(line, "Minimum Longitude:")) {
      std::sscanf(line, "Minimum Longitude: %lf Maximum Longitude: %lf", &info->lon_min, &info->lon_max);
    } else if (starts_with(line, "Minimum Latitude:")) {
      std::sscanf(line, "Minimum Latitude: %lf Maximum Latitude: %lf", &info->lat_min, &info->lat_max);
    } else if (starts_with(line, "Minimum Sonar Depth:")) {
      std::sscanf(line, "Minimum Sonar Depth: %lf Maximum Sonar Depth: %lf", &info->sonardepth_min,
                  &info->sonardepth_max);
    } else if (starts_with(line, "Minimum Altitude:")) {
      std::sscanf(line, "Minimum Altitude: %lf Maximum Altitude: %lf", &info->altitude_min, &info->altitude_max);
    } else if (starts_with(line, "Minimum Depth:")) {
      std::sscanf(line, "Minimum Depth: %lf Maximum Depth: %lf", &info->depth_min, &info->depth_max);
    } else if (starts_with(line, "Minimum Amplitude:")) {
      std::sscanf(line, "Minimum Amplitude: %lf Maximum Amplitude: %lf", &info->amp_min, &info->amp_max);
    } else if (starts_with(line, "Minimum Sidescan:")) {
      std::sscanf(line, "Minimum Sidescan: %lf Maximum Sidescan: %lf", &info->ss_min, &info->ss_max);
    } else if (starts_with(line, "PN:")) {
      // An id past an int names no problem: %d would wrap it into another's.
      int count = 0, id = 0, id_at = 0;
      // %n is not counted in the result of sscanf, and it is not reached if the text before it
      // differs. Hence both tests: a result of 1 shows that the count was read, and a nonzero
      // id_at shows that "(ID=" was found too.
      const bool marked = std::sscanf(line, "PN: %d DATA PROBLEM (ID=%n", &count, &id_at) == 1 && id_at > 0;
      const char *id_text = line + id_at;
      if (marked && read_int(id_text, &id)) {
        // The order of this table is the numbering of the problem ids, offset by one. A new id
        // needs its field at the matching place here as well as a larger QZ_PROBLEM_MAX.
        int *const problems[] = {&info->problem_nodata,     &info->problem_zeronav, &info->problem_toofast,
                                 &info->problem_avgtoofast, &info->problem_toodeep, &info->problem_baddatagram};
        // Counts add up when an id occurs on several lines. For "PN: 3 DATA PROBLEM (ID=2", 3 is
        // added to problems[1], which is problem_zeronav. The range test keeps other ids from
        // indexing outside the table.
        if (id >= QZ_PROBLEM_NODATA && id <= QZ_PROBLEM_MAX) *problems[id - 1] += count;
      }
    }
  }
}

// The 19 record, beam and pixel counts, in field order.
constexpr int qz_info::*kCounts[] = {
    &qz_info::nrecords,          &qz_info::nrecords_ss1,       &qz_info::nrecords_ss2,
    &qz_info::nrecords_sbp,      &qz_info::nbeams_bath,        &qz_info::nbeams_bath_total,
    &qz_info::nbeams_bath_good,  &qz_info::nbeams_bath_zero,   &qz_info::nbeams_bath_flagged,
    &qz_info::nbeams_amp,        &qz_info::nbeams_amp_total,   &qz_info::nbeams_amp_good,
    &qz_info::nbeams_amp_zero,   &qz_info::nbeams_amp_flagged, &qz_info::npixels_ss,
    &qz_info::npixels_ss_total,  &qz_info::npixels_ss_good,    &qz_info::npixels_ss_zero,
    &qz_info::npixels_ss_flagged};
// Summed over the files by merge, as the counts above are.
constexpr int qz_info::*kProblems[] = {&qz_info::problem_nodata,  &qz_info::problem_zeronav,
                                       &qz_info::problem_toofast, &qz_info::problem_avgtoofast,
                                       &qz_info::problem_toodeep, &qz_info::problem_baddatagram};
// Taken by merge from the first file with records and then left alone.
constexpr double qz_info::*kStart[] = {&qz_info::time_start,       &qz_info::lon_start,          &qz_info::lat_start,
                                       &qz_info::depth_start,      &qz_info::heading_start,      &qz_info::speed_start,
                                       &qz_info::sonardepth_start, &qz_info::sonaraltitude_start};
// Overwritten by merge for each file, so the last one merged supplies the end values. The order of
// the files in a datalist therefore matters.
constexpr double qz_info::*kEnd[] = {&qz_info::time_end,       &qz_info::lon_end,          &qz_info::lat_end,
                                     &qz_info::depth_end,      &qz_info::heading_end,      &qz_info::speed_end,
                                     &qz_info::sonardepth_end, &qz_info::sonaraltitude_end};
// Extremes as (min, max) pairs; the first four treat an exact 0 as unset.
constexpr std::pair<double qz_info::*, double qz_info::*> kExtremes[] = {
    {&qz_info::lon_min, &qz_info::lon_max},
    {&qz_info::lat_min, &qz_info::lat_max},
    {&qz_info::sonardepth_min, &qz_info::sonardepth_max},
    {&qz_info::altitude_min, &qz_info::altitude_max},
    {&qz_info::depth_min, &qz_info::depth_max},
    {&qz_info::amp_min, &qz_info::amp_max},
    {&qz_info::ss_min, &qz_info::ss_max}};

// Folds the info of one file into the running total. Files have to come in datalist order, with
// `first` true for exactly the first of them.
void merge(qz_info *total, const qz_info &one, bool first) {
  for (auto f : kCounts) total->*f += one.*f;
  for (auto f : kProblems) total->*f += one.*f;
  total->time_total += one.time_total;
  total->dist_total += one.dist_total;
  for (auto f : kEnd) total->*f = one.*f;
  // The total starts out zeroed, and those zeros must not take part in the minimum and maximum.
  // With a first file of depths 100 to 200, std::min(0, 100) would leave a minimum of 0, a depth
  // not in the data.
  if (first) {
    for (auto f : kStart) total->*f = one.*f;
    for (auto [lo, hi] : kExtremes) {
      total->*lo = one.*lo;
      total->*hi = one.*hi;
    }
    return;
  }
  for (size_t k = 0; k < std::size(kExtremes); ++k) {
    auto [lo, hi] = kExtremes[k];
    if (k < 2) {  // longitude and latitude: an exact 0 counts as unset
      total->*lo = total->*lo == 0.0 ? one.*lo : std::min(total->*lo, one.*lo);
      total->*hi = total->*hi == 0.0 ? one.*hi : std::max(total->*hi, one.*hi);
    } else {
      total->*lo = std::min(total->*lo, one.*lo);
      total->*hi = std::max(total->*hi, one.*hi);
    }
  }
}

// Modification time of a file that is present: 0 when missing or a
// folder (or, when `need_bytes`, empty).
std::time_t present_time(const std::string &path, bool need_bytes) {
  const auto s = qz::sys::file_status(path);
  if (!s.exists || s.directory || (need_bytes && s.size <= 0)) return 0;
  return s.mtime;
}

// For the progress message only: arguments are joined by blanks without quoting, while run_program
// receives the vector itself.
std::string shown(const std::vector<std::string> &argv) {
  std::string s;
  for (const auto &a : argv) s += (s.empty() ? "" : " ") + a;
  return s;
}

// Runs one companion maker and gives its exit status (-1: not started).
int run_maker(int verbose, const std::vector<std::string> &argv, const std::string &out = {}) {
  if (verbose >= 2) std::fprintf(stderr, "\t%s%s%s\n", shown(argv).c_str(), out.empty() ? "" : " > ", out.c_str());
  // Flushes every output stream, so that text buffered here appears before whatever the outside
  // program prints.
  std::fflush(nullptr);
  return qz::sys::run_program(argv, out);
}

// Runs a maker that writes the companion on its standard output. The output
// goes to a temporary name first, so a maker that is missing or fails leaves
// no companion (an empty one would still be switched to).
void run_maker_to(int verbose, const std::vector<std::string> &argv, const std::string &companion) {
  // mkstemp replaces the six X in place, so they must stay at the end and temp then holds the real
  // name. Being in the companion's own folder, the file can be renamed without crossing to another
  // file system.
  std::string temp = companion + ".tmpXXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return;
  // umask can only be read by setting it, so it is set to 0 and put back at once. mkstemp creates
  // a file for the owner alone; the chmod gives it the mode of an ordinary new file, for example
  // 0644 under a mask of 022. The mask belongs to the whole process, so another thread creating a
  // file between the two calls would see 0.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  // The rename is tried only after an exit status of 0, and it replaces an older companion in one
  // step. If either fails, the temporary file is removed and an existing companion stays as it
  // was.
  if (run_maker(verbose, argv, temp) != 0 || std::rename(temp.c_str(), companion.c_str()) != 0)
    std::remove(temp.c_str());
}

// Replaces the caller's name and format together, or changes neither. *error is written only on
// the failure path, so callers should set it beforehand.
int switch_companion(int verbose, char *file, int *format, const char *suffix, int companion_format,
                     bool missing_is_error, int *error) {
  // A copy is taken because `file` is overwritten when the switch is made.
  const std::string data = file;
  const std::string companion = data + suffix;
  // Both the data file and the companion must be present, and a name longer than kMaxName is not
  // switched to. Ages are not compared here; that is done when companions are made, in
  // qz_make_info.
  if (companion.size() <= kMaxName && present_time(data, false) > 0 && present_time(companion, false) > 0) {
    copy_name(file, companion);
    *format = companion_format;
    return QZ_SUCCESS;
  }
  // For optional companions, going on with the original file is a normal outcome.
  if (!missing_is_error) return QZ_SUCCESS;
  *error = QZ_ERROR_FILE_NOT_FOUND;
  return QZ_FAILURE;
}

}  // namespace

extern "C" {

int qz_info_init(int verbose, qz_info *info, int *error) try {
  // Zero doubles as "not read": qz_get_info_datalist skips a file with nrecords 0, and merge
  // replaces a zero longitude or latitude limit. The struct must stay plain data for memset to be
  // valid.
  std::memset(info, 0, sizeof *info);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}
// The body is a function try block, and its handlers come from this macro. They keep exceptions,
// such as a failed string allocation, from passing into C callers.
QZ_ENTRY_CATCH(error)

int qz_get_info(int verbose, const char *file, qz_info *info, int lonflip, int *error) try {
  trace_call(verbose, __func__);
  // Done before the open, so a missing info file still leaves the caller with a zeroed struct
  // instead of old values.
  qz_info_init(verbose, info, error);
  File fp = open_file(std::string(file) + ".inf", "r");
  if (!fp) {
    *error = QZ_ERROR_OPEN_FAIL;
    trace_done(verbose, __func__, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }
  // strnlen stops looking after kMaxName characters, so a longer name is cut to that length.
  copy_name(info->file, std::string_view(file, strnlen(file, kMaxName)));
  parse_info(verbose, fp.get(), info);
  // One shift is worked out from the limits and applied to the limits and both end points, so they
  // stay consistent with each other. With lonflip 1, limits of -120.5/-119.5 become 239.5/240.5.
  const double shift = lonflip_shift(lonflip, info->lon_min, info->lon_max);
  for (auto f : {&qz_info::lon_min, &qz_info::lon_max, &qz_info::lon_start, &qz_info::lon_end}) info->*f += shift;
  trace_done(verbose, __func__, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_get_info_datalist(int verbose, const char *file, int *format, qz_info *info, int lonflip, int *error) try {
  trace_call(verbose, __func__);
  qz_info_init(verbose, info, error);
  copy_name(info->file, std::string_view(file, strnlen(file, kMaxName)));
  // 0 asks for the format to be found from the name. If that fails it stays 0, and the name is
  // then handled as a single file.
  if (*format == 0) {
    int err = QZ_ERROR_NONE;
    if (qz_get_format(verbose, file, nullptr, format, &err) != QZ_SUCCESS) *format = 0;
  }

  bool first = true;
  auto add_file = [&](const char *name) {
    qz_info one;
    int err = QZ_ERROR_NONE;
    // The result is not checked, since a missing info file leaves one.nrecords at 0 and the test
    // below skips it. The same test keeps files without records from supplying start values or
    // limits.
    qz_get_info(verbose, name, &one, lonflip, &err);
    if (one.nrecords > 0) {
      merge(info, one, first);
      // Cleared only after a merge, so leading files without records do not use up the first
      // place.
      first = false;
    }
    if (verbose >= 4) qz_memory_list(verbose, &err);
  };

  // A negative format marks a datalist; anything else is one data file.
  if (*format >= 0) {
    add_file(file);
  } else {
    void *dl = nullptr;
    if (qz_datalist_open(verbose, &dl, file, QZ_LIST_PREFER_UNSET, error) != QZ_SUCCESS) {
      // Reported to the caller; a library does not end the process.
      std::fprintf(stderr, "\nUnable to open data list file: %s\n", file);
      *error = QZ_ERROR_OPEN_FAIL;
      trace_done(verbose, __func__, *error, QZ_FAILURE);
      return QZ_FAILURE;
    }
    char path[QZ_PATH_MAXLINE], dpath[QZ_PATH_MAXLINE];
    double weight = 0;
    // A separate status, because the loop ends through a read that does not succeed, and that must
    // not reach the caller as an error.
    int err = QZ_ERROR_NONE;
    while (qz_datalist_read(verbose, dl, path, dpath, format, &weight, &err) == QZ_SUCCESS) add_file(path);
    qz_datalist_close(verbose, &dl, &err);
  }
  if (verbose >= 4) {
    int err = QZ_ERROR_NONE;
    qz_memory_list(verbose, &err);
  }
  *error = QZ_ERROR_NONE;
  trace_done(verbose, __func__, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_check_info(int verbose, const char *file, int lonflip, const double bounds[4], bool *file_in_bounds,
                  int *error) try {
  trace_call(verbose, __func__);
  *error = QZ_ERROR_NONE;
  *file_in_bounds = true;
  // Standard input has no info file to consult, so it counts as inside, as does a file whose info
  // cannot be opened. Callers then read the data instead of leaving it out.
  if (starts_with(file, "stdin")) return QZ_SUCCESS;
  File fp = open_file(std::string(file) + ".inf", "r");
  if (!fp) return QZ_SUCCESS;

  // -1 means that no record count was read, which leaves the file in; a count of 0 rules it out.
  int nrecords = -1;
  double lon_min = 0, lon_max = 0, lat_min = 0, lat_max = 0;
  int nx = 0, ny = 0;
  std::vector<int> mask;  // row 0 southernmost, nx cells per row
  char line[kMainLine];
  bool any = false;
  while (qz::read_text_line(line, sizeof line, fp.get()) != nullptr) {
    any = true;
    if (starts_with(line, "Number of Records:")) {
      // A count past an int is none: wrapped to 0 it would leave the file out.
      const char *number = line + std::strlen("Number of Records:");
      qz::names::read_int(number, &nrecords);
    } else if (starts_with(line, "Minimum Longitude:")) {
      std::sscanf(line, "Minimum Longitude: %lf Maximum Longitude: %lf", &lon_min, &lon_max);
    } else if (starts_with(line, "Minimum Latitude:")) {
      std::sscanf(line, "Minimum Latitude: %lf Maximum Latitude: %lf", &lat_min, &lat_max);
    } else if (starts_with(line, "CM dimensions:")) {
      int cx = 0, cy = 0;
      const char *dims = line + std::strlen("CM dimensions:");
      // The product is formed in long long, so 100000 by 100000 gives 10000000000 and is refused
      // instead of overflowing an int. On refusal any earlier mask is dropped, and the limits
      // alone decide.
      if (!qz::names::read_int(dims, &cx) || !qz::names::read_int(dims, &cy) || cx <= 0 || cy <= 0 ||
          static_cast<long long>(cx) * cy > kMaskCellsMax) {
        nx = ny = 0;
        mask.clear();
        continue;
      }
      nx = cx;
      ny = cy;
      mask.assign(static_cast<size_t>(nx) * ny, 0);
      for (int row = ny - 1; row >= 0; --row) {  // northernmost row first
        char rowline[kShortLine];
        if (qz::read_text_line(rowline, sizeof rowline, fp.get()) == nullptr) break;
        // The first six characters of a row are not cells. A row with nothing after them keeps its
        // zeros but still uses up its place, so later rows stay aligned.
        if (std::strlen(rowline) <= 6) continue;
        const char *p = rowline + 6;
        for (int i = 0; i < nx; ++i) {
          char *end = nullptr;
          const long v = std::strtol(p, &end, 0);
          // No number was found, so the row is shorter than nx and its remaining cells stay 0.
          if (end == p) break;
          // With nx 10, the fourth cell of row 9 goes to index 93.
          mask[static_cast<size_t>(row) * nx + i] = static_cast<int>(v);
          p = end;
        }
      }
    }
  }
  if (!any || nrecords < 0) return QZ_SUCCESS;
  if (nrecords == 0) {
    *file_in_bounds = false;
    return QZ_SUCCESS;
  }
  const double shift = lonflip_shift(lonflip, lon_min, lon_max);
  lon_min += shift;
  lon_max += shift;
  // Limits in the wrong order give no usable box, so the file stays in.
  if (lon_max < lon_min || lat_min > lat_max) return QZ_SUCCESS;

  const double south = bounds[2], north = bounds[3];
  if (nx > 0 && ny > 0 && !mask.empty()) {
    // Cells divide the box evenly: ten columns over one degree are 0.1 wide, so column 3 runs from
    // 0.3 to 0.4 east of lon_min. This uses the shifted limits, so it must follow the shift.
    const double dx = (lon_max - lon_min) / nx;
    const double dy = (lat_max - lat_min) / ny;
    bool hit = false;
    for (int i = 0; i < nx && !hit; ++i) {
      for (int j = 0; j < ny && !hit; ++j) {
        // Only cells holding exactly 1 are tested. A file whose box overlaps the bounds is
        // therefore still left out if no such cell does.
        if (mask[static_cast<size_t>(j) * nx + i] != 1) continue;
        const double w = lon_min + i * dx, e = lon_min + (i + 1) * dx;
        const double s = lat_min + j * dy, n = lat_min + (j + 1) * dy;
        hit = lon_overlap(w, e, bounds) && s < north && n > south;
      }
    }
    *file_in_bounds = hit;
  } else {
    *file_in_bounds = lon_overlap(lon_min, lon_max, bounds) && lat_min < north && lat_max > south;
  }
  trace_done(verbose, __func__, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

bool qz_should_make_fbt(int verbose, int format) {
  constexpr int kNoFbt[] = {11, 12, 13, 14, 15, 16, 22, 23, 25, 32, 33, 71, 75, 131};
  // Rejects both the unknown format 0 and the negative formats of datalists.
  if (format <= 0) return false;
  // The list includes 71, the format qz_make_info requests for its fbt output, so a file already
  // in that format gets none.
  if (std::find(std::begin(kNoFbt), std::end(kNoFbt), format) != std::end(kNoFbt)) return false;
  if (format >= 160 && format <= 166) return false;
  // 167 lies between the two ranges and passes, although qz_should_make_fnv refuses it.
  if (format >= 168 && format <= 170) return false;
  return true;
}

bool qz_should_make_fnv(int verbose, int format) {
  return format > 0 && !(format >= 160 && format <= 170);
}

int qz_make_info(int verbose, bool force, const char *file, int format, int *error) try {
  trace_call(verbose, __func__);
  const std::string data = file;
  const std::string inf = data + ".inf", fbt = data + ".fbt", fnv = data + ".fnv";
  const std::time_t data_time = present_time(data, false);
  // A missing or empty companion has time 0 and so is older than data that are present. Equal
  // times count as up to date: data at 1000 are remade for a companion at 999 but not at 1000.
  // Without `force`, missing data start no maker.
  auto stale = [&](const std::string &companion) {
    return force || (data_time > 0 && data_time > present_time(companion, true));
  };
  const std::string fmt = std::to_string(format);

  if (stale(inf)) {
    if (verbose >= 1) std::fprintf(stderr, "\nGenerating inf file for %s\n", file);
    // No output name is passed, so the staleness test depends on swathstats itself writing the
    // data name with ".inf" added.
    run_maker(verbose, {"swathstats", "-F", fmt, "-I", data, "-G", "-N", "-O", "-M10/10"});
  }
  if (stale(fbt) && qz_should_make_fbt(verbose, format)) {
    if (verbose >= 1) std::fprintf(stderr, "Generating fbt file for %s\n", file);
    run_maker(verbose, {"swathconvert", "-F", fmt + "/71", "-I", data, "-D", "-O", fbt});
  }
  if (stale(fnv) && qz_should_make_fnv(verbose, format)) {
    if (verbose >= 1) std::fprintf(stderr, "Generating fnv file for %s\n", file);
    // swathtable gets no output file, so its standard output is captured through run_maker_to. The
    // exit status is not passed on: success from this function means the needed makers were tried,
    // not that the companions exist.
    run_maker_to(verbose, {"swathtable", "-F", fmt, "-I", data, "-O", "tMXYHScRPr=X=Y+X+Y", "-UN"}, fnv);
  }
  trace_done(verbose, __func__, QZ_ERROR_NONE, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_get_fbt(int verbose, char *file, int *format, int *error) try {
  // If there is no fbt file, the name and format stay as given and the call still succeeds, so the
  // caller can open `file` either way.
  return switch_companion(verbose, file, format, ".fbt", QZF_QZVRTAIH, false, error);
}
QZ_ENTRY_CATCH(error)
int qz_get_fnv(int verbose, char *file, int *format, int *error) try {
  return switch_companion(verbose, file, format, ".fnv", QZF_QZPRONAV, false, error);
}
QZ_ENTRY_CATCH(error)
int qz_get_ffa(int verbose, char *file, int *format, int *error) try {
  // Unlike fbt and fnv, this companion is required: without it the call fails with
  // QZ_ERROR_FILE_NOT_FOUND.
  return switch_companion(verbose, file, format, ".ffa", QZF_QZVRTAIH, true, error);
}
QZ_ENTRY_CATCH(error)
int qz_get_ffs(int verbose, char *file, int *format, int *error) try {
  return switch_companion(verbose, file, format, ".ffs", QZF_QZVRTAIH, true, error);
}
QZ_ENTRY_CATCH(error)

int qz_swathbounds(int verbose, bool checkgood, int nbath, int nss, const char *beamflag, const double *bathacrosstrack,
                   const double *ss, const double *ssacrosstrack, int *ibeamport, int *ibeamcntr, int *ibeamstbd,
                   int *ipixelport, int *ipixelcntr, int *ipixelstbd, int *error) try {
  // Port, centre and starboard of the usable elements, lowest index first
  // among equal distances.
  auto edges = [](int n, const double *x, auto usable, int *port, int *cntr, int *stbd) {
    *port = *cntr = *stbd = n / 2;
    // Until a usable element turns up, all three indices stay at the middle, n / 2. The first
    // usable one then sets all three and the distances that later ones are compared with. For
    // distances -50, -10, 5, 40, all usable, port ends at 0, centre at 2 and starboard at 3.
    bool found = false;
    double xport = 0, xstbd = 0, closest = 0;
    for (int i = 0; i < n; ++i) {
      if (!usable(i)) continue;
      if (!found) {
        found = true;
        *port = *cntr = *stbd = i;
        xport = xstbd = x[i];
        closest = std::fabs(x[i]);
        continue;
      }
      if (std::fabs(x[i]) < closest) {
        *cntr = i;
        closest = std::fabs(x[i]);
      }
      // Port is the smallest distance and starboard the largest. One element cannot extend both
      // ends, since xport is never above xstbd, so else is enough.
      if (x[i] < xport) {
        *port = i;
        xport = x[i];
      } else if (x[i] > xstbd) {
        *stbd = i;
        xstbd = x[i];
      }
    }
  };
  // A missing array makes the count 0, so the loop does not run and the null pointers are not
  // followed.
  const bool beams = nbath > 0 && beamflag != nullptr && bathacrosstrack != nullptr;
  edges(
      beams ? nbath : 0, bathacrosstrack,
      [&](int i) {
        // The cast keeps a flag with its top bit set from turning negative where char is signed.
        const auto f = static_cast<unsigned char>(beamflag[i]);
        // With checkgood a beam needs its QZ_FLAG_FLAG bit clear; without it, only null beams are
        // passed over.
        return checkgood ? (f & QZ_FLAG_FLAG) == 0 : qz_beam_check_flag_null(f) == 0;
      },
      ibeamport, ibeamcntr, ibeamstbd);
  // edges was given 0 elements and left the indices at 0, so they are set again to the middle of
  // the real count.
  if (!beams) *ibeamport = *ibeamcntr = *ibeamstbd = nbath / 2;
  const bool pixels = nss > 0 && ss != nullptr && ssacrosstrack != nullptr;
  // A pixel is usable when its value is above 0; checkgood plays no part here.
  edges(
      pixels ? nss : 0, ssacrosstrack, [&](int i) { return ss[i] > 0.0; }, ipixelport, ipixelcntr, ipixelstbd);
  if (!pixels) *ipixelport = *ipixelcntr = *ipixelstbd = nss / 2;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
