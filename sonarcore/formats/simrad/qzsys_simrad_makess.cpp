// Simrad first-generation store: raw sidescan samples of a ping binned into
// a 1024-pixel swath whose pixel size follows the depth.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <utility>

#include <immintrin.h>

#include "sonarcore/formats/simrad/qzsys_simrad.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_kept.hpp"
#include "sonarcore/io/qz_ranked.hpp"
#include "sonarcore/io/qz_thread_scratch.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"

namespace {

constexpr int kPixels = QZSYS_SIMRAD_MAXPIXELS;
constexpr int kCentre = kPixels / 2;
constexpr double kDeg = std::numbers::pi / 180.0;

struct SsParams {
  double depthscale;
  double dacrscale;
  double daloscale;
  double beamwidth;  // degrees
  double ss_spacing; // metres
};

bool ss_params(int sonar, const qzsys_simrad_survey &p, SsParams &out) {
  const double em12_spacing =
      p.ss_mode == 1 ? 0.6 : p.ss_mode == 2 ? 2.4 : (p.bath_mode == 1 || p.bath_mode == 3) ? 0.6 : 2.4;
  switch (sonar) {
    case QZSYS_SIMRAD_EM1000:
      out = {0.02, 0.1, 0.1, 2.5, (p.ss_mode == 3 || p.ss_mode == 4) ? 0.3 : 0.15};
      return true;
    case QZSYS_SIMRAD_EM12S:
    case QZSYS_SIMRAD_EM12D:
      if (p.bath_res == 2) {
        out = {0.2, 0.5, 0.5, 2.0, em12_spacing};
      } else {
        out = {0.1, 0.2, 0.2, 2.0, em12_spacing};
      }
      return true;
    case QZSYS_SIMRAD_EM121:
      out = {p.depth_res * 0.01, p.across_res * 0.01, p.along_res * 0.01, static_cast<double>(p.beam_width),
             em12_spacing};
      return true;
    default:
      return false;
  }
}

// Lanes of the per-beam arrays: every beam, padded to whole vectors.
constexpr int kLanes = 128;
static_assert(QZSYS_SIMRAD_MAXBEAMS <= kLanes);

// Cosine and sine of the tilts of one angle table, every entry.
struct TiltTable {
  const double *table = nullptr;
  std::size_t size = 0;
  bool reversed = false;
  alignas(64) std::array<double, kLanes> cos{};
  alignas(64) std::array<double, kLanes> abs_sin{};
  // The sidescan spacing over the sine, for the spacing last asked for.
  std::uint64_t spacing_bits = 0;
  bool spacing_known = false;
  alignas(64) std::array<double, kLanes> spacing_by_sin{};

  const double *spacing_over_sin(double spacing) {
    const auto bits = std::bit_cast<std::uint64_t>(spacing);
    if (!spacing_known || bits != spacing_bits) {
      for (std::size_t k = 0; k < spacing_by_sin.size(); ++k) spacing_by_sin[k] = spacing / abs_sin[k];
      spacing_bits = bits;
      spacing_known = true;
    }
    return spacing_by_sin.data();
  }
};

// The tilt tables of the last few angle tables used: the tables are fixed,
// and pings of one mode use the same one.
class TiltCache {
 public:
  TiltTable &at(const qz::simrad::BeamGeometry &g) {
    for (TiltTable &t : tables_) {
      if (t.table == g.table.data() && t.size == g.table.size() && t.reversed == g.reversed) return t;
    }
    TiltTable &t = tables_[next_];
    next_ = (next_ + 1) % tables_.size();
    t.table = g.table.data();
    t.size = g.table.size();
    t.reversed = g.reversed;
    t.spacing_known = false;
    const std::size_t n = std::min(t.size, t.cos.size());
    for (std::size_t k = 0; k < n; ++k) {
      const double theta = -g.tilt(static_cast<int>(k)) * kDeg;
      t.cos[k] = std::cos(theta);
      t.abs_sin[k] = std::fabs(std::sin(theta));
    }
    return t;
  }
  // Tangent of the swath width angle and sine of the beam width, which
  // seldom change between pings.
  double swath_tan(double degrees) {
    return swath_tan_.at(degrees, [](double d) { return std::tan(d * kDeg); });
  }
  double beam_sin(double degrees) {
    return beam_sin_.at(degrees, [](double d) { return std::sin(d * kDeg); });
  }

 private:
  std::array<TiltTable, 4> tables_{};
  std::size_t next_ = 0;
  qz::KeptByBits<double> swath_tan_;
  qz::KeptByBits<double> beam_sin_;
};

// Out of line: the thread-local's address is then looked up once a ping,
// not at every use.
__attribute__((noinline)) TiltCache &thread_tilts() { return qz::thread_scratch<TiltCache>(); }

struct PixelSums {
  std::array<int, kPixels> count;
  std::array<int, kPixels> sum;  // raw units of 0.5 dB
  std::array<double, kPixels> sum_along;
};

// The pixels from first to last: mean value and along-track position of
// those with samples, gaps up to pixel_int pixels filled between measured
// ones, the rest 0. Branch-free so that it vectorises; no contraction into
// FMA, so every form gives the same values.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void finish_pixels(
    const PixelSums &sums, int first, int last, int pixel_int, double daloscale, bool any_along,
    qzsys_simrad_survey &p) {
  using qz::trunc_to;
  const int lo = std::min(first, kPixels), hi = std::max(last + 1, lo);
  std::fill(p.ss, p.ss + lo, int16_t{0});
  std::fill(p.ss_alongtrack, p.ss_alongtrack + lo, int16_t{0});
  std::fill(p.ss + hi, p.ss + kPixels, int16_t{0});
  std::fill(p.ss_alongtrack + hi, p.ss_alongtrack + kPixels, int16_t{0});
  if (pixel_int <= 0) {
    // A pixel's mean is that of samples of -128 to 127 half decibels, and
    // its along-track distance, with a finite non-zero scale, that of the
    // beams' 16-bit values but for rounding: both truncate through int
    // exactly as trunc_to does, without its tests for values it never sees.
    const auto to_int16 = [](double v) {
      const int whole = static_cast<int>(v);
      return static_cast<int16_t>(whole < -32768 ? -32768 : whole > 32767 ? 32767 : whole);
    };
    const auto pixels = [&](auto along_of) {
      for (int px = lo; px < hi; ++px) {
        const auto u = static_cast<std::size_t>(px);
        const int n = sums.count[u];
        const int d = n > 0 ? n : 1;
        const int16_t value = to_int16(0.5 * sums.sum[u] / d * 100.0);
        const int16_t along = along_of(sums.sum_along[u] / d / daloscale);
        p.ss[px] = n > 0 ? value : int16_t{0};
        p.ss_alongtrack[px] = n > 0 ? along : int16_t{0};
      }
    };
    if (!any_along) {
      // No beam has an along-track distance: every sum and distance is 0.
      pixels([](double) { return int16_t{0}; });
    } else if (std::isfinite(daloscale) && daloscale != 0.0) {
      pixels(to_int16);
    } else {
      pixels([](double v) { return trunc_to<int16_t>(v); });
    }
    return;
  }
  std::array<double, kPixels> value;
  std::array<double, kPixels> along;
  std::array<bool, kPixels> has;
  for (int px = lo; px < hi; ++px) {
    const auto u = static_cast<std::size_t>(px);
    const int n = sums.count[u];
    const int d = n > 0 ? n : 1;
    value[u] = 0.5 * sums.sum[u] / d;
    along[u] = sums.sum_along[u] / d;
    has[u] = n > 0;
  }
  // Gaps are filled from measured pixels only; each gap's far end is
  // looked for once.
  int prev = first;
  for (int px = first + 1; px < last;) {
    if (sums.count[static_cast<std::size_t>(px)] > 0) {
      prev = px++;
      continue;
    }
    int next = px + 1;
    while (next <= last && sums.count[static_cast<std::size_t>(next)] == 0) ++next;
    if (next - prev <= pixel_int + 1) {
      const auto a = static_cast<std::size_t>(prev), b = static_cast<std::size_t>(next);
      for (; px < next; ++px) {
        const double f = static_cast<double>(px - prev) / (next - prev);
        const auto u = static_cast<std::size_t>(px);
        value[u] = value[a] + f * (value[b] - value[a]);
        along[u] = along[a] + f * (along[b] - along[a]);
        has[u] = true;
      }
    }
    px = next;
  }
  for (int px = lo; px < hi; ++px) {
    const auto u = static_cast<std::size_t>(px);
    p.ss[px] = has[u] ? trunc_to<int16_t>(value[u] * 100.0) : int16_t{0};
    p.ss_alongtrack[px] = has[u] ? trunc_to<int16_t>(along[u] / daloscale) : int16_t{0};
  }
}

