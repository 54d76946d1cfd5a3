// The test host under a private X server: widget dump and cleared GL area.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "gs_xharness.hpp"

namespace test_gridscope_host {

namespace {

struct WidgetLine {
  std::string name;
  std::string widget_class;
  int managed = 0;
  unsigned long window = 0;
  int width = 0;
  int height = 0;
};

// Picks the widget lines out of the host's output and skips all others. Depth and position are
// read to check the line's form but not kept.
std::vector<WidgetLine> parse_dump(const std::string &out) {
  std::vector<WidgetLine> widgets;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    // Searching backwards from position 0 can match only at the start of the line, so this is a
    // prefix test.
    if (line.rfind("widget ", 0) != 0) continue;
    WidgetLine w;
    char name[256] = {};
    char widget_class[256] = {};
    int depth = 0;
    int x = 0;
    int y = 0;
    // All nine fields must convert, so a line cut short is dropped instead of giving a half-filled
    // record. The width of 255 leaves room for the terminator in the 256-byte buffers.
    if (std::sscanf(line.c_str(), "widget depth=%d name=%255s class=%255s managed=%d window=%lu geometry=%dx%d+%d+%d",
                    &depth, name, widget_class, &w.managed, &w.window, &w.width, &w.height, &x, &y) == 9) {
      w.name = name;
      w.widget_class = widget_class;
      widgets.push_back(w);
    }
  }
  return widgets;
}

class GridscopeHost : public gstest::XvfbTest {};

TEST_F(GridscopeHost, DumpListsTheGlAreaAndItShowsTheClearColour) {
  // The exit delay of 600000 outlasts the 120000 wait for "ready", so the window is still there
  // when it is captured.
  gstest::Child host({gstest::bin_path("gs_host"), "--clear", "3366cc", "--size", "320x240", "--exit-after", "600000"},
                     x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  const std::vector<WidgetLine> widgets = parse_dump(host.out());
  const WidgetLine *area = nullptr;
  // The loop does not stop at a match, so the last drawing area listed wins. The pointer refers
  // into widgets, which must not change afterwards.
  for (const WidgetLine &w : widgets)
    if (w.widget_class == "GLwMDrawingArea") area = &w;
  ASSERT_NE(area, nullptr) << host.out();
  EXPECT_EQ(area->managed, 1);
  ASSERT_NE(area->window, 0u);
  EXPECT_EQ(area->width, 320);
  EXPECT_EQ(area->height, 240);

  std::vector<unsigned char> rgb;
  ASSERT_TRUE(capture_window(area->window, area->width, area->height, rgb));
  // The centre and two opposite corners, each a few pixels inside the edge, show that the clear
  // reached the whole area.
  const struct { int x, y; } probes[] = {{160, 120}, {5, 5}, {314, 234}};
  for (const auto &p : probes) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    // Rows are packed at three bytes a pixel: probe (5, 5) starts at (5 * 320 + 5) * 3 = 4815.
    const size_t i = (static_cast<size_t>(p.y) * area->width + p.x) * 3;
    EXPECT_EQ(rgb[i], 0x33);
    EXPECT_EQ(rgb[i + 1], 0x66);
    EXPECT_EQ(rgb[i + 2], 0xcc);
  }
}

TEST_F(GridscopeHost, ExitsOnTimeAndRefusesBadArguments) {
  const gstest::ChildResult timed =
      gstest::run_child({gstest::bin_path("gs_host"), "--exit-after", "300"}, x_env(), 120000);
  EXPECT_FALSE(timed.timed_out);
  EXPECT_EQ(timed.exit_status, 0) << timed.err;
  // One digit short, letters that are not hexadecimal, and one digit too many; each must give exit
  // status 1.
  for (const char *colour : {"12345", "zz0000", "1234567"}) {
    SCOPED_TRACE(colour);
    const gstest::ChildResult bad = gstest::run_child({gstest::bin_path("gs_host"), "--clear", colour}, x_env(), 120000);
    EXPECT_EQ(bad.exit_status, 1);
  }
}

}  // namespace

}  // namespace test_gridscope_host
