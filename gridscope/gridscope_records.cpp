// The ten view records, the shared overlay record, their resets and accessors.
#include <cstdio>
#include <cstring>

#include "gridscope_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

// Holds the viewer's state in global records, gives them their start values, frees what they own
// and hands out their addresses. A reset writes over whatever is there, pointers included, and
// frees nothing, so the matching release has to run first while a record still owns memory.
// gsc_release_view_picks does that for a view's pick and profile points, gridscope_release_shared
// for the sites, routes, navs and vectors. The two accessors return pointers into the same records
// that the resets write, so a caller sees a reset through a pointer it already holds.
gridscope_view gridscope_views[GRIDSCOPE_NVIEWS];
gridscope_shared gridscope_shared_record;
gridscope_module gsc;
int gsc_lonlat_style = 1;

// Other programs read and write the shared record by address.
static_assert(sizeof(gridscope_pointw) == 424);
// Two 424-byte points make 848 bytes; the two counts and the pointer that link_segment sets add 16
// more, which gives 864.
static_assert(sizeof(gridscope_linesegmentw) == 864);
static_assert(offsetof(gridscope_navpickw, endpoints) == 8);
// The two end points start at 8 and take 848 bytes, hence 856. The eight marker points that follow
// take 3392, which puts segment at 4248.
static_assert(offsetof(gridscope_navpickw, marker_points) == 856);
static_assert(offsetof(gridscope_navpickw, segment) == 4248);
static_assert(offsetof(gridscope_navpickw, marker_segments) == 5112);
// Four marker segments of 864 bytes start at 5112 and end at 8568, which is also where site_mode
// begins in the shared record. Growing a point or a segment therefore moves every later field of
// that record.
static_assert(sizeof(gridscope_navpickw) == 8568);
static_assert(offsetof(gridscope_shared, site_mode) == 8568);
static_assert(offsetof(gridscope_shared, nsite) == 8572);
static_assert(offsetof(gridscope_shared, nsite_alloc) == 8576);
static_assert(offsetof(gridscope_shared, site_selected) == 8580);
static_assert(offsetof(gridscope_shared, sites) == 8584);
static_assert(offsetof(gridscope_shared, route_mode) == 8592);
static_assert(offsetof(gridscope_shared, route_selected) == 8604);
static_assert(offsetof(gridscope_shared, route_point_selected) == 8608);
// route_point_selected ends at 8612, and an 8-byte pointer needs an address divisible by 8, so
// four bytes of padding come before routes. The same happens before navs and vectors. A new int
// put into such a gap would leave the other offsets alone, while one put elsewhere would shift
// them.
static_assert(offsetof(gridscope_shared, routes) == 8616);
static_assert(offsetof(gridscope_shared, nav_mode) == 8624);
static_assert(offsetof(gridscope_shared, nav_selected) == 8636);
static_assert(offsetof(gridscope_shared, nav_point_selected) == 8644);
static_assert(offsetof(gridscope_shared, nav_selected_pair) == 8652);
static_assert(offsetof(gridscope_shared, navs) == 8664);
static_assert(offsetof(gridscope_shared, vector_mode) == 8672);
static_assert(offsetof(gridscope_shared, vector_point_selected) == 8688);
static_assert(offsetof(gridscope_shared, vectors) == 8696);
static_assert(sizeof(gridscope_shared) == 8704);
static_assert(offsetof(gridscope_route, name) == 12);
static_assert(offsetof(gridscope_nav, name) == 8);

// Taking the field as a reference to an array keeps its length in the type, so sizeof gives the
// whole field and not the size of a pointer. A null text becomes an empty string.
void gsc_copy_text(char (&field)[GRIDSCOPE_TEXT_LENGTH], const char *text) {
  if (text == nullptr) {
    field[0] = '\0';
    return;
  }
  // snprintf cuts a text that is too long and still writes the terminator. Passing the text
  // through "%s" keeps a percent sign in it from being read as a format.
  std::snprintf(field, sizeof field, "%s", text);
}

