// Encoding and decoding of GSF record bodies (all big-endian, scaled integers).
#include <immintrin.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

#include "internal.hpp"
#include "qzgsf_arrays.hpp"

namespace qzgsf {

namespace {

// ---------------------------------------------------------------- helpers

// Round half away from zero the way other writers do (0.501 bias).
double round_away(double x) {
  return x >= 0 ? std::trunc(x + 0.501) : std::trunc(x - 0.501);
}

bool fits(double x, double lo, double hi) {
  return std::isfinite(x) && x >= lo && x <= hi;
}

// Every double that becomes an integer goes through here: false (and *out
// untouched) when x, truncated, is not a number or lies outside [lo, hi].
template <class T>
bool to_integer(double x, T *out, double lo = std::numeric_limits<T>::lowest(),
                double hi = std::numeric_limits<T>::max()) {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 4, "bounds must be exact doubles");
  lo = std::max(lo, double(std::numeric_limits<T>::lowest()));
  hi = std::min(hi, double(std::numeric_limits<T>::max()));
  const double t = std::trunc(x);
  if (!(t >= lo && t <= hi)) return false;
  *out = static_cast<T>(t);
  return true;
}

// Scaled fixed field: value * scale rounded; err latched when out of range.
template <class T>
T enc(Out &o, double v, double scale) {
  T r = 0;
  if (!to_integer(round_away(v * scale), &r)) o.err = GSF_ERR_RANGE;
  return r;
}
std::int32_t enc_i32(Out &o, double v, double scale) {
  return enc<std::int32_t>(o, v, scale);
}
std::int16_t enc_i16(Out &o, double v, double scale) {
  return enc<std::int16_t>(o, v, scale);
}
std::uint16_t enc_u16(Out &o, double v, double scale) {
  return enc<std::uint16_t>(o, v, scale);
}
std::uint32_t enc_u32(Out &o, double v, double scale) {
  return enc<std::uint32_t>(o, v, scale);
}

// Headings and courses are stored 0..359.99; the null value passes as it is.
std::uint16_t enc_angle(Out &o, double v) {
  if (v != GSF_NULL_HEADING && std::isfinite(v)) {
    v = std::fmod(v, 360.0);
    if (v < 0) v += 360.0;
  }
  std::uint16_t x = enc_u16(o, v, 100.0);
  return x == 36000 ? 0 : x;
}

void put_time(Out &o, const timespec &t) {
  if (t.tv_sec < 0 || t.tv_sec > 4294967295LL || t.tv_nsec < 0 || t.tv_nsec > 999999999L) {
    o.err = GSF_ERR_RANGE;
    return;
  }
  o.u32(static_cast<std::uint32_t>(t.tv_sec));
  o.u32(static_cast<std::uint32_t>(t.tv_nsec));
}

timespec get_time(In &in) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(in.u32());
  t.tv_nsec = static_cast<long>(in.u32());
  return t;
}

// Copies and clears of fixed blocks of a few hundred bytes go to the C
// library: the string instructions the compiler puts in their place are
// slow here.  The empty asm hides the size from the compiler.
void copy_block(void *to, const void *from, size_t n) {
  asm("" : "+r"(n));
  std::memcpy(to, from, n);
}
void clear_block(void *to, size_t n) {
  asm("" : "+r"(n));
  std::memset(to, 0, n);
}

// Grows *p to hold n elements (runtime allocator, so gsfFree can release it).
template <class T>
bool resize_array(T **p, size_t n) {
  if (n == 0) {
    std::free(*p);
    *p = nullptr;
    return true;
  }
  void *q = std::realloc(*p, n * sizeof(T));
  if (!q) return false;
  *p = static_cast<T *>(q);
  return true;
}

// Most arrays a ping may carry are absent from every ping of a file, so the
// release skips the call for those.
template <class T>
void drop(T **p) {
  if (!*p) return;
  std::free(*p);
  *p = nullptr;
}

// resize_array, except that a block with room for n elements is kept as it
// is: steady reading reuses its arrays without reallocating.  A block may
// have room beyond the `have` elements its count says, as when it held a
// longer record before changing places with the store's; the allocator
// knows its size.
template <class T>
bool fit_array(T **p, size_t n, size_t have) {
  if (*p && n > 0 && (have >= n || malloc_usable_size(*p) >= n * sizeof(T))) return true;
  return resize_array(p, n);
}

// Moves the block of a member that this ping lacks to the spare blocks; when
// they are full, the smallest of the three is released.
template <class T>
void set_aside(T **p, Spare &spare) {
  if (!*p) return;
  void *block = *p;
  *p = nullptr;
  for (void *&b : spare.block) {
    if (b && malloc_usable_size(b) < malloc_usable_size(block)) std::swap(b, block);
    if (!b) {
      b = block;
      return;
    }
  }
  std::free(block);
}

// fit_array for a ping member whose own block holds `had` elements: without
// one it takes a spare block that a ping lacking it left (whose size only
// the allocator knows), and with no elements its block is set aside.
template <class T>
bool fit_member(T **p, size_t n, Spare &spare, size_t had) {
  if (n == 0) {
    set_aside(p, spare);
    return true;
  }
  if (!*p) {
    had = 0;
    for (void *&b : spare.block)
      if (b) {
        *p = static_cast<T *>(std::exchange(b, nullptr));
        break;
      }
  }
  return fit_array(p, n, had);
}

// Makes *block hold at least n + 1 bytes, reusing it when it has room (a
// shorter text it holds now says nothing of its size); false, with *block
// released, when memory runs out.
bool text_room(char **block, size_t n) {
  if (*block && malloc_usable_size(*block) > n) return true;
  void *q = std::realloc(*block, n + 1);
  if (!q) {
    drop(block);
    return false;
  }
  *block = static_cast<char *>(q);
  return true;
}

// The text of the n bytes at s in *block (see text_room); its length, or
// -1 when memory runs out.
long text_into(char **block, const unsigned char *s, size_t n) {
  // Text fields may count trailing NULs; keep the text up to the first NUL.
  const void *nul = std::memchr(s, 0, n);
  const size_t len = nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - s) : n;
  if (!text_room(block, len)) return -1;
  std::memcpy(*block, s, len);
  (*block)[len] = 0;
  return static_cast<long>(len);
}

// ---------------------------------------------------------------- arrays

// Stored integer of a scaled value.  Truncation forgives a difference of
// rounding noise, so values read from a file write back to the same counts.
double quantize(double x, Rounding r, int width) {
  if (r == Rounding::away || (r == Rounding::trunc_one_byte && width != 1)) return round_away(x);
  const double n = std::nearbyint(x);
  return std::fabs(x - n) <= 1e-9 * std::max(1.0, std::fabs(x)) ? n : std::trunc(x);
}

// Sizes of the sensor imagery block in an intensity series, by sensor id.
int imagery_block_size(int sensor_id) {
  if ((sensor_id >= 118 && sensor_id <= 120) || (sensor_id >= 128 && sensor_id <= 132) ||
      (sensor_id >= 139 && sensor_id <= 148))
    return 18;
  if ((sensor_id >= 133 && sensor_id <= 135) || sensor_id == 149) return 50;
  if (sensor_id == 138 || sensor_id == 155) return 66;
  if (sensor_id >= 122 && sensor_id <= 127) return 8;
  if (sensor_id == 137) return 18;
  if (sensor_id >= 151 && sensor_id <= 153) return 168;
  if (sensor_id == 156) return 64;
  return 0;
}

}  // namespace

bool parse_version(const char *text, size_t n, int *major, int *minor) {
  for (size_t i = 0; i + 5 <= n; i++) {
    if (std::memcmp(text + i, "GSF-v", 5) != 0) continue;
    size_t j = i + 5;
    int a = 0, b = 0, da = 0, db = 0;
    while (j < n && text[j] >= '0' && text[j] <= '9' && da < 4) a = a * 10 + (text[j++] - '0'), da++;
    if (j >= n || text[j] != '.' || da == 0) return false;
    j++;
    while (j < n && text[j] >= '0' && text[j] <= '9' && db < 4) b = b * 10 + (text[j++] - '0'), db++;
    if (db == 0) return false;
    *major = a;
    *minor = b;
    return true;
  }
  return false;
}

namespace {

void free_array(gsfSwathBathyPing &p, int id) {
  if (double **d = array_values(p, id)) drop(d);
  if (unsigned short **u = array_counts(p, id)) drop(u);
}

void set_aside_array(gsfSwathBathyPing &p, int id, Spare &spare) {
  if (double **d = array_values(p, id)) set_aside(d, spare);
  if (unsigned short **u = array_counts(p, id)) set_aside(u, spare);
}

void free_compressed(gsfSwathBathyPing &p, int id) {
  gsfArrayBytes &c = p.compressed[id - 1];
  drop(&c.bytes);
  c.size = 0;
}

}  // namespace

SpareBlocks::~SpareBlocks() {
  for (const Spare *kind : {&array[0], &compressed[0]})
    for (int id = 0; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++)
      for (void *b : kind[id].block) std::free(b);
  for (void *b : sensor.block) std::free(b);
  for (gsfBRBIntensity *b : intensity) {
    gsfSwathBathyPing p{};
    p.brb_inten = b;
    free_intensity(p);
  }
  for (unsigned int *b : samples) std::free(b);
}

void free_ping(gsfSwathBathyPing &p) {
  for (int id = 1; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++) {
    free_array(p, id);
    free_compressed(p, id);
  }
  drop(&p.quality_flags);
  drop(&p.beam_flags);
  drop(&p.sensor_data.raw);
  free_intensity(p);
}

