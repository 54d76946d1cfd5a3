// Lever arms, sensor positions and attitudes from a platform model, and the
// rotation routines that combine attitudes.
//
// R(roll, pitch, heading) takes north-east-down axes into the body's
// forward-starboard-down axes; its transpose takes them back.
#include <sonarcore/qz_platform.h>
#include <sonarcore/qz_status.h>
#include <sonarcore/qz_time.h>

#include <array>
#include <cmath>
#include <cstdio>

#include "io/qz_trace.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace {

// Turns a navigation fix and attitude into the position and attitude of a chosen sensor offset.
// The rotation routines need no model: they build matrices from angles in degrees, multiply them
// and read the angles back. The model routines look up the target offset and the source sensors'
// first offsets, then pass them to those routines. Positions build on this in a chain:
// qz_platform_position calls qz_platform_lever, which calls qz_platform_orientation. A missing
// sensor or offset ends a model routine with QZ_ERROR_BAD_PARAMETER before its outputs are
// written.
constexpr double kDtr = 0.017453292519943295;
constexpr double kRtd = 57.29577951308232;

using Matrix = std::array<std::array<double, 3>, 3>;

// Angles in degrees. The order is roll, pitch, heading, and the brace initialisers below depend on
// it.
struct Attitude {
  double roll, pitch, heading;
};

// The rows are the body's forward, starboard and down axes in north, east, down terms. At heading
// 90 with no roll or pitch, the first row is (0, 1, 0): forward points east.
Matrix rotation(const Attitude &a) {
  const double sr = std::sin(a.roll * kDtr), cr = std::cos(a.roll * kDtr);
  const double sp = std::sin(a.pitch * kDtr), cp = std::cos(a.pitch * kDtr);
  const double sh = std::sin(a.heading * kDtr), ch = std::cos(a.heading * kDtr);
  return {{{ch * cp, sh * cp, -sp},
           {ch * sp * sr - sh * cr, sh * sp * sr + ch * cr, cp * sr},
           {ch * sp * cr + sh * sr, sh * sp * cr - ch * sr, cp * cr}}};
}

