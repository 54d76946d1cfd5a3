// Life cycle of the views: start-up, claiming, configuring, opening,
// refreshing, resizing and destroying a view window; the busy message and
// label helpers; host actions, notifies and sensitivities.
#include <X11/Shell.h>
#include <X11/cursorfont.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/MainW.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/ToggleB.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "gridscope/bx_utils.h"
#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_view.h"
#include "gridscope_callbacks.hpp"
#include "gridscope_internal.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

// An X font name with wildcards, used for the list windows and the action buttons. Where it does
// not convert, the font argument is left out and the widget keeps its default.
constexpr const char *kFont = "-*-helvetica-bold-r-*-*-*-140-75-75-*-*-iso8859-1";
// gridscope_open writes the version and the date into the about box.
constexpr const char *kVersion = "1.0.0beta01";
constexpr const char *kReleaseDate = "December 2026";

// Calls made before gridscope_startup find no view records or list windows.
bool refused_before_startup(const char *function, int *error) {
  // True means refused, so callers can join it to bad_instance with || and leave at once. The
  // error pointer may be null here.
  if (gsc.started) return false;
  std::fprintf(stderr, "%s: gridscope_startup has not been called\n", function);
  if (error != nullptr) *error = QZ_ERROR_BAD_PARAMETER;
  return true;
}

// The index is unsigned, so one test covers both ends: a negative number converted to size_t
// becomes huge and is refused as well.
bool bad_instance(size_t instance, int *error) {
  if (instance < GRIDSCOPE_NVIEWS) return false;
  if (error != nullptr) *error = QZ_ERROR_BAD_PARAMETER;
  return true;
}

// Turns a widget back into its view number. gridscope_open stores the number as user data on the
// widgets of a view, and gridscope_addaction does so on its buttons. A widget without user data,
// or with a number out of range, gives view 0, so the result can index gridscope_views directly.
size_t view_of(Widget w) {
  XtPointer data = nullptr;
  XtVaGetValues(w, XmNuserData, &data, nullptr);
  const auto instance = static_cast<size_t>(reinterpret_cast<uintptr_t>(data));
  return instance < GRIDSCOPE_NVIEWS ? instance : 0;
}

// A name with no widget behind it is passed over, so callers can run through whole name tables
// without checking each entry.
void set_sensitive(const gridscope_view &view, const char *name, bool sensitive) {
  Widget w = view.w(name);
  if (w != nullptr) XtSetSensitive(w, sensitive ? True : False);
}

// The last argument False keeps Motif from running the value-changed callbacks. Code that brings
// the toggles in line with the record therefore does not set off the handlers that would change
// the record again.
void set_toggle(const gridscope_view &view, const char *name, bool on) {
  Widget w = view.w(name);
  if (w != nullptr) XmToggleButtonSetState(w, on ? True : False, False);
}

// Takes the text literally, without the markup that BX_CONVERT understands. The label widget keeps
// its own copy of the string, so the one made here must be freed after the call.
void set_label(Widget w, const char *text) {
  if (w == nullptr) return;
  XmString s = XmStringCreateLocalized(const_cast<char *>(text));
  if (s == nullptr) {
    XtWarning("Failed to update labelString");
    return;
  }
  XtVaSetValues(w, XmNlabelString, s, nullptr);
  XmStringFree(s);
}

// Returns the resolution, contour and histogram flags to their starting values. gridscope_open and
// gridscope_update call it, so that drawing for new data or a new window does not rely on results
// marked as done earlier. The colour marks are cleared after gridscope_setcolorparms has run.
void reset_drawing_state(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  view.lastdrawrez = 0;
  view.plots_since_bounds = 25;
  gsc_clear_zscale_marks(instance);
  gridscope_setcolorparms(instance);
  gsc_clear_color_marks(instance);
  view.contourlorez = view.contourhirez = view.contourfullrez = 0;
  view.primary_histogram_set = view.primaryslope_histogram_set = view.secondary_histogram_set = 0;
}

// Fills in colour bounds only while the present ones are empty or reversed, so a range set by the
// host stays. For data from -3000 to -1000 the range is 2000 and the bounds become -3020 and -980.
// The contour interval is ten to the power floor(3.3) - 1 = 2, which is 100. A range of 0 skips
// the interval, because its logarithm is minus infinity.
void default_primary_bounds(gridscope_data &d) {
  if (d.primary_colortable_min < d.primary_colortable_max) return;
  const double range = d.primary_max - d.primary_min;
  d.primary_colortable_min = d.primary_min - 0.01 * range;
  d.primary_colortable_max = d.primary_max + 0.01 * range;
  if (range > 0.0) d.contour_interval = std::pow(10.0, std::floor(std::log10(range)) - 1.0);
}

// The three overlay list windows.
struct ListWindow {
  const char *title;
  const char *main_name;
  const char *form_name;
  // gridscope_startup puts this text over label_text once it has been converted, so label_text
  // stays visible only if the conversion fails.
  const char *header;
  const char *label_text;
  const char *delete_text;
  int delete_width;
  int form_x, form_y, form_w, form_h;
  int row_y;
  int list_y, list_h;
  // Form offsets, applied at the end of create_list. bottom_list has to clear the row of buttons:
  // in the site window the buttons end at 16 + 30 = 46, and the list stops at 60.
  int bottom_buttons, right, bottom_list, list_top;
  XtCallbackProc dismiss, remove, select;
};

// The position in this table is the list number k used throughout: 0 sites, 1 routes, 2
// navigation. The shells, widget handles and shown flags in gsc use the same index. The values are
// matched to the fields by position, so a new field needs a value at the same place in all three
// entries.
constexpr ListWindow kLists[3] = {
    {"Site List",
     "mainWindow_sitelist",
     "gridscope_sitelist",
     "Site | Lon | Lat | Depth | Color | Size | Name",
     "Site List:",
     "Delete Selected Sites",
     170,
     87,
     496,
     411,
     286,
     240,
     46,
     180,
     16,
     11,
     60,
     6,
     do_gridscope_sitelist_popdown,
     do_gridscope_sitelist_delete,
     do_gridscope_sitelistselect},
    {"Route List",
     "mainWindow_routelist",
     "gridscope_routelist",
     "Route | Waypoint | Lon | Lat | Depth | Distance | DistanceOverTopo | Waypoint Type",
     "Route List:",
     "Delete Selected Routes",
     170,
     72,
     524,
     415,
     239,
     200,
     40,
     150,
     9,
     15,
     49,
     0,
     do_gridscope_routelist_popdown,
     do_gridscope_routelist_delete,
     do_gridscope_routelistselect},
    {"Navigation List",
     "mainWindow_navlist",
     "gridscope_navlist",
     "Route | Navpoints | Color | Size | Name",
     "Navigation List:",
     "Delete Selected Navigation",
     210,
     76,
     548,
     415,
     243,
     200,
     40,
     150,
     13,
     15,
     53,
     0,
     do_gridscope_navlist_popdown,
     do_gridscope_navlist_delete,
     do_gridscope_navlistselect},
};

// Makes an Arg usable inside a braced list, which the XtSetArg macro alone cannot do. The cast is
// there because Xt declares resource names as non-const strings.
Arg arg(const char *name, XtArgVal value) {
  Arg a;
  XtSetArg(a, const_cast<char *>(name), value);
  return a;
}

// The Arg is filled in even when the conversion fails; the caller must look at ok before using it.
Arg font_arg(Widget w, bool &ok) {
  Boolean converted = False;
  const XtArgVal font = BX_CONVERT(w, kFont, "FontList", 0, &converted);
  ok = converted != 0;
  Arg a;
  XtSetArg(a, XmNfontList, font);
  return a;
}

// Creates a managed child from the given resources. When asked, it adds the font, converted
// against the parent because the child does not exist yet. A failed conversion leaves the font out
// and does not stop the child from being created.
Widget list_child(WidgetClass cls, const char *name, Widget parent, std::initializer_list<Arg> extra, bool font) {
  std::vector<Arg> args(extra);
  if (font) {
    bool ok = false;
    const Arg a = font_arg(parent, ok);
    if (ok) args.push_back(a);
  }
  Widget w = XtCreateManagedWidget(name, cls, parent, args.data(), static_cast<Cardinal>(args.size()));
  return w;
}