namespace {

// A template because the views use gridscope_linesegment and the shared record
// gridscope_linesegmentw. Only the first argument decides Segment; the types of a and b follow
// from it.
template <typename Segment>
void link_segment(Segment &segment, const decltype(segment.endpoints[0]) &a, const decltype(segment.endpoints[0]) &b) {
  // The end points are copied, not referenced, so a later change to a corner or marker does not
  // reach the segment until it is copied again.
  segment.endpoints[0] = a;
  segment.endpoints[1] = b;
  segment.nls = 0;
  segment.nls_alloc = 0;
  // The old pointer is dropped without being freed. A segment that still owns points has to go
  // through a release before it comes here.
  segment.lspoints = nullptr;
}

// Takes the address of the owner's pointer, not the pointer itself. It is a void * because a T **
// does not convert to void ** without a cast. The error code stays local, so callers learn nothing
// of a failure.
void free_tracked(void *pptr) {
  int error = QZ_ERROR_NONE;
  qz_freed(gsc.verbose, QZ_SOURCE_FILE, __LINE__, static_cast<void **>(pptr), &error);
}

// Frees the points of each segment but not the array of segments. An owner on the heap has to free
// that array afterwards, since this loop still reads it.
void free_segments(gridscope_linesegmentw *segments, int n) {
  if (segments == nullptr) return;
  for (int k = 0; k < n; k++) free_tracked(&segments[k].lspoints);
}

void clear_bits(unsigned char *bits, int nxy) {
  // Eight marks share a byte, and the extra byte covers a remainder: 17 nodes give 17 / 8 + 1 = 3
  // bytes. With 16 nodes it is also 3, so the buffer must have room for nxy / 8 + 1 bytes, not
  // just for the rounded-up count.
  if (bits != nullptr && nxy > 0) std::memset(bits, 0, static_cast<size_t>(nxy) / 8 + 1);
}

}  // namespace

// Marks and progress go back to zero together. Without a mark buffer, or with no nodes, only the
// progress changes. The instance is used as an index unchecked, so the caller must pass one below
// GRIDSCOPE_NVIEWS.
void gsc_clear_zscale_marks(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  clear_bits(view.data.primary_stat_z, view.data.primary_nxy);
  view.zscale_progress = 0;
}

// The counterpart for the colour marks, with the same demand on the instance. It leaves the z
// marks alone, so colours can be marked as undone without touching them.
void gsc_clear_color_marks(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  clear_bits(view.data.primary_stat_color, view.data.primary_nxy);
  view.color_progress = 0;
}

int gridscope_reset_shared(int mode) {
  // Only a nonzero mode forgets the three list windows. With mode 0 their shown flags and widget
  // pointers survive while the overlay data below is reset all the same.
  if (mode != 0) {
    for (int k = 0; k < 3; k++) {
      gsc.list_shown[k] = 0;
      gsc.list_shell[k] = nullptr;
      gsc.list_main[k] = nullptr;
    }
  }
  gsc_lonlat_style = 1;

  gridscope_shared &shared = gridscope_shared_record;
  gridscope_navpickw &navpick = shared.navpick;
  // Has to come before the link_segment calls, which copy these points into the segments. In the
  // other order the segments would keep the old end points, and the memset would then wipe them
  // along with the counts.
  std::memset(&navpick, 0, sizeof navpick);
  link_segment(navpick.segment, navpick.endpoints[0], navpick.endpoints[1]);
  // Marker points go in pairs: segment k joins points 2k and 2k + 1, so segment 3 joins points 6
  // and 7.
  for (int k = 0; k < 4; k++)
    link_segment(navpick.marker_segments[k], navpick.marker_points[2 * k], navpick.marker_points[2 * k + 1]);

  shared.site_mode = 0;
  shared.nsite = 0;
  shared.nsite_alloc = 0;
  // Zero is a valid index, so -1 stands for nothing selected here and in the other selection
  // fields.
  shared.site_selected = -1;
  // The array is forgotten, not freed; gridscope_release_shared needs this pointer and the
  // allocated count, so it has to run before this point.
  shared.sites = nullptr;
  shared.route_mode = 0;
  shared.nroute = 0;
  shared.nroute_alloc = 0;
  shared.route_selected = -1;
  shared.route_point_selected = -1;
  shared.routes = nullptr;
  shared.nav_mode = 0;
  shared.nnav = 0;
  shared.nnav_alloc = 0;
  for (int k = 0; k < 2; k++) {
    shared.nav_selected[k] = -1;
    shared.nav_point_selected[k] = -1;
    shared.nav_selected_pair[k] = -1;
  }
  shared.navs = nullptr;
  shared.vector_mode = 0;
  shared.nvector = 0;
  shared.nvector_alloc = 0;
  shared.vector_selected = -1;
  shared.vector_point_selected = -1;
  shared.vectors = nullptr;
  return QZ_SUCCESS;
}

