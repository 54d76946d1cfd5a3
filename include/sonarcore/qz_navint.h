/* sonarcore: the descriptor's interpolation lists of asynchronous navigation,
 * attitude, heading, sensor depth and altitude.
 *
 * Each list keeps up to QZ_ASYNCH_SAVE_MAX time-ordered entries; a full list
 * drops its oldest entries. Single adds take an entry only when it is newer
 * than the last; the batch adds append without that test. Interpolation of
 * an empty list fails with QZ_ERROR_NOT_ENOUGH_DATA and zeroed outputs.
 * Navigation extrapolates beyond its ends from heading and speed, but not
 * further than the descriptor's time gap (timegap minutes, when positive):
 * beyond that it fails like an empty list. The other lists hold their end
 * values. A single add older than the last entry by more than the time gap
 * starts its list afresh. Speeds are in km/h, angles in degrees. */
#ifndef SONARCORE_QZ_NAVINT_H
#define SONARCORE_QZ_NAVINT_H

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

QZ_EXPORT int qz_navint_add(int verbose, void *sonarcore_ptr, double time_d, double lon_easting,
                            double lat_northing, int *error);
QZ_EXPORT int qz_navint_interp(int verbose, void *sonarcore_ptr, double time_d, double heading, double rawspeed,
                               double *lon, double *lat, double *speed, int *error);
QZ_EXPORT int qz_navint_prjinterp(int verbose, void *sonarcore_ptr, double time_d, double heading,
                                  double rawspeed, double *easting, double *northing, double *speed, int *error);

QZ_EXPORT int qz_attint_add(int verbose, void *sonarcore_ptr, double time_d, double heave, double roll,
                            double pitch, int *error);
QZ_EXPORT int qz_attint_nadd(int verbose, void *sonarcore_ptr, int nsamples, const double *time_d,
                             const double *heave, const double *roll, const double *pitch, int *error);
QZ_EXPORT int qz_attint_interp(int verbose, void *sonarcore_ptr, double time_d, double *heave, double *roll,
                               double *pitch, int *error);

QZ_EXPORT int qz_hedint_add(int verbose, void *sonarcore_ptr, double time_d, double heading, int *error);
QZ_EXPORT int qz_hedint_nadd(int verbose, void *sonarcore_ptr, int nsamples, const double *time_d,
                             const double *heading, int *error);
QZ_EXPORT int qz_hedint_interp(int verbose, void *sonarcore_ptr, double time_d, double *heading, int *error);

QZ_EXPORT int qz_depint_add(int verbose, void *sonarcore_ptr, double time_d, double sonardepth, int *error);
QZ_EXPORT int qz_depint_interp(int verbose, void *sonarcore_ptr, double time_d, double *sonardepth, int *error);

QZ_EXPORT int qz_altint_add(int verbose, void *sonarcore_ptr, double time_d, double altitude, int *error);
QZ_EXPORT int qz_altint_interp(int verbose, void *sonarcore_ptr, double time_d, double *altitude, int *error);

QZ_EXTERN_C_END

#endif
