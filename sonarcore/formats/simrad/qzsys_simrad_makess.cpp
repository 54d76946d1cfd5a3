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

struct Tilt {
  double cos;
  double abs_sin;
};

// Cosine and sine of the beams' tilts, kept per angle table: the tables are
// fixed, and pings of one mode use the same one.
class TiltCache {
 public:
  const Tilt &at(const qz::simrad::BeamGeometry &g, int k) {
    Slot &s = slots_[g.reversed ? 1 : 0];
    if (s.table != g.table.data() || s.size != g.table.size()) {
      s.table = g.table.data();
      s.size = g.table.size();
      s.known.fill(false);
    }
    const auto u = static_cast<std::size_t>(k);
    if (u >= s.tilts.size()) return fresh_ = compute(g, k);
    if (!s.known[u]) {
      s.tilts[u] = compute(g, k);
      s.known[u] = true;
    }
    return s.tilts[u];
  }
  // Tangent of the swath width angle, which seldom changes between pings.
  double swath_tan(double degrees) {
    const auto bits = std::bit_cast<std::uint64_t>(degrees);
    if (!tan_known_ || bits != tan_degrees_) {
      tan_ = std::tan(degrees * kDeg);
      tan_degrees_ = bits;
      tan_known_ = true;
    }
    return tan_;
  }

