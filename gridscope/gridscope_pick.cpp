// Point and two-point picks: the picked positions with their cross markers
// and draped joining line, the profile along a two-point pick, the pick
// label of every kind of pick, and the clearing of picks.
#include <GL/gl.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_view.h"
#include "gridscope_internal.hpp"
#include "gridscope_overlay.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

using gsc_overlay::format;
using gsc_overlay::LonLat;

// The label and console texts, shared by all views; the label keeps its
// text between calls.
char label_text[GRIDSCOPE_TEXT_LENGTH];
// Both buffers are written only by gridscope_pick_text and read through the two gsc_pick_
// accessors below, so one view's pick replaces the text left by another.
char console_text[GRIDSCOPE_TEXT_LENGTH];

// Lines in the view core's multi-line label syntax.
std::string multiline(const std::vector<std::string> &lines) {
  // The opening mark stands once and ":t" separates the quoted lines, so the lines A and B become
  // :::t"A":t"B".
  std::string out = ":::t";
  for (size_t k = 0; k < lines.size(); k++) {
    if (k > 0) out += ":t";
    out += '"' + lines[k] + '"';
  }
  return out;
}

// The two texts of one pick, built together so that fit can measure both against the same name
// length.
struct Texts {
  std::string label;
  std::string console;
};

// Names shortened to `cut` characters.
std::string cut_name(const char *name, size_t cut) {
  // strnlen bounds the scan, so at most GRIDSCOPE_TEXT_LENGTH bytes of a name are read. The cut
  // counts bytes.
  std::string s(name, strnlen(name, GRIDSCOPE_TEXT_LENGTH));
  if (s.size() > cut) s.resize(cut);
  return s;
}

// Forms the texts with the names cut as little as needed for both to fit
// their buffers; the rest of the text is never cut for a name.
template <typename Build>
Texts fit(Build build) {
  // One byte of each buffer is kept for the terminating null.
  constexpr size_t kRoom = GRIDSCOPE_TEXT_LENGTH - 1;
  // The first attempt leaves names practically whole; the search below runs only when one of the
  // two texts is too long.
  Texts texts = build(static_cast<size_t>(kRoom));
  if (texts.label.size() <= kRoom && texts.console.size() <= kRoom) return texts;
  // Binary search for the largest cut at which both texts fit. It relies on the texts never
  // getting shorter as the cut grows, so a build callback must use the cut only to limit names.
  size_t lo = 0;
  size_t hi = kRoom;
  while (lo < hi) {
    // Rounding up is what ends the loop: with lo 4 and hi 5 the middle is 5, and either branch
    // then closes the range. Rounding down would give 4 again and lo = mid would never advance.
    const size_t mid = (lo + hi + 1) / 2;
    const Texts t = build(mid);
    if (t.label.size() <= kRoom && t.console.size() <= kRoom)
      lo = mid;
    else
      hi = mid - 1;
  }
  // If not even empty names make the texts fit, lo ends at 0 and the result is still too long;
  // gridscope_pick_text then truncates it.
  return build(lo);
}

// The last field of the date is divided by 1000 and padded to three digits, so 45678 in t[6]
// prints as 045.
std::string nav_date(double time_d) {
  int t[7] = {};
  qz_get_date(gsc.verbose, time_d, t);
  return format("%4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%3.3d", t[0], t[1], t[2], t[3], t[4], t[5], t[6] / 1000);
}

std::string nav_line(const gridscope_navpoint &p) {
  return format("#:%d:%d/%d", p.line, p.shot, p.cdp);
}

// The navigation point of pick i, or null when none is selected.
const gridscope_navpoint *nav_point(const gridscope_shared &s, int i, const gridscope_nav **track) {
  // Both indices are checked against the current counts and arrays, because a selection may be -1
  // for none. The track pointer is set only on success, so callers must test the returned point
  // before using it.
  const int n = s.nav_selected[i];
  const int p = s.nav_point_selected[i];
  if (n < 0 || n >= s.nnav || s.navs == nullptr) return nullptr;
  const gridscope_nav &nav = s.navs[n];
  if (p < 0 || p >= nav.npoints || nav.navpts == nullptr) return nullptr;
  *track = &nav;
  return &nav.navpts[p];
}

