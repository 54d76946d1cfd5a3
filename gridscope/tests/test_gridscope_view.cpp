// View life cycle, actions and sensitivities in this process, on the private
// X server: start-up once, then views opened and destroyed by the tests.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_view.h"
#include "gs_testgrid.hpp"
#include "gs_xharness.hpp"
#include "sonarcore/qz_status.h"

namespace {

int g_sensitivity_calls = 0;
int g_dismissed = 0;

void count_sensitivity() {
  g_sensitivity_calls++;
}
void count_dismiss(size_t) {
  g_dismissed++;
}

class GridscopeViews : public gstest::XvfbTest {
 protected:
  static void SetUpTestSuite() {
    gstest::XvfbTest::SetUpTestSuite();
    // The toolkit's connection stays open to the end: the GL driver's
    // memory hangs on it (see the contour tests).
    XtToolkitInitialize();
    app_ = XtCreateApplicationContext();
    int argc = 0;
    Display *dpy = XtOpenDisplay(app_, display_name().c_str(), "gstest", "GsTest", nullptr, 0, &argc, nullptr);
    if (dpy == nullptr) return;
    top_ = XtVaAppCreateShell("gstest", "GsTest", applicationShellWidgetClass, dpy, XmNmappedWhenManaged, False,
                              XmNwidth, 1, XmNheight, 1, nullptr);
    XtRealizeWidget(top_);
    int error = 0;
    gridscope_startup(0, top_, app_, &error);
  }
  static void TearDownTestSuite() {
    int error = 0;
    if (top_ != nullptr) gridscope_quit(0, &error);
    pump(100);
    gstest::XvfbTest::TearDownTestSuite();
  }
  void SetUp() override {
    gstest::XvfbTest::SetUp();
    ASSERT_NE(top_, nullptr);
    g_sensitivity_calls = 0;
    g_dismissed = 0;
  }
  void TearDown() override {
    int error = 0;
    for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
      if (gridscope_views[v].data.active != 0) gridscope_destroy(0, v, 1, &error);
    pump(50);
  }

  static void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (XtAppPending(app_) != 0)
        XtAppProcessEvent(app_, XtIMAll);
      else
        usleep(2000);
    }
  }

  // Claims, configures and opens a view with a small grid of the given range.
  static size_t open_view(double lo = -4000.0, double hi = -500.0) {
    size_t instance = 999;
    int error = 0;
    EXPECT_EQ(gridscope_init(0, &instance, &error), QZ_SUCCESS);
    if (instance >= GRIDSCOPE_NVIEWS) return instance;
    gridscope_setwindowparms(0, instance, count_dismiss, "test view", 0, 0, 300, 200, 100, 500, 5, 1, &error);
    const gstest::TestGrid g = gstest::tilted_plane(20, 10, 10.0, 40.0, 0.01, 0.01, (hi - lo) / 0.19, 0.0, lo);
    EXPECT_EQ(gstest::install_primary(instance, g), QZ_SUCCESS);
    EXPECT_EQ(gridscope_open(0, instance, &error), QZ_SUCCESS);
    gridscope_setsensitivitynotify(0, instance, count_sensitivity, &error);
    return instance;
  }

  static XtAppContext app_;
  static Widget top_;
};

XtAppContext GridscopeViews::app_ = nullptr;
Widget GridscopeViews::top_ = nullptr;

TEST_F(GridscopeViews, ViewsCountWhenTheyOpenSoTheLastCloseReleasesTheOverlays) {
  int error = 0;
  size_t first = 999;
  size_t second = 999;
  // Two claims without an open name the same slot and count nothing.
  ASSERT_EQ(gridscope_init(0, &first, &error), QZ_SUCCESS);
  ASSERT_EQ(gridscope_init(0, &second, &error), QZ_SUCCESS);
  EXPECT_EQ(first, second);
  EXPECT_EQ(gsc.nviews, 0);
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  EXPECT_EQ(gsc.nviews, 1);
  // A list window shown and a selection made, then the only view closes.
  XtPopup(gsc.list_shell[0], XtGrabNone);
  gsc.list_shown[0] = 2;
  gridscope_shared_record.site_selected = 4;
  gridscope_shared_record.site_mode = 1;
  ASSERT_EQ(gridscope_destroy(0, v, 1, &error), QZ_SUCCESS);
  pump(50);
  EXPECT_EQ(gsc.nviews, 0);
  EXPECT_EQ(gsc.list_shown[0], 0);
  EXPECT_EQ(gridscope_shared_record.site_selected, -1);
  EXPECT_EQ(gridscope_shared_record.site_mode, 0);
  EXPECT_EQ(g_dismissed, 1);
  EXPECT_EQ(gridscope_views[v].data.active, 0);
  EXPECT_EQ(gridscope_views[v].data.primary_data, nullptr);
}

