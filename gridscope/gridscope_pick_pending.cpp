// Stand-ins for the point picking, draping, pick label and profile services
// until they are part of the library: nothing is ever found under a pixel.
#include "gridscope_internal.hpp"
#include "sonarcore/qz_status.h"

int gridscope_pick(size_t, int, int, int) {
  return QZ_SUCCESS;
}

int gridscope_findpoint(size_t, int, int, int *found, double *, double *, double *, double *, double *, double *,
                        double *, double *) {
  *found = 0;
  return QZ_SUCCESS;
}

int gridscope_drapesegment(size_t, gridscope_linesegment *) {
  return QZ_SUCCESS;
}

int gridscope_pick_text(size_t) {
  return QZ_SUCCESS;
}

int gridscope_extract_pick_profile(size_t) {
  return QZ_SUCCESS;
}

int gridscope_plotprofile(size_t) {
  return QZ_SUCCESS;
}
