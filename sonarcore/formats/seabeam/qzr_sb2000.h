/* Driver functions of formats 32 and 33. */
#ifndef SONARCORE_FORMATS_SEABEAM_QZR_SB2000_H
#define SONARCORE_FORMATS_SEABEAM_QZR_SB2000_H

#include "sonarcore/qz_define.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares two matching sets of four C-linkage functions, one set ending in sb2000sb and the other
   in sb2000ss. All of them take a verbosity level, an untyped descriptor pointer and an error
   output; the rt and wt functions also take an untyped store pointer. */
QZ_EXPORT int qzr_alm_sb2000sb(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_alm_sb2000ss(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sb2000sb(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sb2000ss(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_sb2000sb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_rt_sb2000ss(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sb2000sb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sb2000ss(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
