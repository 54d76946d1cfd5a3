/* sonarcore: map projections from geographic WGS 84 to a target system.
 *
 * Target identifiers: "UTM<zone><N|S>" (zone 1-60, either letter case),
 * "EPSG:<code>" or "epsg:<code>", or any definition the projection library
 * accepts. The handle (pjptr) is owned by the caller from qz_proj_init to
 * qz_proj_free; each handle is independent. Geographic coordinates are
 * longitude first, projected ones easting first. */
#ifndef SONARCORE_QZ_PROJ_H
#define SONARCORE_QZ_PROJ_H

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

/* Status 1 and a handle, or 0, a null handle and QZ_ERROR_BAD_PROJECTION. */
QZ_EXPORT int qz_proj_init(int verbose, const char *target_crs, void **pjptr, int *error);
/* Destroys *pjptr and sets it null; a null address or handle does nothing. */
QZ_EXPORT int qz_proj_free(int verbose, void **pjptr, int *error);
/* Longitude u, latitude v (degrees) to easting uu, northing vv. A null
 * handle or a point that cannot be projected gives status 0 and
 * QZ_ERROR_BAD_PROJECTION, with the outputs left untouched. */
QZ_EXPORT int qz_proj_forward(int verbose, void *pjptr, double u, double v, double *uu, double *vv, int *error);
/* Easting u, northing v to longitude uu, latitude vv (degrees); failures as above. */
QZ_EXPORT int qz_proj_inverse(int verbose, void *pjptr, double u, double v, double *uu, double *vv, int *error);

QZ_EXTERN_C_END

#endif
