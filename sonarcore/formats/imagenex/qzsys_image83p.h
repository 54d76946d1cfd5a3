/* sonarcore: the store of the DeltaT multibeam (formats 191 and 192) and its
 * system module.
 *
 * One store holds one ping of up to 480 beams or one comment: the header
 * fields of the 83P record, the raw range of each beam and the processed
 * soundings. It is a flat record without pointers, so a copy is a memcpy. */
#ifndef SONARCORE_FORMATS_PHASEMB_QZSYS_IMAGE83P_H
#define SONARCORE_FORMATS_PHASEMB_QZSYS_IMAGE83P_H

#include "sonarcore/qz_define.h"

#define QZSYS_IMAGE83P_BEAMS 480
#define QZSYS_IMAGE83P_COMMENT 248

QZ_EXTERN_C_BEGIN

typedef struct qzsys_image83p {
  int kind;
  int time_i[7];
  double time_d;
  int version;
  double nav_lat;
  double nav_long;
  int nav_speed; /* tenths of a knot */
  int nav_heading;
  int pitch; /* tenths of a degree plus 900 */
  int roll;  /* tenths of a degree plus 900 */
  int heading; /* tenths of a degree */
  int num_beams;
  int samples_per_beam;
  int sector_size;
  int start_angle;     /* hundredths of a degree, 18000 straight down */
  int angle_increment; /* hundredths of a degree */
  int acoustic_range;
  int acoustic_frequency;
  int sound_velocity; /* tenths of m/s */
  int range_resolution; /* mm per range count */
  int pulse_length;
  int profile_tilt_angle; /* degrees plus 180 */
  int rep_rate;
  int ping_number;
  int range[QZSYS_IMAGE83P_BEAMS];
  float sonar_depth;
  float heave;
  int num_proc_beams;
  double tt[QZSYS_IMAGE83P_BEAMS]; /* slant range, m */
  double angles[QZSYS_IMAGE83P_BEAMS];
  double angles_forward[QZSYS_IMAGE83P_BEAMS];
  float bath[QZSYS_IMAGE83P_BEAMS];
  float bathacrosstrack[QZSYS_IMAGE83P_BEAMS];
  float bathalongtrack[QZSYS_IMAGE83P_BEAMS];
  char beamflag[QZSYS_IMAGE83P_BEAMS];
  char comment[QZSYS_IMAGE83P_COMMENT];
} qzsys_image83p;

int qzsys_image83p_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_image83p_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_image83p_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                              int *nss, int *error);
int qzsys_image83p_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                           double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                           int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                           double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                           double *ssalongtrack, char *comment, int *error);
int qzsys_image83p_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                          double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                          int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                          const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                          const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error);
int qzsys_image83p_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                               double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                               double *draft, double *roll, double *pitch, double *heave, int *error);
int qzsys_image83p_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                              double navlon, double navlat, double speed, double heading, double draft, double roll,
                              double pitch, double heave, int *error);
int qzsys_image83p_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                    double *transducer_depth, double *altitude, int *error);
int qzsys_image83p_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                          double *angles, double *angles_forward, double *angles_null, double *heave,
                          double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_image83p_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                           int *error);
int qzsys_image83p_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

/* Drivers of formats 191 and 192. */
int qzr_alm_image83p(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_image83p(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_image83p(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_image83p(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_imagetvx(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_imagetvx(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_imagetvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_imagetvx(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
