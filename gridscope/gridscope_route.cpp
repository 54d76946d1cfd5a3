// Routes: ordered waypoints joined by segments draped on the terrain, shared
// by all views; added and read back by the host, edited point by point,
// drawn in every view and listed in the route list window.
#include "gridscope/gridscope_route.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "gridscope/gridscope_grid.h"
#include "gridscope_callbacks.hpp"
#include "gridscope_overlay.hpp"
#include "sonarcore/io/qz_guard.hpp"

namespace ov = gsc_overlay;

namespace {

// Pick kinds count from 1, so the notify table is indexed with kPickRoute - 1 in
// gsc_route_select_at.
constexpr int kPickRoute = GRIDSCOPE_PICK_ROUTE;
constexpr int kRecordGrowth = 128;
// Point capacity goes from 0 to 2, from anything else below 128 up to 128, and from there in steps
// of 128: 2, 128, 256, 384.
constexpr int kPointGrowth = 128;
constexpr GLuint kListRoute = 32;
constexpr GLuint kListRouteSelected = 33;
// Value of route_point_selected that means the route as a whole. A value of 0 or more is a point
// index, and -1 means that nothing is selected.
constexpr int kWholeRoute = -2;

// Labels of the waypoint types 1 to 12; entry 0 stands for any other type.
constexpr const char *kWaypointLabels[] = {"-------",   "---------", "-TRANSIT-", "--START--", "---END---",
                                           "--START2-", "---END2--", "--START3-", "---END3--", "--START4-",
                                           "---END4--", "--START5-", "---END5--"};
// Highest valid index into kWaypointLabels, which holds 13 entries. A new label needs both changed
// together.
constexpr int kWaypointMax = 12;

// Any type outside 1 to 12, negative ones included, falls back to entry 0, so a type stored by the
// host can't index past the table.
const char *waypoint_label(int type) {
  return type >= 1 && type <= kWaypointMax ? kWaypointLabels[type] : kWaypointLabels[0];
}

gridscope_shared &shared() {
  return gridscope_shared_record;
}

// Guards most uses of a route index that comes from the host or from the selection. The cleared
// selection, -1, fails the range test, so callers need no separate check for it.
bool route_in_use(int iroute) {
  const gridscope_shared &s = shared();
  return s.routes != nullptr && iroute >= 0 && iroute < s.nroute;
}

// Corrects by a single turn, which is enough for longitudes between -540 and 540: 190 becomes
// -170. Exactly 180 and -180 both stay as they are.
double wrap_lon(double lon) {
  if (lon > 180.0) return lon - 360.0;
  if (lon < -180.0) return lon + 360.0;
  return lon;
}

// Lateral and over-topography distance between two positions; the second
// longitude is taken the short way round from the first, so that a step
// across the antimeridian is not measured around the globe.
void step_distance(size_t instance, double lon1, double lat1, double z1, double lon2, double lat2, double z2,
                   double *lateral, double *topo) {
  // Both longitudes are wrapped first, so their difference lies within 360 and one correction is
  // enough. From 179 to -179 the difference is -358, so lon2 becomes 181 and the step measures 2
  // degrees.
  lon1 = wrap_lon(lon1);
  lon2 = wrap_lon(lon2);
  if (lon2 - lon1 > 180.0)
    lon2 -= 360.0;
  else if (lon2 - lon1 < -180.0)
    lon2 += 360.0;
  // The projection call needs somewhere to put the slope. It is dropped here, as the callers work
  // out slopes from their own distances where they need them.
  double slope = 0.0;
  *lateral = *topo = 0.0;
  if (instance >= GRIDSCOPE_NVIEWS) return;  // no view to measure in
  gridscope_projectdistance(instance, lon1, lat1, z1, lon2, lat2, z2, lateral, topo, &slope);
}

// Grows the five point arrays to cap entries. A failed growth keeps the
// route as it was: arrays already grown only hold more room than counted.
bool grow_points(gridscope_route &route, int cap) {
  int error = QZ_ERROR_NONE;
  // The old capacity is kept for all five calls, since npoints_alloc must not change until the
  // last array has grown. The && chain stops at the first failure.
  const int old = route.npoints_alloc;
  const bool ok = ov::grow(route.waypoint, old, cap, &error, [](int &v) { v = 0; }) &&
                  ov::grow(route.distlateral, old, cap, &error, [](double &v) { v = 0.0; }) &&
                  ov::grow(route.distovertopo, old, cap, &error, [](double &v) { v = 0.0; }) &&
                  ov::grow(route.points, old, cap, &error,
                           [](gridscope_pointw &p) { std::memset(&p, 0, sizeof p); }) &&
                  ov::grow(route.segments, old, cap, &error, ov::no_drape);
  // Written only when all five arrays have the room, so npoints_alloc is a count that holds for
  // each of them. Code that indexes the arrays relies on this.
  if (ok) route.npoints_alloc = cap;
  return ok;
}

// Frees the draped points of each segment slot before the segment array that holds their pointers.
// The loop runs to the capacity and not to npoints, so unused slots must hold no drape, which
// no_drape ensures when slots are added or vacated. A record whose arrays were never taken has
// null segments and skips the loop.
void release_points(gridscope_route &route) {
  int error = QZ_ERROR_NONE;
  for (int k = 0; route.segments != nullptr && k < route.npoints_alloc; k++)
    QZ_FREED(gsc.verbose, &route.segments[k].lspoints, &error);
  QZ_FREED(gsc.verbose, &route.waypoint, &error);
  QZ_FREED(gsc.verbose, &route.distlateral, &error);
  QZ_FREED(gsc.verbose, &route.distovertopo, &error);
  QZ_FREED(gsc.verbose, &route.points, &error);
  QZ_FREED(gsc.verbose, &route.segments, &error);
  // With the capacity at 0, a later use of the record passes take_fresh_arrays untouched and
  // starts again from the growth step in gridscope_route_add.
  route.npoints = route.npoints_alloc = route.nroutepoint = 0;
}

// A record fresh from the growth of the route array has a capacity of 128
// points; its arrays are taken when the record comes into use, so that a
// first route does not cost 128 records' worth of arrays.
void fresh_record(gridscope_route &route) {
  std::memset(&route, 0, sizeof route);
  route.color = GRIDSCOPE_COLOR_RED;
  route.size = 1;
  route.editmode = 1;
  // A capacity above 0 together with null points is the mark of a fresh record, and
  // take_fresh_arrays looks for exactly this pair.
  route.npoints_alloc = kPointGrowth;
}

// Takes the arrays of a fresh record; false (capacity 0) when they cannot
// be had.
bool take_fresh_arrays(gridscope_route &route) {
  // A record with capacity 0 also returns true although it has no arrays: it was released earlier,
  // and the caller's own growth step then gives it room.
  if (route.points != nullptr || route.npoints_alloc <= 0) return true;
  const int cap = route.npoints_alloc;
  // The capacity is set to 0 before growing, because grow_points takes it as the number of entries
  // already held and there are none yet. If the growth fails it stays 0, so the record no longer
  // claims room it lacks.
  route.npoints_alloc = 0;
  return grow_points(route, cap);
}

// Prints the shared route state to stderr at verbosity 2 and above. It reads waypoint and points
// up to npoints, so it belongs after a change is complete and the counts match the arrays.
void dump_routes(const char *function) {
  if (gsc.verbose < 2) return;
  const gridscope_shared &s = shared();
  std::fprintf(stderr, "\ndbg2  Route data altered in function <%s>\n", function);
  std::fprintf(stderr, "dbg2  Route values:\n");
  std::fprintf(stderr, "dbg2       route_mode:           %d\n", s.route_mode);
  std::fprintf(stderr, "dbg2       nroute:               %d\n", s.nroute);
  std::fprintf(stderr, "dbg2       nroute_alloc:         %d\n", s.nroute_alloc);
  std::fprintf(stderr, "dbg2       route_selected:       %d\n", s.route_selected);
  std::fprintf(stderr, "dbg2       route_point_selected: %d\n", s.route_point_selected);
  for (int i = 0; s.routes != nullptr && i < s.nroute; i++) {
    const gridscope_route &r = s.routes[i];
    std::fprintf(stderr, "dbg2       route %d: color:%d size:%d editmode:%d npoints:%d alloc:%d name:%.1023s\n", i,
                 r.color, r.size, r.editmode, r.npoints, r.npoints_alloc, r.name);
    for (int k = 0; k < r.npoints; k++)
      std::fprintf(stderr, "dbg2         point %d: type:%d lon:%f lat:%f z:%f\n", k, r.waypoint[k], r.points[k].xlon,
                   r.points[k].ylat, r.points[k].zdata);
  }
}

// Takes the ends of segment k from points k and k + 1, drapes it in the
// view and fills in the other views.
void redrape(size_t instance, gridscope_route &route, int k) {
  // Needs 0 <= k < npoints - 1, which callers check. The ends are copied from the points, so a
  // point must be in its final place before its segments are redraped.
  gridscope_linesegmentw &segment = route.segments[k];
  segment.endpoints[0] = route.points[k];
  segment.endpoints[1] = route.points[k + 1];
  gridscope_drapesegmentw(instance, &segment);
  gridscope_updatesegmentw(instance, &segment);
}

void set_view_mode(size_t instance) {
  gridscope_data &d = gridscope_views[instance].data;
  // The early return keeps the mode call below to real changes, although this runs for each point
  // added. The instance is used as an index without a check, so the caller must have tested it.
  if (d.route_view_mode == 1) return;
  d.route_view_mode = 1;
  do_gridscope_route_view_mode(instance, 1);
}

// Rows of the list: (route, -1) for a route's own row, else (route, point).
std::vector<std::pair<int, int>> list_layout() {
  // This order is the contract between the list window and the data: the row texts, the
  // highlighted row, selection and deletion all depend on it. Route 0 with two points and route 1
  // with one give (0,-1), (0,0), (0,1), (1,-1), (1,0).
  std::vector<std::pair<int, int>> rows;
  const gridscope_shared &s = shared();
  for (int i = 0; s.routes != nullptr && i < s.nroute; i++) {
    rows.emplace_back(i, -1);
    for (int k = 0; k < s.routes[i].npoints; k++) rows.emplace_back(i, k);
  }
  return rows;
}

// The lengths shown are the totals last stored by gridscope_route_setdistance, so that must have
// run after a change for the row to be right.
std::string route_row(int i) {
  const gridscope_route &r = shared().routes[i];
  return ov::format("%s Route %3d | Waypoints:%3d | Length:%.2f %.2f m | %s | Name: %.1023s",
                    r.editmode == 0 ? "Static" : "Editable", i, r.npoints, r.distancelateral, r.distancetopo,
                    ov::color_name(r.color).c_str(), r.name);
}

// The two distances are running sums from the start of the route, not the length of the step from
// the previous point.
std::string point_row(int i, int k) {
  const gridscope_route &r = shared().routes[i];
  const gridscope_pointw &p = r.points[k];
  return ov::format("%3d | %3d | %s | %s | %.2f | %.2f | %.2f | %s", i, k, ov::lon_text(p.xlon, p.ylat).c_str(),
                    ov::lat_text(p.xlon, p.ylat).c_str(), p.zdata, r.distlateral[k], r.distovertopo[k],
                    waypoint_label(r.waypoint[k]));
}

// Diamonds ringed in black in 2-D, coarse spheres in 3-D.
constexpr ov::MarkerShape kMarkers = {kListRoute, kListRouteSelected, 4, 4, 3};

void after_pick(size_t instance) {
  gridscope_pick_text(instance);
  gridscope_updateroutelist();
}

// Moves the selected point to the hit and re-drapes the segments on either
// side of it.
void move_selected(size_t instance, const ov::Hit &hit) {
  // The selection is used as an index unchecked, so point_selected() must be true before the call.
  gridscope_shared &s = shared();
  gridscope_route &route = s.routes[s.route_selected];
  const int k = s.route_point_selected;
  // The point is placed first because redrape copies it into the segment ends. The first point has
  // a segment only after it, the last only before it, and a lone point has none.
  ov::place_point(instance, route.points[k], hit);
  if (k > 0) redrape(instance, route, k - 1);
  if (k < route.npoints - 1) redrape(instance, route, k);
  gridscope_route_setdistance(instance, s.route_selected);
}

// The route point nearest the hit, over all routes (set: route, item:
// point).
ov::Found nearest_point(size_t instance, const ov::Hit &hit) {
  // The search reads the routes in place through two callbacks, one giving a route's point count
  // and one giving a point, so nothing is copied.
  const gridscope_shared &s = shared();
  return ov::nearest_in_sets(
      instance, s.nroute, hit.xgrid, hit.ygrid, [&](int i) { return s.routes[i].npoints; },
      [&](int i, int k) -> const gridscope_pointw & { return s.routes[i].points[k]; });
}

// False for a whole-route selection (-2), for no selection (-1) and for an index past the route's
// points, so a true result means both indices can be used.
bool point_selected() {
  const gridscope_shared &s = shared();
  return route_in_use(s.route_selected) && s.route_point_selected >= 0 &&
         s.route_point_selected < s.routes[s.route_selected].npoints;
}

void clear_selection() {
  shared().route_selected = -1;
  shared().route_point_selected = -1;
}

}  // namespace

