// The model plot drawn into a recorder: frame geometry and the 0.5 m floor
// of the value ranges, picking through the geometry the drawing left, and
// the zoom from a right-button drag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "crossfix_gui.hpp"
#include "crossfix_internal.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

namespace test_crossfix_modelplot {

namespace {

struct Drawn {
  char kind;  // f fill, r rect, l line, t text
  int a, b, c, d;
  unsigned int pixel;
  int style;
  std::string text;
};

class MpRecorder : public crossfix::PlotSink {
 public:
  void fill(void *, int x, int y, int w, int h, unsigned int p, int s) override { out.push_back({'f', x, y, w, h, p, s, ""}); }
  void rect(void *, int x, int y, int w, int h, unsigned int p, int s) override { out.push_back({'r', x, y, w, h, p, s, ""}); }
  void line(void *, int x1, int y1, int x2, int y2, unsigned int p, int s) override {
    out.push_back({'l', x1, y1, x2, y2, p, s, ""});
  }
  void text(void *, int x, int y, const char *t, unsigned int p, int s) override { out.push_back({'t', x, y, 0, 0, p, s, t}); }
  bool has_text(const std::string &t) const {
    for (const Drawn &d : out)
      if (d.kind == 't' && d.text == t) return true;
    return false;
  }
  std::vector<Drawn> out;
};

class CrossfixModelPlot : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(crfx_synth::write_cross(dir_.path()));
    session_ = std::make_unique<crfx_synth::Session>(dir_.path("p"));
    ASSERT_TRUE(session_->ok());
    testing::internal::CaptureStderr();
    crfx_synth::import_cross(dir_.path());
    testing::internal::GetCapturedStderr();
    crfx_project &p = crfx.project;
    ASSERT_GE(p.num_crossings, 2);
    // One tie on each of the first two crossings, set by hand.
    for (int c = 0; c < 2; ++c) {
      crfx_crossing &x = p.crossings[c];
      x.status = CRFX_CROSSING_SET;
      x.num_ties = 1;
      x.ties[0] = crfx_tie{};
      // Nav points of their own: a point shared by two ties is only marked.
      x.ties[0].snav_1 = c == 0 ? 1 : 3;
      x.ties[0].snav_2 = c == 0 ? 2 : 4;
      x.ties[0].offset_x_m = c == 0 ? 3.0 : -2.0;
      x.ties[0].offset_y_m = 1.0;
      x.ties[0].offset_z_m = 0.2;
    }
    p.inversion_status = CRFX_MODEL_CURRENT;
    unsigned int pixels[CRFX_NUM_COLORS];
    for (int i = 0; i < CRFX_NUM_COLORS; ++i) pixels[i] = 1000u + i;
    crossfix_set_colors(CRFX_NUM_COLORS, pixels);
    crossfix::gui::flags().modelplot = 1;
    crossfix::ModelPlot &m = crossfix::modelplot();
    m = crossfix::ModelPlot{};
    m.width = 1000;
    m.height = 420;
    const int borders[4] = {0, 999, 0, 419};
    crossfix_set_modelplot_graphics(nullptr, borders);
    crossfix::set_plot_sink(&rec_);
  }
  void TearDown() override {
    crossfix::set_plot_sink(nullptr);
    crossfix::gui::flags().modelplot = 0;
    crossfix::modelplot() = crossfix::ModelPlot{};
    session_.reset();
  }

  qz::test::TempDir dir_;
  std::unique_ptr<crfx_synth::Session> session_;
  MpRecorder rec_;
};