void free_intensity(gsfSwathBathyPing &p) {
  if (!p.brb_inten) return;
  if (p.brb_inten->time_series) {
    for (int i = 0; i < p.brb_inten->series_count; i++) drop(&p.brb_inten->time_series[i].samples);
    drop(&p.brb_inten->time_series);
  }
  drop(&p.brb_inten);
}

namespace {

// ---------------------------------------------------------------- sensor data

// Decodes the fields we use from the sensor families whose layout we know.
void decode_sensor(gsfSwathBathyPing &p) {
  gsfSensorSpecific &s = p.sensor_data;
  s.surface_velocity = 0;
  s.sound_vel = 0;
  s.sample_rate = 0;
  s.altitude = 0;
  s.fore_aft_beam_width = -1;
  s.athwartship_beam_width = -1;
  const int id = p.sensor_id;
  In in(s.raw, s.raw_size);
  const bool em3 = (id >= 118 && id <= 120) || (id >= 128 && id <= 132) || id == 139;
  const bool em4 = (id >= 133 && id <= 135) || id == 149;
  if (em3) {
    in.skip(6);
    double ssv = in.u16() / 10.0;
    in.skip(4);
    int rate = in.u16();
    in.skip(3);
    std::uint32_t mask = in.u32();
    if (!in.ok()) return;
    s.surface_velocity = ssv;
    s.sample_rate = rate;
    if ((mask & 1u) && s.raw_size >= 21 + 32) {
      s.fore_aft_beam_width = ((s.raw[21 + 28] << 8) | s.raw[21 + 29]) / 10.0;
      s.athwartship_beam_width = s.raw[21 + 31] / 10.0;
    }
  } else if (em4) {
    in.skip(6);
    double ssv = in.u16() / 10.0;
    in.skip(6);
    std::uint32_t hz = in.u32();
    in.skip(28);
    std::uint16_t ntx = in.u16();
    if (!in.ok()) return;
    s.surface_velocity = ssv;
    s.sample_rate = static_cast<int>(std::min<std::uint32_t>(hz, 0x7fffffff));
    size_t r = 64 + 40 * size_t(ntx);
    if (s.raw_size >= r + 32) {
      s.fore_aft_beam_width = ((s.raw[r + 28] << 8) | s.raw[r + 29]) / 10.0;
      s.athwartship_beam_width = s.raw[r + 31] / 10.0;
    }
  } else if (id == 138 && s.raw_size >= 142) {
    s.fore_aft_beam_width = ((s.raw[104] << 8) | s.raw[105]) / 100.0;
    s.athwartship_beam_width = ((s.raw[140] << 8) | s.raw[141]) / 100.0;
  }
}

// ---------------------------------------------------------------- ping

// Moves a sample block a series does without to the spare ones (or
// releases it when there is no room to note it).
void set_aside_samples(unsigned int **samples, SpareBlocks &spare) {
  if (!*samples) return;
  try {
    spare.samples.push_back(*samples);
  } catch (...) {
    std::free(*samples);
  }
  *samples = nullptr;
}

// Makes b hold n series, each with the fields of an empty one except that
// a series keeps its sample block, and a new one takes a spare block: the
// blocks of series past n are set aside, so pings whose beam counts differ
// do not release and allocate them again.
bool fit_series(gsfBRBIntensity &b, size_t n, SpareBlocks &spare) {
  const size_t had = b.time_series ? static_cast<size_t>(std::max(b.series_count, 0)) : 0;
  for (size_t i = n; i < had; i++) set_aside_samples(&b.time_series[i].samples, spare);
  b.series_count = static_cast<int>(std::min(had, n));
  if (n == 0) {
    drop(&b.time_series);
    return true;
  }
  if (!b.time_series || malloc_usable_size(b.time_series) < n * sizeof(gsfTimeSeriesIntensity)) {
    void *q = std::realloc(b.time_series, n * sizeof(gsfTimeSeriesIntensity));
    if (!q) return false;
    b.time_series = static_cast<gsfTimeSeriesIntensity *>(q);
  }
  for (size_t i = had; i < n; i++) {
    b.time_series[i] = gsfTimeSeriesIntensity{};
    if (!spare.samples.empty()) {
      b.time_series[i].samples = spare.samples.back();
      spare.samples.pop_back();
    }
  }
  b.series_count = static_cast<int>(n);
  return true;
}

int decode_intensity(In &in, gsfSwathBathyPing &p, SpareBlocks &spare, size_t *consumed) {
  size_t start = in.pos();
  if (!p.brb_inten) {
    // The series of an earlier ping that lacked them, else new ones.
    for (gsfBRBIntensity *&b : spare.intensity)
      if (b) {
        p.brb_inten = b;
        b = nullptr;
        break;
      }
  }
  if (!p.brb_inten) {
    p.brb_inten = static_cast<gsfBRBIntensity *>(std::calloc(1, sizeof(gsfBRBIntensity)));
    if (!p.brb_inten) return GSF_ERR_NO_MEMORY;
  }
  gsfBRBIntensity &b = *p.brb_inten;
  b.bits_per_sample = in.u8();
  b.applied_corrections = in.u32();
  in.bytes(b.spare, sizeof b.spare);
  b.imagery_size = imagery_block_size(p.sensor_id);
  in.bytes(b.sensor_imagery, static_cast<size_t>(b.imagery_size));
  // The block past the sensor's part holds nothing of an earlier ping, so
  // the ping read is the same whichever records structure it lands in.
  std::memset(b.sensor_imagery + b.imagery_size, 0, sizeof b.sensor_imagery - static_cast<size_t>(b.imagery_size));
  if (!in.ok()) return GSF_ERR_DECODE;
  const int bits = b.bits_per_sample;
  if (bits != 8 && bits != 12 && bits != 16 && bits != 32) return GSF_ERR_DECODE;
  const size_t n = static_cast<size_t>(p.number_beams);
  if (!fit_series(b, n, spare)) return GSF_ERR_NO_MEMORY;
  for (size_t i = 0; i < n; i++) {
    gsfTimeSeriesIntensity &t = b.time_series[i];
    // A block taken from the spare ones (count 0) is sized by the allocator.
    const size_t had_samples = t.samples ? t.sample_count : 0;
    t.sample_count = in.u16();
    t.detect_sample = in.u16();
    const unsigned char *sr = in.here();
    t.start_range_samples = in.u16();
    // Some writers store this word in little-endian order.
    if (in.ok() && t.start_range_samples > t.sample_count)
      t.start_range_samples = static_cast<unsigned short>(sr[0] | (sr[1] << 8));
    in.bytes(t.spare, sizeof t.spare);
    const size_t ns = t.sample_count;
    size_t need = bits == 8 ? ns : bits == 16 ? 2 * ns : bits == 32 ? 4 * ns : 3 * ((ns + 1) / 2);
    if (!in.need(need)) return GSF_ERR_DECODE;
    if (ns == 0)
      set_aside_samples(&t.samples, spare);
    else if (!fit_array(&t.samples, ns, had_samples))
      return GSF_ERR_NO_MEMORY;
    for (size_t j = 0; j < ns; j++) {
      if (bits == 8)
        t.samples[j] = in.u8();
      else if (bits == 16)
        t.samples[j] = in.u16();
      else if (bits == 32)
        t.samples[j] = in.u32();
      else {
        if (j % 2 == 0) {
          std::uint32_t b0 = in.u8(), b1 = in.u8(), b2 = in.u8();
          t.samples[j] = (b0 << 4) | (b1 >> 4);
          if (j + 1 < ns) t.samples[j + 1] = ((b1 & 0xFu) << 8) | b2;
        }
      }
    }
    if (!in.ok()) return GSF_ERR_DECODE;
  }
  *consumed = in.pos() - start;
  return GSF_OK;
}

// word / 100.0 for every 16-bit word, read as unsigned and as signed, so
// the attitude loop (a hundred samples of four values per record) looks
// values up instead of dividing; the values are the very quotients.
struct Hundredths {
  std::vector<double> of_unsigned, of_signed;
};
const Hundredths &hundredths() {
  static const Hundredths table = [] {
    Hundredths t{std::vector<double>(65536), std::vector<double>(65536)};
    for (size_t w = 0; w < 65536; w++) {
      t.of_unsigned[w] = double(w) / 100.0;
      t.of_signed[w] = double(std::int16_t(w)) / 100.0;
    }
    return t;
  }();
  return table;
}

// Whether the processor has 256-bit integer vectors and fused multiply-add.
bool has_fused_vectors() {
  static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return yes;
}

// The n attitude samples of 10 bytes at q, one at a time.
void attitude_samples(const unsigned char *q, size_t n, time_t base_sec, long base_nsec, gsfAttitude &a) {
  const double *hu = hundredths().of_unsigned.data(), *hs = hundredths().of_signed.data();
  for (size_t i = 0; i < n; i++, q += 10) {
    const unsigned ms = load_be16(q);
    long nsec = base_nsec + static_cast<long>(ms % 1000) * 1000000L;
    time_t sec = base_sec + static_cast<time_t>(ms / 1000);
    if (nsec >= 1000000000L) {
      nsec -= 1000000000L;
      sec++;
    }
    a.attitude_time[i].tv_sec = sec;
    a.attitude_time[i].tv_nsec = nsec;
    a.pitch[i] = hs[load_be16(q + 2)];
    a.roll[i] = hs[load_be16(q + 4)];
    a.heave[i] = hs[load_be16(q + 6)];
    a.heading[i] = hu[load_be16(q + 8)];
  }
}

// d[0..7] = the eight 32-bit integers of w / 100.  A product and one
// correction step give the quotient of the division for every integer of
// 16 bits, signed or not (the tests check them all).
__attribute__((target("avx2,fma"))) inline void put_hundredths(double *d, __m256i w) {
  const __m256d hundred = _mm256_set1_pd(100.0), inverse = _mm256_set1_pd(0.01);
  const __m256d lo = _mm256_cvtepi32_pd(_mm256_castsi256_si128(w));
  const __m256d hi = _mm256_cvtepi32_pd(_mm256_extracti128_si256(w, 1));
  const __m256d q_lo = _mm256_mul_pd(lo, inverse), q_hi = _mm256_mul_pd(hi, inverse);
  _mm256_storeu_pd(d, _mm256_fmadd_pd(_mm256_fnmadd_pd(q_lo, hundred, lo), inverse, q_lo));
  _mm256_storeu_pd(d + 4, _mm256_fmadd_pd(_mm256_fnmadd_pd(q_hi, hundred, hi), inverse, q_hi));
}

// Timespecs t[0..1] from the words sec0, nsec0, sec1, nsec1 widened, plus
// base = (base seconds, 0) twice.
__attribute__((target("avx2,fma"))) inline void put_two_times(timespec *t, __m128i words, __m256i base) {
  _mm256_storeu_si256(reinterpret_cast<__m256i *>(t), _mm256_add_epi64(_mm256_cvtepu32_epi64(words), base));
}

// Timespecs t[0..7] from the seconds past base_sec and the nanoseconds in
// the eight 32-bit lanes of sec and nsec, both non-negative.
__attribute__((target("avx2,fma"))) inline void put_times(timespec *t, __m256i sec, __m256i nsec, time_t base_sec) {
  static_assert(sizeof(timespec) == 16 && offsetof(timespec, tv_nsec) == 8, "timespec is two 64-bit words");
  const __m256i base = _mm256_set_epi64x(0, static_cast<long long>(base_sec), 0, static_cast<long long>(base_sec));
  // Lane 0 holds samples 0, 1 (lo) and 2, 3 (hi); lane 1 samples 4..7.
  const __m256i lo = _mm256_unpacklo_epi32(sec, nsec), hi = _mm256_unpackhi_epi32(sec, nsec);
  put_two_times(t, _mm256_castsi256_si128(lo), base);
  put_two_times(t + 2, _mm256_castsi256_si128(hi), base);
  put_two_times(t + 4, _mm256_extracti128_si256(lo, 1), base);
  put_two_times(t + 6, _mm256_extracti128_si256(hi, 1), base);
}

// Where the decoded attitude samples go, apart from the record so the
// stores leave the pointers in registers.
struct AttitudeRows {
  timespec *time;
  double *pitch, *roll, *heave, *heading;
};

// The 16 bytes that end with the sample at p and those that end with the
// sample at p + 10, one a lane.
__attribute__((target("avx2,fma"))) inline __m256i pair(const unsigned char *p) {
  return _mm256_set_m128i(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i *>(p - 6)));
}

