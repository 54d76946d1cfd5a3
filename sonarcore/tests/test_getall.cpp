// Record-by-record reading and writing over the scripted test format:
// distance and speed, the limit tests and their notices, the longitude
// convention, non-survey records, end of data, array growth and clearing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "qz_scripted_driver.hpp"
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_getall {

namespace sd = qz::test::scripted;

namespace {

// Latitude that lies `metres` north of the equator by the library's scale.
double lat_north_of_equator(double metres) {
  double lat = 0.0, mlon = 0.0, mlat = 0.0;
  for (int i = 0; i < 5; i++) {
    qz_coor_scale(0, lat, &mlon, &mlat);
    lat = metres * mlat;
  }
  return lat;
}

int notice(void *p, int id) {
  int list[QZ_NOTICE_COUNT] = {0};
  qz_notice_get_list(0, p, list);
  return list[id];
}

// Opens a file under the repository root (or at an absolute path) as programs
// do (the whole world, a century, no speed or gap limit); null when it does
// not open. `told` gets the
// maxima opening tells the caller.
void *open_in_repo(const std::string &relative, int format, int (&told)[3], int lonflip = 0) {
  const std::string path = relative.starts_with("/") ? relative : std::string(QZ_SOURCE_DIR) + "/" + relative;
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1962, 1, 1, 0, 0, 0, 0}, etime_i[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *ptr = nullptr;
  double btime_d = 0, etime_d = 0;
  int error = 0;
  if (qz_read_init(0, path.c_str(), format, 1, lonflip, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d, &etime_d,
                   &told[0], &told[1], &told[2], &error) != QZ_SUCCESS)
    return nullptr;
  return ptr;
}

class GetAll : public ::testing::Test {
 protected:
  sd::Session &open(const std::vector<sd::Record> &recs, const sd::Options &o = {}) {
    opts = o;
    EXPECT_TRUE(sd::write_records(dir.path("f.qzs"), recs));
    session = std::make_unique<sd::Session>(dir.path("f.qzs"), sd::Session::Read, o);
    out = std::make_unique<sd::Outputs>(o);
    return *session;
  }
  qz::test::TempDir dir;
  sd::Options opts;
  std::unique_ptr<sd::Session> session;
  std::unique_ptr<sd::Outputs> out;
};

TEST_F(GetAll, DistanceAndSpeedFromThePreviousPing) {
  const double lat = lat_north_of_equator(1000.0);
  auto &s = open({sd::ping(1000.0, 0.0, 0.0, {50.0}), sd::ping(4600.0, 0.0, lat, {51.0}),
                  sd::ping(4700.0, 0.0, lat, {51.0}, 12.5)});
  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->kind, QZ_DATA_DATA);
  EXPECT_EQ(out->distance, 0.0);
  EXPECT_EQ(out->speed, 0.0);
  EXPECT_EQ(out->store, s.d().own_store);
  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_NEAR(out->distance, 1.0, 1e-6);
  EXPECT_NEAR(out->speed, 1.0, 1e-5);
  EXPECT_EQ(out->bath[0], 51.0);
  EXPECT_EQ(out->time_i[0], 1970);
  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->speed, 12.5);  // the record's own speed stays
  EXPECT_EQ(s.d().ping_count, 3);
}

// Each ping's distance uses the scale at its own latitude, whether that
// latitude repeats the previous ping's or not (the scale is remembered), and
// agrees with the cosine-based scale to a few units in the last place: at and
// around the latitudes where the remembered expansion changes, across the
// switch to the cosine near the poles, and at the poles.
TEST_F(GetAll, DistanceUsesTheScaleOfEachPingsLatitude) {
  // Latitude of a multiple of 2^-7 radians, where one expansion hands over
  // to the next.
  const auto seam = [](int k) { return k * 0x1p-7 / 0.017453292519943295; };
  // Then a ping that did not move, and the pole (the largest longitude
  // factor), left and reached again.
  const double pos[][2] = {{0.0, 10.0},
                           {0.01, 10.0},
                           {0.02, 10.0},
                           {0.02, 60.0},
                           {0.03, 60.0},
                           {0.04, 10.0},
                           {0.05, -10.0},
                           {0.06, -10.0},
                           {0.06, -10.0},
                           {0.06, 90.0},
                           {0.06, 90.0},
                           {0.07, 90.0},
                           {0.07, 89.0},
                           {0.07, 90.0},
                           {0.08, 89.0},
                           {0.09, 88.999999},
                           {0.10, 89.000001},
                           {0.11, seam(100) - 1e-9},
                           {0.12, seam(100)},
                           {0.13, seam(100) + 1e-9},
                           {0.14, seam(-3) + 0.2},
                           {0.15, seam(-3) - 0.2},
                           {0.16, seam(198) - 1e-7},
                           {179.0, seam(198) + 1e-7},
                           {-179.0, 0.0},
                           {-178.0, -seam(150)},
                           {-177.5, -89.5}};
  const int n = static_cast<int>(std::size(pos));
  std::vector<sd::Record> recs;
  for (int i = 0; i < n; i++) recs.push_back(sd::ping(1000.0 + i, pos[i][0], pos[i][1], {50.0}));
  auto &s = open(recs);
  for (int i = 0; i < n; i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
    double want = 0.0;
    if (i > 0) {
      double mlon = 0.0, mlat = 0.0;
      ASSERT_EQ(qz_coor_scale(0, pos[i][1], &mlon, &mlat), 1);
      const double dx = std::remainder(pos[i][0] - pos[i - 1][0], 360.0) / mlon,
                   dy = (pos[i][1] - pos[i - 1][1]) / mlat;
      want = 0.001 * std::sqrt(dx * dx + dy * dy);
    }
    EXPECT_NEAR(out->distance, want, 1e-14 * want);
  }
}

