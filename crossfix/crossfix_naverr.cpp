// Crossing analysis: loading the two sections of a crossing, their misfit
// over trial offsets, the plot scaling the pickers need, and the tie
// operations behind the crossing-analysis window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "crossfix_internal.hpp"
#include "geomkit.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// The count is odd so that one bin, index 30, can sit exactly on the middle of the plot.
constexpr int kBins = 61;        // depth grid bins per side
constexpr int kHalfBins = 30;    // kBins / 2
// Trial 15 of 0 to 30 is the unshifted one, so the search reaches 15 bins to either side of the
// grid centre.
constexpr int kTrials = 31;      // horizontal trial offsets per side
constexpr int kHalfTrials = 15;  // kTrials / 2
// An odd count again: 51 trials make 50 steps across the z width, with trial 25 on the central
// offset.
constexpr int kZTrials = 51;
constexpr int kLevels = 80;
// A cell needs strictly more bin pairs than this to compete as the best fit, so 103 pairs fail and
// 104 pass.
constexpr int kThreshold = 103;

void trace_in(const char *name) {
  if (crfx.crfx_verbose >= 2) std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", name);
}

void trace_out(const char *name, int status) {
  if (crfx.crfx_verbose >= 2) {
    std::fprintf(stderr, "\ndbg2  Crossfix function <%s> completed\n", name);
    std::fprintf(stderr, "dbg2  Return values:\n");
    std::fprintf(stderr, "dbg2       error:       %d\n", crfx.crfx_error);
    std::fprintf(stderr, "dbg2  Return status:\n");
    std::fprintf(stderr, "dbg2       status:      %d\n", status);
  }
}

// The guard to use before indexing the project's crossings with the current crossing. It covers a
// closed project, an empty list, a negative "none selected" index and an index past the end.
bool crossing_current() {
  const crfx_project &p = crfx.project;
  return p.open && p.num_crossings > 0 && crfx.crfx_current_crossing >= 0 &&
         crfx.crfx_current_crossing < p.num_crossings;
}

// Indexes without any range check, so the ids must come from a valid crossing.
// crossfix::section_of is the checked lookup, giving null for ids out of range.
crfx_section &section(int file_id, int section_id) { return crfx.project.files[file_id].sections[section_id]; }

// Swapping with an empty temporary hands the memory back at once; clear() alone would keep the
// capacity.
void release(std::vector<double> &v) { std::vector<double>().swap(v); }
void release(std::vector<int> &v) { std::vector<int>().swap(v); }

// Frees the grids and zeroes their counts together. The zeroed positive count is what makes
// crossfix_get_misfitxy return early instead of reading arrays that are gone.
void release_misfit_arrays() {
  crfx_state &s = crfx;
  release(s.crfx_depthgrid_1);
  release(s.crfx_depthgrid_2);
  release(s.crfx_depthgrid_n1);
  release(s.crfx_depthgrid_n2);
  release(s.crfx_misfit_grid);
  release(s.crfx_misfit_grid_n);
  release(s.crfx_misfit_sorted);
  s.crfx_depthgrid_nx = s.crfx_depthgrid_ny = 0;
  s.crfx_misfit_nx = s.crfx_misfit_ny = s.crfx_misfit_nz = s.crfx_misfit_ncells = 0;
  s.crfx_misfit_npositive = 0;
  s.crfx_misfit_best_n = 0;
}

// The uncertainty when none can be measured: unit axes of 100 m.
void default_axes() {
  crfx_state &s = crfx;
  const double a1[3] = {1, 0, 0}, a2[3] = {0, 1, 0}, a3[3] = {0, 0, 1};
  std::copy(a1, a1 + 3, s.crfx_misfit_axis1);
  std::copy(a2, a2 + 3, s.crfx_misfit_axis2);
  std::copy(a3, a3 + 3, s.crfx_misfit_axis3);
  s.crfx_misfit_sigma1 = s.crfx_misfit_sigma2 = s.crfx_misfit_sigma3 = 100.0;
}

// The z trials of one horizontal shift lie next to each other, then x advances, then y. Cell
// (1,0,0) is index 51, cell (0,1,0) is 1581, and the last cell (30,30,50) is 50 + 51 * 960 =
// 49010.
int cell_index(int ix, int iy, int iz) { return iz + kZTrials * (ix + kTrials * iy); }

// Bin index of a position along one axis: truncation toward zero, so up to
// one bin before the origin falls into bin 0; -1 outside.
int bin_of(double offset, double step) {
  const double d = offset / step;
  // Written as a negated range test so that a NaN is also rejected before the cast to int. With 61
  // bins, -0.4 lands in bin 0, 60.9 in bin 60, and 61.0 or -1.0 gives -1.
  if (!(d > -1.0 && d < kBins)) return -1;
  return static_cast<int>(d);
}

// Adds up depths and counts per bin; it neither clears the arrays nor divides. The caller passes
// zeroed grids and turns the sums into means afterwards. The shift is in degrees and moves the
// whole section.
void bin_section(const void *swath_v, double shift_x, double shift_y, std::vector<double> &sum, std::vector<int> &n) {
  if (swath_v == nullptr) return;
  const auto &swath = *static_cast<const qz_contour_struct *>(swath_v);
  const crfx_state &s = crfx;
  // Section files keep the recorded longitudes: soundings over 180 from
  // the plot are taken a turn over, beside it.
  const double middle = 0.5 * (s.crfx_plot_lon_min + s.crfx_plot_lon_max);
  for (int i = 0; i < swath.npings; ++i) {
    const qz_contour_ping &ping = swath.pings[i];
    for (int j = 0; j < ping.beams_bath; ++j) {
      // The lowest flag bit excludes a beam from the grid; the other bits are not looked at.
      if (ping.beamflag[j] & 1) continue;
      const double lon = crossfix::lon_beside(ping.bathlon[j] + shift_x, middle);
      const int bi = bin_of(lon - s.crfx_depthgrid_lon0, s.crfx_depthgrid_dx);
      const int bj = bin_of(ping.bathlat[j] + shift_y - s.crfx_depthgrid_lat0, s.crfx_depthgrid_dy);
      if (bi < 0 || bj < 0) continue;
      sum[bi + kBins * bj] += ping.bath[j];
      n[bi + kBins * bj]++;
    }
  }
}

// Least-misfit search over cells with more than threshold pairs; the
// first of equal values in scan order wins.
void find_best(int threshold) {
  // Writes the best values only when a cell qualifies, so the caller must zero crfx_misfit_best_n
  // first and read a remaining zero as "nothing found".
  crfx_state &s = crfx;
  bool found = false;
  for (int ix = 0; ix < kTrials; ++ix)
    for (int iy = 0; iy < kTrials; ++iy)
      for (int iz = 0; iz < kZTrials; ++iz) {
        const int k = cell_index(ix, iy, iz);
        if (s.crfx_misfit_grid_n[k] <= threshold) continue;
        // The first qualifying cell is taken whatever the old best value holds. After that only a
        // strictly smaller misfit replaces it, which keeps the earliest of equal cells.
        if (found && !(s.crfx_misfit_grid[k] < s.crfx_misfit_best)) continue;
        found = true;
        s.crfx_misfit_best = s.crfx_misfit_grid[k];
        s.crfx_misfit_best_n = s.crfx_misfit_grid_n[k];
        // Turns the trial index back into an offset in degrees about the grid centre: index 15 is
        // the centre itself, and index 20 is five bins in the positive direction.
        s.crfx_misfit_best_x = s.crfx_misfit_offset_x + (ix - kHalfTrials) * s.crfx_depthgrid_dx;
        s.crfx_misfit_best_y = s.crfx_misfit_offset_y + (iy - kHalfTrials) * s.crfx_depthgrid_dy;
        s.crfx_misfit_best_z = s.crfx_misfit_zmin + iz * s.crfx_misfit_dz;
      }
}

