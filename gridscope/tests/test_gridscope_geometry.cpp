// Grid and display projections, the spheroid display, great circles and
// z-scaling of a view; expected values come from formulas in the tests or
// from PROJ called directly.
#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <string>
#include <utility>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gs_testgrid.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace test_gridscope_geometry {

namespace {

// Checks where a view places grid nodes and positions, how it scales heights, and its slopes, cell
// lookups and great circles. Most tests install a grid, choose a display and run
// gridscope_projectdata, which settles the projection modes, origin and scale that the later
// conversion and z-scaling calls read. Nodes are stored column by column, node (i, j) at i * ny +
// j. Display coordinates are compared with (ground position - origin) * scale, the sphere with
// haversine distances. All of this lives in the global view 4, so a test that needs a second grid
// first runs TearDown and SetUp again.
constexpr size_t kView = 4;
// Expected sphere positions and distances are compared to within a micrometre, so this radius has
// to equal the one the view uses.
constexpr double kR = 6371000.0;
constexpr double kPi = 3.14159265358979323846;

class GridscopeGeometry : public ::testing::Test {
 protected:
  void SetUp() override { gridscope_reset(kView); }
  // Also called in the middle of tests to start over. The init flags go back to 0 together with
  // the projections, so that a later pass does not count on one that has been freed.
  void TearDown() override {
    gridscope_view &view = gridscope_views[kView];
    int error = 0;
    qz_proj_free(0, &view.primary_pjptr, &error);
    qz_proj_free(0, &view.secondary_pjptr, &error);
    qz_proj_free(0, &view.display_pjptr, &error);
    view.primary_pj_init = view.secondary_pj_init = view.display_pj_init = 0;
    gsc_free_primary(kView);
    gsc_free_secondary(kView);
  }
  gridscope_view &view() { return gridscope_views[kView]; }
  gridscope_data &data() { return gridscope_views[kView].data; }
  // Records only what is asked for. It takes effect at the next gridscope_projectdata, which may
  // replace mode 1 by 2.
  void set_display(int mode, const char *id) {
    data().display_projection_mode = mode;
    gsc_copy_text(data().display_projection_id, id);
  }
};

// Great circle distance in metres on the sphere, from degrees. The half-angle sines keep it
// accurate for close points, where an arc cosine would lose digits.
double haversine(double lon1, double lat1, double lon2, double lat2) {
  const double p1 = lat1 * kPi / 180;
  const double p2 = lat2 * kPi / 180;
  const double dp = p2 - p1;
  const double dl = (lon2 - lon1) * kPi / 180;
  const double a =
      std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
  return 2 * kR * std::asin(std::sqrt(a));
}

// 21 by 11 nodes 100 m apart, so 2000 m wide and 1000 m high, in UTM zone 31 north. The width
// limits the scale at aspect ratio 1. The parameter is the slope along x.
gstest::TestGrid utm_plane(double a) {
  gstest::TestGrid g = gstest::tilted_plane(21, 11, 500000.0, 5500000.0, 100.0, 100.0, a, 0.0, -50.0);
  g.mode = 1;
  g.id = "EPSG:32631";
  return g;
}

// Mode 2 means that grid and display share one projection, and it is chosen by comparing the
// identifiers as text: EPSG:32631 twice gives 2 and 2, while UTM31N against EPSG:32631 stays at 1
// and 1 although both name the same zone. Modes 0 and 3 of the display are kept.
TEST_F(GridscopeGeometry, ModesFollowTheIdentifiers) {
  const struct {
    int grid_mode;
    const char *grid_id;
    int display_mode;
    const char *display_id;
    int expect_grid;
    int expect_display;
  } cases[] = {
      {1, "EPSG:32631", 1, "EPSG:32631", 2, 2}, {1, "EPSG:32631", 1, "UTM31N", 1, 1},
      {1, "EPSG:32631", 0, "GEOGRAPHIC", 1, 0}, {0, "GEOGRAPHIC", 1, "EPSG:32631", 0, 1},
      {0, "GEOGRAPHIC", 3, "GEOGRAPHIC", 0, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.grid_id) + " / " + c.display_id);
    TearDown();
    SetUp();
    gstest::TestGrid g =
        c.grid_mode == 1 ? utm_plane(0.01) : gstest::tilted_plane(5, 5, 2.0, 49.0, 0.01, 0.01, 1.0, 0.0, -10.0);
    g.mode = c.grid_mode;
    g.id = c.grid_id;
    ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
    set_display(c.display_mode, c.display_id);
    ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
    EXPECT_EQ(data().primary_grid_projection_mode, c.expect_grid);
    EXPECT_EQ(data().display_projection_mode, c.expect_display);
    EXPECT_EQ(view().projected, 1);
    // a second pass decides again from modes 0, 1 and 3
    ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
    // The first row enters this pass with its display mode already changed to 2 and has to come
    // out with 2 again.
    EXPECT_EQ(data().display_projection_mode, c.expect_display);
  }
}

