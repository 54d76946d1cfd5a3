// vehtrack: merges a small ROV's day files (USBL fixes, CTD, vehicle
// attitude and DVL altitude) into one navigation file sampled at a fixed
// interval, with UTM positions and flags telling which values are valid.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_text_line.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// The names must match the strings compared in main's scan; verbose and help have no branch there
// and are asked of the frame instead.
constexpr qzu::LongOption kLongOptions[] = {
    {"help", false},
    {"verbose", false},
    {"input", true},
    {"input-nav-file", true},
    {"input-ctd-file", true},
    {"input-rov-file", true},
    {"input-dvl-file", true},
    {"output", true},
    {"interval", true},
    {"rov-dive-start", true},
    {"rov-dive-end", true},
    {"utm-zone", true},
    {"interpolate-position", false},
};

constexpr qzu::ProgramSpec kProgram{
    .name = "vehtrack",
    .description =
        " Vehtrack reads USBL tracking and CTD day files from the TOVEX Kestrel\n"
        "\tand produces a single ROV navigation file in one of the standard TOVEX\n"
        "\tformats handles preprocessing of swath sonar data as part of setting up\n"
        "\tan QZ-Suite processing structure for a dataset.\n",
    .usage =
        "vehtrack\n\t--help\n\n\t--input=fileroot\n\t--input-ctd-file=file\n\t--input-dvl-file=file\n"
        "\t--input-nav-file=file\n\t--input-rov-file=file\n\t--interpolate-position\n\t--interval=seconds\n"
        "\t--output=file\n\t--rov-dive-start=yyyymmddhhmmss\n\t--rov-dive-end=yyyymmddhhmmss\n"
        "\t--utm-zone=zone_id/NorS\n\t--verbose\n\n",
    .optstring = "",
    .long_options = kLongOptions,
    .memory_list = false,
    .completion_lines = false,
    .dbg2_column = 30,
};

constexpr double kDegToRad = 0.017453292519943295;

struct Settings {
  std::string nav_file, ctd_file, rov_file, dvl_file, output_file;
  double interval = 1.0;
  bool start_set = false, end_set = false;
  int start_i[7] = {}, end_i[7] = {};
  double start_d = 0.0, end_d = 0.0;
  bool utm_zone_set = false;
  int utm_zone = 0;
  bool south = false;
  std::string projection_id;
  bool interpolate_position = false;
};

// Columns of one file, each with an unused element 0: the interpolation
// calls index their tables from 1.
struct Table {
  // All columns keep one length, since add() appends a value to each; size() relies on this and
  // looks at the first column only.
  std::vector<std::vector<double>> columns;
  explicit Table(std::size_t n) : columns(n, std::vector<double>(1, 0.0)) {}
  int size() const { return static_cast<int>(columns[0].size()) - 1; }
  const double *col(std::size_t k) const { return columns[k].data(); }
  // Room for `n` records at once: grown record by record, the columns would
  // be copied and faulted in again at each doubling.
  void reserve(int n) {
    for (auto &c : columns) c.reserve(static_cast<std::size_t>(std::max(n, 0)) + 1);
  }
  // The list must hold exactly one value per column, in column order, because k simply runs along
  // with the list.
  void add(std::initializer_list<double> values) {
    std::size_t k = 0;
    for (double v : values) columns[k++].push_back(v);
  }
};

// Reads the lines of a file in pieces of at most 1022 characters, as a
// 1023-character buffer holds them.
template <typename Each>
bool for_each_line(const std::string &path, Each each) {
  std::FILE *fp = path.empty() ? nullptr : std::fopen(path.c_str(), "r");
  if (fp == nullptr) return false;
  qz::TextLines in(fp);
  // The callback gets a pointer into this one buffer, which the next read overwrites, so it has to
  // take out its values before it returns. A longer line arrives as several pieces, each passed on
  // as a line of its own.
  char line[1023];
  while (in.gets(line, sizeof line) != nullptr) each(line);
  std::fclose(fp);
  return true;
}

