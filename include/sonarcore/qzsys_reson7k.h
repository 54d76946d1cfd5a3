/* sonarcore: the 7k store (format 88) and its system module.
 *
 * One store keeps the last record of every 7k record type the driver knows:
 * one sub-record per type, each beginning with its in-memory record header.
 * The read flags tell which of the ping sub-records make up the ping held.
 * Angles, latitude and longitude are kept in radians, as the records carry
 * them. Variable-length parts are owned arrays with a capacity beside them,
 * grown and never shrunk while the store lives. */
#ifndef SONARCORE_QZSYS_RESON7K_H
#define SONARCORE_QZSYS_RESON7K_H

#include <stdint.h>

#include "qz_define.h"

/* Room fixed by the layout */
#define QZSYS_RESON7K_MAX_BEAMS 1024
/* Sizes the two float arrays of the processed sidescan in place: 4096 pixels at 4 bytes is 16384
   bytes an array, 32768 for both. Changing it, or the beam limit above, changes the size of the
   store and the place of the fields behind those arrays, so code that uses this header has to be
   rebuilt together. */
#define QZSYS_RESON7K_MAX_PIXELS 4096
/* The device count in a configuration is a 32-bit number and can express more than this, so an
   index into the device array must stay below 10 whatever the count says. */
#define QZSYS_RESON7K_MAX_DEVICES 10
/* Bounds the subsystem array of the file header in the same way: number_subsystems is 32 bits
   wide, the array has ten places. */
#define QZSYS_RESON7K_MAX_SUBSYSTEMS 10

/* 7k record type ids */
#define R7KRECID_ReferencePoint 1000
#define R7KRECID_UncalibratedSensorOffset 1001
#define R7KRECID_CalibratedSensorOffset 1002
#define R7KRECID_Position 1003
#define R7KRECID_CustomAttitude 1004
#define R7KRECID_Tide 1005
#define R7KRECID_Altitude 1006
#define R7KRECID_MotionOverGround 1007
#define R7KRECID_Depth 1008
#define R7KRECID_SoundVelocityProfile 1009
#define R7KRECID_CTD 1010
#define R7KRECID_Geodesy 1011
#define R7KRECID_RollPitchHeave 1012
#define R7KRECID_Heading 1013
#define R7KRECID_SurveyLine 1014
#define R7KRECID_Navigation 1015
#define R7KRECID_Attitude 1016
#define R7KRECID_Rec1022 1022
/* One id serves two sub-records of the store, fsdwsslo and fsdwsshi. The id alone does not tell
   which one is meant; sidescan_band in the store does. */
#define R7KRECID_FSDWsidescan 3000
#define R7KRECID_FSDWsubbottom 3001
/* This id covers two kinds of frames, navigation and environmental, told apart by data_format
   inside the record and counted separately in the store. */
#define R7KRECID_Bluefin 3100
/* The sub-record for this id is where qzsys_reson7k_makess_source puts its result, so it can hold
   computed sidescan as well as sidescan that was read. */
#define R7KRECID_ProcessedSidescan 3199
#define R7KRECID_7kVolatileSonarSettings 7000
#define R7KRECID_7kConfiguration 7001
#define R7KRECID_7kMatchFilter 7002
#define R7KRECID_7kV2FirmwareHardwareConfiguration 7003
#define R7KRECID_7kBeamGeometry 7004
#define R7KRECID_7kCalibrationData 7005
#define R7KRECID_7kBathymetricData 7006
#define R7KRECID_7kBackscatterImageData 7007
#define R7KRECID_7kBeamData 7008
#define R7KRECID_7kVerticalDepth 7009
#define R7KRECID_7kTVGData 7010
#define R7KRECID_7kImageData 7011
#define R7KRECID_7kV2PingMotion 7012
#define R7KRECID_7kV2DetectionSetup 7017
#define R7KRECID_7kV2BeamformedData 7018
#define R7KRECID_7kV2BITEData 7021
#define R7KRECID_7kV27kCenterVersion 7022
#define R7KRECID_7kV28kWetEndVersion 7023
#define R7KRECID_7kV2Detection 7026
#define R7KRECID_7kV2RawDetection 7027
#define R7KRECID_7kV2SnippetData 7028
#define R7KRECID_7kInstallationParameters 7030
#define R7KRECID_7kSystemEventMessage 7051
#define R7KRECID_7kCalibratedSnippetData 7058
#define R7KRECID_7kFileHeader 7200
/* Carries nearly the fields of the 7000 settings but in a layout of its own; the two structs
   cannot stand in for each other. */
#define R7KRECID_7kRemoteControlSonarSettings 7503
#define R7KRECID_7kReserved 7504
/* A single roll value with its own sub-record, separate from the roll within record 1012 and the
   roll series of records 1004, 1012's neighbour 1016 and 7012. */
#define R7KRECID_7kRoll 7600
#define R7KRECID_7kPitch 7601
#define R7KRECID_7kSoundVelocity 7610
#define R7KRECID_7kAbsorptionLoss 7611
#define R7KRECID_7kSpreadingLoss 7612

/* Gives the functions below C linkage when a C++ compiler reads the header, so that C and C++
   callers link to the same names. */
QZ_EXTERN_C_BEGIN

/* The 7k time stamp of a record header. */
typedef struct qzsys_reson7k_time {
  /* There is no month in this stamp, and turning day into a date needs the year: day 60 is 29
     February in 2020 but 1 March in 2021. The members add up to 10 bytes, but where a float is
     aligned to 4 the struct takes 12, so it cannot be laid over packed record bytes. */
  uint16_t year;
  uint16_t day; /* of the year, 1-366 */
  /* Holds the fraction of the second too. A float between 32 and 64 has steps of about 4
     microseconds, which limits how finely a time can be kept here. */
  float seconds;
  uint8_t hours;
  uint8_t minutes;
} qzsys_reson7k_time;

/* The in-memory record header at the start of every sub-record, with the
 * field names of the 7k data record frame. data_set_number, previous_record
 * and next_record exist for version-2 headers only; reserved1 holds the
 * record's running number. */
typedef struct qzsys_reson7k_header {
  /* The header is the first member of each sub-record, so in C a pointer to a sub-record may be
     converted to a pointer to its header. Keep it first when adding a record type. With usual
     alignment the struct takes 88 bytes while its members add up to 84: two bytes of padding
     follow the time stamp's last member and two follow record_version. Reading and writing
     therefore has to go field by field. */
  uint16_t protocol_ver;
  uint16_t offset;
  uint32_t sync_pattern;
  uint32_t size;
  uint32_t opt_data_offset;
  uint32_t opt_data_id;
  qzsys_reson7k_time _7ktime;
  uint16_t record_version;
  /* Says which record this header belongs to, using the R7KRECID numbers above. The store keeps
     the same kind of number in its own type field, which selects among the sub-records. */
  uint32_t record_type_id;
  uint32_t device_id;
  uint16_t reserved0;
  uint16_t sys_enumerator;
  uint32_t data_set_number;
  uint32_t reserved1;
  /* Kept as eight separate bytes rather than a 64-bit integer, so no byte order has been applied
     to them by the type; to use the value as a number, the bytes must first be put together in the
     right order. The same holds for next_record. */
  int8_t previous_record[8];
  int8_t next_record[8];
  uint16_t flags;
  uint16_t reserved2;
  uint32_t reserved3;
  uint32_t total_frag_recs;
  uint32_t frag_number;
} qzsys_reson7k_header;

/* Reference point (1000). */
typedef struct qzsys_reson7k_reference {
  qzsys_reson7k_header header;
  float offset_x;
  float offset_y;
  float offset_z;
  float water_z;
} qzsys_reson7k_reference;

/* Sensor offsets, uncalibrated (1001) and calibrated (1002). */
typedef struct qzsys_reson7k_sensoroffset {
  qzsys_reson7k_header header;
  float offset_x;
  float offset_y;
  float offset_z;
  float offset_roll;
  float offset_pitch;
  float offset_yaw;
} qzsys_reson7k_sensoroffset;
/* Both names stand for one and the same type. The compiler will not notice when an uncalibrated
   record is passed where a calibrated one is meant, so the record type id or the store field has
   to keep them apart. */
typedef qzsys_reson7k_sensoroffset qzsys_reson7k_sensoruncal;
typedef qzsys_reson7k_sensoroffset qzsys_reson7k_sensorcal;

/* Position (1003), radians. */
typedef struct qzsys_reson7k_position {
  qzsys_reson7k_header header;
  uint32_t datum;
  float latency;
  double latitude;
  double longitude;
  double height;
  uint8_t type;
  uint8_t utm_zone;
  uint8_t quality;
  uint8_t method;
} qzsys_reson7k_position;

