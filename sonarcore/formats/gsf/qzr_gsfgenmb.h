// Format 121 driver functions, installed in the descriptor's slots by the
// register function; internal to the library.
#ifndef SONARCORE_FORMATS_GENERIC_QZR_GSFGENMB_H
#define SONARCORE_FORMATS_GENERIC_QZR_GSFGENMB_H

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

int qzr_alm_gsfgenmb(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_gsfgenmb(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_gsfgenmb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_gsfgenmb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