// With a shared projection the node's own easting and northing are shifted and scaled directly, so
// the expected values need no PROJ call.
TEST_F(GridscopeGeometry, SharedProjectionMapsNodesByOriginAndScale) {
  const gstest::TestGrid g = utm_plane(0.02);
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  set_display(1, "EPSG:32631");
  data().exageration = 3.0;
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  const double xo = (g.xmin + g.xmax()) / 2;
  const double yo = (g.ymin + g.ymax()) / 2;
  const auto [lo, hi] = g.range();
  // The z origin is the middle of the exaggerated values, so the factor 3 applies to both the node
  // value and the origin.
  const double zo = 3.0 * (lo + hi) / 2;
  // The larger side fills 5.25 display units: 5.25 / 2000 = 0.002625 per metre.
  const double scale = 5.25 / (g.xmax() - g.xmin);  // 2000 m wide, 1000 m high
  EXPECT_DOUBLE_EQ(view().scale, scale);
  for (int i = 0; i < g.nx; i++) {
    for (int j = 0; j < g.ny; j++) {
      const int k = i * g.ny + j;
      ASSERT_NEAR(data().primary_x[k], (g.x(i) - xo) * scale, 1e-5) << i << "," << j;
      ASSERT_NEAR(data().primary_y[k], (g.y(j) - yo) * scale, 1e-5) << i << "," << j;
      ASSERT_NEAR(data().primary_z[k], (g.values[k] * 3.0 - zo) * scale, 1e-5) << i << "," << j;
      // slope 0.02 along x everywhere, one-sided at the borders
      ASSERT_NEAR(data().primary_dxdz[k], 0.02, 1e-5) << i << "," << j;
      ASSERT_NEAR(data().primary_dydz[k], 0.0, 1e-6) << i << "," << j;
    }
  }
}

TEST_F(GridscopeGeometry, GeographicDisplayOfUtmGridMatchesProj) {
  const gstest::TestGrid g = utm_plane(0.0);
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  set_display(0, "GEOGRAPHIC");
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);

  PJ_CONTEXT *ctx = proj_context_create();
  PJ *raw = proj_create_crs_to_crs(ctx, "EPSG:32631", "EPSG:4326", nullptr);
  ASSERT_NE(raw, nullptr);
  // EPSG:4326 defines its axes as latitude, longitude; normalising makes the result longitude
  // first, which the lambda relies on.
  PJ *utm_to_ll = proj_normalize_for_visualization(ctx, raw);
  proj_destroy(raw);
  auto lonlat = [&](double x, double y) {
    const PJ_COORD c = proj_trans(utm_to_ll, PJ_FWD, proj_coord(x, y, 0, 0));
    return std::pair<double, double>(c.xy.x, c.xy.y);
  };
  const auto [lonmin, latmin] = lonlat(g.xmin, g.ymin);
  const auto [lonmax, latmax] = lonlat(g.xmax(), g.ymax());
  double mtodeglon = 0.0;
  double mtodeglat = 0.0;
  // Yields degrees per metre at the middle latitude. Dividing a longitude or latitude by its
  // factor therefore gives metres, the unit in which origin and scale are set.
  qz_coor_scale(0, (latmin + latmax) / 2, &mtodeglon, &mtodeglat);
  const double xo = (lonmin + lonmax) / 2 / mtodeglon;
  const double yo = (latmin + latmax) / 2 / mtodeglat;
  // Width and height each allow a scale, and the smaller one keeps both within 5.25 units.
  const double scale = std::min(5.25 / ((lonmax - lonmin) / mtodeglon), 5.25 / ((latmax - latmin) / mtodeglat));
  EXPECT_NEAR(view().scale, scale, scale * 1e-9);
  // The strides pick 24 nodes, among them the first and last column.
  for (int i = 0; i < g.nx; i += 4) {
    for (int j = 0; j < g.ny; j += 3) {
      const int k = i * g.ny + j;
      const auto [lon, lat] = lonlat(g.x(i), g.y(j));
      double glon = 0.0;
      double glat = 0.0;
      gridscope_projectgrid2ll(kView, g.x(i), g.y(j), &glon, &glat);
      EXPECT_NEAR(glon, lon, 1e-9);
      EXPECT_NEAR(glat, lat, 1e-9);
      EXPECT_NEAR(data().primary_x[k], (lon / mtodeglon - xo) * scale, 1e-5);
      EXPECT_NEAR(data().primary_y[k], (lat / mtodeglat - yo) * scale, 1e-5);
    }
  }
  proj_destroy(utm_to_ll);
  proj_context_destroy(ctx);
}

