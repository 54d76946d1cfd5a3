// Drivers of the Hydrosweep MD formats 101 (raw) and 102 (processed): XDR
// records of a 64-byte header and a body chosen by `transid`, read and
// written through the descriptor's XDR stream. The two formats differ only
// in the rows of kFormats.
//
// Every item is big-endian: integers 4 bytes, doubles 8, and each character
// one 4-byte item holding it in its low byte. Header: 4 chars scsid ("DXT"
// and any character), 4 chars scsart, scslng, scsext, scsblcnt, double
// scsres1, transid, double reftime. Bodies (bytes): 1 raw ping 980, 2
// navigation 56, 3 event 340, 4 beam angles 324, 5 profile 320, 6 start or
// stop 376, 7 comment 512, 8 processed ping 1644; their items are listed in
// the layout functions below, in file order.
#include <rpc/xdr.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/hydrosweep/hsds_internal.hpp"
#include "sonarcore/formats/hydrosweep/qzr_hydrosweep.h"
#include "sonarcore/formats/hydrosweep/qzsys_hsmd.h"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr int kBeams = QZSYS_HSMD_BEAMS;
constexpr int kPixels = QZSYS_HSMD_PIXELS;
constexpr int kAtt = QZSYS_HSMD_ATTITUDES;
constexpr int kProfile = QZSYS_HSMD_PROFILE;
constexpr size_t kItem = 4;
constexpr size_t kLabelSize = 4 * kItem;
constexpr size_t kHeaderSize = 64;
constexpr size_t kMaxBody = 1644;
constexpr int kSpfbLimit = 65535;
constexpr double kDegToRad = 0.017453292519943295;

// State kept in the descriptor's saved values.
constexpr int kSaveHeaders = 0;       // headers read that are not comments
constexpr int kSaveFirstReftime = 0;  // save_value: reftime of the first of them

enum Transid { kRaw = 1, kNav = 2, kEvent = 3, kAngles = 4, kProfileRecord = 5, kStartStop = 6, kComment = 7, kProcessed = 8 };

constexpr std::array<size_t, 9> kBodySize = {0, 980, 56, 340, 324, 320, 376, 512, 1644};
constexpr std::array<int, 9> kKindOf = {0,  QZ_DATA_DATA,  QZ_DATA_NAV,     QZ_DATA_EVENT, QZ_DATA_ANGLE,
                                        QZ_DATA_VELOCITY_PROFILE, QZ_DATA_START, QZ_DATA_COMMENT, QZ_DATA_DATA};

// Beam angles a descriptor starts with, degrees from vertical, beam 0 first.
constexpr double kStartAngles[kBeams] = {
    0.0,    4.395,  8.74,   12.991, 17.095, 21.028, 24.769, 28.295, 31.597, 34.684, 37.562, 40.226, 42.698, 44.989,
    47.115, 49.076, 50.9,   52.586, 54.152, 55.613, 56.97,  58.233, 59.414, 60.518, 61.551, 62.518, 63.43,  65.028,
    66.462, 67.742, 68.901, 69.95,  70.9,   71.768, 72.565, 73.295, 73.965, 74.592, 75.168, 75.701};

// What formats 101 and 102 do differently.
struct Format {
  int survey_transid;  // the type survey records are written as
  bool interpolate_only_unplaced;
};
constexpr Format kHsmdaraw{kRaw, false};
constexpr Format kHsmdvrih{kProcessed, true};

// Sequential cursor over a body or header, reading it into the work area or
// writing the work area into it: one layout function per record serves both.
template <bool Writing>
class Items {
 public:
  explicit Items(unsigned char *p) : p_(p) {}
  void i32(int &v) {
    if constexpr (Writing)
      qz::put_be<int32_t>(p_, v);
    else
      v = qz::get_be<int32_t>(p_);
    p_ += 4;
  }
  void f64(double &v) {
    if constexpr (Writing)
      qz::put_be<double>(p_, v);
    else
      v = qz::get_be<double>(p_);
    p_ += 8;
  }
  void i32s(int *v, int n) {
    for (int i = 0; i < n; i++) i32(v[i]);
  }
  void f64s(double *v, int n) {
    for (int i = 0; i < n; i++) f64(v[i]);
  }
  // Characters, one item each: written as a signed byte, read by its low byte.
  template <typename C>
  void chars(C *v, int n) {
    if constexpr (Writing) {
      for (int i = 0; i < n; i++, p_ += 4) qz::put_be<int32_t>(p_, static_cast<int8_t>(v[i]));
    } else {
      // Indexed from a local pointer, so the 160 sidescan items vectorise.
      const unsigned char *q = p_;
      for (int i = 0; i < n; i++) v[i] = static_cast<C>(q[4 * i + 3]);
      p_ += 4 * static_cast<size_t>(n);
    }
  }

