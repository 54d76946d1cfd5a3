// The idle-time procedure called directly, without a display: task order over
// views, batch bounds, the busy test; and the drawing strides.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gs_testgrid.hpp"
#include "sonarcore/qz_status.h"

namespace test_gridscope_background {

namespace {

// Bits are counted from the lowest of a byte upwards: k = 10 reads byte 1, bit 2.
bool bit(const unsigned char *bits, int k) {
  return ((bits[k / 8] >> (k % 8)) & 1) != 0;
}

XtPointer view_number(intptr_t v) {
  return reinterpret_cast<XtPointer>(v);
}

class GridscopeBackground : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_views();
    app_ = XtCreateApplicationContext();
    gsc.app_context = app_;
    gsc.idle_ticks = 0;
  }
  void TearDown() override {
    clear_views();
    gsc.app_context = nullptr;
    XtDestroyApplicationContext(app_);
  }
  // Goes over the whole view table, because a grid left behind in one view would be picked up by
  // the next test's calls and change its task order.
  static void clear_views() {
    for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
      gsc_free_primary(v);
      gsc_free_secondary(v);
      gridscope_reset(v);
    }
  }
  // A failed ASSERT here leaves only this helper; the calling test carries on without the grid.
  static void give_grid(size_t v, int nx, int ny) {
    ASSERT_EQ(gstest::install_primary(v, gstest::tilted_plane(nx, ny, 10.0, 40.0, 0.01, 0.01, 100.0, 50.0, -3000.0)),
              QZ_SUCCESS);
  }
  // Runs the procedure once; names the task it did ("2z", "2c") or "-".
  static std::string step(intptr_t client) {
    // The task is found by comparing the progress pairs before and after the call, so a call that
    // moves no progress reads as "-".
    std::vector<std::pair<int, int>> before;
    for (const gridscope_view &view : gridscope_views) before.emplace_back(view.zscale_progress, view.color_progress);
    // To Xt, True from a work procedure means it is finished and can be removed. It is expected
    // here even from calls that do no task.
    EXPECT_TRUE(do_gridscope_backgroundwork(view_number(client)));
    for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
      if (gridscope_views[v].zscale_progress != before[v].first) return std::to_string(v) + "z";
      if (gridscope_views[v].color_progress != before[v].second) return std::to_string(v) + "c";
    }
    return "-";
  }
  XtAppContext app_ = nullptr;
};

TEST_F(GridscopeBackground, EachViewIsZscaledThenColouredInViewOrder) {
  give_grid(5, 20, 25);  // 500 nodes: one batch each
  give_grid(2, 30, 40);  // 1200 nodes: batches of 500, 500 and 200
  std::vector<std::string> tasks;
  // With -1 no view is named and the lowest number goes first: view 2 comes before view 5 although
  // 5 got its grid earlier. The 1200 nodes take three batches per task, the 500 nodes one, so
  // eight calls work and the last two find nothing, which gives idle_ticks 2.
  for (int call = 0; call < 10; call++) tasks.push_back(step(-1));
  const std::vector<std::string> expected = {"2z", "2z", "2z", "2c", "2c", "2c", "5z", "5c", "-", "-"};
  EXPECT_EQ(tasks, expected);
  EXPECT_EQ(gsc.idle_ticks, 2);
  for (size_t v : {2u, 5u}) {
    const gridscope_data &d = gridscope_views[v].data;
    for (int k = 0; k < d.primary_nxy; k++) {
      ASSERT_TRUE(bit(d.primary_stat_z, k)) << v << " " << k;
      ASSERT_TRUE(bit(d.primary_stat_color, k)) << v << " " << k;
    }
  }
}

TEST_F(GridscopeBackground, NamedViewIsServedFirst) {
  give_grid(2, 30, 40);
  give_grid(5, 20, 25);
  EXPECT_EQ(step(5), "5z");
  EXPECT_EQ(step(5), "5c");
  // The 500 nodes of view 5 were finished by one z and one colour batch, so naming it again falls
  // through to view 2.
  EXPECT_EQ(step(5), "2z");
  // A view number without a grid names nobody.
  EXPECT_EQ(step(7), "2z");
}

TEST_F(GridscopeBackground, NodesAlreadyDoneAreSkippedWithoutCounting) {
  give_grid(3, 40, 40);
  gridscope_data &d = gridscope_views[3].data;
  for (int k = 0; k < 100; k++) gridscope_zscalegridpoint(3, k);
  for (int k = 700; k < 710; k++) gridscope_zscalegridpoint(3, k);
  EXPECT_EQ(step(-1), "3z");
  // 100 skipped, then 500 processed: nodes 100 to 599.
  EXPECT_EQ(gridscope_views[3].zscale_progress, 599);
  // Progress is the index of the last node handled, not a count: 599 means that node 600 is still
  // to do.
  EXPECT_FALSE(bit(d.primary_stat_z, 600));
  // The second batch takes 600 to 699 (100 nodes), passes over the ten marked ones and takes 710
  // to 1109 (400 nodes), again 500 in all.
  EXPECT_EQ(step(-1), "3z");
  // 599 to 1109: 10 skipped on the way.
  EXPECT_EQ(gridscope_views[3].zscale_progress, 1109);
}