 private:
  static Tilt compute(const qz::simrad::BeamGeometry &g, int k) {
    const double theta = -g.tilt(k) * kDeg;
    return {std::cos(theta), std::fabs(std::sin(theta))};
  }
  struct Slot {
    const double *table = nullptr;
    std::size_t size = 0;
    std::array<Tilt, 128> tilts{};
    std::array<bool, 128> known{};
  };
  std::array<Slot, 2> slots_{};
  Tilt fresh_{};
  bool tan_known_ = false;
  std::uint64_t tan_degrees_ = 0;
  double tan_ = 0.0;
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
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void
finish_pixels(const PixelSums &sums, int first, int last, int pixel_int, double daloscale, qzsys_simrad_survey &p) {
  using qz::simrad::trunc_to;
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
    if (std::isfinite(daloscale) && daloscale != 0.0) {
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

// Where the samples of the beams with samples fall: sample j of the beam at
// q0 + j dq pixels from the centre, samples j0 to j1 - 1 (at most) inside
// -512 < q < 512.
struct Placement {
  int n = 0;
  std::array<int, QZSYS_SIMRAD_MAXBEAMS> beam;
  std::array<double, QZSYS_SIMRAD_MAXBEAMS> xtrack, depth, cos, abs_sin, samples, centre;
  std::array<double, QZSYS_SIMRAD_MAXBEAMS> q0, dq;
  std::array<int, QZSYS_SIMRAD_MAXBEAMS> j0, j1;
};

__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void place_samples(
    Placement &b, double sin_bw, double ss_spacing, double inv_size) {
  for (int m = 0; m < b.n; ++m) {
    const double x = b.xtrack[m], ns = b.samples[m];
    const double range = std::sqrt(x * x + b.depth[m] * b.depth[m]);
    const double footprint = range * sin_bw / b.cos[m];
    const double spacing = ns * ss_spacing / footprint > b.abs_sin[m] ? footprint / ns : ss_spacing / b.abs_sin[m];
    const double q0 = (x - b.centre[m] * spacing) * inv_size;
    const double dq = spacing * inv_size;
    b.q0[m] = q0;
    b.dq[m] = dq;
    // Samples outside -512 < q < 512 are dropped; q grows with j.
    const double lo = std::floor((-512.0 - q0) / dq) + 1.0;
    const double hi = std::ceil((512.0 - q0) / dq);
    // Selects only (no branch), so that the loop vectorises; all samples
    // when q does not grow.
    double j0 = lo > 0.0 ? lo : 0.0;
    j0 = j0 < ns ? j0 : ns;
    double j1 = hi > 0.0 ? hi : 0.0;
    j1 = hi < ns ? j1 : ns;
    b.j0[m] = static_cast<int>(dq > 0.0 ? j0 : 0.0);
    b.j1[m] = static_cast<int>(dq > 0.0 ? j1 : ns);
  }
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
  auto &count = sums.count;
  auto &sum = sums.sum;
  auto &sum_along = sums.sum_along;
  const double inv_size = 1.0 / size;
  std::array<int, kBlock> block;
  static const bool v4 = qz::simrad::runs_v4();
  int first = kPixels;
  int last = -1;
  const double sin_bw = std::sin(par.beamwidth * kDeg);
  // The beams' geometry first, all of it: the beams' chains of roots and
  // divisions then overlap instead of each waiting for the last's samples.
  Placement pl;
  for (int i = 0; i < nbeams; ++i) {
    const int ns = p.beam_samples[i];
    const int start = p.beam_start_sample[i];
    if (p.bath[i] == 0 || ns <= 0) continue;
    // Samples must lie inside the raw sample array.
    if (start < 0 || start + ns > QZSYS_SIMRAD_MAXRAWPIXELS) continue;
    const int k = g.index(i, nbeams);
    if (k < 0) continue;
    const Tilt &t = tilt_cache.at(g, k);
    const auto m = static_cast<std::size_t>(pl.n++);
    pl.beam[m] = i;
    pl.xtrack[m] = p.bath_acrosstrack[i] * par.dacrscale;
    pl.depth[m] = p.bath[i] * par.depthscale;
    pl.cos[m] = t.cos;
    pl.abs_sin[m] = t.abs_sin;
    pl.samples[m] = ns;
    pl.centre[m] = p.beam_center_sample[i];
  }
  place_samples(pl, sin_bw, par.ss_spacing, inv_size);
  // The pixel of sample j; q grows with j, so the first and last samples
  // inside the swath give a beam's pixel range.
  const auto pixel = [&](std::size_t m, int j) { return static_cast<int>(pl.q0[m] + j * pl.dq[m]) + kCentre; };
  for (int m = 0; m < pl.n; ++m) {
    const auto at = static_cast<std::size_t>(m);
    const double q0 = pl.q0[at];
    const double dq = pl.dq[at];
    int &j0 = pl.j0[at], &j1 = pl.j1[at];
    // Samples dropped by rounding lie at the ends.
    const auto inside = [&](int j) {
      const double q = q0 + j * dq;
      return q > -512.0 && q < 512.0;
    };
    while (j0 < j1 && !inside(j0)) ++j0;
    while (j1 > j0 && !inside(j1 - 1)) --j1;
    if (j0 < j1) {
      first = std::min(first, pixel(at, j0));
      last = std::max(last, pixel(at, j1 - 1));
    }
  }
  // Only the pixels the beams reach are summed and read; most pings of
  // some formats reach none.
  if (first <= last) {
    const auto from = static_cast<std::ptrdiff_t>(first), to = static_cast<std::ptrdiff_t>(last) + 1;
    std::fill(count.begin() + from, count.begin() + to, 0);
    std::fill(sum.begin() + from, sum.begin() + to, 0);
    std::fill(sum_along.begin() + from, sum_along.begin() + to, 0.0);
  }
  for (int m = 0; m < pl.n; ++m) {
    const auto at = static_cast<std::size_t>(m);
    const int j0 = pl.j0[at], j1 = pl.j1[at];
    if (j0 >= j1) continue;
    const int i = pl.beam[at];
    const double ltrack = p.bath_alongtrack[i] * par.daloscale;
    const double q0 = pl.q0[at];
    const double dq = pl.dq[at];
    const int8_t *raw = p.ssraw + p.beam_start_sample[i];
    if (v4 && dq < kRunStep) {
      bin_beam_v4(q0, dq, j0, j1, raw, ltrack, pixel(at, j0), sums);
      continue;
    }
    // The pixels a block at a time, which vectorises.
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

  p.pixels_ss = first < last ? kPixels : 0;
  finish_pixels(sums, first, last, pixel_int, par.daloscale, p);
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
  p.pixel_size = qz::simrad::trunc_to<int>(size * 100.0);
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
