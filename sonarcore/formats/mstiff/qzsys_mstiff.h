/* Store of one MSTIFF sidescan ping (format 131, read only): time, the
 * navigation interpolated for the ping, altitude, range settings and up to
 * 1024 pixels with their across-track distances. Every record is survey
 * data. */
#ifndef SONARCORE_FORMATS_TOWED_QZSYS_MSTIFF_H
#define SONARCORE_FORMATS_TOWED_QZSYS_MSTIFF_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

#define QZSYS_MSTIFF_PIXELS 1024

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qzsys_mstiff {
  double time;        /* seconds since 1970 */
  double lat, lon;    /* degrees */
  double heading;     /* degrees, not wrapped */
  double course;      /* degrees */
  double speed;       /* as the fixes record it */
  double altitude;    /* m */
  double range;       /* slant range of one channel, m */
  double range_delay; /* slant range of a channel's first sample, m */
  double bin_size;    /* slant range of one sample, m */
  double reserved;
  double frequency; /* kHz, 0 when unknown */
  int32_t pixels_ss;
  unsigned char ss[QZSYS_MSTIFF_PIXELS];   /* port to starboard */
  double xtrack[QZSYS_MSTIFF_PIXELS];      /* m, negative to port */
} qzsys_mstiff;

QZ_EXPORT int qzsys_mstiff_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_mstiff_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_mstiff_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                      int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_mstiff_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                   double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                   int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                   double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                   double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_mstiff_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                  double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                  int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                  const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                  const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                  int *error);
QZ_EXPORT int qzsys_mstiff_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                       double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                       double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_mstiff_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                      double time_d, double navlon, double navlat, double speed, double heading,
                                      double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_mstiff_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                            double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_mstiff_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                  double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                  double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_mstiff_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   int *detects, int *error);
QZ_EXPORT int qzsys_mstiff_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
