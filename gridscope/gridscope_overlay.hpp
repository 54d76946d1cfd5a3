// Rules every overlay family follows (sites, routes, navigation tracks,
// vectors): the colour table, refusal of far points, the nearest element,
// growth of the shared arrays, the bell, markers, the pick label and the
// list windows. The families build on these; none repeats them.
#ifndef GRIDSCOPE_GRIDSCOPE_OVERLAY_HPP
#define GRIDSCOPE_GRIDSCOPE_OVERLAY_HPP

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gridscope_internal.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace gsc_overlay {

// ---------------------------------------------------------------- colours

struct Rgb {
  float r, g, b;
};

constexpr int kColorCount = 8;
constexpr int kColorRed = 2;  // also marks selected elements
constexpr Rgb kColors[kColorCount] = {{0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {1, 1, 0},
                                      {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {1, 0, 1}};
constexpr const char *kColorNames[kColorCount] = {"Black", "White",      "Red",  "Yellow",
                                                  "Green", "Blue-Green", "Blue", "Purple"};

// A host may store any index: those outside the table draw black.
constexpr Rgb color_rgb(int index) {
  return index >= 0 && index < kColorCount ? kColors[index] : kColors[0];
}
// The table's name, or the index itself for one outside the table.
std::string color_name(int index);
// The colour the list windows step to when a selected row is chosen again:
// the next index, never red, wrapping after purple.
constexpr int next_list_color(int color) {
  // Compared before the step: a host's index may be the largest int.
  if (color < 0 || color >= kColorCount - 1) return 0;
  const int next = color + 1;
  return next == kColorRed ? next + 1 : next;
}

// ---------------------------------------------------------------- points

// Display coordinates beyond this (in absolute value) lie far outside any
// view; a point projected there is refused.
constexpr double kDisplayLimit = 1000.0;
// True when all three coordinates are numbers below the limit.
inline bool display_acceptable(double x, double y, double z) {
  const auto ok = [](double v) { return std::isfinite(v) && std::fabs(v) < kDisplayLimit; };
  return ok(x) && ok(y) && ok(z);
}

// What a pick found under a pixel of a view.
struct Hit {
  int found = 0;
  double xgrid = 0, ygrid = 0, xlon = 0, ylat = 0, zdata = 0, xdisplay = 0, ydisplay = 0, zdisplay = 0;
};
Hit resolve_pixel(size_t instance, int xpixel, int ypixel);

// A position from the host projected into a view: grid position, depth
// (the one given, or the grid's there when from_grid) and display position,
// with the status of the display projection. A point projected far outside
// the view is refused with a message naming what it is and the bell.
struct HostPoint {
  Hit hit;
  int status = 0;
  bool accepted = false;
};
HostPoint project_host_point(size_t instance, double lon, double lat, double z, bool from_grid, const char *what);

// Puts the hit into a shared point: position, and this view's grid and
// display coordinates; then the other open views' coordinates.
void place_point(size_t instance, gridscope_pointw &point, const Hit &hit);

// Index of the element nearest to (xgrid, ygrid) in the view's grid
// coordinates, -1 when none is nearer than 1e9; the lowest index wins a tie.
template <typename PointOf>
int nearest(size_t instance, int count, double xgrid, double ygrid, PointOf point_of) {
  double best = 1e9;
  int found = -1;
  for (int i = 0; i < count; i++) {
    const gridscope_pointw &p = point_of(i);
    const double d = std::hypot(p.xgrid[instance] - xgrid, p.ygrid[instance] - ygrid);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return found;
}

// The element nearest to (xgrid, ygrid) over sets of elements (the routes'
// points, the tracks' points), by the same rule; set and item -1 when none.
struct Found {
  int set = -1;
  int item = -1;
};
template <typename CountOf, typename PointOf>
Found nearest_in_sets(size_t instance, int sets, double xgrid, double ygrid, CountOf count_of, PointOf point_of) {
  double best = 1e9;
  Found found;
  for (int i = 0; i < sets; i++) {
    const int count = count_of(i);
    for (int k = 0; k < count; k++) {
      const gridscope_pointw &p = point_of(i, k);
      const double d = std::hypot(p.xgrid[instance] - xgrid, p.ygrid[instance] - ygrid);
      if (d < best) {
        best = d;
        found = {i, k};
      }
    }
  }
  return found;
}

// ---------------------------------------------------------------- arrays

// Grows a tracked array to count records. The array, and the caller's
// counts, stay as they were when the memory cannot be had (error 1) or the
// count does not fit a record count; new records are filled by init.
template <typename T, typename Init>
bool grow(T *&array, int64_t old_count, int64_t count, int *error, Init init) {
  if (count > INT32_MAX || count < 0) {
    *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  void *block = array;
  if (QZ_REALLOCD(gsc.verbose, static_cast<size_t>(count) * sizeof(T), &block, error) != QZ_SUCCESS) {
    *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  array = static_cast<T *>(block);
  for (int64_t i = std::max<int64_t>(old_count, 0); i < count; i++) init(array[i]);
  return true;
}

// Copies a host name of at most 1023 bytes (it need not end within them).
void copy_name(char (&field)[GRIDSCOPE_TEXT_LENGTH], const char *text);
// Copies a held name out to a host slot of GRIDSCOPE_TEXT_LENGTH bytes.
void copy_name_out(char *slot, const char (&field)[GRIDSCOPE_TEXT_LENGTH]);

// A segment with no ends and no draped points.
void no_drape(gridscope_linesegmentw &segment);
// Draped points strictly inside the segments joining npoints points.
int interior_points(const gridscope_linesegmentw *segments, int npoints);
// The decimation a resolution draws with; a stride from the host below 1
// would never end the walk.
int stride_of(const gridscope_data &d, int rez);

// ---------------------------------------------------------------- views

// Rings the view's bell at full volume.
void bell(size_t instance);
// After a pick: the label shows the family's pick while it has a
// selection, else the view's point pick; then the label is rewritten.
void pick_label(size_t instance, int picktype, bool selected);
// Redraws the acting view and then the others, as after a list selection.
void redraw_views();
// Every open view's label shows the family's pick, as after a list
// selection.
void label_views(int picktype);
// Open views whose label shows the family's pick drop it, as after a list
// deletion.
void unlabel_views(int picktype);
// The lowest-numbered open view, or GRIDSCOPE_NVIEWS when none is open.
size_t first_open_view();

// ---------------------------------------------------------------- markers

// Distance in the display plane across the nodes of the view bounds; 0 when
// the bounds or the grid cannot give one.
double display_diagonal(const gridscope_data &d);
// The shapes of a family's two marker lists (plain and selected, 1.4 times
// larger): a disk with disk_slices sides ringed in black in 2-D, a sphere
// of sphere_slices by sphere_stacks in 3-D.
struct MarkerShape {
  GLuint list, selected_list;
  int disk_slices, sphere_slices, sphere_stacks;
};
void compile_markers(const gridscope_data &d, double radius, const MarkerShape &shape);
// Draws one marker: colour, move to the point's display position in the
// view, the list, and back; nothing for a position that single precision
// cannot hold.
void draw_marker(size_t instance, const gridscope_pointw &point, Rgb color, GLuint list);

// ---------------------------------------------------------------- profiles

// Fills a profile point's position from a point as the view sees it.
void profile_position(gridscope_profilepoint &q, const gridscope_pointw &p, size_t instance);
// Point k (k >= 1) of a profile along a route or track: the depth range,
// the distance from the first point, the bearing (0 to 360) from the one
// before, and the distance over the topography; point 1 also gives point 0
// its bearing.
void profile_step(size_t instance, gridscope_profile &profile, bool spheroid, int k);

// ---------------------------------------------------------------- modes

// Sets a family's mode and updates the sensitivity of every open view.
int enable_all_views(int verbose, int &mode, int value, int *error);
// Sets a family's mode and updates the sensitivity of the one view, when
// it is open.
int enable_view(int verbose, size_t instance, int &mode, int value, int *error);

// ---------------------------------------------------------------- lists

enum ListWindow { kSiteList = 0, kRouteList = 1, kNavList = 2 };
// Refills a list window while it is shown: one row per element from the
// formatter, the selected row (1-based, 0 none) selected without a callback
// and scrolled to sixth from the top.
void refill_list(ListWindow window, int count, int selected_row, const std::function<std::string(int)> &row);
// The selected positions (1-based, ascending) of a list window's list.
std::vector<int> selected_rows(ListWindow window);
// The four texts of a position (the formatter bounds each to its buffer);
// lon() and lat() in the current annotation style.
struct LonLat {
  char lond[GSC_LONLAT_LENGTH] = {}, latd[GSC_LONLAT_LENGTH] = {}, lonm[GSC_LONLAT_LENGTH] = {},
       latm[GSC_LONLAT_LENGTH] = {};
  LonLat(double lon, double lat);
  const char *lon() const;
  const char *lat() const;
};
// A longitude and latitude in the current annotation style.
std::string lon_text(double lon, double lat);
std::string lat_text(double lon, double lat);
// printf into a std::string without a length limit.
std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace gsc_overlay

// Site picks with the pixel already resolved (the mouse picks resolve it
// first).
int gsc_site_select_at(size_t instance, int which, const gsc_overlay::Hit &hit);
int gsc_site_add_at(size_t instance, int which, const gsc_overlay::Hit &hit);
int gsc_site_delete_at(size_t instance, const gsc_overlay::Hit &hit);
// Navigation picks with the pixel already resolved.
int gsc_nav_select_at(size_t instance, int select, int which, const gsc_overlay::Hit &hit);
// Vector picks with the pixel already resolved.
int gsc_vector_select_at(size_t instance, int select, int which, const gsc_overlay::Hit &hit);

// Route picks with the pixel already resolved.
int gsc_route_select_at(size_t instance, int which, const gsc_overlay::Hit &hit);
int gsc_route_add_at(size_t instance, int which, const gsc_overlay::Hit &hit);
int gsc_route_delete_at(size_t instance, const gsc_overlay::Hit &hit);

#endif
