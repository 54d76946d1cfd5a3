// Driver functions of the Hydrosweep DS and MD formats, installed in the
// descriptor's slots by their register functions.
#ifndef SONARCORE_FORMATS_HYDROSWEEP_QZR_HYDROSWEEP_H
#define SONARCORE_FORMATS_HYDROSWEEP_QZR_HYDROSWEEP_H

#include "sonarcore/qz_define.h"

// Declares the driver entry points of eight formats with C linkage, told apart by the last part of
// the function name. Each format has an alm, dem, rt and wt function with the same signature, so
// one set can stand in for another in a table of function pointers. In the hsvrtaih driver, alm
// must succeed before rt or wt is called, since both work through the descriptor's work area, and
// dem ends the sequence.
QZ_EXTERN_C_BEGIN

/* mode 0 clears everything (at allocation), mode 1 keeps the values that
 * last from record to record (before each record) */
int qzr_zero_hsatlraw(int verbose, void *data_ptr, int mode, int *error);
int qzr_alm_hsatlraw(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsatlraw(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hsatlraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hsatlraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_alm_hsunknwn(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsunknwn(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hsunknwn(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hsunknwn(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_alm_hsvredmb(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsvredmb(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hsvredmb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hsvredmb(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_alm_hsuricen(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsuricen(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hsuricen(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hsuricen(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_alm_hsurivax(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsurivax(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hsurivax(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hsurivax(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

/* mode 0 clears everything (at allocation), mode 1 keeps the values that
 * last from record to record (before each record) */
int qzr_zero_hsvrtaih(int verbose, void *data_ptr, int mode, int *error);
// Gets the work area and clears it with mode 0, then gets the descriptor's own store; if the first
// allocation fails, the second is not tried.
int qzr_alm_hsvrtaih(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsvrtaih(int verbose, void *sonarcore_ptr, int *error);
// Fills the work area first and copies it to store_ptr only after a whole, understood record; on
// failure the store keeps its old content, while new_error and new_kind are still set.
int qzr_rt_hsvrtaih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
// A store other than the work area is copied over it first, so the values carried from record to
// record become those of the store.
int qzr_wt_hsvrtaih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

// Takes no mode, unlike the two zero functions above, so its pointer type differs from theirs.
int qzr_zero_hsmdaraw(int verbose, void *data_ptr, int *error);
int qzr_alm_hsmdaraw(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsmdaraw(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hsmdaraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hsmdaraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_zero_hsmdvrih(int verbose, void *data_ptr, int *error);
int qzr_alm_hsmdvrih(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hsmdvrih(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hsmdvrih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hsmdvrih(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);


QZ_EXTERN_C_END

#endif
