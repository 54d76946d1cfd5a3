// Crossing loading and the misfit grid: synthetic crossings with known
// navigation errors, a twin of a real sample, and the grid's edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "geomkit.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_vrtaih.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

namespace test_crossfix_misfit {

namespace {

// Checks the misfit grid that loading a crossing builds in the global crfx state. The synthetic
// tests write two survey lines, import them into a project, load crossing 0 and compare the best
// offset, its uncertainty axes and some cells with known errors or with sums worked out here.
// Another test does the same with a real sample and a rewritten copy of it, and the last one feeds
// hand-placed tracks to the intersection test. Because crfx is shared by all the tests, each one
// that loads a crossing unloads it at its end, and checks on grid values must come before that.
constexpr int kNx = 31, kNz = 51;
// Flat index of a grid cell: z runs fastest, then x, then y. The centre cell (15, 15, 25) is 25 +
// 51 * (15 + 31 * 15) = 24505, and it stands for no horizontal shift.
int cell(int ix, int iy, int iz) { return iz + kNz * (ix + kNx * iy); }

// A failed ASSERT in a helper returns from the helper, not from the test, so the caller goes on
// until one of its own assertions stops it.
void write_cross(qz::test::TempDir &dir, double ex, double ey, double ez, double second_x = 0.9) {
  ASSERT_TRUE(crfx_synth::write_rough_cross(dir.path(), ex, ey, ez, second_x));
}

// Independent misfit of one cell from the loaded contour swaths.
double cell_misfit(int ix, int iy, int iz, int *count) {
  // Reads the swaths through untyped pointers without a null check, so this may run only between a
  // successful load and the unload.
  const crfx_state &s = crfx;
  std::vector<double> sum[2] = {std::vector<double>(61 * 61, 0.0), std::vector<double>(61 * 61, 0.0)};
  std::vector<int> n[2] = {std::vector<int>(61 * 61, 0), std::vector<int>(61 * 61, 0)};
  const void *swaths[2] = {s.crfx_swath1, s.crfx_swath2};
  for (int k = 0; k < 2; ++k) {
    const auto &sw = *static_cast<const qz_contour_struct *>(swaths[k]);
    // Just the second section is shifted, by the horizontal offset the misfit grid is centred on;
    // the first section stays where it is.
    const double sx = k == 1 ? s.crfx_misfit_offset_x : 0.0, sy = k == 1 ? s.crfx_misfit_offset_y : 0.0;
    for (int i = 0; i < sw.npings; ++i)
      for (int j = 0; j < sw.pings[i].beams_bath; ++j) {
        if (sw.pings[i].beamflag[j] & 1) continue;
        const double fi = (sw.pings[i].bathlon[j] + sx - s.crfx_depthgrid_lon0) / s.crfx_depthgrid_dx;
        const double fj = (sw.pings[i].bathlat[j] + sy - s.crfx_depthgrid_lat0) / s.crfx_depthgrid_dy;
        // The cast below truncates toward zero, so a position of -0.4 lands in bin 0. The lower
        // limit is therefore -1 and not 0, and a sounding up to one bin outside the low edge still
        // counts.
        if (fi <= -1 || fj <= -1 || fi >= 61 || fj >= 61) continue;
        const int b = static_cast<int>(fi) + 61 * static_cast<int>(fj);
        sum[k][b] += sw.pings[i].bath[j];
        n[k][b]++;
      }
  }
  // Moving the second section east by one bin (ix = 16) brings its bin i - 1 over bin i of the
  // first, hence the reversed sign: si = 15 - 16 = -1.
  const int si = 15 - ix, sj = 15 - iy;
  // Trial z values are absolute, while the amount added to the depth difference is what remains
  // after the working z offset is taken off.
  const double t = s.crfx_misfit_zmin + iz * s.crfx_misfit_dz - s.crfx_working_offset_z;
  double total = 0;
  *count = 0;
  for (int i = 0; i < 61; ++i)
    for (int j = 0; j < 61; ++j) {
      const int i2 = i + si, j2 = j + sj;
      // The shifted bin can fall off the second grid. For cell (3, 20, 0) the shifts are 12 and
      // -5, so i runs only to 48 and j starts at 5, which leaves 49 * 56 bin pairs at most.
      if (i2 < 0 || i2 > 60 || j2 < 0 || j2 > 60) continue;
      const int b1 = i + 61 * j, b2 = i2 + 61 * j2;
      // A bin pair counts when both sections have soundings there; this also keeps the means below
      // from dividing by zero.
      if (n[0][b1] == 0 || n[1][b2] == 0) continue;
      const double d = sum[1][b2] / n[1][b2] - sum[0][b1] / n[0][b1] + t;
      total += d * d;
      ++*count;
    }
  // The count divides outside the root, so this is not a root mean square: four bins that each
  // differ by 2 give sqrt(16) / 4 = 1, not 2. With no shared bins the result is 0, and the caller
  // has to look at the count to tell that from a perfect fit.
  return *count > 0 ? std::sqrt(total) / *count : 0.0;
}

// Imports the files into a new project, searches crossings and loads
// crossing 0 (adding one between the two files when none was found).
bool load_first_crossing(qz::test::TempDir &dir, const std::vector<std::string> &files, int format = 71) {
  // Imports add to what the project already holds, so a caller may import a file of another format
  // first and pass the remaining one here.
  for (const std::string &f : files) crossfix_import_data(f.c_str(), format);
  crossfix_findcrossings();
  crfx_project &p = crfx.project;
  if (p.num_files < 2) return false;
  if (p.num_crossings == 0) crossfix_addcrossing(0, 0, 1, 0);
  // Borders, mode, crossing and tie are all set before the load, which takes its crossing from
  // this global state and not from arguments.
  crfx_synth::set_host_borders();
  crfx.crfx_naverr_mode = 1;
  crfx.crfx_current_crossing = 0;
  crfx.crfx_current_tie = -1;
  crossfix_crossing_load();
  (void)dir;
  return crfx.crfx_naverr_load == 1;
}

// One trial: the error put into the second line and whether the grid reaches far enough to undo
// it. The grid spans 15 bins either way of its centre.
struct Truth {
  const char *name;
  double ex, ey, ez;  // errors of the second line's navigation and depths
  bool inside;        // the true offset lies inside the trial grid
};

// The best offset is the one that moves the second section back, so an error of 8 m east should
// give about -8 m. The grid can't resolve better than its steps, so the tolerance is one bin, or
// one z step, plus a hundredth.
TEST(CrossfixMisfitSynthetic, BestOffsetRecoversTheNavigationError) {
  const Truth cases[] = {
      {"none", 0, 0, 0, true},
      {"8 m east", 8, 0, 0, true},
      {"6 m south and 0.4 m down", 0, -6, 0.4, true},
      {"45 m east, beyond 15 bins", 45, 0, 0, false},
  };
  for (const Truth &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    write_cross(dir, c.ex, c.ey, c.ez);
    crfx_synth::Session session(dir.path("p"));
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(load_first_crossing(dir, {dir.path("a.qz71"), dir.path("b.qz71")}));
    const crfx_state &s = crfx;
    ASSERT_EQ(s.crfx_misfit_ncells, 31 * 31 * 51);
    // Grid spacing and offsets are in degrees; dividing by the degrees in one metre turns them
    // into metres, the unit of the errors in the table.
    const double bin_m = s.crfx_depthgrid_dx / s.crfx_mtodeglon;
    // The second section must move back by its error.
    const double tx = -c.ex, ty = -c.ey, tz = -c.ez;
    if (c.inside) {
      ASSERT_GT(s.crfx_misfit_best_n, 103);
      EXPECT_NEAR(s.crfx_misfit_best_x / s.crfx_mtodeglon, tx, bin_m * 1.01);
      EXPECT_NEAR(s.crfx_misfit_best_y / s.crfx_mtodeglat, ty, bin_m * 1.01);
      EXPECT_NEAR(s.crfx_misfit_best_z, tz, s.crfx_misfit_dz * 1.01);
      // 100 is the value the sigmas hold when no minimum was found, so anything below it shows
      // that an uncertainty was worked out.
      EXPECT_LT(s.crfx_misfit_sigma1, 100.0) << "no uncertainty measured";
      EXPECT_GE(s.crfx_misfit_sigma1, s.crfx_misfit_sigma2);
    } else {
      // The truth lies outside: the best is pressed against the grid's
      // edge on its side, never beyond the grid.
      EXPECT_NEAR(s.crfx_misfit_best_x / s.crfx_mtodeglon, -15 * bin_m, 1.01 * bin_m);
    }
    // A few cells against the sums computed here from the soundings.
    const int probes[][3] = {{15, 15, 25}, {3, 20, 0}, {27, 8, 50}, {15, 14, 31}};
    for (const auto &pr : probes) {
      SCOPED_TRACE(testing::Message() << "cell " << pr[0] << " " << pr[1] << " " << pr[2]);
      int n = 0;
      const double expect = cell_misfit(pr[0], pr[1], pr[2], &n);
      EXPECT_EQ(s.crfx_misfit_grid_n[cell(pr[0], pr[1], pr[2])], n);
      // The tolerance grows with the expected value, since the two sums may add their terms in a
      // different order and round differently.
      EXPECT_NEAR(s.crfx_misfit_grid[cell(pr[0], pr[1], pr[2])], expect, 1e-9 * (1 + expect));
    }
    for (const double *axis : {s.crfx_misfit_axis1, s.crfx_misfit_axis2, s.crfx_misfit_axis3})
      EXPECT_NEAR(std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]), 1.0, 1e-9);
    // Must come inside the loop: the next case loads into the same global state.
    crossfix_crossing_unload();
    EXPECT_EQ(crfx.crfx_naverr_load, 0);
    EXPECT_TRUE(crfx.crfx_misfit_grid.empty());
  }
}

