/* sonarcore: the Kongsberg third-generation store (formats 58 and 59) and
 * its system module.
 *
 * One store holds everything a datagram file of an EM122/EM302/EM710/EM712/
 * EM2040/EM2045/EM850/M3 multibeam can carry: one group of fields per
 * datagram kind, four ping slots in which the datagrams of a ping are
 * gathered, the sidescan built from the seabed image, and seven sub-records
 * that appear only when a datagram of their kind first arrives.
 *
 * Integers are 32-bit signed unless noted; units are those of the datagrams
 * (see the field comments). Character arrays hold NUL-terminated text. */
#ifndef SONARCORE_QZSYS_SIMRAD3_H
#define SONARCORE_QZSYS_SIMRAD3_H

#include "qz_define.h"

/* Limits fixed by the layout */
#define QZSYS_SIMRAD3_NUM_PING_STRUCTURES 4
#define QZSYS_SIMRAD3_MAXBEAMS 1024
#define QZSYS_SIMRAD3_MAXTX 19
#define QZSYS_SIMRAD3_MAXQUALITYPARAMETERS 3
#define QZSYS_SIMRAD3_MAXRAWPIXELS 65535
#define QZSYS_SIMRAD3_MAXPIXELS 2048
#define QZSYS_SIMRAD3_MAXATTITUDE 256
#define QZSYS_SIMRAD3_MAXHEADING 256
#define QZSYS_SIMRAD3_MAXSSV 256
#define QZSYS_SIMRAD3_MAXTILT 256
#define QZSYS_SIMRAD3_MAXSVP 1024
#define QZSYS_SIMRAD3_BUFFER_SIZE 2048 /* row of nat_raw */
#define QZSYS_SIMRAD3_COMMENT_LENGTH 256
#define QZSYS_SIMRAD3_PARTEXT_LENGTH 4096 /* kept installation text */
#define QZSYS_SIMRAD3_MAXPOSINPUT 256
#define QZSYS_SIMRAD3_MAXWCBEAMS 1024
#define QZSYS_SIMRAD3_MAXWCSAMPLES 65535
#define QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS 3
#define QZSYS_SIMRAD3_NUMQUALITYFACTORS 4

/* Ping slot states */
#define QZSYS_SIMRAD3_SLOT_EMPTY 0
#define QZSYS_SIMRAD3_SLOT_PARTIAL 1
#define QZSYS_SIMRAD3_SLOT_COMPLETE 2

/* Null markers of the datagrams */
#define QZSYS_SIMRAD3_INVALID_INT 0x7FFFFFFF /* latitude, longitude */
#define QZSYS_SIMRAD3_INVALID_U16 0xFFFF     /* speed, heading */
#define QZSYS_SIMRAD3_SS_NULL 32767          /* empty sidescan pixel */

/* Datagram type codes: STX (0x02) in the high byte, type byte in the low */
#define QZSYS_SIMRAD3_PU_STATUS 0x0231
#define QZSYS_SIMRAD3_EXTRAPARAMETERS 0x0233
#define QZSYS_SIMRAD3_ATTITUDE 0x0241
#define QZSYS_SIMRAD3_CLOCK 0x0243
#define QZSYS_SIMRAD3_BATH 0x0244 /* code the bathymetry reader records */
#define QZSYS_SIMRAD3_SURFACESOUNDSPEED 0x0247
#define QZSYS_SIMRAD3_HEADING 0x0248
#define QZSYS_SIMRAD3_START 0x0249
#define QZSYS_SIMRAD3_TILT 0x024A
#define QZSYS_SIMRAD3_RAWBEAM4 0x024E
#define QZSYS_SIMRAD3_QUALITY 0x024F
#define QZSYS_SIMRAD3_POS 0x0250
#define QZSYS_SIMRAD3_RUN_PARAMETER 0x0252
#define QZSYS_SIMRAD3_TIDE 0x0254
#define QZSYS_SIMRAD3_SVP2 0x0255 /* 32-bit profile entries */
#define QZSYS_SIMRAD3_SVP 0x0256  /* 16-bit profile entries */
#define QZSYS_SIMRAD3_BATH2 0x0258
#define QZSYS_SIMRAD3_SS2 0x0259
#define QZSYS_SIMRAD3_HEIGHT 0x0268
#define QZSYS_SIMRAD3_STOP 0x0269
#define QZSYS_SIMRAD3_WATERCOLUMN 0x026B
#define QZSYS_SIMRAD3_NETATTITUDE 0x026E

