// epochconvert both ways, checked against the system's own date program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzu_run.hpp"

namespace test_epochconvert {

namespace {

using qzu::test::run;

// Runs epochconvert as a separate process and compares its output byte for byte. Times round-trip
// here: date prints the calendar form, -M must print the same text, and -T must turn that text
// back into the seconds. The later tests use fixed expected text for fractions, short calendar
// times, repeated options and the split between standard output and standard error.
TEST(Epochconvert, EpochSecondsAgreeWithDate) {
  // The values sit on edges: -1 falls in 1969, 951782400 and 951868799 are the first and last
  // second of 2000/02/29, 4107542399 is the last second of 2100/02/28 in a year without a leap
  // day, and the last two straddle the signed 32-bit limit.
  constexpr long long kTimes[] = {0,          1,           -1,         59,         86399,      86400,
                                  951782400,  951868799,   1212686672, 1234567890, -631152000, 4102444800,
                                  4107542399, -1262304000, 2147483647, 2147483648};
  for (const long long t : kTimes) {
    SCOPED_TRACE(t);
    // The @ makes date read the number as seconds since the epoch. The six zeros are literal text,
    // which holds because the times are whole seconds.
    const auto date = run("/usr/bin/date", {"-u", "-d", "@" + std::to_string(t), "+%Y/%m/%d/%H/%M/%S.000000"});
    ASSERT_EQ(date.status, 0) << date.err;
    const auto r = run("epochconvert", {"-M" + std::to_string(t)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, date.out);
    EXPECT_EQ(r.err, "");
    // And back again.
    const std::string calendar = r.out.substr(0, r.out.size() - 1);
    EXPECT_EQ(run("epochconvert", {"-T", calendar}).out, std::to_string(t) + ".000000\n");
  }
}

TEST(Epochconvert, Cases) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // When -T and -M are both given, the later one decides, whichever it is. Fractions of negative
  // times still count upwards within the second: -1.25 is 58.75 seconds into the last minute of
  // 1969.
  const Case kCases[] = {
      {{}, "1970/01/01/00/00/00.000000\n"},
      {{"-M0.5"}, "1970/01/01/00/00/00.500000\n"},
      {{"-m", "86400.25"}, "1970/01/02/00/00/00.250000\n"},
      {{"-M-1.25"}, "1969/12/31/23/59/58.750000\n"},
      {{"-T2008/06/05/17/24/32.25"}, "1212686672.250000\n"},
      {{"-T2008/06/05/17/24/32.25", "-M0.5"}, "1970/01/01/00/00/00.500000\n"},
      {{"-M0.5", "-t2008/06/05/17/24/32.25"}, "1212686672.250000\n"},
      // Fields a short calendar time leaves out are those of 1970/01/01 00:00:00.
      {{"-T2008/06"}, "1212278400.000000\n"},
      {{"-T2008"}, "1199145600.000000\n"},
      // Whole seconds may carry microseconds as a seventh field.
      {{"-T2008/06/05/17/24/32/250000"}, "1212686672.250000\n"},
      {{"-T2016/02/29/23/59/59.5"}, "1456790399.500000\n"},
  };
  for (const Case &c : kCases) {
    // The check for empty arguments is needed because front() on an empty vector is undefined.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    const auto r = run("epochconvert", c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
  }
}

TEST(Epochconvert, VersionLinesGoToStandardOutput) {
  const auto r = run("epochconvert", {"-V", "-M0"});
  EXPECT_EQ(r.out, "\nProgram EPOCHCONVERT\nQZ-suite Version 1.0.0beta01\n1970/01/01/00/00/00.000000\n");
  const auto bad = run("epochconvert", {"-X"});
  EXPECT_EQ(bad.status, 9);
  EXPECT_NE(bad.err.find("usage: epochconvert [-Mtime_d -Tyear/month/day/hour/minute/second -V -H]\n"
                         "\nProgram <EPOCHCONVERT> Terminated\n"),
            std::string::npos);
  // The month given as 06 is parsed to 6, and the day that was left out shows up as 1.
  const auto dbg = run("epochconvert", {"-VV", "-T2008/06"});
  EXPECT_NE(dbg.err.find("dbg2       mode:       1\ndbg2       time_i[0]:  2008\ndbg2       time_i[1]:  6\n"
                         "dbg2       time_i[2]:  1\n"),
            std::string::npos);
}

}  // namespace

}  // namespace test_epochconvert
