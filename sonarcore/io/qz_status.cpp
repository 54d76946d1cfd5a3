// Error codes, record kinds and notices.
#include <cstdio>

#include "io/qz_access_internal.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace {

// Fatal errors 1..17, indexed by code.
constexpr const char *kFatalMessages[] = {
    "No error",
    "Unable to allocate memory, initialization failed",
    "Unable to open file, initialization failed",
    "Illegal format identifier, initialization failed",
    "Read error, probably end-of-file",
    "Write error",
    "No data in specified location bounds",
    "No data in specified time interval",
    "Invalid sonarcore i/o descriptor",
    "Inconsistent usage of sonarcore i/o descriptor",
    "No pings binned but no fatal error - this should not happen!",
    "Invalid data record type specified for writing",
    "Invalid control parameter specified by user",
    "Invalid buffer id",
    "Invalid system id - this should not happen!",
    "This data file is not in the specified format!",
    "Required data are missing",
    "Bad time value",
};

// Non-fatal errors 0..-25, indexed by -code.
constexpr const char *kNonFatalMessages[] = {
    "No error",
    "Time gap in data",
    "Data outside specified location bounds",
    "Data outside specified time interval",
    "Ship speed too small",
    "Comment record",
    "Subbottom record",
    "Water column record",
    "Neither a data record nor a comment record",
    "Unintelligible data record",
    "Ignore these data",
    "No data requested for buffer load",
    "Data buffer is full",
    "No data was loaded into the buffer",
    "Data buffer is empty",
    "No data was dumped from the buffer",
    "No more survey data records in buffer",
    "Data inconsistencies prevented inserting data into storage structure",
    "UTM projection initialization failed",
    "Projection database cannot be read",
    "Missing navigation and/or attitude data",
    "Not enough data available to perform operation",
    "Requested file not found",
    "Requested file locked",
    "Initialization failed",
    "Sidescan ignored",
};