/* Custom attitude (1004): arrays by the bits of bitfield. */
typedef struct qzsys_reson7k_customattitude {
  qzsys_reson7k_header header;
  /* Decides which of the eight arrays belong to the record. An array whose bit is clear may be
     unallocated or still hold values of an earlier record, so look at the bit before reading it. */
  uint8_t bitfield;
  uint8_t reserved;
  uint16_t n;
  /* No time is kept for the single entries, unlike the attitude record with its delta_time. The
     record time and this frequency are what there is to place an entry in time. */
  float frequency;
  /* One capacity stands for eight arrays. When it grows, the arrays have to grow together before
     the new number is stored, or a later record with other bits set would write past an array left
     small. n is 16 bits wide, so 65535 entries is the largest need. */
  int nalloc; /* entries */
  float *pitch;
  float *roll;
  float *heading;
  float *heave;
  float *pitchrate;
  float *rollrate;
  float *headingrate;
  float *heaverate;
} qzsys_reson7k_customattitude;

/* Tide (1005). */
typedef struct qzsys_reson7k_tide {
  qzsys_reson7k_header header;
  float tide;
  uint16_t source;
  uint8_t flags;
  uint16_t gauge;
  uint32_t datum;
  float latency;
  double latitude;
  double longitude;
  double height;
  uint8_t type;
  uint8_t utm_zone;
} qzsys_reson7k_tide;

/* Altitude (1006). */
typedef struct qzsys_reson7k_altitude {
  qzsys_reson7k_header header;
  float altitude;
} qzsys_reson7k_altitude;

/* Motion over ground (1007). */
typedef struct qzsys_reson7k_motion {
  qzsys_reson7k_header header;
  uint8_t bitfield;
  uint8_t reserved;
  uint16_t n;
  float frequency;
  /* Shared by the six arrays below, with the same duty to grow them together. As with the custom
     attitude, it counts floats, so 100 entries mean 400 bytes in each array. */
  int nalloc; /* entries */
  float *x;
  float *y;
  float *z;
  float *xa;
  float *ya;
  float *za;
} qzsys_reson7k_motion;

/* Depth (1008). */
typedef struct qzsys_reson7k_depth {
  qzsys_reson7k_header header;
  uint8_t descriptor;
  uint8_t correction;
  uint16_t reserved;
  float depth;
} qzsys_reson7k_depth;

/* Sound velocity profile (1009). */
typedef struct qzsys_reson7k_svp {
  qzsys_reson7k_header header;
  uint8_t position_flag;
  uint8_t reserved1;
  uint16_t reserved2;
  double latitude;
  double longitude;
  uint32_t n;
  /* Counts entries, not bytes: a profile of 50 points needs 50 here and 200 bytes in each float
     array. The TVG and image records further down use the same field name for bytes, so code
     cannot be carried over between them unchanged. n must not exceed it. */
  uint32_t nalloc; /* entries */
  float *depth;
  float *sound_velocity;
} qzsys_reson7k_svp;

/* CTD (1010). */
typedef struct qzsys_reson7k_ctdprofile {
  qzsys_reson7k_header header;
  float frequency;
  /* These flags say how the arrays below are to be read. Two of the arrays have double names
     because the record may carry either quantity in the same place. */
  uint8_t velocity_source_flag;
  uint8_t velocity_algorithm;
  uint8_t conductivity_flag;
  uint8_t pressure_flag;
  uint8_t position_flag;
  uint8_t validity;
  uint16_t reserved;
  double latitude;
  double longitude;
  float sample_rate;
  uint32_t n;
  uint32_t nalloc; /* entries */
  /* Holds conductivity or salinity, as conductivity_flag tells, and pressure_depth likewise
     depends on pressure_flag. Check the flag before handing values on, since qzsys_reson7k_ctd has
     separate outputs for conductivity and salinity. */
  float *conductivity_salinity;
  float *temperature;
  float *pressure_depth;
  float *sound_velocity;
  float *absorption;
} qzsys_reson7k_ctdprofile;

/* Geodesy (1011). */
typedef struct qzsys_reson7k_geodesy {
  qzsys_reson7k_header header;
  /* The layout sets no byte aside for a closing NUL, in contrast to the owned texts such as a
     device's info, and no length is stored. A name that fills its 32 characters runs straight into
     the next field if it is read without a bound. */
  char spheroid[32];
  double semimajoraxis;
  double flattening;
  char reserved1[16];
  char datum[32];
  uint32_t calculation_method;
  uint32_t number_parameters;
  double dx;
  double dy;
  double dz;
  double rx;
  double ry;
  double rz;
  double scale;
  /* The odd lengths here break the alignment: 35 and 32 characters and the two unit bytes make 69,
     so on platforms that align doubles to 8 bytes, three bytes of padding come before
     latitude_origin. The struct is therefore longer than the packed record. */
  char reserved2[35];
  char grid_name[32];
  uint8_t distance_units;
  uint8_t angular_units;
  double latitude_origin;
  double central_meriidan;
  double false_easting;
  double false_northing;
  double central_scale_factor;
  int32_t custum_identifier;
  char reserved3[50];
} qzsys_reson7k_geodesy;

/* Roll, pitch and heave (1012), radians. */
typedef struct qzsys_reson7k_rollpitchheave {
  qzsys_reson7k_header header;
  float roll;
  float pitch;
  float heave;
} qzsys_reson7k_rollpitchheave;

/* Heading (1013), radians. */
typedef struct qzsys_reson7k_heading {
  qzsys_reson7k_header header;
  float heading;
} qzsys_reson7k_heading;

/* Survey line (1014). */
typedef struct qzsys_reson7k_surveyline {
  qzsys_reson7k_header header;
  /* At most 65535 points. latitude and longitude hold the point with the same index, and both
     arrays need nalloc to be at least n. */
  uint16_t n;
  uint16_t type;
  float turnradius;
  char name[64];
  /* Counts doubles here, where the other entry counts in this header mostly stand for floats: 100
     points need 800 bytes in each array, not 400. */
  int nalloc; /* entries */
  double *latitude;
  double *longitude;
} qzsys_reson7k_surveyline;

/* Navigation (1015), radians. */
typedef struct qzsys_reson7k_navigation {
  qzsys_reson7k_header header;
  uint8_t vertical_reference;
  double latitude;
  double longitude;
  float position_accuracy;
  float height;
  float height_accuracy;
  float speed;
  float course;
  float heading;
} qzsys_reson7k_navigation;

/* Attitude (1016): entries with their own time offsets. */
typedef struct qzsys_reson7k_attitude {
  qzsys_reson7k_header header;
  /* One byte wide, so a record holds at most 255 entries and an array of 255 per series is always
     enough. Zero is possible and means there is no entry to read, not even the first. */
  uint8_t n;
  int nalloc; /* entries */
  /* Each entry's offset from the time in the record header, which lets the entries be unevenly
     spaced. Being 16 bits it reaches 65535 units; entry i of this array goes with entry i of the
     four angle and heave arrays. */
  uint16_t *delta_time;
  float *roll;
  float *pitch;
  float *heave;
  float *heading;
} qzsys_reson7k_attitude;

/* Record 1022, kept as it stands. */
typedef struct qzsys_reson7k_rec1022 {
  qzsys_reson7k_header header;
  char bytes[40];
} qzsys_reson7k_rec1022;

/* Channel of a towed sidescan or subbottom record, with its samples. */
typedef struct qzsys_reson7k_fsdwchannel {
  uint8_t number;
  uint8_t type;
  uint8_t data_type;
  uint8_t polarity;
  /* Together with number_samples this gives the length of data: 4000 samples of 2 bytes take 8000
     bytes. The samples are kept as raw bytes, so the reader has to pick the matching sample type
     before looking at one. */
  uint8_t bytespersample;
  int8_t reserved1[3];
  uint32_t number_samples;
  uint32_t start_time;
  uint32_t sample_interval;
  float range;
  float voltage;
  char name[16];
  char reserved2[20];
  /* A signed int, so it can state at most 2147483647 bytes, while number_samples alone is a 32-bit
     unsigned number. The product of samples and bytes per sample has to be worked out in a wider
     type before it is compared with this. */
  int data_alloc; /* bytes */
  uint8_t *data;
} qzsys_reson7k_fsdwchannel;

