// The two halves of qz_beaudoin for readers that call it for many beams:
// the array axes turned into the geographic frame (once per transmit sector
// for the transmit array, the mounting once per ping for the receive
// array), and the beam direction from those axes. qz_beaudoin is these
// steps in a row, so both give the same values to the bit.
#ifndef SONARCORE_GEO_GEOMETRY_HPP
#define SONARCORE_GEO_GEOMETRY_HPP

#include <algorithm>
#include <cmath>
#include <limits>

#include "geo/fastmath.hpp"
#include "sonarcore/qz_geometry.h"

namespace qz::geo {

// v turned by roll, then pitch, then heading (degrees).
qz_vector unrotate(const qz_vector &v, const qz_orientation &o) noexcept;

// Sines and cosines of an orientation's angles; unrotate(v, trig_of(o))
// equals unrotate(v, o) to the bit.
struct RotationTrig {
  double sr, cr, sp, cp, sh, ch;
};
RotationTrig trig_of(const qz_orientation &o) noexcept;
// Inline: the readers call it once per beam.
inline qz_vector unrotate(const qz_vector &v, const RotationTrig &t) noexcept {
  const double sr = t.sr, cr = t.cr, sp = t.sp, cp = t.cp, sh = t.sh, ch = t.ch;
  return {ch * cp * v.x + (sp * sr * ch - sh * cr) * v.y + (sp * cr * ch + sh * sr) * v.z,
          sh * cp * v.x + (sp * sr * sh + ch * cr) * v.y + (sp * cr * sh - ch * sr) * v.z,
          -sp * v.x + cp * sr * v.y + cp * cr * v.z};
}

// Sine and cosine of an angle in degrees, kept for the last angle asked:
// attitude interpolated between equal samples repeats from beam to beam.
class SinCosMemo {
 public:
  void get(double degrees, double &s, double &c) noexcept;

 private:
  unsigned long long key_ = 0;
  bool valid_ = false;
  double s_ = 0.0, c_ = 0.0;
};

// Transmit steering enters the beam direction through its sine only.
double steering_sine(double tx_steer) noexcept;

struct BeamDirection {
  double azimuth;     // degrees from reference_heading, 0 to 360
  double depression;  // degrees below the horizontal
};

// Beam direction from the transmit and receive axes in the geographic frame,
// the sine of the transmit steering and the receive steering (degrees).
BeamDirection beam_direction(const qz_vector &tx, double tx_steer_sine, const qz_vector &rx, double rx_steer,
                             double reference_heading) noexcept;

// beam_direction for the common case, inline and free of calls so that a
// loop over a ping's beams vectorises: takes the sine of minus the receive
// steering, and gives a NaN depression where the arrays are parallel or the
// steering passes the cone, for beam_direction to do instead.
inline BeamDirection beam_direction_common(const qz_vector &tx, double tx_steer_sine, const qz_vector &rx,
                                           double minus_rx_steer_sine, double reference_heading) noexcept {
  const double dot = tx.x * rx.x + tx.y * rx.y + tx.z * rx.z;
  const double c = std::clamp(dot, -1.0, 1.0);
  const double cos_nr = std::sqrt(1.0 - c * c);
  const double bx = tx_steer_sine;
  const double by = (-c / cos_nr) * bx + minus_rx_steer_sine / cos_nr;
  const double radial = std::sqrt(bx * bx + by * by);
  // cos_nr > 0, tested on the dot product: a test of the clamped value
  // lets the compiler branch on the clamp, and the loop no longer vectorises.
  const bool common = (dot * dot < 1.0) & (radial <= 1.0);
  const double bz = std::sqrt(std::max(0.0, 1.0 - radial * radial));
  // Transducer frame axes (not normalised) and the beam in the geographic frame.
  const qz_vector zp{tx.y * rx.z - tx.z * rx.y, tx.z * rx.x - tx.x * rx.z, tx.x * rx.y - tx.y * rx.x};
  const qz_vector yp{zp.y * tx.z - zp.z * tx.y, zp.z * tx.x - zp.x * tx.z, zp.x * tx.y - zp.y * tx.x};
  const double b_x = bx * tx.x + by * yp.x + bz * zp.x;
  const double b_y = bx * tx.y + by * yp.y + bz * zp.y;
  const double b_z = bx * tx.z + by * yp.z + bz * zp.z;
  BeamDirection out;
  out.azimuth = atan2_deg(b_y, b_x) - reference_heading;
  out.azimuth = out.azimuth < 0.0 ? out.azimuth + 360.0 : out.azimuth;
  const double depression = atan2_deg(b_z, std::sqrt(b_x * b_x + b_y * b_y));  // made always: no branch
  out.depression = common ? depression : std::numeric_limits<double>::quiet_NaN();
  return out;
}

}  // namespace qz::geo

#endif