TEST_F(GridscopeViews, EleventhOpenFailsWithTheMessage) {
  std::vector<size_t> opened;
  for (int k = 0; k < GRIDSCOPE_NVIEWS; k++) opened.push_back(open_view());
  EXPECT_EQ(gsc.nviews, GRIDSCOPE_NVIEWS);
  size_t instance = 0;
  int error = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(gridscope_init(0, &instance, &error), QZ_FAILURE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(instance, 999u);
  EXPECT_EQ(err, "Unable to create gridscope - all 10 gridscope windows already in use.\n");
}

TEST_F(GridscopeViews, DefaultColourBoundsAndContourInterval) {
  const size_t v = open_view(-4000.0, -500.0);
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  const gridscope_data &d = gridscope_views[v].data;
  EXPECT_NEAR(d.primary_colortable_min, -4035.0, 1e-6);
  EXPECT_NEAR(d.primary_colortable_max, -465.0, 1e-6);
  EXPECT_NEAR(d.contour_interval, 100.0, 1e-9);
}

TEST_F(GridscopeViews, ActionSensitivityByMask) {
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  gridscope_view &view = gridscope_views[v];
  gridscope_shared &s = gridscope_shared_record;
  gridscope_nav track{};
  const struct {
    const char *name;
    int mask;
    void (*set)(gridscope_view &, gridscope_shared &, gridscope_nav &);
    bool sensitive;
  } cases[] = {
      {"0x100 without a selected track point", 0x100, [](gridscope_view &, gridscope_shared &, gridscope_nav &) {},
       false},
      {"0x100 with sites but no track point", 0x100,
       [](gridscope_view &, gridscope_shared &sh, gridscope_nav &) { sh.nsite = 2; }, false},
      {"0x100 with a track point", 0x100,
       [](gridscope_view &, gridscope_shared &sh, gridscope_nav &t) {
         t.nselected = 1;
         sh.navs = &t;
         sh.nnav = 1;
       },
       true},
      {"0x500: the site test is skipped once the track test ran", 0x500,
       [](gridscope_view &, gridscope_shared &sh, gridscope_nav &) { sh.nsite = 2; }, false},
      {"0x400 alone with sites", 0x400, [](gridscope_view &, gridscope_shared &sh, gridscope_nav &) { sh.nsite = 2; },
       true},
      {"0x201 with one point", 0x201,
       [](gridscope_view &vw, gridscope_shared &, gridscope_nav &) { vw.data.pick.npoints = 1; }, true},
      {"0x201 with one point and ten views open", 0x201,
       [](gridscope_view &vw, gridscope_shared &, gridscope_nav &) {
         vw.data.pick.npoints = 1;
         for (gridscope_view &other : gridscope_views) other.data.active = 1;
       },
       false},
      {"0x4 without an area", 0x4, [](gridscope_view &, gridscope_shared &, gridscope_nav &) {}, false},
      {"0x4 with an area", 0x4,
       [](gridscope_view &vw, gridscope_shared &, gridscope_nav &) { vw.data.area.status = 2; }, true},
      {"0x8 with a region", 0x8,
       [](gridscope_view &vw, gridscope_shared &, gridscope_nav &) { vw.data.region.status = 2; }, true},
      {"0x8 with only an area", 0x8,
       [](gridscope_view &vw, gridscope_shared &, gridscope_nav &) { vw.data.area.status = 2; }, false},
  };
  int error = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(gridscope_addaction(0, v, nullptr, c.name, c.mask, &error), QZ_SUCCESS);
    Widget button = view.pushButton_action[view.action_count - 1];
    int active[GRIDSCOPE_NVIEWS];
    for (size_t k = 0; k < GRIDSCOPE_NVIEWS; k++) active[k] = gridscope_views[k].data.active;
    c.set(view, s, track);
    const int calls = g_sensitivity_calls;
    gridscope_action_sensitivity(v);
    EXPECT_EQ(XtIsSensitive(button) ? true : false, c.sensitive);
    EXPECT_EQ(g_sensitivity_calls, calls + 1);
    for (size_t k = 0; k < GRIDSCOPE_NVIEWS; k++) gridscope_views[k].data.active = active[k];
    view.data.pick.npoints = 0;
    view.data.area.status = 0;
    view.data.region.status = 0;
    s.nsite = 0;
    s.navs = nullptr;
    s.nnav = 0;
    track.nselected = 0;
    gridscope_action_sensitivity(v);
  }
}