/* Sidescan header of a channel of record 3000. */
typedef struct qzsys_reson7k_fsdwssheader {
  /* The fields add up to 80 bytes and each falls on its natural alignment, so no padding is added.
     A field put in or widened would shift the ones behind it. */
  uint16_t subsystem;
  uint16_t channelNum;
  uint32_t pingNum;
  uint16_t packetNum;
  uint16_t trigSource;
  uint32_t samples;
  uint32_t sampleInterval;
  uint32_t startDepth;
  int16_t weightingFactor;
  uint16_t ADCGain;
  uint16_t ADCMax;
  uint16_t rangeSetting;
  uint16_t pulseID;
  uint16_t markNumber;
  uint16_t dataFormat;
  uint16_t reserved;
  uint32_t millisecondsToday;
  int16_t year;
  uint16_t day;
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  /* Angles are 16-bit integers here, not the floating-point radians used in the other records.
     They need a scale before they can be compared with a heading or roll from elsewhere in the
     store. */
  int16_t heading;
  int16_t pitch;
  int16_t roll;
  int16_t heave;
  int16_t yaw;
  uint32_t depth;
  int16_t temperature;
  int8_t reserved2[2];
  /* Also a scaled integer: whole radians could express no more than -3 to 3. Do not pass it to
     code that expects the radian doubles of the position and navigation records. */
  int32_t longitude;
  int32_t latitude;
} qzsys_reson7k_fsdwssheader;

/* Trace header of record 3001, laid out as a SEG-Y trace header. */
typedef struct qzsys_reson7k_fsdwsegyheader {
  /* The members add up to exactly 240 bytes, the length of a SEG-Y trace header, and fall on their
     natural alignment without padding. The unused arrays hold the other fields in place, so they
     must keep their sizes even though nothing is named in them. */
  int32_t sequenceNumber;
  int32_t startDepth;
  int32_t pingNum;
  int32_t channelNum;
  int16_t unused1[6];
  int16_t traceIDCode;
  int16_t unused2[2];
  int16_t dataFormat;
  int16_t NMEAantennaeR;
  int16_t NMEAantennaeO;
  int8_t RS232[32];
  int32_t sourceCoordX;
  int32_t sourceCoordY;
  int32_t groupCoordX;
  int32_t groupCoordY;
  int16_t coordUnits;
  char annotation[24];
  /* Sits at byte offset 114, where SEG-Y has its sample count. Being 16 bits it stops at 65535,
     whereas number_samples of the channel is 32 bits wide; a longer trace cannot be described by
     this field. */
  uint16_t samples;
  /* Four bytes wide at offset 116, where standard SEG-Y has a 2-byte interval followed by another
     2-byte field. A general SEG-Y reader would thus see two values here, so it must be taken as
     this struct lays it out. */
  uint32_t sampleInterval;
  uint16_t ADCGain;
  int16_t pulsePower;
  int16_t correlated;
  uint16_t startFreq;
  uint16_t endFreq;
  uint16_t sweepLength;
  int16_t unused7[4];
  uint16_t aliasFreq;
  uint16_t pulseID;
  int16_t unused8[6];
  int16_t year;
  int16_t day;
  int16_t hour;
  int16_t minute;
  int16_t second;
  int16_t timeBasis;
  int16_t weightingFactor;
  int16_t unused9;
  int16_t heading;
  int16_t pitch;
  int16_t roll;
  int16_t temperature;
  int16_t heaveCompensation;
  int16_t trigSource;
  uint16_t markNumber;
  int16_t NMEAHour;
  int16_t NMEAMinutes;
  int16_t NMEASeconds;
  int16_t NMEACourse;
  int16_t NMEASpeed;
  int16_t NMEADay;
  int16_t NMEAYear;
  int32_t millisecondsToday;
  uint16_t ADCMax;
  int16_t calConst;
  int16_t vehicleID;
  char softwareVersion[6];
  int32_t sphericalCorrection;
  uint16_t packetNum;
  int16_t ADCDecimation;
  int16_t decimation;
  int16_t unuseda[7];
} qzsys_reson7k_fsdwsegyheader;

/* Towed sidescan (3000): two channels with their sidescan headers. */
typedef struct qzsys_reson7k_fsdwss {
  qzsys_reson7k_header header;
  int32_t msec_timestamp;
  uint32_t ping_number;
  /* Read from the record and not tied to the array size: channel and ssheader have two places
     each, so loops must stop at two even when this says more. */
  int32_t number_channels;
  int32_t total_bytes;
  int32_t data_format;
  /* channel[i] and ssheader[i] describe the same channel. Each of the two channels owns its own
     data buffer with its own capacity, so releasing or copying this record means handling both. */
  qzsys_reson7k_fsdwchannel channel[2];
  qzsys_reson7k_fsdwssheader ssheader[2];
} qzsys_reson7k_fsdwss;

/* Towed subbottom (3001): one channel and its trace header. */
typedef struct qzsys_reson7k_fsdwsb {
  qzsys_reson7k_header header;
  int32_t msec_timestamp;
  uint32_t ping_number;
  int32_t number_channels;
  int32_t total_bytes;
  int32_t data_format;
  qzsys_reson7k_fsdwchannel channel;
  qzsys_reson7k_fsdwsegyheader segyheader;
} qzsys_reson7k_fsdwsb;

/* Vehicle frames of record 3100. */
typedef struct qzsys_reson7k_bluefin_nav {
  /* Frames carry a time stamp of their own in s7kTime, so the time in the record header does not
     date each of them when a record brings several. position_time and depth_time add separate
     times for those two measurements. */
  int32_t packet_size;
  uint16_t version;
  uint16_t offset;
  int32_t data_type;
  int32_t data_size;
  qzsys_reson7k_time s7kTime;
  int32_t checksum;
  int16_t timedelay;
  int32_t quality;
  double latitude;
  double longitude;
  float speed;
  double depth;
  double altitude;
  float roll;
  float pitch;
  float yaw;
  float northing_rate;
  float easting_rate;
  float depth_rate;
  float altitude_rate;
  float roll_rate;
  float pitch_rate;
  float yaw_rate;
  double position_time;
  double depth_time;
} qzsys_reson7k_bluefin_nav;

/* Starts with the same fields in the same order as the navigation frame, down to checksum, and
   then differs. Code for one kind can serve the other only that far. */
typedef struct qzsys_reson7k_bluefin_env {
  int32_t packet_size;
  uint16_t version;
  uint16_t offset;
  int32_t data_type;
  int32_t data_size;
  qzsys_reson7k_time s7kTime;
  int32_t checksum;
  int16_t reserved1;
  int32_t quality;
  float sound_speed;
  float conductivity;
  float temperature;
  float pressure;
  float salinity;
  double ctd_time;
  double temperature_time;
  double surface_pressure;
  int32_t temperature_counts;
  float conductivity_frequency;
  int32_t pressure_counts;
  float pressure_comp_voltage;
  int32_t sensor_time_sec;
  int32_t sensor_time_nsec;
  /* Eight separate fields, not an array, so they cannot be indexed in a loop.
     qzsys_reson7k_ancilliarysensor likewise has eight separate outputs, named sensor1 to sensor8. */
  uint16_t sensor1;
  uint16_t sensor2;
  uint16_t sensor3;
  uint16_t sensor4;
  uint16_t sensor5;
  uint16_t sensor6;
  uint16_t sensor7;
  uint16_t sensor8;
  int8_t reserved2[8];
} qzsys_reson7k_bluefin_env;

/* Size of both frame arrays in the record. number_frames is a signed 32-bit value, so it has to
   lie between 0 and 25 before it is used as a loop limit. */
#define QZSYS_RESON7K_BLUEFIN_FRAMES 25

/* Vehicle navigation or environmental frames (3100). */
typedef struct qzsys_reson7k_bluefin {
  qzsys_reson7k_header header;
  int32_t msec_timestamp;
  int32_t number_frames;
  int32_t frame_size;
  int32_t data_format; /* 0 navigation, 1 environmental */
  int8_t reserved[16];
  /* Both arrays are always present in memory, side by side and not in a union. A record fills the
     one that data_format names; the other may still hold frames of an earlier record of the other
     kind, so test data_format first. */
  qzsys_reson7k_bluefin_nav nav[QZSYS_RESON7K_BLUEFIN_FRAMES];
  qzsys_reson7k_bluefin_env env[QZSYS_RESON7K_BLUEFIN_FRAMES];
} qzsys_reson7k_bluefin;

/* Installation parameters (7030). */
typedef struct qzsys_reson7k_installation {
  qzsys_reson7k_header header;
  float frequency;
  /* Gives the used length of the text that follows. It can express up to 65535 while the text has
     128 places, so the smaller of both limits what may be read; the other three version texts work
     alike. */
  uint16_t firmware_version_len;
  char firmware_version[128];
  uint16_t software_version_len;
  char software_version[128];
  uint16_t s7k_version_len;
  char s7k_version[128];
  uint16_t protocal_version_len;
  char protocal_version[128];
  /* The transmitter, receiver and motion sensor each have three offsets and three angles, but the
     position sensor further down has offsets alone. qzsys_reson7k_extract_platform builds its
     platform model from these values. */
  float transmit_x;
  float transmit_y;
  float transmit_z;
  float transmit_roll;
  float transmit_pitch;
  float transmit_heading;
  float receive_x;
  float receive_y;
  float receive_z;
  float receive_roll;
  float receive_pitch;
  float receive_heading;
  float motion_x;
  float motion_y;
  float motion_z;
  float motion_roll;
  float motion_pitch;
  float motion_heading;
  /* A delay is kept for the motion sensor and another for the position sensor, as unsigned 16-bit
     numbers, so neither can express a negative delay. */
  uint16_t motion_time_delay;
  float position_x;
  float position_y;
  float position_z;
  uint16_t position_time_delay;
  float waterline_z;
} qzsys_reson7k_installation;

