// Navigation inversion: known answers on synthetic projects, the rows of
// a small project written by hand, the product, refusals and the report.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crossfix/crossfix_invert.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

// Checks the navigation inversion by filling the global crfx.project with small synthetic surveys,
// running an inversion routine and reading back offsets, status, log and stderr. Each test first
// opens a session in a temporary directory, because the project builders write into that global
// state. Known true offsets are turned into ties, so a correct solution must reproduce them.
// Lower-level tests compare the sparse rows and the matrix product entry by entry, and one hands
// the dumped systems to scipy for a second solution. Others make the run refuse or fail and
// confirm that earlier offsets survive.
extern char **environ;

namespace test_crossfix_invert {

namespace {

struct Truth {
  double x, y, z;  // m, the survey's navigation error
};

// One file per survey, four continuing sections of three nav points each.
// Every pair of files gets one set crossing with two ties whose offsets are
// the true relative offsets (by mode).
struct ProjectSpec {
  // One entry per file: the number of files, and so of crossings, follows from its length. Four
  // entries give 4 * 3 / 2 = 6 crossings and 12 ties.
  std::vector<Truth> truth;
  // Empty means good navigation for every file. Otherwise it needs one entry per file, since build
  // indexes it by file number.
  std::vector<int> status{};  // file navigation status
  // Applies to every tie, but is ignored when mixed_modes is set.
  int mode = CRFX_TIE_XYZ;
  bool mixed_modes = false;  // alternate horizontal-only and vertical-only ties
  int global_file = -1;      // a global tie at nav point 0 of section 0
};

// Replaces the files and crossings of the global project, so a session must be open first and
// whatever an earlier build left there is lost. Inversion state outside these arrays is not reset
// here. The tests that need special sections, ties or counts change them after this call.
void build(const ProjectSpec &spec) {
  crfx_project &p = crfx.project;
  const int nf = static_cast<int>(spec.truth.size());
  p.num_files = p.num_files_alloc = nf;
  p.files.assign(nf, crfx_file{});
  // Degrees per metre at latitude 35. The same two factors turn the solution back into metres in
  // east and north, so the round trip adds no scale error.
  qz_coor_scale(0, 35.0, &p.mtodeglon, &p.mtodeglat);
  for (int f = 0; f < nf; ++f) {
    crfx_file &file = p.files[f];
    file.id = f;
    file.status = spec.status.empty() ? CRFX_FILE_GOODNAV : spec.status[f];
    std::snprintf(file.path, sizeof(file.path), "file%d.qz71", f);
    file.num_sections = file.num_sections_alloc = 4;
    file.sections.assign(4, crfx_section{});
    for (int s = 0; s < 4; ++s) {
      crfx_section &sec = file.sections[s];
      // Section 0 starts a new survey and sections 1 to 3 continue it. Tests that want several
      // files in one survey set this flag on section 0 of the later files.
      sec.continuity = s > 0;
      sec.num_snav = 3;
      sec.distance = 0.14;
      sec.num_pings = 20;
      sec.globaltie.snav = -1;
      for (int k = 0; k < 3; ++k) {
        // Gives pings 0, 10 and 19: the last nav point sits on the last of the 20 pings, index 19,
        // not on 20.
        sec.snav_id[k] = 10 * k - (k == 2);
        sec.snav_distance[k] = 0.07 * k;
        // The last nav point of a section has the same time as the first of the next: section 0
        // ends at 20 * 0 + 10 * 2 = 20 s and section 1 starts at 20 * 1 = 20 s. Files lie 10000 s
        // apart, so their times never overlap.
        sec.snav_time_d[k] = 1.6e9 + 10000.0 * f + 20.0 * s + 10.0 * k;
        sec.snav_lon[k] = -120 + 0.001 * s;
        sec.snav_lat[k] = 35 + 0.001 * f;
      }
    }
  }
  int ncross = 0;
  for (int f1 = 0; f1 < nf; ++f1)
    for (int f2 = f1 + 1; f2 < nf; ++f2) ncross++;
  // The count is taken before the array is sized, because the second pass fills crossings by index
  // and keeps references into the array.
  p.num_crossings = p.num_crossings_alloc = ncross;
  p.crossings.assign(ncross, crfx_crossing{});
  int c = 0, t = 0;
  for (int f1 = 0; f1 < nf; ++f1)
    for (int f2 = f1 + 1; f2 < nf; ++f2, ++c) {
      crfx_crossing &x = p.crossings[c];
      x.status = CRFX_CROSSING_SET;
      x.file_id_1 = f1;
      // Spreads the crossings over the sections, with the remainder keeping the index within the
      // four that exist. Files 1 and 3 cross at section 3 of file 1 and section 1 of file 3.
      x.section_1 = f2 % 4;
      x.file_id_2 = f2;
      x.section_2 = f1 % 4;
      x.num_ties = 2;
      for (int k = 0; k < 2; ++k, ++t) {
        crfx_tie &tie = x.ties[k];
        // t runs on over all crossings, but with two ties each it is even at every crossing's
        // first tie. In mixed mode each crossing therefore gets one horizontal and one vertical
        // tie, and all three components stay constrained.
        tie.status = spec.mixed_modes ? (t % 2 == 0 ? CRFX_TIE_XY : CRFX_TIE_Z) : spec.mode;
        tie.snav_1 = k;
        // The second file is met in reverse: tie 0 joins nav point 0 to 2, tie 1 joins 1 to 1.
        // Swapped nav point indices in the inversion would show up at tie 0.
        tie.snav_2 = 2 - k;
        tie.snav_1_time_d = p.files[f1].sections[x.section_1].snav_time_d[tie.snav_1];
        tie.snav_2_time_d = p.files[f2].sections[x.section_2].snav_time_d[tie.snav_2];
        // The sign convention is second file minus first, the same difference the assertions form
        // from the solved offsets. With truths 12 and -5 east for files 1 and 2, the tie holds
        // -17.
        tie.offset_x_m = spec.truth[f2].x - spec.truth[f1].x;
        tie.offset_y_m = spec.truth[f2].y - spec.truth[f1].y;
        tie.offset_z_m = spec.truth[f2].z - spec.truth[f1].z;
        // The offset is held twice, in metres and in degrees, and both must describe the same
        // shift.
        tie.offset_x = tie.offset_x_m * p.mtodeglon;
        tie.offset_y = tie.offset_y_m * p.mtodeglat;
        tie.sigmar1 = tie.sigmar2 = tie.sigmar3 = 1.0;
        // The error axes are the east, north and vertical unit vectors and every sigma is 1, so
        // each tie component has equal weight and none mixes with another.
        tie.sigmax1[0] = tie.sigmax2[1] = tie.sigmax3[2] = 1.0;
        p.files[f1].sections[x.section_1].snav_num_ties[tie.snav_1]++;
        p.files[f2].sections[x.section_2].snav_num_ties[tie.snav_2]++;
      }
    }
  if (spec.global_file >= 0) {
    crfx_section &sec = p.files[spec.global_file].sections[0];
    crfx_globaltie &g = sec.globaltie;
    g.status = CRFX_TIE_XYZ;
    g.snav = 0;
    // A global tie carries the file's absolute offset, not a difference between two files. Its
    // sigma of 0.1 is a tenth of that of the crossing ties.
    g.offset_x_m = spec.truth[spec.global_file].x;
    g.offset_y_m = spec.truth[spec.global_file].y;
    g.offset_z_m = spec.truth[spec.global_file].z;
    g.sigma_x = g.sigma_y = g.sigma_z = 0.1;
  }
  // Every crossing counts as analysed and there are no true crossings, so the run is not refused
  // for too few analysed ones. The refusal test raises num_truecrossings to trigger that.
  p.num_crossings_analyzed = ncross;
  p.num_truecrossings = p.num_truecrossings_analyzed = 0;
}

// Solved offsets are stored in degrees. This and north turn them into metres with the scale of the
// current global project, so they are valid only while the project that was inverted is still
// loaded.
double east(const crfx_section &s, int k) { return s.snav_lon_offset[k] / crfx.project.mtodeglon; }
double north(const crfx_section &s, int k) { return s.snav_lat_offset[k] / crfx.project.mtodeglat; }

// Ties fix only differences between surveys: adding one shift to all of them satisfies every tie
// equally well. Each case therefore checks the relative offsets, and the absolute ones only where
// the case asks for it.
TEST(CrossfixInvertKnown, ExactTiesGiveTheTrueOffsets) {
  constexpr double kMm = 0.001;  // exact ties: the answer holds to a millimetre
  const std::vector<Truth> four = {{0, 0, 0}, {12, -7, 0.6}, {-5, 15, -0.3}, {8, 9, 0.9}};
  struct Case {
    const char *name;
    ProjectSpec spec;
    bool absolute;  // a fixed file or global tie pins the absolute offsets
  };
  std::vector<Case> cases;
  cases.push_back({"one survey", ProjectSpec{{{0, 0, 0}}}, false});
  cases.push_back({"four surveys", ProjectSpec{four}, false});
  {
    ProjectSpec s{four};
    // File 0 has a true offset of zero, so holding it fixed makes the other files' absolute
    // offsets equal to their truths.
    s.status = {CRFX_FILE_FIXED, 2, 2, 2};
    cases.push_back({"first file fixed", s, true});
  }
  {
    ProjectSpec s{four};
    s.status = {2, 2, CRFX_FILE_POORNAV, 2};
    cases.push_back({"poor navigation survey", s, false});
  }
  {
    ProjectSpec s{four};
    s.mixed_modes = true;
    cases.push_back({"horizontal-only and vertical-only ties", s, false});
  }
  {
    ProjectSpec s{four};
    s.global_file = 1;
    cases.push_back({"global tie", s, false});
  }
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    crfx_synth::Session session(dir.path("inv"));
    ASSERT_TRUE(session.ok());
    // A single survey needs crossings within it: tie the file to itself.
    if (c.spec.truth.size() == 1) {
      ProjectSpec two = c.spec;
      // The copy has the same truth, so the single crossing between the two files carries two ties
      // with zero offset.
      two.truth.push_back(c.spec.truth[0]);
      build(two);
      crfx.project.files[1].sections[0].continuity = 1;  // one continuous run, one survey
    } else {
      build(c.spec);
    }
    // Captured output must be fetched before the assertions that may leave the loop body, because
    // gtest allows only one stderr capture at a time.
    testing::internal::CaptureStderr();
    const int status = crossfix_invertnav();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, 1);
    const crfx_project &p = crfx.project;
    EXPECT_EQ(p.inversion_status, CRFX_MODEL_CURRENT);
    EXPECT_NE(err.find("Inversion by LSQR completed"), std::string::npos);
    for (int i = 0; i < p.num_crossings; ++i) {
      const crfx_crossing &x = p.crossings[i];
      const crfx_section &s1 = p.files[x.file_id_1].sections[x.section_1];
      const crfx_section &s2 = p.files[x.file_id_2].sections[x.section_2];
      for (int k = 0; k < x.num_ties; ++k) {
        const crfx_tie &t = x.ties[k];
        SCOPED_TRACE(testing::Message() << "crossing " << i << " tie " << k);
        // A vertical-only tie says nothing about the horizontal offset, and a horizontal-only one
        // nothing about the depth, so each is checked just on the components it constrains.
        if (t.status != CRFX_TIE_Z) {
          EXPECT_NEAR(east(s2, t.snav_2) - east(s1, t.snav_1), t.offset_x_m, kMm);
          EXPECT_NEAR(north(s2, t.snav_2) - north(s1, t.snav_1), t.offset_y_m, kMm);
        }
        if (t.status != CRFX_TIE_XY) {
          EXPECT_NEAR(s2.snav_z_offset[t.snav_2] - s1.snav_z_offset[t.snav_1], t.offset_z_m, kMm);
        }
        EXPECT_EQ(t.inversion_status, 2);
        if (c.absolute) {
          const Truth &a = c.spec.truth[x.file_id_1], &b = c.spec.truth[x.file_id_2];
          EXPECT_NEAR(east(s1, t.snav_1), a.x, kMm);
          EXPECT_NEAR(north(s1, t.snav_1), a.y, kMm);
          EXPECT_NEAR(s1.snav_z_offset[t.snav_1], a.z, kMm);
          EXPECT_NEAR(east(s2, t.snav_2), b.x, kMm);
          EXPECT_NEAR(s2.snav_z_offset[t.snav_2], b.z, kMm);
        }
      }
    }
    // Continuing sections share their joint nav point's unknown.
    for (int f = 0; f < p.num_files; ++f)
      for (int s = 1; s < p.files[f].num_sections; ++s) {
        const crfx_section &a = p.files[f].sections[s - 1], &b = p.files[f].sections[s];
        // Both ids must name the same unknown. With separate unknowns the track could tear at the
        // section boundary, since the two nav points are the same moment.
        EXPECT_EQ(b.snav_invert_id[0], a.snav_invert_id[a.num_snav - 1]);
        EXPECT_DOUBLE_EQ(b.snav_lon_offset[0], a.snav_lon_offset[a.num_snav - 1]);
      }
  }
}

