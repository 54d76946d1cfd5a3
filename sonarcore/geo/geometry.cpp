// Beam angle conversions, lever arm and the direction of beams formed by
// separate transmit and receive arrays.
#include "sonarcore/qz_geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "geo/geo_trace.h"
#include "geo/geometry.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using qz::geo::trace_call;
using qz::geo::trace_return;
using qz::geo::unrotate;

constexpr double kDtr = 0.017453292519943295;
constexpr double kRtd = 57.29577951308232;
constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

// Rounding can push a ratio of lengths just past +-1.
double clamp_unit(double v) {
  return std::clamp(v, -1.0, 1.0);
}

qz_vector cross(const qz_vector &a, const qz_vector &b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double dot(const qz_vector &a, const qz_vector &b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

namespace qz::geo {

RotationTrig trig_of(const qz_orientation &o) noexcept {
  const double r = o.roll * kDtr, p = o.pitch * kDtr, h = o.heading * kDtr;
  return {std::sin(r), std::cos(r), std::sin(p), std::cos(p), std::sin(h), std::cos(h)};
}

qz_vector unrotate(const qz_vector &v, const qz_orientation &o) noexcept {
  return unrotate(v, trig_of(o));
}

void SinCosMemo::get(double degrees, double &s, double &c) noexcept {
  // Compared by bits: -0 and 0 have sines of different sign.
  const auto key = std::bit_cast<unsigned long long>(degrees);
  if (!valid_ || key != key_) {
    const double a = degrees * kDtr;
    s_ = std::sin(a);
    c_ = std::cos(a);
    key_ = key;
    valid_ = true;
  }
  s = s_;
  c = c_;
}

double steering_sine(double tx_steer) noexcept {
  return std::sin(tx_steer * kDtr);
}

BeamDirection beam_direction(const qz_vector &tx, double tx_steer_sine, const qz_vector &rx, double rx_steer,
                             double reference_heading) noexcept {
  // The arrays depart from orthogonality by nr = acos(c) - 90 degrees, c
  // the cosine between their axes: cos(nr) = sqrt(1 - c^2) and tan(nr) =
  // -c / cos(nr), without the angle itself.
  const double c = clamp_unit(dot(tx, rx));
  const double cos_nr = std::sqrt(1.0 - c * c);

  // Beam vector in the transducer frame.
  const double bx = tx_steer_sine;
  double by = 0.0;
  if (cos_nr > 0.0) {
    by = (-c / cos_nr) * bx + std::sin(-rx_steer * kDtr) / cos_nr;
  } else {
    // Parallel arrays: no receive plane; the angle form gives its limit.
    const double nr = (std::acos(c) * 180.0 / kPi - 90.0) * kDtr;
    by = std::tan(nr) * bx + std::sin(-rx_steer * kDtr) / std::cos(nr);
  }
  double bz = 0.0;
  const double radial = std::sqrt(bx * bx + by * by);
  if (radial <= 1.0) {
    bz = std::sqrt(1.0 - radial * radial);
  } else {
    // Steering past the cone: put the beam on the horizontal, on the side
    // it was steered to.
    by = std::copysign(std::sqrt(std::max(0.0, 1.0 - bx * bx)), by);
  }

  // Transducer frame axes (not normalised) and the beam in the geographic frame.
  const qz_vector xp = tx;
  const qz_vector zp = cross(tx, rx);
  const qz_vector yp = cross(zp, xp);
  const qz_vector b{bx * xp.x + by * yp.x + bz * zp.x, bx * xp.y + by * yp.y + bz * zp.y,
                    bx * xp.z + by * yp.z + bz * zp.z};

  BeamDirection out;
  out.azimuth = std::atan2(b.y, b.x) * 180.0 / kPi - reference_heading;
  if (out.azimuth < 0.0) out.azimuth += 360.0;
  out.depression = std::atan(b.z / std::sqrt(b.x * b.x + b.y * b.y)) * 180.0 / kPi;
  return out;
}

}  // namespace qz::geo

namespace {

// Roll-pitch angles (degrees) of a vector: a from the x axis, b about it.
struct RollPitch {
  double a, b;
};
RollPitch rollpitch_of(double x, double y, double r) {
  const double a = std::acos(clamp_unit(x / r)) * kRtd;
  const double sa = std::sin(a * kDtr);
  const double b = sa == 0.0 ? 0.0 : std::asin(clamp_unit(y / (r * sa))) * kRtd;
  return {a, b};
}

// The angles of a lever arm, which a reader passes unchanged ping after ping:
// the last arm's are kept (per thread, one store per arm of the lever),
// matched on the exact bits of its inputs.
struct LastArm {
  bool known = false;
  std::uint64_t x = 0, y = 0, r = 0;
  RollPitch angles{0.0, 0.0};
};
thread_local LastArm last_vertical_arm __attribute__((tls_model("initial-exec")));
thread_local LastArm last_horizontal_arm __attribute__((tls_model("initial-exec")));

RollPitch arm_rollpitch(double x, double y, double r, LastArm &last) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  if (!last.known || bits(x) != last.x || bits(y) != last.y || bits(r) != last.r)
    last = {true, bits(x), bits(y), bits(r), rollpitch_of(x, y, r)};
  return last.angles;
}

}  // namespace

extern "C" {

int qz_takeoff_to_rollpitch(int verbose, double theta, double phi, double *pitch, double *roll, int *error) try {
  constexpr const char *fn = "qz_takeoff_to_rollpitch";
  trace_call(verbose, fn, {{"theta", theta}, {"phi", phi}});
  const double s = std::sin(theta * kDtr);
  const double r = std::acos(clamp_unit(std::cos(phi * kDtr) * s));
  const double sr = std::sin(r);
  *roll = r * kRtd;
  // Along the x axis the pitch is undefined: report 0.
  *pitch = sr == 0.0 ? 0.0 : std::asin(clamp_unit(std::sin(phi * kDtr) * s / sr)) * kRtd;
  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"pitch", *pitch}, {"roll", *roll}}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_rollpitch_to_takeoff(int verbose, double pitch, double roll, double *theta, double *phi, int *error) try {
  constexpr const char *fn = "qz_rollpitch_to_takeoff";
  trace_call(verbose, fn, {{"pitch", pitch}, {"roll", roll}});
  const double sp = std::sin(pitch * kDtr), cp = std::cos(pitch * kDtr);
  const double sr = std::sin(roll * kDtr), cr = std::cos(roll * kDtr);
  const double t = std::acos(clamp_unit(cp * sr));
  *theta = t * kRtd;
  *phi = std::fabs(std::sin(t)) < 1.0e-5 ? 0.0 : std::atan2(sp * sr, cr) * kRtd;
  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"theta", *theta}, {"phi", *phi}}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_xyz_to_takeoff(int verbose, double x, double y, double z, double *theta, double *phi, int *error) try {
  constexpr const char *fn = "qz_xyz_to_takeoff";
  trace_call(verbose, fn, {{"x", x}, {"y", y}, {"z", z}});
  const double r = std::sqrt(x * x + y * y + z * z);
  if (r == 0.0) {
    // No direction at all.
    *theta = 0.0;
    *phi = 0.0;
  } else {
    const double t = std::acos(clamp_unit(z / r));
    double p = 0.0;
    if (z / r < 1.0) {
      const double q = (y / r) / std::sin(t);
      p = q > 1.0 ? kHalfPi : (q < -1.0 ? -kHalfPi : std::asin(q));
    }
    *theta = t * kRtd;
    *phi = p * kRtd;
    if (x / r < 0.0) *phi = 180.0 - *phi;
  }
  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"theta", *theta}, {"phi", *phi}}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_lever(int verbose, double sonar_offset_x, double sonar_offset_y, double sonar_offset_z, double nav_offset_x,
             double nav_offset_y, double nav_offset_z, double vru_offset_x, double vru_offset_y, double vru_offset_z,
             double vru_pitch, double vru_roll, double *lever_x, double *lever_y, double *lever_z, int *error) try {
  constexpr const char *fn = "qz_lever";
  // Called for every ping: the trace lists are only built when traced.
  if (verbose >= 2)
    trace_call(verbose, fn,
               {{"sonar_offset_x", sonar_offset_x},
                {"sonar_offset_y", sonar_offset_y},
                {"sonar_offset_z", sonar_offset_z},
                {"nav_offset_x", nav_offset_x},
                {"nav_offset_y", nav_offset_y},
                {"nav_offset_z", nav_offset_z},
                {"vru_offset_x", vru_offset_x},
                {"vru_offset_y", vru_offset_y},
                {"vru_offset_z", vru_offset_z},
                {"vru_pitch", vru_pitch},
                {"vru_roll", vru_roll}});

  // Vertical part: about the motion sensor.
  const double dx = sonar_offset_x - vru_offset_x;
  const double dy = sonar_offset_y - vru_offset_y;
  const double dz = sonar_offset_z - vru_offset_z;
  const double rv = std::sqrt(dx * dx + dy * dy + dz * dz);
  *lever_z = 0.0;
  if (rv != 0.0) {
    RollPitch ab = arm_rollpitch(dx, dy, rv, last_vertical_arm);
    if (dz < 0.0) ab.a = -ab.a;  // the sign of a carries the side of z
    *lever_z = rv * std::cos((ab.b + vru_pitch) * kDtr) * std::sin((ab.a + vru_roll) * kDtr) - dz;
  }

  // Horizontal part: about the navigation reference.
  const double ex = sonar_offset_x - nav_offset_x;
  const double ey = sonar_offset_y - nav_offset_y;
  const double ez = sonar_offset_z - nav_offset_z;
  const double rh = std::sqrt(ex * ex + ey * ey + ez * ez);
  *lever_x = 0.0;
  *lever_y = 0.0;
  if (rh != 0.0) {
    const RollPitch ab = arm_rollpitch(ex, ey, rh, last_horizontal_arm);
    *lever_x = rh * std::cos((ab.a + vru_roll) * kDtr) - ex;
    *lever_y = rh * std::sin((ab.b + vru_pitch) * kDtr) * std::sin((ab.a + vru_roll) * kDtr) - ey;
  }

  *error = QZ_ERROR_NONE;
  if (verbose >= 2)
    trace_return(verbose, fn, {{"lever_x", *lever_x}, {"lever_y", *lever_y}, {"lever_z", *lever_z}}, *error,
                 QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_beaudoin_unrotate(int verbose, qz_vector orig, qz_orientation rotate, qz_vector *final, int *error) try {
  constexpr const char *fn = "qz_beaudoin_unrotate";
  trace_call(verbose, fn,
             {{"orig.x", orig.x},
              {"orig.y", orig.y},
              {"orig.z", orig.z},
              {"rotate.roll", rotate.roll},
              {"rotate.pitch", rotate.pitch},
              {"rotate.heading", rotate.heading}});
  *final = unrotate(orig, rotate);
  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"final.x", final->x}, {"final.y", final->y}, {"final.z", final->z}}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_beaudoin(int verbose, qz_orientation tx_align, qz_orientation tx_orientation, double tx_steer,
                qz_orientation rx_align, qz_orientation rx_orientation, double rx_steer, double reference_heading,
                double *beamAzimuth, double *beamDepression, int *error) try {
  constexpr const char *fn = "qz_beaudoin";
  trace_call(verbose, fn,
             {{"tx_align.roll", tx_align.roll},
              {"tx_align.pitch", tx_align.pitch},
              {"tx_align.heading", tx_align.heading},
              {"tx_orientation.roll", tx_orientation.roll},
              {"tx_orientation.pitch", tx_orientation.pitch},
              {"tx_orientation.heading", tx_orientation.heading},
              {"tx_steer", tx_steer},
              {"rx_align.roll", rx_align.roll},
              {"rx_align.pitch", rx_align.pitch},
              {"rx_align.heading", rx_align.heading},
              {"rx_orientation.roll", rx_orientation.roll},
              {"rx_orientation.pitch", rx_orientation.pitch},
              {"rx_orientation.heading", rx_orientation.heading},
              {"rx_steer", rx_steer},
              {"reference_heading", reference_heading}});

  // Array axes in the geographic frame.
  const qz_vector tx = unrotate(unrotate({1.0, 0.0, 0.0}, tx_align), tx_orientation);
  const qz_vector rx = unrotate(unrotate({0.0, 1.0, 0.0}, rx_align), rx_orientation);
  const qz::geo::BeamDirection beam =
      qz::geo::beam_direction(tx, qz::geo::steering_sine(tx_steer), rx, rx_steer, reference_heading);
  *beamAzimuth = beam.azimuth;
  *beamDepression = beam.depression;

  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"beamAzimuth", *beamAzimuth}, {"beamDepression", *beamDepression}}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
