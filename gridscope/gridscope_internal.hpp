// Private records and module state of the view library.
#ifndef GRIDSCOPE_GRIDSCOPE_INTERNAL_HPP
#define GRIDSCOPE_GRIDSCOPE_INTERNAL_HPP

#include <X11/Intrinsic.h>
#include <GL/glx.h>

#include <cstddef>
#include <string>

#include "gridscope/gridscope.h"

// Handles of the widgets of one view window by their position 1 to 222 in
// the window's widget table (position 1: the top form); filled when the
// window is built, empty before.
constexpr int GSC_NWIDGETS = 222;
struct gridscope_widgets {
  Widget at[GSC_NWIDGETS + 1];
};
// Position of a widget of the view window by its name; 0 when unknown.
int gsc_widget_position(const char *name);
const char *gsc_widget_name(int position);
gridscope_widgets *gridscope_create_widgets(gridscope_widgets *widgets, Widget parent, const char *name);

enum gridscope_cursor_index {
  GSC_CURSOR_TARGET,
  GSC_CURSOR_TARGET_GREEN,
  GSC_CURSOR_TARGET_RED,
  GSC_CURSOR_FLEUR,
  GSC_CURSOR_FLEUR_RED,
  GSC_CURSOR_SIZING,
  GSC_CURSOR_SIZING_RED,
  GSC_CURSOR_BOAT,
  GSC_CURSOR_BOAT_RED,
  GSC_CURSOR_WATCH,
  GSC_CURSOR_WATCH_RED,
  GSC_NCURSORS
};

struct gridscope_view {
  int init;  // 0 slot free, 2 window built and shown
  gridscope_data data;
  Widget topLevelShell;
  Widget mainWindow;
  Widget glwmda;
  gridscope_widgets widgets;
  Display *dpy;
  Window xid;
  XVisualInfo *vi;
  int glx_init;
  GLXContext glx_context;
  int message_on;
  int plot_nesting;
  int plot_complete;
  int plot_events_allowed;
  int action_count;
  int action_masks[GRIDSCOPE_NACTIONS];
  Widget pushButton_action[GRIDSCOPE_NACTIONS];
  Widget prglwmda;
  XVisualInfo *prvi;
  int prglx_init;
  GLXContext prglx_context;
  float praspect_ratio;  // profile drawing area height over width
  Cursor cursors[GSC_NCURSORS];

  // projections and the spheroid display
  void *primary_pjptr;
  int primary_pj_init;
  void *secondary_pjptr;
  int secondary_pj_init;
  void *display_pjptr;
  int display_pj_init;
  double mtodeglon;
  double mtodeglat;
  double xmin, xmax, ymin, ymax;  // grid bounds in display-projection coordinates
  double xorigin, yorigin;
  double sphere_reflon;
  double sphere_reflat;
  double sphere_refx;
  double sphere_refy;
  double sphere_refz;
  double sphere_eulerforward[9];
  double sphere_eulerreverse[9];

  float right;
  float left;
  float top;
  float bottom;
  float aspect_ratio;
  int projected;
  int all_projected;
  int lastdrawrez;
  int plots_since_bounds;
  int zscale_progress;
  int color_progress;
  int contourlorez;
  int contourhirez;
  int contourfullrez;
  int primary_histogram_set;
  int primaryslope_histogram_set;
  int secondary_histogram_set;
  // current colouring (set by gridscope_setcolorparms)
  int colortable;
  int colortable_mode;
  double colortable_min;
  double colortable_max;
  int shade_mode;
  const float *colortable_red;
  const float *colortable_green;
  const float *colortable_blue;
  double illum_x;
  double illum_y;
  double illum_z;
  double mag2;
  double shade_sign;
  float primary_histogram_table[33];
  float primaryslope_histogram_table[33];
  float secondary_histogram_table[33];
  double zorigin;
  double scale;

  // View state with its value at the press of a drag (start value plus the
  // total drag, never accumulated).
  float pan2d_x, pan2d_x_start;
  float pan2d_y, pan2d_y_start;
  float zoom2d, zoom2d_start;
  float pan3d_x, pan3d_x_start;
  float pan3d_y, pan3d_y_start;
  float pan3d_z, pan3d_z_start;
  float eye_distance, eye_distance_start;
  float area_widthfactor, area_widthfactor_start;

