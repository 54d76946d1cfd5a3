// View life cycle, actions and sensitivities in this process, on the private
// X server: start-up once, then views opened and destroyed by the tests.
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <dlfcn.h>
#include <unistd.h>

#include <Xm/Scale.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_view.h"
#include "gridscope/gridscope_callbacks.hpp"
#include "gs_testgrid.hpp"
#include "gs_xharness.hpp"
#include "sonarcore/qz_status.h"

namespace test_gridscope_view {

namespace {

// Counters for the two host callbacks below, which carry no pointer to a test object. SetUp zeroes
// both before each test.
int g_sensitivity_calls = 0;
int g_dismissed = 0;

void count_sensitivity() {
  g_sensitivity_calls++;
}
void count_dismiss(size_t) {
  g_dismissed++;
}

// The X connection, the shell and the library start-up are shared by the whole suite, while views
// belong to single tests. Tests talk to the library through its global state, gsc, gridscope_views
// and gridscope_shared_record, so whatever a test changes there by hand it must put back, unless
// destroying the view does so.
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
    // Without a display top_ stays null. SetUp then fails each test, and TearDownTestSuite does
    // not call gridscope_quit for a start-up that did not happen.
    if (dpy == nullptr) return;
    // The shell is only a parent for the views: it is realized so that it has a window, but not
    // mapped. Its size of 1 by 1 is needed because Xt refuses to realize a shell of zero width or
    // height.
    top_ = XtVaAppCreateShell("gstest", "GsTest", applicationShellWidgetClass, dpy, XmNmappedWhenManaged, False,
                              XmNwidth, 1, XmNheight, 1, nullptr);
    XtRealizeWidget(top_);
    int error = 0;
    gridscope_startup(0, top_, app_, &error);
  }
  static void TearDownTestSuite() {
    int error = 0;
    if (top_ != nullptr) gridscope_quit(0, &error);
    // Events caused by quitting are handled here, before the base class takes down its part.
    pump(100);
    gstest::XvfbTest::TearDownTestSuite();
  }
  void SetUp() override {
    gstest::XvfbTest::SetUp();
    ASSERT_NE(top_, nullptr);
    g_sensitivity_calls = 0;
    g_dismissed = 0;
  }
  // Destroys what a test left open, also when it stopped early at a failed assertion. It goes by
  // the active flag, so a test that sets this flag on slots it did not open has to restore it
  // first.
  void TearDown() override {
    int error = 0;
    for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
      if (gridscope_views[v].data.active != 0) gridscope_destroy(0, v, 1, &error);
    pump(50);
  }

  // Runs the event loop for the full time given, even if the queue is empty earlier, so events
  // that arrive late are handled too. XtAppProcessEvent blocks when nothing is waiting; hence the
  // check first and the 2 ms sleep otherwise.
  static void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (XtAppPending(app_) != 0)
        XtAppProcessEvent(app_, XtIMAll);
      else
        usleep(2000);
    }
  }

  // Claims, configures and opens a view with a small grid of the given range
  // whose south-west corner is at (lon0, lat0).
  static size_t open_view(double lo = -4000.0, double hi = -500.0, double lon0 = 10.0, double lat0 = 40.0) {
    size_t instance = 999;
    int error = 0;
    EXPECT_EQ(gridscope_init(0, &instance, &error), QZ_SUCCESS);
    if (instance >= GRIDSCOPE_NVIEWS) return instance;
    gridscope_setwindowparms(0, instance, count_dismiss, "test view", 0, 0, 300, 200, 100, 500, 5, 1, &error);
    // Twenty columns 0.01 degrees apart span 19 steps, or 0.19 degrees, so a slope of (hi - lo) /
    // 0.19 takes the plane from lo at one edge to hi at the other. The defaults give 3500 / 0.19,
    // about 18421 per degree.
    const gstest::TestGrid g = gstest::tilted_plane(20, 10, lon0, lat0, 0.01, 0.01, (hi - lo) / 0.19, 0.0, lo);
    EXPECT_EQ(gstest::install_primary(instance, g), QZ_SUCCESS);
    EXPECT_EQ(gridscope_open(0, instance, &error), QZ_SUCCESS);
    // The notify is registered after the open, so calls made while opening are not counted.
    gridscope_setsensitivitynotify(0, instance, count_sensitivity, &error);
    return instance;
  }

  static XtAppContext app_;
  static Widget top_;
};

XtAppContext GridscopeViews::app_ = nullptr;
Widget GridscopeViews::top_ = nullptr;

