// The metres-to-degrees factors of qz_coor_scale, for the per-record path
// to compute without a call.
#ifndef SONARCORE_GEO_COOR_SCALE_INTERNAL_HPP
#define SONARCORE_GEO_COOR_SCALE_INTERNAL_HPP

#include <cmath>

namespace qz::geo {

// False (factors untouched) for a latitude beyond the poles or NaN.
inline bool metres_per_degree(double latitude, double *mtodeglon, double *mtodeglat) {
  constexpr double kDegToRad = 0.017453292519943295;
  if (!(std::fabs(latitude) <= 90.0)) return false;
  // The multiples of the angle come from one cosine (cos 2r = 2c^2 - 1,
  // cos 3r = c (4c^2 - 3), ...): the six-cosine series within 1e-10
  // relative (1e-15 away from the poles).
  const double c1 = std::cos(latitude * kDegToRad);
  const double cc = c1 * c1;
  const double c2 = 2.0 * cc - 1.0;
  const double c3 = c1 * (4.0 * cc - 3.0);
  const double c4 = 2.0 * c2 * c2 - 1.0;
  const double c5 = c1 * (16.0 * cc * cc - 20.0 * cc + 5.0);
  const double c6 = c2 * (4.0 * c2 * c2 - 3.0);
  const double lon_m = 111412.84 * c1 - 93.5 * c3 + 0.118 * c5;
  const double lat_m = 111132.92 - 559.82 * c2 + 1.175 * c4 + 0.0023 * c6;
  *mtodeglon = 1.0 / std::fabs(lon_m);
  *mtodeglat = 1.0 / std::fabs(lat_m);
  return true;
}

// A longitude into the convention's range: [-360, 0] (lonflip < 0),
// [-180, 180] (0) or [0, 360] (> 0).
inline void apply_lonflip(int lonflip, double *longitude) {
  const double lo = lonflip < 0 ? -360.0 : (lonflip == 0 ? -180.0 : 0.0);
  const double hi = lo + 360.0;
  if (*longitude > hi)
    *longitude -= 360.0;
  else if (*longitude < lo)
    *longitude += 360.0;
}

}  // namespace qz::geo

#endif
