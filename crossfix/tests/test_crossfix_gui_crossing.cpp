// The crossing-analysis window under a private X server: opening through
// Action > Analyze Crossings, the plots at the engine's pixels, a drag
// stored as a tie, the zoom box and Full Size. Screenshots are kept in the
// build's test-artifacts folder.
#include <X11/Xlib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "crossfix/crossfix_invert.h"
#include "crossfix/crossfix_prog.h"
#include "gs_xharness.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"
#include "support/crfx_xwindow.hpp"

namespace test_crossfix_gui_crossing {

namespace {

namespace fs = std::filesystem;
namespace xw = crfx_xwindow;
using crfx_xwindow::wait_err;
using crfx_xwindow::wait_for;

// Board positions of the window's parts (widget tree).
constexpr int kContX = 320, kContY = 70, kCorrX = 10, kCorrY = 240;
// The model plot's drawing area, below its buttons and help lines.
constexpr int kPlotY = 100;

// What the engine computes for crossing 0 with the window's borders.
struct Expected {
  double xscale = 0, yscale = 0, offset_x = 0, offset_y = 0;
  int work_x = 0, work_y = 0, best_x = 0, best_y = 0;
};

// Opens the home file as the program does, loads crossing 0 into the
// crossing window's state, runs work and closes the project again.
void with_crossing_0(const std::string &home, const std::function<void()> &work) {
  crossfix_init_globals();
  testing::internal::CaptureStderr();
  if (crossfix_file_open(home.c_str()) == 1 && crfx.project.num_crossings > 0) {
    crfx_synth::set_host_borders();
    crfx.crfx_naverr_mode = 2;
    crossfix_naverr_specific(0, -1);
    work();
  }
  testing::internal::GetCapturedStderr();
  int error = 0;
  crossfix_close_project(0, &crfx.project, &error);
  crossfix_init_globals();
}

Expected engine_view(const std::string &home) {
  Expected e;
  with_crossing_0(home, [&] {
    crossfix_naverr_scale();
    crossfix_naverr_scale();
    const crfx_state &s = crfx;
    e.xscale = s.crfx_plot_xscale;
    e.yscale = s.crfx_plot_yscale;
    e.offset_x = s.crfx_working_offset_x;
    e.offset_y = s.crfx_working_offset_y;
    auto px = [&](double x, double y, int &ox, int &oy) {
      ox = 150 + static_cast<int>((x - s.crfx_misfit_offset_x) * s.crfx_corr_xscale);
      oy = 150 - static_cast<int>((y - s.crfx_misfit_offset_y) * s.crfx_corr_yscale);
    };
    px(s.crfx_working_offset_x, s.crfx_working_offset_y, e.work_x, e.work_y);
    px(s.crfx_misfit_best_x, s.crfx_misfit_best_y, e.best_x, e.best_y);
    crossfix_crossing_unload();
  });
  return e;
}

class CrossfixCrossingWindow : public gstest::XvfbTest {
 protected:
  void SetUp() override {
    dir_ = std::make_unique<qz::test::TempDir>();
    const std::string data = dir_->path() + "/data";
    fs::create_directories(data);
    ASSERT_TRUE(crfx_synth::write_cross(data));
    {
      crfx_synth::Session session(dir_->path() + "/cross");
      ASSERT_TRUE(session.ok());
      testing::internal::CaptureStderr();
      crfx_synth::import_cross(data);
      crfx.project.cont_int = 1.0;
      int error = 0;
      crossfix_write_project(0, &crfx.project, &error);
      testing::internal::GetCapturedStderr();
      ASSERT_GE(crfx.project.num_crossings, 1);
    }
    qz::test::write_file(dir_->path() + "/cross.dir/ProjectTopoAdj.grd", std::string("grid"));
  }

  std::vector<std::string> env() {
    std::vector<std::string> e = x_env();
    e.push_back(std::string("PATH=") + QZ_BIN_DIR + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));
    e.push_back("HOME=" + dir_->path());
    return e;
  }

