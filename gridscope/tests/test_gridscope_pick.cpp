// Pick labels, position strings, range and bearing, clearing of picks,
// draping and the profile record of a view, without a window; expected
// values come from the label formats and from formulas in the tests.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gs_testgrid.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace test_gridscope_pick {

namespace {

// View slot that the fixture resets before a test and releases after it. Tests write their input
// straight into this slot's data and into the record shared by all views, call the pick, drape or
// profile functions, then read the same fields or the text buffers back. Tests that drape must
// first install a grid, because crossings and surface values come from it. Positions that need
// grid, geographic and display coordinates to agree are made with the slot's own projection.
constexpr size_t kView = 6;
// Sphere radius in metres behind the expected great-circle ranges; one degree of arc comes to kR *
// kPi / 180, about 111195 m.
constexpr double kR = 6371000.0;
constexpr double kPi = 3.14159265358979323846;

// A label in the view core's multi-line syntax.
std::string label(const std::vector<std::string> &lines) {
  // The lines {"A", "B"} become :::t"A":t"B". The tag is written once in the prefix for the first
  // line and again before each later one. Quotes inside a line are not escaped.
  std::string out = ":::t";
  for (size_t k = 0; k < lines.size(); k++) out += (k > 0 ? ":t\"" : "\"") + lines[k] + "\"";
  return out;
}

// Sets the geographic position and value only; grid and display coordinates stay zero, so the
// point suits labels and great-circle work but not draping along grid lines.
gridscope_point at_lonlat(double lon, double lat, double z) {
  gridscope_point p{};
  p.xlon = lon;
  p.ylat = lat;
  p.zdata = z;
  return p;
}

// Counterpart of at_lonlat for the record shared by the views, whose points hold grid coordinates
// as arrays indexed by view; those stay zero here.
gridscope_pointw shared_at(double lon, double lat, double z) {
  gridscope_pointw p{};
  p.xlon = lon;
  p.ylat = lat;
  p.zdata = z;
  return p;
}

// value = -50 + 0.01 dx + 0.02 dy over 21 x 11 nodes 100 m apart in UTM 31N.
gstest::TestGrid utm_plane() {
  // The nodes span 2000 m east and 1000 m north, so values run from -50 at the south-west corner
  // to -50 + 20 + 20 = -10 at the north-east one.
  gstest::TestGrid g = gstest::tilted_plane(21, 11, 500000.0, 5500000.0, 100.0, 100.0, 0.01, 0.02, -50.0);
  g.mode = 1;
  g.id = "EPSG:32631";
  return g;
}
// Repeats the origin and slopes given in utm_plane, so the two must change together. It also gives
// values beyond the grid's edge: 10 m east and 10 m north of the origin is -50 + 0.1 + 0.2 =
// -49.7.
double plane_value(double x, double y) {
  return -50.0 + 0.01 * (x - 500000.0) + 0.02 * (y - 5500000.0);
}

// Isolates tests that write to global state: the shared record and the label style are saved and
// restored, and segments handed out by blank() live until teardown.
class GridscopePick : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both globals are copied before the reset, so what is put back later is the state from before
    // this test touched anything.
    saved_shared_ = gridscope_shared_record;
    saved_style_ = gsc_lonlat_style;
    gridscope_reset(kView);
  }
  void TearDown() override {
    for (auto &s : segments_) free_segment(*s);
    // install() raises this flag without a real context, so it is lowered before the release
    // calls, which then cannot take the view for one that can draw.
    view().glx_init = 0;
    gsc_release_view_picks(kView);
    gsc_free_primary(kView);
    gsc_free_secondary(kView);
    gsc_free_projections(kView);
    // Tests point this record at arrays on their own stack; putting the saved copy back also drops
    // those pointers.
    gridscope_shared_record = saved_shared_;
    gsc_lonlat_style = saved_style_;
  }
  // Draping stores its points in a separately allocated array that the record only points to, so
  // destroying the record alone would leak it.
  static void free_segment(gridscope_linesegment &s) {
    int error = 0;
    qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&s.lspoints), &error);
  }
  gridscope_view &view() { return gridscope_views[kView]; }
  gridscope_data &data() { return gridscope_views[kView].data; }
  // Installs and projects the plane; draping of per-view segments needs a
  // context only as a flag, no GL call is made.
  void install(const gstest::TestGrid &g, int display_mode, const char *display_id) {
    // A failed ASSERT leaves this helper only, not the test that called it. The display mode and
    // id have to be set before gridscope_projectdata, which works out the display coordinates from
    // them.
    ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
    data().display_projection_mode = display_mode;
    gsc_copy_text(data().display_projection_id, display_id);
    ASSERT_EQ(gridscope_projectdata(kView), QZ_SUCCESS);
    view().glx_init = 1;
  }
  gridscope_point grid_point(double x, double y, double z) {
    gridscope_point p{};
    p.xgrid = x;
    p.ygrid = y;
    p.zdata = z;
    // Fills the geographic and display fields from the grid position, so that one point is
    // consistent in all three systems. Call install() first, since the conversion uses the view's
    // projections.
    gridscope_projectforward(kView, 1, x, y, z, &p.xlon, &p.ylat, &p.xdisplay, &p.ydisplay, &p.zdisplay);
    return p;
  }
  // A segment freed with the fixture.
  gridscope_linesegment &blank() {
    // Each segment has its own heap allocation, so a reference returned earlier stays valid when
    // the vector grows; tests hold several at once. make_unique also value-initialises the record.
    segments_.push_back(std::make_unique<gridscope_linesegment>());
    return *segments_.back();
  }
  gridscope_linesegment &segment(double x0, double y0, double x1, double y1) {
    gridscope_linesegment *s = &blank();
    // The end values come from the plane's formula, not from the grid, so ends outside the grid
    // get a value too.
    s->endpoints[0] = grid_point(x0, y0, plane_value(x0, y0));
    s->endpoints[1] = grid_point(x1, y1, plane_value(x1, y1));
    return *s;
  }

  gridscope_shared saved_shared_;
  int saved_style_ = 1;
  std::vector<std::unique_ptr<gridscope_linesegment>> segments_;
};

