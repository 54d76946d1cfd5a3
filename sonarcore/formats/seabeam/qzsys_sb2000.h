/* Store of SeaBeam 2000 data as formats 32 (bathymetry) and 33 (sidescan)
 * carry it: a copy of the labelled record's header and one area per record
 * body, and the system module's slot functions. */
#ifndef SONARCORE_FORMATS_SEABEAM_QZSYS_SB2000_H
#define SONARCORE_FORMATS_SEABEAM_QZSYS_SB2000_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

/* Length of bath and across_track, and the upper limit that insert and the reading functions apply
   to the beam count. */
#define QZSYS_SB2000_BEAMS 121
/* Counts pixels, not bytes: the limit is the same for one-byte and two-byte pixels. */
#define QZSYS_SB2000_PIXELS 2000
#define QZSYS_SB2000_SVP 30
/* Includes the terminating NUL, so 249 characters of text fit. */
#define QZSYS_SB2000_COMMENT_LENGTH 250
/* Marks a missing pixel on the library side; in the store the same pixel is a raw 0. */
#define QZSYS_SB2000_SS_NULL (-1000000000.0)

#ifdef __cplusplus
extern "C" {
#endif

/* A flat record without pointers, so it can be copied as one block of bytes. Its areas share one
   struct rather than a union, so inserting a comment leaves the beams and pixels of the previous
   ping in place. */
typedef struct qzsys_sb2000 {
  /* Decides which areas are meaningful; readers have to test it before they use counts or arrays. */
  int32_t kind;
  /* record header */
  int16_t year, day, min, sec; /* sec in hundredths */
  /* Longitude is written in the range above -180 up to 180 degrees, which keeps the scaled value
     within 32 bits. */
  int32_t lat, lon;            /* 1e-7 degree */
  int16_t heading;             /* 0.1 degree */
  /* The speed field is multiplied by 0.00185 on reading and by 540 on writing. */
  int16_t course, speed, speed_ps, quality;
  /* For a comment, data_size is the text length plus one for the NUL, and sensor_size is 0. */
  uint16_t sensor_size, data_size;
  char speed_ref[2], sensor_type[2], data_type[2];
  /* bathymetry sensor block */
  int16_t pitch, roll; /* 0.01 degree */
  int16_t gain, correction, surface_vel, pulse_width, attenuation, spare1, spare2;
  char mode[2], data_correction[2], ssv_source[2];
  /* sound-velocity profile */
  int32_t svp_mean;
  int16_t svp_number, svp_spare;
  int16_t svp_depth[QZSYS_SB2000_SVP];
  int16_t svp_vel[QZSYS_SB2000_SVP];
  int16_t vru1, vru1_port, vru1_forward, vru1_vert;
  int16_t vru2, vru2_port, vru2_forward, vru2_vert;
  int16_t pitch_bias, roll_bias;
  char vru[8];
  /* bathymetry */
  int16_t beams_bath, scale_factor;
  /* Positive is an unflagged depth, negative a flagged one, 0 a null beam; code that changes a
     depth must keep its sign. */
  int16_t bath[QZSYS_SB2000_BEAMS];
  /* Runs parallel to bath, index by index. */
  int16_t across_track[QZSYS_SB2000_BEAMS];
  char comment[QZSYS_SB2000_COMMENT_LENGTH];
  /* sidescan header and pixels */
  int32_t ping_number;
  /* The position of pixel i is (i - pixels_ss / 2) * pixel_size. */
  int16_t ping_length, pixel_size, ss_min, ss_max, sample_rate, start_time, tot_slice, pixels_ss;
  char spare_ss[12];
  /* Must be set before pixels are inserted or extracted, as both choose the layout by it. */
  char sidescan_type; /* 'G' one byte per pixel, 'R' two */
  /* With type 'G' this memory is used as a plain byte array, so ss[i] is then not pixel i. */
  uint16_t ss[QZSYS_SB2000_PIXELS];
} qzsys_sb2000;

QZ_EXPORT int qzsys_sb2000_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_sb2000_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* Tells a caller how many entries extract will fill for the current record. */
QZ_EXPORT int qzsys_sb2000_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                      int *namp, int *nss, int *error);
/* The arrays need room for the counts that dimensions reports, at most 121 beams and 2000 pixels,
   and comment needs 250 bytes. */
QZ_EXPORT int qzsys_sb2000_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                   double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                   int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                   double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                   double *ssalongtrack, char *comment, int *error);
/* Larger counts are cut to the store's limits without an error. */
QZ_EXPORT int qzsys_sb2000_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                  double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                  int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                  const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                  const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                  int *error);
QZ_EXPORT int qzsys_sb2000_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                       double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                       double *draft, double *roll, double *pitch, double *heave, int *error);
/* Changes a survey record alone; other kinds are left untouched and the call still succeeds. */
QZ_EXPORT int qzsys_sb2000_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                      double time_d, double navlon, double navlat, double speed, double heading,
                                      double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_sb2000_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                            double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_sb2000_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                  double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                  double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_sb2000_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   int *detects, int *error);
/* Both pointers must refer to full qzsys_sb2000 blocks; copy_ptr is not allocated here. */
QZ_EXPORT int qzsys_sb2000_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
