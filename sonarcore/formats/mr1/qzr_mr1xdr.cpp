// Drivers of the MR1 XDR formats 61, 62 and 63: a file header with a magic,
// an object count and an annotation, then pings of a fixed header and four
// counted sections (port samples, port pixels, starboard samples, starboard
// pixels). Format 61 has no travel times: its sample groups are xtrack and
// depth, those of 62 and 63 add travel time and angle, and their ping header
// carries the nadir travel time. Format 63 has the small per-side limits.
//
// The annotation comes back as comments of 80 characters; comments written
// before the first ping are gathered into it. Its state lives in the work
// area and is released with it.
#include <rpc/xdr.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sonarcore/formats/mr1/qzr_mr1.h"
#include "sonarcore/formats/mr1/qzsys_mr1.h"
#include "sonarcore/geo/fastmath.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_zeroed_store.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

// The work record of format 61: the store's fields without travel times.
struct Mr1prhigRecord {
  // Zero after a failed read, because zero_for_read clears it and read_data sets it only on
  // success; read_format hands it on in new_kind either way. When writing, write_data branches on
  // it.
  int kind;
  int mf_magic;
  int mf_count;
  int sec;
  int usec;
  double longitude;
  double latitude;
  float course;
  float heading;
  float pressure_depth;
  // The sign doubles as a flag for the nadir beam: extract takes a negative altitude as flagged
  // and zero as no nadir value.
  float altitude;
  float pitch;
  float roll;
  float temperature;
  float pixel_spacing;
  float port_transmit[2];
  float port_gain;
  float port_pulse;
  // This count and the three like it are copied as they come and may be out of range, so code that
  // walks the arrays has to bound them first.
  int port_bath_count;
  float port_ss_offset;
  int port_ss_count;
  float stbd_transmit[2];
  float stbd_gain;
  float stbd_pulse;
  int stbd_bath_count;
  float stbd_ss_offset;
  int stbd_ss_count;
  // First of the sample arrays and the boundary used by zero_for_read: a scalar added behind it
  // would keep its value from the previous ping.
  float port_xtrack[QZSYS_MR1_BATH];
  float port_depth[QZSYS_MR1_BATH];
  float stbd_xtrack[QZSYS_MR1_BATH];
  float stbd_depth[QZSYS_MR1_BATH];
  float port_ss[QZSYS_MR1_PIXELS];
  float stbd_ss[QZSYS_MR1_PIXELS];
  // Needs room for kCommentPiece characters and a NUL, since next_comment writes both without
  // looking at the size.
  char comment[QZSYS_MR1_COMMENT];
};

constexpr int kCommentPiece = 80;  // annotation characters per comment record
// Halved because the time covers the way out and back: a range of 750 m gives 1 s.
constexpr double kHalfSoundSpeed = 750.0;  // two-way times at 1500 m/s

// Decides at compile time which fields a layout has. The test names the one record without travel
// times, so another such record type would have to be added here.
template <typename R>
constexpr bool kTravelTimes = !std::is_same_v<R, Mr1prhigRecord>;
// Taken from the record's own array, so a change of its size moves the read limit, the write limit
// and the buffer size together.
template <typename R>
constexpr int kBath = static_cast<int>(std::extent_v<decltype(R::port_depth)>);
template <typename R>
constexpr int kPixels = static_cast<int>(std::extent_v<decltype(R::port_ss)>);
// Two ints, two doubles and eight floats make 56 bytes, the nadir time adds 4 and each side 28: 56
// + 4 + 2 * 28 = 116, or 112 without the nadir time. It has to equal what ping_header walks over,
// since read_ping fetches this many bytes before decoding them.
template <typename R>
constexpr size_t kPingHeader = kTravelTimes<R> ? 116 : 112;
// Bytes per sample: four floats with travel time and angle, two without.
template <typename R>
constexpr size_t kGroup = kTravelTimes<R> ? 16 : 8;
// The largest ping that clamped counts can produce, with samples and 4-byte pixels on both sides.
// write_ping fills a buffer of this size without a check of its own.
template <typename R>
constexpr size_t kMaxPing = kPingHeader<R> + 2 * kGroup<R> * kBath<R> + 8 * kPixels<R>;

