/* sonarcore: the store of WASSP multibeams (format 241) and its system module.
 *
 * The store holds the last record of each WASSP type. A ping lives in two
 * parts: `genbathy` (raw detections per beam, with the ping time) and
 * `corbathy` (corrected soundings, each naming its GENBATHY beam in
 * `beam_index`). Fixed arrays hold QZSYS_WASSP_BEAMS entries; the variable
 * arrays are tracked allocations that only grow. */
#ifndef SONARCORE_FORMATS_PHASEMB_QZSYS_WASSP_H
#define SONARCORE_FORMATS_PHASEMB_QZSYS_WASSP_H

#include <stddef.h>
#include <stdint.h>

#include "sonarcore/qz_define.h"

/* Valid beam indices run from 0 to 511. A count from a record has to be checked against this
   before the fixed arrays are filled; the tests expect 513 or 600 beams, or a beam_index of 512,
   to be refused. */
#define QZSYS_WASSP_BEAMS 512
/* The message length is an 8-bit field and can say up to 255, more than this array holds, so it
   needs its own check; a 200-byte message is refused. */
#define QZSYS_WASSP_MESSAGE 131
#define QZSYS_WASSP_COMMENT 1944

QZ_EXTERN_C_BEGIN

typedef struct qzsys_wassp_genbathy {
  uint32_t version;
  double msec; /* milliseconds since midnight */
  uint8_t day;
  uint8_t month;
  uint16_t year;
  /* Pairs the two halves of a ping: a CORBATHY whose ping_number differs from the pending
     GENBATHY's is refused. */
  uint32_t ping_number;
  uint32_t sonar_model;
  uint64_t transducer_serial_number;
  uint32_t number_beams;
  uint32_t modeflags;
  /* Divides detection_point to give the travel time: a detection at sample 111 with 40000 samples
     per second is 0.002775 s. */
  float sampling_frequency;
  float acoustic_frequency;
  float tx_power;
  float pulse_width;
  float absorption_loss;
  float spreading_loss;
  uint32_t sample_type;
  float sound_velocity;
  float detection_point[QZSYS_WASSP_BEAMS];
  float rx_angle[QZSYS_WASSP_BEAMS];
  /* Bit 0 marks a usable detection. 0x7 reads as an unflagged beam with detect 1, while 0x6 reads
     as flagged by the sonar with detect 0. */
  uint32_t flags[QZSYS_WASSP_BEAMS];
  float backscatter[QZSYS_WASSP_BEAMS];
  uint32_t checksum;
} qzsys_wassp_genbathy;

typedef struct qzsys_wassp_rawsonar {
  uint32_t version;
  double msec;
  uint32_t ping_number;
  float sample_rate;
  uint32_t n; /* beams */
  uint32_t m; /* samples per beam */
  float tx_power;
  float pulse_width;
  uint32_t sample_type;
  uint16_t spare[QZSYS_WASSP_BEAMS];
  uint16_t beam_index[QZSYS_WASSP_BEAMS];
  uint32_t detection_point[QZSYS_WASSP_BEAMS];
  float beam_angle[QZSYS_WASSP_BEAMS];
  /* Capacity, not content. The valid bytes are the first n x m, and since both counts are 32-bit
     the product has to be formed in size_t to stay exact. */
  size_t rawdata_alloc;
  unsigned char *rawdata; /* n x m bytes */
  uint32_t checksum;
} qzsys_wassp_rawsonar;

typedef struct qzsys_wassp_gen_sens {
  uint32_t version;
  double msec;
  uint32_t port_number;
  uint8_t message_length;
  char message[QZSYS_WASSP_MESSAGE];
  uint32_t checksum;
} qzsys_wassp_gen_sens;

typedef struct qzsys_wassp_corbathy {
  uint32_t version;
  double msec;
  /* Counts soundings, which can be fewer than genbathy.number_beams. Entry i of the arrays below
     is the i-th sounding, not beam i. */
  uint32_t num_beams;
  uint32_t ping_number;
  double latitude;
  double longitude;
  /* Degrees. It turns x and y into ship axes: across = x cos + y sin, along = x sin - y cos. With
     bearing 90, x = 3 and y = 4 give across 4 and along 3. */
  float bearing;
  float roll;
  float pitch;
  float heave;
  uint32_t sample_type;
  uint32_t spare[5];
  /* Names the output slot of each sounding, so it must stay below QZSYS_WASSP_BEAMS. A single
     sounding with beam_index 2 lands in slot 2, not slot 0. */
  uint32_t beam_index[QZSYS_WASSP_BEAMS];
  float x[QZSYS_WASSP_BEAMS];
  float y[QZSYS_WASSP_BEAMS];
  float z[QZSYS_WASSP_BEAMS]; /* positive up */
  float beam_angle[QZSYS_WASSP_BEAMS];
  float backscatter[QZSYS_WASSP_BEAMS];
  uint8_t quality[QZSYS_WASSP_BEAMS];
  uint8_t fish[QZSYS_WASSP_BEAMS];
  uint8_t roughness[QZSYS_WASSP_BEAMS];
  /* When a file brings zero in every sounding, the flags are rebuilt from z and the GENBATHY bit
     0. Nonzero flag bytes written by this driver are kept. */
  uint8_t empty[QZSYS_WASSP_BEAMS]; /* the sounding's beam flag */
  uint32_t pad[QZSYS_WASSP_BEAMS];
  uint32_t checksum;
} qzsys_wassp_corbathy;

