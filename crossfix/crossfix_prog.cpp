// Program state, the headless user-interface services, the crossing search
// and the file navigation status.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ctime>
#include <unordered_set>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "crossfix_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_esf.h"
#include "sonarcore/qz_status.h"

// Keeps the one global state and the services that work on it. Start-up sets the defaults, after
// which the window side hands over colours, borders and graphics contexts. While contouring runs,
// callbacks append strokes to whichever list is current, and the plot later replays them. The
// crossing search reduces sections to covered cells, tests them pair by pair, appends what is new,
// then sorts and rates the whole list. Messages pass through a replaceable user interface, and
// running out of memory in the search or the recording becomes an error code.
crfx_state crfx{};

namespace crossfix {

namespace {
HeadlessUi g_headless;
// Starts on the headless version and is never null, so the services below call it unchecked.
Ui *g_ui = &g_headless;
}  // namespace

// Null returns to the headless interface. The object stays the caller's and must outlive its use
// here.
void set_ui(Ui *ui) { g_ui = ui != nullptr ? ui : &g_headless; }

void HeadlessUi::message_show(const char *text) {
  if (crfx.crfx_verbose > 0) std::fprintf(stderr, "%s\n", text);
}
void HeadlessUi::message_text(const char *text) {
  if (crfx.crfx_verbose > 0) std::fprintf(stderr, "%s\n", text);
}
// Printed whatever the verbosity, unlike the two message calls above.
void HeadlessUi::error_show(const char *line1, const char *line2, const char *line3) {
  std::fprintf(stderr, "%s\n%s\n%s\n", line1, line2, line3);
}

}  // namespace crossfix

extern "C" int do_message_show(const char *text) {
  crossfix::g_ui->message_show(text);
  return 1;
}
extern "C" int do_message_text(const char *text) {
  crossfix::g_ui->message_text(text);
  return 1;
}
extern "C" int do_message_hide(void) {
  crossfix::g_ui->message_hide();
  return 1;
}
extern "C" int do_error_show(const char *line1, const char *line2, const char *line3) {
  crossfix::g_ui->error_show(line1, line2, line3);
  return 1;
}

// Text goes to the project log if one is open and to stderr when verbose. A nonzero flag also
// sends it to the interface's list, followed by a line naming user, host and time.
extern "C" int do_info_append(const char *text, int flag) {
  FILE *log = crfx.project.logfp;
  if (log != nullptr) std::fputs(text, log);
  if (crfx.crfx_verbose > 0) std::fputs(text, stderr);
  if (flag) {
    crossfix::g_ui->info_list_append(text);
    const char *user = std::getenv("USER");
    if (user == nullptr) user = std::getenv("LOGNAME");
    if (user == nullptr) user = "unknown";
    // The preset text stands if gethostname fails.
    char host[256] = "unknown";
    gethostname(host, sizeof(host) - 1);
    // A host name that had to be cut may come back without its terminator, so one is forced.
    host[sizeof(host) - 1] = '\0';
    const time_t now = std::time(nullptr);
    char date[64] = "";
    struct tm local;
    if (localtime_r(&now, &local) != nullptr) std::strftime(date, sizeof(date), "%a %b %e %H:%M:%S %Y", &local);
    char line[512];
    std::snprintf(line, sizeof(line), " > User <%s> on cpu <%s> at <%s>\n", user, host, date);
    crossfix::g_ui->info_list_append(line);
    if (log != nullptr) std::fputs(line, log);
    // Not tied to verbosity: the user line reaches stderr even when the text before it did not.
    std::fputs(line, stderr);
  }
  return 1;
}

// Sorts by the later of the two sections, then by the first, then the second, so crossings with
// newly added files gather at the end. File 2 section 5 with file 3 section 1 has keys 2005 and
// 3001 and follows a pair whose larger key is 2009. Keys are distinct while section numbers stay
// below 1000.
extern "C" int crossfix_crossing_compare(const void *a_v, const void *b_v) {
  const auto *a = static_cast<const crfx_crossing *>(a_v);
  const auto *b = static_cast<const crfx_crossing *>(b_v);
  const int a1 = a->file_id_1 * 1000 + a->section_1, a2 = a->file_id_2 * 1000 + a->section_2;
  const int b1 = b->file_id_1 * 1000 + b->section_1, b2 = b->file_id_2 * 1000 + b->section_2;
  const int amax = std::max(a1, a2), bmax = std::max(b1, b2);
  if (amax != bmax) return amax < bmax ? -1 : 1;
  if (a1 != b1) return a1 < b1 ? -1 : 1;
  if (a2 != b2) return a2 < b2 ? -1 : 1;
  return 0;
}