// The texts of the view's pick label kind; false when nothing is to be said.
bool pick_texts(size_t instance, Texts &out) {
  const gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  const gridscope_shared &s = gridscope_shared_record;
  // The label kind alone chooses the text, whatever other picks the view still holds. Each false
  // return leaves `out` unused, and the caller then keeps the earlier texts.
  switch (d.pick_label_kind) {
    case GRIDSCOPE_PICK_ONEPOINT: {
      const gridscope_point &p = d.pick.endpoints[0];
      const LonLat ll(p.xlon, p.ylat);
      out.label = multiline({"Pick Info:", format(" Lon: %s", ll.lon()), format(" Lat: %s", ll.lat()),
                             format(" Depth: %.3f m", p.zdata)});
      // The console text gives the same position twice, first with the lond and latd strings and
      // then with lonm and latm. The other kinds that print positions follow the same pattern.
      out.console = format("Pick Info: Lon: %s Lat: %s Depth: %.3f m\n           Lon: %s Lat: %s Depth: %.3f m\n",
                           ll.lond, ll.latd, p.zdata, ll.lonm, ll.latm, p.zdata);
      return true;
    }
    case GRIDSCOPE_PICK_TWOPOINT: {
      const gridscope_point &p = d.pick.endpoints[0];
      const gridscope_point &q = d.pick.endpoints[1];
      const LonLat a(p.xlon, p.ylat);
      const LonLat b(q.xlon, q.ylat);
      out.label = multiline({"Pick Info:", format(" Lon 1: %s", a.lon()), format(" Lat 1: %s", a.lat()),
                             format(" Depth 1: %.3f m", p.zdata), format(" Lon 2: %s", b.lon()),
                             format(" Lat 2: %s", b.lat()), format(" Depth 2: %.3f m", q.zdata),
                             format(" Bearing: %.1f deg", d.pick.bearing), format(" Distance: %.3f m", d.pick.range)});
      const char *line =
          "Lon 1: %s Lat 1: %s Depth 1: %.3f m Lon 2: %s Lat 2: %s Depth 2: %.3f m Bearing: %.1f deg Distance: %.3f m\n";
      // One format serves both lines; the second starts with 11 blanks, the width of "Pick Info:
      // ", so that the columns line up. A change to the prefix needs the same change in the
      // blanks.
      out.console =
          "Pick Info: " + format(line, a.lond, a.latd, p.zdata, b.lond, b.latd, q.zdata, d.pick.bearing, d.pick.range) +
          "           " + format(line, a.lonm, a.latm, p.zdata, b.lonm, b.latm, q.zdata, d.pick.bearing, d.pick.range);
      return true;
    }
    case GRIDSCOPE_PICK_AREA: {
      const gridscope_areapick &a = d.area;
      out.label = multiline({"Area Info:", format(" Length: %.3f m", a.length), format(" Width: %.3f m", a.width),
                             format(" Bearing: %.1f deg", a.bearing)});
      out.console = format("Area Info: Length: %.3f m Width: %.3f m Bearing: %.1f deg\n", a.length, a.width, a.bearing);
      return true;
    }
    case GRIDSCOPE_PICK_REGION: {
      const gridscope_regionpick &r = d.region;
      // The bounds start from the first corner and are widened over all of them, so the order in
      // which the corners were picked does not matter.
      double west = r.corner_points[0].xlon, east = west;
      double south = r.corner_points[0].ylat, north = south;
      for (const gridscope_point &c : r.corner_points) {
        west = std::min(west, c.xlon);
        east = std::max(east, c.xlon);
        south = std::min(south, c.ylat);
        north = std::max(north, c.ylat);
      }
      // Brings both bounds into the range of the view by at most one turn: -360 to 0 for a
      // negative lonflip, -180 to 180 for zero, 0 to 360 for a positive one. The extremes are
      // taken before this step, so with lonflip 0 a region from 170 to 190 keeps 170 as its west
      // bound and gets -170 as its east bound.
      for (double *lon : {&west, &east}) {
        if (view.lonflip < 0) {
          if (*lon > 0.0)
            *lon -= 360.0;
          else if (*lon < -360.0)
            *lon += 360.0;
        } else if (view.lonflip == 0) {
          // With lonflip 0, a longitude of 200 becomes -160, while exactly 180 or -180 stays as it
          // is.
          if (*lon > 180.0)
            *lon -= 360.0;
          else if (*lon < -180.0)
            *lon += 360.0;
        } else {
          if (*lon > 360.0)
            *lon -= 360.0;
          else if (*lon < 0.0)
            *lon += 360.0;
        }
      }
      const LonLat sw(west, south);
      const LonLat ne(east, north);
      out.label = multiline({"Region Info:", format(" W: %s", sw.lon()), format(" E: %s", ne.lon()),
                             format(" S: %s", sw.lat()), format(" N: %s", ne.lat()), format(" Width: %.3f m", r.width),
                             format(" Height: %.3f m", r.height)});
      out.console = format(
          "Region Info: Bounds: %s/%s/%s/%s\n             Bounds: %s/%s/%s/%s\n             Width: %.3f m Height: "
          "%.3f m\n",
          sw.lond, ne.lond, sw.latd, ne.latd, sw.lonm, ne.lonm, sw.latm, ne.latm, r.width, r.height);
      return true;
    }
    case GRIDSCOPE_PICK_SITE: {
      const int k = s.site_selected;
      // A selection of -1 means no site, and the upper check keeps an index that no longer matches
      // the list from being used.
      if (k < 0 || k >= s.nsite || s.sites == nullptr) return false;
      const gridscope_site &site = s.sites[k];
      const gridscope_pointw &p = site.point;
      const LonLat ll(p.xlon, p.ylat);
      // Only the name depends on the cut. The console text holds it twice, so each byte cut from
      // the name shortens that text by two.
      out = fit([&](size_t cut) {
        const std::string name = cut_name(site.name, cut);
        Texts t;
        t.label = multiline({format("Site %d Pick Info:", k), format(" Lon: %s", ll.lon()),
                             format(" Lat: %s", ll.lat()), format(" Depth: %.3f m", p.zdata),
                             format(" Color: %d", site.color), format(" Size: %d", site.size), " Name: " + name});
        t.console = format(
            "Site %3d Pick Info: Lon: %s Lat: %s Depth: %.3f m Color: %d Size: %d Name: %s\n                    Lon: "
            "%s Lat: %s Depth: %.3f m Color: %d Size: %d Name: %s\n",
            k, ll.lond, ll.latd, p.zdata, site.color, site.size, name.c_str(), ll.lonm, ll.latm, p.zdata, site.color,
            site.size, name.c_str());
        return t;
      });
      return true;
    }
    case GRIDSCOPE_PICK_ROUTE: {
      const int k = s.route_selected;
      if (k < 0 || k >= s.nroute || s.routes == nullptr) return false;
      const gridscope_route &route = s.routes[k];
      const int point = s.route_point_selected;
      // The value -2 stands for the route as a whole, which is described by its totals. Other
      // values must be a valid point index, and a negative one such as -1 gives no text.
      if (point == -2) {
        out = fit([&](size_t cut) {
          const std::string name = cut_name(route.name, cut);
          Texts t;
          t.label = multiline({format("Route %d Pick Info:", k), format(" Points: %d", route.npoints),
                               format(" Length: %.3f m", route.distancelateral),
                               format(" LOB: %.3f m", route.distancetopo), " Name: " + name});
          t.console = format("Route %d Pick Info: Points: %d Length: %.3f m LOB: %.3f m Name: %s\n", k, route.npoints,
                             route.distancelateral, route.distancetopo, name.c_str());
          return t;
        });
        return true;
      }
      // A point's text also needs the two distance arrays, which are indexed in step with the
      // points, so all three must be present.
      if (point < 0 || point >= route.npoints || route.points == nullptr || route.distlateral == nullptr ||
          route.distovertopo == nullptr)
        return false;
      const gridscope_pointw &p = route.points[point];
      const double lateral = route.distlateral[point];
      const double topo = route.distovertopo[point];
      const LonLat ll(p.xlon, p.ylat);
      out = fit([&](size_t cut) {
        const std::string name = cut_name(route.name, cut);
        Texts t;
        t.label =
            multiline({format("Route %d Pick Info:", k), format(" Point: %d", point), format(" Lon: %s", ll.lon()),
                       format(" Lat: %s", ll.lat()), format(" Depth: %.3f m", p.zdata),
                       format(" Length: %.3f m", lateral), format(" LOB: %.3f m", topo), " Name: " + name});
        t.console = format(
            "Route %3d Pick Info: Point: %d Lon: %s Lat: %s Depth: %.3f m Length: %.3f m LOB: %.3f m Name: %s\n"
            "                     Point: %d Lon: %s Lat: %s Depth: %.3f m Length: %.3f m LOB: %.3f m Name: %s\n",
            k, point, ll.lond, ll.latd, p.zdata, lateral, topo, name.c_str(), point, ll.lonm, ll.latm, p.zdata, lateral,
            topo, name.c_str());
        return t;
      });
      return true;
    }
    case GRIDSCOPE_PICK_NAV: {
      const gridscope_nav *track[2] = {nullptr, nullptr};
      // nav_point also fills track[0], which the code below may use only because the null test
      // comes first.
      const gridscope_navpoint *point[2] = {nav_point(s, 0, &track[0]), nullptr};
      if (point[0] == nullptr) return false;
      if (s.navpick.nselected == 1) {
        const gridscope_navpoint &p = *point[0];
        const LonLat ll(p.point.xlon, p.point.ylat);
        // The date and line strings do not depend on the cut, so they are formed once here and not
        // again for every step of the search in fit.
        const std::string date = nav_date(p.time_d);
        const std::string line = nav_line(p);
        out = fit([&](size_t cut) {
          const std::string name = cut_name(track[0]->name, cut);
          Texts t;
          t.label =
              multiline({"Navigation Pick Info:", " " + name, " " + date, format(" Lon: %s", ll.lon()),
                         format(" Lat: %s", ll.lat()), format(" Vertical: %.3f m", p.point.zdata),
                         format(" Heading: %.1f deg", p.heading), format(" Speed: %.1f km/hr", p.speed), " " + line});
          const char *f = "%s %s Lon: %s Lat: %s Vehicle Depth: %.3f m Heading: %.1f deg Speed: %.1f km/hr %s\n";
          t.console =
              "Navigation Pick Info: " +
              format(f, name.c_str(), date.c_str(), ll.lond, ll.latd, p.point.zdata, p.heading, p.speed, line.c_str()) +
              "                      " +
              format(f, name.c_str(), date.c_str(), ll.lonm, ll.latm, p.point.zdata, p.heading, p.speed, line.c_str());
          return t;
        });
        return true;
      }
      if (s.navpick.nselected == 2) {
        // The second selection is looked up only when two points are selected; if it is not valid
        // the whole text is dropped and the first point is not described alone.
        point[1] = nav_point(s, 1, &track[1]);
        if (point[1] == nullptr) return false;
        const LonLat ll[2] = {LonLat(point[0]->point.xlon, point[0]->point.ylat),
                              LonLat(point[1]->point.xlon, point[1]->point.ylat)};
        const std::string date[2] = {nav_date(point[0]->time_d), nav_date(point[1]->time_d)};
        const std::string line[2] = {nav_line(*point[0]), nav_line(*point[1])};
        out = fit([&](size_t cut) {
          // The two names share the cut equally, so together they never exceed it: a cut of 21
          // allows 10 bytes for each.
          const std::string name[2] = {cut_name(track[0]->name, cut / 2), cut_name(track[1]->name, cut / 2)};
          Texts t;
          std::vector<std::string> lines = {"Navigation Picks Info:"};
          for (int i = 0; i < 2; i++) {
            lines.push_back(" " + name[i]);
            lines.push_back(" " + date[i]);
            lines.push_back(format(" Lon: %s", ll[i].lon()));
            lines.push_back(format(" Lat: %s", ll[i].lat()));
            lines.push_back(" " + line[i]);
          }
          t.label = multiline(lines);
          const char *f = "%s %s Lon: %s Lat: %s %s %s %s Lon: %s Lat: %s %s\n";
          t.console = "Navigation Picks Info: " +
                      format(f, name[0].c_str(), date[0].c_str(), ll[0].lond, ll[0].latd, line[0].c_str(),
                             name[1].c_str(), date[1].c_str(), ll[1].lond, ll[1].latd, line[1].c_str()) +
                      "                       " +
                      format(f, name[0].c_str(), date[0].c_str(), ll[0].lonm, ll[0].latm, line[0].c_str(),
                             name[1].c_str(), date[1].c_str(), ll[1].lonm, ll[1].latm, line[1].c_str());
          return t;
        });
        return true;
      }
      // Any other number of selected points, zero included, gives no text.
      return false;
    }
    default:
      return false;
  }
}

