// Preprocessing of Kongsberg third-generation pings with merged series.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "em710_support.hpp"
#include "sonarcore/formats/simrad3/tests/em710_codec_harness.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_em710raw_preprocess {

namespace {

// Series copied out of a descriptor's interpolation lists.
struct Series {
  // Four groups, each with its own time axis: the values at index i of lon and lat belong to
  // nav_t[i], and those of roll, pitch and heave to att_t[i]. The groups may differ in length.
  std::vector<double> nav_t, lon, lat, att_t, roll, pitch, heave, hdg_t, hdg, dep_t, dep;

  // The lists are copied by value, so the series no longer depend on the descriptor, which is
  // itself handed to the preprocess call. A count of zero gives empty vectors.
  explicit Series(const qz_io_descriptor &d) {
    nav_t.assign(d.fix_time_d, d.fix_time_d + d.nfix);
    lon.assign(d.fix_lon, d.fix_lon + d.nfix);
    lat.assign(d.fix_lat, d.fix_lat + d.nfix);
    att_t.assign(d.attitude_time_d, d.attitude_time_d + d.nattitude);
    roll.assign(d.attitude_roll, d.attitude_roll + d.nattitude);
    pitch.assign(d.attitude_pitch, d.attitude_pitch + d.nattitude);
    heave.assign(d.attitude_heave, d.attitude_heave + d.nattitude);
    hdg_t.assign(d.heading_time_d, d.heading_time_d + d.nheading);
    hdg.assign(d.heading_heading, d.heading_heading + d.nheading);
    dep_t.assign(d.sonardepth_time_d, d.sonardepth_time_d + d.nsonardepth);
    dep.assign(d.sonardepth_sonardepth, d.sonardepth_sonardepth + d.nsonardepth);
  }

  // Hands out pointers into the vectors, not copies: the Series must outlive the returned struct,
  // and its vectors must not be resized meanwhile. Members not set here are zero, so no timestamp
  // change is requested.
  qz_preprocess_pars pars() {
    qz_preprocess_pars p{};
    p.n_nav = static_cast<int>(nav_t.size());
    p.nav_time_d = nav_t.data(), p.nav_lon = lon.data(), p.nav_lat = lat.data();
    p.n_attitude = static_cast<int>(att_t.size());
    p.attitude_time_d = att_t.data(), p.attitude_roll = roll.data(), p.attitude_pitch = pitch.data();
    p.attitude_heave = heave.data();
    p.n_heading = static_cast<int>(hdg_t.size());
    p.heading_time_d = hdg_t.data(), p.heading_heading = hdg.data();
    p.n_sensordepth = static_cast<int>(dep_t.size());
    p.sensordepth_time_d = dep_t.data(), p.sensordepth_sensordepth = dep.data();
    return p;
  }
};

// Each sample's pings preprocessed with the navigation and attitude the
// file itself gave up to that ping (what the read slot used): depths, which
// preprocessing never touches, stay within 1 cm of what was read, travel
// times are the raw ones, flags stay, and the beam angles agree with the
// read slot's.
TEST(Em710RawPreprocess, SamplesWithTheirOwnNavigation) {
  for (const char *name : {"em710_g.all", "em2040_0077_belgica.all", "em2045_a_y.all"}) {
    SCOPED_TRACE(name);
    const std::string path = em710test::sample(name);
    QZ_REQUIRE_FILE(path);
    em710test::Reader r(path);
    ASSERT_TRUE(r.ok());
    int error = 0, with_series = 0;
    double worst_angle = 0.0;
    while (r.next(&error) == QZ_SUCCESS) {
      qzsys_simrad3 *s = r.store();
      if (s->kind != QZ_DATA_DATA) continue;
      // Taken anew after each ping is read, so the series hold what the descriptor has at that
      // point and not the records still to come.
      Series series(*r.d());
      with_series += !series.nav_t.empty() && !series.att_t.empty();
      qz_preprocess_pars pars = series.pars();
      qzsys_simrad3_ping &p = s->pings[s->ping_index];
      // p refers into the store, and preprocessing writes its results there. Without this copy
      // each check below would compare the ping with itself.
      const auto saved = std::make_unique<qzsys_simrad3_ping>(p);
      const qzsys_simrad3_ping &before = *saved;
      ASSERT_EQ(qzsys_simrad3_preprocess(0, r.d(), s, nullptr, &pars, &error), QZ_SUCCESS) << error;
      EXPECT_EQ(p.png_nbeams, before.png_nbeams);
      EXPECT_NEAR(p.png_xducer_depth, before.png_xducer_depth, 0.01);
      for (int i = 0; i < p.png_nbeams; ++i) {
        // The sum would hide equal and opposite shifts of beam depth and transducer depth; the
        // check of the transducer depth above rules out shifts beyond 1 cm.
        EXPECT_NEAR(p.png_depth[i] + p.png_xducer_depth, before.png_depth[i] + before.png_xducer_depth, 0.01);
        EXPECT_EQ(p.png_range[i], p.png_raw_rxrange[i]);
        EXPECT_EQ(p.png_beamflag[i], before.png_beamflag[i]) << i;
        // Only the largest difference over all pings of the sample is kept and checked once after
        // the loop, instead of one failure per beam.
        worst_angle = std::max(worst_angle, std::fabs(double(p.png_depression[i]) - before.png_depression[i]));
      }
      EXPECT_EQ(p.png_roll, before.png_roll);
      EXPECT_EQ(p.png_pitch, before.png_pitch);
      // Latitude counts are 5e-8 degrees and longitude counts 1e-7, so the tolerance of 1e-4
      // degrees is 2000 latitude counts but 1000 longitude counts.
      EXPECT_NEAR(p.png_latitude * 5e-8, before.png_latitude * 5e-8, 1e-4);
      EXPECT_NEAR(p.png_longitude * 1e-7, before.png_longitude * 1e-7, 1e-4);
    }
    // Keeps the test from passing on a file that gave no pings, or pings with no navigation and
    // attitude to merge.
    EXPECT_GE(with_series, 5);
    EXPECT_LT(worst_angle, 0.01);
  }
}

// A small ping: six beams with their raw range and angle entries.
class OnePing : public ::testing::Test {
 protected:
  void SetUp() override {
    d_ = std::make_unique<qz_io_descriptor>();
    s_ = h_.store();
    s_->kind = QZ_DATA_DATA;
    s_->sonar = 710;
    s_->ping_index = 0;
    s_->par_stc = 0;
    qzsys_simrad3_ping &p = ping();
    p.png_date = 20240102;
    // Noon in milliseconds of the day: 12 * 3600000.
    p.png_msec = 43200000;
    p.png_count = 17;
    p.png_nbeams = 6;
    p.png_ssv = 15000;
    p.png_latitude = 1000;
    p.png_longitude = 2000;
    p.png_raw_ntx = 1;
    p.png_raw_txtiltangle[0] = 150;
    p.png_raw_txoffset[0] = 0.001f;
    for (int i = 0; i < 6; ++i) {
      p.png_depth[i] = 50.0f;
      p.png_acrosstrack[i] = -25.0f + 10.0f * i;
      // Runs -3000, -1800, -600, 600, 1800, 3000, symmetric about zero like the across-track
      // distances, which run from -25 to 25.
      p.png_raw_rxpointangle[i] = -3000 + 1200 * i;
      p.png_raw_rxrange[i] = 0.07f;
    }
    // Has to follow the date and milliseconds set above. The tests place their series around this
    // time, so a wrong value would leave the ping outside them.
    t0_ = time_of(p.png_date, p.png_msec);
  }