extern "C" void do_status_list_update(void) { crossfix::g_ui->status_list_update(); }
extern "C" void do_modelplot_label_update(void) {
  if (crossfix::g_ui->modelplot_shown()) crossfix::g_ui->modelplot_label_update();
}
extern "C" int crossfix_modelplot_plot(const char *, int) {
  // Plots just when there is a model, the window is shown and something has changed. Code that
  // alters the crossings sets modelplot_uptodate to 0 to ask for a new plot.
  crfx_project &p = crfx.project;
  if (p.open && p.inversion_status != CRFX_MODEL_NONE && crossfix::g_ui->modelplot_shown() &&
      p.modelplot_uptodate == 0) {
    crossfix::g_ui->modelplot_plot();
    p.modelplot_uptodate = 1;
  }
  return 1;
}
extern "C" void do_view_picks_update(void) {
  if (crossfix::g_ui->view_open()) crossfix::g_ui->view_picks_update();
}

namespace crossfix {
// Writes the project and reports failure to the user itself, so callers need not show anything.
bool save_project() {
  crfx_project &p = crfx.project;
  int error = 0;
  if (crossfix_write_project(crfx.crfx_verbose, &p, &error) == QZ_SUCCESS) {
    p.save_count = 0;
    return true;
  }
  // The count is kept at 1 or more after a failure, so that 0 is not mistaken for a completed
  // save.
  if (p.save_count == 0) p.save_count = 1;
  do_error_show("Unable to save the project:", p.home, "the earlier files are kept.");
  return false;
}
bool modelplot_shown() { return g_ui->modelplot_shown(); }
bool view_open() { return g_ui->view_open(); }
}  // namespace crossfix

// Two filters in turn: the list type judges the crossing's quality, then the view mode judges
// which surveys, files or section it belongs to. Both must pass.
extern "C" int do_crossing_listed(int icrossing) {
  const crfx_project &p = crfx.project;
  if (icrossing < 0 || icrossing >= p.num_crossings) return 0;
  const crfx_crossing &c = p.crossings[icrossing];
  // The selected crossing skips the first filter, so it doesn't vanish for having a small overlap
  // or no ties; the view mode still applies to it.
  if (icrossing != crfx.crfx_crossing_select) {
    switch (crfx.crfx_view_list) {
      case 4: break;
      case 5: if (c.overlap < 10) return 0; break;
      case 6: if (c.overlap < 25) return 0; break;
      case 7: if (c.overlap < 50) return 0; break;
      case 8: if (c.truecrossing != 1) return 0; break;
      case 9:
      case 10: if (c.num_ties < 1) return 0; break;
      // The remaining list types do not show crossings, apart from the selected one.
      default: return 0;
    }
  }
  // File ids double as indices into the file array here.
  const int b1 = p.files[c.file_id_1].block, b2 = p.files[c.file_id_2].block;
  const int sv = crfx.crfx_survey_select, fs = crfx.crfx_file_select, ss = crfx.crfx_section_select;
  switch (crfx.crfx_view_mode) {
    case 0: return 1;
    // Modes 1 and 4 want both sides in the selection, modes 2 and 5 accept either side.
    case 1: return b1 == sv && b2 == sv;
    case 2: return b1 == sv || b2 == sv;
    // The order counts: the first file must be in the first survey and the second file in the
    // second.
    case 3: return b1 == crfx.crfx_survey_select1 && b2 == crfx.crfx_survey_select2;
    case 4: return c.file_id_1 == fs && c.file_id_2 == fs;
    case 5: return c.file_id_1 == fs || c.file_id_2 == fs;
    case 6: return (c.file_id_1 == fs && c.section_1 == ss) || (c.file_id_2 == fs && c.section_2 == ss);
    default: return 0;
  }
}

namespace {

// A failed growth drops the list's capacity to 0: nothing more is
// recorded until the list is emptied and contoured again.
void append_vector(int command, int color, double x, double y) {
  crfx_contour_vectors *list = crfx.crfx_contour_current;
  if (list == nullptr) return;
  // Room is added 1000 entries at a time: the 1001st stroke finds nvector at 1000 and raises the
  // capacity to 2000.
  if (list->nvector >= list->nvector_alloc) {
    // After a failed growth the capacity is 0 but the vectors held stay.
    const int base = std::max(list->nvector_alloc, list->nvector);
    // Tested before adding, so the capacity cannot pass the limit.
    if (base > crossfix::contour_capacity_limit - 1000) {
      list->nvector_alloc = 0;
      return;
    }
    try {
      list->vectors.resize(static_cast<size_t>(base) + 1000);
    } catch (const std::bad_alloc &) {
      list->nvector_alloc = 0;
      return;
    }
    // Raised after the resize has succeeded, so the capacity never claims entries that don't
    // exist.
    list->nvector_alloc = base + 1000;
  }
  if (list->nvector >= list->nvector_alloc) return;
  list->vectors[list->nvector++] = crfx_contour_vector{command, color, x, y};
}

}  // namespace

