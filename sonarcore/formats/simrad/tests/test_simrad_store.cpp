// The first-generation Simrad store: lifecycle, copying, and the access
// functions (insert and extract of pings, navigation, comments, profiles).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "simrad_store.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"

namespace test_simrad_store {

namespace {

using qz::test::SimradStore;

// Receives everything one extract call writes. The vectors are sized to the store's limits, not to
// a ping's counts, because the counts are known only after the call; entries past nbath, namp or
// nss carry no data. The copies `amp = bath` and `ssx = ss` rely on members being initialised in
// the order declared.
struct Extracted {
  int kind = 0, nbath = 0, namp = 0, nss = 0;
  int time_i[7] = {};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  std::vector<char> flag = std::vector<char>(QZSYS_SIMRAD_MAXBEAMS);
  std::vector<double> bath = std::vector<double>(QZSYS_SIMRAD_MAXBEAMS), amp = bath, xtrack = bath, ltrack = bath;
  std::vector<double> ss = std::vector<double>(QZSYS_SIMRAD_MAXPIXELS), ssx = ss, ssl = ss;
  char comment[QZ_COMMENT_MAXLINE] = {};
};

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On a failure the
// caller still gets the record, with whatever the call had filled in.
Extracted extract(void *desc, void *store) {
  Extracted e;
  int error = 0;
  EXPECT_EQ(qzsys_simrad_extract(0, desc, store, &e.kind, e.time_i, &e.time_d, &e.lon, &e.lat, &e.speed, &e.heading,
                                 &e.nbath, &e.namp, &e.nss, e.flag.data(), e.bath.data(), e.amp.data(),
                                 e.xtrack.data(), e.ltrack.data(), e.ss.data(), e.ssx.data(), e.ssl.data(),
                                 e.comment, &error),
            QZ_SUCCESS);
  return e;
}

// A ping to insert: each value lies 0.3 units beyond a whole number of the
// store's units, so storing must truncate it toward zero to `want`.
double off(double units, double unit) { return (units + (units < 0 ? -0.3 : 0.3)) * unit; }

// Input arrays for one ping, together with the values that should come back from the store. The
// units given to the constructor must be those of the store the ping goes into, or the want_
// values do not hold.
struct Ping {
  int time_i[7] = {1994, 6, 3, 12, 30, 15, 250000};
  double lon = -70.25, lat = 41.5, speed = 18.0, heading = 123.4;
  std::vector<char> flag;
  std::vector<double> bath, amp, xtrack, ltrack, ss, ssl;
  std::vector<double> want_bath, want_xtrack, want_ltrack;

