// Datagram time (date yyyymmdd, milliseconds since midnight) to the
// library's seven-integer time and seconds since 1970, and back.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZSYS_SIMRAD3_TIME_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZSYS_SIMRAD3_TIME_HPP

#include "sonarcore/qz_time.h"

namespace qz::simrad3 {

inline void time_fields(int date, int msec, int time_i[7]) {
  time_i[0] = date / 10000;
  time_i[1] = (date / 100) % 100;
  time_i[2] = date % 100;
  time_i[3] = msec / 3600000;
  time_i[4] = (msec / 60000) % 60;
  time_i[5] = (msec / 1000) % 60;
  time_i[6] = (msec % 1000) * 1000;
}

inline double time_of(int verbose, int date, int msec) {
  int time_i[7];
  time_fields(date, msec, time_i);
  double t = 0.0;
  qz_get_time(verbose, time_i, &t);
  return t;
}

inline int date_of(const int time_i[7]) {
  return time_i[0] * 10000 + time_i[1] * 100 + time_i[2];
}

inline int msec_of(const int time_i[7]) {
  return static_cast<int>((time_i[3] * 3600 + time_i[4] * 60 + time_i[5]) * 1000 + time_i[6] * 0.001);
}

}  // namespace qz::simrad3

#endif
