// Contour display lists of one grid cell, replayed in GL feedback mode so the
// segments can be compared with the crossings computed here.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Intrinsic.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gridscope/gridscope_internal.hpp"
#include "gs_testgrid.hpp"
#include "gs_xharness.hpp"
#include "sonarcore/qz_status.h"

namespace test_gridscope_contour {

namespace {

constexpr size_t kView = 6;
constexpr int kViewport = 100;
constexpr float kEmpty = -10000000.0f;
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Segment {
  std::array<double, 3> a, b;
};

class GridscopeContour : public gstest::XvfbTest {
 protected:
  // The GL driver's memory hangs on its display connection and goes with the
  // driver when the connection closes; this one is never closed, so the
  // memory stays reachable to the end instead of leaking from an unloaded module.
  static Display *gl_display() {
    static Display *dpy = XOpenDisplay(display_name().c_str());
    return dpy;
  }
  void SetUp() override {
    gstest::XvfbTest::SetUp();
    Display *dpy = gl_display();
    ASSERT_NE(dpy, nullptr);
    int attributes[] = {GLX_RGBA, None};
    visual_ = glXChooseVisual(dpy, DefaultScreen(dpy), attributes);
    ASSERT_NE(visual_, nullptr);
    XSetWindowAttributes swa{};
    swa.colormap = XCreateColormap(dpy, RootWindow(dpy, visual_->screen), visual_->visual, AllocNone);
    colormap_ = swa.colormap;
    window_ = XCreateWindow(dpy, RootWindow(dpy, visual_->screen), 0, 0, kViewport, kViewport, 0, visual_->depth,
                            InputOutput, visual_->visual, CWColormap, &swa);
    context_ = glXCreateContext(dpy, visual_, nullptr, True);
    ASSERT_NE(context_, nullptr);
    ASSERT_TRUE(glXMakeCurrent(dpy, window_, context_));
    glViewport(0, 0, kViewport, kViewport);
    gridscope_reset(kView);
  }
  void TearDown() override {
    gsc_free_primary(kView);
    gridscope_reset(kView);
    Display *dpy = gl_display();
    if (context_ != nullptr) {
      glXMakeCurrent(dpy, None, nullptr);
      glXDestroyContext(dpy, context_);
    }
    if (window_ != 0) XDestroyWindow(dpy, window_);
    if (colormap_ != 0) XFreeColormap(dpy, colormap_);
    if (visual_ != nullptr) XFree(visual_);
  }

  // One cell: corners (0,0), (1,0), (0,1), (1,1) with the given values, drawn
  // at display x = 0.5 i, y = 0.5 j, z = 0 (already z-scaled).
  void cell(float v00, float v10, float v01, float v11) {
    gstest::TestGrid g = gstest::tilted_plane(2, 2, 0.0, 0.0, 1.0, 1.0, 0, 0, 0);
    g.nodata = kEmpty;
    g.at(0, 0) = v00;
    g.at(1, 0) = v10;
    g.at(0, 1) = v01;
    g.at(1, 1) = v11;
    ASSERT_EQ(gstest::install_primary(kView, g), QZ_SUCCESS);
    gridscope_data &d = gridscope_views[kView].data;
    for (int i = 0; i < 2; i++)
      for (int j = 0; j < 2; j++) {
        const int k = i * 2 + j;
        d.primary_x[k] = 0.5f * i;
        d.primary_y[k] = 0.5f * j;
        d.primary_z[k] = 0.0f;
      }
    d.primary_stat_z[0] = 0x0f;
  }

  // Builds the full-resolution list and reads its segments back.
  std::vector<Segment> contour(double interval) {
    gridscope_views[kView].data.contour_interval = interval;
    gridscope_contour(kView, GRIDSCOPE_REZ_FULL);
    std::vector<GLfloat> buffer(4096);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glCallList(static_cast<GLuint>(3 * kView + GRIDSCOPE_REZ_FULL));
    const int n = glRenderMode(GL_RENDER);
    std::vector<Segment> segments;
    // Window to display coordinates: identity matrices, 100-pixel viewport.
    auto point = [&](int at) {
      return std::array<double, 3>{buffer[at] / 50.0 - 1.0, buffer[at + 1] / 50.0 - 1.0, 2.0 * buffer[at + 2] - 1.0};
    };
    for (int at = 0; at < n;) {
      const GLfloat token = buffer[at];
      if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
        segments.push_back({point(at + 1), point(at + 4)});
        at += 7;
      } else {
        ADD_FAILURE() << "unexpected feedback token " << token;
        break;
      }
    }
    return segments;
  }

