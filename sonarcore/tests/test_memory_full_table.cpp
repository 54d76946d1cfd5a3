// The allocator once its table is full: the blocks it hands out then are
// kept in a set that grows as they come. When the set cannot grow, the call
// fails with error 1 and keeps no block its caller could not release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "failing_alloc.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

// The set grows through operator new, which the sanitizer's runtime serves
// without passing through malloc: here it does, so that it fails on demand
// as it does in a build without the sanitizer.
void *operator new(std::size_t n) {
  if (void *p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void *operator new[](std::size_t n) {
  return operator new(n);
}
void operator delete(void *p) noexcept {
  std::free(p);
}
void operator delete[](void *p) noexcept {
  std::free(p);
}
void operator delete(void *p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void *p, std::size_t) noexcept {
  std::free(p);
}

namespace test_memory_full_table {

namespace fa = qz::test::failing_alloc;

namespace {

// Fills the table for the life of the test.
class FullTable : public testing::Test {
 protected:
  void SetUp() override {
    int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
    size_t allocsize = 0;
    qz_memory_status(0, &nalloc, &nallocmax, &overflow, &allocsize, &error);
    filler_.resize(static_cast<size_t>(nallocmax - nalloc));
    for (void *&p : filler_) ASSERT_EQ(qz_mallocd(0, "fill.c", 1, 1, &p, &error), QZ_SUCCESS);
  }
  void TearDown() override {
    int error = 0;
    // From the last: each is then found at once.
    for (auto it = filler_.rbegin(); it != filler_.rend(); ++it) qz_freed(0, __FILE__, __LINE__, &*it, &error);
  }
  std::vector<void *> filler_;
};

// Whatever a call handed out, the allocator releases it: the variable is
// cleared only when the block was its own.
void expect_released(void *&p) {
  int error = 0;
  qz_freed(0, __FILE__, __LINE__, &p, &error);
  EXPECT_EQ(p, nullptr) << "a block the allocator does not know";
}

TEST_F(FullTable, AllocationThatCannotBeKeptFailsWithErrorOne) {
  fa::each_allocation_failing([&](long n) {
    void *p = nullptr;
    int error = QZ_ERROR_NONE;
    fa::fail_nth(n);
    const int status = qz_mallocd(0, "extra.c", 2, 16, &p, &error);
    const bool failed = fa::disarm();
    SCOPED_TRACE("allocation " + std::to_string(n));
    if (status == QZ_SUCCESS) {
      EXPECT_EQ(error, QZ_ERROR_NONE);
      EXPECT_NE(p, nullptr);
    } else {
      EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
      EXPECT_EQ(p, nullptr);
    }
    expect_released(p);
    return failed;
  });
}

// A block handed out untracked keeps its place in the set when it grows:
// the growth needs no more of the set, and its contents are kept.
TEST_F(FullTable, UntrackedBlockGrowsOrStaysAsItWas) {
  fa::each_allocation_failing([&](long n) {
    void *p = nullptr;
    int error = QZ_ERROR_NONE;
    EXPECT_EQ(qz_mallocd(0, "grown.c", 3, 16, &p, &error), QZ_SUCCESS);
    std::memset(p, 0x5a, 16);
    void *const old = p;
    fa::fail_nth(n);
    const int status = qz_reallocd(0, "grown.c", 4, 4096, &p, &error);
    const bool failed = fa::disarm();
    SCOPED_TRACE("allocation " + std::to_string(n));
    if (status == QZ_SUCCESS) {
      EXPECT_EQ(error, QZ_ERROR_NONE);
      const std::vector<unsigned char> kept(static_cast<unsigned char *>(p), static_cast<unsigned char *>(p) + 16);
      EXPECT_EQ(kept, std::vector<unsigned char>(16, 0x5a));
    } else {
      // Only the growth itself may fail: the old block stays.
      EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
      EXPECT_EQ(p, nullptr);
      p = old;
    }
    expect_released(p);
    return failed;
  });
}

}  // namespace

}  // namespace test_memory_full_table
