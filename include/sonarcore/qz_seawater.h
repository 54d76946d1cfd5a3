/* Sound absorption and sea-water (CTD) equations. Each is one closed
 * formula without state; all return 1 and set *error to 0, except
 * qz_absorption outside the range its equation holds for. */
#ifndef SONARCORE_QZ_SEAWATER_H
#define SONARCORE_QZ_SEAWATER_H

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

/* frequency kHz, temperature deg C, salinity per mil, depth m, ph,
 * soundspeed m/s (0 or less: estimated from the others); dB/km out.
 * A negative frequency, salinity or depth, a temperature below the
 * freezing point of sea water, or a value that is not a number: status 0,
 * error 12 (QZ_ERROR_BAD_PARAMETER) and absorption 0. */
QZ_EXPORT int qz_absorption(int verbose, double frequency, double temperature, double salinity,
                  double depth, double ph, double soundspeed, double *absorption, int *error);

/* Potential temperature referenced to the surface (deg C). */
QZ_EXPORT int qz_potential_temperature(int verbose, double temperature, double salinity,
                             double pressure, double *potential_temperature, int *error);

/* Density (kg/m^3) by the international equation of state of sea water. */
QZ_EXPORT int qz_seabird_density(int verbose, double salinity, double temperature, double pressure,
                       double *density, int *error);

/* Depth (m) from pressure (dbar) and latitude (degrees). */
QZ_EXPORT int qz_seabird_depth(int verbose, double pressure, double latitude, double *depth, int *error);

/* Practical salinity from conductivity (S/m), IPTS-68 temperature and
 * pressure (dbar); a conductivity of 0 or less leaves *salinity as it was. */
QZ_EXPORT int qz_seabird_salinity(int verbose, double conductivity, double temperature, double pressure,
                        double *salinity, int *error);

/* Sound speed (m/s): algorithm 1 Chen and Millero, 2 Wilson, else Del Grosso. */
QZ_EXPORT int qz_seabird_soundspeed(int verbose, int algorithm, double salinity, double temperature,
                          double pressure, double *soundspeed, int *error);

QZ_EXTERN_C_END

#endif