// The same over a sweep of latitudes from pole to pole, each reached from
// the previous ping's, near or far (so that the remembered expansion is
// sometimes new, sometimes not), with steps of either sign.
TEST_F(GetAll, DistanceAgreesWithTheCosineScaleFromPoleToPole) {
  std::vector<std::array<double, 2>> pos;
  for (int i = -90000; i <= 90000; i += 37) {
    const double lat = i * 1e-3 + (i % 3) * 3e-9;
    const double step = i % 2 == 0 ? 1e-3 : -0.37;
    pos.push_back({20.0 + step, std::clamp(lat - step / 3.0, -90.0, 90.0)});
    pos.push_back({20.0, lat});
  }
  std::vector<sd::Record> recs;
  for (size_t i = 0; i < pos.size(); i++) recs.push_back(sd::ping(1000.0 + i, pos[i][0], pos[i][1], {50.0}));
  auto &s = open(recs);
  double worst = 0.0;
  size_t worst_at = 0;
  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  for (size_t i = 1; i < pos.size(); i++) {
    ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
    double mlon = 0.0, mlat = 0.0;
    ASSERT_EQ(qz_coor_scale(0, pos[i][1], &mlon, &mlat), 1);
    const double dx = (pos[i][0] - pos[i - 1][0]) / mlon, dy = (pos[i][1] - pos[i - 1][1]) / mlat;
    const double want = 0.001 * std::sqrt(dx * dx + dy * dy);
    const double rel = std::fabs(out->distance - want) / want;
    if (rel > worst) worst = rel, worst_at = i;
  }
  EXPECT_LT(worst, 1e-14) << "at latitude " << pos[worst_at][1];
}

// A step across the date line, either way and in either convention, is as
// long as the same step anywhere else, and so is the speed from it.
TEST_F(GetAll, StepAcrossTheDateLineIsMeasuredTheShortWay) {
  const double pairs[][2] = {{179.999, -179.999}, {-179.999, 179.999}, {359.999, 0.001},
                             {0.001, 359.999},    {180.0, -180.0},     {1.0, 1.002}};
  for (const auto &p : pairs) {
    SCOPED_TRACE(p[0]);
    auto &s = open({sd::ping(1000.0, p[0], 47.0, {50.0}), sd::ping(1010.0, p[1], 47.0, {50.0})});
    ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
    ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
    double mlon = 0.0, mlat = 0.0;
    ASSERT_EQ(qz_coor_scale(0, 47.0, &mlon, &mlat), 1);
    const double want = p[0] == 180.0 ? 0.0 : 0.001 * 0.002 / mlon;
    EXPECT_NEAR(out->distance, want, 1e-9);
    EXPECT_NEAR(out->speed, want / (10.0 * 0.000277778), 1e-6);
  }
}

// A latitude beyond a pole has no scale: a ping there has no distance and no
// speed, in either hemisphere, and the next ping is measured from it as usual.
TEST_F(GetAll, NoDistanceBeyondThePoles) {
  sd::Options o;
  o.bounds[2] = -100.0;
  o.bounds[3] = 100.0;
  const double pos[][2] = {{0.0, 89.5}, {0.01, 90.5}, {0.02, -90.25}, {0.03, -89.75}};
  std::vector<sd::Record> recs;
  for (int i = 0; i < 4; i++) recs.push_back(sd::ping(1000.0 + i, pos[i][0], pos[i][1], {50.0}));
  auto &s = open(recs, o);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
    if (i < 3) {
      EXPECT_EQ(out->distance, 0.0);
      EXPECT_EQ(out->speed, 0.0);
    }
  }
  double mlon = 0.0, mlat = 0.0;
  ASSERT_EQ(qz_coor_scale(0, pos[3][1], &mlon, &mlat), 1);
  const double dx = (pos[3][0] - pos[2][0]) / mlon, dy = (pos[3][1] - pos[2][1]) / mlat;
  const double want = 0.001 * std::sqrt(dx * dx + dy * dy);
  EXPECT_NEAR(out->distance, want, 1e-14 * want);
  EXPECT_NEAR(out->speed, want / 0.000277778, 1e-12 * want / 0.000277778);
}

TEST_F(GetAll, TimeGapIsReportedOnceAndTheGappedPingBecomesTheReference) {
  sd::Options o;
  o.timegap = 1.0;
  auto &s = open({sd::ping(1000.0, 1.0, 1.0), sd::ping(1061.0, 1.0, 1.0), sd::ping(1062.0, 1.0, 1.0)}, o);
  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->get_all(s.ptr()), QZ_FAILURE);
  EXPECT_EQ(out->error, QZ_ERROR_TIME_GAP);
  EXPECT_EQ(out->kind, QZ_DATA_DATA);
  EXPECT_EQ(notice(s.ptr(), QZ_NOTICE_OF_ERROR(QZ_ERROR_TIME_GAP)), 1);
  EXPECT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->error, 0);
  EXPECT_EQ(notice(s.ptr(), QZ_NOTICE_OF_ERROR(QZ_ERROR_TIME_GAP)), 1);
}

TEST_F(GetAll, LimitTests) {
  struct Case {
    const char *name;
    double bounds[4];
    double btime, etime, speedmin;
    double t2, lon2;
    int error;
  };
  const Case cases[] = {
      {"inside", {-10, 10, -10, 10}, 0, 0, 0, 1010, 1.0, 0},
      {"outside bounds and slow: bounds only", {-10, 10, -10, 10}, 0, 0, 1e6, 1010, 20.0, QZ_ERROR_OUT_BOUNDS},
      {"too slow", {-360, 360, -90, 90}, 0, 0, 1e6, 1010, 1.0, QZ_ERROR_SPEED_TOO_SMALL},
      {"standing still, limit below 0", {-360, 360, -90, 90}, 0, 0, -1.0, 1010, 1.0, 0},
      {"standing still, limit just above 0", {-360, 360, -90, 90}, 0, 0, 1e-300, 1010, 1.0, QZ_ERROR_SPEED_TOO_SMALL},
      {"after the window", {-360, 360, -90, 90}, 0, 1005, 0, 1010, 1.0, QZ_ERROR_OUT_TIME},
      {"reversed window: between the limits", {-360, 360, -90, 90}, 1020, 1005, 0, 1010, 1.0, QZ_ERROR_OUT_TIME},
      {"reversed window: after the begin", {-360, 360, -90, 90}, 1008, 1005, 0, 1010, 1.0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    sd::Options o;
    std::copy(std::begin(c.bounds), std::end(c.bounds), o.bounds);
    o.btime_d = c.btime;
    o.etime_d = c.etime;
    o.speedmin = c.speedmin;
    // The first ping is only tested on bounds and window; keep it inside both.
    if (c.etime > c.btime) o.btime_d = 0.0;
    auto &s = open({sd::ping(1000.0, 1.0, 1.0), sd::ping(c.t2, c.lon2, 1.0)}, o);
    out->get_all(s.ptr());
    const int status = out->get_all(s.ptr());
    EXPECT_EQ(out->error, c.error);
    EXPECT_EQ(status, c.error == 0 ? QZ_SUCCESS : QZ_FAILURE);
    EXPECT_EQ(out->navlon, c.lon2);  // the caller still gets the values
    if (c.error != 0) {
      EXPECT_EQ(notice(s.ptr(), QZ_NOTICE_OF_ERROR(c.error)), 1);
    }
  }
}

TEST_F(GetAll, FirstPingIsNeverTooSlow) {
  sd::Options o;
  o.speedmin = 100.0;
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, {}, 3.0)}, o);
  EXPECT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->speed, 3.0);
}

