/* Driver functions of format 131 (MSTIFF sidescan, read only). */
#ifndef SONARCORE_FORMATS_TOWED_QZR_MSTIFFSS_H
#define SONARCORE_FORMATS_TOWED_QZR_MSTIFFSS_H

#include "sonarcore/qz_define.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The allocation call comes first, since it creates the work area and store that reading uses;
   each read then advances one ping, and the free call releases both. */
QZ_EXPORT int qzr_alm_mstiffss(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_mstiffss(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_mstiffss(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_mstiffss(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