// Where the samples of every beam fall: sample j of beam i at q0 + j dq
// pixels from the centre, samples j0 to j1 - 1 inside -512 < q < 512, in
// pixels first_px to last_px. A beam with nothing to place has j0 = j1; one
// marked trim has its ends still to be checked one sample at a time.
struct Placement {
  alignas(64) std::array<double, kLanes> q0, dq;
  // In the 512-bit form only: the first sample's position, 1 / dq (roughly) and dq.
  alignas(64) std::array<float, kLanes> estimate_base, estimate_step, estimate_dq;
  alignas(64) std::array<int, kLanes> j0, j1, first_px, last_px;
  alignas(64) std::array<unsigned char, kLanes> trim;
};

// The per-beam inputs of the placement, apart from the store.
struct BeamInputs {
  const double *cos;
  const double *abs_sin;
  const double *spacing_by_sin;  // ss_spacing / abs_sin
  const unsigned char *has_tilt;
  double dacrscale, depthscale, ss_spacing;
  double sin_bw;
  double inv_size;
};

// Every beam of n, the pixel span of those placed merged into first and
// last. True when some beam needs trimming. place_beams_v4 gives the same,
// eight beams at a time.
__attribute__((optimize("fp-contract=off"))) bool place_beams(const qzsys_simrad_survey &p, int n, const BeamInputs &in,
                                                              Placement &b, int &first, int &last) {
  bool any_trim = false;
  for (int i = 0; i < n; ++i) {
    const int ns = p.beam_samples[i];
    const int start = p.beam_start_sample[i];
    // A beam needs a depth, a table entry and samples inside the raw array.
    const bool used =
        p.bath[i] != 0 && ns > 0 && start >= 0 && start + ns <= QZSYS_SIMRAD_MAXRAWPIXELS && in.has_tilt[i] != 0;
    const double samples = used ? static_cast<double>(ns) : 0.0;
    const double x = p.bath_acrosstrack[i] * in.dacrscale;
    const double depth = p.bath[i] * in.depthscale;
    const double range = std::sqrt(x * x + depth * depth);
    const double footprint = range * in.sin_bw / in.cos[i];
    const double spacing =
        samples * in.ss_spacing / footprint > in.abs_sin[i] ? footprint / samples : in.spacing_by_sin[i];
    const double q0 = (x - p.beam_center_sample[i] * spacing) * in.inv_size;
    const double dq = spacing * in.inv_size;
    // Samples outside -512 < q < 512 are dropped; q grows with j. All
    // samples when q does not grow.
    const double lo = std::floor((-512.0 - q0) / dq) + 1.0;
    const double hi = std::ceil((512.0 - q0) / dq);
    double j0 = lo > 0.0 ? lo : 0.0;
    j0 = j0 < samples ? j0 : samples;
    double j1 = hi > 0.0 ? hi : 0.0;
    j1 = hi < samples ? j1 : samples;
    const int ja = static_cast<int>(dq > 0.0 ? j0 : 0.0);
    const int jb = static_cast<int>(dq > 0.0 ? j1 : samples);
    // Rounding of the bounds may leave an end sample outside.
    const double qa = q0 + ja * dq;
    const double qb = q0 + (jb - 1) * dq;
    const bool in_a = qa > -512.0 && qa < 512.0;
    const bool in_b = qb > -512.0 && qb < 512.0;
    const bool trim = ja < jb && !(in_a && in_b);
    const bool placed = ja < jb && !trim;
    b.q0[i] = q0;
    b.dq[i] = dq;
    b.j0[i] = ja;
    b.j1[i] = jb;
    b.first_px[i] = placed ? static_cast<int>(qa) + kCentre : kPixels;
    b.last_px[i] = placed ? static_cast<int>(qb) + kCentre : -1;
    b.trim[i] = trim;
    any_trim = any_trim || trim;
    first = std::min(first, b.first_px[i]);
    last = std::max(last, b.last_px[i]);
  }
  return any_trim;
}

constexpr int kBlock = 256;

// Pixels of samples j to j + n - 1 of a beam whose sample j lies q0 + j dq
// pixels from the centre, as the binning finds them one by one.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void sample_pixels(
    double q0, double dq, int j, int n, int *px) {
  for (int k = 0; k < n; ++k) px[k] = static_cast<int>(q0 + (j + k) * dq) + kCentre;
}

// Under this step (pixels a sample) a beam's pixels follow on without a
// gap, with far more margin than the rounding of q needs, and sixteen
// samples end at most fifteen runs.
constexpr double kRunStep = 0.9;

// The masked forms with every lane: the unmasked ones trip a false warning
// of uninitialised use in this compiler's headers.
constexpr auto kAll = static_cast<__mmask16>(0xFFFFu);
constexpr auto kAll8 = static_cast<__mmask8>(0xFFu);

// Lane r: the first sample of pixel px + r and the sum of the beam's
// samples before it; lanes 0 to filled - 1 are known, the last the open run.
struct RunWindow {
  __m512i starts;
  __m512i before;
  int px;
  int filled;

