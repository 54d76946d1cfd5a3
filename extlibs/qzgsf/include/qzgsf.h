/* qzgsf: the project's own reader and writer of Generic Sensor Format files.
 *
 * Records are exchanged through gsfDataID (which record) and gsfRecords (the
 * last record of each type).  Every array that a gsfRecords holds is owned by
 * it and comes from the C runtime allocator (malloc/realloc), so callers may
 * grow or replace arrays with realloc and gsfFree releases them with free.
 * All calls are safe from several threads as long as one handle is used by
 * one thread at a time.
 */
#ifndef QZGSF_H
#define QZGSF_H

#include <stddef.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version written into the header record of every file we create. */
#define GSF_VERSION "GSF-v03.09"

/* Open modes. */
#define GSF_CREATE 1
#define GSF_READONLY 2

/* gsfRead: read whatever record comes next. */
#define GSF_NEXT_RECORD 0

/* Record ids (registry 0). */
#define GSF_RECORD_HEADER 1
#define GSF_RECORD_SWATH_BATHYMETRY_PING 2
#define GSF_RECORD_SOUND_VELOCITY_PROFILE 3
#define GSF_RECORD_PROCESSING_PARAMETERS 4
#define GSF_RECORD_SENSOR_PARAMETERS 5
#define GSF_RECORD_COMMENT 6
#define GSF_RECORD_HISTORY 7
#define GSF_RECORD_NAVIGATION_ERROR 8
#define GSF_RECORD_SWATH_BATHY_SUMMARY 9
#define GSF_RECORD_SINGLE_BEAM_PING 10
#define GSF_RECORD_HV_NAVIGATION_ERROR 11
#define GSF_RECORD_ATTITUDE 12

/* Ping array subrecord ids; scaleTable[id - 1] holds the scale of array id. */
#define GSF_SUB_DEPTH 1
#define GSF_SUB_ACROSS_TRACK 2
#define GSF_SUB_ALONG_TRACK 3
#define GSF_SUB_TRAVEL_TIME 4
#define GSF_SUB_BEAM_ANGLE 5
#define GSF_SUB_MEAN_CAL_AMPLITUDE 6
#define GSF_SUB_MEAN_REL_AMPLITUDE 7
#define GSF_SUB_ECHO_WIDTH 8
#define GSF_SUB_QUALITY_FACTOR 9
#define GSF_SUB_RECEIVE_HEAVE 10
#define GSF_SUB_DEPTH_ERROR 11
#define GSF_SUB_ACROSS_TRACK_ERROR 12
#define GSF_SUB_ALONG_TRACK_ERROR 13
#define GSF_SUB_NOMINAL_DEPTH 14
#define GSF_SUB_QUALITY_FLAGS 15
#define GSF_SUB_BEAM_FLAGS 16
#define GSF_SUB_SIGNAL_TO_NOISE 17
#define GSF_SUB_BEAM_ANGLE_FORWARD 18
#define GSF_SUB_VERTICAL_ERROR 19
#define GSF_SUB_HORIZONTAL_ERROR 20
#define GSF_SUB_INTENSITY_SERIES 21
#define GSF_SUB_SECTOR_NUMBER 22
#define GSF_SUB_DETECTION_INFO 23
#define GSF_SUB_INCIDENT_BEAM_ADJ 24
#define GSF_SUB_SYSTEM_CLEANING 25
#define GSF_SUB_DOPPLER_CORRECTION 26
#define GSF_SUB_SONAR_VERT_UNCERTAINTY 27
#define GSF_SUB_SONAR_HORZ_UNCERTAINTY 28
#define GSF_SUB_DETECTION_WINDOW 29
#define GSF_SUB_MEAN_ABS_COEF 30
#define GSF_SUB_TVG_DB 31
#define GSF_MAX_PING_ARRAY_SUBRECORDS 31
#define GSF_SUB_SCALE_FACTORS 100

