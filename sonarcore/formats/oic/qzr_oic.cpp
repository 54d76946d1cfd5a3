// Drivers of the OIC formats 141 ("GEO" records) and 142 ("GE2" records):
// one big-endian record per ping or comment, read into the driver's work
// area and copied into the store, or copied from the store and written.
//
// A record is a header, `client_size` bytes of client text, the data of
// each of the `num_chan` channels, then (142, survey records) the processed
// blocks. There is no length field: every count is held against the bytes
// left in the file before anything is allocated or read for it.
//
//   OFFSET SIZE MEANING
//   0      3    sync "GEO" (141) or "GE2" (142)
//   3      1    type, 255 a comment
//   4      4    proc_status          8   4  data_size
//   12     1    client_size          13  1  fish_status
//   14     1    nav_used             15  1  nav_type
//   16     4    utm_zone             20  16 ship_x, ship_y, ship_course, ship_speed (floats)
//   36     8    sec, usec            44  64 spare_gain ... fish_altitude (16 floats)
//   104    4    fish_altitude_samples
//   108    8    fish_ping_period, sound_velocity (floats)
//   116    4    num_chan             120 32 offset of channels 0 to 7
//   152    96   channels 0 to 7: type, side, size, empty (bytes), frequency, num_samples
//   248    28   (142 only) beams_bath, beams_amp, bath_chan_port, bath_chan_stbd,
//               pixels_ss, ss_chan_port, ss_chan_stbd
// Processed blocks (142): beamflag (bytes), bath, bathacrosstrack,
// bathalongtrack, tt, angle (floats) when beams_bath > 0; the first
// beams_amp bytes of the float amplitudes when beams_amp > 0; ss,
// ssacrosstrack, ssalongtrack when pixels_ss > 0.
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <initializer_list>
#include <type_traits>

#include <sys/stat.h>

#include "sonarcore/formats/oic/oic_internal.hpp"
#include "sonarcore/formats/oic/qzsys_oic.h"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_template_clones.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

// The fast beams and pixels must round as the reference does: no fused
// multiply-adds in their clones. clang's builds (the fuzz build) have no
// clones of templates, and its default target has no fused multiply-add.
#if defined(__clang__)
#define QZ_OIC_NO_CONTRACT
#else
#define QZ_OIC_NO_CONTRACT __attribute__((optimize("fp-contract=off")))
#endif

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;
constexpr size_t kHeader141 = 248;
constexpr size_t kHeader142 = 276;

struct Format {
  char sync[4];
  bool processed;  // 142: counts in the header and processed blocks
  size_t header;
};
constexpr Format kGeo{"GEO", false, kHeader141};
constexpr Format kGe2{"GE2", true, kHeader142};

// The work area: the record being decoded or encoded, and the bytes of the
// file consumed so far with the file's size when last looked at.
struct Work {
  qzsys_oic rec;
  int64_t pos;
  int64_t file_size;
  bool past_end;  // the record being read claims more than the file holds
};

// ---- the header --------------------------------------------------------

template <bool Writing>
class Cur {
 public:
  explicit Cur(unsigned char *p) : p_(p) {}
  template <typename T>
  void v(T &x) {
    if constexpr (Writing)
      qz::put_be<T>(p_, x);
    else
      x = qz::get_be<T>(p_);
    p_ += sizeof(T);
  }

 private:
  unsigned char *p_;
};

// Fields from proc_status (offset 4) to the channel table; the counts of
// format 142 follow separately.
template <bool W>
void header_fields(Cur<W> &c, qzsys_oic &r) {
  c.v(r.proc_status);
  c.v(r.data_size);
  c.v(r.client_size);
  c.v(r.fish_status);
  c.v(r.nav_used);
  c.v(r.nav_type);
  c.v(r.utm_zone);
  for (float *f : {&r.ship_x, &r.ship_y, &r.ship_course, &r.ship_speed}) c.v(*f);
  c.v(r.sec);
  c.v(r.usec);
  for (float *f : {&r.spare_gain, &r.fish_heading, &r.fish_depth, &r.fish_range, &r.fish_pulse_width, &r.gain_c0,
                   &r.gain_c1, &r.gain_c2, &r.fish_pitch, &r.fish_roll, &r.fish_yaw, &r.fish_x, &r.fish_y,
                   &r.fish_layback, &r.fish_altitude})
    c.v(*f);
  c.v(r.fish_altitude_samples);
  c.v(r.fish_ping_period);
  c.v(r.sound_velocity);
  c.v(r.num_chan);
  for (auto &ch : r.channel) c.v(ch.offset);
  for (auto &ch : r.channel) {
    c.v(ch.type);
    c.v(ch.side);
    c.v(ch.size);
    c.v(ch.empty);
    c.v(ch.frequency);
    c.v(ch.num_samples);
  }
}

struct Counts {
  int32_t beams_bath, beams_amp, bath_chan_port, bath_chan_stbd, pixels_ss, ss_chan_port, ss_chan_stbd;
};

template <bool W>
void count_fields(Cur<W> &c, Counts &k) {
  for (int32_t *v : {&k.beams_bath, &k.beams_amp, &k.bath_chan_port, &k.bath_chan_stbd, &k.pixels_ss,
                     &k.ss_chan_port, &k.ss_chan_stbd})
    c.v(*v);
}

// ---- samples -----------------------------------------------------------

// Reverses the bytes of each of n 16- or 32-bit words in place. The vector
// clones turn a vector of words with one byte shuffle; the baseline has no
// shuffle and swaps a word at a time, which was most of a processed
// record's read.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void swap_words16(unsigned char *p, int64_t n) {
  for (int64_t j = 0; j < n; j++) qz::put_le<uint16_t>(p + 2 * j, qz::get_be<uint16_t>(p + 2 * j));
}
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void swap_words32(unsigned char *p, int64_t n) {
  for (int64_t j = 0; j < n; j++) qz::put_le<uint32_t>(p + 4 * j, qz::get_be<uint32_t>(p + 4 * j));
}

// Swaps the samples of a channel between big-endian and host order.
void swap_samples(unsigned char *p, uint8_t size, int64_t n) {
  if (size == 1)
    swap_words16(p, n);
  else if (size >= 2 && size <= 4)
    swap_words32(p, size == 4 ? 3 * n : n);
}
void swap_floats(float *f, int64_t n) {
  swap_words32(reinterpret_cast<unsigned char *>(f), n);
}

// ---- reading -----------------------------------------------------------

bool get(qz_io_descriptor &d, Work &w, void *to, size_t n) {
  if (n == 0) return true;
  if (d.qzfp == nullptr || std::fread(to, 1, n, d.qzfp) != n) return false;
  w.pos += static_cast<int64_t>(n);
  return true;
}

