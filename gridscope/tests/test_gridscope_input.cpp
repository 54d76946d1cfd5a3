// Drawing-area input in this process: button events handed to the input
// callback of an opened view, each drag checked against the settings it must
// leave (and those it must not touch).
#include <gtest/gtest.h>

#include <X11/Shell.h>
#include <X11/keysym.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_view.h"
#include "gs_testgrid.hpp"
#include "gs_xharness.hpp"
#include "sonarcore/qz_status.h"

namespace test_gridscope_input {

namespace {

// Calls the drawing area's input callback directly with hand-made X events and checks what each
// drag leaves in the view. One Xt application and shell serve the suite, while each test opens its
// own view and has it destroyed at the end. A test writes known values with baseline(), sends
// presses, motions and releases, then reads the slot in gridscope_views back. The callback runs
// inside send(), so results can be checked as soon as it returns; Xt timers and queued events wait
// until pump() or a redraw processes them.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
// Zoom and magnitude drags are exponential: one area height up multiplies the setting by e, one
// height down divides it by e.
constexpr double kE = 2.718281828459045;

int g_dismissed = 0;
void count_dismiss(size_t) {
  g_dismissed++;
}

// The settings a drag may change.
struct Settings {
  double pan2d_x, pan2d_y, zoom2d, pan3d_x, pan3d_y, pan3d_z, eye_distance, area_widthfactor;
  double exageration, modelazimuth3d, modelelevation3d, viewazimuth3d, viewelevation3d;
  double illuminate_azimuth, illuminate_elevation, illuminate_magnitude, slope_magnitude, overlay_shade_magnitude;
};

// Fills Settings by position, so the order must match the declaration; two swapped doubles would
// still compile. A new setting also needs an entry in expect_settings() and a start value in
// baseline().
Settings settings_of(const gridscope_view &v) {
  const gridscope_data &d = v.data;
  return {v.pan2d_x,
          v.pan2d_y,
          v.zoom2d,
          v.pan3d_x,
          v.pan3d_y,
          v.pan3d_z,
          v.eye_distance,
          v.area_widthfactor,
          d.exageration,
          d.modelazimuth3d,
          d.modelelevation3d,
          d.viewazimuth3d,
          d.viewelevation3d,
          d.illuminate_azimuth,
          d.illuminate_elevation,
          d.illuminate_magnitude,
          d.slope_magnitude,
          d.overlay_shade_magnitude};
}

// Goes through member pointers so that a mismatch is reported by name. It compares the untouched
// settings too, so a drag that leaks into another setting fails here.
void expect_settings(const Settings &got, const Settings &want) {
  const struct {
    const char *name;
    double Settings::*field;
  } fields[] = {{"pan2d_x", &Settings::pan2d_x},
                {"pan2d_y", &Settings::pan2d_y},
                {"zoom2d", &Settings::zoom2d},
                {"pan3d_x", &Settings::pan3d_x},
                {"pan3d_y", &Settings::pan3d_y},
                {"pan3d_z", &Settings::pan3d_z},
                {"eye_distance", &Settings::eye_distance},
                {"area_widthfactor", &Settings::area_widthfactor},
                {"exageration", &Settings::exageration},
                {"modelazimuth3d", &Settings::modelazimuth3d},
                {"modelelevation3d", &Settings::modelelevation3d},
                {"viewazimuth3d", &Settings::viewazimuth3d},
                {"viewelevation3d", &Settings::viewelevation3d},
                {"illuminate_azimuth", &Settings::illuminate_azimuth},
                {"illuminate_elevation", &Settings::illuminate_elevation},
                {"illuminate_magnitude", &Settings::illuminate_magnitude},
                {"slope_magnitude", &Settings::slope_magnitude},
                {"overlay_shade_magnitude", &Settings::overlay_shade_magnitude}};
  // The tolerance grows with the expected value, from 1e-5 at 0 to about 0.0036 at 360, which
  // leaves room for fields stored as float.
  for (const auto &f : fields)
    EXPECT_NEAR(got.*(f.field), want.*(f.field), 1e-5 * (1.0 + std::fabs(want.*(f.field)))) << f.name;
}

// Context and shell are static and shared by the suite; the view belongs to one test. The harness
// base is set up before the display is opened and torn down after gridscope_quit(), because the
// widgets need its X server.
class GridscopeInput : public gstest::XvfbTest {
 protected:
  static void SetUpTestSuite() {
    gstest::XvfbTest::SetUpTestSuite();
    XtToolkitInitialize();
    app_ = XtCreateApplicationContext();
    int argc = 0;
    Display *dpy = XtOpenDisplay(app_, display_name().c_str(), "gstest", "GsTest", nullptr, 0, &argc, nullptr);
    // Returning here doesn't stop the tests. top_ stays null, so SetUp() fails each of them and
    // TearDownTestSuite() skips gridscope_quit().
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
    g_dismissed = 0;
    instance_ = open_view();
    ASSERT_LT(instance_, GRIDSCOPE_NVIEWS);
  }
  void TearDown() override {
    int error = 0;
    // Goes over the whole slot table, as a test may have destroyed its own view or opened another
    // one.
    for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
      if (gridscope_views[v].data.active != 0) gridscope_destroy(0, v, 1, &error);
    pump(50);
  }

