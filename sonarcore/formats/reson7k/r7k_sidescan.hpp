// Sidescan binning of the 7k formats (88 and 89): samples placed across
// track into a row of pixels, averaged, short gaps filled; and the
// across-track spacing of a beam's snippet samples around its detection.
#ifndef SONARCORE_FORMATS_RESON7K_R7K_SIDESCAN_HPP
#define SONARCORE_FORMATS_RESON7K_R7K_SIDESCAN_HPP

#include <algorithm>
#include <array>
#include <cmath>

namespace qz::r7k {

inline constexpr double kNoPixel = -1000000000.0;
inline constexpr double kSinTenthDegree = 0.0017453283658983088;  // sin(0.1 degree)

// Working state of one row of at most N pixels.
template <int N>
struct Bins {
  std::array<double, N> amp{};
  std::array<double, N> along{};
  std::array<int, N> count{};
  int pixels = 0;
  double pixel_size = 0.0;

  // Adds a sample at across-track x; one beyond the row goes to the edge
  // pixel when `clamp`, else nowhere.
  void add(double x, double amplitude, double ltrack, bool clamp) {
    if (!(pixel_size > 0.0)) return;
    const double r = x / pixel_size;
    if (!std::isfinite(r) || std::fabs(r) > 1.0e9) {
      if (!clamp || std::isnan(r)) return;
    }
    long k = pixels / 2 + static_cast<long>(std::trunc(std::clamp(r, -1.0e9, 1.0e9)));
    if (k < 0 || k >= pixels) {
      // A row of no pixels has no edge to take the sample.
      if (!clamp || pixels <= 0) return;
      k = std::clamp<long>(k, 0, pixels - 1);
    }
    amp[k] += amplitude;
    along[k] += ltrack;
    count[k]++;
  }

  // Averages, marks empty pixels, then fills gaps of at most `pixel_int`
  // pixels between filled ones.
  void finish(int pixel_int) {
    std::array<bool, N> has{};
    for (int k = 0; k < pixels; ++k) {
      if (count[k] > 0) {
        amp[k] /= count[k];
        along[k] /= count[k];
        has[k] = true;
      } else {
        amp[k] = kNoPixel;
        along[k] = 0.0;
      }
    }
    int prev = -1;
    for (int k = 0; k < pixels; ++k) {
      if (!has[k]) continue;
      if (prev >= 0 && k - prev > 1 && k - prev <= pixel_int + 1)
        for (int m = prev + 1; m < k; ++m) {
          const double u = static_cast<double>(m - prev) / (k - prev);
          amp[m] = amp[prev] + (amp[k] - amp[prev]) * u;
          along[m] = along[prev] + (along[k] - along[prev]) * u;
        }
      prev = k;
    }
  }
};

// Across-track step per sample of a beam and the half-window of samples
// around its detection: w the full receive width (radians), range the
// two-way time, half_c half the sound speed, d the slant range of one
// sample, a the receive angle. A footprint under one sample at nadir steps
// by one sample's slant range.
struct Footprint {
  double step;
  long half;
};
inline Footprint footprint(double w, double range, double half_c, double d, double a) {
  const double f = std::sin(w) * range * half_c / std::cos(a);
  const double ratio = d > 0.0 ? f / d : 0.0;
  const long ns = std::isfinite(ratio) && ratio > 0.0 && ratio < 1.0e6 ? static_cast<long>(ratio) : 0;
  const double sin_a = std::fabs(std::sin(a));
  double step;
  if (ns > 0 && ns * d / f > sin_a)
    step = f / ns;
  else if (sin_a > 0.0)
    step = d / sin_a;
  else
    step = d;
  return {step, ns / 2};
}

// Bins the window [first, last] of a beam whose detection is sample
// `detect` at across-track x0; amplitude(j) gives sample j of the window's
// array (j counted from `begin`).
template <int N, typename Amp>
void bin_window(Bins<N> &bins, double x0, double ltrack, const Footprint &fp, long first, long last, long detect,
                long begin, Amp &&amplitude) {
  for (long k = first; k <= last; ++k) {
    const double offset = static_cast<double>(k - detect) * fp.step;
    bins.add(x0 >= 0.0 ? x0 + offset : x0 - offset, amplitude(k - begin), ltrack, true);
  }
}

}  // namespace qz::r7k

#endif