// A longitude moves by a full turn when that brings it to the grid's side: for a grid from -190 to
// -170, 175 becomes 175 - 360 = -185. One that needs no turn stays as it is even outside the grid,
// as 175 does for 0 to 20.
TEST_F(GridscopeGeometry, LongitudesWrapToTheGridSide) {
  const struct {
    double xmin;
    double lon;
    double expected;
  } cases[] = {{-190, 175, -185}, {170, -175, 185}, {0, 175, 175}, {-190, -175, -175}, {170, 175, 175}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.xmin);
    // No grid is installed; the conversion needs only the mode and the x bounds set here.
    data().primary_grid_projection_mode = 0;
    data().primary_xmin = c.xmin;
    data().primary_xmax = c.xmin + 20;
    double x = 0.0;
    double y = 0.0;
    gridscope_projectll2xygrid(kView, c.lon, 10.0, &x, &y);
    EXPECT_EQ(x, c.expected);
    EXPECT_EQ(y, 10.0);
  }
}

// On a geographic display of a grid reaching past 180 (or -180), a
// position given in the other convention is drawn where the grid's own
// node of that place is, not a turn of the globe away from it.
TEST_F(GridscopeGeometry, GeographicDisplayTakesLongitudesToTheGridSide) {
  // From 170 the 21 nodes reach 190. Longitude -175 is the same place as 185, which is column 15;
  // likewise 175 is -185 and column 5 of the grid starting at -190.
  const struct {
    double xmin;  // grid of 21 nodes 1 degree apart from here
    double lon;   // a position in the other convention
    int node;     // the grid's column of that place
  } cases[] = {{170.0, -175.0, 15}, {-190.0, 175.0, 5}, {0.0, -10.0, 350}, {170.0, 175.0, 5}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.xmin << " " << c.lon);
    TearDown();
    SetUp();
    // The grid starting at 0 gets 361 columns to go once around, so that -10 finds its place at
    // column 350.
    const int nx = c.xmin == 0.0 ? 361 : 21;
    const gstest::TestGrid g = gstest::tilted_plane(nx, 11, c.xmin, -20.0, 1.0, 1.0, 0.0, 0.0, -1000.0);
    ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
    set_display(0, "GEOGRAPHIC");
    ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
    const int k = c.node * g.ny + 5;
    double x = 0.0, y = 0.0, z = 0.0;
    gridscope_projectll2display(kView, c.lon, g.y(5), g.values[k], &x, &y, &z);
    EXPECT_NEAR(x, data().primary_x[k], 1e-5);
    EXPECT_NEAR(y, data().primary_y[k], 1e-5);
  }
}

// A grid covering the globe leaves the sphere unturned, with no reference point and bounds of one
// radius on either side of the centre. A small grid instead has its centre turned onto the z axis.
TEST_F(GridscopeGeometry, SpheroidShowsTheWholeGlobeOrTheGridCentre) {
  gstest::TestGrid globe = gstest::tilted_plane(37, 19, -180.0, -90.0, 10.0, 10.0, 0.0, 0.0, -1000.0);
  ASSERT_EQ(gstest::install_primary(kView, globe), QZ_SUCCESS);
  set_display(3, "GEOGRAPHIC");
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  EXPECT_EQ(view().xmin, -kR);
  EXPECT_EQ(view().xmax, kR);
  EXPECT_EQ(view().ymin, -kR);
  EXPECT_EQ(view().ymax, kR);
  EXPECT_EQ(view().xorigin + view().yorigin + view().zorigin, 0.0);
  EXPECT_EQ(view().sphere_refx + view().sphere_refy + view().sphere_refz, 0.0);
  EXPECT_DOUBLE_EQ(view().scale, 5.25 / (2 * kR));

  TearDown();
  SetUp();
  gstest::TestGrid small = gstest::tilted_plane(11, 11, 10.0, 40.0, 0.1, 0.1, 0.0, 0.0, -1000.0);
  ASSERT_EQ(gstest::install_primary(kView, small), QZ_SUCCESS);
  set_display(3, "GEOGRAPHIC");
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  EXPECT_NEAR(view().sphere_refx, 0.0, 1e-6);
  EXPECT_NEAR(view().sphere_refy, 0.0, 1e-6);
  EXPECT_NEAR(view().sphere_refz, kR, 1e-6);
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  // (10.5, 40.5) is the centre of the one-degree grid, so it must appear in the middle of the
  // display at x = y = 0.
  gridscope_projectll2display(kView, 10.5, 40.5, -1000.0, &x, &y, &z);
  EXPECT_NEAR(x, 0.0, 1e-9);
  EXPECT_NEAR(y, 0.0, 1e-9);
}