// Work area: the record plus the annotation state of the open file.
template <typename R>
struct Work {
  R rec;
  // Shared by reading and writing; it turns 1 only after the header has been read or written
  // successfully.
  int header_done;
  // Used with comment_position by reading only: annotation pieces are still due while the position
  // is below the length.
  int comment_length;
  int comment_position;
  char *annotation;        // tracked, NUL-terminated, or null
  size_t annotation_room;  // bytes of the annotation's block when writing, else 0
  // Holds one whole ping when writing. When reading, the ping header and the sections take turns
  // in it, so each has to be decoded before the next is fetched.
  unsigned char buffer[kMaxPing<R>];
};

template <typename R, typename S>
struct Format {
  using Record = R;
  using Store = S;
  int (*store_alloc)(int, void *, void **, int *);
  int (*store_free)(int, void *, void **, int *);
};

// The first two formats share a store type and differ in their work record; after a read the first
// has its travel times computed into the store.
const Format<Mr1prhigRecord, qzsys_mr1> kMr1prhig{qzsys_mr1_alloc, qzsys_mr1_deall};
const Format<qzsys_mr1, qzsys_mr1> kMr1avrta{qzsys_mr1_alloc, qzsys_mr1_deall};
const Format<qzsys_mr1b, qzsys_mr1b> kMr1bvrta{qzsys_mr1b_alloc, qzsys_mr1b_deall};

template <typename R>
void zero(R &r) {
  std::memset(&r, 0, sizeof(r));
  r.mf_magic = QZSYS_MR1_MAGIC;
}

// Before a read: the fields ahead of the sample arrays and the comment. The
// arrays are read and copied only as far as the counts reach, so what they
// held before never leaves the record.
template <typename R>
void zero_for_read(R &r) {
  // The counts lie ahead of the first sample array, so a comment record leaves here with zero
  // counts and copy_record moves no samples for it.
  std::memset(&r, 0, offsetof(R, port_xtrack));
  std::memset(r.comment, 0, sizeof(r.comment));
  r.mf_magic = QZSYS_MR1_MAGIC;
}

// Big-endian cursor serving reading and writing with one layout function.
template <bool Writing>
class Items {
 public:
  // The cursor borrows the buffer and does not check for its end: the caller has to have read the
  // bytes already, or to have clamped the counts to what kMaxPing covers.
  explicit Items(unsigned char *p) : p_(p) {}
  // The field's type sets the width in the file, 4 bytes for an int or float and 8 for a double,
  // so changing a field's type changes the file layout.
  template <typename T>
  void item(T &v) {
    if constexpr (Writing)
      qz::put_be<T>(p_, v);
    else
      v = qz::get_be<T>(p_);
    p_ += sizeof(T);
  }
  unsigned char *at() const { return p_; }

 private:
  unsigned char *p_;
};

// The order of the calls is the file layout. One function serves both directions, so reading and
// writing cannot drift apart; r is not const because the reading cursor assigns to it.
template <typename R, bool W>
void ping_header(Items<W> &b, R &r) {
  b.item(r.sec);
  b.item(r.usec);
  b.item(r.longitude);
  b.item(r.latitude);
  for (float *f : {&r.course, &r.heading, &r.pressure_depth, &r.altitude, &r.pitch, &r.roll, &r.temperature,
                   &r.pixel_spacing})
    b.item(*f);
  if constexpr (kTravelTimes<R>) b.item(r.nadir_tt);
  b.item(r.port_transmit[0]);
  b.item(r.port_transmit[1]);
  b.item(r.port_gain);
  b.item(r.port_pulse);
  b.item(r.port_bath_count);
  b.item(r.port_ss_offset);
  b.item(r.port_ss_count);
  b.item(r.stbd_transmit[0]);
  b.item(r.stbd_transmit[1]);
  b.item(r.stbd_gain);
  b.item(r.stbd_pulse);
  b.item(r.stbd_bath_count);
  b.item(r.stbd_ss_offset);
  b.item(r.stbd_ss_count);
}

