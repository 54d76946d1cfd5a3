// The user defaults file and the suite version.
#include "sonarcore/qz_defaults.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <variant>

#include "io/qz_trace.hpp"
#include "io/qz_name_util.h"
#include "io/qz_text_line.hpp"
#include "process/qz_defaults_internal.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

// Hands out user settings read from a text file in the home directory, and the version numbers of
// the suite. A function that consults the file first stores built-in values in the caller's
// outputs, then lists keys with pointers to those outputs, and read_keys overwrites the ones whose
// values scan. That order lets a missing file, key or value fall back to the built-in one while
// the call still succeeds. Nothing is cached: the file is opened and read through again at each
// such call.
constexpr std::size_t kLineMax = 1024;  // a line read takes at most 1023 characters

// One key of the file and where its value goes. Text outputs are caller
// buffers of at least kLineMax bytes, which hold any word of a line.
struct Key {
  // Compared with the start of a line. The closing colon is part of it, which keeps
  // gridscope_primary_colortable: from matching the line of gridscope_primary_colortable_mode:.
  const char *key;
  // Used for double and text outputs; an int is read from the text after the key instead.
  const char *format;
  // The pointer type held here selects how the value is parsed. The pointer is borrowed from the
  // caller.
  std::variant<int *, double *, char *> out;
};

// unique_ptr calls its deleter only for a non-null pointer, so fclose needs no check here.
struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// An empty result means there is no file to read: HOME is unset, or the path would not fit
// QZ_PATH_MAXLINE with its terminating null.
std::string defaults_path() {
  const char *home = std::getenv("HOME");
  if (home == nullptr) return {};
  std::string path = std::string(home) + "/" QZ_DEFAULTS_FILENAME;
  return path.size() < QZ_PATH_MAXLINE ? path : std::string();
}

// Scans every line of the file against every key; a value that does not
// scan leaves its output as it was.
template <std::size_t N>
void read_keys(const Key (&keys)[N]) {
  const std::string path = defaults_path();
  if (path.empty()) return;
  const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
  // A file that cannot be opened is not an error; the outputs keep what the caller stored before.
  if (!file) return;
  char line[kLineMax];
  while (qz::read_text_line(line, sizeof line, file.get()) != nullptr) {
    for (const Key &k : keys) {
      // The key must begin in the first column. The search goes on after a match, so when a key
      // occurs on several lines the last value that reads wins.
      if (std::strncmp(line, k.key, std::strlen(k.key)) != 0) continue;
      if (auto *i = std::get_if<int *>(&k.out)) {
        // A number past an int does not read: %d would wrap it into another
        // mode or index (lonflip 4294967297 as 1).
        const char *value = line + std::strlen(k.key);
        // Values are read into a local first, so a failed read cannot disturb the built-in value
        // already in the output.
        int v;
        if (qz::names::read_int(value, &v)) **i = v;
      } else if (auto *d = std::get_if<double *>(&k.out)) {
        double v;
        // A space in the format matches any run of blanks, even none, so "timegap:5" and "timegap:
        // 5" both give 5.
        if (std::sscanf(line, k.format, &v) == 1) **d = v;
      } else if (auto *s = std::get_if<char *>(&k.out)) {
        // The formats stop at 1023 characters, which with the null fills this buffer exactly. A
        // word ends at a blank: "project: north sea" yields north.
        char v[kLineMax];
        // Copies the word and its null, not the whole buffer.
        if (std::sscanf(line, k.format, v) == 1) std::memcpy(*s, v, std::strlen(v) + 1);
      }
    }
  }
}

void trace_int(int verbose, const char *name, int value) {
  if (verbose >= 2) std::fprintf(stderr, "dbg2       %-26s %d\n", name, value);
}

void trace_double(int verbose, const char *name, double value) {
  if (verbose >= 2) std::fprintf(stderr, "dbg2       %-26s %f\n", name, value);
}