namespace crossfix {
// With this value growth stops once the capacity in use is above 99,999,000. It isn't const, so
// other code can lower it.
int contour_capacity_limit = 100000000;
}  // namespace crossfix

// The contouring library calls these from C: nothing may escape them.
extern "C" void crossfix_plot(double x, double y, int ipen) {
  // 3 moves and 2 draws, which are the codes draw_contours replays; other pen values are ignored.
  if (ipen != 2 && ipen != 3) return;
  try {
    append_vector(ipen, 0, x, y);
  } catch (...) {
    crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  }
}

// Colour i of the contouring routine is entry 7 + 8 i of the pixel table.
extern "C" void crossfix_newpen(int icolor) {
  try {
    // Colour 3 is entry 31. An index outside the table gives pixel 0.
    const long index = 7L + 8L * icolor;
    const unsigned int pixel = index >= 0 && index < CRFX_NUM_COLORS ? crfx.crfx_pixel_values[index] : 0u;
    // Command 0 marks a colour change. The pixel is stored as int and turned back to unsigned when
    // replayed.
    append_vector(0, static_cast<int>(pixel), 0.0, 0.0);
  } catch (...) {
    crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  }
}

// Line styles are accepted but have no effect on the recorded strokes.
extern "C" void crossfix_setline(int) {}

// Estimates a label's extent without a font; s must have room for four values. "100" at height 2
// gives 0 for the start, 1.11 for the middle and 2.22 for the end. A null string has no width.
extern "C" void crossfix_justify_string(double height, char *string, double *s) {
  const double n = string != nullptr ? static_cast<double>(std::strlen(string)) : 0.0;
  s[0] = 0.0;
  s[1] = 0.185 * height * n;
  s[2] = 0.37 * height * n;
  s[3] = 0.37 * height * n;
}

// Label text isn't recorded, so contour labels leave no characters on the map.
extern "C" void crossfix_plot_string(double, double, double, double, char *) {}

