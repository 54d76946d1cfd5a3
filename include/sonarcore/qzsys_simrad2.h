/* sonarcore: the Simrad second-generation store (formats 56 and 57) and its
 * system module.
 *
 * One store holds what a datagram file of an EM120/EM300/EM1002/EM2000/
 * EM3000 multibeam can carry: a small top level (installation and runtime
 * parameters, profile, position, height, tide, clock) and sub-records that
 * appear only when a datagram of their kind first arrives (the survey ping,
 * the second head's ping, extra parameters, water column, attitude, heading,
 * surface sound speed, tilt).
 *
 * Integers are 32-bit signed and keep the sonar's units (see the field
 * comments). Character arrays hold NUL-terminated text, except par_dsh and
 * par_mrp, two characters without terminator. */
#ifndef SONARCORE_QZSYS_SIMRAD2_H
#define SONARCORE_QZSYS_SIMRAD2_H

#include "qz_define.h"

/* Limits fixed by the layout */
#define QZSYS_SIMRAD2_MAXBEAMS 254
/* A sector count read from a datagram has to be held to 19 before it indexes an array, because the
   raw beam and water column sector arrays are all fixed at this length. */
#define QZSYS_SIMRAD2_MAXTX 19
/* Sizes two different things: the one sample array shared by all beams of a ping (png_ssraw), and
   the separate sample array of each water column beam. Raising it therefore grows the water column
   record 254 times over. */
#define QZSYS_SIMRAD2_MAXRAWPIXELS 65535
#define QZSYS_SIMRAD2_MAXPIXELS 1024
#define QZSYS_SIMRAD2_MAXSVP 1024
/* Shared by the attitude, heading, surface sound speed and tilt sub-records, so a change here
   resizes all four. */
#define QZSYS_SIMRAD2_MAXATTITUDE 256
/* The largest value a signed char holds, so the marker fits the 8-bit sample arrays. It has to be
   tested before scaling, since at 0.5 dB per step it would read as a plausible 63.5 dB. */
#define QZSYS_SIMRAD2_INVALID_AMP 127
#define QZSYS_SIMRAD2_COMMENT_LENGTH 256
/* Cannot collide with a real position: scaled, it would be about 107.4 degrees of latitude or
   214.7 of longitude, while true values stop at 1800000000 in both units. Test for it before
   converting to degrees. */
#define QZSYS_SIMRAD2_INVALID_INT 0x7FFFFFFF /* latitude, longitude */

/* Datagram type codes: STX (0x02) in the high byte, type byte in the low */
#define QZSYS_SIMRAD2_EXTRAPARAMETERS 0x0233
/* As an example of the coding, 'A' is 0x41, so the code is 0x02 * 256 + 0x41 = 0x0241, or 577.
   Every code in this list fits a positive short, the type the label checks write out. */
#define QZSYS_SIMRAD2_ATTITUDE 0x0241
#define QZSYS_SIMRAD2_CLOCK 0x0243
#define QZSYS_SIMRAD2_BATH 0x0244
#define QZSYS_SIMRAD2_RAWBEAM 0x0246
#define QZSYS_SIMRAD2_SSV 0x0247
#define QZSYS_SIMRAD2_HEADING 0x0248
#define QZSYS_SIMRAD2_START 0x0249
#define QZSYS_SIMRAD2_TILT 0x024A
#define QZSYS_SIMRAD2_POS 0x0250
#define QZSYS_SIMRAD2_RUN_PARAMETER 0x0252
#define QZSYS_SIMRAD2_SS 0x0253
#define QZSYS_SIMRAD2_TIDE 0x0254
#define QZSYS_SIMRAD2_SVP2 0x0255 /* 32-bit entries */
/* Both profile codes have a single svp_ group in the store; its 32-bit integers have room for
   entries of either width. */