QZ_EXTERN_C_BEGIN

/* One ping slot: the bathymetry ("X"), raw range and angle ("N"), quality
 * factor ("O") and seabed image ("Y") datagrams of one ping, plus the
 * sidescan built from the seabed image. */
typedef struct qzsys_simrad3_ping {
  int slot_state; /* QZSYS_SIMRAD3_SLOT_* */
  int slot_count;
  int slot_serial;

  /* bathymetry */
  int png_read;
  int png_date;      /* yyyymmdd */
  int png_msec;      /* ms since midnight */
  int png_count;
  int png_serial;
  int png_latitude;  /* 5e-8 degree; 0x7FFFFFFF none */
  int png_longitude; /* 1e-7 degree; 0x7FFFFFFF none */
  int png_heading;   /* 0.01 degree */
  int png_heave;     /* cm */
  int png_roll;      /* 0.01 degree */
  int png_pitch;     /* 0.01 degree */
  int png_speed;     /* cm/s; 65535 none */
  int png_ssv;       /* 0.1 m/s */
  float png_xducer_depth; /* m */
  int png_nbeams;
  int png_nbeams_valid;
  float png_sample_rate; /* Hz */
  int png_spare;
  float png_depth[QZSYS_SIMRAD3_MAXBEAMS];        /* m below the transmitter */
  float png_acrosstrack[QZSYS_SIMRAD3_MAXBEAMS];  /* m, starboard positive */
  float png_alongtrack[QZSYS_SIMRAD3_MAXBEAMS];   /* m, forward positive */
  int png_window[QZSYS_SIMRAD3_MAXBEAMS];         /* samples */
  int png_quality[QZSYS_SIMRAD3_MAXBEAMS];
  int png_iba[QZSYS_SIMRAD3_MAXBEAMS];
  int png_detection[QZSYS_SIMRAD3_MAXBEAMS];
  int png_clean[QZSYS_SIMRAD3_MAXBEAMS];
  int png_amp[QZSYS_SIMRAD3_MAXBEAMS];            /* 0.1 dB */
  unsigned char png_beamflag[QZSYS_SIMRAD3_MAXBEAMS];
  float png_depression[QZSYS_SIMRAD3_MAXBEAMS];   /* degrees from vertical */
  float png_azimuth[QZSYS_SIMRAD3_MAXBEAMS];      /* degrees */
  float png_range[QZSYS_SIMRAD3_MAXBEAMS];        /* s */
  float png_bheave[QZSYS_SIMRAD3_MAXBEAMS];       /* m */

  /* raw range and beam angle */
  int png_raw_read;
  int png_raw_date;
  int png_raw_msec;
  int png_raw_count;
  int png_raw_serial;
  int png_raw_ssv;
  int png_raw_ntx;
  int png_raw_nbeams;
  int png_raw_detections;
  float png_raw_sample_rate;
  int png_raw_spare;
  int png_raw_txtiltangle[QZSYS_SIMRAD3_MAXTX]; /* 0.01 degree */
  int png_raw_txfocus[QZSYS_SIMRAD3_MAXTX];
  float png_raw_txsignallength[QZSYS_SIMRAD3_MAXTX]; /* s */
  float png_raw_txoffset[QZSYS_SIMRAD3_MAXTX];       /* s */
  float png_raw_txcenter[QZSYS_SIMRAD3_MAXTX];       /* Hz */
  int png_raw_txabsorption[QZSYS_SIMRAD3_MAXTX];
  int png_raw_txwaveform[QZSYS_SIMRAD3_MAXTX];
  int png_raw_txsector[QZSYS_SIMRAD3_MAXTX];
  float png_raw_txbandwidth[QZSYS_SIMRAD3_MAXTX];    /* Hz */
  int png_raw_rxpointangle[QZSYS_SIMRAD3_MAXBEAMS];  /* 0.01 degree */
  int png_raw_rxsector[QZSYS_SIMRAD3_MAXBEAMS];
  int png_raw_rxdetection[QZSYS_SIMRAD3_MAXBEAMS];
  int png_raw_rxwindow[QZSYS_SIMRAD3_MAXBEAMS];
  int png_raw_rxquality[QZSYS_SIMRAD3_MAXBEAMS];
  int png_raw_rxspare1[QZSYS_SIMRAD3_MAXBEAMS];
  float png_raw_rxrange[QZSYS_SIMRAD3_MAXBEAMS];     /* two-way s */
  int png_raw_rxamp[QZSYS_SIMRAD3_MAXBEAMS];         /* 0.1 dB */
  int png_raw_rxcleaning[QZSYS_SIMRAD3_MAXBEAMS];
  int png_raw_rxspare2[QZSYS_SIMRAD3_MAXBEAMS];

  /* quality factor */
  int png_quality_read;
  int png_quality_date;
  int png_quality_msec;
  int png_quality_count;
  int png_quality_serial;
  int png_quality_nbeams;
  int png_quality_nparameters;
  int png_quality_spare;
  float png_quality_parameters[QZSYS_SIMRAD3_MAXBEAMS][QZSYS_SIMRAD3_MAXQUALITYPARAMETERS];

  /* seabed image */
  int png_ss_read;
  int png_ss_date;
  int png_ss_msec;
  int png_ss_count;
  int png_ss_serial;
  float png_ss_sample_rate; /* Hz */
  int png_r_zero;
  int png_bsn;
  int png_bso;
  int png_tx;               /* 0.1 degree */
  int png_tvg_crossover;
  int png_nbeams_ss;
  int png_npixels;
  int png_beam_index[QZSYS_SIMRAD3_MAXBEAMS];
  int png_sort_direction[QZSYS_SIMRAD3_MAXBEAMS];
  int png_beam_samples[QZSYS_SIMRAD3_MAXBEAMS];
  int png_start_sample[QZSYS_SIMRAD3_MAXBEAMS];
  int png_center_sample[QZSYS_SIMRAD3_MAXBEAMS];
  short png_ssraw[QZSYS_SIMRAD3_MAXRAWPIXELS]; /* 0.1 dB */

  /* sidescan built from the seabed image */
  float png_pixel_size; /* m */
  int png_pixels_ss;
  short png_ss[QZSYS_SIMRAD3_MAXPIXELS];           /* 0.01 dB; 32767 empty */
  short png_ssalongtrack[QZSYS_SIMRAD3_MAXPIXELS]; /* 0.01 m */
} qzsys_simrad3_ping;

