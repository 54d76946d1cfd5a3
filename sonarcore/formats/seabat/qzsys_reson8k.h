/* Store of SeaBat 81xx pings read from XTF files (format 84): the SeaBat
 * range record, the raw sidescan of the matching sidescan packet, the
 * computed beams and a 1024-pixel sidescan swath. */
#ifndef SONARCORE_FORMATS_SEABAT_QZSYS_RESON8K_H
#define SONARCORE_FORMATS_SEABAT_QZSYS_RESON8K_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

/* Lays out one fixed-size record for a SeaBat ping and declares the C functions that work on it.
   The functions take the record through untyped pointers, so the compiler cannot tell it from
   another store and the caller has to pass the right one. The record keeps two layers side by
   side: raw integer counts in the sonar's own terms, and beams and pixels held as doubles with
   counts of their own. The limits here size its arrays, so changing one changes the layout for
   every user of the struct. */
#define QZSYS_RESON8K_MAXBEAMS 240
#define QZSYS_RESON8K_MAXRAWPIXELS 8192
/* The XTFR8101 entry of the attribute table repeats this 1024, and the 240 beams, as plain
   literals, so a new limit has to be entered in both places. */
#define QZSYS_RESON8K_MAXPIXELS 1024
#define QZSYS_RESON8K_MAXSVP 500
#define QZSYS_RESON8K_COMMENT_LENGTH 200

#ifdef __cplusplus
extern "C" {
#endif

/* The struct holds no pointers, so a byte copy duplicates a whole record. It takes about 60 KB,
   more than half of it the two raw sidescan arrays (2 x 8192 x 2 = 32768 bytes). */
typedef struct qzsys_reson8k {
  int32_t kind;
  float sonar_offset_x, sonar_offset_y, sonar_offset_z;
  float nav_latency;
  /* Here and in the mru group y comes before x, but in sonar_offset x comes first, so the groups
     cannot share one positional copy. */
  float nav_offset_y, nav_offset_x, nav_offset_z, nav_offset_yaw;
  float mru_offset_y, mru_offset_x, mru_offset_z, mru_offset_pitch, mru_offset_roll;
  double nav_time_d, nav_longitude, nav_latitude;
  float nav_heading;
  double att_timetag;
  float att_heading, att_heave, att_roll, att_pitch;
  char comment[QZSYS_RESON8K_COMMENT_LENGTH];
  int32_t svp_num;
  float svp_depth[QZSYS_RESON8K_MAXSVP];
  float svp_velocity[QZSYS_RESON8K_MAXSVP];
  double time_d;
  double ping_latency;
  double latitude, longitude;
  double speed;
  double roll, pitch, heading, heave;
  /* From here to beam_count the fields follow the order of a type 24 range record. That record is
     packed and big-endian while the compiler may pad this struct, so it has to be decoded field by
     field. */
  uint8_t packet_type, packet_subtype;
  uint16_t latency;
  int32_t Seconds, Millisecs;
  int32_t ping_number, sonar_id;
  uint16_t sonar_model, frequency, velocity, sample_rate, ping_rate, range_set, power, gain, extra_word;
  uint8_t tvg_spread, tvg_absorp, projector_type, projector_beam_width;
  uint16_t beam_width_num, beam_width_denom;
  int16_t projector_angle;
  uint16_t min_range, max_range, min_depth, max_depth;
  uint8_t filters_active;
  int16_t temperature;
  int16_t beam_count;
  uint16_t range[QZSYS_RESON8K_MAXBEAMS];
  /* Two beams share a byte in the range record, the even one in the low four bits. For 240 beams
     (240 + 1) / 2 gives 120 bytes, and the last + 1 leaves one spare. */
  uint8_t quality[(QZSYS_RESON8K_MAXBEAMS + 1) / 2 + 1];
  uint16_t intensity[QZSYS_RESON8K_MAXBEAMS];
  float ss_timedelay, ss_timeduration;
  /* The type can count to 65535 but the arrays end at 8192, so a count from a file has to be
     limited before it is used as an index. */
  uint16_t ss_num_port, ss_num_stbd;
  uint16_t ss_port[QZSYS_RESON8K_MAXRAWPIXELS];
  uint16_t ss_stbd[QZSYS_RESON8K_MAXRAWPIXELS];
  int32_t beams_bath, beams_amp, pixels_ss;
  double pixel_size;
  uint8_t beamflag[QZSYS_RESON8K_MAXBEAMS];
  double bath[QZSYS_RESON8K_MAXBEAMS];
  double bath_acrosstrack[QZSYS_RESON8K_MAXBEAMS];
  double bath_alongtrack[QZSYS_RESON8K_MAXBEAMS];
  double ss[QZSYS_RESON8K_MAXPIXELS];
  double ss_alongtrack[QZSYS_RESON8K_MAXPIXELS];
} qzsys_reson8k;

int qzsys_reson8k_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_reson8k_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_reson8k_dimensions(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                             int *error);
int qzsys_reson8k_copy(int verbose, void *qz_ptr, void *store_ptr, void *copy_ptr, int *error);
/* No array lengths are passed, so the caller's arrays need room for the largest ping: 240 beams
   and 1024 pixels. */
int qzsys_reson8k_extract(int verbose, void *qz_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                          int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                          double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                          char *comment, int *error);
int qzsys_reson8k_insert(int verbose, void *qz_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                         double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                         const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                         const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                         const double *ssalongtrack, const char *comment, int *error);
int qzsys_reson8k_extract_nav(int verbose, void *qz_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                              double *navlon, double *navlat, double *speed, double *heading, double *draft,
                              double *roll, double *pitch, double *heave, int *error);
int qzsys_reson8k_insert_nav(int verbose, void *qz_ptr, void *store_ptr, const int time_i[7], double time_d,
                             double navlon, double navlat, double speed, double heading, double draft, double roll,
                             double pitch, double heave, int *error);
int qzsys_reson8k_extract_altitude(int verbose, void *qz_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                   double *altitude, int *error);
int qzsys_reson8k_extract_svp(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                              double *velocity, int *error);
int qzsys_reson8k_insert_svp(int verbose, void *qz_ptr, void *store_ptr, int nsvp, const double *depth,
                             const double *velocity, int *error);
int qzsys_reson8k_ttimes(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                         double *angles, double *angles_forward, double *angles_null, double *heave,
                         double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_reson8k_detects(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                          int *error);
/* Alone among the functions here, this one fills no driver slot of the XTF format, so it is
   reached by a direct call. */
int qzsys_reson8k_makess(int verbose, void *qz_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                         int swath_width_set, double *swath_width, int *error);

#ifdef __cplusplus
}
#endif

#endif