/* BITE reports (7021). */
#define QZSYS_RESON7K_MAX_BITE 256
/* With usual alignment one field takes 80 bytes: 2 for reserved, 64 for the name, 1 for the type,
   1 of padding and 12 for the three floats. The report below holds 256 of them in place, which is
   20480 bytes. */
typedef struct qzsys_reson7k_bitefield {
  uint16_t reserved;
  char name[64];
  uint8_t device_type;
  float minimum;
  float maximum;
  float value;
} qzsys_reson7k_bitefield;

typedef struct qzsys_reson7k_bitereport {
  char source_name[64];
  uint8_t source_address;
  float frequency;
  uint16_t enumerator;
  qzsys_reson7k_time downlink_time;
  qzsys_reson7k_time uplink_time;
  qzsys_reson7k_time bite_time;
  uint8_t status;
  uint16_t number_bite;
  /* 32 bytes give 256 bits, the same number as the fields a report can hold. If the limit on
     fields is raised, this array would have to be looked at as well. */
  uint8_t bite_status[32];
  qzsys_reson7k_bitefield bitefield[QZSYS_RESON7K_MAX_BITE];
} qzsys_reson7k_bitereport;

typedef struct qzsys_reson7k_v2bite {
  qzsys_reson7k_header header;
  uint16_t number_reports;
  /* Bytes, not reports. With usual alignment one report takes 20628 bytes, so three reports need
     61884 here; divide by the size of a report to learn how many fit, and compare that with
     number_reports before writing. */
  uint32_t reports_alloc; /* bytes */
  qzsys_reson7k_bitereport *reports;
} qzsys_reson7k_v2bite;

/* Version texts of the 7k centre (7022) and the wet end (7023). */
typedef struct qzsys_reson7k_v27kcenterversion {
  qzsys_reson7k_header header;
  char version[32];
} qzsys_reson7k_v27kcenterversion;
/* Has the same members as the 7022 struct above but is a separate type, unlike the two sensor
   offset names, so here the compiler does catch a mix-up. */
typedef struct qzsys_reson7k_v28kwetendversion {
  qzsys_reson7k_header header;
  char version[32];
} qzsys_reson7k_v28kwetendversion;

/* System event message (7051); comments travel as these. */
typedef struct qzsys_reson7k_systemeventmessage {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint16_t event_id;
  /* Leaves out the closing NUL, so the buffer needs one byte more: a 5-character text has 5 here
     and 6 bytes in message. At the largest length, 65535, the need is 65536, which no longer fits
     16 bits; message_alloc is 32 bits wide and can hold it. */
  uint16_t message_length;
  /* A field of its own beside event_id, despite the similar name. Setting one does not set the
     other. */
  uint16_t event_identifier;
  uint32_t message_alloc;
  char *message; /* message_length bytes and a NUL */
} qzsys_reson7k_systemeventmessage;

/* Ping parameters (7600, 7601, 7610, 7611, 7612): one value each. */
typedef struct qzsys_reson7k_roll {
  /* The value belongs to the store field of the same name, not to the ping read flags: the
     parameters of records 7600 to 7612 have counters but no read flag. */
  qzsys_reson7k_header header;
  float roll;
} qzsys_reson7k_roll;
typedef struct qzsys_reson7k_pitch {
  qzsys_reson7k_header header;
  float pitch;
} qzsys_reson7k_pitch;
typedef struct qzsys_reson7k_soundvelocity {
  qzsys_reson7k_header header;
  float soundvelocity;
} qzsys_reson7k_soundvelocity;
typedef struct qzsys_reson7k_absorptionloss {
  qzsys_reson7k_header header;
  float absorptionloss;
} qzsys_reson7k_absorptionloss;
typedef struct qzsys_reson7k_spreadingloss {
  qzsys_reson7k_header header;
  float spreadingloss;
} qzsys_reson7k_spreadingloss;

/* Sonar settings (7000). */
typedef struct qzsys_reson7k_volatilesettings {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  /* The remote control settings below have no such field, so from here on the same names lie at
     different offsets in the two structs. Move values between them by name, never by copying a
     block of memory. */
  uint16_t multi_ping;
  float frequency;
  float sample_rate;
  float receiver_bandwidth;
  float pulse_width;
  uint32_t pulse_type;
  uint32_t pulse_envelope;
  float pulse_envelope_par;
  uint32_t pulse_reserved;
  float max_ping_rate;
  float ping_period;
  float range_selection;
  float power_selection;
  float gain_selection;
  uint32_t control_flags;
  uint32_t projector_magic_no;
  float steering_vertical;
  float steering_horizontal;
  float beamwidth_vertical;
  float beamwidth_horizontal;
  float focal_point;
  uint32_t projector_weighting;
  float projector_weighting_par;
  uint32_t transmit_flags;
  uint32_t hydrophone_magic_no;
  uint32_t receive_weighting;
  float receive_weighting_par;
  uint32_t receive_flags;
  /* The second difference from the remote control settings, which go from receive_flags straight
     to range_minimum. */
  float receive_width;
  float range_minimum;
  float range_maximum;
  float depth_minimum;
  float depth_maximum;
  float absorption;
  float sound_velocity;
  float spreading;
  uint16_t reserved;
} qzsys_reson7k_volatilesettings;

/* Remote control sonar settings (7503), with the extension fields. */
typedef struct qzsys_reson7k_remotecontrolsettings {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  float frequency;
  float sample_rate;
  float receiver_bandwidth;
  float pulse_width;
  uint32_t pulse_type;
  uint32_t pulse_envelope;
  float pulse_envelope_par;
  uint32_t pulse_reserved;
  float max_ping_rate;
  float ping_period;
  float range_selection;
  float power_selection;
  float gain_selection;
  uint32_t control_flags;
  uint32_t projector_magic_no;
  float steering_vertical;
  float steering_horizontal;
  float beamwidth_vertical;
  float beamwidth_horizontal;
  float focal_point;
  uint32_t projector_weighting;
  float projector_weighting_par;
  uint32_t transmit_flags;
  uint32_t hydrophone_magic_no;
  uint32_t receive_weighting;
  float receive_weighting_par;
  uint32_t receive_flags;
  float range_minimum;
  float range_maximum;
  float depth_minimum;
  float depth_maximum;
  float absorption;
  float sound_velocity;
  float spreading;
  uint16_t reserved;
  /* From here to the end the fields have no counterpart in the 7000 settings. They are the
     extension, so a conversion from the 7000 record leaves them without a source and has to give
     them defined values. */
  float tx_offset_x;
  float tx_offset_y;
  float tx_offset_z;
  float head_tilt_x;
  float head_tilt_y;
  float head_tilt_z;
  uint16_t ping_on_off;
  uint8_t data_sample_types;
  uint8_t projector_orientation;
  uint16_t beam_angle_mode;
  uint16_t r7kcenter_mode;
  float gate_depth_min;
  float gate_depth_max;
  uint16_t reserved2[35];
} qzsys_reson7k_remotecontrolsettings;

/* Detection setup (7017). */
typedef struct qzsys_reson7k_v2detectionsetup {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  /* Must not exceed 1024, the length of the arrays below, although the type allows far more. The
     arrays run in parallel: index i in each of them belongs to one and the same entry. */
  uint32_t number_beams;
  /* Size in bytes of one entry in the record. The nine arrays below would take 34 bytes for an
     entry when packed: 2 for the descriptor and 4 for each of the other eight. In memory their
     width does not depend on this value. */
  uint32_t data_field_size;
  uint8_t detection_algorithm;
  uint32_t detection_flags;
  float minimum_depth;
  float maximum_depth;
  float minimum_range;
  float maximum_range;
  float minimum_nadir_search;
  float maximum_nadir_search;
  uint8_t automatic_filter_window;
  float applied_roll;
  float depth_gate_tilt;
  float reserved[14];
  /* Identifies the beam an entry belongs to. Entries need not be one for each beam, so the array
     index alone should not be taken for the beam number. */
  uint16_t descriptor[QZSYS_RESON7K_MAX_BEAMS];
  float pick[QZSYS_RESON7K_MAX_BEAMS];
  uint32_t flag[QZSYS_RESON7K_MAX_BEAMS];
  uint32_t amin[QZSYS_RESON7K_MAX_BEAMS];
  uint32_t amax[QZSYS_RESON7K_MAX_BEAMS];
  uint32_t umin[QZSYS_RESON7K_MAX_BEAMS];
  uint32_t umax[QZSYS_RESON7K_MAX_BEAMS];
  uint32_t quality[QZSYS_RESON7K_MAX_BEAMS];
  float uncertainty[QZSYS_RESON7K_MAX_BEAMS];
} qzsys_reson7k_v2detectionsetup;

