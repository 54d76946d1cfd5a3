// Navigation tracks: host calls, drawing (GL feedback), the list window,
// picks with resolved positions, markers and the profile, in one open view
// on the private X server; the test host reading real swath and navigation
// files.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <Xm/List.h>
#include <Xm/Xm.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "gridscope/gridscope_callbacks.hpp"
#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_overlay.h"
#include "gridscope/gridscope_overlay.hpp"
#include "gridscope/gridscope_view.h"
#include "gs_overlayview.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace test_gridscope_nav {

namespace {

// The host's arrays of one track.
struct Track {
  // The ten vectors run in parallel: index p is the same point in each, and add() hands over their
  // data pointers with one count. They must therefore have equal lengths, which point() keeps by
  // pushing one value to each of them.
  std::vector<double> time, lon, lat, z, heading, speed, plon, plat, slon, slat;
  int color = GRIDSCOPE_COLOR_BLUE;
  int size = 2;
  int swathbounds = 1;
  int decimation = 1;
  std::string name = "track";
  bool edges = true;

  // The edges lie half a degree-value north (port) and south (starboard) of the position, whatever
  // heading h is given. At latitude 40.01 the default 0.002 puts port at 40.012 and starboard at
  // 40.008. A half of 0 puts both edges on the position itself.
  void point(double t, double x, double y, double h = 90.0, double half = 0.002) {
    time.push_back(t);
    lon.push_back(x);
    lat.push_back(y);
    z.push_back(-10.0);
    heading.push_back(h);
    speed.push_back(5.0);
    plon.push_back(x);
    plat.push_back(y + half);
    slon.push_back(x);
    slat.push_back(y - half);
  }
  // A negative n means the stored points. An n of 0 or more replaces the count without touching
  // the arrays, so 0 adds an empty track and INT_MAX asks for more than the arrays hold, which is
  // fit only for a call that fails before it reads them.
  int add(size_t instance, int *error, int n = -1) const {
    const int count = n >= 0 ? n : static_cast<int>(time.size());
    // With edges false the four edge arrays go in as null, although the vectors are filled. That
    // is how a test asks for a track whose host knows no swath edges.
    return gridscope_addnav(0, instance, count, time.data(), lon.data(), lat.data(), z.data(), heading.data(),
                            speed.data(), edges ? plon.data() : nullptr, edges ? plat.data() : nullptr,
                            edges ? slon.data() : nullptr, edges ? slat.data() : nullptr, nullptr, nullptr, nullptr,
                            color, size, name.c_str(), 0, "raw", "processed", 88, swathbounds, 0, 0, 0, decimation,
                            error);
  }
};

// Track t of n points eastward along latitude 40.01 + 0.01 t, point p at
// longitude 10.01 + 0.01 p (inside the test grid), one second apart.
Track row_track(int t, int n, double h = 90.0, double step = 0.01) {
  // Times start at 1000 t, so tracks are told apart by time as well as by latitude: point 3 of
  // track 2 has time 2003, longitude 10.04 and latitude 40.03. A smaller step packs more points
  // into the same grid; 50 points at 0.003 end at 10.157.
  Track track;
  track.name = "row " + std::to_string(t);
  for (int p = 0; p < n; p++) track.point(1000.0 * t + p, 10.01 + step * p, 40.01 + 0.01 * t, h);
  return track;
}

// Grid and geographic coordinates are set to the same numbers, so this hit fits a grid whose own
// coordinates are longitude and latitude. It takes the place of reading the position under a
// pointer, which keeps the pick tests free of pixel rounding.
gsc_overlay::Hit hit_at(double lon, double lat) {
  gsc_overlay::Hit h;
  h.found = 1;
  h.xgrid = h.xlon = lon;
  h.ygrid = h.ylat = lat;
  h.zdata = -1000.0;
  return h;
}

// Mirrors the layout of row_track with its default step, and has to change with it: track 2, point
// 5 is the hit at 10.06, 40.03. It does not match tracks made with another step.
gsc_overlay::Hit hit_point(int t, int p) {
  return hit_at(10.01 + 0.01 * p, 40.01 + 0.01 * t);
}

// These are globals because the pick notify is a plain function that cannot carry a fixture
// pointer. Tests set notifies back to 0 before the action they count. GRIDSCOPE_NVIEWS is no valid
// view index, so it stands for no notify yet.
int notifies = 0;
size_t notified_view = GRIDSCOPE_NVIEWS;
void count_notify(size_t instance) {
  notifies++;
  notified_view = instance;
}

struct Line {
  gstest::FeedbackVertex a, b;
};

// The line segments a drawing sends to the view's context.
std::vector<Line> line_feedback(size_t instance, const std::function<void()> &draw) {
  // Runs the drawing in OpenGL feedback mode, where primitives come back as numbers in window
  // coordinates after clipping instead of being rasterised. Tests can then count segments and
  // compare their ends and colours without reading pixels. A segment clipped away entirely leaves
  // no entry.
  gridscope_view &view = gridscope_views[instance];
  std::vector<Line> lines;
  // The feedback buffer and the render mode belong to the current context, so the view's context
  // must be made current before either is set.
  gridscope_glx_makecurrent(view.dpy, XtWindow(view.glwmda), view.glx_context);
  std::vector<GLfloat> buffer(1 << 22);
  // OpenGL wants the buffer named before feedback mode is entered. GL_3D_COLOR in RGBA mode gives
  // seven floats a vertex: x, y, z, red, green, blue, alpha; the steps of 7 below depend on it.
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns the number of floats written, or a negative number if the buffer
  // overflowed. In that case the loop below does not run and the result is empty, so a test that
  // expects no lines cannot tell the two apart.
  const GLint n = glRenderMode(GL_RENDER);
  const auto vertex = [&](GLint &i) {
    // The lambda takes the index by reference and moves it past the vertex, so successive calls
    // read successive vertices.
    gstest::FeedbackVertex v{buffer[i],     buffer[i + 1], buffer[i + 2], buffer[i + 3],
                             buffer[i + 4], buffer[i + 5], buffer[i + 6]};
    i += 7;
    return v;
  };
  for (GLint i = 0; i < n;) {
    const auto token = static_cast<GLint>(buffer[i++]);
    // A line strip comes back as separate segments, so a strip of n unclipped vertices gives n - 1
    // tokens. The reset token marks a segment at which the stipple pattern starts again; it has
    // the same layout as the plain one.
    if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      // The order inside braces is fixed from left to right, so the first vertex goes to a and the
      // second to b. As function arguments the two calls could run in either order and swap the
      // ends.
      Line l{vertex(i), vertex(i)};
      lines.push_back(l);
    } else if (token == GL_POLYGON_TOKEN) {
      // A polygon carries its vertex count before its vertices. The other kinds of token must be
      // stepped over by their exact size too, or the next float read as a token would be a
      // coordinate.
      const auto count = static_cast<GLint>(buffer[i++]);
      i += 7 * count;
    } else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
               token == GL_COPY_PIXEL_TOKEN) {
      i += 7;
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      // A pass-through token is followed by a single float.
      i++;
    }
  }
  return lines;
}

// Colours went through the GL as floats, so they are compared with a tolerance of 0.01. Alpha is
// left out.
bool is(const gstest::FeedbackVertex &v, gsc_overlay::Rgb c) {
  return std::fabs(v.r - c.r) < 0.01 && std::fabs(v.g - c.g) < 0.01 && std::fabs(v.b - c.b) < 0.01;
}

// Red is what the tests expect next to selected points and on the pick markers, yellow on the
// swath outline, and blue on a track with the default colour.
constexpr gsc_overlay::Rgb kRed = {1, 0, 0};
constexpr gsc_overlay::Rgb kYellow = {1, 1, 0};
constexpr gsc_overlay::Rgb kBlue = {0, 0, 1};

// Reads the rows from the list widget and not from the track records, so a test sees whether the
// window was refilled after a change.
std::vector<std::string> nav_rows() {
  return gstest::list_rows(gsc.list_widgets[2][5]);
}

std::vector<int> nav_list_selection() {
  return gsc_overlay::selected_rows(gsc_overlay::kNavList);
}

// Selects exactly the given rows of the navigation list, then runs a callback.
void choose_nav_rows(const std::vector<int> &rows, XtCallbackProc callback) {
  // Motif counts list rows from 1 while tracks count from 0, so row 2 is track 1.
  gstest::choose_rows(gsc.list_widgets[2][5], rows, callback);
}

// Collects the flags on the points themselves. The track's nselected is kept separately, so tests
// compare it with this result to catch the two drifting apart.
std::vector<int> selected_points(int t) {
  std::vector<int> out;
  const gridscope_nav &nav = gridscope_shared_record.navs[t];
  for (int p = 0; p < nav.npoints; p++)
    if (nav.navpts[p].selected != 0) out.push_back(p);
  return out;
}

// Both ends are included: range(5, 9) is 5, 6, 7, 8, 9.
std::vector<int> range(int first, int last) {
  std::vector<int> out;
  for (int p = first; p <= last; p++) out.push_back(p);
  return out;
}