// The second line is placed with 2000 instead of the usual 0.9, so no bin is shared. Loading still
// succeeds, no cell qualifies, and the sigmas and axes keep their defaults: 100 each and the unit
// vectors of x, y and z, compared exactly because nothing is computed.
TEST(CrossfixMisfitSynthetic, SectionsThatDoNotMeetGiveNoMinimum) {
  qz::test::TempDir dir;
  write_cross(dir, 0, 0, 0, 2000.0);
  crfx_synth::Session session(dir.path("p"));
  ASSERT_TRUE(session.ok());
  ASSERT_TRUE(load_first_crossing(dir, {dir.path("a.qz71"), dir.path("b.qz71")}));
  const crfx_state &s = crfx;
  EXPECT_EQ(s.crfx_misfit_best_n, 0);
  EXPECT_EQ(s.crfx_misfit_npositive, 0);
  const double sig[3] = {s.crfx_misfit_sigma1, s.crfx_misfit_sigma2, s.crfx_misfit_sigma3};
  const double *axes[3] = {s.crfx_misfit_axis1, s.crfx_misfit_axis2, s.crfx_misfit_axis3};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(sig[k], 100.0);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(axes[k][c], c == k ? 1.0 : 0.0);
  }
  crossfix_crossing_unload();
}

// A throw inside the grid calculation must leave the arrays empty and the counts at zero, not half
// filled, and a later call must be able to build everything again from the swaths still loaded.
TEST(CrossfixMisfitSynthetic, FailedArrayLeavesNoneAndReportsZero) {
  qz::test::TempDir dir;
  write_cross(dir, 0, 0, 0);
  crfx_synth::Session session(dir.path("p"));
  ASSERT_TRUE(session.ok());
  ASSERT_TRUE(load_first_crossing(dir, {dir.path("a.qz71"), dir.path("b.qz71")}));
  ASSERT_FALSE(crfx.crfx_misfit_grid.empty());
  qz::set_throw_hook_for_test("crossfix_get_misfit", 1);
  const int status = crossfix_get_misfit();
  // Disarmed before the checks, because the test calls the same function again further down and
  // expects it to succeed.
  qz::set_throw_hook_for_test(nullptr, 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(crfx.crfx_misfit_grid.empty());
  EXPECT_TRUE(crfx.crfx_misfit_grid_n.empty());
  EXPECT_TRUE(crfx.crfx_depthgrid_1.empty());
  EXPECT_EQ(crfx.crfx_misfit_npositive, 0);
  EXPECT_EQ(crfx.crfx_misfit_best_n, 0);
  // Nothing reads the released grid afterwards.
  EXPECT_EQ(crossfix_get_misfitxy(), 1);
  EXPECT_EQ(crossfix_get_misfit(), 1);
  EXPECT_FALSE(crfx.crfx_misfit_grid.empty());
  crossfix_crossing_unload();
}

// The z slice is taken from the working offset and held to 0 to 50. Offsets far outside read the
// nearest end slice, not a number reads slice 0, and zero reads slice 25, the middle of the 51.
TEST(CrossfixMisfitSynthetic, WorkingZBeyondTheGridReadsTheEdgeSlice) {
  qz::test::TempDir dir;
  write_cross(dir, 0, 0, 0);
  crfx_synth::Session session(dir.path("p"));
  ASSERT_TRUE(session.ok());
  ASSERT_TRUE(load_first_crossing(dir, {dir.path("a.qz71"), dir.path("b.qz71")}));
  crfx_state &s = crfx;
  const struct {
    double z;
    int iz;
  } cases[] = {{1000.0, 50}, {-1000.0, 0}, {std::nan(""), 0}, {0.0, 25}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.z);
    s.crfx_working_offset_z = c.z;
    // A value no slice can have, so that a call which leaves the field untouched fails the check.
    s.crfx_misfit_bestxy_z = 12345.0;
    crossfix_get_misfitxy();
    EXPECT_NEAR(s.crfx_misfit_bestxy_z, s.crfx_misfit_zmin + c.iz * s.crfx_misfit_dz, 1e-12);
  }
  crossfix_crossing_unload();
}