TEST_F(GridscopePick, PositionStrings) {
  // Longitudes are brought into -180 to 180 first: 190 becomes -170 and -190 becomes 170. The
  // minutes form then prints the whole degrees, the fraction times 60 and a hemisphere letter:
  // -89.75 gives 89, 0.75 * 60 = 45 and S. Zero counts as E and N.
  const struct {
    double lon, lat;
    const char *lond, *latd, *lonm, *latm;
  } cases[] = {
      {190.0, -0.5, "-170.0000000", "-0.5000000", "170   0.000000 W", "  0  30.000000 S"},
      {-190.0, 45.25, "170.0000000", "45.2500000", "170   0.000000 E", " 45  15.000000 N"},
      {0.0, 0.0, "0.0000000", "0.0000000", "  0   0.000000 E", "  0   0.000000 N"},
      {-3.5, -89.75, "-3.5000000", "-89.7500000", "  3  30.000000 W", " 89  45.000000 S"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.lon) + "," + std::to_string(c.lat));
    char lond[GSC_LONLAT_LENGTH], latd[GSC_LONLAT_LENGTH], lonm[GSC_LONLAT_LENGTH], latm[GSC_LONLAT_LENGTH];
    gridscope_setlonlatstrings(c.lon, c.lat, lond, latd, lonm, latm);
    EXPECT_STREQ(lond, c.lond);
    EXPECT_STREQ(latd, c.latd);
    EXPECT_STREQ(lonm, c.lonm);
    EXPECT_STREQ(latm, c.latm);
  }
  // A position far off the globe stays within the strings.
  char lond[GSC_LONLAT_LENGTH], latd[GSC_LONLAT_LENGTH], lonm[GSC_LONLAT_LENGTH], latm[GSC_LONLAT_LENGTH];
  // Printed unreduced, 1e300 would take 301 digits before the decimal point, so the length check
  // holds only if the written text is bounded and terminated.
  gridscope_setlonlatstrings(1e300, -1e300, lond, latd, lonm, latm);
  EXPECT_LT(std::string(lonm).size(), static_cast<size_t>(GSC_LONLAT_LENGTH));
}

