// Contouring through the plot callbacks: on a plane every vertex lies on a
// level and a triangle edge, on a bowl each level is one closed line, a
// move precedes every draw, pens stay in 0..9; ticks and labels.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "geomkit.h"
#include "sonarcore/qz_status.h"

namespace test_geomkit_contour {

namespace {

struct Call {
  char kind;  // 'p' plot, 'n' newpen, 's' plot_string
  double x, y;
  int code;
  std::string text;
};
std::vector<Call> g_calls;

void plot(double x, double y, int ipen) {
  g_calls.push_back({'p', x, y, ipen, {}});
}
void newpen(int icolor) {
  g_calls.push_back({'n', 0, 0, icolor, {}});
}
void setline(int) {}
void justify(double height, char *text, double *s) {
  const double n = static_cast<double>(std::string(text).size());
  s[0] = 0.0;
  s[1] = 0.185 * height * n;
  s[2] = s[3] = 0.37 * height * n;
}
void plot_string(double x, double y, double, double, char *label) {
  g_calls.push_back({'s', x, y, 0, label});
}

// A triangulated swath of pings x beams soundings 1e-4 degrees apart, depth
// from f(east index, north index).
struct Swath {
  qz_contour_struct *s = nullptr;
  Swath(int pings, int beams, const std::function<double(double, double)> &f, double contour_int, double color_int,
        double tick_int, double label_int) {
    int error = 0;
    EXPECT_EQ(qz_contour_init(0, &s, pings, beams, 1, 1, 0, 0, 0, 0, contour_int, color_int, tick_int, label_int,
                              2e-5, 1e-5, 0.0, 10, 0, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0.0, plot,
                              newpen, setline, justify, plot_string, &error),
              QZ_SUCCESS);
    s->npings = pings;
    for (int i = 0; i < pings; ++i) {
      qz_contour_ping &p = s->pings[i];
      p.beams_bath = beams;
      for (int j = 0; j < beams; ++j) {
        p.beamflag[j] = 0;
        p.bathlon[j] = 10.0 + j * 1e-4;
        p.bathlat[j] = 1.0 + i * 1e-4;
        p.bath[j] = f(j, i);
      }
    }
    EXPECT_EQ(qz_triangulate(0, s, &error), QZ_SUCCESS);
    EXPECT_GT(s->ntri, 0);
  }
  ~Swath() {
    int error = 0;
    qz_contour_deall(0, s, &error);
  }
};

void contour(qz_contour_struct *s) {
  g_calls.clear();
  int error = -1;
  ASSERT_EQ(qz_contour(0, s, &error), QZ_SUCCESS);
  EXPECT_EQ(error, QZ_ERROR_NONE);
}

// Splits the calls into polylines (a move then draws), each with its pen.
struct Line {
  int pen;
  std::vector<std::pair<double, double>> pts;
};
std::vector<Line> lines() {
  std::vector<Line> out;
  int pen = -1;
  for (const Call &c : g_calls) {
    if (c.kind == 'n') pen = c.code;
    if (c.kind != 'p') continue;
    if (c.code == 3) out.push_back({pen, {}});
    out.back().pts.emplace_back(c.x, c.y);
  }
  return out;
}

void expect_protocol() {
  bool moved = false, pen = false;
  for (const Call &c : g_calls) {
    if (c.kind == 'n') {
      pen = true;
      EXPECT_GE(c.code, 0);
      EXPECT_LE(c.code, 9);
    }
    if (c.kind == 'p') {
      ASSERT_TRUE(c.code == 2 || c.code == 3) << c.code;
      if (c.code == 3) moved = true;
      ASSERT_TRUE(moved) << "draw before any move";
      ASSERT_TRUE(pen) << "plot before any pen";
    }
  }
}

// True when (x, y) lies on a triangle edge whose ends straddle `level`, at
// the point where the edge's depth equals the level.
bool on_edge_at_level(const qz_contour_struct &s, double x, double y, double level) {
  for (int t = 0; t < s.ntri; ++t)
    for (int k = 0; k < 3; ++k) {
      const int a = s.iv[k][t], b = s.iv[(k + 1) % 3][t];
      if ((s.z[a] >= level) == (s.z[b] >= level)) continue;
      const double ex = s.x[b] - s.x[a], ey = s.y[b] - s.y[a];
      const double f = ((x - s.x[a]) * ex + (y - s.y[a]) * ey) / (ex * ex + ey * ey);
      const double px = s.x[a] + f * ex, py = s.y[a] + f * ey;
      if (f < -1e-9 || f > 1 + 1e-9 || std::hypot(px - x, py - y) > 1e-12) continue;
      if (std::fabs(s.z[a] + f * (s.z[b] - s.z[a]) - level) < 1e-6) return true;
    }
  return false;
}

TEST(GeomkitContour, PlaneVerticesLieOnLevelsAndEdges) {
  // Depth rises 0.7 m per beam and 0.3 m per ping.
  Swath w(10, 12, [](double e, double n) { return -20.0 + 0.7 * e + 0.3 * n; }, 1.0, 2.0, 0.0, 0.0);
  contour(w.s);
  expect_protocol();
  const std::vector<Line> ls = lines();
  ASSERT_FALSE(ls.empty());
  // Depths run from -20 (one corner, touching level -20 only) to -9.6:
  // levels -19 to -10 cross, one line each.
  EXPECT_EQ(ls.size(), 10u);
  for (const Line &l : ls) {
    ASSERT_GE(l.pts.size(), 2u);
    // The level of a line: the depth at its first point.
    double level = NAN;
    for (double lv = -19.0; lv <= -10.0; lv += 1.0)
      if (on_edge_at_level(*w.s, l.pts[0].first, l.pts[0].second, lv)) level = lv;
    ASSERT_FALSE(std::isnan(level));
    const long want_pen = ((static_cast<long>(std::trunc(level / 2.0)) % 10) + 10) % 10;
    EXPECT_EQ(l.pen, want_pen) << level;
    for (const auto &[x, y] : l.pts) EXPECT_TRUE(on_edge_at_level(*w.s, x, y, level)) << x << " " << y;
  }
}

TEST(GeomkitContour, BowlLevelsAreClosedLines) {
  // Flat beyond radius sqrt(90) nodes, so levels 20 to 80 close inside the grid.
  Swath w(
      21, 21, [](double e, double n) { return std::fmin((e - 10) * (e - 10) + (n - 10) * (n - 10), 90.0); }, 20.0,
      20.0, 0.0, 0.0);
  contour(w.s);
  expect_protocol();
  const std::vector<Line> ls = lines();
  EXPECT_EQ(ls.size(), 4u);
  std::map<int, int> per_pen;
  int closed = 0;
  for (const Line &l : ls) {
    ++per_pen[l.pen];
    if (l.pts.front() == l.pts.back()) ++closed;
  }
  EXPECT_EQ(closed, 4);
  for (int pen = 1; pen <= 4; ++pen) EXPECT_EQ(per_pen[pen], 1) << pen;
}

TEST(GeomkitContour, TicksAndLabelsAlongTheLines) {
  Swath w(10, 12, [](double e, double n) { return -20.0 + 0.7 * e + 0.3 * n; }, 5.0, 5.0, 5.0, 20.0);
  contour(w.s);
  expect_protocol();
  int labels = 0;
  for (const Call &c : g_calls)
    if (c.kind == 's') {
      ++labels;
      EXPECT_TRUE(c.text == "-20" || c.text == "-15" || c.text == "-10") << c.text;
    }
  EXPECT_GT(labels, 0);
  // Ticks add draws off the levels: more draws than the plain contours.
  Swath plain(10, 12, [](double e, double n) { return -20.0 + 0.7 * e + 0.3 * n; }, 5.0, 5.0, 0.0, 0.0);
  const size_t with_ticks = g_calls.size();
  contour(plain.s);
  EXPECT_GT(with_ticks, g_calls.size());
}

TEST(GeomkitContour, NothingToDrawAndNullSwath) {
  int error = 0;
  EXPECT_EQ(qz_contour_deall(0, nullptr, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_contour(0, nullptr, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  // A tiny interval over a deep range is refused, not looped over.
  Swath w(3, 3, [](double e, double n) { return 1000.0 * (e + n); }, 1e-6, 1.0, 0.0, 0.0);
  g_calls.clear();
  EXPECT_EQ(qz_contour(0, w.s, &error), QZ_FAILURE);
  EXPECT_TRUE(g_calls.empty());
  // So are levels too far out for a unit step to reach the next (depths
  // moved by a damaged offset), whose steps would never end.
  for (const double offset : {1e17, -1e17, 1e300}) {
    SCOPED_TRACE(offset);
    Swath far(
        3, 3, [&](double e, double n) { return offset + 1000.0 * (e + n); }, 1.0, 1.0, 0.0, 0.0);
    g_calls.clear();
    auto done = std::async(std::launch::async, [&] { return qz_contour(0, far.s, &error); });
    if (done.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
      ADD_FAILURE() << "contouring does not end";
      std::fflush(stdout);
      std::_Exit(1);
    }
    EXPECT_EQ(done.get(), QZ_FAILURE);
    EXPECT_TRUE(g_calls.empty());
  }
}

}  // namespace

}  // namespace test_geomkit_contour
