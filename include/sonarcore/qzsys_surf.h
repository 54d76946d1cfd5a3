/* sonarcore: the store of SURF data sets (format 181) and its system module.
 *
 * One store holds the file-wide records of a data set and one sounding,
 * as copies of the SURF access library's records under the library's own
 * names. Positions are geographic after reading: the reference in radians
 * and each centre position in radians relative to it. Counts are kept as
 * the library gives them (NrBeams may exceed the 1440 entries held); every
 * slot works on the entries actually stored. */
#ifndef SONARCORE_QZSYS_SURF_H
#define SONARCORE_QZSYS_SURF_H

#include "qz_define.h"
#include "sapi.h"

#define QZSYS_SURF_MAX_BEAMS SAPI_MAX_BEAMS
#define QZSYS_SURF_MAX_SENSORS SAPI_MAX_POSITION_SENSORS
#define QZSYS_SURF_MAX_SIDESCAN SAPI_MAX_SIDESCAN
#define QZSYS_SURF_MAX_CPROFILE SAPI_MAX_CPROFILE
#define QZSYS_SURF_MAX_TX_SETS SAPI_MAX_TX_SETS

QZ_EXTERN_C_BEGIN

typedef struct qzsys_surf {
  int32_t kind;        /* 1 for every sounding read */
  int32_t initialized; /* 1 once the file-wide records are taken */
  char NameOfShip[SAPI_NAME_LENGTH];
  char TypeOfSounder[SAPI_NAME_LENGTH];
  char NameOfSounder[SAPI_NAME_LENGTH];
  int32_t NrSoundings;
  int32_t NrBeams;    /* as the library gives it */
  int32_t NrSidescan; /* samples held, at most 4096 */
  int32_t NrDepths;   /* entries held of each per-beam record */
  int32_t NrTraveltimes;
  int32_t NrReceiveParams;
  int32_t NrAmplitudes;
  int32_t NrExtAmplitudes;
  int32_t NrTxSets;
  int32_t SAPI_posPresentationIsRad;
  int32_t NrPositionsensors; /* as the library gives it; at most 16 held */
  int32_t NrSoundvelocityProfiles;
  int32_t NrEvents;
  int32_t NrPolygonElements;
  double AbsoluteStartTimeOfProfile; /* s since 1970 */
  SurfGlobalData GlobalData;
  SurfStatistics Statistics;
  SurfPositionSensor PositionSensor[QZSYS_SURF_MAX_SENSORS];
  SurfSoundingData SoundingData;
  SurfTransducerParameterTable ActualTransducerTable;
  SurfAngleTable ActualAngleTable;       /* actualNumberOfBeams as given, at most 1440 held */
  SurfCProfileTable ActualCProfileTable; /* numberOfActualValues as given, at most 1024 held */
  SurfCenterPosition CenterPosition[QZSYS_SURF_MAX_SENSORS];
  SurfSingleBeamDepth SingleBeamDepth;
  SurfMultiBeamDepth MultiBeamDepth[QZSYS_SURF_MAX_BEAMS];
  SurfMultiBeamTT MultiBeamTraveltime[QZSYS_SURF_MAX_BEAMS];
  SurfMultiBeamReceive MultiBeamReceiveParams[QZSYS_SURF_MAX_BEAMS];
  SurfAmplitudes MultibeamBeamAmplitudes[QZSYS_SURF_MAX_BEAMS];
  SurfExtendedAmplitudes MultibeamBeamExtendedAmplitudes[QZSYS_SURF_MAX_BEAMS];
  SurfSignalParameters MultibeamSignalParameters;
  SurfTxParameters MultibeamTransmitterParameters[QZSYS_SURF_MAX_TX_SETS];
  SurfSidescanData SidescanData;
} qzsys_surf;

/* Depth at zero across-track offset fitted to the good beams within about
 * 8.05 degrees of the vertical below the transducer; 1 with *depth set, 0
 * when no beam takes part or the fit has no value. */
QZ_EXPORT int qzsys_surf_nadir_depth(const qzsys_surf *store, double *depth);

QZ_EXPORT int qzsys_surf_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_surf_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_surf_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                    int *nss, int *error);
QZ_EXPORT int qzsys_surf_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                 double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                 int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                 double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                 double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_surf_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                int *error);
QZ_EXPORT int qzsys_surf_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                     double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                     double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_surf_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                    double time_d, double navlon, double navlat, double speed, double heading,
                                    double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_surf_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                          double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_surf_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                     double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_surf_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                                    const double *velocity, int *error);
QZ_EXPORT int qzsys_surf_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_surf_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                 int *detects, int *error);
QZ_EXPORT int qzsys_surf_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

QZ_EXTERN_C_END

#endif
