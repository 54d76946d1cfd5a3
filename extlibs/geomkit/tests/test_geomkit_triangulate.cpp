// Delaunay triangulation of a contour swath: orientation, empty
// circumcircles, neighbour links, triangle counts and the gap filter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "geomkit.h"
#include "sonarcore/qz_status.h"

namespace test_geomkit_triangulate {

namespace {

// Checks qz_triangulate on contour structures built from lists of points. Swath turns soundings
// given in metres into longitudes and latitudes around 45 degrees north and fills the pings; the
// tests then triangulate and read back the points, triangles and neighbour links. The expected
// geometry is worked out independently: local() gives both axes one scale, orient() and
// in_circle() test each triangle, and distinct_and_hull() supplies the numbers for the expected
// triangle count.
constexpr double kLat0 = 45.0;
constexpr double kDtr = 0.017453292519943295;

// Soundings with the same ping number become successive beams of that ping, in list order.
struct Sounding {
  int ping;
  double east, north, depth;  // metres from the origin
  bool flagged = false;
};

// A swath whose soundings lie at the given local positions.
struct Swath {
  // Set by qz_contour_init in the constructor and released by the destructor, so it must not be
  // used after the Swath goes out of scope.
  qz_contour_struct *s = nullptr;
  Swath(const std::vector<Sounding> &soundings, double scale) {
    int npings = 0, beams = 0;
    // The number of pings is the highest index plus one, so a ping left out of the list still
    // exists as an empty one and later pings keep their numbers.
    for (const Sounding &p : soundings) npings = std::max(npings, p.ping + 1);
    std::vector<int> count(npings, 0);
    for (const Sounding &p : soundings) beams = std::max(beams, ++count[p.ping]);
    int error = 0;
    // An empty list still asks for one ping and one beam, so the sizes passed are at least 1.
    EXPECT_EQ(qz_contour_init(0, &s, std::max(npings, 1), std::max(beams, 1), 1, 1, 0, 0, 0, 0, 1.0, 5.0, 0.0, 0.0,
                              0.0, 0.0, 0.0, 10, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0.0, nullptr,
                              nullptr, nullptr, nullptr, nullptr, &error),
              QZ_SUCCESS);
    s->npings = npings;
    s->triangle_scale = scale;
    for (const Sounding &p : soundings) {
      qz_contour_ping &ping = s->pings[p.ping];
      // beams_bath doubles as the next free beam: the fourth sounding of a ping goes to beam 3 and
      // leaves the count at 4.
      const int j = ping.beams_bath++;
      ping.beamflag[j] = p.flagged ? 1 : 0;
      ping.bath[j] = p.depth;
      // A degree of longitude shrinks with the cosine of the latitude: 10 m east is about 1.272e-4
      // degrees here, while 10 m north is about 0.899e-4. local() undoes the difference.
      ping.bathlon[j] = p.east / (111194.92664455873 * std::cos(kLat0 * kDtr));
      ping.bathlat[j] = kLat0 + p.north / 111194.92664455873;
    }
  }
  ~Swath() {
    int error = 0;
    qz_contour_deall(0, s, &error);
  }
};

// Positions of the points in the metric frame the checks use.
void local(const qz_contour_struct &s, int i, double &x, double &y) {
  // Both coordinates end up in degrees of latitude, not metres. Without the cosine, circles would
  // be stretched and the circumcircle test would reject correct triangles.
  x = s.x[i] * std::cos(kLat0 * kDtr);
  y = s.y[i] - kLat0;
}

// Twice the signed area of the triangle, positive when a, b, c run counter-clockwise.
double orient(const qz_contour_struct &s, int a, int b, int c) {
  double ax, ay, bx, by, cx, cy;
  local(s, a, ax, ay);
  local(s, b, bx, by);
  local(s, c, cx, cy);
  return (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
}

// Strictly inside the circumcircle of a counter-clockwise triangle, with a
// tolerance for the cocircular points of a regular grid.
bool in_circle(const qz_contour_struct &s, int a, int b, int c, int d) {
  double p[4][2];
  const int v[4] = {a, b, c, d};
  for (int k = 0; k < 4; ++k) local(s, v[k], p[k][0], p[k][1]);
  double m[3][3];
  double scale = 0.0;
  // Each row is a vertex relative to d, with its squared distance as third entry. For
  // counter-clockwise a, b, c the determinant is positive when d lies inside the circle and zero
  // when on it, as for the fourth corner of a rectangle.
  for (int k = 0; k < 3; ++k) {
    const double dx = p[k][0] - p[3][0], dy = p[k][1] - p[3][1];
    m[k][0] = dx;
    m[k][1] = dy;
    m[k][2] = dx * dx + dy * dy;
    scale = std::max(scale, m[k][2]);
  }
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // The determinant grows as the fourth power of length and scale as the second, so multiplying by
  // scale squared makes the tolerance independent of the size of the point set.
  return det > 1e-9 * scale * scale;
}

// Distinct positions and, of those, the ones on the convex hull's boundary.
std::pair<int, int> distinct_and_hull(const qz_contour_struct &s) {
  std::vector<std::pair<double, double>> pts;
  for (int i = 0; i < s.npts; ++i) {
    double x, y;
    local(s, i, x, y);
    pts.emplace_back(x, y);
  }
  // Sorting serves twice: unique() removes only adjacent equals, and the chain below needs the
  // points from left to right.
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  const int n = static_cast<int>(pts.size());
  if (n < 3) return {n, n};
  auto cross = [](auto o, auto a, auto b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  // Monotone chain keeping collinear boundary points.
  std::vector<std::pair<double, double>> hull(2 * n);
  int k = 0;
  // The cross product is in square degrees. For neighbouring points 5 m apart it is about 2e-9, so
  // this absorbs rounding on straight edges without hiding a real corner.
  const double eps = 1e-12;
  // The lower chain, left to right. A point is dropped only at a clockwise turn beyond eps, so
  // points along a straight side stay; the triangle count needs them.
  for (int i = 0; i < n; ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) < -eps) --k;
    hull[k++] = pts[i];
  }
  // The upper chain, right to left. The limit t keeps it from popping the end of the lower chain.
  for (int i = n - 2, t = k + 1; i >= 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) < -eps) --k;
    hull[k++] = pts[i];
  }
  // The last entry repeats the first and is left out. The set merges points visited by both
  // chains, as happens when all points lie on one line.
  std::set<std::pair<double, double>> on_hull(hull.begin(), hull.begin() + k - 1);
  return {n, static_cast<int>(on_hull.size())};
}

