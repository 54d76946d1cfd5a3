// Z-scaling: display coordinates after a change of exaggeration or display
// projection; grid nodes lazily (one bit per node), picks and overlays at once.
#include <cstring>

#include "gridscope/gridscope_grid.h"
#include "gridscope_internal.hpp"
#include "sonarcore/qz_status.h"

namespace {

// Rescales only the lspoints of one segment. Its endpoints are separate points, which
// gridscope_zscale handles itself. A null lspoints runs the loop zero times whatever nls says,
// because the pointer is tested first.
void zscale_segment(size_t instance, int globalview, double offset, gridscope_linesegment &segment) {
  for (int k = 0; segment.lspoints != nullptr && k < segment.nls; k++)
    gridscope_zscalepoint(instance, globalview, offset, &segment.lspoints[k]);
}

// The same walk for points that hold grid and display coordinates per view: only the slot of this
// instance is rewritten.
void zscale_segmentw(size_t instance, int globalview, double offset, gridscope_linesegmentw &segment) {
  for (int k = 0; segment.lspoints != nullptr && k < segment.nls; k++)
    gridscope_zscalepointw(instance, globalview, offset, &segment.lspoints[k]);
}

}  // namespace

// Needed next to gridscope_zscale when the exaggeration, scale or projection changes: that
// function leaves the grid nodes alone, so without this their set bits would still mark old
// heights as current.
int gridscope_zscaleclear(size_t instance) {
  gsc_clear_zscale_marks(instance);
  return QZ_SUCCESS;
}

int gridscope_zscalegridpoint(size_t instance, int k) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // Without a grid, or with k outside 0 to primary_nxy - 1, nothing is written and no bit is set,
  // yet the status is success.
  if (d.primary_data == nullptr || k < 0 || k >= d.primary_nxy) return QZ_SUCCESS;
  if (d.display_projection_mode == 3) {
    // Nodes are stored column by column, y running fastest. With 4 rows, k = 9 is column 2 and row
    // 1, so x is xmin + 2 dx and y is ymin + 1 dy.
    const double x = d.primary_xmin + (k / d.primary_n_rows) * d.primary_dx;
    const double y = d.primary_ymin + (k % d.primary_n_rows) * d.primary_dy;
    double xlon = 0.0;
    double ylat = 0.0;
    double xd = 0.0;
    double yd = 0.0;
    double zd = 0.0;
    // Here the projection yields all three display coordinates from the height, so x and y are
    // rewritten too; the planar branch changes z alone.
    gridscope_projectforward(instance, 0, x, y, d.primary_data[k], &xlon, &ylat, &xd, &yd, &zd);
    d.primary_x[k] = static_cast<float>(xd);
    d.primary_y[k] = static_cast<float>(yd);
    d.primary_z[k] = static_cast<float>(zd);
  } else {
    // The planar formula of gridscope_zscalepoint without its offset, so picks and overlays end up
    // just above the surface instead of in it.
    d.primary_z[k] = static_cast<float>((d.primary_data[k] * d.exageration - view.zorigin) * view.scale);
  }
  // Marks the node as current, after its coordinates are written. Node 13 is bit 5 of byte 1.
  d.primary_stat_z[k / 8] |= static_cast<unsigned char>(1u << (k % 8));
  return QZ_SUCCESS;
}

// Recomputes a point from its grid position and raw zdata, never from its old display values, so
// repeated calls do not pile up offsets. Longitude and latitude are refreshed in mode 3 only.
int gridscope_zscalepoint(size_t instance, int globalview, double offset_factor, gridscope_point *point) {
  const gridscope_view &view = gridscope_views[instance];
  if (view.data.display_projection_mode == 3) {
    gridscope_projectforward(instance, 0, point->xgrid, point->ygrid, point->zdata, &point->xlon, &point->ylat,
                             &point->xdisplay, &point->ydisplay, &point->zdisplay);
    // In the global view, up means away from the display origin, so all three coordinates grow by
    // the same factor; elsewhere the offset is simply added to z.
    if (globalview != 0) {
      point->xdisplay *= 1.0 + offset_factor;
      point->ydisplay *= 1.0 + offset_factor;
      point->zdisplay *= 1.0 + offset_factor;
    } else {
      point->zdisplay += offset_factor;
    }
  } else {
    // With exaggeration 2, zdata -100, zorigin -150, scale 0.01 and offset 0.001 this gives (-200
    // + 150) * 0.01 + 0.001 = -0.499.
    point->zdisplay = (view.data.exageration * point->zdata - view.zorigin) * view.scale + offset_factor;
  }
  return QZ_SUCCESS;
}

// As gridscope_zscalepoint, but grid and display coordinates are indexed by view, while xlon and
// ylat are single values that all views share.
int gridscope_zscalepointw(size_t instance, int globalview, double offset_factor, gridscope_pointw *point) {
  const gridscope_view &view = gridscope_views[instance];
  if (view.data.display_projection_mode == 3) {
    gridscope_projectforward(instance, 0, point->xgrid[instance], point->ygrid[instance], point->zdata, &point->xlon,
                             &point->ylat, &point->xdisplay[instance], &point->ydisplay[instance],
                             &point->zdisplay[instance]);
    if (globalview != 0) {
      point->xdisplay[instance] *= 1.0 + offset_factor;
      point->ydisplay[instance] *= 1.0 + offset_factor;
      point->zdisplay[instance] *= 1.0 + offset_factor;
    } else {
      point->zdisplay[instance] += offset_factor;
    }
  } else {
    point->zdisplay[instance] = (view.data.exageration * point->zdata - view.zorigin) * view.scale + offset_factor;
  }
  return QZ_SUCCESS;
}

