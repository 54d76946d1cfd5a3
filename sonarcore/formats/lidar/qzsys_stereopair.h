/* Store of photogrammetric soundings from a stereo camera pair (system 38,
 * format 251): one record at a time, a set of soundings relative to the
 * camera, a navigation and attitude record or a comment. */
#ifndef SONARCORE_FORMATS_LIDAR_QZSYS_STEREOPAIR_H
#define SONARCORE_FORMATS_LIDAR_QZSYS_STEREOPAIR_H

#include <stdint.h>

#include "sonarcore/qz_define.h"

/* Declares a C interface in which one struct stands for whichever record was handled last, its
   kind telling which fields count. The driver slots at the end move that struct to and from the
   format, while the extract, insert and navigation functions exchange its values with callers' own
   variables and arrays. The store travels as void *, so the compiler cannot catch a store of
   another system. The int returned is the status, and the reason for a failure goes to error. */
#define QZSYS_STEREOPAIR_COMMENT 1944

#ifdef __cplusplus
extern "C" {
#endif

/* Three doubles and four bytes make 28 bytes, which 8-byte alignment pads to 32, so sizeof is no
   measure of a packed record. */
typedef struct qzsys_stereopair_sounding {
  double acrosstrack; /* m from the camera */
  double alongtrack;
  double depth; /* m below the camera */
  uint8_t beamflag;
  uint8_t attributes[3]; /* carried unchanged */
} qzsys_stereopair_sounding;

/* Plain assignment of this struct copies the soundings pointer, leaving two stores on one array; a
   separate store needs its own array. */
typedef struct qzsys_stereopair {
  int kind;
  double time_d;
  /* Year, month, day, hour, minute, second, microsecond; it must name the same instant as time_d. */
  int time_i[7];
  /* Position needs a double: near 70 degrees a float steps by about 7.6e-6 degrees, close to a
     metre on the ground. */
  double longitude;
  double latitude;
  double sensordepth;
  /* The functions below pass these as doubles, so a value put in and taken out again comes back
     rounded to float precision. */
  float heading;
  float roll;
  float pitch;
  float speed; /* m/s */
  float altitude;
  int num_soundings;
  /* Counts elements, not bytes, and num_soundings may not exceed it. Reserving adds no headroom,
     so ask for the full count once instead of growing by one sounding at a time. */
  int num_soundings_alloc;
  qzsys_stereopair_sounding *soundings;
  int comment_len; /* as in the file: a multiple of 4 */
  /* 1944 is 486 x 4, so a padded length can fill the array exactly. */
  char comment[QZSYS_STEREOPAIR_COMMENT];
} qzsys_stereopair;

/* Takes the address of the caller's pointer because the new store is handed back through it. */
QZ_EXPORT int qzsys_stereopair_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_stereopair_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* Gives the counts a caller needs to size its arrays before an extract, which is told no array
   sizes. */
QZ_EXPORT int qzsys_stereopair_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                          int *namp, int *nss, int *error);
/* Gets no store, so the number cannot come from the record. */
QZ_EXPORT int qzsys_stereopair_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qzsys_stereopair_sonartype(int verbose, void *sonarcore_ptr, void *store_ptr, int *sonartype, int *error);
QZ_EXPORT int qzsys_stereopair_sidescantype(int verbose, void *sonarcore_ptr, void *store_ptr, int *ss_type,
                                            int *error);
QZ_EXPORT int qzsys_stereopair_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                       double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                       int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                       double *bathacrosstrack, double *bathalongtrack, double *ss,
                                       double *ssacrosstrack, double *ssalongtrack, char *comment, int *error);
/* The comment has no length argument and must end in a null byte. */
QZ_EXPORT int qzsys_stereopair_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                      double time_d, double navlon, double navlat, double speed, double heading,
                                      int nbath, int namp, int nss, const char *beamflag, const double *bath,
                                      const double *amp, const double *bathacrosstrack, const double *bathalongtrack,
                                      const double *ss, const double *ssacrosstrack, const double *ssalongtrack,
                                      const char *comment, int *error);
QZ_EXPORT int qzsys_stereopair_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                           double *time_d, double *navlon, double *navlat, double *speed,
                                           double *heading, double *draft, double *roll, double *pitch, double *heave,
                                           int *error);
/* nmax is the caller's room in fixes, n the number returned. */
QZ_EXPORT int qzsys_stereopair_extract_nnav(int verbose, void *sonarcore_ptr, void *store_ptr, int nmax, int *kind,
                                            int *n, int *time_i, double *time_d, double *navlon, double *navlat,
                                            double *speed, double *heading, double *draft, double *roll, double *pitch,
                                            double *heave, int *error);
/* The store has a sensordepth but no draft or heave field, so the two cannot be kept apart in it. */
QZ_EXPORT int qzsys_stereopair_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                          double time_d, double navlon, double navlat, double speed, double heading,
                                          double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_stereopair_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                double *transducer_depth, double *altitude, int *error);
/* The store holds positions, with no travel times, angles or sound speed of its own. */
QZ_EXPORT int qzsys_stereopair_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                      double *ttimes, double *angles_xtrk, double *angles_ltrk, double *angles_null,
                                      double *heave, double *ltrk_off, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_stereopair_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

/* Grows the soundings array to hold n (no headroom); on failure the store
 * has no array and no soundings. */
QZ_EXPORT int qzsys_stereopair_reserve(int verbose, qzsys_stereopair *store, int n, int *error);

/* Format 251 driver slots. */
QZ_EXPORT int qzr_alm_photgram(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_dem_photgram(int verbose, void *sonarcore_ptr, int *error);
QZ_EXPORT int qzr_rt_photgram(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
QZ_EXPORT int qzr_wt_photgram(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

#ifdef __cplusplus
}
#endif

#endif
