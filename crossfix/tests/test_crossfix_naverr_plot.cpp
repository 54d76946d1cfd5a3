// The crossing-analysis plot drawn into a recorder, and the contour
// recording handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "crossfix_internal.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

namespace test_crossfix_naverr_plot {

namespace {

// Checks what the crossing-analysis plot draws by sending its output to a recorder instead of a
// screen. The fixture loads a synthetic crossing, hands the plot three small numbers in place of
// graphics contexts and installs the recorder as the sink. Tests then set offsets, boxes or ties
// in the global crfx state, call the plot with a mode number and search the recorded calls by
// operation, area and pixel. The last two tests need no crossing: they call the contour handlers
// directly on a vector list of their own.
enum class Op { fill, rect, line };
struct Call {
  Op op;
  int area;  // 1 contour, 2 misfit, 3 z misfit
  // For fills and rectangles these are x, y, width and height; for lines they are the two end
  // points x1, y1, x2, y2.
  int a, b, c, d;
  unsigned int pixel;
  int style;
};

// Keeps calls in drawing order, so tests can check what comes first. Nothing is dropped between
// plots: a test that wants just the next plot's output clears the list itself.
class Recorder : public crossfix::PlotSink {
 public:
  void fill(void *xg, int x, int y, int w, int h, unsigned int p, int s) override { add(Op::fill, xg, x, y, w, h, p, s); }
  void rect(void *xg, int x, int y, int w, int h, unsigned int p, int s) override { add(Op::rect, xg, x, y, w, h, p, s); }
  void line(void *xg, int x1, int y1, int x2, int y2, unsigned int p, int s) override {
    add(Op::line, xg, x1, y1, x2, y2, p, s);
  }
  std::vector<Call> calls;

  int count(Op op, int area, unsigned int pixel) const {
    int n = 0;
    for (const Call &c : calls) n += c.op == op && c.area == area && c.pixel == pixel;
    return n;
  }

 private:
  void add(Op op, void *xg, int a, int b, int c, int d, unsigned int p, int s) {
    // The context pointer is really the number 1, 2 or 3 given in SetUp, so it is turned back into
    // an integer and never dereferenced here.
    calls.push_back({op, static_cast<int>(reinterpret_cast<intptr_t>(xg)), a, b, c, d, p, s});
  }
};

// Pixel of colour index i is 1000 + i: background 1000, foreground 1001.
constexpr unsigned int kBg = 1000, kFg = 1001, kRedPx = 1002, kYellowPx = 1006;

// Order matters in SetUp: borders, colours, contexts, sink and contour handlers are in place
// before the crossing is loaded, since the load already produces the contour vectors that the last
// assertions count.
class CrossfixNaverrPlot : public testing::Test {
 protected:
  void SetUp() override {
    // The second line is 4 m off to the east, so the best offset does not fall on the centre of
    // the grid.
    ASSERT_TRUE(crfx_synth::write_rough_cross(dir_.path(), 4));
    session_ = std::make_unique<crfx_synth::Session>(dir_.path("p"));
    ASSERT_TRUE(session_->ok());
    crfx_synth::import_cross(dir_.path());
    ASSERT_EQ(crfx.project.num_crossings, 1);
    crfx_synth::set_host_borders();
    unsigned int pixels[CRFX_NUM_COLORS];
    for (int i = 0; i < CRFX_NUM_COLORS; ++i) pixels[i] = 1000u + i;
    crossfix_set_colors(CRFX_NUM_COLORS, pixels);
    crfx.crfx_color_background = 0;
    crfx.crfx_color_foreground = 1;
    crossfix_set_graphics(reinterpret_cast<void *>(1), reinterpret_cast<void *>(2), reinterpret_cast<void *>(3));
    crossfix::set_plot_sink(&rec_);
    int error = 0;
    ASSERT_EQ(crossfix_set_plot_functions(0, &crfx.project, crossfix_plot, crossfix_newpen, crossfix_setline,
                                          crossfix_justify_string, crossfix_plot_string, &error),
              1);
    crfx.crfx_naverr_mode = 2;
    crossfix_naverr_specific(0, -1);
    ASSERT_EQ(crfx.crfx_naverr_load, 1);
    ASSERT_GT(crfx.crfx_contour1.nvector, 0);
    ASSERT_GT(crfx.crfx_contour2.nvector, 0);
  }
  // The sink goes first, because the global pointer would otherwise outlive the recorder, a member
  // of this fixture. The crossing is unloaded while its project still exists.
  void TearDown() override {
    crossfix::set_plot_sink(nullptr);
    crossfix_set_graphics(nullptr, nullptr, nullptr);
    crossfix_crossing_unload();
    session_.reset();
  }

