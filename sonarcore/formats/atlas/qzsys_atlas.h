/* sonarcore: the store of the STN Atlas multibeams (Hydrosweep DS2 and MD,
 * Fansweep 10 and 20), formats 182 and 183, and its system module.
 *
 * One store holds one ping as the sonar's telegrams describe it (start,
 * travel times, sidescan, tracking windows, backscatter) with its processed
 * position and beams, or a comment. Angles are radians, speeds m/s.
 * Invariants: tt_beam_cnt 0 to 1440; ss_max_side_bb_cnt and
 * ss_max_side_sb_cnt not negative and together at most 4096. */
#ifndef SONARCORE_FORMATS_ATLAS_QZSYS_ATLAS_H
#define SONARCORE_FORMATS_ATLAS_QZSYS_ATLAS_H

#include "sonarcore/qz_define.h"

#define QZSYS_ATLAS_MAXBEAMS 1440
#define QZSYS_ATLAS_MAXPIXELS 4096
#define QZSYS_ATLAS_MAXWINDOWS 100
#define QZSYS_ATLAS_MAXRXSETS 20
#define QZSYS_ATLAS_MAXTXSETS 10
#define QZSYS_ATLAS_MAXBSSETS 59
#define QZSYS_ATLAS_COMMENT_LENGTH 256
#define QZSYS_ATLAS_OPMODE_LENGTH 32

QZ_EXTERN_C_BEGIN

typedef struct qzsys_atlas {
  int32_t kind; /* QZ_DATA_DATA, QZ_DATA_CALIBRATE or QZ_DATA_COMMENT */

  /* START telegram */
  uint32_t start_ping_no;
  double start_transmit_time_d; /* s since 1970: the ping time */
  uint8_t start_opmode[QZSYS_ATLAS_OPMODE_LENGTH];
  double start_heave;   /* m */
  double start_roll;    /* rad */
  double start_pitch;   /* rad */
  double start_heading; /* rad */
  double start_ckeel;   /* m/s */
  double start_cmean;   /* m/s */
  double start_depth_min;
  double start_depth_max;

  /* TRAVELTIMES telegrams */
  uint32_t tt_ping_no;
  double tt_transmit_time_d;
  int32_t tt_beam_table_index;
  int32_t tt_beam_cnt;
  int32_t tt_long1;
  int32_t tt_long2;
  int32_t tt_long3;
  int32_t tt_xdraught;
  double tt_double1;
  double tt_double2;
  double tt_sensdraught;
  double tt_draught;                         /* m */
  float tt_traveltime[QZSYS_ATLAS_MAXBEAMS]; /* two-way, s */
  uint8_t tt_amplitude[QZSYS_ATLAS_MAXBEAMS];
  uint8_t tt_status[QZSYS_ATLAS_MAXBEAMS];

  /* Processed ping */
  double proc_navlon;
  double proc_navlat;
  double proc_speed; /* m/s */
  double proc_bath[QZSYS_ATLAS_MAXBEAMS];
  double proc_bathacrosstrack[QZSYS_ATLAS_MAXBEAMS];
  double proc_bathalongtrack[QZSYS_ATLAS_MAXBEAMS];
  uint8_t proc_beamflag[QZSYS_ATLAS_MAXBEAMS];

  /* SIDESCAN telegrams */
  uint32_t ss_ping_no;
  double ss_transmit_time_d;
  double ss_timedelay;   /* two-way time of the first sample, s */
  double ss_timespacing; /* s */
  int32_t ss_max_side_bb_cnt;
  int32_t ss_max_side_sb_cnt;
  uint8_t ss_pixels[QZSYS_ATLAS_MAXPIXELS]; /* port pixels, then starboard */

  /* TRACKINGWINDOWS telegram */
  double tr_transmit_time_d;
  uint32_t tr_ping_no;
  int32_t tr_window_mode;
  int32_t tr_no_of_win_groups;
  int32_t tr_window_count[QZSYS_ATLAS_MAXWINDOWS];
  float tr_window_start[QZSYS_ATLAS_MAXWINDOWS];
  float tr_window_stop[QZSYS_ATLAS_MAXWINDOWS];

  /* BACKSCATTER telegram */
  double bs_transmit_time_d;
  int32_t bs_ping_no;
  uint16_t bs_nrActualGainSets;
  float bs_rxGup;
  float bs_rxGain;
  float bs_ar;
  float bs_tvgrx_time[QZSYS_ATLAS_MAXRXSETS];
  float bs_tvgrx_gain[QZSYS_ATLAS_MAXRXSETS];
  uint16_t bs_nrTxSets;
  uint32_t bs_tx_beam_index[QZSYS_ATLAS_MAXTXSETS];
  float bs_tx_level[QZSYS_ATLAS_MAXTXSETS];
  float bs_tx_beam_angle[QZSYS_ATLAS_MAXTXSETS];
  float bs_tx_pulse_length[QZSYS_ATLAS_MAXTXSETS];
  uint16_t bs_nrBsSets;
  float bs_tau[QZSYS_ATLAS_MAXBSSETS];
  uint8_t bs_amplitude[QZSYS_ATLAS_MAXBSSETS];
  uint8_t bs_nis[QZSYS_ATLAS_MAXBSSETS];

  char comment[QZSYS_ATLAS_COMMENT_LENGTH];
} qzsys_atlas;

QZ_EXPORT int qzsys_atlas_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_atlas_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_atlas_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                     int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_atlas_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                  double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                  int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                  double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                  double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_atlas_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                 double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                 int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                 const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                 const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                 int *error);
QZ_EXPORT int qzsys_atlas_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                      double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                      double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_atlas_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                     double time_d, double navlon, double navlat, double speed, double heading,
                                     double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_atlas_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                           double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_atlas_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                 double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                 double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_atlas_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                  int *detects, int *error);
QZ_EXPORT int qzsys_atlas_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
/* Travel-time correction of 140-beam pings (start_opmode[14] 6) by the
 * table that start_opmode[6] selects; no slot uses it. */
QZ_EXPORT int qzsys_atlas_ttcorr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

/* The beam angles (radians, port negative) of a ping: its table by
 * start_opmode[3] and tt_beam_cnt, or null when no table exists for them. */
QZ_EXPORT const double *qzsys_atlas_beam_angles(const qzsys_atlas *store);

QZ_EXTERN_C_END

#endif