// Fixture with one open view and no tracks at the start of a test. Tracks, picks and the track
// mode live in the global shared record, while display switches live in the view's own data, so
// tests set and check both places.
class GridscopeNavs : public gstest::OverlayViewTest {
 protected:
  // The server goes with the suite: later suites that draw without one must
  // not have the library dispatch events on its dead connection.
  static void TearDownTestSuite() {
    OverlayViewTest::TearDownTestSuite();
    gsc.app_context = nullptr;
  }
  void SetUp() override {
    OverlayViewTest::SetUp();
    // An index of GRIDSCOPE_NVIEWS means that no view was opened. The fatal check then stops
    // SetUp, and the test framework skips the test body, which would otherwise index the view
    // table out of range.
    view_ = open_view();
    ASSERT_LT(view_, static_cast<size_t>(GRIDSCOPE_NVIEWS));
    int error = 0;
    gridscope_addpicknotify(0, view_, GRIDSCOPE_PICK_NAV, count_notify, &error);
    notifies = 0;
    // bells() gives the number of rings since it was last called, so this call throws away what
    // opening the view may have rung. Later checks count from here, or from the check before them.
    bells();
  }
  void TearDown() override {
    // A list left shown would be refilled by later tests after the toolkit
    // lost its server.
    if (gsc.list_shown[2] == 2) do_gridscope_navlist_popdown(nullptr, nullptr, nullptr);
    OverlayViewTest::TearDown();
    // The track table is shared by the views and is expected to be gone once the base class has
    // taken down the test's views. Tracks that a test leaves behind need no deleting of their own.
    EXPECT_EQ(gridscope_shared_record.navs, nullptr);
  }
  // n tracks of 10 points each, view picking on.
  void add_rows(int n, int mode = 1) {
    int error = 0;
    for (int t = 0; t < n; t++) ASSERT_EQ(row_track(t, 10).add(view_, &error), QZ_SUCCESS);
    // In the tests, mode 0 refuses picks, mode 1 marks points in the view, and mode 2 picks pairs
    // of whole tracks.
    gridscope_shared_record.nav_mode = mode;
    // With mouse mode 7 a pick marks points; with 8 it marks whole tracks.
    gridscope_views[view_].data.mouse_mode = 7;
  }
  // The third argument of the pick call is the phase of the gesture: 1 the press, 2 a move, 3 the
  // release. A select of 1 marks, as the middle button does, and 0 unmarks, as the right one does.
  void drag(int select, const gsc_overlay::Hit &from, const gsc_overlay::Hit &to) {
    gsc_nav_select_at(view_, select, 1, from);
    gsc_nav_select_at(view_, select, 2, to);
    gsc_nav_select_at(view_, select, 3, to);
  }
  // A view of the grid in geographic coordinates (display 0 the map, 1 the
  // 3-D view), drawn once.
  static void open_geographic(const gstest::TestGrid &g, const char *title, int display_mode, size_t &v) {
    // The new view's index comes back in v. A fatal check in here returns from this helper alone,
    // so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test as well.
    int error = 0;
    ASSERT_EQ(gridscope_init(0, &v, &error), QZ_SUCCESS);
    gridscope_setwindowparms(0, v, nullptr, title, 0, 0, 600, 300, 100, 500, 10, 1, &error);
    gridscope_setviewcontrols(0, v, display_mode, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 90.0, 0.0, 90.0, 0.0,
                              2.0, 5.0, 90.0, 1.0, 1.0, 0.0, 0, 100.0, 0, "GEOGRAPHIC", &error);
    // The grid is installed before the view is opened, so that the first drawing already has it.
    ASSERT_EQ(gstest::install_primary(v, g), QZ_SUCCESS);
    ASSERT_EQ(gridscope_open(0, v, &error), QZ_SUCCESS);
    // Drawing happens while events are dispatched, so the loop pumps them until lastdrawrez leaves
    // 0 or 60 seconds have passed. The check after it tells the two endings apart.
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         gridscope_views[v].lastdrawrez == 0 && std::chrono::steady_clock::now() < end;)
      pump(10);
    ASSERT_NE(gridscope_views[v].lastdrawrez, 0);
  }
  size_t view_ = GRIDSCOPE_NVIEWS;
};

TEST_F(GridscopeNavs, AddingStoresEveryPointWithGridDepths) {
  gridscope_shared &s = gridscope_shared_record;
  const gstest::TestGrid g = grid();
  // Cell centres: the grid's depth there is the mean of the cell's corners.
  Track t;
  // Points 0 to 2 stay in one row of cells at 40.015; the fourth lies in the next row, at 40.025,
  // so that the last segment has a grid line to cross.
  for (int p = 0; p < 3; p++) t.point(p, 10.015 + 0.01 * p, 40.015);
  t.point(5.0, 10.035, 40.025, 45.0);
  // Starts at a value that success does not give, so the check below shows that the call wrote it.
  int error = -1;
  // A stale pick is planted by hand. Adding a track must clear both the count and the picked
  // track, because the old pick need not fit the new set of tracks.
  gridscope_shared_record.navpick.nselected = 2;
  s.nav_selected[0] = 0;
  ASSERT_EQ(t.add(view_, &error), QZ_SUCCESS);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  ASSERT_EQ(s.nnav, 1);
  EXPECT_EQ(s.nnav_alloc, 1);
  EXPECT_EQ(s.navpick.nselected, 0);
  EXPECT_EQ(s.nav_selected[0], -1);
  const gridscope_nav &nav = s.navs[0];
  EXPECT_EQ(nav.npoints, 4);
  EXPECT_EQ(nav.npoints_alloc, 4);
  EXPECT_STREQ(nav.pathraw, "raw");
  EXPECT_EQ(nav.format, 88);
  // The plane rises 3500 / 0.19 per degree east from -4000 at 10 E.
  const auto depth = [&](double lon) { return g.values[0] + (lon - 10.0) * 3500.0 / 0.19; };
  // The point keeps the host's depth of -10, while the centre point has the same position with the
  // depth of the grid. For point 0 that is -4000 + 0.015 * 3500 / 0.19, about -3723.7, and the
  // check allows 1.0 either way.
  for (int p = 0; p < 4; p++) {
    SCOPED_TRACE(p);
    const gridscope_navpoint &q = nav.navpts[p];
    EXPECT_EQ(q.time_d, t.time[p]);
    EXPECT_EQ(q.point.xlon, t.lon[p]);
    EXPECT_EQ(q.point.zdata, -10.0);
    EXPECT_EQ(q.pointcntr.xlon, t.lon[p]);
    EXPECT_NEAR(q.pointcntr.zdata, depth(t.lon[p]), 1.0);
    EXPECT_EQ(q.pointport.ylat, t.plat[p]);
    EXPECT_EQ(q.pointstbd.ylat, t.slat[p]);
  }
  // Segments join the centre points and are draped on the grid.
  int npoint = 0;
  // Starts at -1 so that a count left unwritten is not taken for a result.
  int nintpoint = -1;
  ASSERT_EQ(gridscope_getnavpointcount(0, view_, 0, &npoint, &nintpoint, &error), QZ_SUCCESS);
  EXPECT_EQ(npoint, 4);
  EXPECT_GT(nintpoint, 0);
  // Segment 2 crosses a row of the grid: draped from centre point 2 to 3.
  const gridscope_navsegment &two = nav.segments[2];
  ASSERT_GT(two.nls, 2);
  // The draped points of a track share one array. A segment's stretch starts at first and is nls
  // long with both ends included, so its last point is at first + nls - 1.
  EXPECT_NEAR(nav.drape[two.first].ylat, 40.015, 1e-9);
  EXPECT_NEAR(nav.drape[two.first + two.nls - 1].xlon, 10.035, 1e-9);
  EXPECT_NEAR(nav.drape[two.first + two.nls - 1].ylat, 40.025, 1e-9);
  // Adding a track also switches on its display in the view.
  EXPECT_EQ(gridscope_views[view_].data.nav_view_mode, 1);
  // Index 1 is one past the only track. The call still succeeds and gives counts of 0.
  ASSERT_EQ(gridscope_getnavpointcount(0, view_, 1, &npoint, &nintpoint, &error), QZ_SUCCESS);
  EXPECT_EQ(npoint, 0);
  EXPECT_EQ(nintpoint, 0);
  EXPECT_EQ(bells(), 0);

  // The host arrays: the optional ones only where asked for.
  double *a[10] = {};
  // The optional arrays are left out of the first call and asked for in the second.
  int *numbers[3] = {};
  // The message is part of what is tested, so stderr is captured around the call; the capture has
  // to be ended to give the text back.
  testing::internal::CaptureStderr();
  ASSERT_EQ(gridscope_allocnavarrays(0, 7, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "gridscope_allocnavarrays: 7 points\n");
  for (int k = 0; k < 6; k++) EXPECT_NE(a[k], nullptr);
  a[5][6] = 1.0;  // sized for seven
  // The six pointers from the first call go in again with a smaller count, next to seven that are
  // still null.
  ASSERT_EQ(gridscope_allocnavarrays(0, 3, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9],
                                     &numbers[0], &numbers[1], &numbers[2], &error),
            QZ_SUCCESS);
  EXPECT_NE(numbers[2], nullptr);
  EXPECT_EQ(gridscope_freenavarrays(0, &a[0], &a[1], &a[2], &a[3], &a[4], &a[5], &a[6], &a[7], &a[8], &a[9],
                                    &numbers[0], &numbers[1], &numbers[2], &error),
            QZ_SUCCESS);
  // Freeing must also null the caller's pointers, so that a second free or a later allocation
  // through them starts from nothing.
  for (double *p : a) EXPECT_EQ(p, nullptr);
}

