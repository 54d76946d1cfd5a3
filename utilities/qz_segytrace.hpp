// Time, position and elevation factor of a SEG-Y trace header, as the SEG-Y
// utilities derive them.
#ifndef UTILITIES_QZ_SEGYTRACE_HPP
#define UTILITIES_QZ_SEGYTRACE_HPP

#include <cstdio>

#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qzsegy {

// Opens a SEG-Y file for reading; on failure reports it as the utilities do,
// releases what the open left behind and returns false with *error set.
inline bool open_for_reading(int verbose, const char *file, void **segy, char *text_header,
                             qz_segyfileheader *file_header, int *error) {
  if (qz_segy_read_init(verbose, file, segy, text_header, file_header, error) == QZ_SUCCESS) return true;
  const char *message = nullptr;
  qz_error(verbose, *error, &message);
  std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_segy_read_init>:\n%s\n", message);
  std::fprintf(stderr, "\nSEGY File <%s> not initialized for reading\n", file);
  int close_error = 0;
  qz_segy_close(verbose, segy, &close_error);
  qz_freed(verbose, __FILE__, __LINE__, segy, &close_error);
  return false;
}

// The trace loop ends at the end of the file or at a read that failed; a
// failure is reported as the utilities do and ends the run, not taken for
// the end of the traces.
inline bool read_failed(int error) {
  if (error <= QZ_ERROR_NONE || error == QZ_ERROR_READ_EOF) return false;
  const char *message = nullptr;
  qz_error(0, error, &message);
  std::fprintf(stderr, "\nSONARCORE Error returned from function <qz_segy_read_trace>:\n%s\n", message);
  return true;
}

// Header scalars: a positive one multiplies, a negative one divides, 0 zeroes.
inline double scalar_factor(int scalar) {
  if (scalar > 0) return scalar;
  if (scalar < 0) return 1.0 / -scalar;
  return 0.0;
}

struct TraceInfo {
  int time_i[7] = {};
  int time_j[5] = {};
  double time_d = 0.0;
  double lon = 0.0;
  double lat = 0.0;
  double elev_factor = 0.0;
};

inline TraceInfo derive(const qz_segytraceheader &h, int lonflip) {
  TraceInfo t;
  t.time_j[0] = h.year;
  t.time_j[1] = h.day_of_yr;
  t.time_j[2] = 60 * h.hour + h.min;
  t.time_j[3] = h.sec;
  t.time_j[4] = 1000 * h.mils;
  qz_get_itime(0, t.time_j, t.time_i);
  qz_get_time(0, t.time_i, &t.time_d);
  // Coordinates are taken as arc-seconds whatever coord_units says.
  const double factor = scalar_factor(h.coord_scalar) / 3600.0;
  t.lon = factor * (h.src_long != 0 ? h.src_long : h.grp_long);
  t.lat = factor * (h.src_lat != 0 ? h.src_lat : h.grp_lat);
  qz_apply_lonflip(0, lonflip, &t.lon);
  t.elev_factor = scalar_factor(h.elev_scalar);
  return t;
}

}  // namespace qzsegy

#endif