  // An excess of 0.3 unit leads to the same whole number by truncation and by rounding to the
  // nearest, so the want_ values hold for either. With n = 81 the across-track counts run from
  // -1000 to 1000.
  Ping(int n, double dunit, double xunit, double lunit) {
    for (int i = 0; i < n; ++i) {
      // Beams 3, 10, 17 and so on are null. They are given a real depth all the same, and
      // want_bath is 0 for them, so the store has to drop the depth because of the flag.
      flag.push_back(i % 7 == 3 ? char(QZ_FLAG_NULL) : char(QZ_FLAG_NONE));
      const bool null = flag.back() == QZ_FLAG_NULL;
      bath.push_back(off(1000 + 13 * i, dunit));
      want_bath.push_back(null ? 0.0 : (1000 + 13 * i) * dunit);
      xtrack.push_back(off((i - n / 2) * 25, xunit));
      want_xtrack.push_back((i - n / 2) * 25 * xunit);
      ltrack.push_back(off(i % 5 - 2, lunit));
      want_ltrack.push_back((i % 5 - 2) * lunit);
      // Amplitudes are stored in half units, so steps of 0.5 come back exactly. Beam 120 has 50.0,
      // stored as 100, which still fits the signed byte.
      amp.push_back(-10.0 + 0.5 * i);
    }
    for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; ++i) {
      // Every third pixel holds the marker for no value. The others run from -19.99 to -9.78 and
      // so never reach 0, which the store reads back as no value.
      ss.push_back(i % 3 == 0 ? -1000000000.0 : -20.0 + 0.01 * i);
      ssl.push_back(ss.back() > -1000000000.0 ? (i % 4) * lunit : 0.0);
    }
  }
  // Returns 0 or the error code, so that a test can compare a single number. The counts are passed
  // apart from the arrays and may be smaller than them, but must not be larger unless the store
  // refuses or cuts them before reading.
  int insert(void *desc, void *store, int nbath, int namp, int nss) const {
    int error = 0;
    const int status = qzsys_simrad_insert(0, desc, store, QZ_DATA_DATA, time_i, 0.0, lon, lat, speed, heading, nbath,
                                           namp, nss, flag.data(), bath.data(), amp.data(), xtrack.data(),
                                           ltrack.data(), ss.data(), nullptr, ssl.data(), nullptr, &error);
    return status == QZ_SUCCESS ? 0 : error;
  }
};

// One sonar setup with the units it must lead to. For an EM121 the units follow from the
// resolutions in centimetres: along_res 25 gives lunit 0.25 m. For an EM12 they follow from
// bath_res, 1 giving 0.1 m depths and 2 giving 0.2 m. bw_x and bw_l are the beam widths extract
// must put in the descriptor.
struct RoundTripCase {
  const char *name;
  int sonar, bath_mode, bath_res, nbeams;
  int depth_res, across_res, along_res;  // EM121
  double dunit, xunit, lunit, heading_unit;
  double bw_x, bw_l;
};

TEST(SimradAccess, InsertedPingsExtractAgainPerSonar) {
  const RoundTripCase cases[] = {
      {"EM12S high res", QZSYS_SIMRAD_EM12S, 1, 1, 81, 0, 0, 0, 0.1, 0.2, 0.2, 0.1, 3.5, 1.7},
      {"EM12S low res", QZSYS_SIMRAD_EM12S, 3, 2, 81, 0, 0, 0, 0.2, 0.5, 0.5, 0.1, 3.5, 1.7},
      {"EM12D res 1", QZSYS_SIMRAD_EM12D, 2, 1, 81, 0, 0, 0, 0.1, 0.2, 0.2, 0.1, 3.5, 1.7},
      {"EM12D res 2", QZSYS_SIMRAD_EM12D, 5, 2, 81, 0, 0, 0, 0.2, 0.5, 0.5, 0.1, 3.5, 1.7},
      {"EM121 mode 3", QZSYS_SIMRAD_EM121, 3, 0, 121, 10, 20, 25, 0.1, 0.2, 0.25, 0.01, 4.0, 4.0},
      {"EM121 mode 2", QZSYS_SIMRAD_EM121, 2, 0, 121, 5, 10, 10, 0.05, 0.1, 0.1, 0.01, 2.0, 2.0},
      {"EM121 mode 1", QZSYS_SIMRAD_EM121, 1, 0, 100, 5, 10, 10, 0.05, 0.1, 0.1, 0.01, 1.0, 1.0},
      {"EM1000 mode 1", QZSYS_SIMRAD_EM1000, 1, 0, 48, 0, 0, 0, 0.02, 0.1, 0.1, 0.1, 3.3, 3.3},
      {"EM1000 mode 5", QZSYS_SIMRAD_EM1000, 5, 0, 60, 0, 0, 0, 0.02, 0.1, 0.1, 0.1, 3.3, 3.3},
      {"EM1000 mode 13", QZSYS_SIMRAD_EM1000, 13, 0, 60, 0, 0, 0, 0.02, 0.1, 0.1, 0.1, 3.3, 3.3},
  };
  auto desc = std::make_unique<qz_io_descriptor>();
  for (const RoundTripCase &c : cases) {
    SCOPED_TRACE(c.name);
    SimradStore s;
    qzsys_simrad_survey &p = s.survey(c.sonar);
    // Insert has no arguments for mode or resolution, so these must be in the record before the
    // ping goes in; the scaling of depths and distances depends on them.
    p.bath_mode = c.bath_mode;
    p.bath_res = c.bath_res;
    p.depth_res = c.depth_res;
    p.across_res = c.across_res;
    p.along_res = c.along_res;
    // The descriptor is shared by all cases, and neighbouring cases expect equal widths. Without
    // this reset, a width left by the case before could pass for one written now.
    desc->beamwidth_xtrack = desc->beamwidth_ltrack = 2.0;
    const Ping in(c.nbeams, c.dunit, c.xunit, c.lunit);
    ASSERT_EQ(in.insert(desc.get(), s.ptr(), c.nbeams, c.nbeams, QZSYS_SIMRAD_MAXPIXELS), 0);
    EXPECT_EQ(p.heading, std::lround(123.4 / c.heading_unit));
    const Extracted e = extract(desc.get(), s.ptr());
    EXPECT_EQ(e.kind, QZ_DATA_DATA);
    EXPECT_EQ(e.nbath, c.nbeams);
    EXPECT_EQ(e.nss, QZSYS_SIMRAD_MAXPIXELS);
    EXPECT_DOUBLE_EQ(desc->beamwidth_xtrack, c.bw_x);
    EXPECT_DOUBLE_EQ(desc->beamwidth_ltrack, c.bw_l);
    // The store keeps centiseconds. 250000 microseconds are exactly 25 of them, so this time
    // survives unchanged.
    const int want_time[7] = {1994, 6, 3, 12, 30, 15, 250000};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(e.time_i[k], want_time[k]) << k;
    EXPECT_DOUBLE_EQ(e.lon, -70.25);
    EXPECT_DOUBLE_EQ(e.lat, 41.5);
    EXPECT_NEAR(e.speed, 18.0, 1e-9);
    EXPECT_NEAR(e.heading, 123.4, c.heading_unit);
    for (int i = 0; i < c.nbeams; ++i) {
      EXPECT_EQ(e.flag[i], in.flag[i]) << i;
      EXPECT_NEAR(e.bath[i], in.want_bath[i], 1e-9) << i;
      EXPECT_NEAR(e.xtrack[i], in.want_xtrack[i], 1e-9) << i;
      EXPECT_NEAR(e.ltrack[i], in.want_ltrack[i], 1e-9) << i;
      EXPECT_DOUBLE_EQ(e.amp[i], in.amp[i]) << i;
    }
    for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; ++i) {
      if (in.ss[i] > -1000000000.0) {
        // Sidescan is kept in hundredths of a dB, so a value may move by up to 0.01; the rest of
        // the tolerance is for floating point.
        EXPECT_NEAR(e.ss[i], in.ss[i], 0.0101) << i;
        EXPECT_NEAR(e.ssl[i], in.ssl[i], 1e-9) << i;
      } else {
        EXPECT_EQ(e.ss[i], -1000000000.0) << i;
        EXPECT_EQ(e.ssl[i], 0.0) << i;
      }
    }
  }
}

