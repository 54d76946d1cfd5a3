// valuebins run as a user runs it, on format-71 files written here.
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
#include "sonarcore/qz_status.h"
#include "swath71.hpp"

namespace test_valuebins {

namespace {

// Three pings whose 40 sidescan pixels run from below the default range
// (-20.125) to above it in steps of 3.75; eighths pass format 71's sidescan
// scaling unchanged.
std::vector<swath71::Ping> survey() {
  std::vector<swath71::Ping> pings;
  for (int p = 0; p < 3; ++p) pings.push_back(swath71::make_ping(1.7e9 + p, 8, 40, -20.125 + p, 3.75));
  return pings;
}

// The histogram of the values over nbins bins centred from lo to hi: a value
// lands in bin floor((v - lower edge) / width), and values less than one bin
// below the lower edge land in bin 0.
std::vector<int> histogram(const std::vector<swath71::Ping> &pings, int nbins, double lo, double hi) {
  const double width = (hi - lo) / (nbins - 1);
  const double edge = lo - width / 2;
  std::vector<int> counts(static_cast<size_t>(nbins));
  for (const auto &p : pings)
    for (double v : p.ss) {
      const double q = (v - edge) / width;
      if (q <= -1.0 || q >= nbins) continue;
      counts[static_cast<size_t>(std::max(0.0, std::floor(q)))]++;
    }
  return counts;
}

struct Row {
  double centre;
  double value;
};

// The "%f %d" or "%f %f" rows of the output, which ends with an empty line.
std::vector<Row> rows(const std::string &out) {
  std::vector<Row> got;
  EXPECT_GE(out.size(), 2u);
  EXPECT_EQ(out.substr(out.size() - 2), "\n\n");
  std::istringstream in(out);
  for (std::string line; std::getline(in, line) && !line.empty();) {
    Row r{};
    std::istringstream(line) >> r.centre >> r.value;
    got.push_back(r);
  }
  return got;
}

class ValueBins : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(swath71::write(input, survey()));
  }
  qzu::test::RunResult run(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    options.cwd = dir.path();
    return qzu::test::run("valuebins", args, options);
  }
  qzu::test::TempDir dir;
  std::string input = dir.path("survey.fbt");
};