  // Runs the Xt loop for about ms milliseconds. XtAppProcessEvent() blocks when nothing is
  // waiting, so it is called after XtAppPending() has reported work; otherwise the loop sleeps for
  // 2 ms and looks at the clock again.
  static void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (XtAppPending(app_) != 0)
        XtAppProcessEvent(app_, XtIMAll);
      else
        usleep(2000);
    }
  }

  static size_t open_view() {
    // 999 stands for no view: if gridscope_init() leaves it in place, it is returned early and the
    // range check in SetUp() stops the test before view() uses it as an index.
    size_t instance = 999;
    int error = 0;
    EXPECT_EQ(gridscope_init(0, &instance, &error), QZ_SUCCESS);
    if (instance >= GRIDSCOPE_NVIEWS) return instance;
    gridscope_setwindowparms(0, instance, count_dismiss, "input view", 0, 0, kWidth, kHeight, 100, 500, 5, 1, &error);
    const gstest::TestGrid g = gstest::tilted_plane(40, 30, 10.0, 40.0, 0.01, 0.01, 2000.0, 0.0, -2000.0);
    EXPECT_EQ(gstest::install_primary(instance, g), QZ_SUCCESS);
    EXPECT_EQ(gridscope_open(0, instance, &error), QZ_SUCCESS);
    // The first drawing gives the area its aspect ratio.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       gridscope_views[instance].lastdrawrez == 0 && std::chrono::steady_clock::now() < end;)
    pump(10);
    return instance;
  }

  gridscope_view &view() { return gridscope_views[instance_]; }

  // Motion and button events keep their position in different members of the XEvent union, hence
  // the two branches. A motion ignores the button argument, and callers pass 0.
  void send(int type, unsigned int button, int x, int y) {
    XEvent event{};
    event.type = type;
    if (type == MotionNotify) {
      event.xmotion.x = x;
      event.xmotion.y = y;
    } else {
      event.xbutton.button = button;
      event.xbutton.x = x;
      event.xbutton.y = y;
    }
    deliver(event);
  }
  void key(KeySym keysym) {
    XEvent event{};
    event.type = KeyPress;
    event.xkey.display = view().dpy;
    event.xkey.keycode = XKeysymToKeycode(view().dpy, keysym);
    event.xkey.state = 0;
    deliver(event);
  }
  // Calls the handler as the widget would, but without a trip through the X server. The call
  // returns when the handler is done, its redraw included.
  void deliver(XEvent &event) {
    GLwDrawingAreaCallbackStruct cb{};
    cb.reason = GLwCR_INPUT;
    cb.event = &event;
    cb.width = kWidth;
    cb.height = kHeight;
    do_gridscope_glwda_input(view().glwmda, nullptr, &cb);
  }
  // A drag with one button from (x, y) by (dx, dy), with motions on the way.
  void drag(unsigned int button, int x, int y, int dx, int dy, bool release = true) {
    send(ButtonPress, button, x, y);
    send(MotionNotify, 0, x + dx / 3, y + dy / 3);
    // Overshoots to twice the drag before coming back, so a handler that added each motion to the
    // current value would miss the expected end. With dx = 40 the pointer is at +13, +80 and +40.
    send(MotionNotify, 0, x + 2 * dx, y + 2 * dy);
    send(MotionNotify, 0, x + dx, y + dy);
    if (release) send(ButtonRelease, button, x + dx, y + dy);
  }
  // The string from Motif belongs to the caller and is released with XtFree(), which accepts null;
  // std::string can't be built from null, hence the check.
  std::string field(const char *name) {
    char *text = XmTextFieldGetString(view().w(name));
    std::string s = text != nullptr ? text : "";
    XtFree(text);
    return s;
  }

