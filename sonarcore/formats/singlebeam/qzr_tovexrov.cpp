// Format 165: the vehicle navigation log, 18 comma-separated columns under a
// column-name line. The file carries pressure, not depth: depth comes from
// the pressure and latitude on reading, and goes back to pressure on writing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/formats/singlebeam/singlebeam_text.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

namespace sb = qz::singlebeam;

constexpr const char *kHeader =
    "Year,Day,Time,Usec,Lat,Lon,East,North,Pres,Head,Alti,Pitch,Roll,PosFlag,PresFlag,HeadFlag,AltiFlag,AttitFlag\n";
constexpr int kSaveWritten = 0;  // save_int entry of the records written
constexpr size_t kComment = 256;

struct tovexrov_data {
  int kind;
  double time_d;
  int time_i[7];
  double longitude, latitude, easting, northing;
  double rov_depth, rov_pressure, rov_heading, rov_altitude, rov_pitch, rov_roll;
  int position_flag, pressure_flag, heading_flag, altitude_flag, attitude_flag;
  size_t comment_used;  // see sb::clear_record
  char comment[kComment];
};

// The work area: the record and the shape of the last full line.
struct tovexrov_work {
  tovexrov_data r;
  sb::LineForm form;
};

// Pressure in decibars per metre of depth at a latitude in degrees.
double pressure_per_metre(double latitude) {
  const double s = std::sin(latitude * 0.017453292519943295);
  return (1.0 + 0.00528 * s * s) * 1.0052405;
}

constexpr int kFields = 18;  // values of a full line

// "%d,%d,%lf,...,%d" with comma separators, else the same with blanks up to
// Roll (its flag part needs commas); the count of values converted. A line
// of the shape of the last full one is read from its known places.
int scan_fix(sb::LineForm &form, const char *line, size_t n, tovexrov_data &r, int *year) {
  double *const values[] = {&r.time_d,       &r.latitude,    &r.longitude,    &r.easting,  &r.northing, &r.rov_pressure,
                            &r.rov_heading, &r.rov_altitude, &r.rov_pitch, &r.rov_roll};
  int *const flags[] = {&r.position_flag, &r.pressure_flag, &r.heading_flag, &r.altitude_flag, &r.attitude_flag};
  if (form.matches(line, n)) {
    *year = form.integer(line, 0);
    for (int k = 0; k < 10; k++) *values[k] = form.real(line, 3 + k);
    for (int k = 0; k < 5; k++) *flags[k] = form.integer(line, 13 + k);
    return kFields;
  }
  form.start();
  sb::NotedScan sc{{line, line + n}, line, &form};
  int day = 0;
  double time_of_day = 0.0;
  if (!sc.i(*year)) return 0;
  // A comma anywhere in the line; the one after the year usually answers.
  const bool commas = (sc.p < sc.end && *sc.p == ',') || std::memchr(line, ',', n) != nullptr;
  const auto sep = [&] { return commas ? sc.lit(',') : true; };
  if (!sep() || !sc.i(day)) return 1;
  if (!sep() || !sc.d(time_of_day)) return 2;
  int count = 3;
  for (double *v : values) {
    if (!sep() || !sc.d(*v)) return count;
    count++;
  }
  for (int *f : flags) {
    if (!sc.lit(',') || !sc.i(*f)) return count;
    count++;
  }
  // A full line has its commas where the shape holds them, so a line of
  // the same shape is read alike.
  if (sc.p < sc.end) form.learn(line, static_cast<size_t>(sc.p - line) + 1);
  return count;
}

