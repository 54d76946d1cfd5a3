// Loaders of ancillary text time series, time latency and the Gaussian time
// filter. All seven loaders share one line reader (a single pass over the
// file) and one line parser keyed by the kind of series and the format.
#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

#include "geo/geo_trace.h"
#include "io/qz_text_line.hpp"
#include "sonarcore/qz_aux.h"
#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using qz::geo::trace_call;
using qz::geo::trace_return;

enum class Series { Nav, SensorDepth, Altitude, Heading, Attitude, SoundSpeed, TimeShift };

// Navigation: lon, lat, speed. Attitude: roll, pitch, heave. Others: v[0].
struct Entry {
  double time_d = 0.0;
  std::array<double, 3> v{};
};

constexpr int value_count(Series s) {
  return s == Series::Nav || s == Series::Attitude ? 3 : 1;
}

// ---- Field helpers -------------------------------------------------------

// Columns [pos, pos + len) of the line as a number; columns past the end of
// the line read as empty, an empty field as 0.
template <typename T>
T number_at(std::string_view line, size_t pos, size_t len) {
  char field[32] = {};
  if (pos < line.size()) {
    const std::string_view f = line.substr(pos, std::min(len, sizeof(field) - 1));
    std::copy(f.begin(), f.end(), field);
  }
  if constexpr (std::is_same_v<T, int>) {
    const long v = std::strtol(field, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
  } else {
    return std::strtod(field, nullptr);
  }
}
int int_at(std::string_view line, size_t pos, size_t len) {
  return number_at<int>(line, pos, len);
}
double double_at(std::string_view line, size_t pos, size_t len) {
  return number_at<double>(line, pos, len);
}

char char_at(std::string_view line, size_t pos) {
  return pos < line.size() ? line[pos] : '\0';
}

// A line of blanks holds no fix; read by columns it would give one at time 0
// and position 0, 0.
bool blank(std::string_view line) {
  return std::all_of(line.begin(), line.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
}

// Position just after the next comma at or after pos, or npos.
size_t after_comma(std::string_view line, size_t pos) {
  if (pos == std::string_view::npos || pos > line.size()) return std::string_view::npos;
  const size_t c = line.find(',', pos);
  return c == std::string_view::npos ? c : c + 1;
}

// Microseconds of the fraction of a second, rounded: a fraction held a hair
// below its decimal value (.329894) must not lose a microsecond. One that
// rounds up to a whole second stays at 999999, so the second never becomes 60.
int micro_of(double fraction) {
  const long long us = std::llround(fraction * 1000000.0);
  return static_cast<int>(std::clamp<long long>(us, -999999, 999999));
}

// Splits a decimal second into whole seconds and microseconds. Values that
// cannot be a second are passed on as -1, an invalid time.
void split_seconds(double sec, int &second, int &usec) {
  if (!(sec > -1.0e6 && sec < 1.0e6)) {
    second = -1;
    usec = 0;
    return;
  }
  second = static_cast<int>(sec);
  usec = micro_of(sec - second);
}

int clamp_to_int(long long v) {
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// An invalid calendar time is no time (NaN), so its line gives no entry:
// as time 0 it was taken as a fix in 1970, from a line whose columns were
// shifted or that was no data at all.
double time_from_calendar(int verbose, const std::array<int, 7> &time_i) {
  double time_d = 0.0;
  if (qz_get_time(verbose, time_i.data(), &time_d) != QZ_SUCCESS) return NAN;
  return time_d;
}

double time_from_yearday(int verbose, int year, int yday, int minute_of_day, int second, int usec) {
  const std::array<int, 5> time_j{year, yday, minute_of_day, second, usec};
  std::array<int, 7> time_i{};
  if (qz_get_itime(verbose, time_j.data(), time_i.data()) != QZ_SUCCESS) return NAN;
  return time_from_calendar(verbose, time_i);
}

// ---- Line parser -----------------------------------------------------------

class LineParser {
 public:
  LineParser(int verbose, Series series, int format, int lonflip)
      : verbose_(verbose), series_(series), format_(format), lonflip_(lonflip) {}

  // Fills e and returns true when the line yields an entry.
  bool parse(const char *text, Entry &e) {
    const std::string_view line(text);
    bool ok = false;
    switch (format_) {
      case 1:
        ok = plain(text, e);
        break;
      case 2:
      case 3:
      case 4:
        ok = calendar(text, e);
        break;
      case 5:
        ok = nav_only() && !blank(line) && fixed_degrees_minutes(line, e);
        break;
      case 6:
      case 7:
        ok = nav_only() && nmea(line, e);
        break;
      case 8:
        ok = nav_only() && !blank(line) && fixed_day_month_year(line, e);
        break;
      case 9:
        ok = fast_nav(text, e);
        break;
      case 10:
        ok = nav_only() && iso8601(text, e);
        break;
      default:
        break;
    }
    // A time that is not finite cannot be ordered against the others.
    if (!std::isfinite(e.time_d)) return false;
    if (ok && series_ == Series::Nav) flip_longitude(e.v[0]);
    return ok;
  }

  // Why a file of lines gave no entry, for the caller's message.
  std::string_view why_nothing(std::span<char> buf) const {
    const bool listed = (format_ >= 1 && format_ <= 4) || (nav_only() && format_ >= 5 && format_ <= 10) ||
                        (format_ == 9 && series_ != Series::Altitude && series_ != Series::SoundSpeed &&
                         series_ != Series::TimeShift);
    const char *position = format_ == 6 ? "GLL" : "GGA";
    int n = 0;
    if (!listed)
      n = std::snprintf(buf.data(), buf.size(), "format %d is not one this loader reads", format_);
    else if (format_ != 6 && format_ != 7)
      n = std::snprintf(buf.data(), buf.size(), "no line reads as format %d", format_);
    else if (sentences_ == 0)
      n = std::snprintf(buf.data(), buf.size(), "no NMEA sentence found");
    else if (positions_ == 0)
      n = std::snprintf(buf.data(), buf.size(), "no %s sentence found", position);
    else if (dates_ == 0)
      n = std::snprintf(buf.data(), buf.size(), "no date sentence (ZDA or UNX) for its %s positions", position);
    else
      n = std::snprintf(buf.data(), buf.size(), "no %s sentence follows a ZDA or UNX sentence", position);
    return {buf.data(), static_cast<size_t>(std::clamp<int>(n, 0, static_cast<int>(buf.size()) - 1))};
  }

 private:
  bool nav_only() const { return series_ == Series::Nav; }

  void flip_longitude(double &lon) const {
    if (lonflip_ == -1) {
      if (lon > 0.0) lon -= 360.0;
    } else if (lonflip_ == 0) {
      if (lon < -180.0)
        lon += 360.0;
      else if (lon > 180.0)
        lon -= 360.0;
    } else if (lonflip_ == 1) {
      if (lon < 0.0) lon += 360.0;
    }
  }

  // Number of values a line of formats 1 to 4 must carry after its time.
  int values_needed() const { return series_ == Series::Nav ? 2 : value_count(series_); }

  // Format 1: time_d and values; navigation speed is optional.
  bool plain(const char *text, Entry &e) const {
    double t = 0.0;
    std::array<double, 3> v{};
    const int n = std::sscanf(text, "%lf %lf %lf %lf", &t, &v[0], &v[1], &v[2]);
    if (n < 1 + values_needed()) return false;
    e.time_d = t;
    e.v = v;
    if (series_ == Series::Nav && n < 4) e.v[2] = 0.0;
    return true;
  }

  // Formats 2 to 4: calendar or year-day times followed by values.
  bool calendar(const char *text, Entry &e) const {
    std::array<int, 5> d{};
    double sec = 0.0;
    std::array<double, 3> v{};
    int n = 0, fields = 0;
    if (format_ == 2) {
      n = std::sscanf(text, "%d %d %d %d %d %lf %lf %lf %lf", &d[0], &d[1], &d[2], &d[3], &d[4], &sec, &v[0], &v[1],
                      &v[2]);
      fields = 6;
    } else if (format_ == 3) {
      n = std::sscanf(text, "%d %d %d %d %lf %lf %lf %lf", &d[0], &d[1], &d[2], &d[3], &sec, &v[0], &v[1], &v[2]);
      fields = 5;
    } else {
      n = std::sscanf(text, "%d %d %d %lf %lf %lf %lf", &d[0], &d[1], &d[2], &sec, &v[0], &v[1], &v[2]);
      fields = 4;
    }
    if (n < fields + values_needed()) return false;
    int second = 0, usec = 0;
    split_seconds(sec, second, usec);
    if (format_ == 2)
      e.time_d = time_from_calendar(verbose_, {d[0], d[1], d[2], d[3], d[4], second, usec});
    else if (format_ == 3)
      e.time_d = time_from_yearday(verbose_, d[0], d[1], clamp_to_int(60LL * d[2] + d[3]), second, usec);
    else
      e.time_d = time_from_yearday(verbose_, d[0], d[1], d[2], second, usec);
    e.v = v;
    if (series_ == Series::Nav) e.v[2] = 0.0;
    return true;
  }

  // Format 9: year month day hour minute second time_d lon lat heading speed
  // sensordepth roll pitch heave. The calendar numbers are not used.
  bool fast_nav(const char *text, Entry &e) const {
    std::array<int, 5> d{};
    std::array<double, 10> f{};
    const int n = std::sscanf(text, "%d %d %d %d %d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &d[0], &d[1], &d[2],
                              &d[3], &d[4], &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6], &f[7], &f[8], &f[9]);
    if (n <= 8) return false;
    e.time_d = f[1];
    switch (series_) {
      case Series::Nav:
        // A line that stops before the speed still has a position.
        e.v = {f[2], f[3], n >= 11 ? f[5] : 0.0};
        return true;
      case Series::Heading:
        e.v[0] = f[4];
        return n >= 10;
      case Series::SensorDepth:
        e.v[0] = f[6];
        return n >= 12;
      case Series::Attitude:
        e.v = {f[7], f[8], f[9]};
        return n >= 15;
      default:
        return false;
    }
  }

  // Format 5: fixed columns, two-digit year when column 2 is '+'.
  bool fixed_degrees_minutes(std::string_view line, Entry &e) const {
    struct Columns {
      size_t year, year_len, yday, hour, minute, second, lat_hemi, lat_deg, lat_min, lon_hemi, lon_deg, lon_min;
    };
    constexpr Columns kShort{0, 2, 3, 7, 10, 13, 20, 21, 24, 33, 34, 38};
    constexpr Columns kLong{0, 4, 5, 9, 12, 15, 22, 23, 26, 35, 36, 40};
    const bool short_year = char_at(line, 2) == '+';
    const Columns &c = short_year ? kShort : kLong;
    int year = int_at(line, c.year, c.year_len);
    if (short_year) {
      int widened = year;
      qz_fix_y2k(verbose_, year, &widened);
      year = widened;
    }
    const int yday = int_at(line, c.yday, 3);
    const int hour = int_at(line, c.hour, 2);
    const int minute = int_at(line, c.minute, 2);
    const int second = int_at(line, c.second, 2);
    e.time_d = time_from_yearday(verbose_, year, yday, clamp_to_int(60LL * hour + minute), second, 0);

    double lat = int_at(line, c.lat_deg, 3) + double_at(line, c.lat_min, 8) / 60.0;
    if (char_at(line, c.lat_hemi) == 'S') lat = -lat;
    double lon = int_at(line, c.lon_deg, 4) + double_at(line, c.lon_min, 8) / 60.0;
    if (char_at(line, c.lon_hemi) == 'W') lon = -lon;
    e.v = {lon, lat, 0.0};
    return true;
  }

  // Format 8: fixed columns, day month two-digit year.
  bool fixed_day_month_year(std::string_view line, Entry &e) const {
    int year = 0;
    qz_fix_y2k(verbose_, int_at(line, 6, 2), &year);
    const std::array<int, 7> time_i{year,
                                    int_at(line, 4, 2),
                                    int_at(line, 2, 2),
                                    int_at(line, 9, 2),
                                    int_at(line, 11, 2),
                                    int_at(line, 13, 2),
                                    int_at(line, 15, 2) * 10000};
    e.time_d = time_from_calendar(verbose_, time_i);
    double lat = int_at(line, 18, 2) + double_at(line, 20, 7) / 60.0;
    const char ns = char_at(line, 27);
    if (ns == 'S' || ns == 's') lat = -lat;
    double lon = int_at(line, 29, 3) + double_at(line, 32, 7) / 60.0;
    const char ew = char_at(line, 39);
    if (ew == 'W' || ew == 'w') lon = -lon;
    e.v = {lon, lat, 0.0};
    return true;
  }

  // Formats 6 and 7: NMEA sentences. Time sentences set the current time;
  // one position sentence per fresh time makes an entry. A logger's text in
  // front of the sentence (its own date and time) is passed over.
  bool nmea(std::string_view line, Entry &e) {
    const size_t dollar = line.find('$');
    if (dollar == std::string_view::npos) return false;
    line.remove_prefix(dollar);
    if (line.size() < 6) return false;
    ++sentences_;
    const std::string_view type = line.substr(3, 3);
    if (type == "DAT" && line.size() >= 16) {
      time_i_[0] = int_at(line, 7, 4);
      time_i_[1] = int_at(line, 11, 2);
      time_i_[2] = int_at(line, 13, 2);
      fresh_ = false;
      return false;
    }
    if ((type == "ZDA" || type == "UNX") && line.size() >= 15) {
      fresh_ = false;
      const size_t p = after_comma(line, 0);
      if (p == std::string_view::npos) return false;
      time_i_[3] = int_at(line, p, 2);
      time_i_[4] = int_at(line, p + 2, 2);
      time_i_[5] = int_at(line, p + 4, 2);
      time_i_[6] = char_at(line, p + 6) == '.' ? int_at(line, p + 7, 2) * 10000 : 0;
      const size_t q = after_comma(line, p);
      if (q == std::string_view::npos) return false;
      time_i_[2] = int_at(line, q, 2);
      time_i_[1] = int_at(line, q + 3, 2);
      time_i_[0] = int_at(line, q + 6, 4);
      fresh_ = true;
      ++dates_;
      return false;
    }
    const std::string_view position = format_ == 6 ? "GLL" : "GGA";
    if (type == position) ++positions_;
    if (type != position || line.size() < 27 || !fresh_) return false;
    fresh_ = false;
    size_t p = after_comma(line, 0);
    if (format_ == 7) p = after_comma(line, p);  // GGA starts with a time field
    const size_t lat_hemi = after_comma(line, p);
    const size_t q = after_comma(line, lat_hemi);
    const size_t lon_hemi = after_comma(line, q);
    if (lon_hemi == std::string_view::npos) return false;
    double lat = int_at(line, p, 2) + double_at(line, p + 2, 5) / 60.0;
    if (char_at(line, lat_hemi) == 'S') lat = -lat;
    double lon = int_at(line, q, 3) + double_at(line, q + 3, 5) / 60.0;
    if (char_at(line, lon_hemi) == 'W') lon = -lon;
    e.time_d = time_from_calendar(verbose_, time_i_);
    e.v = {lon, lat, 0.0};
    return true;
  }

  // Format 10: ISO 8601 UTC time, longitude, latitude, four unused integers.
  bool iso8601(const char *text, Entry &e) const {
    std::array<int, 5> d{};
    std::array<int, 4> unused{};
    double sec = 0.0, lon = 0.0, lat = 0.0;
    const int n = std::sscanf(text, "%d-%d-%dT%d:%d:%lfZ %lf %lf %d %d %d %d", &d[0], &d[1], &d[2], &d[3], &d[4], &sec,
                              &lon, &lat, &unused[0], &unused[1], &unused[2], &unused[3]);
    if (n < 8) return false;
    int second = 0, usec = 0;
    split_seconds(sec, second, usec);
    if (second >= 0 && sec < 0.0) {
      // Round down, as the ISO reader does, rather than toward zero.
      const double whole = std::floor(sec);
      second = static_cast<int>(whole);
      usec = micro_of(sec - whole);
    }
    e.time_d = time_from_calendar(verbose_, {d[0], d[1], d[2], d[3], d[4], second, usec});
    e.v = {lon, lat, 0.0};
    return true;
  }

  int verbose_;
  Series series_;
  int format_;
  int lonflip_;
  std::array<int, 7> time_i_{};  // current NMEA date and time
  bool fresh_ = false;           // a position may take the current time
  int sentences_ = 0, dates_ = 0, positions_ = 0;  // NMEA sentences seen, for why_nothing
};

// ---- Loading ---------------------------------------------------------------

struct FileCloser {
  void operator()(std::FILE *f) const { std::fclose(f); }
};

// One pass over the file: every read of up to 1023 characters is one line;
// the lines that parse into newer times are kept.
struct Loaded {
  int lines = 0;
  std::vector<Entry> entries;
};

bool read_series(const char *path, LineParser &parser, Loaded &out) {
  std::unique_ptr<std::FILE, FileCloser> file(path != nullptr ? std::fopen(path, "r") : nullptr);
  if (!file) return false;
  char buffer[1024];
  while (out.lines < INT_MAX) {
    std::memset(buffer, 0, sizeof(buffer));
    if (qz::read_text_line(buffer, sizeof(buffer), file.get()) == nullptr) break;
    out.lines++;
    Entry e;
    if (parser.parse(buffer, e) && (out.entries.empty() || e.time_d > out.entries.back().time_d))
      out.entries.push_back(e);
  }
  return true;
}

// Replaces the caller's arrays by new ones of n entries, all or none. The
// old arrays are released.
bool grow_arrays(int verbose, std::span<double **const> arrays, int n, int *error) {
  std::array<double *, 4> fresh{};
  for (size_t k = 0; k < arrays.size(); k++) {
    if (qz_mallocd(verbose, __FILE__, __LINE__, static_cast<size_t>(n) * sizeof(double),
                   reinterpret_cast<void **>(&fresh[k]), error) != QZ_SUCCESS) {
      const int alloc_error = *error;
      for (size_t j = 0; j < k; j++) QZ_FREED(verbose, &fresh[j], error);
      *error = alloc_error;
      return false;
    }
    std::fill_n(fresh[k], n, 0.0);
  }
  for (size_t k = 0; k < arrays.size(); k++) {
    QZ_FREED(verbose, arrays[k], error);
    *arrays[k] = fresh[k];
  }
  *error = QZ_ERROR_NONE;
  return true;
}

int load_series(int verbose, const char *fn, const char *path, Series series, int format, int lonflip, int *num,
                int *alloc, std::span<double **const> arrays, int *error) {
  trace_call(verbose, fn, {{"file", path}, {"format", format}, {"lonflip", lonflip}, {"alloc", *alloc}});
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;

  LineParser parser(verbose, series, format, lonflip);
  Loaded loaded;
  if (!read_series(path, parser, loaded)) {
    *error = QZ_ERROR_OPEN_FAIL;
    status = QZ_FAILURE;
  } else if (*alloc < loaded.lines) {
    if (grow_arrays(verbose, arrays, loaded.lines, error))
      *alloc = loaded.lines;
    else
      status = QZ_FAILURE;
  }

  // Lines that give nothing are a failure, not an empty series.
  if (status == QZ_SUCCESS && loaded.lines > 0 && loaded.entries.empty()) {
    std::array<char, 128> why{};
    const std::string_view reason = parser.why_nothing(why);
    std::fprintf(stderr, "%s: nothing loaded from %s: %.*s\n", fn, path, static_cast<int>(reason.size()),
                 reason.data());
    *num = 0;
    *error = QZ_ERROR_MISSING_DATA;
    status = QZ_FAILURE;
  }

  if (status == QZ_SUCCESS) {
    const int n = static_cast<int>(loaded.entries.size());
    for (int i = 0; i < n; i++) {
      const Entry &e = loaded.entries[i];
      (*arrays[0])[i] = e.time_d;
      for (size_t k = 1; k < arrays.size(); k++) (*arrays[k])[i] = e.v[k - 1];
    }
    *num = n;
    if (verbose >= 5)
      for (int i = 0; i < n; i++)
        std::fprintf(stderr, "dbg5       %d  time_d:%f  values:%f %f %f\n", i, loaded.entries[i].time_d,
                     loaded.entries[i].v[0], loaded.entries[i].v[1], loaded.entries[i].v[2]);
  }

  trace_return(verbose, fn, {{"num", status == QZ_SUCCESS ? *num : 0}, {"alloc", *alloc}}, *error, status);
  return status;
}

}  // namespace

extern "C" {

int qz_loadnavdata(int verbose, const char *merge_nav_file, int merge_nav_format, int merge_nav_lonflip,
                   int *merge_nav_num, int *merge_nav_alloc, double **merge_nav_time_d, double **merge_nav_lon,
                   double **merge_nav_lat, double **merge_nav_speed, int *error) try {
  double **const arrays[] = {merge_nav_time_d, merge_nav_lon, merge_nav_lat, merge_nav_speed};
  return load_series(verbose, "qz_loadnavdata", merge_nav_file, Series::Nav, merge_nav_format, merge_nav_lonflip,
                     merge_nav_num, merge_nav_alloc, arrays, error);
}
QZ_ENTRY_CATCH(error)

int qz_loadsensordepthdata(int verbose, const char *merge_sensordepth_file, int merge_sensordepth_format,
                           int *merge_sensordepth_num, int *merge_sensordepth_alloc, double **merge_sensordepth_time_d,
                           double **merge_sensordepth_sensordepth, int *error) try {
  double **const arrays[] = {merge_sensordepth_time_d, merge_sensordepth_sensordepth};
  return load_series(verbose, "qz_loadsensordepthdata", merge_sensordepth_file, Series::SensorDepth,
                     merge_sensordepth_format, 0, merge_sensordepth_num, merge_sensordepth_alloc, arrays, error);
}
QZ_ENTRY_CATCH(error)

int qz_loadaltitudedata(int verbose, const char *merge_altitude_file, int merge_altitude_format,
                        int *merge_altitude_num, int *merge_altitude_alloc, double **merge_altitude_time_d,
                        double **merge_altitude_altitude, int *error) try {
  double **const arrays[] = {merge_altitude_time_d, merge_altitude_altitude};
  return load_series(verbose, "qz_loadaltitudedata", merge_altitude_file, Series::Altitude, merge_altitude_format, 0,
                     merge_altitude_num, merge_altitude_alloc, arrays, error);
}
QZ_ENTRY_CATCH(error)

int qz_loadheadingdata(int verbose, const char *merge_heading_file, int merge_heading_format, int *merge_heading_num,
                       int *merge_heading_alloc, double **merge_heading_time_d, double **merge_heading_heading,
                       int *error) try {
  double **const arrays[] = {merge_heading_time_d, merge_heading_heading};
  return load_series(verbose, "qz_loadheadingdata", merge_heading_file, Series::Heading, merge_heading_format, 0,
                     merge_heading_num, merge_heading_alloc, arrays, error);
}
QZ_ENTRY_CATCH(error)

int qz_loadattitudedata(int verbose, const char *merge_attitude_file, int merge_attitude_format,
                        int *merge_attitude_num, int *merge_attitude_alloc, double **merge_attitude_time_d,
                        double **merge_attitude_roll, double **merge_attitude_pitch, double **merge_attitude_heave,
                        int *error) try {
  double **const arrays[] = {merge_attitude_time_d, merge_attitude_roll, merge_attitude_pitch, merge_attitude_heave};
  return load_series(verbose, "qz_loadattitudedata", merge_attitude_file, Series::Attitude, merge_attitude_format, 0,
                     merge_attitude_num, merge_attitude_alloc, arrays, error);
}
QZ_ENTRY_CATCH(error)

int qz_loadsoundspeeddata(int verbose, const char *merge_soundspeed_file, int merge_soundspeed_format,
                          int *merge_soundspeed_num, int *merge_soundspeed_alloc, double **merge_soundspeed_time_d,
                          double **merge_soundspeed_soundspeed, int *error) try {
  double **const arrays[] = {merge_soundspeed_time_d, merge_soundspeed_soundspeed};
  return load_series(verbose, "qz_loadsoundspeeddata", merge_soundspeed_file, Series::SoundSpeed,
                     merge_soundspeed_format, 0, merge_soundspeed_num, merge_soundspeed_alloc, arrays, error);
}
QZ_ENTRY_CATCH(error)

int qz_loadtimeshiftdata(int verbose, const char *merge_timeshift_file, int merge_timeshift_format,
                         int *merge_timeshift_num, int *merge_timeshift_alloc, double **merge_timeshift_time_d,
                         double **merge_timeshift_timeshift, int *error) try {
  double **const arrays[] = {merge_timeshift_time_d, merge_timeshift_timeshift};
  return load_series(verbose, "qz_loadtimeshiftdata", merge_timeshift_file, Series::TimeShift, merge_timeshift_format,
                     0, merge_timeshift_num, merge_timeshift_alloc, arrays, error);
}
QZ_ENTRY_CATCH(error)

int qz_apply_time_latency(int verbose, int data_num, double *data_time_d, int time_latency_mode,
                          double time_latency_static, int time_latency_num, const double *time_latency_time_d,
                          const double *time_latency_value, int *error) try {
  constexpr const char *fn = "qz_apply_time_latency";
  trace_call(verbose, fn,
             {{"data_num", data_num},
              {"time_latency_mode", time_latency_mode},
              {"time_latency_static", time_latency_static},
              {"time_latency_num", time_latency_num}});
  if (time_latency_mode == QZ_TIME_LATENCY_STATIC) {
    for (int i = 0; i < data_num; i++) data_time_d[i] -= time_latency_static;
  } else if (time_latency_mode == QZ_TIME_LATENCY_MODEL && time_latency_num > 0) {
    for (int i = 0; i < data_num; i++) {
      double latency = 0.0;
      int node = 0, interp_error = QZ_ERROR_NONE;
      // The interpolation tables are numbered from 1.
      if (qz_linear_interp(verbose, time_latency_time_d - 1, time_latency_value - 1, time_latency_num, data_time_d[i],
                           &latency, &node, &interp_error) == QZ_SUCCESS)
        data_time_d[i] -= latency;
    }
  }
  qz::trace::completed(verbose, fn);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_apply_time_filter(int verbose, int data_num, const double *data_time_d, double *data_value, double filter_length,
                         int *error) try {
  constexpr const char *fn = "qz_apply_time_filter";
  trace_call(verbose, fn, {{"data_num", data_num}, {"filter_length", filter_length}});
  *error = QZ_ERROR_NONE;

  // Without a time span or a positive filter length there is no Gaussian to
  // apply: the series stays as it is.
  const double span = data_num > 1 ? data_time_d[data_num - 1] - data_time_d[0] : 0.0;
  if (data_num <= 1 || !(span > 0.0) || !(filter_length > 0.0) || !std::isfinite(filter_length)) {
    trace_return(verbose, fn, {}, *error, QZ_SUCCESS);
    return QZ_SUCCESS;
  }

  double *filtered = nullptr;
  if (qz_mallocd(verbose, __FILE__, __LINE__, static_cast<size_t>(data_num) * sizeof(double),
                 reinterpret_cast<void **>(&filtered), error) != QZ_SUCCESS) {
    trace_return(verbose, fn, {}, *error, QZ_FAILURE);
    return QZ_FAILURE;
  }

  const double spacing = span / data_num;
  const int half = static_cast<int>(std::min(4.0 * filter_length / spacing, static_cast<double>(data_num)));
  // The half-width counts samples at the series' mean spacing; where the
  // samples lie closer (beside a gap, which stretches the mean) the window
  // also reaches every neighbour within four filter lengths, or a series
  // with one long gap was left unfiltered.
  const double reach = 4.0 * filter_length;
  for (int j = 0; j < data_num; j++) {
    int first = std::max(j - half, 0);
    while (first > 0 && data_time_d[j] - data_time_d[first - 1] <= reach) --first;
    int last = std::min(j + half, data_num - 1);
    while (last < data_num - 1 && data_time_d[last + 1] - data_time_d[j] <= reach) ++last;
    double sum = 0.0, weights = 0.0;
    for (int k = first; k <= last; k++) {
      const double r = (data_time_d[k] - data_time_d[j]) / filter_length;
      const double w = std::exp(-r * r);
      sum += w * data_value[k];
      weights += w;
    }
    filtered[j] = weights > 0.0 ? sum / weights : data_value[j];
  }
  std::copy_n(filtered, data_num, data_value);
  const int status = QZ_FREED(verbose, &filtered, error);

  trace_return(verbose, fn, {}, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