// The first ping into a store without a survey record decides the sonar from its number of beams:
// up to 60 is an EM1000, up to 81 an EM12S, more an EM121. The cases sit on both sides of each
// limit.
TEST(SimradAccess, FreshStoreClassifiedByBeamCount) {
  struct Case {
    int nbeams;
    int sonar;
    int status_error;
    double dunit;
  } cases[] = {
      {48, QZSYS_SIMRAD_EM1000, 0, 0.02},
      {60, QZSYS_SIMRAD_EM1000, 0, 0.02},
      {61, QZSYS_SIMRAD_EM12S, 0, 0.2},
      {81, QZSYS_SIMRAD_EM12S, 0, 0.2},
      // An EM121 needs its resolutions to be stored; a fresh store has none.
      {82, QZSYS_SIMRAD_EM121, QZ_ERROR_DATA_NOT_INSERTED, 0.0},
      {121, QZSYS_SIMRAD_EM121, QZ_ERROR_DATA_NOT_INSERTED, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.nbeams);
    // Each case needs its own store, because a sonar once chosen is kept for later pings.
    SimradStore s;
    const Ping in(c.nbeams, c.dunit, 0.5, 0.5);
    EXPECT_EQ(in.insert(nullptr, s.ptr(), c.nbeams, c.nbeams, 0), c.status_error);
    // These hold for the refused pings too: sonar, kind, beam count and position are set before
    // the scaling fails, and only the beam values stay out.
    EXPECT_EQ(s->sonar, c.sonar);
    EXPECT_EQ(s->kind, QZ_DATA_DATA);
    ASSERT_NE(s->survey, nullptr);
    EXPECT_EQ(s->survey->beams_bath, c.nbeams);
    EXPECT_DOUBLE_EQ(s->survey->latitude, 41.5);
    if (c.status_error == 0) {
      EXPECT_EQ(s->survey->bath[0], 1000);
    } else {
      for (int i = 0; i < c.nbeams; ++i) ASSERT_EQ(s->survey->bath[i], 0) << i;
    }
  }
}