int read_record(qz_io_descriptor &d, tovexrov_data &r, sb::LineForm &form, int *error) {
  sb::clear_record(r);
  char spill[sb::kLimitShort + 1];
  const char *line = nullptr;
  size_t n = 0;
  if (!sb::read_line_after_header(d, kHeader, spill, sizeof spill, &line, &n, error)) return QZ_FAILURE;
  if (line[0] == '#') {
    r.kind = QZ_DATA_COMMENT;
    sb::comment_text(line, n, r.comment, sizeof r.comment);
    r.comment_used = sizeof r.comment;
    *error = QZ_ERROR_NONE;
    return QZ_SUCCESS;
  }
  r.kind = QZ_DATA_DATA;
  int year = 0;
  const int count = scan_fix(form, line, n, r, &year);
  if (count == 8) {
    // Time and position only: no pressure, so no depth.
    r.easting = r.northing = 0.0;
    qz_get_date(0, r.time_d, r.time_i);
  } else if ((count != 13 && count != 18) || year == 0) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  } else {
    qz_get_date(0, r.time_d, r.time_i);
    r.rov_depth = r.rov_pressure / pressure_per_metre(r.latitude);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_record(qz_io_descriptor &d, tovexrov_data &r, int *error) {
  char line[kComment + 2];
  size_t n = 0;
  if (r.kind == QZ_DATA_COMMENT) {
    n = sb::comment_line(r.comment, kComment - 2, line);
  } else if (r.kind == QZ_DATA_DATA) {
    r.rov_pressure = pressure_per_metre(r.latitude) * r.rov_depth;
    int t[7];
    sb::clock_of_epoch(r.time_i, r.time_d, t);
    int time_j[5] = {0, 0, 0, 0, 0};
    qz_get_jtime(0, t, time_j);
    // Widened: a time the other formats of the system read without a range
    // check (a minute of 500 million) must not overflow the clock field.
    const int w = qz::text::format<
        "%4.4d,%3.3d,%6.6lld,%9.0f,%10.6f,%11.6f,%7.0f,%7.0f,%7.2f,%5.1f,%6.2f,%4.1f,%4.1f,%d,%d,%d,%d,%d\n">(
        line, sizeof line, t[0], time_j[1], t[3] * 10000LL + t[4] * 100LL + t[5], r.time_d, r.latitude, r.longitude,
        r.easting, r.northing, r.rov_pressure, r.rov_heading, r.rov_altitude, r.rov_pitch, r.rov_roll, r.position_flag,
        r.pressure_flag, r.heading_flag, r.altitude_flag, r.attitude_flag);
    if (w < 0 || static_cast<size_t>(w) >= sizeof line) {
      // A value too wide for any line (a depth of 1e300) would cut the line
      // before its end and run the record into the next: it is refused.
      *error = QZ_ERROR_WRITE_FAIL;
      return QZ_FAILURE;
    }
    n = static_cast<size_t>(w);
  }
  int &written = d.save_int[kSaveWritten];
  if (written == 0) sb::write_text(d, kHeader, std::strlen(kHeader), error);
  if (!sb::write_text(d, line, n, error)) return QZ_FAILURE;
  written++;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

void to_store(const tovexrov_data &r, qzsys_singlebeam &s) {
  s.kind = r.kind;
  s.time_d = r.time_d;
  std::memcpy(s.time_i, r.time_i, sizeof s.time_i);
  s.longitude = r.longitude;
  s.latitude = r.latitude;
  s.easting = r.easting;
  s.northing = r.northing;
  s.sonardepth = r.rov_depth;
  s.rov_pressure = r.rov_pressure;
  s.rov_altitude = r.rov_altitude;
  s.heading = r.rov_heading;
  s.pitch = r.rov_pitch;
  s.roll = r.rov_roll;
  s.position_flag = r.position_flag;
  s.pressure_flag = r.pressure_flag;
  s.heading_flag = r.heading_flag;
  s.altitude_flag = r.altitude_flag;
  s.attitude_flag = r.attitude_flag;
  std::memcpy(s.comment, r.comment, kComment);
}

void from_store(const qzsys_singlebeam &s, tovexrov_data &r) {
  r.kind = s.kind;
  r.time_d = s.time_d;
  std::memcpy(r.time_i, s.time_i, sizeof r.time_i);
  r.longitude = s.longitude;
  r.latitude = s.latitude;
  r.easting = s.easting;
  r.northing = s.northing;
  r.rov_depth = s.sonardepth;
  r.rov_pressure = s.rov_pressure;
  r.rov_altitude = s.rov_altitude;
  r.rov_heading = s.heading;
  r.rov_pitch = s.pitch;
  r.rov_roll = s.roll;
  r.position_flag = s.position_flag;
  r.pressure_flag = s.pressure_flag;
  r.heading_flag = s.heading_flag;
  r.altitude_flag = s.altitude_flag;
  r.attitude_flag = s.attitude_flag;
  std::memcpy(r.comment, s.comment, kComment);
  r.comment[kComment - 1] = '\0';
  r.comment_used = kComment;
}

}  // namespace

extern "C" {

int qzr_alm_tovexrov(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_tovexrov";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = sizeof(tovexrov_work);
  d.save_int[kSaveWritten] = 0;
  int status = QZ_MALLOCD(verbose, sizeof(tovexrov_work), &d.work_area, error);
  if (status == QZ_SUCCESS) new (d.work_area) tovexrov_work{};
  // The store starts from the module's defaults, never stale memory.
  if (status == QZ_SUCCESS) status = qzsys_singlebeam_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_tovexrov(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_tovexrov";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  if (d.own_store != nullptr && qzsys_singlebeam_deall(verbose, &d, &d.own_store, error) != QZ_SUCCESS)
    status = QZ_FAILURE;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_tovexrov(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_tovexrov";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<tovexrov_work *>(d.work_area);
  auto &r = w.r;
  const int status = read_record(d, r, w.form, error);
  d.new_error = *error;
  d.new_kind = r.kind;
  if (status == QZ_SUCCESS && store_ptr != nullptr) to_store(r, *static_cast<qzsys_singlebeam *>(store_ptr));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_tovexrov(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_tovexrov";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &r = static_cast<tovexrov_work *>(d.work_area)->r;
  if (store_ptr != nullptr) from_store(*static_cast<const qzsys_singlebeam *>(store_ptr), r);
  const int status = write_record(d, r, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
