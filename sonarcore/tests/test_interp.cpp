// Linear interpolation with seams, and cubic splines, over 1-based tables.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace test_interp {

namespace {

// A node table numbered 1..n: element 0 is a sentinel that must never be read.
struct Table {
  // NaN carries through arithmetic, so a calculation that used element 0 would give NaN and fail
  // EXPECT_NEAR.
  std::vector<double> x{std::nan("")}, y{std::nan("")};
  Table(std::initializer_list<double> xs, std::initializer_list<double> ys) {
    x.insert(x.end(), xs);
    y.insert(y.end(), ys);
  }
  // Samples f at n equally spaced points, both ends included; n must be at least 2 because the
  // step divides by n - 1.
  Table(int n, double x0, double x1, const std::function<double(double)> &f) {
    for (int k = 0; k < n; ++k) {
      const double xv = x0 + (x1 - x0) * k / (n - 1);
      x.push_back(xv);
      y.push_back(f(xv));
    }
  }
  int n() const { return static_cast<int>(x.size()) - 1; }
};

using LinearFn = int (*)(int, const double *, const double *, int, double, double *, int *, int *);

struct LinearCase {
  const char *what;
  LinearFn fn;
  Table table;
  double x;
  double y;
  int i;
};

TEST(LinearInterp, ValuesAndSeams) {
  const Table line{{1, 2, 3}, {10, 20, 30}};
  // Longitudes and headings take the short way round: 179 to -179 is a step of 2, and a quarter of
  // the way from heading 10 to 350 is 10 - 5 = 5. A difference of exactly 180, as from 90 to 270,
  // is not turned round. Beyond the table the end value is returned, a longitude even unwrapped,
  // as with 190. Latitudes are cut at 90: 1.5 of the way over 0 to 2 gives 95, reported as 90.
  const LinearCase cases[] = {
      {"inside", qz_linear_interp, line, 2.5, 25, 2},
      {"inner node", qz_linear_interp, line, 2.0, 20, 2},
      {"before first", qz_linear_interp, line, 0.5, 10, 1},
      {"after last", qz_linear_interp, line, 4.0, 30, 3},
      {"lon across 180", qz_linear_interp_longitude, {{0, 2}, {179, -179}}, 1.0, -180, 1},
      {"lon 170 to 190", qz_linear_interp_longitude, {{0, 2}, {170, 190}}, 1.0, -180, 1},
      {"lon quarter across 180", qz_linear_interp_longitude, {{0, 4}, {178, -178}}, 1.0, 179, 1},
      {"lon eastward across 180", qz_linear_interp_longitude, {{0, 4}, {-178, 178}}, 1.0, -179, 1},
      {"lon end as stored", qz_linear_interp_longitude, {{0, 1}, {170, 190}}, 5.0, 190, 2},
      {"heading mid 350-10", qz_linear_interp_heading, {{0, 2}, {350, 10}}, 1.0, 0, 1},
      {"heading quarter 350-10", qz_linear_interp_heading, {{0, 4}, {350, 10}}, 1.0, 355, 1},
      {"heading mid 10-350", qz_linear_interp_heading, {{0, 2}, {10, 350}}, 1.0, 0, 1},
      {"heading quarter 10-350", qz_linear_interp_heading, {{0, 4}, {10, 350}}, 1.0, 5, 1},
      {"heading 90-270 not wrapped", qz_linear_interp_heading, {{0, 2}, {90, 270}}, 1.0, 180, 1},
      {"latitude inside", qz_linear_interp_latitude, {{0, 2}, {80, 100}}, 1.5, 90, 1},
      {"latitude end", qz_linear_interp_latitude, {{0, 2}, {80, 100}}, 3.0, 90, 2},
      {"latitude south end", qz_linear_interp_latitude, {{0, 2}, {-95, -80}}, -1.0, -90, 1},
  };
  for (const auto &c : cases) {
    double y = -999;
    int i = -1;
    int error = 12345;
    ASSERT_EQ(c.fn(0, c.table.x.data(), c.table.y.data(), c.table.n(), c.x, &y, &i, &error), 1) << c.what;
    EXPECT_NEAR(y, c.y, 1e-12) << c.what;
    EXPECT_EQ(i, c.i) << c.what;
    // The plain function resets the error on success; the other three leave it untouched.
    EXPECT_EQ(error, c.fn == qz_linear_interp ? QZ_ERROR_NONE : 12345) << c.what;
  }
}

TEST(LinearInterp, EmptyTableFails) {
  const Table none{{}, {}};
  for (LinearFn fn :
       {qz_linear_interp, qz_linear_interp_longitude, qz_linear_interp_latitude, qz_linear_interp_heading}) {
    // Marker values: a failed call must leave both outputs alone.
    double y = 7;
    int i = 8;
    int error = 0;
    EXPECT_EQ(fn(0, none.x.data(), none.y.data(), 0, 1.0, &y, &i, &error), 0);
    EXPECT_EQ(error, QZ_ERROR_NOT_ENOUGH_DATA);
    EXPECT_EQ(y, 7);
    EXPECT_EQ(i, 8);
  }
}

struct Spline {
  Table t;
  std::vector<double> y2;
  // t must stay declared before y2, whose size is read from the table already moved into t. EXPECT
  // is used because gtest's ASSERT macros cannot be used in a constructor.
  Spline(Table table, double yp1, double ypn) : t(std::move(table)), y2(t.x.size(), std::nan("")) {
    int error = 0;
    EXPECT_EQ(qz_spline_init(0, t.x.data(), t.y.data(), t.n(), yp1, ypn, y2.data(), &error), 1);
  }
  // The node index is optional; callers that want only the value leave i null.
  double at(double x, int *i = nullptr) const {
    double y = 0;
    int k = 0;
    int error = 0;
    EXPECT_EQ(qz_spline_interp(0, t.x.data(), t.y.data(), y2.data(), t.n(), x, &y, &k, &error), 1);
    if (i) *i = k;
    return y;
  }
};

// A cubic spline through n equally spaced nodes errs by at most
// 5/384 h^4 max|f''''| when its end conditions match the function.
double spline_bound(double h, double m4) {
  return 5.0 / 384.0 * std::pow(h, 4) * m4;
}

TEST(Spline, MatchesSmoothFunctions) {
  constexpr double pi = std::numbers::pi;
  const int n = 21;
  // sin on [0, pi] has zero curvature at both ends: natural ends fit it.
  const Spline natural(Table(n, 0.0, pi, [](double x) { return std::sin(x); }), QZ_SPLINE_NATURAL, QZ_SPLINE_NATURAL);
  // exp on [0, 1] with its true end slopes.
  const Spline clamped(Table(n, 0.0, 1.0, [](double x) { return std::exp(x); }), 1.0, std::exp(1.0));
  // The bound takes the largest fourth derivative, 1 for sin and e for exp on [0, 1]. For sin, h
  // is pi/20, about 0.157, which allows an error of about 7.9e-6.
  const double tol_sin = spline_bound(pi / (n - 1), 1.0);
  const double tol_exp = spline_bound(1.0 / (n - 1), std::exp(1.0));
  for (int k = 0; k <= 400; ++k) {
    const double s = k / 400.0;
    EXPECT_NEAR(natural.at(s * pi), std::sin(s * pi), tol_sin) << s;
    EXPECT_NEAR(clamped.at(s), std::exp(s), tol_exp) << s;
  }
  // Nodes are reproduced exactly enough, and the node index is 1-based.
  int i = 0;
  EXPECT_NEAR(natural.at(natural.t.x[5], &i), natural.t.y[5], 1e-14);
  EXPECT_EQ(i, 5);
  EXPECT_NEAR(natural.y2[1], 0.0, 1e-15);
  EXPECT_NEAR(natural.y2[n], 0.0, 1e-15);
  // Outside the table the end intervals extend.
  natural.at(-0.1, &i);
  EXPECT_EQ(i, 1);
  natural.at(4.0, &i);
  // The index names the lower node of the interval, so past the end it is n - 1, where the linear
  // functions return n.
  EXPECT_EQ(i, n - 1);
}

// Number of blocks the tracked allocator holds now, or -1 if the status call does not set it.
int live_allocations() {
  int nalloc = -1, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

TEST(Spline, StraightLineHasNoCurvature) {
  const int before = live_allocations();
  const Spline line(Table(7, -3.0, 3.0, [](double x) { return 2.0 * x - 1.0; }), QZ_SPLINE_NATURAL, QZ_SPLINE_NATURAL);
  for (int k = 1; k <= 7; ++k) EXPECT_NEAR(line.y2[k], 0.0, 1e-12);
  EXPECT_NEAR(line.at(0.37), -0.26, 1e-12);
  // Past the last node at 3 the end interval goes on as a straight line: 2 * 5 - 1 = 9.
  EXPECT_NEAR(line.at(5.0), 9.0, 1e-12);
  // The work array goes back to the tracked allocator.
  EXPECT_EQ(live_allocations(), before);
}

TEST(Spline, TooFewNodes) {
  const Table two{{0, 1}, {0, 1}};
  // The value 42 marks the array, so the check below sees whether the failed call wrote to it.
  std::vector<double> y2(3, 42.0);
  int error = 0;
  EXPECT_EQ(qz_spline_init(0, two.x.data(), two.y.data(), 2, QZ_SPLINE_NATURAL, QZ_SPLINE_NATURAL, y2.data(), &error),
            0);
  EXPECT_EQ(error, QZ_ERROR_NOT_ENOUGH_DATA);
  EXPECT_EQ(y2[1], 42.0);

  double y = 5;
  int i = 6;
  error = 0;
  EXPECT_EQ(qz_spline_interp(0, two.x.data(), two.y.data(), y2.data(), 0, 0.5, &y, &i, &error), 0);
  EXPECT_EQ(error, QZ_ERROR_NOT_ENOUGH_DATA);
  EXPECT_EQ(y, 5);

  // A single node is a constant.
  const Table one{{2}, {3}};
  // The 42 still in y2 has no effect here: with one node the result is its y, however far x is
  // from it.
  EXPECT_EQ(qz_spline_interp(0, one.x.data(), one.y.data(), y2.data(), 1, 9.0, &y, &i, &error), 1);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(i, 1);
}

}  // namespace

}  // namespace test_interp
