// Internal helpers of the compact generic store shared by its system module
// and the format 71 and 72 drivers: per-ping scales, 16-bit counts and the
// growth of the three array groups.
#ifndef SONARCORE_FORMATS_GENERIC_QZSYS_VRTAIH_INTERNAL_HPP
#define SONARCORE_FORMATS_GENERIC_QZSYS_VRTAIH_INTERNAL_HPP

#include <bit>
#include <cmath>
#include <cstdint>

#include "sonarcore/qzsys_vrtaih.h"

namespace qz::vrtaih {

// Largest count a ping may carry in any group. Far above any sonar, low
// enough that a damaged count cannot ask for gigabytes.
inline constexpr int kCountMax = 1 << 24;

// Scale that maps `maxval` to about 30,000 counts, never finer than 1 mm.
// Both roundings to single precision are part of the file's meaning. Out
// of line: where two calls are inlined side by side, GCC 12 at -O2 and above
// pairs them in vector registers and drops the first rounding, which moves
// a scale by one unit in the last place.
[[nodiscard, gnu::noinline]] inline float scale_for(double maxval) noexcept {
  const float coarse = static_cast<float>(std::fmax(maxval / 30.0, 1.0));
  return static_cast<float>(coarse * 0.001);
}

// `value` when keep is set, else `other`, chosen without a branch: with
// floating-point traps honoured the compiler keeps a conditional choice of
// doubles as a branch, and loops of it would not run vectorised.
[[nodiscard]] inline double pick(bool keep, double value, double other) noexcept {
  const uint64_t m = keep ? ~uint64_t{0} : 0;
  return std::bit_cast<double>((std::bit_cast<uint64_t>(value) & m) | (std::bit_cast<uint64_t>(other) & ~m));
}

// Value truncated toward zero into a signed 16-bit count. Scaled values
// always fit; out-of-range input (unscaled amplitudes, damaged data) is
// held at the limits and NaN becomes 0 rather than wrapping. Branch-free,
// so that loops of it run vectorised.
[[nodiscard]] inline int16_t count16(double v) noexcept {
  const double held = v >= 32767.0 ? 32767.0 : v <= -32768.0 ? -32768.0 : v;
  return static_cast<int16_t>(static_cast<int>(pick(v == v, held, 0.0)));
}

// Power of two for a ping's sidescan: trunc(log2(ssmax / 32767)) + 1,
// held within a signed byte.
[[nodiscard]] inline int8_t ss_power_for(double ssmax) noexcept {
  double p = std::trunc(std::log2(ssmax / 32767.0));
  if (!(p == p) || p < -129.0) p = -129.0;
  if (p > 126.0) p = 126.0;
  return static_cast<int8_t>(static_cast<int>(p) + 1);
}

enum class Group { Beams, Amp, Pixels };

// Makes the arrays of one group hold at least `n` elements. With `keep` the
// contents are kept and new elements zeroed; without, the group is made anew.
// On failure the group is released, its allocated length and count become
// 0, error 1.
int ensure(int verbose, qzsys_vrtaih &store, Group group, int n, bool keep, int *error);

}  // namespace qz::vrtaih

#endif
