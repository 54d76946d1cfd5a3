// Draping of line segments on the primary grid: a straight segment becomes
// a chain of points on the surface, sampled along a great circle on the
// spheroid display and at the grid-line crossings on every other display.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gridscope/gridscope_grid.h"
#include "gridscope_internal.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

// The view-dependent coordinates of a per-view point and of one view's slot
// of a shared point.
double &xg(gridscope_point &p, size_t) { return p.xgrid; }
double &yg(gridscope_point &p, size_t) { return p.ygrid; }
double &xd(gridscope_point &p, size_t) { return p.xdisplay; }
double &yd(gridscope_point &p, size_t) { return p.ydisplay; }
double &zd(gridscope_point &p, size_t) { return p.zdisplay; }
double &xg(gridscope_pointw &p, size_t v) { return p.xgrid[v]; }
double &yg(gridscope_pointw &p, size_t v) { return p.ygrid[v]; }
double &xd(gridscope_pointw &p, size_t v) { return p.xdisplay[v]; }
double &yd(gridscope_pointw &p, size_t v) { return p.ydisplay[v]; }
double &zd(gridscope_pointw &p, size_t v) { return p.zdisplay[v]; }

template <typename Point>
void copy_grid_part(Point &to, Point &from, size_t v) {
  xg(to, v) = xg(from, v);
  yg(to, v) = yg(from, v);
  to.zdata = from.zdata;
}

// Raises a draped point 0.01 display units over the surface it lies on.
template <typename Point>
void lift(const gridscope_view &view, Point &p, size_t v) {
  if (view.data.display_projection_mode == 3 && view.sphere_refx == 0.0 && view.sphere_refy == 0.0 &&
      view.sphere_refz == 0.0) {
    const double factor = 1.0 + 0.01 / (view.scale * GSC_RADIUS);
    xd(p, v) *= factor;
    yd(p, v) *= factor;
    zd(p, v) *= factor;
  } else {
    zd(p, v) += 0.01;
  }
}

// Sizes the array of draped points to n (exactly when shrink, else grows
// only); false after a failed allocation, which leaves no draped points.
template <typename Segment>
bool size_points(Segment &segment, int n, bool shrink) {
  if (!shrink && n <= segment.nls_alloc && segment.lspoints != nullptr) return true;
  int error = QZ_ERROR_NONE;
  const size_t bytes = static_cast<size_t>(n) * sizeof(*segment.lspoints);
  if (qz_reallocd(gsc.verbose, QZ_SOURCE_FILE, __LINE__, bytes, reinterpret_cast<void **>(&segment.lspoints),
                  &error) != QZ_SUCCESS) {
    segment.nls = 0;
    segment.nls_alloc = 0;
    return false;
  }
  segment.nls_alloc = n;
  return true;
}

bool holds(const gridscope_data &d, int i, int r) {
  return d.primary_data[static_cast<size_t>(i) * d.primary_n_rows + r] != d.primary_nodatavalue;
}
double value(const gridscope_data &d, int i, int r) {
  return d.primary_data[static_cast<size_t>(i) * d.primary_n_rows + r];
}

// Cell index of a grid coordinate, truncated toward zero; false when the
// ratio is not a number (zero spacing). Far-off values are held within a
// range that no grid reaches, so the conversion stays defined.
bool cell_of(double coordinate, double origin, double spacing, long long &cell) {
  const double t = (coordinate - origin) / spacing;
  if (std::isnan(t)) return false;
  cell = static_cast<long long>(std::trunc(std::clamp(t, -1.0e12, 1.0e12)));
  return true;
}