void ring_bell(const gridscope_view &view) {
  // The count goes up even when the view has no display and nothing can sound.
  gsc.bells++;
  if (view.dpy != nullptr) XBell(view.dpy, 100);
}

// Fills the three other coordinates of a point from its display position:
// grid and geographic position, the grid value there (else `fallback`).
void complete_from_display(size_t instance, gridscope_point &p, double fallback) {
  // The incoming display position decides where the point lies horizontally; the grid value found
  // there then replaces the height implied by zdisplay. Since that changes the height, the display
  // position has to be projected forward again at the end, or the point would not sit at its own
  // depth.
  gridscope_projectinverse(instance, 1, p.xdisplay, p.ydisplay, p.zdisplay, &p.xlon, &p.ylat, &p.xgrid, &p.ygrid);
  int found = 0;
  gridscope_getzdata(instance, p.xgrid, p.ygrid, &found, &p.zdata);
  // Off the grid, or where it has no value, the point takes the caller's fallback, which for a
  // marker is the depth of its centre.
  if (found == 0) p.zdata = fallback;
  gridscope_projectforward(instance, 1, p.xgrid, p.ygrid, p.zdata, &p.xlon, &p.ylat, &p.xdisplay, &p.ydisplay,
                           &p.zdisplay);
}

void size_marker(size_t instance, int which, double s) {
  // Each endpoint owns four marker points and two segments: endpoint 0 uses points 0 to 3 and
  // segments 0 and 1, endpoint 1 uses points 4 to 7 and segments 2 and 3. draw_marker reads them
  // by the same layout.
  gridscope_pointpick &pick = gridscope_views[instance].data.pick;
  const gridscope_point &centre = pick.endpoints[which];
  gridscope_point *x = &pick.marker_points[4 * which];
  // The order matters: points 0 and 1 end one diagonal, points 2 and 3 the other. The arms below
  // and the GL_LINES drawing in draw_marker both take the points in these pairs.
  const double offsets[4][2] = {{-s, -s}, {s, s}, {-s, s}, {s, -s}};
  for (int k = 0; k < 4; k++) {
    // Each corner starts as a copy of the centre and is moved in display space;
    // complete_from_display then derives its grid and geographic position and depth from there.
    x[k] = centre;
    x[k].xdisplay = centre.xdisplay + offsets[k][0];
    x[k].ydisplay = centre.ydisplay + offsets[k][1];
    x[k].zdisplay = centre.zdisplay;
    complete_from_display(instance, x[k], centre.zdata);
  }
  for (int k = 0; k < 2; k++) {
    gridscope_linesegment &arm = pick.marker_segments[2 * which + k];
    arm.endpoints[0] = x[2 * k];
    arm.endpoints[1] = x[2 * k + 1];
    gridscope_drapesegment(instance, &arm);
  }
}

