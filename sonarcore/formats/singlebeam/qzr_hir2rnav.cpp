// Format 172: R2R navigation text, one GPS fix per line with an ISO 8601 UTC
// time, position and optionally fix quality, satellites, dilution and antenna
// height; "#" lines are comments. Reads straight into the store.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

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

constexpr size_t kLine = QZSYS_SINGLEBEAM_COMMENT_LENGTH;  // written line with its terminator

// The fields of a line that matched no shape, through `sc`; a NotedScan
// also learns the line's shape.
template <typename Cursor>
int scan_fields(Cursor &sc, sb::LineForm &form, const char *line, qzsys_singlebeam &s, double *seconds) {
  [[maybe_unused]] const auto learn = [&form, line](size_t length) {
    if constexpr (std::is_same_v<Cursor, sb::NotedScan>) form.learn(line, length);
  };
  int *t = s.time_i;
  if (!sc.i(t[0])) return 0;
  if (!sc.lit('-') || !sc.i(t[1])) return 1;
  if (!sc.lit('-') || !sc.i(t[2])) return 2;
  if (!sc.lit('T') || !sc.i(t[3])) return 3;
  if (!sc.lit(':') || !sc.i(t[4])) return 4;
  if (!sc.lit(':') || !sc.d(*seconds)) return 5;
  if (!sc.lit('Z') || !sc.d(s.longitude)) return 6;
  if (!sc.d(s.latitude)) return 7;
  if (!sc.i(s.gps_quality)) {
    // Only a character no number can start with fails alike in every line
    // of this shape.
    const char c = sc.p < sc.end ? *sc.p : '0';
    if (!qz::text::is_digit(c) && c != '+' && c != '-') learn(static_cast<size_t>(sc.p - line) + 1);
    return 8;
  }
  if (!sc.i(s.gps_nsat)) return 9;
  if (!sc.d(s.gps_dilution)) return 10;
  if (!sc.i(s.gps_height)) return 11;
  if (sc.p < sc.end) learn(static_cast<size_t>(sc.p - line) + 1);
  return 12;
}

// A line that matched no shape. While learning pauses the plain cursor, so
// such a line pays nothing for the noting; out of line, so that the reading
// of a matched line keeps its conversions inline.
[[gnu::noinline]] int scan_unmatched(sb::LineForm &form, const char *line, size_t n, qzsys_singlebeam &s,
                                     double *seconds) {
  form.start();
  if (form.learning()) {
    sb::NotedScan sc{{line, line + n}, line, &form};
    return scan_fields(sc, form, line, s, seconds);
  }
  sb::Scan sc{line, line + n};
  return scan_fields(sc, form, line, s, seconds);
}

// Scans a fix line as "%d-%d-%dT%d:%d:%lfZ %lf %lf %d %d %lf %d" would,
// storing each value as it converts; returns the count converted. A line of
// the shape of the last one read in full (or up to a word that is no number,
// as a logger's "NAN") is read from its known places.
int scan_fix(sb::LineForm &form, const char *line, size_t n, qzsys_singlebeam &s, double *seconds) {
  int *t = s.time_i;
  if (form.matches(line, n)) {
    for (int k = 0; k < 5; k++) t[k] = form.integer(line, k);
    *seconds = form.real(line, 5);
    s.longitude = form.real(line, 6);
    s.latitude = form.real(line, 7);
    if (form.fields() == 8) return 8;
    s.gps_quality = form.integer(line, 8);
    s.gps_nsat = form.integer(line, 9);
    s.gps_dilution = form.real(line, 10);
    s.gps_height = form.integer(line, 11);
    return 12;
  }
  return scan_unmatched(form, line, n, s, seconds);
}

int read_record(qz_io_descriptor &d, qzsys_singlebeam &s, sb::LineForm &form, int *error) {
  char spill[sb::kLimitLong + 1];
  const char *line = nullptr;
  size_t n = 0;
  if (!sb::read_line(d, spill, sizeof spill, &line, &n, error)) return QZ_FAILURE;
  if (line[0] == '#') {
    s.kind = QZ_DATA_COMMENT;
    size_t len = n - 1;
    if (len > 0 && line[len] == '\n') len--;
    std::memcpy(s.comment, line + 1, len);
    s.comment[len] = '\0';
    *error = QZ_ERROR_NONE;
    return QZ_SUCCESS;
  }
  s.kind = QZ_DATA_DATA;
  double seconds = 0.0;
  const int nscan = scan_fix(form, line, n, s, &seconds);
  if (nscan != 12) {
    s.gps_quality = 0;
    s.gps_nsat = 0;
    s.gps_dilution = 0.0;
    s.gps_height = 0;
  }
  if ((nscan != 12 && nscan != 8) || s.time_i[0] == 0 || !sb::split_seconds(seconds, &s.time_i[5], &s.time_i[6])) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  qz_get_time(0, s.time_i, &s.time_d);
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_record(qz_io_descriptor &d, const qzsys_singlebeam &s, int *error) {
  char line[kLine];
  size_t n = 0;
  if (s.kind == QZ_DATA_COMMENT) {
    // "#", the text and a newline must fit the line with its terminator.
    size_t len = strnlen(s.comment, kLine - 2);
    const bool ends = len > 0 && s.comment[len - 1] == '\n';
    if (!ends && len > kLine - 3) len = kLine - 3;
    line[0] = '#';
    std::memcpy(line + 1, s.comment, len);
    n = 1 + len;
    if (!ends) line[n++] = '\n';
    line[n] = '\0';
  } else if (s.kind == QZ_DATA_DATA) {
    const int *t = s.time_i;
    int r = 0;
    if (s.gps_nsat <= 0)
      r = qz::text::format<"%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2d.%3.3dZ\t%11.6f\t%10.6f\n">(
          line, sizeof line, t[0], t[1], t[2], t[3], t[4], t[5], t[6] / 1000, s.longitude, s.latitude);
    else
      r = qz::text::format<"%4.4d-%2.2d-%2.2dT%2.2d:%2.2d:%2.2d.%3.3dZ\t%11.6f\t%10.6f\t%d\t%d\t%.1f\t%d\n">(
          line, sizeof line, t[0], t[1], t[2], t[3], t[4], t[5], t[6] / 1000, s.longitude, s.latitude, s.gps_quality,
          s.gps_nsat, s.gps_dilution, s.gps_height);
    n = r < 0 ? 0 : static_cast<size_t>(r) < sizeof line ? static_cast<size_t>(r) : sizeof line - 1;
  }
  if (!sb::write_text(d, line, n, error)) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

int qzr_alm_hir2rnav(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_hir2rnav";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // The work area holds the shape of the last fix line.
  d.work_area_size = sizeof(sb::LineForm);
  int status = QZ_MALLOCD(verbose, sizeof(sb::LineForm), &d.work_area, error);
  if (status == QZ_SUCCESS) new (d.work_area) sb::LineForm();
  if (status == QZ_SUCCESS) status = qzsys_singlebeam_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hir2rnav(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_hir2rnav";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  if (d.own_store != nullptr && qzsys_singlebeam_deall(verbose, &d, &d.own_store, error) != QZ_SUCCESS)
    status = QZ_FAILURE;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_hir2rnav(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_hir2rnav";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_singlebeam *>(store_ptr);
  const int status = read_record(d, s, *static_cast<sb::LineForm *>(d.work_area), error);
  d.new_kind = s.kind;
  d.new_error = *error;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_hir2rnav(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_hir2rnav";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (store_ptr != nullptr) status = write_record(d, *static_cast<const qzsys_singlebeam *>(store_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
