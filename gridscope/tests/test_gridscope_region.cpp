// Regions and areas of an opened view in this process: corners found under
// pixels, grabbing, degenerate drags, sizes, bearings and notifies.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_view.h"
#include "gs_testgrid.hpp"
#include "gs_xharness.hpp"
#include "sonarcore/qz_status.h"

namespace test_gridscope_region {

namespace {

// The window opened in SetUp and the capture in yellow_pixels share this size, and the pixel
// positions used by the tests lie inside it.
constexpr int kWidth = 400;
constexpr int kHeight = 300;
constexpr double kLon0 = 10.0;
constexpr double kLat0 = 40.0;
constexpr double kCell = 0.01;
// One cell of 0.01 degree east adds 20 to the value, which is the tolerance the corner checks
// allow.
constexpr double kSlope = 2000.0;  // metres of value per degree of longitude
constexpr double kE = 2.718281828459045;
// One rounded value serves both directions, with the cosine of the latitude applied to widths, so
// the comparisons that use it allow one percent.
constexpr double kMetresPerDegree = 111195.0;

// The callbacks receive nothing but a view number, so they count into file-scope slots: 3 for
// areas and 4 for regions. SetUp clears them for the next test.
int g_notified[9] = {};
void notify_area(size_t) {
  g_notified[3]++;
}
void notify_region(size_t) {
  g_notified[4]++;
}

struct Pixel {
  int x, y;  // y counted upward from the bottom of the area
};

// One Xt context and one unmapped shell serve the whole suite, while each test gets its own view
// holding a tilted plane. Tests drive region() and area() with stage numbers: 1 presses, 2 drags,
// 3 releases, and for areas 4 and 5 drag and release the width.
class GridscopeRegions : public gstest::XvfbTest {
 public:
  // Both wrappers must stay public: the table in DragOntoTheStartDropsTheOutlineWithABell takes
  // their addresses as members of this class, which a derived test body may not do with protected
  // members.
  void region(int which, Pixel p) { gridscope_region(v_, which, p.x, p.y); }
  void area(int which, Pixel p) { gridscope_area(v_, which, p.x, p.y); }

 protected:
  static void SetUpTestSuite() {
    // The base class goes first because display_name() below needs the X server it starts.
    gstest::XvfbTest::SetUpTestSuite();
    XtToolkitInitialize();
    app_ = XtCreateApplicationContext();
    int argc = 0;
    Display *dpy = XtOpenDisplay(app_, display_name().c_str(), "gstest", "GsTest", nullptr, 0, &argc, nullptr);
    // Leaving top_ null makes the first assertion in SetUp fail in each test, and
    // TearDownTestSuite then skips gridscope_quit.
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
    std::memset(g_notified, 0, sizeof g_notified);
    int error = 0;
    // The order matters: init yields the view index that the later calls need, and grid and
    // callbacks are in place before the window opens and draws.
    ASSERT_EQ(gridscope_init(0, &v_, &error), QZ_SUCCESS);
    gridscope_setwindowparms(0, v_, nullptr, "region view", 0, 0, kWidth, kHeight, 100, 500, 5, 1, &error);
    // The value is -2000 at longitude 10 and rises by 2000 per degree eastward with no change
    // northward, so the tests can compute it at a corner from xgrid alone.
    const gstest::TestGrid g = gstest::tilted_plane(40, 30, kLon0, kLat0, kCell, kCell, kSlope, 0.0, -2000.0);
    ASSERT_EQ(gstest::install_primary(v_, g), QZ_SUCCESS);
    gridscope_addpicknotify(0, v_, GRIDSCOPE_PICK_AREA, notify_area, &error);
    gridscope_addpicknotify(0, v_, GRIDSCOPE_PICK_REGION, notify_region, &error);
    ASSERT_EQ(gridscope_open(0, v_, &error), QZ_SUCCESS);
    // Opening does not wait for the first drawing, so events are pumped until lastdrawrez leaves
    // zero. After 60 seconds the loop gives up and the assertion below reports it.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       gridscope_views[v_].lastdrawrez == 0 && std::chrono::steady_clock::now() < end;)
    pump(10);
    ASSERT_NE(gridscope_views[v_].lastdrawrez, 0);
  }
  void TearDown() override {
    int error = 0;
    // Going through all view slots also closes views other than v_ that a test may have opened.
    for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
      if (gridscope_views[v].data.active != 0) gridscope_destroy(0, v, 1, &error);
    pump(50);
  }
  // Runs the Xt loop for a fixed time. XtAppProcessEvent blocks when nothing is waiting, so it is
  // called after XtAppPending reports work, and otherwise the loop sleeps two milliseconds and
  // looks at the clock again.
  static void pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (XtAppPending(app_) != 0)
        XtAppProcessEvent(app_, XtIMAll);
      else
        usleep(2000);
    }
  }