// Notice texts 0..105: record kinds 1..74, non-fatal errors 75..99, data problems 100..105.
constexpr const char *kNoticeMessages[] = {
    "Unknown notice identifier",
    "QZ_DATA_DATA (ID=1): survey data",
    "QZ_DATA_COMMENT (ID=2): comment",
    "QZ_DATA_HEADER (ID=3): general header",
    "QZ_DATA_CALIBRATE (ID=4): Hydrosweep DS calibration ping",
    "QZ_DATA_MEAN_VELOCITY (ID=5): Hydrosweep DS mean sound speed",
    "QZ_DATA_VELOCITY_PROFILE (ID=6): SVP",
    "QZ_DATA_STANDBY (ID=7): Hydrosweep DS standby record",
    "QZ_DATA_NAV_SOURCE (ID=8): Hydrosweep DS nav source record",
    "QZ_DATA_PARAMETER (ID=9): Parameter record",
    "QZ_DATA_START (ID=10): Simrad start datagram",
    "QZ_DATA_STOP (ID=11): Simrad stop datagram",
    "QZ_DATA_NAV (ID=12): Navigation record",
    "QZ_DATA_RUN_PARAMETER (ID=13): Simrad runtime parameter datagram",
    "QZ_DATA_CLOCK (ID=14): Simrad clock datagram",
    "QZ_DATA_TIDE (ID=15): Tide record",
    "QZ_DATA_HEIGHT (ID=16): Simrad height datagram",
    "QZ_DATA_HEADING (ID=17): Heading record",
    "QZ_DATA_ATTITUDE (ID=18): Attitude record",
    "QZ_DATA_SSV (ID=19): Surface sound speed record",
    "QZ_DATA_ANGLE (ID=20): Beam angle record",
    "QZ_DATA_EVENT (ID=21): Hydrosweep MD event record",
    "QZ_DATA_HISTORY (ID=22): GSF history record",
    "QZ_DATA_SUMMARY (ID=23): GSF summary record",
    "QZ_DATA_PROCESSING_PARAMETERS (ID=24): GSF processing parameters record",
    "QZ_DATA_SENSOR_PARAMETERS (ID=25): GSF sensor parameter record",
    "QZ_DATA_NAVIGATION_ERROR (ID=26): GSF navigation error record",
    "QZ_DATA_SINGLE_BEAM_PING (ID=27): GSF single beam ping record",
    "QZ_DATA_RAW_LINE (ID=28): uninterpretable ASCII line",
    "QZ_DATA_NAV1 (ID=29): Auxiliary nav system 1",
    "QZ_DATA_NAV2 (ID=30): Auxiliary nav system 2",
    "QZ_DATA_NAV3 (ID=31): Auxiliary nav system 3",
    "QZ_DATA_TILT (ID=32): Mechanical tilt record",
    "QZ_DATA_MOTION (ID=33): Motion (DVL) sensor record",
    "QZ_DATA_CTD (ID=34): CTD record",
    "QZ_DATA_SUBBOTTOM_MCS (ID=35): MCS subbottom record",
    "QZ_DATA_SUBBOTTOM_CNTRBEAM (ID=36): Centerbeam subbottom record",
    "QZ_DATA_SUBBOTTOM_SUBBOTTOM (ID=37): Subbottom record",
    "QZ_DATA_SIDESCAN2 (ID=38): Secondary sidescan record",
    "QZ_DATA_SIDESCAN3 (ID=39): Tertiary sidescan record",
    "QZ_DATA_IMAGE (ID=40): Sonar image record",
    "QZ_DATA_ROLL (ID=41): Roll record",
    "QZ_DATA_PITCH (ID=42): Pitch record",
    "QZ_DATA_ABSORPTIONLOSS (ID=43): Absorption loss record",
    "QZ_DATA_SPREADINGLOSS (ID=44): Spreading loss record",
    "QZ_DATA_INSTALLATION (ID=45): Installation parameter record",
    "QZ_DATA_WATER_COLUMN (ID=46): Water column record",
    "QZ_DATA_STATUS (ID=47): Status record",
    "QZ_DATA_DVL (ID=48): DVL record",
    "QZ_DATA_NMEA_RMC (ID=49): NMEA RMC record",
    "QZ_DATA_NMEA_DBT (ID=50): NMEA DBT record",
    "QZ_DATA_NMEA_DPT (ID=51): NMEA DPT record",
    "QZ_DATA_NMEA_ZDA (ID=52): NMEA ZDA record",
    "QZ_DATA_NMEA_GLL (ID=53): NMEA GLL record",
    "QZ_DATA_NMEA_GGA (ID=54): NMEA GGA record",
    "QZ_DATA_SURVEY_LINE (ID=55): Survey line record",
    "QZ_DATA_ATTITUDE1 (56): ancillary attitude system 1",
    "QZ_DATA_ATTITUDE2 (57): ancillary attitude system 2",
    "QZ_DATA_ATTITUDE3 (58): ancillary attitude system 3",
    "QZ_DATA_SONARDEPTH (59): HYSWEEP dynamic draft",
    "QZ_DATA_ALTITUDE (60): HYSWEEP single beam echosounder",
    "QZ_DATA_GEN_SENS (61): WASSP generic sensor data",
    "QZ_DATA_WC_PICKS (62): WASSP water column picks",
    "QZ_DATA_TIMESTAMP (63): JSTAR file timestamp",
    "QZ_DATA_HEAVE (64): Kongsberg kmall",
    "QZ_DATA_BIST (65): Kongsberg BIST report",
    "QZ_DATA_BIST1 (66): Kongsberg BIST reply",
    "QZ_DATA_BIST2 (67): Kongsberg BIST short reply",
    "QZ_DATA_QZSUITE (68): Written by QZ-Suite - extension to Kongsberg kmall",
    "QZ_DATA_BSCALIBRATIONFILE (69): Kongsberg backscatter calibration file",
    "QZ_DATA_SALINITY (70): Teledyne s7k salinity",
    "QZ_DATA_TEMPERATURE (71): Teledyne s7k temperature",
    "QZ_DATA_PIPE (72): Teledyne s7k pipe tracking",
    "QZ_DATA_CONTACT (73): Teledyne s7k sonar contact",
    "QZ_DATA_GATES (74): Teledyne s7k bathymetry picking gates",
    "QZ_ERROR_TIME_GAP (ID=-1): Time gap in data",
    "QZ_ERROR_OUT_BOUNDS (ID=-2): Data outside specified location bounds",
    "QZ_ERROR_OUT_TIME (ID=-3): Data outside specified time interval",
    "QZ_ERROR_SPEED_TOO_SMALL (ID=-4): Ship speed too small",
    "QZ_ERROR_COMMENT (ID=-5): Comment record",
    "QZ_ERROR_SUBBOTTOM (ID=-6): Subbottom record",
    "QZ_ERROR_WATER_COLUMN (ID=-7): Water column record",
    "QZ_ERROR_OTHER (ID=-8): Neither a data record nor a comment record",
    "QZ_ERROR_UNINTELLIGIBLE (ID=-9): Unintelligible data record",
    "QZ_ERROR_IGNORE (ID=-10): Ignore these data",
    "QZ_ERROR_NO_DATA_REQUESTED (ID=-11): No data requested for buffer load",
    "QZ_ERROR_BUFFER_FULL (ID=-12): Data buffer is full",
    "QZ_ERROR_NO_DATA_LOADED (ID=-13): No data was loaded into the buffer",
    "QZ_ERROR_BUFFER_EMPTY (ID=-14): Data buffer is empty",
    "QZ_ERROR_NO_DATA_DUMPED (ID=-15): No data was dumped from the buffer",
    "QZ_ERROR_NO_MORE_DATA (ID=-16): No more survey data records in buffer",
    "QZ_ERROR_DATA_NOT_INSERTED (ID=-17): Data inconsistencies prevented inserting data into storage structure",
    "QZ_ERROR_BAD_PROJECTION (ID=-18): UTM projection initialization failed",
    "QZ_ERROR_MISSING_PROJECTIONS (ID=-19): Projection database cannot be read",
    "QZ_ERROR_MISSING_NAVATTITUDE (ID=-20): Attitude data are missing for this ping",
    "QZ_ERROR_NOT_ENOUGH_DATA (ID=-21): Not enough data to perform spline interpolation",
    "QZ_ERROR_FILE_NOT_FOUND (ID=-22): Requested file cannot be found",
    "QZ_ERROR_FILE_LOCKED (ID=-23): Requested file locked",
    "QZ_ERROR_INIT_FAIL (ID=-24): Initialization failed",
    "QZ_ERROR_SIDESCAN_IGNORED (ID=-25): Sidescan data ignored",
    "DATA PROBLEM (ID=1): No survey data found",
    "DATA PROBLEM (ID=2): Zero longitude or latitude in survey data",
    "DATA PROBLEM (ID=3): Instantaneous speed exceeds 25 km/hr",
    "DATA PROBLEM (ID=4): Average speed exceeds 25 km/hr",
    "DATA PROBLEM (ID=5): Sounding depth exceeds 11000 m",
    "DATA PROBLEM (ID=6): Unsupported datagram or record",
};

