// Drivers of the fixed-record Hydrosweep DS formats 22, 23 and 25: one codec
// driven by a table of their differences (record size, byte order, comment
// marker, time layout, beam order, speed unit, depth scale rule).
//
// Format 22, 288 bytes, big-endian:
//   OFFSET SIZE MEANING
//        0    4 u32 seconds since 1970 (0: unintelligible)
//        4    4 u32 microseconds
//        8    8 not interpreted (written as 0)
//       16    4 i32 latitude x 1e7;  20 4 i32 longitude x 1e7
//       24    2 i16 heading x 10;    26 2 i16 course x 10
//       28    2 i16 speed x 10 m/s;  30 2 i16 pitch x 10
//       32    2 i16 depth scale x 100 (not used on reading: depths are metres)
//       34  118 i16[59] depth, starboard-most beam first
//      152  118 i16[59] across-track distance, starboard-most beam first
//      270    1 speed-reference letter; 271 1 zero; 272 16 zeros
// Formats 23 (big-endian) and 25 (little-endian), 264 bytes:
//        0    2 i16 second x 100 + hundredths;  2 2 i16 minute of day
//        4    2 i16 day of year;                6 2 i16 year (0: unintelligible)
//        8    4 i32 latitude x 1e7;  12 4 i32 longitude x 1e7
//       16    2 i16 heading x 10;    18 2 i16 course x 10
//       20    2 i16 speed in 0.005092593 m/s;  22 2 i16 pitch x 10
//       24    2 i16 depth scale x 100;  26 1 speed-reference letter; 27 1 zero
//       28  118 i16[59] depth, port-most beam first
//      146  118 i16[59] across-track distance, port-most beam first
// A comment record starts with "zzzz" (22) or "cc" (23, 25) and holds the
// NUL-terminated text after the marker.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/hydrosweep/hsds_internal.hpp"
#include "sonarcore/formats/hydrosweep/qzr_hydrosweep.h"
#include "sonarcore/formats/qz71/generic_window.hpp"
#include "sonarcore/geo/time_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_hsds.h"