  // Adds the first `runs` runs, each ended by the next lane's start, and
  // moves the open run to lane 0.
  QZ_SIMRAD_V4 void add(int runs, double ltrack, PixelSums &sums) {
    const auto m = static_cast<__mmask16>((1u << runs) - 1u);
    const __m512i c = _mm512_sub_epi32(_mm512_maskz_alignr_epi32(kAll, starts, starts, 1), starts);
    const __m512i s = _mm512_sub_epi32(_mm512_maskz_alignr_epi32(kAll, before, before, 1), before);
    const auto u = static_cast<std::size_t>(px);
    int *count = sums.count.data() + u;
    int *sum = sums.sum.data() + u;
    double *along = sums.sum_along.data() + u;
    _mm512_mask_storeu_epi32(count, m, _mm512_add_epi32(_mm512_maskz_loadu_epi32(m, count), c));
    _mm512_mask_storeu_epi32(sum, m, _mm512_add_epi32(_mm512_maskz_loadu_epi32(m, sum), s));
    const __m512d step = _mm512_set1_pd(ltrack);
    const auto lo = static_cast<__mmask8>(m & 0xFFu), hi = static_cast<__mmask8>(m >> 8);
    const __m512d c_lo = _mm512_maskz_cvtepi32_pd(lo, _mm512_maskz_extracti64x4_epi64(kAll8, c, 0));
    const __m512d c_hi = _mm512_maskz_cvtepi32_pd(hi, _mm512_maskz_extracti64x4_epi64(kAll8, c, 1));
    _mm512_mask_storeu_pd(along, lo, _mm512_add_pd(_mm512_maskz_loadu_pd(lo, along), _mm512_maskz_mul_pd(lo, step, c_lo)));
    _mm512_mask_storeu_pd(along + 8, hi,
                          _mm512_add_pd(_mm512_maskz_loadu_pd(hi, along + 8), _mm512_maskz_mul_pd(hi, step, c_hi)));
    const __m512i open = _mm512_set1_epi32(runs);
    starts = _mm512_maskz_permutexvar_epi32(kAll, open, starts);
    before = _mm512_maskz_permutexvar_epi32(kAll, open, before);
    px += runs;
    filled -= runs;
  }
};

// Truncated positions of eight samples, j holding their numbers, as
// sample_pixels finds them less the centre: the product is a builtin, which
// the compiler never fuses with the sum.
[[gnu::always_inline]] QZ_SIMRAD_V4 inline __m256i eight_positions(__m512d j, __m512d q0, __m512d dq) {
  return _mm512_maskz_cvttpd_epi32(kAll8, _mm512_add_pd(q0, _mm512_maskz_mul_pd(kAll8, j, dq)));
}

// The pixels of such a beam, in registers: sixteen samples at a time, the
// samples where the pixel changes by a compare, and by compression their
// index and the running sum there, kept in a window of consecutive pixels.
// A run's count and sum are differences, and a window's runs go into the
// sums as vectors: no branch a run. Each along-track sum still gets one
// product a run, as in the scalar form.
QZ_SIMRAD_V4 void bin_beam_v4(double q0, double dq, int j0, int j1, const int8_t *raw, double ltrack, int first_px,
                             PixelSums &sums) {
  const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i zero = _mm512_setzero_si512();
  const __m512d q0v = _mm512_set1_pd(q0), dqv = _mm512_set1_pd(dq);
  RunWindow w{_mm512_set1_epi32(j0), zero, first_px, 1};
  // Compared with each other only, so without the centre.
  __m512i last = _mm512_set1_epi32(first_px - kCentre);
  __m512i total = zero;
  // The sample numbers, also as doubles (exact), which step by 16.
  __m512i at = _mm512_add_epi32(_mm512_set1_epi32(j0), iota);
  __m512d j_lo = _mm512_add_pd(_mm512_set1_pd(j0), _mm512_setr_pd(0, 1, 2, 3, 4, 5, 6, 7));
  __m512d j_hi = _mm512_add_pd(j_lo, _mm512_set1_pd(8.0));
  for (int j = j0; j < j1; j += 16) {
    const int left = j1 - j;
    const auto m = static_cast<__mmask16>(left >= 16 ? 0xFFFFu : (1u << left) - 1u);
    const __m512i cur =
        _mm512_maskz_inserti64x4(kAll8, _mm512_maskz_inserti64x4(kAll8, zero, eight_positions(j_lo, q0v, dqv), 0),
                                 eight_positions(j_hi, q0v, dqv), 1);
    const __m512i prev = _mm512_maskz_alignr_epi32(kAll, cur, last, 15);
    last = cur;
    const __mmask16 ends = _mm512_mask_cmpneq_epi32_mask(m, cur, prev);
    const __m512i v = _mm512_maskz_cvtepi8_epi32(m, _mm_maskz_loadu_epi8(m, raw + j));
    __m512i upto = _mm512_add_epi32(v, _mm512_maskz_alignr_epi32(kAll, v, zero, 15));
    upto = _mm512_add_epi32(upto, _mm512_maskz_alignr_epi32(kAll, upto, zero, 14));
    upto = _mm512_add_epi32(upto, _mm512_maskz_alignr_epi32(kAll, upto, zero, 12));
    upto = _mm512_add_epi32(upto, _mm512_maskz_alignr_epi32(kAll, upto, zero, 8));
    const __m512i sum_before = _mm512_add_epi32(total, _mm512_sub_epi32(upto, v));
    total = _mm512_add_epi32(total, _mm512_maskz_permutexvar_epi32(kAll, _mm512_set1_epi32(15), upto));
    const int n = std::popcount(static_cast<unsigned>(ends));
    if (w.filled + n > 16) w.add(w.filled - 1, ltrack, sums);
    // The new starts go to lanes filled to filled + n - 1.
    const auto into = static_cast<__mmask16>(((1u << n) - 1u) << w.filled);
    w.starts = _mm512_mask_expand_epi32(w.starts, into, _mm512_maskz_compress_epi32(ends, at));
    w.before = _mm512_mask_expand_epi32(w.before, into, _mm512_maskz_compress_epi32(ends, sum_before));
    w.filled += n;
    at = _mm512_add_epi32(at, _mm512_set1_epi32(16));
    j_lo = _mm512_add_pd(j_lo, _mm512_set1_pd(16.0));
    j_hi = _mm512_add_pd(j_hi, _mm512_set1_pd(16.0));
  }
  if (w.filled == 16) w.add(15, ltrack, sums);
  // The open run ends with the beam.
  const auto end = static_cast<__mmask16>(1u << w.filled);
  w.starts = _mm512_mask_mov_epi32(w.starts, end, _mm512_set1_epi32(j1));
  w.before = _mm512_mask_mov_epi32(w.before, end, total);
  w.add(w.filled, ltrack, sums);
}