TEST_F(CrossfixModelPlot, FrameGeometryAndRangeFloorsInEveryStyle) {
  for (int style : {0, 1, 2}) {
    SCOPED_TRACE(style);
    crfx.project.modelplot_style = style;
    rec_.out.clear();
    crossfix_modelplot_draw();
    ASSERT_FALSE(rec_.out.empty());
    const Drawn &bgfill = rec_.out[0];
    EXPECT_EQ(bgfill.kind, 'f');
    EXPECT_EQ(std::vector<int>({bgfill.a, bgfill.b, bgfill.c, bgfill.d}), std::vector<int>({0, 0, 999, 419}));
    const crossfix::ModelPlot &m = crossfix::modelplot();
    // PH = (420 - 120) / 3 = 100, h = 50.
    EXPECT_EQ(m.yo_lon, 80);
    EXPECT_EQ(m.yo_lat, 210);
    EXPECT_EQ(m.yo_z, 340);
    int frames = 0;
    for (const Drawn &d : rec_.out)
      frames += d.kind == 'r' && d.a == 50 && d.c == 920 && d.d == 100 && (d.b == 30 || d.b == 160 || d.b == 290);
    EXPECT_EQ(frames, 3);
    // No inversion offsets: every horizontal and vertical value is 0 and
    // both ranges take the 0.5 m floor.
    if (style != 2) {
      EXPECT_TRUE(std::isfinite(m.yscale));
      EXPECT_NEAR(m.yscale, 100 / 1.1, 1e-9);
      EXPECT_TRUE(rec_.has_text("0.55"));
      EXPECT_TRUE(rec_.has_text("-0.55"));
      EXPECT_TRUE(rec_.has_text("0"));
      EXPECT_TRUE(rec_.has_text(std::to_string(m.count - 1)));
    } else {
      EXPECT_EQ(m.ntie, 2);
      EXPECT_NEAR(m.yscale, 100 / (2.2 * 3.0), 1e-9);
      EXPECT_NEAR(m.yzscale, 100 / (2.2 * 0.5), 1e-9);
    }
  }
}

TEST_F(CrossfixModelPlot, LeftClickPicksTheNearestTieInEachStyle) {
  crfx_project &p = crfx.project;
  for (int style : {0, 2}) {
    SCOPED_TRACE(style);
    p.modelplot_style = style;
    crossfix_modelplot_draw();
    const crossfix::ModelPlot &m = crossfix::modelplot();
    // Tie 0 of crossing 1, at the pixel the drawing gave it.
    int x = 0, y = 0;
    if (style == 0) {
      const crfx_crossing &c = p.crossings[1];
      const crfx_section &s = p.files[c.file_id_2].sections[c.section_2];
      x = m.xo + static_cast<int>((s.modelplot_start_count + s.snav_id[4] - m.start) * m.xscale);
      y = m.yo_z - static_cast<int>(m.yzscale * s.snav_z_offset[4]);
    } else {
      const int index = m.ties[1 * CRFX_NTIE_MAX + 0].index;
      ASSERT_GE(index, 0);
      x = m.xo + static_cast<int>((index - m.tiestart + 0.5) * m.xscale);
      y = m.yo_lon - static_cast<int>(m.yscale * -2.0);
    }
    crfx.crfx_crossing_select = crfx.crfx_tie_select = -1;
    p.modelplot_uptodate = 1;
    testing::internal::CaptureStderr();
    crossfix_modelplot_pick(x + 1, y);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(crfx.crfx_crossing_select, 1);
    EXPECT_EQ(crfx.crfx_tie_select, 0);
    EXPECT_EQ(p.modelplot_uptodate, 0);
    EXPECT_EQ(err.find("crossfix_modelplot_pick_timeseries: ") != std::string::npos, style == 0) << err;
  }
}

// In the tie-offsets style each tie stands in the middle of its slot: the
// first is off the frame's left side, the last off its right side, the
// first and last tie numbers are centred under their ties, and the survey
// group's line stands between slots.
TEST_F(CrossfixModelPlot, TieOffsetsStandInTheirSlotsUnderTheirNumbers) {
  crfx.project.modelplot_style = 2;
  rec_.out.clear();
  crossfix_modelplot_draw();
  const crossfix::ModelPlot &m = crossfix::modelplot();
  ASSERT_EQ(m.ntie, 2);
  constexpr int kPW = 920, kLeft = 50, kRight = kLeft + kPW;
  // Tie outlines in the east-west panel (5 x 5 squares around the tie).
  std::vector<int> centres;
  for (const Drawn &d : rec_.out)
    if (d.kind == 'r' && d.c == 5 && d.d == 5 && d.b + 2 < m.yo_lon + 50 && d.b + 2 > m.yo_lon - 50)
      centres.push_back(d.a + 2);
  ASSERT_EQ(centres.size(), 2u);
  std::sort(centres.begin(), centres.end());
  EXPECT_EQ(centres[0], kLeft + kPW / 4) << "first tie in the middle of its slot";
  EXPECT_EQ(centres[1], kLeft + 3 * kPW / 4);
  // Tie numbers: text 7 px a character wide (the recorder's justify).
  int labels[2] = {0, 0};
  for (const Drawn &d : rec_.out)
    if (d.kind == 't' && (d.text == "0" || d.text == "1") && d.b > m.yo_lon + 50 && d.b < m.yo_lat - 50)
      labels[d.text == "1"] = d.a + 7 / 2;
  EXPECT_NEAR(labels[0], centres[0], 1) << "0 under the first tie";
  EXPECT_NEAR(labels[1], centres[1], 1) << "1 under the last tie";
  // Group lines (green) stand on slot boundaries, never on a tie.
  for (const Drawn &d : rec_.out) {
    if (d.kind != 'l' || d.a != d.c || d.a <= kLeft || d.a >= kRight || d.b >= m.yo_lon + 50) continue;
    EXPECT_EQ((d.a - kLeft) % (kPW / 2), 0) << d.a;
  }
}