TEST_F(ValueBins, DefaultHistogramHas16BinsOverTheDefaultRange) {
  std::ofstream(dir.path("two.qz-1")) << input << " 71\n" << input << " 71 2.0\n";
  struct Case {
    std::vector<std::string> args;
    int copies;  // how often the file is read
    int nbins;
    double lo, hi;
  };
  const Case cases[] = {
      {{"-F71", "-I" + input}, 1, 16, 0.0, 128.0},
      {{"-I" + dir.path("two.qz-1")}, 2, 16, 0.0, 128.0},
      {{"-F71", "-I" + input, "-N5", "-D-10/30"}, 1, 5, -10.0, 30.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = run(c.args);
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    const auto got = rows(r.out);
    const auto want = histogram(survey(), c.nbins, c.lo, c.hi);
    ASSERT_EQ(got.size(), static_cast<size_t>(c.nbins));
    for (int i = 0; i < c.nbins; ++i) {
      EXPECT_NEAR(got[i].centre, c.lo + i * (c.hi - c.lo) / (c.nbins - 1), 1e-6) << i;
      EXPECT_EQ(got[i].value, c.copies * want[static_cast<size_t>(i)]) << i;
    }
  }
}

TEST_F(ValueBins, BathymetryLeavesFlaggedBeamsOut) {
  auto pings = survey();
  pings[1].flags[2] = static_cast<char>(0x05);
  const std::string flagged = dir.path("flagged.fbt");
  ASSERT_TRUE(swath71::write(flagged, pings));
  // Depths 100 to 107, one bin each.
  const auto r = run({"-F71", "-I" + flagged, "-A0", "-N8", "-D100/107"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto got = rows(r.out);
  ASSERT_EQ(got.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i].value, i == 2 ? 2 : 3) << i;
}

TEST_F(ValueBins, IntervalBoundariesSplitTheCounts) {
  auto r = run({"-F71", "-I" + input, "-M4"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto b = rows(r.out);
  ASSERT_EQ(b.size(), 4u);
  // 200 bins; the first boundary is the lower edge of bin 0, which holds values.
  EXPECT_NEAR(b[0].centre, -0.5 * 128.0 / 199, 1e-6);
  for (size_t i = 1; i < b.size(); ++i) EXPECT_GT(b[i].centre, b[i - 1].centre);
  // The values are spread evenly, so the thirds fall near 1/3 and 2/3 of
  // what lies in the bins.
  EXPECT_NEAR(b[1].centre, 128.0 / 3, 6.0);
  EXPECT_NEAR(b[2].centre, 2 * 128.0 / 3, 6.0);

  // In equal steps of a normal distribution: the ends are the data limits
  // cut to the range (-20.125 to 128.125), the middle one is the median.
  r = run({"-F71", "-I" + input, "-M3", "-G"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto g = rows(r.out);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].centre, 0.0);
  EXPECT_EQ(g[2].centre, 128.0);
  EXPECT_NEAR(g[1].centre, 64.0, 6.0);

  // Normal scores: all values in one bin.
  std::vector<swath71::Ping> one = {swath71::make_ping(1.7e9, 4, 10, 64.1, 0.0)};
  const std::string single = dir.path("single.fbt");
  ASSERT_TRUE(swath71::write(single, one));
  r = run({"-F71", "-I" + single, "-G"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto scores = rows(r.out);
  ASSERT_EQ(scores.size(), 16u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(scores[i].value, -1000000.0) << i;
  EXPECT_LT(scores[8].value, 0.0);
  for (int i = 9; i < 16; ++i) EXPECT_GT(scores[i].value, 0.0) << i;

  // Leading empty bins: the first boundary is the lower edge of the last
  // empty one, the second the upper edge of the bin holding everything.
  r = run({"-F71", "-I" + single, "-M2"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto edges = rows(r.out);
  ASSERT_EQ(edges.size(), 2u);
  const double d = 128.0 / 99, start = -d / 2;
  EXPECT_NEAR(edges[0].centre, start + 49 * d, 1e-6);
  EXPECT_NEAR(edges[1].centre, start + 51 * d, 1e-6);
}

TEST_F(ValueBins, DegenerateBinsAndEmptyDataGiveAMessageNotADivisionByZero) {
  std::vector<swath71::Ping> no_sidescan = {swath71::make_ping(1.7e9, 4, 0)};
  const std::string empty = dir.path("empty.fbt");
  ASSERT_TRUE(swath71::write(empty, no_sidescan));
  struct Case {
    std::vector<std::string> args;
    int status;
    const char *message;
  };
  const Case cases[] = {
      {{"-F71", "-I" + input, "-N1"}, 9, "needs a number of bins from 2 to"},
      {{"-F71", "-I" + input, "-D5/5"}, QZ_ERROR_BAD_PARAMETER, "needs a value range of some width"},
      {{"-F71", "-I" + empty, "-M4"}, QZ_ERROR_MISSING_DATA, "counted no values"},
      {{"-F71", "-I" + empty, "-M3", "-G"}, QZ_ERROR_MISSING_DATA, "counted no values"},
      {{"-I" + dir.path("nameless")}, QZ_ERROR_BAD_FORMAT, "The file cannot be read: No such file or directory"},
      {{"-I" + dir.path("missing.qz-1")}, QZ_ERROR_OPEN_FAIL, "Unable to open data list file"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE((r.out + r.err).find(c.message), std::string::npos) << r.out << r.err;
  }
  // Without intervals an empty histogram is a plain answer.
  const auto r = run({"-F71", "-I" + empty});
  EXPECT_EQ(r.status, 0);
  for (const Row &row : rows(r.out)) EXPECT_EQ(row.value, 0.0);
}

TEST_F(ValueBins, NamesWithBlanksQuotesAndSemicolonsAreOnlyNames) {
  const std::string odd = dir.path("a b;touch PWNED.qz71");
  ASSERT_TRUE(swath71::write(odd, survey()));
  const auto r = run({"-F71", "-I", odd});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rows(r.out).size(), 16u);
  EXPECT_FALSE(nametraps::any_named(dir.path(), "PWNED"));
}

}  // namespace

}  // namespace test_valuebins