// Rows are pings going north and columns are beams centred on east 0. Missing pings are skipped
// but keep their place, leaving a gap in both numbers and distance.
std::vector<Sounding> grid(int pings, int beams, double spacing, std::set<int> missing = {}) {
  std::vector<Sounding> out;
  for (int i = 0; i < pings; ++i) {
    if (missing.count(i)) continue;
    for (int j = 0; j < beams; ++j) out.push_back({i, (j - beams / 2) * spacing, i * spacing, 100.0 + j});
  }
  return out;
}

struct Case {
  const char *name;
  std::vector<Sounding> soundings;
  bool expect_triangles;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  out.push_back({"regular swath", grid(12, 9, 5.0), true});
  {
    std::mt19937 g(11);
    std::uniform_real_distribution<double> u(-200.0, 200.0);
    std::vector<Sounding> r;
    for (int i = 0; i < 300; ++i) r.push_back({i / 20, u(g), u(g), 50.0 + u(g) / 10.0});
    out.push_back({"random", r, true});
  }
  {
    std::vector<Sounding> line;
    for (int i = 0; i < 10; ++i) line.push_back({0, i * 3.0, i * 1.5, 20.0});
    out.push_back({"one straight line", line, false});
  }
  {
    std::vector<Sounding> rep = grid(6, 5, 4.0);
    const size_t n = rep.size();
    // Each position now occurs twice with different depths: 60 points at 30 distinct places. The
    // flagged one, far off at 500 m, would enlarge the hull if it were counted.
    for (size_t i = 0; i < n; ++i) rep.push_back({rep[i].ping, rep[i].east, rep[i].north, rep[i].depth + 1.0});
    // A flagged sounding is not a point.
    rep.push_back({0, 500.0, 500.0, 10.0, true});
    out.push_back({"repeated positions", rep, true});
  }
  out.push_back({"three", {{0, 0, 0, 1}, {0, 10, 0, 2}, {0, 0, 10, 3}}, true});
  out.push_back({"two", {{0, 0, 0, 1}, {0, 10, 0, 2}}, false});
  out.push_back({"none", {}, false});
  return out;
}

