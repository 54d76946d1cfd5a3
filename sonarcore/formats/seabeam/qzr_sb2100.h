/* Driver functions of the SeaBeam 2100 formats: 41 (vendor text with binary
 * sidescan) and 42/43 (binary, one driver). */
#ifndef SONARCORE_FORMATS_SEABEAM_QZR_SB2100_H
#define SONARCORE_FORMATS_SEABEAM_QZR_SB2100_H

#include "sonarcore/qz_define.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Declares the entry points through which two drivers allocate, free, read and write. An alm
   function has to run first, since it allocates the store and, for sb2100rw, the work area that rt
   and wt use; dem releases them. With a null store_ptr, sb2100bi uses the descriptor's own store
   and sb2100rw its work area. */
QZ_EXPORT int qzr_alm_sb2100rw(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sb2100rw(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_sb2100rw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sb2100rw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXPORT int qzr_alm_sb2100bi(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sb2100bi(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_sb2100bi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sb2100bi(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
