// Store members of the format-89 records that stand alone: position,
// motion and environment, survey line and navigation, installation,
// contacts, configuration and self-test, events and status, sound velocity
// and losses; and the processed sidescan that travels with its ping.
#ifndef SONARCORE_FORMATS_RESON7K3_QZSYS_RESON7K3_OTHER_HPP
#define SONARCORE_FORMATS_RESON7K3_QZSYS_RESON7K3_OTHER_HPP

#include <cstdint>

// Plain structs hold the decoded fields of each stand-alone record behind its frame header, while
// devices, self-test reports and system events are headerless elements nested in their record.
// Lists with a fixed bound are arrays sized by the constants below; open-ended ones are pointers
// with a capacity beside them. The table at the end ties each record id to the name that completes
// its struct's name. Nothing here initialises or releases anything, so the code that creates a
// store must zero it, and a plain struct copy duplicates the pointers, not the arrays behind them.
inline constexpr int kReson7k3MaxPixels = 2048;     // processed sidescan
inline constexpr int kReson7k3MaxDevices = 73;      // configuration devices
inline constexpr int kReson7k3MaxBiteFields = 256;  // fields of a self-test report
inline constexpr int kReson7k3MaxPipePoints = 5;

struct qzsys_reson7k3_ReferencePoint {
  qzsys_reson7k3_header header;
  float offset_x, offset_y, offset_z, water_z;
};

// The two aliases below give this layout the names the table needs for ids 1001 and 1002. They are
// one type to the compiler, so overloads and specialisations cannot tell them apart; code that
// cares must go by the record id.
struct qzsys_reson7k3_SensorOffset {
  qzsys_reson7k3_header header;
  float offset_x, offset_y, offset_z, offset_roll, offset_pitch, offset_yaw;
};
using qzsys_reson7k3_UncalibratedSensorOffset = qzsys_reson7k3_SensorOffset;
using qzsys_reson7k3_CalibratedSensorOffset = qzsys_reson7k3_SensorOffset;

struct qzsys_reson7k3_Position {
  qzsys_reson7k3_header header;
  int32_t datum;
  float latency;
  double latitude;   // radians
  double longitude;  // radians
  double height;
  uint8_t type;
  uint8_t utm_zone;
  uint8_t quality;
  uint8_t method;
  uint8_t nsat;
};

struct qzsys_reson7k3_CustomAttitude {
  qzsys_reson7k3_header header;
  uint8_t bitfield;
  uint8_t reserved;
  uint16_t n;
  float frequency;
  // One capacity serves all eight arrays, so they must grow together, with nalloc raised only once
  // each has the room. It counts elements, not bytes: 100 samples need an nalloc of 100 and 400
  // bytes per array.
  int32_t nalloc;  // elements of each array
  float *pitch, *roll, *heading, *heave, *pitchrate, *rollrate, *headingrate, *heaverate;
};

struct qzsys_reson7k3_Tide {
  qzsys_reson7k3_header header;
  float tide;
  uint16_t source;
  uint8_t flags;
  uint16_t gauge;
  int32_t datum;
  float latency;
  double latitude, longitude, height;
  uint8_t type;
  uint8_t utm_zone;
};

struct qzsys_reson7k3_Altitude {
  qzsys_reson7k3_header header;
  float Altitude;
};

struct qzsys_reson7k3_MotionOverGround {
  qzsys_reson7k3_header header;
  uint8_t bitfield;
  uint8_t reserved;
  uint16_t n;
  float frequency;
  int32_t nalloc;  // elements of each array
  float *x, *y, *z, *xa, *ya, *za;
};

struct qzsys_reson7k3_Depth {
  qzsys_reson7k3_header header;
  uint8_t descriptor;
  uint8_t correction;
  uint16_t reserved;
  float depth;
};

struct qzsys_reson7k3_SoundVelocityProfile {
  qzsys_reson7k3_header header;
  uint8_t position_flag;
  uint8_t reserved1;
  uint16_t reserved2;
  double latitude, longitude;
  uint32_t n;
  uint32_t nalloc;  // elements of each array
  float *depth, *sound_velocity;
};

