/* Store of the classic 16-beam Sea Beam (formats 11 to 17) and the system
 * module's slot functions. The store holds one ping (19 centred beams, kept
 * in reverse beam order: element k is beam 18 - k) or one comment. */
#ifndef SONARCORE_FORMATS_SEABEAM_QZSYS_SB_H
#define SONARCORE_FORMATS_SEABEAM_QZSYS_SB_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

/* Beam counts are clamped to this size, and the vector path for full pings asserts that it is 19. */
#define QZSYS_SB_BEAMS 19
#define QZSYS_SB_COMMENT_LENGTH 200

#ifdef __cplusplus
extern "C" {
#endif

/* Holds no pointers, so a byte copy duplicates it whole; insert writes only the fields of the
   given kind and leaves the others as they were. */
typedef struct qzsys_sb {
  int32_t kind;  /* 1 survey, 2 comment */
  /* Negative longitudes get 360 added first: -70.5 becomes 289.5, or 173700000 ten-thousandths of
     a minute, split into 17370 and 0. */
  uint16_t lon2u; /* longitude east, whole minutes (0 .. 21599) */
  uint16_t lon2b; /* longitude, 0.0001 minute */
  uint16_t lat2u; /* latitude + 90 degrees, whole minutes */
  uint16_t lat2b; /* latitude, 0.0001 minute */
  int32_t year;
  int32_t day; /* day of year */
  int32_t min; /* minute of day */
  int32_t sec;
  /* Fractions are cut toward zero, so 12.9 is kept as 12. */
  int32_t dist[QZSYS_SB_BEAMS]; /* across-track metres, element k = beam 18 - k */
  /* A flagged depth of 1500.7 is kept as -1500 and read back as 1500 with its flag; a depth under
     one metre becomes 0 and reads as null. */
  int32_t deph[QZSYS_SB_BEAMS]; /* depth metres: > 0 good, < 0 flagged, 0 none */
  uint16_t sbtim;
  /* Truncated on insert: 90 degrees gives 16383, which reads back as about 89.995. */
  uint16_t sbhdg; /* 65536 units per circle */
  int16_t axis;
  int16_t major;
  int16_t minor;
  char comment[QZSYS_SB_COMMENT_LENGTH];
} qzsys_sb;

QZ_EXPORT int qzsys_sb_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_sb_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_sb_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                                  int *nss, int *error);
/* The comment buffer needs room for 200 bytes. Kinds other than survey and comment succeed with
   only the kind set. */
QZ_EXPORT int qzsys_sb_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                               double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                               int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                               double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                               double *ssalongtrack, char *comment, int *error);
/* Beams are reversed about nbath, while extract reverses about the descriptor's count, so the two
   must agree: with 16 given, beam 0 lands in element 15, which a 19-beam read returns as beam 3. */
QZ_EXPORT int qzsys_sb_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                              double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                              int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                              const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                              const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                              int *error);
QZ_EXPORT int qzsys_sb_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                   double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                   double *draft, double *roll, double *pitch, double *heave, int *error);
/* Succeeds without changing anything when the store holds no survey. */
QZ_EXPORT int qzsys_sb_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                  double time_d, double navlon, double navlat, double speed, double heading,
                                  double draft, double roll, double pitch, double heave, int *error);
/* Takes the centre element if good, else the good depth nearest the track, else the nearest
   flagged one made positive, else 0. */
QZ_EXPORT int qzsys_sb_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                        double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_sb_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                              double *ttimes, double *angles, double *angles_forward, double *angles_null,
                              double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_sb_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                               int *detects, int *error);
/* Copying a store onto itself is skipped, since memcpy must not overlap. */
QZ_EXPORT int qzsys_sb_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