// Brings the whole state back to its start-up values, and can be called again later. Verbosity is
// left alone; the graphics contexts are dropped and have to be set again.
extern "C" int crossfix_init_globals(void) try {
  const int verbose = crfx.crfx_verbose;
  // An open project is closed first, because the reset below would otherwise wipe its record while
  // it is still in use.
  if (crfx.project.open) {
    int error = 0;
    crossfix_close_project(verbose, &crfx.project, &error);
  }
  // The stroke counts are zeroed further down; vectors and counts have to be emptied together.
  crfx.crfx_contour1.vectors.clear();
  crfx.crfx_contour2.vectors.clear();
  crfx_state &s = crfx;
  s.crfx_error = QZ_ERROR_NONE;
  crossfix_project_reset(s.project);
  s.project.section_length = 0.14;
  s.project.section_soundings = 100000;
  s.project.decimation = 1;
  s.project.cont_int = 1.0;
  s.project.col_int = 5.0;
  s.project.tick_int = 5.0;
  s.project.label_int = 100000.0;
  s.project.precision = 0.1;
  s.project.smoothing = 3.0;
  s.project.zoffsetwidth = 5.0;
  s.project.triangle_scale = 0.0;
  s.project.inversion_status = 0;
  s.project.grid_status = 0;
  s.project.modelplot = s.project.modelplot_style = 0;

  s.crfx_bin_swathwidth = 160.0;
  s.crfx_bin_pseudobeamwidth = 1.0;
  s.crfx_bin_beams_bath = 161;

  s.crfx_view_list = 2;
  s.crfx_view_mode = 0;
  s.crfx_survey_select = s.crfx_survey_select1 = s.crfx_survey_select2 = CRFX_SELECT_NONE;
  s.crfx_file_select = s.crfx_section_select = s.crfx_crossing_select = s.crfx_tie_select = CRFX_SELECT_NONE;
  s.crfx_current_crossing = s.crfx_current_tie = CRFX_SELECT_NONE;
  s.crfx_naverr_load = s.crfx_naverr_mode = 0;
  s.crfx_file_id_1 = s.crfx_section_1 = s.crfx_file_id_2 = s.crfx_section_2 = CRFX_SELECT_NONE;
  s.crfx_snav_1 = s.crfx_snav_2 = CRFX_SELECT_NONE;
  s.crfx_snav_1_time_d = s.crfx_snav_1_lon = s.crfx_snav_1_lat = 0.0;
  s.crfx_snav_2_time_d = s.crfx_snav_2_lon = s.crfx_snav_2_lat = 0.0;
  s.crfx_working_offset_x = s.crfx_working_offset_y = s.crfx_working_offset_z = 0.0;
  s.crfx_inversion_offset_x = s.crfx_inversion_offset_y = s.crfx_inversion_offset_z = 0.0;
  s.crfx_mtodeglon = s.crfx_mtodeglat = 0.0;
  s.crfx_plot_lon_min = s.crfx_plot_lon_max = s.crfx_plot_lat_min = s.crfx_plot_lat_max = 0.0;
  s.crfx_crossing_lon_min = s.crfx_crossing_lon_max = s.crfx_crossing_lat_min = s.crfx_crossing_lat_max = 0.0;
  s.crfx_swathraw1 = s.crfx_swathraw2 = s.crfx_swath1 = s.crfx_swath2 = nullptr;
  s.crfx_contour1.nvector = s.crfx_contour1.nvector_alloc = 0;
  s.crfx_contour2.nvector = s.crfx_contour2.nvector_alloc = 0;
  s.crfx_contour_current = nullptr;
  s.crfx_misfit_center = 1;
  s.crfx_misfit_nthreshold = 103;
  s.crfx_misfit_best = 0.0;
  s.crfx_misfit_best_n = 0;
  // Matches the 80 colour levels the misfit plot uses.
  s.crfx_misfit_nlevels = 80;
  s.crfx_misfit_npositive = 0;
  s.crfx_depthgrid_nx = s.crfx_depthgrid_ny = 0;
  s.crfx_misfit_nx = s.crfx_misfit_ny = s.crfx_misfit_nz = s.crfx_misfit_ncells = 0;
  s.crfx_depthgrid_1.clear();
  s.crfx_depthgrid_2.clear();
  s.crfx_depthgrid_n1.clear();
  s.crfx_depthgrid_n2.clear();
  s.crfx_misfit_grid.clear();
  s.crfx_misfit_grid_n.clear();
  s.crfx_misfit_sorted.clear();
  s.crfx_plot_xscale = s.crfx_plot_yscale = s.crfx_corr_xscale = s.crfx_corr_yscale = 0.0;
  s.crfx_zcorr_xscale = s.crfx_zcorr_yscale = s.crfx_zcorr_min = s.crfx_zcorr_max = 0.0;
  s.crfx_overlap_lon_min = s.crfx_overlap_lon_max = s.crfx_overlap_lat_min = s.crfx_overlap_lat_max = 0.0;
  s.crfx_previous_offset_x = s.crfx_previous_offset_y = 0.0;
  s.crfx_tie_changed = 0;
  s.crfx_save_frequency = 10;
  s.crfx_reset_crossings = 0;
  s.crfx_ncolors = 0;
  // Indices into the pixel table. The -D option swaps these two.
  s.crfx_color_foreground = 1;
  s.crfx_color_background = 0;
  s.crfx_cont_xgid = s.crfx_corr_xgid = s.crfx_zcorr_xgid = nullptr;

  // The user's defaults are read, then the fixed controls win: sections
  // must never lose pings to a user's bounds or time window.
  const int status = qz_defaults(verbose, &s.crfx_format, &s.crfx_pings, &s.crfx_lonflip, s.crfx_bounds,
                                 s.crfx_btime_i, s.crfx_etime_i, &s.crfx_speedmin, &s.crfx_timegap);
  constexpr int btime[7] = {1962, 2, 21, 10, 30, 0, 0}, etime[7] = {2062, 2, 21, 10, 30, 0, 0};
  // From here the values just read are replaced. The format is the one that keeps what the user's
  // defaults gave.
  s.crfx_pings = 1;
  s.crfx_lonflip = 0;
  s.crfx_bounds[0] = -360.0;
  s.crfx_bounds[1] = 360.0;
  s.crfx_bounds[2] = -90.0;
  s.crfx_bounds[3] = 90.0;
  std::copy(btime, btime + 7, s.crfx_btime_i);
  std::copy(etime, etime + 7, s.crfx_etime_i);
  s.crfx_speedmin = 0.0;
  s.crfx_timegap = 1000000000.0;
  // The result of reading the defaults, even though most of those values have been replaced.
  return status;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return QZ_FAILURE;
}

// Copies at most CRFX_NUM_COLORS pixels, so pixels must hold that many or ncolors entries,
// whichever is fewer. Entries past the count keep their earlier values.
extern "C" int crossfix_set_colors(int ncolors, const unsigned int *pixels) {
  crfx.crfx_ncolors = std::clamp(ncolors, 0, CRFX_NUM_COLORS);
  for (int i = 0; i < crfx.crfx_ncolors; ++i) crfx.crfx_pixel_values[i] = pixels[i];
  return 1;
}

