// attitudelagfind run as a user runs it, with stand-ins for the listing and
// plotting programs on PATH; and its peak and model choices on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "name_traps.hpp"
#include "qzu_run.hpp"
#include "stub_programs.hpp"
#include "utilities/qz_timelag.hpp"

namespace test_attitudelagfind {

namespace {

namespace fs = std::filesystem;

constexpr double kT0 = 1.6e9;
// A whole number of the 0.1 s steps between the tested lags, so the peak falls exactly on a lag
// and prints as 0.300.
constexpr double kLag = 0.3;

// The three periods, about 7.6, 3.0 and 20 s, do not fit into one another, so the roll does not
// repeat within lags of -2 to 2 s and only one shift matches fully.
double roll_at(double t) {
  const double s = t - kT0;
  return 3.0 * std::sin(s * 0.83) + 2.0 * std::sin(s * 2.1 + 0.4) + std::sin(s * 0.31);
}

// Roll every 0.1 s, and per ping a slope whose roll minus slope is the roll
// 0.3 s later, so the roll leads by 0.3 s.
void write_series(const std::string &roll_path, const std::string &slope_path, int pings) {
  std::ofstream roll(roll_path), slope(slope_path);
  char line[128];
  // The roll runs at least 4 s past the pings at both ends, more than the largest lag of 2 s. For
  // 250 pings k goes from -40 to 2540, which makes the 2581 roll data the first test expects.
  for (int k = -40; k <= 10 * pings + 40; ++k) {
    const double t = kT0 + 0.1 * k;
    std::snprintf(line, sizeof line, "%.3f %.6f\n", t, roll_at(t));
    roll << line;
  }
  for (int p = 0; p < pings; ++p) {
    const double t = kT0 + p;
    const double r = roll_at(t);
    std::snprintf(line, sizeof line, "%.3f %.9f %.9f\n", t, r - roll_at(t + kLag), r);
    slope << line;
  }
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class AttitudeLagFind : public ::testing::Test {
 protected:
  // The bin folder must exist before the stubs are written into it. The 250 pings make two windows
  // of 100 and a rest of 50. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    fs::create_directory(bin);
    write_series(dir.path("roll.txt"), dir.path("slope.txt"), 250);
    ASSERT_TRUE(stubs::write(bin, "tracktable",
                             stubs::logging_args(dir.path("tracktable.args"), "cat '" + dir.path("roll.txt") + "'\n")));
    ASSERT_TRUE(stubs::write(
        bin, "swathtable", stubs::logging_args(dir.path("swathtable.args"), "cat '" + dir.path("slope.txt") + "'\n")));
    // Both plotters log to one file, and the -- after each call marks where its arguments end, so
    // a test sees the calls apart and in order.
    for (const char *plot : {"scatterscript", "barscript"})
      ASSERT_TRUE(stubs::write(
          bin, plot, stubs::logging_args(dir.path("plots.args"), "echo -- >> '" + dir.path("plots.args") + "'\n")));
  }
  qzu::test::RunResult run(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}, {"PATH", stubs::path_with(bin)}};
    options.cwd = dir.path();
    return qzu::test::run("attitudelagfind", args, options);
  }
  // Must stay above bin, whose initialiser calls dir.path(): members are built in the order they
  // are declared.
  qzu::test::TempDir dir;
  std::string bin = dir.path("bin");
};

