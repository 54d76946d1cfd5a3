/* sonarcore: the DSL AMS-120 store (formats 111 and 112) and its system
 * module.
 *
 * One record: a header, a BATH block of bathymetry bins and an AMP block of
 * amplitude samples, each split into port and starboard halves from nadir
 * outward, and a comment. With N bins and M samples a side, beam N - 1 - i
 * is port bin i and beam N + i starboard bin i; pixels alike with M. */
#ifndef SONARCORE_FORMATS_DSL_QZSYS_DSL_H
#define SONARCORE_FORMATS_DSL_QZSYS_DSL_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

#define QZSYS_DSL_BINS 1024    /* bathymetry bins a side */
#define QZSYS_DSL_SAMPLES 4096 /* amplitude samples a side */
#define QZSYS_DSL_COMMENT 80
#define QZSYS_DSL_SYNC 0x44534C20 /* "DSL " */
#define QZSYS_DSL_BATH 0x42415448 /* "BATH" */
#define QZSYS_DSL_AMP 0x414D5020  /* "AMP " */
#define QZSYS_DSL_COMM 0x434F4D4D /* "COMM" */

QZ_EXTERN_C_BEGIN

typedef struct qzsys_dsl {
  int kind;
  /* record header */
  int rec_type;
  int rec_len;
  int rec_hdr_len;
  int p_flags;
  int num_data_types;
  int ping;
  char sonar_cmd[4];
  char time_stamp[24];
  float nav_x;
  float nav_y;
  float depth;
  float heading;
  float pitch;
  float roll;
  float alt;
  float ang_offset;
  int transmit_pwr;
  int gain_port;
  int gain_starbd;
  float pulse_width;
  int swath_width;
  char side;
  char swapped;
  int tv_sec;
  int tv_usec;
  int16_t digitalinterface;
  int16_t reserved[5];
  /* BATH block */
  int bat_type;
  int bat_len;
  int bat_hdr_len;
  int bat_num_bins;
  float bat_sampleSize;
  int bat_p_flags;
  float bat_max_range;
  int bat_future[9];
  float bat_port[QZSYS_DSL_BINS]; /* > 0 depth, < 0 flagged, 0 none */
  float bat_starbd[QZSYS_DSL_BINS];
  /* AMP block */
  int amp_type;
  int amp_len;
  int amp_hdr_len;
  int amp_num_samp;
  float amp_sampleSize;
  int amp_p_flags;
  float amp_max_range;
  int amp_channel;
  int amp_future[8];
  float amp_port[QZSYS_DSL_SAMPLES];
  float amp_starbd[QZSYS_DSL_SAMPLES];
  char comment[QZSYS_DSL_COMMENT];
} qzsys_dsl;

QZ_EXPORT int qzsys_dsl_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_dsl_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_dsl_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                   int *nss, int *error);
QZ_EXPORT int qzsys_dsl_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_dsl_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                               double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                               int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                               const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                               const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                               int *error);
QZ_EXPORT int qzsys_dsl_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                               double *ttimes, double *angles, double *angles_forward, double *angles_null,
                               double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_dsl_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                                int *error);
QZ_EXPORT int qzsys_dsl_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                         double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_dsl_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_dsl_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading,
                                   double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_dsl_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

QZ_EXTERN_C_END

#endif