// Up to `max` comma-separated numbers at the start of `line` into v, counted
// up to the first that does not convert, as sscanf("%lf,%lf,...") counts.
int comma_numbers(const char *line, double *v, int max) {
  // v must have room for max values. The line "12.5,3,x,7" stores 12.5 and 3 and returns 2,
  // because the x ends the scan; numbers beyond the first max are ignored.
  qz::text::Scan scan{line, line + std::strlen(line)};
  int n = 0;
  while (n < max && scan.d(v[n])) {
    ++n;
    if (!scan.lit(',')) break;
  }
  return n;
}

// Lines that could be records: not comments and longer than five characters.
int count_records(const std::string &path) {
  // Main calls this before the reading pass, so that a table can be sized at once and the second
  // pass has an upper limit. A file that cannot be opened counts as 0.
  int n = 0;
  for_each_line(path, [&n](const char *line) {
    if (line[0] != '#' && std::strlen(line) > 5) ++n;
  });
  return n;
}

double nmea_degrees(double value) {
  const double degrees = std::floor(value / 100.0);
  return degrees + (value - 100.0 * degrees) / 60.0;
}

// The microseconds are left at 0. A refused date can already have overwritten time_i, so callers
// have to go by the returned flag alone.
bool read_dive_time(const char *arg, int time_i[7], double &time_d) {
  int t[7] = {};
  // Six whole numbers, each within an int: %d wrapped 4294969316 to the year 2020.
  double v[6] = {};
  if (qzu::read_numbers(arg, v, 6) != 6) return false;
  for (int i = 0; i < 6; ++i) {
    // The first test also refuses NaN, which is unequal to itself, and the range tests refuse
    // infinities. Converting a double outside int's range is undefined, so all this has to come
    // before the cast.
    if (v[i] != std::trunc(v[i]) || v[i] < INT_MIN || v[i] > INT_MAX) return false;
    t[i] = static_cast<int>(v[i]);
  }
  std::memcpy(time_i, t, sizeof t);
  // A date that is no time (hour -1, month 13) is refused as any other bad
  // form: taken as 1970 it asked for decades of one-second samples.
  return qz_get_time(0, time_i, &time_d) == QZ_SUCCESS;
}

// "zone/letter" or "zoneletter"; a southern letter or a negative zone
// number gives the southern zone.
bool read_zone(const char *arg, Settings &s) {
  // A number past an int's range is refused, not cut to another zone.
  char *end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would refuse
  // a good number.
  errno = 0;
  const long zone = std::strtol(arg, &end, 10);
  if (end == arg || errno == ERANGE || zone < INT_MIN || zone > INT_MAX) return false;
  // "10/N" leaves end at the slash, which is stepped over, and "10N" leaves it at the letter, so
  // both reach the next test with N. A bare "10" leaves the terminator there and is refused for
  // want of a letter.
  if (end[0] == '/' && end[1] != '\0') ++end;
  const char letter = *end;
  // The letter ends the zone: 1e308/N or 1,5/N is no zone 1.
  if (!std::isalpha(static_cast<unsigned char>(letter)) || end[1] != '\0') return false;
  // Nothing is written to s until all tests have passed, so a refused argument leaves an earlier
  // zone as it was. "-10/N" gives zone -10 with south true.
  s.utm_zone = static_cast<int>(zone);
  s.south = zone < 0 || letter == 'S' || letter == 's';
  s.utm_zone_set = true;
  return true;
}

// Zone 7 north gives "UTM07N" and zone -10 south gives "UTM10S". The number is widened to long
// long before its sign is dropped, because the magnitude of INT_MIN does not fit an int.
std::string zone_id(int zone, bool south) {
  char id[32];
  std::snprintf(id, sizeof id, "UTM%2.2lld%c", std::llabs(static_cast<long long>(zone)), south ? 'S' : 'N');
  return id;
}

