/* sonarcore: the store of the Hydrosweep MD echosounder (formats 101 and 102)
 * and its system module.
 *
 * A ping covers one side: 40 beams and 160 sidescan pixels counted from the
 * centre outward, to port (Port -1) or starboard. The module lays it into a
 * two-sided swath of 79 beams and 319 pixels whose centre (beam 39, pixel
 * 159) both sides share. The same layout serves the drivers as work area. */
#ifndef SONARCORE_FORMATS_ATLAS_QZSYS_HSMD_H
#define SONARCORE_FORMATS_ATLAS_QZSYS_HSMD_H

#include "sonarcore/qz_define.h"

#define QZSYS_HSMD_BEAMS 40           /* beams of one side */
#define QZSYS_HSMD_PIXELS 160         /* sidescan pixels of one side */
#define QZSYS_HSMD_SWATH_BEAMS 79     /* both sides, centre shared */
#define QZSYS_HSMD_SWATH_PIXELS 319
#define QZSYS_HSMD_ATTITUDES 5
#define QZSYS_HSMD_PROFILE 20
#define QZSYS_HSMD_COMMENT_LENGTH 128 /* a full comment has no terminator */
#define QZSYS_HSMD_EVENT_LENGTH 84

QZ_EXTERN_C_BEGIN

typedef struct qzsys_hsmd {
  int kind;
  char scsid[4];
  char scsart[4];
  int scslng;
  int scsext;
  int scsblcnt;
  double scsres1;
  int transid; /* 1 raw ping, 2 navigation, 3 event, 4 beam angles, 5 profile, 6 start/stop, 7 comment, 8 processed ping */
  double reftime;
  double datuhr;
  char mksysint[8];
  char mktext[QZSYS_HSMD_EVENT_LENGTH];
  int navid;
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  double millisec; /* seconds of a navigation record, fraction included */
  int millisecond;
  double ping_time; /* processed ping, seconds since 1970 */
  double lat;
  double lon;
  char pos_sens[2];
  double ckeel;
  double cmean;
  int Port; /* -1 port, otherwise starboard */
  int noho;
  int skals; /* 0: 1.5e-5 s per count, else 1.5e-4 s */
  int spfb[QZSYS_HSMD_BEAMS];
  double depth[QZSYS_HSMD_BEAMS]; /* > 0 good, 0 none, < 0 flagged */
  double distance[QZSYS_HSMD_BEAMS];
  double ss_range;
  unsigned char ampl[QZSYS_HSMD_PIXELS];
  double heading_tx;
  double heading_rx[QZSYS_HSMD_ATTITUDES];
  double roll_tx;
  double roll_rx[QZSYS_HSMD_ATTITUDES];
  double pitch_tx;
  double pitch_rx[QZSYS_HSMD_ATTITUDES];
  double angle[QZSYS_HSMD_BEAMS];
  int evid;
  char evtxt[QZSYS_HSMD_EVENT_LENGTH];
  int vel_count;
  double vel_depth[QZSYS_HSMD_PROFILE];
  double velocity[QZSYS_HSMD_PROFILE];
  char comment[QZSYS_HSMD_COMMENT_LENGTH];
  double heave;
  double speed; /* km/h */
} qzsys_hsmd;

QZ_EXPORT int qzsys_hsmd_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_hsmd_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_hsmd_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                    int *namp, int *nss, int *error);
QZ_EXPORT int qzsys_hsmd_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                 double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                 int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                 double *bathacrosstrack, double *bathalongtrack, double *ss, double *ssacrosstrack,
                                 double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_hsmd_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                double time_d, double navlon, double navlat, double speed, double heading, int nbath,
                                int namp, int nss, const char *beamflag, const double *bath, const double *amp,
                                const double *bathacrosstrack, const double *bathalongtrack, const double *ss,
                                const double *ssacrosstrack, const double *ssalongtrack, const char *comment,
                                int *error);
QZ_EXPORT int qzsys_hsmd_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_hsmd_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                 int *detects, int *error);
QZ_EXPORT int qzsys_hsmd_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                          double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_hsmd_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                     double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                     double *draft, double *roll, double *pitch, double *heave, int *error);
QZ_EXPORT int qzsys_hsmd_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                    double time_d, double navlon, double navlat, double speed, double heading,
                                    double draft, double roll, double pitch, double heave, int *error);
QZ_EXPORT int qzsys_hsmd_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);

QZ_EXTERN_C_END

#endif