struct qzsys_reson7k3_CTD {
  qzsys_reson7k3_header header;
  float frequency;
  // Two of the arrays below are named for two quantities each, conductivity_salinity and
  // pressure_depth, so their values mean little without conductivity_flag and pressure_flag.
  uint8_t velocity_source_flag, velocity_algorithm, conductivity_flag, pressure_flag, position_flag, validity;
  uint16_t reserved;
  double latitude, longitude;
  float sample_rate;
  uint32_t n;
  uint32_t nalloc;  // elements of each array
  float *conductivity_salinity, *temperature, *pressure_depth, *sound_velocity, *absorption;
};

struct qzsys_reson7k3_Geodesy {
  qzsys_reson7k3_header header;
  // The text fields here are bounded by their array size. The type promises no terminating NUL if
  // all 32 characters are used, so read them with an explicit length limit.
  char spheroid[32];
  double semimajoraxis, flattening;
  char reserved1[16];
  char datum[32];
  int32_t calculation_method;
  uint8_t number_parameters;
  double dx, dy, dz, rx, ry, rz, scale;
  char reserved2[35];
  char grid_name[32];
  uint8_t distance_units, angular_units;
  double latitude_origin, central_meriidan, false_easting, false_northing, central_scale_factor;
  int32_t custom_identifier;
  char reserved3[50];
};

struct qzsys_reson7k3_RollPitchHeave {
  qzsys_reson7k3_header header;
  float roll, pitch, heave;
};

struct qzsys_reson7k3_Heading {
  qzsys_reson7k3_header header;
  float Heading;
};

struct qzsys_reson7k3_SurveyLine {
  qzsys_reson7k3_header header;
  uint16_t n;
  uint16_t type;
  float turnradius;
  char name[64];
  int32_t nalloc;  // points
  double *latitude_northing, *longitude_easting;
};

struct qzsys_reson7k3_Navigation {
  qzsys_reson7k3_header header;
  uint8_t vertical_reference;
  double latitude, longitude;  // radians
  float position_accuracy, height, height_accuracy;
  float speed;  // m/s
  float course;
  float heading;  // radians
};

struct qzsys_reson7k3_Attitude {
  qzsys_reson7k3_header header;
  uint8_t n;
  // Counting data sets lets one capacity cover arrays of different element width: 50 sets take 100
  // bytes of delta_time but 200 bytes of roll. With n a uint8_t, a record holds at most 255 sets.
  int32_t nalloc;  // data sets
  uint16_t *delta_time;
  float *roll, *pitch, *heave, *heading;
};

struct qzsys_reson7k3_PanTilt {
  qzsys_reson7k3_header header;
  float pan, tilt;
};

struct qzsys_reson7k3_SonarInstallationIDs {
  qzsys_reson7k3_header header;
  int32_t system_id, tx_id, rx_id, std_id, conf_pars;
  float tx_length, tx_width, tx_height, tx_radius;
  float offset_srp2tx_x, offset_srp2tx_y, offset_srp2tx_z, offset_tx_roll, offset_tx_pitch, offset_tx_yaw;
  float rx_length, rx_width, rx_height, rx_radius;
  float offset_srp2rx_x, offset_srp2rx_y, offset_srp2rx_z, offset_rx_roll, offset_rx_pitch, offset_rx_yaw;
  float frequency;
  float offset_vrp2srp_x, offset_vrp2srp_y, offset_vrp2srp_z;
  int32_t cable_length;
  uint8_t reserved[44];
};

struct qzsys_reson7k3_Mystery {
  qzsys_reson7k3_header header;
  uint8_t data[40];
};

struct qzsys_reson7k3_SonarPipeEnvironment {
  qzsys_reson7k3_header header;
  uint32_t pipe_number;
  ::s7kTime s7kTime;
  uint32_t ping_number, multiping_number;
  float pipe_diameter, sound_velocity, sample_rate;
  // The counts are bytes and can say up to 255, while the arrays below have kReson7k3MaxPipePoints
  // slots. A count must be checked against 5 before it bounds a loop over them.
  uint8_t finished, points_number, n;
  uint8_t reserved[10];
  float x[kReson7k3MaxPipePoints], y[kReson7k3MaxPipePoints], z[kReson7k3MaxPipePoints];
  float angle[kReson7k3MaxPipePoints], number[kReson7k3MaxPipePoints];
};

