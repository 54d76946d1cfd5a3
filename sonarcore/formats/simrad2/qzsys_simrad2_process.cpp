// Simrad second-generation store: sidescan synthesis from the raw samples of
// each beam, preprocessing with a program's navigation and attitude, and the
// platform model from the installation parameters.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "sonarcore/formats/simrad3/qzsys_simrad3_time.hpp"
#include "sonarcore/formats/simrad3/qzsys_simrad3_values.hpp"
#include "sonarcore/geo/fastmath.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_simrad2.h"

using qz::simrad3::rint_to_int;
using qz::simrad3::time_fields;
using qz::simrad3::time_of;

namespace {

constexpr double kDegToRad = M_PI / 180.0;
constexpr int kPixels = QZSYS_SIMRAD2_MAXPIXELS;

// Metres of range per raw sample by model; 0 for a model without one.
double sample_range(int sonar, const qzsys_simrad2_ping &p) {
  if (sonar == 120 || sonar == 300 || sonar == 710 || sonar == 1002 || sonar == 2000 || sonar == 3000)
    return p.png_sample_rate > 0 ? 750.0 / p.png_sample_rate : 0.0;
  if ((sonar >= 3001 && sonar <= 3008) || sonar == 3020) return 750.0 / 14000.0;
  if (sonar >= 9901 && sonar <= 9903) return p.png_max_range * 0.01;
  if (sonar == 9905) return p.png_max_range * 0.01;
  return 0.0;
}

double tx_width(int sonar, const qzsys_simrad2_ping &p) {
  return sonar == 9905 ? 2.5 : p.png_tx * 0.1;
}

void message(const char *what, const qzsys_simrad2_ping &p) {
  int t[7];
  time_fields(p.png_ss_date, p.png_ss_msec, t);
  std::fprintf(stderr, "%s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d %s", "qzsys_simrad2_makess", t[0], t[1], t[2],
               t[3], t[4], t[5], t[6], what);
}

void empty_pixels(qzsys_simrad2_ping &p) {
  for (int j = 0; j < kPixels; ++j) p.png_ss[j] = p.png_ssalongtrack[j] = QZSYS_SIMRAD2_INVALID_AMP;
  p.png_pixels_ss = 0;
}

// Sample spacing of the first n beams, with the inline sine and cosine so
// that the loop vectorises: eight or four beams a step where the processor
// has AVX-512 or AVX2 (no contraction into FMA, so every form gives the same
// values).
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void beam_steps(
    const qzsys_simrad2_ping &p, int n, double sin_width, double range_per_sample, double *steps) {
  for (int i = 0; i < n; ++i) {
    const int samples = p.png_beam_samples[i];
    const double x = p.png_acrosstrack[i] * p.png_distance_res * 0.01;
    const double z = p.png_depth[i] * p.png_depth_res * 0.01;
    const double r = std::sqrt(x * x + z * z);
    double sin_a, cos_a;
    qz::geo::sincos_deg(90.0 - p.png_depression[i] * 0.01, sin_a, cos_a);
    const double footprint = r * sin_width / cos_a;
    sin_a = std::fabs(sin_a);
    steps[i] = samples * range_per_sample / footprint > sin_a ? footprint / samples : range_per_sample / sin_a;
  }
}

// Pixels of m samples from sample `first` on (0 for one that falls nowhere),
// worked out in whole groups of eight: `pixels` has room for m rounded up.
// The division is most of the binning: AVX-512 and AVX2 take eight and four
// samples a step, and the groups leave no scalar tail (beams have tens of
// samples). AVX-512 brings FMA, which would round the offset once instead of
// twice and move samples across pixel edges, hence no contraction. Inlined
// into each form of make_head: a call a beam cost more than the loop saved.
constexpr int kGroup = 8;
__attribute__((always_inline, optimize("fp-contract=off"))) inline int pixel_of(int k, double step, double x,
                                                                                double size) {
  const double offset = (double(k) * step + x) / size;
  const bool inside = (offset > -512.0) & (offset < 512.0);
  return 512 + static_cast<int>(inside ? offset : -512.0);
}
__attribute__((always_inline, optimize("fp-contract=off"))) inline void sample_pixels(
    int first, int m, double step, double x, double size, int *pixels) {
  const int whole = (m + kGroup - 1) & -kGroup;
  for (int j = 0; j < whole; ++j) pixels[j] = pixel_of(first + j, step, x, size);
}

// One head's sidescan; `pixel_size` and `swath_width` carry over. Made for
// AVX-512 and AVX2 too, where the sums of samples take more a step (no
// contraction into FMA, so every form gives the same values).
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) void make_head(
    int verbose, int sonar, qzsys_simrad2_ping &p, int pixel_size_set, double *pixel_size, int swath_width_set,
    double *swath_width, int pixel_int) {
  const int nbeams = std::clamp(p.png_nbeams, 0, QZSYS_SIMRAD2_MAXBEAMS);
  const int nss = std::clamp(p.png_nbeams_ss, 0, QZSYS_SIMRAD2_MAXBEAMS);
  const double t = p.png_offset_multiplier * 655.36 + p.png_xducer_depth * 0.01;
  std::array<double, QZSYS_SIMRAD2_MAXBEAMS> depths;  // the first ndepths only
  int ndepths = 0;
  for (int i = 0; i < nbeams; ++i)
    if ((p.png_beamflag[i] & 0x01) == 0) depths[ndepths++] = t + p.png_depth[i] * p.png_depth_res * 0.01;

  if (!swath_width_set && ndepths > 0) {
    const double w = std::max(90.0 - p.png_depression[0] * 0.01, 90.0 - p.png_depression[nbeams - 1] * 0.01) + 2.5;
    *swath_width = std::max(w, 60.0);
  }
  if (!pixel_size_set && ndepths > 0) {
    // The median is the element a full sort would put at count / 2.
    std::nth_element(depths.begin(), depths.begin() + ndepths / 2, depths.begin() + ndepths);
    const double median = depths[ndepths / 2];
    const double target =
        std::max(2.0 * median * std::tan(*swath_width * kDegToRad) / kPixels, median * std::sin(0.1 * kDegToRad));
    if (*pixel_size <= 0.0)
      *pixel_size = target;
    else if (0.95 * *pixel_size > target)
      *pixel_size *= 0.95;
    else
      *pixel_size = std::min(1.05 * *pixel_size, target);
  }

  // Without a range per raw sample (9904 among the models) or a pixel size
  // there is nothing to lay out: the sidescan stays empty.
  const double range_per_sample = sample_range(sonar, p);
  bool bin = range_per_sample > 0.0 && *pixel_size > 0.0;
  if (nbeams < nss || nbeams > nss + 1) {
    if (verbose >= 2) {
      message("Sidescan ignored: num bath beams != num ss beams: ", p);
      std::fprintf(stderr, "%d %d\n", nbeams, nss);
    }
    bin = false;
  } else if (nbeams == nss) {
    for (int i = 0; i < nbeams; ++i)
      if (p.png_beam_num[i] != p.png_beam_index[i] + 1 && p.png_beam_index[i] != p.png_beam_num[i] + 1) {
        if (verbose >= 1) {
          message("Sidescan ignored: bath and ss beam indexes don't match: : ", p);
          std::fprintf(stderr, "%d %d %d\n", i, p.png_beam_num[i], p.png_beam_index[i]);
        }
        bin = false;
      }
  }

  // Sums and counts are cleared in blocks as runs reach them (from `low` to
  // `high`), not all for every ping; inside, adding a run needs no test of
  // whether its pixel is new. Only the pixels from `first` to `last` are hit.
  std::array<double, kPixels> sum, along;
  std::array<int, kPixels> count;
  int first = kPixels, last = -1;
  int low = kPixels, high = kPixels;
  constexpr int kClearBlock = 64;
  static_assert(kPixels % kClearBlock == 0);
  const auto clear = [&](int from, int to) {
    std::fill(count.begin() + from, count.begin() + to, 0);
    std::fill(sum.begin() + from, sum.begin() + to, 0.0);
    std::fill(along.begin() + from, along.begin() + to, 0.0);
  };
  const auto reach = [&](int pixel) {
    if (pixel < low || pixel >= high) {
      const int from = pixel & -kClearBlock, to = from + kClearBlock;
      if (low == high) {
        clear(from, to);
        low = from;
        high = to;
      } else if (pixel < low) {
        clear(from, low);
        low = from;
      } else {
        clear(high, to);
        high = to;
      }
    }
    first = std::min(first, pixel);
    last = std::max(last, pixel);
  };
  const double width = tx_width(sonar, p) * kDegToRad;
  const double sin_width = std::sin(width);
  const double size = *pixel_size;
  // Each beam's sample spacing first, in a loop of its own, so that the
  // beams need not wait on one another's square root, sine and divisions.
  std::array<double, QZSYS_SIMRAD2_MAXBEAMS> steps;
  if (bin) beam_steps(p, nss, sin_width, range_per_sample, steps.data());
  for (int i = 0; bin && i < nss; ++i) {
    const int n = p.png_beam_samples[i];
    const int start = p.png_start_sample[i];
    if ((p.png_beamflag[i] & 0x01) != 0 || n <= 0 || start < 0 || start + n > QZSYS_SIMRAD2_MAXRAWPIXELS) continue;
    const double x = p.png_acrosstrack[i] * p.png_distance_res * 0.01;
    const double step = steps[i];
    const double alongtrack = p.png_alongtrack[i] * p.png_distance_res * 0.01;
    const signed char *samples = p.png_ssraw + start;
    const int centre = p.png_center_sample[i];
    // Neighbouring samples mostly share a pixel: a run is summed (in
    // half-decibel units, exact) before it is added to its pixel.
    int run_pixel = -1, run_count = 0, run_sum = 0;
    const auto flush = [&]() {
      if (run_count == 0) return;
      reach(run_pixel);
      count[run_pixel] += run_count;
      sum[run_pixel] += run_sum * 0.5;
      along[run_pixel] += alongtrack * run_count;
      run_count = 0;
      run_sum = 0;
    };
    // A block of samples' pixels is worked out first without branches (0
    // marks a sample that falls nowhere; a few samples skip the vector
    // pass), then summed a stretch of samples of one pixel at a time. The
    // samples are tested in the second loop: bytes in the first would make
    // it take sixteen samples a step, more than most beams have. A sample
    // that falls nowhere or has no value neither starts a run nor adds to
    // one.
    constexpr int kBlock = 256;
    static_assert(kBlock % kGroup == 0);
    std::array<int, kBlock> pixels;
    // Samples [from, to) of the block at k0, all in `pixel`: summed, then
    // those without a value taken out again (a plain sum the compiler does
    // many a step), and added to the run.
    const auto stretch = [&](int pixel, int k0, int from, int to) {
      int total = 0, invalid = 0;
      for (int k = from; k < to; ++k) {
        const int sample = samples[k0 + k];
        total += sample;
        invalid += sample == QZSYS_SIMRAD2_INVALID_AMP;
      }
      const int good = to - from - invalid;
      total -= invalid * QZSYS_SIMRAD2_INVALID_AMP;
      if (good == 0) return;
      if (pixel != run_pixel) {
        flush();
        run_pixel = pixel;
      }
      run_count += good;
      run_sum += total;
    };
    for (int k0 = 0; k0 < n; k0 += kBlock) {
      const int m = std::min(kBlock, n - k0);
      // The pixels rise or fall steadily with the sample: a block whose first
      // and last samples fall in one pixel lies in it whole (a beam often
      // does where pixels are wide), and no other sample's pixel is needed.
      const int first_pixel = pixel_of(k0 - centre, step, x, size);
      if (first_pixel >= 1 && pixel_of(k0 - centre + m - 1, step, x, size) == first_pixel) {
        stretch(first_pixel, k0, 0, m);
        continue;
      }
      if (m <= kGroup)
        for (int j = 0; j < m; ++j) pixels[j] = pixel_of(k0 - centre + j, step, x, size);
      else
        sample_pixels(k0 - centre, m, step, x, size, pixels.data());
      for (int j = 0; j < m;) {
        const int pixel = pixels[j];
        // 0 only before and after the pixels inside: a stretch of one pixel
        // ends where a halving search finds another, one of samples outside
        // where one is inside.
        int end = j + 1;
        if (pixel < 1) {
          while (end < m && pixels[end] < 1) ++end;
          j = end;
          continue;
        }
        for (int hi = m; end < hi;) {
          const int mid = (end + hi) / 2;
          if (pixels[mid] == pixel)
            end = mid + 1;
          else
            hi = mid;
        }
        stretch(pixel, k0, j, end);
        j = end;
      }
    }
    flush();
  }

  // Averages of the pixels hit, then the gaps between them of at most
  // pixel_int pixels filled; outside the pixels hit there is no value.
  std::array<double, kPixels> value;
  for (int j = first; j <= last; ++j) {
    if (count[j] > 0) {
      value[j] = sum[j] / count[j];
      along[j] /= count[j];
    } else {
      value[j] = -1.0e9;
    }
  }
  // A gap spans at least one pixel, so without pixel_int there is nothing to
  // fill (the readers bin so).
  int prev = first;
  int next = first;
  for (int j = first + 1; pixel_int >= 1 && j < last; ++j) {
    if (count[j] > 0) {
      prev = j;
      continue;
    }
    // The next filled pixel, found once per run of empty ones.
    if (next <= j) {
      next = j + 1;
      while (next < last && count[next] == 0) ++next;
    }
    if (next - prev <= pixel_int + 1) {
      const double f = static_cast<double>(j - prev) / (next - prev);
      value[j] = value[prev] + f * (value[next] - value[prev]);
      along[j] = along[prev] + f * (along[next] - along[prev]);
    }
  }

  const double cm = *pixel_size * 100.0;
  p.png_pixel_size = std::fabs(cm) < 2e9 ? static_cast<int>(cm) : 0;
  p.png_pixels_ss = last > first ? kPixels : 0;
  const int hit_from = first <= last ? first : kPixels;
  const int hit_to = first <= last ? last + 1 : kPixels;
  std::fill(p.png_ss, p.png_ss + hit_from, static_cast<short>(QZSYS_SIMRAD2_INVALID_AMP));
  std::fill(p.png_ssalongtrack, p.png_ssalongtrack + hit_from, static_cast<short>(QZSYS_SIMRAD2_INVALID_AMP));
  const double along_unit = p.png_distance_res * 0.01;
  for (int j = hit_from; j < hit_to; ++j) {
    const double ss = value[j] * 100.0;
    const double al = p.png_distance_res > 0 ? along[j] / along_unit : 0.0;
    if (value[j] > -1.0e9 && std::fabs(ss) < 32767.0 && std::fabs(al) < 32767.0) {
      p.png_ss[j] = static_cast<short>(ss);
      p.png_ssalongtrack[j] = static_cast<short>(al);
    } else {
      p.png_ss[j] = p.png_ssalongtrack[j] = QZSYS_SIMRAD2_INVALID_AMP;
    }
  }
  std::fill(p.png_ss + hit_to, p.png_ss + kPixels, static_cast<short>(QZSYS_SIMRAD2_INVALID_AMP));
  std::fill(p.png_ssalongtrack + hit_to, p.png_ssalongtrack + kPixels, static_cast<short>(QZSYS_SIMRAD2_INVALID_AMP));
  if (!bin) empty_pixels(p);
}

