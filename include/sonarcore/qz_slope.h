/* Cross-track seafloor model of one ping: a gap-free, optionally smoothed
 * depth profile built from the ping's beams, the slopes between its points,
 * and look-ups of depth and slope at any cross-track distance. */
#ifndef SONARCORE_QZ_SLOPE_H
#define SONARCORE_QZ_SLOPE_H

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

/* From nbath beams (usable when bit 0 of the flag is clear) fills depths and
 * depthacrosstrack (nbath entries each; *ndepths becomes nbath, or 0 when no
 * beam is usable) and slopes and slopeacrosstrack (nbath + 1 entries).
 * nsmooth > 0 averages each depth over nsmooth neighbours on either side;
 * depthsmooth is a work array of nbath doubles. Returns 1; error untouched. */
QZ_EXPORT int qz_pr_set_bathyslope(int verbose, int nsmooth, int nbath, const char *beamflag, const double *bath,
                                   const double *bathacrosstrack, int *ndepths, double *depths,
                                   double *depthacrosstrack, int *nslopes, double *slopes, double *slopeacrosstrack,
                                   double *depthsmooth, int *error);

/* Depth and slope at acrosstrack, held at the end values beyond the profile.
 * Fails with error QZ_ERROR_OTHER when the profile has fewer than 2 points
 * or does not bracket the distance. */
QZ_EXPORT int qz_pr_get_bathyslope(int verbose, int ndepths, const double *depths, const double *depthacrosstrack,
                                   int nslopes, const double *slopes, const double *slopeacrosstrack,
                                   double acrosstrack, double *depth, double *slope, int *error);

/* 1 when (px, py) lies strictly inside the quadrilateral with corners x[i],
 * y[i] in order (either sense, convex or not), 0 when outside or on its
 * boundary. error untouched. */
QZ_EXPORT int qz_pr_point_in_quad(int verbose, double px, double py, const double *x, const double *y, int *error);

QZ_EXTERN_C_END

#endif
