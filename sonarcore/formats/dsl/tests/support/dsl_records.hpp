// Builds DSL AMS-120 records byte by byte from the record layout (header,
// BATH, AMP and COMM blocks), apart from the library's own writers.
#ifndef SONARCORE_FORMATS_DSL_TESTS_DSL_RECORDS_HPP
#define SONARCORE_FORMATS_DSL_TESTS_DSL_RECORDS_HPP

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sonarcore/tests/qz_fixture.hpp"

namespace dsltest {

using Blob = std::vector<unsigned char>;

// Turns header values and blocks into big-endian record bytes. A caller builds the blocks first
// and passes them as a list to `record`, which sums their sizes, writes a 128-byte header and
// appends them in the order given. The `count` and `rec_len` overrides change only the announced
// number, not the bytes that follow, so a test can make a record whose fields disagree with its
// content.
struct Header {
  int32_t p_flags = 3, ping = 1;
  float nav_x = -70.5f, nav_y = 41.25f, depth = 2000.0f, heading = 90.0f, pitch = 1.5f, roll = -2.5f, alt = 50.0f;
  int32_t swath_width = 1000, tv_sec = 1000000000, tv_usec = 5000;
  std::optional<int32_t> rec_len;  // else the record's size
};

// `stbd` needs at least as many values as `port`, whose size drives the loop. The two sides are
// interleaved value by value, so 6 bins a side give 64 + 8 * 6 = 112 bytes.
inline Blob block(const char *type, const std::vector<float> &port, const std::vector<float> &stbd,
                  std::optional<int32_t> count = {}, int32_t channel = 4) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  const auto n = static_cast<int32_t>(port.size());
  b.raw(type, 4).i32(64 + 8 * n).i32(64).i32(count.value_or(n)).f32(0.25f).i32(9).f32(750.0f);
  if (std::strcmp(type, "AMP ") == 0) b.i32(channel);
  // BATH has nine spare words here, AMP a channel and eight, so both block headers come to 64
  // bytes.
  for (int k = 0; k < (std::strcmp(type, "AMP ") == 0 ? 8 : 9); k++) b.i32(100 + k);
  for (size_t i = 0; i < port.size(); i++) b.f32(port[i]).f32(stbd[i]);
  return b.data();
}

inline Blob comment_block(const std::string &text) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  // 12 bytes of block header, 79 of text and a closing zero make the announced 92.
  b.raw("COMM", 4).i32(92).i32(12).text(text.c_str(), 79).u8(0);
  return b.data();
}

inline Blob record(const Header &h, const std::vector<Blob> &blocks) {
  size_t size = 128;
  for (const Blob &b : blocks) size += b.size();
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  b.raw("DSL ", 4).i32(h.rec_len.value_or(static_cast<int32_t>(size))).i32(128).i32(h.p_flags);
  b.i32(static_cast<int32_t>(blocks.size())).i32(h.ping).raw("CMD1", 4).text("2001/09/09 01:46:40.005", 24);
  b.f32(h.nav_x).f32(h.nav_y).f32(h.depth).f32(h.heading).f32(h.pitch).f32(h.roll).f32(h.alt).f32(0.5f);
  b.i32(80).i32(5).i32(6).f32(0.001f).i32(h.swath_width).u8('P').u8(3).zeros(2);
  b.i32(h.tv_sec).i32(h.tv_usec).i16(7).i16(1).i16(2).i16(3).i16(4).i16(5);
  for (const Blob &blk : blocks) b.raw(blk);
  return b.data();
}

// Port values of ping k, bin i, nadir outward; starboard adds 1000.
inline float depth_of(int k, int i) {
  return 2100.0f + 10.0f * static_cast<float>(k) + static_cast<float>(i);
}
inline float amplitude_of(int k, int i) {
  return static_cast<float>(k) + 0.5f * static_cast<float>(i);
}

inline std::vector<float> depths(int k, int n, float add = 0.0f) {
  std::vector<float> v;
  for (int i = 0; i < n; i++) v.push_back(depth_of(k, i) + add);
  return v;
}
inline std::vector<float> amplitudes(int k, int n, float add = 0.0f) {
  std::vector<float> v;
  for (int i = 0; i < n; i++) v.push_back(amplitude_of(k, i) + add);
  return v;
}

}  // namespace dsltest

#endif