/* Reserved record (7504): its data kept as read. */
typedef struct qzsys_reson7k_reserved {
  qzsys_reson7k_header header;
  /* A fixed count of bytes with no length beside it and no meaning given to any of them; they can
     be stored and written back without being interpreted. */
  uint8_t reserved[543];
} qzsys_reson7k_reserved;

/* Configuration (7001): up to 10 devices with their info texts. */
typedef struct qzsys_reson7k_device {
  uint32_t magic_number;
  char description[64];
  uint64_t serial_number;
  uint32_t info_length;
  /* Must be at least info_length plus one for the NUL. Each of the ten devices has its own buffer,
     and devices beyond the current count may still own one from an earlier configuration, so
     releasing has to go through all ten places. */
  uint32_t info_alloc;
  char *info; /* info_length bytes and a NUL, owned by the store */
} qzsys_reson7k_device;

typedef struct qzsys_reson7k_configuration {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t number_devices;
  qzsys_reson7k_device device[QZSYS_RESON7K_MAX_DEVICES];
} qzsys_reson7k_configuration;

/* Match filter (7002). */
typedef struct qzsys_reson7k_matchfilter {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint32_t operation;
  float start_frequency;
  float end_frequency;
} qzsys_reson7k_matchfilter;

/* Firmware and hardware configuration (7003). */
typedef struct qzsys_reson7k_v2firmwarehardwareconfiguration {
  qzsys_reson7k_header header;
  /* Counts devices, yet there is a single info text for all of them, in contrast to the
     configuration record, where each device has a text of its own. */
  uint32_t device_count;
  uint32_t info_length;
  uint32_t info_alloc;
  char *info;
} qzsys_reson7k_v2firmwarehardwareconfiguration;

/* Beam geometry (7004), radians. */
typedef struct qzsys_reson7k_beamgeometry {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  /* Number of valid places in the four arrays, at most 1024. The soundings of record 7006 carry
     their own number_beams, so compare the two before using one index for both records. */
  uint32_t number_beams;
  float angle_alongtrack[QZSYS_RESON7K_MAX_BEAMS];
  float angle_acrosstrack[QZSYS_RESON7K_MAX_BEAMS];
  float beamwidth_alongtrack[QZSYS_RESON7K_MAX_BEAMS];
  float beamwidth_acrosstrack[QZSYS_RESON7K_MAX_BEAMS];
} qzsys_reson7k_beamgeometry;

/* Calibration (7005). */
typedef struct qzsys_reson7k_calibration {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  /* Counts channels, though the arrays are sized by the beam limit; 1024 is therefore also the
     largest number of channels that fits, while the type would allow 65535. */
  uint16_t number_channels;
  float gain[QZSYS_RESON7K_MAX_BEAMS];
  float phase[QZSYS_RESON7K_MAX_BEAMS];
} qzsys_reson7k_calibration;

/* Bathymetry (7006): the ping's soundings, and the exchange decision of
 * along- and across-track distances (-1 undecided, 0 keep, 1 exchange). */
typedef struct qzsys_reson7k_bathymetry {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t number_beams;
  uint8_t layer_comp_flag;
  uint8_t sound_vel_flag;
  float sound_velocity;
  float range[QZSYS_RESON7K_MAX_BEAMS];
  uint8_t quality[QZSYS_RESON7K_MAX_BEAMS];
  float intensity[QZSYS_RESON7K_MAX_BEAMS];
  float min_depth_gate[QZSYS_RESON7K_MAX_BEAMS];
  float max_depth_gate[QZSYS_RESON7K_MAX_BEAMS];
  /* Tells whether the optional part came with the record. The fields from frequency down to
     azimuth_angle belong to that part; when this is 0 they must not be taken as values of the
     current ping. */
  int optionaldata;
  float frequency;
  double latitude;
  double longitude;
  float heading;
  uint8_t height_source;
  float tide;
  float roll;
  float pitch;
  float heave;
  float vehicle_height;
  float depth[QZSYS_RESON7K_MAX_BEAMS];
  /* Which of ltrack and xtrack really holds the along-track distances depends on
     swap_ltrack_xtrack, so consult that before using either one. */
  float ltrack[QZSYS_RESON7K_MAX_BEAMS];
  float xtrack[QZSYS_RESON7K_MAX_BEAMS];
  float pointing_angle[QZSYS_RESON7K_MAX_BEAMS];
  float azimuth_angle[QZSYS_RESON7K_MAX_BEAMS];
  /* Zero already means a decision, to keep the arrays as they are. A store that is merely cleared
     to zero bytes would thus look decided; the undecided state has to be set to -1 explicitly. */
  int swap_ltrack_xtrack;
  /* Counts for and against an exchange. They live in the store and not in the record, so they can
     build up over several pings until the decision is made. */
  int swap_count;
  int noswap_count;
} qzsys_reson7k_bathymetry;

/* Backscatter (7007): port and starboard series of sample_size bytes each. */
typedef struct qzsys_reson7k_backscatter {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  float beam_position;
  uint32_t control_flags;
  uint32_t number_samples;
  float port_beamwidth_x;
  float port_beamwidth_y;
  float stbd_beamwidth_x;
  float stbd_beamwidth_y;
  float port_steering_x;
  float port_steering_y;
  float stbd_steering_x;
  float stbd_steering_y;
  uint16_t number_beams;
  uint16_t current_beam;
  /* Bytes of one sample, needed to work out the length of a series: 2000 samples of 2 bytes take
     4000 bytes in port_data and another 4000 in stbd_data. Cast the byte arrays to a sample type
     of this width before reading values. */
  uint8_t sample_size;
  uint8_t data_type;
  uint32_t nalloc; /* bytes of each series */
  uint8_t *port_data;
  uint8_t *stbd_data;
  /* The fields from frequency to altitude below belong to the optional part, as in the bathymetry
     record, and count for this ping only when this flag is set. */
  int optionaldata;
  float frequency;
  double latitude;
  double longitude;
  float heading;
  float altitude;
} qzsys_reson7k_backscatter;

/* Beam data (7008): per-beam sample windows. */
typedef struct qzsys_reson7k_beamsamples {
  /* The beam's own number, which may differ from the index of the entry when the record holds a
     subset of beams. */
  uint16_t beam_number;
  uint32_t begin_sample;
  uint32_t end_sample;
  /* amplitude and phase have separate capacities because a record may carry one without the other
     or in another sample width. Growing one therefore says nothing about the room in the other. */
  uint32_t nalloc_amp;   /* bytes */
  uint32_t nalloc_phase; /* bytes */
  uint8_t *amplitude;
  uint8_t *phase;
} qzsys_reson7k_beamsamples;

typedef struct qzsys_reson7k_beam {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t number_beams;
  uint16_t reserved;
  uint32_t number_samples;
  uint8_t record_subset_flag;
  uint8_t row_column_flag;
  uint16_t sample_header_id;
  /* Describes how the samples are stored, and with it the bytes per sample of amplitude and phase.
     The arrays are plain bytes, so without this value their contents cannot be read. */
  uint32_t sample_type;
  /* The entries lie in the store, but their samples do not: up to 1024 amplitude and 1024 phase
     buffers hang off this one array. Entries past number_beams can still own buffers grown for an
     earlier ping. */
  qzsys_reson7k_beamsamples snippets[QZSYS_RESON7K_MAX_BEAMS];
} qzsys_reson7k_beam;

/* Vertical depth (7009). */
typedef struct qzsys_reson7k_verticaldepth {
  qzsys_reson7k_header header;
  float frequency;
  uint32_t ping_number;
  uint16_t multi_ping;
  double latitude;
  double longitude;
  float heading;
  float alongtrack;
  float acrosstrack;
  float vertical_depth;
} qzsys_reson7k_verticaldepth;

/* TVG (7010). */
typedef struct qzsys_reson7k_tvg {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t n;
  uint32_t reserved[8];
  /* Bytes, although the field tvg is a float array and n counts floats: n of 1000 needs 4000 here.
     Comparing n with it directly would take a buffer of 250 floats to be large enough for 1000. */
  uint32_t nalloc; /* bytes */
  float *tvg;
} qzsys_reson7k_tvg;

/* Image (7011). */
typedef struct qzsys_reson7k_image {
  qzsys_reson7k_header header;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t width;
  uint32_t height;
  uint16_t color_depth;
  uint16_t width_height_flag;
  /* The image is kept as bytes, so width and height alone do not fix its length; the colour depth
     and this field have to be considered as well. */
  uint16_t compression;
  uint32_t nalloc; /* bytes */
  uint8_t *image;
} qzsys_reson7k_image;