// True when n more bytes are in the file (or the size cannot be known).
bool fits(qz_io_descriptor &d, Work &w, int64_t n) {
  if (n < 0) return false;
  if (w.pos + n <= w.file_size) return true;
  struct stat st {};
  if (d.qzfp == nullptr || fstat(fileno(d.qzfp), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  w.file_size = st.st_size;
  w.past_end = w.pos + n > w.file_size;
  return !w.past_end;
}

// ---- format 141: beams and sidescan from the channels -------------------

// The arrays of the beams and of the pixels from one entry on.
struct BeamOut {
  float *across, *along, *bath, *tt, *angle;
};
struct PixelOut {
  float *ss, *across, *along;
};
BeamOut beams_from(qzsys_oic &r, int64_t b) {
  return {r.bathacrosstrack + b, r.bathalongtrack + b, r.bath + b, r.tt + b, r.angle + b};
}
PixelOut pixels_from(qzsys_oic &r, int64_t p) {
  return {r.ss + p, r.ssacrosstrack + p, r.ssalongtrack + p};
}

// The reference geometry: a beam or pixel through the takeoff angles of its
// roll and the fish's pitch. The floats it gives are what records have
// always read as. The closed forms below give the same floats wherever the
// rounding of both computations is known to agree and call this for the
// rest; kept out of line, and so out of the vector clones.
struct Placer {
  const qzsys_oic &r;
  // Beam i of the arrays o at range `range` and roll angle `roll`.
  [[gnu::noinline]] void beam(const BeamOut &o, int64_t i, double roll, double range) const {
    double theta = 0.0, phi = 0.0;
    int e = QZ_ERROR_NONE;
    qz_rollpitch_to_takeoff(0, r.fish_pitch, roll, &theta, &phi, &e);
    const double st = std::sin(theta * kDegToRad);
    o.across[i] = static_cast<float>(std::cos(phi * kDegToRad) * st * range);
    o.along[i] = static_cast<float>(std::sin(phi * kDegToRad) * st * range);
    o.bath[i] = static_cast<float>(r.fish_depth + std::cos(theta * kDegToRad) * range);
    o.tt[i] = static_cast<float>(2.0 * range / r.sound_velocity);
    o.angle[i] = static_cast<float>(roll);
  }
  [[gnu::noinline]] void pixel(const PixelOut &o, int64_t i, double roll, double range) const {
    double theta = 0.0, phi = 0.0;
    int e = QZ_ERROR_NONE;
    qz_rollpitch_to_takeoff(0, r.fish_pitch, roll, &theta, &phi, &e);
    const double st = std::sin(theta * kDegToRad);
    o.across[i] = static_cast<float>(std::cos(phi * kDegToRad) * st * range);
    o.along[i] = static_cast<float>(std::sin(phi * kDegToRad) * st * range);
  }
};

// Closed forms of the reference: with sr, cr the sine and cosine of the roll
// and sp, cp those of the pitch, the takeoff angles give across = cr·range,
// along = sp·sr·range and depth below the fish cp·sr·range. A value is kept
// where every number within `m` of it rounds to floats at most 1e-9 apart
// (the same float, but for neighbours near 0); `m` bounds what the
// reference's chain of angles and the closed form can each be off, a
// multiple of the double's rounding grown by how ill-conditioned the chain
// is for that beam or pixel (1/sin of the takeoff angle, 1/sin of the roll).
constexpr double kSlack = 512.0 * 0x1p-53;

// 1 where the reference must decide v, else 0: where the floats of v - m
// and v + m lie more than 1e-9 apart, so that the float of v and the
// reference's could. (Two floats that near differ exactly in float.) A
// select on one ordered compare, which vectorises.
inline float unsettled(double v, double m) {
  const float lo = static_cast<float>(v - m), hi = static_cast<float>(v + m);
  return hi - lo <= 0.99e-9f ? 0.0f : 1.0f;
}

// Whether v may lie within `near` of its last places (below 2^27) of a
// number halfway between two floats, read from its bits: the 29 bits a
// float drops against the halfway pattern. Where `near` is at least twice a
// bound m in v's last places and this is false, no halfway number lies
// within m of v (the next ones are half a float's step away, a quarter
// below a power of two), so v - m and v + m round to the same float and
// unsettled(v, m) is 0. Whole-number steps only, which vectorise cheaper
// than unsettled's conversions. For v within the floats' range.
inline bool near_halfway(double v, uint64_t near) {
  constexpr uint64_t kBelowFloat = (uint64_t{1} << 29) - 1, kHalfway = uint64_t{1} << 28;
  return ((std::bit_cast<uint64_t>(v) + kHalfway + near) & kBelowFloat) <= 2 * near;
}

// Whether any of n flags is set, read as bits (an OR of integers vectorises
// where a test of floats does not).
inline bool any_set(const float *flags, int n) {
  uint32_t any = 0;
  for (int i = 0; i < n; i++) any |= std::bit_cast<uint32_t>(flags[i]);
  return any != 0;
}

// atan(x) for -0.2 <= x <= 0.66, to a few units in the last place.
inline double atan_reduced(double x) {
  const double z = x * x;
  const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) *
                        z - 1.228866684490136173410e2) * z - 6.485021904942025371773e1;
  const double q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z +
                     4.328810604912902668951e2) * z + 4.853903996359136964868e2) * z + 1.945506571482613964425e2;
  return x + x * (z * p / q);
}

// One ping's constants of the closed forms.
struct Fast {
  double sp, cp, depth, sv;  // sv: sound velocity
};

// Beam of height h (> 0) at across-track x; not 0 when the reference must
// decide. With `on_floats`, x is a float at least `gap` from any number
// halfway between floats (see float_gap), so it stays the float it is
// wherever the bound keeps below the gap.
template <bool on_floats = false>
inline float fast_beam(const Fast &f, double x, double h, float &across, float &along_out, float &bath_out,
                       float &tt_out, float &angle, double gap = 0.0) {
  const double range = std::sqrt(h * h + x * x);
  const double ax = std::fabs(x);
  const double d = std::max(ax, std::fabs(f.sp) * h);  // at most range·sin(takeoff)
  // The roll is atan2(h, x): atan(lo / hi), reduced to [-0.2, 0.66] above
  // 0.66 as atan((lo - hi) / (lo + hi)) + pi/4. One division gives both
  // the reduced argument and 1 / (h·d) for the bounds.
  const double lo = std::min(ax, h), hi = std::max(ax, h);
  const bool upper = lo > 0.66 * hi;
  const double num = upper ? lo - hi : lo, den = upper ? lo + hi : hi;
  const double hd = h * d, per = 1.0 / (den * hd);
  const double t = (atan_reduced(num * hd * per) + (upper ? 3.061616997868382943065e-17 : 0.0)) +
                   (upper ? 0.78539816339744830962 : 0.0);  // pi/4 and what its double misses
  const double base = h >= ax ? 1.57079632679489661923 - t : t;
  const double roll = (x >= 0.0 ? base : 3.14159265358979323846 - base) * kRadToDeg;
  // Bounds: the reference's chain of angles is off by a few units of the
  // last place of the range, grown by range / h (the roll's acos) and
  // range / d (the takeoff angle's acos).
  const double per_hd = den * per;
  const double m = kSlack * (range * range * range * per_hd + std::fabs(f.depth));
  const double ma = kSlack * kRadToDeg * (range * d * per_hd + 4.0);
  // The travel time as the reference has it (the same range, the same
  // division), so it needs no rounding check: the division costs less.
  const double along = f.sp * h, bath = f.depth + f.cp * h, tt = 2.0 * range / f.sv;
  across = static_cast<float>(x);
  along_out = static_cast<float>(along);
  bath_out = static_cast<float>(bath);
  tt_out = static_cast<float>(tt);
  angle = static_cast<float>(roll);
  // The reference takes a takeoff angle of sine below 1e-5 as vertical.
  const float steep = d >= 0x1p-12 * range ? 0.0f : 1.0f;
  const float across_unsettled = on_floats ? (m < gap ? 0.0f : 1.0f) : unsettled(x, m);
  return steep + across_unsettled + unsettled(along, m) + unsettled(bath, m) + unsettled(roll, ma);
}

