// Checked conversions of values worked out from file contents into the
// store's integer fields: a damaged file must never reach an undefined
// float-to-integer conversion.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZSYS_SIMRAD3_VALUES_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZSYS_SIMRAD3_VALUES_HPP

#include <cmath>

namespace qz::simrad3 {

// rint(v) into an int; false (out untouched) when v is no number or the
// rounded value does not fit.
inline bool rint_to_int(double v, int &out) noexcept {
  const double r = std::rint(v);
  if (!(r >= -2147483648.0 && r <= 2147483647.0)) return false;
  out = static_cast<int>(r);
  return true;
}

// A fix on the globe: longitude -180..360, latitude -90..90.
inline bool valid_fix(double lon, double lat) noexcept {
  return lon >= -180.0 && lon <= 360.0 && lat >= -90.0 && lat <= 90.0;
}

}  // namespace qz::simrad3

#endif
