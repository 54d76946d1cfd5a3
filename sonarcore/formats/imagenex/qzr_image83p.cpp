// Drivers of the DeltaT formats 191 (the sonar's 83P records) and 192 (the
// same records with the processed soundings of every beam). One record per
// ping or comment, big-endian binary fields behind a text header.
//
//   OFFSET SIZE MEANING
//   0      3    "83P"
//   3      1    version (signed)
//   4      2    length of the whole record: 256 (comment), 256 + 2 x beams
//               (191 ping), 256 + 15 x beams (192 ping)
//   6      2    "##" in a comment, then its text from 8 to 255
//   8      3    day "dd-"               11 4 month "MMM-"
//   15     4    year, zero byte         20 8 "hh:mm:ss", zero byte
//   29     3    ".cc" hundredths, zero  33 14 latitude "_dd.mm.mmmmm_N"
//   47     14   longitude "ddd.mm.mmmmm_E"
//   61     1    speed, tenths of a knot 62 2 navigation heading
//   64     2    pitch  (bit 15 a flag)  66 2 roll (bit 15 a flag)
//   68     2    heading (bit 15 a flag) 70 2 number of beams
//   72     2    samples per beam        74 2 sector size
//   76     2    start angle, 0.01 deg   78 1 angle increment, 0.01 deg
//   79     2    acoustic range          81 2 acoustic frequency
//   83     2    sound velocity, 0.1 m/s, bit 15 set when valid
//   85     2    range resolution, mm    87 2 pulse length
//   89     2    profile tilt angle + 180  91 2 repetition rate
//   93     4    ping number
//   248    8    (192) sonar depth, heave (floats)
//   256         beams: range (191), or range, depth, acrosstrack,
//               alongtrack (floats) and flag: 15 bytes (192)
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "sonarcore/formats/imagenex/phasemb_numbers.hpp"
#include "sonarcore/formats/imagenex/qzsys_image83p.h"
#include "sonarcore/geo/fastmath.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using qz::phasemb::clamp_field;

constexpr double kDegToRad = 0.017453292519943295;
constexpr size_t kHeader = 256;
constexpr int kBeams = QZSYS_IMAGE83P_BEAMS;

struct Format {
  size_t buffer;      // the largest record read
  size_t beam_bytes;  // one beam entry
  bool processed;     // 192: depths, distances and flags in the record
};
constexpr Format k83p{2176, 2, false};
constexpr Format kTvx{kHeader + 15 * kBeams, 15, true};
constexpr size_t kBufferMax = kTvx.buffer;

// Beam directions of one ping's angles and attitude. Consecutive pings of
// one sonar share them more often than not, so the work area keeps the last
// set and a ping with the same fields reuses it. The sonar angles of the
// beams change with the start angle and increment alone: their sines and
// cosines are kept apart, so a ping whose attitude changed turns them by
// its roll instead of evaluating a sine per beam.
struct alignas(64) Geometry {
  std::array<int, 5> key{};  // start angle, increment, pitch, roll, tilt
  int filled = 0;            // beams computed for that key
  std::array<int, 2> beam_key{};  // start angle, increment
  int beams_filled = 0;           // beams of sin_a and cos_a for beam_key
  alignas(64) double sin_a[kBeams], cos_a[kBeams];
  double theta[kBeams], phi[kBeams];
  double across[kBeams], along[kBeams], down[kBeams];  // unit vector
  double reduced[kBeams];  // scratch of compute_geometry
};

// Sines and cosines of the sonar angles of beams j0 to n - 1.
void compute_beam_angles(Geometry &g, int j0, int n) {
  const auto [start, inc] = g.beam_key;
  for (int j = j0; j < n; j++) qz::geo::sincos_deg(0.01 * (start + j * inc), g.sin_a[j], g.cos_a[j]);
}

