// Test fixture shared by the lidar tests: a temporary folder for the files a
// test builds, and a check that every read, copy and refusal gives back the
// memory blocks it took.
#ifndef SONARCORE_FORMATS_LIDAR_TESTS_SUPPORT_LIDAR_FIXTURE_HPP
#define SONARCORE_FORMATS_LIDAR_TESTS_SUPPORT_LIDAR_FIXTURE_HPP

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "sonarcore/qz_memory.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::lidar {

inline int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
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
