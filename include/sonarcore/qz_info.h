/* Info files ("<file>.inf"), fast companions (".fbt", ".fnv", ".ffa",
 * ".ffs") and the edge beams and pixels of a swath. */
#ifndef SONARCORE_QZ_INFO_H
#define SONARCORE_QZ_INFO_H

#include <stdbool.h>

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

typedef struct qz_info {
  int loaded;
  char file[QZ_PATH_MAXLINE];
  int nrecords;
  int nrecords_ss1;
  int nrecords_ss2;
  int nrecords_sbp;
  int nbeams_bath;
  int nbeams_bath_total;
  int nbeams_bath_good;
  int nbeams_bath_zero;
  int nbeams_bath_flagged;
  int nbeams_amp;
  int nbeams_amp_total;
  int nbeams_amp_good;
  int nbeams_amp_zero;
  int nbeams_amp_flagged;
  int npixels_ss;
  int npixels_ss_total;
  int npixels_ss_good;
  int npixels_ss_zero;
  int npixels_ss_flagged;
  double time_total; /* hours */
  double dist_total; /* km */
  double speed_avg;  /* km/hr */
  double time_start; /* seconds since 1970 */
  double lon_start;
  double lat_start;
  double depth_start;
  double heading_start;
  double speed_start;
  double sonardepth_start;
  double sonaraltitude_start;
  double time_end;
  double lon_end;
  double lat_end;
  double depth_end;
  double heading_end;
  double speed_end;
  double sonardepth_end;
  double sonaraltitude_end;
  double lon_min;
  double lon_max;
  double lat_min;
  double lat_max;
  double sonardepth_min;
  double sonardepth_max;
  double altitude_min;
  double altitude_max;
  double depth_min;
  double depth_max;
  double amp_min;
  double amp_max;
  double ss_min;
  double ss_max;
  int problem_nodata;
  int problem_zeronav;
  int problem_toofast;
  int problem_avgtoofast;
  int problem_toodeep;
  int problem_baddatagram;
} qz_info;

QZ_EXPORT int qz_info_init(int verbose, qz_info *info, int *error);
/* Fails with error 2 when "<file>.inf" cannot be opened. */
QZ_EXPORT int qz_get_info(int verbose, const char *file, qz_info *info, int lonflip, int *error);
/* One file, or every file of a datalist (format -1), merged. A datalist
 * that cannot be opened fails with error 2. */
QZ_EXPORT int qz_get_info_datalist(int verbose, const char *file, int *format, qz_info *info, int lonflip, int *error);
/* bounds: west, east, south, north. Files without usable info count as in
 * bounds. */
QZ_EXPORT int qz_check_info(int verbose, const char *file, int lonflip, const double bounds[4], bool *file_in_bounds,
                            int *error);
/* Makes stale or missing companions with the outside programs swathstats,
 * swathconvert and swathtable (started without a shell). */
QZ_EXPORT int qz_make_info(int verbose, bool force, const char *file, int format, int *error);
QZ_EXPORT bool qz_should_make_fbt(int verbose, int format);
QZ_EXPORT bool qz_should_make_fnv(int verbose, int format);
/* Switch `file` (QZ_PATH_MAXLINE bytes) and `format` to a fast companion
 * when it and the data file are present. */
QZ_EXPORT int qz_get_fbt(int verbose, char *file, int *format, int *error);
QZ_EXPORT int qz_get_fnv(int verbose, char *file, int *format, int *error);
QZ_EXPORT int qz_get_ffa(int verbose, char *file, int *format, int *error);
QZ_EXPORT int qz_get_ffs(int verbose, char *file, int *format, int *error);

/* Farthest port, nearest-centre and farthest starboard beam and pixel of a
 * ping, by acrosstrack distance. Any array may be null. */
QZ_EXPORT int qz_swathbounds(int verbose, bool checkgood, int nbath, int nss, const char *beamflag,
                             const double *bathacrosstrack, const double *ss, const double *ssacrosstrack,
                             int *ibeamport, int *ibeamcntr, int *ibeamstbd, int *ipixelport, int *ipixelcntr,
                             int *ipixelstbd, int *error);

QZ_EXTERN_C_END

#endif