// Samples are interleaved, one group per beam, rather than one array after another. n must not
// exceed the array size, which the callers ensure by clamping the count.
template <typename R, bool W>
void port_samples(Items<W> &b, R &r, int n) {
  for (int i = 0; i < n; i++) {
    b.item(r.port_xtrack[i]);
    b.item(r.port_depth[i]);
    if constexpr (kTravelTimes<R>) {
      b.item(r.port_tt[i]);
      b.item(r.port_angle[i]);
    }
  }
}

// Same group layout as port_samples; kGroup gives the size for both sides, so a field added here
// belongs there too.
template <typename R, bool W>
void stbd_samples(Items<W> &b, R &r, int n) {
  for (int i = 0; i < n; i++) {
    b.item(r.stbd_xtrack[i]);
    b.item(r.stbd_depth[i]);
    if constexpr (kTravelTimes<R>) {
      b.item(r.stbd_tt[i]);
      b.item(r.stbd_angle[i]);
    }
  }
}

template <bool W>
void pixels(Items<W> &b, float *v, int n) {
  for (int i = 0; i < n; i++) b.item(v[i]);
}

// A length of zero succeeds without touching the stream, so read_header can ask for an empty text
// or for no padding.
bool get(XDR *x, void *p, size_t n) {
  return n == 0 || XDR_GETBYTES(x, static_cast<char *>(p), static_cast<u_int>(n)) != 0;
}

// Reads and drops n bytes through `scratch`; false at the end of the data.
bool skip(XDR *x, unsigned char *scratch, size_t scratch_size, uint64_t n) {
  // The excess may be larger than the scratch buffer, so it goes in pieces: with 1000 bytes of
  // scratch, 2500 are dropped as 1000, 1000 and 500.
  while (n > 0) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(n, scratch_size));
    if (!get(x, scratch, k)) return false;
    n -= k;
  }
  return true;
}