// A twin of a real sample written through format 71 a day later, its
// depths moved or not.
bool write_twin(const std::string &src, const std::string &dst, double dz) {
  void *in = nullptr, *out = nullptr;
  // Position and time limits wide enough that no ping of the sample is left out on their account.
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 2, 21, 10, 30, 0, 0}, etime[7] = {2062, 2, 21, 10, 30, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_read_init(0, src.c_str(), 58, 1, 0, bounds, btime, etime, 0.0, 1e9, &in, &btime_d, &etime_d, &nb, &na, &ns,
                   &error) != QZ_SUCCESS)
    return false;
  int wb = 0, wa = 0, ws = 0;
  if (qz_write_init(0, dst.c_str(), QZF_QZVRTAIH, &out, &wb, &wa, &ws, &error) != QZ_SUCCESS) return false;
  void *ostore = nullptr;
  // The writer's own store is filled and written again for each ping; the store the reader returns
  // is not passed on.
  qz_get_store(0, out, &ostore, &error);
  char *flags = nullptr;
  double *bath = nullptr, *amp = nullptr, *across = nullptr, *along = nullptr, *ss = nullptr, *ssx = nullptr,
         *ssl = nullptr;
  qz_register_array(0, in, 1, 1, (void **)&flags, &error);
  qz_register_array(0, in, 1, 8, (void **)&bath, &error);
  qz_register_array(0, in, 1, 8, (void **)&across, &error);
  qz_register_array(0, in, 1, 8, (void **)&along, &error);
  qz_register_array(0, in, 2, 8, (void **)&amp, &error);
  qz_register_array(0, in, 3, 8, (void **)&ss, &error);
  qz_register_array(0, in, 3, 8, (void **)&ssx, &error);
  qz_register_array(0, in, 3, 8, (void **)&ssl, &error);
  int written = 0;
  for (;;) {
    void *store = nullptr;
    int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
    double t = 0, lon = 0, lat = 0, speed = 0, heading = 0, dist = 0, alt = 0, sd = 0;
    char comment[QZ_COMMENT_LENGTH];
    const int status = qz_get_all(0, in, &store, &kind, time_i, &t, &lon, &lat, &speed, &heading, &dist, &alt, &sd,
                                  &nbath, &namp, &nss, flags, bath, amp, across, along, ss, ssx, ssl, comment, &error);
    // Errors above zero end the loop, the end of the file among them. A failed read with a lesser
    // error drops to the next line and is skipped like any record that isn't survey data.
    if (error > 0) break;
    if (status != QZ_SUCCESS || kind != QZ_DATA_DATA) continue;
    // Scaled as the import scales its sections, so that an unchanged
    // twin stores the same numbers.
    double dmax = 0, xmax = 0;
    for (int j = 0; j < nbath; ++j) {
      // Flagged beams are neither moved nor allowed to stretch the scales, but they are still
      // written with their flags.
      if (flags[j] & 1) continue;
      bath[j] += dz;
      dmax = std::max(dmax, std::fabs(bath[j]));
      xmax = std::max({xmax, std::fabs(across[j]), std::fabs(along[j])});
    }
    auto &v = *static_cast<qzsys_vrtaih *>(ostore);
    // The scale is metres per count, chosen so that the largest depth takes at most 32000 counts,
    // with a floor of 1 mm. A 64 m maximum gives 0.002, while 20 m would give 0.000625 and is
    // raised to 0.001.
    v.depth_scale = static_cast<float>(std::max(0.001, dmax / 32000.0));
    v.distance_scale = static_cast<float>(std::max(0.001, xmax / 32000.0));
    v.sonardepth = sd;
    t += 86400.0;
    // The calendar form is derived again from the shifted seconds, so that the two times handed to
    // the writer name the same day.
    qz_get_date(0, t, time_i);
    int e = 0;
    if (qz_put_all(0, out, ostore, 1, QZ_DATA_DATA, time_i, t, lon, lat, speed, heading, nbath, 0, 0, flags, bath,
                   nullptr, across, along, nullptr, nullptr, nullptr, "", &e) == QZ_SUCCESS)
      ++written;
  }
  qz_close(0, &in, &error);
  int e = 0;
  // The close counts as part of the writing, and a file without a single ping is a failure too.
  return qz_close(0, &out, &e) == QZ_SUCCESS && written > 0;
}