// Beams j0 to n - 1 of the key's geometry: the sonar angle a of beam j
// (180 straight down) gives roll angle beta = 270 - a + roll, and with
// pitch angle alpha the takeoff angle theta = acos(cos alpha sin beta) and
// azimuth phi = atan2(sin alpha sin beta, cos beta); sin theta cos phi is
// then cos beta and sin theta sin phi is sin alpha sin beta.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) void compute_geometry(Geometry &g,
                                                                                                    int j0, int n) {
  const auto [start, inc, pitch, roll, tilt] = g.key;
  const double alpha = (0.1 * (pitch - 900) + (tilt - 180)) * kDegToRad;
  const double sa = std::sin(alpha), ca = std::cos(alpha);
  // sin and cos of beta = r - a from those of r and a.
  double sr = 0.0, cr = 1.0;
  qz::geo::sincos_deg(270.0 + 0.1 * (roll - 900), sr, cr);
  // Inline arithmetic without calls, so the loops vectorise. acos(ct) is
  // taken as atan2(st, ct), which stays accurate for the beams next to the
  // vertical. The unit vector, the reduced arguments of the two arc tangents
  // and their series each take a loop of their own: as one loop the live
  // values spill out of the registers. The arc tangents are those of
  // atan2_deg_pair, made in its steps.
  using namespace qz::geo::fastmath_detail;
  const double *__restrict sin_a = g.sin_a, *__restrict cos_a = g.cos_a;
  double *__restrict theta = g.theta, *__restrict phi = g.phi, *__restrict reduced = g.reduced;
  double *__restrict across = g.across, *__restrict along = g.along, *__restrict down = g.down;
  for (int j = j0; j < n; j++) {
    const double sb = sr * cos_a[j] - cr * sin_a[j];
    const double cb = cr * cos_a[j] + sr * sin_a[j];
    down[j] = std::clamp(ca * sb, -1.0, 1.0);
    theta[j] = std::sqrt(sa * sa * sb * sb + cb * cb);  // sin theta until the last loop
    across[j] = cb;
    along[j] = sa * sb;
  }
  for (int j = j0; j < n; j++) {
    const AtanParts t1 = atan_parts(theta[j], down[j]), t2 = atan_parts(along[j], across[j]);
    const double inv = 1.0 / (t1.den * t2.den);
    reduced[j] = t1.num * t2.den * inv;
    phi[j] = t2.num * t1.den * inv;  // reduced argument of phi until the last loop
  }
  for (int j = j0; j < n; j++) {
    const double st = theta[j], x = across[j], y = along[j];
    const AtanParts t1 = atan_parts(st, down[j]), t2 = atan_parts(y, x);
    const double a1 = reduced[j], a2 = phi[j];
    double zp1 = 0.0, qd1 = 1.0, zp2 = 0.0, qd2 = 1.0;
    atan_series(a1, zp1, qd1);
    atan_series(a2, zp2, qd2);
    const double invq = 1.0 / (qd1 * qd2);
    const bool upright = st < 1.0e-5;
    theta[j] = atan_finish(a1, zp1 * qd2 * invq, t1, st);
    phi[j] = upright ? 0.0 : atan_finish(a2, zp2 * qd1 * invq, t2, y);
    across[j] = upright ? st : x;
    along[j] = upright ? 0.0 : y;
  }
}

// The work area holds a Geometry at its first cache line: whole-line vectors
// then never straddle two lines.
Geometry &work_geometry(void *work_area) {
  void *p = work_area;
  std::size_t room = sizeof(Geometry) + alignof(Geometry);
  return *static_cast<Geometry *>(std::align(alignof(Geometry), sizeof(Geometry), p, room));
}

const Geometry &geometry(Geometry &g, const qzsys_image83p &s, int n) {
  const std::array<int, 5> key{s.start_angle, s.angle_increment, s.pitch, s.roll, s.profile_tilt_angle};
  if (key != g.key) {
    g.key = key;
    g.filled = 0;
  }
  if (const std::array<int, 2> beams{s.start_angle, s.angle_increment}; beams != g.beam_key) {
    g.beam_key = beams;
    g.beams_filled = 0;
  }
  if (g.beams_filled < n) {
    compute_beam_angles(g, g.beams_filled, n);
    g.beams_filled = n;
  }
  if (g.filled < n) {
    compute_geometry(g, g.filled, n);
    g.filled = n;
  }
  return g;
}

