// Format 131 driver: MSTIFF sidescan files (read only), a TIFF variant whose
// tag directory points at the blocks of the file. Little-endian throughout.
//
//   0  "MSTL"   4  int32 directory offset
//   directory: int16 count (at most 85), then 12-byte entries
//              int16 tag, int16 type, int32 count, int32 value/offset
//   tags: 258 bits per pixel, 259 pings, 260 samples per channel (N),
//         262/285 time reference (22-byte broken-down / 12-byte date form),
//         263/299 left channel, 264/300 right channel,
//         265/292/298 ping table (10/12/44-byte entries),
//         266 fixes, 267/282 (64-byte), 275/293 (76), 297 (80) and 308 (80,
//         own heading at 28) navigation table
//   ping entry: int32 ping time (ms), int16 range code, [int16 frequency
//         code], int16 range delay and altitude in samples
//   fix: int32 time (ms), float32 latitude and longitude (minutes of arc),
//         speed, course at 16, heading at 28 (tag 308)
//   channel block: N bytes per ping, nearest sample first
//
// The file is read by position: the blocks of each ping are taken from
// windows of the file kept in the work area, so reading in ping order costs
// one read per window rather than per ping.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "sonarcore/formats/mstiff/qzr_mstiffss.h"
#include "sonarcore/formats/mstiff/qzsys_mstiff.h"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_zeroed_store.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr int kDirectoryMax = 85;
constexpr int kSamplesMax = QZSYS_MSTIFF_PIXELS / 2;
constexpr size_t kWindowSize = 64 * 1024;

// save_int slots and save_value slot of the reading state.
enum Save {
  kPingCounter = 0,
  kBitsPerPixel,
  kPings,
  kSamples,
  kLeftOffset,
  kRightOffset,
  kPingTableOffset,
  kPingTableTag,
  kFixes,
  kFixInUse,
  kNavTableOffset,
  kNavTableTag,
  kRefWindowsTime,
};
constexpr int kSaveCorrTime = 0;

// The roles of the directory's tags.
enum class Role { None, BitsPerPixel, Pings, Samples, TimeRef, Left, Right, PingTable, Fixes, NavTable };
struct TagRole {
  int tag;
  Role role;
  int size;  // entry or block size of a table tag
};
constexpr TagRole kTags[] = {
    {258, Role::BitsPerPixel, 0}, {259, Role::Pings, 0},     {260, Role::Samples, 0},   {262, Role::TimeRef, 22},
    {263, Role::Left, 0},         {264, Role::Right, 0},     {265, Role::PingTable, 10}, {266, Role::Fixes, 0},
    {267, Role::NavTable, 64},    {275, Role::NavTable, 76}, {282, Role::NavTable, 64}, {285, Role::TimeRef, 12},
    {292, Role::PingTable, 12},   {293, Role::NavTable, 76}, {297, Role::NavTable, 80}, {298, Role::PingTable, 44},
    {299, Role::Left, 0},         {300, Role::Right, 0},     {308, Role::NavTable, 80},
};
constexpr int kNavWithHeading = 308;
constexpr int kPingTableWithoutFrequency = 265;

const TagRole *role_of(int tag) {
  for (const TagRole &t : kTags)
    if (t.tag == tag) return &t;
  return nullptr;
}

int size_of(int tag) {
  const TagRole *t = role_of(tag);
  return t != nullptr ? t->size : 0;
}

constexpr double kRanges[16] = {5, 5, 10, 20, 50, 75, 100, 150, 200, 300, 500, 5, 5, 5, 5, 5};
constexpr double kFrequencies[8] = {0, 150, 300, 600, 1200, 0, 0, 0};

// A stretch of the file kept in memory.
struct Window {
  long long start;
  size_t length;
  unsigned char bytes[kWindowSize];
};