// Describes the low-misfit region around the best fit by three perpendicular axes and a length
// along each, in metres. The farthest qualifying cell gives the first axis and length, the other
// two axes are built from it, and the cells are then scanned again for the lengths along those. It
// needs the best values from find_best.
void uncertainty() {
  crfx_state &s = crfx;
  struct Cell {
    double dx, dy, dz, r;
  };
  std::vector<Cell> cells;
  for (int ix = 0; ix < kTrials; ++ix)
    for (int iy = 0; iy < kTrials; ++iy)
      for (int iz = 0; iz < kZTrials; ++iz) {
        const int k = cell_index(ix, iy, iz);
        // Only cells with enough pairs and at most three times the best misfit count as plausible
        // alternatives to the best offset.
        if (s.crfx_misfit_grid_n[k] <= s.crfx_misfit_nthreshold || s.crfx_misfit_grid[k] > 3.0 * s.crfx_misfit_best)
          continue;
        const double x = s.crfx_misfit_offset_x + (ix - kHalfTrials) * s.crfx_depthgrid_dx;
        const double y = s.crfx_misfit_offset_y + (iy - kHalfTrials) * s.crfx_depthgrid_dy;
        const double z = s.crfx_misfit_zmin + iz * s.crfx_misfit_dz;
        // Horizontal differences are in degrees, so they are divided by the degrees-per-metre
        // factors. That puts them in the same unit as z, and one distance can be taken over all
        // three.
        Cell c{(x - s.crfx_misfit_best_x) / s.crfx_mtodeglon, (y - s.crfx_misfit_best_y) / s.crfx_mtodeglat,
               z - s.crfx_misfit_best_z, 0.0};
        c.r = std::sqrt(c.dx * c.dx + c.dy * c.dy + c.dz * c.dz);
        cells.push_back(c);
      }
  double sigma1 = 0.0;
  double a1[3] = {0, 0, 0};
  for (const Cell &c : cells)
    if (c.r > sigma1) {
      // The comparison is strict and starts at zero, so the best cell itself, at distance 0, never
      // gets here and the divisions by the distance are sound.
      sigma1 = c.r;
      a1[0] = c.dx / c.r;
      a1[1] = c.dy / c.r;
      a1[2] = c.dz / c.r;
    }
  // Nothing qualifies away from the best: no direction can be measured.
  if (!(sigma1 > 0.0) || !std::isfinite(sigma1)) {
    default_axes();
    return;
  }
  s.crfx_misfit_sigma1 = sigma1;
  std::copy(a1, a1 + 3, s.crfx_misfit_axis1);
  // Horizontal length of the first axis, which is a unit vector: 1 when it lies flat, 0 when it is
  // vertical.
  const double h = std::sqrt(a1[0] * a1[0] + a1[1] * a1[1]);
  double a2[3] = {0, 1, 0}, a3[3] = {0, 0, 1};
  // The second axis is horizontal and at right angles to the first: (0.6, 0.8, 0) gives (0.8,
  // -0.6, 0). When the first axis is almost vertical its horizontal direction means little, so the
  // default (0, 1, 0) stays.
  if (h >= 0.1) {
    a2[0] = a1[1] / h;
    a2[1] = -a1[0] / h;
    a2[2] = 0.0;
  }
  if (h >= 0.001) {
    // As the first axis has unit length, this is the size of its vertical part. The clamp at zero
    // stops rounding from putting a slightly negative number under the root.
    const double sv = std::sqrt(std::max(0.0, 1.0 - h * h));
    // The sign makes the third axis perpendicular to the first. For (0.6, 0, 0.8) the third axis
    // is (-0.8, 0, 0.6), and their product is -0.48 + 0.48 = 0.
    const double sign = a1[2] >= 0.0 ? -1.0 : 1.0;
    a3[0] = sign * a1[0] * sv / h;
    a3[1] = sign * a1[1] * sv / h;
    a3[2] = h;
  }
  std::copy(a2, a2 + 3, s.crfx_misfit_axis2);
  std::copy(a3, a3 + 3, s.crfx_misfit_axis3);
  double sigma2 = 0.0, sigma3 = 0.0, best_p2 = 0.0, best_p3 = 0.0, r2 = 0.0, r3 = 0.0;
  // For each remaining axis this looks for the farthest cell lying roughly along it, meaning a
  // cosine above 0.8 or within about 37 degrees. The absolute value lets both ends of an axis
  // count. The best aligned distance is remembered as well, for the case where no cell is that
  // close.
  for (const Cell &c : cells) {
    if (!(c.r > 0.0)) continue;
    const double u[3] = {c.dx / c.r, c.dy / c.r, c.dz / c.r};
    if (c.r > sigma2) {
      const double p = std::fabs(u[0] * a2[0] + u[1] * a2[1] + u[2] * a2[2]);
      if (p > 0.8) sigma2 = c.r;
      if (p > best_p2) {
        best_p2 = p;
        r2 = c.r;
      }
    }
    if (c.r > sigma3) {
      const double p = std::fabs(u[0] * a3[0] + u[1] * a3[1] + u[2] * a3[2]);
      if (p > 0.8) sigma3 = c.r;
      if (p > best_p3) {
        best_p3 = p;
        r3 = c.r;
      }
    }
  }
  // No cell lay near enough to the axis, or only at a negligible distance, so the length of the
  // best aligned cell is used instead.
  if (sigma2 < 0.1) sigma2 = r2;
  if (sigma3 < 0.001) sigma3 = r3;
  s.crfx_misfit_sigma2 = sigma2;
  s.crfx_misfit_sigma3 = sigma3;
}

}  // namespace

