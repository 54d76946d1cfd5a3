/* sonarcore: platform model (the vehicle and its sensors), its definition
 * file, and sensor lever arms and attitudes.
 *
 * Offsets are metres starboard (x), forward (y) and up (z) from the
 * platform's reference point, and degrees of heading, roll and pitch. The
 * platform's source fields hold the index of the sensor that gives each kind
 * of data, or -1. The model owns its arrays as tracked allocations; release
 * it with qz_platform_deall. Callers hold it as void *.
 *
 * Every function takes verbose first and error last and returns 1 (success)
 * or 0 (failure), except qz_platform_type. C header, usable from C and C++. */
#ifndef SONARCORE_QZ_PLATFORM_H
#define SONARCORE_QZ_PLATFORM_H

#include "qz_define.h"

/* Text fields: 127 characters and a NUL; longer texts are cut. */
#define QZ_PLATFORM_TEXT_LENGTH 128

/* Platform types */
#define QZ_PLATFORM_UNKNOWN 0
/* The codes run from 0 to 8 without a gap, which is the range qz_platform_type has names for. A
   new type at 9 would be reported as unknown until that function covers it too. */
#define QZ_PLATFORM_SURFACEVESSEL 1
#define QZ_PLATFORM_TOWBODY 2
#define QZ_PLATFORM_ROV 3
#define QZ_PLATFORM_AUV 4
#define QZ_PLATFORM_AIRCRAFT 5
#define QZ_PLATFORM_SATELLITE 6
#define QZ_PLATFORM_MOORING 7
#define QZ_PLATFORM_FIXED 8

/* Sensor types */
#define QZ_SENSOR_UNKNOWN 0
/* The codes are grouped by tens and leave gaps, with sonars from 10 to 40, cameras from 50 and
   lidars from 60. A code can therefore not index a dense table, and a range test alone does not
   prove it valid: 45 lies between two groups but names no sensor. */
#define QZ_SENSOR_SONAR_ECHOSOUNDER 10
#define QZ_SENSOR_SONAR_MULTIECHOSOUNDER 11
#define QZ_SENSOR_SONAR_SIDESCAN 20
#define QZ_SENSOR_SONAR_INTERFEROMETRY 21
#define QZ_SENSOR_SONAR_MULTIBEAM 30
#define QZ_SENSOR_SONAR_MULTIBEAM_TWOHEAD 31
#define QZ_SENSOR_SONAR_SUBBOTTOM 40
#define QZ_SENSOR_CAMERA_MONO 50
#define QZ_SENSOR_CAMERA_STEREO 51
#define QZ_SENSOR_CAMERA_VIDEO 52
#define QZ_SENSOR_LIDAR_SCAN 60
#define QZ_SENSOR_LIDAR_SWATH 61
#define QZ_SENSOR_POSITION 70
#define QZ_SENSOR_COMPASS 80
#define QZ_SENSOR_VRU 90
#define QZ_SENSOR_IMU 100
#define QZ_SENSOR_INS 101
#define QZ_SENSOR_INS_WITH_PRESSURE 102
#define QZ_SENSOR_CTD 110
#define QZ_SENSOR_PRESSURE 111
#define QZ_SENSOR_SOUNDSPEED 120

/* Bits of capability1: measured quantities */
#define QZ_CAPABILITY1_POSITION 0x00000001
/* Each quantity has one bit, so a sensor's capability1 is the OR of what it measures. A sensor
   giving position and depth has 0x1 | 0x2 = 0x3; test it with &, since == fails as soon as a
   second bit is set. */
#define QZ_CAPABILITY1_DEPTH 0x00000002
#define QZ_CAPABILITY1_ALTITUDE 0x00000004
#define QZ_CAPABILITY1_VELOCITY 0x00000008
#define QZ_CAPABILITY1_ACCELERATION 0x00000010
#define QZ_CAPABILITY1_PRESSURE 0x00000020
#define QZ_CAPABILITY1_ROLLPITCH 0x00000040
#define QZ_CAPABILITY1_HEADING 0x00000080
/* Bits 8 to 12 are left unassigned between heading (0x80, bit 7) and temperature (0x2000, bit 13),
   so the positions can't be computed by counting the names. */
