// Grid and display projections of a view: the projection pass, the
// conversions between grid, longitude/latitude and display coordinates,
// the cell lookup, slope derivatives and distances.
#include <X11/Intrinsic.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <cstdio>
#include <cstring>

#include "gridscope/gridscope_grid.h"
#include "gridscope_internal.hpp"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Places a view's grid and the shared objects in display coordinates, and converts between grid,
// longitude/latitude and display positions. gridscope_projectdata must run first: it makes the
// projection handles and sets the origin and scale that the conversions read from the view, then
// fills the display position and slopes of each node. Most conversions pass through longitude and
// latitude; only a grid and display with the same projection (mode 2) take a direct path. Among
// the modes, 0 is geographic, 1 uses a projection of its own and, for the display, 3 is the
// sphere. A node holds data when its value differs from primary_nodatavalue.
bool holds_data(const gridscope_data &d, int k) {
  return d.primary_data[k] != d.primary_nodatavalue;
}

// Leaves the handle null and the flag 0 in either case, so it can be called again, or for a
// projection that was never made.
void free_projection(void *&handle, int &flag) {
  if (flag != 0 && handle != nullptr) {
    int error = QZ_ERROR_NONE;
    qz_proj_free(gsc.verbose, &handle, &error);
  }
  handle = nullptr;
  flag = 0;
}

// A projection that cannot be made is reported; the caller gives up the pass.
bool init_projection(const char *id, void *&handle, int &flag) {
  int error = QZ_ERROR_NONE;
  if (qz_proj_init(gsc.verbose, id, &handle, &error) != QZ_SUCCESS) {
    const char *message = nullptr;
    qz_error(gsc.verbose, error, &message);
    std::fprintf(stderr, "\nSONARCORE Error initializing projection:\n%s\n", message != nullptr ? message : "");
    // Cleared so that a later free_projection passes over a handle that was never completed.
    handle = nullptr;
    flag = 0;
    return false;
  }
  flag = 1;
  return true;
}

// Puts the display's zero at the middle of the grid. The z origin carries the exaggeration because
// z values are multiplied by it before the origin is taken off: with factor 2 and data from -4000
// to -1000 it is -5000, and a depth of -2500 lands on 0.
void set_origins(gridscope_view &view) {
  const gridscope_data &d = view.data;
  view.xorigin = 0.5 * (view.xmin + view.xmax);
  view.yorigin = 0.5 * (view.ymin + view.ymax);
  view.zorigin = d.exageration * 0.5 * (d.primary_min + d.primary_max);
}

// A point keeps one longitude and latitude but a separate grid and display position for each view,
// so only the slots of this view are written.
void project_pointw(size_t instance, gridscope_pointw &p) {
  gridscope_projectfromlonlat(instance, p.xlon, p.ylat, p.zdata, &p.xgrid[instance], &p.ygrid[instance],
                              &p.xdisplay[instance], &p.ydisplay[instance], &p.zdisplay[instance]);
}

void project_segmentw(size_t instance, gridscope_linesegmentw &segment) {
  if (segment.lspoints == nullptr) return;
  for (int k = 0; k < segment.nls; k++) project_pointw(instance, segment.lspoints[k]);
}

}  // namespace

int do_gridscope_xevents() {
  // Without an application context there is no event queue to serve.
  if (gsc.app_context == nullptr) return 1;
  // X events first: the toolkit serves a due timer before them, and the
  // idle timer is due at every call once a column takes longer than its
  // interval, so input (a Dismiss) would wait for the end of the drawing.
  const XtInputMask pending = XtAppPending(gsc.app_context);
  // At most one event is handled per call, and only when something is pending, since
  // XtAppProcessEvent waits when there is nothing to process.
  if ((pending & XtIMXEvent) != 0)
    XtAppProcessEvent(gsc.app_context, XtIMXEvent);
  else if ((pending & XtIMAll) != 0)
    XtAppProcessEvent(gsc.app_context, XtIMAll);
  return 1;
}

// Leaves the modes and view.projected as they are; the next gridscope_projectdata makes the
// handles again.
void gsc_free_projections(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  free_projection(view.primary_pjptr, view.primary_pj_init);
  free_projection(view.secondary_pjptr, view.secondary_pj_init);
  free_projection(view.display_pjptr, view.display_pj_init);
}