TEST_F(GridscopePick, LabelOfEachKind) {
  gridscope_data &d = data();
  gridscope_shared &s = gridscope_shared_record;
  d.pick.endpoints[0] = at_lonlat(190.0, -0.5, -12.5);
  d.pick.endpoints[1] = at_lonlat(10.5, 20.25, -2.0);
  // Chosen to show rounding in the label: 123.26 prints as 123.3 with one decimal, and the range
  // 1234.5678 as 1234.568 with three.
  d.pick.bearing = 123.26;
  d.pick.range = 1234.5678;
  d.area.length = 100.25;
  d.area.width = 50.5;
  d.area.bearing = 45.0;
  // Counter-clockwise from the south-west corner. Longitudes above 180 make the label wrap them:
  // 350 prints as -10 for W and 355 as -5 for E.
  const double corners[4][2] = {{350.0, 10.0}, {355.0, 10.0}, {355.0, 11.0}, {350.0, 11.0}};
  for (int k = 0; k < 4; k++) d.region.corner_points[k] = at_lonlat(corners[k][0], corners[k][1], 0.0);
  d.region.width = 550.0;
  d.region.height = 111.125;
  view().lonflip = 0;

  gridscope_site sites[2] = {};
  // Site 0 stays empty and site 1 is the selected one, so a label built from the wrong index would
  // show; the printed site number is this zero-based index.
  sites[1].point = shared_at(12.5, -33.25, -1500.0);
  sites[1].color = 3;
  sites[1].size = 2;
  gsc_copy_text(sites[1].name, "Seamount A");
  gridscope_pointw route_points[3] = {shared_at(1.0, 2.0, -10.0), shared_at(1.5, 2.5, -20.0), shared_at(2.0, 3.0, 0.0)};
  // Distances run on from the start of the route, so the last entries equal the route totals set
  // below. Point 1 must therefore print 700 and 705.5, while the whole route prints 1500 and
  // 1510.25.
  double lateral[3] = {0.0, 700.0, 1500.0};
  double over[3] = {0.0, 705.5, 1510.25};
  gridscope_route routes[1] = {};
  gsc_copy_text(routes[0].name, "Line 1");
  routes[0].npoints = 3;
  routes[0].points = route_points;
  routes[0].distlateral = lateral;
  routes[0].distovertopo = over;
  routes[0].distancelateral = 1500.0;
  routes[0].distancetopo = 1510.25;
  gridscope_navpoint navpoints[2] = {};
  navpoints[0].time_d = 0.0;
  navpoints[0].heading = 90.0;
  navpoints[0].speed = 12.5;
  // The braces fill the first three fields in order, which the expected label reads back as
  // longitude, latitude and vertical.
  navpoints[0].point = {-1.25, 50.5, -3.0};
  navpoints[0].line = 1;
  navpoints[0].shot = 2;
  navpoints[0].cdp = 3;
  // The copy keeps line, shot and cdp, so both navigation points end in the same #:1:2/3 and
  // differ only in time and position.
  navpoints[1] = navpoints[0];
  // One day and half a second after the epoch, which has to print as 1970/01/02 00:00:00.500.
  navpoints[1].time_d = 86400.5;
  navpoints[1].point = {-1.5, 50.75, -4.0};
  gridscope_nav navs[1] = {};
  gsc_copy_text(navs[0].name, "Track");
  navs[0].npoints = 2;
  navs[0].navpts = navpoints;
  // The shared record now points at local arrays; the pointers are cleared at the end of the test
  // because the arrays are gone before teardown runs.
  s.sites = sites;
  s.nsite = 2;
  s.site_selected = 1;
  s.routes = routes;
  s.nroute = 1;
  s.route_selected = 0;
  s.navs = navs;
  s.nnav = 1;
  // Both navigation picks lie on track 0, the first at its point 0 and the second at its point 1.
  s.nav_selected[0] = s.nav_selected[1] = 0;
  s.nav_point_selected[0] = 0;
  s.nav_point_selected[1] = 1;

  // Style 1 prints degrees and minutes, style 0 decimal degrees. A route point of -2 stands for no
  // single point and gives the route's summary, while 1 gives that point's own lines. With two
  // navigation picks the label lists both and leaves out vertical, heading and speed.
  const struct {
    const char *what;
    int kind;
    int style;
    int route_point;
    int navpicks;
    std::vector<std::string> lines;
  } cases[] = {
      {"one point, minutes",
       1,
       1,
       0,
       0,
       {"Pick Info:", " Lon: 170   0.000000 W", " Lat:   0  30.000000 S", " Depth: -12.500 m"}},
      {"one point, decimal", 1, 0, 0, 0, {"Pick Info:", " Lon: -170.0000000", " Lat: -0.5000000", " Depth: -12.500 m"}},
      {"two points",
       2,
       0,
       0,
       0,
       {"Pick Info:", " Lon 1: -170.0000000", " Lat 1: -0.5000000", " Depth 1: -12.500 m", " Lon 2: 10.5000000",
        " Lat 2: 20.2500000", " Depth 2: -2.000 m", " Bearing: 123.3 deg", " Distance: 1234.568 m"}},
      {"area", 3, 1, 0, 0, {"Area Info:", " Length: 100.250 m", " Width: 50.500 m", " Bearing: 45.0 deg"}},
      {"region",
       4,
       0,
       0,
       0,
       {"Region Info:", " W: -10.0000000", " E: -5.0000000", " S: 10.0000000", " N: 11.0000000", " Width: 550.000 m",
        " Height: 111.125 m"}},
      {"site",
       5,
       1,
       0,
       0,
       {"Site 1 Pick Info:", " Lon:  12  30.000000 E", " Lat:  33  15.000000 S", " Depth: -1500.000 m", " Color: 3",
        " Size: 2", " Name: Seamount A"}},
      {"route",
       6,
       0,
       -2,
       0,
       {"Route 0 Pick Info:", " Points: 3", " Length: 1500.000 m", " LOB: 1510.250 m", " Name: Line 1"}},
      {"route point",
       6,
       0,
       1,
       0,
       {"Route 0 Pick Info:", " Point: 1", " Lon: 1.5000000", " Lat: 2.5000000", " Depth: -20.000 m",
        " Length: 700.000 m", " LOB: 705.500 m", " Name: Line 1"}},
      {"navigation point",
       7,
       0,
       0,
       1,
       {"Navigation Pick Info:", " Track", " 1970/01/01 00:00:00.000", " Lon: -1.2500000", " Lat: 50.5000000",
        " Vertical: -3.000 m", " Heading: 90.0 deg", " Speed: 12.5 km/hr", " #:1:2/3"}},
      {"navigation points",
       7,
       0,
       0,
       2,
       {"Navigation Picks Info:", " Track", " 1970/01/01 00:00:00.000", " Lon: -1.2500000", " Lat: 50.5000000",
        " #:1:2/3", " Track", " 1970/01/02 00:00:00.500", " Lon: -1.5000000", " Lat: 50.7500000", " #:1:2/3"}},
  };
  // Only the selectors change from case to case; the picks, area, region and shared data stay
  // filled, so the text must be chosen by the label kind and not by which data happen to be
  // present.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    d.pick_label_kind = c.kind;
    gsc_lonlat_style = c.style;
    s.route_point_selected = c.route_point;
    s.navpick.nselected = c.navpicks;
    gridscope_pick_text(kView);
    EXPECT_EQ(gsc_pick_label_text(), label(c.lines));
  }

  // The console carries both forms whatever the style.
  gsc_lonlat_style = 0;
  d.pick_label_kind = 1;
  gridscope_pick_text(kView);
  EXPECT_STREQ(gsc_pick_console_text(),
               "Pick Info: Lon: -170.0000000 Lat: -0.5000000 Depth: -12.500 m\n"
               "           Lon: 170   0.000000 W Lat:   0  30.000000 S Depth: -12.500 m\n");

  // Nothing to say: the previous texts stay.
  for (int kind : {0, 9}) {
    d.pick_label_kind = kind;
    gridscope_pick_text(kView);
    EXPECT_EQ(gsc_pick_label_text(),
              label({"Pick Info:", " Lon: -170.0000000", " Lat: -0.5000000", " Depth: -12.500 m"}));
  }
  d.pick_label_kind = 5;
  // With no site selected, kind 5 has nothing to describe. The first 15 characters, :::t" and Pick
  // Info:, show that the one-point text is still there, since a site label would start with Site.
  s.site_selected = -1;
  gridscope_pick_text(kView);
  EXPECT_EQ(std::string(gsc_pick_label_text()).substr(0, 15), ":::t\"Pick Info:");
  s.sites = nullptr;
  s.routes = nullptr;
  s.navs = nullptr;
}

