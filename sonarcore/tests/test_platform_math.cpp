// Lever arms, positions and attitudes, checked against rotations built here
// from the three elementary turns (heading about down, pitch about
// starboard, roll about forward).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace test_platform_math {

namespace {

using M3 = std::array<std::array<double, 3>, 3>;
constexpr double kPi = 3.14159265358979323846;

// Row-by-column product. The braces in m{} zero the result first, which the += in the inner loop
// relies on. With column vectors, mul(a, b) applies b first and then a, so the order of the
// arguments matters in each expected value below.
M3 mul(const M3 &a, const M3 &b) {
  M3 m{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) m[i][j] += a[i][k] * b[k][j];
  return m;
}

// The transpose. For a pure rotation this is also the inverse, which is how the tests undo a turn
// without a general matrix inversion.
M3 tr(const M3 &a) {
  M3 m{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[i][j] = a[j][i];
  return m;
}

// Body (forward, starboard, down) to north, east, down.
M3 body_to_ned(double roll, double pitch, double heading) {
  // The three angles arrive in degrees and in the order roll, pitch, heading. Some of the platform
  // calls below take heading first, so check the order at each call.
  const double r = roll * kPi / 180, p = pitch * kPi / 180, h = heading * kPi / 180;
  // Heading turns forward towards starboard's side: at 90 the forward axis (1, 0, 0) becomes (0,
  // 1, 0), which is east.
  const M3 rz{{{std::cos(h), -std::sin(h), 0}, {std::sin(h), std::cos(h), 0}, {0, 0, 1}}};
  // Positive pitch lifts the bow: forward gets a down component of -sin(p), so at 30 degrees it is
  // -0.5.
  const M3 ry{{{std::cos(p), 0, std::sin(p)}, {0, 1, 0}, {-std::sin(p), 0, std::cos(p)}}};
  // Positive roll lowers the starboard side: starboard gets a down component of +sin(r).
  const M3 rx{{{1, 0, 0}, {0, std::cos(r), -std::sin(r)}, {0, std::sin(r), std::cos(r)}}};
  // Roll is applied first, then pitch, then heading. Turns about different axes do not commute, so
  // another order would give other expected values as soon as two angles are nonzero.
  return mul(rz, mul(ry, rx));
}

// The inverse of body_to_ned, taken as its transpose. The attitude checks compose in this
// direction, from the earth frame into a sensor's frame.
M3 ned_to_body(double roll, double pitch, double heading) {
  return tr(body_to_ned(roll, pitch, heading));
}

// Compares orientations element by element instead of angle by angle, because different angles can
// describe one orientation: headings of 350 and -10 give the same matrix. The ranges of the
// returned headings are therefore checked separately.
void expect_same(const M3 &a, const M3 &b, const char *what) {
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) EXPECT_NEAR(a[i][j], b[i][j], 1e-9) << what << " [" << i << "][" << j << "]";
}

struct Angles {
  double roll, pitch, heading;
};

// Each entry is roll, pitch, heading. The test below pairs each with each, 64 pairs in all,
// including the all-zero attitude on either side and headings given outside 0 to 360.
const std::vector<Angles> kAttitudes = {
    {0, 0, 0}, {0, 0, 90}, {0, 0, -10}, {90, 0, 0}, {0, 30, 0}, {5, -3, 271}, {-20, 15, 135}, {12.5, 40, -170},
};

TEST(PlatformMath, AttitudeCombinationsMatchIndependentRotations) {
  for (const auto &a : kAttitudes) {
    for (const auto &b : kAttitudes) {
      SCOPED_TRACE(testing::Message() << "a " << a.roll << "/" << a.pitch << "/" << a.heading << "  b " << b.roll << "/"
                                      << b.pitch << "/" << b.heading);
      // An arbitrary marker. It is never reset in the loop body, so finding it intact at the end
      // shows that none of the calls wrote to error.
      int error = 12345;
      double r, p, h;
      ASSERT_EQ(qz_platform_math_attitude_platform(0, a.roll, a.pitch, a.heading, b.roll, b.pitch, b.heading, &r, &p,
                                                   &h, &error),
                QZ_SUCCESS);
      // Here a is a sensor's attitude and b its mounting. The expected platform attitude is a with
      // the mounting undone, inverse(b) * a, so putting b back on the result gives a again.
      expect_same(ned_to_body(r, p, h),
                  mul(tr(ned_to_body(b.roll, b.pitch, b.heading)), ned_to_body(a.roll, a.pitch, a.heading)),
                  "platform");
      EXPECT_GE(h, 0.0);
      EXPECT_LT(h, 360.0);

      // The opposite direction: a is now the platform's attitude and b the mounting, and the
      // expected product b * a is the attitude of the mounted sensor.
      ASSERT_EQ(qz_platform_math_attitude_target(0, a.roll, a.pitch, a.heading, b.roll, b.pitch, b.heading, &r, &p, &h,
                                                 &error),
                QZ_SUCCESS);
      // No inverse here, unlike the platform case; swapping the two factors would only go
      // unnoticed for attitudes that commute, such as two pure headings.
      expect_same(ned_to_body(r, p, h),
                  mul(ned_to_body(b.roll, b.pitch, b.heading), ned_to_body(a.roll, a.pitch, a.heading)), "target");
      EXPECT_GE(h, 0.0);

      // The turn that leads from source mounting b to target mounting a: result * b = a, hence a *
      // inverse(b).
      ASSERT_EQ(qz_platform_math_attitude_offset(0, a.roll, a.pitch, a.heading, b.roll, b.pitch, b.heading, &r, &p, &h,
                                                 &error),
                QZ_SUCCESS);
      // A zero source hands the target's angles back as given, so a heading of 271 would stay 271
      // and fail the range check below. For other sources the heading is folded into the range
      // above -180 up to and including 180.
      if (b.roll != 0 || b.pitch != 0 || b.heading != 0) {
        expect_same(ned_to_body(r, p, h),
                    mul(ned_to_body(a.roll, a.pitch, a.heading), tr(ned_to_body(b.roll, b.pitch, b.heading))),
                    "offset");
        EXPECT_GT(h, -180.0);
        EXPECT_LE(h, 180.0);
      }

      // The last three inputs are the navigation attitude. Its roll is taken from b and its pitch
      // and heading from a, so that it equals neither a nor b in general.
      ASSERT_EQ(
          qz_platform_math_attitude_offset_corrected_by_nav(0, a.roll, a.pitch, a.heading, b.roll, b.pitch, b.heading,
                                                            b.roll, a.pitch, a.heading, &r, &p, &h, &error),
          QZ_SUCCESS);
      // Read from the right: turn into the navigation attitude, apply b, then undo a.
      expect_same(ned_to_body(r, p, h),
                  mul(mul(tr(ned_to_body(a.roll, a.pitch, a.heading)), ned_to_body(b.roll, b.pitch, b.heading)),
                      ned_to_body(b.roll, a.pitch, a.heading)),
                  "corrected");

      // The beam goes in as starboard 3, forward 2, down 50, and comes out as east, north, down.
      // Both orders differ from the matrix, whose columns are forward, starboard, down and whose
      // rows are north, east, down; hence the 2 before the 3 and row 0 for north.
      double east, north, down;
      ASSERT_EQ(qz_platform_math_attitude_rotate_beam(0, 3.0, 2.0, 50.0, a.roll, a.pitch, a.heading, &east, &north,
                                                      &down, &error),
                QZ_SUCCESS);
      const M3 c = body_to_ned(a.roll, a.pitch, a.heading);
      EXPECT_NEAR(north, c[0][0] * 2 + c[0][1] * 3 + c[0][2] * 50, 1e-9);
      EXPECT_NEAR(east, c[1][0] * 2 + c[1][1] * 3 + c[1][2] * 50, 1e-9);
      EXPECT_NEAR(down, c[2][0] * 2 + c[2][1] * 3 + c[2][2] * 50, 1e-9);
      EXPECT_EQ(error, 12345);  // the rotation routines leave error alone
    }
  }
}

TEST(PlatformMath, NamedCases) {
  double r, p, h;
  int error = 0;
  // With no mounting the attitude is unchanged, but the heading is brought into 0 to 360: -10
  // becomes 350.
  qz_platform_math_attitude_platform(0, 1, 2, -10, 0, 0, 0, &r, &p, &h, &error);
  EXPECT_NEAR(h, 350, 1e-9);
  EXPECT_NEAR(r, 1, 1e-9);
  EXPECT_NEAR(p, 2, 1e-9);
  qz_platform_math_attitude_offset(0, 0, 0, -10, 0, 0, 0, &r, &p, &h, &error);
  EXPECT_EQ(h, -10);  // zero source offsets pass the target's through
  // The target at 0 seen from a source turned by 10 is 0 - 10 = -10. An offset keeps its sign,
  // where a platform heading would read 350.
  qz_platform_math_attitude_offset(0, 0, 0, 0, 0, 0, 10, &r, &p, &h, &error);
  EXPECT_NEAR(h, -10, 1e-9);
  double e, n, d;
  // At heading 90 the 2 m forward lie east and the 3 m to starboard lie south, hence north is -3.
  qz_platform_math_attitude_rotate_beam(0, 3, 2, 50, 0, 0, 90, &e, &n, &d, &error);
  EXPECT_NEAR(e, 2, 1e-12);
  EXPECT_NEAR(n, -3, 1e-12);
  EXPECT_NEAR(d, 50, 1e-12);
}

// A platform: 0 position sensor, 1 INS (heading, roll-pitch and depth), 2 a
// multibeam with a transmit and a receive offset.
struct Vessel {
  // Owned by this struct and released in the destructor. Pass a Vessel by reference: a copy would
  // hold the same pointer and release it again.
  void *ptr = nullptr;
  int error = 0;
  // Sensors are numbered in the order they are added, and the offset and source calls below use
  // those numbers, so the order of the three adds must not change. Offsets are x to starboard, y
  // forward, z up.
  Vessel(double gps_x = 0, double gps_y = 0, double gps_z = 0, double ins_roll_offset = 0) {
    EXPECT_EQ(qz_platform_init(0, &ptr, &error), QZ_SUCCESS);
    qz_platform_add_sensor(0, ptr, QZ_SENSOR_POSITION, "gps", "", "", 1, 0, 1, 0, &error);
    qz_platform_set_sensor_offset(0, ptr, 0, 0, 1, gps_x, gps_y, gps_z, 0, 0, 0, 0, &error);
    qz_platform_add_sensor(0, ptr, QZ_SENSOR_INS, "ins", "", "", 0xc2, 0, 1, 0, &error);
    // The attitude mounting mode is on even when the roll offset is 0. The angles follow in the
    // order heading, roll, pitch.
    qz_platform_set_sensor_offset(0, ptr, 1, 0, 1, 0, 0, 0, 1, 0, ins_roll_offset, 0, &error);
    qz_platform_add_sensor(0, ptr, QZ_SENSOR_SONAR_MULTIBEAM, "mb", "", "", 0, 8, 2, 0, &error);
    for (int code : {QZ_PLATFORM_SOURCE_POSITION, QZ_PLATFORM_SOURCE_DEPTH})
      qz_platform_set_source_sensor(0, ptr, code, code == QZ_PLATFORM_SOURCE_POSITION ? 0 : 1, &error);
    qz_platform_set_source_sensor(0, ptr, QZ_PLATFORM_SOURCE_HEADING, 1, &error);
    qz_platform_set_source_sensor(0, ptr, QZ_PLATFORM_SOURCE_ROLLPITCH, 1, &error);
  }
  ~Vessel() { qz_platform_deall(0, &ptr, &error); }
  // Places one of the multibeam's two offsets, 0 or 1, with both its position and its attitude
  // mode switched on. Heading comes before roll and pitch here, unlike in body_to_ned.
  void target(int ioffset, double x, double y, double z, double heading = 0, double roll = 0, double pitch = 0) {
    qz_platform_set_sensor_offset(0, ptr, 2, ioffset, 1, x, y, z, 1, heading, roll, pitch, &error);
  }
  // Gives tests direct access to the fields, which lets them build broken platforms that the
  // setter calls would not produce.
  qz_platform *operator->() const { return static_cast<qz_platform *>(ptr); }
};

TEST(PlatformMath, LeverMatchesIndependentRotation) {
  struct Case {
    double heading, roll, pitch, x, y, z;
  };
  // Each row holds the reading as heading, roll, pitch and then the target's offset x, y, z.
  const Case cases[] = {
      {0, 0, 0, 1, 2, 3},   {90, 0, 0, 0, 1, 0},       {90, 0, 0, 1, 0, 0},     {0, 90, 0, 1, 0, 0},
      {0, 0, 30, 0, 5, -2}, {45, 10, -5, 1.5, 20, -4}, {271, -8, 3, -2, -7, 1}, {180, 25, 12, 0.3, 0, -10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.heading << "/" << c.roll << "/" << c.pitch);
    Vessel v;
    v.target(0, c.x, c.y, c.z);
    double lx = 0, ly = 0, lz = 0;
    // The GPS and the INS both sit at the origin with no mounting angles, so the expected lever is
    // just the target's own offset turned by the attitude.
    ASSERT_EQ(qz_platform_lever(0, v.ptr, 2, 0, c.heading, c.roll, c.pitch, &lx, &ly, &lz, &v.error), QZ_SUCCESS);
    EXPECT_EQ(v.error, QZ_ERROR_NONE);
    const M3 m = body_to_ned(c.roll, c.pitch, c.heading);
    const double b[3] = {c.y, c.x, -c.z};  // forward, starboard, down
    // The lever is east, north, up, so north goes to ly, and down changes sign for lz. For pitch
    // 30 with 5 m forward and 2 m down: north is 0.866 * 5 + 0.5 * 2 = 5.33, down is -2.5 + 1.732
    // = -0.768, and lz is 0.768.
    EXPECT_NEAR(ly, m[0][0] * b[0] + m[0][1] * b[1] + m[0][2] * b[2], 1e-9);
    EXPECT_NEAR(lx, m[1][0] * b[0] + m[1][1] * b[1] + m[1][2] * b[2], 1e-9);
    EXPECT_NEAR(lz, -(m[2][0] * b[0] + m[2][1] * b[1] + m[2][2] * b[2]), 1e-9);
  }

  // The edge cases by name.
  Vessel v;
  double lx, ly, lz;
  v.target(0, 0, 1, 0);
  qz_platform_lever(0, v.ptr, 2, 0, 90, 0, 0, &lx, &ly, &lz, &v.error);
  EXPECT_NEAR(lx, 1, 1e-12);  // forward lies east at heading 90
  EXPECT_NEAR(ly, 0, 1e-12);
  v.target(0, 1, 0, 0);
  qz_platform_lever(0, v.ptr, 2, 0, 90, 0, 0, &lx, &ly, &lz, &v.error);
  EXPECT_NEAR(ly, -1, 1e-12);  // starboard lies south
  qz_platform_lever(0, v.ptr, 2, 0, 0, 90, 0, &lx, &ly, &lz, &v.error);
  EXPECT_NEAR(lz, -1, 1e-12);  // rolled 90 to starboard, starboard points down
}

TEST(PlatformMath, LeverIsFromTheReferenceSensorsAndTheirMounting) {
  // The position reference 2 m forward; the depth reference (the INS) at the
  // origin; the INS mounted rolled 2 degrees, so a reading of 92 is 90.
  Vessel v(0, 2, 0, 2.0);
  // 1 m to starboard, 3 m forward, 0.5 m up. Less the GPS's 2 m forward, 1 m forward remains for
  // the horizontal lever.
  v.target(0, 1, 3, 0.5);
  double lx, ly, lz;
  ASSERT_EQ(qz_platform_lever(0, v.ptr, 2, 0, 0, 92, 0, &lx, &ly, &lz, &v.error), QZ_SUCCESS);
  EXPECT_NEAR(ly, 1, 1e-9);    // 3 m forward less the GPS's 2 m
  EXPECT_NEAR(lx, 0.5, 1e-9);  // the mast (z 0.5) leans to starboard
  EXPECT_NEAR(lz, -1, 1e-9);   // 1 m to starboard lies 1 m down
  double h, r, p;
  // The same mounting correction seen directly: a roll reading of 92 less the INS's 2 gives 90.
  ASSERT_EQ(qz_platform_orientation(0, v.ptr, 0, 92, 0, &h, &r, &p, &v.error), QZ_SUCCESS);
  EXPECT_NEAR(r, 90, 1e-9);
  EXPECT_NEAR(h, 0, 1e-9);
}

TEST(PlatformMath, PositionMovesByTheLeverInDegrees) {
  Vessel v;
  v.target(0, 0, 1000, -4);
  double lon, lat, depth, mtodeglon, mtodeglat;
  // The inputs are longitude 10, latitude 0, sensor depth 3, then heading 90. 1000 m forward at
  // that heading lies due east, so only the longitude may move.
  ASSERT_EQ(qz_platform_position(0, v.ptr, 2, 0, 10.0, 0.0, 3.0, 90, 0, 0, &lon, &lat, &depth, &v.error), QZ_SUCCESS);
  // Degrees per metre at latitude 0, the same latitude as the position, so the expected longitude
  // uses the scale that applies there.
  qz_coor_scale(0, 0.0, &mtodeglon, &mtodeglat);
  EXPECT_NEAR(lon, 10.0 + 1000 * mtodeglon, 1e-12);
  EXPECT_NEAR(lat, 0.0, 1e-12);
  EXPECT_NEAR(depth, 7.0, 1e-9);  // 4 m below the sensor depth's reference
}

TEST(PlatformMath, OrientationOfSensorsAndMountings) {
  Vessel v;
  double h, r, p;
  // The INS's mounting mode off: the reading is the platform's attitude.
  qz_platform_set_sensor_offset(0, v.ptr, 1, 0, 1, 0, 0, 0, 0, 5, 5, 5, &v.error);
  // The stored angles of 5 must have no effect while the mode is off. The comparisons are exact
  // because the reading has to come back unaltered, not merely rotated by nothing.
  ASSERT_EQ(qz_platform_orientation(0, v.ptr, 33, 4, -2, &h, &r, &p, &v.error), QZ_SUCCESS);
  EXPECT_EQ(h, 33);
  EXPECT_EQ(r, 4);
  EXPECT_EQ(p, -2);

  // A sensor mounted turned 45 degrees: its heading is the platform's + 45.
  qz_platform_set_sensor_offset(0, v.ptr, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, &v.error);
  v.target(1, 0, 0, 0, 45, 0, 0);
  // The INS's own mounting is zero, so the offset between the two is the multibeam's full 45
  // degrees.
  ASSERT_EQ(qz_platform_orientation_offset(0, v.ptr, 2, 1, &h, &r, &p, &v.error), QZ_SUCCESS);
  EXPECT_NEAR(h, 45, 1e-9);
  // Platform heading 10 plus the mounting's 45 gives 55.
  ASSERT_EQ(qz_platform_orientation_target(0, v.ptr, 2, 1, 10, 0, 0, &h, &r, &p, &v.error), QZ_SUCCESS);
  EXPECT_NEAR(h, 55, 1e-9);
  EXPECT_NEAR(r, 0, 1e-9);
  // Its mounting off: the platform's attitude passes through.
  qz_platform_set_sensor_offset(0, v.ptr, 2, 1, 1, 0, 0, 0, 0, 45, 0, 0, &v.error);
  // The 45 degrees are still stored, but with the attitude mode at 0 the heading stays 10 instead
  // of becoming 55.
  ASSERT_EQ(qz_platform_orientation_target(0, v.ptr, 2, 1, 10, 1, 2, &h, &r, &p, &v.error), QZ_SUCCESS);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(p, 2);
}

TEST(PlatformMath, MissingSensorsAndOffsetsAreErrors) {
  struct Case {
    const char *what;
    // A plain function pointer is enough because the lambdas in the table capture nothing; each
    // edits the fresh Vessel it is given.
    void (*setup)(Vessel &);
    int target, offset, expect;
  };
  // The Vessel has sensors 0 to 2 and the multibeam offsets 0 and 1, so 3 and 2 are the first
  // indices past the end.
  const Case cases[] = {
      {"target past the sensors", [](Vessel &) {}, 3, 0, QZ_ERROR_BAD_PARAMETER},
      {"negative target", [](Vessel &) {}, -1, 0, QZ_ERROR_BAD_PARAMETER},
      {"target offset past its offsets", [](Vessel &) {}, 2, 2, QZ_ERROR_BAD_PARAMETER},
      {"position source undefined", [](Vessel &v) { v->source_position = -1; }, 2, 0, QZ_ERROR_BAD_PARAMETER},
      {"roll-pitch source past the sensors", [](Vessel &v) { v->source_rollpitch = 3; }, 2, 0, QZ_ERROR_BAD_PARAMETER},
      {"reference without offsets", [](Vessel &v) { v->sensors[0].num_offsets = 0; }, 2, 0, QZ_ERROR_BAD_PARAMETER},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    Vessel v;
    c.setup(v);
    // Marker values: a failing call must leave its outputs as they were, which the checks at the
    // end of the loop confirm for both calls.
    double a = 777, b = 777, d = 777;
    int error = 0;
    EXPECT_EQ(qz_platform_lever(0, v.ptr, c.target, c.offset, 0, 0, 0, &a, &b, &d, &error), QZ_FAILURE);
    EXPECT_EQ(error, c.expect);
    // The position depends on the same sensors and offsets as the lever, so it has to fail with
    // the same error.
    EXPECT_EQ(qz_platform_position(0, v.ptr, c.target, c.offset, 0, 0, 0, 0, 0, 0, &a, &b, &d, &error), QZ_FAILURE);
    EXPECT_EQ(error, c.expect);
    EXPECT_EQ(a, 777);
    EXPECT_EQ(b, 777);
    EXPECT_EQ(d, 777);
  }
  Vessel v;
  double a = 777, b = 777, d = 777;
  int error = 0;
  // A null platform is reported as a bad descriptor, distinct from the bad parameter given for a
  // wrong index.
  EXPECT_EQ(qz_platform_lever(0, nullptr, 2, 0, 0, 0, 0, &a, &b, &d, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_DESCRIPTOR);
  EXPECT_EQ(qz_platform_orientation(0, nullptr, 0, 0, 0, &a, &b, &d, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_DESCRIPTOR);
  // Index -1 means that no sensor is chosen. Without a heading source neither the target's
  // orientation nor its offset from the source can be worked out.
  v->source_heading = -1;
  EXPECT_EQ(qz_platform_orientation_target(0, v.ptr, 2, 0, 0, 0, 0, &a, &b, &d, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(qz_platform_orientation_offset(0, v.ptr, 2, 0, &a, &b, &d, &error), QZ_FAILURE);
  EXPECT_EQ(a, 777);
  EXPECT_EQ(qz_platform_position(0, v.ptr, 2, 0, 0, 95, 0, 0, 0, 0, &a, &b, &d, &error), QZ_FAILURE);
}

}  // namespace

}  // namespace test_platform_math
