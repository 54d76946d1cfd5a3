/* Processing parameters of one data file ("<file>.par"), the per-group
 * accessors and the names of processed output files. */
#ifndef SONARCORE_QZ_PROCESS_H
#define SONARCORE_QZ_PROCESS_H

#include "qz_define.h"

QZ_EXTERN_C_BEGIN

#define QZP_CUT_NUM_MAX 20 /* data cuts a record holds */

/* Data cut kinds and modes. */
#define QZP_CUT_KIND_BATH 0
#define QZP_CUT_KIND_AMP 1
#define QZP_CUT_KIND_SS 2
#define QZP_CUT_MODE_NUMBER 1
#define QZP_CUT_MODE_DISTANCE 2
#define QZP_CUT_MODE_SPEED 3

/* Values of qzp_bathrecalc_mode, derived by qz_pr_bathmode. */
#define QZP_BATHRECALC_OFF 0
#define QZP_BATHRECALC_RAYTRACE 1
#define QZP_BATHRECALC_ROTATE 2
#define QZP_BATHRECALC_OFFSET 3

typedef struct qz_process {
  /* The record has no pointers: every name and array is stored inside it. A struct assignment is
     therefore a full, independent copy, and there is nothing to release member by member. */
  int qzp_ifile_specified;
  /* This is one of 23 text buffers of QZ_PATH_MAXLINE bytes in the record, which makes it large.
     Take care when placing several records on a small stack or passing one by value. */
  char qzp_ifile[QZ_PATH_MAXLINE];
  int qzp_ofile_specified;
  char qzp_ofile[QZ_PATH_MAXLINE];
  /* The format has its own flag, apart from those of the two file names, so the number in
     qzp_format means something only when this is set. */
  int qzp_format_specified;
  int qzp_format;

  /* navigation merging */
  int qzp_nav_mode;
  /* The mode, this name and the fields down to qzp_nav_timeshift form one group, which
     qz_pr_update_nav replaces as a whole. */
  char qzp_navfile[QZ_PATH_MAXLINE];
  int qzp_nav_format;
  int qzp_nav_heading;
  int qzp_nav_speed;
  int qzp_nav_draft;
  int qzp_nav_attitude;
  int qzp_nav_algorithm;
  double qzp_nav_timeshift;

  /* navigation offsets and shifts */
  int qzp_nav_shift;
  /* One mode, qzp_nav_shift, governs all seven values of this group: three offsets, a shift in
     longitude and latitude, and a shift in x and y. The two shifts are stored apart because they
     are expressed in different coordinates. */
  double qzp_nav_offsetx;
  double qzp_nav_offsety;
  double qzp_nav_offsetz;
  double qzp_nav_shiftlon;
  double qzp_nav_shiftlat;
  double qzp_nav_shiftx;
  double qzp_nav_shifty;

  /* adjusted navigation merging */
  int qzp_navadj_mode;
  char qzp_navadjfile[QZ_PATH_MAXLINE];
  int qzp_navadj_algorithm;

  /* attitude merging */
  int qzp_attitude_mode;
  char qzp_attitudefile[QZ_PATH_MAXLINE];
  int qzp_attitude_format;

  /* sonar depth merging */
  int qzp_sonardepth_mode;
  char qzp_sonardepthfile[QZ_PATH_MAXLINE];
  int qzp_sonardepth_format;

  /* data cutting */
  int qzp_cut_num;
  /* The four cut arrays are parallel: entry i of each describes the same cut, and only entries 0
     to qzp_cut_num - 1 count. With qzp_cut_num at 2, entries 0 and 1 are cuts and the other 18 are
     spare. The count must not exceed QZP_CUT_NUM_MAX. */
  int qzp_cut_kind[QZP_CUT_NUM_MAX];
  /* Modes start at 1 while kinds start at 0. An entry of zeros thus reads as a bathymetry cut
     whose mode is none of the three defined ones. */
  int qzp_cut_mode[QZP_CUT_NUM_MAX];
  /* The unit of the minimum and maximum follows the cut's mode (a number, a distance or a speed),
     so limits can't be compared between cuts of different modes. */
  double qzp_cut_min[QZP_CUT_NUM_MAX];
  double qzp_cut_max[QZP_CUT_NUM_MAX];

  /* bathymetry editing */
  int qzp_edit_mode;
  char qzp_editfile[QZ_PATH_MAXLINE];

  /* bathymetry recalculation */
  int qzp_bathrecalc_mode;
  /* The qzp_bathrecalc_mode field before this one is derived and has no accessor of its own. After
     changing the record by hand, call qz_pr_bathmode before relying on it, as it would otherwise
     still reflect the earlier settings. */
  int qzp_svp_mode;
  char qzp_svpfile[QZ_PATH_MAXLINE];
  int qzp_ssv_mode;
  double qzp_ssv;
  int qzp_tt_mode;
  double qzp_tt_mult;
  /* This field and qzp_corrected belong to the sound velocity profile group: they are set and
     fetched through the svp accessors, not through a pair of their own. */
  int qzp_angle_mode;
  int qzp_corrected;
  int qzp_static_mode;
  char qzp_staticfile[QZ_PATH_MAXLINE];

  /* draft */
  int qzp_draft_mode;
  /* The draft, its offset and its multiplier are all stored whatever qzp_draft_mode says, so a
     value found here need not be in use. Read the mode first. */
  double qzp_draft;
  double qzp_draft_offset;
  double qzp_draft_mult;

  /* heave */
  int qzp_heave_mode;
  double qzp_heave;
  double qzp_heave_mult;

  /* lever arm */
  int qzp_lever_mode;
  /* Two positions are held, that of the vru and that of the sonar, each as x, y, z. The lever
     accessors take the six values in this same order. */
  double qzp_vru_offsetx;
  double qzp_vru_offsety;
  double qzp_vru_offsetz;
  double qzp_sonar_offsetx;
  double qzp_sonar_offsety;
  double qzp_sonar_offsetz;

  /* roll, pitch and heading */
  int qzp_rollbias_mode;
  /* The group holds both a single roll bias and a separate port and starboard pair, under the one
     mode qzp_rollbias_mode. */
  double qzp_rollbias;
  double qzp_rollbias_port;
  double qzp_rollbias_stbd;
  int qzp_pitchbias_mode;
  double qzp_pitchbias;
  int qzp_heading_mode;
  double qzp_headingbias;

  /* tide */
  int qzp_tide_mode;
  char qzp_tidefile[QZ_PATH_MAXLINE];
  int qzp_tide_format;

  /* amplitude correction */
  int qzp_ampcorr_mode;
  /* The fields from the mode to qzp_ampcorr_slope are repeated with the same layout for sidescan
     below. A change to one set usually has to be considered for the other. */
  char qzp_ampcorrfile[QZ_PATH_MAXLINE];
  int qzp_ampcorr_type;
  int qzp_ampcorr_symmetry;
  double qzp_ampcorr_angle;
  int qzp_ampcorr_slope;

  /* sidescan correction */
  int qzp_sscorr_mode;
  char qzp_sscorrfile[QZ_PATH_MAXLINE];
  int qzp_sscorr_type;
  int qzp_sscorr_symmetry;
  double qzp_sscorr_angle;
  int qzp_sscorr_slope;
  /* This one topography file serves both corrections. The amplitude and sidescan updates each take
     it as an argument and store it here, so the later call decides the name for both. */
  char qzp_ampsscorr_topofile[QZ_PATH_MAXLINE];

  /* sidescan recalculation */
  int qzp_ssrecalc_mode;
  double qzp_ssrecalc_pixelsize;
  double qzp_ssrecalc_swathwidth;
  int qzp_ssrecalc_interpolate;

  /* metadata insertion */
  char qzp_meta_vessel[QZ_PATH_MAXLINE];
  /* Unlike the groups above, the metadata has no mode field that switches it on or off; each item
     stands by itself. */
  char qzp_meta_institution[QZ_PATH_MAXLINE];
  char qzp_meta_platform[QZ_PATH_MAXLINE];
  char qzp_meta_sonar[QZ_PATH_MAXLINE];
  char qzp_meta_sonarversion[QZ_PATH_MAXLINE];
  char qzp_meta_cruiseid[QZ_PATH_MAXLINE];
  char qzp_meta_cruisename[QZ_PATH_MAXLINE];
  char qzp_meta_pi[QZ_PATH_MAXLINE];
  char qzp_meta_piinstitution[QZ_PATH_MAXLINE];
  char qzp_meta_client[QZ_PATH_MAXLINE];
  int qzp_meta_svcorrected;
  int qzp_meta_tidecorrected;
  int qzp_meta_batheditmanual;
  int qzp_meta_batheditauto;
  /* The four values from here are metadata and are separate from qzp_rollbias, qzp_pitchbias,
     qzp_headingbias and qzp_draft. Setting one does not set its counterpart. */
  double qzp_meta_rollbias;
  double qzp_meta_pitchbias;
  double qzp_meta_headingbias;
  double qzp_meta_draft;

  /* special processing switches */
  int qzp_kluge001;
  /* The switches are ten separate fields and not an array, so they can't be looped over by index.
     An eleventh would need a new field here and a new argument in both kluge accessors. */
  int qzp_kluge002;
  int qzp_kluge003;
  int qzp_kluge004;
  int qzp_kluge005;
  int qzp_kluge006;
  int qzp_kluge007;
  int qzp_kluge008;
  int qzp_kluge009;
  int qzp_kluge010;
} qz_process;

