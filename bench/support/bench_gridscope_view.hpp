// The drawing benchmarks' view: one gridscope view in an 800 x 800 OpenGL
// drawing area on the X server of $DISPLAY, showing a 1000 x 1000 tilted
// plane over 0.999 degrees coloured over its own range.
#ifndef BENCH_GRIDSCOPE_VIEW_HPP
#define BENCH_GRIDSCOPE_VIEW_HPP

#include <GL/gl.h>
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"

namespace qz::bench::gridscope {

constexpr size_t kView = 0;
constexpr int kNodes = 1000;

using Clock = std::chrono::steady_clock;

inline bool exposed = false;

inline void ginit(Widget w, XtPointer, XtPointer) {
  gridscope_reset(kView);
  gridscope_view &view = gridscope_views[kView];
  view.glwmda = w;
  view.dpy = XtDisplay(w);
  Dimension width = 0;
  Dimension height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  view.data.width = width;
  view.data.height = height;
  view.data.active = 1;
  gridscope_reset_glx(kView);

  const double dx = 0.001;
  std::vector<float> values(static_cast<size_t>(kNodes) * kNodes);
  for (int i = 0; i < kNodes; i++)
    for (int j = 0; j < kNodes; j++)
      values[static_cast<size_t>(i) * kNodes + j] = static_cast<float>(-4000.0 + 3.0 * i + 0.5 * j);
  const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
  int error = 0;
  gridscope_setprimarygrid(0, kView, 0, "GEOGRAPHIC", -10000000.0f, kNodes, kNodes, *lo, *hi, 0.0, (kNodes - 1) * dx,
                           0.0, (kNodes - 1) * dx, dx, dx, values.data(), &error);
  view.data.primary_colortable_min = *lo;
  view.data.primary_colortable_max = *hi;
}

inline void expose(Widget, XtPointer, XtPointer) {
  exposed = true;
}

// Opens the view and waits for its first exposure; null without a display.
inline Widget open_view(const char *program, char **argv) {
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "%s: no DISPLAY (run under Xvfb)\n", program);
    return nullptr;
  }
  XtAppContext app = nullptr;
  int xt_argc = 1;
  Widget shell = XtVaOpenApplication(&app, "GsBench", nullptr, 0, &xt_argc, argv, nullptr, applicationShellWidgetClass,
                                     XmNtitle, "bench", nullptr);
  Widget area = XtVaCreateManagedWidget("gridscope_glwda", glwMDrawingAreaWidgetClass, shell, GLwNrgba, True,
                                        GLwNdepthSize, 1, GLwNdoublebuffer, True, GLwNinstallColormap, False, XmNwidth,
                                        800, XmNheight, 800, nullptr);
  XtAddCallback(area, GLwNginitCallback, ginit, nullptr);
  XtAddCallback(area, GLwNexposeCallback, expose, nullptr);
  XtRealizeWidget(shell);
  while (!exposed) XtAppProcessEvent(app, XtIMAll);
  gsc.app_context = app;
  return area;
}

// Wall time of one drawing up to the end of its GL work.
template <typename Draw>
double seconds(Draw draw) {
  const auto start = Clock::now();
  draw();
  glFinish();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process's resident peak (VmHWM) in kB; 0 when unknown.
inline long peak_kb() {
  FILE *f = std::fopen("/proc/self/status", "r");
  if (f == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, f) != nullptr)
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::strtol(line + 6, nullptr, 10);
  std::fclose(f);
  return kb;
}

}  // namespace qz::bench::gridscope

#endif
