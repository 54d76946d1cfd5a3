// Sites under the mouse: real pointer input (xdotool) on an open view in
// the site mouse mode, the state checked in this process.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_overlay.h"
#include "gs_overlayview.hpp"
#include "sonarcore/qz_status.h"

namespace test_gridscope_site_mouse {

namespace {

constexpr int kSiteMouseMode = 5;

class GridscopeSiteMouse : public gstest::OverlayViewTest {
 protected:
  void SetUp() override {
    OverlayViewTest::SetUp();
    view_ = open_view(0, 400, 300);
    ASSERT_LT(view_, static_cast<size_t>(GRIDSCOPE_NVIEWS));
    gridscope_views[view_].data.mouse_mode = kSiteMouseMode;
    // Six sites along the middle row of the grid, 0.03 degrees apart.
    std::vector<double> lon, lat, topo;
    for (int k = 0; k < 6; k++) {
      lon.push_back(10.02 + 0.03 * k);
      lat.push_back(40.045);
      topo.push_back(-100.0);
    }
    std::vector<int> colour(6, 6), size(6, 1);
    std::vector<char> names(6 * GRIDSCOPE_TEXT_LENGTH, '\0');
    for (int k = 0; k < 6; k++) std::snprintf(&names[k * GRIDSCOPE_TEXT_LENGTH], 16, "node %d", k);
    int error = 0;
    testing::internal::CaptureStderr();
    ASSERT_EQ(gridscope_addsites(0, view_, 6, lon.data(), lat.data(), topo.data(), colour.data(), size.data(),
                                 names.data(), &error),
              QZ_SUCCESS);
    testing::internal::GetCapturedStderr();
    pump(50);
    bells();
  }

  // Where a site is drawn, in window pixels from the top left of the area.
  std::pair<int, int> pixel_of(int site) const {
    const gridscope_pointw &p = gridscope_shared_record.sites[site].point;
    const auto [x, y] = window_of(view_, p.xdisplay[view_], p.ydisplay[view_]);
    return {static_cast<int>(std::lround(x)), gridscope_views[view_].data.height - static_cast<int>(std::lround(y))};
  }

  // The longitude and latitude under a pixel of the flat view, from its
  // orthographic window, scale and origin.
  std::pair<double, double> lonlat_of(int x, int y) const {
    const gridscope_view &v = gridscope_views[view_];
    const double xd = v.left + (x + 0.5) * (v.right - v.left) / v.data.width - v.pan2d_x;
    const double yd = v.bottom + (v.data.height - y - 0.5) * (v.top - v.bottom) / v.data.height - v.pan2d_y;
    return {(xd / v.scale + v.xorigin) * v.mtodeglon, (yd / v.scale + v.yorigin) * v.mtodeglat};
  }

  // Runs xdotool on the drawing area: "move x y", "down b", "up b", "click b".
  void input(const std::vector<std::string> &steps) {
    const gridscope_view &v = gridscope_views[view_];
    const std::string window = std::to_string(XtWindow(v.glwmda));
    std::vector<std::string> argv = {"/usr/bin/xdotool"};
    for (const std::string &step : steps) {
      const size_t space = step.find(' ');
      const std::string verb = step.substr(0, space);
      const std::string rest = step.substr(space + 1);
      if (verb == "move") {
        const size_t gap = rest.find(' ');
        argv.insert(argv.end(), {"mousemove", "--sync", "--window", window, rest.substr(0, gap), rest.substr(gap + 1)});
      } else if (verb == "down") {
        argv.insert(argv.end(), {"mousedown", rest});
      } else if (verb == "up") {
        argv.insert(argv.end(), {"mouseup", rest});
      } else {
        argv.insert(argv.end(), {"click", rest});
      }
      argv.push_back("sleep");
      argv.push_back("0.05");
    }
    const gstest::ChildResult r = gstest::run_child(argv, x_env(), 120000);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    drain(200);
  }

  std::string move_to(std::pair<int, int> p) const {
    return "move " + std::to_string(p.first) + " " + std::to_string(p.second);
  }

  size_t view_ = GRIDSCOPE_NVIEWS;
};

TEST_F(GridscopeSiteMouse, EditWithTheThreeButtons) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  ASSERT_EQ(gridscope_enableeditsites(0, view_, &error), QZ_SUCCESS);

  // A middle click with nothing selected adds "Site 6" at the node under the pointer.
  const std::pair<int, int> free_pixel = {pixel_of(1).first, pixel_of(1).second - 60};
  input({move_to(free_pixel), "click 2"});
  ASSERT_EQ(s.nsite, 7);
  EXPECT_STREQ(s.sites[6].name, "Site 6");
  EXPECT_EQ(s.site_selected, 6);
  const auto [lon, lat] = lonlat_of(free_pixel.first, free_pixel.second);
  EXPECT_NEAR(s.sites[6].point.xlon, lon, 0.011);
  EXPECT_NEAR(s.sites[6].point.ylat, lat, 0.011);
  EXPECT_EQ(bells(), 0);

  // With site 3 selected a middle click inserts at 4, named after the count.
  s.site_selected = 3;
  input({move_to({free_pixel.first + 80, free_pixel.second}), "click 2"});
  ASSERT_EQ(s.nsite, 8);
  EXPECT_STREQ(s.sites[4].name, "Site 7");
  EXPECT_STREQ(s.sites[5].name, "node 4");
  EXPECT_EQ(s.site_selected, 4);

  // A left drag moves the selected site to the release pixel's position.
  const std::pair<int, int> from = pixel_of(2);
  const std::pair<int, int> to = {from.first + 30, from.second + 40};
  input({move_to(from), "down 1", move_to({from.first + 10, from.second + 15}), move_to(to), "up 1"});
  EXPECT_EQ(s.site_selected, 2);
  const auto [tlon, tlat] = lonlat_of(to.first, to.second);
  EXPECT_NEAR(s.sites[2].point.xlon, tlon, 0.011);
  EXPECT_NEAR(s.sites[2].point.ylat, tlat, 0.011);
  EXPECT_EQ(bells(), 0);

  // A right click on another site rings once and keeps both.
  input({move_to(pixel_of(0)), "click 3"});
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(s.nsite, 8);
  EXPECT_EQ(s.site_selected, 2);
  // On the selected site it deletes it.
  input({move_to(pixel_of(2)), "click 3"});
  EXPECT_EQ(bells(), 0);
  EXPECT_EQ(s.nsite, 7);
  EXPECT_EQ(s.site_selected, -1);
  EXPECT_STREQ(s.sites[2].name, "node 3");

  // With sites off a left click rings and clears the selection.
  s.site_selected = 1;
  s.site_mode = 0;
  input({move_to(pixel_of(1)), "click 1"});
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(s.site_selected, -1);
}

}  // namespace

}  // namespace test_gridscope_site_mouse
