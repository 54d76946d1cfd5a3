// Test helpers of the 7k tests: a record-frame builder written from the
// published 7k data record frame layout (not from the driver's writer), a
// byte-sum checksum check, and a reading session on a format-88 file.
#ifndef SONARCORE_FORMATS_RESON7K_TESTS_SUPPORT_R7K_FIXTURE_HPP
#define SONARCORE_FORMATS_RESON7K_TESTS_SUPPORT_R7K_FIXTURE_HPP

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_reson7k.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace r7ktest {

using Bytes = std::vector<unsigned char>;

// Header values of one frame; record data is given separately.
struct Frame {
  uint32_t type = 7200;
  uint32_t device = 7125;
  uint16_t enumerator = 0;
  uint16_t year = 2010;
  uint16_t day = 123;
  float seconds = 45.25f;
  uint8_t hours = 6;
  uint8_t minutes = 7;
  uint32_t record_number = 1;
  uint32_t opt_offset = 0;
  uint32_t opt_id = 0;
  uint16_t flags = 1;  // checksum present
  uint16_t record_version = 0;
  uint16_t reserved0 = 0;
  int64_t size = -1;  // -1: the true size
};

inline uint32_t sum_of(const unsigned char *p, std::size_t n) {
  uint32_t s = 0;
  while (n-- > 0) s += *p++;
  return s;
}

// A version-5 data record frame: 64-byte header, data, byte-sum checksum.
inline Bytes frame(const Frame &f, const Bytes &data) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  const uint32_t size = f.size >= 0 ? static_cast<uint32_t>(f.size) : static_cast<uint32_t>(64 + data.size() + 4);
  b.u16(5).u16(60).u32(0x0000FFFF).u32(size).u32(f.opt_offset).u32(f.opt_id);
  b.u16(f.year).u16(f.day).f32(f.seconds).u8(f.hours).u8(f.minutes);
  b.u16(f.record_version).u32(f.type).u32(f.device).u16(f.reserved0).u16(f.enumerator).u32(f.record_number);
  b.u16(f.flags).u16(0).u32(0).u32(0).u32(0);
  b.raw(data);
  Bytes out = b.data();
  const uint32_t sum = sum_of(out.data(), out.size());
  out.resize(out.size() + 4);
  std::memcpy(out.data() + out.size() - 4, &sum, 4);
  return out;
}

inline void append(Bytes &file, const Bytes &more) {
  file.insert(file.end(), more.begin(), more.end());
}

// The data of a file header record with the given subsystems.
inline Bytes fileheader_data(const std::vector<std::pair<uint32_t, uint16_t>> &subsystems,
                             const char *name = "line_0001") {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  for (int i = 0; i < 16; ++i) b.u8(static_cast<uint8_t>(i % 3 == 0 ? 0 : 0xA0 + i));  // NULs inside
  b.u16(1).u16(0).text("session-7", 16).u32(0).u32(static_cast<uint32_t>(subsystems.size()));
  b.text(name, 64).text("7k 4.2", 16).text("survey", 64).text("notes here", 128);
  for (const auto &[device, enumerator] : subsystems) b.u32(device).u16(enumerator);
  return b.data();
}

// ---- record data of ping records, from the 7k record layouts ----------------

// Data of `bytes` zeros with the ping number at `at` (the form of records
// whose values a test does not look at).
inline Bytes zeros_with_ping(std::size_t bytes, uint32_t ping, std::size_t at = 8) {
  Bytes d(bytes, 0);
  std::memcpy(&d[at], &ping, 4);
  return d;
}

// 7000: serial, ping, multi_ping, 35 four-byte settings (sample_rate is the
// second, sound_velocity the 33rd), reserved.
inline Bytes settings_data(uint32_t ping, float sample_rate = 34000.0f) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u64(7125001).u32(ping).u16(0);
  for (int i = 0; i < 35; ++i) b.f32(i == 1 ? sample_rate : 1.0f + 0.5f * static_cast<float>(i));
  b.u16(0);
  return b.data();
}

// 7004: serial, N, then along angles, across angles, along widths, across
// widths (radians).
inline Bytes geometry_data(uint32_t n) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u64(7125001).u32(n);
  for (uint32_t i = 0; i < n; ++i) b.f32(0.0f);
  for (uint32_t i = 0; i < n; ++i) b.f32(-1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(n));
  for (uint32_t i = 0; i < n; ++i) b.f32(0.0175f + 0.0001f * static_cast<float>(i));
  for (uint32_t i = 0; i < n; ++i) b.f32(0.0087f + 0.0001f * static_cast<float>(i));
  return b.data();
}