double sound_speed(int sound_velocity) {
  return sound_velocity > 13000 && sound_velocity < 17000 ? 0.1 * sound_velocity : 1500.0;
}

// Ranges of a format-191 ping from its big-endian beam entries, and its
// soundings from them.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void soundings(Geometry &work, qzsys_image83p &s,
                                                                                  const unsigned char *beams) {
  for (int j = 0, n = s.num_beams; j < n; j++) s.range[j] = qz::get_be<uint16_t>(beams + 2 * j);
  const double ssv = sound_speed(s.sound_velocity);
  s.sonar_depth = 0.0f;
  s.heave = 0.0f;
  s.num_proc_beams = s.num_beams;
  const double scale = (ssv / 1500.0) * 0.001 * s.range_resolution;
  const Geometry &g = geometry(work, s, s.num_beams);
  const double offset = static_cast<double>(s.sonar_depth) - static_cast<double>(s.heave);
  // Without branches and through unaliased pointers, so the loop vectorises.
  // A range of 0 gives r = 0, so a null beam's depth and distances come out
  // 0 (adding 0.0 turns -0 into 0) and its angles are multiplied by 0.
  const int *__restrict range = s.range;
  const double *__restrict theta = g.theta, *__restrict phi = g.phi;
  const double *__restrict across = g.across, *__restrict along = g.along, *__restrict down = g.down;
  double *__restrict tt = s.tt, *__restrict angles = s.angles, *__restrict forward = s.angles_forward;
  float *__restrict bath = s.bath, *__restrict x = s.bathacrosstrack, *__restrict y = s.bathalongtrack;
  char *__restrict flag = s.beamflag;
  static_assert(QZ_FLAG_NULL == 1 && QZ_FLAG_NONE == 0);
  const int n = s.num_beams;
  // The six double and float outputs in one pass, the byte flags apart:
  // a loop of all seven spilled.
  for (int j = 0; j < n; j++) {
    const double r = scale * range[j], keep = range[j] != 0 ? 1.0 : 0.0;
    tt[j] = r;
    angles[j] = theta[j] * keep + 0.0;
    forward[j] = phi[j] * keep + 0.0;
    x[j] = static_cast<float>(r * across[j] + 0.0);
    y[j] = static_cast<float>(r * along[j] + 0.0);
    bath[j] = static_cast<float>(r * down[j] + offset + 0.0);
  }
  for (int j = 0; j < n; j++) flag[j] = static_cast<char>(range[j] == 0);
}

// ---- reading -----------------------------------------------------------

int text_int(const unsigned char *p, int n) {
  return qz::phasemb::column_int(reinterpret_cast<const char *>(p), n);
}
double text_double(const unsigned char *p, int n) {
  return qz::phasemb::column_double(reinterpret_cast<const char *>(p), n);
}

// Month from its three upper-case letters; 0 when the first is none of them.
int month_of(const unsigned char *m) {
  switch (m[0]) {
    case 'J': return m[1] == 'A' ? 1 : (m[2] == 'N' ? 6 : 7);
    case 'F': return 2;
    case 'M': return m[2] == 'R' ? 3 : 5;
    case 'A': return m[1] == 'P' ? 4 : 8;
    case 'S': return 9;
    case 'O': return 10;
    case 'N': return 11;
    case 'D': return 12;
    default: return 0;
  }
}

// Degrees from whole degrees, minutes and five decimals of the minute.
double position(const unsigned char *p, int degree_digits, char negative) {
  const double deg = text_double(p, degree_digits);
  const double min = text_double(p + degree_digits + 1, 2);
  const double frac = text_double(p + degree_digits + 4, 5);
  const double v = (frac / 100000.0 + min) / 60.0 + deg;
  const unsigned char h = p[degree_digits + 10];
  return h == negative || h == negative + ('a' - 'A') ? -v : v;
}

int flagged15(const unsigned char *p) {
  return (p[0] & 0x7f) * 256 + p[1];
}