typedef struct qzsys_simrad3_extraparameters {
  int xtr_date;
  int xtr_msec;
  int xtr_count;
  int xtr_serial;
  int xtr_id;
  int xtr_data_size;
  int xtr_nalloc;
  char *xtr_data; /* xtr_nalloc bytes, owned by the sub-record */
  int xtr_pqf_activepositioning;
  short xtr_pqf_qfsetting[QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS];
  int xtr_pqf_nqf[QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS];
  int xtr_pqf_qfvalues[QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS][QZSYS_SIMRAD3_NUMQUALITYFACTORS];
  int xtr_pqf_qflimits[QZSYS_SIMRAD3_NUMPOSITIONSYSTEMS][QZSYS_SIMRAD3_NUMQUALITYFACTORS];
} qzsys_simrad3_extraparameters;

typedef struct qzsys_simrad3_attitude {
  int att_date;
  int att_msec;
  int att_count;
  int att_serial;
  int att_ndata;
  int att_time[QZSYS_SIMRAD3_MAXATTITUDE]; /* ms after the datagram time */
  int att_sensor_status[QZSYS_SIMRAD3_MAXATTITUDE];
  int att_roll[QZSYS_SIMRAD3_MAXATTITUDE];    /* 0.01 degree */
  int att_pitch[QZSYS_SIMRAD3_MAXATTITUDE];   /* 0.01 degree */
  int att_heave[QZSYS_SIMRAD3_MAXATTITUDE];   /* cm */
  int att_heading[QZSYS_SIMRAD3_MAXATTITUDE]; /* 0.01 degree */
  int att_sensordescriptor;
} qzsys_simrad3_attitude;

