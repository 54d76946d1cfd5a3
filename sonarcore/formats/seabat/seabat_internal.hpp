// Helpers shared by the SeaBat system module and the format 81, 82 and 83
// drivers: field clamping and the store's time groups.
#ifndef SONARCORE_FORMATS_SEABAT_SEABAT_INTERNAL_HPP
#define SONARCORE_FORMATS_SEABAT_SEABAT_INTERNAL_HPP

#include <cstdint>

namespace qz::seabat {

// Store unit of positions, degrees.
inline constexpr double kPositionUnit = 0.00000009;

// Value truncated toward zero into a 16-bit field; a value beyond the field
// is held at its limit (NaN becomes 0) and `clamped` is set.
[[nodiscard]] inline int16_t clamp_int16(double v, bool &clamped) noexcept {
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

}  // namespace qz::seabat

#endif
