// Conversions between the three time forms: time_i (calendar fields),
// time_j (day-of-year fields) and time_d (epoch seconds).
#include "sonarcore/qz_time.h"
#include "sonarcore/geo/time_internal.hpp"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "io/qz_guard.hpp"
#include "io/qz_trace.hpp"

namespace {

// Days of a common year before the first day of each month.
constexpr std::array<int, 12> kMonthStart = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

constexpr double kSecondsPerMicro = 0.000001;

constexpr bool is_leap(std::int64_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (q * b != a && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Gregorian leap days in the years 1 .. year-1 (proleptic, any year).
constexpr std::int64_t leaps_before(std::int64_t year) {
  const std::int64_t y = year - 1;
  return floor_div(y, 4) - floor_div(y, 100) + floor_div(y, 400);
}

// February 29ths between 1970-01-01 and January 1 of the year; negative
// before 1970. Equals (year - 1969) / 4 for 1969 to 2100, and stays right
// outside that window (1900 and 2100 are common years).
constexpr std::int64_t leap_days(std::int64_t year) {
  return leaps_before(year) - leaps_before(1970);
}

// Days from 1970-01-01 to January 1 of the year.
constexpr std::int64_t days_before_year(std::int64_t year) {
  return 365 * (year - 1970) + leap_days(year);
}

static_assert(leap_days(1969) == 0 && leap_days(2000) == 7 && leap_days(2100) == 32);
static_assert(leap_days(2101) == 32 && leap_days(1930) == -10);
static_assert(days_before_year(2000) * 86400 == 946684800);

constexpr bool time_i_valid(std::span<const int, 7> t) {
  return t[0] >= QZ_TIME_YEAR_MIN && t[0] <= QZ_TIME_YEAR_MAX && t[1] >= 1 && t[1] <= 12 && t[2] >= 1 && t[2] <= 31 &&
         t[3] >= 0 && t[3] <= 23 && t[4] >= 0 && t[4] <= 59 && t[5] >= 0 && t[5] <= 59 && t[6] >= 0 && t[6] <= 999999;
}

// A day of year beyond the year's own length is refused: day 366 of a
// common year has no calendar date.
constexpr bool time_j_valid(std::span<const int, 5> t) {
  if (t[0] < QZ_TIME_YEAR_MIN || t[0] > QZ_TIME_YEAR_MAX) return false;
  // The year is tested for a leap year only when it matters: day 366.
  const bool yday_valid = t[1] >= 1 && (t[1] <= 365 || (t[1] == 366 && is_leap(t[0])));
  return yday_valid && t[2] >= 0 && t[2] <= 1439 && t[3] >= 0 && t[3] <= 59 && t[4] >= 0 && t[4] <= 999999;
}

constexpr int month_offset(int year, int month) {
  return kMonthStart[month - 1] + ((is_leap(year) && month >= 3) ? 1 : 0);
}

// Month and day of month from a day of year (February 29 is day 60 of a leap year).
// No month is longer than 31 days, so (yday - 1) / 31 + 1 is never past the
// month: the search starts there and moves on at most two months.
constexpr void month_day(int year, int yday, int *month, int *day) {
  const int leap = (is_leap(year) && yday > 59) ? 1 : 0;
  int m = yday > 0 ? (yday - 1) / 31 + 1 : 1;
  if (m > 12) m = 12;
  while (m < 12 && yday > kMonthStart[m] + leap) ++m;
  *month = m;
  *day = yday - kMonthStart[m - 1] - (yday == 60 ? 0 : leap);
}

template <std::size_t N>
bool all_zero(std::span<const int, N> v) {
  for (int x : v)
    if (x != 0) return false;
  return true;
}

// Invalid times are warned about at every verbose level: a program that
// converts a time its user typed has no other way to say why it failed.
void warn_time_i(const char *name, std::span<const int, 7> t) {
  if (all_zero(t)) return;
  std::fprintf(stderr,
               "\nWarning in QZ-Suite function %s: invalid time values:\n"
               "\tyear:         %d\n\tmonth:        %d\n\tday:          %d\n\thour:         %d\n"
               "\tminute:       %d\n\tsecond:       %d\n\tmicrosecond:  %d\n",
               name, t[0], t[1], t[2], t[3], t[4], t[5], t[6]);
}

void warn_time_j(const char *name, std::span<const int, 5> t) {
  if (all_zero(t)) return;
  std::fprintf(stderr,
               "\nWarning in QZ-Suite function %s: invalid time values:\n"
               "\tyear:         %d\n\tyearday:      %d\n\tdayminute:    %d\n\tsecond:       %d\n"
               "\tmicrosecond:  %d\n",
               name, t[0], t[1], t[2], t[3], t[4]);
}

void trace_time_i(int verbose, const char *label, const int *t) {
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       %s:  %d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d\n", label, t[0], t[1], t[2], t[3],
                 t[4], t[5], t[6]);
}

void trace_time_j(int verbose, const char *label, const int *t) {
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       %s:  %d %3.3d %4.4d %2.2d.%6.6d\n", label, t[0], t[1], t[2], t[3], t[4]);
}

// days_before_year for the years a valid time may have: all after year 0,
// so plain divisions count the leap days.
constexpr int days_to_year(int year) {
  const int y = year - 1;
  return 365 * (year - 1970) + y / 4 - y / 100 + y / 400 - static_cast<int>(leaps_before(1970));
}

constexpr bool days_to_year_agrees() {
  for (int y = QZ_TIME_YEAR_MIN; y <= QZ_TIME_YEAR_MAX; ++y)
    if (days_to_year(y) != days_before_year(y)) return false;
  return true;
}
static_assert(days_to_year_agrees());

// Epoch seconds of a valid time, from its day since 1970 and second of day.
// The whole seconds are summed exactly in integers (well below 2^53), which
// gives the double the field-by-field sum of doubles gave.
double seconds_of(std::int64_t days, std::int64_t second_of_day, int micro) {
  return static_cast<double>(days * 86400 + second_of_day) + micro * kSecondsPerMicro;
}

// The last calendar day converted to days since 1970, and the last day of
// year converted to its month and day: a reader converts one time a record,
// and consecutive records nearly always share their day. Per thread;
// initial-exec, as the general model costs a call each time.
struct LastDate {
  int year = INT_MIN;
  int month = 0;
  int day = 0;
  int days = 0;
};
thread_local LastDate last_date __attribute__((tls_model("initial-exec")));

struct LastYearDay {
  int year = INT_MIN;
  int yday = 0;
  int month = 0;
  int day = 0;
  int days = 0;
};
thread_local LastYearDay last_year_day __attribute__((tls_model("initial-exec")));

// Month, day and days since 1970 of a valid year and day of year.
[[gnu::always_inline]] inline const LastYearDay &year_day(int year, int yday) {
  LastYearDay &last = last_year_day;
  if (year != last.year || yday != last.yday) {
    last.year = year;
    last.yday = yday;
    month_day(year, yday, &last.month, &last.day);
    last.days = days_to_year(year) + yday - 1;
  }
  return last;
}

// time_i of a valid time_j; returns its day since 1970. Inlined: both
// callers convert a time a record.
[[gnu::always_inline]] inline int calendar_fields(std::span<const int, 5> t, int time_i[7]) {
  const LastYearDay &date = year_day(t[0], t[1]);
  time_i[0] = t[0];
  time_i[1] = date.month;
  time_i[2] = date.day;
  // A valid minute of day is not negative: the cheaper unsigned division.
  const auto minute_of_day = static_cast<unsigned>(t[2]);
  time_i[3] = static_cast<int>(minute_of_day / 60);
  time_i[4] = static_cast<int>(minute_of_day % 60);
  time_i[5] = t[3];
  time_i[6] = t[4];
  return date.days;
}

// The last minute qz_get_time converted, as time_from_j's below: a time in
// it needs only its second and microsecond tested. Starts as a valid minute.
struct LastClockMinute {
  int fields[5] = {QZ_TIME_YEAR_MIN, 1, 1, 0, 0};  // year, month, day, hour, minute
  std::int64_t first_second = days_before_year(QZ_TIME_YEAR_MIN) * 86400;
};
thread_local LastClockMinute last_clock_minute __attribute__((tls_model("initial-exec")));

// Epoch seconds of a valid time_i.
[[gnu::always_inline]] inline double seconds_of(std::span<const int, 7> t) {
  LastDate &last = last_date;
  if (t[0] != last.year || t[1] != last.month || t[2] != last.day)
    last = {t[0], t[1], t[2], days_to_year(t[0]) + month_offset(t[0], t[1]) + t[2] - 1};
  const std::int64_t first_second = std::int64_t{last.days} * 86400 + t[3] * 3600 + t[4] * 60;
  last_clock_minute = {{t[0], t[1], t[2], t[3], t[4]}, first_second};
  return static_cast<double>(first_second + t[5]) + t[6] * kSecondsPerMicro;
}

// Epoch seconds of a time_i in the last minute converted; false (time_d
// untouched) for any other.
[[gnu::always_inline]] inline bool seconds_in_last_minute(std::span<const int, 7> t, double *time_d) {
  const LastClockMinute &last = last_clock_minute;
  if (t[4] != last.fields[4] || t[3] != last.fields[3] || t[2] != last.fields[2] || t[1] != last.fields[1] ||
      t[0] != last.fields[0] || static_cast<unsigned>(t[5]) > 59 || static_cast<unsigned>(t[6]) > 999999)
    return false;
  *time_d = static_cast<double>(last.first_second + t[5]) + t[6] * kSecondsPerMicro;
  return true;
}

// The last minute time_from_j converted: records a second or less apart
// share it, and then only the second and microsecond need testing. It starts
// as a valid minute (1930-01-01 00:00), so no input matches an empty entry.
struct LastMinute {
  int year = QZ_TIME_YEAR_MIN;
  int yday = 1;
  int minute = 0;
  int time_i[5] = {QZ_TIME_YEAR_MIN, 1, 1, 0, 0};
  std::int64_t first_second = days_before_year(QZ_TIME_YEAR_MIN) * 86400;  // of the minute
};
thread_local LastMinute last_minute __attribute__((tls_model("initial-exec")));

// Beyond this no calendar field fits an int; also keeps NaN and infinities out.
constexpr double kTimeDLimit = 1.0e13;

// llround of a non-negative x below 2^52: x minus its whole part is exact there.
std::int64_t round_half_up(double x) {
  const auto whole = static_cast<std::int64_t>(x);
  return x - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

// The calendar date of the last day qz_get_date converted, as above, with
// the epoch second that day starts at: a time on the same day needs no
// division to find its second of day.
struct LastDay {
  // Far enough below any accepted time that the difference neither
  // overflows nor falls within a day.
  std::int64_t first_second = -(std::int64_t{1} << 62);
  int year = 0;
  int month = 0;
  int day = 0;
};
thread_local LastDay last_day __attribute__((tls_model("initial-exec")));

// Calendar fields of an epoch second (time_i[0..5]).
void date_of_second(std::int64_t seconds, int time_i[7]) {
  LastDay &last = last_day;
  auto sod = static_cast<std::uint64_t>(seconds - last.first_second);
  if (sod >= 86400) {
    const std::int64_t days = floor_div(seconds, 86400);
    std::int64_t year = 1970 + floor_div(days, 365);
    while (days < days_before_year(year)) --year;
    while (days >= days_before_year(year + 1)) ++year;
    const auto yday = static_cast<int>(days - days_before_year(year) + 1);
    last.first_second = days * 86400;
    last.year = static_cast<int>(year);
    month_day(last.year, yday, &last.month, &last.day);
    sod = static_cast<std::uint64_t>(seconds - last.first_second);
  }
  // Below 86400: 32-bit divisions by constants are the cheap ones.
  const auto s = static_cast<std::uint32_t>(sod);
  const std::uint32_t hour = s / 3600;
  const std::uint32_t rest = s - hour * 3600;
  const std::uint32_t minute = rest / 60;
  time_i[0] = last.year;
  time_i[1] = last.month;
  time_i[2] = last.day;
  time_i[3] = static_cast<int>(hour);
  time_i[4] = static_cast<int>(minute);
  time_i[5] = static_cast<int>(rest - minute * 60);
}

// time_i of a time_d within the limit. The fraction is rounded to the
// nearest microsecond so that one stored a hair below its decimal value
// does not lose a microsecond.
void date_of(double time_d, int time_i[7]) {
  // From 0 up the truncation is the floor; both are exact below the limit.
  auto seconds = static_cast<std::int64_t>(time_d >= 0.0 ? time_d : std::floor(time_d));
  std::int64_t micro = round_half_up((time_d - static_cast<double>(seconds)) * 1.0e6);
  if (micro >= 1000000) {
    micro -= 1000000;
    ++seconds;
  }
  date_of_second(seconds, time_i);
  time_i[6] = static_cast<int>(micro);
}

// time_from_j of a time outside the last minute. Out of line: the registers
// it needs would cost the usual call a frame.
[[gnu::noinline]] bool time_from_j_new_minute(std::span<const int, 5> t, int time_i[7], double *time_d) {
  LastMinute &last = last_minute;
  if (!time_j_valid(t)) {
    for (int k = 0; k < 7; ++k) time_i[k] = 0;
    warn_time_j("qz_get_itime", t);
    *time_d = 0.0;
    return false;
  }
  // A valid time_j always gives a valid time_i; its day since 1970 needs no month.
  const int days = calendar_fields(t, time_i);
  *time_d = seconds_of(days, t[2] * 60 + t[3], t[4]);
  last = {t[0], t[1], t[2], {time_i[0], time_i[1], time_i[2], time_i[3], time_i[4]},
          std::int64_t{days} * 86400 + t[2] * 60};
  return true;
}

// The same of the fields passed apart, which only this path needs as an array.
[[gnu::noinline]] bool time_from_j_new_minute(int year, int yday, int minute, int second, int micro, int time_i[7],
                                              double *time_d) {
  const int t[5] = {year, yday, minute, second, micro};
  return time_from_j_new_minute(std::span<const int, 5>(t), time_i, time_d);
}

// qz_get_time of a time outside the last minute converted, or traced.
[[gnu::noinline]] int get_time(int verbose, const int time_i[7], double *time_d) try {
  constexpr const char *kName = "qz_get_time";
  const std::span<const int, 7> t(time_i, 7);
  if (verbose < 2 && time_i_valid(t)) {
    *time_d = seconds_of(t);
    return QZ_SUCCESS;
  }
  qz::trace::called(verbose, kName);
  trace_time_i(verbose, "time_i", time_i);
  int status = QZ_SUCCESS;
  if (time_i_valid(t)) {
    *time_d = seconds_of(t);
  } else {
    *time_d = 0.0;
    warn_time_i(kName, t);
    status = QZ_FAILURE;
  }
  qz::trace::completed(verbose, kName);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       time_d:     %f\n", *time_d);
  qz::trace::status(verbose, status);
  return status;
} catch (...) {
  // Named as the exported function the caller called.
  (void)qz::entry_failed("qz_get_time", nullptr);
  return QZ_FAILURE;
}

// time_from_j of the fields passed apart.
[[gnu::always_inline]] inline bool from_j_fields(int year, int yday, int minute, int second, int micro, int time_i[7],
                                                 double *time_d) {
  const LastMinute &last = last_minute;
  if (year != last.year || yday != last.yday || minute != last.minute || static_cast<unsigned>(second) > 59 ||
      static_cast<unsigned>(micro) > 999999)
    return time_from_j_new_minute(year, yday, minute, second, micro, time_i, time_d);
  // Copied as one block (the caller's fields cannot overlap the per-thread
  // entry): no overlap test.
  std::memcpy(time_i, last.time_i, sizeof last.time_i);
  time_i[5] = second;
  time_i[6] = micro;
  *time_d = static_cast<double>(last.first_second + second) + micro * kSecondsPerMicro;
  return true;
}

}  // namespace

namespace qz {

bool time_from_j(int year, int yday, int minute, int second, int time_i[7], double *time_d) {
  return from_j_fields(year, yday, minute, second, 0, time_i, time_d);
}

bool time_from_j(const int time_j[5], int time_i[7], double *time_d) {
  int second = time_j[3], micro = time_j[4];
  // Stored from these registers: merged into one 8-byte reload of the
  // caller's two fields, the copy would wait until the caller's separate
  // stores of them reached the cache, behind every older instruction.
  asm("" : "+r"(second), "+r"(micro));
  return from_j_fields(time_j[0], time_j[1], time_j[2], second, micro, time_i, time_d);
}

}  // namespace qz

extern "C" {

int qz_get_time(int verbose, const int time_i[7], double *time_d) {
  // A time in the last minute converted needs no frame: the rest is apart.
  if (verbose < 2 && seconds_in_last_minute(std::span<const int, 7>(time_i, 7), time_d)) return QZ_SUCCESS;
  return get_time(verbose, time_i, time_d);
}

int qz_get_date(int verbose, double time_d, int time_i[7]) try {
  constexpr const char *kName = "qz_get_date";
  const bool valid = std::fabs(time_d) <= kTimeDLimit;  // false for NaN
  if (verbose < 2 && valid) {
    // Readers convert a time every record: no trace frame to set up.
    date_of(time_d, time_i);
    return QZ_SUCCESS;
  }
  qz::trace::called(verbose, kName);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       time_d:     %f\n", time_d);
  if (!valid) {
    for (int k = 0; k < 7; ++k) time_i[k] = 0;
    std::fprintf(stderr, "\nWarning in QZ-Suite function %s: invalid time value:\n\ttime_d:       %f\n", kName, time_d);
  } else {
    date_of(time_d, time_i);
  }
  qz::trace::completed(verbose, kName);
  trace_time_i(verbose, "time_i", time_i);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_get_date_string(int verbose, double time_d, char *string) try {
  int time_i[7];
  qz_get_date(verbose, time_d, time_i);
  std::snprintf(string, QZ_DATE_STRING_LENGTH, "%4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d", time_i[0], time_i[1],
                time_i[2], time_i[3], time_i[4], time_i[5], time_i[6]);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_get_jtime(int verbose, const int time_i[7], int time_j[5]) try {
  constexpr const char *kName = "qz_get_jtime";
  qz::trace::called(verbose, kName);
  trace_time_i(verbose, "time_i", time_i);
  const std::span<const int, 7> t(time_i, 7);
  int status = QZ_SUCCESS;
  if (time_i_valid(t)) {
    time_j[0] = t[0];
    time_j[1] = month_offset(t[0], t[1]) + t[2];
    time_j[2] = t[3] * 60 + t[4];
    time_j[3] = t[5];
    time_j[4] = t[6];
  } else {
    for (int k = 0; k < 5; ++k) time_j[k] = 0;
    warn_time_i(kName, t);
    status = QZ_FAILURE;
  }
  qz::trace::completed(verbose, kName);
  trace_time_j(verbose, "time_j", time_j);
  qz::trace::status(verbose, status);
  return status;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_get_itime(int verbose, const int time_j[5], int time_i[7]) try {
  constexpr const char *kName = "qz_get_itime";
  qz::trace::called(verbose, kName);
  trace_time_j(verbose, "time_j", time_j);
  const std::span<const int, 5> t(time_j, 5);
  int status = QZ_SUCCESS;
  if (time_j_valid(t)) {
    calendar_fields(t, time_i);
  } else {
    for (int k = 0; k < 7; ++k) time_i[k] = 0;
    warn_time_j(kName, t);
    status = QZ_FAILURE;
  }
  qz::trace::completed(verbose, kName);
  trace_time_i(verbose, "time_i", time_i);
  qz::trace::status(verbose, status);
  return status;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_fix_y2k(int verbose, int year_short, int *year_long) try {
  // A damaged year past INT_MAX - 1900 stays at the largest int.
  *year_long = year_short < 62 ? year_short + 2000 : year_short > INT_MAX - 1900 ? INT_MAX : year_short + 1900;
  qz::trace::called(verbose, "qz_fix_y2k");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       year_short: %d\n", year_short);
  qz::trace::completed(verbose, "qz_fix_y2k");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       year_long: %d\n", *year_long);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int qz_unfix_y2k(int verbose, int year_long, int *year_short) try {
  *year_short = year_long % 100;
  qz::trace::called(verbose, "qz_unfix_y2k");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       year_long: %d\n", year_long);
  qz::trace::completed(verbose, "qz_unfix_y2k");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       year_short: %d\n", *year_short);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

}  // extern "C"
