// Builds MR1 version-2 files byte by byte from the layout in the library's
// README, apart from the library's own writer, for its tests and those of
// format 64.
#ifndef QZBSIO_TESTS_BS_BYTES_HPP
#define QZBSIO_TESTS_BS_BYTES_HPP

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sonarcore/tests/qz_fixture.hpp"

namespace bstest {

struct Side {
  std::vector<float> bty;       // two or three floats a sample
  std::vector<uint32_t> flags;  // one a sample: sets the sample count
  std::vector<float> ss;
  std::vector<uint8_t> ssflags;  // padded with zeros to the pixel count
  std::vector<float> abi;
  float xoffset = 0.0f, yoffset = 0.0f;
  std::optional<int> btycount, sscount;  // a count other than the arrays'
};

struct Ping {
  uint32_t flags = 0;
  int32_t sec = 1000000000, usec = 250000;
  double ship_lon = 200.0, ship_lat = 21.0, fish_lon = 200.5, fish_lat = 21.25;
  float course = 90.0f;
  float sensor_value[4] = {45.0f, 1000.0f, 1.5f, -2.5f};  // compass, depth, pitch, roll
  std::vector<float> sensor_samples[4];
  float ssincr = 2.0f, alt = 400.0f, magcorr = 0.0f, sndvel = 1500.0f;
  Side side[2];
};

inline qz::test::Bytes file_header(const std::string &annotation, int32_t version = 2, uint32_t magic = 0x42534632u,
                                   std::optional<int32_t> length = {}) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  b.u32(magic).i32(version).i32(length.value_or(static_cast<int32_t>(annotation.size())));
  b.raw(annotation.data(), annotation.size()).zeros((4 - annotation.size() % 4) % 4);
  return b;
}

inline void ping(qz::test::Bytes &b, const Ping &p) {
  b.u32(0x504e4732u).u32(p.flags).i32(p.sec).i32(p.usec);
  b.f64(p.ship_lon).f64(p.ship_lat).f64(p.fish_lon).f64(p.fish_lat).f32(p.course);
  for (int k = 0; k < 4; k++)
    b.f32(0.1f * (k + 1)).i32(static_cast<int32_t>(p.sensor_samples[k].size())).f32(p.sensor_value[k]);
  b.f32(p.ssincr).f32(p.alt).f32(p.magcorr).f32(p.sndvel);
  for (const Side &s : p.side) {
    b.i32(s.btycount.value_or(static_cast<int32_t>(s.flags.size()))).f32(s.xoffset);
    b.i32(s.sscount.value_or(static_cast<int32_t>(s.ss.size()))).f32(s.yoffset);
    b.i32(static_cast<int32_t>(s.abi.size()));
  }
  for (const auto &v : p.sensor_samples)
    for (float f : v) b.f32(f);
  for (const Side &s : p.side)
    for (float f : s.bty) b.f32(f);
  for (const Side &s : p.side)
    for (uint32_t f : s.flags) b.u32(f);
  for (const Side &s : p.side)
    for (float f : s.ss) b.f32(f);
  for (const Side &s : p.side) {
    const size_t n = s.ss.size();
    for (size_t i = 0; i < n; i++) b.u8(i < s.ssflags.size() ? s.ssflags[i] : 0);
    b.zeros((4 - n % 4) % 4);
  }
  for (const Side &s : p.side)
    for (float f : s.abi) b.f32(f);
}

// A ping of two-float samples: port and starboard depths and distances
// numbered from `base`.
inline Ping sample_ping(int port, int stbd, int port_ss, int stbd_ss, float base = 0.0f) {
  Ping p;
  const int bty[2] = {port, stbd}, pix[2] = {port_ss, stbd_ss};
  for (int s = 0; s < 2; s++) {
    for (int i = 0; i < bty[s]; i++) {
      p.side[s].bty.push_back(10.0f * (i + 1) + s);           // across-track
      p.side[s].bty.push_back(1400.0f + base + i + 100 * s);  // depth
      p.side[s].flags.push_back(0);
    }
    for (int i = 0; i < pix[s]; i++) p.side[s].ss.push_back(base + 3.0f * i + s);
    p.side[s].xoffset = 5.0f + s;
  }
  return p;
}

}  // namespace bstest

#endif
