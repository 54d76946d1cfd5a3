// View drawing into the test host's GL area, read back from the X server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "gs_xharness.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_gridscope_drawing {

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

struct Image {
  std::vector<unsigned char> rgb;
  const unsigned char *at(int x, int y) const { return &rgb[(static_cast<size_t>(y) * kWidth + x) * 3]; }
  bool white(int x, int y) const {
    const unsigned char *p = at(x, y);
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
  }
  bool black(int x, int y) const {
    const unsigned char *p = at(x, y);
    return p[0] < 60 && p[1] < 60 && p[2] < 60;
  }
};

struct Box {
  int x0 = kWidth, x1 = -1, y0 = kHeight, y1 = -1;
};

Box drawn_box(const Image &image) {
  Box b;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      if (!image.white(x, y)) {
        b.x0 = std::min(b.x0, x);
        b.x1 = std::max(b.x1, x);
        b.y0 = std::min(b.y0, y);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

std::vector<std::string> host_args(std::vector<std::string> extra) {
  std::vector<std::string> args = {gstest::bin_path("gs_host"), "--size",
                                   std::to_string(kWidth) + "x" + std::to_string(kHeight), "--exit-after", "600000"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// Fields of the line of standard output that starts with `key`.
std::string line_of(const std::string &out, const std::string &key) {
  const size_t at = out.find(key);
  if (at == std::string::npos) return {};
  return out.substr(at, out.find('\n', at) - at);
}

class GridscopeDrawing : public gstest::XvfbTest {
 protected:
  // Starts the host, waits for its first frame and captures its GL area.
  bool shoot(const std::vector<std::string> &extra, Image &image, std::string *out = nullptr) {
    gstest::Child host(host_args(extra), x_env());
    if (!host.read_until("ready\n", 120000)) {
      ADD_FAILURE() << host.out();
      return false;
    }
    if (out != nullptr) *out = host.out();
    const std::string area = line_of(host.out(), "widget depth=1");
    unsigned long window = 0;
    const size_t at = area.find("window=");
    if (at == std::string::npos || std::sscanf(area.c_str() + at, "window=%lu", &window) != 1) {
      ADD_FAILURE() << host.out();
      return false;
    }
    return capture_window(window, kWidth, kHeight, image.rgb);
  }
};

TEST_F(GridscopeDrawing, TiltedPlaneWithDefaultBoundsShowsTheMiddleColour) {
  Image image;
  ASSERT_TRUE(shoot({"--synthetic", "plane", "100", "60"}, image));
  // A flat colour range (the default bounds) colours every node with Haxby node 5.
  const unsigned char *centre = image.at(200, 150);
  EXPECT_NEAR(centre[0], 0.804 * 255, 3);
  EXPECT_NEAR(centre[1], 1.000 * 255, 3);
  EXPECT_NEAR(centre[2], 0.635 * 255, 3);
  const struct { int x, y; } margins[] = {{10, 150}, {389, 150}, {200, 10}, {200, 289}};
  for (const auto &m : margins) {
    SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y));
    EXPECT_TRUE(image.white(m.x, m.y));
  }
}

TEST_F(GridscopeDrawing, ResolutionsDifferOnlyNearTheGridEdges) {
  // 600 x 360 nodes: stride 6 at low resolution, 2 at high, 1 at full.
  const std::vector<std::string> grid = {"--synthetic", "plane", "600", "360", "--bounds", "-15100", "14900"};
  auto with = [&](const char *rez) {
    std::vector<std::string> args = grid;
    args.insert(args.end(), {"--rez", rez});
    return args;
  };
  Image full;
  ASSERT_TRUE(shoot(with("full"), full));
  const Box box = drawn_box(full);
  ASSERT_LT(box.x0, box.x1);
  // The coarse lattices stop short of the last nodes by up to two strides.
  const int margin = 2 * 6 * (box.x1 - box.x0 + 1) / 600 + 2;
  for (const char *rez : {"low", "high"}) {
    SCOPED_TRACE(rez);
    Image coarse;
    ASSERT_TRUE(shoot(with(rez), coarse));
    int inner_differences = 0;
    int edge_differences = 0;
    for (int y = 0; y < kHeight; y++) {
      for (int x = 0; x < kWidth; x++) {
        const unsigned char *a = full.at(x, y);
        const unsigned char *b = coarse.at(x, y);
        const int diff = std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
        if (diff <= 3) continue;
        const bool near_edge = x < box.x0 + margin || x > box.x1 - margin || y < box.y0 + margin || y > box.y1 - margin;
        if (near_edge)
          edge_differences++;
        else
          inner_differences++;
      }
    }
    EXPECT_EQ(inner_differences, 0);
    if (std::string(rez) == "low") {
      EXPECT_GT(edge_differences, 0);
    }
  }
}

TEST_F(GridscopeDrawing, GridOfOnlyNoDataIsAllWhite) {
  Image image;
  ASSERT_TRUE(shoot({"--synthetic", "plane", "100", "60", "--nodata", "--contour", "10"}, image));
  const Box box = drawn_box(image);
  EXPECT_EQ(box.x1, -1) << "drawn from " << box.x0 << "," << box.y0 << " to " << box.x1 << "," << box.y1;
}

TEST_F(GridscopeDrawing, ContoursOfAConeLieOnItsCircles) {
  // Cone of 201 x 201 nodes, value -100 - 50000 r (r in degrees from the
  // centre node, 0.001 degree nodes): level L = -500 n lies at
  // r = (-100 - L) / 50000 degrees, that is 10 n - 2 nodes from the centre.
  Image image;
  ASSERT_TRUE(shoot({"--synthetic", "cone", "201", "201", "--contour", "500"}, image));
  // The surface covers columns and rows 0 to 199: its box gives the scales
  // (a degree of latitude is drawn a little shorter than one of longitude).
  Box surface;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++)
      if (!image.white(x, y) && !image.black(x, y)) {
        surface.x0 = std::min(surface.x0, x);
        surface.x1 = std::max(surface.x1, x);
        surface.y0 = std::min(surface.y0, y);
        surface.y1 = std::max(surface.y1, y);
      }
  ASSERT_LT(surface.x0, surface.x1);
  const double pixels_per_column = (surface.x1 - surface.x0 + 1) / 199.0;
  const double pixels_per_row = (surface.y1 - surface.y0 + 1) / 199.0;
  const double pixels_per_node = std::min(pixels_per_column, pixels_per_row);
  const double cx = surface.x0 + 100 * pixels_per_column;
  const double cy = surface.y1 + 1 - 100 * pixels_per_row;
  int black = 0;
  int off_circle = 0;
  std::set<int> rings;
  for (int y = surface.y0 + 2; y < surface.y1 - 2; y++) {
    for (int x = surface.x0 + 2; x < surface.x1 - 2; x++) {
      if (!image.black(x, y)) continue;
      black++;
      const double r_nodes = std::hypot((x + 0.5 - cx) / pixels_per_column, (y + 0.5 - cy) / pixels_per_row);
      const double ring = std::round((r_nodes + 2.0) / 10.0);
      if (ring < 1 || std::fabs(r_nodes - (10.0 * ring - 2.0)) * pixels_per_node > 2.0)
        off_circle++;
      else
        rings.insert(static_cast<int>(ring));
    }
  }
  EXPECT_GT(black, 500);
  EXPECT_EQ(off_circle, 0) << "of " << black << " black pixels";
  // Rings 1 to 9 lie wholly inside the surface.
  for (int ring = 1; ring <= 9; ring++) EXPECT_EQ(rings.count(ring), 1u) << ring;
}

TEST_F(GridscopeDrawing, ContourIntervalsWithoutSensibleLevelsDrawNone) {
  for (const char *interval : {"0", "-500", "1e-9"}) {
    SCOPED_TRACE(interval);
    Image image;
    ASSERT_TRUE(shoot({"--synthetic", "cone", "101", "101", "--contour", interval}, image));
    int black = 0;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) black += image.black(x, y) ? 1 : 0;
    EXPECT_EQ(black, 0);
  }
}

