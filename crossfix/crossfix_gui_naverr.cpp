// The crossing-analysis window: its drawing resources, its two status
// labels, the mouse in its three plot areas and its buttons. The engine
// computes and draws; this side turns events into offsets and calls it.
#include <X11/Xlib.h>
#include <X11/cursorfont.h>
#include <Xm/DrawingA.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "crossfix_gui.hpp"
#include "crossfix_gui_callbacks.hpp"
#include "crossfix_internal.hpp"
#include "gridscope/qz_xgraphics.h"
#include "sonarcore/io/qz_guard.hpp"

using crossfix::gui::widget;

namespace {

using crossfix::section_of;

// One font name serves both the Xlib graphics contexts and the xg_init drawing handles. A display
// server that cannot supply it ends the program through font_failure, so a replacement must exist
// on every server in use.
constexpr const char *kFont = "-*-fixed-bold-r-normal-*-13-*-75-75-c-70-iso8859-1";
// Indexes into crfx_pixel_values, not pixel values themselves. They pick the foreground and
// background of the target cursor in both windows.
constexpr int kRed = 2, kCoral = 5;

// Window-local state: the drag, zoom and pick flags and the drawing
// resources, which exist exactly while the window is open.
struct NaverrWindow {
  // One dragging flag serves all three plot areas, so a motion event in any of them is treated as
  // a drag once a button 1 press in one of them has set it.
  bool dragging = false, zooming = false, picking = false;
  int press_x = 0, press_y = 0;
  double offset_z_old = 0.0;
  // Doubles as the marker that the resources exist: do_naverr_init builds them only while this is
  // null, and do_naverr_dismiss frees through it and sets it back to null.
  Display *display = nullptr;
  GC cont_gc = nullptr, corr_gc = nullptr;
  XFontStruct *font = nullptr;
  Cursor cursor = 0;
  void *cn_xgid = nullptr, *cr_xgid = nullptr, *zc_xgid = nullptr;
};

NaverrWindow nw;

// Takes the line from the caller so that the message points at the failing call and not at this
// helper. It is also used when a drawing handle comes back null, so the font named in the message
// is not necessarily the cause. It does not return, so callers may use the resource right after
// their check.
[[noreturn]] void font_failure(int line) {
  std::fprintf(stderr, "\nFailure to load font using XLoadQueryFont: %s\n", kFont);
  std::fprintf(stderr, "\tSource file: %s\n\tSource line: %d", __FILE__, line);
  std::fprintf(stderr, "\nProgram <%s> Terminated\n", "Crossfix");
  std::exit(-1);
}

// A name that finds no widget is skipped, so callers can set the state of a button without
// checking that it was built.
void sensitive(const char *name, bool on) {
  if (Widget w = widget(name)) XtSetSensitive(w, on ? True : False);
}

// Echoed on standard error when verbose, as the main window's summary is.
void set_lines(const char *name, const std::vector<std::string> &lines) {
  if (crfx.crfx_verbose > 0)
    for (const std::string &line : lines) std::fprintf(stderr, "%s\n", line.c_str());
  set_label_string(widget(name), crossfix::gui::label_lines_spec(lines).c_str());
}

// The arguments pass through a template, so a mismatch between format and types may go unnoticed
// by the compiler: each argument must match its conversion exactly. Text beyond 511 characters is
// cut off, not overrun.
template <typename... A>
std::string format(const char *fmt, A... args) {
  char text[512];
  std::snprintf(text, sizeof(text), fmt, args...);
  return text;
}

// Guards each use of crfx_current_crossing as an index into project.crossings. With num_crossings
// at 0 no index passes, so the test also covers an empty project.
bool crossing_current() {
  return crfx.crfx_current_crossing >= 0 && crfx.crfx_current_crossing < crfx.project.num_crossings;
}

// The refresh after a command: list, model plot (redrawn from scratch when
// clear is set), 3-D view picks on a view reset.
void refresh(bool clear, bool view_reset) {
  // Clearing the flag has to come before the plot call below, which would otherwise still find the
  // old plot marked as current.
  if (clear) crfx.project.modelplot_uptodate = 0;
  do_status_list_update();
  if (crossfix::gui::flags().modelplot) {
    do_modelplot_label_update();
    crossfix_modelplot_plot(__FILE__, __LINE__);
  }
  if (crossfix::gui::flags().visualization) {
    if (view_reset) crossfix_reset_visualization_navties();
    do_view_picks_update();
  }
}

// Common ending of most button handlers. The command has already changed the engine state, so the
// plots are drawn first, then this window's labels and buttons are brought up to date, and last
// the list and the other windows that are open.
void std_end(bool clear, bool view_reset) {
  crossfix_naverr_plot(0);
  do_naverr_status_update();
  refresh(clear, view_reset);
}

// Makes the present working offsets the base of the next drag step. The contour drag adds pixel
// differences to these saved values, so it must run at the press, before any motion is handled,
// and again after each motion.
void save_offsets() {
  crfx.crfx_previous_offset_x = crfx.crfx_working_offset_x;
  crfx.crfx_previous_offset_y = crfx.crfx_working_offset_y;
  nw.offset_z_old = crfx.crfx_working_offset_z;
}

}  // namespace