// Builds one list window's form and its children; handles in the window's order.
void create_list(int k, Widget parent) {
  const ListWindow &l = kLists[k];
  Widget *h = gsc.list_widgets[k];
  // The converters are registered before the children are made, since list_child converts the font
  // for most of them.
  RegisterBxConverters(XtWidgetToApplicationContext(parent));
  // The form is created unmanaged. gridscope_startup manages it after the children, their
  // attachments and the header text are in place, so the layout is not worked out for each step.
  Widget form = XtVaCreateWidget(l.form_name, xmFormWidgetClass, parent, XmNresizePolicy, XmRESIZE_GROW, XmNx, l.form_x,
                                 XmNy, l.form_y, XmNwidth, l.form_w, XmNheight, l.form_h, nullptr);
  h[0] = form;
  Widget dismiss = nullptr;
  Widget remove = nullptr;
  Widget label = nullptr;
  // The three builders are separate because the site window creates its children in another order
  // than the route and navigation windows. They capture by reference and fill in dismiss, remove
  // and label for the code that follows.
  auto make_dismiss = [&] {
    dismiss = list_child(xmPushButtonWidgetClass,
                         k == 0   ? "gridscope_pushButton_sitelist_dismiss"
                         : k == 1 ? "gridscope_pushButton_routelist_dismiss"
                                  : "gridscope_pushButton_navlist_dismiss",
                         form, {arg(XmNx, 290), arg(XmNy, l.row_y), arg(XmNwidth, 110), arg(XmNheight, 30)}, true);
    set_label(dismiss, "Dismiss");
  };
  auto make_delete = [&] {
    remove =
        list_child(xmPushButtonWidgetClass,
                   k == 0   ? "gridscope_pushButton_sitelist_delete"
                   : k == 1 ? "gridscope_pushButton_routelist_delete"
                            : "gridscope_pushButton_navlist_delete",
                   form, {arg(XmNx, 10), arg(XmNy, l.row_y), arg(XmNwidth, l.delete_width), arg(XmNheight, 30)}, true);
    set_label(remove, l.delete_text);
  };
  auto make_label = [&] {
    label = list_child(xmLabelWidgetClass,
                       k == 0   ? "gridscope_sitelist_label"
                       : k == 1 ? "gridscope_routelist_label"
                                : "gridscope_navlist_label",
                       form,
                       {arg(XmNx, 10), arg(XmNy, 10), arg(XmNwidth, 390), arg(XmNheight, 30),
                        arg(XmNalignment, XmALIGNMENT_BEGINNING)},
                       true);
    set_label(label, l.label_text);
  };
  if (k == 0) {
    make_dismiss();
    make_delete();
    make_label();
  } else {
    make_label();
    make_delete();
    make_dismiss();
  }
  const char *suffix = k == 0 ? "sitelist" : k == 1 ? "routelist" : "navlist";
  char name[64];
  std::snprintf(name, sizeof name, "gridscope_scrolledWindow_%s", suffix);
  // With application-defined scrolling the scrolled window leaves the scrolling to its child, and
  // the Motif list handles its own scroll bars.
  Widget scrolled = list_child(xmScrolledWindowWidgetClass, name, form,
                               {arg(XmNx, 10), arg(XmNy, l.list_y), arg(XmNwidth, 390), arg(XmNheight, l.list_h),
                                arg(XmNscrollingPolicy, XmAPPLICATION_DEFINED)},
                               false);
  std::snprintf(name, sizeof name, "gridscope_list_%s", suffix);
  Widget list =
      list_child(xmListWidgetClass, name, scrolled,
                 {arg(XmNwidth, 390), arg(XmNheight, l.list_h), arg(XmNselectionPolicy, XmEXTENDED_SELECT)}, true);
  // The slots differ by window. For sites, slots 1 to 3 hold the dismiss button, the delete button
  // and the label; for the other two they hold the label, the delete button and the dismiss
  // button. Slots 0, 4 and 5 are the form, the scrolled window and the list in all three.
  // gridscope_startup and hide_list rely on this order.
  if (k == 0) {
    h[1] = dismiss;
    h[2] = remove;
    h[3] = label;
  } else {
    h[1] = label;
    h[2] = remove;
    h[3] = dismiss;
  }
  h[4] = scrolled;
  h[5] = list;
  XtAddCallback(dismiss, XmNactivateCallback, l.dismiss, nullptr);
  XtAddCallback(remove, XmNactivateCallback, l.remove, nullptr);
  // The same procedure is registered for three selection reasons, so a selection reaches it even
  // if the selection policy of the list is changed.
  for (const char *reason : {XmNsingleSelectionCallback, XmNextendedSelectionCallback, XmNbrowseSelectionCallback})
    XtAddCallback(list, reason, l.select, nullptr);
  // The attachments replace the fixed positions given at creation. The buttons hold to the bottom
  // corners, the label spans the top, and the list takes up the space between, so it is the part
  // that grows with the window. This comes last because the scrolled window is attached to the
  // label, which must exist by then.
  XtVaSetValues(dismiss, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNtopAttachment,
                XmATTACH_NONE, XmNleftAttachment, XmATTACH_NONE, XmNbottomOffset, l.bottom_buttons, XmNrightOffset,
                l.right, nullptr);
  XtVaSetValues(remove, XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNtopAttachment,
                XmATTACH_NONE, XmNbottomOffset, l.bottom_buttons, XmNleftOffset, 10, nullptr);
  XtVaSetValues(label, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNleftOffset, 10,
                XmNrightOffset, l.right, XmNtopOffset, 10, nullptr);
  XtVaSetValues(scrolled, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label, XmNleftAttachment, XmATTACH_FORM,
                XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, l.bottom_list,
                XmNleftOffset, 10, XmNrightOffset, l.right, XmNtopOffset, l.list_top, nullptr);
}

// Empties the list as well as taking the window down. The popup callbacks fill it again when it is
// next shown. The null checks allow for windows that were not created.
void hide_list(int k) {
  gsc.list_shown[k] = 0;
  if (gsc.list_widgets[k][5] != nullptr) XmListDeleteAllItems(gsc.list_widgets[k][5]);
  if (gsc.list_shell[k] != nullptr) XtPopdown(gsc.list_shell[k]);
}

// Does nothing while the shell is missing. XtGrabNone leaves the other windows usable while the
// list is up. Shown is recorded as 2 and hidden as 0.
void show_list(int k) {
  if (gsc.list_shell[k] == nullptr) return;
  XtPopup(gsc.list_shell[k], XtGrabNone);
  gsc.list_shown[k] = 2;
}

// Counts the active flags themselves rather than trusting gsc.nviews. gridscope_action_sensitivity
// uses it to see whether any view is still free.
int count_active() {
  int n = 0;
  for (const gridscope_view &v : gridscope_views) n += v.data.active != 0 ? 1 : 0;
  return n;
}

// Recolours a font cursor: foreground on background, colours by name.
void recolor(Display *dpy, Cursor cursor, const char *fg, const char *bg) {
  // XRecolorCursor works from the red, green and blue values alone, so the names are parsed but no
  // colour cells are allocated. If either name is unknown, the cursor keeps its colours.
  const Colormap cmap = DefaultColormap(dpy, DefaultScreen(dpy));
  XColor f{};
  XColor b{};
  if (XParseColor(dpy, cmap, fg, &f) != 0 && XParseColor(dpy, cmap, bg, &b) != 0) XRecolorCursor(dpy, cursor, &f, &b);
}

// The pointer value is the view number itself, not an address, so nothing has to be kept alive or
// freed. view_of reads it back.
void set_user_data(Widget w, size_t instance) {
  if (w != nullptr) XtVaSetValues(w, XmNuserData, reinterpret_cast<XtPointer>(instance), nullptr);
}

}  // namespace

// ------------------------------------------------------------ start-up

