/* sonarcore: the store of the HS-10 multibeam (format 171) and its system
 * module.
 *
 * One store holds one ping of 45 beams or one comment, as the fields of one
 * text line. It is a flat record without pointers. */
#ifndef SONARCORE_FORMATS_PHASEMB_QZSYS_HS10_H
#define SONARCORE_FORMATS_PHASEMB_QZSYS_HS10_H

#include "sonarcore/qz_define.h"

/* One ping line has 40 header columns, then depth, acrosstrack and amplitude blocks of 45 values
   in 5 columns each: 40 + 3 * 225 = 715 characters before the line end. */
#define QZSYS_HS10_BEAMS 45
/* Room for 255 characters and the terminator; the text of a longer comment line is cut to that. */
#define QZSYS_HS10_COMMENT 256

QZ_EXTERN_C_BEGIN

typedef struct qzsys_hs10 {
  /* Selects what the writer puts out: the ping fields or the comment. A new store that never held
     a record is written as a ping line of zeros. */
  int kind;
  /* Extraction restores the century: 5 gives 2005, 61 gives 2061 and 75 gives 1975. */
  int year; /* two digits */
  int month;
  int day;
  int hour;
  int minute;
  /* Seconds and tenths in one number: 12.5 s is 125. Insertion truncates, so 59.999999 s gives 599
     and not 600. */
  int tenth_second; /* 0 to 599 */
  char NorS;
  int latdeg;
  int latmin; /* thousandths of a minute */
  /* Degrees and minutes carry no sign, the hemisphere does. Insertion first folds the longitude
     into -180 to 180: 190.0 becomes 170 degrees 'W'. */
  int EorW;   /* the character 'E' or 'W' */
  int londeg;
  int lonmin; /* thousandths of a minute */
  int heading; /* tenths of a degree */
  int center_depth; /* metres */
  /* A depth of -150 extracts as 150 with the manual flag. Zero makes extract leave the caller's
     flag, depth and acrosstrack for that beam as they were. */
  int depth[QZSYS_HS10_BEAMS]; /* > 0 good, < 0 flagged, >= 29999 no data */
  /* Insertion stores 99999 here for a null beam, beside the depth of 29999. */
  int acrosstrack[QZSYS_HS10_BEAMS];
  int amplitude[QZSYS_HS10_BEAMS];
  char comment[QZSYS_HS10_COMMENT];
} qzsys_hs10;

int qzsys_hs10_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_hs10_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
int qzsys_hs10_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp,
                          int *nss, int *error);
int qzsys_hs10_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7], double *time_d,
                       double *navlon, double *navlat, double *speed, double *heading, int *nbath, int *namp,
                       int *nss, char *beamflag, double *bath, double *amp, double *bathacrosstrack,
                       double *bathalongtrack, double *ss, double *ssacrosstrack, double *ssalongtrack,
                       char *comment, int *error);
/* Refuses more than 45 beams with QZ_ERROR_DATA_NOT_INSERTED and leaves the store untouched.
   Fractions are dropped toward zero: 50.7 becomes 50, -12.6 becomes -12. */
int qzsys_hs10_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                      double time_d, double navlon, double navlat, double speed, double heading, int nbath, int namp,
                      int nss, const char *beamflag, const double *bath, const double *amp,
                      const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                      const double *ssacrosstrack, const double *ssalongtrack, const char *comment, int *error);
int qzsys_hs10_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                           double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                           double *draft, double *roll, double *pitch, double *heave, int *error);
int qzsys_hs10_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7], double time_d,
                          double navlon, double navlat, double speed, double heading, double draft, double roll,
                          double pitch, double heave, int *error);
int qzsys_hs10_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                double *transducer_depth, double *altitude, int *error);
/* Angles are unsigned and angles_forward gives the side: beam 0 is 44 degrees with 180, beam 44 is
   44 degrees with 0. A comment record fails with QZ_ERROR_COMMENT. */
int qzsys_hs10_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, double *ttimes,
                      double *angles, double *angles_forward, double *angles_null, double *heave,
                      double *alongtrack_offset, double *draft, double *ssv, int *error);
int qzsys_hs10_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams, int *detects,
                       int *error);
int qzsys_hs10_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

/* Driver of format 171. */
int qzr_alm_hs10jams(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hs10jams(int verbose, void *sonarcore_ptr, int *error);
/* A line that is neither a comment nor at least 715 characters with its end is unintelligible and
   leaves the store's previous record in place. */
int qzr_rt_hs10jams(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
/* Values too wide for their columns are limited so that later columns stay aligned: a depth of
   123456 is written as 99999, -123456 as -9999. */
int qzr_wt_hs10jams(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