typedef struct qzsys_wassp_nvupdate {
  uint32_t version;
  double latitude;
  double longitude;
  /* Reported speed is this times 1.852, so 10 knots come out as 18.52 km/h. */
  float sog; /* knots */
  float cog;
  float heading;
  float roll;
  float pitch;
  float heave;
  /* Altitude combines this with heave: transducer depth is minus heave, and altitude is
     nadir_depth minus that depth. A heave of 0.7 and nadir_depth of 57 give -0.7 and 57.7. */
  float nadir_depth;
  uint32_t checksum;
} qzsys_wassp_nvupdate;

typedef struct qzsys_wassp_wcd_navi {
  uint32_t version;
  double latitude;
  double longitude;
  uint32_t num_points;
  float bearing;
  double msec;
  uint32_t ping_number;
  float sample_type;
  size_t wcdata_alloc; /* points each array holds */
  /* The three arrays run in parallel, one entry per point, while the record interleaves x, y and
     magnitude point by point. */
  float *wcdata_x;
  float *wcdata_y;
  float *wcdata_mag;
  uint32_t checksum;
} qzsys_wassp_wcd_navi;

typedef struct qzsys_wassp_sensor {
  uint32_t sensor_type;
  uint32_t flags;
  uint8_t port_number;
  uint8_t device;
  uint8_t sentence;
  uint8_t sensor_model;
  float latency;
  float roll_bias;
  float pitch_bias;
  float yaw_bias;
  float offset_x;
  float offset_y;
  float offset_z;
} qzsys_wassp_sensor;

typedef struct qzsys_wassp_sensprop {
  uint32_t version;
  uint32_t flags;
  float sea_level_reference;
  float element_spacing;
  uint32_t spare[8];
  uint32_t n;
  size_t sensors_alloc;
  /* Holds n sensors in use within sensors_alloc. A plain struct assignment would leave two stores
     sharing this pointer, so a copy needs memory of its own. */
  qzsys_wassp_sensor *sensors;
  uint32_t checksum;
} qzsys_wassp_sensprop;

typedef struct qzsys_wassp_sys_prop {
  uint32_t version;
  uint32_t product_type;
  uint32_t protocol_version;
  uint32_t sw_version[4];
  uint32_t fw_version;
  uint32_t hw_version;
  uint32_t transducer_sn;
  uint32_t transceiver_sn;
  uint32_t spare[8];
  uint32_t checksum;
} qzsys_wassp_sys_prop;

/* A record kept whole, header included. */
typedef struct qzsys_wassp_raw {
  size_t alloc;
  /* Bytes in use. A record with a 3-byte body takes 19, because the 16-byte header is kept in
     front and lets the record be written back unchanged. */
  size_t len;
  unsigned char *data;
} qzsys_wassp_raw;

typedef struct qzsys_wassp_mcomment {
  /* Insert rounds this up to an even number so that an odd text keeps its NUL: "abcde" gives 6,
     "abcd" gives 4 and an empty text 0. Records read from a file may still carry an odd length. */
  uint32_t comment_length;
  char comment_message[QZSYS_WASSP_COMMENT];
  uint32_t checksum;
} qzsys_wassp_mcomment;

typedef struct qzsys_wassp {
  /* Says which sort of record the store currently stands for. The members below keep older records
     too, so the extract functions go by this value and not by what happens to be filled. */
  int kind;
  double time_d;
  /* Year, month, day, hour, minute, second and microsecond. For a ping they come from the GENBATHY
     date and msec, as CORBATHY has no date. */
  int time_i[7];
  qzsys_wassp_genbathy genbathy;
  qzsys_wassp_corbathy corbathy;
  qzsys_wassp_rawsonar rawsonar;
  qzsys_wassp_gen_sens gen_sens;
  qzsys_wassp_nvupdate nvupdate;
  qzsys_wassp_wcd_navi wcd_navi;
  qzsys_wassp_sensprop sensprop;
  qzsys_wassp_sys_prop sys_prop;
  qzsys_wassp_raw sys_cfg1;
  qzsys_wassp_mcomment mcomment;
  qzsys_wassp_raw unknown1;
} qzsys_wassp;

int qzsys_wassp_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_wassp_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_wassp_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                           int *nss, int *error);
int qzsys_wassp_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
int qzsys_wassp_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
/* Beams are placed by beam_index and slots up to the GENBATHY beam count are cleared, so the
   arrays can be written past the returned nbath. Size them for QZSYS_WASSP_BEAMS. */
int qzsys_wassp_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                        double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                        int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                        double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                        char *comment, int *error);
/* Undoes the rotation and sign change of extract, so unchanged arrays give back the same x, y and
   z within float rounding. */
int qzsys_wassp_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                       double time_d, double navlon, double navlat, double speed, double heading, int nbath, int namp,
                       int nss, const char *beamflag, const double *bath, const double *amp,
                       const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                       const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error);
/* Fails with QZ_ERROR_COMMENT on a comment and with QZ_ERROR_OTHER on a kind without navigation,
   such as sensor parameters. */
int qzsys_wassp_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                            double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                            double *draft, double *roll, double *pitch, double *heave, int *error);
int qzsys_wassp_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                           double navlon, double navlat, double speed, double heading, double draft, double roll,
                           double pitch, double heave, int *error);
int qzsys_wassp_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                 double *transducer_depth, double *altitude, int *error);
int qzsys_wassp_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                       double *angles, double *angles_forward, double *angles_null, double *heave,
                       double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_wassp_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                        int *error);
int qzsys_wassp_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                      double *pulse_length, double *receive_gain, int *error);
int qzsys_wassp_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

/* Driver of format 241. */
int qzr_alm_wasspenl(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_wasspenl(int verbose, void *sonarcore_ptr, int *error);
/* A GENBATHY alone returns nothing; the ping is reported once its CORBATHY arrives. Navigation
   updates found between the two are reported first and leave the pending half in place. */
int qzr_rt_wasspenl(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_wasspenl(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