 private:
  unsigned char *p_;
};

template <bool W>
void header_items(Items<W> &b, qzsys_hsmd &s) {
  b.chars(s.scsid, 4);
  b.chars(s.scsart, 4);
  b.i32(s.scslng);
  b.i32(s.scsext);
  b.i32(s.scsblcnt);
  b.f64(s.scsres1);
  b.i32(s.transid);
  b.f64(s.reftime);
}

template <bool W>
void attitude_items(Items<W> &b, qzsys_hsmd &s) {
  b.f64(s.heading_tx);
  b.f64s(s.heading_rx, kAtt);
  b.f64(s.roll_tx);
  b.f64s(s.roll_rx, kAtt);
  b.f64(s.pitch_tx);
  b.f64s(s.pitch_rx, kAtt);
}

template <bool W>
void raw_body(Items<W> &b, qzsys_hsmd &s) {
  b.f64(s.ckeel);
  b.f64(s.cmean);
  b.i32(s.Port);
  b.i32(s.noho);
  b.i32(s.skals);
  b.i32s(s.spfb, kBeams);
  b.f64(s.ss_range);
  b.chars(s.ampl, kPixels);
  attitude_items(b, s);
}

template <bool W>
void processed_body(Items<W> &b, qzsys_hsmd &s) {
  b.f64(s.ping_time);
  b.f64(s.lon);
  b.f64(s.lat);
  b.f64(s.ckeel);
  b.f64(s.cmean);
  b.i32(s.Port);
  b.i32(s.noho);
  b.i32(s.skals);
  b.i32s(s.spfb, kBeams);
  b.f64s(s.depth, kBeams);
  b.f64s(s.distance, kBeams);
  b.f64(s.ss_range);
  b.chars(s.ampl, kPixels);
  attitude_items(b, s);
}

// Latitude before longitude here.
template <bool W>
void nav_body(Items<W> &b, qzsys_hsmd &s) {
  b.i32(s.navid);
  b.i32(s.year);
  b.i32(s.month);
  b.i32(s.day);
  b.i32(s.hour);
  b.i32(s.minute);
  b.f64(s.millisec);
  b.f64(s.lat);
  b.f64(s.lon);
  b.chars(s.pos_sens, 2);
}

template <bool W>
void event_body(Items<W> &b, qzsys_hsmd &s) {
  b.i32(s.evid);
  b.chars(s.evtxt, QZSYS_HSMD_EVENT_LENGTH);
}

template <bool W>
void angle_body(Items<W> &b, qzsys_hsmd &s) {
  b.i32(s.noho);
  b.f64s(s.angle, kBeams);
}

template <bool W>
void profile_body(Items<W> &b, qzsys_hsmd &s) {
  for (int i = 0; i < kProfile; i++) {
    b.f64(s.vel_depth[i]);
    b.f64(s.velocity[i]);
  }
}

template <bool W>
void start_stop_body(Items<W> &b, qzsys_hsmd &s) {
  b.f64(s.datuhr);
  b.chars(s.mksysint, 8);
  b.chars(s.mktext, QZSYS_HSMD_EVENT_LENGTH);
}

template <bool W>
void comment_body(Items<W> &b, qzsys_hsmd &s) {
  b.chars(s.comment, QZSYS_HSMD_COMMENT_LENGTH);
}

template <bool W>
void body_items(Items<W> &b, qzsys_hsmd &s) {
  switch (s.transid) {
    case kRaw: raw_body(b, s); break;
    case kNav: nav_body(b, s); break;
    case kEvent: event_body(b, s); break;
    case kAngles: angle_body(b, s); break;
    case kProfileRecord: profile_body(b, s); break;
    case kStartStop: start_stop_body(b, s); break;
    case kComment: comment_body(b, s); break;
    case kProcessed: processed_body(b, s); break;
    default: break;
  }
}

bool known(int transid) {
  return transid >= kRaw && transid <= kProcessed;
}

// Start values of a work area: the time base unknown, the start angles.
void zero(qzsys_hsmd &w) {
  std::memset(&w, 0, sizeof(w));
  w.reftime = -1.0;
  w.datuhr = -1.0;
  std::memcpy(w.angle, kStartAngles, sizeof(w.angle));
}