// Eight 16-bit values from `at`, those past n as zeros, widened to 32 bits.
[[gnu::always_inline]] QZ_SIMRAD_V4 inline __m256i eight_int16(const int16_t *at, __mmask8 m) {
  return _mm256_maskz_cvtepi16_epi32(m, _mm_maskz_loadu_epi16(m, at));
}
[[gnu::always_inline]] QZ_SIMRAD_V4 inline __m512d eight_doubles(__m256i v) {
  return _mm512_maskz_cvtepi32_pd(kAll8, v);
}

// place_beams with eight beams a vector: the same operations in the same
// order, each product a builtin the compiler never fuses with a sum.
QZ_SIMRAD_V4 bool place_beams_v4(const qzsys_simrad_survey &p, int n, const BeamInputs &in, Placement &b, int &first,
                                 int &last) {
  const __m512d zero = _mm512_setzero_pd();
  const __m512d dacrscale = _mm512_set1_pd(in.dacrscale), depthscale = _mm512_set1_pd(in.depthscale);
  const __m512d ss_spacing = _mm512_set1_pd(in.ss_spacing), sin_bw = _mm512_set1_pd(in.sin_bw);
  const __m512d inv_size = _mm512_set1_pd(in.inv_size), one = _mm512_set1_pd(1.0);
  const __m512d left = _mm512_set1_pd(-512.0), right = _mm512_set1_pd(512.0);
  const __m256i centre = _mm256_set1_epi32(kCentre);
  __m256i lo_px = _mm256_set1_epi32(kPixels), hi_px = _mm256_set1_epi32(-1);
  __mmask8 any_trim = 0;
  for (int i = 0; i < n; i += 8) {
    const auto lanes = static_cast<__mmask8>(n - i >= 8 ? 0xFFu : (1u << (n - i)) - 1u);
    const __m256i ns = eight_int16(p.beam_samples + i, lanes);
    const __m256i start = eight_int16(p.beam_start_sample + i, lanes);
    const __m256i bath = _mm256_maskz_cvtepu16_epi32(lanes, _mm_maskz_loadu_epi16(lanes, p.bath + i));
    const __m256i tilt = _mm256_maskz_cvtepu8_epi32(lanes, _mm_maskz_loadu_epi8(lanes, in.has_tilt + i));
    __mmask8 used = _mm256_mask_cmpneq_epi32_mask(lanes, bath, _mm256_setzero_si256());
    used = _mm256_mask_cmpgt_epi32_mask(used, ns, _mm256_setzero_si256());
    used = _mm256_mask_cmpge_epi32_mask(used, start, _mm256_setzero_si256());
    used =
        _mm256_mask_cmple_epi32_mask(used, _mm256_add_epi32(start, ns), _mm256_set1_epi32(QZSYS_SIMRAD_MAXRAWPIXELS));
    used = _mm256_mask_cmpneq_epi32_mask(used, tilt, _mm256_setzero_si256());
    const __m512d samples = _mm512_maskz_cvtepi32_pd(used, ns);
    const __m512d x = _mm512_maskz_mul_pd(kAll8, eight_doubles(eight_int16(p.bath_acrosstrack + i, lanes)), dacrscale);
    const __m512d depth = _mm512_maskz_mul_pd(kAll8, eight_doubles(bath), depthscale);
    const __m512d range = _mm512_maskz_sqrt_pd(
        kAll8, _mm512_add_pd(_mm512_maskz_mul_pd(kAll8, x, x), _mm512_maskz_mul_pd(kAll8, depth, depth)));
    const __m512d cos = _mm512_maskz_loadu_pd(lanes, in.cos + i);
    const __m512d abs_sin = _mm512_maskz_loadu_pd(lanes, in.abs_sin + i);
    const __m512d footprint = _mm512_div_pd(_mm512_maskz_mul_pd(kAll8, range, sin_bw), cos);
    const __mmask8 by_footprint = _mm512_cmp_pd_mask(
        _mm512_div_pd(_mm512_maskz_mul_pd(kAll8, samples, ss_spacing), footprint), abs_sin, _CMP_GT_OQ);
    const __m512d spacing = _mm512_mask_blend_pd(by_footprint, _mm512_maskz_loadu_pd(lanes, in.spacing_by_sin + i),
                                                 _mm512_div_pd(footprint, samples));
    const __m512d centre_sample = eight_doubles(eight_int16(p.beam_center_sample + i, lanes));
    const __m512d q0 =
        _mm512_maskz_mul_pd(kAll8, _mm512_sub_pd(x, _mm512_maskz_mul_pd(kAll8, centre_sample, spacing)), inv_size);
    const __m512d dq = _mm512_maskz_mul_pd(kAll8, spacing, inv_size);
    // All samples lie inside when q0 > -512 and 512 - q0 exceeds
    // (samples + 1) dq: the bounds' divisions then give 0 and samples (a
    // negative quotient, and one above samples by far more than its
    // rounding), so they are made only for a beam reaching an edge.
    const __m512d room = _mm512_sub_pd(right, q0);
    const __mmask8 inside =
        _mm512_cmp_pd_mask(dq, zero, _CMP_GT_OQ) & _mm512_cmp_pd_mask(dq, _mm512_set1_pd(HUGE_VAL), _CMP_LT_OQ) &
        _mm512_cmp_pd_mask(q0, left, _CMP_GT_OQ) &
        _mm512_cmp_pd_mask(room, _mm512_maskz_mul_pd(kAll8, _mm512_add_pd(samples, one), dq), _CMP_GT_OQ);
    __m256i ja = _mm256_setzero_si256();
    __m256i jb = _mm512_maskz_cvttpd_epi32(kAll8, samples);
    if ((used & ~inside) != 0) {
      const __m512d lo = _mm512_add_pd(_mm512_maskz_roundscale_pd(kAll8, _mm512_div_pd(_mm512_sub_pd(left, q0), dq),
                                                                  _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC),
                                       one);
      const __m512d hi =
          _mm512_maskz_roundscale_pd(kAll8, _mm512_div_pd(room, dq), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
      __m512d j0 = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(lo, zero, _CMP_GT_OQ), lo);
      j0 = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(j0, samples, _CMP_LT_OQ), samples, j0);
      __m512d j1 = _mm512_maskz_mov_pd(_mm512_cmp_pd_mask(hi, zero, _CMP_GT_OQ), hi);
      j1 = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(hi, samples, _CMP_LT_OQ), samples, j1);
      const __mmask8 grows = _mm512_cmp_pd_mask(dq, zero, _CMP_GT_OQ);
      ja = _mm512_maskz_cvttpd_epi32(kAll8, _mm512_maskz_mov_pd(grows, j0));
      jb = _mm512_maskz_cvttpd_epi32(kAll8, _mm512_mask_blend_pd(grows, samples, j1));
    }
    // Rounding of the bounds may leave an end sample outside.
    const __m512d qa = _mm512_add_pd(q0, _mm512_maskz_mul_pd(kAll8, eight_doubles(ja), dq));
    const __m512d qb =
        _mm512_add_pd(q0, _mm512_maskz_mul_pd(kAll8, eight_doubles(_mm256_sub_epi32(jb, _mm256_set1_epi32(1))), dq));
    const __mmask8 in_a = _mm512_cmp_pd_mask(qa, left, _CMP_GT_OQ) & _mm512_cmp_pd_mask(qa, right, _CMP_LT_OQ);
    const __mmask8 in_b = _mm512_cmp_pd_mask(qb, left, _CMP_GT_OQ) & _mm512_cmp_pd_mask(qb, right, _CMP_LT_OQ);
    const __mmask8 some = _mm256_cmplt_epi32_mask(ja, jb);
    const auto trim = static_cast<__mmask8>(some & ~(in_a & in_b));
    const auto placed = static_cast<__mmask8>(some & ~trim);
    _mm512_store_pd(b.q0.data() + i, q0);
    _mm512_store_pd(b.dq.data() + i, dq);
    _mm256_store_si256(reinterpret_cast<__m256i *>(b.j0.data() + i), ja);
    _mm256_store_si256(reinterpret_cast<__m256i *>(b.j1.data() + i), jb);
    // The ends' pixels; NaN or far positions only in lanes not placed.
    const __m256i pa =
        _mm256_mask_add_epi32(_mm256_set1_epi32(kPixels), placed, _mm512_maskz_cvttpd_epi32(placed, qa), centre);
    const __m256i pb =
        _mm256_mask_add_epi32(_mm256_set1_epi32(-1), placed, _mm512_maskz_cvttpd_epi32(placed, qb), centre);
    _mm256_store_ps(b.estimate_base.data() + i, _mm512_maskz_cvtpd_ps(kAll8, qa));
    _mm256_store_ps(b.estimate_step.data() + i, _mm512_maskz_cvtpd_ps(kAll8, _mm512_maskz_rcp14_pd(kAll8, dq)));
    _mm256_store_ps(b.estimate_dq.data() + i, _mm512_maskz_cvtpd_ps(kAll8, dq));
    _mm256_store_si256(reinterpret_cast<__m256i *>(b.first_px.data() + i), pa);
    _mm256_store_si256(reinterpret_cast<__m256i *>(b.last_px.data() + i), pb);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(b.trim.data() + i), _mm_maskz_set1_epi8(trim, 1));
    lo_px = _mm256_min_epi32(lo_px, pa);
    hi_px = _mm256_max_epi32(hi_px, pb);
    any_trim |= trim;
  }
  alignas(32) std::array<int, 8> lo, hi;
  _mm256_store_si256(reinterpret_cast<__m256i *>(lo.data()), lo_px);
  _mm256_store_si256(reinterpret_cast<__m256i *>(hi.data()), hi_px);
  for (int k = 0; k < 8; ++k) {
    first = std::min(first, lo[static_cast<std::size_t>(k)]);
    last = std::max(last, hi[static_cast<std::size_t>(k)]);
  }
  return any_trim != 0;
}