// Each array holds four ints in the order left, right, top, bottom, as the plot reads them.
extern "C" int crossfix_set_borders(const int *cont_borders, const int *corr_borders, const int *zcorr_borders) {
  std::copy(cont_borders, cont_borders + 4, crfx.crfx_cont_borders);
  std::copy(corr_borders, corr_borders + 4, crfx.crfx_corr_borders);
  std::copy(zcorr_borders, zcorr_borders + 4, crfx.crfx_zcorr_borders);
  return 1;
}

// The pointers are kept, not what they point to. Null is allowed: the default sink then draws
// nothing for that panel.
extern "C" int crossfix_set_graphics(void *cont_xgid, void *corr_xgid, void *zcorr_xgid) {
  crfx.crfx_cont_xgid = cont_xgid;
  crfx.crfx_corr_xgid = corr_xgid;
  crfx.crfx_zcorr_xgid = zcorr_xgid;
  return 1;
}

// ------------------------------------------------------------ crossings

namespace {

// A section as the search sees it: bounds shifted by its middle nav
// point's offsets and its covered cells.
struct Placed {
  double lonmin, lonmax, latmin, latmax;
  // Width and height of one mask cell, in degrees.
  double dx, dy;
  std::vector<int> cells;  // i + 25 j of the covered cells
};

Placed place(const crfx_section &s) {
  Placed p;
  // One offset, the middle nav point's, moves the whole section. A section without nav points
  // isn't moved.
  const int m = s.num_snav / 2;
  const double ox = s.num_snav > 0 ? s.snav_lon_offset[m] : 0.0, oy = s.num_snav > 0 ? s.snav_lat_offset[m] : 0.0;
  p.lonmin = s.lonmin + ox;
  p.lonmax = s.lonmax + ox;
  p.latmin = s.latmin + oy;
  p.latmax = s.latmax + oy;
  // The masks were filled with cells of a 25th of the bounds.
  p.dx = (s.lonmax - s.lonmin) / CRFX_MASK_DIM;
  // Taken from the unshifted bounds, which gives the same size, as a shift moves both ends alike.
  p.dy = (s.latmax - s.latmin) / CRFX_MASK_DIM;
  for (int k = 0; k < CRFX_MASK_DIM * CRFX_MASK_DIM; ++k)
    if (s.coverage[k] == 1) p.cells.push_back(k);
  return p;
}

// Sections either side of 180 are compared with b a turn over, beside a.
bool cells_cross(const Placed &a, const Placed &b) {
  const double mb = 0.5 * (b.lonmin + b.lonmax);
  // A whole number of turns, or none. With a centred on 179.5 and b on -179.5, b is moved by 360
  // to 180.5, so the two are one degree apart.
  const double turn = crossfix::lon_beside(mb, 0.5 * (a.lonmin + a.lonmax)) - mb;
  const double blonmin = b.lonmin + turn, blonmax = b.lonmax + turn;
  // A cheap test of the outer boxes first, as the loops below may compare up to 625 * 625 cells.
  // Boxes that merely share an edge do not overlap.
  if (!(blonmax > a.lonmin && a.lonmax > blonmin && b.latmax > a.latmin && a.latmax > b.latmin)) return false;
  for (int ka : a.cells) {
    // Undoes the cell numbering: cell 53 is column 3, row 2.
    const int ia = ka % CRFX_MASK_DIM, ja = ka / CRFX_MASK_DIM;
    const double aw = a.lonmin + ia * a.dx, ae = a.lonmin + (ia + 1) * a.dx;
    const double as = a.latmin + ja * a.dy, an = a.latmin + (ja + 1) * a.dy;
    for (int kb : b.cells) {
      const int ib = kb % CRFX_MASK_DIM, jb = kb / CRFX_MASK_DIM;
      const double bw = blonmin + ib * b.dx, be = blonmin + (ib + 1) * b.dx;
      const double bs = b.latmin + jb * b.dy, bn = b.latmin + (jb + 1) * b.dy;
      // One overlapping pair of cells is enough, so the search ends at the first.
      if (be > aw && bw < ae && bn > as && bs < an) return true;
    }
  }
  return false;
}

// One number for a pair of sections, the same whichever comes first. Each side becomes file *
// 65536 + section: file 2 section 5 is 131077 and file 1 section 3 is 65539, and the smaller goes
// in the upper half. Keys stay distinct while file ids and sections fit in 16 bits.
uint64_t pair_key(int f1, int s1, int f2, int s2) {
  uint64_t a = (static_cast<uint64_t>(static_cast<uint32_t>(f1)) << 16) | static_cast<uint16_t>(s1);
  uint64_t b = (static_cast<uint64_t>(static_cast<uint32_t>(f2)) << 16) | static_cast<uint16_t>(s2);
  if (a > b) std::swap(a, b);
  return (a << 32) ^ b;
}

using PairSet = std::unordered_set<uint64_t>;

PairSet existing_pairs(const crfx_project &p) {
  PairSet set;
  // Leaves room for new pairs, so that the set seldom has to rehash during the search.
  set.reserve(static_cast<size_t>(p.num_crossings) * 2 + 16);
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    set.insert(pair_key(c.file_id_1, c.section_1, c.file_id_2, c.section_2));
  }
  return set;
}