// ---------------------------------------------------------------- algorithms

extern "C" int gridscope_route_add(int verbose, size_t instance, int inew, int jnew, int waypoint, double xgrid,
                                   double ygrid, double xlon, double ylat, double zdata, double xdisplay,
                                   double ydisplay, double zdisplay) try {
  (void)verbose;
  // Inserts a point before position jnew of route inew, and jnew equal to npoints appends. With
  // inew equal to nroute it starts a new route, whose first point must have jnew 0. Any other
  // index is refused before anything changes.
  gridscope_shared &s = shared();
  if (instance >= GRIDSCOPE_NVIEWS || inew < 0 || inew > s.nroute) return QZ_FAILURE;
  const bool start = inew == s.nroute;
  if (!start && (jnew < 0 || jnew > s.routes[inew].npoints)) return QZ_FAILURE;
  if (start && jnew != 0) return QZ_FAILURE;

  // The sum is made in 64 bits so that it can't overflow. The first route takes the array from 0
  // to 128 records, and the 129th takes it to 256.
  if (start && s.nroute_alloc < static_cast<int64_t>(s.nroute) + 1) {
    int error = QZ_ERROR_NONE;
    const int64_t grown = static_cast<int64_t>(s.nroute_alloc) + kRecordGrowth;
    if (!ov::grow(s.routes, s.nroute_alloc, grown, &error, fresh_record)) {
      ov::bell(instance);
      return QZ_FAILURE;
    }
    // The capacity follows only after a successful growth, so a failure leaves the old array and
    // its count in step.
    s.nroute_alloc = static_cast<int>(grown);
  }
  // The reference is taken after the route array has grown, since growth may move the records and
  // leave an earlier reference dangling.
  gridscope_route &route = s.routes[inew];
  if (start) route.npoints = 0;
  // Only a fresh record allocates here. For one that already holds arrays, or was released, this
  // does nothing.
  if (!take_fresh_arrays(route)) {
    ov::bell(instance);
    return QZ_FAILURE;
  }
  // Makes room for one more point. This comes before any data is moved, because the shifts below
  // write to slot npoints.
  if (route.npoints_alloc < static_cast<int64_t>(route.npoints) + 1) {
    const int64_t cap = route.npoints_alloc == 0                ? 2
                        : route.npoints_alloc < kPointGrowth ? kPointGrowth
                                                                : static_cast<int64_t>(route.npoints_alloc) + kPointGrowth;
    // A route that cannot grow stays as it was; a new one is not started.
    if (cap > INT32_MAX || !grow_points(route, static_cast<int>(cap))) {
      ov::bell(instance);
      return QZ_FAILURE;
    }
  }
  // The route is counted only once its record and arrays are in hand, so a failed allocation never
  // leaves a half-made route in nroute.
  if (start) {
    s.nroute++;
    route.color = GRIDSCOPE_COLOR_BLACK;
    route.size = 1;
    route.editmode = 1;
    // The number is taken after nroute was raised, so the route at index 0 is named "Route:1".
    // gridscope_addroute overwrites this name, the color, the size and the edit mode.
    std::snprintf(route.name, sizeof route.name, "Route:%d", s.nroute);
    route.distancelateral = route.distancetopo = 0.0;
    route.nroutepoint = 0;
  }

  // The old count n is kept for the shifts. With n = 4 and jnew = 1, points 1 to 3 move to 2 to 4
  // and segments 1 and 2 move to 2 and 3. When appending, the point shifts move nothing.
  const int n = route.npoints;
  std::memmove(&route.points[jnew + 1], &route.points[jnew], static_cast<size_t>(n - jnew) * sizeof(gridscope_pointw));
  std::memmove(&route.waypoint[jnew + 1], &route.waypoint[jnew], static_cast<size_t>(n - jnew) * sizeof(int));
  // Segments jnew to n - 2 move up, keeping their draped points; slot n - 1
  // held none.
  if (n - 1 > jnew)
    std::memmove(&route.segments[jnew + 1], &route.segments[jnew],
                 static_cast<size_t>(n - 1 - jnew) * sizeof(gridscope_linesegmentw));

  // The slot still holds a copy of the point that moved up, so it is cleared before the new
  // position is written into it.
  gridscope_pointw &p = route.points[jnew];
  std::memset(&p, 0, sizeof p);
  route.waypoint[jnew] = waypoint;
  ov::place_point(instance, p, {1, xgrid, ygrid, xlon, ylat, zdata, xdisplay, ydisplay, zdisplay});
  // After the shift this slot can still hold the same draped-point pointer as the slot above it.
  // Resetting it without freeing leaves the moved segment as the single owner; otherwise redraping
  // here would touch the other segment's points.
  ov::no_drape(route.segments[jnew]);
  route.npoints++;

  // Every used segment takes its ends from the points; only the two next to
  // the new point are draped anew.
  for (int k = 0; k < route.npoints - 1; k++) {
    route.segments[k].endpoints[0] = route.points[k];
    route.segments[k].endpoints[1] = route.points[k + 1];
  }
  // Segment jnew - 1 leads to the new point and segment jnew leads away from it. The range test
  // drops the first for a new first point and the second for a new last point.
  for (int k : {jnew - 1, jnew})
    if (k >= 0 && k < route.npoints - 1) redrape(instance, route, k);
  // Distances run through the draped points, so they are summed after the redrape.
  gridscope_route_setdistance(instance, inew);
  set_view_mode(instance);
  dump_routes(__func__);
  return QZ_SUCCESS;
}
// Closes the function try block, so that an exception ends as a QZ_FAILURE return and does not
// pass into C callers.
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_FAILURE)

