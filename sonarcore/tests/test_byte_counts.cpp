// The descriptor's byte counters are ints: reading on past 2 GB of a file
// carries them on modulo 2^32, never into an overflow, and every record is
// read as before. The counters are set just short of the largest int
// rather than reading gigabytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <string>

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_byte_counts {

namespace fs = std::filesystem;

namespace {

struct Row {
  int format;
  const char *sample;  // under the repository root
};

constexpr Row kRows[] = {
    {QZF_SBSIOMRG, "fuzz/corpus/format11/records.sb"},
    {QZF_SBSIOSWB, "fuzz/corpus/format16/records.sb"},
    {QZF_SBIFREMR, "fuzz/corpus/format17/records.txt"},
    {QZF_HSUNKNWN, "fuzz/corpus/format26/comment-survey.txt"},
    {QZF_SB2100RW, "fuzz/corpus/format41/records.mb41"},
    {QZF_SB2100B1, "fuzz/corpus/format42/records.mb42"},
    {QZF_EM12IFRM, "fuzz/corpus/format53/comments-pings.SO"},
    {QZF_EM12DARW, "fuzz/corpus/format54/comment-pings-unknown.em12"},
    {QZF_EM300RAW, "fuzz/corpus/format56/model300-pings-be.all"},
    {QZF_RESON7KR, "fuzz/corpus/format88/format88-beam-widthless-samples-loop.s7k"},
    {QZF_GSFGENMB, "testdata/gsf/gsf3_06_4pings.gsf"},
};

struct Outcome {
  int records = 0;
  uint32_t counted = 0;  // bytes the main file's counter moved on by
};

// Reads every record, the counters first set to `start` when it is given.
Outcome read_all(const std::string &path, int format, const int *start) {
  Outcome out;
  void *ptr = qz::test::open_unbounded(path, format);
  if (ptr == nullptr) return out;
  auto *d = static_cast<qz_io_descriptor *>(ptr);
  if (start != nullptr)
    for (int *counter : {&d->file_bytes_read, &d->file2_bytes_read, &d->file3_bytes_read, &d->file_record_pos})
      *counter = *start;
  const auto from = static_cast<uint32_t>(d->file_bytes_read);
  int error = 0;
  for (int guard = 0; guard < 100000; guard++) {
    int kind = 0;
    error = 0;
    if (qz_read_ping(0, ptr, d->own_store, &kind, &error) == QZ_SUCCESS) {
      out.records++;
      continue;
    }
    if (error > 0) break;
  }
  out.counted = static_cast<uint32_t>(d->file_bytes_read) - from;
  qz_close(0, &ptr, &error);
  return out;
}

}  // namespace

TEST(ByteCounts, CountersPastTheLargestIntGoOnModuloTwoToThe32) {
  constexpr int kStart = INT_MAX - 2;
  for (const Row &row : kRows) {
    const std::string path = (fs::path(QZ_SOURCE_DIR) / row.sample).string();
    SCOPED_TRACE(std::string(row.sample) + " format " + std::to_string(row.format));
    QZ_REQUIRE_FILE(path);
    testing::internal::CaptureStderr();
    const Outcome plain = read_all(path, row.format, nullptr);
    const Outcome late = read_all(path, row.format, &kStart);
    testing::internal::GetCapturedStderr();
    EXPECT_GT(plain.records, 0);
    EXPECT_EQ(late.records, plain.records);
    EXPECT_GT(plain.counted, 2u) << "the counter passes the largest int";
    EXPECT_EQ(late.counted, plain.counted);
  }
}

}  // namespace test_byte_counts
