/* sonarcore: the single-beam store shared by the single-beam, navigation and
 * SEG-Y trace formats, and its system module. A survey record holds one
 * sounding or one navigation fix (its beam then null). The store is a plain
 * record without pointers, so a byte copy duplicates it. */
#ifndef SONARCORE_FORMATS_SINGLEBEAM_QZSYS_SINGLEBEAM_H
#define SONARCORE_FORMATS_SINGLEBEAM_QZSYS_SINGLEBEAM_H

#include "sonarcore/qz_define.h"

/* Defines the one record that the family's drivers fill and write out, with the functions that
   move values between it and a caller's arguments. On reading, a driver's qzr_rt function fills
   the store and the extract functions then take values from it; on writing, the insert functions
   fill it before qzr_wt sends it out. Callers hold the store as void *, so the functions rely on
   the pointer being one that came from qzsys_singlebeam_alloc. The comment text sits inside the
   record, so this length is part of its size and layout. */
#define QZSYS_SINGLEBEAM_COMMENT_LENGTH 1944

/* One type serves every driver here, so a field that a file format does not carry is still
   present. The altitude code goes by value and not by format: sonardepth, rov_pressure and
   rov_altitude count only when above zero, so zero means absent for them. */
typedef struct qzsys_singlebeam {
  /* Test this before using the inline survey helpers: they apply to QZ_DATA_DATA records and do
     not check it themselves. */
  int kind;
  /* Print or compare it with a bound of eight, as in "%.8s", because a full value leaves no room
     for a zero byte. */
  char survey_id[8]; /* not terminated */
  /* Epoch seconds, with time_i beside it as the calendar form. Extraction copies the two
     separately and derives neither from the other, so code that changes one must set both. */
  double time_d;
  int time_i[7];
  int timezone;
  double longitude;
  double latitude;
  double easting;
  double northing;
  double heading;
  double speed;
  int pos_type;
  int nav_qualco;
  int gps_quality;
  int gps_nsat;
  double gps_dilution;
  int gps_height;
  double roll;
  double pitch;
  /* Also stands in for the sensor depth when there is no positive altitude, depth or pressure:
     with bath 100 and heave 2 the altitude slot gives depth 2 and altitude 98, unless the beam is
     null. */
  double heave;
  /* A positive value wins over rov_pressure. Only when this is zero or less and the pressure is
     positive is a depth worked out from the pressure, and then kept in the store. */
  double sonardepth;
  double rov_pressure;
  /* When positive it is reported as it stands, ahead of any altitude worked out from bath. */
  double rov_altitude;
  /* Flag of the single beam. Extraction narrows it to a char, so values must fit in one. */
  int flag;
  double tt;
  /* Measured from the same level as sonardepth, not from the sensor, which is why altitude is
     found as bath minus sensor depth. */
  double bath;
  int bat_cpco;
  int bat_typco;
  double mag_tot;
  double mag_tot2;
  double mag_res;
  int mag_ressen;
  double mag_dicorr;
  double mag_sdepth;
  int mag_qualco;
  double gra_obs;
  double eotvos;
  double freeair;
  int gra_qualco;
  int seismic_line;
  int seismic_shot;
  int seismic_cdp;
  /* Held apart from longitude, latitude and heading above, which are the ones extraction reports
     as navigation. */
  double ship_longitude;
  double ship_latitude;
  double ship_heading;
  int position_flag;
  int pressure_flag;
  int heading_flag;
  int altitude_flag;
  int attitude_flag;
  int qc_flag;
  double portlon;
  double portlat;
  double stbdlon;
  double stbdlat;
  char comment[QZSYS_SINGLEBEAM_COMMENT_LENGTH];
} qzsys_singlebeam;

QZ_EXTERN_C_BEGIN

