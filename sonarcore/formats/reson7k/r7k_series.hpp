// A caller's time series as the 7k preprocessing reads it (formats 88 and
// 89): linear interpolation, or one of its wrap-aware variants, at a time.
#ifndef SONARCORE_FORMATS_RESON7K_R7K_SERIES_HPP
#define SONARCORE_FORMATS_RESON7K_R7K_SERIES_HPP

#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_status.h"

namespace qz::r7k {

using Interp = int (*)(int, const double *, const double *, int, double, double *, int *, int *);

// An empty series leaves the value as it was and answers false.
struct Series {
  int n;
  const double *t;
  const double *v;
  Interp interp = qz_linear_interp;
  bool at(int verbose, double time, double *out) const {
    if (n < 1 || t == nullptr || v == nullptr) return false;
    int index = 0, e = QZ_ERROR_NONE;
    interp(verbose, t - 1, v - 1, n, time, out, &index, &e);  // indexed from 1
    return true;
  }
};

}  // namespace qz::r7k

#endif
