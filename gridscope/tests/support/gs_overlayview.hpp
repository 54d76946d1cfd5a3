// Fixture of the overlay tests: the view library started in this process on
// a private X server, one open view over a small geographic grid, a count
// of the server's bells and drawings captured in GL feedback mode.
#ifndef GRIDSCOPE_TESTS_SUPPORT_GS_OVERLAYVIEW_HPP
#define GRIDSCOPE_TESTS_SUPPORT_GS_OVERLAYVIEW_HPP

#include <X11/Intrinsic.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gs_testgrid.hpp"
#include "gs_xharness.hpp"

namespace gstest {

// One vertex of a feedback polygon: window position and colour.
struct FeedbackVertex {
  float x, y, z, r, g, b, a;
};
using FeedbackPolygon = std::vector<FeedbackVertex>;

class OverlayViewTest : public XvfbTest {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The grid every view shows: 20 columns from 10 E, 10 rows from 40 N,
  // 0.01 degrees apart, value -4000 rising eastward to -500.
  static TestGrid grid();
  // Opens a view of the grid (display_mode 0 or 1) of width x height
  // pixels and waits until it has drawn; GRIDSCOPE_NVIEWS on failure.
  static size_t open_view(int display_mode = 0, int width = 300, int height = 200);
  static void pump(int ms);
  // Handles every event the server has sent so far (input another client
  // made is all there once that client has gone), then pumps ms more.
  static void drain(int ms = 50);
  // Bells rung on the server since the last call.
  static int bells();
  // What draw sends to the view's GL context, in window coordinates.
  static std::vector<FeedbackPolygon> feedback(size_t instance, const std::function<void()> &draw);
  // Window position of a display position in a 2-D view drawn without pan
  // or zoom, from its orthographic window.
  static std::pair<double, double> window_of(size_t instance, double xdisplay, double ydisplay);
  // Window pixels per display unit in a 2-D view.
  static double pixels_per_unit(size_t instance);

  // Tracked blocks when the test began; the same number must be left.
  int tracked_at_start_ = 0;
  int nallocmax_ = 0;
  int overflow_ = 0;
  size_t size_ = 0;

  static XtAppContext app_;
  static Widget top_;
  static int xkb_event_;
};

// The rows of a list widget as text.
std::vector<std::string> list_rows(Widget list);
// Selects exactly the given rows (positions from 1) of a list, then runs a
// callback on it. Selecting by position replaces the selection in extended
// mode, so the rows are gathered in multiple mode.
void choose_rows(Widget list, const std::vector<int> &rows, XtCallbackProc callback);

}  // namespace gstest

#endif
