// The link to the 3-D view: the project's grid with one track per section,
// the ties as routes, and picks in the view turned back into the current
// crossing.
#include <Xm/Xm.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "crossfix_gui.hpp"
#include "crossfix_gui_callbacks.hpp"
#include "crossfix_internal.hpp"
#include "geomkit.h"
#include "gridscope/gridscope.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_overlay.h"
#include "gridscope/gridscope_route.h"
#include "gridscope/gridscope_view.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace crossfix::gui {

// Only a grid of mode 1 keeps its own id; for the others the bounds are taken as degrees and
// decide the display. A span over 15 degrees either way gets the spheroid, a smaller one a UTM
// zone or, near a pole, a polar projection. Plain geographic is what remains, for instance when
// ymin is exactly 84.
DisplayProjection display_projection(int grid_mode, const std::string &grid_id, double xmin, double xmax, double ymin,
                                     double ymax) {
  if (grid_mode == 1) return {1, grid_id};
  if (xmax - xmin > 15.0 || ymax - ymin > 15.0) return {3, "SPHEROID"};
  char id[32];
  // Overlapping the UTM latitudes is enough, so a grid from 80 to 86 north still gets a zone. The
  // polar cases below see only grids wholly outside the band.
  if (ymax > -80.0 && ymin < 84.0) {
    double mid_lon = 0.5 * (xmin + xmax);
    // Grids may run 0 to 360: bounds 200 to 210 give a middle of 205, which becomes -155 and then
    // zone 5.
    if (mid_lon > 180.0) mid_lon -= 360.0;
    // Longitudes of no number or off the world (a damaged grid) have no
    // zone: plain geographic, as near the poles.
    if (!(mid_lon >= -180.0 && mid_lon <= 180.0)) return {0, "EPSG:4326"};
    // Adding 183 rather than 180, and then a half, makes the truncating cast yield zones counted
    // from 1. For -123 this is 60 / 6 + 0.5 = 10.5, so zone 10; for -180 it is 0.5 + 0.5, so zone
    // 1.
    const int zone = static_cast<int>((mid_lon + 183.0) / 6.0 + 0.5);
    const double mid_lat = 0.5 * (ymin + ymax);
    // The hemisphere comes from the middle latitude, with the equator counted as north. Zone 10 at
    // 37 north gives EPSG:32610, and at 37 south EPSG:32710.
    std::snprintf(id, sizeof(id), "EPSG:%d", (mid_lat >= 0.0 ? 32600 : 32700) + zone);
    return {1, id};
  }
  if (ymin > 84.0) return {1, "EPSG:32661"};
  if (ymax <= -80.0) return {1, "EPSG:32761"};
  return {0, "EPSG:4326"};
}

// Gives an empty list both for a file that can't be opened and for one without a usable first
// record; add_tracks relies on that to fall back to another file.
std::vector<NavRecord> read_nav_file(const std::string &path) {
  std::vector<NavRecord> out;
  FILE *fp = std::fopen(path.c_str(), "r");
  if (fp == nullptr) return out;
  const std::vector<std::string> lines = text_lines(fp);
  std::fclose(fp);
  for (const std::string &text : lines) {
    if (text.empty()) continue;
    const char *line = text.c_str();
    int t[5];
    double sec, unused[3];
    NavRecord r;
    // A record needs all 19 numbers. The first line that falls short ends the reading, and the
    // records before it are kept, so a file cut off in its last line still gives a track. The five
    // integers, the seconds and the three unused values are scanned only to reach the columns
    // behind them.
    if (std::sscanf(line, "%d %d %d %d %d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &t[0], &t[1],
                    &t[2], &t[3], &t[4], &sec, &r.time_d, &r.lon, &r.lat, &r.heading, &r.speed, &r.sensordepth,
                    &unused[0], &unused[1], &unused[2], &r.port_lon, &r.port_lat, &r.stbd_lon, &r.stbd_lat) != 19)
      break;
    out.push_back(r);
  }
  return out;
}

}  // namespace crossfix::gui