  double exageration_start;
  double modelelevation3d_start;
  double modelazimuth3d_start;
  double viewelevation3d_start;
  double viewazimuth3d_start;
  double illuminate_magnitude_start;
  double illuminate_elevation_start;
  double illuminate_azimuth_start;
  double slope_magnitude_start;
  double overlay_shade_magnitude_start;

  // Drag state of the drawing area's input callback.
  int button1_held;
  int button2_held;
  int button3_held;
  int press_x, press_y;
  int motion_x, motion_y;
  int release_x, release_y;
  int cursor;  // gridscope_cursor_index last set on the drawing area

  int lonflip;
  double timegap;

  // The view's widget by name (null before the window exists).
  Widget w(const char *name) const { return widgets.at[gsc_widget_position(name)]; }

  // Counts the resets of this slot (a destroy resets it); never cleared, so a
  // loop that dispatched events can tell its view was destroyed meanwhile.
  unsigned generation;
  // Counts the replacements of the view's grids: a loop over a grid's arrays
  // that dispatched events stops when the arrays went meanwhile.
  unsigned grids;
};

// One set per process.
struct gridscope_module {
  int verbose = 0;
  Widget parent = nullptr;
  XtAppContext app_context = nullptr;
  int nviews = 0;
  int timer_interval_ms = 100;
  int timer_armed = 0;
  int idle_ticks = 0;
  int idle_tick_threshold = 10;
  // Statistics the test host reports: buffer swaps, "Done." texts, recolourings.
  long swaps = 0;
  long done_messages = 0;
  long colour_clears = 0;
  long bells = 0;  // bells rung by picks off the grid
  // the three overlay list windows: sites, routes, navigation
  Widget list_shell[3] = {nullptr, nullptr, nullptr};
  Widget list_main[3] = {nullptr, nullptr, nullptr};
  int list_shown[3] = {0, 0, 0};
  // per list window: form, then the five widgets in the window's own order
  Widget list_widgets[3][6] = {};
  bool started = false;
};

extern gridscope_view gridscope_views[GRIDSCOPE_NVIEWS];
extern gridscope_shared gridscope_shared_record;
extern gridscope_module gsc;
extern int gsc_lonlat_style;  // 1 degrees and decimal minutes, 0 decimal degrees

int gridscope_reset_shared(int mode);
int gridscope_reset(size_t instance);
// Releases every overlay array of the shared record, points and segments
// inside tracks and vectors included; used when the last view goes.
void gridscope_release_shared();

// Dispatches one pending toolkit event, when there is one.
int do_gridscope_xevents();

// The idle-time procedure: z-scales and colours grid nodes in batches of 500
// and redraws a view at full resolution after more than 10 quiet timer ticks.
// Client data is a view number or -1 (all bits set).
Boolean do_gridscope_backgroundwork(XtPointer client_data);
// Arms the 100 ms timer of the procedure; 0 when the toolkit refuses it.
int do_gridscope_settimer();

// What a long loop remembers of its view at the start.
struct gsc_view_mark {
  unsigned generation;
  int active;
  unsigned grids;
};
inline gsc_view_mark gsc_mark(const gridscope_view &view) {
  return {view.generation, view.data.active, view.grids};
}
// True once a grid of the view was set again since the mark was taken.
inline bool gsc_grids_replaced(const gridscope_view &view, const gsc_view_mark &mark) {
  return view.grids != mark.grids;
}
// True once the view slot was reset (its view destroyed), or the open view
// closed, since the mark was taken.
inline bool gsc_view_gone(const gridscope_view &view, const gsc_view_mark &mark) {
  return view.generation != mark.generation || (mark.active != 0 && view.data.active == 0);
}
// After each column of a long loop (projection, contouring, drawing):
// dispatches one pending event every fifth column when allowed; true when
// the loop must stop because a newer drawing finished the work, a grid was
// replaced or the view went away meanwhile.
bool gsc_loop_stop(gridscope_view &view, const gsc_view_mark &mark, int column);
// Releases what an open view holds (context, grids) and resets its slot;
// loops of the view still running notice it through the generation count.
void gsc_release_view(size_t instance);

