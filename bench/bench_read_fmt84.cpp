// Read speed of format 84 through qz_get_all against a plain read().
//
// The input is a generated XTF file of about 100 MB: the file header, then
// per ping an attitude packet, a packet of another sonar (skipped by its
// length), a two-channel sidescan packet of 1024 16-bit samples a side and a
// bathymetry packet carrying a 101-beam SeaBat range record.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/qz_define.h"

namespace {

// Assembles the input byte by byte and writes it with stdio, so the library is used only for the
// reading. make_input writes a 1024-byte file header, then refills one Out buffer for each ping
// and writes its four packets in a single call. Each packet states its total length up front, so
// the bytes appended after its header must add up to exactly that number.
constexpr std::size_t kBytes = 100u * 1000u * 1000u;
constexpr int kBeams = 101;
constexpr int kSamples = 1024;

struct Out {
  std::vector<unsigned char> b;
  // Appends the value's bytes in host order, which is little-endian only on a little-endian
  // machine.
  template <typename T>
  void le(T v) {
    unsigned char t[sizeof(T)];
    std::memcpy(t, &v, sizeof(T));
    b.insert(b.end(), t, t + sizeof(T));
  }
  // Reverses the host order, giving big-endian on the same kind of machine; the sonar record
  // inside the bathymetry packet needs it.
  template <typename T>
  void be(T v) {
    unsigned char t[sizeof(T)];
    std::memcpy(t, &v, sizeof(T));
    b.insert(b.end(), std::rbegin(t), std::rend(t));
  }
  void zeros(std::size_t n) { b.insert(b.end(), n, 0); }
  // Adds 14 bytes, and length counts them too: the 64-byte attitude packet is 14 here plus 50 from
  // the caller.
  void header(uint8_t type, uint32_t length, uint16_t chans) {
    b.push_back(0xCE);
    b.push_back(0xFA);
    b.push_back(type);
    b.push_back(0);
    le<uint16_t>(chans);
    le<uint32_t>(0);
    le<uint32_t>(length);
  }
  // The 256-byte ping header of a packet of `type` and total `length`.
  void ping(uint8_t type, uint32_t length, long k) {
    header(type, length, type == 0 ? 2 : 1);
    // k counts tenths of a second from 12:00, so k = 36125 gives 13:00:12 and a last byte of 50.
    const long s = k / 10;
    le<uint16_t>(2004);
    for (const long v : {6L, 15L, 12 + (s / 3600) % 12, (s / 60) % 60, s % 60, (k % 10) * 10}) b.push_back(uint8_t(v));
    zeros(10);
    le<float>(1500.0f);
    zeros(112);
    b.push_back(uint8_t(12 + (s / 3600) % 12));
    b.push_back(uint8_t((s / 60) % 60));
    b.push_back(uint8_t(s % 60));
    zeros(9);
    le<double>(45.5 + 1e-6 * k);
    le<double>(-70.25 + 1e-6 * k);
    zeros(48);
    le<int32_t>(int32_t(k * 100));
    zeros(28);
  }
};

bool make_input(const std::string &path) {
  FILE *fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  Out h;
  h.zeros(1024);
  const uint16_t counts[3] = {3, 2, 1};
  std::memcpy(h.b.data() + 164, counts, sizeof(counts));
  // The three entries are 128 bytes each, at offsets 256, 384 and 512 of the zeroed header.
  for (int k = 0; k < 3; k++) {
    h.b[256 + 128 * k] = k == 2 ? 3 : 0;
    h.b[256 + 128 * k + 6] = 2;
  }
  std::size_t written = std::fwrite(h.b.data(), 1, h.b.size(), fp);
  Out o;
  for (long k = 0; written < kBytes; k++) {
    o.b.clear();
    o.header(3, 64, 0);
    o.zeros(16);
    for (const float v : {0.5f, 0.1f * (k % 20), 0.05f, 0.0f}) o.le<float>(v);
    o.le<uint32_t>(uint32_t(k * 100));
    o.le<float>(45.0f);
    o.zeros(10);
    o.header(65, 400, 0);
    o.zeros(386);
    o.ping(0, 256 + 2 * (64 + 2 * kSamples), k);
    for (int side = 0; side < 2; side++) {
      // An offset is kept rather than a pointer, because later appends may move the vector's
      // storage. The 64 zero bytes are then patched in place, with memcpy because offset 42 is not
      // aligned for a 32-bit value.
      const std::size_t at = o.b.size();
      o.zeros(64);
      const uint16_t number = uint16_t(side);
      const float range = 75.0f, duration = 0.1f;
      const uint32_t n = kSamples;
      std::memcpy(o.b.data() + at, &number, 2);
      std::memcpy(o.b.data() + at + 4, &range, 4);
      std::memcpy(o.b.data() + at + 16, &duration, 4);
      std::memcpy(o.b.data() + at + 42, &n, 4);
      for (int j = 0; j < kSamples; j++) o.le<uint16_t>(uint16_t(j + k));
    }
    // 68 fixed bytes, two 16-bit arrays and one byte for every two beams, rounded up: 68 + 404 +
    // 51 = 523.
    const uint32_t record = 68 + 4 * kBeams + (kBeams + 1) / 2;
    o.ping(2, 256 + record, k);
    for (const int v : {0xFF, 0xFF, 0, 0, 24, 0}) o.b.push_back(uint8_t(v));
    o.be<uint16_t>(5);
    o.zeros(16);
    for (const uint16_t v : {8101, 240, 1500, 12000, 10, 100, 0, 0, 0}) o.be<uint16_t>(v);
    o.zeros(4);
    o.be<uint16_t>(15);
    o.be<uint16_t>(10);
    o.zeros(14);
    o.be<int16_t>(int16_t(0));
    o.be<int16_t>(int16_t(kBeams));
    // Ranges form a V, 40000 at beam 50 and 43000 at both ends; the extra 0 to 6 still fits 16
    // bits.
    for (int i = 0; i < kBeams; i++) o.be<uint16_t>(uint16_t(40000 + 60 * (i > 50 ? i - 50 : 50 - i) + k % 7));
    o.b.insert(o.b.end(), (kBeams + 1) / 2, 0x77);
    for (int i = 0; i < kBeams; i++) o.be<uint16_t>(uint16_t(100 + i));
    written += std::fwrite(o.b.data(), 1, o.b.size(), fp);
  }
  return std::fclose(fp) == 0;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.xtf");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("84", "could not write the input");
  return qz::bench::report("84", path, [&] { return qz::bench::read_get_all(path, QZF_XTFR8101); });
}