void print_time(std::FILE *out, const char *fmt, const int t[7]) {
  std::fprintf(out, fmt, t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
}

struct Sample {
  double time_d = 0, lat = 0, lon = 0, easting = 0, northing = 0, depth = 0, pressure = 0, heading = 0, altitude = 0,
         pitch = 0, roll = 0;
  int position_flag = 0, pressure_flag = 0, heading_flag = 0, altitude_flag = 0, attitude_flag = 0;
};

void trace_sample(const Sample &o) {
  std::fprintf(stderr, "\ndbg4  Data to be written in SONARCORE function <%s>\n", kProgram.name);
  std::fprintf(stderr, "dbg4  Values,read:\n");
  const struct {
    const char *name;
    double value;
  } reals[] = {{"onav_time_d:         ", o.time_d},   {"onav_lat:            ", o.lat},
               {"onav_lon:            ", o.lon},      {"onav_easting:        ", o.easting},
               {"onav_northing:       ", o.northing}, {"onav_depth:          ", o.depth},
               {"onav_pressure:       ", o.pressure}, {"onav_heading:        ", o.heading},
               {"onav_altitude:       ", o.altitude}, {"onav_pitch:          ", o.pitch},
               {"onav_roll:           ", o.roll}};
  for (const auto &r : reals) std::fprintf(stderr, "dbg4       %s%f\n", r.name, r.value);
  const struct {
    const char *name;
    int value;
  } flags[] = {{"onav_position_flag:  ", o.position_flag},
               {"onav_pressure_flag:  ", o.pressure_flag},
               {"onav_heading_flag:   ", o.heading_flag},
               {"onav_altitude_flag:  ", o.altitude_flag},
               {"onav_attitude_flag:  ", o.attitude_flag}};
  for (const auto &f : flags) std::fprintf(stderr, "dbg4       %s%d\n", f.name, f.value);
  std::fprintf(stderr, "dbg4       error:               %d\n", 0);
  std::fprintf(stderr, "dbg4       status:              %d\n", QZ_SUCCESS);
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  Settings s;
  frame.scan([&](const qzu::Option &opt) {
    const std::string_view n = opt.name;
    if (n == "input") {
      // Named in the usage, but no file is made from a root: a run with it
      // alone would read nothing and say nothing.
      frame.reject(opt,
                   "used: name the files with --input-nav-file, --input-rov-file, --input-ctd-file and "
                   "--input-dvl-file");
    } else if (n == "input-nav-file") {
      frame.name_value(opt, s.nav_file);
    } else if (n == "input-ctd-file") {
      frame.name_value(opt, s.ctd_file);
    } else if (n == "input-rov-file") {
      frame.name_value(opt, s.rov_file);
    } else if (n == "input-dvl-file") {
      frame.name_value(opt, s.dvl_file);
    } else if (n == "output") {
      frame.name_value(opt, s.output_file);
    } else if (n == "interval") {
      double v = s.interval;
      if (frame.double_value(opt, v)) {
        if (v > 0.0) {
          s.interval = v;
        } else {
          std::fprintf(stderr, "Program %s command error: %.*s %s\n\toutput interval reset to 1.0 seconds\n",
                       kProgram.name, static_cast<int>(n.size()), n.data(), opt.arg);
          s.interval = 1.0;
        }
      }
    } else if (n == "rov-dive-start") {
      s.start_set = read_dive_time(opt.arg, s.start_i, s.start_d);
      if (!s.start_set) frame.reject(opt, "a time year/month/day/hour/minute/second");
    } else if (n == "rov-dive-end") {
      s.end_set = read_dive_time(opt.arg, s.end_i, s.end_d);
      if (!s.end_set) frame.reject(opt, "a time year/month/day/hour/minute/second");
    } else if (n == "utm-zone") {
      if (read_zone(opt.arg, s))
        s.projection_id = zone_id(s.utm_zone, s.south);
      else
        frame.reject(opt, "a zone number and N or S");
    } else if (n == "interpolate-position") {
      s.interpolate_position = true;
    }
  });
  // Asked once after the whole scan and before help, so a run with a bad option ends here even
  // with --help, and no file is read.
  if (frame.bad()) return frame.usage_error();
  const int verbose = frame.verbose();
  if (verbose >= 1 || frame.help()) frame.print_version();
  if (frame.help()) {
    frame.print_help();
    return 0;
  }

  // The parameter listing: on standard output at verbose 1, as the dbg2
  // block on standard error from verbose 2.
  const auto list_parameters = [&](std::FILE *out, const char *lead, int column) {
    const auto label = [&](const char *name) {
      std::string l = std::string(name) + ":";
      if (static_cast<int>(l.size()) < column) l.append(static_cast<std::size_t>(column) - l.size(), ' ');
      std::fprintf(out, "%s%s", lead, l.c_str());
    };
    label("verbose");
    std::fprintf(out, "%d\n", verbose);
    const struct {
      const char *name;
      const std::string &value;
    } names[] = {{"input_nav_file", s.nav_file},
                 {"input_ctd_file", s.ctd_file},
                 {"input_dvl_file", s.dvl_file},
                 {"input_rov_file", s.rov_file},
                 {"output_file", s.output_file}};
    for (const auto &f : names) {
      label(f.name);
      std::fprintf(out, "%s\n", f.value.c_str());
    }
    label("output time interval");
    std::fprintf(out, "%f\n", s.interval);
    const char *kTime = "%4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d\n";
    label("rov_dive_start_time_set");
    std::fprintf(out, "%d\n", s.start_set);
    if (s.start_set) {
      label("rov_dive_start_time_i");
      print_time(out, kTime, s.start_i);
    }
    label("rov_dive_end_time_set");
    std::fprintf(out, "%d\n", s.end_set);
    if (s.end_set) {
      label("rov_dive_end_time_i");
      print_time(out, kTime, s.end_i);
    }
    label("utm_zone_set");
    std::fprintf(out, "%d\n", s.utm_zone_set);
    if (s.utm_zone_set) {
      label("utm_zone");
      std::fprintf(out, "%d\n", s.utm_zone);
      label("projection_id");
      std::fprintf(out, "%s\n", s.projection_id.c_str());
    }
    label("interpolate_position");
    std::fprintf(out, "%d\n", s.interpolate_position);
  };
  if (verbose == 1) {
    std::printf("Run by user <%s> on cpu <%s> at <%s>\n", qz::sys::user_name().c_str(),
                qz::sys::host_name().substr(0, 128).c_str(), qz::sys::date_text().c_str());
    std::printf("Control Parameters:\n");
    list_parameters(stdout, "\t", 30);
  } else if (verbose >= 2) {
    std::fprintf(stderr, "dbg2  Control Parameters:\n");
    list_parameters(stderr, "dbg2       ", 30);
  }

  // Every used line takes part in the time span, kept or not.
  double start = 0.0, end = 0.0;
  // A start of 0 means that no time has been seen yet, so times of 0 or below never become the
  // start. Times 100, 90, 0 and 120 give start 90 and end 120; the records need not be in order.
  const auto span = [&](double t) {
    if (t > 0.0 && (start == 0.0 || t < start)) start = t;
    if (t > end) end = t;
  };
  // A file named but not opened is a failure, whatever the verbosity: the
  // track would silently lack what it holds.
  bool unopened = false;
  // Called after each of the four reads and only marks the failure, so that every file that cannot
  // be opened is named before main stops. An empty path is an option not given and passes
  // silently.
  const auto open_note = [&](const char *what, const std::string &path, bool opened) {
    if (opened || path.empty()) return;
    std::fprintf(stderr, "\nUnable to open %s file: %s\n", what, path.c_str());
    unopened = true;
  };

  // Column 0 is the time in each table. After it, nav holds longitude and latitude, ctd the fourth
  // value of its line, rov heading, roll and pitch, and dvl the second value of its line.
  Table nav(3), ctd(2), rov(4), dvl(2);
  double lon_sum = 0.0, lat_sum = 0.0;
  {
    const int max = count_records(s.nav_file);
    nav.reserve(max);
    const bool opened = for_each_line(s.nav_file, [&](const char *line) {
      double t = 0, lat = 0, lon = 0, utc = 0;
      char ns = 0, ew = 0, rest[1024];
      // Five conversions are enough: time, latitude, N or S, longitude, and E or W; what follows
      // may be absent. A line with another sentence name stops matching after the time, gives 1
      // and is skipped.
      if (std::sscanf(line, "%lf,$GPGLL,%lf,%c,%lf,%c,%lf,%1023s", &t, &lat, &ns, &lon, &ew, &utc, rest) < 5) return;
      span(t);
      lat = nmea_degrees(lat);
      lon = nmea_degrees(lon);
      if (ns == 'S' || ns == 's') lat = -lat;
      if (ew == 'W' || ew == 'w') lon = -lon;
      const int kept = nav.size();
      if (kept >= max) return;
      if (s.interpolate_position && kept >= 2 && lon == nav.columns[1].back() && lat == nav.columns[2].back()) return;
      nav.add({t, lon, lat});
      // Fixes on either side of the date line average to a point near them,
      // not half a world away.
      lon_sum += nav.size() > 1 ? lon - 360.0 * std::round((lon - nav.columns[1][1]) / 360.0) : lon;
      lat_sum += lat;
    });
    open_note("NAV", s.nav_file, opened);
  }
  {
    const int max = count_records(s.ctd_file);
    ctd.reserve(max);
    const bool opened = for_each_line(s.ctd_file, [&](const char *line) {
      double v[10] = {};
      if (comma_numbers(line, v, 10) < 4) return;
      span(v[0]);
      if (ctd.size() < max) ctd.add({v[0], v[3]});
    });
    open_note("CTD", s.ctd_file, opened);
  }
  {
    const int max = count_records(s.rov_file);
    rov.reserve(max);
    const bool opened = for_each_line(s.rov_file, [&](const char *line) {
      double v[14] = {};
      if (comma_numbers(line, v, 14) != 14) return;
      span(v[0]);
      if (rov.size() < max) rov.add({v[0], v[11], v[13], v[12]});  // time, heading, roll, pitch
    });
    open_note("ROV", s.rov_file, opened);
  }
  {
    const int max = count_records(s.dvl_file);
    dvl.reserve(max);
    const bool opened = for_each_line(s.dvl_file, [&](const char *line) {
      double v[7] = {};
      if (comma_numbers(line, v, 7) != 7) return;
      span(v[0]);
      if (dvl.size() < max) dvl.add({v[0], v[1]});
    });
    open_note("DVL", s.dvl_file, opened);
  }
  if (unopened) return frame.terminate(QZ_ERROR_OPEN_FAIL);
  // Fixes and vehicle records are required, while CTD and DVL may be empty. Past this point both
  // tables have at least one entry, which the means and the interpolation calls rely on.
  if (nav.size() == 0 || rov.size() == 0) {
    std::fprintf(stderr, "\nProgram %s read no %s: no output written\n", kProgram.name,
                 nav.size() == 0 ? "navigation fixes (--input-nav-file)" : "vehicle records (--input-rov-file)");
    return frame.terminate(QZ_ERROR_MISSING_DATA);
  }
  // Each longitude was brought within 180 degrees of the first fix before it was summed: 179.8 and
  // -179.9 add as 179.8 and 180.1, for a mean of 179.95. The mean can therefore lie outside -180
  // to 180.
  const double lon_mean = nav.size() > 0 ? lon_sum / nav.size() : 0.0;
  const double lat_mean = nav.size() > 0 ? lat_sum / nav.size() : 0.0;

  if (s.start_set) start = s.start_d;
  if (s.end_set) end = s.end_d;
  // The start is rounded down to a whole second and the count is rounded up. With start 100.7, end
  // 110.2 and interval 4, t0 is 100 and 10.2 / 4 = 2.55 gives 3 samples, at 100, 104 and 108. An
  // end exactly on a step gets no sample: 100 to 108 every 4 seconds gives 2.
  const double t0 = std::floor(start);
  const double samples = std::ceil((end - t0) / s.interval);
  // A span of no samples, or more than the sample counter holds, is refused.
  if (!(samples >= 0.0 && samples < INT_MAX)) {
    std::fprintf(stderr, "\nProgram %s cannot sample %f to %f every %f seconds\n", kProgram.name, t0, end, s.interval);
    return frame.terminate(QZ_ERROR_BAD_PARAMETER);
  }
  const int nsamples = static_cast<int>(samples);

  std::string projection_id = s.projection_id;
  if (!s.utm_zone_set) {
    double lon = lon_mean;
    // One turn is enough, as the mean is within 180 degrees of the first fix. A mean of exactly
    // 180 is folded to -180 and gives zone 1, where the formula would otherwise give 61.
    if (lon < -180.0) lon += 360.0;
    if (lon >= 180.0) lon -= 360.0;
    // Zones are 6 degrees wide and counted from -180. Longitude -122 gives 61 / 6 + 0.5 = 10.67,
    // cut to 10, and that zone's western edge at -126 gives 57 / 6 + 0.5 = 10 exactly.
    const int zone = static_cast<int>((lon + 183.0) / 6.0 + 0.5);
    projection_id = zone_id(zone, lat_mean < 0.0);
  }

  Sample o;
  int n_position = 0, n_pressure = 0, n_heading = 0, n_altitude = 0, n_attitude = 0;
  if (nav.size() > 0 && rov.size() > 0) {
    void *pjptr = nullptr;
    int error = QZ_ERROR_NONE;
    // Positions left at 0 while flagged valid would pass for data.
    if (qz_proj_init(verbose, projection_id.c_str(), &pjptr, &error) != QZ_SUCCESS) {
      std::fprintf(stderr, "\nProgram %s unable to make the projection %s\n", kProgram.name, projection_id.c_str());
      return frame.terminate(QZ_ERROR_BAD_PARAMETER);
    }
    // The output name is checked against all four inputs before it is opened for writing, so that
    // a run does not replace one of its own sources.
    frame.add_output(s.output_file);
    if (auto refused = frame.refuse_overwrite({s.nav_file, s.ctd_file, s.rov_file, s.dvl_file})) {
      qz_proj_free(verbose, &pjptr, &error);
      return *refused;
    }
    qzu::OutputFile output;
    std::FILE *out = s.output_file.empty() || !output.open(s.output_file) ? nullptr : output.get();
    if (out == nullptr) {
      qz_proj_free(verbose, &pjptr, &error);
      std::fprintf(stderr, "\nUnable to open output navigation file <%s> for writing\n", s.output_file.c_str());
      return frame.terminate(QZ_ERROR_OPEN_FAIL);
    }
    for (int k = 0; k < nsamples; ++k) {
      // Multiplied out from t0 rather than added up step by step, so that the rounding error of an
      // interval such as 0.1 does not build up over many samples.
      o.time_d = t0 + k * s.interval;
      int t[7] = {}, tj[5] = {};
      qz_get_date(verbose, o.time_d, t);
      qz_get_jtime(verbose, t, tj);
      // 14:05:09 becomes 140000 + 500 + 9 = 140509. Just after midnight the number is short,
      // 00:05:09 being 509, and the %6.6d in the record restores the leading zeros.
      const int hhmmss = t[3] * 10000 + t[4] * 100 + t[5];
      int i = 0;
      qz_linear_interp_longitude(verbose, nav.col(0), nav.col(1), nav.size(), o.time_d, &o.lon, &i, &error);
      qz_linear_interp_latitude(verbose, nav.col(0), nav.col(2), nav.size(), o.time_d, &o.lat, &i, &error);
      if (s.interpolate_position) {
        o.lon = nav.columns[1][static_cast<std::size_t>(i)];
        o.lat = nav.columns[2][static_cast<std::size_t>(i)];
      }
      if (o.lon != 0.0 && o.lat != 0.0) {
        qz_proj_forward(verbose, pjptr, o.lon, o.lat, &o.easting, &o.northing, &error);
        o.position_flag = 1;
      }
      if (ctd.size() > 0) {
        qz_linear_interp(verbose, ctd.col(0), ctd.col(1), ctd.size(), o.time_d, &o.depth, &i, &error);
        if (o.depth != 0.0) {
          o.pressure_flag = 1;
          // This uses the latitude found above, so the position must come before the pressure. A
          // depth of 1000 gives 1005.24 at the equator and 1010.55 at a pole, as the latitude term
          // adds up to 0.528 percent.
          const double sl = std::sin(o.lat * kDegToRad);
          o.pressure = 1.0052405 * (1.0 + 0.00528 * sl * sl) * o.depth;
        }
      }
      if (dvl.size() > 0) {
        qz_linear_interp(verbose, dvl.col(0), dvl.col(1), dvl.size(), o.time_d, &o.altitude, &i, &error);
        if (o.altitude != 0.0) o.altitude_flag = 1;
      }
      // Heading has a call of its own because it wraps: plain linear interpolation halfway between
      // 350 and 10 degrees would give 180, the opposite direction. Longitudes across the date line
      // have the same problem.
      qz_linear_interp_heading(verbose, rov.col(0), rov.col(1), rov.size(), o.time_d, &o.heading, &i, &error);
      if (o.heading != 0.0) o.heading_flag = 1;
      // Columns 2 and 3 are roll and pitch, the reverse of their order in the input line and in
      // the output record.
      qz_linear_interp(verbose, rov.col(0), rov.col(2), rov.size(), o.time_d, &o.roll, &i, &error);
      qz_linear_interp(verbose, rov.col(0), rov.col(3), rov.size(), o.time_d, &o.pitch, &i, &error);
      if (o.roll != 0.0 && o.pitch != 0.0) o.attitude_flag = 1;
      if (verbose >= 4) trace_sample(o);
      // Room for every field at its widest (ten doubles of 309 digits).
      char line[4096];
      const int n = qz::text::format<
          "%4.4d,%3.3d,%6.6d,%9.0f,%10.6f,%11.6f,%7.0f,%7.0f,%7.2f,%5.1f,%6.2f,%4.1f,%4.1f,%d,%d,%d,%d,%d\n">(
          line, sizeof line, t[0], tj[1], hhmmss, o.time_d, o.lat, o.lon, o.easting, o.northing, o.pressure, o.heading,
          o.altitude, o.pitch, o.roll, o.position_flag, o.pressure_flag, o.heading_flag, o.altitude_flag,
          o.attitude_flag);
      std::fwrite(line, 1, static_cast<std::size_t>(std::max(n, 0)), out);
      n_position += o.position_flag;
      n_pressure += o.pressure_flag;
      n_heading += o.heading_flag;
      n_altitude += o.altitude_flag;
      n_attitude += o.attitude_flag;
    }
    qz_proj_free(verbose, &pjptr, &error);
    // The single writes in the loop are not checked one by one; the outcome is decided here, and
    // without a successful commit the run ends with a write error.
    if (!output.commit()) {
      std::fprintf(stderr, "\nUnable to write output navigation file <%s>\n", s.output_file.c_str());
      return frame.terminate(QZ_ERROR_WRITE_FAIL);
    }
  }

  if (verbose >= 1) {
    std::printf(
        "Input data:\n\tNavigation:     %5d\n\tCTD:            %5d\n\tAttitude:       %5d\n\tDVL:            %5d\n",
        nav.size(), ctd.size(), rov.size(), dvl.size());
    std::printf("Output file: %s\n", s.output_file.c_str());
    std::printf("\tOutput records: %d\n", nsamples);
    int t[7] = {};
    qz_get_date(verbose, t0, t);
    print_time(stdout, "\tStart time:     %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d\n", t);
    // The time shown is one interval past the last record: three samples from 100 every 4 seconds
    // end at 108, and 112 is shown.
    qz_get_date(verbose, t0 + nsamples * s.interval, t);
    print_time(stdout, "\tEnd time:       %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d\n", t);
    std::printf(
        "Valid output data:\n\tPosition:       %5d\n\tDepth:          %5d\n\tHeading:        %5d\n\tAttitude:       "
        "%5d\n\tAltitude:       %5d\n\n",
        n_position, n_pressure, n_heading, n_attitude, n_altitude);
  }
  return 0;
}