TEST_F(GridscopeBackground, InteractionInAnyViewSuspendsTheWork) {
  const struct {
    const char *name;
    void (*set)(gridscope_view &);
  } causes[] = {
      {"plot running", [](gridscope_view &v) { v.plot_nesting = 1; }},
      {"drag", [](gridscope_view &v) { v.plot_events_allowed = 0; }},
      {"button 1", [](gridscope_view &v) { v.button1_held = 1; }},
      {"button 2", [](gridscope_view &v) { v.button2_held = 1; }},
      {"button 3", [](gridscope_view &v) { v.button3_held = 1; }},
  };
  give_grid(1, 30, 40);
  give_grid(4, 20, 25);
  for (const auto &c : causes) {
    SCOPED_TRACE(c.name);
    // The whole view is copied and put back, so one cause cannot leak into the next. That works
    // because the held-off call processes no node in between.
    gridscope_view saved = gridscope_views[4];
    // The cause is set in view 4 while view 1 is next in turn, so "-" shows that one busy view
    // holds up the others too.
    c.set(gridscope_views[4]);
    // Starts from a value other than 0, so that the reset by the busy test can be seen.
    gsc.idle_ticks = 7;
    EXPECT_EQ(step(-1), "-");
    EXPECT_EQ(gsc.idle_ticks, 0);
    EXPECT_EQ(gsc.timer_armed, 1);
    gridscope_views[4] = saved;
  }
  EXPECT_EQ(step(-1), "1z");
}

TEST_F(GridscopeBackground, NodeColoursMatchTheDrawingCodesOnANonSquareGrid) {
  // Coloured by a secondary grid looked up by column and row, and shaded by it.
  give_grid(8, 37, 13);
  gridscope_data &d = gridscope_views[8].data;
  const int snx = 20;
  const int sny = 9;
  std::vector<float> secondary(static_cast<size_t>(snx) * sny);
  // Scatters the values over 0 to 100, the limits of the colour table below: k = 1, 2, 3 give 41,
  // 82, 22. Neighbouring cells differ clearly, so a wrong column or row shows up as a wrong
  // colour.
  for (size_t k = 0; k < secondary.size(); k++) secondary[k] = static_cast<float>((k * 7919) % 101);
  int error = 0;
  ASSERT_EQ(gridscope_setsecondarygrid(0, 8, 0, "GEOGRAPHIC", -1.0f, snx, sny, 0.0, 100.0, 10.0, 10.36, 40.0, 40.12,
                                       0.36 / (snx - 1), 0.12 / (sny - 1), secondary.data(), &error),
            QZ_SUCCESS);
  d.grid_mode = 2;
  d.secondary_colortable_min = 0.0;
  d.secondary_colortable_max = 100.0;
  d.secondary_shade_mode = 3;
  gridscope_setcolorparms(8);
  // The grid has 37 * 13 = 481 nodes, one batch for each task, so ten calls are more than enough.
  for (int call = 0; call < 10; call++) step(-1);
  ASSERT_EQ(gridscope_views[8].color_progress, d.primary_nxy - 1);
  // Copies are needed because gridscope_colorpoint below writes into the same arrays.
  const std::vector<float> r(d.primary_r, d.primary_r + d.primary_nxy);
  const std::vector<float> g(d.primary_g, d.primary_g + d.primary_nxy);
  const std::vector<float> b(d.primary_b, d.primary_b + d.primary_nxy);
  std::set<float> distinct(r.begin(), r.end());
  // Guards against an empty success: if all nodes had one colour, the comparison would hold
  // whatever cell was looked up.
  EXPECT_GT(distinct.size(), 5u);
  gsc_clear_color_marks(8);
  for (int i = 0; i < d.primary_n_columns; i++)
    for (int j = 0; j < d.primary_n_rows; j++) {
      // Nodes run along a column first: with 13 rows, column 2, row 3 is node 29. Multiplying by
      // the 37 columns instead would give 77, a mix-up that a square grid would hide.
      const int k = i * d.primary_n_rows + j;
      gridscope_colorpoint(&gridscope_views[8], &d, nullptr, i, j, k);
      ASSERT_EQ(d.primary_r[k], r[k]) << i << " " << j;
      ASSERT_EQ(d.primary_g[k], g[k]) << i << " " << j;
      ASSERT_EQ(d.primary_b[k], b[k]) << i << " " << j;
    }
}

TEST(GridscopeStride, CoarseLatticesAimAtTheirDimension) {
  const struct {
    const char *name;
    int rez, lorez, hirez, ni, nj, expected;
  } cases[] = {
      {"full is every node", GRIDSCOPE_REZ_FULL, 100, 500, 1000, 800, 1},
      {"low", GRIDSCOPE_REZ_LOW, 100, 500, 1000, 800, 10},
      {"low, rows longer", GRIDSCOPE_REZ_LOW, 100, 500, 250, 1001, 11},
      {"high every second node", GRIDSCOPE_REZ_HIGH, 100, 500, 1000, 800, 2},
      {"small grid", GRIDSCOPE_REZ_LOW, 100, 500, 60, 40, 1},
      {"rez 4 uses the low dimension", 4, 100, 500, 1000, 800, 10},
      {"low dimension 0 does not divide by zero", GRIDSCOPE_REZ_LOW, 0, 500, 1000, 800, 1000},
      {"high dimension 0", GRIDSCOPE_REZ_HIGH, 100, 0, 30, 800, 800},
      {"empty bounds", GRIDSCOPE_REZ_LOW, 100, 500, 0, -5, 1},
  };
  gridscope_data d{};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    d.lorez_dimension = c.lorez;
    d.hirez_dimension = c.hirez;
    // The expected stride is the longer side divided by the dimension, rounded up and at least 1:
    // 1001 / 100 gives 11, 60 / 100 gives 1. A dimension of 0 counts as 1, so 1000 nodes give
    // 1000.
    EXPECT_EQ(gsc_stride(d, c.rez, c.ni, c.nj), c.expected);
  }
}

}  // namespace

}  // namespace test_gridscope_background