// The calendar fields of time_d.
void set_time(qzsys_hsmd &w, double time_d) {
  int time_i[7] = {};
  qz_get_date(0, time_d, time_i);
  w.year = time_i[0];
  w.month = time_i[1];
  w.day = time_i[2];
  w.hour = time_i[3];
  w.minute = time_i[4];
  w.second = time_i[5];
  w.millisecond = time_i[6] / 1000;
}

double record_time(const qzsys_hsmd &w) {
  const int time_i[7] = {w.year, w.month, w.day, w.hour, w.minute, w.second, w.millisecond * 1000};
  double time_d = 0.0;
  qz_get_time(0, time_i, &time_d);
  return time_d;
}

// The beam angles change only with an angle record, so the cosine and
// tangent of each are kept with the angle they belong to.
struct AngleTerms {
  double angle[kBeams];
  double cos[kBeams], tan[kBeams];
  AngleTerms() {
    for (int i = 0; i < kBeams; i++) set(i, 0.0);
  }
  void set(int i, double angle_deg) {
    const double a = angle_deg * kDegToRad;
    angle[i] = angle_deg;
    cos[i] = std::cos(a);
    tan[i] = std::tan(a);
  }
};

// Depths and across-track distances of every beam; travel times out of range
// are cleared. Signs flip through the sign bit, so the loop has no branch
// and vectorises.
__attribute__((target_clones("avx2", "default"))) void beam_depths(int *__restrict spfb,
                                                                   const double *__restrict cosine,
                                                                   const double *__restrict tangent, double unit,
                                                                   double cmean, bool port, double *__restrict depth,
                                                                   double *__restrict distance) {
  constexpr uint64_t kSign = uint64_t{1} << 63;
  const uint64_t side = port ? kSign : 0;
  for (int i = 0; i < kBeams; i++) {
    // Inside the limits when spfb + limit lies in [0, 2 limit]; masked, not
    // selected, or the conversion below is moved into a branch.
    const bool inside = static_cast<uint32_t>(spfb[i]) + uint32_t{kSpfbLimit} <= uint32_t{2 * kSpfbLimit};
    const int t = spfb[i] & -static_cast<int>(inside);
    spfb[i] = t;
    const double r = std::fabs(t * unit) * 0.5 * cmean;
    const double z = r * cosine[i];
    const double x = tangent[i] * z;
    depth[i] = std::bit_cast<double>(std::bit_cast<uint64_t>(z) ^ (static_cast<uint64_t>(t < 0) << 63));
    distance[i] = std::bit_cast<double>(std::bit_cast<uint64_t>(x) ^ side);
  }
}

// Depths and across-track distances from the travel times and beam angles.
void raw_depths(qzsys_hsmd &w) {
  thread_local AngleTerms terms;
  // Compared bit for bit: -0 keeps its own tangent, and a NaN angle matches itself.
  if (std::memcmp(terms.angle, w.angle, sizeof(w.angle)) != 0)
    for (int i = 0; i < kBeams; i++)
      if (std::memcmp(&terms.angle[i], &w.angle[i], sizeof(double)) != 0) terms.set(i, w.angle[i]);
  const double unit = w.skals == 0 ? 1.5e-5 : 1.5e-4;
  beam_depths(w.spfb, terms.cos, terms.tan, unit, w.cmean, w.Port == -1, w.depth, w.distance);
}

struct Stream {
  qz_io_descriptor &d;
  XDR *x;
  bool get(void *buffer, size_t n) {
    if (x == nullptr) return false;
    const bool ok = XDR_GETBYTES(x, static_cast<char *>(buffer), static_cast<u_int>(n)) != 0;
    if (ok) qz::count_on(d.file_bytes_read, static_cast<long long>(n));
    return ok;
  }
};

// Finds the next label, four character items of which the first three are
// "DXT"; false at the end of the data. The window slides byte by byte, so
// junk of any length cannot leave the reader out of step with the items.
bool find_label(Stream &in, std::array<unsigned char, kLabelSize> &label) {
  if (!in.get(label.data(), label.size())) return false;
  const auto scan = qz::frame_scan(label, [&](unsigned char &b) { return in.get(&b, 1); },
                                   [](const auto &w) { return w[3] == 'D' && w[7] == 'X' && w[11] == 'T'; });
  return scan.found;
}

// The offset of the record being read, whole past 2 GB where its count has
// wrapped. A short XDR read takes bytes from the stream but counts none, so
// the stream's position leads the count: the offset is the one just below
// it with the count's low 32 bits.
long record_offset(const qz_io_descriptor &d) {
  const long long at = d.qzfp != nullptr ? static_cast<long long>(ftello(d.qzfp)) : -1;
  const int now = at < 0 ? d.file_bytes_read : static_cast<int>(static_cast<uint32_t>(at));
  return static_cast<long>(qz::stream_offset(d.qzfp, now, d.file_record_pos));
}