#define QZ_CAPABILITY1_TEMPERATURE 0x00002000
#define QZ_CAPABILITY1_CONDUCTIVITY 0x00004000
#define QZ_CAPABILITY1_SALINITY 0x00008000
#define QZ_CAPABILITY1_SOUNDSPEED 0x00010000
#define QZ_CAPABILITY1_GRAVITY 0x00100000
#define QZ_CAPABILITY1_MAGNETICFIELD 0x01000000

/* Bits of capability2: survey data kinds */
#define QZ_CAPABILITY2_TOPOGRAPHY_ECHOSOUNDER 0x00000001
/* These bits belong to a second word and reuse the values of capability1: 0x2 means depth there
   and interferometric topography here. Testing a bit against the wrong field compiles and gives a
   plausible but false answer. */
#define QZ_CAPABILITY2_TOPOGRAPHY_INTERFEROMETRY 0x00000002
#define QZ_CAPABILITY2_TOPOGRAPHY_SASS 0x00000004
#define QZ_CAPABILITY2_TOPOGRAPHY_MULTIBEAM 0x00000008
#define QZ_CAPABILITY2_TOPOGRAPHY_PHOTOGRAMMETRY 0x00000010
#define QZ_CAPABILITY2_TOPOGRAPHY_STRUCTUREFROMMOTION 0x00000020
#define QZ_CAPABILITY2_TOPOGRAPHY_LIDAR 0x00000040
#define QZ_CAPABILITY2_TOPOGRAPHY_STRUCTUREDLIGHT 0x00000080
#define QZ_CAPABILITY2_TOPOGRAPHY_LASERSCANNER 0x00000100
/* The kinds occupy separate ranges of the word. Topography has bits 0 to 8 (mask 0x000001FF) and
   backscatter bits 12 to 19 (mask 0x000FF000), so one mask can test for a whole kind. */
#define QZ_CAPABILITY2_BACKSCATTER_ECHOSOUNDER 0x00001000
#define QZ_CAPABILITY2_BACKSCATTER_SIDESCAN 0x00002000
#define QZ_CAPABILITY2_BACKSCATTER_INTERFEROMETRY 0x00004000
#define QZ_CAPABILITY2_BACKSCATTER_SASS 0x00008000
#define QZ_CAPABILITY2_BACKSCATTER_MULTIBEAM 0x00010000
#define QZ_CAPABILITY2_BACKSCATTER_LIDAR 0x00020000
#define QZ_CAPABILITY2_BACKSCATTER_STRUCTUREDLIGHT 0x00040000
#define QZ_CAPABILITY2_BACKSCATTER_LASERSCANNER 0x00080000
#define QZ_CAPABILITY2_SUBBOTTOM_ECHOSOUNDER 0x00200000
#define QZ_CAPABILITY2_SUBBOTTOM_CHIRP 0x00400000
#define QZ_CAPABILITY2_PHOTOGRAPHY 0x01000000
#define QZ_CAPABILITY2_STEREOPHOTOGRAPHY 0x02000000
#define QZ_CAPABILITY2_VIDEO 0x04000000
/* This is the highest bit in use, bit 27. It stays below the sign bit of a 32-bit int, so the OR
   of all the bits above is still positive in the int fields that hold it. */
#define QZ_CAPABILITY2_STEREOVIDEO 0x08000000

/* Source codes of qz_platform_set_source_sensor (each kind has a plain
 * source and three further ones: code + 1, + 2, + 3). */
#define QZ_PLATFORM_SOURCE_BATHYMETRY 1
/* Each kind starts four codes after the one before, leaving room for its three further sources.
   Backscatter takes 5 to 8, for example, so source_backscatter2 is 5 + 2 = 7. */