TEST_F(GetAll, LongitudeFollowsTheCallersConvention) {
  struct Case {
    int lonflip;
    double lon, expected;
  };
  const Case cases[] = {{0, 190, -170}, {0, 540, 180},  {0, 180, 180},   {0, -180, -180},
                        {1, -10, 350},  {-1, 10, -350}, {-1, -370, -10}, {1, 370, 10}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lon);
    sd::Options o;
    o.lonflip = c.lonflip;
    o.bounds[0] = -720;
    o.bounds[1] = 720;
    auto &s = open({sd::ping(1000.0, c.lon, 1.0)}, o);
    ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
    EXPECT_EQ(out->navlon, c.expected);
  }
}

// Bounds across the date line (or across 0 in 0 to 360) hold the pings
// beyond it as read in any convention; bounds within the convention's range
// select as given, the other end of the range included.
TEST_F(GetAll, BoundsAcrossTheDateLine) {
  struct Case {
    int lonflip;
    double west, east, lon;  // the ping's longitude before the convention
    bool inside;
  };
  const Case cases[] = {
      {0, 179, 181, -179.5, true},   {0, 179, 181, 179.5, true},   {0, 179, 181, -178.5, false},
      {0, 179, 181, 178.5, false},   {0, -181, -179, 179.5, true}, {0, -181, -179, -179.5, true},
      {0, 0, 360, -10, true},        {1, 179, 181, -179.5, true},  {1, -1, 1, -0.5, true},
      {1, -1, 1, 0.5, true},         {1, -1, 1, -1.5, false},      {-1, -1, 1, 0.5, true},
      {-1, -181, -179, 179.5, true}, {0, 170, 180, -180, false},   {0, -180, -170, 180, false},
      {1, 0, 10, 360, false},        {1, 350, 360, 0, false},      {0, -180, 180, 180, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "lonflip " << c.lonflip << " " << c.west << "/" << c.east << " at " << c.lon);
    sd::Options o;
    o.lonflip = c.lonflip;
    o.bounds[0] = c.west;
    o.bounds[1] = c.east;
    auto &s = open({sd::ping(1000.0, c.lon, 1.0)}, o);
    EXPECT_EQ(out->get_all(s.ptr()), c.inside ? QZ_SUCCESS : QZ_FAILURE);
    EXPECT_EQ(out->error, c.inside ? QZ_ERROR_NONE : QZ_ERROR_OUT_BOUNDS);
  }
}

TEST_F(GetAll, NonSurveyRecords) {
  sd::Record nav1 = sd::other(QZ_DATA_NAV, 1000.0, 1.0, 1.0);
  nav1.sonardepth = 7.5;
  sd::Record nav2 = sd::other(QZ_DATA_NAV, 4600.0, 1.0, 1.0 + lat_north_of_equator(1000.0));
  sd::Record ping = sd::ping(2000.0, 5.0, 5.0, {40.0});
  ping.altitude = 33.0;
  auto &s = open({sd::comment("survey line 7"), ping, sd::other(QZ_DATA_ATTITUDE, 2500.0), nav1, nav2});

  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->kind, QZ_DATA_COMMENT);
  EXPECT_EQ(out->text(), "survey line 7");

  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->altitude, 33.0);

  // Attitude is not extracted: positions zeroed, time and beams kept.
  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->kind, QZ_DATA_ATTITUDE);
  EXPECT_EQ(out->navlon, 0.0);
  EXPECT_EQ(out->altitude, 0.0);
  EXPECT_EQ(out->time_d, 2000.0);
  EXPECT_EQ(out->bath[0], 40.0);

  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(out->kind, QZ_DATA_NAV);
  EXPECT_EQ(out->sonardepth, 7.5);
  out->altitude = 99.0;
  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_NEAR(out->distance, 1.0, 1e-3);  // from the previous navigation record, not the ping
  EXPECT_EQ(out->altitude, 99.0);
  EXPECT_EQ(s.d().nav_count, 2);
  EXPECT_EQ(s.d().comment_count, 1);

  EXPECT_EQ(out->get_all(s.ptr()), QZ_FAILURE);
  EXPECT_EQ(out->error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(out->kind, QZ_DATA_NONE);
  EXPECT_EQ(out->navlon, 0.0);
}

TEST_F(GetAll, UnintelligibleRecordIsCountedAndReadingGoesOn) {
  auto &s = open({sd::failing(QZ_ERROR_UNINTELLIGIBLE), sd::ping(1000.0, 1.0, 1.0)});
  EXPECT_EQ(out->get_all(s.ptr()), QZ_FAILURE);
  EXPECT_EQ(out->error, QZ_ERROR_UNINTELLIGIBLE);
  EXPECT_EQ(notice(s.ptr(), QZ_NOTICE_OF_ERROR(QZ_ERROR_UNINTELLIGIBLE)), 1);
  EXPECT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
}

TEST_F(GetAll, RegisteredArraysFollowALargerPing) {
  std::vector<double> depths(300);
  for (size_t i = 0; i < depths.size(); i++) depths[i] = 100.0 + static_cast<double>(i);
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, {1.0}), sd::ping(1001.0, 1.0, 1.0, depths)});
  char *flag = nullptr;
  double *bath = nullptr, *bx = nullptr, *bl = nullptr;
  s.register_beam_arrays(&flag, &bath, &bx, &bl);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(qz_get_all(0, s.ptr(), &out->store, &out->kind, out->time_i, &out->time_d, &out->navlon, &out->navlat,
                         &out->speed, &out->heading, &out->distance, &out->altitude, &out->sonardepth, &out->nbath,
                         &out->namp, &out->nss, flag, bath, out->amp.data(), bx, bl, out->ss.data(), out->sx.data(),
                         out->sl.data(), out->comment.data(), &out->error),
              QZ_SUCCESS);
  }
  EXPECT_EQ(out->nbath, 300);
  EXPECT_EQ(s.d().beams_bath_max, 300);
  EXPECT_GE(s.d().beams_bath_alloc, 300);
  EXPECT_EQ(bath[299], 399.0);  // the caller's variable holds the grown array
  EXPECT_EQ(bx[299], 2990.0);
  EXPECT_EQ(s.d().bath_arrays_grown, 0);
  session.reset();  // releases the registered arrays through their variables
  EXPECT_EQ(bath, nullptr);
}

