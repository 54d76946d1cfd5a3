// Colour tables, histogram equalisation and shading; expected colours are
// the table nodes written out here.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gridscope/gridscope_internal.hpp"
#include "gs_testgrid.hpp"
#include "sonarcore/qz_status.h"

namespace test_gridscope_color {

namespace {

// Checks how a view turns values into colours, shades them and builds equalised histogram
// boundaries, against numbers worked out in the tests. The tests write their settings straight
// into the global view 7, and those that look values up through its tables call
// gridscope_setcolorparms first, because that call loads the tables from the settings. Tests that
// need node values install a small grid. The fixture resets the view before a test body and frees
// its grids afterwards.
constexpr size_t kView = 7;

struct Rgb {
  double r, g, b;
};

class GridscopeColor : public ::testing::Test {
 protected:
  void SetUp() override { gridscope_reset(kView); }
  void TearDown() override {
    gsc_free_primary(kView);
    gsc_free_secondary(kView);
  }
  gridscope_view &view() { return gridscope_views[kView]; }
  gridscope_data &data() { return gridscope_views[kView].data; }
  // The outputs start at -1, outside the 0 to 1 range of colours, so a lookup that writes nothing
  // fails the comparison.
  Rgb colour(double value) {
    float r = -1;
    float g = -1;
    float b = -1;
    gridscope_colorvalue_instance(kView, value, &r, &g, &b);
    return {r, g, b};
  }
};

void expect_rgb(const Rgb &got, const Rgb &want, double tolerance = 1e-6) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

// The two ends of the Haxby table. Mode 0 gives kHaxby0 to the maximum of the range and kHaxby10
// to the minimum; mode 1 swaps them.
constexpr Rgb kHaxby0 = {0.950, 0.950, 0.950};
constexpr Rgb kHaxby10 = {0.145, 0.224, 0.686};
constexpr Rgb kRed = {1, 0, 0};
constexpr Rgb kBlue = {0, 0, 1};

// Values outside the range take the colour of the nearer end, and 5 in 0 to 10 falls exactly on
// node 5. For sealevel1 at zero the expected colour lies 10/12 of the way from kHaxby0 to the next
// node, about 0.992, 0.766, 0.593, while one metre higher the colour already comes from the land
// end.
TEST_F(GridscopeColor, TableLookupsAtTheEnds) {
  const struct {
    const char *name;
    int grid_mode, table, mode;
    double min, max, value;
    Rgb expected;
  } cases[] = {
      {"haxby mode 0 max", 0, 0, 0, -100, 100, 100, kHaxby0},
      {"haxby mode 0 min", 0, 0, 0, -100, 100, -100, kHaxby10},
      {"haxby mode 0 above", 0, 0, 0, -100, 100, 500, kHaxby0},
      {"haxby mode 0 below", 0, 0, 0, -100, 100, -500, kHaxby10},
      {"haxby mode 1 max", 0, 0, 1, -100, 100, 100, kHaxby10},
      {"haxby mode 1 min", 0, 0, 1, -100, 100, -100, kHaxby0},
      {"haxby middle node", 0, 0, 0, 0, 10, 5, {0.804, 1.000, 0.635}},
      {"slope mode 1 above", 1, 0, 1, 0, 0.5, 0.9, kRed},
      {"slope mode 1 below", 1, 0, 1, 0.1, 0.5, 0.0, kBlue},
      {"slope mode 0 above", 1, 3, 0, 0, 0.5, 0.9, kBlue},
      {"slope mode 0 below", 1, 3, 0, 0.1, 0.5, 0.0, kRed},
      {"sealevel1 deepest", 0, 5, 0, -5000, 1000, -5000, kHaxby10},
      {"sealevel1 zero",
       0,
       5,
       0,
       -5000,
       1000,
       0,
       {0.950 + (1.000 - 0.950) * 10 / 12.0, 0.950 + (0.729 - 0.950) * 10 / 12.0, 0.950 + (0.522 - 0.950) * 10 / 12.0}},
      {"sealevel1 one metre", 0, 5, 0, -5000, 1000, 1, {0.784, 0.588, 0.157}},
      {"sealevel1 top", 0, 5, 0, -5000, 1000, 1000, {0.980, 0.980, 0.471}},
      {"flat range takes the middle", 0, 0, 0, 7, 7, 7, {0.804, 1.000, 0.635}},
      {"bounds of no number take the middle", 0, 0, 0, std::nan(""), std::nan(""), 7, {0.804, 1.000, 0.635}},
      {"infinite range takes the middle", 0, 0, 0, -INFINITY, INFINITY, 7, {0.804, 1.000, 0.635}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    data().grid_mode = c.grid_mode;
    // Primary and slope settings get the same values, so a row only has to choose its grid mode to
    // decide which set is used.
    data().primary_colortable = data().slope_colortable = c.table;
    data().primary_colortable_mode = data().slope_colortable_mode = c.mode;
    data().primary_colortable_min = data().slope_colortable_min = c.min;
    data().primary_colortable_max = data().slope_colortable_max = c.max;
    gridscope_setcolorparms(kView);
    // The expected nodes are written to three decimals, hence the wider tolerance.
    expect_rgb(colour(c.value), c.expected, 2e-3);
  }
}

// Grey shows the arithmetic: lightening by 0.5 goes half way from 0.4 to 1, giving 0.7, and
// darkening by 0.5 goes half way from 0.4 down to 0.3, giving 0.35. Full darkening takes pure red
// to the same floor of 0.3, and full lightening leaves it a tenth of its saturation.
TEST_F(GridscopeColor, ShadingInTheHexcone) {
  const struct {
    const char *name;
    Rgb in;
    double intensity;
    Rgb expected;
  } cases[] = {
      {"none", {0.804, 1.0, 0.635}, 0.0, {0.804, 1.0, 0.635}},
      {"lighten red", kRed, 1.0, {1.0, 0.9, 0.9}},
      {"darken red", kRed, -1.0, {0.3, 0.0, 0.0}},
      {"grey lightens grey", {0.4, 0.4, 0.4}, 0.5, {0.7, 0.7, 0.7}},
      {"grey darkens grey", {0.4, 0.4, 0.4}, -0.5, {0.35, 0.35, 0.35}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // gridscope_applyshade changes its arguments in place, so it works on copies of the row's
    // colour.
    float r = static_cast<float>(c.in.r);
    float g = static_cast<float>(c.in.g);
    float b = static_cast<float>(c.in.b);
    gridscope_applyshade(c.intensity, &r, &g, &b);
    expect_rgb({r, g, b}, c.expected, 1e-5);
  }
}

TEST_F(GridscopeColor, HistogramBoundaries) {
  // Empty: every threshold is 0, so values 1 to 9 sit on the lower bin edges.
  data().primary_colortable_min = -999.0;
  data().primary_colortable_max = 0.0;
  gridscope_make_histogram(&view(), &data(), 0);
  EXPECT_EQ(view().primary_histogram_set, 1);
  // The width is 1 here, so the expected boundaries run -999, -998 and so on up to -991 for entry
  // 9.
  const double w = 999.0 / 999.0;
  for (int m = 1; m < 10; m++) {
    SCOPED_TRACE(m);
    EXPECT_NEAR(view().primary_histogram_table[m], -999.0 + (m - 1) * w, 1e-4);
  }
  for (int m = 11; m < 33; m++) EXPECT_EQ(view().primary_histogram_table[m], 0.0f) << m;

  // 100 values 0..99 over a range above zero: the positive part starts at bin 0,
  // fewer than 12 negative values leave the negative part at 0.
  gstest::TestGrid g = gstest::tilted_plane(10, 10, 0, 0, 1, 1, 10.0, 1.0, 0.0);
  // The plane holds 10 i + j, so the integers 0 to 99 occur once each and ten values fall between
  // neighbouring boundaries.
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  data().primary_colortable_min = 0.0;
  data().primary_colortable_max = 99.9;
  gridscope_make_histogram(&view(), &data(), 0);
  const float *h = view().primary_histogram_table;
  EXPECT_EQ(h[0], 0.0f);
  EXPECT_FLOAT_EQ(h[10], 99.9f);
  for (int m = 1; m < 10; m++) {
    // The tolerance is just over a bin: 99.9 / 999 is 0.1.
    SCOPED_TRACE(m);
    // the running count reaches 10 m at value 10 m - 1
    EXPECT_NEAR(h[m], 10 * m - 1, 0.11);
    EXPECT_NEAR(h[22 + m], h[m], 1e-6);
  }
  // Entries 0 to 10 cover the whole range, 11 to 21 its negative part and 22 to 32 its positive
  // part.
  EXPECT_EQ(h[11] + h[15] + h[21], 0.0f);
  EXPECT_EQ(h[22], 0.0f);
  EXPECT_FLOAT_EQ(h[32], 99.9f);
}

// The boundaries are unevenly spaced on purpose. 6.5 lies half way between h[2] = 4 and h[3] = 9,
// so it takes position 2.5 of 10, red 0.25; mode 0 runs the table backwards and gives 0.75.
TEST_F(GridscopeColor, HistogramLookupPlacesNodesOnBoundaries) {
  float h[11];
  for (int m = 0; m <= 10; m++) h[m] = static_cast<float>(m * m);  // 0, 1, 4, ..., 100
  data().primary_colortable = 3;                                   // grey ramp: red of node n is n / 10
  gridscope_setcolorparms(kView);
  const float *t0r = view().colortable_red;
  const struct {
    double value;
    int mode;
    double expected;
  } cases[] = {{4.0, 1, 0.2}, {6.5, 1, 0.25}, {81.0, 1, 0.9}, {4.0, 0, 0.8}, {6.5, 0, 0.75}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.value);
    float r = -1;
    float g = -1;
    float b = -1;
    gridscope_getcolor_histogram(c.value, 0.0, 100.0, c.mode, 0, 0, 0, 1, 1, 1, t0r, t0r, t0r, h, &r, &g, &b);
    EXPECT_NEAR(r, c.expected, 1e-6);
  }
  // a value of the range in no bin takes the nearest end bin
  float shifted[11];
  // These boundaries run from 20 to 80, which leaves 5 and 95 inside the range 0 to 100 but
  // outside the bins.
  for (int m = 0; m <= 10; m++) shifted[m] = static_cast<float>(20 + 6 * m);
  float r = -1;
  float g = -1;
  float b = -1;
  gridscope_getcolor_histogram(5.0, 0.0, 100.0, 1, 0, 0, 0, 1, 1, 1, t0r, t0r, t0r, shifted, &r, &g, &b);
  EXPECT_NEAR(r, 0.0, 1e-6);
  gridscope_getcolor_histogram(95.0, 0.0, 100.0, 1, 0, 0, 0, 1, 1, 1, t0r, t0r, t0r, shifted, &r, &g, &b);
  EXPECT_NEAR(r, 1.0, 1e-6);
}

TEST_F(GridscopeColor, NodesColouredAndShadedByMode) {
  gstest::TestGrid g = gstest::tilted_plane(4, 4, 0, 0, 1, 1, 0.0, 0.0, 5.0);  // flat at 5
  ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
  data().primary_colortable = 0;
  data().primary_colortable_mode = 0;
  data().primary_colortable_min = 0.0;
  data().primary_colortable_max = 10.0;
  const struct {
    int shade_mode;
    Rgb expected;
  } cases[] = {
      {0, {0.804, 1.000, 0.635}},
      // flat node under light at elevation 5 degrees: intensity sin(5°) - 0.5
      {1, {0, 0, 0}},
      {2, {0.804, 1.000, 0.635}},  // no slope: intensity 0
      {3, {0.804, 1.000, 0.635}},  // no secondary value: unshaded
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shade_mode);
    data().primary_shade_mode = c.shade_mode;
    gridscope_setcolorparms(kView);
    // Clearing drops the coloured bit left by the row before, so the check of primary_stat_color
    // sees this call alone.
    gridscope_colorclear(kView);
    // Column 1, row 2 of a grid with 4 rows is node 1 * 4 + 2 = 6.
    gridscope_colorpoint(&view(), &data(), nullptr, 1, 2, 6);
    Rgb expected = c.expected;
    // The expected colour comes from gridscope_applyshade itself, so this row tests the intensity,
    // about 0.087 - 0.5 = -0.413, and not the shading formula.
    if (c.shade_mode == 1) {
      float r = 0.804f;
      float gg = 1.0f;
      float b = 0.635f;
      gridscope_applyshade(std::sin(5.0 * 3.14159265358979323846 / 180.0) - 0.5, &r, &gg, &b);
      expected = {r, gg, b};
    }
    expect_rgb({data().primary_r[6], data().primary_g[6], data().primary_b[6]}, expected, 1e-5);
    // Equality with the whole byte also shows that no other node among the first eight was marked.
    EXPECT_EQ(data().primary_stat_color[0], 1 << 6);
  }
}

}  // namespace

}  // namespace test_gridscope_color
