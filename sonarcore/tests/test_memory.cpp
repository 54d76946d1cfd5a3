// Tracked memory allocator, with the mended overflow release and
// the reporting qz_memory_clear.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/io/qz_zeroed_store.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace test_memory {

namespace {

// Drives the tracked allocator and checks its table through the counts of qz_memory_status and the
// text qz_memory_list prints to stderr. The table is shared by the whole process, and tests expect
// exact counts and positions such as i:0, so each one must release what it takes or the next ones
// fail. nalloc_now gives the number of tracked blocks for those checks. The last test turns to the
// zeroed store, which keeps a released block for reuse, and asks the kernel which of its pages are
// mapped.
int nalloc_now() {
  int nalloc, nallocmax, overflow, error;
  size_t allocsize;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &allocsize, &error);
  return nalloc;
}

TEST(Memory, LeakedBlockIsListedWithFileAndLine) {
  int error = -1;
  char *leak = nullptr;
  // The number is handed over as an argument and must come back unchanged in the listing.
  const int line = __LINE__ + 1;
  ASSERT_EQ(qz_mallocd(0, "test_memory.cpp", line, 64, reinterpret_cast<void **>(&leak), &error), 1);
  ASSERT_NE(leak, nullptr);
  testing::internal::CaptureStderr();
  // Blocks still held are reported but are no failure: the return value is 1 here as well as for
  // an empty table.
  EXPECT_EQ(qz_memory_list(0, &error), 1);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("\nWarning: some objects are still allocated in memory:\n"), std::string::npos) << out;
  // The pointer's value differs between runs, so the entry is matched in two pieces, before and
  // after it. Index 0 also needs the table to have been empty.
  const std::string entry = "     i:0  ptr:";
  EXPECT_NE(out.find(entry), std::string::npos) << out;
  EXPECT_NE(out.find("size:64 source:test_memory.cpp line:" + std::to_string(line) + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Probable failure in QZ-Suite garbage collection...\n"), std::string::npos);
  // clean up: the run ends clean
  EXPECT_EQ(qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&leak), &error), 1);
  EXPECT_EQ(leak, nullptr);
  // Reading the captured text ended the first capture, so a new one is needed to show that the
  // list is now silent.
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_memory_list(0, &error), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Memory, MacroRecordsBaseName) {
  int error = 0;
  double *p = nullptr;
  ASSERT_EQ(QZ_MALLOCD(0, 8 * sizeof(double), &p, &error), 1);
  testing::internal::CaptureStderr();
  qz_memory_list(0, &error);
  const std::string out = testing::internal::GetCapturedStderr();
  // "source:" directly before the name makes the match fail if the macro records a folder in front
  // of it.
  EXPECT_NE(out.find("source:test_memory.cpp line:"), std::string::npos) << out;
  QZ_FREED(0, &p, &error);
  EXPECT_EQ(p, nullptr);
}

TEST(Memory, CleanRunPrintsNothing) {
  int error = 0;
  void *p = nullptr;
  qz_mallocd(0, __FILE__, __LINE__, 10, &p, &error);
  qz_freed(0, __FILE__, __LINE__, &p, &error);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_memory_list(0, &error), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  // At verbosity 4 even an empty table is announced, whereas at 0 it prints nothing.
  EXPECT_EQ(qz_memory_list(4, &error), 1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("dbg4  No memory currently allocated in SONARCORE function "
                                                        "<qz_memory_list>"),
            std::string::npos);
}

TEST(Memory, SizeZeroAndRealloc) {
  int error = -1;
  // Starts as a non-null value that points nowhere, so the null below must have been written by
  // the call. A size of 0 succeeds, yet takes no table entry.
  void *p = reinterpret_cast<void *>(0x1);
  EXPECT_EQ(qz_mallocd(0, "a.c", 1, 0, &p, &error), 1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(nalloc_now(), 0);

  // Growing from null acts as a first allocation and adds an entry.
  ASSERT_EQ(qz_reallocd(0, "first.c", 10, 100, &p, &error), 1);
  ASSERT_NE(p, nullptr);
  void *other = nullptr;
  // A second entry behind the first, so that the resize below can be seen to keep its place.
  ASSERT_EQ(qz_mallocd(0, "other.c", 5, 7, &other, &error), 1);
  ASSERT_EQ(qz_reallocd(0, "second.c", 20, 200, &p, &error), 1);
  testing::internal::CaptureStderr();
  qz_memory_list(0, &error);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("i:0  ptr:"), std::string::npos);
  EXPECT_NE(out.find("size:200 source:second.c line:20"), std::string::npos) << out;
  EXPECT_NE(out.find("size:7 source:other.c line:5"), std::string::npos) << out;
  EXPECT_LT(out.find("second.c"), out.find("other.c"));  // index kept
  // Resizing to 0 releases the block and nulls the pointer, which leaves just the 7 bytes of other
  // in the table.
  ASSERT_EQ(qz_reallocd(0, "third.c", 30, 0, &p, &error), 1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(nalloc_now(), 1);
  qz_freed(0, __FILE__, __LINE__, &other, &error);
  EXPECT_EQ(nalloc_now(), 0);
}

TEST(Memory, RemovalKeepsOrderAndLongNamesAreCut) {
  int error = 0;
  void *a = nullptr, *b = nullptr, *c = nullptr;
  const std::string longname(40, 'x');
  qz_mallocd(0, "a.c", 1, 1, &a, &error);
  qz_mallocd(0, longname.c_str(), 2, 2, &b, &error);
  qz_mallocd(0, "c.c", 3, 3, &c, &error);
  // Removing the first entry moves the others down: b goes from i:1 to i:0 and c from i:2 to i:1.
  qz_freed(0, "z.c", 9, &a, &error);
  testing::internal::CaptureStderr();
  qz_memory_list(0, &error);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("i:0  ptr:"), std::string::npos);
  // 31 of the 40 characters are kept; the space expected right after them would not match if one
  // more were.
  EXPECT_NE(out.find("size:2 source:" + std::string(31, 'x') + " line:2"), std::string::npos) << out;
  EXPECT_NE(out.find("i:1  ptr:"), std::string::npos);
  EXPECT_NE(out.find("size:3 source:c.c line:3"), std::string::npos);
  EXPECT_EQ(out.find("i:2  ptr:"), std::string::npos);
  qz_freed(0, "z.c", 9, &b, &error);
  qz_freed(0, "z.c", 9, &c, &error);
  EXPECT_EQ(nalloc_now(), 0);
}