  // Splits the packed date and the milliseconds of the day into year, month, day, hour, minute,
  // second and microsecond: 20240102 and 43200000 give 2024, 1, 2, 12, 0, 0, 0.
  static double time_of(int date, int msec) {
    const int t[7] = {date / 10000,      date / 100 % 100, date % 100,        msec / 3600000,
                      msec / 60000 % 60, msec / 1000 % 60, msec % 1000 * 1000};
    double v = 0.0;
    qz_get_time(0, t, &v);
    return v;
  }

  // Works on the fixture's ping in place, so a second run starts from the results of the first.
  // The error code is dropped; a test that needs it calls the function directly.
  int run(qz_preprocess_pars &pars) {
    int error = 0;
    return qzsys_simrad3_preprocess(0, d_.get(), s_, nullptr, &pars, &error);
  }
  qzsys_simrad3_ping &ping() { return s_->pings[0]; }

  qz::test::CodecHarness h_;
  std::unique_ptr<qz_io_descriptor> d_;
  // Points into the store of h_, which owns it.
  qzsys_simrad3 *s_ = nullptr;
  double t0_ = 0.0;
};

TEST_F(OnePing, BeamFlagsFromDetectionAndCleaning) {
  struct Case {
    int sonar, detection, raw_detection, clean;
    float depth;
    unsigned char before, after;
    int raw_after;
  };
  // For sonar 710 the raw detection decides: 0x82 gives flag 0x41, 0x84 gives 0x01, and 0x85
  // leaves the earlier 0x05 alone. With a raw detection of zero, a clean value of 3 gives 0x81, a
  // NaN depth gives 0x01, and otherwise an old 0x81 is cleared. Sonar 30 takes png_detection
  // instead and stores it as the raw detection; the same 0x80 has no effect for 710.
  const Case cases[] = {
      {710, 0, 0x82, 0, 50.0f, 0, 0x41, 0x82},    {710, 0, 0x81, 0, 50.0f, 0, 0x41, 0x81},
      {710, 0, 0x84, 0, 50.0f, 0, 0x01, 0x84},    {710, 0, 0x80, 0, 50.0f, 0, 0x81, 0x80},
      {710, 0, 0x83, 0, 50.0f, 0, 0x81, 0x83},    {710, 0, 0x85, 0, 50.0f, 0x05, 0x05, 0x85},
      {710, 0, 0x00, 3, 50.0f, 0, 0x81, 0x00},    {710, 0, 0x00, 0, 50.0f, 0x81, 0x00, 0x00},
      {710, 0, 0x00, 0, NAN, 0, 0x01, 0x00},      {30, 0x80, 0x00, 0, 50.0f, 0, 0x01, 0x80},
      {710, 0x80, 0x00, 0, 50.0f, 0, 0x00, 0x00},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << "sonar " << c.sonar << " raw " << c.raw_detection);
    s_->sonar = c.sonar;
    // The cases share one ping, and each run may rewrite the flag and the raw detection, so every
    // case sets all of beam 2's inputs again.
    qzsys_simrad3_ping &p = ping();
    p.png_detection[2] = c.detection;
    p.png_raw_rxdetection[2] = c.raw_detection;
    p.png_clean[2] = c.clean;
    p.png_depth[2] = c.depth;
    p.png_beamflag[2] = c.before;
    qz_preprocess_pars pars{};
    ASSERT_EQ(run(pars), QZ_SUCCESS);
    EXPECT_EQ(p.png_beamflag[2], c.after);
    EXPECT_EQ(p.png_raw_rxdetection[2], c.raw_after);
  }
}

