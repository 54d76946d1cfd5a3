// Unit and time conversions shared by the ELAC stores and drivers.
#ifndef SONARCORE_FORMATS_ELAC_ELAC_UNITS_HPP
#define SONARCORE_FORMATS_ELAC_ELAC_UNITS_HPP

#include <cmath>
#include <cstdint>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_time.h"

namespace qz::elac {

// Position unit of every ELAC record.
constexpr double kPositionUnit = 9.0e-8;

// Rounding to the nearest unit, within the int range.
inline int round_int(double v) noexcept {
  return qz::trunc_to<int>(std::round(v));
}

// Degrees to position units: rounded, so that a position read and written
// back unchanged keeps its bytes (1/9e-8 is not a representable factor).
inline int position_units(double degrees) noexcept {
  return round_int(degrees / kPositionUnit);
}

// Low 16 bits of a value, as the 16-bit fields keep it.
inline int16_t low16(int v) noexcept {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) & 0xffffu));
}

// A record's date fields (two-digit year; hundredths and units of 100
// microseconds) as time_i and time_d.
inline void to_time(int year, int month, int day, int hour, int minute, int sec, int hundredth, int thousandth,
                    int time_i[7], double *time_d) {
  qz_fix_y2k(0, year, &time_i[0]);
  time_i[1] = month;
  time_i[2] = day;
  time_i[3] = hour;
  time_i[4] = minute;
  time_i[5] = sec;
  time_i[6] = 10000 * hundredth + 100 * thousandth;
  qz_get_time(0, time_i, time_d);
}

struct DateFields {
  int year, month, day, hour, minute, sec, hundredth, thousandth;
};

inline DateFields from_time(const int time_i[7]) {
  DateFields f{};
  qz_unfix_y2k(0, time_i[0], &f.year);
  f.month = time_i[1];
  f.day = time_i[2];
  f.hour = time_i[3];
  f.minute = time_i[4];
  f.sec = time_i[5];
  f.hundredth = time_i[6] / 10000;
  f.thousandth = (time_i[6] - 10000 * f.hundredth) / 100;
  return f;
}

// Quality code of a beam as a beam flag: 1 good, 8 null, 10 by hand, 20 by
// a filter, other codes below 8 rejected by the sonar, the rest null.
inline char quality_to_flag(int q) noexcept {
  if (q == 1) return QZ_FLAG_NONE;
  if (q == 8) return QZ_FLAG_NULL;
  if (q == 10) return QZ_FLAG_MANUAL | QZ_FLAG_FLAG;
  if (q == 20) return QZ_FLAG_FILTER | QZ_FLAG_FLAG;
  if (q < 8) return static_cast<char>(QZ_FLAG_SONAR | QZ_FLAG_FLAG);
  return QZ_FLAG_NULL;
}

// The reverse; a beam flagged for another reason keeps the sonar's own code,
// or 7 when that code said good.
inline int flag_to_quality(char flag, int stored) noexcept {
  const auto f = static_cast<unsigned char>(flag);
  if ((f & QZ_FLAG_FLAG) == 0) return 1;
  if (f == QZ_FLAG_NULL) return 8;
  if ((f & 0x05) == 0x05) return 10;
  if ((f & 0x09) == 0x09) return 20;
  return stored == 1 ? 7 : stored;
}

}  // namespace qz::elac

#endif
