/*
 * Runs the view library inside the test process, against the harness's X server, and gives tests
 * the means to open a view, dispatch its events, count bells and inspect what a draw call emits.
 * Suite set-up starts the library on a toolkit connection of its own, while bells arrive on the
 * harness's separate connection. Views sit in the library's global table, so the index from
 * open_view is what the other view helpers take. Drawing waits on dispatched events, which
 * open_view, pump and drain provide.
 */
#include "gs_overlayview.hpp"

#include <GL/gl.h>
#include <X11/Shell.h>
#include <X11/XKBlib.h>
#include <Xm/List.h>
#include <Xm/Xm.h>
#include <unistd.h>

#include <chrono>

#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_view.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace gstest {

XtAppContext OverlayViewTest::app_ = nullptr;
Widget OverlayViewTest::top_ = nullptr;
int OverlayViewTest::xkb_event_ = -1;

void OverlayViewTest::SetUpTestSuite() {
  XvfbTest::SetUpTestSuite();
  if (display() == nullptr) return;
  // Bells are selected on the harness's connection, so they do not mix with the events pump
  // dispatches on the toolkit's.
  xkb_event_ = listen_for_bells(display());
  // The toolkit's connection stays open to the end: the GL driver's memory
  // hangs on it.
  XtToolkitInitialize();
  app_ = XtCreateApplicationContext();
  int argc = 0;
  Display *dpy = XtOpenDisplay(app_, display_name().c_str(), "gstest", "GsTest", nullptr, 0, &argc, nullptr);
  // An early return leaves top_ null; SetUp then fails the test, and drain, bells and the teardown
  // skip their toolkit part.
  if (dpy == nullptr) return;
  top_ = XtVaAppCreateShell("gstest", "GsTest", applicationShellWidgetClass, dpy, XmNmappedWhenManaged, False, XmNwidth,
                            1, XmNheight, 1, nullptr);
  XtRealizeWidget(top_);
  int error = 0;
  gridscope_startup(0, top_, app_, &error);
}

void OverlayViewTest::TearDownTestSuite() {
  int error = 0;
  if (top_ != nullptr) gridscope_quit(0, &error);
  pump(50);
  top_ = nullptr;
  XvfbTest::TearDownTestSuite();
}

void OverlayViewTest::SetUp() {
  XvfbTest::SetUp();
  ASSERT_NE(top_, nullptr);
  ASSERT_GE(xkb_event_, 0) << "no XKB on the server";
  int error = 0;
  qz_memory_status(0, &tracked_at_start_, &nallocmax_, &overflow_, &size_, &error);
}

void OverlayViewTest::TearDown() {
  int error = 0;
  // A test may leave views open: slots still active are destroyed here, before the block count is
  // compared.
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (gridscope_views[v].data.active != 0) gridscope_destroy(0, v, 1, &error);
  pump(20);
  // Throws away bells this test left unread, so the next test starts from zero.
  bells();
  // Closing the last view releases every overlay block.
  int tracked = 0;
  qz_memory_status(0, &tracked, &nallocmax_, &overflow_, &size_, &error);
  EXPECT_EQ(tracked, tracked_at_start_);
  EXPECT_EQ(gridscope_shared_record.sites, nullptr);
  EXPECT_EQ(gridscope_shared_record.vectors, nullptr);
}

TestGrid OverlayViewTest::grid() {
  // The slope follows from the width: 19 steps of 0.01 span 0.19, so the last column is -4000 +
  // 3500 / 0.19 * 0.19 = -500.
  return tilted_plane(20, 10, 10.0, 40.0, 0.01, 0.01, 3500.0 / 0.19, 0.0, -4000.0);
}

size_t OverlayViewTest::open_view(int display_mode, int width, int height) {
  // GRIDSCOPE_NVIEWS is one past the last valid index, so it cannot be mistaken for a view.
  size_t instance = GRIDSCOPE_NVIEWS;
  int error = 0;
  if (gridscope_init(0, &instance, &error) != QZ_SUCCESS) return GRIDSCOPE_NVIEWS;
  gridscope_setwindowparms(0, instance, nullptr, "overlay test", 0, 0, width, height, 100, 500, 5, 1, &error);
  gridscope_setviewcontrols(0, instance, display_mode, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 90.0, 0.0, 90.0,
                            0.0, 2.0, 5.0, 90.0, 1.0, 1.0, 0.0, 0, 100.0, 0, "GEOGRAPHIC", &error);
  if (install_primary(instance, grid()) != QZ_SUCCESS) return GRIDSCOPE_NVIEWS;
  if (gridscope_open(0, instance, &error) != QZ_SUCCESS) return GRIDSCOPE_NVIEWS;
  // The wait must dispatch events for the view to draw; a non-zero lastdrawrez marks it as drawn,
  // and 120 s without that counts as failure.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (gridscope_views[instance].lastdrawrez == 0 && std::chrono::steady_clock::now() < end) pump(10);
  return gridscope_views[instance].lastdrawrez != 0 ? instance : GRIDSCOPE_NVIEWS;
}

