/* sonarcore: the store of the 59-beam Hydrosweep DS echosounder (formats 21
 * to 26) and its system module.
 *
 * One store holds one record: a survey or calibration ping, a comment, a
 * mean sound velocity, a sound-velocity profile, a standby record or a
 * navigation-source record (kind). Beam 0 is the outermost port beam, beam
 * 29 the vertical one, beam 58 the outermost starboard beam. Depths and
 * across-track distances are counts of depth_scale metres; a negative depth
 * is a flagged sounding, 0 no sounding.
 *
 * The field list (names, order, types and array sizes) is read field by
 * field by programs outside the library; keep it as it is.
 *
 * The functions are the driver slots of formats 21 to 26 (qz_io.h gives the
 * argument lists); programs normally reach them through the record access
 * functions. */
#ifndef SONARCORE_QZSYS_HSDS_H
#define SONARCORE_QZSYS_HSDS_H

#include "qz_define.h"

#define QZSYS_HSDS_BEAMS 59
#define QZSYS_HSDS_CENTER_BEAM 29
#define QZSYS_HSDS_GROUPS 16
#define QZSYS_HSDS_GYROS 11
#define QZSYS_HSDS_PROFILE_MAX 30
#define QZSYS_HSDS_SENSORS_LENGTH 10
#define QZSYS_HSDS_COMMENT_LENGTH 200 /* 199 characters + NUL */

QZ_EXTERN_C_BEGIN

typedef struct qzsys_hsds {
  int kind; /* QZ_DATA_* */
  double longitude;
  double latitude;
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  int alt_minute;
  int alt_second;
  double course_true;
  double speed_transverse;
  double speed; /* m/s */
  char speed_reference[2];
  double pitch;
  int track;
  double depth_center; /* m; negative when the centre beam is flagged */
  double depth_scale;  /* m per count of depth and distance */
  int spare;
  int distance[QZSYS_HSDS_BEAMS];
  int depth[QZSYS_HSDS_BEAMS]; /* > 0 good, < 0 flagged, 0 none */
  double course_ground;
  double speed_ground;
  double heave;
  double roll;
  double time_center;
  double time_scale; /* s per count of travel_time */
  int travel_time[QZSYS_HSDS_BEAMS];
  double gyro_heading[QZSYS_HSDS_GYROS];
  char mode[2];
  int trans_strbd;
  int trans_vert;
  int trans_port;
  int pulse_len_strbd;
  int pulse_len_vert;
  int pulse_len_port;
  int gain_start;
  int r_comp_factor;
  int comp_start;
  int increase_start;
  int tvc_near;
  int tvc_far;
  int increase_int_near;
  int increase_int_far;
  int gain_center;
  double filter_gain;
  int amplitude_center;
  int echo_dur_center;
  int echo_scal_center;
  int gain[QZSYS_HSDS_GROUPS]; /* beam k is in group (k + 2) / 4 */
  int amplitude[QZSYS_HSDS_BEAMS];
  int echo_scale[QZSYS_HSDS_GROUPS];
  int echo_duration[QZSYS_HSDS_BEAMS];
  double draught;
  double mean_velocity;
  double keel_velocity;
  double tide;
  int num_vel; /* 0 to 30 */
  double water_depth[QZSYS_HSDS_PROFILE_MAX];
  double velocity[QZSYS_HSDS_PROFILE_MAX];
  double pos_corr_x;
  double pos_corr_y;
  char sensors[QZSYS_HSDS_SENSORS_LENGTH];
  char comment[QZSYS_HSDS_COMMENT_LENGTH];
  double back_scale; /* <= 0 is taken as 1.0 */
  int back[QZSYS_HSDS_BEAMS];
} qzsys_hsds;

QZ_EXPORT int qzsys_hsds_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_hsds_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_hsds_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                    int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_hsds_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                 double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                 int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                 double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                 double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_hsds_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                int *error);
QZ_EXPORT int qzsys_hsds_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_hsds_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                 int *detects, int *error);
QZ_EXPORT int qzsys_hsds_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                          double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_hsds_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                     double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                     double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_hsds_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                    double time_d, double navlon, double navlat, double speed, double heading,
                                    double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_hsds_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                     double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_hsds_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                                    const double *velocity, int *error);
QZ_EXPORT int qzsys_hsds_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

QZ_EXTERN_C_END

#endif
