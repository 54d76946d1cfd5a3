// Formats 56 and 57 through the read-and-translate slot: pings placed by
// the position and attitude datagrams read before them, the record access
// in metres and dB, the sidescan time test, the platform from the
// installation text, and the record writer's failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "em300_pings.hpp"
#include "em300_support.hpp"
#include "sonarcore/formats/simrad2/qzsys_simrad2.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad2.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_simrad2_access {

namespace {

using em300test::Bytes;
using em300test::File;
using em300test::Ping;
using em300test::Reader;
using em300test::Writer;

// Times in ms of the day: the first ping before any fix, then two fixes
// and two attitude blocks bracketing the second ping at 1000 ms.
constexpr int kFix1 = 500, kFix2 = 1500;
constexpr int kLat1 = 1100000000, kLat2 = 1100002000;  // 5e-8 degree
constexpr int kLon1 = -705000000, kLon2 = -705003000;  // 1e-7 degree

File navigated_file(bool little) {
  File f;
  f.add(em300test::bath(em300test::test_ping(99, 200), little));
  f.add(em300test::rawbeam(em300test::test_ping(99, 200), little));
  f.add(em300test::sidescan(em300test::test_ping(99, 200), little));
  f.add(em300test::position(300, kFix1, kLat1, kLon1, little));
  f.add(em300test::attitude(300, 600, {100, 300}, little));  // samples at 600 and 700 ms
  f.add(em300test::position(300, kFix2, kLat2, kLon2, little));
  f.add(em300test::attitude(300, 1400, {-400}, little));  // one sample at 1400 ms
  const Ping p = em300test::test_ping(100, 1000);
  f.add(em300test::bath(p, little));
  f.add(em300test::rawbeam(p, little));
  f.add(em300test::sidescan(p, little));
  return f;
}

// Reads records until a survey record; its status.
int next_ping(Reader &r, int *error) {
  for (;;) {
    const int status = r.next(error);
    if (status != QZ_SUCCESS || r.store()->kind == QZ_DATA_DATA) return status;
  }
}

TEST(Simrad2Translate, PingsTakeNavigationAndAttitudeReadBeforeThem) {
  qz::test::TempDir dir;
  for (bool little : {true, false}) {
    SCOPED_TRACE(little ? "little-endian" : "big-endian");
    qz::test::write_file(dir.path("n.all"), navigated_file(little).bytes);
    Reader r(dir.path("n.all"), QZF_EM300RAW);
    ASSERT_TRUE(r.ok());
    int error = 0;
    ASSERT_EQ(next_ping(r, &error), QZ_SUCCESS);
    EXPECT_EQ(r.store()->ping1->png_longitude, QZSYS_SIMRAD2_INVALID_INT);
    EXPECT_EQ(r.store()->ping1->png_latitude, QZSYS_SIMRAD2_INVALID_INT);
    EXPECT_EQ(r.store()->ping1->png_speed, 0);

    ASSERT_EQ(next_ping(r, &error), QZ_SUCCESS);
    const qzsys_simrad2_ping &p = *r.store()->ping1;
    const double f = (1000.0 - kFix1) / (kFix2 - kFix1);
    const double lon = kLon1 * 1e-7 + f * (kLon2 - kLon1) * 1e-7;
    const double lat = kLat1 * 5e-8 + f * (kLat2 - kLat1) * 5e-8;
    EXPECT_EQ(p.png_longitude, static_cast<int>(std::rint(lon * 1e7)));
    EXPECT_EQ(p.png_latitude, static_cast<int>(std::rint(lat * 2e7)));
    // Attitude between the sample at 700 ms (roll 3.00) and at 1400 ms (-4.00).
    const double g = (1000.0 - 700.0) / (1400.0 - 700.0);
    const auto at = [g](double a, double b) { return static_cast<int>(std::rint((a + g * (b - a)) / 0.01)); };
    EXPECT_EQ(p.png_roll, at(3.00, -4.00));
    EXPECT_EQ(p.png_pitch, at(-1.50, 2.00));
    EXPECT_EQ(p.png_heave, at(0.30, -0.40));
    EXPECT_GT(p.png_pixels_ss, 0);  // sidescan laid out from the raw samples
  }
}

struct Arrays {
  std::vector<char> flag = std::vector<char>(2 * QZSYS_SIMRAD2_MAXBEAMS);
  std::vector<double> bath = std::vector<double>(2 * QZSYS_SIMRAD2_MAXBEAMS);
  std::vector<double> amp = std::vector<double>(2 * QZSYS_SIMRAD2_MAXBEAMS);
  std::vector<double> across = std::vector<double>(2 * QZSYS_SIMRAD2_MAXBEAMS);
  std::vector<double> along = std::vector<double>(2 * QZSYS_SIMRAD2_MAXBEAMS);
  std::vector<double> ss = std::vector<double>(2 * QZSYS_SIMRAD2_MAXPIXELS);
  std::vector<double> ssacross = std::vector<double>(2 * QZSYS_SIMRAD2_MAXPIXELS);
  std::vector<double> ssalong = std::vector<double>(2 * QZSYS_SIMRAD2_MAXPIXELS);
  char comment[QZ_COMMENT_MAXLINE] = {};
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;

