// Helpers shared by the SeaBat system module and the format 81, 82 and 83
// drivers: field clamping, the store's time groups and its field copy.
#ifndef SONARCORE_FORMATS_SEABAT_SEABAT_INTERNAL_HPP
#define SONARCORE_FORMATS_SEABAT_SEABAT_INTERNAL_HPP

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sonarcore/formats/seabat/qzsys_reson.h"
#include "sonarcore/io/qz_bytes.hpp"

namespace qz::seabat {

// Store unit of positions, degrees.
inline constexpr double kPositionUnit = 0.00000009;

// Value rounded to the nearest count of a 16-bit field, so that a value read
// from the field (1003 cm as 10.029999... m) goes back to the same count; a
// value beyond the field is held at its limit (NaN becomes 0) and `clamped`
// is set.
[[nodiscard]] inline int16_t clamp_int16(double v, bool &clamped) noexcept {
  v = std::round(v);
  if (!(v == v)) {
    clamped = true;
    return 0;
  }
  if (v > 32767.0) {
    clamped = true;
    return INT16_MAX;
  }
  if (v < -32767.0) {
    clamped = true;
    return -INT16_MAX;
  }
  return static_cast<int16_t>(v);
}

[[nodiscard]] inline int32_t clamp_int32(double v) noexcept {
  v = std::round(v);
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483647.0) return -INT32_MAX;
  return static_cast<int32_t>(v);
}

// A store time group to and from the library's seven-integer time.
void time_out(int year, int month, int day, int hour, int minute, int sec, int hundredth, int tenthousandth,
              int time_i[7], double *time_d);
void time_in(const int time_i[7], int *year, int *month, int *day, int *hour, int *minute, int *sec, int *hundredth,
             int *tenthousandth);

// The record's fields but the beam arrays, with the profile pairs in use only.
inline void copy_fields(const qzsys_reson &from, qzsys_reson &to) noexcept {
  qz::copy_bytes(&to, &from, offsetof(qzsys_reson, svp_depth));
  const int n = from.svp_num < 0 ? 0 : (from.svp_num > QZSYS_RESON_MAXSVP ? QZSYS_RESON_MAXSVP : from.svp_num);
  std::memcpy(to.svp_depth, from.svp_depth, sizeof(int) * static_cast<size_t>(n));
  std::memcpy(to.svp_vel, from.svp_vel, sizeof(int) * static_cast<size_t>(n));
  std::memcpy(&to.year, &from.year, offsetof(qzsys_reson, bath) - offsetof(qzsys_reson, year));
}

}  // namespace qz::seabat

#endif
