// Format 170: the second vehicle navigation log, comma-separated lines that
// start with the vehicle's four-character name and carry depth, pressure,
// attitude and the support ship's position, under a column-name line.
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
    "RovName,DiveNumber,DateTime24,EpochSecs,Latitude,Longitude,Pressure,Depth,Altitude,Heading,Pitch,Roll,"
    "ShipLatitude,ShipLongitude,ShipHeading,QCFlag\n";
constexpr int kSaveWritten = 0;  // save_int entry of the records written
constexpr size_t kComment = 1024;
constexpr int kThroughRoll = 20;  // values up to the Roll column

struct toverov2_data {
  int kind;
  char rovname[5];
  int divenumber;
  double time_d;
  int time_i[7];
  double longitude, latitude;
  double rov_depth, rov_pressure, rov_heading, rov_altitude, rov_pitch, rov_roll;
  double ship_longitude, ship_latitude, ship_heading;
  int qc_flag;
  size_t comment_used;  // see sb::clear_record
  char comment[kComment];
};

// The work area: the record and the shape of the last full line.
struct toverov2_work {
  toverov2_data r;
  sb::LineForm form;
};

constexpr int kFields = 24;  // values of a full line, the name's four characters counted

// "%c%c%c%c,%d,%d-%d-%d %d:%d:%d,%lf,...,%d", or with blanks between every
// value when the line has no comma; the count of values converted. A line
// of the shape of the last full one is read from its known places.
int scan_fix(sb::LineForm &form, const char *line, size_t n, toverov2_data &r) {
  int count = 0;
  for (; count < 4 && static_cast<size_t>(count) < n; count++) r.rovname[count] = line[count];
  if (count < 4) return count;
  double *const values[] = {&r.time_d,       &r.latitude,  &r.longitude, &r.rov_pressure,
                            &r.rov_depth,    &r.rov_altitude, &r.rov_heading, &r.rov_pitch,
                            &r.rov_roll,     &r.ship_latitude, &r.ship_longitude, &r.ship_heading};
  if (form.matches(line, n)) {
    r.divenumber = form.integer(line, 0);
    for (int k = 0; k < 6; k++) r.time_i[k] = form.integer(line, 1 + k);
    for (int k = 0; k < 12; k++) *values[k] = form.real(line, 7 + k);
    r.qc_flag = form.integer(line, 19);
    return kFields;
  }
  form.start();
  sb::NotedScan sc{{line + 4, line + n}, line, &form};
  const bool commas = (n > 4 && line[4] == ',') || std::memchr(line, ',', n) != nullptr;
  const auto sep = [&](char c) { return commas ? sc.lit(c) : true; };
  if (!sep(',') || !sc.i(r.divenumber)) return count;
  count++;
  const char date_seps[6] = {',', '-', '-', ' ', ':', ':'};
  for (int k = 0; k < 6; k++) {
    // The blank between date and time matches any run of white space.
    if (date_seps[k] == ' ' ? (sc.skip(), false) : !sep(date_seps[k])) return count;
    if (!sc.i(r.time_i[k])) return count;
    count++;
  }
  for (double *v : values) {
    if (!sep(',') || !sc.d(*v)) return count;
    count++;
  }
  if (!sep(',') || !sc.i(r.qc_flag)) return count;
  // Only a line with commas makes a shape: one without could meet a comma
  // past the shape's end, which changes how the line reads.
  if (commas && sc.p < sc.end) form.learn(line, static_cast<size_t>(sc.p - line) + 1);
  return count + 1;
}

