/* sonarcore: the store of HSX text files (format 201) and its system module.
 *
 * The store keeps the latest line of every record type, the device table of
 * the file header, and the arrays of the current multibeam ping, its raw
 * sidescan and its regenerated sidescan. Times called "time" in a record are
 * seconds after midnight of the survey date (TND_survey_time_d).
 *
 * Invariants a program filling a store directly keeps: the fifteen beam
 * arrays all exist with RMB_num_beams_alloc elements or none does; each
 * sample and work array holds its *_alloc elements; every count is at most
 * its allocated length; device numbers are 0 to 11. */
#ifndef SONARCORE_FORMATS_GENERIC_QZSYS_HYSWEEP_H
#define SONARCORE_FORMATS_GENERIC_QZSYS_HYSWEEP_H

#include "sonarcore/qz_define.h"

/* Holds everything known about one HSX stream in a single C struct and declares the calls that
   fill it, read it and copy it. Header lines fill the device table, then each sensor or ping line
   replaces the previous one of its type. One sounding is spread over several records: RMB carries
   the beams, RSS the raw samples, SNR the settings, and ping numbers tie them together. The raw
   RSS samples are then turned into MSS pixels. Callers pass the store as a void pointer, obtained
   from the alloc call and given back to the deall call. */
#define QZSYS_HYSWEEP_DEVICE_MAX 12
#define QZSYS_HYSWEEP_OFFSET_MAX 12
#define QZSYS_HYSWEEP_SNR_MAX 12
/* Fixes the length of the four MSS arrays inside the struct, so pixels never need growing, unlike
   beams and raw samples. A pixel count above 1024 would run from one array into the next. */
#define QZSYS_HYSWEEP_MSS_MAX 1024
#define QZSYS_HYSWEEP_NAME_LENGTH 1024
#define QZSYS_HYSWEEP_WORD_LENGTH 32
#define QZSYS_HYSWEEP_COMMENT_LENGTH 1944
#define QZSYS_HYSWEEP_NO_PIXEL (-1000000000.0)

/* Bits of DV2_device_capability */
#define QZSYS_HYSWEEP_CAP_MULTIBEAM 0x1
#define QZSYS_HYSWEEP_CAP_MULTITRANSDUCER 0x2
#define QZSYS_HYSWEEP_CAP_POSITION 0x4
#define QZSYS_HYSWEEP_CAP_SIDESCAN 0x8
#define QZSYS_HYSWEEP_CAP_ECHOSOUNDER 0x10
#define QZSYS_HYSWEEP_CAP_HEADING 0x20
#define QZSYS_HYSWEEP_CAP_ATTITUDE 0x200
/* These bits apply to the DV2 mask and not to the DEV number. In the test survey the multibeam has
   32768 (0x8000) in its DEV line but 9 (0x1 | 0x8) in DV2, so testing the DEV value with this bit
   would take the sonar for a draft sensor. */
#define QZSYS_HYSWEEP_CAP_SONARDEPTH 0x8000

/* Bits of RMB_beam_data_available */
#define QZSYS_HYSWEEP_BEAM_RANGE 0x1
#define QZSYS_HYSWEEP_BEAM_MULTIRANGE 0x2
/* One bit brings two arrays, so counting set bits does not give the number of value arrays: a mask
   of 0x5 means ranges, eastings and northings, three arrays from two bits. */
#define QZSYS_HYSWEEP_BEAM_POSITION 0x4
#define QZSYS_HYSWEEP_BEAM_DEPTH 0x8
#define QZSYS_HYSWEEP_BEAM_ALONGTRACK 0x10
#define QZSYS_HYSWEEP_BEAM_ACROSSTRACK 0x20
#define QZSYS_HYSWEEP_BEAM_PITCH 0x40
#define QZSYS_HYSWEEP_BEAM_ROLL 0x80
#define QZSYS_HYSWEEP_BEAM_TAKEOFF 0x100
#define QZSYS_HYSWEEP_BEAM_AZIMUTH 0x200
/* From this bit upward the arrays hold int values; the bits below it mark arrays of double. A loop
   over the mask has to switch element type here. */