void vertex(const gridscope_point &p) {
  glVertex3f(static_cast<float>(p.xdisplay), static_cast<float>(p.ydisplay), static_cast<float>(p.zdisplay));
}

void strip(const gridscope_linesegment &segment) {
  glBegin(GL_LINE_STRIP);
  // The segment's nls samples are joined in order; with none, nothing is drawn.
  for (int k = 0; k < segment.nls; k++) vertex(segment.lspoints[k]);
  glEnd();
}

void draw_marker(const gridscope_view &view, int which) {
  const gridscope_data &d = view.data;
  const gridscope_pointpick &pick = d.pick;
  const gridscope_linesegment *arms = &pick.marker_segments[2 * which];
  const gridscope_point *x = &pick.marker_points[4 * which];
  // The draped arms are used only when both have samples. Otherwise mode 1 joins the four marker
  // points with straight lines, so gridscope_picksize must have filled them beforehand.
  if (d.display_mode == 1 && arms[0].nls > 0 && arms[1].nls > 0) {
    strip(arms[0]);
    strip(arms[1]);
  } else if (d.display_mode == 1) {
    glBegin(GL_LINES);
    for (int k = 0; k < 4; k++) vertex(x[k]);
    glEnd();
  } else {
    const gridscope_point &c = pick.endpoints[which];
    // Outside mode 1 the cross is computed at draw time and does not use the stored marker points.
    // Its half width shrinks as the zoom grows, from 0.05 at zoom 1 to 0.01 at zoom 5.
    const float m = 0.05f / view.zoom2d;
    const float x0 = static_cast<float>(c.xdisplay);
    const float y0 = static_cast<float>(c.ydisplay);
    const float z0 = static_cast<float>(c.zdisplay);
    glBegin(GL_LINES);
    glVertex3f(x0 - m, y0 - m, z0);
    glVertex3f(x0 + m, y0 + m, z0);
    glVertex3f(x0 + m, y0 - m, z0);
    glVertex3f(x0 - m, y0 + m, z0);
    glEnd();
  }
}