void decode_header(qz_io_descriptor &d, qzsys_image83p &s, const unsigned char *b, int verbose) {
  s.time_i[0] = text_int(b + 15, 4);
  s.time_i[2] = text_int(b + 8, 2);
  s.time_i[3] = text_int(b + 20, 2);
  s.time_i[4] = text_int(b + 23, 2);
  s.time_i[5] = text_int(b + 26, 2);
  s.time_i[6] = 10000 * text_int(b + 30, 2);
  if (const int month = month_of(b + 11); month != 0) s.time_i[1] = month;
  qz_get_time(verbose, s.time_i, &s.time_d);
  std::copy(s.time_i, s.time_i + 7, d.new_time_i);
  d.new_time_d = s.time_d;
  s.nav_lat = position(b + 34, 2, 'S');
  s.nav_long = position(b + 47, 3, 'W');
  s.nav_speed = b[61];
  s.nav_heading = qz::get_be<uint16_t>(b + 62);
  s.pitch = flagged15(b + 64);
  s.roll = flagged15(b + 66);
  s.heading = flagged15(b + 68);
  s.num_beams = qz::get_be<uint16_t>(b + 70);
  s.samples_per_beam = qz::get_be<uint16_t>(b + 72);
  s.sector_size = qz::get_be<uint16_t>(b + 74);
  s.start_angle = qz::get_be<uint16_t>(b + 76);
  s.angle_increment = b[78];
  s.acoustic_range = qz::get_be<uint16_t>(b + 79);
  s.acoustic_frequency = qz::get_be<uint16_t>(b + 81);
  s.sound_velocity = (b[83] & 0x80) != 0 ? flagged15(b + 83) : 15000;
  s.range_resolution = qz::get_be<uint16_t>(b + 85);
  s.pulse_length = qz::get_be<uint16_t>(b + 87);
  s.profile_tilt_angle = qz::get_be<uint16_t>(b + 89);
  s.rep_rate = qz::get_be<uint16_t>(b + 91);
  s.ping_number = qz::get_be<int32_t>(b + 93);
}

// Reads one record into `b`; returns the error, with `cut` set when the file
// ends inside the record. `consumed` counts the bytes taken from the file,
// skipped ones included.
int read_bytes(qz_io_descriptor &d, const Format &f, unsigned char *b, long &consumed, bool &cut) {
  FILE *fp = d.qzfp;
  if (fp == nullptr) return QZ_ERROR_READ_EOF;
  std::array<unsigned char, 6> w{};
  const size_t got = std::fread(w.data(), 1, w.size(), fp);
  consumed += static_cast<long>(got);
  if (got < w.size()) return QZ_ERROR_READ_EOF;
  const auto scan = qz::frame_scan(
      w,
      [&](unsigned char &c) {
        const int ch = std::getc(fp);
        if (ch == EOF) return false;
        c = static_cast<unsigned char>(ch);
        consumed++;
        return true;
      },
      [](const auto &x) { return x[0] == '8' && x[1] == '3' && x[2] == 'P'; });
  if (!scan.found) return QZ_ERROR_READ_EOF;
  const qz::FrameWatch watch(f.processed ? "qzr_rt_imagetvx" : "qzr_rt_image83p", "record",
                             d.file_bytes_read + consumed - 6L, [&] { return cut; });
  const size_t length = qz::get_be<uint16_t>(w.data() + 4);
  // A length that cannot hold the six bytes read or overruns the buffer is
  // no record: refused, and the next read looks for the next "83P".
  if (length < w.size() || length > f.buffer) return QZ_ERROR_UNINTELLIGIBLE;
  std::memcpy(b, w.data(), w.size());
  const size_t rest = length - w.size();
  const size_t body = std::fread(b + w.size(), 1, rest, fp);
  consumed += static_cast<long>(body);
  cut = body < rest;
  if (cut) return QZ_ERROR_READ_EOF;
  // Bytes past the length read as zero (short records keep zero ranges), as
  // far as the header and the beams it counts reach.
  if (length < kHeader) std::memset(b + length, 0, kHeader - length);
  const size_t filled = std::max(length, kHeader);
  const size_t used = kHeader + f.beam_bytes * std::min<size_t>(qz::get_be<uint16_t>(b + 70), kBeams);
  if (used > filled) std::memset(b + filled, 0, used - filled);
  return QZ_ERROR_NONE;
}