void OverlayViewTest::pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    // XtAppProcessEvent blocks when nothing is pending, hence the check first and a short sleep
    // otherwise.
    if (app_ != nullptr && XtAppPending(app_) != 0)
      XtAppProcessEvent(app_, XtIMAll);
    else
      usleep(2000);
  }
}

void OverlayViewTest::drain(int ms) {
  if (app_ == nullptr || top_ == nullptr) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  Display *dpy = XtDisplay(top_);
  for (;;) {
    // The sync brings over events the server has already generated. Handlers can cause more, so
    // the loop ends when a sync leaves nothing pending, or after 120 s.
    XSync(dpy, False);
    if (XtAppPending(app_) == 0 || std::chrono::steady_clock::now() > end) break;
    while (XtAppPending(app_) != 0 && std::chrono::steady_clock::now() < end) XtAppProcessEvent(app_, XtIMAll);
  }
  pump(ms);
}

int OverlayViewTest::bells() {
  // A bell request may still sit in the toolkit connection's output buffer; the server must have
  // handled it before the other connection is read.
  if (top_ != nullptr) XSync(XtDisplay(top_), False);
  return drain_bells(display(), xkb_event_);
}

std::vector<FeedbackPolygon> OverlayViewTest::feedback(size_t instance, const std::function<void()> &draw) {
  gridscope_view &view = gridscope_views[instance];
  std::vector<FeedbackPolygon> polygons;
  if (view.glx_init == 0) return polygons;
  gridscope_glx_makecurrent(view.dpy, XtWindow(view.glwmda), view.glx_context);
  std::vector<GLfloat> buffer(1 << 20);
  // GL requires the buffer to be set before feedback mode is entered.
  glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
  glRenderMode(GL_FEEDBACK);
  draw();
  // Leaving feedback mode returns the number of floats written, or a negative number if the buffer
  // overflowed; then the loop below does not run and the result is empty.
  const GLint n = glRenderMode(GL_RENDER);
  const auto vertex = [&](GLint &i) {
    FeedbackVertex v{buffer[i],     buffer[i + 1], buffer[i + 2], buffer[i + 3],
                     buffer[i + 4], buffer[i + 5], buffer[i + 6]};
    i += 7;
    return v;
  };
  // Each record is a token followed by its data; a triangle takes 1 + 1 + 3 * 7 = 23 floats.
  // Lines, points and bitmaps are decoded just to step over them.
  for (GLint i = 0; i < n;) {
    const auto token = static_cast<GLint>(buffer[i++]);
    FeedbackPolygon p;
    int count = 0;
    if (token == GL_POLYGON_TOKEN)
      count = static_cast<int>(buffer[i++]);
    else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
      count = 2;
    else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
             token == GL_COPY_PIXEL_TOKEN)
      count = 1;
    else if (token == GL_PASS_THROUGH_TOKEN)
      i++;
    for (int k = 0; k < count && i + 7 <= n; k++) p.push_back(vertex(i));
    if (token == GL_POLYGON_TOKEN) polygons.push_back(p);
  }
  return polygons;
}

std::pair<double, double> OverlayViewTest::window_of(size_t instance, double xdisplay, double ydisplay) {
  const gridscope_view &view = gridscope_views[instance];
  // With left -3, right 3 and width 300, display x 0 gives 3 / 6 * 300 = 150. The y result counts
  // up from the bottom edge, as GL window coordinates do.
  return {(xdisplay - view.left) / (view.right - view.left) * view.data.width,
          (ydisplay - view.bottom) / (view.top - view.bottom) * view.data.height};
}

double OverlayViewTest::pixels_per_unit(size_t instance) {
  const gridscope_view &view = gridscope_views[instance];
  return view.data.width / (view.right - view.left);
}

std::vector<std::string> list_rows(Widget list) {
  std::vector<std::string> rows;
  XmStringTable items = nullptr;
  int count = 0;
  // The item table still belongs to the list and must not be freed, unlike each text extracted
  // below.
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  for (int k = 0; k < count; k++) {
    char *text = nullptr;
    if (XmStringGetLtoR(items[k], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text != nullptr)
      rows.emplace_back(text);
    XtFree(text);
  }
  return rows;
}

void choose_rows(Widget list, const std::vector<int> &rows, XtCallbackProc callback) {
  XmListDeselectAllItems(list);
  XtVaSetValues(list, XmNselectionPolicy, XmMULTIPLE_SELECT, nullptr);
  // False keeps the list from calling its own selection callbacks, so the callback below runs
  // once, with the full selection.
  for (int row : rows) XmListSelectPos(list, row, False);
  callback(list, nullptr, nullptr);
  XtVaSetValues(list, XmNselectionPolicy, XmEXTENDED_SELECT, nullptr);
}

}  // namespace gstest
