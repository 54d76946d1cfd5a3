// Format 166: the suite's own navigation text (also the fast-navigation
// companion form), one fix of up to 19 blank-separated values per line and
// "#" comment lines, read through a work record of one line.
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

constexpr size_t kComment = 256;

struct qzpronav_data {
  int kind;
  double time_d;
  int time_i[7];
  double longitude;
  double latitude;
  double heading;
  double speed;
  double sonardepth;
  double roll;
  double pitch;
  double heave;
  double portlon;
  double portlat;
  double stbdlon;
  double stbdlat;
  size_t comment_used;  // see sb::clear_record
  char comment[kComment];
};

// Times the seventh field may carry: the span qz_get_date can turn back
// into a calendar date (1930 to 3000).
constexpr double kEarliest = -1262304000.0;
constexpr double kLatest = 32503680000.0;

// The work area: the record and the shape of the last full line.
struct qzpronav_work {
  qzpronav_data r;
  sb::LineForm form;
};

constexpr int kValues = 19;  // values of a full line

// Converts the values of a line, up to the first that does not convert;
// returns how many did. The seventh value, the seconds since 1970, is only
// wanted when the calendar time fails: a line of the shape of the last full
// one is read from its known places, and that value left to *seconds_at.
int scan_values(sb::LineForm &form, const char *line, size_t n, int *time_i, double *v, int *seconds_at) {
  if (form.matches(line, n)) {
    for (int k = 0; k < 5; k++) time_i[k] = form.integer(line, k);
    v[5] = form.real(line, 5);
    for (int k = 7; k < kValues; k++) v[k] = form.real(line, k);
    *seconds_at = 6;
    return kValues;
  }
  form.start();
  sb::NotedScan sc{{line, line + n}, line, &form};
  int count = 0;
  for (; count < kValues; count++) {
    if (count < 5) {
      if (!sc.i(time_i[count])) break;
    } else if (!sc.d(v[count])) {
      break;
    }
  }
  if (count == kValues && sc.p < sc.end) form.learn(line, static_cast<size_t>(sc.p - line) + 1);
  return count;
}

int read_line_into(qz_io_descriptor &d, qzpronav_work &work, int *error) {
  qzpronav_data &w = work.r;
  sb::clear_record(w);
  char spill[sb::kLimitShort + 1];
  const char *line = nullptr;
  size_t n = 0;
  if (!sb::read_line(d, spill, sizeof spill, &line, &n, error)) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  if (line[0] == '#') {
    w.kind = QZ_DATA_COMMENT;
    std::memcpy(w.comment, line + 1, n - 1);  // n - 1 < kComment
    w.comment[n - 1] = '\0';
    w.comment_used = n;
    return QZ_SUCCESS;
  }
  w.kind = QZ_DATA_DATA;
  double v[kValues];
  qz::clear_bytes(v, sizeof v);  // "= {}" is a string instruction here
  int seconds_at = -1;
  const int count = scan_values(work.form, line, n, w.time_i, v, &seconds_at);
  if (!sb::split_seconds(v[5], &w.time_i[5], &w.time_i[6])) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  // A line without a position would read as a false fix at 0, 0.
  if (count < 9) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  qz_get_time(0, w.time_i, &w.time_d);
  w.longitude = v[7];
  w.latitude = v[8];
  if (count >= 10) w.heading = v[9];
  if (count >= 11) w.speed = v[10];
  if (count >= 12) w.sonardepth = v[11];
  if (count >= 15) {
    w.roll = v[12];
    w.pitch = v[13];
    w.heave = v[14];
  }
  if (count >= 17) {
    w.portlon = v[15];
    w.portlat = v[16];
  }
  if (count >= 19) {
    w.stbdlon = v[17];
    w.stbdlat = v[18];
  }
  // No usable calendar time: fall back on the seconds of the seventh field.
  if (w.time_d == 0.0 && seconds_at >= 0) v[6] = work.form.real(line, seconds_at);
  if (w.time_d == 0.0 && std::isfinite(v[6]) && v[6] != 0.0 && v[6] > kEarliest && v[6] < kLatest) {
    w.time_d = v[6];
    qz_get_date(0, w.time_d, w.time_i);
  }
  return QZ_SUCCESS;
}

