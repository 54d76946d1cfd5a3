// Driver entry points of the CARAIBES netCDF swath formats 75 and 76.
#ifndef SONARCORE_FORMATS_CARAIBES_QZR_QZNETCDF_HPP
#define SONARCORE_FORMATS_CARAIBES_QZR_QZNETCDF_HPP

extern "C" {
int qzr_rt_qznetcdf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
}

#endif
