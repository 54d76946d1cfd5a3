// Driver functions of format 151 (HDCS), installed in the descriptor's
// slots by its register function.
#ifndef SONARCORE_FORMATS_GENERIC_QZR_OMGHDCSJ_H
#define SONARCORE_FORMATS_GENERIC_QZR_OMGHDCSJ_H

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

int qzr_alm_omghdcsj(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_omghdcsj(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_omghdcsj(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_omghdcsj(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