template <typename Segment>
int drape_gc(size_t instance, Segment &segment) {
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  const size_t v = instance;
  auto none = [&]() {
    segment.nls = 0;
    segment.nls_alloc = 0;
    return QZ_SUCCESS;
  };
  if (d.primary_n_columns < 1 || d.primary_n_rows < 1) return none();

  const int ic = d.primary_n_columns / 2;
  const int jc = d.primary_n_rows / 2;
  double lon1 = 0.0, lat1 = 0.0, lon2 = 0.0, lat2 = 0.0;
  gridscope_projectgrid2ll(instance, d.primary_xmin + ic * d.primary_dx, d.primary_ymin + jc * d.primary_dy, &lon1,
                           &lat1);
  gridscope_projectgrid2ll(instance, d.primary_xmin + (ic + 1) * d.primary_dx,
                           d.primary_ymin + (jc + 1) * d.primary_dy, &lon2, &lat2);
  double cell = 0.0;
  gridscope_greatcircle_dist(instance, lon1, lat1, lon2, lat2, &cell);

  double bearing = 0.0;
  double distance = 0.0;
  gridscope_greatcircle_distbearing(instance, segment.endpoints[0].xlon, segment.endpoints[0].ylat,
                                    segment.endpoints[1].xlon, segment.endpoints[1].ylat, &bearing, &distance);
  // A zero or non-finite cell distance would ask for endless samples; more
  // samples than grid cells along any segment are off the grid anyway.
  if (!(cell > 0.0) || !std::isfinite(cell) || !std::isfinite(distance)) return none();
  const double samples = distance / cell + 1.0;
  const double bound = static_cast<double>(d.primary_n_columns) + d.primary_n_rows + 2.0;
  if (!(samples <= bound)) return none();
  const int n = static_cast<int>(samples);
  if (n <= 2) return none();
  if (!size_points(segment, n, true)) return QZ_FAILURE;
  const double step = distance / (n - 1);

  auto *points = segment.lspoints;
  points[0] = segment.endpoints[0];
  segment.nls = 1;
  for (int k = 1; k <= n - 2; k++) {
    auto &p = points[segment.nls];
    gridscope_greatcircle_endposition(instance, points[0].xlon, points[0].ylat, bearing, k * step, &p.xlon, &p.ylat);
    if (gridscope_projectll2xyzgrid(instance, p.xlon, p.ylat, &xg(p, v), &yg(p, v), &p.zdata) == QZ_SUCCESS)
      segment.nls++;
  }
  auto &last = points[segment.nls];
  copy_grid_part(last, segment.endpoints[1], v);
  last.xlon = segment.endpoints[1].xlon;
  last.ylat = segment.endpoints[1].ylat;
  segment.nls++;

  for (int k = 0; k < segment.nls; k++) {
    auto &p = points[k];
    gridscope_projectll2display(instance, p.xlon, p.ylat, p.zdata, &xd(p, v), &yd(p, v), &zd(p, v));
    lift(view, p, v);
  }
  return QZ_SUCCESS;
}

