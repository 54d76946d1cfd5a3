// Rules shared by the overlay families: refusal of far points, the nearest
// element, list colour steps, and growth that fails for want of memory.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_overlay.h"
#include "gridscope/gridscope_overlay.hpp"
#include "gs_overlayview.hpp"
#include "sonarcore/qz_status.h"

namespace test_gridscope_overlay {

namespace {

TEST(GridscopeOverlayRules, FarPointsAndNumbers) {
  const struct {
    double x, y, z;
    bool accepted;
  } cases[] = {
      {999.999, -999.999, 0.0, true}, {1000.0, 0.0, 0.0, false}, {0.0, -1000.0, 0.0, false},
      {0.0, 0.0, 1000.5, false},      {NAN, 0.0, 0.0, false},    {0.0, INFINITY, 0.0, false},
      {0.0, 0.0, -INFINITY, false},   {0.0, NAN, NAN, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.y) + " " + std::to_string(c.z));
    EXPECT_EQ(gsc_overlay::display_acceptable(c.x, c.y, c.z), c.accepted);
  }
}

TEST(GridscopeOverlayRules, NearestTakesTheLowestIndexAndNothingFar) {
  constexpr size_t kView = 7;
  std::vector<gridscope_pointw> points(4);
  const double xy[4][2] = {{5.0, 5.0}, {1.0, 0.0}, {-1.0, 0.0}, {0.0, 1e9}};
  for (size_t i = 0; i < 4; i++) {
    points[i].xgrid[kView] = xy[i][0];
    points[i].ygrid[kView] = xy[i][1];
  }
  const auto of = [&](int i) -> const gridscope_pointw & { return points[static_cast<size_t>(i)]; };
  EXPECT_EQ(gsc_overlay::nearest(kView, 4, 0.0, 0.0, of), 1);
  EXPECT_EQ(gsc_overlay::nearest(kView, 4, -0.5, 0.0, of), 2);
  EXPECT_EQ(gsc_overlay::nearest(kView, 0, 0.0, 0.0, of), -1);
  // An element 1e9 or more away is never taken.
  EXPECT_EQ(gsc_overlay::nearest(kView, 1, 0.0, -1e9 + 5.0, of), -1);
  EXPECT_EQ(gsc_overlay::nearest(kView, 4, 0.0, 2e9, of), -1);
}

TEST(GridscopeOverlayRules, ColoursOutsideTheTable) {
  const struct {
    int index;
    const char *name;
    int next;
  } cases[] = {{0, "Black", 1}, {1, "White", 3}, {6, "Blue", 7}, {7, "Purple", 0}, {12, "12", 0}, {-3, "-3", 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(gsc_overlay::color_name(c.index), c.name);
    EXPECT_EQ(gsc_overlay::next_list_color(c.index), c.next);
  }
  // The largest index a host can store steps to black too; a constant
  // expression would not compile past an overflow.
  static_assert(gsc_overlay::next_list_color(INT_MAX) == 0);
  static_assert(gsc_overlay::next_list_color(INT_MIN) == 0);
  const gsc_overlay::Rgb outside = gsc_overlay::color_rgb(12);
  EXPECT_EQ(outside.r + outside.g + outside.b, 0.0f);
}

// Growth for counts no memory can hold, run in a child whose sanitizer lets
// such an allocation fail instead of ending the process.
class GridscopeOverlayGrowthChild : public gstest::OverlayViewTest {};

TEST_F(GridscopeOverlayGrowthChild, DISABLED_FailedGrowthKeepsWhatWasHeld) {
  const size_t view = open_view();
  ASSERT_LT(view, static_cast<size_t>(GRIDSCOPE_NVIEWS));
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  double lon[3] = {10.05, 10.1, 10.15};
  double lat[3] = {40.05, 40.05, 40.05};
  double topo[3] = {-100.0, -100.0, -100.0};
  double data[3] = {1.0, 2.0, 3.0};
  int color[3] = {6, 6, 6};
  int size[3] = {1, 1, 1};
  std::vector<char> names(3 * GRIDSCOPE_TEXT_LENGTH, '\0');
  ASSERT_EQ(gridscope_addsites(0, view, 3, lon, lat, topo, color, size, names.data(), &error), QZ_SUCCESS);
  ASSERT_EQ(gridscope_addvector(0, view, 3, lon, lat, topo, data, 1, 1, "v", 0.0, 0.0, &error), QZ_SUCCESS);
  const gridscope_site *sites = s.sites;
  const gridscope_vectorpoint *points = s.vectors[0].vectorpts;

  // Counts whose sum no longer fits, and counts of terabytes.
  for (int n : {INT_MAX, INT_MAX - 3}) {
    SCOPED_TRACE(n);
    error = 0;
    EXPECT_EQ(gridscope_addsites(0, view, n, lon, lat, topo, color, size, names.data(), &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
    EXPECT_EQ(s.nsite, 3);
    EXPECT_EQ(s.nsite_alloc, 3);
    EXPECT_EQ(s.sites, sites);
    EXPECT_EQ(s.sites[2].point.xlon, 10.15);
  }
  error = 0;
  EXPECT_EQ(gridscope_addvector(0, view, INT_MAX, lon, lat, topo, data, 1, 1, "huge", 0.0, 0.0, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_NO_MEMORY);
  ASSERT_EQ(s.nvector, 1);
  EXPECT_EQ(s.vectors[0].vectorpts, points);
  EXPECT_EQ(s.vectors[0].npoints, 3);
  EXPECT_EQ(s.vectors[1].npoints_alloc, 0);

  // What was held still draws: three markers of sites, and the vector.
  ASSERT_EQ(gridscope_enableviewsites(0, view, &error), QZ_SUCCESS);
  ASSERT_EQ(gridscope_enableviewvectors(0, view, &error), QZ_SUCCESS);
  const auto polygons = feedback(view, [&] { gridscope_drawsite(view, GRIDSCOPE_REZ_FULL); });
  int blue = 0;
  for (const auto &p : polygons) blue += !p.empty() && p[0].b > 0.99f && p[0].r < 0.01f ? 1 : 0;
  EXPECT_EQ(blue, 3 * 10);
  gridscope_view &v = gridscope_views[view];
  v.zoom2d = 40.0f;
  v.pan2d_x = static_cast<float>(-s.vectors[0].vectorpts[0].point.xdisplay[view]);
  v.pan2d_y = static_cast<float>(-s.vectors[0].vectorpts[0].point.ydisplay[view]);
  gridscope_plotfull(view);
  glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gridscope_drawvector(view, GRIDSCOPE_REZ_FULL);
  glFinish();
  glReadBuffer(GL_BACK);
  float centre[3] = {1, 1, 1};
  glReadPixels(v.data.width / 2, v.data.height / 2, 1, 1, GL_RGB, GL_FLOAT, centre);
  EXPECT_FLOAT_EQ(centre[2], 1.0f);  // the lowest value is blue
  EXPECT_FLOAT_EQ(centre[0], 0.0f);

  // A small vector goes into the record the failure left.
  EXPECT_EQ(gridscope_addvector(0, view, 2, lon, lat, topo, data, 1, 1, "small", 0.0, 0.0, &error), QZ_SUCCESS);
  EXPECT_EQ(s.nvector, 2);
  EXPECT_EQ(s.vectors[1].npoints, 2);
  EXPECT_EQ(s.vectors[1].datamax, 2.0);
}

TEST(GridscopeOverlayGrowth, FailedGrowthKeepsWhatWasHeld) {
  char self[4096] = {};
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const gstest::ChildResult result = gstest::run_with_failing_allocator(
      self, "GridscopeOverlayGrowthChild.DISABLED_FailedGrowthKeepsWhatWasHeld",
      // The child runs its one test whatever shard the parent is.
      {"GTEST_TOTAL_SHARDS=1", "GTEST_SHARD_INDEX=0", "GTEST_SHARD_STATUS_FILE=/dev/null"}, 120000);
  EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("[  PASSED  ] 1 test."), std::string::npos) << result.out << result.err;
}

}  // namespace

}  // namespace test_gridscope_overlay
