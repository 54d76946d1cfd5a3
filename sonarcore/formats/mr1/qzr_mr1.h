/* sonarcore: driver functions of the MR1 XDR formats 61, 62 and 63, and of
 * format 64 through the BS-format library. */
#ifndef SONARCORE_FORMATS_MR1_QZR_MR1_H
#define SONARCORE_FORMATS_MR1_QZR_MR1_H

#include "sonarcore/qz_define.h"

/* Declares the driver entry points that the registration code puts into each format's slots:
   allocate, free, read a record and write a record. Formats 61 to 63 get theirs from one macro,
   which also declares a zero function; format 64 is declared by hand without one. */
QZ_EXTERN_C_BEGIN

#define QZR_MR1_DECLARE(fmt)                                                          \
  int qzr_zero_##fmt(int verbose, void *data_ptr, int *error);                        \
  int qzr_alm_##fmt(int verbose, void *sonarcore_ptr, int *error);                    \
  int qzr_dem_##fmt(int verbose, void *sonarcore_ptr, int *error);                    \
  int qzr_rt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);    \
  int qzr_wt_##fmt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZR_MR1_DECLARE(mr1prhig)
QZR_MR1_DECLARE(mr1avrta)
QZR_MR1_DECLARE(mr1bvrta)

int qzr_alm_mr1prvr2(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_mr1prvr2(int verbose, void *sonarcore_ptr, int *error);
/* A null store_ptr leaves the record in the descriptor's own store; another store receives a copy
   after a successful read. */
int qzr_rt_mr1prvr2(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
/* A null store_ptr writes from the descriptor's own store. */
int qzr_wt_mr1prvr2(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