// Inclusive sums of 32 16-bit lanes.
[[gnu::always_inline]] QZ_SIMRAD_V4 inline __m512i running_sum16(__m512i x) {
  const __m512i zero = _mm512_setzero_si512();
  const __m512i down_one =
      _mm512_setr_epi32(0x00000000, 0x00020001, 0x00040003, 0x00060005, 0x00080007, 0x000A0009, 0x000C000B, 0x000E000D,
                        0x0010000F, 0x00120011, 0x00140013, 0x00160015, 0x00180017, 0x001A0019, 0x001C001B, 0x001E001D);
  x = _mm512_add_epi16(x, _mm512_maskz_permutexvar_epi16(0xFFFFFFFEu, down_one, x));
  x = _mm512_add_epi16(x, _mm512_maskz_alignr_epi32(kAll, x, zero, 15));
  x = _mm512_add_epi16(x, _mm512_maskz_alignr_epi32(kAll, x, zero, 14));
  x = _mm512_add_epi16(x, _mm512_maskz_alignr_epi32(kAll, x, zero, 12));
  return _mm512_add_epi16(x, _mm512_maskz_alignr_epi32(kAll, x, zero, 8));
}

// The 512-bit binning finds where a beam's pixels end from an estimate in
// single precision, measured from the beam's first sample: off by at most
// 6e-3 samples for steps (pixels a sample) of at least 1 / 64, so at most
// 64 samples a pixel, in beams of at most 64 samples: positions under 512
// pixels round by 3.1e-5 pixels, the reciprocal step is good to 2^-14.
constexpr double kLeastEstimatedStep = 1.0 / 64.0;
// Well above that error and well below a sample: the estimate lowered by
// it is the first sample of the pixel or the one before.
constexpr float kEstimateMargin = 1.0f / 32.0f;

// A sample's position from the beam's first in single precision is off by
// at most 6.5e-5 pixels (3.1e-5 for each of two roundings under 512, the
// rest for at most 17 pixels): at least this far on one side of where a
// pixel starts, it lies on that side.
constexpr float kCheckMargin = 1.0f / 2048.0f;

// The estimate of a beam: its first sample's position, its reciprocal
// step and its step, in single precision.
struct Estimate {
  float base;
  float step;
  float dq;
};