using Interp = int (*)(int, const double *, const double *, int, double, double *, int *, int *);

// A value of one of the caller's series at t; false for an empty series.
bool series_at(int verbose, Interp interp, int n, const double *time, const double *value, double t, double *v) {
  if (n < 1 || time == nullptr || value == nullptr) return false;
  int i = 0, e = QZ_ERROR_NONE;
  // The interpolation tables count from 1.
  return interp(verbose, time - 1, value - 1, n, t, v, &i, &e) == QZ_SUCCESS;
}

void lever(int verbose, void *platform, int sensor, int offset, double x, double y, double z, double h, double r,
           double pt, int *status, int *error) {
  if (*status != QZ_SUCCESS) return;
  // The installation's x forward and y starboard are the platform's y and x;
  // its z down is the platform's minus z.
  *status = qz_platform_set_sensor_offset(verbose, platform, sensor, offset, 1, y, x, -z, 1, h, r, pt, error);
}

}  // namespace

extern "C" {

int qzsys_simrad2_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                         int swath_width_set, double *swath_width, int pixel_int, int *error) try {
  auto *s = static_cast<qzsys_simrad2 *>(store_ptr);
  if (s->kind != QZ_DATA_DATA || s->ping1 == nullptr) return QZ_SUCCESS;
  make_head(verbose, s->sonar, *s->ping1, pixel_size_set, pixel_size, swath_width_set, swath_width, pixel_int);
  if (s->sonar == QZSYS_SIMRAD2_EM3002 && s->ping2 != nullptr)
    make_head(verbose, s->sonar, *s->ping2, pixel_size_set, pixel_size, swath_width_set, swath_width, pixel_int);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_preprocess(int verbose, void *sonarcore_ptr, void *store_ptr, void *platform_ptr,
                             void *preprocess_pars_ptr, int *error) try {
  auto *s = static_cast<qzsys_simrad2 *>(store_ptr);
  const auto *pars = static_cast<const qz_preprocess_pars *>(preprocess_pars_ptr);
  *error = QZ_ERROR_NONE;
  if (s == nullptr || pars == nullptr || s->kind != QZ_DATA_DATA || s->ping1 == nullptr) return QZ_SUCCESS;
  qzsys_simrad2_ping &p = *s->ping1;
  if (pars->timestamp_changed) {
    int t[7];
    qz_get_date(verbose, pars->time_d, t);
    p.png_date = s->date = t[0] * 10000 + t[1] * 100 + t[2];
    p.png_msec = s->msec = static_cast<int>(((t[3] * 60 + t[4]) * 60 + t[5]) * 1000 + t[6] * 0.001);
    std::fprintf(stderr, "Timestamp changed in function %s: %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d | ping_number:%d\n",
                 "qzsys_simrad2_preprocess", t[0], t[1], t[2], t[3], t[4], t[5], t[6], p.png_count);
  }
  const double time_d = time_of(verbose, p.png_date, p.png_msec);
  // A series that is empty leaves the fields it would set as they are.
  double lon = 0.0, lat = 0.0;
  if (series_at(verbose, qz_linear_interp_longitude, pars->n_nav, pars->nav_time_d, pars->nav_lon, time_d, &lon) &&
      series_at(verbose, qz_linear_interp_latitude, pars->n_nav, pars->nav_time_d, pars->nav_lat, time_d, &lat)) {
    if (lon < -180.0) lon += 360.0;
    if (lon > 180.0) lon -= 360.0;
    const double ilon = lon * 1e7, ilat = lat * 2e7;
    if (std::fabs(ilon) < 2147483647.0 && std::fabs(ilat) < 2147483647.0) {
      p.png_longitude = static_cast<int>(ilon);
      p.png_latitude = static_cast<int>(ilat);
    }
  }
  double heading = 0.0;
  if (series_at(verbose, qz_linear_interp_heading, pars->n_heading, pars->heading_time_d, pars->heading_heading,
                time_d, &heading)) {
    if (heading < 0.0) heading += 360.0;
    if (heading >= 360.0) heading -= 360.0;
    int h = 0;
    if (rint_to_int(heading * 100.0, h)) p.png_heading = h >= 36000 ? h - 36000 : h;
  }
  double roll = 0.0, pitch = 0.0, heave = 0.0;
  int v = 0;
  if (series_at(verbose, qz_linear_interp, pars->n_attitude, pars->attitude_time_d, pars->attitude_roll, time_d, &roll) &&
      rint_to_int(roll / 0.01, v))
    p.png_roll = v;
  if (series_at(verbose, qz_linear_interp, pars->n_attitude, pars->attitude_time_d, pars->attitude_pitch, time_d,
                &pitch) &&
      rint_to_int(pitch / 0.01, v))
    p.png_pitch = v;
  if (series_at(verbose, qz_linear_interp, pars->n_attitude, pars->attitude_time_d, pars->attitude_heave, time_d,
                &heave) &&
      rint_to_int(heave / 0.01, v))
    p.png_heave = v;
  p.png_pixel_size = 0;
  p.png_pixels_ss = 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qzsys_simrad2_extract_platform(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, void **platform_ptr,
                                   int *error) try {
  const auto &s = *static_cast<const qzsys_simrad2 *>(store_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  if (*platform_ptr == nullptr) status = qz_platform_init(verbose, platform_ptr, error);
  auto *pf = static_cast<qz_platform *>(*platform_ptr);
  if (pf == nullptr) {
    *error = QZ_ERROR_OPEN_FAIL;
    std::fprintf(stderr, "\nUnable to initialize platform offset structure\n");
    return QZ_FAILURE;
  }

  // Multibeam: its name and which transducer each offset takes.
  const int m = s.sonar;
  char name[64];
  int noffsets = 2;
  bool second = true;  // offset 1 is transducer 2
  if (m == 120 || m == 300 || m == 710)
    std::snprintf(name, sizeof(name), "EM%d", m);
  else if (m == 1002 || m == 2000 || m == 3000) {
    std::snprintf(name, sizeof(name), "EM%d", m);
    second = false;
  } else if (m >= 3001 && m <= 3008) {
    std::snprintf(name, sizeof(name), "EM3000D_%d", m - 3000);
    noffsets = 4;
  } else if (m == 3020) {
    std::snprintf(name, sizeof(name), "EM3002");
    noffsets = 4;
  } else if (m == 9901 || m == 9903) {
    std::snprintf(name, sizeof(name), m == 9901 ? "EM12S" : "EM121");
  } else if (m == 9902) {
    std::snprintf(name, sizeof(name), "EM12D");
    noffsets = 4;
  } else if (m == 9904 || m == 9905) {
    std::snprintf(name, sizeof(name), m == 9904 ? "EM100" : "EM1000");
    second = false;
  } else {
    std::snprintf(name, sizeof(name), "Unknown sonar model %d", m);
  }
  int mb = -1;
  for (int i = 0; i < pf->num_sensors; ++i)
    if (pf->sensors[i].type == QZ_SENSOR_SONAR_MULTIBEAM && pf->sensors[i].num_offsets == 2) {
      mb = i;
      noffsets = 2;
      second = true;
      break;
    }
  if (mb < 0) {
    char serial[32];
    std::snprintf(serial, sizeof(serial), "%d", s.par_serial_1);
    status = qz_platform_add_sensor(verbose, pf, QZ_SENSOR_SONAR_MULTIBEAM, name, "Kongsberg", serial, 0, 65544,
                                    noffsets, 0, error);
    if (status == QZ_SUCCESS) mb = pf->num_sensors - 1;
  }
  if (mb >= 0) {
    pf->source_bathymetry = pf->source_backscatter = mb;
    for (int k = 0; k < noffsets; ++k) {
      // Four offsets: transducer 1 twice, then transducer 2 twice.
      const bool two = noffsets == 4 ? k >= 2 : (second && k == 1);
      if (two)
        lever(verbose, pf, mb, k, s.par_s2x, s.par_s2y, s.par_s2z, s.par_s2h, s.par_s2r, s.par_s2p, &status, error);
      else
        lever(verbose, pf, mb, k, s.par_s1x, s.par_s1y, s.par_s1z, s.par_s1h, s.par_s1r, s.par_s1p, &status, error);
    }
  }

  // Position systems.
  struct Position {
    int *source;
    int mode;
    double x, y, z, latency;
  };
  Position systems[] = {
      {&pf->source_position1, s.par_p1m, s.par_p1x, s.par_p1y, s.par_p1z, s.par_p1d},
      {&pf->source_position2, s.par_p2m, s.par_p2x, s.par_p2y, s.par_p2z, s.par_p2d},
      {&pf->source_position3, s.par_p3m, s.par_p3x, s.par_p3y, s.par_p3z, s.par_p3d},
  };
  const bool active_known = s.par_aps >= 0 && s.par_aps <= 2;
  if (active_known && *systems[s.par_aps].source < 0) {
    status = qz_platform_add_sensor(verbose, pf, QZ_SENSOR_POSITION, nullptr, nullptr, nullptr, 0, 0, 1, 0, error);
    if (status == QZ_SUCCESS) *systems[s.par_aps].source = pf->num_sensors - 1;
  }
  for (const Position &sys : systems) {
    const int i = *sys.source;
    if (i < 0 || i >= pf->num_sensors || pf->sensors[i].num_offsets != 1) continue;
    int st = QZ_SUCCESS;
    if (sys.mode == 0)
      lever(verbose, pf, i, 0, sys.x, sys.y, sys.z, s.par_gcg, 0.0, 0.0, &st, error);
    else
      st = qz_platform_set_sensor_offset(verbose, pf, i, 0, 1, 0.0, 0.0, 0.0, 0, 0.0, 0.0, 0.0, error);
    if (st == QZ_SUCCESS && sys.latency != 0.0)
      st = qz_platform_set_sensor_timelatency(verbose, pf, i, 1, sys.latency, 0, nullptr, nullptr, error);
    status = st;
  }

  // Depth sensor, when the installation names one.
  const bool depth_in = s.par_dsh[0] == 'I' && s.par_dsh[1] == 'N';
  if (pf->source_depth1 < 0 && depth_in) {
    status = qz_platform_add_sensor(verbose, pf, QZ_SENSOR_PRESSURE, nullptr, nullptr, nullptr, 0, 0, 1, 0, error);
    if (status == QZ_SUCCESS) pf->source_depth1 = pf->num_sensors - 1;
  }
  if (pf->source_depth1 >= 0 && pf->source_depth1 < pf->num_sensors &&
      pf->sensors[pf->source_depth1].num_offsets == 1) {
    status = qz_platform_set_sensor_offset(verbose, pf, pf->source_depth1, 0, 1, 0.0, 0.0, 0.0, 0, 0.0, 0.0, 0.0, error);
    if (status == QZ_SUCCESS && s.par_dsd != 0.0)
      status = qz_platform_set_sensor_timelatency(verbose, pf, pf->source_depth1, 1, s.par_dsd, 0, nullptr, nullptr,
                                                  error);
  }

  // Motion sensor.
  if (pf->source_rollpitch1 < 0) {
    status = qz_platform_add_sensor(verbose, pf, QZ_SENSOR_VRU, nullptr, nullptr, nullptr, 0, 0, 1, 0, error);
    if (status == QZ_SUCCESS) pf->source_rollpitch1 = pf->num_sensors - 1;
  }
  if (pf->source_rollpitch1 >= 0 && pf->source_rollpitch1 < pf->num_sensors &&
      pf->sensors[pf->source_rollpitch1].num_offsets == 1) {
    int st = QZ_SUCCESS;
    lever(verbose, pf, pf->source_rollpitch1, 0, s.par_msx, s.par_msy, s.par_msz, s.par_msg, s.par_msr, s.par_msp, &st,
          error);
    if (st == QZ_SUCCESS && s.par_msd != 0.0)
      st = qz_platform_set_sensor_timelatency(verbose, pf, pf->source_rollpitch1, 1, s.par_msd, 0, nullptr, nullptr,
                                              error);
    status = st;
  }

  pf->source_position = s.par_aps == 1 ? pf->source_position2 : s.par_aps == 2 ? pf->source_position3 : pf->source_position1;
  pf->source_rollpitch = pf->source_rollpitch1;
  if (depth_in) pf->source_depth = pf->source_depth1;
  pf->source_heave = pf->source_rollpitch1;
  if (active_known) pf->source_heading = *systems[s.par_aps].source;
  if (verbose >= 2) status = qz_platform_print(verbose, pf, error);
  return status;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