#define QZ_PLATFORM_SOURCE_BACKSCATTER 5
#define QZ_PLATFORM_SOURCE_SUBBOTTOM 9
#define QZ_PLATFORM_SOURCE_POSITION 13
#define QZ_PLATFORM_SOURCE_DEPTH 17
#define QZ_PLATFORM_SOURCE_HEADING 21
#define QZ_PLATFORM_SOURCE_ROLLPITCH 25
#define QZ_PLATFORM_SOURCE_HEAVE 29
/* Eight kinds of four sources make 32. As the codes start at 1, this count is also the last valid
   code (29 + 3, the third further heave source), and a table indexed directly by code needs 33
   entries. */
#define QZ_PLATFORM_SOURCE_COUNT 32

/* Offset and latency modes */
#define QZ_SENSOR_POSITION_OFFSET_NONE 0
#define QZ_SENSOR_POSITION_OFFSET_STATIC 1
#define QZ_SENSOR_ATTITUDE_OFFSET_NONE 0
#define QZ_SENSOR_ATTITUDE_OFFSET_STATIC 1
#define QZ_SENSOR_TIME_LATENCY_NONE 0
#define QZ_SENSOR_TIME_LATENCY_STATIC 1
/* Latency has a mode that the two offset settings lack. The sensor accordingly has room for both a
   single static value and a series of values over time. */
#define QZ_SENSOR_TIME_LATENCY_MODEL 2

/* One mounting of a sensor on the platform. Position and attitude have separate modes, so either
   part can be present without the other, and the mode has to be read before its three values are
   used. */
typedef struct qz_sensor_offset {
  int position_offset_mode;
  double position_offset_x; /* m starboard */
  double position_offset_y; /* m forward */
  double position_offset_z; /* m up */
  int attitude_offset_mode;
  /* The order is heading, roll, pitch, as in the platform functions. The
     qz_platform_math_attitude_* functions take roll, pitch, heading, so these three can't be
     passed on in the order they are stored. */
  double attitude_offset_heading; /* degrees */
  double attitude_offset_roll;
  double attitude_offset_pitch;
} qz_sensor_offset;

/* A sensor refers to three separate arrays: the offsets, the latency times and the latency values.
   Assigning one struct to another copies only the pointers, leaving two sensors that share the
   arrays, of which only one may release them. */
typedef struct qz_sensor {
  int type;
  char model[QZ_PLATFORM_TEXT_LENGTH];
  char manufacturer[QZ_PLATFORM_TEXT_LENGTH];
  char serialnumber[QZ_PLATFORM_TEXT_LENGTH];
  int capability1;
  int capability2;
  /* This is the number of offsets in use, while offsets_allocated is the room in the array. Loops
     over the offsets must stop at this count, and it must not exceed the room. */
  int num_offsets;
  int offsets_allocated;
  qz_sensor_offset *offsets;
  int time_latency_mode;
  double time_latency_static; /* s */
  /* One count serves both latency arrays: time_latency_time_d[i] is the time of
     time_latency_value[i]. The arrays must grow and be filled together or the pairs come apart. */
  int num_time_latency;
  int latency_allocated;
  double *time_latency_time_d; /* s since 1970 */
  double *time_latency_value;  /* s */
} qz_sensor;

