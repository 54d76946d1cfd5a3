// Callbacks of the view window's controls, wired by gridscope_create_widgets.
#ifndef GRIDSCOPE_GRIDSCOPE_CALLBACKS_HPP
#define GRIDSCOPE_GRIDSCOPE_CALLBACKS_HPP

#include <X11/Intrinsic.h>

// Declares the handlers that Xt calls for the view window's controls. They share the
// XtCallbackProc signature: the widget that fired, the pointer given at registration as
// client_data, and call_data, whose type depends on the widget class. Xt runs them from event
// dispatch, so a handler that takes long holds back redraws and input, and the void return leaves
// no way to report failure to the toolkit. A definition must repeat these parameter types, as
// GSC_IDLE_CALLBACK does; with other types C++ sees a separate overload and the declared name
// stays undefined at link time.
void do_gridscope_form_destroy(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_clearpicks(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_reset_view(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_mouse_rmode(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_full_render(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_display_2D(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_display_3D(Widget w, XtPointer client_data, XtPointer call_data);
// The three data choices parallel grid_mode in gridscope_color.cpp: 0 colours by primary value, 1
// by the length of its gradient, 2 by the secondary grid. Each mode has its own table, direction,
// bounds and shade mode, so after a switch gridscope_setcolorparms has to run before nodes are
// coloured again.
void do_gridscope_data_primary(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_data_primaryslope(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_data_secondary(Widget w, XtPointer client_data, XtPointer call_data);
// Equalisation is a separate flag per grid mode, as gsc_histogram_for shows, so turning it on for
// one kind of data leaves the other two linear.
void do_gridscope_histogram(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_overlay_none(Widget w, XtPointer client_data, XtPointer call_data);
// Illumination, slope and secondary shading correspond to shade modes 1, 2 and 3 in
// gridscope_colorpoint. A grid mode holds one shade mode at a time, so these exclude one another.
void do_gridscope_overlay_illumination(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_overlay_slope(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_overlay_secondary(Widget w, XtPointer client_data, XtPointer call_data);
// Contours are no shade mode: gridscope_contour compiles them into line lists of their own, apart
// from the node colours.
void do_gridscope_overlay_contour(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_site(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_route(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_nav(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_navdrape(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_vector(Widget w, XtPointer client_data, XtPointer call_data);
// The seven colour table entries follow the numbering in gridscope_color.cpp: 0 to 4 index
// kTables, while 5 and 6 join a land ramp to the Haxby table at zero.
void do_gridscope_colortable_haxby(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_colortable_bright(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_colortable_muted(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_colortable_gray(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_colortable_flat(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_colortable_sealevel1(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_colortable_sealevel2(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_view_profile(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_colorboundspopup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_2dparmspopup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_3dparmspopup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_shadeparmspopup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_resolutionpopup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_projection_popup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_sitelistpopup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_routelistpopup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_navlistpopup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_mouse_mode(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_aboutpopup(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_dismiss(Widget w, XtPointer client_data, XtPointer call_data);
// Colour bounds are also the ends of the histogram boundaries, so changed bounds leave an existing
// table out of step until gridscope_make_histogram runs again.
void do_gridscope_colorboundsapply(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_colorboundspopdown(Widget w, XtPointer client_data, XtPointer call_data);
// gsc_stride turns a dimension into a node stride by rounding up: 1000 nodes at dimension 300 give
// a stride of 4.
void do_gridscope_resolutionchange(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_resolutionpopdown(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_aboutpopdown(Widget w, XtPointer client_data, XtPointer call_data);
// Illumination angles take effect through gridscope_setcolorparms, which stores them as a vector;
// the slope and overlay magnitudes are read from the data at each node.
void do_gridscope_shadeparmsapply(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_shadeparmspopdown(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_3dparmsapply(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_3dparmspopdown(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_2dparmsapply(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_2dparmspopdown(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_display_geographic(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_display_utm(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_display_spheroid(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_annotation_degreesminutes(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_annotation_degreesdecimal(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_projection_popdown(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_profile_width(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_profile_slope(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_profile_exager(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_profile_dismiss(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_sitelist_popdown(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_routelist_popdown(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_navlist_popdown(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_sitelist_delete(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_routelist_delete(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_navlist_delete(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_sitelistselect(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_routelistselect(Widget w, XtPointer client_data, XtPointer call_data);
void do_gridscope_navlistselect(Widget w, XtPointer client_data, XtPointer call_data);

#endif
