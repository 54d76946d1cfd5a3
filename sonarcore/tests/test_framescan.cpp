// The frame scanner slides a header window byte by byte to the next header.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/io/qz_trace.hpp"

namespace test_framescan {

TEST(FrameScan, SlidesToTheNextHeaderAndCountsSkippedBytes) {
  struct Case {
    const char *what;
    std::vector<unsigned char> stream;  // the first 4 bytes fill the window
    bool found;
    long long skipped;
    std::array<unsigned char, 4> window;
  };
  const Case cases[] = {
      {"header in place", {0xAA, 1, 2, 3, 9}, true, 0, {0xAA, 1, 2, 3}},
      {"three bytes of garbage", {7, 7, 7, 0xAA, 1, 2, 3, 9}, true, 3, {0xAA, 1, 2, 3}},
      {"input ends first", {7, 7, 7, 7, 0xAA, 1}, false, 2, {7, 7, 0xAA, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::array<unsigned char, 4> window{};
    std::size_t at = 0;
    for (auto &b : window) b = c.stream[at++];
    const auto r = qz::frame_scan(
        window,
        [&](unsigned char &b) {
          if (at >= c.stream.size()) return false;
          b = c.stream[at++];
          return true;
        },
        [](const std::array<unsigned char, 4> &w) { return w[0] == 0xAA && w[1] == 1; });
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.skipped, c.skipped);
    EXPECT_EQ(window, c.window);
  }
}

TEST(FrameScan, SkipLinePrintsCountsPastAnInt) {
  // Holes of 2 and 4 GB in a large file: the count wrapped through an int
  // came out negative, or as the few bytes past 4 GB.
  struct Case {
    long long skipped;
    const char *line;
  };
  const Case cases[] = {
      {37, "QZF_X skipped 37 bytes between records 1C20:7200 and FFFF:-1\n"},
      {2147483651LL, "QZF_X skipped 2147483651 bytes between records 1C20:7200 and FFFF:-1\n"},
      {4294967301LL, "QZF_X skipped 4294967301 bytes between records 1C20:7200 and FFFF:-1\n"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    qz::trace::skipped_between("QZF_X", c.skipped, 0x1C20u, 7200, 0xFFFFu, -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.line));
  }
}

}  // namespace test_framescan
