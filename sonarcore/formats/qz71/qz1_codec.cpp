// Codec of the QZ1 sounding record.
#include "sonarcore/formats/qz71/qz1_codec.hpp"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "sonarcore/formats/qz71/qzsys_vrtaih_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_status.h"

namespace qz::qz1 {
namespace {

constexpr double kRadToDeg = 57.29577951308232;

// std::nearbyint in the default rounding mode (nearest, ties to even) for
// |q| < 2^51, without the library call the baseline instruction set needs.
inline double round_even(double q) noexcept {
  constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52
  return (q + kShift) - kShift;
}

constexpr double kDegToRad = 0.017453292519943295;

}  // namespace

size_t magic_shift(const unsigned char *w, size_t size) noexcept {
  for (size_t p = 1; p < size; p++) {
    const size_t n = size - p < sizeof(kMagic) ? size - p : sizeof(kMagic);
    if (std::memcmp(w + p, kMagic, n) == 0) return p;
  }
  return size;
}

int32_t decode_header(const unsigned char *h, qzsys_vrtaih &s) noexcept {
  s.kind = QZ_DATA_DATA;
  s.time_d = get_le<double>(h + 8);
  s.latitude = get_le<double>(h + 16);
  s.longitude = get_le<double>(h + 24);
  s.sonardepth = get_le<double>(h + 32);
  s.heading = static_cast<float>(get_le<double>(h + 40) * kRadToDeg);
  s.altitude = 0.0;
  s.speed = s.roll = s.pitch = s.heave = 0.0f;
  s.beam_xwidth = s.beam_lwidth = 0.0f;
  s.beams_amp = 0;
  s.pixels_ss = 0;
  s.sensorhead = 0;
  return get_le<int32_t>(h + 52);
}

namespace {

// Byte offsets of the three values of a sounding.
constexpr size_t kAlong = 4, kAcross = 12, kDepth = 20;

double value(const unsigned char *beams, int i, size_t offset) noexcept {
  return get_le<double>(beams + kBeamSize * static_cast<size_t>(i) + offset);
}

// One series of a ping: the byte offsets of its values in a sounding and
// the store arrays that take their counts, offset by offset.
struct Series {
  const size_t *offsets;
  int16_t *const *counts;
  int noffsets;
};

// True when every value of the series lies on `scale` exactly as the writer
// puts it there: float(count x scale) with a 16-bit count. The counts are
// stored on the way; they are the ping's when the answer is true.
bool on_grid(const unsigned char *beams, int n, const Series &series, float scale) noexcept {
  if (!(scale > 0.0f)) return false;
  for (int k = 0; k < series.noffsets; k++) {
    const size_t offset = series.offsets[k];
    int16_t *__restrict out = series.counts[k];
    for (int i = 0; i < n; i++) {
      const double v = value(beams, i, offset);
      const double q = v / scale;
      if (!(std::fabs(q) <= 32767.0)) return false;
      const auto count = static_cast<int16_t>(round_even(q));
      const float written = count * scale;
      if (static_cast<double>(written) != v) return false;
      out[i] = count;
    }
  }
  return true;
}

// Scale and counts of one series. The ping's rule maps its largest value to
// about 30,000 counts. Values this writer made lie on the grid of the scale
// it used, which the rule cannot always recover from the largest value alone
// (the deepest count is 29,999 or 30,000); such a grid is taken instead, so
// that a record read and written again comes out the same. Values on no grid
// are truncated to counts of the rule's scale.
float series_scale(const unsigned char *beams, int n, const Series &series, double vmax) noexcept {
  const float rule = vrtaih::scale_for(vmax);
  if (on_grid(beams, n, series, rule)) return rule;
  for (double top : {30000.0, 29999.0}) {
    float f = static_cast<float>(vmax / top);
    for (int step = 0; step < 2; step++) f = std::nextafter(f, 0.0f);
    for (int step = 0; step < 5; step++, f = std::nextafter(f, HUGE_VALF))
      if (on_grid(beams, n, series, f)) return f;
  }
  const double scale = rule;
  for (int k = 0; k < series.noffsets; k++)
    for (int i = 0; i < n; i++) series.counts[k][i] = vrtaih::count16(value(beams, i, series.offsets[k]) / scale);
  return rule;
}

}  // namespace

void decode_soundings(const unsigned char *beams, int n, qzsys_vrtaih &s) noexcept {
  // The largest magnitudes, a NaN never taken (the running maximum starts at
  // 0 and is never NaN, so each step is fmax).
  double dmax = 0.0, xmax = 0.0;
  for (int i = 0; i < n; i++) {
    const double along = std::fabs(value(beams, i, kAlong));
    const double across = std::fabs(value(beams, i, kAcross));
    const double depth = std::fabs(value(beams, i, kDepth));
    xmax = along > xmax ? along : xmax;
    xmax = across > xmax ? across : xmax;
    dmax = depth > dmax ? depth : dmax;
  }
  const size_t count_bytes = sizeof(int16_t) * static_cast<size_t>(n > 0 ? n : 0);
  if (n > 0) std::memset(s.beamflag, QZ_FLAG_NONE, static_cast<size_t>(n));
  // A ping whose values are all 0 keeps the previous scale; its counts are 0.
  static constexpr size_t kDepthOffsets[] = {kDepth};
  static constexpr size_t kDistanceOffsets[] = {kAlong, kAcross};
  int16_t *const depth_counts[] = {s.bath};
  int16_t *const distance_counts[] = {s.bath_alongtrack, s.bath_acrosstrack};
  if (dmax > 0.0)
    s.depth_scale = series_scale(beams, n, {kDepthOffsets, depth_counts, 1}, dmax);
  else if (n > 0)
    std::memset(s.bath, 0, count_bytes);
  if (xmax > 0.0) {
    s.distance_scale = series_scale(beams, n, {kDistanceOffsets, distance_counts, 2}, xmax);
  } else if (n > 0) {
    std::memset(s.bath_acrosstrack, 0, count_bytes);
    std::memset(s.bath_alongtrack, 0, count_bytes);
  }
}

void encode(const qzsys_vrtaih &s, unsigned char *out) noexcept {
  const int n = s.beams_bath;
  const auto size = static_cast<int32_t>(record_size(n));
  Writer w(out, QZ_LITTLE_ENDIAN);
  w.bytes(kMagic, sizeof(kMagic));
  w.write(size);
  w.write(s.time_d);
  w.write(s.latitude);
  w.write(s.longitude);
  w.write(s.sonardepth);
  w.write(static_cast<double>(s.heading) * kDegToRad);
  w.write(int32_t{0});  // ping number
  w.write(static_cast<int32_t>(n));
  const float dscale = s.depth_scale;
  const float xscale = s.distance_scale;
  for (int i = 0; i < n; i++) {
    w.write(int32_t{0});  // beam id
    w.write(static_cast<double>(static_cast<float>(s.bath_alongtrack[i] * xscale)));
    w.write(static_cast<double>(static_cast<float>(s.bath_acrosstrack[i] * xscale)));
    w.write(static_cast<double>(static_cast<float>(s.bath[i] * dscale)));
  }
  const size_t body = static_cast<size_t>(size) - kChecksumSize;
  w.write(checksum(out, body));
}

uint32_t checksum(const unsigned char *bytes, size_t size) noexcept {
  uint32_t sum = 0;
  for (size_t i = 0; i < size; i++) sum += bytes[i];
  return sum;
}

}  // namespace qz::qz1