// Tells a loop over columns whether to end. The mark is taken before the loop, and a view that has
// gone or grids that have been replaced since then no longer match it. After true the caller must
// not go on using the grid arrays without checking the mark again.
bool gsc_loop_stop(gridscope_view &view, const gsc_view_mark &mark, int column) {
  const auto stop = [&] { return gsc_view_gone(view, mark) || gsc_grids_replaced(view, mark) || view.plot_complete != 0; };
  if (stop()) return true;
  // Events are served at columns 0, 5, 10 and so on. Their callbacks can close the view or load
  // another grid, hence the second check straight after.
  if (view.plot_events_allowed != 0 && column % 5 == 0) {
    do_gridscope_xevents();
    if (stop()) return true;
  }
  return false;
}

extern "C" int gridscope_projectdata(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // Taken before any event can run, so that each later check compares against the view and grids
  // this pass began with.
  const gsc_view_mark mark = gsc_mark(view);

  // The projection ids may have changed since the last pass, so the old handles are dropped and
  // made again from the present ids.
  free_projection(view.primary_pjptr, view.primary_pj_init);
  free_projection(view.secondary_pjptr, view.secondary_pj_init);
  free_projection(view.display_pjptr, view.display_pj_init);
  // Mode 2 is the result of an earlier pass and not a setting. It goes back to 1 so that the ids
  // are compared afresh; a display projection changed since then would otherwise still be taken as
  // the grid's own.
  for (int *mode : {&d.primary_grid_projection_mode, &d.secondary_grid_projection_mode, &d.display_projection_mode})
    if (*mode == 2) *mode = 1;

  bool ok = true;
  bool placed = true;  // the grid's corners have a place in the display
  // With the same projection on both sides, grid coordinates serve as display coordinates and no
  // node has to go through longitude and latitude.
  if (d.primary_grid_projection_mode == 1 && d.display_projection_mode == 1 &&
      std::strcmp(d.primary_grid_projection_id, d.display_projection_id) == 0) {
    d.primary_grid_projection_mode = 2;
    d.display_projection_mode = 2;
    view.xmin = d.primary_xmin;
    view.xmax = d.primary_xmax;
    view.ymin = d.primary_ymin;
    view.ymax = d.primary_ymax;
    set_origins(view);
    // The handles are still needed in this case, for conversions that ask for longitude and
    // latitude.
    ok = init_projection(d.primary_grid_projection_id, view.primary_pjptr, view.primary_pj_init) &&
         init_projection(d.display_projection_id, view.display_pjptr, view.display_pj_init);
  } else {
    // The limits of a geographic grid are already longitude and latitude, so they stand unless the
    // grid has a projection to undo.
    double lonmin = d.primary_xmin;
    double latmin = d.primary_ymin;
    double lonmax = d.primary_xmax;
    double latmax = d.primary_ymax;
    int error = QZ_ERROR_NONE;
    if (d.primary_grid_projection_mode == 1) {
      ok = init_projection(d.primary_grid_projection_id, view.primary_pjptr, view.primary_pj_init);
      if (ok) {
        // The extent is taken from two opposite corners only, the lower left and the upper right.
        placed = qz_proj_inverse(gsc.verbose, view.primary_pjptr, d.primary_xmin, d.primary_ymin, &lonmin, &latmin,
                                 &error) == QZ_SUCCESS &&
                 qz_proj_inverse(gsc.verbose, view.primary_pjptr, d.primary_xmax, d.primary_ymax, &lonmax, &latmax,
                                 &error) == QZ_SUCCESS;
      }
    }
    if (ok && d.display_projection_mode == 1) {
      ok = init_projection(d.display_projection_id, view.display_pjptr, view.display_pj_init);
      if (ok) {
        // A corner the projection refuses would leave the extent of an earlier grid.
        placed = placed &&
                 qz_proj_forward(gsc.verbose, view.display_pjptr, lonmin, latmin, &view.xmin, &view.ymin, &error) ==
                     QZ_SUCCESS &&
                 qz_proj_forward(gsc.verbose, view.display_pjptr, lonmax, latmax, &view.xmax, &view.ymax, &error) ==
                     QZ_SUCCESS;
        set_origins(view);
      }
    } else if (ok && d.display_projection_mode == 0) {
      // The scale factors are taken at the grid's middle latitude and then used for the whole
      // grid. Degrees are divided by them: with a factor of 0.00001, a width of 2 degrees becomes
      // 200000.
      qz_coor_scale(gsc.verbose, 0.5 * (latmin + latmax), &view.mtodeglon, &view.mtodeglat);
      view.xmin = lonmin / view.mtodeglon;
      view.xmax = lonmax / view.mtodeglon;
      view.ymin = latmin / view.mtodeglat;
      view.ymax = latmax / view.mtodeglat;
      set_origins(view);
    } else if (ok && d.display_projection_mode == 3) {
      const double lonc = 0.5 * (lonmin + lonmax);
      const double latc = 0.5 * (latmin + latmax);
      // A grid this wide or tall is shown on the whole sphere, centred on the sphere's own centre:
      // one over -180..180 comes here, while one of 10 by 10 degrees gets a local frame around its
      // middle.
      if (lonmax - lonmin >= 180.0 || latmax - latmin >= 90.0) {
        gridscope_sphere_setup(instance, 1, lonc, latc);
        view.xmin = view.ymin = -GSC_RADIUS;
        view.xmax = view.ymax = GSC_RADIUS;
        view.sphere_refx = view.sphere_refy = view.sphere_refz = 0.0;
        view.xorigin = view.yorigin = view.zorigin = 0.0;
      } else {
        gridscope_sphere_setup(instance, 0, lonc, latc);
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        gridscope_sphere_forward(instance, lonmin, latmin, &x, &y, &z);
        // The reference is taken off here because gridscope_projectll2display takes it off each
        // point; extent and points must be in the same frame.
        view.xmin = x - view.sphere_refx;
        view.ymin = y - view.sphere_refy;
        gridscope_sphere_forward(instance, lonmax, latmax, &x, &y, &z);
        view.xmax = x - view.sphere_refx;
        view.ymax = y - view.sphere_refy;
        gridscope_sphere_forward(instance, lonc, latc, &x, &y, &z);
        view.xorigin = x - view.sphere_refx;
        view.yorigin = y - view.sphere_refy;
        // At the middle depth, h in gridscope_projectll2display equals that depth. So where z at
        // the grid's centre is GSC_RADIUS, this origin brings the centre to display z 0.
        view.zorigin = 0.5 * (d.primary_min + d.primary_max) - view.sphere_refz + z;
      }
    }
  }
  // init_projection has already printed the reason. The secondary projection is not made until
  // later, so only two handles need to be given back.
  if (!ok) {
    free_projection(view.primary_pjptr, view.primary_pj_init);
    free_projection(view.display_pjptr, view.display_pj_init);
    view.projected = 0;
    return QZ_FAILURE;
  }

  // Here the projections themselves were made, so nothing has been reported yet and this branch
  // prints its own message.
  if (!placed) {
    std::fprintf(stderr, "\nUnable to project the grid: the projection cannot place its corners\n");
    free_projection(view.primary_pjptr, view.primary_pj_init);
    free_projection(view.display_pjptr, view.display_pj_init);
    view.projected = 0;
    return QZ_FAILURE;
  }

  // A grid without extent would make the scale infinite.
  const double xextent = view.xmax - view.xmin;
  const double yextent = view.ymax - view.ymin;
  // Written as a negated comparison so that NaN is refused too, along with zero and negative
  // extents.
  if (!(xextent > 0.0) || !(yextent > 0.0) || !(view.aspect_ratio > 0.0f)) {
    std::fprintf(stderr, "\nUnable to project the grid: it has no extent in x or y\n");
    free_projection(view.primary_pjptr, view.primary_pj_init);
    free_projection(view.display_pjptr, view.display_pj_init);
    view.projected = 0;
    return QZ_FAILURE;
  }
  view.zoom2d = 1.0f;
  // The smaller of the two scales lets both sides fit. For an extent of 10000 by 20000 and aspect
  // ratio 0.75 they are 0.000525 and 0.00035; with 0.00035 the grid is 3.5 wide and 7 high. It
  // must be set before the nodes are projected, since each conversion multiplies by it.
  view.scale = std::min(5.25 / xextent, 5.25 / view.aspect_ratio / yextent);

  // The secondary projection is made only when such a grid is loaded and has a projection. If it
  // fails, the whole pass is given up, including the two handles already made.
  if (d.secondary_nxy > 0 && d.secondary_grid_projection_mode == 1 &&
      !init_projection(d.secondary_grid_projection_id, view.secondary_pjptr, view.secondary_pj_init)) {
    free_projection(view.primary_pjptr, view.primary_pj_init);
    free_projection(view.display_pjptr, view.display_pj_init);
    view.projected = 0;
    return QZ_FAILURE;
  }

  if (d.primary_data != nullptr) {
    for (int i = 0; i < d.primary_n_columns; i++) {
      for (int j = 0; j < d.primary_n_rows; j++) {
        // Nodes are stored column by column: with 100 rows, column 2 and row 5 give 205. The next
        // column is therefore primary_n_rows further on, and the next row 1.
        const int k = i * d.primary_n_rows + j;
        double xlon = 0.0;
        double ylat = 0.0;
        double xd = 0.0;
        double yd = 0.0;
        double zd = 0.0;
        // The 0 says that longitude and latitude are not wanted for themselves, which spares an
        // inverse projection per node when grid and display share theirs.
        gridscope_projectforward(instance, 0, d.primary_xmin + i * d.primary_dx, d.primary_ymin + j * d.primary_dy,
                                 d.primary_data[k], &xlon, &ylat, &xd, &yd, &zd);
        d.primary_x[k] = static_cast<float>(xd);
        d.primary_y[k] = static_cast<float>(yd);
        d.primary_z[k] = static_cast<float>(zd);
      }
      if (gsc_loop_stop(view, mark, i)) break;
    }
    // A second pass, because a slope needs the projected position of the following column as well.
    for (int i = 0; i < d.primary_n_columns; i++) {
      for (int j = 0; j < d.primary_n_rows; j++) gridscope_derivative(instance, i, j);
      if (gsc_loop_stop(view, mark, i)) break;
    }
  }
  // The grid set meanwhile is projected by the drawing its setting asks for.
  if (gsc_view_gone(view, mark) || gsc_grids_replaced(view, mark)) return QZ_SUCCESS;
  gridscope_zscaleclear(instance);
  gridscope_zscale(instance);
  // A drawing ended early by plot_complete may have left nodes without a position, so the view
  // does not count as projected.
  if (view.plot_complete == 0) view.projected = 1;
  return QZ_SUCCESS;
}

