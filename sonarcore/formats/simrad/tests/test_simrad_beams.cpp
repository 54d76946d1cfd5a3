// Travel times and takeoff angles from the per-sonar beam-angle tables,
// detects, gains and pulses of the first-generation Simrad store.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "simrad_store.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"

namespace test_simrad_beams {

namespace {

using qz::test::SimradStore;

constexpr double kRad = std::numbers::pi / 180.0;

// Table rows as written out for the sonars: a linear run, and an
// equidistant run rounded to 1/16 degree and written with three decimals
// (odd sixteenths to the even thousandth: 1.8125 is 1.812).
double linear(double a, double step, int k) { return a - k * step; }
// Interpolates the tangent of the angle, not the angle itself, so entries i0 to i1 are evenly
// spaced across track on a flat bottom. For equidistant(45, -45, 70, 0, 80) the tangent is 1 - 2 *
// 70/80 = -0.75, which is -36.87 degrees and becomes -36.875 on the 1/16 grid. nearbyint sends
// ties to the even thousandth only under the default rounding mode.
double equidistant(double a, double b, int k, int i0, int i1) {
  const double ta = std::tan(a * kRad), tb = std::tan(b * kRad);
  const double v = std::atan(ta + (tb - ta) * (k - i0) / (i1 - i0)) / kRad;
  return std::nearbyint(std::round(v * 16.0) / 16.0 * 1000.0) / 1000.0;
}

// Holds the outputs of one qzsys_simrad_ttimes call. Everything starts at zero, so a value that
// the call leaves alone reads as 0.
struct Angles {
  int status = 0, error = 0, kind = 0, nbeams = 0;
  double draft = 0, ssv = 0;
  // Members are initialised in declaration order, so tt has to stay first: the other vectors are
  // copies of it and take their size from it.
  std::vector<double> tt = std::vector<double>(QZSYS_SIMRAD_MAXBEAMS), x = tt, l = tt, null = tt, heave = tt, off = tt;
};

// Hands the status back instead of asserting on it, so the failure cases can use the same helper
// and look at error and kind.
Angles ttimes(void *store) {
  Angles a;
  a.status = qzsys_simrad_ttimes(0, nullptr, store, &a.kind, &a.nbeams, a.tt.data(), a.x.data(), a.l.data(),
                                 a.null.data(), a.heave.data(), a.off.data(), &a.draft, &a.ssv, &a.error);
  return a;
}

// Takeoff and azimuth of a beam at `tilt` degrees from vertical (alpha - 90).
void expect_beam(const Angles &a, int i, double pitch, double tilt) {
  // With zero pitch the takeoff angle comes out as the absolute tilt, and the sign shows only in
  // the azimuth. With pitch 1.5 and tilt 45, acos(0.99966 * 0.70711) gives about 45.02 degrees.
  const double r = (90.0 + tilt) * kRad, p = pitch * kRad;
  const double takeoff = std::acos(std::cos(p) * std::sin(r));
  // Straight down the azimuth has no direction, and atan2 would be working on rounding noise, so
  // it is pinned to 0 there.
  const double az = std::fabs(std::sin(takeoff)) < 0.00001 ? 0.0 : std::atan2(std::sin(p) * std::sin(r), std::cos(r));
  EXPECT_NEAR(a.x[i], takeoff / kRad, 1e-9) << "beam " << i;
  EXPECT_NEAR(a.l[i], az / kRad, 1e-9) << "beam " << i;
}

// One row sets up a ping and names a single beam whose angles are checked against the table.
struct BeamCase {
  const char *name;
  int sonar, mode, swath_id, nbeams;
  int near_beam;  // beam given the smaller across-track distance (-1 none)
  int beam;
  double tilt;    // alpha - 90 the table rows give for that beam
};

TEST(SimradBeams, TakeoffAnglesFollowTheTables) {
  // For the interleaved modes the tilt is worked out at the table entry, not at the beam number.
  // In mode 5, beam 3 is entry 6 in the even set and entry 7 in the odd set.
  const BeamCase cases[] = {
      {"EM12S mode 1 first", QZSYS_SIMRAD_EM12S, 1, 0, 81, -1, 0, 45.0},
      {"EM12S mode 1 centre", QZSYS_SIMRAD_EM12S, 2, 0, 81, -1, 40, 0.0},
      {"EM12S mode 1 exception", QZSYS_SIMRAD_EM12S, 1, 0, 81, -1, 37, 3.370},
      {"EM12S mode 4", QZSYS_SIMRAD_EM12S, 4, 0, 81, -1, 17, equidistant(60, -60, 17, 0, 80)},
      {"EM12S mode 6", QZSYS_SIMRAD_EM12S, 6, 0, 81, -1, 70, equidistant(45, -45, 70, 0, 80)},
      {"EM12D port mode 1 first", QZSYS_SIMRAD_EM12D, 1, -1, 81, -1, 0, 75.0},
      {"EM12D port mode 1 last", QZSYS_SIMRAD_EM12D, 1, -1, 81, -1, 80, -5.0},
      {"EM12D stbd mode 1", QZSYS_SIMRAD_EM12D, 1, 1, 81, -1, 10, -5.0},
      {"EM12D port mode 4 exception", QZSYS_SIMRAD_EM12D, 4, -1, 81, -1, 70, 23.063},
      {"EM12D stbd mode 8 rule", QZSYS_SIMRAD_EM12D, 8, 1, 81, -1, 30, equidistant(0.812, -49, 30, 0, 80)},
      {"EM12D stbd mode 8 exception", QZSYS_SIMRAD_EM12D, 8, 1, 81, -1, 69, -44.688},
      {"EM121", QZSYS_SIMRAD_EM121, 2, 0, 121, -1, 10, 50.0},
      {"EM1000 mode 1", QZSYS_SIMRAD_EM1000, 1, 0, 48, -1, 47, -29.375},
      {"EM1000 mode 11", QZSYS_SIMRAD_EM1000, 11, 0, 48, -1, 26, -3.438},
      // Interleaved: beam i takes entry 2i + offset.
      {"EM1000 mode 4 first run", QZSYS_SIMRAD_EM1000, 4, 0, 60, -1, 5, linear(95, 1.5, 10)},
      {"EM1000 mode 4 middle run", QZSYS_SIMRAD_EM1000, 4, 0, 60, -1, 30, equidistant(62, -62, 60, 22, 97)},
      {"EM1000 mode 4 last run", QZSYS_SIMRAD_EM1000, 4, 0, 60, -1, 55, -62 - 1.5 * (110 - 97)},
      {"EM1000 mode 5 even set", QZSYS_SIMRAD_EM1000, 5, 0, 60, 30, 3, equidistant(75, -75, 6, 0, 119)},
      {"EM1000 mode 5 odd set", QZSYS_SIMRAD_EM1000, 5, 0, 60, 29, 3, equidistant(75, -75, 7, 0, 119)},
      {"EM1000 mode 6 exception", QZSYS_SIMRAD_EM1000, 6, 0, 60, 30, 23, 31.934},
      {"EM1000 mode 9", QZSYS_SIMRAD_EM1000, 9, 0, 48, 24, 40, equidistant(52, -52, 80, 0, 95)},
      {"EM1000 mode 12 exception", QZSYS_SIMRAD_EM1000, 12, 0, 60, 28, 42, -60.432},
      // Mode 13 counts from the far end: alpha = 90 - T[n - 1 - 2i - offset].
      {"EM1000 mode 13", QZSYS_SIMRAD_EM1000, 13, 0, 60, 30, 4, -equidistant(62, -75, 51, 22, 119)},
  };
  for (const BeamCase &c : cases) {
    SCOPED_TRACE(c.name);
    SimradStore s;
    qzsys_simrad_survey &p = s.survey(c.sonar);
    p.bath_mode = c.mode;
    p.swath_id = c.swath_id;
    p.beams_bath = c.nbeams;
    p.bath_res = 2;
    p.range_res = 3;
    // Pitch is stored in hundredths of a degree, so 150 matches the 1.5 passed to expect_beam
    // below.
    p.pitch = 150;
    for (int i = 0; i < c.nbeams; ++i) {
      // Distances form a V with its minimum of 100 at beam nbeams / 2, so rows with near_beam -1
      // still have a definite nearest beam.
      p.bath_acrosstrack[i] = static_cast<int16_t>(100 + std::abs(i - c.nbeams / 2) * 10);
      p.tt[i] = static_cast<int16_t>(1000 + i);
    }
    // A distance of 1 undercuts the V's minimum and moves the nearest beam. This selects the half
    // of an interleaved table: in mode 5, near beam 30 gives entries 2i and near beam 29 gives 2i
    // + 1.
    if (c.near_beam >= 0) p.bath_acrosstrack[c.near_beam] = 1;
    const Angles a = ttimes(s.ptr());
    ASSERT_EQ(a.status, QZ_SUCCESS);
    EXPECT_EQ(a.kind, QZ_DATA_DATA);
    EXPECT_EQ(a.nbeams, c.nbeams);
    expect_beam(a, c.beam, 1.5, c.tilt);
  }
}

TEST(SimradBeams, TravelTimeUnitsDraftAndHeave) {
  struct Case {
    int sonar, bath_res, range_res;
    // Seconds per stored travel time count. The EM12S rows get theirs from bath_res: 12345 counts
    // are 9.876 s at bath_res 2 and 2.469 s at bath_res 7.
    double unit;
  } cases[] = {
      {QZSYS_SIMRAD_EM1000, 0, 0, 0.00005},
      {QZSYS_SIMRAD_EM12S, 2, 0, 0.0008},
      {QZSYS_SIMRAD_EM12D, 1, 0, 0.0002},
      {QZSYS_SIMRAD_EM12S, 7, 0, 0.0002},
      {QZSYS_SIMRAD_EM121, 0, 4, 0.0004},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sonar * 10 + c.bath_res);
    SimradStore s;
    qzsys_simrad_survey &p = s.survey(c.sonar);
    p.bath_mode = 1;
    // The EM12D row needs a side to find its table, since swath_id 0 makes the call fail. The
    // other sonars accept -1 too.
    p.swath_id = -1;
    p.bath_res = c.bath_res;
    p.range_res = c.range_res;
    p.beams_bath = 48;
    p.tt[7] = 12345;
    p.ping_heave = -42;
    p.sound_vel = 14987;
    // The two transducer depths differ so that a draft taken from the wrong sonar's field shows
    // up.
    s->em12_td = 5.5;
    s->em1000_td = 2.25;
    const Angles a = ttimes(s.ptr());
    ASSERT_EQ(a.status, QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(a.tt[7], 12345 * c.unit);
    // Heave goes from hundredths to whole units and is repeated for each beam, so the last of the
    // 48 is checked. Sound velocity is stored in tenths.
    EXPECT_DOUBLE_EQ(a.heave[47], -0.42);
    EXPECT_DOUBLE_EQ(a.ssv, 1498.7);
    EXPECT_DOUBLE_EQ(a.draft, c.sonar == QZSYS_SIMRAD_EM1000 ? 2.25 : 5.5);
    EXPECT_EQ(a.off[3], 0.0);
    // Null angles: the takeoff angle for EM1000, 0 for the others.
    EXPECT_EQ(a.null[3], c.sonar == QZSYS_SIMRAD_EM1000 ? a.x[3] : 0.0);
  }
}

TEST(SimradBeams, BeamsOutsideOrWithoutATable) {
  {
    SCOPED_TRACE("EM1000 mode 13: beams past the table have no angle");
    SimradStore s;
    qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM1000);
    p.bath_mode = 13;
    p.beams_bath = 60;
    // Beam 30 is nearest at 100, with 29 and 31 both at 101. Beam 29 then reads entry 59 - 58 = 1,
    // which is 93.5 degrees, and its tilt is -93.5.
    for (int i = 0; i < 60; ++i) p.bath_acrosstrack[i] = static_cast<int16_t>(100 + std::abs(i - 30));
    const Angles a = ttimes(s.ptr());
    ASSERT_EQ(a.status, QZ_SUCCESS);
    // offset 0 (beam 31 is not nearer than beam 30): index 59 - 2i < 0 from beam 30 on
    expect_beam(a, 29, 0.0, -linear(95, 1.5, 1));
    for (int i = 30; i < 54; ++i) {
      EXPECT_EQ(a.x[i], 0.0) << i;
      EXPECT_EQ(a.l[i], 0.0) << i;
    }
  }
  // Each row must fail. A comment record has its own error code, while other non-survey records
  // and surveys without a table share QZ_ERROR_OTHER.
  struct NoTable {
    const char *name;
    int kind, sonar, mode, swath_id, error;
  } cases[] = {
      {"sonar code 3", QZ_DATA_DATA, QZSYS_SIMRAD_EM100, 1, 0, QZ_ERROR_OTHER},
      {"sonar code 0", QZ_DATA_DATA, QZSYS_SIMRAD_UNKNOWN, 1, 0, QZ_ERROR_OTHER},
      {"EM1000 mode 14", QZ_DATA_DATA, QZSYS_SIMRAD_EM1000, 14, 0, QZ_ERROR_OTHER},
      {"EM12S mode 7", QZ_DATA_DATA, QZSYS_SIMRAD_EM12S, 7, 0, QZ_ERROR_OTHER},
      {"EM12D without side", QZ_DATA_DATA, QZSYS_SIMRAD_EM12D, 1, 0, QZ_ERROR_OTHER},
      {"comment", QZ_DATA_COMMENT, QZSYS_SIMRAD_EM12S, 1, 0, QZ_ERROR_COMMENT},
      {"position", QZ_DATA_NAV, QZSYS_SIMRAD_EM12S, 1, 0, QZ_ERROR_OTHER},
  };
  for (const NoTable &c : cases) {
    SCOPED_TRACE(c.name);
    SimradStore s;
    qzsys_simrad_survey &p = s.survey(c.sonar);
    s->kind = c.kind;
    p.bath_mode = c.mode;
    p.swath_id = c.swath_id;
    const Angles a = ttimes(s.ptr());
    EXPECT_EQ(a.status, QZ_FAILURE);
    EXPECT_EQ(a.error, c.error);
    // The record kind is reported even when the call fails.
    EXPECT_EQ(a.kind, c.kind);
  }
}

TEST(SimradBeams, Em1000NullAnglesAtTheSwathEdges) {
  for (const int n : {60, 48}) {
    SCOPED_TRACE(n);
    SimradStore s;
    qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM1000);
    p.bath_mode = n == 60 ? 5 : 8;
    p.beams_bath = n;
    const Angles a = ttimes(s.ptr());
    ASSERT_EQ(a.status, QZ_SUCCESS);
    if (n == 60) {
      // With 60 beams the edges are held at an inner beam's takeoff angle: the first six take beam
      // 6's and the last five take beam 54's, so the two sides are not symmetric.
      for (int i = 0; i < 6; ++i) EXPECT_EQ(a.null[i], a.x[6]) << i;
      for (int i = 55; i < 60; ++i) EXPECT_EQ(a.null[i], a.x[54]) << i;
      // Shows that the hold has an effect, because beam 0's own takeoff angle differs from the one
      // it was given.
      EXPECT_NE(a.null[0], a.x[0]);
    } else {
      // With 48 beams nothing is held, and each null angle equals the takeoff angle of its own
      // beam.
      for (int i = 0; i < n; ++i) EXPECT_EQ(a.null[i], a.x[i]) << i;
    }
  }
}

