/* Driver functions of format 17. */
#ifndef SONARCORE_FORMATS_SEABEAM_QZR_SBIFREMR_H
#define SONARCORE_FORMATS_SEABEAM_QZR_SBIFREMR_H

#include "sonarcore/qz_define.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Allocates, frees, reads and writes for format 17: alm must come first, as rt needs its work
   area, and rt accepts a null store_ptr but wt does not. */
QZ_EXPORT int qzr_alm_sbifremr(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_sbifremr(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_sbifremr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_sbifremr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