// Two surveys with a global tie, spoiled, every nav point 1 given an offset
// that a refused run must leave.
void build_spoiled_pair(void (*spoil)(crfx_project &)) {
  ProjectSpec spec{{{0, 0, 0}, {3, 4, 0.5}}};
  spec.global_file = 1;
  build(spec);
  spoil(crfx.project);
  for (auto &f : crfx.project.files)
    for (auto &s : f.sections) s.snav_lon_offset[1] = 1e-5;
}

// A session of its own over that pair.
struct SpoiledPairSession {
  // Declared before the session, which takes a path in it. Members are destroyed in reverse order,
  // so the session closes before the directory goes.
  qz::test::TempDir dir;
  crfx_synth::Session session{dir.path("inv")};
  explicit SpoiledPairSession(void (*spoil)(crfx_project &)) {
    // gtest's fatal assertions cannot be used in a constructor, so a failed session is just left
    // unbuilt and the test asserts session.ok() itself.
    if (session.ok()) build_spoiled_pair(spoil);
  }
};

// A refusal is not an error for the caller: the routine returns 1, yet stops before the solver. It
// is recognised by the missing start message, the inversion status of 0 and the untouched markers.
TEST(CrossfixInvertRefusals, NothingChanges) {
  const char *zero = "zero offset uncertainty values.";
  const char *unknown = "one or more offsets are not finite numbers.";
  struct Case {
    const char *name;
    void (*spoil)(crfx_project &);
    // Null where the case expects no complaint about a tie; the message checks are then skipped,
    // but the checks that nothing changed still run.
    const char *message;
    const char *why;
  };
  const Case cases[] = {
      {"zero tie uncertainty", [](crfx_project &p) { p.crossings[0].ties[1].sigmar2 = 0.0; }, "PROBLEM WITH TIE:",
       zero},
      {"zero global-tie uncertainty", [](crfx_project &p) { p.files[1].sections[0].globaltie.sigma_z = 0.0; },
       "PROBLEM WITH GLOBAL TIE:", zero},
      // A damaged home file reads "nan" as a global tie's offset.
      {"global-tie offset of no number", [](crfx_project &p) { p.files[1].sections[0].globaltie.offset_y_m = NAN; },
       "PROBLEM WITH GLOBAL TIE:", unknown},
      {"infinite global-tie offset", [](crfx_project &p) { p.files[1].sections[0].globaltie.offset_z_m = -INFINITY; },
       "PROBLEM WITH GLOBAL TIE:", unknown},
      {"too few analysed crossings",
       [](crfx_project &p) {
         // Only one of three true crossings is analysed. The ties themselves are valid here, so
         // nothing but the count can stop the run.
         p.num_truecrossings = 3;
         p.num_truecrossings_analyzed = 1;
       },
       nullptr, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SpoiledPairSession pair(c.spoil);
    ASSERT_TRUE(pair.session.ok());
    crfx_project &p = crfx.project;
    testing::internal::CaptureStderr();
    EXPECT_EQ(crossfix_invertnav(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      EXPECT_NE(err.find(std::string(c.why) + "\nPlease fix the ties with problems noted above before trying again.\n\n"),
                std::string::npos)
          << err;
    }
    // Compares pointers, not text, which works because the cases hold copies of the same local
    // pointer. The closing summary is expected only for zero uncertainties, not for offsets that
    // are not finite.
    if (c.why == zero) {
      EXPECT_NE(err.find("\nThe inversion was not performed because there are one or more zero offset uncertainty "
                         "values.\n"),
                std::string::npos);
    }
    EXPECT_EQ(err.find("Inverting for navigation adjustment model"), std::string::npos);
    EXPECT_EQ(p.inversion_status, 0);
    // Exact equality is intended: a refused run must not even rewrite the value with a rounded
    // one.
    for (auto &f : p.files)
      for (auto &s : f.sections) EXPECT_EQ(s.snav_lon_offset[1], 1e-5);
  }
}

// Uncertainties so small that the solver overflows give a solution that is
// not a number: the run fails with a message and the earlier navigation,
// survey offsets and home file stay as they were.
TEST(CrossfixInvertRefusals, ASolutionOfNoNumberIsNotKept) {
  struct Case {
    const char *name;
    void (*spoil)(crfx_project &);
    int (*run)();
  };
  const Case cases[] = {
      {"tiny global tie uncertainty", [](crfx_project &p) { p.files[1].sections[0].globaltie.sigma_x = 1e-300; },
       crossfix_invertnav},
      {"tiny tie uncertainty", [](crfx_project &p) { p.crossings[0].ties[0].sigmar1 = 1e-300; }, crossfix_invertnav},
      {"earlier routine", [](crfx_project &p) { p.files[1].sections[0].globaltie.sigma_z = 1e-300; },
       crossfix_invertnavold20200525},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SpoiledPairSession pair(c.spoil);
    ASSERT_TRUE(pair.session.ok());
    crfx_project &p = crfx.project;
    for (auto &f : p.files) {
      // Recognisable values for the survey fields that a run would overwrite. block_offset_x keeps
      // its zero, so all three can be compared exactly afterwards.
      f.block = 7;
      f.block_offset_y = -2.5;
    }
    // The home file is read as bytes before the run, so even a rewrite that only touched
    // formatting would be noticed.
    const std::vector<unsigned char> home = qz::test::read_file(p.home);
    crfx_synth::ErrorsShown ui;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.run(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("The navigation inversion failed."), std::string::npos) << err;
    // The whole list is compared, so exactly one error may be shown. Its three message lines
    // appear as one string separated by bars.
    EXPECT_EQ(ui.errors, std::vector<std::string>{"The navigation inversion failed:|The solution is not a finite "
                                                  "number: check the ties' offsets and uncertainties.|The earlier "
                                                  "navigation is kept."});
    EXPECT_EQ(p.inversion_status, CRFX_MODEL_NONE);
    for (auto &f : p.files) {
      EXPECT_EQ(f.block, 7);
      EXPECT_EQ(f.block_offset_x, 0.0);
      EXPECT_EQ(f.block_offset_y, -2.5);
      for (auto &s : f.sections)
        for (int k = 0; k < s.num_snav; ++k) {
          // Only nav point 1 carries the marker from build_spoiled_pair. All other offsets must
          // still be the zeros that build left.
          EXPECT_EQ(s.snav_lon_offset[k], k == 1 ? 1e-5 : 0.0);
          EXPECT_EQ(s.snav_lat_offset[k], 0.0);
          EXPECT_EQ(s.snav_z_offset[k], 0.0);
        }
    }
    EXPECT_EQ(qz::test::read_file(p.home), home);
  }
}

TEST(CrossfixInvertRefusals, FailedAllocationChangesNoOffset) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("inv"));
  ASSERT_TRUE(session.ok());
  build(ProjectSpec{{{0, 0, 0}, {3, 4, 0.5}}});
  crfx_project &p = crfx.project;
  // A marker in the middle of the data: if offsets were cleared before the allocation that fails,
  // this 7.0 would be gone.
  p.files[1].sections[2].snav_z_offset[1] = 7.0;
  qz::set_throw_hook_for_test("crossfix_invert_alloc", 1);
  testing::internal::CaptureStderr();
  const int status = crossfix_invertnav();
  testing::internal::GetCapturedStderr();
  // The hook is global, so it is removed before the expectations run and cannot make a later
  // test's allocation fail.
  qz::set_throw_hook_for_test(nullptr, 0);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(crfx.crfx_error, QZ_ERROR_NO_MEMORY);
  EXPECT_EQ(p.files[1].sections[2].snav_z_offset[1], 7.0);
  EXPECT_EQ(p.inversion_status, 0);
}