  // A known starting point for every drag.
  void baseline(int display, int mode, int shade) {
    gridscope_view &v = view();
    gridscope_data &d = v.data;
    // The fields are written directly, so nothing is redrawn and the dialog keeps its old text
    // until an event updates it.
    d.display_mode = display;
    d.mouse_mode = mode;
    d.grid_mode = 0;
    d.primary_shade_mode = shade;
    v.pan2d_x = v.pan2d_y = 0.0f;
    v.zoom2d = 1.0f;
    v.pan3d_x = v.pan3d_y = v.pan3d_z = v.eye_distance = 0.0f;
    // A start other than 0 or 1 tells a relative change from an absolute one: one height up must
    // give 0.5 * e, not e.
    v.area_widthfactor = 0.5f;
    d.exageration = 1.0;
    d.modelazimuth3d = d.viewazimuth3d = 0.0;
    d.modelelevation3d = d.viewelevation3d = 90.0;
    d.illuminate_azimuth = 90.0;
    d.illuminate_elevation = 5.0;
    d.illuminate_magnitude = 2.0;
    d.slope_magnitude = 1.0;
    d.overlay_shade_magnitude = 1.0;
  }

  size_t instance_ = 999;
  static XtAppContext app_;
  static Widget top_;
};

XtAppContext GridscopeInput::app_ = nullptr;
Widget GridscopeInput::top_ = nullptr;