int read_record(int verbose, qz_io_descriptor &d, Geometry &g, qzsys_image83p &s, const Format &f) {
  std::array<unsigned char, kBufferMax> b;
  long consumed = 0;
  bool cut = false;
  const int err = read_bytes(d, f, b.data(), consumed, cut);
  d.file_bytes_read = static_cast<int>(d.file_bytes_read + consumed);
  if (cut) s.kind = 0;
  if (err != QZ_ERROR_NONE) return err;
  if (b[6] == '#') {
    s.kind = QZ_DATA_COMMENT;
    s.version = static_cast<int8_t>(b[3]);
    const size_t n = strnlen(reinterpret_cast<const char *>(b.data() + 8), QZSYS_IMAGE83P_COMMENT - 1);
    std::memcpy(s.comment, b.data() + 8, n);
    std::memset(s.comment + n, 0, QZSYS_IMAGE83P_COMMENT - n);
    return QZ_ERROR_NONE;
  }
  // More beams than the store holds: the record is refused untouched.
  if (qz::get_be<uint16_t>(b.data() + 70) > kBeams) return QZ_ERROR_UNINTELLIGIBLE;
  s.kind = QZ_DATA_DATA;
  s.version = static_cast<int8_t>(b[3]);
  decode_header(d, s, b.data(), verbose);
  const unsigned char *beam = b.data() + kHeader;
  if (!f.processed) {
    if (s.pitch == 0) s.pitch = 900;
    if (s.roll == 0) s.roll = 900;
    if (s.profile_tilt_angle == 0) s.profile_tilt_angle = 180;
    soundings(g, s, beam);
    return QZ_ERROR_NONE;
  }
  s.sonar_depth = qz::get_be<float>(b.data() + 248);
  s.heave = qz::get_be<float>(b.data() + 252);
  s.num_proc_beams = s.num_beams;
  // The record carries no geometry: none is left over from an earlier ping.
  std::fill(std::begin(s.tt), std::end(s.tt), 0.0);
  std::fill(std::begin(s.angles), std::end(s.angles), 0.0);
  std::fill(std::begin(s.angles_forward), std::end(s.angles_forward), 0.0);
  for (int j = 0; j < s.num_beams; j++, beam += f.beam_bytes) {
    s.range[j] = qz::get_be<uint16_t>(beam);
    s.bath[j] = qz::get_be<float>(beam + 2);
    s.bathacrosstrack[j] = qz::get_be<float>(beam + 6);
    s.bathalongtrack[j] = qz::get_be<float>(beam + 10);
    s.beamflag[j] = static_cast<char>(beam[14]);
  }
  return QZ_ERROR_NONE;
}

int read_83p(int verbose, void *sonarcore_ptr, void *store_ptr, const Format &f, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &s = *static_cast<qzsys_image83p *>(store_ptr);
  d.file_record_pos = d.file_bytes_read;
  *error = read_record(verbose, d, work_geometry(d.work_area), s, f);
  d.new_kind = s.kind;
  d.new_error = *error;
  return qz::trace::finish(verbose, name, *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE, error);
}

// ---- writing -----------------------------------------------------------

void put_text(unsigned char *at, const char *fmt, auto... args) {
  char text[32];
  const int n = std::snprintf(text, sizeof(text), fmt, args...);
  if (n > 0) std::memcpy(at, text, static_cast<size_t>(std::min<int>(n, sizeof(text) - 1)));
}