// Appends a new crossing, growing the array by CRFX_ALLOC_NUM; false when
// it cannot grow.
bool append_crossing(crfx_project &p, int f1, int s1, int f2, int s2) {
  if (p.num_crossings >= p.num_crossings_alloc) {
    try {
      p.crossings.resize(static_cast<size_t>(p.num_crossings_alloc) + CRFX_ALLOC_NUM);
    } catch (const std::bad_alloc &) {
      crfx.crfx_error = QZ_ERROR_NO_MEMORY;
      return false;
    }
    // Raised after the resize, so a failed one leaves list and capacity as they were.
    p.num_crossings_alloc += CRFX_ALLOC_NUM;
  }
  // Taken after the resize, which may move the array and leave an earlier reference dangling.
  crfx_crossing &c = p.crossings[p.num_crossings];
  // Starts from a blank record, so nothing the slot held before carries over.
  c = crfx_crossing{};
  c.status = CRFX_CROSSING_UNSET;
  c.file_id_1 = f1;
  c.section_1 = s1;
  c.file_id_2 = f2;
  c.section_2 = s2;
  p.num_crossings++;
  return true;
}

// Every section of files 0 to last, placed once for the whole search.
std::vector<std::vector<Placed>> place_all(const crfx_project &p, int last) {
  std::vector<std::vector<Placed>> placed(last + 1);
  for (int j = 0; j <= last; ++j) {
    placed[j].reserve(p.files[j].num_sections);
    for (int t = 0; t < p.files[j].num_sections; ++t) placed[j].push_back(place(p.files[j].sections[t]));
  }
  return placed;
}

// Compares one file's sections with those of the files before it and with its own earlier
// sections. Run over all files in turn, this meets every pair once. placed must cover files 0 to
// ifile, and pairs must hold the crossings already listed.
int findcrossingsfile(int ifile, PairSet &pairs, const std::vector<std::vector<Placed>> &placed) {
  crfx_project &p = crfx.project;
  if (!p.open || p.num_files <= 0 || ifile < 0 || ifile >= p.num_files) return 1;
  int status = 1;
  crfx_file &file1 = p.files[ifile];
  for (int s = 0; s < file1.num_sections; ++s) {
    const crfx_section &section1 = file1.sections[s];
    const Placed &one = placed[ifile][s];
    for (int j = 0; j <= ifile; ++j) {
      const crfx_file &file2 = p.files[j];
      // Within the file itself the loop stops before s, so a section is never compared with
      // itself.
      const int tend = j < ifile ? file2.num_sections : s;
      for (int t = 0; t < tend; ++t) {
        // A section that continues the one before it touches it by nature, so the two are not
        // counted as a crossing.
        if (section1.continuity == 1 && j == ifile && t == s - 1) continue;
        // The same rule across a file boundary: the first section here may continue the last
        // section of the previous file.
        if (section1.continuity == 1 && j == ifile - 1 && s == 0 && t == file2.num_sections - 1) continue;
        if (!cells_cross(one, placed[j][t])) continue;
        const uint64_t key = pair_key(file2.id, t, file1.id, s);
        // A crossing already in the list is kept as it is, with its ties and status.
        if (pairs.count(key) != 0) continue;
        if (!append_crossing(p, file2.id, t, file1.id, s)) {
          crfx.crfx_error = QZ_ERROR_NO_MEMORY;
          // Crossings appended before the failure stay in the list.
          return 0;
        }
        pairs.insert(key);
        std::fprintf(stderr, "added crossing: %d  %4d %4d   %4d %4d\n", p.num_crossings - 1, file2.id, t, file1.id,
                     s);
      }
    }
  }
  return status;
}

}  // namespace