  // The value printed after the last occurrence of key.
  static double last_value(const std::string &err, const std::string &key) {
    const size_t at = err.rfind(key);
    return at == std::string::npos ? -1.0 : std::atof(err.c_str() + at + key.size());
  }
  // Lets the child's drawing reach the server.
  void settle(gstest::Child &child) {
    child.read_until("\x01", 120);
    XSync(display(), False);
  }
  bool colour_near(int x, int y, unsigned long rgb) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (xw::rgb_at(display(), x + dx, y + dy) == rgb) return true;
    return false;
  }

  std::unique_ptr<qz::test::TempDir> dir_;
};

TEST_F(CrossfixCrossingWindow, DragBecomesATieZoomBoxAndFullSize) {
  const std::string home = dir_->path() + "/cross.cxh";
  const Expected ex = engine_view(home);
  ASSERT_GT(ex.xscale, 0.0);
  gstest::Child child({gstest::bin_path("crossfix"), "-V", "-I", home}, env());
  ASSERT_TRUE(wait_err(child, 0, "Data Files:\n"));
  Display *d = display();
  Window shell = 0;
  ASSERT_TRUE(wait_for([&] { return (shell = xw::top(d, "crossfix")) != 0; }));

  // View > Crossings, then Action > Analyze Crossings (the thirteenth item
  // that is not a separator): the window opens at the first unset crossing.
  const std::vector<Window> view = xw::open_menu(d, shell, 2, 22);
  ASSERT_EQ(view.size(), 22u);
  const xw::Box crossings = xw::box(d, view[4]);
  size_t mark = child.err().size();
  xw::click_centre(d, crossings);
  ASSERT_TRUE(wait_err(child, mark, "Crossings:\n"));
  const std::vector<Window> items = xw::open_menu_entries(d, shell, 3, 21);
  ASSERT_GT(items.size(), 12u);
  const xw::Box item = xw::box(d, items[12]);
  mark = child.err().size();
  xw::click_centre(d, item);
  Window naverr = 0;
  ASSERT_TRUE(wait_for([&] { return (naverr = xw::top(d, "Crossfix: Nav Error at Crossings")) != 0; }, 120000));
  ASSERT_TRUE(wait_err(child, mark, "Zoom Factor: ")) << child.err().substr(mark);
  EXPECT_NE(child.err().find("Crossing: 0 of ", mark), std::string::npos);
  settle(child);
  const xw::Box n = xw::box(d, naverr);
  xw::snapshot(d, "crossing_window_open");
  EXPECT_NEAR(last_value(child.err(), "Zoom Factor: "), 100.0, 0.01);

  // Misfit area: the red working square and the black X at the best offset
  // (the drawing may reach the server a while after the status lines).
  const int cx = n.x + kCorrX, cy = n.y + kCorrY;
  EXPECT_TRUE(wait_for([&] {
    return colour_near(cx + ex.work_x - 2, cy + ex.work_y + 2, 0xff0000) ||
           colour_near(cx + ex.work_x + 2, cy + ex.work_y - 1, 0xff0000);
  }));
  EXPECT_TRUE(wait_for([&] { return colour_near(cx + ex.best_x + 8, cy + ex.best_y - 8, 0x000000); }));
  // Contour area: drawn, not blank.
  int dark = 0;
  wait_for([&] {
    dark = 0;
    for (int k = 0; k < 600; k += 4) dark += xw::rgb_at(d, n.x + kContX + k, n.y + kContY + 300) != 0xffffff;
    return dark > 2;
  });
  EXPECT_GT(dark, 2);

  // Drag the second section by (40, -25) pixels, then Add Tie and Set Offset.
  const int ox = n.x + kContX + 300, oy = n.y + kContY + 300;
  mark = child.err().size();
  xw::drag(d, ox, oy, 40, -25, 1, 5);
  ASSERT_TRUE(wait_err(child, mark, "Working Offsets (m): "));
  settle(child);
  xw::snapshot(d, "crossing_window_dragged");
  mark = child.err().size();
  xw::click(d, n.x + 700, n.y + 25);  // Add Tie
  ASSERT_TRUE(wait_err(child, mark, "Current Tie Point: "));
  EXPECT_NE(child.err().find("Relative Offsets (m): ", mark), std::string::npos);
  // The new tie holds the working offsets, so Set Offset is insensitive
  // and the click changes nothing.
  xw::click(d, n.x + 600, n.y + 25);
  settle(child);

  // Middle-button box: the bounds become its corners and the zoom rises.
  mark = child.err().size();
  xw::drag(d, n.x + kContX + 100, n.y + kContY + 100, 200, 150, 2, 4);
  ASSERT_TRUE(wait_err(child, mark, "Zoom Factor: "));
  settle(child);
  xw::snapshot(d, "crossing_window_zoomed");
  const double zoom = last_value(child.err(), "Zoom Factor: ");
  EXPECT_NEAR(zoom, 100.0 * 600.0 / 200.0, 3.0);
  // A box without width changes nothing: the next status shows the same zoom.
  xw::drag(d, n.x + kContX + 200, n.y + kContY + 100, 0, 200, 2, 4);
  settle(child);
  mark = child.err().size();
  xw::click(d, n.x + kContX + 300, n.y + kContY + 300, 3);
  ASSERT_TRUE(wait_err(child, mark, "Zoom Factor: "));
  EXPECT_NEAR(last_value(child.err(), "Zoom Factor: "), zoom, 0.01);
  mark = child.err().size();
  xw::click(d, n.x + 400, n.y + 55);  // Full Size
  ASSERT_TRUE(wait_err(child, mark, "Zoom Factor: "));
  EXPECT_NEAR(last_value(child.err(), "Zoom Factor: "), 100.0, 0.01);

  // Quit writes the tie: its offset is the drag over the plot scales.
  gstest::run_child({"/usr/bin/xdotool", "windowmove", "--sync", std::to_string(naverr), "0", "600"}, x_env(),
                    120000);
  std::vector<Window> file_items = xw::open_menu(d, shell, 0, 8);
  ASSERT_EQ(file_items.size(), 8u);
  const xw::Box quit = xw::box(d, file_items[7]);
  xw::click_centre(d, quit);
  child.wait(120000);

  const crfx_synth::SavedProject saved(home);
  ASSERT_TRUE(saved.ok);
  const crfx_project &q = saved.p;
  ASSERT_GE(q.num_crossings, 1);
  EXPECT_EQ(q.crossings[0].status, CRFX_CROSSING_SET);
  ASSERT_EQ(q.crossings[0].num_ties, 1);
  const crfx_tie &t = q.crossings[0].ties[0];
  EXPECT_NEAR(t.offset_x, ex.offset_x + 40.0 / ex.xscale, 1.0 / ex.xscale);
  EXPECT_NEAR(t.offset_y, ex.offset_y + 25.0 / ex.yscale, 1.0 / ex.yscale);
}