/* Whole parameter file. */
QZ_EXPORT int qz_pr_readpar(int verbose, const char *file, int lookforfiles, qz_process *process, int *error);
/* The record is const here, so writing can't refresh the derived mode in the caller's copy; that
   is left to qz_pr_bathmode. */
QZ_EXPORT int qz_pr_writepar(int verbose, const char *file, const qz_process *process, int *error);
QZ_EXPORT int qz_pr_bathmode(int verbose, qz_process *process, int *error);

/* Processed output names. */
QZ_EXPORT int qz_pr_default_output(int verbose, qz_process *process, int *error);
/* The format is passed by address because it can be changed as well as read. This call works from
   names alone, while qz_pr_default_output takes a whole record. */
QZ_EXPORT int qz_pr_get_output(int verbose, int *format, const char *ifile, char *ofile, int *error);

/* Group accessors: an update reads the file, sets the group and writes the
 * file back; a get reads the file and returns the group. */
QZ_EXPORT int qz_pr_update_ofile(int verbose, const char *file, int ofile_specified, const char *ofile, int *error);
/* Each update costs one read and one write of the whole parameter file. To change several groups,
   it is cheaper to call qz_pr_readpar once, set the fields and call qz_pr_writepar once. */
QZ_EXPORT int qz_pr_update_format(int verbose, const char *file, int format_specified, int format, int *error);
QZ_EXPORT int qz_pr_update_rollbias(int verbose, const char *file, int rollbias_mode, double rollbias,
                                    double rollbias_port, double rollbias_stbd, int *error);
