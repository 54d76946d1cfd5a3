// Cross-track seafloor depth and slope model of one ping.
#include "process/bathyslope.h"

#include <algorithm>
#include <cstdio>

#include "geo/geo_trace.h"
#include "sonarcore/qz_slope.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

using qz::geo::trace_call;
using qz::geo::trace_return;

// Builds cross-track depth and slope profiles of one ping from its beams, looks up values in such
// profiles, and tests a point against a quadrilateral. A beam counts as usable when the lowest bit
// of its flag is clear. One builder keeps a point per beam, the other a point per block; both
// place slopes midway between depth points and add a zero slope at each end, so slopes outnumber
// depths by one. The lookup takes those arrays back, and all results live in arrays owned by the
// caller.
bool usable(char flag) {
  return (static_cast<unsigned char>(flag) & 0x01) == 0;
}

// Slope between two profile points; points at the same distance have none.
double slope_between(double d0, double x0, double d1, double x1) {
  const double dx = x1 - x0;
  return dx != 0.0 ? (d1 - d0) / dx : 0.0;
}

// Linear interpolation in the first interval of xs[0..n-1] holding x.
bool interpolate(int n, const double *ys, const double *xs, double x, double *y) {
  // The interval is closed at both ends, so a position on a shared point is answered by the
  // interval on its left. With ys 10 and 14 at xs 0 and 8, x = 2 gives 10 + 2/8 * 4 = 11. Without
  // a match y keeps its value.
  for (int i = 0; i + 1 < n; i++) {
    if (x >= xs[i] && x <= xs[i + 1]) {
      const double dx = xs[i + 1] - xs[i];
      *y = dx != 0.0 ? ys[i] + (x - xs[i]) / dx * (ys[i + 1] - ys[i]) : ys[i];
      return true;
    }
  }
  return false;
}

void trace_profiles(int verbose, const char *fn, int ndepths, int nslopes) {
  trace_return(verbose, fn, {{"ndepths", ndepths}, {"nslopes", nslopes}}, 0, QZ_SUCCESS);
}

}  // namespace