typedef struct qzsys_simrad3_netattitude {
  int nat_date;
  int nat_msec;
  int nat_count;
  int nat_serial;
  int nat_ndata;
  int nat_sensordescriptor;
  int nat_time[QZSYS_SIMRAD3_MAXATTITUDE];
  int nat_roll[QZSYS_SIMRAD3_MAXATTITUDE];
  int nat_pitch[QZSYS_SIMRAD3_MAXATTITUDE];
  int nat_heave[QZSYS_SIMRAD3_MAXATTITUDE];
  int nat_heading[QZSYS_SIMRAD3_MAXATTITUDE];
  int nat_nraw[QZSYS_SIMRAD3_MAXATTITUDE];
  char nat_raw[QZSYS_SIMRAD3_MAXATTITUDE][QZSYS_SIMRAD3_BUFFER_SIZE];
} qzsys_simrad3_netattitude;

typedef struct qzsys_simrad3_heading {
  int hed_date;
  int hed_msec;
  int hed_count;
  int hed_serial;
  int hed_ndata;
  int hed_time[QZSYS_SIMRAD3_MAXHEADING];    /* ms after the datagram time */
  int hed_heading[QZSYS_SIMRAD3_MAXHEADING]; /* 0.01 degree */
  int hed_heading_status;
} qzsys_simrad3_heading;

typedef struct qzsys_simrad3_ssv {
  int ssv_date;
  int ssv_msec;
  int ssv_count;
  int ssv_serial;
  int ssv_ndata;
  int ssv_time[QZSYS_SIMRAD3_MAXSSV]; /* ms */
  int ssv_ssv[QZSYS_SIMRAD3_MAXSSV];  /* 0.1 m/s */
} qzsys_simrad3_ssv;

typedef struct qzsys_simrad3_tilt {
  int tlt_date;
  int tlt_msec;
  int tlt_count;
  int tlt_serial;
  int tlt_ndata;
  int tlt_time[QZSYS_SIMRAD3_MAXTILT]; /* ms */
  int tlt_tilt[QZSYS_SIMRAD3_MAXTILT]; /* 0.01 degree */
} qzsys_simrad3_tilt;

typedef struct qzsys_simrad3_wcbeam {
  int wtc_rxpointangle;
  int wtc_start_sample;
  int wtc_beam_samples;
  int wtc_beam_centre_sample;
  int wtc_sector;
  int wtc_beam_number;
  signed char wtc_amp[QZSYS_SIMRAD3_MAXWCSAMPLES];
} qzsys_simrad3_wcbeam;

typedef struct qzsys_simrad3_watercolumn {
  int wtc_date;
  int wtc_msec;
  int wtc_count;
  int wtc_serial;
  int wtc_ndatagrams;
  int wtc_datagram;
  int wtc_ntx;
  int wtc_nrx;
  int wtc_nbeam;
  int wtc_ssv;
  int wtc_sfreq;
  int wtc_heave;
  int wtc_spare1;
  int wtc_spare2;
  int wtc_spare3;
  int wtc_txtiltangle[QZSYS_SIMRAD3_MAXTX];
  int wtc_txcenter[QZSYS_SIMRAD3_MAXTX];
  int wtc_txsector[QZSYS_SIMRAD3_MAXTX];
  qzsys_simrad3_wcbeam wtc_beam[QZSYS_SIMRAD3_MAXWCBEAMS];
} qzsys_simrad3_watercolumn;