// The display is taken as 5.25 wide and 5.25 / aspect high. At aspect 2.5 the height allows 2.1 /
// 1000 = 0.0021, less than the 0.002625 of the width, so the height decides; at 2.0 both give the
// same.
TEST_F(GridscopeGeometry, ScaleComesFromTheLimitingDirection) {
  const gstest::TestGrid g = utm_plane(0.0);  // 2000 m by 1000 m
  const struct {
    float aspect;
    double expected;
  } cases[] = {{1.0f, 5.25 / 2000}, {2.5f, 5.25 / 2.5 / 1000}, {2.0f, 5.25 / 2000}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.aspect);
    ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
    set_display(1, "EPSG:32631");
    view().aspect_ratio = c.aspect;
    ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
    EXPECT_NEAR(view().scale, c.expected, 1e-15);
  }
}

// The result is the mean of those corners of the cell that hold data, so (0.5, 0.5) gives (0 + 10
// + 1 + 11) / 4 = 5.5. Positions less than one spacing left of or below the grid still fall in the
// first cell, as truncating the index toward zero gives, while exactly one spacing away is
// outside.
TEST_F(GridscopeGeometry, CellLookupAtEdgesAndHoles) {
  // 4 columns by 3 rows, value 10 * i + j, spacing 1 from (0, 0)
  gstest::TestGrid g = gstest::tilted_plane(4, 3, 0.0, 0.0, 1.0, 1.0, 10.0, 1.0, 0.0);
  gstest::punch_holes(g, {{2, 1}, {3, 1}, {3, 2}});  // cell (2, 1) keeps node (2, 2) only
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  const struct {
    double x;
    double y;
    int found;
    double z;
  } cases[] = {
      {0.5, 0.5, 1, (0 + 10 + 1 + 11) / 4.0},
      {2.9, 1.9, 1, 22.0},   // one datum in the cell
      {3.0, 0.5, 0, 0.0},    // last column
      {0.5, 2.0, 0, 0.0},    // last row
      {-0.5, 0.5, 1, 5.5},   // less than a spacing left: first cell
      {0.5, -0.99, 1, 5.5},  // less than a spacing below
      {-1.5, 0.5, 0, 0.0},   // more than a spacing left
      {-1.0, 0.5, 0, 0.0},
      {0.5, -1.2, 0, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    // Starting at -1 shows that both outputs are written even when nothing is found, with z then
    // 0.
    int found = -1;
    double z = -1.0;
    gridscope_getzdata(kView, c.x, c.y, &found, &z);
    EXPECT_EQ(found, c.found);
    EXPECT_DOUBLE_EQ(z, c.z);
  }
}

// Inside the grid the slope comes from the two neighbours, without the node itself. Node (2, 2)
// therefore gets 0 along x though it holds data, and the hole at (1, 2) gets the full slope
// because both of its neighbours hold data. At a border the node pairs with its single neighbour,
// and a hole there makes the slope 0.
TEST_F(GridscopeGeometry, DerivativesOneSidedAtBordersAndZeroBetweenHoles) {
  gstest::TestGrid g = gstest::tilted_plane(6, 5, 500000.0, 5500000.0, 100.0, 100.0, 0.03, -0.01, -50.0);
  g.mode = 1;
  g.id = "EPSG:32631";
  gstest::punch_holes(g, {{1, 2}, {3, 2}});  // node (2, 2) has no neighbour along x
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  set_display(1, "EPSG:32631");
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  const struct {
    int i, j;
    double dxdz, dydz;
  } cases[] = {{0, 0, 0.03, -0.01}, {5, 4, 0.03, -0.01}, {0, 4, 0.03, -0.01}, {2, 2, 0.0, -0.01},
               {2, 1, 0.03, -0.01}, {0, 2, 0.0, -0.01},  // column 0 pairs only with its empty right neighbour
               {1, 2, 0.03, -0.01}};                     // an empty node between two with data
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.i) + "," + std::to_string(c.j));
    const int k = c.i * g.ny + c.j;
    EXPECT_NEAR(data().primary_dxdz[k], c.dxdz, 1e-5);
    EXPECT_NEAR(data().primary_dydz[k], c.dydz, 1e-5);
  }
}

