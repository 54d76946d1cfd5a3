/* sonarcore: driver functions of the DSL AMS-120 formats 111 (parallel
 * bathymetry and amplitude files) and 112 (single file). */
#ifndef SONARCORE_FORMATS_DSL_QZR_DSL_H
#define SONARCORE_FORMATS_DSL_QZR_DSL_H

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

#define QZR_DSL_DECLARE(fmt)                                                       \
  int qzr_zero_##fmt(int verbose, void *data_ptr, int *error);                     \
  int qzr_alm_##fmt(int verbose, void *sonarcore_ptr, int *error);                 \
  int qzr_dem_##fmt(int verbose, void *sonarcore_ptr, int *error);                 \
  int qzr_rt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error); \
  int qzr_wt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZR_DSL_DECLARE(dsl120pf)
QZR_DSL_DECLARE(dsl120sf)

QZ_EXTERN_C_END

#endif