// Works from the inside out: the buffers inside each element go first, then the element's arrays,
// then the array of elements. Modes and selections keep their values; gridscope_reset_shared is
// what sets those back.
void gridscope_release_shared() {
  gridscope_shared &shared = gridscope_shared_record;
  free_tracked(&shared.sites);
  if (shared.routes != nullptr) {
    // Runs to the allocated count and not to nroute, because an entry past the ones in use can
    // still own buffers. This requires that every allocated entry holds either valid or null
    // pointers.
    for (int i = 0; i < shared.nroute_alloc; i++) {
      gridscope_route &route = shared.routes[i];
      // Must precede the release of route.segments below, because the draped points are reached
      // through that array.
      free_segments(route.segments, route.npoints_alloc);
      free_tracked(&route.waypoint);
      free_tracked(&route.distlateral);
      free_tracked(&route.distovertopo);
      free_tracked(&route.points);
      free_tracked(&route.segments);
    }
  }
  free_tracked(&shared.routes);
  if (shared.navs != nullptr) {
    // A nav's own buffers are left to gsc_nav_release, again for every allocated entry and before
    // the array itself goes.
    for (int i = 0; i < shared.nnav_alloc; i++) gsc_nav_release(shared.navs[i]);
  }
  free_tracked(&shared.navs);
  if (shared.vectors != nullptr) {
    for (int i = 0; i < shared.nvector_alloc; i++) {
      gridscope_vector &vector = shared.vectors[i];
      // The same order as for routes: the points of each segment first, then the segments array
      // that leads to them.
      free_segments(vector.segments, vector.npoints_alloc);
      free_tracked(&vector.vectorpts);
      free_tracked(&vector.segments);
    }
  }
  free_tracked(&shared.vectors);
  // These segments are stored inside the shared record itself, so only their points are freed and
  // no array release follows.
  free_segments(&shared.navpick.segment, 1);
  free_segments(shared.navpick.marker_segments, 4);
  // The counts are cleared last because the loops above depend on the allocated ones.
  shared.nsite = shared.nsite_alloc = 0;
  shared.nroute = shared.nroute_alloc = 0;
  shared.nnav = shared.nnav_alloc = 0;
  shared.nvector = shared.nvector_alloc = 0;
}

// Frees the draped points of the point, area and region picks and the profile's points. End
// points, corners and status stay, so a defined region or area can still be drawn, with straight
// sides.
void gsc_release_view_picks(size_t instance) {
  gridscope_data &d = gridscope_views[instance].data;
  auto release = [](gridscope_linesegment &segment) {
    free_tracked(&segment.lspoints);
    // draw_side takes the draped points only when nls is above 2, so a zero here sends it back to
    // the segment's end points.
    segment.nls = 0;
    segment.nls_alloc = 0;
  };
  release(d.pick.segment);
  for (gridscope_linesegment &s : d.pick.marker_segments) release(s);
  release(d.area.segment);
  for (gridscope_linesegment &s : d.area.segments) release(s);
  for (gridscope_linesegment &s : d.region.segments) release(s);
  free_tracked(&d.profile.points);
  d.profile.npoints = 0;
  d.profile.npoints_alloc = 0;
}