QZ_EXPORT int qzsys_singlebeam_alloc(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
/* Takes the address of the caller's store pointer, as the allocation does, while the functions
   that work on a record take the store itself. */
QZ_EXPORT int qzsys_singlebeam_deall(int verbose, void *sonarcore_ptr, void **store_ptr, int *error);
QZ_EXPORT int qzsys_singlebeam_dimensions(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbath,
                                          int *namp, int *nss, int *error);
/* Has no store argument, so the number concerns the state of the descriptor and not a record the
   caller may be holding. */
QZ_EXPORT int qzsys_singlebeam_pingnumber(int verbose, void *sonarcore_ptr, unsigned int *pingnumber, int *error);
QZ_EXPORT int qzsys_singlebeam_segynumber(int verbose, void *sonarcore_ptr, int *line, int *shot, int *cdp, int *error);
QZ_EXPORT int qzsys_singlebeam_copy(int verbose, void *sonarcore_ptr, void *store_ptr, void *copy_ptr, int *error);
QZ_EXPORT int qzsys_singlebeam_swathbounds(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                           double *portlon, double *portlat, double *stbdlon, double *stbdlat,
                                           int *error);
/* Needs neither descriptor nor store. Latitude is asked for because gravity varies with it, and so
   does the depth that matches a given pressure. */
QZ_EXPORT int qzsys_singlebeam_pressuredepth(int verbose, double pressure, double latitude, double *depth, int *error);
/* For a survey record the counts come back as 1, 0 and 0, so the bathymetry arrays need room for
   one element and may be null. It also sets both beam widths in the descriptor to 5.0. */
QZ_EXPORT int qzsys_singlebeam_extract(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                       double *time_d, double *navlon, double *navlat, double *speed, double *heading,
                                       int *nbath, int *namp, int *nss, char *beamflag, double *bath, double *amp,
                                       double *bathacrosstrack, double *bathalongtrack, double *ss,
                                       double *ssacrosstrack, double *ssalongtrack, char *comment, int *error);
QZ_EXPORT int qzsys_singlebeam_insert(int verbose, void *sonarcore_ptr, void *store_ptr, int kind, const int time_i[7],
                                      double time_d, double navlon, double navlat, double speed, double heading,
                                      int nbath, int namp, int nss, const char *beamflag, const double *bath,
                                      const double *amp, const double *bathacrosstrack, const double *bathalongtrack,
                                      const double *ss, const double *ssacrosstrack, const double *ssalongtrack,
                                      const char *comment, int *error);
QZ_EXPORT int qzsys_singlebeam_extract_nav(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int time_i[7],
                                           double *time_d, double *navlon, double *navlat, double *speed,
                                           double *heading, double *draft, double *roll, double *pitch, double *heave,
                                           int *error);
QZ_EXPORT int qzsys_singlebeam_insert_nav(int verbose, void *sonarcore_ptr, void *store_ptr, const int time_i[7],
                                          double time_d, double navlon, double navlat, double speed, double heading,
                                          double draft, double roll, double pitch, double heave, int *error);
/* With bath 3000 and sonardepth 2900 a survey record gives depth 2900 and altitude 100. With
   rov_altitude 50, bath 2500 and no sensor depth it gives altitude 50 and depth 2450. The store
   can change here, as a depth found from pressure is saved in it. */
QZ_EXPORT int qzsys_singlebeam_extract_altitude(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind,
                                                double *transducer_depth, double *altitude, int *error);
QZ_EXPORT int qzsys_singlebeam_ttimes(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                      double *ttimes, double *angles, double *angles_forward, double *angles_null,
                                      double *heave, double *alongtrack_offset, double *draft, double *ssv, int *error);
QZ_EXPORT int qzsys_singlebeam_detects(int verbose, void *sonarcore_ptr, void *store_ptr, int *kind, int *nbeams,
                                       int *detects, int *error);

/* Format drivers of this family */
int qzr_alm_qzpronav(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_qzpronav(int verbose, void *sonarcore_ptr, int *error);
/* The rt and wt functions get a store, while alm and dem get only the descriptor, so what those
   two set up or release belongs to the open file and not to a record. */
int qzr_rt_qzpronav(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_qzpronav(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_hir2rnav(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hir2rnav(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hir2rnav(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hir2rnav(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_mgd77dat(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_mgd77dat(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_mgd77dat(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_mgd77dat(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_mgd77txt(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_mgd77txt(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_mgd77txt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_mgd77txt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_mgd77tab(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_mgd77tab(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_mgd77tab(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_mgd77tab(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_segysegy(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_segysegy(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_segysegy(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_segysegy(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_hydrob93(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_hydrob93(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_hydrob93(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_hydrob93(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
/* These four also serve ASCIIYXZ, ASCIIXYT and ASCIIYXT, so a change here touches four formats. */
int qzr_alm_asciixyz(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_asciixyz(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_asciixyz(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_asciixyz(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_tovexrov(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_tovexrov(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_tovexrov(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_tovexrov(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_alm_toverov2(int verbose, void *sonarcore_ptr, int *error);
int qzr_dem_toverov2(int verbose, void *sonarcore_ptr, int *error);
int qzr_rt_toverov2(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);
int qzr_wt_toverov2(int verbose, void *sonarcore_ptr, void *store_ptr, int *error);

QZ_EXTERN_C_END

#endif