// Clears the shared navigation selections; true when any was set.
bool clear_nav_selection(gridscope_shared &s) {
  // The count decides whether there is anything to clear; at zero the tracks are not walked and
  // the caller is told that nothing changed.
  if (s.navpick.nselected == 0) return false;
  s.navpick.nselected = 0;
  // An index of -1 is what nav_point rejects. The point indices keep their old values, which are
  // not looked at while the track index is negative.
  s.nav_selected[0] = s.nav_selected[1] = -1;
  if (s.navs != nullptr) {
    // The selection is also marked on each track and each of its points, so these marks have to be
    // reset along with the shared indices.
    for (int n = 0; n < s.nnav; n++) {
      gridscope_nav &nav = s.navs[n];
      nav.nselected = 0;
      if (nav.navpts != nullptr)
        for (int k = 0; k < nav.npoints; k++) nav.navpts[k].selected = 0;
    }
  }
  return true;
}

void redraw_after_clear(size_t instance, bool all) {
  if (gsc.verbose > 1) std::fprintf(stderr, "Calling gridscope_plotlowhigh from do_gridscope_clearpicks\n");
  gridscope_plotlowhigh(instance);
  // Set by the callers when a shared selection changed, since that record is common to the views
  // and not just to this one.
  if (all) gridscope_plothighall(instance);
}

}  // namespace

// The pointer refers to the static buffer: callers must not free it, and its contents change with
// the next pick text that is formed.
const char *gsc_pick_label_text() {
  return label_text;
}

const char *gsc_pick_console_text() {
  return console_text;
}

