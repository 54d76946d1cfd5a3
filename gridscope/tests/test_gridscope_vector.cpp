// Vectors: host calls, colouring by value, strides and selected points, in
// one open view on the private X server.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gridscope/gridscope_internal.hpp"
#include "gridscope/gridscope_overlay.h"
#include "gridscope/gridscope_overlay.hpp"
#include "gs_overlayview.hpp"
#include "sonarcore/qz_status.h"

namespace test_gridscope_vector {

namespace {

// The tolerance of 0.003 is smaller than one step of an 8-bit channel, 1/255 or about 0.0039, so
// neighbouring levels stay distinct. A drawn 0.75 comes back as 191/255, about 0.7490, and still
// compares equal. The three floats must stay adjacent and in this order, because pixel_at has
// glReadPixels write straight into the struct.
struct Colour {
  float r, g, b;
  bool operator==(const Colour &o) const {
    // Read back through an 8-bit frame buffer.
    return std::fabs(r - o.r) < 0.003 && std::fabs(g - o.g) < 0.003 && std::fabs(b - o.b) < 0.003;
  }
};

std::ostream &operator<<(std::ostream &os, const Colour &c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

// Negative channels lie outside the 0 to 1 that a pixel read can give, so this value cannot be
// mistaken for a drawn colour.
constexpr Colour kNone = {-1, -1, -1};

// A vector of points along a latitude, 0.015 degrees apart.
struct HostVector {
  std::vector<double> lon, lat, z, data;
  // Builds four arrays of equal length, which add relies on because it passes a single count taken
  // from data. Three values give longitudes 10.005, 10.020 and 10.035; an empty list gives four
  // empty arrays and a count of 0. A test may overwrite single coordinates before calling add.
  explicit HostVector(const std::vector<double> &values, double latitude = 40.045) : data(values) {
    for (size_t i = 0; i < values.size(); i++) {
      lon.push_back(10.005 + 0.015 * static_cast<double>(i));
      lat.push_back(latitude);
      z.push_back(-1000.0);
    }
  }
  // Passes min and max on unchanged. The tests expect 0 and 0 to mean that the vector takes its
  // bounds from its own data.
  int add(size_t instance, double min, double max, int *error, int color = 1, int size = 1, const char *name = "v") {
    return gridscope_addvector(0, instance, static_cast<int>(data.size()), lon.data(), lat.data(), z.data(),
                               data.data(), color, size, name, min, max, error);
  }
};

// Opens a fresh view for each test. The vectors themselves sit in gridscope_shared_record, not in
// the view, so tests read them there and use view_ only to pick the per-view coordinates.
class GridscopeVectors : public gstest::OverlayViewTest {
 protected:
  void SetUp() override {
    OverlayViewTest::SetUp();
    view_ = open_view();
    // A fatal failure in SetUp keeps the test body from running, so the bodies can index
    // gridscope_views with view_ unchecked.
    ASSERT_LT(view_, static_cast<size_t>(GRIDSCOPE_NVIEWS));
  }

  // The colour at the centre of the view, zoomed in on a display position,
  // and at dx pixels to the right, when only the vectors are drawn at a
  // resolution. (The GL driver of the test server cannot replay the
  // sphere's display list in feedback mode, so the drawing is read back.)
  Colour pixel_at(double xd, double yd, int rez, int dx = 0) {
    gridscope_view &view = gridscope_views[view_];
    view.zoom2d = 40.0f;
    // Panning by the negated position brings that position to the centre of the window, which is
    // where the pixel is read.
    view.pan2d_x = static_cast<float>(-xd);
    view.pan2d_y = static_cast<float>(-yd);
    gridscope_plotfull(view_);  // sets the view's transform
    // White serves as the background because black is one of the colours a vector can have; drawn
    // takes a white pixel to mean that nothing was drawn.
    glClearColor(1.0f, 1.0f, 1.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gridscope_drawvector(view_, rez);
    glFinish();
    // The pixel is taken from the back buffer, after glFinish and before anything here swaps the
    // buffers.
    glReadBuffer(GL_BACK);
    Colour c{};
    glReadPixels(view.data.width / 2 + dx, view.data.height / 2, 1, 1, GL_RGB, GL_FLOAT, &c);
    return c;
  }

  // The colour drawn at each point of vector v (kNone where nothing is drawn).
  std::vector<Colour> drawn(int v, int rez) {
    const gridscope_vector &vector = gridscope_shared_record.vectors[v];
    std::vector<Colour> out;
    for (int j = 0; j < vector.npoints; j++) {
      const gridscope_pointw &p = vector.vectorpts[j].point;
      const Colour c = pixel_at(p.xdisplay[view_], p.ydisplay[view_], rez);
      out.push_back(c == Colour{1, 1, 1} ? kNone : c);
    }
    return out;
  }

  // Starts one past the last valid index, so a view that was not opened fails the check in SetUp.
  size_t view_ = GRIDSCOPE_NVIEWS;
};

// Walks one set of vectors through adding, counting, refusal, deletion and reuse of a record. The
// later parts depend on the three vectors that the loop leaves behind.
TEST_F(GridscopeVectors, HostCalls) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  struct Case {
    std::vector<double> data;
    double min, max;
    const char *message;
    double datamin, datamax;
  };
  // The three rows cover bounds taken from the data (5 to 7), bounds given by the host that are
  // wider than the data (0 to 8 for 2 to 6), and an empty vector, which still keeps its given
  // bounds of -3 to 3.
  const Case cases[] = {
      {{5, 7, 6}, 0, 0, "Added 3 point vector with data bounds: min:5.000000 max:7.000000\n", 5, 7},
      {{2, 4, 6}, 0, 8, "Added 3 point vector with data bounds: min:0.000000 max:8.000000\n", 0, 8},
      {{}, -3, 3, "Added 0 point vector with data bounds: min:-3.000000 max:3.000000\n", -3, 3},
  };
  for (size_t k = 0; k < std::size(cases); k++) {
    const Case &c = cases[k];
    SCOPED_TRACE(c.message);
    // These are set to values the add must overwrite: it has to turn the view mode on and drop
    // both selections to -1.
    gridscope_views[view_].data.vector_view_mode = 0;
    s.vector_selected = s.vector_point_selected = 0;
    HostVector host(c.data);
    testing::internal::CaptureStderr();
    // Colour k and size 10 + k mark the vectors, so after the deletion below it can be seen which
    // record moved where.
    EXPECT_EQ(host.add(view_, c.min, c.max, &error, static_cast<int>(k), 10 + static_cast<int>(k)), QZ_SUCCESS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    ASSERT_EQ(s.nvector, static_cast<int>(k) + 1);
    EXPECT_EQ(s.nvector_alloc, s.nvector);
    // The reference is taken after the add and anew on each pass, since the array of records grows
    // by one with each add.
    const gridscope_vector &v = s.vectors[k];
    EXPECT_EQ(v.datamin, c.datamin);
    EXPECT_EQ(v.datamax, c.datamax);
    EXPECT_EQ(v.npoints, static_cast<int>(c.data.size()));
    EXPECT_EQ(gridscope_views[view_].data.vector_view_mode, 1);
    EXPECT_EQ(s.vector_selected, -1);
    EXPECT_EQ(s.vector_point_selected, -1);
    for (size_t j = 0; j < c.data.size(); j++) {
      EXPECT_EQ(v.vectorpts[j].data, c.data[j]);
      EXPECT_EQ(v.vectorpts[j].point.xlon, host.lon[j]);
      // A nonzero display coordinate shows that the add also projected the point for this view and
      // did not merely store longitude and latitude.
      EXPECT_NE(v.vectorpts[j].point.xdisplay[view_], 0.0);
    }
    // Both counts start at -1, so the zeros expected for the empty vector and for nint must have
    // been written by the call.
    int npoint = -1;
    int nint = -1;
    EXPECT_EQ(gridscope_getvectorpointcount(0, view_, static_cast<int>(k), &npoint, &nint, &error), QZ_SUCCESS);
    EXPECT_EQ(npoint, static_cast<int>(c.data.size()));
    EXPECT_EQ(nint, 0);
  }
  int n = 0;
  EXPECT_EQ(gridscope_getvectorcount(0, view_, &n, &error), QZ_SUCCESS);
  EXPECT_EQ(n, 3);
  int npoint = -1;
  int nint = -1;
  // Index 3 is one past the last vector. The call still succeeds and reports zero points, unlike
  // the negative count below, which is an error and leaves the number of vectors as it was.
  EXPECT_EQ(gridscope_getvectorpointcount(0, view_, 3, &npoint, &nint, &error), QZ_SUCCESS);
  EXPECT_EQ(npoint + nint, 0);
  EXPECT_EQ(gridscope_addvector(0, view_, -1, nullptr, nullptr, nullptr, nullptr, 0, 0, "x", 0, 0, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(s.nvector, 3);

  // Deleting vector 0 moves the others down and leaves a new record behind.
  EXPECT_EQ(gridscope_vector_delete(view_, 3), 0);
  // The return value is the number of vectors deleted: 0 for an index outside 0 to nvector - 1, 1
  // for a valid one.
  EXPECT_EQ(gridscope_vector_delete(view_, -1), 0);
  EXPECT_EQ(gridscope_vector_delete(view_, 0), 1);
  ASSERT_EQ(s.nvector, 2);
  // Deletion lowers nvector from 3 to 2 but keeps the allocation. Record 0 is now the vector added
  // with colour 1 and bounds 0 to 8, and record 1 the one with size 12.
  EXPECT_EQ(s.nvector_alloc, 3);
  EXPECT_EQ(s.vectors[0].color, 1);
  EXPECT_EQ(s.vectors[0].datamax, 8.0);
  EXPECT_EQ(s.vectors[1].size, 12);
  // Record 2 lies past nvector but within nvector_alloc, so it may still be read. Its null
  // pointers show that it no longer shares arrays with the vector that moved down to record 1.
  const gridscope_vector &left = s.vectors[2];
  EXPECT_EQ(left.color, GRIDSCOPE_COLOR_RED);
  EXPECT_EQ(left.size, 4);
  EXPECT_EQ(left.npoints + left.npoints_alloc + left.nselected, 0);
  EXPECT_EQ(left.vectorpts, nullptr);
  EXPECT_EQ(left.segments, nullptr);
  EXPECT_EQ(left.name[0], '\0');

  // A vector into the record left behind, then a fourth grows by one.
  HostVector more({1, 2});
  testing::internal::CaptureStderr();
  EXPECT_EQ(more.add(view_, 0, 0, &error), QZ_SUCCESS);
  EXPECT_EQ(more.add(view_, 0, 0, &error), QZ_SUCCESS);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(s.nvector, 4);
  EXPECT_EQ(s.nvector_alloc, 4);

  double *lon = nullptr, *lat = nullptr, *z = nullptr, *data = nullptr;
  EXPECT_EQ(gridscope_allocvectorarrays(0, 5, &lon, &lat, &z, &data, &error), QZ_SUCCESS);
  EXPECT_NE(data, nullptr);
  EXPECT_EQ(gridscope_freevectorarrays(0, &lon, &lat, &z, &data, &error), QZ_SUCCESS);
  EXPECT_EQ(lon, nullptr);
  EXPECT_EQ(data, nullptr);
}

// Three vectors at latitudes 0.03 degrees apart are sampled separately: one with bounds from its
// data, one with host bounds and one with no range at all.
TEST_F(GridscopeVectors, ColourRisesWithTheValue) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  testing::internal::CaptureStderr();
  HostVector own({5, 7, 6}, 40.015);
  ASSERT_EQ(own.add(view_, 0, 0, &error), QZ_SUCCESS);
  HostVector given({2, 4, 6, -1, 9}, 40.045);
  ASSERT_EQ(given.add(view_, 0, 8, &error), QZ_SUCCESS);
  HostVector flat({3, 3}, 40.075);
  ASSERT_EQ(flat.add(view_, 0, 0, &error), QZ_SUCCESS);
  testing::internal::GetCapturedStderr();

  // Vectors off: nothing drawn.
  EXPECT_EQ(drawn(0, GRIDSCOPE_REZ_FULL), (std::vector<Colour>{kNone, kNone, kNone}));
  // Turning vectors on for one view also sets the shared vector_mode.
  ASSERT_EQ(gridscope_enableviewvectors(0, view_, &error), QZ_SUCCESS);
  EXPECT_EQ(s.vector_mode, 1);

  const Colour blue = {0, 0, 1}, black = {0, 0, 0}, green = {0, 1, 0};
  EXPECT_EQ(drawn(0, GRIDSCOPE_REZ_FULL), (std::vector<Colour>{blue, black, green}));
  // With bounds 0 to 8, the value 2 lies a quarter of the way up and is orange, 4 is half way and
  // green, and 6 at three quarters is (0, 0.25, 1). The values -1 and 9 fall outside and get the
  // same blue and black as the values 5 and 7, which equal the bounds of the first vector.
  EXPECT_EQ(drawn(1, GRIDSCOPE_REZ_FULL), (std::vector<Colour>{{1, 0.75f, 0}, green, {0, 0.25f, 1}, blue, black}));
  // Equal bounds and equal data: the middle of the table.
  EXPECT_EQ(drawn(2, GRIDSCOPE_REZ_FULL), (std::vector<Colour>{green, green}));

  // A selected point reddens itself and the point before it.
  s.vectors[1].vectorpts[2].selected = 1;
  const Colour red = {1, 0, 0};
  EXPECT_EQ(drawn(1, GRIDSCOPE_REZ_FULL), (std::vector<Colour>{{1, 0.75f, 0}, red, red, blue, black}));

  // The sphere's radius is a thousandth of the view's display diagonal.
  const gridscope_data &d = gridscope_views[view_].data;
  // Grid arrays are indexed as first index times primary_n_rows plus second index, so k0 and k1
  // are opposite corners of the part of the grid within viewbounds.
  const int k0 = d.viewbounds[0] * d.primary_n_rows + d.viewbounds[2];
  const int k1 = d.viewbounds[1] * d.primary_n_rows + d.viewbounds[3];
  const double r = 0.001 * std::hypot(d.primary_x[k1] - d.primary_x[k0], d.primary_y[k1] - d.primary_y[k0]);
  const gridscope_pointw &p = s.vectors[0].vectorpts[0].point;
  // The colour is discarded; the call is made to centre the point at the test's zoom before the
  // scale in pixels is taken.
  pixel_at(p.xdisplay[view_], p.ydisplay[view_], GRIDSCOPE_REZ_FULL);
  const double radius = r * pixels_per_unit(view_);
  // The margin keeps the two samples apart after truncation to whole pixels. With a radius of 6
  // the inner one lies at 4, inside the sphere, and the outer one at 7 + 1 = 8, outside it.
  ASSERT_GT(radius, 6.0);
  EXPECT_EQ(pixel_at(p.xdisplay[view_], p.ydisplay[view_], GRIDSCOPE_REZ_FULL, static_cast<int>(0.8 * radius)), blue);
  EXPECT_FALSE(pixel_at(p.xdisplay[view_], p.ydisplay[view_], GRIDSCOPE_REZ_FULL, static_cast<int>(1.2 * radius) + 1) ==
               blue);
}

// Values of no number or infinite from a careless host: own bounds come from
// the others, an infinite value lies past its end of the range.
TEST_F(GridscopeVectors, CarelessValuesAndTheirColours) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  ASSERT_EQ(gridscope_enableviewvectors(0, view_, &error), QZ_SUCCESS);
  const double inf = HUGE_VAL;
  const Colour blue = {0, 0, 1}, black = {0, 0, 0}, green = {0, 1, 0}, orange = {1, 0.75f, 0};
  // Expected colours follow from the bounds: infinity is black, minus infinity blue, and a NaN
  // gets the green of the middle. In the last row the host gives 0 to 8, so 2 is a quarter of the
  // way and orange.
  const struct {
    std::vector<double> data;
    double min, max;
    double datamin, datamax;
    std::vector<Colour> colours;
  } cases[] = {
      {{NAN, 5, 7, 6}, 0, 0, 5, 7, {green, blue, black, green}},
      {{5, inf, 7, 6}, 0, 0, 5, 7, {blue, black, black, green}},
      {{-inf, 5, 7, 6}, 0, 0, 5, 7, {blue, blue, black, green}},
      {{inf, -inf, 2, NAN}, 0, 8, 0, 8, {black, blue, orange, green}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.data));
    HostVector host(c.data);
    testing::internal::CaptureStderr();
    ASSERT_EQ(host.add(view_, c.min, c.max, &error), QZ_SUCCESS);
    testing::internal::GetCapturedStderr();
    const int v = s.nvector - 1;
    EXPECT_EQ(s.vectors[v].datamin, c.datamin);
    EXPECT_EQ(s.vectors[v].datamax, c.datamax);
    EXPECT_EQ(drawn(v, GRIDSCOPE_REZ_FULL), c.colours);
    // The cases put their points at the same places, so a vector left over from one case would be
    // drawn over the next.
    ASSERT_EQ(gridscope_vector_delete(view_, v), 1);
  }
}

TEST_F(GridscopeVectors, StridesByResolution) {
  gridscope_shared &s = gridscope_shared_record;
  gridscope_data &d = gridscope_views[view_].data;
  int error = 0;
  testing::internal::CaptureStderr();
  // Equal values give the points one colour; the test asks only whether something was drawn at
  // each place.
  HostVector twelve(std::vector<double>(12, 1.0));
  ASSERT_EQ(twelve.add(view_, 0, 10, &error), QZ_SUCCESS);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(gridscope_enableviewvectors(0, view_, &error), QZ_SUCCESS);
  // High resolution steps by hirez_navdecimate, low by lorez_navdecimate, and full ignores both.
  // Counting starts at point 0, so a stride of 5 over 12 points gives 0, 5 and 10. The two strides
  // differ in these rows, so using the wrong one shows.
  const struct {
    int rez, lorez, hirez;
    std::vector<int> points;
  } cases[] = {
      {GRIDSCOPE_REZ_HIGH, 3, 5, {0, 5, 10}},
      {GRIDSCOPE_REZ_LOW, 4, 5, {0, 4, 8}},
      {GRIDSCOPE_REZ_FULL, 4, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      // A stride below 1 from the host draws every point.
      {GRIDSCOPE_REZ_LOW, 0, 5, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
      {GRIDSCOPE_REZ_HIGH, 4, -3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.rez) + " " + std::to_string(c.lorez) + " " + std::to_string(c.hirez));
    d.lorez_navdecimate = c.lorez;
    d.hirez_navdecimate = c.hirez;
    const std::vector<Colour> colours = drawn(0, c.rez);
    std::vector<int> points;
    for (int j = 0; j < 12; j++)
      if (!(colours[j] == kNone)) points.push_back(j);
    EXPECT_EQ(points, c.points);
  }
  EXPECT_EQ(s.nvector, 1);
}

// A point at no place, or far beyond any view, is stored as the host gave it;
// the points after it are still drawn where they are.
TEST_F(GridscopeVectors, CarelessPointLeavesTheOthersInPlace) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  ASSERT_EQ(gridscope_enableviewvectors(0, view_, &error), QZ_SUCCESS);
  const double inf = HUGE_VAL;
  // The values probe different limits: 1e300 is finite as a double but too large for a float,
  // whose maximum is about 3.4e38, while 1e30 and 3e38 still fit in one.
  const struct {
    const char *what;
    double lon, lat, z;
  } cases[] = {
      {"lat nan", 10.02, NAN, -1000.0},       {"lon 1e300", 1e300, 40.045, -1000.0},
      {"lat -1e300", 10.02, -1e300, -1000.0}, {"lon 1e30", 1e30, 40.045, -1000.0},
      {"z 1e30", 10.02, 40.045, 1e30},        {"z -inf", 10.02, 40.045, -inf},
      {"z 3e38", 10.02, 40.045, 3e38},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // Bounds come from the data, 1 to 3, so the last point holds the maximum and is expected in
    // black below.
    HostVector host({1, 2, 3});
    host.lon[1] = c.lon;
    host.lat[1] = c.lat;
    host.z[1] = c.z;
    testing::internal::CaptureStderr();
    ASSERT_EQ(host.add(view_, 0, 0, &error), QZ_SUCCESS);
    testing::internal::GetCapturedStderr();
    const int v = s.nvector - 1;
    const gridscope_vectorpoint &p = s.vectors[v].vectorpts[1];
    EXPECT_EQ(p.point.xlon, c.lon);
    // NaN does not equal itself, so the latitude is compared by whether it is NaN.
    EXPECT_EQ(std::isnan(p.point.ylat), std::isnan(c.lat));
    EXPECT_EQ(p.point.zdata, c.z);
    const gridscope_pointw &last = s.vectors[v].vectorpts[2].point;
    const Colour black = {0, 0, 0};
    EXPECT_EQ(pixel_at(last.xdisplay[view_], last.ydisplay[view_], GRIDSCOPE_REZ_FULL), black);
    ASSERT_EQ(gridscope_vector_delete(view_, v), 1);
  }
}

// The notify receives only a view index, so the count has to live outside the test; the test sets
// it to 0 before use.
int vector_notifies = 0;
void count_vector_notify(size_t) { vector_notifies++; }

// A pick takes the nearest point of all vectors, sets or clears its flag and
// calls the vector notify; with vectors off it changes nothing.
TEST_F(GridscopeVectors, PickSelectsTheNearestPoint) {
  gridscope_shared &s = gridscope_shared_record;
  int error = 0;
  testing::internal::CaptureStderr();
  HostVector first({1, 2, 3});
  HostVector second({4, 5, 6}, 40.075);
  ASSERT_EQ(first.add(view_, 0, 10, &error), QZ_SUCCESS);
  ASSERT_EQ(second.add(view_, 0, 10, &error), QZ_SUCCESS);
  testing::internal::GetCapturedStderr();
  gridscope_views[view_].data.gridscope_pick_notify[7] = count_vector_notify;
  // Builds a hit close to a point but 0.0001 off in both grid directions, so the pick must search
  // for the nearest point and cannot rely on an exact match.
  const auto near = [&](int v, int j) {
    const gridscope_pointw &p = s.vectors[v].vectorpts[j].point;
    gsc_overlay::Hit h;
    h.found = 1;
    h.xgrid = p.xgrid[view_] + 1e-4;
    h.ygrid = p.ygrid[view_] - 1e-4;
    return h;
  };
  vector_notifies = 0;
  s.vector_mode = 0;
  // The pick would hit vector 1, but with vector_mode 0 it returns success, leaves the selection
  // at the -1 set by the adds, and sends no notify.
  EXPECT_EQ(gsc_vector_select_at(view_, 1, 1, near(1, 2)), QZ_SUCCESS);
  EXPECT_EQ(s.vector_selected, -1);
  EXPECT_EQ(vector_notifies, 0);
  ASSERT_EQ(gridscope_enableviewvectors(0, view_, &error), QZ_SUCCESS);
  // The rows build on each other. The second selects in vector 0 while the flag in vector 1 stays,
  // so both vectors count one selected point. The third clears the latter, which drops the current
  // selection to -1 but leaves vector 0 counted. The fourth repeats the clearing: the count stays
  // at 0, yet the notify is called again.
  const struct {
    int select, v, j;
    int selected, point_selected, nselected0, nselected1, notifies;
  } cases[] = {
      {1, 1, 2, 1, 2, 0, 1, 1},
      {1, 0, 1, 0, 1, 1, 1, 2},
      {0, 1, 2, -1, -1, 1, 0, 3},
      {0, 1, 2, -1, -1, 1, 0, 4},  // clearing twice counts once
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.select) + " " + std::to_string(c.v) + " " + std::to_string(c.j));
    EXPECT_EQ(gsc_vector_select_at(view_, c.select, 1, near(c.v, c.j)), QZ_SUCCESS);
    EXPECT_EQ(s.vector_selected, c.selected);
    EXPECT_EQ(s.vector_point_selected, c.point_selected);
    EXPECT_EQ(s.vectors[c.v].vectorpts[c.j].selected, c.select);
    EXPECT_EQ(s.vectors[0].nselected, c.nselected0);
    EXPECT_EQ(s.vectors[1].nselected, c.nselected1);
    EXPECT_EQ(vector_notifies, c.notifies);
  }
  // A Hit left as constructed stands for a click off the grid: the pick succeeds without a fifth
  // notify.
  gsc_overlay::Hit miss;
  EXPECT_EQ(gsc_vector_select_at(view_, 1, 1, miss), QZ_SUCCESS);
  EXPECT_EQ(vector_notifies, 4);
  gridscope_views[view_].data.gridscope_pick_notify[7] = nullptr;
}

}  // namespace

}  // namespace test_gridscope_vector