namespace {

namespace gui = crossfix::gui;
using crossfix::gui::widget;
// The per-view calls below all use this one index, which fits because opening a view first
// dismisses the one already open.
constexpr size_t kView = 0;

// The flag is set once gridscope_open has succeeded and cleared on dismissal. Code that draws into
// the view tests it first, so it must change together with the window.
bool view_open() { return gui::flags().visualization != 0; }

// The index is checked as well as the load flag, because the current crossing can be reset to no
// selection while the flag still stands.
bool crossing_loaded() {
  return crfx.crfx_naverr_load != 0 && crfx.crfx_current_crossing >= 0 &&
         crfx.crfx_current_crossing < crfx.project.num_crossings;
}

// The result is null when the view library leaves the pointer unset, so callers must test it
// before use.
gridscope_shared *shared() {
  void *ptr = nullptr;
  int error = 0;
  gridscope_getsharedptr(0, &ptr, &error);
  return static_cast<gridscope_shared *>(ptr);
}

// Builds the key that ties a route in the view to its crossing and tie, such as "0012:1 01:0003:04
// 02:0007:01" for crossing 12, tie 1. do_view_picks_update_view finds the route again by this
// exact text and do_pickroute_notify parses it back, so the format must change in all these places
// together. The crossing index must be valid, as it is not checked here.
std::string route_name(int crossing, int tie) {
  const crfx_project &p = crfx.project;
  const crfx_crossing &c = p.crossings[crossing];
  char name[128];
  std::snprintf(name, sizeof(name), "%4.4d:%1d %2.2d:%4.4d:%2.2d %2.2d:%4.4d:%2.2d", crossing, tie,
                p.files[c.file_id_1].block, c.file_id_1, c.section_1, p.files[c.file_id_2].block, c.file_id_2,
                c.section_2);
  return name;
}

// Indexes the crossings without a check, so callers pass only an index they have tested or found
// by search.
void make_current(int icrossing, int tie) {
  crfx_state &s = crfx;
  crossfix::take_crossing(icrossing, tie);
  // The selection is what the crossing window opens and the view re-picks;
  // loading sets it too, but only while that window is open.
  s.crfx_crossing_select = icrossing;
  // The tie is read back from the state after take_crossing, not taken from the argument, so the
  // selection agrees with the tie that is actually current.
  s.crfx_tie_select = s.crfx_current_tie;
  crossfix::select_crossing_file(s.project.crossings[icrossing]);
  crossfix::load_with_message(icrossing);
}

// The model-plot and view steps of the refresh after a command.
void refresh_tail() {
  if (gui::flags().modelplot) {
    do_modelplot_label_update();
    crossfix_modelplot_plot(__FILE__, __LINE__);
  }
  do_view_picks_update();
}

// Redraws the loaded crossing, or opens the crossing window on it.
void show_crossing() {
  if (crfx.crfx_naverr_mode != 0 && crossing_loaded()) {
    crossfix_naverr_plot(0);
    do_naverr_status_update();
    do_status_list_update();
  } else {
    do_naverr_init(nullptr, nullptr, nullptr);
  }
}

// Turns one slot of the picked pair into file and section by parsing the track's name: "0003:0004"
// gives file 3, section 4. An empty slot holds -1 and fails the range test. The two outputs count
// only when the result is true, since a partial match may already have written one.
bool scan_track(const gridscope_shared &sh, int which, int &file, int &section) {
  const int k = sh.nav_selected_pair[which];
  if (k < 0 || k >= sh.nnav || sh.navs == nullptr) return false;
  return std::sscanf(sh.navs[k].name, "%d:%d", &file, &section) == 2;
}

// Adds one track for each section that has navigation records. It needs the view to be open, and
// leaves its progress message up for the caller to hide.
void add_tracks() {
  const crfx_project &p = crfx.project;
  for (int i = 0; i < p.num_files; ++i) {
    char text[64];
    std::snprintf(text, sizeof(text), "Loading nav %d of %d...", i + 1, p.num_files);
    do_message_show(text);
    const crfx_file &f = p.files[i];
    for (int j = 0; j < f.num_sections; ++j) {
      char processed[2 * CRFX_TEXT + 64], raw[2 * CRFX_TEXT + 64], navfile[2 * CRFX_TEXT + 64];
      // The navigation of the processed file, marked by the "p", is preferred; the raw file's is
      // read only when that gives no records. A section with neither gets no track.
      std::snprintf(navfile, sizeof(navfile), "%s/cxs_%4.4d_%4.4dp.qz71.fnv", p.datadir, f.id, j);
      // Sized from the file read: a section's ping count need not bound it.
      std::vector<gui::NavRecord> recs = gui::read_nav_file(navfile);
      if (recs.empty()) {
        std::snprintf(navfile, sizeof(navfile), "%s/cxs_%4.4d_%4.4d.qz71.fnv", p.datadir, f.id, j);
        recs = gui::read_nav_file(navfile);
      }
      if (recs.empty()) continue;
      const size_t n = recs.size();
      std::vector<double> time_d(n), lon(n), lat(n), z(n), heading(n), speed(n), plon(n), plat(n), slon(n),
          slat(n);
      // Every ping carries its origin: file position in line, section in shot and its own index in
      // cdp. The fifth ping of section 2 in the first file is 0, 2, 4.
      std::vector<int> line(n, i), shot(n, j), cdp(n);
      for (size_t k = 0; k < n; ++k) {
        const gui::NavRecord &r = recs[k];
        time_d[k] = r.time_d;
        lon[k] = r.lon;
        lat[k] = r.lat;
        // Depth counts downward and z upward, so a sensor 250 deep is placed at -250.
        z[k] = -r.sensordepth;
        heading[k] = r.heading;
        speed[k] = r.speed;
        plon[k] = r.port_lon;
        plat[k] = r.port_lat;
        slon[k] = r.stbd_lon;
        slat[k] = r.stbd_lat;
        cdp[k] = static_cast<int>(k);
      }
      char name[64];
      // This name is how a track is found later: scan_track parses it and
      // do_view_picks_update_view picks by it. It is written from the file's id, while the pick
      // code uses the number as an index into the project's files, so id and position must agree.
      std::snprintf(name, sizeof(name), "%4.4d:%4.4d", f.id, j);
      // Both swath paths are passed on whichever navigation file was read, so the processed one
      // may name a file that does not exist.
      std::snprintf(raw, sizeof(raw), "%s/cxs_%4.4d_%4.4d.qz71", p.datadir, f.id, j);
      std::snprintf(processed, sizeof(processed), "%s/cxs_%4.4d_%4.4dp.qz71", p.datadir, f.id, j);
      int error = 0;
      gridscope_addnav(crfx.crfx_verbose, kView, static_cast<int>(n), time_d.data(), lon.data(), lat.data(),
                       z.data(), heading.data(), speed.data(), plon.data(), plat.data(), slon.data(), slat.data(),
                       line.data(), shot.data(), cdp.data(), GRIDSCOPE_COLOR_BLACK, 2, name, 2, raw, processed,
                       f.format, 1, 1, 1, 1, 1, &error);
    }
  }
}

// Reads the grid and hands it to the view; false when there is none.
// Why the grid could not be shown, in the three lines of the error dialog.
struct GridProblem {
  std::string one, two, three;
};

// Fills the problem text before the read is tried, so that text has meaning only when the result
// is false. The view must have been initialised, but it need not be open yet.
bool set_grid(int adjusted, GridProblem &problem) {
  const crfx_project &p = crfx.project;
  const char *name = adjusted ? "ProjectTopoAdj.grd" : "ProjectTopoRaw.grd";
  char path[CRFX_TEXT + 32];
  std::snprintf(path, sizeof(path), "%s/%s", p.datadir, name);
  // With an empty folder name the path built above would point at the root directory, so this case
  // ends before any file is tried.
  if (p.datadir[0] == '\0') {
    problem = {"Unable to visualize the survey:", "no project is open.", " "};
    return false;
  }
  // The probe separates a grid that was never made from one that is there but can't be read; the
  // reader's failure alone would not tell the user which it is.
  if (FILE *probe = std::fopen(path, "rb"); probe != nullptr) {
    std::fclose(probe);
    problem = {"Unable to visualize the survey:", std::string("the grid ") + name, "could not be read."};
  } else {
    problem = {"Unable to visualize the survey:", std::string("no grid yet (") + name + ")", "in the project's data folder."};
  }
  int mode = 0, nxy = 0, nx = 0, ny = 0, error = 0;
  char id[1024] = "";
  float nodata = 0.0f;
  double min = 0, max = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0, dx = 0, dy = 0;
  float *data = nullptr;
  if (qz_read_gmt_grd(crfx.crfx_verbose, path, &mode, id, &nodata, &nxy, &nx, &ny, &min, &max, &xmin, &xmax, &ymin,
                      &ymax, &dx, &dy, &data, &error) != QZ_SUCCESS) {
    // A failed read may still have allocated the data, which is then released here.
    if (data != nullptr) qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&data), &error);
    return false;
  }
  int ct = 0, ct_mode = 0, shade = 0, slope_ct = 0, slope_mode = 0, sec_ct = 0, sec_mode = 0;
  double ill_mag = 0, ill_elev = 0, ill_az = 0, slope_mag = 0;
  qz_gridscope_defaults(crfx.crfx_verbose, &ct, &ct_mode, &shade, &slope_ct, &slope_mode, &sec_ct, &sec_mode,
                        &ill_mag, &ill_elev, &ill_az, &slope_mag);
  const double range = max - min;
  // The contour interval is a power of ten, one decade below that of the height range: a range of
  // 350 gives 10, and 3500 gives 100. A flat grid or one with a range that is not finite has no
  // usable logarithm and gets 1.
  const double contour = range > 0.0 && std::isfinite(range) ? std::pow(10.0, std::floor(std::log10(range)) - 1.0)
                                                             : 1.0;
  // The chosen projection governs only the display; the grid itself is handed over below with its
  // own mode and id.
  const gui::DisplayProjection proj = gui::display_projection(mode, id, xmin, xmax, ymin, ymax);
  gridscope_setviewcontrols(crfx.crfx_verbose, kView, 0, 0, 0, 0, 0, 0, shade, 0, 0, 0, 0, 0, 0, 0, 0, 1.0, 90.0,
                            0.0, 90.0, 0.0, ill_mag, ill_elev, ill_az, slope_mag, 1.0, 0.0, 0, contour, proj.mode,
                            proj.id.c_str(), &error);
  gridscope_setprimarygrid(crfx.crfx_verbose, kView, mode, id, nodata, nx, ny, min, max, xmin, xmax, ymin, ymax, dx,
                           dy, data, &error);
  qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&data), &error);
  gridscope_setprimarycolortable(crfx.crfx_verbose, kView, ct, ct_mode, min, max, &error);
  gridscope_setslopecolortable(crfx.crfx_verbose, kView, slope_ct, slope_mode, 0.0, 0.5, &error);
  gridscope_enableadjustnavs(crfx.crfx_verbose, kView, &error);
  gridscope_enableviewties(crfx.crfx_verbose, kView, &error);
  return true;
}

}  // namespace

