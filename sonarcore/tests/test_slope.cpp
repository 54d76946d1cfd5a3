// Cross-track depth and slope model and the point-in-quadrilateral test.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <utility>
#include <vector>

#include "sonarcore/process/bathyslope.h"
#include "sonarcore/qz_slope.h"
#include "sonarcore/qz_status.h"

namespace test_slope {

namespace {

constexpr char kGood = 0x00;
constexpr char kNull = 0x01;
constexpr char kManual = 0x05;

// One ping's beams and the profiles built from them.
struct Ping {
  Ping(std::vector<char> f, std::vector<double> b, std::vector<double> a)
      : flag(std::move(f)), bath(std::move(b)), across(std::move(a)) {}

  std::vector<char> flag;
  std::vector<double> bath, across;

  int ndepths = -1, nslopes = -1, error = 12345;
  std::vector<double> depths, depthx, slopes, slopex;

  int build(int nsmooth, bool block_average = false) {
    const size_t n = flag.size();
    depths.assign(n, NAN);
    depthx.assign(n, NAN);
    slopes.assign(n + 1, NAN);
    slopex.assign(n + 1, NAN);
    std::vector<double> work(n, NAN);
    auto *builder = block_average ? qz_pr_set_bathyslopenew : qz_pr_set_bathyslope;
    return builder(0, nsmooth, static_cast<int>(n), flag.data(), bath.data(), across.data(), &ndepths, depths.data(),
                   depthx.data(), &nslopes, slopes.data(), slopex.data(), work.data(), &error);
  }
};

TEST(BathySlope, FillsGapsAndExtendsEnds) {
  Ping p{{kNull, kGood, kManual, kNull, kGood, kGood, kNull}, {0, 100, 0, 0, 130, 140, 0}, {0, -30, 0, 0, 0, 10, 0}};
  ASSERT_EQ(p.build(0), 1);
  EXPECT_EQ(p.error, 12345);  // untouched
  EXPECT_EQ(p.ndepths, 7);
  const std::vector<double> depth{100, 100, 110, 120, 130, 140, 140};
  const std::vector<double> across{-40, -30, -20, -10, 0, 10, 20};  // mean spacing 10 m
  for (int i = 0; i < 7; i++) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(p.depths[i], depth[i], 1e-12);
    EXPECT_NEAR(p.depthx[i], across[i], 1e-12);
  }
  EXPECT_EQ(p.nslopes, 8);
  EXPECT_EQ(p.slopes[0], 0.0);
  EXPECT_EQ(p.slopex[0], -40.0);
  EXPECT_NEAR(p.slopes[1], 0.0, 1e-12);
  EXPECT_NEAR(p.slopes[3], 1.0, 1e-12);
  EXPECT_NEAR(p.slopex[3], -15.0, 1e-12);
  EXPECT_EQ(p.slopes[7], 0.0);
  EXPECT_EQ(p.slopex[7], 20.0);
}

TEST(BathySlope, SpecialPings) {
  // Beams 0 and 4 usable: the gap is filled linearly.
  Ping gap{{kGood, kNull, kNull, kNull, kGood}, {100, 0, 0, 0, 120}, {-20, 0, 0, 0, 20}};
  gap.build(0);
  EXPECT_DOUBLE_EQ(gap.depths[1], 105);
  EXPECT_DOUBLE_EQ(gap.depths[2], 110);
  EXPECT_DOUBLE_EQ(gap.depths[3], 115);

  // Nothing usable: no profile, slopes untouched.
  Ping none{{kNull, kManual}, {50, 60}, {1, 2}};
  EXPECT_EQ(none.build(2), 1);
  EXPECT_EQ(none.ndepths, 0);
  EXPECT_EQ(none.nslopes, -1);
  EXPECT_EQ(none.depths[0], 0.0);
  EXPECT_TRUE(std::isnan(none.slopes[0]));

  // A single usable beam: flat at its depth, 1 m steps from it.
  Ping one{{kNull, kGood, kNull, kNull}, {0, 42, 0, 0}, {0, 5, 0, 0}};
  one.build(3);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(one.depths[i], 42.0);
    EXPECT_EQ(one.depthx[i], 4.0 + i);
  }

  // Beams at the same cross-track distance give slope 0, not a division by zero.
  Ping stacked{{kGood, kGood, kGood}, {10, 20, 30}, {0, 0, 5}};
  stacked.build(0);
  EXPECT_EQ(stacked.slopes[1], 0.0);
  EXPECT_DOUBLE_EQ(stacked.slopes[2], 2.0);
}

TEST(BathySlope, Smoothing) {
  Ping p{{kNull, kGood, kGood, kGood, kGood, kGood}, {0, 10, 20, 60, 20, 10}, {0, 1, 2, 3, 4, 5}};
  p.build(1);
  // Three-point means of the unsmoothed depths, windows cut at the usable range.
  const std::vector<double> expect{15, 15, 30, 100.0 / 3, 30, 15};
  for (int i = 0; i < 6; i++) EXPECT_NEAR(p.depths[i], expect[i], 1e-12) << i;
  EXPECT_EQ(p.depthx[3], 3.0);  // distances are not smoothed
}

