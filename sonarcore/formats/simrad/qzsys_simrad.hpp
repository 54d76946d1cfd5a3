// Internal helpers of the Simrad first-generation store shared by its
// module's files: units by sonar and the beam-angle geometry of a ping.
#ifndef SONARCORE_FORMATS_SIMRAD_QZSYS_SIMRAD_HPP
#define SONARCORE_FORMATS_SIMRAD_QZSYS_SIMRAD_HPP

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qzsys_simrad.h"

// The 512-bit form of a function with several, dispatched by the
// processor. clang knows the level by its features only.
#if defined(__clang__)
#define QZ_SIMRAD_V4 __attribute__((target("avx512f,avx512bw,avx512cd,avx512dq,avx512vl,avx2,bmi,bmi2,fma")))
#else
#define QZ_SIMRAD_V4 __attribute__((target("arch=x86-64-v4")))
#endif

namespace qz::simrad {

// Whether this processor runs the QZ_SIMRAD_V4 forms.
inline bool runs_v4() noexcept {
#if defined(__clang__)
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("fma");
#else
  return __builtin_cpu_supports("x86-64-v4");
#endif
}

// Metres per depth, across-track and along-track unit; seconds per
// travel-time unit.
struct Units {
  double depth;
  double across;
  double along;
  double ttime;
};

// Units used when reading a ping: EM12 with a bath_res other than 2, and
// codes 0 and 3, take the high-resolution units.
constexpr Units read_units(int sonar, const qzsys_simrad_survey &p) noexcept {
  switch (sonar) {
    case QZSYS_SIMRAD_EM1000:
      return {0.02, 0.1, 0.1, 0.00005};
    case QZSYS_SIMRAD_EM121:
      return {p.depth_res * 0.01, p.across_res * 0.01, p.along_res * 0.01, p.range_res * 0.0001};
    case QZSYS_SIMRAD_EM12S:
    case QZSYS_SIMRAD_EM12D:
      if (p.bath_res == 2) return {0.2, 0.5, 0.5, 0.0008};
      return {0.1, 0.2, 0.2, 0.0002};
    default:
      return {0.1, 0.2, 0.2, 0.0002};
  }
}

// The ping's beam-angle table and how beam i indexes it.
struct BeamGeometry {
  std::span<const double> table;  // empty: no table for this ping
  bool interleaved = false;
  bool reversed = false;  // EM1000 mode 13: counted from the far end
  int offset = 0;

  bool valid() const noexcept { return !table.empty(); }
  // Table index of beam i of an nbeams ping; -1 when it lies outside the table.
  int index(int i, int nbeams) const noexcept {
    int k = i;
    if (reversed) {
      k = nbeams - 1 - 2 * i - offset;
    } else if (interleaved) {
      k = 2 * i + offset;
    }
    return k >= 0 && k < static_cast<int>(table.size()) ? k : -1;
  }
  // Angle from the horizontal minus 90 degrees (alpha - 90) of a table entry.
  double tilt(int k) const noexcept { return reversed ? -table[k] : table[k]; }
};

// Selects the table of a survey ping and, for EM1000 interleaved modes,
// the interleaved set.
BeamGeometry beam_geometry(int sonar, const qzsys_simrad_survey &p) noexcept;

// Transducer depth of the store's sonar (EM121 shares the EM12 value).
double transducer_depth(const qzsys_simrad &s) noexcept;

// A fixed-width decimal field (at most 23 characters, fewer at a zero byte)
// as strtol reads it; an all-digit field, the usual case, without the call.
inline int text_int(const char *b, int width) noexcept {
  int v = 0;
  for (int k = 0; k < width; ++k) {
    const unsigned digit = static_cast<unsigned char>(b[k]) - unsigned{'0'};
    if (digit > 9 || width > 9) {
      char buf[24] = {};
      std::memcpy(buf, b, static_cast<std::size_t>(width));
      return static_cast<int>(std::strtol(buf, nullptr, 10));
    }
    v = v * 10 + static_cast<int>(digit);
  }
  return v;
}

// A depth as formats 53 and 54 record it: its size, and its sign a flag
// (none for 0).
constexpr uint16_t depth_size(int depth) noexcept { return static_cast<uint16_t>(depth < 0 ? -depth : depth); }
constexpr char depth_flag(int depth) noexcept {
  return depth > 0 ? QZ_FLAG_NONE : depth < 0 ? char(QZ_FLAG_MANUAL | QZ_FLAG_FLAG) : char(QZ_FLAG_NULL);
}

}  // namespace qz::simrad

#endif
