/* Driver functions of the SeaBat formats 81, 82 and 83. */
#ifndef SONARCORE_FORMATS_SEABAT_QZR_SEABAT_H
#define SONARCORE_FORMATS_SEABAT_QZR_SEABAT_H

#ifdef __cplusplus
extern "C" {
#endif

/* Gives C and C++ callers one set of C-linkage entry points to the sonar format drivers. The calls
   share one shape: a verbosity level, untyped pointers, and an error code handed back through the
   last argument. In the xtfr8101 group, alm makes the work area that rt reads into, so it has to
   come first, and dem releases it. */
int qzr_zero_cbat9001(int verbose, void *data_ptr, int *error);
int qzr_alm_cbat9001(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_cbat9001(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_cbat9001(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_cbat9001(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_zero_cbat8101(int verbose, void *data_ptr, int *error);
int qzr_alm_cbat8101(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_cbat8101(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_cbat8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_cbat8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_alm_hypc8101(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hypc8101(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hypc8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

int qzr_zero_xtfr8101(int verbose, void *data_ptr, int *error);
int qzr_alm_xtfr8101(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_xtfr8101(int verbose, void *sonarcore_ptr, int *error);
/* The reading half of qzr_rt_xtfr8101: it fills the work area and leaves the caller's store alone. */
int qzr_xtfr8101_rd_data(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_xtfr8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_xtfr8101(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