// A window or block wider than the ping, up to the largest int a careless
// caller passes, gives what one as wide as the ping gives.
TEST(BathySlope, WindowWiderThanThePing) {
  for (const bool block_average : {false, true}) {
    Ping ref{{kNull, kGood, kGood, kGood, kGood, kGood}, {0, 10, 20, 60, 20, 10}, {0, 1, 2, 3, 4, 5}};
    ASSERT_EQ(ref.build(6, block_average), 1);
    for (const int nsmooth : {7, 1 << 30, INT_MAX - 1, INT_MAX}) {
      Ping p = ref;
      ASSERT_EQ(p.build(nsmooth, block_average), 1) << nsmooth;
      EXPECT_EQ(p.ndepths, ref.ndepths) << nsmooth;
      for (int i = 0; i < ref.ndepths; i++) EXPECT_EQ(p.depths[i], ref.depths[i]) << nsmooth << " " << i;
    }
  }
}

TEST(BathySlope, BlockAveraging) {
  Ping p{{kGood, kGood, kNull, kNull, kGood, kNull, kGood}, {10, 20, 0, 0, 40, 0, 70}, {0, 2, 0, 0, 6, 0, 9}};
  ASSERT_EQ(p.build(2, true), 1);
  // Blocks {0,1} {2,3} {4,5} {6}: the empty block adds no point.
  ASSERT_EQ(p.ndepths, 3);
  EXPECT_DOUBLE_EQ(p.depths[0], 15);
  EXPECT_DOUBLE_EQ(p.depthx[0], 1);
  EXPECT_DOUBLE_EQ(p.depths[1], 40);
  EXPECT_DOUBLE_EQ(p.depths[2], 70);
  EXPECT_EQ(p.nslopes, 4);
  EXPECT_DOUBLE_EQ(p.slopes[1], 5.0);
  EXPECT_DOUBLE_EQ(p.slopex[1], 3.5);
  EXPECT_DOUBLE_EQ(p.slopes[2], 10.0);
  EXPECT_EQ(p.slopes[3], 0.0);
  EXPECT_EQ(p.slopex[3], 9.0);

  // A block size of 0 is taken as 1 rather than looping for ever.
  ASSERT_EQ(p.build(0, true), 1);
  EXPECT_EQ(p.ndepths, 4);
}

TEST(BathySlope, LookUp) {
  const double depths[] = {100, 110, 130};
  const double depthx[] = {-10, 0, 10};
  const double slopes[] = {0, 1, 2, 0};
  const double slopex[] = {-10, -5, 5, 10};
  struct Case {
    double at;
    int status;
    double depth, slope;
  };
  constexpr Case cases[] = {
      {0, 1, 110, 1.5}, {-10, 1, 100, 0}, {5, 1, 120, 2}, {-11, 1, 100, 0}, {10.5, 1, 130, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.at);
    double depth = -1, slope = -1;
    int error = 777;
    EXPECT_EQ(qz_pr_get_bathyslope(0, 3, depths, depthx, 4, slopes, slopex, c.at, &depth, &slope, &error), c.status);
    EXPECT_DOUBLE_EQ(depth, c.depth);
    EXPECT_DOUBLE_EQ(slope, c.slope);
  }
  double depth = -1, slope = -1;
  int error = 0;
  EXPECT_EQ(qz_pr_get_bathyslope(0, 1, depths, depthx, 2, slopes, slopex, 0, &depth, &slope, &error), 0);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
  EXPECT_EQ(depth, 0.0);
  // Two points at one distance: no division by zero.
  const double samex[] = {3, 3};
  EXPECT_EQ(qz_pr_get_bathyslope(0, 2, depths, samex, 3, slopes, slopex, 3, &depth, &slope, &error), 1);
  EXPECT_EQ(depth, 100.0);
  EXPECT_FALSE(std::isnan(slope));
}

TEST(PointInQuad, InsideOutsideAndBoundary) {
  struct Quad {
    const char *name;
    double x[4], y[4];
  };
  const Quad square{"square", {0, 1, 1, 0}, {0, 0, 1, 1}};
  const Quad clockwise{"clockwise square", {0, 0, 1, 1}, {0, 1, 1, 0}};
  // Arrowhead with its reflex corner at (1, 2).
  const Quad dart{"dart", {0, 4, 0, 1}, {0, 2, 4, 2}};
  struct Case {
    const Quad &q;
    double px, py;
    int inside;
  };
  const Case cases[] = {
      {square, 0.5, 0.5, 1},    {square, 2, 0.5, 0},  {square, 2, 2, 0},  // outside two adjacent edges
      {square, -1, -1, 0},      {square, 0.5, 0, 0},                      // on an edge
      {square, 1, 0.5, 0},      {square, 1, 1, 0},                        // corner
      {square, 0, 0, 0},        {square, 1.5, 0, 0},                      // on an edge's line, beyond the edge
      {clockwise, 0.5, 0.5, 1}, {clockwise, 2, 2, 0}, {clockwise, 0, 1, 0},
      {dart, 2, 2, 1},          {dart, 3, 2, 1},      {dart, 0.5, 2, 0},  // in the notch
      {dart, 1, 2, 0},          {dart, 2, 1, 0},                          // reflex corner; on an edge
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.q.name << " (" << c.px << ", " << c.py << ")");
    int error = 999;
    EXPECT_EQ(qz_pr_point_in_quad(0, c.px, c.py, c.q.x, c.q.y, &error), c.inside);
    EXPECT_EQ(error, 999);
  }
}

}  // namespace

}  // namespace test_slope