typedef struct qzsys_simrad3 {
  /* header */
  int kind;       /* QZ_DATA_* of the last datagram read or record inserted */
  int type;       /* QZSYS_SIMRAD3_* type code of the last datagram */
  int sonar;      /* sonar model number */
  int ping_index; /* 0..3: slot of the current ping */
  unsigned int slots_ready; /* bit i set: pings[i] is in use. The reading
                               driver's own store clears a slot when it first
                               fills it, so opening stays cheap; a slot whose
                               bit is clear holds no ping. qzsys_simrad3_alloc
                               gives a store with every slot cleared. */
  int date;       /* yyyymmdd of the last datagram */
  int msec;       /* ms since midnight of the last datagram */

  /* PU status ("1") */
  int sts_date;
  int sts_msec;
  int sts_status_count;
  int sts_serial;
  int sts_pingrate;
  int sts_ping_count;
  int sts_load;
  int sts_udp_status;
  int sts_serial1_status;
  int sts_serial2_status;
  int sts_serial3_status;
  int sts_serial4_status;
  int sts_pps_status;
  int sts_position_status;
  int sts_attitude_status;
  int sts_clock_status;
  int sts_heading_status;
  int sts_pu_status;
  int sts_last_heading;
  int sts_last_roll;
  int sts_last_pitch;
  int sts_last_heave;
  int sts_last_ssv;
  int sts_last_depth;
  int sts_spare;
  int sts_bso;
  int sts_bsn;
  int sts_gain;
  int sts_dno;
  int sts_rno;
  int sts_port;
  int sts_stbd;
  int sts_ssp;
  int sts_yaw;
  int sts_port2;
  int sts_stbd2;
  int sts_spare2;

  /* installation start and stop ("I", "i"); par_xxx holds the key "XXX=" */
  int par_date;
  int par_msec;
  int par_line_num;
  int par_serial_1;
  int par_serial_2;
  double par_wlz;
  int par_smh;
  int par_hun;
  double par_hut;
  int par_txs;
  int par_t2x;
  int par_r1s;
  int par_r2s;
  int par_stc;
  double par_s0z;
  double par_s0x;
  double par_s0y;
  double par_s0h;
  double par_s0r;
  double par_s0p;
  double par_s1z;
  double par_s1x;
  double par_s1y;
  double par_s1h;
  double par_s1r;
  double par_s1p;
  int par_s1n;
  double par_s2z;
  double par_s2x;
  double par_s2y;
  double par_s2h;
  double par_s2r;
  double par_s2p;
  int par_s2n;
  double par_s3z;
  double par_s3x;
  double par_s3y;
  double par_s3h;
  double par_s3r;
  double par_s3p;
  int par_s1s;
  int par_s2s;
  double par_go1;
  double par_go2;
  double par_obo;
  double par_fgd;
  char par_tsv[16];
  char par_rsv[16];
  char par_bsv[16];
  char par_psv[16];
  char par_dds[16];
  char par_osv[16];
  char par_dsv[16];
  double par_dsx;
  double par_dsy;
  double par_dsz;
  int par_dsd;
  double par_dso;
  double par_dsf;
  char par_dsh[2];
  int par_aps;
  int par_p1q;
  int par_p1m;
  int par_p1t;
  double par_p1z;
  double par_p1x;
  double par_p1y;
  double par_p1d;
  char par_p1g[16];
  int par_p2q;
  int par_p2m;
  int par_p2t;
  double par_p2z;
  double par_p2x;
  double par_p2y;
  double par_p2d;
  char par_p2g[16];
  int par_p3q;
  int par_p3m;
  int par_p3t;
  double par_p3z;
  double par_p3x;
  double par_p3y;
  double par_p3d;
  char par_p3g[16];
  int par_p3s;
  double par_msz;
  double par_msx;
  double par_msy;
  char par_mrp[2];
  double par_msd;
  double par_msr;
  double par_msp;
  double par_msg;
  double par_nsz;
  double par_nsx;
  double par_nsy;
  char par_nrp[2];
  double par_nsd;
  double par_nsr;
  double par_nsp;
  double par_nsg;
  double par_gcg;
  double par_mas;
  int par_shc;
  int par_pps;
  int par_cls;
  int par_clo;
  int par_vsn;
  int par_vsu;
  int par_vse;
  int par_vtu;
  int par_vte;
  int par_aro;
  int par_ahe;
  int par_ahs;
  char par_vsi[16];
  char par_vsm[16];
  char par_mca1[16];
  int par_mcu1;
  char par_mci1[16];
  int par_mcp1;
  char par_mca2[16];
  int par_mcu2;
  char par_mci2[16];
  int par_mcp2;
  char par_mca3[16];
  int par_mcu3;
  char par_mci3[16];
  int par_mcp3;
  char par_mca4[16];
  int par_mcu4;
  char par_mci4[16];
  int par_mcp4;
  int par_snl;
  char par_cpr[4];
  char par_rop[QZSYS_SIMRAD3_COMMENT_LENGTH];
  char par_sid[QZSYS_SIMRAD3_COMMENT_LENGTH];
  char par_rfn[QZSYS_SIMRAD3_COMMENT_LENGTH];
  char par_pll[QZSYS_SIMRAD3_COMMENT_LENGTH];
  char par_com[QZSYS_SIMRAD3_COMMENT_LENGTH]; /* also the comment text */
  /* The parameter text as read (from offset 22 up to ETX) and a hash of the
   * par_ fields it gave; the writer sends it again unchanged while the
   * fields still hash the same, so vendor key order and number formats
   * survive a copy. */
  int par_text_size;
  unsigned long long par_text_hash;
  char par_text[QZSYS_SIMRAD3_PARTEXT_LENGTH];

  /* runtime parameters ("R") */
  int run_date;
  int run_msec;
  int run_ping_count;
  int run_serial;
  int run_status;
  int run_mode;
  int run_filter_id;
  int run_min_depth;
  int run_max_depth;
  int run_absorption;
  int run_tran_pulse; /* us */
  int run_tran_beam;  /* 0.1 degree */
  int run_tran_pow;
  int run_rec_beam;   /* 0.1 degree */
  int run_rec_band;
  int run_rec_gain;
  int run_tvg_cross;
  int run_ssv_source;
  int run_max_swath;  /* m */
  int run_beam_space;
  int run_swath_angle; /* degrees per side */
  int run_stab_mode;
  signed char run_spare[6];

  /* sound velocity profile ("U", "V") */
  int svp_use_date;
  int svp_use_msec;
  int svp_count;
  int svp_serial;
  int svp_origin_date;
  int svp_origin_msec;
  int svp_num;
  int svp_depth_res; /* cm per depth unit */
  int svp_depth[QZSYS_SIMRAD3_MAXSVP];
  int svp_vel[QZSYS_SIMRAD3_MAXSVP]; /* 0.1 m/s */

  /* position ("P") */
  int pos_date;
  int pos_msec;
  int pos_count;
  int pos_serial;
  int pos_latitude;  /* 5e-8 degree; 0x7FFFFFFF none */
  int pos_longitude; /* 1e-7 degree; 0x7FFFFFFF none */
  int pos_quality;
  int pos_speed;     /* cm/s; 65535 none */
  int pos_course;
  int pos_heading;   /* 0.01 degree */
  int pos_heave;     /* cm, at the position time */
  int pos_roll;      /* 0.01 degree, at the position time */
  int pos_pitch;     /* 0.01 degree, at the position time */
  int pos_system;    /* bit 7 active; bits 0-1 system number */
  int pos_input_size;
  char pos_input[QZSYS_SIMRAD3_MAXPOSINPUT];

  /* height ("h") */
  int hgt_date;
  int hgt_msec;
  int hgt_count;
  int hgt_serial;
  int hgt_height; /* cm */
  int hgt_type;

  /* tide ("T") */
  int tid_date;
  int tid_msec;
  int tid_count;
  int tid_serial;
  int tid_origin_date;
  int tid_origin_msec;
  int tid_tide;

  /* clock ("C") */
  int clk_date;
  int clk_msec;
  int clk_count;
  int clk_serial;
  int clk_origin_date;
  int clk_origin_msec;
  int clk_1_pps_use;

  /* ping slots */
  qzsys_simrad3_ping pings[QZSYS_SIMRAD3_NUM_PING_STRUCTURES];

  /* sub-records, null until their first datagram */
  qzsys_simrad3_extraparameters *extraparameters;
  qzsys_simrad3_attitude *attitude;
  qzsys_simrad3_netattitude *netattitude;
  qzsys_simrad3_heading *heading;
  qzsys_simrad3_ssv *ssv;
  qzsys_simrad3_tilt *tilt;
  qzsys_simrad3_watercolumn *wc;
} qzsys_simrad3;