extern "C" int gridscope_startup(int verbose, Widget parent, XtAppContext app, int *error) try {
  *error = QZ_ERROR_NONE;
  gsc.verbose = verbose;
  gsc.parent = parent;
  gsc.app_context = app;
  gsc.timer_armed = 0;
  gsc.idle_ticks = 0;
  gsc.idle_tick_threshold = 10;
  gsc.timer_interval_ms = 100;
  gsc.nviews = 0;
  gsc.started = true;
  // The shared record and every view record are reset before any list window is built, and the
  // timer is started only after the windows exist.
  gridscope_reset_shared(1);
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) gridscope_reset(v);
  for (int k = 0; k < 3; k++) {
    // The shells are created but not popped up; show_list does that when the user asks for a list.
    gsc.list_shell[k] =
        XtVaCreatePopupShell("topLevelShell", topLevelShellWidgetClass, parent, XmNtitle, kLists[k].title, nullptr);
    gsc.list_main[k] =
        XtVaCreateManagedWidget(kLists[k].main_name, xmMainWindowWidgetClass, gsc.list_shell[k], nullptr);
    create_list(k, gsc.list_main[k]);
    // The label sits in slot 3 for sites and in slot 1 for the other two, as create_list stored
    // it.
    Widget label = k == 0 ? gsc.list_widgets[k][3] : gsc.list_widgets[k][1];
    Boolean ok = False;
    const XtArgVal header = BX_CONVERT(label, kLists[k].header, "XmString", 0, &ok);
    if (ok) {
      XtVaSetValues(label, XmNlabelString, header, nullptr);
      XmStringFree(reinterpret_cast<XmString>(header));
    }
    XtManageChild(gsc.list_widgets[k][0]);
    gsc.list_shown[k] = 0;
  }
  do_gridscope_settimer();
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_init(int verbose, size_t *instance, int *error) try {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (refused_before_startup(__func__, error)) return QZ_FAILURE;
  *instance = 999;
  // Returns the first view whose init is not 2 but does not mark it as taken. Only gridscope_open
  // sets init to 2, so a second call before that returns the same view. If every view is in use,
  // the instance is left at 999 and the call fails.
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    if (gridscope_views[v].init != 2) {
      *instance = v;
      return QZ_SUCCESS;
    }
  }
  std::fprintf(stderr, "Unable to create gridscope - all %d gridscope windows already in use.\n", GRIDSCOPE_NVIEWS);
  return QZ_FAILURE;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_setwindowparms(int verbose, size_t instance, gridscope_instance_notify dismiss_notify,
                                        const char *title, int xo, int yo, int width, int height, int lorez_dimension,
                                        int hirez_dimension, int lorez_navdecimate, int hirez_navdecimate,
                                        int *error) try {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  // Only stores the values. gridscope_open reads the title, position and size when it builds the
  // window, so this belongs before the first open. The width and height are those of the drawing
  // area, not of the whole window. A null title becomes an empty one.
  if (refused_before_startup(__func__, error) || bad_instance(instance, error)) return QZ_FAILURE;
  gridscope_data &d = gridscope_views[instance].data;
  d.gridscope_dismiss_notify = dismiss_notify;
  gsc_copy_text(d.title, title != nullptr ? title : "");
  d.xo = xo;
  d.yo = yo;
  d.width = width;
  d.height = height;
  d.lorez_dimension = lorez_dimension;
  d.hirez_dimension = hirez_dimension;
  d.lorez_navdecimate = lorez_navdecimate;
  d.hirez_navdecimate = hirez_navdecimate;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_setviewcontrols(int verbose, size_t instance, int display_mode, int mouse_mode, int grid_mode,
                                         int primary_histogram, int primaryslope_histogram, int secondary_histogram,
                                         int primary_shade_mode, int slope_shade_mode, int secondary_shade_mode,
                                         int grid_contour_mode, int site_view_mode, int route_view_mode,
                                         int nav_view_mode, int navdrape_view_mode, int vector_view_mode,
                                         double exageration, double modelelevation3d, double modelazimuth3d,
                                         double viewelevation3d, double viewazimuth3d, double illuminate_magnitude,
                                         double illuminate_elevation, double illuminate_azimuth, double slope_magnitude,
                                         double overlay_shade_magnitude, double overlay_shade_center,
                                         int overlay_shade_mode, double contour_interval, int display_projection_mode,
                                         const char *display_projection_id, int *error) try {
  *error = QZ_ERROR_NONE;
  // Stores the whole set of view controls without checking the values. It may be called before the
  // window exists, since gridscope_open brings the widgets in line with the record.
  if (refused_before_startup(__func__, error) || bad_instance(instance, error)) return QZ_FAILURE;
  gridscope_data &d = gridscope_views[instance].data;
  d.display_mode = display_mode;
  d.mouse_mode = mouse_mode;
  d.grid_mode = grid_mode;
  d.primary_histogram = primary_histogram;
  d.primaryslope_histogram = primaryslope_histogram;
  d.secondary_histogram = secondary_histogram;
  d.primary_shade_mode = primary_shade_mode;
  d.slope_shade_mode = slope_shade_mode;
  d.secondary_shade_mode = secondary_shade_mode;
  d.grid_contour_mode = grid_contour_mode;
  d.site_view_mode = site_view_mode;
  d.route_view_mode = route_view_mode;
  d.nav_view_mode = nav_view_mode;
  d.navdrape_view_mode = navdrape_view_mode;
  d.vector_view_mode = vector_view_mode;
  d.exageration = exageration;
  d.modelelevation3d = modelelevation3d;
  d.modelazimuth3d = modelazimuth3d;
  d.viewelevation3d = viewelevation3d;
  d.viewazimuth3d = viewazimuth3d;
  d.illuminate_magnitude = illuminate_magnitude;
  d.illuminate_elevation = illuminate_elevation;
  d.illuminate_azimuth = illuminate_azimuth;
  d.slope_magnitude = slope_magnitude;
  d.overlay_shade_magnitude = overlay_shade_magnitude;
  d.overlay_shade_center = overlay_shade_center;
  d.overlay_shade_mode = overlay_shade_mode;
  d.contour_interval = contour_interval;
  d.display_projection_mode = display_projection_mode;
  gsc_copy_text(d.display_projection_id, display_projection_id != nullptr ? display_projection_id : "");
  // The widgets are refreshed only for an open view. gridscope_set_widgets goes first because it
  // can still correct the stored modes, for example from 2D to 3D or from rotating to panning.
  if (d.active != 0) gridscope_set_widgets(verbose, instance, error);
  if (d.active != 0) gridscope_update_sensitivity(verbose, instance, error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

// ------------------------------------------------------------ opening

extern "C" int gridscope_open(int verbose, size_t instance, int *error) try {
  *error = QZ_ERROR_NONE;
  if (refused_before_startup(__func__, error) || bad_instance(instance, error)) return QZ_FAILURE;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // Opening a view that is already active must not count it again, because gridscope_destroy takes
  // off only one and releases the shared data when the count falls below 1.
  if (d.active == 0) gsc.nviews++;  // a view counts once it is open
  d.active = 1;
  // The window, callbacks and cursors are made once. Opening the same view again skips this block
  // and goes on to reset the drawing state and refresh the widgets.
  if (view.init != 2) {
    // The shell is 200 wider and 30 taller than the drawing area: an area of 800 by 600 gives a
    // shell of 1000 by 630. gridscope_resize takes the same amounts off again, so the numbers must
    // agree in both places.
    view.topLevelShell = XtVaCreatePopupShell("topLevelShell", topLevelShellWidgetClass, gsc.parent, XmNtitle, d.title,
                                              XmNwidth, d.width + 200, XmNheight, d.height + 30, nullptr);
    view.mainWindow =
        XtVaCreateManagedWidget("mainWindow_gridscope", xmMainWindowWidgetClass, view.topLevelShell, nullptr);
    gridscope_create_widgets(&view.widgets, view.mainWindow, "gridscope_surfaceviewer");
    Widget form = view.widgets.at[1];
    XtVaSetValues(form, XmNx, d.xo, XmNy, d.yo, XmNwidth, d.width + 200, XmNheight, d.height + 30, nullptr);
    XtManageChild(form);
    // The popup realises the shell. It has to come before the OpenGL widget is set up, because the
    // XtWindow calls below need windows that exist on the server.
    XtPopup(view.topLevelShell, XtGrabNone);
    // Event handlers receive the view number as client data, while the widget callbacks look it up
    // from user data through view_of.
    XtAddEventHandler(view.topLevelShell, StructureNotifyMask, False, gridscope_resize,
                      reinterpret_cast<XtPointer>(instance));
    XtAddEventHandler(view.w("gridscope_form_profile"), StructureNotifyMask, False, do_gridscope_profile_resize,
                      reinterpret_cast<XtPointer>(instance));
    Widget area = view.w("gridscope_drawingArea_gridscope");
    Arg args[6];
    XtSetArg(args[0], GLwNrgba, True);
    XtSetArg(args[1], GLwNdepthSize, 1);
    XtSetArg(args[2], GLwNdoublebuffer, True);
    XtSetArg(args[3], GLwNallocateBackground, True);
    XtSetArg(args[4], XmNwidth, d.width);
    XtSetArg(args[5], XmNheight, d.height);
    view.glwmda = GLwCreateMDrawingArea(area, const_cast<char *>("glwidget"), args, 6);
    XtManageChild(view.glwmda);
    XtAddCallback(view.glwmda, GLwNexposeCallback, do_gridscope_glwda_expose, nullptr);
    XtAddCallback(view.glwmda, GLwNresizeCallback, do_gridscope_glwda_resize, nullptr);
    XtAddCallback(view.glwmda, GLwNinputCallback, do_gridscope_glwda_input, nullptr);
    view.dpy = XtDisplay(view.glwmda);
    // XSelectInput replaces this client's whole event mask on the window instead of adding to it,
    // so the value has to contain every event wanted there.
    XSelectInput(view.dpy, XtWindow(view.glwmda), 0xA00F);
    view.xid = XtWindow(area);
    const Colormap cmap = DefaultColormap(view.dpy, DefaultScreen(view.dpy));
    for (const char *colour : {"red", "green", "blue", "black", "white", "coral"}) {
      XColor screen{};
      XColor exact{};
      XAllocNamedColor(view.dpy, cmap, colour, &screen, &exact);
    }
    // The order follows the GSC_CURSOR_ indices. Some glyphs appear more than once because the
    // cursors differ only in the colours given to them below. A new or moved index needs the same
    // change here.
    constexpr unsigned int glyphs[GSC_NCURSORS] = {XC_target, XC_target, XC_target, XC_fleur, XC_fleur, XC_sizing,
                                                   XC_sizing, XC_boat,   XC_boat,   XC_watch, XC_watch};
    for (int c = 0; c < GSC_NCURSORS; c++) view.cursors[c] = XCreateFontCursor(view.dpy, glyphs[c]);
    recolor(view.dpy, view.cursors[GSC_CURSOR_TARGET_GREEN], "green", "coral");
    for (int c : {GSC_CURSOR_TARGET_RED, GSC_CURSOR_FLEUR_RED, GSC_CURSOR_SIZING_RED, GSC_CURSOR_BOAT_RED,
                  GSC_CURSOR_WATCH_RED})
      recolor(view.dpy, view.cursors[c], "red", "coral");
    XDefineCursor(view.dpy, XtWindow(view.glwmda), view.cursors[GSC_CURSOR_TARGET]);
    // From here on view_of can find the view from any of these widgets. The widget table counts
    // from 1, so the loop runs up to and including GSC_NWIDGETS.
    set_user_data(view.topLevelShell, instance);
    set_user_data(view.mainWindow, instance);
    for (int p = 1; p <= GSC_NWIDGETS; p++) set_user_data(view.widgets.at[p], instance);
    set_user_data(view.glwmda, instance);
    // Marks the view as taken for gridscope_init. It must be set before the calls further down,
    // since gridscope_set_widgets and most of gridscope_update_sensitivity do nothing until init
    // is 2.
    view.init = 2;
  }
  // These marks are cleared on every open, not just the first, so positions are not taken as
  // projected from an earlier use of the window.
  view.projected = 0;
  view.all_projected = 0;
  reset_drawing_state(instance);
  default_primary_bounds(d);

  char version[256];
  std::snprintf(version, sizeof version, "::#TimesMedium14:t\"QZ-Suite Release %s\"#TimesMedium14\"%s\"", kVersion,
                kReleaseDate);
  Widget label = view.w("gridscope_label_about_version");
  Boolean ok = False;
  // The text carries font markup that the converter interprets. set_label would show the markup as
  // plain characters.
  const XtArgVal text = BX_CONVERT(label, version, "XmString", 0, &ok);
  if (ok) {
    XtVaSetValues(label, XmNlabelString, text, nullptr);
    XmStringFree(reinterpret_cast<XmString>(text));
  } else {
    XtWarning("Failed to update labelString");
  }
  gridscope_set_widgets(verbose, instance, error);
  gridscope_update_sensitivity(verbose, instance, error);
  // One more open view may have used up the last free one, which switches off the actions with
  // mask bit 0x200 in the other views too.
  gridscope_action_sensitivityall();
  gridscope_reset_glx(instance);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_update(int verbose, size_t instance, int *error) try {
  *error = QZ_ERROR_NONE;
  if (refused_before_startup(__func__, error) || bad_instance(instance, error)) return QZ_FAILURE;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  reset_drawing_state(instance);
  // Without a primary grid there is no data range to take the bounds from, so the bounds wait
  // until one is loaded.
  if (d.primary_nxy > 0) default_primary_bounds(d);
  // The same 1 percent margin as for the primary grid, with the shading centre put in the middle.
  // Data from 10 to 30 gives a centre of 20 and bounds of 9.8 and 30.2. Bounds that are already in
  // order are kept, and the centre with them.
  if (d.secondary_nxy > 0 && d.secondary_colortable_min >= d.secondary_colortable_max) {
    const double range = d.secondary_max - d.secondary_min;
    d.overlay_shade_center = 0.5 * (d.secondary_min + d.secondary_max);
    d.secondary_colortable_min = d.secondary_min - 0.01 * range;
    d.secondary_colortable_max = d.secondary_max + 0.01 * range;
  }
  if (d.active != 0) gridscope_set_widgets(verbose, instance, error);
  if (d.active != 0) gridscope_update_sensitivity(verbose, instance, error);
  if (gsc.verbose >= 2) std::fprintf(stderr, "Calling gridscope_plotlowhigh from gridscope_update\n");
  // The plot comes last, after the bounds are settled and the old drawing marks are cleared.
  gridscope_plotlowhigh(instance);
  gridscope_plotlowhighall(instance);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_set_widgets(int verbose, size_t instance, int *error) try {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (instance >= GRIDSCOPE_NVIEWS) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // Before the window is built there are no widgets to set. This is not an error, since
  // gridscope_open calls again once they exist.
  if (view.init != 2) return QZ_SUCCESS;
  // Projection mode 3 allows only the 3D display, so the stored mode is corrected before the
  // toggles show it. gridscope_update_sensitivity applies the same rule and also greys out the 2D
  // toggle.
  if (d.display_projection_mode == 3) d.display_mode = 1;
  set_toggle(view, "gridscope_toggleButton_display_2D", d.display_mode == 0);
  set_toggle(view, "gridscope_toggleButton_display_3D", d.display_mode == 1);
  // Must follow the correction of display_mode, because the mouse modes for rotating are accepted
  // only in 3D and would otherwise be changed to panning.
  set_gridscope_mouse_mode(instance, d.mouse_mode);
  set_gridscope_grid_mode(instance, d.grid_mode);
  // There is one histogram toggle for three grids, so it shows the flag of the grid on display:
  // primary for mode 0, slope for 1, secondary for anything else.
  if (d.grid_mode == 0)
    set_toggle(view, "gridscope_toggleButton_histogram", d.primary_histogram != 0);
  else
    set_gridscope_histogram_mode(instance, d.grid_mode == 1 ? d.primaryslope_histogram : d.secondary_histogram);
  set_toggle(view, "gridscope_toggleButton_overlay_contour", d.grid_contour_mode == 1);
  set_toggle(view, "gridscope_toggleButton_site", d.site_view_mode == 1);
  set_toggle(view, "gridscope_toggleButton_route", d.route_view_mode == 1);
  set_toggle(view, "gridscope_toggleButton_nav", d.nav_view_mode == 1);
  set_toggle(view, "gridscope_toggleButton_navdrape", d.navdrape_view_mode == 1);
  set_toggle(view, "gridscope_toggleButton_vector", d.vector_view_mode == 1);
  // The colour table and shading toggles are shared by the grids as well. They show the settings
  // of the current grid; the settings of the others stay in the record.
  if (d.grid_mode == 0) {
    do_gridscope_colortable(instance, d.primary_colortable);
    do_gridscope_shade_mode(instance, d.primary_shade_mode);
  } else if (d.grid_mode == 1) {
    do_gridscope_colortable(instance, d.slope_colortable);
    do_gridscope_shade_mode(instance, d.slope_shade_mode);
  } else if (d.grid_mode == 2) {
    do_gridscope_colortable(instance, d.secondary_colortable);
    do_gridscope_colortable_mode(instance, d.secondary_colortable_mode);
    do_gridscope_shade_mode(instance, d.secondary_shade_mode);
  }
  Widget radio = view.w("gridscope_radioBox_mouse");
  // The radio box of mouse modes is shown only when the drawing area is taller than 700.
  // gridscope_resize tests for at least 701, which is the same limit for whole numbers, so both
  // must change together.
  if (d.height > 700)
    XtManageChild(radio);
  else
    XtUnmanageChild(radio);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" void gridscope_resize(Widget w, XtPointer client_data, XEvent *event, Boolean *) {
  // The handler is registered for all structure events, which also report mapping and unmapping.
  // Only a configure event can bring a new size.
  if (event == nullptr || event->type != ConfigureNotify) return;
  const auto instance = static_cast<size_t>(reinterpret_cast<uintptr_t>(client_data));
  if (instance >= GRIDSCOPE_NVIEWS) return;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  Dimension width = 0;
  Dimension height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  // Takes off the space for the controls that gridscope_open added: a shell of 1000 by 630 leaves
  // an area of 800 by 600.
  const int area_width = static_cast<int>(width) - 200;
  const int area_height = static_cast<int>(height) - 30;
  // Moving the window sends a configure event too. Leaving here when the size is the same avoids
  // resetting OpenGL and plotting again for a mere move.
  if (area_width == d.width && area_height == d.height) return;
  // A shell no larger than its controls would give an area of zero or less, such as 200 - 200 = 0.
  // The last usable size is kept.
  if (area_width < 1 || area_height < 1) return;
  d.width = area_width;
  d.height = area_height;
  XtVaSetValues(view.w("gridscope_drawingArea_gridscope"), XmNwidth, area_width, XmNheight, area_height, nullptr);
  XtVaSetValues(view.glwmda, XmNwidth, area_width, XmNheight, area_height, nullptr);
  // The widgets have their new size first, then the OpenGL state is reset, and the plot at the end
  // draws into the result.
  gridscope_reset_glx(instance);
  Widget radio = view.w("gridscope_radioBox_mouse");
  if (area_height >= 701)
    XtManageChild(radio);
  else
    XtUnmanageChild(radio);
  if (gsc.verbose >= 2) std::fprintf(stderr, "Calling gridscope_plotlowhigh from gridscope_resize\n");
  gridscope_plotlowhigh(instance);
}

// ------------------------------------------------------------ destroying

extern "C" int gridscope_destroy(int verbose, size_t instance, int destroywidgets, int *error) try {
  *error = QZ_ERROR_NONE;
  if (refused_before_startup(__func__, error) || bad_instance(instance, error)) return QZ_FAILURE;
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // A view that is not open is left alone and reported as success, so destroying twice does not
  // lower the count twice or call the host twice.
  if (d.active == 0) return QZ_SUCCESS;
  // Closed before its widgets go: the form's destroy callback, run by the
  // widget destruction below, then finds the view released and leaves it.
  d.active = 0;
  view.init = 0;
  if (destroywidgets != 0 && view.dpy != nullptr) {
    // Two contexts can exist, each with its own flag. Each is made non-current before it is
    // destroyed and its flag is cleared, and both go before the shell whose window they draw to.
    if (view.prglx_init != 0) {
      gridscope_glx_makecurrent(view.dpy, None, nullptr);
      gridscope_glx_destroycontext(view.dpy, view.prglx_context);
      view.prglx_init = 0;
    }
    if (view.glx_init != 0) {
      gridscope_glx_makecurrent(view.dpy, None, nullptr);
      gridscope_glx_destroycontext(view.dpy, view.glx_context);
      view.glx_init = 0;
    }
    if (view.topLevelShell != nullptr) XtDestroyWidget(view.topLevelShell);
  } else if (view.glx_init != 0 && view.dpy != nullptr) {
    // The window is on its way out: the context goes with the record.
    gridscope_glx_makecurrent(view.dpy, None, nullptr);
    gridscope_glx_destroycontext(view.dpy, view.glx_context);
    view.glx_init = 0;
  }
  // The cursors are server resources that do not go with the widgets. Setting each to 0 marks it
  // as freed, and the display pointer is null for a view whose window was never built.
  if (view.dpy != nullptr)
    for (Cursor &c : view.cursors)
      if (c != 0) {
        XFreeCursor(view.dpy, c);
        c = 0;
      }
  gsc.nviews--;
  // The grids, picks and projections belong to this view alone and are released whether or not
  // others are open.
  gsc_free_primary(instance);
  gsc_free_secondary(instance);
  gsc_release_view_picks(instance);
  // The projections the drawing made would otherwise outlive the view.
  gsc_free_projections(instance);
  // Sites, routes, navigation and vectors are shared by the views, so they are released only with
  // the last one. The list windows are hidden first because their rows show that data.
  if (gsc.nviews < 1) {
    gsc.nviews = 0;
    for (int k = 0; k < 3; k++) hide_list(k);
    gridscope_release_shared();
    gridscope_reset_shared(0);
  }
  // Copied out because gridscope_reset works on the record that holds it. The host is called at
  // the very end, when the view is already released and the other views have been updated.
  gridscope_instance_notify dismiss = d.gridscope_dismiss_notify;
  gridscope_reset(instance);
  // A view has become free, so actions that need a free one can be switched on again in the views
  // that remain.
  gridscope_action_sensitivityall();
  (void)verbose;
  if (dismiss != nullptr) dismiss(instance);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_quit(int verbose, int *error) try {
  *error = QZ_ERROR_NONE;
  if (refused_before_startup(__func__, error)) return QZ_FAILURE;
  // Hides the contents of the list windows. The shells themselves are not destroyed here.
  for (int k = 0; k < 3; k++)
    if (gsc.list_widgets[k][0] != nullptr) XtUnmanageChild(gsc.list_widgets[k][0]);
  // Takes the views that have been opened; gridscope_destroy skips any that are no longer active.
  // With the last view the shared data goes too.
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (gridscope_views[v].init != 0) gridscope_destroy(verbose, v, 1, error);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

void do_gridscope_dismiss(Widget w, XtPointer, XtPointer) {
  // The dismiss button starts the closing, so gridscope_destroy is told to destroy the widgets as
  // well.
  const size_t instance = view_of(w);
  int error = 0;
  if (gridscope_views[instance].data.active != 0) gridscope_destroy(gsc.verbose, instance, 1, &error);
}

void do_gridscope_form_destroy(Widget w, XtPointer, XtPointer) {
  // Runs when the form is already being destroyed from outside. The 0 tells gridscope_destroy to
  // leave the widgets to Xt and release only the context, the cursors and the data.
  const size_t instance = view_of(w);
  int error = 0;
  if (gridscope_views[instance].data.active != 0) gridscope_destroy(gsc.verbose, instance, 0, &error);
}

// ------------------------------------------------------------ dialogs and lists

void do_gridscope_aboutpopup(Widget w, XtPointer, XtPointer) {
  XtManageChild(gridscope_views[view_of(w)].w("gridscope_bulletinBoard_about"));
}

void do_gridscope_aboutpopdown(Widget w, XtPointer, XtPointer) {
  XtUnmanageChild(gridscope_views[view_of(w)].w("gridscope_bulletinBoard_about"));
}

void do_gridscope_sitelistpopup(Widget, XtPointer, XtPointer) {
  // hide_list empties the rows when a list is closed, so each popup has to fill them again. The
  // route and navigation lists work the same way.
  show_list(0);
  gridscope_updatesitelist();
}
void do_gridscope_routelistpopup(Widget, XtPointer, XtPointer) {
  show_list(1);
  gridscope_updateroutelist();
}
void do_gridscope_navlistpopup(Widget, XtPointer, XtPointer) {
  show_list(2);
  gridscope_updatenavlist();
}
void do_gridscope_sitelist_popdown(Widget, XtPointer, XtPointer) {
  if (gsc.verbose >= 0) std::fprintf(stderr, "do_gridscope_sitelist_popdown:\n");
  hide_list(0);
}
void do_gridscope_routelist_popdown(Widget, XtPointer, XtPointer) {
  if (gsc.verbose >= 0) std::fprintf(stderr, "do_gridscope_routelist_popdown:\n");
  hide_list(1);
}
void do_gridscope_navlist_popdown(Widget, XtPointer, XtPointer) {
  if (gsc.verbose >= 0) std::fprintf(stderr, "do_gridscope_navlist_popdown:\n");
  hide_list(2);
}

// ------------------------------------------------------------ busy message and labels

extern "C" int do_gridscope_message_on(const char *message, size_t instance) try {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  view.message_on = 1;
  Widget label = view.w("gridscope_label_message");
  Widget board = view.w("gridscope_bulletinBoard_message");
  // Without the message widgets the call does nothing further; it still counts as success, as a
  // message is only an aid to the user.
  if (label == nullptr || board == nullptr) return QZ_SUCCESS;
  set_label(label, message);
  XtManageChild(board);
  // Climbs from the label to the dialog's own shell, then on to the top-level shell above it. The
  // loop below needs both to tell a dialog that is still coming up from a window that is not
  // visible at all.
  Widget dialog = label;
  while (dialog != nullptr && !XtIsShell(dialog)) dialog = XtParent(dialog);
  Widget top = dialog != nullptr ? XtParent(dialog) : nullptr;
  while (top != nullptr && !XtIsTopLevelShell(top)) top = XtParent(top);
  if (dialog != nullptr && top != nullptr && XtIsRealized(dialog) && XtIsRealized(top)) {
    Display *dpy = XtDisplay(dialog);
    XWindowAttributes attributes;
    // Handles events until the dialog is viewable, so the message is on the screen before the
    // caller starts its long work. Other callbacks can run from inside this loop, because the
    // events dispatched are not limited to the dialog.
    while (XGetWindowAttributes(dpy, XtWindow(dialog), &attributes) != 0 && attributes.map_state != IsViewable) {
      XWindowAttributes top_attributes;
      // While the main window is iconified or unmapped the dialog cannot become viewable, and the
      // loop would wait for an event that may not come.
      if (XGetWindowAttributes(dpy, XtWindow(top), &top_attributes) != 0 && top_attributes.map_state != IsViewable)
        break;
      XEvent event;
      XtAppNextEvent(XtWidgetToApplicationContext(dialog), &event);
      XtDispatchEvent(&event);
    }
  }
  // A viewable window may still be blank. This handles the pending exposures so that the text is
  // painted now.
  if (top != nullptr) XmUpdateDisplay(top);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_SUCCESS)

extern "C" int do_gridscope_message_off(size_t instance) try {
  if (instance >= GRIDSCOPE_NVIEWS) return QZ_SUCCESS;
  gridscope_view &view = gridscope_views[instance];
  Widget board = view.w("gridscope_bulletinBoard_message");
  if (board == nullptr) return QZ_SUCCESS;
  XtUnmanageChild(board);
  XFlush(XtDisplay(board));
  // Waits until the server has taken the dialog down. False keeps the events already queued. The
  // update after it then repaints the part of the main window that the dialog covered.
  XSync(XtDisplay(board), False);
  if (view.mainWindow != nullptr) XmUpdateDisplay(view.mainWindow);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH_RETURN(nullptr, QZ_SUCCESS)

extern "C" void set_gridscope_label_string(Widget w, const char *text) try {
  // Null text clears the label here, while the multiline version leaves the label as it is.
  set_label(w, text != nullptr ? text : "");
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void set_gridscope_label_multiline_string(Widget w, const char *text) try {
  if (w == nullptr || text == nullptr) return;
  Boolean ok = False;
  // Goes through the converter, so the text may carry markup and line breaks, as the entries of
  // kHelp do. On failure the label keeps its old text.
  const XtArgVal s = BX_CONVERT(w, text, "XmString", 0, &ok);
  if (!ok) {
    XtWarning("Failed to update labelString");
    return;
  }
  XtVaSetValues(w, XmNlabelString, s, nullptr);
  XmStringFree(reinterpret_cast<XmString>(s));
}
QZ_ENTRY_CATCH_VOID(nullptr)

// ------------------------------------------------------------ actions, notifies, sensitivity

extern "C" int gridscope_addaction(int verbose, size_t instance, gridscope_action_notify notify, const char *label,
                                   int sensitive, int *error) try {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (refused_before_startup(__func__, error) || bad_instance(instance, error)) return QZ_FAILURE;
  gridscope_view &view = gridscope_views[instance];
  Widget menu = view.w("gridscope_pulldownMenu_action");
  // The record holds 25 actions; a further one would be written past it.
  if (view.action_count >= GRIDSCOPE_NACTIONS || menu == nullptr || label == nullptr) {
    *error = QZ_ERROR_BAD_PARAMETER;
    return QZ_FAILURE;
  }
  std::vector<Arg> args;
  Boolean ok = False;
  const XtArgVal text = BX_CONVERT(menu, label, "XmString", 0, &ok);
  if (ok) args.push_back(arg(XmNlabelString, text));
  // Reset so that a success left over from the label cannot stand in for a failed font conversion.
  ok = False;
  const XtArgVal font = BX_CONVERT(menu, kFont, "FontList", 0, &ok);
  if (ok) args.push_back(arg(XmNfontList, font));
  // Lets view_of find the view from the button, as for the widgets made in gridscope_open.
  args.push_back(arg(XmNuserData, static_cast<XtArgVal>(instance)));
  Widget button = XmCreatePushButton(menu, const_cast<char *>(label), args.data(), static_cast<Cardinal>(args.size()));
  // The button and its mask share one index, which is how gridscope_action_sensitivity pairs them.
  view.pushButton_action[view.action_count] = button;
  view.action_masks[view.action_count] = sensitive;
  if (text != 0 && args.size() > 1) XmStringFree(reinterpret_cast<XmString>(text));
  XtManageChild(button);
  if (notify != nullptr) XtAddCallback(button, XmNactivateCallback, notify, reinterpret_cast<XtPointer>(instance));
  // The count goes up before the sensitivity pass, which looks only at entries below the count;
  // otherwise the new button would not get its starting state.
  view.action_count++;
  gridscope_action_sensitivity(instance);
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_addpicknotify(int verbose, size_t instance, int picktype, gridscope_instance_notify notify,
                                       int *error) try {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (refused_before_startup(__func__, error) || bad_instance(instance, error)) return QZ_FAILURE;
  if (picktype >= 1 && picktype <= 7) gridscope_views[instance].data.gridscope_pick_notify[picktype - 1] = notify;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

extern "C" int gridscope_setsensitivitynotify(int verbose, size_t instance, gridscope_void_notify notify,
                                              int *error) try {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (refused_before_startup(__func__, error) || bad_instance(instance, error)) return QZ_FAILURE;
  // The host function is called after each pass of gridscope_action_sensitivity over this view.
  // Null turns it off.
  gridscope_views[instance].data.gridscope_sensitivity_notify = notify;
  return QZ_SUCCESS;
}
QZ_ENTRY_CATCH(error)

int gridscope_setcolorchangenotify(int verbose, size_t instance, gridscope_instance_notify notify, int *error) {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  if (bad_instance(instance, error)) return QZ_FAILURE;
  gridscope_views[instance].data.gridscope_colorchange_notify = notify;
  return QZ_SUCCESS;
}

// Decides whether an action can be used. A mask of 0 asks for nothing and is on. Otherwise the low
// bits are alternatives, tried in turn until one holds: mask 0x3 with two picked points fails the
// test for one point and passes the test for two. The function changes no state, so it can be
// called with any records.
bool gsc_action_sensitive(int mask, const gridscope_data &d, const gridscope_shared &s, int active_views) {
  bool sensitive = mask == 0;
  if (!sensitive) {
    // The pick counts must match exactly: bit 0x1 is not met by two points, nor bit 0x2 by one. An
    // area or region counts only once its status has reached 2.
    if ((mask & 0x1) != 0 && d.pick.npoints == 1)
      sensitive = true;
    else if ((mask & 0x2) != 0 && d.pick.npoints == 2)
      sensitive = true;
    else if ((mask & 0x4) != 0 && d.area.status == 2)
      sensitive = true;
    else if ((mask & 0x8) != 0 && d.region.status == 2)
      sensitive = true;
    else if ((mask & 0x10) != 0 && s.site_selected >= 0)
      sensitive = true;
    else if ((mask & 0x20) != 0 && s.route_selected >= 0)
      sensitive = true;
    else if ((mask & 0x40) != 0 && s.navpick.nselected == 1)
      sensitive = true;
    else if ((mask & 0x80) != 0 && s.navpick.nselected == 2)
      sensitive = true;
    else if ((mask & 0x100) != 0) {
      // One navigation with a selected point is enough. The null check covers a count without an
      // array.
      for (int k = 0; k < s.nnav && s.navs != nullptr; k++)
        if (s.navs[k].nselected > 0) sensitive = true;
    } else if (((mask & 0x400) != 0 && s.nsite > 0) || ((mask & 0x800) != 0 && s.nroute > 0)) {
      sensitive = true;
    }
  }
  // This bit works as a veto after the alternatives. Mask 0x201 with one picked point is on while
  // a view is free and off once all are open.
  if ((mask & 0x200) != 0 && active_views >= GRIDSCOPE_NVIEWS) sensitive = false;
  return sensitive;
}

int gridscope_action_sensitivity(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  const int active = count_active();
  // Both limits apply, so a wrong count cannot lead past the fixed arrays. Entries without a
  // button are skipped.
  for (int k = 0; k < view.action_count && k < GRIDSCOPE_NACTIONS; k++) {
    if (view.pushButton_action[k] == nullptr) continue;
    const bool on = gsc_action_sensitive(view.action_masks[k], view.data, gridscope_shared_record, active);
    XtSetSensitive(view.pushButton_action[k], on ? True : False);
  }
  // Called after the view's own buttons are settled, so the host can adjust its controls to the
  // same state.
  if (view.data.gridscope_sensitivity_notify != nullptr) view.data.gridscope_sensitivity_notify();
  return QZ_SUCCESS;
}

int gridscope_action_sensitivityall() {
  // Selections of sites, routes and navigation are shared, so a change made in one view can switch
  // actions in every open one.
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (gridscope_views[v].data.active != 0) gridscope_action_sensitivity(v);
  return QZ_SUCCESS;
}

int gridscope_update_sensitivity(int verbose, size_t instance, int *error) {
  (void)verbose;
  *error = QZ_ERROR_NONE;
  // Does not check the instance; callers must pass a valid one.
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  const gridscope_shared &s = gridscope_shared_record;
  // The named widgets exist only once the window is built. The action buttons below are handled
  // regardless, as they check their own entries.
  if (view.init == 2) {
    if (d.display_projection_mode == 3) d.display_mode = 1;
    set_sensitive(view, "gridscope_toggleButton_display_2D", d.display_projection_mode != 3);
    // Controls that act on the primary grid. A new control that needs that grid must be added here
    // by its exact widget name, because set_sensitive passes over unknown names without a message.
    static constexpr const char *kPrimary[] = {"gridscope_toggleButton_data_primary",
                                               "gridscope_toggleButton_data_primaryslope",
                                               "gridscope_toggleButton_histogram",
                                               "gridscope_toggleButton_overlay_none",
                                               "gridscope_toggleButton_overlay_illumination",
                                               "gridscope_toggleButton_overlay_slope",
                                               "gridscope_toggleButton_overlay_contour",
                                               "gridscope_toggleButton_profile",
                                               "gridscope_radioBox_slopemode",
                                               "gridscope_toggleButton_slope_ctoh",
                                               "gridscope_toggleButton_slope_htoc",
                                               "gridscope_textField_slopemax",
                                               "gridscope_textField_slopemin",
                                               "gridscope_radioBox_colormode",
                                               "gridscope_toggleButton_data_ctoh",
                                               "gridscope_toggleButton_data_htoc",
                                               "gridscope_textField_datamax",
                                               "gridscope_textField_datamin",
                                               "gridscope_textField_contours",
                                               "gridscope_textField_slope_amp",
                                               "gridscope_textField_illum_azi",
                                               "gridscope_textField_illum_amp",
                                               "gridscope_textField_illum_elev",
                                               "gridscope_pushButton_shadeparms_apply",
                                               "gridscope_textField_model_azimuth",
                                               "gridscope_textField_model_elevation",
                                               "gridscope_textField_model_3dzoom",
                                               "gridscope_label_model_3dzoom",
                                               "gridscope_textField_exageration",
                                               "gridscope_textField_view_azimuth",
                                               "gridscope_textField_view_elevation",
                                               "gridscope_textField_view_3doffsetx",
                                               "gridscope_textField_view_3doffsety",
                                               "gridscope_textField_view_3dzoom",
                                               "gridscope_pushButton_view_3d_apply",
                                               "gridscope_textField_view_2doffsetx",
                                               "gridscope_textField_view_2doffsety",
                                               "gridscope_textField_view_2dzoom",
                                               "gridscope_pushButton_view_2d_apply"};
    static constexpr const char *kSecondary[] = {"gridscope_toggleButton_data_secondary",
                                                 "gridscope_toggleButton_overlay_secondary",
                                                 "gridscope_radioBox_overlaymode",
                                                 "gridscope_toggleButton_overlay_ctoh",
                                                 "gridscope_toggleButton_overlay_htoc",
                                                 "gridscope_textField_overlaymax",
                                                 "gridscope_textField_overlaymin",
                                                 "gridscope_radioBox_overlay_shade",
                                                 "gridscope_toggleButton_overlay_shade_ctoh",
                                                 "gridscope_toggleButton_overlay_shade_htoc",
                                                 "gridscope_textField_overlay_amp",
                                                 "gridscope_textField_overlay_center"};
    // A grid counts as loaded only when it has both points and data; a size alone does not turn
    // the controls on.
    const bool primary = d.primary_nxy > 0 && d.primary_data != nullptr;
    const bool secondary = d.secondary_nxy > 0 && d.secondary_data != nullptr;
    for (const char *name : kPrimary) set_sensitive(view, name, primary);
    for (const char *name : kSecondary) set_sensitive(view, name, secondary);
    // Sites, routes, navigation and vectors depend on modes in the shared record, so these
    // controls come out the same in every view.
    for (const char *name :
         {"gridscope_toggleButton_site", "gridscope_toggleButton_mode_site", "gridscope_toggleButton_mode_rsite"})
      set_sensitive(view, name, s.site_mode != 0);
    // The menu and radio toggles for one mouse mode get the same text, and the text follows what
    // the mode allows: "Edit Sites" for site mode 2, "Pick Sites" otherwise.
    for (const char *name : {"gridscope_toggleButton_mode_site", "gridscope_toggleButton_mode_rsite"})
      set_label(view.w(name), s.site_mode == 2 ? "Edit Sites" : "Pick Sites");
    for (const char *name :
         {"gridscope_toggleButton_route", "gridscope_toggleButton_mode_route", "gridscope_toggleButton_mode_rroute"})
      set_sensitive(view, name, s.route_mode != 0);
    // Route mode 3 serves picking ties rather than editing, and select_mouse_mode treats it as a
    // special case too.
    for (const char *name : {"gridscope_toggleButton_mode_route", "gridscope_toggleButton_mode_rroute"})
      set_label(view.w(name), s.route_mode == 3 ? "Pick Ties" : "Edit Routes");
    const int nav = s.nav_mode;
    for (const char *name : {"gridscope_toggleButton_nav", "gridscope_toggleButton_navdrape"})
      set_sensitive(view, name, nav != 0);
    for (const char *name : {"gridscope_toggleButton_mode_nav", "gridscope_toggleButton_mode_rnav"}) {
      // Picking single navigation points needs mode 1 exactly, while picking whole files works in
      // any mode other than 0. Mode 2 therefore leaves only the second pair on, renamed to
      // sections.
      set_sensitive(view, name, nav == 1);
      set_label(view.w(name), "Pick Nav");
    }
    for (const char *name : {"gridscope_toggleButton_mode_navfile", "gridscope_toggleButton_mode_rnavfile"}) {
      set_sensitive(view, name, nav != 0);
      set_label(view.w(name), nav == 2 ? "Pick Nav Section" : "Pick Nav File");
    }
    set_sensitive(view, "gridscope_toggleButton_vector", s.vector_mode != 0);
  }
  gridscope_action_sensitivity(instance);
  return QZ_SUCCESS;
}

// ------------------------------------------------------------ mouse modes and toggle setters

namespace {

// The position in this table is the mouse mode, from 0 for moving to 8 for navigation files.
// kMenuToggles and kHelp follow the same order, and mode_of turns a position straight into the
// stored mode, so the three must be changed together.
constexpr const char *kRadioToggles[9] = {
    "gridscope_toggleButton_mode_rmove",   "gridscope_toggleButton_mode_rrotate",
    "gridscope_toggleButton_mode_rshade",  "gridscope_toggleButton_mode_rviewpoint",
    "gridscope_toggleButton_mode_rarea",   "gridscope_toggleButton_mode_rsite",
    "gridscope_toggleButton_mode_rroute",  "gridscope_toggleButton_mode_rnav",
    "gridscope_toggleButton_mode_rnavfile"};
constexpr const char *kMenuToggles[9] = {"gridscope_toggleButton_mode_move",   "gridscope_toggleButton_mode_rotate",
                                         "gridscope_toggleButton_mode_shade",  "gridscope_toggleButton_mode_viewpoint",
                                         "gridscope_toggleButton_mode_area",   "gridscope_toggleButton_mode_site",
                                         "gridscope_toggleButton_mode_route",  "gridscope_toggleButton_mode_nav",
                                         "gridscope_toggleButton_mode_navfile"};
constexpr const char *kHelp[9] = {":::t\"Mouse Mode:\":t\"L: Pick\":t\"M: Pan\":t\"R: Zoom\"",
                                  ":::t\"Mouse Mode:\":t\"L: Pick\":t\"M: Rotate\":t\"R:Exageration\"",
                                  ":::t\"Mouse Mode:\":t\"L: Pick\":t\"M: Light Source\":t\"R: Shade Magnitude\"",
                                  ":::t\"Mouse Mode:\":t\"L: Pick\":t\"M: View Rotate\":t\"R: Exageration\"",
                                  ":::t\"Mouse Mode:\":t\"L: Drag Region\":t\"M: Drag Area\":t\"R: Area Width\"",
                                  ":::t\"Mouse Mode:\":t\"L: Select Site\":t\"M: Add Site\":t\"R: Delete Site\"",
                                  ":::t\"Mouse Mode:\":t\"L: Select Route\":t\"M: Add Route\":t\"R: Delete Route\"",
                                  ":::t\"Mouse Mode:\":t\"L: Pick\":t\"M: Select Nav\":t\"R: Deselect Nav\"",
                                  ":::t\"Mouse Mode:\":t\"L: Pick\":t\"M: Select Nav File\":t\"R: Deselect Nav File\""};

// Finds the mode from the widget that was pressed by looking it up in one of the two name tables.
// -1 means that the widget is in neither position of that table, and the caller then keeps the
// present mode.
int mode_of(Widget w, const char *const (&names)[9], const gridscope_view &view) {
  for (int m = 0; m < 9; m++)
    if (view.w(names[m]) == w) return m;
  return -1;
}

// Shared by the radio box and the menu. It stores the mode, turns on the display of whatever the
// mode works on, drops selections that no longer fit, then updates the toggles and plots if
// needed.
void select_mouse_mode(Widget w, const char *const (&names)[9], bool from_radio) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  gridscope_shared &s = gridscope_shared_record;
  bool redraw = false;
  const int mode = mode_of(w, names, view);
  if (mode >= 0) d.mouse_mode = mode;
  // Choosing to work on sites, routes or navigation also makes them visible in this view. The
  // change of display alone asks for a plot only when it came from the radio box.
  if (mode == 5) {
    d.site_view_mode = 1;
    set_toggle(view, "gridscope_toggleButton_site", true);
    redraw = from_radio;
  } else if (mode == 6) {
    d.route_view_mode = 1;
    set_toggle(view, "gridscope_toggleButton_route", true);
    redraw = from_radio;
  } else if (mode == 7 || mode == 8) {
    // Navigation is shown draped on the surface in 3D and as plain lines in 2D, so the switch that
    // applies to the present display is the one turned on.
    if (d.display_mode == 1) {
      d.navdrape_view_mode = 1;
      set_toggle(view, "gridscope_toggleButton_navdrape", true);
    } else {
      d.nav_view_mode = 1;
      set_toggle(view, "gridscope_toggleButton_nav", true);
    }
    redraw = from_radio;
  }
  // Leaving site mode drops the selected site, and the pick label goes back to the picked points.
  // With site 4 selected, choosing to pan sets the selection to -1 and plots again, even from the
  // menu.
  if (d.mouse_mode != 5 && s.site_selected != -1) {
    d.pick_label_kind = d.pick.npoints;
    s.site_selected = -1;
    redraw = true;
  }
  // The same for routes, except in route mode 3, where the selected route is kept whatever the
  // mouse does.
  if (d.mouse_mode != 6 && s.route_selected != -1 && s.route_mode != 3) {
    d.pick_label_kind = d.pick.npoints;
    s.route_selected = -1;
    s.route_point_selected = -1;
    redraw = true;
  }
  // Comes after the stored mode is settled. It lights the matching toggles in both the radio box
  // and the menu, so they agree whichever one was used.
  set_gridscope_mouse_mode(instance, d.mouse_mode);
  if (redraw) gridscope_plotlowhigh(instance);
}

}  // namespace

void do_gridscope_mouse_rmode(Widget w, XtPointer, XtPointer call_data) {
  if (gsc.verbose >= 2) std::fprintf(stderr, "do_gridscope_mouse_rmode: \n");
  const auto *cb = static_cast<XmToggleButtonCallbackStruct *>(call_data);
  // A radio box also reports the toggle that goes off. Only the one switched on by a real event is
  // acted on, so one click changes the mode once.
  if (cb == nullptr || cb->event == nullptr || cb->set <= 0) return;
  select_mouse_mode(w, kRadioToggles, true);
}

void do_gridscope_mouse_mode(Widget w, XtPointer, XtPointer) {
  if (gsc.verbose >= 2) std::fprintf(stderr, "do_gridscope_mouse_mode: \n");
  select_mouse_mode(w, kMenuToggles, false);
}

void set_gridscope_mouse_mode(size_t instance, int mode) {
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  if (gsc.verbose >= 2) std::fprintf(stderr, "do_gridscope_mouse_mode: instance:%zu mode:%d\n", instance, mode);
  // Rotating the model and rotating the viewpoint have no use in 2D, so these two modes become
  // panning.
  if (d.display_mode == 0 && (mode == 1 || mode == 3)) mode = 0;
  d.mouse_mode = mode;
  // All eighteen toggles are cleared before the two for this mode are set, so no earlier mode
  // stays lit. A mode outside 0 to 8 leaves them all off and the help text unchanged.
  for (int m = 0; m < 9; m++) {
    set_toggle(view, kRadioToggles[m], false);
    set_toggle(view, kMenuToggles[m], false);
  }
  if (mode >= 0 && mode < 9) {
    set_toggle(view, kRadioToggles[mode], true);
    set_toggle(view, kMenuToggles[mode], true);
  }
  // The two modes that are refused above in 2D are also greyed out there, so the user cannot
  // choose them.
  for (int m : {1, 3}) {
    set_sensitive(view, kRadioToggles[m], d.display_mode == 1);
    set_sensitive(view, kMenuToggles[m], d.display_mode == 1);
  }
  if (mode >= 0 && mode < 9) set_gridscope_label_multiline_string(view.w("gridscope_label_mouse"), kHelp[mode]);
}

namespace {

// Makes a set of toggles behave as one choice: the toggle whose position equals mode is lit and
// the rest go off. In the grid group, mode 2 lights the third name, the secondary grid. A mode
// beyond the list turns every toggle off. Only the widgets change; the view's record is left to
// the caller.
void set_group(size_t instance, const char *setter, int mode, std::initializer_list<const char *> toggles) {
  if (gsc.verbose >= 2) std::fprintf(stderr, "%s: instance:%zu mode:%d\n", setter, instance, mode);
  int k = 0;
  for (const char *name : toggles) set_toggle(gridscope_views[instance], name, mode == k++);
}

}  // namespace

void set_gridscope_display_mode(size_t instance, int mode) {
  set_group(instance, __func__, mode, {"gridscope_toggleButton_display_2D", "gridscope_toggleButton_display_3D"});
}
void set_gridscope_grid_mode(size_t instance, int mode) {
  set_group(instance, __func__, mode,
            {"gridscope_toggleButton_data_primary", "gridscope_toggleButton_data_primaryslope",
             "gridscope_toggleButton_data_secondary"});
}
// Any value other than 0 lights this toggle, unlike set_one below, which asks for exactly 1.
void set_gridscope_histogram_mode(size_t instance, int mode) {
  if (gsc.verbose >= 2) std::fprintf(stderr, "%s: instance:%zu mode:%d\n", __func__, instance, mode);
  set_toggle(gridscope_views[instance], "gridscope_toggleButton_histogram", mode != 0);
}
void do_gridscope_shade_mode(size_t instance, int mode) {
  set_group(instance, __func__, mode,
            {"gridscope_toggleButton_overlay_none", "gridscope_toggleButton_overlay_illumination",
             "gridscope_toggleButton_overlay_slope", "gridscope_toggleButton_overlay_secondary"});
}
// The order of the names gives the number of each colour table, so a new table has to be added at
// the position of its number.
void do_gridscope_colortable(size_t instance, int mode) {
  set_group(instance, __func__, mode,
            {"gridscope_toggleButton_colortable_haxby", "gridscope_toggleButton_colortable_bright",
             "gridscope_toggleButton_colortable_muted", "gridscope_toggleButton_colortable_gray",
             "gridscope_toggleButton_colortable_flat", "gridscope_toggleButton_colortable_sealevel1",
             "gridscope_toggleButton_colortable_sealevel2"});
}
void do_gridscope_colortable_mode(size_t instance, int mode) {
  if (gsc.verbose >= 2) std::fprintf(stderr, "%s: instance:%zu mode:%d\n", __func__, instance, mode);
}
namespace {
// For switches that stand alone. Setting one leaves the others as they are, and a value other than
// 1 turns it off. Like set_group it changes the widget and not the stored mode.
void set_one(size_t instance, const char *setter, const char *toggle, int mode) {
  if (gsc.verbose >= 2) std::fprintf(stderr, "%s: instance:%zu mode:%d\n", setter, instance, mode);
  set_toggle(gridscope_views[instance], toggle, mode == 1);
}
}  // namespace
void do_gridscope_contour_mode(size_t instance, int mode) {
  set_one(instance, __func__, "gridscope_toggleButton_overlay_contour", mode);
}
void do_gridscope_site_view_mode(size_t instance, int mode) {
  set_one(instance, __func__, "gridscope_toggleButton_site", mode);
}
void do_gridscope_route_view_mode(size_t instance, int mode) {
  set_one(instance, __func__, "gridscope_toggleButton_route", mode);
}
void do_gridscope_nav_view_mode(size_t instance, int mode) {
  set_one(instance, __func__, "gridscope_toggleButton_nav", mode);
}
void do_gridscope_navdrape_view_mode(size_t instance, int mode) {
  set_one(instance, "do_gridscope_nav_view_mode", "gridscope_toggleButton_navdrape", mode);
}
void do_gridscope_vector_view_mode(size_t instance, int mode) {
  set_one(instance, __func__, "gridscope_toggleButton_vector", mode);
}