TEST(SimradAccess, LaterPingKeepsTheFirstClassification) {
  SimradStore s;
  ASSERT_EQ(Ping(60, 0.02, 0.1, 0.1).insert(nullptr, s.ptr(), 60, 60, 0), 0);
  const Ping wide(81, 0.02, 0.1, 0.1);
  ASSERT_EQ(wide.insert(nullptr, s.ptr(), 81, 81, 0), 0);
  EXPECT_EQ(s->sonar, QZSYS_SIMRAD_EM1000);
  // Beam 79 is the last one with a depth, as beam 80 is null (80 % 7 is 3). The count 2027 shows
  // that the EM1000 unit of 0.02 m is still in use, although 81 beams in a fresh store would mean
  // an EM12S.
  EXPECT_EQ(s->survey->bath[79], 1000 + 13 * 79);
}

TEST(SimradAccess, OversizedCountsAreRefusedOrCut) {
  SimradStore s;
  qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM12S);
  p.bath_res = 2;
  // The arrays really hold 200 beams and 2000 pixels, so the large counts passed further down
  // describe them truly and only the store's own limits are tested.
  const Ping big(200, 0.2, 0.5, 0.5);
  std::vector<double> ss(2000, 12.5), ssl(2000, 1.0);
  int error = 0;
  // 122 beams: kind, time and position are written, the beams are not.
  s->kind = 0;
  EXPECT_EQ(qzsys_simrad_insert(0, nullptr, s.ptr(), QZ_DATA_DATA, big.time_i, 0.0, 1.0, 2.0, 3.6, 10.0, 122, 122, 0,
                                big.flag.data(), big.bath.data(), big.amp.data(), big.xtrack.data(),
                                big.ltrack.data(), nullptr, nullptr, nullptr, nullptr, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
  EXPECT_EQ(s->kind, QZ_DATA_DATA);
  EXPECT_EQ(s->ping_year, 94);
  EXPECT_DOUBLE_EQ(p.latitude, 2.0);
  // The refused count of 122 must not reach the record, which keeps the 121 beams it was made
  // with.
  EXPECT_EQ(p.beams_bath, 121);
  EXPECT_EQ(p.bath[0], 0);

  // 200 amplitudes and 2000 pixels: 121 and 1024 are kept, nothing past them.
  ASSERT_EQ(qzsys_simrad_insert(0, nullptr, s.ptr(), QZ_DATA_DATA, big.time_i, 0.0, 1.0, 2.0, 3.6, 10.0, 81, 200, 2000,
                                big.flag.data(), big.bath.data(), big.amp.data(), big.xtrack.data(),
                                big.ltrack.data(), ss.data(), nullptr, ssl.data(), nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(p.amp[120], static_cast<int8_t>(big.amp[120] * 2));
  // No quality values are passed to insert, so this array must still be zero after the oversized
  // amplitude copy.
  for (int i = 0; i < QZSYS_SIMRAD_MAXBEAMS; ++i) ASSERT_EQ(p.quality[i], 0) << i;
  EXPECT_EQ(p.ss[1023], 1250);
  // 1.0 m along track is 2 units of 0.5 m, the unit that goes with bath_res 2.
  for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; ++i) ASSERT_EQ(p.ss_alongtrack[i], 2) << i;

  // An EM12 store whose resolution is neither 1 nor 2, and code 3, cannot scale.
  for (const auto &[sonar, res] : {std::pair{QZSYS_SIMRAD_EM12D, 3}, std::pair{QZSYS_SIMRAD_EM100, 1}}) {
    // Changing the sonar in place keeps the same survey record, so p stays valid. Ten beams fit
    // any sonar here, which leaves the missing scale as the reason for the refusal.
    s->sonar = sonar;
    p.bath_res = res;
    EXPECT_EQ(big.insert(nullptr, s.ptr(), 10, 10, 0), QZ_ERROR_DATA_NOT_INSERTED);
  }
}

TEST(SimradAccess, TruncationAndNullValues) {
  SimradStore s;
  qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM1000);
  // 999999 microseconds must be cut to 99 centiseconds. Rounding would give 100, which is a full
  // second.
  const int t[7] = {2001, 1, 2, 3, 4, 5, 999999};
  const char flags[2] = {QZ_FLAG_NONE, QZ_FLAG_NULL};
  const double bath[2] = {100.03, 250.0}, zero[2] = {0, 0}, amp[2] = {3.0, 4.0};
  const double ss[3] = {-1000000000.0, 0.004, -7.25}, ssl[3] = {5.0, 5.0, 5.0};
  int error = 0;
  ASSERT_EQ(qzsys_simrad_insert(0, nullptr, s.ptr(), QZ_DATA_DATA, t, 0.0, 0, 0, 10.0, 0, 2, 2, 3, flags, bath, amp,
                                zero, zero, ss, nullptr, ssl, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(p.bath[0], 5002);  // 5001.5 units, to the nearest
  EXPECT_EQ(p.bath[1], 0);  // null beam
  // Years are stored with two digits: 2001 becomes 1, and extract has to turn it back into 2001,
  // while 94 reads back as 1994.
  EXPECT_EQ(s->ping_year, 1);
  EXPECT_EQ(s->ping_centisecond, 99);
  // Speed goes in as km/h and is stored as m/s: 10 / 3.6 is 2.7778.
  EXPECT_NEAR(s->speed, 2.7778, 1e-4);
  // The test sets the beam count itself, to the two beams inserted, so that extract deals with
  // just those.
  p.beams_bath = 2;
  const Extracted e = extract(nullptr, s.ptr());
  EXPECT_NEAR(e.bath[0], 100.04, 1e-9);
  EXPECT_EQ(e.bath[1], 0.0);
  EXPECT_EQ(e.flag[1], QZ_FLAG_NULL);
  EXPECT_EQ(e.ss[0], -1000000000.0);
  EXPECT_EQ(e.ss[1], -1000000000.0);  // 0.004 dB rounds to no value
  EXPECT_DOUBLE_EQ(e.ss[2], -7.25);
  EXPECT_DOUBLE_EQ(e.ssl[2], 5.0);
  EXPECT_EQ(e.time_i[0], 2001);
  EXPECT_EQ(e.time_i[6], 990000);
}

TEST(SimradAccess, PositionCommentAndProfile) {
  SimradStore s;
  int error = 0;
  const int t[7] = {1993, 11, 30, 23, 59, 58, 120000};
  // A navigation record takes its time into the pos_ fields rather than the ping_ fields, and
  // needs no arrays: all counts are zero and the pointers null.
  ASSERT_EQ(qzsys_simrad_insert(0, nullptr, s.ptr(), QZ_DATA_NAV, t, 0.0, 8.25, 58.5, 36.0, 271.5, 0, 0, 0, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(s->pos_year, 93);
  EXPECT_DOUBLE_EQ(s->speed, 10.0);
  // Each sonar family has its own transducer depth field. Extract_nav picks the field by sonar, so
  // the draft of 3.25 expected below needs the sonar set to EM1000 as well.
  s->em1000_td = 3.25;
  s->sonar = QZSYS_SIMRAD_EM1000;
  Extracted e = extract(nullptr, s.ptr());
  EXPECT_EQ(e.kind, QZ_DATA_NAV);
  EXPECT_EQ(e.time_i[0], 1993);
  EXPECT_EQ(e.time_i[6], 120000);
  EXPECT_DOUBLE_EQ(e.heading, 271.5);
  EXPECT_DOUBLE_EQ(e.speed, 36.0);
  EXPECT_EQ(e.nbath + e.namp + e.nss, 0);
  int kind = 0, ti[7];
  double td, lon, lat, speed, heading, draft, roll, pitch, heave;
  ASSERT_EQ(qzsys_simrad_extract_nav(0, nullptr, s.ptr(), &kind, ti, &td, &lon, &lat, &speed, &heading, &draft, &roll,
                                     &pitch, &heave, &error),
            QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(draft, 3.25);
  EXPECT_DOUBLE_EQ(lat, 58.5);
  EXPECT_EQ(roll + pitch + heave, 0.0);

  // Longer than the store's comment field: of 120 characters, 79 come back. Building a string from
  // the buffer also depends on the terminating zero being there.
  const std::string long_text(120, 'x');
  ASSERT_EQ(qzsys_simrad_insert(0, nullptr, s.ptr(), QZ_DATA_COMMENT, t, 0.0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, long_text.c_str(), &error),
            QZ_SUCCESS);
  e = extract(nullptr, s.ptr());
  EXPECT_EQ(std::string(e.comment), std::string(79, 'x'));
  // A comment holds no navigation, so the call must fail with the error code for comments and not
  // return old values as if they were current.
  EXPECT_EQ(qzsys_simrad_extract_nav(0, nullptr, s.ptr(), &kind, ti, &td, &lon, &lat, &speed, &heading, &draft, &roll,
                                     &pitch, &heave, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);

  // A profile is taken only into a profile record, and at most 100 points.
  std::vector<double> depth(150), vel(150);
  for (int i = 0; i < 150; ++i) {
    depth[i] = i * 10.7;
    vel[i] = 1480.25 + i;
  }
  // The store still holds the comment inserted above. The call succeeds but stores nothing, so
  // callers cannot tell from the status that the profile was ignored.
  ASSERT_EQ(qzsys_simrad_insert_svp(0, nullptr, s.ptr(), 150, depth.data(), vel.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(s->svp_num, 0);
  s->kind = QZ_DATA_VELOCITY_PROFILE;
  ASSERT_EQ(qzsys_simrad_insert_svp(0, nullptr, s.ptr(), 150, depth.data(), vel.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(s->svp_num, 100);
  int nsvp = 0;
  // Sized to exactly the 100 points that the store can hold, the most extract may write.
  std::vector<double> d(100), v(100);
  ASSERT_EQ(qzsys_simrad_extract_svp(0, nullptr, s.ptr(), &kind, &nsvp, d.data(), v.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(nsvp, 100);
  // Point 99 went in at 99 * 10.7 = 1059.3 m; depths are kept in whole metres.
  EXPECT_EQ(d[99], 1059.0);
  EXPECT_DOUBLE_EQ(v[99], 1579.3);  // 1579.25, to the nearest tenth
  s->kind = QZ_DATA_START;
  EXPECT_EQ(qzsys_simrad_extract_svp(0, nullptr, s.ptr(), &kind, &nsvp, d.data(), v.data(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
}

// A ping read and given back unchanged, through insert and insert_nav as a
// conversion or a navigation edit does, keeps every count: truncation lost
// one on values such as a heading of 12340 (123.4 / 0.01 is 12339.99...).
TEST(SimradAccess, PingReadAndGivenBackKeepsItsCounts) {
  for (int sonar : {QZSYS_SIMRAD_EM12S, QZSYS_SIMRAD_EM121}) {
    SCOPED_TRACE(sonar);
    SimradStore s;
    qzsys_simrad_survey &p = s.survey(sonar);
    // bath_res serves the EM12S and the three centimetre resolutions the EM121, so one setup does
    // for both sonars.
    p.bath_mode = 3, p.bath_res = 1;
    p.depth_res = 10, p.across_res = 20, p.along_res = 25;
    p.beams_bath = sonar == QZSYS_SIMRAD_EM121 ? 121 : 81;
    p.heading = sonar == QZSYS_SIMRAD_EM121 ? 12340 : 1234;
    p.roll = -1003, p.pitch = 29, p.ping_heave = -57;
    for (int i = 0; i < p.beams_bath; ++i) {
      // No beam may be null here: inserting a null beam stores a depth of 0, and the comparison
      // with the counts before would fail.
      p.beamflag[i] = QZ_FLAG_NONE;
      p.bath[i] = static_cast<uint16_t>(1003 + 7 * i);
      p.bath_acrosstrack[i] = static_cast<int16_t>(-2003 + 37 * i);
      // Signs alternate from beam to beam, so a rounding that leans toward zero or toward one side
      // would show up.
      p.bath_alongtrack[i] = static_cast<int16_t>(i % 2 == 0 ? -29 - i : 29 + i);
    }
    for (int i = 0; i < QZSYS_SIMRAD_MAXPIXELS; ++i) p.ss[i] = static_cast<int16_t>(-2003 - i);
    // A full copy of the record, needed because p refers to the live one that insert and
    // insert_nav overwrite.
    const qzsys_simrad_survey before = p;
    auto desc = std::make_unique<qz_io_descriptor>();
    const Extracted e = extract(desc.get(), s.ptr());
    int kind = 0, time_i[7], error = 0;
    double time_d, lon, lat, speed, heading, draft, roll, pitch, heave;
    // Roll, pitch and heave come only from this call, not from extract. It has to run before the
    // inserts, so that all values given back were read from the untouched record.
    ASSERT_EQ(qzsys_simrad_extract_nav(0, nullptr, s.ptr(), &kind, time_i, &time_d, &lon, &lat, &speed, &heading,
                                       &draft, &roll, &pitch, &heave, &error),
              QZ_SUCCESS);
    ASSERT_EQ(
        qzsys_simrad_insert(0, desc.get(), s.ptr(), QZ_DATA_DATA, e.time_i, e.time_d, e.lon, e.lat, e.speed, e.heading,
                            e.nbath, e.namp, e.nss, e.flag.data(), e.bath.data(), e.amp.data(), e.xtrack.data(),
                            e.ltrack.data(), e.ss.data(), e.ssx.data(), e.ssl.data(), nullptr, &error),
        QZ_SUCCESS);
    // Heading passes through both inserts, so neither may shift its count.
    ASSERT_EQ(qzsys_simrad_insert_nav(0, nullptr, s.ptr(), time_i, time_d, lon, lat, speed, heading, draft, roll, pitch,
                                      heave, &error),
              QZ_SUCCESS);
    EXPECT_EQ(p.heading, before.heading);
    EXPECT_EQ(p.roll, before.roll);
    EXPECT_EQ(p.pitch, before.pitch);
    EXPECT_EQ(p.ping_heave, before.ping_heave);
    for (int i = 0; i < p.beams_bath; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(p.bath[i], before.bath[i]);
      EXPECT_EQ(p.bath_acrosstrack[i], before.bath_acrosstrack[i]);
      EXPECT_EQ(p.bath_alongtrack[i], before.bath_alongtrack[i]);
    }
    EXPECT_EQ(std::memcmp(p.ss, before.ss, sizeof p.ss), 0);
  }
}

TEST(SimradAccess, SurveyNavigationAndAltitude) {
  SimradStore s;
  qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM121);
  p.depth_res = 10;
  p.across_res = 20;
  p.beams_bath = 5;
  // The EM121 shares this field with the EM12. The draft of 7.5 passed to insert_nav must replace
  // the 6.0.
  s->em12_td = 6.0;
  int error = 0;
  const int t[7] = {1995, 2, 3, 4, 5, 6, 70000};
  ASSERT_EQ(qzsys_simrad_insert_nav(0, nullptr, s.ptr(), t, 0.0, 1.5, 2.5, 7.2, 359.99, 7.5, -1.25, 2.5, 0.33, &error),
            QZ_SUCCESS);
  // The EM121 counts heading in hundredths of a degree. Roll is also in hundredths of a degree,
  // and heave in centimetres.
  EXPECT_EQ(p.heading, 35999);
  EXPECT_EQ(p.roll, -125);
  EXPECT_EQ(p.ping_heave, 33);
  EXPECT_DOUBLE_EQ(s->em12_td, 7.5);

  // Centre beam without a depth: the beam nearest the track with one wins,
  // the lower number on a tie.
  const uint16_t bath[5] = {100, 200, 0, 300, 400};
  // Five beams make beam 2 the centre one. Beams 1 and 3 are both 3 units off the track, so beam 1
  // is chosen, with 200 * 0.1 m = 20.0 m.
  const int16_t xt[5] = {-50, -3, 0, 3, 20};
  std::memcpy(p.bath, bath, sizeof bath);
  std::memcpy(p.bath_acrosstrack, xt, sizeof xt);
  int kind = 0;
  double tdepth = 0, alt = 0;
  ASSERT_EQ(qzsys_simrad_extract_altitude(0, nullptr, s.ptr(), &kind, &tdepth, &alt, &error), QZ_SUCCESS);
  // The transducer depth is draft plus heave, 7.5 + 0.33. Altitude is the chosen depth less this,
  // here 12.17 m.
  EXPECT_DOUBLE_EQ(tdepth, 7.83);
  EXPECT_DOUBLE_EQ(alt, 20.0 - 7.83);
  p.bath[2] = 150;
  ASSERT_EQ(qzsys_simrad_extract_altitude(0, nullptr, s.ptr(), &kind, &tdepth, &alt, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(alt, 15.0 - 7.83);
  // With no depth in any beam the call still succeeds and takes the depth as 0, so the altitude
  // turns negative.
  std::memset(p.bath, 0, sizeof p.bath);
  ASSERT_EQ(qzsys_simrad_extract_altitude(0, nullptr, s.ptr(), &kind, &tdepth, &alt, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(alt, -7.83);
}

TEST(SimradStoreLifecycle, FreshStoreAndSurveyRecord) {
  SimradStore s;
  // Starting at -1 shows that the call writes the zeros itself.
  int kind = -1, nbath = -1, namp = -1, nss = -1, error = 0;
  ASSERT_EQ(qzsys_simrad_dimensions(0, nullptr, s.ptr(), &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
  EXPECT_EQ(kind + nbath + namp + nss, 0);
  EXPECT_EQ(s->survey, nullptr);
  qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM12S);
  EXPECT_EQ(p.beams_bath, 121);
  EXPECT_EQ(p.beamflag[120], QZ_FLAG_NULL);
  ASSERT_EQ(qzsys_simrad_dimensions(0, nullptr, s.ptr(), &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
  EXPECT_EQ(nbath, 121);
  EXPECT_EQ(nss, 1024);
  qzsys_simrad_survey *before = s->survey;
  p.ping_number = 9;
  p.ssraw[31999] = 4;
  // A second allocation must clear the existing record in place. That keeps p valid, which the
  // checks below read through.
  ASSERT_EQ(qzsys_simrad_survey_alloc(0, nullptr, s.ptr(), &error), QZ_SUCCESS);
  EXPECT_EQ(s->survey, before);  // cleared again, not made anew
  EXPECT_EQ(p.ping_number, 0);
  EXPECT_EQ(p.ssraw[31999], 0);
}

// Fills every byte of the store (but the survey pointer) and of its record.
void scribble(qzsys_simrad &s, unsigned char seed) {
  // The byte pattern also runs over the survey pointer. It must be put back, or the record would
  // be lost and later use of the store would follow a meaningless address.
  qzsys_simrad_survey *keep = s.survey;
  auto *b = reinterpret_cast<unsigned char *>(&s);
  // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so a field left out or
  // shifted by a copy is noticed. The record below uses a step of 3 to differ from the store.
  for (std::size_t i = 0; i < sizeof s; ++i) b[i] = static_cast<unsigned char>(seed + i * 7);
  s.survey = keep;
  if (keep != nullptr) {
    auto *q = reinterpret_cast<unsigned char *>(keep);
    for (std::size_t i = 0; i < sizeof *keep; ++i) q[i] = static_cast<unsigned char>(seed + i * 3);
  }
}

// Compares the bytes in front of the survey pointer, padding included, so a copy must match byte
// for byte there. The pointer is left out because each store has its own record.
bool same_top(const qzsys_simrad &a, const qzsys_simrad &b) {
  return std::memcmp(&a, &b, offsetof(qzsys_simrad, survey)) == 0;
}

TEST(SimradStoreLifecycle, CopyKeepsEveryFieldAndNeverSharesTheSurvey) {
  int error = 0;
  {
    SCOPED_TRACE("survey into fresh, then again into the same copy");
    SimradStore src, dst;
    src.survey(QZSYS_SIMRAD_EM1000);
    scribble(*src, 11);
    // Scribble has overwritten the kind as well, so it must be set afterwards; the copy depends on
    // it being a real one.
    src->kind = QZ_DATA_DATA;
    ASSERT_EQ(qzsys_simrad_copy(0, nullptr, src.ptr(), dst.ptr(), &error), QZ_SUCCESS);
    ASSERT_NE(dst->survey, nullptr);
    EXPECT_NE(dst->survey, src->survey);
    EXPECT_TRUE(same_top(*src, *dst));
    EXPECT_EQ(std::memcmp(src->survey, dst->survey, sizeof(qzsys_simrad_survey)), 0);
    qzsys_simrad_survey *own = dst->survey;
    // A new seed changes all the source bytes, so data left from the first copy cannot match.
    scribble(*src, 40);
    src->kind = QZ_DATA_DATA;
    ASSERT_EQ(qzsys_simrad_copy(0, nullptr, src.ptr(), dst.ptr(), &error), QZ_SUCCESS);
    // The second copy must reuse the record the target already has.
    EXPECT_EQ(dst->survey, own);
    EXPECT_EQ(std::memcmp(src->survey, dst->survey, sizeof(qzsys_simrad_survey)), 0);
  }
  {
    SCOPED_TRACE("comment into a store holding a survey record");
    SimradStore src, dst;
    dst.survey(QZSYS_SIMRAD_EM12S);
    scribble(*src, 77);
    src->kind = QZ_DATA_COMMENT;
    ASSERT_EQ(qzsys_simrad_copy(0, nullptr, src.ptr(), dst.ptr(), &error), QZ_SUCCESS);
    // The source has no survey record, so the target must not keep its earlier one beside the
    // comment.
    EXPECT_EQ(dst->survey, nullptr);
    EXPECT_TRUE(same_top(*src, *dst));
  }
  {
    SCOPED_TRACE("survey kind without a record, into fresh");
    SimradStore src, dst;
    scribble(*src, 5);
    src->kind = QZ_DATA_DATA;
    ASSERT_EQ(qzsys_simrad_copy(0, nullptr, src.ptr(), dst.ptr(), &error), QZ_SUCCESS);
    // A survey kind does not guarantee a record. The copy has to cope with a null survey in the
    // source and leave the target without one.
    EXPECT_EQ(dst->survey, nullptr);
    EXPECT_TRUE(same_top(*src, *dst));
  }
}

}  // namespace

}  // namespace test_simrad_store
