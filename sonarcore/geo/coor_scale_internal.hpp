// The metres-to-degrees factors of qz_coor_scale, for the per-record path
// to compute without a call.
#ifndef SONARCORE_GEO_COOR_SCALE_INTERNAL_HPP
#define SONARCORE_GEO_COOR_SCALE_INTERNAL_HPP

#include <cmath>

namespace qz::geo {

// Metres in a degree of longitude and of latitude, from the cosine of the
// latitude. The multiples of the angle come from that one cosine (cos 2r =
// 2c^2 - 1, cos 3r = c (4c^2 - 3), ...): the six-cosine series within 1e-10
// relative (1e-15 away from the poles).
inline void metres_in_degree(double c1, double *lon_m, double *lat_m) {
  const double cc = c1 * c1;
  const double c2 = 2.0 * cc - 1.0;
  const double c3 = c1 * (4.0 * cc - 3.0);
  const double c4 = 2.0 * c2 * c2 - 1.0;
  const double c5 = c1 * (16.0 * cc * cc - 20.0 * cc + 5.0);
  const double c6 = c2 * (4.0 * c2 * c2 - 3.0);
  *lon_m = std::fabs(111412.84 * c1 - 93.5 * c3 + 0.118 * c5);
  *lat_m = std::fabs(111132.92 - 559.82 * c2 + 1.175 * c4 + 0.0023 * c6);
}

// False (factors untouched) for a latitude beyond the poles or NaN.
inline bool metres_per_degree(double latitude, double *mtodeglon, double *mtodeglat) {
  constexpr double kDegToRad = 0.017453292519943295;
  if (!(std::fabs(latitude) <= 90.0)) return false;
  double lon_m = 0.0, lat_m = 0.0;
  metres_in_degree(std::cos(latitude * kDegToRad), &lon_m, &lat_m);
  *mtodeglon = 1.0 / lon_m;
  *mtodeglat = 1.0 / lat_m;
  return true;
}

// A longitude difference within half a turn: the short way round, across
// the date line (or 0 in 0 to 360). One of no number or infinite stays.
inline double short_way(double dlon) {
  if (std::fabs(dlon) > 180.0 && std::isfinite(dlon)) [[unlikely]]
    return std::remainder(dlon, 360.0);
  return dlon;
}

// The west end of the convention's range: [-360, 0] (lonflip < 0),
// [-180, 180] (0) or [0, 360] (> 0).
inline double lonflip_west(int lonflip) {
  return lonflip < 0 ? -360.0 : (lonflip == 0 ? -180.0 : 0.0);
}

// A longitude into the range from lo to lo + 360, by one turn at most.
inline double in_lon_range(double lo, double longitude) {
  if (longitude > lo + 360.0) return longitude - 360.0;
  if (longitude < lo) return longitude + 360.0;
  return longitude;
}

// A longitude into the convention's range.
inline void apply_lonflip(int lonflip, double *longitude) {
  *longitude = in_lon_range(lonflip_west(lonflip), *longitude);
}

}  // namespace qz::geo

#endif
