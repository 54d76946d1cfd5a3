// Driver entry points of the CARAIBES netCDF swath formats 75 and 76.
#ifndef SONARCORE_FORMATS_CARAIBES_QZR_QZNETCDF_HPP
#define SONARCORE_FORMATS_CARAIBES_QZR_QZNETCDF_HPP

extern "C" {
// Exposes the reader, the writer and the store access of these formats as functions with C
// linkage. The reader and writer cast the void pointers to qz_io_descriptor and qzsys_netcdf, so
// the compiler cannot catch a wrong type. Both handle one record per call and keep their position
// in the descriptor, which must therefore be the same one from call to call. Failure shows in the
// returned status, with the reason in *error.
int qzr_rt_qznetcdf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
// store_ptr is the record to write and may be the descriptor's own store or a separate one.
// Comments must be passed before the first data record to reach the file.
int qzr_wt_qznetcdf(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_qznetcdf(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_qznetcdf(int verbose, void *sonarcore_ptr, int *error);
int qzsys_netcdf_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                            int *nss, int *error);
// time_i[7] is a plain pointer to the compiler, so the caller must see to its length.
int qzsys_netcdf_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                         double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                         int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                         double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                         char *comment, int *error);
int qzsys_netcdf_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                             double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                             double *draft, double *roll, double *pitch, double *heave, int *error);
int qzsys_netcdf_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                  double *transducer_depth, double *altitude, int *error);
int qzsys_netcdf_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                        double *angles, double *angles_forward, double *angles_null, double *heave,
                        double *alongtrack_offset, double *draft, double *ssv, int *error);
// Counterpart of the extract call: kind, counts and navigation come by value, and the arrays are
// const input.
int qzsys_netcdf_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7], double time_d,
                        double navlon, double navlat, double speed, double heading, int nbath, int namp, int nss,
                        const char *beamflag, const double *bath, const double *amp, const double *bathacrosstrack, const double *bathalongtrack,
                        const double *ss, const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error);
int qzsys_netcdf_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                            double navlon, double navlat, double speed, double heading, double draft, double roll,
                            double pitch, double heave, int *error);
int qzsys_netcdf_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                 double altitude, int *error);
int qzsys_netcdf_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                         int *error);
}

#endif