// A beam of at most 64 samples in pixels first_px to last_px, at most 16,
// by its pixels instead of its samples: lane r finds where pixel
// first_px + r ends, as sample_pixels would put the end (dq at least
// kLeastEstimatedStep). A run's sum is a difference of the beam's running
// sums, held in a register.
[[gnu::always_inline]] QZ_SIMRAD_V4 inline void bin_short_beam_v4(double q0, double dq, Estimate est, int j0, int j1,
                                                                  int first_px, int last_px, const int8_t *raw,
                                                                  double ltrack, PixelSums &sums) {
  const __m512i iota = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i zero = _mm512_setzero_si512();
  const __m512i one = _mm512_set1_epi32(1);
  const int pixels = last_px - first_px + 1;
  __m512i ends = _mm512_set1_epi32(j1);
  // Lanes of the pixels before the last: each ends at a sample inside the
  // beam, j0 + 1 to j1 - 1.
  const auto inner = static_cast<__mmask16>((1u << (pixels - 1)) - 1u);
  if (inner != 0) {
    // The next pixel v, less the centre. Truncation toward zero puts q in
    // it from q = v right of the centre, from past q = v - 1 at and left
    // of it.
    const __m512i v = _mm512_add_epi32(_mm512_set1_epi32(first_px - kCentre + 1), iota);
    const __m512i reach = _mm512_mask_sub_epi32(v, _mm512_cmple_epi32_mask(v, zero), v, one);
    const __m512 reach_f = _mm512_maskz_cvtepi32_ps(kAll, reach);
    const __m512 samples = _mm512_fmsub_ps(_mm512_sub_ps(reach_f, _mm512_set1_ps(est.base)), _mm512_set1_ps(est.step),
                                           _mm512_set1_ps(kEstimateMargin));
    __m512i rel = _mm512_maskz_cvt_roundps_epi32(kAll, samples, _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC);
    rel = _mm512_maskz_min_epi32(kAll, _mm512_maskz_max_epi32(kAll, rel, one), _mm512_set1_epi32(j1 - j0 - 1));
    __m512i at = _mm512_add_epi32(_mm512_set1_epi32(j0), rel);
    // Whether the sample reaches the pixel, most often clear in single
    // precision too; else its own pixel, as sample_pixels finds it, tells.
    const __m512 past = _mm512_sub_ps(
        _mm512_fmadd_ps(_mm512_maskz_cvtepi32_ps(kAll, rel), _mm512_set1_ps(est.dq), _mm512_set1_ps(est.base)),
        reach_f);
    const __mmask16 short_of = _mm512_mask_cmp_ps_mask(inner, past, _mm512_set1_ps(-kCheckMargin), _CMP_LT_OQ);
    const __mmask16 beyond = _mm512_mask_cmp_ps_mask(inner, past, _mm512_set1_ps(kCheckMargin), _CMP_GT_OQ);
    if ((short_of | beyond) == inner) {
      at = _mm512_mask_add_epi32(at, short_of, at, one);
    } else {
      const __m512d q0v = _mm512_set1_pd(q0), dqv = _mm512_set1_pd(dq);
      const __m512d at_lo = _mm512_maskz_cvtepi32_pd(kAll8, _mm512_maskz_extracti64x4_epi64(kAll8, at, 0));
      __m512i pixel = _mm512_maskz_inserti64x4(kAll8, zero, eight_positions(at_lo, q0v, dqv), 0);
      if ((inner >> 8) != 0) {
        const __m512d at_hi = _mm512_maskz_cvtepi32_pd(kAll8, _mm512_maskz_extracti64x4_epi64(kAll8, at, 1));
        pixel = _mm512_maskz_inserti64x4(kAll8, pixel, eight_positions(at_hi, q0v, dqv), 1);
      }
      at = _mm512_mask_add_epi32(at, _mm512_mask_cmplt_epi32_mask(inner, pixel, v), at, one);
    }
    ends = _mm512_mask_mov_epi32(ends, inner, at);
  }
  const __m512i starts = _mm512_maskz_alignr_epi32(kAll, ends, _mm512_set1_epi32(j0), 15);
  const __m512i count = _mm512_sub_epi32(ends, starts);

  // Samples j0 to j1 - 1 in pairs, as 16-bit running sums: odd entry k
  // the sum up to sample 2k + 1 (entry 32 + k up to 2k), 64 * 128 at most.
  const int n = j1 - j0;
  const __m512i bytes = _mm512_maskz_loadu_epi8(n == 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1u, raw + j0);
  const __m512i pairs = _mm512_maddubs_epi16(_mm512_set1_epi8(1), bytes);
  const __m512i upto_odd = running_sum16(pairs);
  const __m512i first_of_pair = _mm512_srai_epi16(_mm512_slli_epi16(bytes, 8), 8);
  const __m512i upto_even = _mm512_add_epi16(_mm512_sub_epi16(upto_odd, pairs), first_of_pair);
  // The sum of the samples before each end: up to sample m = end - j0 - 1,
  // none at j0.
  const __m512i before = _mm512_sub_epi32(ends, _mm512_set1_epi32(j0 + 1));
  const __m512i entry = _mm512_or_si512(_mm512_maskz_srli_epi32(kAll, before, 1),
                                        _mm512_maskz_slli_epi32(kAll, _mm512_maskz_andnot_epi32(kAll, before, one), 5));
  const __mmask16 past = _mm512_cmpgt_epi32_mask(ends, _mm512_set1_epi32(j0));
  const __m512i entry16 = _mm512_maskz_inserti64x4(kAll8, zero, _mm512_maskz_cvtepi32_epi16(kAll, entry), 0);
  const __m512i upto16 = _mm512_maskz_permutex2var_epi16(past, upto_odd, entry16, upto_even);
  const __m512i upto = _mm512_maskz_cvtepi16_epi32(kAll, _mm512_maskz_extracti64x4_epi64(kAll8, upto16, 0));
  const __m512i sum = _mm512_sub_epi32(upto, _mm512_maskz_alignr_epi32(kAll, upto, zero, 15));

  const auto m = static_cast<__mmask16>(pixels >= 16 ? 0xFFFFu : (1u << pixels) - 1u);
  const auto u = static_cast<std::size_t>(first_px);
  int *count_at = sums.count.data() + u;
  int *sum_at = sums.sum.data() + u;
  _mm512_mask_storeu_epi32(count_at, m, _mm512_add_epi32(_mm512_maskz_loadu_epi32(m, count_at), count));
  _mm512_mask_storeu_epi32(sum_at, m, _mm512_add_epi32(_mm512_maskz_loadu_epi32(m, sum_at), sum));
  // A pixel's along-track sum gains a zero from a beam without distance.
  if (ltrack != 0.0) {
    double *along = sums.sum_along.data() + u;
    const __m512d track = _mm512_set1_pd(ltrack);
    const auto m_lo = static_cast<__mmask8>(m & 0xFFu), m_hi = static_cast<__mmask8>(m >> 8);
    const __m512d c_lo = _mm512_maskz_cvtepi32_pd(m_lo, _mm512_maskz_extracti64x4_epi64(kAll8, count, 0));
    const __m512d c_hi = _mm512_maskz_cvtepi32_pd(m_hi, _mm512_maskz_extracti64x4_epi64(kAll8, count, 1));
    _mm512_mask_storeu_pd(along, m_lo,
                          _mm512_add_pd(_mm512_maskz_loadu_pd(m_lo, along), _mm512_maskz_mul_pd(m_lo, track, c_lo)));
    _mm512_mask_storeu_pd(
        along + 8, m_hi, _mm512_add_pd(_mm512_maskz_loadu_pd(m_hi, along + 8), _mm512_maskz_mul_pd(m_hi, track, c_hi)));
  }
}