  XVisualInfo *visual_ = nullptr;
  Colormap colormap_ = 0;
  Window window_ = 0;
  GLXContext context_ = nullptr;
};

void expect_point(const std::array<double, 3> &got, double x, double y) {
  EXPECT_NEAR(got[0], x, 1e-4);
  EXPECT_NEAR(got[1], y, 1e-4);
  EXPECT_NEAR(got[2], 0.001, 1e-4);  // lifted toward the viewer
}

TEST_F(GridscopeContour, LevelsBetweenTheCornersCrossBothTriangles) {
  // Triangle A (k0, k1, k2) = 5, 12, 18; triangle B (k1, k3, k2) = 12, 31, 18.
  cell(5, 12, 18, 31);
  const std::vector<Segment> s = contour(10.0);
  ASSERT_EQ(s.size(), 3u);
  // 10 in A: on k0-k1 at 5/7, on k2-k0 at 8/13 from k2.
  expect_point(s[0].a, 0.5 * 5.0 / 7.0, 0.0);
  expect_point(s[0].b, 0.0, 0.5 * (1.0 - 8.0 / 13.0));
  // 20 in B: on k1-k3 at 8/19, on k3-k2 at 11/13 from k3.
  expect_point(s[1].a, 0.5, 0.5 * 8.0 / 19.0);
  expect_point(s[1].b, 0.5 * (1.0 - 11.0 / 13.0), 0.5);
  // 30 in B: on k1-k3 at 18/19, on k3-k2 at 1/13 from k3.
  expect_point(s[2].a, 0.5, 0.5 * 18.0 / 19.0);
  expect_point(s[2].b, 0.5 * (1.0 - 1.0 / 13.0), 0.5);
}

TEST_F(GridscopeContour, CellCases) {
  const struct {
    const char *name;
    float v00, v10, v01, v11;
    double interval;
    size_t segments;
  } cases[] = {
      // Level 10 meets k0 exactly: A has one crossing and no segment, B one segment.
      {"level through a corner", 10, 0, 20, 5, 10.0, 1},
      {"one empty corner keeps the other triangle", 5, 12, 18, kEmpty, 10.0, 1},
      {"two empty corners", kEmpty, 12, 18, kEmpty, 10.0, 0},
      {"flat cell", 20, 20, 20, 20, 10.0, 0},
      {"interval 0", 5, 12, 18, 31, 0.0, 0},
      {"negative interval", 5, 12, 18, 31, -10.0, 0},
      {"far too many levels", 0, 5000, 10000, 2000, 1e-6, 0},
      {"not a number", 5, 12, 18, 31, std::nan(""), 0},
      // Levels past 2^53 intervals from 0: a step of 1 would not move.
      {"flat cell far from 0 in intervals", 20, 20, 20, 20, 1e-15, 0},
      {"infinite corners", kInf, kInf, kInf, kInf, 10.0, 0},
      {"minus infinite corners", -kInf, -kInf, -kInf, -kInf, 10.0, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    cell(c.v00, c.v10, c.v01, c.v11);
    EXPECT_EQ(contour(c.interval).size(), c.segments);
    EXPECT_EQ(gridscope_views[kView].contourfullrez, 1);
    gsc_free_primary(kView);
  }
}

// Sets a small grid from a timer served while the contour loop of a large
// one dispatches events.
void replace_with_small(XtPointer, XtIntervalId *) {
  gstest::TestGrid small = gstest::tilted_plane(3, 3, 0.0, 0.0, 1.0, 1.0, 0, 0, 0);
  gstest::install_primary(kView, small);
}

// The loop stops with the arrays it read, and its list is not taken as the
// new grid's.
TEST_F(GridscopeContour, GridReplacedDuringContouringStopsTheLoop) {
  gstest::TestGrid big = gstest::tilted_plane(60, 60, 0.0, 0.0, 1.0, 1.0, 0, 0, 0);
  for (int i = 0; i < 60; i++)
    for (int j = 0; j < 60; j++) big.at(i, j) = static_cast<float>(i + j);
  ASSERT_EQ(gstest::install_primary(kView, big), QZ_SUCCESS);
  gridscope_view &view = gridscope_views[kView];
  XtAppContext app = XtCreateApplicationContext();
  gsc.app_context = app;
  view.plot_events_allowed = 1;
  view.plot_complete = 0;
  const unsigned grids = view.grids;
  XtAppAddTimeOut(app, 0, replace_with_small, nullptr);
  contour(5.0);
  gsc.app_context = nullptr;
  XtDestroyApplicationContext(app);
  EXPECT_EQ(view.grids, grids + 1);
  EXPECT_EQ(view.data.primary_n_columns, 3);
  EXPECT_EQ(view.contourfullrez, 0);
}

}  // namespace

}  // namespace test_gridscope_contour
