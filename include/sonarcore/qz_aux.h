/* Ancillary time series read from text files (navigation, sensor depth,
 * altitude, heading, attitude, sound speed, time shift), time latency and
 * a Gaussian time filter.
 *
 * Each loader fills caller-owned parallel arrays of doubles: *num entries
 * are loaded into arrays that hold *alloc entries. The arrays are passed by
 * the address of the caller's pointer; when the file has more lines than
 * *alloc the loader replaces them by tracked allocations (releasing the old
 * ones through the tracked allocator) and updates *alloc. The caller frees
 * them with qz_freed. Loaded times are strictly increasing: lines that do
 * not parse, and lines not newer than the last one taken, are dropped.
 *
 * Line formats (merge_*_format):
 *   1  time_d value(s)                     (all loaders)
 *   2  year month day hour minute second value(s)      (all)
 *   3  year yday hour minute second value(s)            (all)
 *   4  year yday minute_of_day second value(s)          (all)
 *   5  fixed columns, degrees and minutes  (navigation)
 *   6  NMEA 0183 ZDA/UNX/DAT time with GLL positions   (navigation)
 *   7  NMEA 0183 ZDA/UNX/DAT time with GGA positions   (navigation)
 *   8  fixed columns, day-month-year       (navigation)
 *   9  fast navigation lines of fifteen numbers (navigation, sensor depth,
 *      heading, attitude)
 *   10 ISO 8601 time, longitude, latitude  (navigation)
 * Navigation values are lon, lat[, speed]; attitude values roll, pitch,
 * heave. Failures: error 2 when the file cannot be opened, 1 when memory
 * cannot be had; num, alloc and the arrays are then unchanged. */
#ifndef SONARCORE_QZ_AUX_H
#define SONARCORE_QZ_AUX_H

#include "qz_define.h"

/* time_latency_mode of qz_apply_time_latency */
#define QZ_TIME_LATENCY_NONE 0
#define QZ_TIME_LATENCY_STATIC 1
#define QZ_TIME_LATENCY_MODEL 2

QZ_EXTERN_C_BEGIN

QZ_EXPORT int qz_loadnavdata(int verbose, const char *merge_nav_file, int merge_nav_format, int merge_nav_lonflip,
                             int *merge_nav_num, int *merge_nav_alloc, double **merge_nav_time_d,
                             double **merge_nav_lon, double **merge_nav_lat, double **merge_nav_speed, int *error);
QZ_EXPORT int qz_loadsensordepthdata(int verbose, const char *merge_sensordepth_file, int merge_sensordepth_format,
                                     int *merge_sensordepth_num, int *merge_sensordepth_alloc,
                                     double **merge_sensordepth_time_d, double **merge_sensordepth_sensordepth,
                                     int *error);
QZ_EXPORT int qz_loadaltitudedata(int verbose, const char *merge_altitude_file, int merge_altitude_format,
                                  int *merge_altitude_num, int *merge_altitude_alloc, double **merge_altitude_time_d,
                                  double **merge_altitude_altitude, int *error);
QZ_EXPORT int qz_loadheadingdata(int verbose, const char *merge_heading_file, int merge_heading_format,
                                 int *merge_heading_num, int *merge_heading_alloc, double **merge_heading_time_d,
                                 double **merge_heading_heading, int *error);
QZ_EXPORT int qz_loadattitudedata(int verbose, const char *merge_attitude_file, int merge_attitude_format,
                                  int *merge_attitude_num, int *merge_attitude_alloc, double **merge_attitude_time_d,
                                  double **merge_attitude_roll, double **merge_attitude_pitch,
                                  double **merge_attitude_heave, int *error);
QZ_EXPORT int qz_loadsoundspeeddata(int verbose, const char *merge_soundspeed_file, int merge_soundspeed_format,
                                    int *merge_soundspeed_num, int *merge_soundspeed_alloc,
                                    double **merge_soundspeed_time_d, double **merge_soundspeed_soundspeed, int *error);
QZ_EXPORT int qz_loadtimeshiftdata(int verbose, const char *merge_timeshift_file, int merge_timeshift_format,
                                   int *merge_timeshift_num, int *merge_timeshift_alloc,
                                   double **merge_timeshift_time_d, double **merge_timeshift_timeshift, int *error);

/* Moves every time earlier by its latency: mode 1 a static value, mode 2
 * the latency interpolated in time from a table (held at its ends), other
 * modes nothing. Returns 1; error untouched. */
QZ_EXPORT int qz_apply_time_latency(int verbose, int data_num, double *data_time_d, int time_latency_mode,
                                    double time_latency_static, int time_latency_num, const double *time_latency_time_d,
                                    const double *time_latency_value, int *error);

/* Gaussian smoothing in time (weights exp(-(dt / filter_length)^2) over
 * about four filter lengths on either side). Series without a time span,
 * and filter lengths of 0 or less, are left unchanged. */
QZ_EXPORT int qz_apply_time_filter(int verbose, int data_num, const double *data_time_d, double *data_value,
                                   double filter_length, int *error);

QZ_EXTERN_C_END

#endif
