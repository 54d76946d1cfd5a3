// Navigation-adjustment projects: the records, the home file and the
// crossing overlap geometry. C++ only (the arrays are std::vector); the
// functions keep C linkage and the verbose-first, error-last convention.
#ifndef CROSSFIX_CROSSFIX_IO_H
#define CROSSFIX_CROSSFIX_IO_H

#include <cstdio>
#include <string>
#include <vector>

#include "geomkit.h"

// Describes a navigation-adjustment project as one crfx_project tree and declares the calls that
// work on it. The project owns files, a file owns its sections and a section holds up to
// CRFX_SNAV_NUM nav points; crossings name two sections by number and carry the ties between them.
// A project record is filled by crossfix_new_project or crossfix_read_project before the section
// and crossing calls use it. crossfix_section_load hands back two swath handles for the translate,
// contour and triangle calls, and crossfix_section_unload takes both back.
#define CRFX_SNAV_NUM 11
#define CRFX_NTIE_MAX 11
#define CRFX_MASK_DIM 25
// Growth step of the record arrays: when 10 slots are full, an eleventh section takes the array to
// 20.
#define CRFX_ALLOC_NUM 10
#define CRFX_TEXT 1024

// Home file version written.
#define CRFX_FILE_VERSION_MAJOR 3
#define CRFX_FILE_VERSION_MINOR 9

// Numbering starts at 1, so a zeroed status matches none of these.
enum crfx_file_status {
  CRFX_FILE_POORNAV = 1,
  CRFX_FILE_GOODNAV = 2,
  CRFX_FILE_FIXED = 3,
  CRFX_FILE_FIXEDXY = 4,
  CRFX_FILE_FIXEDZ = 5
};
enum crfx_crossing_status { CRFX_CROSSING_UNSET = 0, CRFX_CROSSING_SET = 1, CRFX_CROSSING_SKIP = 2 };
// These are separate codes, not bits to combine: CRFX_TIE_XY | CRFX_TIE_Z gives 3, which is
// CRFX_TIE_Z and not CRFX_TIE_XYZ.
enum crfx_tie_mode { CRFX_TIE_NONE = 0, CRFX_TIE_XYZ = 1, CRFX_TIE_XY = 2, CRFX_TIE_Z = 3 };
enum crfx_model_status { CRFX_MODEL_NONE = 0, CRFX_MODEL_OUTOFDATE = 1, CRFX_MODEL_CURRENT = 2 };

struct crfx_plot_functions {
  qz_contour_plot_f plot;
  qz_contour_newpen_f newpen;
  qz_contour_setline_f setline;
  qz_contour_justify_f justify_string;
  qz_contour_plot_string_f plot_string;
};

// Stored by value in crfx_section, so a section has room for one global tie. Horizontal offsets
// are kept both plain and with an _m twin, which must change together; z has only the _m form.
struct crfx_globaltie {
  int status;
  int inversion_status;
  int snav;
  double offset_x, offset_y;
  double offset_x_m, offset_y_m, offset_z_m;
  double sigma_x, sigma_y, sigma_z;
  double inversion_offset_x, inversion_offset_y;
  double inversion_offset_x_m, inversion_offset_y_m, inversion_offset_z_m;
  double dx_m, dy_m, dz_m, sigma_m;
  double dr1, dr2, dr3, rsigma;
};

// The snav_ arrays run in parallel: entry i of each describes the same nav point, and num_snav may
// not exceed CRFX_SNAV_NUM.
struct crfx_section {
  int num_pings, num_beams;
  int global_start_ping;
  int global_start_snav;
  int continuity;
  double distance;
  double btime_d, etime_d;
  double lonmin, lonmax, latmin, latmax;
  double depthmin, depthmax;
  // A 25 by 25 mask flattened to 625 cells.
  int coverage[CRFX_MASK_DIM * CRFX_MASK_DIM];
  int num_snav;
  int snav_id[CRFX_SNAV_NUM];
  int snav_num_ties[CRFX_SNAV_NUM];
  int snav_invert_id[CRFX_SNAV_NUM];
  double snav_distance[CRFX_SNAV_NUM];
  double snav_time_d[CRFX_SNAV_NUM];
  double snav_lon[CRFX_SNAV_NUM];
  double snav_lat[CRFX_SNAV_NUM];
  double snav_sensordepth[CRFX_SNAV_NUM];
  double snav_lon_offset[CRFX_SNAV_NUM];
  double snav_lat_offset[CRFX_SNAV_NUM];
  double snav_z_offset[CRFX_SNAV_NUM];
  int show_in_modelplot;
  int modelplot_start_count;
  int contoured;
  crfx_globaltie globaltie;
};

