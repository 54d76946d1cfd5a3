// The ELAC BottomChart store's module: swath order, quality codes and beam
// flags, unit conversions, altitude, navigation and sound velocity.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "sonarcore/formats/elac/qzsys_elac.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace test_elac_store {

namespace {

// Quality of swath beam k of a 7-profile ping.
int16_t &quality_at(qzsys_elac &s, int k) {
  // The modulo walks the profiles from 6 down to 0, and the division steps one slot down from 7
  // after each seven beams. Beam 8 gives 8 % 7 = 1 and 8 / 7 = 1, so profile 5, slot 6. It holds
  // for full pings only; with 4 profiles the same rule runs on 4 instead of 7.
  return s.profile[6 - k % 7].quality[7 - k / 7];
}

// Descriptor and store are value-initialised on the heap for each fixture, so no test sees what
// another left. Call ping before extract: it sets the kind and the beam counts that the store
// functions go by.
struct StoreFixture {
  std::unique_ptr<qz_io_descriptor> d{new qz_io_descriptor{}};
  std::unique_ptr<qzsys_elac> s{new qzsys_elac{}};

  // A survey ping of P profiles; beam j of profile p has depth 100 p + j.
  void ping(int P) {
    s->kind = QZ_DATA_DATA;
    s->profile_num = P;
    s->beams_bath = 8 * P;
    s->sound_vel = 1500;
    // All seven profiles are filled even when P is smaller. With P = 4, profiles 4 to 6 still hold
    // depths from 400 up, so an extract that reached past profile_num would return a value no case
    // expects.
    for (int p = 0; p < 7; p++)
      for (int j = 0; j < 8; j++) {
        s->profile[p].bath[j] = 100 * p + j;
        s->profile[p].quality[j] = 1;
      }
    s->profile[0].year = 4;
    s->profile[0].month = 3;
    s->profile[0].day = 15;
  }

  // Buffers hold 56 beams, the 7 x 8 of the largest swath. The vectors are spelled out with "=
  // std::vector<double>(56)" because a member initialiser cannot use parentheses, and braces would
  // make one element of value 56.
  struct Out {
    int kind = 0, nbath = 0, namp = 0, nss = 0, time_i[7] = {};
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
    std::vector<char> flag = std::vector<char>(56);
    std::vector<double> bath = std::vector<double>(56), amp = std::vector<double>(56), across = std::vector<double>(56),
                        along = std::vector<double>(56);
    char comment[256] = {};
  };
  // The result is checked with EXPECT_EQ since the ASSERT macros return void and cannot be used in
  // a function that returns Out. A failed extract is therefore reported while the test goes on
  // with whatever o holds.
  Out extract() {
    Out o;
    int error = 0;
    EXPECT_EQ(qzsys_elac_extract(0, d.get(), s.get(), &o.kind, o.time_i, &o.time_d, &o.lon, &o.lat, &o.speed,
                                 &o.heading, &o.nbath, &o.namp, &o.nss, o.flag.data(), o.bath.data(), o.amp.data(),
                                 o.across.data(), o.along.data(), nullptr, nullptr, nullptr, o.comment, &error),
              QZ_SUCCESS);
    return o;
  }
  // The beam count is a parameter apart from o.nbath, so that a test can pass one that disagrees
  // with the store. Kind and time come from o, which is why callers start from an extract and
  // change only the values they test.
  void insert(const Out &o, int nbath) {
    int error = 0;
    EXPECT_EQ(qzsys_elac_insert(0, d.get(), s.get(), o.kind, o.time_i, o.time_d, o.lon, o.lat, o.speed, o.heading,
                                nbath, nbath, 0, o.flag.data(), o.bath.data(), o.amp.data(), o.across.data(),
                                o.along.data(), nullptr, nullptr, nullptr, o.comment, &error),
              QZ_SUCCESS);
  }
};

TEST(ElacStore, SwathOrderOf56And32Beams) {
  // Each row names a swath index and the profile p and slot j it must come from. For P = 4 and
  // swath beam 15, 15 % 4 = 3 gives profile 3 - 3 = 0 and 15 / 4 = 3 gives slot 7 - 3 = 4, so the
  // depth is 4 units, or 0.04.
  struct Case {
    int P, swath, p, j;
  } cases[] = {{7, 0, 6, 7},  {7, 6, 0, 7}, {7, 7, 6, 6},  {7, 55, 0, 0},
               {7, 27, 0, 4}, {4, 0, 3, 7}, {4, 31, 0, 0}, {4, 15, 0, 4}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "P " << c.P << " swath beam " << c.swath);
    StoreFixture f;
    f.ping(c.P);
    const auto o = f.extract();
    EXPECT_EQ(o.nbath, 8 * c.P);
    EXPECT_DOUBLE_EQ(o.bath[c.swath], (100 * c.p + c.j) * 0.01);
  }
}