__attribute__((target("avx2,fma"))) inline void put_sample_times(timespec *t, __m256i m, time_t base_sec,
                                                                 long base_nsec);

// Attitude samples i..i + 7 of the samples at q (see attitude_vectors).
__attribute__((target("avx2,fma"))) inline void attitude_block(const unsigned char *q, size_t i, time_t base_sec,
                                                               long base_nsec, const AttitudeRows &a) {
  // Bytes 6..15 of a lane hold a sample: its five words byte-swapped into
  // words 0..4.
  const __m256i swap = _mm256_setr_epi8(7, 6, 9, 8, 11, 10, 13, 12, 15, 14, -128, -128, -128, -128, -128, -128, 7, 6,
                                        9, 8, 11, 10, 13, 12, 15, 14, -128, -128, -128, -128, -128, -128);
  const unsigned char *p = q + 10 * i;
  // Words w0..w4 of samples 0..7, byte-swapped; transposed so that each
  // field's words of the eight samples lie together.
  const __m256i y0 = _mm256_shuffle_epi8(pair(p), swap), y1 = _mm256_shuffle_epi8(pair(p + 20), swap);
  const __m256i y2 = _mm256_shuffle_epi8(pair(p + 40), swap), y3 = _mm256_shuffle_epi8(pair(p + 60), swap);
  const __m256i w01_lo = _mm256_unpacklo_epi16(y0, y1), w01_hi = _mm256_unpackhi_epi16(y0, y1);
  const __m256i w23_lo = _mm256_unpacklo_epi16(y2, y3), w23_hi = _mm256_unpackhi_epi16(y2, y3);
  // Lane 0 holds the even samples, lane 1 the odd ones.
  const __m256i f01 = _mm256_unpacklo_epi32(w01_lo, w23_lo), f23 = _mm256_unpackhi_epi32(w01_lo, w23_lo);
  const __m256i f4 = _mm256_unpacklo_epi32(w01_hi, w23_hi);
  const __m128i f01_e = _mm256_castsi256_si128(f01), f01_o = _mm256_extracti128_si256(f01, 1);
  const __m128i f23_e = _mm256_castsi256_si128(f23), f23_o = _mm256_extracti128_si256(f23, 1);
  const __m128i ms = _mm_unpacklo_epi16(f01_e, f01_o), pitch = _mm_unpackhi_epi16(f01_e, f01_o);
  const __m128i roll = _mm_unpacklo_epi16(f23_e, f23_o), heave = _mm_unpackhi_epi16(f23_e, f23_o);
  const __m128i heading = _mm_unpacklo_epi16(_mm256_castsi256_si128(f4), _mm256_extracti128_si256(f4, 1));
  put_hundredths(a.pitch + i, _mm256_cvtepi16_epi32(pitch));
  put_hundredths(a.roll + i, _mm256_cvtepi16_epi32(roll));
  put_hundredths(a.heave + i, _mm256_cvtepi16_epi32(heave));
  put_hundredths(a.heading + i, _mm256_cvtepu16_epi32(heading));
  put_sample_times(a.time + i, _mm256_cvtepu16_epi32(ms), base_sec, base_nsec);
}

// The seconds past the base and the nanoseconds of the eight millisecond
// offsets in the 32-bit lanes of m.
__attribute__((target("avx2,fma"))) inline void split_offsets(__m256i m, long base_nsec, __m256i &sec,
                                                              __m256i &nsec) {
  // ms / 1000 as ((ms >> 3) * 8389) >> 20, exact for 16 bits.
  sec = _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_srli_epi32(m, 3), _mm256_set1_epi32(8389)), 20);
  const __m256i rem = _mm256_sub_epi32(m, _mm256_mullo_epi32(sec, _mm256_set1_epi32(1000)));
  nsec = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(base_nsec)),
                          _mm256_mullo_epi32(rem, _mm256_set1_epi32(1000000)));
  const __m256i carry = _mm256_cmpgt_epi32(nsec, _mm256_set1_epi32(999999999));
  nsec = _mm256_sub_epi32(nsec, _mm256_and_si256(carry, _mm256_set1_epi32(1000000000)));
  sec = _mm256_sub_epi32(sec, carry);
}

// Timespecs t[0..7] of the eight millisecond offsets in the 32-bit lanes of m.
__attribute__((target("avx2,fma"))) inline void put_sample_times(timespec *t, __m256i m, time_t base_sec,
                                                                 long base_nsec) {
  __m256i sec, nsec;
  split_offsets(m, base_nsec, sec, nsec);
  put_times(t, sec, nsec, base_sec);
}

// The n >= 8 attitude samples at q eight at a time, the last eight
// overlapping those before when n is no multiple of eight.  Every load ends
// within the samples and starts at most 6 bytes before q, inside the
// record's head.
__attribute__((target("avx2,fma"))) void attitude_vectors(const unsigned char *q, size_t n, time_t base_sec,
                                                          long base_nsec, gsfAttitude &a) {
  const AttitudeRows rows{a.attitude_time, a.pitch, a.roll, a.heave, a.heading};
  for (size_t i = 0; i + 8 <= n; i += 8) attitude_block(q, i, base_sec, base_nsec, rows);
  if (n % 8) attitude_block(q, n - 8, base_sec, base_nsec, rows);
}

// Whether the processor also has 512-bit vectors with byte permutes.
bool has_byte_permutes() {
  static const bool yes = has_fused_vectors() && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vbmi");
  return yes;
}

// The 512-bit intrinsics start from deliberately undefined registers, which
// this compiler takes for uninitialised reads.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// Byte picks from the 80 bytes of eight samples into sixteen 32-bit lanes,
// the words of field lo in lanes 0..7 and of field hi in lanes 8..15.  A
// word goes into the top half of its lane, to be shifted down with its
// sign, or into the bottom half where the mask zeroes the top (unsigned).
struct BytePicks {
  unsigned char at[64];
};
constexpr BytePicks picks(int lo, bool lo_top, int hi, bool hi_top) {
  BytePicks p{};
  for (int lane = 0; lane < 16; lane++) {
    const bool top = lane < 8 ? lo_top : hi_top;
    const int word = 10 * (lane % 8) + 2 * (lane < 8 ? lo : hi), at = 4 * lane + (top ? 2 : 0);
    p.at[at] = static_cast<unsigned char>(word + 1);
    p.at[at + 1] = static_cast<unsigned char>(word);
  }
  return p;
}
// Fields: 0 milliseconds, 1 pitch, 2 roll, 3 heave, 4 heading.
constexpr BytePicks kPitchRoll = picks(1, true, 2, true), kHeaveHeading = picks(3, true, 4, false),
                    kMilliseconds = picks(0, false, 0, false);
// The bytes each pick keeps: per lane 0xC for the top half, 0x3 the bottom.
constexpr unsigned long long kKeepTopTop = 0xCCCCCCCCCCCCCCCCull, kKeepTopBottom = 0x33333333CCCCCCCCull,
                             kKeepBottomLow = 0x0000000033333333ull;