namespace {

// A longitude taken to the side of 180 (or -180) that a geographic grid
// reaching past it lies on.
double to_grid_side(const gridscope_data &d, double xlon) {
  // A grid over -190..-170 has the place 175 at -185, which this gives. Longitudes already on the
  // right side, and 0, stay unchanged.
  if (d.primary_xmin < -180.0 && xlon > 0.0) xlon -= 360.0;
  if (d.primary_xmax > 180.0 && xlon < 0.0) xlon += 360.0;
  return xlon;
}

}  // namespace

// In a mode other than 0, 1 or 2 the outputs keep their former values, and a failed inverse is not
// passed on in the return value. Callers that need a defined result set the outputs beforehand.
extern "C" int gridscope_projectgrid2ll(size_t instance, double xgrid, double ygrid, double *xlon, double *ylat) {
  const gridscope_view &view = gridscope_views[instance];
  const int mode = view.data.primary_grid_projection_mode;
  if (mode == 1 || mode == 2) {
    int error = QZ_ERROR_NONE;
    qz_proj_inverse(gsc.verbose, view.primary_pjptr, xgrid, ygrid, xlon, ylat, &error);
  } else if (mode == 0) {
    *xlon = xgrid;
    *ylat = ygrid;
  }
  return QZ_SUCCESS;
}

