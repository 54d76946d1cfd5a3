// Test helpers for making fixture files: a scratch directory that cleans up
// after itself, a byte builder for records in either byte order, whole-file
// read and write, and the path of the real sample files.
//
//   #include "sonarcore/tests/qz_fixture.hpp"
//   qz::test::TempDir dir;
//   qz::test::Bytes rec(QZ_BIG_ENDIAN);
//   rec.u32(12).u8(2).text("EM", 4).f64(51.5);
//   qz::test::write_file(dir.path("one_record.all"), rec.data());
//
// Header-only, so any test directory (sonarcore/tests, formats/<family>/tests)
// can include it without extra build rules.
#ifndef SONARCORE_TESTS_QZ_FIXTURE_HPP
#define SONARCORE_TESTS_QZ_FIXTURE_HPP

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::test {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes out of scope.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qz_test_XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data()) != nullptr) path_ = buf.data();
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string path(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Builds the bytes of a record field by field, in the byte order given with
// the library's flag (QZ_BIG_ENDIAN or QZ_LITTLE_ENDIAN).
class Bytes {
 public:
  explicit Bytes(int little_endian = QZ_LITTLE_ENDIAN) : little_endian_(little_endian) {}

  template <typename T>
  Bytes &put(T value) {
    const size_t at = data_.size();
    data_.resize(at + sizeof(T));
    qz::put<T>(data_.data() + at, value, little_endian_);
    return *this;
  }
  Bytes &u8(uint8_t v) { return put(v); }
  Bytes &i8(int8_t v) { return put(v); }
  Bytes &u16(uint16_t v) { return put(v); }
  Bytes &i16(int16_t v) { return put(v); }
  Bytes &u32(uint32_t v) { return put(v); }
  Bytes &i32(int32_t v) { return put(v); }
  Bytes &u64(uint64_t v) { return put(v); }
  Bytes &i64(int64_t v) { return put(v); }
  Bytes &f32(float v) { return put(v); }
  Bytes &f64(double v) { return put(v); }
  // A fixed-width text field, NUL-padded (or cut) to `width` bytes.
  Bytes &text(const char *s, size_t width) {
    const size_t at = data_.size();
    data_.resize(at + width, 0);
    std::memcpy(data_.data() + at, s, std::min(width, std::strlen(s)));
    return *this;
  }
  Bytes &raw(const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    data_.insert(data_.end(), b, b + n);
    return *this;
  }
  Bytes &raw(const std::vector<unsigned char> &v) { return raw(v.data(), v.size()); }
  Bytes &zeros(size_t n) {
    data_.resize(data_.size() + n, 0);
    return *this;
  }
  // Overwrites a field already written (e.g. a length or checksum fixed up last).
  template <typename T>
  Bytes &patch(size_t offset, T value) {
    qz::put<T>(data_.data() + offset, value, little_endian_);
    return *this;
  }

  const std::vector<unsigned char> &data() const { return data_; }
  size_t size() const { return data_.size(); }

 private:
  int little_endian_;
  std::vector<unsigned char> data_;
};

// Opens `path` in `format` for reading with no place or time limits; null
// (and a failed expectation) when it cannot.
inline void *open_unbounded(const std::string &path, int format) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *ptr = nullptr;
  EXPECT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d,
                         &etime_d, &beams, &amps, &pixels, &error),
            QZ_SUCCESS)
      << "error " << error;
  return ptr;
}