// In the product a times b, b acts on a vector first. The order matters as soon as more than one
// axis is turned.
Matrix multiply(const Matrix &a, const Matrix &b) {
  Matrix m{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      for (int k = 0; k < 3; k++) m[i][j] += a[i][k] * b[k][j];
  return m;
}

// For a rotation matrix the transpose is the inverse, so this undoes a rotation without solving
// anything.
Matrix transpose(const Matrix &a) {
  Matrix m{};
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[i][j] = a[j][i];
  return m;
}

// Heading in (-180, 180].
Attitude angles(const Matrix &m) {
  // Works while cos(pitch) is above zero, as the first row is then (ch * cp, sh * cp). Near a
  // pitch of 90 or -90 both terms shrink towards zero, and heading and roll can no longer be told
  // apart well.
  const double h = std::atan2(m[0][1], m[0][0]);
  const double sh = std::sin(h), ch = std::cos(h);
  // With the heading removed, the second argument is cos(pitch) and never negative beyond
  // rounding, so pitch comes back between -90 and 90. A pitch of 100 returns as 80, with heading
  // and roll half a turn away: the same orientation in other angles.
  const double p = std::atan2(-m[0][2], m[0][0] * ch + m[0][1] * sh);
  // Taking out the heading leaves sin(roll) and cos(roll), so roll does not need a division by
  // cos(pitch).
  const double r = std::atan2(m[2][0] * sh - m[2][1] * ch, m[1][1] * ch - m[1][0] * sh);
  return {r * kRtd, p * kRtd, h * kRtd};
}

// Heading in [0, 360). A heading a hair below zero rounds to exactly 360
// when 360 is added, so the upper test follows the lower one.
double heading_0_360(double heading) {
  // One turn is enough for the output of angles: -5 becomes 355. A heading below -360 would stay
  // negative.
  if (heading < 0.0) heading += 360.0;
  if (heading >= 360.0) heading -= 360.0;
  return heading;
}

void put(const Attitude &a, double *roll, double *pitch, double *heading) {
  *roll = a.roll;
  *pitch = a.pitch;
  *heading = a.heading;
}

// The sensor's offset, or null when the sensor or the offset is not in the
// model.
const qz_sensor_offset *offset_of(const qz_platform &p, int isensor, int ioffset) {
  // A source field of -1 ends here, so callers need no separate test for an unset source. The
  // result points into the model and is valid only until the sensor's offsets are resized or
  // released.
  if (isensor < 0 || isensor >= p.num_sensors || p.sensors == nullptr) return nullptr;
  const qz_sensor &s = p.sensors[isensor];
  if (ioffset < 0 || ioffset >= s.num_offsets || s.offsets == nullptr) return nullptr;
  return &s.offsets[ioffset];
}

struct Position {
  double x = 0, y = 0, z = 0;
};

// A sensor without a static position offset counts as mounted at the platform's origin, whatever
// numbers its fields hold.
Position position_of(const qz_sensor_offset &o) {
  if (o.position_offset_mode != QZ_SENSOR_POSITION_OFFSET_STATIC) return {};
  return {o.position_offset_x, o.position_offset_y, o.position_offset_z};
}

// Used to decide whether a rotation is needed. Since NaN counts as nonzero, a NaN offset goes
// through the matrices and shows in the result instead of being skipped as if it were no offset.
bool nonzero(double v) {
  return v != 0.0;
}  // true for NaN as well

// Common ending for success and failure. Callers pass a null platform to leave out the printout,
// and the printout's error code is kept apart from the one being returned.
int finish(int verbose, const char *function, void *platform_ptr, int status, int *error) {
  int ignored = QZ_ERROR_NONE;
  if (verbose >= 2 && platform_ptr != nullptr) qz_platform_print(verbose, platform_ptr, &ignored);
  qz::trace::completed(verbose, function);
  qz::trace::result(verbose, status, error);
  return status;
}

int fail(int verbose, const char *function, int code, int *error) {
  *error = code;
  return finish(verbose, function, nullptr, QZ_FAILURE, error);
}

// The attitude sensors' first offsets: roll and pitch from the roll-pitch
// source, heading from the heading source.
struct AttitudeSources {
  const qz_sensor_offset *rollpitch;
  const qz_sensor_offset *heading;
  // Roll and pitch may come from one sensor and heading from another. Both pointers must be set,
  // so call this only after attitude_sources has returned true.
  Attitude offset() const {
    return {rollpitch->attitude_offset_roll, rollpitch->attitude_offset_pitch, heading->attitude_offset_heading};
  }
};

// Only offset 0 of each source sensor is used. On false, either pointer may be null.
bool attitude_sources(const qz_platform &p, AttitudeSources &s) {
  s.rollpitch = offset_of(p, p.source_rollpitch, 0);
  s.heading = offset_of(p, p.source_heading, 0);
  return s.rollpitch != nullptr && s.heading != nullptr;
}

// Mounting rotation of a target offset relative to the attitude sensors.
Attitude relative_offset(const qz_sensor_offset &target, const AttitudeSources &sources) {
  // Verbose 0 keeps this inner step out of the trace, and the routine called does not use its
  // error argument.
  double r = 0, p = 0, h = 0;
  int ignored = 0;
  const Attitude source = sources.offset();
  qz_platform_math_attitude_offset(0, target.attitude_offset_roll, target.attitude_offset_pitch,
                                   target.attitude_offset_heading, source.roll, source.pitch, source.heading, &r, &p,
                                   &h, &ignored);
  return {r, p, h};
}

}  // namespace

extern "C" int qz_platform_math_attitude_offset(int verbose, double target_offset_roll, double target_offset_pitch,
                                                double target_offset_heading, double source_offset_roll,
                                                double source_offset_pitch, double source_offset_heading,
                                                double *target2source_offset_roll, double *target2source_offset_pitch,
                                                double *target2source_offset_heading, int * /*error*/) {
  qz::trace::called(verbose, __func__);
  // With no source offset the target angles pass through unchanged, so a heading of 270 stays 270.
  // Going through the matrices would return the same direction as -90.
  if (source_offset_roll == 0.0 && source_offset_pitch == 0.0 && source_offset_heading == 0.0) {
    put({target_offset_roll, target_offset_pitch, target_offset_heading}, target2source_offset_roll,
        target2source_offset_pitch, target2source_offset_heading);
  } else {
    // Reading from the right, the transpose takes the source sensor's axes back to the platform's,
    // then the target rotation takes those to the target's. For headings alone this is a
    // subtraction: target 10 and source 30 give -20. The result is not moved into 0 to 360.
    const Matrix o = multiply(rotation({target_offset_roll, target_offset_pitch, target_offset_heading}),
                              transpose(rotation({source_offset_roll, source_offset_pitch, source_offset_heading})));
    put(angles(o), target2source_offset_roll, target2source_offset_pitch, target2source_offset_heading);
  }
  qz::trace::completed(verbose, __func__);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}

