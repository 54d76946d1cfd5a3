// Driver functions of the STN Atlas formats 182 and 183, installed in the
// descriptor's slots by their register functions.
#ifndef SONARCORE_FORMATS_ATLAS_QZR_ATLAS_H
#define SONARCORE_FORMATS_ATLAS_QZR_ATLAS_H

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

int qzr_alm_hsds2raw(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsds2raw(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hsds2raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hsds2raw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_hsds2vtl(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsds2vtl(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hsds2vtl(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hsds2vtl(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
