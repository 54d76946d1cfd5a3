/* sonarcore: error codes, record kinds, data problems and notices. */
#ifndef SONARCORE_QZ_STATUS_H
#define SONARCORE_QZ_STATUS_H

#include "qz_define.h"

/* ---- Error codes: 0 none, 1..17 fatal, -1..-25 non-fatal --------------- */
#define QZ_ERROR_NONE 0
#define QZ_ERROR_NO_MEMORY 1
#define QZ_ERROR_OPEN_FAIL 2
#define QZ_ERROR_BAD_FORMAT 3
/* The trace reader qz_segy_read_trace also reports the normal end of a file with this code, so a
   read loop has to test for it before treating a positive code as a failure. */
#define QZ_ERROR_READ_EOF 4
/* For SEG-Y output this can first appear at qz_segy_close, which flushes the stream, so a writer
   has to check the close as well as each trace. */
#define QZ_ERROR_WRITE_FAIL 5
#define QZ_ERROR_NO_DATA_IN_BOUNDS 6
#define QZ_ERROR_NO_DATA_IN_TIME 7
#define QZ_ERROR_BAD_DESCRIPTOR 8
#define QZ_ERROR_DESCRIPTOR_MISUSE 9
#define QZ_ERROR_NO_PINGS_BINNED 10
#define QZ_ERROR_BAD_WRITE_KIND 11
#define QZ_ERROR_BAD_PARAMETER 12
#define QZ_ERROR_BAD_BUFFER_ID 13
#define QZ_ERROR_BAD_SYSTEM 14
#define QZ_ERROR_WRONG_FORMAT 15
#define QZ_ERROR_MISSING_DATA 16
#define QZ_ERROR_BAD_TIME 17
/* The negative codes run without gaps because QZ_NOTICE_OF_ERROR maps them onto consecutive notice
   ids: -1 becomes 75, the first id after the record kinds. */
#define QZ_ERROR_TIME_GAP -1
#define QZ_ERROR_OUT_BOUNDS -2
#define QZ_ERROR_OUT_TIME -3
#define QZ_ERROR_SPEED_TOO_SMALL -4
#define QZ_ERROR_COMMENT -5
#define QZ_ERROR_SUBBOTTOM -6
#define QZ_ERROR_WATER_COLUMN -7
#define QZ_ERROR_OTHER -8
#define QZ_ERROR_UNINTELLIGIBLE -9
#define QZ_ERROR_IGNORE -10
#define QZ_ERROR_NO_DATA_REQUESTED -11
#define QZ_ERROR_BUFFER_FULL -12
#define QZ_ERROR_NO_DATA_LOADED -13
#define QZ_ERROR_BUFFER_EMPTY -14
#define QZ_ERROR_NO_DATA_DUMPED -15
#define QZ_ERROR_NO_MORE_DATA -16
#define QZ_ERROR_DATA_NOT_INSERTED -17
/* A single point that cannot be projected gives this code too. The outputs then keep their earlier
   values, so test the status before using them. */
#define QZ_ERROR_BAD_PROJECTION -18
#define QZ_ERROR_MISSING_PROJECTIONS -19
#define QZ_ERROR_MISSING_NAVATTITUDE -20
#define QZ_ERROR_NOT_ENOUGH_DATA -21
#define QZ_ERROR_FILE_NOT_FOUND -22
#define QZ_ERROR_FILE_LOCKED -23
#define QZ_ERROR_INIT_FAIL -24
#define QZ_ERROR_SIDESCAN_IGNORED -25
/* Must equal the lowest code above. A new code -26 would map to notice 74 + 26 = 100, which
   already belongs to problem 1, so the problem ids would have to move up first. */
#define QZ_ERROR_MIN -25
#define QZ_ERROR_MAX 17