// The time member bears the name of its own type. The leading :: keeps the type lookup at global
// scope; unqualified, the name would change its meaning inside the struct, which the language does
// not allow.
struct qzsys_reson7k3_ContactOutput {
  qzsys_reson7k3_header header;
  uint32_t target_id, ping_number;
  ::s7kTime s7kTime;
  char operator_name[128];
  uint32_t contact_state;
  float range, bearing;
  uint32_t info_flags;
  double latitude, longitude;
  float azimuth, contact_length, contact_width;
  char classification[128];
  char description[128];
};

struct qzsys_reson7k3_ProcessedSideScan {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  uint16_t multi_ping;
  uint16_t recordversion;
  uint32_t ss_source;
  // This 32-bit count can exceed the 2048 slots of sidescan and alongtrack, so it needs a bound
  // before it is used as an index limit. Slot i of both arrays belongs to the same pixel.
  uint32_t number_pixels;
  uint32_t spare;
  float pixelwidth;
  double sonardepth, altitude;
  float sidescan[kReson7k3MaxPixels];
  float alongtrack[kReson7k3MaxPixels];
};

struct qzsys_reson7k3_device {
  uint32_t magic_number;
  // The last 4 of the 64 bytes are always zero, so the text is terminated even when all 60 file
  // characters are in use. Only the first 60 belong in a written record.
  char description[64];  // 60 from the file, then zeros
  uint32_t device_word;
  uint64_t serial_number;
  uint32_t info_length;
  uint32_t info_alloc;  // characters of info
  char *info;
};

struct qzsys_reson7k3_Configuration {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  // Compare this with kReson7k3MaxDevices in 64 bits, before any narrowing: 4294967297 cut to 32
  // bits becomes 1 and would pass. Each device in use has its own info buffer, to be released one
  // by one.
  uint64_t number_devices;
  qzsys_reson7k3_device device[kReson7k3MaxDevices];
};

struct qzsys_reson7k3_FirmwareHardwareConfiguration {
  qzsys_reson7k3_header header;
  int32_t device_count;
  uint32_t info_length;
  // A single text block serves the whole record here, whatever device_count says, unlike
  // Configuration, where each device has its own.
  uint32_t info_alloc;  // characters of info
  char *info;
};

struct qzsys_reson7k3_bitefield {
  uint16_t field;
  char name[64];
  uint8_t device_type;
  float minimum, maximum, value;
};

// Inline fields make a report large: with usual alignment a bitefield takes 80 bytes, so 256 of
// them take 20480. number_bite can say up to 65535 and must be held to kReson7k3MaxBiteFields.
struct qzsys_reson7k3_bitereport {
  char source_name[64];
  uint8_t source_address;
  float frequency;
  uint16_t enumerator;
  ::s7kTime downlink_time, uplink_time, bite_time;
  uint8_t status;
  uint16_t number_bite;
  uint64_t bite_status[4];
  qzsys_reson7k3_bitefield bite_fields[kReson7k3MaxBiteFields];
};

struct qzsys_reson7k3_BITE {
  qzsys_reson7k3_header header;
  uint16_t number_reports;
  // Bytes, not reports. Divide by the size of one qzsys_reson7k3_bitereport to learn how many fit,
  // and compare that with number_reports.
  uint32_t reports_alloc;  // bytes
  qzsys_reson7k3_bitereport *reports;
};

struct qzsys_reson7k3_Version {
  qzsys_reson7k3_header header;
  char version[32];
};
using qzsys_reson7k3_SonarSourceVersion = qzsys_reson7k3_Version;
using qzsys_reson7k3_WetEndVersion8k = qzsys_reson7k3_Version;

