/* Store of SeaBeam 2100 data, shared by formats 41 (vendor text), 42 and 43
 * (binary): a sonar parameter record with its sound-velocity profile, a
 * comment or one ping, and the system module's slot functions. */
#ifndef SONARCORE_FORMATS_SEABEAM_QZSYS_SB2100_H
#define SONARCORE_FORMATS_SEABEAM_QZSYS_SB2100_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

/* Keeps one decoded record in a single flat struct of fixed arrays and declares the C interface
   that works on it. Callers hold the store as an untyped pointer: it comes from the alloc function
   and goes back through deall, and in between the extract and insert families pass values between
   its fields and plain arguments and arrays. The kind tag tells which sort of record the store
   holds, so it has to be consulted before the ping, parameter or comment fields are used. The
   sizes below bound each array. */
#define QZSYS_SB2100_BEAMS 151
#define QZSYS_SB2100_PIXELS 2000
#define QZSYS_SB2100_SVP 30
/* Counts the terminating NUL, so a terminated text has at most 1943 characters. */
#define QZSYS_SB2100_COMMENT_LENGTH 1944
/* A float holds this value exactly (1953125 x 512), so a pixel amplitude set from it still
   compares equal to the constant. The parentheses keep the minus sign with the number inside
   larger expressions. */
#define QZSYS_SB2100_SS_NULL (-1000000000.0)

#ifdef __cplusplus
extern "C" {
#endif

typedef struct qzsys_sb2100_svp {
  float depth;    /* m */
  float velocity; /* m/s */
} qzsys_sb2100_svp;

/* Position is kept beside travel time and angles, and nothing in the struct ties the two together:
   code that changes depth or xtrack leaves tt and angle describing the old sounding unless it
   updates them too. */
typedef struct qzsys_sb2100_beam {
  float depth;  /* m */
  float xtrack; /* m, starboard positive */
  float ltrack; /* m, forward positive */
  float tt;     /* s, round trip */
  float angle;  /* degrees from vertical */
  float angfor; /* degrees forward */
  /* A stored 120 stands for 30 dB; divide as floating point, since integer division by 4 loses the
     quarter steps. */
  int16_t amp;  /* 0.25 dB, before gain correction */
  int16_t sig2noise;
  int16_t echo;
  /* No data is the character '0', not a zero byte, so a store cleared with memset holds none of
     the listed codes here. */
  char quality; /* ' ' good, '0' no data, 'Q' sonar, 'E' hand, 'F' filter */
  char src;     /* 'W' weighted mean time, 'B' BDI */
} qzsys_sb2100_beam;

/* Has no across-track member, unlike a beam; what the store offers for that is the pixel's index
   together with pixel_size. */
typedef struct qzsys_sb2100_pixel {
  float amplitude;  /* raw, before gain correction */
  float alongtrack; /* m */
} qzsys_sb2100_pixel;

/* Contains no pointers, so plain assignment duplicates a whole store. The arrays do not grow:
   num_svp, nbeams and npixels must stay within 0 to 30, 151 and 2000 before they serve as loop
   bounds. The pixels alone take 2000 x 8 = 16000 bytes. */
typedef struct qzsys_sb2100 {
  int32_t kind;
  /* sonar parameters */
  float roll_bias_port, roll_bias_strbrd, pitch_bias; /* degrees */
  float ship_draft;                                   /* m */
  float offset_x, offset_y, offset_z;                 /* m */
  int32_t num_svp;
  qzsys_sb2100_svp svp[QZSYS_SB2100_SVP];
  /* data header */
  int16_t year, jday, hour, minute, sec, msec;
  int16_t spare1, spare2;
  /* Double precision matters here: near 180 degrees a float moves in steps of about 0.000015
     degrees, some 1.7 m on the equator. */
  double longitude, latitude; /* degrees */
  float heading;              /* degrees */
  /* A stored 100 is therefore 18.553167 km/h; convert on the way in as well as on the way out. */
  float speed;                /* x 0.18553167 is km/h */
  float roll, pitch;          /* degrees */
  float heave;                /* m, positive up */
  float ssv;                  /* m/s */
  char frequency;             /* 'L' 12 kHz, 'H' 36 kHz */
  char depth_gate_mode;
  /* Declared int8_t because the sign of plain char depends on the platform; values outside -128 to
     127 do not fit. */
  int8_t ping_gain;        /* dB */
  int8_t ping_pulse_width; /* ms */
  int8_t trans_atten;      /* dB */
  char ssv_source;
  char svp_correction;
  char pixel_algorithm;
  float pixel_size; /* m */
  int32_t nbeams;
  int32_t npixels;
  int16_t spare3, spare4, spare5, spare6;
  qzsys_sb2100_beam beams[QZSYS_SB2100_BEAMS];
  qzsys_sb2100_pixel pixels[QZSYS_SB2100_PIXELS];
  /* fields that only format 41 carries */
  char range_scale;
  char spare_dr[2];
  int32_t num_algorithms;
  char algorithm_order[4];
  char spare_char;
  int32_t ss_data_length;
  char pixel_size_scale;
  char spare_ss;
  /* own storage, so a copy never refers to another store's text */
  char comment[QZSYS_SB2100_COMMENT_LENGTH];
} qzsys_sb2100;

QZ_EXPORT int qzsys_sb2100_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_sb2100_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_sb2100_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                      int *namp, int *nss, int *error);
/* No array capacity is passed, so the caller must supply enough room beforehand: up to 151 beams
   and 2000 pixels fit in a store. The 7 in time_i is not enforced by the compiler either. */
QZ_EXPORT int qzsys_sb2100_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                   double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                   int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                   double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                   double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_sb2100_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                  double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                  int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                  const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                  const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                  int *error);
QZ_EXPORT int qzsys_sb2100_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                       double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                       double *draft, double *roll, double *pitch, double *heave, int *error);
/* Unlike the full insert, takes no kind, so the record type can only come from the store itself. */
QZ_EXPORT int qzsys_sb2100_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                      double time_d, double navlon, double navlat, double speed, double heading,
                                      double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_sb2100_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                            double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_sb2100_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                       double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_sb2100_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp,
                                      const double *depth, const double *velocity, int *error);
QZ_EXPORT int qzsys_sb2100_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                  double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                  double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_sb2100_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   int *detects, int *error);
QZ_EXPORT int qzsys_sb2100_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                 double *transmit_gain, double *pulse_length, double *receive_gain, int *error);
/* Both stores are void pointers, so the compiler also accepts the address of a store pointer, or
   the two arguments swapped. */
QZ_EXPORT int qzsys_sb2100_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
