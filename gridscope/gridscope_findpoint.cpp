// Which grid position lies under a pixel, and which part of the grid is in
// sight: both answered by drawing the grid off-screen in code colours (block
// column and row in red and green, triangle half in blue) and reading the
// back buffer, which is never swapped.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope_internal.hpp"
#include "sonarcore/qz_status.h"

namespace {

// Finds the grid position under a pixel by repeated drawing: a pass paints blocks of cells in code
// colours, reads one pixel and narrows the index bounds to the blocks around the hit, until one
// node is left. The bounds array is handed from pass to pass and carries the state of the search.
// In 2D a miss is answered by inverting the projection, in 3D by the last hit. The same code
// drawing, sampled over the whole area, gives the part of the grid in sight in 3D, whereas in 2D
// the node coordinates are compared with the window.
struct Found {
  double xgrid = 0.0, ygrid = 0.0, xlon = 0.0, ylat = 0.0, zdata = 0.0;
  double xdisplay = 0.0, ydisplay = 0.0, zdisplay = 0.0;
};

bool empty_node(const gridscope_data &d, int k) {
  return d.primary_data[k] == d.primary_nodatavalue;
}

bool zscaled(const gridscope_data &d, int k) {
  return ((d.primary_stat_z[k / 8] >> (k % 8)) & 1) != 0;
}

// Block size along one axis: at most 15 blocks over `count` nodes.
int block_size(int count, int s) {
  // For 1001 nodes at stride 1 this gives 67, so block numbers end at 14. A code therefore stays
  // at or below 14/16 and cannot be mistaken for the white background.
  return s * ((count / s) / 15 + 1);
}

// Makes the view's context current and projects the grid when needed;
// false when there is nothing to draw.
bool prepare(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  if (view.glx_init == 0 || view.glwmda == nullptr) return false;
  gridscope_glx_makecurrent(view.dpy, XtWindow(view.glwmda), view.glx_context);
  if (view.projected == 0) {
    do_gridscope_status("Projecting data...", instance);
    if (gridscope_projectdata(instance) != QZ_SUCCESS) return false;
  }
  return d.primary_data != nullptr && d.primary_n_columns > 0 && d.primary_n_rows > 0;
}

void clear_for_codes(const gridscope_data &d) {
  glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
  glClearDepth(6000.0);
  glDepthFunc(GL_LESS);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (d.display_mode == 1) glEnable(GL_DEPTH_TEST);
  // Dithering would shift the colours that are read back as numbers.
  glDisable(GL_DITHER);
}

// Draws the grid within ijbounds in code colours at stride s.
void draw_codes(size_t instance, const int ij[4], int s, int bi_size, int bj_size, bool zscale) {
  gridscope_data &d = gridscope_views[instance].data;
  const int nr = d.primary_n_rows;
  glBegin(GL_TRIANGLES);
  for (int i = ij[0]; i < ij[1] - s; i += s) {
    if (i < 0 || i + s >= d.primary_n_columns) continue;
    // Block numbers count from the lower bound of this pass, so the reader has to add the same
    // bound again.
    const float red = static_cast<float>((i - ij[0]) / bi_size) / 16.0f;
    for (int j = ij[2]; j < ij[3] - s; j += s) {
      if (j < 0 || j + s >= nr) continue;
      const float green = static_cast<float>((j - ij[2]) / bj_size) / 16.0f;
      const int k00 = i * nr + j;
      const int k10 = (i + s) * nr + j;
      const int k01 = i * nr + j + s;
      const int k11 = (i + s) * nr + j + s;
      const int lower[3] = {k00, k10, k01};
      const int upper[3] = {k10, k11, k01};
      for (const auto &[tri, blue] : {std::pair{lower, 0.25f}, std::pair{upper, 0.75f}}) {
        // The halves of a cell are tested apart, so a cell with one empty corner can still be hit
        // in its other half.
        if (empty_node(d, tri[0]) || empty_node(d, tri[1]) || empty_node(d, tri[2])) continue;
        glColor3f(red, green, blue);
        for (int n = 0; n < 3; n++) {
          const int k = tri[n];
          // Runs inside glBegin, so the scaling must not issue OpenGL calls that are barred there.
          // Without zscale the heights are drawn as they stand.
          if (zscale && !zscaled(d, k)) gridscope_zscalegridpoint(instance, k);
          glVertex3f(d.primary_x[k], d.primary_y[k], d.primary_z[k]);
        }
      }
    }
  }
  glEnd();
  glFlush();
  glDisable(GL_DEPTH_TEST);
}

// Pixels count from the lower left corner, as OpenGL does, so callers have to pass y measured
// upwards.
void read_back(int x, int y, float rgba[4]) {
  glReadBuffer(GL_BACK);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, rgba);
}

