/* sonarcore: the store of XSE frame data (format 94) and its system module.
 *
 * One store holds the decoded contents of the frames read so far: each frame
 * kind fills its own section, which keeps its values until a frame of that
 * kind arrives again. Times are XSE times (seconds since 1900 and
 * microseconds), angles and positions radians, speeds m/s, lengths metres.
 * A frame the driver does not decode is kept whole in raw_frame (kind
 * QZ_DATA_RAW_LINE). The store holds no pointers: a copy is a block copy.
 *
 * Counts read from a file may exceed the tables; every function here bounds
 * them by the table sizes below before indexing. */
#ifndef SONARCORE_QZSYS_XSE_H
#define SONARCORE_QZSYS_XSE_H

#include "qz_define.h"

/* Table sizes are part of the store's layout: changing one moves the fields behind it, so all code
   that allocates, copies or indexes a store must be rebuilt together. This one sizes beams[],
   whose valid indexes run from 0 to 629. */
#define QZSYS_XSE_MAXBEAMS 630
#define QZSYS_XSE_MAXPROPERTIES 6
/* Seven short tables of the sidescan section and one float table of the seabeam section have this
   length: 7 x 65536 + 131072 = 589824 bytes, about half of the store. */
#define QZSYS_XSE_MAXSAMPLES 32768
/* Sizes six double tables, so the sound-velocity section takes 6 x 8192 x 8 = 393216 bytes. */
#define QZSYS_XSE_MAXSVP 8192
#define QZSYS_XSE_MAXTRANSDUCERS 512
#define QZSYS_XSE_MAXSENSORS 16
/* The text lengths below count bytes of the array. A text that must end in a null has one
   character less, here 67. */
#define QZSYS_XSE_SHIPNAME_LENGTH 68
#define QZSYS_XSE_DESCRIPTION_LENGTH 64
#define QZSYS_XSE_PULSENAME_LENGTH 64
#define QZSYS_XSE_MESSAGE_LENGTH 200
#define QZSYS_XSE_COMMENT_LENGTH 200
#define QZSYS_XSE_BUFFER_SIZE 131072

QZ_EXTERN_C_BEGIN

typedef struct qzsys_xse_beam_struct {
  /* The time covers the way out and back, so the slant range is velocity x tt / 2: 0.2 s at 1500
     m/s gives 150 m, not 300 m. */
  double tt;    /* two-way travel time, s (group 3) */
  double delay; /* s (group 6) */
  double lateral;
  double along;
  /* Measured from the transducer, so the draft must be added to get a depth below the waterline:
     95 m under a transducer 5 m deep is 100 m, heave aside. */
  double depth; /* below the transducer, m */
  double angle; /* rad */
  double heave;
  double roll;
  double pitch;
  /* Lower it by 1 before using it as a table index: beam 630 used as it stands would lie one past
     the end of beams[]. */
  short beam; /* 1-based beam number */
  /* Whether plain char is signed depends on the platform. A byte above 127 may read as negative,
     so cast it to unsigned char before comparing or widening it. */
  char quality;
  short amplitude;
  double gates[3];
  float noise;
  float length;
  int hits;
  double heavereceive;
  double azimuth;
  short normamp;
  float normamp_aux;
} qzsys_xse_beam_struct;

/* The fixed tables alone come to over 1.2 million bytes, so a store belongs on the heap, not in a
   local variable. Adding a pointer member would break the block copy: both stores would then share
   what it points to. */
