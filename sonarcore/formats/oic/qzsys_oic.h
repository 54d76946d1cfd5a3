/* sonarcore: the store of OIC towed swath sonars (formats 141 and 142) and
 * its system module.
 *
 * One store holds one record: the fish header, up to eight channels of raw
 * samples (host byte order), the client text (comments travel there) and
 * the processed beam, amplitude and sidescan arrays. The arrays form three
 * groups with one allocated length each; a group only grows. */
#ifndef SONARCORE_FORMATS_PHASEMB_QZSYS_OIC_H
#define SONARCORE_FORMATS_PHASEMB_QZSYS_OIC_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

#define QZSYS_OIC_CHANNELS 8
/* Client text in a record can run to 255 bytes, but the store keeps 252. An inserted comment also
   needs its terminator here, so 300 characters are cut to 251 plus a zero. */
#define QZSYS_OIC_CLIENT 252
#define QZSYS_OIC_COMMENT_TYPE 255

QZ_EXTERN_C_BEGIN

typedef struct qzsys_oic_channel {
  /* In a record the eight offsets come first, as a block of their own, then eight 12-byte entries
     with the remaining fields, so this struct can't be read or written in one piece. */
  int32_t offset;
  uint8_t type; /* 0 sidescan, 1 angle, 2 multibeam */
  uint8_t side; /* 0 port, 1 starboard */
  /* Sets the bytes per sample (1, 2, 4, 4, 12) and so where the next channel starts; a survey
     record with an unknown code is refused. Integer heights in angle channels count decimetres,
     floats metres: a short of 123 is 12.3 m below the fish. */
  uint8_t size; /* 0 char, 1 short, 2 int, 3 float, 4 three floats */
  uint8_t empty;
  int32_t frequency;
  int32_t num_samples;
} qzsys_oic_channel;

typedef struct qzsys_oic {
  int32_t kind;
  uint8_t type; /* 255: comment */
  int32_t proc_status;
  int32_t data_size;
  uint8_t client_size;
  uint8_t fish_status;
  int8_t nav_used;
  int8_t nav_type; /* 2: fish_x, fish_y are longitude, latitude */
  int32_t utm_zone;
  float ship_x;
  float ship_y;
  float ship_course;
  /* Extracted speed is this times 3.6: 2.5 comes out as 9.0. */
  float ship_speed; /* m/s */
  int32_t sec;
  /* Inserting a time rounds to the nearest microsecond, and a fraction that rounds up to a whole
     second carries into sec, leaving 0 here. */
  int32_t usec;
  float spare_gain;
  float fish_heading;
  float fish_depth;
  /* Divided by a channel's num_samples it gives the across-track step: 50 over 100 samples is 0.5,
     putting height j at (j + 0.5) * 0.5 to its side. */
  float fish_range;
  float fish_pulse_width;
  float gain_c0;
  float gain_c1;
  float gain_c2;
  float fish_pitch;
  float fish_roll;
  float fish_yaw;
  float fish_x;
  float fish_y;
  float fish_layback;
  /* Locates the bottom sample in sidescan, trunc(2 * altitude * samples / velocity / period): 2 *
     10 * 1000 / 1500 / 0.2 gives 66. A negative altitude yields no pixels. */
  float fish_altitude;
  int32_t fish_altitude_samples;
  float fish_ping_period;
  float sound_velocity;
  /* A survey record needs 1 to 8; a comment claiming nine is still read, keeping eight. */
  int32_t num_chan;
  /* For two angle channels format 141 makes this 2 * max(port, starboard) + 1, counting positive
     heights: 10 and 8 give 21, with nadir at 10 and the two unused starboard beams flagged null. */
  int32_t beams_bath;
  /* Format 142 stores this many bytes of amplitudes, not floats: 12 means three values, and the
     other nine entries read 0. */
  int32_t beams_amp;
  int32_t bath_chan_port;
  int32_t bath_chan_stbd;
  int32_t pixels_ss;
  int32_t ss_chan_port;
  int32_t ss_chan_stbd;
  qzsys_oic_channel channel[QZSYS_OIC_CHANNELS];
  char client[QZSYS_OIC_CLIENT];
  int32_t rawsize[QZSYS_OIC_CHANNELS];
  /* The channel's num_samples must fit what this buffer holds, otherwise the write fails with
     QZ_ERROR_WRITE_FAIL and puts nothing in the file. */
  unsigned char *raw[QZSYS_OIC_CHANNELS];
  /* Because arrays are reused, a smaller ping must zero the entries it doesn't fill, or values of
     a fuller ping would show through. */
  int32_t beams_bath_alloc;
  int32_t beams_amp_alloc;
  int32_t pixels_ss_alloc;
  uint8_t *beamflag;
  float *bath;
  float *amp;
  float *bathacrosstrack;
  float *bathalongtrack;
  float *tt;
  /* Roll angle in degrees from acos(x / range), with port x negative: 90 is straight down, port
     lies above 90 and starboard below. */
  float *angle;
  float *ss;
  float *ssacrosstrack;
  float *ssalongtrack;
} qzsys_oic;

int qzsys_oic_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_oic_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_oic_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                         int *nss, int *error);
int qzsys_oic_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                      double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                      char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                      double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error);
int qzsys_oic_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                     double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                     const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                     const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                     const double *ssalongtrack, const char *comment, int *error);
int qzsys_oic_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                          double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                          double *draft, double *roll, double *pitch, double *heave, int *error);
int qzsys_oic_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                         double navlon, double navlat, double speed, double heading, double draft, double roll,
                         double pitch, double heave, int *error);
int qzsys_oic_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                               double *transducer_depth, double *altitude, int *error);
int qzsys_oic_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                              double altitude, int *error);
int qzsys_oic_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                     double *angles, double *angles_forward, double *angles_null, double *heave,
                     double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_oic_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                      int *error);
int qzsys_oic_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

/* Drivers of formats 141 and 142. */
int qzr_alm_oicgeoda(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_oicgeoda(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_oicgeoda(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_oicgeoda(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_oictovex(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_oictovex(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_oictovex(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_oictovex(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