// The lattice keeps off the poles, where longitude has no meaning, and off 180 degrees, where the
// inverse could return either sign. The forward results must also lie on the sphere.
TEST_F(GridscopeGeometry, SphereRoundTripsOverALattice) {
  gridscope_sphere_setup(kView, 0, 20.0, 35.0);
  for (double lon = -179.0; lon < 180.0; lon += 17.0) {
    for (double lat = -85.0; lat <= 85.0; lat += 10.0) {
      double x = 0.0;
      double y = 0.0;
      double z = 0.0;
      double lon2 = 0.0;
      double lat2 = 0.0;
      gridscope_sphere_forward(kView, lon, lat, &x, &y, &z);
      EXPECT_NEAR(std::sqrt(x * x + y * y + z * z), kR, 1e-6);
      gridscope_sphere_inverse(kView, x, y, z, &lon2, &lat2);
      ASSERT_NEAR(lon2, lon, 1e-9) << lon << "," << lat;
      ASSERT_NEAR(lat2, lat, 1e-9) << lon << "," << lat;
    }
  }
}

// Bearings are in degrees from 0 up to 360, so due west is 270 and not -90. From the north pole
// every direction is south, 180, and from the south pole north, 0. Two equal positions give
// bearing 0 and distance 0.
TEST_F(GridscopeGeometry, GreatCircleBearingsAndDistances) {
  const struct {
    double lon1, lat1, lon2, lat2, bearing;
  } cases[] = {
      {10, 90, 50, 10, 180}, {10, -90, 50, 10, 0}, {10, 0, 5, 0, 270}, {10, 0, 15, 0, 90},
      {10, 20, 10, 20, 0},   {0, 0, 0, 10, 0},     {0, 10, 0, 0, 180},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.lon1) + "," + std::to_string(c.lat1));
    double bearing = -1.0;
    double distance = -1.0;
    gridscope_greatcircle_distbearing(kView, c.lon1, c.lat1, c.lon2, c.lat2, &bearing, &distance);
    EXPECT_NEAR(bearing, c.bearing, 1e-6);
    EXPECT_NEAR(distance, haversine(c.lon1, c.lat1, c.lon2, c.lat2), 1e-6);
  }
  for (double lon2 = -170; lon2 < 180; lon2 += 37) {
    double bearing = 0.0;
    double distance = 0.0;
    gridscope_greatcircle_distbearing(kView, 12.5, -33.0, lon2, 51.0, &bearing, &distance);
    EXPECT_NEAR(distance, haversine(12.5, -33.0, lon2, 51.0), 1e-6);
    double lon3 = 0.0;
    double lat3 = 0.0;
    // Walking the computed distance along the computed bearing has to lead back to the latitude of
    // the target.
    gridscope_greatcircle_endposition(kView, 12.5, -33.0, bearing, distance, &lon3, &lat3);
    EXPECT_NEAR(lat3, 51.0, 1e-6);
  }
  double lon = 0.0;
  double lat = 0.0;
  // Ten degrees of arc, about 1112 km, due north from latitude 80 ends at the pole. The start
  // longitude must come back exactly, although any longitude would name that place.
  gridscope_greatcircle_endposition(kView, 33.0, 80.0, 0.0, 10.0 / 180.0 * kPi * kR, &lon, &lat);
  EXPECT_EQ(lon, 33.0);
  EXPECT_NEAR(lat, 90.0, 1e-6);
}