// Empty series leave the ping's navigation; a missing sound speed becomes
// 1500 m/s in the field's 0.1 m/s; a sector number beyond the transmit
// arrays is not followed.
TEST_F(OnePing, EmptySeriesMissingSoundSpeedAndBadSector) {
  qzsys_simrad3_ping &p = ping();
  p.png_ssv = 0;
  p.png_raw_rxsector[4] = 200;
  qz_preprocess_pars pars{};
  ASSERT_EQ(run(pars), QZ_SUCCESS);
  EXPECT_EQ(p.png_latitude, 1000);
  EXPECT_EQ(p.png_longitude, 2000);
  EXPECT_EQ(p.png_ssv, 15000);
  // Includes beam 4 with its sector of 200: it must still get a finite angle. With no attitude
  // there is nothing to derive heave from, so it is zero.
  for (int i = 0; i < 6; ++i) {
    EXPECT_TRUE(std::isfinite(p.png_depression[i])) << i;
    EXPECT_FLOAT_EQ(p.png_bheave[i], 0.0f);
  }
}

TEST_F(OnePing, NavigationAttitudeAndSensorDepthMode) {
  // Every series has one sample a second before the ping and one a second after, so each expected
  // value is the midpoint: roll 1 and 3 give 2 degrees, stored as 200.
  double nav_t[2] = {t0_ - 1, t0_ + 1}, lon[2] = {179.5, -179.5}, lat[2] = {10.0, 10.2};
  double hdg_t[2] = {t0_ - 1, t0_ + 1}, hdg[2] = {359.0, 1.0};
  double att_t[2] = {t0_ - 1, t0_ + 1}, roll[2] = {1.0, 3.0}, pitch[2] = {-1.0, -1.0}, heave[2] = {0.0, 2.0};
  double dep_t[2] = {t0_ - 1, t0_ + 1}, dep[2] = {4.0, 4.0};
  qz_preprocess_pars pars{};
  pars.n_nav = 2, pars.nav_time_d = nav_t, pars.nav_lon = lon, pars.nav_lat = lat;
  pars.n_heading = 2, pars.heading_time_d = hdg_t, pars.heading_heading = hdg;
  pars.n_attitude = 2, pars.attitude_time_d = att_t, pars.attitude_roll = roll, pars.attitude_pitch = pitch;
  pars.attitude_heave = heave;
  pars.n_sensordepth = 2, pars.sensordepth_time_d = dep_t, pars.sensordepth_sensordepth = dep;
  ASSERT_EQ(run(pars), QZ_SUCCESS);
  qzsys_simrad3_ping &p = ping();
  // Either sign of 180 is right. Plain averaging of 179.5 and -179.5 would give 0.
  EXPECT_NEAR(std::fabs(p.png_longitude * 1e-7), 180.0, 1e-6);  // across the date line
  EXPECT_EQ(p.png_latitude, static_cast<int>(10.1 * 20000000.0));
  // 359 and 1 meet at north; plain averaging would give 180.
  EXPECT_EQ(p.png_heading, 0);
  EXPECT_EQ(p.png_roll, 200);
  EXPECT_EQ(p.png_pitch, -100);
  EXPECT_EQ(p.png_heave, 100);
  // Heave from the attitude: rises 1 m/s, the beam's mean time is later than the ping's.
  EXPECT_NEAR(p.png_bheave[0], 0.001 + 0.035, 1e-4);

  // Sensor-depth mode: a constant sensor depth gives no beam heave.
  s_->par_dsh[0] = 'I', s_->par_dsh[1] = 'N';
  // The attitude series still rises, so zero heave shows that it now comes from the depth series.
  ASSERT_EQ(run(pars), QZ_SUCCESS);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(p.png_bheave[i], 0.0f) << i;
}