// Where each pixel of a ping comes from and its across-track distance, kept
// while the sample count, sample size, range delay, altitude and channel
// mode stay the same from ping to ping: the distances then need no work and
// a ping only masks its samples into place. A slant range shorter than the
// altitude has no ground range: a null pixel at distance 0.
struct Layout {
  int n;  // 0: nothing computed yet
  int mode;
  double s, d, a;
  unsigned char keep[QZSYS_MSTIFF_PIXELS];  // 0xff for a pixel with a ground range, else 0
  double xtrack[QZSYS_MSTIFF_PIXELS];
};

struct Driver {
  qzsys_mstiff ping;
  long long file_size;
  Window table, nav, left, right;
  // A few layouts: the channel mode and the altitude of a run of pings
  // often alternate between two or three values.
  Layout layout[16];
  int layout_next;
};

struct Fix {
  int32_t time;
  float lat, lon, speed, course, heading;
};

qz_io_descriptor &descriptor(void *p) {
  return *static_cast<qz_io_descriptor *>(p);
}

Driver &driver(qz_io_descriptor &d) {
  return *static_cast<Driver *>(d.work_area);
}

// `n` bytes at `offset` of the file; false for bytes beyond its end.
bool fetch(qz_io_descriptor &d, Window &w, long long offset, size_t n, unsigned char *to) {
  const long long size = driver(d).file_size;
  if (offset < 0 || n > kWindowSize || offset > size - static_cast<long long>(n)) return false;
  if (offset < w.start || offset + static_cast<long long>(n) > w.start + static_cast<long long>(w.length)) {
    const size_t want = static_cast<size_t>(std::min<long long>(kWindowSize, size - offset));
    const size_t got = qz::sys::read_at(fileno(d.qzfp), w.bytes, want, static_cast<unsigned long long>(offset));
    w.start = offset;
    w.length = got;
    if (got < n) return false;
  }
  std::memcpy(to, w.bytes + (offset - w.start), n);
  return true;
}