/* Field-size bits of a scale entry's compressionFlag (upper nibble). */
#define GSF_FIELD_SIZE_DEFAULT 0x00
#define GSF_FIELD_SIZE_ONE 0x10
#define GSF_FIELD_SIZE_TWO 0x20
#define GSF_FIELD_SIZE_FOUR 0x40

/* Null ("not available") values. */
#define GSF_NULL_LATITUDE 91.0
#define GSF_NULL_LONGITUDE 181.0
#define GSF_NULL_HEADING 361.0
#define GSF_NULL_COURSE 361.0
#define GSF_NULL_SPEED 99.0
#define GSF_NULL_PITCH 99.0
#define GSF_NULL_ROLL 99.0
#define GSF_NULL_HEAVE 99.0
#define GSF_NULL_DRAFT 0.0
#define GSF_NULL_DEPTH_CORRECTOR 99.99
#define GSF_NULL_TIDE_CORRECTOR 99.99
#define GSF_NULL_SOUND_SPEED_CORRECTION 99.99
#define GSF_NULL_HEIGHT 9999.99
#define GSF_NULL_SEP 9999.99
#define GSF_NULL_GPS_TIDE_CORRECTOR 99.99
#define GSF_NULL_HORIZONTAL_ERROR (-1.00)
#define GSF_NULL_VERTICAL_ERROR (-1.00)

/* Limits that keep our files readable by every other reader. */
#define GSF_MAX_RECORD_SIZE 524288
#define GSF_MAX_PROCESSING_PARAMETERS 127
#define GSF_MAX_SENSOR_PARAMETERS 127
#define GSF_HOST_NAME_LENGTH 64
#define GSF_OPERATOR_LENGTH 64
#define GSF_MAX_OPEN_FILES 64
#define GSF_MAX_IMAGERY_BLOCK 168

/* Error codes returned by gsfLastError(). */
enum {
  GSF_OK = 0,
  GSF_ERR_OPEN = -1,            /* the file could not be opened or created */
  GSF_ERR_BAD_MODE = -2,        /* open mode not supported */
  GSF_ERR_NOT_GSF = -3,         /* first record is not a GSF header */
  GSF_ERR_BAD_HANDLE = -4,      /* handle not open (or wrong direction) */
  GSF_ERR_TOO_MANY_FILES = -5,
  GSF_ERR_EOF = -6,             /* clean end of data */
  GSF_ERR_TRUNCATED = -7,       /* the file ends inside a record */
  GSF_ERR_RECORD_SIZE = -8,     /* a record's size word is impossible */
  GSF_ERR_DECODE = -9,          /* a count or size inside a record is impossible */
  GSF_ERR_READ = -10,           /* the system reported a read error */
  GSF_ERR_WRITE = -11,
  GSF_ERR_NO_MEMORY = -12,
  GSF_ERR_UNKNOWN_RECORD = -13, /* record id we cannot write */
  GSF_ERR_SCALE = -14,          /* missing or unusable scale factor */
  GSF_ERR_RANGE = -15,          /* a value does not fit its field */
  GSF_ERR_TOO_LONG = -16,       /* a text or count exceeds what the record holds */
  GSF_ERR_BAD_ARGUMENT = -17,
  GSF_ERR_INTERNAL = -18        /* an unexpected failure inside the library */
};

typedef struct {
  int checksumFlag; /* 1 when the record carried a checksum word */
  int reserved;     /* bits 30..22 of the identifier word */
  int recordID;     /* registry and type, bits 21..0 */
  int record_number;/* 1-based count of records read or written on the handle */
} gsfDataID;

typedef struct {
  char version[16]; /* e.g. "GSF-v03.09", NUL-terminated */
} gsfHeader;

typedef struct {
  struct timespec start_time;
  struct timespec end_time;
  double min_latitude;
  double min_longitude;
  double max_latitude;
  double max_longitude;
  double min_depth;
  double max_depth;
} gsfSwathBathySummary;

typedef struct {
  unsigned char compressionFlag; /* upper nibble field size, lower compression */
  double multiplier;             /* integer >= 1; 0 means no entry */
  double offset;                 /* integer */
} gsfScaleInfo;