// Degrees as whole degrees (`width` digits), minutes and hemisphere; the
// value is held to what the columns carry. With `lead` the columns begin
// with an underscore.
void put_position(unsigned char *at, bool lead, int width, double v, double limit, char positive, char negative) {
  if (!std::isfinite(v)) v = 0.0;
  v = std::clamp(v, -limit, limit);
  const double a = std::fabs(v);
  const int deg = static_cast<int>(a);
  if (lead) *at++ = '_';
  qz::text::put_digits(at, deg, width);
  at[width] = '.';
  put_text(at + width + 1, "%8.5f", (a - deg) * 60.0);
  at[width + 9] = '_';
  at[width + 10] = static_cast<unsigned char>(v > 0.0 ? positive : negative);
}

// A 15-bit value with its flag bit, held to 15 bits.
void put_flagged(unsigned char *at, int v) {
  const int held = clamp_field(v, 0, 0x7fff);
  qz::put_be<uint16_t>(at, static_cast<uint16_t>(held | (held != 0 ? 0x8000 : 0)));
}
void put_u16(unsigned char *at, int v) {
  qz::put_be<uint16_t>(at, static_cast<uint16_t>(clamp_field(v, 0, 0xffff)));
}

constexpr const char *kMonths[12] = {"JAN-", "FEB-", "MAR-", "APR-", "MAY-", "JUN-",
                                     "JUL-", "AUG-", "SEP-", "OCT-", "NOV-", "DEC-"};

size_t encode_ping(const qzsys_image83p &s, const Format &f, unsigned char *b) {
  const size_t length = kHeader + f.beam_bytes * static_cast<size_t>(s.num_beams);
  std::memset(b, 0, length);
  std::memcpy(b, "83P", 3);
  b[3] = static_cast<unsigned char>(s.version);
  put_u16(b + 4, static_cast<int>(length));
  const auto two = [](int v) { return clamp_field(v, 0, 99); };
  qz::text::put_digits(b + 8, two(s.time_i[2]), 2);
  b[10] = '-';
  if (s.time_i[1] >= 1 && s.time_i[1] <= 12) std::memcpy(b + 11, kMonths[s.time_i[1] - 1], 4);
  qz::text::put_digits(b + 15, clamp_field(s.time_i[0], 0, 9999), 4);
  qz::text::put_digits(b + 20, two(s.time_i[3]), 2);
  b[22] = ':';
  qz::text::put_digits(b + 23, two(s.time_i[4]), 2);
  b[25] = ':';
  qz::text::put_digits(b + 26, two(s.time_i[5]), 2);
  b[29] = '.';
  qz::text::put_digits(b + 30, clamp_field(s.time_i[6], 0, 999999) / 10000, 2);
  put_position(b + 33, true, 2, s.nav_lat, 90.0, 'N', 'S');
  put_position(b + 47, false, 3, s.nav_long, 360.0, 'E', 'W');
  b[61] = static_cast<unsigned char>(clamp_field(s.nav_speed, 0, 255));  // 25.5 knots at most
  put_u16(b + 62, s.nav_heading);
  put_flagged(b + 64, s.pitch);
  put_flagged(b + 66, s.roll);
  put_flagged(b + 68, s.heading);
  put_u16(b + 70, s.num_beams);
  put_u16(b + 72, s.samples_per_beam);
  put_u16(b + 74, s.sector_size);
  put_u16(b + 76, s.start_angle);
  b[78] = static_cast<unsigned char>(clamp_field(s.angle_increment, 0, 255));
  put_u16(b + 79, s.acoustic_range);
  put_u16(b + 81, s.acoustic_frequency);
  put_flagged(b + 83, s.sound_velocity);
  put_u16(b + 85, s.range_resolution);
  put_u16(b + 87, s.pulse_length);
  put_u16(b + 89, s.profile_tilt_angle);
  put_u16(b + 91, s.rep_rate);
  qz::put_be<int32_t>(b + 93, s.ping_number);
  unsigned char *beam = b + kHeader;
  if (!f.processed) {
    for (int j = 0; j < s.num_beams; j++) put_u16(beam + 2 * j, s.range[j]);
    return length;
  }
  qz::put_be<float>(b + 248, s.sonar_depth);
  qz::put_be<float>(b + 252, s.heave);
  for (int j = 0; j < s.num_beams; j++, beam += f.beam_bytes) {
    put_u16(beam, s.range[j]);
    qz::put_be<float>(beam + 2, s.bath[j]);
    qz::put_be<float>(beam + 6, s.bathacrosstrack[j]);
    qz::put_be<float>(beam + 10, s.bathalongtrack[j]);
    beam[14] = static_cast<unsigned char>(s.beamflag[j]);
  }
  return length;
}