/* Ping motion (7012). */
typedef struct qzsys_reson7k_v2pingmotion {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t n;
  /* Says which of the motion series came with the record. n applies to each series that is
     present, and the others may hold values of an earlier ping. */
  uint16_t flags;
  uint32_t error_flags;
  float frequency;
  /* Pitch is a single value for the ping, whereas roll, heading and heave are series of n values. */
  float pitch;
  uint32_t nalloc; /* bytes of each series */
  float *roll;
  float *heading;
  float *heave;
} qzsys_reson7k_v2pingmotion;

/* Beamformed data (7018). */
typedef struct qzsys_reson7k_v2amplitudephase {
  uint16_t beam_number;
  uint32_t number_samples;
  /* One capacity is enough for both arrays because both sample types are 2 bytes wide: 500 samples
     need 1000 bytes in each. Note that amplitude is unsigned and phase signed, so the two must not
     be read through the same pointer type. */
  uint32_t nalloc; /* bytes of each series */
  uint16_t *amplitude;
  int16_t *phase;
} qzsys_reson7k_v2amplitudephase;

typedef struct qzsys_reson7k_v2beamformed {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t number_beams;
  uint32_t number_samples;
  uint8_t reserved[32];
  /* number_samples above is the count for the ping, while each entry here has its own count and
     capacity; use the entry's count when walking through its samples. */
  qzsys_reson7k_v2amplitudephase amplitudephase[QZSYS_RESON7K_MAX_BEAMS];
} qzsys_reson7k_v2beamformed;

/* Detection (7026). */
typedef struct qzsys_reson7k_v2detection {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t number_beams;
  uint32_t data_field_size;
  uint64_t corrections;
  uint8_t detection_algorithm;
  uint32_t flags;
  uint8_t reserved[64];
  /* This record gives range and angles per beam with an error for each, six floats or 24 bytes to
     an entry. Record 7027 instead gives sample numbers, so the two need different formulas to
     reach a sounding. */
  float range[QZSYS_RESON7K_MAX_BEAMS];
  float angle_x[QZSYS_RESON7K_MAX_BEAMS];
  float angle_y[QZSYS_RESON7K_MAX_BEAMS];
  float range_error[QZSYS_RESON7K_MAX_BEAMS];
  float angle_x_error[QZSYS_RESON7K_MAX_BEAMS];
  float angle_y_error[QZSYS_RESON7K_MAX_BEAMS];
} qzsys_reson7k_v2detection;

/* Raw detection (7027). */
typedef struct qzsys_reson7k_v2rawdetection {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t number_beams;
  uint32_t data_field_size;
  uint8_t detection_algorithm;
  uint32_t detection_flags;
  /* Turns detection_point into time: a detection at sample 3000 with 30000 samples per second lies
     0.1 s after transmission, there and back. A rate of zero would make that division meaningless,
     so it has to be ruled out first. */
  float sampling_rate;
  float tx_angle;
  uint8_t reserved[64];
  uint16_t beam_descriptor[QZSYS_RESON7K_MAX_BEAMS];
  /* A float because a detection can fall between two samples. Rounding it to a whole sample loses
     part of the range resolution. */
  float detection_point[QZSYS_RESON7K_MAX_BEAMS];
  float rx_angle[QZSYS_RESON7K_MAX_BEAMS];
  /* Flags of the single beams, not to be confused with detection_flags above, which is one value
     for the ping. */
  uint32_t flags[QZSYS_RESON7K_MAX_BEAMS];
  uint32_t quality[QZSYS_RESON7K_MAX_BEAMS];
  float uncertainty[QZSYS_RESON7K_MAX_BEAMS];
} qzsys_reson7k_v2rawdetection;

/* Snippets (7028). */
typedef struct qzsys_reson7k_v2snippettimeseries {
  uint16_t beam_number;
  /* In the 7k format the first and last sample both belong to the window, so begin 100 and end 149
     make 50 samples, or 100 bytes of 16-bit amplitude. amplitude[0] is sample begin_sample, not
     sample 0, which matters when looking up detect_sample. */
  uint32_t begin_sample;
  uint32_t detect_sample;
  uint32_t end_sample;
  uint32_t nalloc; /* bytes */
  uint16_t *amplitude;
} qzsys_reson7k_v2snippettimeseries;

typedef struct qzsys_reson7k_v2snippet {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t number_beams;
  uint8_t error_flag;
  uint8_t control_flags;
  uint8_t reserved[28];
  qzsys_reson7k_v2snippettimeseries snippettimeseries[QZSYS_RESON7K_MAX_BEAMS];
} qzsys_reson7k_v2snippet;

/* Calibrated snippets (7058); footprints follow when control_flags has 0x40. */
typedef struct qzsys_reson7k_calibratedsnippettimeseries {
  uint16_t beam_number;
  uint32_t begin_sample;
  uint32_t detect_sample;
  uint32_t end_sample;
  /* Applies to amplitude and to footprints alike, at 4 bytes a sample; 50 samples need 200 bytes
     in each. That is twice the room the same window takes in the 16-bit snippets above. */
  uint32_t nalloc; /* bytes of each array */
  float *amplitude;
  /* Valid only when the bit is set in control_flags of the enclosing record: 0x41 has it, 0x21
     does not. Test the bit and not the pointer, which may be left from an earlier ping. */
  float *footprints;
} qzsys_reson7k_calibratedsnippettimeseries;

typedef struct qzsys_reson7k_calibratedsnippet {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t number_beams;
  uint8_t error_flag;
  /* 32 bits wide here but one byte in record 7028, so the flags of the two snippet records should
     not be passed through a common 8-bit variable. */
  uint32_t control_flags;
  float absorption;
  uint32_t reserved[6];
  qzsys_reson7k_calibratedsnippettimeseries calibratedsnippettimeseries[QZSYS_RESON7K_MAX_BEAMS];
} qzsys_reson7k_calibratedsnippet;

/* Processed sidescan (3199). */
typedef struct qzsys_reson7k_processedsidescan {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t recordversion;
  uint32_t ss_source;
  /* At most 4096, the length of the sidescan and alongtrack arrays, which share their index. */
  uint32_t number_pixels;
  uint32_t ss_flag;
  /* No across-track array is kept, so the across-track place of a pixel has to be derived from its
     index and this width: at 0.5 m, pixels ten places apart lie 5 m apart. A changed width moves
     the whole row. */
  float pixelwidth;
  double sonardepth;
  double altitude;
  float sidescan[QZSYS_RESON7K_MAX_PIXELS];
  float alongtrack[QZSYS_RESON7K_MAX_PIXELS];
} qzsys_reson7k_processedsidescan;

/* File header (7200): one entry per contributing subsystem. */
typedef struct qzsys_reson7k_subsystem {
  /* The device number alone may not tell two units of one kind apart; the system_enumerator beside
     it completes the identification, as device_id and sys_enumerator do in the record header. */
  uint32_t device_identifier;
  uint16_t system_enumerator;
} qzsys_reson7k_subsystem;

typedef struct qzsys_reson7k_fileheader {
  qzsys_reson7k_header header;
  uint8_t file_identifier[16];
  uint16_t version;
  uint16_t reserved;
  char session_identifier[16];
  uint32_t record_data_size;
  uint32_t number_subsystems;
  char recording_name[64];
  char recording_version[16];
  char user_defined_name[64];
  char notes[128];
  qzsys_reson7k_subsystem subsystem[QZSYS_RESON7K_MAX_SUBSYSTEMS];
} qzsys_reson7k_fileheader;