#define QZSYS_HYSWEEP_BEAM_DELAY 0x400
#define QZSYS_HYSWEEP_BEAM_INTENSITY 0x800
#define QZSYS_HYSWEEP_BEAM_QUALITY 0x1000
#define QZSYS_HYSWEEP_BEAM_FLAG 0x2000

QZ_EXTERN_C_BEGIN

typedef struct qzsys_hysweep_offset {
  int OF2_device_number;
  int OF2_offset_type;
  /* The members from here to the latency follow the order of the numbers in an OF2 line. "OF2 0 0
     0.50 1.00 -2.00 0.10 0.20 0.30 0.05" gives starboard 0.50, forward 1.00, vertical -2.00, yaw
     0.10, roll 0.20, pitch 0.30 and 0.05 s. */
  double OF2_offset_starboard;
  double OF2_offset_forward;
  double OF2_offset_vertical;
  double OF2_offset_yaw;
  double OF2_offset_roll;
  double OF2_offset_pitch;
  double OF2_offset_time; /* latency, s */
} qzsys_hysweep_offset;

/* Gathers what several header lines say about one device. DEV, DV2, OF2, PRI, MBI and SSI lines
   each repeat the device number, which is what links them to the same entry. */
typedef struct qzsys_hysweep_device {
  int DEV_device_number;
  int DEV_device_capability;
  char DEV_device_name[QZSYS_HYSWEEP_NAME_LENGTH];
  int DV2_device_capability; /* QZSYS_HYSWEEP_CAP_* bits */
  int DV2_towfish;
  int DV2_enabled;
  /* Number of leading entries of offsets in use, from 0 to 12. A device may have no OF2 line, as
     the gyro of the test survey, so entries beyond this count mean nothing. */
  int num_offsets;
  qzsys_hysweep_offset offsets[QZSYS_HYSWEEP_OFFSET_MAX];
  int primary_nav;
  int MBI_sonar_type;
  int MBI_sonar_flags; /* 0x1: beam angles hold roll; 0x2: they hold pitch */
  int MBI_beam_data_available;
  int MBI_num_beams_1;
  int MBI_num_beams_2;
  double MBI_first_beam_angle;
  /* Beam i points at the first angle plus i times this step. With -60 and 30, five beams lie at
     -60, -30, 0, 30 and 60 degrees. */
  double MBI_angle_increment;
  int SSI_sonar_flags;
  /* Announced in the header and not a count for any given ping. The test survey declares 500
     samples a side while its RSS records carry 40, so loops over samples must use the RSS counts. */
  int SSI_port_num_samples;
  int SSI_starboard_num_samples;
} qzsys_hysweep_device;

/* One store serves a whole file, so a value stays until a later record of its type replaces it and
   may be older than the current ping. The struct owns heap arrays through its pointers: plain
   assignment would leave two stores sharing them, which is why copying goes through
   qzsys_hysweep_copy. */