extern "C" void do_visualize_sensitivity(void) try {
  // The button is live only while there is a grid and no view, so this must run after each change
  // of either. Without the widget nothing is done.
  if (Widget w = widget("pushButton_visualize"))
    XtSetSensitive(w, crfx.project.grid_status != 0 && !view_open() ? True : False);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" int crossfix_dismiss_visualization(void) try {
  // Destroying depends on the flag, so a second call, or one with no view open, is harmless.
  if (view_open()) {
    int error = 0;
    gridscope_destroy(crfx.crfx_verbose, kView, 1, &error);
  }
  gui::flags().visualization = 0;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(nullptr)

extern "C" void do_visualize_dismiss(size_t) try {
  // The view goes first, because the button's state is worked out from the flag that this call
  // clears.
  crossfix_dismiss_visualization();
  do_visualize_sensitivity();
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_view_picks_update_view(void) try {
  if (!view_open()) return;
  const crfx_state &s = crfx;
  int error = 0;
  if (s.crfx_crossing_select != CRFX_SELECT_NONE && s.crfx_crossing_select < s.project.num_crossings) {
    // The old pair and picks are dropped before the two tracks of the selected crossing are picked
    // by name, so that no track of an earlier pair stays among them.
    if (gridscope_shared *sh = shared()) sh->nav_selected_pair[0] = sh->nav_selected_pair[1] = -1;
    gridscope_clearnavpicks(kView);
    const crfx_crossing &c = s.project.crossings[s.crfx_crossing_select];
    char name[64];
    std::snprintf(name, sizeof(name), "%4.4d:%4.4d", c.file_id_1, c.section_1);
    gridscope_picknavbyname(s.crfx_verbose, kView, name, &error);
    std::snprintf(name, sizeof(name), "%4.4d:%4.4d", c.file_id_2, c.section_2);
    gridscope_picknavbyname(s.crfx_verbose, kView, name, &error);
    // With no tie selected the name is one that no route made here can have, since those begin
    // with digits; the lookup then matches none of them.
    const std::string route = s.crfx_tie_select != CRFX_SELECT_NONE
                                  ? route_name(s.crfx_crossing_select, s.crfx_tie_select)
                                  : std::string("CRFX_SELECT_NONE");
    gridscope_pick_routebyname(s.crfx_verbose, kView, route.c_str(), &error);
  }
  // The redraw also runs when no crossing is selected, so other changes to the view still appear.
  gridscope_update(s.crfx_verbose, kView, &error);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" int crossfix_reset_visualization_navties(void) try {
  // Being a quiet success without a view lets callers use this without testing for one, as
  // crossfix_open_visualization does after a failed open.
  if (!view_open()) return QZ_SUCCESS;
  const crfx_project &p = crfx.project;
  int error = 0, iroute = 0;
  // Routes are not edited one by one: all are dropped and built again from the project, so ties
  // that were deleted or moved leave nothing behind.
  gridscope_deleteallroutes(crfx.crfx_verbose, kView, &error);
  for (int i = 0; i < p.num_crossings; ++i) {
    if (!do_crossing_listed(i)) continue;
    const crfx_crossing &c = p.crossings[i];
    const crfx_section &s1 = p.files[c.file_id_1].sections[c.section_1];
    const crfx_section &s2 = p.files[c.file_id_2].sections[c.section_2];
    // The colour tells ties within one block from ties between two blocks.
    const int color = p.files[c.file_id_1].block == p.files[c.file_id_2].block ? GRIDSCOPE_COLOR_BLUEGREEN
                                                                                 : GRIDSCOPE_COLOR_BLUE;
    for (int j = 0; j < c.num_ties; ++j) {
      const crfx_tie &t = c.ties[j];
      // Ties index the fixed navigation arrays of their sections, so one with a point out of range
      // is left out rather than read past the end.
      if (t.snav_1 < 0 || t.snav_1 >= CRFX_SNAV_NUM || t.snav_2 < 0 || t.snav_2 >= CRFX_SNAV_NUM) continue;
      // The ends are drawn at the adjusted positions: a longitude of -122.5 with an offset of
      // 0.001 is drawn at -122.499. The routes must therefore be rebuilt when the offsets change.
      const double lon[2] = {s1.snav_lon[t.snav_1] + s1.snav_lon_offset[t.snav_1],
                             s2.snav_lon[t.snav_2] + s2.snav_lon_offset[t.snav_2]};
      const double lat[2] = {s1.snav_lat[t.snav_1] + s1.snav_lat_offset[t.snav_1],
                             s2.snav_lat[t.snav_2] + s2.snav_lat_offset[t.snav_2]};
      int waypoint[2] = {1, 1};
      gridscope_addroute(crfx.crfx_verbose, kView, 2, lon, lat, waypoint, color, 1, 0, route_name(i, j).c_str(),
                         &iroute, &error);
    }
  }
  for (int i = 0; i < p.num_files; ++i) {
    const crfx_file &f = p.files[i];
    for (int j = 0; j < f.num_sections; ++j) {
      if (!do_globaltie_listed(i, j)) continue;
      const crfx_section &s = f.sections[j];
      const int k = s.globaltie.snav;
      if (k < 0 || k >= CRFX_SNAV_NUM) continue;
      // A global tie belongs to one point only, yet a route is given here as two, so both ends are
      // the same position.
      const double lon[2] = {s.snav_lon[k] + s.snav_lon_offset[k], s.snav_lon[k] + s.snav_lon_offset[k]};
      const double lat[2] = {s.snav_lat[k] + s.snav_lat_offset[k], s.snav_lat[k] + s.snav_lat_offset[k]};
      int waypoint[2] = {1, 1};
      char name[64];
      // The three-part name keeps global ties apart from crossing ties. In "01:0003:02" the scan
      // in do_pickroute_notify reads 1 and 3 and then stops at the second colon, far from the
      // eight numbers it needs, so picking such a route changes nothing.
      std::snprintf(name, sizeof(name), "%2.2d:%4.4d:%2.2d", f.block, i, j);
      gridscope_addroute(crfx.crfx_verbose, kView, 2, lon, lat, waypoint, GRIDSCOPE_COLOR_PURPLE, 1, 0, name,
                         &iroute, &error);
    }
  }
  // Picks go by route name, so they are renewed only after the routes exist again.
  do_view_picks_update();
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(nullptr)

extern "C" int crossfix_visualization_selectcrossingfromroute(int icrossing, int itie) try {
  const crfx_project &p = crfx.project;
  if (!p.open) return QZ_SUCCESS;
  // An index out of range is ignored and still reported as success, leaving the current crossing
  // as it was.
  if (icrossing >= 0 && icrossing < p.num_crossings) make_current(icrossing, itie);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(nullptr)

extern "C" int crossfix_visualization_selectcrossingfromnav(int ifile1, int isection1, int ifile2,
                                                             int isection2) try {
  crfx_state &s = crfx;
  const crfx_project &p = s.project;
  // The numbers come from track names, so they are checked against the project before use; a pair
  // that fails leaves the selection untouched.
  auto exists = [&](int f, int j) { return f >= 0 && f < p.num_files && j >= 0 && j < p.files[f].num_sections; };
  if (!p.open || !exists(ifile1, isection1) || !exists(ifile2, isection2)) return QZ_SUCCESS;
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    // The user may pick the two tracks in either order, while a crossing stores them in one, so
    // both orders count as a match. Picking 7:1 and then 3:4 finds the crossing stored as 3:4 and
    // 7:1.
    const bool forward = c.file_id_1 == ifile1 && c.section_1 == isection1 && c.file_id_2 == ifile2 &&
                         c.section_2 == isection2;
    const bool reverse = c.file_id_1 == ifile2 && c.section_1 == isection2 && c.file_id_2 == ifile1 &&
                         c.section_2 == isection1;
    if (forward || reverse) {
      make_current(i, 0);
      return QZ_SUCCESS;
    }
  }
  // No crossing joins the two tracks. Clearing the current crossing tells do_picknav_notify not to
  // open the crossing window, and is also what do_addcrossing_action requires before it adds one.
  s.crfx_current_crossing = s.crfx_current_tie = CRFX_SELECT_NONE;
  s.crfx_crossing_select = s.crfx_tie_select = CRFX_SELECT_NONE;
  if (s.crfx_naverr_load) {
    do_message_show("Unloading crossing...");
    crossfix_crossing_unload();
    do_message_hide();
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(nullptr)

extern "C" void do_pickroute_notify(size_t instance) try {
  if (crfx.crfx_verbose > 0) std::fprintf(stderr, "do_pickroute_notify:%zu\n", instance);
  const gridscope_shared *sh = shared();
  // The selected index and the route list belong to the view, so both are checked before a name is
  // read through them.
  if (sh != nullptr && sh->route_selected >= 0 && sh->route_selected < sh->nroute && sh->routes != nullptr) {
    int c = -1, t = -1, a = 0, b = 0, d = 0, e = 0, f = 0, g = 0;
    // All eight numbers must be there for the route to count as a crossing tie, though only the
    // first two are used. "0012:1 01:0003:04 02:0007:01" gives crossing 12 and tie 1; %d reads the
    // leading zeros as decimal.
    if (std::sscanf(sh->routes[sh->route_selected].name, "%d:%d %d:%d:%d %d:%d:%d", &c, &t, &a, &b, &d, &e, &f,
                    &g) == 8) {
      // The crossing is made current first, because show_crossing draws whatever is current.
      crossfix_visualization_selectcrossingfromroute(c, t);
      show_crossing();
      refresh_tail();
    }
  }
  if (crfx.crfx_verbose > 0) std::fprintf(stderr, "return do_pickroute_notify status:%d\n", QZ_SUCCESS);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_picknav_notify(size_t instance) try {
  if (crfx.crfx_verbose > 0) std::fprintf(stderr, "do_picknav_notify:%zu\n", instance);
  gridscope_shared *sh = shared();
  if (sh == nullptr) return;
  crfx_state &s = crfx;
  // A pick made while a crossing is loaded starts a new pair. The crossing is dismissed and the
  // second slot emptied, so a pair of 4 and 7 becomes 4 and -1, the test below fails, and the next
  // pick completes the pair.
  if (sh->nav_selected_pair[0] != -1 && crossing_loaded()) {
    do_naverr_dismiss(nullptr, nullptr, nullptr);
    if (Widget w = widget("bulletinBoard_biases")) XtUnmanageChild(w);
    if (Widget w = widget("bulletinBoard_naverr")) XtUnmanageChild(w);
    sh->nav_selected_pair[1] = -1;
    sh->nav_selected[1] = -1;
    s.crfx_current_crossing = s.crfx_current_tie = CRFX_SELECT_NONE;
  }
  if (sh->nav_selected_pair[0] != -1 && sh->nav_selected_pair[1] != -1) {
    int f1 = 0, s1 = 0, f2 = 0, s2 = 0;
    if (scan_track(*sh, 0, f1, s1) && scan_track(*sh, 1, f2, s2)) {
      crossfix_visualization_selectcrossingfromnav(f1, s1, f2, s2);
      // The window opens only if a crossing was found, but the refresh runs either way, so that
      // plots and picks also show a cleared selection.
      if (s.crfx_current_crossing != CRFX_SELECT_NONE) show_crossing();
      refresh_tail();
    }
  }
  if (s.crfx_verbose > 0) std::fprintf(stderr, "return do_picknav_notify status:%d\n", QZ_SUCCESS);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_addcrossing_action(Widget, XtPointer, XtPointer) try {
  crfx_state &s = crfx;
  const gridscope_shared *sh = shared();
  // A crossing can be added only while none is current, which is the state left after picking two
  // tracks that no crossing joins.
  if (sh == nullptr || s.crfx_current_crossing != CRFX_SELECT_NONE) return;
  // Both slots must be filled, and with different tracks: a track can't be crossed with itself by
  // this action.
  if (sh->nav_selected_pair[0] == -1 || sh->nav_selected_pair[1] == -1 ||
      sh->nav_selected_pair[0] == sh->nav_selected_pair[1])
    return;
  int f1 = 0, s1 = 0, f2 = 0, s2 = 0;
  if (!scan_track(*sh, 0, f1, s1) || !scan_track(*sh, 1, f2, s2)) return;
  if (crossfix_addcrossing(f1, s1, f2, s2) == QZ_SUCCESS) {
    do_naverr_init(nullptr, nullptr, nullptr);
    crossfix_naverr_plot(0);
    do_naverr_status_update();
    do_status_list_update();
  }
  // The model plot is marked out of date before the refresh, whether or not the crossing was
  // added.
  s.project.modelplot_uptodate = 0;
  refresh_tail();
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" int crossfix_open_visualization(int adjusted) try {
  crfx_state &s = crfx;
  int error = 0;
  if (view_open()) crossfix_dismiss_visualization();
  size_t instance = 0;
  gridscope_init(s.crfx_verbose, &instance, &error);
  // This instance number is how a refused window is recognised; the button is brought up to date
  // before giving up.
  if (instance == 999) {
    std::fprintf(stderr, "Unable to create gridscope - %d gridscope windows already created\n", 10);
    do_visualize_sensitivity();
    return QZ_FAILURE;
  }
  const std::string title = std::string("Crossfix: ") + s.project.name + "\n";
  gridscope_setwindowparms(s.crfx_verbose, kView, do_visualize_dismiss, title.c_str(), 200, 200, 560, 500, 100, 500, 5,
                           1, &error);
  GridProblem problem;
  const bool grid = set_grid(adjusted, problem);
  gridscope_addpicknotify(s.crfx_verbose, kView, GRIDSCOPE_PICK_ROUTE, do_pickroute_notify, &error);
  gridscope_addpicknotify(s.crfx_verbose, kView, GRIDSCOPE_PICK_NAV, do_picknav_notify, &error);
  // Without a grid the window is never opened, as the test stops before the call. The grid and the
  // pick callbacks are in place by then.
  bool ok = grid && gridscope_open(s.crfx_verbose, kView, &error) == QZ_SUCCESS;
  if (ok) {
    gridscope_setsensitivitynotify(s.crfx_verbose, kView, do_visualize_sensitivity, &error);
    gridscope_addaction(s.crfx_verbose, kView, do_addcrossing_action, "Add and open new crossing", 256, &error);
    // The flag must be set before the ties are drawn below, since
    // crossfix_reset_visualization_navties does nothing while it is clear.
    gui::flags().visualization = 1;
    add_tracks();
  }
  crossfix_reset_visualization_navties();
  do_message_hide();
  if (ok) gridscope_update(s.crfx_verbose, kView, &error);
  if (!grid) {
    // A view without its grid would show nothing: say why instead.
    do_error_show(problem.one.c_str(), problem.two.c_str(), problem.three.c_str());
  }
  // Comes last so that the button follows the final outcome: greyed with the view open, live again
  // after a failure if the project has a grid.
  do_visualize_sensitivity();
  return ok ? QZ_SUCCESS : QZ_FAILURE;
}
QZ_ENTRY_CATCH(nullptr)

extern "C" void do_visualize(Widget, XtPointer, XtPointer) try {
  // The button shows the adjusted grid; the raw one is reached only by passing 0.
  crossfix_open_visualization(1);
}
QZ_ENTRY_CATCH_VOID(nullptr)
