// Drawing speed of a view: a 1000 x 1000 synthetic grid drawn at full and at
// low resolution into an OpenGL drawing area on the X server of $DISPLAY
// (Xvfb with Mesa's software rasteriser on CI: LP_NUM_THREADS=2).
//
// Prints the first full drawing (projection, z-scaling and colouring of every
// node included), then the median of the full and of the low redraws after
// one warm-up frame, each timed up to the end of the GL work (glFinish), then
// a pan drag: 50 motion events of the middle button handed to the drawing
// area's input callback in mouse mode 0, each drawn at low resolution.
// Exits 1 when a redraw misses its floor: full 0.5 s, low 50 ms, and the
// mean time per motion of the drag 50 ms.
//
// With sizes on the command line (bench_gridscope_draw 2000 4000 8000) it
// then sets, for each and for the map (2-D) and the 3-D display, a hilly grid of that many nodes a side with a band of
// no-data nodes, lit by the illumination shading, and prints one row: the
// setting of the grid, the first full drawing, a full redraw, the full
// drawing after a change of the light, a full redraw coloured by a secondary
// grid of the same nodes and lit, the low and high drawings after a zoom (as a drag and its release make them) and the
// process's resident peak after the row, in MB.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_gridscope_view.hpp"
#include "sonarcore/qz_status.h"

namespace {

using namespace qz::bench::gridscope;

constexpr int kRuns = 7;
constexpr double kFullFloor = 0.5;
constexpr double kLowFloor = 0.05;
constexpr int kMotions = 50;
constexpr double kMotionFloor = 0.05;

template <typename Draw>
double median(Draw draw) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; run++) times.push_back(seconds(draw));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// One event of the drawing area, through the input callback.
void input(Widget area, int type, unsigned int button, int x, int y) {
  XEvent event{};
  event.type = type;
  if (type == MotionNotify) {
    event.xmotion.x = x;
    event.xmotion.y = y;
  } else {
    event.xbutton.button = button;
    event.xbutton.x = x;
    event.xbutton.y = y;
  }
  GLwDrawingAreaCallbackStruct cb{};
  cb.reason = GLwCR_INPUT;
  cb.event = &event;
  do_gridscope_glwda_input(area, nullptr, &cb);
}

// Mean seconds per motion of a middle-button pan across the area; the
// drawings it made in `drawn`.
double pan_drag(Widget area, long &drawn) {
  gridscope_view &view = gridscope_views[kView];
  view.init = 2;  // the input callback serves opened views only
  view.data.mouse_mode = 0;
  input(area, ButtonPress, 2, 100, 100);
  const long swaps = gsc.swaps;
  const auto start = Clock::now();
  for (int k = 1; k <= kMotions; k++) {
    input(area, MotionNotify, 0, 100 + 8 * k, 100 + 4 * k);
    glFinish();
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  drawn = gsc.swaps - swaps;
  input(area, ButtonRelease, 2, 100 + 8 * kMotions, 100 + 4 * kMotions);
  return seconds / kMotions;
}

constexpr float kNoData = -10000000.0f;

// A hilly n x n grid over half a degree, a band of no-data nodes across it.
std::vector<float> hills(int n) {
  std::vector<float> values(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < n; j++) {
      const double x = static_cast<double>(i) / n;
      const double y = static_cast<double>(j) / n;
      const bool empty = j > n / 3 && j < n / 3 + n / 20;
      values[static_cast<size_t>(i) * n + j] =
          empty ? kNoData
                : static_cast<float>(-3000.0 + 1500.0 * std::sin(6.1 * x) * std::cos(4.3 * y) +
                                     400.0 * std::sin(37.0 * x + 11.0 * y) + 2000.0 * x * y);
    }
  }
  return values;
}

