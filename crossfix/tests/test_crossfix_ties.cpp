// Tie editing on a loaded synthetic crossing, and stepping through the
// listed crossings of a project built in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

namespace test_crossfix_ties {

namespace {

// Each test starts with crossing 0 of a small synthetic project loaded, no tie selected and the
// edit count at zero. The crossfix functions work on the global crfx, so SetUp and TearDown keep
// that shared state in step with the session and the temporary directory.
class CrossfixTieEditing : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(crfx_synth::write_rough_cross(dir_.path(), 4));
    session_ = std::make_unique<crfx_synth::Session>(dir_.path("p"));
    ASSERT_TRUE(session_->ok());
    crfx_synth::import_cross(dir_.path());
    ASSERT_EQ(crfx.project.num_crossings, 1);
    crfx_synth::set_host_borders();
    // The analysis mode has to be set before the load: with no mode a load only moves the
    // selection and leaves crfx_naverr_load unset.
    crfx.crfx_naverr_mode = 2;
    // The -1 loads the crossing without a current tie; passing a tie's index instead starts from
    // that tie, as the loading test below shows.
    crossfix_naverr_specific(0, -1);
    ASSERT_EQ(crfx.crfx_naverr_load, 1);
    crossfix_naverr_scale();
    // The tests count edits from zero, so whatever the setup left in the counter is dropped here.
    crfx.project.save_count = 0;
  }
  void TearDown() override {
    // Undoes SetUp in reverse: the crossing is unloaded while the session still exists. This also
    // runs when an ASSERT in SetUp fails, and resetting an empty pointer is harmless.
    crossfix_crossing_unload();
    session_.reset();
  }

  // Ties of crossing 0 as the project file on disk holds them.
  std::vector<crfx_tie> ties_on_disk() {
    // Reads the saved file and not crfx.project, so a test can tell an edit held in memory from
    // one that was written. A project that does not load gives an empty list, just as one without
    // ties does.
    const crfx_synth::SavedProject saved(crfx.project.home);
    const crfx_project &q = saved.p;
    std::vector<crfx_tie> ties;
    if (saved.ok && q.num_crossings > 0)
      ties.assign(q.crossings[0].ties, q.crossings[0].ties + q.crossings[0].num_ties);
    return ties;
  }

  // Looked up on each call, so it follows the crossings vector if that is ever reallocated.
  crfx_crossing &crossing() { return crfx.project.crossings[0]; }

  qz::test::TempDir dir_;
  std::unique_ptr<crfx_synth::Session> session_;
};

// Every accepted edit raises save_count, whether it adds or overwrites a tie, and the tenth writes
// the project and sets the count back to 0. The crossing takes eleven ties.
TEST_F(CrossfixTieEditing, ElevenTiesAndTheAutosaveRhythm) {
  crfx_project &p = crfx.project;
  // Edit k moves the working offset to k cm east; the file shows which
  // edits were written.
  auto edit = [&](int k, bool add) {
    // The working offset is in degrees: k = 20 gives 0.20 m times the degrees of longitude per
    // metre.
    crfx.crfx_working_offset_x = 0.01 * k * crfx.crfx_mtodeglon;
    if (add)
      crossfix_naverr_addtie();
    else
      crossfix_naverr_save();
  };
  for (int k = 1; k <= 9; ++k) edit(k, true);
  EXPECT_EQ(p.save_count, 9);
  EXPECT_EQ(ties_on_disk().size(), 0u) << "the ninth edit wrote the project";
  edit(10, true);
  EXPECT_EQ(p.save_count, 0);
  EXPECT_EQ(ties_on_disk().size(), 10u) << "the tenth edit did not write the project";
  // The eleventh tie is edit 1 of the next round, so the file still holds ten ties while memory
  // holds eleven.
  edit(11, true);
  EXPECT_EQ(crossing().num_ties, 11);
  EXPECT_EQ(p.num_ties, 11);
  EXPECT_EQ(crfx.crfx_current_tie, 10);
  // The twelfth tie changes nothing, not even the edit count.
  edit(12, true);
  EXPECT_EQ(crossing().num_ties, 11);
  EXPECT_EQ(p.num_ties, 11);
  EXPECT_EQ(p.save_count, 1);
  // Eight saves of the current tie take the count from 1 to 9; edit 20 is then the tenth of the
  // round and is written.
  for (int k = 12; k <= 19; ++k) edit(k, false);
  EXPECT_EQ(p.save_count, 9);
  ASSERT_EQ(ties_on_disk().size(), 10u);
  edit(20, false);
  EXPECT_EQ(p.save_count, 0);
  const std::vector<crfx_tie> disk = ties_on_disk();
  ASSERT_EQ(disk.size(), 11u);
  // Index 10 is the eleventh tie, which the saves kept overwriting. Edits lie 1 cm apart, so the 1
  // mm tolerance would reject the value of edit 19.
  EXPECT_NEAR(disk[10].offset_x_m, 0.20, 1e-3);
  EXPECT_EQ(crossing().status, CRFX_CROSSING_SET);
  EXPECT_EQ(p.num_crossings_analyzed, 1);
}

