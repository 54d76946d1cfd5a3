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

struct Fix {
  double time_d, lon, lat;
};

// Survey records of a file as the library reads them.
std::vector<Fix> fixes(const std::string &path, int format) {
  std::vector<Fix> out;
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 1, 1, 0, 0, 0, 0}, etime[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *sonar = nullptr;
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime, etime, 0.0, 1.0e9, &sonar, &btime_d, &etime_d, &nb,
                   &na, &ns, &error) != QZ_SUCCESS) {
    ADD_FAILURE() << "cannot read " << path;
    return out;
  }
  char *flag = nullptr;
  double *bath = nullptr, *across = nullptr, *along = nullptr, *amp = nullptr, *ss = nullptr, *ssx = nullptr,
         *ssl = nullptr;
  qz_register_array(0, sonar, QZ_ARRAYTYPE_BATH, 1, reinterpret_cast<void **>(&flag), &error);
  for (double **a : {&bath, &across, &along})
    qz_register_array(0, sonar, QZ_ARRAYTYPE_BATH, sizeof(double), reinterpret_cast<void **>(a), &error);
  qz_register_array(0, sonar, QZ_ARRAYTYPE_AMP, sizeof(double), reinterpret_cast<void **>(&amp), &error);
  for (double **a : {&ss, &ssx, &ssl})
    qz_register_array(0, sonar, QZ_ARRAYTYPE_SS, sizeof(double), reinterpret_cast<void **>(a), &error);
  std::vector<char> comment(QZ_COMMENT_MAXLINE);
  for (;;) {
    void *store = nullptr;
    int kind = 0, t[7] = {}, nbath = 0, namp = 0, nss = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
    error = 0;
    qz_get_all(0, sonar, &store, &kind, t, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude, &sonardepth,
               &nbath, &namp, &nss, flag, bath, amp, across, along, ss, ssx, ssl, comment.data(), &error);
    if (error > 0) break;
    if (kind == QZ_DATA_DATA) out.push_back({time_d, lon, lat});
  }
  qz_close(0, &sonar, &error);
  return out;
}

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
    const std::vector<Fix> original = fixes(samples::path(s.relative), s.format);
    const std::vector<Fix> listed = fixes(fnv, QZF_QZPRONAV);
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
