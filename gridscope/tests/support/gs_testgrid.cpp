/*
 * Builds synthetic grids as plain arrays and hands them to a view together with the value range
 * computed from their nodes.
 */
#include "gs_testgrid.hpp"

#include <algorithm>
#include <cmath>

#include "gridscope/gridscope_grid.h"

namespace gstest {

std::pair<double, double> TestGrid::range() const {
  double lo = 0.0;
  double hi = 0.0;
  bool first = true;
  for (float v : values) {
    // No-data nodes must not widen the range. The first real value replaces the initial zeros, so
    // a grid from -4000 to -500 does not report 0 as its maximum; a grid without real values gives
    // {0, 0}.
    if (v == nodata) continue;
    lo = first ? v : std::min(lo, static_cast<double>(v));
    hi = first ? v : std::max(hi, static_cast<double>(v));
    first = false;
  }
  return {lo, hi};
}

TestGrid tilted_plane(int nx, int ny, double xmin, double ymin, double dx, double dy, double a, double b, double c) {
  TestGrid g;
  g.nx = nx;
  g.ny = ny;
  g.xmin = xmin;
  g.ymin = ymin;
  g.dx = dx;
  g.dy = dy;
  g.values.resize(static_cast<size_t>(nx) * ny);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) g.at(i, j) = static_cast<float>(c + a * (i * dx) + b * (j * dy));
  return g;
}

TestGrid cone(int nx, int ny, double xmin, double ymin, double dx, double dy, double top, double slope) {
  TestGrid g = tilted_plane(nx, ny, xmin, ymin, dx, dy, 0, 0, 0);
  // With an even node count the centre falls between nodes: 20 columns put it at 9.5 * dx, so no
  // node reaches top exactly.
  const double xc = (nx - 1) / 2.0 * dx;
  const double yc = (ny - 1) / 2.0 * dy;
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++) g.at(i, j) = static_cast<float>(top - slope * std::hypot(i * dx - xc, j * dy - yc));
  return g;
}

void punch_holes(TestGrid &grid, const std::vector<std::pair<int, int>> &nodes) {
  for (const auto &[i, j] : nodes) grid.at(i, j) = grid.nodata;
}

int install_primary(size_t instance, const TestGrid &grid) {
  // The range is taken here, so holes must be punched before installing.
  const auto [lo, hi] = grid.range();
  int error = 0;
  return gridscope_setprimarygrid(0, instance, grid.mode, grid.id.c_str(), grid.nodata, grid.nx, grid.ny, lo, hi,
                                  grid.xmin, grid.xmax(), grid.ymin, grid.ymax(), grid.dx, grid.dy, grid.values.data(),
                                  &error);
}

}  // namespace gstest
