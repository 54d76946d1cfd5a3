/*
 * Tests the mcbuf ring buffer through its public calls and, in places, its fields. The fixture
 * gives each of its tests a new 16-byte buffer and a known source pattern, so expected contents
 * follow from offsets into src. The limit and thread tests make their own buffers, because they
 * need a huge capacity and an odd one. Where a call must print a message, stderr is captured
 * around that call alone, and each capture is closed before the next starts.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "bedmatch/mcbuf.h"

namespace test_mcbuf {

namespace {

struct BufFixture : ::testing::Test {
  mcbuf *cb = mcbuf_new(16);
  // -99 is a marker: a test that still finds it knows the call did not write a status.
  int status = -99;
  uint8_t src[32];
  uint8_t dest[32] = {};
  void SetUp() override {
    ASSERT_NE(cb, nullptr);
    // src holds 0x20 to 0x3F, so none of its bytes is zero and a cleared byte cannot be mistaken
    // for copied data.
    std::iota(std::begin(src), std::end(src), uint8_t{0x20});
  }
  void TearDown() override { mcbuf_destroy(&cb); }
};

}  // namespace

TEST(McbufSelfTest, PrintsStagesAndPasses) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(mcbuf_test(), 0);
  std::string out = testing::internal::GetCapturedStderr();
  size_t start = out.find("test start:\n");
  size_t end = out.find("test end:\n");
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(start, end);
  // The capacity of 16 is expected in hexadecimal and in decimal.
  EXPECT_NE(out.find("     [capacity  x10/16]\n"), std::string::npos) << out;
  EXPECT_NE(out.find("     [space    "
                     "        16]\n"),
            std::string::npos)
      << out;
}

TEST_F(BufFixture, ExactReadEmptiesAndClearsStorage) {
  // Fill every storage byte once, across the end, then read exactly what is held.
  ASSERT_EQ(mcbuf_write(cb, src, 9, MCB_NOFLAGS, &status), 9);
  ASSERT_EQ(mcbuf_read(cb, dest, 9, MCB_NOFLAGS, &status), 9);
  ASSERT_EQ(mcbuf_write(cb, src, 16, MCB_NOFLAGS, &status), 16);
  ASSERT_EQ(mcbuf_read(cb, dest, 16, MCB_NOFLAGS, &status), 16);
  EXPECT_EQ(status, MCB_OK);
  EXPECT_EQ(mcbuf_available(cb), 0u);
  for (uint32_t i = 0; i < cb->capacity; i++) EXPECT_EQ(cb->data[i], 0) << i;
  EXPECT_EQ(0, memcmp(dest, src, 16));
}

TEST_F(BufFixture, ExactFillThenFullEvenWithPartialFlag) {
  EXPECT_EQ(mcbuf_write(cb, src, 16, MCB_NOFLAGS, &status), 16);
  EXPECT_EQ(status, MCB_OK);
  // A partial write into a full buffer has nothing to move and must report -1 with MCB_FULL, not a
  // count of 0.
  EXPECT_EQ(mcbuf_write(cb, src, 1, MCB_PARTIAL, &status), -1);
  EXPECT_EQ(status, MCB_FULL);
}

TEST_F(BufFixture, WrapAroundKeepsOrder) {
  ASSERT_EQ(mcbuf_write(cb, src, 12, MCB_NOFLAGS, &status), 12);
  // Two bytes stay behind, so the next 14 fill the buffer exactly: 4 go at offsets 12 to 15 and 10
  // at the start.
  ASSERT_EQ(mcbuf_read(cb, dest, 10, MCB_NOFLAGS, &status), 10);
  ASSERT_EQ(mcbuf_write(cb, src + 12, 14, MCB_NOFLAGS, &status), 14);  // crosses the end
  uint8_t out[16] = {};
  ASSERT_EQ(mcbuf_read(cb, out, 16, MCB_NOFLAGS, &status), 16);
  // The first two bytes out are src[10] and src[11], left from the first write; the other 14 are
  // src[12] to src[25].
  EXPECT_EQ(0, memcmp(out, src + 10, 16));
}

TEST_F(BufFixture, BadArgumentsLeaveStatusAlone) {
  struct Case {
    const char *what;
    int32_t (*op)(mcbuf *, uint8_t *, int *);
  };
  // The lambdas capture nothing, so they convert to plain function pointers and one loop can run
  // both reads and writes.
  const Case cases[] = {
      {"write len 0", [](mcbuf *b, uint8_t *p, int *s) { return mcbuf_write(b, p, 0, 0, s); }},
      {"read len 0", [](mcbuf *b, uint8_t *p, int *s) { return mcbuf_read(b, p, 0, 0, s); }},
      {"write null src", [](mcbuf *b, uint8_t *, int *s) { return mcbuf_write(b, nullptr, 4, 0, s); }},
      {"read null buf", [](mcbuf *, uint8_t *p, int *s) { return mcbuf_read(nullptr, p, 4, 0, s); }},
  };
  for (const Case &c : cases) {
    status = -99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.op(cb, dest, &status), -1) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid argument\n") << c.what;
    EXPECT_EQ(status, -99) << c.what;
  }
}

// The count comes back as a signed 32-bit value: a move of more bytes than
// it can report is refused whole, with or without the partial flag. Neither
// the storage nor the caller's pages are touched by a refusal.
TEST(McbufLimits, MovesPastTheSignedCountAreRefused) {
  // This is 2^31 + 8, which is 9 more than the largest signed 32-bit value. The buffer is made 8
  // bytes larger still, so lack of room cannot be the reason for the refusal.
  constexpr uint32_t kLen = 0x80000008u;
  mcbuf *cb = mcbuf_new(kLen + 8);
  ASSERT_NE(cb, nullptr);
  ASSERT_NE(cb->data, nullptr);
  // MAP_NORESERVE asks for the address range without reserving swap for it. The pages cost memory
  // only if they are touched, which a refused move does not do.
  void *pages = mmap(nullptr, kLen, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto *bytes = static_cast<uint8_t *>(pages);
  for (uint32_t flags : {MCB_NOFLAGS, MCB_PARTIAL}) {
    SCOPED_TRACE(flags);
    int status = -99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mcbuf_write(cb, bytes, kLen, flags, &status), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid argument\n");
    EXPECT_EQ(status, -99);
    EXPECT_EQ(mcbuf_available(cb), 0u);
  }
  // As if that many bytes were held.
  cb->size = kLen;
  cb->pwrite = cb->data + kLen;
  for (uint32_t flags : {MCB_NOFLAGS, MCB_PARTIAL}) {
    SCOPED_TRACE(flags);
    int status = -99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(mcbuf_read(cb, bytes, kLen, flags, &status), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid argument\n");
    EXPECT_EQ(status, -99);
    EXPECT_EQ(mcbuf_available(cb), kLen);
  }
  munmap(pages, kLen);
  mcbuf_destroy(&cb);
}

TEST(McbufThreads, OneWriterOneReaderNoLossInOrder) {
  constexpr uint32_t kTotal = 200000;
  mcbuf *cb = mcbuf_new(61);  // odd capacity so chunks straddle the end
  ASSERT_NE(cb, nullptr);
  std::vector<uint8_t> received;
  received.reserve(kTotal);

  std::thread writer([cb] {
    uint32_t sent = 0;
    uint8_t chunk[23];
    // The time limits on both sides turn a stalled buffer into a failed size check instead of a
    // test that hangs.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sent < kTotal && std::chrono::steady_clock::now() < deadline) {
      uint32_t n = std::min<uint32_t>(sizeof chunk, kTotal - sent);
      // Each value follows from its position in the stream (3, 10, 17 and so on, modulo 256).
      // After a partial write, say 15 of 23 bytes, the next chunk is rebuilt from sent + 15, so
      // nothing is skipped or repeated.
      for (uint32_t i = 0; i < n; i++) chunk[i] = static_cast<uint8_t>((sent + i) * 7 + 3);
      int st = -1;
      int32_t wrote = mcbuf_write(cb, chunk, n, MCB_PARTIAL, &st);
      if (wrote > 0)
        sent += static_cast<uint32_t>(wrote);
      else
        std::this_thread::yield();
    }
  });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  uint8_t buf[17];
  while (received.size() < kTotal && std::chrono::steady_clock::now() < deadline) {
    int st = -1;
    int32_t got = mcbuf_read(cb, buf, sizeof buf, MCB_PARTIAL, &st);
    if (got > 0)
      received.insert(received.end(), buf, buf + got);
    else
      std::this_thread::yield();
  }
  // Join before the assertion below: a failed ASSERT returns at once, and destroying a thread that
  // is still joinable ends the program.
  writer.join();
  ASSERT_EQ(received.size(), kTotal);
  for (uint32_t i = 0; i < kTotal; i++) ASSERT_EQ(received[i], static_cast<uint8_t>(i * 7 + 3)) << "at byte " << i;
  EXPECT_EQ(mcbuf_available(cb), 0u);
  mcbuf_destroy(&cb);
  // Destroy takes the address of the pointer and must set it to null.
  EXPECT_EQ(cb, nullptr);
}

}  // namespace test_mcbuf
