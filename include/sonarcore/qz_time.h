/* sonarcore: time conversions, coordinate scale and longitude convention.
 *
 * time_i: year, month, day, hour, minute, second, microsecond.
 * time_j: year, day of year (1 = Jan 1), minute of day, second, microsecond.
 * time_d: seconds since 1970-01-01 00:00:00 UTC, no leap seconds.
 * Valid years are 1930 to 3000. These functions take no error argument:
 * they return 1, or 0 for an invalid input (outputs zeroed). */
#ifndef SONARCORE_QZ_TIME_H
#define SONARCORE_QZ_TIME_H

#include "qz_define.h"

#define QZ_TIME_YEAR_MIN 1930
#define QZ_TIME_YEAR_MAX 3000

/* Times at or below this mark a record without a valid time. */
#define QZ_TIME_D_UNSET (-2209075200.0)

/* Date string "yyyy/mm/dd hh:mm:ss.uuuuuu" plus NUL */
#define QZ_DATE_STRING_LENGTH 27

QZ_EXTERN_C_BEGIN

QZ_EXPORT int qz_get_time(int verbose, const int time_i[7], double *time_d);
QZ_EXPORT int qz_get_date(int verbose, double time_d, int time_i[7]);
QZ_EXPORT int qz_get_date_string(int verbose, double time_d, char *string);
QZ_EXPORT int qz_get_jtime(int verbose, const int time_i[7], int time_j[5]);
QZ_EXPORT int qz_get_itime(int verbose, const int time_j[5], int time_i[7]);
QZ_EXPORT int qz_fix_y2k(int verbose, int year_short, int *year_long);
QZ_EXPORT int qz_unfix_y2k(int verbose, int year_long, int *year_short);

/* Degrees of longitude and latitude per metre east and north at a latitude.
 * Returns 0 and leaves both outputs alone when |latitude| > 90 or NaN. */
QZ_EXPORT int qz_coor_scale(int verbose, double latitude, double *mtodeglon, double *mtodeglat);

/* Moves a longitude by at most one turn into the range chosen by lonflip:
 * negative -360..0, zero -180..180, positive 0..360. */
QZ_EXPORT int qz_apply_lonflip(int verbose, int lonflip, double *longitude);

QZ_EXTERN_C_END

#endif