// Settles the view kind and the offset once, then passes both to every pick, area, region and
// shared overlay of this view, so that all are lifted alike.
int gridscope_zscale(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  const int globalview =
      d.display_projection_mode == 3 && view.sphere_refx == 0.0 && view.sphere_refy == 0.0 && view.sphere_refz == 0.0;
  // The global offset is a relative one: a point at display distance scale * GSC_RADIUS moves out
  // by 0.01. A zero scale would divide by zero and takes the fixed 0.001 instead.
  const double offset = globalview != 0 && view.scale != 0.0 ? 0.01 / (view.scale * GSC_RADIUS) : 0.001;

  gridscope_pointpick &pick = d.pick;
  for (int e = 0; e < 2; e++) {
    // One picked point runs the first pass only, two run both. Endpoint e owns markers 4e to 4e +
    // 3 and marker segments 2e and 2e + 1.
    if (pick.npoints == 0 || (e == 1 && pick.npoints != 2)) break;
    gridscope_zscalepoint(instance, globalview, offset, &pick.endpoints[e]);
    for (int m = 0; m < 4; m++) gridscope_zscalepoint(instance, globalview, offset, &pick.marker_points[4 * e + m]);
    for (int s = 0; s < 2; s++) zscale_segment(instance, globalview, offset, pick.marker_segments[2 * e + s]);
  }
  if (pick.npoints == 2) zscale_segment(instance, globalview, offset, pick.segment);

  // Area and region points are rescaled only at status 2; at any other status they keep their old
  // display values.
  if (d.area.status == 2) {
    for (gridscope_point &p : d.area.endpoints) gridscope_zscalepoint(instance, globalview, offset, &p);
    zscale_segment(instance, globalview, offset, d.area.segment);
    for (gridscope_linesegment &segment : d.area.segments) {
      for (gridscope_point &p : segment.endpoints) gridscope_zscalepoint(instance, globalview, offset, &p);
      zscale_segment(instance, globalview, offset, segment);
    }
  }
  if (d.region.status == 2) {
    for (int c = 0; c < 4; c++) {
      gridscope_zscalepoint(instance, globalview, offset, &d.region.corner_points[c]);
      zscale_segment(instance, globalview, offset, d.region.segments[c]);
    }
  }

  // The shared overlays serve all views, so this pass fills only the slots of this instance; the
  // other views need a call of their own.
  gridscope_shared &shared = gridscope_shared_record;
  gridscope_navpickw &navpick = shared.navpick;
  for (int e = 0; e < 2; e++) {
    if (navpick.nselected == 0 || (e == 1 && navpick.nselected != 2)) break;
    gridscope_zscalepointw(instance, globalview, offset, &navpick.endpoints[e]);
    for (int m = 0; m < 4; m++) gridscope_zscalepointw(instance, globalview, offset, &navpick.marker_points[4 * e + m]);
    for (int s = 0; s < 2; s++) zscale_segmentw(instance, globalview, offset, navpick.marker_segments[2 * e + s]);
  }
  for (int i = 0; shared.sites != nullptr && i < shared.nsite; i++)
    gridscope_zscalepointw(instance, globalview, offset, &shared.sites[i].point);
  for (int i = 0; shared.routes != nullptr && i < shared.nroute; i++) {
    gridscope_route &route = shared.routes[i];
    for (int p = 0; route.points != nullptr && p < route.npoints; p++)
      gridscope_zscalepointw(instance, globalview, offset, &route.points[p]);
    // A route of n points has n - 1 segments; with no points or a single one the loop does not
    // run.
    for (int s = 0; route.segments != nullptr && s < route.npoints - 1; s++)
      zscale_segmentw(instance, globalview, offset, route.segments[s]);
  }
  for (int i = 0; shared.navs != nullptr && i < shared.nnav; i++)
    gsc_nav_zscale(instance, globalview, offset, shared.navs[i]);
  for (int i = 0; shared.vectors != nullptr && i < shared.nvector; i++) {
    gridscope_vector &vector = shared.vectors[i];
    for (int p = 0; vector.vectorpts != nullptr && p < vector.npoints; p++)
      gridscope_zscalepointw(instance, globalview, offset, &vector.vectorpts[p].point);
    for (int s = 0; vector.segments != nullptr && s < vector.npoints - 1; s++)
      zscale_segmentw(instance, globalview, offset, vector.segments[s]);
  }

  // The three contour fields are zeroed only while plot_complete is 0; otherwise they stay as they
  // are.
  if (view.plot_complete == 0) view.contourlorez = view.contourhirez = view.contourfullrez = 0;
  return QZ_SUCCESS;
}

// Carries a point changed in one view to the other active views. The way leads through xlon and
// ylat, so these must be current before the call; the view named by instance is left alone.
int gridscope_updatepointw(size_t instance, gridscope_pointw *point) {
  int status = QZ_SUCCESS;
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    if (v == instance || gridscope_views[v].data.active == 0) continue;
    gridscope_projectll2xygrid(v, point->xlon, point->ylat, &point->xgrid[v], &point->ygrid[v]);
    status = gridscope_projectll2display(v, point->xlon, point->ylat, point->zdata, &point->xdisplay[v],
                                         &point->ydisplay[v], &point->zdisplay[v]);
  }
  // The status is that of the last view converted, or success when no other view is active.
  return status;
}

// Updates the points along the segment and returns success whatever the single updates report.
int gridscope_updatesegmentw(size_t instance, gridscope_linesegmentw *segment) {
  for (int k = 0; segment->lspoints != nullptr && k < segment->nls; k++)
    gridscope_updatepointw(instance, &segment->lspoints[k]);
  return QZ_SUCCESS;
}