TEST_F(GridscopePick, LongNamesAreCutToKeepTheTextsWhole) {
  gridscope_shared &s = gridscope_shared_record;
  gridscope_site site = {};
  // The name alone is as long as the 1023 characters the label may have, so the lines before it
  // leave no room for all of it.
  std::string name(1023, 'n');
  gsc_copy_text(site.name, name.c_str());
  s.sites = &site;
  s.nsite = 1;
  s.site_selected = 0;
  data().pick_label_kind = 5;
  gridscope_pick_text(kView);
  const std::string text = gsc_pick_label_text();
  const std::string console = gsc_pick_console_text();
  EXPECT_LE(text.size(), 1023u);
  // The cut has to fall inside the name: the closing quote here and the console's final newline
  // below must survive it.
  EXPECT_EQ(text.back(), '"');
  EXPECT_NE(text.find(" Name: nnnn"), std::string::npos);
  EXPECT_EQ(console.back(), '\n');
  EXPECT_NE(console.find("Name: nnnn"), std::string::npos);
  s.sites = nullptr;
}

TEST_F(GridscopePick, RangeAndBearing) {
  const struct {
    const char *what;
    int display;
    double a[2], b[2];  // display x, y or longitude, latitude
    // For the 45th parallel case the formulas give a bearing of about 67.8 degrees and an arc of
    // acos(0.75), about 41.4 degrees or 4605 km, shorter than following the parallel.
    double bearing, range;
  } cases[] = {
      {"north on a plane", 1, {0.0, 0.0}, {0.0, 0.5}, 0.0, 500.0},
      {"west on a plane", 1, {0.2, 0.1}, {-0.1, 0.1}, 270.0, 300.0},
      {"south-east on a plane", 1, {0.0, 0.0}, {0.1, -0.1}, 135.0, 100.0 * std::sqrt(2.0)},
      {"north on the spheroid", 3, {0.0, 0.0}, {0.0, 1.0}, 0.0, kR * kPi / 180.0},
      {"west on the spheroid", 3, {10.0, 0.0}, {9.0, 0.0}, 270.0, kR * kPi / 180.0},
      // 60 degrees apart on the 45th parallel: the great circle leaves north-east of east.
      {"along a parallel on the spheroid",
       3,
       {0.0, 45.0},
       {60.0, 45.0},
       std::atan2(std::sin(60.0 * kPi / 180), std::cos(45.0 * kPi / 180) * std::tan(45.0 * kPi / 180) -
                                                  std::sin(45.0 * kPi / 180) * std::cos(60.0 * kPi / 180)) *
           180.0 / kPi,
       kR * std::acos(std::sin(45.0 * kPi / 180) * std::sin(45.0 * kPi / 180) +
                      std::cos(45.0 * kPi / 180) * std::cos(45.0 * kPi / 180) * std::cos(60.0 * kPi / 180))},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    gridscope_data &d = data();
    d.display_projection_mode = c.display;
    // Display units per metre: half a display unit is 0.5 / 0.001 = 500 m. The spheroid cases take
    // their positions from longitude and latitude instead.
    view().scale = 0.001;
    gridscope_point &p = d.pick.endpoints[0];
    gridscope_point &q = d.pick.endpoints[1];
    // Both ends are cleared each round so that no coordinates of the other system are left over
    // from an earlier case.
    p = gridscope_point{};
    q = gridscope_point{};
    if (c.display == 3) {
      p.xlon = c.a[0], p.ylat = c.a[1], q.xlon = c.b[0], q.ylat = c.b[1];
    } else {
      p.xdisplay = c.a[0], p.ydisplay = c.a[1], q.xdisplay = c.b[0], q.ydisplay = c.b[1];
    }
    gsc_pick_range_bearing(kView);
    EXPECT_NEAR(d.pick.bearing, c.bearing, 1e-6);
    // The tolerance grows with the range: 0.5 mm at 500 m, about 0.11 m at one degree.
    EXPECT_NEAR(d.pick.range, c.range, 1e-6 * c.range);
  }
}

