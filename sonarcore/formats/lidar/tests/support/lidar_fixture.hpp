// Test helpers shared by the lidar tests: opening a file for reading, and a
// fixture with a temporary folder for the files a test builds that checks
// every read, copy and refusal gives back the memory blocks it took.
#ifndef SONARCORE_FORMATS_LIDAR_TESTS_SUPPORT_LIDAR_FIXTURE_HPP
#define SONARCORE_FORMATS_LIDAR_TESTS_SUPPORT_LIDAR_FIXTURE_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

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
  void *ptr = qz::test::open_unbounded(path, format);
  return ptr;
}

// Reads on until a fatal error or `limit` reads. `read_one(ptr)` reads one
// record and returns what the test keeps of it, with its status and error.
template <typename ReadOne, typename Read = std::invoke_result_t<ReadOne, void *>>
std::vector<Read> read_rest(void *ptr, ReadOne read_one, std::vector<Read> out, int limit) {
  for (int guard = 0; guard < limit; guard++) {
    out.push_back(read_one(ptr));
    if (out.back().status != QZ_SUCCESS && out.back().error >= 0) break;
  }
  return out;
}

// The reads of a whole file, as read_rest keeps them.
template <typename ReadOne, typename Read = std::invoke_result_t<ReadOne, void *>>
std::vector<Read> read_file(const std::string &path, int format, ReadOne read_one, int limit) {
  void *ptr = open_read(path, format);
  if (ptr == nullptr) return {};
  auto out = read_rest(ptr, read_one, std::vector<Read>{}, limit);
  int error = 0;
  qz_close(0, &ptr, &error);
  return out;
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