// Mode 1 adds A x to y and mode 2 adds the transpose of A times y to x. LSQR relies on the
// addition: it puts its own scaled vector in the target first, and overwriting it would break the
// recurrence.
TEST(CrossfixInvertProduct, AccumulatesOnEveryCall) {
  // Two rows by three columns, at most two entries per row: row 0 is (1, 0, 2) and row 1 is (0,
  // -3, 0). Row 1 has one entry, so the fourth slot is padding that must not be read. A x is 1 + 6
  // = 7 and -6, which takes y from (10, 20) to (17, 14).
  crfx_sparse_matrix A{2, 3, 2, {2, 1}, {0, 2, 1, 0}, {1.0, 2.0, -3.0, 0.0}, {0, 2}};
  double x[3] = {1, 2, 3}, y[2] = {10, 20};
  crossfix_aprod(1, 2, 3, x, y, &A);
  EXPECT_DOUBLE_EQ(y[0], 10 + 1 * 1 + 2 * 3);
  EXPECT_DOUBLE_EQ(y[1], 20 - 3 * 2);
  crossfix_aprod(1, 2, 3, x, y, &A);
  EXPECT_DOUBLE_EQ(y[0], 10 + 2 * 7);
  double yy[2] = {1, 1}, xx[3] = {0, 0, 0};
  crossfix_aprod(2, 2, 3, xx, yy, &A);
  crossfix_aprod(2, 2, 3, xx, yy, &A);
  // One transposed product with (1, 1) gives (1, -3, 2); two calls from zero give twice that.
  EXPECT_DOUBLE_EQ(xx[0], 2.0);
  EXPECT_DOUBLE_EQ(xx[1], -6.0);
  EXPECT_DOUBLE_EQ(xx[2], 4.0);
  crossfix_aprod(3, 2, 3, xx, yy, &A);  // any other mode does nothing
  EXPECT_DOUBLE_EQ(xx[0], 2.0);
}

}  // namespace

