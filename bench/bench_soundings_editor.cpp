// Speed of the 3-D soundings editor: 100,000 soundings drawn by
// qz3dsoundings_plot into the editor's window on the X server of $DISPLAY
// (Xvfb with Mesa's software rasteriser on CI: LP_NUM_THREADS=2), and one
// Toggle search over all of them.
//
// Prints the first drawing, then the medians of redraws from above after
// one warm-up frame, each timed up to the end of the GL work (glFinish), and of the
// nearest-sounding search of a Toggle click that finds nothing (the search
// walks the whole array either way). Exits 1 when the redraw misses 0.1 s
// or the search 5 ms.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gridscope/gridscope_glw.h"
#include "gridscope/qz3dsoundings.h"
#include "gridscope/qz3dsoundings_internal.hpp"

namespace {

constexpr int kSoundings = 100000;
constexpr int kRuns = 21;
constexpr double kRedrawFloor = 0.1;
constexpr double kSearchFloor = 0.005;

using Clock = std::chrono::steady_clock;

template <typename Work>
double seconds(Work work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <typename Work>
double median(Work work) {
  std::vector<double> times;
  for (int run = 0; run < kRuns; run++) times.push_back(seconds(work));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// A swath of 400 beams a ping, 250 pings, on a gently tilted bottom; one
// sounding in fifty flagged by a filter.
void make_record(qz3dsoundings_data &data, std::vector<qz3dsoundings_sounding> &soundings) {
  soundings.assign(kSoundings, qz3dsoundings_sounding{});
  int unflagged = 0;
  for (int i = 0; i < kSoundings; i++) {
    qz3dsoundings_sounding &s = soundings[i];
    s.iping = i / 400;
    s.ibeam = i % 400;
    s.x = (s.ibeam - 200) * 1.5;
    s.y = (s.iping - 125) * 2.4;
    s.z = 100.0 + 0.05 * s.x + 0.5 * std::sin(0.1 * s.ibeam) * std::cos(0.07 * s.iping);
    s.beamflag = i % 50 == 0 ? 0x09 : 0;
    if (s.beamflag == 0) unflagged++;
  }
  data.xmin = -300.0;
  data.xmax = 300.0;
  data.ymin = -300.0;
  data.ymax = 300.0;
  data.scale = data.zscale = 2.0 / 600.0;
  data.num_soundings = kSoundings;
  data.num_soundings_unflagged = unflagged;
  data.num_soundings_flagged = kSoundings - unflagged;
  data.soundings = soundings.data();
}

}  // namespace

int main(int argc, char **argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "bench_soundings_editor: no DISPLAY (run under Xvfb)\n");
    return 2;
  }
  XtAppContext app = nullptr;
  int xt_argc = 1;
  Widget shell = XtVaOpenApplication(&app, "QzBench", nullptr, 0, &xt_argc, argv, nullptr, applicationShellWidgetClass,
                                     XmNwidth, 1, XmNheight, 1, XmNmappedWhenManaged, False, nullptr);
  XtRealizeWidget(shell);
  qz3dsoundings_data data{};
  std::vector<qz3dsoundings_sounding> soundings;
  make_record(data, soundings);

  int error = 0;
  qz3dsoundings_startup(0, shell, app, &error);
  const double first = seconds([&] {
    qz3dsoundings_open(0, &data, &error);
    glFinish();
  });
  // Let the window settle: its first structure events recreate the GL area.
  const auto settle = Clock::now() + std::chrono::milliseconds(500);
  while (Clock::now() < settle)
    if (XtAppPending(app) != 0)
      XtAppProcessEvent(app, XtIMAll);
    else
      XSync(XtDisplay(shell), False);
  // A pixel off the swath, which the first view shows edge on: no sounding
  // within 50 pixels.
  qz3d.edit_mode = QZ3D_TOGGLE;
  const double search = median([] { qz3dsoundings_pick(0, 0); });
  // Seen from above, the swath fills the area; the first view (elevation 0)
  // shows it edge on, all points in one band of tiles.
  qz3d.elevation = 90.0f;
  qz3dsoundings_plot(0, &error);  // warm-up frame
  glFinish();
  const double redraw = median([&] {
    qz3dsoundings_plot(0, &error);
    glFinish();
  });
  // For scale on this machine: the same points bare, in one colour.
  const double bare = median([&] {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPointSize(3.0f);
    glColor3f(0.0f, 0.0f, 0.0f);
    glBegin(GL_POINTS);
    for (const qz3dsoundings_sounding &q : soundings) glVertex3f(q.glx, q.gly, q.glz);
    glEnd();
    glFinish();
  });

  const char *threads = std::getenv("LP_NUM_THREADS");
  std::printf("%d soundings, GL area %ux%u, LP_NUM_THREADS=%s\n", kSoundings, qz3d.gl_width, qz3d.gl_height,
              threads != nullptr ? threads : "(unset)");
  std::printf("open with the first drawing: %.3f s\n", first);
  std::printf("redraw (median of %d): %.4f s (floor %.3f s)\n", kRuns, redraw, kRedrawFloor);
  std::printf("bare drawing of the same points (median of %d): %.4f s\n", kRuns, bare);
  std::printf("Toggle search (median of %d): %.5f s (floor %.3f s)\n", kRuns, search, kSearchFloor);
  qz3dsoundings_end(0, &error);
  return redraw < kRedrawFloor && search < kSearchFloor ? 0 : 1;
}