// Reads one record into the work area; the error, 0 for a whole record.
int read_record(qz_io_descriptor &d, qzsys_hsmd &w) {
  Stream in{d, static_cast<XDR *>(d.xdrs)};
  d.file_record_pos = d.file_bytes_read;
  std::array<unsigned char, kLabelSize> label{};
  if (!find_label(in, label)) return QZ_ERROR_READ_EOF;
  int cut = QZ_ERROR_NONE;
  const qz::FrameWatch watch(
      "qzr_hsmd_rd_data", "record", [&] { return record_offset(d); }, [&] { return cut != QZ_ERROR_NONE; });
  unsigned char buffer[kHeaderSize + kMaxBody];
  std::memcpy(buffer, label.data(), label.size());
  if (!in.get(buffer + kLabelSize, kHeaderSize - kLabelSize)) return cut = QZ_ERROR_READ_EOF;
  Items<false> header(buffer);
  header_items(header, w);
  if (w.transid != kComment && ++d.save_int[kSaveHeaders] == 1) d.save_value[kSaveFirstReftime].d = w.reftime;
  if (!known(w.transid)) return QZ_ERROR_UNINTELLIGIBLE;  // the next read looks for the next label
  if (w.transid != kStartStop) w.kind = kKindOf[static_cast<size_t>(w.transid)];
  unsigned char *body = buffer + kHeaderSize;
  if (!in.get(body, kBodySize[static_cast<size_t>(w.transid)])) return cut = QZ_ERROR_READ_EOF;
  Items<false> items(body);
  body_items(items, w);
  switch (w.transid) {
    case kRaw: raw_depths(w); break;
    case kNav: {
      w.year = w.year < 62 ? 2000 + w.year : w.year < 100 ? 1900 + w.year : w.year;
      w.second = qz::trunc_to<int>(w.millisec);
      w.millisecond = qz::trunc_to<int>((w.millisec - w.second) * 1000.0);
      break;
    }
    case kProfileRecord: w.vel_count = kProfile; break;
    case kStartStop: w.kind = std::memcmp(w.mksysint, "STOP", 4) == 0 ? QZ_DATA_STOP : QZ_DATA_START; break;
    case kProcessed: set_time(w, w.ping_time); break;
    default: break;
  }
  if (w.transid <= kStartStop) set_time(w, w.reftime - d.save_value[kSaveFirstReftime].d + w.datuhr);
  return QZ_ERROR_NONE;
}

int alloc_hsmd(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(qzsys_hsmd));
  for (int i = 0; i <= 6; i++) d.save_int[i] = 0;
  d.save_value[kSaveFirstReftime].d = 0.0;
  // The work area starts from the start angles: nothing another file read
  // before changes the depths of this one.
  int status = qzsys_hsmd_alloc(verbose, &d, &d.work_area, error);
  if (status == QZ_SUCCESS) zero(*static_cast<qzsys_hsmd *>(d.work_area));
  if (status == QZ_SUCCESS) status = qzsys_hsmd_alloc(verbose, &d, &d.own_store, error);
  if (status != QZ_SUCCESS) *error = QZ_ERROR_NO_MEMORY;
  return qz::trace::finish(verbose, name, status, error);
}

int free_hsmd(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  int e = QZ_ERROR_NONE;
  if (d.work_area != nullptr && qzsys_hsmd_deall(verbose, &d, &d.work_area, &e) != QZ_SUCCESS) status = QZ_FAILURE;
  d.work_area_size = 0;
  if (d.own_store != nullptr && qzsys_hsmd_deall(verbose, &d, &d.own_store, &e) != QZ_SUCCESS) status = QZ_FAILURE;
  if (status != QZ_SUCCESS) *error = e;
  return qz::trace::finish(verbose, name, status, error);
}