typedef struct qzsys_xse {
  /* Tells which frame the store was last filled from. Check it before using a section, since the
     other sections may still hold values of earlier frames. */
  int kind;

  /* ship frame (4) */
  int par_source;
  /* Must stay unsigned: 1970 is already 2208988800 seconds after 1900, beyond the 2147483647 a
     signed 32-bit int can hold. Subtract that number to get Unix time. */
  unsigned int par_sec;
  unsigned int par_usec;
  char par_ship_name[QZSYS_XSE_SHIPNAME_LENGTH];
  double par_ship_length;
  double par_ship_beam;
  double par_ship_draft;
  double par_ship_height;
  double par_ship_displacement;
  double par_ship_weight;
  /* Entry i of the three tables below describes one sensor, so they are filled and read with the
     same index, at most 15. */
  int par_ship_nsensor;
  int par_ship_sensor_id[QZSYS_XSE_MAXSENSORS];
  int par_ship_sensor_type[QZSYS_XSE_MAXSENSORS];
  int par_ship_sensor_frequency[QZSYS_XSE_MAXSENSORS];
  int par_parameter;
  float par_roll_bias;
  float par_pitch_bias;
  float par_heading_bias;
  float par_time_delay;
  float par_trans_x_port;
  float par_trans_y_port;
  float par_trans_z_port;
  float par_trans_x_stbd;
  float par_trans_y_stbd;
  float par_trans_z_stbd;
  float par_trans_err_port;
  float par_trans_err_stbd;
  float par_nav_x;
  float par_nav_y;
  float par_nav_z;
  float par_hrp_x;
  float par_hrp_y;
  float par_hrp_z;
  int par_navigationandmotion;
  /* A second set of biases and lever arms in double. It has a heave bias the float set above
     lacks, but no transducer offsets. Nothing ties the two sets together: a change to one leaves
     the other as it was. */
  double par_nam_roll_bias;
  double par_nam_pitch_bias;
  double par_nam_heave_bias;
  double par_nam_heading_bias;
  double par_nam_time_delay;
  double par_nam_nav_x;
  double par_nam_nav_y;
  double par_nam_nav_z;
  double par_nam_hrp_x;
  double par_nam_hrp_y;
  double par_nam_hrp_z;
  /* Bounds the par_xdr_ tables, which run in parallel: entry i of all of them belongs to one
     transducer. */
  int par_xdr_num_transducer;
  int par_xdr_sensorid[QZSYS_XSE_MAXTRANSDUCERS];
  char par_xdr_transducer[QZSYS_XSE_MAXTRANSDUCERS];
  int par_xdr_frequency[QZSYS_XSE_MAXTRANSDUCERS];
  char par_xdr_side[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_roll[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_pitch[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_azimuth[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_distance[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_x[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_y[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_z[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_offset_roll[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_offset_pitch[QZSYS_XSE_MAXTRANSDUCERS];
  double par_xdr_offset_azimuth[QZSYS_XSE_MAXTRANSDUCERS];
  /* The par_xdx_ tables have a count of their own. Do not loop over them with
     par_xdr_num_transducer, as the two counts may differ. */
  int par_xdx_num_transducer;
  char par_xdx_roll[QZSYS_XSE_MAXTRANSDUCERS];
  char par_xdx_pitch[QZSYS_XSE_MAXTRANSDUCERS];
  char par_xdx_azimuth[QZSYS_XSE_MAXTRANSDUCERS];

  /* sound-velocity frame (2) */
  int svp_source;
  unsigned int svp_sec;
  unsigned int svp_usec;
  /* This count and svp_nctd are independent although the tables have one length: 40 velocity
     points can stand beside 300 CTD levels, which have their own depths in svp_ctd_depth. */
  int svp_nsvp;
  int svp_nctd;
  double svp_depth[QZSYS_XSE_MAXSVP];
  double svp_velocity[QZSYS_XSE_MAXSVP];
  double svp_conductivity[QZSYS_XSE_MAXSVP];
  double svp_salinity[QZSYS_XSE_MAXSVP];
  double svp_temperature[QZSYS_XSE_MAXSVP];
  double svp_ctd_depth[QZSYS_XSE_MAXSVP];
  double svp_ssv;
  double svp_group8_value;
  char svp_group8_byte;

  /* navigation frame (1) */
  int nav_group_quality;
  /* These ints match value fields below by name, such as nav_group_heading and nav_heading. The
     value alone cannot show whether the latest frame brought it, since 0 is a valid heading and
     old values stay in the store. */
  int nav_group_position;
  int nav_group_3;
  int nav_group_ground;
  int nav_group_water;
  int nav_group_6;
  int nav_group_hrp;
  int nav_group_heave;
  int nav_group_roll;
  int nav_group_pitch;
  int nav_group_heading;
  int nav_group_speed;
  int nav_group_13;
  int nav_source;
  unsigned int nav_sec;
  unsigned int nav_usec;
  int nav_quality;
  int nav_status;
  /* Bound it by 64 before using it on the text. A description that fills all 64 bytes leaves no
     room for a closing null, so print it by length. */
  int nav_description_len;
  char nav_description[QZSYS_XSE_DESCRIPTION_LENGTH];
  double nav_x;
  double nav_y;
  double nav_z;
  short nav_group3_short;
  char nav_group3_byte;
  float nav_group3_value1;
  float nav_group3_value2;
  int nav_group3_int;
  /* In m/s like the other speeds: 5 m/s is 18 km/h, so code that works in km/h must apply the
     factor 3.6 on the way in and out. */
  double nav_speed_ground;
  double nav_course_ground;
  double nav_speed_water;
  double nav_course_water;
  double nav_group6_value[7];
  /* Heave, roll and pitch have two places in this section, here and in nav_heave, nav_roll and
     nav_pitch. Writing one set does not update the other. */
  double nav_hrp_heave;
  double nav_hrp_roll;
  double nav_hrp_pitch;
  double nav_heave;
  double nav_roll;
  double nav_pitch;
  double nav_heading;
  double nav_speed;
  float nav_group13_value[2];

  /* multibeam frame (6) */
  int mul_frame;
  int mul_group_beam;
  int mul_group_tt;
  int mul_group_quality;
  int mul_group_amp;
  int mul_group_delay;
  int mul_group_lateral;
  int mul_group_along;
  int mul_group_depth;
  int mul_group_angle;
  int mul_group_heave;
  int mul_group_roll;
  int mul_group_pitch;
  int mul_group_gates;
  int mul_group_noise;
  int mul_group_length;
  int mul_group_hits;
  int mul_group_heavereceive;
  int mul_group_azimuth;
  int mul_group_properties;
  int mul_group_normamp;
  int mul_group_qzsuitenav;
  int mul_source;
  unsigned int mul_sec;
  unsigned int mul_usec;
  int mul_ping;
  float mul_frequency;
  float mul_pulse;
  float mul_power;
  float mul_bandwidth;
  float mul_sample;
  float mul_swath;
  int mul_num_beams;
  /* In radians: 0.5 is 28.648 degrees. Multiply by 180/pi for a caller that expects degrees. */
  double mul_lon;
  double mul_lat;
  double mul_heading;
  double mul_speed;
  qzsys_xse_beam_struct beams[QZSYS_XSE_MAXBEAMS];
  /* Type i and value i below form a pair. Only six pairs fit, so a larger count must be cut before
     both loops. */
  int mul_num_properties;
  short mul_properties_type[QZSYS_XSE_MAXPROPERTIES];
  double mul_properties_value[QZSYS_XSE_MAXPROPERTIES];
  char mul_properties_reserved[40];
  /* The normalised amplitudes themselves sit in beams[], so this count indexes the same 630
     entries as mul_num_beams and needs its own bound. */
  int mul_normamp_num_beams;
  int mul_normamp_flags;
  float mul_normamp_along_beamwidth;
  float mul_normamp_across_beamwidth;

  /* sidescan frame (5) */
  int sid_frame;
  int sid_group_avt;
  int sid_group_pvt;
  int sid_group_avl;
  int sid_group_pvl;
  int sid_group_signal;
  int sid_group_ping;
  int sid_group_complex;
  int sid_group_weighting;
  int sid_source;
  unsigned int sid_sec;
  unsigned int sid_usec;
  int sid_ping;
  float sid_frequency;
  float sid_pulse;
  float sid_power;
  float sid_bandwidth;
  float sid_sample;
  int sid_avt_sampleus;
  int sid_avt_offset;
  int sid_avt_num_samples;
  short sid_avt_amp[QZSYS_XSE_MAXSAMPLES];
  int sid_pvt_sampleus;
  int sid_pvt_offset;
  int sid_pvt_num_samples;
  short sid_pvt_phase[QZSYS_XSE_MAXSAMPLES];
  /* An exception to the metres used elsewhere: 100 bins of 75 mm span 7500 mm, or 7.5 m. */
  int sid_avl_binsize; /* mm */
  int sid_avl_offset;
  int sid_avl_num_samples;
  short sid_avl_amp[QZSYS_XSE_MAXSAMPLES];
  int sid_pvl_binsize;
  int sid_pvl_offset;
  int sid_pvl_num_samples;
  short sid_pvl_phase[QZSYS_XSE_MAXSAMPLES];
  int sid_sig_ping;
  int sid_sig_channel;
  double sid_sig_offset;
  double sid_sig_sample;
  int sid_sig_num_samples;
  short sid_sig_phase[QZSYS_XSE_MAXSAMPLES];
  unsigned int sid_png_pulse;
  double sid_png_startfrequency;
  double sid_png_endfrequency;
  double sid_png_duration;
  int sid_png_mancode;
  int sid_png_pulseid;
  char sid_png_pulsename[QZSYS_XSE_PULSENAME_LENGTH];
  int sid_cmp_ping;
  int sid_cmp_channel;
  double sid_cmp_offset;
  double sid_cmp_sample;
  int sid_cmp_num_samples;
  /* Sample i is the pair real[i], imaginary[i]. Form its magnitude in double: with both parts at
     -32768 the sum of squares is 2147483648, one more than a 32-bit int holds. */
  short sid_cmp_real[QZSYS_XSE_MAXSAMPLES];
  short sid_cmp_imaginary[QZSYS_XSE_MAXSAMPLES];
  short sid_wgt_factorleft;
  int sid_wgt_samplesleft;
  short sid_wgt_factorright;
  int sid_wgt_samplesright;

  /* seabeam frame (13) */
  int sbm_group_properties;
  int sbm_group_hrp;
  int sbm_group_signal;
  int sbm_group_sweepsegments;
  int sbm_group_spacingmode;
  int sbm_source;
  int sbm_group_message;
  unsigned int sbm_sec;
  unsigned int sbm_usec;
  int sbm_ping;
  float sbm_ping_gain;
  float sbm_pulse_width;
  float sbm_transmit_power;
  float sbm_pixel_width;
  float sbm_swath_width;
  float sbm_time_slice;
  int sbm_depth_mode;
  int sbm_beam_mode;
  float sbm_ssv;
  float sbm_frequency;
  float sbm_bandwidth;
  double sbm_heave;
  double sbm_roll;
  double sbm_pitch;
  /* There is room for the signal of one beam only; storing another beam's samples replaces the
     number, the count and the table together. */
  int sbm_signal_beam;
  int sbm_signal_count;
  float sbm_signal_amp[QZSYS_XSE_MAXSAMPLES];
  int sbm_message_id;
  int sbm_message_len;
  char sbm_message_txt[QZSYS_XSE_MESSAGE_LENGTH];
  char sbm_sweep_direction;
  float sbm_sweep_azimuth;
  int sbm_sweep_segments;
  int sbm_sweep_seconds;
  int sbm_sweep_micro;
  float sbm_sweep_extrapolateazimuth;
  float sbm_sweep_interpolatedazimuth;
  float sbm_sweep_extrapolatepitch;
  float sbm_sweep_interpolatedpitch;
  float sbm_sweep_extrapolateroll;
  float sbm_sweep_interpolatedroll;
  float sbm_sweep_stabilizedangle;
  char sbm_spacing_mode;
  float sbm_spacing_equidistance;
  float sbm_spacing_equidistance_min;
  float sbm_spacing_equidistance_max;

  /* comment frame (99) */
  int com_source;
  unsigned int com_sec;
  unsigned int com_usec;
  char comment[QZSYS_XSE_COMMENT_LENGTH];

  /* a frame kept whole */
  int raw_frame_size;
  /* Binary bytes that may contain zeros: take the length from raw_frame_size, never from strlen. */
  char raw_frame[QZSYS_XSE_BUFFER_SIZE];
} qzsys_xse;

/* Takes the address of the caller's pointer because the new store is handed back through it. Pair
   it with qzsys_xse_deall. */
QZ_EXPORT int qzsys_xse_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_xse_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* Gives the counts without the data, so that a caller can size its arrays before
   qzsys_xse_extract. */
QZ_EXPORT int qzsys_xse_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                   int *nss, int *error);
/* Both stores must exist already. The copy takes in every section, also those left from earlier
   frames. */
QZ_EXPORT int qzsys_xse_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
/* No argument tells the arrays' sizes, so they must already hold the counts that come back. The 7
   in time_i[7] is not checked by the compiler. */
QZ_EXPORT int qzsys_xse_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_xse_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                               double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                               int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                               const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                               const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                               int *error);
QZ_EXPORT int qzsys_xse_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                               double *ttimes, double *angles, double *angles_forward, double *angles_null,
                               double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_xse_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                int *detects, int *error);
QZ_EXPORT int qzsys_xse_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                         double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_xse_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    double *draft, double *roll, double *pitch, double *heave, int *error);
/* Has no kind argument, unlike qzsys_xse_insert. */
QZ_EXPORT int qzsys_xse_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading,
                                   double draft, double roll, double pitch, double heave, int *error);
/* The caller's two arrays must have room for the whole profile, which can reach 8192 points. */
QZ_EXPORT int qzsys_xse_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                    double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_xse_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                                   const double *velocity, int *error);

QZ_EXTERN_C_END

#endif
