/* Store of the wide-swath subsea lidar (system 36, formats 232 raw and 233
 * processed): one record at a time, the file header with both laser heads'
 * calibration, a scan of head A or head B (pulses of up to five returns), or
 * a comment. The pulse array belongs to the store. Also the record index
 * entry of the raw format, which programs receive through qz_indextable. */
#ifndef SONARCORE_FORMATS_LIDAR_QZSYS_3DDWISSL_H
#define SONARCORE_FORMATS_LIDAR_QZSYS_3DDWISSL_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

/* Keeps one lidar record in memory behind a void pointer that both format drivers and the store
   functions share. qzsys_3ddwissl_alloc hands the store out and qzsys_3ddwissl_deall takes it
   back; in between, the drivers move records between file and store, and extract and insert move
   them between the store and the caller's arrays. The field kind tells which part of the store is
   current. Raw files have a second path over tables of qz_indextable_entry, which repairs time
   stamps and takes no store. */
#define QZSYS_3DDWISSL_COMMENT 1944
/* One less than the array size, which leaves a byte for the terminating zero: 1943 characters and
   the zero fill comment[1944]. Change the two together. */
#define QZSYS_3DDWISSL_COMMENT_MAX 1943
/* Dimension of the soundings array inside each pulse, so it is part of the struct layout. The
   soundings_per_pulse of a file header is a uint16_t and can hold larger values, so loops over
   soundings have to be bounded by this constant as well. */
#define QZSYS_3DDWISSL_SOUNDINGS_MAX 5

/* Record identifiers */
#define QZSYS_3DDWISSL_ID_HEADER 0x3D47
#define QZSYS_3DDWISSL_MAGIC_RAW 0x3D08
#define QZSYS_3DDWISSL_MAGIC_PROCESSED 0x3D09
#define QZSYS_3DDWISSL_ID_COMMENT 0x3D43
/* The identifier alone gives the head: 0x3D53 and 0x3D73 are head A, 0x3D54 and 0x3D74 head B.
   Because both formats share one store, a test for a head has to accept the raw and the processed
   value. */
#define QZSYS_3DDWISSL_ID_RAW_A 0x3D53
#define QZSYS_3DDWISSL_ID_RAW_B 0x3D54
#define QZSYS_3DDWISSL_ID_PROCESSED_A 0x3D73
#define QZSYS_3DDWISSL_ID_PROCESSED_B 0x3D74