// The three ties get different x, z and first sigma values, so a deletion that mixed fields of two
// neighbours would show.
TEST_F(CrossfixTieEditing, DeletingTheSecondOfThreeKeepsTheOthersWhole) {
  for (int k = 0; k < 3; ++k) {
    crfx.crfx_working_offset_x = (k + 1) * crfx.crfx_mtodeglon;
    crfx.crfx_working_offset_z = 0.1 * (k + 1);
    crfx.crfx_misfit_sigma1 = 1.0 + k;
    crossfix_naverr_addtie();
  }
  ASSERT_EQ(crossing().num_ties, 3);
  // These must be copies: deleting the middle tie moves the third into slot 1, and a reference
  // would follow the slot, not the tie.
  const crfx_tie first = crossing().ties[0], third = crossing().ties[2];
  crfx.crfx_current_tie = 1;
  crossfix_naverr_deletetie();
  ASSERT_EQ(crossing().num_ties, 2);
  EXPECT_EQ(crfx.project.num_ties, 2);
  // Comparing bytes covers every field of the tie, including those this test never sets.
  EXPECT_EQ(std::memcmp(&crossing().ties[0], &first, sizeof(crfx_tie)), 0);
  EXPECT_EQ(std::memcmp(&crossing().ties[1], &third, sizeof(crfx_tie)), 0);
  // The current tie is now the former third, its values the working ones.
  EXPECT_EQ(crfx.crfx_current_tie, 1);
  EXPECT_EQ(crfx.crfx_working_offset_z, third.offset_z_m);
  EXPECT_EQ(crossing().status, CRFX_CROSSING_SET);
}

// Deleting the last tie does not return the crossing to unset. It becomes skipped, which still
// counts as analysed; only crossfix_naverr_unset takes it out of that count.
TEST_F(CrossfixTieEditing, LastTieDeletedSkipsThenUnsetClears) {
  crossfix_naverr_addtie();
  ASSERT_EQ(crossing().num_ties, 1);
  const crfx_tie t = crossing().ties[0];
  const crfx_section &s1 = crfx.project.files[0].sections[0];
  // Sections keep a tie count per nav point, which adding and deleting must keep in step with the
  // ties. The copy t still knows the nav point after its slot is gone.
  EXPECT_EQ(s1.snav_num_ties[t.snav_1], 1);
  crossfix_naverr_deletetie();
  EXPECT_EQ(crossing().num_ties, 0);
  EXPECT_EQ(crossing().status, CRFX_CROSSING_SKIP);
  EXPECT_EQ(crfx.crfx_current_tie, -1);
  EXPECT_EQ(s1.snav_num_ties[t.snav_1], 0);
  EXPECT_EQ(crfx.project.num_crossings_analyzed, 1);
  crossfix_naverr_unset();
  EXPECT_EQ(crossing().status, CRFX_CROSSING_UNSET);
  EXPECT_EQ(crfx.project.num_crossings_analyzed, 0);
  // Skipping an unset crossing counts it analysed again.
  crossfix_naverr_skip();
  EXPECT_EQ(crossing().status, CRFX_CROSSING_SKIP);
  EXPECT_EQ(crfx.project.num_crossings_analyzed, 1);
}

