// The synthetic grid of gs_host --synthetic plane 40 30 and where it stands
// in a 2-D view of the host.
#ifndef GRIDSCOPE_TESTS_SUPPORT_GS_HOSTGRID_HPP
#define GRIDSCOPE_TESTS_SUPPORT_GS_HOSTGRID_HPP

#include <algorithm>
#include <utility>

namespace gstest {

// 40 x 30 nodes 0.001 apart from (0, 0); a projected grid shares the
// display's projection.
constexpr int kHostNx = 40;
constexpr int kHostNy = 30;
constexpr double kHostCell = 0.001;

// What a host's input report says of a 2-D view.
struct HostView2d {
  double aspect_ratio = 1.0;
  double width = 0.0;
  double height = 0.0;
  double zoom = 1.0;
  double pan_x = 0.0;
  double pan_y = 0.0;
};

// The grid position under a window pixel of a 2-D view of the projected
// grid, from the view's orthographic window (6/zoom wide, centred, shifted
// by the pan) and the scale that fits the grid's extent into 5.25 display
// units.
inline std::pair<double, double> host_grid_under(const HostView2d &v, int x, int y) {
  const double ar = v.aspect_ratio;
  const double xextent = (kHostNx - 1) * kHostCell;
  const double yextent = (kHostNy - 1) * kHostCell;
  const double scale = std::min(5.25 / xextent, 5.25 / ar / yextent);
  const double xd = -3.0 / v.zoom + (6.0 / v.zoom) * (x + 0.5) / v.width - v.pan_x;
  const double yd = -3.0 / (ar * v.zoom) + (6.0 / (ar * v.zoom)) * (v.height - y - 0.5) / v.height - v.pan_y;
  return {0.5 * xextent + xd / scale, 0.5 * yextent + yd / scale};
}

}  // namespace gstest

#endif