extern "C" int gridscope_projectll2xygrid(size_t instance, double xlon, double ylat, double *xgrid, double *ygrid) {
  const gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  const int mode = d.primary_grid_projection_mode;
  if (mode == 1 || mode == 2) {
    int error = QZ_ERROR_NONE;
    // A position the projection cannot take (past a pole, of no number) has
    // no place, not the projection's origin.
    if (qz_proj_forward(gsc.verbose, view.primary_pjptr, xlon, ylat, xgrid, ygrid, &error) != QZ_SUCCESS)
      *xgrid = *ygrid = std::numeric_limits<double>::quiet_NaN();
    // Success is returned for such a position too. The NaN fails the range check in
    // gridscope_getzdata, so a lookup there reports nothing found.
    return QZ_SUCCESS;
  }
  if (mode == 0) xlon = to_grid_side(d, xlon);
  *xgrid = xlon;
  *ygrid = ylat;
  return QZ_SUCCESS;
}

// Turns a position into plain x, y and z by the display's mode, then applies origin and scale in
// the same way for all modes. gridscope_projectdisplay2ll undoes these steps and has to change
// along with it.
extern "C" int gridscope_projectll2display(size_t instance, double xlon, double ylat, double zdata, double *xdisplay,
                                           double *ydisplay, double *zdisplay) {
  const gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  const int mode = d.display_projection_mode;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  if (mode == 1 || mode == 2) {
    int error = QZ_ERROR_NONE;
    // NaN keeps a refused point from being drawn at the origin; z is still worked out from the
    // data.
    if (qz_proj_forward(gsc.verbose, view.display_pjptr, xlon, ylat, &x, &y, &error) != QZ_SUCCESS)
      x = y = std::numeric_limits<double>::quiet_NaN();
    z = zdata * d.exageration;
  } else if (mode == 0) {
    // On the side of the meridian the geographic grid is drawn on, as its
    // own cells are: a grid over 170..190 shows -175 at 185.
    if (d.primary_grid_projection_mode == 0) xlon = to_grid_side(d, xlon);
    x = xlon / view.mtodeglon;
    y = ylat / view.mtodeglat;
    z = zdata * d.exageration;
  } else {
    gridscope_sphere_forward(instance, xlon, ylat, &x, &y, &z);
    const double zmid = 0.5 * (d.primary_min + d.primary_max);
    // On the sphere the exaggeration acts around the middle of the data range and not around zero.
    // For data from -4000 to -2000 and factor 2, a depth of -2000 gives 1000 * 2 - 3000 = -1000,
    // while -3000 stays put.
    const double h = (zdata - zmid) * d.exageration + zmid;
    // Adding h * x / GSC_RADIUS to each coordinate stretches the position by 1 + h / GSC_RADIUS,
    // which moves the point along its own radius.
    x = x + h * x / GSC_RADIUS - view.sphere_refx;
    y = y + h * y / GSC_RADIUS - view.sphere_refy;
    z = z + h * z / GSC_RADIUS - view.sphere_refz;
  }
  *xdisplay = (x - view.xorigin) * view.scale;
  *ydisplay = (y - view.yorigin) * view.scale;
  *zdisplay = (z - view.zorigin) * view.scale;
  return QZ_SUCCESS;
}