  // Pixel of an offset in the misfit area by the plot's own mapping.
  static void corr_pixel(double x, double y, int &px, int &py) {
    const int *c = crfx.crfx_corr_borders;
    // Offsets are measured from the one at the centre of the area. With borders 0 and 300 the
    // centre is pixel 150, and an offset 20 pixels' worth to the east gives 170. The y line
    // subtracts, as screen rows grow downward while north is up.
    px = c[0] + (c[1] - c[0]) / 2 + static_cast<int>((x - crfx.crfx_misfit_offset_x) * crfx.crfx_corr_xscale);
    py = c[2] + (c[3] - c[2]) / 2 - static_cast<int>((y - crfx.crfx_misfit_offset_y) * crfx.crfx_corr_yscale);
  }
  // True when an X of half-size h centred within one pixel of (x, y) was drawn.
  bool has_cross(int area, int x, int y, int h) const {
    // Looks for one stroke of the X, the one rising to the right. For h = 10 and centre (150, 150)
    // it runs from (140, 160) to (160, 140), so a + h and b - h give the centre back. The pixel of
    // slack allows for rounding.
    for (const Call &c : rec_.calls)
      if (c.op == Op::line && c.area == area && c.pixel == kFg && c.c - c.a == 2 * h && c.b - c.d == 2 * h &&
          std::abs(c.a + h - x) <= 1 && std::abs(c.b - h - y) <= 1)
        return true;
    return false;
  }
  // Returns the first match or null. The pointer leads into the recorder's list, so it is good
  // only until the next plot or clear.
  const Call *square(int area, int w, unsigned int pixel) const {
    for (const Call &c : rec_.calls)
      if (c.op == Op::fill && c.area == area && c.c == w && c.d == w && c.pixel == pixel) return &c;
    return nullptr;
  }
  int lines_in_bg_on_contours() const { return rec_.count(Op::line, 1, kBg); }

