// The store of the ELAC BottomChart system (formats 91 and 93) and its
// system module. Values are kept in the sonar's integer units; the module
// converts them to the library's common values.
#ifndef SONARCORE_FORMATS_ELAC_QZSYS_ELAC_H
#define SONARCORE_FORMATS_ELAC_QZSYS_ELAC_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

// Defines one flat struct that has room for every record kind side by side, together with the
// functions that create, read, change and copy it. The kind field tells which part is current, and
// a ping is held as up to 7 profiles of 8 beams. Callers allocate a store, have it filled, then
// extract or insert values in common units and finally release it. These limits fix the array
// sizes inside the struct, so changing one changes its layout and size.
#define QZSYS_ELAC_PROFILES 7
#define QZSYS_ELAC_PROFILE_BEAMS 8
// Upper bound on points in both directions: extraction and insertion clamp their counts to it.
#define QZSYS_ELAC_SVP_MAX 500
// Includes the terminating zero, so inserted text keeps at most 199 characters.
#define QZSYS_ELAC_COMMENT_LENGTH 200

/* One profile of 8 beams; roll and pitch in 0.005 degree, heading in 0.01
 * degree, heave in 0.001 m, positions in 9e-8 degree. */
typedef struct qzsys_elac_profile {
  int year, month, day, hour, minute, sec, hundredth_sec, thousandth_sec;
  // In units of 9e-8 degree, 180 degrees is 2000000000, which still fits a 32-bit int; 360 degrees
  // would not.
  int latitude;
  int longitude;
  int roll;
  int pitch;
  int heading;
  // Kept for each profile. The travel-time function uses every profile's own value, while
  // navigation reports that of profile 0.
  int heave;
  int bath[QZSYS_ELAC_PROFILE_BEAMS];             /* 0.01 m */
  int bath_acrosstrack[QZSYS_ELAC_PROFILE_BEAMS]; /* metres = -0.02 x value */
  // In 0.01 m, so 16 bits reach about 327 m fore or aft.
  int16_t bath_alongtrack[QZSYS_ELAC_PROFILE_BEAMS];
  // With 16 bits the largest time is 32767 * 0.0001 = 3.2767 s.
  int16_t tt[QZSYS_ELAC_PROFILE_BEAMS];    /* 0.0001 s */
  int16_t angle[QZSYS_ELAC_PROFILE_BEAMS]; /* 0.005 degree, sign gives the side */
  // Quality code, translated to and from beam flags. The altitude search prefers code 1 and falls
  // back to codes below 8.
  int16_t quality[QZSYS_ELAC_PROFILE_BEAMS];
  // Passed to the library without scaling; a fraction is dropped on insertion.
  int16_t amp[QZSYS_ELAC_PROFILE_BEAMS];
} qzsys_elac_profile;