TEST(Memory, FreeingUnknownPointerDoesNothing) {
  int error = -1;
  char local[8];
  void *p = local;  // never allocated by the allocator
  // A pointer the table does not know still gives 1 and error 0, so the unchanged pointer is the
  // only sign that nothing was released. Passing a stack address to free would be undefined.
  EXPECT_EQ(qz_freed(0, __FILE__, __LINE__, &p, &error), 1);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(p, local);
  void *null = nullptr;
  EXPECT_EQ(qz_free(0, &null, &error), 1);
}

// Once the table is full, only blocks the allocator handed out
// untracked are released; foreign or already-released pointers are not.
TEST(Memory, OverflowReleasesOnlyItsOwnBlocks) {
  int error = 0;
  std::vector<void *> blocks(QZ_MEMORY_HEAP_MAX, nullptr);
  // Blocks of one byte fill every slot, so the byte total below equals the number of slots.
  for (auto &b : blocks) ASSERT_EQ(qz_mallocd(0, "fill.c", 1, 1, &b, &error), 1);
  EXPECT_EQ(nalloc_now(), QZ_MEMORY_HEAP_MAX);

  void *extra = nullptr;
  // With the table full the caller still gets memory; the block is counted in overflow, not in
  // nalloc, and its 16 bytes do not enter allocsize.
  ASSERT_EQ(qz_mallocd(0, "extra.c", 2, 16, &extra, &error), 1);
  ASSERT_NE(extra, nullptr);
  int nalloc, nallocmax, overflow;
  size_t allocsize;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &allocsize, &error);
  EXPECT_EQ(nalloc, QZ_MEMORY_HEAP_MAX);
  EXPECT_EQ(nallocmax, QZ_MEMORY_HEAP_MAX);
  EXPECT_EQ(overflow, 1);
  EXPECT_EQ(allocsize, static_cast<size_t>(QZ_MEMORY_HEAP_MAX));

  // A foreign pointer is left alone even with overflow set.
  void *foreign = std::malloc(4);
  // The call nulls a pointer it releases, so a copy is passed and foreign keeps the address for
  // the comparison and the free.
  void *alias = foreign;
  EXPECT_EQ(qz_freed(0, __FILE__, __LINE__, &alias, &error), 1);
  EXPECT_EQ(alias, foreign);
  std::free(foreign);  // still ours to free (ASan would flag a double free)

  // The untracked block is released once; a stale copy is not released again.
  void *stale = extra;
  EXPECT_EQ(qz_freed(0, __FILE__, __LINE__, &extra, &error), 1);
  EXPECT_EQ(extra, nullptr);
  // The allocator hands out nothing between the two calls, so this address cannot belong to a new
  // untracked block.
  EXPECT_EQ(qz_freed(0, __FILE__, __LINE__, &stale, &error), 1);
  EXPECT_NE(stale, nullptr);  // unchanged: not released a second time

  // Grow an untracked block through realloc while full, then free it.
  void *u = nullptr;
  ASSERT_EQ(qz_mallocd(0, "u.c", 3, 8, &u, &error), 1);
  // Going from 8 to 4096 bytes may move the block, so the record of untracked blocks has to follow
  // the new address; otherwise the release below would not recognise it and would leave u set.
  ASSERT_EQ(qz_reallocd(0, "u.c", 4, 4096, &u, &error), 1);
  EXPECT_EQ(qz_freed(0, __FILE__, __LINE__, &u, &error), 1);
  EXPECT_EQ(u, nullptr);

  for (auto &b : blocks) qz_freed(0, __FILE__, __LINE__, &b, &error);
  EXPECT_EQ(nalloc_now(), 0);
}

