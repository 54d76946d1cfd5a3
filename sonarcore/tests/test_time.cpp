// Time conversions, coordinate scale and longitude convention.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <iterator>
#include <ctime>
#include <string>

#include "sonarcore/geo/time_internal.hpp"
#include "sonarcore/qz_time.h"

namespace test_time {

namespace {

struct TimeI {
  int v[7];
};

double to_d(const TimeI &t) {
  double d = -1.0;
  EXPECT_EQ(qz_get_time(0, t.v, &d), 1);
  return d;
}

// Every day from 1930 to 3000 against the C library, both directions,
// through time_j as well. The clock fields vary so every field is exercised.
TEST(TimeConversion, EveryDayAgreesWithCLibrary) {
  std::tm tm{};
  tm.tm_year = 1930 - 1900;
  tm.tm_mon = 0;
  tm.tm_mday = 1;
  time_t t = timegm(&tm);
  int checked = 0;
  for (;; t += 86400, ++checked) {
    const time_t tt = t + (checked % 24) * 3600 + (checked % 60) * 60 + (checked % 59);
    std::tm g{};
    ASSERT_NE(gmtime_r(&tt, &g), nullptr);
    if (g.tm_year + 1900 > 3000) break;
    const int time_i[7] = {g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec, 0};
    double d = 0.0;
    ASSERT_EQ(qz_get_time(0, time_i, &d), 1);
    ASSERT_EQ(d, static_cast<double>(tt)) << time_i[0] << "/" << time_i[1] << "/" << time_i[2];

    int back[7];
    ASSERT_EQ(qz_get_date(0, d, back), 1);
    for (int k = 0; k < 7; ++k)
      ASSERT_EQ(back[k], time_i[k]) << "field " << k << " of " << time_i[0] << "/" << time_i[1] << "/" << time_i[2];

    int time_j[5];
    ASSERT_EQ(qz_get_jtime(0, time_i, time_j), 1);
    ASSERT_EQ(time_j[1], g.tm_yday + 1);
    int from_j[7];
    ASSERT_EQ(qz_get_itime(0, time_j, from_j), 1);
    for (int k = 0; k < 7; ++k) ASSERT_EQ(from_j[k], time_i[k]);
  }
  EXPECT_GT(checked, 390000);
}

TEST(TimeConversion, MicrosecondsSurviveRoundTrip) {
  // Years whose epoch seconds a double still resolves to well under a microsecond.
  for (int year : {1930, 1969, 1970, 1999, 2024, 2100}) {
    for (int micro : {0, 1, 2, 7, 123456, 499999, 500000, 999998, 999999}) {
      const TimeI t{{year, 12, 31, 23, 59, 59, micro}};
      int back[7];
      ASSERT_EQ(qz_get_date(0, to_d(t), back), 1);
      for (int k = 0; k < 7; ++k) ASSERT_EQ(back[k], t.v[k]) << year << " micro " << micro << " field " << k;
    }
  }
}

TEST(TimeConversion, KnownValues) {
  struct Case {
    TimeI t;
    double d;
  };
  const Case cases[] = {
      {{{1970, 1, 1, 0, 0, 0, 0}}, 0.0},
      {{{2000, 1, 1, 0, 0, 0, 0}}, 946684800.0},
      {{{2024, 2, 29, 12, 0, 0, 500000}}, 1709208000.5},
      {{{1969, 1, 1, 0, 0, 0, 0}}, -31536000.0},
      // Leap days outside 1969-2100 follow the calendar: 1968 is a leap year,
      // 2100 is not.
      {{{1968, 12, 31, 0, 0, 0, 0}}, -31536000.0 - 86400.0},
      {{{2101, 1, 1, 0, 0, 0, 0}}, 4133980800.0},
      {{{1930, 1, 1, 0, 0, 0, 0}}, -1262304000.0},
  };
  for (const auto &c : cases) EXPECT_EQ(to_d(c.t), c.d) << c.t.v[0] << "/" << c.t.v[1] << "/" << c.t.v[2];
  EXPECT_EQ(to_d({{2100, 12, 31, 0, 0, 0, 0}}) + 86400.0, to_d({{2101, 1, 1, 0, 0, 0, 0}}));

  // Day of month is checked against 31 only: overflow rolls into the next month.
  EXPECT_EQ(to_d({{2023, 2, 30, 0, 0, 0, 0}}), to_d({{2023, 3, 2, 0, 0, 0, 0}}));
  EXPECT_EQ(to_d({{2024, 2, 30, 0, 0, 0, 0}}), to_d({{2024, 3, 1, 0, 0, 0, 0}}));
  EXPECT_EQ(to_d({{2023, 4, 31, 0, 0, 0, 0}}), to_d({{2023, 5, 1, 0, 0, 0, 0}}));
}

TEST(TimeConversion, DateOfFractionAndString) {
  int t[7];
  ASSERT_EQ(qz_get_date(0, 946684799.999999, t), 1);
  const int want[7] = {1999, 12, 31, 23, 59, 59, 999999};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(t[k], want[k]);

  char s[QZ_DATE_STRING_LENGTH];
  ASSERT_EQ(qz_get_date_string(0, 1709208000.5, s), 1);
  EXPECT_STREQ(s, "2024/02/29 12:00:00.500000");
  // Before 1970 every field stays in range.
  ASSERT_EQ(qz_get_date_string(0, -0.25, s), 1);
  EXPECT_STREQ(s, "1969/12/31 23:59:59.750000");
  // Non-numbers give zeroed fields rather than undefined conversions.
  ASSERT_EQ(qz_get_date(0, NAN, t), 1);
  EXPECT_EQ(t[0], 0);
}

// Readers convert one time a record, mostly on the day before: times from a
// few neighbouring days (across a year end, a leap day and 1970) in a
// scrambled order, so each date follows both its own day and another.
TEST(TimeConversion, DatesInAnyOrderAgreeWithCLibrary) {
  const time_t days[] = {-86400, 0, 951696000, 951782400, 951868800, 978220800, 978307200, 4107456000};
  unsigned state = 12345u;
  const auto next = [&state] { return state = state * 1103515245u + 12345u; };
  for (int n = 0; n < 4000; ++n) {
    const time_t second = days[(next() >> 8) % std::size(days)] + static_cast<time_t>((next() >> 4) % 86400);
    const int micro = static_cast<int>((next() >> 3) % 1000000);
    std::tm g{};
    ASSERT_NE(gmtime_r(&second, &g), nullptr);
    const int want[7] = {g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec, micro};
    int got[7];
    ASSERT_EQ(qz_get_date(0, static_cast<double>(second) + micro * 0.000001, got), 1);
    for (int k = 0; k < 7; ++k) ASSERT_EQ(got[k], want[k]) << "field " << k << " of " << second << "." << micro;
  }
  // A fraction that rounds up to the next second carries into the next day
  // and year, and the day before still converts right after it.
  const struct {
    double time_d;
    int want[7];
  } cases[] = {
      {946684799.9999996, {2000, 1, 1, 0, 0, 0, 0}},
      {946684799.25, {1999, 12, 31, 23, 59, 59, 250000}},
      {951868799.9999996, {2000, 3, 1, 0, 0, 0, 0}},
      {951868799.5, {2000, 2, 29, 23, 59, 59, 500000}},
      {-0.0000001, {1970, 1, 1, 0, 0, 0, 0}},
      {-0.0000006, {1969, 12, 31, 23, 59, 59, 999999}},
  };
  for (const auto &c : cases) {
    int got[7];
    ASSERT_EQ(qz_get_date(0, c.time_d, got), 1);
    for (int k = 0; k < 7; ++k) EXPECT_EQ(got[k], c.want[k]) << "field " << k << " of " << c.time_d;
  }
}

TEST(TimeConversion, InvalidTimeIRefusedWithZeroResult) {
  const TimeI bad[] = {
      {{2023, 1, 1, 0, 0, 60, 0}},  {{2023, 1, 1, 24, 0, 0, 0}}, {{2023, 13, 1, 0, 0, 0, 0}},
      {{2023, 1, 0, 0, 0, 0, 0}},   {{2023, 1, 1, 0, 0, 0, -1}}, {{2023, 1, 1, 0, 0, 0, 1000000}},
      {{1929, 12, 31, 0, 0, 0, 0}}, {{3001, 1, 1, 0, 0, 0, 0}},  {{2023, 1, 32, 0, 0, 0, 0}},
      {{2023, 1, 1, 0, -1, 0, 0}},
  };
  for (const auto &b : bad) {
    double d = 99.0;
    EXPECT_EQ(qz_get_time(0, b.v, &d), 0);
    EXPECT_EQ(d, 0.0);
    int j[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(qz_get_jtime(0, b.v, j), 0);
    for (int v : j) EXPECT_EQ(v, 0);
  }
}

TEST(TimeConversion, DayOfYear) {
  struct Case {
    TimeI t;
    int yday;
  };
  const Case cases[] = {
      {{{2024, 2, 29, 0, 0, 0, 0}}, 60}, {{{2023, 3, 1, 0, 0, 0, 0}}, 60},    {{{2100, 3, 1, 0, 0, 0, 0}}, 60},
      {{{2000, 3, 1, 0, 0, 0, 0}}, 61},  {{{2024, 12, 31, 0, 0, 0, 0}}, 366},
  };
  for (const auto &c : cases) {
    int j[5];
    ASSERT_EQ(qz_get_jtime(0, c.t.v, j), 1);
    EXPECT_EQ(j[1], c.yday) << c.t.v[0];
    int i[7];
    ASSERT_EQ(qz_get_itime(0, j, i), 1);
    EXPECT_EQ(i[1], c.t.v[1]);
    EXPECT_EQ(i[2], c.t.v[2]);
  }
  // Day 366 exists only in leap years; a common year has no December 32.
  const int common366[5] = {2023, 366, 0, 0, 0};
  int i[7] = {1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(qz_get_itime(0, common366, i), 0);
  for (int v : i) EXPECT_EQ(v, 0);
  const int common366_2100[5] = {2100, 366, 0, 0, 0};
  EXPECT_EQ(qz_get_itime(0, common366_2100, i), 0);
  const int leap366[5] = {2024, 366, 61, 2, 3};
  ASSERT_EQ(qz_get_itime(0, leap366, i), 1);
  const int want[7] = {2024, 12, 31, 1, 1, 2, 3};
  for (int k = 0; k < 7; ++k) EXPECT_EQ(i[k], want[k]);
  const int badj[][5] = {{2024, 0, 0, 0, 0}, {2024, 1, 1440, 0, 0}, {2024, 1, 0, 60, 0}, {1929, 1, 0, 0, 0}};
  for (const auto &b : badj) EXPECT_EQ(qz_get_itime(0, b, i), 0);
}

TEST(TimeConversion, WarningText) {
  const int month13[7] = {2023, 13, 1, 2, 3, 4, 5};
  double d = 1.0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_get_time(1, month13, &d), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nWarning in QZ-Suite function qz_get_time: invalid time values:\n"
            "\tyear:         2023\n\tmonth:        13\n\tday:          1\n\thour:         2\n"
            "\tminute:       3\n\tsecond:       4\n\tmicrosecond:  5\n");

  const int zeros[7] = {0, 0, 0, 0, 0, 0, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_get_time(1, zeros, &d), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // The warning does not wait for a verbose level.
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_get_time(0, month13, &d), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("function qz_get_time: invalid time values:\n"),
            std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_get_time(0, zeros, &d), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const int only_micro[7] = {0, 0, 0, 0, 0, 0, 5};
  int j[5];
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_get_jtime(1, only_micro, j), 0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("function qz_get_jtime: invalid"), std::string::npos);

  const int badj[5] = {2023, 366, 10, 20, 30};
  int i[7];
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_get_itime(1, badj, i), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nWarning in QZ-Suite function qz_get_itime: invalid time values:\n"
            "\tyear:         2023\n\tyearday:      366\n\tdayminute:    10\n\tsecond:       20\n"
            "\tmicrosecond:  30\n");
}

// The readers' one-call conversion of a day-of-year time must hand out what
// qz_get_itime then qz_get_time do: every day of 1930-3000 with varied
// clock fields, the edges of the fields, and the refusals with their warnings.
// qz::time_from_j against qz_get_itime then qz_get_time: result, time_d to
// the bit, every field and (where asked: capturing costs a file each time)
// the warnings.
void check_from_j(const int j[5], bool warnings) {
    int want_i[7], got_i[7];
    double want_d = -1.0, got_d = -2.0;
    std::string want_w, got_w;
    if (warnings) testing::internal::CaptureStderr();
    const int itime = qz_get_itime(0, j, want_i);
    const bool want = qz_get_time(0, want_i, &want_d) == 1 && itime == 1;
    if (warnings) {
      want_w = testing::internal::GetCapturedStderr();
      testing::internal::CaptureStderr();
    }
    const bool got = qz::time_from_j(j, got_i, &got_d);
    if (warnings) got_w = testing::internal::GetCapturedStderr();
    const std::string at = std::to_string(j[0]) + " " + std::to_string(j[1]) + " " + std::to_string(j[2]) + " " +
                           std::to_string(j[3]) + " " + std::to_string(j[4]);
    ASSERT_EQ(got, want) << at;
    ASSERT_EQ(std::memcmp(&got_d, &want_d, sizeof got_d), 0) << at << ": " << got_d << " " << want_d;
    for (int k = 0; k < 7; ++k) ASSERT_EQ(got_i[k], want_i[k]) << at << " field " << k;
    ASSERT_EQ(got_w, want_w) << at;
    // The same of whole seconds with the fields passed apart (now after a
    // call that may have set the last minute).
    if (j[4] != 0) {
      const int whole[5] = {j[0], j[1], j[2], j[3], 0};
      check_from_j(whole, warnings);
      return;
    }
    int fields_i[7];
    double fields_d = -3.0;
    if (warnings) testing::internal::CaptureStderr();
    const bool fields = qz::time_from_j(j[0], j[1], j[2], j[3], fields_i, &fields_d);
    if (warnings) {
      ASSERT_EQ(testing::internal::GetCapturedStderr(), want_w) << at;
    }
    ASSERT_EQ(fields, want) << at;
    ASSERT_EQ(std::memcmp(&fields_d, &want_d, sizeof fields_d), 0) << at;
    for (int k = 0; k < 7; ++k) ASSERT_EQ(fields_i[k], want_i[k]) << at << " field " << k;
}

TEST(TimeConversion, FromDayOfYearInOneCallAgreesWithThePair) {
  const auto check = check_from_j;
  for (int y = QZ_TIME_YEAR_MIN; y <= QZ_TIME_YEAR_MAX; ++y) {
    const int days = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 ? 366 : 365;
    for (int day = 1; day <= days; ++day) {
      const int j[5] = {y, day, (day * 37 + y) % 1440, (day + y) % 60, (day * 7919) % 1000000};
      check(j, false);
    }
  }
  const int edges[][5] = {
      {2024, 366, 1439, 59, 999999}, {2023, 365, 0, 0, 0}, {1930, 1, 0, 0, 0},       {3000, 366, 1439, 59, 999999},
      {2023, 366, 10, 20, 30},       {2024, 0, 0, 0, 0},   {2024, 1, 1440, 0, 0},    {2024, 1, 0, 60, 0},
      {2024, 1, 0, 0, 1000000},      {2024, 1, -1, 0, 0},  {1929, 365, 0, 0, 0},     {3001, 1, 0, 0, 0},
      {0, 0, 0, 0, 0},               {0, 0, 0, 0, 5},      {2100, 366, 0, 0, 0},     {2000, 366, 0, 0, 1},
  };
  for (const auto &j : edges) check(j, true);
}

// Readers convert one time a record, mostly within the minute of the one
// before: runs of times through the ends of minutes, days, leap days, years
// and the accepted range, each followed in the same minute by refused
// seconds and microseconds, must convert as the pair does.
TEST(TimeConversion, FromDayOfYearRunsThroughBoundaries) {
  const int starts[][3] = {
      {1930, 1, 0},    {2023, 1, 59},   {2023, 1, 1439}, {2023, 365, 1439}, {2024, 59, 1439}, {2024, 60, 1439},
      {2024, 366, 1438}, {2100, 59, 1439}, {2000, 366, 1439}, {3000, 366, 1439}, {1929, 365, 1439}, {3001, 1, 0},
  };
  const int clock[][2] = {{0, 0}, {0, 999999}, {30, 5}, {59, 0}, {59, 999999}};
  const int refused[][2] = {{60, 0}, {-1, 0}, {0, 1000000}, {0, -1}, {59, 1000000}};
  for (const auto &s : starts) {
    for (int step = 0; step < 3; ++step) {
      // The next minute of the day, else the first of the next day or year.
      int j[5] = {s[0], s[1], s[2] + step, 0, 0};
      if (j[2] > 1439) j[2] -= 1440, ++j[1];
      const int days = (j[0] % 4 == 0 && j[0] % 100 != 0) || j[0] % 400 == 0 ? 366 : 365;
      if (j[1] > days) j[1] -= days, ++j[0];
      for (const auto &c : clock) {
        j[3] = c[0];
        j[4] = c[1];
        check_from_j(j, false);
      }
      for (const auto &r : refused) {
        j[3] = r[0];
        j[4] = r[1];
        check_from_j(j, true);
      }
      j[3] = 1;
      j[4] = 2;
      check_from_j(j, false);
    }
  }
  // Fields that once matched a minute but not its day, year or minute.
  const int near[][5] = {{2024, 60, 0, 0, 0}, {2024, 60, -1440, 0, 0}, {2024, 60, 1440, 0, 0},
                         {2024, 61, 0, 0, 0}, {2025, 60, 0, 0, 0},     {-2024, 60, 0, 0, 0},
                         {2024, 60, 0, 0, 0}, {2024, -60, 0, 0, 0},    {2147483647, 60, 0, 0, 0}};
  for (const auto &j : near) check_from_j(j, true);
}

// qz_get_time through runs of times of one minute and across the ends of
// minutes, days, months, leap days, years and the accepted range, against
// the C library; each minute's run ends in refused seconds and microseconds.
TEST(TimeConversion, CalendarTimeRunsThroughBoundaries) {
  const int starts[][5] = {
      {1930, 1, 1, 0, 0},     {2023, 1, 31, 23, 58},  {2023, 2, 28, 23, 59}, {2024, 2, 28, 23, 59},
      {2024, 2, 29, 23, 59},  {2023, 12, 31, 23, 59}, {2100, 2, 28, 23, 59}, {2000, 2, 29, 23, 59},
      {3000, 12, 31, 23, 59}, {2023, 6, 30, 12, 59},
  };
  const int clock[][2] = {{0, 0}, {0, 999999}, {30, 5}, {59, 0}, {59, 999999}};
  const int refused[][2] = {{60, 0}, {-1, 0}, {0, 1000000}, {0, -1}};
  for (const auto &s : starts) {
    std::tm tm{};
    tm.tm_year = s[0] - 1900;
    tm.tm_mon = s[1] - 1;
    tm.tm_mday = s[2];
    tm.tm_hour = s[3];
    tm.tm_min = s[4];
    const time_t first = timegm(&tm);
    for (int step = 0; step < 3; ++step) {
      const time_t minute = first + 60 * step;
      std::tm g{};
      ASSERT_NE(gmtime_r(&minute, &g), nullptr);
      int t[7] = {g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, 0, 0};
      const bool valid = t[0] <= 3000;
      for (const auto &c : clock) {
        t[5] = c[0];
        t[6] = c[1];
        double d = -1.0;
        ASSERT_EQ(qz_get_time(0, t, &d), valid ? 1 : 0) << t[0] << "/" << t[1] << "/" << t[2];
        const double want = valid ? static_cast<double>(minute + c[0]) + c[1] * 0.000001 : 0.0;
        ASSERT_EQ(std::memcmp(&d, &want, sizeof d), 0) << t[0] << "/" << t[1] << "/" << t[2] << " " << t[3] << ":"
                                                       << t[4] << ":" << t[5] << "." << t[6] << ": " << d;
      }
      for (const auto &r : refused) {
        t[5] = r[0];
        t[6] = r[1];
        double d = -1.0;
        testing::internal::CaptureStderr();
        EXPECT_EQ(qz_get_time(0, t, &d), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("function qz_get_time: invalid"), std::string::npos);
        EXPECT_EQ(d, 0.0);
      }
    }
  }
  // The fields of a minute just converted, one of them out of its range.
  const int near[][7] = {{2023, 6, 30, 12, 59, 0, 0},  {2023, 13, 30, 12, 59, 0, 0}, {2023, 6, 32, 12, 59, 0, 0},
                         {2023, 6, 30, 24, 59, 0, 0},  {2023, 6, 30, 12, 60, 0, 0},  {3001, 6, 30, 12, 59, 0, 0},
                         {2023, 6, 30, 12, 59, 0, 0}, {2023, 6, 30, -12, 59, 0, 0}, {2023, 0, 30, 12, 59, 0, 0}};
  for (const auto &t : near) {
    const bool valid = t[1] >= 1 && t[1] <= 12 && t[2] <= 31 && t[3] >= 0 && t[3] <= 23 && t[4] <= 59 && t[0] <= 3000;
    double d = -1.0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(qz_get_time(0, t, &d), valid ? 1 : 0) << t[1] << " " << t[2] << " " << t[3] << " " << t[4];
    testing::internal::GetCapturedStderr();
    if (valid) {
      EXPECT_EQ(d, 1688129940.0);
    }
  }
}

TEST(TimeConversion, TwoDigitYears) {
  struct Case {
    int in, out;
  };
  for (const auto &c : {Case{61, 2061}, Case{62, 1962}, Case{0, 2000}, Case{99, 1999}, Case{-1, 1999},
                        Case{INT_MAX - 1900, INT_MAX}, Case{INT_MAX, INT_MAX}, Case{INT_MIN, INT_MIN + 2000}}) {
    int y = 0;
    EXPECT_EQ(qz_fix_y2k(0, c.in, &y), 1);
    EXPECT_EQ(y, c.out) << c.in;
  }
  for (const auto &c : {Case{1962, 62}, Case{2000, 0}, Case{2061, 61}, Case{1999, 99}}) {
    int y = -5;
    EXPECT_EQ(qz_unfix_y2k(0, c.in, &y), 1);
    EXPECT_EQ(y, c.out) << c.in;
  }
}

TEST(CoorScale, MetresPerDegree) {
  struct Case {
    double lat, m_per_deg_lon, m_per_deg_lat;
  };
  const Case cases[] = {
      {0.0, 111319.458, 110574.2773},
      {45.0, 78846.8057, 111131.745},
      {60.0, 55799.979, 111412.2448},
      {-60.0, 55799.979, 111412.2448},
  };
  for (const auto &c : cases) {
    double lon = 0, lat = 0;
    ASSERT_EQ(qz_coor_scale(0, c.lat, &lon, &lat), 1);
    EXPECT_NEAR(1.0 / lon, c.m_per_deg_lon, 1e-3) << c.lat;
    EXPECT_NEAR(1.0 / lat, c.m_per_deg_lat, 1e-3) << c.lat;
  }
  // The series term by term, every 0.25 degree from pole to pole.
  for (int q = -360; q <= 360; q++) {
    const double r = q * 0.25 * M_PI / 180.0;
    const double lon_m = 111412.84 * std::cos(r) - 93.5 * std::cos(3 * r) + 0.118 * std::cos(5 * r);
    const double lat_m = 111132.92 - 559.82 * std::cos(2 * r) + 1.175 * std::cos(4 * r) + 0.0023 * std::cos(6 * r);
    double lon = 0, lat = 0;
    ASSERT_EQ(qz_coor_scale(0, q * 0.25, &lon, &lat), 1);
    if (std::abs(q) < 360) {
      EXPECT_NEAR(1.0 / lon, lon_m, 1e-10 * lon_m) << q * 0.25;
    }
    EXPECT_NEAR(1.0 / lat, lat_m, 1e-12 * lat_m) << q * 0.25;
  }
  double lon = 0, lat = 0;
  ASSERT_EQ(qz_coor_scale(0, 90.0, &lon, &lat), 1);
  EXPECT_TRUE(std::isfinite(lon));
  EXPECT_NEAR(1.0 / lat, 111693.9127, 1e-3);

  for (double bad : {90.0001, -90.0001, static_cast<double>(NAN)}) {
    lon = 7.0;
    lat = 8.0;
    EXPECT_EQ(qz_coor_scale(0, bad, &lon, &lat), 0);
    EXPECT_EQ(lon, 7.0);
    EXPECT_EQ(lat, 8.0);
  }
}

TEST(CoorScale, Lonflip) {
  struct Case {
    int lonflip;
    double in, out;
  };
  const Case cases[] = {
      {0, 190, -170},  {0, -190, 170}, {0, 180, 180},    {0, -180, -180}, {1, -10, 350},
      {1, 370, 10},    {1, 0, 0},      {1, 360, 360},    {1, 725, 365},   {-1, 10, -350},
      {-1, -370, -10}, {-1, 0, 0},     {-1, -360, -360}, {5, -10, 350},   {-7, 10, -350},
  };
  for (const auto &c : cases) {
    double v = c.in;
    EXPECT_EQ(qz_apply_lonflip(0, c.lonflip, &v), 1);
    EXPECT_EQ(v, c.out) << c.lonflip << " " << c.in;
  }
}

}  // namespace

namespace {

TEST(TimeConversion, TraceBlocksAtVerboseTwo) {
  const int t[7] = {2024, 2, 29, 12, 0, 0, 500000};
  double d = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_get_time(2, t, &d), 1);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.find("\ndbg2  SONARCORE function <qz_get_time> called\ndbg2  Input arguments:\n"), 0u);
  EXPECT_NE(out.find("\ndbg2  SONARCORE function <qz_get_time> completed\n"), std::string::npos);
  EXPECT_NE(out.find("dbg2  Return status:\ndbg2       status:  1\n"), std::string::npos);
}

}  // namespace

}  // namespace test_time
