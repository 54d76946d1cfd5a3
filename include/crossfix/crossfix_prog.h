// The navigation-adjustment program logic: its process-wide state, the
// import of survey data into sections, the crossing search and the file
// navigation status. None of these takes a verbose level or an error
// argument: they use crfx.crfx_verbose and crfx.crfx_error and return 1 on
// success, 0 on failure. They report through the user-interface services
// below, which a windowed host replaces; the default is headless.
#ifndef CROSSFIX_CROSSFIX_PROG_H
#define CROSSFIX_CROSSFIX_PROG_H

#include "crossfix/crossfix_io.h"

#define CRFX_SELECT_NONE -1
#define CRFX_NUM_COLORS 256

struct crfx_state {
  crfx_project project;

  int crfx_verbose;
  int crfx_error;

  int crfx_format;
  int crfx_pings;
  int crfx_lonflip;
  double crfx_bounds[4];
  int crfx_btime_i[7];
  int crfx_etime_i[7];
  double crfx_btime_d, crfx_etime_d;
  double crfx_speedmin;
  double crfx_timegap;

  double crfx_bin_swathwidth;
  double crfx_bin_pseudobeamwidth;
  int crfx_bin_beams_bath;

  int crfx_view_list;
  int crfx_view_mode;
  int crfx_survey_select;
  int crfx_survey_select1, crfx_survey_select2;
  int crfx_file_select;
  int crfx_section_select;
  int crfx_crossing_select;
  int crfx_tie_select;

  int crfx_current_crossing;
  int crfx_current_tie;
  int crfx_naverr_load;
  int crfx_naverr_mode;
  int crfx_file_id_1, crfx_section_1, crfx_file_id_2, crfx_section_2;
  int crfx_snav_1, crfx_snav_2;
  double crfx_snav_1_time_d, crfx_snav_1_lon, crfx_snav_1_lat;
  double crfx_snav_2_time_d, crfx_snav_2_lon, crfx_snav_2_lat;
  double crfx_working_offset_x, crfx_working_offset_y, crfx_working_offset_z;
  double crfx_inversion_offset_x, crfx_inversion_offset_y, crfx_inversion_offset_z;
  double crfx_mtodeglon, crfx_mtodeglat;
  double crfx_plot_lon_min, crfx_plot_lon_max, crfx_plot_lat_min, crfx_plot_lat_max;
  double crfx_crossing_lon_min, crfx_crossing_lon_max, crfx_crossing_lat_min, crfx_crossing_lat_max;
  void *crfx_swathraw1, *crfx_swathraw2;
  void *crfx_swath1, *crfx_swath2;
  crfx_contour_vectors crfx_contour1, crfx_contour2;
  crfx_contour_vectors *crfx_contour_current;
  int crfx_tie_changed;

  // Misfit of the loaded crossing over trial offsets of its second section.
  int crfx_depthgrid_nx, crfx_depthgrid_ny;
  double crfx_depthgrid_dx, crfx_depthgrid_dy;
  double crfx_depthgrid_lon0, crfx_depthgrid_lat0;
  std::vector<double> crfx_depthgrid_1, crfx_depthgrid_2;  // index i + nx j
  std::vector<int> crfx_depthgrid_n1, crfx_depthgrid_n2;
  int crfx_misfit_center;  // 1 centred on the working offsets, 0 on zero
  int crfx_misfit_nx, crfx_misfit_ny, crfx_misfit_nz, crfx_misfit_ncells;
  double crfx_misfit_offset_x, crfx_misfit_offset_y, crfx_misfit_offset_z;
  double crfx_misfit_zmin, crfx_misfit_zmax, crfx_misfit_dz;
  std::vector<double> crfx_misfit_grid;  // index iz + nz (ix + nx iy)
  std::vector<int> crfx_misfit_grid_n;
  std::vector<double> crfx_misfit_sorted;
  int crfx_misfit_npositive;
  double crfx_misfit_min, crfx_misfit_max;
  int crfx_misfit_nthreshold;
  int crfx_misfit_nlevels;
  double crfx_misfit_levels[80];
  double crfx_misfit_best;
  int crfx_misfit_best_n;
  double crfx_misfit_best_x, crfx_misfit_best_y, crfx_misfit_best_z;
  double crfx_misfit_bestxy_x, crfx_misfit_bestxy_y, crfx_misfit_bestxy_z;
  double crfx_misfit_sigma1, crfx_misfit_sigma2, crfx_misfit_sigma3;
  double crfx_misfit_axis1[3], crfx_misfit_axis2[3], crfx_misfit_axis3[3];

  // Crossing-analysis plot scales and the boxes it last drew.
  double crfx_plot_xscale, crfx_plot_yscale;
  double crfx_corr_xscale, crfx_corr_yscale;
  double crfx_zcorr_xscale, crfx_zcorr_yscale;
  double crfx_zcorr_min, crfx_zcorr_max;
  double crfx_overlap_lon_min, crfx_overlap_lon_max, crfx_overlap_lat_min, crfx_overlap_lat_max;
  double crfx_previous_offset_x, crfx_previous_offset_y;
  int crfx_zoom_box[4], crfx_zoom_box_previous[4];

  int crfx_save_frequency;
  int crfx_reset_crossings;

