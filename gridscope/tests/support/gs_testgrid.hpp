// Synthetic grids for the view library's tests: tilted planes, cones and
// holes of no-data, in geographic or projected coordinates.
#ifndef GRIDSCOPE_TESTS_SUPPORT_GS_TESTGRID_HPP
#define GRIDSCOPE_TESTS_SUPPORT_GS_TESTGRID_HPP

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace gstest {

struct TestGrid {
  int mode = 0;  // 0 geographic, 1 projected
  std::string id = "GEOGRAPHIC";
  float nodata = -10000000.0f;
  int nx = 0;
  int ny = 0;
  double xmin = 0.0;
  double ymin = 0.0;
  double dx = 1.0;
  double dy = 1.0;
  std::vector<float> values;  // node k = i * ny + j

  double xmax() const { return xmin + (nx - 1) * dx; }
  double ymax() const { return ymin + (ny - 1) * dy; }
  double x(int i) const { return xmin + i * dx; }
  double y(int j) const { return ymin + j * dy; }
  float &at(int i, int j) { return values[static_cast<size_t>(i) * ny + j]; }
  std::pair<double, double> range() const;
};

// value = c + a * (x - xmin) + b * (y - ymin)
TestGrid tilted_plane(int nx, int ny, double xmin, double ymin, double dx, double dy, double a, double b, double c);
// value = top - slope * distance from the centre node
TestGrid cone(int nx, int ny, double xmin, double ymin, double dx, double dy, double top, double slope);
// Empties the nodes of the listed (column, row) pairs.
void punch_holes(TestGrid &grid, const std::vector<std::pair<int, int>> &nodes);
// Hands the grid to view instance as its primary grid; returns the status.
int install_primary(size_t instance, const TestGrid &grid);

}  // namespace gstest

#endif