// Bytes between the stream's position and the end of the file, or -1 when
// the file's size cannot be known.
int64_t bytes_left(qz_io_descriptor &d, XDR *x) {
  struct stat st{};
  // A pipe, for example, has no usable size. read_header then goes on without its length check and
  // depends on the reads themselves to fail.
  if (d.qzfp == nullptr || fstat(fileno(d.qzfp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size) - static_cast<int64_t>(XDR_GETPOS(x));
}

template <typename R>
int read_header(int verbose, qz_io_descriptor &d, Work<R> &w, int *error) {
  auto *x = static_cast<XDR *>(d.xdrs);
  *error = QZ_ERROR_NONE;
  unsigned char b[12];
  if (x == nullptr || !get(x, b, sizeof(b))) return *error = QZ_ERROR_READ_EOF, QZ_FAILURE;
  w.rec.mf_magic = qz::get_be<int32_t>(b);
  w.rec.mf_count = qz::get_be<int32_t>(b + 4);
  const int n = qz::get_be<int32_t>(b + 8);
  // The length is tested for a negative value before it is used as a size; a wrong magic ends the
  // read before any of the annotation is touched.
  if (n < 0 || w.rec.mf_magic != QZSYS_MR1_MAGIC) return *error = QZ_ERROR_READ_EOF, QZ_FAILURE;
  if (n == 0) return QZ_SUCCESS;
  // The length goes against the file before anything is allocated.
  const int64_t left = bytes_left(d, x);
  // An XDR string is its length, its bytes and padding up to a multiple of 4. For n = 10 that
  // makes 4 + 12 = 16 bytes which the file must still hold.
  const int64_t padded = 4 + ((static_cast<int64_t>(n) + 3) & ~int64_t{3});
  if (left >= 0 && padded > left) return *error = QZ_ERROR_READ_EOF, QZ_FAILURE;
  if (!get(x, b, 4)) return *error = QZ_ERROR_READ_EOF, QZ_FAILURE;
  const int m = qz::get_be<int32_t>(b);
  // The string's own length may be shorter than the header's but not longer, because the block
  // below is sized from n.
  if (m < 0 || m > n) return *error = QZ_ERROR_READ_EOF, QZ_FAILURE;
  void *text = nullptr;
  if (QZ_MALLOCD(verbose, static_cast<size_t>(n) + 1, &text, error) != QZ_SUCCESS) return QZ_FAILURE;
  auto *t = static_cast<char *>(text);
  // A text of 10 characters has 2 bytes of padding, one of 8 has none. They must be consumed, or
  // the first ping would be read from the wrong position.
  const size_t pad = (4 - static_cast<size_t>(m) % 4) % 4;
  unsigned char zeros[4];
  if (!get(x, t, static_cast<size_t>(m)) || !get(x, zeros, pad)) {
    // The block is not in the work area yet, so free_format could not find it; it has to be
    // released here.
    int e = QZ_ERROR_NONE;
    QZ_FREED(verbose, &text, &e);
    return *error = QZ_ERROR_READ_EOF, QZ_FAILURE;
  }
  t[m] = '\0';
  if (w.annotation != nullptr) {
    int e = QZ_ERROR_NONE;
    QZ_FREED(verbose, &w.annotation, &e);
  }
  w.annotation = t;
  return QZ_SUCCESS;
}

constexpr const char *kCountMessages[4] = {
    "Port bathymetry count exceeds SONARCORE maximum: %d %d\n",
    "Port sidescan count exceeds SONARCORE maximum: %d %d\n",
    "Starboard bathymetry count exceeds SONARCORE maximum: %d %d\n",
    "Starboard sidescan count exceeds SONARCORE maximum: %d %d\n",
};

// The header comes first because its counts give the lengths of the four sections behind it. Pings
// carry no marker or total length, so the bytes each count stands for must be consumed for the
// next ping to be found.
template <typename R>
int read_ping(int verbose, qz_io_descriptor &d, Work<R> &w, int *error) {
  auto *x = static_cast<XDR *>(d.xdrs);
  R &r = w.rec;
  unsigned char *buf = w.buffer;
  if (x == nullptr || !get(x, buf, kPingHeader<R>)) return *error = QZ_ERROR_READ_EOF, QZ_FAILURE;
  Items<false> h(buf);
  ping_header(h, r);
  // These tables, kCountMessages and the switch below share one index, which follows the order of
  // the sections in the file.
  int *counts[4] = {&r.port_bath_count, &r.port_ss_count, &r.stbd_bath_count, &r.stbd_ss_count};
  const int limits[4] = {kBath<R>, kPixels<R>, kBath<R>, kPixels<R>};
  const size_t sizes[4] = {kGroup<R>, 4, kGroup<R>, 4};
  for (int k = 0; k < 4; k++) {
    int &count = *counts[k];
    uint64_t excess = 0;
    // With a limit L and a count of L + 3 samples of 16 bytes, L samples are decoded, 48 bytes are
    // dropped and the record carries L.
    if (count > limits[k]) {
      if (verbose >= 1) std::fprintf(stderr, kCountMessages[k], count, limits[k]);
      excess = static_cast<uint64_t>(count - limits[k]);
      count = limits[k];
    }
    // A negative count is taken as an empty section and stays in the record as it is; copy_record
    // later treats it as zero for the arrays.
    if (count <= 0) continue;
    if (!get(x, buf, sizes[k] * static_cast<size_t>(count))) return *error = QZ_ERROR_READ_EOF, QZ_FAILURE;
    Items<false> b(buf);
    switch (k) {
      case 0: port_samples(b, r, count); break;
      case 1: pixels(b, r.port_ss, count); break;
      case 2: stbd_samples(b, r, count); break;
      default: pixels(b, r.stbd_ss, count); break;
    }
    // Comes after the decoding, because skipping overwrites the buffer.
    if (excess > 0 && !skip(x, buf, sizeof(w.buffer), excess * sizes[k]))
      return *error = QZ_ERROR_READ_EOF, QZ_FAILURE;
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

template <typename R>
void next_comment(Work<R> &w) {
  // An annotation of 200 characters comes out as 80, 80 and 40. The callers make sure that
  // characters are left.
  const int k = std::min(w.comment_length - w.comment_position, kCommentPiece);
  std::memcpy(w.rec.comment, w.annotation + w.comment_position, static_cast<size_t>(k));
  w.rec.comment[k] = '\0';
  w.comment_position += k;
  w.rec.kind = QZ_DATA_COMMENT;
}

template <typename R>
int read_data(int verbose, qz_io_descriptor &d, Work<R> &w, int *error) {
  zero_for_read(w.rec);
  // The first read returns the header as a comment record, with an empty comment if there is no
  // annotation. Further pieces follow one per call without touching the stream, and pings start
  // after the last piece.
  if (w.header_done == 0) {
    if (read_header(verbose, d, w, error) != QZ_SUCCESS) return QZ_FAILURE;
    w.header_done = 1;
    // Measured in the text itself, so a NUL inside it ends the annotation early.
    w.comment_length = w.annotation != nullptr ? static_cast<int>(std::strlen(w.annotation)) : 0;
    w.comment_position = 0;
    if (w.comment_length > 0)
      next_comment(w);
    else
      w.rec.kind = QZ_DATA_COMMENT;
    return QZ_SUCCESS;
  }
  if (w.comment_position < w.comment_length) {
    next_comment(w);
    *error = QZ_ERROR_NONE;
    return QZ_SUCCESS;
  }
  if (read_ping(verbose, d, w, error) != QZ_SUCCESS) return QZ_FAILURE;
  w.rec.kind = QZ_DATA_DATA;
  return QZ_SUCCESS;
}

// Field-by-field copy between a work record and a store; arrays up to the
// counts the arrays can hold.
template <typename A, typename B>
void copy_record(const A &a, B &b) {
  // Serves both directions: work record to store after a read, store to work record before a
  // write. Counts go across unchanged even when out of range; only the array copies are bounded.
  b.kind = a.kind;
  b.mf_magic = a.mf_magic;
  b.mf_count = a.mf_count;
  b.sec = a.sec;
  b.usec = a.usec;
  b.longitude = a.longitude;
  b.latitude = a.latitude;
  b.course = a.course;
  b.heading = a.heading;
  b.pressure_depth = a.pressure_depth;
  b.altitude = a.altitude;
  b.pitch = a.pitch;
  b.roll = a.roll;
  b.temperature = a.temperature;
  b.pixel_spacing = a.pixel_spacing;
  // Both types need the field. Travel times in a store are dropped on the way into a format 61
  // record, and on the way out they are left to compute_travel_times.
  if constexpr (kTravelTimes<A> && kTravelTimes<B>) b.nadir_tt = a.nadir_tt;
  std::memcpy(b.port_transmit, a.port_transmit, sizeof(b.port_transmit));
  b.port_gain = a.port_gain;
  b.port_pulse = a.port_pulse;
  b.port_bath_count = a.port_bath_count;
  b.port_ss_offset = a.port_ss_offset;
  b.port_ss_count = a.port_ss_count;
  std::memcpy(b.stbd_transmit, a.stbd_transmit, sizeof(b.stbd_transmit));
  b.stbd_gain = a.stbd_gain;
  b.stbd_pulse = a.stbd_pulse;
  b.stbd_bath_count = a.stbd_bath_count;
  b.stbd_ss_offset = a.stbd_ss_offset;
  b.stbd_ss_count = a.stbd_ss_count;
  constexpr int nb = std::min(kBath<A>, kBath<B>);
  constexpr int np = std::min(kPixels<A>, kPixels<B>);
  // With a size of 100, counts of -3, 40 and 250 copy 0, 40 and 100 elements. Target elements past
  // that keep what they held.
  const auto n = [](int count, int size) { return static_cast<size_t>(std::clamp(count, 0, size)); };
  const size_t pb = n(a.port_bath_count, nb), sb = n(a.stbd_bath_count, nb);
  std::copy_n(a.port_xtrack, pb, b.port_xtrack);
  std::copy_n(a.port_depth, pb, b.port_depth);
  std::copy_n(a.stbd_xtrack, sb, b.stbd_xtrack);
  std::copy_n(a.stbd_depth, sb, b.stbd_depth);
  if constexpr (kTravelTimes<A> && kTravelTimes<B>) {
    std::copy_n(a.port_tt, pb, b.port_tt);
    std::copy_n(a.port_angle, pb, b.port_angle);
    std::copy_n(a.stbd_tt, sb, b.stbd_tt);
    std::copy_n(a.stbd_angle, sb, b.stbd_angle);
  }
  std::copy_n(a.port_ss, n(a.port_ss_count, np), b.port_ss);
  std::copy_n(a.stbd_ss, n(a.stbd_ss_count, np), b.stbd_ss);
  std::memcpy(b.comment, a.comment, sizeof(b.comment));
}

// Travel times and angles of format 61 samples from depth and distance; a
// sample at the sonar's own depth has neither. Both are worked out for every
// sample and then kept or not; call-free and, without trapping maths in
// this file, branch-free, so the loop vectorises.
__attribute__((target_clones("avx2", "default"))) void sample_geometry(const float *xtrack, const float *depth, int n,
                                                                       float sign, double pressure_depth, float *tt,
                                                                       float *angle) {
  for (int i = 0; i < n; i++) {
    const double x = sign * xtrack[i];
    // The sign of a depth is only its flag, so the magnitude counts. Depth 800 at a pressure depth
    // of 200 gives dz = 600; with 450 across, the range is 750 and the time 1 s.
    const double dz = std::fabs(static_cast<double>(depth[i])) - pressure_depth;
    const double a = qz::geo::atan2_deg(x, std::fabs(dz));
    const double t = std::sqrt(x * x + dz * dz) / kHalfSoundSpeed;
    // A null sample has depth zero and still gets values here when pressure_depth is not zero;
    // ttimes tests the depth and leaves them out.
    const bool held = dz != 0.0;
    angle[i] = held ? static_cast<float>(a) : 0.0f;
    tt[i] = held ? static_cast<float>(t) : 0.0f;
  }
}

// Has to run after copy_record, whose counts, depths and altitude it uses. Comment records pass
// through as well: their counts and altitude are zero, so they get no samples and a nadir time of
// zero.
void compute_travel_times(qzsys_mr1 &s) {
  sample_geometry(s.port_xtrack, s.port_depth, std::clamp(s.port_bath_count, 0, QZSYS_MR1_BATH), -1.0f,
                  s.pressure_depth, s.port_tt, s.port_angle);
  // The path is straight down, so the altitude is the range: 1500 m gives 2 s.
  s.nadir_tt = static_cast<float>(std::fabs(static_cast<double>(s.altitude)) / kHalfSoundSpeed);
  sample_geometry(s.stbd_xtrack, s.stbd_depth, std::clamp(s.stbd_bath_count, 0, QZSYS_MR1_BATH), 1.0f,
                  s.pressure_depth, s.stbd_tt, s.stbd_angle);
}

template <typename R>
int write_header(qz_io_descriptor &d, Work<R> &w, int *error) {
  auto *x = static_cast<XDR *>(d.xdrs);
  const size_t n = w.annotation != nullptr ? std::strlen(w.annotation) : 0;
  const size_t pad = (4 - n % 4) % 4;
  unsigned char b[16] = {};
  // Always the magic the readers accept, whatever the store held.
  qz::put_be<int32_t>(b, QZSYS_MR1_MAGIC);
  qz::put_be<int32_t>(b + 4, w.rec.mf_count);
  qz::put_be<int32_t>(b + 8, static_cast<int32_t>(n));
  // The length goes out twice, as the header's own field and as the XDR string's length;
  // read_header refuses a second one larger than the first.
  qz::put_be<int32_t>(b + 12, static_cast<int32_t>(n));
  const unsigned char zeros[4] = {};
  // Without an annotation the header ends after 12 bytes, which is where read_header stops for a
  // length of zero. With 10 characters it takes 16 + 10 + 2 = 28 bytes.
  const bool ok = x != nullptr && XDR_PUTBYTES(x, reinterpret_cast<char *>(b), n > 0 ? 16 : 12) != 0 &&
                  (n == 0 || (XDR_PUTBYTES(x, w.annotation, static_cast<u_int>(n)) != 0 &&
                              (pad == 0 || XDR_PUTBYTES(x, reinterpret_cast<const char *>(zeros), pad) != 0)));
  *error = ok ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  return ok ? QZ_SUCCESS : QZ_FAILURE;
}

// Writes a ping; counts above the arrays go out as the arrays' sizes so the
// file stays in step with the values written.
template <typename R>
int write_ping(qz_io_descriptor &d, Work<R> &w, int *error) {
  auto *x = static_cast<XDR *>(d.xdrs);
  R &r = w.rec;
  // Done before ping_header puts the counts into the file, and needed for the buffer, which has
  // room for just this many samples. A negative count goes out with no samples behind it, and
  // read_ping takes it as empty.
  r.port_bath_count = std::min(r.port_bath_count, kBath<R>);
  r.stbd_bath_count = std::min(r.stbd_bath_count, kBath<R>);
  r.port_ss_count = std::min(r.port_ss_count, kPixels<R>);
  r.stbd_ss_count = std::min(r.stbd_ss_count, kPixels<R>);
  Items<true> b(w.buffer);
  ping_header(b, r);
  port_samples(b, r, r.port_bath_count);
  pixels(b, r.port_ss, r.port_ss_count);
  stbd_samples(b, r, r.stbd_bath_count);
  pixels(b, r.stbd_ss, r.stbd_ss_count);
  // A format 61 ping with 2 port samples, 3 port pixels and nothing to starboard takes 112 + 16 +
  // 12 = 140 bytes.
  const auto size = static_cast<u_int>(b.at() - w.buffer);
  const bool ok = x != nullptr && XDR_PUTBYTES(x, reinterpret_cast<char *>(w.buffer), size) != 0;
  *error = ok ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  return ok ? QZ_SUCCESS : QZ_FAILURE;
}

template <typename R>
int write_data(int verbose, qz_io_descriptor &d, Work<R> &w, int *error) {
  // Once the header is out its annotation cannot grow any more, so a comment after the first ping
  // is refused.
  if (w.header_done == 1) {
    if (w.rec.kind != QZ_DATA_DATA) return *error = QZ_ERROR_BAD_WRITE_KIND, QZ_FAILURE;
    return write_ping(d, w, error);
  }
  if (w.rec.kind == QZ_DATA_COMMENT) {
    const size_t old = w.annotation != nullptr ? std::strlen(w.annotation) : 0;
    // Bounded by the array, so a comment without a NUL is taken at its full size.
    const size_t add = strnlen(w.rec.comment, sizeof(w.rec.comment));
    // The block grows by doubling: a new block per comment copied the whole
    // annotation again for each.
    if (w.annotation == nullptr || old + add + 1 > w.annotation_room) {
      // Comments of 60 characters need 61, 121, 181 and 241 bytes in turn. The block becomes 61,
      // 122 and 244 bytes, and the fourth comment fits without a new one.
      const size_t room = std::max(old + add + 1, 2 * w.annotation_room);
      void *text = w.annotation;
      if (QZ_REALLOCD(verbose, room, &text, error) != QZ_SUCCESS) return QZ_FAILURE;
      w.annotation = static_cast<char *>(text);
      w.annotation_room = room;
    }
    std::memcpy(w.annotation + old, w.rec.comment, add);
    // Comments are joined without a separator, so two of 50 characters are read back as one of 80
    // and one of 20.
    w.annotation[old + add] = '\0';
    *error = QZ_ERROR_NONE;
    return QZ_SUCCESS;
  }
  // The header waits for the first ping because it holds the annotation's length, which is final
  // only now.
  if (write_header(d, w, error) != QZ_SUCCESS) return QZ_FAILURE;
  w.header_done = 1;
  return write_ping(d, w, error);
}

template <typename F>
int alloc_format(int verbose, void *sonarcore_ptr, const F &f, const char *name, int *error) {
  using R = typename F::Record;
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Work<R>));
  // A whole record and a ping's bytes: taken zeroed, not cleared here.
  d.work_area = qz::zeroed_store<sizeof(Work<R>)>();
  int status = d.work_area != nullptr ? QZ_SUCCESS : QZ_FAILURE;
  *error = d.work_area != nullptr ? QZ_ERROR_NONE : QZ_ERROR_NO_MEMORY;
  if (status == QZ_SUCCESS) {
    // The zeroed block is also the starting state for reading and writing: header not done, no
    // annotation, no room.
    auto &w = *static_cast<Work<R> *>(d.work_area);
    w.rec.mf_magic = QZSYS_MR1_MAGIC;
    status = f.store_alloc(verbose, &d, &d.own_store, error);
  }
  return qz::trace::finish(verbose, name, status, error);
}

template <typename F>
int free_format(int verbose, void *sonarcore_ptr, const F &f, const char *name, int *error) {
  using R = typename F::Record;
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  int e = QZ_ERROR_NONE;
  if (d.work_area != nullptr) {
    auto &w = *static_cast<Work<R> *>(d.work_area);
    // The annotation goes first, since the pointer to it lies in the work area released next. A
    // failure does not stop the later steps.
    if (w.annotation != nullptr && QZ_FREED(verbose, &w.annotation, &e) != QZ_SUCCESS) status = QZ_FAILURE;
    if (!qz::release_zeroed_store<sizeof(Work<R>)>(d.work_area)) {
      e = QZ_ERROR_BAD_DESCRIPTOR;
      status = QZ_FAILURE;
    }
    d.work_area = nullptr;
  }
  d.work_area_size = 0;
  if (d.own_store != nullptr && f.store_free(verbose, &d, &d.own_store, &e) != QZ_SUCCESS) status = QZ_FAILURE;
  if (status != QZ_SUCCESS) *error = e;
  return qz::trace::finish(verbose, name, status, error);
}

template <typename F>
int read_format(int verbose, void *sonarcore_ptr, void *store_ptr, const F &, const char *name, int *error) {
  using R = typename F::Record;
  using S = typename F::Store;
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<Work<R> *>(d.work_area);
  const int status = read_data(verbose, d, w, error);
  // Set after failures too, so the descriptor reflects the latest read; the store is changed only
  // by a successful one.
  d.new_error = *error;
  d.new_kind = w.rec.kind;
  if (status == QZ_SUCCESS && store_ptr != nullptr) {
    auto &s = *static_cast<S *>(store_ptr);
    copy_record(w.rec, s);
    if constexpr (!kTravelTimes<R>) compute_travel_times(s);
  }
  return qz::trace::finish(verbose, name, status, error);
}

template <typename F>
int write_format(int verbose, void *sonarcore_ptr, void *store_ptr, const F &, const char *name, int *error) {
  using R = typename F::Record;
  using S = typename F::Store;
  qz::trace::called(verbose, name);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<Work<R> *>(d.work_area);
  // Without a store, the work record goes out with what it already holds.
  if (store_ptr != nullptr) copy_record(*static_cast<const S *>(store_ptr), w.rec);
  const int status = write_data(verbose, d, w, error);
  return qz::trace::finish(verbose, name, status, error);
}

}  // namespace

// Generates the five entry points of a format. The zero function casts its data to the work
// record, not the store, and for format 61 these are different structs. Each body is a function
// try block whose handler comes from QZ_ENTRY_CATCH.
#define QZR_MR1XDR_FUNCTIONS(fmt, format)                                                                  \
  int qzr_zero_##fmt(int verbose, void *data_ptr, int *error) try {                                        \
    using R = std::remove_cvref_t<decltype(format)>::Record;                                               \
    if (data_ptr != nullptr) zero(*static_cast<R *>(data_ptr));                                            \
    *error = QZ_ERROR_NONE;                                                                                \
    return qz::trace::finish(verbose, "qzr_zero_" #fmt, QZ_SUCCESS, error);                                \
  }                                                                                                        \
  QZ_ENTRY_CATCH(error)                                                                                    \
  int qzr_alm_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                                    \
    return alloc_format(verbose, sonarcore_ptr, format, "qzr_alm_" #fmt, error);                           \
  }                                                                                                        \
  QZ_ENTRY_CATCH(error)                                                                                    \
  int qzr_dem_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                                    \
    return free_format(verbose, sonarcore_ptr, format, "qzr_dem_" #fmt, error);                           \
  }                                                                                                        \
  QZ_ENTRY_CATCH(error)                                                                                    \
  int qzr_rt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {                    \
    return read_format(verbose, sonarcore_ptr, store_ptr, format, "qzr_rt_" #fmt, error);                 \
  }                                                                                                        \
  QZ_ENTRY_CATCH(error)                                                                                    \
  int qzr_wt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {                    \
    return write_format(verbose, sonarcore_ptr, store_ptr, format, "qzr_wt_" #fmt, error);                 \
  }                                                                                                        \
  QZ_ENTRY_CATCH(error)

extern "C" {
QZR_MR1XDR_FUNCTIONS(mr1prhig, kMr1prhig)
QZR_MR1XDR_FUNCTIONS(mr1avrta, kMr1avrta)
QZR_MR1XDR_FUNCTIONS(mr1bvrta, kMr1bvrta)
}