QZ_EXPORT int qz_pr_update_pitchbias(int verbose, const char *file, int pitchbias_mode, double pitchbias, int *error);
QZ_EXPORT int qz_pr_update_draft(int verbose, const char *file, int draft_mode, double draft, double draft_offset,
                                 double draft_mult, int *error);
QZ_EXPORT int qz_pr_update_heave(int verbose, const char *file, int heave_mode, double heave, double heave_mult,
                                 int *error);
/* Six doubles in a row can be swapped without a compiler error. The three vru offsets come first,
   then the three sonar offsets, each as x, y, z. */
QZ_EXPORT int qz_pr_update_lever(int verbose, const char *file, int lever_mode, double vru_offsetx, double vru_offsety,
                                 double vru_offsetz, double sonar_offsetx, double sonar_offsety, double sonar_offsetz,
                                 int *error);
QZ_EXPORT int qz_pr_update_tide(int verbose, const char *file, int tide_mode, const char *tidefile, int tide_format,
                                int *error);
QZ_EXPORT int qz_pr_update_tt(int verbose, const char *file, int tt_mode, double tt_mult, int *error);
QZ_EXPORT int qz_pr_update_ssv(int verbose, const char *file, int ssv_mode, double ssv, int *error);
/* The angle mode and corrected flag are replaced together with the profile name. To change only
   the name, fetch the group with qz_pr_get_svp and pass the other values back. */
QZ_EXPORT int qz_pr_update_svp(int verbose, const char *file, int svp_mode, const char *svpfile, int angle_mode,
                               int corrected, int *error);
QZ_EXPORT int qz_pr_update_static(int verbose, const char *file, int static_mode, const char *staticfile, int *error);
QZ_EXPORT int qz_pr_update_navadj(int verbose, const char *file, int navadj_mode, const char *navadjfile,
                                  int navadj_algorithm, int *error);
/* All nine values of the group are set at once, so a caller changing just the time shift has to
   pass the other eight as qz_pr_get_nav returned them. */
QZ_EXPORT int qz_pr_update_nav(int verbose, const char *file, int nav_mode, const char *navfile, int nav_format,
                               int nav_heading, int nav_speed, int nav_draft, int nav_attitude, int nav_algorithm,
                               double nav_timeshift, int *error);
QZ_EXPORT int qz_pr_update_attitude(int verbose, const char *file, int attitude_mode, const char *attitudefile,
                                    int attitude_format, int *error);
QZ_EXPORT int qz_pr_update_sonardepth(int verbose, const char *file, int sonardepth_mode, const char *sonardepthfile,
                                      int sonardepth_format, int *error);
