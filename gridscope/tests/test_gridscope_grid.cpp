// The primary and secondary grid interface of a view.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gs_testgrid.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"

namespace test_gridscope_grid {

namespace {

// Every test works on this one slot of the global gridscope_views array, so whatever a test leaves
// in it must be undone before the next one starts.
constexpr size_t kView = 6;

// Counts the blocks qz_memory has allocated and not yet freed. Tests compare the count before and
// after a call, so it shows a leak or a lost block but not a change in block size.
int live_blocks() {
  int nalloc = 0;
  int nallocmax = 0;
  int overflow = 0;
  size_t size = 0;
  int error = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// Gives each test a view that already holds a 5 x 4 primary grid. Tests that replace or free that
// grid rely on TearDown to clean up whatever is left.
class GridscopeGridInterface : public ::testing::Test {
 protected:
  // The view is reset before the grid goes in. A failed ASSERT here keeps the test body from
  // running, so tests may read the primary arrays without checking them first.
  void SetUp() override {
    gridscope_reset(kView);
    grid_ = gstest::tilted_plane(5, 4, 0.0, 0.0, 2.0, 3.0, 1.0, 10.0, 100.0);
    ASSERT_EQ(gstest::install_primary(kView, grid_), QZ_SUCCESS);
  }
  // The view outlives the fixture object, so arrays or a projection left here would carry over
  // into the next test and shift its live_blocks count. The flag is cleared by hand along with the
  // projection it describes.
  void TearDown() override {
    gridscope_view &view = gridscope_views[kView];
    int error = 0;
    qz_proj_free(0, &view.secondary_pjptr, &error);
    view.secondary_pj_init = 0;
    gsc_free_primary(kView);
    gsc_free_secondary(kView);
  }
  gridscope_view &view() { return gridscope_views[kView]; }
  gridscope_data &data() { return gridscope_views[kView].data; }
  // Sets a secondary grid with every node 1.0 and an empty value of -1, so no node is empty. The
  // spacing stays 2 by 3 whatever the bounds, matching the primary grid. With no nodes it passes a
  // null pointer, because values without nodes are refused. The buffer is gone once the helper
  // returns.
  int set_secondary(int mode, const char *id, int nx, int ny, double xmin, double xmax, double ymin, double ymax) {
    std::vector<float> values(static_cast<size_t>(nx) * ny, 1.0f);
    int error = 0;
    return gridscope_setsecondarygrid(0, kView, mode, id, -1.0f, nx, ny, 0.0, 1.0, xmin, xmax, ymin, ymax, 2.0, 3.0,
                                      values.empty() ? nullptr : values.data(), &error);
  }
  gstest::TestGrid grid_;
};

// The limit is exclusive and taken per axis: a tenth of dx 2 is 0.2, so a shift of 0.19 still
// matches and 0.2 does not; in y the limit is 0.3. The last two cases keep the bounds, so only the
// node counts can tell the grids apart.
TEST_F(GridscopeGridInterface, SecondarySameAsPrimaryWithinATenthOfASpacing) {
  // primary: 5 x 4 nodes, x 0..8 (dx 2), y 0..9 (dy 3)
  const struct {
    const char *name;
    int nx, ny;
    double xmin, xmax, ymin, ymax;
    int expected;
  } cases[] = {
      {"same", 5, 4, 0.0, 8.0, 0.0, 9.0, 1},
      {"shifted less than a tenth", 5, 4, 0.19, 8.19, -0.29, 8.71, 1},
      {"shifted a tenth in x", 5, 4, 0.2, 8.2, 0.0, 9.0, 0},
      {"shifted a tenth in y", 5, 4, 0.0, 8.0, 0.3, 9.3, 0},
      {"other columns", 6, 4, 0.0, 8.0, 0.0, 9.0, 0},
      {"other rows", 5, 3, 0.0, 8.0, 0.0, 9.0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(set_secondary(0, "GEOGRAPHIC", c.nx, c.ny, c.xmin, c.xmax, c.ymin, c.ymax), QZ_SUCCESS);
    EXPECT_EQ(data().secondary_sameas_primary, c.expected);
    EXPECT_EQ(view().secondary_pj_init, 0);
  }
  // Without a primary grid even identical geometry must not count as a match. TearDown frees the
  // primary again afterwards, so gsc_free_primary has to accept a second call.
  gsc_free_primary(kView);
  ASSERT_EQ(set_secondary(0, "GEOGRAPHIC", 5, 4, 0.0, 8.0, 0.0, 9.0), QZ_SUCCESS);
  EXPECT_EQ(data().secondary_sameas_primary, 0);
}

TEST_F(GridscopeGridInterface, UpdateOfOtherDimensionsKeepsValuesButClearsState) {
  // Copies the values instead of keeping the pointer, since an update could write into the same
  // array and make the comparison meaningless.
  const std::vector<float> before(data().primary_data, data().primary_data + data().primary_nxy);
  view().lastdrawrez = 3;
  view().contourhirez = 1;
  view().primary_histogram_set = 1;
  view().color_progress = 11;
  data().primary_stat_color[0] = 0xff;
  // 4 x 5 has the same 20 nodes as the 5 x 4 grid, so comparing totals would miss the difference;
  // columns and rows must be compared separately. The call still reports success.
  std::vector<float> other(4 * 5, 7.0f);
  int error = 0;
  ASSERT_EQ(gridscope_updateprimarygrid(0, kView, 4, 5, other.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(std::vector<float>(data().primary_data, data().primary_data + data().primary_nxy), before);
  EXPECT_EQ(view().lastdrawrez, 0);
  EXPECT_EQ(view().contourhirez, 0);
  EXPECT_EQ(view().primary_histogram_set, 0);
  EXPECT_EQ(view().color_progress, 0);
  EXPECT_EQ(data().primary_stat_color[0], 0);
}

TEST_F(GridscopeGridInterface, UpdateRangeIsThatOfTheNonEmptyValues) {
  // Starts with all nodes empty and fills three, so the range must come from -5.5, 42 and 3 alone.
  std::vector<float> values(20, data().primary_nodatavalue);
  values[3] = -5.5f;
  values[17] = 42.0f;
  values[9] = 3.0f;
  int error = 0;
  ASSERT_EQ(gridscope_updateprimarygrid(0, kView, 5, 4, values.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(data().primary_min, -5.5);
  EXPECT_EQ(data().primary_max, 42.0);
  EXPECT_EQ(data().primary_data[17], 42.0f);

  // With no value to take a range from, the previous -5.5 to 42 stays instead of collapsing to the
  // empty value.
  std::vector<float> empty(20, data().primary_nodatavalue);
  ASSERT_EQ(gridscope_updateprimarygrid(0, kView, 5, 4, empty.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(data().primary_min, -5.5);
  EXPECT_EQ(data().primary_max, 42.0);

  // Damaged nodes, first and among the others, keep out of the range.
  std::vector<float> damaged(20, 1.0f);
  // NaN sits at node 0 because a range started from the first node would then fail every later
  // comparison and never recover.
  damaged[0] = std::numeric_limits<float>::quiet_NaN();
  damaged[4] = std::numeric_limits<float>::infinity();
  damaged[5] = -std::numeric_limits<float>::infinity();
  damaged[6] = 7.0f;
  ASSERT_EQ(gridscope_updateprimarygrid(0, kView, 5, 4, damaged.data(), &error), QZ_SUCCESS);
  EXPECT_EQ(data().primary_min, 1.0);
  EXPECT_EQ(data().primary_max, 7.0);
}

// One end that is not finite discards both: in the last case the given minimum of 0 is finite, yet
// the expected minimum is 2, the smallest value that is not empty. A finite range is kept even
// when values lie outside it, as 6 does above 4.
TEST_F(GridscopeGridInterface, GivenRangeThatIsNotFiniteIsThatOfTheValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char *name;
    double min, max;
    float first;  // node 0
    double want_min, want_max;
  } cases[] = {
      {"finite range is kept", -3.0, 4.0, 1.0f, -3.0, 4.0},
      {"no number", nan, nan, 1.0f, 1.0, 6.0},
      {"infinite", -inf, inf, 1.0f, 1.0, 6.0},
      {"one end infinite, an empty node first", 0.0, inf, -1.0f, 2.0, 6.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> values = {c.first, 2.0f, 6.0f, -1.0f};  // -1 is the empty value
    int error = 0;
    ASSERT_EQ(gridscope_setprimarygrid(0, kView, 0, "GEOGRAPHIC", -1.0f, 2, 2, c.min, c.max, 0, 1, 0, 1, 1, 1,
                                       values.data(), &error),
              QZ_SUCCESS);
    EXPECT_EQ(data().primary_min, c.want_min);
    EXPECT_EQ(data().primary_max, c.want_max);
  }
}

TEST_F(GridscopeGridInterface, CellUpdatesInsideOnlyTouchTheirNode) {
  const std::vector<float> before(data().primary_data, data().primary_data + data().primary_nxy);
  int error = 0;
  // Nodes are stored at i * ny + j, so each axis needs its own check: (2, 4) would give 2 * 4 + 4
  // = 12, a valid index that belongs to node (3, 0). Out of range cells are ignored with a success
  // status.
  for (const auto &[i, j] : std::vector<std::pair<int, int>>{{5, 0}, {0, -1}, {-1, 2}, {2, 4}}) {
    SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
    ASSERT_EQ(gridscope_updateprimarygridcell(0, kView, i, j, 999.0f, &error), QZ_SUCCESS);
    EXPECT_EQ(std::vector<float>(data().primary_data, data().primary_data + data().primary_nxy), before);
  }
  // Sets all state bits, one per node: 20 / 8 + 1 is 3 bytes, or 24 bits for 20 nodes.
  std::memset(data().primary_stat_z, 0xff, 20 / 8 + 1);
  std::memset(data().primary_stat_color, 0xff, 20 / 8 + 1);
  const int k = 2 * 4 + 1;
  ASSERT_EQ(gridscope_updateprimarygridcell(0, kView, 2, 1, 999.0f, &error), QZ_SUCCESS);
  EXPECT_EQ(data().primary_data[k], 999.0f);
  for (int n = 0; n < 20; n++) {
    SCOPED_TRACE(n);
    // Only the changed node loses its bits. Node 9 is bit 1 of byte 1, so clearing the whole byte
    // would fail for its neighbours 8 and 10 to 15.
    const int expected = n == k ? 0 : 1;
    EXPECT_EQ((data().primary_stat_z[n / 8] >> (n % 8)) & 1, expected);
    EXPECT_EQ((data().primary_stat_color[n / 8] >> (n % 8)) & 1, expected);
  }
}

TEST_F(GridscopeGridInterface, OversizedOrInconsistentGridsAreRefused) {
  const int before = live_blocks();
  // A single float stands behind the pointer, so the sizes must be refused before any values are
  // read. 65536 * 32768 is 2^31, one more than a 32-bit int holds.
  float one = 1.0f;
  const struct {
    const char *name;
    int nx, ny;
    const float *values;
  } cases[] = {
      {"2^31 nodes", 65536, 32768, &one},
      {"negative columns", -4, 5, &one},
      {"values without nodes", 0, 5, &one},
      {"nodes without values", 3, 3, nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int error = 0;
    EXPECT_EQ(gridscope_setprimarygrid(0, kView, 0, "GEOGRAPHIC", -1.0f, c.nx, c.ny, 0, 1, 0, 1, 0, 1, 1, 1, c.values,
                                       &error),
              QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
    // An unchanged count means the refused call neither left a new array behind nor released the
    // earlier ones.
    EXPECT_EQ(live_blocks(), before);
    error = 0;
    EXPECT_EQ(gridscope_setsecondarygrid(0, kView, 0, "GEOGRAPHIC", -1.0f, c.nx, c.ny, 0, 1, 0, 1, 0, 1, 1, 1, c.values,
                                         &error),
              QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
    EXPECT_EQ(live_blocks(), before);
  }
  EXPECT_EQ(data().primary_nxy, 20);  // the earlier grid stays
}

// Installing the primary again must leave the count level, and two secondary grids in a row add
// just one block, since the second replaces the first.
TEST_F(GridscopeGridInterface, SettingAgainReleasesTheEarlierArrays) {
  const int once = live_blocks();
  ASSERT_EQ(gstest::install_primary(kView, grid_), QZ_SUCCESS);
  EXPECT_EQ(live_blocks(), once);
  ASSERT_EQ(set_secondary(0, "GEOGRAPHIC", 5, 4, 0.0, 8.0, 0.0, 9.0), QZ_SUCCESS);
  ASSERT_EQ(set_secondary(0, "GEOGRAPHIC", 5, 4, 0.0, 8.0, 0.0, 9.0), QZ_SUCCESS);
  EXPECT_EQ(live_blocks(), once + 1);
}

TEST_F(GridscopeGridInterface, GridSetOverAnEarlierOneStartsWithZeroCoordinatesAndSlopes) {
  // A small grid reuses the heap's blocks; a large one takes whole pages.
  const struct { int nx, ny; } sizes[] = {{5, 4}, {1100, 1000}};
  for (const auto &size : sizes) {
    SCOPED_TRACE(std::to_string(size.nx) + " x " + std::to_string(size.ny));
    const gstest::TestGrid grid = gstest::tilted_plane(size.nx, size.ny, 0.0, 0.0, 2.0, 3.0, 1.0, 10.0, 100.0);
    // The first pass leaves 7.0 in the arrays, so the second fails if memory comes back without
    // being cleared.
    for (int pass = 0; pass < 2; pass++) {
      ASSERT_EQ(gstest::install_primary(kView, grid), QZ_SUCCESS);
      gridscope_data &d = data();
      float *arrays[] = {d.primary_x, d.primary_y, d.primary_z, d.primary_dxdz, d.primary_dydz};
      for (float *array : arrays) {
        EXPECT_EQ(std::count(array, array + d.primary_nxy, 0.0f), d.primary_nxy) << "pass " << pass;
        std::fill(array, array + d.primary_nxy, 7.0f);  // what a projection would leave
      }
    }
  }
}

TEST_F(GridscopeGridInterface, SecondaryProjectionFailureReturnsAnError) {
  // The capture must be ended by GetCapturedStderr before the text can be searched, and it covers
  // the failing call only.
  testing::internal::CaptureStderr();
  EXPECT_EQ(set_secondary(1, "EPSG:99999999", 5, 4, 0.0, 8.0, 0.0, 9.0), QZ_FAILURE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("SONARCORE Error initializing projection:"), std::string::npos);
  EXPECT_EQ(view().secondary_pj_init, 0);
  ASSERT_EQ(set_secondary(1, "EPSG:32631", 5, 4, 0.0, 8.0, 0.0, 9.0), QZ_SUCCESS);
  EXPECT_EQ(view().secondary_pj_init, 1);
  // An empty grid succeeds and drops the projection, although the mode and the projection id are
  // still valid.
  ASSERT_EQ(set_secondary(1, "EPSG:32631", 0, 0, 0.0, 8.0, 0.0, 9.0), QZ_SUCCESS);
  EXPECT_EQ(view().secondary_pj_init, 0);
}

// The fixture creates no widgets, so both setters have to succeed and store their values without
// any dialog to refresh.
TEST_F(GridscopeGridInterface, WidgetRefreshesWaitForTheDialogs) {
  int error = 0;
  EXPECT_EQ(gridscope_setsecondarycolortable(0, kView, 3, 1, -2.0, 2.0, 0.5, 0.25, 1, &error), QZ_SUCCESS);
  EXPECT_EQ(data().secondary_colortable, 3);
  EXPECT_EQ(data().overlay_shade_center, 0.25);
  // Far longer than an ordinary label; only the success status is checked, not the stored text.
  const std::string long_name(4000, 'n');
  EXPECT_EQ(gridscope_setsecondaryname(0, kView, long_name.c_str(), &error), QZ_SUCCESS);
}

}  // namespace

}  // namespace test_gridscope_grid
