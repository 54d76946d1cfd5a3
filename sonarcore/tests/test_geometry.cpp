// Beam angle conversions, lever arm and beam rotation.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <thread>

#include "sonarcore/geo/fastmath.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_status.h"

namespace test_geometry {

namespace {

constexpr double kDtr = M_PI / 180.0;

struct Angles {
  double a, b;
};

Angles rollpitch_to_takeoff(double pitch, double roll) {
  Angles r{};
  int error = -1;
  EXPECT_EQ(qz_rollpitch_to_takeoff(0, pitch, roll, &r.a, &r.b, &error), 1);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  return r;  // theta, phi
}
Angles takeoff_to_rollpitch(double theta, double phi) {
  Angles r{};
  int error = -1;
  EXPECT_EQ(qz_takeoff_to_rollpitch(0, theta, phi, &r.a, &r.b, &error), 1);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  return r;  // pitch, roll
}
Angles xyz_to_takeoff(double x, double y, double z) {
  Angles r{};
  int error = -1;
  EXPECT_EQ(qz_xyz_to_takeoff(0, x, y, z, &r.a, &r.b, &error), 1);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  return r;  // theta, phi
}
qz_vector unrotate(qz_vector v, qz_orientation o) {
  qz_vector f{};
  int error = -1;
  EXPECT_EQ(qz_beaudoin_unrotate(0, v, o, &f, &error), 1);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  return f;
}

TEST(Geometry, AngleConversionCases) {
  struct Case {
    double pitch, roll, theta, phi;
  };
  constexpr Case cases[] = {
      {0, 90, 0, 0},      // vertical beam: phi 0 by the small-sine rule
      {0, 60, 30, 0},     // forward of vertical
      {0, 120, 30, 180},  // aft of vertical
      {90, 90, 90, 90},   // along y
      {-30, 90, 30, -90},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " roll " << c.roll);
    const Angles t = rollpitch_to_takeoff(c.pitch, c.roll);
    EXPECT_NEAR(t.a, c.theta, 1e-9);
    EXPECT_NEAR(t.b, c.phi, 1e-9);
  }
  EXPECT_NEAR(xyz_to_takeoff(0, 0, 1).a, 0.0, 1e-12);
  EXPECT_NEAR(xyz_to_takeoff(0, 0, 1).b, 0.0, 1e-12);
  EXPECT_NEAR(xyz_to_takeoff(-1, 0, 0).a, 90.0, 1e-12);
  EXPECT_NEAR(xyz_to_takeoff(-1, 0, 0).b, 180.0, 1e-12);
  EXPECT_NEAR(xyz_to_takeoff(0, 0, 7).a, 0.0, 1e-12);
}

// Every direction written in one form comes back from the others.
TEST(Geometry, FormsDescribeTheSameVector) {
  for (double theta : {5.0, 30.0, 60.0, 89.0}) {
    for (double phi : {-150.0, -60.0, 0.0, 45.0, 100.0}) {
      SCOPED_TRACE(testing::Message() << theta << " " << phi);
      const double x = std::sin(theta * kDtr) * std::cos(phi * kDtr);
      const double y = std::sin(theta * kDtr) * std::sin(phi * kDtr);
      const double z = std::cos(theta * kDtr);

      const Angles rp = takeoff_to_rollpitch(theta, phi);
      const double roll = rp.b * kDtr, pitch = rp.a * kDtr;
      EXPECT_NEAR(std::cos(roll), x, 1e-12);
      EXPECT_NEAR(std::sin(roll) * std::sin(pitch), y, 1e-12);
      EXPECT_NEAR(std::sin(roll) * std::cos(pitch), z, 1e-12);

      const Angles back = rollpitch_to_takeoff(rp.a, rp.b);
      EXPECT_NEAR(back.a, theta, 1e-9);
      EXPECT_NEAR(std::remainder(back.b - phi, 360.0), 0.0, 1e-9);

      const Angles fromxyz = xyz_to_takeoff(3 * x, 3 * y, 3 * z);
      EXPECT_NEAR(fromxyz.a, theta, 1e-9);
      EXPECT_NEAR(std::remainder(fromxyz.b - phi, 360.0), 0.0, 1e-9);
    }
  }
}

TEST(Geometry, UndefinedDirectionsGiveNumbers) {
  // Along the x axis pitch is undefined; a zero vector has no direction.
  const Angles rp = takeoff_to_rollpitch(90, 0);
  EXPECT_NEAR(rp.b, 0.0, 1e-12);
  EXPECT_EQ(rp.a, 0.0);
  const Angles t = xyz_to_takeoff(0, 0, 0);
  EXPECT_EQ(t.a, 0.0);
  EXPECT_EQ(t.b, 0.0);
}

TEST(Geometry, Lever) {
  struct Out {
    double x, y, z;
  };
  auto lever = [](const double s[3], const double n[3], const double v[3], double pitch, double roll) {
    Out o{-1, -1, -1};
    int error = -1;
    EXPECT_EQ(qz_lever(0, s[0], s[1], s[2], n[0], n[1], n[2], v[0], v[1], v[2], pitch, roll, &o.x, &o.y, &o.z, &error),
              1);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    return o;
  };
  const double same[3] = {1.5, -2.0, 3.0};
  Out o = lever(same, same, same, 4, 7);
  EXPECT_EQ(o.x, 0.0);
  EXPECT_EQ(o.y, 0.0);
  EXPECT_EQ(o.z, 0.0);

  const double sonar[3] = {2.0, -1.0, -3.0}, nav[3] = {0.5, 0.2, 1.0}, vru[3] = {-1.0, 0.0, 0.5};
  o = lever(sonar, nav, vru, 0, 0);
  EXPECT_NEAR(o.x, 0.0, 1e-12);
  EXPECT_NEAR(o.y, 0.0, 1e-12);
  EXPECT_NEAR(o.z, 0.0, 1e-12);

  // A sonar 1 m along z from both references: the offset vector lies at
  // roll-pitch angles (90, 0), so the attitude moves it by
  // (-sin roll, sin pitch cos roll, cos pitch cos roll - 1).
  const double below[3] = {0, 0, 1}, origin[3] = {0, 0, 0};
  const double pitch = 5, roll = 10;
  o = lever(below, origin, origin, pitch, roll);
  EXPECT_NEAR(o.x, -std::sin(roll * kDtr), 1e-12);
  EXPECT_NEAR(o.y, std::sin(pitch * kDtr) * std::cos(roll * kDtr), 1e-12);
  EXPECT_NEAR(o.z, std::cos(pitch * kDtr) * std::cos(roll * kDtr) - 1, 1e-12);
}

// A reader passes the same arms ping after ping, and qz_lever keeps the last
// arms' angles: arms that change between calls (one only in the sign of a
// zero) give, bit for bit, what a first call on a fresh thread gives.
TEST(Geometry, LeverArmsChangingBetweenCalls) {
  struct Call {
    double sonar[3], nav[3], vru[3], pitch, roll;
  };
  constexpr Call calls[] = {
      {{2.0, -1.0, -3.0}, {0.5, 0.2, 1.0}, {-1.0, 0.0, 0.5}, 1.5, -2.5},
      {{2.0, -1.0, -3.0}, {0.5, 0.2, 1.0}, {-1.0, 0.0, 0.5}, -0.5, 3.0},  // same arms, new attitude
      {{0.3, 0.0, 1.2}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.0, 4.0},
      {{0.3, -0.0, 1.2}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 0.0, 4.0},     // -0 across track
      {{2.0, -1.0, -3.0}, {0.5, 0.2, 1.0}, {-1.0, 0.0, 0.5}, -0.5, 3.0},  // the first arms again
      {{2.0, 1.4, -3.0}, {0.5, 0.2, 1.0}, {-1.0, 0.4, 0.5}, -0.5, 3.0},   // both arms mirrored across track
      {{2.0, 1.4, -3.0}, {0.5, 0.2, 1.0}, {5.0, 0.4, 0.5}, -0.5, 3.0},    // the vertical one mirrored along
      {{2.0, 1.4, -3.0}, {0.5, 0.2, 1.0}, {5.0, 0.4, 2.5}, -0.5, 3.0},    // and longer vertically
  };
  auto lever = [](const Call &c) {
    std::array<double, 3> o{-1, -1, -1};
    int error = -1;
    EXPECT_EQ(qz_lever(0, c.sonar[0], c.sonar[1], c.sonar[2], c.nav[0], c.nav[1], c.nav[2], c.vru[0], c.vru[1],
                       c.vru[2], c.pitch, c.roll, &o[0], &o[1], &o[2], &error),
              1);
    return o;
  };
  for (const Call &c : calls) {
    SCOPED_TRACE(testing::Message() << "sonar " << c.sonar[0] << " " << c.sonar[1] << " vru " << c.vru[0]);
    std::array<double, 3> fresh{};
    std::thread([&] { fresh = lever(c); }).join();
    const std::array<double, 3> got = lever(c);
    for (int i = 0; i < 3; i++) EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(fresh[i]));
  }
}