TEST_F(GetAll, UnregisteredArraysAreClearedOnlyAsFarAsTheCallerWasTold) {
  // Format 11 tells the caller 19 beams; a larger ping raises the maximum.
  sd::Options o;
  o.format = 11;
  o.beams = 19;
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, std::vector<double>(40, 5.0)), sd::comment("c")}, o);
  int kind = 0, error = 0;
  ASSERT_EQ(qz_read_ping(0, s.ptr(), s.d().own_store, &kind, &error), QZ_SUCCESS);
  ASSERT_EQ(s.d().beams_bath_max, 40);
  // 19-element caller arrays (sanitizers catch a clear past them).
  sd::Outputs small(19, 8, 8);
  ASSERT_EQ(small.get_all(s.ptr()), QZ_SUCCESS);
  EXPECT_EQ(small.kind, QZ_DATA_COMMENT);
  EXPECT_EQ(small.flag[18], static_cast<char>(QZ_FLAG_NULL));
}

TEST_F(GetAll, RegisteredAndPlainArraysInTurnAreEachClearedToTheirOwnLength) {
  // Format 11 tells the caller 19 beams; the first ping raises the maximum
  // to 40 and grows the registered arrays.
  sd::Options o;
  o.format = 11;
  o.beams = 19;
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, std::vector<double>(40, 5.0)), sd::ping(1001.0, 1.0, 1.0, {6.0, 7.0}),
                  sd::ping(1002.0, 1.0, 1.0, {8.0})},
                 o);
  char *flag = nullptr;
  double *bath = nullptr, *bx = nullptr, *bl = nullptr;
  s.register_beam_arrays(&flag, &bath, &bx, &bl);
  const auto get_registered = [&] {
    return qz_get_all(0, s.ptr(), &out->store, &out->kind, out->time_i, &out->time_d, &out->navlon, &out->navlat,
                      &out->speed, &out->heading, &out->distance, &out->altitude, &out->sonardepth, &out->nbath,
                      &out->namp, &out->nss, flag, bath, out->amp.data(), bx, bl, out->ss.data(), out->sx.data(),
                      out->sl.data(), out->comment.data(), &out->error);
  };
  ASSERT_EQ(get_registered(), QZ_SUCCESS);
  ASSERT_EQ(s.d().beams_bath_max, 40);

  // Plain 19-element arrays between registered ones: cleared only as far as
  // the caller was told (sanitizers catch a clear past them).
  sd::Outputs small(19, 8, 8);
  std::fill(small.bath.begin(), small.bath.end(), -7.0);
  ASSERT_EQ(small.get_all(s.ptr()), QZ_SUCCESS);
  ASSERT_EQ(small.nbath, 2);
  EXPECT_EQ(small.bath[18], 0.0);

  // Back to the registered arrays: cleared to their whole length again.
  std::fill(bath, bath + 40, -7.0);
  ASSERT_EQ(get_registered(), QZ_SUCCESS);
  ASSERT_EQ(out->nbath, 1);
  EXPECT_EQ(bath[0], 8.0);
  EXPECT_EQ(bath[1], 0.0);
  EXPECT_EQ(bath[39], 0.0);
  session.reset();  // while the registered arrays' variables still exist
}

TEST_F(GetAll, EntriesBeyondWhatTheRecordFilledAreCleared) {
  sd::Record wide = sd::ping(1000.0, 1.0, 1.0, {11.0, 12.0, 13.0, 14.0, 15.0});
  wide.amp = {1.0, 2.0, 3.0, 4.0};
  wide.ss = {5.0, 6.0, 7.0};
  wide.ss_across = {-1.0, 0.0, 1.0};
  wide.ss_along = {0.5, 0.5, 0.5};
  sd::Record narrow = sd::ping(1001.0, 1.0, 1.0, {21.0, 22.0});
  narrow.amp = {9.0};
  auto &s = open({wide, narrow, sd::comment("c")});

  struct Step {
    int nbath, namp, nss;
  };
  const Step steps[] = {{5, 4, 3}, {2, 1, 0}, {0, 0, 0}};
  const sd::Record *recs[] = {&wide, &narrow, nullptr};
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    // What the caller left in its arrays must not survive past the record.
    std::fill(out->flag.begin(), out->flag.end(), static_cast<char>(QZ_FLAG_MANUAL));
    for (auto *v : {&out->bath, &out->bx, &out->bl, &out->amp, &out->ss, &out->sx, &out->sl})
      std::fill(v->begin(), v->end(), -7.0);
    ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
    ASSERT_EQ(out->nbath, steps[k].nbath);
    ASSERT_EQ(out->namp, steps[k].namp);
    ASSERT_EQ(out->nss, steps[k].nss);
    for (int i = 0; i < opts.beams; i++) {
      const bool filled = i < steps[k].nbath;
      EXPECT_EQ(out->flag[i], filled ? static_cast<char>(QZ_FLAG_NONE) : static_cast<char>(QZ_FLAG_NULL)) << i;
      EXPECT_EQ(out->bath[i], filled ? recs[k]->bath[i] : 0.0) << i;
      EXPECT_EQ(out->bx[i], filled ? recs[k]->across[i] : 0.0) << i;
      EXPECT_EQ(out->bl[i], 0.0) << i;
    }
    for (int i = 0; i < opts.amps; i++) EXPECT_EQ(out->amp[i], i < steps[k].namp ? recs[k]->amp[i] : 0.0) << i;
    for (int i = 0; i < opts.pixels; i++) {
      const bool filled = i < steps[k].nss;
      EXPECT_EQ(out->ss[i], filled ? recs[k]->ss[i] : 0.0) << i;
      EXPECT_EQ(out->sx[i], filled ? recs[k]->ss_across[i] : 0.0) << i;
      EXPECT_EQ(out->sl[i], filled ? recs[k]->ss_along[i] : 0.0) << i;
    }
  }
}

