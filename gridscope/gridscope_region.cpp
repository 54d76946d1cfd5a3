// Regions (axis-parallel rectangles in grid coordinates) and areas (strips
// along a centre line whose width is a fraction of its length) picked in the
// area mouse mode: their corners, sizes, draped sides, outlines and notifies.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "gridscope/gridscope_grid.h"
#include "gridscope_internal.hpp"
#include "sonarcore/qz_status.h"

namespace {

// Turns pointer events into a region or an area, keeps it in the view's record and draws it from
// there. A press anchors a new shape or grabs a corner or end of a defined one; a drag moves that
// point and makes the shape defined. build_region and build_area then derive the other corners,
// the sizes and the sides. A release drapes the sides and calls the listener, using what the last
// press or drag left. The two width events move no point of an area. The draw functions read only
// the stored record and skip a shape that is not defined.
enum Which { kPress = 1, kDrag = 2, kRelease = 3, kWidthDrag = 4, kWidthRelease = 5 };

// The status values of both shapes. Started means that one fixed point is stored and the other is
// still to come; only a defined shape is built, draped, drawn or reported. gridscope_reset puts
// both back to 0, which is kNone.
constexpr int kNone = 0;
constexpr int kStarted = 1;
constexpr int kDefined = 2;

// The grid position under a pixel, or false.
bool find(size_t instance, int xpixel, int ypixel, gridscope_point &p) {
  int found = 0;
  // The lookup fills a scratch point, so p keeps its old value when the pixel hits nothing.
  gridscope_point q{};
  gridscope_findpoint(instance, xpixel, ypixel, &found, &q.xgrid, &q.ygrid, &q.xlon, &q.ylat, &q.zdata, &q.xdisplay,
                      &q.ydisplay, &q.zdisplay);
  if (found == 0) return false;
  p = q;
  return true;
}

void bell(const gridscope_view &view) {
  // Counted even when there is no display to ring.
  gsc.bells++;
  if (view.dpy != nullptr) XBell(view.dpy, 100);
}

void notify(size_t instance, int type) {
  // Pick types count from 1 and the array from 0. gridscope_reset clears seven entries, so type
  // has to lie between 1 and 7.
  gridscope_instance_notify f = gridscope_views[instance].data.gridscope_pick_notify[type - 1];
  if (f != nullptr) f(instance);
}

// Index of the first point within t of p in both display coordinates, or -1.
// t is signed on purpose: an outline dragged towards lower display x and y
// has a negative tolerance and nothing to grab.
template <size_t N>
int grabbed(const gridscope_point (&points)[N], const gridscope_point &p, double t) {
  // The lowest index wins when several points are within reach. N comes from the array, so the
  // same code serves four region corners and two area ends.
  for (size_t c = 0; c < N; c++)
    if (std::fabs(points[c].xdisplay - p.xdisplay) < t && std::fabs(points[c].ydisplay - p.ydisplay) < t)
      return static_cast<int>(c);
  return -1;
}

bool same_node(const gridscope_point &a, const gridscope_point &b) {
  // Compares grid positions and not pixels, so two different pixels that resolve to the same
  // position count as the same.
  return a.xgrid == b.xgrid && a.ygrid == b.ygrid;
}

// A region corner built from two others: its value where the grid has none
// is their mean.
void complete_corner(size_t instance, gridscope_point &c, const gridscope_point &a, const gridscope_point &b) {
  // Expects xgrid and ygrid of c to be set already. The value is settled before the projection
  // because that takes it as input. With no grid value at c and neighbours of 100 and 300, c gets
  // 200.
  int found = 0;
  gridscope_getzdata(instance, c.xgrid, c.ygrid, &found, &c.zdata);
  if (found == 0) c.zdata = 0.5 * (a.zdata + b.zdata);
  gridscope_projectforward(instance, 1, c.xgrid, c.ygrid, c.zdata, &c.xlon, &c.ylat, &c.xdisplay, &c.ydisplay,
                           &c.zdisplay);
}

// Changes only the end points. The draped points and their count stay as they were until the side
// is draped again.
void set_side(gridscope_linesegment &side, const gridscope_point &a, const gridscope_point &b) {
  side.endpoints[0] = a;
  side.endpoints[1] = b;
}

// Regions: corners 0 and 3 are diagonally opposite, so are 1 and 2; sides
// 0 to 3 run 0-1, 1-3, 2-0, 3-2.
constexpr int kOpposite[4] = {3, 2, 1, 0};
// Must hold the same pairs as region_sides in gridscope_reset, which links these segments at the
// start.
constexpr int kRegionSide[4][2] = {{0, 1}, {1, 3}, {2, 0}, {3, 2}};

// Rebuilds the rectangle from the corner being moved and the one opposite it. pickstage says which
// diagonal is the known one, so it has to be set before the call.
void build_region(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  gridscope_regionpick &r = d.region;
  gridscope_point(&c)[4] = r.corner_points;
  // Corners 0 and 3 are known. With 0 at (10, 20) and 3 at (40, 60), corner 1 becomes (10, 60) and
  // corner 2 (40, 20).
  if (r.pickstage == 0 || r.pickstage == 3) {
    c[1].xgrid = c[0].xgrid;
    c[1].ygrid = c[3].ygrid;
    c[2].xgrid = c[3].xgrid;
    c[2].ygrid = c[0].ygrid;
    complete_corner(instance, c[1], c[0], c[3]);
    complete_corner(instance, c[2], c[3], c[0]);
  } else {
    c[0].xgrid = c[2].xgrid;
    c[0].ygrid = c[1].ygrid;
    c[3].xgrid = c[1].xgrid;
    c[3].ygrid = c[2].ygrid;
    complete_corner(instance, c[0], c[2], c[1]);
    complete_corner(instance, c[3], c[1], c[2]);
  }
  if (d.display_projection_mode == 3) {
    double bearing = 0.0;
    gridscope_greatcircle_distbearing(instance, c[0].xlon, c[0].ylat, c[2].xlon, c[2].ylat, &bearing, &r.width);
    gridscope_greatcircle_distbearing(instance, c[0].xlon, c[0].ylat, c[1].xlon, c[1].ylat, &bearing, &r.height);
  } else {
    // Display distances are divided by the view's scale: 3 display units at a scale of 0.01 give
    // 300. The absolute value keeps the size positive whichever way the region was dragged.
    r.width = std::fabs(c[3].xdisplay - c[0].xdisplay) / view.scale;
    r.height = std::fabs(c[3].ydisplay - c[0].ydisplay) / view.scale;
  }
  // Sides hold copies of the corners, so this has to wait until all four are complete.
  for (int s = 0; s < 4; s++) set_side(r.segments[s], c[kRegionSide[s][0]], c[kRegionSide[s][1]]);
  d.pick_label_kind = GRIDSCOPE_PICK_REGION;
  gridscope_pick_text(instance);
}

// Corrects by one turn at most, which is enough for a bearing from 0 to 360 turned by 90 either
// way: 300 + 90 gives 30, and 0 - 90 gives 270. Exactly 360 is left as it is.
double wrapped(double direction) {
  if (direction < 0.0) return direction + 360.0;
  if (direction > 360.0) return direction - 360.0;
  return direction;
}

// Areas: corners 0 and 1 left and right of end 0, 2 and 3 right and left of
// end 1 (looking from end 0 to end 1); side i runs from corner i to i + 1.
void build_area(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  gridscope_areapick &a = d.area;
  gridscope_point(&e)[2] = a.endpoints;
  gridscope_point(&c)[4] = a.corner_points;
  const double f = view.area_widthfactor;
  const bool spheroid = d.display_projection_mode == 3;
  if (spheroid) {
    gridscope_greatcircle_distbearing(instance, e[0].xlon, e[0].ylat, e[1].xlon, e[1].ylat, &a.bearing, &a.length);
    a.width = f * a.length;
    // For each corner, the end it belongs to and the turn from the bearing towards it. For a line
    // due north, corner 0 lies west of end 0 and corner 1 east of it. The turns swap at end 1, so
    // that the corners run round the strip without crossing.
    const struct {
      int end;
      double turn;
    } from[4] = {{0, -90.0}, {0, 90.0}, {1, 90.0}, {1, -90.0}};
    for (int k = 0; k < 4; k++) {
      // Half the width to each side of the centre line gives the full width across.
      gridscope_greatcircle_endposition(instance, e[from[k].end].xlon, e[from[k].end].ylat,
                                        wrapped(a.bearing + from[k].turn), 0.5 * a.width, &c[k].xlon, &c[k].ylat);
      gridscope_projectll2xyzgrid(instance, c[k].xlon, c[k].ylat, &c[k].xgrid, &c[k].ygrid, &c[k].zdata);
      gridscope_projectll2display(instance, c[k].xlon, c[k].ylat, c[k].zdata, &c[k].xdisplay, &c[k].ydisplay,
                                  &c[k].zdisplay);
    }
  } else {
    const double x0 = e[0].xdisplay;
    const double y0 = e[0].ydisplay;
    const double x1 = e[1].xdisplay;
    const double y1 = e[1].ydisplay;
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    // The offset (-dy, dx) is perpendicular to the line and as long as it, so scaling by half the
    // factor needs no unit vector. Ends (0, 0) and (0, 10) with a factor of 0.5 give h = 0.25 and
    // corners (-2.5, 0), (2.5, 0), (2.5, 10) and (-2.5, 10), a strip 5 wide.
    const double h = 0.5 * f;
    const double corners[4][2] = {
        {x0 - h * dy, y0 + h * dx}, {x0 + h * dy, y0 - h * dx}, {x1 + h * dy, y1 - h * dx}, {x1 - h * dy, y1 + h * dx}};
    for (int k = 0; k < 4; k++) {
      c[k].xdisplay = corners[k][0];
      c[k].ydisplay = corners[k][1];
    }
    a.length = std::sqrt(dx * dx + dy * dy) / view.scale;
    a.width = f * a.length;
    // With dx first, atan2 measures clockwise from the positive y axis, as a bearing does: a line
    // towards positive x gives 90, one towards negative x gives -90, wrapped to 270.
    a.bearing = wrapped(std::atan2(dx, dy) * GSC_RTD);
  }
  d.pick_label_kind = GRIDSCOPE_PICK_AREA;
  a.segment.endpoints[0] = e[0];
  a.segment.endpoints[1] = e[1];
  // Corner values: the grid's where it has one, else that of the corner's
  // end of the centre line.
  for (int k = 0; k < 4; k++) {
    gridscope_point &p = c[k];
    const gridscope_point &end = e[k < 2 ? 0 : 1];
    int found = 0;
    // On the spheroid the corners already have grid coordinates. The flat branch has set only
    // their display x and y, so these are projected back before the grid can be asked for a value.
    if (spheroid) {
      gridscope_getzdata(instance, p.xgrid, p.ygrid, &found, &p.zdata);
    } else {
      gridscope_projectinverse(instance, 1, p.xdisplay, p.ydisplay, 0.0, &p.xlon, &p.ylat, &p.xgrid, &p.ygrid);
      gridscope_getzdata(instance, p.xgrid, p.ygrid, &found, &p.zdata);
    }
    if (found == 0) p.zdata = end.zdata;
    // Projected again now that zdata is final, since the display position is computed from it.
    gridscope_projectll2display(instance, p.xlon, p.ylat, p.zdata, &p.xdisplay, &p.ydisplay, &p.zdisplay);
  }
  // Has to follow the loop, because the sides copy the finished corners.
  for (int s = 0; s < 4; s++) set_side(a.segments[s], c[s], c[(s + 1) % 4]);
  gridscope_pick_text(instance);
}

void draw_line(const gridscope_point &a, const gridscope_point &b) {
  glBegin(GL_LINES);
  glVertex3f(static_cast<float>(a.xdisplay), static_cast<float>(a.ydisplay), static_cast<float>(a.zdisplay));
  glVertex3f(static_cast<float>(b.xdisplay), static_cast<float>(b.ydisplay), static_cast<float>(b.zdisplay));
  glEnd();
}

// The caller vouches that lspoints is not null and holds at least n points.
void draw_strip(const gridscope_linesegment &s, int n) {
  glBegin(GL_LINE_STRIP);
  for (int k = 0; k < n; k++)
    glVertex3f(static_cast<float>(s.lspoints[k].xdisplay), static_cast<float>(s.lspoints[k].ydisplay),
               static_cast<float>(s.lspoints[k].zdisplay));
  glEnd();
}

// A side: its draped points in 3-D (the last one left out), else its ends.
void draw_side(const gridscope_data &d, const gridscope_linesegment &s) {
  // More than two points are required so that a strip remains after the last is dropped: 3 points
  // leave 2, which still make a line.
  if (d.display_mode == 1 && s.nls > 2 && s.lspoints != nullptr)
    draw_strip(s, s.nls - 1);
  else
    draw_line(s.endpoints[0], s.endpoints[1]);
}

void outline_colour() {
  // Yellow, entry 3 of the overlay colours.
  glColor3f(1.0f, 1.0f, 0.0f);
  // Colour and width are OpenGL state and stay in force after the outline is drawn, so later
  // drawing has to set its own.
  glLineWidth(3.0f);
}

}  // namespace