/* The store. */
typedef struct qzsys_reson7k {
  /* Two levels of naming: this one is the library's general class of data, and type is the exact
     7k record. Several record types can share a kind, so code that picks a sub-record needs type,
     or the read flags for a ping. */
  int kind;                /* QZ_DATA_* of what the store holds */
  int type;                /* 7k record type last read, or to be written */
  /* Matters for record 3000 alone, where it selects fsdwsslo or fsdwsshi. It has to be set before
     the store is written, or the record would be taken from the wrong one of the two. */
  int sidescan_band;       /* 3000: 0 low-frequency, 1 high-frequency */
  /* Starting at -1 keeps a new store apart from one that has read ping 0, since 0 is a possible
     ping number. */
  int current_ping_number; /* last ping record read; -1 in a new store */

  /* Read flags: 1 when the sub-record belongs to the ping held */
  int read_volatilesettings;
  /* A ping is spread over several records, and these flags say which of them have come in for it.
     A cleared flag does not clear the data: the sub-record keeps the values and buffers of an
     earlier ping, so its fields must not be used without looking at the flag. */
  int read_matchfilter;
  int read_beamgeometry;
  int read_remotecontrolsettings;
  int read_bathymetry;
  int read_backscatter;
  int read_beam;
  int read_verticaldepth;
  int read_tvg;
  int read_image;
  int read_v2pingmotion;
  int read_v2detectionsetup;
  int read_v2beamformed;
  int read_v2detection;
  int read_v2rawdetection;
  int read_v2snippet;
  int read_calibratedsnippet;
  /* Also concerns sidescan made by qzsys_reson7k_makess_source, which is stored in the same
     sub-record that a read 3199 record would fill. */
  int read_processedsidescan;

  /* The time as one number, with time_i beside it as seven integers. They express one moment in
     two ways, so a change to one has to be made in the other too. */
  double time_d;
  int time_i[7];

  /* The sub-records are embedded by value, many with arrays for 1024 beams, which makes the store
     far too large for a local variable on a small stack. Get one through qzsys_reson7k_alloc,
     which also sets the starting values. */
  qzsys_reson7k_reference reference;
  qzsys_reson7k_sensoruncal sensoruncal;
  qzsys_reson7k_sensorcal sensorcal;
  qzsys_reson7k_position position;
  qzsys_reson7k_customattitude customattitude;
  qzsys_reson7k_tide tide;
  qzsys_reson7k_altitude altitude;
  qzsys_reson7k_motion motion;
  qzsys_reson7k_depth depth;
  qzsys_reson7k_svp svp;
  qzsys_reson7k_ctdprofile ctd;
  qzsys_reson7k_geodesy geodesy;
  qzsys_reson7k_rollpitchheave rollpitchheave;
  qzsys_reson7k_heading heading;
  qzsys_reson7k_surveyline surveyline;
  qzsys_reson7k_navigation navigation;
  qzsys_reson7k_attitude attitude;
  qzsys_reson7k_rec1022 rec1022;
  /* Low- and high-frequency sidescan have a place each, so a record of one band does not overwrite
     the last record of the other. */
  qzsys_reson7k_fsdwss fsdwsslo;
  qzsys_reson7k_fsdwss fsdwsshi;
  qzsys_reson7k_fsdwsb fsdwsb;
  qzsys_reson7k_bluefin bluefin;
  qzsys_reson7k_processedsidescan processedsidescan;
  qzsys_reson7k_volatilesettings volatilesettings;
  qzsys_reson7k_configuration configuration;
  qzsys_reson7k_matchfilter matchfilter;
  qzsys_reson7k_v2firmwarehardwareconfiguration v2firmwarehardwareconfiguration;
  qzsys_reson7k_beamgeometry beamgeometry;
  qzsys_reson7k_calibration calibration;
  qzsys_reson7k_bathymetry bathymetry;
  qzsys_reson7k_backscatter backscatter;
  qzsys_reson7k_beam beam;
  qzsys_reson7k_verticaldepth verticaldepth;
  qzsys_reson7k_tvg tvg;
  qzsys_reson7k_image image;
  qzsys_reson7k_v2pingmotion v2pingmotion;
  qzsys_reson7k_v2detectionsetup v2detectionsetup;
  qzsys_reson7k_v2beamformed v2beamformed;
  qzsys_reson7k_v2bite v2bite;
  qzsys_reson7k_v27kcenterversion v27kcenterversion;
  qzsys_reson7k_v28kwetendversion v28kwetendversion;
  qzsys_reson7k_v2detection v2detection;
  qzsys_reson7k_v2rawdetection v2rawdetection;
  qzsys_reson7k_v2snippet v2snippet;
  qzsys_reson7k_installation installation;
  qzsys_reson7k_systemeventmessage systemeventmessage;
  qzsys_reson7k_calibratedsnippet calibratedsnippet;
  qzsys_reson7k_fileheader fileheader;
  qzsys_reson7k_remotecontrolsettings remotecontrolsettings;
  qzsys_reson7k_reserved reserved;
  qzsys_reson7k_roll roll;
  qzsys_reson7k_pitch pitch;
  qzsys_reson7k_soundvelocity soundvelocity;
  qzsys_reson7k_absorptionloss absorptionloss;
  qzsys_reson7k_spreadingloss spreadingloss;

  /* Records counted since the store was made */
  int nrec_reference;
  /* These run for the life of the store and do not follow the read flags, so a count above zero
     does not mean that the sub-record belongs to the current ping. A new record type needs its
     counter here as well as its sub-record. */
  int nrec_sensoruncal;
  int nrec_sensorcal;
  int nrec_position;
  int nrec_customattitude;
  int nrec_tide;
  int nrec_altitude;
  int nrec_motion;
  int nrec_depth;
  int nrec_svp;
  int nrec_ctd;
  int nrec_geodesy;
  int nrec_rollpitchheave;
  int nrec_heading;
  int nrec_surveyline;
  int nrec_navigation;
  int nrec_attitude;
  int nrec_rec1022;
  int nrec_fsdwsslo;
  int nrec_fsdwsshi;
  int nrec_fsdwsb;
  /* The one vehicle sub-record has two counters, one for navigation and one for environmental
     data, as both kinds arrive under id 3100. */
  int nrec_bluefinnav;
  int nrec_bluefinenv;
  int nrec_volatilesettings;
  int nrec_configuration;
  int nrec_matchfilter;
  int nrec_beamgeometry;
  int nrec_v2firmwarehardwareconfiguration;
  int nrec_calibration;
  int nrec_bathymetry;
  int nrec_backscatter;
  int nrec_beam;
  int nrec_verticaldepth;
  int nrec_tvg;
  int nrec_image;
  int nrec_v2pingmotion;
  int nrec_v2detectionsetup;
  int nrec_v2beamformed;
  int nrec_v2bite;
  int nrec_v27kcenterversion;
  int nrec_v28kwetendversion;
  int nrec_v2detection;
  int nrec_v2rawdetection;
  int nrec_v2snippet;
  int nrec_calibratedsnippet;
  int nrec_processedsidescan;
  int nrec_installation;
  int nrec_systemeventmessage;
  int nrec_fileheader;
  int nrec_remotecontrolsettings;
  int nrec_reserved;
  int nrec_roll;
  int nrec_pitch;
  int nrec_soundvelocity;
  int nrec_absorptionloss;
  int nrec_spreadingloss;
  /* Takes the records that have no counter of their own. */
  int nrec_other;
} qzsys_reson7k;

/* Store slots */
QZ_EXPORT int qzsys_reson7k_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* Takes the address of the store pointer. Owned arrays lie at several depths, some directly in a
   sub-record and others in each device, channel or beam entry, so an array added to the layout
   must also be released here. */
QZ_EXPORT int qzsys_reson7k_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* The store is full of pointers that belong to one store. Copying it as a block would make two
   stores own the same buffers, to be freed twice and resized behind each other's back, so arrays
   need copying by content. copy_ptr is not a pointer to a pointer: the target must already exist. */
QZ_EXPORT int qzsys_reson7k_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
/* Reports the counts a caller needs to size the arrays it passes to the extract function, which
   has no parameters for their capacity. */
QZ_EXPORT int qzsys_reson7k_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                       int *namp, int *nss, int *error);
/* The one slot in this group without a store pointer: what it reports must come through
   sonarcore_ptr. */
QZ_EXPORT int qzsys_reson7k_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qzsys_reson7k_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qzsys_reson7k_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);

/* Survey data and navigation */
QZ_EXPORT int qzsys_reson7k_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                    double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                    double *ssalongtrack, char *comment, int *error);
/* The counterpart of extract with the data arguments as input. The kind comes from the caller
   here, and decides which part of the arguments has a meaning: a comment has no use for the beam
   arrays. */
QZ_EXPORT int qzsys_reson7k_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                   int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                   const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                   const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                   int *error);
QZ_EXPORT int qzsys_reson7k_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                   double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                   double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_reson7k_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                    int *detects, int *error);
QZ_EXPORT int qzsys_reson7k_gains(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, double *transmit_gain,
                                  double *pulse_length, double *receive_gain, int *error);
QZ_EXPORT int qzsys_reson7k_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_reson7k_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                        double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                        double *draft, double *roll, double *pitch, double *heave, int *error);
/* For records that bring several fixes at once. nmax is the room in the caller's arrays and n the
   number returned; time_i is one flat array with seven integers to a fix, so room for 25 fixes
   means 175 integers. */
QZ_EXPORT int qzsys_reson7k_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind, int *n,
                                         int *time_i, double *time_d, double *navlon, double *navlat, double *speed,
                                         double *heading, double *draft, double *roll, double *pitch, double *heave,
                                         int *error);
/* Has no kind parameter, unlike the extracting functions, so the kind is taken from what the store
   already holds. */
QZ_EXPORT int qzsys_reson7k_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                       double time_d, double navlon, double navlat, double speed, double heading,
                                       double draft, double roll, double pitch, double heave, int *error);

/* Platform model from the installation record (a qz_platform through
 * platform_ptr; made when null, then owned by the caller). */
