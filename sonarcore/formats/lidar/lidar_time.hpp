// Internal: the broken-down scan time both lidar stores carry (year to
// nanoseconds, with the day of the year), to and from the suite's time
// arrays.
#ifndef SONARCORE_FORMATS_LIDAR_LIDAR_TIME_HPP
#define SONARCORE_FORMATS_LIDAR_LIDAR_TIME_HPP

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

template <typename S>
void set_time_fields(int verbose, S &s, double time_d) {
  int time_i[7], time_j[5];
  qz_get_date(verbose, time_d, time_i);
  qz_get_jtime(verbose, time_i, time_j);
  s.year = static_cast<uint16_t>(time_i[0]);
  s.month = static_cast<uint8_t>(time_i[1]);
  s.day = static_cast<uint8_t>(time_i[2]);
  s.days_since_jan_1 = static_cast<uint16_t>(time_j[1]);
  s.hour = static_cast<uint16_t>(time_i[3]);
  s.minutes = static_cast<uint8_t>(time_i[4]);
  s.seconds = static_cast<uint8_t>(time_i[5]);
  s.nanoseconds = static_cast<uint32_t>(time_i[6]) * 1000u;
}

}  // namespace qz::lidar

#endif