TEST_F(CrossfixModelPlot, TiesTheDrawingDidNotPlaceAreNotPickable) {
  crfx_project &p = crfx.project;
  p.modelplot_style = 2;
  // Only ties touching file 1 with itself: none is placed.
  crfx.crfx_view_mode = 4;
  crfx.crfx_file_select = 1;
  crossfix_modelplot_draw();
  const crossfix::ModelPlot &m = crossfix::modelplot();
  EXPECT_EQ(m.ntie, 0);
  crfx.crfx_crossing_select = crfx.crfx_tie_select = -1;
  p.modelplot_uptodate = 1;
  for (int x : {m.xo - static_cast<int>(m.xscale), m.xo, 300}) {
    SCOPED_TRACE(x);
    crossfix_modelplot_pick(x, m.yo_lon);
    crossfix_modelplot_middlepick(x, m.yo_lon);
    EXPECT_EQ(crfx.crfx_crossing_select, -1);
    EXPECT_EQ(p.modelplot_uptodate, 1);
  }
}

TEST_F(CrossfixModelPlot, RightDragZoomsEitherWayAndAClickResets) {
  crfx_project &p = crfx.project;
  p.modelplot_style = 0;
  crossfix_modelplot_draw();
  crossfix::ModelPlot &m = crossfix::modelplot();
  const double s = 920.0 / (m.end - m.start + 1);
  const int c1 = static_cast<int>((150 - 50) / s + m.start), c2 = static_cast<int>((450 - 50) / s + m.start);
  struct Case {
    int x1, x2, zoom;
  };
  for (const Case &k : {Case{150, 450, 1}, Case{450, 150, 1}, Case{300, 300, 0}}) {
    SCOPED_TRACE(k.x1);
    m.zoom = 0;
    m.start = 0;
    m.end = m.count - 1;
    m.zoom_x1 = k.x1;
    m.zoom_x2 = k.x2;
    crossfix_modelplot_setzoom();
    EXPECT_EQ(m.zoom, k.zoom);
    if (k.zoom == 1) {
      EXPECT_EQ(m.zoom_start, c1);
      EXPECT_EQ(m.zoom_end, c2);
      EXPECT_EQ(m.zoom_x1, 0);
      EXPECT_EQ(m.zoom_x2, 0);
      crossfix_modelplot_draw();
      EXPECT_EQ(m.start, c1);
      EXPECT_EQ(m.end, c2);
    } else {
      EXPECT_EQ(m.end, p.num_pings - 1);
    }
  }
}

}  // namespace

namespace {

TEST_F(CrossfixModelPlot, TiesOfSurveysBeyondTheGroupsAreCountedButNotPlaced) {
  crfx_project &p = crfx.project;
  p.modelplot_style = 2;
  crfx_file &f = p.files[p.crossings[0].file_id_2];
  const int saved = f.block;
  f.block = 50;
  crossfix_modelplot_draw();
  const crossfix::ModelPlot &m = crossfix::modelplot();
  EXPECT_EQ(m.ntie, 2);
  for (int c = 0; c < 2; ++c) {
    const bool beyond = p.files[p.crossings[c].file_id_1].block == 50 || p.files[p.crossings[c].file_id_2].block == 50;
    EXPECT_EQ(m.ties[c * CRFX_NTIE_MAX].index < 0, beyond) << c;
  }
  if (m.ties[0].index < 0 && m.ties[CRFX_NTIE_MAX].index < 0) {
    crfx.crfx_crossing_select = -1;
    p.modelplot_uptodate = 1;
    crossfix_modelplot_pick(m.xo, m.yo_lon);
    EXPECT_EQ(crfx.crfx_crossing_select, -1);
    EXPECT_EQ(p.modelplot_uptodate, 1);
  }
  f.block = saved;
}

}  // namespace

}  // namespace test_crossfix_modelplot
