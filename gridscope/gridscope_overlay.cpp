// Rules shared by the overlay families; see gridscope_overlay.hpp.
#include "gridscope_overlay.hpp"

#include <GL/glu.h>
#include <Xm/List.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gridscope/gridscope_grid.h"

namespace gsc_overlay {

// An index outside the table comes back as digits, so 9 gives "9" and -1 gives "-1".
std::string color_name(int index) {
  if (index >= 0 && index < kColorCount) return kColorNames[index];
  return std::to_string(index);
}

Hit resolve_pixel(size_t instance, int xpixel, int ypixel) {
  Hit hit;
  gridscope_findpoint(instance, xpixel, ypixel, &hit.found, &hit.xgrid, &hit.ygrid, &hit.xlon, &hit.ylat, &hit.zdata,
                      &hit.xdisplay, &hit.ydisplay, &hit.zdisplay);
  return hit;
}

// Builds for a host position the same Hit that resolve_pixel builds for a pixel, with found set to
// 1 because no pick is involved. A refused point is still returned with its coordinates filled in,
// so callers must test accepted. The projection's status is passed on separately and plays no part
// in accepted.
HostPoint project_host_point(size_t instance, double lon, double lat, double z, bool from_grid, const char *what) {
  HostPoint p;
  Hit &h = p.hit;
  h.found = 1;
  h.xlon = lon;
  h.ylat = lat;
  double zgrid = 0.0;
  // The grid projection has to come first: with from_grid, the depth it yields is the one the
  // display projection below uses.
  gridscope_projectll2xyzgrid(instance, lon, lat, &h.xgrid, &h.ygrid, &zgrid);
  h.zdata = from_grid ? zgrid : z;
  p.status = gridscope_projectll2display(instance, lon, lat, h.zdata, &h.xdisplay, &h.ydisplay, &h.zdisplay);
  p.accepted = display_acceptable(h.xdisplay, h.ydisplay, h.zdisplay);
  if (!p.accepted) {
    std::fprintf(stderr,
                 "Failed to add %s at position lon:%f lat:%f due to display coordinate projection (%f %f %f) far "
                 "outside view...\n",
                 what, lon, lat, h.xdisplay, h.ydisplay, h.zdisplay);
    bell(instance);
  }
  return p;
}

// Longitude, latitude and depth are held once per point, while grid and display coordinates are
// held per view. The instance indexes those arrays unchecked, so it must be a valid view number.
// The update call comes last, when the point already holds its new position.
void place_point(size_t instance, gridscope_pointw &point, const Hit &hit) {
  point.xlon = hit.xlon;
  point.ylat = hit.ylat;
  point.zdata = hit.zdata;
  point.xgrid[instance] = hit.xgrid;
  point.ygrid[instance] = hit.ygrid;
  point.xdisplay[instance] = hit.xdisplay;
  point.ydisplay[instance] = hit.ydisplay;
  point.zdisplay[instance] = hit.zdisplay;
  gridscope_updatepointw(instance, &point);
}

void copy_name(char (&field)[GRIDSCOPE_TEXT_LENGTH], const char *text) {
  // The cap of one less than the field leaves room for the terminator. A null text counts as
  // length 0, which skips the memcpy and leaves an empty name.
  const size_t n = text != nullptr ? strnlen(text, GRIDSCOPE_TEXT_LENGTH - 1) : 0;
  if (n > 0) std::memcpy(field, text, n);
  field[n] = '\0';
}

void copy_name_out(char *slot, const char (&field)[GRIDSCOPE_TEXT_LENGTH]) {
  const size_t n = strnlen(field, GRIDSCOPE_TEXT_LENGTH - 1);
  std::memcpy(slot, field, n);
  slot[n] = '\0';
}

void no_drape(gridscope_linesegmentw &segment) {
  // Only clears the bytes and frees nothing: a pointer held in the segment is simply forgotten.
  std::memset(&segment, 0, sizeof segment);
}

int interior_points(const gridscope_linesegmentw *segments, int npoints) {
  int n = 0;
  // npoints points are joined by npoints - 1 segments, and nls counts both ends of a segment. A
  // segment with nls 5 adds 3; one with nls 2 or less adds nothing. Null segments give 0.
  for (int k = 0; segments != nullptr && k < npoints - 1; k++)
    if (segments[k].nls > 2) n += segments[k].nls - 2;
  return n;
}

int stride_of(const gridscope_data &d, int rez) {
  const int s = rez == GRIDSCOPE_REZ_FULL ? 1 : rez == GRIDSCOPE_REZ_HIGH ? d.hirez_navdecimate : d.lorez_navdecimate;
  return std::max(1, s);
}

void bell(size_t instance) {
  // The range test also covers GRIDSCOPE_NVIEWS itself, which first_open_view returns when no view
  // is open.
  if (instance >= GRIDSCOPE_NVIEWS) return;
  gridscope_view &view = gridscope_views[instance];
  if (view.dpy == nullptr || view.data.active == 0) return;
  gsc.bells++;
  XBell(view.dpy, 100);
  // Xlib buffers requests, so without the flush the bell could sound late.
  XFlush(view.dpy);
}

void pick_label(size_t instance, int picktype, bool selected) {
  gridscope_data &d = gridscope_views[instance].data;
  // The kind must be stored before gridscope_pick_text rewrites the label. With nothing selected,
  // the point pick's npoints serves directly as the kind.
  d.pick_label_kind = selected ? picktype : d.pick.npoints;
  gridscope_pick_text(instance);
}

size_t first_open_view() {
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (gridscope_views[v].data.active != 0) return v;
  return GRIDSCOPE_NVIEWS;
}

void redraw_views() {
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    if (gridscope_views[v].data.active == 0) continue;
    gridscope_pick_text(v);
    gridscope_plotlowhigh(v);
    gridscope_plotlowhighall(v);
  }
}