// Arrays long enough that what lies past the counts is checked rather than
// stored whole: after a call has cleared it, the caller writes a few entries
// there (a -0.0, whose bytes are not all zero, among them), and the next
// call must clear exactly those again, in every array, near either end and
// in the middle.
TEST_F(GetAll, SparseWritesPastTheCountsBetweenCallsAreCleared) {
  sd::Options o;
  o.beams = 1500;
  o.amps = 1200;
  o.pixels = 3000;
  sd::Record first = sd::ping(1000.0, 1.0, 1.0, {11.0, 12.0, 13.0});
  first.amp = {1.0, 2.0};
  auto &s = open({first, sd::ping(1001.0, 1.0, 1.0, {21.0}), sd::comment("c")}, o);
  ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);

  const auto zero_bits = [](double v) { return v == 0.0 && !std::signbit(v); };
  struct Write {
    std::vector<double> sd::Outputs::*array;  // null: the beam flags
    int at;
    double value;
  };
  const Write writes[] = {
      {nullptr, 1, 0.0},          {nullptr, 1499, 0.0},      {&sd::Outputs::bath, 1, -0.0},
      {&sd::Outputs::bath, 700, 5.0}, {&sd::Outputs::bx, 1499, -0.0}, {&sd::Outputs::bl, 64, 1e-300},
      {&sd::Outputs::amp, 1, 3.0},    {&sd::Outputs::amp, 1199, -0.0}, {&sd::Outputs::ss, 0, -0.0},
      {&sd::Outputs::ss, 2999, 7.0},  {&sd::Outputs::sx, 1536, -0.0}, {&sd::Outputs::sl, 511, 2.0},
  };
  const int counts[][3] = {{1, 0, 0}, {0, 0, 0}};  // the second ping, then the comment
  for (const auto &count : counts) {
    SCOPED_TRACE(count[0]);
    for (const Write &w : writes) {
      if (w.array == nullptr)
        out->flag[w.at] = static_cast<char>(QZ_FLAG_MANUAL);
      else
        ((*out).*w.array)[w.at] = w.value;
    }
    ASSERT_EQ(out->get_all(s.ptr()), QZ_SUCCESS);
    ASSERT_EQ(out->nbath, count[0]);
    ASSERT_EQ(out->namp, count[1]);
    ASSERT_EQ(out->nss, count[2]);
    for (int i = count[0]; i < o.beams; i++) {
      ASSERT_EQ(out->flag[i], static_cast<char>(QZ_FLAG_NULL)) << "beam " << i;
      ASSERT_TRUE(zero_bits(out->bath[i]) && zero_bits(out->bx[i]) && zero_bits(out->bl[i])) << "beam " << i;
    }
    for (int i = count[1]; i < o.amps; i++) ASSERT_TRUE(zero_bits(out->amp[i])) << "amplitude " << i;
    for (int i = count[2]; i < o.pixels; i++)
      ASSERT_TRUE(zero_bits(out->ss[i]) && zero_bits(out->sx[i]) && zero_bits(out->sl[i])) << "pixel " << i;
  }
}

TEST_F(GetAll, NothingIsReadAfterAFailedGrowth) {
  auto &s = open({sd::ping(1000.0, 1.0, 1.0, {2.0})});
  // The state a failed growth leaves: ping arrays released, counts at 0.
  int error = 0;
  qz_deall_ioarrays(0, s.ptr(), &error);
  s.d().beams_bath_max = 300;
  EXPECT_EQ(out->get_all(s.ptr()), QZ_FAILURE);
  EXPECT_EQ(out->error, QZ_ERROR_NO_MEMORY);
  EXPECT_EQ(out->kind, QZ_DATA_NONE);
  EXPECT_EQ(static_cast<sd::Store *>(s.d().own_store)->rec.time_d, 0.0);  // not read
}

// Below verbose 2 qz_get_all takes a path without the trace: every record,
// failures and notices included, must come out as the traced calls give it.
TEST_F(GetAll, TracedAndUntracedCallsGiveTheSameRecords) {
  sd::Options o;
  o.timegap = 1.0;
  o.speedmin = 0.5;
  o.bounds[0] = -720;
  o.bounds[1] = 720;
  sd::Record shallow = sd::ping(1001.0, 190.01, 10.01, {52.0});
  shallow.altitude = 12.0;
  shallow.amp = {3.0};
  const std::vector<sd::Record> recs = {
      sd::comment("line 1"),
      sd::ping(1000.0, 190.0, 10.0, {50.0, 51.0}, 2.0),
      shallow,
      sd::other(QZ_DATA_ATTITUDE, 1001.5),
      sd::other(QZ_DATA_NAV, 1002.0, 190.02, 10.02),
      sd::failing(QZ_ERROR_UNINTELLIGIBLE),
      sd::ping(1100.0, 190.03, 10.03, {53.0, 54.0, 55.0}),  // after a gap
      sd::ping(1101.0, 190.03, 10.03),                      // too slow
      sd::ping(1102.0, -400.0, 10.04, {56.0}, 1.0),         // out of bounds
  };
  struct Record {
    int status, error, kind, nbath, namp, nss;
    std::vector<int> time_i;
    std::vector<double> values;
    std::string flags, comment;
    bool operator==(const Record &) const = default;
  };
  const auto read_all = [&](int verbose) {
    auto &s = open(recs, o);
    std::vector<Record> got;
    for (int status = QZ_SUCCESS; status == QZ_SUCCESS || out->error <= 0;) {
      std::fill(out->flag.begin(), out->flag.end(), 'x');
      for (auto *v : {&out->bath, &out->bx, &out->bl, &out->amp, &out->ss, &out->sx, &out->sl})
        std::fill(v->begin(), v->end(), -7.0);
      status = out->get_all(s.ptr(), verbose);
      std::vector<double> values = {out->time_d,  out->navlon,   out->navlat,   out->speed,
                                    out->heading, out->distance, out->altitude, out->sonardepth};
      for (auto *v : {&out->bath, &out->bx, &out->bl, &out->amp, &out->ss, &out->sx, &out->sl})
        values.insert(values.end(), v->begin(), v->end());
      got.push_back({status, out->error, out->kind, out->nbath, out->namp, out->nss,
                     std::vector<int>(std::begin(out->time_i), std::end(out->time_i)), std::move(values),
                     std::string(out->flag.begin(), out->flag.end()), out->text()});
    }
    int notices[QZ_NOTICE_COUNT] = {0};
    qz_notice_get_list(0, s.ptr(), notices);
    got.push_back({s.d().ping_count,
                   s.d().nav_count,
                   s.d().comment_count,
                   0,
                   0,
                   0,
                   std::vector<int>(std::begin(notices), std::end(notices)),
                   {},
                   {},
                   {}});
    return got;
  };
  const std::vector<Record> plain = read_all(0);
  ASSERT_EQ(plain.size(), recs.size() + 2);  // and the end of the file, and the counts
  testing::internal::CaptureStderr();
  const std::vector<Record> traced = read_all(2);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("<qz_get_all> completed"), std::string::npos);
  for (size_t i = 0; i < plain.size(); i++) EXPECT_TRUE(plain[i] == traced[i]) << "record " << i;
}

