/* Format 94 driver: XSE frames read into and written from the store
 * qzsys_xse. The frame readers take the whole frame ("$HSF" through "#HSF")
 * and its byte count; the writers build a whole frame in the buffer (of
 * QZSYS_XSE_BUFFER_SIZE bytes) and return its length in buffer_size. A
 * writer whose frame would not fit, or could not be read back, fails with
 * QZ_ERROR_BAD_PARAMETER and leaves buffer_size 0. */
#ifndef SONARCORE_FORMATS_ELAC_QZR_L3XSERAW_H
#define SONARCORE_FORMATS_ELAC_QZR_L3XSERAW_H

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

int qzr_alm_l3xseraw(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_l3xseraw(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_l3xseraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_l3xseraw(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_l3xseraw_rd_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_l3xseraw_wr_data(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_l3xseraw_rd_multibeam(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_rd_sidescan(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_wr_multibeam(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_wr_sidescan(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_rd_seabeam(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_wr_seabeam(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_rd_nav(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_rd_svp(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_rd_ship(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_rd_comment(int verbose, int buffer_size, const char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_wr_nav(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_wr_svp(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_wr_ship(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error);
int qzr_l3xseraw_wr_comment(int verbose, int *buffer_size, char *buffer, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