typedef struct qzsys_hysweep {
  /* Record envelope */
  int kind;
  int time_i[7];
  double time_d;
  char *readline_buffer; /* the line read last, any length */
  /* Changes together with the buffer: grow_text takes both by address. A length raised alone would
     let the next line run past the block. */
  int readline_alloc;
  char *writeline_buffer; /* the line being written */
  int writeline_alloc;

  /* Header */
  char FTP_record[QZSYS_HYSWEEP_WORD_LENGTH];
  int HSX_record;
  char VER_version[QZSYS_HYSWEEP_WORD_LENGTH];
  int TND_survey_time_i[7];
  /* Add a record's time to this to get an absolute time: a ping at 100.5 falls 100.5 s after this
     value. The TND line also carries a clock time; including 12:34:56 here would push records
     45296 s late. */
  double TND_survey_time_d; /* midnight of the survey date, s since 1970 */
  char INF_surveyor[QZSYS_HYSWEEP_WORD_LENGTH];
  char INF_boat[QZSYS_HYSWEEP_WORD_LENGTH];
  char INF_project[QZSYS_HYSWEEP_WORD_LENGTH];
  char INF_area[QZSYS_HYSWEEP_WORD_LENGTH];
  double INF_tide_correction;
  double INF_draft_correction;
  double INF_sound_velocity;
  char PRJ_proj4_command[QZSYS_HYSWEEP_NAME_LENGTH];
  double HSP_minimum_depth;
  double HSP_maximum_depth;
  double HSP_port_offset_limit;
  double HSP_stbd_offset_limit;
  double HSP_port_angle_limit;
  double HSP_stbd_angle_limit;
  int HSP_high_beam_quality;
  int HSP_low_beam_quality;
  double HSP_sonar_range;
  double HSP_towfish_layback;
  int HSP_units;
  int HSP_sonar_id;
  int num_devices;
  /* Twelve entries match the permitted device numbers 0 to 11. A number read from a file needs a
     range check before it is used as an index. */
  qzsys_hysweep_device devices[QZSYS_HYSWEEP_DEVICE_MAX];
  int primary_nav_device;
  double HVF_time_after_midnight;
  double HVF_minimum_depth;
  double HVF_maximum_depth;
  double HVF_port_offset_limit;
  double HVF_starboard_offset_limit;
  double HVF_minimum_angle_limit;
  double HVF_maximum_angle_limit;
  int FIX_device_number;
  double FIX_time_after_midnight;
  int FIX_event_number;

  /* Multibeam ping */
  int RMB_device_number;
  double RMB_time;
  int RMB_sonar_type;
  int RMB_sonar_flags;
  int RMB_beam_data_available; /* QZSYS_HYSWEEP_BEAM_* bits */
  /* Beams in the current ping, which may be fewer than the allocated length after a larger ping.
     Loops end here, since elements beyond it can be left from earlier pings. A failed grow_beams
     sets both this and the allocated length to 0. */
  int RMB_num_beams;
  int RMB_num_beams_alloc;
  double RMB_sound_velocity;
  /* May be ten times the number in the matching RSS and SNR records, for example 4710 against 471.
     Compare through the ping match function and not with a plain equality. */
  int RMB_ping_number;
  /* The fifteen arrays from here to RMB_flag share one allocated length and are grown together
     through the kBeamArrays table. They exist even when the ping lacks their data, so test the bit
     in RMB_beam_data_available and not the pointer. A new beam array also needs a row in that
     table. */
  double *RMB_beam_range;
  double *RMB_multi_range;
  double *RMB_easting;
  double *RMB_northing;
  double *RMB_depth;
  double *RMB_alongtrack;
  double *RMB_acrosstrack;
  double *RMB_pitch_angle;
  double *RMB_roll_angle;
  double *RMB_takeoff_angle;
  double *RMB_azimuth_angle;
  int *RMB_time_delay; /* ms */
  int *RMB_intensity;
  int *RMB_quality;
  int *RMB_flag;
  double RMB_interp_heave;
  double RMB_interp_roll;
  double RMB_interp_pitch;
  double RMB_interp_heading;
  double RMB_interp_x;
  double RMB_interp_y;
  double RMB_interp_lon;
  double RMB_interp_lat;
  double RMB_interp_sonardepth;

  /* Raw sidescan */
  int RSS_device_number;
  double RSS_time;
  int RSS_sonar_flags;
  int RSS_port_num_samples;
  /* Each side has its own count and allocated length because port and starboard may differ in
     size; growing one says nothing about the other. */
  int RSS_port_num_samples_alloc;
  int RSS_starboard_num_samples;
  int RSS_starboard_num_samples_alloc;
  double RSS_sound_velocity;
  int RSS_ping_number;
  double RSS_altitude;
  /* Samples per second. For two-way travel the slant range step is sound velocity / (2 x rate):
     1500 / (2 x 1000) gives 0.75 m, so 40 samples reach about 30 m. */
  double RSS_sample_rate;
  int RSS_minimum_amplitude;
  int RSS_maximum_amplitude;
  int RSS_bit_shift;
  int RSS_frequency;
  int *RSS_port;
  int *RSS_starboard;

  /* Processed sidescan */
  int MSS_device_number;
  double MSS_time;
  double MSS_sound_velocity;
  int MSS_num_pixels;
  double MSS_pixel_size;
  int MSS_ping_number;
  double MSS_ss[QZSYS_HYSWEEP_MSS_MAX];
  int MSS_ss_cnt[QZSYS_HYSWEEP_MSS_MAX];
  double MSS_ss_across[QZSYS_HYSWEEP_MSS_MAX];
  double MSS_ss_along[QZSYS_HYSWEEP_MSS_MAX];
  /* One length covers the four work arrays below, so they must be resized as a group. Raising it
     after growing just some would overstate the size of the rest. */
  int ss_work_alloc;
  double *ss_work_depths;
  double *ss_work_ttimes;
  double *ss_work_acrosstrack;
  double *ss_work_alongtrack;

  /* Other sensors, the latest line of each */
  int SNR_device_number;
  double SNR_time;
  int SNR_ping_number;
  int SNR_sonar_id;
  /* Number of settings in use, at most 12. "SNR 0 100.500 471 7 3 1 2.5 -3" has sonar id 7 and
     three settings: 1, 2.5 and -3. */
  int SNR_num_settings;
  double SNR_settings[QZSYS_HYSWEEP_SNR_MAX];
  int PSA_device_number;
  double PSA_time;
  int PSA_ping_number;
  double PSA_a0;
  double PSA_a1;
  int HCP_device_number;
  double HCP_time;
  double HCP_heave;
  double HCP_roll;
  double HCP_pitch;
  int EC1_device_number;
  double EC1_time;
  double EC1_rawdepth;
  int GPS_device_number;
  double GPS_time;
  double GPS_cog;
  double GPS_sog; /* knots */
  double GPS_hdop;
  int GPS_mode;
  int GPS_nsats;
  int GYR_device_number;
  double GYR_time;
  double GYR_heading;
  int POS_device_number;
  double POS_time;
  double POS_x;
  double POS_y;
  int DFT_device_number;
  double DFT_time;
  double DFT_draft;
  int TID_device_number;
  double TID_time;
  double TID_tide;
  char COM_comment[QZSYS_HYSWEEP_COMMENT_LENGTH];
} qzsys_hysweep;