int read_record(qz_io_descriptor &d, toverov2_data &r, sb::LineForm &form, int *error) {
  sb::clear_record(r);
  char spill[sb::kLimitLong + 1];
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
  const int count = scan_fix(form, line, n, r);
  if (count < kThroughRoll || r.time_i[0] == 0) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  // The epoch seconds rule the time; the date column only vouches for the year.
  qz_get_date(0, r.time_d, r.time_i);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_record(qz_io_descriptor &d, const toverov2_data &r, int *error) {
  char line[kComment + 2];
  size_t n = 0;
  if (r.kind == QZ_DATA_COMMENT) {
    n = sb::comment_line(r.comment, kComment - 2, line);
  } else if (r.kind == QZ_DATA_DATA) {
    int t[7];
    sb::clock_of_epoch(r.time_i, r.time_d, t);
    const int w = qz::text::format<
        "%.4s,%d,%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d,%9.0f,%10.6f,%11.6f,%6.1f,%6.1f,%6.1f,"
        "%5.1f,%6.2f,%6.2f,%10.6f,%11.6f,%6.1f,%d\n">(
        line, sizeof line, r.rovname, r.divenumber, t[0], t[1], t[2], t[3], t[4], t[5], r.time_d, r.latitude,
        r.longitude, r.rov_pressure, r.rov_depth, r.rov_altitude, r.rov_heading, r.rov_pitch, r.rov_roll,
        r.ship_latitude, r.ship_longitude, r.ship_heading, r.qc_flag);
    n = w < 0 ? 0 : static_cast<size_t>(w) < sizeof line ? static_cast<size_t>(w) : sizeof line - 1;
  }
  int &written = d.save_int[kSaveWritten];
  if (written == 0) sb::write_text(d, kHeader, std::strlen(kHeader), error);
  if (!sb::write_text(d, line, n, error)) return QZ_FAILURE;
  written++;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

void to_store(const toverov2_data &r, qzsys_singlebeam &s) {
  s.kind = r.kind;
  s.time_d = r.time_d;
  std::memcpy(s.time_i, r.time_i, sizeof s.time_i);
  s.longitude = r.longitude;
  s.latitude = r.latitude;
  std::memcpy(s.survey_id, r.rovname, 4);
  s.seismic_line = r.divenumber;
  s.sonardepth = r.rov_depth;
  s.rov_pressure = r.rov_pressure;
  s.rov_altitude = r.rov_altitude;
  s.heading = r.rov_heading;
  s.pitch = r.rov_pitch;
  s.roll = r.rov_roll;
  s.ship_longitude = r.ship_longitude;
  s.ship_latitude = r.ship_latitude;
  s.ship_heading = r.ship_heading;
  s.qc_flag = r.qc_flag;
  qz::copy_bytes(s.comment, r.comment, kComment);
}

void from_store(const qzsys_singlebeam &s, toverov2_data &r) {
  r.kind = s.kind;
  r.time_d = s.time_d;
  std::memcpy(r.time_i, s.time_i, sizeof r.time_i);
  r.longitude = s.longitude;
  r.latitude = s.latitude;
  // A name shorter than four characters is padded with blanks: the reader
  // takes exactly four characters before the first comma.
  bool ended = false;
  for (int k = 0; k < 4; k++) {
    ended = ended || s.survey_id[k] == '\0';
    r.rovname[k] = ended ? ' ' : s.survey_id[k];
  }
  r.rovname[4] = '\0';
  r.divenumber = s.seismic_line;
  r.rov_depth = s.sonardepth;
  r.rov_pressure = s.rov_pressure;
  r.rov_altitude = s.rov_altitude;
  r.rov_heading = s.heading;
  r.rov_pitch = s.pitch;
  r.rov_roll = s.roll;
  r.ship_longitude = s.ship_longitude;
  r.ship_latitude = s.ship_latitude;
  r.ship_heading = s.ship_heading;
  r.qc_flag = s.qc_flag;
  std::memcpy(r.comment, s.comment, kComment);
  r.comment[kComment - 1] = '\0';
  r.comment_used = kComment;
}

}  // namespace

extern "C" {

int qzr_alm_toverov2(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_toverov2";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = sizeof(toverov2_work);
  d.save_int[kSaveWritten] = 0;
  int status = QZ_MALLOCD(verbose, sizeof(toverov2_work), &d.work_area, error);
  if (status == QZ_SUCCESS) new (d.work_area) toverov2_work{};
  // The store starts from the module's defaults, never stale memory.
  if (status == QZ_SUCCESS) status = qzsys_singlebeam_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_toverov2(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_toverov2";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  if (d.own_store != nullptr && qzsys_singlebeam_deall(verbose, &d, &d.own_store, error) != QZ_SUCCESS)
    status = QZ_FAILURE;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_toverov2(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_toverov2";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<toverov2_work *>(d.work_area);
  auto &r = w.r;
  const int status = read_record(d, r, w.form, error);
  d.new_error = *error;
  d.new_kind = r.kind;
  if (status == QZ_SUCCESS && store_ptr != nullptr) to_store(r, *static_cast<qzsys_singlebeam *>(store_ptr));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_toverov2(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_toverov2";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &r = static_cast<toverov2_work *>(d.work_area)->r;
  if (store_ptr != nullptr) from_store(*static_cast<const qzsys_singlebeam *>(store_ptr), r);
  const int status = write_record(d, r, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