int gridscope_setlonlatstrings(double lon, double lat, char *londstring, char *latdstring, char *lonmstring,
                               char *latmstring) {
  // One turn at most is removed or added, so 190 becomes -170 and -190 becomes 170, while 180 and
  // -180 stay.
  if (lon > 180.0) lon -= 360.0;
  if (lon < -180.0) lon += 360.0;
  // All four output buffers must hold GSC_LONLAT_LENGTH bytes; longer results are truncated to
  // that size.
  std::snprintf(londstring, GSC_LONLAT_LENGTH, "%.7f", lon);
  std::snprintf(latdstring, GSC_LONLAT_LENGTH, "%.7f", lat);
  // Whole degrees stay in floating point: no conversion of an unchecked value.
  const double alon = std::fabs(lon);
  const double alat = std::fabs(lat);
  const double dlon = std::trunc(alon);
  const double dlat = std::trunc(alat);
  // The sign is carried by the letter alone: -122.5 prints as 122 degrees, 30.000000 minutes and
  // W. Zero counts as east, and as north for the latitude.
  std::snprintf(lonmstring, GSC_LONLAT_LENGTH, "%3.0f %10.6f %c", dlon, (alon - dlon) * 60.0, lon >= 0.0 ? 'E' : 'W');
  std::snprintf(latmstring, GSC_LONLAT_LENGTH, "%3.0f %10.6f %c", dlat, (alat - dlat) * 60.0, lat >= 0.0 ? 'N' : 'S');
  return QZ_SUCCESS;
}

int gridscope_pick_text(size_t instance) {
  // An instance out of range is ignored and still reported as success, as in the other entry
  // points below.
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  Texts texts;
  // When there is no new text the buffers keep the last one, which is shown and printed again
  // below.
  if (pick_texts(instance, texts)) {
    // Names were already cut to fit; anything else too long is cut here.
    std::snprintf(label_text, sizeof label_text, "%s", texts.label.c_str());
    std::snprintf(console_text, sizeof console_text, "%s", texts.console.c_str());
  }
  const gridscope_view &view = gridscope_views[instance];
  // The label widget is touched only for an active view, but the console text is printed in either
  // case.
  if (view.data.active != 0) set_gridscope_label_multiline_string(view.w("gridscope_label_pickinfo"), label_text);
  std::fprintf(stderr, "%s", console_text);
  return QZ_SUCCESS;
}

void gsc_pick_range_bearing(size_t instance) {
  const gridscope_view &view = gridscope_views[instance];
  gridscope_pointpick &pick = gridscope_views[instance].data.pick;
  const gridscope_point &a = pick.endpoints[0];
  const gridscope_point &b = pick.endpoints[1];
  // Mode 3 measures along the great circle between the geographic positions; the other modes
  // measure in the display plane and divide by the view's scale to undo the display scaling.
  if (view.data.display_projection_mode == 3) {
    gridscope_greatcircle_distbearing(instance, a.xlon, a.ylat, b.xlon, b.ylat, &pick.bearing, &pick.range);
  } else {
    const double dx = b.xdisplay - a.xdisplay;
    const double dy = b.ydisplay - a.ydisplay;
    pick.range = std::sqrt(dx * dx + dy * dy) / view.scale;
    // With dx as the first argument the angle runs clockwise from the positive y axis: dx 1, dy 0
    // gives 90 degrees, and dx -1, dy 0 gives -90, which the last step turns into 270.
    pick.bearing = std::atan2(dx, dy) * GSC_RTD;
  }
  if (pick.bearing < 0.0) pick.bearing += 360.0;
}

// Handles one step of a pick: `which` 1 sets the first point, 2 sets the second and may be
// repeated as it moves, and 3 finishes the pick without moving a point. Only step 3 notifies the
// application.
int gridscope_pick(size_t instance, int which, int xpixel, int ypixel) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  gridscope_pointpick &pick = d.pick;
  int found = 0;
  gridscope_point p{};
  gridscope_findpoint(instance, xpixel, ypixel, &found, &p.xgrid, &p.ygrid, &p.xlon, &p.ylat, &p.zdata, &p.xdisplay,
                      &p.ydisplay, &p.zdisplay);
  if (gsc.verbose >= 2)
    std::fprintf(stderr, "gridscope_pick: instance:%zu which:%d pixel:%d %d found:%d\n", instance, which, xpixel,
                 ypixel, found);

  // A first point off the grid drops the pick, while a missed second point leaves the points
  // already held in place. Both ring the bell and return. A missed step 3 does neither and goes
  // on, so an existing pick is still reported.
  if (found == 0) {
    if (which == 1) {
      d.pick_label_kind = 0;
      pick.npoints = 0;
    }
    if (which == 1 || which == 2) {
      ring_bell(view);
      gridscope_pick_text(instance);
      return QZ_SUCCESS;
    }
  } else {
    // A second point without a first is taken as the first, so endpoint 0 is set whenever npoints
    // is not zero.
    if (which == 1 || (which == 2 && pick.npoints == 0)) {
      pick.endpoints[0] = p;
      // The number of points doubles as the label kind, and gridscope_picksize tests that kind for
      // 1 and 2.
      d.pick_label_kind = pick.npoints = 1;
    } else if (which == 2) {
      pick.endpoints[1] = p;
      d.pick_label_kind = pick.npoints = 2;
    }
    // Range and bearing have to be current before gridscope_pick_text runs, because the two-point
    // texts print them.
    gsc_pick_range_bearing(instance);
    // In display mode 1 markers and line are rebuilt at every step; in the other modes this waits
    // until the pick is finished, as draw_marker forms its own cross there.
    const bool follow = d.display_mode == 1 || which == 3;
    if (pick.npoints != 0 && follow) gridscope_picksize(instance);
    // An open profile view also needs the draped line at every step, because
    // gridscope_extract_pick_profile takes its samples from this segment.
    if (pick.npoints == 2 && (follow || d.profile_view_mode == 1)) {
      pick.segment.endpoints[0] = pick.endpoints[0];
      pick.segment.endpoints[1] = pick.endpoints[1];
      gridscope_drapesegment(instance, &pick.segment);
    }
  }
  gridscope_pick_text(instance);
  if (which == 3 && (pick.npoints == 1 || pick.npoints == 2)) {
    // Entry 0 is for a one-point pick and entry 1 for a two-point pick. The call comes last, so
    // the callback sees the finished points, range and label.
    gridscope_instance_notify notify = d.gridscope_pick_notify[pick.npoints - 1];
    if (notify != nullptr) notify(instance);
  }
  return QZ_SUCCESS;
}