#ifdef __cplusplus
extern "C" {
#endif

/* Calibration of one laser head in the version 1 layout. The two uint8_t flags are followed by a
   float, which on usual platforms brings two padding bytes, so a gapless file image cannot be
   copied over the struct in one piece. */
typedef struct qzsys_3ddwissl_calibration_v1 {
  char cfg_path[64];
  int32_t laser_head_no;
  int32_t process_for_air;
  uint8_t temperature_compensation;
  uint8_t emergency_shutdown;
  float ocb_temperature_limit_c;
  float ocb_humidity_limit;
  float pb_temperature_limit_1_c;
  float pb_temperature_limit_2_c;
  float pb_humidity_limit;
  float dig_temperature_limit_c;
  /* Exists in version 1 only and shifts the fields after it: with four-byte floats and integers it
     starts at byte 100 and ocb_comm_port at 124, while in version 2 ocb_comm_port itself starts at
     100. A pointer to one version must not be cast to the other. */
  char l_d_cable_set[24];
  char ocb_comm_port[24];
  char ocb_comm_cfg[24];
  float az_ao_deg_to_volt;
  float az_ai_neg_v_to_deg;
  float az_ai_pos_v_to_deg;
  float t1_air;
  float ff_air;
  float t1_water_g4000;
  float ff_water_g4000;
  float t1_water_g3000;
  float ff_water_g3000;
  float t1_water_g2000;
  float ff_water_g2000;
  float t1_water_g1000;
  float ff_water_g1000;
  float t1_water_g400;
  float ff_water_g400;
  float t1_water_g300;
  float ff_water_g300;
  /* Second set of t1 and ff pairs for the same six g values. Version 2 has no place for them, so a
     conversion from version 1 would drop these twelve floats. */
  float t1_water_secondary_g4000;
  float ff_water_secondary_g4000;
  float t1_water_secondary_g3000;
  float ff_water_secondary_g3000;
  float t1_water_secondary_g2000;
  float ff_water_secondary_g2000;
  float t1_water_secondary_g1000;
  float ff_water_secondary_g1000;
  float t1_water_secondary_g400;
  float ff_water_secondary_g400;
  float t1_water_secondary_g300;
  float ff_water_secondary_g300;
  double temp_comp_poly2;
  double temp_comp_poly1;
  double temp_comp_poly;
  float laser_start_time_sec;
  float scanner_shift_cts;
  float factory_scanner_lrg_deg;
  float factory_scanner_med_deg;
  float factory_scanner_sml_deg;
  float el_angle_fixed_deg;
  uint8_t spare_bytes[112];
  uint8_t spare_int[4]; /* carried byte for byte */
} qzsys_3ddwissl_calibration_v1;

/* Calibration of one laser head in the version 2 layout. It shares many field names with version 1
   but leaves out the cable set, the secondary pairs and the spare arrays, and adds time
   synchronisation, port, trigger and polynomial fields. Shared fields have to be carried over by
   name, since their offsets differ. */
typedef struct qzsys_3ddwissl_calibration_v2 {
  char cfg_path[64];
  int32_t laser_head_no;
  int32_t process_for_air;
  uint8_t temperature_compensation;
  uint8_t emergency_shutdown;
  float ocb_temperature_limit_c;
  float ocb_humidity_limit;
  float pb_temperature_limit_1_c;
  float pb_temperature_limit_2_c;
  float pb_humidity_limit;
  float dig_temperature_limit_c;
  char ocb_comm_port[24];
  char ocb_comm_cfg[24];
  float az_ao_deg_to_volt;
  float az_ai_neg_v_to_deg;
  float az_ai_pos_v_to_deg;
  float t1_air;
  float ff_air;
  float t1_water_g4000;
  float ff_water_g4000;
  float t1_water_g3000;
  float ff_water_g3000;
  float t1_water_g2000;
  float ff_water_g2000;
  float t1_water_g1000;
  float ff_water_g1000;
  float t1_water_g400;
  float ff_water_g400;
  float t1_water_g300;
  float ff_water_g300;
  double temp_comp_poly2;
  double temp_comp_poly1;
  double temp_comp_poly;
  float laser_start_time_sec;
  float scanner_shift_cts;
  float factory_scanner_lrg_deg;
  float factory_scanner_med_deg;
  float factory_scanner_sml_deg;
  float spare_float;
  float el_angle_fixed_deg;
  int32_t zda_to_pps_max_msec;
  int32_t zda_udp_port;
  uint8_t show_time_sync_errors;
  int32_t min_time_diff_update_msec;
  int32_t ctd_tcp_port;
  double trigger_level_volt;
  int32_t mf_t0_position;
  int32_t mf_start_proc;
  int32_t dig_ref_pos_t0_cnts;
  int32_t dummy;
  int32_t t0_min_height_raw_cts;
  /* Two sets of six coefficients, one for each sign, held as single fields and not as arrays, so
     code that handles them has to list all twelve. */
  double scanner_neg_polynom_0;
  double scanner_neg_polynom_1;
  double scanner_neg_polynom_2;
  double scanner_neg_polynom_3;
  double scanner_neg_polynom_4;
  double scanner_neg_polynom_5;
  double scanner_pos_polynom_0;
  double scanner_pos_polynom_1;
  double scanner_pos_polynom_2;
  double scanner_pos_polynom_3;
  double scanner_pos_polynom_4;
  double scanner_pos_polynom_5;
  int16_t sub3_short; /* the sub3 fields: sub-version 3 files only */
  float sub3_float;
  int32_t sub3_int;
  char sub3_text1[16];
  char sub3_text2[16];
  uint8_t sub3_byte;
} qzsys_3ddwissl_calibration_v2;

/* One return of a pulse. The three coordinates are relative to the lidar, so depth becomes a depth
   below the surface only when the sensor depth is added. */
typedef struct qzsys_3ddwissl_sounding {
  float range; /* m; 0.001 or less: no return */
  int16_t amplitude;
  uint8_t extra_byte; /* sub-versions 2 and 3, carried */
  uint8_t beamflag;
  float acrosstrack; /* m from the lidar */
  float alongtrack;
  float depth; /* m below the lidar */
} qzsys_3ddwissl_sounding;

/* One laser shot with its own angles and its own offsets from the scan's time and position,
   because the platform moves during a scan. The soundings lie inside the struct: each pulse takes
   the room of five returns however many came back, and copying a pulse copies them too. */
typedef struct qzsys_3ddwissl_pulse {
  float angle_az; /* degrees across track */
  float angle_el; /* degrees along track */
  float offset_az; /* m, added with the head sign */
  float offset_el;
  /* A short offset fits a float, but absolute times need a double: near 1.7e9 seconds a float can
     only step by 128 seconds. */
  float time_offset; /* s after the scan time */
  double time_d;
  double acrosstrack_offset; /* platform motion since the scan time, m */
  double alongtrack_offset;
  double sensordepth_offset;
  float heading_offset;
  float roll_offset;
  float pitch_offset;
  int32_t pulse_validsounding_count;
  qzsys_3ddwissl_sounding soundings[QZSYS_3DDWISSL_SOUNDINGS_MAX];
} qzsys_3ddwissl_pulse;

/* Header, scan and comment parts lie side by side and not in a union, so filling one need not
   disturb the others. pulse_data is the only pointer: a plain struct assignment would leave two
   stores owning one array, and releasing both would free it twice. Duplicate a store through
   qzsys_3ddwissl_copy. */
typedef struct qzsys_3ddwissl {
  /* Look at this before the other fields: 9 is the file header, 1 a scan and 2 a comment, the
     values that record_type also holds in the index table. */
  int32_t kind;
  uint16_t header_record_id;
  uint16_t magic_number;
  uint16_t file_version;
  uint16_t sub_version;
  float cross_track_angle_start;
  float cross_track_angle_end;
  uint16_t pulses_per_scan;
  uint16_t soundings_per_pulse;
  uint16_t heada_scans_per_file;
  uint16_t headb_scans_per_file;
  double heada_offset_x_m;
  double heada_offset_y_m;
  double heada_offset_z_m;
  double heada_offset_heading_deg;
  double heada_offset_roll_deg;
  double heada_offset_pitch_deg;
  double headb_offset_x_m;
  double headb_offset_y_m;
  double headb_offset_z_m;
  double headb_offset_heading_deg;
  double headb_offset_roll_deg;
  double headb_offset_pitch_deg;
  /* Four blocks, one for each version and head. The file's version decides which pair applies, and
     the scan's record_id which head. */
  qzsys_3ddwissl_calibration_v1 calibration_v1_a;
  qzsys_3ddwissl_calibration_v2 calibration_v2_a;
  qzsys_3ddwissl_calibration_v1 calibration_v1_b;
  qzsys_3ddwissl_calibration_v2 calibration_v2_b;

  uint16_t record_id;
  uint32_t processed_record_size;
  /* The time stamp is held twice, in these calendar fields down to nanoseconds and in time_d. Code
     that changes one has to change the other, or their readers will disagree about the time of the
     scan. */
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint16_t days_since_jan_1;
  uint16_t hour;
  uint8_t minutes;
  uint8_t seconds;
  uint32_t nanoseconds;
  uint8_t gain;
  uint8_t scan_extra_byte;
  float digitizer_temperature;
  float ctd_temperature;
  float ctd_salinity;
  float ctd_pressure;
  float index;
  float range_start;
  float range_end;
  int32_t pulse_count;
  double time_d;
  double navlon;
  double navlat;
  double sonardepth;
  float speed;
  float heading;
  float roll;
  float pitch;
  uint16_t validpulse_count;
  uint16_t validsounding_count;
  uint32_t scan_count;
  uint32_t size_pulse_record_raw;
  uint32_t size_pulse_record_processed;
  uint32_t bathymetry_calculated;
  /* Capacity of pulse_data in pulses, as against pulse_count, the number in use. The array has to
     grow before pulse_count does: with room for 100 pulses, index 99 is the last valid one. */
  int32_t num_pulses_alloc;
  qzsys_3ddwissl_pulse *pulse_data;

  uint16_t comment_len;
  char comment[QZSYS_3DDWISSL_COMMENT];
} qzsys_3ddwissl;

/* One record of a raw (format 232) file in its record index. Programs that
 * repair time stamps over several files merge these tables and set
 * file_number. */
typedef struct qz_indextable_entry {
  /* Positions start again at 0 in each file, so in a merged table it takes file_number and
     entry_number together to identify a record. */
  int32_t file_number;
  int32_t entry_number;    /* position in file order, 0 the file header */
  int32_t sorted_position; /* -1 until sorted */
  /* Finer than record_type, which does not tell the heads apart: classes 1 and 2 are both type 1,
     class 0 is type 9 and class 3 is type 2. */
  int32_t record_class;    /* 0 file header, 1 head A scan, 2 head B scan, 3 comment */
  int32_t class_counter;   /* running number within the class */
  /* Check record_class before comparing these values: a comment at position 57 holds 57.0 here,
     which is a place in the file and not a time. */
  double recorded_time;    /* scans: the time stamp; comments: entry_number */
  double corrected_time;   /* scans: the repaired time; others 0 */
  int64_t file_offset;     /* 64 bits: raw files pass 2 GB */
  uint64_t size;
  int8_t record_type; /* store kind: 9 header, 1 scan, 2 comment */
  int8_t read_flag;
} qz_indextable_entry;

/* These functions have C linkage and pass stores as void pointers, so neither compiler nor linker
   notices a wrong store type or a caller built against another parameter list. alloc and deall
   take the address of the store pointer; calls on an existing store take the pointer itself. */
QZ_EXPORT int qzsys_3ddwissl_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_3ddwissl_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* extract is not told how long the caller's arrays are, so they have to be sized from these counts
   before it is called. */
QZ_EXPORT int qzsys_3ddwissl_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                        int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_3ddwissl_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qzsys_3ddwissl_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                        void *preprocess_pars_ptr, int *error);
QZ_EXPORT int qzsys_3ddwissl_sensorhead(int verbose, void *sonarcore_ptr, void *store_ptr, int *sensorhead,
                                        int *error);