// Edge cases of adding, listing, drawing and deleting, each from no tracks.
TEST_F(GridscopeNavs, EdgeCases) {
  // The cases share one view and run in order. The loop at the end removes the tracks and resets
  // two of the modes between them; any other switch a case changes it has to put back itself.
  gridscope_shared &s = gridscope_shared_record;
  gridscope_view &view = gridscope_views[view_];
  gridscope_data &d = view.data;
  // The list window is up from the start, so adds and deletes have to refill it and nav_rows() can
  // check the result.
  do_gridscope_navlistpopup(nullptr, nullptr, nullptr);
  struct Case {
    const char *what;
    std::function<void()> run;
  };
  int error = 0;
  int baseline = 0;
  // Taken before the first track exists, so that the count at the end shows what the cases left
  // allocated.
  qz_memory_status(0, &baseline, &nallocmax_, &overflow_, &size_, &error);
  const auto draw = [&](int rez) { return line_feedback(view_, [&] { gridscope_drawnav(view_, rez); }); };
  const std::vector<Case> cases = {
      {"no points",
       [&] {
         Track t;
         t.name = "empty";
         // Switched off first, so that the check below proves that adding turns it on, even for a
         // track without points.
         d.nav_view_mode = 0;
         ASSERT_EQ(t.add(view_, &error, 0), QZ_SUCCESS);
         EXPECT_EQ(s.nnav, 1);
         EXPECT_EQ(d.nav_view_mode, 1);
         // The columns are the track index, the number of points, the colour, the line size and
         // the name.
         EXPECT_EQ(nav_rows(), std::vector<std::string>{"  0 |   0 | Blue | 2 | empty"});
         EXPECT_TRUE(draw(GRIDSCOPE_REZ_FULL).empty());
         // Nothing to pick: a miss with the bell, not an end on track -1.
         gsc_nav_select_at(view_, 1, 1, hit_at(10.05, 40.05));
         EXPECT_EQ(s.nav_selected[0], -1);
         EXPECT_EQ(s.navpick.nselected, 0);
         EXPECT_EQ(bells(), 1);
       }},
      {"one point",
       [&] {
         // The draped drawing is switched on as well, so that both ways of drawing meet a track
         // with no segment.
         d.navdrape_view_mode = 1;
         ASSERT_EQ(row_track(0, 1).add(view_, &error), QZ_SUCCESS);
         int npoint = 0;
         int nint = -1;
         gridscope_getnavpointcount(0, view_, 0, &npoint, &nint, &error);
         EXPECT_EQ(npoint, 1);
         EXPECT_EQ(nint, 0);
         EXPECT_TRUE(draw(GRIDSCOPE_REZ_FULL).empty());
         // The case loop does not reset this switch, and later cases count plain lines.
         d.navdrape_view_mode = 0;
       }},
      {"far points are kept without a bell",
       [&] {
         // The grid lies near 10 E and these points near 100 E. They are stored and projected far
         // outside the view rather than refused.
         Track t;
         t.point(0.0, 100.0, 40.0);
         t.point(1.0, 100.1, 40.0);
         ASSERT_EQ(t.add(view_, &error), QZ_SUCCESS);
         EXPECT_EQ(s.nnav, 1);
         EXPECT_GT(std::fabs(s.navs[0].views[view_][0].xdisplay[GRIDSCOPE_NAV_POINT]), 1000.0);
         EXPECT_EQ(bells(), 0);
       }},
      {"colours: the track's, red next to a selected point",
       [&] {
         Track t = row_track(0, 12);
         t.color = GRIDSCOPE_COLOR_BLUE;
         ASSERT_EQ(t.add(view_, &error), QZ_SUCCESS);
         // The flag and the count are set together by hand, as the library keeps them. A flag
         // without its count would be a state that the drawing need not handle.
         s.navs[0].navpts[10].selected = 1;
         s.navs[0].nselected = 1;
         s.navs[0].swathbounds = 0;  // no outline even with a selection
         const std::vector<Line> lines = draw(GRIDSCOPE_REZ_FULL);
         ASSERT_EQ(lines.size(), 11u);
         for (size_t k = 0; k < lines.size(); k++) {
           // Twelve points give eleven lines, and line k starts at vertex k. With point 10
           // selected, vertex 9 is red because its successor is selected and vertex 10 because it
           // is selected itself; the rest stay blue.
           SCOPED_TRACE(k);
           // Vertex j is red when point j or j + 1 is selected.
           EXPECT_TRUE(is(lines[k].a, k == 9 || k == 10 ? kRed : kBlue));
         }
       }},
      {"strides: every tenth point at low resolution, a stride of 0 ends",
       [&] {
         ASSERT_EQ(row_track(0, 25, 90.0, 0.005).add(view_, &error), QZ_SUCCESS);
         d.lorez_navdecimate = 10;
         // Of the points 0 to 24 a stride of 10 uses 0, 10 and 20, which makes two lines. Points
         // 21 to 24 are not reached, as the track's last point is not added as an extra vertex.
         const std::vector<Line> low = draw(GRIDSCOPE_REZ_LOW);
         ASSERT_EQ(low.size(), 2u);
         // The helper passes 0 for y because these checks use the window x alone.
         const auto at = [&](int p) { return window_of(view_, s.navs[0].views[view_][p].xdisplay[GRIDSCOPE_NAV_POINT], 0).first; };
         EXPECT_NEAR(low[0].a.x, at(0), 0.01);
         EXPECT_NEAR(low[1].a.x, at(10), 0.01);
         EXPECT_NEAR(low[1].b.x, at(20), 0.01);
         // Full resolution ignores the strides: 25 points, 24 lines.
         EXPECT_EQ(draw(GRIDSCOPE_REZ_FULL).size(), 24u);
         // A stride of 0 or below would not move a loop forward. Both are expected to act as a
         // stride of 1, hence 24 lines again, and the draped drawing below has to come to an end
         // too.
         d.lorez_navdecimate = 0;
         d.hirez_navdecimate = -3;
         EXPECT_EQ(draw(GRIDSCOPE_REZ_LOW).size(), 24u);
         EXPECT_EQ(draw(GRIDSCOPE_REZ_HIGH).size(), 24u);
         d.navdrape_view_mode = 1;
         d.nav_view_mode = 0;
         EXPECT_FALSE(draw(GRIDSCOPE_REZ_LOW).empty());
         d.nav_view_mode = 1;
         d.navdrape_view_mode = 0;
         // Puts usable strides back for the cases that follow.
         d.lorez_navdecimate = 5;
         d.hirez_navdecimate = 2;
       }},
      {"outline breaks at a gap over decimation x 60 x timegap",
       [&] {
         // Fifty points need the smaller step to stay on the grid.
         Track t = row_track(0, 50, 90.0, 0.003);
         for (size_t p = 31; p < t.time.size(); p++) t.time[p] += 3600.0;  // 3601 s from point 30 to 31
         ASSERT_EQ(t.add(view_, &error), QZ_SUCCESS);
         // The limit becomes 1 * 60 * 60 = 3600 seconds, which the step of 3601 seconds from point
         // 30 to 31 just exceeds. The steps of one second elsewhere do not.
         view.timegap = 60.0;
         for (int p = 20; p <= 40; p++) s.navs[0].navpts[p].selected = 1;
         s.navs[0].nselected = 21;
         // On each side the first run has 14 vertices, centre 20, twelve edges and centre 31, and
         // so 13 lines. The second has 11 vertices and 10 lines. That makes 23 a side and 46 in
         // all.
         std::vector<Line> yellow;
         for (const Line &l : draw(GRIDSCOPE_REZ_FULL))
           if (is(l.a, kYellow)) yellow.push_back(l);
         // Port and starboard: centre 20, edges 20 to 31, centre 31; then
         // centre 32, edges 32 to 40, and the outward wing at 41.
         EXPECT_EQ(yellow.size(), 2u * (13 + 10));
         const auto x = [&](int p) { return window_of(view_, s.navs[0].views[view_][p].xdisplay[GRIDSCOPE_NAV_POINT], 0).first; };
         // No yellow line may join point 31 to point 32, where the outline has to be broken.
         for (const Line &l : yellow) EXPECT_FALSE(std::fabs(l.a.x - x(31)) < 0.01 && std::fabs(l.b.x - x(32)) < 0.01);
         // The points are still selected here, so the outline can have gone only because the
         // track's own switch is off.
         s.navs[0].swathbounds = 0;
         for (const Line &l : draw(GRIDSCOPE_REZ_FULL)) EXPECT_FALSE(is(l.a, kYellow));
       }},
      {"names are cut at 1023 bytes",
       [&] {
         Track t = row_track(0, 2);
         t.name = std::string(3000, 'n');
         ASSERT_EQ(t.add(view_, &error), QZ_SUCCESS);
         EXPECT_EQ(std::strlen(s.navs[0].name), 1023u);
         ASSERT_EQ(nav_rows().size(), 1u);
         // The list row must hold the whole shortened name after its fixed columns, not a second,
         // shorter cut.
         EXPECT_EQ(nav_rows()[0].size(), std::string("  0 |   2 | Blue | 2 | ").size() + 1023);
       }},
      {"missing edge arrays take the positions",
       [&] {
         Track t = row_track(0, 3);
         t.edges = false;
         ASSERT_EQ(t.add(view_, &error), QZ_SUCCESS);
         EXPECT_EQ(s.navs[0].navpts[2].pointport.xlon, t.lon[2]);
         EXPECT_EQ(s.navs[0].navpts[2].pointstbd.ylat, t.lat[2]);
       }},
      {"deleting the first of three",
       [&] {
         // The tracks get 4, 5 and 6 points, so their counts show which one sits in which slot
         // after the delete.
         for (int k = 0; k < 3; k++) ASSERT_EQ(row_track(k, 4 + k).add(view_, &error), QZ_SUCCESS);
         // The pick is on track 2, which survives the delete but moves to index 1. The pick is
         // dropped rather than renumbered.
         s.navpick.nselected = 1;
         s.nav_selected[0] = 2;
         s.nav_point_selected[0] = 0;
         EXPECT_EQ(gridscope_nav_delete(view_, 0), 1);
         ASSERT_EQ(s.nnav, 2);
         // The later tracks move down one slot, so what was index 1 is now index 0.
         EXPECT_EQ(s.navs[0].npoints, 5);
         EXPECT_EQ(s.navs[1].npoints, 6);
         // The vacated slot must not keep the pointer that moved down with its track, or two slots
         // would own the same points. It goes back to empty, with its default colour and size.
         EXPECT_EQ(s.navs[2].npoints, 0);
         EXPECT_EQ(s.navs[2].navpts, nullptr);
         EXPECT_EQ(s.navs[2].color, GRIDSCOPE_COLOR_RED);
         EXPECT_EQ(s.navs[2].size, 4);
         EXPECT_EQ(s.navpick.nselected, 0);
         EXPECT_EQ(s.nav_selected[0], -1);
         // Index 2 now equals the number of tracks and is out of range, as is -1. Both delete
         // nothing and return 0.
         EXPECT_EQ(gridscope_nav_delete(view_, 2), 0);
         EXPECT_EQ(gridscope_nav_delete(view_, -1), 0);
         EXPECT_EQ(s.nnav, 2);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    while (s.nnav > 0) gridscope_nav_delete(view_, 0);
    // A case may have changed these two, so they are set again before the next one runs.
    s.nav_mode = 1;
    d.nav_view_mode = 1;
    c.run();
    // Every track's storage, draped points included, goes with it.
    while (s.nnav > 0) gridscope_nav_delete(view_, 0);
  }
  int tracked = 0;
  // The count may exceed the baseline by one block, the track table, which the first add creates
  // and the deletes keep. One block more would be storage that a deleted track left behind.
  qz_memory_status(0, &tracked, &nallocmax_, &overflow_, &size_, &error);
  // The track table itself stays until the last view closes.
  EXPECT_EQ(tracked, baseline + 1);
}

// A long track zigzags across a grid row, so every segment is draped. Each
// open view holds its own coordinates of it: from the add for the views
// open then, from its first drawing for a view opened later. However many
// segments are draped, a track costs a few tracked blocks.
TEST_F(GridscopeNavs, EveryOpenViewHoldsALongTrackInAFewBlocks) {
  gridscope_shared &s = gridscope_shared_record;
  constexpr int kPoints = 2000;
  Track zigzag;
  // Longitude runs from 10.005 to just under 10.185, and latitude alternates between 40.015 and
  // 40.025. Each step crosses between two rows of cells and so gets at least one draped point
  // between its ends.
  for (int p = 0; p < kPoints; p++) zigzag.point(p, 10.005 + 0.18 * p / kPoints, p % 2 == 0 ? 40.015 : 40.025);
  int error = 0;
  int before = 0;
  qz_memory_status(0, &before, &nallocmax_, &overflow_, &size_, &error);
  ASSERT_EQ(zigzag.add(view_, &error), QZ_SUCCESS);
  int after = 0;
  qz_memory_status(0, &after, &nallocmax_, &overflow_, &size_, &error);
  // The track table, points, segments, draped points and the view's two.
  EXPECT_LE(after - before, 6);
  int npoint = 0;
  int nint = 0;
  gridscope_getnavpointcount(0, view_, 0, &npoint, &nint, &error);
  // 2000 points make 1999 segments with at least one interpolated point each. One block per
  // segment would therefore break the limit of six above by far.
  EXPECT_GE(nint, kPoints - 1);

  // The first track was added before this view existed and the second is added after it, so
  // together they cover both ways in which a view comes by its coordinates.
  const size_t later = open_view(1);
  ASSERT_LT(later, static_cast<size_t>(GRIDSCOPE_NVIEWS));
  ASSERT_EQ(zigzag.add(view_, &error), QZ_SUCCESS);
  // Each view's coordinates are its own projection of the stored positions.
  const auto check = [&](const gridscope_nav &nav, size_t v) {
    ASSERT_NE(nav.views[v], nullptr);
    ASSERT_NE(nav.drapeviews[v], nullptr);
    // The first two points, the middle one and the last stand for the track. The pair at the start
    // covers both sides of the zigzag.
    for (int p : {0, 1, kPoints / 2, kPoints - 1}) {
      SCOPED_TRACE(p);
      const gridscope_navpoint &q = nav.navpts[p];
      const gridscope_navview &c = nav.views[v][p];
      double xg = 0, yg = 0, xd = 0, yd = 0, zd = 0;
      // The stored position is projected again through the view's own projection. Equal results
      // show that the coordinates were not copied from another view with other settings.
      gridscope_projectfromlonlat(v, q.point.xlon, q.point.ylat, q.point.zdata, &xg, &yg, &xd, &yd, &zd);
      EXPECT_DOUBLE_EQ(c.xgrid, xg);
      EXPECT_DOUBLE_EQ(c.ygrid, yg);
      EXPECT_DOUBLE_EQ(c.zdisplay[GRIDSCOPE_NAV_POINT], zd);
      gridscope_projectll2display(v, q.pointstbd.xlon, q.pointstbd.ylat, q.pointstbd.zdata, &xd, &yd, &zd);
      EXPECT_DOUBLE_EQ(c.ydisplay[GRIDSCOPE_NAV_STBD], yd);
      EXPECT_DOUBLE_EQ(c.zdisplay[GRIDSCOPE_NAV_STBD], zd);
      // The last point has no segment starting at it, so index 1999 is brought back to 1998.
      const gridscope_navsegment &segment = nav.segments[std::min(p, kPoints - 2)];
      ASSERT_GT(segment.nls, 2);
      // first is the segment's own end point; the one after it is the first draped point in
      // between.
      const int k = segment.first + 1;
      gridscope_projectll2display(v, nav.drape[k].xlon, nav.drape[k].ylat, nav.drape[k].zdata, &xd, &yd, &zd);
      EXPECT_NEAR(nav.drapeviews[v][k].xdisplay, xd, 1e-9);
    }
  };
  for (int t = 0; t < 2; t++) {
    SCOPED_TRACE(t);
    for (size_t v : {view_, later}) check(s.navs[t], v);
  }
  // The 3-D view draws the first track through every draped point.
  gridscope_data &d = gridscope_views[later].data;
  s.nav_mode = 1;
  d.nav_view_mode = 0;
  d.navdrape_view_mode = 1;
  const size_t lines = line_feedback(later, [&] { gridscope_drawnav(later, GRIDSCOPE_REZ_FULL); }).size();
  // At least three draped points a segment give at least two lines each, so 1999 segments give
  // 3998 or more. Fewer would mean that the draped points were skipped.
  EXPECT_GE(lines, static_cast<size_t>(2 * (kPoints - 1)));
}

TEST_F(GridscopeNavs, PickByName) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  for (int t = 0; t < 8; t++) {
    Track track = row_track(t, 5);
    // Two tracks share a name, so that the checks below can show that the first match is taken and
    // the other left alone.
    track.name = t == 3 || t == 7 ? "twice" : "track " + std::to_string(t);
    ASSERT_EQ(track.add(view_, &error), QZ_SUCCESS);
  }
  // Tracks off: the bell, and the host's highlights go too.
  s.navs[5].navpts[1].selected = 1;
  s.navs[5].nselected = 1;
  // The track mode has not been switched on yet. The call reports success all the same and tells
  // of the refusal by the bell.
  EXPECT_EQ(gridscope_picknavbyname(0, view_, "twice", &error), QZ_SUCCESS);
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(s.navs[5].nselected, 0);
  EXPECT_EQ(s.navs[5].navpts[1].selected, 0);
  EXPECT_EQ(s.nav_selected[0], -1);

  s.nav_mode = 1;
  // A pair left over from an earlier adjustment pick, which picking by name must clear.
  s.nav_selected_pair[0] = 4;
  EXPECT_EQ(gridscope_picknavbyname(0, view_, "twice", &error), QZ_SUCCESS);
  // Both ends of the pick are on the same track, at its first and last points: track 3, points 0
  // and 4. The five points between and including them are marked.
  EXPECT_EQ(s.navpick.nselected, 2);
  EXPECT_EQ(s.nav_selected[0], 3);
  EXPECT_EQ(s.nav_selected[1], 3);
  EXPECT_EQ(s.nav_point_selected[1], 4);
  EXPECT_EQ(s.navs[3].nselected, 5);
  EXPECT_EQ(s.navs[7].nselected, 0);
  EXPECT_EQ(s.nav_selected_pair[0], -1);
  EXPECT_EQ(gridscope_views[view_].data.pick_label_kind, GRIDSCOPE_PICK_NAV);
  EXPECT_EQ(gridscope_picknavbyname(0, view_, "track 1", &error), QZ_SUCCESS);
  // Picking a second track moves the ends but keeps the marks of the first, so marks add up over
  // several calls.
  EXPECT_EQ(s.navs[3].nselected, 5);
  EXPECT_EQ(s.navs[1].nselected, 5);
  EXPECT_EQ(s.nav_selected[0], 1);
  // A name without a track changes nothing.
  EXPECT_EQ(gridscope_picknavbyname(0, view_, "none", &error), QZ_SUCCESS);
  EXPECT_EQ(s.nav_selected[0], 1);
  EXPECT_EQ(bells(), 0);
  // The host made these picks itself, so its notify is not called for them.
  EXPECT_EQ(notifies, 0);
}

TEST_F(GridscopeNavs, ViewModePicks) {
  gridscope_shared &s = gridscope_shared_record;
  gridscope_data &d = gridscope_views[view_].data;
  add_rows(8);
  struct Case {
    const char *what;
    int mode, select;
    gsc_overlay::Hit from, to;
    bool click;
    // The expected marks come from the point flags, one list per track in index order.
    std::vector<std::vector<int>> marked;  // per track 0 to 7
  };
  const std::vector<int> none;
  const std::vector<int> all = range(0, 9);
  // The click at 10.052, 40.031 is nearest to track 2 (40.03), point 4 (10.05). A drag from track
  // 2, point 5 to track 4, point 3 marks track 2 from 5 on, the whole of track 3 and track 4 up to
  // 3. The direction does not matter: the ends are put in track order first. In mode 8 the points
  // hit are ignored and whole tracks are marked.
  const std::vector<Case> cases = {
      {"a click marks the nearest point",
       7,
       1,
       hit_at(10.052, 40.031),
       {},
       true,
       {none, none, {4}, none, none, none, none, none}},
      {"a drag over tracks 2 to 4",
       7,
       1,
       hit_point(2, 5),
       hit_point(4, 3),
       false,
       {none, none, range(5, 9), all, range(0, 3), none, none, none}},
      {"the same drag the other way",
       7,
       1,
       hit_point(4, 3),
       hit_point(2, 5),
       false,
       {none, none, range(5, 9), all, range(0, 3), none, none, none}},
      {"a drag along one track backward",
       7,
       1,
       hit_point(1, 9),
       hit_point(1, 4),
       false,
       {none, range(4, 9), none, none, none, none, none, none}},
      {"whole tracks 2 to 6",
       8,
       1,
       hit_point(6, 1),
       hit_point(2, 8),
       false,
       {none, none, all, all, all, all, all, none}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Marks add up from one pick to the next, so flags and counts are cleared by hand before each
    // case.
    for (int t = 0; t < s.nnav; t++) {
      for (int p = 0; p < 10; p++) s.navs[t].navpts[p].selected = 0;
      s.navs[t].nselected = 0;
    }
    d.mouse_mode = c.mode;
    notifies = 0;
    gsc_nav_select_at(view_, c.select, 1, c.from);
    // The press alone sets the first end. The second comes with a move or with a release at
    // another place.
    EXPECT_EQ(s.navpick.nselected, 1);
    if (!c.click) gsc_nav_select_at(view_, c.select, 2, c.to);
    // The host is told at the release, not while the drag goes on.
    EXPECT_EQ(notifies, 0);
    gsc_nav_select_at(view_, c.select, 3, c.click ? c.from : c.to);
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(s.navpick.nselected, c.click ? 1 : 2);
    for (int t = 0; t < 8; t++) {
      SCOPED_TRACE(t);
      EXPECT_EQ(selected_points(t), c.marked[static_cast<size_t>(t)]);
      EXPECT_EQ(s.navs[t].nselected, static_cast<int>(c.marked[static_cast<size_t>(t)].size()));
    }
    // The right button unmarks the same points.
    drag(0, c.from, c.click ? c.from : c.to);
    for (int t = 0; t < 8; t++) EXPECT_EQ(s.navs[t].nselected, 0);
    // Unmarking is a navigation pick too and leaves the label on it.
    EXPECT_EQ(d.pick_label_kind, GRIDSCOPE_PICK_NAV);
  }
  EXPECT_EQ(bells(), 0);

  // A press off the grid rings and drops the pick; a drag off it does nothing.
  d.mouse_mode = 7;
  // The press is on track 3 and the move on track 4; the next move finds nothing. The pick keeps
  // its second end on track 4, so a drag that strays off the grid loses nothing.
  gsc_nav_select_at(view_, 1, 1, hit_point(3, 3));
  gsc_nav_select_at(view_, 1, 2, hit_point(4, 4));
  gsc_nav_select_at(view_, 1, 2, gsc_overlay::Hit{});
  EXPECT_EQ(s.nav_selected[1], 4);
  EXPECT_EQ(s.navpick.nselected, 2);
  EXPECT_EQ(bells(), 0);
  gsc_nav_select_at(view_, 1, 1, gsc_overlay::Hit{});
  EXPECT_EQ(s.navpick.nselected, 0);
  EXPECT_EQ(s.nav_selected[0], -1);
  EXPECT_EQ(bells(), 1);
  // Without a navigation pick the label's kind falls back to the number of points in the view's
  // ordinary pick.
  EXPECT_EQ(d.pick_label_kind, d.pick.npoints);
  // Tracks off: the bell and nothing marked.
  s.nav_mode = 0;
  // The press and the release together ring twice, as bells() was last read just before.
  gsc_nav_select_at(view_, 1, 1, hit_point(3, 3));
  gsc_nav_select_at(view_, 1, 3, hit_point(3, 3));
  EXPECT_EQ(s.navs[3].nselected, 0);
  EXPECT_EQ(bells(), 2);
}

TEST_F(GridscopeNavs, AdjustmentPairs) {
  gridscope_shared &s = gridscope_shared_record;
  // Mode 2 picks whole tracks for an adjustment, and the pair takes the place of a run of points.
  add_rows(8, 2);
  struct Step {
    int select;
    gsc_overlay::Hit from, to;
    bool click;
    int pair0, pair1, picktype;
    std::vector<int> whole;  // tracks marked whole
  };
  // The steps build on one another: the click on track 3 pairs with track 7 from the step before.
  // In the pairs expected here the lower index comes first, so a drag from 5 to 1 gives 1, 5 and
  // one from 2 to 6 gives 2, 6. A new pick also drops the marks of the last one, so tracks 3 and 7
  // are bare after the third step.
  const std::vector<Step> steps = {
      // The first click after adding pairs with nothing yet.
      {1, hit_point(7, 2), {}, true, 7, -1, 1, {7}},
      {1, hit_point(3, 6), {}, true, 3, 7, 2, {3, 7}},
      {1, hit_point(5, 2), hit_point(1, 7), false, 1, 5, 2, {1, 5}},
      // The right button pairs but marks nothing.
      {0, hit_point(2, 2), hit_point(6, 7), false, 2, 6, 2, {}},
  };
  for (size_t k = 0; k < steps.size(); k++) {
    const Step &st = steps[k];
    SCOPED_TRACE(k);
    notifies = 0;
    if (st.click) {
      gsc_nav_select_at(view_, st.select, 1, st.from);
      // A click releases at the place of its press, with no move in between.
      gsc_nav_select_at(view_, st.select, 3, st.from);
    } else {
      drag(st.select, st.from, st.to);
    }
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(s.nav_selected_pair[0], st.pair0);
    EXPECT_EQ(s.nav_selected_pair[1], st.pair1);
    EXPECT_EQ(s.navpick.nselected, st.picktype);
    EXPECT_EQ(s.nav_selected[0], st.pair0);
    // The hits were on other points, such as point 2 of track 7. In this mode the ends are put at
    // point 0, because the track as a whole is picked.
    EXPECT_EQ(s.nav_point_selected[0], 0);
    if (st.pair1 >= 0) {
      EXPECT_EQ(s.nav_selected[1], st.pair1);
      EXPECT_EQ(s.nav_point_selected[1], 0);
    }
    for (int t = 0; t < 8; t++) {
      // A track is marked with its 10 points or not at all.
      const bool whole = std::find(st.whole.begin(), st.whole.end(), t) != st.whole.end();
      EXPECT_EQ(s.navs[t].nselected, whole ? 10 : 0) << t;
    }
  }
  // Adding a track forgets the pair.
  int error = 0;
  ASSERT_EQ(row_track(0, 2).add(view_, &error), QZ_SUCCESS);
  EXPECT_EQ(s.nav_selected_pair[0], -1);
  EXPECT_EQ(bells(), 0);
}

TEST_F(GridscopeNavs, MarkersFollowTheHeading) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  for (double heading : {0.0, 90.0}) {
    SCOPED_TRACE(heading);
    while (s.nnav > 0) gridscope_nav_delete(view_, 0);
    // The 4 sets the latitude that hit_point(4, 5) aims at. The track itself is the only one, so
    // its index in the shared record is 0.
    ASSERT_EQ(row_track(4, 10, heading).add(view_, &error), QZ_SUCCESS);
    s.nav_mode = 1;
    gsc_nav_select_at(view_, 1, 1, hit_point(4, 5));
    ASSERT_EQ(s.navpick.nselected, 1);
    const double x = s.navs[0].views[view_][5].xdisplay[GRIDSCOPE_NAV_POINT];
    const double y = s.navs[0].views[view_][5].ydisplay[GRIDSCOPE_NAV_POINT];
    // The chevron is stored as two arms of two points: 0 and 3 are the outer ends, 1 and 2 both
    // sit on the picked point.
    const gridscope_pointw *m = s.navpick.marker_points;
    // Heading 0 opens downward; heading 90 opens westward.
    const double arm0[2] = {heading == 0.0 ? x + 0.05 : x - 0.05, y - 0.05};
    // Turning the heading from 0 to 90 turns the offsets clockwise: (0.05, -0.05) becomes (-0.05,
    // -0.05), and (-0.05, -0.05) becomes (-0.05, 0.05). The tip keeps pointing the way the track
    // runs.
    const double arm3[2] = {x - 0.05, heading == 0.0 ? y - 0.05 : y + 0.05};
    EXPECT_NEAR(m[0].xdisplay[view_], arm0[0], 1e-5);
    EXPECT_NEAR(m[0].ydisplay[view_], arm0[1], 1e-5);
    EXPECT_NEAR(m[1].xdisplay[view_], x, 1e-9);
    EXPECT_NEAR(m[2].ydisplay[view_], y, 1e-9);
    EXPECT_NEAR(m[3].xdisplay[view_], arm3[0], 1e-5);
    EXPECT_NEAR(m[3].ydisplay[view_], arm3[1], 1e-5);
    // Feedback carries no line width, so it is read from the GL state right after the drawing,
    // within the same callback.
    float width = 0.0f;
    const std::vector<Line> lines = line_feedback(view_, [&] {
      gridscope_drawnavpick(view_);
      glGetFloatv(GL_LINE_WIDTH, &width);
    });
    ASSERT_EQ(lines.size(), 2u);
    for (const Line &l : lines) EXPECT_TRUE(is(l.a, kRed));
    EXPECT_EQ(width, 3.0f);
    // Compares the drawn end with the expected one in window coordinates, which ties the stored
    // marker to what reaches the screen.
    const auto [wx, wy] = window_of(view_, arm0[0], arm0[1]);
    EXPECT_NEAR(lines[0].a.x, wx, 0.05);
    EXPECT_NEAR(lines[0].a.y, wy, 0.05);
    // Not drawn while the view shows no tracks.
    gridscope_views[view_].data.nav_view_mode = 0;
    EXPECT_TRUE(line_feedback(view_, [&] { gridscope_drawnavpick(view_); }).empty());
  }
}

// In 3-D the chevron follows its draped arms (where it has any) and is
// drawn again at the picked track point's own depth.
class GridscopeNavs3d : public GridscopeNavs {
 protected:
  // Calls the base fixture's SetUp and passes over GridscopeNavs::SetUp, which would open a map
  // view as well and register the notify. The inherited TearDown still applies.
  void SetUp() override {
    OverlayViewTest::SetUp();
    view_ = open_view(1);
    ASSERT_LT(view_, static_cast<size_t>(GRIDSCOPE_NVIEWS));
    bells();
  }
};

TEST_F(GridscopeNavs3d, MarkersOnTheGridAndAtTheTrack) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  ASSERT_EQ(row_track(4, 10, 30.0).add(view_, &error), QZ_SUCCESS);
  s.nav_mode = 1;
  gsc_nav_select_at(view_, 1, 1, hit_point(4, 5));
  const gridscope_linesegmentw *arms = s.navpick.marker_segments;
  // Arms within one grid cell have no draped points: then two plain lines.
  const bool on_grid = arms[0].nls > 0 && arms[1].nls > 0;
  // An arm of nls draped points is a strip of nls - 1 lines. Without draped points on both arms
  // the chevron is two straight lines.
  const size_t chevron = on_grid ? static_cast<size_t>(arms[0].nls - 1 + arms[1].nls - 1) : 2;
  const auto count = [&] { return line_feedback(view_, [&] { gridscope_drawnavpick(view_); }); };
  gridscope_data &d = gridscope_views[view_].data;
  // With the draped display alone the chevron is drawn once, on the grid. Switching the plain
  // display on as well must add the second one.
  d.nav_view_mode = 0;
  d.navdrape_view_mode = 1;
  const std::vector<Line> draped = count();
  EXPECT_EQ(draped.size(), chevron);
  d.nav_view_mode = 1;
  const std::vector<Line> both = count();
  ASSERT_EQ(both.size(), draped.size() + 2);
  for (const Line &l : both) EXPECT_TRUE(is(l.a, kRed));
  // The extra two sit at the track point's depth, not on the grid.
  const gridscope_navview &at = s.navs[0].views[view_][5];
  const gridscope_pointw &m0 = s.navpick.marker_points[0];
  EXPECT_NE(at.zdisplay[GRIDSCOPE_NAV_POINT], m0.zdisplay[view_]);
  // The two lines at the track's depth are drawn last, so the second line from the end is the
  // first of them.
  EXPECT_NE(both[both.size() - 2].a.z, draped[0].a.z);
}

