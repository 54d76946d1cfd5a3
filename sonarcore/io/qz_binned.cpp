// Binned reading (qz_get, qz_read): not written yet.
#include "io/qz_access_internal.hpp"
#include "sonarcore/qz_status.h"

extern "C" {
int qz_get(int, void *, int *kind, int *, int *, double *, double *, double *, double *, double *, double *, double *,
           double *, int *, int *, int *, char *, double *, double *, double *, double *, double *, double *, double *,
           char *, int *error) {
  *kind = 0;
  *error = QZ_ERROR_BAD_SYSTEM;
  return QZ_FAILURE;
}
int qz_read(int, void *, int *kind, int *, int *, double *, double *, double *, double *, double *, double *, double *,
            double *, int *, int *, int *, char *, double *, double *, double *, double *, double *, double *, double *,
            char *, int *error) {
  *kind = 0;
  *error = QZ_ERROR_BAD_SYSTEM;
  return QZ_FAILURE;
}
}
