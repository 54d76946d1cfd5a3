// Display controls of a view window: the View menu, the Projections dialog,
// the parameter dialogs and the Full, Reset and Clear buttons.
#include <Xm/Scale.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "gridscope/bx_utils.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope_callbacks.hpp"
#include "gridscope_internal.hpp"

namespace {

// Turns Motif callbacks into changes of one view's settings, then into drawing. A callback finds
// its view from the widget's user data, with view 0 as the fallback for an index out of range, and
// writes into gridscope_views, the state that all these controls share. Menu choices run through
// one switch, while dialogs copy settings into their fields when opened and read them back on
// Apply. Most paths then follow one order: store the setting, drop the colours that depend on it,
// redraw, and notify the application. Resolution changes differ in handing their redraw to a
// timer.
size_t view_of(Widget w) {
  XtPointer data = nullptr;
  XtVaGetValues(w, XmNuserData, &data, nullptr);
  const auto instance = static_cast<size_t>(reinterpret_cast<uintptr_t>(data));
  return instance < GRIDSCOPE_NVIEWS ? instance : 0;
}

// Compares with zero because a Motif toggle can also report an indeterminate state; such a state
// counts as on.
bool toggle_on(Widget w) {
  return XmToggleButtonGetState(w) != 0;
}

// The last argument keeps the toggle's value-changed callback from running. Without it, syncing a
// menu's toggles from view_menu() would re-enter view_menu() and redraw again. A name with no
// widget in this view is skipped.
void set_toggle(const gridscope_view &view, const char *name, bool on) {
  Widget w = view.w(name);
  if (w != nullptr) XmToggleButtonSetState(w, on ? True : False, False);
}

// Parameters are set before the colours are cleared, so colours computed by the next drawing use
// the new settings. Nothing is drawn here; callers must follow with a redraw.
void recolour(size_t instance) {
  gridscope_setcolorparms(instance);
  gridscope_colorclear(instance);
}

// The caller's name serves only the trace, which is printed at verbosity 2 and above.
void redraw(size_t instance, const char *from) {
  if (gsc.verbose >= 2) std::fprintf(stderr, "Calling gridscope_plotlowhigh from %s\n", from);
  gridscope_plotlowhigh(instance);
}

// The callback is optional per view, so a null pointer means nobody is told.
void notify(size_t instance) {
  const gridscope_data &d = gridscope_views[instance].data;
  if (d.gridscope_colorchange_notify != nullptr) d.gridscope_colorchange_notify(instance);
}

// The shown grid's variant of a per-grid setting; null outside grid modes 0 to 2.
int *shown(gridscope_data &d, int gridscope_data::*primary, int gridscope_data::*slope,
           int gridscope_data::*secondary) {
  // Returning the address lets callers test for a shown grid and write its setting in one step.
  // With grid_mode 1, for example, the Histogram entry writes primaryslope_histogram and leaves
  // the other two grids' settings alone.
  switch (d.grid_mode) {
    case 0:
      return &(d.*primary);
    case 1:
      return &(d.*slope);
    case 2:
      return &(d.*secondary);
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------- View menu

enum class Setting { Display, Grid, Histogram, Shade, Contour, Site, Route, Nav, NavDrape, Vector, ColorTable };

// One menu choice as view_menu() takes it. The callback name is used for tracing only; setting
// selects the case in the switch.
struct MenuEntry {
  const char *callback;
  Setting setting;
  int value;  // the code chosen; toggles that read their state ignore it
};

// The index is the shade mode code stored in the view, so the order must match the values passed
// by the overlay callbacks: position 1 is illumination, as in Setting::Shade with value 1.
constexpr const char *kShadeToggles[4] = {
    "gridscope_toggleButton_overlay_none", "gridscope_toggleButton_overlay_illumination",
    "gridscope_toggleButton_overlay_slope", "gridscope_toggleButton_overlay_secondary"};
// Indexed by colour table code, 0 to 6, in the order the colour table callbacks pass them. A new
// table needs an entry here, a callback and a larger loop bound in view_menu().
constexpr const char *kTableToggles[7] = {
    "gridscope_toggleButton_colortable_haxby",    "gridscope_toggleButton_colortable_bright",
    "gridscope_toggleButton_colortable_muted",    "gridscope_toggleButton_colortable_gray",
    "gridscope_toggleButton_colortable_flat",     "gridscope_toggleButton_colortable_sealevel1",
    "gridscope_toggleButton_colortable_sealevel2"};

// Leaves a navigation mouse mode when no navigation is shown any more.
void leave_nav_mode(size_t instance) {
  // Both the stored mode and the window's mode are reset to 0. Other mouse modes are left alone,
  // so hiding navigation does not interrupt, say, site editing in mode 5.
  gridscope_data &d = gridscope_views[instance].data;
  if (d.mouse_mode == 7 || d.mouse_mode == 8) {
    d.mouse_mode = 0;
    set_gridscope_mouse_mode(instance, 0);
  }
}

// Each case only stores its setting and syncs what depends on it; recolouring, drawing and
// notification are left to the shared tail, steered by the colours flag. A new case that affects
// colours must set that flag, or the old colours stay in use.
void view_menu(Widget w, const MenuEntry &e) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  gridscope_shared &s = gridscope_shared_record;
  if (gsc.verbose >= 2) std::fprintf(stderr, "%s instance:%zu mode:%d\n", e.callback, instance, e.value);
  // Read from the widget for the independent on/off entries, such as Histogram, Contour and Site.
  // Display, Grid, Shade and ColorTable take their code from e.value instead.
  const int state = toggle_on(w) ? 1 : 0;
  bool colours = false;
  switch (e.setting) {
    case Setting::Display:
      d.display_mode = e.value;
      set_toggle(view, "gridscope_toggleButton_display_2D", e.value == 0);
      set_toggle(view, "gridscope_toggleButton_display_3D", e.value == 1);
      set_gridscope_mouse_mode(instance, d.mouse_mode);
      // The contour flags of all three resolutions go together. The contour interval, exaggeration
      // and resolution handlers clear the same three, since each of those changes makes existing
      // contours stale.
      view.contourlorez = view.contourhirez = view.contourfullrez = 0;
      // The same value is set before the redraw after a projection change, a 2-D or 3-D Apply and
      // a view reset.
      view.plots_since_bounds = 25;
      break;
    // Switching grids brings back the histogram, table, direction and shade mode remembered for
    // that grid, so the menus match what is drawn.
    case Setting::Grid: {
      d.grid_mode = e.value;
      set_gridscope_grid_mode(instance, e.value);
      // These arrays are indexed by e.value without a check, so it must stay within 0 to 2, as the
      // three data callbacks ensure. They are copies taken before the calls below, so nothing
      // those calls do to the view can alter the values still to be applied.
      const int histograms[3] = {d.primary_histogram, d.primaryslope_histogram, d.secondary_histogram};
      const int tables[3] = {d.primary_colortable, d.slope_colortable, d.secondary_colortable};
      const int modes[3] = {d.primary_colortable_mode, d.slope_colortable_mode, d.secondary_colortable_mode};
      const int shades[3] = {d.primary_shade_mode, d.slope_shade_mode, d.secondary_shade_mode};
      set_gridscope_histogram_mode(instance, histograms[e.value]);
      do_gridscope_colortable(instance, tables[e.value]);
      do_gridscope_colortable_mode(instance, modes[e.value]);
      do_gridscope_shade_mode(instance, shades[e.value]);
      colours = true;
      break;
    }
    case Setting::Histogram:
      // Outside grid modes 0 to 2 there is nowhere to store the state, but the view is still
      // recoloured and redrawn.
      if (int *h = shown(d, &gridscope_data::primary_histogram, &gridscope_data::primaryslope_histogram,
                         &gridscope_data::secondary_histogram))
        *h = state;
      colours = true;
      break;
    case Setting::Shade:
      if (int *m = shown(d, &gridscope_data::primary_shade_mode, &gridscope_data::slope_shade_mode,
                         &gridscope_data::secondary_shade_mode)) {
        *m = e.value;
        // Exactly one of the four toggles ends up on. With value 2, only the slope toggle is set
        // and the other three are cleared.
        for (int k = 0; k < 4; k++) set_toggle(view, kShadeToggles[k], k == e.value);
      }
      colours = true;
      break;
    case Setting::ColorTable:
      if (int *t = shown(d, &gridscope_data::primary_colortable, &gridscope_data::slope_colortable,
                         &gridscope_data::secondary_colortable)) {
        *t = e.value;
        for (int k = 0; k < 7; k++) set_toggle(view, kTableToggles[k], k == e.value);
        // Needs no null test: grid_mode has not changed since the lookup above succeeded, so this
        // one finds the same grid.
        int *m = shown(d, &gridscope_data::primary_colortable_mode, &gridscope_data::slope_colortable_mode,
                       &gridscope_data::secondary_colortable_mode);
        // The direction belongs to the grid, not to the table, so choosing another table keeps it
        // and applies it again.
        do_gridscope_colortable_mode(instance, *m);
      }
      colours = true;
      break;
    // Contours, sites, routes and navigation are drawn over the grid, so these cases leave the
    // colours flag false. They cost a redraw but no recolouring, and the application is not
    // notified.
    case Setting::Contour:
      d.grid_contour_mode = state;
      break;
    case Setting::Site:
      d.site_view_mode = state;
      // Mouse mode 5 works on sites and has no purpose once they are hidden. The selection is
      // dropped only when that mode was active; hiding sites in another mode keeps it.
      if (state == 0 && d.mouse_mode == 5) {
        d.mouse_mode = 0;
        set_gridscope_mouse_mode(instance, 0);
        d.pick_label_kind = d.pick.npoints;
        // The selection lives in the record shared by the views, not in this one, so clearing it
        // takes effect for other windows too. -1 means no selection.
        s.site_selected = -1;
      }
      break;
    case Setting::Route:
      d.route_view_mode = state;
      // Same rule as for sites, with mouse mode 6. A selected point has meaning only within a
      // selected route, so both indices are cleared together.
      if (state == 0 && d.mouse_mode == 6) {
        d.mouse_mode = 0;
        set_gridscope_mouse_mode(instance, 0);
        d.pick_label_kind = d.pick.npoints;
        s.route_selected = -1;
        s.route_point_selected = -1;
      }
      break;
    case Setting::Nav:
      d.nav_view_mode = state;
      // Navigation lines and draped navigation share the same mouse modes, so the mode is left
      // only when both are off. Hiding the lines while the drape still shows keeps mouse mode 7 or
      // 8; the NavDrape case makes the mirrored test.
      if (state == 0 && d.navdrape_view_mode == 0) leave_nav_mode(instance);
      break;
    case Setting::NavDrape:
      d.navdrape_view_mode = state;
      if (state == 0 && d.nav_view_mode == 0) leave_nav_mode(instance);
      break;
    case Setting::Vector:
      d.vector_view_mode = state;
      if (state == 0 && d.nav_view_mode == 0) leave_nav_mode(instance);
      break;
  }
  // Old colours must be gone before the redraw, or it would reuse them. Notification comes last,
  // once the new settings have been drawn.
  if (colours) recolour(instance);
  redraw(instance, e.callback);
  if (colours) notify(instance);
}

// ---------------------------------------------------------------- Projections

// Appends the projection lines of one grid or the display; `display` keeps
// the northern UTM line's form of the display section.
void projection_lines(std::string &text, int mode, const char *id, bool display) {
  // Holds one projection's text. An overlong identifier is cut by snprintf rather than written
  // past the end.
  char line[GRIDSCOPE_TEXT_LENGTH];
  if (mode == 0) {
    text += ":t\"  Geographic\"";
    return;
  }
  if (mode == 3) {
    text += ":t\"  Spheroid\"";
    return;
  }
  // An unknown mode adds nothing, so its section consists of the heading alone.
  if (mode != 1 && mode != 2) return;
  int code = 0;
  // Accepts both spellings, "epsg32611" and "EPSG:32611". An identifier in neither form falls
  // through to the last branch and is shown as it stands, without a zone line.
  const bool coded = std::sscanf(id, "epsg%d", &code) == 1 || std::sscanf(id, "EPSG:%d", &code) == 1;
  // The two polar codes must be tested before the ranges that contain them. Otherwise 32661 would
  // match 32600 to 32699 and read as UTM zone 61 N. An ordinary code such as 32611 gives zone
  // 32611 - 32600 = 11 N, and 32756 gives 56 S.
  if (coded && code == 32661)
    std::snprintf(line, sizeof line, ":t\"  Projected: %s\":t\"    North Polar Steographic\"", id);
  else if (coded && code == 32761)
    std::snprintf(line, sizeof line, ":t\"  Projected: %s\":t\"    South Polar Steographic\"", id);
  else if (coded && code >= 32600 && code <= 32699)
    std::snprintf(
        line, sizeof line,
        display ? ":t\"  Projected: %s\":t\"    UTM Zone %d N" : ":t\"  Projected: %s\":t\"    UTM Zone %d N\"", id,
        code - 32600);
  else if (coded && code >= 32700 && code <= 32799)
    std::snprintf(line, sizeof line, ":t\"  Projected: %s\":t\"    UTM Zone %d S\"", id, code - 32700);
  else
    std::snprintf(line, sizeof line, ":t\"  Projected: %s\"", id);
  text += line;
}

// Shared by the three projection toggles. A callback for a toggle that has just gone off returns
// at once, so switching from one projection to another changes and redraws the view once.
void set_display_projection(Widget w, int mode, const char *callback) {
  if (!toggle_on(w)) return;
  const size_t instance = view_of(w);
  std::fprintf(stderr, "%s: instance:%zu\n", callback, instance);
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // Only UTM needs an identifier, chosen from where the grid lies. The other modes leave the
  // previous identifier in place, and the label does not print it for them.
  if (mode == 1) {
    double lon = 0.0;
    double lat = 0.0;
    // The centre of the primary grid's bounds decides zone and hemisphere for the whole display,
    // even if the grid spans several zones.
    gridscope_projectgrid2ll(instance, (d.primary_xmin + d.primary_xmax) * 0.5, (d.primary_ymin + d.primary_ymax) * 0.5,
                             &lon, &lat);
    // Brings longitudes of a 0 to 360 convention into the range the zone formula expects: 243
    // becomes -117.
    if (lon > 180.0) lon -= 360.0;
    // Longitudes of a -360 to 0 convention would give no zone.
    if (lon < -180.0) lon += 360.0;
    // Equivalent to (lon + 180) / 6 + 1 with the fraction dropped. A centre at lon -117, lat 33
    // gives 66 / 6 + 0.5 = 11.5, so zone 11 and code 32611; lon 151, lat -34 gives zone 56 and
    // code 32756. The equator counts as north.
    const int zone = static_cast<int>((lon + 183.0) / 6.0 + 0.5);
    const int code = zone + (lat >= 0.0 ? 32600 : 32700);
    char id[GRIDSCOPE_TEXT_LENGTH];
    std::snprintf(id, sizeof id, "EPSG:%d", code);
    gsc_copy_text(d.display_projection_id, id);
  }
  d.display_projection_mode = mode;
  // Results of the previous projection no longer apply, so these flags must be cleared before the
  // drawing below.
  view.plot_complete = 0;
  view.projected = 0;
  view.all_projected = 0;
  view.plots_since_bounds = 25;
  // Must follow the changes of mode and identifier, since the label is built from both.
  set_gridscope_projection_label(instance);
  // The vertical scaling is cleared and then rebuilt under the new projection, ahead of the
  // drawing that uses it.
  gridscope_zscaleclear(instance);
  gridscope_zscale(instance);
  std::fprintf(stderr, "Calling gridscope_plotlowhigh from %s\n", callback);
  gridscope_plotlowhigh(instance);
}

// The style is a single global, so it applies to every window; the view is looked up for the trace
// alone. No redraw is started, so annotations already on screen keep their form until the next
// drawing.
void set_lonlat_style(Widget w, int style, const char *callback) {
  if (!toggle_on(w)) return;
  std::fprintf(stderr, "%s: instance:%zu\n", callback, view_of(w));
  gsc_lonlat_style = style;
}

// ---------------------------------------------------------------- parameter dialogs

void write_field(const gridscope_view &view, const char *name, double value) {
  // A field this window does not have is skipped, which lets callers write a whole dialog without
  // testing each widget.
  Widget w = view.w(name);
  if (w == nullptr) return;
  char text[64];
  // %g keeps six significant digits and drops trailing zeros: 0.25 shows as 0.25 and 1234567 as
  // 1.23457e+06. The result is far shorter than the buffer.
  std::snprintf(text, sizeof text, "%g", value);
  XmTextFieldSetString(w, text);
}

// A field holding a number replaces the setting when it differs; a field
// without one leaves it unchanged. A number the drawing's floats cannot hold
// (or one the setting cannot take, such as a zoom of 0) is refused and the
// field shows the setting again. True when the setting changed.
template <typename T>
bool read_field(const gridscope_view &view, const char *name, T &setting, bool positive = false) {
  Widget w = view.w(name);
  if (w == nullptr) return false;
  char *text = XmTextFieldGetString(w);
  double value = 0.0;
  // sscanf needs only a leading number, so "12 m" is taken as 12, while an empty field or plain
  // words fail and leave the setting alone.
  const bool parsed = text != nullptr && std::sscanf(text, "%lf", &value) == 1;
  // Motif returns a copy that the caller must free. It is released here, before the early returns,
  // and XtFree accepts null.
  XtFree(text);
  if (!parsed || value == static_cast<double>(setting)) return false;
  // Written as a negated <= so that NaN, for which every comparison is false, is refused along
  // with infinities. For example, 1e39 exceeds the largest float, about 3.4e38, and is refused
  // even for a double setting.
  if (!(std::fabs(value) <= std::numeric_limits<float>::max()) || (positive && !(value > 0.0))) {
    write_field(view, name, static_cast<double>(setting));
    return false;
  }
  setting = static_cast<T>(value);
  return true;
}

// One toggle of the pair is enough: on means mode 1, off means mode 0. The result tells whether
// the setting changed, as with read_field().
bool read_direction(const gridscope_view &view, const char *hot_to_cold, int &setting) {
  Widget w = view.w(hot_to_cold);
  if (w == nullptr) return false;
  const int mode = toggle_on(w) ? 1 : 0;
  if (mode == setting) return false;
  setting = mode;
  return true;
}

// Only the chosen toggle is set, and with notification, which is how a Motif radio box learns to
// clear its other button. Any mode other than 0 selects hot to cold.
void show_direction(const gridscope_view &view, const char *cold_to_hot, const char *hot_to_cold, int mode) {
  Widget w = view.w(mode == 0 ? cold_to_hot : hot_to_cold);
  if (w != nullptr) XmToggleButtonSetState(w, True, True);
}

// Every Apply ends here. The redraw and the notification happen even if no field changed; the flag
// decides only whether the colours are rebuilt first.
void finish_apply(size_t instance, bool colours, const char *callback) {
  if (colours) {
    // Forgets the resolution last drawn. do_gridscope_full_render() does nothing while this says
    // full, so the reset lets the Full button draw again with the new settings.
    gridscope_views[instance].lastdrawrez = 0;
    recolour(instance);
  }
  redraw(instance, callback);
  notify(instance);
}

// The dialog belongs to the window of the widget that was pressed, so it is looked up by name in
// that view and not in a global.
void popup(Widget w, const char *board) {
  XtManageChild(gridscope_views[view_of(w)].w(board));
}

void popdown(Widget w, const char *board) {
  XtUnmanageChild(gridscope_views[view_of(w)].w(board));
}

// A missing scale reads as 0, which gsc_resolution_dimension() raises to 25 for the two grid
// dimensions.
int scale_value(const gridscope_view &view, const char *name) {
  int value = 0;
  Widget w = view.w(name);
  if (w != nullptr) XmScaleGetValue(w, &value);
  return value;
}

}  // namespace

// Builds the text without touching a widget. The secondary section appears only when that grid has
// points.
std::string gsc_projection_label(const gridscope_data &d) {
  std::string text = ":::t\"Primary Grid Projection:\"";
  projection_lines(text, d.primary_grid_projection_mode, d.primary_grid_projection_id, false);
  if (d.secondary_nxy > 0) {
    text += ":t\"Secondary Grid Projection:\"";
    projection_lines(text, d.secondary_grid_projection_mode, d.secondary_grid_projection_id, false);
  }
  text += ":t\"Display Grid Projection:\"";
  projection_lines(text, d.display_projection_mode, d.display_projection_id, true);
  // Bounded like the buffer it was made for, whatever the identifiers' length.
  if (text.size() > GRIDSCOPE_TEXT_LENGTH - 1) text.resize(GRIDSCOPE_TEXT_LENGTH - 1);
  return text;
}

// Called when the Projections dialog opens and after each change of display projection, so the
// text follows the view's current state.
void set_gridscope_projection_label(size_t instance) {
  gridscope_view &view = gridscope_views[instance];
  const std::string text = gsc_projection_label(view.data);
  Widget label = view.w("gridscope_label_projection");
  if (label == nullptr) return;
  Boolean ok = False;
  const XtArgVal s = BX_CONVERT(label, text.c_str(), "XmString", 0, &ok);
  // A failed conversion gives no usable string, so the label keeps its previous text.
  if (!ok) {
    XtWarning("Failed to update labelString");
    return;
  }
  XtVaSetValues(label, XmNlabelString, s, nullptr);
  // The label widget keeps its own copy of a compound string, so the converted one is freed here;
  // without this, each update would leak one.
  XmStringFree(reinterpret_cast<XmString>(s));
}

// clang-format off
void do_gridscope_display_2D(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_display_2D", Setting::Display, 0}); }
void do_gridscope_display_3D(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_display_3D", Setting::Display, 1}); }
// The values 0, 1 and 2 of the three data entries become grid_mode and index the arrays in
// view_menu(); a further grid needs both extended.
void do_gridscope_data_primary(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_data_primary", Setting::Grid, 0}); }
void do_gridscope_data_primaryslope(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_data_primaryslope", Setting::Grid, 1}); }
void do_gridscope_data_secondary(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_data_secondary", Setting::Grid, 2}); }
// The 0 is a filler here and in the Contour, Site, Route, Nav, NavDrape and Vector entries, which
// read the toggle instead.
void do_gridscope_histogram(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_histogram", Setting::Histogram, 0}); }
void do_gridscope_overlay_none(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_overlay_none", Setting::Shade, 0}); }
// These codes are also what do_gridscope_shadeparmsapply() compares with: 1 for illumination, 2
// for slope and 3 for the secondary overlay.
void do_gridscope_overlay_illumination(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_overlay_illumination", Setting::Shade, 1}); }
void do_gridscope_overlay_slope(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_overlay_slope", Setting::Shade, 2}); }
void do_gridscope_overlay_secondary(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_overlay_secondary", Setting::Shade, 3}); }
void do_gridscope_overlay_contour(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_overlay_contour", Setting::Contour, 0}); }
void do_gridscope_site(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_site", Setting::Site, 0}); }
void do_gridscope_route(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_route", Setting::Route, 0}); }
void do_gridscope_nav(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_nav", Setting::Nav, 0}); }
void do_gridscope_navdrape(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_navdrape", Setting::NavDrape, 0}); }
void do_gridscope_vector(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_vector", Setting::Vector, 0}); }
void do_gridscope_colortable_haxby(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_colortable_haxby", Setting::ColorTable, 0}); }
void do_gridscope_colortable_bright(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_colortable_bright", Setting::ColorTable, 1}); }
void do_gridscope_colortable_muted(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_colortable_muted", Setting::ColorTable, 2}); }
void do_gridscope_colortable_gray(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_colortable_gray", Setting::ColorTable, 3}); }
void do_gridscope_colortable_flat(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_colortable_flat", Setting::ColorTable, 4}); }
void do_gridscope_colortable_sealevel1(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_colortable_sealevel1", Setting::ColorTable, 5}); }
void do_gridscope_colortable_sealevel2(Widget w, XtPointer, XtPointer) { view_menu(w, {"do_gridscope_colortable_sealevel2", Setting::ColorTable, 6}); }
// clang-format on

void do_gridscope_projection_popup(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  std::fprintf(stderr, "do_gridscope_projection_popup: instance:%zu\n", instance);
  gridscope_view &view = gridscope_views[instance];
  XtManageChild(view.w("gridscope_bulletinBoard_projection"));
  const int mode = view.data.display_projection_mode;
  // A mode outside 0 to 3 has no toggle, so the buttons stay as they were.
  if (mode >= 0 && mode <= 3) {
    set_toggle(view, "gridscope_toggleButton_geographic", mode == 0);
    // Modes 1 and 2 are both projected displays and share one button, although pressing it always
    // stores mode 1. The toggles are set without notification; otherwise opening the dialog would
    // change the projection and redraw.
    set_toggle(view, "gridscope_toggleButton_utm", mode == 1 || mode == 2);
    set_toggle(view, "gridscope_toggleButton_spheroid", mode == 3);
  }
  set_toggle(view, "gridscope_toggleButton_annotation_degreesminutes", gsc_lonlat_style == 1);
  // Tests for "not 1" rather than 0, so exactly one of the two style buttons is on whatever the
  // style holds.
  set_toggle(view, "gridscope_toggleButton_annotation_degreesdecimal", gsc_lonlat_style != 1);
  set_gridscope_projection_label(instance);
}

void do_gridscope_projection_popdown(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  std::fprintf(stderr, "do_gridscope_projection_popdown: instance:%zu\n", instance);
  XtUnmanageChild(gridscope_views[instance].w("gridscope_bulletinBoard_projection"));
}

void do_gridscope_display_geographic(Widget w, XtPointer, XtPointer) {
  set_display_projection(w, 0, "do_gridscope_display_geographic");
}
void do_gridscope_display_utm(Widget w, XtPointer, XtPointer) {
  set_display_projection(w, 1, "do_gridscope_display_utm");
}
void do_gridscope_display_spheroid(Widget w, XtPointer, XtPointer) {
  set_display_projection(w, 3, "do_gridscope_display_spheroid");
  const size_t instance = view_of(w);
  int error = 0;
  // Runs after the projection has been stored and drawn, and, like that change, only when the
  // toggle went on.
  if (toggle_on(w)) gridscope_update_sensitivity(gsc.verbose, instance, &error);
}
void do_gridscope_annotation_degreesminutes(Widget w, XtPointer, XtPointer) {
  set_lonlat_style(w, 1, "do_gridscope_annotation_degreesminutes");
}
void do_gridscope_annotation_degreesdecimal(Widget w, XtPointer, XtPointer) {
  set_lonlat_style(w, 0, "do_gridscope_annotation_degreesdecimal");
}

// ---------------------------------------------------------------- colours and contours

void do_gridscope_colorboundspopup(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  XtManageChild(view.w("gridscope_bulletinBoard_colorbounds"));
  // All three grids' bounds are filled in, whichever grid is shown, because Apply reads all of
  // them.
  write_field(view, "gridscope_textField_datamin", d.primary_colortable_min);
  write_field(view, "gridscope_textField_datamax", d.primary_colortable_max);
  write_field(view, "gridscope_textField_contours", d.contour_interval);
  show_direction(view, "gridscope_toggleButton_data_ctoh", "gridscope_toggleButton_data_htoc",
                 d.primary_colortable_mode);
  write_field(view, "gridscope_textField_slopemin", d.slope_colortable_min);
  write_field(view, "gridscope_textField_slopemax", d.slope_colortable_max);
  show_direction(view, "gridscope_toggleButton_slope_ctoh", "gridscope_toggleButton_slope_htoc",
                 d.slope_colortable_mode);
  write_field(view, "gridscope_textField_overlaymin", d.secondary_colortable_min);
  write_field(view, "gridscope_textField_overlaymax", d.secondary_colortable_max);
  show_direction(view, "gridscope_toggleButton_overlay_ctoh", "gridscope_toggleButton_overlay_htoc",
                 d.secondary_colortable_mode);
}

void do_gridscope_colorboundspopdown(Widget w, XtPointer, XtPointer) {
  popdown(w, "gridscope_bulletinBoard_colorbounds");
}

void do_gridscope_colorboundsapply(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  bool colours = false;
  bool changed = read_field(view, "gridscope_textField_datamin", d.primary_colortable_min);
  // The field is read before "|| changed" on purpose. With the operands swapped, a change of the
  // minimum would short-circuit the call and the new maximum would be ignored. The other handlers
  // use the same order.
  changed = read_field(view, "gridscope_textField_datamax", d.primary_colortable_max) || changed;
  // A change to a grid that is not shown is stored but needs no new colours. With grid_mode 0 and
  // only the slope minimum edited, colours stays false, yet the slope setting is ready when that
  // grid is chosen.
  colours = colours || (changed && d.grid_mode == 0);
  if (read_field(view, "gridscope_textField_contours", d.contour_interval)) {
    // A new interval makes the contours of every resolution stale, so all three are dropped,
    // whether or not contours are shown.
    view.contourlorez = view.contourhirez = view.contourfullrez = 0;
    view.primary_histogram_set = view.primaryslope_histogram_set = view.secondary_histogram_set = 0;
    // Recolouring is needed only while contours are drawn.
    colours = colours || d.grid_contour_mode == 1;
  }
  // The direction is read first, before the grid test, so it is stored even when another grid is
  // shown.
  colours = (read_direction(view, "gridscope_toggleButton_data_htoc", d.primary_colortable_mode) && d.grid_mode == 0) ||
            colours;
  changed = read_field(view, "gridscope_textField_slopemin", d.slope_colortable_min);
  changed = read_field(view, "gridscope_textField_slopemax", d.slope_colortable_max) || changed;
  colours = colours || (changed && d.grid_mode == 1);
  colours = (read_direction(view, "gridscope_toggleButton_slope_htoc", d.slope_colortable_mode) && d.grid_mode == 1) ||
            colours;
  changed = read_field(view, "gridscope_textField_overlaymin", d.secondary_colortable_min);
  changed = read_field(view, "gridscope_textField_overlaymax", d.secondary_colortable_max) || changed;
  colours = colours || (changed && d.grid_mode == 2);
  colours =
      (read_direction(view, "gridscope_toggleButton_overlay_htoc", d.secondary_colortable_mode) && d.grid_mode == 2) ||
      colours;
  finish_apply(instance, colours, "do_gridscope_colorboundsapply");
}

// ---------------------------------------------------------------- shading

void do_gridscope_shadeparmspopup(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  std::fprintf(stderr, "do_gridscope_shadeparmspopup: instance:%zu\n", instance);
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  XtManageChild(view.w("gridscope_bulletinBoard_shadeparms"));
  write_field(view, "gridscope_textField_illum_amp", d.illuminate_magnitude);
  write_field(view, "gridscope_textField_illum_azi", d.illuminate_azimuth);
  write_field(view, "gridscope_textField_illum_elev", d.illuminate_elevation);
  write_field(view, "gridscope_textField_slope_amp", d.slope_magnitude);
  write_field(view, "gridscope_textField_overlay_amp", d.overlay_shade_magnitude);
  write_field(view, "gridscope_textField_overlay_center", d.overlay_shade_center);
  show_direction(view, "gridscope_toggleButton_overlay_shade_ctoh", "gridscope_toggleButton_overlay_shade_htoc",
                 d.overlay_shade_mode);
}

void do_gridscope_shadeparmspopdown(Widget w, XtPointer, XtPointer) {
  popdown(w, "gridscope_bulletinBoard_shadeparms");
}

void do_gridscope_shadeparmsapply(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  const int shade_modes[3] = {d.primary_shade_mode, d.slope_shade_mode, d.secondary_shade_mode};
  // The shade mode of the shown grid. -1 stands for no such grid and matches none of the tests
  // below, so nothing is recoloured.
  const int s = d.grid_mode >= 0 && d.grid_mode <= 2 ? shade_modes[d.grid_mode] : -1;
  // Changes are gathered in three groups because each matters to one shade mode only.
  bool light = read_field(view, "gridscope_textField_illum_amp", d.illuminate_magnitude);
  light = read_field(view, "gridscope_textField_illum_azi", d.illuminate_azimuth) || light;
  light = read_field(view, "gridscope_textField_illum_elev", d.illuminate_elevation) || light;
  const bool slope = read_field(view, "gridscope_textField_slope_amp", d.slope_magnitude);
  bool overlay = read_field(view, "gridscope_textField_overlay_amp", d.overlay_shade_magnitude);
  overlay = read_field(view, "gridscope_textField_overlay_center", d.overlay_shade_center) || overlay;
  overlay = read_direction(view, "gridscope_toggleButton_overlay_shade_htoc", d.overlay_shade_mode) || overlay;
  // All edits are already stored; this decides only on recolouring. If the slope amplitude alone
  // changed while illumination is shown (s is 1), no term holds and the existing colours are kept.
  finish_apply(instance, (light && s == 1) || (slope && s == 2) || (overlay && s == 3), "do_gridscope_shadeparmsapply");
}

// ---------------------------------------------------------------- 3-D and 2-D parameters

void do_gridscope_3dparmstext(size_t instance) {
  // Used both when the dialog opens and by do_gridscope_reset_view(), so an open dialog shows the
  // reset values. Fields missing from the window are skipped.
  const gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  write_field(view, "gridscope_textField_model_azimuth", d.modelazimuth3d);
  write_field(view, "gridscope_textField_model_elevation", d.modelelevation3d);
  write_field(view, "gridscope_textField_view_azimuth", d.viewazimuth3d);
  write_field(view, "gridscope_textField_view_elevation", d.viewelevation3d);
  write_field(view, "gridscope_textField_exageration", d.exageration);
  write_field(view, "gridscope_textField_view_3doffsetx", view.pan3d_x);
  write_field(view, "gridscope_textField_view_3doffsety", view.pan3d_y);
  write_field(view, "gridscope_textField_model_3dzoom", view.pan3d_z);
  write_field(view, "gridscope_textField_view_3dzoom", view.eye_distance);
}

void do_gridscope_2dparmstext(size_t instance) {
  const gridscope_view &view = gridscope_views[instance];
  write_field(view, "gridscope_textField_view_2doffsetx", view.pan2d_x);
  write_field(view, "gridscope_textField_view_2doffsety", view.pan2d_y);
  write_field(view, "gridscope_textField_view_2dzoom", view.zoom2d);
}

void do_gridscope_3dparmspopup(Widget w, XtPointer, XtPointer) {
  popup(w, "gridscope_bulletinBoard_3dparms");
  do_gridscope_3dparmstext(view_of(w));
}

void do_gridscope_3dparmspopdown(Widget w, XtPointer, XtPointer) {
  popdown(w, "gridscope_bulletinBoard_3dparms");
}

void do_gridscope_3dparmsapply(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  bool changed = read_field(view, "gridscope_textField_model_azimuth", d.modelazimuth3d);
  changed = read_field(view, "gridscope_textField_model_elevation", d.modelelevation3d) || changed;
  changed = read_field(view, "gridscope_textField_view_azimuth", d.viewazimuth3d) || changed;
  changed = read_field(view, "gridscope_textField_view_elevation", d.viewelevation3d) || changed;
  if (read_field(view, "gridscope_textField_exageration", d.exageration)) {
    changed = true;
    // The vertical centre of the scaled data, using the exaggeration just read. Depths from -4000
    // to -1000 at an exaggeration of 2 give (-5000) * 2 * 0.5 = -5000. In the spheroid display,
    // mode 3, the origin is left as it is.
    if (d.display_projection_mode != 3) view.zorigin = (d.primary_min + d.primary_max) * d.exageration * 0.5;
    // Scaled heights and contours depend on the exaggeration, so both are discarded before the
    // scaling is rebuilt.
    gridscope_zscaleclear(instance);
    view.contourlorez = view.contourhirez = view.contourfullrez = 0;
    gridscope_zscale(instance);
    view.plots_since_bounds++;
  }
  changed = read_field(view, "gridscope_textField_view_3doffsetx", view.pan3d_x) || changed;
  changed = read_field(view, "gridscope_textField_view_3doffsety", view.pan3d_y) || changed;
  changed = read_field(view, "gridscope_textField_model_3dzoom", view.pan3d_z) || changed;
  changed = read_field(view, "gridscope_textField_view_3dzoom", view.eye_distance) || changed;
  view.plots_since_bounds = 25;
  // These settings shape only the 3-D view. In 2-D they are stored and the view is redrawn, but
  // its colours are kept.
  finish_apply(instance, changed && d.display_mode == 1, "do_gridscope_3dparmsapply");
}

void do_gridscope_2dparmspopup(Widget w, XtPointer, XtPointer) {
  popup(w, "gridscope_bulletinBoard_2dparms");
  do_gridscope_2dparmstext(view_of(w));
}

void do_gridscope_2dparmspopdown(Widget w, XtPointer, XtPointer) {
  popdown(w, "gridscope_bulletinBoard_2dparms");
}

void do_gridscope_2dparmsapply(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  bool changed = read_field(view, "gridscope_textField_view_2doffsetx", view.pan2d_x);
  changed = read_field(view, "gridscope_textField_view_2doffsety", view.pan2d_y) || changed;
  // The zoom is the one field required to be positive: 0 or a negative number is refused and the
  // current zoom is written back.
  changed = read_field(view, "gridscope_textField_view_2dzoom", view.zoom2d, true) || changed;
  view.plots_since_bounds = 25;
  // The counterpart of the 3-D Apply: recolouring happens only while the 2-D view is shown.
  finish_apply(instance, changed && view.data.display_mode == 0, "do_gridscope_2dparmsapply");
}

// ---------------------------------------------------------------- resolution

void do_gridscope_resolutionpopup(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  XtManageChild(view.w("gridscope_bulletinBoard_resolution"));
  // Setting XmNvalue this way does not run a scale's callbacks, so filling the dialog does not
  // start do_gridscope_resolutionchange().
  XtVaSetValues(view.w("gridscope_scale_lowresolution"), XmNvalue, d.lorez_dimension, nullptr);
  XtVaSetValues(view.w("gridscope_scale_mediumresolution"), XmNvalue, d.hirez_dimension, nullptr);
  XtVaSetValues(view.w("gridscope_scale_navlowresolution"), XmNvalue, d.lorez_navdecimate, nullptr);
  XtVaSetValues(view.w("gridscope_scale_navmediumresolution"), XmNvalue, d.hirez_navdecimate, nullptr);
}

void do_gridscope_resolutionpopdown(Widget w, XtPointer, XtPointer) {
  popdown(w, "gridscope_bulletinBoard_resolution");
}

int gsc_resolution_dimension(int value) {
  // The nearest multiple of 25, halves up; at least 25, since a dimension
  // of 0 would leave the coarse drawings without a stride.
  const int rounded = 25 * static_cast<int>((value + 12.5) / 25.0);
  return rounded < 25 ? 25 : rounded;
}

namespace {

// A scale pages from inside the toolkit's button action, which arms its
// auto-repeat timer after the value-changed callback returns. A drawing
// started in the callback dispatches events, the button release among them,
// before that timer exists, and the slider then pages on by itself. So the
// redraw waits until the action has returned.
struct PendingRedraw {
  // 0 means that no timer is waiting for this view.
  XtIntervalId id = 0;
  // Taken when the redraw is requested, so the timer can tell whether the view has gone in the
  // meantime.
  gsc_view_mark mark{};
};
// One slot per view, indexed by instance, so windows do not hold up each other's redraws.
PendingRedraw pending_redraws[GRIDSCOPE_NVIEWS];

void run_pending_redraw(XtPointer client_data, XtIntervalId *) {
  const auto instance = reinterpret_cast<size_t>(client_data);
  PendingRedraw &p = pending_redraws[instance];
  // Cleared before drawing, because drawing dispatches events. A scale change arriving meanwhile
  // must be able to queue another redraw; if the id were still set, it would be dropped.
  p.id = 0;
  if (!gsc_view_gone(gridscope_views[instance], p.mark)) redraw(instance, "do_gridscope_resolutionchange");
}

void redraw_after_action(size_t instance) {
  PendingRedraw &p = pending_redraws[instance];
  // A redraw already waiting will read the settings current when it runs, so several quick changes
  // share one drawing.
  if (p.id != 0) return;
  p.mark = gsc_mark(gridscope_views[instance]);
  // Without an application context no timer can be registered, so the drawing happens at once.
  if (gsc.app_context == nullptr) {
    redraw(instance, "do_gridscope_resolutionchange");
    return;
  }
  // A delay of 0 still waits for the event loop, which runs only after the current action has
  // returned. The instance travels inside the pointer itself, so there is nothing to allocate or
  // free.
  p.id = XtAppAddTimeOut(gsc.app_context, 0, run_pending_redraw, reinterpret_cast<XtPointer>(instance));
}

}  // namespace

void do_gridscope_resolutionchange(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  const int low = scale_value(view, "gridscope_scale_lowresolution");
  int high = scale_value(view, "gridscope_scale_mediumresolution");
  // Medium resolution may not be coarser than low. With low at 112 and medium at 60, medium is
  // raised to 112 and both are stored as 100. Rounding after this step keeps the order.
  if (high < low) high = low;
  d.lorez_dimension = gsc_resolution_dimension(low);
  d.hirez_dimension = gsc_resolution_dimension(high);
  // The sliders are moved to the rounded values, so they show what is really used.
  XtVaSetValues(view.w("gridscope_scale_lowresolution"), XmNvalue, d.lorez_dimension, nullptr);
  XtVaSetValues(view.w("gridscope_scale_mediumresolution"), XmNvalue, d.hirez_dimension, nullptr);
  // Navigation decimations are taken as the scales give them, without rounding or ordering.
  d.lorez_navdecimate = scale_value(view, "gridscope_scale_navlowresolution");
  d.hirez_navdecimate = scale_value(view, "gridscope_scale_navmediumresolution");
  // Colours, vertical scaling and contours were computed for the old dimensions, so all are
  // discarded before a redraw is requested.
  view.lastdrawrez = 0;
  recolour(instance);
  gridscope_zscaleclear(instance);
  view.contourlorez = view.contourhirez = view.contourfullrez = 0;
  if (gsc.verbose >= 2)
    std::fprintf(stderr, "do_gridscope_resolutionchange instance:%zu resolutions: %d %d decimations: %d %d\n", instance,
                 d.lorez_dimension, d.hirez_dimension, d.lorez_navdecimate, d.hirez_navdecimate);
  redraw_after_action(instance);
  // When the redraw waits on the timer, the application hears of the change before the view is
  // drawn.
  notify(instance);
}

// ---------------------------------------------------------------- Full, Reset and Clear

void do_gridscope_full_render(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  // Does nothing if the last drawing was already at full resolution. Handlers that invalidate the
  // colours set lastdrawrez to 0, which makes the button effective again.
  if (gridscope_views[instance].lastdrawrez != GRIDSCOPE_REZ_FULL) gridscope_plotfull(instance);
}

void do_gridscope_reset_view(Widget w, XtPointer, XtPointer) {
  const size_t instance = view_of(w);
  gridscope_view &view = gridscope_views[instance];
  gridscope_data &d = view.data;
  // Restores the plain view from above: no offsets, a zoom and exaggeration of 1, elevations of 90
  // and azimuths of 0. Grid, colour and shading choices are kept.
  view.pan2d_x = view.pan2d_y = 0.0f;
  view.zoom2d = 1.0f;
  view.pan3d_x = view.pan3d_y = view.pan3d_z = 0.0f;
  view.eye_distance = 0.0f;
  d.exageration = 1.0;
  d.modelelevation3d = d.viewelevation3d = 90.0;
  d.modelazimuth3d = d.viewazimuth3d = 0.0;
  // Both dialogs' fields are rewritten after the values are reset; otherwise an open dialog would
  // show the old numbers and its next Apply would bring them back.
  do_gridscope_3dparmstext(instance);
  do_gridscope_2dparmstext(instance);
  gridscope_zscaleclear(instance);
  gridscope_zscale(instance);
  // Only the 3-D view is recoloured after a reset; a 2-D view keeps its colours and is just
  // redrawn.
  if (d.display_mode == 1) {
    view.lastdrawrez = 0;
    recolour(instance);
  }
  view.plots_since_bounds = 25;
  gridscope_plotlowhigh(instance);
  notify(instance);
}

void do_gridscope_clearpicks(Widget w, XtPointer, XtPointer) {
  gridscope_clearpicks(view_of(w));
}
