// Sound absorption and the classical sea-water equations (EOS-80, PSS-78,
// UNESCO 1983 depth and sound speed, Wilson and Del Grosso sound speed).
#include "sonarcore/qz_seawater.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "geo_trace.h"
#include "io/qz_guard.hpp"
#include "sonarcore/qz_status.h"

namespace {

using qz::geo::trace_call;
using qz::geo::trace_return;

// Horner evaluation of c[0] + c[1] x + c[2] x^2 + ...
template <std::size_t N>
constexpr double poly(const std::array<double, N> &c, double x) {
  double r = 0.0;
  // The test reads i before lowering it, so the body sees N-1 down to 0 and the unsigned index
  // never wraps inside the loop. With c = {1, 2, 3} and x = 2, r goes 3, then 3*2+2 = 8, then
  // 8*2+1 = 17.
  for (std::size_t i = N; i-- > 0;)
    r = r * x + c[i];
  return r;
}

// ---- Francois and Garrison (1982) absorption --------------------------------

constexpr std::array<double, 4> kPureWaterCold{4.937e-4, -2.59e-5, 9.11e-7, -1.50e-8};
// Used above 20 deg C. At 20 both sets give about 2.20e-4, so the absorption shows no step where
// absorption_db_per_km changes from one to the other; editing one set alone would open a gap
// there.
constexpr std::array<double, 4> kPureWaterWarm{3.964e-4, -1.146e-5, 1.45e-7, -6.5e-10};

// Freezing point of sea water (UNESCO 1983), deg C, salinity in PSU and
// pressure in dbar.
double freezing_point(double s, double p) {
  // A negative s makes the square root NaN, so the salinity must be checked before the call. For s
  // = 35 at the surface the bracket is about -0.0549, which gives -1.92 deg C; 1000 dbar lowers
  // that by a further 0.753.
  return (-0.0575 + 1.710523e-3 * std::sqrt(s) - 2.154996e-4 * s) * s - 7.53e-4 * p;
}

// The absorption equation holds for liquid sea water: no negative frequency,
// salinity or depth, no temperature below freezing. Outside that it gives
// NaN or meaningless numbers.
bool absorption_inputs_hold(double f, double t, double s, double d, double ph, double c) {
  // The range tests below would let an infinite value through, and they don't look at ph or c at
  // all, so all six are checked here first.
  for (double v : {f, t, s, d, ph, c})
    if (!std::isfinite(v))
      return false;
  // The order matters: s >= 0 is settled before freezing_point takes its square root. Depth in
  // metres stands in for pressure in dbar, the two being nearly equal in sea water. The sound
  // speed has no lower limit, since zero or less asks for an estimate.
  return f >= 0.0 && s >= 0.0 && d >= 0.0 && t >= freezing_point(s, d);
}

// Sums two relaxation terms and a viscosity term, with f and both relaxation frequencies in kHz.
// The inputs must have passed absorption_inputs_hold, because the roots and divisions here rely on
// it.
double absorption_db_per_km(double f, double t, double s, double d, double ph, double c) {
  // A sound speed of zero or less means "not known" and is estimated from the other inputs: 10 deg
  // C, 35 PSU and no depth give 1412 + 32.1 + 41.65 = 1485.75 m/s.
  if (c <= 0.0)
    c = 1412.0 + 3.21 * t + 1.19 * s + 0.0167 * d;
  // The offset is 273, as the equation defines it; 273.15 would shift both relaxation frequencies.
  const double tk = t + 273.0;
  const double f2 = f * f;

  // Boric acid relaxation.
  const double a1 = 8.86 / c * std::pow(10.0, 0.78 * ph - 5.0);
  // Proportional to the root of salinity, so it is zero in fresh water, which is why the next
  // division needs its test.
  const double f1 = 2.8 * std::sqrt(s / 35.0) * std::pow(10.0, 4.0 - 1245.0 / tk);
  // Fresh water at zero frequency: no relaxation at all.
  const double boric = f1 * f1 + f2 > 0.0 ? a1 * f1 * f2 / (f1 * f1 + f2) : 0.0;

  // Magnesium sulphate relaxation with its depth correction.
  const double a2 = 21.44 * s / c * (1.0 + 0.025 * t);
  const double p2 = 1.0 - 1.37e-4 * d + 6.2e-9 * d * d;
  // Unlike f1 this stays above zero in fresh water, where the divisor is still 1 - 0.063 = 0.937,
  // so the sum fm * fm + f2 needs no zero test.
  const double fm = 8.17 * std::pow(10.0, 8.0 - 1990.0 / tk) / (1.0 + 0.0018 * (s - 35.0));
  // Grows with the square of frequency well below fm and levels off towards a2 * p2 * fm well
  // above it.
  const double mgso4 = a2 * p2 * fm * f2 / (fm * fm + f2);

  // Pure water viscosity term.
  const double a3 = t <= 20.0 ? poly(kPureWaterCold, t) : poly(kPureWaterWarm, t);
  const double p3 = 1.0 - 3.83e-5 * d + 4.9e-10 * d * d;
  // The viscosity term has no relaxation frequency to level it off, so it outgrows the other two
  // as the frequency rises.
  return boric + mgso4 + a3 * p3 * f2;
}

// ---- EOS-80 ----------------------------------------------------------------

constexpr std::array<double, 6> kRhoPureWater{999.842594, 6.793952e-2, -9.095290e-3,
                                              1.001685e-4, -1.120083e-6, 6.536332e-9};
// Polynomials in temperature for the surface density: kRhoS is multiplied by s, kRhoS15 by s to
// the power 1.5, and the constant kRhoS2 by s squared.
constexpr std::array<double, 5> kRhoS{0.824493, -4.0899e-3, 7.6438e-5, -8.2467e-7, 5.3875e-9};
constexpr std::array<double, 3> kRhoS15{-5.72466e-3, 1.0227e-4, -1.6546e-6};
constexpr double kRhoS2 = 4.8314e-4;

// From here to kBs are the parts of the secant bulk modulus in bars: the K sets give its surface
// value, the A sets the factor of pressure and the B sets that of pressure squared. The suffix w
// marks pure water, s the factor of salinity, and s15 that of salinity to the power 1.5.
constexpr std::array<double, 5> kKw{19652.21, 148.4206, -2.327105, 1.360477e-2, -5.155288e-5};
constexpr std::array<double, 4> kKs{54.6746, -0.603459, 1.09987e-2, -6.1670e-5};
constexpr std::array<double, 3> kKs15{7.944e-2, 1.6483e-2, -5.3009e-4};
constexpr std::array<double, 4> kAw{3.239908, 1.43713e-3, 1.16092e-4, -5.77905e-7};
constexpr std::array<double, 3> kAs{2.2838e-3, -1.0981e-5, -1.6078e-6};
constexpr double kAs15 = 1.91075e-4;
constexpr std::array<double, 3> kBw{8.50935e-5, -6.12293e-6, 5.2787e-8};
constexpr std::array<double, 3> kBs{-9.9348e-7, 2.0816e-8, 9.1697e-10};

double eos80_density(double s, double t, double pressure_dbar) {
  if (s <= 0.0)
    s = 1.0e-6;
  const double s15 = s * std::sqrt(s);
  const double p = pressure_dbar / 10.0;  // bars

  const double rho0 =
      poly(kRhoPureWater, t) + s * poly(kRhoS, t) + s15 * poly(kRhoS15, t) + kRhoS2 * s * s;
  const double k0 = poly(kKw, t) + s * poly(kKs, t) + s15 * poly(kKs15, t);
  const double a = poly(kAw, t) + s * poly(kAs, t) + kAs15 * s15;
  const double b = poly(kBw, t) + s * poly(kBs, t);
  const double k = k0 + p * (a + b * p);

  // p / k is the fraction of volume lost to compression. For s = 35, t = 5 and 10000 dbar, p is
  // 1000 bars and k about 25577.5, so the surface density 1027.675 is divided by 0.9609 and gives
  // 1069.49 kg/m^3.
  const double denom = 1.0 - p / k;
  return denom == 0.0 ? rho0 : rho0 / denom;
}

// ---- UNESCO 1983 depth ------------------------------------------------------

double unesco_depth(double p, double latitude) {
  // The divisor turns degrees into radians. Squaring the sine makes north and south latitudes give
  // the same depth.
  const double x = std::pow(std::sin(latitude / 57.29578), 2);
  const double gravity = 9.780318 * (1.0 + (5.2788e-3 + 2.36e-5 * x) * x) + 1.092e-6 * p;
  // The closing factor p makes the depth zero at zero pressure. At 10000 dbar and latitude 30 this
  // is about 95224.4 and gravity 9.80416, hence 9712.65 m.
  const double numerator = (((-1.82e-15 * p + 2.279e-10) * p - 2.2512e-5) * p + 9.72659) * p;
  return gravity == 0.0 ? numerator : numerator / gravity;
}

// ---- PSS-78 -----------------------------------------------------------------

constexpr std::array<double, 6> kSalA{0.0080, -0.1692, 25.3851, 14.0941, -7.0261, 2.7081};
// At a conductivity ratio of 1 the kSalA terms add up to 35 and these to 0, so the salinity is 35
// whatever the temperature correction. Both sums are a quick check after an edit.
constexpr std::array<double, 6> kSalB{0.0005, -0.0056, -0.0066, -0.0375, 0.0636, -0.0144};
constexpr std::array<double, 5> kRt{6.766097e-1, 2.00564e-2, 1.104259e-4, -6.9698e-7, 1.0031e-9};
// The leading zero makes the pressure correction vanish at the surface, where rp is 1.
constexpr std::array<double, 4> kRpA{0.0, 2.070e-5, -6.370e-10, 3.989e-15};
constexpr double kStandardConductivity = 42.914;  // mS/cm at 35 PSU, 15 C, 0 dbar

// Practical salinity from conductivity (S/m); -99 where no value is defined.
double pss78(double conductivity, double t, double p) {
  // The factor 10 turns S/m into the mS/cm of the standard, so 4.2914 S/m gives a ratio of 1.
  const double r = conductivity * 10.0 / kStandardConductivity;

  const double rp_den = 1.0 + 3.426e-2 * t + 4.464e-4 * t * t + 4.215e-1 * r - 3.107e-3 * r * t;
  const double rp = rp_den == 0.0 ? 0.0 : 1.0 + poly(kRpA, p) / rp_den;

  const double rt_den = rp * poly(kRt, t);
  double rt = rt_den == 0.0 ? 0.0 : r / rt_den;
  // Written as a negation so that NaN is caught along with zero and negative ratios. A zero
  // divisor above also ends here, and the result is then a salinity near zero instead of NaN.
  if (!(rt > 0.0))
    rt = 1.0e-6;

  const double root = std::sqrt(rt);
  const double sum_a = poly(kSalA, root);
  const double sum_b = poly(kSalB, root);
  const double k = 1.0 + 0.0162 * (t - 15.0);
  // Reached only near t = 15 - 1 / 0.0162, about -46.7 deg C.
  if (k == 0.0)
    return -99.0;
  return sum_a + sum_b * (t - 15.0) / k;
}

// ---- Sound speed -------------------------------------------------------------

double chen_millero(double s, double t, double pressure_dbar) {
  // Keeps the square root real; at zero salinity only the pure-water part c is left of the result.
  if (s < 0.0)
    s = 0.0;
  const double p = pressure_dbar / 10.0;  // bars
  const double sr = std::sqrt(s);

  const double d = 1.727e-3 - 7.9836e-6 * p;
  const double b1 = 7.3637e-5 + 1.7945e-7 * t;
  const double b0 = -1.922e-2 - 4.42e-5 * t;
  const double b = b0 + b1 * p;

  // Each coefficient of a power of pressure is itself a polynomial in temperature, and the nested
  // form below combines them. The array sizes are deduced, so a term can be added without changing
  // poly.
  const double a3 = poly(std::array{1.100e-10, 6.649e-12, -3.389e-13}, t);
  const double a2 = poly(std::array{-3.9064e-7, 9.1041e-9, -1.6002e-10, 7.988e-12}, t);
  const double a1 = poly(std::array{9.4742e-5, -1.2580e-5, -6.4885e-8, 1.0507e-8, -2.0122e-10}, t);
  const double a0 = poly(std::array{1.389, -1.262e-2, 7.164e-5, 2.006e-6, -3.21e-8}, t);
  const double a = ((a3 * p + a2) * p + a1) * p + a0;

  const double c3 = poly(std::array{-9.7729e-9, 3.8504e-10, -2.3643e-12}, t);
  const double c2 =
      poly(std::array{3.1260e-5, -1.7107e-6, 2.5974e-8, -2.5335e-10, 1.0405e-12}, t);
  const double c1 =
      poly(std::array{0.153563, 6.8982e-4, -8.1788e-6, 1.3621e-7, -6.1185e-10}, t);
  const double c0 =
      poly(std::array{1402.388, 5.03711, -5.80852e-2, 3.3420e-4, -1.47800e-6, 3.1464e-9}, t);
  const double c = ((c3 * p + c2) * p + c1) * p + c0;

  // The salinity terms are a * s, b * s to the power 1.5 and d * s squared. At s = 35, t = 0 and
  // the surface they add 1.3357 * 35 = 46.75 to 1402.388, giving 1449.14 m/s.
  return c + (a + b * sr + d * s) * s;
}

double wilson(double s, double t, double pressure_dbar) {
  // The input is pressure above the atmosphere, so one atmosphere in dbar is added first; p is
  // about 1.033 at the surface, not zero.
  const double p = (pressure_dbar + 10.1325) * 0.1019716;  // absolute kg/cm^2
  // Salinity enters as its difference from 35, in whole powers only, so a negative salinity needs
  // no clamp here.
  const double sd = s - 35.0;
  const double vt = poly(std::array{0.0, 4.5721, -4.4532e-2, -2.6045e-4, 7.9851e-6}, t);
  const double vp = poly(std::array{0.0, 1.60272e-1, 1.0268e-5, 3.5216e-9, -3.3603e-12}, p);
  const double vs = 1.39799 * sd + 1.69202e-3 * sd * sd;
  const double vstp = sd * (-1.1244e-2 * t + 7.7711e-7 * t * t + 7.7016e-5 * p - 1.2943e-7 * p * p +
                            3.1580e-8 * p * t + 1.5790e-9 * p * t * t) +
                      p * (-1.8607e-4 * t + 7.4812e-6 * t * t + 4.5283e-8 * t * t * t) +
                      p * p * (-2.5294e-7 * t + 1.8563e-9 * t * t) +
                      p * p * p * (-1.9646e-10 * t);
  return 1449.14 + vt + vp + vs + vstp;
}

double del_grosso(double s, double t, double pressure_dbar) {
  // Same unit as in wilson but without the atmosphere added, so p is zero at the surface and the
  // pressure terms vanish there.
  const double p = pressure_dbar / 9.80665;  // gauge kg/cm^2
  const double dct = 0.5012285e1 * t - 0.551184e-1 * t * t + 0.221649e-3 * t * t * t;
  const double dcs = 0.1329530e1 * s + 0.1288598e-3 * s * s;
  const double dcp = 0.1560592 * p + 0.2449993e-4 * p * p - 0.8833959e-8 * p * p * p;
  const double dcstp = 0.6353509e-2 * t * p - 0.4383615e-6 * t * t * t * p -
                       0.1593895e-5 * t * p * p + 0.2656174e-7 * t * t * p * p +
                       0.5222483e-9 * t * p * p * p - 0.1275936e-1 * s * t +
                       0.9688441e-4 * s * t * t - 0.3406824e-3 * s * t * p +
                       0.4857614e-5 * s * s * t * p - 0.1616745e-8 * s * s * p * p;
  // dct, dcs and dcp each depend on one input and dcstp holds the mixed terms. At s = 35, t = 0
  // and p = 0 only dcs is left, 46.691, giving 1449.083 m/s.
  return 1402.392 + dct + dcs + dcp + dcstp;
}

}  // namespace