int read_hsmd(int verbose, void *sonarcore_ptr, void *store_ptr, const Format &f, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<qzsys_hsmd *>(d.work_area);
  *error = read_record(d, w);
  d.new_error = *error;
  d.new_kind = w.kind;
  if (*error != QZ_ERROR_NONE) return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  if (w.kind == QZ_DATA_NAV) {
    // A fix the list cannot keep fails the record: later pings would be
    // placed without it.
    if (qz_navint_add(verbose, &d, record_time(w), w.lon, w.lat, error) != QZ_SUCCESS)
      return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  } else if (w.kind == QZ_DATA_DATA && d.nfix >= 1 &&
             (!f.interpolate_only_unplaced || (w.lon == 0.0 && w.lat == 0.0))) {
    int e = QZ_ERROR_NONE;
    qz_navint_interp(verbose, &d, record_time(w), w.heading_tx, 0.0, &w.lon, &w.lat, &w.speed, &e);
  }
  if (store_ptr != nullptr && store_ptr != &w) std::memcpy(store_ptr, &w, sizeof(w));
  if (verbose >= 2) std::fprintf(stderr, "dbg2       kind:       %d\n", w.kind);
  return qz::trace::finish(verbose, name, QZ_SUCCESS, error);
}

int write_hsmd(int verbose, void *sonarcore_ptr, void *store_ptr, const Format &f, const char *name, int *error) {
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<qzsys_hsmd *>(d.work_area);
  if (store_ptr != nullptr && store_ptr != &w) std::memcpy(&w, store_ptr, sizeof(w));
  if (w.transid == kRaw || w.transid == kProcessed) w.transid = f.survey_transid;
  // Checked before anything is written: a header without its body would
  // leave a broken record in the file.
  if (!known(w.transid)) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    return qz::trace::finish(verbose, name, QZ_FAILURE, error);
  }
  if (w.transid == kRaw || w.transid == kProcessed) {
    // A travel time carries the flag state of its edited depth. The lowest
    // integer has no opposite: it becomes the highest.
    for (int i = 0; i < kBeams; i++)
      if ((w.depth[i] < 0.0 && w.spfb[i] > 0) || (w.depth[i] > 0.0 && w.spfb[i] < 0))
        w.spfb[i] = w.spfb[i] == INT32_MIN ? INT32_MAX : -w.spfb[i];
  } else if (w.transid == kNav) {
    w.year %= 100;
  } else if (w.transid == kProfileRecord) {
    w.vel_count = kProfile;
  }
  unsigned char buffer[kHeaderSize + kMaxBody];
  Items<true> header(buffer);
  header_items(header, w);
  Items<true> items(buffer + kHeaderSize);
  body_items(items, w);
  const size_t size = kHeaderSize + kBodySize[static_cast<size_t>(w.transid)];
  auto *x = static_cast<XDR *>(d.xdrs);
  d.file_record_pos = d.file_bytes_read;
  const bool ok = x != nullptr && XDR_PUTBYTES(x, reinterpret_cast<const char *>(buffer), static_cast<u_int>(size)) != 0;
  if (ok) qz::count_on(d.file_bytes_read, static_cast<long long>(size));
  *error = ok ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, name, ok ? QZ_SUCCESS : QZ_FAILURE, error);
}

}  // namespace

#define QZR_HSMD_FUNCTIONS(fmt, format)                                                          \
  int qzr_zero_##fmt(int verbose, void *data_ptr, int *error) try {                              \
    qz::trace::called(verbose, "qzr_zero_" #fmt);                                                \
    if (data_ptr != nullptr) zero(*static_cast<qzsys_hsmd *>(data_ptr));                         \
    *error = QZ_ERROR_NONE;                                                                      \
    return qz::trace::finish(verbose, "qzr_zero_" #fmt, QZ_SUCCESS, error);                      \
  }                                                                                              \
  QZ_ENTRY_CATCH(error)                                                                          \
  int qzr_alm_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                          \
    return alloc_hsmd(verbose, sonarcore_ptr, "qzr_alm_" #fmt, error);                           \
  }                                                                                              \
  QZ_ENTRY_CATCH(error)                                                                          \
  int qzr_dem_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                          \
    return free_hsmd(verbose, sonarcore_ptr, "qzr_dem_" #fmt, error);                            \
  }                                                                                              \
  QZ_ENTRY_CATCH(error)                                                                          \
  int qzr_rt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {          \
    return read_hsmd(verbose, sonarcore_ptr, store_ptr, format, "qzr_rt_" #fmt, error);          \
  }                                                                                              \
  QZ_ENTRY_CATCH(error)                                                                          \
  int qzr_wt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {          \
    return write_hsmd(verbose, sonarcore_ptr, store_ptr, format, "qzr_wt_" #fmt, error);         \
  }                                                                                              \
  QZ_ENTRY_CATCH(error)

extern "C" {
QZR_HSMD_FUNCTIONS(hsmdaraw, kHsmdaraw)
QZR_HSMD_FUNCTIONS(hsmdvrih, kHsmdvrih)
}