typedef struct {
  int numArraySubrecords; /* entries with multiplier >= 1 (informational) */
  gsfScaleInfo scaleTable[GSF_MAX_PING_ARRAY_SUBRECORDS];
} gsfScaleFactors;

/* An array subrecord kept as the bytes read: compressed arrays (low nibble of
 * the scale entry's compressionFlag set), which are not decoded but written
 * back unchanged. */
typedef struct {
  unsigned int size;    /* bytes in bytes */
  unsigned char *bytes; /* subrecord content after its id/size word */
} gsfArrayBytes;

/* Sensor-specific subrecord of a ping.  The bytes are kept as read and
 * written back unchanged; the decoded fields come from the families whose
 * layout we know and are 0 (widths -1) otherwise. */
typedef struct {
  double surface_velocity; /* m/s */
  int sound_vel;           /* integer sound speed of sensors that give one */
  int sample_rate;         /* samples per second */
  double altitude;         /* m */
  double fore_aft_beam_width;    /* degrees, -1 when not given */
  double athwartship_beam_width; /* degrees, -1 when not given */
  unsigned int raw_size;   /* bytes in raw */
  unsigned char *raw;      /* subrecord content after its id/size word */
} gsfSensorSpecific;

typedef struct {
  unsigned short sample_count;
  unsigned short detect_sample;
  unsigned short start_range_samples;
  unsigned char spare[6];
  unsigned int *samples; /* sample_count values */
} gsfTimeSeriesIntensity;

typedef struct {
  int bits_per_sample; /* 8, 12, 16 or 32 */
  unsigned int applied_corrections;
  unsigned char spare[16];
  int imagery_size;    /* bytes of the sensor imagery block in use */
  unsigned char sensor_imagery[GSF_MAX_IMAGERY_BLOCK];
  int series_count;                    /* entries in time_series */
  gsfTimeSeriesIntensity *time_series; /* one per beam */
} gsfBRBIntensity;

typedef struct {
  struct timespec ping_time;
  double latitude;
  double longitude;
  double height;
  double sep;
  short number_beams;
  short center_beam;
  unsigned short ping_flags;
  short reserved;
  double tide_corrector;
  double gps_tide_corrector;
  double depth_corrector;
  double heading;
  double pitch;
  double roll;
  double heave;
  double course;
  double speed;
  gsfScaleFactors scaleFactors;
  double *depth;
  double *nominal_depth;
  double *across_track;
  double *along_track;
  double *travel_time;
  double *beam_angle;
  double *mc_amplitude;
  double *mr_amplitude;
  double *echo_width;
  double *quality_factor;
  double *receive_heave;
  double *depth_error;
  double *across_track_error;
  double *along_track_error;
  unsigned char *quality_flags; /* one 2-bit value per beam, unpacked */
  unsigned char *beam_flags;
  double *signal_to_noise;
  double *beam_angle_forward;
  double *vertical_error;
  double *horizontal_error;
  unsigned short *sector_number;
  unsigned short *detection_info;
  double *incident_beam_adj;
  unsigned short *system_cleaning;
  double *doppler_corr;
  double *sonar_vert_uncert;
  double *sonar_horz_uncert;
  double *detection_window;
  double *mean_abs_coeff;
  double *tvg_db;
  /* compressed[id - 1]: array id as read when it was compressed */
  gsfArrayBytes compressed[GSF_MAX_PING_ARRAY_SUBRECORDS];
  int sensor_id; /* sensor-specific subrecord id, 0 for none */
  gsfSensorSpecific sensor_data;
  gsfBRBIntensity *brb_inten;
} gsfSwathBathyPing;

typedef struct {
  struct timespec ping_time;
  double latitude;
  double longitude;
  double tide_corrector;
  double depth_corrector;
  double heading;
  double pitch;
  double roll;
  double heave;
  double depth;
  double sound_speed_correction;
  unsigned short positioning_system_type;
  int sensor_id;
  unsigned int sensor_size;
  unsigned char *sensor_raw;
} gsfSingleBeamPing;