typedef struct qz_platform {
  int type;
  char name[QZ_PLATFORM_TEXT_LENGTH];
  char organization[QZ_PLATFORM_TEXT_LENGTH];
  char documentation_url[QZ_PLATFORM_TEXT_LENGTH];
  /* The start and end times are held twice, as a double and as seven integers. Nothing in the
     struct ties the two forms together, so code that changes one has to set the other. */
  double start_time_d;
  double end_time_d;
  int start_time_i[7];
  int end_time_i[7];
  /* The 32 source fields stand in the order of the source codes, from source_bathymetry (1) to
     source_heave3 (32). Since 0 is the index of the first sensor, filling the struct with zeros
     does not mean "no source"; each field needs -1 for that. Test for -1 before using a field as
     an index into sensors. */
  int source_bathymetry;
  int source_bathymetry1;
  int source_bathymetry2;
  int source_bathymetry3;
  int source_backscatter;
  int source_backscatter1;
  int source_backscatter2;
  int source_backscatter3;
  int source_subbottom;
  int source_subbottom1;
  int source_subbottom2;
  int source_subbottom3;
  int source_position;
  int source_position1;
  int source_position2;
  int source_position3;
  int source_depth;
  int source_depth1;
  int source_depth2;
  int source_depth3;
  int source_heading;
  int source_heading1;
  int source_heading2;
  int source_heading3;
  int source_rollpitch;
  int source_rollpitch1;
  int source_rollpitch2;
  int source_rollpitch3;
  int source_heave;
  int source_heave1;
  int source_heave2;
  int source_heave3;
  /* The source fields and the isensor arguments index the array of this length, so a usable index
     is 0 to num_sensors - 1. Reordering or removing sensors would leave the stored source indices
     pointing at others. */
  int num_sensors;
  int sensors_allocated;
  /* An array that grows can move, so keep sensor indices rather than element addresses across a
     call that adds a sensor. */
  qz_sensor *sensors;
} qz_platform;

QZ_EXTERN_C_BEGIN

/* The model. platform_ptr is a qz_platform *; init and deall take its
 * address. Sensor and offset indices are checked (error 12). */
QZ_EXPORT int qz_platform_init(int verbose, void **platform_ptr, int *error);
/* Only the numbers of offsets and latency samples are given here; their values come from the two
   set functions below, which need the sensor to exist first. The return value is the success flag
   and not the index of the new sensor. */
QZ_EXPORT int qz_platform_add_sensor(int verbose, void *platform_ptr, int type, const char *model,
                                     const char *manufacturer, const char *serialnumber, int capability1,
                                     int capability2, int num_offsets, int num_time_latency, int *error);
QZ_EXPORT int qz_platform_set_sensor_offset(int verbose, void *platform_ptr, int isensor, int ioffset,
                                            int position_offset_mode, double position_offset_x,
                                            double position_offset_y, double position_offset_z,
                                            int attitude_offset_mode, double attitude_offset_heading,
                                            double attitude_offset_roll, double attitude_offset_pitch, int *error);
/* Both arrays are read with the one count num_time_latency, so each has to hold that many samples. */
QZ_EXPORT int qz_platform_set_sensor_timelatency(int verbose, void *platform_ptr, int isensor, int time_latency_mode,
                                                 double time_latency_static, int num_time_latency,
                                                 const double *time_latency_time_d, const double *time_latency_value,
                                                 int *error);
/* source: 1 to 32 (QZ_PLATFORM_SOURCE_*); other codes change nothing. */
QZ_EXPORT int qz_platform_set_source_sensor(int verbose, void *platform_ptr, int source, int sensor, int *error);
/* The address is needed so that the caller's variable can be changed. In C a void * converts
   silently to void **, so passing the model itself instead of its address draws no compiler error. */
QZ_EXPORT int qz_platform_deall(int verbose, void **platform_ptr, int *error);
/* Name of a platform type; "Unknown platform type" outside 0 to 8. */
QZ_EXPORT const char *qz_platform_type(int type);
QZ_EXPORT int qz_platform_print(int verbose, void *platform_ptr, int *error);

/* Definition file. read creates the model when *platform_ptr is null. */
QZ_EXPORT int qz_platform_read(int verbose, const char *platform_file, void **platform_ptr, int *error);
/* This takes the model itself, while qz_platform_read takes the address of the pointer because it
   may have to create the model. */
QZ_EXPORT int qz_platform_write(int verbose, const char *platform_file, void *platform_ptr, int *error);

/* Geometry. Platform functions take heading, roll, pitch; the
 * qz_platform_math_attitude_* functions roll, pitch, heading (always 1,
 * error untouched). lever: metres east, north, up. */