TEST_F(GridscopeNavs, ListWindow) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  do_gridscope_navlistpopup(nullptr, nullptr, nullptr);
  // The first track has a single point, because a pick of it can have no second end.
  ASSERT_EQ(row_track(0, 1).add(view_, &error), QZ_SUCCESS);
  for (int t = 1; t < 4; t++) ASSERT_EQ(row_track(t, 6).add(view_, &error), QZ_SUCCESS);
  const std::vector<std::string> rows = nav_rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1], "  1 |   6 | Blue | 2 | row 1");
  s.nav_mode = 1;

  struct Case {
    std::vector<int> rows;
    int picktype, end0, point0, end1, point1;
    // rows and listed count from 1 as the list does; end0 and end1 are track indices from 0.
    int listed;  // the row the list selects afterwards
  };
  // Rows 2 to 4 are tracks 1 to 3, so the pick runs from track 1, point 0 to track 3, point 5, the
  // last of six. Afterwards the list shows the row of the first end alone. A pick with a single
  // end leaves no row selected.
  const std::vector<Case> cases = {
      {{1}, 1, 0, 0, -1, -1, 0},  // a one-point track
      {{2}, 2, 1, 0, 1, 5, 2},
      {{2, 3, 4}, 2, 1, 0, 3, 5, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rows.size());
    notifies = 0;
    choose_nav_rows(c.rows, do_gridscope_navlistselect);
    EXPECT_EQ(s.navpick.nselected, c.picktype);
    EXPECT_EQ(s.nav_selected[0], c.end0);
    EXPECT_EQ(s.nav_point_selected[0], c.point0);
    if (c.end1 >= 0) {
      EXPECT_EQ(s.nav_selected[1], c.end1);
      EXPECT_EQ(s.nav_point_selected[1], c.point1);
      EXPECT_EQ(s.navpick.endpoints[1].xlon, s.navs[c.end1].navpts[c.point1].point.xlon);
    }
    // One notify for the whole choice, however many rows it holds.
    EXPECT_EQ(notifies, 1);
    EXPECT_EQ(notified_view, view_);
    EXPECT_EQ(gridscope_views[view_].data.pick_label_kind, GRIDSCOPE_PICK_NAV);
    gridscope_updatenavlist();
    EXPECT_EQ(nav_list_selection(), c.listed == 0 ? std::vector<int>{} : std::vector<int>{c.listed});
  }
  // Deleting rows 2 and 4 leaves tracks 0 and 2.
  choose_nav_rows({2, 4}, do_gridscope_navlist_delete);
  // Rows 2 and 4 are tracks 1 and 3. Once track 1 is gone the other sits at index 2, so a delete
  // that went on using the old index 3 would leave three tracks here.
  ASSERT_EQ(s.nnav, 2);
  EXPECT_STREQ(s.navs[1].name, "row 2");
  EXPECT_EQ(s.navpick.nselected, 0);
  EXPECT_EQ(gridscope_views[view_].data.pick_label_kind, 0);
  EXPECT_EQ(nav_rows().size(), 2u);
}