namespace {

// Two files, three ties of different modes on one crossing; the rows are
// written here from the formulas, entry by entry.
class CrossfixInvertRows : public ::testing::Test {
 protected:
  // Builds the project by hand rather than with build, because the expected rows need unequal time
  // steps, sigmas, tilted error axes and offsets already present. Changing a number here changes
  // the expected rows in the tests below.
  void SetUp() override {
    session_ = std::make_unique<crfx_synth::Session>(dir_.path("rows"));
    ASSERT_TRUE(session_->ok());
    crfx_project &p = crfx.project;
    p.smoothing = 3.0;  // S = 10
    qz_coor_scale(0, 35.0, &p.mtodeglon, &p.mtodeglat);
    p.num_files = p.num_files_alloc = 2;
    p.files.assign(2, crfx_file{});
    crfx_file &f0 = p.files[0], &f1 = p.files[1];
    // Poor navigation scales this file's smoothing weights by 0.25, while the horizontally fixed
    // file 1 gets rows that pin its x and y but not its z.
    f0.status = CRFX_FILE_POORNAV;
    f1.status = CRFX_FILE_FIXEDXY;
    f1.id = 1;
    f1.block_offset_x = 0.25;
    f1.block_offset_y = -0.5;
    f0.num_sections = f0.num_sections_alloc = 2;
    f0.sections.assign(2, crfx_section{});
    f1.num_sections = f1.num_sections_alloc = 1;
    f1.sections.assign(1, crfx_section{});
    // The sections meet at time 110 and the second continues the first, so their four nav points
    // make three unknowns with time steps of 10 and 20.
    const double t0[2][2] = {{100, 110}, {110, 130}};
    for (int s = 0; s < 2; ++s) {
      crfx_section &sec = f0.sections[s];
      sec.continuity = s;
      sec.num_snav = 2;
      sec.snav_time_d[0] = t0[s][0];
      sec.snav_time_d[1] = t0[s][1];
    }
    crfx_section &g = f1.sections[0];
    g.num_snav = 3;
    // Nav points 0 and 1 share one time, which exercises the zero time step: the smoothing weight
    // then takes a tiny value instead of dividing by zero.
    const double t1[3] = {500, 500, 520};
    for (int k = 0; k < 3; ++k) {
      g.snav_time_d[k] = t1[k];
      // File 1 starts with offsets of 1 m, 2 m and 0.1 m, stored in degrees for the horizontal
      // pair. The full problem solves for what is left: tie 0's observed (3, -2, 0.5) becomes the
      // residual (2, -4, 0.4).
      g.snav_lon_offset[k] = 1.0 * p.mtodeglon;
      g.snav_lat_offset[k] = 2.0 * p.mtodeglat;
      g.snav_z_offset[k] = 0.1;
    }
    p.num_crossings = p.num_crossings_alloc = 1;
    p.crossings.assign(1, crfx_crossing{});
    crfx_crossing &c = p.crossings[0];
    c.status = CRFX_CROSSING_SET;
    c.file_id_1 = 0;
    c.section_1 = 1;
    c.file_id_2 = 1;
    c.section_2 = 0;
    c.num_ties = 3;
    struct T {
      int mode, snav_1, snav_2;
      double x, y, z, r1, r2, r3;
      double ax1[3], ax2[3];
    };
    // Mode 1 uses all components, 2 the horizontal ones, 3 the vertical. Tie 0 has error axes
    // turned in the horizontal plane, so its rows mix x and y. The offsets a mode ignores, such as
    // 9 in tie 1, are large enough to stand out if they leaked into a row.
    const T ties[3] = {{1, 1, 0, 3, -2, 0.5, 2, 4, 0.5, {0.6, 0.8, 0}, {-0.8, 0.6, 0}},
                       {2, 0, 2, 1, 1, 9, 1, 1, 1, {1, 0, 0}, {0, 1, 0}},
                       {3, 1, 1, 7, 7, -0.4, 1, 2, 0.25, {1, 0, 0}, {0, 1, 0}}};
    for (int k = 0; k < 3; ++k) {
      crfx_tie &t = c.ties[k];
      t.status = ties[k].mode;
      t.snav_1 = ties[k].snav_1;
      t.snav_2 = ties[k].snav_2;
      t.offset_x_m = ties[k].x;
      t.offset_y_m = ties[k].y;
      t.offset_z_m = ties[k].z;
      t.sigmar1 = ties[k].r1;
      t.sigmar2 = ties[k].r2;
      t.sigmar3 = ties[k].r3;
      for (int i = 0; i < 3; ++i) {
        t.sigmax1[i] = ties[k].ax1[i];
        t.sigmax2[i] = ties[k].ax2[i];
      }
      t.sigmax3[2] = 1.0;
    }
  }

