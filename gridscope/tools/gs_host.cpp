// Test host of the view library: a shell with an OpenGL drawing area,
// cleared to a given colour, its widget tree printed on standard output.
//
//   gs_host [--clear RRGGBB] [--size WxH] [--exit-after MS]
//           [--synthetic plane|cone NX NY]
//
// With --synthetic the area is bound to view 0, which shows a synthetic
// geographic grid (plane: value linear in x; cone: peak at the centre) in
// the 2-D display without shading, drawn at full resolution.
// After the first frame is on screen it prints one line per widget,
// "widget depth=<d> name=<n> class=<c> managed=<0|1> window=<id>
// geometry=<w>x<h>+<x>+<y>" (root coordinates), then "ready".
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"

#include <cmath>
#include <vector>

extern "C" const char *__lsan_default_suppressions() {
  // The toolkit, Motif and the GL driver keep process-lifetime allocations.
  return "leak:libXt.so\nleak:libXm.so\nleak:libX11.so\nleak:libGLX\nleak:libGL.so\nleak:libglapi\n"
         "leak:_dri.so\nleak:libLLVM\nleak:libfontconfig\nleak:libxcb\nleak:libGLw\nleak:libXrender\n";
}

namespace {

struct Host {
  XtAppContext app = nullptr;
  Widget shell = nullptr;
  Widget glarea = nullptr;
  GLXContext context = nullptr;
  XVisualInfo *visual = nullptr;
  float clear[3] = {0.0f, 0.0f, 0.0f};
  bool reported = false;
  std::string synthetic;
  int nx = 0;
  int ny = 0;
};

Host host;
constexpr size_t kView = 0;

// Binds view 0 to the drawing area and gives it the synthetic grid.
void bind_view(Widget w) {
  gridscope_reset(kView);
  gsc.app_context = host.app;
  gridscope_view &view = gridscope_views[kView];
  view.glwmda = w;
  view.dpy = XtDisplay(w);
  Dimension width = 0;
  Dimension height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  view.data.width = width;
  view.data.height = height;
  view.data.active = 1;
  view.data.primary_shade_mode = 0;
  gridscope_reset_glx(kView);

  const double dx = 0.001;
  const double x0 = 0.5 * dx * (host.nx - 1);
  const double y0 = 0.5 * dx * (host.ny - 1);
  std::vector<float> values(static_cast<size_t>(host.nx) * host.ny);
  double lo = 0.0;
  double hi = 0.0;
  for (int i = 0; i < host.nx; i++) {
    for (int j = 0; j < host.ny; j++) {
      const double x = i * dx - x0;
      const double y = j * dx - y0;
      const double v = host.synthetic == "plane" ? -100.0 + 50000.0 * x : -100.0 - 50000.0 * std::hypot(x, y);
      values[static_cast<size_t>(i) * host.ny + j] = static_cast<float>(v);
      lo = (i == 0 && j == 0) ? v : std::min(lo, v);
      hi = (i == 0 && j == 0) ? v : std::max(hi, v);
    }
  }
  int error = 0;
  gridscope_setprimarygrid(0, kView, 0, "GEOGRAPHIC", -10000000.0f, host.nx, host.ny, lo, hi, 0.0, (host.nx - 1) * dx,
                           0.0, (host.ny - 1) * dx, dx, dx, values.data(), &error);
}

void draw(Widget w) {
  if (!host.synthetic.empty()) {
    gridscope_plotfull(kView);
    return;
  }
  if (host.context == nullptr || !XtIsRealized(w)) return;
  Display *display = XtDisplay(w);
  gridscope_glx_makecurrent(display, XtWindow(w), host.context);
  glClearColor(host.clear[0], host.clear[1], host.clear[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFlush();
  gridscope_glx_swapbuffers(display, XtWindow(w));
  glFinish();
}

void dump(Widget w, int depth) {
  Display *display = XtDisplay(w);
  int x = 0;
  int y = 0;
  unsigned int width = 0;
  unsigned int height = 0;
  Window xid = XtIsRealized(w) ? XtWindow(w) : 0;
  if (xid != 0) {
    Window root = 0;
    Window child = 0;
    int wx = 0;
    int wy = 0;
    unsigned int border = 0;
    unsigned int wdepth = 0;
    XGetGeometry(display, xid, &root, &wx, &wy, &width, &height, &border, &wdepth);
    XTranslateCoordinates(display, xid, root, 0, 0, &x, &y, &child);
  }
  std::printf("widget depth=%d name=%s class=%s managed=%d window=%lu geometry=%ux%u+%d+%d\n", depth, XtName(w),
              XtClass(w)->core_class.class_name, XtIsManaged(w) ? 1 : 0, static_cast<unsigned long>(xid), width, height,
              x, y);
  if (XtIsComposite(w)) {
    WidgetList children = nullptr;
    Cardinal nchildren = 0;
    XtVaGetValues(w, XtNchildren, &children, XtNnumChildren, &nchildren, nullptr);
    for (Cardinal k = 0; k < nchildren; k++) dump(children[k], depth + 1);
  }
}

void ginit(Widget w, XtPointer, XtPointer) {
  if (!host.synthetic.empty()) {
    bind_view(w);
    return;
  }
  XtVaGetValues(w, GLwNvisualInfo, &host.visual, nullptr);
  host.context = gridscope_glx_createcontext(XtDisplay(w), host.visual, nullptr, True);
  if (host.context == nullptr) {
    std::fprintf(stderr, "gs_host: no GL context\n");
    std::exit(2);
  }
  gridscope_glx_makecurrent(XtDisplay(w), XtWindow(w), host.context);
  Dimension width = 0;
  Dimension height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  glViewport(0, 0, width, height);
}

void expose(Widget w, XtPointer, XtPointer) {
  draw(w);
  if (!host.reported) {
    host.reported = true;
    XSync(XtDisplay(w), False);
    dump(host.shell, 0);
    std::printf("ready\n");
    std::fflush(stdout);
  }
}

void quit(XtPointer, XtIntervalId *) {
  if (!host.synthetic.empty()) {
    gridscope_view &view = gridscope_views[kView];
    if (view.glx_init != 0) {
      gridscope_glx_makecurrent(view.dpy, None, nullptr);
      gridscope_glx_destroycontext(view.dpy, view.glx_context);
      view.glx_init = 0;
    }
    if (view.vi != nullptr) XFree(view.vi);
    gsc_free_primary(kView);
    std::exit(0);
  }
  if (host.context != nullptr) {
    gridscope_glx_makecurrent(XtDisplay(host.glarea), None, nullptr);
    gridscope_glx_destroycontext(XtDisplay(host.glarea), host.context);
    host.context = nullptr;
  }
  if (host.visual != nullptr) XFree(host.visual);
  std::exit(0);
}

bool parse_colour(const char *text, float rgb[3]) {
  if (std::strlen(text) != 6) return false;
  char *end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (*end != '\0') return false;
  rgb[0] = static_cast<float>((value >> 16) & 0xff) / 255.0f;
  rgb[1] = static_cast<float>((value >> 8) & 0xff) / 255.0f;
  rgb[2] = static_cast<float>(value & 0xff) / 255.0f;
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: gs_host [--clear RRGGBB] [--size WxH] [--exit-after MS] [--synthetic plane|cone NX NY]\n");
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  long exit_after = 10000;
  int width = 400;
  int height = 300;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    const char *value = argv[++i];
    if (arg == "--synthetic") {
      if (i + 2 >= argc) return usage();
      host.synthetic = value;
      host.nx = std::atoi(argv[++i]);
      host.ny = std::atoi(argv[++i]);
      if ((host.synthetic != "plane" && host.synthetic != "cone") || host.nx < 2 || host.ny < 2 || host.nx > 4000 ||
          host.ny > 4000)
        return usage();
    } else if (arg == "--clear") {
      if (!parse_colour(value, host.clear)) return usage();
    } else if (arg == "--exit-after") {
      exit_after = std::strtol(value, nullptr, 10);
      if (exit_after <= 0 || exit_after > 600000) return usage();
    } else if (arg == "--size") {
      if (std::sscanf(value, "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 4000 || height > 4000)
        return usage();
    } else {
      return usage();
    }
  }

  int xt_argc = 1;
  host.shell = XtVaOpenApplication(&host.app, "GsHost", nullptr, 0, &xt_argc, argv, nullptr,
                                   applicationShellWidgetClass, XmNtitle, "gs_host", nullptr);
  host.glarea = XtVaCreateManagedWidget("gridscope_glwda", glwMDrawingAreaWidgetClass, host.shell, GLwNrgba, True,
                                        GLwNdepthSize, 1, GLwNdoublebuffer, True, GLwNinstallColormap, False, XmNwidth,
                                        width, XmNheight, height, nullptr);
  XtAddCallback(host.glarea, GLwNginitCallback, ginit, nullptr);
  XtAddCallback(host.glarea, GLwNexposeCallback, expose, nullptr);
  XtAppAddTimeOut(host.app, static_cast<unsigned long>(exit_after), quit, nullptr);
  XtRealizeWidget(host.shell);
  XtAppMainLoop(host.app);
  return 0;
}
