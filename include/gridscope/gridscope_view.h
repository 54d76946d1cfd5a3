/* gridscope: the life cycle of view windows and what a host adds to them.
 *
 * A host calls gridscope_startup once with its parent widget and
 * application context, before any other call (calls made before it are
 * refused with status 0 and a message on standard error). For each view:
 * gridscope_init for a free instance, gridscope_setwindowparms and
 * gridscope_setviewcontrols, the grids (gridscope_grid.h) and pick
 * notifies, gridscope_open, then actions and the sensitivity notify. After
 * changing a view's data, gridscope_update; gridscope_destroy closes one
 * view and gridscope_quit all of them. */
#ifndef GRIDSCOPE_GRIDSCOPE_VIEW_H
#define GRIDSCOPE_GRIDSCOPE_VIEW_H

#include <X11/Intrinsic.h>
#include <stddef.h>

#include "gridscope/gridscope.h"

QZ_EXTERN_C_BEGIN

/* Action sensitivity bits (gridscope_addaction). */
enum gridscope_action_mask {
  GRIDSCOPE_ACTION_ALWAYS = 0x0,
  GRIDSCOPE_ACTION_ONEPOINT = 0x1,
  GRIDSCOPE_ACTION_TWOPOINT = 0x2,
  GRIDSCOPE_ACTION_AREA = 0x4,
  GRIDSCOPE_ACTION_REGION = 0x8,
  GRIDSCOPE_ACTION_SITE = 0x10,
  GRIDSCOPE_ACTION_ROUTE = 0x20,
  GRIDSCOPE_ACTION_NAVONE = 0x40,
  GRIDSCOPE_ACTION_NAVTWO = 0x80,
  GRIDSCOPE_ACTION_NAVANY = 0x100,
  GRIDSCOPE_ACTION_NOTALLVIEWS = 0x200,
  GRIDSCOPE_ACTION_ANYSITE = 0x400,
  GRIDSCOPE_ACTION_ANYROUTE = 0x800
};

/* An action's activate callback; its client data is the view instance. */
typedef void (*gridscope_action_notify)(Widget w, XtPointer client_data, XtPointer call_data);

QZ_EXPORT int gridscope_startup(int verbose, Widget parent, XtAppContext app_context, int *error);
/* 0 (instance 999) when all ten views are open. */
QZ_EXPORT int gridscope_init(int verbose, size_t *instance, int *error);
QZ_EXPORT int gridscope_setwindowparms(int verbose, size_t instance, gridscope_instance_notify dismiss_notify,
                                       const char *title, int xo, int yo, int width, int height, int lorez_dimension,
                                       int hirez_dimension, int lorez_navdecimate, int hirez_navdecimate, int *error);
QZ_EXPORT int gridscope_setviewcontrols(int verbose, size_t instance, int display_mode, int mouse_mode, int grid_mode,
                                        int primary_histogram, int primaryslope_histogram, int secondary_histogram,
                                        int primary_shade_mode, int slope_shade_mode, int secondary_shade_mode,
                                        int grid_contour_mode, int site_view_mode, int route_view_mode,
                                        int nav_view_mode, int navdrape_view_mode, int vector_view_mode,
                                        double exageration, double modelelevation3d, double modelazimuth3d,
                                        double viewelevation3d, double viewazimuth3d, double illuminate_magnitude,
                                        double illuminate_elevation, double illuminate_azimuth, double slope_magnitude,
                                        double overlay_shade_magnitude, double overlay_shade_center,
                                        int overlay_shade_mode, double contour_interval, int display_projection_mode,
                                        const char *display_projection_id, int *error);
QZ_EXPORT int gridscope_open(int verbose, size_t instance, int *error);
QZ_EXPORT int gridscope_update(int verbose, size_t instance, int *error);
/* Puts a view's toggles and mouse box in line with its modes (after
 * gridscope_setviewcontrols on an open view); refuses an instance outside
 * the ten views with error 2. */
QZ_EXPORT int gridscope_set_widgets(int verbose, size_t instance, int *error);
/* Event handler for the structure events of a view's shell (client data:
 * the instance): a new size resizes the drawing area and redraws. */
QZ_EXPORT void gridscope_resize(Widget w, XtPointer client_data, XEvent *event, Boolean *continue_dispatch);
QZ_EXPORT int gridscope_destroy(int verbose, size_t instance, int destroywidgets, int *error);
QZ_EXPORT int gridscope_quit(int verbose, int *error);

/* At most 25 actions per view: a further one is refused (status 0). */
QZ_EXPORT int gridscope_addaction(int verbose, size_t instance, gridscope_action_notify notify, const char *label,
                                  int sensitive, int *error);
/* Pick types outside 1 to 7 are ignored. */
QZ_EXPORT int gridscope_addpicknotify(int verbose, size_t instance, int picktype, gridscope_instance_notify notify,
                                      int *error);
QZ_EXPORT int gridscope_setsensitivitynotify(int verbose, size_t instance, gridscope_void_notify notify, int *error);

/* The busy message of a view and label helpers. */
QZ_EXPORT int do_gridscope_message_on(const char *message, size_t instance);
QZ_EXPORT int do_gridscope_message_off(size_t instance);
QZ_EXPORT void set_gridscope_label_string(Widget w, const char *text);
QZ_EXPORT void set_gridscope_label_multiline_string(Widget w, const char *text);

QZ_EXTERN_C_END

#endif
