// Times that cannot be converted are warned about at every verbose level.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "sonarcore/qz_time.h"

namespace test_time_warnings {

namespace {

// Runs each conversion at verbose 0 with stderr captured, then checks both the returned status and
// the warning. The lambdas hold d, i and j by reference and run only inside the loop, after
// capturing has begun.
TEST(TimeWarnings, AtVerboseZero) {
  const int bad_i[7] = {2026, 13, 40, 25, 61, 61, 0};
  // Day 366 does not exist in 2023, a common year; the other fields are in range, so the day alone
  // causes the refusal.
  const int bad_j[5] = {2023, 366, 10, 20, 30};
  double d = 1;
  int i[7], j[5];
  struct Case {
    const char *name;
    std::function<int()> call;
    int status;
    const char *warning;
  };
  // The two qz_get_date rows expect status 1: for an unconvertible time only the warning tells the
  // caller. The 1e300 text stops at the leading digit, so the rest of the printed number is not
  // pinned.
  const Case cases[] = {
      {"qz_get_time", [&] { return qz_get_time(0, bad_i, &d); }, 0,
       "\nWarning in QZ-Suite function qz_get_time: invalid time values:\n\tyear:         2026\n\tmonth:        13\n"},
      {"qz_get_jtime", [&] { return qz_get_jtime(0, bad_i, j); }, 0, "function qz_get_jtime: invalid time values:"},
      {"qz_get_itime", [&] { return qz_get_itime(0, bad_j, i); }, 0, "function qz_get_itime: invalid time values:"},
      {"qz_get_date far", [&] { return qz_get_date(0, 1e300, i); }, 1,
       "\nWarning in QZ-Suite function qz_get_date: invalid time value:\n\ttime_d:       1"},
      {"qz_get_date nan", [&] { return qz_get_date(0, NAN, i); }, 1, "function qz_get_date: invalid time value:"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.call(), c.status);
    const std::string err = testing::internal::GetCapturedStderr();
    // A substring match, so rows may give just the start or middle of the warning.
    EXPECT_NE(err.find(c.warning), std::string::npos) << err;
  }
  // A good time stays silent.
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_get_date(0, 1.0e9, i), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace

}  // namespace test_time_warnings
