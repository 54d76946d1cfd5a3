// Sine, cosine and arc tangent in degrees as inline, branch-free code, so
// that a loop over the beams of a ping keeps them in registers and the
// compiler can vectorise it. Within a few units in the last place of the
// library functions over the angles beams take.
#ifndef SONARCORE_GEO_FASTMATH_HPP
#define SONARCORE_GEO_FASTMATH_HPP

#include <bit>
#include <cmath>
#include <cstdint>

namespace qz::geo {

// Sine and cosine of `degrees` (|degrees| below 2^51 * 90; NaN for a NaN or
// an infinity). The reduction is done in degrees, where a multiple of 90 is
// exact.
inline void sincos_deg(double degrees, double &s, double &c) noexcept {
  // Rounded to the nearest integer by adding and taking off 1.5 * 2^52. The
  // quadrant is the low bits of the sum: converting q to an int would be
  // undefined for a NaN or a large angle.
  constexpr double kShift = 6755399441055744.0;
  const double shifted = degrees * (1.0 / 90.0) + kShift;
  const double q = shifted - kShift;
  const double x = (degrees - q * 90.0) * 0.017453292519943295;  // within +-pi/4
  const double z = x * x;
  // Minimax polynomials on [-pi/4, pi/4].
  const double sp = ((((((1.58962301576546568060e-10 * z - 2.50507477628578072866e-8) * z + 2.75573136213857245213e-6) *
                           z - 1.98412698295895385996e-4) * z + 8.33333333332211858878e-3) * z -
                        1.66666666666666307295e-1) * z) * x + x;
  const double cp = 1.0 - 0.5 * z +
                    z * z * ((((((-1.13585365213876817300e-11 * z + 2.08757008419747316778e-9) * z -
                                 2.75573141792967388112e-7) * z + 2.48015872888517045348e-5) * z -
                               1.38888888888730564116e-3) * z + 4.16666666666665929218e-2));
  const int k = static_cast<int>(std::bit_cast<std::uint64_t>(shifted) & 3);
  const double sv = (k & 1) ? cp : sp;
  const double cv = (k & 1) ? sp : cp;
  s = (k & 2) ? -sv : sv;
  c = ((k + 1) & 2) ? -cv : cv;
}

// Arc tangent of y / x in degrees, in (-180, 180], as atan2.
inline double atan2_deg(double y, double x) noexcept {
  constexpr double kRtd = 57.29577951308232;
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double hi = ax > ay ? ax : ay, lo = ax > ay ? ay : ax;
  // Both divisions are made whatever the selects pick, so that a loop
  // calling this holds no branch (a division may not be made conditionally
  // while it could trap).
  double a = lo / (hi > 0.0 ? hi : 1.0);  // in [0, 1]; 0 / 1 for (0, 0)
  // Past 0.66 the series works on (a - 1) / (a + 1) around pi / 4.
  const bool upper = a > 0.66;
  const double shifted = (a - 1.0) / (a + 1.0);
  a = upper ? shifted : a;
  const double z = a * a;
  const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z -
                    1.228866684490136173410e2) * z - 6.485021904942025371773e1;
  const double qd = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) *
                         z + 4.853903996359136964868e2) * z + 1.945506571482613964425e2;
  double r = a + a * (z * p / qd);
  r = upper ? r + (0.78539816339744830962 + 0.5 * 6.123233995736765886130e-17) : r;
  r = ay > ax ? (1.57079632679489661923 + 6.123233995736765886130e-17) - r : r;
  r = x < 0.0 ? (3.14159265358979323846 + 1.2246467991473532e-16) - r : r;
  return std::copysign(r, y) * kRtd;
}

namespace fastmath_detail {

// atan2_deg's reduction, with the quotient left undivided: the angle of
// (y, x) is that of num / den, in [-0.34, 0.66], before the turns.
struct AtanParts {
  double num, den;
  bool upper, steep, left;
};

inline AtanParts atan_parts(double y, double x) noexcept {
  const double ax = std::fabs(x), ay = std::fabs(y);
  const double hi = ax > ay ? ax : ay, lo = ax > ay ? ay : ax;
  // Past 0.66 the series works on (lo - hi) / (lo + hi) around pi / 4.
  const bool upper = lo > 0.66 * hi;
  return {upper ? lo - hi : lo, upper ? lo + hi : (hi > 0.0 ? hi : 1.0), upper, ay > ax, x < 0.0};
}

// The series of atan2_deg for the reduced a, with z p / qd already divided.
inline double atan_finish(double a, double zpq, const AtanParts &t, double y) noexcept {
  constexpr double kRtd = 57.29577951308232;
  double r = a + a * zpq;
  r = t.upper ? r + (0.78539816339744830962 + 0.5 * 6.123233995736765886130e-17) : r;
  r = t.steep ? (1.57079632679489661923 + 6.123233995736765886130e-17) - r : r;
  r = t.left ? (3.14159265358979323846 + 1.2246467991473532e-16) - r : r;
  return std::copysign(r, y) * kRtd;
}

inline void atan_series(double a, double &zp, double &qd) noexcept {
  const double z = a * a;
  const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z -
                    1.228866684490136173410e2) * z - 6.485021904942025371773e1;
  qd = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) * z +
        4.853903996359136964868e2) * z + 1.945506571482613964425e2;
  zp = z * p;
}

}  // namespace fastmath_detail

// atan2_deg(y1, x1) and atan2_deg(y2, x2) with two divisions between them
// instead of six: the reduced ratios share one reciprocal, and so do the
// two series' quotients. Within a few units in the last place of
// atan2_deg, for pairs whose larger magnitude is 0 or within 1e-150 and
// 1e150 (sines and cosines, say): the shared products must not overflow.
inline void atan2_deg_pair(double y1, double x1, double y2, double x2, double &r1, double &r2) noexcept {
  using namespace fastmath_detail;
  const AtanParts t1 = atan_parts(y1, x1), t2 = atan_parts(y2, x2);
  const double inv = 1.0 / (t1.den * t2.den);
  const double a1 = t1.num * t2.den * inv, a2 = t2.num * t1.den * inv;
  double zp1 = 0.0, qd1 = 1.0, zp2 = 0.0, qd2 = 1.0;
  atan_series(a1, zp1, qd1);
  atan_series(a2, zp2, qd2);
  const double invq = 1.0 / (qd1 * qd2);
  r1 = atan_finish(a1, zp1 * qd2 * invq, t1, y1);
  r2 = atan_finish(a2, zp2 * qd1 * invq, t2, y2);
}

}  // namespace qz::geo

#endif