// Rounding absorbs the limited depth of the buffer: 3/16 is kept in 8 bits as 48/255, which gives
// 3.01 and so 3.
int code(float c) {
  return static_cast<int>(std::nearbyint(16.0f * c));
}

void write(const Found &p, double *xgrid, double *ygrid, double *xlon, double *ylat, double *zdata,
           double *xdisplay, double *ydisplay, double *zdisplay) {
  *xgrid = p.xgrid;
  *ygrid = p.ygrid;
  *xlon = p.xlon;
  *ylat = p.ylat;
  *zdata = p.zdata;
  *xdisplay = p.xdisplay;
  *ydisplay = p.ydisplay;
  *zdisplay = p.zdisplay;
}

// The flag starts at 0 because gridscope_findpointrez leaves it alone when there is nothing to
// draw. On a miss, both the bounds and the result stay as they were.
bool pass(size_t instance, int rez, int xpixel, int ypixel, int ij[4], Found &out) {
  int found = 0;
  gridscope_findpointrez(instance, rez, xpixel, ypixel, ij, &found, &out.xgrid, &out.ygrid, &out.xlon, &out.ylat,
                         &out.zdata, &out.xdisplay, &out.ydisplay, &out.zdisplay);
  return found != 0;
}

}  // namespace

// One step of the search: draws the cells within ijbounds, decodes the pixel, and on a hit returns
// a triangle's centre and narrows ijbounds for the next step.
int gridscope_findpointrez(size_t instance, int rez, int xpixel, int ypixel, int ijbounds[4], int *found,
                           double *xgrid, double *ygrid, double *xlon, double *ylat, double *zdata, double *xdisplay,
                           double *ydisplay, double *zdisplay) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  if (!prepare(instance)) return QZ_SUCCESS;

  gsc_set_view_matrices(instance);
  clear_for_codes(d);
  const int s = gsc_stride(d, rez, d.primary_n_columns, d.primary_n_rows);
  const int bi_size = block_size(ijbounds[1] - ijbounds[0] + 1, s);
  const int bj_size = block_size(ijbounds[3] - ijbounds[2] + 1, s);
  draw_codes(instance, ijbounds, s, bi_size, bj_size, true);

  float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // A pixel outside the drawing area has no defined colour: a miss.
  if (xpixel >= 0 && xpixel < d.width && ypixel >= 0 && ypixel < d.height) read_back(xpixel, ypixel, rgba);
  glReadBuffer(GL_FRONT);

  // The two halves are drawn with blue 0.25 and 0.75; the white background fails all three tests.
  const bool hit = rgba[0] != 1.0f && rgba[1] != 1.0f && rgba[2] > 0.2f && rgba[2] < 0.8f;
  if (!hit) {
    *found = 0;
    return QZ_SUCCESS;
  }
  // With a lower bound of 100, blocks of 20 and red at 3/16, the column is 160.
  const int i0 = ijbounds[0] + code(rgba[0]) * bi_size;
  const int j0 = ijbounds[2] + code(rgba[1]) * bj_size;
  const int nr = d.primary_n_rows;
  // The corners at i0 + s and j0 + s are read below, so they have to lie on the grid.
  if (i0 < 0 || j0 < 0 || i0 + s >= d.primary_n_columns || j0 + s >= nr) {
    *found = 0;
    return QZ_SUCCESS;
  }
  *found = 1;
  auto at = [&](int i, int j) { return static_cast<double>(d.primary_data[i * nr + j]); };
  // Blue 0.25 decodes to 4 and marks the lower half. Its centre lies a third of the stride from
  // the first node, that of the upper half two thirds; the height is the mean of the three
  // corners.
  if (code(rgba[2]) == 4) {
    *xgrid = (3.0 * i0 + s) * d.primary_dx / 3.0 + d.primary_xmin;
    *ygrid = (3.0 * j0 + s) * d.primary_dy / 3.0 + d.primary_ymin;
    *zdata = (at(i0, j0) + at(i0 + s, j0) + at(i0, j0 + s)) / 3.0;
  } else {
    *xgrid = (3.0 * i0 + 2.0 * s) * d.primary_dx / 3.0 + d.primary_xmin;
    *ygrid = (3.0 * j0 + 2.0 * s) * d.primary_dy / 3.0 + d.primary_ymin;
    *zdata = (at(i0 + s, j0 + s) + at(i0 + s, j0) + at(i0, j0 + s)) / 3.0;
  }
  gridscope_projectforward(instance, 1, *xgrid, *ygrid, *zdata, xlon, ylat, xdisplay, ydisplay, zdisplay);

  ijbounds[0] = i0;
  ijbounds[2] = j0;
  // A column block of one node cannot be refined, and the collapsed bounds end the loop in
  // gridscope_findpoint.
  if (bi_size == 1) {
    ijbounds[1] = i0;
    ijbounds[3] = j0;
  } else {
    // Two blocks are kept because draw_codes stops more than a stride short of the upper bound,
    // which would cut off the far edge of a single block. From column 210 with blocks of 70 and
    // 1000 columns, the new upper bound is 349.
    ijbounds[1] = std::min(i0 + 2 * bi_size, d.primary_n_columns) - 1;
    ijbounds[3] = std::min(j0 + 2 * bj_size, d.primary_n_rows) - 1;
  }
  return QZ_SUCCESS;
}