TEST(GeomkitTriangulate, DelaunayPropertiesOverPointSets) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    Swath w(c.soundings, 0.0);
    // Starts at a value other than QZ_ERROR_NONE, so the check below shows that the call sets it.
    int error = -1;
    ASSERT_EQ(qz_triangulate(0, w.s, &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    const qz_contour_struct &s = *w.s;
    int good = 0;
    for (const Sounding &p : c.soundings) good += p.flagged ? 0 : 1;
    EXPECT_EQ(s.npts, good);
    EXPECT_EQ(s.ntri > 0, c.expect_triangles);
    const auto [n, h] = distinct_and_hull(s);
    if (c.expect_triangles) {
      // Euler's formula for n distinct points with h on the boundary. The regular swath has n = 12
      // * 9 = 108 and h = 38, so 216 - 2 - 38 = 176 triangles, two for each of its 11 * 8 cells.
      EXPECT_EQ(s.ntri, 2 * n - 2 - h);
    }
    for (int t = 0; t < s.ntri; ++t) {
      const int a = s.iv[0][t], b = s.iv[1][t], cc = s.iv[2][t];
      // Asserted first, because the checks below index the point arrays with these values.
      ASSERT_TRUE(a >= 0 && a < s.npts && b >= 0 && b < s.npts && cc >= 0 && cc < s.npts);
      EXPECT_GT(orient(s, a, b, cc), 0.0) << "triangle " << t << " is not counter-clockwise";
      for (int d = 0; d < s.npts; ++d) {
        if (d != a && d != b && d != cc) {
          ASSERT_FALSE(in_circle(s, a, b, cc, d)) << "point " << d << " in " << t;
        }
      }
      for (int k = 0; k < 3; ++k) {
        // ct holds the triangle across edge k and cs the number of that edge within it; both are
        // negative on the outer boundary. Edge k runs from vertex k to vertex (k + 1) % 3.
        const int u = s.ct[k][t];
        if (u < 0) {
          EXPECT_EQ(s.cs[k][t], -1);
          continue;
        }
        const int e = s.cs[k][t];
        ASSERT_TRUE(u < s.ntri && e >= 0 && e < 3);
        // The link must lead back: the neighbour's edge e names this triangle and this edge.
        EXPECT_EQ(s.ct[e][u], t);
        EXPECT_EQ(s.cs[e][u], k);
        // The same edge, walked the other way.
        EXPECT_EQ(s.iv[e][u], s.iv[(k + 1) % 3][t]);
        EXPECT_EQ(s.iv[(e + 1) % 3][u], s.iv[k][t]);
      }
    }
    for (int i = 0; i < s.npts; ++i) {
      // pingid and beamid trace a point to its source beam. Exact equality is meant, as the values
      // should arrive unchanged.
      EXPECT_EQ(s.x[i], s.pings[s.pingid[i]].bathlon[s.beamid[i]]);
      EXPECT_EQ(s.z[i], s.pings[s.pingid[i]].bath[s.beamid[i]]);
    }
  }
}

TEST(GeomkitTriangulate, ScaleDropsTrianglesAcrossAGapInThePings) {
  // Pings 5 to 9 are missing: 30 m between pings 4 and 10 against 5 m spacing.
  const std::vector<Sounding> soundings = grid(16, 7, 5.0, {5, 6, 7, 8, 9});
  for (double scale : {0.0, 3.0}) {
    SCOPED_TRACE(scale);
    Swath w(soundings, scale);
    int error = 0;
    ASSERT_EQ(qz_triangulate(0, w.s, &error), QZ_SUCCESS);
    int across = 0;
    for (int t = 0; t < w.s->ntri; ++t) {
      bool before = false, after = false;
      for (int k = 0; k < 3; ++k) {
        // The empty pings keep their numbers, so 4 and 10 are the rows on either side of the gap.
        const int ping = w.s->pingid[w.s->iv[k][t]];
        before |= ping <= 4;
        after |= ping >= 10;
      }
      across += before && after;
    }
    if (scale > 0.0) {
      EXPECT_EQ(across, 0);
    } else {
      // The run without the filter is the control: if no triangle spanned the gap here, finding
      // none at scale 3 would prove nothing.
      EXPECT_GT(across, 0);
    }
    // A filter that dropped everything would also leave none across the gap.
    EXPECT_GT(w.s->ntri, 0);
  }
}

// Good soundings of a damaged ping at no place (a NaN or infinite position
// or depth) are no points: the rest triangulate as they would alone.
TEST(GeomkitTriangulate, SoundingsAtNoPlaceAreNoPoints) {
  const std::vector<Sounding> good = grid(6, 5, 5.0);
  std::vector<Sounding> damaged = good;
  // The four sit in ping 6, which the good grid does not use, and are not flagged, so their values
  // alone must exclude them. The third has a valid position but no depth.
  damaged.push_back({6, NAN, 30.0, 100.0});
  damaged.push_back({6, 5.0, INFINITY, 100.0});
  damaged.push_back({6, 10.0, 30.0, NAN});
  damaged.push_back({6, -INFINITY, 30.0, 100.0});
  Swath alone(good, 0.0), with(damaged, 0.0);
  int error = 0;
  ASSERT_EQ(qz_triangulate(0, alone.s, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_triangulate(0, with.s, &error), QZ_SUCCESS) << error;
  EXPECT_EQ(with.s->npts, static_cast<int>(good.size()));
  EXPECT_EQ(with.s->ntri, alone.s->ntri);
  EXPECT_GT(with.s->ntri, 0);
  // The depth range must also ignore them, including the infinite positions whose depth is an
  // ordinary 100.
  EXPECT_EQ(with.s->bath_min, alone.s->bath_min);
  EXPECT_EQ(with.s->bath_max, alone.s->bath_max);
}

}  // namespace

}  // namespace test_geomkit_triangulate
