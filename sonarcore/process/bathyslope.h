// Block-averaging builder of the cross-track depth and slope profiles: one
// point per block of nsmooth beams (at least 1) that holds a usable beam.
// Library-internal; same arguments as qz_pr_set_bathyslope, the work array
// unused. Returns 1; error untouched.
#ifndef SONARCORE_PROCESS_BATHYSLOPE_H
#define SONARCORE_PROCESS_BATHYSLOPE_H

extern "C" int qz_pr_set_bathyslopenew(int verbose, int nsmooth, int nbath, const char *beamflag, const double *bath,
                                       const double *bathacrosstrack, int *ndepths, double *depths,
                                       double *depthacrosstrack, int *nslopes, double *slopes, double *slopeacrosstrack,
                                       double *depthsmooth, int *error);

#endif
