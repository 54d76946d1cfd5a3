/* sonarcore: the Benthos SIS-1624 sidescan store (format 211) and its system
 * module.
 *
 * One ping: time, position and attitude, sensor offsets from the XTF file
 * header, the port channel's header values, the raw samples of both channels
 * in file order, and one sidescan pixel per raw sample (port first). The
 * format is read only: insert sets the kind and nothing else. */
#ifndef SONARCORE_FORMATS_TOWED_QZSYS_BENTHOS_H
#define SONARCORE_FORMATS_TOWED_QZSYS_BENTHOS_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

#define QZSYS_BENTHOS_SAMPLES 15360 /* raw samples a channel */
#define QZSYS_BENTHOS_PIXELS 30720  /* pixels of a ping, both channels */
#define QZSYS_BENTHOS_COMMENT 200

QZ_EXTERN_C_BEGIN

typedef struct qzsys_benthos {
  int kind;
  /* file header */
  float OffsetX, OffsetY, OffsetZ; /* OffsetZ is the draft */
  float NavigationLatency;
  float NavOffsetY, NavOffsetX, NavOffsetZ, NavOffsetYaw;
  float MRUOffsetY, MRUOffsetX, MRUOffsetZ, MRUOffsetPitch, MRUOffsetRoll;
  /* navigation record (never filled by the reader) */
  double nav_time_d;
  double nav_longitude, nav_latitude;
  float nav_heading;
  /* ping header attitude, as read */
  double AttitudeTimeTag;
  float SensorHeading, Heave, SensorRoll, SensorPitch;
  char comment[QZSYS_BENTHOS_COMMENT];
  /* ping */
  double time_d;
  double latitude;  /* degrees, or northing when the file is projected */
  double longitude; /* degrees, or easting */
  double speed;     /* km/h */
  double roll, pitch, heading;
  double heave;
  float SoundVelocity; /* half the sound speed */
  float sound_speed;
  float Pressure;
  float SensorDepth;
  float TimeDelay, TimeDuration;
  float bottom_time;
  float SlantRange, GroundRange;
  uint16_t Frequency;
  uint16_t port_initial_gain, stbd_initial_gain;
  uint16_t port_gain, stbd_gain;
  uint16_t port_count, stbd_count;
  uint16_t port_raw[QZSYS_BENTHOS_SAMPLES];
  uint16_t stbd_raw[QZSYS_BENTHOS_SAMPLES];
  int beams_bath;
  int pixels_ss;
  double pixel_size;
  double altitude;
  double ss[QZSYS_BENTHOS_PIXELS];
  double ss_acrosstrack[QZSYS_BENTHOS_PIXELS]; /* port negative */
  double ss_alongtrack[QZSYS_BENTHOS_PIXELS];
} qzsys_benthos;

QZ_EXPORT int qzsys_benthos_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_benthos_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_benthos_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                       int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_benthos_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                    double *bathacrosstrack, double *bathalongtrack, double *ss,
                                    double *ssacrosstrack, double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_benthos_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading,
                                   int nbath, int namp, int nss, const char *beamflag, const double *bath,
                                   const double *amp, const double *bathacrosstrack, const double *bathalongtrack,
                                   const double *ss, const double *ssacrosstrack, const double *ssalongtrack,
                                   const char *comment, int *error);
QZ_EXPORT int qzsys_benthos_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                        double *time_d, double *navlon, double *navlat, double *speed,
                                        double *heading, double *draft, double *roll, double *pitch, double *heave,
                                        int *error);
QZ_EXPORT int qzsys_benthos_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                       double time_d, double navlon, double navlat, double speed, double heading,
                                       double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_benthos_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_benthos_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                   double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_benthos_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
/* Rebuilds the pixels from the raw channels; called by the reader after each
 * ping. pixel_size and swath_width are in/out; a *_set of 0 lets the builder
 * compute them. */
QZ_EXPORT int qzsys_benthos_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set,
                                   double *pixel_size, int swath_width_set, double *swath_width, int *error);

/* Format 211 driver (read only: its write slot is the shared read-only stub). */
QZ_EXPORT int qzr_alm_xtfb1624(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_xtfb1624(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_xtfb1624(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_xtfb1624_rd_data(int verbose, void *sonarcore_ptr, int *error);

QZ_EXTERN_C_END

#endif