  gridscope_data &data() { return gridscope_views[v_].data; }
  // Gives the tests the same lookup by pixel to compare picks against. A pixel off the grid is
  // recorded as a failure, but the test goes on.
  gridscope_point at(Pixel p) {
    gridscope_point q{};
    int found = 0;
    gridscope_findpoint(v_, p.x, p.y, &found, &q.xgrid, &q.ygrid, &q.xlon, &q.ylat, &q.zdata, &q.xdisplay, &q.ydisplay,
                        &q.zdisplay);
    EXPECT_EQ(found, 1);
    return q;
  }
  // A region dragged from a to b, released at b.
  void drag_region(Pixel a, Pixel b) {
    // For (120, 90) to (280, 210) the drag passes through (200, 150), so the far corner moves
    // twice before the release.
    region(1, a);
    region(2, {(a.x + b.x) / 2, (a.y + b.y) / 2});
    region(2, b);
    region(3, b);
  }
  static std::string label() { return gsc_pick_label_text(); }

 public:
  // Public and static so that the free function yellow_pixels can reach the fixture's window
  // capture.
  static bool capture(unsigned long window, int width, int height, std::vector<unsigned char> &rgb) {
    return capture_window(window, width, height, rgb);
  }

 protected:
  size_t v_ = 999;
  static XtAppContext app_;
  static Widget top_;
};

XtAppContext GridscopeRegions::app_ = nullptr;
Widget GridscopeRegions::top_ = nullptr;

// Compares grid coordinates to within rounding, with no cell tolerance, since corners are expected
// to take over the coordinates of the picked points unchanged.
void expect_node(const gridscope_point &p, double x, double y, const char *what) {
  EXPECT_DOUBLE_EQ(p.xgrid, x) << what;
  EXPECT_DOUBLE_EQ(p.ygrid, y) << what;
}

TEST_F(GridscopeRegions, RegionFromLowerLeftToUpperRightIsReportedOnRelease) {
  const Pixel a{120, 90};
  const Pixel b{280, 210};
  const gridscope_point p0 = at(a);
  const gridscope_point p3 = at(b);
  region(1, a);
  // Status 1 means that just the first corner is set, 2 that the outline is complete.
  EXPECT_EQ(data().region.status, 1);
  region(2, b);
  EXPECT_EQ(data().region.status, 2);
  EXPECT_EQ(g_notified[4], 0);  // only the release reports
  region(3, b);
  EXPECT_EQ(g_notified[4], 1);
  const gridscope_regionpick &r = data().region;
  const gridscope_point *c = r.corner_points;
  expect_node(c[0], p0.xgrid, p0.ygrid, "corner 0");
  expect_node(c[3], p3.xgrid, p3.ygrid, "corner 3");
  // Corners 1 and 2 are not picked but combined: 1 is the upper left with the x of 0 and the y of
  // 3, and 2 is the lower right.
  expect_node(c[1], p0.xgrid, p3.ygrid, "corner 1");
  expect_node(c[2], p3.xgrid, p0.ygrid, "corner 2");
  // Built corners carry the plane's value there (within a cell) and their position.
  for (int k : {1, 2}) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(c[k].zdata, -2000.0 + kSlope * (c[k].xgrid - kLon0), kSlope * kCell);
    EXPECT_NEAR(c[k].xlon, c[k].xgrid, 1e-9);
    EXPECT_NEAR(c[k].ylat, c[k].ygrid, 1e-9);
  }
  // Sizes in metres along the parallel and the meridian.
  const double lat = 0.5 * (p0.ylat + p3.ylat) * M_PI / 180.0;
  EXPECT_NEAR(r.width, (p3.xlon - p0.xlon) * kMetresPerDegree * std::cos(lat), 0.01 * r.width);
  EXPECT_NEAR(r.height, (p3.ylat - p0.ylat) * kMetresPerDegree, 0.01 * r.height);
  // Sides 0-1, 1-3, 2-0, 3-2, draped at the release.
  const int sides[4][2] = {{0, 1}, {1, 3}, {2, 0}, {3, 2}};
  for (int s = 0; s < 4; s++) {
    SCOPED_TRACE(s);
    expect_node(r.segments[s].endpoints[0], c[sides[s][0]].xgrid, c[sides[s][0]].ygrid, "side start");
    expect_node(r.segments[s].endpoints[1], c[sides[s][1]].xgrid, c[sides[s][1]].ygrid, "side end");
    EXPECT_GE(r.segments[s].nls, 2);
  }
  EXPECT_EQ(data().pick_label_kind, GRIDSCOPE_PICK_REGION);
  EXPECT_NE(label().find("\"Region Info:\""), std::string::npos) << label();
}