// Puts one view back to its start values. An instance out of range is ignored and still reported
// as success. Pick segments lose their point buffers without a free, so gsc_release_view_picks has
// to come first for a view that has been in use.
int gridscope_reset(size_t instance) {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &data = view.data;

  view.init = 0;
  // Counted up and not set to a fixed value, so a number noted before the reset differs from the
  // one after it.
  view.generation++;
  // Cleared callbacks are skipped by notify, so no pick reports to a listener until one is set
  // again.
  for (int k = 0; k < 7; k++) data.gridscope_pick_notify[k] = nullptr;
  data.gridscope_sensitivity_notify = nullptr;
  data.gridscope_colorchange_notify = nullptr;
  data.active = 0;

  gsc_copy_text(data.title, "QZ3DView - Surfaceviewer");
  data.xo = 0;
  data.yo = 0;
  data.width = 560;
  data.height = 500;
  data.lorez_dimension = 100;
  data.hirez_dimension = 500;
  data.lorez_navdecimate = 5;
  data.hirez_navdecimate = 1;
  data.display_mode = 0;
  data.mouse_mode = 0;
  data.grid_mode = 0;
  data.grid_contour_mode = 0;
  data.primary_histogram = 0;
  data.primaryslope_histogram = 0;
  data.secondary_histogram = 0;
  data.primary_colortable = 0;
  data.primary_colortable_mode = 0;
  data.primary_colortable_min = 0.0;
  data.primary_colortable_max = 0.0;
  data.primary_shade_mode = 2;
  data.slope_colortable = 0;
  data.slope_colortable_mode = 0;
  data.slope_colortable_min = 0.0;
  data.slope_colortable_max = 0.5;
  data.slope_shade_mode = 0;
  data.secondary_colortable = 0;
  data.secondary_colortable_mode = 1;
  data.secondary_colortable_min = 0.0;
  data.secondary_colortable_max = 0.0;
  data.secondary_shade_mode = 0;
  data.exageration = 1.0;
  data.modelelevation3d = 90.0;
  data.modelazimuth3d = 0.0;
  data.viewelevation3d = 90.0;
  data.viewazimuth3d = 0.0;
  // The reference makes the loop write to the array; a plain int would only change a copy.
  for (int &bound : data.viewbounds) bound = 0;
  data.illuminate_magnitude = 2.0;
  data.illuminate_elevation = 5.0;
  data.illuminate_azimuth = 90.0;
  data.slope_magnitude = 1.0;
  data.overlay_shade_magnitude = 1.0;
  data.overlay_shade_center = 0.0;
  data.overlay_shade_mode = 0;
  data.contour_interval = 100.0;
  data.profile_exageration = 5.0;
  data.profile_widthfactor = 1;
  data.profile_slopethreshold = 2.0;
  data.primary_grid_projection_mode = 0;
  gsc_copy_text(data.primary_grid_projection_id, "GEOGRAPHIC");
  data.secondary_grid_projection_mode = 0;
  gsc_copy_text(data.secondary_grid_projection_id, "GEOGRAPHIC");
  data.display_projection_mode = 0;
  gsc_copy_text(data.display_projection_id, "GEOGRAPHIC");

  // The grids' arrays belong to the view's life cycle, which releases them.
  data.primary_nodatavalue = -10000000.0f;
  data.primary_nxy = 0;
  data.primary_n_columns = 0;
  data.primary_n_rows = 0;
  data.primary_xmin = data.primary_xmax = 0.0;
  data.primary_ymin = data.primary_ymax = 0.0;
  data.primary_dx = data.primary_dy = 0.0;
  data.primary_data = nullptr;
  data.primary_x = data.primary_y = data.primary_z = nullptr;
  data.primary_dxdz = data.primary_dydz = nullptr;
  data.primary_r = data.primary_g = data.primary_b = nullptr;
  data.primary_stat_color = nullptr;
  data.primary_stat_z = nullptr;
  data.secondary_sameas_primary = 0;
  data.secondary_nodatavalue = -10000000.0f;
  data.secondary_nxy = 0;
  data.secondary_n_columns = 0;
  data.secondary_n_rows = 0;
  data.secondary_xmin = data.secondary_xmax = 0.0;
  data.secondary_ymin = data.secondary_ymax = 0.0;
  data.secondary_dx = data.secondary_dy = 0.0;
  data.secondary_data = nullptr;

  data.pick_label_kind = 0;
  gridscope_pointpick &pick = data.pick;
  pick.npoints = 0;
  // The points are zeroed first because link_segment copies them right after.
  std::memset(pick.endpoints, 0, sizeof pick.endpoints);
  std::memset(pick.marker_points, 0, sizeof pick.marker_points);
  link_segment(pick.segment, pick.endpoints[0], pick.endpoints[1]);
  for (int k = 0; k < 4; k++)
    link_segment(pick.marker_segments[k], pick.marker_points[2 * k], pick.marker_points[2 * k + 1]);

  gridscope_areapick &area = data.area;
  area.status = 0;
  area.width = area.length = area.bearing = 0.0;
  std::memset(area.endpoints, 0, sizeof area.endpoints);
  std::memset(area.corner_points, 0, sizeof area.corner_points);
  link_segment(area.segment, area.endpoints[0], area.endpoints[1]);
  // Area corners run round the strip, so side k joins corner k to the next one and the remainder
  // closes the ring: side 3 joins corners 3 and 0.
  for (int k = 0; k < 4; k++) link_segment(area.segments[k], area.corner_points[k], area.corner_points[(k + 1) % 4]);

  gridscope_regionpick &region = data.region;
  region.status = 0;
  region.width = region.height = 0.0;
  std::memset(region.corner_points, 0, sizeof region.corner_points);
  // Region corners do not run round the rectangle: 0 and 3 are opposite, as are 1 and 2. Pairing k
  // with k + 1 would make a diagonal of side 1. The pairs have to match kRegionSide, which
  // build_region uses for the same segments.
  constexpr int region_sides[4][2] = {{0, 1}, {1, 3}, {2, 0}, {3, 2}};
  for (int k = 0; k < 4; k++)
    link_segment(region.segments[k], region.corner_points[region_sides[k][0]],
                 region.corner_points[region_sides[k][1]]);

  data.site_view_mode = 0;
  data.route_view_mode = 0;
  data.nav_view_mode = 0;
  data.navdrape_view_mode = 0;
  data.vector_view_mode = 0;
  data.profile_view_mode = 0;

  // Comes after the fixed values above so that whatever it writes through these addresses takes
  // precedence over them.
  qz_gridscope_defaults(gsc.verbose, &data.primary_colortable, &data.primary_colortable_mode, &data.primary_shade_mode,
                        &data.slope_colortable, &data.slope_colortable_mode, &data.secondary_colortable,
                        &data.secondary_colortable_mode, &data.illuminate_magnitude, &data.illuminate_elevation,
                        &data.illuminate_azimuth, &data.slope_magnitude);

  view.plot_events_allowed = 1;
  view.action_count = 0;
  view.topLevelShell = nullptr;
  view.mainWindow = nullptr;
  view.glwmda = nullptr;
  view.prglwmda = nullptr;
  view.dpy = nullptr;
  view.xid = 0;
  view.vi = nullptr;
  view.prvi = nullptr;
  view.glx_init = 0;
  view.glx_context = nullptr;
  view.prglx_init = 0;
  view.prglx_context = nullptr;
  view.message_on = 0;
  view.plot_nesting = 0;
  view.plot_complete = 0;
  for (int k = 0; k < GRIDSCOPE_NACTIONS; k++) {
    view.action_masks[k] = 0;
    view.pushButton_action[k] = nullptr;
  }
  // Assigning a value-initialised struct clears every widget field, including one added later.
  view.widgets = gridscope_widgets{};
  view.projected = 0;
  view.all_projected = 0;
  view.lastdrawrez = 0;
  view.plots_since_bounds = 25;
  // build_area multiplies the length of the centre line by this factor, so at 0.5 a line of length
  // 200 gives a strip 100 wide.
  view.area_widthfactor = 0.5f;
  view.area_widthfactor_start = 0.5f;
  view.primary_pjptr = view.secondary_pjptr = view.display_pjptr = nullptr;
  view.primary_pj_init = view.secondary_pj_init = view.display_pj_init = 0;
  view.right = view.left = view.top = view.bottom = 0.0f;
  view.aspect_ratio = 1.0f;
  view.zorigin = 0.0;
  // Outside display projection mode 3, build_region and build_area divide display distances by
  // scale, so it needs a nonzero value before either of them runs.
  view.scale = 0.0;
  view.pan2d_x = view.pan2d_x_start = view.pan2d_y = view.pan2d_y_start = 0.0f;
  view.zoom2d = view.zoom2d_start = 1.0f;
  view.pan3d_x = view.pan3d_x_start = view.pan3d_y = view.pan3d_y_start = 0.0f;
  view.pan3d_z = view.pan3d_z_start = 0.0f;
  view.eye_distance = view.eye_distance_start = 0.0f;
  view.button1_held = view.button2_held = view.button3_held = 0;
  view.cursor = GSC_CURSOR_TARGET;

  // The mark buffers are null and the node count is zero by now, so this call and
  // gsc_clear_color_marks only reset the progress counters.
  gsc_clear_zscale_marks(instance);
  gridscope_setcolorparms(instance);
  gsc_clear_color_marks(instance);

  view.contourlorez = view.contourhirez = view.contourfullrez = 0;
  view.primary_histogram_set = view.primaryslope_histogram_set = view.secondary_histogram_set = 0;

  // These locals only give qz_defaults somewhere to write. Of its results the view keeps lonflip
  // and timegap.
  int format = 0;
  int pings = 0;
  double bounds[4];
  int btime_i[7];
  int etime_i[7];
  double speedmin = 0.0;
  // For a valid instance, the status of this call is the status of the whole reset.
  return qz_defaults(gsc.verbose, &format, &pings, &view.lonflip, bounds, btime_i, etime_i, &speedmin, &view.timegap);
}