// Pixels a chunk: a chunk's bounds are those of its first sample, so the
// chunks decide which pixels the reference places.
constexpr int kChunk = 64;
// Beams a chunk: a beam's bounds are its own, and longer chunks save the
// work of each chunk.
constexpr int kBeamChunk = 256;
// Doubles in two vectors of the widest clone, which its loops take at a
// time; what is left over goes one value at a time, several times slower.
constexpr int32_t kLanes = 16;

// Heights of a channel of int16, int32 (both decimetres) or float (metres).
template <typename T>
double height(const unsigned char *raw, int64_t j) {
  const double s = qz::get_le<T>(raw + sizeof(T) * j);
  return std::is_same_v<T, float> ? s : s * 0.1;
}

// Positive samples among the n (below 2^31) of a channel. Counted in lanes
// as wide as a sample (a vector of 16-bit samples counts as many at once),
// a block at a time so that no lane overflows.
template <typename T>
[[gnu::always_inline]] inline int32_t positives(const unsigned char *raw, int32_t n) {
  using Lane = std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>;
  constexpr int32_t kBlock = sizeof(T) == 2 ? 1 << 15 : INT32_MAX;
  int32_t c = 0;
  for (int32_t b = 0; b < n; b += std::min(n - b, kBlock)) {
    const unsigned char *p = raw + sizeof(T) * static_cast<size_t>(b);
    const int32_t len = std::min(n - b, kBlock);
    Lane k = 0;
    for (int32_t j = 0; j < len; j++) k = static_cast<Lane>(k + (qz::get_le<T>(p + sizeof(T) * j) > T{0} ? 1 : 0));
    c += k;
  }
  return c;
}
template <typename T>
QZ_TEMPLATE_CLONES_V4_AVX2 int32_t count_positive(const unsigned char *raw, int32_t n) {
  return positives<T>(raw, n);
}

// The first sample from j on (at most `end`) that is not positive, or not
// zero or negative: `positive` tells which run. Counted a block at a time
// in vectors, then sample by sample in the block where the run ends.
template <typename T>
QZ_TEMPLATE_CLONES_V4_AVX2 int64_t run_end(const unsigned char *raw, int64_t j, int64_t end, bool positive) {
  constexpr int32_t kBlock = 64;
  const int32_t want = positive ? kBlock : 0;
  while (j + kBlock <= end && positives<T>(raw + sizeof(T) * j, kBlock) == want) j += kBlock;
  while (j < end && (qz::get_le<T>(raw + sizeof(T) * j) > T{0}) == positive) j++;
  return j;
}

// Across-track distance of height sample j, as the reference has it.
inline double across_of(int64_t j, bool port, float step) {
  return (port ? -1.0 : 1.0) * (static_cast<double>(j) + 0.5) * step;
}

// When the across-track distances of all n samples are floats (a step of
// few significant bits, as a round range over a power of two samples
// gives), the least distance from any of them to a number halfway between
// two floats; else 0. Each is (2j + 1)·s·2^k for the odd part s of the
// step's significand, so a float when (2n - 1)·s < 2^24, and then its
// float's neighbours lie at least an eighth of the step's last place away
// (it is at least half the step).
double float_gap(float step, int64_t n) {
  const float a = std::fabs(step);
  if (!(a >= 0x1p-100f && a < 0x1p100f) || n <= 0 || n > (int64_t{1} << 24)) return 0.0;
  int e = 0;
  auto s = static_cast<uint32_t>(std::ldexp(std::frexp(a, &e), 24));  // a = s·2^(e - 24)
  s >>= std::countr_zero(s);
  if (static_cast<uint64_t>(2 * n - 1) * s >= (uint64_t{1} << 24)) return 0.0;
  return std::ldexp(1.0, e - 27);  // a is below 2^e: its last place is 2^(e - 24)
}

// Beams of heights hs (> 0) at across-track xs into entries 0 to n - 1 of
// the arrays; doubt[i] not 0 where the reference must decide.
template <bool on_floats>
[[gnu::always_inline]] inline void fast_beams(const Fast &f, const double *xs, const double *hs, int32_t n,
                                              double gap, float *__restrict across, float *__restrict along,
                                              float *__restrict bath, float *__restrict tt, float *__restrict angle,
                                              float *__restrict doubt) {
  for (int32_t i = 0; i < n; i++)
    doubt[i] = fast_beam<on_floats>(f, xs[i], hs[i], across[i], along[i], bath[i], tt[i], angle[i], gap);
}

// A run of positive heights, samples j0 to j0 + n - 1, into the beams from
// o on, up the arrays (port samples backwards: port beams run down from the
// fish). A chunk at a time, in whole vectors where the run is a vector
// long: its last beams short of a vector are taken again with the ones
// before them (a beam comes out the same however often it is placed).
template <typename T, bool port, bool on_floats>
QZ_TEMPLATE_CLONES_V4_AVX2 QZ_OIC_NO_CONTRACT void fast_run(const unsigned char *raw, int32_t j0, int32_t n, float step,
                                                            double gap, const Fast &f, const qzsys_oic &r,
                                                            const BeamOut &o) {
  double xs[kBeamChunk], hs[kBeamChunk];
  float doubt[kBeamChunk];
  for (int32_t c = 0; c < n;) {
    int32_t len = std::min(kBeamChunk, n - c);
    if (len % kLanes != 0 && n >= kLanes) {
      if (len > kLanes) {
        len -= len % kLanes;
      } else {
        c = n - kLanes;
        len = kLanes;
      }
    }
    for (int32_t i = 0; i < len; i++) {
      const int32_t j = port ? j0 + (n - 1) - (c + i) : j0 + c + i;  // the sample of beam c + i
      hs[i] = height<T>(raw, j);
      xs[i] = across_of(j, port, step);
    }
    fast_beams<on_floats>(f, xs, hs, len, gap, o.across + c, o.along + c, o.bath + c, o.tt + c, o.angle + c, doubt);
    if (any_set(doubt, len))
      for (int32_t i = 0; i < len; i++)
        if (doubt[i] != 0.0f) {
          const double range = std::sqrt(hs[i] * hs[i] + xs[i] * xs[i]);
          Placer{r}.beam(o, c + i, std::acos(xs[i] / range) * kRadToDeg, range);
        }
    c += len;
  }
}

// Calls f with a value of the height type of size code 1 to 3.
template <typename F>
void with_height_type(uint8_t size, F &&f) {
  switch (size) {
    case 1: f(int16_t{}); break;
    case 2: f(int32_t{}); break;
    case 3: f(float{}); break;
    default: break;
  }
}