// Samples j0 to j1 - 1 of a beam into the sums, one at a time.
void bin_beam(double q0, double dq, int j0, int j1, const int8_t *raw, double ltrack, PixelSums &sums) {
  auto &count = sums.count;
  auto &sum = sums.sum;
  auto &sum_along = sums.sum_along;
  // The pixels a block at a time, which vectorises.
  std::array<int, kBlock> block;
  int *px = block.data();
  // Neighbouring samples mostly share a pixel: sum a run in registers.
  // A run's count is the distance from its first sample.
  int run_px = -1, run_start = j0, run_sum = 0;
  const auto flush = [&](int end) {
    const auto u = static_cast<std::size_t>(run_px);
    const int run_count = end - run_start;
    count[u] += run_count;
    sum[u] += run_sum;
    sum_along[u] += ltrack * run_count;
  };
  for (int b = j0; b < j1; b += kBlock) {
    const int n = std::min(kBlock, j1 - b);
    sample_pixels(q0, dq, b, n, px);
    if (b == j0) {
      // The first run starts here: no empty run to flush.
      run_px = px[0];
    }
    const auto take = [&](int k) {
      if (px[k] != run_px) {
        flush(b + k);
        run_px = px[k];
        run_start = b + k;
        run_sum = 0;
      }
      run_sum += raw[b + k];
    };
    int k = 0;
    // Two samples at a time: when the second is in the run, so is the
    // first, pixels not falling with j.
    for (; k + 2 <= n; k += 2) {
      if (px[k + 1] == run_px) {
        run_sum += raw[b + k] + raw[b + k + 1];
      } else {
        take(k);
        take(k + 1);
      }
    }
    if (k < n) take(k);
  }
  flush(j1);
}

// The placed beams into the sums, in beam order (the along-track sums are
// of doubles), each by the fastest form that takes it.
QZ_SIMRAD_V4 bool bin_beams_v4(const qzsys_simrad_survey &p, const Placement &pl, int nbeams, double daloscale,
                               PixelSums &sums) {
  bool any_along = false;
  for (int i = 0; i < nbeams; ++i) {
    const auto at = static_cast<std::size_t>(i);
    const int j0 = pl.j0[at], j1 = pl.j1[at];
    if (j0 >= j1) continue;
    const double ltrack = p.bath_alongtrack[i] * daloscale;
    any_along = any_along || ltrack != 0.0;
    const double q0 = pl.q0[at];
    const double dq = pl.dq[at];
    const int8_t *raw = p.ssraw + p.beam_start_sample[i];
    const int first_px = pl.first_px[at], last_px = pl.last_px[at];
    const int pixels = last_px - first_px + 1;
    if (j1 - j0 <= 64 && pixels >= 1 && pixels <= 16 && (pixels == 1 || dq >= kLeastEstimatedStep)) {
      bin_short_beam_v4(q0, dq, {pl.estimate_base[at], pl.estimate_step[at], pl.estimate_dq[at]}, j0, j1, first_px,
                        last_px, raw, ltrack, sums);
    } else if (dq < kRunStep) {
      bin_beam_v4(q0, dq, j0, j1, raw, ltrack, first_px, sums);
    } else {
      bin_beam(q0, dq, j0, j1, raw, ltrack, sums);
    }
  }
  return any_along;
}

// The depth a full sort of the n depths puts at index `at`, one past the
// zero depths or more (qz::ranked_value, from the least non-zero depth). The
// depths are padded with zeros to 128, which are below every probe.
constexpr int kRanked = 128;
static_assert(QZSYS_SIMRAD_MAXBEAMS <= kRanked);

// Least non-zero depth and greatest depth. One less wraps zero round to
// the largest value; the padding changes neither.
[[gnu::always_inline]] inline std::pair<uint16_t, uint16_t> depth_range(const uint16_t *bath, int n) {
  uint16_t least_less_one = UINT16_MAX, most = 0;
  for (int i = 0; i < n; ++i) {
    least_less_one = std::min(least_less_one, static_cast<uint16_t>(bath[i] - 1));
    most = std::max(most, bath[i]);
  }
  return {static_cast<uint16_t>(least_less_one + 1), most};
}

__attribute__((target_clones("avx2", "default"))) unsigned ranked_depth_any(const uint16_t *bath, int n, int at) {
  std::array<uint16_t, kRanked> depths{};
  std::copy_n(bath, n, depths.begin());
  const auto [least, most] = depth_range(bath, n);
  return qz::ranked_value(least, most, at + kRanked - n, [&](uint16_t one, uint16_t two, uint16_t three) {
    uint16_t below_one = 0, below_two = 0, below_three = 0;
    for (const uint16_t d : depths) {
      below_one += d < one;
      below_two += d < two;
      below_three += d < three;
    }
    return std::array<int, 3>{below_one, below_two, below_three};
  });
}

// With 512-bit vectors the depths stay in four registers, loaded with the
// padding masked in, and a count is the population of the compare masks:
// no copy through memory and no sum across a vector's lanes.
struct DepthVectors {
  __m512i d[kRanked / 32];
  QZ_SIMRAD_V4 int count(uint16_t probe) const {
    const __m512i p = _mm512_set1_epi16(static_cast<short>(probe));
    int n = 0;
    for (const __m512i &v : d) n += std::popcount(static_cast<uint32_t>(_mm512_cmplt_epu16_mask(v, p)));
    return n;
  }
  QZ_SIMRAD_V4 std::array<int, 3> operator()(uint16_t one, uint16_t two, uint16_t three) const {
    return {count(one), count(two), count(three)};
  }
};

QZ_SIMRAD_V4 unsigned ranked_depth_v4(const uint16_t *bath, int n, int at) {
  DepthVectors below;
  for (int c = 0; c < kRanked / 32; ++c) {
    const int left = std::clamp(n - 32 * c, 0, 32);
    below.d[c] = _mm512_maskz_loadu_epi16(static_cast<__mmask32>(left == 32 ? ~0u : (1u << left) - 1u), bath + 32 * c);
  }
  const auto [least, most] = depth_range(bath, n);
  return qz::ranked_value(least, most, at + kRanked - n, below);
}

// Chosen here, not by multiversioning, which this file's clones upset.
unsigned ranked_depth(const uint16_t *bath, int n, int at) {
  static const bool v4 = qz::simrad::runs_v4();
  return v4 ? ranked_depth_v4(bath, n, at) : ranked_depth_any(bath, n, at);
}

void clear_pixels(qzsys_simrad_survey &p) {
  p.pixels_ss = 0;
  std::memset(p.ss, 0, sizeof(p.ss));
  std::memset(p.ss_alongtrack, 0, sizeof(p.ss_alongtrack));
}