// The fixes of a navigation file as a track, read through the swath I/O.
Track read_fixes(const std::string &path, int format) {
  Track t;
  // Bounds of the whole globe and a span of a hundred years let every fix through, so the number
  // of points depends on the file alone.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1962, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *sonar = nullptr;
  double btime_d = 0.0, etime_d = 0.0;
  int nb = 0, na = 0, ns = 0, error = 0;
  // A file that cannot be opened gives an empty track. The caller's check on the number of points
  // then reports it.
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1e9, &sonar, &btime_d, &etime_d, &nb,
                   &na, &ns, &error) != QZ_SUCCESS)
    return t;
  std::vector<char> flags(1024);
  // One block serves as seven arrays of 1024 values, passed below at offsets 0, 1024, 2048 and so
  // on up to 6144.
  std::vector<double> beams(7 * 1024);
  char comment[QZ_COMMENT_MAXLINE];
  for (;;) {
    void *store = nullptr;
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
    // Cleared before each read, so that the outcome of one record does not carry over to the next.
    error = 0;
    qz_get_all(0, sonar, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
               &sonardepth, &nbath, &namp, &nss, flags.data(), &beams[0], &beams[1024], &beams[2048], &beams[3072],
               &beams[4096], &beams[5120], &beams[6144], comment, &error);
    // A positive code ends the loop, whether it is the end of the file or a failure. A negative
    // one lets reading go on, and the test on 0 below leaves that record out.
    if (error > 0) break;
    // Records of other kinds, such as comments, are passed over. The edges are put on the fix
    // itself, and the speed read from the file is not kept: point() stores its own.
    if (error == 0 && kind == QZ_DATA_DATA) t.point(time_d, lon, lat, heading, 0.0);
  }
  qz_close(0, &sonar, &error);
  return t;
}