// Format 141: counts and channel indices from the channels. False when a
// count does not fit the store's 32-bit counts.
bool derive_counts(qzsys_oic &r) {
  r.bath_chan_port = r.bath_chan_stbd = r.ss_chan_port = r.ss_chan_stbd = -1;
  int64_t bath = 0, amp = 0, pixels = 0, np = 0, ns = 0;
  bool sidescan = true;
  for (int i = 0; i < r.num_chan; i++) {
    const auto &ch = r.channel[i];
    if (ch.side > 1) continue;
    const int64_t n = ch.num_samples;
    if (ch.type == 0) {
      int32_t &idx = ch.side == 0 ? r.ss_chan_port : r.ss_chan_stbd;
      if (idx != -1) continue;
      idx = i;
      const double a = 2.0 * r.fish_altitude * static_cast<double>(n) / r.sound_velocity / r.fish_ping_period;
      // A negative or unrepresentable bottom sample puts pixels outside the
      // array: such a ping gets no sidescan.
      if (!std::isfinite(a) || a < 0.0 || a >= static_cast<double>(INT_MAX)) {
        sidescan = false;
        r.fish_altitude_samples = std::isfinite(a) && a > static_cast<double>(INT_MIN) && a < 0.0
                                      ? static_cast<int32_t>(a) : 0;
        continue;
      }
      r.fish_altitude_samples = static_cast<int32_t>(a);
      pixels += n - std::min<int64_t>(r.fish_altitude_samples - 1, 0);
    } else if (ch.type == 1 || ch.type == 2) {
      int32_t &idx = ch.side == 0 ? r.bath_chan_port : r.bath_chan_stbd;
      if (idx != -1) continue;
      idx = i;
      if (ch.type == 1) {
        int64_t positive = 0;
        // n is a 32-bit count.
        with_height_type(ch.size, [&](auto t) {
          positive = count_positive<decltype(t)>(r.raw[i], static_cast<int32_t>(n));
        });
        (ch.side == 0 ? np : ns) = positive;
        bath = 2 * std::max(np, ns) + 1;
      } else {
        bath += n;
        amp += n;
      }
    }
  }
  if (!sidescan) {
    pixels = 0;
    r.ss_chan_port = r.ss_chan_stbd = -1;
  }
  constexpr int64_t kMax = INT32_MAX / 16;
  if (bath > kMax || amp > kMax || pixels > kMax) return false;
  r.beams_bath = static_cast<int32_t>(bath);
  r.beams_amp = static_cast<int32_t>(amp);
  r.pixels_ss = static_cast<int32_t>(pixels);
  return true;
}

