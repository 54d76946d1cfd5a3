/* gridscope: grids of a view and the conversions between grid,
 * longitude/latitude and display coordinates.
 *
 * The conversions rely on the handles, bounds, origin and scale of the
 * view's last projection pass (gridscope_projectdata). */
#ifndef GRIDSCOPE_GRIDSCOPE_GRID_H
#define GRIDSCOPE_GRIDSCOPE_GRID_H

#include <stddef.h>

#include "sonarcore/qz_define.h"

QZ_EXTERN_C_BEGIN

/* The projection pass; 0 (after a message on standard error) when a
 * projection cannot be made or the grid has no extent, the view then stays
 * unprojected. */
QZ_EXPORT int gridscope_projectdata(size_t instance);
QZ_EXPORT int gridscope_projectforward(size_t instance, int needlonlat, double xgrid, double ygrid, double zdata,
                                       double *xlon, double *ylat, double *xdisplay, double *ydisplay,
                                       double *zdisplay);
QZ_EXPORT int gridscope_projectinverse(size_t instance, int needlonlat, double xdisplay, double ydisplay,
                                       double zdisplay, double *xlon, double *ylat, double *xgrid, double *ygrid);
QZ_EXPORT int gridscope_projectfromlonlat(size_t instance, double xlon, double ylat, double zdata, double *xgrid,
                                          double *ygrid, double *xdisplay, double *ydisplay, double *zdisplay);
QZ_EXPORT int gridscope_projectgrid2ll(size_t instance, double xgrid, double ygrid, double *xlon, double *ylat);
QZ_EXPORT int gridscope_projectll2xygrid(size_t instance, double xlon, double ylat, double *xgrid, double *ygrid);
/* 1 when a grid value was found at the position, else 0 with zdata 0. */
QZ_EXPORT int gridscope_projectll2xyzgrid(size_t instance, double xlon, double ylat, double *xgrid, double *ygrid,
                                          double *zdata);
QZ_EXPORT int gridscope_projectll2display(size_t instance, double xlon, double ylat, double zdata, double *xdisplay,
                                          double *ydisplay, double *zdisplay);
QZ_EXPORT int gridscope_projectdisplay2ll(size_t instance, double xdisplay, double ydisplay, double zdisplay,
                                          double *xlon, double *ylat);
QZ_EXPORT int gridscope_projectdistance(size_t instance, double xlon1, double ylat1, double zdata1, double xlon2,
                                        double ylat2, double zdata2, double *distancelateral,
                                        double *distanceoverground, double *slope);
QZ_EXPORT int gridscope_getzdata(size_t instance, double xgrid, double ygrid, int *found, double *zdata);

/* Grids of a view. Values are copied; the host may free its arrays after
 * each call. A grid of more nodes than an int holds, a negative size or
 * values without nodes are refused (status 0, QZ_ERROR_BAD_PARAMETER). */
QZ_EXPORT int gridscope_setprimarygrid(int verbose, size_t instance, int primary_grid_projection_mode,
                                       const char *primary_grid_projection_id, float primary_nodatavalue,
                                       int primary_n_columns, int primary_n_rows, double primary_min,
                                       double primary_max, double primary_xmin, double primary_xmax,
                                       double primary_ymin, double primary_ymax, double primary_dx, double primary_dy,
                                       const float *primary_data, int *error);
QZ_EXPORT int gridscope_updateprimarygrid(int verbose, size_t instance, int primary_n_columns, int primary_n_rows,
                                          const float *primary_data, int *error);
QZ_EXPORT int gridscope_updateprimarygridcell(int verbose, size_t instance, int primary_ix, int primary_jy, float value,
                                              int *error);
QZ_EXPORT int gridscope_setprimarycolortable(int verbose, size_t instance, int primary_colortable,
                                             int primary_colortable_mode, double primary_colortable_min,
                                             double primary_colortable_max, int *error);
QZ_EXPORT int gridscope_setslopecolortable(int verbose, size_t instance, int slope_colortable,
                                           int slope_colortable_mode, double slope_colortable_min,
                                           double slope_colortable_max, int *error);
QZ_EXPORT int gridscope_setsecondarygrid(int verbose, size_t instance, int secondary_grid_projection_mode,
                                         const char *secondary_grid_projection_id, float secondary_nodatavalue,
                                         int secondary_n_columns, int secondary_n_rows, double secondary_min,
                                         double secondary_max, double secondary_xmin, double secondary_xmax,
                                         double secondary_ymin, double secondary_ymax, double secondary_dx,
                                         double secondary_dy, const float *secondary_data, int *error);
QZ_EXPORT int gridscope_updatesecondarygrid(int verbose, size_t instance, int secondary_n_columns, int secondary_n_rows,
                                            const float *secondary_data, int *error);
QZ_EXPORT int gridscope_updatesecondarygridcell(int verbose, size_t instance, int secondary_ix, int secondary_jy,
                                                float value, int *error);
QZ_EXPORT int gridscope_setsecondarycolortable(int verbose, size_t instance, int secondary_colortable,
                                               int secondary_colortable_mode, double secondary_colortable_min,
                                               double secondary_colortable_max, double overlay_shade_magnitude,
                                               double overlay_shade_center, int overlay_shade_mode, int *error);
QZ_EXPORT int gridscope_setsecondaryname(int verbose, size_t instance, const char *name, int *error);

QZ_EXTERN_C_END

#endif
