// Sidescan of a Kongsberg third-generation ping: the seabed image samples
// binned into 2048 pixels centred on nadir, short gaps interpolated.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "sonarcore/qz_status.h"
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"
#include "sonarcore/geo/fastmath.hpp"
#include "sonarcore/qzsys_simrad3.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_thread_scratch.hpp"

namespace {

constexpr int kPixels = QZSYS_SIMRAD3_MAXPIXELS;
constexpr int kCentre = kPixels / 2;
constexpr double kHalfSoundSpeed = 750.0;  // m/s: range per sample = 750 / sample rate
constexpr double kDegToRad = M_PI / 180.0;

// Truncates toward zero into a 16-bit field, saturating at its ends (NaN
// at the lower); clamped first, without branches, so that a vector loop
// can take it.
inline short to_short(double v) {
  const double c = v > -32768.0 ? (v > 32767.0 ? 32767.0 : v) : -32768.0;
  return static_cast<short>(static_cast<int>(c));
}

// Range along the seafloor of one of a beam's n samples: its share of the
// footprint, unless a sample's own range spans more.
inline double beam_step(int n, double footprint, double sin_a, double range_per_sample) {
  return (n * range_per_sample / footprint > sin_a) ? footprint / n : range_per_sample / sin_a;
}

// Angles the inline sine and cosine take.
constexpr double kTameDegrees = 1e6;

// Sample spacing of the first n beams, wild angles aside. Eight or four beams
// a step where the processor has AVX-512 or AVX2 (no contraction into FMA, so
// every form gives the same values).
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void beam_steps(
    const qzsys_simrad3_ping &p, int n, double sin_bw, double range_per_sample, double *steps) {
  for (int i = 0; i < n; ++i) {
    const double r =
        std::sqrt(double(p.png_depth[i]) * p.png_depth[i] + double(p.png_acrosstrack[i]) * p.png_acrosstrack[i]);
    const double a = 90.0 - p.png_depression[i];
    double sin_a, cos_a;
    qz::geo::sincos_deg(std::fabs(a) < kTameDegrees ? a : 0.0, sin_a, cos_a);
    steps[i] = beam_step(p.png_beam_samples[i], r * sin_bw / cos_a, std::fabs(sin_a), range_per_sample);
  }
}

// Pixels of m samples from sample `first` on (0 for one outside the
// pixels), in whole groups of eight: `pixels` has room for m rounded up.
// Beams have a few samples each, so one vector step a beam beats a scalar
// tail. No contraction into FMA, so every form gives the same pixels.
constexpr int kGroup = 8;
inline int sample_pixel(int k, double step, double across, double inv_size) {
  const double bin = (double(k) * step + across) * inv_size;
  const bool inside = (bin > -kCentre) & (bin < kCentre);
  return kCentre + static_cast<int>(inside ? bin : double(-kCentre));
}
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void sample_pixels(
    int first, int m, double step, double across, double inv_size, int *pixels) {
  const int whole = (m + kGroup - 1) & -kGroup;
  for (int j = 0; j < whole; ++j) pixels[j] = sample_pixel(first + j, step, across, inv_size);
}

// Pixels of the first kGroup samples of beams [0, n), in one loop over the
// beams that vectorises. Summing then stores to pixels it loads rather than
// to ones at the end of a chain of arithmetic, which the processor would
// otherwise have to wait on before the loads that follow.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void first_pixels(
    const qzsys_simrad3_ping &p, int n, const double *steps, double inv_size, std::array<int, kGroup> *pixels) {
  for (int i = 0; i < n; ++i) {
    const double step = steps[i], across = p.png_acrosstrack[i];
    const int centre = p.png_center_sample[i];
    for (int k = 0; k < kGroup; ++k) pixels[i][k] = sample_pixel(k - centre, step, across, inv_size);
  }
}

// Per pixel: value and alongtrack sums and sample count. The two sums lie
// 64 bytes off a multiple of 4 kB apart, else the load of one waits on the
// store to the other. They are zero between calls: adding a run needs no
// test of whether the pixel is new, and only the pixels hit are cleared
// afterwards, not all 40 kB every ping.
struct PixelSums {
  std::array<double, kPixels> value;
  std::array<double, 8> gap;
  std::array<double, kPixels> along;
  std::array<int, kPixels> count;
};
// Per pixel: the averages, and whether it had samples.
struct PixelAverages {
  std::array<double, kPixels> value;
  std::array<double, kPixels> along;
  std::array<int, kPixels> hit;
};
// The thread's sums; a call of its own, as the compiler would otherwise
// look the thread's copy up again at every use.
__attribute__((noinline)) PixelSums &thread_sums() { return qz::thread_scratch<PixelSums>(); }