TEST_F(GridscopePick, ClearingPicksAndSelections) {
  gridscope_data &d = data();
  gridscope_shared &s = gridscope_shared_record;
  d.pick.npoints = 2;
  d.pick_label_kind = 2;
  d.area.status = 2;
  d.region.status = 1;
  int error = 0;
  ASSERT_EQ(gridscope_allocprofilepoints(0, 3, &d.profile.points, &error), QZ_SUCCESS);
  d.profile.npoints = d.profile.npoints_alloc = 3;
  d.profile.source = 1;
  gridscope_navpoint points[3] = {};
  // The selection is recorded in three places that must agree: the flag on each point, the track's
  // count and the shared pick count. Clearing has to bring all three back to zero.
  points[1].selected = points[2].selected = 1;
  gridscope_nav navs[1] = {};
  navs[0].npoints = 3;
  navs[0].nselected = 2;
  navs[0].navpts = points;
  s.navs = navs;
  s.nnav = 1;
  s.navpick.nselected = 2;
  s.nav_selected[0] = s.nav_selected[1] = 0;
  s.site_selected = 1;
  s.route_selected = 0;
  s.route_point_selected = 2;

  EXPECT_EQ(gridscope_clearpicks(kView), QZ_SUCCESS);
  EXPECT_EQ(d.pick.npoints, 0);
  EXPECT_EQ(d.area.status, 0);
  EXPECT_EQ(d.region.status, 0);
  EXPECT_EQ(d.pick_label_kind, 2) << "the label keeps describing the cleared pick";
  EXPECT_EQ(d.profile.npoints, 0);
  EXPECT_EQ(d.profile.source, 0);
  EXPECT_EQ(s.navpick.nselected, 0);
  EXPECT_EQ(s.nav_selected[0], -1);
  EXPECT_EQ(s.nav_selected[1], -1);
  EXPECT_EQ(navs[0].nselected, 0);
  for (const gridscope_navpoint &p : points) EXPECT_EQ(p.selected, 0);
  EXPECT_EQ(s.site_selected, -1);
  EXPECT_EQ(s.route_selected, -1);
  EXPECT_EQ(s.route_point_selected, -1);

  // Navigation picks only: a label showing one is cleared even with no
  // navigation point selected any more.
  d.pick_label_kind = 7;
  EXPECT_EQ(gridscope_clearnavpicks(kView), QZ_SUCCESS);
  EXPECT_EQ(d.pick_label_kind, 0);
  EXPECT_EQ(gridscope_clearpicks(GRIDSCOPE_NVIEWS), QZ_SUCCESS) << "an instance past the views is ignored";
  s.navs = nullptr;
  s.nnav = 0;
}

// ---------------------------------------------------------------- draping