TEST_F(GridscopeNavs, NavigationFileTrackAndStrides) {
  // A view of a grid under the file's fixes, west of 125 W.
  gstest::TestGrid g = gstest::tilted_plane(40, 20, -125.32, 47.305, 0.001, 0.001, 1000.0, 0.0, -2000.0);
  size_t v = GRIDSCOPE_NVIEWS;
  ASSERT_NO_FATAL_FAILURE(open_geographic(g, "fixes", 0, v));
  int error = 0;

  const Track fixes = read_fixes(qz::test::testdata("r2rnav/navmanager_tmp.r2rnav"), 172);
  ASSERT_EQ(fixes.time.size(), 459u);
  ASSERT_EQ(fixes.add(v, &error), QZ_SUCCESS);
  gridscope_shared &s = gridscope_shared_record;
  s.nav_mode = 1;
  const gridscope_nav &nav = s.navs[0];
  ASSERT_EQ(nav.npoints, 459);
  EXPECT_NEAR(nav.navpts[0].point.xlon, -125.28607566667, 1e-9);
  EXPECT_NEAR(nav.navpts[458].time_d - nav.navpts[0].time_d, 458.811, 0.001);
  gridscope_data &d = gridscope_views[v].data;
  d.lorez_navdecimate = 10;
  // Gives the window x at which each drawn line starts, in drawing order.
  const auto xs = [&](int rez) {
    std::vector<double> out;
    for (const Line &l : line_feedback(v, [&] { gridscope_drawnav(v, rez); })) out.push_back(l.a.x);
    return out;
  };
  const auto x_of = [&](int p) { return window_of(v, nav.views[v][p].xdisplay[GRIDSCOPE_NAV_POINT], 0).first; };
  const std::vector<double> low = xs(GRIDSCOPE_REZ_LOW);
  // The points run from 0 to 458. A stride of 10 uses 46 of them, the last at 450, and joins them
  // with 45 lines; the eight points after 450 are not drawn.
  ASSERT_EQ(low.size(), 45u);  // vertices at points 0, 10, ..., 450
  for (size_t k = 0; k < low.size(); k++) EXPECT_NEAR(low[k], x_of(static_cast<int>(10 * k)), 0.01) << k;
  EXPECT_EQ(xs(GRIDSCOPE_REZ_FULL).size(), 458u);
}

// A track across 180 over a grid of the world (-180 to 180) breaks at the
// seam, plain, draped and outlined, whichever way it crosses and in the map
// and the 3-D view, rather than draw a line across the whole view; the rest
// of it is drawn as ever.
TEST_F(GridscopeNavs, TrackAcrossTheSeamOfTheWorldBreaksThere) {
  // 73 columns 5 degrees apart reach from -180 to 180, so the first and the last column are the
  // same meridian.
  gstest::TestGrid g = gstest::tilted_plane(73, 19, -180.0, -45.0, 5.0, 5.0, 0.0, 0.0, -3000.0);
  gridscope_shared &s = gridscope_shared_record;
  for (const int display_mode : {0, 1}) {
    SCOPED_TRACE(display_mode == 0 ? "map" : "3-D");
    size_t v = GRIDSCOPE_NVIEWS;
    ASSERT_NO_FATAL_FAILURE(open_geographic(g, "world", display_mode, v));
    int error = 0;
    gridscope_data &d = gridscope_views[v].data;
    for (const double east : {1.0, -1.0}) {
      SCOPED_TRACE(east > 0 ? "eastward" : "westward");
      // Steps of 2 degrees from 172 to -174 (or -172 to 174).
      Track t;
      // Eastward the longitudes are 172, 174, 176, 178, 180, -178, -176, -174. The value 180
      // itself is not wrapped, so the step that has to break is the one from 180 to -178.
      for (int p = 0; p < 8; p++) {
        double lon = east * (172.0 + 2.0 * p);
        if (lon > 180.0) lon -= 360.0;
        if (lon < -180.0) lon += 360.0;
        t.point(p, lon, -10.0 + 2.0 * p, east > 0 ? 90.0 : 270.0, 0.5);
      }
      ASSERT_EQ(t.add(v, &error), QZ_SUCCESS);
      s.nav_mode = 1;
      for (int mode : {0, 1}) {
        SCOPED_TRACE(mode == 0 ? "plain" : "draped and outlined");
        d.nav_view_mode = mode == 0 ? 1 : 0;
        d.navdrape_view_mode = mode;
        // The outline is drawn for selected points, so in the second mode the points are marked as
        // well as draped.
        for (int p = 0; p < 8; p++) s.navs[0].navpts[p].selected = mode;
        s.navs[0].nselected = 8 * mode;
        const std::vector<Line> lines = line_feedback(v, [&] { gridscope_drawnav(v, GRIDSCOPE_REZ_FULL); });
        ASSERT_FALSE(lines.empty());
        // lo and hi are the ends of the drawing in window x, longest is the widest single line,
        // and reach is the sum of the widths. A line drawn across the seam the wrong way would
        // make longest nearly as wide as the whole drawing.
        double lo = lines[0].a.x, hi = lo, longest = 0.0, reach = 0.0;
        for (const Line &l : lines) {
          lo = std::min({lo, static_cast<double>(l.a.x), static_cast<double>(l.b.x)});
          hi = std::max({hi, static_cast<double>(l.a.x), static_cast<double>(l.b.x)});
          longest = std::max(longest, static_cast<double>(std::fabs(l.b.x - l.a.x)));
          reach += std::fabs(l.b.x - l.a.x);
        }
        // From 180 (or -180) to 6 degrees beyond -180 (180): 358 degrees
        // drawn from end to end, six steps of 2 degrees, none across.
        EXPECT_LT(longest, (hi - lo) / 36.0);
        // Seven steps less the one over the seam are 6 * 2 = 12 degrees of the 358 drawn. The sum
        // is checked in the plain mode only, since outline and draped lines add widths of their
        // own.
        if (mode == 0) {
          EXPECT_NEAR(reach, 12.0 / 358.0 * (hi - lo), 0.03 * reach);
        }
      }
      gridscope_nav_delete(v, 0);
    }
  }
}