QZ_EXPORT int qz_platform_lever(int verbose, void *platform_ptr, int targetsensor, int targetsensoroffset,
                                double heading, double roll, double pitch, double *lever_x, double *lever_y,
                                double *lever_z, int *error);
QZ_EXPORT int qz_platform_position(int verbose, void *platform_ptr, int targetsensor, int targetsensoroffset,
                                   double navlon, double navlat, double sensordepth, double heading, double roll,
                                   double pitch, double *targetlon, double *targetlat, double *targetdepth, int *error);
/* There is no target sensor among the arguments: the attitude given is turned into that of the
   platform as a whole. Use qz_platform_orientation_target for the attitude of one sensor. */
QZ_EXPORT int qz_platform_orientation(int verbose, void *platform_ptr, double heading, double roll, double pitch,
                                      double *platform_heading, double *platform_roll, double *platform_pitch,
                                      int *error);
/* No attitude is passed in, so the result depends on the model alone and stays the same while the
   model is unchanged. */
QZ_EXPORT int qz_platform_orientation_offset(int verbose, void *platform_ptr, int targetsensor, int targetsensoroffset,
                                             double *target_hdg_offset, double *target_roll_offset,
                                             double *target_pitch_offset, int *error);
QZ_EXPORT int qz_platform_orientation_target(int verbose, void *platform_ptr, int targetsensor, int targetsensoroffset,
                                             double heading, double roll, double pitch, double *target_heading,
                                             double *target_roll, double *target_pitch, int *error);
/* All angles are plain doubles, so the compiler can't catch a wrong order. Roll 2, pitch 1 and
   heading 90 go in as 2, 1, 90 here but as 90, 2, 1 to the platform functions. The target2source
   result is in the form that qz_platform_math_attitude_target takes as target_offset_to_source. */
QZ_EXPORT int qz_platform_math_attitude_offset(int verbose, double target_offset_roll, double target_offset_pitch,
                                               double target_offset_heading, double source_offset_roll,
                                               double source_offset_pitch, double source_offset_heading,
                                               double *target2source_offset_roll, double *target2source_offset_pitch,
                                               double *target2source_offset_heading, int *error);
QZ_EXPORT int qz_platform_math_attitude_platform(int verbose, double nav_attitude_roll, double nav_attitude_pitch,
                                                 double nav_attitude_heading, double attitude_offset_roll,
                                                 double attitude_offset_pitch, double attitude_offset_heading,
                                                 double *platform_roll, double *platform_pitch,
                                                 double *platform_heading, int *error);
QZ_EXPORT int qz_platform_math_attitude_target(int verbose, double source_attitude_roll, double source_attitude_pitch,
                                               double source_attitude_heading, double target_offset_to_source_roll,
                                               double target_offset_to_source_pitch,
                                               double target_offset_to_source_heading, double *target_roll,
                                               double *target_pitch, double *target_heading, int *error);
/* The nine inputs are three triples: the earlier attitude, the offset and the updated attitude.
   The offset stands in the middle, so the two attitudes are not adjacent. */
QZ_EXPORT int qz_platform_math_attitude_offset_corrected_by_nav(
    int verbose, double prev_attitude_roll, double prev_attitude_pitch, double prev_attitude_heading,
    double target_offset_to_source_roll, double target_offset_to_source_pitch, double target_offset_to_source_heading,
    double updated_attitude_roll, double updated_attitude_pitch, double updated_attitude_heading,
    double *corrected_offset_roll, double *corrected_offset_pitch, double *corrected_offset_heading, int *error);
/* The beam goes in as across-track then along-track and comes out as easting then northing. The
   pairs correspond at heading 0, where starboard points east and forward points north. */
QZ_EXPORT int qz_platform_math_attitude_rotate_beam(int verbose, double beam_acrosstrack, double beam_alongtrack,
                                                    double beam_bath, double attitude_roll, double attitude_pitch,
                                                    double attitude_heading, double *newbeam_easting,
                                                    double *newbeam_northing, double *newbeam_bath, int *error);

QZ_EXTERN_C_END

#endif