TEST(Geometry, UnrotateIsHeadingThenPitchThenRoll) {
  const qz_vector ex{1, 0, 0};
  qz_vector f = unrotate(ex, {0, 0, 90});
  EXPECT_NEAR(f.x, 0.0, 1e-12);
  EXPECT_NEAR(f.y, 1.0, 1e-12);
  EXPECT_NEAR(f.z, 0.0, 1e-12);

  // One combined rotation equals roll, then pitch, then heading applied singly.
  const qz_vector v{0.3, -0.7, 0.5};
  const qz_orientation o{12, -25, 140};
  const qz_vector combined = unrotate(v, o);
  const qz_vector stepwise = unrotate(unrotate(unrotate(v, {o.roll, 0, 0}), {0, o.pitch, 0}), {0, 0, o.heading});
  EXPECT_NEAR(combined.x, stepwise.x, 1e-12);
  EXPECT_NEAR(combined.y, stepwise.y, 1e-12);
  EXPECT_NEAR(combined.z, stepwise.z, 1e-12);
  // A rotation keeps lengths.
  EXPECT_NEAR(combined.x * combined.x + combined.y * combined.y + combined.z * combined.z,
              v.x * v.x + v.y * v.y + v.z * v.z, 1e-12);
}

TEST(Geometry, Beaudoin) {
  struct Case {
    const char *name;
    qz_orientation tx_orient, rx_orient;
    double tx_steer, rx_steer, reference_heading, azimuth, depression;
  };
  const Case cases[] = {
      {"unsteered", {0, 0, 0}, {0, 0, 0}, 0, 0, 0, 0, 90},
      // Receive steering to +30 points the beam 30 degrees to port (-y).
      {"receive steered", {0, 0, 0}, {0, 0, 0}, 0, 30, 0, 270, 60},
      // Turning the vessel and the reference together changes nothing.
      {"vessel turned", {0, 0, 90}, {0, 0, 90}, 0, 30, 90, 270, 60},
      {"transmit steered", {0, 0, 0}, {0, 0, 0}, 20, 0, 0, 0, 70},
      // Roll of the whole vessel adds to the receive steering.
      {"rolled", {10, 0, 0}, {10, 0, 0}, 0, 20, 0, 270, 60},
      // Past the steering cone the beam lies on the horizontal, still to port.
      {"steered past the cone", {0, 0, 0}, {0, 0, 0}, 30, 80, 0, 300, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    double az = -1, dep = -1;
    int error = -1;
    EXPECT_EQ(qz_beaudoin(0, {0, 0, 0}, c.tx_orient, c.tx_steer, {0, 0, 0}, c.rx_orient, c.rx_steer,
                          c.reference_heading, &az, &dep, &error),
              1);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    EXPECT_NEAR(std::remainder(az - c.azimuth, 360.0), 0.0, 1e-9);
    EXPECT_GE(az, 0.0);
    EXPECT_NEAR(dep, c.depression, 1e-9);
  }
}

}  // namespace

