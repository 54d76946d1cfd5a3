/* sonarcore: the store of the compact generic swath format (formats 71 and
 * 72) and its system module.
 *
 * One store holds one survey ping or one comment. Depths are kept relative
 * to the transducer (sonardepth) as 16-bit counts of a per-ping depth_scale;
 * across- and along-track distances share a per-ping distance_scale; sidescan
 * is count x 2^ss_scalepower, count 0 meaning no sample. The absolute depth
 * of beam i is bath[i] * depth_scale + sonardepth.
 *
 * The functions are the driver slots of formats 71 and 72 (qz_io.h gives the
 * argument lists); programs normally reach them through the record access
 * functions. A program that fills a store directly keeps the invariants:
 * every array holds at least its *_alloc elements and each count is at most
 * its allocated length. */
#ifndef SONARCORE_QZSYS_VRTAIH_H
#define SONARCORE_QZSYS_VRTAIH_H

#include "qz_define.h"

#define QZSYS_VRTAIH_COMMENT_LENGTH 200 /* 199 characters + NUL */

QZ_EXTERN_C_BEGIN

typedef struct qzsys_vrtaih {
  int kind;          /* QZ_DATA_DATA, QZ_DATA_COMMENT, any inserted kind; 0 after an unreadable record */
  double time_d;     /* seconds since 1970 */
  double longitude;  /* degrees */
  double latitude;   /* degrees */
  double sonardepth; /* transducer depth, m, positive down; reference of all depths */
  double altitude;   /* transducer height above the bottom, m; <= 0: none given */
  float heading;     /* degrees */
  float speed;       /* km/h */
  float roll;        /* degrees */
  float pitch;       /* degrees */
  float heave;       /* m */
  float beam_xwidth; /* across-track beam width, degrees; 0: none given */
  float beam_lwidth; /* along-track beam width, degrees; 0: none given */
  int beams_bath;
  int beams_amp; /* amplitude j belongs to beam j */
  int pixels_ss;
  int sensorhead;
  int beams_bath_alloc; /* length of beamflag, bath, bath_acrosstrack, bath_alongtrack */
  int beams_amp_alloc;  /* length of amp */
  int pixels_ss_alloc;  /* length of ss, ss_acrosstrack, ss_alongtrack */
  float depth_scale;    /* m per count of bath */
  float distance_scale; /* m per count of every distance */
  int8_t ss_scalepower; /* sidescan value = count * 2^ss_scalepower */
  uint8_t ss_type;
  uint8_t imagery_type;
  uint8_t topo_type; /* sonar type; 0 lets the sonartype slot derive one */
  unsigned char *beamflag;
  int16_t *bath;
  int16_t *amp;
  int16_t *bath_acrosstrack;
  int16_t *bath_alongtrack;
  int16_t *ss;
  int16_t *ss_acrosstrack;
  int16_t *ss_alongtrack;
  char comment[QZSYS_VRTAIH_COMMENT_LENGTH];
} qzsys_vrtaih;

QZ_EXPORT int qzsys_vrtaih_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_vrtaih_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_vrtaih_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                      int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_vrtaih_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qzsys_vrtaih_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);
QZ_EXPORT int qzsys_vrtaih_sensorhead(int verbose, void *sonarcore_ptr, void *store_ptr, int *sensorhead, int *error);
QZ_EXPORT int qzsys_vrtaih_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                   double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                   int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                   double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                   double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_vrtaih_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                  double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                  int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                  const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                  const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                  int *error);
QZ_EXPORT int qzsys_vrtaih_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                  double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                  double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_vrtaih_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   int *detects, int *error);
QZ_EXPORT int qzsys_vrtaih_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                            double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_vrtaih_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                           double altitude, int *error);
QZ_EXPORT int qzsys_vrtaih_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                       double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                       double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_vrtaih_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                      double time_d, double navlon, double navlat, double speed, double heading,
                                      double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_vrtaih_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

QZ_EXTERN_C_END

#endif
