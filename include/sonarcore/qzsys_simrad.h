/* sonarcore: the Simrad first-generation store (formats 51, 53 and 54) and
 * its system module.
 *
 * One store holds the latest start/stop/parameter text, position, sound
 * velocity profile and comment of an EM12S, EM12D, EM121 or EM1000 file; the
 * much larger survey record is attached only when the first survey ping
 * arrives. Integers keep the sonar's units (see the field comments); years
 * have two digits as in the files. */
#ifndef SONARCORE_QZSYS_SIMRAD_H
#define SONARCORE_QZSYS_SIMRAD_H

#include <stdint.h>

#include "qz_define.h"

#define QZSYS_SIMRAD_MAXBEAMS 121
#define QZSYS_SIMRAD_MAXRAWPIXELS 32000
#define QZSYS_SIMRAD_MAXPIXELS 1024
#define QZSYS_SIMRAD_MAXSVP 100
#define QZSYS_SIMRAD_COMMENT_LENGTH 80
#define QZSYS_SIMRAD_SPARE_LENGTH 128

/* Sonar codes (field sonar) */
#define QZSYS_SIMRAD_UNKNOWN 0
#define QZSYS_SIMRAD_EM12S 1
#define QZSYS_SIMRAD_EM12D 2
#define QZSYS_SIMRAD_EM100 3
#define QZSYS_SIMRAD_EM1000 4
#define QZSYS_SIMRAD_EM121 5

typedef struct qzsys_simrad_survey {
  int swath_id; /* 0 single head; -1 or +1 the sides of an EM12D */
  double longitude;
  double latitude;
  int ping_number;
  int beams_bath; /* at most 121 */
  int bath_mode;
  int bath_res; /* EM12: 1 high, 2 low */
  int bath_quality;
  int bath_num;
  int pulse_length; /* EM121, ms */
  int beam_width;   /* EM121, degrees */
  int power_level;  /* EM121, dB */
  int tx_status;
  int rx_status;
  int along_res; /* EM121, cm */
  int across_res;
  int depth_res;
  int range_res; /* EM121, 0.1 ms */
  int keel_depth;
  int heading; /* 0.1 degree (EM121: 0.01 degree) */
  int roll;    /* 0.01 degree */
  int pitch;   /* 0.01 degree */
  int xducer_pitch;
  int ping_heave; /* cm */
  int sound_vel;  /* 0.1 m/s */
  uint16_t bath[QZSYS_SIMRAD_MAXBEAMS];
  int16_t bath_acrosstrack[QZSYS_SIMRAD_MAXBEAMS];
  int16_t bath_alongtrack[QZSYS_SIMRAD_MAXBEAMS];
  int16_t tt[QZSYS_SIMRAD_MAXBEAMS];
  int8_t amp[QZSYS_SIMRAD_MAXBEAMS]; /* 0.5 dB */
  uint8_t quality[QZSYS_SIMRAD_MAXBEAMS];
  int8_t heave[QZSYS_SIMRAD_MAXBEAMS];
  char beamflag[QZSYS_SIMRAD_MAXBEAMS];
  int ss_contents; /* 0 none, 1 amplitudes, 2 amplitudes with phase */
  int ssraw_count;
  int ss_mode;
  int16_t beam_frequency[QZSYS_SIMRAD_MAXBEAMS];
  int16_t beam_samples[QZSYS_SIMRAD_MAXBEAMS];
  int16_t beam_center_sample[QZSYS_SIMRAD_MAXBEAMS];
  int16_t beam_start_sample[QZSYS_SIMRAD_MAXBEAMS];
  int8_t ssraw[QZSYS_SIMRAD_MAXRAWPIXELS]; /* 0.5 dB */
  int16_t ssraw_phase[QZSYS_SIMRAD_MAXRAWPIXELS];
  int pixel_size; /* cm */
  int pixels_ss;  /* 1024 with a swath, else 0 */
  int16_t ss[QZSYS_SIMRAD_MAXPIXELS]; /* 0.01 dB, 0 no value */
  int16_t ss_alongtrack[QZSYS_SIMRAD_MAXPIXELS];
} qzsys_simrad_survey;

typedef struct qzsys_simrad {
  int kind;
  int sonar;
  /* start, stop and parameter datagrams */
  int year, month, day, hour, minute, sec, centisecond;
  int pos_type;
  double pos_delay;
  double roll_offset, pitch_offset, heading_offset;
  double em100_td, em100_tx, em100_ty;
  double em12_td, em12_tx, em12_ty;
  double em1000_td, em1000_tx, em1000_ty;
  char spare[QZSYS_SIMRAD_SPARE_LENGTH];
  int survey_line;
  char comment[QZSYS_SIMRAD_COMMENT_LENGTH];
  /* position datagram */
  int pos_year, pos_month, pos_day, pos_hour, pos_minute, pos_sec, pos_centisecond;
  double latitude;
  double longitude;
  double utm_northing;
  double utm_easting;
  int utm_zone;
  double utm_zone_lon;
  int utm_system;
  int pos_quality;
  double speed; /* m/s */
  double line_heading;
  /* sound velocity profile */
  int svp_year, svp_month, svp_day, svp_hour, svp_minute, svp_sec, svp_centisecond;
  int svp_num;
  int svp_depth[QZSYS_SIMRAD_MAXSVP]; /* m */
  int svp_vel[QZSYS_SIMRAD_MAXSVP];   /* 0.1 m/s */
  /* survey ping */
  int ping_year, ping_month, ping_day, ping_hour, ping_minute, ping_sec, ping_centisecond;
  qzsys_simrad_survey *survey; /* owned; null until the first survey ping */
} qzsys_simrad;

#ifdef __cplusplus
extern "C" {
#endif

QZ_EXPORT int qzsys_simrad_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_simrad_survey_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_simrad_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                      int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_simrad_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

QZ_EXPORT int qzsys_simrad_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                   double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                   int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                   double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                   double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_simrad_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                  double time_d, double navlon, double navlat, double speed, double heading,
                                  int nbath, int namp, int nss, const char *beamflag, const double *bath,
                                  const double *amp, const double *bathacrosstrack, const double *bathalongtrack,
                                  const double *ss, const double *ssacrosstrack, const double *ssalongtrack,
                                  const char *comment, int *error);
QZ_EXPORT int qzsys_simrad_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                       double *time_d, double *navlon, double *navlat, double *speed,
                                       double *heading, double *draft, double *roll, double *pitch, double *heave,
                                       int *error);
QZ_EXPORT int qzsys_simrad_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                      double time_d, double navlon, double navlat, double speed, double heading,
                                      double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_simrad_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                            double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_simrad_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                       double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_simrad_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp,
                                      const double *depth, const double *velocity, int *error);

QZ_EXPORT int qzsys_simrad_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                  double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                  double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_simrad_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   int *detects, int *error);
QZ_EXPORT int qzsys_simrad_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                  int *pulses, int *error);
QZ_EXPORT int qzsys_simrad_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                                 double *pulse_length, double *receive_gain, int *error);
/* Hands out the ping's own beam-angle table (degrees); left as it was when
 * the ping has none. */
QZ_EXPORT int qzsys_simrad_beamangles(int verbose, void *store_ptr, char *interleave, int *nbeams,
                                      const double **angles_simrad, int *error);
QZ_EXPORT int qzsys_simrad_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set,
                                  double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                  int *error);

#ifdef __cplusplus
}
#endif

#endif