TEST_F(GridscopePick, DrapingAlongTheGridLines) {
  // Grid and display use the same projection, so a segment that is straight on screen is straight
  // in grid coordinates and its crossings can be worked out by hand.
  install(utm_plane(), 1, "EPSG:32631");
  const double x0 = 500000.0, y0 = 5500000.0;
  // A chain holds both ends and the crossings with grid lines between them. The row at 450 lies
  // between two node rows, so only columns 100 to 700 are crossed: 7 + 2 = 9 points. The diagonal
  // climbs 550 m over 300 m; it meets the row at 100 after 80 m of climb, at x = 30 + 80 * 300 /
  // 550 = 73.6, ahead of the column at 100.
  const struct {
    const char *what;
    double a[2], b[2];
    std::vector<double> xs;  // grid x of the chain, in order
  } cases[] = {
      {"same cell", {x0 + 10, y0 + 10}, {x0 + 90, y0 + 90}, {}},
      {"along a row, eastward",
       {x0 + 50, y0 + 450},
       {x0 + 750, y0 + 450},
       {x0 + 50, x0 + 100, x0 + 200, x0 + 300, x0 + 400, x0 + 500, x0 + 600, x0 + 700, x0 + 750}},
      {"along a row, westward",
       {x0 + 750, y0 + 450},
       {x0 + 50, y0 + 450},
       {x0 + 750, x0 + 700, x0 + 600, x0 + 500, x0 + 400, x0 + 300, x0 + 200, x0 + 100, x0 + 50}},
      // Through the nodes: each row crossing falls on a column crossing's y and is dropped.
      {"through nodes", {x0 + 50, y0 + 50}, {x0 + 350, y0 + 350}, {x0 + 50, x0 + 100, x0 + 200, x0 + 300, x0 + 350}},
      {"diagonal",
       {x0 + 30, y0 + 20},
       {x0 + 330, y0 + 570},
       {x0 + 30, x0 + 30 + 80 * 300.0 / 550, x0 + 100, x0 + 30 + 180 * 300.0 / 550, x0 + 30 + 280 * 300.0 / 550,
        x0 + 200, x0 + 30 + 380 * 300.0 / 550, x0 + 30 + 480 * 300.0 / 550, x0 + 300, x0 + 330}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    gridscope_linesegment &s = segment(c.a[0], c.a[1], c.b[0], c.b[1]);
    ASSERT_EQ(gridscope_drapesegment(kView, &s), QZ_SUCCESS);
    ASSERT_EQ(s.nls, static_cast<int>(c.xs.size()));
    for (int k = 0; k < s.nls; k++) {
      SCOPED_TRACE(k);
      const gridscope_point &p = s.lspoints[k];
      EXPECT_NEAR(p.xgrid, c.xs[k], 1e-6);
      EXPECT_NEAR(p.zdata, plane_value(p.xgrid, p.ygrid), 1e-3);
      // Lifted 0.01 over the surface in display z.
      EXPECT_NEAR(p.zdisplay, (p.zdata - view().zorigin) * view().scale + 0.01, 1e-9);
    }
  }
}

TEST_F(GridscopePick, DrapingSkipsHolesAndKeepsWithinTheGrid) {
  gstest::TestGrid g = utm_plane();
  // Column 3, rows 4 and 5 are the two nodes on either side of the crossing at x0 + 300, y0 + 450.
  // Without them it has no value, so the 9 points of the full row become 8.
  gstest::punch_holes(g, {{3, 4}, {3, 5}});
  install(g, 1, "EPSG:32631");
  const double x0 = 500000.0, y0 = 5500000.0;
  gridscope_linesegment &row = segment(x0 + 50, y0 + 450, x0 + 750, y0 + 450);
  ASSERT_EQ(gridscope_drapesegment(kView, &row), QZ_SUCCESS);
  ASSERT_EQ(row.nls, 8);
  for (int k = 0; k < row.nls; k++) EXPECT_NE(row.lspoints[k].xgrid, x0 + 300) << k;

  // Both ends beyond the east edge in different cells: a shared segment is
  // clamped into one border cell and gets nothing; a per-view segment keeps
  // its two ends (no crossing lies on the grid).
  gridscope_linesegment &outside = segment(x0 + 2500, y0 + 450, x0 + 2750, y0 + 450);
  ASSERT_EQ(gridscope_drapesegment(kView, &outside), QZ_SUCCESS);
  EXPECT_EQ(outside.nls, 2);
  gridscope_linesegmentw shared = {};
  for (int e = 0; e < 2; e++) {
    // A shared segment keeps its grid position per view, so only this view's entry needs filling.
    shared.endpoints[e].xgrid[kView] = outside.endpoints[e].xgrid;
    shared.endpoints[e].ygrid[kView] = outside.endpoints[e].ygrid;
  }
  ASSERT_EQ(gridscope_drapesegmentw(kView, &shared), QZ_SUCCESS);
  EXPECT_EQ(shared.nls, 0);
  // From inside to far beyond: clamped, the crossings run to the last inner column line.
  shared.endpoints[1].xgrid[kView] = x0 + 1.0e9;
  shared.endpoints[0].xgrid[kView] = x0 + 50;
  ASSERT_EQ(gridscope_drapesegmentw(kView, &shared), QZ_SUCCESS);
  EXPECT_EQ(shared.nls, 21 - 2 + 2 - 1) << "columns 1 to 19, both ends, the hole's column dropped";
  // Clamping limits the crossings only; the last point still carries the end as it was given.
  EXPECT_EQ(shared.lspoints[shared.nls - 1].xgrid[kView], x0 + 1.0e9);
  int error = 0;
  // This segment is a local and not in the fixture's list, so its points are freed here.
  qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&shared.lspoints), &error);

  // A per-view end a world away costs no more than the grid's lines.
  gridscope_linesegment &far = segment(x0 + 50, y0 + 450, x0 + 1.0e15, y0 - 1.0e15);
  ASSERT_EQ(gridscope_drapesegment(kView, &far), QZ_SUCCESS);
  // At most one crossing per column and per row plus the two ends: 21 + 11 + 2 = 34, however long
  // the segment is.
  EXPECT_LE(far.nls_alloc, 21 + 11 + 2);

  // No context: the segment is left as it was.
  view().glx_init = 0;
  gridscope_linesegment &untouched = segment(x0 + 50, y0 + 450, x0 + 750, y0 + 450);
  // A count no drape call would produce, so any write to it would be noticed.
  untouched.nls = -1;
  gridscope_drapesegment(kView, &untouched);
  EXPECT_EQ(untouched.nls, -1);
}

