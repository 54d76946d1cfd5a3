// Contours of a triangulated swath, drawn through the plot callbacks.
#include <cmath>
#include <cstdio>
#include <vector>

#include "geomkit.h"
#include "geomkit_internal.hpp"
#include "sonarcore/qz_status.h"

namespace {

constexpr double kRtd = 57.29577951308232;
// More levels than this means an interval far too small for the depths.
constexpr long kMaxLevels = 100000;

struct Point {
  double x, y;
};

class Contourer {
 public:
  explicit Contourer(const qz_contour_struct &s) : s_(s), frame_(s.x[0], s.y[0]), visited_(s.ntri, 0) {}

  void level(double value, int pen) {
    level_ = value;
    pen_ = pen;
    pen_set_ = false;
    std::fill(visited_.begin(), visited_.end(), 0);
    // Open lines start on the boundary; what is left are closed loops.
    for (int t = 0; t < s_.ntri; ++t) {
      if (visited_[t] || !crossed(t)) continue;
      for (int k = 0; k < 3; ++k)
        if (s_.ct[k][t] < 0 && crosses(t, k)) {
          trace(t, k, false);
          break;
        }
    }
    for (int t = 0; t < s_.ntri; ++t) {
      if (visited_[t] || !crossed(t)) continue;
      for (int k = 0; k < 3; ++k)
        if (crosses(t, k)) {
          trace(t, k, true);
          break;
        }
    }
  }

 private:
  bool above(int v) const { return s_.z[v] >= level_; }
  int vertex(int t, int k) const { return s_.iv[k][t]; }
  bool crosses(int t, int k) const { return above(vertex(t, k)) != above(vertex(t, (k + 1) % 3)); }
  bool crossed(int t) const { return crosses(t, 0) || crosses(t, 1) || crosses(t, 2); }

  // Where the level cuts edge k of triangle t: computed from the lower
  // point index, so both triangles of an edge give the same point.
  Point cut(int t, int k) const {
    int a = vertex(t, k), b = vertex(t, (k + 1) % 3);
    if (a > b) std::swap(a, b);
    const double f = (level_ - s_.z[a]) / (s_.z[b] - s_.z[a]);
    return {s_.x[a] + f * (s_.x[b] - s_.x[a]), s_.y[a] + f * (s_.y[b] - s_.y[a])};
  }

  // Follows the level from edge `entry` of triangle t through the
  // neighbours until the boundary or back to the start.
  void trace(int t, int entry, bool closed) {
    line_.clear();
    deeper_.clear();
    line_.push_back(cut(t, entry));
    const int start = t;
    while (t >= 0 && !visited_[t]) {
      visited_[t] = 1;
      int exit = -1;
      for (int k = 0; k < 3; ++k)
        if (k != entry && crosses(t, k)) exit = k;
      if (exit < 0) break;
      line_.push_back(cut(t, exit));
      // The deeper side of this piece, for the ticks: a vertex below the level.
      const Point &p0 = line_[line_.size() - 2], &p1 = line_.back();
      int deep = vertex(t, 0);
      for (int k = 0; k < 3; ++k)
        if (above(vertex(t, k))) deep = vertex(t, k);
      deeper_.push_back((p1.x - p0.x) * (s_.y[deep] - p0.y) - (p1.y - p0.y) * (s_.x[deep] - p0.x) > 0.0 ? 1 : -1);
      const int next = s_.ct[exit][t];
      entry = s_.cs[exit][t];
      t = next;
      if (closed && t == start) break;
    }
    draw();
  }

  void draw() {
    if (line_.size() < 2 || s_.plot == nullptr) return;
    if (!pen_set_ && s_.newpen != nullptr) s_.newpen(pen_);
    pen_set_ = true;
    s_.plot(line_[0].x, line_[0].y, 3);
    double travelled = 0.0, next_tick = s_.tick_int, next_label = s_.label_int;
    for (size_t i = 1; i < line_.size(); ++i) {
      const Point &p0 = line_[i - 1], &p = line_[i];
      s_.plot(p.x, p.y, 2);
      double x0, y0, x1, y1;
      frame_.to_metres(p0.x, p0.y, x0, y0);
      frame_.to_metres(p.x, p.y, x1, y1);
      travelled += std::hypot(x1 - x0, y1 - y0);
      const double dx = p.x - p0.x, dy = p.y - p0.y, len = std::hypot(dx, dy);
      if (len <= 0.0) continue;
      if (s_.tick_int > 0.0 && s_.tick_len > 0.0 && travelled >= next_tick) {
        // A short stroke toward the deeper side.
        const double side = deeper_[i - 1];
        s_.plot(p.x - side * dy / len * s_.tick_len, p.y + side * dx / len * s_.tick_len, 2);
        s_.plot(p.x, p.y, 3);
        while (next_tick <= travelled) next_tick += s_.tick_int;
      }
      if (s_.label_int > 0.0 && s_.label_hgt > 0.0 && s_.plot_string != nullptr && travelled >= next_label) {
        char text[64];
        std::snprintf(text, sizeof text, "%g", level_);
        double just[4] = {0.0, 0.0, 0.0, 0.0};
        if (s_.justify_string != nullptr) s_.justify_string(s_.label_hgt, text, just);
        const double angle = std::atan2(dy, dx) * kRtd;
        s_.plot_string(p.x - just[1] * dx / len, p.y - just[1] * dy / len, s_.label_hgt, angle, text);
        s_.plot(p.x, p.y, 3);
        while (next_label <= travelled) next_label += s_.label_int;
      }
    }
  }

  const qz_contour_struct &s_;
  geomkit::LocalFrame frame_;
  std::vector<char> visited_;
  std::vector<Point> line_;
  std::vector<int> deeper_;
  double level_ = 0.0;
  int pen_ = 0;
  bool pen_set_ = false;
};

}  // namespace

extern "C" int qz_contour(int verbose, qz_contour_struct *s, int *error) {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (s == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  if (!s->plot_contours || s->ntri <= 0 || s->npts <= 0 || !(s->contour_int > 0.0)) return QZ_SUCCESS;
  double zmin = s->z[0], zmax = s->z[0];
  for (int i = 1; i < s->npts; ++i) {
    zmin = std::fmin(zmin, s->z[i]);
    zmax = std::fmax(zmax, s->z[i]);
  }
  const double kfirst = std::ceil(zmin / s->contour_int), klast = std::floor(zmax / s->contour_int);
  // Past 2^53 a level and the next are one double, and the steps would never end.
  if (!(klast - kfirst < kMaxLevels) || !(std::fabs(kfirst) < 0x1p53 && std::fabs(klast) < 0x1p53)) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  Contourer c(*s);
  for (double k = kfirst; k <= klast; k += 1.0) {
    const double level = k * s->contour_int;
    long pen = 0;
    if (s->color_int > 0.0) {
      const double q = std::trunc(level / s->color_int);
      pen = std::fabs(q) < 1e15 ? static_cast<long>(q) % 10 : 0;
      if (pen < 0) pen += 10;
    }
    c.level(level, static_cast<int>(pen));
  }
  return QZ_SUCCESS;
}