// Reads the header: QZ_ERROR_NONE, QZ_ERROR_READ_EOF or QZ_ERROR_WRONG_FORMAT,
// or QZ_ERROR_OPEN_FAIL for an input that cannot be read by position.
int read_header(int verbose, qz_io_descriptor &d) {
  Driver &dr = driver(d);
  // Everything is found through offsets: a pipe, read as a file of no
  // bytes, would give no ping and no word why.
  dr.file_size = qz::positioned_size(d.qzfp, "QZF_MSTIFFSS", d.file, "records");
  if (dr.file_size < 0) return QZ_ERROR_OPEN_FAIL;
  dr.table.start = dr.nav.start = dr.left.start = dr.right.start = -1;
  dr.table.length = dr.nav.length = dr.left.length = dr.right.length = 0;
  int *state = d.save_int;
  state[kBitsPerPixel] = 8;
  unsigned char head[8];
  if (!fetch(d, dr.table, 0, 4, head)) return QZ_ERROR_READ_EOF;
  if (std::memcmp(head, "MSTL", 4) != 0) return QZ_ERROR_WRONG_FORMAT;
  if (!fetch(d, dr.table, 4, 4, head + 4)) return QZ_ERROR_READ_EOF;
  const long long directory = qz::get_le<int32_t>(head + 4);
  unsigned char count_bytes[2];
  if (!fetch(d, dr.table, directory, 2, count_bytes)) return QZ_ERROR_READ_EOF;
  const int count = qz::get_le<int16_t>(count_bytes);
  // More entries than a directory of this format holds: not a file we know.
  if (count <= 0 || count > kDirectoryMax) return QZ_ERROR_READ_EOF;
  unsigned char entries[kDirectoryMax * 12];
  if (!fetch(d, dr.table, directory + 2, static_cast<size_t>(count) * 12, entries)) return QZ_ERROR_READ_EOF;
  int time_tag = 0;
  long long time_offset = 0;
  for (int e = 0; e < count; e++) {
    const unsigned char *p = entries + 12 * e;
    const int tag = static_cast<uint16_t>(qz::get_le<int16_t>(p));
    const int32_t value = qz::get_le<int32_t>(p + 8);
    const TagRole *t = role_of(tag);
    if (t == nullptr) continue;
    switch (t->role) {
      case Role::BitsPerPixel: state[kBitsPerPixel] = value; break;
      case Role::Pings: state[kPings] = value; break;
      case Role::Samples: state[kSamples] = value; break;
      case Role::TimeRef: time_tag = tag; time_offset = value; break;
      case Role::Left: state[kLeftOffset] = value; break;
      case Role::Right: state[kRightOffset] = value; break;
      case Role::PingTable: state[kPingTableOffset] = value; state[kPingTableTag] = tag; break;
      case Role::Fixes: state[kFixes] = value; break;
      case Role::NavTable: state[kNavTableOffset] = value; state[kNavTableTag] = tag; break;
      case Role::None: break;
    }
  }
  // Without a time reference, a ping table or samples in the range the
  // store holds, no ping of the file can be read.
  if (time_tag == 0 || state[kPingTableTag] == 0) return QZ_ERROR_READ_EOF;
  if (state[kSamples] < 1 || state[kSamples] > kSamplesMax) return QZ_ERROR_READ_EOF;
  unsigned char block[22];
  if (!fetch(d, dr.table, time_offset, static_cast<size_t>(size_of(time_tag)), block)) return QZ_ERROR_READ_EOF;
  state[kRefWindowsTime] = qz::get_le<int32_t>(block);
  int time_i[7] = {0, 0, 0, 0, 0, 0, 0};
  if (time_tag == 262) {
    qz_fix_y2k(verbose, qz::get_le<int16_t>(block + 14), &time_i[0]);
    time_i[1] = qz::get_le<int16_t>(block + 12) + 1;
    time_i[2] = qz::get_le<int16_t>(block + 10);
    time_i[3] = qz::get_le<int16_t>(block + 8);
    time_i[4] = qz::get_le<int16_t>(block + 6);
    time_i[5] = qz::get_le<int16_t>(block + 4);
  } else {
    const int32_t date = qz::get_le<int32_t>(block + 4);
    const int32_t seconds = qz::get_le<int32_t>(block + 8);
    time_i[0] = date / 10000;
    time_i[1] = date % 10000 / 100;
    time_i[2] = date % 100;
    time_i[3] = seconds / 3600;
    time_i[4] = seconds % 3600 / 60;
    time_i[5] = seconds % 60;
  }
  double corr = 0.0;
  if (qz_get_time(verbose, time_i, &corr) != QZ_SUCCESS) corr = 0.0;
  d.save_value[kSaveCorrTime].d = corr;
  state[kFixInUse] = 0;
  return QZ_ERROR_NONE;
}

bool read_fix(qz_io_descriptor &d, int k, Fix &f) {
  const int tag = d.save_int[kNavTableTag];
  const int size = size_of(tag);
  unsigned char b[80];
  if (size == 0 || !fetch(d, driver(d).nav, d.save_int[kNavTableOffset] + static_cast<long long>(k) * size,
                          static_cast<size_t>(size), b))
    return false;
  f.time = qz::get_le<int32_t>(b);
  f.lat = qz::get_le<float>(b + 4) / 60.0f;
  f.lon = qz::get_le<float>(b + 8) / 60.0f;
  f.speed = qz::get_le<float>(b + 12);
  f.course = qz::get_le<float>(b + 16);
  f.heading = tag == kNavWithHeading ? qz::get_le<float>(b + 28) : f.course;
  return true;
}

double angle_between(float from, float to, double f) {
  float diff = to - from;
  if (diff > 180.0f) diff -= 360.0f;
  if (diff < -180.0f) diff += 360.0f;
  return from + f * diff;
}