TEST_F(GridscopeGeometry, ExaggerationOnFlatDisplayMovesOnlyZ) {
  const gstest::TestGrid g = utm_plane(0.05);
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  set_display(1, "EPSG:32631");
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  const int k = 7 * g.ny + 3;
  const float x = data().primary_x[k];
  const float y = data().primary_y[k];
  data().exageration = 4.0;
  gridscope_zscalegridpoint(kView, k);
  EXPECT_EQ(data().primary_x[k], x);
  EXPECT_EQ(data().primary_y[k], y);
  // The z origin is still the one set by the pass at the old exaggeration; scaling a single point
  // does not move it.
  EXPECT_NEAR(data().primary_z[k], (g.values[k] * 4.0 - view().zorigin) * view().scale, 1e-6);
  // Node k is 7 * 11 + 3 = 80, bit 0 of byte 10, and the next node is bit 1 of the same byte. Only
  // the scaled node may be marked, since the projection pass leaves these bits clear.
  EXPECT_EQ(data().primary_stat_z[k / 8] & (1 << (k % 8)), 1 << (k % 8));
  EXPECT_EQ(data().primary_stat_z[(k + 1) / 8] & (1 << ((k + 1) % 8)), 0);
}

// On the sphere height runs along the radius, so a new exaggeration moves all three coordinates.
TEST_F(GridscopeGeometry, ExaggerationOnSpheroidMovesAllThree) {
  const gstest::TestGrid g = gstest::cone(9, 9, 10.0, 40.0, 0.1, 0.1, -100.0, 500.0);
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  set_display(3, "GEOGRAPHIC");
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  // Node (1, 2) lies off the centre in both directions. The centre node sits on the z axis, where
  // x and y would not change.
  const int k = 1 * g.ny + 2;
  const float before[3] = {data().primary_x[k], data().primary_y[k], data().primary_z[k]};
  data().exageration = 50.0;
  gridscope_zscalegridpoint(kView, k);
  EXPECT_NE(data().primary_x[k], before[0]);
  EXPECT_NE(data().primary_y[k], before[1]);
  EXPECT_NE(data().primary_z[k], before[2]);
}

// On a flat display an overlay point is raised by 0.001 along z; on the spheroid it is moved
// outward along the radius. The positions must be projected by gridscope_projectglobaldata before
// gridscope_zscale lifts them.
TEST_F(GridscopeGeometry, OverlayPointsLiftedAboveTheSurface) {
  gridscope_shared &shared = gridscope_shared_record;
  gridscope_reset_shared(1);
  gridscope_site site{};
  site.point.xlon = 2.5;
  site.point.ylat = 49.5;
  site.point.zdata = -40.0;
  // The shared record now points at a site on this function's stack, so it is reset before the
  // test returns.
  shared.sites = &site;
  shared.nsite = shared.nsite_alloc = 1;

  gstest::TestGrid flat = gstest::tilted_plane(11, 11, 2.0, 49.0, 0.1, 0.1, 10.0, 0.0, -50.0);
  ASSERT_EQ(gstest::install_primary(kView, flat), QZ_SUCCESS);
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  gridscope_projectglobaldata(kView);
  gridscope_zscale(kView);
  EXPECT_NEAR(site.point.zdisplay[kView], (-40.0 - view().zorigin) * view().scale + 0.001, 1e-12);

  TearDown();
  SetUp();
  gstest::TestGrid globe = gstest::tilted_plane(37, 19, -180.0, -90.0, 10.0, 10.0, 0.0, 0.0, -1000.0);
  ASSERT_EQ(gstest::install_primary(kView, globe), QZ_SUCCESS);
  set_display(3, "GEOGRAPHIC");
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  gridscope_projectglobaldata(kView);
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  gridscope_projectll2display(kView, 2.5, 49.5, -40.0, &x, &y, &z);
  gridscope_zscale(kView);
  // Lifts by 0.01 display units at the surface. With the whole globe shown, scale * kR is 2.625,
  // so the factor is about 1.0038.
  const double factor = 1.0 + 0.01 / (view().scale * kR);
  EXPECT_NEAR(site.point.xdisplay[kView], x * factor, 1e-12);
  EXPECT_NEAR(site.point.ydisplay[kView], y * factor, 1e-12);
  EXPECT_NEAR(site.point.zdisplay[kView], z * factor, 1e-12);
  gridscope_reset_shared(0);
}