TEST_F(GridscopeRegions, CornersAreGrabbedWithinATenthOfTheRegionOnly) {
  const Pixel a{120, 90};
  const Pixel b{280, 210};
  drag_region(a, b);
  const gridscope_point c0 = data().region.corner_points[0];
  // Near corner 3: it follows the pointer, corner 0 stays.
  region(1, {b.x + 2, b.y - 2});
  // The press is two pixels off the corner of a region 160 by 120 pixels, so it keeps status 2 and
  // sets pickstage to the corner that the next drag moves.
  EXPECT_EQ(data().region.status, 2);
  EXPECT_EQ(data().region.pickstage, 3);
  const Pixel b2{320, 240};
  region(2, b2);
  const gridscope_point q3 = at(b2);
  expect_node(data().region.corner_points[3], q3.xgrid, q3.ygrid, "moved corner 3");
  expect_node(data().region.corner_points[0], c0.xgrid, c0.ygrid, "kept corner 0");
  // Corner 1 (upper left) grabbed: corners 0 and 3 are rebuilt from 1 and 2.
  region(1, {a.x + 1, b2.y - 1});
  EXPECT_EQ(data().region.pickstage, 1);
  const Pixel a1{90, 260};
  region(2, a1);
  const gridscope_point q1 = at(a1);
  const gridscope_point *c = data().region.corner_points;
  expect_node(c[1], q1.xgrid, q1.ygrid, "moved corner 1");
  // Rebuilding from the diagonal 1-2 swaps the roles: with corner 1 at (90, 260) and corner 2 at
  // (320, 90), corner 0 becomes the upper right at (320, 260) and corner 3 the lower left at (90,
  // 90).
  expect_node(c[0], c[2].xgrid, q1.ygrid, "rebuilt corner 0");
  expect_node(c[3], q1.xgrid, c[2].ygrid, "rebuilt corner 3");
  // Far from every corner: a new region starts there.
  const Pixel centre{200, 150};
  region(1, centre);
  EXPECT_EQ(data().region.status, 1);
  const gridscope_point q = at(centre);
  expect_node(data().region.corner_points[0], q.xgrid, q.ygrid, "new corner 0");
}

TEST_F(GridscopeRegions, RegionDraggedDownAndLeftHasNoCornerToGrab) {
  const Pixel a{280, 210};
  const Pixel b{120, 90};
  // Corner 3 minus corner 0 is -160 by -120 pixels here, so a tolerance taken as a fraction of it
  // is negative, and no distance is small enough to pass.
  drag_region(a, b);
  ASSERT_EQ(data().region.status, 2);
  // Right on its last corner: the negative tolerance grabs nothing.
  region(1, b);
  EXPECT_EQ(data().region.status, 1);
  EXPECT_EQ(data().region.pickstage, 3);
  const gridscope_point q = at(b);
  expect_node(data().region.corner_points[0], q.xgrid, q.ygrid, "new corner 0");
}