extern "C" int qz_platform_math_attitude_platform(int verbose, double nav_attitude_roll, double nav_attitude_pitch,
                                                  double nav_attitude_heading, double attitude_offset_roll,
                                                  double attitude_offset_pitch, double attitude_offset_heading,
                                                  double *platform_roll, double *platform_pitch,
                                                  double *platform_heading, int * /*error*/) {
  qz::trace::called(verbose, __func__);
  // The measured attitude is the platform's attitude followed by the sensor's mounting rotation,
  // so the transposed mounting on the left removes it. A measured heading of 5 with a mounting
  // heading of 10 gives -5, returned as 355.
  const Matrix m = multiply(transpose(rotation({attitude_offset_roll, attitude_offset_pitch, attitude_offset_heading})),
                            rotation({nav_attitude_roll, nav_attitude_pitch, nav_attitude_heading}));
  Attitude a = angles(m);
  a.heading = heading_0_360(a.heading);
  put(a, platform_roll, platform_pitch, platform_heading);
  qz::trace::completed(verbose, __func__);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}

extern "C" int qz_platform_math_attitude_target(int verbose, double source_attitude_roll, double source_attitude_pitch,
                                                double source_attitude_heading, double target_offset_to_source_roll,
                                                double target_offset_to_source_pitch,
                                                double target_offset_to_source_heading, double *target_roll,
                                                double *target_pitch, double *target_heading, int * /*error*/) {
  qz::trace::called(verbose, __func__);
  // The reverse step: the source attitude acts first, then the target's offset from the source is
  // added. A source heading of 15 with an offset of -20 gives 355.
  const Matrix m =
      multiply(rotation({target_offset_to_source_roll, target_offset_to_source_pitch, target_offset_to_source_heading}),
               rotation({source_attitude_roll, source_attitude_pitch, source_attitude_heading}));
  Attitude a = angles(m);
  a.heading = heading_0_360(a.heading);
  put(a, target_roll, target_pitch, target_heading);
  qz::trace::completed(verbose, __func__);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}

extern "C" int qz_platform_math_attitude_offset_corrected_by_nav(
    int verbose, double prev_attitude_roll, double prev_attitude_pitch, double prev_attitude_heading,
    double target_offset_to_source_roll, double target_offset_to_source_pitch, double target_offset_to_source_heading,
    double updated_attitude_roll, double updated_attitude_pitch, double updated_attitude_heading,
    double *corrected_offset_roll, double *corrected_offset_pitch, double *corrected_offset_heading, int * /*error*/) {
  qz::trace::called(verbose, __func__);
  // For headings alone this is offset plus updated minus previous: 5 + 12 - 10 = 7. With roll or
  // pitch present the factors cannot be reordered.
  const Matrix m = multiply(
      multiply(
          transpose(rotation({prev_attitude_roll, prev_attitude_pitch, prev_attitude_heading})),
          rotation({target_offset_to_source_roll, target_offset_to_source_pitch, target_offset_to_source_heading})),
      rotation({updated_attitude_roll, updated_attitude_pitch, updated_attitude_heading}));
  Attitude a = angles(m);
  // Unlike qz_platform_math_attitude_offset, this moves the heading into 0 to 360, so a corrected
  // offset of -3 is returned as 357.
  a.heading = heading_0_360(a.heading);
  put(a, corrected_offset_roll, corrected_offset_pitch, corrected_offset_heading);
  qz::trace::completed(verbose, __func__);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}

extern "C" int qz_platform_math_attitude_rotate_beam(int verbose, double beam_acrosstrack, double beam_alongtrack,
                                                     double beam_bath, double attitude_roll, double attitude_pitch,
                                                     double attitude_heading, double *newbeam_easting,
                                                     double *newbeam_northing, double *newbeam_bath, int * /*error*/) {
  qz::trace::called(verbose, __func__);
  // The sums below run down the columns of r, which applies its transpose. At heading 90, a beam
  // 10 forward comes out 10 east, and a beam 10 to starboard comes out 10 south, a northing of
  // -10. The results are relative to the sonar, not map positions.
  const Matrix r = rotation({attitude_roll, attitude_pitch, attitude_heading});
  // The beam as (forward, starboard, down), taken back to north, east, down.
  const double v[3] = {beam_alongtrack, beam_acrosstrack, beam_bath};
  *newbeam_northing = r[0][0] * v[0] + r[1][0] * v[1] + r[2][0] * v[2];
  *newbeam_easting = r[0][1] * v[0] + r[1][1] * v[1] + r[2][1] * v[2];
  *newbeam_bath = r[0][2] * v[0] + r[1][2] * v[1] + r[2][2] * v[2];
  qz::trace::completed(verbose, __func__);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}

