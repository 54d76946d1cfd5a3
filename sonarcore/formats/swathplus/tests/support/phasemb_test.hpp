// Test helpers of the phase-measuring family: joining record bytes, the
// caller's arrays for qz_extract, and a fixture that writes bytes to a file,
// opens it for reading and checks that closing leaves no tracked block.
//
// A read's code is its kind on success, else -100 + its error (kEof, kBad).
#ifndef SONARCORE_FORMATS_PHASEMB_TESTS_SUPPORT_PHASEMB_TEST_HPP
#define SONARCORE_FORMATS_PHASEMB_TESTS_SUPPORT_PHASEMB_TEST_HPP

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::phasemb {

using Blob = std::vector<unsigned char>;

constexpr int kEof = -100 + QZ_ERROR_READ_EOF;
constexpr int kBad = -100 + QZ_ERROR_UNINTELLIGIBLE;

inline void append(Blob &to, const Blob &b) { to.insert(to.end(), b.begin(), b.end()); }

inline Blob join(std::initializer_list<Blob> parts) {
  Blob out;
  for (const auto &p : parts) append(out, p);
  return out;
}

// Offset of the first byte where two files differ, -1 when equal.
inline long first_difference(const Blob &a, const Blob &b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) return static_cast<long>(i);
  return a.size() == b.size() ? -1 : static_cast<long>(n);
}

struct Read {
  int status = 0, kind = 0, error = 0;
};

inline int code(const Read &r) { return r.status == QZ_SUCCESS ? r.kind : -100 + r.error; }

// The caller's arrays of qz_extract, filled with `flag_fill` and `fill` so a
// test can tell which values the library left alone.
struct Arrays {
  explicit Arrays(size_t beams, size_t pixels, char flag_fill = 0, double fill = 0.0)
      : flag(beams, flag_fill),
        bath(beams, fill),
        amp(beams, fill),
        across(beams, fill),
        along(beams, fill),
        ss(pixels, fill),
        ssx(pixels, fill),
        ssl(pixels, fill) {}
  std::vector<char> flag;
  std::vector<double> bath, amp, across, along, ss, ssx, ssl;
  std::vector<char> comment = std::vector<char>(QZ_COMMENT_MAXLINE);
  int time_i[7] = {};
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  int kind = 0, nbath = 0, namp = 0, nss = 0;
};

// qz_extract into `a`; returns its status.
inline int extract(void *ptr, void *store, Arrays &a) {
  int error = 0;
  return qz_extract(0, ptr, store, &a.kind, a.time_i, &a.time_d, &a.lon, &a.lat, &a.speed, &a.heading, &a.nbath,
                    &a.namp, &a.nss, a.flag.data(), a.bath.data(), a.amp.data(), a.across.data(), a.along.data(),
                    a.ss.data(), a.ssx.data(), a.ssl.data(), a.comment.data(), &error);
}

// qz_get_all into `a`; returns its status, the error through *error.
inline int get_all(void *ptr, Arrays &a, int *error) {
  void *store = nullptr;
  double distance = 0, altitude = 0, sonardepth = 0;
  return qz_get_all(0, ptr, &store, &a.kind, a.time_i, &a.time_d, &a.lon, &a.lat, &a.speed, &a.heading, &distance,
                    &altitude, &sonardepth, &a.nbath, &a.namp, &a.nss, a.flag.data(), a.bath.data(), a.amp.data(),
                    a.across.data(), a.along.data(), a.ss.data(), a.ssx.data(), a.ssl.data(), a.comment.data(), error);
}

inline int held_blocks() {
  int n = 0, nmax = 0, overflow = 0, error = 0;
  size_t held = 0;
  qz_memory_status(0, &n, &nmax, &overflow, &held, &error);
  return n;
}

// One file open for reading at a time, in a scratch directory; the test fails
// when closing leaves a tracked block behind.
class ReaderTest : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  void *ptr = nullptr;
  int before = 0;

  void SetUp() override { before = held_blocks(); }
  void TearDown() override {
    close();
    EXPECT_EQ(held_blocks(), before) << "tracked blocks left behind";
  }
  std::string write(const Blob &bytes, const std::string &name) {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
  std::string write(const std::string &text, const std::string &name) {
    return write(Blob(text.begin(), text.end()), name);
  }
  // Closes the file open before, if any.
  void open_path(const std::string &path, int format) {
    close();
    const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
    const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
    const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
    double btime_d = 0.0, etime_d = 0.0;
    int beams = 0, amps = 0, pixels = 0, error = 0;
    ASSERT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d,
                           &etime_d, &beams, &amps, &pixels, &error),
              QZ_SUCCESS);
  }
  void close() {
    int error = 0;
    if (ptr != nullptr) qz_close(0, &ptr, &error);
    ptr = nullptr;
  }
  qz_io_descriptor &d() const { return *static_cast<qz_io_descriptor *>(ptr); }
  void *store() const { return d().own_store; }
  Read read() {
    Read r;
    r.status = qz_read_ping(0, ptr, store(), &r.kind, &r.error);
    return r;
  }
  // Codes of every read up to the first fatal error (normally end of data).
  std::vector<int> codes() {
    std::vector<int> out;
    for (int guard = 0; guard < 1000; guard++) {
      const Read r = read();
      out.push_back(code(r));
      if (r.status != QZ_SUCCESS && r.error >= 0) break;
    }
    return out;
  }
};

}  // namespace qz::test::phasemb

#endif