// Appends new crossings for one file without sorting the list or computing overlaps;
// crossfix_findcrossings does both. An index out of range counts as nothing to do and returns 1.
extern "C" int crossfix_findcrossingsfile(int ifile) try {
  const crfx_project &p = crfx.project;
  if (!p.open || p.num_files <= 0 || ifile < 0 || ifile >= p.num_files) return 1;
  PairSet pairs = existing_pairs(p);
  return findcrossingsfile(ifile, pairs, place_all(p, ifile));
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

extern "C" int crossfix_findcrossings(void) try {
  crfx_project &p = crfx.project;
  int status = 1;
  do_message_show("Checking for crossings...");
  if (p.open && p.num_files > 0) {
    // Known pairs and placed sections are prepared once and shared by all files, rather than
    // rebuilt for each.
    PairSet pairs = existing_pairs(p);
    const auto placed = place_all(p, p.num_files - 1);
    for (int i = 0; i < p.num_files; ++i) {
      char text[128];
      std::snprintf(text, sizeof(text), "Checking for crossings with file %d of %d...", i, p.num_files);
      do_message_text(text);
      status = findcrossingsfile(i, pairs, placed);
    }
  }
  do_message_text("Sorting crossings....");
  // Sorting comes before the overlaps, which are worked out by index into the list.
  if (p.num_crossings >= 2)
    qz_mergesort(p.crossings.data(), p.num_crossings, sizeof(crfx_crossing), crossfix_crossing_compare);
  do_message_text("Calculating crossing overlaps...");
  // The tallies are rebuilt from the list, so they are right for old and new crossings alike.
  p.num_crossings_analyzed = p.num_goodcrossings = p.num_truecrossings = p.num_truecrossings_analyzed = 0;
  for (int i = 0; i < p.num_crossings; ++i) {
    crfx_crossing &c = p.crossings[i];
    int error = 0;
    crossfix_crossing_overlap(crfx.crfx_verbose, &p, i, &error);
    // An overlap of 25 is also what list type 6 of do_crossing_listed asks for.
    if (c.overlap >= 25) p.num_goodcrossings++;
    if (crossfix_sections_intersect(i)) {
      c.truecrossing = 1;
      p.num_truecrossings++;
      if (c.status != CRFX_CROSSING_UNSET) p.num_truecrossings_analyzed++;
    } else {
      c.truecrossing = 0;
    }
    if (c.status != CRFX_CROSSING_UNSET) p.num_crossings_analyzed++;
  }
  p.modelplot_uptodate = 0;
  do_message_hide();
  return status;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  // Also needed on failure, or the progress message would stay up.
  do_message_hide();
  return 0;
}

// Adds a crossing the user chose, without asking whether the sections overlap. Returns 1 also when
// there is nothing to add: a section with itself, an index out of range, or a pair already listed.
// 0 means memory ran out.
extern "C" int crossfix_addcrossing(int ifile1, int isection1, int ifile2, int isection2) try {
  crfx_project &p = crfx.project;
  if (ifile1 == ifile2 && isection1 == isection2) return 1;
  if (ifile1 < 0 || ifile1 >= p.num_files || ifile2 < 0 || ifile2 >= p.num_files) return 1;
  if (isection1 < 0 || isection1 >= p.files[ifile1].num_sections || isection2 < 0 ||
      isection2 >= p.files[ifile2].num_sections)
    return 1;
  // The key ignores order, so a pair listed the other way round is found as well.
  const uint64_t key = pair_key(ifile1, isection1, ifile2, isection2);
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    if (pair_key(c.file_id_1, c.section_1, c.file_id_2, c.section_2) == key) return 1;
  }
  // Stored with the lower file first, as the search does: file 4 section 2 with file 1 section 7
  // becomes 1, 7 and 4, 2.
  if (ifile1 > ifile2 || (ifile1 == ifile2 && isection1 > isection2)) {
    std::swap(ifile1, ifile2);
    std::swap(isection1, isection2);
  }
  if (!append_crossing(p, ifile1, isection1, ifile2, isection2)) return 0;
  // The new crossing is the last entry until the next full search sorts the list.
  crfx.crfx_crossing_select = p.num_crossings - 1;
  crfx.crfx_tie_select = CRFX_SELECT_NONE;
  std::fprintf(stderr, "added crossing: %d  %4d %4d   %4d %4d\n", p.num_crossings - 1, ifile1, isection1, ifile2,
               isection2);
  p.modelplot_uptodate = 0;
  return 1;
} catch (...) {
  crfx.crfx_error = QZ_ERROR_NO_MEMORY;
  return 0;
}