TEST_F(GridscopeDrawing, SoundingsOfASampleGriddedInSwathSpace) {
  Image image;
  std::string out;
  ASSERT_TRUE(shoot(
      {"--soundings", qz::test::testdata("all/em2045_a_y.all"), "58", "--bounds", "-11.7", "-10.6", "--shade", "1"},
      image, &out));
  // Counted by an independent walk of the file's 35 depth datagrams.
  EXPECT_NE(out.find("soundings count=13555 pings=35 depth=10.60..11.70 across=-7.18..7.97\n"), std::string::npos)
      << out;
  std::set<int> colours;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      const unsigned char *p = image.at(x, y);
      colours.insert(p[0] << 16 | p[1] << 8 | p[2]);
    }
  EXPECT_GT(colours.size(), 100u);
  EXPECT_TRUE(image.white(5, 5));
}

// A timeout due at once fires at the first event check of a full drawing of
// 1000 x 1000 nodes.
TEST_F(GridscopeDrawing, InnerRequestCutsAnOuterDrawingShort) {
  const struct {
    const char *scenario;
    const char *expected;
  } cases[] = {
      // The inner low drawing swaps; the outer one neither swaps nor shows "Done." again.
      {"nested", "scenario inner=1 swaps=1 done=1 lastdrawrez=1"},
      // A destroy inside the drawing: no GL call, swap or "Done." on the freed view.
      {"destroy", "scenario inner=1 swaps=0 done=0 lastdrawrez=0"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.scenario);
    gstest::Child host(host_args({"--synthetic", "plane", "1000", "1000", "--scenario", c.scenario}), x_env());
    ASSERT_TRUE(host.read_until("scenario", 120000)) << host.out();
    const gstest::ChildResult result = host.wait(120000);
    EXPECT_EQ(line_of(result.out, "scenario"), c.expected);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
  }
}

TEST_F(GridscopeDrawing, IdleWorkRedrawsAtFullResolutionAfterQuietTicks) {
  gstest::Child host(host_args({"--synthetic", "plane", "300", "200", "--rez", "low", "--background"}), x_env());
  ASSERT_TRUE(host.read_until("drawn rez=3", 120000)) << host.out();
  long coloured = -1;
  long full = -1;
  ASSERT_EQ(std::sscanf(line_of(host.out(), "coloured").c_str(), "coloured ms=%ld", &coloured), 1) << host.out();
  ASSERT_EQ(std::sscanf(line_of(host.out(), "drawn rez=3").c_str(), "drawn rez=3 ms=%ld", &full), 1) << host.out();
  // Twelve quiet ticks of 100 ms after the last batch: never sooner. A
  // loaded machine stretches timers, so later only shows that it came.
  EXPECT_GE(full - coloured, 1150);
  EXPECT_EQ(host.out().find("drawn rez=1"), std::string::npos) << "no drawing between the first and the full one";
}

}  // namespace

}  // namespace test_gridscope_drawing