/* ---- Record kinds (kind, data_id) 1..74; 0 means no record ---------- */
#define QZ_DATA_NONE 0
#define QZ_DATA_DATA 1
#define QZ_DATA_COMMENT 2
#define QZ_DATA_HEADER 3
#define QZ_DATA_CALIBRATE 4
#define QZ_DATA_MEAN_VELOCITY 5
#define QZ_DATA_VELOCITY_PROFILE 6
#define QZ_DATA_STANDBY 7
#define QZ_DATA_NAV_SOURCE 8
#define QZ_DATA_PARAMETER 9
#define QZ_DATA_START 10
#define QZ_DATA_STOP 11
#define QZ_DATA_NAV 12
#define QZ_DATA_RUN_PARAMETER 13
#define QZ_DATA_CLOCK 14
#define QZ_DATA_TIDE 15
#define QZ_DATA_HEIGHT 16
#define QZ_DATA_HEADING 17
#define QZ_DATA_ATTITUDE 18
#define QZ_DATA_SSV 19
#define QZ_DATA_ANGLE 20
#define QZ_DATA_EVENT 21
#define QZ_DATA_HISTORY 22
#define QZ_DATA_SUMMARY 23
#define QZ_DATA_PROCESSING_PARAMETERS 24
#define QZ_DATA_SENSOR_PARAMETERS 25
#define QZ_DATA_NAVIGATION_ERROR 26
#define QZ_DATA_SINGLE_BEAM_PING 27
#define QZ_DATA_RAW_LINE 28
#define QZ_DATA_NAV1 29
#define QZ_DATA_NAV2 30
#define QZ_DATA_NAV3 31
#define QZ_DATA_TILT 32
#define QZ_DATA_MOTION 33
#define QZ_DATA_CTD 34
#define QZ_DATA_SUBBOTTOM_MCS 35
#define QZ_DATA_SUBBOTTOM_CNTRBEAM 36
#define QZ_DATA_SUBBOTTOM_SUBBOTTOM 37
#define QZ_DATA_SIDESCAN2 38
#define QZ_DATA_SIDESCAN3 39
#define QZ_DATA_IMAGE 40
#define QZ_DATA_ROLL 41
#define QZ_DATA_PITCH 42
#define QZ_DATA_ABSORPTIONLOSS 43
#define QZ_DATA_SPREADINGLOSS 44
#define QZ_DATA_INSTALLATION 45
#define QZ_DATA_WATER_COLUMN 46
#define QZ_DATA_STATUS 47
#define QZ_DATA_DVL 48
#define QZ_DATA_NMEA_RMC 49
#define QZ_DATA_NMEA_DBT 50
#define QZ_DATA_NMEA_DPT 51
#define QZ_DATA_NMEA_ZDA 52
#define QZ_DATA_NMEA_GLL 53
#define QZ_DATA_NMEA_GGA 54
#define QZ_DATA_SURVEY_LINE 55
#define QZ_DATA_ATTITUDE1 56
#define QZ_DATA_ATTITUDE2 57
#define QZ_DATA_ATTITUDE3 58
#define QZ_DATA_SONARDEPTH 59
#define QZ_DATA_ALTITUDE 60
#define QZ_DATA_GEN_SENS 61
#define QZ_DATA_WC_PICKS 62
#define QZ_DATA_TIMESTAMP 63
#define QZ_DATA_HEAVE 64
#define QZ_DATA_BIST 65
#define QZ_DATA_BIST1 66
#define QZ_DATA_BIST2 67
#define QZ_DATA_QZSUITE 68
#define QZ_DATA_BSCALIBRATIONFILE 69
#define QZ_DATA_SALINITY 70
#define QZ_DATA_TEMPERATURE 71
#define QZ_DATA_PIPE 72
#define QZ_DATA_CONTACT 73
#define QZ_DATA_GATES 74
/* Both the number of kinds and the highest kind, so a loop over kinds runs from 1 through this
   value and an array indexed by kind needs 75 entries. A kind 75 would share its notice id with
   error -1. */
#define QZ_DATA_KINDS 74

/* ---- Data problems 1..6 ------------------------------------------------ */
#define QZ_PROBLEM_NODATA 1
#define QZ_PROBLEM_ZERONAV 2
#define QZ_PROBLEM_TOOFAST 3
#define QZ_PROBLEM_AVGTOOFAST 4
#define QZ_PROBLEM_TOODEEP 5
#define QZ_PROBLEM_BADDATAGRAM 6
/* Problem 6 maps to notice 99 + 6 = 105, the last id. A seventh would give 106, past the end of a
   106-entry notice list. */
#define QZ_PROBLEM_MAX 6

/* ---- Notice ids 0..105: record kinds 1..74, non-fatal errors 75..99
 * (error e = 74 - notice), data problems 100..105 (problem p = notice - 99) */
#define QZ_NOTICE_NONE 0
#define QZ_NOTICE_DATA_MIN 1
#define QZ_NOTICE_DATA_MAX 74
/* These bounds are literals, not computed from the kind, error and problem limits, so a change to
   one range must be carried by hand into the others and into the offsets of the macros below. */
#define QZ_NOTICE_ERROR_MIN 75
#define QZ_NOTICE_ERROR_MAX 99
#define QZ_NOTICE_PROBLEM_MIN 100
#define QZ_NOTICE_PROBLEM_MAX 105
#define QZ_NOTICE_MAX 105
/* QZ_NOTICE_COUNT (106) is in qz_define.h */
#define QZ_NOTICE_OF_DATA(kind) (kind)
/* Valid for negative codes only: -18 gives 74 + 18 = 92, but 0 gives 74 and fatal code 1 gives 73,
   both ids of record kinds. */
#define QZ_NOTICE_OF_ERROR(error) (74 - (error))
#define QZ_NOTICE_OF_PROBLEM(problem) (99 + (problem))

QZ_EXTERN_C_BEGIN

/* Text of an error code. Sets *message to a constant string; returns 1 for
 * QZ_ERROR_MIN..QZ_ERROR_MAX, else "Unknown error identifier" and 0. */
QZ_EXPORT int qz_error(int verbose, int error, const char **message);

/* Per-descriptor notice counters (notice_list of qz_io_descriptor). */
QZ_EXPORT int qz_notice_log_datatype(int verbose, void *sonarcore_ptr, int data_id);
QZ_EXPORT int qz_notice_log_error(int verbose, void *sonarcore_ptr, int error_id);
/* The three loggers all take a plain int, so the compiler cannot catch a value from the wrong
   family: 1 is a valid record kind as well as a valid problem. */
QZ_EXPORT int qz_notice_log_problem(int verbose, void *sonarcore_ptr, int problem_id);
/* Copies all 106 counters (counter 0 included) into notice_list[106]. */
QZ_EXPORT int qz_notice_get_list(int verbose, void *sonarcore_ptr, int *notice_list);
/* Notice text of 0..105 (0: "Unknown notice identifier", status 1); else the
 * same text and status 0. */
QZ_EXPORT int qz_notice_message(int verbose, int notice, const char **message);

QZ_EXTERN_C_END

#endif
