/* Store of the SeaBat 9001 and 8101 formats (81, 82, 83): one flat record
 * with a block of fields per record type; the blocks not read last keep
 * the latest record of their type. */
#ifndef SONARCORE_FORMATS_SEABAT_QZSYS_RESON_H
#define SONARCORE_FORMATS_SEABAT_QZSYS_RESON_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

/* Length of the seven per-beam arrays that close the record; beams_bath has to stay within 0 to
   101 for a loop over it to remain inside them. */
#define QZSYS_RESON_MAXBEAMS 101
/* Length of the parallel arrays svp_depth and svp_vel: entry i of both makes one profile point,
   and svp_num may not exceed 500. */
#define QZSYS_RESON_MAXSVP 500
/* Size in bytes, so a comment with its closing zero has room for 199 characters. */
#define QZSYS_RESON_COMMENT_LENGTH 200

/* Zero means no known model, so a value cleared to zero does not pass for a SeaBat 9001. */
#define QZSYS_RESON_UNKNOWN 0
#define QZSYS_RESON_SEABAT9001 1
#define QZSYS_RESON_SEABAT8101 2
#define QZSYS_RESON_SM2000 3

#ifdef __cplusplus
extern "C" {
#endif

/* The record holds no pointers, so a byte copy of it is a complete copy. Measured values are kept
   as scaled integers and the scale differs between fields: multiply by the unit noted beside the
   field when reading, divide by it when writing. */
typedef struct qzsys_reson {
  int kind;
  int sonar;

  /* installation parameters */
  int par_year;
  int par_month;
  int par_day;
  int par_hour;
  int par_minute;
  int par_sec;
  int par_hundredth_sec;
  int par_thousandth_sec;
  /* 16 bits at this scale reach 327.67 degrees either way; 150 stands for 1.50 degrees. */
  int16_t roll_offset;      /* 0.01 degree */
  int16_t pitch_offset;     /* 0.01 degree */
  int16_t heading_offset;   /* 0.01 degree */
  int16_t time_delay;       /* milliseconds */
  /* A signed 16-bit count of millimetres ends at 32.767 m, so a larger depth does not fit. */
  int16_t transducer_depth; /* millimetres */
  int16_t transducer_height;
  /* Centimetres here but millimetres for the depth above: 250 is 2.5 m in this field and 0.25 m in
     that one. */
  int16_t transducer_x; /* centimetres */
  int16_t transducer_y;
  int16_t antenna_x;
  int16_t antenna_y;
  int16_t antenna_z;
  int16_t motion_sensor_x;
  int16_t motion_sensor_y;
  int16_t motion_sensor_z;
  int16_t spare;
  int16_t line_number;
  int16_t start_or_stop;
  int16_t xducer_serial_num;

  char comment[QZSYS_RESON_COMMENT_LENGTH];

  /* navigation */
  int pos_year;
  int pos_month;
  int pos_day;
  int pos_hour;
  int pos_minute;
  int pos_sec;
  int pos_hundredth_sec;
  int pos_thousandth_sec;
  /* 45 degrees is 500000000 at this step, and the 32-bit range ends near 193 degrees, so 180
     degrees still fits. */
  int pos_latitude; /* 9e-8 degree */
  int pos_longitude;
  int utm_northing;
  int utm_easting;
  int utm_zone_lon;
  char utm_zone;
  char hemisphere;
  char ellipsoid;
  char pos_spare;
  int semi_major_axis;
  int other_quality;

  /* sound-velocity profile */
  int svp_year;
  int svp_month;
  int svp_day;
  int svp_hour;
  int svp_minute;
  int svp_sec;
  int svp_hundredth_sec;
  int svp_thousandth_sec;
  int svp_latitude;
  int svp_longitude;
  int svp_num;
  /* 123.4 m is held as 1234; entries past svp_num are not part of the profile. */
  int svp_depth[QZSYS_RESON_MAXSVP]; /* 0.1 m */
  int svp_vel[QZSYS_RESON_MAXSVP];   /* 0.1 m/s */

  /* ping (also heading and attitude records) */
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int sec;
  int hundredth_sec;
  int thousandth_sec;
  int latitude;
  int longitude;
  /* Roll and pitch have half the step of heading: 200 is 1 degree here, while 100 is 1 degree
     there. */
  int roll;    /* 0.005 degree */
  int pitch;   /* 0.005 degree */
  int heading; /* 0.01 degree */
  int heave;   /* millimetres */
  int ping_number;
  int sound_vel; /* 0.1 m/s */
  int mode;
  int gain1;
  int gain2;
  int gain3;
  int beams_bath;
  /* A signed 16-bit count of centimetres ends at 327.67 m. */
  int16_t bath[QZSYS_RESON_MAXBEAMS];   /* centimetres */
  int16_t xtrack[QZSYS_RESON_MAXBEAMS]; /* centimetres */
  int16_t ltrack[QZSYS_RESON_MAXBEAMS]; /* centimetres */
  /* The largest signed value, 32767, is 0.32767 s. */
  int16_t tt[QZSYS_RESON_MAXBEAMS];     /* 0.00001 s */
  /* Same step as roll and pitch, so 9000 is 45 degrees. */
  int16_t angle[QZSYS_RESON_MAXBEAMS];  /* 0.005 degree */
  int16_t qual[QZSYS_RESON_MAXBEAMS];
  int16_t amp[QZSYS_RESON_MAXBEAMS];
} qzsys_reson;

/* Allocation and release take the address of the store pointer; the calls below take the pointer
   itself. */
int qzsys_reson_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_reson_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_reson_dimensions(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                           int *error);
int qzsys_reson_copy(int verbose, void *qz_ptr, void *store_ptr, void *copy_ptr, int *error);
/* No array capacities are passed, so the caller has to size the output arrays beforehand. */
int qzsys_reson_extract(int verbose, void *qz_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                        double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                        int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                        double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                        char *comment, int *error);
int qzsys_reson_insert(int verbose, void *qz_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                       double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                       const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                       const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                       const double *ssalongtrack, const char *comment, int *error);
int qzsys_reson_extract_nav(int verbose, void *qz_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                            double *navlon, double *navlat, double *speed, double *heading, double *draft,
                            double *roll, double *pitch, double *heave, int *error);
int qzsys_reson_insert_nav(int verbose, void *qz_ptr, void *store_ptr, const int time_i[7], double time_d,
                           double navlon, double navlat, double speed, double heading, double draft, double roll,
                           double pitch, double heave, int *error);
int qzsys_reson_extract_altitude(int verbose, void *qz_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                 double *altitude, int *error);
int qzsys_reson_extract_svp(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                            double *velocity, int *error);
int qzsys_reson_insert_svp(int verbose, void *qz_ptr, void *store_ptr, int nsvp, const double *depth,
                           const double *velocity, int *error);
int qzsys_reson_ttimes(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                       double *angles, double *angles_forward, double *angles_null, double *heave,
                       double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_reson_detects(int verbose, void *qz_ptr, void *store_ptr, int *kind, int *nbeams, int *detects, int *error);

#ifdef __cplusplus
}
#endif

#endif