// Lends out the address of a view's data. The record lives in a global array, so the address stays
// the same for the whole run and the caller must not free it. The function-level try lets the
// handler after the body cover all of it.
extern "C" int gridscope_getdataptr(int verbose, size_t instance, void **datahandle, int *error) try {
  if (instance >= GRIDSCOPE_NVIEWS) {
    // The handle is cleared on refusal so that a caller who ignores the status does not go on with
    // an old pointer. Both outputs may be null on this path.
    if (datahandle != nullptr) *datahandle = nullptr;
    if (error != nullptr) *error = QZ_ERROR_BAD_PARAMETER;
    if (verbose >= 2) std::fprintf(stderr, "dbg2  gridscope_getdataptr: instance %zu refused\n", instance);
    return QZ_FAILURE;
  }
  *datahandle = &gridscope_views[instance].data;
  // The dump depends on the caller's verbose argument and not on gsc.verbose, and goes to stderr,
  // which keeps it out of normal output.
  if (verbose >= 2) {
    const gridscope_data &d = gridscope_views[instance].data;
    std::fprintf(stderr, "\ndbg2  Function <%s> called\n", __func__);
    std::fprintf(stderr, "dbg2  Input arguments:\n");
    std::fprintf(stderr, "dbg2       instance:                  %zu\n", instance);
    std::fprintf(stderr, "dbg2       title:                     %s\n", d.title);
    std::fprintf(stderr, "dbg2       xo, yo, width, height:     %d %d %d %d\n", d.xo, d.yo, d.width, d.height);
    std::fprintf(stderr, "dbg2       lorez, hirez:              %d %d\n", d.lorez_dimension, d.hirez_dimension);
    std::fprintf(stderr, "dbg2       display_mode:              %d\n", d.display_mode);
    std::fprintf(stderr, "dbg2       mouse_mode:                %d\n", d.mouse_mode);
    std::fprintf(stderr, "dbg2       grid_mode:                 %d\n", d.grid_mode);
    std::fprintf(stderr, "dbg2       primary_colortable:        %d %d %f %f\n", d.primary_colortable,
                 d.primary_colortable_mode, d.primary_colortable_min, d.primary_colortable_max);
    std::fprintf(stderr, "dbg2       exageration:               %f\n", d.exageration);
    std::fprintf(stderr, "dbg2       model angles:              %f %f\n", d.modelelevation3d, d.modelazimuth3d);
    std::fprintf(stderr, "dbg2       view angles:               %f %f\n", d.viewelevation3d, d.viewazimuth3d);
    std::fprintf(stderr, "dbg2       illumination:              %f %f %f\n", d.illuminate_magnitude,
                 d.illuminate_elevation, d.illuminate_azimuth);
    std::fprintf(stderr, "dbg2       profile:                   %f %d %f\n", d.profile_exageration,
                 d.profile_widthfactor, d.profile_slopethreshold);
    std::fprintf(stderr, "dbg2       display projection:        %d %s\n", d.display_projection_mode,
                 d.display_projection_id);
    std::fprintf(stderr, "dbg2       primary grid:              %d x %d %s\n", d.primary_n_columns, d.primary_n_rows,
                 d.primary_grid_projection_id);
    std::fprintf(stderr, "dbg2       secondary grid:            %d x %d %s\n", d.secondary_n_columns,
                 d.secondary_n_rows, d.secondary_grid_projection_id);
    std::fprintf(stderr, "dbg2       profile points:            %d\n", d.profile.npoints);
    std::fprintf(stderr, "dbg2  Return values:\n");
    std::fprintf(stderr, "dbg2       status:                    %d\n", QZ_SUCCESS);
  }
  return QZ_SUCCESS;
}
// Supplies the handlers for the try that opens the function, so it has to follow the closing brace
// directly.
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_getsharedptr(int verbose, void **sharedhandle, int *error) try {
  *sharedhandle = &gridscope_shared_record;
  // Counts and selections only; the arrays behind them are not read, so the dump also works while
  // they are null.
  if (verbose >= 2) {
    const gridscope_shared &s = gridscope_shared_record;
    std::fprintf(stderr, "\ndbg2  Function <%s> called\n", __func__);
    std::fprintf(stderr, "dbg2       sites:   mode %d n %d alloc %d selected %d\n", s.site_mode, s.nsite, s.nsite_alloc,
                 s.site_selected);
    std::fprintf(stderr, "dbg2       routes:  mode %d n %d alloc %d selected %d %d\n", s.route_mode, s.nroute,
                 s.nroute_alloc, s.route_selected, s.route_point_selected);
    std::fprintf(stderr, "dbg2       navs:    mode %d n %d alloc %d selected %d %d\n", s.nav_mode, s.nnav, s.nnav_alloc,
                 s.nav_selected[0], s.nav_selected[1]);
    std::fprintf(stderr, "dbg2       vectors: mode %d n %d alloc %d selected %d %d\n", s.vector_mode, s.nvector,
                 s.nvector_alloc, s.vector_selected, s.vector_point_selected);
  }
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)