// Bins both sections into depth grids, scores each trial offset in x, y and z, picks the best,
// builds the plotting levels and estimates the uncertainty. With no crossing loaded it does
// nothing and returns 1. When memory runs out it returns 0 with the arrays released and the
// default axes set.
extern "C" int crossfix_get_misfit(void) try {
  crfx_state &s = crfx;
  const crfx_project &p = s.project;
  if (!crossing_current() || !s.crfx_naverr_load) return 1;
  trace_in("crossfix_get_misfit");
  const int ic = s.crfx_current_crossing;
  char text[256];
  std::snprintf(text, sizeof(text), "Making misfit grid for crossing %d\n", ic);
  if (s.crfx_verbose >= 2) std::fputs(text, stderr);
  do_message_text(text);
  // Set afresh on each run because the search below can lower it, and a lowered value must not
  // carry over to the next crossing.
  s.crfx_misfit_nthreshold = kThreshold;

  // Square bins in metres, 61 of them centred on the plot.
  const double lonw = s.crfx_plot_lon_max - s.crfx_plot_lon_min, latw = s.crfx_plot_lat_max - s.crfx_plot_lat_min;
  s.crfx_depthgrid_nx = s.crfx_depthgrid_ny = kBins;
  // The side that is longer in metres sets the bin size and the other follows, so bins are square
  // on the ground. A plot of 6000 m by 3000 m gets bins of 6000 / 60 = 100 m both ways, and the
  // short side is covered with room to spare.
  if (lonw / s.crfx_mtodeglon > latw / s.crfx_mtodeglat) {
    s.crfx_depthgrid_dx = lonw / (kBins - 1);
    s.crfx_depthgrid_dy = s.crfx_depthgrid_dx * s.crfx_mtodeglat / s.crfx_mtodeglon;
  } else {
    s.crfx_depthgrid_dy = latw / (kBins - 1);
    s.crfx_depthgrid_dx = s.crfx_depthgrid_dy * s.crfx_mtodeglon / s.crfx_mtodeglat;
  }
  // The origin is the lower edge of bin 0, placed 30.5 bins below the plot centre, so the centre
  // falls in the middle of bin 30.
  s.crfx_depthgrid_lon0 = 0.5 * (s.crfx_plot_lon_min + s.crfx_plot_lon_max) - (kHalfBins + 0.5) * s.crfx_depthgrid_dx;
  s.crfx_depthgrid_lat0 = 0.5 * (s.crfx_plot_lat_min + s.crfx_plot_lat_max) - (kHalfBins + 0.5) * s.crfx_depthgrid_dy;

  s.crfx_misfit_nx = s.crfx_misfit_ny = kTrials;
  s.crfx_misfit_nz = kZTrials;
  s.crfx_misfit_ncells = kTrials * kTrials * kZTrials;
  // The search is centred either on the offset now being worked with or on zero offset, by the
  // user's setting. Each trial position computed later is relative to this centre.
  if (s.crfx_misfit_center == 1) {
    s.crfx_misfit_offset_x = s.crfx_working_offset_x;
    s.crfx_misfit_offset_y = s.crfx_working_offset_y;
    s.crfx_misfit_offset_z = s.crfx_working_offset_z;
  } else {
    s.crfx_misfit_offset_x = s.crfx_misfit_offset_y = s.crfx_misfit_offset_z = 0.0;
  }
  // A width of 10 m gives steps of 0.2 m running from 5 m below to 5 m above the central offset,
  // both ends included.
  s.crfx_misfit_dz = p.zoffsetwidth / (kZTrials - 1);
  s.crfx_misfit_zmin = s.crfx_misfit_offset_z - 0.5 * p.zoffsetwidth;
  s.crfx_misfit_zmax = s.crfx_misfit_offset_z + 0.5 * p.zoffsetwidth;

  // The arrays are kept between calls; one that cannot be had leaves none.
  try {
    // Inside the inner try, so that a bad_alloc raised here takes the same path as a real failed
    // allocation.
    qz::maybe_throw_for_test("crossfix_get_misfit");
    // assign also zeroes what an earlier run left behind. bin_section adds to these arrays and
    // later steps take a zero count to mean an empty bin or cell, so old values would corrupt the
    // result.
    s.crfx_depthgrid_1.assign(kBins * kBins, 0.0);
    s.crfx_depthgrid_2.assign(kBins * kBins, 0.0);
    s.crfx_depthgrid_n1.assign(kBins * kBins, 0);
    s.crfx_depthgrid_n2.assign(kBins * kBins, 0);
    s.crfx_misfit_grid.assign(s.crfx_misfit_ncells, 0.0);
    s.crfx_misfit_grid_n.assign(s.crfx_misfit_ncells, 0);
    s.crfx_misfit_sorted.assign(s.crfx_misfit_ncells, 0.0);
  } catch (const std::bad_alloc &) {
    release_misfit_arrays();
    default_axes();
    trace_out("crossfix_get_misfit", 0);
    return 0;
  }

  // Section 1 stays in place and section 2 is moved by the grid-centre offset beforehand. The
  // index shifts in the trial loop then only have to cover the distance from that centre.
  bin_section(s.crfx_swath1, 0.0, 0.0, s.crfx_depthgrid_1, s.crfx_depthgrid_n1);
  bin_section(s.crfx_swath2, s.crfx_misfit_offset_x, s.crfx_misfit_offset_y, s.crfx_depthgrid_2,
              s.crfx_depthgrid_n2);
  // Turns the sums into mean depths. An empty bin keeps depth 0 and must be told apart by its
  // count, since the depth alone does not show it.
  for (int k = 0; k < kBins * kBins; ++k) {
    if (s.crfx_depthgrid_n1[k] > 0) s.crfx_depthgrid_1[k] /= s.crfx_depthgrid_n1[k];
    if (s.crfx_depthgrid_n2[k] > 0) s.crfx_depthgrid_2[k] /= s.crfx_depthgrid_n2[k];
  }

  // Per horizontal shift the depth differences are gathered once; the
  // sum over a trial z offset t is then sum (d - mean)^2 + n (mean + t)^2.
  // The grids are walked through plain pointers: this loop runs over every
  // bin for each of the 961 shifts.
  std::vector<double> d(kBins * kBins);
  // One byte per bin saying whether it holds soundings, so the inner loop tests a small array
  // instead of the counts.
  std::vector<unsigned char> filled1(kBins * kBins), filled2(kBins * kBins);
  for (int k = 0; k < kBins * kBins; ++k) {
    filled1[k] = s.crfx_depthgrid_n1[k] > 0;
    filled2[k] = s.crfx_depthgrid_n2[k] > 0;
  }
  const double *grid1 = s.crfx_depthgrid_1.data(), *grid2 = s.crfx_depthgrid_2.data();
  const unsigned char *in1 = filled1.data(), *in2 = filled2.data();
  double *diff = d.data();
  for (int ix = 0; ix < kTrials; ++ix)
    for (int iy = 0; iy < kTrials; ++iy) {
      // The second grid is read at bin i + si. Trial ix = 20 gives si = -5, so bin 5 of section 1
      // meets bin 0 of section 2, which is section 2 moved five bins in the positive direction.
      const int si = kHalfTrials - ix, sj = kHalfTrials - iy;
      // Limits i so that both i and i + si stay within 0 to 60. With si = -5 it runs from 5 to 60,
      // with si = 5 from 0 to 55. The loop over j is bounded the same way.
      const int i0 = std::max(0, -si), i1 = kBins - 1 - std::max(0, si);
      int n = 0;
      for (int j = std::max(0, -sj); j <= kBins - 1 - std::max(0, sj); ++j) {
        const int k1 = kBins * j, k2 = kBins * (j + sj) + si;
        for (int i = i0; i <= i1; ++i)
          if (in1[k1 + i] && in2[k2 + i]) diff[n++] = grid2[k2 + i] - grid1[k1 + i];
      }
      // Without overlap the cells keep their zero count, and the later passes skip them.
      if (n == 0) continue;
      double mean = 0.0;
      for (int k = 0; k < n; ++k) mean += diff[k];
      mean /= n;
      double spread = 0.0;
      for (int k = 0; k < n; ++k) spread += (diff[k] - mean) * (diff[k] - mean);
      for (int iz = 0; iz < kZTrials; ++iz) {
        // The trial z is taken relative to the working offset, because section 2 was handed to
        // crossfix_section_translate with that offset. A trial equal to the working offset adds
        // nothing to the differences.
        const double t = s.crfx_misfit_zmin + iz * s.crfx_misfit_dz - s.crfx_working_offset_z;
        const int k = cell_index(ix, iy, iz);
        // Gives the sum of squares for each z without going over the bins again. Differences 1 and
        // 3 have mean 2 and spread 2: t = 0 gives 2 + 2 * 4 = 10, which is 1 + 9, and t = -2 gives
        // 2.
        s.crfx_misfit_grid[k] = spread + n * (mean + t) * (mean + t);
        s.crfx_misfit_grid_n[k] = n;
      }
    }

  // The misfit is the root of the sum over the count; range and best.
  s.crfx_misfit_min = s.crfx_misfit_max = 0.0;
  for (int ix = 0; ix < kTrials; ++ix)
    for (int iy = 0; iy < kTrials; ++iy)
      for (int iz = 0; iz < kZTrials; ++iz) {
        const int k = cell_index(ix, iy, iz);
        if (s.crfx_misfit_grid_n[k] <= 0) continue;
        // This equals the RMS difference divided by the root of the count, so of two equally good
        // fits the one with more overlap scores lower. An RMS of 2 gives 0.2 over 100 pairs and
        // 0.1 over 400.
        const double v = std::sqrt(s.crfx_misfit_grid[k]) / s.crfx_misfit_grid_n[k];
        s.crfx_misfit_grid[k] = v;
        // A maximum still at zero means no positive value has been seen, so the minimum is seeded
        // from this cell instead of staying at its initial zero.
        if (s.crfx_misfit_max == 0.0) s.crfx_misfit_min = v;
        if (v <= s.crfx_misfit_min) s.crfx_misfit_min = v;
        if (v >= s.crfx_misfit_max) s.crfx_misfit_max = v;
      }
  s.crfx_misfit_best = 0.0;
  // A zero count stands for "no best found"; both the search below and the uncertainty step rely
  // on it.
  s.crfx_misfit_best_n = 0;
  find_best(s.crfx_misfit_nthreshold);
  if (s.crfx_misfit_best_n == 0) {
    s.crfx_misfit_nthreshold /= 10;
    find_best(s.crfx_misfit_nthreshold / 10);
  }
  // Widened by one percent each way so that the extreme values lie inside the outermost levels.
  s.crfx_misfit_min *= 0.99;
  s.crfx_misfit_max *= 1.01;

  std::snprintf(text, sizeof(text), "Histogram equalizing misfit grid for crossing %d\n", ic);
  if (s.crfx_verbose >= 2) std::fputs(text, stderr);
  do_message_text(text);
  int npositive = 0;
  // Cells without overlap hold zero and are left out here, as they would otherwise crowd the
  // lowest levels.
  for (int k = 0; k < s.crfx_misfit_ncells; ++k)
    if (s.crfx_misfit_grid[k] > 0.0) s.crfx_misfit_sorted[npositive++] = s.crfx_misfit_grid[k];
  s.crfx_misfit_npositive = npositive;
  s.crfx_misfit_nlevels = kLevels;
  if (npositive == 0) {
    default_axes();
    trace_out("crossfix_get_misfit", 1);
    return 1;
  }
  // Only the filled front part is sorted; the zeros behind it would otherwise move to the start.
  std::sort(s.crfx_misfit_sorted.begin(), s.crfx_misfit_sorted.begin() + npositive);
  // The number of values between neighbouring levels. With 7900 positive values it is 100, so
  // level 1 is the value at rank 100 and level 78 the one at rank 7800, and each level covers
  // about as many cells as the next.
  const double r = static_cast<double>(npositive) / (kLevels - 1);
  if (r >= 1.0) {
    s.crfx_misfit_levels[0] = s.crfx_misfit_min;
    s.crfx_misfit_levels[kLevels - 1] = s.crfx_misfit_max;
    for (int k = 1; k < kLevels - 1; ++k) s.crfx_misfit_levels[k] = s.crfx_misfit_sorted[static_cast<int>(k * r)];
  } else {
    // With fewer than 79 values each takes a level of its own, and the largest is repeated to fill
    // the rest.
    for (int k = 0; k < kLevels; ++k) s.crfx_misfit_levels[k] = s.crfx_misfit_sorted[std::min(k, npositive - 1)];
  }

  // Has to come after the positive count and the pair threshold are settled, since it checks the
  // first and applies the second.
  crossfix_get_misfitxy();

  std::snprintf(text, sizeof(text), "Estimating 3D uncertainty for crossing %d\n", ic);
  if (s.crfx_verbose >= 2) std::fputs(text, stderr);
  do_message_text(text);
  if (s.crfx_misfit_best_n > 0)
    uncertainty();
  else
    default_axes();
  trace_out("crossfix_get_misfit", 1);
  return 1;
} catch (...) {
  // Reached, for example, when the working vectors or the cell list cannot be allocated. The grids
  // may be half filled by then, so they are dropped rather than left to be plotted.
  release_misfit_arrays();
  default_axes();
  return 0;
}

// Finds the best horizontal offset with z held at the working offset, reading the grid already
// computed. It can therefore be called again after a z change without a new misfit run. If no cell
// in the slice has enough pairs, the previous result stays.
extern "C" int crossfix_get_misfitxy(void) {
  crfx_state &s = crfx;
  if (!crossing_current() || !s.crfx_naverr_load || s.crfx_misfit_npositive <= 0 ||
      static_cast<int>(s.crfx_misfit_grid_n.size()) < kTrials * kTrials * kZTrials)
    return 1;
  trace_in("crossfix_get_misfitxy");
  // A working z offset beyond the grid reads its nearest slice.
  const double fz = (s.crfx_working_offset_z - s.crfx_misfit_zmin) / s.crfx_misfit_dz;
  // Truncates to the slice at or below the offset, so 12.7 reads slice 12. The negated test also
  // sends a NaN, which a zero step could produce, to slice 0 before it reaches the cast.
  const int iz = !(fz > 0.0) ? 0 : fz >= kZTrials - 1 ? kZTrials - 1 : static_cast<int>(fz);
  bool found = false;
  double best = 0.0;
  for (int ix = 0; ix < kTrials; ++ix)
    for (int iy = 0; iy < kTrials; ++iy) {
      const int k = cell_index(ix, iy, iz);
      if (s.crfx_misfit_grid_n[k] <= s.crfx_misfit_nthreshold) continue;
      if (found && !(s.crfx_misfit_grid[k] < best)) continue;
      found = true;
      best = s.crfx_misfit_grid[k];
      s.crfx_misfit_bestxy_x = s.crfx_misfit_offset_x + (ix - kHalfTrials) * s.crfx_depthgrid_dx;
      s.crfx_misfit_bestxy_y = s.crfx_misfit_offset_y + (iy - kHalfTrials) * s.crfx_depthgrid_dy;
      s.crfx_misfit_bestxy_z = s.crfx_misfit_zmin + iz * s.crfx_misfit_dz;
    }
  trace_out("crossfix_get_misfitxy", 1);
  return 1;
}