TEST_F(GridscopeRegions, DragOntoTheStartDropsTheOutlineWithABell) {
  const Pixel a{150, 100};
  const Pixel b{250, 200};
  const struct {
    const char *name;
    // Member pointers let the same steps run for both kinds of pick; the status readers are
    // lambdas without captures, so they convert to plain function pointers.
    void (GridscopeRegions::*pick)(int, Pixel);
    int (*status)(const gridscope_data &);
    int notify;
  } cases[] = {
      {"region", &GridscopeRegions::region, [](const gridscope_data &d) { return d.region.status; }, 4},
      {"area", &GridscopeRegions::area, [](const gridscope_data &d) { return d.area.status; }, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    (this->*c.pick)(1, a);
    (this->*c.pick)(2, b);
    EXPECT_EQ(c.status(data()), 2);
    // The bell counter keeps running across cases, so the check is on its increase.
    const long bells = gsc.bells;
    (this->*c.pick)(2, a);
    EXPECT_EQ(c.status(data()), 1);
    EXPECT_EQ(gsc.bells, bells + 1);
    (this->*c.pick)(3, a);
    EXPECT_EQ(g_notified[c.notify], 0);
  }
}

TEST_F(GridscopeRegions, AreaDraggedStraightUpPointsNorthAndIsHalfAsWideAsLong) {
  const Pixel a{200, 60};
  const Pixel b{200, 240};
  area(1, a);
  area(2, b);
  area(3, b);
  const gridscope_areapick &ar = data().area;
  ASSERT_EQ(ar.status, 2);
  EXPECT_EQ(g_notified[3], 1);
  const gridscope_point e0 = at(a);
  const gridscope_point e1 = at(b);
  // The two ends may fall in different triangles of their cells: a third of a cell across.
  const double across = kCell / 3.0 * std::cos(kLat0 * M_PI / 180.0);
  // With ends 0.18 degree apart, a sideways offset of 0.01 / 3 * cos(40) = 0.00255 turns the line
  // by about 0.8 degrees.
  const double tolerance = std::atan2(across, e1.ylat - e0.ylat) * 180.0 / M_PI;
  // A line slightly west of north reads near 360, so the smaller angle to north is taken: 359.5
  // counts as 0.5.
  EXPECT_LT(std::min(ar.bearing, 360.0 - ar.bearing), tolerance + 1e-9) << ar.bearing;
  EXPECT_NEAR(ar.length, (e1.ylat - e0.ylat) * kMetresPerDegree, 0.01 * ar.length);
  EXPECT_NEAR(ar.width, 0.5 * ar.length, 1e-6 * ar.length);
  // Corner 0 left (west) of end 0, 1 right of it, 2 right of end 1, 3 left.
  const gridscope_point *c = ar.corner_points;
  EXPECT_LT(c[0].xlon, e0.xlon);
  EXPECT_GT(c[1].xlon, e0.xlon);
  EXPECT_GT(c[2].xlon, e1.xlon);
  EXPECT_LT(c[3].xlon, e1.xlon);
  for (int s = 0; s < 4; s++) {
    SCOPED_TRACE(s);
    EXPECT_DOUBLE_EQ(ar.segments[s].endpoints[0].xlon, c[s].xlon);
    // Area corners run round the outline, so side s goes from corner s to s + 1 and side 3 closes
    // at corner 0, unlike the region's numbering.
    EXPECT_DOUBLE_EQ(ar.segments[s].endpoints[1].xlon, c[(s + 1) % 4].xlon);
    // Corner values: the plane's where the grid has one.
    EXPECT_NEAR(c[s].zdata, -2000.0 + kSlope * (c[s].xgrid - kLon0), kSlope * kCell);
  }
  EXPECT_EQ(data().pick_label_kind, GRIDSCOPE_PICK_AREA);
  EXPECT_NE(label().find("\"Area Info:\""), std::string::npos) << label();

  // The width drag rebuilds with the new fraction; only its release reports.
  gridscope_views[v_].area_widthfactor = static_cast<float>(0.5 * kE);
  area(4, {10, 10});
  EXPECT_NEAR(ar.width, 0.5 * kE * ar.length, 1e-6 * ar.length);
  EXPECT_EQ(g_notified[3], 1);
  area(5, {10, 10});
  EXPECT_EQ(g_notified[3], 2);
  // An end grabbed and moved east turns the bearing.
  area(1, {b.x + 1, b.y});
  EXPECT_EQ(ar.pickstage, 1);
  // The line now goes 180 pixels east and 180 up, 45 degrees on the screen; the wide bounds leave
  // room for the map's unequal scales.
  area(2, {b.x + 180, b.y});
  EXPECT_GT(ar.bearing, 20.0);
  EXPECT_LT(ar.bearing, 90.0);
}

TEST_F(GridscopeRegions, AreaCornersInDisplayUnitsWhenAPressFindsNothing) {
  // In 3-D a press on the background finds nothing and rebuilds the area
  // from its ends as they are.
  gridscope_view &view = gridscope_views[v_];
  gridscope_data &d = data();
  d.display_mode = 1;
  view.plots_since_bounds = 25;
  gridscope_plotlowhigh(v_);
  int found = 1;
  double x = 0, y = 0, lon = 0, lat = 0, z = 0, xd = 0, yd = 0, zd = 0;
  // Makes sure beforehand that the pixel misses the grid, since otherwise the press would pick a
  // point and not take the path tested here. Starting found at 1 shows that the call clears it.
  gridscope_findpoint(v_, 2, 2, &found, &x, &y, &lon, &lat, &z, &xd, &yd, &zd);
  ASSERT_EQ(found, 0) << "the corner pixel shows the grid";
  gridscope_areapick &ar = d.area;
  ar.status = 2;
  ar.endpoints[0] = gridscope_point{};
  ar.endpoints[1] = gridscope_point{};
  ar.endpoints[1].ydisplay = 1.0;
  view.area_widthfactor = 0.5f;
  area(1, {2, 2});
  ASSERT_EQ(ar.status, 2);
  // The ends are (0, 0) and (0, 1) in display units, so with a factor of 0.5 the width is 0.5 and
  // the corners lie 0.25 to either side.
  const double want[4][2] = {{-0.25, 0.0}, {0.25, 0.0}, {0.25, 1.0}, {-0.25, 1.0}};
  for (int k = 0; k < 4; k++) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(ar.corner_points[k].xdisplay, want[k][0], 1e-6);
    EXPECT_NEAR(ar.corner_points[k].ydisplay, want[k][1], 1e-6);
  }
  EXPECT_NEAR(ar.bearing, 0.0, 1e-9);
  // Lengths are reported in metres, and dividing by the view's scale converts them from display
  // units.
  EXPECT_NEAR(ar.length, 1.0 / view.scale, 1e-9 / view.scale);
  EXPECT_NEAR(ar.width, 0.5 * ar.length, 1e-9 * ar.length);
}

