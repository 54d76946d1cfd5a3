// swathtable: the navigation companion of every shared sample reads back
// through the processed navigation format; the slope and per-sounding
// listings on a small format-71 file whose geometry is known.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "qzu_run.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "swath71.hpp"
#include "swath_samples.hpp"

namespace test_swathtable {

namespace {

using samples::read_pings;

std::vector<std::vector<std::string>> words(const std::string &text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    lines.emplace_back();
    for (std::string word; w >> word;) lines.back().push_back(word);
  }
  return lines;
}

TEST(Swathtable, NavigationCompanionReadsBackAsProcessedNavigation) {
  for (const samples::Sample &s : samples::all()) {
    if (s.pings == 0) continue;
    SCOPED_TRACE(s.relative);
    qzu::test::TempDir dir;
    const std::string fnv = dir.path("sample.fnv");
    const auto r = samples::run(dir, "swathtable",
                                {"-F", std::to_string(s.format), "-I", samples::path(s.relative), "-O",
                                 "tMXYHScRPr=X=Y+X+Y", "-UN"},
                                fnv);
    ASSERT_EQ(r.status, 0) << r.err;
    const auto original = read_pings(samples::path(s.relative), s.format);
    const auto listed = read_pings(fnv, QZF_QZPRONAV);
    ASSERT_EQ(listed.size(), original.size());
    ASSERT_EQ(static_cast<int>(listed.size()), s.pings);
    for (std::size_t i = 0; i < listed.size(); ++i) {
      EXPECT_NEAR(listed[i].time_d, original[i].time_d, 1.0e-6) << i;
      EXPECT_NEAR(listed[i].lon, original[i].lon, 1.0e-6) << i;
      EXPECT_NEAR(listed[i].lat, original[i].lat, 1.0e-6) << i;
    }
    // Nineteen columns: the time twice, position with six decimals, the
    // rest with two.
    const auto lines = words(qzu::test::read_file(fnv));
    ASSERT_EQ(lines.size(), listed.size());
    for (const auto &l : lines) {
      ASSERT_EQ(l.size(), 19u);
      EXPECT_EQ(l[0].size(), 4u);
      EXPECT_EQ(l[5].size(), 9u);  // ss.ssssss
      for (std::size_t k = 6; k < 19; ++k) {
        const std::size_t decimals = l[k].size() - l[k].find('.') - 1;
        EXPECT_EQ(decimals, k < 9 ? 6u : 2u) << k;
      }
    }
  }
}

// depths 100 + beam at across-track 10 m x (beam - beams/2): the seafloor
// deepens 1 m per 10 m to starboard.
TEST(Swathtable, SlopeAndSoundingsOfAKnownPing) {
  qzu::test::TempDir dir;
  const std::string file = dir.path("tilt.qz71");
  std::vector<swath71::Ping> pings = {swath71::make_ping(1.6e9, 11, 0), swath71::make_ping(1.6e9 + 1, 11, 0),
                                      swath71::make_ping(1.6e9 + 2, 1, 0)};
  pings[1].flags[0] = static_cast<char>(QZ_FLAG_FLAG | QZ_FLAG_MANUAL);
  pings[1].flags[1] = static_cast<char>(QZ_FLAG_NULL);
  ASSERT_TRUE(swath71::write(file, pings));

  const auto mar = samples::run(dir, "swathtable", {"-I", file, "-F71", "-OMAR"});
  ASSERT_EQ(mar.status, 0) << mar.err;
  const auto rows = words(mar.out);
  ASSERT_EQ(rows.size(), 2u) << mar.out;  // the one-beam ping has no slope
  const double slope = std::atan(0.1) * 180.0 / M_PI;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 3u);
    EXPECT_NEAR(std::stod(rows[i][0]), 1.6e9 + static_cast<double>(i), 1.0e-6);
    EXPECT_NEAR(std::stod(rows[i][1]), slope, 1.0e-3);
  }

  const struct {
    const char *filter;
    std::size_t lines;
  } filters[] = {{"-Bg", 11 + 9 + 1}, {"-Bf", 1}, {"-Ba", 11 + 10 + 1}};
  for (const auto &f : filters) {
    SCOPED_TRACE(f.filter);
    const auto r = samples::run(dir, "swathtable", {"-I", file, "-F71", "-OUbxzf", f.filter});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = words(r.out);
    EXPECT_EQ(lines.size(), f.lines);
    for (const auto &l : lines) {
      ASSERT_EQ(l.size(), 5u);
      const int beam = std::stoi(l[1]);
      const int beams = std::stod(l[0]) < 1.6e9 + 2 ? 11 : 1;
      EXPECT_NEAR(std::stod(l[2]), 10.0 * (beam - beams / 2), 0.01);
      EXPECT_NEAR(std::stod(l[3]), 100.0 + beam, 0.01);
    }
  }
  // On beam lines X and Y are the sounding's position: the ping heads 45
  // degrees, so the starboard beams lie south-east of the fix.
  const auto xy = samples::run(dir, "swathtable", {"-I", file, "-F71", "-OXYx"});
  const auto lines = words(xy.out);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_GT(std::stod(lines[10][0]), -122.0);
  EXPECT_LT(std::stod(lines[10][1]), 36.0);
}

// Values far past any survey's (a damaged record's) are written in full,
// each on its own line: the longest fixed text of a double is 309 digits.
TEST(Swathtable, ValuesOfEveryMagnitudeAreWrittenWhole) {
  qzu::test::TempDir dir;
  const std::string file = dir.path("far.qz71");
  std::vector<swath71::Ping> pings = {swath71::make_ping(1.6e9, 3, 0), swath71::make_ping(1.6e9 + 1, 3, 0)};
  pings[0].lon = 1e60;
  pings[1].lon = -1.5e300;
  ASSERT_TRUE(swath71::write(file, pings));
  const auto r = samples::run(dir, "swathtable", {"-I", file, "-F71", "-OXU", "-Ba"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = words(r.out);
  ASSERT_EQ(rows.size(), 2u) << r.out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 2u) << r.out;
    EXPECT_EQ(std::stod(rows[i][0]), pings[i].lon);
    EXPECT_EQ(rows[i][0].size(), rows[i][0].find('.') + 10) << rows[i][0];
  }
}

TEST(Swathtable, RefusesWhatItDoesNotKnow) {
  qzu::test::TempDir dir;
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {{"-I", samples::path("all/em710_g.all"), "-OXYQ"}, "does not know the fields"},
      {{"-I", samples::path("all/em710_g.all"), "-O=H"}, "does not know the fields"},
      {{"-I", samples::path("all/em710_g.all"), "-UX"}, "-UN"},
      {{"-I", samples::path("all/em710_g.all"), "-Bq"}, "-Bg"},
      {{"-OXY"}, "needs an input file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = samples::run(dir, "swathtable", c.args);
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace

}  // namespace test_swathtable