// Averages of pixels [from, to), their sums cleared, and the pixels' values
// and alongtrack distances, empty ones marked.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void pixel_averages(
    PixelSums &sums, PixelAverages &averages, int from, int to, short *ss, short *ssalongtrack) {
  for (int k = from; k < to; ++k) {
    const int n = sums.count[k];
    const double d = n > 0 ? n : 1;
    averages.value[k] = sums.value[k] / d;
    averages.along[k] = sums.along[k] / d;
    averages.hit[k] = n > 0;
    sums.value[k] = 0.0;
    sums.along[k] = 0.0;
    sums.count[k] = 0;
  }
  for (int k = from; k < to; ++k) {
    const bool hit = averages.hit[k] != 0;
    const short value = to_short(averages.value[k] * 100.0);
    const short along = to_short(averages.along[k] * 100.0);
    ss[k] = hit ? value : static_cast<short>(QZSYS_SIMRAD3_SS_NULL);
    ssalongtrack[k] = hit ? along : static_cast<short>(0);
  }
}

}  // namespace

extern "C" {

int qzsys_simrad3_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                         int swath_width_set, double *swath_width, int pixel_int, int *error) try {
  auto *store = static_cast<qzsys_simrad3 *>(store_ptr);
  *error = QZ_ERROR_NONE;
  if (store->kind != QZ_DATA_DATA) return QZ_SUCCESS;
  qzsys_simrad3_ping &p = qz::simrad3::current_slot(*store);
  const int nbeams = std::clamp(p.png_nbeams, 0, QZSYS_SIMRAD3_MAXBEAMS);
  const int nbeams_ss = std::clamp(p.png_nbeams_ss, 0, QZSYS_SIMRAD3_MAXBEAMS);

  // 1. Transmit beamwidth (degrees); without one the footprint is 0 and
  //    every beam's samples fall on its bottom detection.
  double beamwidth = 0.0;
  if (store->sonar == 9905)
    beamwidth = 2.5;
  else if (p.png_tx >= 1)
    beamwidth = 0.1 * p.png_tx;
  else if (store->run_tran_beam >= 1)
    beamwidth = 0.1 * store->run_tran_beam;

  // 2. Depths below the sea surface of the good beams.
  std::array<double, QZSYS_SIMRAD3_MAXBEAMS> depths;
  int ndepths = 0;
  for (int i = 0; i < nbeams; ++i)
    if ((p.png_beamflag[i] & QZ_FLAG_FLAG) == 0) depths[ndepths++] = p.png_depth[i] + p.png_xducer_depth;

  // 3. Swath width.
  if (!swath_width_set) {
    if (store->run_swath_angle > 0) {
      *swath_width = store->run_swath_angle;
    } else if (nbeams > 0) {
      *swath_width = std::max(90.0 - p.png_depression[0], 90.0 - p.png_depression[nbeams - 1]) + 2.5;
    }
  }

  // 4. Pixel size: from the median depth, bounded by the swath, changing by
  //    at most 5 % from ping to ping.
  if (!pixel_size_set && ndepths > 0) {
    // The median is the element a full sort would put at count / 2.
    std::nth_element(depths.begin(), depths.begin() + ndepths / 2, depths.begin() + ndepths);
    const double median = depths[ndepths / 2];
    double c = 2.0 * std::tan(*swath_width * kDegToRad) * median / kPixels;
    if (store->run_max_swath > 0) c = std::min(c, 2.0 * store->run_max_swath / kPixels);
    c = std::max(c, std::sin(0.1 * kDegToRad) * median);
    const double prev = *pixel_size;
    if (prev > 0.0)
      *pixel_size = c < 0.95 * prev ? 0.95 * prev : std::min(c, 1.05 * prev);
    else
      *pixel_size = c;
  }
  const double size = *pixel_size;

  PixelSums &sums = thread_sums();
  int first = kPixels, last = -1;

  // 5-6. Binning, only when the seabed image beams match the bathymetry.
  if (nbeams < nbeams_ss || nbeams > nbeams_ss + 1) {
    if (verbose >= 1) {
      const int date = p.png_ss_date, msec = p.png_ss_msec;
      fprintf(stderr,
              "%s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d Sidescan ignored: num bath beams != num ss beams: %d "
              "%d\n",
              "qzsys_simrad3_makess", date / 10000, (date / 100) % 100, date % 100, msec / 3600000, (msec / 60000) % 60,
              (msec / 1000) % 60, (msec % 1000) * 1000, p.png_nbeams, p.png_nbeams_ss);
    }
  } else if (size > 0.0 && p.png_ss_sample_rate > 0.0f) {
    const double sin_bw = std::sin(beamwidth * kDegToRad);
    const double range_per_sample = kHalfSoundSpeed / p.png_ss_sample_rate;
    const double inv_size = 1.0 / size;
    // Each beam's sample spacing first, in a loop of its own, so that the
    // beams need not wait on one another's square root, sine and divisions.
    std::array<double, QZSYS_SIMRAD3_MAXBEAMS> steps;
    // The sine and cosine are the inline ones, so the loop vectorises;
    // angles beyond their range (only a damaged record has them) are redone
    // with the library's afterwards.
    beam_steps(p, nbeams_ss, sin_bw, range_per_sample, steps.data());
    for (int i = 0; i < nbeams_ss; ++i) {
      const double a = 90.0 - p.png_depression[i];
      if (std::fabs(a) < kTameDegrees) continue;
      const double r =
          std::sqrt(double(p.png_depth[i]) * p.png_depth[i] + double(p.png_acrosstrack[i]) * p.png_acrosstrack[i]);
      steps[i] = beam_step(p.png_beam_samples[i], r * sin_bw / std::cos(a * kDegToRad),
                           std::fabs(std::sin(a * kDegToRad)), range_per_sample);
    }
    std::array<std::array<int, kGroup>, QZSYS_SIMRAD3_MAXBEAMS> beam_pixels;
    first_pixels(p, nbeams_ss, steps.data(), inv_size, beam_pixels.data());
    for (int i = 0; i < nbeams_ss; ++i) {
      const int n = p.png_beam_samples[i];
      const int start = p.png_start_sample[i];
      if ((p.png_beamflag[i] & QZ_FLAG_FLAG) != 0 || n <= 0) continue;
      // The samples must lie inside the store's sample block.
      if (start < 0 || start + n > QZSYS_SIMRAD3_MAXRAWPIXELS) continue;
      const double step = steps[i];
      // Neighbouring samples mostly share a pixel: sum a run locally and
      // add it to the pixel when the run ends.
      const double along_i = p.png_alongtrack[i];
      const double across = p.png_acrosstrack[i];
      const short *samples = p.png_ssraw + start;
      // The run's pixel, count and sum are passed by value so that they
      // stay in registers through the sample loop.
      auto add_run = [&, along_i](int pixel, int n_run, int sum) {
        sums.value[pixel] += sum * 0.1;
        sums.along[pixel] += n_run * along_i;
        first = std::min(first, pixel);
        last = std::max(last, pixel);
        sums.count[pixel] += n_run;
      };
      int run_pixel = -1, run_count = 0, run_sum = 0;
      const auto add_sample = [&](int pixel, int sample) {
        if (pixel < 1 || sample == 127) return;
        if (pixel != run_pixel) {
          if (run_count > 0) add_run(run_pixel, run_count, run_sum);
          run_pixel = pixel;
          run_count = 0;
          run_sum = 0;
        }
        ++run_count;
        run_sum += sample;
      };
      // k - centre sample, exact in a double; taken from the integer so that
      // samples do not wait on one another. A beam of a few samples (most
      // are) has its pixels from first_pixels; a longer one works out a
      // block of pixels first in a branch-free pass (0 marks a sample outside
      // the pixels), then sums them, testing the samples there, as 16-bit
      // loads in the first pass would make it take eight samples a step.
      const int centre = p.png_center_sample[i];
      if (n <= kGroup) {
        for (int k = 0; k < n; ++k) add_sample(beam_pixels[i][k], samples[k]);
      } else {
        constexpr int kBlock = 256;
        static_assert(kBlock % kGroup == 0);
        std::array<int, kBlock> pixels;
        for (int k0 = 0; k0 < n; k0 += kBlock) {
          const int m = std::min(kBlock, n - k0);
          sample_pixels(k0 - centre, m, step, across, inv_size, pixels.data());
          for (int j = 0; j < m; ++j) add_sample(pixels[j], samples[k0 + j]);
        }
      }
      if (run_count > 0) add_run(run_pixel, run_count, run_sum);
    }
  }

  // 7-9. Averages, gaps of at most pixel_int pixels between pixels with
  //      samples filled by interpolation (interpolated pixels do not end
  //      other gaps), and the store, in one pass over the pixels hit.
  p.png_pixel_size = static_cast<float>(size);
  p.png_pixels_ss = last > first ? kPixels : 0;
  const int hit_from = first <= last ? first : kPixels;
  const int hit_to = first <= last ? last + 1 : kPixels;
  std::fill(p.png_ss, p.png_ss + hit_from, static_cast<short>(QZSYS_SIMRAD3_SS_NULL));
  std::fill(p.png_ssalongtrack, p.png_ssalongtrack + hit_from, static_cast<short>(0));
  PixelAverages averages;  // pixels [hit_from, hit_to) only
  pixel_averages(sums, averages, hit_from, hit_to, p.png_ss, p.png_ssalongtrack);
  // Gaps of at most pixel_int pixels between pixels hit filled in from the
  // averages on either side.
  int prev = -1;
  for (int k = hit_from; k < hit_to; ++k) {
    const bool hit = averages.hit[k];
    if (hit && prev >= 0 && k - prev > 1 && k - prev <= pixel_int + 1) {
      const double value = averages.value[k], along = averages.along[k];
      const double prev_value = averages.value[prev], prev_along = averages.along[prev];
      for (int j = prev + 1; j < k; ++j) {
        const double f = double(j - prev) / double(k - prev);
        p.png_ss[j] = to_short((prev_value + f * (value - prev_value)) * 100.0);
        p.png_ssalongtrack[j] = to_short((prev_along + f * (along - prev_along)) * 100.0);
      }
    }
    prev = hit ? k : prev;
  }
  std::fill(p.png_ss + hit_to, p.png_ss + kPixels, static_cast<short>(QZSYS_SIMRAD3_SS_NULL));
  std::fill(p.png_ssalongtrack + hit_to, p.png_ssalongtrack + kPixels, static_cast<short>(0));
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