QZ_EXPORT int qzsys_reson7k_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             void **platform_ptr, int *error);

/* Sidescan of a survey ping from its snippets, beam data or backscatter
 * (source 0: the first present), stored as its processed sidescan. */
QZ_EXPORT int qzsys_reson7k_makess_source(int verbose, void *sonarcore_ptr, void *store_ptr, int source,
                                          int pixel_size_set, double *pixel_size, int swath_width_set,
                                          double *swath_width, int pixel_int, int *error);
/* The same parameters as above without the choice of source. pixel_size and swath_width are
   pointers, so values can go back to the caller; the two _set arguments tell whether the caller
   has fixed them beforehand. */
QZ_EXPORT int qzsys_reson7k_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set,
                                   double *pixel_size, int swath_width_set, double *swath_width, int pixel_int,
                                   int *error);

/* Profiles, subbottom traces as SEG-Y (a qz_segytraceheader), CTD and the
 * vehicle's ancillary sensors */
QZ_EXPORT int qzsys_reson7k_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                        double *depth, double *velocity, int *error);
/* Depth and velocity are read as pairs, nsvp of each. The arrays of the stored profile have to
   hold that many entries before they are filled. */
QZ_EXPORT int qzsys_reson7k_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                                       const double *velocity, int *error);
QZ_EXPORT int qzsys_reson7k_extract_segytraceheader(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                    void *segytraceheader_ptr, int *error);
/* Returns the samples along with the header. No size is passed for segydata, so the caller has to
   know the trace length first; the function above gives the header alone and can be called for
   that. */
QZ_EXPORT int qzsys_reson7k_extract_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int *sampleformat,
                                         int *kind, void *segytraceheader_ptr, float *segydata, int *error);
QZ_EXPORT int qzsys_reson7k_insert_segy(int verbose, void *sonarcore_ptr, void *store_ptr, int kind,
                                        void *segytraceheader_ptr, const float *segydata, int *error);
/* nctd is an output and no capacity goes in, so the six arrays must be large enough before the
   call. */
QZ_EXPORT int qzsys_reson7k_ctd(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nctd, double *time_d,
                                double *conductivity, double *temperature, double *depth, double *salinity,
                                double *soundspeed, int *error);
QZ_EXPORT int qzsys_reson7k_ancilliarysensor(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                             int *nsamples, double *time_d, double *sensor1, double *sensor2,
                                             double *sensor3, double *sensor4, double *sensor5, double *sensor6,
                                             double *sensor7, double *sensor8, int *error);

/* Preprocessing of a survey ping with the caller's series (a
 * qz_preprocess_pars) and platform model (a qz_platform, may be null). */
QZ_EXPORT int qzsys_reson7k_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                                       void *preprocess_pars_ptr, int *error);

/* Record header */
QZ_EXPORT int qzsys_reson7k_checkheader(qzsys_reson7k_header header);
/* Takes a pointer because it changes the header, while the check above takes the whole struct by
   value and so cannot alter the caller's copy. */
QZ_EXPORT int qzsys_reson7k_zero7kheader(int verbose, qzsys_reson7k_header *header, int *error);
QZ_EXPORT int qzsys_reson7k_print_header(int verbose, const qzsys_reson7k_header *header, int *error);

/* Record dumps, on standard error */
QZ_EXPORT int qzsys_reson7k_print_fileheader(int verbose, const qzsys_reson7k_fileheader *fileheader, int *error);
/* Dumps one element of the file header's array, not a record, so there is no 7k header to print
   with it. The device and channel dumps below are of the same sort. */
QZ_EXPORT int qzsys_reson7k_print_subsystem(int verbose, const qzsys_reson7k_subsystem *subsystem, int *error);
QZ_EXPORT int qzsys_reson7k_print_volatilesettings(int verbose, const qzsys_reson7k_volatilesettings *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_remotecontrolsettings(int verbose, const qzsys_reson7k_remotecontrolsettings *v,
                                                        int *error);
QZ_EXPORT int qzsys_reson7k_print_v2detectionsetup(int verbose, const qzsys_reson7k_v2detectionsetup *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_reserved(int verbose, const qzsys_reson7k_reserved *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_configuration(int verbose, const qzsys_reson7k_configuration *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_device(int verbose, const qzsys_reson7k_device *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_matchfilter(int verbose, const qzsys_reson7k_matchfilter *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_v2firmwarehardwareconfiguration(
    int verbose, const qzsys_reson7k_v2firmwarehardwareconfiguration *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_beamgeometry(int verbose, const qzsys_reson7k_beamgeometry *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_calibration(int verbose, const qzsys_reson7k_calibration *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_bathymetry(int verbose, const qzsys_reson7k_bathymetry *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_backscatter(int verbose, const qzsys_reson7k_backscatter *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_beam(int verbose, const qzsys_reson7k_beam *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_verticaldepth(int verbose, const qzsys_reson7k_verticaldepth *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_tvg(int verbose, const qzsys_reson7k_tvg *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_image(int verbose, const qzsys_reson7k_image *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_v2pingmotion(int verbose, const qzsys_reson7k_v2pingmotion *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_v2beamformed(int verbose, const qzsys_reson7k_v2beamformed *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_v2detection(int verbose, const qzsys_reson7k_v2detection *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_v2rawdetection(int verbose, const qzsys_reson7k_v2rawdetection *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_v2snippet(int verbose, const qzsys_reson7k_v2snippet *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_calibratedsnippet(int verbose, const qzsys_reson7k_calibratedsnippet *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_reference(int verbose, const qzsys_reson7k_reference *v, int *error);
/* Accepts a calibrated record just as readily, since both names mean one type; the caller has to
   choose the right dump of the two. */
QZ_EXPORT int qzsys_reson7k_print_sensoruncal(int verbose, const qzsys_reson7k_sensoruncal *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_sensorcal(int verbose, const qzsys_reson7k_sensorcal *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_position(int verbose, const qzsys_reson7k_position *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_geodesy(int verbose, const qzsys_reson7k_geodesy *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_navigation(int verbose, const qzsys_reson7k_navigation *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_customattitude(int verbose, const qzsys_reson7k_customattitude *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_motion(int verbose, const qzsys_reson7k_motion *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_rollpitchheave(int verbose, const qzsys_reson7k_rollpitchheave *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_heading(int verbose, const qzsys_reson7k_heading *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_attitude(int verbose, const qzsys_reson7k_attitude *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_tide(int verbose, const qzsys_reson7k_tide *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_altitude(int verbose, const qzsys_reson7k_altitude *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_depth(int verbose, const qzsys_reson7k_depth *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_svp(int verbose, const qzsys_reson7k_svp *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_ctd(int verbose, const qzsys_reson7k_ctdprofile *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_surveyline(int verbose, const qzsys_reson7k_surveyline *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_rec1022(int verbose, const qzsys_reson7k_rec1022 *v, int *error);
/* data_format is passed separately because it is a field of the enclosing record 3000 or 3001 and
   not of the channel itself. */
QZ_EXPORT int qzsys_reson7k_print_fsdwchannel(int verbose, int data_format, const qzsys_reson7k_fsdwchannel *v,
                                              int *error);
QZ_EXPORT int qzsys_reson7k_print_fsdwssheader(int verbose, const qzsys_reson7k_fsdwssheader *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_fsdwsegyheader(int verbose, const qzsys_reson7k_fsdwsegyheader *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_fsdwss(int verbose, const qzsys_reson7k_fsdwss *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_fsdwsb(int verbose, const qzsys_reson7k_fsdwsb *v, int *error);
/* Needs the whole record, as data_format and number_frames in it decide which frames are valid. */
QZ_EXPORT int qzsys_reson7k_print_bluefin(int verbose, const qzsys_reson7k_bluefin *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_installation(int verbose, const qzsys_reson7k_installation *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_v2bite(int verbose, const qzsys_reson7k_v2bite *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_v27kcenterversion(int verbose, const qzsys_reson7k_v27kcenterversion *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_v28kwetendversion(int verbose, const qzsys_reson7k_v28kwetendversion *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_systemeventmessage(int verbose, const qzsys_reson7k_systemeventmessage *v,
                                                     int *error);
QZ_EXPORT int qzsys_reson7k_print_roll(int verbose, const qzsys_reson7k_roll *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_pitch(int verbose, const qzsys_reson7k_pitch *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_soundvelocity(int verbose, const qzsys_reson7k_soundvelocity *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_absorptionloss(int verbose, const qzsys_reson7k_absorptionloss *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_spreadingloss(int verbose, const qzsys_reson7k_spreadingloss *v, int *error);
QZ_EXPORT int qzsys_reson7k_print_processedsidescan(int verbose, const qzsys_reson7k_processedsidescan *v, int *error);

QZ_EXTERN_C_END

#endif