// A claim only names a free slot; opening is what raises gsc.nviews. The test then checks that
// closing the last view brings the count to 0 and also resets state that is shared between views.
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
  // Destroying the view also drops its grid, so the slot holds no pointer to old data when it is
  // claimed again.
  EXPECT_EQ(gridscope_views[v].data.primary_data, nullptr);
}

TEST_F(GridscopeViews, EleventhOpenFailsWithTheMessage) {
  std::vector<size_t> opened;
  // Each open has to follow its claim before the next claim, since a claim alone does not take the
  // slot.
  for (int k = 0; k < GRIDSCOPE_NVIEWS; k++) opened.push_back(open_view());
  EXPECT_EQ(gsc.nviews, GRIDSCOPE_NVIEWS);
  // Starts as a valid index, so the 999 expected below shows that the failed call wrote it.
  size_t instance = 0;
  int error = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(gridscope_init(0, &instance, &error), QZ_FAILURE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(instance, 999u);
  EXPECT_EQ(err, "Unable to create gridscope - all 10 gridscope windows already in use.\n");
}

// The colour bounds reach 1 percent of the data range past each end: the range is 3500, so 35 is
// taken from -4000 and added to -500.
TEST_F(GridscopeViews, DefaultColourBoundsAndContourInterval) {
  const size_t v = open_view(-4000.0, -500.0);
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  const gridscope_data &d = gridscope_views[v].data;
  EXPECT_NEAR(d.primary_colortable_min, -4035.0, 1e-6);
  EXPECT_NEAR(d.primary_colortable_max, -465.0, 1e-6);
  EXPECT_NEAR(d.contour_interval, 100.0, 1e-9);
}

// Each case adds an action with one mask, puts the state in place, recomputes the sensitivities
// and looks at the new button. The cases share one view, so their actions pile up and together
// must stay within GRIDSCOPE_NACTIONS.
TEST_F(GridscopeViews, ActionSensitivityByMask) {
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  gridscope_view &view = gridscope_views[v];
  gridscope_shared &s = gridscope_shared_record;
  // The shared record only borrows the address of this local, so navs is set back to null after
  // each case, well before the track goes out of scope.
  gridscope_nav track{};
  const struct {
    const char *name;
    int mask;
    // A plain function pointer, so the lambdas cannot capture; the view, the shared record and the
    // track are passed in instead.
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
    // A new action is appended, so its button is the last one.
    Widget button = view.pushButton_action[view.action_count - 1];
    // The case with ten views marks every slot active. The true flags are kept and restored, or
    // TearDown would try to destroy views that were not opened.
    int active[GRIDSCOPE_NVIEWS];
    for (size_t k = 0; k < GRIDSCOPE_NVIEWS; k++) active[k] = gridscope_views[k].data.active;
    c.set(view, s, track);
    const int calls = g_sensitivity_calls;
    gridscope_action_sensitivity(v);
    EXPECT_EQ(XtIsSensitive(button) ? true : false, c.sensitive);
    // One recomputation calls the notify once, however many buttons the view has by then.
    EXPECT_EQ(g_sensitivity_calls, calls + 1);
    for (size_t k = 0; k < GRIDSCOPE_NVIEWS; k++) gridscope_views[k].data.active = active[k];
    view.data.pick.npoints = 0;
    view.data.area.status = 0;
    view.data.region.status = 0;
    s.nsite = 0;
    s.navs = nullptr;
    s.nnav = 0;
    track.nselected = 0;
    // Runs again on the cleared state so that buttons of earlier cases do not keep their
    // sensitivity; the next case takes a new count before its own call.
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
  // The refused action must leave the count alone, as the count is also used to find the last
  // button.
  EXPECT_EQ(gridscope_views[v].action_count, GRIDSCOPE_NACTIONS);
}

// Modes 1 and 3 need display_mode 1. In two dimensions the setter stores mode 0 instead, selects
// the move toggle in both sets of toggles and makes the toggles for the other modes insensitive.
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
  // Changing display_mode by itself updates no widget; the call to set the mouse mode reads it and
  // brings the toggles into line.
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
  // Cleared by hand so that the 1 below must come from showing the message.
  view.message_on = 0;
  EXPECT_EQ(do_gridscope_message_on("Loading the grid...", v), QZ_SUCCESS);
  EXPECT_EQ(view.message_on, 1);
  EXPECT_TRUE(XtIsManaged(view.w("gridscope_bulletinBoard_message")));
  EXPECT_EQ(do_gridscope_message_off(v), QZ_SUCCESS);
  EXPECT_EQ(do_gridscope_message_off(v), QZ_SUCCESS);  // twice is harmless
  EXPECT_FALSE(XtIsManaged(view.w("gridscope_bulletinBoard_message")));
  // Hiding the message unmanages its widget but leaves message_on at 1, so the flag does not tell
  // whether the message is visible now.
  EXPECT_EQ(view.message_on, 1);
}

TEST_F(GridscopeViews, CallsBeforeStartupAreRefused) {
  // Only the flag is changed; the library stays started. It is restored right after the call,
  // before any expectation, so later tests do not run against a library that refuses calls.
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

// A host reaches the widget setter and the resize handler by their C names.
TEST(GridscopeExports, WidgetSetterAndResizeHandler) {
  // dlsym looks for the exact name, so a function exported under a mangled C++ name would not be
  // found and give null.
  for (const char *name : {"gridscope_set_widgets", "gridscope_resize"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr);
  }
  int error = 0;
  // GRIDSCOPE_NVIEWS is one past the last slot. This is a plain TEST, so the refusal is checked
  // without the fixture having opened a view.
  EXPECT_EQ(gridscope_set_widgets(0, GRIDSCOPE_NVIEWS, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
}

// Sets a toggle without notification and runs its value-changed callback
// the way the toolkit would.
void choose(Widget toggle, XtCallbackProc callback, bool on = true) {
  // The last argument False keeps the toolkit from running the callback itself, so it runs once,
  // through the direct call below. Passing on as false imitates the report a radio box sends for
  // the toggle being switched off.
  XmToggleButtonSetState(toggle, on ? True : False, False);
  XmToggleButtonCallbackStruct cb{};
  cb.reason = XmCR_VALUE_CHANGED;
  cb.set = on ? 1 : 0;
  callback(toggle, nullptr, &cb);
}

// The corners are chosen so that the centre falls on round numbers: half of 0.19 by 0.09 degrees
// is 0.095 and 0.045, so 2.905, 39.955 has its centre at 3 E 40 N. Zones are 6 degrees wide from
// 180 W, and (3 + 180) / 6 = 30.5 gives zone 31, EPSG:32631. South of the equator the codes start
// at 32701. Longitude 190 is first brought to -170, and 10 / 6 then gives zone 2.
TEST_F(GridscopeViews, UtmZoneOfTheGridCentre) {
  const struct {
    const char *name;
    double lon0, lat0;
    const char *id;
  } cases[] = {
      {"3 E 40 N", 2.905, 39.955, "EPSG:32631"},
      {"177 W 10 S", -177.095, -10.045, "EPSG:32701"},
      {"latitude 0 is north", 2.905, -0.045, "EPSG:32631"},
      {"longitude 190 is -170", 189.905, 39.955, "EPSG:32602"},
      {"longitude -190 is 170", -190.095, 39.955, "EPSG:32659"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const size_t v = open_view(-4000.0, -500.0, c.lon0, c.lat0);
    ASSERT_LT(v, GRIDSCOPE_NVIEWS);
    gridscope_view &view = gridscope_views[v];
    // The projection popup is opened before its toggle is chosen, as a user would do it.
    do_gridscope_projection_popup(view.w("gridscope_pushButton_projections"), nullptr, nullptr);
    choose(view.w("gridscope_toggleButton_utm"), do_gridscope_display_utm);
    EXPECT_EQ(view.data.display_projection_mode, 1);
    EXPECT_STREQ(view.data.display_projection_id, c.id);
    int error = 0;
    // Each case ends its view, so the next one starts from default settings and not from the UTM
    // display chosen here.
    gridscope_destroy(0, v, 1, &error);
  }
}

// Choosing the spheroid also moves the view to display_mode 1, and the 2-D toggle is blocked for
// as long as that projection is shown.
TEST_F(GridscopeViews, SpheroidMakesTheMapToggleInsensitive) {
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  gridscope_view &view = gridscope_views[v];
  EXPECT_TRUE(XtIsSensitive(view.w("gridscope_toggleButton_display_2D")));
  choose(view.w("gridscope_toggleButton_spheroid"), do_gridscope_display_spheroid);
  EXPECT_EQ(view.data.display_projection_mode, 3);
  EXPECT_EQ(view.data.display_mode, 1);
  EXPECT_FALSE(XtIsSensitive(view.w("gridscope_toggleButton_display_2D")));
  // The radio box also reports the toggle switched off: that call does nothing.
  choose(view.w("gridscope_toggleButton_geographic"), do_gridscope_display_geographic, false);
  EXPECT_EQ(view.data.display_projection_mode, 3);
}

TEST(GridscopeProjectionLabel, LinesByIdentifier) {
  // The last two digits are the zone: 326 before them means north and 327 south, so EPSG:32601 is
  // 1 N and EPSG:32760 is 60 S. The codes ending in 61 are the polar ones and must not come out as
  // a zone 61. Modes 1 and 2 are both labelled as projected, and other identifiers get no second
  // line.
  const struct {
    const char *name;
    int mode;
    const char *id;
    const char *primary_lines;
  } cases[] = {
      {"north polar", 1, "EPSG:32661", ":t\"  Projected: EPSG:32661\":t\"    North Polar Steographic\""},
      {"south polar", 1, "EPSG:32761", ":t\"  Projected: EPSG:32761\":t\"    South Polar Steographic\""},
      {"lower-case form", 1, "epsg32619", ":t\"  Projected: epsg32619\":t\"    UTM Zone 19 N\""},
      {"zone 1 north", 2, "EPSG:32601", ":t\"  Projected: EPSG:32601\":t\"    UTM Zone 1 N\""},
      {"zone 60 south", 1, "EPSG:32760", ":t\"  Projected: EPSG:32760\":t\"    UTM Zone 60 S\""},
      {"not UTM", 1, "EPSG:4326", ":t\"  Projected: EPSG:4326\""},
      {"geographic", 0, "GEOGRAPHIC", ":t\"  Geographic\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The zeroed struct has secondary_nxy 0, so the label has no section for a secondary grid. No
    // view or display is needed.
    gridscope_data d{};
    d.primary_grid_projection_mode = c.mode;
    std::snprintf(d.primary_grid_projection_id, sizeof d.primary_grid_projection_id, "%s", c.id);
    d.display_projection_mode = 1;
    std::snprintf(d.display_projection_id, sizeof d.display_projection_id, "EPSG:32631");
    const std::string expected = std::string(":::t\"Primary Grid Projection:\"") + c.primary_lines +
                                 ":t\"Display Grid Projection:\":t\"  Projected: EPSG:32631\":t\"    UTM Zone 31 N";
    EXPECT_EQ(gsc_projection_label(d), expected);
  }
  // A secondary grid adds its section; long identifiers stay within the buffer.
  gridscope_data d{};
  // A nonzero secondary_nxy is what adds the section. The memset leaves the last byte of the
  // zeroed array alone, so the identifier is as long as it can be and still terminated.
  d.secondary_nxy = 4;
  d.secondary_grid_projection_mode = 1;
  std::memset(d.secondary_grid_projection_id, 'x', sizeof d.secondary_grid_projection_id - 1);
  const std::string label = gsc_projection_label(d);
  EXPECT_NE(label.find("Secondary Grid Projection:"), std::string::npos);
  // The label is cut to the buffer: GRIDSCOPE_TEXT_LENGTH - 1 characters, leaving one place for
  // the terminator.
  EXPECT_EQ(label.size(), size_t{GRIDSCOPE_TEXT_LENGTH - 1});
}

TEST(GridscopeResolution, ScaleValuesBecomeMultiplesOf25) {
  const struct {
    int value, stored;
  } cases[] = {{137, 125}, {138, 150}, {100, 100}, {112, 100}, {113, 125}, {10, 25}, {12, 25}, {1000, 1000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(gsc_resolution_dimension(c.value), c.stored);
  }
}

TEST_F(GridscopeViews, ResolutionChangeRaisesTheHighDimensionToTheLow) {
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  gridscope_view &view = gridscope_views[v];
  Widget low = view.w("gridscope_scale_lowresolution");
  do_gridscope_resolutionpopup(view.w("gridscope_pushButton_resolution"), nullptr, nullptr);
  // The range of the scale is widened so that 600 can be set, and further below its minimum is
  // lowered for the value 10.
  XtVaSetValues(low, XmNmaximum, 1000, nullptr);
  XmScaleSetValue(low, 600);
  XmScaleSetValue(view.w("gridscope_scale_mediumresolution"), 300);
  XmScaleSetValue(view.w("gridscope_scale_navlowresolution"), 7);
  // The callback reads the scales together, not only the one passed in. The low value 600 exceeds
  // the high value 300, so the high one is raised to 600, in the data and on its scale. The
  // navigation stride of 7 is taken as it is, without rounding to 25.
  do_gridscope_resolutionchange(low, nullptr, nullptr);
  EXPECT_EQ(view.data.lorez_dimension, 600);
  EXPECT_EQ(view.data.hirez_dimension, 600);
  EXPECT_EQ(view.data.lorez_navdecimate, 7);
  int value = 0;
  XmScaleGetValue(view.w("gridscope_scale_mediumresolution"), &value);
  EXPECT_EQ(value, 600);
  XtVaSetValues(low, XmNminimum, 1, nullptr);
  XmScaleSetValue(low, 10);
  do_gridscope_resolutionchange(low, nullptr, nullptr);
  EXPECT_EQ(view.data.lorez_dimension, 25);
  XmScaleGetValue(low, &value);
  // The rounded value is written back, so the scale shows the 25 that is stored and not the 10
  // that was set.
  EXPECT_EQ(value, 25);
}

TEST_F(GridscopeViews, ViewMenuChangesOnlyItsSetting) {
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  gridscope_view &view = gridscope_views[v];
  gridscope_data &d = view.data;
  // Slope shown: the histogram toggle changes the slope's flag only.
  choose(view.w("gridscope_toggleButton_data_primaryslope"), do_gridscope_data_primaryslope);
  ASSERT_EQ(d.grid_mode, 1);
  choose(view.w("gridscope_toggleButton_histogram"), do_gridscope_histogram);
  EXPECT_EQ(d.primaryslope_histogram, 1);
  EXPECT_EQ(d.primary_histogram, 0);
  EXPECT_EQ(d.secondary_histogram, 0);
  // 3-D and back keep everything else.
  const gridscope_data before = d;
  choose(view.w("gridscope_toggleButton_display_3D"), do_gridscope_display_3D);
  EXPECT_EQ(d.display_mode, 1);
  choose(view.w("gridscope_toggleButton_display_2D"), do_gridscope_display_2D);
  EXPECT_EQ(d.display_mode, 0);
  EXPECT_EQ(d.grid_mode, before.grid_mode);
  EXPECT_EQ(d.primaryslope_histogram, before.primaryslope_histogram);
  EXPECT_EQ(d.slope_colortable, before.slope_colortable);
  EXPECT_EQ(d.slope_shade_mode, before.slope_shade_mode);
  EXPECT_EQ(d.exageration, before.exageration);
  // A colour table applies to the grid shown.
  choose(view.w("gridscope_toggleButton_colortable_gray"), do_gridscope_colortable_gray);
  EXPECT_EQ(d.slope_colortable, 3);
  EXPECT_EQ(d.primary_colortable, 0);
  EXPECT_TRUE(XmToggleButtonGetState(view.w("gridscope_toggleButton_colortable_gray")));
  EXPECT_FALSE(XmToggleButtonGetState(view.w("gridscope_toggleButton_colortable_haxby")));
}

TEST_F(GridscopeViews, FullResetAndClear) {
  int changes = 0;
  // The notify is a plain function pointer, so the lambda cannot capture the local count. It
  // reaches it through this static pointer, which has to be set before the callback can run.
  static int *counter = nullptr;
  counter = &changes;
  const size_t v = open_view();
  ASSERT_LT(v, GRIDSCOPE_NVIEWS);
  gridscope_view &view = gridscope_views[v];
  int error = 0;
  gridscope_setcolorchangenotify(
      0, v, [](size_t) { (*counter)++; }, &error);
  // Lets the drawing caused by opening finish first; otherwise swaps from pending events could mix
  // with those counted below.
  pump(200);
  // Full on a view already drawn at full resolution does nothing.
  gridscope_plotfull(v);
  // gsc.swaps serves as the measure of drawing: if it is unchanged nothing was drawn again, if it
  // is higher a redraw took place.
  const long swaps = gsc.swaps;
  do_gridscope_full_render(view.w("gridscope_pushButton_fullrez"), nullptr, nullptr);
  EXPECT_EQ(gsc.swaps, swaps);
  // Reset restores pan, zoom and angles and tells the host.
  view.pan2d_x = 0.4f;
  view.zoom2d = 3.0f;
  view.data.exageration = 5.0;
  view.data.viewazimuth3d = 30.0;
  do_gridscope_reset_view(view.w("gridscope_pushButton_reset"), nullptr, nullptr);
  EXPECT_EQ(view.pan2d_x, 0.0f);
  EXPECT_EQ(view.zoom2d, 1.0f);
  EXPECT_EQ(view.data.exageration, 1.0);
  EXPECT_EQ(view.data.viewazimuth3d, 0.0);
  EXPECT_EQ(changes, 1);
  EXPECT_GT(gsc.swaps, swaps);
  // Clear drops the pick and redraws.
  view.data.pick.npoints = 2;
  // A new starting count is needed, since the reset above has already added swaps.
  const long before_clear = gsc.swaps;
  do_gridscope_clearpicks(view.w("gridscope_pushButton_clearpicks"), nullptr, nullptr);
  EXPECT_EQ(view.data.pick.npoints, 0);
  EXPECT_GT(gsc.swaps, before_clear);
}

}  // namespace

}  // namespace test_gridscope_view