typedef struct {
  struct timespec observation_time;
  struct timespec application_time;
  double latitude;
  double longitude;
  int number_points;
  double *depth;       /* m */
  double *sound_speed; /* m/s */
} gsfSVP;

/* Processing and sensor parameters: KEYWORD=VALUE texts, each NUL-terminated. */
typedef struct {
  struct timespec param_time;
  int number_parameters;
  short param_size[GSF_MAX_PROCESSING_PARAMETERS];
  char *param[GSF_MAX_PROCESSING_PARAMETERS];
} gsfProcessingParameters;

typedef gsfProcessingParameters gsfSensorParameters;

typedef struct {
  struct timespec comment_time;
  int comment_length; /* bytes in the record's text, NUL included when counted */
  char *comment;      /* NUL-terminated */
} gsfComment;

typedef struct {
  struct timespec history_time;
  char host_name[GSF_HOST_NAME_LENGTH + 1];
  char operator_name[GSF_OPERATOR_LENGTH + 1];
  char *command_line;
  char *comment;
} gsfHistory;

typedef struct {
  struct timespec nav_error_time;
  int record_id;
  double latitude_error;  /* m */
  double longitude_error; /* m */
} gsfNavigationError;

typedef struct {
  struct timespec nav_error_time;
  int record_id;
  double horizontal_error; /* m */
  double vertical_error;   /* m */
  double SEP_uncertainty;  /* m */
  char spare[2];
  char *position_type;     /* NUL-terminated, may be null */
} gsfHVNavigationError;

typedef struct {
  short num_measurements;
  struct timespec *attitude_time; /* absolute time of each measurement */
  double *pitch;
  double *roll;
  double *heave;
  double *heading;
} gsfAttitude;

typedef struct {
  gsfHeader header;
  gsfSwathBathySummary summary;
  gsfSwathBathyPing mb_ping;
  gsfSingleBeamPing sb_ping;
  gsfSVP svp;
  gsfProcessingParameters process_parameters;
  gsfSensorParameters sensor_parameters;
  gsfComment comment;
  gsfHistory history;
  gsfNavigationError nav_error;
  gsfHVNavigationError hv_nav_error;
  gsfAttitude attitude;
} gsfRecords;

/* Opens a file; 0 on success with *handle set, -1 otherwise (see gsfLastError). */
int gsfOpen(const char *filename, int mode, int *handle);
/* Closes the file; a file created but never written gets its header. 0 or -1. */
int gsfClose(int handle);
/* Reads the next record (desiredRecord 0) or the next record of the given id.
 * Returns the bytes consumed, or -1 (end of data or error, see gsfLastError).
 * buf/max_size, when given, receive the raw record bytes. */
int gsfRead(int handle, int desiredRecord, gsfDataID *dataID, gsfRecords *rptr,
            unsigned char *buf, int max_size);
/* Encodes and writes the record that dataID->recordID names; bytes written or -1. */
int gsfWrite(int handle, gsfDataID *dataID, gsfRecords *rptr);
/* Releases every array of *rec and clears it. */
void gsfFree(gsfRecords *rec);
/* Deep copy of source into target, which holds zeros or records of its own;
 * the target's arrays are reused or released. 0, or -1 with target released. */
int gsfCopyRecords(gsfRecords *target, const gsfRecords *source);
/* The same for the one member that recordID names; the target's other
 * members stay as they are. 0, or -1 (with target released when out of memory). */
int gsfCopyRecord(gsfRecords *target, const gsfRecords *source, int recordID);
/* Beam widths of the ping in degrees; 0, or -1 with both -1 when unknown. */
int gsfGetSwathBathyBeamWidths(const gsfRecords *data, double *fore_aft,
                               double *athwartship);
/* Error of the last failed call on this thread, and its text. */
int gsfLastError(void);
const char *gsfErrorText(int code);

#ifdef __cplusplus
}
#endif

#endif