// Takes the angles as heading, roll, pitch, while the rotation routines take roll, pitch, heading.
// All are plain doubles, so the compiler will not notice a swap.
extern "C" int qz_platform_orientation(int verbose, void *platform_ptr, double heading, double roll, double pitch,
                                       double *platform_heading, double *platform_roll, double *platform_pitch,
                                       int *error) try {
  qz::trace::called(verbose, __func__);
  const auto *p = static_cast<const qz_platform *>(platform_ptr);
  if (p == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  AttitudeSources sources{};
  if (!attitude_sources(*p, sources)) return fail(verbose, __func__, QZ_ERROR_BAD_PARAMETER, error);

  const Attitude offset = sources.offset();
  // Without an offset to remove, the input is copied as it is, so a heading of -10 stays -10. The
  // other branch returns headings from 0 up to 360.
  if (sources.rollpitch->attitude_offset_mode == QZ_SENSOR_ATTITUDE_OFFSET_STATIC &&
      (nonzero(offset.roll) || nonzero(offset.pitch) || nonzero(offset.heading))) {
    int ignored = 0;
    qz_platform_math_attitude_platform(verbose, roll, pitch, heading, offset.roll, offset.pitch, offset.heading,
                                       platform_roll, platform_pitch, platform_heading, &ignored);
  } else {
    *platform_heading = heading;
    *platform_roll = roll;
    *platform_pitch = pitch;
  }
  *error = QZ_ERROR_NONE;
  return finish(verbose, __func__, platform_ptr, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_orientation_offset(int verbose, void *platform_ptr, int targetsensor, int targetsensoroffset,
                                              double *target_hdg_offset, double *target_roll_offset,
                                              double *target_pitch_offset, int *error) try {
  qz::trace::called(verbose, __func__);
  const auto *p = static_cast<const qz_platform *>(platform_ptr);
  if (p == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  const qz_sensor_offset *target = offset_of(*p, targetsensor, targetsensoroffset);
  AttitudeSources sources{};
  if (target == nullptr || !attitude_sources(*p, sources))
    return fail(verbose, __func__, QZ_ERROR_BAD_PARAMETER, error);

  // Given the sensors' mounting angles alone, so the result does not depend on the current
  // attitude and holds until the model changes.
  const Attitude a = relative_offset(*target, sources);
  *target_hdg_offset = a.heading;
  *target_roll_offset = a.roll;
  *target_pitch_offset = a.pitch;
  *error = QZ_ERROR_NONE;
  return finish(verbose, __func__, platform_ptr, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_orientation_target(int verbose, void *platform_ptr, int targetsensor, int targetsensoroffset,
                                              double heading, double roll, double pitch, double *target_heading,
                                              double *target_roll, double *target_pitch, int *error) try {
  qz::trace::called(verbose, __func__);
  const auto *p = static_cast<const qz_platform *>(platform_ptr);
  if (p == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  const qz_sensor_offset *target = offset_of(*p, targetsensor, targetsensoroffset);
  AttitudeSources sources{};
  if (target == nullptr || !attitude_sources(*p, sources))
    return fail(verbose, __func__, QZ_ERROR_BAD_PARAMETER, error);

  // The offset is relative to the attitude sensors, not the platform, so the attitude passed in
  // must be the one those sensors measured. Correcting it with qz_platform_orientation first would
  // remove the source mounting twice.
  const Attitude offset = relative_offset(*target, sources);
  if (target->attitude_offset_mode == QZ_SENSOR_ATTITUDE_OFFSET_STATIC &&
      (nonzero(offset.roll) || nonzero(offset.pitch) || nonzero(offset.heading))) {
    int ignored = 0;
    qz_platform_math_attitude_target(verbose, roll, pitch, heading, offset.roll, offset.pitch, offset.heading,
                                     target_roll, target_pitch, target_heading, &ignored);
  } else {
    *target_heading = heading;
    *target_roll = roll;
    *target_pitch = pitch;
  }
  *error = QZ_ERROR_NONE;
  return finish(verbose, __func__, platform_ptr, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_lever(int verbose, void *platform_ptr, int targetsensor, int targetsensoroffset,
                                 double heading, double roll, double pitch, double *lever_x, double *lever_y,
                                 double *lever_z, int *error) try {
  qz::trace::called(verbose, __func__);
  *error = QZ_ERROR_NONE;
  const auto *p = static_cast<const qz_platform *>(platform_ptr);
  if (p == nullptr) return fail(verbose, __func__, QZ_ERROR_BAD_DESCRIPTOR, error);
  double h = 0, r = 0, t = 0;
  // The mounting positions are in platform axes, so the measured attitude must first be turned
  // into the platform's. This also means the roll-pitch and heading sources must be set. The
  // variable t holds the pitch.
  if (qz_platform_orientation(verbose, platform_ptr, heading, roll, pitch, &h, &r, &t, error) != QZ_SUCCESS)
    return finish(verbose, __func__, nullptr, QZ_FAILURE, error);

  const qz_sensor_offset *target = offset_of(*p, targetsensor, targetsensoroffset);
  const qz_sensor_offset *horizontal = offset_of(*p, p->source_position, 0);
  const qz_sensor_offset *vertical = offset_of(*p, p->source_depth, 0);
  // Both a position source and a depth source are needed, even if the caller wants only the
  // horizontal or the vertical part.
  if (target == nullptr || horizontal == nullptr || vertical == nullptr)
    return fail(verbose, __func__, QZ_ERROR_BAD_PARAMETER, error);

  const Position tp = position_of(*target), hp = position_of(*horizontal), vp = position_of(*vertical);
  // The horizontal lever starts at the position sensor and the vertical one at the depth sensor,
  // because the fix and the depth to be corrected come from different places on the platform.
  const double x = tp.x - hp.x, y = tp.y - hp.y, z = tp.z - hp.z;
  const double xv = tp.x - vp.x, yv = tp.y - vp.y, zv = tp.z - vp.z;
  // The offsets have x to starboard, y forward and z up, so the formulas are the transposed
  // rotation with (y, x, -z) as forward, starboard, down. At heading 90 and level, x 2 and y 10
  // give an east lever of 10 and a north lever of -2.
  const double sr = std::sin(r * kDtr), cr = std::cos(r * kDtr);
  const double sp = std::sin(t * kDtr), cp = std::cos(t * kDtr);
  const double sh = std::sin(h * kDtr), ch = std::cos(h * kDtr);
  *lever_x = (sh * sp * sr + ch * cr) * x + sh * cp * y - (sh * sp * cr - ch * sr) * z;
  *lever_y = (ch * sp * sr - sh * cr) * x + ch * cp * y - (ch * sp * cr + sh * sr) * z;
  *lever_z = -cp * sr * xv + sp * yv + cp * cr * zv;
  return finish(verbose, __func__, platform_ptr, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int qz_platform_position(int verbose, void *platform_ptr, int targetsensor, int targetsensoroffset,
                                    double navlon, double navlat, double sensordepth, double heading, double roll,
                                    double pitch, double *targetlon, double *targetlat, double *targetdepth,
                                    int *error) try {
  qz::trace::called(verbose, __func__);
  double lever_x = 0, lever_y = 0, lever_z = 0;
  // The attitude is passed on as measured, since qz_platform_lever makes the platform correction
  // itself.
  if (qz_platform_lever(verbose, platform_ptr, targetsensor, targetsensoroffset, heading, roll, pitch, &lever_x,
                        &lever_y, &lever_z, error) != QZ_SUCCESS)
    return finish(verbose, __func__, nullptr, QZ_FAILURE, error);
  // The lever is scaled to degrees at the navigation latitude, not the target's. The lever's z
  // points up and depth grows downward, which is why it is subtracted: depth 50 with a lever of -2
  // gives 52. The longitude is not wrapped after the addition.
  double mtodeglon = 0, mtodeglat = 0;
  if (qz_coor_scale(verbose, navlat, &mtodeglon, &mtodeglat) != QZ_SUCCESS)
    return fail(verbose, __func__, QZ_ERROR_BAD_PARAMETER, error);
  *targetlon = navlon + lever_x * mtodeglon;
  *targetlat = navlat + lever_y * mtodeglat;
  *targetdepth = sensordepth - lever_z;
  return finish(verbose, __func__, platform_ptr, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)
