// Sites: host calls, picks with resolved positions, the list window and the
// markers, in one open view on the private X server.
#include <gtest/gtest.h>

#include <Xm/List.h>
#include <Xm/Xm.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gridscope/gridscope_callbacks.hpp"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_overlay.h"
#include "gridscope/gridscope_overlay.hpp"
#include "gs_overlayview.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_gridscope_site {

namespace {

// Exercises the sites of a grid view, both in this process and through the separate test host
// program. The first fixture opens one view. Its tests add sites through the host's array calls,
// then read back the shared site record, the list widget or the drawn polygons. That record
// outlives a single call, so the selection, the counts and the bells checked at one step depend on
// the steps before it. The second fixture starts the host on a plane grid and checks the text it
// prints, which covers the reading of files, the additions and the report together.
constexpr double kFromGrid = GRIDSCOPE_SITE_TOPO_FROM_GRID;

struct Site {
  double lon, lat, topo;
  int color, size;
  std::string name;
};

// The host's six arrays for a list of sites.
struct HostSites {
  // Entry i of each vector describes site i, and its name starts at byte i * GRIDSCOPE_TEXT_LENGTH
  // of one block. The order of the pushes must stay in step with that offset.
  std::vector<double> lon, lat, topo;
  std::vector<int> color, size;
  std::vector<char> names;
  // The block starts as zeros, so a shorter name ends in a terminator. A name of
  // GRIDSCOPE_TEXT_LENGTH characters or more fills its slot and has none, which
  // HostArgumentsAndReadingBack uses on purpose.
  explicit HostSites(const std::vector<Site> &sites) : names(sites.size() * GRIDSCOPE_TEXT_LENGTH, '\0') {
    for (size_t i = 0; i < sites.size(); i++) {
      lon.push_back(sites[i].lon);
      lat.push_back(sites[i].lat);
      topo.push_back(sites[i].topo);
      color.push_back(sites[i].color);
      size.push_back(sites[i].size);
      std::memcpy(&names[i * GRIDSCOPE_TEXT_LENGTH], sites[i].name.data(),
                  std::min<size_t>(sites[i].name.size(), GRIDSCOPE_TEXT_LENGTH));
    }
  }
  // The count comes from lon alone, so the other vectors must be as long. An empty list becomes a
  // call with n = 0, which the cases of HostCalls without earlier sites rely on.
  int add(size_t instance, int *error) {
    return gridscope_addsites(0, instance, static_cast<int>(lon.size()), lon.data(), lat.data(), topo.data(),
                              color.data(), size.data(), names.data(), error);
  }
};

// Sites on grid nodes: node (i, j) lies at 10 + 0.01 i E, 40 + 0.01 j N.
std::vector<Site> on_nodes(const std::vector<std::pair<int, int>> &nodes) {
  // The name is built before the push, so numbering starts at 0. Node (3, 4) as the first entry
  // becomes "node 0" at 10.03 E, 40.04 N.
  std::vector<Site> sites;
  for (const auto &[i, j] : nodes)
    sites.push_back({10.0 + 0.01 * i, 40.0 + 0.01 * j, -100.0, 0, 1, "node " + std::to_string(sites.size())});
  return sites;
}

// Builds a pick that found the grid. Grid and geographic positions get the same numbers, which
// fits a grid whose own coordinates are degrees. A default Hit{} stands for a pick that missed.
gsc_overlay::Hit hit_at(double lon, double lat, double z = -1000.0) {
  gsc_overlay::Hit h;
  h.found = 1;
  h.xgrid = lon;
  h.ygrid = lat;
  h.xlon = lon;
  h.ylat = lat;
  h.zdata = z;
  return h;
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  const gridscope_shared &s = gridscope_shared_record;
  // Reads the first nsite entries only, because nsite_alloc can be larger and the entries beyond
  // nsite are not sites.
  for (int i = 0; i < s.nsite; i++) out.emplace_back(s.sites[i].name);
  return out;
}

std::vector<std::string> list_rows() {
  return gstest::list_rows(gsc.list_widgets[0][5]);
}

// Selects exactly the given rows of the site list, then runs a callback.
void choose_rows(const std::vector<int> &rows, XtCallbackProc callback) {
  // Rows are list positions counted from 1, so site k is row k + 1.
  gstest::choose_rows(gsc.list_widgets[0][5], rows, callback);
}

class GridscopeSites : public gstest::OverlayViewTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up before a view can be opened in it.
    OverlayViewTest::SetUp();
    view_ = open_view();
    // GRIDSCOPE_NVIEWS is one past the last valid view, so a failed open stops here and is never
    // used as an index.
    ASSERT_LT(view_, static_cast<size_t>(GRIDSCOPE_NVIEWS));
    // Reading the bell count also starts it afresh, so rings made while the view opened are not
    // charged to the test.
    bells();
  }
  size_t view_ = GRIDSCOPE_NVIEWS;
};