struct qzsys_reson7k3_InstallationParameters {
  qzsys_reson7k3_header header;
  float frequency;
  // Each length stands beside a 128-character array but can say up to 65535, so it has to be
  // limited to the array size before it is used to copy or print the text.
  uint16_t firmware_version_len;
  char firmware_version[128];
  uint16_t software_version_len;
  char software_version[128];
  uint16_t s7k3_version_len;
  char s7k3_version[128];
  uint16_t protocal_version_len;
  char protocal_version[128];
  float transmit_x, transmit_y, transmit_z, transmit_roll, transmit_pitch, transmit_heading;
  float receive_x, receive_y, receive_z, receive_roll, receive_pitch, receive_heading;
  float motion_x, motion_y, motion_z, motion_roll, motion_pitch, motion_heading;
  uint16_t motion_time_delay;
  float Position_x, Position_y, Position_z;
  uint16_t Position_time_delay;
  float waterline_z;
};

struct qzsys_reson7k3_BITESummary {
  qzsys_reson7k3_header header;
  uint16_t total_items;
  uint16_t warnings[4], errors[4], fatals[4];
  uint32_t reserved[2];
};

struct qzsys_reson7k3_systemeventsdata {
  uint16_t event_type;
  uint16_t event_id;
  uint32_t event_device_id;
  uint16_t system_enum;
  uint16_t event_message_length;
  ::s7kTime s7kTime;
  // Wider than event_message_length because of the extra NUL: a message of 65535 characters needs
  // 65536, one more than a uint16_t can hold.
  uint32_t message_alloc;  // characters of message, its NUL included
  char *message;
};

struct qzsys_reson7k3_SystemEvents {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t number_events;
  // Growing the list adds elements whose message and message_alloc are not set by the growth
  // itself; they must be zeroed before a message is stored. On release, free each message before
  // the list, since the list holds the only pointers to them.
  uint32_t nalloc;  // bytes of the event list
  qzsys_reson7k3_systemeventsdata *systemeventsdata;
};

struct qzsys_reson7k3_RDRStorageRecording {
  qzsys_reson7k3_header header;
  uint16_t diskfree_percentage;
  uint32_t number_records;
  uint64_t size;
  uint32_t reserved[4];
  uint8_t mode;
  char file_name[256];
  uint32_t RDR_error;
  uint64_t data_rate;
  uint32_t minutes_left;
};

struct qzsys_reson7k3_CalibrationStatus {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint16_t calibration_status;
  uint16_t percent_complete;
  ::s7kTime s7kTime;
  char status_message[800];
  uint32_t sub_status;
  uint32_t optionaldata;
  uint8_t system_calibration, done_calibration, current_calibration, startup_calibration;
  uint16_t status[8];
  uint32_t reserved[2];
};

struct qzsys_reson7k3_MB2Status {
  qzsys_reson7k3_header header;
  char directory[256], header_name[256], trailer_name[256];
  uint8_t prepend_header, spare_byte, storage;
  char playback_path[256], playback_file[256];
  uint32_t playback_loopmode;
  uint8_t playback;
  char rrio_address1[256], rrio_address2[256], rrio_address3[256];
  uint8_t build_hpr, attached_hpr, stacking, stacking_value;
  // A uint8_t cannot hold a line rate such as 9600, so the baudrate fields here and mru_baudrate
  // in CommonSystemSettings can only be codes, not bits per second.
  uint8_t zda_baudrate, zda_parity, zda_databits, zda_stopbits;
  uint8_t gga_baudrate, gga_parity, gga_databits, gga_stopbits;
  uint8_t svp_baudrate, svp_parity, svp_databits, svp_stopbits;
  uint8_t hpr_baudrate, hpr_parity, hpr_databits, hpr_stopbits;
  uint8_t hdt_baudrate, hdt_parity, hdt_databits, hdt_stopbits;
  uint16_t rrio;
  uint8_t playback_timestamps;
  uint8_t reserved;
  uint32_t reserved2;
};