extern "C" int gridscope_projectforward(size_t instance, int needlonlat, double xgrid, double ygrid, double zdata,
                                        double *xlon, double *ylat, double *xdisplay, double *ydisplay,
                                        double *zdisplay) {
  // In mode 2 with needlonlat 0, xlon and ylat are not written. Otherwise they are filled, because
  // the display position is then derived from them or the caller has asked for them.
  const gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  if (needlonlat != 0 || d.primary_grid_projection_mode != 2)
    gridscope_projectgrid2ll(instance, xgrid, ygrid, xlon, ylat);
  // Grid and display coordinates are the same here, so shifting and scaling is enough: with origin
  // 505000 and scale 0.000525, x 500000 goes to -2.625.
  if (d.primary_grid_projection_mode == 2) {
    *xdisplay = (xgrid - view.xorigin) * view.scale;
    *ydisplay = (ygrid - view.yorigin) * view.scale;
    *zdisplay = (zdata * d.exageration - view.zorigin) * view.scale;
  } else {
    gridscope_projectll2display(instance, *xlon, *ylat, zdata, xdisplay, ydisplay, zdisplay);
  }
  return QZ_SUCCESS;
}

extern "C" int gridscope_projectdisplay2ll(size_t instance, double xdisplay, double ydisplay, double zdisplay,
                                           double *xlon, double *ylat) {
  const gridscope_view &view = gridscope_views[instance];
  const int mode = view.data.display_projection_mode;
  // Undoes the last step of the forward conversion: divide by the scale first, then add the
  // origin. With scale 0.000525 and origin 505000, -2.625 goes back to 500000.
  const double x = xdisplay / view.scale + view.xorigin;
  const double y = ydisplay / view.scale + view.yorigin;
  if (mode == 1 || mode == 2) {
    int error = QZ_ERROR_NONE;
    qz_proj_inverse(gsc.verbose, view.display_pjptr, x, y, xlon, ylat, &error);
  } else if (mode == 0) {
    *xlon = x * view.mtodeglon;
    *ylat = y * view.mtodeglat;
  } else if (mode == 3) {
    // Only the sphere uses zdisplay. The reference taken off in the forward conversion is added
    // back, so that the inverse gets coordinates in the frame gridscope_sphere_forward works in.
    gridscope_sphere_inverse(instance, x + view.sphere_refx, y + view.sphere_refy,
                             zdisplay / view.scale + view.zorigin + view.sphere_refz, xlon, ylat);
  }
  return QZ_SUCCESS;
}