// A tie on crossing 0 and an inversion, written to the home file.
void tie_and_invert(const std::string &home) {
  with_crossing_0(home, [] {
    crfx.crfx_working_offset_x += 3.0 * crfx.crfx_mtodeglon;
    crossfix_naverr_addtie();
    crossfix_crossing_unload();
    crfx.crfx_naverr_mode = 0;
    crossfix_invertnav();
    int error = 0;
    crossfix_write_project(0, &crfx.project, &error);
  });
}

TEST_F(CrossfixCrossingWindow, ModelPlotStylesPickZoomAndResize) {
  const std::string home = dir_->path() + "/cross.cxh";
  tie_and_invert(home);
  {
    const crfx_synth::SavedProject saved(home);
    ASSERT_TRUE(saved.ok);
    ASSERT_NE(saved.p.inversion_status, 0);
    ASSERT_EQ(saved.p.crossings[0].num_ties, 1);
  }
  gstest::Child child({gstest::bin_path("crossfix"), "-V", "-I", home}, env());
  ASSERT_TRUE(wait_err(child, 0, "Data Files:\n"));
  Display *d = display();
  Window shell = 0;
  ASSERT_TRUE(wait_for([&] { return (shell = xw::top(d, "crossfix")) != 0; }));
  const std::vector<Window> view = xw::open_menu(d, shell, 2, 22);
  ASSERT_EQ(view.size(), 22u);
  const xw::Box show = xw::box(d, view[21]);
  size_t mark = child.err().size();
  xw::click_centre(d, show);
  Window mp = 0;
  ASSERT_TRUE(wait_for([&] { return (mp = xw::top(d, "Navigation Adjustment Model Plot")) != 0; }));
  ASSERT_TRUE(wait_err(child, mark, "No Selection")) << child.err().substr(mark);
  settle(child);
  const xw::Box b = xw::box(d, mp);
  // Each style: the tie is the only pick candidate, so a left click in the
  // plot selects its crossing; then a right drag zooms and Full Size
  // restores. Styles are chosen by their toggles.
  const int toggles[3] = {80 + 44, 80 + 44 + 92, 80 + 44 + 184};
  const char *names[3] = {"modelplot_timeseries", "modelplot_perturbation", "modelplot_tieoffsets"};
  for (int style = 0; style < 3; ++style) {
    SCOPED_TRACE(style);
    xw::click(d, b.x + toggles[style], b.y + 23);
    settle(child);
    mark = child.err().size();
    xw::click(d, b.x + 10 + 300, b.y + kPlotY + 150);
    ASSERT_TRUE(wait_err(child, mark, "Selected Crossing:    0 ")) << child.err().substr(mark);
    settle(child);
    // The pick opens the crossing window over the plot: moved aside once.
    Window naverr = xw::top(d, "Crossfix: Nav Error at Crossings");
    if (naverr != 0 && xw::box(d, naverr).y < 700)
      gstest::run_child({"/usr/bin/xdotool", "windowmove", "--sync", std::to_string(naverr), "0", "700"}, x_env(),
                        120000);
    settle(child);
    if (style == 2) xw::snapshot(d, std::string(names[style]) + "_picked");
    mark = child.err().size();
    xw::drag(d, b.x + 10 + 200, b.y + kPlotY + 100, 300, 0, 3, 4);
    ASSERT_TRUE(wait_err(child, mark, "Mouse: "));
    if (style == 2) {
      settle(child);
      xw::snapshot(d, std::string(names[style]) + "_zoomed");
    }
    mark = child.err().size();
    xw::click(d, b.x + 430, b.y + 26);  // Full Size
    ASSERT_TRUE(wait_err(child, mark, "Mouse: "));
  }
  // Resizing rebuilds the drawing area only when the size changed. The
  // board does not shrink below its widest child, so both sizes are wider.
  settle(child);
  mark = child.err().size();
  gstest::run_child({"/usr/bin/xdotool", "windowsize", "--sync", std::to_string(mp), "1150", "450"}, x_env(), 120000);
  ASSERT_TRUE(wait_err(child, mark, "Model plot resized: 1125 x 335")) << child.err().substr(mark);
  settle(child);
  settle(child);
  mark = child.err().size();
  gstest::run_child({"/usr/bin/xdotool", "windowsize", "--sync", std::to_string(mp), "1150", "450"}, x_env(), 120000);
  settle(child);
  EXPECT_EQ(child.err().find("Model plot resized", mark), std::string::npos) << child.err().substr(mark - 200);
  xw::snapshot(d, "modelplot_resized");
}

