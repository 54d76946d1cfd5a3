/* Driver functions of the fixed-record classic Sea Beam formats 11 to 15. */
#ifndef SONARCORE_FORMATS_SEABEAM_QZR_SBFIXED_H
#define SONARCORE_FORMATS_SEABEAM_QZR_SBFIXED_H

#include "sonarcore/qz_define.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares four entry points for each of five record layouts, with C linkage so that C and C++
   callers share the same symbols. In each set the alm and dem calls take only sonarcore_ptr and an
   error slot, while the rt and wt calls also take store_ptr. Both pointers are untyped, so the
   compiler cannot catch the two being swapped. */
QZ_EXPORT int qzr_alm_sbsiomrg(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sbsiomrg(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_sbsiomrg(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sbsiomrg(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
/* The parameter lists repeat exactly from set to set, so functions of the same role can share one
   function pointer type; changing one signature alone would break that. */
QZ_EXPORT int qzr_alm_sbsiocen(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sbsiocen(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_sbsiocen(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sbsiocen(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_alm_sbsiolsi(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sbsiolsi(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_sbsiolsi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sbsiolsi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_alm_sburicen(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sburicen(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_sburicen(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sburicen(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_alm_sburivax(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sburivax(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_sburivax(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sburivax(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
