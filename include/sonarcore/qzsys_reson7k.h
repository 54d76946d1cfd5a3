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
#define QZSYS_RESON7K_MAX_PIXELS 4096
#define QZSYS_RESON7K_MAX_DEVICES 10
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
#define R7KRECID_FSDWsidescan 3000
#define R7KRECID_FSDWsubbottom 3001
#define R7KRECID_Bluefin 3100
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
#define R7KRECID_7kRemoteControlSonarSettings 7503
#define R7KRECID_7kReserved 7504
#define R7KRECID_7kRoll 7600
#define R7KRECID_7kPitch 7601
#define R7KRECID_7kSoundVelocity 7610
#define R7KRECID_7kAbsorptionLoss 7611
#define R7KRECID_7kSpreadingLoss 7612

QZ_EXTERN_C_BEGIN

/* The 7k time stamp of a record header. */
typedef struct qzsys_reson7k_time {
  uint16_t year;
  uint16_t day; /* of the year, 1-366 */
  float seconds;
  uint8_t hours;
  uint8_t minutes;
} qzsys_reson7k_time;

/* The in-memory record header at the start of every sub-record, with the
 * field names of the 7k data record frame. data_set_number, previous_record
 * and next_record exist for version-2 headers only; reserved1 holds the
 * record's running number. */
typedef struct qzsys_reson7k_header {
  uint16_t protocol_ver;
  uint16_t offset;
  uint32_t sync_pattern;
  uint32_t size;
  uint32_t opt_data_offset;
  uint32_t opt_data_id;
  qzsys_reson7k_time _7ktime;
  uint16_t record_version;
  uint32_t record_type_id;
  uint32_t device_id;
  uint16_t reserved0;
  uint16_t sys_enumerator;
  uint32_t data_set_number;
  uint32_t reserved1;
  int8_t previous_record[8];
  int8_t next_record[8];
  uint16_t flags;
  uint16_t reserved2;
  uint32_t reserved3;
  uint32_t total_frag_recs;
  uint32_t frag_number;
} qzsys_reson7k_header;

/* Sub-records whose fields are read by the record readers of the driver;
 * until a type has its reader, its sub-record holds the header only. */
#define QZSYS_RESON7K_HEADER_ONLY(name) \
  typedef struct qzsys_reson7k_##name { \
    qzsys_reson7k_header header;        \
  } qzsys_reson7k_##name

QZSYS_RESON7K_HEADER_ONLY(reference);
QZSYS_RESON7K_HEADER_ONLY(sensoruncal);
QZSYS_RESON7K_HEADER_ONLY(sensorcal);
QZSYS_RESON7K_HEADER_ONLY(position);
QZSYS_RESON7K_HEADER_ONLY(customattitude);
QZSYS_RESON7K_HEADER_ONLY(tide);
QZSYS_RESON7K_HEADER_ONLY(altitude);
QZSYS_RESON7K_HEADER_ONLY(motion);
QZSYS_RESON7K_HEADER_ONLY(depth);
QZSYS_RESON7K_HEADER_ONLY(svp);
QZSYS_RESON7K_HEADER_ONLY(ctd);
QZSYS_RESON7K_HEADER_ONLY(geodesy);
QZSYS_RESON7K_HEADER_ONLY(rollpitchheave);
QZSYS_RESON7K_HEADER_ONLY(heading);
QZSYS_RESON7K_HEADER_ONLY(surveyline);
QZSYS_RESON7K_HEADER_ONLY(navigation);
QZSYS_RESON7K_HEADER_ONLY(attitude);
QZSYS_RESON7K_HEADER_ONLY(rec1022);
QZSYS_RESON7K_HEADER_ONLY(fsdwss);
QZSYS_RESON7K_HEADER_ONLY(fsdwsb);
QZSYS_RESON7K_HEADER_ONLY(bluefin);
QZSYS_RESON7K_HEADER_ONLY(processedsidescan);
QZSYS_RESON7K_HEADER_ONLY(volatilesettings);
QZSYS_RESON7K_HEADER_ONLY(configuration);
QZSYS_RESON7K_HEADER_ONLY(matchfilter);
QZSYS_RESON7K_HEADER_ONLY(v2firmwarehardwareconfiguration);
QZSYS_RESON7K_HEADER_ONLY(beamgeometry);
QZSYS_RESON7K_HEADER_ONLY(calibration);
QZSYS_RESON7K_HEADER_ONLY(backscatter);
QZSYS_RESON7K_HEADER_ONLY(beam);
QZSYS_RESON7K_HEADER_ONLY(verticaldepth);
QZSYS_RESON7K_HEADER_ONLY(tvg);
QZSYS_RESON7K_HEADER_ONLY(image);
QZSYS_RESON7K_HEADER_ONLY(v2pingmotion);
QZSYS_RESON7K_HEADER_ONLY(v2detectionsetup);
QZSYS_RESON7K_HEADER_ONLY(v2beamformed);
QZSYS_RESON7K_HEADER_ONLY(v2bite);
QZSYS_RESON7K_HEADER_ONLY(v27kcenterversion);
QZSYS_RESON7K_HEADER_ONLY(v28kwetendversion);
QZSYS_RESON7K_HEADER_ONLY(v2detection);
QZSYS_RESON7K_HEADER_ONLY(v2rawdetection);
QZSYS_RESON7K_HEADER_ONLY(v2snippet);
QZSYS_RESON7K_HEADER_ONLY(installation);
QZSYS_RESON7K_HEADER_ONLY(systemeventmessage);
QZSYS_RESON7K_HEADER_ONLY(calibratedsnippet);
QZSYS_RESON7K_HEADER_ONLY(remotecontrolsettings);
QZSYS_RESON7K_HEADER_ONLY(reserved);
QZSYS_RESON7K_HEADER_ONLY(roll);
QZSYS_RESON7K_HEADER_ONLY(pitch);
QZSYS_RESON7K_HEADER_ONLY(soundvelocity);
QZSYS_RESON7K_HEADER_ONLY(absorptionloss);
QZSYS_RESON7K_HEADER_ONLY(spreadingloss);