// Projection, spheroid and z-scaling internals.
int gridscope_derivative(size_t instance, int i, int j);
int gridscope_projectglobaldata(size_t instance);
int gridscope_sphere_setup(size_t instance, int earthcentered, double xlon, double ylat);
int gridscope_sphere_forward(size_t instance, double xlon, double ylat, double *xx, double *yy, double *zz);
int gridscope_sphere_inverse(size_t instance, double xx, double yy, double zz, double *xlon, double *ylat);
int gridscope_sphere_matrix(double phi, double theta, double psi, double *matrix);
int gridscope_sphere_rotate(const double *matrix, const double *v, double *vr);
int gridscope_greatcircle_dist(size_t instance, double lon1, double lat1, double lon2, double lat2, double *distance);
int gridscope_greatcircle_distbearing(size_t instance, double lon1, double lat1, double lon2, double lat2,
                                      double *bearing, double *distance);
int gridscope_greatcircle_endposition(size_t instance, double lon1, double lat1, double bearing, double distance,
                                      double *lon2, double *lat2);
int gridscope_zscalegridpoint(size_t instance, int k);
int gridscope_zscalepoint(size_t instance, int globalview, double offset_factor, gridscope_point *point);
int gridscope_zscalepointw(size_t instance, int globalview, double offset_factor, gridscope_pointw *point);
int gridscope_zscale(size_t instance);
int gridscope_zscaleclear(size_t instance);
int gridscope_updatepointw(size_t instance, gridscope_pointw *point);
int gridscope_updatesegmentw(size_t instance, gridscope_linesegmentw *segment);
// Navigation tracks keep their coordinates per view (gridscope_nav.views):
// one view's coordinates of every point and draped point recomputed from the
// positions (the view takes the track first), or z-scaled; the release of
// all of a track's arrays.
void gsc_nav_project(size_t instance, gridscope_nav &nav);
void gsc_nav_zscale(size_t instance, int globalview, double offset_factor, gridscope_nav &nav);
void gsc_nav_release(gridscope_nav &nav);
// Colour tables, histogram equalisation and shading.
int gridscope_setcolorparms(size_t instance);
int gridscope_colorclear(size_t instance);
int gridscope_make_histogram(gridscope_view *view, gridscope_data *data, int which_data);
int gridscope_colorpoint(gridscope_view *view, gridscope_data *data, const float *histogram, int i, int j, int k);
int gridscope_colorvalue(gridscope_view *view, gridscope_data *data, const float *histogram, double value, float *r,
                         float *g, float *b);
int gridscope_colorvalue_instance(size_t instance, double value, float *r, float *g, float *b);
int gridscope_getcolor(double value, double min, double max, int colortablemode, float below_r, float below_g,
                       float below_b, float above_r, float above_g, float above_b, const float *table_r,
                       const float *table_g, const float *table_b, float *r, float *g, float *b);
int gridscope_getcolor_histogram(double value, double min, double max, int colortablemode, float below_r, float below_g,
                                 float below_b, float above_r, float above_g, float above_b, const float *table_r,
                                 const float *table_g, const float *table_b, const float *histogram, float *r, float *g,
                                 float *b);
int gridscope_applyshade(double intensity, float *r, float *g, float *b);
int gridscope_getsecondaryvalue(gridscope_view *view, gridscope_data *data, int i, int j, double *value);
// The histogram table chosen by the view's grid mode, or null.
const float *gsc_histogram_for(gridscope_view &view);

// Writes a status text into the view's status label (when it exists).
int do_gridscope_status(const char *message, size_t instance);