QZ_EXPORT int qz_pr_update_navshift(int verbose, const char *file, int nav_shift, double nav_offsetx,
                                    double nav_offsety, double nav_offsetz, double nav_shiftlon, double nav_shiftlat,
                                    double nav_shiftx, double nav_shifty, int *error);
QZ_EXPORT int qz_pr_update_heading(int verbose, const char *file, int heading_mode, double headingbias, int *error);
/* The arrays give the complete new set of cuts and do not add to the old one. To add a third cut
   to two, get the two, append the new one and pass cut_num as 3. Each array must hold cut_num
   entries, with cut_num at most QZP_CUT_NUM_MAX. */
QZ_EXPORT int qz_pr_update_datacut(int verbose, const char *file, int cut_num, const int *cut_kind, const int *cut_mode,
                                   const double *cut_min, const double *cut_max, int *error);
QZ_EXPORT int qz_pr_update_edit(int verbose, const char *file, int edit_mode, const char *editfile, int *error);
QZ_EXPORT int qz_pr_update_ampcorr(int verbose, const char *file, int ampcorr_mode, const char *ampcorrfile,
                                   int ampcorr_type, int ampcorr_symmetry, double ampcorr_angle, int ampcorr_slope,
                                   const char *ampsscorr_topofile, int *error);
/* The topography name given here also replaces the one stored by qz_pr_update_ampcorr. Pass the
   current name back when it is meant to stay. */
QZ_EXPORT int qz_pr_update_sscorr(int verbose, const char *file, int sscorr_mode, const char *sscorrfile,
                                  int sscorr_type, int sscorr_symmetry, double sscorr_angle, int sscorr_slope,
                                  const char *ampsscorr_topofile, int *error);
QZ_EXPORT int qz_pr_update_ssrecalc(int verbose, const char *file, int ssrecalc_mode, double ssrecalc_pixelsize,
                                    double ssrecalc_swathwidth, int ssrecalc_interpolate, int *error);
/* The ten texts share one type and follow the order of the record's fields, so a swapped pair goes
   unnoticed by the compiler and ends up under the wrong heading. */
QZ_EXPORT int qz_pr_update_metadata(int verbose, const char *file, const char *meta_vessel,
                                    const char *meta_institution, const char *meta_platform, const char *meta_sonar,
                                    const char *meta_sonarversion, const char *meta_cruiseid,
                                    const char *meta_cruisename, const char *meta_pi, const char *meta_piinstitution,
                                    const char *meta_client, int meta_svcorrected, int meta_tidecorrected,
                                    int meta_batheditmanual, int meta_batheditauto, double meta_rollbias,
                                    double meta_pitchbias, double meta_headingbias, double meta_draft, int *error);
QZ_EXPORT int qz_pr_update_kluges(int verbose, const char *file, int kluge001, int kluge002, int kluge003, int kluge004,
                                  int kluge005, int kluge006, int kluge007, int kluge008, int kluge009, int kluge010,
                                  int *error);

/* Give each text output of the get functions a buffer of QZ_PATH_MAXLINE bytes: that is the size
   of the field it comes from, and no length is passed along. */
QZ_EXPORT int qz_pr_get_ofile(int verbose, const char *file, int *ofile_specified, char *ofile, int *error);
QZ_EXPORT int qz_pr_get_format(int verbose, const char *file, int *format_specified, int *format, int *error);
QZ_EXPORT int qz_pr_get_rollbias(int verbose, const char *file, int *rollbias_mode, double *rollbias,
                                 double *rollbias_port, double *rollbias_stbd, int *error);
QZ_EXPORT int qz_pr_get_pitchbias(int verbose, const char *file, int *pitchbias_mode, double *pitchbias, int *error);
QZ_EXPORT int qz_pr_get_draft(int verbose, const char *file, int *draft_mode, double *draft, double *draft_offset,
                              double *draft_mult, int *error);
QZ_EXPORT int qz_pr_get_heave(int verbose, const char *file, int *heave_mode, double *heave, double *heave_mult,
                              int *error);
QZ_EXPORT int qz_pr_get_lever(int verbose, const char *file, int *lever_mode, double *vru_offsetx, double *vru_offsety,
                              double *vru_offsetz, double *sonar_offsetx, double *sonar_offsety, double *sonar_offsetz,
                              int *error);
QZ_EXPORT int qz_pr_get_tide(int verbose, const char *file, int *tide_mode, char *tidefile, int *tide_format,
                             int *error);
QZ_EXPORT int qz_pr_get_tt(int verbose, const char *file, int *tt_mode, double *tt_mult, int *error);
QZ_EXPORT int qz_pr_get_ssv(int verbose, const char *file, int *ssv_mode, double *ssv, int *error);
QZ_EXPORT int qz_pr_get_svp(int verbose, const char *file, int *svp_mode, char *svpfile, int *angle_mode,
                            int *corrected, int *error);