TEST(ElacStore, QualityCodesAndFlags) {
  const int16_t qualities[] = {1, 8, 10, 20, 0, 5, -3, 9, 15};
  // Flags pair with the qualities by index. Only 1 gives flag 0; 10 and 20 have flags of their
  // own, the other samples from 8 up give 1, and the remaining ones below 8, zero and negative
  // included, give 0x81.
  const unsigned char flags[] = {0, 1, 5, 9, 0x81, 0x81, 0x81, 1, 1};
  StoreFixture f;
  f.ping(7);
  for (int i = 0; i < 9; i++) quality_at(*f.s, i) = qualities[i];
  auto o = f.extract();
  for (int i = 0; i < 9; i++) {
    SCOPED_TRACE(testing::Message() << "quality " << qualities[i]);
    // The cast is needed where char is signed: 0x81 would otherwise compare as -127 against 129.
    EXPECT_EQ(static_cast<unsigned char>(o.flag[i]), flags[i]);
  }

  // Back: 0, 1, 5, 9 give 1, 8, 10, 20; 0x81 gives 7 over 1 and keeps 3.
  struct Back {
    unsigned char flag;
    int16_t stored, expected;
  } back[] = {{0, 5, 1}, {1, 1, 8}, {5, 1, 10}, {9, 1, 20}, {0x81, 1, 7}, {0x81, 3, 3}};
  // The stored codes are replaced after the extract, so the insert meets a store that differs from
  // o. That matters for 0x81, whose result depends on the code already there: a stored 1 reads as
  // flag 0 and has to change, while a 3 already reads as flagged.
  for (int i = 0; i < 6; i++) {
    quality_at(*f.s, i) = back[i].stored;
    o.flag[i] = static_cast<char>(back[i].flag);
  }
  f.insert(o, 56);
  for (int i = 0; i < 6; i++) {
    SCOPED_TRACE(testing::Message() << "flag " << int{back[i].flag} << " over " << back[i].stored);
    EXPECT_EQ(quality_at(*f.s, i), back[i].expected);
  }
}