  using Row = std::vector<std::pair<int, double>>;
  // Compares stored slots in order, not just the matrix they add up to, so explicit zero entries
  // count too. An assertion failing in here returns only from this helper.
  void expect_rows(int problem, const std::vector<std::pair<Row, double>> &expected) {
    crfx_sparse_matrix A{};
    std::vector<double> b;
    ASSERT_EQ(crossfix::invert_rows_for_test(problem, A, b), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "row " << i);
      const Row &row = expected[i].first;
      ASSERT_EQ(A.nia[i], static_cast<int>(row.size()));
      for (size_t k = 0; k < row.size(); ++k) {
        EXPECT_EQ(A.ia[A.start[i] + k], row[k].first) << "slot " << k;
        // The tolerance is relative for large entries and absolute below 1: for a weight of 1e6 it
        // allows 1e-3.
        EXPECT_NEAR(A.a[A.start[i] + k], row[k].second, 1e-9 * std::max(1.0, std::fabs(row[k].second)))
            << "slot " << k;
      }
      // Rows are packed: each starts where the one before ended.
      if (i > 0) {
        EXPECT_EQ(A.start[i], A.start[i - 1] + A.nia[i - 1]);
      }
      EXPECT_LE(A.nia[i], A.ncycle);
      EXPECT_NEAR(b[i], expected[i].second, 1e-6);
    }
  }

  // Declared before the session for the same reason as in SpoiledPairSession: the session must be
  // destroyed while its directory still exists.
  qz::test::TempDir dir_;
  std::unique_ptr<crfx_synth::Session> session_;
};

TEST_F(CrossfixInvertRows, FullProblemSlotForSlot) {
  // Unknowns: file 0 u0 u1 | u1 u2 (shared), file 1 u3 u4 u5.
  auto tie = [](int u1, int u2, double e, double n, double v) {
    // Each unknown nav point u has columns 3u, 3u + 1 and 3u + 2 for x, y and z. A tie row holds
    // minus the weighted axis at the first point and plus at the second, with all six slots
    // present even where the value is zero.
    return Row{{3 * u1, -e}, {3 * u2, e}, {3 * u1 + 1, -n}, {3 * u2 + 1, n}, {3 * u1 + 2, -v}, {3 * u2 + 2, v}};
  };
  // First-difference weights are 1000 * S / dt, with another 0.25 for the poor file: w1 = 250 for
  // 10 s and w2 = 125 for 20 s. w4 belongs to the zero time step, w5 = 500 to the 20 s step of
  // file 1.
  const double w1 = 0.25 * 1000 * 10.0 / 10, w2 = 0.25 * 1000 * 10.0 / 20, w4 = 1000 * 1e-7, w5 = 1000 * 10.0 / 20;
  // Second differences use the time across all three points: 10 + 20 = 30 s for file 0, giving
  // about 83.3, and 0 + 20 = 20 s for file 1, giving 500.
  const double s0 = 0.25 * 1000 * 10.0 / 30, s3 = 1000 * 10.0 / 20;
  std::vector<std::pair<Row, double>> rows = {
      // tie 0, residuals (2, -4, 0.4)
      {tie(2, 3, 500 * 0.6, 500 * 0.8, 0), 500 * (2 * 0.6 - 4 * 0.8)},
      {tie(2, 3, 250 * -0.8, 250 * 0.6, 0), 250 * (2 * -0.8 - 4 * 0.6)},
      {tie(2, 3, 0, 0, 2000), 2000 * 0.4},
      // tie 1, horizontal only, residuals (0, -1)
      {tie(1, 5, 1000, 0, 0), 0.0},
      {tie(1, 5, 0, 1000, 0), -1000.0},
      {tie(1, 5, 0, 0, 0), 0.0},
      // tie 2, vertical only, residual -0.5
      {tie(2, 4, 0, 0, 0), 0.0},
      {tie(2, 4, 0, 0, 0), 0.0},
      {tie(2, 4, 0, 0, 4000), 4000 * -0.5},
      // fixed horizontally: every nav point of file 1
      {{{9, 1e6}}, -0.25}, {{{10, 1e6}}, 0.5}, {{{12, 1e6}}, -0.25},
      {{{13, 1e6}}, 0.5},  {{{15, 1e6}}, -0.25}, {{{16, 1e6}}, 0.5},
  };
  // There is no pair (2, 3), since those points belong to different files and smoothing must not
  // tie separate surveys together. Vertical differences weigh ten times the horizontal ones.
  for (auto [i, w] : std::vector<std::pair<int, double>>{{0, w1}, {1, w2}, {3, w4}, {4, w5}}) {
    rows.push_back({{{3 * i, -w}, {3 * i + 3, w}}, 0.0});
    rows.push_back({{{3 * i + 1, -w}, {3 * i + 4, w}}, 0.0});
    rows.push_back({{{3 * i + 2, -10 * w}, {3 * i + 5, 10 * w}}, 0.0});
  }
  for (auto [i, w] : std::vector<std::pair<int, double>>{{0, s0}, {3, s3}}) {
    for (int c = 0; c < 3; ++c) {
      const double f = c == 2 ? 10.0 : 1.0;
      // The pattern w, -2w, w is zero for evenly changing offsets, so it penalises bends only. For
      // file 0 it reaches across the section boundary, thanks to the shared unknown u1.
      rows.push_back({{{3 * i + c, f * w}, {3 * i + 3 + c, -2 * f * w}, {3 * i + 6 + c, f * w}}, 0.0});
    }
  }
  expect_rows(1, rows);
}

