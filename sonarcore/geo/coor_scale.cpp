// Metres-to-degrees factors at a latitude, and the longitude convention.
#include <cmath>
#include <cstdio>

#include "io/qz_trace.hpp"
#include "sonarcore/qz_time.h"

namespace {
constexpr double kDegToRad = 0.017453292519943295;
}

extern "C" {

int qz_coor_scale(int verbose, double latitude, double *mtodeglon, double *mtodeglat) {
  qz::trace::called(verbose, "qz_coor_scale");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       latitude:   %f\n", latitude);
  int status = QZ_FAILURE;
  if (std::fabs(latitude) <= 90.0) {  // false for NaN as well
    // Every reader asks this once a record: the multiples of the angle come
    // from one cosine (cos 2r = 2c^2 - 1, cos 3r = c (4c^2 - 3), ...), the
    // same series within 1e-10 relative (1e-15 away from the poles).
    const double c1 = std::cos(latitude * kDegToRad);
    const double cc = c1 * c1;
    const double c2 = 2.0 * cc - 1.0;
    const double c3 = c1 * (4.0 * cc - 3.0);
    const double c4 = 2.0 * c2 * c2 - 1.0;
    const double c5 = c1 * (16.0 * cc * cc - 20.0 * cc + 5.0);
    const double c6 = c2 * (4.0 * c2 * c2 - 3.0);
    const double lon_m = 111412.84 * c1 - 93.5 * c3 + 0.118 * c5;
    const double lat_m = 111132.92 - 559.82 * c2 + 1.175 * c4 + 0.0023 * c6;
    *mtodeglon = 1.0 / std::fabs(lon_m);
    *mtodeglat = 1.0 / std::fabs(lat_m);
    status = QZ_SUCCESS;
  }
  qz::trace::completed(verbose, "qz_coor_scale");
  if (verbose >= 2 && status == QZ_SUCCESS)
    std::fprintf(stderr, "dbg2       mtodeglon:  %g\ndbg2       mtodeglat:  %g\n", *mtodeglon, *mtodeglat);
  qz::trace::status(verbose, status);
  return status;
}

int qz_apply_lonflip(int verbose, int lonflip, double *longitude) {
  qz::trace::called(verbose, "qz_apply_lonflip");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       lonflip:    %d\ndbg2       longitude:  %f\n", lonflip, *longitude);
  const double lo = lonflip < 0 ? -360.0 : (lonflip == 0 ? -180.0 : 0.0);
  const double hi = lo + 360.0;
  if (*longitude > hi)
    *longitude -= 360.0;
  else if (*longitude < lo)
    *longitude += 360.0;
  qz::trace::completed(verbose, "qz_apply_lonflip");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       longitude:  %f\n", *longitude);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}

}  // extern "C"
