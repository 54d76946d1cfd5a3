// swathstats run on every shared sample: the info file it leaves is read
// back by the library, and its counts agree with readings made without our
// readers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "all_datagrams.hpp"
#include "qzu_run.hpp"
#include "sonarcore/qz_info.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "swath71.hpp"
#include "swath_samples.hpp"

namespace test_swathstats {

namespace {

namespace fs = std::filesystem;

// The first look the README promises after a build, with the build folder
// named from the checkout or by its full path (as BUILD_DIR may be).
TEST(Swathstats, DemoScriptRunsWithTheBuildFolderNamedEitherWay) {
  qzu::test::TempDir dir;
  const fs::path build = fs::path(QZ_BIN_DIR).parent_path();
  const std::string sample = std::string(QZ_TESTDATA_DIR) + "/all/em710_g.all";
  for (const fs::path &build_dir : {build, fs::relative(build, QZ_SOURCE_DIR)}) {
    SCOPED_TRACE(build_dir.string());
    qzu::test::RunOptions options;
    options.env = {{"BUILD_DIR", build_dir.string()}, {"HOME", dir.path()}};
    const auto r = qzu::test::run("/bin/bash", {std::string(QZ_SOURCE_DIR) + "/scripts/demo.sh", sample}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Number of Good Beams:        4000 100.00%"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("129.0   1772 ####"), std::string::npos) << r.out;
  }
}

// Installed as the README says, the programs start from the installed
// folder and find the libraries installed beside them.
TEST(Swathstats, InstalledProgramRunsFromItsPrefix) {
  qzu::test::TempDir dir;
  const std::string build = fs::path(QZ_BIN_DIR).parent_path().string();
  const auto install = qzu::test::run("/usr/bin/env", {"cmake", "--install", build, "--prefix", dir.path("prefix")});
  ASSERT_EQ(install.status, 0) << install.err;
  qzu::test::RunOptions options;
  options.env = {{"HOME", dir.path()}};
  const auto r = qzu::test::run(dir.path("prefix/bin/swathstats"),
                                {"-I", std::string(QZ_TESTDATA_DIR) + "/all/em710_g.all"}, options);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Number of Good Beams:        4000 100.00%"), std::string::npos) << r.out;
}

TEST(Swathstats, InfoFileReadsBackWithIndependentCounts) {
  for (const samples::Sample &s : samples::all()) {
    SCOPED_TRACE(s.relative);
    qzu::test::TempDir dir;
    const std::string file = samples::copy(dir, s.relative);
    const auto r = samples::run(dir, "swathstats",
                                {"-F", std::to_string(s.format), "-I", file, "-G", "-N", "-O", "-M10/10"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");  // with -O the summary goes to the file only
    qz_info info;
    int error = 0;
    ASSERT_EQ(qz_get_info(0, file.c_str(), &info, 0, &error), QZ_SUCCESS);
    EXPECT_EQ(info.nrecords, s.pings);
    if (s.soundings >= 0) {
      EXPECT_EQ(info.nbeams_bath_total, s.soundings);
    }
    if (s.good >= 0) {
      EXPECT_EQ(info.nbeams_bath_good, s.good);
    }
    EXPECT_EQ(info.nbeams_bath_good + info.nbeams_bath_zero + info.nbeams_bath_flagged, info.nbeams_bath_total);
    EXPECT_EQ(info.nbeams_amp_good + info.nbeams_amp_zero + info.nbeams_amp_flagged, info.nbeams_amp_total);
    EXPECT_EQ(info.npixels_ss_good + info.npixels_ss_zero + info.npixels_ss_flagged, info.npixels_ss_total);
    if (s.pings == 0) {
      EXPECT_EQ(info.time_start, 0.0);
      continue;
    }
    EXPECT_GT(info.time_start, 0.0);
    EXPECT_GE(info.time_end, info.time_start);
    EXPECT_NEAR(info.time_total, (info.time_end - info.time_start) / 3600.0, 1.0e-4);
    for (auto [lo, v, hi] : {std::tuple{info.lon_min, info.lon_start, info.lon_max},
                             std::tuple{info.lon_min, info.lon_end, info.lon_max},
                             std::tuple{info.lat_min, info.lat_start, info.lat_max},
                             std::tuple{info.lat_min, info.lat_end, info.lat_max},
                             std::tuple{info.sonardepth_min, info.sonardepth_start, info.sonardepth_max}}) {
      EXPECT_LE(lo, v + 1.0e-6);
      EXPECT_LE(v, hi + 1.0e-6);
    }
    if (info.nbeams_bath_good > 0) {
      EXPECT_LT(info.depth_min, info.depth_max);
    }
    if (info.depth_start != 0.0) {  // 0: the first ping has no good sounding
      EXPECT_LE(info.depth_min, info.depth_start);
      EXPECT_GE(info.depth_max, info.depth_start);
    }
    // The mask marks where the data lie: bounds about the first fix are in,
    // bounds a degree away are out.
    bool in = false;
    const double near[4] = {info.lon_start - 1.0e-3, info.lon_start + 1.0e-3, info.lat_start - 1.0e-3,
                            info.lat_start + 1.0e-3};
    ASSERT_EQ(qz_check_info(0, file.c_str(), 0, near, &in, &error), QZ_SUCCESS);
    EXPECT_TRUE(in);
    const double away[4] = {info.lon_max + 1.0, info.lon_max + 2.0, info.lat_min, info.lat_max};
    ASSERT_EQ(qz_check_info(0, file.c_str(), 0, away, &in, &error), QZ_SUCCESS);
    EXPECT_FALSE(in);
  }
}

// The first and last ping times are those of the first and last depth
// datagrams, and the README's figures for this sample hold.
TEST(Swathstats, Em710SampleAsItsReadmeDescribesIt) {
  qzu::test::TempDir dir;
  const std::string file = samples::copy(dir, "all/em710_g.all");
  const auto r = samples::run(dir, "swathstats", {"-I", file});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Number of Records:                          10\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  Number of Good Beams:        4000 100.00%\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Time:  12 14 2017 16:50:49.381000  JD348\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Time:  12 14 2017 16:50:54.094000  JD348\n"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(file + ".inf"));  // without -O nothing is written
}

TEST(Swathstats, FailuresLeaveNoInfoFile) {
  qzu::test::TempDir dir;
  const struct {
    std::vector<std::string> args;
    int status;
    const char *message;
  } cases[] = {
      {{"-F58", "-I", dir.path("missing.all"), "-O"}, QZ_ERROR_OPEN_FAIL, "not initialized for reading"},
      {{"-F58", "-O"}, 9, "needs an input file"},
      {{"-F58", "-I", dir.path("x.all"), "-M0/10"}, 9, "-M nx/ny"},
      {{"-F58", "-I", dir.path("x.all"), "-M61/10"}, 9, "-M nx/ny"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = samples::run(dir, "swathstats", c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("Number of Records"), std::string::npos);
  }
  for (const auto &entry : fs::directory_iterator(dir.path())) ADD_FAILURE() << entry.path();
}

// A damaged ping whose across-track distances are out of all measure puts
// its beams at no place (NaN); the coverage mask leaves them out and keeps
// the other pings' cells.
TEST(Swathstats, BeamsAtNoPlaceCoverNoCell) {
  qzu::test::TempDir dir;
  std::vector<swath71::Ping> pings;
  for (int k = 0; k < 4; ++k) pings.push_back(swath71::make_ping(1.6e9 + k, 5, 0));
  pings[2].across_step = 1.0e300;
  const std::string path = dir.path("nowhere.qz71");
  ASSERT_TRUE(swath71::write(path, pings));
  const auto r = samples::run(dir, "swathstats", {"-F71", "-I", path, "-M10/10"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto mask = r.out.find("CM dimensions: 10 10\n");
  ASSERT_NE(mask, std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" 1", mask + 20), std::string::npos) << r.out;
}

// A line across the date line is as long as the same line anywhere else:
// its step from 179.99 to -179.99 (or from 180 to -180) is metres, not the
// world's circumference.
TEST(Swathstats, TrackAcrossTheDateLineIsMeasuredTheShortWay) {
  const struct {
    const char *name;
    double lon0, step;  // degrees; longitudes past 180 are written as west
  } cases[] = {
      {"eastward", 179.9999, 0.00002},
      {"westward", -179.9999, -0.00002},
      {"on the line", 180.0, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    qzu::test::TempDir dir;
    double length[2] = {};
    for (int shifted = 0; shifted < 2; ++shifted) {
      std::vector<swath71::Ping> pings;
      for (int k = 0; k < 12; ++k) {
        swath71::Ping p = swath71::make_ping(1.6e9 + k, 5, 0);
        double lon = c.lon0 + k * c.step + (shifted ? -180.0 : 0.0);
        if (c.step == 0.0 && k % 2 == 1) lon = -lon;
        p.lon = lon > 180.0 ? lon - 360.0 : lon < -180.0 ? lon + 360.0 : lon;
        p.lat = -17.0 + k * 0.00001;
        pings.push_back(p);
      }
      const std::string path = dir.path(shifted ? "greenwich.qz71" : "pacific.qz71");
      ASSERT_TRUE(swath71::write(path, pings));
      const auto r = samples::run(dir, "swathstats", {"-F71", "-I", path, "-O"});
      ASSERT_EQ(r.status, 0) << r.err;
      qz_info info;
      int error = 0;
      ASSERT_EQ(qz_get_info(0, path.c_str(), &info, 0, &error), QZ_SUCCESS);
      length[shifted] = info.dist_total;
    }
    EXPECT_NEAR(length[0], length[1], 1e-4);
    EXPECT_LT(length[0], 0.1);
  }
}

// Beams just past 180 (or 0 in 0 to 360) are counted in the convention the
// fixes are read in: the file's longitudes lie within its range.
TEST(Swathstats, BeamsPastTheDateLineAreInTheConvention) {
  const struct {
    const char *name;
    int lonflip;          // -G for 0, the user's defaults for 1
    double lon, heading;  // beams reach 20 m either side, east heading north
    double lo, hi;        // where the file's longitudes lie
  } cases[] = {
      {"-180 to 180", 0, 179.99999, 0.0, -180.0, 180.0},
      {"0 to 360", 1, 0.00001, 180.0, 0.0, 360.0},
      {"away from the line", 0, 10.0, 0.0, 9.9997, 10.0003},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    qzu::test::TempDir dir;
    std::vector<swath71::Ping> pings;
    for (int k = 0; k < 3; ++k) {
      swath71::Ping p = swath71::make_ping(1.6e9 + k, 5, 0);
      p.lon = c.lon;
      p.lat = -17.0 + k * 0.00001;
      p.heading = c.heading;
      pings.push_back(p);
    }
    const std::string path = dir.path("line.qz71");
    ASSERT_TRUE(swath71::write(path, pings));
    std::vector<std::string> args = {"-F71", "-I", path, "-O"};
    if (c.lonflip == 0)
      args.push_back("-G");
    else
      qzu::test::write_file(dir.path(".sonarcore_defaults"), "lonflip: 1\n");
    const auto r = samples::run(dir, "swathstats", args);
    ASSERT_EQ(r.status, 0) << r.err;
    qz_info info;
    int error = 0;
    ASSERT_EQ(qz_get_info(0, path.c_str(), &info, c.lonflip, &error), QZ_SUCCESS);
    EXPECT_GE(info.lon_min, c.lo);
    EXPECT_LE(info.lon_max, c.hi);
    EXPECT_LT(info.lon_min, info.lon_max);
  }
}

// A survey too long for its coverage points to be held gets its mask from a
// second read: the same mask as a short survey over the same ground, and no
// more memory for its length.
TEST(Swathstats, CoverageMaskOfALongSurveyTakesNoMemoryPerPing) {
  qzu::test::TempDir dir;
  const auto survey = [&dir](const std::string &name, int count) {
    std::vector<swath71::Ping> pings;
    for (int k = 0; k < count; ++k) {
      swath71::Ping p = swath71::make_ping(1.6e9 + k, 5, 0);
      p.lon = -122.0 + (k % 50) * 1.0e-4;  // the same line, run again and again
      p.lat = 36.0 + (k % 50) * 0.5e-4;
      pings.push_back(p);
    }
    const std::string path = dir.path(name);
    EXPECT_TRUE(swath71::write(path, pings));
    return path;
  };
  qzu::test::RunOptions options;
  options.env = {{"HOME", dir.path()}};
  struct Run {
    std::string mask;
    long peak_kb = -1;
  };
  const auto run = [&options](const std::string &path) {
    const auto m = qzu::test::run_measured("swathstats", {"-F71", "-I", path, "-M20/20"}, options);
    EXPECT_EQ(m.result.status, 0) << m.result.err;
    const auto at = m.result.out.find("\nCoverage Mask:\n");
    return Run{at == std::string::npos ? std::string() : m.result.out.substr(at), m.peak_kb};
  };
  const std::string long_line = survey("long.qz71", 40000);
  const Run a = run(survey("short.qz71", 50)), b = run(long_line);
  EXPECT_NE(a.mask.find("CM:    1"), std::string::npos) << a.mask;
  EXPECT_EQ(b.mask, a.mask);
  // Standard input reads once only: there the points are all kept.
  qzu::test::RunOptions piped = options;
  piped.input = qzu::test::read_file(long_line);
  const auto c = qzu::test::run("swathstats", {"-F71", "-I", "/dev/stdin", "-M20/20"}, piped);
  ASSERT_EQ(c.status, 0) << c.err;
  const auto at = c.out.find("\nCoverage Mask:\n");
  EXPECT_EQ(at == std::string::npos ? std::string() : c.out.substr(at), a.mask);
  // A file still being logged grows between the two reads: the mask is
  // that of the pings the first read counted.
  const std::string live = dir.path("live.qz71");
  std::filesystem::copy_file(long_line, live);
  const auto growing = qzu::test::failing_disk(
      dir.path(), {{"FAILING_DISK_GROW", live}, {"FAILING_DISK_GROW_FROM", survey("more.qz71", 100)}});
  const auto g = qzu::test::run("swathstats", {"-F71", "-I", live, "-M20/20"}, growing);
  ASSERT_EQ(g.status, 0) << g.err;
  EXPECT_GT(std::filesystem::file_size(live), std::filesystem::file_size(long_line)) << "the shim did not grow it";
  const auto grown_at = g.out.find("\nCoverage Mask:\n");
  EXPECT_EQ(grown_at == std::string::npos ? std::string() : g.out.substr(grown_at), a.mask);
  ASSERT_GT(a.peak_kb, 0);
  // 40,000 pings of 18 points each would be 11 MB held.
  EXPECT_LT(b.peak_kb - a.peak_kb, 6 * 1024) << a.peak_kb << " kB, then " << b.peak_kb << " kB";
}

// An entry's parameter file names its processed file, which the list takes
// in its place ($PROCESSED, or a P: entry). Only then is it read: read for
// every entry of a plain list, a processed survey's parameter files would
// cost a reading each for nothing.
TEST(Swathstats, ParameterFilesAreReadOnlyWhereTheListTakesProcessedFiles) {
  const struct {
    const char *name;
    const char *list;
    int par_reads;
    int records;  // 4 a raw file, 6 a processed one
  } cases[] = {
      {"raw files", "a.qz71 71\nb.qz71 71\n", 0, 8},
      {"processed files", "$PROCESSED\na.qz71 71\nb.qz71 71\n", 2, 12},
      {"one processed entry", "P:a.qz71 71\nb.qz71 71\n", 1, 10},
      {"one raw entry of processed files", "$PROCESSED\nR:a.qz71 71\nb.qz71 71\n", 1, 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    qzu::test::TempDir dir;
    for (const char *name : {"a", "b"}) {
      const std::string raw = dir.path(std::string(name) + ".qz71");
      for (const auto &[path, count] : {std::pair{raw, 4}, std::pair{dir.path(std::string(name) + "p.qz71"), 6}}) {
        std::vector<swath71::Ping> pings;
        for (int k = 0; k < count; ++k) pings.push_back(swath71::make_ping(1.6e9 + k, 5, 0));
        ASSERT_TRUE(swath71::write(path, pings));
      }
      qzu::test::write_file(raw + ".par", std::string("OUTFILE ") + name + "p.qz71\n");
    }
    qzu::test::write_file(dir.path("survey.qz-1"), c.list);
    auto options = qzu::test::failing_disk(dir.path(), {{"FAILING_DISK_OPENED", dir.path("opened.log")}});
    const auto r = qzu::test::run("swathstats", {"-F-1", "-I", dir.path("survey.qz-1")}, options);
    ASSERT_EQ(r.status, 0) << r.err;
    int par_reads = 0;
    std::istringstream log(qzu::test::read_file(dir.path("opened.log")));
    for (std::string line; std::getline(log, line);) par_reads += line.ends_with(".par");
    EXPECT_EQ(par_reads, c.par_reads);
    const auto at = r.out.find("Number of Records:");
    int records = -1;
    ASSERT_NE(at, std::string::npos) << r.out;
    std::sscanf(r.out.c_str() + at, "Number of Records: %d", &records);
    EXPECT_EQ(records, c.records);
  }
}

TEST(Swathstats, HelpAndVersion) {
  qzu::test::TempDir dir;
  for (const char *flag : {"-H", "--help"}) {
    const auto r = samples::run(dir, "swathstats", {flag});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("usage: swathstats -F format -I file"), std::string::npos) << r.out;
  }
  const auto r = samples::run(dir, "swathstats", {"-V", "-I", samples::path("gsf/comment.gsf")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Program SWATHSTATS"), std::string::npos);
  EXPECT_NE(r.out.find("Number of Records:                           0\n"), std::string::npos) << r.out;
}

}  // namespace

}  // namespace test_swathstats