int gridscope_route_delete(size_t instance, int iroute, int ipoint) {
  // Removes one point, and the route itself once its last point is gone. A refusal (unknown route
  // or point, or edit mode 0) rings the bell and still returns QZ_SUCCESS, so a caller that must
  // know has to look at the counts.
  gridscope_shared &s = shared();
  const bool known = route_in_use(iroute);
  // For an unknown route -1 stands in for the edit mode, so that the trace line can be printed
  // without reading a record.
  const int editmode = known ? s.routes[iroute].editmode : -1;
  std::fprintf(stderr, "gridscope_route_delete: iroute:%d ipoint:%d editmode:%d\n", iroute, ipoint, editmode);
  if (!known || ipoint < 0 || ipoint >= s.routes[iroute].npoints || editmode == 0) {
    ov::bell(instance);
    return QZ_SUCCESS;
  }
  gridscope_route &route = s.routes[iroute];
  int error = QZ_ERROR_NONE;
  const int n = route.npoints;
  if (n > 1) {
    // One segment goes with the point: the one after it, or the one before it when the point is
    // the last. With n = 4, point 1 drops segment 1, while point 3 drops segment 2.
    const int gone = ipoint == n - 1 ? ipoint - 1 : ipoint;
    // The draped points are freed before the shift overwrites the only pointer to them.
    QZ_FREED(gsc.verbose, &route.segments[gone].lspoints, &error);
    std::memmove(&route.segments[gone], &route.segments[gone + 1],
                 static_cast<size_t>(n - 2 - gone) * sizeof(gridscope_linesegmentw));
    // Slot n - 2 was the last segment in use and has either moved down or been freed. It is reset
    // so that release_points can't free the same draped points twice.
    ov::no_drape(route.segments[n - 2]);
  }
  std::memmove(&route.points[ipoint], &route.points[ipoint + 1],
               static_cast<size_t>(n - 1 - ipoint) * sizeof(gridscope_pointw));
  std::memmove(&route.waypoint[ipoint], &route.waypoint[ipoint + 1], static_cast<size_t>(n - 1 - ipoint) * sizeof(int));
  route.npoints--;
  // Starts at the segment that now joins the removed point's two neighbours and goes on to the end
  // of the route. Removing the last point leaves nothing to redrape.
  for (int k = std::max(ipoint - 1, 0); k < route.npoints - 1; k++) redrape(instance, route, k);

  if (route.npoints > 0) {
    gridscope_route_setdistance(instance, iroute);
  } else {
    // The route is now empty, so its arrays are freed before the records above slide down over it.
    // Indices of later routes drop by one, which callers that loop over routes must allow for.
    release_points(route);
    std::memmove(&s.routes[iroute], &s.routes[iroute + 1],
                 static_cast<size_t>(s.nroute - 1 - iroute) * sizeof(gridscope_route));
    // The vacated last record still holds the pointers of the record that moved down. Zeroing it
    // leaves one owner and a capacity of 0, from which gridscope_route_add grows again.
    std::memset(&s.routes[s.nroute - 1], 0, sizeof(gridscope_route));
    s.nroute--;
  }
  // Any selection is dropped, even one on another route, because point and route indices may have
  // shifted.
  if (s.route_selected != -1) {
    clear_selection();
    if (instance < GRIDSCOPE_NVIEWS) {
      gridscope_data &d = gridscope_views[instance].data;
      d.pick_label_kind = d.pick.npoints;
    }
  }
  dump_routes(__func__);
  return QZ_SUCCESS;
}