struct crfx_file {
  int status;
  int id;
  int output_id;
  char path[CRFX_TEXT];
  char file[CRFX_TEXT];
  int format;
  double heading_bias_import, roll_bias_import;
  double heading_bias, roll_bias;
  int block;
  double block_offset_x, block_offset_y, block_offset_z;
  int show_in_modelplot;
  int num_snavs, num_pings, num_beams;
  // sections.size() is the capacity: grown by CRFX_ALLOC_NUM records,
  // exactly num_sections when a project is read.
  int num_sections, num_sections_alloc;
  // Loop to num_sections, not sections.size(), which counts spare records too. Growing the vector
  // may move it, so pointers to sections do not survive an addition.
  std::vector<crfx_section> sections;
};

// Joins two nav points, each kept with its number and time. Each sigmar value goes with the
// three-component sigmax vector of the same number.
struct crfx_tie {
  int status;
  int snav_1;
  double snav_1_time_d;
  int snav_2;
  double snav_2_time_d;
  double offset_x, offset_y;
  double offset_x_m, offset_y_m, offset_z_m;
  double sigmar1, sigmax1[3], sigmar2, sigmax2[3], sigmar3, sigmax3[3];
  int inversion_status;
  double inversion_offset_x, inversion_offset_y;
  double inversion_offset_x_m, inversion_offset_y_m, inversion_offset_z_m;
  double dx_m, dy_m, dz_m, sigma_m;
  double dr1, dr2, dr3, rsigma;
};

struct crfx_crossing {
  int status;
  int truecrossing;
  int overlap;
  int file_id_1, section_1, file_id_2, section_2;
  int num_ties;
  // Fixed room for 11 ties, so check num_ties against CRFX_NTIE_MAX before adding one.
  crfx_tie ties[CRFX_NTIE_MAX];
};

// Contains vectors, so it must not be cleared with memset; crossfix_project_reset empties it. A
// copied record shares the same logfp stream, which must be closed only once.
struct crfx_project {
  int open;
  char name[CRFX_TEXT];
  char path[CRFX_TEXT];
  char home[CRFX_TEXT];
  char datadir[CRFX_TEXT];
  char logfile[CRFX_TEXT];
  FILE *logfp;

  int num_files, num_files_alloc;
  std::vector<crfx_file> files;
  int num_surveys;
  int num_snavs, num_pings, num_beams;

  int num_crossings, num_crossings_alloc;
  int num_crossings_analyzed;
  int num_goodcrossings;
  int num_truecrossings;
  int num_truecrossings_analyzed;
  std::vector<crfx_crossing> crossings;
  int num_ties;

  double section_length;
  int section_soundings;
  int save_count;
  double lon_min, lon_max, lat_min, lat_max;
  // Separate factors because a degree of longitude shrinks towards the poles while a degree of
  // latitude stays nearly constant.
  double mtodeglon, mtodeglat;
  double cont_int, col_int, tick_int, label_int;
  int decimation;
  double precision;
  double smoothing;
  double zoffsetwidth;
  double triangle_scale;
  int inversion_status;
  int grid_status;
  int modelplot, modelplot_style, modelplot_uptodate;

  // Function addresses mean nothing outside the running process, so they cannot be restored from a
  // home file.
  qz_contour_plot_f plot;
  qz_contour_newpen_f newpen;
  qz_contour_setline_f setline;
  qz_contour_justify_f justify_string;
  qz_contour_plot_string_f plot_string;
};