extern "C" int gridscope_projectinverse(size_t instance, int needlonlat, double xdisplay, double ydisplay,
                                        double zdisplay, double *xlon, double *ylat, double *xgrid, double *ygrid) {
  // The grid position comes straight from the display in mode 2, and xlon and ylat are then
  // written only on request. In other modes the way leads through longitude and latitude, so both
  // are written whatever needlonlat says.
  const gridscope_view &view = gridscope_views[instance];
  if (view.data.primary_grid_projection_mode == 2) {
    *xgrid = xdisplay / view.scale + view.xorigin;
    *ygrid = ydisplay / view.scale + view.yorigin;
    if (needlonlat != 0) gridscope_projectdisplay2ll(instance, xdisplay, ydisplay, zdisplay, xlon, ylat);
  } else {
    gridscope_projectdisplay2ll(instance, xdisplay, ydisplay, zdisplay, xlon, ylat);
    gridscope_projectll2xygrid(instance, *xlon, *ylat, xgrid, ygrid);
  }
  return QZ_SUCCESS;
}

extern "C" int gridscope_projectfromlonlat(size_t instance, double xlon, double ylat, double zdata, double *xgrid,
                                           double *ygrid, double *xdisplay, double *ydisplay, double *zdisplay) {
  // Grid and display positions are each derived from the longitude and latitude, so a position the
  // grid's projection refuses can still have a place in the display.
  gridscope_projectll2xygrid(instance, xlon, ylat, xgrid, ygrid);
  gridscope_projectll2display(instance, xlon, ylat, zdata, xdisplay, ydisplay, zdisplay);
  return QZ_SUCCESS;
}

// Gives the plain mean of the nodes with data among the four corners of the cell, without
// weighting by distance. Found stays 0, and zdata 0, outside the grid or where all four are empty.
extern "C" int gridscope_getzdata(size_t instance, double xgrid, double ygrid, int *found, double *zdata) {
  const gridscope_data &d = gridscope_views[instance].data;
  *found = 0;
  *zdata = 0.0;
  if (d.primary_data == nullptr) return QZ_SUCCESS;
  // Range-checked before truncation toward zero: (-1, 0) falls into cell 0.
  const double ti = (xgrid - d.primary_xmin) / d.primary_dx;
  const double tj = (ygrid - d.primary_ymin) / d.primary_dy;
  // The upper limit keeps i + 1 and j + 1 inside the grid: with 10 columns, 8.9 uses columns 8 and
  // 9, while 9.0 is refused. NaN fails the comparison too and is refused.
  if (!(ti > -1.0 && ti < d.primary_n_columns - 1) || !(tj > -1.0 && tj < d.primary_n_rows - 1)) return QZ_SUCCESS;
  const int i = static_cast<int>(ti);
  const int j = static_cast<int>(tj);
  double sum = 0.0;
  int n = 0;
  for (const int k : {i * d.primary_n_rows + j, (i + 1) * d.primary_n_rows + j, i * d.primary_n_rows + j + 1,
                      (i + 1) * d.primary_n_rows + j + 1}) {
    // Empty corners are left out of both sum and count: -100, -110, -120 and one empty node give
    // -110.
    if (holds_data(d, k)) {
      sum += d.primary_data[k];
      n++;
    }
  }
  if (n > 0) {
    *found = 1;
    *zdata = sum / n;
  }
  return QZ_SUCCESS;
}

