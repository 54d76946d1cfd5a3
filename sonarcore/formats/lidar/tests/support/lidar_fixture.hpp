// Test helpers shared by the lidar tests: opening a file for reading, and a
// fixture with a temporary folder for the files a test builds that checks
// every read, copy and refusal gives back the memory blocks it took.
#ifndef SONARCORE_FORMATS_LIDAR_TESTS_SUPPORT_LIDAR_FIXTURE_HPP
#define SONARCORE_FORMATS_LIDAR_TESTS_SUPPORT_LIDAR_FIXTURE_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::lidar {

inline int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// Opens a file for reading with no time or place bounds; null on failure.
inline void *open_read(const std::string &path, int format) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *ptr = nullptr;
  EXPECT_EQ(qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &ptr, &btime_d,
                         &etime_d, &beams, &amps, &pixels, &error),
            QZ_SUCCESS);
  return ptr;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = tracked_blocks(); }
  // Every read, copy and refusal gives back what it took.
  void TearDown() override { EXPECT_EQ(tracked_blocks(), blocks_); }
  int blocks_ = 0;
  qz::test::TempDir dir;
  std::string write(const qz::test::Bytes &b, const std::string &name) {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, b.data()));
    return path;
  }
};

}  // namespace qz::test::lidar

#endif