// Checks the full set of settings twice per case: with the button still down, and after the
// release, which must add nothing. The expected values begin as a copy of the baseline, so a case
// spells out just what changes.
TEST_F(GridscopeInput, EachDragIsItsStartValuePlusTheWholeDrag) {
  const double ar = static_cast<double>(kWidth) / kHeight;
  const struct {
    const char *name;
    int display, mode, shade;
    unsigned int button;
    int dx, dy;
    std::function<void(Settings &)> change;
    int cursor;  // while dragging
  } cases[] = {
      {"2-D pan", 0, 0, 0, 2, 40, 30,
       [&](Settings &s) {
         // At zoom 1 the area is 6 units wide and 6 / ar = 4.5 high: 40 of 400 pixels give 0.6 and
         // 30 of 300 give -0.45, negated because window y grows downwards.
         s.pan2d_x = 6.0 * 40 / kWidth;
         s.pan2d_y = -(6.0 / ar) * 30 / kHeight;
       },
       GSC_CURSOR_FLEUR_RED},
      {"2-D zoom up one height", 0, 0, 0, 3, 0, -kHeight, [](Settings &s) { s.zoom2d = kE; }, GSC_CURSOR_SIZING},
      {"3-D pan", 1, 0, 0, 2, 40, 30,
       [&](Settings &s) {
         // Here the width counts as 9 units, so 40 pixels give 0.9; vertically the factor is ar *
         // ar * 9 = 16, so 30 pixels give -1.6.
         s.pan3d_x = 9.0 * 40 / kWidth;
         s.pan3d_y = -ar * ar * 9.0 * 30 / kHeight;
       },
       GSC_CURSOR_FLEUR_RED},
      {"3-D pan z", 1, 0, 0, 3, 0, -kHeight / 2, [](Settings &s) { s.pan3d_z = 1.0; }, GSC_CURSOR_SIZING},
      {"model turned twice the width, not reduced", 1, 1, 0, 2, 2 * kWidth, 30,
       [](Settings &s) {
         // One width is worth 180 degrees, so 800 pixels give 360, which must not wrap to 0. A
         // height is worth 180 as well: 30 of 300 pixels add 18.
         s.modelazimuth3d = 360.0;
         s.modelelevation3d = 90.0 + 18.0;
       },
       GSC_CURSOR_FLEUR_RED},
      {"exaggeration up one height", 1, 1, 0, 3, 0, -kHeight, [](Settings &s) { s.exageration = kE; },
       GSC_CURSOR_FLEUR_RED},
      {"exaggeration down one height", 1, 1, 0, 3, 0, kHeight, [](Settings &s) { s.exageration = 1.0 / kE; },
       GSC_CURSOR_FLEUR_RED},
      {"view turned", 1, 3, 0, 2, kWidth / 2, -kHeight / 2,
       [](Settings &s) {
         s.viewazimuth3d = 90.0;
         s.viewelevation3d = 0.0;
       },
       GSC_CURSOR_FLEUR_RED},
      {"3-D viewing distance", 1, 3, 0, 3, 0, -kHeight / 2, [](Settings &s) { s.eye_distance = 1.0; },
       GSC_CURSOR_SIZING},
      {"2-D zoom of the view mode", 0, 3, 0, 3, 0, -kHeight, [](Settings &s) { s.zoom2d = kE; }, GSC_CURSOR_SIZING},
      {"light follows the drag", 0, 2, 1, 2, kWidth / 4, 30,
       [](Settings &s) {
         s.illuminate_azimuth = 90.0 + 45.0;
         s.illuminate_elevation = 5.0 + 18.0;
       },
       GSC_CURSOR_FLEUR},
      {"light magnitude", 0, 2, 1, 3, 0, -kHeight, [](Settings &s) { s.illuminate_magnitude = 2.0 * kE; },
       GSC_CURSOR_FLEUR},
      {"slope magnitude", 0, 2, 2, 3, 0, -kHeight, [](Settings &s) { s.slope_magnitude = kE; }, GSC_CURSOR_FLEUR},
      {"overlay magnitude", 0, 2, 3, 3, 0, kHeight, [](Settings &s) { s.overlay_shade_magnitude = 1.0 / kE; },
       GSC_CURSOR_FLEUR},
      {"slope shading: middle drag does nothing but the cursor", 0, 2, 2, 2, 50, 50, [](Settings &) {},
       GSC_CURSOR_FLEUR},
      {"no shading: middle drag does nothing, cursor kept", 0, 2, 0, 2, 50, 50, [](Settings &) {}, GSC_CURSOR_TARGET},
      {"no shading: right drag does nothing, cursor kept", 0, 2, 0, 3, 0, -kHeight, [](Settings &) {},
       GSC_CURSOR_TARGET},
      {"area width", 0, 4, 0, 3, 0, -kHeight, [](Settings &s) { s.area_widthfactor = 0.5 * kE; }, GSC_CURSOR_SIZING},
      {"mode 9 does nothing", 0, 9, 1, 2, 50, 50, [](Settings &) {}, GSC_CURSOR_TARGET},
      {"mode -1 does nothing", 0, -1, 1, 3, 0, -kHeight, [](Settings &) {}, GSC_CURSOR_TARGET},
      {"wheel button does nothing", 0, 0, 0, 4, 50, 50, [](Settings &) {}, GSC_CURSOR_TARGET},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    baseline(c.display, c.mode, c.shade);
    Settings want = settings_of(view());
    c.change(want);
    // The release is held back to check the state during the drag. plot_events_allowed is expected
    // to be 0 even in the cases that change no setting.
    drag(c.button, 200, 150, c.dx, c.dy, false);
    expect_settings(settings_of(view()), want);
    EXPECT_EQ(view().cursor, c.cursor);
    EXPECT_EQ(view().plot_events_allowed, 0);
    send(ButtonRelease, c.button, 200 + c.dx, 150 + c.dy);
    expect_settings(settings_of(view()), want);
    EXPECT_EQ(view().cursor, GSC_CURSOR_TARGET);
    EXPECT_EQ(view().plot_events_allowed, 1);
    EXPECT_EQ(view().button1_held + view().button2_held + view().button3_held, 0);
  }
}