extern "C" int gridscope_projectll2xyzgrid(size_t instance, double xlon, double ylat, double *xgrid, double *ygrid,
                                           double *zdata) {
  // The grid position is written in any case. The return value is failure when the cell has no
  // data, and zdata is then 0.
  gridscope_projectll2xygrid(instance, xlon, ylat, xgrid, ygrid);
  int found = 0;
  gridscope_getzdata(instance, *xgrid, *ygrid, &found, zdata);
  return found != 0 ? QZ_SUCCESS : QZ_FAILURE;
}

namespace {

// The pair of nodes for a difference along one axis, or false.
bool derivative_pair(const gridscope_data &d, int k, int index, int count, int step, int &a, int &b) {
  // A difference takes two nodes. Here index and count refer to the axis in question, and step is
  // the distance in the arrays between neighbours on it: primary_n_rows across columns, 1 along a
  // column.
  if (count < 2) return false;
  const int before = k - step;
  const int after = k + step;
  // The ends come first, because there a neighbour lies outside the axis: for row 0, k - 1 is the
  // last row of the previous column or lies before the array.
  if (index == 0) {
    a = k;
    b = after;
  } else if (index == count - 1) {
    a = before;
    b = k;
  } else if (holds_data(d, before) && holds_data(d, after)) {
    a = before;
    b = after;
  } else if (holds_data(d, before) && holds_data(d, k)) {
    a = before;
    b = k;
  } else {
    a = k;
    b = after;
  }
  // The ends and the last case choose their pair without looking at the data, so both nodes are
  // tested here before the pair is accepted.
  return holds_data(d, a) && holds_data(d, b);
}

}  // namespace

// Works out the slope of the data at one node along both axes from the display positions, so these
// must already be there for the node and its neighbours. A slope without a usable pair is stored
// as 0.
int gridscope_derivative(size_t instance, int i, int j) {
  const gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = gridscope_views[instance].data;
  if (d.primary_data == nullptr || i < 0 || i >= d.primary_n_columns || j < 0 || j >= d.primary_n_rows)
    return QZ_SUCCESS;
  const int k = i * d.primary_n_rows + j;
  int a = 0;
  int b = 0;
  float dxdz = 0.0f;
  float dydz = 0.0f;
  if (derivative_pair(d, k, i, d.primary_n_columns, d.primary_n_rows, a, b)) {
    // The positions are already in display units, so the data difference is multiplied by the
    // scale to match: a rise of 10 at scale 0.001 over a dx of 0.05 gives 0.2. The exaggeration is
    // not included.
    const double dx = static_cast<double>(d.primary_x[b]) - d.primary_x[a];
    if (dx != 0.0) dxdz = static_cast<float>((d.primary_data[b] - d.primary_data[a]) * view.scale / dx);
  }
  if (derivative_pair(d, k, j, d.primary_n_rows, 1, a, b)) {
    const double dy = static_cast<double>(d.primary_y[b]) - d.primary_y[a];
    if (dy != 0.0) dydz = static_cast<float>((d.primary_data[b] - d.primary_data[a]) * view.scale / dy);
  }
  d.primary_dxdz[k] = dxdz;
  d.primary_dydz[k] = dydz;
  return QZ_SUCCESS;
}