template <typename Segment>
int drape_grid(size_t instance, Segment &segment, bool clamp) {
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  const size_t v = instance;
  const int nc = d.primary_n_columns;
  const int nr = d.primary_n_rows;
  if (d.primary_data == nullptr || nc < 1 || nr < 1) {
    segment.nls = 0;
    return QZ_SUCCESS;
  }
  const double x0 = xg(segment.endpoints[0], v);
  const double y0 = yg(segment.endpoints[0], v);
  const double x1 = xg(segment.endpoints[1], v);
  const double y1 = yg(segment.endpoints[1], v);
  long long i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  if (!cell_of(x0, d.primary_xmin, d.primary_dx, i0) || !cell_of(x1, d.primary_xmin, d.primary_dx, i1) ||
      !cell_of(y0, d.primary_ymin, d.primary_dy, j0) || !cell_of(y1, d.primary_ymin, d.primary_dy, j1)) {
    segment.nls = 0;
    return QZ_SUCCESS;
  }
  if (clamp) {
    i0 = std::clamp<long long>(i0, 0, nc - 1);
    i1 = std::clamp<long long>(i1, 0, nc - 1);
    j0 = std::clamp<long long>(j0, 0, nr - 1);
    j1 = std::clamp<long long>(j1, 0, nr - 1);
  }
  if (i0 == i1 && j0 == j1) {
    segment.nls = 0;
    return QZ_SUCCESS;
  }
  // Only lines inside the grid can give a crossing (0 <= index < count - 1):
  // the walk and the array are limited to them, so an endpoint far off an
  // unclamped segment costs nothing.
  const long long clo = std::max<long long>(std::min(i0, i1) + 1, 0);
  const long long chi = std::min<long long>(std::max(i0, i1), nc - 2);
  const long long rlo = std::max<long long>(std::min(j0, j1) + 1, 0);
  const long long rhi = std::min<long long>(std::max(j0, j1), nr - 2);
  const long long ni = std::max<long long>(chi - clo + 1, 0);
  const long long nj = std::max<long long>(rhi - rlo + 1, 0);
  if (!size_points(segment, static_cast<int>(ni + nj + 2), false)) return QZ_FAILURE;

  auto *points = segment.lspoints;
  copy_grid_part(points[0], segment.endpoints[0], v);
  segment.nls = 1;

  // Column-line crossings, in the segment's order.
  if (ni > 0) {
    const double a = (y1 - y0) / (x1 - x0);
    const double b = y0 - a * x0;
    for (long long n = 0; n < ni; n++) {
      const int i = static_cast<int>(i1 > i0 ? clo + n : chi - n);
      const double x = d.primary_xmin + i * d.primary_dx;
      const double y = a * x + b;
      long long r = 0;
      if (!cell_of(y, d.primary_ymin, d.primary_dy, r) || r < 0 || r >= nr - 1) continue;
      const int row = static_cast<int>(r);
      if (!holds(d, i, row) || !holds(d, i, row + 1)) continue;
      auto &p = points[segment.nls++];
      xg(p, v) = x;
      yg(p, v) = y;
      p.zdata = value(d, i, row) + ((y - d.primary_ymin) - row * d.primary_dy) / d.primary_dy *
                                       (value(d, i, row + 1) - value(d, i, row));
    }
  }
  copy_grid_part(points[segment.nls++], segment.endpoints[1], v);

  // Row-line crossings, each inserted where it keeps the chain ordered in y.
  if (nj > 0) {
    const bool up = j1 > j0;
    const double c = (x1 - x0) / (y1 - y0);
    const double e = x0 - c * y0;
    int p = 1;
    for (long long n = 0; n < nj; n++) {
      const int r = static_cast<int>(up ? rlo + n : rhi - n);
      const double y = d.primary_ymin + r * d.primary_dy;
      const double x = c * y + e;
      long long ci = 0;
      if (!cell_of(x, d.primary_xmin, d.primary_dx, ci) || ci < 0 || ci >= nc - 1) continue;
      const int i = static_cast<int>(ci);
      if (!holds(d, i, r) || !holds(d, i + 1, r)) continue;
      bool placed = false;
      // The chain is monotone in y, so the walk never turns back; its length
      // bounds the steps all the same.
      for (int steps = 0; steps <= segment.nls && p >= 1 && p <= segment.nls - 1; steps++) {
        const double ya = yg(points[p - 1], v);
        const double yb = yg(points[p], v);
        if (y == ya || y == yb) break;
        if (up ? (ya < y && y < yb) : (ya > y && y > yb)) {
          placed = true;
          break;
        }
        if (up ? y < ya : y > ya)
          p--;
        else
          p++;
      }
      if (!placed) {
        p = std::clamp(p, 1, std::max(1, segment.nls - 1));
        continue;
      }
      std::memmove(static_cast<void *>(&points[p + 1]), static_cast<const void *>(&points[p]),
                   static_cast<size_t>(segment.nls - p) * sizeof(points[0]));
      xg(points[p], v) = x;
      yg(points[p], v) = y;
      points[p].zdata = value(d, i, r) + ((x - d.primary_xmin) - i * d.primary_dx) / d.primary_dx *
                                             (value(d, i + 1, r) - value(d, i, r));
      segment.nls++;
      p = std::clamp(p, 1, segment.nls - 1);
    }
  }

  for (int k = 0; k < segment.nls; k++) {
    auto &q = points[k];
    gridscope_projectforward(instance, 1, xg(q, v), yg(q, v), q.zdata, &q.xlon, &q.ylat, &xd(q, v), &yd(q, v),
                             &zd(q, v));
    lift(view, q, v);
  }
  return QZ_SUCCESS;
}

}  // namespace

int gridscope_drapesegment(size_t instance, gridscope_linesegment *segment) {
  if (instance >= GRIDSCOPE_NVIEWS || segment == nullptr || gridscope_views[instance].glx_init == 0)
    return QZ_SUCCESS;
  if (gridscope_views[instance].data.display_projection_mode == 3) return drape_gc(instance, *segment);
  return drape_grid(instance, *segment, false);
}

int gridscope_drapesegment_gc(size_t instance, gridscope_linesegment *segment) {
  if (instance >= GRIDSCOPE_NVIEWS || segment == nullptr) return QZ_SUCCESS;
  return drape_gc(instance, *segment);
}

int gridscope_drapesegment_grid(size_t instance, gridscope_linesegment *segment) {
  if (instance >= GRIDSCOPE_NVIEWS || segment == nullptr) return QZ_SUCCESS;
  return drape_grid(instance, *segment, false);
}

int gridscope_drapesegmentw(size_t instance, gridscope_linesegmentw *segment) {
  if (instance >= GRIDSCOPE_NVIEWS || segment == nullptr) return QZ_SUCCESS;
  if (gridscope_views[instance].data.display_projection_mode == 3) return drape_gc(instance, *segment);
  return drape_grid(instance, *segment, true);
}

int gridscope_drapesegmentw_gc(size_t instance, gridscope_linesegmentw *segment) {
  if (instance >= GRIDSCOPE_NVIEWS || segment == nullptr) return QZ_SUCCESS;
  return drape_gc(instance, *segment);
}

int gridscope_drapesegmentw_grid(size_t instance, gridscope_linesegmentw *segment) {
  if (instance >= GRIDSCOPE_NVIEWS || segment == nullptr) return QZ_SUCCESS;
  return drape_grid(instance, *segment, true);
}
