// 7k frame layouts, checksum, transaction ids, time stamps and hex dumps.
#include "bedmatch/r7k.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace test_r7k_frames {

namespace {

// Copies an object's memory so that a mismatch is reported as a comparison of whole byte vectors.
std::vector<uint8_t> bytes_of(const void *p, size_t n) {
  const auto *b = static_cast<const uint8_t *>(p);
  return {b, b + n};
}

TEST(R7kFrames, NewNetworkFrameSerialisesToWireBytes) {
  r7k_nf *nf = r7k_nf_new();
  ASSERT_NE(nf, nullptr);
  // Little-endian fields: 0x24 is the 36-byte length of the network frame, and 58 1B further on is
  // 0x1B58, the default device id 7000. The pieces add up to 12 + 12 + 4 + 4 + 4 = 36 bytes, so
  // padding in the struct would fail the comparison.
  std::vector<uint8_t> want = {0x05, 0x00, 0x24, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
  want.insert(want.end(), 12, 0x00);
  want.insert(want.end(), {0x58, 0x1B, 0x00, 0x00});
  want.insert(want.end(), 4, 0x00);
  want.insert(want.end(), {0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(bytes_of(nf, sizeof(*nf)), want);
  r7k_nf_destroy(&nf);
  EXPECT_EQ(nf, nullptr);
}

TEST(R7kFrames, NewRecordFrameHeaderSerialisesToWireBytes) {
  r7k_drf *drf = r7k_drf_new();
  ASSERT_NE(drf, nullptr);
  // Starts as zeros, so each byte not set below is also checked to be zero in a new header.
  std::vector<uint8_t> want(64, 0);
  // Data offset 60 counts from the sync pattern: record data at byte 64.
  const uint8_t head[] = {0x05, 0x00, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00};
  std::memcpy(want.data(), head, sizeof(head));
  want[30] = 0x01;
  // 58 1B is 7000 with the low byte first.
  want[36] = 0x58;
  want[37] = 0x1B;
  want[42] = 0x01;
  want[48] = 0x01;
  EXPECT_EQ(bytes_of(drf, sizeof(*drf)), want);
  r7k_drf_destroy(&drf);
}

TEST(R7kFrames, InitKeepsSizesAndResetsTheRest) {
  r7k_nf *nf = nullptr;
  // Given a null frame pointer, init allocates the frame; given an existing one, it resets that
  // frame.
  ASSERT_NE(r7k_nf_init(&nf, false), nullptr);
  nf->packet_size = 140;
  nf->total_size = 104;
  nf->tx_id = 9;
  nf->dest_dev_id = 1;
  // With false, the two size fields survive while the transaction id goes back to 0 and the
  // destination to 7000. With true, the sizes are cleared as well.
  r7k_nf_init(&nf, false);
  EXPECT_EQ(nf->packet_size, 140u);
  EXPECT_EQ(nf->total_size, 104u);
  EXPECT_EQ(nf->tx_id, 0u);
  EXPECT_EQ(nf->dest_dev_id, 7000u);
  r7k_nf_init(&nf, true);
  EXPECT_EQ(nf->packet_size, 0u);
  EXPECT_EQ(r7k_nf_init(nullptr, true), nullptr);
  r7k_nf_destroy(&nf);

  r7k_drf *drf = r7k_drf_new();
  drf->size = 100;
  drf->record_type_id = 7006;
  drf->flags = 0;
  // For a record frame, false keeps the record type as well as the size, but flags still returns
  // to 1.
  r7k_drf_init(drf, false);
  EXPECT_EQ(drf->size, 100u);
  EXPECT_EQ(drf->record_type_id, 7006u);
  EXPECT_EQ(drf->flags, 1u);
  r7k_drf_init(drf, true);
  EXPECT_EQ(drf->size, 0u);
  EXPECT_EQ(drf->record_type_id, 0u);
  r7k_drf_destroy(&drf);
}

TEST(R7kFrames, ChecksumIsAByteSum) {
  const std::vector<uint8_t> ff(200, 0xFF);
  // 200 x 255 = 51000, so the sum must be held in more than a byte and the data read as unsigned.
  EXPECT_EQ(r7k_checksum(ff.data(), 200), 51000u);
  EXPECT_EQ(r7k_checksum(ff.data(), 0), 0u);
  EXPECT_EQ(r7k_checksum(ff.data(), 1), 0xFFu);
  EXPECT_EQ(r7k_checksum(nullptr, 10), 0u);

  // The stored checksum is read from the last four bytes of the frame.
  std::vector<uint8_t> frame(72, 0);
  auto *drf = reinterpret_cast<r7k_drf *>(frame.data());
  r7k_drf_init(drf, true);
  // 64 header bytes, 4 of data and 4 of checksum. The size must be set before the checksum is
  // fetched, because it tells where the last four bytes are: 72 - 4 = 68.
  drf->size = 72;
  const uint32_t sum = r7k_checksum(frame.data(), 68);
  std::memcpy(frame.data() + 68, &sum, 4);
  EXPECT_EQ(r7k_drf_get_checksum(drf), sum);
  EXPECT_EQ(r7k_drf_get_checksum(nullptr), 0u);
}

TEST(R7kFrames, TransactionIdStartsAtOneAndWraps) {
  // The counter is process-wide and other tests draw from it, so its start
  // is seen in a fresh process (the threadsafe style starts one).
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports the first id through its exit status. _Exit ends it at once, without running
  // exit handlers or static destructors.
  EXPECT_EXIT(std::_Exit(r7k_txid() == 1 ? 0 : 1), ::testing::ExitedWithCode(0), "");
  // From wherever it stands, a full cycle of steps of one passes 65535 -> 0.
  uint16_t last = r7k_txid();
  int wraps = 0;
  // 65536 steps visit each 16-bit value once, so wherever the counter starts, exactly one step
  // goes from 65535 to 0.
  for (int i = 0; i < 65536; i++) {
    const uint16_t next = r7k_txid();
    // The cast brings the sum back to 16 bits; without it the expected value after 65535 would be
    // 65536.
    ASSERT_EQ(next, static_cast<uint16_t>(last + 1)) << "after " << last;
    if (last == 65535u) wraps++;
    last = next;
  }
  EXPECT_EQ(wraps, 1);
}

// Converting 7k times must not depend on the process time zone.
class R7kTimeZone : public ::testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    const char *old = getenv("TZ");
    had_tz_ = old != nullptr;
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    if (had_tz_) old_tz_ = old;
    setenv("TZ", GetParam(), 1);
    // Makes the C library pick up the changed variable before the test body runs.
    tzset();
  }
  void TearDown() override {
    // A variable that was absent is removed again, since an empty TZ does not mean the same as an
    // unset one.
    if (had_tz_)
      setenv("TZ", old_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool had_tz_ = false;
  std::string old_tz_;
};

TEST_P(R7kTimeZone, TimeConversionIsUtc) {
  struct Case {
    r7k_time t;
    double want;
  };
  // Fields are year, day of the year from 1, seconds, hours and minutes. Day 60 of 2024 is 59 full
  // days after 1 January: 1704067200 + 59 x 86400 + 23 x 3600 + 59 x 60 = 1709251140. The
  // fractions used are exact in a float, so they add no rounding.
  const Case cases[] = {
      {{2026, 1, 0.0f, 0, 0}, 1767225600.0},       // 2026-01-01T00:00:00Z
      {{2026, 1, 12.25f, 0, 0}, 1767225612.25},    // fraction kept
      {{2024, 60, 0.0f, 23, 59}, 1709251140.0},    // 2024-02-29T23:59:00Z, leap day
      {{2026, 182, 59.5f, 13, 45}, 1782913559.5},  // 2026-07-01T13:45:59.5Z, summer time elsewhere
      {{1970, 1, 0.0f, 0, 0}, 0.0},
  };
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(r7k_7ktime2d(&c.t), c.want) << c.t.year << "/" << c.t.day;
  EXPECT_EQ(r7k_7ktime2d(nullptr), 0.0);

  // The current time is taken in UTC: converting it back lands on now.
  r7k_time now{};
  // Read before and after the call so that a second ticking over in between does not fail the
  // test. A conversion through local time would miss this window by hours in the shifted zones.
  const time_t before = time(nullptr);
  r7k_update_time(&now);
  const time_t after = time(nullptr);
  const double back = r7k_7ktime2d(&now);
  EXPECT_GE(back, static_cast<double>(before));
  EXPECT_LE(back, static_cast<double>(after));
  r7k_update_time(nullptr);
}

// The named zones need the system's time zone data; the last two are POSIX rules that work without
// it. POSIX offsets count westwards, so <-11>11 is eleven hours behind UTC and <+14>-14 is
// fourteen ahead.
INSTANTIATE_TEST_SUITE_P(Zones, R7kTimeZone,
                         ::testing::Values("UTC", "Pacific/Kiritimati", "America/Anchorage", "<-11>11", "<+14>-14"));

TEST(R7kFrames, HexDumpPadsTheLastLine) {
  std::vector<uint8_t> data(36);
  for (size_t i = 0; i < data.size(); i++) data[i] = static_cast<uint8_t>(i);
  testing::internal::CaptureStderr();
  r7k_hex_show(data.data(), 36, 16, true, 2);
  // A zero length or zero columns prints nothing, so the captured text is that of the first call
  // alone. Its offsets are decimal, 0016 and 0032, and the 4-byte last row is padded by 12 x 3 =
  // 36 spaces.
  r7k_hex_show(data.data(), 0, 16, true, 2);
  r7k_hex_show(data.data(), 36, 0, true, 2);
  const std::string out = testing::internal::GetCapturedStderr();
  const std::string want =
      "  0000 [ 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ]\n"
      "  0016 [ 10 11 12 13 14 15 16 17 18 19 1a 1b 1c 1d 1e 1f ]\n"
      "  0032 [ 20 21 22 23" +
      std::string(36, ' ') + " ]\n";
  EXPECT_EQ(out, want);
}

TEST(R7kFrames, ShowPrintsOneBracketedLinePerField) {
  r7k_nf *nf = r7k_nf_new();
  r7k_drf *drf = r7k_drf_new();
  testing::internal::CaptureStderr();
  // The last argument is the indent: three spaces before the network frame's lines, none before
  // the record frame's.
  r7k_nf_show(nf, true, 3);
  r7k_drf_show(drf, true, 0);
  r7k_nf_show(nullptr, true, 3);
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_NE(out.find("   [dest_dev_id            7000]\n"), std::string::npos);
  EXPECT_NE(out.find("[sync_pattern             0xffff]\n"), std::string::npos);
  EXPECT_NE(out.find("[_7ktime   00 000 00:00:00.000]\n"), std::string::npos);
  r7k_nf_destroy(&nf);
  r7k_drf_destroy(&drf);
}

}  // namespace

}  // namespace test_r7k_frames