void label_views(int picktype) {
  // Only the kind changes here; the text is rewritten by a later gridscope_pick_text, such as the
  // one in redraw_views.
  for (gridscope_view &view : gridscope_views)
    if (view.data.active != 0) view.data.pick_label_kind = picktype;
}

void unlabel_views(int picktype) {
  for (gridscope_view &view : gridscope_views)
    if (view.data.active != 0 && view.data.pick_label_kind == picktype) view.data.pick_label_kind = 0;
}

double display_diagonal(const gridscope_data &d) {
  if (d.primary_x == nullptr || d.primary_y == nullptr) return 0.0;
  const auto node = [&](int column, int row) -> long {
    if (column < 0 || column >= d.primary_n_columns || row < 0 || row >= d.primary_n_rows) return -1;
    // Nodes are stored column by column: with 10 rows, column 3 and row 4 give index 34. The cast
    // makes the product a long rather than an int.
    const long k = static_cast<long>(column) * d.primary_n_rows + row;
    return k < d.primary_nxy ? k : -1;
  };
  // viewbounds holds first and last column in 0 and 1, first and last row in 2 and 3, so these are
  // opposite corners.
  const long k0 = node(d.viewbounds[0], d.viewbounds[2]);
  const long k1 = node(d.viewbounds[1], d.viewbounds[3]);
  if (k0 < 0 || k1 < 0) return 0.0;
  return std::hypot(static_cast<double>(d.primary_x[k1]) - d.primary_x[k0],
                    static_cast<double>(d.primary_y[k1]) - d.primary_y[k0]);
}

// Needs a current GL context. Neither shape sets its main colour, so it takes the one draw_marker
// sets just before calling the list.
void compile_markers(const gridscope_data &d, double radius, const MarkerShape &shape) {
  const struct {
    GLuint list;
    double radius;
  } lists[] = {{shape.list, radius}, {shape.selected_list, 1.4 * radius}};
  for (const auto &one : lists) {
    glNewList(one.list, GL_COMPILE);
    if (d.display_mode == 0) {
      GLUquadricObj *disk = gluNewQuadric();
      gluDisk(disk, 0.0, one.radius, shape.disk_slices, 1);
      gluDeleteQuadric(disk);
      // Black is recorded inside the list, after the disk, and covers its outer fifth: for radius
      // 10, from 8 to 10. It stays the current colour after the list runs, so each marker must set
      // its own colour first.
      const Rgb ring = kColors[GRIDSCOPE_COLOR_BLACK];
      glColor3f(ring.r, ring.g, ring.b);
      GLUquadricObj *outline = gluNewQuadric();
      gluDisk(outline, 0.8 * one.radius, one.radius, 10, 1);
      gluDeleteQuadric(outline);
    } else {
      GLUquadricObj *sphere = gluNewQuadric();
      gluSphere(sphere, one.radius, shape.sphere_slices, shape.sphere_stacks);
      gluDeleteQuadric(sphere);
    }
    glEndList();
  }
}

void draw_marker(size_t instance, const gridscope_pointw &point, Rgb color, GLuint list) {
  const auto x = static_cast<float>(point.xdisplay[instance]);
  const auto y = static_cast<float>(point.ydisplay[instance]);
  const auto z = static_cast<float>(point.zdisplay[instance]);
  // A host's point at no place or past single precision has nowhere to be
  // drawn.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return;
  glColor3f(color.r, color.g, color.b);
  // Restored, not translated back: far points would not undo in single
  // precision and would move every marker after them.
  glPushMatrix();
  glTranslatef(x, y, z);
  glCallList(list);
  glPopMatrix();
}

void refill_list(ListWindow window, int count, int selected_row, const std::function<std::string(int)> &row) {
  // Any state other than 2 leaves the list untouched.
  if (gsc.list_shown[window] != 2) return;
  Widget list = gsc.list_widgets[window][5];
  if (list == nullptr) return;
  // Clearing comes before the count test, so a family left with no elements shows an empty list.
  XmListDeleteAllItems(list);
  if (count <= 0) return;
  std::vector<XmString> items;
  items.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    const std::string text = row(i);
    items.push_back(XmStringCreateLocalized(const_cast<char *>(text.c_str())));
  }
  XmListAddItems(list, items.data(), count, 0);
  if (selected_row >= 1 && selected_row <= count) XmListSelectPos(list, selected_row, False);
  // XmListSetPos puts the given row at the top: selected row 10 gives 5, so rows 5 to 9 stand
  // above it. Rows below 7, and 0 for none, start at row 1.
  XmListSetPos(list, std::max(1, selected_row - 5));
  // The list widget keeps its own copies, so the strings made here must be freed here.
  for (XmString item : items) XmStringFree(item);
}