bool finite(std::initializer_list<double> v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

// Whether a ping's constants are finite, the travel time's 2 / sound
// velocity with them, so that its closed forms can be used.
bool closed_forms(const Fast &f) { return finite({f.sp, f.cp, f.depth, 2.0 / f.sv}); }

// Beams from the heights of a channel: the m-th positive height out from
// the fish goes m + 1 beams out from the centre beam. Heights come in runs
// (none under the fish or past the bottom's reach), each run's beams side
// by side. Returns the number of beams placed, next to the centre beam.
template <typename T, bool port>
int64_t derive_heights(qzsys_oic &r, const unsigned char *raw, int64_t n, const Fast &f) {
  const float step = r.fish_range / static_cast<float>(n);
  const int64_t c = r.beams_bath / 2;
  // Beams past either end of the arrays are dropped, and so is every later one.
  const int64_t room = std::max<int64_t>(port ? c : r.beams_bath - c - 1, 0);
  const bool closed = std::isfinite(step) && closed_forms(f);
  const double gap = float_gap(step, n);
  int64_t m = 0;
  for (int64_t j = 0; j < n && m < room;) {
    j = run_end<T>(raw, j, n, false);
    const int64_t end = run_end<T>(raw, j, std::min(n, j + room - m), true);
    // The run's lowest beam.
    const BeamOut o = beams_from(r, port ? c - m - (end - j) : c + 1 + m);
    if (closed) {
      // Counts are below 2^31 (num_samples is 32-bit).
      const auto j32 = static_cast<int32_t>(j), len = static_cast<int32_t>(end - j);
      if (gap > 0.0)
        fast_run<T, port, true>(raw, j32, len, step, gap, f, r, o);
      else
        fast_run<T, port, false>(raw, j32, len, step, gap, f, r, o);
    } else {
      for (int64_t k = j; k < end; k++) {
        const double x = across_of(k, port, step), h = height<T>(raw, k);
        const double range = std::sqrt(h * h + x * x);
        Placer{r}.beam(o, port ? end - 1 - k : k - j, std::acos(x / range) * kRadToDeg, range);
      }
    }
    m += end - j;
    j = end;
  }
  return m;
}

// Whether a bath channel's beams go side by side out from the centre beam
// (heights) rather than where each sample says (three-float samples).
bool side_by_side(const qzsys_oic_channel &ch) {
  return ch.size != 4;
}

// The beams of a bath channel; returns the number of heights placed.
int64_t derive_bath(qzsys_oic &r, int chan, bool port, const Fast &f) {
  const auto &ch = r.channel[chan];
  const unsigned char *raw = r.raw[chan];
  const int64_t n = ch.num_samples;
  int64_t placed = 0;
  if (!side_by_side(ch)) {
    const Placer place{r};
    const BeamOut o = beams_from(r, 0);
    for (int64_t j = 0; j < n; j++) {
      const float t = qz::get_le<float>(raw + 12 * j);
      const float a = qz::get_le<float>(raw + 12 * j + 4);
      const float m = qz::get_le<float>(raw + 12 * j + 8);
      const int64_t b = port ? n - 1 - j : r.beams_bath - n + j;
      if (b >= 0 && b < r.beams_amp) r.amp[b] = m;
      const double range = r.sound_velocity * 0.5 * t;
      // Indices outside the record's counts are dropped.
      if (range > 0.0 && b >= 0 && b < r.beams_bath)
        place.beam(o, b, port ? r.fish_roll - a : a + r.fish_roll, range);
    }
  } else {
    with_height_type(ch.size, [&](auto t) {
      using T = decltype(t);
      placed = port ? derive_heights<T, true>(r, raw, n, f) : derive_heights<T, false>(r, raw, n, f);
    });
  }
  return placed;
}

// Sidescan sample k as a pixel value: the value, a zero to the port side as
// no return.
template <typename T, bool port>
inline float sample_value(const unsigned char *raw, int64_t k) {
  if constexpr (std::is_same_v<T, float>) {
    return qz::get_le<float>(raw + 4 * k);
  } else {
    const double v = qz::get_le<T>(raw + sizeof(T) * k);
    return port && v == 0.0 ? -1.0e9f : static_cast<float>(v);
  }
}

// Values of samples k, k - 1, ... (port) or k, k + 1, ... into n pixels.
template <typename T, bool port>
[[gnu::always_inline]] inline void pixel_values(const unsigned char *__restrict raw, int32_t k, int32_t n,
                                                float *__restrict ss) {
  for (int32_t i = 0; i < n; i++) ss[i] = sample_value<T, port>(raw, port ? k - i : k + i);
}

// Across of sample k: q·k·cos(incidence) for the bottom sample a.
inline double pixel_across(double k, int32_t a, double q, bool port) {
  return (port ? -q : q) * std::sqrt((k - a) * (k + a));
}

// Across and along of samples k, k - 1, ... (port) or k, k + 1, ... past
// the bottom sample a into n pixels: the closed form of a roll of asin(a /
// k) at range q·k; doubt[i] not 0 where the reference must decide, as a
// value could be off by slack·k. With `screened`, along is sure and doubt
// is near_halfway(across, near): not 0 also for a few pixels the reference
// need not decide, which unsettled then settles.
template <bool port, bool screened>
[[gnu::always_inline]] inline void pixel_places(int32_t k, int32_t a, int32_t n, double q, double along,
                                                bool along_sure, double slack, uint64_t near,
                                                float *__restrict across, float *__restrict along_out,
                                                float *__restrict doubt) {
  for (int32_t i = 0; i < n; i++) {
    const double ki = port ? k - i : k + i;
    const double across_i = pixel_across(ki, a, q, port);
    across[i] = static_cast<float>(across_i);
    along_out[i] = static_cast<float>(along);
    if constexpr (screened) {
      doubt[i] = near_halfway(across_i, near) ? 1.0f : 0.0f;
    } else {
      const double m = slack * ki;
      doubt[i] = unsettled(across_i, m) + (along_sure ? 0.0f : unsettled(along, m));
    }
  }
}

// Samples k0 to k1 - 1 past the bottom sample a into the pixels from o on,
// up the arrays (port samples backwards: port pixels run down from the
// fish), a chunk at a time. Samples are counted in 32 bits, which convert
// to double in vectors where 64-bit counts need AVX-512. Three-float
// samples (T void) leave the pixel values alone.
template <typename T, bool port>
QZ_TEMPLATE_CLONES_V4_AVX2 QZ_OIC_NO_CONTRACT void fast_pixels(const unsigned char *raw, int32_t a, int32_t k0,
                                                               int32_t k1, double q, double along, const qzsys_oic &r,
                                                               const PixelOut &o) {
  const int32_t n = k1 - k0;
  const double wide = std::fabs(q) * k1;  // no across beyond it
  for (int32_t c = 0; c < n;) {
    const int32_t len = std::min(kChunk, n - c);
    const int32_t k = port ? k1 - 1 - c : k0 + c;  // the sample of pixel c
    if constexpr (!std::is_void_v<T>) pixel_values<T, port>(raw, k, len, o.ss + c);
    // cos(incidence) only grows with the sample: the chunk's first sample's
    // bounds them all, and one steep enough to be taken as vertical leaves
    // them all to the reference.
    // (From its square: the first sample's own root in the loop below stays
    // there, where a shared one keeps the compiler from vectorising it.)
    const double kd = port ? k - (len - 1) : k;
    const double cosine2 = (kd - a) * (kd + a) / (kd * kd);
    const double slack =
        cosine2 >= 0x1p-24 ? kSlack * q / std::sqrt(cosine2) : std::numeric_limits<double>::infinity();
    // Along is the same for the whole ping: sure at the chunk's largest
    // bound, it is sure for every sample.
    const bool along_sure = unsettled(along, slack * (kd + (len - 1))) == 0.0f;
    // slack·k is at most kSlack / cosine2 of across = q·k·cos(incidence),
    // so below 2^53·kSlack / cosine2 of its last places: the screen's
    // bound, twice that and a little for the roundings. Where it is too
    // wide to help, or the values could leave the floats' range, the
    // chunk is checked in full.
    const double near = 0x1p54 * kSlack / cosine2 * (1.0 + 0x1p-40) + 1.0;
    const bool screened = along_sure && near < 0x1p20 && wide < 0x1p120;
    float doubt[kChunk];
    if (screened)
      pixel_places<port, true>(k, a, len, q, along, along_sure, slack, static_cast<uint64_t>(near), o.across + c,
                               o.along + c, doubt);
    else
      pixel_places<port, false>(k, a, len, q, along, along_sure, slack, 0, o.across + c, o.along + c, doubt);
    if (any_set(doubt, len))
      for (int32_t i = 0; i < len; i++) {
        if (doubt[i] == 0.0f) continue;
        const int32_t ki = port ? k - i : k + i;
        // The screen also flags some the full check settles.
        if (!screened || unsettled(pixel_across(ki, a, q, port), slack * ki) != 0.0f) {
          const double incidence = std::asin(static_cast<double>(a) / static_cast<double>(ki)) * kRadToDeg;
          Placer{r}.pixel(o, c + i, port ? 180.0 - incidence : incidence, q * static_cast<double>(ki));
        }
      }
    c += len;
  }
}

// Entries [from, to) of a group's arrays.
struct Span {
  int64_t from = 0, to = 0;
};

// The pixels of a sidescan channel; returns where they went.
template <typename T, bool port>
Span derive_pixels(qzsys_oic &r, const unsigned char *raw, int64_t n, double sp) {
  const int64_t a = r.fish_altitude_samples;
  const float dt = r.fish_ping_period / static_cast<float>(n);
  const double q = r.sound_velocity * 0.5 * dt;  // range of a sample, per sample
  // Pixel of sample k: port a - k + n, starboard pixels - n + (k - a) - 1;
  // the samples whose pixel lies in the array.
  const int64_t pixels = r.pixels_ss;
  const int64_t p0 = port ? a + n : pixels - n - a - 1;
  const int64_t k0 = std::max(a + 1, port ? p0 - pixels + 1 : -p0);
  const int64_t k1 = std::min(n, port ? p0 + 1 : pixels - p0);
  if (k0 >= k1) return {};
  const Span span = port ? Span{p0 - (k1 - 1), p0 - k0 + 1} : Span{p0 + k0, p0 + k1};
  const PixelOut o = pixels_from(r, span.from);
  const double along = sp * static_cast<double>(a) * q;
  // Samples and the bottom sample are below 2^31 here (k1 <= n).
  if (finite({q, along})) {
    fast_pixels<T, port>(raw, static_cast<int32_t>(a), static_cast<int32_t>(k0), static_cast<int32_t>(k1), q, along,
                         r, o);
    return span;
  }
  const Placer place{r};
  for (int64_t k = k0; k < k1; k++) {
    const int64_t i = port ? k1 - 1 - k : k - k0;
    if constexpr (!std::is_void_v<T>) o.ss[i] = sample_value<T, port>(raw, k);
    const double incidence = std::asin(static_cast<double>(a) / static_cast<double>(k)) * kRadToDeg;
    place.pixel(o, i, port ? 180.0 - incidence : incidence, q * static_cast<double>(k));
  }
  return span;
}

template <bool port>
Span derive_sidescan(qzsys_oic &r, int chan, double sp) {
  const auto &ch = r.channel[chan];
  const unsigned char *raw = r.raw[chan];
  const int64_t n = ch.num_samples;
  switch (ch.size) {
    case 0: return derive_pixels<uint8_t, port>(r, raw, n, sp);
    case 1: return derive_pixels<int16_t, port>(r, raw, n, sp);
    case 2: return derive_pixels<int32_t, port>(r, raw, n, sp);
    case 3: return derive_pixels<float, port>(r, raw, n, sp);
    default: return derive_pixels<void, port>(r, raw, n, sp);  // three-float samples leave the values at 0
  }
}

// The centre beam: under the fish at its altitude, a roll of 90 degrees.
QZ_OIC_NO_CONTRACT void centre_beam(qzsys_oic &r, const Fast &f) {
  const BeamOut o = beams_from(r, r.beams_bath / 2);
  const double h = r.fish_altitude;
  if (!closed_forms(f) || !(h > 0.0) ||
      fast_beam(f, 0.0, h, *o.across, *o.along, *o.bath, *o.tt, *o.angle) != 0.0f)
    Placer{r}.beam(o, 0, 90.0, h);
}

// Zeroes entries [0, n) of the arrays but those of spans s and t.
template <typename... A>
void zero_but(int64_t n, Span s, Span t, A *...arrays) {
  const auto empty = [](Span x) { return x.from >= x.to; };
  if (empty(s)) s = empty(t) ? Span{} : t;
  if (empty(t)) t = s;
  if (t.from < s.from) std::swap(s, t);
  const auto zero = [&](int64_t from, int64_t to) {
    from = std::max<int64_t>(from, 0);
    to = std::min(to, n);
    if (from < to) (std::memset(arrays + from, 0, static_cast<size_t>(to - from) * sizeof(*arrays)), ...);
  };
  zero(0, s.from);
  zero(s.to, t.from);
  zero(std::max(s.to, t.to), n);
}

// Beams of depth 0 are null.
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void flag_beams(const float *__restrict bath,
                                                                                      uint8_t *__restrict flag,
                                                                                      int32_t n) {
  for (int32_t i = 0; i < n; i++) flag[i] = bath[i] == 0.0f ? QZ_FLAG_NULL : QZ_FLAG_NONE;
}

// The beam, amplitude and pixel arrays of a format 141 survey record, into
// the store the channels were copied to; beams of depth 0 are null.
bool derive_arrays(int verbose, qzsys_oic &r, int *error) {
  if (!qz::oic::grow_beams(verbose, r, r.beams_bath, error) || !qz::oic::grow_amp(verbose, r, r.beams_amp, error) ||
      !qz::oic::grow_ss(verbose, r, r.pixels_ss, error))
    return false;
  // A group's arrays up to its count; one test of the count a group.
  const auto zero = [](int32_t n, auto *...p) {
    if (n > 0) (std::memset(p, 0, static_cast<size_t>(n) * sizeof(*p)), ...);
  };
  // Beams and pixels fill their arrays but for a few entries: only those are
  // zeroed, once the rest is placed. Beams that go where each sample says
  // (three-float samples), and pixels some of whose values no channel gives,
  // are zeroed whole first. Every flag follows from the depths.
  const int32_t port = r.bath_chan_port, stbd = r.bath_chan_stbd;
  const bool beams_by_side =
      (port < 0 || side_by_side(r.channel[port])) && (stbd < 0 || side_by_side(r.channel[stbd]));
  if (!beams_by_side) zero(r.beams_bath, r.bath, r.bathacrosstrack, r.bathalongtrack, r.tt, r.angle);
  zero(r.beams_amp, r.amp);
  const auto valued = [&](int32_t chan) { return chan < 0 || r.channel[chan].size != 4; };
  const bool ss_values = valued(r.ss_chan_port) && valued(r.ss_chan_stbd);
  if (!ss_values) zero(r.pixels_ss, r.ss, r.ssacrosstrack, r.ssalongtrack);

  const double sp = std::sin(r.fish_pitch * kDegToRad);
  const Fast f{sp, std::cos(r.fish_pitch * kDegToRad), r.fish_depth, r.sound_velocity};
  const bool centre = port >= 0 && stbd >= 0 && r.channel[port].type == 1 && r.channel[stbd].type == 1;
  if (centre) centre_beam(r, f);
  const int64_t c = r.beams_bath / 2;
  const int64_t on_port = port >= 0 ? derive_bath(r, port, true, f) : 0;
  const int64_t on_stbd = stbd >= 0 ? derive_bath(r, stbd, false, f) : 0;
  if (beams_by_side)
    zero_but(r.beams_bath, Span{c - on_port, centre ? c + 1 : c}, Span{c + 1, c + 1 + on_stbd}, r.bath,
             r.bathacrosstrack, r.bathalongtrack, r.tt, r.angle);
  const Span ss_port = r.ss_chan_port >= 0 ? derive_sidescan<true>(r, r.ss_chan_port, sp) : Span{};
  const Span ss_stbd = r.ss_chan_stbd >= 0 ? derive_sidescan<false>(r, r.ss_chan_stbd, sp) : Span{};
  if (ss_values) zero_but(r.pixels_ss, ss_port, ss_stbd, r.ss, r.ssacrosstrack, r.ssalongtrack);
  flag_beams(r.bath, r.beamflag, r.beams_bath);
  return true;
}

// Format 142: the processed blocks of a survey record.
int read_blocks(int verbose, qz_io_descriptor &d, Work &w, int *error) {
  qzsys_oic &r = w.rec;
  if (!qz::oic::grow_beams(verbose, r, r.beams_bath, error) || !qz::oic::grow_amp(verbose, r, r.beams_amp, error) ||
      !qz::oic::grow_ss(verbose, r, r.pixels_ss, error))
    return *error;
  const auto n = [](int32_t c) { return static_cast<size_t>(c); };
  if (r.beams_bath > 0) {
    if (!get(d, w, r.beamflag, n(r.beams_bath))) return QZ_ERROR_READ_EOF;
    for (float *p : {r.bath, r.bathacrosstrack, r.bathalongtrack, r.tt, r.angle}) {
      if (!get(d, w, p, n(r.beams_bath) * 4)) return QZ_ERROR_READ_EOF;
      swap_floats(p, r.beams_bath);
    }
  }
  if (r.beams_amp > 0) {
    std::memset(r.amp, 0, n(r.beams_amp) * 4);
    if (!get(d, w, r.amp, n(r.beams_amp))) return QZ_ERROR_READ_EOF;
    // Every entry the bytes reach, the last one partly, so they are written back as read.
    swap_floats(r.amp, (r.beams_amp + 3) / 4);
  }
  if (r.pixels_ss > 0)
    for (float *p : {r.ss, r.ssacrosstrack, r.ssalongtrack}) {
      if (!get(d, w, p, n(r.pixels_ss) * 4)) return QZ_ERROR_READ_EOF;
      swap_floats(p, r.pixels_ss);
    }
  return QZ_ERROR_NONE;
}

int read_record(int verbose, qz_io_descriptor &d, Work &w, const Format &f, int *kind, int *error) {
  qzsys_oic &r = w.rec;
  *kind = 0;
  // Left uninitialised: only the bytes read are looked at (a per-record
  // clear of both buffers was a third of this function's time).
  std::array<unsigned char, kHeader142> head;
  // A record mostly starts where the last one ended, so the sync and the
  // header come in one read; a search for the sync goes through the bytes
  // read ahead before the file's. Bytes count into w.pos as the two reads
  // of sync and header would have counted them.
  const size_t ahead = d.qzfp != nullptr ? std::fread(head.data(), 1, f.header, d.qzfp) : 0;
  std::array<unsigned char, 4> window{};
  if (ahead < window.size()) return QZ_ERROR_READ_EOF;
  std::memcpy(window.data(), head.data(), window.size());
  w.pos += static_cast<int64_t>(window.size());
  size_t next = window.size();  // first byte read ahead and not yet used
  const auto scan = qz::frame_scan(
      window,
      [&](unsigned char &b) {
        if (next == ahead) return get(d, w, &b, 1);
        b = head[next++];
        w.pos++;
        return true;
      },
      [&](const auto &x) { return x[0] == f.sync[0] && x[1] == f.sync[1] && x[2] == f.sync[2]; });
  if (!scan.found) return QZ_ERROR_READ_EOF;
  w.past_end = false;
  const qz::FrameWatch watch(f.processed ? "qzr_rt_oictovex" : "qzr_rt_oicgeoda", "record", w.pos - 4,
                             [&] { return std::feof(d.qzfp) != 0 || w.past_end; });
  const size_t kept = ahead - next;
  if (next != window.size()) std::memmove(head.data() + 4, head.data() + next, kept);
  if (!get(d, w, head.data() + 4 + kept, f.header - 4 - kept)) return QZ_ERROR_READ_EOF;
  w.pos += static_cast<int64_t>(kept);
  r.type = window[3];
  Cur<false> c(head.data() + 4);
  header_fields(c, r);
  Counts counts{};
  if (f.processed) count_fields(c, counts);
  const int client = r.client_size;
  std::array<char, 256> text;
  if (!get(d, w, text.data(), static_cast<size_t>(client))) return QZ_ERROR_READ_EOF;
  // Longer client text than the store holds is cut; its bytes were read.
  r.client_size = static_cast<uint8_t>(std::min(client, QZSYS_OIC_CLIENT));
  std::memcpy(r.client, text.data(), r.client_size);
  if (r.client_size < QZSYS_OIC_CLIENT) r.client[r.client_size] = '\0';

  const bool comment = r.type == QZSYS_OIC_COMMENT_TYPE;
  if (!comment && (r.num_chan < 1 || r.num_chan > QZSYS_OIC_CHANNELS)) {
    r.kind = 0;
    return QZ_ERROR_UNINTELLIGIBLE;
  }
  // A comment keeps at most the eight channels of the table.
  r.num_chan = std::clamp(r.num_chan, 0, QZSYS_OIC_CHANNELS);
  for (int i = 0; i < r.num_chan; i++) {
    const auto &ch = r.channel[i];
    const int64_t size = qz::oic::sample_bytes(ch.size);
    // An unknown size code leaves the record's end unknown; a count beyond
    // the file cannot be right. The next call looks for the next sync.
    if (size == 0 || ch.num_samples < 0 || !fits(d, w, size * ch.num_samples) ||
        size * ch.num_samples > INT32_MAX) {
      r.kind = 0;
      r.num_chan = i;
      return QZ_ERROR_UNINTELLIGIBLE;
    }
    const auto bytes = static_cast<int32_t>(size * ch.num_samples);
    if (!qz::oic::grow_raw(verbose, r, i, bytes, error)) return *error;
    if (!get(d, w, r.raw[i], static_cast<size_t>(bytes))) return QZ_ERROR_READ_EOF;
    swap_samples(r.raw[i], ch.size, ch.num_samples);
  }
  if (f.processed) {
    if (comment) {
      // Counts the work area cannot back would reach past its arrays.
      if (counts.beams_bath < 0 || counts.beams_amp < 0 || counts.pixels_ss < 0 ||
          counts.beams_bath > r.beams_bath_alloc || counts.beams_amp > r.beams_amp_alloc ||
          counts.pixels_ss > r.pixels_ss_alloc) {
        r.kind = 0;
        return QZ_ERROR_UNINTELLIGIBLE;
      }
    } else {
      const int64_t need = 21 * int64_t{counts.beams_bath} + counts.beams_amp + 12 * int64_t{counts.pixels_ss};
      if (counts.beams_bath < 0 || counts.beams_amp < 0 || counts.pixels_ss < 0 || !fits(d, w, need)) {
        r.kind = 0;
        return QZ_ERROR_UNINTELLIGIBLE;
      }
    }
    r.beams_bath = counts.beams_bath;
    r.beams_amp = counts.beams_amp;
    r.bath_chan_port = counts.bath_chan_port;
    r.bath_chan_stbd = counts.bath_chan_stbd;
    r.pixels_ss = counts.pixels_ss;
    r.ss_chan_port = counts.ss_chan_port;
    r.ss_chan_stbd = counts.ss_chan_stbd;
  }
  r.kind = comment ? QZ_DATA_COMMENT : QZ_DATA_DATA;
  *kind = r.kind;
  if (comment) return QZ_ERROR_NONE;
  if (f.processed) return read_blocks(verbose, d, w, error);
  if (!derive_counts(r)) {
    r.kind = 0;
    *kind = 0;
    return QZ_ERROR_UNINTELLIGIBLE;
  }
  return QZ_ERROR_NONE;  // the arrays are derived in the store they are read into
}

// Format 141: the record's header and channels into the store, then the
// arrays derived there from them. False with the error when an array cannot
// grow; the store then holds no beams, amplitudes or pixels.
bool derive_into(int verbose, qzsys_oic &rec, qzsys_oic &s, int *error) {
  const int32_t beams = rec.beams_bath, amps = rec.beams_amp, pixels = rec.pixels_ss, chans = rec.num_chan;
  // The channels' buffers change places rather than being copied: the work
  // area's are filled anew by the next record.
  for (int i = 0; i < chans; i++) {
    std::swap(rec.raw[i], s.raw[i]);
    std::swap(rec.rawsize[i], s.rawsize[i]);
  }
  // The work area holds no arrays, and no channels, left to copy.
  rec.beams_bath = rec.beams_amp = rec.pixels_ss = rec.num_chan = 0;
  const bool copied = qz::oic::copy_record(verbose, rec, s, error);
  rec.beams_bath = beams;
  rec.beams_amp = amps;
  rec.pixels_ss = pixels;
  rec.num_chan = s.num_chan = chans;
  if (!copied) return false;
  s.beams_bath = beams;
  s.beams_amp = amps;
  s.pixels_ss = pixels;
  if (derive_arrays(verbose, s, error)) return true;
  s.beams_bath = s.beams_amp = s.pixels_ss = 0;
  return false;
}

// Inline into each driver's entry for its format; see untraced_apart.
template <const Format &f>
[[gnu::always_inline]] inline int read_oic(int verbose, void *sonarcore_ptr, void *store_ptr, const char *name,
                                           int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<Work *>(d.work_area);
  d.file_record_pos = d.file_bytes_read;
  int kind = 0;
  *error = read_record(verbose, d, w, f, &kind, error);
  d.new_kind = kind;
  d.new_error = *error;
  if (*error == QZ_ERROR_NONE && store_ptr != nullptr) {
    auto &s = *static_cast<qzsys_oic *>(store_ptr);
    if (!f.processed && kind == QZ_DATA_DATA) {
      if (!derive_into(verbose, w.rec, s, error)) {
        d.new_error = *error;
        return qz::trace::finish(verbose, name, QZ_FAILURE, error);
      }
    } else if (!qz::oic::copy_record(verbose, w.rec, s, error)) {
      return qz::trace::finish(verbose, name, QZ_FAILURE, error);
    }
  }
  return qz::trace::finish(verbose, name, *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE, error);
}

// ---- writing -----------------------------------------------------------

bool put(qz_io_descriptor &d, const void *p, size_t n) {
  return n == 0 || (d.qzfp != nullptr && std::fwrite(p, 1, n, d.qzfp) == n);
}

int write_record(int verbose, qz_io_descriptor &d, Work &w, const qzsys_oic &s, const Format &f, int *error) {
  qzsys_oic &r = w.rec;
  // A channel whose samples the store's buffer does not hold cannot be
  // written; checked before a byte goes out.
  const int nchan = std::clamp(s.num_chan, 0, QZSYS_OIC_CHANNELS);
  for (int i = 0; i < nchan; i++) {
    const int64_t bytes = qz::oic::sample_bytes(s.channel[i].size) * int64_t{s.channel[i].num_samples};
    if (bytes < 0 || (bytes > 0 && (s.raw[i] == nullptr || bytes > s.rawsize[i]))) return QZ_ERROR_WRITE_FAIL;
  }
  if (!qz::oic::copy_record(verbose, s, r, error)) return *error;
  r.num_chan = nchan;
  std::array<unsigned char, kHeader142> head{};
  std::memcpy(head.data(), f.sync, 3);
  head[3] = r.type;
  Cur<true> c(head.data() + 4);
  qzsys_oic &h = r;
  int32_t num_chan = s.num_chan;  // written as held, whatever the channels kept
  std::swap(h.num_chan, num_chan);
  header_fields(c, h);
  std::swap(h.num_chan, num_chan);
  if (f.processed) {
    Counts k{r.beams_bath, r.beams_amp, r.bath_chan_port, r.bath_chan_stbd, r.pixels_ss, r.ss_chan_port,
             r.ss_chan_stbd};
    count_fields(c, k);
  }
  if (!put(d, head.data(), f.header) || !put(d, r.client, std::min<size_t>(r.client_size, QZSYS_OIC_CLIENT)))
    return QZ_ERROR_WRITE_FAIL;
  for (int i = 0; i < r.num_chan; i++) {
    const auto &ch = r.channel[i];
    const int64_t bytes = qz::oic::sample_bytes(ch.size) * int64_t{ch.num_samples};
    if (bytes == 0) continue;
    swap_samples(r.raw[i], ch.size, ch.num_samples);
    if (!put(d, r.raw[i], static_cast<size_t>(bytes))) return QZ_ERROR_WRITE_FAIL;
  }
  if (!f.processed || r.kind != QZ_DATA_DATA) return QZ_ERROR_NONE;
  const auto n = [](int32_t v) { return static_cast<size_t>(v); };
  bool ok = true;
  if (r.beams_bath > 0) {
    ok = put(d, r.beamflag, n(r.beams_bath));
    for (float *p : {r.bath, r.bathacrosstrack, r.bathalongtrack, r.tt, r.angle}) {
      swap_floats(p, r.beams_bath);
      ok = put(d, p, n(r.beams_bath) * 4) && ok;
    }
  }
  if (ok && r.beams_amp > 0) {
    swap_floats(r.amp, r.beams_amp);
    ok = put(d, r.amp, n(r.beams_amp));
  }
  if (ok && r.pixels_ss > 0)
    for (float *p : {r.ss, r.ssacrosstrack, r.ssalongtrack}) {
      swap_floats(p, r.pixels_ss);
      ok = put(d, p, n(r.pixels_ss) * 4) && ok;
    }
  return ok ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
}

int write_oic(int verbose, void *sonarcore_ptr, void *store_ptr, const Format &f, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  auto &w = *static_cast<Work *>(d.work_area);
  *error = write_record(verbose, d, w, *static_cast<const qzsys_oic *>(store_ptr), f, error);
  return qz::trace::finish(verbose, name, *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE, error);
}

int alloc_oic(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(Work));
  int status = QZ_MALLOCD(verbose, sizeof(Work), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    auto &w = *static_cast<Work *>(d.work_area);
    std::memset(&w, 0, sizeof(w));
    w.rec.bath_chan_port = w.rec.bath_chan_stbd = w.rec.ss_chan_port = w.rec.ss_chan_stbd = -1;
    status = qzsys_oic_alloc(verbose, &d, &d.own_store, error);
  }
  return qz::trace::finish(verbose, name, status, error);
}

