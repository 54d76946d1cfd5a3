// Driver functions of the generic formats 71 and 72, installed in the
// descriptor's slots by their register functions.
#ifndef SONARCORE_FORMATS_GENERIC_QZR_GENERIC_H
#define SONARCORE_FORMATS_GENERIC_QZR_GENERIC_H

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

int qzr_alm_qzvrtaih(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_qzvrtaih(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_qzvrtaih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_qzvrtaih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_alm_tovexqz1(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_tovexqz1(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_tovexqz1(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_tovexqz1(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);


QZ_EXTERN_C_END

#endif
