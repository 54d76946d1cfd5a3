// Internal: the broken-down scan time both lidar stores carry (year to
// nanoseconds, with the day of the year), to and from the suite's time
// arrays.
#ifndef SONARCORE_FORMATS_LIDAR_LIDAR_TIME_HPP
#define SONARCORE_FORMATS_LIDAR_LIDAR_TIME_HPP

#include <algorithm>
#include <cstdint>

#include "sonarcore/qz_time.h"

namespace qz::lidar {

template <typename S>
void time_fields(const S &s, int time_i[7]) {
  time_i[0] = s.year;
  time_i[1] = s.month;
  time_i[2] = s.day;
  time_i[3] = s.hour;
  time_i[4] = s.minutes;
  time_i[5] = s.seconds;
  time_i[6] = static_cast<int>(s.nanoseconds / 1000);
}

// The fields from a time array; the day of the year is left as it is.
template <typename S>
void put_time_fields(S &s, const int time_i[7]) {
  s.year = static_cast<uint16_t>(time_i[0]);
  s.month = static_cast<uint8_t>(time_i[1]);
  s.day = static_cast<uint8_t>(time_i[2]);
  s.hour = static_cast<uint16_t>(time_i[3]);
  s.minutes = static_cast<uint8_t>(time_i[4]);
  s.seconds = static_cast<uint8_t>(time_i[5]);
  s.nanoseconds = static_cast<uint32_t>(std::clamp(time_i[6], 0, 999999)) * 1000u;
}

template <typename S>
void set_time_fields(int verbose, S &s, double time_d) {
  int time_i[7], time_j[5];
  qz_get_date(verbose, time_d, time_i);
  qz_get_jtime(verbose, time_i, time_j);
  put_time_fields(s, time_i);
  s.days_since_jan_1 = static_cast<uint16_t>(time_j[1]);
}

}  // namespace qz::lidar

#endif
