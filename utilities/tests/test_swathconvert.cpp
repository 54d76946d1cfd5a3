// swathconvert: every shared sample into the generic format and back
// through the library; a vendor file to GSF keeps every sounding; pairs that
// cannot be converted are refused without leaving an output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "qzu_run.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "swath_samples.hpp"

namespace test_swathconvert {

namespace {

namespace fs = std::filesystem;

struct Ping {
  double time_d, lon, lat, sonardepth;
  std::vector<unsigned char> flags;
  std::vector<double> bath, across, along;
};

std::vector<Ping> pings(const std::string &path, int format) {
  std::vector<Ping> out;
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 1, 1, 0, 0, 0, 0}, etime[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *sonar = nullptr;
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime, etime, 0.0, 1.0e9, &sonar, &btime_d, &etime_d, &nb,
                   &na, &ns, &error) != QZ_SUCCESS) {
    ADD_FAILURE() << "cannot read " << path << " as format " << format;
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
    if (kind != QZ_DATA_DATA) continue;
    Ping p{time_d, lon, lat, sonardepth, {}, {}, {}, {}};
    for (int i = 0; i < nbath; ++i) {
      p.flags.push_back(static_cast<unsigned char>(flag[i]));
      p.bath.push_back(bath[i]);
      p.across.push_back(across[i]);
      p.along.push_back(along[i]);
    }
    out.push_back(std::move(p));
  }
  qz_close(0, &sonar, &error);
  return out;
}

// Same pings, times, positions and soundings, to `tolerance` in depths and
// distances; format 71 keeps a ping's depths and distances in 16-bit steps
// of a 30000th of the largest, which can be coarser.
void expect_same(const std::vector<Ping> &a, const std::vector<Ping> &b, double fixed) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("ping " + std::to_string(i));
    double largest = 0.0;
    for (std::size_t j = 0; j < a[i].flags.size(); ++j)
      largest = std::max({largest, std::fabs(a[i].bath[j]), std::fabs(a[i].across[j]), std::fabs(a[i].along[j])});
    const double tolerance = std::max(fixed, 1.5 * largest / 30000.0);
    EXPECT_NEAR(a[i].time_d, b[i].time_d, 1.0e-5);
    EXPECT_NEAR(a[i].lon, b[i].lon, 1.0e-7);
    EXPECT_NEAR(a[i].lat, b[i].lat, 1.0e-7);
    EXPECT_NEAR(a[i].sonardepth, b[i].sonardepth, 0.01);
    ASSERT_EQ(a[i].flags.size(), b[i].flags.size());
    for (std::size_t j = 0; j < a[i].flags.size(); ++j) {
      EXPECT_EQ(a[i].flags[j], b[i].flags[j]) << j;
      if (a[i].flags[j] == QZ_FLAG_NULL) continue;
      EXPECT_NEAR(a[i].bath[j], b[i].bath[j], tolerance) << j;
      EXPECT_NEAR(a[i].across[j], b[i].across[j], tolerance) << j;
      EXPECT_NEAR(a[i].along[j], b[i].along[j], tolerance) << j;
    }
  }
}

TEST(Swathconvert, EverySampleToTheGenericFormatAndBack) {
  for (const samples::Sample &s : samples::all()) {
    SCOPED_TRACE(s.relative);
    qzu::test::TempDir dir;
    for (const bool bathymetry_only : {false, true}) {
      const std::string out = dir.path(bathymetry_only ? "sample.fbt" : "sample.qz71");
      std::vector<std::string> args = {"-F", std::to_string(s.format) + "/71", "-I", samples::path(s.relative), "-O",
                                       out};
      if (bathymetry_only) args.push_back("-D");
      const auto r = samples::run(dir, "swathconvert", args);
      ASSERT_EQ(r.status, 0) << r.err;
      const auto original = pings(samples::path(s.relative), s.format);
      EXPECT_EQ(static_cast<int>(original.size()), s.pings);
      expect_same(original, pings(out, QZF_QZVRTAIH), 0.0015);
      EXPECT_EQ(fs::status(out).permissions() & fs::perms::others_read, fs::perms::others_read);
    }
  }
}

TEST(Swathconvert, VendorFileToGsfKeepsEverySounding) {
  qzu::test::TempDir dir;
  for (const char *sample : {"all/em710_g.all", "all/em2045_a_y.all"}) {
    SCOPED_TRACE(sample);
    const std::string gsf = dir.path("out.gsf"), back = dir.path("back.qz71");
    auto r = samples::run(dir, "swathconvert", {"-F58/121", "-I", samples::path(sample), "-O", gsf});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto original = pings(samples::path(sample), QZF_EM710RAW);
    expect_same(original, pings(gsf, QZF_GSFGENMB), 0.01);
    r = samples::run(dir, "swathconvert", {"-F121/71", "-I", gsf, "-O", back});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same(original, pings(back, QZF_QZVRTAIH), 0.01);
  }
}

TEST(Swathconvert, SameSystemCopiesWholeRecords) {
  qzu::test::TempDir dir;
  const struct {
    const char *sample;
    int from, to;
  } cases[] = {{"all/em710_g.all", 58, 59}, {"gsf/gsf3_06_4pings.gsf", 121, 121}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string out = dir.path("copy");
    const auto r = samples::run(
        dir, "swathconvert",
        {"-F" + std::to_string(c.from) + "/" + std::to_string(c.to), "-I", samples::path(c.sample), "-O", out});
    ASSERT_EQ(r.status, 0) << r.err;
    expect_same(pings(samples::path(c.sample), c.from), pings(out, c.to), 0.01);
    fs::remove(out);
  }
}

TEST(Swathconvert, RefusedPairsLeaveNothing) {
  qzu::test::TempDir dir;
  const std::string all = samples::copy(dir, "all/em710_g.all");
  ASSERT_EQ(samples::run(dir, "swathconvert", {"-F58/121", "-I", all, "-O", dir.path("g.gsf")}).status, 0);
  fs::remove(dir.path("g.gsf.inf"));
  const std::string gsf = dir.path("g.gsf");
  const struct {
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      // A vendor format needs records no other system has.
      {{"-F121/58", "-I", gsf, "-O", dir.path("out.all")}, "cannot convert format 121 to format 58"},
      {{"-F58/88", "-I", all, "-O", dir.path("out.s7k")}, "cannot convert format 58 to format 88"},
      {{"-F58/71", "-I", all, "-O", all}, "will not write its output over its input"},
      {{"-F58/71", "-I", dir.path("missing.all"), "-O", dir.path("out.qz71")}, "not initialized for reading"},
      {{"-F58/9999", "-I", all, "-O", dir.path("out.qz71")}, "cannot convert format 58 to format 9999"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = samples::run(dir, "swathconvert", c.args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  std::vector<std::string> left;
  for (const auto &entry : fs::directory_iterator(dir.path())) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"em710_g.all", "g.gsf"}));
  EXPECT_EQ(qzu::test::read_file(all), qzu::test::read_file(samples::path("all/em710_g.all")));
}

}  // namespace

}  // namespace test_swathconvert
