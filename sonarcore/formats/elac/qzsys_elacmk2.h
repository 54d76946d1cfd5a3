// The store of the ELAC BottomChart MkII system (format 92) and its system
// module. One section per record type; a read fills the kind and the
// section of its record and leaves the others as they were.
#ifndef SONARCORE_FORMATS_ELAC_QZSYS_ELACMK2_H
#define SONARCORE_FORMATS_ELAC_QZSYS_ELACMK2_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

// Size of beams[] and the limit that beam_count applies. Changing it changes the size of the
// store, and with it what alloc clears and copy moves.
#define QZSYS_ELACMK2_BEAMS_MAX 126
// Capacity of the two profile arrays; both profile functions limit their counts to it.
#define QZSYS_ELACMK2_SVP_MAX 500
// Includes the terminating zero, so an inserted comment keeps at most 199 characters.
#define QZSYS_ELACMK2_COMMENT_LENGTH 200

/* One beam in record order; lengths in 0.01 m, travel time in 0.0001 s,
 * heave in 0.001 m, angles in 0.005 degree. */
typedef struct qzsys_elacmk2_beam {
  // Unsigned, which is why insert takes the absolute depth before scaling it.
  uint32_t bath;
  int32_t bath_acrosstrack; /* counted opposite to the library's across-track */
  int32_t bath_alongtrack;
  // 1234 stands for 0.1234 s.
  uint32_t tt;
  // The altitude search prefers code 1 and falls back on codes below 8; extract turns the code
  // into a beam flag.
  int32_t quality;
  int32_t amplitude; /* 0 to 255 as read */
  uint16_t time_offset;
  // Sixteen bits in millimetres reach about 32.7 m up or down.
  int16_t heave;
  // At 0.005 degree a step, the field spans about -163.84 to 163.83 degrees.
  int16_t roll;
  int16_t pitch;
  int16_t angle; /* negative: port transducer */
} qzsys_elacmk2_beam;

// Plain data without pointers, so it can be cleared with memset and duplicated with memcpy; a
// pointer member would break both. The kind says which section is current, while the others may
// hold values of earlier records.
typedef struct qzsys_elacmk2 {
  // Each function that reads or changes record data branches on this, so it must match the section
  // that was filled last.
  int kind;
  int sonar_model;

  /* parameter section */
  int par_year, par_month, par_day, par_hour, par_minute, par_sec, par_hundredth_sec, par_thousandth_sec;
  int16_t roll_offset, pitch_offset, heading_offset, time_delay;
  int16_t transducer_port_height, transducer_starboard_height;
  // Their mean is the draft the module reports. Inserting navigation overwrites both with one
  // value, even though they belong to the parameter section.
  int16_t transducer_port_depth, transducer_starboard_depth; /* 0.01 m */
  int16_t transducer_port_x, transducer_starboard_x, transducer_port_y, transducer_starboard_y;
  // Added to 37.5 degrees to give the null angle of the beams on that side.
  int16_t transducer_port_error, transducer_starboard_error; /* 0.005 degree */
  int16_t antenna_height, antenna_x, antenna_y;
  int16_t vru_height, vru_x, vru_y;
  int16_t line_number, start_or_stop, transducer_serial_number;

  /* comment section */
  char comment[QZSYS_ELACMK2_COMMENT_LENGTH];

  /* position section */
  int pos_year, pos_month, pos_day, pos_hour, pos_minute, pos_sec, pos_hundredth_sec, pos_thousandth_sec;
  // In this unit 45 degrees is 500,000,000, and a 32-bit int reaches about 193 degrees, enough for
  // a full longitude.
  int pos_latitude; /* 9e-8 degree */
  // Same unit as the latitude.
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

  /* sound-velocity section */
  int svp_year, svp_month, svp_day, svp_hour, svp_minute, svp_sec, svp_hundredth_sec, svp_thousandth_sec;
  int svp_latitude;
  int svp_longitude;
  // Number of points in use in the two arrays below; entry i of one belongs to entry i of the
  // other.
  int svp_num;
  int svp_depth[QZSYS_ELACMK2_SVP_MAX]; /* 0.1 m */
  int svp_vel[QZSYS_ELACMK2_SVP_MAX];   /* 0.1 m/s */

  /* survey section */
  int year, month, day, hour, minute, sec, hundredth_sec, thousandth_sec;
  // Floating-point degrees, unlike the scaled integers of the position section, so no unit
  // conversion is made when they are read or written.
  double longitude; /* degrees, interpolated by the driver */
  double latitude;
  // Converted at the interface, where the library passes km/h.
  double speed; /* m/s */
  int ping_num;
  // 15000 stands for 1500.0 m/s.
  int sound_vel; /* 0.1 m/s */
  // Shared: position records also read and write their heading here, because their own section has
  // none.
  int heading;   /* 0.01 degree */
  int pulse_length;
  int mode;
  int source_power;
  int receiver_gain_stbd;
  int receiver_gain_port;
  int reserved;
  // Taken as given by insert, which replaces beams only for an equal count and does not change
  // this number.
  int beams_bath; /* 0 to 126 */
  // Kept in record order, the reverse of the order in which the library's arrays list the beams.
  qzsys_elacmk2_beam beams[QZSYS_ELACMK2_BEAMS_MAX];
} qzsys_elacmk2;

QZ_EXTERN_C_BEGIN

int qzsys_elacmk2_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_elacmk2_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
// The counts tell how many entries extract will fill for the same store, so they can be used to
// size its arrays.
int qzsys_elacmk2_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                             int *nss, int *error);
// Needs a valid descriptor, into which it writes the beam widths. The three sidescan arrays are
// not touched.
int qzsys_elacmk2_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                          double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                          int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                          double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                          char *comment, int *error);
// The beam arrays are read only if nbath equals the stored count. The time comes from time_i;
// time_d is ignored.
int qzsys_elacmk2_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                         double time_d, double navlon, double navlat, double speed, double heading, int nbath, int namp,
                         int nss, const char *beamflag, const double *bath, const double *amp,
                         const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                         const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error);
// Serves survey and position records; other kinds fail.
int qzsys_elacmk2_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                              double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                              double *draft, double *roll, double *pitch, double *heave, int *error);
// Draft is stored, but roll, pitch, heave and time_d are not.
int qzsys_elacmk2_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                             double navlon, double navlat, double speed, double heading, double draft, double roll,
                             double pitch, double heave, int *error);
// Altitude is the bottom depth minus the transducer depth, both in metres: 50.0 less 1.6 gives
// 48.4.
int qzsys_elacmk2_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                   double *transducer_depth, double *altitude, int *error);
int qzsys_elacmk2_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                              double *velocity, int *error);
// Takes effect only if the store's kind is already a velocity profile.
int qzsys_elacmk2_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                             const double *velocity, int *error);
// Output arrays follow the beam order of extract, so entry i describes the same beam in both.
int qzsys_elacmk2_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                         double *angles, double *angles_forward, double *angles_null, double *heave,
                         double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_elacmk2_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                          int *error);
// The target must already be a full store, for instance from qzsys_elacmk2_alloc, as no memory is
// obtained here.
int qzsys_elacmk2_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

int qzr_alm_elmk2unb(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_elmk2unb(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_elmk2unb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_elmk2unb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
