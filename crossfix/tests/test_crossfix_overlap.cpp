// Crossing overlap percentage, overlap bounds and focus point.
#include <gtest/gtest.h>

#include <vector>

#include "crossfix/crossfix_io.h"
#include "sonarcore/qz_status.h"

namespace test_crossfix_overlap {

namespace {

constexpr int kDim = CRFX_MASK_DIM;

// A section over [lon0, lon0 + size] x [lat0, lat0 + size]: cells of a
// 25th of size (0.001 degrees by default), the given cells covered.
crfx_section section(double lon0, double lat0, const std::vector<std::pair<int, int>> &cells, double size = 0.025) {
  crfx_section s{};
  s.lonmin = lon0;
  s.lonmax = lon0 + size;
  s.latmin = lat0;
  s.latmax = lat0 + size;
  for (auto [i, j] : cells) s.coverage[i + kDim * j] = 1;
  s.num_snav = 1;
  s.snav_lon[0] = lon0 + 0.0125;
  s.snav_lat[0] = lat0 + 0.0125;
  return s;
}

std::vector<std::pair<int, int>> block(int i0, int i1, int j0, int j1) {
  std::vector<std::pair<int, int>> out;
  for (int i = i0; i <= i1; ++i)
    for (int j = j0; j <= j1; ++j) out.emplace_back(i, j);
  return out;
}

struct Two {
  crfx_project p{};
  Two(const crfx_section &a, const crfx_section &b) {
    crossfix_project_reset(p);
    p.num_files = p.num_files_alloc = 2;
    p.files.assign(2, crfx_file{});
    p.files[0].sections = {a};
    p.files[1].sections = {b};
    p.files[0].num_sections = p.files[1].num_sections = 1;
    p.num_crossings = p.num_crossings_alloc = 1;
    p.crossings.assign(1, crfx_crossing{});
    p.crossings[0].file_id_2 = 1;
    p.mtodeglon = 1.0 / 70000.0;
    p.mtodeglat = 1.0 / 111000.0;
  }
  int overlap() {
    int error = 0;
    EXPECT_EQ(crossfix_crossing_overlap(0, &p, 0, &error), QZ_SUCCESS);
    return p.crossings[0].overlap;
  }
};

TEST(CrossfixOverlap, Percentages) {
  struct Case {
    const char *name;
    crfx_section a, b;
    int overlap;
  };
  const auto all = block(0, 24, 0, 24);
  const std::vector<Case> cases = {
      {"identical", section(10, 50, all), section(10, 50, all), 100},
      {"disjoint", section(10, 50, block(0, 4, 0, 4)), section(10, 50, block(10, 14, 10, 14)), 1},
      {"empty mask", section(10, 50, {}), section(10, 50, all), 1},
      // The second section's cells start where the first's end: touching only.
      {"touching", section(10, 50, block(0, 24, 0, 24)), section(10.025, 50, block(0, 24, 0, 24)), 1},
      // Half of the first section's cells over a quarter of the second's.
      {"partial", section(10, 50, block(0, 9, 0, 9)), section(10, 50, block(0, 9, 0, 19)), 75},
      // Cells of half the size inside the first's columns and rows 10-22
      // and 0-12: 169 of its cells, all of the second's.
      {"smaller inside", section(10, 50, all), section(10.01025, 50.00025, all, 0.0125), 63},
      {"larger around", section(10.01025, 50.00025, all, 0.0125), section(10, 50, all), 63},
      // The second's west half reaches only the first's columns 10-16.
      {"smaller half inside", section(10, 50, all), section(10.01025, 50.00025, block(0, 12, 0, 24), 0.0125), 57},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Two t(c.a, c.b);
    EXPECT_EQ(t.overlap(), c.overlap);
  }
}

TEST(CrossfixOverlap, ShiftByTheMiddleNavOffsets) {
  // The second section lies 0.005 degrees east; its middle nav point's
  // offset of -0.005 puts it back over the first.
  crfx_section a = section(10, 50, block(0, 24, 0, 24)), b = section(10.005, 50, block(0, 24, 0, 24));
  Two apart(a, b);
  const int unshifted = apart.overlap();
  b.snav_lon_offset[0] = -0.005;
  Two back(a, b);
  EXPECT_EQ(back.overlap(), 100);
  EXPECT_LT(unshifted, 100);
}

TEST(CrossfixOverlap, BoundsOfTheOverlappingCells) {
  Two t(section(10, 50, block(0, 4, 0, 4)), section(10, 50, block(2, 9, 3, 9)));
  int error = 0;
  double w = -1, e = -1, s = -1, n = -1;
  EXPECT_EQ(crossfix_crossing_overlapbounds(0, &t.p, 0, 0.0, 0.0, &w, &e, &s, &n, &error), QZ_SUCCESS);
  EXPECT_NEAR(w, 10.002, 1e-12);
  EXPECT_NEAR(e, 10.005, 1e-12);
  EXPECT_NEAR(s, 50.003, 1e-12);
  EXPECT_NEAR(n, 50.005, 1e-12);
  // Shifted so the cells only touch: the bounds are left as they were.
  w = e = s = n = -7;
  EXPECT_EQ(crossfix_crossing_overlapbounds(0, &t.p, 0, 0.003, 0.0, &w, &e, &s, &n, &error), QZ_SUCCESS);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(n, -7);
}

TEST(CrossfixOverlap, FocusPoint) {
  crfx_section a = section(10, 50, {}), b = section(10, 50, {});
  // Two points each; pairs (0,0) and (1,1) are exactly as close (binary
  // fractions): the first wins.
  a.num_snav = b.num_snav = 2;
  a.snav_lon[0] = 10.0;
  a.snav_lon[1] = 10.0078125;
  b.snav_lon[0] = 10.0009765625;
  b.snav_lon[1] = 10.0087890625;
  a.snav_lat[0] = a.snav_lat[1] = b.snav_lat[0] = b.snav_lat[1] = 50.0;
  Two t(a, b);
  int error = 0;
  double lon = 0, lat = 0;
  EXPECT_EQ(crossfix_crossing_focuspoint(0, &t.p, 0, 0.0, 0.0, &lon, &lat, &error), QZ_SUCCESS);
  EXPECT_EQ(lon, (10.0 + 10.0009765625) * 0.5);
  // An offset moving the second section east makes pair (1, 0) the closest;
  // the focus is the midpoint at the recorded positions.
  EXPECT_EQ(crossfix_crossing_focuspoint(0, &t.p, 0, 0.0068359375, 0.0, &lon, &lat, &error), QZ_SUCCESS);
  EXPECT_EQ(lon, (10.0078125 + 10.0009765625) * 0.5);
  // One nav point each: the midpoint whatever the offset.
  Two one(section(10, 50, {}), section(10.02, 50.01, {}));
  EXPECT_EQ(crossfix_crossing_focuspoint(0, &one.p, 0, 5.0, -3.0, &lon, &lat, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(lon, (10.0125 + 10.0325) * 0.5);
  EXPECT_DOUBLE_EQ(lat, (50.0125 + 50.0225) * 0.5);
}

}  // namespace

}  // namespace test_crossfix_overlap