TEST_F(CrossfixInvertRows, SurveyAverageProblem) {
  // Pair (1, 0): two horizontal ties averaging (2, -0.5), two vertical
  // averaging 0.05; survey 1 fixed horizontally; survey 0 poor.
  expect_rows(0, {
                     {{{0, -1}, {3, 1}}, 2.0},
                     {{{1, -1}, {4, 1}}, -0.5},
                     {{{2, -1}, {5, 1}}, 0.05},
                     {{{3, 6000}}, 0.0},
                     {{{4, 6000}}, 0.0},
                     {{{0, 0}, {3, 1}}, 0.0},
                     {{{1, 0}, {4, 1}}, 0.0},
                     {{{2, 0}, {5, 1}}, 0.0},
                 });
}

}  // namespace

namespace {

// The older entry points are held to looser limits than the current one: 5 cm horizontally and a
// per-case limit vertically, against a millimetre.
TEST(CrossfixInvertVariants, EarlierRoutinesRecoverTheSameOffsets) {
  struct Case {
    const char *name;
    int (*run)();
    bool keeps_modelplot;
    double ztol;  // the earlier relaxation leaves uneven vertical offsets the
                  // first differences alone do not remove
  };
  const Case cases[] = {{"single pass", crossfix_invertnav_old, true, 0.01},
                        {"staged, earlier schedule", crossfix_invertnavold20200525, false, 0.03}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    crfx_synth::Session session(dir.path("inv"));
    ASSERT_TRUE(session.ok());
    ProjectSpec spec{{{0, 0, 0}, {12, -7, 0.6}, {-5, 15, -0.3}, {8, 9, 0.9}}};
    spec.status = {CRFX_FILE_FIXED, 2, 2, 2};
    build(spec);
    // Set beforehand so the two routines can be told apart: the single pass leaves the flag alone,
    // the staged one clears it.
    crfx.project.modelplot_uptodate = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.run(), 1);
    const std::string err = testing::internal::GetCapturedStderr();
    const crfx_project &p = crfx.project;
    EXPECT_EQ(p.inversion_status, CRFX_MODEL_CURRENT);
    EXPECT_EQ(p.modelplot_uptodate, c.keeps_modelplot ? 1 : 0);
    EXPECT_NE(err.find("About to call LSQR rows:"), std::string::npos);
    for (int i = 0; i < p.num_crossings; ++i) {
      const crfx_crossing &x = p.crossings[i];
      const crfx_section &s1 = p.files[x.file_id_1].sections[x.section_1];
      const crfx_section &s2 = p.files[x.file_id_2].sections[x.section_2];
      for (int k = 0; k < x.num_ties; ++k) {
        const crfx_tie &t = x.ties[k];
        SCOPED_TRACE(testing::Message() << "crossing " << i << " tie " << k);
        EXPECT_NEAR(east(s2, t.snav_2) - east(s1, t.snav_1), t.offset_x_m, 0.05);
        EXPECT_NEAR(north(s2, t.snav_2) - north(s1, t.snav_1), t.offset_y_m, 0.05);
        EXPECT_NEAR(s2.snav_z_offset[t.snav_2] - s1.snav_z_offset[t.snav_1], t.offset_z_m, c.ztol);
      }
    }
  }
}