QZ_EXPORT int qzsys_3ddwissl_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                     double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                     int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                     double *bathacrosstrack, double *bathalongtrack, double *ss,
                                     double *ssacrosstrack, double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_3ddwissl_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                    double time_d, double navlon, double navlat, double speed, double heading,
                                    int nbath, int namp, int nss, const char *beamflag, const double *bath,
                                    const double *amp, const double *bathacrosstrack, const double *bathalongtrack,
                                    const double *ss, const double *ssacrosstrack, const double *ssalongtrack,
                                    const char *comment, int *error);
QZ_EXPORT int qzsys_3ddwissl_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                         double *time_d, double *navlon, double *navlat, double *speed,
                                         double *heading, double *draft, double *roll, double *pitch, double *heave,
                                         int *error);
QZ_EXPORT int qzsys_3ddwissl_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind,
                                          int *n, int *time_i, double *time_d, double *navlon, double *navlat,
                                          double *speed, double *heading, double *draft, double *roll, double *pitch,
                                          double *heave, int *error);
QZ_EXPORT int qzsys_3ddwissl_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                        double time_d, double navlon, double navlat, double speed, double heading,
                                        double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_3ddwissl_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                              double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_3ddwissl_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                         double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_3ddwissl_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp,
                                        const double *depth, const double *velocity, int *error);