  unsigned int crfx_pixel_values[CRFX_NUM_COLORS];
  int crfx_ncolors;
  int crfx_color_foreground, crfx_color_background;
  int crfx_cont_borders[4], crfx_corr_borders[4], crfx_zcorr_borders[4];
  void *crfx_cont_xgid, *crfx_corr_xgid, *crfx_zcorr_xgid;
};

// The program's one state record.
extern crfx_state crfx;

namespace crossfix {

// What the program logic needs of its user interface. The windowed program
// installs its own; the default writes to standard error and the log.
class Ui {
 public:
  virtual ~Ui() = default;
  virtual void message_show(const char *text) = 0;
  virtual void message_text(const char *text) = 0;
  virtual void message_hide() = 0;
  virtual void error_show(const char *line1, const char *line2, const char *line3) = 0;
  // The main window's info list; the headless side has none.
  virtual void info_list_append(const char *text) = 0;
  virtual void status_list_update() = 0;
  // The model plot and the 3-D view; the headless side shows neither.
  virtual bool modelplot_shown() { return false; }
  virtual void modelplot_label_update() {}
  virtual void modelplot_plot() {}
  virtual bool view_open() { return false; }
  virtual void view_picks_update() {}
};

// Headless services: messages to standard error when verbose.
class HeadlessUi : public Ui {
 public:
  void message_show(const char *text) override;
  void message_text(const char *text) override;
  void message_hide() override {}
  void error_show(const char *line1, const char *line2, const char *line3) override;
  void info_list_append(const char *) override {}
  void status_list_update() override {}
};

// Installs ui (not owned); null restores the headless one.
void set_ui(Ui *ui);

}  // namespace crossfix

extern "C" {

int do_message_show(const char *text);
int do_message_text(const char *text);
int do_message_hide(void);
int do_error_show(const char *line1, const char *line2, const char *line3);
int do_info_append(const char *text, int flag);
int crossfix_crossing_compare(const void *a, const void *b);
void do_status_list_update(void);
// True when the main list shows the crossing.
int do_crossing_listed(int icrossing);
void do_modelplot_label_update(void);
int crossfix_modelplot_plot(const char *sourcefile, int sourceline);
void do_view_picks_update(void);

// Contour drawing handlers for the project's plot slots: they append to
// crfx.crfx_contour_current.
void crossfix_plot(double x, double y, int ipen);
void crossfix_newpen(int icolor);
void crossfix_setline(int linewidth);
void crossfix_justify_string(double height, char *string, double *s);
void crossfix_plot_string(double x, double y, double hgt, double angle, char *label);

int crossfix_init_globals(void);
int crossfix_set_colors(int ncolors, const unsigned int *pixels);
int crossfix_set_borders(const int *cont_borders, const int *corr_borders, const int *zcorr_borders);
int crossfix_set_graphics(void *cont_xgid, void *corr_xgid, void *zcorr_xgid);

int crossfix_import_data(const char *path, int format);
int crossfix_import_file(const char *path, int format, int firstfile);
int crossfix_import_reference(const char *path);
int crossfix_bin_bathymetry(double altitude, int beams_bath, const char *beamflag, const double *bath,
                            const double *bathacrosstrack, const double *bathalongtrack, int bin_beams_bath,
                            double bin_pseudobeamwidth, double bin_swathwidth, char *bin_beamflag, double *bin_bath,
                            double *bin_bathacrosstrack, double *bin_bathalongtrack);

// Crossing analysis: loading, misfit, ties and the automatic pickers.
int crossfix_crossing_load(void);
int crossfix_crossing_unload(void);
int crossfix_crossing_replot(void);
int crossfix_naverr_snavpoints(int ix, int iy);
int crossfix_get_misfit(void);
int crossfix_get_misfitxy(void);
void crossfix_naverr_scale(void);
int crossfix_naverr_specific(int new_crossing, int new_tie);
int crossfix_naverr_next(void);
int crossfix_naverr_previous(void);
int crossfix_naverr_nextunset(void);
int crossfix_naverr_selecttie(void);
int crossfix_naverr_addtie(void);
int crossfix_naverr_save(void);
int crossfix_naverr_resettie(void);
int crossfix_naverr_checkoksettie(void);
int crossfix_naverr_deletetie(void);
int crossfix_deletetie(int icrossing, int jtie, int delete_status);
int crossfix_naverr_skip(void);
int crossfix_naverr_unset(void);
int crossfix_set_tie_xy(void);
int crossfix_set_tie_z(void);
int crossfix_set_tie_xyz(void);
int crossfix_autopick(int do_vertical);
int crossfix_autosetsvsvertical(void);
int crossfix_zerozoffsets(void);

// The solution out: adjusted navigation files and the adjusted grid.
int crossfix_applynav(void);
int crossfix_updategrid(void);

// The program's command line and project creation and opening.
int crossfix_init(int argc, char **argv);
int crossfix_file_new(const char *projectname);
int crossfix_file_open(const char *projectname);

int crossfix_findcrossings(void);
int crossfix_findcrossingsfile(int ifile);
int crossfix_addcrossing(int ifile1, int isection1, int ifile2, int isection2);
int crossfix_sections_intersect(int crossing_id);
int crossfix_poornav_file(void);
int crossfix_goodnav_file(void);
int crossfix_fixednav_file(void);
int crossfix_fixedxynav_file(void);
int crossfix_fixedznav_file(void);

}  // extern "C"

#endif