extern "C" {

// Project life cycle.
int crossfix_new_project(int verbose, const char *projectpath, double section_length, int section_soundings,
                         double cont_int, double col_int, double tick_int, double label_int, int decimation,
                         double smoothing, double zoffsetwidth, crfx_project *project, int *error);
int crossfix_read_project(int verbose, const char *projectpath, crfx_project *project, int *error);
int crossfix_write_project(int verbose, crfx_project *project, int *error);
int crossfix_close_project(int verbose, crfx_project *project, int *error);
int crossfix_set_plot_functions(int verbose, crfx_project *project, qz_contour_plot_f plot,
                                qz_contour_newpen_f newpen, qz_contour_setline_f setline,
                                qz_contour_justify_f justify_string, qz_contour_plot_string_f plot_string,
                                int *error);

// Fills snav_sensordepth of every section nav point from the section files.
int crossfix_fix_section_sensordepth(int verbose, crfx_project *project, int *error);

// Loaded sections: the raw swath as recorded and the contour swath with
// the file's biases applied; triangles cached beside the section file.
int crossfix_section_load(int verbose, crfx_project *project, int file_id, int section_id, void **swathraw_ptr,
                          void **swath_ptr, int num_pings, int *error);
int crossfix_section_unload(int verbose, void **swathraw_ptr, void **swath_ptr, int *error);
int crossfix_section_translate(int verbose, crfx_project *project, int file_id, void *swathraw, void *swath,
                               double zoffset, int *error);
// With the crossfix_plot family in the project's slots, output goes to crfx.crfx_contour_current,
// so point that at the wanted list first.
int crossfix_section_contour(int verbose, crfx_project *project, int fileid, int sectionid, void *swath,
                             void *contour, int *error);
int crossfix_read_triangles(int verbose, crfx_project *project, int file_id, int section_id, void *swath,
                            int *error);
int crossfix_write_triangles(int verbose, crfx_project *project, int file_id, int section_id, void *swath,
                             int *error);

// Crossing overlap geometry.
int crossfix_crossing_overlap(int verbose, crfx_project *project, int crossing_id, int *error);
// The offsets are arguments, so a trial shift can be examined without first storing it in a tie.
int crossfix_crossing_overlapbounds(int verbose, crfx_project *project, int crossing_id, double offset_x,
                                    double offset_y, double *lonmin, double *lonmax, double *latmin,
                                    double *latmax, int *error);
int crossfix_crossing_focuspoint(int verbose, crfx_project *project, int crossing_id, double offset_x,
                                 double offset_y, double *lon_focus, double *lat_focus, int *error);

}  // extern "C"

// Beam values lie in separate vectors, so one beam index must be used across all four.
struct crfx_ping_raw {
  int time_i[7];
  double time_d;
  double navlon, navlat;
  double heading;
  double draft;
  double beams_bath;
  std::vector<char> beamflag;
  std::vector<double> bath, bathacrosstrack, bathalongtrack;
};

struct crfx_section_raw {
  int npings;
  int npings_max;
  int beams_bath;
  std::vector<crfx_ping_raw> pings;
};

// A segment takes two records: command 3 to its start, then command 2 to its end.
struct crfx_contour_vector {
  int command;  // 0 set colour, 2 draw to, 3 move to
  int color;
  double x, y;
};

// Order matters: a draw starts where the previous record left the pen, and a colour holds until
// the next command 0.
struct crfx_contour_vectors {
  int nvector, nvector_alloc;
  std::vector<crfx_contour_vector> vectors;
};

// Name of a section's swath file, its triangle cache and a file's
// navigation in the data directory.
std::string crossfix_section_path(const crfx_project &project, int file_id, int section_id);
// Declared outside the extern "C" block because it returns a std::string, which C cannot
// represent.
std::string crossfix_nav_path(const crfx_project &project, int file_id);

// A closed, empty project record (open 0, name "None").
void crossfix_project_reset(crfx_project &project);

#endif