// A sigma below its floor (0.1, 0.1 and 0.001) is stored as the floor and its axis as the matching
// coordinate axis; others are stored unchanged. In the last case 0.0 becomes 0.001 with axis (0,
// 0, 1), while axes 1 and 2 stay (0.6, 0.8, 0).
TEST_F(CrossfixTieEditing, UncertaintyFloorsAndUnitAxes) {
  const struct {
    const char *name;
    double sigma[3];
    double expect[3];
    bool unit[3];
  } cases[] = {
      {"all below the floors", {0.05, 0.01, 0.0001}, {0.1, 0.1, 0.001}, {true, true, true}},
      {"all above", {3.0, 2.0, 0.5}, {3.0, 2.0, 0.5}, {false, false, false}},
      {"only the third below", {3.0, 2.0, 0.0}, {3.0, 2.0, 0.001}, {false, false, true}},
  };
  // Has length 1 but equals no coordinate axis, so a kept axis cannot pass for a replaced one.
  const double tilted[3] = {0.6, 0.8, 0.0};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    crfx.crfx_misfit_sigma1 = c.sigma[0];
    crfx.crfx_misfit_sigma2 = c.sigma[1];
    crfx.crfx_misfit_sigma3 = c.sigma[2];
    for (double *axis : {crfx.crfx_misfit_axis1, crfx.crfx_misfit_axis2, crfx.crfx_misfit_axis3})
      std::memcpy(axis, tilted, sizeof(tilted));
    crossfix_naverr_addtie();
    // Each case adds a tie of its own, so the newest is the last; three cases stay well under the
    // limit of eleven.
    const crfx_tie &t = crossing().ties[crossing().num_ties - 1];
    const double r[3] = {t.sigmar1, t.sigmar2, t.sigmar3};
    const double *ax[3] = {t.sigmax1, t.sigmax2, t.sigmax3};
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(r[k], c.expect[k]) << "axis " << k;
      for (int j = 0; j < 3; ++j) EXPECT_EQ(ax[k][j], c.unit[k] ? (j == k ? 1.0 : 0.0) : tilted[j]) << k << j;
    }
  }
}

TEST_F(CrossfixTieEditing, ChangedFlagAndTieModes) {
  crossfix_naverr_addtie();
  crossfix_naverr_checkoksettie();
  {
    const crfx_tie &t0 = crossing().ties[0];
    EXPECT_EQ(crfx.crfx_tie_changed, 0) << t0.sigmar1 << " " << t0.sigmar2 << " " << t0.sigmar3 << " " << t0.snav_1 << " " << crfx.crfx_snav_1 << " " << t0.snav_2 << " " << crfx.crfx_snav_2 << " " << crfx.crfx_misfit_best_n;
  }
  // A working value that differs from the stored tie raises the flag; crossfix_naverr_resettie
  // then brings the stored values back and the flag falls again.
  crfx.crfx_working_offset_z += 0.1;
  crossfix_naverr_checkoksettie();
  EXPECT_EQ(crfx.crfx_tie_changed, 1);
  crossfix_naverr_resettie();
  crossfix_naverr_checkoksettie();
  EXPECT_EQ(crfx.crfx_tie_changed, 0);
  crfx_tie &t = crossing().ties[0];
  // Uncertainties of 100 on all three axes stand for a tie that was not measured, so the flag
  // rises though the working offsets still match.
  t.sigmar1 = t.sigmar2 = t.sigmar3 = 100.0;
  crossfix_naverr_checkoksettie();
  EXPECT_EQ(crfx.crfx_tie_changed, 1) << "an unmeasured tie always counts as changed";

  const struct {
    int (*op)(void);
    int mode;
  } modes[] = {{crossfix_set_tie_xy, CRFX_TIE_XY}, {crossfix_set_tie_z, CRFX_TIE_Z}, {crossfix_set_tie_xyz, CRFX_TIE_XYZ}};
  // Starts as current so that the mode changes can be seen to make the inversion out of date.
  crfx.project.inversion_status = CRFX_MODEL_CURRENT;
  for (const auto &m : modes) {
    m.op();
    EXPECT_EQ(t.status, m.mode);
    // Only one tie has been added, far short of the ten edits that trigger a save, so the file
    // holds it because of the mode change. If nothing was written, at() throws instead of reading
    // past the end.
    EXPECT_EQ(ties_on_disk().at(0).status, m.mode) << "a mode change is written at once";
  }
  EXPECT_EQ(crfx.project.inversion_status, CRFX_MODEL_OUTOFDATE);
}

