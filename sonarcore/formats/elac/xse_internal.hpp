// Internal helpers shared by the XSE store module and the format 94 driver.
#ifndef SONARCORE_FORMATS_ELAC_XSE_INTERNAL_HPP
#define SONARCORE_FORMATS_ELAC_XSE_INTERNAL_HPP

#include <algorithm>
#include <cmath>

#include "sonarcore/qzsys_xse.h"

namespace qz::xse {

inline constexpr double kRtd = 57.29577951308232;
inline constexpr double kDtr = 0.017453292519943295;
// Seconds from 1900-01-01 to 1970-01-01.
inline constexpr double kEpochOffset = 2177452800.0;

inline double time_d(unsigned int sec, unsigned int usec) {
  return static_cast<double>(sec) - kEpochOffset + usec * 0.000001;
}

// Counts as read may exceed the tables; every use goes through these.
inline int beam_count(const qzsys_xse &s) { return std::clamp(s.mul_num_beams, 0, QZSYS_XSE_MAXBEAMS); }
inline int avl_count(const qzsys_xse &s) { return std::clamp(s.sid_avl_num_samples, 0, QZSYS_XSE_MAXSAMPLES); }

// Truncation to a 16-bit sample; out-of-range or NaN values saturate.
inline short to_short(double v) {
  if (!(v == v)) return 0;
  if (v <= -32768.0) return -32768;
  if (v >= 32767.0) return 32767;
  return static_cast<short>(v);
}

// Lengths of the frames the writers would build from the store.
long long multibeam_length(const qzsys_xse &s);
long long sidescan_length(const qzsys_xse &s);

}  // namespace qz::xse

#endif