// Gives the lateral distance, the distance with the height difference included, and the slope
// between two points. On a flat display, 300 apart with a rise of 400 gives 300, 500 and a slope
// of about 1.33; a drop makes the slope negative, and points with no lateral distance get slope 0.
extern "C" int gridscope_projectdistance(size_t instance, double xlon1, double ylat1, double zdata1, double xlon2,
                                         double ylat2, double zdata2, double *distancelateral,
                                         double *distanceoverground, double *slope) {
  const gridscope_view &view = gridscope_views[instance];
  const int mode = view.data.display_projection_mode;
  const double dz = zdata2 - zdata1;
  if (mode == 1 || mode == 2 || mode == 0) {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 0.0;
    double y2 = 0.0;
    if (mode == 0) {
      x1 = xlon1 / view.mtodeglon;
      y1 = ylat1 / view.mtodeglat;
      x2 = xlon2 / view.mtodeglon;
      y2 = ylat2 / view.mtodeglat;
    } else {
      int error = QZ_ERROR_NONE;
      qz_proj_forward(gsc.verbose, view.display_pjptr, xlon1, ylat1, &x1, &y1, &error);
      qz_proj_forward(gsc.verbose, view.display_pjptr, xlon2, ylat2, &x2, &y2, &error);
    }
    *distancelateral = std::hypot(x2 - x1, y2 - y1);
    *distanceoverground = std::hypot(*distancelateral, dz);
  } else if (mode == 3) {
    double bearing = 0.0;
    // On the sphere the lateral distance follows the great circle, while the distance over ground
    // below is the straight line between the two points.
    gridscope_greatcircle_distbearing(instance, xlon1, ylat1, xlon2, ylat2, &bearing, distancelateral);
    double v1[3];
    double v2[3];
    gridscope_sphere_forward(instance, xlon1, ylat1, &v1[0], &v1[1], &v1[2]);
    gridscope_sphere_forward(instance, xlon2, ylat2, &v2[0], &v2[1], &v2[2]);
    // The factor moves each point along its radius to its own height, without exaggeration, before
    // the difference is taken.
    const double f1 = 1.0 + zdata1 / GSC_RADIUS;
    const double f2 = 1.0 + zdata2 / GSC_RADIUS;
    double sum = 0.0;
    for (int c = 0; c < 3; c++) sum += (v2[c] * f2 - v1[c] * f1) * (v2[c] * f2 - v1[c] * f1);
    *distanceoverground = std::sqrt(sum);
  } else {
    // In an unknown mode none of the three outputs is written.
    return QZ_SUCCESS;
  }
  *slope = *distancelateral > 0.0 ? dz / *distancelateral : 0.0;
  return QZ_SUCCESS;
}

int gridscope_projectglobaldata(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  // Without a finished projection pass there is no origin or scale for this view. all_projected is
  // then left as it was.
  if (view.projected == 0) return QZ_SUCCESS;
  gridscope_shared &shared = gridscope_shared_record;
  gridscope_navpickw &navpick = shared.navpick;
  for (int e = 0; e < 2; e++) {
    // With one point selected only the first endpoint is projected, with two both are, and with
    // none neither is.
    if (navpick.nselected == 0 || (e == 1 && navpick.nselected != 2)) break;
    project_pointw(instance, navpick.endpoints[e]);
    // Each endpoint owns four marker points and two segments in a row: the second one has points 4
    // to 7 and segments 2 and 3.
    for (int m = 0; m < 4; m++) project_pointw(instance, navpick.marker_points[4 * e + m]);
    for (int s = 0; s < 2; s++) project_segmentw(instance, navpick.marker_segments[2 * e + s]);
  }
  // The pointer is tested along with the count in these loops, so a list that has not been
  // allocated is passed over.
  for (int i = 0; shared.sites != nullptr && i < shared.nsite; i++) project_pointw(instance, shared.sites[i].point);
  for (int i = 0; shared.routes != nullptr && i < shared.nroute; i++) {
    gridscope_route &route = shared.routes[i];
    for (int p = 0; route.points != nullptr && p < route.npoints; p++) project_pointw(instance, route.points[p]);
    // Segments join neighbouring points, so there is one fewer: 5 points have 4 segments, and a
    // route of one point has none.
    for (int s = 0; route.segments != nullptr && s < route.npoints - 1; s++)
      project_segmentw(instance, route.segments[s]);
  }
  for (int i = 0; shared.navs != nullptr && i < shared.nnav; i++) gsc_nav_project(instance, shared.navs[i]);
  for (int i = 0; shared.vectors != nullptr && i < shared.nvector; i++) {
    gridscope_vector &vector = shared.vectors[i];
    for (int p = 0; vector.vectorpts != nullptr && p < vector.npoints; p++)
      project_pointw(instance, vector.vectorpts[p].point);
    for (int s = 0; vector.segments != nullptr && s < vector.npoints - 1; s++)
      project_segmentw(instance, vector.segments[s]);
  }
  // Set only after all the shared lists have been gone through for this view.
  view.all_projected = 1;
  return QZ_SUCCESS;
}