namespace {

constexpr int kBeams = QZSYS_HSDS_BEAMS;
constexpr size_t kMaxRecord = 288;
constexpr size_t kCommentText = 200;

enum class TimeLayout { Epoch, YearDay };

struct Layout {
  size_t record_size;
  int little_endian;
  const char *marker;
  size_t marker_size;  // the comment text follows the marker
  TimeLayout time;
  bool reversed;             // beams from starboard to port in the file
  double speed_unit;         // m/s per count on reading
  double speed_counts;       // counts per m/s on writing
  bool scale_from_file;      // else depths and distances are whole metres
  size_t lat, lon, heading, course, speed, pitch, scale, speed_ref, depth, distance;
};

// clang-format off
constexpr Layout kHsvredmb{.record_size = 288, .little_endian = QZ_BIG_ENDIAN,
                           .marker = "zzzz", .marker_size = 4, .time = TimeLayout::Epoch, .reversed = true,
                           .speed_unit = 0.1, .speed_counts = 10.0, .scale_from_file = false,
                           .lat = 16, .lon = 20, .heading = 24, .course = 26, .speed = 28, .pitch = 30, .scale = 32,
                           .speed_ref = 270, .depth = 34, .distance = 152};
constexpr Layout kHsuricen{.record_size = 264, .little_endian = QZ_BIG_ENDIAN,
                           .marker = "cc", .marker_size = 2, .time = TimeLayout::YearDay, .reversed = false,
                           .speed_unit = 0.005092593, .speed_counts = 196.36363636363, .scale_from_file = true,
                           .lat = 8, .lon = 12, .heading = 16, .course = 18, .speed = 20, .pitch = 22, .scale = 24,
                           .speed_ref = 26, .depth = 28, .distance = 146};
constexpr Layout kHsurivax = [] {
  Layout l = kHsuricen;
  l.little_endian = QZ_LITTLE_ENDIAN;
  return l;
}();
// clang-format on

// The work area: the kind of the record in it and the record's bytes.
struct Work {
  int kind;
  unsigned char record[kMaxRecord];
};

int file_beam(const Layout &l, int i) {
  return l.reversed ? kBeams - 1 - i : i;
}

[[gnu::always_inline]] inline bool is_comment(const Layout &l, const unsigned char *r) {
  return std::memcmp(r, l.marker, l.marker_size) == 0;
}

[[gnu::always_inline]] inline int16_t i16(const Layout &l, const unsigned char *r, size_t off) {
  return qz::get<int16_t>(r + off, l.little_endian);
}

// The record's time, or false when the record has none (unintelligible).
[[gnu::always_inline]] inline bool decode_time(const Layout &l, const unsigned char *r, int time_i[7],
                                             double *time_d) {
  if (l.time == TimeLayout::Epoch) {
    const uint32_t seconds = qz::get<uint32_t>(r, l.little_endian);
    const uint32_t micro = qz::get<uint32_t>(r + 4, l.little_endian);
    if (seconds == 0) return false;
    *time_d = seconds + micro * 1.0e-6;
    qz_get_date(0, *time_d, time_i);
    return true;
  }
  const int hundredths = i16(l, r, 0);
  const int year = i16(l, r, 6);
  if (year == 0) return false;
  const int time_j[5] = {year, i16(l, r, 4), i16(l, r, 2), hundredths / 100, (hundredths % 100) * 10000};
  qz::time_from_j(time_j, time_i, time_d);
  return true;
}

// One instance per byte order: the words are decoded as blocks (vectorised).
template <bool LittleEndian>
[[gnu::always_inline]] inline void decode_beams(const Layout &l, const unsigned char *r, qzsys_hsds &s) {
  if (l.reversed) {
    // Straight from the record, last word first: this loop vectorises
    // without a buffer, whose reloads would wait on the stores just made.
    const unsigned char *depth = r + l.depth + 2 * (kBeams - 1);
    const unsigned char *distance = r + l.distance + 2 * (kBeams - 1);
    for (int i = 0; i < kBeams; i++) s.depth[i] = qz::get<int16_t>(depth - 2 * i, l.little_endian);
    for (int i = 0; i < kBeams; i++) s.distance[i] = qz::get<int16_t>(distance - 2 * i, l.little_endian);
  } else {
    qz::get_i16_block<LittleEndian>(r + l.depth, kBeams, s.depth);
    qz::get_i16_block<LittleEndian>(r + l.distance, kBeams, s.distance);
  }
}

// Sets every byte from `first` to the end of `last` to zero; `last` must
// come after `first` in the same store.
template <typename First, typename Last>
void clear_fields(First &first, Last &last) {
  auto *from = reinterpret_cast<unsigned char *>(&first);
  auto *to = reinterpret_cast<unsigned char *>(&last) + sizeof(Last);
  std::memset(from, 0, static_cast<size_t>(to - from));
}
// Clears a beam array that is not clear already. These formats carry no
// amplitudes, so it nearly always is; and a memset of this size is compiled
// into `rep stos`, whose start-up costs more than the test.
void clear_beams(int (&v)[kBeams]) {
  int any = 0;
  for (const int x : v) any |= x;
  if (any != 0) std::memset(v, 0, sizeof v);
}

static_assert(offsetof(qzsys_hsds, speed_ground) < offsetof(qzsys_hsds, gyro_heading) &&
              offsetof(qzsys_hsds, gyro_heading) < offsetof(qzsys_hsds, mode) &&
              offsetof(qzsys_hsds, mode) < offsetof(qzsys_hsds, trans_strbd) &&
              offsetof(qzsys_hsds, trans_strbd) < offsetof(qzsys_hsds, echo_duration) &&
              offsetof(qzsys_hsds, echo_duration) < offsetof(qzsys_hsds, draught));

[[gnu::always_inline]] inline void decode_survey(const Layout &l, const unsigned char *r, const int time_i[7],
                                                qzsys_hsds &s) {
  s.year = time_i[0];
  s.month = time_i[1];
  s.day = time_i[2];
  s.hour = time_i[3];
  s.minute = time_i[4];
  s.second = time_i[5];
  s.alt_minute = 0;
  s.alt_second = 0;
  double lon = qz::get<int32_t>(r + l.lon, l.little_endian) * 1.0e-7;
  if (lon > 180.0) lon -= 360.0;
  if (lon < -180.0) lon += 360.0;
  s.longitude = lon;
  s.latitude = qz::get<int32_t>(r + l.lat, l.little_endian) * 1.0e-7;
  s.course_true = i16(l, r, l.heading) * 0.1;
  s.course_ground = i16(l, r, l.course) * 0.1;
  s.pitch = i16(l, r, l.pitch) * 0.1;
  s.speed = i16(l, r, l.speed) * l.speed_unit;
  s.speed_transverse = 0.0;
  s.speed_reference[0] = static_cast<char>(r[l.speed_ref]);
  s.depth_scale = l.scale_from_file ? i16(l, r, l.scale) * 0.01 : 1.0;
  s.track = 0;
  s.spare = 1;
  if (l.little_endian)
    decode_beams<true>(l, r, s);
  else
    decode_beams<false>(l, r, s);
  s.depth_center = s.depth[QZSYS_HSDS_CENTER_BEAM] * s.depth_scale;

  // Fields the format does not carry, cleared as three runs of adjacent
  // fields (all-zero bytes are 0 and +0.0).
  clear_fields(s.speed_ground, s.gyro_heading);
  s.mode[0] = '\0';
  clear_fields(s.trans_strbd, s.echo_duration);
  s.draught = s.mean_velocity = s.keel_velocity = s.tide = 0.0;
  s.num_vel = 0;
  s.pos_corr_x = s.pos_corr_y = 0.0;
  std::memset(s.sensors, 0, sizeof(s.sensors));
  s.back_scale = 0.0;
  clear_beams(s.back);
}

// Puts a 16-bit field after checking that it fits; false (with a message
// naming the field) when it does not.
struct FieldWriter {
  const Layout &l;
  unsigned char *r;
  const char *function;
  bool ok = true;