/* Bathymetry (7006): the ping's soundings, and the exchange decision of
 * along- and across-track distances (-1 undecided, 0 keep, 1 exchange). */
typedef struct qzsys_reson7k_bathymetry {
  qzsys_reson7k_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint32_t number_beams;
  int swap_ltrack_xtrack;
  int swap_count;
  int noswap_count;
} qzsys_reson7k_bathymetry;

/* File header (7200): one entry per contributing subsystem. */
typedef struct qzsys_reson7k_subsystem {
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
  int kind;                /* QZ_DATA_* of what the store holds */
  int type;                /* 7k record type last read, or to be written */
  int sidescan_band;       /* 3000: 0 low-frequency, 1 high-frequency */
  int current_ping_number; /* last ping record read; -1 in a new store */

  /* Read flags: 1 when the sub-record belongs to the ping held */
  int read_volatilesettings;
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
  int read_processedsidescan;

  double time_d;
  int time_i[7];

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
  qzsys_reson7k_ctd ctd;
  qzsys_reson7k_geodesy geodesy;
  qzsys_reson7k_rollpitchheave rollpitchheave;
  qzsys_reson7k_heading heading;
  qzsys_reson7k_surveyline surveyline;
  qzsys_reson7k_navigation navigation;
  qzsys_reson7k_attitude attitude;
  qzsys_reson7k_rec1022 rec1022;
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
  int nrec_other;
} qzsys_reson7k;

/* Store slots */
QZ_EXPORT int qzsys_reson7k_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_reson7k_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_reson7k_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
QZ_EXPORT int qzsys_reson7k_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                       int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_reson7k_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qzsys_reson7k_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qzsys_reson7k_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type,
                                         int *error);

/* Record header */
QZ_EXPORT int qzsys_reson7k_checkheader(qzsys_reson7k_header header);
QZ_EXPORT int qzsys_reson7k_zero7kheader(int verbose, qzsys_reson7k_header *header, int *error);
QZ_EXPORT int qzsys_reson7k_print_header(int verbose, const qzsys_reson7k_header *header, int *error);

/* Record dumps, on standard error */
QZ_EXPORT int qzsys_reson7k_print_fileheader(int verbose, const qzsys_reson7k_fileheader *fileheader, int *error);
QZ_EXPORT int qzsys_reson7k_print_subsystem(int verbose, const qzsys_reson7k_subsystem *subsystem, int *error);

QZ_EXTERN_C_END

#endif