void to_store(const qzpronav_data &w, qzsys_singlebeam &s) {
  s.kind = w.kind;
  s.time_d = w.time_d;
  std::memcpy(s.time_i, w.time_i, sizeof s.time_i);
  s.longitude = w.longitude;
  s.latitude = w.latitude;
  s.heading = w.heading;
  s.speed = w.speed;
  s.sonardepth = w.sonardepth;
  s.roll = w.roll;
  s.pitch = w.pitch;
  s.heave = w.heave;
  s.portlon = w.portlon;
  s.portlat = w.portlat;
  s.stbdlon = w.stbdlon;
  s.stbdlat = w.stbdlat;
  std::memcpy(s.comment, w.comment, kComment);
  // A fix carries no sounding and neutral values for the other formats' fields.
  std::memset(s.survey_id, 0, sizeof s.survey_id);
  s.timezone = 0;
  s.easting = 0.0;
  s.northing = 0.0;
  s.pos_type = 9;
  s.nav_qualco = 9;
  s.rov_pressure = 0.0;
  s.rov_altitude = 0.0;
  s.flag = QZ_FLAG_NULL;
  s.tt = 0.0;
  s.bath = 0.0;
  s.bat_cpco = 99;
  s.bat_typco = 9;
  s.mag_tot = 0.0;
  s.mag_tot2 = 0.0;
  s.mag_res = 0.0;
  s.mag_ressen = 9;
  s.mag_dicorr = 0.0;
  s.mag_sdepth = 0.0;
  s.gra_obs = 0.0;
  s.eotvos = 0.0;
  s.freeair = 0.0;
  s.seismic_line = 0;
  s.seismic_shot = 0;
  s.position_flag = 0;
  s.pressure_flag = 0;
  s.heading_flag = 0;
  s.altitude_flag = 0;
  s.attitude_flag = 0;
}

void from_store(const qzsys_singlebeam &s, qzpronav_data &w) {
  w.kind = s.kind;
  w.time_d = s.time_d;
  std::memcpy(w.time_i, s.time_i, sizeof w.time_i);
  w.longitude = s.longitude;
  w.latitude = s.latitude;
  w.heading = s.heading;
  w.speed = s.speed;
  w.sonardepth = s.sonardepth;
  w.roll = s.roll;
  w.pitch = s.pitch;
  w.heave = s.heave;
  w.portlon = s.portlon;
  w.portlat = s.portlat;
  w.stbdlon = s.stbdlon;
  w.stbdlat = s.stbdlat;
  std::memcpy(w.comment, s.comment, kComment - 1);
  w.comment[kComment - 1] = '\0';
  w.comment_used = kComment;
}

int write_line(qz_io_descriptor &d, const qzpronav_data &w, int *error) {
  char line[640];
  size_t n = 0;
  if (w.kind == QZ_DATA_COMMENT) {
    // A comment read from a file keeps its line end; adding another would
    // grow every copy by an empty line that reads back as a false fix.
    const size_t len = strnlen(w.comment, kComment - 2);
    line[0] = '#';
    std::memcpy(line + 1, w.comment, len);
    n = len + 1;
    if (len == 0 || w.comment[len - 1] != '\n') line[n++] = '\n';
  } else if (w.kind == QZ_DATA_DATA) {
    const int *t = w.time_i;
    const int r = qz::text::format<
        "%4.4d %2.2d %2.2d %2.2d %2.2d %2.2d.%6.6d %16.6f %.6f %.6f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f %.2f\n">(
        line, sizeof line, t[0], t[1], t[2], t[3], t[4], t[5], t[6], w.time_d, w.longitude, w.latitude, w.heading,
        w.speed, w.sonardepth, w.roll, w.pitch, w.heave, w.portlon, w.portlat, w.stbdlon, w.stbdlat);
    n = r < 0 ? 0 : static_cast<size_t>(r) < sizeof line ? static_cast<size_t>(r) : sizeof line - 1;
  }
  if (!sb::write_text(d, line, n, error)) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

int qzr_alm_qzpronav(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_qzpronav";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = sizeof(qzpronav_work);
  int status = QZ_MALLOCD(verbose, sizeof(qzpronav_work), &d.work_area, error);
  if (status == QZ_SUCCESS) new (d.work_area) qzpronav_work{};
  // The store starts from the module's defaults: a null beam, never stale memory.
  if (status == QZ_SUCCESS) status = qzsys_singlebeam_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_qzpronav(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_qzpronav";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr) status = QZ_FREED(verbose, &d.work_area, error);
  const int store_status = d.own_store != nullptr ? qzsys_singlebeam_deall(verbose, &d, &d.own_store, error) : 1;
  status = status == QZ_SUCCESS && store_status == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_qzpronav(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_qzpronav";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &work = *static_cast<qzpronav_work *>(d.work_area);
  const qzpronav_data &w = work.r;
  const int status = read_line_into(d, work, error);
  d.new_error = *error;
  d.new_kind = w.kind;
  if (status == QZ_SUCCESS && store_ptr != nullptr) to_store(w, *static_cast<qzsys_singlebeam *>(store_ptr));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_qzpronav(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_qzpronav";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = static_cast<qzpronav_work *>(d.work_area)->r;
  if (store_ptr != nullptr) from_store(*static_cast<const qzsys_singlebeam *>(store_ptr), w);
  const int status = write_line(d, w, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