// Runs once with the twin 0.5 m deeper and once unchanged. Positions are the same in both files,
// so the best cell has to be in the centre column and just z may differ.
TEST(CrossfixMisfitReal, TwinOfASampleFindsItsDepthChange) {
  const std::string sample = qz::test::testdata("all/em710_g.all");
  const struct {
    double dz;
  } cases[] = {{0.5}, {0.0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.dz);
    qz::test::TempDir dir;
    ASSERT_TRUE(write_twin(sample, dir.path("twin.qz71"), c.dz));
    crfx_synth::Session session(dir.path("p"));
    ASSERT_TRUE(session.ok());
    // Imported first, which makes the sample file 0 and the twin file 1; the sign below relies on
    // that order.
    crossfix_import_data(sample.c_str(), 58);
    ASSERT_TRUE(load_first_crossing(dir, {dir.path("twin.qz71")}));
    const crfx_state &s = crfx;
    const crfx_crossing &x = s.project.crossings[0];
    ASSERT_NE(x.file_id_1, x.file_id_2);
    // The twin is deeper: the second section moves up when it is the twin.
    const double sign = x.file_id_2 == 1 ? -1.0 : 1.0;
    ASSERT_GT(s.crfx_misfit_best_n, 0);
    EXPECT_NEAR(s.crfx_misfit_best_x, 0.0, 1e-12);
    EXPECT_NEAR(s.crfx_misfit_best_y, 0.0, 1e-12);
    EXPECT_NEAR(s.crfx_misfit_best_z, sign * c.dz, s.crfx_misfit_dz * 1.01);
    if (c.dz == 0.0) {
      // The twin went through the format's truncating counts once more
      // than the original (up to one count: 4 mm in depth, 8 mm along
      // track), so its best cell is the centre with a misfit of that order.
      EXPECT_EQ(s.crfx_misfit_best, s.crfx_misfit_grid[cell(15, 15, 25)]);
      EXPECT_LT(s.crfx_misfit_best, 1e-3);
      EXPECT_NEAR(s.crfx_misfit_best_z, 0.0, 1e-12);
    }
    // Whatever qualified around the best, the axes are numbers.
    for (const double sigma : {s.crfx_misfit_sigma1, s.crfx_misfit_sigma2, s.crfx_misfit_sigma3}) {
      EXPECT_TRUE(std::isfinite(sigma));
      EXPECT_GT(sigma, 0.0);
    }
    for (const double *axis : {s.crfx_misfit_axis1, s.crfx_misfit_axis2, s.crfx_misfit_axis3})
      EXPECT_NEAR(std::hypot(axis[0], axis[1], axis[2]), 1.0, 1e-9);
    crossfix_crossing_unload();
  }
}