int gridscope_findpoint(size_t instance, int xpixel, int ypixel, int *found, double *xgrid, double *ygrid,
                        double *xlon, double *ylat, double *zdata, double *xdisplay, double *ydisplay,
                        double *zdisplay) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  if (view.glx_init == 0) return QZ_SUCCESS;
  *found = 0;

  // The upper bounds start one past the last node; after a hit they are inclusive.
  int ij[4] = {0, d.primary_n_columns, 0, d.primary_n_rows};
  Found current;
  Found remembered;
  bool have_remembered = false;
  bool last_hit = pass(instance, GRIDSCOPE_REZ_LOW, xpixel, ypixel, ij, current);
  if (last_hit) {
    remembered = current;
    have_remembered = true;
  }
  Found second;
  // Runs after a low miss too, then still over the whole grid, since thin parts can slip through
  // the coarse stride.
  last_hit = pass(instance, GRIDSCOPE_REZ_HIGH, xpixel, ypixel, ij, second);
  if (last_hit) current = second;

  // Coarse to fine: each pass draws the two blocks around the previous hit.
  // A pass whose bounds did not shrink goes to full resolution, where they
  // always do, so the search ends however small hirez_dimension is.
  int previous_span = ij[1] - ij[0] + ij[3] - ij[2] + 1;
  bool force_full = false;
  while (last_hit) {
    if (ij[1] <= ij[0] || ij[3] <= ij[2]) break;
    // Saved before the finer pass, so that a miss there still leaves the last good position for
    // 3D.
    remembered = current;
    have_remembered = true;
    const bool small = ij[1] - ij[0] <= d.hirez_dimension && ij[3] - ij[2] <= d.hirez_dimension;
    const int rez = small || force_full ? GRIDSCOPE_REZ_FULL : GRIDSCOPE_REZ_HIGH;
    Found next;
    last_hit = pass(instance, rez, xpixel, ypixel, ij, next);
    if (last_hit) current = next;
    const int span = ij[1] - ij[0] + ij[3] - ij[2];
    // The extra 1 in the starting value lets the first round keep its span without forcing full
    // resolution.
    if (span >= previous_span) force_full = true;
    previous_span = span;
  }
  if (last_hit) {
    *found = 1;
    write(current, xgrid, ygrid, xlon, ylat, zdata, xdisplay, ydisplay, zdisplay);
    return QZ_SUCCESS;
  }
  // In 2D every pixel has a display position, so a point is reported even where the grid has no
  // data.
  if (d.display_mode == 0) {
    Found p;
    // Undoes the orthographic window and the pan: at zoom 1, without pan, pixel 300 of 600 gives 3
    // - 3 = 0.
    p.xdisplay = (6.0 / view.zoom2d) * xpixel / d.width + (view.left - view.pan2d_x);
    p.ydisplay = (6.0 / view.aspect_ratio / view.zoom2d) * ypixel / d.height + (view.bottom - view.pan2d_y);
    p.zdisplay = 0.0;
    gridscope_projectdisplay2ll(instance, p.xdisplay, p.ydisplay, 0.0, &p.xlon, &p.ylat);
    gridscope_projectll2xyzgrid(instance, p.xlon, p.ylat, &p.xgrid, &p.ygrid, &p.zdata);
    *found = 1;
    write(p, xgrid, ygrid, xlon, ylat, zdata, xdisplay, ydisplay, zdisplay);
  } else if (have_remembered) {
    *found = 1;
    write(remembered, xgrid, ygrid, xlon, ylat, zdata, xdisplay, ydisplay, zdisplay);
  }
  return QZ_SUCCESS;
}

