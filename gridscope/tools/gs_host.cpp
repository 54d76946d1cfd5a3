// Test host of the view library: a shell with an OpenGL drawing area,
// cleared to a given colour, its widget tree printed on standard output.
//
//   gs_host [--clear RRGGBB] [--size WxH] [--exit-after MS]
//
// After the first frame is on screen it prints one line per widget,
// "widget depth=<d> name=<n> class=<c> managed=<0|1> window=<id>
// geometry=<w>x<h>+<x>+<y>" (root coordinates), then "ready".
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_glx.h"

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
};

Host host;

void draw(Widget w) {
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
  std::fprintf(stderr, "usage: gs_host [--clear RRGGBB] [--size WxH] [--exit-after MS]\n");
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
    if (arg == "--clear") {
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