// Treats each section as the straight line from its first to its last nav point, offsets included,
// and tells whether the two lines meet. Bends between the ends are not seen.
extern "C" int crossfix_sections_intersect(int crossing_id) {
  const crfx_project &p = crfx.project;
  if (crossing_id < 0 || crossing_id >= p.num_crossings) return 0;
  const crfx_crossing &c = p.crossings[crossing_id];
  const crfx_section &a = p.files[c.file_id_1].sections[c.section_1];
  const crfx_section &b = p.files[c.file_id_2].sections[c.section_2];
  // Without a nav point the last index would be -1.
  if (a.num_snav < 1 || b.num_snav < 1) return 0;
  const int na = a.num_snav - 1, nb = b.num_snav - 1;
  const double p1x = a.snav_lon[0] + a.snav_lon_offset[0], p1y = a.snav_lat[0] + a.snav_lat_offset[0];
  // Ends either side of 180 are taken beside the first section's start.
  const auto beside = [p1x](double lon) { return crossfix::lon_beside(lon, p1x); };
  const double p2x = beside(a.snav_lon[na] + a.snav_lon_offset[na]), p2y = a.snav_lat[na] + a.snav_lat_offset[na];
  const double q1x = beside(b.snav_lon[0] + b.snav_lon_offset[0]), q1y = b.snav_lat[0] + b.snav_lat_offset[0];
  const double q2x = beside(b.snav_lon[nb] + b.snav_lon_offset[nb]), q2y = b.snav_lat[nb] + b.snav_lat_offset[nb];
  const double d1x = p2x - p1x, d1y = p2y - p1y, d2x = q2x - q1x, d2y = q2y - q1y;
  const double D = d2x * d1y - d2y * d1x;
  // Parallel lines, and a section whose two ends coincide, give 0 here and count as not meeting;
  // it also keeps the divisions below from dividing by zero.
  if (D == 0.0) return 0;
  // t is the fraction along the second line and s along the first. For (0,0) to (2,2) and (0,2) to
  // (2,0), D is 8 and both come out at 0.5, so they cross at their middles. Lines that touch at an
  // end count too.
  const double t = ((p1x - q1x) * d1y + (q1y - p1y) * d1x) / D;
  const double s = ((p1y - q1y) * d2x + (q1x - p1x) * d2y) / (-D);
  return t >= 0.0 && t <= 1.0 && s >= 0.0 && s <= 1.0;
}

// ------------------------------------------------ file navigation status

namespace {

// Gives every file of one survey block the same status, then saves. logline is used as a format
// and must take the file index as %d and then the path as %s.
int set_nav_status(int status, const char *dialog, const char *logline) {
  crfx_project &p = crfx.project;
  if (!p.open || p.num_files <= 0) return 1;
  int survey = CRFX_SELECT_NONE;
  // The block comes from the selected survey in list type 0, and from the selected file in types 2
  // and 3. Choosing one file thus changes its whole block.
  if (crfx.crfx_view_list == 0)
    survey = crfx.crfx_survey_select;
  else if ((crfx.crfx_view_list == 2 || crfx.crfx_view_list == 3) && crfx.crfx_file_select >= 0 &&
           crfx.crfx_file_select < p.num_files)
    survey = p.files[crfx.crfx_file_select].block;
  if (survey == CRFX_SELECT_NONE) return 1;
  do_message_show(dialog);
  for (int i = 0; i < p.num_files; ++i) {
    crfx_file &f = p.files[i];
    // Files that already have the status are passed over, so the inversion is marked out of date
    // only when something really changes.
    if (f.block != survey || f.status == status) continue;
    f.status = status;
    p.inversion_status = CRFX_MODEL_OUTOFDATE;
    char text[CRFX_TEXT + 128];
    std::snprintf(text, sizeof(text), logline, i, f.path);
    std::fputs(text, stderr);
    do_info_append(text, 1);
  }
  do_message_text("Writing project...");
  // A failed save is reported by save_project itself; the new statuses stay in memory either way.
  crossfix::save_project();
  do_message_hide();
  return 1;
}

}  // namespace

// This and the four functions after it differ in the status and the wording alone.
extern "C" int crossfix_poornav_file(void) {
  return set_nav_status(CRFX_FILE_POORNAV, "Setting selected files to POOR nav status...",
                        "Set file %d to have poor nav: %s\n");
}
extern "C" int crossfix_goodnav_file(void) {
  return set_nav_status(CRFX_FILE_GOODNAV, "Setting selected files to GOOD nav status...",
                        "Set file %d to have good nav: %s\n");
}
extern "C" int crossfix_fixednav_file(void) {
  return set_nav_status(CRFX_FILE_FIXED, "Setting selected files to FIXED nav status...",
                        "Set file %d to have fixed nav: %s\n");
}
// The new status replaces the old one instead of adding to it: setting fixed xy on a file with
// fixed z leaves fixed xy alone.
extern "C" int crossfix_fixedxynav_file(void) {
  return set_nav_status(CRFX_FILE_FIXEDXY, "Setting selected files to FIXED XY nav...",
                        "Set file %d to have fixed xy nav: %s\n");
}
extern "C" int crossfix_fixedznav_file(void) {
  return set_nav_status(CRFX_FILE_FIXEDZ, "Setting selected files to FIXED Z nav...",
                        "Set file %d to have fixed z nav: %s\n");
}