extern "C" {

// The depth arrays must hold nbath entries and the slope arrays nbath + 1; depthsmooth is written
// only when nsmooth is above 0.
int qz_pr_set_bathyslope(int verbose, int nsmooth, int nbath, const char *beamflag, const double *bath,
                         const double *bathacrosstrack, int *ndepths, double *depths, double *depthacrosstrack,
                         int *nslopes, double *slopes, double *slopeacrosstrack, double *depthsmooth, int *error) try {
  constexpr const char *fn = "qz_pr_set_bathyslope";
  trace_call(verbose, fn, {{"nsmooth", nsmooth}, {"nbath", nbath}});

  *ndepths = 0;
  int first = -1, last = -1;
  for (int i = 0; i < nbath; i++) {
    depths[i] = 0.0;
    depthacrosstrack[i] = 0.0;
    if (usable(beamflag[i])) {
      depths[i] = bath[i];
      depthacrosstrack[i] = bathacrosstrack[i];
      if (first < 0) first = i;
      last = i;
    }
  }
  if (first < 0) {
    // No slope has been written on this path, so the trace gets a literal 0 instead of reading
    // nslopes.
    trace_profiles(verbose, fn, *ndepths, 0);
    return QZ_SUCCESS;
  }

  // Fill gaps between usable beams linearly.
  for (int i = first; i < last;) {
    // Beam last is usable, so the scan for the next usable beam stops there at the latest.
    int n = i + 1;
    while (!usable(beamflag[n])) n++;
    for (int k = i + 1; k < n; k++) {
      // The weight goes by beam number, not distance: between usable beams 2 and 5 with depths 100
      // and 130, beam 3 gets 110 and beam 4 gets 120.
      const double f = static_cast<double>(k - i) / (n - i);
      depths[k] = bath[i] + f * (bath[n] - bath[i]);
      depthacrosstrack[k] = bathacrosstrack[i] + f * (bathacrosstrack[n] - bathacrosstrack[i]);
    }
    i = n;
  }

  // Running mean of the unsmoothed depths.
  if (nsmooth > 0) {
    // A window wider than the ping changes nothing; a wider one overflows i + nsmooth.
    nsmooth = std::min(nsmooth, nbath);
    for (int i = first; i <= last; i++) {
      // The window is cut at the outermost usable beams, so near the ends the mean covers fewer
      // beams. With nsmooth 2 and first 0, beam 0 averages beams 0 to 2.
      const int j0 = std::max(first, i - nsmooth);
      const int j1 = std::min(last, i + nsmooth);
      double sum = 0.0;
      for (int j = j0; j <= j1; j++) sum += depths[j];
      depthsmooth[i] = sum > 0.0 ? sum / (j1 - j0 + 1) : depths[i];
    }
    // Copied back only after the loop, because each mean must read its neighbours' unsmoothed
    // depths.
    std::copy(depthsmooth + first, depthsmooth + last + 1, depths + first);
  }
  *ndepths = nbath;

  // Extend the ends at the mean beam spacing.
  const double dx = last > first ? (depthacrosstrack[last] - depthacrosstrack[first]) / (last - first) : 1.0;
  // Depth stays constant outward, so the slope there is zero. With first 2 at distance 20 and a
  // spacing of 5, beam 0 lands at 20 + (0 - 2) * 5 = 10. A single usable beam gives a spacing of
  // 1.
  for (int k = 0; k < first; k++) {
    depths[k] = depths[first];
    depthacrosstrack[k] = depthacrosstrack[first] + (k - first) * dx;
  }
  for (int k = last + 1; k < nbath; k++) {
    depths[k] = depths[last];
    depthacrosstrack[k] = depthacrosstrack[last] + (k - last) * dx;
  }

  *nslopes = nbath + 1;
  // The end entries sit on the outermost depth points, which makes the slope profile span the same
  // distances as the depth profile; the lookup needs both to cover a position.
  slopes[0] = 0.0;
  slopeacrosstrack[0] = depthacrosstrack[0];
  for (int i = 1; i < nbath; i++) {
    slopes[i] = slope_between(depths[i - 1], depthacrosstrack[i - 1], depths[i], depthacrosstrack[i]);
    slopeacrosstrack[i] = 0.5 * (depthacrosstrack[i] + depthacrosstrack[i - 1]);
  }
  slopes[nbath] = 0.0;
  slopeacrosstrack[nbath] = depthacrosstrack[nbath - 1];

  trace_profiles(verbose, fn, *ndepths, *nslopes);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_pr_set_bathyslopenew(int verbose, int nsmooth, int nbath, const char *beamflag, const double *bath,
                            const double *bathacrosstrack, int *ndepths, double *depths, double *depthacrosstrack,
                            int *nslopes, double *slopes, double *slopeacrosstrack, double * /*depthsmooth*/,
                            int *error) try {
  constexpr const char *fn = "qz_pr_set_bathyslopenew";
  trace_call(verbose, fn, {{"nsmooth", nsmooth}, {"nbath", nbath}});

  *ndepths = 0;
  for (int i = 0; i < nbath; i++) {
    depths[i] = 0.0;
    depthacrosstrack[i] = 0.0;
  }
  // A block size below 1 would never advance; one above nbath would overflow start + block.
  const int block = std::clamp(nsmooth, 1, std::max(1, nbath));
  // With nsmooth 5 and 12 beams the blocks are 0 to 4, 5 to 9 and 10 to 11.
  for (int start = 0; start < nbath; start += block) {
    const int end = std::min(nbath, start + block);
    double sum_depth = 0.0, sum_x = 0.0;
    int count = 0;
    for (int i = start; i < end; i++) {
      if (usable(beamflag[i])) {
        sum_depth += bath[i];
        sum_x += bathacrosstrack[i];
        count++;
      }
    }
    // A block without usable beams adds no point, so ndepths can be smaller than the number of
    // blocks.
    if (count > 0) {
      depths[*ndepths] = sum_depth / count;
      depthacrosstrack[*ndepths] = sum_x / count;
      (*ndepths)++;
    }
  }

  const int n = *ndepths;
  if (n > 0) {
    *nslopes = n + 1;
    slopes[0] = 0.0;
    slopeacrosstrack[0] = depthacrosstrack[0];
    for (int i = 1; i < n; i++) {
      const double d = depthacrosstrack[i] - depthacrosstrack[i - 1];
      slopeacrosstrack[i] = depthacrosstrack[i - 1] + d / 2;
      // Distances that do not increase give a zero slope here, while slope_between divides by a
      // negative step too.
      slopes[i] = d > 0.0 ? (depths[i] - depths[i - 1]) / d : 0.0;
    }
    slopes[n] = 0.0;
    slopeacrosstrack[n] = depthacrosstrack[n - 1];
  }

  trace_profiles(verbose, fn, *ndepths, n > 0 ? *nslopes : 0);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_pr_get_bathyslope(int verbose, int ndepths, const double *depths, const double *depthacrosstrack, int nslopes,
                         const double *slopes, const double *slopeacrosstrack, double acrosstrack, double *depth,
                         double *slope, int *error) try {
  constexpr const char *fn = "qz_pr_get_bathyslope";
  trace_call(verbose, fn, {{"ndepths", ndepths}, {"nslopes", nslopes}, {"acrosstrack", acrosstrack}});

  int status = QZ_SUCCESS;
  // One point forms no interval, so a profile needs two before it can be looked up.
  if (ndepths < 2) {
    *depth = 0.0;
    *slope = 0.0;
    *error = QZ_ERROR_OTHER;
    status = QZ_FAILURE;
  } else if (acrosstrack < depthacrosstrack[0]) {
    *depth = depths[0];
    *slope = 0.0;
  } else if (acrosstrack > depthacrosstrack[ndepths - 1]) {
    *depth = depths[ndepths - 1];
    *slope = 0.0;
  } else if (interpolate(ndepths, depths, depthacrosstrack, acrosstrack, depth) &&
             interpolate(nslopes, slopes, slopeacrosstrack, acrosstrack, slope)) {
    *error = QZ_ERROR_NONE;
  } else {
    *depth = 0.0;
    *slope = 0.0;
    *error = QZ_ERROR_OTHER;
    // Reached when no interval holds the position, as with a NaN. The depth is cleared as well,
    // since the first lookup may have stored one before the second failed.
    status = QZ_FAILURE;
  }

  trace_return(verbose, fn, {{"depth", *depth}, {"slope", *slope}}, *error, status);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_pr_point_in_quad(int verbose, double px, double py, const double *x, const double *y, int *error) try {
  constexpr const char *fn = "qz_pr_point_in_quad";
  trace_call(verbose, fn, {{"px", px}, {"py", py}});

  // Winding number, with the boundary (edges and corners) outside.
  int winding = 0;
  bool on_boundary = false;
  for (int j = 0; j < 4 && !on_boundary; j++) {
    const int k = (j + 1) % 4;
    // Cross product of the edge and the point's offset from corner j; its sign tells the side, and
    // zero means the point is on the edge's line, which the range tests then narrow to the edge
    // itself.
    const double c = (py - y[j]) * (x[k] - x[j]) - (px - x[j]) * (y[k] - y[j]);
    if (c == 0.0 && px >= std::min(x[j], x[k]) && px <= std::max(x[j], x[k]) && py >= std::min(y[j], y[k]) &&
        py <= std::max(y[j], y[k])) {
      on_boundary = true;
    } else if (y[j] <= py) {
      // Each edge includes its lower end and excludes its upper one, so a corner level with the
      // point is not counted twice. Opposite corner orders give windings of opposite sign, hence
      // the test against zero.
      if (y[k] > py && c > 0.0) winding++;
    } else if (y[k] <= py && c < 0.0) {
      winding--;
    }
  }
  const int inside = !on_boundary && winding != 0 ? 1 : 0;

  if (verbose >= 2) {
    qz::trace::completed(verbose, fn);
    std::fprintf(stderr, "dbg2       inside:     %d\n", inside);
    qz::trace::status(verbose, inside);
  }
  // The result is the answer, 1 or 0, and not a status code.
  return inside;
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