#define QZSYS_SIMRAD2_SVP 0x0256  /* 16-bit entries */
#define QZSYS_SIMRAD2_RAWBEAM2 0x0265
#define QZSYS_SIMRAD2_RAWBEAM3 0x0266
#define QZSYS_SIMRAD2_HEIGHT 0x0268
#define QZSYS_SIMRAD2_STOP 0x0269
#define QZSYS_SIMRAD2_WATERCOLUMN 0x026B
/* The type bytes 0xE1 and 0xE2 lie above 0x7F, so where plain char is signed they read as negative
   numbers. Convert the byte to unsigned char before combining it with STX; otherwise sign
   extension overwrites the high byte and the result is 0xFFFFFFE1 instead of 0x02E1. */
#define QZSYS_SIMRAD2_BATH_MBA 0x02E1 /* processed bathymetry (format 57) */
#define QZSYS_SIMRAD2_SS_MBA 0x02E2   /* processed sidescan (format 57) */

/* Sonar models */
#define QZSYS_SIMRAD2_EM120 120
#define QZSYS_SIMRAD2_EM300 300
#define QZSYS_SIMRAD2_EM710 710
#define QZSYS_SIMRAD2_EM1002 1002
#define QZSYS_SIMRAD2_EM2000 2000
#define QZSYS_SIMRAD2_EM3000 3000
#define QZSYS_SIMRAD2_EM3000D_1 3001
#define QZSYS_SIMRAD2_EM3000D_8 3008
/* The number 3002 lies inside the span from 3001 to 3008 marked out by the two codes above; 3020
   keeps this model distinct from it. */
#define QZSYS_SIMRAD2_EM3002 3020
/* These five codes do not follow the order of the first-generation store's sonar codes, so no
   fixed offset converts between them: EM1000 is 4 there and 9905 here, while EM121 is 5 there and
   9903 here. */
#define QZSYS_SIMRAD2_EM12S 9901
#define QZSYS_SIMRAD2_EM12D 9902
#define QZSYS_SIMRAD2_EM121 9903
#define QZSYS_SIMRAD2_EM100 9904
#define QZSYS_SIMRAD2_EM1000 9905