// A step across 180 over a grid of the world in half degrees is draped the
// short way, from each end to the grid's edge: a few points either side of
// the seam, not one at every column the long way round.
TEST_F(GridscopeNavs, StepAcrossTheSeamIsDrapedTheShortWay) {
  // 721 columns half a degree apart cover the full circle, so draping the long way round would
  // give some 700 points.
  gstest::TestGrid g = gstest::tilted_plane(721, 19, -180.0, -45.0, 0.5, 5.0, 0.0, 0.0, -3000.0);
  gridscope_shared &s = gridscope_shared_record;
  size_t v = GRIDSCOPE_NVIEWS;
  ASSERT_NO_FATAL_FAILURE(open_geographic(g, "world", 0, v));
  int error = 0;
  struct Case {
    const char *name;
    std::vector<double> lons;
  };
  const Case cases[] = {
      {"eastward", {178.8, -178.7}},
      {"westward", {-178.7, 178.8}},
      {"after a step this side", {179.2, 179.9, -179.4}},
      {"from the edge, to within the first column", {179.2, 180.0, -179.8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Track t;
    // The latitudes stay between the grid rows at -15 and -10, so no row is crossed and the draped
    // points come from the columns alone.
    for (size_t p = 0; p < c.lons.size(); p++) t.point(static_cast<double>(p), c.lons[p], -12.3 + 0.3 * p);
    ASSERT_EQ(t.add(v, &error), QZ_SUCCESS);
    const gridscope_nav &nav = s.navs[0];
    // From 178.8 to -178.7 the short way meets the columns 179, 179.5 and 180, then -180, -179.5
    // and -179. With the two ends that makes 8 points, within the 12 allowed.
    EXPECT_LE(nav.ndrape, 12);
    for (int k = 0; k < nav.ndrape; k++) EXPECT_GT(std::fabs(nav.drape[k].xlon), 178.0) << k;
    // Each step's ends are draped where they are.
    for (size_t p = 0; p + 1 < c.lons.size(); p++) {
      const gridscope_navsegment &segment = nav.segments[p];
      EXPECT_GE(segment.nls, 2) << p;
      // The check before it does not stop the test, so an empty segment is skipped here: its last
      // index would fall before its first point.
      if (segment.nls < 1) continue;
      EXPECT_NEAR(nav.drape[segment.first].xlon, c.lons[p], 1e-9) << p;
      EXPECT_NEAR(nav.drape[segment.first + segment.nls - 1].xlon, c.lons[p + 1], 1e-9) << p;
    }
    gridscope_nav_delete(v, 0);
  }
}

TEST_F(GridscopeNavs, Profile) {
  gridscope_shared &s = gridscope_shared_record;
  gridscope_view &view = gridscope_views[view_];
  gridscope_data &d = view.data;
  int error = 0;
  for (int t = 0; t < 2; t++) ASSERT_EQ(row_track(t, 5).add(view_, &error), QZ_SUCCESS);
  // Centre points on a planar display 300 units apart, eastward, at scale 0.1.
  view.scale = 0.1;
  // The stored display coordinates are overwritten by hand, which makes the distances exact
  // numbers. Any new projection of the tracks would undo this, so it comes after the adds.
  for (int t = 0; t < 2; t++)
    for (int p = 0; p < 5; p++) {
      gridscope_navview &c = s.navs[t].views[view_][p];
      c.xdisplay[GRIDSCOPE_NAV_CNTR] = 300.0 * p;
      c.ydisplay[GRIDSCOPE_NAV_CNTR] = 1000.0 * t;
      s.navs[t].navpts[p].pointcntr.zdata = -100.0 * p;
    }
  struct Case {
    const char *what;
    std::vector<std::pair<int, int>> points;
    std::vector<int> boundary;
  };
  // A boundary marks the first and last point of each run of neighbouring points on one track. In
  // the last case 0, 1, 2 give 1, 0, 1; point 4 stands alone after the gap and so does the point
  // on track 1, and each of them gets 1.
  const std::vector<Case> cases = {
      {"consecutive on one track", {{0, 1}, {0, 2}, {0, 3}}, {1, 0, 1}},
      {"the third on another track", {{0, 1}, {0, 2}, {1, 3}}, {1, 1, 1}},
      {"two runs", {{0, 0}, {0, 1}, {0, 2}, {0, 4}, {1, 0}}, {1, 0, 1, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (int t = 0; t < 2; t++) {
      for (int p = 0; p < 5; p++) s.navs[t].navpts[p].selected = 0;
      s.navs[t].nselected = 0;
    }
    // The profile is built from the flags and the count together, so both are set.
    for (const auto &[t, p] : c.points) {
      s.navs[t].navpts[p].selected = 1;
      s.navs[t].nselected++;
    }
    ASSERT_EQ(gridscope_extract_nav_profile(view_), QZ_SUCCESS);
    EXPECT_EQ(d.profile.source, 3);
    EXPECT_STREQ(d.profile.source_name, "Navigation");
    ASSERT_EQ(d.profile.npoints, static_cast<int>(c.points.size()));
    for (size_t k = 0; k < c.points.size(); k++) EXPECT_EQ(d.profile.points[k].boundary, c.boundary[k]) << k;
  }
  // The first case's geometry: 300 units apart are 3000 m, bearing 90.
  for (int p = 0; p < 5; p++) s.navs[1].navpts[p].selected = 0;
  // What stays selected from the last case is points 0, 1 and 2 of track 0.
  s.navs[1].nselected = 0;
  s.navs[0].navpts[4].selected = 0;
  s.navs[0].nselected = 3;
  ASSERT_EQ(gridscope_extract_nav_profile(view_), QZ_SUCCESS);
  const gridscope_profilepoint *q = d.profile.points;
  // Display units are divided by the scale: 300 / 0.1 = 3000 metres a step.
  EXPECT_DOUBLE_EQ(q[1].distance, 3000.0);
  EXPECT_DOUBLE_EQ(q[2].distance, 6000.0);
  EXPECT_DOUBLE_EQ(d.profile.length, 6000.0);
  EXPECT_DOUBLE_EQ(q[1].bearing, 90.0);
  // The first point has no step leading to it and takes the bearing of the step that follows.
  EXPECT_DOUBLE_EQ(q[0].bearing, 90.0);
  // The depth changes by 100 over 3000 metres. The slope comes out positive although zdata falls
  // from 0 to -100.
  EXPECT_DOUBLE_EQ(q[1].slope, 100.0 / 3000.0);
  EXPECT_DOUBLE_EQ(q[1].distovertopo, std::hypot(3000.0, 100.0));
  EXPECT_EQ(q[2].navprofile_time_d, s.navs[0].navpts[2].time_d);
  // This is the depth the host gave for the track, not the grid depth of -200 at the centre point.
  EXPECT_EQ(q[2].navprofile_depth, -10.0);
  // A point a careless host left at no place has no distance along the
  // profile: it is left out, and the points after it keep theirs.
  for (const auto &[what, lon, lat] :
       {std::tuple{"lat nan", 10.03, double(NAN)}, std::tuple{"lon inf", HUGE_VAL, 40.01},
        std::tuple{"lat -inf", 10.03, -HUGE_VAL}}) {
    SCOPED_TRACE(what);
    Track careless = row_track(2, 5);
    careless.lon[2] = lon;
    careless.lat[2] = lat;
    ASSERT_EQ(careless.add(view_, &error), QZ_SUCCESS);
    const int t = s.nnav - 1;
    for (int u = 0; u < s.nnav; u++) {
      // The new track is selected whole and the others are cleared, so the profile can hold
      // nothing but its five points.
      for (int p = 0; p < s.navs[u].npoints; p++) s.navs[u].navpts[p].selected = u == t ? 1 : 0;
      s.navs[u].nselected = u == t ? s.navs[u].npoints : 0;
    }
    ASSERT_EQ(gridscope_extract_nav_profile(view_), QZ_SUCCESS);
    // Point 2 of the five has no usable position and is left out, so profile point 2 is track
    // point 3.
    ASSERT_EQ(d.profile.npoints, 4);
    for (int k = 0; k < 4; k++) EXPECT_TRUE(std::isfinite(d.profile.points[k].distance)) << k;
    EXPECT_EQ(d.profile.points[2].navprofile_time_d, s.navs[t].navpts[3].time_d);
    // The gap splits the track into two runs, and the points on either side of it are both ends of
    // a run.
    EXPECT_EQ(d.profile.points[1].boundary, 1);
    EXPECT_EQ(d.profile.points[2].boundary, 1);
    EXPECT_GT(d.profile.length, d.profile.points[2].distance);
    EXPECT_TRUE(std::isfinite(d.profile.length));
    ASSERT_EQ(gridscope_nav_delete(view_, t), 1);
  }
  // Brings back a profile of three points, whose remains the last step looks for.
  for (int p = 0; p < 5; p++) s.navs[0].navpts[p].selected = p < 3 ? 1 : 0;
  s.navs[0].nselected = 3;
  ASSERT_EQ(gridscope_extract_nav_profile(view_), QZ_SUCCESS);

  // Two points build nothing: the old points stay, the length is 0.
  s.navs[0].navpts[2].selected = 0;
  s.navs[0].nselected = 2;
  ASSERT_EQ(gridscope_extract_nav_profile(view_), QZ_SUCCESS);
  EXPECT_EQ(d.profile.npoints, 3);
  // The length, not the number of points, shows here that no profile was built.
  EXPECT_EQ(d.profile.length, 0.0);
}

}  // namespace

namespace {

// A track too large for memory, in a child whose sanitizer lets such an
// allocation fail instead of ending the process.
class GridscopeNavGrowthChild : public GridscopeNavs {};

// The DISABLED_ prefix keeps this test out of ordinary runs. The test after it starts it by name
// in a child process with the allocator set up to fail.
TEST_F(GridscopeNavGrowthChild, DISABLED_FailedGrowthKeepsWhatWasHeld) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  const Track small = row_track(1, 10);
  ASSERT_EQ(small.add(view_, &error), QZ_SUCCESS);
  // The address of the first track's points, compared below to show that the failed add neither
  // moved nor freed them.
  const gridscope_navpoint *held = s.navs[0].navpts;
  error = 0;
  // The host arrays are never read: the point storage fails first.
  EXPECT_EQ(small.add(view_, &error, INT_MAX), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
  // The failed track is not counted, and its slot holds neither points nor an allocated size that
  // would vouch for some.
  EXPECT_EQ(s.nnav, 1);
  EXPECT_EQ(s.navs[0].navpts, held);
  EXPECT_EQ(s.navs[1].npoints_alloc, 0);
  EXPECT_EQ(s.navs[1].navpts, nullptr);
  // A 10-point track goes into the slot the failure left, and draws.
  ASSERT_EQ(row_track(2, 10).add(view_, &error), QZ_SUCCESS);
  EXPECT_EQ(s.nnav, 2);
  s.nav_mode = 1;
  // Two tracks of 10 points give 9 lines each.
  EXPECT_EQ(line_feedback(view_, [&] { gridscope_drawnav(view_, GRIDSCOPE_REZ_FULL); }).size(), 18u);
  // A profile that cannot be had keeps no count over its points.
  gridscope_data &d = gridscope_views[view_].data;
  // A count left from an earlier profile. With the storage gone it would let readers run over
  // points that are not there, so the failure must set it to 0.
  d.profile.npoints = 2;
  for (int p = 0; p < 10; p++) s.navs[1].navpts[p].selected = 1;
  // The storage is sized from this count, so INT_MAX makes the request too large while only ten
  // points are really marked.
  s.navs[1].nselected = INT_MAX;
  EXPECT_EQ(gridscope_extract_nav_profile(view_), QZ_FAILURE);
  EXPECT_EQ(d.profile.npoints_alloc, 0);
  EXPECT_EQ(d.profile.npoints, 0);
  // Puts the true count back before the fixture takes the view down.
  s.navs[1].nselected = 10;
}

TEST(GridscopeNavGrowth, FailedGrowthKeepsWhatWasHeld) {
  // readlink does not end its result with a zero byte. The cleared buffer and the size less one
  // leave room for it.
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const gstest::ChildResult result = gstest::run_with_failing_allocator(
      self, "GridscopeNavGrowthChild.DISABLED_FailedGrowthKeepsWhatWasHeld", {}, 120000);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  // An exit status of 0 could also come from a run in which the filter matched nothing, so the
  // summary line has to show that one test ran.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out << result.err;
}

// The test host reads tracks from a swath file, a navigation file and text.
class GridscopeNavHost : public gstest::XvfbTest {};

// The prefix is found anywhere in the output, and what is returned runs from there to the end of
// the line. A last line without a newline is returned whole and ends the loop.
std::vector<std::string> lines_with(const std::string &out, const std::string &prefix) {
  std::vector<std::string> lines;
  size_t at = 0;
  while ((at = out.find(prefix, at)) != std::string::npos) {
    const size_t end = out.find('\n', at);
    lines.push_back(out.substr(at, end - at));
    at = end;
  }
  return lines;
}

// The leading space keeps a name from matching the tail of a longer one, as lat would in plat. The
// 2 skips that space and the equals sign. A missing field gives NAN, which fails the comparisons
// made with it.
double field(const std::string &line, const std::string &name) {
  const size_t at = line.find(" " + name + "=");
  return at == std::string::npos ? NAN : std::atof(line.c_str() + at + name.size() + 2);
}

TEST_F(GridscopeNavHost, SwathFileTrack) {
  const gstest::ChildResult r = gstest::run_child(
      {gstest::bin_path("gs_host"), "--window", "--synthetic", "plane", "60", "60", "--centre", "30.6516", "44.164",
       "--nav", qz::test::testdata("all/em710_g.all"), "58", "--nav-mode", "1", "--report", "--exit-after", "800"},
      x_env(), 120000);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  EXPECT_NE(r.out.find("nav added status=1 error=0 npoints=10\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("report nav i=0 npoints=10 nselected=0 colour=6 size=2 swathbounds=1 decimation=1 "
                       "name=0000:0000\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("report navlist row=1 text=  0 |  10 | Blue | 2 | 0000:0000\n"), std::string::npos) << r.out;
  const std::vector<std::string> points = lines_with(r.out, "report navpoint nav=0 ");
  ASSERT_EQ(points.size(), 10u);
  // Ping times 16:50:49.381 to 16:50:54.094 on 2017-12-14.
  EXPECT_NEAR(field(points[0], "time"), 1513270249.381, 0.0005);
  EXPECT_NEAR(field(points[9], "time"), 1513270254.094, 0.0005);
  for (const std::string &p : points) {
    SCOPED_TRACE(p);
    // The fixes begin later than the first pings, so a ping before the first fix has no pair of
    // fixes around it and is left out of the range check.
    const double time = field(p, "time");
    // Pings within the fixes' times lie within the fixes' range.
    if (time >= 1513270250.091) {
      EXPECT_GE(field(p, "lon"), 30.6515936 - 1e-7);
      EXPECT_LE(field(p, "lon"), 30.6516363 + 1e-7);
      EXPECT_GE(field(p, "lat"), 44.1639873 - 1e-7);
      EXPECT_LE(field(p, "lat"), 44.1640320 + 1e-7);
    }
    // Edges at the outermost beams: about 261 m to port and 256 m to starboard.
    const double lon = field(p, "lon");
    const double lat = field(p, "lat");
    // Degrees become metres with a length per degree of longitude that shrinks with the cosine of
    // the latitude: about 79,860 metres at 44.164 north. This is close enough for ranges of a few
    // hundred metres.
    const double mlon = 111320.0 * std::cos(lat * M_PI / 180.0);
    const double mlat = 111132.0;
    double plon = 0, plat = 0, slon = 0, slat = 0;
    // The 6 is the length of the text searched for; the two numbers after it are parted by a
    // slash.
    const std::string port = p.substr(p.find(" port=") + 6);
    const std::string stbd = p.substr(p.find(" stbd=") + 6);
    ASSERT_EQ(std::sscanf(port.c_str(), "%lf/%lf", &plon, &plat), 2);
    ASSERT_EQ(std::sscanf(stbd.c_str(), "%lf/%lf", &slon, &slat), 2);
    const double dport = std::hypot((plon - lon) * mlon, (plat - lat) * mlat);
    const double dstbd = std::hypot((slon - lon) * mlon, (slat - lat) * mlat);
    EXPECT_GT(dport, 200.0);
    EXPECT_LT(dport, 262.0);
    EXPECT_GT(dstbd, 200.0);
    EXPECT_LT(dstbd, 256.5);
  }
}

// The middle and right buttons on the test host's drawing area in mouse
// mode 7: a click marks the point under the pointer and notifies once.
TEST_F(GridscopeNavHost, MouseClicksMarkAndUnmark) {
  // mkdtemp writes the final name into this array, so it must be writable and cannot be a pointer
  // to a literal.
  char dir[] = "/tmp/gs_navXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string text = std::string(dir) + "/tracks.txt";
  FILE *f = std::fopen(text.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Eleven points 0.005 degrees apart; point 5 at the grid's centre.
  std::fputs("> centre 4 3 1 1\n", f);
  // Point 5 is at 10.025 + 5 * 0.005 = 10.05, the longitude given to the host as the centre. A
  // click in the middle of the drawing area therefore falls on it.
  for (int p = 0; p <= 10; p++)
    std::fprintf(f, "%d %.3f 40.05 -5 90 8 %.3f 40.052 %.3f 40.048\n", 100 + p, 10.025 + 0.005 * p, 10.025 + 0.005 * p,
                 10.025 + 0.005 * p);
  std::fclose(f);
  // The long exit time is a backstop; the test ends the host itself.
  gstest::Child host({gstest::bin_path("gs_host"), "--window", "--dump-widgets", "--report", "--synthetic", "plane",
                      "100", "100", "--centre", "10.05", "40.05", "--navfile", text, "--nav-mode", "1", "--mouse-mode",
                      "7", "--exit-after", "600000"},
                     x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  // The host has read the tracks by the time it reports ready, so the file can go before the
  // clicks start.
  std::remove(text.c_str());
  rmdir(dir);
  const std::string out = host.out();
  EXPECT_NE(out.find("nav added status=1 error=0 npoints=11\n"), std::string::npos) << out;
  const size_t at = out.find(" name=glwidget ");
  ASSERT_NE(at, std::string::npos);
  int w = 0, h = 0, x = 0, y = 0;
  // The search starts at the widget's name, so the geometry read is the one that follows it and
  // not that of an earlier widget.
  ASSERT_EQ(std::sscanf(out.c_str() + out.find("geometry=", at), "geometry=%dx%d+%d+%d", &w, &h, &x, &y), 4);
  const std::string cx = std::to_string(x + w / 2);
  const std::string cy = std::to_string(y + h / 2);
  const auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    EXPECT_EQ(gstest::run_child(args, x_env(), 120000).exit_status, 0);
  };
  // Input is handled a little after xdotool returns, and a release is done
  // only once its button is no longer held: reports until one shows that.
  int dumps = 0;
  const auto settled = [&](const std::string &want) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < deadline) {
      // The signal asks the running host for a new report. The count of dumps goes up with each
      // one, so that the wait is for the report just asked for.
      kill(host.pid(), SIGUSR1);
      if (!host.read_until("redumped\n", 20000, ++dumps)) return std::string();
      const std::string &all = host.out();
      // The output keeps growing, so the last report is taken. It must show no button held and the
      // wanted text; otherwise the loop waits a tenth of a second and asks again. An empty string
      // means that time ran out.
      const std::string block = all.substr(all.rfind("report navs "));
      if (block.find(" held=0,0,0 ") != std::string::npos && block.find(want) != std::string::npos) return block;
      usleep(100000);
    }
    return std::string();
  };
  xdotool({"mousemove", cx, cy, "click", "2"});
  std::string block = settled("report nav i=0 npoints=11 nselected=1 ");
  ASSERT_FALSE(block.empty()) << host.out();
  EXPECT_NE(block.find("report navs mode=1 n=1 alloc=1 selected=0:5,-1:-1 pair=-1,-1 picktype=1\n"), std::string::npos)
      << block;
  // One point alone may be marked, the one under the pointer, and not its neighbours 0.005 degrees
  // away.
  for (const std::string &p : lines_with(block, "report navpoint nav=0 "))
    EXPECT_EQ(field(p, "selected"), p.find(" i=5 ") != std::string::npos ? 1.0 : 0.0) << p;
  // Counted over the whole output, so a second notify for the same click would show.
  EXPECT_EQ(lines_with(host.out(), "nav pick ").size(), 1u);
  EXPECT_NE(host.out().find("nav pick instance=0 type=1 ends=0:5,-1:-1 pair=-1,-1\n"), std::string::npos);

  // The right button unmarks it, with one more notify.
  xdotool({"mousemove", cx, cy, "click", "3"});
  block = settled("report nav i=0 npoints=11 nselected=0 ");
  EXPECT_FALSE(block.empty()) << host.out();
  // The output still holds the first click's line, so two lines mean one notify for each click.
  EXPECT_EQ(lines_with(host.out(), "nav pick ").size(), 2u);
  kill(host.pid(), SIGTERM);
  host.wait(5000);
}

}  // namespace

}  // namespace test_gridscope_nav