// Yellow pixels of the view's area after a high-resolution drawing.
long yellow_pixels(size_t v) {
  gridscope_plothigh(v);
  const gridscope_view &view = gridscope_views[v];
  // Both waits are needed before the capture: glFinish for the GL commands and XSync for the X
  // requests, or the window could be read half drawn.
  glFinish();
  XSync(view.dpy, False);
  std::vector<unsigned char> rgb;
  // A failed capture gives -1, which no real count can equal.
  if (!GridscopeRegions::capture(XtWindow(view.glwmda), kWidth, kHeight, rgb)) return -1;
  long n = 0;
  for (size_t k = 0; k + 2 < rgb.size(); k += 3)
    if (rgb[k] > 240 && rgb[k + 1] > 240 && rgb[k + 2] < 15) n++;
  return n;
}

TEST_F(GridscopeRegions, DefinedOutlinesAreDrawnInYellow) {
  // The count before drawing an outline is subtracted, so yellow in the grid's own colours does
  // not matter.
  const long before = yellow_pixels(v_);
  drag_region({120, 90}, {280, 210});
  const long with_region = yellow_pixels(v_);
  // Four sides of 160 and 120 pixels, three pixels wide.
  EXPECT_GT(with_region - before, 1500);
  area(1, {60, 40});
  area(2, {60, 260});
  // The area is 220 pixels long and about half as wide, so its outline stays inside the window and
  // well above the 500 pixels asked for.
  area(3, {60, 260});
  const long with_both = yellow_pixels(v_);
  EXPECT_GT(with_both - with_region, 500);
  // A region dropped to its first corner is not drawn.
  region(2, {120, 90});
  ASSERT_EQ(data().region.status, 1);
  EXPECT_LT(yellow_pixels(v_), with_both - 1500);
}

}  // namespace

}  // namespace test_gridscope_region
