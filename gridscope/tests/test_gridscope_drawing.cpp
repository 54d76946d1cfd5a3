// View drawing into the test host's GL area, read back from the X server.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gs_xharness.hpp"

namespace {

class GridscopeDrawing : public gstest::XvfbTest {};

TEST_F(GridscopeDrawing, TiltedPlaneWithDefaultBoundsShowsTheMiddleColour) {
  gstest::Child host(
      {gstest::bin_path("gs_host"), "--synthetic", "plane", "100", "60", "--size", "400x300", "--exit-after", "10000"},
      x_env());
  ASSERT_TRUE(host.read_until("ready\n", 20000)) << host.out();
  const size_t at = host.out().find("class=GLwMDrawingArea");
  ASSERT_NE(at, std::string::npos);
  unsigned long window = 0;
  ASSERT_EQ(std::sscanf(host.out().c_str() + at, "class=GLwMDrawingArea managed=1 window=%lu", &window), 1);
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(capture_window(window, 400, 300, rgb));
  auto pixel = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * 400 + x) * 3]; };
  // A flat colour range (the default bounds) colours every node with Haxby node 5.
  const unsigned char *centre = pixel(200, 150);
  EXPECT_NEAR(centre[0], 0.804 * 255, 3);
  EXPECT_NEAR(centre[1], 1.000 * 255, 3);
  EXPECT_NEAR(centre[2], 0.635 * 255, 3);
  const struct { int x, y; } margins[] = {{10, 150}, {389, 150}, {200, 10}, {200, 289}};
  for (const auto &m : margins) {
    SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y));
    const unsigned char *p = pixel(m.x, m.y);
    EXPECT_EQ(p[0], 255);
    EXPECT_EQ(p[1], 255);
    EXPECT_EQ(p[2], 255);
  }
}

}  // namespace