// Given for codes outside the tables, together with a failure status, so a caller that prints the
// text without looking at the status still has a string to print.
constexpr const char *kUnknownError = "Unknown error identifier";
// The same words as entry 0 of the notice table. Only the status tells the two apart: notice 0
// succeeds, a notice out of range fails.
constexpr const char *kUnknownNotice = "Unknown notice identifier";

// The lookups below index these tables directly by code, so each length is tied to the range in
// the header: a code added there without its text stops the build. Only the number of entries is
// checked, not their order; a text put in the wrong place compiles and shifts or swaps messages.
static_assert(sizeof(kFatalMessages) / sizeof(kFatalMessages[0]) == QZ_ERROR_MAX + 1);
// The codes run downwards from 0, so the length is the negated minimum plus one for code 0: a
// minimum of -25 needs 26 texts.
static_assert(sizeof(kNonFatalMessages) / sizeof(kNonFatalMessages[0]) == -QZ_ERROR_MIN + 1);
// The descriptor's counters share this numbering, so index n in notice_list and text n here must
// mean the same notice.
static_assert(sizeof(kNoticeMessages) / sizeof(kNoticeMessages[0]) == QZ_NOTICE_COUNT);

// Adds one occurrence of a notice to the descriptor's tally. The index is used unchecked, so
// callers must have tested the range of their own identifier first; only the null descriptor is
// caught here.
int count(void *sonarcore_ptr, int notice) {
  if (sonarcore_ptr == nullptr) return QZ_FAILURE;
  static_cast<qz_io_descriptor *>(sonarcore_ptr)->notice_list[notice]++;
  return QZ_SUCCESS;
}

// Written to stderr, and only from verbosity 2 up, so that normal output on stdout stays unmixed
// with it. Each entry point passes its name as text and its one integer argument.
void trace(int verbose, const char *function, const char *argname, int value) {
  if (verbose < 2) return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", function);
  std::fprintf(stderr, "dbg2  Input arguments:\n");
  std::fprintf(stderr, "dbg2       verbose:    %d\n", verbose);
  std::fprintf(stderr, "dbg2       %s: %d\n", argname, value);
}

// The counterpart of trace, called just before the return with the status about to be returned. A
// null message leaves out that line, for the functions that hand back no text.
void trace_done(int verbose, const char *function, const char *message, int status) {
  if (verbose < 2) return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", function);
  std::fprintf(stderr, "dbg2  Return values:\n");
  if (message != nullptr) std::fprintf(stderr, "dbg2       message:    %s\n", message);
  std::fprintf(stderr, "dbg2  Return status:\n");
  std::fprintf(stderr, "dbg2       status:  %d\n", status);
}

}  // namespace