  void put16(size_t off, long long v, const char *field) {
    if (!ok) return;
    if (!qz::hsds::fits16(v)) {
      qz::hsds::report_range(function, field, static_cast<double>(v));
      ok = false;
      return;
    }
    qz::put<int16_t>(r + off, static_cast<int16_t>(v), l.little_endian);
  }
  void put32(size_t off, double v, const char *field) {
    if (!ok) return;
    if (!(v > -2147483649.0 && v < 2147483648.0)) {
      std::fprintf(stderr, "\n%s: %s value %g does not fit its 32-bit field; record not written\n", function, field,
                   v);
      ok = false;
      return;
    }
    qz::put<int32_t>(r + off, static_cast<int32_t>(v), l.little_endian);
  }
};

// Truncated toward zero, saturated (a saturated value fails the range check).
long long trunc_ll(double v) {
  if (!(v == v)) return 1LL << 40;  // NaN never fits
  return static_cast<long long>(std::clamp(v, -1.0e15, 1.0e15));
}

// Rounded to the nearest, saturated likewise.
long long round_ll(double v) {
  return trunc_ll(std::round(v));
}

bool encode_survey(const Layout &l, qzsys_hsds &s, unsigned char *r, const char *function) {
  std::memset(r, 0, l.record_size);
  FieldWriter w{l, r, function};
  if (s.longitude < -180.0) s.longitude += 360.0;
  if (s.longitude > 180.0) s.longitude -= 360.0;
  // Rounded to the nearest count on both sides of zero, so that what was
  // read is written back unchanged.
  w.put32(l.lat, std::round(s.latitude * 1.0e7), "latitude");
  w.put32(l.lon, std::round(s.longitude * 1.0e7), "longitude");

  const int time_i[7] = {s.year, s.month, s.day, s.hour, s.minute, s.second, 0};
  if (l.time == TimeLayout::Epoch) {
    double time_d = 0.0;
    qz_get_time(0, time_i, &time_d);
    if (!(time_d >= 0.0 && time_d < 4294967296.0)) {
      std::fprintf(stderr, "\n%s: time %g does not fit its field; record not written\n", function, time_d);
      return false;
    }
    qz::put<uint32_t>(r, static_cast<uint32_t>(time_d), l.little_endian);
  } else {
    int time_j[5] = {0, 0, 0, 0, 0};
    qz_get_jtime(0, time_i, time_j);
    w.put16(0, time_j[3] * 100LL + time_j[4] / 10000, "second");
    w.put16(2, time_j[2], "minute");
    w.put16(4, time_j[1], "day");
    w.put16(6, time_j[0], "year");
  }
  // Rounded like the position: a heading given back through a program
  // (123.4 turned by 360 degrees is 123.39999...) keeps its count.
  w.put16(l.heading, round_ll(s.course_true * 10.0), "course_true");
  w.put16(l.course, round_ll(s.course_ground * 10.0), "course_ground");
  w.put16(l.pitch, round_ll(s.pitch * 10.0), "pitch");
  w.put16(l.speed, round_ll(s.speed * l.speed_counts), "speed");
  r[l.speed_ref] = static_cast<unsigned char>(s.speed_reference[0]);

  // Format 22 holds whole metres: depths of another scale are converted.
  const double scale = s.depth_scale > 0.0 ? s.depth_scale : 1.0;
  const bool to_metres = !l.scale_from_file && scale != 1.0;
  // Rounded: truncation would write 0.29 m back as 28 hundredths.
  w.put16(l.scale, round_ll((to_metres ? 1.0 : s.depth_scale) * 100.0), "depth_scale");
  for (int j = 0; j < kBeams && w.ok; j++) {
    const int i = file_beam(l, j);
    const long long depth = to_metres ? std::llround(s.depth[i] * scale) : s.depth[i];
    const long long distance = to_metres ? std::llround(s.distance[i] * scale) : s.distance[i];
    w.put16(l.depth + 2 * static_cast<size_t>(j), depth, "depth");
    w.put16(l.distance + 2 * static_cast<size_t>(j), distance, "distance");
  }
  return w.ok;
}

int alloc_fixed(int verbose, void *sonarcore_ptr, const Layout &l, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.record_size = static_cast<int>(l.record_size);
  d.work_area_size = static_cast<int>(sizeof(Work));
  int status = QZ_MALLOCD(verbose, sizeof(Work), &d.work_area, error);
  if (status == QZ_SUCCESS) std::memset(d.work_area, 0, sizeof(Work));
  // The own store is cleared: insert reads its scales before anything fills them.
  if (status == QZ_SUCCESS) status = qzsys_hsds_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, name, status, error);
}