// Zoom boxes of one pixel, one after the other, stop at the closest view
// instead of shrinking the extent to no width, where nothing is drawn.
TEST_F(CrossfixCrossingWindow, ZoomInStopsAtTheClosestView) {
  std::vector<std::string> args = {gstest::bin_path("crfx_host"), "window", "-I",
                                   dir_->path() + "/cross.cxh",   "--",     "pushButton_showcrossings",
                                   "pushButton_analyzecrossings"};
  for (int k = 0; k < 12; ++k) args.push_back("drag:drawingArea_naverr_cont:2:300:300:301:301");
  gstest::Child host(args, env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out() << host.err();
  std::string status;
  std::istringstream lines(host.out());
  for (std::string line; std::getline(lines, line);) {
    gstest::WidgetLine n;
    if (gstest::parse_widget_line(line, n) && n.name == "label_naverr_status") status = n.text;
  }
  const size_t at = status.find("Contour: "), zoom_at = status.find("Zoom Factor: ");
  ASSERT_TRUE(at != std::string::npos && zoom_at != std::string::npos) << status;
  const double width = std::atof(status.c_str() + at + 9), zoom = std::atof(status.c_str() + zoom_at + 13);
  EXPECT_GE(width, 0.01) << status;
  EXPECT_GT(zoom, 100.0) << status;
}

}  // namespace

}  // namespace test_crossfix_gui_crossing
