// Navigation tracks: timed positions with headings, speeds and swath edges,
// shared by all views; drawn plain or draped with swath outlines, picked by
// point, by track or in pairs for adjustment, listed in the navigation list.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_overlay.h"
#include "gridscope_callbacks.hpp"
#include "gridscope_overlay.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace ov = gsc_overlay;

namespace {

// Doubles as the label kind for views and, less one, as the index into each view's
// gridscope_pick_notify table, so it has to be 1 or more.
constexpr int kPickNav = GRIDSCOPE_PICK_NAV;
constexpr double kMarkerArm = 0.05;  // display units
constexpr int kProfileSource = 3;

gridscope_shared &shared() {
  return gridscope_shared_record;
}

// Puts a slot in its unused state: null arrays, zero counts and capacities, default colour and
// size. It releases nothing, so a track's arrays must first be freed with gsc_nav_release or have
// moved to another slot. gridscope_addnav also hands it to the growth of the track list, to set up
// new slots.
void free_slot(gridscope_nav &nav) {
  std::memset(&nav, 0, sizeof nav);
  nav.color = GRIDSCOPE_COLOR_RED;
  nav.size = 4;
}

// Takes the pointer by reference so that the freeing macro works on the caller's own pointer. The
// error stays local, because the release of a track has no caller to report it to.
template <typename T>
void free_array(T *&array) {
  int error = QZ_ERROR_NONE;
  QZ_FREED(gsc.verbose, &array, &error);
}

// Resizes a tracked array to count records, leaving them as they are; the
// array stays as it was on failure.
template <typename T>
bool resize(T *&array, int64_t count, int *error) {
  // The initialiser does nothing, so records added by the growth hold nothing to rely on until the
  // caller fills them.
  return ov::grow(array, count, count, error, [](T &) {});
}

// These four values index xdisplay, ydisplay and zdisplay in the per-view coordinates. The loops
// over k < 4 in project_point and gsc_nav_zscale rely on them covering 0 to 3.
constexpr int kPoint = GRIDSCOPE_NAV_POINT;
constexpr int kPort = GRIDSCOPE_NAV_PORT;
constexpr int kCntr = GRIDSCOPE_NAV_CNTR;
constexpr int kStbd = GRIDSCOPE_NAV_STBD;

// A value other than the three named cases, kPoint included, gives the track's own position, so
// the result always refers to a real member of p.
const gridscope_navpos &position(const gridscope_navpoint &p, int which) {
  switch (which) {
    case kPort:
      return p.pointport;
    case kCntr:
      return p.pointcntr;
    case kStbd:
      return p.pointstbd;
    default:
      return p.point;
  }
}

// The views that take a track's coordinates when it is added: the acting
// view and every open one.
bool takes(size_t v, size_t instance) {
  return v == instance || gridscope_views[v].data.active != 0;
}

// Gives view v coordinate arrays at the track's capacities (a track with no
// points needs none).
bool hold_view(gridscope_nav &nav, size_t v, int *error) {
  if (nav.npoints_alloc <= 0) return true;
  // The draped array comes first and views[v] last, because a non-null views[v] is what the rest
  // of the code takes as the sign that the view holds the track. If either step fails, views[v]
  // stays null and a later call can try again.
  if (nav.ndrape_alloc > 0 && !resize(nav.drapeviews[v], nav.ndrape_alloc, error)) return false;
  return resize(nav.views[v], nav.npoints_alloc, error);
}

// Room for need draped points in the track's block and in every view
// holding the track; the block grows by half at least, so a track's
// segments cost few reallocations.
bool reserve_drape(gridscope_nav &nav, int64_t need, int *error) {
  // Callers count on room in the block and in each view that has views[v] set, so both grow
  // together here and never separately.
  if (need <= nav.ndrape_alloc) return true;
  // With nothing held, a need of 100 gives 1024 records. With 1024 held, a need of 1025 gives 1024
  // + 512 + 1024 = 2560.
  const int64_t count = std::max<int64_t>(need, nav.ndrape_alloc + nav.ndrape_alloc / 2 + 1024);
  if (!resize(nav.drape, count, error)) return false;
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (nav.views[v] != nullptr && !resize(nav.drapeviews[v], count, error)) return false;
  // Written last, so after a failure part way the old, smaller capacity still holds for the arrays
  // that did grow as well as for those that did not.
  nav.ndrape_alloc = static_cast<int>(count);
  return true;
}

// Shrinks the draped points to what the segments hold.
void fit_drape(gridscope_nav &nav) {
  // A track without draped points keeps its block as it is, rather than asking for one of size
  // zero.
  if (nav.ndrape <= 0 || nav.ndrape == nav.ndrape_alloc) return;
  int error = QZ_ERROR_NONE;
  if (!resize(nav.drape, nav.ndrape, &error)) return;
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (nav.drapeviews[v] != nullptr && !resize(nav.drapeviews[v], nav.ndrape, &error)) return;
  nav.ndrape_alloc = nav.ndrape;
}

// View v's grid and display coordinates of every position of point p, the
// positions' depths as they are.
void project_point(size_t v, const gridscope_navpoint &p, gridscope_navview &c) {
  // Only the track's own position has its grid coordinates kept. The centre shares its longitude
  // and latitude, while the grid positions of the two edges are worked out when they are needed,
  // in set_pointw and gsc_nav_zscale.
  gridscope_projectll2xygrid(v, p.point.xlon, p.point.ylat, &c.xgrid, &c.ygrid);
  for (int k = 0; k < 4; k++) {
    const gridscope_navpos &q = position(p, k);
    gridscope_projectll2display(v, q.xlon, q.ylat, q.zdata, &c.xdisplay[k], &c.ydisplay[k], &c.zdisplay[k]);
  }
}

void project_drape(size_t v, const gridscope_navpos &q, gridscope_navdrapeview &c) {
  gridscope_projectfromlonlat(v, q.xlon, q.ylat, q.zdata, &c.xgrid, &c.ygrid, &c.xdisplay, &c.ydisplay, &c.zdisplay);
}

// Writes the position and view v's coordinates of one position of a track
// point into a shared point (the grid position of an edge computed); the
// other views' slots are left as they are.
void set_pointw(gridscope_pointw &w, const gridscope_nav &nav, int p, int which, size_t v) {
  const gridscope_navpos &q = position(nav.navpts[p], which);
  w.xlon = q.xlon;
  w.ylat = q.ylat;
  w.zdata = q.zdata;
  const gridscope_navview *c = nav.views[v];
  // A view without coordinates for the track still gets the longitude, latitude and depth; its
  // grid and display slots in w keep whatever they held.
  if (c == nullptr) return;
  // gridscope_addnav places the centre at the longitude and latitude of the track point, so one
  // stored grid position serves both. The port and starboard edges lie elsewhere and are projected
  // afresh.
  if (which == kPoint || which == kCntr) {
    w.xgrid[v] = c[p].xgrid;
    w.ygrid[v] = c[p].ygrid;
  } else {
    gridscope_projectll2xygrid(v, q.xlon, q.ylat, &w.xgrid[v], &w.ygrid[v]);
  }
  w.xdisplay[v] = c[p].xdisplay[which];
  w.ydisplay[v] = c[p].ydisplay[which];
  w.zdisplay[v] = c[p].zdisplay[which];
}

// Starts from a zeroed point, so the slots of the other views are 0, and so is slot v when that
// view does not hold the track.
gridscope_pointw pointw_of(const gridscope_nav &nav, int p, int which, size_t v) {
  gridscope_pointw w{};
  set_pointw(w, nav, p, which, v);
  return w;
}

// The same with the coordinates of every view that holds the track.
gridscope_pointw full_pointw(const gridscope_nav &nav, int p, int which) {
  // View 0 supplies the position and its own slot, then each further view adds just its slot. Used
  // where an end belongs to no single view, as for a pick from the navigation list.
  gridscope_pointw w = pointw_of(nav, p, which, 0);
  for (size_t v = 1; v < GRIDSCOPE_NVIEWS; v++) {
    const gridscope_pointw one = pointw_of(nav, p, which, v);
    w.xgrid[v] = one.xgrid[v];
    w.ygrid[v] = one.ygrid[v];
    w.xdisplay[v] = one.xdisplay[v];
    w.ydisplay[v] = one.ydisplay[v];
    w.zdisplay[v] = one.zdisplay[v];
  }
  return w;
}

// Resets the shared pick, with -1 for no track, point or pair. The selected flags inside the
// tracks are separate and need clear_flags. The old endpoints and markers stay in memory, but
// nselected at 0 keeps the sizing and drawing of the pick away from them.
void clear_pick(gridscope_shared &s) {
  s.navpick.nselected = 0;
  for (int e = 0; e < 2; e++) {
    s.nav_selected[e] = -1;
    s.nav_point_selected[e] = -1;
    s.nav_selected_pair[e] = -1;
  }
}

// The flags and each track's nselected are cleared together, because the profile, the list and the
// swath outlines trust nselected without looking at the flags.
void clear_flags(gridscope_shared &s) {
  for (int t = 0; t < s.nnav; t++) {
    gridscope_nav &nav = s.navs[t];
    nav.nselected = 0;
    for (int p = 0; nav.navpts != nullptr && p < nav.npoints; p++) nav.navpts[p].selected = 0;
  }
}

// Counts from scratch rather than adjusting the old total, so marking a point that was already
// marked cannot count it twice.
void recount(gridscope_nav &nav) {
  nav.nselected = 0;
  for (int p = 0; nav.navpts != nullptr && p < nav.npoints; p++) nav.nselected += nav.navpts[p].selected != 0;
}

// Marks points first..last (inclusive, clipped to the track) and recounts.
void mark(gridscope_nav &nav, int first, int last, int select) {
  // On a track of 10 points, -1 to 12 becomes 0 to 9. A range of -1 to -1, or any range on an
  // empty track, becomes one that ends before it starts, and the loop marks nothing.
  first = std::max(first, 0);
  last = std::min(last, nav.npoints - 1);
  for (int p = first; nav.navpts != nullptr && p <= last; p++) nav.navpts[p].selected = select;
  recount(nav);
}

// Guards each index taken from the pick, the list or a host; the -1 that stands for no track fails
// here.
bool valid_track(const gridscope_shared &s, int t) {
  return t >= 0 && t < s.nnav && s.navs != nullptr;
}

// A position at the acting view's grid depth there (0 where the grid has
// none), with its display coordinates in that view; the status of the
// display projection.
int place_on_grid(size_t instance, gridscope_navpos &q, double lon, double lat, double *xd, double *yd, double *zd) {
  q.xlon = lon;
  q.ylat = lat;
  double xgrid = 0.0;
  double ygrid = 0.0;
  double z = 0.0;
  gridscope_projectll2xyzgrid(instance, lon, lat, &xgrid, &ygrid, &z);
  q.zdata = z;
  return gridscope_projectll2display(instance, lon, lat, z, xd, yd, zd);
}

// The track point nearest the hit in the view's grid coordinates, over all
// tracks (set: track, item: point): the lowest index wins a tie, none is
// taken 1e9 or more away.
ov::Found nearest_point(size_t instance, const ov::Hit &hit) {
  const gridscope_shared &s = shared();
  double best = 1e9;
  ov::Found found;
  for (int t = 0; t < s.nnav; t++) {
    const gridscope_nav &nav = s.navs[t];
    const gridscope_navview *c = nav.views[instance];
    // Tracks this view holds no coordinates for are passed over. A point whose grid position is
    // not a number is never taken, as its distance compares false with best.
    for (int p = 0; c != nullptr && nav.navpts != nullptr && p < nav.npoints; p++) {
      const double d = std::hypot(c[p].xgrid - hit.xgrid, c[p].ygrid - hit.ygrid);
      if (d < best) {
        best = d;
        found = {t, p};
      }
    }
  }
  return found;
}

// Records the track and point for end e even when they name nothing, and only then checks them. An
// empty track can thus be an end with point -1, whose endpoint is left untouched.
void take_end(size_t instance, int e, int t, int p) {
  gridscope_shared &s = shared();
  s.nav_selected[e] = t;
  s.nav_point_selected[e] = p;
  if (!valid_track(s, t) || p < 0 || p >= s.navs[t].npoints) return;
  const gridscope_pointw from = pointw_of(s.navs[t], p, kPoint, instance);
  // The end is stored as if the hit had fallen exactly on the track point, so it snaps to the
  // track instead of staying at the picked pixel.
  ov::place_point(instance, s.navpick.endpoints[e],
                  {1, from.xgrid[instance], from.ygrid[instance], from.xlon, from.ylat, from.zdata,
                   from.xdisplay[instance], from.ydisplay[instance], from.zdisplay[instance]});
}

// Closes each call of gsc_nav_select_at, misses included, so that the list highlight and the
// view's label follow the shared pick.
void finish(size_t instance) {
  gridscope_updatenavlist();
  ov::pick_label(instance, kPickNav, shared().nav_selected[0] >= 0);
}

void notify(size_t instance) {
  // Pick kinds count from 1 and the table from 0. A view without a function for this kind is
  // simply not told.
  gridscope_instance_notify f = gridscope_views[instance].data.gridscope_pick_notify[kPickNav - 1];
  if (f != nullptr) f(instance);
}

// The track point an end names, or null.
const gridscope_navpoint *end_point(const gridscope_shared &s, int e) {
  // The indices are shared state that can outlive what they named, hence the full check. The
  // pointer returned leads into the track's own array and holds only until that array is resized
  // or freed.
  const int t = s.nav_selected[e];
  const int p = s.nav_point_selected[e];
  if (!valid_track(s, t) || p < 0 || p >= s.navs[t].npoints || s.navs[t].navpts == nullptr) return nullptr;
  return &s.navs[t].navpts[p];
}

// A position with a place in the view: numbers for its position and its
// display coordinates.
bool placed(const gridscope_pointw &w, size_t v) {
  for (double c : {w.xlon, w.ylat, w.zdata, w.xdisplay[v], w.ydisplay[v], w.zdisplay[v]})
    if (!std::isfinite(c)) return false;
  return true;
}

// The chevron of end e: apex at the end, arms 45 degrees either side of the
// reverse heading.
void size_marker(size_t instance, int e) {
  gridscope_shared &s = shared();
  gridscope_navpickw &pick = s.navpick;
  const gridscope_navpoint *np = end_point(s, e);
  const double heading = np != nullptr ? np->heading : 0.0;
  const gridscope_pointw &end = pick.endpoints[e];
  const double x = end.xdisplay[instance];
  const double y = end.ydisplay[instance];
  const double a = heading * GSC_DTR;
  const double sn = std::sin(a);
  const double c = std::cos(a);
  const double d = kMarkerArm;
  // Points 0 and 3 are the arm tips, 1 and 2 the apex. Heading 0 gives tips at (x + 0.05, y -
  // 0.05) and (x - 0.05, y - 0.05), both behind a track going up the view. Heading 90 gives (x -
  // 0.05, y - 0.05) and (x - 0.05, y + 0.05).
  const double xs[4] = {x + d * (c - sn), x, x, x - d * (c + sn)};
  const double ys[4] = {y - d * (c + sn), y, y, y + d * (sn - c)};
  for (int m = 0; m < 4; m++) {
    gridscope_pointw &p = pick.marker_points[4 * e + m];
    double lon = 0.0;
    double lat = 0.0;
    double xgrid = 0.0;
    double ygrid = 0.0;
    gridscope_projectinverse(instance, 1, xs[m], ys[m], p.zdisplay[instance], &lon, &lat, &xgrid, &ygrid);
    int found = 0;
    double z = 0.0;
    gridscope_getzdata(instance, xgrid, ygrid, &found, &z);
    // A tip over a hole in the grid, or off it, takes the depth of the end itself, so the arm
    // stays near its apex.
    if (found == 0) z = end.zdata;
    p.xlon = lon;
    p.ylat = lat;
    p.zdata = z;
    p.xgrid[instance] = xgrid;
    p.ygrid[instance] = ygrid;
    // Projected again with the depth just found, since the display position depends on depth and
    // the tip was laid out flat around the apex.
    gridscope_projectll2display(instance, lon, lat, z, &p.xdisplay[instance], &p.ydisplay[instance],
                                &p.zdisplay[instance]);
    gridscope_updatepointw(instance, &p);
  }
  // Runs after all four points are done because the segments take copies of them. For end 1, the
  // second segment is number 3 and joins points 6 and 7.
  for (int k = 0; k < 2; k++) {
    gridscope_linesegmentw &segment = pick.marker_segments[2 * e + k];
    segment.endpoints[0] = pick.marker_points[4 * e + 2 * k];
    segment.endpoints[1] = pick.marker_points[4 * e + 2 * k + 1];
    gridscope_drapesegmentw(instance, &segment);
    gridscope_updatesegmentw(instance, &segment);
  }
}

void vertex(size_t instance, const gridscope_pointw &p) {
  glVertex3f(static_cast<float>(p.xdisplay[instance]), static_cast<float>(p.ydisplay[instance]),
             static_cast<float>(p.zdisplay[instance]));
}

// A line strip of a track on one view. On a geographic display a step of
// more than half a turn is the track crossing the seam of the grid (179.9 to
// -179.9 over -180 to 180): the strip breaks there rather than cross the
// whole view.
class Strip {
 public:
  // Works out half a turn in display units by putting 180 degrees through mtodeglon and scale. The
  // tests for positive values avoid a division by zero. In other projection modes half_turn_ stays
  // infinite, so crosses is never true and no strip is broken.
  explicit Strip(size_t instance) {
    const gridscope_view &view = gridscope_views[instance];
    if (view.data.display_projection_mode == 0 && view.mtodeglon > 0.0 && view.scale > 0.0)
      half_turn_ = 180.0 / view.mtodeglon * view.scale;
  }
  void begin() {
    glBegin(GL_LINE_STRIP);
    // Forgets the previous vertex, so the first point of a track is not measured against the last
    // point of the one before.
    have_last_ = false;
  }
  void end() { glEnd(); }
  bool crosses(double x0, double x1) const { return std::fabs(x1 - x0) > half_turn_; }
  void vertex(double x, double y, double z) {
    // The new strip starts with the vertex that lies across the seam. Nothing joins the two sides,
    // and the following steps are measured from the new side.
    if (have_last_ && crosses(last_x_, x)) {
      glEnd();
      glBegin(GL_LINE_STRIP);
    }
    last_x_ = x;
    have_last_ = true;
    glVertex3f(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
  }
  void vertex(size_t instance, const gridscope_pointw &p) {
    vertex(p.xdisplay[instance], p.ydisplay[instance], p.zdisplay[instance]);
  }
  void vertex(const gridscope_navview &c, int which) {
    vertex(c.xdisplay[which], c.ydisplay[which], c.zdisplay[which]);
  }
  void vertex(const gridscope_navdrapeview &c) { vertex(c.xdisplay, c.ydisplay, c.zdisplay); }

 private:
  double half_turn_ = std::numeric_limits<double>::infinity();
  double last_x_ = 0.0;
  bool have_last_ = false;
};

void colour(ov::Rgb c) {
  glColor3f(c.r, c.g, c.b);
}

// One wing of a swath outline, from position a to position b of point p.
void wing(Strip &strip, size_t instance, bool drape, gridscope_linesegmentw &scratch, const gridscope_nav &nav, int p,
          int a, int b) {
  const gridscope_navview &c = nav.views[instance][p];
  // Undraped, only the starting position is written here; the caller adds the vertex at the other
  // end. Draped, the whole line from a to b is written, both ends coming from the draping.
  if (!drape) {
    strip.vertex(c, a);
    return;
  }
  // Both ends are overwritten for each wing. The scratch segment is passed along so that its
  // draped points can be reused from wing to wing, and gridscope_drawnav frees them once at the
  // end.
  set_pointw(scratch.endpoints[0], nav, p, a, instance);
  set_pointw(scratch.endpoints[1], nav, p, b, instance);
  gridscope_drapesegmentw(instance, &scratch);
  for (int k = 0; scratch.lspoints != nullptr && k < scratch.nls; k++) strip.vertex(instance, scratch.lspoints[k]);
}

// Draws one side of the swath as a strip for each run of selected points: out from the centre to
// the edge, along the edge, and back to the centre. The port and starboard sides are separate
// calls.
void outline(size_t instance, const gridscope_nav &nav, bool port, bool drape, double gap,
             gridscope_linesegmentw &scratch) {
  const gridscope_navview *c = nav.views[instance];
  const int edge = port ? kPort : kStbd;
  Strip strip(instance);
  bool open = false;
  for (int j = 0; j < nav.npoints; j++) {
    const gridscope_navpoint &p = nav.navpts[j];
    const bool selected = p.selected != 0;
    if (!open && selected) {
      strip.begin();
      open = true;
      wing(strip, instance, drape, scratch, nav, j, kCntr, edge);
    }
    if (selected) strip.vertex(c[j], edge);
    // A run closes at an unselected point, at the last point of the track, or after a pause longer
    // than gap. With points 3 to 5 of 10 selected, the strip opens at 3, follows the edge to 5,
    // and at j = 6 closes with the edge-to-centre line of point 6.
    if (open && (!selected || j == nav.npoints - 1 || (j > 0 && p.time_d - nav.navpts[j - 1].time_d > gap))) {
      if (drape)
        wing(strip, instance, drape, scratch, nav, j, edge, kCntr);
      else
        strip.vertex(c[j], kCntr);
      strip.end();
      open = false;
    }
  }
}

std::string nav_row(int i) {
  const gridscope_nav &nav = shared().navs[i];
  return ov::format("%3d | %3d | %s | %d | %s", i, nav.npoints, ov::color_name(nav.color).c_str(), nav.size, nav.name);
}

// Nothing to pick: the pick and every flag are cleared, with the bell.
void refuse(size_t instance) {
  gridscope_shared &s = shared();
  clear_pick(s);
  ov::bell(instance);
  clear_flags(s);
}

}  // namespace

// ---------------------------------------------------------------- host calls

extern "C" int gridscope_getnavcount(int verbose, size_t instance, int *nnav, int *error) try {
  *error = QZ_ERROR_NONE;
  *nnav = shared().nnav;
  if (verbose >= 2) std::fprintf(stderr, "gridscope_getnavcount: instance:%zu nnav:%d\n", instance, *nnav);
  return QZ_SUCCESS;
}
// The function body is itself a try block, and this macro supplies its handlers, as it does for
// the other host calls.
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_getnavpointcount(int verbose, size_t instance, int nav, int *npoint, int *nintpoint,
                                          int *error) try {
  *error = QZ_ERROR_NONE;
  *npoint = 0;
  *nintpoint = 0;
  const gridscope_shared &s = shared();
  // An index that names no track is not an error: both counts stay 0 and the call succeeds.
  if (valid_track(s, nav)) {
    const gridscope_nav &track = s.navs[nav];
    *npoint = track.npoints;
    // A segment's draped points include its two ends, which are track points already counted in
    // npoint. A segment with 5 draped points therefore adds 3, and one with 2 or fewer adds none.
    for (int k = 0; track.segments != nullptr && k < track.npoints - 1; k++)
      if (track.segments[k].nls > 2) *nintpoint += track.segments[k].nls - 2;
  }
  if (verbose >= 2)
    std::fprintf(stderr, "gridscope_getnavpointcount: instance:%zu nav:%d npoint:%d nintpoint:%d\n", instance, nav,
                 *npoint, *nintpoint);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_allocnavarrays(int verbose, int npointtotal, double **time_d, double **navlon, double **navlat,
                                        double **navz, double **heading, double **speed, double **navportlon,
                                        double **navportlat, double **navstbdlon, double **navstbdlat, int **line,
                                        int **shot, int **cdp, int *error) try {
  *error = QZ_ERROR_NONE;
  std::fprintf(stderr, "gridscope_allocnavarrays: %d points\n", npointtotal);
  if (npointtotal < 0) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  // Converted only after the test for a negative count, which would otherwise turn into a huge
  // size.
  const auto n = static_cast<size_t>(npointtotal);
  double **always[] = {time_d, navlon, navlat, navz, heading, speed};
  double **edges[] = {navportlon, navportlat, navstbdlon, navstbdlat};
  int **numbers[] = {line, shot, cdp};
  // The first six arrays are required. The edge and number arrays may be passed as null pointers
  // to leave them out. When one allocation fails, the arrays already resized stay with the caller,
  // who still has to free them.
  for (double **a : always)
    if (QZ_REALLOCD(verbose, n * sizeof(double), a, error) != QZ_SUCCESS) return QZ_FAILURE;
  for (double **a : edges)
    if (a != nullptr && QZ_REALLOCD(verbose, n * sizeof(double), a, error) != QZ_SUCCESS) return QZ_FAILURE;
  for (int **a : numbers)
    if (a != nullptr && QZ_REALLOCD(verbose, n * sizeof(int), a, error) != QZ_SUCCESS) return QZ_FAILURE;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_freenavarrays(int verbose, double **time_d, double **navlon, double **navlat, double **navz,
                                       double **heading, double **speed, double **navportlon, double **navportlat,
                                       double **navstbdlon, double **navstbdlat, int **line, int **shot, int **cdp,
                                       int *error) try {
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  double **always[] = {time_d, navlon, navlat, navz, heading, speed};
  double **edges[] = {navportlon, navportlat, navstbdlon, navstbdlat};
  int **numbers[] = {line, shot, cdp};
  // Each array is freed whatever the result for the ones before it, so one failure does not leave
  // the rest held.
  for (double **a : always) status = QZ_FREED(verbose, a, error);
  for (double **a : edges)
    if (a != nullptr) status = QZ_FREED(verbose, a, error);
  for (int **a : numbers)
    if (a != nullptr) status = QZ_FREED(verbose, a, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_addnav(int verbose, size_t instance, int npoint, const double *time_d, const double *navlon,
                                const double *navlat, const double *navz, const double *heading, const double *speed,
                                const double *navportlon, const double *navportlat, const double *navstbdlon,
                                const double *navstbdlat, const int *line, const int *shot, const int *cdp,
                                int navcolor, int navsize, const char *navname, int navpathstatus,
                                const char *navpathraw, const char *navpathprocessed, int navformat, int navswathbounds,
                                int navline, int navshot, int navcdp, int decimation, int *error) try {
  *error = QZ_ERROR_NONE;
  // All arguments are checked before any shared state changes. The line, shot and cdp arrays are
  // required only when their flags are set, and the four edge arrays may be null, in which case
  // the track's own positions stand in for them.
  if (instance >= GRIDSCOPE_NVIEWS || npoint < 0 ||
      (npoint > 0 && (time_d == nullptr || navlon == nullptr || navlat == nullptr || navz == nullptr ||
                      heading == nullptr || speed == nullptr || (navline != 0 && line == nullptr) ||
                      (navshot != 0 && shot == nullptr) || (navcdp != 0 && cdp == nullptr)))) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  gridscope_shared &s = shared();
  // Comes before the allocations, so an add that fails further on still drops the current pick.
  // The selected flags of the tracks already held are kept.
  clear_pick(s);
  int status = QZ_SUCCESS;

  // Every growth keeps what was held when it fails; capacities follow the
  // growth, never precede it.
  const int64_t need = static_cast<int64_t>(s.nnav) + 1;
  if (s.nnav_alloc < need) {
    if (!ov::grow(s.navs, s.nnav_alloc, need, error, free_slot)) return QZ_FAILURE;
    s.nnav_alloc = static_cast<int>(need);
  }
  // The slot just past the last track may already own arrays from an add that failed part way.
  // They are kept and grown rather than allocated anew.
  gridscope_nav &nav = s.navs[s.nnav];
  if (nav.npoints_alloc < npoint) {
    if (!resize(nav.navpts, npoint, error) || !resize(nav.segments, npoint, error)) return QZ_FAILURE;
    for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
      if (nav.views[v] != nullptr && !resize(nav.views[v], npoint, error)) return QZ_FAILURE;
    nav.npoints_alloc = npoint;
  }
  // Coordinates are kept for the views that can show the track; a view
  // opened later takes it when it projects the overlays.
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (takes(v, instance) && nav.views[v] == nullptr && !hold_view(nav, v, error)) return QZ_FAILURE;

  // The track counts only once each allocation it needs has succeeded. A return before this leaves
  // the list as it was, and the slot is taken up by the next add. For a track with points, the
  // acting view's array is certain to exist from here on, and the code below uses it without a
  // test.
  s.nnav++;
  nav.color = navcolor;
  nav.size = navsize;
  ov::copy_name(nav.name, navname);
  nav.pathstatus = navpathstatus;
  ov::copy_name(nav.pathraw, navpathraw);
  ov::copy_name(nav.pathprocessed, navpathprocessed);
  nav.format = navformat;
  nav.swathbounds = navswathbounds;
  nav.line = navline;
  nav.shot = navshot;
  nav.cdp = navcdp;
  nav.decimation = decimation;
  nav.npoints = npoint;
  nav.nselected = 0;
  nav.ndrape = 0;
  for (int i = 0; i < npoint; i++) {
    gridscope_navpoint &p = nav.navpts[i];
    p.draped = 0;
    p.selected = 0;
    p.time_d = time_d[i];
    p.heading = heading[i];
    p.speed = speed[i];
    p.line = navline != 0 ? line[i] : 0;
    p.shot = navshot != 0 ? shot[i] : 0;
    p.cdp = navcdp != 0 ? cdp[i] : 0;
    // The track point keeps the depth it was given in navz. The centre and both edges, placed
    // next, take the grid's depth instead, so a track at depth 5 over a grid at 100 has both
    // heights at one place.
    p.point = {navlon[i], navlat[i], navz[i]};
    gridscope_navview &c = nav.views[instance][i];
    gridscope_projectfromlonlat(instance, navlon[i], navlat[i], navz[i], &c.xgrid, &c.ygrid, &c.xdisplay[kPoint],
                                &c.ydisplay[kPoint], &c.zdisplay[kPoint]);
    const auto place = [&](int which, double lon, double lat) {
      return place_on_grid(instance, which == kCntr ? p.pointcntr : which == kPort ? p.pointport : p.pointstbd, lon,
                           lat, &c.xdisplay[which], &c.ydisplay[which], &c.zdisplay[which]);
    };
    place(kCntr, navlon[i], navlat[i]);
    // A missing edge array takes the track's own positions.
    place(kPort, navportlon != nullptr ? navportlon[i] : navlon[i], navportlat != nullptr ? navportlat[i] : navlat[i]);
    status = place(kStbd, navstbdlon != nullptr ? navstbdlon[i] : navlon[i],
                   navstbdlat != nullptr ? navstbdlat[i] : navlat[i]);
    // Follows the placing of all four positions, because project_point reads each of them. A view
    // that holds arrays but is not open is left out.
    for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
      if (v != instance && nav.views[v] != nullptr && gridscope_views[v].data.active != 0)
        project_point(v, p, nav.views[v][i]);
  }

  // Segments are draped one after the other through one scratch segment
  // into the track's block of draped points.
  gridscope_linesegmentw scratch;
  // Prepares the segment before its first draping. Its draped points are then reused for each step
  // of the track and freed once after the loop.
  ov::no_drape(scratch);
  // Keeps draped points from to to - 1 of the scratch segment.
  const auto keep = [&](int from, int to) {
    // The range is half open. An empty one, such as 1 to 1 from a segment with a single draped
    // point, adds nothing.
    if (scratch.lspoints == nullptr || to <= from) return;
    int ignored = QZ_ERROR_NONE;
    // When there is no room the points are dropped and the add goes on. ndrape does not move, so
    // the segment counts only what was really stored and the track itself survives.
    if (!reserve_drape(nav, static_cast<int64_t>(nav.ndrape) + (to - from), &ignored)) return;
    for (int k = from; k < to; k++) {
      const gridscope_pointw &w = scratch.lspoints[k];
      const int n = nav.ndrape + k - from;
      nav.drape[n] = {w.xlon, w.ylat, w.zdata};
      nav.drapeviews[instance][n] = {w.xgrid[instance], w.ygrid[instance], w.xdisplay[instance], w.ydisplay[instance],
                                     w.zdisplay[instance]};
      // The scratch segment was draped in the acting view and carries coordinates for that view
      // alone, so the other open views project the stored position themselves.
      for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
        if (v != instance && nav.views[v] != nullptr && gridscope_views[v].data.active != 0)
          project_drape(v, nav.drape[n], nav.drapeviews[v][n]);
    }
    nav.ndrape += to - from;
  };
  const gridscope_data &d = gridscope_views[instance].data;
  // The seam needs care only when both the grid and the display use projection mode 0, where x is
  // a longitude and wraps round.
  const bool seam = d.primary_grid_projection_mode == 0 && d.display_projection_mode == 0;
  for (int j = 0; j < npoint; j++) {
    gridscope_navsegment &segment = nav.segments[j];
    // Each point gets a segment record, the last one included, with its start in the track's
    // single block of draped points. The last has nothing to lead to and keeps nls at 0.
    segment.first = nav.ndrape;
    segment.nls = 0;
    if (j == npoint - 1) break;
    set_pointw(scratch.endpoints[0], nav, j, kCntr, instance);
    set_pointw(scratch.endpoints[1], nav, j + 1, kCntr, instance);
    const double x0 = scratch.endpoints[0].xgrid[instance], x1 = scratch.endpoints[1].xgrid[instance];
    // Written as a negated test so that a step whose length is not a number takes the ordinary
    // path.
    if (!seam || !(std::fabs(x1 - x0) > 180.0)) {
      gridscope_drapesegmentw(instance, &scratch);
      keep(0, scratch.nls);
    } else {
      // A step across the seam of a geographic grid (179.9 to -179.9 over
      // -180 to 180) goes the short way: each end is draped towards the
      // other a turn over, up to the grid's edge, rather than over the whole
      // grid; the points beyond the edge are left out. The ends stay as
      // draping makes them: one within the edge's cell is draped towards
      // the next column in.
      const double turn = x0 > x1 ? 360.0 : -360.0;
      // For x0 = 179.9 and x1 = -179.9, turn is 360, so the far end becomes 180.1 for the first
      // half and the near end -180.1 for the second. inward is then minus one column, pointing
      // back into the grid from the eastern edge.
      const double inward = std::copysign(d.primary_dx, -turn);  // from the first end's edge
      const gridscope_pointw first = scratch.endpoints[0], last = scratch.endpoints[1];
      scratch.endpoints[1].xgrid[instance] += turn;
      gridscope_drapesegmentw(instance, &scratch);
      // The last draped point is the end lying beyond the grid edge, so it is left out: of 5
      // points, 0 to 3 are kept.
      if (scratch.nls > 0) {
        keep(0, scratch.nls - 1);
      } else {
        // Draping towards the edge gave nothing, so the first end is draped one column inward
        // instead, and only its own point, the first, is kept.
        scratch.endpoints[1] = first;
        scratch.endpoints[1].xgrid[instance] += inward;
        gridscope_drapesegmentw(instance, &scratch);
        keep(0, std::min(scratch.nls, 1));
      }
      // Both ends are put back from the saved copies, because the first half has shifted or
      // replaced them. This time the first end moves a turn and the last stays in place.
      scratch.endpoints[0] = first;
      scratch.endpoints[0].xgrid[instance] -= turn;
      scratch.endpoints[1] = last;
      gridscope_drapesegmentw(instance, &scratch);
      if (scratch.nls > 0) {
        // The mirror of the first half: draped point 0 is now the end beyond the edge, so keeping
        // starts at 1.
        keep(1, scratch.nls);
      } else {
        scratch.endpoints[0] = last;
        scratch.endpoints[0].xgrid[instance] -= inward;
        gridscope_drapesegmentw(instance, &scratch);
        // The end of interest comes last here, so a single point is kept from the tail of the
        // draping.
        if (scratch.nls > 0) keep(scratch.nls - 1, scratch.nls);
      }
    }
    // Taken from how far the block has grown, which joins both halves of a seam step and leaves
    // out dropped points. Starting at 20, 3 points and then 4 more give nls = 7.
    segment.nls = nav.ndrape - segment.first;
  }
  int ignored = QZ_ERROR_NONE;
  if (scratch.lspoints != nullptr) QZ_FREED(gsc.verbose, &scratch.lspoints, &ignored);
  fit_drape(nav);
  // Turns on plain navigation in the acting view, so that the new track shows there; the modes of
  // other views are not touched.
  gridscope_views[instance].data.nav_view_mode = 1;
  if (verbose >= 2)
    std::fprintf(stderr, "gridscope_addnav: instance:%zu npoint:%d nnav:%d\n", instance, npoint, s.nnav);
  gridscope_updatenavlist();
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_enableviewnavs(int verbose, size_t instance, int *error) try {
  (void)instance;
  // Mode 1 lets picks mark ranges of points or whole tracks. The mode is shared by all views, so
  // the instance plays no part.
  return ov::enable_all_views(verbose, shared().nav_mode, 1, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_enableadjustnavs(int verbose, size_t instance, int *error) try {
  (void)instance;
  // Mode 2 makes gsc_nav_select_at work on pairs of whole tracks for adjustment.
  return ov::enable_all_views(verbose, shared().nav_mode, 2, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_picknavbyname(int verbose, size_t instance, const char *name, int *error) try {
  (void)error;
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_shared &s = shared();
  if (s.nav_mode == 0 || s.nnav <= 0 || s.navs == nullptr) {
    refuse(instance);
  } else if (name != nullptr) {
    for (int t = 0; t < s.nnav; t++) {
      gridscope_nav &nav = s.navs[t];
      // The first track with the name wins, and later ones of the same name are not reached. A
      // name that matches nothing leaves the pick as it was.
      if (std::strncmp(nav.name, name, GRIDSCOPE_TEXT_LENGTH) != 0) continue;
      s.navpick.nselected = 2;
      s.nav_selected[0] = s.nav_selected[1] = t;
      // The two ends span the whole track, from point 0 to the last, in line with all of its
      // points being marked.
      s.nav_point_selected[0] = 0;
      s.nav_point_selected[1] = nav.npoints - 1;
      mark(nav, 0, nav.npoints - 1, 1);
      s.nav_selected_pair[0] = s.nav_selected_pair[1] = -1;
      break;
    }
  }
  gridscope_data &d = gridscope_views[instance].data;
  // Without a selected track the label falls back to the view's own pick, whose number of points
  // serves as its label kind.
  d.pick_label_kind = s.nav_selected[0] >= 0 ? kPickNav : d.pick.npoints;
  if (verbose >= 2)
    std::fprintf(stderr, "gridscope_picknavbyname: instance:%zu name:%s\n", instance, name != nullptr ? name : "");
  gridscope_updatenavlist();
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(nullptr)

extern "C" int gridscope_nav_delete(size_t instance, int inav) try {
  gridscope_shared &s = shared();
  if (!valid_track(s, inav)) return 0;
  // The arrays go first, since the move below overwrites the only pointers to them.
  gsc_nav_release(s.navs[inav]);
  // Deleting track 1 of 5 moves records 2 to 4 down to 1 to 3. Slot 4 then still holds the same
  // pointers as slot 3, which is why it is blanked and not released.
  std::memmove(&s.navs[inav], &s.navs[inav + 1], static_cast<size_t>(s.nnav - 1 - inav) * sizeof(gridscope_nav));
  free_slot(s.navs[s.nnav - 1]);
  s.nnav--;
  // The tracks above the deleted one have new indices, so a pick kept from before could name the
  // wrong track.
  clear_pick(s);
  if (gsc.verbose >= 2) std::fprintf(stderr, "gridscope_nav_delete: instance:%zu nav:%d\n", instance, inav);
  return 1;
}
QZ_ENTRY_CATCH_RETURN(nullptr, 0)

// ---------------------------------------------------------------- drawing

extern "C" int gridscope_drawnav(size_t instance, int rez) try {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  const gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  if (s.nav_mode == 0 || s.nnav <= 0 || s.navs == nullptr) return QZ_SUCCESS;
  const int stride = ov::stride_of(d, rez);
  const ov::Rgb red = ov::kColors[ov::kColorRed];

  Strip strip(instance);
  if (d.nav_view_mode == 1) {
    for (int t = 0; t < s.nnav; t++) {
      const gridscope_nav &nav = s.navs[t];
      const gridscope_navview *c = nav.views[instance];
      if (nav.navpts == nullptr || c == nullptr) continue;
      glLineWidth(static_cast<float>(nav.size));
      strip.begin();
      for (int j = 0; j < nav.npoints; j += stride) {
        // A point is red when it or the next one is selected, so the line leading into a run is
        // coloured as well: at full resolution, a selection of 4 to 6 makes points 3 to 6 red.
        const bool sel = nav.navpts[j].selected != 0 || (j + 1 < nav.npoints && nav.navpts[j + 1].selected != 0);
        colour(sel ? red : ov::color_rgb(nav.color));
        strip.vertex(c[j], kPoint);
      }
      strip.end();
    }
  }
  if (d.navdrape_view_mode == 1) {
    for (int t = 0; t < s.nnav; t++) {
      const gridscope_nav &nav = s.navs[t];
      const gridscope_navdrapeview *c = nav.drapeviews[instance];
      if (nav.navpts == nullptr || nav.segments == nullptr) continue;
      glLineWidth(static_cast<float>(nav.size));
      strip.begin();
      // The bound keeps j + stride inside the track, as the colour test below reads that point.
      for (int j = 0; j < nav.npoints - stride; j += stride) {
        const bool sel = nav.navpts[j].selected != 0 || nav.navpts[j + stride].selected != 0;
        colour(sel ? red : ov::color_rgb(nav.color));
        const gridscope_navsegment &segment = nav.segments[j];
        // A step without draped points is skipped with the strip still open, so the line runs
        // straight on to the next point that has some.
        if (c == nullptr || segment.nls <= 0) continue;
        // A segment across the seam is draped the long way over the grid:
        // left out, the strip breaking there.
        const gridscope_navdrapeview &a = c[segment.first], &b = c[segment.first + segment.nls - 1];
        if (stride == 1 && strip.crosses(a.xdisplay, b.xdisplay)) continue;
        // At reduced resolution one draped point, the first of the segment, stands for the whole
        // step. At full resolution all of them are drawn.
        const int n = stride == 1 ? segment.nls : 1;
        for (int k = 0; k < n; k++) strip.vertex(c[segment.first + k]);
      }
      strip.end();
    }
  }
  int status = QZ_SUCCESS;
  if (d.nav_view_mode == 1 || d.navdrape_view_mode == 1) {
    gridscope_linesegmentw scratch;
    ov::no_drape(scratch);
    // The wings follow the surface only in display mode 1 at full resolution. Otherwise they are
    // straight lines, which cost no draping.
    const bool drape = d.display_mode == 1 && stride == 1;
    const ov::Rgb yellow = ov::kColors[GRIDSCOPE_COLOR_YELLOW];
    for (int t = 0; t < s.nnav; t++) {
      const gridscope_nav &nav = s.navs[t];
      if (nav.swathbounds == 0 || nav.nselected <= 0 || nav.navpts == nullptr || nav.views[instance] == nullptr)
        continue;
      colour(yellow);
      glLineWidth(static_cast<float>(nav.size));
      // The longest pause a run may contain, in the units of time_d. Decimation widens it because
      // the points kept lie further apart: decimation 2 with timegap 1 gives 120.
      const double gap = nav.decimation * 60.0 * view.timegap;
      outline(instance, nav, true, drape, gap, scratch);
      outline(instance, nav, false, drape, gap, scratch);
    }
    int error = QZ_ERROR_NONE;
    if (scratch.lspoints != nullptr) status = QZ_FREED(gsc.verbose, &scratch.lspoints, &error);
  }
  return status;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_SUCCESS)

// ---------------------------------------------------------------- picks

int gsc_nav_select_at(size_t instance, int select, int which, const ov::Hit &hit) {
  gridscope_shared &s = shared();
  gridscope_data &d = gridscope_views[instance].data;
  // Here which is 1 for the first end, 2 for the second and 3 to apply the selection. A 2 or 3
  // arriving while no first end is set is treated as the first end.
  const bool first = which == 1 || s.nav_selected[0] == -1;
  if (s.nav_mode == 0 || s.nnav <= 0 || s.navs == nullptr) {
    refuse(instance);
  } else if (s.nav_mode == 1 || s.nav_mode == 2) {
    const bool adjust = s.nav_mode == 2;
    // A grid hit with no track point under it is a miss.
    const ov::Found n = hit.found != 0 ? nearest_point(instance, hit) : ov::Found{};
    if (first && which >= 1 && which <= 3) {
      // In adjust mode the old ends and flags go before the hit is looked at, so a miss drops them
      // too. In mode 1 the flags stay, which lets selections build up over several picks.
      if (adjust) {
        for (int e = 0; e < 2; e++) s.nav_selected[e] = s.nav_point_selected[e] = -1;
        clear_flags(s);
      }
      if (n.set < 0) {
        s.navpick.nselected = 0;
        s.nav_selected[0] = s.nav_point_selected[0] = -1;
        ov::bell(instance);
      } else {
        if (!adjust)
          for (int e = 0; e < 2; e++) s.nav_selected[e] = s.nav_point_selected[e] = -1;
        take_end(instance, 0, n.set, n.item);
        // Set before the call to gridscope_navpicksize, which reads nselected to decide which
        // markers to build.
        s.navpick.nselected = 1;
        gridscope_navpicksize(instance);
      }
    } else if (which == 2) {
      // A miss while the second end is being placed keeps the last good one, without the bell.
      if (n.set >= 0) {
        take_end(instance, 1, n.set, n.item);
        s.navpick.nselected = 2;
        gridscope_navpicksize(instance);
      }
    } else if (which == 3 && !adjust) {
      const int a = s.nav_selected[0];
      const int b = s.nav_selected[1];
      // Mouse mode 7 marks points between the two ends, mode 8 whole tracks. The value written to
      // the flags is select, so the same path also unmarks when it is 0.
      if (d.mouse_mode == 7 && valid_track(s, a)) {
        if (!valid_track(s, b)) {
          const int p = s.nav_point_selected[0];
          mark(s.navs[a], p, p, select);
        } else {
          int t0 = a, p0 = s.nav_point_selected[0], t1 = b, p1 = s.nav_point_selected[1];
          // Puts the ends in order by track and then by point, since the user may have picked them
          // either way round.
          if (t0 > t1 || (t0 == t1 && p0 > p1)) {
            std::swap(t0, t1);
            std::swap(p0, p1);
          }
          if (t0 == t1) {
            mark(s.navs[t0], p0, p1, select);
          } else {
            // Ends at track 3 point 10 and track 1 point 40 mark track 1 from 40 to its end, all
            // of track 2, and track 3 from 0 to 10. The std::min keeps a start past the end of the
            // track on its last point.
            mark(s.navs[t0], std::min(p0, s.navs[t0].npoints - 1), s.navs[t0].npoints - 1, select);
            for (int t = t0 + 1; t < t1; t++) mark(s.navs[t], 0, s.navs[t].npoints - 1, select);
            mark(s.navs[t1], 0, p1, select);
          }
        }
      } else if (d.mouse_mode == 8 && valid_track(s, a)) {
        // Without a second end the range is the first track alone.
        const int lo = valid_track(s, b) ? std::min(a, b) : a;
        const int hi = valid_track(s, b) ? std::max(a, b) : a;
        for (int t = lo; t <= hi; t++) mark(s.navs[t], 0, s.navs[t].npoints - 1, select);
      }
      if (s.nav_selected[0] >= 0) notify(instance);
    } else if (which == 3) {
      const int a = s.nav_selected[0];
      const int b = s.nav_selected[1];
      int pair[2];
      // A single pick pushes the earlier choice back: with the pair 2 and 5, picking track 7 gives
      // 7 and 2, and 5 drops out. Two different ends, say 6 and 4, replace the pair outright as 4
      // and 6.
      if (b == -1 || b == a) {
        pair[0] = a;
        pair[1] = s.nav_selected_pair[0];
      } else {
        pair[0] = std::min(a, b);
        pair[1] = std::max(a, b);
      }
      // A pair the host wrote may name tracks that are gone.
      for (int &t : pair)
        if (!valid_track(s, t)) t = -1;
      s.nav_selected_pair[0] = pair[0];
      s.nav_selected_pair[1] = pair[1];
      // Clears all tracks first, so that only the pair is marked afterwards and a track pushed out
      // of it loses its marks.
      clear_flags(s);
      for (int e = 0; e < 2; e++) {
        if (pair[e] < 0) continue;
        gridscope_nav &nav = s.navs[pair[e]];
        mark(nav, 0, nav.npoints - 1, select);
        // The end moves from the picked point to the start of its track, as whole tracks are
        // adjusted. An empty track gets -1, which take_end records without placing an endpoint.
        take_end(instance, e, pair[e], nav.npoints > 0 ? 0 : -1);
        s.navpick.nselected = e + 1;
      }
      if (pair[0] >= 0) gridscope_navpicksize(instance);
      if (pair[0] >= 0 || pair[1] >= 0) notify(instance);
    }
  }
  finish(instance);
  return QZ_SUCCESS;
}

int gridscope_pick_nav_select(size_t instance, int select, int which, int xpixel, int ypixel) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  // The pixel is resolved only when there is something to pick; otherwise gsc_nav_select_at
  // refuses without using the hit.
  const ov::Hit hit = s.nav_mode == 0 || s.nnav <= 0 ? ov::Hit{} : ov::resolve_pixel(instance, xpixel, ypixel);
  return gsc_nav_select_at(instance, select, which, hit);
}

// Builds the chevrons for one view from the shared endpoints. The arm length is in display units,
// so a marker belongs to its view's projection, and this has to run again for each view after an
// end has moved.
int gridscope_navpicksize(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  if (s.navpick.nselected != 0) size_marker(instance, 0);
  if (s.navpick.nselected == 2) size_marker(instance, 1);
  return QZ_SUCCESS;
}

int gridscope_drawnavpick(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  const gridscope_data &d = gridscope_views[instance].data;
  const gridscope_navpickw &pick = s.navpick;
  if (pick.nselected == 0 || (d.nav_view_mode != 1 && d.navdrape_view_mode != 1)) return QZ_SUCCESS;
  colour(ov::kColors[ov::kColorRed]);
  glLineWidth(3.0f);
  for (int e = 0; e < 2; e++) {
    if (e == 1 && pick.nselected != 2) break;
    const gridscope_linesegmentw *segs = &pick.marker_segments[2 * e];
    const gridscope_pointw *marks = &pick.marker_points[4 * e];
    // The draped arms are used only when both have points, so the two arms of a chevron look
    // alike. Otherwise the four marker points are drawn as two straight lines, 0 to 1 and 2 to 3.
    if (d.display_mode == 1 && segs[0].nls > 0 && segs[1].nls > 0 && segs[0].lspoints != nullptr &&
        segs[1].lspoints != nullptr) {
      for (int k = 0; k < 2; k++) {
        glBegin(GL_LINE_STRIP);
        for (int i = 0; i < segs[k].nls; i++) vertex(instance, segs[k].lspoints[i]);
        glEnd();
      }
    } else {
      glBegin(GL_LINES);
      for (int m = 0; m < 4; m++) vertex(instance, marks[m]);
      glEnd();
    }
    const gridscope_navpoint *np = end_point(s, e);
    const gridscope_navview *c = np != nullptr ? s.navs[s.nav_selected[e]].views[instance] : nullptr;
    // The chevron above sits at the depth of the grid, while a plain track is drawn at its own
    // depth. A second copy at the height of the track point keeps the marker visible on the line.
    if (d.display_mode == 1 && d.nav_view_mode == 1 && c != nullptr) {
      const auto z = static_cast<float>(c[s.nav_point_selected[e]].zdisplay[kPoint]);
      glBegin(GL_LINES);
      for (int m = 0; m < 4; m++)
        glVertex3f(static_cast<float>(marks[m].xdisplay[instance]), static_cast<float>(marks[m].ydisplay[instance]), z);
      glEnd();
    }
  }
  return QZ_SUCCESS;
}

int gridscope_extract_nav_profile(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  if (s.nnav <= 0 || s.navs == nullptr) return QZ_SUCCESS;
  gridscope_profile &profile = d.profile;
  profile.source = kProfileSource;
  gsc_copy_text(profile.source_name, "Navigation");
  profile.length = 0.0;

  int m = 0;
  // An upper bound for the profile's length, used to size it. Points without a place are skipped
  // later, so fewer may be stored.
  for (int t = 0; t < s.nnav; t++) m += s.navs[t].nselected;
  int status = QZ_SUCCESS;
  if (profile.npoints_alloc < m) {
    int error = QZ_ERROR_NONE;
    status = gridscope_allocprofilepoints(gsc.verbose, m, &profile.points, &error);
    if (status != QZ_SUCCESS) {
      // The points held are no longer counted as there.
      profile.npoints_alloc = 0;
      profile.npoints = 0;
      return status;
    }
    profile.npoints_alloc = m;
  }
  // A profile is built from three marked points or more. With fewer, only the source, its name and
  // the zero length have been set.
  if (m <= 2 || profile.points == nullptr) return status;

  gridscope_profilepoint *pts = profile.points;
  const bool spheroid = d.display_projection_mode == 3;
  int k = 0;
  int last_track = -1;
  int last_point = -1;
  bool last_starts_run = false;
  for (int t = 0; t < s.nnav; t++) {
    const gridscope_nav &nav = s.navs[t];
    for (int p = 0; nav.navpts != nullptr && p < nav.npoints && k < m; p++) {
      const gridscope_navpoint &np = nav.navpts[p];
      if (np.selected == 0) continue;
      // The profile runs along the centre positions, which lie at the grid's depth; the track's
      // own depth is stored beside it in navprofile_depth.
      const gridscope_pointw at = pointw_of(nav, p, kCntr, instance);
      // A point at no place has no distance along the profile, and would
      // leave none to every point after it.
      if (!placed(at, instance)) continue;
      gridscope_profilepoint &q = pts[k];
      q.boundary = 1;
      // Only stored points move last_point on, so a skipped point ends the run just as an
      // unselected one does.
      const bool follows = k > 0 && last_track == t && last_point == p - 1;
      // Ends of runs keep boundary 1 and inner points drop to 0 once a successor arrives. With
      // points 4 to 7 selected, 6 clears 5 and 7 clears 6, giving 1, 0, 0, 1. The start of a run
      // is protected by last_starts_run.
      if (follows && !last_starts_run) pts[k - 1].boundary = 0;
      last_starts_run = !follows;
      last_track = t;
      last_point = p;
      ov::profile_position(q, at, instance);
      q.navprofile_depth = np.point.zdata;
      q.navprofile_time_d = np.time_d;
      if (k == 0) {
        // The first point seeds the depth range and the zero distance, which ov::profile_step
        // builds on for each later point.
        profile.zmin = profile.zmax = q.zdata;
        q.distance = q.distovertopo = q.bearing = 0.0;
      } else {
        ov::profile_step(instance, profile, spheroid, k);
      }
      k++;
    }
  }
  profile.npoints = k;
  if (k > 0) profile.length = pts[k - 1].distance;
  // Two points at the same distance give a slope of 0 instead of a division by zero. A depth
  // change of 10 over a distance of 0.5 gives 20, whichever way it goes.
  const auto slope = [&](int a, int b) {
    const double dd = pts[b].distance - pts[a].distance;
    return dd > 0.0 ? std::fabs((pts[b].zdata - pts[a].zdata) / dd) : 0.0;
  };
  // Inner points use their two neighbours and the ends use one side only: with 5 points, point 2
  // takes 1 and 3, point 0 takes 0 and 1, and point 4 takes 3 and 4.
  for (int i = 0; i < k; i++)
    pts[i].slope = slope(i == 0 ? 0 : (i == k - 1 ? k - 2 : i - 1), i == 0 ? 1 : (i == k - 1 ? k - 1 : i + 1));
  return status;
}

// ---------------------------------------------------------------- list window

int gridscope_updatenavlist() {
  const gridscope_shared &s = shared();
  const int count = s.navs != nullptr ? s.nnav : 0;
  int selected = 0;
  // Highlights the first track that is marked in full, ignoring tracks of a single point. List
  // rows count from 1, so track 2 gives row 3 and 0 means no highlight.
  for (int t = 0; t < count && selected == 0; t++)
    if (s.navs[t].npoints > 1 && s.navs[t].nselected == s.navs[t].npoints) selected = t + 1;
  ov::refill_list(ov::kNavList, count, selected, nav_row);
  return QZ_SUCCESS;
}

void do_gridscope_navlistselect(Widget, XtPointer, XtPointer) {
  gridscope_shared &s = shared();
  const std::vector<int> rows = ov::selected_rows(ov::kNavList);
  s.navpick.nselected = 0;
  for (int e = 0; e < 2; e++) s.nav_selected[e] = s.nav_point_selected[e] = -1;
  clear_flags(s);
  const auto count = static_cast<int>(rows.size());
  for (int n = 0; n < count; n++) {
    const int k = rows[static_cast<size_t>(n)] - 1;
    if (!valid_track(s, k) || s.navs[k].npoints <= 0 || s.navs[k].navpts == nullptr) continue;
    gridscope_nav &nav = s.navs[k];
    mark(nav, 0, nav.npoints - 1, 1);
    // The ends span the chosen rows: the start of the first row's track and, below, the finish of
    // the last row's. With a single row both tests hold, and one track supplies both ends.
    if (n == 0) {
      s.navpick.nselected = 1;
      s.nav_selected[0] = k;
      s.nav_point_selected[0] = 0;
      // Filled for all views at once, as the markers are built below for each open view from this
      // one endpoint.
      s.navpick.endpoints[0] = full_pointw(nav, 0, kPoint);
    }
    if (n == count - 1) {
      s.navpick.nselected = 2;
      s.nav_selected[1] = k;
      s.nav_point_selected[1] = nav.npoints - 1;
      s.navpick.endpoints[1] = full_pointw(nav, nav.npoints - 1, kPoint);
    }
  }
  // A track of one point would give two ends at the same place, so the pick counts as a single
  // end.
  if (s.navpick.nselected == 2 && s.nav_selected[0] == s.nav_selected[1] &&
      s.nav_point_selected[0] == s.nav_point_selected[1])
    s.navpick.nselected = 1;
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    if (gridscope_views[v].data.active == 0) continue;
    // The markers are rebuilt per view once both ends are final, and the profile is extracted
    // before it is plotted.
    gridscope_navpicksize(v);
    gridscope_views[v].data.pick_label_kind = kPickNav;
    gridscope_pick_text(v);
    gridscope_plotlowhigh(v);
    gridscope_plotlowhighall(v);
    gridscope_extract_nav_profile(v);
    gridscope_plotprofile(v);
  }
  // The pick is shared, so the host hears of it once, through the first open view, and not at all
  // when none is open.
  const size_t first = ov::first_open_view();
  if (first < GRIDSCOPE_NVIEWS && s.navpick.nselected != 0) notify(first);
  gridscope_action_sensitivityall();
}

void do_gridscope_navlist_delete(Widget, XtPointer, XtPointer) {
  gridscope_shared &s = shared();
  // The rows are read before anything is deleted, while their numbers still match the tracks.
  const std::vector<int> rows = ov::selected_rows(ov::kNavList);
  clear_pick(s);
  const size_t acting = ov::first_open_view();
  // From the last row up, so the rows still to go keep their positions.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) gridscope_nav_delete(acting, *row - 1);
  if (!rows.empty()) {
    ov::unlabel_views(kPickNav);
    ov::redraw_views();
    for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
      if (gridscope_views[v].data.active != 0) gridscope_plotprofile(v);
    gridscope_updatenavlist();
  }
  gridscope_action_sensitivityall();
}

// ---------------------------------------------------------------- per-view coordinates

void gsc_nav_project(size_t instance, gridscope_nav &nav) {
  if (instance >= GRIDSCOPE_NVIEWS || nav.navpts == nullptr || nav.npoints <= 0) return;
  int error = QZ_ERROR_NONE;
  // A view opened after the track was added gets its arrays here. If that fails, views[instance]
  // stays null and the drawing code passes over the track. Arrays already held are just written
  // again from the stored positions.
  if (nav.views[instance] == nullptr && !hold_view(nav, instance, &error)) return;
  for (int p = 0; p < nav.npoints; p++) project_point(instance, nav.navpts[p], nav.views[instance][p]);
  for (int k = 0; nav.drape != nullptr && k < nav.ndrape; k++)
    project_drape(instance, nav.drape[k], nav.drapeviews[instance][k]);
}

namespace {

// Z-scales view v's coordinates of a position through a shared point, so
// that track points follow the same rule as every other overlay point.
void zscale_position(size_t v, int globalview, double offset, gridscope_navpos &q, double xgrid, double ygrid,
                     double &xd, double &yd, double &zd) {
  // Only slot v of the shared point is filled, and only that slot is read back. The longitude and
  // latitude return to the track as well, while its depth is used but not written.
  gridscope_pointw w{};
  w.xlon = q.xlon;
  w.ylat = q.ylat;
  w.zdata = q.zdata;
  w.xgrid[v] = xgrid;
  w.ygrid[v] = ygrid;
  w.xdisplay[v] = xd;
  w.ydisplay[v] = yd;
  w.zdisplay[v] = zd;
  gridscope_zscalepointw(v, globalview, offset, &w);
  q.xlon = w.xlon;
  q.ylat = w.ylat;
  xd = w.xdisplay[v];
  yd = w.ydisplay[v];
  zd = w.zdisplay[v];
}

}  // namespace

void gsc_nav_zscale(size_t instance, int globalview, double offset_factor, gridscope_nav &nav) {
  // A view that does not hold the track has nothing to scale and is left to gsc_nav_project.
  if (instance >= GRIDSCOPE_NVIEWS || nav.navpts == nullptr || nav.views[instance] == nullptr) return;
  for (int p = 0; p < nav.npoints; p++) {
    gridscope_navpoint &np = nav.navpts[p];
    gridscope_navview &c = nav.views[instance][p];
    const double xgrid = c.xgrid;
    const double ygrid = c.ygrid;
    for (int k = 0; k < 4; k++) {
      gridscope_navpos &q = k == kPoint ? np.point : k == kPort ? np.pointport : k == kCntr ? np.pointcntr : np.pointstbd;
      double xg = xgrid;
      double yg = ygrid;
      // The stored grid position belongs to the track point and its centre. An edge needs its own,
      // or it would be scaled as if it lay on the track.
      if (k == kPort || k == kStbd) gridscope_projectll2xygrid(instance, q.xlon, q.ylat, &xg, &yg);
      zscale_position(instance, globalview, offset_factor, q, xg, yg, c.xdisplay[k], c.ydisplay[k], c.zdisplay[k]);
    }
  }
  gridscope_navdrapeview *dv = nav.drapeviews[instance];
  for (int k = 0; nav.drape != nullptr && dv != nullptr && k < nav.ndrape; k++)
    zscale_position(instance, globalview, offset_factor, nav.drape[k], dv[k].xgrid, dv[k].ygrid, dv[k].xdisplay,
                    dv[k].ydisplay, dv[k].zdisplay);
}

// Frees the arrays but leaves the counts and capacities as they were, so the record must be
// overwritten or blanked before it is used again, as gridscope_nav_delete does.
void gsc_nav_release(gridscope_nav &nav) {
  free_array(nav.navpts);
  free_array(nav.segments);
  free_array(nav.drape);
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    free_array(nav.views[v]);
    free_array(nav.drapeviews[v]);
  }
}
