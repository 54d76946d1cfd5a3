/* Store of the prototype subsea swath-mapping lidar (system 35, format 231):
 * one record at a time, a scan of pulses (range and the two angles at which
 * each pulse left the scanner), the file header, a comment or one of four
 * asynchronous records. The pulse array belongs to the store. */
#ifndef SONARCORE_FORMATS_LIDAR_QZSYS_3DATDEPTHLIDAR_H
#define SONARCORE_FORMATS_LIDAR_QZSYS_3DATDEPTHLIDAR_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

/* Size of the comment field with its NUL, so the text has at most 1943 characters. A buffer passed
   to extract for a comment needs this size. */
#define QZSYS_3DATDEPTHLIDAR_COMMENT 1944

#ifdef __cplusplus
extern "C" {
#endif

/* One pulse: what the scanner measured, and the time, navigation and bathymetry derived for it.
   copy duplicates the array byte by byte, so a member that owned memory would need handling there. */
typedef struct qzsys_3datdepthlidar_pulse {
  float range; /* m; 0.001 or less: no return */
  /* insert limits amplitudes to the range of this type and drops fractions. */
  int16_t amplitude;
  float snr;
  float cross_track_angle;   /* degrees */
  float forward_track_angle; /* degrees */
  float cross_track_offset;  /* m */
  float forward_track_offset;
  /* Unsigned, so a pulse is never earlier than its scan. It sets the time at which navigation is
     interpolated and the distance moved along track. */
  uint32_t pulse_time_offset; /* microseconds after the scan time */
  uint8_t saturated;
  /* Seconds; preprocess sets it to the scan time plus pulse_time_offset * 1.0e-6. */
  double time_d;
  /* calculatebathymetry sets this from the range alone; insert replaces it with the caller's flag. */
  uint8_t beamflag;
  double acrosstrack; /* m from the scanner */
  double alongtrack;
  double depth; /* m below the scanner */
  /* Position, depth, heading and attitude at the pulse's own time. insert_nav shifts them by the
     same amounts as the scan's values, so differences between pulses are kept. */
  double navlon;
  double navlat;
  double sonardepth;
  float heading;
  float roll;
  float pitch;
} qzsys_3datdepthlidar_pulse;

/* copy transfers this structure with memcpy and then restores the target's own array, array count
   and room. Another owning pointer would need the same treatment there and a release in deall. */
typedef struct qzsys_3datdepthlidar {
  /* Decides which members below have a meaning, so it is tested before the scan or the comment is
     used. */
  int kind;
  uint16_t file_version;
  uint16_t sub_version; /* 1: records with ids; 0: bare scans */
  uint16_t scan_type;
  float cross_track_angle_start;
  float cross_track_angle_end;
  float forward_track_angle_start;
  float forward_track_angle_end;
  /* When 0, the product of the two counts that follow gives the beams of a scan. */
  uint16_t counts_per_scan;
  uint16_t counts_per_cross_track;
  uint16_t counts_per_forward_track;
  uint16_t scanner_efficiency;
  uint16_t scans_per_file;
  uint32_t scan_count;
  uint16_t record_id;
  int current_scan;

  /* These broken-down fields are the authority for the scan's time. A new time has to be written
     here, not just to time_d, or the extract functions will not see it. */
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint16_t days_since_jan_1;
  uint16_t hour;
  uint8_t minutes;
  uint8_t seconds;
  /* Finer than the microseconds of time_i, which is why insert leaves the fields alone when the
     time is unchanged. */
  uint32_t nanoseconds;
  double time_d;
  double navlon;
  double navlat;
  /* Depth of the sensor with heave already taken out by insert_nav; extract_nav returns it as
     draft. */
  double sonardepth;
  float heading;
  float roll;
  float pitch;
  float speed; /* km/h */
  int bathymetry_calculated;
  /* Pulses present in the current scan. It may differ from the count in the header, and loops
     limit it to num_pulses_alloc. */
  int num_pulses;
  int num_pulses_alloc; /* pulses the file header allows a scan */
  /* Null until an array is allocated. deall frees it, and copy gives the target an array of its
     own, so two stores never share one through copy. */
  qzsys_3datdepthlidar_pulse *pulse_records;
  int pulse_room; /* pulses pulse_records has room for, at least num_pulses_alloc */

  /* Not relied on alone when reading: extract also limits the length by the field size and by the
     first NUL. */
  uint16_t comment_len; /* bytes with the terminating NUL */
  char comment[QZSYS_3DATDEPTHLIDAR_COMMENT];

  /* The system module does not use these four arrays by name; copy carries them along with the
     structure. */
  double nav_record[3];
  double attitude_record[4];
  double heading_record[2];
  double sensordepth_record[2];
} qzsys_3datdepthlidar;

/* On success *store_ptr receives a zeroed store with default header values, to be released with
   deall. */
QZ_EXPORT int qzsys_3datdepthlidar_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_3datdepthlidar_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_3datdepthlidar_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                              int *namp, int *nss, int *error);
/* platform_ptr may be null; store_ptr and preprocess_pars_ptr may not. The call recalculates the
   bathymetry as its last step. */
QZ_EXPORT int qzsys_3datdepthlidar_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                              void *preprocess_pars_ptr, int *error);
/* Size the beam arrays by the count from dimensions. The sidescan arrays are not touched, and the
   comment buffer is written only for a comment record. */
QZ_EXPORT int qzsys_3datdepthlidar_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                           double *time_d, double *navlon, double *navlat, double *speed,
                                           double *heading, int *nbath, int *namp, int *nss, char *beamflag,
                                           double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                                           double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment,
                                           int *error);
QZ_EXPORT int qzsys_3datdepthlidar_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind,
                                          const int time_i[7], double time_d, double navlon, double navlat,
                                          double speed, double heading, int nbath, int namp, int nss,
                                          const char *beamflag, const double *bath, const double *amp,
                                          const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                          const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                          int *error);
QZ_EXPORT int qzsys_3datdepthlidar_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                               int time_i[7], double *time_d, double *navlon, double *navlat,
                                               double *speed, double *heading, double *draft, double *roll,
                                               double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_3datdepthlidar_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                              double time_d, double navlon, double navlat, double speed, double heading,
                                              double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_3datdepthlidar_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                    double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_3datdepthlidar_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                               double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_3datdepthlidar_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp,
                                              const double *depth, const double *velocity, int *error);
QZ_EXPORT int qzsys_3datdepthlidar_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                          double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                          double *heave, double *alongtrack_offset, double *draft, double *ssv,
                                          int *error);
QZ_EXPORT int qzsys_3datdepthlidar_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                           int *detects, int *error);
/* copy_ptr must already be a store made by alloc, because its pulse array and room are read and
   used again. */
QZ_EXPORT int qzsys_3datdepthlidar_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
QZ_EXPORT int qzsys_3datdepthlidar_calculatebathymetry(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
/* Writes to stderr at every verbose level; insert calls it from level 4 on. */
QZ_EXPORT int qzsys_3datdepthlidar_print_store(int verbose, void *store_ptr, int *error);

/* Format 231 driver slots. */
QZ_EXPORT int qzr_alm_3ddepthp(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_3ddepthp(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_3ddepthp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_3ddepthp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