extern "C" {

// Looks up the text of a status code and sets the message in every case, so the message pointer
// must not be null. The strings are constants of the library: the caller neither frees nor changes
// them. The return value says whether the code was known, not whether it stood for an error.
int qz_error(int verbose, int error, const char **message) {
  trace(verbose, "qz_error", "error", error);
  int status = QZ_SUCCESS;
  // Code 0 falls through to the second table, which holds "No error" too. The range is tested
  // before the sign is turned, so the index stays inside the table: -5 reads entry 5, "Comment
  // record", while 18 and -26 end in the unknown text.
  if (error > 0 && error <= QZ_ERROR_MAX) {
    *message = kFatalMessages[error];
  } else if (error <= 0 && error >= QZ_ERROR_MIN) {
    *message = kNonFatalMessages[-error];
  } else {
    *message = kUnknownError;
    // Unknown codes are the one case of failure.
    status = QZ_FAILURE;
  }
  trace_done(verbose, "qz_error", *message, status);
  return status;
}

// Counts a record kind. Its range is left to log_datatype, whose false result becomes a failure
// here; the null test comes first because the descriptor is dereferenced to make the call.
int qz_notice_log_datatype(int verbose, void *sonarcore_ptr, int data_id) {
  trace(verbose, "qz_notice_log_datatype", "data_id", data_id);
  const int status =
      (sonarcore_ptr != nullptr && qz::access::log_datatype(*static_cast<qz_io_descriptor *>(sonarcore_ptr), data_id))
          ? QZ_SUCCESS
          : QZ_FAILURE;
  trace_done(verbose, "qz_notice_log_datatype", nullptr, status);
  return status;
}

// Counts a non-fatal error. Zero and the positive, fatal codes are refused, as the notices have no
// entry for them.
int qz_notice_log_error(int verbose, void *sonarcore_ptr, int error_id) {
  trace(verbose, "qz_notice_log_error", "error_id", error_id);
  const int status =
      (error_id >= QZ_ERROR_MIN && error_id <= -1) ? count(sonarcore_ptr, QZ_NOTICE_OF_ERROR(error_id)) : QZ_FAILURE;
  trace_done(verbose, "qz_notice_log_error", nullptr, status);
  return status;
}

// Counts a data problem, numbered from 1. These follow the errors in the notice table, problem 1
// at index 100 and problem 6 at 105, so an unchecked 7 would count past the last notice.
int qz_notice_log_problem(int verbose, void *sonarcore_ptr, int problem_id) {
  trace(verbose, "qz_notice_log_problem", "problem_id", problem_id);
  const int status = (problem_id >= 1 && problem_id <= QZ_PROBLEM_MAX)
                         ? count(sonarcore_ptr, QZ_NOTICE_OF_PROBLEM(problem_id))
                         : QZ_FAILURE;
  trace_done(verbose, "qz_notice_log_problem", nullptr, status);
  return status;
}

// Copies the whole tally, indexed by notice, into the caller's array, which must hold
// QZ_NOTICE_COUNT integers. The descriptor must not be null, as it is read without a test. The
// counters are not reset, so a second call gives running totals, not the notices since the first.
int qz_notice_get_list(int verbose, void *sonarcore_ptr, int *notice_list) {
  // The argument is an output array with no value to show yet, so 0 is printed in its place.
  trace(verbose, "qz_notice_get_list", "notice_list", 0);
  const auto *d = static_cast<const qz_io_descriptor *>(sonarcore_ptr);
  for (int i = 0; i < QZ_NOTICE_COUNT; i++) notice_list[i] = d->notice_list[i];
  trace_done(verbose, "qz_notice_get_list", nullptr, QZ_SUCCESS);
  return QZ_SUCCESS;
}

// Gives the text for an index of the list filled by qz_notice_get_list, so a caller can walk that
// list and print the notices with a nonzero count. As in qz_error, the message is set even on
// failure and points to constant text.
int qz_notice_message(int verbose, int notice, const char **message) {
  trace(verbose, "qz_notice_message", "notice", notice);
  int status = QZ_SUCCESS;
  // Index 0 is accepted although it names no notice, which lets a loop over the full list start at
  // 0 without a failure.
  if (notice >= 0 && notice <= QZ_NOTICE_MAX) {
    *message = kNoticeMessages[notice];
  } else {
    *message = kUnknownNotice;
    status = QZ_FAILURE;
  }
  trace_done(verbose, "qz_notice_message", *message, status);
  return status;
}

}  // extern "C"
