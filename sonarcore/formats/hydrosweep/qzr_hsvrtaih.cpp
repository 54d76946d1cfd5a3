// Driver of the tagged binary Hydrosweep DS format 24: records found by their
// sync word "data", each the big-endian image of one kind of store record.
//
// Record: OFFSET SIZE MEANING
//              0    4 "data"
//              4    2 u16 kind (older files number kinds 3 to 7 one lower;
//                     the size tells them apart)
//              6    2 u16 body size (used only to tell the numberings apart)
//              8    n body of the kind's fixed size (layouts below)
// Most bodies start with the position and time block: f32 longitude,
// f32 latitude, i16 year, month, day, hour, minute, second, alt_minute,
// alt_second (24 bytes).
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/hydrosweep/hsds_internal.hpp"
#include "sonarcore/formats/hydrosweep/qzr_hydrosweep.h"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hsds.h"

namespace {

constexpr int kBeams = QZSYS_HSDS_BEAMS;
constexpr int kGroups = QZSYS_HSDS_GROUPS;
constexpr size_t kHeaderSize = 8;
constexpr size_t kMaxBody = 952;
constexpr std::array<unsigned char, 4> kSync = {'d', 'a', 't', 'a'};
constexpr double kDepthCenterLimit = 12000.0;  // survey depth_center above this was kept in centimetres

// Cursor over a body, reading it into the work area or writing the work area
// into it: one layout function per body serves both, so they cannot disagree.
template <bool Writing>
class Body {
 public:
  explicit Body(unsigned char *bytes) : b_(bytes) {}

  void f32(size_t off, double &v) {
    if constexpr (Writing) {
      float f = 0.0f;
      if (std::isnan(v) || std::fabs(v) <= FLT_MAX)
        f = static_cast<float>(v);
      else
        f = v > 0 ? HUGE_VALF : -HUGE_VALF;
      qz::put_be<float>(b_ + off, f);
    } else {
      v = qz::get_be<float>(b_ + off);
    }
  }
  void f32s(size_t off, double *v, int n) {
    for (int i = 0; i < n; i++) f32(off + 4 * static_cast<size_t>(i), v[i]);
  }
  void i16(size_t off, int &v, const char *field) {
    if constexpr (Writing) {
      if (!qz::hsds::fits16(v)) {
        if (bad_field_ == nullptr) {
          bad_field_ = field;
          bad_value_ = v;
        }
        return;
      }
      qz::put_be<int16_t>(b_ + off, static_cast<int16_t>(v));
    } else {
      v = qz::get_be<int16_t>(b_ + off);
    }
  }
  void i16s(size_t off, int *v, int n, const char *field) {
    for (int i = 0; i < n; i++) i16(off + 2 * static_cast<size_t>(i), v[i], field);
  }
  // One character of a two-character store field.
  void ch(size_t off, char *v) {
    if constexpr (Writing)
      b_[off] = static_cast<unsigned char>(v[0]);
    else
      v[0] = static_cast<char>(b_[off]);
  }
  // A NUL-padded text of `width` bytes (no terminator when full); the store
  // keeps it terminated.
  void text(size_t off, size_t width, char *v, size_t store_size) {
    if constexpr (Writing) {
      const size_t n = strnlen(v, width < store_size ? width : store_size);
      std::memcpy(b_ + off, v, n);
      std::memset(b_ + off + n, 0, width - n);
    } else
      qz::hsds::copy_text(v, store_size, reinterpret_cast<const char *>(b_ + off), width);
  }

  const char *bad_field() const { return bad_field_; }
  int bad_value() const { return bad_value_; }