// 7006 version 5 with gates and, when `optional`, its optional data right
// behind them (at byte 88 + 17N of the record).
struct Sounding {
  float range, intensity, depth, ltrack, xtrack, angle;
  uint8_t quality;
};
inline Sounding sounding(uint32_t i) {
  const float x = static_cast<float>(i);
  return {0.02f + 0.001f * x,
          100.0f + x,
          20.0f + 0.25f * x,
          0.5f - 0.01f * x,
          -30.0f + 4.0f * x,
          -0.9f + 0.1f * x,
          static_cast<uint8_t>(i % 2 == 0 ? 0x03 : 0x01)};
}
inline Bytes bathymetry_data(uint32_t ping, uint32_t n, bool optional, uint32_t declared_beams = 0) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u64(7125001).u32(ping).u16(0).u32(declared_beams != 0 ? declared_beams : n).u8(1).u8(2).f32(1500.0f);
  for (uint32_t i = 0; i < n; ++i) b.f32(sounding(i).range);
  for (uint32_t i = 0; i < n; ++i) b.u8(sounding(i).quality);
  for (uint32_t i = 0; i < n; ++i) b.f32(sounding(i).intensity);
  for (uint32_t i = 0; i < n; ++i) b.f32(1.0f);
  for (uint32_t i = 0; i < n; ++i) b.f32(90.0f);
  if (optional) {
    b.f32(400000.0f).f64(0.9).f64(-1.2).f32(0.5f).u8(1).f32(0.1f).f32(0.01f).f32(0.02f).f32(0.03f).f32(0.0f);
    for (uint32_t i = 0; i < n; ++i) {
      const Sounding s = sounding(i);
      b.f32(s.depth).f32(s.ltrack).f32(s.xtrack).f32(s.angle).f32(0.0f);
    }
  }
  return b.data();
}

// 7027 with 22 bytes per beam.
struct Detection {
  uint16_t descriptor;
  float point, angle;
  uint32_t flags, quality;
  float uncertainty;
};
inline Detection detection(uint32_t i) {
  const float x = static_cast<float>(i);
  return {static_cast<uint16_t>(i), 300.0f + 10.0f * x, -1.0f + 0.125f * x, 0x2u, 0x3u, 0.05f};
}
inline Bytes rawdetection_data(uint32_t ping, uint32_t n, float sampling_rate = 30000.0f, uint16_t bad_descriptor = 0) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u64(7125001).u32(ping).u16(0).u32(n).u32(22).u8(1).u32(0).f32(sampling_rate).f32(0.0f).zeros(64);
  for (uint32_t i = 0; i < n; ++i) {
    const Detection d = detection(i);
    b.u16(bad_descriptor != 0 ? bad_descriptor : d.descriptor).f32(d.point).f32(d.angle).u32(d.flags).u32(d.quality);
    b.f32(d.uncertainty);
  }
  return b.data();
}

// 7028: each beam's window of `c` samples around its detection at sample
// 100 + 10 i; amplitudes 1000 + 100 i + j. `declared_end` widens the first
// window beyond the samples written.
inline Bytes snippet_data(uint32_t ping, uint16_t n, uint32_t c, uint32_t declared_end = 0) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u64(7125001).u32(ping).u16(0).u16(n).u8(0).u8(0).zeros(28);
  for (uint16_t i = 0; i < n; ++i) {
    const uint32_t begin = 100 + 10 * i - c / 2;
    b.u16(i).u32(begin).u32(100 + 10 * i).u32(i == 0 && declared_end != 0 ? declared_end : begin + c - 1);
  }
  for (uint16_t i = 0; i < n; ++i)
    for (uint32_t j = 0; j < c; ++j) b.u16(static_cast<uint16_t>(1000 + 100 * i + j));
  return b.data();
}

// 3199 with n pixels.
inline Bytes sidescan_data(uint32_t ping, uint32_t n) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u64(7125001).u32(ping).u16(0).u16(1).u32(7028).u32(n).u32(1).f32(0.1f).f64(2.5).f64(30.0);
  for (uint32_t i = 0; i < n; ++i) b.f32(static_cast<float>(i));
  for (uint32_t i = 0; i < n; ++i) b.f32(0.0f);
  return b.data();
}

// 7001 with `devices` devices of `info` bytes of text each.
inline Bytes configuration_data(uint32_t devices, uint32_t info = 10) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u64(7125001).u32(devices);
  for (uint32_t i = 0; i < devices; ++i) {
    b.u32(0xC0FFEE).text("multibeam head", 64).u64(42 + i).u32(info);
    for (uint32_t k = 0; k < info; ++k) b.u8(static_cast<uint8_t>('a' + k % 26));
  }
  return b.data();
}