// Three files of one section each and three crossings, without section
// files: with no analysis mode a load only moves the selection.
void build_three(const int overlap[3], const int status[3]) {
  // Clears the globals first, so no selection, view or mode from an earlier case carries over.
  crossfix_init_globals();
  crfx_project &p = crfx.project;
  p.open = 1;
  p.num_files = p.num_files_alloc = 3;
  p.files.assign(3, crfx_file{});
  for (int f = 0; f < 3; ++f) {
    p.files[f].block = f;
    p.files[f].num_sections = p.files[f].num_sections_alloc = 1;
    p.files[f].sections.assign(1, crfx_section{});
    p.files[f].sections[0].num_snav = 1;
  }
  // Each pair of the three files crosses once, always in section 0, which the zeroed crossings
  // already name.
  const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  p.num_crossings = p.num_crossings_alloc = 3;
  p.crossings.assign(3, crfx_crossing{});
  for (int i = 0; i < 3; ++i) {
    p.crossings[i].file_id_1 = pairs[i][0];
    p.crossings[i].file_id_2 = pairs[i][1];
    p.crossings[i].overlap = overlap[i];
    p.crossings[i].status = status[i];
  }
}

// Stepping follows the current view and wraps at both ends. View 7 passes over the crossings with
// overlap 20, so from 0 next goes to 2. Next stays put when only the current crossing is listed,
// but nextunset does not count the current one: with statuses 0, 1, 2 it ends at -1 although
// crossing 0 is itself unset.
TEST(CrossfixCrossingStepping, NextAndPreviousWrapOverListedCrossings) {
  const struct {
    const char *name;
    int overlap[3], status[3];
    int list, current;
    int (*op)(void);
    int expect;
  } cases[] = {
      {"next wraps to the first", {60, 60, 60}, {0, 0, 0}, 4, 2, crossfix_naverr_next, 0},
      {"previous wraps to the last", {60, 60, 60}, {0, 0, 0}, 4, 0, crossfix_naverr_previous, 2},
      {"next skips an unlisted crossing", {60, 20, 70}, {0, 0, 0}, 7, 0, crossfix_naverr_next, 2},
      {"next from the last listed wraps", {60, 20, 70}, {0, 0, 0}, 7, 2, crossfix_naverr_next, 0},
      {"only the current listed: next stays", {60, 20, 20}, {0, 0, 0}, 7, 0, crossfix_naverr_next, 0},
      {"only the current listed: previous stays", {60, 20, 20}, {0, 0, 0}, 7, 0, crossfix_naverr_previous, 0},
      {"next unset passes a set crossing", {60, 60, 60}, {0, 1, 0}, 4, 0, crossfix_naverr_nextunset, 2},
      {"no unset left", {60, 60, 60}, {0, 1, 2}, 4, 0, crossfix_naverr_nextunset, -1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    build_three(c.overlap, c.status);
    crfx.crfx_view_list = c.list;
    crfx.crfx_current_crossing = c.current;
    crfx.crfx_crossing_select = c.current;
    c.op();
    EXPECT_EQ(crfx.crfx_current_crossing, c.expect);
    crossfix_project_reset(crfx.project);
  }
}

// Without a current tie, a load starts from the second section's inversion offset minus the
// first's, but only while the inversion is current: x is 4e-5 - 1e-5 = 3e-5. With no inversion all
// three start at 0.
TEST_F(CrossfixTieEditing, LoadingPlacesTheSecondSectionAtTheInversion) {
  crfx_project &p = crfx.project;
  crfx_section &s1 = p.files[0].sections[0], &s2 = p.files[1].sections[0];
  s1.snav_lon_offset[0] = 1e-5;
  s2.snav_lon_offset[0] = 4e-5;
  s2.snav_lat_offset[0] = -2e-5;
  s2.snav_z_offset[0] = 0.3;
  const struct {
    int inversion_status;
    double x, y, z;
  } cases[] = {{CRFX_MODEL_CURRENT, 3e-5, -2e-5, 0.3}, {CRFX_MODEL_NONE, 0, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.inversion_status);
    p.inversion_status = c.inversion_status;
    crossfix_naverr_specific(0, -1);
    EXPECT_NEAR(crfx.crfx_working_offset_x, c.x, 1e-15);
    EXPECT_NEAR(crfx.crfx_working_offset_y, c.y, 1e-15);
    EXPECT_NEAR(crfx.crfx_working_offset_z, c.z, 1e-15);
    EXPECT_EQ(crfx.crfx_current_tie, -1);
  }
  // With a current tie the load starts from the tie.
  crfx.crfx_working_offset_x = 7e-5;
  crfx.crfx_working_offset_z = 1.5;
  crossfix_naverr_addtie();
  // Cleared so that the values checked below can only have come from the stored tie.
  crfx.crfx_working_offset_x = crfx.crfx_working_offset_z = 0;
  crossfix_naverr_specific(0, 0);
  EXPECT_EQ(crfx.crfx_working_offset_x, 7e-5);
  EXPECT_EQ(crfx.crfx_working_offset_z, 1.5);
}

TEST(CrossfixSnavPoints, MidwayPicksTheLowerIndex) {
  crossfix_init_globals();
  crfx_project &p = crfx.project;
  p.open = 1;
  p.num_files = p.num_files_alloc = 2;
  p.files.assign(2, crfx_file{});
  for (crfx_file &f : p.files) {
    f.num_sections = f.num_sections_alloc = 1;
    f.sections.assign(1, crfx_section{});
    f.sections[0].num_snav = 3;
    for (int k = 0; k < 3; ++k) {
      // Longitudes 0, 2, 4 and times 0, 10, 20 let a reported value be traced to its index.
      f.sections[0].snav_lon[k] = 2.0 * k;
      f.sections[0].snav_time_d[k] = 10.0 * k;
    }
  }
  p.num_crossings = p.num_crossings_alloc = 1;
  p.crossings.assign(1, crfx_crossing{});
  p.crossings[0].file_id_2 = 1;
  crfx.crfx_current_crossing = 0;
  crfx.crfx_file_id_1 = 0;
  crfx.crfx_file_id_2 = 1;
  crfx.crfx_section_1 = crfx.crfx_section_2 = 0;
  // Marks the crossing as loaded by hand, since no section files exist to load.
  crfx.crfx_naverr_load = 1;
  // With one degree per metre and ten pixels per metre, pixel 30 falls on longitude 3.
  crfx.crfx_mtodeglon = crfx.crfx_mtodeglat = 1.0;
  crfx.crfx_plot_xscale = crfx.crfx_plot_yscale = 10.0;
  crfx.crfx_cont_borders[3] = 100;
  // Pixel 30 is longitude 3, midway between the first section's nav
  // points 1 and 2 (lon 2 and 4).
  crossfix_naverr_snavpoints(30, 100);
  EXPECT_EQ(crfx.crfx_snav_1, 1);
  // Shifted by the working offset the second section's nav points lie at
  // 1, 3 and 5: pixel 20 (lon 2) is midway between 0 and 1.
  crfx.crfx_working_offset_x = 1.0;
  // Longitude 2 is exactly the first section's point 1. In the second section points 0 and 1 are
  // both one degree away, and the lower index wins.
  crossfix_naverr_snavpoints(20, 100);
  EXPECT_EQ(crfx.crfx_snav_1, 1);
  EXPECT_EQ(crfx.crfx_snav_1_time_d, 10.0);
  EXPECT_EQ(crfx.crfx_snav_2, 0);
  EXPECT_EQ(crfx.crfx_snav_2_lon, 0.0) << "the unshifted position";
  crfx.crfx_naverr_load = 0;
  crossfix_project_reset(p);
}

}  // namespace

}  // namespace test_crossfix_ties