// d[0..7] = the eight 32-bit integers of w / 100, the same steps as
// put_hundredths.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx2,fma"))) inline void put_hundredths8(
    double *d, __m256i w) {
  const __m512d hundred = _mm512_set1_pd(100.0), inverse = _mm512_set1_pd(0.01);
  const __m512d x = _mm512_cvtepi32_pd(w);
  const __m512d q = _mm512_mul_pd(x, inverse);
  _mm512_storeu_pd(d, _mm512_fmadd_pd(_mm512_fnmadd_pd(q, hundred, x), inverse, q));
}

// put_sample_times on 512-bit vectors: seconds and nanoseconds interleaved,
// then widened four timespecs at a time.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx2,fma"))) inline void put_sample_times_wide(
    timespec *t, __m256i m, time_t base_sec, long base_nsec) {
  __m256i sec, nsec;
  split_offsets(m, base_nsec, sec, nsec);
  const __m512i pairs = _mm512_permutex2var_epi32(_mm512_castsi256_si512(sec),
                                                  _mm512_set_epi32(23, 7, 22, 6, 21, 5, 20, 4, 19, 3, 18, 2, 17, 1, 16, 0),
                                                  _mm512_castsi256_si512(nsec));
  const __m512i base = _mm512_set_epi64(0, base_sec, 0, base_sec, 0, base_sec, 0, base_sec);
  _mm512_storeu_si512(t, _mm512_add_epi64(_mm512_cvtepu32_epi64(_mm512_castsi512_si256(pairs)), base));
  _mm512_storeu_si512(t + 4, _mm512_add_epi64(_mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(pairs, 1)), base));
}

// Attitude samples i..i + 7 of the samples at q; the load past the first 64
// bytes is masked to the block's own 16.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx2,fma"))) inline void attitude_block_permuted(
    const unsigned char *q, size_t i, time_t base_sec, long base_nsec, const AttitudeRows &a) {
  const __m512i pitch_roll = _mm512_loadu_si512(kPitchRoll.at), heave_heading = _mm512_loadu_si512(kHeaveHeading.at);
  const __m512i milliseconds = _mm512_loadu_si512(kMilliseconds.at);
  const __m512i heave_shifts = _mm512_set_epi32(0, 0, 0, 0, 0, 0, 0, 0, 16, 16, 16, 16, 16, 16, 16, 16);
  const unsigned char *p = q + 10 * i;
  const __m512i b0 = _mm512_loadu_si512(p), b1 = _mm512_maskz_loadu_epi8(0xFFFF, p + 64);
  const __m512i pr = _mm512_srai_epi32(_mm512_maskz_permutex2var_epi8(kKeepTopTop, b0, pitch_roll, b1), 16);
  const __m512i hh =
      _mm512_srav_epi32(_mm512_maskz_permutex2var_epi8(kKeepTopBottom, b0, heave_heading, b1), heave_shifts);
  const __m512i ms = _mm512_maskz_permutex2var_epi8(kKeepBottomLow, b0, milliseconds, b1);
  put_hundredths8(a.pitch + i, _mm512_castsi512_si256(pr));
  put_hundredths8(a.roll + i, _mm512_extracti64x4_epi64(pr, 1));
  put_hundredths8(a.heave + i, _mm512_castsi512_si256(hh));
  put_hundredths8(a.heading + i, _mm512_extracti64x4_epi64(hh, 1));
  put_sample_times_wide(a.time + i, _mm512_castsi512_si256(ms), base_sec, base_nsec);
}

// The n >= 8 attitude samples at q as attitude_vectors takes them.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx2,fma"))) void attitude_permuted(
    const unsigned char *q, size_t n, time_t base_sec, long base_nsec, gsfAttitude &a) {
  const AttitudeRows rows{a.attitude_time, a.pitch, a.roll, a.heave, a.heading};
  for (size_t i = 0; i + 8 <= n; i += 8) attitude_block_permuted(q, i, base_sec, base_nsec, rows);
  if (n % 8) attitude_block_permuted(q, n - 8, base_sec, base_nsec, rows);
}

#pragma GCC diagnostic pop

// The n attitude samples at q, which follow the record's 10-byte head.
void decode_attitude_samples(const unsigned char *q, size_t n, const timespec &base, gsfAttitude &a) {
  // Offsets are whole milliseconds below 65.536 s: with the base time in
  // whole seconds and nanoseconds, a sample carries at most one second over.
  const time_t base_sec = base.tv_sec + static_cast<time_t>(base.tv_nsec / 1000000000L);
  const long base_nsec = base.tv_nsec % 1000000000L;
  if (n >= 8 && has_byte_permutes())
    attitude_permuted(q, n, base_sec, base_nsec, a);
  else if (n >= 8 && has_fused_vectors())
    attitude_vectors(q, n, base_sec, base_nsec, a);
  else
    attitude_samples(q, n, base_sec, base_nsec, a);
}

// One stored value of an array of width W bytes, signed or not.
template <int W, bool Signed>
double load_raw(const unsigned char *q) {
  if constexpr (W == 1)
    return Signed ? double(std::int8_t(*q)) : double(*q);
  else if constexpr (W == 2)
    return Signed ? double(std::int16_t(load_be16(q))) : double(load_be16(q));
  else
    return Signed ? double(std::int32_t(load_be32(q))) : double(load_be32(q));
}

// d[k] = stored value k / m - off for the n values of width W at b, in one
// pass on whole vectors.  A division per beam and array was the costliest
// step of a ping's decode; where the processor fuses multiply and add, the
// product by 1 / m and one correction step give the very quotient of the
// division at a fraction of its cost: with integers and multipliers below
// 2^32 the corrected sum is within 2^-50 ulp of the true quotient, and such
// a quotient lies farther than that from any rounding boundary.
// x / m for integers x and m below 2^32, with inverse = 1 / m; only where
// the processor fuses multiply and add.
__attribute__((always_inline)) inline double fused_quotient(double x, double m, double inverse) {
  const double q = x * inverse;
  return std::fma(std::fma(-q, m, x), inverse, q);
}
template <bool Fused, int W, bool Signed>
__attribute__((always_inline)) inline void unscale_n(double *__restrict d, const unsigned char *__restrict b,
                                                     size_t n, double m, double off) {
  const double inverse = 1.0 / m;
  // Most arrays have no offset, and x - 0 is x for every x, -0 included.
  if (off == 0.0) {
    for (size_t k = 0; k < n; k++) {
      const double x = load_raw<W, Signed>(b + k * W);
      d[k] = Fused ? fused_quotient(x, m, inverse) : x / m;
    }
    return;
  }
  for (size_t k = 0; k < n; k++) {
    const double x = load_raw<W, Signed>(b + k * W);
    d[k] = (Fused ? fused_quotient(x, m, inverse) : x / m) - off;
  }
}
template <bool Fused>
__attribute__((always_inline)) inline void unscale_widths(double *__restrict d, const unsigned char *__restrict b,
                                                          size_t n, int w, bool sg, double m, double off) {
  if (w == 1)
    sg ? unscale_n<Fused, 1, true>(d, b, n, m, off) : unscale_n<Fused, 1, false>(d, b, n, m, off);
  else if (w == 2)
    sg ? unscale_n<Fused, 2, true>(d, b, n, m, off) : unscale_n<Fused, 2, false>(d, b, n, m, off);
  else
    sg ? unscale_n<Fused, 4, true>(d, b, n, m, off) : unscale_n<Fused, 4, false>(d, b, n, m, off);
}
__attribute__((target("avx2,fma"))) void unscale_fused(double *__restrict d, const unsigned char *__restrict b,
                                                       size_t n, int w, bool sg, double m, double off) {
  unscale_widths<true>(d, b, n, w, sg, m, off);
}

// The n points of a sound speed profile at q: depth and speed words, each
// in hundredths.
__attribute__((target("avx2,fma"))) void svp_points_fused(const unsigned char *__restrict q, size_t n,
                                                          double *__restrict depth, double *__restrict speed) {
  for (size_t i = 0; i < n; i++, q += 8) {
    depth[i] = fused_quotient(load_be32(q), 100.0, 0.01);
    speed[i] = fused_quotient(load_be32(q + 4), 100.0, 0.01);
  }
}
void svp_points(const unsigned char *__restrict q, size_t n, double *__restrict depth, double *__restrict speed) {
  if (has_fused_vectors()) return svp_points_fused(q, n, depth, speed);
  for (size_t i = 0; i < n; i++, q += 8) {
    depth[i] = load_be32(q) / 100.0;
    speed[i] = load_be32(q + 4) / 100.0;
  }
}

// The same steps on 512-bit vectors, where the processor has them.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512vbmi,avx2,fma,prefer-vector-width=512"))) void
unscale_fused_wide(double *__restrict d, const unsigned char *__restrict b, size_t n, int w, bool sg, double m,
                   double off) {
  unscale_widths<true>(d, b, n, w, sg, m, off);
}

void unscale_doubles(double *__restrict d, const unsigned char *__restrict b, size_t n, int w, bool sg, double m,
                     double off) {
  if (has_byte_permutes()) return unscale_fused_wide(d, b, n, w, sg, m, off);
  if (has_fused_vectors()) return unscale_fused(d, b, n, w, sg, m, off);
  unscale_widths<false>(d, b, n, w, sg, m, off);
}

// The same into 16-bit integers; false when a value does not fit.
template <int W, bool Signed>
bool unscale(unsigned short *u, const unsigned char *b, size_t nb, double m, double off) {
  for (size_t k = 0; k < nb; k++)
    if (!to_integer(load_raw<W, Signed>(b + k * W) / m - off, &u[k])) return false;
  return true;
}