// Real readers whose extract leaves some outputs below its counts alone (an
// HS-10 beam without a depth, DSL along-track distances, JSF across- and
// along-track distances): read with qz_get_all into arrays marked before
// every call, no mark may come back in an extracted record.
TEST(GetAllReaders, NoEarlierValueSurvivesInAnExtractedRecord) {
  struct Row {
    int format;
    const char *sample;  // under the repository root
  };
  const Row rows[] = {
      {QZF_HS10JAMS, "fuzz/corpus/format171/pings.hs10"},
      {QZF_DSL120PF, "fuzz/corpus/format111/two-pings.dsl"},
      {QZF_DSL120SF, "fuzz/corpus/format112/two-pings.dsl"},
      {QZF_EDGJSTAR, "fuzz/corpus/format132/mixed.jsf"},
      {QZF_EDGJSTR2, "fuzz/corpus/format133/mixed.jsf"},
  };
  constexpr char kFlagMark = 0x5a;
  constexpr double kMark = -123456.75;
  for (const Row &row : rows) {
    SCOPED_TRACE(row.sample);
    int told[3] = {0, 0, 0};
    void *ptr = open_in_repo(row.sample, row.format, told);
    ASSERT_NE(ptr, nullptr);
    const int nb = told[0], na = told[1], ns = told[2];
    int error = 0;
    std::vector<char> flag(std::max(nb, 1)), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(flag.size()), across(flag.size()), along(flag.size()), amp(std::max(na, 1)),
        ss(std::max(ns, 1)), ssx(ss.size()), ssl(ss.size());
    int extracted = 0;
    for (;;) {
      std::fill(flag.begin(), flag.end(), kFlagMark);
      for (std::vector<double> *v : {&bath, &across, &along, &amp, &ss, &ssx, &ssl})
        std::fill(v->begin(), v->end(), kMark);
      void *store = nullptr;
      int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
      double time_d, lon, lat, speed, heading, distance = 0, altitude = 0, sonardepth = 0;
      const int status =
          qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                     &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), across.data(),
                     along.data(), ss.data(), ssx.data(), ssl.data(), comment.data(), &error);
      if (status != QZ_SUCCESS && error > 0) break;
      if (status != QZ_SUCCESS && error < QZ_ERROR_SPEED_TOO_SMALL) continue;
      if (kind != QZ_DATA_DATA && kind != QZ_DATA_COMMENT && kind != QZ_DATA_NAV && !(kind >= 35 && kind <= 39))
        continue;
      extracted++;
      SCOPED_TRACE("record kind " + std::to_string(kind));
      for (int i = 0; i < nb; i++) {
        EXPECT_NE(flag[i], kFlagMark) << "beam " << i;
        EXPECT_NE(bath[i], kMark) << "beam " << i;
        EXPECT_NE(across[i], kMark) << "beam " << i;
        EXPECT_NE(along[i], kMark) << "beam " << i;
      }
      for (int i = 0; i < na; i++) EXPECT_NE(amp[i], kMark) << "amplitude " << i;
      for (int i = 0; i < ns; i++) {
        EXPECT_NE(ss[i], kMark) << "pixel " << i;
        EXPECT_NE(ssx[i], kMark) << "pixel " << i;
        EXPECT_NE(ssl[i], kMark) << "pixel " << i;
      }
    }
    EXPECT_GT(extracted, 1);
    qz_close(0, &ptr, &error);
  }
}

