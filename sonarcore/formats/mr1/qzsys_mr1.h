/* sonarcore: the MR1 towed-sonar stores (formats 61, 62 and 63) and their
 * system modules.
 *
 * A ping holds a port and a starboard half, each with its own bathymetry
 * samples and sidescan pixels, nearest first. The modules lay both halves
 * into one swath: nbath = 2 x max(bath counts) + 3 with the nadir beam at
 * the centre c and the beams c - 1 and c + 1 null; port sample i is beam
 * c - 2 - i, starboard sample i beam c + 2 + i; pixels alike around p. The
 * two stores differ only in their per-side array sizes. */
#ifndef SONARCORE_FORMATS_MR1_QZSYS_MR1_H
#define SONARCORE_FORMATS_MR1_QZSYS_MR1_H

#include "sonarcore/qz_define.h"

/* The per-side sizes bound the sample index: 0 to 1499 for bathymetry and 0 to 3499 for sidescan
   in the larger store. With a full side nbath is 2 x 1500 + 3 = 3003 and the centre is beam 1501,
   so port sample 1499 lands on beam 1501 - 2 - 1499 = 0 and starboard sample 1499 on beam 1501 + 2
   + 1499 = 3002, the two ends of the swath. */
#define QZSYS_MR1_BATH 1500 /* samples per side */
#define QZSYS_MR1_PIXELS 3500
/* The swath maxima are written out as numbers, not computed from the per-side sizes, so a change
   to 1500 or 3500 has to be carried into them by hand: 2 x 1500 + 3 = 3003 beams and 2 x 3500 + 3
   = 7003 pixels. One full side is enough to reach them, because the fuller side alone sets the
   width of the swath. */
#define QZSYS_MR1_BEAMS_MAX 3003 /* 2 x per side + 3 */
#define QZSYS_MR1_PIXELS_MAX 7003
/* The smaller store follows the same rule with 75 samples and 2000 pixels a side: 2 x 75 + 3 = 153
   beams and 2 x 2000 + 3 = 4003 pixels. A full ping then has its centre at beam 76 and pixel 2001. */
#define QZSYS_MR1B_BATH 75
#define QZSYS_MR1B_PIXELS 2000
#define QZSYS_MR1B_BEAMS_MAX 153
#define QZSYS_MR1B_PIXELS_MAX 4003
/* Both stores hold a comment array of this size, so a terminated string has room for 199
   characters. */
#define QZSYS_MR1_COMMENT 200
#define QZSYS_MR1_MAGIC 6666

QZ_EXTERN_C_BEGIN

#define QZSYS_MR1_FIELDS(NB, NP)                                                                                   \
  int kind;                                                                                                        \
  int mf_magic;                                                                                                    \
  int mf_count;                                                                                                    \
  int sec;                                                                                                         \
  int usec;                                                                                                        \
  double longitude;                                                                                                \
  double latitude;                                                                                                 \
  float course;                                                                                                    \
  float heading;                                                                                                   \
  float pressure_depth;                                                                                            \
  float altitude; /* > 0 good nadir, < 0 flagged, 0 none */                                                        \
  float pitch;                                                                                                     \
  float roll;                                                                                                      \
  float temperature;                                                                                               \
  float pixel_spacing;                                                                                             \
  float nadir_tt;                                                                                                  \
  float port_transmit[2];                                                                                          \
  float port_gain;                                                                                                 \
  float port_pulse;                                                                                                \
  int port_bath_count;                                                                                             \
  float port_ss_offset;                                                                                            \
  int port_ss_count;                                                                                               \
  float stbd_transmit[2];                                                                                          \
  float stbd_gain;                                                                                                 \
  float stbd_pulse;                                                                                                \
  int stbd_bath_count;                                                                                             \
  float stbd_ss_offset;                                                                                            \
  int stbd_ss_count;                                                                                               \
  float port_xtrack[NB];                                                                                           \
  float port_depth[NB]; /* > 0 good, < 0 flagged, 0 none */                                                        \
  float port_tt[NB];                                                                                               \
  float port_angle[NB];                                                                                            \
  float stbd_xtrack[NB];                                                                                           \
  float stbd_depth[NB];                                                                                            \
  float stbd_tt[NB];                                                                                               \
  float stbd_angle[NB];                                                                                            \
  float port_ss[NP];                                                                                               \
  float stbd_ss[NP];                                                                                               \
  char comment[QZSYS_MR1_COMMENT];