// Drawing of a view.
int gridscope_reset_glx(size_t instance);
int gridscope_plot(size_t instance, int rez);
int gridscope_drawdata(size_t instance, int rez);
int gridscope_plotlow(size_t instance);
int gridscope_plothigh(size_t instance);
int gridscope_plotfull(size_t instance);
int gridscope_plotlowhigh(size_t instance);
int gridscope_plotlowall(size_t instance);
int gridscope_plothighall(size_t instance);
int gridscope_plotlowhighall(size_t instance);
int gridscope_glerrorcheck(size_t instance, const char *sourcefile, int line, const char *sourcefunction);
// Builds display list 3 * instance + rez of the contour lines.
int gridscope_contour(size_t instance, int rez);
// Grid stride of a drawing resolution over ni columns and nj rows; at least 1.
int gsc_stride(const gridscope_data &d, int rez, int ni, int nj);

// View life cycle, sensitivities and the toggle setters.
int gridscope_setcolorchangenotify(int verbose, size_t instance, gridscope_instance_notify notify, int *error);
int gridscope_update_sensitivity(int verbose, size_t instance, int *error);
int gridscope_action_sensitivity(size_t instance);
int gridscope_action_sensitivityall();
// Whether an action of the mask is usable with the view's picks and the overlays.
bool gsc_action_sensitive(int mask, const gridscope_data &d, const gridscope_shared &s, int active_views);
void set_gridscope_mouse_mode(size_t instance, int mode);
void set_gridscope_display_mode(size_t instance, int mode);
void set_gridscope_grid_mode(size_t instance, int mode);
void set_gridscope_histogram_mode(size_t instance, int mode);
void do_gridscope_shade_mode(size_t instance, int mode);
void do_gridscope_colortable(size_t instance, int mode);
void do_gridscope_colortable_mode(size_t instance, int mode);
void do_gridscope_contour_mode(size_t instance, int mode);
void do_gridscope_site_view_mode(size_t instance, int mode);
void do_gridscope_route_view_mode(size_t instance, int mode);
void do_gridscope_nav_view_mode(size_t instance, int mode);
void do_gridscope_navdrape_view_mode(size_t instance, int mode);
void do_gridscope_vector_view_mode(size_t instance, int mode);
void do_gridscope_glwda_expose(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_glwda_resize(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_glwda_input(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_profile_resize(Widget w, XtPointer client_data, XEvent *event, Boolean *continue_dispatch);
// Display controls.
void set_gridscope_projection_label(size_t instance);
// The projection label's text in the segment notation, at most 1023 characters.
std::string gsc_projection_label(const gridscope_data &d);
void do_gridscope_3dparmstext(size_t instance);
void do_gridscope_2dparmstext(size_t instance);
// A resolution scale's value as a stored rendering dimension.
int gsc_resolution_dimension(int value);
// Regions and areas of the area mouse mode; area which 4 and 5 are the
// width drag and its release. Drawn into the current GL context.
int gridscope_region(size_t instance, int which, int xpixel, int ypixel);
int gridscope_area(size_t instance, int which, int xpixel, int ypixel);
int gridscope_drawregion(size_t instance);
int gridscope_drawarea(size_t instance);

// Releases the draped points of a view's point pick, area, region and profile.
void gsc_release_view_picks(size_t instance);

// Releases a view's three projection handles.
void gsc_free_projections(size_t instance);
// Releases a view's grid arrays.
void gsc_free_primary(size_t instance);
void gsc_free_secondary(size_t instance);

constexpr double GSC_RADIUS = 6371000.0;
constexpr double GSC_DTR = 0.017453292519943295;
constexpr double GSC_RTD = 57.29577951308232;

// Copies a text into a record's 1024-byte field; longer texts are cut.
void gsc_copy_text(char (&field)[GRIDSCOPE_TEXT_LENGTH], const char *text);

// Marks every grid node as not z-scaled, respectively not coloured.
void gsc_clear_zscale_marks(size_t instance);
void gsc_clear_color_marks(size_t instance);

// Colour-coded point finding and view bounds.
int gridscope_findpoint(size_t instance, int xpixel, int ypixel, int *found, double *xgrid, double *ygrid,
                        double *xlon, double *ylat, double *zdata, double *xdisplay, double *ydisplay,
                        double *zdisplay);
int gridscope_findpointrez(size_t instance, int rez, int xpixel, int ypixel, int ijbounds[4], int *found,
                           double *xgrid, double *ygrid, double *xlon, double *ylat, double *zdata, double *xdisplay,
                           double *ydisplay, double *zdisplay);
int gridscope_viewbounds(size_t instance);
// Sets the projection and model-view matrices of a drawing pass (also the
// 2-D window left, right, bottom, top).
void gsc_set_view_matrices(size_t instance);

// Draping of segments on the primary grid.
int gridscope_drapesegment(size_t instance, gridscope_linesegment *segment);
int gridscope_drapesegment_gc(size_t instance, gridscope_linesegment *segment);
int gridscope_drapesegment_grid(size_t instance, gridscope_linesegment *segment);
int gridscope_drapesegmentw(size_t instance, gridscope_linesegmentw *segment);
int gridscope_drapesegmentw_gc(size_t instance, gridscope_linesegmentw *segment);
int gridscope_drapesegmentw_grid(size_t instance, gridscope_linesegmentw *segment);

// Point and two-point picks (which: 1 press, 2 drag, 3 release; pixel y
// counted upward from the bottom of the drawing area).
int gridscope_pick(size_t instance, int which, int xpixel, int ypixel);
int gridscope_picksize(size_t instance);
int gridscope_extract_pick_profile(size_t instance);
int gridscope_pick_text(size_t instance);
int gridscope_drawpick(size_t instance);
// Range and bearing from the first to the second picked point.
void gsc_pick_range_bearing(size_t instance);
// Size of each of the four position strings of gridscope_setlonlatstrings.
constexpr int GSC_LONLAT_LENGTH = 32;
int gridscope_setlonlatstrings(double lon, double lat, char *londstring, char *latdstring, char *lonmstring,
                               char *latmstring);
// The pick label (multi-line label syntax) and console text last formed.
const char *gsc_pick_label_text();
const char *gsc_pick_console_text();

// Topographic profile window.
int gridscope_reset_prglx(size_t instance);
int gridscope_destroy_prglx(size_t instance);
int gridscope_plotprofile(size_t instance);
int gridscope_profile_text(size_t instance);
// The profile summary label's text (multi-line label syntax), at most 1023 characters.
std::string gsc_profile_label(size_t instance);

// The channels of grid colour table index (0 Haxby, 1 bright rainbow, ...);
// false for an index without a table.
bool gsc_colortable_channels(int index, const float **red, const float **green, const float **blue);

// Sites: mouse picks, removal, drawing and the list window.
int gridscope_pick_site_select(size_t instance, int which, int xpixel, int ypixel);
int gridscope_pick_site_add(size_t instance, int which, int xpixel, int ypixel);
int gridscope_pick_site_delete(size_t instance, int xpixel, int ypixel);
int gridscope_site_delete(size_t instance, int isite);
int gridscope_drawsite(size_t instance, int rez);
int gridscope_updatesitelist();

// Routes: point insertion is exported (gridscope_route.h); deletion,
// distances, the list window, mouse picks, the profile along the selected
// route and the drawing are the library's own.
int gridscope_route_delete(size_t instance, int iroute, int ipoint);
int gridscope_route_setdistance(size_t instance, int working_route);
int gridscope_updateroutelist();
int gridscope_pick_route_select(int verbose, size_t instance, int which, int xpixel, int ypixel);
int gridscope_pick_route_add(int verbose, size_t instance, int which, int xpixel, int ypixel);
int gridscope_pick_route_delete(int verbose, size_t instance, int xpixel, int ypixel);
int gridscope_extract_route_profile(size_t instance);
// Navigation tracks: mouse picks, pick markers, the profile and the list.
int gridscope_pick_nav_select(size_t instance, int select, int which, int xpixel, int ypixel);
// Vectors: selecting (select 1) or deselecting (0) the point nearest a pick.
int gridscope_pick_vector_select(size_t instance, int select, int which, int xpixel, int ypixel);
int gridscope_navpicksize(size_t instance);
int gridscope_drawnavpick(size_t instance);
int gridscope_extract_nav_profile(size_t instance);
int gridscope_updatenavlist();

#endif