TEST(CrossfixInvertReport, TieLinesOfASmallRun) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("rep"));
  ASSERT_TRUE(session.ok());
  build(ProjectSpec{{{0, 0, 0}, {12, -7, 0.6}, {-5, 15, -0.3}}});
  testing::internal::CaptureStderr();
  ASSERT_EQ(crossfix_invertnav(), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  // The log is still open and buffered by stdio, so without the flush the file read next could
  // lack the last lines.
  std::fflush(crfx.project.logfp);
  const std::vector<unsigned char> bytes = qz::test::read_file(dir.path("rep.dir/log.txt"));
  std::string log(bytes.begin(), bytes.end());
  // Equal at the printed precision: a zero may print with either sign.
  for (size_t at; (at = log.find("-0.000 ")) != std::string::npos || (at = log.find("-0.000\n")) != std::string::npos;)
    log.replace(at, 6, " 0.000");
  // Each crossing id appears twice, once per tie. Crossing 2 joins files 1 and 2, so its east
  // offset is -5 - 12 = -17. No global tie was built, so that heading has no lines under it.
  const std::string expected =
      " > Nav Tie Offsets (m):  id  observed  solution  error\n"
      " >        0       12.000     -7.000      0.600       12.000     -7.000      0.600        0.000      0.000      "
      "0.000        0.000\n"
      " >        0       12.000     -7.000      0.600       12.000     -7.000      0.600        0.000      0.000      "
      "0.000        0.000\n"
      " >        1       -5.000     15.000     -0.300       -5.000     15.000     -0.300        0.000      0.000      "
      "0.000        0.000\n"
      " >        1       -5.000     15.000     -0.300       -5.000     15.000     -0.300        0.000      0.000      "
      "0.000        0.000\n"
      " >        2      -17.000     22.000     -0.900      -17.000     22.000     -0.900        0.000      0.000      "
      "0.000        0.000\n"
      " >        2      -17.000     22.000     -0.900      -17.000     22.000     -0.900        0.000      0.000      "
      "0.000        0.000\n"
      " > Global Tie Offsets (m):  id  observed  solution  error\n";
  EXPECT_NE(log.find(expected), std::string::npos) << log;
  // Misfits are roots of mean squares: the initial one of the observed
  // offsets, in metres.
  const double obs[3][3] = {{12, -7, 0.6}, {-5, 15, -0.3}, {-17, 22, -0.9}};
  double sum = 0;
  // Each offset counts twice for the two ties of its crossing, which makes 3 * 2 * 3 = 18
  // components. The sum is 2434.52, and the root of 2434.52 / 18 is about 11.63.
  for (const auto &o : obs) sum += 2 * (o[0] * o[0] + o[1] * o[1] + o[2] * o[2]);
  char initial[64];
  std::snprintf(initial, sizeof(initial), " > Initial misfit:%12g\n", std::sqrt(sum / 18));
  EXPECT_NE(log.find(initial), std::string::npos) << log;
  // Three survey pairs with three components give 9 tie rows, and the three zero-sum rows bring
  // the total to 12.
  EXPECT_NE(err.find("\nCrossfix block average inversion preparation:\n     nblock:            3\n"
                     "     nblockties:        9\n     nblockglobalties:  0\n     nrows_ba:          12\n"),
            std::string::npos)
      << err;
}

}  // namespace

namespace {

// Solves a dumped system with scipy's LSQR and compares: exit status 0
// when the solution, istop and itn agree.
const char *kCheckScript = R"PY(
import sys
import numpy as np
from scipy.sparse import csr_matrix
from scipy.sparse.linalg import lsqr
with open(sys.argv[1]) as f:
    m, n, ncycle = map(int, f.readline().split())
    rows, cols, vals, b = [], [], [], np.zeros(m)
    for i in range(m):
        t = f.readline().split()
        k = int(t[0]); b[i] = float(t[1])
        for j in range(k):
            rows.append(i); cols.append(int(t[2 + 2 * j])); vals.append(float(t[3 + 2 * j]))
    istop, itn = map(int, f.readline().split())
    x = np.array([float(f.readline()) for _ in range(n)])
A = csr_matrix((vals, (rows, cols)), shape=(m, n))
r = lsqr(A, b, damp=0.0, atol=1e-6, btol=1e-6, conlim=1e7, iter_lim=4 * n)
xs, istop_s, itn_s = r[0], r[1], r[2]
rel = np.linalg.norm(x - xs) / max(np.linalg.norm(xs), 1e-300)
print("m %d n %d istop %d/%d itn %d/%d rel %.3g" % (m, n, istop, istop_s, itn, itn_s, rel))
sys.exit(0 if rel <= 1e-6 and istop == istop_s and abs(itn - itn_s) <= 2 else 1)
)PY";

// Returns the script's exit status, 128 if a signal ended it, or -1 if no interpreter gave an
// answer. out holds stdout and stderr together, from the last interpreter tried.
int run_python(const std::vector<std::string> &args, std::string &out) {
  for (const char *python : {"/usr/bin/python3", "python3"}) {
    std::vector<std::string> argv{python};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    // These pointers lead into the strings of argv, so argv must be complete before this loop and
    // stay unchanged until the spawn.
    for (std::string &a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, python, &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to be closed before reading, or read would never
    // report end of file and the loop would hang.
    close(fds[1]);
    out.clear();
    char buf[4096];
    ssize_t got;
    while (rc == 0 && (got = read(fds[0], buf, sizeof(buf))) > 0) out.append(buf, static_cast<size_t>(got));
    close(fds[0]);
    // Nothing was started, so there is no child to wait for.
    if (rc != 0) continue;
    int status = 0;
    // Waits only after the output has been drained: a child blocked on a full pipe would never
    // exit.
    waitpid(pid, &status, 0);
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    // An interpreter without scipy is no answer: try the next one.
    if (out.find("No module named") != std::string::npos) continue;
    return code;
  }
  return -1;
}

TEST(CrossfixInvertScipy, SolverAgreesWithScipyLsqr) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("sp"));
  ASSERT_TRUE(session.ok());
  ProjectSpec spec{{{0, 0, 0}, {12, -7, 0.6}, {-5, 15, -0.3}, {8, 9, 0.9}}};
  build(spec);
  // Has to come before the run, since the systems are written while it solves them. Each dump also
  // holds LSQR's stop reason, iteration count and solution for the script to compare.
  crossfix_invert_dump_systems(dir.path().c_str());
  testing::internal::CaptureStderr();
  ASSERT_EQ(crossfix_invertnav(), 1);
  testing::internal::GetCapturedStderr();
  // Switches the dump off again, so inversions in later tests do not write into a directory that
  // is gone by then.
  crossfix_invert_dump_systems(nullptr);
  ASSERT_TRUE(qz::test::write_file(dir.path("check.py"), std::string(kCheckScript)));
  for (const char *name : {"system_0.txt", "system_1.txt"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(std::filesystem::exists(dir.path(name)));
    std::string out;
    // Success needs a relative difference of at most 1e-6, the same stop reason and iteration
    // counts within two of each other. A slight drift in rounding may shift the count, which is
    // why it need not match exactly.
    EXPECT_EQ(run_python({dir.path("check.py"), dir.path(name)}, out), 0) << out;
  }
}

}  // namespace

