/* gridscope: sites and vectors that a host hands to the views.
 *
 * Overlays live once for all views in the shared record (gridscope.h).
 * Every function takes verbose first and error last and returns 1 on
 * success, 0 on failure, except gridscope_vector_delete and
 * gridscope_drawvector (no verbose, no error). instance is a view 0 to 9.
 *
 * Host site arrays: one entry per site, the same index in all six; names in
 * consecutive GRIDSCOPE_TEXT_LENGTH-byte slots (site i at byte 1024 * i).
 * Host vector arrays: one entry per point. The alloc functions size the
 * host's arrays through the tracked allocator; the host frees them with the
 * free functions. */
#ifndef GRIDSCOPE_GRIDSCOPE_OVERLAY_H
#define GRIDSCOPE_GRIDSCOPE_OVERLAY_H

#include <stddef.h>

#include "gridscope/gridscope.h"

QZ_EXTERN_C_BEGIN

/* A site depth of this value takes the grid's depth at the site. */
#define GRIDSCOPE_SITE_TOPO_FROM_GRID (-9999999.9)

QZ_EXPORT int gridscope_getsitecount(int verbose, size_t instance, int *nsite, int *error);
QZ_EXPORT int gridscope_allocsitearrays(int verbose, int nsite, double **sitelon, double **sitelat, double **sitetopo,
                                        int **sitecolor, int **sitesize, char **sitename, int *error);
QZ_EXPORT int gridscope_freesitearrays(int verbose, double **sitelon, double **sitelat, double **sitetopo,
                                       int **sitecolor, int **sitesize, char **sitename, int *error);
/* Appends the sites whose display position in the view lies within 1000 in
 * every axis; the others are reported on standard error with a bell. A
 * negative count is refused (error QZ_ERROR_BAD_PARAMETER); when the site
 * array cannot grow nothing is added and the sites held stay (error
 * QZ_ERROR_NO_MEMORY). */
QZ_EXPORT int gridscope_addsites(int verbose, size_t instance, int nsite, const double *sitelon, const double *sitelat,
                                 const double *sitetopo, const int *sitecolor, const int *sitesize,
                                 const char *sitename, int *error);
/* Copies every site out; the host sizes the arrays with
 * gridscope_getsitecount and gridscope_allocsitearrays. A null array is
 * QZ_ERROR_DATA_NOT_INSERTED. */
QZ_EXPORT int gridscope_getsites(int verbose, size_t instance, int *nsite, double *sitelon, double *sitelat,
                                 double *sitetopo, int *sitecolor, int *sitesize, char *sitename, int *error);
QZ_EXPORT int gridscope_enableviewsites(int verbose, size_t instance, int *error);
QZ_EXPORT int gridscope_enableeditsites(int verbose, size_t instance, int *error);

QZ_EXPORT int gridscope_getvectorcount(int verbose, size_t instance, int *nvector, int *error);
QZ_EXPORT int gridscope_getvectorpointcount(int verbose, size_t instance, int vec, int *npoint, int *nintpoint,
                                            int *error);
QZ_EXPORT int gridscope_allocvectorarrays(int verbose, int npointtotal, double **veclon, double **veclat, double **vecz,
                                          double **vecdata, int *error);
QZ_EXPORT int gridscope_freevectorarrays(int verbose, double **veclon, double **veclat, double **vecz, double **vecdata,
                                         int *error);
/* Appends one vector. Equal bounds take the data's own range. A negative
 * count is refused (QZ_ERROR_BAD_PARAMETER); when memory cannot be had
 * nothing is added and the vectors held stay (QZ_ERROR_NO_MEMORY). */
QZ_EXPORT int gridscope_addvector(int verbose, size_t instance, int npoint, const double *veclon, const double *veclat,
                                  const double *vecz, const double *vecdata, int veccolor, int vecsize,
                                  const char *vecname, double vecdatamin, double vecdatamax, int *error);
QZ_EXPORT int gridscope_enableviewvectors(int verbose, size_t instance, int *error);
/* Removes vector ivec; 0 for an index out of range. */
QZ_EXPORT int gridscope_vector_delete(size_t instance, int ivec);
/* Draws the vectors in the view (its GL context current); returns 1. */
QZ_EXPORT int gridscope_drawvector(size_t instance, int rez);

/* Navigation tracks. Host arrays: one entry per point, the same index in
 * all thirteen; the edge and number arrays may be left out (null addresses)
 * when allocating. gridscope_addnav appends one track and stores every
 * point; a null edge array takes the track's own positions. When memory
 * cannot be had nothing is added, the tracks held stay and the status is 0
 * with QZ_ERROR_NO_MEMORY. */
QZ_EXPORT int gridscope_getnavcount(int verbose, size_t instance, int *nnav, int *error);
QZ_EXPORT int gridscope_getnavpointcount(int verbose, size_t instance, int nav, int *npoint, int *nintpoint,
                                         int *error);
QZ_EXPORT int gridscope_allocnavarrays(int verbose, int npointtotal, double **time_d, double **navlon,
                                       double **navlat, double **navz, double **heading, double **speed,
                                       double **navportlon, double **navportlat, double **navstbdlon,
                                       double **navstbdlat, int **line, int **shot, int **cdp, int *error);
QZ_EXPORT int gridscope_freenavarrays(int verbose, double **time_d, double **navlon, double **navlat, double **navz,
                                      double **heading, double **speed, double **navportlon, double **navportlat,
                                      double **navstbdlon, double **navstbdlat, int **line, int **shot, int **cdp,
                                      int *error);
QZ_EXPORT int gridscope_addnav(int verbose, size_t instance, int npoint, const double *time_d, const double *navlon,
                               const double *navlat, const double *navz, const double *heading, const double *speed,
                               const double *navportlon, const double *navportlat, const double *navstbdlon,
                               const double *navstbdlat, const int *line, const int *shot, const int *cdp,
                               int navcolor, int navsize, const char *navname, int navpathstatus,
                               const char *navpathraw, const char *navpathprocessed, int navformat,
                               int navswathbounds, int navline, int navshot, int navcdp, int decimation, int *error);
QZ_EXPORT int gridscope_enableviewnavs(int verbose, size_t instance, int *error);
QZ_EXPORT int gridscope_enableadjustnavs(int verbose, size_t instance, int *error);
/* Selects the first track of that name whole; error is not written. */
QZ_EXPORT int gridscope_picknavbyname(int verbose, size_t instance, const char *name, int *error);
/* Removes track inav; 0 for an index out of range. */
QZ_EXPORT int gridscope_nav_delete(size_t instance, int inav);
/* Draws the tracks in the view (its GL context current). */
QZ_EXPORT int gridscope_drawnav(size_t instance, int rez);

QZ_EXTERN_C_END

#endif
