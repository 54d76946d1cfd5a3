// Driver functions of format 201, installed in the descriptor's slots by its
// register function.
#ifndef SONARCORE_FORMATS_HYSWEEP_QZR_HYSWEEP1_H
#define SONARCORE_FORMATS_HYSWEEP_QZR_HYSWEEP1_H

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

int qzr_alm_hysweep1(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hysweep1(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hysweep1(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hysweep1(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