// Position, speed, course and heading at `pingtime`; false when a fix
// cannot be read.
template <class P>
bool navigation(qz_io_descriptor &d, int32_t pingtime, P &p) {
  const int fixes = d.save_int[kFixes];
  p.lat = p.lon = p.speed = p.course = p.heading = 0.0;
  if (fixes <= 0 || d.save_int[kNavTableTag] == 0) return true;
  Fix a{}, b{};
  double f = 0.0;
  if (fixes == 1) {
    // One fix: its values for every ping, nothing read past it.
    if (!read_fix(d, 0, a)) return false;
    b = a;
  } else {
    int k = std::clamp(d.save_int[kFixInUse], 0, fixes - 2);
    if (!read_fix(d, k, a) || !read_fix(d, k + 1, b)) return false;
    while (pingtime > b.time && k < fixes - 2) {
      a = b;
      if (!read_fix(d, k + 2, b)) {
        d.save_int[kFixInUse] = k;  // the next ping does not search the same fixes again
        return false;
      }
      k++;
    }
    d.save_int[kFixInUse] = k;
    // Two fixes of one time give no factor: the earlier fix stands.
    if (b.time != a.time) f = static_cast<int32_t>(static_cast<uint32_t>(pingtime) - static_cast<uint32_t>(a.time)) /
                              static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(b.time) -
                                                                       static_cast<uint32_t>(a.time)));
  }
  p.lat = a.lat + f * static_cast<float>(b.lat - a.lat);
  p.lon = a.lon + f * static_cast<float>(b.lon - a.lon);
  p.speed = a.speed + f * static_cast<float>(b.speed - a.speed);
  p.course = angle_between(a.course, b.course, f);
  p.heading = angle_between(a.heading, b.heading, f);
  return true;
}

void place(Layout &l, int pixel, double distance, double sign) {
  const bool ground = distance >= 0.0;
  l.keep[pixel] = ground ? 0xff : 0;
  l.xtrack[pixel] = ground ? sign * distance : 0.0;
}

const Layout &layout(Driver &dr, int mode, int n, double s, double dl, double a) {
  for (const Layout &l : dr.layout)
    if (l.n == n && l.mode == mode && l.s == s && l.d == dl && l.a == a) return l;
  Layout &l = dr.layout[dr.layout_next];
  dr.layout_next = (dr.layout_next + 1) % static_cast<int>(std::size(dr.layout));
  l.n = n;
  l.mode = mode;
  l.s = s;
  l.d = dl;
  l.a = a;
  // Ground distances of slant ranges k s + d (full) and (k - 0.5) s + d (half).
  double full[kSamplesMax], half[kSamplesMax];
  const double first = (a - dl) / s + 1.0;
  const int nb = first <= 0.0 ? 0 : first >= n ? n : static_cast<int>(first);
  // The water column lies at distance 0.
  for (int k = 0; k < nb; k++) full[k] = half[k] = 0.0;
  const double a2 = a * a;
  for (int k = nb; k < n; k++) {
    const double r = k * s + dl, h = (k - 0.5) * s + dl;
    const double f2 = r * r - a2, h2 = h * h - a2;
    full[k] = f2 >= 0.0 ? std::sqrt(f2) : -1.0;
    half[k] = h2 >= 0.0 ? std::sqrt(h2) : -1.0;
  }
  for (int k = 0; k < n; k++) {
    if (mode == 0) {
      place(l, n - 1 - k, full[k], -1.0);
      place(l, n + k, full[k], 1.0);
    } else if (mode == 1) {
      place(l, 2 * (n - k) - 1, half[k], -1.0);
      place(l, 2 * (n - k) - 2, full[k], -1.0);
    } else {
      place(l, 2 * k, half[k], 1.0);
      place(l, 2 * k + 1, full[k], 1.0);
    }
  }
  return l;
}

// Pixels of the two channels by channel mode (0, 1 or 2), written in pixel
// order so that each loop is a plain vector loop.
__attribute__((target_clones("avx2", "default"))) void samples(unsigned char *__restrict ss, const Layout &l,
                                                                 const unsigned char *__restrict left,
                                                                 const unsigned char *__restrict right) {
  const int n = l.n;
  if (l.mode == 0) {
    for (int j = 0; j < n; j++) ss[j] = left[n - 1 - j];
    for (int j = 0; j < n; j++) ss[n + j] = right[j];
  } else {
    // Mode 1 is mode 2 with both channels reversed and the sign of the distances.
    unsigned char rl[kSamplesMax], rr[kSamplesMax];
    if (l.mode == 1) {
      for (int j = 0; j < n; j++) rl[j] = left[n - 1 - j];
      for (int j = 0; j < n; j++) rr[j] = right[n - 1 - j];
      left = rl;
      right = rr;
    }
    for (int j = 0; j < n; j++) {
      ss[2 * j] = right[j];
      ss[2 * j + 1] = left[j];
    }
  }
  for (int j = 0; j < 2 * n; j++) ss[j] &= l.keep[j];
}