int free_fixed(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  d.work_area_size = 0;
  int e = QZ_ERROR_NONE;
  if (d.own_store != nullptr && qzsys_hsds_deall(verbose, &d, &d.own_store, &e) != QZ_SUCCESS) {
    status = QZ_FAILURE;
    *error = e;
  }
  return qz::trace::finish(verbose, name, status, error);
}

// One instance per layout: its offsets and byte order are then constants.
template <const Layout &L>
int read_fixed(int verbose, void *sonarcore_ptr, void *store_ptr, const char *name, int *error) {
  constexpr const Layout &l = L;
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<Work *>(d.work_area);
  w.kind = QZ_DATA_DATA;
  d.file_record_pos = d.file_bytes_read;
  // The record is decoded where it lies in the read-ahead window.
  qz::generic::Window window(d);
  int read_error = QZ_ERROR_NONE;
  const unsigned char *record = window.peek(verbose, l.record_size, &read_error);
  if (record == nullptr) {
    window.consume_rest();  // a part record at the end counts as read
    *error = read_error != QZ_ERROR_NONE ? read_error : QZ_ERROR_READ_EOF;
    d.new_kind = w.kind;
    d.new_error = *error;
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  window.consume(l.record_size);
  int time_i[7] = {0, 0, 0, 0, 0, 0, 0};
  double time_d = 0.0;
  if (is_comment(l, record)) {
    w.kind = QZ_DATA_COMMENT;
  } else if (!decode_time(l, record, time_i, &time_d)) {
    w.kind = QZ_DATA_NONE;
    *error = QZ_ERROR_UNINTELLIGIBLE;
    d.new_kind = w.kind;
    d.new_error = *error;
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  *error = QZ_ERROR_NONE;
  d.new_kind = w.kind;
  d.new_error = *error;
  if (store_ptr != nullptr) {
    auto &s = *static_cast<qzsys_hsds *>(store_ptr);
    s.kind = w.kind;
    if (w.kind == QZ_DATA_COMMENT)
      qz::hsds::copy_text(s.comment, sizeof(s.comment), reinterpret_cast<const char *>(record + l.marker_size),
                          std::min(kCommentText, l.record_size - l.marker_size));
    else
      decode_survey(l, record, time_i, s);
    // The time of the ping just read; binned reading's time-gap reference
    // (last_time_d) stays its own.
    if (w.kind == QZ_DATA_DATA) {
      std::memcpy(d.new_time_i, time_i, sizeof d.new_time_i);
      d.new_time_d = time_d;
    }
  }
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", w.kind);
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

int write_fixed(int verbose, void *sonarcore_ptr, void *store_ptr, const Layout &l, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<Work *>(d.work_area);
  auto &s = *static_cast<qzsys_hsds *>(store_ptr);
  w.kind = s.kind;
  *error = QZ_ERROR_NONE;
  if (s.kind == QZ_DATA_DATA) {
    if (!encode_survey(l, s, w.record, name)) {
      *error = QZ_ERROR_BAD_PARAMETER;
      return qz::trace::finish(verbose, name, QZ_FAILURE, error);
    }
  } else if (s.kind == QZ_DATA_COMMENT) {
    std::memset(w.record, 0, l.record_size);
    std::memcpy(w.record, l.marker, l.marker_size);
    qz::hsds::copy_text(reinterpret_cast<char *>(w.record + l.marker_size), kCommentText + 1, s.comment,
                        sizeof(s.comment));
  } else {
    return qz::trace::finish(verbose, name, QZ_SUCCESS, error);  // no record for other kinds
  }
  d.file_record_pos = d.file_bytes_read;
  if (!qz::hsds::write_exact(d, w.record, l.record_size)) {
    *error = QZ_ERROR_WRITE_FAIL;
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

}  // namespace

// One set of slot functions per format, all through the codec above.
#define QZR_HSFIXED_FUNCTIONS(fmt, layout)                                                             \
  int qzr_alm_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                                \
    return alloc_fixed(verbose, sonarcore_ptr, layout, "qzr_alm_" #fmt, error);                        \
  }                                                                                                    \
  QZ_ENTRY_CATCH(error)                                                                                \
  int qzr_dem_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                                \
    return free_fixed(verbose, sonarcore_ptr, "qzr_dem_" #fmt, error);                                 \
  }                                                                                                    \
  QZ_ENTRY_CATCH(error)                                                                                \
  int qzr_rt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {                \
    return read_fixed<layout>(verbose, sonarcore_ptr, store_ptr, "qzr_rt_" #fmt, error);               \
  }                                                                                                    \
  QZ_ENTRY_CATCH(error)                                                                                \
  int qzr_wt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {                \
    return write_fixed(verbose, sonarcore_ptr, store_ptr, layout, "qzr_wt_" #fmt, error);              \
  }                                                                                                    \
  QZ_ENTRY_CATCH(error)

extern "C" {
QZR_HSFIXED_FUNCTIONS(hsvredmb, kHsvredmb)
QZR_HSFIXED_FUNCTIONS(hsuricen, kHsuricen)
QZR_HSFIXED_FUNCTIONS(hsurivax, kHsurivax)
}
