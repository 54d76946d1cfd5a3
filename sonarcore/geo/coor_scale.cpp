// Metres-to-degrees factors at a latitude, and the longitude convention.
#include <cmath>
#include <cstdio>

#include "geo/coor_scale_internal.hpp"
#include "io/qz_trace.hpp"
#include "sonarcore/qz_time.h"

extern "C" {

// C entry points over the inline geo helpers, adding a stderr trace and a status code. The scale
// factors are the reciprocals of the metres in a degree, written only for a latitude from -90 to
// 90; for others, NaN included, the outputs stay untouched and QZ_FAILURE is returned.
int qz_coor_scale(int verbose, double latitude, double *mtodeglon, double *mtodeglat) {
  qz::trace::called(verbose, "qz_coor_scale");
  if (verbose >= 2) std::fprintf(stderr, "dbg2       latitude:   %f\n", latitude);
  const int status = qz::geo::metres_per_degree(latitude, mtodeglon, mtodeglat) ? QZ_SUCCESS : QZ_FAILURE;
  qz::trace::completed(verbose, "qz_coor_scale");
  // After a failure the factors may never have been set, so they are not read.
  if (verbose >= 2 && status == QZ_SUCCESS)
    std::fprintf(stderr, "dbg2       mtodeglon:  %g\ndbg2       mtodeglat:  %g\n", *mtodeglon, *mtodeglat);
  qz::trace::status(verbose, status);
  return status;
}

int qz_apply_lonflip(int verbose, int lonflip, double *longitude) {
  // Every record's position comes through here; the trace only from verbose 2.
  if (verbose < 2) {
    qz::geo::apply_lonflip(lonflip, longitude);
    return QZ_SUCCESS;
  }
  qz::trace::called(verbose, "qz_apply_lonflip");
  std::fprintf(stderr, "dbg2       lonflip:    %d\ndbg2       longitude:  %f\n", lonflip, *longitude);
  // With lonflip 0, 190 becomes -170, but 600 becomes only 240.
  qz::geo::apply_lonflip(lonflip, longitude);
  qz::trace::completed(verbose, "qz_apply_lonflip");
  std::fprintf(stderr, "dbg2       longitude:  %f\n", *longitude);
  qz::trace::status(verbose, QZ_SUCCESS);
  return QZ_SUCCESS;
}

}  // extern "C"
