// Cubic splines and linear interpolation over 1-based node tables.
#include "sonarcore/qz_interp.h"

#include <cstdio>

#include "io/qz_trace.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

// Interval klo..klo+1 holding x (x equal to an inner node starts its interval).
int find_interval(const double *xa, int n, double x) {
  // Bisection keeps x >= xa[klo] and x < xa[khi] wherever those two have been tested; the end
  // nodes are taken on trust. So an x below the table gives 1 and one beyond it gives n - 1. With
  // nodes 10, 20, 30, 40 and x = 20, k = 2 sets klo to 2, k = 3 sets khi to 3, and 2 is returned.
  int klo = 1;
  int khi = n;
  while (khi - klo > 1) {
    const int k = (klo + khi) / 2;
    if (x >= xa[k])
      klo = k;
    else
      khi = k;
  }
  return klo;
}

// How linear() treats values that wrap or have limits: Longitude and Heading cross their seam the
// short way round, Latitude is clamped, None is plain arithmetic.
enum class Seam { None, Longitude, Latitude, Heading };

int linear(int verbose, const char *name, Seam seam, const double *xa, const double *ya, int n, double x, double *y,
           int *i, int *error) {
  qz::trace::called(verbose, name);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       n:          %d\ndbg2       x:          %f\n", n, x);
  if (n < 1) {
    *error = QZ_ERROR_NOT_ENOUGH_DATA;
    qz::trace::completed(verbose, name);
    qz::trace::result(verbose, QZ_FAILURE, error);
    return QZ_FAILURE;
  }
  // Outside the table the end value is held, not extrapolated. It is returned as stored: a
  // longitude of 200 at an end node stays 200, since wrapping happens only between nodes. At the
  // far end *i is n, not the start of an interval.
  if (x <= xa[1]) {
    *y = ya[1];
    *i = 1;
  } else if (x >= xa[n]) {
    *y = ya[n];
    *i = n;
  } else {
    const int klo = find_interval(xa, n, x);
    const int khi = klo + 1;
    double yhi = ya[khi];
    // The upper value is shifted a full turn when the step exceeds half a turn. From 179 to -179
    // the step is -358, so yhi becomes 181 and the midpoint is 180, not 0.
    if (seam == Seam::Longitude || seam == Seam::Heading) {
      if (yhi - ya[klo] > 180.0)
        yhi -= 360.0;
      else if (yhi - ya[klo] < -180.0)
        yhi += 360.0;
    }
    const double dx = xa[khi] - xa[klo];
    // A zero-width interval (repeated x) would divide by zero.
    double v = dx != 0.0 ? ya[klo] + (yhi - ya[klo]) / dx * (x - xa[klo]) : ya[klo];
    // The shifted upper value can carry the result out of range, so it is brought back by one
    // turn: longitude 180 becomes -180, heading 365 becomes 5.
    switch (seam) {
      case Seam::Longitude:
        if (v >= 180.0)
          v -= 360.0;
        else if (v < -180.0)
          v += 360.0;
        break;
      case Seam::Heading:
        if (v >= 360.0)
          v -= 360.0;
        else if (v < 0.0)
          v += 360.0;
        break;
      case Seam::Latitude:
      case Seam::None:
        break;
    }
    *y = v;
    *i = klo;
  }
  // Latitudes are held to the poles, also for end values taken as stored.
  if (seam == Seam::Latitude) {
    if (*y > 90.0)
      *y = 90.0;
    else if (*y < -90.0)
      *y = -90.0;
  }
  // The other three variants leave *error untouched on success, so callers must go by the returned
  // status.
  if (seam == Seam::None) *error = QZ_ERROR_NONE;
  qz::trace::completed(verbose, name);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       y:          %f\ndbg2       i:          %d\n", *y, *i);
  qz::trace::result(verbose, QZ_SUCCESS, error);
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

// Fills y2[1..n] with the spline's second derivatives by solving a tridiagonal system: a forward
// sweep, then back substitution. All arrays are 1-based, and x must be strictly increasing because
// its differences are divisors. An end slope above 9.9e29 asks for a natural end, with zero second
// derivative there.
int qz_spline_init(int verbose, const double *x, const double *y, int n, double yp1, double ypn, double *y2,
                   int *error) try {
  constexpr const char *kName = "qz_spline_init";
  qz::trace::called(verbose, kName);
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2       n:          %d\ndbg2       yp1:        %g\ndbg2       ypn:        %g\n", n, yp1,
                 ypn);
  if (n < 3) {
    *error = QZ_ERROR_NOT_ENOUGH_DATA;
    qz::trace::completed(verbose, kName);
    qz::trace::result(verbose, QZ_FAILURE, error);
    return QZ_FAILURE;
  }

  double *u = nullptr;
  if (qz_mallocd(verbose, "qz_spline", __LINE__, static_cast<size_t>(n + 1) * sizeof(double),
                 reinterpret_cast<void **>(&u), error) != QZ_SUCCESS) {
    qz::trace::completed(verbose, kName);
    qz::trace::result(verbose, QZ_FAILURE, error);
    return QZ_FAILURE;
  }
  // u[1..n], numbered like the nodes; u[0] is unused

  if (yp1 > 9.9e29) {
    y2[1] = 0.0;
    u[1] = 0.0;
  } else {
    y2[1] = -0.5;
    u[1] = (3.0 / (x[2] - x[1])) * ((y[2] - y[1]) / (x[2] - x[1]) - yp1);
  }
  // Until the back substitution, y2 holds elimination factors and u the reduced right-hand side.
  // For x = 1, 2, 3 and y = 0, 1, 0 with natural ends, i = 2 gives sig 0.5, p 2, y2 -0.25 and u
  // -3.
  for (int i = 2; i <= n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    y2[i] = (sig - 1.0) / p;
    u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  double qn = 0.0;
  double un = 0.0;
  if (!(ypn > 9.9e29)) {
    qn = 0.5;
    un = (3.0 / (x[n] - x[n - 1])) * (ypn - (y[n] - y[n - 1]) / (x[n] - x[n - 1]));
  }
  y2[n] = (un - qn * u[n - 1]) / (qn * y2[n - 1] + 1.0);
  // Must run downwards: y2[k + 1] has to be final before y2[k] uses it. In the example above,
  // y2[2] = -0.25 * 0 - 3 = -3.
  for (int k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + u[k];

  const int status = qz_freed(verbose, "qz_spline", __LINE__, reinterpret_cast<void **>(&u), error);
  qz::trace::completed(verbose, kName);
  qz::trace::result(verbose, status, error);
  return status;
}
QZ_ENTRY_CATCH(error)

int qz_spline_interp(int verbose, const double *xa, const double *ya, const double *y2a, int n, double x, double *y,
                     int *i, int *error) try {
  constexpr const char *kName = "qz_spline_interp";
  qz::trace::called(verbose, kName);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       n:          %d\ndbg2       x:          %f\n", n, x);
  if (n < 1) {
    *error = QZ_ERROR_NOT_ENOUGH_DATA;
    qz::trace::completed(verbose, kName);
    qz::trace::result(verbose, QZ_FAILURE, error);
    return QZ_FAILURE;
  }
  if (n == 1) {
    // No interval to use: a single node is a constant.
    *y = ya[1];
    *i = 1;
  } else {
    // Unlike the linear variants, an x outside the table extrapolates the cubic of the end
    // interval.
    const int klo = find_interval(xa, n, x);
    const int khi = klo + 1;
    const double h = xa[khi] - xa[klo];
    if (h == 0.0) {
      *y = ya[klo];
    } else {
      // The weights a and b sum to 1, and the cubic terms vanish when either is 0 or 1, so the
      // curve passes through the nodes.
      const double a = (xa[khi] - x) / h;
      const double b = (x - xa[klo]) / h;
      *y = a * ya[klo] + b * ya[khi] + ((a * a * a - a) * y2a[klo] + (b * b * b - b) * y2a[khi]) * (h * h) / 6.0;
    }
    *i = klo;
  }
  qz::trace::completed(verbose, kName);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       y:          %f\ndbg2       i:          %d\n", *y, *i);
  qz::trace::result(verbose, QZ_SUCCESS, error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int qz_linear_interp(int verbose, const double *xa, const double *ya, int n, double x, double *y, int *i,
                     int *error) try {
  return linear(verbose, "qz_linear_interp", Seam::None, xa, ya, n, x, y, i, error);
}
QZ_ENTRY_CATCH(error)

int qz_linear_interp_longitude(int verbose, const double *xa, const double *ya, int n, double x, double *y, int *i,
                               int *error) try {
  return linear(verbose, "qz_linear_interp_longitude", Seam::Longitude, xa, ya, n, x, y, i, error);
}
QZ_ENTRY_CATCH(error)

int qz_linear_interp_latitude(int verbose, const double *xa, const double *ya, int n, double x, double *y, int *i,
                              int *error) try {
  return linear(verbose, "qz_linear_interp_latitude", Seam::Latitude, xa, ya, n, x, y, i, error);
}
QZ_ENTRY_CATCH(error)

int qz_linear_interp_heading(int verbose, const double *xa, const double *ya, int n, double x, double *y, int *i,
                             int *error) try {
  return linear(verbose, "qz_linear_interp_heading", Seam::Heading, xa, ya, n, x, y, i, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