// Clearing live blocks is reported, never silent.
TEST(Memory, ClearReportsReleasedBlocks) {
  int error = -1;
  void *a = nullptr, *b = nullptr;
  qz_mallocd(0, "owner_a.c", 11, 5, &a, &error);
  qz_mallocd(0, "owner_b.c", 22, 6, &b, &error);
  testing::internal::CaptureStderr();
  // Clearing frees the blocks without seeing the callers' pointers, so a and b keep stale
  // addresses and must not be used or released afterwards.
  EXPECT_EQ(qz_memory_clear(0, &error), 1);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, 0);
  EXPECT_NE(out.find("qz_memory_clear releases 2 blocks"), std::string::npos) << out;
  EXPECT_NE(out.find("source:owner_a.c line:11"), std::string::npos);
  EXPECT_NE(out.find("source:owner_b.c line:22"), std::string::npos);
  int nalloc, nallocmax, overflow;
  size_t allocsize;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &allocsize, &error);
  EXPECT_EQ(nalloc, 0);
  // The 5 and 6 bytes are taken off the total as well as off the count.
  EXPECT_EQ(allocsize, 0u);
  // An empty table clears silently.
  testing::internal::CaptureStderr();
  qz_memory_clear(0, &error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(Memory, UntrackedTwinsShareTheTable) {
  int error = 0;
  void *p = nullptr;
  ASSERT_EQ(qz_malloc(0, 12, &p, &error), 1);
  EXPECT_EQ(nalloc_now(), 1);
  // A resize keeps the single entry; it does not add a second.
  ASSERT_EQ(qz_realloc(0, 24, &p, &error), 1);
  EXPECT_EQ(nalloc_now(), 1);
  ASSERT_EQ(qz_free(0, &p, &error), 1);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(nalloc_now(), 0);
}

TEST(Memory, DebugFlagTraces) {
  int error = 0;
  testing::internal::CaptureStderr();
  // Verbosity is 0 in all calls here, so the trace comes from this switch alone. It also belongs
  // to the whole process and is turned off again, or later tests that expect silence would fail.
  qz_mem_debug_on(0, &error);
  void *p = nullptr;
  qz_mallocd(0, "dbg.c", 1, 3, &p, &error);
  qz_freed(0, "dbg.c", 2, &p, &error);
  qz_mem_debug_off(0, &error);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("dbg2  SONARCORE function <qz_mallocd> called"), std::string::npos);
  EXPECT_NE(out.find("dbg5       i:0  ptr:"), std::string::npos);
}

// A released store is kept for the next open, which gets it back all zero
// with only the pages the last user wrote mapped in: clearing it costs what
// a file used, not the store's size.
TEST(ZeroedStore, AKeptStoreComesBackZeroWithOnlyItsWrittenPagesMapped) {
  constexpr std::size_t kSize = 150000;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // Rounded up to whole pages: with pages of 4096 bytes, 150000 bytes take 37.
  const std::size_t pages = (kSize + page - 1) / page;
  // The first byte, one inside a middle page and the very last byte; with 4096-byte pages these
  // fall in pages 0, 17 and 36, and the other 34 stay unwritten.
  const std::size_t written[] = {0, 17 * page + 5, kSize - 1};
  auto *first = static_cast<unsigned char *>(qz::zeroed_store<kSize>());
  ASSERT_NE(first, nullptr);
  for (std::size_t at : written) first[at] = 0x5a;
  ASSERT_TRUE(qz::release_zeroed_store<kSize>(first));

  auto *again = static_cast<unsigned char *>(qz::zeroed_store<kSize>());
  // The same address shows that the released store was kept and handed out again, without which
  // the page check below would prove nothing.
  ASSERT_EQ(again, first);
  // Before anything reads it: a read maps a page in too.
  std::vector<unsigned char> held(pages);
  // mincore fills one byte for each page, and its lowest bit tells whether the page is resident.
  ASSERT_EQ(mincore(again, pages * page, held.data()), 0);
  for (std::size_t i = 0; i < pages; i++) {
    const bool was_written =
        std::any_of(std::begin(written), std::end(written), [&](std::size_t at) { return at / page == i; });
    // Written pages are left out because they may be resident or not; only the untouched ones must
    // be absent.
    if (!was_written) {
      EXPECT_EQ(held[i] & 1, 0) << "page " << i << " of " << pages;
    }
  }
  // Covers the bytes set to 0x5a above too. It has to come after the page check, since these reads
  // touch every page.
  for (std::size_t i = 0; i < kSize; i++) ASSERT_EQ(again[i], 0) << i;

  // One store is kept: a second taken meanwhile is a fresh one, and
  // releasing both unmaps the one not kept.
  auto *second = static_cast<unsigned char *>(qz::zeroed_store<kSize>());
  ASSERT_NE(second, nullptr);
  // The kept store is in use through again, so handing it out here would give two users the same
  // memory.
  EXPECT_NE(second, again);
  EXPECT_TRUE(qz::release_zeroed_store<kSize>(again));
  EXPECT_TRUE(qz::release_zeroed_store<kSize>(second));
}

}  // namespace

}  // namespace test_memory