QZ_EXPORT int qzsys_hysweep_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_hysweep_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_hysweep_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                       int *namp, int *nss, int *error);
/* Takes no store, so the number has to come from state kept under sonarcore_ptr. */
QZ_EXPORT int qzsys_hysweep_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qzsys_hysweep_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qzsys_hysweep_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);
QZ_EXPORT int qzsys_hysweep_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             void **platform_ptr, int *error);
/* The caller owns the output arrays and must size them before the call for the largest ping and
   for up to 1024 pixels. */
QZ_EXPORT int qzsys_hysweep_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                    double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                    double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_hysweep_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                   int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                   const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                   const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                   int *error);
QZ_EXPORT int qzsys_hysweep_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                        double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                        double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_hysweep_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                       double time_d, double navlon, double navlat, double speed, double heading,
                                       double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_hysweep_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_hysweep_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                   double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_hysweep_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                    int *detects, int *error);
QZ_EXPORT int qzsys_hysweep_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                                  double *pulse_length, double *receive_gain, int *error);
QZ_EXPORT int qzsys_hysweep_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
/* Regenerates the 1024 MSS pixels of the ping from its raw RSS samples. */
QZ_EXPORT int qzsys_hysweep_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set,
                                   double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                   int *error);

/* Ping-number matching: a record's number n belongs to ping p when n == p
 * or 10 n == p. */
QZ_EXPORT int qzsys_hysweep_ping_match(int record_ping, int rmb_ping);

QZ_EXTERN_C_END

#endif