// Traces the success status and returns it, so callers can end with it in one statement.
int done(int verbose) {
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

// Works from constants alone and reads no file; qz_defaults calls it to fill the outputs before
// looking at the file.
int qz_default_defaults(int verbose, int *format, int *pings, int *lonflip, double bounds[4], int btime_i[7],
                        int etime_i[7], double *speedmin, double *timegap) {
  qz::trace::called(verbose, "qz_default_defaults");
  *format = 0;
  *pings = 1;
  *lonflip = 0;
  constexpr double kBounds[4] = {-360.0, 360.0, -90.0, 90.0};
  constexpr int kBegin[7] = {1962, 2, 21, 10, 30, 0, 0};
  constexpr int kEnd[7] = {2062, 2, 21, 10, 30, 0, 0};
  for (int k = 0; k < 4; ++k) bounds[k] = kBounds[k];
  for (int k = 0; k < 7; ++k) {
    btime_i[k] = kBegin[k];
    etime_i[k] = kEnd[k];
  }
  *speedmin = 0.0;
  *timegap = 1.0;
  qz::trace::completed(verbose, "qz_default_defaults");
  return done(verbose);
}

int qz_defaults(int verbose, int *format, int *pings, int *lonflip, double bounds[4], int btime_i[7], int etime_i[7],
                double *speedmin, double *timegap) try {
  qz::trace::called(verbose, "qz_defaults");
  // Verbose 0 keeps the nested call from being traced at the caller's level.
  qz_default_defaults(0, format, pings, lonflip, bounds, btime_i, etime_i, speedmin, timegap);
  // Just these two can be changed by the file; format, pings, bounds, times and speedmin keep
  // their built-in values.
  const Key keys[] = {{"lonflip:", "lonflip: %d", lonflip}, {"timegap:", "timegap: %lf", timegap}};
  read_keys(keys);
  qz::trace::completed(verbose, "qz_defaults");
  trace_int(verbose, "format:", *format);
  trace_int(verbose, "pings:", *pings);
  trace_int(verbose, "lonflip:", *lonflip);
  for (int k = 0; k < 4; ++k) trace_double(verbose, "bounds:", bounds[k]);
  trace_double(verbose, "speedmin:", *speedmin);
  trace_double(verbose, "timegap:", *timegap);
  return done(verbose);
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_env(int verbose, char *psdisplay, char *imgdisplay, char *qzproject) try {
  qz::trace::called(verbose, "qz_env");
  // Each buffer needs 1024 bytes, not just room for these words, because read_keys may copy a word
  // of 1023 characters over them.
  std::strcpy(psdisplay, "Default");
  std::strcpy(imgdisplay, "Default");
  std::strcpy(qzproject, "none");
  // The blank inside "ps viewer:" and "img viewer:" is matched literally by the key comparison, so
  // exactly one space is needed there.
  const Key keys[] = {{"ps viewer:", "ps viewer: %1023s", psdisplay},
                      {"img viewer:", "img viewer: %1023s", imgdisplay},
                      {"project:", "project: %1023s", qzproject}};
  read_keys(keys);
  qz::trace::completed(verbose, "qz_env");
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       psdisplay:  %s\ndbg2       imgdisplay: %s\ndbg2       qzproject:  %s\n", psdisplay,
                 imgdisplay, qzproject);
  return done(verbose);
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_lonflip(int verbose, int *lonflip) try {
  qz::trace::called(verbose, "qz_lonflip");
  *lonflip = 0;
  // The same key as in qz_defaults, so both calls give the same value for an unchanged file.
  const Key keys[] = {{"lonflip:", "lonflip: %d", lonflip}};
  read_keys(keys);
  qz::trace::completed(verbose, "qz_lonflip");
  trace_int(verbose, "lonflip:", *lonflip);
  return done(verbose);
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_gridscope_defaults(int verbose, int *primary_colortable, int *primary_colortable_mode, int *primary_shade_mode,
                          int *slope_colortable, int *slope_colortable_mode, int *secondary_colortable,
                          int *secondary_colortable_mode, double *illuminate_magnitude, double *illuminate_elevation,
                          double *illuminate_azimuth, double *slope_magnitude) try {
  qz::trace::called(verbose, "qz_gridscope_defaults");
  *primary_colortable = 0;
  *primary_colortable_mode = 0;
  *primary_shade_mode = 2;
  *slope_colortable = 0;
  *slope_colortable_mode = 0;
  *secondary_colortable = 0;
  *secondary_colortable_mode = 1;
  *illuminate_magnitude = 2.0;
  *illuminate_elevation = 5.0;
  *illuminate_azimuth = 90.0;
  *slope_magnitude = 1.0;
  // read_keys takes the array's length from its type, so a new setting needs one row here and a
  // built-in value above. The formats have no blank after the colon, but %lf skips leading blanks
  // by itself.
  const Key keys[] = {
      {"gridscope_primary_colortable:", "gridscope_primary_colortable:%d", primary_colortable},
      {"gridscope_primary_colortable_mode:", "gridscope_primary_colortable_mode:%d", primary_colortable_mode},
      {"gridscope_primary_shade_mode:", "gridscope_primary_shade_mode:%d", primary_shade_mode},
      {"gridscope_slope_colortable:", "gridscope_slope_colortable:%d", slope_colortable},
      {"gridscope_slope_colortable_mode:", "gridscope_slope_colortable_mode:%d", slope_colortable_mode},
      {"gridscope_secondary_colortable:", "gridscope_secondary_colortable:%d", secondary_colortable},
      {"gridscope_secondary_colortable_mode:", "gridscope_secondary_colortable_mode:%d", secondary_colortable_mode},
      {"gridscope_illuminate_magnitude:", "gridscope_illuminate_magnitude:%lf", illuminate_magnitude},
      {"gridscope_illuminate_elevation:", "gridscope_illuminate_elevation:%lf", illuminate_elevation},
      {"gridscope_illuminate_azimuth:", "gridscope_illuminate_azimuth:%lf", illuminate_azimuth},
      {"gridscope_slope_magnitude:", "gridscope_slope_magnitude:%lf", slope_magnitude},
  };
  read_keys(keys);
  qz::trace::completed(verbose, "qz_gridscope_defaults");
  trace_int(verbose, "primary_colortable:", *primary_colortable);
  trace_int(verbose, "primary_colortable_mode:", *primary_colortable_mode);
  trace_int(verbose, "primary_shade_mode:", *primary_shade_mode);
  trace_int(verbose, "slope_colortable:", *slope_colortable);
  trace_int(verbose, "slope_colortable_mode:", *slope_colortable_mode);
  trace_int(verbose, "secondary_colortable:", *secondary_colortable);
  trace_int(verbose, "secondary_colortable_mode:", *secondary_colortable_mode);
  trace_double(verbose, "illuminate_magnitude:", *illuminate_magnitude);
  trace_double(verbose, "illuminate_elevation:", *illuminate_elevation);
  trace_double(verbose, "illuminate_azimuth:", *illuminate_azimuth);
  trace_double(verbose, "slope_magnitude:", *slope_magnitude);
  return done(verbose);
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_fbtversion(int verbose, int *fbtversion) try {
  qz::trace::called(verbose, "qz_fbtversion");
  *fbtversion = 3;
  // No range is checked: an integer that reads is passed on as it is.
  const Key keys[] = {{"fbtversion:", "fbtversion: %d", fbtversion}};
  read_keys(keys);
  qz::trace::completed(verbose, "qz_fbtversion");
  trace_int(verbose, "fbtversion:", *fbtversion);
  return done(verbose);
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_uselockfiles(int verbose, int *uselockfiles) {
  qz::trace::called(verbose, "qz_uselockfiles");
  *uselockfiles = 0;
  // The result is fixed at 0; no key of the file is consulted.
  qz::trace::completed(verbose, "qz_uselockfiles");
  trace_int(verbose, "uselockfiles:", *uselockfiles);
  return done(verbose);
}

int qz_fileiobuffer(int verbose, int *fileiobuffer) try {
  qz::trace::called(verbose, "qz_fileiobuffer");
  *fileiobuffer = 0;
  // Without this key the output stays at the 0 stored above.
  const Key keys[] = {{"fileiobuffer:", "fileiobuffer:%d", fileiobuffer}};
  read_keys(keys);
  qz::trace::completed(verbose, "qz_fileiobuffer");
  trace_int(verbose, "fileiobuffer:", *fileiobuffer);
  return done(verbose);
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_version(int verbose, char *version_text, int *version_number, int *major, int *minor, int *release,
               int *error) try {
  qz::trace::called(verbose, "qz_version");
  std::strcpy(version_text, QZ_VERSION);
  int a = 0, b = 0, c = 0;
  // All three numbers must be present; text after them is ignored. For example 5.7.9 gives 5 *
  // 10000000 + 7 * 100000 + 9 = 50700009. The parts stay apart while minor is below 100 and
  // release below 100000.
  if (std::sscanf(version_text, "%d.%d.%d", &a, &b, &c) == 3) {
    *major = a;
    *minor = b;
    *release = c;
    *version_number = a * 10000000 + b * 100000 + c;
    *error = QZ_ERROR_NONE;
  } else {
    *major = *minor = *release = *version_number = 0;
    *error = QZ_ERROR_UNINTELLIGIBLE;
  }
  qz::trace::completed(verbose, "qz_version");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       version:    %s %d\n", version_text, *version_number);
  qz::trace::result(verbose, QZ_SUCCESS, error);
  // An unreadable version still returns success; the caller learns of it through error and the
  // zeros.
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