int gridscope_picksize(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_data &d = gridscope_views[instance].data;
  // Markers exist only for point picks, so with an area, site or other label kind the stored
  // markers stay as they are.
  if (d.pick_label_kind != 1 && d.pick_label_kind != 2) return QZ_SUCCESS;
  // The counts are divisors below, so an empty grid has to stop here.
  if (d.primary_n_columns <= 0 || d.primary_n_rows <= 0) return QZ_SUCCESS;
  // The arm offset is a twentieth of the smaller visible share of the grid. With bounds 100 to 500
  // on 1000 columns and 0 to 300 on 600 rows the shares are 0.4 and 0.5, which gives 0.02.
  const double s = 0.05 * std::min(static_cast<double>(d.viewbounds[1] - d.viewbounds[0]) / d.primary_n_columns,
                                   static_cast<double>(d.viewbounds[3] - d.viewbounds[2]) / d.primary_n_rows);
  size_marker(instance, 0, s);
  if (d.pick_label_kind == 2) size_marker(instance, 1, s);
  return QZ_SUCCESS;
}

int gridscope_extract_pick_profile(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // Needs a complete two-point pick whose segment has already been draped by gridscope_pick and
  // whose range is current.
  if (d.pick.npoints != 2) return QZ_SUCCESS;
  gridscope_profile &profile = d.profile;
  profile.source = 1;
  gsc_copy_text(profile.source_name, "Two point pick");
  profile.length = d.pick.range;

  const gridscope_linesegment &segment = d.pick.segment;
  const int n = std::max(segment.nls, 2);
  int status = QZ_SUCCESS;
  // The point array only grows. If the allocation fails the recorded capacity becomes 0, so the
  // copy below is skipped and the next call tries again.
  if (profile.npoints_alloc < n) {
    int error = QZ_ERROR_NONE;
    status = gridscope_allocprofilepoints(gsc.verbose, n, &profile.points, &error);
    profile.npoints_alloc = status == QZ_SUCCESS ? n : 0;
  }
  // Sampling needs at least three draped points; with fewer, npoints is left as it is. The status
  // still reports a failed allocation.
  if (n <= 2 || profile.npoints_alloc < n || segment.lspoints == nullptr) return status;

  gridscope_profilepoint *pts = profile.points;
  const bool spheroid = d.display_projection_mode == 3;
  // Points must be handled in order, as each one builds on the distances of the one before.
  for (int k = 0; k < n; k++) {
    const gridscope_point &s = segment.lspoints[k];
    gridscope_profilepoint &q = pts[k];
    q.boundary = 0;
    q.xgrid = s.xgrid;
    q.ygrid = s.ygrid;
    q.xlon = s.xlon;
    q.ylat = s.ylat;
    q.zdata = s.zdata;
    q.xdisplay = s.xdisplay;
    q.ydisplay = s.ydisplay;
    q.navprofile_depth = 0.0;
    q.navprofile_time_d = 0.0;
    q.bearing = d.pick.bearing;
    // The first point starts the depth range and all running sums, and has no predecessor to
    // measure from.
    if (k == 0) {
      profile.zmin = profile.zmax = q.zdata;
      q.distance = 0.0;
      q.distovertopo = 0.0;
      q.slope = 0.0;
      continue;
    }
    const gridscope_profilepoint &prev = pts[k - 1];
    profile.zmin = std::min(profile.zmin, q.zdata);
    profile.zmax = std::max(profile.zmax, q.zdata);
    if (spheroid) {
      // On the spheroid the distance is measured from the first point each time and not summed,
      // while the display modes add up the steps between neighbours.
      gridscope_greatcircle_dist(instance, pts[0].xlon, pts[0].ylat, q.xlon, q.ylat, &q.distance);
    } else {
      const double dx = q.xdisplay - prev.xdisplay;
      const double dy = q.ydisplay - prev.ydisplay;
      q.distance = prev.distance + std::sqrt(dx * dx + dy * dy) / view.scale;
    }
    const double dd = q.distance - prev.distance;
    const double dz = q.zdata - prev.zdata;
    // Adds the sloping length of the step, so 3 along and 4 in depth add 5.
    q.distovertopo = prev.distovertopo + std::sqrt(dd * dd + dz * dz);
    // A preliminary slope from the step just made; the test avoids dividing by zero when two
    // samples coincide. Slopes are magnitudes without a direction.
    q.slope = dd > 0.0 ? std::fabs(dz / dd) : 0.0;
    if (k > 1) {
      const double span = q.distance - pts[k - 2].distance;
      // Once the next point is known, the slope before it is replaced by the one across both
      // neighbours. For distances 0, 10, 20 and depths 100, 104, 112 the middle slope goes from
      // 0.4 to 0.6; the last point keeps its one-sided 0.8 and the first keeps 0.
      pts[k - 1].slope = span > 0.0 ? std::fabs((q.zdata - pts[k - 2].zdata) / span) : 0.0;
    }
  }
  pts[0].boundary = 1;
  pts[n - 1].boundary = 1;
  profile.npoints = n;
  return status;
}

