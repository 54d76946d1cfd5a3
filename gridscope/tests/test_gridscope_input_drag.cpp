// Real pointer drags and keys (xdotool) on the drawing area of the test
// host's view window, each checked in the host's report of the view.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gs_hostgrid.hpp"
#include "gs_xharness.hpp"

namespace test_gridscope_input_drag {

namespace {

// Sends real pointer and key input to a separate host process on a virtual X display and checks
// the view through the text the host prints. start() launches the host for one Config and finds
// the drawing area on the display. Each matching case then takes a report, runs xdotool, polls
// until the expected input shows up, and compares the reports from before and after. Cases of one
// Config share a host and run in table order, so zoom, pans and picks carry over from one to the
// next.
constexpr double kE = 2.718281828459045;
constexpr int kTarget = 0;  // cursor indices of the view
constexpr int kFleur = 3;

using Report = std::map<std::string, std::string>;

// A missing key gives NaN, so that EXPECT_NEAR and EXPECT_EQ on it fail instead of passing by
// chance on a default such as 0.
double num(const Report &r, const std::string &key) {
  const auto it = r.find(key);
  return it == r.end() ? std::nan("") : std::stod(it->second);
}

// key=value words of the first line starting with `head` in `block`.
Report line_of(const std::string &block, const std::string &head) {
  return gstest::fields_after(block, head);
}

// The text of a widget of the block's dump.
std::string text_of(const std::string &block, const std::string &name) {
  const size_t at = block.find(" name=" + name + " ");
  if (at == std::string::npos) return "?";
  // The text must begin before the end of the widget's own line, or a widget without one would be
  // given the text of a later widget. It runs to the line end and may hold spaces; 6 is the length
  // of " text=".
  const size_t t = block.find(" text=", at);
  const size_t end = block.find('\n', at);
  return t < end ? block.substr(t + 6, end - t - 6) : "?";
}

// The notify count of a pick type from the report's "notifies=a,b,c,d".
long notified(const Report &r, int type) {
  // type runs from 1 to 4 and picks the number at type - 1: the cases use 1 for a point, 2 for two
  // points, 3 for an area and 4 for a region. Numbers that don't parse stay -1.
  long n[4] = {-1, -1, -1, -1};
  std::sscanf(r.at("notifies").c_str(), "%ld,%ld,%ld,%ld", &n[0], &n[1], &n[2], &n[3]);
  return n[type - 1];
}

// Four numbers of a report field "a,b,c,d".
std::vector<double> four(const Report &r, const std::string &key) {
  // Unlike in num(), a missing key throws from at(); numbers that don't parse stay 0.
  double v[4] = {0, 0, 0, 0};
  std::sscanf(r.at(key).c_str(), "%lf,%lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3]);
  return {v[0], v[1], v[2], v[3]};
}

constexpr int kNx = gstest::kHostNx;
constexpr int kNy = gstest::kHostNy;
constexpr double kCell = gstest::kHostCell;

// The grid position under a window pixel of the view an input report describes.
std::pair<double, double> grid_at(const Report &r, int x, int y) {
  // Zoom and pan come from the report passed in, so it has to describe the view as it was at the
  // pick: after a pan or zoom the same pixel lies over another grid position.
  return gstest::host_grid_under({num(r, "aspect_ratio"), num(r, "width"), num(r, "height"), num(r, "zoom2d"),
                                  num(r, "pan2d_x"), num(r, "pan2d_y")},
                                 x, y);
}

// Within one cell of the position under a pixel (a pick names a triangle
// centroid of the cell under it).
void expect_under(const Report &r, double xgrid, double ygrid, int x, int y, const char *what) {
  const auto [gx, gy] = grid_at(r, x, y);
  EXPECT_NEAR(xgrid, gx, kCell) << what;
  EXPECT_NEAR(ygrid, gy, kCell) << what;
}

struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

// Describes how the host is started and also ties table cases to the test parameter: a case runs
// when its Config equals the parameter.
struct Config {
  const char *display;
  int shade;
  int mode;
  bool projected = false;  // the grid in the display's projection (else geographic)
  bool operator==(const Config &o) const {
    // display is a char pointer and is compared as text, since equal literals need not share an
    // address.
    return std::string(display) == o.display && shade == o.shade && mode == o.mode && projected == o.projected;
  }
};

class GridscopeInputDrags : public gstest::XvfbTest, public ::testing::WithParamInterface<Config> {
 protected:
  // A zero exit status shows that the input was sent, not that the host has handled it, so callers
  // go on to wait in snapshot_when().
  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    const gstest::ChildResult r = gstest::run_child(args, x_env(), 120000);
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
  // Waits for the ready line before it looks for the geometry in the widget dump. A failed ASSERT
  // leaves this function but not the test body, so the caller has to check HasFatalFailure().
  void start(const Config &c) {
    std::vector<std::string> args = {gstest::bin_path("gs_host"),
                                     "--window",
                                     "--dump-widgets",
                                     "--report",
                                     "--watch-rez",
                                     "--exit-after",
                                     "600000",
                                     "--synthetic",
                                     "plane",
                                     std::to_string(kNx),
                                     std::to_string(kNy),
                                     "--display",
                                     c.display,
                                     "--shade",
                                     std::to_string(c.shade),
                                     "--mouse-mode",
                                     std::to_string(c.mode)};
    if (c.projected) args.insert(args.end(), {"--projection", "1", "EPSG:32631"});
    host_ = std::make_unique<gstest::Child>(args, x_env());
    dumps_ = 0;
    ASSERT_TRUE(host_->read_until("ready\n", 120000)) << host_->out();
    const std::string &out = host_->out();
    const size_t at = out.find(" name=glwidget ");
    ASSERT_NE(at, std::string::npos);
    // Searches from the drawing area's entry on, so that another widget's geometry earlier in the
    // dump isn't taken.
    ASSERT_EQ(std::sscanf(out.c_str() + out.find("geometry=", at), "geometry=%dx%d+%d+%d", &area_.width, &area_.height,
                          &area_.x, &area_.y),
              4);
  }
  // A fresh dump and report of the host (SIGUSR1).
  std::string snapshot() {
    return gstest::redump(*host_, dumps_, 120000);
  }
  // Snapshots until the report satisfies ok (input is handled a little
  // after xdotool returns); the last block.
  std::string snapshot_when(const std::function<bool(const Report &)> &ok) {
    // When the time is up, the last block is returned although ok never held, so the caller's
    // checks have to catch it. ok must look for a key before calling at(), because the report can
    // be empty.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string block = snapshot();
    while (!ok(line_of(block, "input instance=0 ")) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      block = snapshot();
    }
    return block;
  }
  // xdotool's mousemove counts from the corner of the screen, so the area's position is added:
  // with the area at x = 20, pixel 100 becomes 120.
  std::string at_x(int x) const { return std::to_string(area_.x + x); }
  std::string at_y(int y) const { return std::to_string(area_.y + y); }

  std::unique_ptr<gstest::Child> host_;
  int dumps_ = 0;
  Area area_;
};

// One host per display, shading and mouse mode; each runs the cases of the
// table made for it.
TEST_P(GridscopeInputDrags, DragsAndKeysOfEachMode) {
  struct Case {
    const char *name;
    Config config;
    const char *button;  // "" for the R key
    int x, y, dx, dy;    // press position in the area and the drag
    bool check_held;     // check while the button is still down
    bool timed;          // check the redraws at high then full resolution after the release
    // after is the report following the release or, with check_held, the one taken while the
    // button is down. block is the whole dump it came from, for widget texts.
    std::function<void(const Report &before, const Report &after, const std::string &block)> check;
    int via_x = -1, via_y = -1;  // a point the drag passes on its way
    bool pick_first = false;     // make a two-point pick before the case
  };
  // Plot units per window pixel. At zoom 1 the area spans 6 units across; at 400 by 300 pixels
  // that is 0.015 in x, and 4.5 / 300 = 0.015 in y.
  const auto pixel_x = [](const Report &b) { return 6.0 / num(b, "zoom2d") / num(b, "width"); };
  const auto pixel_y = [](const Report &b) {
    return 6.0 / (num(b, "aspect_ratio") * num(b, "zoom2d")) / num(b, "height");
  };
  const Case cases[] = {
      {"2-D middle drag pans by the window's extent over the pointer movement",
       {"2d", 0, 0, true},
       "2",
       100,
       100,
       60,
       45,
       false,
       true,
       [&](const Report &b, const Report &a, const std::string &) {
         // At 0.015 per pixel, 60 pixels to the right add 0.9 and 45 downwards take off 0.675,
         // with one pixel of slack.
         EXPECT_NEAR(num(a, "pan2d_x"), num(b, "pan2d_x") + 60 * pixel_x(b), pixel_x(b));
         EXPECT_NEAR(num(a, "pan2d_y"), num(b, "pan2d_y") - 45 * pixel_y(b), pixel_y(b));
         EXPECT_EQ(a.at("plot_events_allowed"), "1");
       }},
      {"2-D right drag up one height zooms by e",
       {"2d", 0, 0, true},
       "3",
       200,
       295,
       0,
       -300,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         // One pixel of 300 changes the factor by about 0.33 %, so 2 % allows some six pixels. The
         // drag runs from y = 295 to -5, just past the upper edge.
         EXPECT_NEAR(num(a, "zoom2d") / num(b, "zoom2d"), kE, 0.02 * kE);
       }},
      {"3-D middle drag by twice the width turns the model by 360",
       {"3d", 0, 1},
       "2",
       5,
       150,
       800,
       0,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         // The drag ends at x = 805, outside the area. X keeps the pointer grabbed while the
         // button is down, so the motions and the release still arrive.
         EXPECT_NEAR(num(a, "modelazimuth3d"), num(b, "modelazimuth3d") + 360.0, 1.0);
       }},
      {"3-D right drag up one height exaggerates by e",
       {"3d", 0, 1},
       "3",
       200,
       295,
       0,
       -300,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         EXPECT_NEAR(num(a, "exageration") / num(b, "exageration"), kE, 0.02 * kE);
       }},
      {"no shading: middle drag changes nothing, cursor kept",
       {"2d", 0, 2},
       "2",
       100,
       100,
       80,
       40,
       true,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         EXPECT_EQ(a.at("cursor"), std::to_string(kTarget));
         EXPECT_EQ(a.at("illuminate_azimuth"), b.at("illuminate_azimuth"));
         EXPECT_EQ(a.at("illuminate_elevation"), b.at("illuminate_elevation"));
       }},
      {"no shading: right drag changes nothing, cursor kept",
       {"2d", 0, 2},
       "3",
       200,
       295,
       0,
       -300,
       true,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         EXPECT_EQ(a.at("cursor"), std::to_string(kTarget));
         EXPECT_EQ(a.at("illuminate_magnitude"), b.at("illuminate_magnitude"));
       }},
      {"illumination: the light azimuth follows the drag",
       {"2d", 1, 2},
       "2",
       100,
       100,
       100,
       30,
       true,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         EXPECT_EQ(a.at("cursor"), std::to_string(kFleur));
         EXPECT_NEAR(num(a, "illuminate_azimuth"), num(b, "illuminate_azimuth") + 180.0 * 100 / num(b, "width"),
                     180.0 / num(b, "width"));
       }},
      {"the R key resets the view and its dialog fields",
       {"3d", 0, 1},
       "",
       150,
       150,
       0,
       0,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &block) {
         // Needs the exaggeration drag that stands earlier in the table; placed before it, this
         // case would find nothing to reset.
         EXPECT_NE(num(b, "exageration"), 1.0);  // the earlier drags of this mode
         EXPECT_EQ(num(a, "pan2d_x"), 0.0);
         EXPECT_EQ(num(a, "zoom2d"), 1.0);
         EXPECT_EQ(num(a, "modelazimuth3d"), 0.0);
         EXPECT_EQ(num(a, "exageration"), 1.0);
         EXPECT_EQ(text_of(block, "gridscope_textField_view_2doffsetx"), "0");
         EXPECT_EQ(text_of(block, "gridscope_textField_view_2dzoom"), "1");
         EXPECT_EQ(text_of(block, "gridscope_textField_model_azimuth"), "0");
         EXPECT_EQ(text_of(block, "gridscope_textField_view_elevation"), "90");
         EXPECT_EQ(text_of(block, "gridscope_textField_exageration"), "1");
       }},
      {"left drag: a two-point pick notified with the node under the release",
       {"2d", 0, 0, true},
       "1",
       100,
       100,
       160,
       100,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         // The pick is notified once, as type 2; its first point must not count as a one-point
         // pick.
         EXPECT_EQ(notified(a, 2), notified(b, 2) + 1);
         EXPECT_EQ(notified(a, 1), notified(b, 1));
         EXPECT_EQ(a.at("npoints"), "2");
         EXPECT_EQ(a.at("pick_label_kind"), "2");
         // Both points as x, y, x, y. The second belongs under the release, at 100 + 160 and 100 +
         // 100.
         const std::vector<double> p = four(a, "pick");
         expect_under(a, p[0], p[1], 100, 100, "first point");
         expect_under(a, p[2], p[3], 260, 200, "second point");
       }},
      {"left click without motion: one point, nothing notified",
       {"2d", 0, 0, true},
       "1",
       150,
       150,
       0,
       0,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         EXPECT_EQ(a.at("npoints"), "1");
         EXPECT_EQ(a.at("pick_label_kind"), "1");
         EXPECT_EQ(notified(a, 1), notified(b, 1));
         EXPECT_EQ(notified(a, 2), notified(b, 2));
         const std::vector<double> p = four(a, "pick");
         expect_under(a, p[0], p[1], 150, 150, "the point");
       }},
      {"left press off the grid in 3-D rings the bell and clears the pick",
       {"3d", 0, 1},
       "1",
       2,
       2,
       0,
       0,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         // pick_first has left two points, so the 0 afterwards shows a real clearing and not an
         // empty start.
         EXPECT_EQ(b.at("npoints"), "2");
         EXPECT_EQ(a.at("npoints"), "0");
         EXPECT_EQ(a.at("pick_label_kind"), "0");
         EXPECT_EQ(num(a, "bells"), num(b, "bells") + 1);
         EXPECT_EQ(notified(a, 1), notified(b, 1));
       },
       -1,
       -1,
       true},
      {"left drag in the area mode: a region with the corners under press and release",
       {"2d", 0, 4, true},
       "1",
       100,
       250,
       200,
       -170,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &block) {
         EXPECT_EQ(notified(a, 4), notified(b, 4) + 1);
         EXPECT_EQ(a.at("region_status"), "2");
         const std::vector<double> c = four(a, "region");
         expect_under(a, c[0], c[1], 100, 250, "corner 0");
         expect_under(a, c[2], c[3], 300, 80, "corner 3");
         EXPECT_EQ(text_of(block, "gridscope_label_pickinfo").rfind("Region Info:|", 0), 0u)
             << text_of(block, "gridscope_label_pickinfo");
       }},
      {"middle drag straight up: an area of bearing 0",
       {"2d", 0, 4, true},
       "2",
       200,
       260,
       0,
       -200,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &block) {
         EXPECT_EQ(notified(a, 3), notified(b, 3) + 1);
         EXPECT_EQ(a.at("area_status"), "2");
         const double bearing = num(a, "area_bearing");
         // Bearings wrap at 360, so 359.7 counts as 0.3 away from 0, just as 0.3 does.
         EXPECT_LT(std::min(bearing, 360.0 - bearing), 1.0) << bearing;
         EXPECT_EQ(text_of(block, "gridscope_label_pickinfo").rfind("Area Info:|", 0), 0u);
       }},
      {"right drag up one height widens the area by e",
       {"2d", 0, 4, true},
       "3",
       200,
       295,
       0,
       -300,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         EXPECT_NEAR(num(a, "area_widthfactor") / num(b, "area_widthfactor"), kE, 0.02 * kE);
         EXPECT_EQ(notified(a, 3), notified(b, 3) + 1);
       }},
      {"a region dragged back onto its first corner stays started and unreported",
       {"2d", 0, 4, true},
       "1",
       150,
       200,
       0,
       0,
       false,
       false,
       [](const Report &b, const Report &a, const std::string &) {
         // The pointer goes out to 250,120 and back to 150,200, so there is motion, but the
         // release falls on the first corner.
         EXPECT_EQ(a.at("region_status"), "1");
         EXPECT_EQ(notified(a, 4), notified(b, 4));
         EXPECT_EQ(num(a, "bells"), num(b, "bells") + 1);
       },
       250,
       120},
  };
  start(GetParam());
  ASSERT_FALSE(HasFatalFailure());
  int ran = 0;
  for (const Case &c : cases) {
    if (!(c.config == GetParam())) continue;
    SCOPED_TRACE(c.name);
    ran++;
    if (c.pick_first) {
      // Waits until the pick is reported; otherwise the report taken as before could still show
      // the old count.
      xdotool({"mousemove", at_x(200), at_y(150), "mousedown", "1", "mousemove", at_x(210), at_y(155), "mouseup", "1"});
      snapshot_when([](const Report &r) { return r.count("npoints") && r.at("npoints") == "2"; });
    }
    // A timed case starts from a full-resolution view, so that the release's
    // drawing shows as a change.
    const Report before = line_of(snapshot_when([&](const Report &r) {
                                    return !c.timed || (r.count("lastdrawrez") && r.at("lastdrawrez") == "3");
                                  }),
                                  "input instance=0 ");
    ASSERT_FALSE(before.empty());
    if (c.timed) {
      ASSERT_EQ(before.at("lastdrawrez"), "3");
    }
    // Marks the end of the output so far, so that the timing check finds a drawing made after this
    // point and not an earlier one.
    const size_t drawn_from = host_->out().size();
    std::string block;
    if (c.button[0] == '\0') {
      // Turn the model first, so that the reset has something to undo.
      xdotool({"mousemove", at_x(c.x), at_y(c.y), "mousedown", "2", "mousemove", at_x(c.x + 30), at_y(c.y + 20),
               "mouseup", "2", "key", "r"});
      const std::string release = std::to_string(c.x + 30) + "," + std::to_string(c.y + 20);
      // The release point shows that the turn was handled, the azimuth of 0 that the key was. The
      // release alone would also match a snapshot taken between the two.
      block = snapshot_when([&](const Report &r) {
        return r.count("release") && r.at("release") == release && r.at("modelazimuth3d") == "0";
      });
    } else {
      const std::string release = std::to_string(c.x + c.dx) + "," + std::to_string(c.y + c.dy);
      std::vector<std::string> args = {"mousemove", at_x(c.x), at_y(c.y), "mousedown", c.button};
      if (c.via_x >= 0) {
        // Two steps out and two on to the release: for the region case 200,160 and 250,120, then
        // 200,160 and 150,200.
        for (int k = 1; k <= 2; k++)
          args.insert(args.end(),
                      {"mousemove", at_x(c.x + (c.via_x - c.x) * k / 2), at_y(c.y + (c.via_y - c.y) * k / 2)});
        for (int k = 1; k <= 2; k++)
          args.insert(args.end(), {"mousemove", at_x(c.via_x + (c.x + c.dx - c.via_x) * k / 2),
                                   at_y(c.via_y + (c.y + c.dy - c.via_y) * k / 2)});
      } else if (c.dx != 0 || c.dy != 0) {  // a click has no motion at all
        // Multiplying before dividing makes the last step land exactly on the release point: a dy
        // of 45 gives 11, 22, 33 and 45.
        for (int k = 1; k <= 4; k++)
          args.insert(args.end(), {"mousemove", at_x(c.x + c.dx * k / 4), at_y(c.y + c.dy * k / 4)});
      }
      // A timed drag is held long enough for the idle timer to see it.
      if (c.timed) args.insert(args.end(), {"sleep", "0.3"});
      if (!c.check_held) args.insert(args.end(), {"mouseup", c.button});
      xdotool(args);
      if (c.check_held) {
        const std::string button = c.button;
        // One digit per button. The cases with check_held use buttons 2 and 3; button 1 would need
        // its own string here.
        const std::string held = button == "2" ? "0,1,0" : "0,0,1";
        // Waits for the last motion as well as the held button, so the check doesn't read a state
        // from halfway through the drag.
        block = snapshot_when(
            [&](const Report &r) { return r.count("held") && r.at("held") == held && r.at("motion") == release; });
        c.check(before, line_of(block, "input instance=0 "), block);
        xdotool({"mouseup", c.button});
      }
      const std::string press = std::to_string(c.x) + "," + std::to_string(c.y);
      // Press and release must both match. Two cases in a row with the same points would be
      // satisfied by the old report, so neighbours within a Config need different ones.
      block = snapshot_when(
          [&](const Report &r) { return r.count("release") && r.at("release") == release && r.at("press") == press; });
    }
    const Report after = line_of(block, "input instance=0 ");
    ASSERT_FALSE(after.empty());
    if (!c.check_held) c.check(before, after, block);
    EXPECT_EQ(after.at("held"), "0,0,0");
    EXPECT_EQ(after.at("cursor"), std::to_string(kTarget));
    // The release drew at high resolution, the idle work at full about
    // 1.2 s after the last timer tick of the drag (eleven quiet 100 ms ticks).
    if (c.timed) {
      const std::string &out = host_->out();
      const size_t high = out.find("drawn rez=2 ms=", drawn_from);
      ASSERT_NE(high, std::string::npos) << out.substr(drawn_from);
      // Counts the full-resolution drawings before the release's own, so that the wait asks for
      // one more and isn't satisfied by an old one.
      int full_seen = 0;
      for (size_t p = out.find("drawn rez=3 ", 0); p != std::string::npos && p < high;
           p = out.find("drawn rez=3 ", p + 1))
        full_seen++;
      ASSERT_TRUE(host_->read_until("drawn rez=3 ", 120000, full_seen + 1));
      const size_t full = host_->out().find("drawn rez=3 ms=", high);
      ASSERT_NE(full, std::string::npos);
      // 15 is the length of "drawn rez=2 ms="; stol() stops at the first character after the
      // number.
      const long t_high = std::stol(host_->out().substr(high + 15));
      const long t_full = std::stol(host_->out().substr(full + 15));
      // The lower bound shows that the full drawing waited for quiet and didn't follow the release
      // at once. After a high drawing at 5000 it has to come between 5900 and 8000.
      EXPECT_GE(t_full - t_high, 900) << c.name;
      EXPECT_LE(t_full - t_high, 3000) << c.name;
    }
  }
  // A parameter that matches no case would otherwise pass without testing anything.
  EXPECT_GT(ran, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, GridscopeInputDrags,
                         ::testing::Values(Config{"2d", 0, 0, true}, Config{"3d", 0, 1}, Config{"2d", 0, 2},
                                           Config{"2d", 1, 2}, Config{"2d", 0, 4, true}),
                         [](const ::testing::TestParamInfo<Config> &info) {
                           // Names must be unique and use letters, digits and underscores; the
                           // first one becomes 2d_shade0_mode0_projected.
                           return std::string(info.param.display) + "_shade" + std::to_string(info.param.shade) +
                                  "_mode" + std::to_string(info.param.mode) +
                                  (info.param.projected ? "_projected" : "");
                         });

}  // namespace

}  // namespace test_gridscope_input_drag