int gridscope_route_setdistance(size_t instance, int working_route) {
  // An unknown or empty route counts as success with nothing done, so callers need not check
  // first.
  if (!route_in_use(working_route)) return QZ_SUCCESS;
  gridscope_route &route = shared().routes[working_route];
  if (route.npoints < 1) return QZ_SUCCESS;
  route.distancelateral = route.distancetopo = 0.0;
  route.nroutepoint = 0;
  // Null until the first point has been visited, so the first point adds no distance and its
  // running sums are 0.
  const gridscope_pointw *last = nullptr;
  // Adds the step from the previously visited point to the totals and counts the point. Waypoints
  // and interior draped points go through it in travel order, so the sums follow the terrain.
  const auto visit = [&](const gridscope_pointw &p) {
    if (last != nullptr) {
      double lateral = 0.0;
      double topo = 0.0;
      step_distance(instance, last->xlon, last->ylat, last->zdata, p.xlon, p.ylat, p.zdata, &lateral, &topo);
      route.distancelateral += lateral;
      route.distancetopo += topo;
    }
    route.nroutepoint++;
    last = &p;
  };
  for (int k = 0; k < route.npoints; k++) {
    visit(route.points[k]);
    // The totals so far are the distances from the start to this waypoint, so they are stored
    // before the interior points of the next segment are added.
    route.distlateral[k] = route.distancelateral;
    route.distovertopo[k] = route.distancetopo;
    if (k == route.npoints - 1) break;
    const gridscope_linesegmentw &segment = route.segments[k];
    // The first and last draped points coincide with the waypoints and are left out, or they would
    // be counted twice. Three waypoints joined by segments of 5 and 4 points give nroutepoint 3 +
    // 3 + 2 = 8.
    for (int m = 1; segment.lspoints != nullptr && m < segment.nls - 1; m++) visit(segment.lspoints[m]);
  }
  return QZ_SUCCESS;
}

int gridscope_updateroutelist() {
  // Returns at once unless the list's state is 2, so code that changes routes can call this
  // without checking the window.
  if (gsc.list_shown[ov::kRouteList] != 2) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  const std::vector<std::pair<int, int>> rows = list_layout();
  // Rows count from 1: a route's own row, then one row per point.
  int selected = 0;
  // The row to highlight stays 0 when there is no valid selection. Values below -2 and the value
  // -1 are both excluded.
  if (route_in_use(s.route_selected) && s.route_point_selected >= kWholeRoute && s.route_point_selected != -1) {
    int row = 1;
    // Each earlier route takes its own row plus one per point. With 3 points in route 0, route 1
    // has row 1 + 4 = 5 and its point 0 has row 6.
    for (int i = 0; i < s.route_selected; i++) row += s.routes[i].npoints + 1;
    selected = s.route_point_selected == kWholeRoute ? row : row + s.route_point_selected + 1;
  }
  // The callback's row number counts from 0, unlike the selected row passed beside it, which
  // counts from 1.
  ov::refill_list(ov::kRouteList, static_cast<int>(rows.size()), selected, [&](int r) {
    const auto [route, point] = rows[static_cast<size_t>(r)];
    return point < 0 ? route_row(route) : point_row(route, point);
  });
  return QZ_SUCCESS;
}

// ---------------------------------------------------------------- host calls