// Updates viewbounds to the index range in sight, with a margin of one low-resolution stride.
int gridscope_viewbounds(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  if (!prepare(instance)) return QZ_SUCCESS;
  const int nc = d.primary_n_columns;
  const int nr = d.primary_n_rows;
  const int s = gsc_stride(d, GRIDSCOPE_REZ_LOW, nc, nr);

  int *vb = d.viewbounds;
  // The whole grid stands as the answer if nothing is counted.
  vb[0] = 0;
  vb[1] = nc - 1;
  vb[2] = 0;
  vb[3] = nr - 1;
  bool counted = false;
  auto count = [&](int i0, int i1, int j0, int j1) {
    // The first range replaces that default; later ones can only widen it.
    if (!counted) {
      vb[0] = i0;
      vb[1] = i1;
      vb[2] = j0;
      vb[3] = j1;
      counted = true;
      return;
    }
    vb[0] = std::min(vb[0], i0);
    vb[2] = std::min(vb[2], j0);
    vb[1] = std::max(vb[1], i1);
    vb[3] = std::max(vb[3], j1);
  };
  const int corners[4][2] = {{0, 0}, {nc - 1, 0}, {0, nr - 1}, {nc - 1, nr - 1}};

  if (d.display_mode == 0) {
    // The window is the one gsc_set_view_matrices stored last, moved by the current pan; this
    // branch does not set the matrices.
    const double xlo = view.left - view.pan2d_x;
    const double xhi = view.right - view.pan2d_x;
    const double ylo = view.bottom - view.pan2d_y;
    const double yhi = view.top - view.pan2d_y;
    auto node = [&](int i, int j) {
      const int k = i * nr + j;
      if (empty_node(d, k)) return;
      if (d.primary_x[k] >= xlo && d.primary_x[k] <= xhi && d.primary_y[k] >= ylo && d.primary_y[k] <= yhi)
        count(i, i + s, j, j + s);
    };
    for (int i = 0; i < nc; i += s)
      for (int j = 0; j < nr; j += s) node(i, j);
    // The stride may step over the last column and row, so the grid corners are tested separately.
    for (const auto &c : corners) node(c[0], c[1]);
  } else {
    gsc_set_view_matrices(instance);
    clear_for_codes(d);
    const int ij[4] = {0, nc, 0, nr};
    const int bi_size = block_size(nc, s);
    const int bj_size = block_size(nr, s);
    draw_codes(instance, ij, s, bi_size, bj_size, false);
    // The lattice steps are at least 1, so narrow areas end too.
    const int xstep = std::max(1, d.width / 20);
    const int ystep = std::max(1, d.height / 20);
    float rgba[4];
    auto coded = [&](int x, int y) {
      read_back(x, y, rgba);
      return rgba[0] != 1.0f && rgba[1] != 1.0f;
    };
    for (int x = 0; x < d.width; x += xstep) {
      for (int y = 0; y < d.height; y += ystep) {
        if (!coded(x, y)) continue;
        // The drawing started at index 0, so the block number needs no offset.
        const int i0 = code(rgba[0]) * bi_size;
        const int j0 = code(rgba[1]) * bj_size;
        count(i0, i0 + s, j0, j0 + s);
      }
    }
    const int pixels[4][2] = {{0, 0}, {d.width - 1, 0}, {0, d.height - 1}, {d.width - 1, d.height - 1}};
    for (const auto &p : pixels) {
      // An area without width or height would give -1 here.
      if (p[0] < 0 || p[1] < 0 || !coded(p[0], p[1])) continue;
      const int i0 = code(rgba[0]) * bi_size;
      const int j0 = code(rgba[1]) * bj_size;
      if (bi_size == 1)
        count(i0, i0, j0, j0);
      else
        count(i0, std::min(i0 + 2 * bi_size, nc) - 1, j0, std::min(j0 + 2 * bj_size, nr) - 1);
    }
    glReadBuffer(GL_FRONT);
  }
  // Adds the margin and also brings back ranges such as i + s that ran past the last node: with
  // 101 columns and stride 10, 110 becomes 100.
  vb[0] = std::max(vb[0] - s, 0);
  vb[1] = std::min(vb[1] + s, nc - 1);
  vb[2] = std::max(vb[2] - s, 0);
  vb[3] = std::min(vb[3] + s, nr - 1);
  return QZ_SUCCESS;
}