// Fits the plot into the contour window at one scale in metres for both axes. The smaller scale
// wins so that everything fits, and the range of the other axis is widened about its centre. For
// 8000 m by 3000 m in 800 by 600 pixels the scale is 0.1 pixels per metre, and the latitude range
// grows to 6000 m.
extern "C" void crossfix_naverr_scale(void) {
  crfx_state &s = crfx;
  if (!s.crfx_naverr_load) return;
  const int *b = s.crfx_cont_borders;
  const double w = b[1] - b[0], h = b[3] - b[2];
  const double sx = w / ((s.crfx_plot_lon_max - s.crfx_plot_lon_min) / s.crfx_mtodeglon);
  const double sy = h / ((s.crfx_plot_lat_max - s.crfx_plot_lat_min) / s.crfx_mtodeglat);
  if (sy <= sx) {
    // The common scale is in pixels per metre; dividing by degrees per metre makes it pixels per
    // degree, which is what the conversion of picks uses.
    s.crfx_plot_yscale = sy / s.crfx_mtodeglat;
    s.crfx_plot_xscale = sy / s.crfx_mtodeglon;
    const double centre = 0.5 * (s.crfx_plot_lon_min + s.crfx_plot_lon_max);
    s.crfx_plot_lon_min = centre - 0.5 * w / s.crfx_plot_xscale;
    s.crfx_plot_lon_max = s.crfx_plot_lon_min + w / s.crfx_plot_xscale;
  } else {
    s.crfx_plot_xscale = sx / s.crfx_mtodeglon;
    s.crfx_plot_yscale = sx / s.crfx_mtodeglat;
    const double centre = 0.5 * (s.crfx_plot_lat_min + s.crfx_plot_lat_max);
    s.crfx_plot_lat_min = centre - 0.5 * h / s.crfx_plot_yscale;
    s.crfx_plot_lat_max = s.crfx_plot_lat_min + h / s.crfx_plot_yscale;
  }
  const int *c = s.crfx_corr_borders;
  // The misfit plot spans 30 bin steps, from trial 0 to trial 30. The bin size comes from
  // crossfix_get_misfit, which must have run first.
  s.crfx_corr_xscale = (c[1] - c[0]) / ((kTrials - 1) * s.crfx_depthgrid_dx);
  s.crfx_corr_yscale = (c[3] - c[2]) / ((kTrials - 1) * s.crfx_depthgrid_dy);
}

// ------------------------------------------------------------ loading

namespace {

// Copies the current crossing and tie into the selection shown in the lists, or clears both when
// there is no valid current crossing.
void select_current() {
  if (crossing_current()) {
    crfx.crfx_crossing_select = crfx.crfx_current_crossing;
    crfx.crfx_tie_select = crfx.crfx_current_tie;
  } else {
    crfx.crfx_crossing_select = crfx.crfx_tie_select = CRFX_SELECT_NONE;
  }
}

// Cleanup for a load that failed part way, when either section may be present or not. The pointers
// are nulled whatever the unload returns, so a later unload cannot release them twice. Its error
// is dropped because the caller has already stored the one that matters.
void release_sections() {
  crfx_state &s = crfx;
  int error = 0;
  if (s.crfx_swathraw1 != nullptr || s.crfx_swath1 != nullptr)
    crossfix_section_unload(s.crfx_verbose, &s.crfx_swathraw1, &s.crfx_swath1, &error);
  s.crfx_swathraw1 = s.crfx_swath1 = nullptr;
  if (s.crfx_swathraw2 != nullptr || s.crfx_swath2 != nullptr)
    crossfix_section_unload(s.crfx_verbose, &s.crfx_swathraw2, &s.crfx_swath2, &error);
  s.crfx_swathraw2 = s.crfx_swath2 = nullptr;
}

}  // namespace