struct qzsys_reson7k3_TimeMessage {
  qzsys_reson7k3_header header;
  int8_t second_offset;
  uint8_t pulse_flag;
  uint16_t port_id;
  uint32_t reserved;
  uint64_t reserved2;
  uint32_t optionaldata;
  double utctime, external_time, t0, t1, pulse_length, difference;
  uint16_t io_status;
};

struct qzsys_reson7k3_SVFiltering {
  qzsys_reson7k3_header header;
  float sensor_sv, filtered_sv;
  uint8_t filter;
};

struct qzsys_reson7k3_SystemLockStatus {
  qzsys_reson7k3_header header;
  uint16_t systemlock;
  // The address is one integer here but four separate bytes in slave_ip of CommonSystemSettings.
  // Splitting this one into its four parts depends on byte order; slave_ip can be taken by index.
  uint32_t client_ip;
  uint32_t reserved[8];
};

struct qzsys_reson7k3_SoundVelocity {
  qzsys_reson7k3_header header;
  // In some one-value records the field repeats the record's name, in others, such as
  // absorptionloss or salinity, it does not. Code generated from the table therefore cannot derive
  // the field name from the record name.
  float SoundVelocity;
};
struct qzsys_reson7k3_AbsorptionLoss {
  qzsys_reson7k3_header header;
  float absorptionloss;
};
struct qzsys_reson7k3_SpreadingLoss {
  qzsys_reson7k3_header header;
  float SpreadingLoss;
};
struct qzsys_reson7k3_ProfileAverageSalinity {
  qzsys_reson7k3_header header;
  float salinity;
};
struct qzsys_reson7k3_ProfileAverageTemperature {
  qzsys_reson7k3_header header;
  float temperature;
};

// Records that stand alone with a field table of their own (and 3199):
// id, member name.
// Sonar settings of one ping as the remote control reports them.
struct qzsys_reson7k3_RemoteControlSonarSettings {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  float frequency;
  float sample_rate;
  float receiver_bandwidth;
  float tx_pulse_width;
  int32_t tx_pulse_type;
  int32_t tx_pulse_envelope;
  float tx_pulse_envelope_par;
  // SonarSettings holds tx_pulse_mode as a single int32_t, and also has multi_ping and rx_width,
  // which are absent here. Settings shared by the two records must be copied field by field, not
  // as a block.
  uint16_t tx_pulse_mode;
  uint16_t tx_pulse_reserved;
  float max_ping_rate;
  float ping_period;
  float range_selection;
  float power_selection;
  float gain_selection;
  int32_t control_flags;
  int32_t projector_id;
  float steering_vertical;
  float steering_horizontal;
  float beamwidth_vertical;
  float beamwidth_horizontal;
  float focal_point;
  int32_t projector_weighting;
  float projector_weighting_par;
  int32_t transmit_flags;
  int32_t hydrophone_id;
  int32_t rx_weighting;
  float rx_weighting_par;
  int32_t rx_flags;
  float range_minimum;
  float range_maximum;
  float depth_minimum;
  float depth_maximum;
  float absorption;
  float sound_velocity;
  float spreading;
  uint8_t vernier_operation_mode;
  uint8_t autofilter_window;
  float tx_offset_x;
  float tx_offset_y;
  float tx_offset_z;
  float head_tilt_x;
  float head_tilt_y;
  float head_tilt_z;
  int32_t ping_state;
  uint16_t beam_angle_mode;
  uint16_t s7kcenter_mode;
  float gate_depth_min;
  float gate_depth_max;
  double trigger_width;
  double trigger_offset;
  uint16_t projector_selection;
  int32_t reserved2[2];
  float alternate_gain;
  uint8_t vernier_filter;
  uint8_t reserved3;
  uint16_t custom_beams;
  float coverage_angle;
  uint8_t coverage_mode;
  uint8_t quality_filter;
  float received_steering;
  float flexmode_coverage;
  float flexmode_steering;
  float constant_spacing;
  uint16_t beam_mode;
  float depth_gate_tilt;
  float applied_frequency;
  int32_t element_number;
};