namespace {

TEST(CrossfixInvertEdges, RealSamplesAloneAreRefused) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("real"));
  ASSERT_TRUE(session.ok());
  ASSERT_TRUE(std::filesystem::exists(qz::test::testdata("gsf/gsf2_09_132pings.gsf")));
  testing::internal::CaptureStderr();
  crossfix_import_data(qz::test::testdata("gsf/gsf2_09_132pings.gsf").c_str(), 121);
  const crfx_project &p = crfx.project;
  ASSERT_EQ(p.num_files, 1);
  ASSERT_EQ(p.num_crossings, 0);
  // A copy, not a reference: the byte comparison at the end needs the state from before the run.
  const crfx_section before = p.files[0].sections[3];
  EXPECT_EQ(crossfix_invertnav(), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Inverting for navigation adjustment model"), std::string::npos);
  EXPECT_EQ(p.inversion_status, 0);
  EXPECT_EQ(std::memcmp(&before, &p.files[0].sections[3], sizeof(before)), 0);
}

// One relaxation step as printed: how far it moved the solution, the
// solution's size after it, and the convergence.
struct RelaxStep {
  double size = 0, total = 0, convergence = 0;
};

// Reads the steps back from the printed report, which makes the label texts part of what the
// relaxation tests depend on. Without any relaxation heading the result is empty.
std::vector<RelaxStep> relaxation_steps(const std::string &err) {
  std::vector<RelaxStep> steps;
  for (size_t at = err.find("\nStage 2 relaxation iteration "); at != std::string::npos;
       at = err.find("\nStage 2 relaxation iteration ", at + 1)) {
    RelaxStep s;
    const size_t size = err.find(" > Solution size:", at), total = err.find(" > Total solution size:", at),
                 conv = err.find(" > Convergence:", at);
    // A heading without its three values after it, as in a report that breaks off, ends the list
    // instead of adding a step of zeros.
    if (size == std::string::npos || total == std::string::npos || conv == std::string::npos) break;
    // 17, 23 and 15 are the lengths of the three labels, so each parse starts right behind its
    // colon. The numbers must follow if a label changes.
    s.size = std::strtod(err.c_str() + size + 17, nullptr);
    s.total = std::strtod(err.c_str() + total + 23, nullptr);
    s.convergence = std::strtod(err.c_str() + conv + 15, nullptr);
    steps.push_back(s);
  }
  return steps;
}

TEST(CrossfixInvertRelaxation, StopsOnceTheSolutionStopsChanging) {
  const std::vector<Truth> four = {{0, 0, 0}, {12, -7, 0.6}, {-5, 15, -0.3}, {8, 9, 0.9}};
  struct Case {
    const char *name;
    bool one_survey;  // every file continues the one before
    size_t most_steps;
  };
  // Separate surveys: the survey averages already fit the exact ties and
  // the first step changes nothing worth a second. One survey: the
  // relaxation starts from zero and works until its steps fade.
  for (const Case &c : {Case{"four surveys", false, 1}, Case{"one survey", true, 2000}}) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    crfx_synth::Session session(dir.path("relax"));
    ASSERT_TRUE(session.ok());
    build(ProjectSpec{four});
    // Making the first section of every later file continue the one before chains all files into a
    // single survey. There are then no survey averages to start from.
    if (c.one_survey)
      for (int f = 1; f < crfx.project.num_files; ++f) crfx.project.files[f].sections[0].continuity = 1;
    testing::internal::CaptureStderr();
    ASSERT_EQ(crossfix_invertnav(), 1);
    const std::vector<RelaxStep> steps = relaxation_steps(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(steps.empty());
    EXPECT_LE(steps.size(), c.most_steps);
    // It ends at the first step that moves the solution by a thousandth of
    // its size or less, or where the misfit stops falling, not before.
    const RelaxStep &last = steps.back();
    // With a total size of 20, a step of 0.02 or less ends the relaxation. The bounds repeat the
    // routine's stopping rule, so both have to change together.
    EXPECT_TRUE(last.size <= 1e-3 * last.total || last.convergence <= 1e-4) << last.size << " " << last.total;
    // The last step is left out because it alone may meet a stopping condition. Writing k + 1 on
    // the left avoids subtracting from an unsigned size.
    for (size_t k = 0; k + 1 < steps.size(); ++k) {
      EXPECT_GT(steps[k].size, 1e-3 * steps[k].total) << "step " << k;
      EXPECT_GT(steps[k].convergence, 1e-4) << "step " << k;
    }
  }
}

TEST(CrossfixInvertEdges, NoResidualComponentSkipsTheRelaxation) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("none"));
  ASSERT_TRUE(session.ok());
  build(ProjectSpec{{{0, 0, 0}, {3, 4, 0.5}}});
  crfx_project &p = crfx.project;
  // Unsetting the only crossing removes all tie components while the nav points remain. This is
  // not a refusal: the run completes and the model becomes current.
  p.crossings[0].status = CRFX_CROSSING_UNSET;
  p.num_crossings_analyzed = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_invertnav(), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Stage 2 relaxation iteration"), std::string::npos);
  std::fflush(p.logfp);
  const std::vector<unsigned char> bytes = qz::test::read_file(dir.path("none.dir/log.txt"));
  const std::string log(bytes.begin(), bytes.end());
  // With no components there is no mean to take, and both misfits must print as 0, not as the
  // result of dividing zero by zero.
  EXPECT_NE(log.find(" > Final misfit:           0\n > Initial misfit:           0\n"), std::string::npos) << log;
  EXPECT_EQ(p.inversion_status, CRFX_MODEL_CURRENT);
}

}  // namespace

namespace {

TEST_F(CrossfixInvertRows, ContinuingFirstSectionGetsItsOwnUnknown) {
  // Continuity on the very first section has no predecessor to share an unknown with. Numbering
  // must still start at 0 and not reach back before the first file.
  crfx.project.files[0].sections[0].continuity = 1;
  crfx_sparse_matrix A{};
  std::vector<double> b;
  crossfix::invert_rows_for_test(1, A, b);
  const crfx_project &p = crfx.project;
  EXPECT_EQ(p.files[0].sections[0].snav_invert_id[0], 0);
  EXPECT_EQ(p.files[0].sections[0].snav_invert_id[1], 1);
  EXPECT_EQ(p.files[0].sections[1].snav_invert_id[0], 1);
  // Three unknown points in each file, the joint in file 0 counted once, with three components
  // each: 18 columns, the same as without the flag.
  EXPECT_EQ(A.ncols, 3 * 6);
}

}  // namespace

}  // namespace test_crossfix_invert

