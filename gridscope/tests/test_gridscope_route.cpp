// Routes: host calls, point insertion and deletion with their distances,
// selection by name, in one open view on the private X server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <GL/gl.h>
#include <Xm/List.h>
#include <Xm/Xm.h>

#include "gridscope/gridscope_callbacks.hpp"
#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_overlay.hpp"
#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_route.h"
#include "gridscope/gridscope_view.h"
#include "gs_overlayview.hpp"
#include "gs_xharness.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace test_gridscope_route {

namespace {

// Grid node (i, j) of the fixture's grid.
double node_lon(double i) {
  // Node (0, 0) lies at 10 east, 40 north with cells of 0.01 degree. Fractions are allowed and
  // fall between nodes: 2.5 gives 10.025.
  return 10.0 + 0.01 * i;
}
double node_lat(double j) {
  return 40.0 + 0.01 * j;
}

// Arguments of a host's gridscope_addroute call, held as parallel arrays. The count passed is that
// of lon, so lat and type must have at least as many entries.
struct HostRoute {
  std::vector<double> lon, lat;
  std::vector<int> type;
  int color = 3, size = 2, editmode = 1;
  std::string name = "host route";
  // The type array is handed over writable, and the call stores corrected waypoint types back into
  // it, so add() can change this object.
  int add(size_t instance, int *iroute, int *error) {
    return gridscope_addroute(0, instance, static_cast<int>(lon.size()), lon.data(), lat.data(), type.data(), color,
                              size, editmode, name.c_str(), iroute, error);
  }
};

// A route through grid nodes, all of waypoint type 1.
HostRoute through_nodes(const std::vector<std::pair<double, double>> &nodes, const std::string &name = "host route",
                        int editmode = 1) {
  // An editmode of 1 makes an editable route and 0 a static one, whose points refuse deletion.
  HostRoute r;
  for (const auto &[i, j] : nodes) {
    r.lon.push_back(node_lon(i));
    r.lat.push_back(node_lat(j));
    r.type.push_back(1);
  }
  r.name = name;
  r.editmode = editmode;
  return r;
}

// Inserts a point the way the mouse does: projected in the view.
int insert(size_t instance, int inew, int jnew, double lon, double lat) {
  double xg = 0, yg = 0, z = 0, x = 0, y = 0, zd = 0;
  // The grid projection comes first because it supplies the depth z that the display projection
  // needs; gridscope_route_add takes all three forms of the position and the tests pass matching
  // ones.
  gridscope_projectll2xyzgrid(instance, lon, lat, &xg, &yg, &z);
  gridscope_projectll2display(instance, lon, lat, z, &x, &y, &zd);
  return gridscope_route_add(0, instance, inew, jnew, 1, xg, yg, lon, lat, z, x, y, zd);
}

// Routes, their selection and the mode belong to one record for the whole process, not to a view,
// so whatever a test leaves here would reach the next one.
gridscope_shared &shared() {
  return gridscope_shared_record;
}

std::vector<std::string> route_rows() {
  return gstest::list_rows(gsc.list_widgets[1][5]);
}

// Selects exactly the given rows of the route list, then runs a callback.
void choose_rows(const std::vector<int> &rows, XtCallbackProc callback) {
  // Row numbers count from 1 as in Motif lists, while the vector from route_rows() starts at 0:
  // row 5 here is rows[4] there.
  gstest::choose_rows(gsc.list_widgets[1][5], rows, callback);
}

// A line the drawing sent, in window coordinates, with its colour at the
// second end.
struct Line {
  // Both ends in window pixels and one colour, which is enough because the tests look at lines of
  // a single colour.
  float x0, y0, x1, y1, r, g, b;
};
// Polygons (as vertex counts with the colour of their first vertex) and
// lines drawn in feedback mode.
struct Polygon {
  gsc_overlay::Rgb c;
  std::vector<std::pair<float, float>> v;
};
struct Drawn {
  std::vector<Polygon> polygons;
  std::vector<Line> lines;
};
// Redraws the routes in OpenGL feedback mode, which returns the transformed primitives as numbers
// and leaves the window's pixels alone. The tests can so measure positions and colours without
// capturing an image.
Drawn draw_feedback(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  Drawn out;
  // Feedback state belongs to the current context, so the view's context must be made current
  // before the buffer is set.
  gridscope_glx_makecurrent(view.dpy, XtWindow(view.glwmda), view.glx_context);
  std::vector<GLfloat> buffer(1 << 20);
  // The buffer has to be given before feedback mode is entered. With GL_3D_COLOR each vertex takes
  // seven values: x, y, z, red, green, blue and alpha.
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  gridscope_drawroute(instance, GRIDSCOPE_REZ_FULL);
  // Going back to render mode returns the number of values written. If the buffer was too small
  // the result is negative and the loop below reads nothing.
  const GLint n = glRenderMode(GL_RENDER);
  for (GLint i = 0; i < n;) {
    const auto token = static_cast<GLint>(buffer[i++]);
    if (token == GL_POLYGON_TOKEN) {
      const int count = static_cast<int>(buffer[i++]);
      // At this point i stands on the first vertex, so its colour begins three values on. The loop
      // then steps seven values per vertex and leaves i at the next token.
      Polygon p{{buffer[i + 3], buffer[i + 4], buffer[i + 5]}, {}};
      for (int k = 0; k < count; k++, i += 7) p.v.emplace_back(buffer[i], buffer[i + 1]);
      out.polygons.push_back(p);
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      // The second vertex begins at offset 7 and its colour at 10. A line takes 14 values after
      // its token.
      out.lines.push_back({buffer[i], buffer[i + 1], buffer[i + 7], buffer[i + 8], buffer[i + 10], buffer[i + 11],
                           buffer[i + 12]});
      i += 14;
    } else if (token == GL_PASS_THROUGH_TOKEN) {
      // A pass-through token carries one value and no vertex.
      i++;
    } else {
      // The remaining tokens, points, bitmaps and pixel rectangles, carry one vertex of seven
      // values. Skipping the right amount keeps the loop in step with the tokens.
      i += 7;
    }
  }
  return out;
}

bool is_red(float r, float g, float b) {
  return r > 0.99f && g < 0.01f && b < 0.01f;
}

// Opens one view with routes switched on for each test. On top of the base fixture it makes sure
// that the shared route storage is gone afterwards, so that tests do not depend on their order.
class GridscopeRoutes : public gstest::OverlayViewTest {
 protected:
  void SetUp() override {
    OverlayViewTest::SetUp();
    view_ = open_view();
    ASSERT_LT(view_, static_cast<size_t>(GRIDSCOPE_NVIEWS));
    shared().route_mode = 1;
    // bells() returns the rings since its last call and starts again from zero, so this drops
    // those from opening the view.
    bells();
  }
  void TearDown() override {
    shared().route_mode = 0;
    OverlayViewTest::TearDown();
    // Checked after the base teardown, which is expected to release the shared routes.
    EXPECT_EQ(shared().routes, nullptr);
  }
  size_t view_ = GRIDSCOPE_NVIEWS;
};

TEST_F(GridscopeRoutes, HostCallEdgeCases) {
  gridscope_shared &s = shared();
  int error = 0;
  int iroute = -1;
  // Cases run in one view, each as a lambda. A fatal assertion inside a lambda returns from that
  // lambda alone, so the later cases still run.
  struct Case {
    const char *what;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"waypoint types outside 1 to 12 stored as 1 and written back",
       [&] {
         HostRoute r = through_nodes({{1, 1}, {3, 1}, {5, 1}, {7, 1}});
         // 12 is the largest type kept as it is; 0, 13 and -1 lie just outside the range or below
         // zero.
         r.type = {0, 13, -1, 12};
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         EXPECT_EQ(r.type, (std::vector<int>{1, 1, 1, 12}));
         EXPECT_EQ(std::vector<int>(s.routes[0].waypoint, s.routes[0].waypoint + 4), (std::vector<int>{1, 1, 1, 12}));
         EXPECT_EQ(s.routes[0].color, 3);
         EXPECT_EQ(s.routes[0].size, 2);
         EXPECT_STREQ(s.routes[0].name, "host route");
       }},
      {"a far point refused with the message and one bell",
       [&] {
         HostRoute r = through_nodes({{1, 1}, {3, 1}, {5, 1}});
         r.lon[1] = 1000.0;
         r.lat[1] = 0.0;
         // With one route already present the new one must get index 1, so iroute is seen to be
         // set by the call.
         HostRoute first = through_nodes({{2, 2}}, "first");
         ASSERT_EQ(first.add(view_, &iroute, &error), QZ_SUCCESS);
         bells();
         testing::internal::CaptureStderr();
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         const std::string err = testing::internal::GetCapturedStderr();
         EXPECT_NE(err.find("Failed to add route point at position lon:1000.000000 lat:0.000000 due to display "
                            "coordinate projection ("),
                   std::string::npos)
             << err;
         EXPECT_NE(err.find(") far outside view...\n"), std::string::npos);
         EXPECT_EQ(bells(), 1);
         EXPECT_EQ(iroute, 1);
         EXPECT_EQ(s.nroute, 2);
         // The refused middle point leaves no gap: the third point moves up to index 1, and the
         // call still reports success.
         EXPECT_EQ(s.routes[1].npoints, 2);
         EXPECT_EQ(s.routes[1].points[1].xlon, node_lon(5));
         EXPECT_GT(s.routes[1].segments[0].nls, 2);
         // Segment k joins points k and k + 1, so two points use segment 0 and the entry of the
         // last point stays without a drape.
         EXPECT_EQ(s.routes[1].segments[1].nls, 0);
         EXPECT_EQ(s.routes[1].segments[1].lspoints, nullptr);
       }},
      {"all points refused leave the routes as they were",
       [&] {
         HostRoute kept = through_nodes({{2, 2}}, "kept");
         ASSERT_EQ(kept.add(view_, &iroute, &error), QZ_SUCCESS);
         HostRoute r = through_nodes({{1, 1}, {3, 1}}, "refused");
         r.lon = {1000.0, -1000.0};
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         EXPECT_EQ(bells(), 2);
         EXPECT_EQ(s.nroute, 1);
         // The loop goes through the allocated records, not just those in use, so a refused route
         // may not leave its name in a spare record either.
         for (int i = 0; i < s.nroute_alloc; i++) EXPECT_STRNE(s.routes[i].name, "refused");
       }},
      {"capacities of a record left empty: 2, 128, 256",
       [&] {
         HostRoute a = through_nodes({{1, 1}}, "a");
         HostRoute b = through_nodes({{2, 2}}, "b");
         ASSERT_EQ(a.add(view_, &iroute, &error), QZ_SUCCESS);
         ASSERT_EQ(b.add(view_, &iroute, &error), QZ_SUCCESS);
         ASSERT_EQ(gridscope_deleteroute(0, view_, 0, &error), QZ_SUCCESS);
         ASSERT_EQ(s.nroute, 1);
         // Deleting route 0 moves b down and leaves record 1 with no storage, unlike a record that
         // has not been used yet. Its first growth is therefore smaller.
         EXPECT_EQ(s.routes[1].npoints_alloc, 0);
         EXPECT_EQ(s.routes[1].points, nullptr);
         std::vector<int> caps;
         // The insertions that must grow the arrays are the first (to 2), the third (past 2, to
         // 128) and the 129th (past 128, to 256), so the capacity is noted after k = 0, 2 and 128.
         for (int k = 0; k < 129; k++) {
           // Positions run along rows of 19 nodes and stay on the grid: k = 128 gives column 14 of
           // row 6.
           ASSERT_EQ(insert(view_, 1, k, node_lon(k % 19), node_lat((k / 19) % 9)), QZ_SUCCESS);
           if (k == 0 || k == 2 || k == 128) caps.push_back(s.routes[1].npoints_alloc);
         }
         EXPECT_EQ(caps, (std::vector<int>{2, 128, 256}));
         // Inserting point 0 at the index just past the last route creates a route, named by its
         // index plus one.
         EXPECT_STREQ(s.routes[1].name, "Route:2");
         EXPECT_EQ(s.routes[1].color, 0);
       }},
      {"capacities of a fresh record: 128, 256",
       [&] {
         std::vector<int> caps;
         for (int k = 0; k < 129; k++) {
           ASSERT_EQ(insert(view_, 0, k, node_lon(k % 19), node_lat((k / 19) % 9)), QZ_SUCCESS);
           if (k == 0 || k == 128) caps.push_back(s.routes[0].npoints_alloc);
         }
         EXPECT_EQ(caps, (std::vector<int>{128, 256}));
         // The table of routes itself also starts with room for 128.
         EXPECT_EQ(s.nroute_alloc, 128);
         EXPECT_STREQ(s.routes[0].name, "Route:1");
       }},
      {"insertion at 0 of a three-point route",
       [&] {
         HostRoute r = through_nodes({{2, 2}, {6, 2}, {10, 5}});
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         gridscope_route &route = s.routes[0];
         // Keeping the old pointer lets the test tell a moved drape from one computed anew: after
         // the insertion the same block must belong to segment 1.
         const gridscope_pointw *old_drape = route.segments[0].lspoints;
         const int old_nls = route.segments[0].nls;
         ASSERT_EQ(insert(view_, 0, 0, node_lon(2), node_lat(7)), QZ_SUCCESS);
         ASSERT_EQ(route.npoints, 4);
         for (int k = 1; k < 4; k++) EXPECT_EQ(route.points[k].xlon, r.lon[k - 1]);
         EXPECT_EQ(route.segments[1].lspoints, old_drape);
         EXPECT_EQ(route.segments[1].nls, old_nls);
         EXPECT_EQ(route.segments[1].endpoints[0].ylat, node_lat(2));
         // The new segment 0 runs from the inserted point to the former first point, so its second
         // end is at row 2.
         EXPECT_EQ(route.segments[0].endpoints[0].ylat, node_lat(7));
         EXPECT_EQ(route.segments[0].endpoints[1].ylat, node_lat(2));
         EXPECT_GE(route.segments[0].nls, 2);
         EXPECT_EQ(route.distlateral[0], 0.0);
         // The last entry of the running distances must be the very same number as the route's
         // total, with no rounding allowed.
         EXPECT_EQ(route.distlateral[3], route.distancelateral);
         EXPECT_GT(route.distlateral[1], 0.0);
       }},
      {"deleting the last of two points",
       [&] {
         HostRoute r = through_nodes({{2, 2}, {6, 2}});
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         // Removing the end point takes the one segment with it, so the drape is freed, the
         // lengths return to zero and one route point remains.
         gridscope_route_delete(view_, 0, 1);
         gridscope_route &route = s.routes[0];
         EXPECT_EQ(route.npoints, 1);
         EXPECT_EQ(route.segments[0].nls, 0);
         EXPECT_EQ(route.segments[0].lspoints, nullptr);
         EXPECT_EQ(route.distancelateral, 0.0);
         EXPECT_EQ(route.distancetopo, 0.0);
         EXPECT_EQ(route.nroutepoint, 1);
       }},
      {"deleting route 0 of three",
       [&] {
         for (const char *name : {"a", "b", "c"}) {
           HostRoute r = through_nodes({{2, 2}}, name);
           ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         }
         // The later routes move down by one, so indices held from before the deletion no longer
         // name the same route.
         ASSERT_EQ(gridscope_deleteroute(0, view_, 0, &error), QZ_SUCCESS);
         ASSERT_EQ(s.nroute, 2);
         EXPECT_STREQ(s.routes[0].name, "b");
         EXPECT_STREQ(s.routes[1].name, "c");
         // Index 2 is the record freed by the move; a new route must be able to start there.
         ASSERT_EQ(insert(view_, 2, 0, node_lon(4), node_lat(4)), QZ_SUCCESS);
         EXPECT_EQ(s.routes[2].npoints, 1);
         EXPECT_EQ(s.nroute, 3);
       }},
      {"a static route refuses deletion with one bell per point",
       [&] {
         HostRoute r = through_nodes({{2, 2}, {6, 2}, {9, 3}}, "static", 0);
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         bells();
         testing::internal::CaptureStderr();
         // The call reports success although nothing was deleted; the refusal shows in the bells
         // and the message.
         ASSERT_EQ(gridscope_deleteroute(0, view_, 0, &error), QZ_SUCCESS);
         const std::string err = testing::internal::GetCapturedStderr();
         EXPECT_EQ(bells(), 3);
         // Point 2 is the last of the three, and its refusal must be among the messages.
         EXPECT_NE(err.find("gridscope_route_delete: iroute:0 ipoint:2 editmode:0\n"), std::string::npos) << err;
         EXPECT_EQ(s.nroute, 1);
         EXPECT_EQ(s.routes[0].npoints, 3);
       }},
      {"indices outside the routes: info, read, delete and insert refused",
       [&] {
         HostRoute r = through_nodes({{2, 2}, {6, 2}});
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         // -1 lies below the range and 1 is the first index past the single route.
         for (int index : {-1, 1}) {
           // The outputs start with nonzero values, so the zeros checked below must have been
           // written by the failing call.
           int nway = 9, npt = 9, color = 9, size = 9;
           double lateral = 9, topo = 9;
           char name[GRIDSCOPE_TEXT_LENGTH] = "x";
           error = 0;
           EXPECT_EQ(gridscope_getrouteinfo(0, view_, index, &nway, &npt, name, &color, &size, &lateral, &topo, &error),
                     QZ_FAILURE);
           EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
           EXPECT_EQ(nway + npt + color + size, 0);
           EXPECT_EQ(lateral + topo, 0.0);
           EXPECT_STREQ(name, "");
           error = 0;
           EXPECT_EQ(gridscope_deleteroute(0, view_, index, &error), QZ_FAILURE);
           EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
           double a[8] = {};
           int t[8] = {};
           int n = 7;
           error = 0;
           EXPECT_EQ(gridscope_getroute(0, view_, index, &n, a, a, t, a, a, a, a, a, &color, &size, name, &error),
                     QZ_FAILURE);
           EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
           EXPECT_EQ(n, 0);
         }
         // Three limits of insertion: route 2 is past the next free index 1, point 3 is past the
         // next free place 2 of route 0, and a new route has to begin with point 0.
         EXPECT_EQ(insert(view_, 2, 0, node_lon(4), node_lat(4)), QZ_FAILURE);
         EXPECT_EQ(insert(view_, 0, 3, node_lon(4), node_lat(4)), QZ_FAILURE);
         EXPECT_EQ(insert(view_, 1, 1, node_lon(4), node_lat(4)), QZ_FAILURE);
         EXPECT_EQ(s.nroute, 1);
         EXPECT_EQ(s.routes[0].npoints, 2);
       }},
      {"a name of 1500 characters keeps 1023 and lists whole",
       [&] {
         HostRoute r = through_nodes({{2, 2}}, std::string(1500, 'N'));
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         EXPECT_EQ(std::strlen(s.routes[0].name), 1023u);
         int nway = 0, npt = 0, color = 0, size = 0;
         double lateral = 0, topo = 0;
         char name[GRIDSCOPE_TEXT_LENGTH] = {};
         ASSERT_EQ(gridscope_getrouteinfo(0, view_, 0, &nway, &npt, name, &color, &size, &lateral, &topo, &error),
                   QZ_SUCCESS);
         EXPECT_EQ(std::string(name), std::string(1023, 'N'));
         do_gridscope_routelistpopup(nullptr, nullptr, nullptr);
         const std::vector<std::string> rows = route_rows();
         ASSERT_EQ(rows.size(), 2u);
         // 1029 is the six characters of "Name: " plus the 1023 kept from the name, so the row
         // must end with the whole stored name.
         EXPECT_EQ(rows[0].substr(rows[0].size() - 1029), "Name: " + std::string(1023, 'N'));
         do_gridscope_routelist_popdown(nullptr, nullptr, nullptr);
       }},
      {"storage that cannot grow: the routes stay, one bell, status 0",
       [&] {
         HostRoute r = through_nodes({{2, 2}, {6, 2}});
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         gridscope_route &route = s.routes[0];
         // Counts no growth can follow: the request is refused before any memory is touched.
         const int held = route.npoints_alloc;
         // At INT32_MAX - 10 neither doubling nor adding 128 fits in an int. Setting npoints to
         // the same count makes the next insertion ask for growth.
         route.npoints_alloc = INT32_MAX - 10;
         const int npoints = route.npoints;
         route.npoints = route.npoints_alloc;
         bells();
         EXPECT_EQ(insert(view_, 0, 1, node_lon(4), node_lat(4)), QZ_FAILURE);
         EXPECT_EQ(bells(), 1);
         EXPECT_EQ(route.npoints_alloc, INT32_MAX - 10);
         // The true counts must come back before anything else uses the route, because releasing
         // it would otherwise walk far past the real arrays.
         route.npoints = npoints;
         route.npoints_alloc = held;
         EXPECT_EQ(route.points[1].xlon, node_lon(6));
         const int nroute = s.nroute;
         const int nalloc = s.nroute_alloc;
         gridscope_route *routes = s.routes;
         // The same trial for the table of routes: the insertion index equals nroute, so it asks
         // for a new record that the table cannot grow to hold.
         s.nroute = s.nroute_alloc = INT32_MAX - 5;
         EXPECT_EQ(insert(view_, INT32_MAX - 5, 0, node_lon(4), node_lat(4)), QZ_FAILURE);
         EXPECT_EQ(bells(), 1);
         EXPECT_EQ(s.routes, routes);
         EXPECT_EQ(s.nroute, INT32_MAX - 5);
         s.nroute = nroute;
         s.nroute_alloc = nalloc;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts without routes, so the indices, names and capacities it expects do not
    // depend on the cases before it.
    gridscope_release_shared();
    bells();
    c.run();
  }
  // The last case leaves its route behind, which goes here.
  gridscope_release_shared();
}

// On the fixture's plane z = a x eastward, a route along a row has its
// lengths and slopes from the plane alone.
TEST_F(GridscopeRoutes, DistancesAndResamplingOnATiltedPlane) {
  const gridscope_view &view = gridscope_views[view_];
  gridscope_shared &s = shared();
  int error = 0;
  int iroute = -1;
  HostRoute r = through_nodes({{2.5, 4.5}, {15.5, 4.5}});
  r.type = {3, 4};
  ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
  const gridscope_route &route = s.routes[0];
  // The plane rises 3500 over the 19 cells between its 20 columns, about 18421 per degree or 184
  // per cell.
  const double a = 3500.0 / 0.19;                      // metres of depth per degree east
  const double lateral = 0.13 / view.mtodeglon;         // metres east in the view's projection
  // Over the route's 13 cells the depth changes by about 2395; dividing by the length in metres
  // gives one slope for the whole route.
  const double slope = a * 0.13 / lateral;              // depth per metre
  EXPECT_NEAR(route.distancelateral, lateral, 1e-6 * lateral);
  // Because the slope is constant, the length over the surface is the flat length times the square
  // root of 1 + slope squared.
  EXPECT_NEAR(route.distancetopo, lateral * std::sqrt(1.0 + slope * slope), 1e-6 * route.distancetopo);
  // The same sum from the draped points themselves.
  const gridscope_linesegmentw &seg = route.segments[0];
  ASSERT_GT(seg.nls, 2);
  double over = 0.0;
  for (int k = 1; k < seg.nls; k++) {
    const double d = std::hypot((seg.lspoints[k].xlon - seg.lspoints[k - 1].xlon) / view.mtodeglon,
                                (seg.lspoints[k].ylat - seg.lspoints[k - 1].ylat) / view.mtodeglat);
    over += std::hypot(d, seg.lspoints[k].zdata - seg.lspoints[k - 1].zdata);
  }
  EXPECT_NEAR(route.distancetopo, over, 1e-6 * over);
  // Counts the draped points including both ends, while nint below leaves out the two waypoints.
  EXPECT_EQ(route.nroutepoint, seg.nls);

  int npoint = 0, nint = 0;
  ASSERT_EQ(gridscope_getroutepointcount(0, view_, 0, &npoint, &nint, &error), QZ_SUCCESS);
  EXPECT_EQ(npoint, 2);
  EXPECT_EQ(nint, seg.nls - 2);
  double *lon = nullptr, *lat = nullptr, *topo = nullptr, *bearing = nullptr, *dl = nullptr, *dt = nullptr,
         *sl = nullptr;
  int *type = nullptr;
  // gridscope_getroute is given no capacity, so the arrays must be sized from the two counts asked
  // for just before.
  ASSERT_EQ(gridscope_allocroutearrays(0, npoint + nint, &lon, &lat, &type, &topo, &bearing, &dl, &dt, &sl, &error),
            QZ_SUCCESS);
  int n = 0, color = 0, size = 0;
  char name[GRIDSCOPE_TEXT_LENGTH] = {};
  ASSERT_EQ(gridscope_getroute(0, view_, 0, &n, lon, lat, type, topo, bearing, dl, dt, sl, &color, &size, name, &error),
            QZ_SUCCESS);
  ASSERT_EQ(n, npoint + nint);
  for (int k = 0; k < n; k++) {
    SCOPED_TRACE(k);
    // The route's own points keep their types 3 and 4; the points filled in between them carry 0.
    EXPECT_EQ(type[k], k == 0 ? 3 : k == n - 1 ? 4 : 0);
    EXPECT_NEAR(bearing[k], 90.0, 1e-6);
    EXPECT_NEAR(sl[k], slope, 1e-6 * slope);
    // The grid's value formula must hold at each resampled point, which ties the returned depths
    // to the returned longitudes.
    EXPECT_NEAR(topo[k], -4000.0 + a * (lon[k] - 10.0), 1e-3);
    if (k > 0) {
      EXPECT_GT(dl[k], dl[k - 1]);
    }
  }
  EXPECT_EQ(dl[0], 0.0);
  EXPECT_NEAR(dl[n - 1], lateral, 1e-6 * lateral);
  EXPECT_NEAR(dt[n - 1], route.distancetopo, 1e-6 * route.distancetopo);
  EXPECT_STREQ(name, "host route");
  EXPECT_EQ(color, 3);

  // One point: that point, with zero distances, slope and bearing.
  HostRoute one = through_nodes({{7, 3}});
  // The arrays from the longer route are used again, since this route writes a single entry.
  one.type = {5};
  ASSERT_EQ(one.add(view_, &iroute, &error), QZ_SUCCESS);
  ASSERT_EQ(gridscope_getroute(0, view_, 1, &n, lon, lat, type, topo, bearing, dl, dt, sl, &color, &size, name, &error),
            QZ_SUCCESS);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(lon[0], node_lon(7));
  EXPECT_EQ(type[0], 5);
  EXPECT_EQ(dl[0] + dt[0] + sl[0] + bearing[0], 0.0);

  // A missing array: nothing read.
  n = 5;
  // Leaving out the slopes array makes the call fail and set n to zero, though the other arrays
  // are valid.
  EXPECT_EQ(gridscope_getroute(0, view_, 0, &n, lon, lat, type, topo, bearing, dl, dt, nullptr, &color, &size, name,
                               &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
  EXPECT_EQ(n, 0);
  // The addresses are passed so that the call can set the pointers to null after freeing.
  EXPECT_EQ(gridscope_freeroutearrays(0, &lon, &lat, &type, &topo, &bearing, &dl, &dt, &sl, &error), QZ_SUCCESS);
  EXPECT_EQ(lon, nullptr);
  EXPECT_EQ(sl, nullptr);
}

TEST_F(GridscopeRoutes, SelectionByName) {
  gridscope_shared &s = shared();
  int error = 0;
  int iroute = -1;
  for (const char *name : {"tie", "other", "tie"}) {
    HostRoute r = through_nodes({{2, 2}, {5, 5}}, name);
    ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
  }
  struct Case {
    int mode;
    const char *name;
    std::vector<int> selected;
  };
  // Of two routes with the same name the later one is selected, the case of letters counts, and in
  // mode 0 a matching name selects nothing.
  const Case cases[] = {{1, "tie", {0, 0, 1}}, {1, "Tie", {0, 0, 0}}, {3, "other", {0, 1, 0}}, {0, "tie", {0, 0, 0}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.name);
    s.route_mode = c.mode;
    // Without this reset a selection from the case before could pass for this one's result.
    s.route_selected = s.route_point_selected = -1;
    // A name without a match, or a mode that forbids selecting, still reports success; the
    // selection is what tells.
    ASSERT_EQ(gridscope_pick_routebyname(0, view_, c.name, &error), QZ_SUCCESS);
    std::vector<int> got;
    for (int i = 0; i < 3; i++) {
      int selected = -1;
      gridscope_getrouteselected(0, view_, i, &selected, &error);
      got.push_back(selected);
    }
    EXPECT_EQ(got, c.selected);
  }
  s.route_mode = 1;
  ASSERT_EQ(gridscope_deleteallroutes(0, view_, &error), QZ_SUCCESS);
  EXPECT_EQ(s.routes, nullptr);
  EXPECT_EQ(s.nroute + s.nroute_alloc, 0);
  // Deleting all routes frees the table as well, so the next insertion begins a new one and
  // numbers its route from 1 again.
  ASSERT_EQ(insert(view_, 0, 0, node_lon(4), node_lat(4)), QZ_SUCCESS);
  EXPECT_STREQ(s.routes[0].name, "Route:1");
}

TEST_F(GridscopeRoutes, ListWindow) {
  gridscope_shared &s = shared();
  int error = 0;
  int iroute = -1;
  HostRoute a = through_nodes({{1, 1}, {4, 1}, {7, 2}}, "a");
  HostRoute b = through_nodes({{2, 6}, {9, 6}}, "b");
  b.type = {12, 13};
  ASSERT_EQ(a.add(view_, &iroute, &error), QZ_SUCCESS);
  ASSERT_EQ(b.add(view_, &iroute, &error), QZ_SUCCESS);
  // gridscope_addroute has turned this type into 1, so an unknown type has to be written into the
  // shared record directly.
  s.routes[1].waypoint[1] = 13;  // a type stored by another program
  s.route_selected = 1;
  s.route_point_selected = 1;
  do_gridscope_routelistpopup(nullptr, nullptr, nullptr);
  Widget list = gsc.list_widgets[1][5];
  std::vector<std::string> rows = route_rows();
  // One heading per route and one row per point: 1 + 3 for a and 1 + 2 for b.
  ASSERT_EQ(rows.size(), 7u);
  const std::string head = gsc_overlay::format("Editable Route   0 | Waypoints:  3 | Length:%.2f %.2f m | Yellow | Name: a",
                                               s.routes[0].distancelateral, s.routes[0].distancetopo);
  EXPECT_EQ(rows[0], head);
  EXPECT_EQ(rows[1].rfind("  0 |   0 | ", 0), 0u) << rows[1];
  EXPECT_NE(rows[1].find(" | 0.00 | 0.00 | ---------"), std::string::npos) << rows[1];
  EXPECT_EQ(rows[4].rfind("Editable Route   1 | Waypoints:  2 | ", 0), 0u) << rows[4];
  EXPECT_NE(rows[5].find(" | ---END5--"), std::string::npos) << rows[5];
  EXPECT_NE(rows[6].find(" | -------"), std::string::npos) << rows[6];
  int *positions = nullptr;
  int count = 0;
  int top = 0;
  XtVaGetValues(list, XmNselectedPositions, &positions, XmNselectedPositionCount, &count, XmNtopItemPosition, &top,
                nullptr);
  ASSERT_EQ(count, 1);
  // Point 1 of route 1 stands on row 7: four rows for a, the heading of b on 5, then its points on
  // 6 and 7.
  EXPECT_EQ(positions[0], 7);
  EXPECT_EQ(top, 2);

  // A route's own row chosen again steps its colour, skipping red; a point's
  // row steps its type, 12 back to 1.
  std::vector<int> colours;
  for (int k = 0; k < 3; k++) {
    // The first choice turns the point selection into one of the whole route and leaves the colour
    // at 3; the second and third step it to 4 and 5.
    choose_rows({5}, do_gridscope_routelistselect);
    colours.push_back(s.routes[1].color);
  }
  EXPECT_EQ(colours, (std::vector<int>{3, 4, 5}));
  // -2 stands for the whole route being selected, -1 for nothing.
  EXPECT_EQ(s.route_point_selected, -2);
  std::vector<int> types;
  for (int k = 0; k < 3; k++) {
    // As with the heading, the first choice selects the point and keeps type 12, the next two step
    // it to 1 and 2.
    choose_rows({6}, do_gridscope_routelistselect);
    types.push_back(s.routes[1].waypoint[0]);
  }
  EXPECT_EQ(types, (std::vector<int>{12, 1, 2}));
  // So does the largest type another program can store.
  s.routes[1].waypoint[0] = INT_MAX;
  // The point is still selected, so this choice steps the type. INT_MAX must go to 1 without being
  // increased first, which would overflow.
  choose_rows({6}, do_gridscope_routelistselect);
  EXPECT_EQ(s.routes[1].waypoint[0], 1);
  s.routes[1].waypoint[0] = 2;
  EXPECT_EQ(s.routes[1].color, 5);
  EXPECT_EQ(gridscope_views[view_].data.pick_label_kind, GRIDSCOPE_PICK_ROUTE);
  s.routes[0].color = 1;
  // Choosing twice is needed to select and then step; the colour goes from 1 to 3 and passes over
  // 2.
  choose_rows({1}, do_gridscope_routelistselect);
  choose_rows({1}, do_gridscope_routelistselect);
  EXPECT_EQ(s.routes[0].color, 3);

  // Two rows select nothing and step nothing.
  choose_rows({2, 3}, do_gridscope_routelistselect);
  EXPECT_EQ(s.route_selected, -1);
  EXPECT_EQ(s.routes[0].color, 3);

  // A static route's rows delete nothing and keep its types.
  s.routes[1].editmode = 0;
  bells();
  // The heading of b marks both of its points and rows 6 and 7 mark them again, so merging the
  // marks is what keeps the count at two bells.
  choose_rows({5, 6, 7}, do_gridscope_routelist_delete);
  EXPECT_EQ(bells(), 2);  // one per point, though each was marked by two rows
  ASSERT_EQ(s.nroute, 2);
  EXPECT_EQ(s.routes[1].npoints, 2);
  EXPECT_EQ(s.routes[1].waypoint[0], 2);
  EXPECT_EQ(s.routes[1].waypoint[1], 13);

  // A route row with its point rows deletes that route once; the other stays.
  choose_rows({1, 2, 4}, do_gridscope_routelist_delete);
  ASSERT_EQ(s.nroute, 1);
  EXPECT_STREQ(s.routes[0].name, "b");
  EXPECT_EQ(route_rows().size(), 3u);
  EXPECT_EQ(s.route_selected, -1);
  do_gridscope_routelist_popdown(nullptr, nullptr, nullptr);
}

TEST_F(GridscopeRoutes, DrawingIn2D) {
  gridscope_shared &s = shared();
  int error = 0;
  int iroute = -1;
  HostRoute r = through_nodes({{1, 4.5}, {5, 4.5}, {9, 4.5}, {13, 4.5}, {17, 4.5}}, "five");
  r.color = GRIDSCOPE_COLOR_BLUE;
  ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
  const gridscope_data &d = gridscope_views[view_].data;
  // Grid arrays run column by column, so a node's index is column * rows + row. The first two
  // bounds are columns and the last two rows, which makes k0 and k1 opposite corners of the
  // visible part.
  const int k0 = d.viewbounds[0] * d.primary_n_rows + d.viewbounds[2];
  const int k1 = d.viewbounds[1] * d.primary_n_rows + d.viewbounds[3];
  // Markers are sized from the view, not in fixed pixels: 0.4 percent of the diagonal between
  // those corners, converted to pixels here.
  const double radius =
      0.004 * std::hypot(d.primary_x[k1] - d.primary_x[k0], d.primary_y[k1] - d.primary_y[k0]) * pixels_per_unit(view_);
  // The five points lie on one row of the grid, so their x positions differ while a single py
  // serves them all.
  std::vector<double> px;
  for (int m = 0; m < 5; m++)
    px.push_back(window_of(view_, s.routes[0].points[m].xdisplay[view_], s.routes[0].points[m].ydisplay[view_]).first);
  const double py =
      window_of(view_, s.routes[0].points[0].xdisplay[view_], s.routes[0].points[0].ydisplay[view_]).second;

  struct Case {
    const char *what;
    int mode, selected, point;
    std::vector<bool> red_markers;
    double red_from, red_to;  // window x range of the red line, empty when from > to
  };
  // A selected point turns both segments that meet there red, so point 2 gives a range from point
  // 1 to point 3. The range 1 to 0 stands for no red line.
  const Case cases[] = {
      {"point 2 selected", 1, 0, 2, {false, false, true, false, false}, px[1], px[3]},
      {"whole route selected", 2, 0, -2, {true, true, true, true, true}, px[0], px[4]},
      {"nothing selected", 3, -1, -1, {false, false, false, false, false}, 1, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    s.route_mode = c.mode;
    s.route_selected = c.selected;
    s.route_point_selected = c.point;
    const Drawn drawn = draw_feedback(view_);
    for (int m = 0; m < 5; m++) {
      SCOPED_TRACE(m);
      // The farthest vertex from the marker's centre measures its radius, including the outline.
      double reach = 0.0;
      int filled = 0;
      bool red = false;
      for (const Polygon &p : drawn.polygons) {
        bool near = true;
        // A polygon belongs to this marker when all of its vertices lie within three radii; the
        // neighbouring markers are four cells away.
        for (const auto &[x, y] : p.v) near = near && std::hypot(x - px[m], y - py) < 3 * radius;
        if (!near) continue;
        for (const auto &[x, y] : p.v) reach = std::max(reach, std::hypot(x - px[m], y - py));
        // Black polygons are the marker's outline: they count for its size but not for its fill
        // colour.
        const bool black = p.c.r < 0.01f && p.c.g < 0.01f && p.c.b < 0.01f;
        if (!black) {
          filled++;
          red = is_red(p.c.r, p.c.g, p.c.b);
          if (!red) {
            EXPECT_FLOAT_EQ(p.c.b, 1.0f);
          }
        }
      }
      EXPECT_GT(filled, 0);
      EXPECT_EQ(red, c.red_markers[m]);
      // A selected marker is drawn 1.4 times as large as the others.
      EXPECT_NEAR(reach, (c.red_markers[m] ? 1.4 : 1.0) * radius, 0.05);
    }
    int red_lines = 0;
    int blue_lines = 0;
    for (const Line &l : drawn.lines) {
      const double lo = std::min(l.x0, l.x1);
      const double hi = std::max(l.x0, l.x1);
      if (hi - lo < 0.01) continue;  // the joint of two segments
      EXPECT_NEAR(l.y0, py, 0.5);
      if (is_red(l.r, l.g, l.b)) {
        red_lines++;
        EXPECT_GE(lo, c.red_from - 0.5);
        EXPECT_LE(hi, c.red_to + 0.5);
      } else {
        blue_lines++;
        EXPECT_FLOAT_EQ(l.b, 1.0f);
        // Blue lines may touch the red range at its ends but not enter it. For the range 1 to 0
        // one of the two conditions holds wherever the line lies.
        EXPECT_TRUE(hi <= c.red_from + 0.5 || lo >= c.red_to - 0.5) << lo << " " << hi;
      }
    }
    EXPECT_EQ(red_lines > 0, c.red_from < c.red_to);
    // Blue lines must remain unless the whole route is selected, since a selected point colours
    // just two of the four segments.
    EXPECT_EQ(blue_lines > 0, c.point != -2);
  }
  // With the mode at 0 the routes still exist, but neither markers nor lines may be drawn.
  s.route_mode = 0;
  const Drawn none = draw_feedback(view_);
  EXPECT_TRUE(none.polygons.empty());
  EXPECT_TRUE(none.lines.empty());
}

TEST_F(GridscopeRoutes, LongitudesAcrossTheAntimeridian) {
  size_t instance = GRIDSCOPE_NVIEWS;
  int error = 0;
  ASSERT_EQ(gridscope_init(0, &instance, &error), QZ_SUCCESS);
  gridscope_setwindowparms(0, instance, nullptr, "antimeridian", 0, 0, 300, 200, 100, 500, 5, 1, &error);
  gridscope_setviewcontrols(0, instance, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 90.0, 0.0, 90.0, 0.0, 2.0,
                            5.0, 90.0, 1.0, 1.0, 0.0, 0, 100.0, 0, "GEOGRAPHIC", &error);
  // The 20 columns run from 179.9 to 180.09, so the grid itself counts on past 180 and does not
  // wrap.
  ASSERT_EQ(gstest::install_primary(instance, gstest::tilted_plane(20, 10, 179.9, 40.0, 0.01, 0.01, 1000.0, 0.0, -3000.0)),
            QZ_SUCCESS);
  ASSERT_EQ(gridscope_open(0, instance, &error), QZ_SUCCESS);
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       gridscope_views[instance].lastdrawrez == 0 && std::chrono::steady_clock::now() < end;)
    pump(10);
  int iroute = -1;
  HostRoute r;
  // The second longitude is given in the grid's own count; read back it must be 180.065 - 360 =
  // -179.935.
  r.lon = {179.935, 180.065};
  r.lat = {40.045, 40.045};
  r.type = {1, 1};
  ASSERT_EQ(r.add(instance, &iroute, &error), QZ_SUCCESS);
  ASSERT_EQ(shared().routes[iroute].npoints, 2);
  int npoint = 0, nint = 0;
  ASSERT_EQ(gridscope_getroutepointcount(0, instance, iroute, &npoint, &nint, &error), QZ_SUCCESS);
  const int total = npoint + nint;
  // These vectors take the place of gridscope_allocroutearrays and must hold the waypoints and the
  // points between them.
  std::vector<double> lon(total), lat(total), topo(total), bearing(total), dl(total), dt(total), sl(total);
  std::vector<int> type(total);
  int n = 0, color = 0, size = 0;
  char name[GRIDSCOPE_TEXT_LENGTH] = {};
  ASSERT_EQ(gridscope_getroute(0, instance, iroute, &n, lon.data(), lat.data(), type.data(), topo.data(),
                               bearing.data(), dl.data(), dt.data(), sl.data(), &color, &size, name, &error),
            QZ_SUCCESS);
  ASSERT_EQ(n, total);
  ASSERT_GT(n, 2);
  for (int k = 0; k < n; k++) {
    EXPECT_GE(lon[k], -180.0);
    EXPECT_LE(lon[k], 180.0);
  }
  EXPECT_NEAR(lon[n - 1], -179.935, 1e-9);
  // The length is the short way across, not around the globe.
  EXPECT_NEAR(dl[n - 1], shared().routes[iroute].distancelateral, 1e-6 * dl[n - 1]);
  // The ends are 0.13 degree apart, about 11 kilometres at this latitude, so a length taken the
  // other way round the globe fails by far.
  EXPECT_LT(dl[n - 1], 20000.0);
}

// What a pick finds on a grid node of the fixture's view.
gsc_overlay::Hit node_hit(size_t instance, double i, double j) {
  // Builds a found position straight from coordinates, so the editing tests work with exact nodes
  // and not with what a pixel happens to hit. The depth is projected before the display position
  // that depends on it.
  gsc_overlay::Hit h;
  h.found = 1;
  h.xlon = node_lon(i);
  h.ylat = node_lat(j);
  gridscope_projectll2xyzgrid(instance, h.xlon, h.ylat, &h.xgrid, &h.ygrid, &h.zdata);
  gridscope_projectll2display(instance, h.xlon, h.ylat, h.zdata, &h.xdisplay, &h.ydisplay, &h.zdisplay);
  return h;
}

// The callback receives just the view number, so the count has to live outside the test.
int notified = 0;
void count_notify(size_t) {
  notified++;
}

TEST_F(GridscopeRoutes, EditingWithResolvedPositions) {
  gridscope_shared &s = shared();
  gridscope_data &d = gridscope_views[view_].data;
  // The callbacks are stored from index 0 while the pick kinds count from 1.
  d.gridscope_pick_notify[GRIDSCOPE_PICK_ROUTE - 1] = count_notify;
  notified = 0;
  s.route_mode = 2;
  const std::vector<std::pair<double, double>> clicks = {{2, 2}, {8, 3}, {14, 6}};
  // Each press adds after the point selected at the time and selects the new one, so three presses
  // build the route in the order of the clicks.
  for (const auto &[i, j] : clicks) gsc_route_add_at(view_, 1, node_hit(view_, i, j));
  ASSERT_EQ(s.nroute, 1);
  gridscope_route &route = s.routes[0];
  EXPECT_STREQ(route.name, "Route:1");
  EXPECT_EQ(route.color, 0);
  ASSERT_EQ(route.npoints, 3);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(route.points[k].xlon, node_lon(clicks[k].first));
    EXPECT_EQ(route.waypoint[k], 1);
  }
  EXPECT_EQ(s.route_selected, 0);
  EXPECT_EQ(s.route_point_selected, 2);
  EXPECT_EQ(d.pick_label_kind, GRIDSCOPE_PICK_ROUTE);
  EXPECT_EQ(bells(), 0);
  // Adding a point does not call the notify function; selecting and dragging below do.
  EXPECT_EQ(notified, 0);

  // Dragging the first point re-drapes segment 0 only.
  gsc_route_select_at(view_, 1, node_hit(view_, 2.2, 2.1));
  EXPECT_EQ(s.route_point_selected, 0);
  EXPECT_EQ(notified, 1);
  // The address and size of the second drape are kept to show that moving point 0 leaves it
  // untouched, not merely equal.
  const gridscope_pointw *second = route.segments[1].lspoints;
  const int second_nls = route.segments[1].nls;
  const double second_first_lon = second[0].xlon;
  const double before = route.distlateral[1];
  gsc_route_select_at(view_, 2, node_hit(view_, 2, 8));
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(route.points[0].ylat, node_lat(8));
  EXPECT_EQ(route.segments[0].endpoints[0].ylat, node_lat(8));
  EXPECT_EQ(route.segments[0].lspoints[0].ylat, node_lat(8));
  EXPECT_EQ(route.segments[1].lspoints, second);
  EXPECT_EQ(route.segments[1].nls, second_nls);
  EXPECT_EQ(route.segments[1].lspoints[0].xlon, second_first_lon);
  // Although one segment changed, the running distances along the route must be computed again.
  EXPECT_NE(route.distlateral[1], before);
  EXPECT_EQ(bells(), 0);

  // Button 3 on another point than the selected one: the bell, nothing goes.
  gsc_route_delete_at(view_, node_hit(view_, 14, 6));
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(route.npoints, 3);
  EXPECT_EQ(s.route_point_selected, 0);
  // On the selected one: deleted, nothing selected.
  gsc_route_delete_at(view_, node_hit(view_, 2, 8));
  EXPECT_EQ(bells(), 0);
  EXPECT_EQ(route.npoints, 2);
  // The remaining points move down, so the former point 1 is now point 0.
  EXPECT_EQ(route.points[0].xlon, node_lon(8));
  EXPECT_EQ(s.route_selected, -1);

  // The whole route selected: an add or a drag has no point to work on.
  s.route_selected = 0;
  s.route_point_selected = -2;
  notified = 0;
  gsc_route_add_at(view_, 1, node_hit(view_, 5, 5));
  gsc_route_add_at(view_, 2, node_hit(view_, 5, 5));
  gsc_route_select_at(view_, 2, node_hit(view_, 5, 5));
  // One bell for each of the three calls, with the selection left as it was.
  EXPECT_EQ(bells(), 3);
  EXPECT_EQ(route.npoints, 2);
  EXPECT_EQ(s.route_selected, 0);
  EXPECT_EQ(s.route_point_selected, -2);
  EXPECT_EQ(notified, 0);

  // A static route: the add press rings and keeps the selection, a button 2
  // drag moves the point, a button 1 drag rings and clears.
  route.editmode = 0;
  // A static route can still be selected; its points are now the nodes (8, 3) and (14, 6), so this
  // picks point 1.
  gsc_route_select_at(view_, 1, node_hit(view_, 14, 6));
  ASSERT_EQ(s.route_point_selected, 1);
  bells();
  gsc_route_add_at(view_, 1, node_hit(view_, 16, 6));
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(route.npoints, 2);
  EXPECT_EQ(s.route_point_selected, 1);
  gsc_route_add_at(view_, 2, node_hit(view_, 16, 7));
  // The drag through gsc_route_add_at moves the point even though the route is static.
  EXPECT_EQ(route.points[1].xlon, node_lon(16));
  gsc_route_select_at(view_, 2, node_hit(view_, 17, 7));
  EXPECT_EQ(bells(), 1);
  // The refused drag leaves the point at column 16, where the one before had put it.
  EXPECT_EQ(route.points[1].xlon, node_lon(16));
  EXPECT_EQ(s.route_selected, -1);

  // View ties: a press selects the whole route and notifies once; off the
  // grid nothing is selected and nobody is told.
  s.route_mode = 3;
  notified = 0;
  // The same press that selects a single point in mode 2 selects the whole route in mode 3.
  gsc_route_select_at(view_, 1, node_hit(view_, 8.2, 3));
  EXPECT_EQ(s.route_selected, 0);
  EXPECT_EQ(s.route_point_selected, -2);
  EXPECT_EQ(notified, 1);
  // A default Hit has found at 0, as when the pointer is off the grid; the selection is cleared
  // and the bell rings.
  gsc_route_select_at(view_, 1, gsc_overlay::Hit{});
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(s.route_selected, -1);
  EXPECT_EQ(bells(), 1);
  EXPECT_EQ(d.pick_label_kind, d.pick.npoints);

  // Routes off: every pick only rings.
  s.route_mode = 0;
  gsc_route_select_at(view_, 1, node_hit(view_, 8, 3));
  gsc_route_add_at(view_, 1, node_hit(view_, 8, 3));
  gsc_route_delete_at(view_, node_hit(view_, 8, 3));
  EXPECT_EQ(bells(), 3);
  EXPECT_EQ(s.route_selected, -1);
  // The count stays at 1, so none of the three refused picks called the notify function.
  EXPECT_EQ(notified, 1);
  d.gridscope_pick_notify[GRIDSCOPE_PICK_ROUTE - 1] = nullptr;
}

// The picks from pixels: the position comes from the view's own drawing.
TEST_F(GridscopeRoutes, PicksAtPixels) {
  gridscope_shared &s = shared();
  s.route_mode = 2;
  const std::vector<std::pair<int, int>> nodes = {{3, 2}, {10, 7}, {16, 3}};
  std::vector<std::pair<int, int>> pixels;
  for (const auto &[i, j] : nodes) {
    const gsc_overlay::Hit h = node_hit(view_, i, j);
    const auto [x, y] = window_of(view_, h.xdisplay, h.ydisplay);
    // Cutting the position to whole pixels moves it off the node by up to a pixel, so the pick may
    // land on other data nearby. The checks below therefore allow a little more than one cell.
    pixels.emplace_back(static_cast<int>(x), static_cast<int>(y));
    gridscope_pick_route_add(0, view_, 1, pixels.back().first, pixels.back().second);
  }
  ASSERT_EQ(s.nroute, 1);
  ASSERT_EQ(s.routes[0].npoints, 3);
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(s.routes[0].points[k].xlon, node_lon(nodes[k].first), 0.011);
    EXPECT_NEAR(s.routes[0].points[k].ylat, node_lat(nodes[k].second), 0.011);
  }
  // The point must be selected first, because the deletion that follows works on the selected
  // point alone.
  gridscope_pick_route_select(0, view_, 1, pixels[1].first, pixels[1].second);
  EXPECT_EQ(s.route_point_selected, 1);
  gridscope_pick_route_delete(0, view_, pixels[1].first, pixels[1].second);
  EXPECT_EQ(s.routes[0].npoints, 2);
  EXPECT_EQ(bells(), 0);
}

// Replaces a segment's draped points by n points evenly spaced between its
// ends, on the fixture's plane.
void drape_evenly(gridscope_linesegmentw &segment, int n) {
  // Gives the profile tests a known number of points per segment in place of however many the
  // draping made. n must be at least 2, since the spacing divides by n - 1.
  int error = 0;
  void *block = segment.lspoints;
  ASSERT_EQ(qz_reallocd(0, __FILE__, __LINE__, static_cast<size_t>(n) * sizeof(gridscope_pointw), &block, &error),
            QZ_SUCCESS);
  segment.lspoints = static_cast<gridscope_pointw *>(block);
  // Both counts are set to the new size so that later growth or release agrees with the block just
  // allocated.
  segment.nls = segment.nls_alloc = n;
  const gridscope_pointw &a = segment.endpoints[0];
  const gridscope_pointw &b = segment.endpoints[1];
  for (int k = 0; k < n; k++) {
    // With n = 4 the fractions are 0, 1/3, 2/3 and 1, so the first and last points fall on the
    // segment's ends.
    const double f = static_cast<double>(k) / (n - 1);
    gridscope_pointw &p = segment.lspoints[k];
    // Copying the first end fills the fields that are not interpolated below; they keep that end's
    // values along the whole segment.
    p = a;
    p.xlon = a.xlon + f * (b.xlon - a.xlon);
    p.ylat = a.ylat + f * (b.ylat - a.ylat);
    p.zdata = a.zdata + f * (b.zdata - a.zdata);
    // Routes are shared between views, so each point holds a display position for every view slot.
    for (int v = 0; v < GRIDSCOPE_NVIEWS; v++) {
      p.xdisplay[v] = a.xdisplay[v] + f * (b.xdisplay[v] - a.xdisplay[v]);
      p.ydisplay[v] = a.ydisplay[v] + f * (b.ydisplay[v] - a.ydisplay[v]);
    }
  }
}

TEST_F(GridscopeRoutes, ProfileAlongTheSelectedRoute) {
  gridscope_shared &s = shared();
  gridscope_view &view = gridscope_views[view_];
  gridscope_profile &profile = view.data.profile;
  int error = 0;
  int iroute = -1;
  HostRoute r = through_nodes({{2, 2}, {8, 2}, {8, 7}});
  ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
  gridscope_route &route = s.routes[0];
  drape_evenly(route.segments[0], 4);
  drape_evenly(route.segments[1], 5);
  s.route_selected = 0;
  s.route_point_selected = 1;
  ASSERT_EQ(gridscope_extract_route_profile(view_), QZ_SUCCESS);
  // Four and five draped points make eight, because the waypoint where the segments meet is taken
  // once.
  ASSERT_EQ(profile.npoints, 8);
  EXPECT_EQ(profile.source, 2);
  EXPECT_STREQ(profile.source_name, "Route");
  std::vector<int> boundaries;
  for (int u = 0; u < 8; u++)
    if (profile.points[u].boundary == 1) boundaries.push_back(u);
  // The waypoints stand at the start, at index 3 where the first four points end, and at the last
  // index.
  EXPECT_EQ(boundaries, (std::vector<int>{0, 3, 7}));
  const gridscope_profilepoint *p = profile.points;
  // East along the first segment, north along the second.
  EXPECT_NEAR(p[0].bearing, 90.0, 1e-6);
  EXPECT_NEAR(p[2].bearing, 90.0, 1e-6);
  EXPECT_NEAR(p[5].bearing, 0.0, 1e-6);
  for (int u = 1; u < 8; u++) {
    SCOPED_TRACE(u);
    // Display units divided by the view's scale give metres, so the distance is checked as a
    // running sum of flat steps.
    const double dx = (p[u].xdisplay - p[u - 1].xdisplay) / view.scale;
    const double dy = (p[u].ydisplay - p[u - 1].ydisplay) / view.scale;
    EXPECT_NEAR(p[u].distance, p[u - 1].distance + std::hypot(dx, dy), 1e-6);
    const double dz = p[u].zdata - p[u - 1].zdata;
    // The length over the surface adds, for each step, the hypotenuse of the depth change and the
    // flat step.
    EXPECT_NEAR(p[u].distovertopo, p[u - 1].distovertopo + std::hypot(dz, p[u].distance - p[u - 1].distance), 1e-6);
  }
  // Interior slopes two-sided, the last one-sided, all without sign.
  EXPECT_NEAR(p[1].slope, std::fabs((p[2].zdata - p[0].zdata) / (p[2].distance - p[0].distance)), 1e-12);
  EXPECT_NEAR(p[7].slope, std::fabs((p[7].zdata - p[6].zdata) / (p[7].distance - p[6].distance)), 1e-12);
  EXPECT_EQ(profile.length, p[7].distance);
  // The depth is linear along both segments, so the least value must stand at one of the three
  // waypoints.
  EXPECT_EQ(profile.zmin, std::min({p[0].zdata, p[3].zdata, p[7].zdata}));

  // Two draped points in all: the profile keeps what it had.
  HostRoute two = through_nodes({{3, 3}, {4, 3}});
  ASSERT_EQ(two.add(view_, &iroute, &error), QZ_SUCCESS);
  drape_evenly(s.routes[1].segments[0], 2);
  s.route_selected = 1;
  s.route_point_selected = 0;
  // Too few points is not a failure: the call succeeds and the eight old points stay, but the
  // length is set to zero.
  ASSERT_EQ(gridscope_extract_route_profile(view_), QZ_SUCCESS);
  EXPECT_EQ(profile.npoints, 8);
  EXPECT_EQ(profile.length, 0.0);

  // On a spheroid the distance is the great circle from the start: a route
  // that turns back gets nearer again.
  HostRoute back = through_nodes({{2, 5}, {16, 5}, {6, 5}});
  ASSERT_EQ(back.add(view_, &iroute, &error), QZ_SUCCESS);
  drape_evenly(s.routes[2].segments[0], 5);
  drape_evenly(s.routes[2].segments[1], 5);
  s.route_selected = 2;
  s.route_point_selected = -2;
  const int mode = view.data.display_projection_mode;
  view.data.display_projection_mode = 3;
  const int status = gridscope_extract_route_profile(view_);
  // The status is kept and the mode put back before the assertion, which would otherwise leave the
  // test with the view still in mode 3.
  view.data.display_projection_mode = mode;
  ASSERT_EQ(status, QZ_SUCCESS);
  ASSERT_EQ(profile.npoints, 9);
  for (int u = 1; u < 9; u++) {
    SCOPED_TRACE(u);
    // Five points on each segment share the turning point, giving nine with the turn at index 4.
    // Up to there the route runs away from the start and after it back.
    if (u <= 4) {
      EXPECT_GT(profile.points[u].distance, profile.points[u - 1].distance);
    } else {
      EXPECT_LT(profile.points[u].distance, profile.points[u - 1].distance);
    }
    // A great circle between two points on a parallel does not leave exactly east or west, hence
    // the tolerance of 0.1 degree.
    EXPECT_NEAR(profile.points[u].bearing, u <= 4 ? 90.0 : 270.0, 0.1);
  }
}

// A profile whose points cannot be had shows none (run in a child whose
// allocator returns null instead of ending the process).
TEST(GridscopeRouteProfileChild, DISABLED_FailedAllocationShowsNoPoints) {
  // The DISABLED_ prefix keeps this out of an ordinary run; GridscopeRouteProfile below starts it
  // by name in a child process. The shared record is saved because it is about to point at local
  // arrays.
  const gridscope_shared saved = shared();
  gridscope_shared &s = shared();
  gridscope_route routes[1] = {};
  gridscope_pointw points[2] = {};
  gridscope_linesegmentw segments[2] = {};
  routes[0].npoints = 2;
  routes[0].npoints_alloc = 2;
  routes[0].points = points;
  routes[0].segments = segments;
  // The profile adds up the counts of the segments to size its array, so a huge count alone makes
  // the allocation fail.
  segments[0].nls = INT32_MAX / 2;  // more points than memory holds
  s.routes = routes;
  s.nroute = 1;
  s.route_selected = 0;
  s.route_point_selected = 0;
  gridscope_profile &profile = gridscope_views[0].data.profile;
  // Nonzero counts without an array show that the failure clears them; left at 5 they would
  // describe points that do not exist.
  profile.npoints = 5;
  profile.npoints_alloc = 5;
  EXPECT_EQ(gridscope_extract_route_profile(0), QZ_FAILURE);
  EXPECT_EQ(profile.npoints_alloc, 0);
  EXPECT_EQ(profile.npoints, 0);
  EXPECT_EQ(profile.points, nullptr);
  // The checks above do not end the test when they fail, so this is reached and the shared record
  // does not keep pointers to arrays on the stack.
  shared() = saved;
}

TEST(GridscopeRouteProfile, FailedAllocationShowsNoPoints) {
  char self[4096] = {};
  // readlink writes no terminating zero, so one byte of the zeroed buffer is held back for it.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const gstest::ChildResult result = gstest::run_with_failing_allocator(
      self, "GridscopeRouteProfileChild.DISABLED_FailedAllocationShowsNoPoints", {}, 60000);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  // The exit status is not enough, because a run whose filter matches no test also ends with 0;
  // the summary must name one passed test.
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out << result.err;
}

}  // namespace

}  // namespace test_gridscope_route