// The inline sine, cosine and arc tangent used for whole pings agree with
// the library functions at quadrant edges, signed zeros and large angles.
TEST(Geometry, InlineTrigMatchesLibrary) {
  const double degrees[] = {0.0, -0.0, 1e-300, 30.0, 44.999999, 45.0, 45.000001, 89.9999999, 90.0, 135.0,
                            -135.0, 180.0, 225.0, 269.99, 270.0, 359.999, 360.0, -720.5, 123456.789, -98765.4321,
                            // quadrant counts past an int: 2^35 and 2^35 + 1 right angles, plus 30 degrees
                            3092376453150.0, -3092376453270.0};
  for (double d : degrees) {
    SCOPED_TRACE(d);
    double s = 0, c = 0;
    qz::geo::sincos_deg(d, s, c);
    // Reduced exactly in degrees first: the library's own reduction of a
    // large d * kDtr is off by more than the bound.
    const double r = std::remainder(d, 360.0) * kDtr;
    EXPECT_NEAR(s, std::sin(r), 2e-15);
    EXPECT_NEAR(c, std::cos(r), 2e-15);
  }
  // A damaged angle from a file gives NaN, not an arbitrary quadrant.
  for (double d : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    SCOPED_TRACE(d);
    double s = 0, c = 0;
    qz::geo::sincos_deg(d, s, c);
    EXPECT_TRUE(std::isnan(s));
    EXPECT_TRUE(std::isnan(c));
  }
  const double yx[][2] = {{0.0, 1.0}, {-0.0, 1.0}, {0.0, -1.0}, {-0.0, -1.0}, {1.0, 0.0}, {-1.0, 0.0},
                          {0.0, 0.0},  {1.0, 1.0},  {-1.0, -1.0}, {0.66, 1.0}, {0.67, 1.0}, {1.0, -0.66},
                          {1e-12, -3.0}, {-2.5, 1e-9}, {0.4142, 1.0}, {3.0, -4.0}, {-5.0, 12.0}};
  for (const auto &p : yx) {
    SCOPED_TRACE(testing::Message() << p[0] << " " << p[1]);
    const double want = std::atan2(p[0], p[1]) / kDtr;
    const double got = qz::geo::atan2_deg(p[0], p[1]);
    EXPECT_NEAR(got, want, 1e-13);
    EXPECT_EQ(std::signbit(got), std::signbit(want));
  }
  // Two at once share their divisions: each against the library, in every
  // pairing of the cases above.
  for (const auto &p : yx) {
    for (const auto &q : yx) {
      SCOPED_TRACE(testing::Message() << p[0] << " " << p[1] << " with " << q[0] << " " << q[1]);
      double a = 0.0, b = 0.0;
      qz::geo::atan2_deg_pair(p[0], p[1], q[0], q[1], a, b);
      EXPECT_NEAR(a, std::atan2(p[0], p[1]) / kDtr, 1e-13);
      EXPECT_NEAR(b, std::atan2(q[0], q[1]) / kDtr, 1e-13);
      EXPECT_EQ(std::signbit(a), std::signbit(p[0]));
      EXPECT_EQ(std::signbit(b), std::signbit(q[0]));
    }
  }
}

}  // namespace test_geometry
