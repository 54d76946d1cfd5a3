// Formats 162, 163, 168 and 169: text soundings, one per line, in four
// column orders (longitude or latitude first; depth or height third), with
// an optional flag letter. Lines that do not begin like a number are
// comments. One driver serves the four, told apart by a small table.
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

namespace {

namespace sb = qz::singlebeam;

constexpr double kFixedTime = -2209075200.0;  // 1899-12-31 00:00:00 UTC
// Its calendar form, once rather than converted for every record.
constexpr int kFixedTimeI[7] = {1899, 12, 31, 0, 0, 0, 0};

struct Layout {
  int format;
  bool latitude_first;
  bool height;  // third column positive up
};

constexpr Layout kLayouts[] = {
    {QZF_ASCIIXYZ, false, false},
    {QZF_ASCIIYXZ, true, false},
    {QZF_ASCIIXYT, false, true},
    {QZF_ASCIIYXT, true, true},
};

constexpr Layout layout_of(int format) {
  for (const Layout &l : kLayouts)
    if (l.format == format) return l;
  return kLayouts[0];
}

constexpr bool data_start(char c) {
  return c == ' ' || c == '+' || c == '-' || (c >= '0' && c <= '9');
}

int flag_of(char c) {
  switch (c) {
    case 'M':
    case 'm':
      return QZ_FLAG_NULL | QZ_FLAG_MANUAL;
    case 'F':
    case 'f':
      return QZ_FLAG_NULL | QZ_FLAG_FILTER;
    case 'N':
    case 'n':
      return QZ_FLAG_NULL;
    default:
      return 0;
  }
}

char letter_of(int flag) {
  if (flag == 0) return ' ';
  if (flag == QZ_FLAG_NULL) return 'N';
  if (flag == QZ_FLAG_FILTER || flag == (QZ_FLAG_NULL | QZ_FLAG_FILTER)) return 'F';
  return 'M';
}

// The flag character after blanks, if any, from where the third number
// ends ("%c"): 4 with one, else 3.
int flag_after(sb::Scan &sc, char *flag) {
  sc.skip();
  if (sc.p < sc.end) {
    *flag = *sc.p;
    return 4;
  }
  return 3;
}

// scan_sounding() for a line of another shape than the last.
[[gnu::noinline]] int scan_unmatched(sb::LineForm &form, const char *line, size_t n, double v[3], char *flag);

// Three numbers and an optional flag character after blanks ("%lf %lf %lf
// %c"), else three comma-separated numbers ("%lf,%lf,%lf"); the count of
// values converted. A line of the shape of the last one is read from its
// known places. Inline in the read: the usual line has the shape of the one
// before; the scan of any other is a call.
[[gnu::always_inline]] inline int scan_sounding(sb::LineForm &form, const char *line, size_t n, double v[3],
                                                char *flag) {
  if (form.matches(line, n)) {
    v[0] = form.real(line, 0);
    v[1] = form.real(line, 1);
    v[2] = form.real(line, 2);
    const size_t e = form.end(2);
    // The usual end, a blank, one character and the line end: that
    // character is the flag unless it is white space too.
    if (n - e == 3 && sb::Scan::space(line[e]) && sb::Scan::space(line[e + 2])) {
      if (sb::Scan::space(line[e + 1])) return 3;
      *flag = line[e + 1];
      return 4;
    }
    sb::Scan sc{line + e, line + n};
    return flag_after(sc, flag);
  }
  return scan_unmatched(form, line, n, v, flag);
}

int scan_unmatched(sb::LineForm &form, const char *line, size_t n, double v[3], char *flag) {
  form.start();
  sb::NotedScan sc{{line, line + n}, line, &form};
  int count = 0;
  while (count < 3 && sc.d(v[count])) count++;
  if (count == 3) {
    // The character after the third number settles how the line goes on.
    if (sc.p < sc.end) form.learn(line, static_cast<size_t>(sc.p - line) + 1);
    return flag_after(sc, flag);
  }
  sb::Scan comma{line, line + n};
  count = 0;
  if (comma.d(v[0])) count++;
  if (count == 1 && comma.lit(',') && comma.d(v[1])) count++;
  if (count == 2 && comma.lit(',') && comma.d(v[2])) count++;
  return count;
}

// Inline in the read slot: one call and one frame a line fewer.
[[gnu::always_inline]] inline int read_record(qz_io_descriptor &d, qzsys_singlebeam &s, sb::LineForm &form,
                                              int *error) {
  char spill[sb::kLimitSoundings + 1];
  const char *line = nullptr;
  size_t n = 0;
  if (!sb::read_line(d, spill, sizeof spill, &line, &n, error)) return QZ_FAILURE;
  if (!data_start(line[0])) {
    // The text without its line end, and without the "#" our writer puts
    // in front, so a copied comment comes back as it was.
    s.kind = QZ_DATA_COMMENT;
    const size_t skip = line[0] == '#' ? 1 : 0;
    size_t len = n - skip;
    if (len > 0 && line[skip + len - 1] == '\n') len--;
    if (len > 0 && line[skip + len - 1] == '\r') len--;
    std::memcpy(s.comment, line + skip, len);
    s.comment[len] = '\0';
    *error = QZ_ERROR_NONE;
    return QZ_SUCCESS;
  }
  const Layout layout = layout_of(d.format);
  s.kind = QZ_DATA_DATA;
  s.flag = 0;
  double v[3] = {0.0, 0.0, 0.0};
  char flag = ' ';
  const int count = scan_sounding(form, line, n, v, &flag);
  if (count < 3) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  s.longitude = layout.latitude_first ? v[1] : v[0];
  s.latitude = layout.latitude_first ? v[0] : v[1];
  s.bath = v[2];
  if (std::isnan(s.bath)) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return QZ_FAILURE;
  }
  if (layout.height) s.bath = -s.bath;
  if (count == 4) s.flag = flag_of(flag);
  s.time_d = kFixedTime;
  std::memcpy(s.time_i, kFixedTimeI, sizeof s.time_i);
  s.heading = s.speed = s.roll = s.pitch = s.heave = 0.0;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_record(qz_io_descriptor &d, const qzsys_singlebeam &s, int *error) {
  char line[sb::kLimitSoundings + 2];
  size_t n = 0;
  if (s.kind == QZ_DATA_COMMENT) {
    const size_t len = sb::comment_length(s.comment, sb::kLimitSoundings - 1);
    line[0] = '#';
    std::memcpy(line + 1, s.comment, len);
    n = len + 1;
    line[n++] = '\n';
  } else if (s.kind == QZ_DATA_DATA) {
    const Layout layout = layout_of(d.format);
    const double first = layout.latitude_first ? s.latitude : s.longitude;
    const double second = layout.latitude_first ? s.longitude : s.latitude;
    const double third = layout.height ? -s.bath : s.bath;
    const int r = qz::text::format<"%.6f %.6f %.2f %c\n">(line, sizeof line, first, second, third, letter_of(s.flag));
    n = r < 0 ? 0 : static_cast<size_t>(r) < sizeof line ? static_cast<size_t>(r) : sizeof line - 1;
  }
  if (!sb::write_text(d, line, n, error)) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

// The read slot between its trace blocks, inlined behind verbose < 2 where
// they fold away, so a record's read keeps no registers for them.
[[gnu::always_inline]] inline int read_slot(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) {
  constexpr const char *kName = "qzr_rt_asciixyz";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto *s = static_cast<qzsys_singlebeam *>(store_ptr != nullptr ? store_ptr : d.own_store);
  const int status = read_record(d, *s, *static_cast<sb::LineForm *>(d.work_area), error);
  d.new_kind = s->kind;
  d.new_error = *error;
  return qz::trace::finish(verbose, kName, status, error);
}

}  // namespace

extern "C" {

int qzr_alm_asciixyz(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_asciixyz";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  // The work area holds the shape of the last data line.
  d.work_area_size = sizeof(sb::LineForm);
  int status = QZ_MALLOCD(verbose, sizeof(sb::LineForm), &d.work_area, error);
  if (status == QZ_SUCCESS) new (d.work_area) sb::LineForm();
  // The store starts from the module's defaults, never stale memory.
  if (status == QZ_SUCCESS) status = qzsys_singlebeam_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_asciixyz(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_asciixyz";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  if (d.own_store != nullptr && qzsys_singlebeam_deall(verbose, &d, &d.own_store, error) != QZ_SUCCESS)
    status = QZ_FAILURE;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_asciixyz(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  return qz::trace::untraced_apart<read_slot>(verbose, sonarcore_ptr, store_ptr, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_asciixyz(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_asciixyz";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (store_ptr != nullptr) status = write_record(d, *static_cast<const qzsys_singlebeam *>(store_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