// One row of the sizes' table; false when the grid cannot be set.
bool size_row(int n, int display_mode) {
  gridscope_view &view = gridscope_views[kView];
  gridscope_data &d = view.data;
  d.primary_shade_mode = 1;
  d.display_mode = display_mode;
  view.zoom2d = 1.0f;
  view.pan2d_x = view.pan2d_y = 0.0f;
  int status = QZ_FAILURE;
  double setting = 0.0;
  {
    const std::vector<float> values = hills(n);
    const double spacing = 0.5 / (n - 1);
    int error = 0;
    setting = seconds([&] {
      status = gridscope_setprimarygrid(0, kView, 0, "GEOGRAPHIC", kNoData, n, n, -5000.0, 0.0, -30.0, -29.5, 40.0,
                                        40.5, spacing, spacing, values.data(), &error);
    });
  }
  if (status != QZ_SUCCESS) return false;
  d.primary_colortable_min = -5000.0;
  d.primary_colortable_max = 0.0;
  d.grid_mode = 0;
  const double first = seconds([] { gridscope_plotfull(kView); });
  const double redraw = seconds([] { gridscope_plotfull(kView); });
  const double light = seconds([&] {
    d.illuminate_azimuth += 30.0;
    gridscope_setcolorparms(kView);
    gridscope_colorclear(kView);
    gridscope_plotfull(kView);
  });
  // Coloured by a secondary grid of the same nodes, lit: redrawn at full
  // resolution, its colours are taken again.
  {
    std::vector<float> values(static_cast<size_t>(n) * n);
    for (size_t k = 0; k < values.size(); k++) values[k] = static_cast<float>(k % 997);
    const double spacing = 0.5 / (n - 1);
    int error = 0;
    if (gridscope_setsecondarygrid(0, kView, 0, "GEOGRAPHIC", kNoData, n, n, 0.0, 996.0, -30.0, -29.5, 40.0, 40.5,
                                   spacing, spacing, values.data(), &error) != QZ_SUCCESS)
      return false;
  }
  d.secondary_colortable_min = 0.0;
  d.secondary_colortable_max = 996.0;
  d.secondary_shade_mode = 1;
  d.grid_mode = 2;
  gridscope_setcolorparms(kView);
  gridscope_colorclear(kView);
  gridscope_plotfull(kView);
  const double overlay = seconds([] { gridscope_plotfull(kView); });
  d.grid_mode = 0;
  gsc_free_secondary(kView);
  gridscope_setcolorparms(kView);
  gridscope_colorclear(kView);
  gridscope_plotfull(kView);
  if (display_mode == 0)
    view.zoom2d *= 2.0f;
  else
    view.eye_distance -= 1.0f;
  view.plots_since_bounds = 25;
  const double low = seconds([] { gridscope_plotlow(kView); });
  const double high = seconds([] { gridscope_plothigh(kView); });
  std::printf("%6d %4s %8.3f %8.3f %8.3f %8.3f %8.3f %8.4f %8.3f %8.0f\n", n, display_mode == 0 ? "map" : "3-D",
              setting, first, redraw, light, overlay, low, high, peak_kb() / 1024.0);
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  Widget area = open_view("bench_gridscope_draw", argv);
  if (area == nullptr) return 2;

  const double first = seconds([] { gridscope_plotfull(kView); });
  gridscope_plotfull(kView);
  glFinish();
  const double full = median([] { gridscope_plotfull(kView); });
  gridscope_plotlow(kView);
  glFinish();
  const double low = median([] { gridscope_plotlow(kView); });

  const char *threads = std::getenv("LP_NUM_THREADS");
  std::printf("grid %d x %d, LP_NUM_THREADS=%s\n", kNodes, kNodes, threads != nullptr ? threads : "(unset)");
  std::printf("first full drawing with projection and colouring: %.3f s\n", first);
  std::printf("full-resolution redraw (median of %d): %.3f s (floor %.3f s)\n", kRuns, full, kFullFloor);
  std::printf("low-resolution redraw (median of %d, lorez %d): %.4f s (floor %.3f s)\n", kRuns,
              gridscope_views[kView].data.lorez_dimension, low, kLowFloor);
  long drawn = 0;
  const double motion = pan_drag(area, drawn);
  std::printf("pan drag, %d motions (%ld low-resolution drawings): %.4f s per motion (floor %.3f s)\n", kMotions, drawn,
              motion, kMotionFloor);
  bool sized = true;
  if (argc > 1)
    std::printf("%6s %4s %8s %8s %8s %8s %8s %8s %8s %8s\n", "nodes", "view", "set s", "first s", "full s", "light s",
                "overlay", "zoom lo", "zoom hi", "peak MB");
  for (int a = 1; a < argc && sized; a++) {
    const int n = std::atoi(argv[a]);
    sized = n >= 2 && n <= 46000 && size_row(n, 0) && size_row(n, 1);
    if (!sized) std::fprintf(stderr, "bench_gridscope_draw: no grid of %s nodes a side\n", argv[a]);
  }
  gsc_release_view(kView);
  if (!sized) return 2;
  return full < kFullFloor && low < kLowFloor && motion < kMotionFloor && drawn == kMotions ? 0 : 1;
}