TEST_F(GridscopePick, GreatCircleDraping) {
  gstest::TestGrid g = gstest::tilted_plane(11, 11, 0.0, 0.0, 0.1, 0.1, 10.0, 20.0, -100.0);
  install(g, 3, "GEOGRAPHIC");
  gridscope_linesegment &s = blank();
  s.endpoints[0] = at_lonlat(0.05, 0.05, -99.0);
  s.endpoints[1] = at_lonlat(0.9, 0.9, -70.0);
  ASSERT_EQ(gridscope_drapesegment(kView, &s), QZ_SUCCESS);
  // About one sample per cell diagonal: 0.85 diagonals of 0.1 degree, 8.5 steps, 9 samples.
  EXPECT_EQ(s.nls_alloc, 9);
  EXPECT_EQ(s.nls, 9);
  EXPECT_DOUBLE_EQ(s.lspoints[0].xlon, 0.05);
  EXPECT_DOUBLE_EQ(s.lspoints[s.nls - 1].ylat, 0.9);
  for (int k = 1; k + 1 < s.nls; k++) {
    SCOPED_TRACE(k);
    // Nine samples make eight equal steps of 0.85 / 8, about 0.106 degree. The tolerance leaves
    // room for the great circle bending slightly away from the straight line in longitude and
    // latitude.
    EXPECT_NEAR(s.lspoints[k].xlon, 0.05 + 0.85 * k / 8, 1e-3);
    EXPECT_NEAR(s.lspoints[k].ylat, s.lspoints[k].xlon, 1e-3);
  }

  // Shorter than two cell diagonals: nothing.
  s.endpoints[1] = at_lonlat(0.15, 0.15, -99.0);
  // The segment still holds the nine samples from before, so its count must be brought back to
  // zero and not just left alone.
  ASSERT_EQ(gridscope_drapesegment(kView, &s), QZ_SUCCESS);
  EXPECT_EQ(s.nls, 0);

  // No spacing, and a spacing so fine that the segment would take billions
  // of samples: no draped points, no allocation attempted.
  s.endpoints[1] = at_lonlat(0.0, 179.0, 0.0);
  for (double spacing : {0.0, 1.0e-7}) {
    SCOPED_TRACE(spacing);
    // Overrides the spacing of the installed grid, from which the number of samples is worked out;
    // the great-circle routine is then called directly.
    data().primary_dx = data().primary_dy = spacing;
    // Start from -1 so that the zeros expected below must have been written by the call.
    s.nls = s.nls_alloc = -1;
    ASSERT_EQ(gridscope_drapesegment_gc(kView, &s), QZ_SUCCESS);
    EXPECT_EQ(s.nls, 0);
    EXPECT_EQ(s.nls_alloc, 0);
  }
}

// ---------------------------------------------------------------- profile

TEST_F(GridscopePick, ProfileOfATwoPointPick) {
  install(utm_plane(), 1, "EPSG:32631");
  gridscope_data &d = data();
  const double x0 = 500000.0, y0 = 5500000.0;
  // Same cell: no draped points, the points stay, the source is the pick.
  d.pick.npoints = 2;
  d.pick.endpoints[0] = grid_point(x0 + 10, y0 + 10, plane_value(x0 + 10, y0 + 10));
  d.pick.endpoints[1] = grid_point(x0 + 20, y0 + 30, plane_value(x0 + 20, y0 + 30));
  // Steps of a pick's profile in order: set the ends, work out range and bearing, copy the ends
  // into the segment, drape it, then extract the profile from the draped points.
  gsc_pick_range_bearing(kView);
  d.pick.segment.endpoints[0] = d.pick.endpoints[0];
  d.pick.segment.endpoints[1] = d.pick.endpoints[1];
  gridscope_drapesegment(kView, &d.pick.segment);
  ASSERT_EQ(gridscope_extract_pick_profile(kView), QZ_SUCCESS);
  EXPECT_EQ(d.profile.npoints, 0);
  EXPECT_STREQ(d.profile.source_name, "Two point pick");

  d.pick.endpoints[1] = grid_point(x0 + 1250, y0 + 640, plane_value(x0 + 1250, y0 + 640));
  gsc_pick_range_bearing(kView);
  d.pick.segment.endpoints[1] = d.pick.endpoints[1];
  gridscope_drapesegment(kView, &d.pick.segment);
  ASSERT_EQ(gridscope_extract_pick_profile(kView), QZ_SUCCESS);
  const int n = d.profile.npoints;
  // Two ends, the 12 columns from 100 to 1200 between x 10 and 1250, and the 6 rows from 100 to
  // 600 between y 10 and 640.
  ASSERT_EQ(n, 2 + 12 + 6);
  const double dx = 1240.0, dy = 630.0;
  const double length = std::hypot(dx, dy);
  EXPECT_NEAR(d.profile.length, length, 1e-6);
  // The plane gains 12.4 + 12.6 = 25 m over about 1390.9 m, a slope near 0.018 that is the same
  // between any two points of the profile.
  const double rise = (0.01 * dx + 0.02 * dy) / length;  // value change per metre along the pick
  for (int k = 0; k < n; k++) {
    SCOPED_TRACE(k);
    const gridscope_profilepoint &p = d.profile.points[k];
    const double along = std::hypot(p.xgrid - (x0 + 10), p.ygrid - (y0 + 10));
    EXPECT_EQ(p.boundary, k == 0 || k == n - 1 ? 1 : 0);
    EXPECT_NEAR(p.distance, along, 1e-6);
    EXPECT_NEAR(p.zdata, plane_value(p.xgrid, p.ygrid), 1e-3);
    // On a plane the distance over the surface is the level distance times a constant factor, the
    // hypotenuse of 1 and the slope.
    EXPECT_NEAR(p.distovertopo, along * std::hypot(1.0, rise), 1e-3);
    // The first point has no earlier one to take a slope from, so it is left out.
    if (k > 0) {
      EXPECT_NEAR(p.slope, rise, 1e-5);
    }
    EXPECT_NEAR(p.bearing, std::atan2(dx, dy) * 180.0 / kPi, 1e-9);
  }
  // Both slopes are positive and the pick runs north-east, so the least value, -49.7, is at the
  // first end and the greatest, -24.7, at the second.
  EXPECT_NEAR(d.profile.zmin, plane_value(x0 + 10, y0 + 10), 1e-6);
  EXPECT_NEAR(d.profile.zmax, plane_value(x0 + 1250, y0 + 640), 1e-6);
}