TEST_F(GridscopeGeometry, UnknownProjectionLeavesTheViewUnprojected) {
  gstest::TestGrid g = utm_plane(0.0);
  g.id = "EPSG:99999999";
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  // Standard error is captured so that the message can be checked and stays out of the test
  // output.
  testing::internal::CaptureStderr();
  EXPECT_EQ(gridscope_projectdata(kView), QZ_FAILURE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SONARCORE Error initializing projection:"), std::string::npos) << err;
  EXPECT_EQ(view().projected, 0);
  EXPECT_EQ(view().primary_pjptr, nullptr);

  // A grid without extent is refused rather than scaled to infinity.
  const gstest::TestGrid line = gstest::tilted_plane(1, 5, 2.0, 49.0, 0.1, 0.1, 0.0, 1.0, 0.0);
  ASSERT_EQ(gstest::install_primary(kView, line), QZ_SUCCESS);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gridscope_projectdata(kView), QZ_FAILURE);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(view().projected, 0);
  // With one column there is no neighbour along x to take a difference with, so the slope must
  // come out as 0.
  gridscope_derivative(kView, 0, 2);
  EXPECT_EQ(data().primary_dxdz[2], 0.0f);

  // Corners the display projection cannot place are refused, not drawn at
  // the extent of the grid before.
  set_display(1, "EPSG:32631");
  ASSERT_EQ(gstest::install_primary(kView, gstest::tilted_plane(3, 3, 2.0, 49.0, 0.1, 0.1, 0.0, 1.0, 0.0)), QZ_SUCCESS);
  // This pass succeeds first, so the failure that follows has to clear a projected flag that was
  // set.
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  const gstest::TestGrid lost = gstest::tilted_plane(3, 3, std::nan(""), 49.0, 0.1, 0.1, 0.0, 1.0, 0.0);
  ASSERT_EQ(gstest::install_primary(kView, lost), QZ_SUCCESS);
  testing::internal::CaptureStderr();
  EXPECT_EQ(gridscope_projectdata(kView), QZ_FAILURE);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(view().projected, 0);
}

}  // namespace