TEST_F(GridscopeSites, HostCalls) {
  gridscope_view &view = gridscope_views[view_];
  gridscope_shared &s = gridscope_shared_record;
  const gstest::TestGrid g = grid();
  // Node values around the site at (3.5, 4.5) cells: the mean of the cell's corners.
  const double cell_mean =
      (g.values[3 * 10 + 4] + g.values[4 * 10 + 4] + g.values[3 * 10 + 5] + g.values[4 * 10 + 5]) / 4.0;

  // alloc and nsite are totals after both additions, while bells and message belong to the second
  // one only.
  struct Case {
    const char *what;
    std::vector<Site> before;
    std::vector<Site> add;
    double unit_display;  // if not 0: display x, y, z = this times longitude, latitude, depth
    const char *message;
    int alloc, nsite, bells;
    std::vector<double> zdata;  // of the sites added, in order
  };
  // In the first case 5 sites are held and 3 are offered, so room grows to 8, yet "far" is refused
  // and only 7 are held. The refused site does not stop "b" after it. In the last case the factor
  // 1e-5 brings the depth -9999999.8 to about -100 in display units, so that site is not refused
  // for its depth.
  const std::vector<Case> cases = {
      {"growth message and one refused",
       on_nodes({{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}),
       {{10.1, 40.05, -5.0, 1, 1, "a"}, {1000.0, 0.0, -5.0, 1, 1, "far"}, {10.12, 40.05, -6.0, 1, 1, "b"}},
       1.0,
       "Have 5 sites allocated but need 5 + 3 = 8\n",
       8,
       7,
       1,
       {-5.0, -6.0}},
      {"display x of exactly 1000 refused, 999.999 kept",
       {},
       {{1000.0, 0.0, -5.0, 1, 1, "x"}, {999.999, 0.0, -5.0, 1, 1, "y"}},
       1.0,
       "Failed to add site at position lon:1000.000000 lat:0.000000 due to display coordinate projection "
       "(1000.000000 0.000000 -5.000000) far outside view...\n",
       2,
       1,
       1,
       {-5.0}},
      {"a coordinate that is not a number is refused",
       {},
       {{NAN, 40.05, -5.0, 1, 1, "nan"}},
       0.0,
       "Failed to add site at position lon:nan",
       1,
       0,
       1,
       {}},
      {"the topography sentinel takes the grid's value",
       {},
       {{10.035, 40.045, kFromGrid, 1, 1, "grid"}, {10.035, 40.045, -9999999.8, 1, 1, "own"}},
       1e-5,
       "",
       2,
       2,
       0,
       {cell_mean, -9999999.8}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Drops the sites and the room left by the case before. Otherwise the allocation counts would
    // carry over and the growth message would show other numbers.
    gridscope_release_shared();
    int error = 0;
    HostSites before(c.before);
    ASSERT_EQ(before.add(view_, &error), QZ_SUCCESS);
    // With origin 0 and both degree factors 1, display x is simply scale times longitude, so a
    // case can hit the limit exactly: 1000.0 * 1 is refused and 999.999 * 1 is kept. This comes
    // after the first addition, which must use the view's real projection.
    if (c.unit_display != 0.0) {
      view.data.display_projection_mode = 0;
      view.mtodeglon = view.mtodeglat = 1.0;
      view.xorigin = view.yorigin = view.zorigin = 0.0;
      view.scale = c.unit_display;
      view.data.exageration = 1.0;
      // Marks the projection as current, so the addition uses the numbers set above and does not
      // compute its own.
      view.projected = 1;
    }
    // Clears rings from the first addition, so the count below belongs to the second.
    bells();
    HostSites add(c.add);
    testing::internal::CaptureStderr();
    const int status = add.add(view_, &error);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_EQ(s.nsite_alloc, c.alloc);
    EXPECT_EQ(s.nsite, c.nsite);
    EXPECT_EQ(bells(), c.bells);
    // Fatal, because the loop below indexes sites past the earlier ones and would read beyond
    // nsite if too few had been added.
    ASSERT_EQ(static_cast<size_t>(s.nsite), c.before.size() + c.zdata.size());
    for (size_t k = 0; k < c.zdata.size(); k++) EXPECT_NEAR(s.sites[c.before.size() + k].point.zdata, c.zdata[k], 1e-3);
    // The view's projection is made again by the next addition.
    view.projected = 0;
  }
}

TEST_F(GridscopeSites, HostArgumentsAndReadingBack) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  std::string long_name(GRIDSCOPE_TEXT_LENGTH, 'n');  // fills the slot: no terminator
  HostSites host({{10.05, 40.05, -7.0, 12, 3, long_name}, {10.06, 40.05, -8.0, 6, 2, "six"}});
  // Adding sites also turns on site_view_mode for this view, which is checked next.
  ASSERT_EQ(host.add(view_, &error), QZ_SUCCESS);
  ASSERT_EQ(s.nsite, 2);
  EXPECT_EQ(gridscope_views[view_].data.site_view_mode, 1);
  // The stored name gives up its last character for a terminator, so the length is one less than
  // the slot the host filled.
  EXPECT_EQ(std::strlen(s.sites[0].name), static_cast<size_t>(GRIDSCOPE_TEXT_LENGTH - 1));
  EXPECT_EQ(s.sites[0].color, 12);  // kept as given

  // n = 0 only clears the selection.
  s.site_selected = 1;
  testing::internal::CaptureStderr();
  // Null arrays are accepted here because with n = 0 there is nothing to read. The sites and their
  // room stay as they were.
  EXPECT_EQ(gridscope_addsites(0, view_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error), QZ_SUCCESS);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(s.site_selected, -1);
  EXPECT_EQ(s.nsite, 2);
  EXPECT_EQ(s.nsite_alloc, 2);

  // A negative count is an error and leaves the sites alone, unlike zero.
  EXPECT_EQ(gridscope_addsites(0, view_, -1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(s.nsite, 2);

  int n = 0;
  ASSERT_EQ(gridscope_getsitecount(0, view_, &n, &error), QZ_SUCCESS);
  ASSERT_EQ(n, 2);
  double *lon = nullptr, *lat = nullptr, *topo = nullptr;
  int *color = nullptr, *size = nullptr;
  char *name = nullptr;
  ASSERT_EQ(gridscope_allocsitearrays(0, n, &lon, &lat, &topo, &color, &size, &name, &error), QZ_SUCCESS);
  // An odd starting value, so the check after the failing call can tell that the count was not
  // written.
  int got = -5;
  // One null array among valid ones fails the whole call.
  EXPECT_EQ(gridscope_getsites(0, view_, &got, lon, lat, nullptr, color, size, name, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
  EXPECT_EQ(got, -5);
  ASSERT_EQ(gridscope_getsites(0, view_, &got, lon, lat, topo, color, size, name, &error), QZ_SUCCESS);
  EXPECT_EQ(got, 2);
  // Exact comparison is right here: the position must come back as the same double, with no trip
  // through a projection.
  EXPECT_EQ(lon[1], 10.06);
  EXPECT_EQ(lat[1], 40.05);
  EXPECT_EQ(topo[1], -8.0);
  EXPECT_EQ(color[0], 12);
  EXPECT_EQ(size[0], 3);
  EXPECT_EQ(std::string(name), std::string(GRIDSCOPE_TEXT_LENGTH - 1, 'n'));
  EXPECT_STREQ(name + GRIDSCOPE_TEXT_LENGTH, "six");
  // Takes the addresses of the pointers so that it can null them as well as free the arrays.
  EXPECT_EQ(gridscope_freesitearrays(0, &lon, &lat, &topo, &color, &size, &name, &error), QZ_SUCCESS);
  EXPECT_EQ(lon, nullptr);
  EXPECT_EQ(name, nullptr);
}

TEST_F(GridscopeSites, PicksWithResolvedPositions) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  // Positions 1/64 degree apart, so distances tie exactly.
  const auto lon = [](int i) { return 10.0 + i / 64.0; };
  // 1/64 is a power of two, so these sums are exact in a double. With steps of 0.01 rounding would
  // decide which of two sites is nearer, and the tie below would mean nothing.
  const auto lat = [](int j) { return 40.0 + j / 64.0; };
  std::vector<Site> sites;
  // Sites stand on even steps of one row, so site 1 is at i = 2 and site 2 at i = 4, and a press
  // at i = 3 is equally far from both.
  for (int k = 0; k < 6; k++) sites.push_back({lon(2 * k), lat(2), -100.0, 0, 1, "node " + std::to_string(k)});
  HostSites host(sites);
  ASSERT_EQ(host.add(view_, &error), QZ_SUCCESS);
  const auto node = [&](int i, int j) { return hit_at(lon(i), lat(j)); };
  const gsc_overlay::Hit miss{};

  // mode is 0 for off, 1 for view and 2 for edit. which is 1 for a press and 2 for a drag motion;
  // deleting takes no such argument, so its steps hold 0. selected, nsite and bells are what must
  // hold after the step.
  struct Step {
    const char *what;
    int mode;
    int selected_before;  // -2: keep
    char op;              // 's' select, 'a' add, 'd' delete
    int which;
    gsc_overlay::Hit hit;
    int selected, nsite, bells;
  };
  // The steps run on one record and cannot be reordered: each nsite builds on the one before. The
  // insertion at 4 pushes "node 4" to 5 and "node 5" to 6, the append lands at 7, and the drag
  // begun off the grid adds at 8. The last step removes site 1, so everything after it moves down
  // by one.
  const std::vector<Step> steps = {
      {"sites off: a press rings and clears", 0, 3, 's', 1, node(2, 2), -1, 6, 1},
      {"a press halfway between sites 1 and 2 takes the lower", 1, -1, 's', 1, node(3, 2), 1, 6, 0},
      {"a press off the grid clears without a bell", 1, -2, 's', 1, miss, -1, 6, 0},
      {"a press off the grid with nothing selected rings", 1, -1, 's', 1, miss, -1, 6, 1},
      {"a drag in view mode moves the selected site", 1, 4, 's', 2, node(8, 5), 4, 6, 0},
      {"a middle press with site 3 selected inserts at 4", 2, 3, 'a', 1, node(7, 5), 4, 7, 0},
      {"a middle press with none selected appends", 2, -1, 'a', 1, node(12, 5), 7, 8, 0},
      {"a middle drag off the grid with none selected rings", 2, -1, 'a', 2, miss, -1, 8, 1},
      {"its first motion over the grid adds a site", 2, -2, 'a', 2, node(1, 4), 8, 9, 0},
      {"and further motion drags that site", 2, -2, 'a', 2, node(1, 5), 8, 9, 0},
      {"with a site selected a press off the grid adds nothing", 2, 2, 'a', 1, miss, 2, 9, 0},
      {"a middle drag in view mode with none selected rings", 1, -1, 'a', 2, node(5, 5), -1, 9, 1},
      {"a middle press in view mode rings and clears", 1, 2, 'a', 1, node(5, 5), -1, 9, 1},
      {"a right press nearest another site rings and keeps both", 2, 0, 'd', 0, node(2, 2), 0, 9, 1},
      {"a right press in view mode rings", 1, 1, 'd', 0, node(2, 2), 1, 9, 1},
      {"a right press on the selected site deletes it", 2, 1, 'd', 0, node(2, 2), -1, 8, 0},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    s.site_mode = step.mode;
    // -2 keeps the selection left by the previous step, which the drag steps need: the site added
    // at 8 must still be selected for the next motion to move it.
    if (step.selected_before != -2) s.site_selected = step.selected_before;
    if (step.op == 's')
      gsc_site_select_at(view_, step.which, step.hit);
    else if (step.op == 'a')
      gsc_site_add_at(view_, step.which, step.hit);
    else
      gsc_site_delete_at(view_, step.hit);
    EXPECT_EQ(s.site_selected, step.selected);
    EXPECT_EQ(s.nsite, step.nsite);
    EXPECT_EQ(bells(), step.bells);
    // The pick label follows the selection after every step, including those that ring and change
    // nothing else.
    EXPECT_EQ(gridscope_views[view_].data.pick_label_kind, step.selected >= 0 ? GRIDSCOPE_PICK_SITE : 0);
  }
  // Names count the sites held before each addition, so they may repeat.
  EXPECT_EQ(names(),
            (std::vector<std::string>{"node 0", "node 2", "node 3", "Site 6", "node 4", "node 5", "Site 7", "Site 8"}));
  // Moved and added sites carry the pick's position in this view.
  EXPECT_EQ(s.sites[4].point.xlon, lon(8));
  // Index 4 is "node 4", dragged to (8, 5) and then shifted up by the insertion and down by the
  // deletion.
  EXPECT_EQ(s.sites[4].point.ylat, lat(5));
  EXPECT_EQ(s.sites[7].point.xgrid[view_], lon(1));
  EXPECT_EQ(s.sites[7].point.ygrid[view_], lat(5));
  EXPECT_EQ(s.sites[3].color, GRIDSCOPE_COLOR_GREEN);
  EXPECT_EQ(s.sites[3].size, 1);
  // The first pick that adds a site finds all 6 places taken and grows the room by 128. The two
  // later additions fit in that room.
  EXPECT_EQ(s.nsite_alloc, 6 + 128);
}

TEST_F(GridscopeSites, ListWindow) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  std::vector<Site> sites = on_nodes({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}});
  sites[0].color = GRIDSCOPE_COLOR_BLACK;
  sites[1].color = 12;
  // Longer than a name slot, so the stored name is cut to GRIDSCOPE_TEXT_LENGTH - 1 characters.
  sites[2].name = std::string(1500, 'L');
  HostSites host(sites);
  ASSERT_EQ(host.add(view_, &error), QZ_SUCCESS);
  do_gridscope_sitelistpopup(nullptr, nullptr, nullptr);
  std::vector<std::string> rows = list_rows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "  0 |  10   0.000000 E |  40   0.000000 N | -100.000 | Black | 1 | node 0");
  EXPECT_NE(rows[1].find(" | 12 | 1 | node 1"), std::string::npos) << rows[1];
  // The whole row, though it is longer than any fixed buffer of a name's size.
  EXPECT_EQ(rows[2].size(), rows[0].size() - std::strlen("node 0") + GRIDSCOPE_TEXT_LENGTH - 1);

  // The same row again steps the colour, never to red.
  std::vector<int> colours;
  // The first choice only selects the site, and each repeat moves the colour on. Black 0 therefore
  // shows first, then 1, a jump over red at 2 to 3, up to 7 and back to 0.
  for (int k = 0; k < 8; k++) {
    choose_rows({1}, do_gridscope_sitelistselect);
    colours.push_back(s.sites[0].color);
  }
  EXPECT_EQ(colours, (std::vector<int>{0, 1, 3, 4, 5, 6, 7, 0}));
  EXPECT_EQ(s.site_selected, 0);
  EXPECT_EQ(gridscope_views[view_].data.pick_label_kind, GRIDSCOPE_PICK_SITE);
  rows = list_rows();
  EXPECT_NE(rows[0].find("| Black |"), std::string::npos) << rows[0];

  // Two rows at once are no single choice, so the selection is cleared and no colour changes.
  choose_rows({2, 3}, do_gridscope_sitelistselect);
  EXPECT_EQ(s.site_selected, -1);
  EXPECT_EQ(s.sites[1].color, 12);

  // Rows 2 and 4 are sites 1 and 3. Both must go by their positions before the deletion; if the
  // second were looked up after the first had gone, "node 4" would be lost in place of "node 3".
  choose_rows({2, 4}, do_gridscope_sitelist_delete);
  EXPECT_EQ(names(),
            (std::vector<std::string>{"node 0", std::string(GRIDSCOPE_TEXT_LENGTH - 1, 'L'), "node 4", "node 5"}));
  EXPECT_EQ(s.site_selected, -1);
  EXPECT_EQ(gridscope_views[view_].data.pick_label_kind, 0);
  EXPECT_EQ(list_rows().size(), 4u);

  // The selected row is selected in the list.
  s.site_selected = 3;
  gridscope_updatesitelist();
  int *positions = nullptr;
  int count = 0;
  // The positions belong to the list widget and are not freed here. They are read only after the
  // count is known to be 1.
  XtVaGetValues(gsc.list_widgets[0][5], XmNselectedPositions, &positions, XmNselectedPositionCount, &count, nullptr);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(positions[0], 4);

  // Deleting the last sites leaves an empty list.
  choose_rows({1, 2, 3, 4}, do_gridscope_sitelist_delete);
  EXPECT_EQ(s.nsite, 0);
  EXPECT_TRUE(list_rows().empty());
  do_gridscope_sitelist_popdown(nullptr, nullptr, nullptr);
}

// radius and inner start at values that any measured distance replaces. A fill of -1 means that no
// polygon other than black was seen.
struct Marker {
  double cx = 0, cy = 0;  // centre of the filled disk
  double radius = 0;      // outer radius of the ring
  double inner = 1e9;     // inner radius of the ring
  gsc_overlay::Rgb fill{-1, -1, -1};
  int polygons = 0;
};

TEST_F(GridscopeSites, MarkersIn2D) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  HostSites host({{10.05, 40.03, -100.0, 6, 1, "blue"},
                  {10.12, 40.06, -100.0, 6, 1, "selected"},
                  {10.15, 40.02, -100.0, 12, 1, "beyond the table"}});
  ASSERT_EQ(host.add(view_, &error), QZ_SUCCESS);
  s.site_selected = 1;
  // One drawing call for both checks, so only enabling the sites can account for the difference
  // between them.
  const auto draw = [&] { gridscope_drawsite(view_, GRIDSCOPE_REZ_FULL); };
  // Sites off: nothing.
  EXPECT_TRUE(feedback(view_, draw).empty());
  ASSERT_EQ(gridscope_enableviewsites(0, view_, &error), QZ_SUCCESS);
  const std::vector<gstest::FeedbackPolygon> polygons = feedback(view_, draw);

  const gridscope_data &d = gridscope_views[view_].data;
  // Nodes are stored column by column, so k0 and k1 are opposite corners of the visible part of
  // the grid. A marker's radius is 0.004 of the diagonal between them.
  const int k0 = d.viewbounds[0] * d.primary_n_rows + d.viewbounds[2];
  const int k1 = d.viewbounds[1] * d.primary_n_rows + d.viewbounds[3];
  const double r = 0.004 * std::hypot(d.primary_x[k1] - d.primary_x[k0], d.primary_y[k1] - d.primary_y[k0]);
  const double pixels = pixels_per_unit(view_);

  std::vector<Marker> markers(3);
  for (int m = 0; m < 3; m++) {
    const auto [cx, cy] = window_of(view_, s.sites[m].point.xdisplay[view_], s.sites[m].point.ydisplay[view_]);
    Marker &marker = markers[m];
    marker.cx = cx;
    marker.cy = cy;
    for (const auto &p : polygons) {
      bool near = true;
      // A polygon counts for a marker only if all its vertices lie within 3 r of the site. That is
      // wide enough for the selected marker at 1.4 r.
      for (const auto &v : p) near = near && std::hypot(v.x - cx, v.y - cy) < 3 * r * pixels;
      // An empty polygon passes the loop above as near, so it has to be dropped before p[0] is
      // read.
      if (!near || p.empty()) continue;
      marker.polygons++;
      const bool black = p[0].r < 0.01 && p[0].g < 0.01 && p[0].b < 0.01;
      for (const auto &v : p) {
        const double dist = std::hypot(v.x - cx, v.y - cy);
        // Black is taken to be the ring and any other colour the disk. For the black site both are
        // black, so its fill stays at -1 and its disk also enters the distances.
        if (black) {
          marker.radius = std::max(marker.radius, dist);
          marker.inner = std::min(marker.inner, dist);
        } else {
          marker.fill = {v.r, v.g, v.b};
        }
      }
    }
  }
  const struct {
    const char *what;
    gsc_overlay::Rgb fill;
    double radius;
  } expected[] = {{"colour 6: blue", {0, 0, 1}, r},
                  {"selected: red and larger", {1, 0, 0}, 1.4 * r},
                  {"colour 12: black", {-1, -1, -1}, r}};
  for (int m = 0; m < 3; m++) {
    SCOPED_TRACE(expected[m].what);
    EXPECT_GT(markers[m].polygons, 10);
    EXPECT_FLOAT_EQ(markers[m].fill.r, expected[m].fill.r);
    EXPECT_FLOAT_EQ(markers[m].fill.g, expected[m].fill.g);
    EXPECT_FLOAT_EQ(markers[m].fill.b, expected[m].fill.b);
    EXPECT_NEAR(markers[m].radius, expected[m].radius * pixels, 0.05);
    // The black marker is left out because its disk cannot be told from its ring, so its smallest
    // distance says nothing about the ring's inner edge.
    if (m < 2) {
      EXPECT_NEAR(markers[m].inner, 0.8 * expected[m].radius * pixels, 0.05);
    }
  }
  // The filled disk is centred on the site's pixel.
  double sx = 0, sy = 0;
  int n = 0;
  // Site 1 has colour 6 too but is drawn red while selected, so the blue vertices come from site 0
  // alone.
  for (const auto &p : polygons)
    for (const auto &v : p)
      if (v.b > 0.99 && v.r < 0.01) {
        sx += v.x;
        sy += v.y;
        n++;
      }
  ASSERT_GT(n, 0);
  // A fan of ten triangles: its centre appears once per triangle, the rim twice.
  EXPECT_NEAR(sx / n, markers[0].cx, 0.3 * r * pixels);
  EXPECT_NEAR(sy / n, markers[0].cy, 0.3 * r * pixels);
}

}  // namespace

