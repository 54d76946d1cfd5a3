// Sidescan synthesis of the kmall store: the seabed-image samples of a ping
// binned into 2048 across-track pixels in the #XQS record.
//
// Pixel i covers across-track distances whose quotient by the pixel size,
// truncated toward zero, is i - 1024. Each sounding's samples are spread
// about its own across-track distance, the sample numbered SIcentreSample
// lying at it, with spacings from the distances to its neighbours in the fan.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_kmbes.h"

namespace {

constexpr int kPixels = QZSYS_KMBES_MAX_PIXELS;
constexpr int kCentre = kPixels / 2;
constexpr double kDegToRad = M_PI / 180.0;
constexpr double kSsNull = -1000000000.0;
constexpr uint32_t kXqsLength = 68 + 8 * kPixels;

bool flagged(const qzsys_kmbes_mrz_sounding &s) {
  return (s.beamflag & QZ_FLAG_FLAG) != 0;
}

int fans_of(const qzsys_kmbes &s) {
  return std::clamp(s.num_mrz, 0, QZSYS_KMBES_MAX_NUM_MRZ_DGMS);
}

int soundings_of(const qzsys_kmbes_mrz &m) {
  return std::min(m.rxInfo.numSoundingsMaxMain + m.rxInfo.numExtraDetections, QZSYS_KMBES_MAX_NUM_BEAMS);
}

// Median depth of the unflagged soundings (at most 2048 of them); false when
// there is none.
bool median_depth(const qzsys_kmbes &s, double *median) {
  std::array<double, QZSYS_KMBES_MAX_NUM_BEAMS> depths;
  std::size_t n = 0;
  for (int f = 0; f < fans_of(s); f++) {
    const qzsys_kmbes_mrz &m = s.mrz[f];
    for (int i = 0; i < soundings_of(m) && n < depths.size(); i++)
      if (!flagged(m.sounding[i])) depths[n++] = m.sounding[i].z_reRefPoint_m;
  }
  if (n == 0) return false;
  std::nth_element(depths.begin(), depths.begin() + n / 2, depths.begin() + n);
  *median = depths[n / 2];
  return true;
}

}  // namespace

extern "C" {

int qzsys_kmbes_makess(int verbose, void *sonarcore_ptr, void *store_ptr, int pixel_size_set, double *pixel_size,
                       int swath_width_set, double *swath_width, int pixel_int, int *error) {
  qz::trace::called_on(verbose, __func__, sonarcore_ptr);
  (void)pixel_int;
  *error = QZ_ERROR_NONE;
  qzsys_kmbes &s = *static_cast<qzsys_kmbes *>(store_ptr);
  if (s.kind != QZ_DATA_DATA) return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);

  const qzsys_kmbes_mrz &first = s.mrz[0];
  if (!swath_width_set)
    *swath_width =
        std::max(std::fabs(first.pingInfo.portSectorEdge_deg), std::fabs(first.pingInfo.starbSectorEdge_deg));
  // Without an unflagged sounding there is no median: the pixel size stays.
  double median = 0.0;
  if (!pixel_size_set && median_depth(s, &median)) {
    const double candidate =
        std::max(2.0 * std::tan(*swath_width * kDegToRad) * median / kPixels, std::tan(0.1 * kDegToRad) * median);
    if (*pixel_size <= 0.0)
      *pixel_size = candidate;
    else
      *pixel_size = std::clamp(candidate, 0.95 * *pixel_size, 1.05 * *pixel_size);
  }

  std::array<int, kPixels> count{};
  std::array<double, kPixels> sum{}, along{};
  const double size = *pixel_size;
  const double per_metre = size > 0.0 ? 1.0 / size : 0.0;
  for (int f = 0; f < fans_of(s) && size > 0.0; f++) {
    const qzsys_kmbes_mrz &m = s.mrz[f];
    const int n = soundings_of(m);
    std::size_t offset = 0;
    for (int i = 0; i < n; i++) {
      const qzsys_kmbes_mrz_sounding &so = m.sounding[i];
      const int h = so.SInumSamples;
      const std::size_t start = offset;
      offset += h;
      // A fan of one sounding has no spacing; samples past the record are not read.
      if (flagged(so) || n < 2 || h == 0 || offset > QZSYS_KMBES_MAX_SIDESCAN_SAMP) continue;
      const double y = so.y_reRefPoint_m;
      const int e = so.SIcentreSample;
      const double y_prev = i > 0 ? m.sounding[i - 1].y_reRefPoint_m : 0.0;
      const double y_next = i + 1 < n ? m.sounding[i + 1].y_reRefPoint_m : 0.0;
      double to_prev = 0.0, to_next = 0.0;
      if (y < 0.0) {
        to_next = i + 1 < n ? (y_next - y) / e : 0.0;
        to_prev = i > 0 ? (y - y_prev) / (h - e) : 0.0;
      } else {
        to_prev = i > 0 ? (y - y_prev) / e : 0.0;
        to_next = i + 1 < n ? (y_next - y) / (h - e) : 0.0;
      }
      if (i == 0) to_prev = to_next;
      if (i + 1 == n) to_next = to_prev;
      for (int k = 0; k < h; k++) {
        const int16_t v = m.SIsample[start + k];
        if (v == -32767 || v == -32768) continue;
        // The centre sample lies at y itself, whatever the spacings.
        double pos = y;
        if (k == e - 1)
          pos = y;
        else if (y < 0.0)
          pos = k < e - 1 ? y + (e - 1 - k) * to_next : y - (k - e + 1) * to_prev;
        else
          pos = k < e - 1 ? y - (e - 1 - k) * to_prev : y + (k - e + 1) * to_next;
        const double q = std::trunc(pos * per_metre);
        if (!(q >= -(kCentre - 1) && q <= kCentre - 1)) continue;  // NaN and far samples dropped
        const int pixel = kCentre + static_cast<int>(q);
        count[pixel]++;
        sum[pixel] += v * 0.1;
        along[pixel] += so.x_reRefPoint_m;
      }
    }
  }

  qzsys_kmbes_xqs &x = s.xqs;
  x.header = first.header;
  x.header.numBytesDgm = kXqsLength;
  std::memcpy(x.header.dgmType, "#XQS", 4);
  x.pingCnt = first.cmnPart.pingCnt;
  x.spare = 0;
  x.pixel_size = static_cast<float>(*pixel_size);
  x.pixels_ss = kPixels;
  std::memset(x.unused, 0, sizeof(x.unused));
  for (int i = 0; i < kPixels; i++) {
    if (count[i] > 0) {
      const double inverse = 1.0 / count[i];
      x.ss[i] = static_cast<float>(sum[i] * inverse);
      x.ss_alongtrack[i] = static_cast<float>(along[i] * inverse);
    } else {
      x.ss[i] = static_cast<float>(kSsNull);
      x.ss_alongtrack[i] = 0.0f;
    }
  }
  s.num_pixels = kPixels;
  return qz::trace::finish(verbose, __func__, QZ_SUCCESS, error);
}

}  // extern "C"