namespace {

// An interrupted pass still returns QZ_SUCCESS; only the projected flag, left at 0, tells a caller
// that the coordinates are incomplete.
TEST_F(GridscopeGeometry, InterruptedPassStaysUnprojected) {
  const gstest::TestGrid g = utm_plane(0.01);
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  set_display(1, "EPSG:32631");
  data().pick.npoints = 1;
  data().pick.endpoints[0].zdata = -50.0;
  // 99 and the 0xff above are marks that the pass has to replace: the pick gets a new height and
  // the node bits are cleared.
  data().pick.endpoints[0].zdisplay = 99.0;
  data().primary_stat_z[0] = 0xff;
  view().plot_complete = 1;  // a newer drawing finished meanwhile
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  EXPECT_EQ(view().projected, 0);
  EXPECT_EQ(data().primary_stat_z[0], 0);
  EXPECT_NE(data().pick.endpoints[0].zdisplay, 99.0);  // picks are z-scaled all the same
  // only column 0 was projected
  EXPECT_NE(data().primary_x[0], 0.0f);
  // Column 3 lies 700 m left of the centre, so it would be about -1.84 had the pass reached it.
  EXPECT_EQ(data().primary_x[3 * g.ny], 0.0f);
}

TEST_F(GridscopeGeometry, DistancesFollowTheDisplay) {
  gstest::TestGrid globe = gstest::tilted_plane(37, 19, -180.0, -90.0, 10.0, 10.0, 0.0, 0.0, -1000.0);
  ASSERT_EQ(gstest::install_primary(kView, globe), QZ_SUCCESS);
  set_display(3, "GEOGRAPHIC");
  ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
  double lateral = 0.0;
  double over = 0.0;
  double slope = -1.0;
  gridscope_projectdistance(kView, 10.0, 20.0, -100.0, 30.0, 25.0, -300.0, &lateral, &over, &slope);
  EXPECT_NEAR(lateral, haversine(10.0, 20.0, 30.0, 25.0), 1e-6);
  // The slope is signed, the change in height from first to second position over the lateral
  // distance: (-300 + 100) / lateral.
  EXPECT_NEAR(slope, -200.0 / lateral, 1e-12);
  // Same place, different depth: the lateral distance is 0, so the slope is given as 0 instead of
  // dividing by it, and the distance over the surface is the height difference of 200.
  gridscope_projectdistance(kView, 10.0, 20.0, -100.0, 10.0, 20.0, -300.0, &lateral, &over, &slope);
  EXPECT_EQ(lateral, 0.0);
  EXPECT_EQ(slope, 0.0);
  EXPECT_NEAR(over, 200.0, 1e-6);
}

// A polar grid holds the projection's origin: a position the projection
// cannot take (past a pole, of no number) lands nowhere, not there.
TEST_F(GridscopeGeometry, PositionsTheProjectionRefusesHaveNoPlace) {
  // The nodes run from -100 km to 100 km around the pole, so (0, 0) is a real place in this grid.
  // A refused position that came back as zeros would pass for the pole.
  gstest::TestGrid polar = gstest::tilted_plane(21, 21, -100000.0, -100000.0, 10000.0, 10000.0, 0.0, 0.0, -3000.0);
  polar.mode = 1;
  polar.id = "EPSG:3031";
  const struct {
    const char *what;
    int display_mode;
    const char *display_id;
  } setups[] = {{"shared", 1, "EPSG:3031"}, {"each its own", 1, "EPSG:3976"}};
  // The first setup shares one projection between grid and display; the second sends display
  // positions through a projection of their own.
  for (const auto &setup : setups) {
    SCOPED_TRACE(setup.what);
    TearDown();
    SetUp();
    ASSERT_EQ(gstest::install_primary(kView, polar), QZ_SUCCESS);
    set_display(setup.display_mode, setup.display_id);
    ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
    double x = 0, y = 0, xd = 0, yd = 0, zd = 0;
    gridscope_projectll2xygrid(kView, 45.0, -89.5, &x, &y);
    // Half a degree from the pole is about 55 km, which shows that valid positions still convert.
    EXPECT_NEAR(std::hypot(x, y), 55000.0, 1000.0);
    for (const auto &[lon, lat] :
         {std::pair{0.0, 95.0}, std::pair{30.0, -95.0}, std::pair{double(NAN), -89.0}, std::pair{10.0, double(NAN)}}) {
      SCOPED_TRACE(std::to_string(lon) + " " + std::to_string(lat));
      // Zeroed before the calls, so that a non-finite result cannot be left over from the position
      // before.
      x = y = xd = yd = zd = 0.0;
      gridscope_projectll2xygrid(kView, lon, lat, &x, &y);
      EXPECT_FALSE(std::isfinite(x) && std::isfinite(y)) << x << " " << y;
      gridscope_projectll2display(kView, lon, lat, -3000.0, &xd, &yd, &zd);
      EXPECT_FALSE(std::isfinite(xd) && std::isfinite(yd)) << xd << " " << yd;
      gridscope_projectfromlonlat(kView, lon, lat, -3000.0, &x, &y, &xd, &yd, &zd);
      EXPECT_FALSE(std::isfinite(x) && std::isfinite(y)) << x << " " << y;
    }
  }
}

// View 3 is the source and is skipped, view 5 is not active, so only view 0 receives coordinates.
// The point starts zeroed, which makes untouched entries read 0.
TEST_F(GridscopeGeometry, PlacedPointReachesOnlyTheOtherOpenViews) {
  for (size_t v : {size_t{0}, size_t{3}, size_t{5}}) {
    gridscope_reset(v);
    // The factors are set by hand instead of through a projection pass. With scale 1 and origin 0,
    // longitude 2 is drawn at 2 / 1e-5 = 200000 and latitude 3 at 3 / 2e-5 = 150000.
    gridscope_views[v].mtodeglon = 1e-5;
    gridscope_views[v].mtodeglat = 2e-5;
    gridscope_views[v].scale = 1.0;
    // A reset keeps the origins an earlier projection left.
    gridscope_views[v].xorigin = gridscope_views[v].yorigin = gridscope_views[v].zorigin = 0.0;
  }
  gridscope_views[0].data.active = 1;
  gridscope_views[3].data.active = 1;
  gridscope_pointw point{};
  point.xlon = 2.0;
  point.ylat = 3.0;
  point.zdata = -7.0;
  gridscope_updatepointw(3, &point);
  EXPECT_EQ(point.xgrid[0], 2.0);
  EXPECT_EQ(point.ygrid[0], 3.0);
  EXPECT_NEAR(point.xdisplay[0], 2.0 / 1e-5, 1e-6);
  EXPECT_NEAR(point.ydisplay[0], 3.0 / 2e-5, 1e-6);
  EXPECT_EQ(point.zdisplay[0], -7.0);
  EXPECT_EQ(point.xdisplay[3], 0.0);
  EXPECT_EQ(point.xdisplay[5], 0.0);
  // The fixture cleans up view 4 only, so the views borrowed here are reset by the test.
  gridscope_reset(0);
  gridscope_reset(3);
  gridscope_reset(5);
}

}  // namespace

}  // namespace test_gridscope_geometry