// No files are read: two sections of two nav points each are written straight into the project.
// Sharing a single point counts as an intersection, but parallel tracks do not, even when they
// overlap as lon 0 to 2 and lon 1 to 3 do.
TEST(CrossfixMisfitTracks, TouchingCountsParallelDoesNot) {
  // Sections placed by hand: only their end nav points matter.
  crossfix_init_globals();
  crfx_project &p = crfx.project;
  p.open = 1;
  p.num_files = p.num_files_alloc = 2;
  p.files.resize(2);
  for (crfx_file &f : p.files) {
    f.num_sections = f.num_sections_alloc = 1;
    f.sections.resize(1);
    f.sections[0].num_snav = 2;
  }
  p.num_crossings = p.num_crossings_alloc = 1;
  p.crossings.resize(1);
  p.crossings[0].file_id_1 = 0;
  p.crossings[0].file_id_2 = 1;
  const struct {
    const char *name;
    double a[4], b[4];  // lon0 lat0 lon1 lat1
    int expect;
  } cases[] = {
      {"crossing", {0, 0, 2, 2}, {0, 2, 2, 0}, 1},
      {"touching at an end", {0, 0, 1, 1}, {1, 1, 2, 0}, 1},
      {"end on the other track", {0, 0, 2, 0}, {1, 0, 1, 3}, 1},
      {"short of the other", {0, 0, 2, 0}, {1, 0.1, 1, 3}, 0},
      {"parallel overlapping", {0, 0, 2, 0}, {1, 0, 3, 0}, 0},
      {"parallel apart", {0, 0, 2, 0}, {0, 1, 2, 1}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    crfx_section &a = p.files[0].sections[0], &b = p.files[1].sections[0];
    a.snav_lon[0] = c.a[0];
    a.snav_lat[0] = c.a[1];
    a.snav_lon[1] = c.a[2];
    a.snav_lat[1] = c.a[3];
    b.snav_lon[0] = c.b[0];
    b.snav_lat[0] = c.b[1];
    b.snav_lon[1] = c.b[2];
    b.snav_lat[1] = c.b[3];
    EXPECT_EQ(crossfix_sections_intersect(0), c.expect);
  }
  // The project is global, and without the reset it would stay open with these made-up files for
  // whatever runs next.
  crossfix_project_reset(p);
}

}  // namespace

}  // namespace test_crossfix_misfit