// The raw samples of the beams binned into the store's pixels, `size` (> 0)
// metres a pixel. Out of qzsys_simrad_makess: most pings of some formats
// carry no samples, and need neither this frame nor its registers.
void bin_pixels(qzsys_simrad_survey &p, const qz::simrad::BeamGeometry &g, const SsParams &par, int nbeams,
                double size, int pixel_int, TiltCache &tilt_cache) {
  PixelSums sums;
  static const bool v4 = qz::simrad::runs_v4();

  // The tilt of beam i: entry i of the table, or the entry the geometry
  // gives it.
  TiltTable &tilts = tilt_cache.at(g);
  const double *cos = tilts.cos.data();
  const double *abs_sin = tilts.abs_sin.data();
  const double *spacing_by_sin = tilts.spacing_over_sin(par.ss_spacing);
  std::array<unsigned char, kLanes> has_tilt;
  alignas(64) std::array<double, kLanes> beam_cos, beam_sin, beam_spacing;
  if (!g.interleaved && !g.reversed) {
    const int entries = static_cast<int>(tilts.size);
    for (int i = 0; i < nbeams; ++i) has_tilt[static_cast<std::size_t>(i)] = i < entries;
  } else {
    for (int i = 0; i < nbeams; ++i) {
      const auto u = static_cast<std::size_t>(i);
      const int k = g.index(i, nbeams);
      has_tilt[u] = k >= 0;
      beam_cos[u] = beam_sin[u] = beam_spacing[u] = 0.0;
      if (k >= 0 && k < kLanes) {
        beam_cos[u] = tilts.cos[static_cast<std::size_t>(k)];
        beam_sin[u] = tilts.abs_sin[static_cast<std::size_t>(k)];
        beam_spacing[u] = spacing_by_sin[k];
      } else if (k >= kLanes) {
        const double theta = -g.tilt(k) * kDeg;
        beam_cos[u] = std::cos(theta);
        beam_sin[u] = std::fabs(std::sin(theta));
        beam_spacing[u] = par.ss_spacing / beam_sin[u];
      }
    }
    cos = beam_cos.data();
    abs_sin = beam_sin.data();
    spacing_by_sin = beam_spacing.data();
  }

  Placement pl;
  int first = kPixels;
  int last = -1;
  const BeamInputs in{cos,           abs_sin,        spacing_by_sin, has_tilt.data(),
                      par.dacrscale, par.depthscale, par.ss_spacing, tilt_cache.beam_sin(par.beamwidth),
                      1.0 / size};
  if (v4 ? place_beams_v4(p, nbeams, in, pl, first, last) : place_beams(p, nbeams, in, pl, first, last)) {
    // Samples dropped by rounding lie at the ends.
    for (int i = 0; i < nbeams; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (pl.trim[at] == 0) continue;
      const double q0 = pl.q0[at];
      const double dq = pl.dq[at];
      int &j0 = pl.j0[at], &j1 = pl.j1[at];
      const auto inside = [&](int j) {
        const double q = q0 + j * dq;
        return q > -512.0 && q < 512.0;
      };
      while (j0 < j1 && !inside(j0)) ++j0;
      while (j1 > j0 && !inside(j1 - 1)) --j1;
      if (j0 < j1) {
        pl.first_px[at] = static_cast<int>(q0 + j0 * dq) + kCentre;
        pl.last_px[at] = static_cast<int>(q0 + (j1 - 1) * dq) + kCentre;
        first = std::min(first, pl.first_px[at]);
        last = std::max(last, pl.last_px[at]);
      }
    }
  }
  // Only the pixels the beams reach are summed and read; most pings of
  // some formats reach none.
  if (first <= last) {
    const auto from = static_cast<std::ptrdiff_t>(first), to = static_cast<std::ptrdiff_t>(last) + 1;
    std::fill(sums.count.begin() + from, sums.count.begin() + to, 0);
    std::fill(sums.sum.begin() + from, sums.sum.begin() + to, 0);
    std::fill(sums.sum_along.begin() + from, sums.sum_along.begin() + to, 0.0);
  }
  // Whether some placed beam has an along-track distance.
  bool any_along = false;
  if (v4) {
    any_along = bin_beams_v4(p, pl, nbeams, par.daloscale, sums);
  } else {
    for (int i = 0; i < nbeams; ++i) {
      const auto at = static_cast<std::size_t>(i);
      if (pl.j0[at] >= pl.j1[at]) continue;
      const double ltrack = p.bath_alongtrack[i] * par.daloscale;
      any_along = any_along || ltrack != 0.0;
      bin_beam(pl.q0[at], pl.dq[at], pl.j0[at], pl.j1[at], p.ssraw + p.beam_start_sample[i], ltrack, sums);
    }
  }

  p.pixels_ss = first < last ? kPixels : 0;
  finish_pixels(sums, first, last, pixel_int, par.daloscale, any_along, p);
}

}  // namespace

extern "C" {

int qzsys_simrad_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                        int swath_width_set, double *swath_width, int pixel_int, int *error) try {
  auto *s = static_cast<qzsys_simrad *>(store_ptr);
  if (s->kind != QZ_DATA_DATA || s->survey == nullptr) return QZ_SUCCESS;
  qzsys_simrad_survey &p = *s->survey;
  SsParams par{};
  const qz::simrad::BeamGeometry g = qz::simrad::beam_geometry(s->sonar, p);
  if (!ss_params(s->sonar, p, par) || !g.valid()) {
    // Without parameters or an angle table the samples cannot be placed.
    clear_pixels(p);
    return QZ_SUCCESS;
  }
  const int nbeams = std::clamp(p.beams_bath, 0, QZSYS_SIMRAD_MAXBEAMS);
  TiltCache &tilt_cache = thread_tilts();

  int zeros = 0;
  for (int i = 0; i < nbeams; ++i) zeros += p.bath[i] == 0;
  const int n = nbeams - zeros;
  if (swath_width_set == 0 && n > 0) *swath_width = std::max(g.table[0] + 2.5, 60.0);
  if (pixel_size_set == 0 && n > 0) {
    // The median depth is the element a full sort of the beams with a
    // depth would put at count / 2. A positive scale keeps the order, so
    // the raw values are ranked, and the beams without one sort first.
    double median;
    if (par.depthscale > 0.0) {
      median = ranked_depth(p.bath, nbeams, zeros + n / 2) * par.depthscale;
    } else {
      std::array<double, QZSYS_SIMRAD_MAXBEAMS> depths;
      int m = 0;
      for (int i = 0; i < nbeams; ++i) {
        if (p.bath[i] != 0) depths[static_cast<std::size_t>(m++)] = p.bath[i] * par.depthscale;
      }
      std::nth_element(depths.begin(), depths.begin() + n / 2, depths.begin() + n);
      median = depths[static_cast<std::size_t>(n / 2)];
    }
    const double candidate =
        std::max(2.0 * tilt_cache.swath_tan(*swath_width) * median / kPixels, median * std::sin(0.1 * kDeg));
    if (*pixel_size <= 0.0) {
      *pixel_size = candidate;
    } else if (0.95 * *pixel_size > candidate) {
      *pixel_size = 0.95 * *pixel_size;
    } else {
      *pixel_size = std::min(1.05 * *pixel_size, candidate);
    }
  }

  const double size = *pixel_size;
  p.pixel_size = qz::trunc_to<int>(size * 100.0);
  int most_samples = 0;
  for (int i = 0; i < nbeams; ++i) most_samples = std::max(most_samples, static_cast<int>(p.beam_samples[i]));
  if (most_samples > 0 && size > 0.0) {
    bin_pixels(p, g, par, nbeams, size, pixel_int, tilt_cache);
  } else {
    clear_pixels(p);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