QZ_EXPORT int qzsys_3ddwissl_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                    double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                    double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_3ddwissl_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                     int *detects, int *error);
QZ_EXPORT int qzsys_3ddwissl_pulses(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                    int *pulses, int *error);
QZ_EXPORT int qzsys_3ddwissl_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                   double *transmit_gain, double *pulse_length, double *receive_gain, int *error);
/* Both stores are passed as plain pointers, so the target has to be allocated before the call. */
QZ_EXPORT int qzsys_3ddwissl_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
/* There are no output arrays: the result stays in the store, and the caller fetches it with
   extract afterwards. */
QZ_EXPORT int qzsys_3ddwissl_calculatebathymetry(int verbose, void *sonarcore_ptr, void *store_ptr,
                                                 double amplitude_threshold, double target_altitude, int *error);
QZ_EXPORT int qzsys_3ddwissl_print_store(int verbose, void *store_ptr, int *error);

/* Time-stamp repair over record index tables (format 232). */
QZ_EXPORT int qzsys_3ddwissl_indextablefix(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr,
                                           int *error);
/* Second step of the repair, after indextablefix has worked on the table. n_file tells which file
   of a merged table is meant. */
QZ_EXPORT int qzsys_3ddwissl_indextableapply(int verbose, void *sonarcore_ptr, int num_indextable,
                                             void *indextable_ptr, int n_file, int *error);

/* Format 232 driver. */
QZ_EXPORT int qzr_alm_3dwisslr(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_3dwisslr(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_3dwisslr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_3dwisslr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
/* Offered by the raw driver only, like the index tables that go with it; the processed driver
   below has no counterpart. */
QZ_EXPORT int qzr_3dwisslr_index_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_3dwisslr_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_3dwisslr_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
/* Leaves the tables as they are: the repair of format 232's times is the
 * store's indextablefix and indextableapply; no slot holds this one. */
QZ_EXPORT int qzr_3dwisslr_fixtimestamps(int verbose, void *sonarcore_ptr, int num_indextable, void *indextable_ptr,
                                         int n_file, int *error);

/* Format 233 driver. */
QZ_EXPORT int qzr_alm_3dwisslp(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_3dwisslp(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_3dwisslp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_3dwisslp(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_3dwisslp_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_3dwisslp_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
