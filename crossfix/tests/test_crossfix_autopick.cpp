// Automatic tie picking, the survey-versus-survey vertical adjustment and
// the zeroing of vertical offsets over a grid of eight synthetic lines,
// each its own survey with a known navigation and depth error.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

namespace test_crossfix_autopick {

namespace {

using crfx_synth::Line;

struct Error3 {
  double x, y, z;
};

// Line f over the rough seafloor, a day after line f - 1, with as many
// metres between its pings as between its beams.
Line rough_line(int f, int npings, int beams, double spacing) {
  Line l;
  l.floor = crfx_synth::rough_seafloor;
  l.t0 = 1.6e9 + f * 86400.0;
  l.npings = npings;
  l.spacing = spacing;
  l.beams = beams;
  l.beam_spacing = spacing;
  return l;
}

// Four lines east-going, four north-going, 60 m apart.
const Error3 kErrors[8] = {{0, 0, 0},     {3, -2, 0.3},  {-3, 1, -0.2}, {2, 3, 0.5},
                           {-2, -3, 0.1}, {4, 1, -0.4}, {-1, 4, 0.2},  {1, -4, 0.6}};

class CrossfixAutopick : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new qz::test::TempDir;
    for (int f = 0; f < 8; ++f) {
      Line l = rough_line(f, 261, 61, 1.0);
      const double across = -90.0 + 60.0 * (f % 4);
      if (f < 4) {
        l.heading = 90;
        l.x0 = -130;
        l.y0 = across;
      } else {
        // Off the other lines' sample lattice, as real soundings are.
        l.heading = 0;
        l.x0 = across + 0.37;
        l.y0 = -129.71;
      }
      l.nav_east = kErrors[f].x;
      l.nav_north = kErrors[f].y;
      l.depth_shift = kErrors[f].z;
      ASSERT_TRUE(crfx_synth::write_line(file(f), l));
    }
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::string file(int f) { return dir_->path("line" + std::to_string(f) + ".qz71"); }

  void SetUp() override {
    session_ = std::make_unique<crfx_synth::Session>(project_.path("p"));
    ASSERT_TRUE(session_->ok());
    for (int f = 0; f < 8; ++f) crossfix_import_data(file(f).c_str(), 71);
    crossfix_findcrossings();
    crfx_synth::set_host_borders();
    ASSERT_GT(crfx.project.num_crossings, 16);
  }
  void TearDown() override { session_.reset(); }

  static void autopick(int vertical) {
    crfx.crfx_naverr_mode = 1;
    crossfix_autopick(vertical);
    crfx.crfx_naverr_mode = 0;
  }

  // File index of a project file (files are imported in order).
  static Error3 truth(const crfx_crossing &c) {
    const Error3 a = kErrors[c.file_id_1], b = kErrors[c.file_id_2];
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }

  static qz::test::TempDir *dir_;
  qz::test::TempDir project_;
  std::unique_ptr<crfx_synth::Session> session_;
};

qz::test::TempDir *CrossfixAutopick::dir_ = nullptr;

TEST_F(CrossfixAutopick, TiesWellOverlappingCrossingsAtTheTrueOffsets) {
  crfx_project &p = crfx.project;
  std::vector<int> overlap_before(p.num_crossings);
  for (int i = 0; i < p.num_crossings; ++i) overlap_before[i] = p.crossings[i].overlap;
  autopick(1);
  int tied = 0, small = 0;
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    SCOPED_TRACE(testing::Message() << "crossing " << i << " " << c.file_id_1 << ":" << c.section_1 << " "
                                    << c.file_id_2 << ":" << c.section_2 << " overlap " << c.overlap);
    if (overlap_before[i] < 10) {
      EXPECT_EQ(c.status, CRFX_CROSSING_UNSET);
      EXPECT_EQ(c.num_ties, 0);
      ++small;
      continue;
    }
    if (c.overlap > 50) {
      EXPECT_EQ(c.status, CRFX_CROSSING_SET);
    }
    if (c.status != CRFX_CROSSING_SET) continue;
    ASSERT_EQ(c.num_ties, 1);
    ++tied;
    const Error3 t = truth(c);
    const crfx_tie &tie = c.ties[0];
    EXPECT_NEAR(tie.offset_x_m, t.x, 1.5);
    EXPECT_NEAR(tie.offset_y_m, t.y, 1.5);
    EXPECT_NEAR(tie.offset_z_m, t.z, 0.1);
    EXPECT_GT(tie.sigmar1, 0.0);
  }
  EXPECT_GE(tied, 16);
  EXPECT_GT(small, 0) << "no crossing under 10 percent to leave alone";
  EXPECT_EQ(p.num_ties, tied);
  EXPECT_EQ(crfx.crfx_naverr_load, 0);
}