TEST_F(GridscopeViews, TwentySixthActionIsRefused) {
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  int error = 0;
  for (int k = 0; k < GRIDSCOPE_NACTIONS; k++) {
    const std::string label = "action " + std::to_string(k);
    ASSERT_EQ(gridscope_addaction(0, v, nullptr, label.c_str(), 0, &error), QZ_SUCCESS) << k;
  }
  EXPECT_EQ(gridscope_addaction(0, v, nullptr, "one too many", 0, &error), QZ_FAILURE);
  EXPECT_EQ(gridscope_views[v].action_count, GRIDSCOPE_NACTIONS);
}

TEST_F(GridscopeViews, MouseModesOfThreeDimensionsFallBackInTwo) {
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  gridscope_view &view = gridscope_views[v];
  ASSERT_EQ(view.data.display_mode, 0);
  for (int mode : {1, 3}) {
    SCOPED_TRACE(mode);
    set_gridscope_mouse_mode(v, mode);
    EXPECT_EQ(view.data.mouse_mode, 0);
    EXPECT_TRUE(XmToggleButtonGetState(view.w("gridscope_toggleButton_mode_rmove")));
    EXPECT_TRUE(XmToggleButtonGetState(view.w("gridscope_toggleButton_mode_move")));
    EXPECT_FALSE(XtIsSensitive(view.w("gridscope_toggleButton_mode_rrotate")));
    EXPECT_FALSE(XtIsSensitive(view.w("gridscope_toggleButton_mode_viewpoint")));
  }
  view.data.display_mode = 1;
  set_gridscope_mouse_mode(v, 3);
  EXPECT_EQ(view.data.mouse_mode, 3);
  EXPECT_TRUE(XmToggleButtonGetState(view.w("gridscope_toggleButton_mode_rviewpoint")));
  EXPECT_FALSE(XmToggleButtonGetState(view.w("gridscope_toggleButton_mode_rmove")));
  EXPECT_TRUE(XtIsSensitive(view.w("gridscope_toggleButton_mode_rrotate")));
}

TEST_F(GridscopeViews, BusyMessageShowsAndHides) {
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  gridscope_view &view = gridscope_views[v];
  pump(100);
  view.message_on = 0;
  EXPECT_EQ(do_gridscope_message_on("Loading the grid...", v), QZ_SUCCESS);
  EXPECT_EQ(view.message_on, 1);
  EXPECT_TRUE(XtIsManaged(view.w("gridscope_bulletinBoard_message")));
  EXPECT_EQ(do_gridscope_message_off(v), QZ_SUCCESS);
  EXPECT_EQ(do_gridscope_message_off(v), QZ_SUCCESS);  // twice is harmless
  EXPECT_FALSE(XtIsManaged(view.w("gridscope_bulletinBoard_message")));
  EXPECT_EQ(view.message_on, 1);
}

TEST_F(GridscopeViews, CallsBeforeStartupAreRefused) {
  gsc.started = false;
  size_t instance = 0;
  int error = 0;
  testing::internal::CaptureStderr();
  const int status = gridscope_init(0, &instance, &error);
  const std::string err = testing::internal::GetCapturedStderr();
  gsc.started = true;
  EXPECT_EQ(status, QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  EXPECT_NE(err.find("gridscope_startup"), std::string::npos) << err;
}

}  // namespace
