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
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_gridscope_view.hpp"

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

}  // namespace

int main(int, char **argv) {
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
  gsc_release_view(kView);
  return full < kFullFloor && low < kLowFloor && motion < kMotionFloor && drawn == kMotions ? 0 : 1;
}