/* ---- Store operations ---------------------------------------------------- */
QZ_EXPORT int qzsys_simrad3_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_survey_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_extraparameters_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_attitude_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_netattitude_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_heading_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_ssv_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_tilt_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_wc_alloc(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_zero_ss(int verbose, void *store_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                       int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_simrad3_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qzsys_simrad3_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qzsys_simrad3_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type,
                                         int *error);
QZ_EXPORT int qzsys_simrad3_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

/* ---- Survey access --------------------------------------------------------- */
QZ_EXPORT int qzsys_simrad3_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                    double *bathacrosstrack, double *bathalongtrack, double *ss,
                                    double *ssacrosstrack, double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_simrad3_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading,
                                   int nbath, int namp, int nss, const char *beamflag, const double *bath,
                                   const double *amp, const double *bathacrosstrack, const double *bathalongtrack,
                                   const double *ss, const double *ssacrosstrack, const double *ssalongtrack,
                                   const char *comment, int *error);
QZ_EXPORT int qzsys_simrad3_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                   double *heave, double *alongtrack_offset, double *draft, double *ssv,
                                   int *error);
QZ_EXPORT int qzsys_simrad3_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                    int *detects, int *error);
QZ_EXPORT int qzsys_simrad3_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   int *pulses, int *error);
QZ_EXPORT int qzsys_simrad3_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                  double *transmit_gain, double *pulse_length, double *receive_gain, int *error);
QZ_EXPORT int qzsys_simrad3_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             double *transducer_depth, double *altitude, int *error);

/* ---- Navigation and sound-velocity access ---------------------------------- */
QZ_EXPORT int qzsys_simrad3_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                        int time_i[7], double *time_d, double *navlon, double *navlat,
                                        double *speed, double *heading, double *draft, double *roll,
                                        double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_simrad3_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind,
                                         int *n, int *time_i, double *time_d, double *navlon, double *navlat,
                                         double *speed, double *heading, double *draft, double *roll,
                                         double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_simrad3_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                       double time_d, double navlon, double navlat, double speed, double heading,
                                       double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_simrad3_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                        double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_simrad3_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp,
                                       const double *depth, const double *velocity, int *error);

/* ---- Sidescan ------------------------------------------------------------- */
QZ_EXPORT int qzsys_simrad3_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set,
                                   double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                   int *error);

/* ---- Preprocessing and platform (built with the installation datagrams) ---- */
QZ_EXPORT int qzsys_simrad3_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                       void *preprocess_pars_ptr, int *error);
QZ_EXPORT int qzsys_simrad3_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             void **platform_ptr, int *error);

QZ_EXTERN_C_END

#endif