QZ_EXPORT int qz_pr_get_static(int verbose, const char *file, int *static_mode, char *staticfile, int *error);
QZ_EXPORT int qz_pr_get_navadj(int verbose, const char *file, int *navadj_mode, char *navadjfile, int *navadj_algorithm,
                               int *error);
QZ_EXPORT int qz_pr_get_nav(int verbose, const char *file, int *nav_mode, char *navfile, int *nav_format,
                            int *nav_heading, int *nav_speed, int *nav_draft, int *nav_attitude, int *nav_algorithm,
                            double *nav_timeshift, int *error);
QZ_EXPORT int qz_pr_get_attitude(int verbose, const char *file, int *attitude_mode, char *attitudefile,
                                 int *attitude_format, int *error);
QZ_EXPORT int qz_pr_get_sonardepth(int verbose, const char *file, int *sonardepth_mode, char *sonardepthfile,
                                   int *sonardepth_format, int *error);
QZ_EXPORT int qz_pr_get_navshift(int verbose, const char *file, int *nav_shift, double *nav_offsetx,
                                 double *nav_offsety, double *nav_offsetz, double *nav_shiftlon, double *nav_shiftlat,
                                 double *nav_shiftx, double *nav_shifty, int *error);
QZ_EXPORT int qz_pr_get_heading(int verbose, const char *file, int *heading_mode, double *headingbias, int *error);
/* The number of cuts is known only on return, so size all four arrays for QZP_CUT_NUM_MAX entries
   beforehand. Only the first *cut_num entries are meaningful afterwards. */
QZ_EXPORT int qz_pr_get_datacut(int verbose, const char *file, int *cut_num, int *cut_kind, int *cut_mode,
                                double *cut_min, double *cut_max, int *error);
QZ_EXPORT int qz_pr_get_edit(int verbose, const char *file, int *edit_mode, char *editfile, int *error);
QZ_EXPORT int qz_pr_get_ampcorr(int verbose, const char *file, int *ampcorr_mode, char *ampcorrfile, int *ampcorr_type,
                                int *ampcorr_symmetry, double *ampcorr_angle, int *ampcorr_slope,
                                char *ampsscorr_topofile, int *error);
/* The topography name returned is the same field that qz_pr_get_ampcorr returns, as the record
   keeps just one for both corrections. */
QZ_EXPORT int qz_pr_get_sscorr(int verbose, const char *file, int *sscorr_mode, char *sscorrfile, int *sscorr_type,
                               int *sscorr_symmetry, double *sscorr_angle, int *sscorr_slope, char *ampsscorr_topofile,
                               int *error);
QZ_EXPORT int qz_pr_get_ssrecalc(int verbose, const char *file, int *ssrecalc_mode, double *ssrecalc_pixelsize,
                                 double *ssrecalc_swathwidth, int *ssrecalc_interpolate, int *error);
/* Ten text buffers are filled in one call. Each must be a separate buffer, since sharing one
   between two arguments would keep only one of the texts. */
QZ_EXPORT int qz_pr_get_metadata(int verbose, const char *file, char *meta_vessel, char *meta_institution,
                                 char *meta_platform, char *meta_sonar, char *meta_sonarversion, char *meta_cruiseid,
                                 char *meta_cruisename, char *meta_pi, char *meta_piinstitution, char *meta_client,
                                 int *meta_svcorrected, int *meta_tidecorrected, int *meta_batheditmanual,
                                 int *meta_batheditauto, double *meta_rollbias, double *meta_pitchbias,
                                 double *meta_headingbias, double *meta_draft, int *error);
QZ_EXPORT int qz_pr_get_kluges(int verbose, const char *file, int *kluge001, int *kluge002, int *kluge003,
                               int *kluge004, int *kluge005, int *kluge006, int *kluge007, int *kluge008, int *kluge009,
                               int *kluge010, int *error);

/* Processing status: prstatus 0 up to date, 1 out of date, 2 no data
 * file, 3 no parameter file. */
QZ_EXPORT int qz_pr_checkstatus(int verbose, const char *file, int *prstatus, int *error);
/* Number of fields in which two records differ (NaN differs from itself). */
QZ_EXPORT int qz_pr_compare(int verbose, qz_process *process1, qz_process *process2, int *num_difference, int *error);
/* Reports parameter problems and the data problems of the info file. */
QZ_EXPORT int qz_pr_check(int verbose, const char *ifile, int *nparproblem, int *ndataproblem, int *error);

QZ_EXTERN_C_END

#endif