int gridscope_drawpick(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  const gridscope_pointpick &pick = d.pick;
  // The view's GL context must be current when this is called. Colour and line width are set in
  // that context and not restored afterwards.
  if (pick.npoints == 0) return QZ_SUCCESS;
  glColor3f(1.0f, 0.0f, 0.0f);
  glLineWidth(3.0f);
  draw_marker(view, 0);
  if (pick.npoints == 2) {
    draw_marker(view, 1);
    // The joining line follows the drape only in mode 1 and when samples exist; otherwise a
    // straight line joins the two endpoints.
    if (d.display_mode == 1 && pick.segment.nls > 0) {
      strip(pick.segment);
    } else {
      glBegin(GL_LINES);
      vertex(pick.endpoints[0]);
      vertex(pick.endpoints[1]);
      glEnd();
    }
  }
  return QZ_SUCCESS;
}

// The body is a function try block, with QZ_ENTRY_CATCH supplying its handler, so the macro must
// directly follow the closing brace.
extern "C" int gridscope_clearpicks(size_t instance) try {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  gridscope_shared &s = gridscope_shared_record;
  // Taken before the fields are reset, since afterwards nothing would tell whether there was
  // something to erase from the display.
  bool redraw = d.pick.npoints != 0 || d.area.status != 0 || d.region.status != 0;
  d.pick.npoints = 0;
  d.area.status = 0;
  d.region.status = 0;
  // The profile belongs to the pick, so it is emptied too, and replotted only when the profile
  // view is open.
  if (d.profile.npoints > 0) {
    d.profile.npoints = 0;
    d.profile.source = 0;
    if (d.profile_view_mode == 1) gridscope_plotprofile(instance);
  }
  // Collects changes to the shared navigation, site and route selections, which decide whether the
  // navigation list is updated and the other views are redrawn.
  bool shared_changed = clear_nav_selection(s);
  if (s.site_selected != -1) {
    s.site_selected = -1;
    shared_changed = true;
  }
  if (s.route_selected != -1) {
    // The route and its point are reset together, so a later route selection does not start with a
    // point index from this one.
    s.route_selected = -1;
    s.route_point_selected = -1;
    shared_changed = true;
  }
  redraw = redraw || shared_changed;
  if (shared_changed) gridscope_updatenavlist();
  if (d.active != 0) {
    int error = QZ_ERROR_NONE;
    gridscope_update_sensitivity(gsc.verbose, instance, &error);
  }
  gridscope_pick_text(instance);
  // The redraw comes after all selections are reset, so that it draws the cleared state.
  if (redraw) redraw_after_clear(instance, shared_changed);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(nullptr)

extern "C" int gridscope_clearnavpicks(size_t instance) try {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  bool redraw = false;
  // Only a navigation label is reset here; the view's point, area and region picks and the shared
  // site and route selections are not touched.
  if (d.pick_label_kind == GRIDSCOPE_PICK_NAV) {
    d.pick_label_kind = 0;
    redraw = true;
  }
  // The shared selection is cleared even when this view's label shows another kind of pick.
  const bool shared_changed = clear_nav_selection(gridscope_shared_record);
  if (shared_changed) gridscope_updatenavlist();
  redraw = redraw || shared_changed;
  // With neither a navigation label nor a shared selection to clear, the view is not updated or
  // redrawn.
  if (!redraw) return QZ_SUCCESS;
  if (d.active != 0) {
    int error = QZ_ERROR_NONE;
    gridscope_update_sensitivity(gsc.verbose, instance, &error);
    gridscope_pick_text(instance);
  }
  redraw_after_clear(instance, shared_changed);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(nullptr)