extern "C" {

int qz_absorption(int verbose, double frequency, double temperature, double salinity,
                  double depth, double ph, double soundspeed, double *absorption, int *error) try {
  constexpr const char *fn = "qz_absorption";
  trace_call(verbose, fn,
             {{"frequency", frequency}, {"temperature", temperature}, {"salinity", salinity},
              {"depth", depth}, {"ph", ph}, {"soundspeed", soundspeed}});
  const bool valid = absorption_inputs_hold(frequency, temperature, salinity, depth, ph, soundspeed);
  const double value = valid ? absorption_db_per_km(frequency, temperature, salinity, depth, ph, soundspeed) : 0.0;
  // Finite inputs can still overflow: a frequency of 1e200 has an infinite square and ends as NaN.
  // Such a result fails like a bad parameter, with zero as the output.
  const int status = valid && std::isfinite(value) ? QZ_SUCCESS : QZ_FAILURE;
  *absorption = status == QZ_SUCCESS ? value : 0.0;
  *error = status == QZ_SUCCESS ? QZ_ERROR_NONE : QZ_ERROR_BAD_PARAMETER;
  trace_return(verbose, fn, {{"absorption", *absorption}}, *error, status);
  return status;
} QZ_ENTRY_CATCH(error)

int qz_potential_temperature(int verbose, double temperature, double salinity, double pressure,
                             double *potential_temperature, int *error) try {
  constexpr const char *fn = "qz_potential_temperature";
  trace_call(verbose, fn,
             {{"temperature", temperature}, {"salinity", salinity}, {"pressure", pressure}});
  // The whole correction is multiplied by p, so at zero pressure the temperature comes back
  // unchanged. For t = 10, s = 35 and p = 1000 the bracket is about -1.187e-4, giving 9.881 deg C.
  const double t = temperature, s = salinity, p = pressure;
  *potential_temperature =
      t + p * (8.65483913395442e-6 - 1.41636299744881e-6 * s - 7.38286467135737e-9 * p -
               8.38241357039698e-6 * t + 2.83933368585534e-8 * s * t +
               1.77803965218656e-8 * t * t + 1.71155619208233e-10 * t * p);
  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"potential_temperature", *potential_temperature}}, *error,
               QZ_SUCCESS);
  return QZ_SUCCESS;
} QZ_ENTRY_CATCH(error)

