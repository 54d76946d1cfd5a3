// Driver entry points of the CARAIBES netCDF navigation format 167.
#ifndef SONARCORE_FORMATS_CARAIBES_QZR_NVNETCDF_HPP
#define SONARCORE_FORMATS_CARAIBES_QZR_NVNETCDF_HPP

extern "C" {
int qzr_rt_nvnetcdf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_nvnetcdf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_nvnetcdf(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_nvnetcdf(int verbose, void *sonarcore_ptr, int *error);
}

#endif