int free_oic(int verbose, void *sonarcore_ptr, const char *name, int *error) {
  qz::trace::called_on(verbose, name, sonarcore_ptr);
  auto &d = *static_cast<qz_io_descriptor *>(sonarcore_ptr);
  *error = QZ_ERROR_NONE;
  bool ok = true;
  if (d.work_area != nullptr) {
    ok = qz::oic::release(verbose, static_cast<Work *>(d.work_area)->rec, error);
    ok = QZ_FREED(verbose, &d.work_area, error) == QZ_SUCCESS && ok;
  }
  d.work_area_size = 0;
  if (d.own_store != nullptr) ok = qzsys_oic_deall(verbose, &d, &d.own_store, error) == QZ_SUCCESS && ok;
  return qz::trace::finish(verbose, name, ok ? QZ_SUCCESS : QZ_FAILURE, error);
}

}  // namespace

#define QZR_OIC_FUNCTIONS(fmt, format)                                                                            \
  int qzr_alm_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                                           \
    return alloc_oic(verbose, sonarcore_ptr, "qzr_alm_" #fmt, error);                                             \
  }                                                                                                               \
  QZ_ENTRY_CATCH(error)                                                                                           \
  int qzr_dem_##fmt(int verbose, void *sonarcore_ptr, int *error) try {                                           \
    return free_oic(verbose, sonarcore_ptr, "qzr_dem_" #fmt, error);                                              \
  }                                                                                                               \
  QZ_ENTRY_CATCH(error)                                                                                           \
  int qzr_rt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {                           \
    return qz::trace::untraced_apart<read_oic<format>>(verbose, sonarcore_ptr, store_ptr, "qzr_rt_" #fmt, error); \
  }                                                                                                               \
  QZ_ENTRY_CATCH(error)                                                                                           \
  int qzr_wt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {                           \
    return write_oic(verbose, sonarcore_ptr, store_ptr, format, "qzr_wt_" #fmt, error);                           \
  }                                                                                                               \
  QZ_ENTRY_CATCH(error)

extern "C" {
QZR_OIC_FUNCTIONS(oicgeoda, kGeo)
QZR_OIC_FUNCTIONS(oictovex, kGe2)
}