TEST_F(AttitudeLagFind, FindsTheLagOfEveryWindow) {
  // The quote, blanks and semicolons would break up a shell command built from this name, and
  // touch would leave a file PWNED. No such swath file is made: the stubs print their series
  // whatever name they get.
  const std::string swath = "it's a;touch PWNED;.all";
  const auto r = run({"-I" + swath, "-F58", "-N100", "-Olag", "-V"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("2581 roll data read from " + swath), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("250 slope data read from " + swath), std::string::npos);

  // Two windows of 100 pings; the last 50 pings make none.
  EXPECT_EQ(lines_of(qzu::test::read_file(dir.path("lag_timelagest.txt"))),
            (std::vector<std::string>{"1600000049.000  0.300", "1600000149.000  0.300"}));
  EXPECT_EQ(qzu::test::read_file(dir.path("lag_timelaghist.txt")), " 0.300\n 0.300\n");
  EXPECT_EQ(qzu::test::read_file(dir.path(swath + "_timelaghist.txt")), " 0.300\n 0.300\n");
  // The model time equals the mean of all 250 ping times, (0 + 249) / 2 = 124.5 s after kT0, so
  // the 50 pings outside the windows count in it.
  EXPECT_EQ(qzu::test::read_file(dir.path("lag_timelagmodel.txt")), "1600000124.500000 0.300000\n");
  EXPECT_NE(r.err.find("Time lag model point: 1600000124.500000 0.300000 | nslope:250 peakksum:2 peakkmax:2\n"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir.path("lag_xcorr.txt")));  // a run file for datalists only

  // Each window's block: ">" and 41 lags from -2.000 to 2.000.
  const auto xcorr = lines_of(qzu::test::read_file(dir.path(swath + "_xcorr.txt")));
  ASSERT_EQ(xcorr.size(), 84u);
  EXPECT_EQ(xcorr[0], ">");
  EXPECT_EQ(xcorr[1].substr(0, 7), "-2.000 ");
  EXPECT_EQ(xcorr[24], "0.300 1.000 ");
  EXPECT_EQ(xcorr[41].substr(0, 6), "2.000 ");

  // The outside programs got every name as one word, and no shell ran them.
  EXPECT_EQ(qzu::test::read_file(dir.path("tracktable.args")), "-I" + swath + "\n-F58\n-K1\n-OMR\n");
  EXPECT_EQ(qzu::test::read_file(dir.path("swathtable.args")), "-I" + swath + "\n-F58\n-OMAR\n");
  // Four calls in this order: the correlations, the histogram of the swath file, the histogram of
  // the run, and the model drawn over the estimates.
  EXPECT_EQ(qzu::test::read_file(dir.path("plots.args")),
            "-I" + swath + "_xcorr.txt\n-N\n--\n" + "-I" + swath +
                "_timelaghist.txt\n-C0.1\n-LFrequency Histogram of " + swath + ":Time Lag (sec):Frequency:\n--\n" +
                "-Ilag_timelaghist.txt\n-C0.1\n-LFrequency Histogram of " + swath + ":Time Lag (sec):Frequency:\n--\n" +
                "-Ilag_timelagmodel.txt\n-ISc0.05:lag_timelagest.txt\n-Ilag_timelagmodel.txt\n"
                "-ISc0.1:lag_timelagmodel.txt\n-LTime lag model of " +
                swath + ":Time (sec):Time Lag (sec):\n--\n");
  EXPECT_FALSE(nametraps::any_named(dir.path(), "PWNED"));
}

TEST_F(AttitudeLagFind, NavigationChannelReplacesTheRollKind) {
  // Of the two options the later one wins: -S2 -K3 asks for -K3, the reverse order for -N2.
  const struct {
    std::vector<std::string> args;
    const char *source;
  } cases[] = {{{"-S2"}, "-N2"}, {{"-S2", "-K3"}, "-K3"}, {{"-K3", "-S2"}, "-N2"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.source);
    // An old log would let a case pass on the arguments of the one before it.
    fs::remove(dir.path("tracktable.args"));
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-Ia.all", "-F58", "-Oa"});
    ASSERT_EQ(run(args).status, 0);
    EXPECT_EQ(qzu::test::read_file(dir.path("tracktable.args")),
              std::string("-Ia.all\n-F58\n") + c.source + "\n-OMR\n");
  }
}

TEST_F(AttitudeLagFind, RefusesWhatCannotBeComputed) {
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-T1/-2/2"}, "at least 2 time lags"},
      {{"-N0"}, "1 ping per estimate"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-Ia.all", "-F58", "-Oa"});
    const auto r = run(args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Program <Attitudelagfind> Terminated"), std::string::npos);
    // No log means the options were refused before the listing program was started.
    EXPECT_FALSE(fs::exists(dir.path("tracktable.args")));
  }
  // A listing program that is not there.
  fs::remove(bin + "/tracktable");
  const auto r = run({"-Ia.all", "-F58", "-Oa"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Unable to run tracktable"), std::string::npos) << r.err;
}

// A listing program that cannot read the data says why and exits non-zero;
// its empty listing is no result.
TEST_F(AttitudeLagFind, AFailedListingEndsTheRunWithoutResults) {
  const std::string fails = "echo 'Multibeam File <a.all> not initialized for reading' >&2\nexit 2\n";
  // Each round writes both stubs again, so tracktable works once more when swathtable is the one
  // to fail.
  for (const std::string failing : {"tracktable", "swathtable"}) {
    SCOPED_TRACE(failing);
    // The other program lists its series.
    ASSERT_TRUE(
        stubs::write(bin, "tracktable", failing == "tracktable" ? fails : "cat '" + dir.path("roll.txt") + "'\n"));
    ASSERT_TRUE(
        stubs::write(bin, "swathtable", failing == "swathtable" ? fails : "cat '" + dir.path("slope.txt") + "'\n"));
    const auto r = run({"-Ia.all", "-F58", "-Oa"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(failing + " failed (status 2)"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Program <Attitudelagfind> Terminated"), std::string::npos);
    for (const char *out : {"a_timelagest.txt", "a_timelaghist.txt", "a_timelagmodel.txt", "a.all_xcorr.txt"})
      EXPECT_FALSE(fs::exists(dir.path(out))) << out;
    EXPECT_FALSE(fs::exists(dir.path("plots.args")));
  }
}

TEST_F(AttitudeLagFind, UnknownOptionGivesUsage) {
  const auto r = run({"-Q"});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("usage: attitudelagfind -Iswathdata"), std::string::npos);
  EXPECT_NE(r.err.find("Program <Attitudelagfind> Terminated"), std::string::npos);
}

// The peak of one window's correlations over lags -2 to 2 in steps of 1.
TEST(AttitudeLagPeak, PeakSelection) {
  const std::vector<double> lags = {-2, -1, 0, 1, 2};
  // Both ends count only when no interior maximum is found: 0.99 at the start loses to 0.5 inside,
  // and 0.95 at lagend loses to an interior 0.5, but wins when the values rise all the way. An
  // interior maximum below zero, -0.1 here, is not taken, and the first lag is the answer. An
  // index of -1 means that no lag lies in the range.
  const struct {
    const char *what;
    std::vector<double> corr;
    double lagstart, lagend;
    int index;
  } cases[] = {
      {"rising to lagend", {0.1, 0.2, 0.3, 0.4, 0.95}, -2, 2, 4},
      {"interior maximum below the first", {0.99, 0.2, 0.5, 0.3, 0.1}, -2, 2, 2},
      {"higher interior maximum wins", {0.1, 0.6, 0.2, 0.9, 0.1}, -2, 2, 3},
      {"lower later maximum does not", {0.1, 0.9, 0.2, 0.6, 0.1}, -2, 2, 1},
      {"negative interior maximum", {0.5, -0.4, -0.1, -0.4, 0.2}, -2, 2, 0},
      {"lagend after an interior peak", {0.1, 0.5, 0.2, 0.4, 0.95}, -2, 2, 1},
      {"lagstart above lagend", {0.1, 0.2, 0.9, 0.2, 0.1}, 2, -2, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto p = qztimelag::find_peak(lags, c.corr, c.lagstart, c.lagend);
    EXPECT_EQ(p.index, c.index);
    // An index of -1 would turn into a huge size_t and read outside lags.
    if (c.index >= 0) {
      EXPECT_EQ(p.lag, lags[static_cast<size_t>(c.index)]);
    }
  }
}

TEST(AttitudeLagPeak, ModelPointNeedsAClearMode) {
  // The highest bin must stand out from the sum of all bins: 3 of 10 is accepted, 2 of 11 is not,
  // and a highest count of 1 is refused as well. Without slope data even 5 of 5 is refused. The
  // index names the highest bin also when the mode is refused, and is 0 for an empty histogram.
  const struct {
    const char *what;
    std::vector<int> hist;
    int nslope;
    bool accepted;
    int index;
  } cases[] = {
      {"ksum 10, kmax 3", {1, 1, 3, 1, 1, 1, 1, 1, 0, 0}, 300, true, 2},
      {"ksum 11, kmax 2", {1, 1, 1, 2, 1, 1, 1, 1, 1, 1}, 300, false, 3},
      {"kmax 1", {0, 1, 0}, 300, false, 1},
      {"no estimate", {0, 0, 0}, 300, false, 0},
      {"no slope data", {0, 5, 0}, 0, false, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const auto m = qztimelag::histogram_mode(c.hist, c.nslope);
    EXPECT_EQ(m.accepted, c.accepted);
    EXPECT_EQ(m.index, c.index);
  }
}

}  // namespace

}  // namespace test_attitudelagfind