bool unscale_any(unsigned short *out, int w, bool sg, const unsigned char *b, size_t nb, double m, double off) {
  if (w == 1) return sg ? unscale<1, true>(out, b, nb, m, off) : unscale<1, false>(out, b, nb, m, off);
  if (w == 2) return sg ? unscale<2, true>(out, b, nb, m, off) : unscale<2, false>(out, b, nb, m, off);
  return sg ? unscale<4, true>(out, b, nb, m, off) : unscale<4, false>(out, b, nb, m, off);
}

// What a ping carried of each array id.
enum : unsigned char { kAbsent, kDecoded, kKeptBytes };

int decode_ping_body(File &f, In &in, gsfSwathBathyPing &p, unsigned char *present, bool *intensity, bool *sensor) {
  // Every beam array of the ping holds at least number_beams elements.
  const size_t had = p.number_beams > 0 ? static_cast<size_t>(p.number_beams) : 0;
  const unsigned int had_raw = p.sensor_data.raw_size;
  p.ping_time = get_time(in);
  p.longitude = in.i32() / 1e7;
  p.latitude = in.i32() / 1e7;
  short n = in.i16();
  p.number_beams = n;
  p.center_beam = in.i16();
  p.ping_flags = in.u16();
  p.reserved = in.i16();
  p.tide_corrector = in.i16() / 100.0;
  p.depth_corrector = in.i32() / 100.0;
  p.heading = in.u16() / 100.0;
  p.pitch = in.i16() / 100.0;
  p.roll = in.i16() / 100.0;
  p.heave = in.i16() / 100.0;
  p.course = in.u16() / 100.0;
  p.speed = in.u16() / 100.0;
  if (f.major >= 3) {
    p.height = in.i32() / 1000.0;
    p.sep = in.i32() / 1000.0;
    p.gps_tide_corrector = in.i32() / 1000.0;
    in.skip(2);
  } else {
    p.height = GSF_NULL_HEIGHT;
    p.sep = GSF_NULL_SEP;
    p.gps_tide_corrector = GSF_NULL_GPS_TIDE_CORRECTOR;
  }
  if (!in.ok() || n < 0) return GSF_ERR_DECODE;
  const size_t nb = static_cast<size_t>(n);

  while (in.left() > 4) {
    std::uint32_t word = in.u32();
    const int sid = static_cast<int>(word >> 24);
    const size_t size = word & 0xFFFFFFu;
    if (sid == GSF_SUB_INTENSITY_SERIES) {
      // Writers disagree on this size word; the content is parsed as laid out.
      size_t used = 0;
      if (int err = decode_intensity(in, p, f.spare, &used); err != GSF_OK) return err;
      *intensity = true;
      continue;
    }
    if (size > in.left()) return GSF_ERR_DECODE;
    In sub(in.here(), size);
    in.skip(size);
    if (sid == GSF_SUB_SCALE_FACTORS) {
      std::uint32_t m = sub.u32();
      if (!sub.ok() || m > GSF_MAX_PING_ARRAY_SUBRECORDS || 4 + 12 * size_t(m) > size) return GSF_ERR_DECODE;
      gsfScaleFactors t;
      clear_block(&t, sizeof t);
      for (std::uint32_t k = 0; k < m; k++) {
        std::uint32_t e = sub.u32();
        int aid = static_cast<int>(e >> 24);
        if (aid < 1 || aid > GSF_MAX_PING_ARRAY_SUBRECORDS) return GSF_ERR_DECODE;
        gsfScaleInfo &s = t.scaleTable[aid - 1];
        s.compressionFlag = static_cast<unsigned char>((e >> 16) & 0xFF);
        s.multiplier = sub.u32();
        s.offset = sub.i32();
      }
      t.numArraySubrecords = static_cast<int>(m);
      copy_block(&f.read_scale, &t, sizeof t);
    } else if (sid == GSF_SUB_BEAM_FLAGS) {
      if (size < nb) return GSF_ERR_DECODE;
      if (!fit_member(&p.beam_flags, nb, f.spare.array[sid], had)) return GSF_ERR_NO_MEMORY;
      if (nb) std::memcpy(p.beam_flags, sub.here(), nb);
      present[sid] = kDecoded;
    } else if (sid == GSF_SUB_QUALITY_FLAGS) {
      if (size < (nb + 3) / 4) return GSF_ERR_DECODE;
      if (!fit_member(&p.quality_flags, nb, f.spare.array[sid], had)) return GSF_ERR_NO_MEMORY;
      for (size_t k = 0; k < nb; k++) p.quality_flags[k] = (sub.here()[k / 4] >> (6 - 2 * (k % 4))) & 3u;
      present[sid] = kDecoded;
    } else if (is_scaled(sid)) {
      const gsfScaleInfo &s = f.read_scale.scaleTable[sid - 1];
      // Without a multiplier the array cannot be decoded.
      if (s.multiplier < 1 || nb == 0) continue;
      if (s.compressionFlag & 0x0F) {
        // Compressed: kept as read, to be written back unchanged.
        gsfArrayBytes &c = p.compressed[sid - 1];
        if (!fit_member(&c.bytes, size, f.spare.compressed[sid], c.size)) return GSF_ERR_NO_MEMORY;
        if (size) std::memcpy(c.bytes, sub.here(), size);
        c.size = static_cast<unsigned int>(size);
        present[sid] = kKeptBytes;
        continue;
      }
      const ArrayLayout &a = kArrayLayouts[sid];
      int w = (size == nb || size == 2 * nb || size == 4 * nb) ? static_cast<int>(size / nb)
                                                               : field_width(sid, s.compressionFlag);
      if (size < nb * size_t(w)) return GSF_ERR_DECODE;
      const bool sg = a.is_signed;
      double *d = nullptr;
      unsigned short *u = nullptr;
      if (double **dp = array_values(p, sid)) {
        if (!fit_member(dp, nb, f.spare.array[sid], had)) return GSF_ERR_NO_MEMORY;
        d = *dp;
      } else if (unsigned short **up = array_counts(p, sid)) {
        if (!fit_member(up, nb, f.spare.array[sid], had)) return GSF_ERR_NO_MEMORY;
        u = *up;
      } else {
        continue;
      }
      if (d)
        unscale_doubles(d, sub.here(), nb, w, sg, s.multiplier, s.offset);
      else if (!unscale_any(u, w, sg, sub.here(), nb, s.multiplier, s.offset))
        return GSF_ERR_DECODE;
      present[sid] = kDecoded;
    } else if (sid == 0) {
      // no sensor-specific data
    } else if (sid >= 102 && sid <= 212) {
      if (!fit_member(&p.sensor_data.raw, size, f.spare.sensor, had_raw)) return GSF_ERR_NO_MEMORY;
      if (size) std::memcpy(p.sensor_data.raw, sub.here(), size);
      p.sensor_data.raw_size = static_cast<unsigned int>(size);
      p.sensor_id = sid;
      *sensor = true;
      decode_sensor(p);
    }
    // any other subrecord is skipped by its size
  }
  return GSF_OK;
}

int decode_ping(File &f, In &in, gsfSwathBathyPing &p) {
  unsigned char present[GSF_MAX_PING_ARRAY_SUBRECORDS + 1] = {};
  bool intensity = false, sensor = false;
  int err = decode_ping_body(f, in, p, present, &intensity, &sensor);
  if (err != GSF_OK) {
    // Leave no half-decoded ping behind.
    free_ping(p);
    std::memset(&p, 0, sizeof p);
    return err;
  }
  // Arrays of earlier pings that this ping does not carry go, their blocks
  // set aside for a later ping that does.
  SpareBlocks &spare = f.spare;
  for (int id = 1; id <= GSF_MAX_PING_ARRAY_SUBRECORDS; id++) {
    if (present[id] != kDecoded) set_aside_array(p, id, spare.array[id]);
    if (present[id] != kKeptBytes) {
      set_aside(&p.compressed[id - 1].bytes, spare.compressed[id]);
      p.compressed[id - 1].size = 0;
    }
  }
  if (present[GSF_SUB_BEAM_FLAGS] != kDecoded) set_aside(&p.beam_flags, spare.array[GSF_SUB_BEAM_FLAGS]);
  if (present[GSF_SUB_QUALITY_FLAGS] != kDecoded) set_aside(&p.quality_flags, spare.array[GSF_SUB_QUALITY_FLAGS]);
  if (!sensor) {
    set_aside(&p.sensor_data.raw, spare.sensor);
    std::memset(&p.sensor_data, 0, sizeof p.sensor_data);
    p.sensor_data.fore_aft_beam_width = -1;
    p.sensor_data.athwartship_beam_width = -1;
    p.sensor_id = 0;
  }
  if (!intensity) {
    // Series kept whole for a later ping that has them, while there is room.
    for (gsfBRBIntensity *&b : spare.intensity)
      if (!b && p.brb_inten) b = std::exchange(p.brb_inten, nullptr);
    free_intensity(p);
  }
  copy_block(&p.scaleFactors, &f.read_scale, sizeof p.scaleFactors);
  return GSF_OK;
}

bool same_table(const gsfScaleFactors &a, const gsfScaleFactors &b) {
  for (int i = 0; i < GSF_MAX_PING_ARRAY_SUBRECORDS; i++) {
    const gsfScaleInfo &x = a.scaleTable[i], &y = b.scaleTable[i];
    if (x.compressionFlag != y.compressionFlag || std::trunc(x.multiplier) != std::trunc(y.multiplier) ||
        std::trunc(x.offset) != std::trunc(y.offset))
      return false;
  }
  return true;
}