TEST_F(GridscopePick, ProfileForTheHost) {
  gridscope_profile &profile = data().profile;
  int error = 0;
  ASSERT_EQ(gridscope_allocprofilepoints(0, 5, &profile.points, &error), QZ_SUCCESS);
  for (int k = 0; k < 5; k++) {
    profile.points[k] = gridscope_profilepoint{};
    profile.points[k].distance = 100.0 * k;
    profile.points[k].zdata = -10.0 * k;
    profile.points[k].boundary = k == 0 || k == 4;
    profile.points[k].slope = 0.1;
  }
  profile.npoints = profile.npoints_alloc = 5;
  profile.source = 2;
  gsc_copy_text(profile.source_name, "Route");
  profile.length = 400.0;
  profile.zmin = -40.0;
  profile.zmax = 0.0;

  double *distance = nullptr, *zdata = nullptr, *xlon = nullptr, *ylat = nullptr, *over = nullptr, *bearing = nullptr,
         *slope = nullptr;
  int *boundary = nullptr;
  // Room for two points only: no more are copied.
  ASSERT_EQ(
      gridscope_allocprofilearrays(0, 2, &distance, &zdata, &boundary, &xlon, &ylat, &over, &bearing, &slope, &error),
      QZ_SUCCESS);
  char name[GRIDSCOPE_TEXT_LENGTH];
  double length = 0, zmin = 0, zmax = 0;
  // Passes in how many points the arrays hold and comes back with the number copied.
  int n = 2;
  ASSERT_EQ(gridscope_getprofile(0, kView, name, &length, &zmin, &zmax, &n, distance, zdata, boundary, xlon, ylat, over,
                                 bearing, slope, &error),
            QZ_SUCCESS);
  EXPECT_EQ(n, 2);
  EXPECT_STREQ(name, "Route");
  // Length and value limits describe the whole five-point profile, even though only two points
  // were copied.
  EXPECT_EQ(length, 400.0);
  EXPECT_EQ(distance[1], 100.0);
  EXPECT_EQ(zdata[1], -10.0);
  EXPECT_EQ(boundary[0], 1);
  EXPECT_EQ(boundary[1], 0);

  // Each missing array is refused and nothing is copied.
  for (int missing = 0; missing < 8; missing++) {
    SCOPED_TRACE(missing);
    // Rebuilt every round so that exactly one pointer is missing; 0 to 6 are the double arrays and
    // 7 is the boundary flags.
    double *arrays[7] = {distance, zdata, xlon, ylat, over, bearing, slope};
    int *flags = missing == 7 ? nullptr : boundary;
    if (missing < 7) arrays[missing] = nullptr;
    error = 0;
    n = 2;
    // A marker that no stored distance equals, to show whether anything was copied before the
    // refusal.
    distance[0] = -1.0;
    EXPECT_EQ(gridscope_getprofile(0, kView, name, &length, &zmin, &zmax, &n, arrays[0], arrays[1], flags, arrays[2],
                                   arrays[3], arrays[4], arrays[5], arrays[6], &error),
              QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
    EXPECT_EQ(distance[0], -1.0);
  }
  EXPECT_EQ(gridscope_freeprofilearrays(0, &distance, &zdata, &boundary, &xlon, &ylat, &over, &bearing, &slope, &error),
            QZ_SUCCESS);
  EXPECT_EQ(distance, nullptr);
  EXPECT_EQ(slope, nullptr);

  int count = 0;
  EXPECT_EQ(gridscope_getprofilecount(0, kView, &count, &error), QZ_SUCCESS);
  // The count is the full number of points, independent of the shorter copy above.
  EXPECT_EQ(count, 5);
}

TEST_F(GridscopePick, ProfileLabel) {
  gridscope_profile &profile = data().profile;
  EXPECT_EQ(gsc_profile_label(kView), label({"Profile Source: None", "No Profile"}));
  int error = 0;
  ASSERT_EQ(gridscope_allocprofilepoints(0, 2, &profile.points, &error), QZ_SUCCESS);
  profile.points[0] = profile.points[1] = gridscope_profilepoint{};
  // The label's length comes from the last point's distance, as profile.length is not set in this
  // test; two decimals turn 1234.567 into 1234.57.
  profile.points[1].distance = 1234.567;
  profile.npoints = profile.npoints_alloc = 2;
  profile.zmin = -20.5;
  profile.zmax = 3.25;
  // Points alone do not make a profile for the label: with source 0 it reads the same as with
  // none.
  profile.source = 0;
  EXPECT_EQ(gsc_profile_label(kView), label({"Profile Source: None", "No Profile"})) << "source 0";
  profile.source = 1;
  gsc_copy_text(profile.source_name, "Two point pick");
  EXPECT_EQ(gsc_profile_label(kView),
            label({"Profile Source: Two point pick", " Length: 1234.57 m", " Vertical Range: ", " -20.50 to 3.25 m"}));
  const std::string longest(1023, 's');
  gsc_copy_text(profile.source_name, longest.c_str());
  const std::string cut = gsc_profile_label(kView);
  EXPECT_LE(cut.size(), 1023u);
  // The 17 characters of the range line and its two quotes. The source name is what gets
  // shortened, so the lines after it stay whole.
  EXPECT_EQ(cut.substr(cut.size() - 19), "\" -20.50 to 3.25 m\"");
}

}  // namespace

}  // namespace test_gridscope_pick
