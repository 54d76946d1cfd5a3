// Routes: host calls, point insertion and deletion with their distances,
// selection by name, in one open view on the private X server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_route.h"
#include "gs_overlayview.hpp"
#include "sonarcore/qz_status.h"

namespace {

// Grid node (i, j) of the fixture's grid.
double node_lon(double i) {
  return 10.0 + 0.01 * i;
}
double node_lat(double j) {
  return 40.0 + 0.01 * j;
}

struct HostRoute {
  std::vector<double> lon, lat;
  std::vector<int> type;
  int color = 3, size = 2, editmode = 1;
  std::string name = "host route";
  int add(size_t instance, int *iroute, int *error) {
    return gridscope_addroute(0, instance, static_cast<int>(lon.size()), lon.data(), lat.data(), type.data(), color,
                              size, editmode, name.c_str(), iroute, error);
  }
};

// A route through grid nodes, all of waypoint type 1.
HostRoute through_nodes(const std::vector<std::pair<double, double>> &nodes, const std::string &name = "host route",
                        int editmode = 1) {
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
  gridscope_projectll2xyzgrid(instance, lon, lat, &xg, &yg, &z);
  gridscope_projectll2display(instance, lon, lat, z, &x, &y, &zd);
  return gridscope_route_add(0, instance, inew, jnew, 1, xg, yg, lon, lat, z, x, y, zd);
}

gridscope_shared &shared() {
  return gridscope_shared_record;
}

class GridscopeRoutes : public gstest::OverlayViewTest {
 protected:
  void SetUp() override {
    OverlayViewTest::SetUp();
    view_ = open_view();
    ASSERT_LT(view_, static_cast<size_t>(GRIDSCOPE_NVIEWS));
    shared().route_mode = 1;
    bells();
  }
  void TearDown() override {
    shared().route_mode = 0;
    OverlayViewTest::TearDown();
    EXPECT_EQ(shared().routes, nullptr);
  }
  size_t view_ = GRIDSCOPE_NVIEWS;
};

TEST_F(GridscopeRoutes, HostCallEdgeCases) {
  gridscope_shared &s = shared();
  int error = 0;
  int iroute = -1;
  struct Case {
    const char *what;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"waypoint types outside 1 to 12 stored as 1 and written back",
       [&] {
         HostRoute r = through_nodes({{1, 1}, {3, 1}, {5, 1}, {7, 1}});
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
         EXPECT_EQ(s.routes[1].npoints, 2);
         EXPECT_EQ(s.routes[1].points[1].xlon, node_lon(5));
         EXPECT_GT(s.routes[1].segments[0].nls, 2);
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
         EXPECT_EQ(s.routes[1].npoints_alloc, 0);
         EXPECT_EQ(s.routes[1].points, nullptr);
         std::vector<int> caps;
         for (int k = 0; k < 129; k++) {
           ASSERT_EQ(insert(view_, 1, k, node_lon(k % 19), node_lat((k / 19) % 9)), QZ_SUCCESS);
           if (k == 0 || k == 2 || k == 128) caps.push_back(s.routes[1].npoints_alloc);
         }
         EXPECT_EQ(caps, (std::vector<int>{2, 128, 256}));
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
         EXPECT_EQ(s.nroute_alloc, 128);
         EXPECT_STREQ(s.routes[0].name, "Route:1");
       }},
      {"insertion at 0 of a three-point route",
       [&] {
         HostRoute r = through_nodes({{2, 2}, {6, 2}, {10, 5}});
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         gridscope_route &route = s.routes[0];
         const gridscope_pointw *old_drape = route.segments[0].lspoints;
         const int old_nls = route.segments[0].nls;
         ASSERT_EQ(insert(view_, 0, 0, node_lon(2), node_lat(7)), QZ_SUCCESS);
         ASSERT_EQ(route.npoints, 4);
         for (int k = 1; k < 4; k++) EXPECT_EQ(route.points[k].xlon, r.lon[k - 1]);
         EXPECT_EQ(route.segments[1].lspoints, old_drape);
         EXPECT_EQ(route.segments[1].nls, old_nls);
         EXPECT_EQ(route.segments[1].endpoints[0].ylat, node_lat(2));
         EXPECT_EQ(route.segments[0].endpoints[0].ylat, node_lat(7));
         EXPECT_EQ(route.segments[0].endpoints[1].ylat, node_lat(2));
         EXPECT_GE(route.segments[0].nls, 2);
         EXPECT_EQ(route.distlateral[0], 0.0);
         EXPECT_EQ(route.distlateral[3], route.distancelateral);
         EXPECT_GT(route.distlateral[1], 0.0);
       }},
      {"deleting the last of two points",
       [&] {
         HostRoute r = through_nodes({{2, 2}, {6, 2}});
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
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
         ASSERT_EQ(gridscope_deleteroute(0, view_, 0, &error), QZ_SUCCESS);
         ASSERT_EQ(s.nroute, 2);
         EXPECT_STREQ(s.routes[0].name, "b");
         EXPECT_STREQ(s.routes[1].name, "c");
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
         ASSERT_EQ(gridscope_deleteroute(0, view_, 0, &error), QZ_SUCCESS);
         const std::string err = testing::internal::GetCapturedStderr();
         EXPECT_EQ(bells(), 3);
         EXPECT_NE(err.find("gridscope_route_delete: iroute:0 ipoint:2 editmode:0\n"), std::string::npos) << err;
         EXPECT_EQ(s.nroute, 1);
         EXPECT_EQ(s.routes[0].npoints, 3);
       }},
      {"indices outside the routes: info, read, delete and insert refused",
       [&] {
         HostRoute r = through_nodes({{2, 2}, {6, 2}});
         ASSERT_EQ(r.add(view_, &iroute, &error), QZ_SUCCESS);
         for (int index : {-1, 1}) {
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
         EXPECT_EQ(insert(view_, 2, 0, node_lon(4), node_lat(4)), QZ_FAILURE);
         EXPECT_EQ(insert(view_, 0, 3, node_lon(4), node_lat(4)), QZ_FAILURE);
         EXPECT_EQ(insert(view_, 1, 1, node_lon(4), node_lat(4)), QZ_FAILURE);
         EXPECT_EQ(s.nroute, 1);
         EXPECT_EQ(s.routes[0].npoints, 2);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    gridscope_release_shared();
    bells();
    c.run();
  }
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
  const double a = 3500.0 / 0.19;                      // metres of depth per degree east
  const double lateral = 0.13 / view.mtodeglon;         // metres east in the view's projection
  const double slope = a * 0.13 / lateral;              // depth per metre
  EXPECT_NEAR(route.distancelateral, lateral, 1e-6 * lateral);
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
  EXPECT_EQ(route.nroutepoint, seg.nls);

  int npoint = 0, nint = 0;
  ASSERT_EQ(gridscope_getroutepointcount(0, view_, 0, &npoint, &nint, &error), QZ_SUCCESS);
  EXPECT_EQ(npoint, 2);
  EXPECT_EQ(nint, seg.nls - 2);
  double *lon = nullptr, *lat = nullptr, *topo = nullptr, *bearing = nullptr, *dl = nullptr, *dt = nullptr,
         *sl = nullptr;
  int *type = nullptr;
  ASSERT_EQ(gridscope_allocroutearrays(0, npoint + nint, &lon, &lat, &type, &topo, &bearing, &dl, &dt, &sl, &error),
            QZ_SUCCESS);
  int n = 0, color = 0, size = 0;
  char name[GRIDSCOPE_TEXT_LENGTH] = {};
  ASSERT_EQ(gridscope_getroute(0, view_, 0, &n, lon, lat, type, topo, bearing, dl, dt, sl, &color, &size, name, &error),
            QZ_SUCCESS);
  ASSERT_EQ(n, npoint + nint);
  for (int k = 0; k < n; k++) {
    SCOPED_TRACE(k);
    EXPECT_EQ(type[k], k == 0 ? 3 : k == n - 1 ? 4 : 0);
    EXPECT_NEAR(bearing[k], 90.0, 1e-6);
    EXPECT_NEAR(sl[k], slope, 1e-6 * slope);
    EXPECT_NEAR(topo[k], -4000.0 + a * (lon[k] - 10.0), 1e-3);
    if (k > 0) EXPECT_GT(dl[k], dl[k - 1]);
  }
  EXPECT_EQ(dl[0], 0.0);
  EXPECT_NEAR(dl[n - 1], lateral, 1e-6 * lateral);
  EXPECT_NEAR(dt[n - 1], route.distancetopo, 1e-6 * route.distancetopo);
  EXPECT_STREQ(name, "host route");
  EXPECT_EQ(color, 3);

  // One point: that point, with zero distances, slope and bearing.
  HostRoute one = through_nodes({{7, 3}});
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
  EXPECT_EQ(gridscope_getroute(0, view_, 0, &n, lon, lat, type, topo, bearing, dl, dt, nullptr, &color, &size, name,
                               &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
  EXPECT_EQ(n, 0);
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
  const Case cases[] = {{1, "tie", {0, 0, 1}}, {1, "Tie", {0, 0, 0}}, {3, "other", {0, 1, 0}}, {0, "tie", {0, 0, 0}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.name);
    s.route_mode = c.mode;
    s.route_selected = s.route_point_selected = -1;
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
  ASSERT_EQ(insert(view_, 0, 0, node_lon(4), node_lat(4)), QZ_SUCCESS);
  EXPECT_STREQ(s.routes[0].name, "Route:1");
}

}  // namespace