// Picks a scale for an array that has none: default multiplier, an offset
// that keeps unsigned fields non-negative, shrunk until the values fit.
void default_scale(int id, const double *v, size_t n, gsfScaleInfo &s) {
  double mn = 0, mx = 0;
  for (size_t k = 0; k < n; k++) {
    if (!std::isfinite(v[k])) continue;
    mn = std::min(mn, v[k]);
    mx = std::max(mx, v[k]);
  }
  const auto [lo, hi] = field_range(id, field_width(id, s.compressionFlag));
  double off = (lo == 0 && mn < 0) ? std::floor(-mn) + 1 : 0;
  double m = kArrayLayouts[id].default_multiplier;
  if (mx + off > 0) m = std::min(m, std::floor(hi / (mx + off)));
  if (mn + off < 0) m = std::min(m, std::floor(lo / (mn + off)));
  s.multiplier = std::max(1.0, m);
  s.offset = off;
}

int encode_ping(File &f, gsfSwathBathyPing &p, Out &o) {
  if (p.number_beams < 0) return GSF_ERR_RANGE;
  const size_t nb = static_cast<size_t>(p.number_beams);
  put_time(o, p.ping_time);
  o.u32(static_cast<std::uint32_t>(enc_i32(o, p.longitude, 1e7)));
  o.u32(static_cast<std::uint32_t>(enc_i32(o, p.latitude, 1e7)));
  o.u16(static_cast<std::uint16_t>(p.number_beams));
  o.u16(static_cast<std::uint16_t>(p.center_beam));
  o.u16(p.ping_flags);
  o.u16(static_cast<std::uint16_t>(p.reserved));
  o.u16(static_cast<std::uint16_t>(enc_i16(o, p.tide_corrector, 100)));
  o.u32(static_cast<std::uint32_t>(enc_i32(o, p.depth_corrector, 100)));
  o.u16(enc_angle(o, p.heading));
  o.u16(static_cast<std::uint16_t>(enc_i16(o, p.pitch, 100)));
  o.u16(static_cast<std::uint16_t>(enc_i16(o, p.roll, 100)));
  o.u16(static_cast<std::uint16_t>(enc_i16(o, p.heave, 100)));
  o.u16(enc_angle(o, p.course));
  o.u16(enc_u16(o, p.speed, 100));
  o.u32(static_cast<std::uint32_t>(enc_i32(o, p.height, 1000)));
  o.u32(static_cast<std::uint32_t>(enc_i32(o, p.sep, 1000)));
  o.u32(static_cast<std::uint32_t>(enc_i32(o, p.gps_tide_corrector, 1000)));
  o.u16(0);
  if (o.err != GSF_OK) return o.err;

  // Every array written needs a usable scale entry; make one where missing.
  // Compressed arrays go out as read, under the entry they were read with.
  std::vector<double> &tmp = f.count_values;
  auto values_of = [&](int id) -> const double * {
    if (p.compressed[id - 1].bytes) return nullptr;
    if (double **d = array_values(p, id)) return *d;
    if (unsigned short **u = array_counts(p, id); u && *u) {
      tmp.assign(*u, *u + nb);
      return tmp.data();
    }
    return nullptr;
  };
  for (int id : kArrayWriteOrder) {
    if (!is_scaled(id) || nb == 0) continue;
    gsfScaleInfo &s = p.scaleFactors.scaleTable[id - 1];
    const double *v = values_of(id);
    if (!v) continue;
    if (s.multiplier < 1 || !std::isfinite(s.multiplier)) default_scale(id, v, nb, s);
    if (s.multiplier > 4294967295.0 || !fits(s.offset, -2147483648.0, 2147483647.0)) return GSF_ERR_SCALE;
    s.compressionFlag &= 0xF0;  // decoded arrays are written uncompressed
  }
  gsfScaleFactors table{};
  int entries = 0;
  for (int i = 0; i < GSF_MAX_PING_ARRAY_SUBRECORDS; i++) {
    const gsfScaleInfo &s = p.scaleFactors.scaleTable[i];
    if (s.multiplier >= 1) {
      table.scaleTable[i] = {s.compressionFlag, std::trunc(s.multiplier), std::trunc(s.offset)};
      entries++;
    }
  }
  table.numArraySubrecords = entries;
  if (entries && (!f.scale_written || !same_table(table, f.written_scale))) {
    o.u32((std::uint32_t(GSF_SUB_SCALE_FACTORS) << 24) | std::uint32_t(4 + 12 * entries));
    o.u32(static_cast<std::uint32_t>(entries));
    for (int i = 0; i < GSF_MAX_PING_ARRAY_SUBRECORDS; i++) {
      const gsfScaleInfo &s = table.scaleTable[i];
      if (s.multiplier < 1) continue;
      std::uint32_t m = 0;
      std::int32_t off = 0;
      if (!to_integer(s.multiplier, &m) || !to_integer(s.offset, &off)) return GSF_ERR_SCALE;
      o.u32((std::uint32_t(i + 1) << 24) | (std::uint32_t(s.compressionFlag) << 16));
      o.u32(m);
      o.u32(static_cast<std::uint32_t>(off));
    }
    f.written_scale = table;
    f.scale_written = true;
  }

  for (int id : kArrayWriteOrder) {
    if (nb == 0) break;
    const ArrayLayout &a = kArrayLayouts[id];
    if (const gsfArrayBytes &c = p.compressed[id - 1]; c.bytes && is_scaled(id)) {
      if (c.size > 0xFFFFFFu) return GSF_ERR_TOO_LONG;
      o.u32((std::uint32_t(id) << 24) | c.size);
      o.bytes(c.bytes, c.size);
      continue;
    }
    if (a.holding == Holding::bytes) {
      if (!p.beam_flags) continue;
      o.u32((std::uint32_t(id) << 24) | std::uint32_t(nb));
      o.bytes(p.beam_flags, nb);
      continue;
    }
    if (a.holding == Holding::packed) {
      if (!p.quality_flags) continue;
      const size_t size = (nb + 3) / 4;
      o.u32((std::uint32_t(id) << 24) | std::uint32_t(size));
      const size_t at = o.size();
      o.zeros(size);
      for (size_t k = 0; k < nb; k++)
        o.buf()[at + k / 4] |= static_cast<unsigned char>((p.quality_flags[k] & 3u) << (6 - 2 * (k % 4)));
      continue;
    }
    const double *v = values_of(id);
    if (!v) continue;
    const gsfScaleInfo &s = table.scaleTable[id - 1];
    const int w = field_width(id, s.compressionFlag);
    const auto [lo, hi] = field_range(id, w);
    o.u32((std::uint32_t(id) << 24) | std::uint32_t(nb * size_t(w)));
    for (size_t k = 0; k < nb; k++) {
      const double x = quantize((v[k] + s.offset) * s.multiplier, a.rounding, w);
      std::uint32_t r = 0;
      if (a.is_signed) {
        std::int32_t sr = 0;
        if (!to_integer(x, &sr, lo, hi)) return GSF_ERR_RANGE;
        r = static_cast<std::uint32_t>(sr);
      } else if (!to_integer(x, &r, lo, hi)) {
        return GSF_ERR_RANGE;
      }
      if (w == 1)
        o.u8(static_cast<std::uint8_t>(r));
      else if (w == 2)
        o.u16(static_cast<std::uint16_t>(r));
      else
        o.u32(r);
    }
  }

  if (p.sensor_id >= 102 && p.sensor_id <= 212 && p.sensor_data.raw && p.sensor_data.raw_size) {
    if (p.sensor_data.raw_size > 0xFFFFFFu) return GSF_ERR_TOO_LONG;
    o.u32((std::uint32_t(p.sensor_id) << 24) | p.sensor_data.raw_size);
    o.bytes(p.sensor_data.raw, p.sensor_data.raw_size);
  } else {
    o.u32(0);
  }

  if (p.brb_inten && p.brb_inten->time_series && nb) {
    const gsfBRBIntensity &b = *p.brb_inten;
    const int bits = b.bits_per_sample;
    if (bits != 8 && bits != 12 && bits != 16 && bits != 32) return GSF_ERR_RANGE;
    size_t word_at = o.size();
    o.u32(0);
    o.u8(static_cast<std::uint8_t>(bits));
    o.u32(b.applied_corrections);
    o.bytes(b.spare, sizeof b.spare);
    int is = imagery_block_size(p.sensor_id);
    o.bytes(b.sensor_imagery, static_cast<size_t>(is));
    static const gsfTimeSeriesIntensity kEmpty{};
    for (size_t i = 0; i < nb; i++) {
      const gsfTimeSeriesIntensity &t = i < size_t(std::max(b.series_count, 0)) ? b.time_series[i] : kEmpty;
      o.u16(t.samples ? t.sample_count : 0);
      o.u16(t.detect_sample);
      o.u16(t.start_range_samples);
      o.bytes(t.spare, sizeof t.spare);
      const size_t ns = t.samples ? t.sample_count : 0;
      for (size_t j = 0; j < ns; j++) {
        std::uint32_t s = t.samples[j];
        if (bits == 8)
          o.u8(static_cast<std::uint8_t>(std::min<std::uint32_t>(s, 0xFF)));
        else if (bits == 16)
          o.u16(static_cast<std::uint16_t>(std::min<std::uint32_t>(s, 0xFFFF)));
        else if (bits == 32)
          o.u32(s);
        else if (j % 2 == 0) {
          std::uint32_t s0 = std::min<std::uint32_t>(s, 0xFFF);
          std::uint32_t s1 = j + 1 < ns ? std::min<std::uint32_t>(t.samples[j + 1], 0xFFF) : 0;
          o.u8(static_cast<std::uint8_t>(s0 >> 4));
          o.u8(static_cast<std::uint8_t>(((s0 & 0xF) << 4) | (s1 >> 8)));
          o.u8(static_cast<std::uint8_t>(s1 & 0xFF));
        }
      }
    }
    // Other writers count the subrecord word itself in this size; so do we.
    size_t content = o.size() - word_at - 4;
    if (content + 4 > 0xFFFFFFu) return GSF_ERR_TOO_LONG;
    o.put_u32_at(word_at, (std::uint32_t(GSF_SUB_INTENSITY_SERIES) << 24) | std::uint32_t(content + 4));
  }
  return o.err;
}

