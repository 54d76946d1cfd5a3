// The frame scanner slides a header window byte by byte to the next header.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sonarcore/io/qz_framescan.hpp"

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

}  // namespace test_framescan