// Handles one pointer event for the region. It returns success in every case; the outcome shows in
// the region's status, the bell and the notify.
int gridscope_region(size_t instance, int which, int xpixel, int ypixel) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  gridscope_regionpick &r = d.region;
  if (gsc.verbose >= 2)
    std::fprintf(stderr, "gridscope_region: instance:%zu which:%d x:%d y:%d\n", instance, which, xpixel, ypixel);
  gridscope_point p{};
  // Fixes corner 0 at the pointer and names corner 3 as the one to follow it. A defined region
  // drops back to started here, so it is no longer drawn until a drag defines it again. If the
  // pixel hits nothing, the old region stays.
  const auto start = [&] {
    if (!find(instance, xpixel, ypixel, p)) return;
    r.corner_points[0] = p;
    r.status = kStarted;
    r.pickstage = 3;
  };
  if (which == kPress) {
    if (r.status == kDefined) {
      if (find(instance, xpixel, ypixel, p)) {
        const gridscope_point &c0 = r.corner_points[0];
        const gridscope_point &c3 = r.corner_points[3];
        // A tenth of the larger extent: corners 200 apart in x and 100 in y give a reach of 20.
        const double t = 0.1 * std::max(c3.xdisplay - c0.xdisplay, c3.ydisplay - c0.ydisplay);
        const int c = grabbed(r.corner_points, p, t);
        if (c >= 0) {
          // The grabbed corner jumps to the pointer at once. The status stays defined, so
          // build_region runs below for this press already.
          r.corner_points[c] = p;
          r.pickstage = c;
        } else {
          start();
        }
      }
    } else if (r.status == kNone) {
      start();
    }
  } else if (which == kDrag) {
    // A drag with no region yet acts as the press that was missed, for instance when the press hit
    // no grid position.
    if (r.status == kNone) {
      start();
    } else if (r.pickstage < 0 || r.pickstage > 3) {
      // Only a corner can follow the pointer.
    } else if (!find(instance, xpixel, ypixel, p)) {
      bell(view);
    } else if (same_node(p, r.corner_points[kOpposite[r.pickstage]])) {
      // Both corners of the diagonal are at one position, which leaves no rectangle. The anchor
      // and pickstage survive, so dragging away again makes the region defined.
      r.status = kStarted;
      bell(view);
    } else {
      r.corner_points[r.pickstage] = p;
      r.status = kDefined;
    }
  }
  // A release ignores its own pixel and keeps the corners of the last press or drag.
  if (which != kRelease && r.status == kDefined) build_region(instance);
  // Draped sides are drawn only in display mode 1, so in other modes the work waits for the
  // release. It comes before the notify so that the listener finds the sides draped.
  if (r.status == kDefined && (d.display_mode == 1 || which == kRelease))
    for (gridscope_linesegment &side : r.segments) gridscope_drapesegment(instance, &side);
  if (which == kRelease && r.status == kDefined) notify(instance, GRIDSCOPE_PICK_REGION);
  return QZ_SUCCESS;
}