void pixels(qzsys_mstiff &p, Driver &dr, int mode, int n, const unsigned char *left, const unsigned char *right) {
  const Layout &l = layout(dr, mode, n, p.bin_size, p.range_delay, p.altitude);
  p.pixels_ss = 2 * n;
  std::memcpy(p.xtrack, l.xtrack, sizeof(double) * 2 * static_cast<size_t>(n));
  samples(p.ss, l, left, right);
}

// Reads ping `i` into `out`: QZ_ERROR_NONE or, for a ping whose blocks
// cannot be read or laid out, QZ_ERROR_UNINTELLIGIBLE. `out` is written only
// once every block of the ping has been read.
int read_ping(int verbose, qz_io_descriptor &d, int i, qzsys_mstiff &out) {
  Driver &dr = driver(d);
  struct Head {  // the fields of the store before its pixels
    double time, lat, lon, heading, course, speed, altitude, range, range_delay, bin_size, reserved, frequency;
  } p;
  static_assert(sizeof(Head) == offsetof(qzsys_mstiff, pixels_ss));
  const int *state = d.save_int;
  const int n = state[kSamples];
  const int table_tag = state[kPingTableTag];
  const int entry_size = size_of(table_tag);
  unsigned char e[44];
  const long long entry = state[kPingTableOffset] + static_cast<long long>(i) * entry_size;
  // The table is contiguous: past the end of the file no later ping has an
  // entry either, whatever the ping count says.
  if (entry < 0 || entry + entry_size > dr.file_size) return QZ_ERROR_READ_EOF;
  if (!fetch(d, dr.table, entry, static_cast<size_t>(entry_size), e)) return QZ_ERROR_UNINTELLIGIBLE;
  const int32_t pingtime = qz::get_le<int32_t>(e);
  const int16_t range_code = qz::get_le<int16_t>(e + 4);
  const bool short_entry = table_tag == kPingTableWithoutFrequency;
  const int frequency_code = short_entry ? 4 : qz::get_le<int16_t>(e + 6);
  const int delay_bin = qz::get_le<int16_t>(e + (short_entry ? 6 : 8));
  const int altitude_bin = qz::get_le<int16_t>(e + (short_entry ? 8 : 10));
  int mode = range_code >> 6;
  if (mode == 3) mode = 0;
  p.range = kRanges[range_code & 0xf];
  p.frequency = frequency_code >= 0 && frequency_code < 8 ? kFrequencies[frequency_code] : 0.0;
  p.bin_size = p.range / n;
  p.range_delay = delay_bin * p.bin_size;
  p.altitude = altitude_bin * p.bin_size;
  if (!navigation(d, pingtime, p)) return QZ_ERROR_UNINTELLIGIBLE;
  unsigned char left[kSamplesMax], right[kSamplesMax];
  const long long run = static_cast<long long>(i) * n;
  if (!fetch(d, dr.left, state[kLeftOffset] + run, static_cast<size_t>(n), left) ||
      !fetch(d, dr.right, state[kRightOffset] + run, static_cast<size_t>(n), right))
    return QZ_ERROR_UNINTELLIGIBLE;
  if (!(p.altitude > 0.0)) {
    p.altitude = p.range_delay;
    for (int k = 1; k < n; k++) {
      const double r = k * p.bin_size + p.range_delay;
      if (r > 10.0 * p.bin_size && left[k] > 10 && right[k] > 10) {
        p.altitude = r;
        break;
      }
    }
  }
  p.time = d.save_value[kSaveCorrTime].d +
           0.001 * static_cast<int32_t>(static_cast<uint32_t>(pingtime) -
                                        static_cast<uint32_t>(state[kRefWindowsTime]));
  p.reserved = 0.0;
  if (mode != 0 && mode != 1 && mode != 2) return QZ_ERROR_UNINTELLIGIBLE;
  std::memcpy(&out, &p, sizeof(p));
  pixels(out, dr, mode, n, left, right);
  if (verbose >= 5) {
    std::fprintf(stderr, "\ndbg5  Ping read in SONARCORE function <qzr_rt_mstiffss>\n");
    std::fprintf(stderr, "dbg5       n_ping_file:      %d\n", state[kPings]);
    std::fprintf(stderr, "dbg5       n_pixel_channel:  %d\n", n);
    std::fprintf(stderr, "dbg5       n_nav:            %d\n", state[kFixes]);
    std::fprintf(stderr, "dbg5       pingtime:         %d\n", pingtime);
    std::fprintf(stderr, "dbg5       range_code:       %d\n", range_code);
    std::fprintf(stderr, "dbg5       altitude:         %f\n", p.altitude);
    for (int k = 0; k < n; k++) std::fprintf(stderr, "dbg5       %4d  ss_left: %d  ss_right: %d\n", k, left[k], right[k]);
    for (int j = 0; j < out.pixels_ss; j++)
      std::fprintf(stderr, "dbg5       ss[%4d]: %d  xtrack:%f\n", j, out.ss[j], out.xtrack[j]);
  }
  return QZ_ERROR_NONE;
}

}  // namespace