TEST_F(CrossfixAutopick, OnlyTheListedSurveysCrossingsArePicked) {
  crfx_project &p = crfx.project;
  crfx.crfx_view_list = 4;
  crfx.crfx_view_mode = 2;
  crfx.crfx_survey_select = p.files[5].block;
  autopick(0);
  int tied = 0;
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    SCOPED_TRACE(testing::Message() << "crossing " << i);
    const bool listed = c.file_id_1 == 5 || c.file_id_2 == 5;
    if (!listed) {
      EXPECT_EQ(c.num_ties, 0);
      continue;
    }
    if (c.num_ties == 0) continue;
    ++tied;
    // Horizontal picking keeps the working (zero) vertical offset; with
    // the depths disagreeing the slice's minimum need not be the truth.
    EXPECT_NEAR(c.ties[0].offset_z_m, 0.0, 1e-9);
  }
  EXPECT_GE(tied, 4);
}

TEST_F(CrossfixAutopick, SurveyVerticalOffsetsSnapAndRepick) {
  crfx_project &p = crfx.project;
  autopick(1);
  // One tie nudged within the snapping distance, one moved well off.
  int nudged = -1, moved = -1;
  for (int i = 0; i < p.num_crossings && moved < 0; ++i) {
    if (p.crossings[i].num_ties != 1) continue;
    if (nudged < 0) {
      nudged = i;
      p.crossings[i].ties[0].offset_z_m += 0.03;
    } else {
      moved = i;
      p.crossings[i].ties[0].offset_z_m += 0.8;
    }
  }
  ASSERT_GE(moved, 0);
  const crfx_tie moved_before = p.crossings[moved].ties[0];
  crfx.crfx_naverr_mode = 1;
  EXPECT_EQ(crossfix_autosetsvsvertical(), 1);
  crfx.crfx_naverr_mode = 0;
  EXPECT_EQ(p.num_surveys, 8);
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    if (c.num_ties == 0) continue;
    SCOPED_TRACE(testing::Message() << "crossing " << i);
    const double dz = p.files[c.file_id_2].block_offset_z - p.files[c.file_id_1].block_offset_z;
    // The moved tie pulls the survey solution somewhat off the truth.
    EXPECT_NEAR(dz, truth(c).z, 0.5);
    ASSERT_EQ(c.num_ties, 1);
    EXPECT_NEAR(c.ties[0].offset_z_m, dz, 1e-9);
  }
  int analysed = 0;
  for (int i = 0; i < p.num_crossings; ++i) analysed += p.crossings[i].status != CRFX_CROSSING_UNSET;
  EXPECT_EQ(p.num_crossings_analyzed, analysed) << "a re-picked crossing is counted once";
  // The moved tie was picked again: a new tie at the survey difference.
  EXPECT_NE(p.crossings[moved].ties[0].offset_z_m, moved_before.offset_z_m);
  EXPECT_EQ(crfx.crfx_naverr_load, 0);
}

TEST_F(CrossfixAutopick, ZeroingFollowsTheMainList) {
  crfx_project &p = crfx.project;
  autopick(1);
  auto nonzero = [&]() {
    int n = 0;
    for (int i = 0; i < p.num_crossings; ++i)
      for (int t = 0; t < p.crossings[i].num_ties; ++t) n += p.crossings[i].ties[t].offset_z_m != 0.0;
    return n;
  };
  const int before = nonzero();
  ASSERT_GT(before, 0);
  p.inversion_status = CRFX_MODEL_CURRENT;
  crfx.crfx_view_list = 0;  // the survey list
  crossfix_zerozoffsets();
  EXPECT_EQ(nonzero(), before);
  EXPECT_EQ(p.inversion_status, CRFX_MODEL_CURRENT);
  crfx.crfx_view_list = 9;  // the tie list, whatever the selection
  crfx.crfx_view_mode = 4;
  crfx.crfx_file_select = 0;
  crossfix_zerozoffsets();
  EXPECT_EQ(nonzero(), 0);
  EXPECT_EQ(p.inversion_status, CRFX_MODEL_OUTOFDATE);
}

