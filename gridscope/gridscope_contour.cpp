// Contour lines of a view's primary grid, compiled into one display list per
// drawing resolution.
//
// The grid is cut into square cells at the resolution's stride and each cell
// into two triangles; a level crossing a triangle gives one segment whose
// ends are interpolated in the nodes' display coordinates, so the lines lie on
// the drawn surface in every display. The contourer of the section swaths
// works on scattered soundings in a plane and draws in two dimensions only;
// this one needs the display z of each crossing and the lattice of the drawing.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "gridscope_internal.hpp"
#include "sonarcore/qz_status.h"

namespace {

// More levels than this in one cell means an interval far too small for the
// grid: such a cell gets no contours rather than a drawing that never ends.
constexpr double kMaxLevelsPerCell = 1000.0;

struct Lift {
  bool radial = false;
  double factor = 1.0;

  void emit(float x, float y, float z) const {
    if (radial)
      glVertex3f(static_cast<float>(x * factor), static_cast<float>(y * factor), static_cast<float>(z * factor));
    else
      glVertex3f(x, y, static_cast<float>(z + 0.001));
  }
};

struct Crossing {
  float x, y, z;
};

}  // namespace

int gsc_stride(const gridscope_data &d, int rez, int ni, int nj) {
  if (rez == GRIDSCOPE_REZ_FULL) return 1;
  // A dimension of 0 would divide by zero; the stride is at least 1.
  const int dimension = std::max(1, rez == GRIDSCOPE_REZ_HIGH ? d.hirez_dimension : d.lorez_dimension);
  return std::max({1, (nj + dimension - 1) / dimension, (ni + dimension - 1) / dimension});
}

int gridscope_contour(size_t instance, int rez) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  if (rez < GRIDSCOPE_REZ_LOW || rez > GRIDSCOPE_REZ_FULL) return QZ_SUCCESS;
  const gsc_view_mark mark = gsc_mark(view);
  const int s = gsc_stride(d, rez, d.primary_n_columns, d.primary_n_rows);
  const double interval = d.contour_interval;
  const bool levels_ok = interval > 0.0 && std::isfinite(interval);

  Lift lift;
  if (d.display_projection_mode == 3 && view.sphere_refx == 0.0 && view.sphere_refy == 0.0 && view.sphere_refz == 0.0 &&
      view.scale != 0.0) {
    lift.radial = true;
    lift.factor = 1.0 + 0.001 / (view.scale * GSC_RADIUS);
  }

  const GLuint list = static_cast<GLuint>(3 * instance + rez);
  glNewList(list, GL_COMPILE);
  glColor3f(0.0f, 0.0f, 0.0f);
  glLineWidth(1.0f);
  glBegin(GL_LINES);
  const int nrows = d.primary_n_rows;
  for (int i = 0; levels_ok && d.primary_data != nullptr && i < d.primary_n_columns - s; i += s) {
    for (int j = 0; j < nrows - s; j += s) {
      const int k0 = i * nrows + j;
      const int k1 = (i + s) * nrows + j;
      const int corners[4] = {k0, k1, k0 + s, k1 + s};
      bool has[4];
      for (int c = 0; c < 4; c++) has[c] = d.primary_data[corners[c]] != d.primary_nodatavalue;
      const bool use_a = has[0] && has[1] && has[2];
      const bool use_b = has[1] && has[3] && has[2];
      if (!use_a && !use_b) continue;
      double lo = 0.0;
      double hi = 0.0;
      bool first = true;
      for (int c = 0; c < 4; c++) {
        if (!has[c]) continue;
        const int k = corners[c];
        if (((d.primary_stat_z[k / 8] >> (k % 8)) & 1) == 0) gridscope_zscalegridpoint(instance, k);
        const double v = d.primary_data[k];
        lo = first ? v : std::min(lo, v);
        hi = first ? v : std::max(hi, v);
        first = false;
      }
      const double n_first = std::ceil(lo / interval);
      const double n_last = std::floor(hi / interval);
      // Counted, not stepped: past 2^53 a step of 1 leaves the level where it
      // was, and infinite corners make the span not a number.
      const double span = n_last - n_first;
      if (!(span < kMaxLevelsPerCell)) continue;
      const int triangles[2][3] = {{k0, k1, k0 + s}, {k1, k1 + s, k0 + s}};
      const bool used[2] = {use_a, use_b};
      for (int m = 0; m <= span; m++) {
        const float level = static_cast<float>((n_first + m) * interval);
        for (int t = 0; t < 2; t++) {
          if (!used[t]) continue;
          Crossing found[2];
          int count = 0;
          for (int e = 0; e < 3 && count < 2; e++) {
            const int a = triangles[t][e];
            const int b = triangles[t][(e + 1) % 3];
            const float va = d.primary_data[a];
            const float vb = d.primary_data[b];
            if (!((va < level && level < vb) || (vb < level && level < va))) continue;
            const float f = (level - va) / (vb - va);
            found[count++] = {d.primary_x[a] + f * (d.primary_x[b] - d.primary_x[a]),
                              d.primary_y[a] + f * (d.primary_y[b] - d.primary_y[a]),
                              d.primary_z[a] + f * (d.primary_z[b] - d.primary_z[a])};
          }
          if (count < 2) continue;
          lift.emit(found[0].x, found[0].y, found[0].z);
          lift.emit(found[1].x, found[1].y, found[1].z);
        }
      }
    }
    if (gsc_loop_stop(view, mark, i)) break;
  }
  // A destroyed view's context is gone: no further GL call.
  if (gsc_view_gone(view, mark)) return QZ_SUCCESS;
  glEnd();
  glEndList();
  // A list cut short by a new grid is not this grid's.
  if (view.plot_complete == 0 && !gsc_grids_replaced(view, mark)) {
    int *flags[4] = {nullptr, &view.contourlorez, &view.contourhirez, &view.contourfullrez};
    *flags[rez] = 1;
  }
  return QZ_SUCCESS;
}