  int extract(void *d, void *store, int *error) {
    return qzsys_simrad2_extract(0, d, store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp,
                                 &nss, flag.data(), bath.data(), amp.data(), across.data(), along.data(), ss.data(),
                                 ssacross.data(), ssalong.data(), comment, error);
  }
  int insert(void *d, void *store, int *error) {
    return qzsys_simrad2_insert(0, d, store, kind, time_i, time_d, lon, lat, speed, heading, nbath, namp, nss,
                                flag.data(), bath.data(), amp.data(), across.data(), along.data(), ss.data(),
                                ssacross.data(), ssalong.data(), comment, error);
  }
};

TEST(Simrad2Access, ExtractGivesMetresAndDecibelsAndInsertChangesNothing) {
  qz::test::TempDir dir;
  qz::test::write_file(dir.path("n.all"), navigated_file(false).bytes);
  Reader r(dir.path("n.all"), QZF_EM300RAW);
  ASSERT_TRUE(r.ok());
  int error = 0;
  ASSERT_EQ(next_ping(r, &error), QZ_SUCCESS);
  ASSERT_EQ(next_ping(r, &error), QZ_SUCCESS);
  const Ping p = em300test::test_ping(100, 1000);
  Arrays a;
  ASSERT_EQ(a.extract(r.d(), r.store(), &error), QZ_SUCCESS);
  EXPECT_EQ(a.kind, QZ_DATA_DATA);
  EXPECT_EQ(a.nbath, p.nbeams_max);
  EXPECT_EQ(a.nss, 1024);
  EXPECT_EQ(a.time_i[5], 1);  // 1000 ms
  EXPECT_DOUBLE_EQ(a.heading, p.heading * 0.01);
  for (const em300test::Beam &b : p.beams) {
    SCOPED_TRACE(b.num);
    const int k = b.num - 1;
    EXPECT_EQ(a.flag[static_cast<std::size_t>(k)], 0);
    EXPECT_NEAR(a.bath[static_cast<std::size_t>(k)], p.xducer_depth * 0.01 + b.depth * p.depth_res * 0.01, 1e-9);
    EXPECT_NEAR(a.across[static_cast<std::size_t>(k)], b.across * p.distance_res * 0.01, 1e-9);
    EXPECT_NEAR(a.along[static_cast<std::size_t>(k)], b.along * p.distance_res * 0.01, 1e-9);
    EXPECT_DOUBLE_EQ(a.amp[static_cast<std::size_t>(k)], b.amp * 0.5);
  }
  EXPECT_EQ(a.flag[0], 1);  // beam 1 is not in the ping
  EXPECT_EQ(a.flag[11], 1);

  const qzsys_simrad2_ping before = *r.store()->ping1;
  const int date = r.store()->date, msec = r.store()->msec;
  ASSERT_EQ(a.insert(r.d(), r.store(), &error), QZ_SUCCESS);
  EXPECT_EQ(std::memcmp(&before, r.store()->ping1, sizeof(before)), 0);
  EXPECT_EQ(r.store()->date, date);
  EXPECT_EQ(r.store()->msec, msec);
}

// A profile read and given back keeps its counts, in both depth resolutions:
// truncation made 1003 cm 1002 (10.03 m is 1002.99... cm).
TEST(Simrad2Access, ProfileReadAndGivenBackKeepsItsCounts) {
  for (int res : {1, 2}) {
    SCOPED_TRACE(res);
    void *ptr = nullptr;
    int error = 0;
    ASSERT_EQ(qzsys_simrad2_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
    auto &s = *static_cast<qzsys_simrad2 *>(ptr);
    s.kind = QZ_DATA_VELOCITY_PROFILE;
    s.svp_depth_res = res;
    s.svp_num = 4;
    const int depth[] = {1003, 2009, 4013, 100007}, vel[] = {14873, 14901, 15003, 15099};
    for (int i = 0; i < 4; i++) s.svp_depth[i] = depth[i], s.svp_vel[i] = vel[i];
    int kind = 0, nsvp = 0;
    double dz[4], dv[4];
    ASSERT_EQ(qzsys_simrad2_extract_svp(0, nullptr, ptr, &kind, &nsvp, dz, dv, &error), QZ_SUCCESS);
    ASSERT_EQ(qzsys_simrad2_insert_svp(0, nullptr, ptr, nsvp, dz, dv, &error), QZ_SUCCESS);
    EXPECT_EQ(s.svp_depth_res, 1);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(s.svp_depth[i], depth[i] * res) << i;
      EXPECT_EQ(s.svp_vel[i], vel[i]) << i;
    }
    qzsys_simrad2_deall(0, nullptr, &ptr, &error);
  }
}

// A position record's heading or speed marked missing reads as 0; given
// back as 0 through insert_nav it stays missing, while a value given, or a
// 0 given to a record that had one, is stored.
TEST(Simrad2Access, InsertNavKeepsAMissingHeadingOrSpeedMissing) {
  constexpr int kMissing = 65535;
  const struct {
    int heading, speed;             // in the record
    double new_heading, new_speed;  // given; NAN: as extracted
    int want_heading, want_speed;   // stored
  } cases[] = {
      {kMissing, kMissing, NAN, NAN, kMissing, kMissing},
      {kMissing, kMissing, 90.0, 36.0, 9000, 1000},
      {4500, 500, NAN, NAN, 4500, 500},
      {4500, 500, 0.0, 0.0, 0, 0},
  };
  for (const auto &c : cases) {
    for (int kind : {QZ_DATA_NAV, QZ_DATA_NAV2}) {
      SCOPED_TRACE(testing::Message() << c.heading << " " << c.new_heading << " kind " << kind);
      void *store = nullptr;
      int error = 0;
      ASSERT_EQ(qzsys_simrad2_alloc(0, nullptr, &store, &error), QZ_SUCCESS);
      auto *s = static_cast<qzsys_simrad2 *>(store);
      s->kind = kind;
      s->pos_date = 20240315;
      s->pos_msec = 3600000;
      s->pos_latitude = 1000000000;
      s->pos_longitude = 300000000;
      s->pos_heading = c.heading;
      s->pos_speed = c.speed;
      int k = 0, time_i[7] = {};
      double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;
      ASSERT_EQ(qzsys_simrad2_extract_nav(0, nullptr, store, &k, time_i, &time_d, &lon, &lat, &speed, &heading, &draft,
                                          &roll, &pitch, &heave, &error),
                QZ_SUCCESS);
      if (!std::isnan(c.new_heading)) heading = c.new_heading;
      if (!std::isnan(c.new_speed)) speed = c.new_speed;
      qzsys_simrad2_insert_nav(0, nullptr, store, time_i, time_d, lon + 0.5, lat, speed, heading, draft, roll, pitch,
                               heave, &error);
      EXPECT_EQ(s->pos_heading, c.want_heading);
      EXPECT_EQ(s->pos_speed, c.want_speed);
      EXPECT_NEAR(s->pos_longitude, 305000000, 1);
      qzsys_simrad2_deall(0, nullptr, &store, &error);
    }
  }
}

TEST(Simrad2Translate, SidescanTimeTest) {
  qz::test::TempDir dir;
  Ping late = em300test::test_ping(100, 1000);
  Ping ss = late;
  ss.msec = 1005;
  File f;
  f.add(em300test::bath(late, false));
  f.add(em300test::sidescan(ss, false));
  qz::test::write_file(dir.path("late.all"), f.bytes);
  {
    Reader r(dir.path("late.all"), QZF_EM300RAW, 1);
    ASSERT_TRUE(r.ok());
    int error = 0;
    testing::internal::CaptureStderr();
    const int status = r.next(&error);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    EXPECT_NE(said.find("qzr_rt_em300raw: 2004/03/16 00:00:01.005000 Ping unintelligible bathtime:"), std::string::npos)
        << said;
    EXPECT_NE(said.find(" < sstime"), std::string::npos);
  }
  // Without its sidescan the ping comes back with the sidescan cleared.
  File g;
  g.add(em300test::bath(late, false));
  g.add(em300test::rawbeam(late, false));
  g.add(em300test::position(300, 1100, kLat1, kLon1, false));
  qz::test::write_file(dir.path("none.all"), g.bytes);
  Reader r(dir.path("none.all"), QZF_EM300RAW);
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_EQ(r.store()->kind, QZ_DATA_NAV);
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_EQ(r.store()->kind, QZ_DATA_DATA);
  const qzsys_simrad2_ping &p = *r.store()->ping1;
  EXPECT_EQ(p.png_nbeams_ss, 0);
  EXPECT_EQ(p.png_pixels_ss, 0);
  EXPECT_EQ(p.png_ss[512], QZSYS_SIMRAD2_INVALID_AMP);
  EXPECT_EQ(p.png_ssraw[0], QZSYS_SIMRAD2_INVALID_AMP);
}

TEST(Simrad2Write, RecordsThatCannotBeWrittenFailWithTheFirstError) {
  qz::test::TempDir dir;
  void *ptr = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_simrad2_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
  auto *s = static_cast<qzsys_simrad2 *>(ptr);
  {
    Writer w(dir.path("k.all"), QZF_EM300RAW);
    s->kind = 3;
    EXPECT_EQ(w.put(s, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);

    // A bathymetry that cannot be written fails the record although its
    // sidescan could be: nothing of the record is written.
    s->kind = QZ_DATA_DATA;
    s->sonar = 300;
    ASSERT_EQ(qzsys_simrad2_survey_alloc(0, nullptr, s, &error), QZ_SUCCESS);
    s->ping1->png_nbeams = 300;
    s->ping1->png_ss_read = 1;
    EXPECT_EQ(w.put(s, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  }
  EXPECT_TRUE(qz::test::read_file(dir.path("k.all")).empty());

  // A full device: the failure is reported, never success.
  s->ping1->png_nbeams = 0;
  Writer full("/dev/full", QZF_EM300RAW);
  ASSERT_TRUE(full.ok());
  int status = QZ_SUCCESS;
  for (int i = 0; i < 100 && status == QZ_SUCCESS; ++i) status = full.put(s, &error);
  EXPECT_EQ(status, QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  qzsys_simrad2_deall(0, nullptr, &ptr, &error);
}

TEST(Simrad2Platform, SensorsAndOffsetsOfTheInstallationText) {
  qz::test::TempDir dir;
  auto ins = qz::test::Bytes(QZ_BIG_ENDIAN);
  ins.i32(20040316).i32(100).u16(1).u16(301).u16(0);
  const std::string text =
      "S1Z=3.10,S1X=12.50,S1Y=-0.75,S1H=180.00,S1R=0.10,S1P=-0.20,S2Z=1.00,S2X=2.00,S2Y=3.00,APS=0,P1M=0,P1X=2.00,"
      "P1Y=1.00,P1Z=-4.00,P1D=0.5,DSH=IN,MSZ=0.50,MSX=1.00,MSY=-1.00,MSR=0.05,MSP=-0.10,MSG=0.00,GCG=1.50,,";
  ins.raw(text.data(), text.size());
  if (text.size() % 2 == 0) ins.u8(0);
  qz::test::write_file(dir.path("i.all"), em300test::frame('I', 300, ins.data(), false));
  Reader r(dir.path("i.all"), QZF_EM300RAW);
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  void *platform = nullptr;
  int kind = 0;
  ASSERT_EQ(qzsys_simrad2_extract_platform(0, r.d(), r.store(), &kind, &platform, &error), QZ_SUCCESS);
  auto *pf = static_cast<qz_platform *>(platform);
  ASSERT_EQ(pf->num_sensors, 4);
  const qz_sensor &mb = pf->sensors[0];
  EXPECT_EQ(mb.type, QZ_SENSOR_SONAR_MULTIBEAM);
  EXPECT_STREQ(mb.model, "EM300");
  EXPECT_STREQ(mb.serialnumber, "301");
  ASSERT_EQ(mb.num_offsets, 2);
  // Platform x is the installation's y, y its x, z its z negated.
  EXPECT_DOUBLE_EQ(mb.offsets[0].position_offset_x, -0.75);
  EXPECT_DOUBLE_EQ(mb.offsets[0].position_offset_y, 12.5);
  EXPECT_DOUBLE_EQ(mb.offsets[0].position_offset_z, -3.1);
  EXPECT_DOUBLE_EQ(mb.offsets[0].attitude_offset_heading, 180.0);
  EXPECT_DOUBLE_EQ(mb.offsets[0].attitude_offset_pitch, -0.2);
  EXPECT_DOUBLE_EQ(mb.offsets[1].position_offset_x, 3.0);
  EXPECT_DOUBLE_EQ(mb.offsets[1].position_offset_z, -1.0);
  const qz_sensor &pos = pf->sensors[1];
  EXPECT_EQ(pos.type, QZ_SENSOR_POSITION);
  EXPECT_DOUBLE_EQ(pos.offsets[0].position_offset_x, 1.0);
  EXPECT_DOUBLE_EQ(pos.offsets[0].position_offset_y, 2.0);
  EXPECT_DOUBLE_EQ(pos.offsets[0].position_offset_z, 4.0);
  EXPECT_DOUBLE_EQ(pos.offsets[0].attitude_offset_heading, 1.5);
  EXPECT_DOUBLE_EQ(pos.time_latency_static, 0.5);
  EXPECT_EQ(pf->sensors[2].type, QZ_SENSOR_PRESSURE);
  const qz_sensor &vru = pf->sensors[3];
  EXPECT_EQ(vru.type, QZ_SENSOR_VRU);
  EXPECT_DOUBLE_EQ(vru.offsets[0].position_offset_x, -1.0);
  EXPECT_DOUBLE_EQ(vru.offsets[0].position_offset_y, 1.0);
  EXPECT_DOUBLE_EQ(vru.offsets[0].position_offset_z, -0.5);
  EXPECT_DOUBLE_EQ(vru.offsets[0].attitude_offset_roll, 0.05);
  EXPECT_EQ(pf->source_bathymetry, 0);
  EXPECT_EQ(pf->source_position, 1);
  EXPECT_EQ(pf->source_heading, 1);
  EXPECT_EQ(pf->source_depth, 2);
  EXPECT_EQ(pf->source_rollpitch, 3);

  ASSERT_EQ(qzsys_simrad2_extract_platform(0, r.d(), r.store(), &kind, &platform, &error), QZ_SUCCESS);
  EXPECT_EQ(pf->num_sensors, 4);
  qz_platform_deall(0, &platform, &error);
}

// A ping built here: model, beam numbers and counts chosen by each test.
class Simrad2Ping : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(qzsys_simrad2_alloc(0, nullptr, &ptr_, &error_), QZ_SUCCESS);
    s()->kind = QZ_DATA_DATA;
    s()->sonar = 300;
    ASSERT_EQ(qzsys_simrad2_survey_alloc(0, nullptr, ptr_, &error_), QZ_SUCCESS);
    qzsys_simrad2_ping &p = *s()->ping1;
    p.png_date = 20040316;
    p.png_msec = 1000;
    p.png_nbeams_max = 135;
    p.png_nbeams = 3;
    p.png_depth_res = p.png_distance_res = 10;
    p.png_sample_rate = 4500;
    const int nums[3] = {0, 70, 200};  // only the middle one lies within 1 .. 135
    for (int i = 0; i < 3; ++i) {
      p.png_beam_num[i] = nums[i];
      p.png_depth[i] = 1000;
      p.png_range[i] = 900;
      p.png_beamflag[i] = 0;
    }
  }
  void TearDown() override { qzsys_simrad2_deall(0, nullptr, &ptr_, &error_); }
  qzsys_simrad2 *s() { return static_cast<qzsys_simrad2 *>(ptr_); }
  // One vertical beam 100 m down, 1 degree transmit width, of n samples
  // from sample 0 centred on `centre`: straight down, the samples lie
  // 750 / sample_rate m apart.
  qzsys_simrad2_ping &vertical_beam(int n, int centre, int sample_rate) {
    qzsys_simrad2_ping &p = *s()->ping1;
    p.png_nbeams = p.png_nbeams_ss = 1;
    p.png_depth_res = p.png_distance_res = 1;
    p.png_sample_rate = sample_rate;
    p.png_tx = 10;
    p.png_beam_num[0] = 1;
    p.png_beam_index[0] = 0;
    p.png_depth[0] = 10000;
    p.png_acrosstrack[0] = 0;
    p.png_depression[0] = 0;
    p.png_center_sample[0] = centre;
    p.png_start_sample[0] = 0;
    p.png_beam_samples[0] = n;
    return p;
  }
  void *ptr_ = nullptr;
  int error_ = 0;
};

TEST_F(Simrad2Ping, BeamNumbersOutsideThePingAreSkipped) {
  // Arrays of exactly the ping's size: a beam placed outside would overrun.
  const std::size_t n = 135;
  std::vector<double> tt(n), ang(n), fwd(n), nul(n), hv(n), off(n);
  std::vector<int> det(n), pul(n);
  int kind = 0, nbeams = 0;
  double draft = 0, ssv = 0;
  ASSERT_EQ(qzsys_simrad2_ttimes(0, nullptr, ptr_, &kind, &nbeams, tt.data(), ang.data(), fwd.data(), nul.data(),
                                 hv.data(), off.data(), &draft, &ssv, &error_),
            QZ_SUCCESS);
  EXPECT_EQ(nbeams, 135);
  EXPECT_DOUBLE_EQ(tt[69], 900 * 0.5 / 4500);
  EXPECT_EQ(std::count_if(tt.begin(), tt.end(), [](double v) { return v != 0.0; }), 1);
  ASSERT_EQ(qzsys_simrad2_detects(0, nullptr, ptr_, &kind, &nbeams, det.data(), &error_), QZ_SUCCESS);
  EXPECT_EQ(std::count(det.begin(), det.end(), 0), 134);
  ASSERT_EQ(qzsys_simrad2_pulses(0, nullptr, ptr_, &kind, &nbeams, pul.data(), &error_), QZ_SUCCESS);
  EXPECT_EQ(pul[69], 1);
}

TEST_F(Simrad2Ping, ExtractPlacesBeamsByNumberAndClearsTheRestOfThePing) {
  struct Case {
    const char *name;
    std::array<int, 3> nums;
    int nbeams;
  } cases[] = {{"in order", {1, 2, 3}, 3}, {"gap", {1, 3, 4}, 3},           {"from two", {2, 3, 4}, 3},
               {"repeated", {1, 2, 2}, 3}, {"count of none", {1, 2, 3}, 0}, {"count below none", {1, 2, 3}, -2}};
  constexpr int kMax = 6;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qzsys_simrad2_ping &p = *s()->ping1;
    p.png_nbeams_max = kMax;
    p.png_nbeams = c.nbeams;
    p.png_xducer_depth = 250;
    for (int i = 0; i < 3; ++i) {
      p.png_beam_num[i] = c.nums[static_cast<std::size_t>(i)];
      p.png_depth[i] = 1000 + 10 * i;
      p.png_acrosstrack[i] = -50 + 40 * i;
      p.png_alongtrack[i] = i - 1;
      p.png_amp[i] = -20 - i;
      p.png_beamflag[i] = i == 1 ? 0x20 : 0;
    }
    Arrays a;
    // An earlier record's values: the ping's slots must not keep any.
    std::fill(a.flag.begin(), a.flag.end(), 9);
    for (std::vector<double> *v : {&a.bath, &a.amp, &a.across, &a.along}) std::fill(v->begin(), v->end(), 7.0);
    ASSERT_EQ(a.extract(nullptr, ptr_, &error_), QZ_SUCCESS);
    EXPECT_EQ(a.nbath, kMax);
    for (int k = 0; k < kMax + 2; ++k) {
      SCOPED_TRACE(k);
      const auto slot = static_cast<std::size_t>(k);
      int from = -1;  // the last beam numbered k + 1
      for (int i = 0; i < c.nbeams; ++i)
        if (c.nums[static_cast<std::size_t>(i)] == k + 1) from = i;
      if (k >= kMax) {
        EXPECT_EQ(a.flag[slot], 9);  // past the ping: the caller's own
        EXPECT_EQ(a.bath[slot], 7.0);
      } else if (from < 0) {
        EXPECT_EQ(a.flag[slot], 1);
        EXPECT_EQ(a.bath[slot], 0.0);
        EXPECT_EQ(a.across[slot], 0.0);
        EXPECT_EQ(a.along[slot], 0.0);
        EXPECT_EQ(a.amp[slot], 0.0);
      } else {
        EXPECT_EQ(a.flag[slot], from == 1 ? 0x20 : 0);
        EXPECT_DOUBLE_EQ(a.bath[slot], 2.5 + 0.1 * (1000 + 10 * from));
        EXPECT_DOUBLE_EQ(a.across[slot], 0.1 * (-50 + 40 * from));
        EXPECT_DOUBLE_EQ(a.along[slot], 0.1 * (from - 1));
        EXPECT_DOUBLE_EQ(a.amp[slot], 0.5 * (-20 - from));
      }
    }
  }
}

TEST_F(Simrad2Ping, ModelWithoutSampleIntervalHasNoTravelTimesNorSidescan) {
  s()->sonar = 9904;
  std::vector<double> v(6 * 254);
  int kind = 0, nbeams = 0;
  double draft = 0, ssv = 0;
  EXPECT_EQ(qzsys_simrad2_ttimes(0, nullptr, ptr_, &kind, &nbeams, v.data(), v.data() + 254, v.data() + 508,
                                 v.data() + 762, v.data() + 1016, v.data() + 1270, &draft, &ssv, &error_),
            QZ_FAILURE);
  EXPECT_LT(error_, 0);
  qzsys_simrad2_ping &p = *s()->ping1;
  p.png_beam_num[0] = 1;
  p.png_beam_num[2] = 3;
  p.png_nbeams_ss = 3;
  for (int i = 0; i < 3; ++i) {
    p.png_beam_index[i] = p.png_beam_num[i] - 1;
    p.png_beam_samples[i] = 10;
    p.png_start_sample[i] = 10 * i;
  }
  for (int k = 0; k < 30; ++k) p.png_ssraw[k] = -20;
  double pixel = 0.0, swath = 0.0;
  EXPECT_EQ(qzsys_simrad2_makess(0, nullptr, ptr_, 0, &pixel, 0, &swath, 0, &error_), QZ_SUCCESS);
  EXPECT_EQ(p.png_pixels_ss, 0);
  EXPECT_EQ(std::count(std::begin(p.png_ss), std::end(p.png_ss), QZSYS_SIMRAD2_INVALID_AMP), 1024);
}

TEST_F(Simrad2Ping, PixelSizeFollowsTheMedianDepthByFivePercentAtMost) {
  // Three beams 100 m below the transducer; the swath width is given.
  const double kPi = std::acos(-1.0);
  double pixel = 0.0, swath = 75.0;
  ASSERT_EQ(qzsys_simrad2_makess(0, nullptr, ptr_, 0, &pixel, 1, &swath, 0, &error_), QZ_SUCCESS);
  const double first = 2.0 * 100.0 * std::tan(75.0 * kPi / 180.0) / 1024.0;
  EXPECT_NEAR(pixel, first, 1e-12);
  EXPECT_NEAR(first, 0.7289, 1e-4);
  EXPECT_EQ(s()->ping1->png_pixel_size, static_cast<int>(first * 100.0));
  // A target of 1.0 m is approached by 5 percent.
  swath = std::atan(1.0 * 1024.0 / 200.0) * 180.0 / kPi;
  ASSERT_EQ(qzsys_simrad2_makess(0, nullptr, ptr_, 0, &pixel, 1, &swath, 0, &error_), QZ_SUCCESS);
  EXPECT_NEAR(pixel, first * 1.05, 1e-12);
  // Never below the depth times sin(0.1 degree), however narrow the swath.
  pixel = 0.0;
  swath = 0.001;
  ASSERT_EQ(qzsys_simrad2_makess(0, nullptr, ptr_, 0, &pixel, 1, &swath, 0, &error_), QZ_SUCCESS);
  EXPECT_NEAR(pixel, 100.0 * std::sin(0.1 * kPi / 180.0), 1e-12);
}

// Two beams straight down (1 degree transmit width, 100 m) binned at
// 0.58 m. The first has 10 samples spaced 0.1745 m, about 0.30 pixel a
// sample, so samples 0-3, 4-6 and 7-9 fall in pixels 512, 513 and 514; the
// second, 2.61 m across, has 3 samples spaced 0.582 m, one a pixel from
// 516 (4.5 pixels out). Each pixel is the mean of its samples (empty ones,
// 127, left out) and carries its beam's alongtrack; the one-pixel gap at
// 515 is filled, halfway, only when gaps of a pixel are interpolated.
TEST_F(Simrad2Ping, SidescanPixelsAverageTheirSamplesAndFillShortGaps) {
  qzsys_simrad2_ping &p = *s()->ping1;
  p.png_nbeams = p.png_nbeams_ss = 2;
  p.png_depth_res = p.png_distance_res = 1;
  p.png_tx = 10;
  const int samples[2][10] = {{-20, -22, 127, -24, -30, -30, -33, -40, -41, -42}, {-10, -12, -14}};
  const int counts[2] = {10, 3}, across[2] = {0, 261}, along[2] = {50, 30};
  for (int i = 0; i < 2; ++i) {
    p.png_beam_num[i] = i + 1;
    p.png_beam_index[i] = i;
    p.png_beamflag[i] = 0;
    p.png_depth[i] = 10000;
    p.png_acrosstrack[i] = across[i];
    p.png_alongtrack[i] = along[i];
    p.png_depression[i] = 9000;
    p.png_center_sample[i] = 0;
    p.png_beam_samples[i] = counts[i];
    p.png_start_sample[i] = 10 * i;
    for (int k = 0; k < counts[i]; ++k) p.png_ssraw[10 * i + k] = static_cast<signed char>(samples[i][k]);
  }
  struct Case {
    int pixel_int;
    short gap;  // pixel 515
    short gap_along;
  };
  for (const Case c : {Case{0, QZSYS_SIMRAD2_INVALID_AMP, QZSYS_SIMRAD2_INVALID_AMP}, Case{1, -1275, 40}}) {
    SCOPED_TRACE(c.pixel_int);
    double pixel = 0.58, swath = 60.0;
    ASSERT_EQ(qzsys_simrad2_makess(0, nullptr, ptr_, 1, &pixel, 1, &swath, c.pixel_int, &error_), QZ_SUCCESS);
    EXPECT_EQ(p.png_pixels_ss, 1024);
    // 0.01 dB from the 0.5 dB samples; alongtrack in the ping's 1 cm unit.
    const std::vector<std::array<short, 3>> want = {
        {512, -1100, 50}, {513, -1550, 50}, {514, -2050, 50}, {515, c.gap, c.gap_along}, {516, -500, 30},
        {517, -600, 30}, {518, -700, 30}, {511, QZSYS_SIMRAD2_INVALID_AMP, QZSYS_SIMRAD2_INVALID_AMP},
        {519, QZSYS_SIMRAD2_INVALID_AMP, QZSYS_SIMRAD2_INVALID_AMP}};
    for (const auto &w : want) {
      EXPECT_EQ(p.png_ss[w[0]], w[1]) << "pixel " << w[0];
      EXPECT_EQ(p.png_ssalongtrack[w[0]], w[2]) << "pixel " << w[0];
    }
    EXPECT_EQ(std::count(std::begin(p.png_ss), std::end(p.png_ss), QZSYS_SIMRAD2_INVALID_AMP),
              c.pixel_int == 0 ? 1024 - 6 : 1024 - 7);
  }
}

// A vertical beam: samples 750 / 7000 m apart. Sample 3 after the centre,
// 3 * spacing - 0.35 m across (rounded after the product and again after the
// sum), lies just beyond one 0.028571428571428626 m pixel left of nadir.
// Rounded once, as a fused multiply-add would, it falls short of the pixel
// edge and lands at nadir instead. Sixteen samples, so that the widest
// vector path takes them.
TEST_F(Simrad2Ping, SampleOnAPixelEdgeTakesThePixelOfTheRoundedSum) {
  qzsys_simrad2_ping &p = *s()->ping1;
  p.png_nbeams = p.png_nbeams_ss = 1;
  p.png_depth_res = p.png_distance_res = 1;
  p.png_sample_rate = 7000;
  p.png_tx = 10;
  p.png_beam_num[0] = 1;
  p.png_beam_index[0] = 0;
  p.png_depth[0] = 10000;
  p.png_acrosstrack[0] = -35;
  p.png_depression[0] = 0;
  p.png_center_sample[0] = 0;
  p.png_start_sample[0] = 0;
  p.png_beam_samples[0] = 16;
  std::fill_n(p.png_ssraw, 16, static_cast<signed char>(QZSYS_SIMRAD2_INVALID_AMP));
  p.png_ssraw[3] = -20;
  double pixel = 0.028571428571428626, swath = 60.0;
  ASSERT_EQ(qzsys_simrad2_makess(0, nullptr, ptr_, 1, &pixel, 1, &swath, 0, &error_), QZ_SUCCESS);
  EXPECT_EQ(p.png_ss[511], -1000);
  EXPECT_EQ(p.png_ss[512], QZSYS_SIMRAD2_INVALID_AMP);
}

// A vertical beam of 2400 samples 0.25 m apart (750 / 3000 Hz), centre
// sample 1100, binned at 0.5 m: sample k lies (k - 1100) / 2 pixels from
// nadir, exactly, so samples 77 .. 2123 fall in pixels 1 .. 1023, two a
// pixel (three at nadir: 1099 .. 1101), and the rest fall outside. Pixel 90
// holds samples 255 and 256, across the edge of a 256-sample block.
TEST_F(Simrad2Ping, LongBeamRunningOffBothEndsBinsEachPixelsSamples) {
  qzsys_simrad2_ping &p = vertical_beam(2400, 1100, 3000);
  p.png_distance_res = 25;  // alongtrack 4 units: 1 m
  p.png_alongtrack[0] = 4;
  // Outside the pixels a value no pixel below can come from.
  for (int k = 0; k < 2400; ++k) p.png_ssraw[k] = static_cast<signed char>(k < 77 || k > 2123 ? 100 : -60);
  const std::array<std::array<int, 2>, 9> raw = {
      {{77, -20}, {78, -22}, {255, -40}, {256, -44}, {1099, -30}, {1100, 127}, {1101, -34}, {2122, -50}, {2123, -52}}};
  for (const auto &r : raw) p.png_ssraw[r[0]] = static_cast<signed char>(r[1]);
  double pixel = 0.5, swath = 60.0;
  ASSERT_EQ(qzsys_simrad2_makess(0, nullptr, ptr_, 1, &pixel, 1, &swath, 0, &error_), QZ_SUCCESS);
  EXPECT_EQ(p.png_pixels_ss, 1024);
  // Means of the 0.5 dB samples in 0.01 dB; sample 1100 has no value.
  const std::array<std::array<short, 2>, 7> want = {
      {{1, -1050}, {2, -3000}, {90, -2100}, {512, -1600}, {513, -3000}, {1022, -3000}, {1023, -2550}}};
  for (const auto &w : want) {
    EXPECT_EQ(p.png_ss[w[0]], w[1]) << "pixel " << w[0];
    EXPECT_EQ(p.png_ssalongtrack[w[0]], 4) << "pixel " << w[0];
  }
  EXPECT_EQ(p.png_ss[0], QZSYS_SIMRAD2_INVALID_AMP);
  EXPECT_EQ(std::count(std::begin(p.png_ss), std::end(p.png_ss), QZSYS_SIMRAD2_INVALID_AMP), 1);
}

// The same beam shape with 200 samples binned at 1/512 m: 128 pixels a
// sample, so only samples 17 .. 23 (centre 20) fall inside, in pixels 128,
// 256, .. 896, between 17 samples outside before and 176 after.
TEST_F(Simrad2Ping, BeamWiderThanThePixelsKeepsOnlyItsMiddleSamples) {
  qzsys_simrad2_ping &p = vertical_beam(200, 20, 3000);
  for (int k = 0; k < 200; ++k) p.png_ssraw[k] = static_cast<signed char>(k < 17 || k > 23 ? 100 : -2 * k);
  double pixel = 1.0 / 512.0, swath = 60.0;
  ASSERT_EQ(qzsys_simrad2_makess(0, nullptr, ptr_, 1, &pixel, 1, &swath, 0, &error_), QZ_SUCCESS);
  for (int k = 17; k <= 23; ++k) EXPECT_EQ(p.png_ss[512 + 128 * (k - 20)], -100 * k) << "sample " << k;
  EXPECT_EQ(std::count(std::begin(p.png_ss), std::end(p.png_ss), QZSYS_SIMRAD2_INVALID_AMP), 1024 - 7);
}

// A vertical beam of 600 samples 0.25 m apart binned at 1000 m: every
// sample, over three sample blocks, lies in the nadir pixel. Every third
// sample has no value; the others alternate -40 and -44 (0.5 dB), so the
// pixel holds -21 dB and the beam's alongtrack.
TEST_F(Simrad2Ping, BeamInsideOnePixelAveragesItsSamplesThere) {
  qzsys_simrad2_ping &p = vertical_beam(600, 0, 3000);
  p.png_alongtrack[0] = 3;
  for (int k = 0; k < 600; ++k)
    p.png_ssraw[k] = static_cast<signed char>(k % 3 == 0 ? QZSYS_SIMRAD2_INVALID_AMP : k % 2 == 0 ? -40 : -44);
  double pixel = 1000.0, swath = 60.0;
  ASSERT_EQ(qzsys_simrad2_makess(0, nullptr, ptr_, 1, &pixel, 1, &swath, 0, &error_), QZ_SUCCESS);
  EXPECT_EQ(p.png_ss[512], -2100);
  EXPECT_EQ(p.png_ssalongtrack[512], 3);
  EXPECT_EQ(std::count(std::begin(p.png_ss), std::end(p.png_ss), QZSYS_SIMRAD2_INVALID_AMP), 1023);
}

TEST_F(Simrad2Ping, DualHeadInsertMakesTheMissingSecondPing) {
  s()->sonar = 3020;
  s()->numberheads = 2;
  ASSERT_EQ(s()->ping2, nullptr);
  std::vector<char> flag(508, 0);
  std::vector<double> bath(508, 20.0), zero(508, 0.0), ss(2048, -1e9);
  const int time_i[7] = {2004, 3, 16, 0, 0, 2, 0};
  s()->ping1->png_nbeams = 0;
  ASSERT_EQ(qzsys_simrad2_insert(0, nullptr, ptr_, QZ_DATA_DATA, time_i, 0.0, 1.0, 2.0, 0.0, 0.0, 200, 200, 2048,
                                 flag.data(), bath.data(), zero.data(), zero.data(), zero.data(), ss.data(),
                                 zero.data(), zero.data(), "", &error_),
            QZ_SUCCESS);
  ASSERT_NE(s()->ping2, nullptr);
  EXPECT_EQ(s()->ping1->png_nbeams, 100);
  EXPECT_EQ(s()->ping2->png_nbeams, 100);
  EXPECT_EQ(s()->ping2->png_beam_num[0], 101);
  EXPECT_EQ(s()->ping2->png_msec, 2000);
}

// Travel times, detects and pulses of a dual-head ping lie at the entries
// where extract puts the same beams, the first head's outermost beam present
// or not.
TEST_F(Simrad2Ping, DualHeadBeamsLieWhereExtractPutsThem) {
  const struct {
    const char *what;
    std::array<int, 3> first, second;  // beam numbers of each head, of 6
  } cases[] = {
      {"outermost present", {1, 3, 6}, {1, 2, 6}},
      {"outermost missing", {1, 2, 4}, {2, 3, 5}},
      {"first head empty but one", {2, 2, 2}, {1, 4, 6}},
  };
  s()->sonar = 3020;
  s()->numberheads = 2;
  ASSERT_EQ(qz::simrad2::make_ping(0, s()->ping2, &error_), QZ_SUCCESS);
  constexpr int kMax = 6;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    int head = 0;
    for (qzsys_simrad2_ping *p : {s()->ping1, s()->ping2}) {
      const std::array<int, 3> &nums = head == 0 ? c.first : c.second;
      p->png_count = 7;
      p->png_nbeams_max = kMax;
      p->png_nbeams = 3;
      p->png_depth_res = p->png_distance_res = 1;
      p->png_xducer_depth = p->png_offset_multiplier = 0;
      for (int i = 0; i < 3; ++i) {
        // Depth and range both name the beam: head, then beam number.
        const int code = 100 * (head + 1) + nums[static_cast<std::size_t>(i)];
        p->png_beam_num[i] = nums[static_cast<std::size_t>(i)];
        p->png_depth[i] = code;
        p->png_range[i] = code;
        p->png_beamflag[i] = 0;
        p->png_quality[i] = 0x80;
      }
      ++head;
    }
    Arrays a;
    ASSERT_EQ(a.extract(nullptr, ptr_, &error_), QZ_SUCCESS);
    ASSERT_EQ(a.nbath, 2 * kMax);
    std::vector<double> tt(2 * kMax), ang(tt.size()), fwd(tt.size()), nul(tt.size()), hv(tt.size()), off(tt.size());
    std::vector<int> det(tt.size()), pul(tt.size());
    int kind = 0, nbeams = 0;
    double draft = 0, ssv = 0;
    ASSERT_EQ(qzsys_simrad2_ttimes(0, nullptr, ptr_, &kind, &nbeams, tt.data(), ang.data(), fwd.data(), nul.data(),
                                   hv.data(), off.data(), &draft, &ssv, &error_),
              QZ_SUCCESS);
    ASSERT_EQ(nbeams, 2 * kMax);
    ASSERT_EQ(qzsys_simrad2_detects(0, nullptr, ptr_, &kind, &nbeams, det.data(), &error_), QZ_SUCCESS);
    ASSERT_EQ(qzsys_simrad2_pulses(0, nullptr, ptr_, &kind, &nbeams, pul.data(), &error_), QZ_SUCCESS);
    for (int b = 0; b < 2 * kMax; ++b) {
      SCOPED_TRACE(b);
      const auto k = static_cast<std::size_t>(b);
      const bool beam = a.flag[k] != QZ_FLAG_NULL;
      EXPECT_NEAR(tt[k] * 28000.0, beam ? a.bath[k] * 100.0 : 0.0, 1e-9);
      EXPECT_EQ(det[k], beam ? 2 : 0);
      EXPECT_EQ(pul[k], beam ? 1 : 0);
    }
  }
}

TEST_F(Simrad2Ping, PreprocessWithEmptySeriesChangesNothing) {
  qzsys_simrad2_ping &p = *s()->ping1;
  p.png_longitude = 123;
  p.png_latitude = 456;
  p.png_heading = 789;
  p.png_roll = 10;
  qz_preprocess_pars pars{};
  double t[1] = {0}, v[1] = {5.0};
  pars.n_heading = 1;  // only the heading series has samples
  pars.heading_time_d = t;
  pars.heading_heading = v;
  ASSERT_EQ(qzsys_simrad2_preprocess(0, nullptr, ptr_, nullptr, &pars, &error_), QZ_SUCCESS);
  EXPECT_EQ(p.png_longitude, 123);
  EXPECT_EQ(p.png_latitude, 456);
  EXPECT_EQ(p.png_roll, 10);
  EXPECT_EQ(p.png_heading, 500);
}

}  // namespace

}  // namespace test_simrad2_access