  qz::test::TempDir dir_;
  std::unique_ptr<crfx_synth::Session> session_;
  Recorder rec_;
};

// Mode 0 draws everything anew. The test follows the drawing through the cleared areas, contours,
// slice and marks, and ends by making sure that a crossing without ties shows no tie squares.
TEST_F(CrossfixNaverrPlot, FullRedrawClearsDrawsSlicesAndMarksTheBest) {
  ASSERT_GT(crfx.crfx_misfit_best_n, 0);
  // Two bins away from the centre, so that a square wrongly drawn at the centre would not pass for
  // the working offset.
  crfx.crfx_working_offset_x = crfx.crfx_misfit_offset_x + 2 * crfx.crfx_depthgrid_dx;
  crossfix_naverr_plot(0);
  ASSERT_GE(rec_.calls.size(), 3u);
  // The three areas are cleared first, over their whole size.
  const int expect[3][3] = {{1, 600, 600}, {2, 301, 301}, {3, 300, 60}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Call &c = rec_.calls[i];
    EXPECT_EQ(c.op, Op::fill);
    EXPECT_EQ(c.area, expect[i][0]);
    EXPECT_EQ(c.a, 0);
    EXPECT_EQ(c.b, 0);
    EXPECT_EQ(c.c, expect[i][1]);
    EXPECT_EQ(c.d, expect[i][2]);
    EXPECT_EQ(c.pixel, kBg);
  }
  // Contours in the contour colours (7 + 8 i) and both tracks in the foreground.
  int contour_lines = 0;
  for (const Call &c : rec_.calls)
    if (c.op == Op::line && c.area == 1 && c.pixel >= 1007 && (c.pixel - 1007) % 8 == 0) ++contour_lines;
  EXPECT_GT(contour_lines, 10);
  EXPECT_GE(rec_.count(Op::line, 1, kFg), 2 * 48);
  // The slice in level colours, the red working square, the X at the best offset.
  int cells = 0;
  // The 80 level colours are table entries 7 to 86, which the fixture maps to pixels 1007 to 1086.
  for (const Call &c : rec_.calls) cells += c.op == Op::fill && c.area == 2 && c.pixel >= 1007 && c.pixel <= 1086;
  EXPECT_GT(cells, 100);
  int wx = 0, wy = 0, bx = 0, by = 0;
  corr_pixel(crfx.crfx_working_offset_x, crfx.crfx_working_offset_y, wx, wy);
  const Call *w = square(2, 7, kRedPx);
  ASSERT_NE(w, nullptr);
  // A 7 pixel square around a point starts 3 pixels to the left of it and above it.
  EXPECT_EQ(w->a, wx - 3);
  EXPECT_EQ(w->b, wy - 3);
  corr_pixel(crfx.crfx_misfit_best_x, crfx.crfx_misfit_best_y, bx, by);
  EXPECT_TRUE(has_cross(2, bx, by, 10));
  // No ties: no tie squares.
  EXPECT_EQ(square(1, 13, kRedPx), nullptr);
  EXPECT_EQ(square(1, 7, kYellowPx), nullptr);
}

TEST_F(CrossfixNaverrPlot, NoMinimumDrawsNoMarks) {
  crossfix_naverr_plot(0);
  int bx = 0, by = 0;
  corr_pixel(crfx.crfx_misfit_best_x, crfx.crfx_misfit_best_y, bx, by);
  // Shows that the X is found at this place while a minimum exists; without this the later check
  // could pass just because it looked in the wrong spot.
  ASSERT_TRUE(has_cross(2, bx, by, 10));
  rec_.calls.clear();
  // The best offsets keep their values, so the count alone has to hold back the marks.
  crfx.crfx_misfit_best_n = 0;
  crossfix_naverr_plot(0);
  EXPECT_FALSE(has_cross(2, bx, by, 10));
  for (const Call &c : rec_.calls) EXPECT_FALSE(c.area == 3 && c.op == Op::line && c.style == 0 && c.c - c.a == 20);
}

// Mode 1 redraws after a drag without clearing the area. The old picture of the second section
// goes away only if it is drawn again in the background colour at the previous offsets, which the
// caller must store before changing the working ones.
TEST_F(CrossfixNaverrPlot, DragErasesTheSecondSectionAtThePreviousOffsets) {
  crossfix_naverr_plot(0);
  const int bg_before = lines_in_bg_on_contours();
  rec_.calls.clear();
  crfx.crfx_previous_offset_x = crfx.crfx_working_offset_x;
  crfx.crfx_previous_offset_y = crfx.crfx_working_offset_y;
  // Ten metres east, turned into degrees.
  crfx.crfx_working_offset_x += 10 * crfx.crfx_mtodeglon;
  crossfix_naverr_plot(1);
  // Not cleared: the erase redraws every draw vector and track segment of
  // the second section in the background.
  EXPECT_EQ(rec_.count(Op::fill, 1, kBg), 0);
  // Command 2 draws a line to its point; moves and colour changes produce no line and are not
  // counted.
  int draws = 0;
  for (int i = 0; i < crfx.crfx_contour2.nvector; ++i) draws += crfx.crfx_contour2.vectors[i].command == 2;
  const auto *raw2 = static_cast<const crfx_section_raw *>(crfx.crfx_swathraw2);
  // A track of n pings has n - 1 segments, added to the contour lines of that section.
  EXPECT_EQ(lines_in_bg_on_contours() - bg_before, draws + raw2->npings - 1);
}

TEST_F(CrossfixNaverrPlot, ZoomBoxErasesExactlyThePreviousBox) {
  crossfix_naverr_plot(0);
  // Both boxes are given as two corners, x then y. The first has no size, as when the button has
  // just gone down; the second has been dragged to (200, 140).
  const int b1[4] = {50, 60, 50, 60}, b2[4] = {50, 60, 200, 140};
  std::copy(b1, b1 + 4, crfx.crfx_zoom_box);
  rec_.calls.clear();
  crossfix_naverr_plot(2);
  EXPECT_EQ(rec_.count(Op::rect, 1, kBg), 1);  // only the old overlap box
  std::copy(b2, b2 + 4, crfx.crfx_zoom_box);
  rec_.calls.clear();
  crossfix_naverr_plot(3);
  ASSERT_FALSE(rec_.calls.empty());
  const Call *erase = nullptr, *draw = nullptr;
  for (const Call &c : rec_.calls)
    if (c.op == Op::rect && c.area == 1 && c.style == 0) (c.pixel == kBg ? erase : draw) = &c;
  ASSERT_NE(erase, nullptr);
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(std::vector<int>({erase->a, erase->b, erase->c, erase->d}), std::vector<int>({50, 60, 0, 0}));
  // Corners become a width and height: 200 - 50 = 150 and 140 - 60 = 80.
  EXPECT_EQ(std::vector<int>({draw->a, draw->b, draw->c, draw->d}), std::vector<int>({50, 60, 150, 80}));
  // The box just drawn is remembered, since the next move has to erase exactly this one.
  EXPECT_EQ(std::vector<int>(crfx.crfx_zoom_box_previous, crfx.crfx_zoom_box_previous + 4),
            std::vector<int>(b2, b2 + 4));
}

TEST_F(CrossfixNaverrPlot, CurrentTieIsLargeAndRedWhileChanged) {
  ASSERT_EQ(crossfix_naverr_addtie(), 1);
  ASSERT_EQ(crossfix_naverr_addtie(), 1);
  ASSERT_EQ(crfx.project.crossings[0].num_ties, 2);
  crfx.crfx_current_tie = 1;
  crossfix_naverr_plot(0);
  // Either state is accepted after adding the ties, and the colour expected for the current tie
  // follows from it.
  const bool changed = crfx.crfx_tie_changed == 1;
  EXPECT_NE(square(1, 13, changed ? kRedPx : kYellowPx), nullptr);
  // An unchanged current tie is yellow as well and adds two fills, 4 - 2 = 2; a changed one is red
  // and leaves the 2 of the other tie.
  EXPECT_EQ(rec_.count(Op::fill, 1, kYellowPx) - (changed ? 0 : 2), 2);  // the other tie's two squares
  rec_.calls.clear();
  crfx.crfx_working_offset_x += 5 * crfx.crfx_mtodeglon;
  crossfix_naverr_plot(0);
  EXPECT_EQ(crfx.crfx_tie_changed, 1);
  EXPECT_EQ(rec_.count(Op::fill, 1, kRedPx), 2);
}

// Odd states must not produce coordinates from non-finite values nor read
// outside the misfit grid.
TEST_F(CrossfixNaverrPlot, EdgeStatesStayInsideTheAreas) {
  struct Case {
    const char *name;
    // A plain function pointer is enough, as the cases reach the state through the global crfx and
    // capture nothing.
    void (*set)();
  };
  const Case cases[] = {
      {"working z far below the grid", [] { crfx.crfx_working_offset_z = crfx.crfx_misfit_zmin - 1000.0; }},
      {"working z far above the grid", [] { crfx.crfx_working_offset_z = crfx.crfx_misfit_zmax + 1000.0; }},
      {"working x not a number", [] { crfx.crfx_working_offset_x = std::numeric_limits<double>::quiet_NaN(); }},
      {"working y outside the grid", [] { crfx.crfx_working_offset_y = 1.0; }},
      {"equal misfits in every cell", [] {
         for (double &m : crfx.crfx_misfit_grid) m = 2.5;
       }},
  };
  // The last case overwrites the whole grid, and each case starts from this copy and from zero
  // offsets so that none inherits the state of the one before.
  const std::vector<double> grid = crfx.crfx_misfit_grid;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    crfx.crfx_working_offset_x = crfx.crfx_working_offset_y = crfx.crfx_working_offset_z = 0.0;
    crfx.crfx_misfit_grid = grid;
    c.set();
    rec_.calls.clear();
    crossfix_naverr_plot(0);
    int zbars = 0;
    for (const Call &k : rec_.calls) {
      // Background fills clear the area; what remains are the bars of the z misfit, which must
      // stay within its 60 rows.
      if (k.area != 3 || k.op != Op::fill || k.pixel == kBg) continue;
      ++zbars;
      EXPECT_GE(k.b, 0);
      EXPECT_LE(k.b + k.d, 60);
    }
    EXPECT_GT(zbars, 0);  // the nearest column is drawn
    // Equal misfits have a range of zero, and a scale that divided by it would not be finite.
    EXPECT_TRUE(std::isfinite(crfx.crfx_zcorr_yscale));
    if (std::string(c.name) == "equal misfits in every cell") {
      for (const Call &k : rec_.calls)
        if (k.area == 3 && k.op == Op::fill && k.pixel != kBg) {
          // With nothing to tell the cells apart, the bars take the full height.
          EXPECT_EQ(k.d, 60);
        }
    }
  }
}

TEST(CrossfixContourHandlers, GrowthPenCodesAndColours) {
  crfx_contour_vectors list{};
  crfx_contour_vectors *saved = crfx.crfx_contour_current;
  // The handlers append to whichever list this global points at. It has to be put back at the end,
  // because the list here is a local variable.
  crfx.crfx_contour_current = &list;
  // Even calls move (pen 3) and odd calls draw (pen 2); both take one record, so 1000 calls just
  // fill the first allocation.
  for (int i = 0; i < 1000; ++i) crossfix_plot(i, -i, i % 2 == 0 ? 3 : 2);
  EXPECT_EQ(list.nvector, 1000);
  EXPECT_EQ(list.nvector_alloc, 1000);
  crossfix_plot(1.5, 2.5, 2);
  EXPECT_EQ(list.nvector, 1001);
  // The 1001st record no longer fits and raises the capacity from 1000 to 2000.
  EXPECT_EQ(list.nvector_alloc, 2000);
  EXPECT_EQ(list.vectors[1000].command, 2);
  EXPECT_EQ(list.vectors[1000].x, 1.5);
  // Pen codes other than move and draw record nothing.
  for (int pen : {-3, -2, 0, 1, 999}) {
    SCOPED_TRACE(pen);
    crossfix_plot(0.0, 0.0, pen);
    EXPECT_EQ(list.nvector, 1001);
  }
  // Colour index i is pixel table entry 7 + 8 i.
  const unsigned int saved23 = crfx.crfx_pixel_values[23];
  // For colour index 2 the entry is 7 + 8 * 2 = 23. An unusual value there proves that the handler
  // looks the pixel up and does not store the index.
  crfx.crfx_pixel_values[23] = 4242;
  crossfix_newpen(2);
  // A colour change takes a record of its own, with command 0, between the moves and draws it
  // applies to.
  EXPECT_EQ(list.vectors[1001].command, 0);
  EXPECT_EQ(list.vectors[1001].color, 4242);
  crfx.crfx_pixel_values[23] = saved23;
  crfx.crfx_contour_current = saved;
}

// When the list can't grow, the records already made stay readable and later ones are dropped
// without an error. Of 1005 draws the first 1000 are kept, and the colour change after them is
// lost too.
TEST(CrossfixContourHandlers, FailedGrowthRecordsNothingAndDoesNotFail) {
  crfx_contour_vectors list{};
  crfx_contour_vectors *saved = crfx.crfx_contour_current;
  const int saved_limit = crossfix::contour_capacity_limit;
  // Stands for memory running out: growth past 1000 records is refused. The limit is global and is
  // restored below for other tests.
  crossfix::contour_capacity_limit = 1000;
  crfx.crfx_contour_current = &list;
  crfx.crfx_error = 0;
  for (int i = 0; i < 1005; ++i) crossfix_plot(i, i, 2);
  crossfix_newpen(0);
  EXPECT_EQ(list.nvector, 1000);
  // The capacity reads 0 after the refused growth although 1000 records are held, so it must not
  // be used to judge how many can be read.
  EXPECT_EQ(list.nvector_alloc, 0);
  EXPECT_EQ(crfx.crfx_error, 0);
  EXPECT_EQ(list.vectors[999].x, 999.0);
  crossfix::contour_capacity_limit = saved_limit;
  crfx.crfx_contour_current = saved;
}

}  // namespace

}  // namespace test_crossfix_naverr_plot
