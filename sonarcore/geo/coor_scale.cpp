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
    const double r = latitude * kDegToRad;
    const double r2 = r + r;
    const double lon_m = 111412.84 * std::cos(r) - 93.5 * std::cos(3 * r) + 0.118 * std::cos(5 * r);
    const double lat_m = 111132.92 - 559.82 * std::cos(r2) + 1.175 * std::cos(4 * r) + 0.0023 * std::cos(6 * r);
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