typedef struct qzsys_mr1 {
  /* All arrays sit inside the struct, so it owns no other memory and a plain assignment copies the
     whole ping. The eight bathymetry and two sidescan arrays take 8 x 1500 + 2 x 3500 = 19000
     floats, about 76 kB, which is a lot for a stack variable. The counts say how much of each
     array is in use and must stay within 0 to 1500 and 0 to 3500. No separate flag array exists:
     the sign of a depth carries the flag, so code that needs the depth itself has to take the
     absolute value. */
  QZSYS_MR1_FIELDS(QZSYS_MR1_BATH, QZSYS_MR1_PIXELS)
} qzsys_mr1;

/* Field names and types match those of the larger store, so source code written against the names
   can serve both types. The memory layouts part after the first bathymetry array, so a pointer to
   one store must not be used as a pointer to the other. */
typedef struct qzsys_mr1b {
  /* Here the same ten arrays take 8 x 75 + 2 x 2000 = 4600 floats, and the counts may run to 75
     and 2000. */
  QZSYS_MR1_FIELDS(QZSYS_MR1B_BATH, QZSYS_MR1B_PIXELS)
} qzsys_mr1b;

/* Declares one set of entry points for the prefix P by token pasting, so P##_alloc becomes
   qzsys_mr1_alloc for the first store. Both sets keep identical signatures because they come from
   this one text, and a change here has to be matched in the definitions of both. The stores travel
   as void pointers, so the compiler cannot notice a store handed to the wrong set: the prefix must
   match the struct that the pointer really refers to. The last declaration brings its own
   semicolon, which is why the uses below have none. */
#define QZSYS_MR1_DECLARE(P)                                                                                         \
  QZ_EXPORT int P##_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);                          \
  QZ_EXPORT int P##_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);                          \
  QZ_EXPORT int P##_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath, int *namp, \
                               int *nss, int *error);                                                               \
  QZ_EXPORT int P##_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],            \
                            double *time_d, double *navlon, double *navlat, double *speed, double *heading,         \
                            int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,             \
                            double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,     \
                            double *ssalongtrack, char *comment, int *error);                                       \
  QZ_EXPORT int P##_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],        \
                           double time_d, double navlon, double navlat, double speed, double heading, int nbath,    \
                           int namp, int nss, const char *beamflag, const double *bath, const double *amp,          \
                           const double *bathacrosstrack, const double *bathalongtrack, const double *ss,           \
                           const double *ssacrosstrack, const double *ssalongtrack, const char *comment,            \
                           int *error);                                                                             \
  QZ_EXPORT int P##_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,               \
                           double *ttimes, double *angles, double *angles_forward, double *angles_null,             \
                           double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);       \
  QZ_EXPORT int P##_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,              \
                            int *detects, int *error);                                                              \
  QZ_EXPORT int P##_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,                  \
                                     double *transducer_depth, double *altitude, int *error);                       \
  QZ_EXPORT int P##_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],        \
                                double *time_d, double *navlon, double *navlat, double *speed, double *heading,     \
                                double *draft, double *roll, double *pitch, double *heave, int *error);             \
  QZ_EXPORT int P##_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],              \
                               double time_d, double navlon, double navlat, double speed, double heading,           \
                               double draft, double roll, double pitch, double heave, int *error);                  \
  QZ_EXPORT int P##_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

/* The prefix is also the name of the store type, which keeps each struct and its functions paired:
   qzsys_mr1_extract goes with qzsys_mr1, qzsys_mr1b_extract with qzsys_mr1b. */
QZSYS_MR1_DECLARE(qzsys_mr1)
QZSYS_MR1_DECLARE(qzsys_mr1b)

QZ_EXTERN_C_END

#endif
