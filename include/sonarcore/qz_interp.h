/* sonarcore: cubic splines and piecewise-linear interpolation of tables.
 *
 * Node tables are numbered 1 to n: element 0 is never read. A caller whose
 * arrays start at 0 passes them shifted back by one element (array - 1).
 * x must increase. The node index returned in i uses the same numbering.
 * Too few nodes fail with status 0 and error QZ_ERROR_NOT_ENOUGH_DATA. */
#ifndef SONARCORE_QZ_INTERP_H
#define SONARCORE_QZ_INTERP_H

#include "qz_define.h"

/* End slope at or above this asks qz_spline_init for a natural end. */
#define QZ_SPLINE_NATURAL 1.0e30

QZ_EXTERN_C_BEGIN

/* Second derivatives y2[1..n] of the spline through n >= 3 nodes. */
QZ_EXPORT int qz_spline_init(int verbose, const double *x, const double *y, int n, double yp1, double ypn, double *y2,
                             int *error);
QZ_EXPORT int qz_spline_interp(int verbose, const double *xa, const double *ya, const double *y2a, int n, double x,
                               double *y, int *i, int *error);
QZ_EXPORT int qz_linear_interp(int verbose, const double *xa, const double *ya, int n, double x, double *y, int *i,
                               int *error);
QZ_EXPORT int qz_linear_interp_longitude(int verbose, const double *xa, const double *ya, int n, double x, double *y,
                                         int *i, int *error);
QZ_EXPORT int qz_linear_interp_latitude(int verbose, const double *xa, const double *ya, int n, double x, double *y,
                                        int *i, int *error);
QZ_EXPORT int qz_linear_interp_heading(int verbose, const double *xa, const double *ya, int n, double x, double *y,
                                       int *i, int *error);

QZ_EXTERN_C_END

#endif
