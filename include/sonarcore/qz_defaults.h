/* sonarcore: the user defaults file "$HOME/.sonarcore_defaults".
 *
 * Each call sets its built-in defaults, then takes the values of its keys
 * from the file (the last line of a key wins). A missing HOME or file leaves
 * the defaults. The file is read anew by every call and never written here.
 * Each call returns 1. */
#ifndef SONARCORE_QZ_DEFAULTS_H
#define SONARCORE_QZ_DEFAULTS_H

#include "qz_define.h"

#define QZ_DEFAULTS_FILENAME ".sonarcore_defaults"

QZ_EXTERN_C_BEGIN

/* Control values of programs: format, pings to average, longitude
 * convention, bounds (west, east, south, north), begin and end times
 * (time_i), minimum speed and time gap (minutes). The file supplies lonflip
 * and timegap. */
QZ_EXPORT int qz_defaults(int verbose, int *format, int *pings, int *lonflip, double bounds[4], int btime_i[7],
                          int etime_i[7], double *speedmin, double *timegap);

/* Viewer commands and project name, one word each; buffers of 1024 bytes. */
QZ_EXPORT int qz_env(int verbose, char *psdisplay, char *imgdisplay, char *qzproject);

QZ_EXPORT int qz_lonflip(int verbose, int *lonflip);

QZ_EXPORT int qz_gridscope_defaults(int verbose, int *primary_colortable, int *primary_colortable_mode,
                                    int *primary_shade_mode, int *slope_colortable, int *slope_colortable_mode,
                                    int *secondary_colortable, int *secondary_colortable_mode,
                                    double *illuminate_magnitude, double *illuminate_elevation,
                                    double *illuminate_azimuth, double *slope_magnitude);

/* Version of fast-bathymetry files to write. */
QZ_EXPORT int qz_fbtversion(int verbose, int *fbtversion);

/* Always 0: the library does not use lock files by default. */
QZ_EXPORT int qz_uselockfiles(int verbose, int *uselockfiles);

/* Stream buffer size in kilobytes; 0 for the standard buffering. */
QZ_EXPORT int qz_fileiobuffer(int verbose, int *fileiobuffer);

QZ_EXTERN_C_END

#endif
