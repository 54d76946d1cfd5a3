// Codec of the QZ1 sounding record.
#include "sonarcore/formats/generic/qz1_codec.hpp"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "sonarcore/formats/generic/qzsys_vrtaih_internal.hpp"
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

// std::fmax without the library call: the larger, a NaN losing to a number.
inline double larger(double a, double b) noexcept { return (b > a || a != a) ? b : a; }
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

// True when every value of the series lies on `scale` exactly as the writer
// puts it there: float(count x scale) with a 16-bit count.
bool on_grid(const unsigned char *beams, int n, const size_t *offsets, int noffsets, float scale) noexcept {
  if (!(scale > 0.0f)) return false;
  for (int i = 0; i < n; i++) {
    for (int k = 0; k < noffsets; k++) {
      const double v = value(beams, i, offsets[k]);
      const double q = v / scale;
      if (!(std::fabs(q) <= 32767.0)) return false;
      const auto count = static_cast<int16_t>(round_even(q));
      const float written = count * scale;
      if (static_cast<double>(written) != v) return false;
    }
  }
  return true;
}

// Scale of one series. The ping's rule maps its largest value to about
// 30,000 counts. Values this writer made lie on the grid of the scale it
// used, which the rule cannot always recover from the largest value alone
// (the deepest count is 29,999 or 30,000); such a grid is taken instead, so
// that a record read and written again comes out the same.
float series_scale(const unsigned char *beams, int n, const size_t *offsets, int noffsets, double vmax,
                   bool *exact) noexcept {
  const float rule = vrtaih::scale_for(vmax);
  *exact = true;
  if (on_grid(beams, n, offsets, noffsets, rule)) return rule;
  for (double top : {30000.0, 29999.0}) {
    float f = static_cast<float>(vmax / top);
    for (int step = 0; step < 2; step++) f = std::nextafter(f, 0.0f);
    for (int step = 0; step < 5; step++, f = std::nextafter(f, HUGE_VALF))
      if (on_grid(beams, n, offsets, noffsets, f)) return f;
  }
  *exact = false;
  return rule;
}

int16_t to_count(double v, double scale, bool exact) noexcept {
  return exact ? static_cast<int16_t>(round_even(v / scale)) : vrtaih::count16(v / scale);
}

}  // namespace

void decode_soundings(const unsigned char *beams, int n, qzsys_vrtaih &s) noexcept {
  double dmax = 0.0, xmax = 0.0;
  for (int i = 0; i < n; i++) {
    xmax = larger(xmax, larger(std::fabs(value(beams, i, kAlong)), std::fabs(value(beams, i, kAcross))));
    dmax = larger(dmax, std::fabs(value(beams, i, kDepth)));
  }
  // A ping whose values are all 0 keeps the previous scale; its counts are 0.
  static constexpr size_t kDepthSeries[] = {kDepth};
  static constexpr size_t kDistanceSeries[] = {kAlong, kAcross};
  bool depth_exact = false, distance_exact = false;
  if (dmax > 0.0) s.depth_scale = series_scale(beams, n, kDepthSeries, 1, dmax, &depth_exact);
  if (xmax > 0.0) s.distance_scale = series_scale(beams, n, kDistanceSeries, 2, xmax, &distance_exact);
  const double dscale = s.depth_scale;
  const double xscale = s.distance_scale;
  for (int i = 0; i < n; i++) {
    s.beamflag[i] = QZ_FLAG_NONE;
    s.bath[i] = dmax > 0.0 ? to_count(value(beams, i, kDepth), dscale, depth_exact) : 0;
    s.bath_acrosstrack[i] = xmax > 0.0 ? to_count(value(beams, i, kAcross), xscale, distance_exact) : 0;
    s.bath_alongtrack[i] = xmax > 0.0 ? to_count(value(beams, i, kAlong), xscale, distance_exact) : 0;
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