int gridscope_area(size_t instance, int which, int xpixel, int ypixel) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  gridscope_areapick &a = d.area;
  if (gsc.verbose >= 2)
    std::fprintf(stderr, "gridscope_area: instance:%zu which:%d x:%d y:%d\n", instance, which, xpixel, ypixel);
  gridscope_point p{};
  // As for a region, but with two ends: end 0 is fixed and end 1 follows the pointer.
  const auto start = [&] {
    if (!find(instance, xpixel, ypixel, p)) return;
    a.endpoints[0] = p;
    a.status = kStarted;
    a.pickstage = 1;
  };
  if (which == kPress) {
    if (a.status == kDefined) {
      if (find(instance, xpixel, ypixel, p)) {
        const gridscope_point &e0 = a.endpoints[0];
        const gridscope_point &e1 = a.endpoints[1];
        const double t = 0.1 * std::max(e1.xdisplay - e0.xdisplay, e1.ydisplay - e0.ydisplay);
        const int e = grabbed(a.endpoints, p, t);
        if (e >= 0) {
          a.endpoints[e] = p;
          a.pickstage = e;
        } else {
          start();
        }
      }
    } else if (a.status == kNone) {
      start();
    }
  } else if (which == kDrag) {
    if (a.status == kNone) {
      start();
    } else if (a.pickstage < 0 || a.pickstage > 1) {
      // Only an end can follow the pointer.
    } else if (!find(instance, xpixel, ypixel, p)) {
      bell(view);
    } else if (same_node(p, a.endpoints[1 - a.pickstage])) {
      a.status = kStarted;
      bell(view);
    } else {
      a.endpoints[a.pickstage] = p;
      a.status = kDefined;
    }
  }
  // The width events match neither branch above, so the ends stay put. A width drag rebuilds the
  // strip from view.area_widthfactor, which the caller has to update beforehand; a width release
  // only drapes and reports.
  const bool released = which == kRelease || which == kWidthRelease;
  if (!released && a.status == kDefined) build_area(instance);
  if (a.status == kDefined && (d.display_mode == 1 || released)) {
    // The centre line is draped as well as the four sides, because gridscope_drawarea draws it
    // too.
    gridscope_drapesegment(instance, &a.segment);
    for (gridscope_linesegment &side : a.segments) gridscope_drapesegment(instance, &side);
  }
  if (released && a.status == kDefined) notify(instance, GRIDSCOPE_PICK_AREA);
  return QZ_SUCCESS;
}

// Issues OpenGL calls, so the view's context has to be current. The region itself is not changed.
int gridscope_drawregion(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_data &d = gridscope_views[instance].data;
  if (d.region.status != kDefined) return QZ_SUCCESS;
  outline_colour();
  for (const gridscope_linesegment &side : d.region.segments) draw_side(d, side);
  return QZ_SUCCESS;
}

int gridscope_drawarea(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_data &d = gridscope_views[instance].data;
  const gridscope_areapick &a = d.area;
  if (a.status != kDefined) return QZ_SUCCESS;
  outline_colour();
  // Unlike the sides, the centre line is drawn with all its draped points, the last included.
  if (d.display_mode == 1 && a.segment.nls > 2 && a.segment.lspoints != nullptr)
    draw_strip(a.segment, a.segment.nls);
  else
    draw_line(a.endpoints[0], a.endpoints[1]);
  for (const gridscope_linesegment &side : a.segments) draw_side(d, side);
  return QZ_SUCCESS;
}