 private:
  unsigned char *b_;
  const char *bad_field_ = nullptr;
  int bad_value_ = 0;
};

template <bool W>
void position_time(Body<W> &b, qzsys_hsds &s, bool alternate = true) {
  b.f32(0, s.longitude);
  b.f32(4, s.latitude);
  b.i16(8, s.year, "year");
  b.i16(10, s.month, "month");
  b.i16(12, s.day, "day");
  b.i16(14, s.hour, "hour");
  b.i16(16, s.minute, "minute");
  b.i16(18, s.second, "second");
  if (alternate) {
    b.i16(20, s.alt_minute, "alt_minute");
    b.i16(22, s.alt_second, "alt_second");
  }
}

// Fields shared by the ping and standby bodies, offsets 24 to 51.
template <bool W>
void sounder_head(Body<W> &b, qzsys_hsds &s) {
  position_time(b, s);
  b.f32(24, s.course_true);
  b.f32(28, s.speed_transverse);
  b.f32(32, s.speed);
  b.ch(36, s.speed_reference);
  b.f32(40, s.pitch);
  b.i16(44, s.track, "track");
  b.f32(48, s.depth_center);
}

// Survey and calibration pings, 952 bytes.
template <bool W>
void ping_body(Body<W> &b, qzsys_hsds &s) {
  sounder_head(b, s);
  b.f32(52, s.depth_scale);
  b.i16(56, s.spare, "spare");
  b.i16s(58, s.distance, kBeams, "distance");
  b.i16s(176, s.depth, kBeams, "depth");
  b.f32(296, s.course_ground);
  b.f32(300, s.speed_ground);
  b.f32(304, s.heave);
  b.f32(308, s.roll);
  b.f32(312, s.time_center);
  b.f32(316, s.time_scale);
  b.i16s(320, s.travel_time, kBeams, "travel_time");
  b.f32s(440, s.gyro_heading, QZSYS_HSDS_GYROS);
  b.ch(484, s.mode);
  b.i16(486, s.trans_strbd, "trans_strbd");
  b.i16(488, s.trans_vert, "trans_vert");
  b.i16(490, s.trans_port, "trans_port");
  b.i16(492, s.pulse_len_strbd, "pulse_len_strbd");
  b.i16(494, s.pulse_len_vert, "pulse_len_vert");
  b.i16(496, s.pulse_len_port, "pulse_len_port");
  b.i16(498, s.gain_start, "gain_start");
  b.i16(500, s.r_comp_factor, "r_comp_factor");
  b.i16(502, s.comp_start, "comp_start");
  b.i16(504, s.increase_start, "increase_start");
  b.i16(506, s.tvc_near, "tvc_near");
  b.i16(508, s.tvc_far, "tvc_far");
  b.i16(510, s.increase_int_near, "increase_int_near");
  b.i16(512, s.increase_int_far, "increase_int_far");
  b.i16(514, s.gain_center, "gain_center");
  b.f32(516, s.filter_gain);
  b.i16(520, s.amplitude_center, "amplitude_center");
  b.i16(522, s.echo_dur_center, "echo_dur_center");
  b.i16(524, s.echo_scal_center, "echo_scal_center");
  b.i16s(526, s.gain, kGroups, "gain");
  b.i16s(558, s.amplitude, kBeams, "amplitude");
  b.i16s(676, s.echo_scale, kGroups, "echo_scale");
  b.i16s(708, s.echo_duration, kBeams, "echo_duration");
  b.f32(828, s.back_scale);
  b.i16s(832, s.back, kBeams, "back");
}

template <bool W>
void comment_body(Body<W> &b, qzsys_hsds &s) {
  b.text(0, QZSYS_HSDS_COMMENT_LENGTH, s.comment, sizeof(s.comment));
}

template <bool W>
void mean_velocity_body(Body<W> &b, qzsys_hsds &s) {
  position_time(b, s);
  b.f32(24, s.draught);
  b.f32(28, s.mean_velocity);
  b.f32(32, s.keel_velocity);
  b.f32(36, s.tide);
}

// num_vel is checked by the caller before the points are taken.
template <bool W>
void profile_body(Body<W> &b, qzsys_hsds &s) {
  position_time(b, s, false);
  b.f32s(24, s.water_depth, QZSYS_HSDS_PROFILE_MAX);
  b.f32s(144, s.velocity, QZSYS_HSDS_PROFILE_MAX);
}

template <bool W>
void standby_body(Body<W> &b, qzsys_hsds &s) {
  sounder_head(b, s);
}

template <bool W>
void nav_source_body(Body<W> &b, qzsys_hsds &s) {
  position_time(b, s);
  b.f32(24, s.pos_corr_x);
  b.f32(28, s.pos_corr_y);
  b.text(32, 8, s.sensors, sizeof(s.sensors));
}

constexpr size_t kProfileCount = 20;  // offset of num_vel in the profile body

struct Kind {
  int kind;
  size_t size;
  void (*read)(Body<false> &, qzsys_hsds &);
  void (*write)(Body<true> &, qzsys_hsds &);
  const char *name;
};

// clang-format off
constexpr Kind kKinds[] = {
    {QZ_DATA_DATA,             952, ping_body<false>,          ping_body<true>,          "survey"},
    {QZ_DATA_COMMENT,          200, comment_body<false>,       comment_body<true>,       "comment"},
    {QZ_DATA_CALIBRATE,        952, ping_body<false>,          ping_body<true>,          "calibrate"},
    {QZ_DATA_MEAN_VELOCITY,     40, mean_velocity_body<false>, mean_velocity_body<true>, "mean_velocity"},
    {QZ_DATA_VELOCITY_PROFILE, 264, profile_body<false>,       profile_body<true>,       "velocity_profile"},
    {QZ_DATA_STANDBY,           52, standby_body<false>,       standby_body<true>,       "standby"},
    {QZ_DATA_NAV_SOURCE,        44, nav_source_body<false>,    nav_source_body<true>,    "nav_source"},
};
// clang-format on

const Kind *find_kind(int kind) {
  for (const Kind &k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

// Older files number the kinds after the comment one lower; a header of
// kind k (3 to 7) whose size is the body size of kind k + 1 is that kind.
int promote(int kind, int size) {
  if (kind < QZ_DATA_HEADER || kind > QZ_DATA_STANDBY) return kind;
  const Kind *next = find_kind(kind + 1);
  return next != nullptr && static_cast<int>(next->size) == size ? kind + 1 : kind;
}

// Clears the work area; mode 1 keeps the values that last from record to
// record (mean velocity, profile, navigation source).
void zero(qzsys_hsds &w, int mode) {
  if (mode == 0) {
    std::memset(&w, 0, sizeof(w));
    std::strcpy(w.sensors, "POS");
    return;
  }
  qzsys_hsds keep;
  std::memcpy(&keep, &w, sizeof(w));
  std::memset(&w, 0, sizeof(w));
  w.draught = keep.draught;
  w.mean_velocity = keep.mean_velocity;
  w.keel_velocity = keep.keel_velocity;
  w.tide = keep.tide;
  w.num_vel = keep.num_vel;
  std::memcpy(w.water_depth, keep.water_depth, sizeof(w.water_depth));
  std::memcpy(w.velocity, keep.velocity, sizeof(w.velocity));
  w.pos_corr_x = keep.pos_corr_x;
  w.pos_corr_y = keep.pos_corr_y;
  std::memcpy(w.sensors, keep.sensors, sizeof(w.sensors));
}

// Old gain layout (two halves of equal gains) rearranged, then the
// backscatter derived from gain and amplitude when the record gives none.
void derive_backscatter(qzsys_hsds &w) {
  bool old_layout = true;
  for (int g = 1; g < 8; g++) old_layout = old_layout && w.gain[g] == w.gain[0] && w.gain[8 + g] == w.gain[8];
  if (old_layout) {
    const int first = w.gain[0];
    const int second = w.gain[8];
    for (int g = 0; g < kGroups; g++) w.gain[g] = (g >= 4 && g < 12) ? second : first;
  }
  for (int k = 0; k < kBeams; k++)
    if (w.back[k] != 0) return;
  w.back_scale = 1.0;
  for (int k = 0; k < kBeams; k++) {
    const int g = (k + 2) / 4;
    const int six_gain = 6 * w.gain[g];
    w.back[k] = qz::trunc_to<int>(std::pow(10.0, six_gain * -0.05) * 100.0 * w.amplitude[k]);
  }
}

// Reads one record into the work area; the error of the read, 0 when whole.
int read_record(int verbose, qz_io_descriptor &d, qzsys_hsds &w) {
  constexpr const char *kName = "qzr_hsvrtaih_rd_data";
  zero(w, 1);
  d.file_record_pos = d.file_bytes_read;

  std::array<unsigned char, 4> sync{};
  int error = QZ_ERROR_NONE;
  unsigned char rest[4];
  if (!qz::hsds::read_exact(d, sync.data(), sync.size())) {
    error = QZ_ERROR_READ_EOF;
  } else {
    const auto scan = qz::frame_scan(sync, [&](unsigned char &b) { return qz::hsds::read_exact(d, &b, 1); },
                                     [](const auto &win) { return win == kSync; });
    if (!scan.found) {
      error = QZ_ERROR_READ_EOF;
    } else {
      // The record starts at its sync word, past whatever the search skipped.
      d.file_record_pos = qz::count_between(d.file_bytes_read, static_cast<int>(sync.size()));
      if (!qz::hsds::read_exact(d, rest, sizeof(rest))) error = QZ_ERROR_READ_EOF;
    }
  }
  int size = 0;
  if (error == QZ_ERROR_NONE) {
    size = qz::get_be<uint16_t>(rest + 2);
    w.kind = promote(qz::get_be<uint16_t>(rest), size);
  }
  if (verbose >= 4)
    std::fprintf(stderr,
                 "\ndbg4  Read record label in SONARCORE function <%s>\ndbg4       sync:       %u\n"
                 "dbg4       size:       %d\ndbg4       kind:       %d\ndbg4       error:      %d\n"
                 "dbg4       status:     %d\n",
                 kName, qz::get_be<uint32_t>(sync.data()), size, w.kind, error, error == QZ_ERROR_NONE);
  if (error != QZ_ERROR_NONE) return error;

  const Kind *kind = find_kind(w.kind);
  if (kind == nullptr) return QZ_ERROR_UNINTELLIGIBLE;  // the next search starts after this header
  unsigned char body[kMaxBody];
  // The offset from the stream: the count wraps past 2 GB.
  const qz::FrameWatch watch(
      kName, "record",
      [&] { return static_cast<long>(qz::stream_offset(d.qzfp, d.file_bytes_read, d.file_record_pos)); },
      [&] { return error != QZ_ERROR_NONE; });
  if (!qz::hsds::read_exact(d, body, kind->size)) return error = QZ_ERROR_READ_EOF;
  if (kind->kind == QZ_DATA_VELOCITY_PROFILE) {
    // A bad count is refused before any of the profile reaches the work area.
    const int32_t count = qz::get_be<int32_t>(body + kProfileCount);
    if (count < 0 || count > QZSYS_HSDS_PROFILE_MAX) return QZ_ERROR_UNINTELLIGIBLE;
    w.num_vel = count;
  }
  Body<false> b(body);
  kind->read(b, w);
  if (kind->kind == QZ_DATA_DATA && std::fabs(w.depth_center) > kDepthCenterLimit) w.depth_center *= 0.01;
  if (kind->kind == QZ_DATA_DATA || kind->kind == QZ_DATA_CALIBRATE) derive_backscatter(w);
  w.year = qz::hsds::full_year(w.year);
  if (verbose >= 5)
    std::fprintf(stderr,
                 "\ndbg5  Values read in SONARCORE function <%s>\ndbg5       kind:       %d\n"
                 "dbg5       time:       %d %d %d %d %d %d\ndbg5       longitude:  %f\ndbg5       latitude:   %f\n",
                 kName, w.kind, w.year, w.month, w.day, w.hour, w.minute, w.second, w.longitude, w.latitude);
  return QZ_ERROR_NONE;
}

}  // namespace

extern "C" {

int qzr_zero_hsvrtaih(int verbose, void *data_ptr, int mode, int *error) try {
  qz::trace::called(verbose, "qzr_zero_hsvrtaih");
  if (data_ptr != nullptr) zero(*static_cast<qzsys_hsds *>(data_ptr), mode);
  *error = QZ_ERROR_NONE;
  return qz::trace::finish(verbose, "qzr_zero_hsvrtaih", QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_alm_hsvrtaih(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_hsvrtaih";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(qzsys_hsds));
  int status = QZ_MALLOCD(verbose, sizeof(qzsys_hsds), &d.work_area, error);
  if (status == QZ_SUCCESS) zero(*static_cast<qzsys_hsds *>(d.work_area), 0);
  // The own store is cleared: insert reads its scales before anything fills them.
  if (status == QZ_SUCCESS) status = qzsys_hsds_alloc(verbose, &d, &d.own_store, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_hsvrtaih(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_hsvrtaih";
  qz::trace::called(verbose, kName);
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
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_hsvrtaih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_hsvrtaih";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<qzsys_hsds *>(d.work_area);
  *error = read_record(verbose, d, w);
  d.new_error = *error;
  d.new_kind = w.kind;
  if (*error == QZ_ERROR_NONE && store_ptr != nullptr && store_ptr != &w) std::memcpy(store_ptr, &w, sizeof(w));
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", w.kind);
  return qz::trace::finish(verbose, kName, *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_hsvrtaih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_hsvrtaih";
  qz::trace::called(verbose, kName);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<qzsys_hsds *>(d.work_area);
  if (store_ptr != nullptr && store_ptr != &w) std::memcpy(&w, store_ptr, sizeof(w));
  if (verbose >= 4)
    std::fprintf(stderr, "\ndbg4  Data record kind in SONARCORE function <%s>\ndbg4       kind:       %d\n", kName,
                 w.kind);

  // The whole record is made before anything is written, so a refused
  // record leaves the file as it was.
  const Kind *kind = find_kind(w.kind);
  if (kind == nullptr) {
    *error = QZ_ERROR_BAD_WRITE_KIND;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (kind->kind == QZ_DATA_VELOCITY_PROFILE && (w.num_vel < 0 || w.num_vel > QZSYS_HSDS_PROFILE_MAX)) {
    std::fprintf(stderr, "\n%s: num_vel value %d is outside 0 to %d; record not written\n", kName, w.num_vel,
                 QZSYS_HSDS_PROFILE_MAX);
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  unsigned char record[kHeaderSize + kMaxBody] = {};
  std::memcpy(record, kSync.data(), kSync.size());
  qz::put_be<uint16_t>(record + 4, static_cast<uint16_t>(kind->kind));
  qz::put_be<uint16_t>(record + 6, static_cast<uint16_t>(kind->size));
  Body<true> b(record + kHeaderSize);
  kind->write(b, w);
  if (kind->kind == QZ_DATA_VELOCITY_PROFILE) qz::put_be<int32_t>(record + kHeaderSize + kProfileCount, w.num_vel);
  if (b.bad_field() != nullptr) {
    qz::hsds::report_range(kName, b.bad_field(), b.bad_value());
    *error = QZ_ERROR_BAD_PARAMETER;
    return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  }
  if (verbose >= 5)
    std::fprintf(stderr, "\ndbg5  Values to write in SONARCORE function <%s>\ndbg5       kind:       %d\n", kName,
                 w.kind);
  d.file_record_pos = d.file_bytes_read;
  const bool ok = qz::hsds::write_exact(d, record, kHeaderSize + kind->size);
  *error = ok ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, kName, ok ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
