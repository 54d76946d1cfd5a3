/* sonarcore: the GSF store (system 18) and its system module.
 *
 * One store holds whatever one GSF record carries: the data id naming the
 * record, the library's records structure (the record just read and the last
 * record of every other type) and the system's record kind.  The arrays in
 * `records` come from the runtime allocator and are released by gsfFree. */
#ifndef SONARCORE_QZSYS_GSF_H
#define SONARCORE_QZSYS_GSF_H

#include "qz_define.h"
#include "qzgsf.h"

QZ_EXTERN_C_BEGIN

/* Most profile points qzsys_gsf_extract_svp hands out: the length of the
 * callers' arrays; a longer profile is cut there. */
#define QZSYS_GSF_MAXSVP 1024

typedef struct qzsys_gsf_struct {
  int kind;         /* QZ_DATA_* */
  gsfDataID dataID; /* recordID: the GSF record held */
  gsfRecords records;
} qzsys_gsf;

QZ_EXPORT int qzsys_gsf_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_gsf_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_gsf_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                   int *nss, int *error);
QZ_EXPORT int qzsys_gsf_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qzsys_gsf_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type, int *error);
QZ_EXPORT int qzsys_gsf_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_gsf_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                               double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                               int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                               const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                               const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                               int *error);
QZ_EXPORT int qzsys_gsf_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                    double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                    double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_gsf_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                   double time_d, double navlon, double navlat, double speed, double heading,
                                   double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_gsf_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                         double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_gsf_insert_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, double transducer_depth,
                                        double altitude, int *error);
QZ_EXPORT int qzsys_gsf_extract_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nsvp,
                                    double *depth, double *velocity, int *error);
QZ_EXPORT int qzsys_gsf_insert_svp(int verbose, void *sonarcore_ptr, void *store_ptr, int nsvp, const double *depth,
                                   const double *velocity, int *error);
QZ_EXPORT int qzsys_gsf_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                               double *ttimes, double *angles, double *angles_forward, double *angles_null,
                               double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_gsf_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                                int *error);
QZ_EXPORT int qzsys_gsf_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
/* Fits the ping's scale table to the values of its arrays; without reset_all
 * multipliers only shrink. */
QZ_EXPORT int qzsys_gsf_setscalefactors(int verbose, int reset_all, gsfSwathBathyPing *mb_ping, int *error);

QZ_EXTERN_C_END

#endif