TEST_F(CrossfixAutopick, AFailedLoadSkipsOnlyItsCrossing) {
  crfx_project &p = crfx.project;
  // One section file lost: its crossings cannot be loaded.
  const std::string lost = crossfix_section_path(p, 0, 0);
  ASSERT_EQ(std::remove(lost.c_str()), 0);
  std::remove((lost + ".tri").c_str());
  crfx.crfx_error = 0;
  autopick(1);
  EXPECT_NE(crfx.crfx_error, 0);
  EXPECT_EQ(crfx.crfx_naverr_load, 0);
  int tied = 0;
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    SCOPED_TRACE(testing::Message() << "crossing " << i);
    if ((c.file_id_1 == 0 && c.section_1 == 0) || (c.file_id_2 == 0 && c.section_2 == 0)) {
      EXPECT_EQ(c.num_ties, 0);
      EXPECT_EQ(c.status, CRFX_CROSSING_UNSET);
    } else {
      tied += c.num_ties > 0;
    }
  }
  EXPECT_GE(tied, 12) << "the walk stopped at the failed crossing";
}

// Line 0 east-going, lines 1 and 2 north-going across it 60 m apart. After
// an inversion that moved the start of line 2 well east, its crossing is
// listed (it overlaps at the middle) but its sections do not meet at the
// working offsets: no overlap box, no threshold, no tie, whether or not
// another crossing was processed before it.
TEST(CrossfixAutopickAlone, NoOverlapAtTheWorkingOffsetsTakesNothingFromTheCrossingBefore) {
  qz::test::TempDir dir;
  for (int f = 0; f < 3; ++f) {
    Line l = rough_line(f, 49, 21, 2.5);
    l.heading = f == 0 ? 90 : 0;
    l.x0 = f == 0 ? -60 : (f == 1 ? -30.3 : 29.7);
    l.y0 = f == 0 ? 0 : -60.2;
    ASSERT_TRUE(crfx_synth::write_line(dir.path("l" + std::to_string(f) + ".qz71"), l));
  }
  crfx_synth::Session session(dir.path("p"));
  ASSERT_TRUE(session.ok());
  for (int f = 0; f < 3; ++f) crossfix_import_data(dir.path("l" + std::to_string(f) + ".qz71").c_str(), 71);
  crossfix_findcrossings();
  crfx_synth::set_host_borders();
  crfx_project &p = crfx.project;
  int other = -1, apart = -1;
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    if (c.file_id_1 == 0 && c.file_id_2 == 1) other = i;
    if (c.file_id_1 == 0 && c.file_id_2 == 2) apart = i;
  }
  ASSERT_EQ(other, 0);
  ASSERT_EQ(apart, 1);
  crfx_section &moved = p.files[2].sections[0];
  ASSERT_GT(moved.num_snav, 2);
  double mtodeglon = 0, mtodeglat = 0;
  qz_coor_scale(0, crfx_synth::kLat0, &mtodeglon, &mtodeglat);
  moved.snav_lon_offset[0] = 200.0 * mtodeglon;
  p.inversion_status = CRFX_MODEL_OUTOFDATE;

  for (const bool first_alone : {true, false}) {
    SCOPED_TRACE(first_alone ? "alone" : "after another crossing");
    p.crossings[other].status = first_alone ? CRFX_CROSSING_SKIP : CRFX_CROSSING_UNSET;
    testing::internal::CaptureStderr();
    crfx.crfx_naverr_mode = 1;
    crossfix_autopick(1);
    crfx.crfx_naverr_mode = 0;
    const std::string err = testing::internal::GetCapturedStderr();
    const size_t before = err.find("Loading crossing 0..."), at = err.find("Loading crossing 1...");
    ASSERT_NE(at, std::string::npos) << err;
    if (!first_alone) {
      // The crossing before had a box of its own.
      ASSERT_LT(before, at) << err;
      const size_t threshold = err.find("Threshold:", before);
      ASSERT_LT(threshold, at) << err;
      EXPECT_NE(err.compare(threshold, 16, "Threshold:0.000 "), 0) << err.substr(before, at - before);
    }
    EXPECT_NE(err.find("Threshold:0.000 AUTOPICK FAILED\n", at), std::string::npos) << err.substr(at);
    EXPECT_EQ(p.crossings[apart].num_ties, 0);
    EXPECT_EQ(p.crossings[apart].status, CRFX_CROSSING_UNSET);
    EXPECT_EQ(crfx.crfx_overlap_lon_max - crfx.crfx_overlap_lon_min, 0.0);
    EXPECT_EQ(crfx.crfx_overlap_lat_max - crfx.crfx_overlap_lat_min, 0.0);
  }
}

}  // namespace

}  // namespace test_crossfix_autopick