namespace {

// The test host reads sites and vectors from files and reports them.
class GridscopeSitesHost : public gstest::XvfbTest {
 protected:
  // The host in a window over a plane grid centred on 0.5 E 40.2 N, its
  // value there -100, with `args` after.
  gstest::ChildResult run_on_plane(const std::vector<std::string> &args) {
    std::vector<std::string> argv = {
        gstest::bin_path("gs_host"), "--window", "--synthetic", "plane", "100", "100", "--centre", "0.5", "40.2"};
    // The caller's options go after the fixed ones, so the grid is the same for every run.
    argv.insert(argv.end(), args.begin(), args.end());
    return gstest::run_child(argv, x_env(), 120000);
  }
};

TEST_F(GridscopeSitesHost, FilesListsAndReport) {
  // An array and not a pointer to a literal, because mkdtemp writes the final name into it.
  char dir[] = "/tmp/gs_sitesXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string sites = std::string(dir) + "/sites.txt";
  const std::string vectors = std::string(dir) + "/vectors.txt";
  FILE *f = std::fopen(sites.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The grid is centred on 0.5 E 40.2 N, its value there -100.
  std::fputs("0.5 40.2 -9999999.9 6 3 Alpha\n0.52 40.21 -123.5 12 1 Beta two words\n999 40.2 -5 1 1 Far\n", f);
  // Closing flushes the text to disk before the host opens the file.
  std::fclose(f);
  f = std::fopen(vectors.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The header gives name, colour 3 and size 7. The last number on each point line is its data
  // value, so 5, 7 and 6 give the reported range 5 to 7.
  std::fputs("track 3 7 0 0\n0.5 40.2 -100 5\n0.52 40.21 -100 7\n0.54 40.22 -100 6\n", f);
  std::fclose(f);
  const gstest::ChildResult r =
      run_on_plane({"--sites", sites, "--vectors", vectors, "--site-mode", "1", "--vector-mode", "1", "--report",
                    "--dump-lists", "--exit-after", "1500"});
  // Files are removed before the exit status is checked, since a failed ASSERT leaves the test at
  // once.
  std::remove(sites.c_str());
  std::remove(vectors.c_str());
  rmdir(dir);
  ASSERT_EQ(r.exit_status, 0) << r.err;
  // Minutes in the list come from the fraction of a degree: 0.52 E is 0.52 * 60 = 31.2 and 40.21 N
  // is 0.21 * 60 = 12.6. Room is made for all three lines of the file, but "Far" is refused, hence
  // n=2 with alloc=3.
  for (const char *line : {
           "sites added status=1 error=0\n",
           "vector added status=1 error=0\n",
           "list site row=1 text=  0 |   0  30.000000 E |  40  12.000000 N | -100.000 | Blue | 3 | Alpha\n",
           "list site row=2 text=  1 |   0  31.200000 E |  40  12.600000 N | -123.500 | 12 | 1 | Beta two words\n",
           "report sites mode=1 n=2 alloc=3 selected=-1\n",
           "report site i=0 lon=0.500000 lat=40.200000 z=-100.000 colour=6 size=3 name=Alpha\n",
           "report vectors mode=1 n=1 alloc=1\n",
           "report vector i=0 npoints=3 datamin=5 datamax=7 colour=3 size=7 name=track\n",
           "report overlays instance=0 site_view_mode=1 vector_view_mode=1\n",
       }) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
  EXPECT_NE(r.err.find("Have 0 sites allocated but need 0 + 3 = 3\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Failed to add site at position lon:999.000000 lat:40.200000"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("list site row=3"), std::string::npos);
}

// Overlay files written on other systems give the host the overlays of the
// same files written here: line ends of CR LF or a lone CR, a byte-order
// mark, blanks after the last word, tabs between a route header's words.
TEST_F(GridscopeSitesHost, OverlayFilesFromOtherSystemsReadAsTheirUnixTwins) {
  // The literal is split after \x9c because a hex escape takes every hex digit that follows, and
  // the "b" and "e" of the name are such digits.
  const std::string sites =
      "0.5 40.2 -9999999.9 6 3 Alpha\n0.52 40.21 -123.5 12 1 Beta two words\n"
      "0.51 40.205 -5 1 1 \xc3\x9c"
      "ber na\xc3\xafve\n";
  const std::string vectors = "track 3 7 0 0\n0.5 40.2 -100 5\n0.52 40.21 -100 7\nsecond 2 1 0 10\n0.5 40.21 -100 1\n";
  const std::string routes =
      "## Route File Version 1.00\n## ROUTENAME first route\n## ROUTESIZE 2\n## ROUTECOLOR 4\n## ROUTEPOINTS 2\n"
      "## ROUTEEDITMODE 0\n> ## STARTROUTE\n0.50 40.20 0.00 1\n0.52 40.21 0.00 0\n>\n"
      "## ROUTENAME Zweite Stra\xc3\x9f"
      "e\n> ## STARTROUTE\n0.50 40.20 0.00 1\n0.51 40.21 0.00 1\n0.52 40.22 0.00 1\n>\n";
  const std::string navs =
      "> line_a 4 2 1 1\n100 0.50 40.20 -5 45 10 0.49 40.21 0.51 40.19\n"
      "101 0.51 40.21 -5 45 10 0.50 40.22 0.52 40.20\n> line_b 3 1 0 1\n"
      "200 0.50 40.22 -5 135 10 0.49 40.21 0.51 40.23\n";
  using qz::test::replace_all;
  const auto crlf = [&](const std::string &t) { return replace_all(t, "\n", "\r\n"); };
  const auto cr = [&](const std::string &t) { return replace_all(t, "\n", "\r"); };
  const auto bom = [](const std::string &t) { return "\xEF\xBB\xBF" + t; };
  // Looks for \n, so it has to run before cr or crlf replaces the line ends. That is why the cases
  // write cr(blanks(...)).
  const auto blanks = [&](const std::string &t) { return replace_all(t, "\n", " \t \n"); };
  // The inner call runs first: "> ## STARTROUTE" becomes "> ##<tab>STARTROUTE", and the outer one
  // then turns the blank after ">" into a tab as well.
  const auto tabs = [&](const std::string &t) { return replace_all(replace_all(t, "## ", "##\t"), "> ##", ">\t##"); };
  struct Files {
    const char *name;
    std::string sites, vectors, routes, navs;
  };
  // The plain files must stay first, because the first report is the one the others are compared
  // with.
  const Files cases[] = {
      {"written here", sites, vectors, routes, navs},
      {"CR LF, lone CR, marked with tabs, marked with blanks", crlf(sites), cr(vectors), bom(tabs(routes)),
       bom(blanks(navs))},
      {"marked with blanks, marked CR LF, lone CR with blanks, CR LF", bom(blanks(sites)), bom(crlf(vectors)),
       cr(blanks(routes)), crlf(navs)},
  };
  char dir[] = "/tmp/gs_twinsXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string paths[4] = {std::string(dir) + "/sites.txt", std::string(dir) + "/vectors.txt",
                                std::string(dir) + "/routes.txt", std::string(dir) + "/navs.txt"};
  std::string unix_report;
  for (const Files &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string *texts[4] = {&c.sites, &c.vectors, &c.routes, &c.navs};
    for (int k = 0; k < 4; k++) {
      // Binary mode writes the line ends byte for byte, and "w" empties the file left at the same
      // path by the case before.
      FILE *f = std::fopen(paths[k].c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(texts[k]->data(), 1, texts[k]->size(), f);
      std::fclose(f);
    }
    const gstest::ChildResult r = run_on_plane(
        {"--sites", paths[0], "--vectors", paths[1], "--routes", paths[2], "--navfile", paths[3], "--site-mode", "1",
         "--vector-mode", "1", "--route-mode", "1", "--nav-mode", "1", "--report", "--exit-after", "1"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::string report;
    // Walks the output line by line and keeps each newline. Only lines about overlays are
    // collected, so other output cannot make two runs differ.
    for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = r.out.substr(at, end + 1 - at);
      for (const char *kind : {"report site", "report vector", "report route", "report nav", "sites added",
                               "vector added", "route added", "nav added"})
        if (line.starts_with(kind)) report += line;
    }
    // The first report is also checked for a few known lines. Without that, three reports that all
    // lacked the same overlay would still be equal.
    if (unix_report.empty()) {
      unix_report = report;
      for (const char *line : {"report sites mode=1 n=3",
                               "name=\xc3\x9c"
                               "ber na\xc3\xafve\n",
                               "report vector i=1 npoints=1 ", "report route i=1 npoints=3 ",
                               "name=Zweite Stra\xc3\x9f"
                               "e\n",
                               "size=2 editmode=0", "report nav i=1 npoints=1 "})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    } else {
      EXPECT_EQ(report, unix_report);
    }
  }
  for (const std::string &path : paths) std::remove(path.c_str());
  rmdir(dir);
}

}  // namespace

}  // namespace test_gridscope_site