TEST(SimradBeams, DetectsPulsesGainsAndTable) {
  SimradStore s;
  qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM121);
  p.beams_bath = 3;
  p.bath[0] = 0;
  p.quality[0] = 0x80;  // no depth: no detect whatever the quality
  p.bath[1] = 10;
  // Given a depth, the top bit of the quality byte decides: 0x81 gives detect 2 and 0x7f gives 1.
  p.quality[1] = 0x81;
  p.bath[2] = 10;
  p.quality[2] = 0x7f;
  p.power_level = 23;
  p.pulse_length = 15;
  int kind = 0, n = 0, error = 0;
  int detects[3], pulses[3];
  ASSERT_EQ(qzsys_simrad_detects(0, nullptr, s.ptr(), &kind, &n, detects, &error), QZ_SUCCESS);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(detects[0], 0);
  EXPECT_EQ(detects[1], 2);
  EXPECT_EQ(detects[2], 1);
  ASSERT_EQ(qzsys_simrad_pulses(0, nullptr, s.ptr(), &kind, &n, pulses, &error), QZ_SUCCESS);
  EXPECT_EQ(pulses[2], 1);
  // rx starts at -1 so that the 0.0 expected below proves the call wrote it. The pulse length of
  // 15 comes back divided by 1000.
  double tx = 0, pl = 0, rx = -1;
  ASSERT_EQ(qzsys_simrad_gains(0, nullptr, s.ptr(), &kind, &tx, &pl, &rx, &error), QZ_SUCCESS);
  EXPECT_EQ(tx, 23.0);
  EXPECT_DOUBLE_EQ(pl, 0.015);
  EXPECT_EQ(rx, 0.0);

  // Starts at a value the call does not return, so both the 0 and the later 1 must have been
  // written.
  char interleave = 9;
  const double *table = nullptr;
  ASSERT_EQ(qzsys_simrad_beamangles(0, s.ptr(), &interleave, &n, &table, &error), QZ_SUCCESS);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(interleave, 0);
  EXPECT_EQ(table[120], -60.0);
  // Switches the sonar on the same store, so p still refers to the survey that the next call
  // reads.
  s->sonar = QZSYS_SIMRAD_EM1000;
  p.bath_mode = 12;
  ASSERT_EQ(qzsys_simrad_beamangles(0, s.ptr(), &interleave, &n, &table, &error), QZ_SUCCESS);
  EXPECT_EQ(interleave, 1);
  // Entry 85 is 2 * 42 + 1, the value the mode 12 case above expects for beam 42 in the odd set.
  EXPECT_EQ(table[85], -60.432);
  s->kind = QZ_DATA_COMMENT;
  EXPECT_EQ(qzsys_simrad_detects(0, nullptr, s.ptr(), &kind, &n, detects, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  EXPECT_EQ(qzsys_simrad_beamangles(0, s.ptr(), &interleave, &n, &table, &error), QZ_FAILURE);
  // A failed lookup also resets the beam count, so the count of the previous successful call does
  // not linger.
  EXPECT_EQ(n, 0);
}

}  // namespace

}  // namespace test_simrad_beams