// Releases both sections, their contour vectors and the misfit arrays, and marks the crossing as
// not loaded. Calling it with nothing held is harmless and returns 1.
extern "C" int crossfix_crossing_unload(void) try {
  crfx_state &s = crfx;
  int status = 1;
  if (!s.crfx_naverr_load && s.crfx_swathraw1 == nullptr && s.crfx_swath1 == nullptr &&
      s.crfx_swathraw2 == nullptr && s.crfx_swath2 == nullptr)
    return 1;
  int error = 0;
  if (s.crfx_swathraw1 != nullptr || s.crfx_swath1 != nullptr)
    crossfix_section_unload(s.crfx_verbose, &s.crfx_swathraw1, &s.crfx_swath1, &error);
  s.crfx_swathraw1 = s.crfx_swath1 = nullptr;
  if (s.crfx_swathraw2 != nullptr || s.crfx_swath2 != nullptr)
    status = crossfix_section_unload(s.crfx_verbose, &s.crfx_swathraw2, &s.crfx_swath2, &error);
  s.crfx_swathraw2 = s.crfx_swath2 = nullptr;
  for (crfx_contour_vectors *list : {&s.crfx_contour1, &s.crfx_contour2}) {
    std::vector<crfx_contour_vector>().swap(list->vectors);
    list->nvector = list->nvector_alloc = 0;
  }
  s.crfx_naverr_load = 0;
  release_misfit_arrays();
  s.project.modelplot_uptodate = 0;
  return status;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Makes the current crossing ready for display: settles the offsets, sets the plot bounds and
// scale, loads and translates both sections, contours them if the mode asks for it, and computes
// misfit and overlap. The order matters, as each stage reads state left by the one before.
extern "C" int crossfix_crossing_load(void) try {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  int status = 1;
  // The previous crossing is let go first, so that its section pointers are not overwritten while
  // they still own data.
  if (s.crfx_naverr_load) status = crossfix_crossing_unload();
  if ((s.crfx_naverr_mode == 1 || s.crfx_naverr_mode == 2) && crossing_current()) {
    const int ic = s.crfx_current_crossing;
    crfx_crossing &c = p.crossings[ic];
    char text[256];
    auto progress = [&](const char *format) {
      std::snprintf(text, sizeof(text), format, ic);
      do_message_text(text);
    };
    progress("Loading crossing %d...");
    // Replotting, picking and the inversion offsets find their sections through these copied ids,
    // not through the crossing itself.
    crossfix::copy_crossing_ids(c);
    const crfx_section &s1 = section(c.file_id_1, c.section_1), &s2 = section(c.file_id_2, c.section_2);
    // The tie index may be left over from a crossing with more ties. Clearing it sends the code
    // into the branch without a tie instead of reading past the list.
    if (s.crfx_current_tie >= c.num_ties) s.crfx_current_tie = CRFX_SELECT_NONE;
    if (c.num_ties == 0 || s.crfx_current_tie < 0) {
      s.crfx_snav_1 = s.crfx_snav_2 = 0;
      // Without a tie the starting offset is what the inversion predicts at the first nav points,
      // section 2 relative to section 1, or zero when there is no inversion.
      if (p.inversion_status != CRFX_MODEL_NONE) {
        s.crfx_inversion_offset_x = s2.snav_lon_offset[0] - s1.snav_lon_offset[0];
        s.crfx_inversion_offset_y = s2.snav_lat_offset[0] - s1.snav_lat_offset[0];
        s.crfx_inversion_offset_z = s2.snav_z_offset[0] - s1.snav_z_offset[0];
      } else {
        s.crfx_inversion_offset_x = s.crfx_inversion_offset_y = s.crfx_inversion_offset_z = 0.0;
      }
      s.crfx_working_offset_x = s.crfx_inversion_offset_x;
      s.crfx_working_offset_y = s.crfx_inversion_offset_y;
      s.crfx_working_offset_z = s.crfx_inversion_offset_z;
    } else {
      const crfx_tie &t = c.ties[s.crfx_current_tie];
      s.crfx_snav_1 = t.snav_1;
      s.crfx_snav_2 = t.snav_2;
      s.crfx_inversion_offset_x = s2.snav_lon_offset[t.snav_2] - s1.snav_lon_offset[t.snav_1];
      s.crfx_inversion_offset_y = s2.snav_lat_offset[t.snav_2] - s1.snav_lat_offset[t.snav_1];
      s.crfx_inversion_offset_z = s2.snav_z_offset[t.snav_2] - s1.snav_z_offset[t.snav_1];
      // With a tie the working offset is the one stored in it, while the inversion offset above is
      // kept apart for comparison.
      s.crfx_working_offset_x = t.offset_x;
      s.crfx_working_offset_y = t.offset_y;
      s.crfx_working_offset_z = t.offset_z_m;
    }
    s.crfx_snav_1_time_d = s1.snav_time_d[s.crfx_snav_1];
    s.crfx_snav_1_lon = s1.snav_lon[s.crfx_snav_1];
    s.crfx_snav_1_lat = s1.snav_lat[s.crfx_snav_1];
    s.crfx_snav_2_time_d = s2.snav_time_d[s.crfx_snav_2];
    s.crfx_snav_2_lon = s2.snav_lon[s.crfx_snav_2];
    s.crfx_snav_2_lat = s2.snav_lat[s.crfx_snav_2];

    // The second section is placed beside the first when they lie either
    // side of 180.
    const double shift2 = s.crfx_working_offset_x + crossfix::turn_between(s1, s2);
    // The bounds enclose section 1 as it lies and section 2 after its shift. Sections at 10.0 to
    // 10.2 and 10.1 to 10.3 with a shift of 0.05 give 10.0 to 10.35.
    s.crfx_plot_lon_min = std::min(s1.lonmin, s2.lonmin + shift2);
    s.crfx_plot_lon_max = std::max(s1.lonmax, s2.lonmax + shift2);
    s.crfx_plot_lat_min = std::min(s1.latmin, s2.latmin + s.crfx_working_offset_y);
    s.crfx_plot_lat_max = std::max(s1.latmax, s2.latmax + s.crfx_working_offset_y);
    // The full extent is kept separately because crossfix_naverr_scale rewrites the plot bounds.
    s.crfx_crossing_lon_min = s.crfx_plot_lon_min;
    s.crfx_crossing_lon_max = s.crfx_plot_lon_max;
    s.crfx_crossing_lat_min = s.crfx_plot_lat_min;
    s.crfx_crossing_lat_max = s.crfx_plot_lat_max;
    // The metre factors are taken at the middle latitude of the plot. The misfit grid divides by
    // them, so they must be set before it is built.
    qz_coor_scale(s.crfx_verbose, 0.5 * (s.crfx_plot_lat_min + s.crfx_plot_lat_max), &s.crfx_mtodeglon,
                  &s.crfx_mtodeglat);

    // A section that cannot be loaded leaves the crossing unloaded.
    int error = 0;
    progress("Loading section 1 of crossing %d...");
    bool ok = crossfix_section_load(s.crfx_verbose, &p, c.file_id_1, c.section_1, &s.crfx_swathraw1, &s.crfx_swath1,
                                    s1.num_pings, &error) == QZ_SUCCESS;
    if (ok) {
      progress("Loading section 2 of crossing %d...");
      ok = crossfix_section_load(s.crfx_verbose, &p, c.file_id_2, c.section_2, &s.crfx_swathraw2, &s.crfx_swath2,
                                 s2.num_pings, &error) == QZ_SUCCESS;
    }
    if (!ok) {
      // A loader that fails without setting an error is reported as an open failure, so the caller
      // always has a reason to show.
      s.crfx_error = error != QZ_ERROR_NONE ? error : QZ_ERROR_OPEN_FAIL;
      release_sections();
      s.crfx_naverr_load = 0;
      select_current();
      return 0;
    }
    progress("Transforming section 1 of crossing %d...");
    // Section 1 is the fixed reference with no z offset; section 2 carries the whole relative
    // offset.
    crossfix_section_translate(s.crfx_verbose, &p, c.file_id_1, s.crfx_swathraw1, s.crfx_swath1, 0.0, &error);
    progress("Transforming section 2 of crossing %d...");
    crossfix_section_translate(s.crfx_verbose, &p, c.file_id_2, s.crfx_swathraw2, s.crfx_swath2,
                               s.crfx_working_offset_z, &error);
    // Mode 1 goes without contours; mode 2 needs them for both sections.
    if (s.crfx_naverr_mode != 1) {
      progress("Contouring section 1 of crossing %d...");
      s.crfx_contour_current = &s.crfx_contour1;
      crossfix_section_contour(s.crfx_verbose, &p, c.file_id_1, c.section_1, s.crfx_swath1, &s.crfx_contour1, &error);
      progress("Contouring section 2 of crossing %d...");
      s.crfx_contour_current = &s.crfx_contour2;
      crossfix_section_contour(s.crfx_verbose, &p, c.file_id_2, c.section_2, s.crfx_swath2, &s.crfx_contour2, &error);
    }
    // Must be set before the misfit call, which returns at once while the crossing is not marked
    // as loaded.
    s.crfx_naverr_load = 1;
    progress("Getting misfit for crossing %d...");
    status = crossfix_get_misfit();
    crossfix_crossing_overlap(s.crfx_verbose, &p, ic, &error);
    p.modelplot_uptodate = 0;
  }
  select_current();
  return status;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Redraws the loaded crossing after an offset change. Depths are translated again from the raw
// sections still in memory, with nothing read from file, and the misfit is left as it is.
extern "C" int crossfix_crossing_replot(void) try {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  if (!(s.crfx_naverr_mode == 1 || s.crfx_naverr_mode == 2) || !s.crfx_naverr_load) return 1;
  int error = 0;
  crossfix_section_translate(s.crfx_verbose, &p, s.crfx_file_id_1, s.crfx_swathraw1, s.crfx_swath1, 0.0, &error);
  crossfix_section_translate(s.crfx_verbose, &p, s.crfx_file_id_2, s.crfx_swathraw2, s.crfx_swath2,
                             s.crfx_working_offset_z, &error);
  s.crfx_contour_current = &s.crfx_contour1;
  crossfix_section_contour(s.crfx_verbose, &p, s.crfx_file_id_1, s.crfx_section_1, s.crfx_swath1, &s.crfx_contour1,
                           &error);
  s.crfx_contour_current = &s.crfx_contour2;
  return crossfix_section_contour(s.crfx_verbose, &p, s.crfx_file_id_2, s.crfx_section_2, s.crfx_swath2,
                                  &s.crfx_contour2, &error);
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Picks the nav point of each section nearest to a pixel in the contour window. The pixel is
// turned into degrees with the scales from crossfix_naverr_scale, and distances are compared in
// metres so that longitude and latitude weigh alike.
extern "C" int crossfix_naverr_snavpoints(int ix, int iy) {
  crfx_state &s = crfx;
  if (!s.crfx_naverr_load || !crossing_current()) return 1;
  const double lon = ix / s.crfx_plot_xscale + s.crfx_plot_lon_min;
  // Pixel rows count downwards while latitude grows upwards, so the row is measured from the
  // bottom border.
  const double lat = (s.crfx_cont_borders[3] - iy) / s.crfx_plot_yscale + s.crfx_plot_lat_min;
  auto nearest = [&](const crfx_section &sec, double shift_x, double shift_y) {
    // With no nav point closer than the starting distance of about 1000 km the result stays -1,
    // and the caller then keeps the earlier pick.
    int best = -1;
    double dmin = 999999.999;
    for (int k = 0; k < sec.num_snav; ++k) {
      const double dx = (crossfix::lon_beside(sec.snav_lon[k] + shift_x, lon) - lon) / s.crfx_mtodeglon;
      const double dy = (sec.snav_lat[k] + shift_y - lat) / s.crfx_mtodeglat;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d < dmin) {
        dmin = d;
        best = k;
      }
    }
    return best;
  };
  const crfx_section &s1 = section(s.crfx_file_id_1, s.crfx_section_1);
  const crfx_section &s2 = section(s.crfx_file_id_2, s.crfx_section_2);
  const int k1 = nearest(s1, 0.0, 0.0);
  if (k1 >= 0) {
    s.crfx_snav_1 = k1;
    s.crfx_snav_1_time_d = s1.snav_time_d[k1];
    s.crfx_snav_1_lon = s1.snav_lon[k1];
    s.crfx_snav_1_lat = s1.snav_lat[k1];
  }
  // Section 2 is searched where it is drawn, with the working offset added, but the position
  // stored below is the nav point's own, without the shift.
  const int k2 = nearest(s2, s.crfx_working_offset_x, s.crfx_working_offset_y);
  if (k2 >= 0) {
    s.crfx_snav_2 = k2;
    s.crfx_snav_2_time_d = s2.snav_time_d[k2];
    s.crfx_snav_2_lon = s2.snav_lon[k2];
    s.crfx_snav_2_lat = s2.snav_lat[k2];
  }
  return 1;
}

// ------------------------------------------------------------ ties

namespace {

// Counts a change and writes the project once the count reaches the save frequency: with a
// frequency of 5 and a count of 0, the fifth change saves. A negative count also saves at once.
void autosave() {
  crfx_project &p = crfx.project;
  p.save_count++;
  if (p.save_count < 0 || p.save_count >= crfx.crfx_save_frequency) {
    crossfix::save_project();
  }
}

// A change message: on standard error when quiet (the info list prints
// it otherwise) and in the info list with the user line.
void report(const char *text) {
  if (crfx.crfx_verbose == 0) std::fputs(text, stderr);
  do_info_append(text, 1);
}

// Reads the tie through its index, so it has to be called while the tie still stands at that
// place; crossfix_deletetie reports before it shifts the list.
void report_tie(const char *verb, int itie, int icrossing) {
  const crfx_crossing &c = crfx.project.crossings[icrossing];
  const crfx_tie &t = c.ties[itie];
  char text[512];
  std::snprintf(text, sizeof(text),
                "%s Tie Point %d of Crossing %d\n > Nav points: %d:%d:%d %d:%d:%d\n > Offsets: %f %f %f m\n", verb,
                itie, icrossing, c.file_id_1, c.section_1, t.snav_1, c.file_id_2, c.section_2, t.snav_2,
                t.offset_x_m, t.offset_y_m, t.offset_z_m);
  report(text);
}

// Works from the copied section ids and the chosen nav points, so both must be up to date before
// the call. The offsets are section 2 minus section 1.
void set_inversion_offsets() {
  crfx_state &s = crfx;
  const crfx_section &s1 = section(s.crfx_file_id_1, s.crfx_section_1);
  const crfx_section &s2 = section(s.crfx_file_id_2, s.crfx_section_2);
  s.crfx_inversion_offset_x = s2.snav_lon_offset[s.crfx_snav_2] - s1.snav_lon_offset[s.crfx_snav_1];
  s.crfx_inversion_offset_y = s2.snav_lat_offset[s.crfx_snav_2] - s1.snav_lat_offset[s.crfx_snav_1];
  s.crfx_inversion_offset_z = s2.snav_z_offset[s.crfx_snav_2] - s1.snav_z_offset[s.crfx_snav_1];
}

// Only a current inversion becomes out of date; a project that has none stays that way.
void outdate_inversion() {
  crfx_project &p = crfx.project;
  if (p.inversion_status == CRFX_MODEL_CURRENT) p.inversion_status = CRFX_MODEL_OUTOFDATE;
}

// Offsets and uncertainty from the working values, with the floors.
void store_offsets(crfx_tie &t) {
  const crfx_state &s = crfx;
  t.offset_x = s.crfx_working_offset_x;
  t.offset_y = s.crfx_working_offset_y;
  // The horizontal offset is kept both in degrees, as used for plotting, and in metres; z is in
  // metres throughout.
  t.offset_x_m = t.offset_x / s.crfx_mtodeglon;
  t.offset_y_m = t.offset_y / s.crfx_mtodeglat;
  t.offset_z_m = s.crfx_working_offset_z;
  t.sigmar1 = s.crfx_misfit_sigma1;
  t.sigmar2 = s.crfx_misfit_sigma2;
  t.sigmar3 = s.crfx_misfit_sigma3;
  std::copy(s.crfx_misfit_axis1, s.crfx_misfit_axis1 + 3, t.sigmax1);
  std::copy(s.crfx_misfit_axis2, s.crfx_misfit_axis2 + 3, t.sigmax2);
  std::copy(s.crfx_misfit_axis3, s.crfx_misfit_axis3 + 3, t.sigmax3);
  // An uncertainty below its floor is raised to it, and its axis is replaced by the matching
  // coordinate axis, since a length that small gives no usable direction. The floor also keeps the
  // divisions by these values in crossfix_naverr_save away from zero.
  auto floor_axis = [](double &r, double *axis, double floor, int unit) {
    if (r < floor) {
      r = floor;
      axis[0] = axis[1] = axis[2] = 0.0;
      axis[unit] = 1.0;
    }
  };
  floor_axis(t.sigmar1, t.sigmax1, 0.1, 0);
  floor_axis(t.sigmar2, t.sigmax2, 0.1, 1);
  floor_axis(t.sigmar3, t.sigmax3, 0.001, 2);
}

// The crossing is checked first; only then is its index used to read the number of ties.
bool tie_current() {
  return crossing_current() && crfx.crfx_current_tie >= 0 &&
         crfx.crfx_current_tie < crfx.project.crossings[crfx.crfx_current_crossing].num_ties;
}

}  // namespace

namespace crossfix {

// Checks the ids against the stored count as well as the real vector size, so a project whose
// count runs ahead of its data still gives null.
const crfx_section *section_of(int file, int sec) {
  const crfx_project &p = crfx.project;
  if (file < 0 || file >= p.num_files || file >= static_cast<int>(p.files.size())) return nullptr;
  const crfx_file &f = p.files[file];
  if (sec < 0 || sec >= f.num_sections || sec >= static_cast<int>(f.sections.size())) return nullptr;
  return &f.sections[sec];
}

void copy_crossing_ids(const crfx_crossing &c) {
  crfx.crfx_file_id_1 = c.file_id_1;
  crfx.crfx_section_1 = c.section_1;
  crfx.crfx_file_id_2 = c.file_id_2;
  crfx.crfx_section_2 = c.section_2;
}

// Restores the nav points and working offsets of a tie, but not the nav point positions, the
// uncertainty or the inversion offsets. Callers that need those set them afterwards.
void load_tie(const crfx_tie &t) {
  crfx_state &s = crfx;
  s.crfx_snav_1 = t.snav_1;
  s.crfx_snav_1_time_d = t.snav_1_time_d;
  s.crfx_snav_2 = t.snav_2;
  s.crfx_snav_2_time_d = t.snav_2_time_d;
  s.crfx_working_offset_x = t.offset_x;
  s.crfx_working_offset_y = t.offset_y;
  s.crfx_working_offset_z = t.offset_z_m;
}

// Makes a crossing current without loading it; the index must already be valid. A tie number out
// of range falls back to the first tie, and a crossing without ties gets none.
void take_crossing(int icrossing, int tie) {
  crfx_state &s = crfx;
  const crfx_crossing &c = s.project.crossings[icrossing];
  s.crfx_current_crossing = icrossing;
  copy_crossing_ids(c);
  if (c.num_ties > 0) {
    s.crfx_current_tie = tie < 0 || tie >= c.num_ties ? 0 : tie;
    load_tie(c.ties[s.crfx_current_tie]);
  } else {
    s.crfx_current_tie = CRFX_SELECT_NONE;
  }
}

// Keeps the file selection when that file takes part in the crossing and only moves the section.
// Otherwise it goes to the first side and brings the survey along.
void select_crossing_file(const crfx_crossing &c) {
  crfx_state &s = crfx;
  if (s.crfx_file_select == c.file_id_1) {
    s.crfx_section_select = c.section_1;
  } else if (s.crfx_file_select == c.file_id_2) {
    s.crfx_section_select = c.section_2;
  } else {
    s.crfx_file_select = c.file_id_1;
    s.crfx_survey_select = s.project.files[c.file_id_1].block;
    s.crfx_section_select = c.section_1;
  }
}

// Moves only the working offset, either to the best of the whole grid or to the best of the z
// slice last searched. The sections are not translated again here.
void move_to_best(bool three_d) {
  crfx_state &s = crfx;
  if (three_d) {
    s.crfx_working_offset_x = s.crfx_misfit_best_x;
    s.crfx_working_offset_y = s.crfx_misfit_best_y;
    s.crfx_working_offset_z = s.crfx_misfit_best_z;
  } else {
    s.crfx_working_offset_x = s.crfx_misfit_bestxy_x;
    s.crfx_working_offset_y = s.crfx_misfit_bestxy_y;
    s.crfx_working_offset_z = s.crfx_misfit_bestxy_z;
  }
}

// The load catches its own exceptions, so the message is taken down again even when loading fails.
// The load status is not passed on.
void load_with_message(int icrossing) {
  char text[64];
  std::snprintf(text, sizeof(text), "Loading crossing %d...", icrossing);
  do_message_show(text);
  crossfix_crossing_load();
  do_message_hide();
}

// Moves the survey, file and section selections to follow the current
// crossing, by the view mode (the pickers and crossing stepping share it).
void follow_selection(const crfx_crossing &c) {
  crfx_state &s = crfx;
  const crfx_project &p = s.project;
  const int b1 = p.files[c.file_id_1].block, b2 = p.files[c.file_id_2].block;
  switch (s.crfx_view_mode) {
    // In these modes the selected survey is kept, and the file and section come from the side of
    // the crossing that belongs to it. If neither side does, the first is used.
    case 1:
    case 2:
      if (b1 == s.crfx_survey_select) {
        s.crfx_file_select = c.file_id_1;
        s.crfx_section_select = c.section_1;
      } else if (b2 == s.crfx_survey_select) {
        s.crfx_file_select = c.file_id_2;
        s.crfx_section_select = c.section_2;
      } else {
        s.crfx_file_select = c.file_id_1;
        s.crfx_section_select = c.section_1;
      }
      break;
    // Here the selected file decides the side, and survey and section follow from it. The first
    // side wins when both sides are the same file.
    case 4:
    case 5:
      if (s.crfx_file_select != c.file_id_1 && s.crfx_file_select == c.file_id_2) {
        s.crfx_survey_select = b2;
        s.crfx_section_select = c.section_2;
      } else {
        s.crfx_survey_select = b1;
        s.crfx_section_select = c.section_1;
      }
      break;
    // Here file and section together decide the side, which matters when both sides lie in one
    // file. The second side is taken only if it matches and the first does not.
    case 6: {
      const bool first = s.crfx_file_select == c.file_id_1 && s.crfx_section_select == c.section_1;
      const bool second = s.crfx_file_select == c.file_id_2 && s.crfx_section_select == c.section_2;
      if (second && !first) {
        s.crfx_survey_select = b2;
        s.crfx_file_select = c.file_id_2;
      } else {
        s.crfx_survey_select = b1;
        s.crfx_file_select = c.file_id_1;
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace crossfix

// Jumps to a given crossing and tie. A crossing out of range leads to crossing 0 and drops the
// tie, for which take_crossing then picks the first one if there is any. The crossing must be made
// current before the load, which works on the current one.
extern "C" int crossfix_naverr_specific(int new_crossing, int new_tie) try {
  const crfx_project &p = crfx.project;
  if (!p.open || p.num_crossings <= 0) return 1;
  if (new_crossing < 0 || new_crossing >= p.num_crossings) {
    new_crossing = 0;
    new_tie = CRFX_SELECT_NONE;
  }
  crossfix::take_crossing(new_crossing, new_tie);
  crossfix::follow_selection(p.crossings[new_crossing]);
  crossfix::load_with_message(new_crossing);
  return 1;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

namespace {

// next (+1), previous (-1) or next unset among the listed crossings.
int step_crossing(int direction, bool unset_only) {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  if (!p.open || p.num_crossings <= 0) return 1;
  const int cur = s.crfx_current_crossing;
  // Leaves out the current crossing, so a search that wraps right round finds nothing rather than
  // loading the same crossing again.
  auto candidate = [&](int i) {
    return i != cur && do_crossing_listed(i) && (!unset_only || p.crossings[i].status == CRFX_CROSSING_UNSET);
  };
  int chosen = CRFX_SELECT_NONE;
  if (direction > 0) {
    // Searches from the next crossing to the end and then from the start: with five crossings and
    // 3 current the order is 4, 0, 1, 2. The first hit ends both loops.
    for (int i = cur + 1; i < p.num_crossings && chosen < 0; ++i)
      if (candidate(i)) chosen = i;
    for (int i = 0; i < p.num_crossings && chosen < 0; ++i)
      if (candidate(i)) chosen = i;
  } else {
    // The mirror image going down: with five crossings and 1 current the order is 0, 4, 3, 2. The
    // minimum keeps a current index beyond the list from being used as a starting point.
    for (int i = std::min(cur, p.num_crossings) - 1; i >= 0 && chosen < 0; --i)
      if (candidate(i)) chosen = i;
    for (int i = p.num_crossings - 1; i >= 0 && chosen < 0; --i)
      if (candidate(i)) chosen = i;
  }
  if (chosen < 0) {
    // When no unset crossing is left, the current one is cleared and unloaded. Plain next and
    // previous leave everything as it was.
    if (unset_only) {
      s.crfx_current_crossing = CRFX_SELECT_NONE;
      s.crfx_current_tie = CRFX_SELECT_NONE;
      if (s.crfx_naverr_load) crossfix_crossing_unload();
    }
    return 1;
  }
  crossfix::take_crossing(chosen, 0);
  if (p.crossings[chosen].num_ties > 0) crossfix::select_crossing_file(p.crossings[chosen]);
  crossfix::load_with_message(chosen);
  return 1;
}

}  // namespace

// The whole body is a try block so that no exception passes into C callers; the functions below
// follow the same pattern.
extern "C" int crossfix_naverr_next(void) try { return step_crossing(1, false); } catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}
extern "C" int crossfix_naverr_previous(void) try { return step_crossing(-1, false); } catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}
extern "C" int crossfix_naverr_nextunset(void) try { return step_crossing(1, true); } catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

extern "C" int crossfix_naverr_selecttie(void) {
  crfx_state &s = crfx;
  if (crossing_current() && s.project.crossings[s.crfx_current_crossing].num_ties > 0) {
    crfx_crossing &c = s.project.crossings[s.crfx_current_crossing];
    // Steps through the ties in a ring: with three ties 0 goes to 1, 1 to 2, and 2 back to 0. No
    // tie selected also leads to 0.
    s.crfx_current_tie = s.crfx_current_tie < 0 || s.crfx_current_tie + 1 >= c.num_ties ? 0 : s.crfx_current_tie + 1;
    crfx_tie &t = c.ties[s.crfx_current_tie];
    crossfix::load_tie(t);
    t.offset_x_m = t.offset_x / s.crfx_mtodeglon;
    t.offset_y_m = t.offset_y / s.crfx_mtodeglat;
    set_inversion_offsets();
    s.project.modelplot_uptodate = 0;
  }
  select_current();
  return 1;
}

// Appends a tie with the working offsets and measured uncertainty, makes it current and sets the
// crossing to analysed. Nothing happens when the crossing already has the maximum number of ties.
extern "C" int crossfix_naverr_addtie(void) try {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  if (crossing_current() && p.crossings[s.crfx_current_crossing].num_ties < CRFX_NTIE_MAX) {
    const int ic = s.crfx_current_crossing;
    crfx_crossing &c = p.crossings[ic];
    crfx_section &s1 = section(c.file_id_1, c.section_1), &s2 = section(c.file_id_2, c.section_2);
    crossfix::copy_crossing_ids(c);
    const int it = c.num_ties;
    s.crfx_current_tie = it;
    c.num_ties++;
    p.num_ties++;
    // Only an unset crossing raises the counters. A skipped one was already counted when it was
    // skipped, so counting it here would count it twice.
    if (c.status == CRFX_CROSSING_UNSET) {
      p.num_crossings_analyzed++;
      if (c.truecrossing) p.num_truecrossings_analyzed++;
    }
    c.status = CRFX_CROSSING_SET;
    crfx_tie &t = c.ties[it];
    // The slot may still hold an earlier tie, because removing ties lowers the count without
    // clearing the entries.
    t = crfx_tie{};
    // Provisional nav points: the first not yet used by another tie.
    auto unused = [&](int crfx_tie::*field, const crfx_section &sec) {
      int k = 0;
      // Moves up until no other tie uses the point: with 0 and 1 taken the result is 2. It stops
      // at the last nav point even if that one is in use.
      for (bool used = true; used && k < sec.num_snav - 1;) {
        used = false;
        for (int j = 0; j < it; ++j)
          if (c.ties[j].*field == k) used = true;
        if (used) ++k;
      }
      return k;
    };
    t.status = CRFX_TIE_XYZ;
    t.snav_1 = unused(&crfx_tie::snav_1, s1);
    t.snav_2 = unused(&crfx_tie::snav_2, s2);
    t.snav_1_time_d = s1.snav_time_d[t.snav_1];
    t.snav_2_time_d = s2.snav_time_d[t.snav_2];
    s.crfx_snav_1 = t.snav_1;
    s.crfx_snav_1_time_d = t.snav_1_time_d;
    s.crfx_snav_2 = t.snav_2;
    s.crfx_snav_2_time_d = t.snav_2_time_d;
    store_offsets(t);
    set_inversion_offsets();
    t.inversion_status = CRFX_MODEL_NONE;
    t.inversion_offset_x = s.crfx_inversion_offset_x;
    t.inversion_offset_y = s.crfx_inversion_offset_y;
    t.inversion_offset_x_m = s.crfx_inversion_offset_x / s.crfx_mtodeglon;
    t.inversion_offset_y_m = s.crfx_inversion_offset_y / s.crfx_mtodeglat;
    t.inversion_offset_z_m = s.crfx_inversion_offset_z;
    outdate_inversion();

    // The nav points nearest the middle of the plot.
    const double fx = (s.crfx_plot_lon_max - s.crfx_plot_lon_min) * 0.5 * s.crfx_plot_xscale;
    const double fy = s.crfx_cont_borders[3] - (s.crfx_plot_lat_max - s.crfx_plot_lat_min) * 0.5 * s.crfx_plot_yscale;
    // Keeps the casts to int within range; a NaN or infinite value from an unset scale fails the
    // test too. The provisional nav points then remain.
    if (std::fabs(fx) < 2.0e9 && std::fabs(fy) < 2.0e9)
      crossfix_naverr_snavpoints(static_cast<int>(fx), static_cast<int>(fy));
    t.snav_1 = s.crfx_snav_1;
    t.snav_1_time_d = s.crfx_snav_1_time_d;
    t.snav_2 = s.crfx_snav_2;
    t.snav_2_time_d = s.crfx_snav_2_time_d;

    // Counted only now, after the final nav points are known, so that a later save or delete takes
    // the count off the same points.
    s1.snav_num_ties[t.snav_1]++;
    s2.snav_num_ties[t.snav_2]++;
    p.modelplot_uptodate = 0;
    autosave();
    report_tie("Add", it, ic);
  }
  select_current();
  return 1;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Writes the working offsets, nav points and uncertainty into the current tie, then refreshes its
// differences from the inversion. It needs a loaded crossing and a valid tie, and otherwise
// returns 1 unchanged.
extern "C" int crossfix_naverr_save(void) try {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  if (!s.crfx_naverr_load || !tie_current()) return 1;
  const int ic = s.crfx_current_crossing, it = s.crfx_current_tie;
  crfx_crossing &c = p.crossings[ic];
  crfx_tie &t = c.ties[it];
  crfx_section &s1 = section(c.file_id_1, c.section_1), &s2 = section(c.file_id_2, c.section_2);
  // The old nav points give up their tie count before they are overwritten; the new ones gain it
  // further down. An unchanged point ends where it started.
  s1.snav_num_ties[t.snav_1]--;
  s2.snav_num_ties[t.snav_2]--;
  t.snav_1 = s.crfx_snav_1;
  t.snav_1_time_d = s.crfx_snav_1_time_d;
  t.snav_2 = s.crfx_snav_2;
  t.snav_2_time_d = s.crfx_snav_2_time_d;
  // The comparison has to come before store_offsets, which overwrites the old offsets it looks at.
  if (t.inversion_status == CRFX_MODEL_CURRENT &&
      (t.offset_x != s.crfx_working_offset_x || t.offset_y != s.crfx_working_offset_y ||
       t.offset_z_m != s.crfx_working_offset_z)) {
    t.inversion_status = CRFX_MODEL_OUTOFDATE;
    p.modelplot_uptodate = 0;
  }
  store_offsets(t);
  outdate_inversion();
  if (t.inversion_status != CRFX_MODEL_NONE) {
    t.dx_m = t.offset_x_m - t.inversion_offset_x_m;
    t.dy_m = t.offset_y_m - t.inversion_offset_y_m;
    t.dz_m = t.offset_z_m - t.inversion_offset_z_m;
    t.sigma_m = std::sqrt(t.dx_m * t.dx_m + t.dy_m * t.dy_m + t.dz_m * t.dz_m);
    const double d[3] = {t.inversion_offset_x_m - t.offset_x_m, t.inversion_offset_y_m - t.offset_y_m,
                         t.inversion_offset_z_m - t.offset_z_m};
    // Length of the difference along one uncertainty axis, in units of that uncertainty: 3 m along
    // an axis with 1.5 m gives 2.
    auto along = [&](const double *axis, double r) {
      return std::fabs(d[0] * axis[0] + d[1] * axis[1] + d[2] * axis[2]) / r;
    };
    t.dr1 = along(t.sigmax1, t.sigmar1);
    t.dr2 = along(t.sigmax2, t.sigmar2);
    t.dr3 = along(t.sigmax3, t.sigmar3);
    t.rsigma = std::sqrt(t.dr1 * t.dr1 + t.dr2 * t.dr2 + t.dr3 * t.dr3);
  }
  s1.snav_num_ties[t.snav_1]++;
  s2.snav_num_ties[t.snav_2]++;
  autosave();
  report_tie("Save", it, ic);
  return 1;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Drops unsaved changes by copying the stored tie back into the working state. The uncertainty is
// restored too, as the next save would otherwise store the one from the latest misfit run.
extern "C" int crossfix_naverr_resettie(void) {
  crfx_state &s = crfx;
  if (crossing_current()) {
    if (tie_current()) {
      const crfx_crossing &c = s.project.crossings[s.crfx_current_crossing];
      const crfx_tie &t = c.ties[s.crfx_current_tie];
      crossfix::load_tie(t);
      const crfx_section &s1 = section(c.file_id_1, c.section_1), &s2 = section(c.file_id_2, c.section_2);
      s.crfx_snav_1_lon = s1.snav_lon[t.snav_1];
      s.crfx_snav_1_lat = s1.snav_lat[t.snav_1];
      s.crfx_snav_2_lon = s2.snav_lon[t.snav_2];
      s.crfx_snav_2_lat = s2.snav_lat[t.snav_2];
      s.crfx_misfit_sigma1 = t.sigmar1;
      s.crfx_misfit_sigma2 = t.sigmar2;
      s.crfx_misfit_sigma3 = t.sigmar3;
      std::copy(t.sigmax1, t.sigmax1 + 3, s.crfx_misfit_axis1);
      std::copy(t.sigmax2, t.sigmax2 + 3, s.crfx_misfit_axis2);
      std::copy(t.sigmax3, t.sigmax3 + 3, s.crfx_misfit_axis3);
    }
    select_current();
  }
  return 1;
}

// Sets the changed flag when nav points or offsets differ from the stored tie. Exact comparison
// works because load_tie copies the values unaltered. A tie that still has the default uncertainty
// of 100 m on all three axes counts as changed as well, so that a measured one can be stored.
extern "C" int crossfix_naverr_checkoksettie(void) {
  crfx_state &s = crfx;
  s.crfx_tie_changed = 0;
  if (tie_current()) {
    const crfx_tie &t = s.project.crossings[s.crfx_current_crossing].ties[s.crfx_current_tie];
    if (t.snav_1 != s.crfx_snav_1 || t.snav_2 != s.crfx_snav_2 || t.offset_x != s.crfx_working_offset_x ||
        t.offset_y != s.crfx_working_offset_y || t.offset_z_m != s.crfx_working_offset_z ||
        (t.sigmar1 == 100.0 && t.sigmar2 == 100.0 && t.sigmar3 == 100.0))
      s.crfx_tie_changed = 1;
  }
  return 1;
}

// Removes one tie and keeps the nav point counts, project totals and current selection in step.
// The given status is applied only if the crossing has no ties left. It does not save the project;
// the caller does that.
extern "C" int crossfix_deletetie(int icrossing, int jtie, int delete_status) {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  if (!p.open || icrossing < 0 || icrossing >= p.num_crossings) return 1;
  crfx_crossing &c = p.crossings[icrossing];
  if (jtie < 0 || jtie >= c.num_ties) return 1;
  report_tie(delete_status == CRFX_CROSSING_SKIP ? "Delete" : "Clear", jtie, icrossing);
  crfx_section &s1 = section(c.file_id_1, c.section_1), &s2 = section(c.file_id_2, c.section_2);
  s1.snav_num_ties[c.ties[jtie].snav_1]--;
  s2.snav_num_ties[c.ties[jtie].snav_2]--;
  // Closes the gap so that the ties stay contiguous: removing the second of A, B, C leaves A, C.
  for (int j = jtie; j + 1 < c.num_ties; ++j) c.ties[j] = c.ties[j + 1];
  c.num_ties--;
  p.num_ties--;
  const bool current = icrossing == s.crfx_current_crossing;
  // Keeps the current index inside the shortened list: removing the last of three ties while it is
  // current moves 2 to 1, and removing an only tie gives -1.
  if (current && s.crfx_current_tie > c.num_ties - 1) s.crfx_current_tie--;
  if (c.num_ties == 0) {
    // A crossing left unset is no longer analysed; the counters follow, or a
    // new tie on it would count it twice.
    if (delete_status == CRFX_CROSSING_UNSET && c.status != CRFX_CROSSING_UNSET) {
      p.num_crossings_analyzed--;
      if (c.truecrossing) p.num_truecrossings_analyzed--;
    }
    c.status = delete_status;
  } else if (current && s.crfx_current_tie >= 0) {
    // The working state still describes the removed tie, so it is reloaded from the one that is
    // current now.
    crossfix::load_tie(c.ties[s.crfx_current_tie]);
    set_inversion_offsets();
  }
  p.modelplot_uptodate = 0;
  outdate_inversion();
  return 1;
}

extern "C" int crossfix_naverr_deletetie(void) {
  crfx_state &s = crfx;
  // Removing the last tie this way leaves the crossing marked as skipped, which still counts as
  // analysed. Saving and the list selection are handled here because crossfix_deletetie does
  // neither.
  if (tie_current()) {
    crossfix_deletetie(s.crfx_current_crossing, s.crfx_current_tie, CRFX_CROSSING_SKIP);
    autosave();
    select_current();
  }
  return 1;
}

extern "C" int crossfix_naverr_skip(void) {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  if (!crossing_current() || p.crossings[s.crfx_current_crossing].status == CRFX_CROSSING_SKIP) return 1;
  crfx_crossing &c = p.crossings[s.crfx_current_crossing];
  // A set crossing has been counted as analysed since its first tie, so here only its ties are
  // taken off the total. An unset one is counted for the first time below.
  if (c.status == CRFX_CROSSING_SET) {
    p.num_ties -= c.num_ties;
    c.num_ties = 0;
    if (p.inversion_status == CRFX_MODEL_CURRENT) {
      p.inversion_status = CRFX_MODEL_OUTOFDATE;
      p.modelplot_uptodate = 0;
    }
  } else if (c.status == CRFX_CROSSING_UNSET) {
    p.num_crossings_analyzed++;
    if (c.truecrossing) p.num_truecrossings_analyzed++;
  }
  c.status = CRFX_CROSSING_SKIP;
  s.crfx_current_tie = CRFX_SELECT_NONE;
  autosave();
  char text[128];
  std::snprintf(text, sizeof(text), "Set crossing %d to be ignored\n", s.crfx_current_crossing);
  report(text);
  select_current();
  return 1;
}

extern "C" int crossfix_naverr_unset(void) {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  if (!crossing_current() || p.crossings[s.crfx_current_crossing].status == CRFX_CROSSING_UNSET) return 1;
  crfx_crossing &c = p.crossings[s.crfx_current_crossing];
  if (c.num_ties > 0) {
    p.num_ties -= c.num_ties;
    c.num_ties = 0;
    if (p.inversion_status == CRFX_MODEL_CURRENT) {
      p.inversion_status = CRFX_MODEL_OUTOFDATE;
      p.modelplot_uptodate = 0;
    }
    s.crfx_current_tie = CRFX_SELECT_NONE;
  }
  // Set and skipped crossings are both counted as analysed, so leaving either state takes one off.
  p.num_crossings_analyzed--;
  if (c.truecrossing) p.num_truecrossings_analyzed--;
  c.status = CRFX_CROSSING_UNSET;
  autosave();
  p.modelplot_uptodate = 0;
  char text[128];
  std::snprintf(text, sizeof(text), "Unset crossing %d\n", s.crfx_current_crossing);
  report(text);
  select_current();
  return 1;
}

namespace {

// Acts on the crossing and tie selected in the lists, which need not be the current ones. The
// format must take two ints, the crossing and then the tie.
int set_tie_mode(int mode, const char *format) {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  if (!p.open || p.num_files <= 0 || s.crfx_crossing_select < 0 || s.crfx_crossing_select >= p.num_crossings)
    return 1;
  crfx_crossing &c = p.crossings[s.crfx_crossing_select];
  if (s.crfx_tie_select < 0 || s.crfx_tie_select >= c.num_ties) return 1;
  c.ties[s.crfx_tie_select].status = mode;
  char text[128];
  std::snprintf(text, sizeof(text), format, s.crfx_crossing_select, s.crfx_tie_select);
  std::fputs(text, stderr);
  // The mode changes what the tie constrains, so an existing inversion no longer matches. This
  // comes before the save so that the written project already says so, and the save is immediate
  // rather than counted.
  outdate_inversion();
  crossfix::save_project();
  do_info_append(text, 1);
  return 1;
}

}  // namespace

extern "C" int crossfix_set_tie_xy(void) { return set_tie_mode(CRFX_TIE_XY, "Set crossing %d tie %d to fix XY\n"); }
extern "C" int crossfix_set_tie_z(void) { return set_tie_mode(CRFX_TIE_Z, "Set crossing %d tie %d to fix Z\n"); }
extern "C" int crossfix_set_tie_xyz(void) { return set_tie_mode(CRFX_TIE_XYZ, "Set crossing %d tie %d to fix XYZ\n"); }
