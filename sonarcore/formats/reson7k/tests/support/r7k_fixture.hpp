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
  int64_t size = -1;   // -1: the true size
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
  b.u16(0).u32(f.type).u32(f.device).u16(0).u16(f.enumerator).u32(f.record_number);
  b.u16(f.flags).u16(0).u32(0).u32(0).u32(0);
  b.raw(data);
  Bytes out = b.data();
  const uint32_t sum = sum_of(out.data(), out.size());
  out.resize(out.size() + 4);
  std::memcpy(out.data() + out.size() - 4, &sum, 4);
  return out;
}

inline void append(Bytes &file, const Bytes &more) { file.insert(file.end(), more.begin(), more.end()); }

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