int qz_seabird_density(int verbose, double salinity, double temperature, double pressure,
                       double *density, int *error) try {
  constexpr const char *fn = "qz_seabird_density";
  trace_call(verbose, fn,
             {{"salinity", salinity}, {"temperature", temperature}, {"pressure", pressure}});
  *density = eos80_density(salinity, temperature, pressure);
  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"density", *density}}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
} QZ_ENTRY_CATCH(error)

int qz_seabird_depth(int verbose, double pressure, double latitude, double *depth, int *error) try {
  constexpr const char *fn = "qz_seabird_depth";
  trace_call(verbose, fn, {{"pressure", pressure}, {"latitude", latitude}});
  *depth = unesco_depth(pressure, latitude);
  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"depth", *depth}}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
} QZ_ENTRY_CATCH(error)

int qz_seabird_salinity(int verbose, double conductivity, double temperature, double pressure,
                        double *salinity, int *error) try {
  constexpr const char *fn = "qz_seabird_salinity";
  trace_call(verbose, fn,
             {{"conductivity", conductivity}, {"temperature", temperature}, {"pressure", pressure}});
  // With a conductivity of zero or less the caller's value in *salinity stays as it was, and the
  // call still reports success.
  if (conductivity > 0.0)
    *salinity = pss78(conductivity, temperature, pressure);
  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"salinity", *salinity}}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
} QZ_ENTRY_CATCH(error)

int qz_seabird_soundspeed(int verbose, int algorithm, double salinity, double temperature,
                          double pressure, double *soundspeed, int *error) try {
  constexpr const char *fn = "qz_seabird_soundspeed";
  trace_call(verbose, fn,
             {{"algorithm", algorithm}, {"salinity", salinity}, {"temperature", temperature},
              {"pressure", pressure}});
  switch (algorithm) {
    case 1:
      *soundspeed = chen_millero(salinity, temperature, pressure);
      break;
    case 2:
      *soundspeed = wilson(salinity, temperature, pressure);
      break;
    // Any number other than 1 or 2 selects this equation; none is reported as an error.
    default:
      *soundspeed = del_grosso(salinity, temperature, pressure);
      break;
  }
  *error = QZ_ERROR_NONE;
  trace_return(verbose, fn, {{"soundspeed", *soundspeed}}, *error, QZ_SUCCESS);
  return QZ_SUCCESS;
} QZ_ENTRY_CATCH(error)

}  // extern "C"