// Opens the window, builds its resources on the first call, then loads a crossing and draws it. A
// later call while the window is open finds nw.display set and skips straight to the loading. The
// body is a function-try-block, so an exception goes to the handler at its end instead of passing
// straight into the C code of the toolkit that made the call.
extern "C" void do_naverr_init(Widget, XtPointer, XtPointer) try {
  Widget board = widget("bulletinBoard_naverr");
  if (board == nullptr) return;
  // Managing comes before the XtWindow calls below, since a widget has a window only once it is
  // realized, and managing a child of a realized parent realizes it.
  XtManageChild(board);
  Widget cont = widget("drawingArea_naverr_cont"), corr = widget("drawingArea_naverr_corr"),
         zcorr = widget("drawingArea_naverr_zcorr");
  if (nw.display == nullptr && cont != nullptr && corr != nullptr && zcorr != nullptr) {
    Display *d = XtDisplay(cont);
    const Window cn = XtWindow(cont), cr = XtWindow(corr), zc = XtWindow(zcorr);
    const int screen = DefaultScreen(d);
    XGCValues v;
    v.foreground = BlackPixel(d, screen);
    v.background = WhitePixel(d, screen);
    v.line_width = 2;
    const unsigned long mask = GCForeground | GCBackground | GCLineWidth;
    XFontStruct *font = XLoadQueryFont(d, kFont);
    if (font == nullptr) font_failure(__LINE__);
    nw.display = d;
    nw.font = font;
    nw.cont_gc = XCreateGC(d, cn, mask, &v);
    nw.corr_gc = XCreateGC(d, cr, mask, &v);
    XSetFont(d, nw.cont_gc, font->fid);
    XSetFont(d, nw.corr_gc, font->fid);
    // XSelectInput replaces the whole event mask this client had on the window; it does not add to
    // it. An event type left out of the mask no longer reaches the callbacks of the area.
    XSelectInput(d, cn, 0xA00F);
    XSelectInput(d, cr, 0xA00F);
    nw.cursor = XCreateFontCursor(d, XC_target);
    XColor fg{}, bg{};
    fg.pixel = crfx.crfx_pixel_values[kRed];
    bg.pixel = crfx.crfx_pixel_values[kCoral];
    const Colormap cmap = DefaultColormap(d, screen);
    // XRecolorCursor works from red, green and blue values and ignores the pixel field, so the
    // pixels must first be looked up in the colormap.
    XQueryColor(d, cmap, &fg);
    XQueryColor(d, cmap, &bg);
    XRecolorCursor(d, nw.cursor, &fg, &bg);
    XDefineCursor(d, cn, nw.cursor);
    XDefineCursor(d, cr, nw.cursor);
    // The drawing layer reports a failure instead of ending the process:
    // for this window that is the same fault as the missing font.
    xg_init(d, cn, crfx.crfx_cont_borders, kFont, &nw.cn_xgid);
    xg_init(d, cr, crfx.crfx_corr_borders, kFont, &nw.cr_xgid);
    xg_init(d, zc, crfx.crfx_zcorr_borders, kFont, &nw.zc_xgid);
    if (nw.cn_xgid == nullptr || nw.cr_xgid == nullptr || nw.zc_xgid == nullptr) font_failure(__LINE__);
    // The engine receives the handles only after all three are known to exist, and before the
    // first plot call below.
    crossfix_set_graphics(nw.cn_xgid, nw.cr_xgid, nw.zc_xgid);
  }
  crfx.crfx_naverr_mode = 2;
  // With a crossing already chosen in the list the window opens on that crossing and tie;
  // otherwise it starts at the one crossfix_naverr_nextunset finds.
  if (crfx.crfx_crossing_select == CRFX_SELECT_NONE)
    crossfix_naverr_nextunset();
  else
    crossfix_naverr_specific(crfx.crfx_crossing_select, crfx.crfx_tie_select);
  crossfix_naverr_plot(0);
  do_naverr_status_update();
  do_status_list_update();
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_naverr_dismiss(Widget, XtPointer, XtPointer) try {
  // Unloading comes first, while the engine still has its drawing handles and its current
  // crossing.
  if (crfx.crfx_naverr_load) crossfix_crossing_unload();
  crfx.crfx_naverr_mode = 0;
  // The engine must let go of the handles before they are freed below, or a later plot call would
  // draw through dangling pointers.
  crossfix_set_graphics(nullptr, nullptr, nullptr);
  for (void **xg : {&nw.cn_xgid, &nw.cr_xgid, &nw.zc_xgid}) {
    if (*xg != nullptr) xg_free(*xg);
    *xg = nullptr;
  }
  if (nw.display != nullptr) {
    if (nw.cont_gc != nullptr) XFreeGC(nw.display, nw.cont_gc);
    if (nw.corr_gc != nullptr) XFreeGC(nw.display, nw.corr_gc);
    if (nw.font != nullptr) XFreeFont(nw.display, nw.font);
    if (nw.cursor != 0) XFreeCursor(nw.display, nw.cursor);
  }
  // Resets the whole struct, including a drag or zoom still under way. The null display makes the
  // next do_naverr_init build everything afresh and keeps a second dismiss from freeing anything
  // twice.
  nw = NaverrWindow{};
  crfx.crfx_current_crossing = crfx.crfx_current_tie = CRFX_SELECT_NONE;
  crfx.crfx_crossing_select = crfx.crfx_tie_select = CRFX_SELECT_NONE;
  crossfix_naverr_checkoksettie();
  do_naverr_status_update();
  refresh(false, false);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_naverr_status_update(void) try {
  const crfx_state &s = crfx;
  const crfx_project &p = s.project;
  // Without a current crossing there is nothing to index, so the function leaves the label and the
  // buttons as they stand.
  if (!crossing_current()) return;
  const crfx_crossing &c = p.crossings[s.crfx_current_crossing];
  const crfx_section *s1 = section_of(c.file_id_1, c.section_1), *s2 = section_of(c.file_id_2, c.section_2);
  // Begin times are in seconds, so dividing by 86400 gives days. The sign is kept: a second
  // section starting 172800 s after the first gives 2.0, and one starting before it gives a
  // negative value. A section that cannot be found gives 0.
  const double tdiff = s1 != nullptr && s2 != nullptr ? (s2->btime_d - s1->btime_d) / 86400.0 : 0.0;
  // crfx_mtodeglon is degrees of longitude per metre, so dividing an extent in degrees by it gives
  // metres.
  const double width = (s.crfx_plot_lon_max - s.crfx_plot_lon_min) / s.crfx_mtodeglon;
  const double dx = s.crfx_plot_lon_max - s.crfx_plot_lon_min, dy = s.crfx_plot_lat_max - s.crfx_plot_lat_min;
  // Percentage of the whole crossing extent over the shown extent, taking the larger of the two
  // directions. A crossing 0.02 degrees wide shown at 0.005 gives 400, and the full view gives
  // 100. An empty extent yields 0 instead of a division by zero.
  const double zoom =
      dx > 0.0 && dy > 0.0
          ? 100.0 * std::max((s.crfx_crossing_lon_max - s.crfx_crossing_lon_min) / dx,
                             (s.crfx_crossing_lat_max - s.crfx_crossing_lat_min) / dy)
          : 0.0;
  std::vector<std::string> lines;
  lines.push_back(format("Crossing: %d of %d", s.crfx_current_crossing, p.num_crossings));
  lines.push_back(format("Sections: %2.2d:%3.3d:%3.3d and %2.2d:%3.3d:%3.3d", p.files[c.file_id_1].block, c.file_id_1,
                         c.section_1, p.files[c.file_id_2].block, c.file_id_2, c.section_2));
  lines.push_back(format("Time Difference: %f days ", tdiff));
  // The current tie may be unselected or lie beyond this crossing's ties. The lines below then
  // fall back to tie 0, so that the ties array is not indexed out of range.
  const bool has_tie = s.crfx_current_tie >= 0 && s.crfx_current_tie < c.num_ties;
  if (c.status == CRFX_CROSSING_UNSET) {
    lines.emplace_back("Status: Unset ");
  } else if (c.status == CRFX_CROSSING_SET) {
    const int t = has_tie ? s.crfx_current_tie : 0;
    lines.push_back(format("Current Tie Point: %2d of %2d  Nav Points: %4d %4d", s.crfx_current_tie, c.num_ties,
                           c.ties[t].snav_1, c.ties[t].snav_2));
  } else {
    lines.emplace_back("Status: Skipped ");
  }
  lines.push_back(format("Plot Widths (m): Contour: %.2f Misfit: %.2f Z: %.2f", width, width, p.zoffsetwidth));
  lines.push_back(format("Zoom Factor: %.2f ", zoom));
  if (c.status == CRFX_CROSSING_UNSET) {
    lines.emplace_back("Relative Offsets:   None None None");
  } else if (c.status == CRFX_CROSSING_SET) {
    const crfx_tie &t = c.ties[has_tie ? s.crfx_current_tie : 0];
    lines.push_back(format("Relative Offsets (m):   %.3f %.3f %.3f", t.offset_x_m, t.offset_y_m, t.offset_z_m));
    lines.push_back(format("Sigma (m):   %.3f %.3f %.3f", t.sigmar1, t.sigmar2, t.sigmar3));
  } else {
    lines.emplace_back("Relative Offsets:   Skipped Skipped Skipped");
  }
  set_lines("label_naverr_status", lines);

  sensitive("pushButton_naverr_deletetie", s.crfx_current_tie >= 0);
  sensitive("pushButton_naverr_selecttie", c.num_ties > 0);
  // Exact comparison of floating-point values works here because do_naverr_fullsize copies the
  // same four numbers across. After that copy they are equal and the button goes grey.
  sensitive("pushButton_naverr_fullsize",
            s.crfx_plot_lon_min != s.crfx_crossing_lon_min || s.crfx_plot_lon_max != s.crfx_crossing_lon_max ||
                s.crfx_plot_lat_min != s.crfx_crossing_lat_min || s.crfx_plot_lat_max != s.crfx_crossing_lat_max);
  const auto steps = [](bool prev_next, bool unset) {
    sensitive("pushButton_naverr_previous", prev_next);
    sensitive("pushButton_naverr_next", prev_next);
    sensitive("pushButton_naverr_nextunset", unset);
  };
  // The list view decides what stepping can reach. In views 4 and 6 the next-unset button stays
  // live while some crossing is not analyzed, and view 8 applies the same test to the true
  // crossings alone. For example, 12 analyzed of 12 greys it and 11 of 12 leaves it live. A value
  // not listed leaves the three buttons unchanged.
  switch (s.crfx_view_list) {
    case 0:
    case 2: steps(false, false); break;
    case 4:
    case 6: steps(true, p.num_crossings_analyzed != p.num_crossings); break;
    case 8: steps(true, p.num_truecrossings_analyzed != p.num_truecrossings); break;
    case 9:
    case 10: steps(true, true); break;
    default: break;
  }
  do_naverr_offsets_update();
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_naverr_offsets_update(void) try {
  const crfx_state &s = crfx;
  std::vector<std::string> lines;
  if (!crossing_current()) {
    lines.push_back(format("Working Offsets (m): %.3f %.3f %.3f", 0.0, 0.0, 0.0));
    lines.push_back(format("Working Tie Points: %d:%d", 0, 0));
  } else {
    // The working x and y offsets are held in degrees and converted to metres for display, while z
    // is already in metres. With 0.00001 degrees per metre, an x offset of 0.0001 is shown as
    // 10.000.
    lines.push_back(format("Working Offsets (m): %.3f %.3f %.3f %d:%d", s.crfx_working_offset_x / s.crfx_mtodeglon,
                           s.crfx_working_offset_y / s.crfx_mtodeglat, s.crfx_working_offset_z, s.crfx_snav_1,
                           s.crfx_snav_2));
    lines.push_back(
        format("Sigma (m): %.3f %.3f %.3f", s.crfx_misfit_sigma1, s.crfx_misfit_sigma2, s.crfx_misfit_sigma3));
  }
  set_lines("label_naverr_offsets", lines);
  // Both buttons follow crfx_tie_changed, so an operation that changes the working tie must be
  // followed by this update for them to become usable.
  sensitive("pushButton_naverr_settie", s.crfx_tie_changed != 0);
  sensitive("pushButton_naverr_resettie", s.crfx_tie_changed != 0);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_naverr_cont_expose(Widget, XtPointer, XtPointer) { crossfix_naverr_plot(0); }
extern "C" void do_naverr_corr_expose(Widget, XtPointer, XtPointer) { crossfix_naverr_plot(0); }

namespace {

// The button event of an input callback, or null for anything else.
XEvent *input_event(XtPointer call) {
  auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
  if (cb == nullptr || cb->reason != XmCR_INPUT || cb->event == nullptr) return nullptr;
  const int type = cb->event->type;
  return type == ButtonPress || type == ButtonRelease || type == MotionNotify ? cb->event : nullptr;
}

// Turns the rubber-band box into the new plot extent. A refused box still causes a redraw, which
// replaces the view that has the box drawn on it.
void zoom_release() {
  crfx_state &s = crfx;
  const int *z = s.crfx_zoom_box;
  // A box without width or height would leave an empty extent.
  if (z[0] == z[2] || z[1] == z[3]) {
    crossfix_naverr_plot(0);
    return;
  }
  // Pixel rows grow downwards while latitude grows upwards, so rows are measured from the bottom
  // border. With the bottom at 600, a scale of 1000 pixels per degree and a lower edge at 20.0,
  // row 100 gives 20.5.
  const int bottom = s.crfx_cont_borders[3];
  // All four corners are converted before any extent is assigned, because each conversion reads
  // the old lower limits. Storing a new minimum earlier would shift the corners still to be
  // converted.
  const double lon1 = z[0] / s.crfx_plot_xscale + s.crfx_plot_lon_min;
  const double lon2 = z[2] / s.crfx_plot_xscale + s.crfx_plot_lon_min;
  const double lat1 = (bottom - z[1]) / s.crfx_plot_yscale + s.crfx_plot_lat_min;
  const double lat2 = (bottom - z[3]) / s.crfx_plot_yscale + s.crfx_plot_lat_min;
  // Box after box shrinks the extent below what the coordinates can tell
  // apart: the plot collapses to no width and draws nothing. A centimetre
  // is the closest view.
  constexpr double kClosest = 0.01;
  const double wide = std::fabs(lon2 - lon1) / s.crfx_mtodeglon, high = std::fabs(lat2 - lat1) / s.crfx_mtodeglat;
  // The sum is finite only if all four corners are, so one test catches a bad scale in either
  // direction. The size test is written as a negation so that a NaN width and height are refused
  // too. A box is refused as too small only when both sides are under a centimetre; a long thin
  // one passes.
  if (!std::isfinite(lon1 + lon2 + lat1 + lat2) || !(wide >= kClosest || high >= kClosest)) {
    crossfix_naverr_plot(0);
    return;
  }
  // The box can be dragged in any direction, so its corners are sorted here to keep each minimum
  // below its maximum.
  s.crfx_plot_lon_min = std::min(lon1, lon2);
  s.crfx_plot_lon_max = std::max(lon1, lon2);
  s.crfx_plot_lat_min = std::min(lat1, lat2);
  s.crfx_plot_lat_max = std::max(lat1, lat2);
  // The misfit is recomputed for the new extent before the plot that shows it.
  crossfix_get_misfit();
  crossfix_naverr_plot(0);
  do_naverr_status_update();
}

}  // namespace

// Button 1 drags the offset, button 2 draws a zoom box and button 3 picks nav points. Without a
// loaded crossing the events are ignored, since scales and offsets would have nothing to refer to.
extern "C" void do_naverr_cont_input(Widget, XtPointer, XtPointer call) try {
  XEvent *e = input_event(call);
  if (e == nullptr || !crfx.crfx_naverr_load) return;
  crfx_state &s = crfx;
  if (e->type == ButtonPress) {
    const int x = e->xbutton.x, y = e->xbutton.y;
    if (e->xbutton.button == Button1) {
      save_offsets();
      nw.dragging = true;
      nw.press_x = x;
      nw.press_y = y;
      crossfix_naverr_checkoksettie();
      do_naverr_offsets_update();
    } else if (e->xbutton.button == Button2) {
      // Both corners start at the press point, so a click without movement gives a box of no size,
      // which zoom_release refuses.
      s.crfx_zoom_box[0] = s.crfx_zoom_box[2] = x;
      s.crfx_zoom_box[1] = s.crfx_zoom_box[3] = y;
      nw.zooming = true;
      crossfix_naverr_plot(2);
    } else if (e->xbutton.button == Button3) {
      nw.picking = true;
      crossfix_naverr_snavpoints(x, y);
      crossfix_naverr_plot(0);
      do_naverr_status_update();
    }
  } else if (e->type == MotionNotify) {
    const int x = e->xmotion.x, y = e->xmotion.y;
    if (nw.dragging) {
      // Each motion adds only the step since the last event, because the base offset and the press
      // point are moved along below. With a scale of 2 pixels per unit, a press at 100 and motions
      // to 110 and 114 add 5 and then 2, for a total of 7. Updating one without the other would
      // count movement twice or lose it.
      s.crfx_working_offset_x = (x - nw.press_x) / s.crfx_plot_xscale + s.crfx_previous_offset_x;
      // Subtracted because window rows grow downwards: moving the mouse up makes the difference
      // negative and raises the y offset.
      s.crfx_working_offset_y = s.crfx_previous_offset_y - (y - nw.press_y) / s.crfx_plot_yscale;
      crossfix_naverr_plot(1);
      do_naverr_offsets_update();
      save_offsets();
      nw.press_x = x;
      nw.press_y = y;
    } else if (nw.zooming) {
      s.crfx_zoom_box[2] = x;
      s.crfx_zoom_box[3] = y;
      crossfix_naverr_plot(3);
    }
  } else if (e->type == ButtonRelease) {
    if (e->xbutton.button == Button1) {
      nw.dragging = false;
    } else if (e->xbutton.button == Button2 && nw.zooming) {
      // The release position is taken as the final corner, since the last motion event may have
      // been reported somewhere else.
      s.crfx_zoom_box[2] = e->xbutton.x;
      s.crfx_zoom_box[3] = e->xbutton.y;
      nw.zooming = false;
      zoom_release();
    } else if (e->xbutton.button == Button3) {
      nw.picking = false;
    }
  }
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_naverr_corr_input(Widget, XtPointer, XtPointer call) try {
  XEvent *e = input_event(call);
  if (e == nullptr || !crfx.crfx_naverr_load) return;
  crfx_state &s = crfx;
  const int *b = s.crfx_corr_borders;
  const bool press = e->type == ButtonPress && e->xbutton.button == Button1;
  const bool motion = e->type == MotionNotify && nw.dragging;
  if (press || motion) {
    const int x = press ? e->xbutton.x : e->xmotion.x, y = press ? e->xbutton.y : e->xmotion.y;
    save_offsets();
    nw.dragging = true;
    // Here the position sets the offset directly instead of adding to it. The middle of the plot
    // stands for the misfit centre, so with borders 0 and 200 and a scale of 2, a click at 150
    // gives the centre plus 25. Unlike in the contour area, a plain click already moves the
    // offset.
    s.crfx_working_offset_x = (x - (b[0] + b[1]) / 2) / s.crfx_corr_xscale + s.crfx_misfit_offset_x;
    s.crfx_working_offset_y = s.crfx_misfit_offset_y - (y - (b[2] + b[3]) / 2) / s.crfx_corr_yscale;
    crossfix_naverr_plot(1);
    do_naverr_status_update();
    do_naverr_offsets_update();
    if (motion) save_offsets();
  } else if (e->type == ButtonRelease && e->xbutton.button == Button1) {
    nw.dragging = false;
  }
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_naverr_zcorr_input(Widget, XtPointer, XtPointer call) try {
  XEvent *e = input_event(call);
  if (e == nullptr || !crfx.crfx_naverr_load) return;
  crfx_state &s = crfx;
  const bool press = e->type == ButtonPress && e->xbutton.button == Button1;
  const bool motion = e->type == MotionNotify && nw.dragging;
  if (press || motion) {
    const int x = press ? e->xbutton.x : e->xmotion.x;
    save_offsets();
    nw.dragging = true;
    // The left border stands for the misfit centre minus half of zoffsetwidth. With a width of 10,
    // a left border at 0 and 20 pixels per unit, x = 100 gives 5 - 5 = 0 from the centre, and x =
    // 0 gives 5 below it.
    s.crfx_working_offset_z = (x - s.crfx_zcorr_borders[0]) / s.crfx_zcorr_xscale + s.crfx_misfit_offset_z -
                              0.5 * s.project.zoffsetwidth;
    // The x-y misfit depends on the z offset, so it is recomputed before the plot; otherwise the
    // misfit area would still show the result for the former z.
    crossfix_get_misfitxy();
    crossfix_naverr_plot(1);
    do_naverr_status_update();
    do_naverr_offsets_update();
    // The offsets as they were before a plain press stay saved as the previous ones; a motion
    // event moves the saved values along.
    if (motion) save_offsets();
  } else if (e->type == ButtonRelease && e->xbutton.button == Button1 && nw.dragging) {
    nw.dragging = false;
    // crossfix_crossing_replot waits for the release, so that it runs once for each drag and not
    // for each motion event.
    crossfix_crossing_replot();
    crossfix_naverr_plot(0);
    do_naverr_status_update();
    do_naverr_offsets_update();
  }
}
QZ_ENTRY_CATCH_VOID(nullptr)

// ---------------------------------------------------------------- buttons

extern "C" void do_naverr_previous(Widget, XtPointer, XtPointer) {
  crossfix_naverr_previous();
  std_end(false, false);
}
extern "C" void do_naverr_next(Widget, XtPointer, XtPointer) {
  crossfix_naverr_next();
  std_end(false, false);
}
extern "C" void do_naverr_nextunset(Widget, XtPointer, XtPointer) {
  crossfix_naverr_nextunset();
  std_end(false, false);
}
extern "C" void do_naverr_addtie(Widget, XtPointer, XtPointer) {
  crossfix_naverr_addtie();
  std_end(true, true);
}
extern "C" void do_naverr_deletetie(Widget, XtPointer, XtPointer) {
  crossfix_naverr_deletetie();
  std_end(true, true);
}
extern "C" void do_naverr_selecttie(Widget, XtPointer, XtPointer) {
  crossfix_naverr_selecttie();
  std_end(true, false);
}
extern "C" void do_naverr_resettie(Widget, XtPointer, XtPointer) {
  crossfix_naverr_resettie();
  std_end(false, true);
}
extern "C" void do_naverr_settie(Widget, XtPointer, XtPointer) {
  crossfix_naverr_save();
  std_end(true, true);
}
extern "C" void do_naverr_unset(Widget, XtPointer, XtPointer) {
  // The current crossing is changed before stepping on. In the opposite order the command would
  // hit the crossing just moved to. do_naverr_setnone depends on the same order.
  crossfix_naverr_unset();
  crossfix_naverr_next();
  std_end(true, true);
}
extern "C" void do_naverr_setnone(Widget, XtPointer, XtPointer) {
  crossfix_naverr_skip();
  crossfix_naverr_nextunset();
  std_end(true, true);
}
extern "C" void do_naverr_minmisfit(Widget, XtPointer, XtPointer) {
  // Passing true is followed by a new x-y misfit, as in the handlers that set the z offset
  // themselves. The variant below passes false and goes without it.
  crossfix::move_to_best(true);
  crossfix_get_misfitxy();
  crossfix_crossing_replot();
  std_end(false, false);
}
extern "C" void do_naverr_minxymisfit(Widget, XtPointer, XtPointer) {
  crossfix::move_to_best(false);
  crossfix_crossing_replot();
  std_end(false, false);
}
extern "C" void do_naverr_zerooffset(Widget, XtPointer, XtPointer) {
  // All three working offsets must be zero before the misfit and the replot, which work from them.
  // The stored ties are not written here; the new values stay working ones until the tie is set.
  crfx.crfx_working_offset_x = crfx.crfx_working_offset_y = crfx.crfx_working_offset_z = 0.0;
  crossfix_get_misfitxy();
  crossfix_crossing_replot();
  crossfix_naverr_plot(0);
  do_naverr_offsets_update();
}
extern "C" void do_naverr_zerozoffset(Widget, XtPointer, XtPointer) {
  crfx.crfx_working_offset_z = 0.0;
  crossfix_get_misfitxy();
  crossfix_crossing_replot();
  crossfix_naverr_plot(0);
  do_naverr_offsets_update();
}
extern "C" void do_naverr_fullsize(Widget, XtPointer, XtPointer) {
  crfx.crfx_plot_lon_min = crfx.crfx_crossing_lon_min;
  crfx.crfx_plot_lon_max = crfx.crfx_crossing_lon_max;
  crfx.crfx_plot_lat_min = crfx.crfx_crossing_lat_min;
  crfx.crfx_plot_lat_max = crfx.crfx_crossing_lat_max;
  crossfix_get_misfit();
  crossfix_naverr_plot(0);
  do_naverr_status_update();
}
extern "C" void do_naverr_misfitcenter(Widget, XtPointer, XtPointer) {
  Widget zero = widget("toggleButton_misfitcenter_zero");
  // Anything but a set zero toggle, including a missing widget, selects 1.
  crfx.crfx_misfit_center = zero != nullptr && XmToggleButtonGetState(zero) ? 0 : 1;
  crossfix_get_misfit();
  std_end(false, false);
}

// ------------------------------------------------------------ model plot

namespace {

struct ModelPlotWindow {
  Display *display = nullptr;
  GC gc = nullptr;
  XFontStruct *font = nullptr;
  Cursor cursor = 0;
  bool left = false, middle = false, right = false;
};

ModelPlotWindow mw;

// Detaches the drawing handle from the engine before freeing it, then frees the X resources. The
// button flags in mw are left alone, and the null display lets the resources be built again. It
// can be called repeatedly, since each item is tested and then cleared.
void modelplot_release() {
  crossfix::ModelPlot &m = crossfix::modelplot();
  crossfix_set_modelplot_graphics(nullptr, m.borders);
  if (m.xgid != nullptr) xg_free(m.xgid);
  m.xgid = nullptr;
  if (mw.display != nullptr) {
    if (mw.gc != nullptr) XFreeGC(mw.display, mw.gc);
    if (mw.font != nullptr) XFreeFont(mw.display, mw.font);
    if (mw.cursor != 0) XFreeCursor(mw.display, mw.cursor);
  }
  mw.display = nullptr;
  mw.gc = nullptr;
  mw.font = nullptr;
  mw.cursor = 0;
}

// Graphics context, font, cursor and drawing handle of the drawing area
// at its recorded size.
void modelplot_resources() {
  Widget area = widget("drawingArea_modelplot");
  // An unrealized area has no window to build on. The function then leaves mw.display null, so the
  // next do_showmodelplot tries again.
  if (area == nullptr || !XtIsRealized(area)) return;
  crossfix::ModelPlot &m = crossfix::modelplot();
  Display *d = XtDisplay(area);
  const Window win = XtWindow(area);
  const int screen = DefaultScreen(d);
  XGCValues v;
  v.foreground = BlackPixel(d, screen);
  v.background = WhitePixel(d, screen);
  v.line_width = 2;
  XFontStruct *font = XLoadQueryFont(d, kFont);
  if (font == nullptr) font_failure(__LINE__);
  mw.display = d;
  mw.font = font;
  mw.gc = XCreateGC(d, win, GCForeground | GCBackground | GCLineWidth, &v);
  XSetFont(d, mw.gc, font->fid);
  XSelectInput(d, win, 0xA00F);
  mw.cursor = XCreateFontCursor(d, XC_target);
  XColor fg{}, bg{};
  fg.pixel = crfx.crfx_pixel_values[kRed];
  bg.pixel = crfx.crfx_pixel_values[kCoral];
  XQueryColor(d, DefaultColormap(d, screen), &fg);
  XQueryColor(d, DefaultColormap(d, screen), &bg);
  XRecolorCursor(d, mw.cursor, &fg, &bg);
  XDefineCursor(d, win, mw.cursor);
  // Borders are inclusive pixel positions, hence the minus one: an area 800 wide runs from 0 to
  // 799. The width and height must have been recorded by the caller beforehand.
  m.borders[0] = 0;
  m.borders[1] = m.width - 1;
  m.borders[2] = 0;
  m.borders[3] = m.height - 1;
  void *xg = nullptr;
  xg_init(d, win, m.borders, kFont, &xg);
  if (xg == nullptr) font_failure(__LINE__);
  crossfix_set_modelplot_graphics(xg, m.borders);
}

void modelplot_redraw() {
  do_modelplot_label_update();
  crossfix_modelplot_plot(__FILE__, __LINE__);
}

void set_style(Widget w, int style) {
  // In a radio group the toggle being switched off reports a change as well. Acting only on the
  // one that is set keeps the old style from being written back and the plot from being drawn
  // twice.
  if (w == nullptr || !XmToggleButtonGetState(w)) return;
  crfx.project.modelplot_style = style;
  crfx.project.modelplot_uptodate = 0;
  modelplot_redraw();
}

}  // namespace

namespace crossfix::gui {

void modelplot_label() {
  const crfx_state &s = crfx;
  const crfx_project &p = s.project;
  // Both bounds are tested because the selection is used below as an index into the crossings, and
  // it may be CRFX_SELECT_NONE or left from a longer list.
  const bool selected = s.crfx_crossing_select >= 0 && s.crfx_crossing_select < p.num_crossings;
  sensitive("pushButton_modelplot_clearblock", selected);
  std::vector<std::string> lines;
  lines.emplace_back(p.modelplot_style == 0 || p.modelplot_style == 1
                         ? "Mouse: <left> select  tie; <middle> select untied crossing; <right> drag zoom extent"
                         : "Mouse: <left> select  tie; <middle> select block to view; <right> drag zoom extent");
  if (!selected) {
    lines.emplace_back("No Selection");
  } else {
    const crfx_crossing &c = p.crossings[s.crfx_crossing_select];
    lines.push_back(format("Selected Crossing: %4d %2.2d:%3.3d:%3.3d %2.2d:%3.3d:%3.3d", s.crfx_crossing_select,
                           p.files[c.file_id_1].block, c.file_id_1, c.section_1, p.files[c.file_id_2].block,
                           c.file_id_2, c.section_2));
  }
  set_lines("label_modelplot_status", lines);
}

}  // namespace crossfix::gui

extern "C" void do_showmodelplot(Widget, XtPointer, XtPointer) try {
  Widget area = widget("drawingArea_modelplot");
  if (area == nullptr) return;
  crossfix::ModelPlot &m = crossfix::modelplot();
  Dimension w = 0, h = 0;
  XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, nullptr);
  // The size is stored before the resources are built, because modelplot_resources derives the
  // plot borders from it.
  m.width = w;
  m.height = h;
  if (mw.display == nullptr) modelplot_resources();
  // Set before refresh, which draws the model plot only while this flag is on.
  crossfix::gui::flags().modelplot = 1;
  crfx.project.modelplot_uptodate = 0;
  m.zoom = 0;
  m.zoom_x1 = m.zoom_x2 = 0;
  m.start = m.end = 0;
  refresh(false, false);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_modelplot_dismiss(Widget, XtPointer, XtPointer) {
  // Lowering the flag stops refresh from plotting into the window whose drawing handle is released
  // next.
  crossfix::gui::flags().modelplot = 0;
  modelplot_release();
}

extern "C" void do_modelplot_resize(Widget, XtPointer, XEvent *event, Boolean *) try {
  if (event == nullptr || event->type != ConfigureNotify) return;
  Widget area = widget("drawingArea_modelplot");
  if (area == nullptr) return;
  const int W = event->xconfigure.width, H = event->xconfigure.height;
  Dimension w = 0, h = 0;
  XtVaGetValues(area, XmNwidth, &w, XmNheight, &h, nullptr);
  // The area keeps its place below the buttons and the help lines.
  constexpr int kAround = 25, kAbove = 115;
  // The margins are fixed, so a window of 825 by 615 gives an area of 800 by 500. If the area
  // already has that size, as after a mere move of the window, nothing is rebuilt.
  if (w == W - kAround && h == H - kAbove) return;
  // Must precede the casts below: Dimension is unsigned, so a negative size would wrap round to a
  // huge one.
  if (W - kAround <= 0 || H - kAbove <= 0) return;
  XtVaSetValues(area, XmNwidth, static_cast<Dimension>(W - kAround), XmNheight, static_cast<Dimension>(H - kAbove),
                nullptr);
  crossfix::ModelPlot &m = crossfix::modelplot();
  m.width = W - kAround;
  m.height = H - kAbove;
  const bool shown = crossfix::gui::flags().modelplot != 0;
  // The drawing handle was made for the old borders, so it is released and rebuilt after the new
  // size has been recorded. While the plot is not shown nothing is rebuilt, and do_showmodelplot
  // does so later.
  modelplot_release();
  if (shown) modelplot_resources();
  crfx.project.modelplot_uptodate = 0;
  if (crfx.crfx_verbose > 0) std::fprintf(stderr, "Model plot resized: %d x %d\n", m.width, m.height);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_modelplot_expose(Widget, XtPointer, XtPointer) { modelplot_redraw(); }

extern "C" void do_modelplot_timeseries(Widget w, XtPointer, XtPointer) { set_style(w, 0); }
extern "C" void do_modelplot_perturbation(Widget w, XtPointer, XtPointer) { set_style(w, 1); }
extern "C" void do_modelplot_tieoffsets(Widget w, XtPointer, XtPointer) { set_style(w, 2); }

extern "C" void do_modelplot_fullsize(Widget, XtPointer, XtPointer) {
  crossfix::ModelPlot &m = crossfix::modelplot();
  m.zoom_x1 = m.zoom_x2 = 0;
  const int style = crfx.project.modelplot_style;
  // Styles 0 and 1 zoom along the plot by start and end, while the tie offset style zooms on
  // blocks. Each branch resets only its own kind, so the zoom of the other is still there when the
  // style is switched back.
  if (style != 0 && style != 1) {
    m.tiezoom = 0;
    m.tiezoom_start = m.tiezoom_end = 0;
    crossfix::gui::flags().block_select = CRFX_SELECT_NONE;
    crfx.crfx_survey_select1 = crfx.crfx_survey_select2 = CRFX_SELECT_NONE;
  } else {
    m.zoom = 0;
    m.zoom_start = m.zoom_end = 0;
  }
  crfx.project.modelplot_uptodate = 0;
  crossfix_modelplot_setzoom();
  crossfix_modelplot_plot(__FILE__, __LINE__);
  do_modelplot_label_update();
}

extern "C" void do_modelplot_clearblock(Widget, XtPointer, XtPointer) {
  crossfix_modelplot_clearblock();
  if (crfx.crfx_naverr_load) {
    crossfix_naverr_plot(0);
    do_naverr_status_update();
  }
  do_status_list_update();
  modelplot_redraw();
}

extern "C" void do_modelplot_input(Widget, XtPointer, XtPointer call) try {
  auto *cb = static_cast<XmDrawingAreaCallbackStruct *>(call);
  if (cb == nullptr || cb->reason != XmCR_INPUT || cb->event == nullptr) return;
  const XEvent *e = cb->event;
  crossfix::ModelPlot &m = crossfix::modelplot();
  const auto after_pick = [] {
    // A pick that needs a new drawing leaves modelplot_uptodate at 0. With the flag still set, the
    // list, label, plot and 3-D view are left as they are.
    if (crfx.project.modelplot_uptodate != 0) return;
    do_modelplot_label_update();
    do_status_list_update();
    modelplot_redraw();
    if (crossfix::gui::flags().visualization) do_view_picks_update();
  };
  if (e->type == ButtonPress) {
    if (e->xbutton.button == Button1) mw.left = true;
    if (e->xbutton.button == Button2) mw.middle = true;
    if (e->xbutton.button == Button3) {
      // Both ends start at the press column, so the zoom extent begins empty and grows as motion
      // events move the second end.
      m.zoom_x1 = m.zoom_x2 = e->xbutton.x;
      crfx.project.modelplot_uptodate = 0;
      mw.right = true;
      crossfix_modelplot_plot(__FILE__, __LINE__);
    }
  } else if (e->type == ButtonRelease) {
    if (e->xbutton.button == Button1) {
      mw.left = false;
      crossfix_modelplot_pick(e->xbutton.x, e->xbutton.y);
      after_pick();
    } else if (e->xbutton.button == Button2) {
      mw.middle = false;
      crossfix_modelplot_middlepick(e->xbutton.x, e->xbutton.y);
      after_pick();
    } else if (e->xbutton.button == Button3) {
      m.zoom_x2 = e->xbutton.x;
      mw.right = false;
      do_modelplot_label_update();
      // Reads the two columns, so it must run before they are cleared. They are reset only after
      // the plot, which leaves no drag extent behind for later redraws.
      crossfix_modelplot_setzoom();
      crfx.project.modelplot_uptodate = 0;
      crossfix_modelplot_plot(__FILE__, __LINE__);
      m.zoom_x1 = m.zoom_x2 = 0;
    }
  } else if (e->type == MotionNotify && mw.right) {
    m.zoom_x2 = e->xmotion.x;
    crfx.project.modelplot_uptodate = 0;
    crossfix_modelplot_plot(__FILE__, __LINE__);
  }
}
QZ_ENTRY_CATCH_VOID(nullptr)