// A drag that would take a zoom, width or pan past float's range keeps its
// last value: at 0 or infinity no later drag could bring it back.
TEST_F(GridscopeInput, DragsPastTheRangeOfAFloatKeepTheLastValue) {
  const struct {
    const char *name;
    int mode;
    unsigned int button;
    int dx, dy;
    float gridscope_view::*setting;
    float start;
    float zoom2d;
  } cases[] = {
      {"2-D zoom down to nothing", 0, 3, 0, kHeight, &gridscope_view::zoom2d, FLT_MIN, FLT_MIN},
      {"2-D zoom up to infinity", 0, 3, 0, -kHeight, &gridscope_view::zoom2d, FLT_MAX / 2, FLT_MAX / 2},
      {"2-D zoom of the view mode up to infinity", 3, 3, 0, -kHeight, &gridscope_view::zoom2d, FLT_MAX / 2,
       FLT_MAX / 2},
      {"area width up to infinity", 4, 3, 0, -kHeight, &gridscope_view::area_widthfactor, FLT_MAX / 2, 1.0f},
      // Zoomed far out, a pixel is a long way.
      {"2-D pan past the end", 0, 2, 40, 0, &gridscope_view::pan2d_x, FLT_MAX, FLT_MIN},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    baseline(0, c.mode, 0);
    view().zoom2d = c.zoom2d;
    view().*(c.setting) = c.start;
    // From FLT_MAX / 2 the first motion, a third of a height up, gives about 0.70 FLT_MAX and
    // still fits; the next two, with factors e^2 and e, don't. Downwards from FLT_MIN, the first
    // step already leaves the normal range.
    drag(c.button, 200, 150, c.dx, c.dy);
    const float kept = view().*(c.setting);
    // isnormal() is false for 0, subnormals, infinity and NaN, so one check covers both ends of
    // the range.
    EXPECT_TRUE(std::isnormal(kept)) << kept;
    // and a drag back moves it again
    drag(c.button, 200, 150, -c.dx, -c.dy);
    EXPECT_TRUE(std::isnormal(view().*(c.setting))) << view().*(c.setting);
    EXPECT_NE(view().*(c.setting), kept);
  }
}

TEST_F(GridscopeInput, ReleaseRedrawsAtHighResolutionAndAsksForNewBounds) {
  baseline(0, 0, 0);
  drag(2, 100, 100, 20, 10, false);
  EXPECT_EQ(view().lastdrawrez, GRIDSCOPE_REZ_LOW);
  EXPECT_EQ(view().button2_held, 1);
  EXPECT_EQ(view().motion_x, 120);
  EXPECT_EQ(view().motion_y, 110);
  send(ButtonRelease, 2, 120, 110);
  EXPECT_EQ(view().release_x, 120);
  // No pump() comes before this check, so the high-resolution drawing has to happen inside the
  // release call.
  EXPECT_EQ(view().lastdrawrez, GRIDSCOPE_REZ_HIGH);
  EXPECT_EQ(view().plots_since_bounds, 0);  // 25 at the release, then the drawing recomputed them
}

TEST_F(GridscopeInput, FirstHeldButtonLeadsAndAnyReleaseEndsTheDrag) {
  baseline(0, 2, 1);
  // Button 2 turns the light; button 3 pressed meanwhile records its start
  // value but the motion still belongs to button 2.
  send(ButtonPress, 2, 100, 100);
  send(ButtonPress, 3, 100, 100);
  send(MotionNotify, 0, 200, 100);
  EXPECT_NEAR(view().data.illuminate_azimuth, 90.0 + 45.0, 1e-9);
  EXPECT_NEAR(view().data.illuminate_magnitude, 2.0, 1e-12);
  // Releasing button 3 ends the drag of button 2 too. If it were still live, the motion to x = 300
  // below would bring the azimuth to 90 + 90 = 180.
  send(ButtonRelease, 3, 200, 100);
  EXPECT_EQ(view().button1_held + view().button2_held + view().button3_held, 0);
  // After the release a motion without a held button changes nothing.
  send(MotionNotify, 0, 300, 50);
  EXPECT_NEAR(view().data.illuminate_azimuth, 135.0, 1e-9);
  // A wheel press only records the position; its release with nothing held
  // ends like any release.
  send(ButtonPress, 4, 7, 8);
  EXPECT_EQ(view().press_x, 7);
  EXPECT_EQ(view().press_y, 8);
  send(ButtonRelease, 4, 7, 8);
  EXPECT_EQ(view().plot_events_allowed, 1);
  EXPECT_EQ(view().cursor, GSC_CURSOR_TARGET);
}