// ---------------------------------------------------------------- other records

int decode_params(In &in, gsfProcessingParameters &pp) {
  // Every record repeats much the same texts: each goes into the block of
  // the one before it, and the blocks left over go when decoding ends.
  struct Blocks {
    char *at[GSF_MAX_PROCESSING_PARAMETERS];
    ~Blocks() {
      for (char *&b : at) drop(&b);
    }
  } old;
  copy_block(old.at, pp.param, sizeof old.at);
  clear_block(&pp, sizeof pp);
  pp.param_time = get_time(in);
  int q = in.u16();
  if (!in.ok()) return GSF_ERR_DECODE;
  for (int i = 0; i < q; i++) {
    size_t len = in.u16();
    if (!in.need(len)) return GSF_ERR_DECODE;
    if (i < GSF_MAX_PROCESSING_PARAMETERS) {
      const long t = text_into(&old.at[i], in.here(), len);
      if (t < 0) return GSF_ERR_NO_MEMORY;
      pp.param[i] = std::exchange(old.at[i], nullptr);
      pp.param_size[i] = static_cast<short>(t + 1);
      pp.number_parameters = i + 1;
    }
    in.skip(len);
  }
  return GSF_OK;
}

int encode_params(const gsfProcessingParameters &pp, Out &o) {
  if (pp.number_parameters < 0 || pp.number_parameters > GSF_MAX_PROCESSING_PARAMETERS) return GSF_ERR_TOO_LONG;
  put_time(o, pp.param_time);
  o.u16(static_cast<std::uint16_t>(pp.number_parameters));
  for (int i = 0; i < pp.number_parameters; i++) {
    const char *t = pp.param[i] ? pp.param[i] : "";
    size_t len = std::strlen(t) + 1;
    if (len > 65535) return GSF_ERR_TOO_LONG;
    o.u16(static_cast<std::uint16_t>(len));
    o.bytes(t, len);
  }
  return o.err;
}

void free_svp(gsfSVP &s) {
  drop(&s.depth);
  drop(&s.sound_speed);
}

void free_attitude(gsfAttitude &a) {
  drop(&a.attitude_time);
  drop(&a.pitch);
  drop(&a.roll);
  drop(&a.heave);
  drop(&a.heading);
}

int decode_other(File &f, int id, In &in, gsfRecords &r) {
  switch (id) {
    case GSF_RECORD_HEADER: {
      std::memset(r.header.version, 0, sizeof r.header.version);
      size_t n = std::min<size_t>(in.left(), 12);
      in.bytes(r.header.version, n);
      if (!parse_version(r.header.version, n, &f.major, &f.minor)) return GSF_ERR_DECODE;
      return GSF_OK;
    }
    case GSF_RECORD_SWATH_BATHY_SUMMARY: {
      gsfSwathBathySummary &s = r.summary;
      s.start_time = get_time(in);
      s.end_time = get_time(in);
      s.min_latitude = in.i32() / 1e7;
      s.min_longitude = in.i32() / 1e7;
      s.max_latitude = in.i32() / 1e7;
      s.max_longitude = in.i32() / 1e7;
      s.min_depth = in.i32() / 100.0;
      s.max_depth = in.i32() / 100.0;
      return in.ok() ? GSF_OK : GSF_ERR_DECODE;
    }
    case GSF_RECORD_SOUND_VELOCITY_PROFILE: {
      gsfSVP &s = r.svp;
      s.observation_time = get_time(in);
      s.application_time = get_time(in);
      s.longitude = in.i32() / 1e7;
      s.latitude = in.i32() / 1e7;
      std::uint32_t np = in.u32();
      if (!in.ok() || np > in.left() / 8) {
        free_svp(s);
        s.number_points = 0;
        return GSF_ERR_DECODE;
      }
      const size_t had = s.number_points > 0 ? size_t(s.number_points) : 0;
      if (!fit_array(&s.depth, np, had) || !fit_array(&s.sound_speed, np, had)) {
        free_svp(s);
        s.number_points = 0;
        return GSF_ERR_NO_MEMORY;
      }
      s.number_points = static_cast<int>(np);
      svp_points(in.here(), np, s.depth, s.sound_speed);  // np * 8 bytes, checked above
      in.skip(size_t(np) * 8);
      return GSF_OK;
    }
    case GSF_RECORD_PROCESSING_PARAMETERS:
      return decode_params(in, r.process_parameters);
    case GSF_RECORD_SENSOR_PARAMETERS:
      return decode_params(in, r.sensor_parameters);
    case GSF_RECORD_COMMENT: {
      gsfComment &c = r.comment;
      c.comment_time = get_time(in);
      std::uint32_t len = in.u32();
      c.comment_length = 0;
      if (!in.ok() || !in.need(len)) {
        drop(&c.comment);
        return GSF_ERR_DECODE;
      }
      if (!text_room(&c.comment, len)) return GSF_ERR_NO_MEMORY;
      std::memcpy(c.comment, in.here(), len);
      c.comment[len] = 0;
      c.comment_length = static_cast<int>(len);
      return GSF_OK;
    }
    case GSF_RECORD_HISTORY: {
      gsfHistory &h = r.history;
      // The texts go into the blocks of the last history record.
      char *command_line = std::exchange(h.command_line, nullptr);
      char *comment = std::exchange(h.comment, nullptr);
      clear_block(&h, sizeof h);
      struct Texts {
        char *&a, *&b;
        ~Texts() {
          drop(&a);
          drop(&b);
        }
      } unused{command_line, comment};
      h.history_time = get_time(in);
      size_t a = in.u16();
      if (!in.need(a) || a > GSF_HOST_NAME_LENGTH) return GSF_ERR_DECODE;
      in.bytes(h.host_name, a);
      h.host_name[a] = 0;
      size_t b = in.u16();
      if (!in.need(b) || b > GSF_OPERATOR_LENGTH) return GSF_ERR_DECODE;
      in.bytes(h.operator_name, b);
      h.operator_name[b] = 0;
      size_t c = in.u16();
      if (!in.need(c)) return GSF_ERR_DECODE;
      const bool got_line = text_into(&command_line, in.here(), c) >= 0;
      if (got_line) h.command_line = std::exchange(command_line, nullptr);
      in.skip(c);
      size_t d = in.u16();
      if (!in.need(d) || !got_line) return in.ok() ? GSF_ERR_NO_MEMORY : GSF_ERR_DECODE;
      if (text_into(&comment, in.here(), d) < 0) return GSF_ERR_NO_MEMORY;
      h.comment = std::exchange(comment, nullptr);
      return GSF_OK;
    }
    case GSF_RECORD_NAVIGATION_ERROR: {
      gsfNavigationError &e = r.nav_error;
      e.nav_error_time = get_time(in);
      e.record_id = static_cast<int>(in.u32());
      e.longitude_error = in.i32() / 10.0;
      e.latitude_error = in.i32() / 10.0;
      return in.ok() ? GSF_OK : GSF_ERR_DECODE;
    }
    case GSF_RECORD_HV_NAVIGATION_ERROR: {
      gsfHVNavigationError &e = r.hv_nav_error;
      char *block = std::exchange(e.position_type, nullptr);
      e.nav_error_time = get_time(in);
      e.record_id = static_cast<int>(in.u32());
      e.horizontal_error = in.i32() / 1000.0;
      e.vertical_error = in.i32() / 1000.0;
      e.SEP_uncertainty = in.u16() / 100.0;
      in.bytes(e.spare, 2);
      size_t v = in.u16();
      if (!in.need(v)) {
        drop(&block);
        return GSF_ERR_DECODE;
      }
      if (text_into(&block, in.here(), v) < 0) return GSF_ERR_NO_MEMORY;
      e.position_type = block;
      return GSF_OK;
    }
    case GSF_RECORD_ATTITUDE: {
      gsfAttitude &a = r.attitude;
      timespec base = get_time(in);
      std::uint16_t n = in.u16();
      if (!in.ok() || n > 32767 || size_t(n) * 10 > in.left()) {
        free_attitude(a);
        a.num_measurements = 0;
        return GSF_ERR_DECODE;
      }
      const size_t had = a.num_measurements > 0 ? size_t(a.num_measurements) : 0;
      if (!fit_array(&a.attitude_time, n, had) || !fit_array(&a.pitch, n, had) || !fit_array(&a.roll, n, had) ||
          !fit_array(&a.heave, n, had) || !fit_array(&a.heading, n, had)) {
        free_attitude(a);
        a.num_measurements = 0;
        return GSF_ERR_NO_MEMORY;
      }
      a.num_measurements = static_cast<short>(n);
      // n * 10 bytes, checked above
      decode_attitude_samples(in.here(), n, base, a);
      in.skip(size_t(n) * 10);
      return GSF_OK;
    }
    case GSF_RECORD_SINGLE_BEAM_PING: {
      gsfSingleBeamPing &s = r.sb_ping;
      s.ping_time = get_time(in);
      s.longitude = in.i32() / 1e7;
      s.latitude = in.i32() / 1e7;
      s.tide_corrector = in.i16() / 100.0;
      s.depth_corrector = in.i32() / 100.0;
      s.heading = in.u16() / 100.0;
      s.pitch = in.i16() / 100.0;
      s.roll = in.i16() / 100.0;
      s.heave = in.i16() / 100.0;
      s.depth = in.i32() / 100.0;
      s.sound_speed_correction = in.i16() / 100.0;
      s.positioning_system_type = in.u16();
      // The sensor bytes go into the block of the last ping.
      unsigned char *block = std::exchange(s.sensor_raw, nullptr);
      const size_t had = block ? s.sensor_size : 0;
      s.sensor_size = 0;
      s.sensor_id = 0;
      if (in.ok() && in.left() >= 4) {
        std::uint32_t word = in.u32();
        size_t size = word & 0xFFFFFFu;
        if (size > in.left()) {
          drop(&block);
          return GSF_ERR_DECODE;
        }
        s.sensor_id = static_cast<int>(word >> 24);
        if (size) {
          if (!fit_array(&block, size, had)) {
            drop(&block);
            return GSF_ERR_NO_MEMORY;
          }
          std::memcpy(block, in.here(), size);
          s.sensor_raw = block;
          s.sensor_size = static_cast<unsigned int>(size);
          return GSF_OK;
        }
      }
      drop(&block);
      return in.ok() ? GSF_OK : GSF_ERR_DECODE;
    }
    default:
      return GSF_OK;
  }
}