extern "C" {

int qzr_alm_mstiffss(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_mstiffss";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Driver));
  d.record_size = 0;
  // The work area holds a whole store: taken zeroed, not cleared here.
  d.work_area = qz::zeroed_store<sizeof(Driver)>();
  int status = d.work_area != nullptr ? QZ_SUCCESS : QZ_FAILURE;
  *error = d.work_area != nullptr ? QZ_ERROR_NONE : QZ_ERROR_NO_MEMORY;
  if (status == QZ_SUCCESS) {
    Driver &dr = driver(d);
    dr.file_size = 0;
    for (Layout &l : dr.layout) l.n = 0;
    dr.layout_next = 0;
    dr.table.start = dr.nav.start = dr.left.start = dr.right.start = -1;
    dr.table.length = dr.nav.length = dr.left.length = dr.right.length = 0;
    status = qzsys_mstiff_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  }
  d.save_int[kPingCounter] = 0;
  d.save_int[kFixInUse] = 0;
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_mstiffss(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_mstiffss";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  int e = QZ_ERROR_NONE;
  const int s1 = qz::release_zeroed_store<sizeof(Driver)>(d.work_area) ? QZ_SUCCESS : QZ_FAILURE;
  if (s1 != QZ_SUCCESS) e = QZ_ERROR_BAD_DESCRIPTOR;
  d.work_area = nullptr;
  const int s2 = qzsys_mstiff_deall(verbose, sonarcore_ptr, &d.own_store, error);
  if (s1 != QZ_SUCCESS) *error = e;
  return qz::trace::finish(verbose, kName, s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_mstiffss(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_mstiffss";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  int *state = d.save_int;
  *error = QZ_ERROR_NONE;
  if (state[kPingCounter] == 0) *error = read_header(verbose, d);
  if (*error == QZ_ERROR_NONE) {
    const int i = state[kPingCounter];
    if (i >= state[kPings]) {
      *error = QZ_ERROR_READ_EOF;
    } else {
      // A ping that cannot be read is passed over: the next call reads the next one.
      state[kPingCounter] = i + 1;
      auto *target = store_ptr != nullptr ? static_cast<qzsys_mstiff *>(store_ptr) : &driver(d).ping;
      *error = read_ping(verbose, d, i, *target);
    }
  }
  d.new_kind = QZ_DATA_DATA;
  d.new_error = *error;
  if (*error != QZ_ERROR_NONE) return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
  return qz::trace::finish(verbose, kName, QZ_SUCCESS, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_mstiffss(int verbose, void *sonarcore_ptr, void * /*store_ptr*/, int *error) try {
  constexpr const char *kName = "qzr_wt_mstiffss";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  *error = QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, kName, QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