std::vector<int> selected_rows(ListWindow window) {
  std::vector<int> rows;
  Widget list = gsc.list_widgets[window][5];
  if (list == nullptr) return rows;
  int *positions = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNselectedPositions, &positions, XmNselectedPositionCount, &count, nullptr);
  // The positions array belongs to the widget: it is copied before sorting and not freed.
  if (positions != nullptr && count > 0) rows.assign(positions, positions + count);
  std::sort(rows.begin(), rows.end());
  return rows;
}

// All four texts are made at once; the style is read only when lon() or lat() is called. Their
// pointers lead into this object and must not outlive it.
LonLat::LonLat(double lon, double lat) {
  gridscope_setlonlatstrings(lon, lat, lond, latd, lonm, latm);
}

const char *LonLat::lon() const {
  return gsc_lonlat_style == 1 ? lonm : lond;
}

const char *LonLat::lat() const {
  return gsc_lonlat_style == 1 ? latm : latd;
}

std::string lon_text(double lon, double lat) {
  // The text is copied into the returned string before the temporary LonLat is destroyed.
  return LonLat(lon, lat).lon();
}

std::string lat_text(double lon, double lat) {
  return LonLat(lon, lat).lat();
}

void profile_position(gridscope_profilepoint &q, const gridscope_pointw &p, size_t instance) {
  q.xgrid = p.xgrid[instance];
  q.ygrid = p.ygrid[instance];
  q.xlon = p.xlon;
  q.ylat = p.ylat;
  q.zdata = p.zdata;
  q.xdisplay = p.xdisplay[instance];
  q.ydisplay = p.ydisplay[instance];
}

// Call for k = 1, 2, 3 and so on in order, since each step builds on the distances of the point
// before. Positions up to k, the distances of point 0, and starting values for zmin and zmax must
// already be set.
void profile_step(size_t instance, gridscope_profile &profile, bool spheroid, int k) {
  gridscope_profilepoint *pts = profile.points;
  gridscope_profilepoint &q = pts[k];
  const gridscope_profilepoint &prev = pts[k - 1];
  profile.zmin = std::min(profile.zmin, q.zdata);
  profile.zmax = std::max(profile.zmax, q.zdata);
  if (spheroid) {
    double ignored = 0.0;
    gridscope_greatcircle_distbearing(instance, prev.xlon, prev.ylat, q.xlon, q.ylat, &q.bearing, &ignored);
    gridscope_greatcircle_dist(instance, pts[0].xlon, pts[0].ylat, q.xlon, q.ylat, &q.distance);
  } else {
    const double dx = q.xdisplay - prev.xdisplay;
    const double dy = q.ydisplay - prev.ydisplay;
    // Off the spheroid the leg lengths are summed, with display units divided by the view's scale.
    q.distance = prev.distance + std::sqrt(dx * dx + dy * dy) / gridscope_views[instance].scale;
    // With dx as first argument the angle runs clockwise from the display's y axis: dx 1, dy 0
    // gives 90, while dx -1, dy 0 gives -90, which becomes 270 below.
    q.bearing = GSC_RTD * std::atan2(dx, dy);
  }
  const double dz = q.zdata - prev.zdata;
  const double dd = q.distance - prev.distance;
  q.distovertopo = prev.distovertopo + std::sqrt(dz * dz + dd * dd);
  if (q.bearing < 0.0) q.bearing += 360.0;
  // Copied after the wrap, so point 0 also gets a value from 0 to 360.
  if (k == 1) pts[0].bearing = q.bearing;
}

int enable_all_views(int verbose, int &mode, int value, int *error) {
  *error = QZ_ERROR_NONE;
  mode = value;
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (gridscope_views[v].data.active != 0) gridscope_update_sensitivity(verbose, v, error);
  return QZ_SUCCESS;
}

int enable_view(int verbose, size_t instance, int &mode, int value, int *error) {
  *error = QZ_ERROR_NONE;
  // The mode is stored even when the view is closed or out of range; only the sensitivity update
  // is skipped.
  mode = value;
  if (instance < GRIDSCOPE_NVIEWS && gridscope_views[instance].data.active != 0)
    gridscope_update_sensitivity(verbose, instance, error);
  return QZ_SUCCESS;
}

std::string format(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The measuring pass uses up args, so the writing pass needs its own copy, taken beforehand.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, fmt, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<size_t>(n) : 0, '\0');
  // The size of n + 1 lets the terminator land on the string's own final null. A format error
  // (negative n) gives an empty string.
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, fmt, again);
  va_end(again);
  return text;
}

}  // namespace gsc_overlay