int encode_other(int id, const gsfRecords *rp, Out &o) {
  if (id == GSF_RECORD_HEADER) {
    char v[12] = {};
    std::memcpy(v, GSF_VERSION, sizeof(GSF_VERSION) - 1);
    o.bytes(v, sizeof v);
    return GSF_OK;
  }
  const gsfRecords &r = *rp;
  switch (id) {
    case GSF_RECORD_SWATH_BATHY_SUMMARY: {
      const gsfSwathBathySummary &s = r.summary;
      put_time(o, s.start_time);
      put_time(o, s.end_time);
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.min_latitude, 1e7)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.min_longitude, 1e7)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.max_latitude, 1e7)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.max_longitude, 1e7)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.min_depth, 100)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.max_depth, 100)));
      return o.err;
    }
    case GSF_RECORD_SOUND_VELOCITY_PROFILE: {
      const gsfSVP &s = r.svp;
      if (s.number_points < 0 || (s.number_points > 0 && (!s.depth || !s.sound_speed))) return GSF_ERR_BAD_ARGUMENT;
      if (size_t(s.number_points) > (GSF_MAX_RECORD_SIZE - 28) / 8) return GSF_ERR_TOO_LONG;
      put_time(o, s.observation_time);
      put_time(o, s.application_time);
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.longitude, 1e7)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.latitude, 1e7)));
      o.u32(static_cast<std::uint32_t>(s.number_points));
      for (int i = 0; i < s.number_points; i++) {
        o.u32(enc_u32(o, s.depth[i], 100));
        o.u32(enc_u32(o, s.sound_speed[i], 100));
      }
      return o.err;
    }
    case GSF_RECORD_PROCESSING_PARAMETERS:
      return encode_params(r.process_parameters, o);
    case GSF_RECORD_SENSOR_PARAMETERS:
      return encode_params(r.sensor_parameters, o);
    case GSF_RECORD_COMMENT: {
      const gsfComment &c = r.comment;
      if (c.comment_length < 0) return GSF_ERR_BAD_ARGUMENT;
      size_t len = c.comment ? size_t(c.comment_length) : 0;
      if (len > GSF_MAX_RECORD_SIZE - 12) return GSF_ERR_TOO_LONG;
      put_time(o, c.comment_time);
      o.u32(static_cast<std::uint32_t>(len));
      // Only the text up to its NUL is read; the counted rest is zeros.
      size_t text = c.comment ? std::min(len, std::strlen(c.comment)) : 0;
      o.bytes(c.comment, text);
      o.zeros(len - text);
      return o.err;
    }
    case GSF_RECORD_HISTORY: {
      const gsfHistory &h = r.history;
      put_time(o, h.history_time);
      // Host and operator count their NUL and must stay below 64 bytes.
      size_t a = strnlen(h.host_name, sizeof h.host_name) + 1;
      size_t b = strnlen(h.operator_name, sizeof h.operator_name) + 1;
      if (a >= 64 || b >= 64) return GSF_ERR_TOO_LONG;
      o.u16(static_cast<std::uint16_t>(a));
      o.bytes(h.host_name, a - 1);
      o.u8(0);
      o.u16(static_cast<std::uint16_t>(b));
      o.bytes(h.operator_name, b - 1);
      o.u8(0);
      const char *cmd = h.command_line ? h.command_line : "";
      const char *com = h.comment ? h.comment : "";
      size_t c = std::strlen(cmd) + 1, d = std::strlen(com);
      if (c > 65535 || d > 65535) return GSF_ERR_TOO_LONG;
      o.u16(static_cast<std::uint16_t>(c));
      o.bytes(cmd, c);
      o.u16(static_cast<std::uint16_t>(d));
      o.bytes(com, d);
      return o.err;
    }
    case GSF_RECORD_NAVIGATION_ERROR: {
      const gsfNavigationError &e = r.nav_error;
      put_time(o, e.nav_error_time);
      o.u32(static_cast<std::uint32_t>(e.record_id));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, e.longitude_error, 10)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, e.latitude_error, 10)));
      return o.err;
    }
    case GSF_RECORD_HV_NAVIGATION_ERROR: {
      const gsfHVNavigationError &e = r.hv_nav_error;
      put_time(o, e.nav_error_time);
      o.u32(static_cast<std::uint32_t>(e.record_id));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, e.horizontal_error, 1000)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, e.vertical_error, 1000)));
      o.u16(enc_u16(o, e.SEP_uncertainty, 100));
      o.bytes(e.spare, 2);
      size_t v = e.position_type ? std::strlen(e.position_type) : 0;
      if (v > 65535) return GSF_ERR_TOO_LONG;
      o.u16(static_cast<std::uint16_t>(v));
      if (v)
        o.bytes(e.position_type, v);
      else
        o.u8(0);
      return o.err;
    }
    case GSF_RECORD_ATTITUDE: {
      const gsfAttitude &a = r.attitude;
      const int n = a.num_measurements;
      if (n < 0 || (n > 0 && (!a.attitude_time || !a.pitch || !a.roll || !a.heave || !a.heading)))
        return GSF_ERR_BAD_ARGUMENT;
      timespec base = n ? a.attitude_time[0] : timespec{};
      put_time(o, base);
      o.u16(static_cast<std::uint16_t>(n));
      for (int i = 0; i < n; i++) {
        long long dt = (static_cast<long long>(a.attitude_time[i].tv_sec) - base.tv_sec) * 1000000000LL +
                       (a.attitude_time[i].tv_nsec - base.tv_nsec);
        long long ms = (dt + 500000) / 1000000;  // half up
        if (dt < 0 || ms > 65535) return GSF_ERR_RANGE;
        o.u16(static_cast<std::uint16_t>(ms));
        o.u16(static_cast<std::uint16_t>(enc_i16(o, a.pitch[i], 100)));
        o.u16(static_cast<std::uint16_t>(enc_i16(o, a.roll[i], 100)));
        o.u16(static_cast<std::uint16_t>(enc_i16(o, a.heave[i], 100)));
        o.u16(enc_angle(o, a.heading[i]));
      }
      return o.err;
    }
    case GSF_RECORD_SINGLE_BEAM_PING: {
      const gsfSingleBeamPing &s = r.sb_ping;
      put_time(o, s.ping_time);
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.longitude, 1e7)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.latitude, 1e7)));
      o.u16(static_cast<std::uint16_t>(enc_i16(o, s.tide_corrector, 100)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.depth_corrector, 100)));
      o.u16(enc_angle(o, s.heading));
      o.u16(static_cast<std::uint16_t>(enc_i16(o, s.pitch, 100)));
      o.u16(static_cast<std::uint16_t>(enc_i16(o, s.roll, 100)));
      o.u16(static_cast<std::uint16_t>(enc_i16(o, s.heave, 100)));
      o.u32(static_cast<std::uint32_t>(enc_i32(o, s.depth, 100)));
      o.u16(static_cast<std::uint16_t>(enc_i16(o, s.sound_speed_correction, 100)));
      o.u16(s.positioning_system_type);
      size_t size = s.sensor_raw ? s.sensor_size : 0;
      if (size > 0xFFFFFFu || s.sensor_id < 0 || s.sensor_id > 255) return GSF_ERR_TOO_LONG;
      o.u32((std::uint32_t(s.sensor_id) << 24) | std::uint32_t(size));
      if (size) o.bytes(s.sensor_raw, size);
      return o.err;
    }
    default:
      return GSF_ERR_UNKNOWN_RECORD;
  }
}

}  // namespace

int decode_record(File &f, int id, const unsigned char *p, size_t n, gsfRecords *r) {
  In in(p, n);
  if (id == GSF_RECORD_SWATH_BATHYMETRY_PING) return decode_ping(f, in, r->mb_ping);
  if (id < GSF_RECORD_HEADER || id > GSF_RECORD_ATTITUDE) return GSF_OK;
  return decode_other(f, id, in, *r);
}

int encode_record(File &f, int id, gsfRecords *r, Out &out) {
  if (id == GSF_RECORD_HEADER) return encode_other(id, r, out);
  if (!r) return GSF_ERR_BAD_ARGUMENT;
  if (id == GSF_RECORD_SWATH_BATHYMETRY_PING) return encode_ping(f, r->mb_ping, out);
  return encode_other(id, r, out);
}

}  // namespace qzgsf