size_t encode_comment(const qzsys_image83p &s, unsigned char *b) {
  std::memset(b, 0, kHeader);
  std::memcpy(b, "83P", 3);
  b[3] = static_cast<unsigned char>(s.version);
  qz::put_be<uint16_t>(b + 4, kHeader);
  b[6] = b[7] = '#';
  std::memcpy(b + 8, s.comment, strnlen(s.comment, QZSYS_IMAGE83P_COMMENT));
  return kHeader;
}

int write_83p(int verbose, void *sonarcore_ptr, void *store_ptr, const Format &f, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto &s = *static_cast<const qzsys_image83p *>(store_ptr);
  *error = QZ_ERROR_NONE;
  // Each encoder clears what it writes, not the whole buffer.
  std::array<unsigned char, kBufferMax> b;
  size_t length = 0;
  if (s.kind == QZ_DATA_DATA) {
    // A count the store's arrays cannot back is never written.
    if (s.num_beams < 0 || s.num_beams > kBeams) *error = QZ_ERROR_WRITE_FAIL;
    else length = encode_ping(s, f, b.data());
  } else if (s.kind == QZ_DATA_COMMENT) {
    length = encode_comment(s, b.data());
  }
  if (length > 0 && (d.qzfp == nullptr || std::fwrite(b.data(), 1, length, d.qzfp) != length))
    *error = QZ_ERROR_WRITE_FAIL;
  return qz::trace::finish(verbose, name, *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE, error);
}

// ---- allocation ----------------------------------------------------------

int alloc_83p(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  constexpr std::size_t kRoom = sizeof(Geometry) + alignof(Geometry);
  d.work_area_size = static_cast<int>(kRoom);
  int status = QZ_MALLOCD(verbose, kRoom, &d.work_area, error);
  if (status == QZ_SUCCESS) {
    new (&work_geometry(d.work_area)) Geometry{};
    status = qzsys_image83p_alloc(verbose, &d, &d.own_store, error);
  }
  return qz::trace::finish(verbose, name, status, error);
}

int free_83p(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  bool ok = true;
  if (d.work_area != nullptr) ok = QZ_FREED(verbose, &d.work_area, error) == QZ_SUCCESS;
  d.work_area_size = 0;
  if (d.own_store != nullptr) ok = qzsys_image83p_deall(verbose, &d, &d.own_store, error) == QZ_SUCCESS && ok;
  return qz::trace::finish(verbose, name, ok ? QZ_SUCCESS : QZ_FAILURE, error);
}

}  // namespace

#define QZR_83P_FUNCTIONS(fmt, format)                                                   \
  int qzr_alm_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                  \
    return alloc_83p(verbose, sonarcore_ptr, "qzr_alm_" #fmt, error);                    \
  }                                                                                      \
  QZ_ENTRY_CATCH(error)                                                                  \
  int qzr_dem_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                  \
    return free_83p(verbose, sonarcore_ptr, "qzr_dem_" #fmt, error);                     \
  }                                                                                      \
  QZ_ENTRY_CATCH(error)                                                                  \
  int qzr_rt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {  \
    return read_83p(verbose, sonarcore_ptr, store_ptr, format, "qzr_rt_" #fmt, error);   \
  }                                                                                      \
  QZ_ENTRY_CATCH(error)                                                                  \
  int qzr_wt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {  \
    return write_83p(verbose, sonarcore_ptr, store_ptr, format, "qzr_wt_" #fmt, error);  \
  }                                                                                      \
  QZ_ENTRY_CATCH(error)

extern "C" {
QZR_83P_FUNCTIONS(image83p, k83p)
QZR_83P_FUNCTIONS(imagetvx, kTvx)
}
