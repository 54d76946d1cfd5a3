// Driver functions of format 181 (SURF data sets), installed in the
// descriptor's slots by its register function.
#ifndef SONARCORE_FORMATS_ATLAS_QZR_SAMESURF_H
#define SONARCORE_FORMATS_ATLAS_QZR_SAMESURF_H

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

int qzr_alm_samesurf(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_samesurf(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_samesurf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_samesurf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