// Settings common to the whole sonar system.
struct qzsys_reson7k3_CommonSystemSettings {
  qzsys_reson7k3_header header;
  uint64_t serial_number;
  uint32_t ping_number;
  float sound_velocity;
  float absorption;
  float spreading_loss;
  uint32_t sequencer_control;
  uint8_t mru_format;
  uint8_t mru_baudrate;
  uint8_t mru_parity;
  uint8_t mru_databits;
  uint8_t mru_stopbits;
  uint8_t orientation;
  uint8_t record_version;
  float motion_latency;
  uint8_t svp_filter;
  uint8_t sv_override;
  uint16_t activeenum;
  uint32_t active_id;
  uint32_t system_mode;
  uint32_t masterslave_mode;
  uint32_t tracker_flags;
  float tracker_swathwidth;
  uint16_t multidetect_enable;
  uint16_t multidetect_obsize;
  uint16_t multidetect_sensitivity;
  uint16_t multidetect_detections;
  uint16_t multidetect_reserved[2];
  // Kept as bytes in index order, so no byte swap applies, unlike the multi-byte integers around
  // it.
  uint8_t slave_ip[4];
  uint32_t snippet_controlflags;
  uint32_t snippet_minwindow;
  uint32_t snippet_maxwindow;
  uint32_t fullrange_dualhead;
  float delay_multiplier;
  uint8_t powersaving_mode;
  uint8_t flags;
  uint16_t range_blank;
  uint8_t startup_normalization;
  uint8_t restore_pingrate;
  uint8_t restore_power;
  uint8_t sv_interlock;
  uint8_t ignorepps_errors;
  uint8_t reserved1[15];
  uint32_t compressed_wcflags;
  uint8_t deckmode;
  uint8_t reserved2;
  uint8_t powermode_flags;
  uint8_t powermode_max;
  float water_temperature;
  uint8_t sensor_override;
  uint8_t sensor_dataflags;
  uint8_t sensor_active;
  uint8_t reserved3;
  float tracker_maxcoverage;
  uint16_t dutycycle_mode;
  uint16_t reserved4;
  uint32_t reserved5[99];
};

// The caller passes a macro X taking an id and a name, and gets one expansion per record, for
// example X(1003, Position). Pasting the name after qzsys_reson7k3_ gives the struct, which is why
// aliases such as SonarSourceVersion must exist. Ids 7022 and 7023 share a type, so anything
// generated per entry must differ by id or name, not by type alone. A new record needs both a
// struct and an entry here; an id must stay unique if the expansion makes switch cases.
#define QZ_RESON7K3_OTHER_RECORDS(X)                                                                            \
  X(1000, ReferencePoint) X(1001, UncalibratedSensorOffset) X(1002, CalibratedSensorOffset) X(1003, Position)  \
  X(1004, CustomAttitude) X(1005, Tide) X(1006, Altitude) X(1007, MotionOverGround) X(1008, Depth)             \
  X(1009, SoundVelocityProfile) X(1010, CTD) X(1011, Geodesy) X(1012, RollPitchHeave) X(1013, Heading)        \
  X(1014, SurveyLine) X(1015, Navigation) X(1016, Attitude) X(1017, PanTilt) X(1020, SonarInstallationIDs)    \
  X(1022, Mystery) X(2004, SonarPipeEnvironment) X(3001, ContactOutput) X(3199, ProcessedSideScan)            \
  X(7001, Configuration) X(7003, FirmwareHardwareConfiguration) X(7021, BITE) X(7022, SonarSourceVersion)      \
  X(7023, WetEndVersion8k) X(7030, InstallationParameters) X(7031, BITESummary) X(7050, SystemEvents)          \
  X(7054, RDRStorageRecording) X(7055, CalibrationStatus) X(7059, MB2Status) X(7400, TimeMessage)              \
  X(7503, RemoteControlSonarSettings) X(7504, CommonSystemSettings) X(7510, SVFiltering)                      \
  X(7511, SystemLockStatus) X(7610, SoundVelocity) X(7611, AbsorptionLoss)                                    \
  X(7612, SpreadingLoss) X(7613, ProfileAverageSalinity) X(7614, ProfileAverageTemperature)

#endif
