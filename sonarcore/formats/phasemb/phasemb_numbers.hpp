// Number conversions the DeltaT and HS-10 modules share: a double truncated
// toward zero into an int without undefined behaviour, and a value held to
// what a field of the file can carry.
#ifndef SONARCORE_FORMATS_PHASEMB_PHASEMB_NUMBERS_HPP
#define SONARCORE_FORMATS_PHASEMB_PHASEMB_NUMBERS_HPP

#include <algorithm>
#include <climits>
#include <cmath>

namespace qz::phasemb {

// Truncated toward zero; NaN gives 0, values beyond int give its limits.
inline int trunc_int(double v) noexcept {
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
  if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
  return static_cast<int>(v);
}

constexpr int clamp_field(int v, int lo, int hi) noexcept {
  return std::clamp(v, lo, hi);
}

}  // namespace qz::phasemb

#endif