// Stores whose records never hold more than a fixed count (the classic Sea
// Beam and the single-beam stores) let qz_get_all skip asking each record for
// its counts. Over each format's seed, every record must indeed fit the arrays
// opening made, and a failed growth must still stop the reading first.
TEST(GetAllReaders, FixedCountStoresNeverOutgrowTheArraysOpeningMade) {
  struct Row {
    int format;
    const char *sample;  // under the repository root
    bool fixed;
  };
  const Row rows[] = {
      {QZF_SBSIOMRG, "fuzz/corpus/format11/records.sb", true},
      {QZF_SBSIOCEN, "fuzz/corpus/format12/records.sb", true},
      {QZF_SBSIOLSI, "fuzz/corpus/format13/records.sb", true},
      {QZF_SBURICEN, "fuzz/corpus/format14/records.sb", true},
      {QZF_SBURIVAX, "fuzz/corpus/format15/records.sb", true},
      {QZF_SBSIOSWB, "fuzz/corpus/format16/records.sb", true},
      {QZF_SBIFREMR, "fuzz/corpus/format17/records.txt", true},
      {QZF_MGD77DAT, "fuzz/corpus/format161/records.mgd77", true},
      {QZF_ASCIIXYZ, "fuzz/corpus/format162/soundings.txt", true},
      {QZF_ASCIIYXZ, "fuzz/corpus/format163/soundings.txt", true},
      {QZF_HYDROB93, "fuzz/corpus/format164/records.b93", true},
      {QZF_ASCIIXYT, "fuzz/corpus/format168/soundings.txt", true},
      {QZF_ASCIIYXT, "fuzz/corpus/format169/soundings.txt", true},
      {QZF_DSL120PF, "fuzz/corpus/format111/two-pings.dsl", false},  // counts from each record
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.sample);
    int told[3] = {0, 0, 0};
    void *ptr = open_in_repo(row.sample, row.format, told);
    ASSERT_NE(ptr, nullptr);
    auto &d = *static_cast<qz_io_descriptor *>(ptr);
    EXPECT_EQ(d.counts_fit_arrays != 0, row.fixed);
    int error = 0;
    int pings = 0;
    for (;;) {
      int kind = 0;
      const int status = qz_read_ping(0, ptr, d.own_store, &kind, &error);
      if (status != QZ_SUCCESS && error > 0) break;
      if (status != QZ_SUCCESS || kind != QZ_DATA_DATA) continue;
      pings++;
      if (!row.fixed) continue;
      int dkind = 0, nbath = -1, namp = -1, nss = -1;
      ASSERT_EQ(qz_dimensions(0, ptr, d.own_store, &dkind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
      EXPECT_LE(nbath, std::min(told[0], d.beams_bath_alloc));
      EXPECT_LE(namp, std::min(told[1], d.beams_amp_alloc));
      EXPECT_LE(nss, std::min(told[2], d.pixels_ss_alloc));
    }
    EXPECT_GT(pings, 0);
    if (row.fixed) {
      EXPECT_EQ(d.bath_arrays_grown + d.amp_arrays_grown + d.ss_arrays_grown, 0);
    }
    // What a failed growth leaves: every ping array released, maxima kept.
    d.beams_bath_alloc = d.beams_amp_alloc = d.pixels_ss_alloc = 0;
    sd::Outputs out(std::max(told[0], 1), std::max(told[1], 1), std::max(told[2], 1));
    EXPECT_EQ(out.get_all(ptr), QZ_FAILURE);
    EXPECT_EQ(out.error, QZ_ERROR_NO_MEMORY);
    qz_close(0, &ptr, &error);
  }
}

// Survey records of the single-beam store skip its extract and altitude
// slots below verbose 2. Over the single-beam formats' seeds and an ROV log
// whose pressure, depth and altitude take each way to the altitude, in each
// longitude convention and with a speed limit, every record (and the store
// and descriptor after it) must come out as the traced calls through the
// slots give it.
TEST(GetAllReaders, SingleBeamRecordsComeOutAsTheTracedSlotsGiveThem) {
  qz::test::TempDir dir;
  const std::string rov = dir.path("rov.txt");
  {
    std::string text = "#Dive 712 start\n";
    // Pressure, depth, altitude.
    const double pda[][3] = {{150, 149, 10}, {150, 0, 10}, {0, 0, 10}, {150, 0, 0}, {0, 0, 0}, {0, 20, 0}, {0, 20, 0}};
    int second = 40;
    for (const auto &v : pda) {
      char line[256];
      std::snprintf(line, sizeof line,
                    "ABCD,712,1970-01-12 13:46:%02d,  %d, 36.700000,-122.00%d000, %.1f, %.1f, %.1f,180.0,  1.00, "
                    "-2.00, 36.710000,-122.010000,  90.0,0\n",
                    second, 1000000 + second - 40, second % 10, v[0], v[1], v[2]);
      text += line;
      second++;
    }
    ASSERT_TRUE(qz::test::write_file(rov, std::vector<unsigned char>(text.begin(), text.end())));
  }
  struct Row {
    int format;
    std::string sample;  // under the repository root, or absolute
  };
  const Row rows[] = {
      {QZF_SEGYSEGY, "fuzz/corpus/format160/f3-3traces.sgy"},
      {QZF_MGD77DAT, "fuzz/corpus/format161/records.mgd77"},
      {QZF_ASCIIXYZ, "fuzz/corpus/format162/soundings.txt"},
      {QZF_HYDROB93, "fuzz/corpus/format164/records.b93"},
      {QZF_TOVEXROV, "fuzz/corpus/format165/log.txt"},
      {QZF_QZPRONAV, "fuzz/corpus/format166/lines.fnv"},
      {QZF_ASCIIYXT, "fuzz/corpus/format169/soundings.txt"},
      {QZF_TOVEROV2, "fuzz/corpus/format170/log.txt"},
      {QZF_TOVEROV2, rov},
      {QZF_HIR2RNAV, "fuzz/corpus/format172/lines.r2rnav"},
      {QZF_MGD77TAB, "fuzz/corpus/format174/lines.m77t"},
  };
  struct Record {
    int status, error, kind, nbath, namp, nss;
    std::vector<int> time_i;
    std::vector<double> values;
    std::string flags, comment, store;
    bool operator==(const Record &) const = default;
  };
  const auto read_all = [](const Row &row, int lonflip, double speedmin, int verbose) {
    std::vector<Record> got;
    int told[3] = {0, 0, 0};
    void *ptr = open_in_repo(row.sample, row.format, told, lonflip);
    EXPECT_NE(ptr, nullptr);
    if (ptr == nullptr) return got;
    auto &d = *static_cast<qz_io_descriptor *>(ptr);
    d.speedmin = speedmin;
    const size_t nb = std::max(told[0], 1), na = std::max(told[1], 1), ns = std::max(told[2], 1);
    std::vector<char> flag(nb), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(nb), across(nb), along(nb), amp(na), ss(ns), ssx(ns), ssl(ns);
    for (int status = QZ_SUCCESS, error = 0; status == QZ_SUCCESS || error <= 0;) {
      std::fill(flag.begin(), flag.end(), 'x');
      for (std::vector<double> *v : {&bath, &across, &along, &amp, &ss, &ssx, &ssl})
        std::fill(v->begin(), v->end(), -7.0);
      std::fill(comment.begin(), comment.end(), 'c');
      void *store = nullptr;
      int kind = -5, time_i[7] = {-1, -1, -1, -1, -1, -1, -1}, nbath = -1, namp = -1, nss = -1;
      std::vector<double> values(10, -9.0);
      status =
          qz_get_all(verbose, ptr, &store, &kind, time_i, &values[0], &values[1], &values[2], &values[3], &values[4],
                     &values[5], &values[6], &values[7], &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(),
                     across.data(), along.data(), ss.data(), ssx.data(), ssl.data(), comment.data(), &error);
      values[8] = d.beamwidth_xtrack;
      values[9] = d.beamwidth_ltrack;
      for (std::vector<double> *v : {&bath, &across, &along, &amp, &ss, &ssx, &ssl})
        values.insert(values.end(), v->begin(), v->end());
      const char *own = static_cast<const char *>(d.own_store);
      got.push_back({status, error, kind, nbath, namp, nss, std::vector<int>(std::begin(time_i), std::end(time_i)),
                     std::move(values), std::string(flag.begin(), flag.end()),
                     std::string(comment.data(), strnlen(comment.data(), comment.size())),
                     std::string(own, own + sizeof(qzsys_singlebeam))});
      if (got.size() > 10000) break;
    }
    int notices[QZ_NOTICE_COUNT] = {0};
    qz_notice_get_list(0, ptr, notices);
    const std::vector<double> refs = {d.old_time_d,     d.old_lon,     d.old_lat,
                                      d.nav_old_time_d, d.nav_old_lon, d.nav_old_lat};
    got.push_back({d.ping_count,
                   d.nav_count,
                   d.comment_count,
                   0,
                   0,
                   0,
                   std::vector<int>(std::begin(notices), std::end(notices)),
                   refs,
                   {},
                   {},
                   {}});
    int error = 0;
    qz_close(0, &ptr, &error);
    return got;
  };
  for (const Row &row : rows)
    for (int lonflip : {-1, 0, 1})
      for (double speedmin : {0.0, 3.0}) {
        SCOPED_TRACE(row.sample + ", lonflip " + std::to_string(lonflip) + ", speed limit " + std::to_string(speedmin));
        const std::vector<Record> plain = read_all(row, lonflip, speedmin, 0);
        testing::internal::CaptureStderr();
        const std::vector<Record> traced = read_all(row, lonflip, speedmin, 2);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(plain.size(), traced.size());
        EXPECT_GT(plain.size(), 2u);
        int pings = 0;
        for (size_t i = 0; i < plain.size(); i++) {
          EXPECT_TRUE(plain[i] == traced[i]) << "record " << i;
          if (i + 1 < plain.size() && plain[i].kind == QZ_DATA_DATA) pings++;
        }
        EXPECT_GT(pings, 0);
      }
}

// Limits a caller changes in the descriptor after opening hold from the next
// record on, for a reader on the usual record's path (a fixed-count store).
TEST(GetAllReaders, LimitsChangedAfterOpeningHoldFromTheNextRecord) {
  struct Case {
    const char *name;
    void (*change)(qz_io_descriptor &);
    int error;
  };
  const Case cases[] = {
      {"bounds", [](qz_io_descriptor &d) { d.bounds[0] = d.bounds[1] = 400.0; }, QZ_ERROR_OUT_BOUNDS},
      {"time window", [](qz_io_descriptor &d) { d.etime_d = d.btime_d + 1.0; }, QZ_ERROR_OUT_TIME},
      {"time gap", [](qz_io_descriptor &d) { d.timegap = -1.0; }, QZ_ERROR_TIME_GAP},
      {"speed", [](qz_io_descriptor &d) { d.speedmin = 1.0e300; }, QZ_ERROR_SPEED_TOO_SMALL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int told[3] = {0, 0, 0};
    void *ptr = open_in_repo("fuzz/corpus/format11/records.sb", QZF_SBSIOMRG, told);
    ASSERT_NE(ptr, nullptr);
    auto &d = *static_cast<qz_io_descriptor *>(ptr);
    ASSERT_NE(d.counts_fit_arrays, 0);
    sd::Outputs out(told[0], 1, 1);
    int status = out.get_all(ptr);
    for (; status == QZ_SUCCESS && out.kind != QZ_DATA_DATA;) status = out.get_all(ptr);
    ASSERT_EQ(status, QZ_SUCCESS);
    const double first_lon = out.navlon;
    c.change(d);
    // The seed's next ping (the same fix, after a comment and a damaged record).
    do {
      status = out.get_all(ptr);
    } while (status == QZ_SUCCESS ? out.kind != QZ_DATA_DATA : out.error < QZ_ERROR_SPEED_TOO_SMALL);
    EXPECT_EQ(status, QZ_FAILURE);
    EXPECT_EQ(out.error, c.error);
    EXPECT_EQ(out.kind, QZ_DATA_DATA);
    EXPECT_EQ(out.navlon, first_lon);  // still given to the caller
    int notices[QZ_NOTICE_COUNT] = {0};
    qz_notice_get_list(0, ptr, notices);
    EXPECT_EQ(notices[QZ_NOTICE_OF_ERROR(c.error)], 1);
    qz_close(0, &ptr, &out.error);
  }
}

TEST(PutAll, WritesValuesAndCounts) {
  qz::test::TempDir dir;
  sd::Options o;
  sd::Session s(dir.path("out.qzs"), sd::Session::Write, o);
  const int t[7] = {0};
  const char flags[2] = {0, 1};
  const double bath[2] = {10.0, 11.0}, x[2] = {-5.0, 5.0}, l[2] = {0.0, 0.0};
  int error = 0;
  EXPECT_EQ(qz_put_all(0, s.ptr(), s.d().own_store, 1, QZ_DATA_DATA, t, 1000.0, 2.0, 3.0, 4.0, 5.0, 2, 0, 0, flags,
                       bath, nullptr, x, l, nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(qz_put_all(0, s.ptr(), s.d().own_store, 0, QZ_DATA_DATA, t, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(qz_put_comment(0, s.ptr(), "written by a test", &error), QZ_SUCCESS);
  EXPECT_EQ(s.d().ping_count, 2);
  EXPECT_EQ(s.d().comment_count, 0);
  s.close();

  sd::Session in(dir.path("out.qzs"), sd::Session::Read, o);
  sd::Outputs r(o);
  for (int i = 0; i < 2; i++) {
    ASSERT_EQ(r.get_all(in.ptr()), QZ_SUCCESS);
    EXPECT_EQ(r.nbath, 2);
    EXPECT_EQ(r.bath[1], 11.0);
    EXPECT_EQ(r.flag[1], 1);
    EXPECT_EQ(r.navlon, 2.0);
  }
  ASSERT_EQ(r.get_all(in.ptr()), QZ_SUCCESS);
  EXPECT_EQ(r.text(), "written by a test");
}

TEST(PutAll, FailedWriteIsReported) {
  qz::test::TempDir dir;
  sd::Session s(dir.path("out.qzs"), sd::Session::Write);
  s.d().write_ping = nullptr;
  int error = 0;
  EXPECT_EQ(qz_put_comment(0, s.ptr(), "x", &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_FORMAT);
}

}  // namespace

}  // namespace test_getall