inline bool write_file(const std::string &path, const std::vector<unsigned char> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline bool write_file(const std::string &path, const std::string &text) {
  return write_file(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// In one read: a character at a time, unoptimised, took half of some suites'
// time on the larger samples.
inline std::vector<unsigned char> read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size <= 0) return {};
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char *>(bytes.data()), size);
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// Reads `bytes` lying past a hole of `at` bytes in a sparse file (no disk
// used) as `format`, the reader set past the hole as if it had read it: the
// stream at `at`, the descriptor's count at its wrapped 32-bit value. Gives
// what the reading printed, and in `last_error` the error that ended it.
inline std::string read_past_hole(const std::string &path, const std::vector<unsigned char> &bytes, long long at,
                                  int format, int *last_error) {
  *last_error = 0;
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  if (fd < 0) return {};
  const bool written =
      pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) == static_cast<ssize_t>(bytes.size());
  close(fd);
  EXPECT_TRUE(written);
  void *h = open_unbounded(path, format);
  if (!written || h == nullptr) return {};
  auto *d = static_cast<qz_io_descriptor *>(h);
  EXPECT_EQ(fseeko(d->qzfp, static_cast<off_t>(at), SEEK_SET), 0);
  d->file_bytes_read = static_cast<int>(static_cast<uint32_t>(at));
  testing::internal::CaptureStderr();
  int kind = 0;
  for (int guard = 0; guard < 1000; guard++)
    if (qz_read_ping(0, h, d->own_store, &kind, last_error) != QZ_SUCCESS && *last_error > 0) break;
  const std::string err = testing::internal::GetCapturedStderr();
  int error = 0;
  qz_close(0, &h, &error);
  return err;
}

// Path of a real sample file in the repository's testdata/ (read-only input).
inline std::string testdata(const std::string &relative) {
#ifdef QZ_TESTDATA_DIR
  return std::string(QZ_TESTDATA_DIR) + "/" + relative;
#else
  return relative;
#endif
}

// Kept value dumps hold to 1e-9 relative, or to `absolute` (1e-9 for
// lengths, 1e-12 for angles in degrees): readers may reorder their
// arithmetic, not change what it gives.
inline bool near_kept(double kept, double got, double absolute) {
  if (kept == got || (std::isnan(kept) && std::isnan(got))) return true;
  const double diff = std::fabs(kept - got);
  return diff <= absolute || diff <= 1e-9 * std::max(std::fabs(kept), std::fabs(got));
}

// Compares a kept dump with one made now, line by line and word by word:
// words that read whole as numbers with near_kept (the absolute bound per
// line from `absolute_for`, 1e-9 without it), every other word exactly.
inline void expect_kept_dump(const std::string &kept, const std::string &got,
                             const std::function<double(const std::string &line)> &absolute_for = {}) {
  if (kept == got) return;
  std::istringstream a(kept), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(a, la));
    const bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a && !more_b) return;
    ASSERT_TRUE(more_a && more_b) << "line " << line << ": kept \"" << la << "\", now \"" << lb << "\"";
    const double absolute = absolute_for ? absolute_for(la) : 1e-9;
    std::istringstream wa(la), wb(lb);
    std::string xa, xb;
    while (true) {
      const bool ma = static_cast<bool>(wa >> xa);
      const bool mb = static_cast<bool>(wb >> xb);
      if (!ma && !mb) break;
      ASSERT_TRUE(ma && mb) << "line " << line << ": kept \"" << la << "\", now \"" << lb << "\"";
      if (xa == xb) continue;
      double va = 0, vb = 0;
      const auto ra = std::from_chars(xa.data(), xa.data() + xa.size(), va);
      const auto rb = std::from_chars(xb.data(), xb.data() + xb.size(), vb);
      const bool numbers = ra.ec == std::errc() && ra.ptr == xa.data() + xa.size() && rb.ec == std::errc() &&
                           rb.ptr == xb.data() + xb.size();
      ASSERT_TRUE(numbers && near_kept(va, vb, absolute))
          << "line " << line << ": kept " << xa << ", now " << xb << "\n  kept: " << la << "\n  now:  " << lb;
    }
  }
}

}  // namespace qz::test

// Fails the current test when a sample file is not present: a missing file
// is a broken checkout, and skipping would hide it.
#define QZ_REQUIRE_FILE(path)                                                       \
  do {                                                                              \
    if (!std::filesystem::exists(path)) FAIL() << "missing sample file " << (path); \
  } while (0)

#endif