extern "C" int gridscope_getroutecount(int verbose, size_t instance, int *nroute, int *error) try {
  *error = QZ_ERROR_NONE;
  *nroute = shared().nroute;
  if (verbose >= 2) std::fprintf(stderr, "gridscope_getroutecount: instance:%zu nroute:%d\n", instance, *nroute);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_getroutepointcount(int verbose, size_t instance, int route, int *npoint, int *nintpoint,
                                            int *error) try {
  *error = QZ_ERROR_NONE;
  *npoint = 0;
  *nintpoint = 0;
  // An unknown route is not an error here: both counts stay 0 and the call succeeds.
  if (route_in_use(route)) {
    const gridscope_route &r = shared().routes[route];
    *npoint = r.npoints;
    *nintpoint = ov::interior_points(r.segments, r.npoints);
  }
  if (verbose >= 2)
    std::fprintf(stderr, "gridscope_getroutepointcount: instance:%zu route:%d npoint:%d nintpoint:%d\n", instance,
                 route, *npoint, *nintpoint);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_getrouteselected(int verbose, size_t instance, int route, int *selected, int *error) try {
  *error = QZ_ERROR_NONE;
  // Reports a route as selected only when the whole route is. A route with just one of its points
  // selected gives 0.
  const gridscope_shared &s = shared();
  *selected = route == s.route_selected && s.route_point_selected == kWholeRoute ? 1 : 0;
  if (verbose >= 2)
    std::fprintf(stderr, "gridscope_getrouteselected: instance:%zu route:%d selected:%d\n", instance, route,
                 *selected);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_getrouteinfo(int verbose, size_t instance, int working_route, int *nroutewaypoint,
                                      int *nroutpoint, char *routename, int *routecolor, int *routesize,
                                      double *routedistancelateral, double *routedistancetopo, int *error) try {
  *error = QZ_ERROR_NONE;
  (void)instance;
  (void)verbose;
  *nroutewaypoint = *nroutpoint = *routecolor = *routesize = 0;
  *routedistancelateral = *routedistancetopo = 0.0;
  // The outputs are cleared before the route is checked, so a caller that ignores the failure
  // reads zeros and an empty name.
  routename[0] = '\0';
  if (!route_in_use(working_route)) {
    *error = QZ_ERROR_DATA_NOT_INSERTED;
    return QZ_FAILURE;
  }
  // The total point count comes from gridscope_route_setdistance and includes the waypoints, while
  // gridscope_getroutepointcount gives the interior points separately.
  const gridscope_route &r = shared().routes[working_route];
  *nroutewaypoint = r.npoints;
  *nroutpoint = r.nroutepoint;
  ov::copy_name_out(routename, r.name);
  *routecolor = r.color;
  *routesize = r.size;
  *routedistancelateral = r.distancelateral;
  *routedistancetopo = r.distancetopo;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_addroute(int verbose, size_t instance, int npoint, const double *routelon,
                                  const double *routelat, int *waypoint, int routecolor, int routesize,
                                  int routeeditmode, const char *routename, int *iroute, int *error) try {
  *error = QZ_ERROR_NONE;
  // The arrays may be null when npoint is 0. The instance is checked here because the view table
  // is indexed with it further down.
  if (instance >= GRIDSCOPE_NVIEWS || npoint < 0 ||
      (npoint > 0 && (routelon == nullptr || routelat == nullptr || waypoint == nullptr))) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  gridscope_shared &s = shared();
  clear_selection();
  *iroute = s.nroute;
  // The route will take this index if at least one point is accepted. It is kept because nroute
  // rises with the first accepted point.
  const int index = s.nroute;

  // A view opened but not drawn yet has no display projection, and every
  // point would land far outside it.
  gridscope_view &view = gridscope_views[instance];
  if (npoint > 0 && view.projected == 0 && view.data.primary_data != nullptr) gridscope_projectdata(instance);

  // Counts the accepted points and is also the position of the next one, so a rejected point
  // leaves no gap. If the second of four is rejected, the others land at 0, 1 and 2.
  int accepted = 0;
  for (int i = 0; i < npoint; i++) {
    // An unknown type is replaced in the caller's own array, so the host sees the type that was
    // used.
    if (waypoint[i] < 1 || waypoint[i] > kWaypointMax) waypoint[i] = GRIDSCOPE_WAYPOINT_SIMPLE;
    const ov::HostPoint at = ov::project_host_point(instance, routelon[i], routelat[i], 0.0, true, "route point");
    if (!at.accepted) continue;
    const ov::Hit &h = at.hit;
    // The first accepted point finds index equal to nroute and starts the route. Later ones find
    // the route there and append to it.
    if (gridscope_route_add(verbose, instance, index, accepted, waypoint[i], h.xgrid, h.ygrid, h.xlon, h.ylat, h.zdata,
                            h.xdisplay, h.ydisplay, h.zdisplay) == QZ_SUCCESS)
      accepted++;
  }
  // The host's attributes are set after the points, because gridscope_route_add gives a new route
  // its defaults when the first point goes in. With no accepted point there is no record at index
  // to write to.
  if (accepted > 0) {
    gridscope_route &route = s.routes[index];
    route.color = routecolor;
    route.size = routesize;
    route.editmode = routeeditmode;
    ov::copy_name(route.name, routename);
    gridscope_route_setdistance(instance, index);
  }
  set_view_mode(instance);
  dump_routes(__func__);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_deleteroute(int verbose, size_t instance, int iroute, int *error) try {
  *error = QZ_ERROR_NONE;
  (void)verbose;
  if (!route_in_use(iroute)) {
    *error = QZ_ERROR_DATA_NOT_INSERTED;
    return QZ_FAILURE;
  }
  // Going from the last point to the first means that no deletion has segments left to redrape.
  // Point 0 comes last, and its removal takes the record out, after which iroute may name another
  // route. A route with edit mode 0 refuses each deletion and stays.
  for (int k = shared().routes[iroute].npoints - 1; k >= 0; k--) gridscope_route_delete(instance, iroute, k);
  gridscope_pick_text(instance);
  gridscope_updateroutelist();
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_deleteallroutes(int verbose, size_t instance, int *error) try {
  *error = QZ_ERROR_NONE;
  gridscope_shared &s = shared();
  int status = QZ_SUCCESS;
  // Runs over the capacity, not just the routes in use, so that arrays held by a record past
  // nroute are freed too. The edit mode is not looked at, so static routes go as well.
  for (int i = 0; s.routes != nullptr && i < s.nroute_alloc; i++)
    if (s.routes[i].npoints_alloc > 0 || s.routes[i].points != nullptr) release_points(s.routes[i]);
  status = QZ_FREED(verbose, &s.routes, error);
  // Both counts go to 0 with the array, since the next route added must find no capacity and
  // allocate anew.
  s.nroute = s.nroute_alloc = 0;
  clear_selection();
  gridscope_pick_text(instance);
  gridscope_updateroutelist();
  dump_routes(__func__);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_getroute(int verbose, size_t instance, int route, int *npointtotal, double *routelon,
                                  double *routelat, int *waypoint, double *routetopo, double *routebearing,
                                  double *distlateral, double *distovertopo, double *slope, int *routecolor,
                                  int *routesize, char *routename, int *error) try {
  *error = QZ_ERROR_NONE;
  (void)verbose;
  // Each output array must have room for the waypoints plus the interior points, the two counts
  // that gridscope_getroutepointcount returns. The sizes can't be checked here.
  if (routelon == nullptr || routelat == nullptr || waypoint == nullptr || routetopo == nullptr ||
      routebearing == nullptr || distlateral == nullptr || distovertopo == nullptr || slope == nullptr ||
      !route_in_use(route) || instance >= GRIDSCOPE_NVIEWS) {
    *npointtotal = 0;
    *error = QZ_ERROR_DATA_NOT_INSERTED;
    return QZ_FAILURE;
  }
  const gridscope_route &r = shared().routes[route];
  const gridscope_data &d = gridscope_views[instance].data;
  int n = 0;
  // Appends one output point and advances n, so the five arrays written here stay in step.
  // Longitudes are brought back to within 180 degrees either side of 0.
  const auto out = [&](const gridscope_pointw &p, int type, double bearing) {
    routelon[n] = wrap_lon(p.xlon);
    routelat[n] = p.ylat;
    waypoint[n] = type;
    routetopo[n] = p.zdata;
    routebearing[n] = bearing;
    n++;
  };
  // Declared outside the loop so that the last waypoint, which has no segment after it, can repeat
  // the bearing of the segment before. A route of one point reports 0.
  double bearing = 0.0;
  for (int k = 0; k < r.npoints - 1; k++) {
    const gridscope_pointw &a = r.points[k];
    const gridscope_pointw &b = r.points[k + 1];
    // Mode 3 takes the bearing from the great circle between the waypoints. Other modes take it
    // from display coordinates, with x as the first argument of atan2, so that it is measured
    // clockwise from the y axis.
    if (d.display_projection_mode == 3) {
      double distance = 0.0;
      gridscope_greatcircle_distbearing(instance, a.xlon, a.ylat, b.xlon, b.ylat, &bearing, &distance);
    } else {
      bearing = GSC_RTD * std::atan2(b.xdisplay[instance] - a.xdisplay[instance],
                                     b.ydisplay[instance] - a.ydisplay[instance]);
    }
    // Brings the bearing into 0 to 360: a step straight along negative x gives -90 and is reported
    // as 270.
    if (bearing < 0.0) bearing += 360.0;
    out(a, r.waypoint[k], bearing);
    const gridscope_linesegmentw &segment = r.segments[k];
    // Interior points get type 0, which is no waypoint type, and the bearing of the whole segment.
    // The segment's ends are skipped because the waypoints themselves are written.
    for (int m = 1; segment.lspoints != nullptr && m < segment.nls - 1; m++) out(segment.lspoints[m], 0, bearing);
  }
  if (r.npoints > 0) out(r.points[r.npoints - 1], r.waypoint[r.npoints - 1], bearing);

  // Second pass, over the finished list: each distance adds the step from the previous output
  // point, so the sums follow the interior points too.
  for (int k = 0; k < n; k++) {
    if (k == 0) {
      distlateral[0] = distovertopo[0] = 0.0;
      continue;
    }
    double lateral = 0.0;
    double topo = 0.0;
    step_distance(instance, routelon[k - 1], routelat[k - 1], routetopo[k - 1], routelon[k], routelat[k], routetopo[k],
                  &lateral, &topo);
    distlateral[k] = distlateral[k - 1] + lateral;
    distovertopo[k] = distovertopo[k - 1] + topo;
  }
  // Rise over lateral distance between two output points. Points at the same place give 0 instead
  // of a division by zero.
  const auto ratio = [&](int lo, int hi) {
    const double dd = distlateral[hi] - distlateral[lo];
    return dd > 0.0 ? (routetopo[hi] - routetopo[lo]) / dd : 0.0;
  };
  // Inner points use the neighbours on both sides, the ends just one. Depths -100, -90, -70 at
  // distances 0, 50, 100 give slopes 0.2, 0.3 and 0.4. The sign is kept, unlike in the profile.
  for (int k = 0; k < n; k++) {
    if (n < 2)
      slope[k] = 0.0;
    else if (k == 0)
      slope[k] = ratio(0, 1);
    else if (k == n - 1)
      slope[k] = ratio(n - 2, n - 1);
    else
      slope[k] = ratio(k - 1, k + 1);
  }
  *npointtotal = n;
  *routecolor = r.color;
  *routesize = r.size;
  // The name is the one output pointer here that may be null.
  if (routename != nullptr) ov::copy_name_out(routename, r.name);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_allocroutearrays(int verbose, int npointtotal, double **routelon, double **routelat,
                                          int **waypoint, double **routetopo, double **routebearing,
                                          double **distlateral, double **distovertopo, double **slope, int *error) try {
  *error = QZ_ERROR_NONE;
  if (npointtotal < 0) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  const auto n = static_cast<size_t>(npointtotal);
  // The longitude and latitude arrays are required, the others are skipped when their pointer is
  // null. After a failure no further array is requested, and those already obtained stay with the
  // caller.
  int status = QZ_REALLOCD(verbose, n * sizeof(double), routelon, error);
  if (status == QZ_SUCCESS) status = QZ_REALLOCD(verbose, n * sizeof(double), routelat, error);
  if (status == QZ_SUCCESS && waypoint != nullptr) status = QZ_REALLOCD(verbose, n * sizeof(int), waypoint, error);
  for (double **array : {routetopo, routebearing, distlateral, distovertopo, slope})
    if (status == QZ_SUCCESS && array != nullptr) status = QZ_REALLOCD(verbose, n * sizeof(double), array, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_freeroutearrays(int verbose, double **routelon, double **routelat, int **waypoint,
                                         double **routetopo, double **routebearing, double **distlateral,
                                         double **distovertopo, double **slope, int *error) try {
  *error = QZ_ERROR_NONE;
  // Takes the same set of arrays as gridscope_allocroutearrays, with the same ones optional.
  QZ_FREED(verbose, routelon, error);
  int status = QZ_FREED(verbose, routelat, error);
  if (waypoint != nullptr) status = QZ_FREED(verbose, waypoint, error);
  for (double **array : {routetopo, routebearing, distlateral, distovertopo, slope})
    if (array != nullptr) status = QZ_FREED(verbose, array, error);
  return status;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_enableviewroutes(int verbose, size_t instance, int *error) try {
  (void)instance;
  return ov::enable_all_views(verbose, shared().route_mode, 1, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_enableeditroutes(int verbose, size_t instance, int *error) try {
  // Passes mode 2, the one value in which gsc_route_add_at and gsc_route_delete_at do any work.
  return ov::enable_view(verbose, instance, shared().route_mode, 2, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_enableviewties(int verbose, size_t instance, int *error) try {
  // Passes mode 3, in which gsc_route_select_at turns a picked point into a selection of its whole
  // route.
  return ov::enable_view(verbose, instance, shared().route_mode, 3, error);
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_pick_routebyname(int verbose, size_t instance, const char *name, int *error) try {
  *error = QZ_ERROR_NONE;
  (void)verbose;
  (void)instance;
  gridscope_shared &s = shared();
  if (s.route_mode == 0 || s.nroute <= 0 || s.routes == nullptr) {
    s.route_selected = -1;
    return QZ_SUCCESS;
  }
  // The old selection goes before the search, so a null or unknown name leaves nothing selected.
  clear_selection();
  for (int i = 0; name != nullptr && i < s.nroute; i++) {
    // The loop does not stop at a match, so of several routes with the same name the last one ends
    // up selected.
    if (std::strncmp(s.routes[i].name, name, GRIDSCOPE_TEXT_LENGTH) == 0) {
      s.route_selected = i;
      s.route_point_selected = kWholeRoute;
    }
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

// ---------------------------------------------------------------- picks

int gsc_route_select_at(size_t instance, int which, const ov::Hit &hit) {
  // With which 1, or with nothing selected yet, the hit picks the nearest route point. With which
  // 2, an existing selection is dragged to the hit. The outcome goes to the host callback, the
  // pick label and the list.
  gridscope_shared &s = shared();
  gridscope_data &d = gridscope_views[instance].data;
  bool notify = true;
  if (s.route_mode == 0 || s.nroute <= 0 || s.routes == nullptr) {
    s.route_selected = -1;
    ov::bell(instance);
  } else if (which == 1 || s.route_selected < 0) {
    if (hit.found == 0) {
      s.route_selected = -1;
      ov::bell(instance);
    } else {
      const ov::Found n = nearest_point(instance, hit);
      s.route_selected = n.set;
      s.route_point_selected = n.item;
      // In mode 3 the nearest point serves just to find its route, and the selection becomes the
      // whole route.
      if (s.route_mode == 3) {
        if (s.route_selected >= 0) {
          s.route_point_selected = kWholeRoute;
        } else {
          notify = false;
        }
      }
    }
  } else if (which == 2 && s.route_point_selected == kWholeRoute) {
    // A whole route has no point to drag: the selection stays.
    ov::bell(instance);
    // Nothing has changed, so the host is not notified. The label and the list are still refreshed
    // below.
    notify = false;
  } else if (which == 2 && hit.found != 0 && point_selected() && s.routes[s.route_selected].editmode != 0) {
    move_selected(instance, hit);
  } else {
    // Reached by a drag that misses the data, a drag on a route with edit mode 0, an outdated
    // point index or another value of which. These end the selection.
    s.route_selected = -1;
    ov::bell(instance);
  }
  if (notify && s.route_selected >= 0) {
    // Called once the selection is in place, so the host can query it from inside the callback.
    gridscope_instance_notify callback = d.gridscope_pick_notify[kPickRoute - 1];
    if (callback != nullptr) callback(instance);
  }
  ov::pick_label(instance, kPickRoute, s.route_selected >= 0);
  gridscope_updateroutelist();
  return QZ_SUCCESS;
}

int gsc_route_add_at(size_t instance, int which, const ov::Hit &hit) {
  // With which 1 the hit adds a point, and with which 2 it drags the selected one. A drag with no
  // route selected adds too, so it starts a new route.
  gridscope_shared &s = shared();
  if (s.route_mode != 2) {
    clear_selection();
    ov::bell(instance);
  } else if (which == 1 || (which == 2 && s.route_selected < 0)) {
    if (hit.found == 0) {
      clear_selection();
      ov::bell(instance);
    } else if (s.route_selected < 0) {
      // Read before the call, since gridscope_route_add raises nroute. It is the index of the new
      // route.
      const int index = s.nroute;
      if (gridscope_route_add(gsc.verbose, instance, index, 0, GRIDSCOPE_WAYPOINT_SIMPLE, hit.xgrid, hit.ygrid,
                              hit.xlon, hit.ylat, hit.zdata, hit.xdisplay, hit.ydisplay,
                              hit.zdisplay) == QZ_SUCCESS) {
        // The new point becomes the selection, so the next add extends this route instead of
        // starting another.
        s.route_selected = index;
        s.route_point_selected = 0;
      } else {
        clear_selection();
      }
    } else if (!point_selected() || s.routes[s.route_selected].editmode == 0) {
      // A static route, or a whole route selected: no point to add after.
      ov::bell(instance);
    } else {
      // The new point goes right after the selected one and then becomes the selection, so
      // successive adds follow in the order they are made. With point 1 of 4 selected, the new
      // point is 2 and the old 2 and 3 move up.
      const int at = s.route_point_selected + 1;
      if (gridscope_route_add(gsc.verbose, instance, s.route_selected, at, GRIDSCOPE_WAYPOINT_SIMPLE, hit.xgrid,
                              hit.ygrid, hit.xlon, hit.ylat, hit.zdata, hit.xdisplay, hit.ydisplay,
                              hit.zdisplay) == QZ_SUCCESS)
        s.route_point_selected = at;
    }
  } else if (s.nroute > 0 && which == 2 && s.route_selected >= 0) {
    // A selection of the whole route has no point to move, so it rings the bell. A drag that
    // misses the data is ignored without a sound, and the selection stays.
    if (!point_selected())
      ov::bell(instance);
    else if (hit.found != 0)
      move_selected(instance, hit);
  } else {
    clear_selection();
    ov::bell(instance);
  }
  ov::pick_label(instance, kPickRoute, s.route_selected >= 0);
  gridscope_updateroutelist();
  return QZ_SUCCESS;
}

int gsc_route_delete_at(size_t instance, const ov::Hit &hit) {
  gridscope_shared &s = shared();
  bool done = false;
  // Deleting takes two steps: the point must already be selected, and it must also be the route
  // point nearest the hit. A hit nearer to another point deletes nothing.
  if (s.route_mode == 2 && point_selected() && hit.found != 0) {
    const ov::Found n = nearest_point(instance, hit);
    if (n.set == s.route_selected && n.item == s.route_point_selected) {
      gridscope_route_delete(instance, n.set, n.item);
      // Set even if the route refuses the deletion, because gridscope_route_delete rings the bell
      // itself and a second ring would follow.
      done = true;
    }
  }
  if (!done) ov::bell(instance);
  after_pick(instance);
  return QZ_SUCCESS;
}

int gridscope_pick_route_select(int verbose, size_t instance, int which, int xpixel, int ypixel) {
  (void)verbose;
  const gridscope_shared &s = shared();
  // In these states the select function rejects the pick before it reads the hit, so resolving the
  // pixel would be wasted work and an empty hit is passed.
  const bool idle = s.route_mode == 0 || s.nroute <= 0;
  return gsc_route_select_at(instance, which, idle ? ov::Hit{} : ov::resolve_pixel(instance, xpixel, ypixel));
}

int gridscope_pick_route_add(int verbose, size_t instance, int which, int xpixel, int ypixel) {
  (void)verbose;
  const bool idle = shared().route_mode != 2;
  return gsc_route_add_at(instance, which, idle ? ov::Hit{} : ov::resolve_pixel(instance, xpixel, ypixel));
}

int gridscope_pick_route_delete(int verbose, size_t instance, int xpixel, int ypixel) {
  (void)verbose;
  // Without a selected route point_selected() is false, so the delete function never looks at the
  // empty hit passed here.
  const bool idle = shared().route_mode != 2 || shared().route_selected < 0;
  return gsc_route_delete_at(instance, idle ? ov::Hit{} : ov::resolve_pixel(instance, xpixel, ypixel));
}

// ---------------------------------------------------------------- profile

int gridscope_extract_route_profile(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  // A profile runs along segments, so a route with fewer than two points has none. The previous
  // profile is left as it was.
  if (!route_in_use(s.route_selected) || s.routes[s.route_selected].npoints < 2) return QZ_SUCCESS;
  const gridscope_route &route = s.routes[s.route_selected];
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  gridscope_profile &profile = d.profile;
  profile.source = 2;
  gsc_copy_text(profile.source_name, "Route");
  profile.length = 0.0;

  // An upper bound on the profile points: a waypoint between two segments is counted in both.
  // Segments of 5 and 4 points give 9, of which 8 are written. The sum is 64-bit and is capped so
  // that it fits the int used below.
  int64_t count = 0;
  for (int k = 0; k < route.npoints - 1; k++) count += std::max(route.segments[k].nls, 0);
  if (count > INT32_MAX) count = INT32_MAX;
  const int n = static_cast<int>(count);
  int status = QZ_SUCCESS;
  // The point array is enlarged only when it is too small, so a shorter route reuses it.
  if (profile.npoints_alloc < n) {
    int error = QZ_ERROR_NONE;
    status = gridscope_allocprofilepoints(gsc.verbose, n, &profile.points, &error);
    // After a failure the capacity is 0, so the test below returns before anything is written.
    profile.npoints_alloc = status == QZ_SUCCESS ? n : 0;
    // Nothing left to show from a profile whose points are gone.
    if (status != QZ_SUCCESS) profile.npoints = 0;
  }
  if (n <= 2 || profile.npoints_alloc < n || profile.points == nullptr) return status;

  const bool spheroid = d.display_projection_mode == 3;
  gridscope_profilepoint *pts = profile.points;
  int u = 0;
  for (int k = 0; k < route.npoints - 1; k++) {
    const gridscope_linesegmentw &segment = route.segments[k];
    // Segments after the first start at their second point, because their first is the end of the
    // one before. The counter u runs on across segments.
    for (int m = k == 0 ? 0 : 1; segment.lspoints != nullptr && m < segment.nls; m++, u++) {
      const gridscope_pointw &p = segment.lspoints[m];
      gridscope_profilepoint &q = pts[u];
      std::memset(&q, 0, sizeof q);
      // Marks the points that lie on a waypoint, as the first or last draped point of a segment.
      q.boundary = m == 0 || m == segment.nls - 1 ? 1 : 0;
      ov::profile_position(q, p, instance);
      // The first point has no step behind it. It sets both depth limits, so that they start from
      // real data.
      if (u == 0) {
        profile.zmin = profile.zmax = q.zdata;
        continue;
      }
      // Comes before the differences below, which need the distance of the current point.
      ov::profile_step(instance, profile, spheroid, u);
      const gridscope_profilepoint &prev = pts[u - 1];
      const double dz = q.zdata - prev.zdata;
      const double dd = q.distance - prev.distance;
      // One-sided slope to the previous point, without its sign. It is final only for the last
      // point.
      q.slope = dd > 0.0 ? std::fabs(dz / dd) : 0.0;
      if (u >= 2) {
        const double span = q.distance - pts[u - 2].distance;
        // Once the next point is known, the slope of the point before is replaced by one across
        // both neighbours. With depths 0, 5, 20 at distances 0, 10, 20, the middle slope goes from
        // 0.5 to 1.0.
        pts[u - 1].slope = span > 0.0 ? std::fabs((q.zdata - pts[u - 2].zdata) / span) : 0.0;
      }
    }
  }
  // The number really written, which is below the allocated count when segments share waypoints.
  profile.npoints = u;
  profile.length = u > 0 ? pts[u - 1].distance : 0.0;
  return status;
}

// ---------------------------------------------------------------- drawing

extern "C" int gridscope_drawroute(size_t instance, int rez) try {
  (void)rez;  // every resolution draws the routes alike
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  const gridscope_shared &s = shared();
  const gridscope_data &d = gridscope_views[instance].data;
  // The mode is shared by all views while route_view_mode belongs to this one, so a view draws
  // routes only when both allow it.
  if (s.route_mode == 0 || d.route_view_mode != 1 || s.nroute <= 0 || s.routes == nullptr) return QZ_SUCCESS;
  // Other display modes keep what the marker lists held.
  if (d.display_mode == 0 || d.display_mode == 1) ov::compile_markers(d, 0.004 * ov::display_diagonal(d), kMarkers);
  const ov::Rgb red = ov::kColors[ov::kColorRed];
  for (int j = 0; j < s.nroute; j++) {
    const gridscope_route &route = s.routes[j];
    const bool chosen = j == s.route_selected;
    const int sel = s.route_point_selected;
    const ov::Rgb own = ov::color_rgb(route.color);
    for (int l = 0; l < route.npoints; l++) {
      // A marker is highlighted when its own point or the whole route is selected. Markers are
      // drawn for waypoints, not for the interior draped points.
      const bool big = chosen && (l == sel || sel == kWholeRoute);
      ov::draw_marker(instance, route.points[l], big ? red : own, big ? kListRouteSelected : kListRoute);
    }
    glLineWidth(2.0f);
    // One strip covers the whole route. A waypoint between two segments is sent twice, once in
    // each segment's color, so a color change falls on the waypoint and does not blend along a
    // segment.
    glBegin(GL_LINE_STRIP);
    for (int l = 0; l < route.npoints - 1; l++) {
      // A selected point highlights the segments on both sides of it: with point 2 selected,
      // segments 1 and 2 are drawn in red.
      const bool hot = chosen && (sel == l || sel == l + 1 || sel == kWholeRoute);
      const ov::Rgb c = hot ? red : own;
      glColor3f(c.r, c.g, c.b);
      const gridscope_linesegmentw &segment = route.segments[l];
      for (int m = 0; segment.lspoints != nullptr && m < segment.nls; m++)
        glVertex3f(static_cast<float>(segment.lspoints[m].xdisplay[instance]),
                   static_cast<float>(segment.lspoints[m].ydisplay[instance]),
                   static_cast<float>(segment.lspoints[m].zdisplay[instance]));
    }
    glEnd();
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_SUCCESS)

// ---------------------------------------------------------------- list window

void do_gridscope_routelistselect(Widget, XtPointer, XtPointer) {
  gridscope_shared &s = shared();
  // The old selection is kept before it is cleared, because a click on the row already selected
  // means change, not select.
  const int route_before = s.route_selected;
  const int point_before = s.route_point_selected;
  clear_selection();
  const std::vector<int> chosen = ov::selected_rows(ov::kRouteList);
  const std::vector<std::pair<int, int>> rows = list_layout();
  // Several chosen rows, or none, leave nothing selected. List rows count from 1, hence the bounds
  // and the - 1 below.
  if (chosen.size() == 1 && chosen[0] >= 1 && chosen[0] <= static_cast<int>(rows.size())) {
    const auto [route, point] = rows[static_cast<size_t>(chosen[0] - 1)];
    s.route_selected = route;
    s.route_point_selected = point < 0 ? kWholeRoute : point;
    // Second click on the same row: a route's row steps its color, and a point's row steps its
    // waypoint type.
    if (route == route_before && s.route_point_selected == point_before) {
      gridscope_route &r = s.routes[route];
      if (point < 0) {
        r.color = ov::next_list_color(r.color);
      } else {
        // Compared before the step: another program may store any type.
        const int type = r.waypoint[point];
        // Steps through the types and returns to the simple type after the last: 3 becomes 4,
        // while 12, a negative or a larger value becomes GRIDSCOPE_WAYPOINT_SIMPLE.
        r.waypoint[point] = type >= 0 && type < kWaypointMax ? type + 1 : GRIDSCOPE_WAYPOINT_SIMPLE;
      }
      gridscope_updateroutelist();
    }
  }
  // The selection is shared, so the labels and the drawing are brought up to date in all views,
  // not just one.
  ov::label_views(kPickRoute);
  ov::redraw_views();
}

void do_gridscope_routelist_delete(Widget, XtPointer, XtPointer) {
  gridscope_shared &s = shared();
  s.route_selected = -1;
  const size_t acting = ov::first_open_view();
  // The chosen rows and the layout are both read before anything is deleted, while row numbers
  // still match the routes.
  const std::vector<int> chosen = ov::selected_rows(ov::kRouteList);
  const std::vector<std::pair<int, int>> rows = list_layout();
  // Marks kept apart from the points: a route that refuses deletion keeps
  // its waypoint types.
  std::vector<std::vector<bool>> marked(static_cast<size_t>(std::max(s.nroute, 0)));
  for (int i = 0; i < s.nroute; i++) marked[static_cast<size_t>(i)].assign(static_cast<size_t>(s.routes[i].npoints), false);
  for (int row : chosen) {
    if (row < 1 || row > static_cast<int>(rows.size())) continue;
    const auto [route, point] = rows[static_cast<size_t>(row - 1)];
    std::vector<bool> &m = marked[static_cast<size_t>(route)];
    // A route's own row marks all of its points, and deleting the last of them removes the route.
    if (point < 0)
      std::fill(m.begin(), m.end(), true);
    else
      m[static_cast<size_t>(point)] = true;
  }
  // Works from the last route and the last point back, so a deletion never shifts an index still
  // to be visited. With points 1 and 3 marked, 3 goes first and 1 keeps its place. A route that
  // becomes empty only moves routes already dealt with.
  for (int i = static_cast<int>(marked.size()) - 1; i >= 0; i--)
    for (int k = static_cast<int>(marked[static_cast<size_t>(i)].size()) - 1; k >= 0; k--)
      if (marked[static_cast<size_t>(i)][static_cast<size_t>(k)]) gridscope_route_delete(acting, i, k);
  if (!chosen.empty()) {
    ov::unlabel_views(kPickRoute);
    ov::redraw_views();
    gridscope_updateroutelist();
  }
  gridscope_action_sensitivityall();
}
