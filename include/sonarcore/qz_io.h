/* sonarcore: the I/O descriptor qz_io_descriptor and its 39 driver slots
 * with the argument list of each slot.
 *
 * Programs hold the descriptor only as an untyped handle (void
 * *sonarcore_ptr) and never look inside. Format drivers and system modules
 * receive it on every slot call and cast it to qz_io_descriptor *.
 *
 * Types owned by other modules are passed untyped here: the store
 * (store_ptr, void *), the platform model (qz_platform, void *), the
 * preprocessing parameters (void *), the SEG-Y trace header (void *), the
 * record index table (void *), XDR streams and the projection handle. */
#ifndef SONARCORE_QZ_IO_H
#define SONARCORE_QZ_IO_H

#include <stdio.h>

#include "qz_define.h"
#include "qz_status.h"

QZ_EXTERN_C_BEGIN

/* ---- Driver slot types, in slot order -----------------------------------
 * Every slot takes verbose first, the descriptor (void *sonarcore_ptr)
 * second and int *error last, and returns 1 (success) or 0 (failure). */
typedef int (*qz_slot_format_alloc_t)(int verbose, void *sonarcore_ptr, int *error);
typedef int (*qz_slot_format_free_t)(int verbose, void *sonarcore_ptr, int *error);
typedef int (*qz_slot_store_alloc_t)(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
typedef int (*qz_slot_store_free_t)(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* read_ping reports the kind through the descriptor's new_kind / new_error */
typedef int (*qz_slot_read_ping_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
typedef int (*qz_slot_write_ping_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
typedef int (*qz_slot_dimensions_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                    int *nss, int *error);
typedef int (*qz_slot_pingnumber_t)(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
typedef int (*qz_slot_segynumber_t)(int verbose, void *sonarcore_ptr, int *line, int *shot, int *cdp, int *error);
typedef int (*qz_slot_sonartype_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
typedef int (*qz_slot_sidescantype_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);
/* platform_ptr: a qz_platform * or null; preprocess_pars_ptr: qz_preprocess_pars * */
typedef int (*qz_slot_preprocess_t)(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                    void *preprocess_pars_ptr, int *error);
/* platform_ptr: address of a qz_platform pointer (created when null) */
typedef int (*qz_slot_extract_platform_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                          void **platform_ptr, int *error);
typedef int (*qz_slot_sensorhead_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *sensorhead, int *error);
typedef int (*qz_slot_extract_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                 double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                 int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                 double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                 double *ssalongtrack, char *comment, int *error);
typedef int (*qz_slot_insert_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                int *error);
typedef int (*qz_slot_extract_nav_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                     double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                     double *draft, double *roll, double *pitch, double *heave, int *error);
/* time_i holds 7 x nmax ints (value i at 7i..7i+6); the doubles nmax each */
typedef int (*qz_slot_extract_nnav_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                                      int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                                      double *heading, double *draft, double *roll, double *pitch, double *heave,
                                      int *error);
typedef int (*qz_slot_insert_nav_t)(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                    double time_d, double navlon, double navlat, double speed, double heading,
                                    double draft, double roll, double pitch, double heave, int *error);
typedef int (*qz_slot_extract_altitude_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                          double *transducer_depth, double *altitude, int *error);
typedef int (*qz_slot_insert_altitude_t)(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                         double altitude, int *error);
typedef int (*qz_slot_extract_svp_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                     double *depth, double *velocity, int *error);
typedef int (*qz_slot_insert_svp_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                                    const double *velocity, int *error);
typedef int (*qz_slot_ttimes_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
typedef int (*qz_slot_detects_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                 int *detects, int *error);
typedef int (*qz_slot_pulses_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *pulses,
                                int *error);
typedef int (*qz_slot_gains_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                               double *pulse_length, double *receive_gain, int *error);
typedef int (*qz_slot_extract_rawssdimensions_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                 double *sample_interval, int *num_samples_port, int *num_samples_stbd,
                                                 int *error);
typedef int (*qz_slot_extract_rawss_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *sidescan_type,
                                       double *sample_interval, double *beamwidth_xtrack, double *beamwidth_ltrack,
                                       int *num_samples_port, double *rawss_port, int *num_samples_stbd,
                                       double *rawss_stbd, int *error);
typedef int (*qz_slot_insert_rawss_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, int sidescan_type,
                                      double sample_interval, double beamwidth_xtrack, double beamwidth_ltrack,
                                      int num_samples_port, const double *rawss_port, int num_samples_stbd,
                                      const double *rawss_stbd, int *error);
typedef int (*qz_slot_makess_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set,
                                double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                int *error);
/* segytraceheader_ptr: a qz_segytraceheader * */
typedef int (*qz_slot_extract_segytraceheader_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                 void *segytraceheader_ptr, int *error);
typedef int (*qz_slot_extract_segy_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *sampleformat, int *kind,
                                      void *segytraceheader_ptr, float *segydata, int *error);
typedef int (*qz_slot_insert_segy_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int kind,
                                     void *segytraceheader_ptr, const float *segydata, int *error);
typedef int (*qz_slot_ctd_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nctd, double *time_d,
                             double *conductivity, double *temperature, double *depth, double *salinity,
                             double *soundspeed, int *error);
typedef int (*qz_slot_ancilliarysensor_t)(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsensor,
                                          double *time_d, double *sensor1, double *sensor2, double *sensor3,
                                          double *sensor4, double *sensor5, double *sensor6, double *sensor7,
                                          double *sensor8, int *error);
typedef int (*qz_slot_copyrecord_t)(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
typedef int (*qz_slot_indextablefix_t)(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr,
                                       int *error);
typedef int (*qz_slot_indextableapply_t)(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr,
                                         int n_file, int *error);

/* Input callbacks of qz_input_init; null otherwise. */
typedef int (*qz_input_open_t)(int verbose, void *sonarcore_ptr, char *definition, int *error);
typedef int (*qz_input_read_t)(int verbose, void *sonarcore_ptr, size_t *size, char *buffer, int *error);
typedef int (*qz_input_close_t)(int verbose, void *sonarcore_ptr, int *error);

/* Size classes of registered arrays */
#define QZ_REGARRAY_BATHYMETRY 1
#define QZ_REGARRAY_AMPLITUDE 2
#define QZ_REGARRAY_SIDESCAN 3

/* One saved 8-byte value of a driver (double, integer or pointer). */
typedef union qz_save_value {
  double d;
  int64_t i;
  void *p;
} qz_save_value;

/* ---- The I/O descriptor ------------------------------------------------- */
typedef struct qz_io_descriptor {
  /* Format attributes (register and info functions) */
  int byteswapped;
  int format;
  int system;
  int beams_bath_max;
  int beams_amp_max;
  int pixels_ss_max;
  int beams_bath_alloc;
  int beams_amp_alloc;
  int pixels_ss_alloc;
  char format_name[QZ_NAME_LENGTH];
  char system_name[QZ_NAME_LENGTH];
  char format_description[QZ_DESCRIPTION_LENGTH];
  int numfile;
  int filetype;
  int file_mode; /* 0 reading, 1 writing */
  int variable_beams;
  int traveltime;
  int beam_flagging;
  int platform_source;
  int nav_source;
  int sensordepth_source;
  int heading_source;
  int attitude_source;
  int svp_source;
  double beamwidth_xtrack;
  double beamwidth_ltrack;

  /* Caller control values (arguments of qz_read_init) */
  int pings;
  int lonflip;
  double bounds[4]; /* west, east, south, north */
  int btime_i[7];
  int etime_i[7];
  double btime_d;
  double etime_d;
  double speedmin;
  double timegap;

  /* Files, streams and handles */
  void *input_source;
  FILE *qzfp; /* file type 7: the SEG-Y handle (cast) */
  char file[QZ_PATH_MAXLINE];
  int file_record_pos;
  int file_bytes_read;
  void *stream_buffer;
  FILE *qzfp2;
  char file2[QZ_PATH_MAXLINE];
  int file2_record_pos;
  int file2_bytes_read;
  FILE *qzfp3;
  char file3[QZ_PATH_MAXLINE];
  int file3_record_pos;
  int file3_bytes_read;
  int ncid;
  int gsf_handle;
  void *xdrs;  /* XDR * on qzfp */
  void *xdrs2; /* XDR * on qzfp2 */
  void *xdrs3; /* XDR * on qzfp3 */

  /* Driver bookkeeping */
  int num_indextable;
  void *indextable;
  int driver_flag;
  int driver_count;
  int driver_offset;
  char *driver_buffer;
  int driver_word;
  int work_area_size;
  int record_size;
  void *work_area;
  void *own_store;

  /* Record counters and ping averaging */
  int ping_count;
  int nav_count;
  int comment_count;
  int pings_avg;
  int pings_read;
  int saved_error;
  double last_time_d;
  double old_time_d;
  double old_lon;
  double old_lat;
  double nav_old_time_d;
  double nav_old_lon;
  double nav_old_lat;
  int pings_binned;
  double binned_time_d;
  double binned_lon;
  double binned_lat;
  double binned_speed;
  double binned_heading;

  /* Ping arrays of the binned output ping (B, A or P elements) */
  char *beamflag;           /* B */
  double *bath;             /* B */
  double *amp;              /* A */
  double *bath_acrosstrack; /* B */
  double *bath_alongtrack;  /* B */
  int *bath_num;            /* B */
  int *amp_num;             /* A */
  double *ss;               /* P */
  double *ss_acrosstrack;   /* P */
  double *ss_alongtrack;    /* P */
  int *ss_num;              /* P */
  void *binned_written;     /* what the binned reads last wrote into the caller's arrays */

  /* The record last read */
  int need_new_ping;
  int new_kind;
  int new_error;
  char new_comment[QZ_COMMENT_MAXLINE];
  int new_time_i[7];
  double new_time_d;
  double new_lon;
  double new_lat;
  double new_speed;
  double new_heading;
  int new_beams_bath;
  int new_beams_amp;
  int new_pixels_ss;
  char *new_beamflag;           /* B */
  double *new_bath;             /* B */
  double *new_amp;              /* A */
  double *new_bath_acrosstrack; /* B */
  double *new_bath_alongtrack;  /* B */
  double *new_ss;               /* P */
  double *new_ss_acrosstrack;   /* P */
  double *new_ss_alongtrack;    /* P */

  /* Projection */
  int projection_active;
  char projection_id[QZ_NAME_LENGTH];
  void *pjptr;

  /* Interpolation lists (qz_navint.h): a count, the entries the columns
   * hold, and parallel columns of at most QZ_ASYNCH_SAVE_MAX entries. The
   * columns are made with a list's first entry and grow with it: most files
   * fill few lists or none. Null until then; released at close. */
  int nfix;
  int fix_alloc;
  double *fix_time_d;
  double *fix_lon;
  double *fix_lat;
  int nattitude;
  int attitude_alloc;
  double *attitude_time_d;
  double *attitude_heave;
  double *attitude_roll;
  double *attitude_pitch;
  int nheading;
  int heading_alloc;
  double *heading_time_d;
  double *heading_heading;
  int nsonardepth;
  int sonardepth_alloc;
  double *sonardepth_time_d;
  double *sonardepth_sonardepth;
  int naltitude;
  int altitude_alloc;
  double *altitude_time_d;
  double *altitude_altitude;

  /* Notice counters, indexed by notice id 0..105 */
  int notice_list[QZ_NOTICE_COUNT];

  /* Registered arrays */
  int bath_arrays_grown;
  int amp_arrays_grown;
  int ss_arrays_grown;
  int counts_fit_arrays; /* set at open: no record of the format can need the ping arrays grown */
  int regarray_count;
  int regarray_capacity;
  void ***regarray_handles;     /* address of each caller's pointer variable */
  void **regarray_pointers;     /* current pointer of each array */
  void **regarray_old_pointers; /* pointer before the last reallocation */
  int *regarray_types;          /* QZ_REGARRAY_* */
  size_t *regarray_sizes;       /* element size in bytes */

  /* Saved driver state, zero at open */
  char save_label[QZ_SAVE_LABEL_LENGTH];
  int save_int[QZ_SAVE_INT_COUNT];
  qz_save_value save_value[QZ_SAVE_VALUE_COUNT];

  /* The 39 driver slots, in this order */
  qz_slot_format_alloc_t format_alloc;                       /* 1 */
  qz_slot_format_free_t format_free;                         /* 2 */
  qz_slot_store_alloc_t store_alloc;                         /* 3 */
  qz_slot_store_free_t store_free;                           /* 4 */
  qz_slot_read_ping_t read_ping;                             /* 5 */
  qz_slot_write_ping_t write_ping;                           /* 6 */
  qz_slot_dimensions_t dimensions;                           /* 7 */
  qz_slot_pingnumber_t pingnumber;                           /* 8 */
  qz_slot_segynumber_t segynumber;                           /* 9 */
  qz_slot_sonartype_t sonartype;                             /* 10 */
  qz_slot_sidescantype_t sidescantype;                       /* 11 */
  qz_slot_preprocess_t preprocess;                           /* 12 */
  qz_slot_extract_platform_t extract_platform;               /* 13 */
  qz_slot_sensorhead_t sensorhead;                           /* 14 */
  qz_slot_extract_t extract;                                 /* 15 */
  qz_slot_insert_t insert;                                   /* 16 */
  qz_slot_extract_nav_t extract_nav;                         /* 17 */
  qz_slot_extract_nnav_t extract_nnav;                       /* 18 */
  qz_slot_insert_nav_t insert_nav;                           /* 19 */
  qz_slot_extract_altitude_t extract_altitude;               /* 20 */
  qz_slot_insert_altitude_t insert_altitude;                 /* 21 */
  qz_slot_extract_svp_t extract_svp;                         /* 22 */
  qz_slot_insert_svp_t insert_svp;                           /* 23 */
  qz_slot_ttimes_t ttimes;                                   /* 24 */
  qz_slot_detects_t detects;                                 /* 25 */
  qz_slot_pulses_t pulses;                                   /* 26 */
  qz_slot_gains_t gains;                                     /* 27 */
  qz_slot_extract_rawssdimensions_t extract_rawssdimensions; /* 28 */
  qz_slot_extract_rawss_t extract_rawss;                     /* 29 */
  qz_slot_insert_rawss_t insert_rawss;                       /* 30 */
  qz_slot_makess_t makess;                                   /* 31 */
  qz_slot_extract_segytraceheader_t extract_segytraceheader; /* 32 */
  qz_slot_extract_segy_t extract_segy;                       /* 33 */
  qz_slot_insert_segy_t insert_segy;                         /* 34 */
  qz_slot_ctd_t ctd;                                         /* 35 */
  qz_slot_ancilliarysensor_t ancilliarysensor;               /* 36 */
  qz_slot_copyrecord_t copyrecord;                           /* 37 */
  qz_slot_indextablefix_t indextablefix;                     /* 38 */
  qz_slot_indextableapply_t indextableapply;                 /* 39 */

  /* Input callbacks */
  qz_input_open_t input_open;
  qz_input_read_t input_read;
  qz_input_close_t input_close;
} qz_io_descriptor;

QZ_EXTERN_C_END

#endif