typedef struct qzsys_elac {
  // Selects the valid part of the store. Survey, comment and velocity functions test it before
  // they use their fields.
  int kind;
  int sonar_model;

  /* parameter record */
  int par_year, par_month, par_day, par_hour, par_minute, par_sec, par_hundredth_sec, par_thousandth_sec;
  // Of the parameter record, the system module uses the transducer depths and errors; these
  // offsets are not applied to the values it returns.
  int16_t roll_offset, pitch_offset, heading_offset, time_delay;
  int16_t transducer_port_height, transducer_starboard_height;
  // Their mean serves as draft and transducer depth, and inserting navigation sets both to the
  // same value.
  int16_t transducer_port_depth, transducer_starboard_depth; /* 0.01 m */
  int16_t transducer_port_x, transducer_starboard_x, transducer_port_y, transducer_starboard_y;
  // Added to a nominal 30 degrees to form the null angle of each side.
  int16_t transducer_port_error, transducer_starboard_error; /* 0.005 degree */
  int16_t antenna_height, antenna_x, antenna_y;
  int16_t vru_height, vru_x, vru_y;
  int16_t heave_offset;
  int16_t line_number, start_or_stop, transducer_serial_number;

  /* comment record */
  char comment[QZSYS_ELAC_COMMENT_LENGTH];

  /* position record */
  int pos_year, pos_month, pos_day, pos_hour, pos_minute, pos_sec, pos_hundredth_sec, pos_thousandth_sec;
  // Separate from the positions inside the profiles. Ping navigation is read from and written to
  // profile 0, not these fields.
  int pos_latitude;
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

  /* sound-velocity record */
  int svp_year, svp_month, svp_day, svp_hour, svp_minute, svp_sec, svp_hundredth_sec, svp_thousandth_sec;
  int svp_latitude;
  int svp_longitude;
  // Number of valid entries in the two arrays below, which are parallel: index i is one depth with
  // its velocity.
  int svp_num;
  int svp_depth[QZSYS_ELAC_SVP_MAX]; /* 0.1 m */
  int svp_vel[QZSYS_ELAC_SVP_MAX];   /* 0.1 m/s */

  /* survey ping */
  int ping_num;
  // Travel times come with this value if it lies in 1400..1600, limits included; otherwise 1480 is
  // reported, as for a zeroed store.
  int sound_vel; /* m/s */
  int mode;
  int pulse_length;
  int source_power;
  int receiver_gain;
  // Gives 56, 40 or 32 beams. It also sets the interleaving step, so the same profile and beam
  // lands at another swath index when this changes.
  int profile_num; /* 7, 5 or 4 */
  // Must agree with profile_num, or insertion leaves the beams alone.
  int beams_bath;  /* 8 x profile_num */
  // Entries from profile_num upward are not part of the ping and are skipped by the beam loops.
  qzsys_elac_profile profile[QZSYS_ELAC_PROFILES];
} qzsys_elac;

QZ_EXTERN_C_BEGIN

int qzsys_elac_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_elac_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
// Amplitude and bathymetry counts are equal, and both are 0 unless the store holds survey data;
// the sidescan count is 0 for any kind.
int qzsys_elac_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp, int *nss,
                          int *error);
int qzsys_elac_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                       double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp, int *nss,
                       char *beamflag, double *bath, double *amp, double *bathacrosstrack, double *bathalongtrack,
                       double *ss, double *ssacrosstrack, double *ssalongtrack, char *comment, int *error);
// The time_d, speed, namp, nss and sidescan arguments are ignored; time comes from time_i. The
// store must already hold matching counts for beams to be written.
int qzsys_elac_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                      double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                      const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack,
                      const double *bathalongtrack, const double *ss, const double *ssacrosstrack,
                      const double *ssalongtrack, const char *comment, int *error);
int qzsys_elac_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                           double *navlon, double *navlat, double *speed, double *heading, double *draft, double *roll,
                           double *pitch, double *heave, int *error);
// Changes profile 0 and the two transducer depths; later profiles keep their own attitude, heading
// and position. The time_d and speed arguments are ignored.
int qzsys_elac_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                          double navlon, double navlat, double speed, double heading, double draft, double roll,
                          double pitch, double heave, int *error);
// The altitude is the bottom depth minus the transducer depth, both in metres.
int qzsys_elac_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transducer_depth,
                                double *altitude, int *error);
int qzsys_elac_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp, double *depth,
                           double *velocity, int *error);
int qzsys_elac_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                          const double *velocity, int *error);
// Arrays need room for 8 values per profile, 56 at most. The draft is reported as 0 here; the
// navigation function gives the real one.
int qzsys_elac_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                      double *angles, double *angles_forward, double *angles_null, double *heave,
                      double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_elac_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                       int *error);
// The destination must be an allocated store of full size; its earlier contents are replaced.
int qzsys_elac_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

int qzr_alm_bchrtunb(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_bchrtunb(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_bchrtunb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_bchrtunb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_bchrxunb(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_bchrxunb(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_bchrxunb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_bchrxunb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