TEST_F(GridscopeInput, DialogFieldsFollowTheDragAndTheRKeyResets) {
  baseline(0, 0, 0);
  drag(2, 100, 100, 40, 30);
  EXPECT_EQ(field("gridscope_textField_view_2doffsetx"), "0.6");
  EXPECT_EQ(field("gridscope_textField_view_2doffsety"), "-0.45");
  drag(3, 100, 200, 0, -kHeight);
  EXPECT_EQ(field("gridscope_textField_view_2dzoom"), "2.71828");
  baseline(1, 1, 0);
  drag(2, 100, 100, kWidth, 0);
  EXPECT_EQ(field("gridscope_textField_model_azimuth"), "180");
  EXPECT_EQ(field("gridscope_textField_model_elevation"), "90");
  // These lie outside what a model drag changes, so the reset has to reach beyond the current
  // mouse mode.
  view().pan2d_x = 0.3f;
  view().pan3d_z = 0.7f;
  key(XK_a);
  EXPECT_NEAR(view().data.modelazimuth3d, 180.0, 1e-9);
  key(XK_r);
  EXPECT_EQ(view().pan2d_x, 0.0f);
  EXPECT_EQ(view().pan3d_z, 0.0f);
  EXPECT_NEAR(view().data.modelazimuth3d, 0.0, 1e-12);
  EXPECT_EQ(field("gridscope_textField_model_azimuth"), "0");
  EXPECT_EQ(field("gridscope_textField_view_2doffsetx"), "0");
  EXPECT_EQ(field("gridscope_textField_view_2dzoom"), "1");
}

// The slot number travels in the closure pointer itself, so there is nothing to keep alive or
// free.
void destroy_view(XtPointer data, XtIntervalId *) {
  int error = 0;
  gridscope_destroy(0, reinterpret_cast<size_t>(data), 1, &error);
}

// Destroys the view from a timer that fires while the release handler is drawing it. The handler
// must write nothing more to the slot afterwards; the checks look at fields that a late write
// would fill again.
TEST_F(GridscopeInput, DismissDuringTheReleaseRedrawLeavesTheSlotAlone) {
  baseline(0, 0, 0);
  // A click: no motion, so the release's high-resolution drawing may run
  // pending events, among them a dismissal of this very view.
  send(ButtonPress, 1, 100, 100);
  ASSERT_EQ(view().lastdrawrez, GRIDSCOPE_REZ_LOW);
  // With events not allowed, the redraw would leave the timer waiting and the dismissal would not
  // happen inside it.
  ASSERT_EQ(view().plot_events_allowed, 1);
  // The timer fires when something runs the Xt loop, and before the checks that can only be the
  // release's redraw. The sleep makes sure it is due by then.
  XtAppAddTimeOut(app_, 0, destroy_view, reinterpret_cast<XtPointer>(instance_));
  usleep(5000);
  send(ButtonRelease, 1, 100, 100);
  EXPECT_EQ(g_dismissed, 1);
  // The reference names the slot in the table, so it stays valid after the view is destroyed.
  const gridscope_view &v = view();
  EXPECT_EQ(v.data.active, 0);
  EXPECT_EQ(v.init, 0);
  EXPECT_EQ(v.dpy, nullptr);
  EXPECT_EQ(v.cursor, GSC_CURSOR_TARGET);
  // The slot serves a new view.
  EXPECT_EQ(open_view(), instance_);
}

}  // namespace

}  // namespace test_gridscope_input