// Navigation holding still at positions read from the file places the ping
// at their very counts: truncation took one off some (883280797 * 5e-8 *
// 2e7 is 883280796.99...).
TEST_F(OnePing, NavigationHoldingStillGivesItsCounts) {
  // Longitude count first, then latitude. The negative pair catches rounding done by adding 0.5
  // and truncating, which is right only for positive values.
  const int counts[][2] = {{31392690, 883280797}, {-31392690, -883280797}, {1, 883280792}};
  for (const auto &c : counts) {
    SCOPED_TRACE(testing::Message() << c[0] << " " << c[1]);
    double nav_t[2] = {t0_ - 1, t0_ + 1}, lon[2] = {c[0] * 1e-7, c[0] * 1e-7}, lat[2] = {c[1] * 5e-8, c[1] * 5e-8};
    qz_preprocess_pars pars{};
    pars.n_nav = 2, pars.nav_time_d = nav_t, pars.nav_lon = lon, pars.nav_lat = lat;
    ASSERT_EQ(run(pars), QZ_SUCCESS);
    EXPECT_EQ(ping().png_longitude, c[0]);
    EXPECT_EQ(ping().png_latitude, c[1]);
  }
}

// An array mounted facing aft (heading 180) steers with the opposite sign:
// the same beam as a forward-facing array with mirrored roll and steering.
TEST_F(OnePing, ReversedTransmitArray) {
  qz_preprocess_pars pars{};
  s_->par_s1h = 180.0, s_->par_s1r = 0.5, s_->par_s1p = 0.25;
  ASSERT_EQ(run(pars), QZ_SUCCESS);
  // Copied out because the second run overwrites both arrays in the ping.
  std::vector<float> az(ping().png_azimuth, ping().png_azimuth + 6),
      dep(ping().png_depression, ping().png_depression + 6);
  // The mirrored setup: heading turned by 180, with roll, pitch and the sector's tilt angle
  // negated. Leaving one of them out would make the two runs differ.
  s_->par_s1h = 0.0, s_->par_s1r = -0.5, s_->par_s1p = -0.25;
  ping().png_raw_txtiltangle[0] = -150;
  ASSERT_EQ(run(pars), QZ_SUCCESS);
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(ping().png_azimuth[i], az[i]) << i;
    EXPECT_FLOAT_EQ(ping().png_depression[i], dep[i]) << i;
  }
}

TEST_F(OnePing, NewTimestampIsAnnounced) {
  qz_preprocess_pars pars{};
  pars.timestamp_changed = 1;
  // 3661.5 s is 1 h 1 min 1.5 s, which takes the ping from noon to 13:01:01.5.
  pars.time_d = t0_ + 3661.5;
  // Capturing has to start before the run, since the message is written to stderr during it.
  testing::internal::CaptureStderr();
  ASSERT_EQ(run(pars), QZ_SUCCESS);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ping().png_date, 20240102);
  EXPECT_EQ(ping().png_msec, 43200000 + 3661500);
  // The store keeps a date and time of its own beside the ping's, and both must move together.
  EXPECT_EQ(s_->date, 20240102);
  EXPECT_EQ(s_->msec, 43200000 + 3661500);
  EXPECT_NE(err.find("Timestamp changed in function qzsys_simrad3_preprocess: 2024/01/02 13:01:01.500000 | "
                     "ping_number:17"),
            std::string::npos)
      << err;
}

TEST_F(OnePing, OtherRecordsAndMissingArguments) {
  qz_preprocess_pars pars{};
  // The new time is left at zero, so if the navigation record were treated as a ping, the date
  // checked below would no longer be 20240102.
  pars.timestamp_changed = 1;
  s_->kind = QZ_DATA_NAV;
  ASSERT_EQ(run(pars), QZ_SUCCESS);
  EXPECT_EQ(ping().png_date, 20240102);
  int error = 0;
  // Called directly because run() cannot pass null parameters. The record is still a navigation
  // record, so missing parameters fail even where there would be nothing to process.
  EXPECT_EQ(qzsys_simrad3_preprocess(0, d_.get(), s_, nullptr, nullptr, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
}

}  // namespace

}  // namespace test_em710raw_preprocess
