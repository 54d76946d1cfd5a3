// The Kongsberg third-generation store: sub-records, copy, access in the
// library's units, navigation and profiles, sidescan construction.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"

namespace test_simrad3_store {

namespace {

int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// A store made and released through the store slots.
struct Store {
  void *ptr = nullptr;
  Store() {
    int error = 0;
    EXPECT_EQ(qzsys_simrad3_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
  }
  ~Store() {
    int error = 0;
    if (ptr) qzsys_simrad3_deall(0, nullptr, &ptr, &error);
  }
  qzsys_simrad3 *operator->() const { return static_cast<qzsys_simrad3 *>(ptr); }
  qzsys_simrad3_ping &ping() const { return (*this)->pings[(*this)->ping_index]; }
};

// Library-side arrays of one record.
struct Record {
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0, error = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  std::vector<char> flag = std::vector<char>(1024);
  std::vector<double> bath = std::vector<double>(1024), amp = std::vector<double>(1024),
                      across = std::vector<double>(1024), along = std::vector<double>(1024),
                      ss = std::vector<double>(2048), ssx = std::vector<double>(2048), ssy = std::vector<double>(2048);
  char comment[2048] = {};

  int extract(qz_io_descriptor *d, void *store) {
    return qzsys_simrad3_extract(0, d, store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                                 flag.data(), bath.data(), amp.data(), across.data(), along.data(), ss.data(),
                                 ssx.data(), ssy.data(), comment, &error);
  }
  int insert(void *store, int k) {
    return qzsys_simrad3_insert(0, nullptr, store, k, time_i, time_d, lon, lat, speed, heading, nbath, namp, nss,
                                flag.data(), bath.data(), amp.data(), across.data(), along.data(), ss.data(),
                                ssx.data(), ssy.data(), comment, &error);
  }
};

}  // namespace

TEST(Simrad3Store, NewStoreQueriesAndSubRecords) {
  const int before = tracked_blocks();
  {
    Store s;
    auto d = std::make_unique<qz_io_descriptor>();
    d->own_store = s.ptr;
    int kind = -1, nbath = -1, namp = -1, nss = -1, error = 0;
    unsigned pingnumber = 7;
    qzsys_simrad3_dimensions(0, d.get(), s.ptr, &kind, &nbath, &namp, &nss, &error);
    qzsys_simrad3_pingnumber(0, d.get(), &pingnumber, &error);
    EXPECT_EQ(kind + nbath + namp + nss, 0);
    EXPECT_EQ(pingnumber, 0u);
    s->kind = QZ_DATA_DATA;
    s.ping().png_nbeams = 400;
    qzsys_simrad3_dimensions(0, d.get(), s.ptr, &kind, &nbath, &namp, &nss, &error);
    EXPECT_EQ(nbath, 400);
    EXPECT_EQ(nss, 2048);  // even without a seabed image

    // Allocating attitude again clears it; extra parameters are left alone.
    ASSERT_EQ(qzsys_simrad3_attitude_alloc(0, nullptr, s.ptr, &error), QZ_SUCCESS);
    s->attitude->att_ndata = 5;
    qzsys_simrad3_attitude_alloc(0, nullptr, s.ptr, &error);
    EXPECT_EQ(s->attitude->att_ndata, 0);
    ASSERT_EQ(qzsys_simrad3_extraparameters_alloc(0, nullptr, s.ptr, &error), QZ_SUCCESS);
    s->extraparameters->xtr_id = 2;
    ASSERT_EQ(QZ_MALLOCD(0, 64, &s->extraparameters->xtr_data, &error), QZ_SUCCESS);
    qzsys_simrad3_extraparameters_alloc(0, nullptr, s.ptr, &error);
    EXPECT_EQ(s->extraparameters->xtr_id, 2);

    // Clearing the sidescan leaves the bathymetry of every slot.
    for (auto &p : s->pings) {
      p.png_depth[3] = 42.0f;
      p.png_ss_read = 1;
      p.png_ssraw[10] = -20;
      p.png_ss[100] = 5;
    }
    qzsys_simrad3_zero_ss(0, s.ptr, &error);
    for (const auto &p : s->pings) {
      EXPECT_EQ(p.png_depth[3], 42.0f);
      EXPECT_EQ(p.png_ss_read + p.png_ssraw[10] + p.png_ss[100], 0);
    }
  }
  EXPECT_EQ(tracked_blocks(), before);  // content, sub-records and store released
}

// A copy gets its own sub-records with the source's contents; one the source
// lacks is released in the copy; both stores release cleanly.
TEST(Simrad3Store, CopyOwnsItsSubRecords) {
  const int before = tracked_blocks();
  {
    Store src, dst;
    int error = 0;
    qzsys_simrad3_attitude_alloc(0, nullptr, src.ptr, &error);
    src->attitude->att_ndata = 3;
    src->attitude->att_roll[2] = -77;
    src->kind = QZ_DATA_ATTITUDE;
    qzsys_simrad3_tilt_alloc(0, nullptr, dst.ptr, &error);
    qzsys_simrad3_wc_alloc(0, nullptr, dst.ptr, &error);
    qzsys_simrad3_watercolumn *own_wc = dst->wc;
    ASSERT_EQ(qzsys_simrad3_copy(0, nullptr, src.ptr, dst.ptr, &error), QZ_SUCCESS);
    ASSERT_NE(dst->attitude, nullptr);
    EXPECT_NE(dst->attitude, src->attitude);
    EXPECT_EQ(dst->attitude->att_roll[2], -77);
    EXPECT_EQ(dst->tilt, nullptr);
    EXPECT_EQ(dst->wc, own_wc);
    EXPECT_EQ(dst->kind, QZ_DATA_ATTITUDE);
  }
  EXPECT_EQ(tracked_blocks(), before);
}

TEST(Simrad3Access, ExtractAndInsertSurvey) {
  Store s;
  auto d = std::make_unique<qz_io_descriptor>();
  s->kind = QZ_DATA_DATA;
  qzsys_simrad3_ping &p = s.ping();
  p.png_date = 20240315;
  p.png_msec = 3723500;
  p.png_longitude = p.png_latitude = QZSYS_SIMRAD3_INVALID_INT;
  p.png_speed = 65535;
  p.png_nbeams = 400;
  p.png_xducer_depth = 4.0f;
  p.png_depth[7] = 96.0f;
  p.png_amp[7] = -215;
  p.png_ss[5] = 127;  // with alongtrack 0: null
  s->run_rec_beam = 10;
  s->run_tran_beam = 5;

  Record r;
  ASSERT_EQ(r.extract(d.get(), s.ptr), QZ_SUCCESS);
  EXPECT_EQ(r.time_i[3] * 10000 + r.time_i[4] * 100 + r.time_i[5], 10203);
  EXPECT_EQ(r.time_i[6], 500000);
  EXPECT_EQ(r.lon, 0.0);
  EXPECT_EQ(r.lat, 0.0);
  EXPECT_EQ(r.speed, 0.0);
  EXPECT_EQ(r.nbath, 400);
  EXPECT_DOUBLE_EQ(r.bath[7], 100.0);
  EXPECT_NEAR(r.amp[7], -21.5, 1e-12);
  EXPECT_EQ(r.nss, 2048);
  EXPECT_EQ(r.ss[0], 0.0);  // never built: 0 dB, not null
  EXPECT_EQ(r.ssx[2047], 0.0);
  EXPECT_EQ(r.ss[5], -1000000000.0);
  EXPECT_DOUBLE_EQ(d->beamwidth_xtrack, 1.0);
  EXPECT_DOUBLE_EQ(d->beamwidth_ltrack, 0.5);

  // Insert: longitude and heading brought into range, an existing ping keeps
  // its own beam count, null pixels stored as 32767.
  r.lon = 190.0;
  r.lat = 10.0;
  r.heading = -10.0;
  r.speed = 36.0;
  r.nbath = 100;
  r.bath[399] = 54.0;
  r.flag[399] = 0;
  r.ss[3] = -1000000000.0;
  r.ss[4] = -12.346;
  r.ssy[4] = 1.5;
  ASSERT_EQ(r.insert(s.ptr, QZ_DATA_DATA), QZ_SUCCESS);
  EXPECT_EQ(p.png_longitude, -1700000000);
  EXPECT_EQ(p.png_latitude, 200000000);
  EXPECT_EQ(p.png_heading, 35000);
  EXPECT_EQ(p.png_speed, 1000);
  EXPECT_EQ(p.png_nbeams, 400);
  EXPECT_FLOAT_EQ(p.png_depth[399], 50.0f);
  EXPECT_EQ(p.png_ss[3], 32767);
  EXPECT_EQ(p.png_ss[4], -1235);
  EXPECT_EQ(p.png_ssalongtrack[4], 150);

  // An empty slot takes the caller's count and counts only non-null beams.
  Store e;
  std::fill(r.flag.begin(), r.flag.end(), static_cast<char>(QZ_FLAG_NULL));
  r.flag[0] = r.flag[1] = 0;
  ASSERT_EQ(r.insert(e.ptr, QZ_DATA_DATA), QZ_SUCCESS);
  EXPECT_EQ(e.ping().png_nbeams, 100);
  EXPECT_EQ(e.ping().png_nbeams_valid, 2);

  // A navigation record keeps its heading as given and gains the kind's bits.
  e->pos_system = 0x81;
  ASSERT_EQ(r.insert(e.ptr, QZ_DATA_NAV2), QZ_SUCCESS);
  EXPECT_EQ(e->pos_heading, -1000);
  EXPECT_EQ(e->pos_system, 0x83);
}

TEST(Simrad3Access, SurveyOnlyQueries) {
  Store s;
  int kind = 0, n = 0, error = 0;
  std::vector<double> t(1024), a(1024), f(1024), z(1024), h(1024), off(1024);
  double draft = 0, ssv = 0;
  s->kind = QZ_DATA_COMMENT;
  EXPECT_EQ(qzsys_simrad3_ttimes(0, nullptr, s.ptr, &kind, &n, t.data(), a.data(), f.data(), z.data(), h.data(),
                                 off.data(), &draft, &ssv, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  s->kind = QZ_DATA_NAV;
  double td = 0, alt = 0;
  EXPECT_EQ(qzsys_simrad3_extract_altitude(0, nullptr, s.ptr, &kind, &td, &alt, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);

  s->kind = QZ_DATA_DATA;
  qzsys_simrad3_ping &p = s.ping();
  p.png_nbeams = 3;
  p.png_raw_rxsector[1] = 200;  // beyond the sector arrays: sector 0
  p.png_raw_txwaveform[0] = 1;
  ASSERT_EQ(qzsys_simrad3_ttimes(0, nullptr, s.ptr, &kind, &n, t.data(), a.data(), f.data(), z.data(), h.data(),
                                 off.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(t[0] + a[0], 0.0);
  EXPECT_EQ(f[2], 180.0);
  std::vector<int> pulses(1024);
  ASSERT_EQ(qzsys_simrad3_pulses(0, nullptr, s.ptr, &kind, &n, pulses.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(pulses[1], 2);

  // All beams flagged: the beam nearest nadir with a quality factor.
  const float across[3] = {-20.0f, 5.0f, -3.0f};
  for (int i = 0; i < 3; ++i) {
    p.png_beamflag[i] = QZ_FLAG_SONAR | QZ_FLAG_FLAG;
    p.png_acrosstrack[i] = across[i];
    p.png_depth[i] = 100.0f + i;
    p.png_quality[i] = i == 2 ? 0 : 5;
  }
  ASSERT_EQ(qzsys_simrad3_extract_altitude(0, nullptr, s.ptr, &kind, &td, &alt, &error), QZ_SUCCESS);
  EXPECT_EQ(alt, 101.0);
  p.png_quality[0] = p.png_quality[1] = 0;
  qzsys_simrad3_extract_altitude(0, nullptr, s.ptr, &kind, &td, &alt, &error);
  EXPECT_EQ(alt, 0.0);
}

TEST(Simrad3Access, NavigationAndProfiles) {
  Store s;
  auto d = std::make_unique<qz_io_descriptor>();
  int kind = 0, time_i[7] = {2024, 3, 15, 1, 0, 0, 0}, error = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;

  // Navigation record: 65535 heading and speed read as 0; draft from the ping.
  s->kind = QZ_DATA_NAV;
  s->pos_heading = s->pos_speed = 65535;
  s->pos_heave = 30;
  s.ping().png_xducer_depth = 6.0f;
  ASSERT_EQ(qzsys_simrad3_extract_nav(0, d.get(), s.ptr, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft,
                                      &roll, &pitch, &heave, &error),
            QZ_SUCCESS);
  EXPECT_EQ(heading + speed, 0.0);
  EXPECT_NEAR(draft, 5.7, 1e-9);

  // Survey record: draft and heave in, the same out.
  s->kind = QZ_DATA_DATA;
  qzsys_simrad3_insert_nav(0, d.get(), s.ptr, time_i, 0.0, 5.0, 50.0, 10.0, 90.0, 5.0, 1.0, 2.0, 0.2, &error);
  EXPECT_FLOAT_EQ(s.ping().png_xducer_depth, 5.2f);
  EXPECT_EQ(s.ping().png_heave, 20);
  qzsys_simrad3_extract_nav(0, d.get(), s.ptr, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft, &roll,
                            &pitch, &heave, &error);
  EXPECT_NEAR(draft, 5.0, 1e-6);
  EXPECT_NEAR(heave, 0.2, 1e-12);

  // Attitude record: one set per entry, never more than the caller's arrays.
  std::vector<int> ti(7 * 256);
  std::vector<double> td(256), x(256), y(256), v(256), hd(256), dr(256), r(256), pt(256), hv(256);
  int n = 0;
  s->kind = QZ_DATA_ATTITUDE;
  s->type = QZSYS_SIMRAD3_ATTITUDE;
  EXPECT_EQ(qzsys_simrad3_extract_nnav(0, d.get(), s.ptr, 256, &kind, &n, ti.data(), td.data(), x.data(), y.data(),
                                       v.data(), hd.data(), dr.data(), r.data(), pt.data(), hv.data(), &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
  qzsys_simrad3_attitude_alloc(0, nullptr, s.ptr, &error);
  s->attitude->att_date = 20240315;
  s->attitude->att_ndata = 100;
  for (int i = 0; i < 100; ++i) s->attitude->att_time[i] = 10 * i;
  ASSERT_EQ(qzsys_simrad3_extract_nnav(0, d.get(), s.ptr, 256, &kind, &n, ti.data(), td.data(), x.data(), y.data(),
                                       v.data(), hd.data(), dr.data(), r.data(), pt.data(), hv.data(), &error),
            QZ_SUCCESS);
  EXPECT_EQ(n, 100);
  EXPECT_NEAR(td[99] - td[0], 0.99, 1e-6);
  qzsys_simrad3_extract_nnav(0, d.get(), s.ptr, 10, &kind, &n, ti.data(), td.data(), x.data(), y.data(), v.data(),
                             hd.data(), dr.data(), r.data(), pt.data(), hv.data(), &error);
  EXPECT_EQ(n, 10);

  // Profiles: capped at 1024 entries, centimetre depths.
  std::vector<double> depth(1500, 12.345), vel(1500, 1500.0);
  s->kind = QZ_DATA_DATA;
  qzsys_simrad3_insert_svp(0, d.get(), s.ptr, 1500, depth.data(), vel.data(), &error);
  EXPECT_EQ(s->svp_num, 0);
  s->kind = QZ_DATA_VELOCITY_PROFILE;
  qzsys_simrad3_insert_svp(0, d.get(), s.ptr, 1500, depth.data(), vel.data(), &error);
  EXPECT_EQ(s->svp_num, 1024);
  EXPECT_EQ(s->svp_depth[0], 1234);
  int nsvp = 0;
  std::vector<double> dz(1024), dv(1024);
  ASSERT_EQ(qzsys_simrad3_extract_svp(0, d.get(), s.ptr, &kind, &nsvp, dz.data(), dv.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(nsvp, 1024);
  EXPECT_NEAR(dz[0], 12.34, 1e-12);
  EXPECT_NEAR(dv[0], 1500.0, 1e-9);
}

namespace {

// A ping whose beams sit at the given acrosstrack distances with one
// seabed image sample each (no beamwidth: the sample falls on the beam).
void sidescan_ping(qzsys_simrad3 *s, const std::vector<double> &across, int nbeams_ss = -1) {
  s->kind = QZ_DATA_DATA;
  qzsys_simrad3_ping &p = s->pings[s->ping_index];
  const int n = static_cast<int>(across.size());
  p.png_nbeams = n;
  p.png_nbeams_ss = nbeams_ss < 0 ? n : nbeams_ss;
  p.png_ss_sample_rate = 10000.0f;
  for (int i = 0; i < n; ++i) {
    p.png_depth[i] = 100.0f;
    p.png_acrosstrack[i] = static_cast<float>(across[i]);
    p.png_depression[i] = 45.0f;
    p.png_beam_samples[i] = 1;
    p.png_start_sample[i] = i;
    p.png_ssraw[i] = static_cast<short>(-200 - 10 * i);
  }
  p.png_npixels = n;
}

int makess(qzsys_simrad3 *s, double size, int pixel_int) {
  double swath = 60.0;
  int error = 0;
  return qzsys_simrad3_makess(0, nullptr, s, 1, &size, 1, &swath, pixel_int, &error);
}

}  // namespace

// A position record's heading or speed marked missing reads as 0; given
// back as 0 through insert_nav it stays missing, while a value given, or a
// 0 given to a record that had one, is stored.
TEST(Simrad3Access, InsertNavKeepsAMissingHeadingOrSpeedMissing) {
  constexpr int kMissing = QZSYS_SIMRAD3_INVALID_U16;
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
    for (int kind : {QZ_DATA_NAV, QZ_DATA_NAV1, QZ_DATA_NAV3}) {
      SCOPED_TRACE(testing::Message() << c.heading << " " << c.new_heading << " kind " << kind);
      Store s;
      auto d = std::make_unique<qz_io_descriptor>();
      s->kind = kind;
      s->pos_date = 20240315;
      s->pos_msec = 3600000;
      s->pos_latitude = 1000000000;
      s->pos_longitude = 300000000;
      s->pos_heading = c.heading;
      s->pos_speed = c.speed;
      int k = 0, time_i[7] = {}, error = 0;
      double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;
      ASSERT_EQ(qzsys_simrad3_extract_nav(0, d.get(), s.ptr, &k, time_i, &time_d, &lon, &lat, &speed, &heading, &draft,
                                          &roll, &pitch, &heave, &error),
                QZ_SUCCESS);
      if (!std::isnan(c.new_heading)) heading = c.new_heading;
      if (!std::isnan(c.new_speed)) speed = c.new_speed;
      qzsys_simrad3_insert_nav(0, d.get(), s.ptr, time_i, time_d, lon + 0.5, lat, speed, heading, draft, roll, pitch,
                               heave, &error);
      EXPECT_EQ(s->pos_heading, c.want_heading);
      EXPECT_EQ(s->pos_speed, c.want_speed);
      EXPECT_NEAR(s->pos_longitude, 305000000, 1);
    }
  }
}

// Positions of a ping and of a position record, and a profile, read and
// given back unchanged keep their counts: truncation lost one on about half
// of them (883280797 * 5e-8 * 2e7 is 883280796.99...).
TEST(Simrad3Access, ValuesReadAreGivenBackToTheSameCounts) {
  const int lats[] = {883280797, 1027369887, -883280797, 1};
  const int lons[] = {31392690, 31392914, -31392503, -1};
  for (int kind : {QZ_DATA_DATA, QZ_DATA_NAV}) {
    for (int i = 0; i < 4; i++) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " latitude " << lats[i]);
      Store s;
      auto d = std::make_unique<qz_io_descriptor>();
      s->kind = kind;
      s->pos_date = s.ping().png_date = 20240315;
      s->pos_msec = s.ping().png_msec = 3600000;
      s->pos_latitude = s.ping().png_latitude = lats[i];
      s->pos_longitude = s.ping().png_longitude = lons[i];
      int k = 0, time_i[7] = {}, error = 0;
      double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;
      ASSERT_EQ(qzsys_simrad3_extract_nav(0, d.get(), s.ptr, &k, time_i, &time_d, &lon, &lat, &speed, &heading, &draft,
                                          &roll, &pitch, &heave, &error),
                QZ_SUCCESS);
      qzsys_simrad3_insert_nav(0, d.get(), s.ptr, time_i, time_d, lon, lat, speed, heading, draft, roll, pitch, heave,
                               &error);
      EXPECT_EQ(kind == QZ_DATA_DATA ? s.ping().png_latitude : s->pos_latitude, lats[i]);
      EXPECT_EQ(kind == QZ_DATA_DATA ? s.ping().png_longitude : s->pos_longitude, lons[i]);
    }
  }

  Store s;
  auto d = std::make_unique<qz_io_descriptor>();
  s->kind = QZ_DATA_VELOCITY_PROFILE;
  s->svp_depth_res = 1;
  s->svp_num = 4;
  const int depth[] = {1003, 2009, 4013, 100007}, vel[] = {14873, 14901, 15003, 15099};
  for (int i = 0; i < 4; i++) s->svp_depth[i] = depth[i], s->svp_vel[i] = vel[i];
  int kind = 0, nsvp = 0, error = 0;
  double dz[4], dv[4];
  ASSERT_EQ(qzsys_simrad3_extract_svp(0, d.get(), s.ptr, &kind, &nsvp, dz, dv, &error), QZ_SUCCESS);
  qzsys_simrad3_insert_svp(0, d.get(), s.ptr, nsvp, dz, dv, &error);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(s->svp_depth[i], depth[i]) << i;
    EXPECT_EQ(s->svp_vel[i], vel[i]) << i;
  }
}

TEST(Simrad3Sidescan, PixelSizeFollowsDepthWithinFivePercent) {
  Store s;
  sidescan_ping(s.operator->(), {-10.0, 0.0, 10.0});
  s->run_swath_angle = 70;
  const double c = 2.0 * std::tan(70.0 * M_PI / 180.0) * 100.0 / 2048.0;  // median depth 100 m
  struct Case {
    double previous, expected;
    int max_swath;
  };
  const Case cases[] = {{0.0, c, 0},
                        {c / 2.0, 1.05 * c / 2.0, 0},
                        {c * 2.0, 0.95 * c * 2.0, 0},
                        {0.0, 200.0 * 2 / 2048, 200}};  // the maximum swath caps the candidate
  for (const Case &k : cases) {
    s->run_max_swath = k.max_swath;
    double size = k.previous, swath = 0.0;
    int error = 0;
    ASSERT_EQ(qzsys_simrad3_makess(0, nullptr, s.ptr, 0, &size, 0, &swath, 1, &error), QZ_SUCCESS);
    EXPECT_NEAR(size, k.expected, 1e-12);
    EXPECT_EQ(swath, 70.0);
  }
  // All beams flagged: the size passed in stays.
  for (int i = 0; i < 3; ++i) s.ping().png_beamflag[i] = QZ_FLAG_SONAR | QZ_FLAG_FLAG;
  double size = 0.77, swath = 0.0;
  int error = 0;
  qzsys_simrad3_makess(0, nullptr, s.ptr, 0, &size, 0, &swath, 1, &error);
  EXPECT_EQ(size, 0.77);
}

TEST(Simrad3Sidescan, BinningGapsAndBeamCounts) {
  struct Case {
    const char *what;
    std::vector<double> across;
    int nbeams_ss, pixel_int;
    std::vector<int> filled, empty;
    int pixels_ss;
  };
  const Case cases[] = {
      {"two-pixel gap bridged", {10.5, 13.5}, -1, 2, {1034, 1035, 1036, 1037}, {1033, 1038}, 2048},
      {"two-pixel gap left", {10.5, 13.5}, -1, 1, {1034, 1037}, {1035, 1036}, 2048},
      {"one-pixel gap bridged", {10.5, 12.5}, -1, 1, {1034, 1035, 1036}, {}, 2048},
      {"one seabed beam fewer", {10.5, 12.5}, 1, 1, {1034}, {1036}, 0},
      {"two seabed beams fewer", {10.5, 12.5, 14.5}, 1, 1, {}, {1034}, 0},
      {"one seabed beam more", {10.5, 12.5}, 3, 1, {}, {1034}, 0},
      {"beyond the last pixel", {5000.0, 10.5}, -1, 1, {1034}, {2047}, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Store s;
    sidescan_ping(s.operator->(), c.across, c.nbeams_ss);
    ASSERT_EQ(makess(s.operator->(), 1.0, c.pixel_int), QZ_SUCCESS);
    const qzsys_simrad3_ping &p = s.ping();
    for (int k : c.filled) EXPECT_NE(p.png_ss[k], QZSYS_SIMRAD3_SS_NULL) << k;
    for (int k : c.empty) EXPECT_EQ(p.png_ss[k], QZSYS_SIMRAD3_SS_NULL) << k;
    EXPECT_EQ(p.png_pixels_ss, c.pixels_ss);
  }
  // Values: beam 0 at -20 dB, beam 1 at -21 dB, the pixel between interpolated.
  Store s;
  sidescan_ping(s.operator->(), {10.5, 12.5});
  makess(s.operator->(), 1.0, 1);
  EXPECT_EQ(s.ping().png_ss[1034], -2000);
  EXPECT_EQ(s.ping().png_ss[1035], -2050);
  EXPECT_EQ(s.ping().png_ss[1036], -2100);
  EXPECT_FLOAT_EQ(s.ping().png_pixel_size, 1.0f);
  // Samples of value 127 never reach a pixel.
  s.ping().png_ssraw[0] = 127;
  makess(s.operator->(), 1.0, 1);
  EXPECT_EQ(s.ping().png_ss[1034], QZSYS_SIMRAD3_SS_NULL);
}

TEST(Simrad3Sidescan, AnglesOfDamagedRecordsPlaceSamplesAsWithinOneTurn) {
  // One beam of 20 samples with a 1-degree footprint: its angle sets the
  // sample spacing. Angles whole turns away, within and far beyond the
  // range of everyday angles, lay the samples out alike.
  const auto layout = [](float turns) {
    Store s;
    sidescan_ping(s.operator->(), {20.33});
    qzsys_simrad3_ping &p = s.ping();
    p.png_tx = 10;
    p.png_depth[0] = 30.0f;
    p.png_depression[0] = 45.0f - 360.0f * turns;
    p.png_beam_samples[0] = 20;
    p.png_center_sample[0] = 10;
    for (int k = 0; k < 20; ++k) p.png_ssraw[k] = static_cast<short>(-300 - k);
    EXPECT_EQ(makess(s.operator->(), 0.05, 0), QZ_SUCCESS);
    return std::vector<short>(p.png_ss, p.png_ss + QZSYS_SIMRAD3_MAXPIXELS);
  };
  const std::vector<short> within = layout(0.0f);
  // Spread over many pixels, so the spacing shows.
  EXPECT_GE(std::count_if(within.begin(), within.end(), [](short v) { return v != QZSYS_SIMRAD3_SS_NULL; }), 15);
  for (float turns : {2.0f, -2.0f, 5000.0f, -5000.0f}) EXPECT_EQ(layout(turns), within) << turns << " turns";
}

TEST(Simrad3Sidescan, SampleOnAPixelEdgeTakesThePixelOfTheRoundedSum) {
  // A vertical beam: samples 750 / 7000 m apart. Sample 3 after the centre,
  // 3 * spacing - 3.2768099308013916 m across (rounded after the product and
  // again after the sum), lies exactly one 2.9553813593728204 m pixel left
  // of nadir. Rounded once, as a fused multiply-add would, it is a hair to
  // the right and lands at nadir instead. Four samples take the path of
  // short beams, sixteen the widest vector path.
  for (int samples : {4, 16}) {
    SCOPED_TRACE(samples);
    Store s;
    sidescan_ping(s.operator->(), {-3.2768099308013916});
    qzsys_simrad3_ping &p = s.ping();
    p.png_tx = 10;
    p.png_ss_sample_rate = 7000.0f;
    p.png_depression[0] = 0.0f;
    p.png_beam_samples[0] = samples;
    p.png_center_sample[0] = 0;
    std::fill_n(p.png_ssraw, samples, short{127});
    p.png_ssraw[3] = -250;
    ASSERT_EQ(makess(s.operator->(), 2.9553813593728204, 0), QZ_SUCCESS);
    EXPECT_EQ(p.png_ss[1023], -2500);
    EXPECT_EQ(p.png_ss[1024], QZSYS_SIMRAD3_SS_NULL);
  }
}

TEST(Simrad3Sidescan, PingBinnedAfterAnotherIsBinnedAsAlone) {
  // The sums of the pixels are kept from call to call: a ping must find
  // none of the previous ping's left in them, in the pixels both hit or in
  // those only the previous one hit.
  const auto bin = [](const std::vector<double> &across, short level) {
    Store s;
    sidescan_ping(s.operator->(), across);
    for (std::size_t i = 0; i < across.size(); ++i) s.ping().png_ssraw[i] = level;
    EXPECT_EQ(makess(s.operator->(), 1.0, 0), QZ_SUCCESS);
    return std::vector<short>(s.ping().png_ss, s.ping().png_ss + QZSYS_SIMRAD3_MAXPIXELS);
  };
  const std::vector<double> narrow{-2.5, 0.5, 3.5};
  const std::vector<short> alone = bin(narrow, -100);
  bin({-6.5, -2.5, 0.5, 3.5, 7.5}, -300);
  EXPECT_EQ(bin(narrow, -100), alone);
  EXPECT_EQ(alone[1024], -1000);
  EXPECT_EQ(alone[1024 + 7], QZSYS_SIMRAD3_SS_NULL);
}

}  // namespace test_simrad3_store
