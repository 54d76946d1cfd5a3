// Codec of the QZ1 sounding record.
#include "sonarcore/formats/generic/qz1_codec.hpp"

#include <cmath>
#include <cstring>

#include "sonarcore/formats/generic/qzsys_vrtaih_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_status.h"

namespace qz::qz1 {
namespace {

constexpr double kRadToDeg = 57.29577951308232;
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

void decode_soundings(const unsigned char *beams, int n, qzsys_vrtaih &s) noexcept {
  double dmax = 0.0, xmax = 0.0;
  for (int i = 0; i < n; i++) {
    const unsigned char *b = beams + kBeamSize * static_cast<size_t>(i);
    xmax = std::fmax(xmax, std::fmax(std::fabs(get_le<double>(b + 4)), std::fabs(get_le<double>(b + 12))));
    dmax = std::fmax(dmax, std::fabs(get_le<double>(b + 20)));
  }
  // A ping whose values are all 0 keeps the previous scale; its counts are 0.
  if (dmax > 0.0) s.depth_scale = vrtaih::scale_for(dmax);
  if (xmax > 0.0) s.distance_scale = vrtaih::scale_for(xmax);
  const double dscale = s.depth_scale;
  const double xscale = s.distance_scale;
  for (int i = 0; i < n; i++) {
    const unsigned char *b = beams + kBeamSize * static_cast<size_t>(i);
    const double along = get_le<double>(b + 4);
    const double across = get_le<double>(b + 12);
    const double depth = get_le<double>(b + 20);
    s.beamflag[i] = QZ_FLAG_NONE;
    s.bath[i] = dmax > 0.0 ? vrtaih::count16(depth / dscale) : 0;
    s.bath_acrosstrack[i] = xmax > 0.0 ? vrtaih::count16(across / xscale) : 0;
    s.bath_alongtrack[i] = xmax > 0.0 ? vrtaih::count16(along / xscale) : 0;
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