// Every frame of a written file, checked against its byte sum; returns the
// record types in order.
inline std::vector<uint32_t> frames_of(const Bytes &file, bool *checksums_good) {
  std::vector<uint32_t> types;
  *checksums_good = true;
  std::size_t at = 0;
  while (at + 68 <= file.size()) {
    uint32_t size = 0, type = 0, sum = 0;
    std::memcpy(&size, &file[at + 8], 4);
    std::memcpy(&type, &file[at + 32], 4);
    if (size < 68 || at + size > file.size()) {
      *checksums_good = false;
      break;
    }
    std::memcpy(&sum, &file[at + size - 4], 4);
    if (sum != sum_of(&file[at], size - 4)) *checksums_good = false;
    types.push_back(type);
    at += size;
  }
  if (at != file.size()) *checksums_good = false;
  return types;
}

// Blocks of the tracked allocator still held.
inline int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// Compares two record streams frame by frame: bodies equal, headers equal
// but for the fields the writer fixes.
inline void expect_same_records(const Bytes &in, const Bytes &out) {
  bool good_in = false, good_out = false;
  const auto types_in = frames_of(in, &good_in);
  const auto types_out = frames_of(out, &good_out);
  EXPECT_TRUE(good_out);
  ASSERT_EQ(types_in, types_out);
  std::size_t a = 0, b = 0;
  for (std::size_t k = 0; k < types_in.size(); ++k) {
    SCOPED_TRACE(types_in[k]);
    const uint32_t sa = qz::get_le<uint32_t>(&in[a + 8]);
    const uint32_t sb = qz::get_le<uint32_t>(&out[b + 8]);
    ASSERT_EQ(sa, sb);
    EXPECT_EQ(Bytes(in.begin() + a + 64, in.begin() + a + sa - 4),
              Bytes(out.begin() + b + 64, out.begin() + b + sb - 4));
    EXPECT_EQ(qz::get_le<uint16_t>(&out[b]), 5);
    EXPECT_EQ(qz::get_le<uint16_t>(&out[b + 2]), 60);
    EXPECT_EQ(qz::get_le<uint16_t>(&out[b + 30]), 0);  // record_version
    EXPECT_EQ(qz::get_le<uint16_t>(&out[b + 40]), 0);  // reserved0
    EXPECT_EQ(qz::get_le<uint16_t>(&out[b + 48]), 0);  // flags
    EXPECT_EQ(Bytes(in.begin() + a + 4, in.begin() + a + 30), Bytes(out.begin() + b + 4, out.begin() + b + 30));
    EXPECT_EQ(Bytes(in.begin() + a + 32, in.begin() + a + 40), Bytes(out.begin() + b + 32, out.begin() + b + 40));
    EXPECT_EQ(Bytes(in.begin() + a + 42, in.begin() + a + 48), Bytes(out.begin() + b + 42, out.begin() + b + 48));
    EXPECT_EQ(Bytes(in.begin() + a + 50, in.begin() + a + 64), Bytes(out.begin() + b + 50, out.begin() + b + 64));
    a += sa;
    b += sb;
  }
}

// A descriptor open on a format-88 file for reading or writing.
class Session {
 public:
  Session(const std::string &path, bool write) {
    const double bounds[4] = {-360, 360, -90, 90};
    const int btime[7] = {1962, 2, 21, 10, 30, 0, 0};
    const int etime[7] = {2062, 2, 21, 10, 30, 0, 0};
    double btime_d = 0, etime_d = 0;
    int nb = 0, na = 0, ns = 0;
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    if (write)
      status_ = qz_write_init(0, name.data(), QZF_RESON7KR, &handle_, &nb, &na, &ns, &error_);
    else
      status_ = qz_read_init(0, name.data(), QZF_RESON7KR, 1, 0, bounds, btime, etime, 0.0, 1000000.0, &handle_,
                             &btime_d, &etime_d, &nb, &na, &ns, &error_);
  }
  ~Session() { close(); }
  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  int close() {
    int error = 0;
    if (handle_ != nullptr) qz_close(0, &handle_, &error);
    handle_ = nullptr;
    return error;
  }
  bool ok() const { return status_ == QZ_SUCCESS; }
  void *handle() const { return handle_; }
  qz_io_descriptor *d() const { return static_cast<qz_io_descriptor *>(handle_); }
  qzsys_reson7k *store() const { return static_cast<qzsys_reson7k *>(d()->own_store); }

  // One read_ping; returns the status, kind and error.
  int read(int *kind, int *error) const { return qz_read_ping(0, handle_, store(), kind, error); }
  int write(qzsys_reson7k *s, int *error) const { return qz_write_ping(0, handle_, s, error); }

 private:
  void *handle_ = nullptr;
  int status_ = QZ_FAILURE;
  int error_ = 0;
};

}  // namespace r7ktest

#endif