TEST(ElacStore, DistancesDepthsAndSoundSpeed) {
  StoreFixture f;
  f.ping(7);
  f.s->profile[0].bath_acrosstrack[0] = 100;
  f.s->profile[0].bath[0] = 1234;
  auto o = f.extract();
  // Swath beam 55 is profile 0, slot 0. Across-track units are 0.02 with the sign turned, so 100
  // becomes -2.0; depth units are 0.01. The insert below has to undo both the factor and the sign
  // to get 100 back.
  EXPECT_DOUBLE_EQ(o.across[55], -2.0);
  EXPECT_DOUBLE_EQ(o.bath[55], 12.34);
  o.across[55] = -2.0;
  f.insert(o, 56);
  EXPECT_EQ(f.s->profile[0].bath_acrosstrack[0], 100);

  // Speeds from 1400 to 1600 are used as they are, both ends included; one step outside on either
  // side gives 1480.
  const struct {
    int sound_vel;
    double ssv;
  } speeds[] = {{1399, 1480}, {1601, 1480}, {1400, 1400}, {1600, 1600}};
  for (const auto &c : speeds) {
    SCOPED_TRACE(c.sound_vel);
    f.s->sound_vel = c.sound_vel;
    f.s->transducer_port_error = 20;
    f.s->transducer_starboard_error = -40;
    // Raw angles are in 0.005 degree: -4000 and 4000 both come out as 20.0, and the side is told
    // by the forward angle, 0 for the negative one and 180 for the positive. The null angle is 30
    // plus that side's transducer error in the same unit: 20 adds 0.1 and -40 takes off 0.2.
    f.s->profile[0].angle[0] = -4000;  // swath beam 55
    f.s->profile[0].angle[7] = 4000;   // swath beam 6
    int kind = 0, nbeams = 0, error = 0;
    double tt[56], ang[56], fwd[56], null[56], heave[56], off[56], draft = 0, ssv = 0;
    ASSERT_EQ(qzsys_elac_ttimes(0, f.d.get(), f.s.get(), &kind, &nbeams, tt, ang, fwd, null, heave, off, &draft, &ssv,
                                &error),
              QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(ssv, c.ssv);
    EXPECT_DOUBLE_EQ(ang[55], 20.0);
    EXPECT_DOUBLE_EQ(fwd[55], 0.0);
    EXPECT_DOUBLE_EQ(null[55], 30.1);
    EXPECT_DOUBLE_EQ(ang[6], 20.0);
    EXPECT_DOUBLE_EQ(fwd[6], 180.0);
    EXPECT_DOUBLE_EQ(null[6], 29.8);
  }
}

TEST(ElacStore, Altitude) {
  struct Case {
    const char *what;
    int16_t beam4_quality;
    int16_t other_quality;
    double altitude;
  } cases[] = {
      // beam 4 of profile 0 (depth 4 cm) wins over a nearer good beam
      {"beam 4 good", 1, 1, 0.04 - 2.0},
      // no good beam: the nearest beam of quality below 8 (profile 0 beam 4 is
      // at across-track 0 and quality 5)
      {"no good beam", 5, 9, 0.04 - 2.0},
      // nothing usable: altitude is minus the transducer depth
      {"no usable beam", 9, 9, -2.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    StoreFixture f;
    f.ping(7);
    f.s->transducer_port_depth = 150;
    f.s->transducer_starboard_depth = 250;
    // Distances here start at 10, so the two beams set below at 0 and 1 are nearer than the rest.
    // When all beams are good, profile 3 slot 2 is nearest with depth 302, and choosing it would
    // give 3.02 - 2.0 = 1.02 instead of -1.96.
    for (int p = 0; p < 7; p++)
      for (int j = 0; j < 8; j++) {
        f.s->profile[p].quality[j] = c.other_quality;
        f.s->profile[p].bath_acrosstrack[j] = 10 + p + j;
      }
    f.s->profile[0].quality[4] = c.beam4_quality;
    f.s->profile[0].bath_acrosstrack[4] = c.beam4_quality == 1 ? 500 : 0;
    f.s->profile[3].bath_acrosstrack[2] = 1;  // nearest good beam when all are good
    int kind = 0, error = 0;
    double depth = 0, altitude = 0;
    ASSERT_EQ(qzsys_elac_extract_altitude(0, f.d.get(), f.s.get(), &kind, &depth, &altitude, &error), QZ_SUCCESS);
    // The transducer depth is the mean of the two sides: (150 + 250) / 2 = 200 units of 0.01.
    EXPECT_DOUBLE_EQ(depth, 2.0);
    EXPECT_NEAR(altitude, c.altitude, 1e-12);
  }
}

TEST(ElacStore, NavigationRoundTripsWithoutDrift) {
  StoreFixture f;
  f.ping(7);
  int error = 0;
  const int time_i[7] = {2004, 3, 15, 10, 20, 30, 456700};
  ASSERT_EQ(qzsys_elac_insert_nav(0, f.d.get(), f.s.get(), time_i, 0.0, -70.5, 41.25, 0.0, 123.45, 2.0, -1.5, 0.5,
                                  -0.25, &error),
            QZ_SUCCESS);
  // One draft goes into both transducer depths, and roll is kept in units of 0.005 degree, so -1.5
  // is stored as -300.
  EXPECT_EQ(f.s->transducer_port_depth, 200);
  EXPECT_EQ(f.s->transducer_starboard_depth, 200);
  EXPECT_EQ(f.s->profile[0].roll, -300);
  int kind = 0, ti[7];
  double td, lon, lat, speed, heading, draft, roll, pitch, heave;
  ASSERT_EQ(qzsys_elac_extract_nav(0, f.d.get(), f.s.get(), &kind, ti, &td, &lon, &lat, &speed, &heading, &draft, &roll,
                                   &pitch, &heave, &error),
            QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(draft, 2.0);
  EXPECT_DOUBLE_EQ(roll, -1.5);
  EXPECT_EQ(ti[6], 456700);

  // Extracting and inserting an unchanged position keeps its units, up to
  // 180 degrees, where a truncating factor loses 20 units.
  for (const int units : {1999999999, -1999999999, 458333333, -783333333, 1, -1, 0}) {
    SCOPED_TRACE(units);
    f.s->profile[0].longitude = units;
    f.s->profile[0].latitude = units / 2;
    auto o = f.extract();
    f.insert(o, 56);
    EXPECT_EQ(f.s->profile[0].longitude, units);
    EXPECT_EQ(f.s->profile[0].latitude, units / 2);
    ASSERT_EQ(qzsys_elac_extract_nav(0, f.d.get(), f.s.get(), &kind, ti, &td, &lon, &lat, &speed, &heading, &draft,
                                     &roll, &pitch, &heave, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qzsys_elac_insert_nav(0, f.d.get(), f.s.get(), ti, td, lon, lat, speed, heading, draft, roll, pitch,
                                    heave, &error),
              QZ_SUCCESS);
    EXPECT_EQ(f.s->profile[0].longitude, units);
  }

  // Attitude, heading and draft values whose scaled product falls just
  // below the integer survive the same round trip.
  const struct {
    int heading, roll, pitch, heave;
    int16_t depth;
  } attitudes[] = {{29, 29, -29, 4007, 29}, {58, -116, 116, 4015, 58}, {35999, -3000, 3000, -4023, 250}};
  for (const auto &c : attitudes) {
    SCOPED_TRACE(c.heading);
    auto &p = f.s->profile[0];
    p.heading = c.heading;
    p.roll = c.roll;
    p.pitch = c.pitch;
    p.heave = c.heave;
    // Both depths must be equal here. Extract returns their mean and insert writes that one value
    // to both, so unequal depths would not survive the trip.
    f.s->transducer_port_depth = f.s->transducer_starboard_depth = c.depth;
    ASSERT_EQ(qzsys_elac_extract_nav(0, f.d.get(), f.s.get(), &kind, ti, &td, &lon, &lat, &speed, &heading, &draft,
                                     &roll, &pitch, &heave, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qzsys_elac_insert_nav(0, f.d.get(), f.s.get(), ti, td, lon, lat, speed, heading, draft, roll, pitch,
                                    heave, &error),
              QZ_SUCCESS);
    EXPECT_EQ(p.heading, c.heading);
    EXPECT_EQ(p.roll, c.roll);
    EXPECT_EQ(p.pitch, c.pitch);
    EXPECT_EQ(p.heave, c.heave);
    EXPECT_EQ(f.s->transducer_port_depth, c.depth);
    auto o = f.extract();
    f.insert(o, 56);
    EXPECT_EQ(p.heading, c.heading);
  }
}

TEST(ElacStore, KindsAndLimits) {
  StoreFixture f;
  int kind = 0, error = 0, ti[7], nsvp = 0;
  double td, lon, lat, speed, heading, draft, roll, pitch, heave;
  // The store's kind decides what may be extracted. Navigation is refused on a navigation record
  // and a sound velocity profile on a parameter record, each with QZ_ERROR_OTHER.
  f.s->kind = QZ_DATA_NAV;
  EXPECT_EQ(qzsys_elac_extract_nav(0, f.d.get(), f.s.get(), &kind, ti, &td, &lon, &lat, &speed, &heading, &draft, &roll,
                                   &pitch, &heave, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
  f.s->kind = QZ_DATA_PARAMETER;
  std::vector<double> depth(600), vel(600);
  EXPECT_EQ(qzsys_elac_extract_svp(0, f.d.get(), f.s.get(), &kind, &nsvp, depth.data(), vel.data(), &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);

  f.s->kind = QZ_DATA_VELOCITY_PROFILE;
  for (int i = 0; i < 600; i++) {
    depth[i] = i * 1.5;
    vel[i] = 1500.25;
  }
  // An oversized profile still succeeds: the first 500 points are kept and the rest dropped. Units
  // are 0.1, so point 499 at 748.5 is stored as 7485, and 1500.25 gives 15002.5, which is stored
  // as 15002.
  ASSERT_EQ(qzsys_elac_insert_svp(0, f.d.get(), f.s.get(), 600, depth.data(), vel.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(f.s->svp_num, 500);
  EXPECT_EQ(f.s->svp_depth[499], 7485);
  EXPECT_EQ(f.s->svp_vel[10], 15002);

  // A 40-beam insert into a 56-beam store changes time, position, heading
  // and no beam.
  StoreFixture g;
  g.ping(7);
  auto o = g.extract();
  const qzsys_elac before = *g.s;
  // A depth of 99.0 would be stored as 9900, a value ping never writes, so a single beam written
  // by the insert would show in the comparisons below.
  for (auto &b : o.bath) b = 99.0;
  o.lon = 10.0;
  o.heading = 45.0;
  o.time_i[5] = 59;
  g.insert(o, 40);
  EXPECT_EQ(std::memcmp(g.s->profile[0].bath, before.profile[0].bath, sizeof(before.profile[0].bath)), 0);
  EXPECT_EQ(std::memcmp(g.s->profile[6].bath, before.profile[6].bath, sizeof(before.profile[6].bath)), 0);
  EXPECT_EQ(g.s->profile[0].heading, 4500);
  EXPECT_EQ(g.s->profile[0].sec, 59);
  EXPECT_EQ(g.s->profile[0].longitude, 111111111);
}

}  // namespace

}  // namespace test_elac_store