/* One ping of one head: every datagram of the ping gathered. */
typedef struct qzsys_simrad2_ping {
  /* bathymetry header */
  int png_date, png_msec, png_count, png_serial;
  /* Latitude and longitude have different scales, so they need separate factors: 45 degrees is
     900000000 as a latitude but 450000000 as a longitude. */
  int png_latitude;  /* 5e-8 degree, 2147483647 unknown */
  int png_longitude; /* 1e-7 degree, 2147483647 unknown */
  int png_speed;     /* cm/s */
  int png_heading;   /* 0.01 degree */
  int png_heave;     /* cm */
  int png_roll, png_pitch; /* 0.01 degree */
  int png_ssv;             /* 0.1 m/s */
  int png_xducer_depth;    /* cm */
  int png_offset_multiplier;
  int png_nbeams_max, png_nbeams;
  int png_depth_res, png_distance_res; /* cm */
  int png_sample_rate;                 /* Hz */
  /* bathymetry beams, in datagram order */
  int png_depth[QZSYS_SIMRAD2_MAXBEAMS];
  int png_acrosstrack[QZSYS_SIMRAD2_MAXBEAMS];
  int png_alongtrack[QZSYS_SIMRAD2_MAXBEAMS];
  int png_depression[QZSYS_SIMRAD2_MAXBEAMS];
  int png_azimuth[QZSYS_SIMRAD2_MAXBEAMS];
  int png_range[QZSYS_SIMRAD2_MAXBEAMS];
  int png_quality[QZSYS_SIMRAD2_MAXBEAMS];
  int png_window[QZSYS_SIMRAD2_MAXBEAMS];
  int png_amp[QZSYS_SIMRAD2_MAXBEAMS];
  /* The arrays run in datagram order, so an index is not a beam number. The raw range arrays have
     beam numbers of their own; match rows of the two sets by number, not by index. */
  int png_beam_num[QZSYS_SIMRAD2_MAXBEAMS];
  unsigned char png_beamflag[QZSYS_SIMRAD2_MAXBEAMS];

  /* The first and second raw forms share the png_raw_ fields below, so these two flags are what
     tells a reader which form was read. */
  int png_raw1_read, png_raw2_read;
  /* raw range and beam angle, first and second form */
  int png_raw_date, png_raw_msec, png_raw_count, png_raw_serial;
  /* Each datagram group of the ping (png_, png_raw_, png_raw3_, png_ss_) has its own date, time,
     count and serial. Changing the ping time in one group leaves the others as they were. */
  int png_raw_heading, png_raw_ssv, png_raw_xducer_depth;
  int png_raw_nbeams_max, png_raw_nbeams;
  int png_raw_depth_res, png_raw_distance_res, png_raw_sample_rate;
  int png_raw_status, png_raw_rangenormal, png_raw_normalbackscatter, png_raw_obliquebackscatter;
  int png_raw_fixedgain, png_raw_txpower, png_raw_mode, png_raw_coverage, png_raw_yawstabheading;
  /* Counts the sector entries in use, from 0 to 19; entries past it in the png_raw_tx arrays hold
     nothing for this ping. */
  int png_raw_ntx;
  int png_raw_txlastbeam[QZSYS_SIMRAD2_MAXTX];
  int png_raw_txtiltangle[QZSYS_SIMRAD2_MAXTX];
  int png_raw_txheading[QZSYS_SIMRAD2_MAXTX];
  int png_raw_txroll[QZSYS_SIMRAD2_MAXTX];
  int png_raw_txpitch[QZSYS_SIMRAD2_MAXTX];
  int png_raw_txheave[QZSYS_SIMRAD2_MAXTX];
  int png_raw_range[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_quality[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_window[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_amp[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_beam_num[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_point_angle[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_tilt_angle[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_rxheading[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_rxroll[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_rxpitch[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw_rxheave[QZSYS_SIMRAD2_MAXBEAMS];

  /* raw range and beam angle, third form */
  int png_raw3_read;
  int png_raw3_date, png_raw3_msec, png_raw3_count, png_raw3_serial;
  /* This form records a sector for each receive beam (png_raw3_rxsector), whereas the shared
     fields above record a last beam for each sector. Sector data therefore cannot be moved from
     one form to the other field by field. */
  int png_raw3_ntx, png_raw3_nbeams, png_raw3_sample_rate, png_raw3_xducer_depth, png_raw3_ssv;
  int png_raw3_nbeams_max;
  int png_raw3_txtiltangle[QZSYS_SIMRAD2_MAXTX];
  int png_raw3_txfocus[QZSYS_SIMRAD2_MAXTX];
  int png_raw3_txsignallength[QZSYS_SIMRAD2_MAXTX];
  int png_raw3_txoffset[QZSYS_SIMRAD2_MAXTX];
  int png_raw3_txcenter[QZSYS_SIMRAD2_MAXTX];
  int png_raw3_txbandwidth[QZSYS_SIMRAD2_MAXTX];
  int png_raw3_txwaveform[QZSYS_SIMRAD2_MAXTX];
  int png_raw3_txsector[QZSYS_SIMRAD2_MAXTX];
  int png_raw3_rxpointangle[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw3_rxrange[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw3_rxsector[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw3_rxamp[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw3_rxquality[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw3_rxwindow[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw3_rxbeam_num[QZSYS_SIMRAD2_MAXBEAMS];
  int png_raw3_rxspare[QZSYS_SIMRAD2_MAXBEAMS];

  /* sidescan */
  int png_ss_read;
  int png_ss_date, png_ss_msec, png_ss_count, png_ss_serial;
  int png_max_range, png_r_zero, png_r_zero_corr, png_tvg_start, png_tvg_stop;
  int png_bsn, png_bso;
  int png_tx; /* transmit beam width, 0.1 degree */
  /* The sidescan beam count is separate from png_nbeams, so row i of the sidescan arrays need not
     be row i of the bathymetry; png_beam_index identifies the beam. */
  int png_tvg_crossover, png_nbeams_ss, png_npixels;
  int png_beam_index[QZSYS_SIMRAD2_MAXBEAMS];
  int png_sort_direction[QZSYS_SIMRAD2_MAXBEAMS];
  int png_beam_samples[QZSYS_SIMRAD2_MAXBEAMS];
  /* The beams' samples lie in the one array png_ssraw, and this is where a beam's run begins: a
     start of 120 with 30 samples covers 120 to 149. Start plus count must not exceed 65535. */
  int png_start_sample[QZSYS_SIMRAD2_MAXBEAMS];
  int png_center_sample[QZSYS_SIMRAD2_MAXBEAMS];
  /* Declared signed because the signedness of plain char depends on the platform and levels can be
     negative. The range is -64 to 63.5 dB. */
  signed char png_ssraw[QZSYS_SIMRAD2_MAXRAWPIXELS]; /* 0.5 dB */

  /* processed sidescan; pixel 512 beneath the transducer */
  int png_pixel_size; /* cm */
  /* Pixel 512 is the centre, so the across-track distance of pixel i is (i - 512) *
     png_pixel_size: with 50 cm pixels, pixel 500 lies at -600 cm. A full row has 512 pixels below
     the centre and 511 above it. */
  int png_pixels_ss;
  /* One raw step of 0.5 dB is 50 units here, so a raw -40 becomes -2000, or -20 dB. A short ends
     near 327 dB either way, so a larger value has to be limited before it is stored. */
  short png_ss[QZSYS_SIMRAD2_MAXPIXELS];           /* 0.01 dB */
  /* The stored count depends on png_distance_res: with a resolution of 2, a value of 150 means 300
     cm. Changing the resolution means rescaling this array too. */
  short png_ssalongtrack[QZSYS_SIMRAD2_MAXPIXELS]; /* png_distance_res cm */
} qzsys_simrad2_ping;

/* Holds a datagram of variable length in a separate heap block. Assigning the struct would copy
   only the pointer and leave two records owning one block, so a copy needs a buffer of its own. */
typedef struct qzsys_simrad2_extraparameters {
  int xtr_date, xtr_msec, xtr_count, xtr_serial;
  int xtr_id;
  int xtr_data_size; /* content bytes of the last datagram */
  /* The capacity, kept apart from the content size so that a block can be reused: 300 content
     bytes may sit in a block of 1000. Read only xtr_data_size bytes, and grow the block before
     storing more than xtr_nalloc. */
  int xtr_nalloc;    /* bytes allocated at xtr_data */
  char *xtr_data;    /* owned by the sub-record */
} qzsys_simrad2_extraparameters;

typedef struct qzsys_simrad2_attitude {
  int att_date, att_msec, att_count, att_serial, att_ndata;
  /* Sample time is an offset: with att_msec 3600000, an entry of 250 is 01:00:00.250. Near
     midnight the sum can pass 86400000 and must then carry into the next date. */
  int att_time[QZSYS_SIMRAD2_MAXATTITUDE]; /* ms after att_msec */
  int att_sensor_status[QZSYS_SIMRAD2_MAXATTITUDE];
  int att_roll[QZSYS_SIMRAD2_MAXATTITUDE];  /* 0.01 degree */
  int att_pitch[QZSYS_SIMRAD2_MAXATTITUDE]; /* 0.01 degree */
  int att_heave[QZSYS_SIMRAD2_MAXATTITUDE]; /* cm */
  int att_heading[QZSYS_SIMRAD2_MAXATTITUDE]; /* 0.01 degree */
  /* One value for the whole record, unlike att_sensor_status, which has an entry for each sample. */
  int att_heading_status;
} qzsys_simrad2_attitude;

typedef struct qzsys_simrad2_heading {
  int hed_date, hed_msec, hed_count, hed_serial, hed_ndata;
  int hed_time[QZSYS_SIMRAD2_MAXATTITUDE];
  int hed_heading[QZSYS_SIMRAD2_MAXATTITUDE]; /* 0.01 degree */
  int hed_heading_status;
} qzsys_simrad2_heading;

typedef struct qzsys_simrad2_ssv {
  int ssv_date, ssv_msec, ssv_count, ssv_serial, ssv_ndata;
  int ssv_time[QZSYS_SIMRAD2_MAXATTITUDE];
  /* In the same unit as png_ssv, so 15023 is 1502.3 m/s in both. */
  int ssv_ssv[QZSYS_SIMRAD2_MAXATTITUDE]; /* 0.1 m/s */
} qzsys_simrad2_ssv;

typedef struct qzsys_simrad2_tilt {
  int tlt_date, tlt_msec, tlt_count, tlt_serial, tlt_ndata;
  int tlt_time[QZSYS_SIMRAD2_MAXATTITUDE];
  int tlt_tilt[QZSYS_SIMRAD2_MAXATTITUDE]; /* 0.01 degree */
} qzsys_simrad2_tilt;

typedef struct qzsys_simrad2_wcbeam {
  int wtc_rxpointangle, wtc_start_sample, wtc_beam_samples, wtc_unknown, wtc_sector, wtc_beam_num;
  signed char wtc_amp[QZSYS_SIMRAD2_MAXRAWPIXELS];
} qzsys_simrad2_wcbeam;

/* Very large, because every beam embeds its full sample array: 254 beams of about 65.5 kB come to
   some 16.6 MB, whatever the ping really used. Keep it on the heap; a local variable of this type
   could overflow the stack. */
typedef struct qzsys_simrad2_watercolumn {
  int wtc_date, wtc_msec, wtc_count, wtc_serial;
  /* wtc_nbeam must stay within the 254 entries of wtc_beam, and wtc_ntx within the 19 entries of
     the sector arrays. */
  int wtc_ndatagrams, wtc_datagram, wtc_ntx, wtc_nrx, wtc_nbeam;
  int wtc_ssv, wtc_sfreq, wtc_heave, wtc_spare1, wtc_spare2, wtc_spare3;
  int wtc_txtiltangle[QZSYS_SIMRAD2_MAXTX];
  int wtc_txcenter[QZSYS_SIMRAD2_MAXTX];
  int wtc_txsector[QZSYS_SIMRAD2_MAXTX];
  qzsys_simrad2_wcbeam wtc_beam[QZSYS_SIMRAD2_MAXBEAMS];
} qzsys_simrad2_watercolumn;

/* The parameter groups are stored by value and the bulky records through pointers. Check a pointer
   for null before using it, and do not duplicate a store by plain assignment, which would make
   both stores share the same sub-records. */
typedef struct qzsys_simrad2 {
  int kind;  /* QZ_DATA_* */
  int type;  /* datagram type code of the last datagram decoded */
  int sonar; /* model number */
  int numberheads;
  /* Decimal digits packed in one integer: 20240131 splits into 2024 (divide by 10000), 1
     (remainder divided by 100) and 31 (remainder of 100). */
  int date; /* yyyymmdd */
  /* Runs from 0 to 86399999; 45296789 is 12:34:56.789. */
  int msec; /* ms since midnight */

  /* installation parameters */
  int par_date, par_msec, par_line_num, par_serial_1, par_serial_2;
  double par_wlz;
  int par_smh;
  double par_s1z, par_s1x, par_s1y, par_s1h, par_s1r, par_s1p;
  int par_s1n;
  double par_s2z, par_s2x, par_s2y, par_s2h, par_s2r, par_s2p;
  int par_s2n;
  double par_go1, par_go2;
  char par_tsv[16], par_rsv[16], par_bsv[16], par_psv[16], par_osv[16];
  double par_dsd, par_dso, par_dsf;
  /* With no terminator here, strlen, strcmp or a plain %s would run on into the bytes that follow;
     compare or print exactly two characters. The same holds for par_mrp. */
  char par_dsh[2];
  int par_aps;
  /* The p1, p2 and p3 groups have the same layout, so a change to how one is read or written
     normally has to be made three times. */
  int par_p1m, par_p1t;
  double par_p1z, par_p1x, par_p1y, par_p1d;
  char par_p1g[16];
  int par_p2m, par_p2t;
  double par_p2z, par_p2x, par_p2y, par_p2d;
  char par_p2g[16];
  int par_p3m, par_p3t;
  double par_p3z, par_p3x, par_p3y, par_p3d;
  char par_p3g[16];
  double par_msz, par_msx, par_msy;
  char par_mrp[2];
  double par_msd, par_msr, par_msp, par_msg, par_gcg;
  char par_cpr[4];
  char par_rop[QZSYS_SIMRAD2_COMMENT_LENGTH];
  char par_sid[QZSYS_SIMRAD2_COMMENT_LENGTH];
  char par_pll[QZSYS_SIMRAD2_COMMENT_LENGTH];
  char par_com[QZSYS_SIMRAD2_COMMENT_LENGTH];

  /* runtime parameters */
  int run_date, run_msec, run_ping_count, run_serial, run_status, run_mode, run_filter_id;
  int run_min_depth, run_max_depth, run_absorption, run_tran_pulse, run_tran_beam, run_tran_pow;
  int run_rec_beam, run_rec_band, run_rec_gain, run_tvg_cross, run_ssv_source, run_max_swath;
  int run_beam_space, run_swath_angle, run_stab_mode;
  signed char run_spare[6];

  /* sound velocity profile */
  int svp_use_date, svp_use_msec, svp_count, svp_serial, svp_origin_date, svp_origin_msec;
  int svp_num, svp_depth_res;          /* depth resolution, cm */
  /* Depth in metres is svp_depth * svp_depth_res / 100: an entry of 1500 at a resolution of 10 cm
     is 150 m. One resolution serves the whole profile, so changing it means rescaling every entry. */
  int svp_depth[QZSYS_SIMRAD2_MAXSVP]; /* svp_depth_res cm */
  int svp_vel[QZSYS_SIMRAD2_MAXSVP];   /* 0.1 m/s */

  /* position */
  int pos_date, pos_msec, pos_count, pos_serial;
  int pos_latitude;  /* 5e-8 degree */
  int pos_longitude; /* 1e-7 degree */
  int pos_quality;
  /* Test for 65535 before scaling, or an unknown speed turns into 655.35 m/s. */
  int pos_speed; /* cm/s, 65535 unknown */
  int pos_course;
  int pos_heading; /* 0.01 degree */
  int pos_heave;   /* cm */
  int pos_roll, pos_pitch; /* 0.01 degree */
  int pos_system, pos_input_size;
  char pos_input[256];

  /* height */
  int hgt_date, hgt_msec, hgt_count, hgt_serial, hgt_height, hgt_type;
  /* tide */
  int tid_date, tid_msec, tid_count, tid_serial, tid_origin_date, tid_origin_msec, tid_tide;
  /* clock */
  int clk_date, clk_msec, clk_count, clk_serial, clk_origin_date, clk_origin_msec, clk_1_pps_use;

  /* sub-records, null until a datagram needs them */
  qzsys_simrad2_extraparameters *extraparameters;
  qzsys_simrad2_attitude *attitude;
  qzsys_simrad2_heading *heading;
  qzsys_simrad2_ssv *ssv;
  qzsys_simrad2_tilt *tilt;
  qzsys_simrad2_ping *ping1;
  /* With both heads present, a store can hold up to 508 beams and 2048 sidescan pixels, twice the
     limits of a single ping record. */
  qzsys_simrad2_ping *ping2; /* second head of model 3020 */
  qzsys_simrad2_watercolumn *wc;
} qzsys_simrad2;

#ifdef __cplusplus
extern "C" {
#endif

QZ_EXPORT int qzsys_simrad2_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* Needs a store that qzsys_simrad2_alloc has already made, and takes the store itself, whereas
   alloc and deall take the address of the caller's pointer. Passing that address here by mistake
   still compiles, as it converts silently to void *. */
QZ_EXPORT int qzsys_simrad2_survey_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzsys_simrad2_extraparameters_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad2_wc_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad2_attitude_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad2_heading_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad2_ssv_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad2_tilt_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad2_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_simrad2_zero_ss(int verbose, void *store_ptr, int *error);
/* The extract calls take no array capacities, so the caller's arrays must be big enough
   beforehand. The counts from this call give the sizes needed for the ping in the store. */
QZ_EXPORT int qzsys_simrad2_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                       int *namp, int *nss, int *error);
/* Takes no store, so the ping number has to be reached through sonarcore_ptr. */
QZ_EXPORT int qzsys_simrad2_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
int qzsys_simrad2_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
int qzsys_simrad2_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);

/* ---- Record access ---------------------------------------------------------- */
QZ_EXPORT int qzsys_simrad2_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                    double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                    double *ssalongtrack, char *comment, int *error);
/* Values arrive as doubles, but the store keeps scaled integers, so a later extract can return
   slightly different numbers: a heading of 123.456 degrees can only be held to a step of 0.01. */
QZ_EXPORT int qzsys_simrad2_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                   int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                   const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                   const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                   int *error);
QZ_EXPORT int qzsys_simrad2_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                   double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_simrad2_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                    int *detects, int *error);
QZ_EXPORT int qzsys_simrad2_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   int *pulses, int *error);
QZ_EXPORT int qzsys_simrad2_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                                  double *pulse_length, double *receive_gain, int *error);
QZ_EXPORT int qzsys_simrad2_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_simrad2_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                        double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                        double *draft, double *roll, double *pitch, double *heave, int *error);
/* Returns several fixes at once, with nmax as the room in the caller's arrays and n as the number
   delivered. time_i is flat, seven integers to a fix, so 256 fixes need 1792 of them. */
QZ_EXPORT int qzsys_simrad2_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                                         int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                                         double *heading, double *draft, double *roll, double *pitch, double *heave,
                                         int *error);
QZ_EXPORT int qzsys_simrad2_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                       double time_d, double navlon, double navlat, double speed, double heading,
                                       double draft, double roll, double pitch, double heave, int *error);
/* No capacity is passed, so provide room for 1024 entries in both arrays, the most a stored
   profile can have. */
QZ_EXPORT int qzsys_simrad2_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                        double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_simrad2_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                                       const double *velocity, int *error);
/* copy_ptr is a plain pointer, so the destination store must already exist; the call cannot hand a
   new one back. */
QZ_EXPORT int qzsys_simrad2_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
/* Sidescan of 1024 pixels per head from the raw samples of each beam. */
QZ_EXPORT int qzsys_simrad2_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set,
                                   double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                   int *error);
int qzsys_simrad2_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                             void *preprocess_pars_ptr, int *error);
int qzsys_simrad2_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, void **platform_ptr,
                                   int *error);

/* Label checks of formats 56 and 57: `label` points to the four label bytes
 * (STX, type byte, model); the type code and model are written out and the
 * file's byte order may be settled. 1 when the label starts a datagram. */
QZ_EXPORT int qzr_em300raw_chk_label(int verbose, void *sonarcore_ptr, const char *label, short *type, short *sonar);
/* The model bytes are what can reveal the byte order: 300 is 0x012C, but read the wrong way round
   it is 0x2C01, or 11265, which matches no model in the list above. */
QZ_EXPORT int qzr_em300tvx_chk_label(int verbose, void *sonarcore_ptr, const char *label, short *type, short *sonar);

#ifdef __cplusplus
}
#endif

#endif
