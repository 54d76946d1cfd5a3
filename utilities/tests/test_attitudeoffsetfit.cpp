// attitudeoffsetfit run as a user runs it: the grid it reports and the
// pings and soundings it loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qzu_run.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_time.h"
#include "swath71.hpp"

namespace test_attitudeoffsetfit {

namespace {

std::string em710() {
  const std::string path = std::string(QZ_TESTDATA_DIR) + "/all/em710_g.all";
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  return path;
}

class AttitudeOffsetFit : public ::testing::Test {
 protected:
  qzu::test::RunResult run(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    options.cwd = dir.path();
    return qzu::test::run("attitudeoffsetfit", args, options);
  }
  qzu::test::TempDir dir;
};

TEST_F(AttitudeOffsetFit, LoadsEveryPingAndBeamOfTheSample) {
  const auto r = run({"-I" + em710(), "-F58", "-R-1/1/59/61"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\nProcessing " + em710() + "\n"), std::string::npos);
  EXPECT_NE(r.err.find("\nAttitudeoffsetfit Processing Totals:\n-------------------------\n"
                       "10 total pings processed\n4000 total soundings processed\n"),
            std::string::npos)
      << r.err;
}

// The pings are held as they come at a cost that grows with their number,
// not its square: four times the pings touch some four times the memory.
// Grown by a fixed step, every step copied all the pings before it.
TEST_F(AttitudeOffsetFit, HoldingTheSurveyTouchesMemoryInProportion) {
  long faults[2] = {};
  const int counts[2] = {2000, 8000};
  for (int n = 0; n < 2; ++n) {
    std::vector<swath71::Ping> pings;
    for (int k = 0; k < counts[n]; ++k) pings.push_back(swath71::make_ping(1.6e9 + k, 1, 0));
    const std::string path = dir.path("line" + std::to_string(n) + ".qz71");
    ASSERT_TRUE(swath71::write(path, pings));
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    const auto m = qzu::test::run_measured("attitudeoffsetfit", {"-I" + path, "-F71", "-R-123/-121/35/37"}, options);
    ASSERT_EQ(m.result.status, 0) << m.result.err;
    EXPECT_NE(m.result.err.find(std::to_string(counts[n]) + " total pings processed\n"), std::string::npos);
    faults[n] = m.minor_faults;
  }
  ASSERT_GT(faults[0], 0);
  // Some 6,000 pings of a few hundred bytes each, twice over as the list
  // grows: some 2,000 pages. Copied at every step of 128 pings: near 30,000.
  EXPECT_LT(faults[1] - faults[0], 8000) << faults[0] << " pages, then " << faults[1];
}

// The grid as worked out from the area: without -S the bin is a 101st of the
// width, in metres at the mid-latitude.
TEST_F(AttitudeOffsetFit, GridFromAreaAndBinSize) {
  const struct {
    const char *area;
    double west, east, south, north;
    double binsize;  // 0: not given
  } cases[] = {
      {"-R-0.1/0.1/59.9/60.1", -0.1, 0.1, 59.9, 60.1, 0.0},
      {"-R10/12/-5/-4", 10.0, 12.0, -5.0, -4.0, 0.0},
      {"-R10/12/-5/-4", 10.0, 12.0, -5.0, -4.0, 5000.0},
      {"-R10/12/-5/-4.99", 10.0, 12.0, -5.0, -4.99, 5000.0},  // less than one bin high
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-I" + em710(), "-F58", c.area};
    char text[128];
    if (c.binsize > 0.0) {
      std::snprintf(text, sizeof text, "-S%g", c.binsize);
      args.push_back(text);
    }
    SCOPED_TRACE(args.back());
    double mtodeglon = 0.0, mtodeglat = 0.0;
    qz_coor_scale(0, 0.5 * (c.south + c.north), &mtodeglon, &mtodeglat);
    const double bin = c.binsize > 0.0 ? c.binsize : (c.east - c.west) / 101.0 / mtodeglon;
    double dx = bin * mtodeglon, dy = bin * mtodeglat;
    const int nx = static_cast<int>((c.east - c.west) / dx) + 1;
    const int ny = static_cast<int>((c.north - c.south) / dy) + 1;
    if (nx > 1 && ny > 1) {
      dx = (c.east - c.west) / (nx - 1);
      dy = (c.north - c.south) / (ny - 1);
    }
    std::snprintf(text, sizeof text, "Binsize: %f meters\n  longitude: %f\n  latitude:  %f\n", bin, dx, dy);
    const std::string spacing = text;
    std::snprintf(text, sizeof text, "Grid dimensions:\n  longitude: %d\n  latitude:  %d\n", nx, ny);
    const std::string dims = text;

    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(spacing), std::string::npos) << spacing << r.err;
    EXPECT_NE(r.err.find(dims), std::string::npos) << dims << r.err;
  }
}

TEST_F(AttitudeOffsetFit, AreaWithoutWidthIsRefusedUnlessBinSizeGiven) {
  auto r = run({"-I" + em710(), "-F58", "-R5/5/60/60"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("Attitudeoffsetfit cannot make bins"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("total pings processed"), std::string::npos);
  EXPECT_EQ(r.err.find("nan"), std::string::npos);

  r = run({"-I" + em710(), "-F58", "-R5/5/60/60", "-S10"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Grid dimensions:\n  longitude: 1\n  latitude:  1\n"), std::string::npos) << r.err;
}

// Null and flagged beams count among the soundings; a datalist adds its files.
TEST_F(AttitudeOffsetFit, FlaggedAndNullBeamsCountInADatalist) {
  std::vector<swath71::Ping> pings;
  for (int p = 0; p < 3; ++p) {
    pings.push_back(swath71::make_ping(1.7e9 + p, 8, 0));
    pings.back().flags[0] = static_cast<char>(QZ_FLAG_NULL);
    pings.back().flags[1] = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
  }
  ASSERT_TRUE(swath71::write(dir.path("a.fbt"), pings));
  ASSERT_TRUE(swath71::write(dir.path("b.fbt"), pings));
  std::ofstream(dir.path("survey.qz-1")) << "a.fbt 71\nb.fbt 71\n";
  const auto r = run({"-Isurvey.qz-1", "-F-1", "-R-123/-121/35/37"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("6 total pings processed\n48 total soundings processed\n"), std::string::npos) << r.err;
}

TEST_F(AttitudeOffsetFit, OptionShownInUsageButNotAcceptedIsUnknown) {
  const auto r = run({"-B"});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("unknown option -- B"), std::string::npos);
  EXPECT_NE(r.err.find("usage: attitudeoffsetfit [-Fformat"), std::string::npos);
  EXPECT_NE(r.err.find("Program <Attitudeoffsetfit> Terminated"), std::string::npos);
}

}  // namespace

}  // namespace test_attitudeoffsetfit
