// The interactive program's window side: start-up, the message, error and
// log channels, the main list and its view modes, the File and Action
// menus, and the biases and controls dialogs.
#include <X11/IntrinsicP.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/Scale.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "crossfix/crossfix_invert.h"
#include "crossfix_gui.hpp"
#include "crossfix_gui_callbacks.hpp"
#include "crossfix_internal.hpp"
#include "gridscope/bx_utils.h"
#include "gridscope/gridscope_view.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/qz_status.h"

namespace crossfix::gui {

namespace {

// Shown in the about dialog and in the start-up message, so both take it from here.
constexpr const char *kReleaseDate = "14 December 2026";

// The channels are X intensities from 0 to 65535. The pixel is the cell the server assigned, and
// it stays 0 when allocation failed.
struct Colour {
  unsigned long pixel = 0;
  unsigned short red = 0, green = 0, blue = 0;
};

// The window side's own globals.
struct GuiState {
  // Filled by store_widget and searched by widget; the rest of the code reaches its widgets by
  // name through these two.
  std::map<std::string, Widget> widgets;
  Display *display = nullptr;
  Colormap colormap = 0;
  Colour colors[CRFX_NUM_COLORS];
  // A copy of the pixel values alone, in the plain array form that crossfix_set_colors takes.
  // Living in static storage, it outlasts the start-up call that passes it.
  unsigned int pixels[CRFX_NUM_COLORS] = {};
  // The three border arrays are handed over together by do_crossfix_init.
  int cn_brdr[4] = {0, 600, 0, 600};
  int cr_brdr[4] = {0, 301, 0, 301};
  int zc_brdr[4] = {0, 300, 0, 60};
  // These two are children of the file selection box, looked up once at start-up and null until
  // then.
  Widget file_list = nullptr;
  Widget selection_text = nullptr;
  // Set by do_wait_until_viewed. While it is null, message_show does not wait for its dialog to
  // appear.
  XtAppContext app = nullptr;
};

// A function-local static is built on first use, so widgets can be stored at any moment without
// depending on the order in which globals are initialised.
GuiState &gui() {
  static GuiState state;
  return state;
}

GuiFlags g_flags;

void set_label_lines(Widget w, const std::vector<std::string> &lines) {
  set_label_string(w, label_lines_spec(lines).c_str());
}

// Motif returns an allocated copy that the caller owns; it is copied into a string and freed.
// XtFree accepts null. A missing widget reads as empty text, so callers need no check of their
// own.
std::string text_of(Widget w) {
  if (w == nullptr) return "";
  char *t = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
  std::string out = t != nullptr ? t : "";
  XtFree(t);
  return out;
}

void set_text(Widget w, const char *text) {
  if (w == nullptr) return;
  if (XmIsTextField(w))
    XmTextFieldSetString(w, const_cast<char *>(text));
  else
    XmTextSetString(w, const_cast<char *>(text));
}

void sensitive(const char *name, bool on) {
  if (Widget w = widget(name)) XtSetSensitive(w, on ? True : False);
}

// Range and value go in one call, after the value has been clamped, so the scale never holds a
// value outside its new limits. A value of 0 for a range of 1 to 10 is stored as 1.
void scale_set(const char *name, int min, int max, int decimals, int value) {
  Widget w = widget(name);
  if (w == nullptr) return;
  value = std::clamp(value, min, max);
  XtVaSetValues(w, XmNminimum, min, XmNmaximum, max, XmNdecimalPoints, decimals, XmNvalue, value, nullptr);
}

// A missing scale reads as 0, which may lie below the range that scale_set would have enforced.
int scale_value(const char *name) {
  int v = 0;
  if (Widget w = widget(name)) XmScaleGetValue(w, &v);
  return v;
}

// A damaged home file's value of no number or beyond an int sits at the
// nearer end of the scale (none: its bottom).
int on_scale(double v, int min, int max) {
  // The negated comparison also catches NaN. The cast is reached only for values strictly between
  // two ints, where the conversion is defined; it drops the fraction, so 3.9 becomes 3.
  if (!(v > min)) return min;
  return v < max ? static_cast<int>(v) : max;
}
// Rounding comes before the truncating cast because products such as 0.29 * 100 land just below
// the whole number: 28.999... must give 29, not 28.
int hundredths(double v, int min, int max) {
  return on_scale(std::round(v * 100.0), min, max);
}

// Refresh after a command: list, then model plot and view when shown.
void refresh(bool view_reset) {
  // The status list is refreshed on every call; the plot and the view only while open. A view
  // reset has to precede the picks update so that the update draws the renewed ties.
  do_status_list_update();
  if (g_flags.modelplot) {
    do_modelplot_label_update();
    crossfix_modelplot_plot(__FILE__, __LINE__);
  }
  if (g_flags.visualization) {
    if (view_reset) crossfix_reset_visualization_navties();
    do_view_picks_update();
  }
}

// Keeps the column names over the columns of the rows: they move left as
// far as the rows are scrolled.
void sync_list_columns() {
  Widget list = widget("list_data");
  Widget columns = widget("label_listcolumns");
  if (list == nullptr || columns == nullptr) return;
  Widget bar = nullptr;
  // Only a list inside a scrolled window has this bar. Without it the offset stays 0.
  if (XmIsScrolledWindow(XtParent(list))) XtVaGetValues(XtParent(list), XmNhorizontalScrollBar, &bar, nullptr);
  int value = 0;
  // An unmanaged bar means that all columns fit, so a value it may still hold is ignored.
  if (bar != nullptr && XtIsManaged(bar)) XtVaGetValues(bar, XmNvalue, &value, nullptr);
  Dimension highlight = 0, shadow = 0, margin = 0;
  Position x = 0;
  XtVaGetValues(list, XmNhighlightThickness, &highlight, XmNshadowThickness, &shadow, XmNlistMarginWidth, &margin,
                XmNx, &x, nullptr);
  // The area clips and never lays out: the names take their own width.
  XtWidgetGeometry wanted{};
  // A query without a proposed geometry returns the size the label would like, which changes with
  // each new header.
  XtQueryGeometry(columns, nullptr, &wanted);
  // The label starts where the text of the rows starts, less the scroll. With x 0, highlight 2,
  // shadow 2, margin 3 and a scroll of 40 it sits at -33. Width and height are kept at 1 or more
  // because X refuses windows of size zero.
  XtConfigureWidget(columns, static_cast<Position>(x + highlight + shadow + margin - value), 0,
                    std::max<Dimension>(wanted.width, 1), std::max<Dimension>(wanted.height, 1), 0);
}

void list_scrolled(Widget, XtPointer, XtPointer) { sync_list_columns(); }

// Rebuilds the list from scratch: the content is worked out from the state, the old rows are
// dropped, the header is split, then the rows are added and the selection restored. Row numbers
// here are what do_list_data_select later turns back into files, crossings and ties.
void apply_list(const crfx_state &s) {
  Widget list = widget("list_data");
  const ListContent content = list_content(s, g_flags.block_select);
  if (list != nullptr) XmListDeleteAllItems(list);
  // A tie list's header: its title above, its column names over the rows.
  const size_t cut = content.header.find(":  ");
  // The split keeps the colon with the title and the leading blanks with the columns. "Ties:  A B"
  // becomes the title "Ties:" and the columns "  A B". A header without the separator is all
  // title, and the columns label gets a single blank.
  const std::string title = cut == std::string::npos ? content.header : content.header.substr(0, cut + 1);
  const std::string columns = cut == std::string::npos ? " " : content.header.substr(cut + 1);
  set_label_string(widget("label_listdata"), title.c_str());
  set_label_string(widget("label_listcolumns"), columns.c_str());
  if (s.crfx_verbose > 0) std::fprintf(stderr, "%s\n", content.header.c_str());
  // Even without rows the columns label has just changed its text, so it still needs its new width
  // and position.
  if (content.lines.empty() || list == nullptr) {
    sync_list_columns();
    return;
  }
  std::vector<XmString> items;
  items.reserve(content.lines.size());
  for (const std::string &line : content.lines) {
    if (s.crfx_verbose > 0) std::fprintf(stderr, "%s\n", line.c_str());
    items.push_back(XmStringCreateLocalized(const_cast<char *>(line.c_str())));
  }
  // Position 0 appends at the end. The list keeps its own copies, which is why the strings can be
  // freed right after.
  XmListAddItems(list, items.data(), static_cast<int>(items.size()), 0);
  for (XmString item : items) XmStringFree(item);
  // The selected index counts from 0 and Motif positions from 1. A value outside the rows means no
  // selection.
  const int n = content.selected;
  if (n >= 0 && n < static_cast<int>(content.lines.size())) {
    // False keeps the selection callback from running; otherwise a rebuild would act like a click
    // and start do_list_data_select.
    XmListSelectPos(list, n + 1, False);
    // Leaves up to five rows visible above the selected one. Index 9 is position 10 and puts row 5
    // on top; index 2 would give -2 and is held at row 1.
    XmListSetPos(list, std::max(1, n + 1 - 5));
  }
  sync_list_columns();
}

void apply_sensitivities(const crfx_state &s) {
  for (const auto &[name, on] : sensitivities(s, Flags{s.crfx_naverr_mode, g_flags.visualization != 0}))
    sensitive(name.c_str(), on);
  // The order of these names is the numbering of the view modes 0 to 6; inserting or moving one
  // shifts the toggle that set_view_mode appears to switch on.
  constexpr const char *kFilters[] = {"toggleButton_showallsurveys",         "toggleButton_showselectedsurvey",
                                      "toggleButton_showwithselectedsurvey", "toggleButton_showselectedblock",
                                      "toggleButton_showselectedfile",       "toggleButton_showwithselectedfile",
                                      "toggleButton_showselectedsection"};
  // All toggles are cleared before one is set, without notification in either step. Their
  // callbacks call set_view_mode, which refreshes and would come back here.
  for (const char *name : kFilters)
    if (Widget w = widget(name)) XmToggleButtonSetState(w, False, False);
  if (s.crfx_view_mode >= 0 && s.crfx_view_mode < 7)
    if (Widget w = widget(kFilters[s.crfx_view_mode])) XmToggleButtonSetState(w, True, False);
}

void apply_controls(const crfx_state &s) {
  const crfx_project &p = s.project;
  scale_set("scale_controls_decimation", 1, 10, 0, p.decimation);
  // Scales hold whole numbers, so lengths and intervals are stored in hundredths and shown with
  // two decimals: a section length of 5 is the value 500, displayed as 5.00.
  scale_set("scale_controls_sectionlength", 1, 5000, 2, hundredths(p.section_length, 1, 5000));
  scale_set("scale_controls_sectionsoundings", 1000, 100000, 0, p.section_soundings);
  for (const auto &[name, value] :
       {std::pair{"scale_controls_contourinterval", p.cont_int}, std::pair{"scale_controls_colorinterval", p.col_int},
        std::pair{"scale_controls_tickinterval", p.tick_int}}) {
    // Intervals of 10 or more get the wide scale up to 400.00, smaller ones the finer scale up to
    // 50.00. An interval of 12.5 thus stands at 1250 on a scale of 1 to 40000.
    const int max = value >= 10 ? 40000 : 5000;
    scale_set(name, 1, max, 2, hundredths(value, 1, max));
  }
  scale_set("scale_controls_smoothing", 1, 1000, 2, hundredths(p.smoothing, 1, 1000));
  scale_set("scale_controls_zoffset", 1, 20, 0, on_scale(p.zoffsetwidth, 1, 20));
  // Exactly one of the two centre toggles is set, and notification is on, so its callback runs on
  // each update.
  const char *centre = s.crfx_misfit_center == 1 ? "toggleButton_misfitcenter_auto" : "toggleButton_misfitcenter_zero";
  if (Widget w = widget(centre)) XmToggleButtonSetState(w, True, True);
}

// The one place where the main window is brought in line with the state. Each step reads the state
// anew, so commands change the state first and call this afterwards. Scale positions not yet
// applied in the controls dialog are replaced by the project's values.
void status_list_update() {
  const crfx_state &s = crfx;
  set_label_lines(widget("label_status"), summary_lines(s));
  if (s.crfx_verbose > 0) std::fputs(summary_plain(s).c_str(), stderr);
  apply_list(s);
  apply_sensitivities(s);
  apply_controls(s);
}

// The toolkit's services for the program logic.
class WindowedUi : public Ui {
 public:
  void message_show(const char *text) override {
    if (crfx.crfx_verbose > 0) std::fprintf(stderr, "%s\n", text);
    Widget label = widget("label_message");
    Widget board = widget("bulletinBoard_message");
    if (label == nullptr || board == nullptr) return;
    set_label_string(label, text);
    XtManageChild(board);
    // Two shells are needed: the nearest window manager shell above the label is the dialog, and
    // the nearest top-level shell above that is the main window.
    Widget dialog = label;
    while (dialog != nullptr && !XtIsWMShell(dialog)) dialog = XtParent(dialog);
    Widget top = dialog;
    while (top != nullptr && !XtIsTopLevelShell(top)) top = XtParent(top);
    if (dialog == nullptr || top == nullptr) return;
    // Waiting needs windows that exist and an application context to take events from; at start-up
    // these may be lacking.
    if (XtIsRealized(dialog) && XtIsRealized(top) && gui().app != nullptr) {
      Display *d = XtDisplay(dialog);
      XWindowAttributes dialog_attr, top_attr;
      // Events are dispatched until the dialog is on screen, since its text could not be painted
      // before that. The loop also ends when the main window is not viewable, for instance when
      // iconified: the dialog might then never be mapped and the wait would not finish.
      while (XGetWindowAttributes(d, XtWindow(dialog), &dialog_attr) != 0 && dialog_attr.map_state != IsViewable &&
             XGetWindowAttributes(d, XtWindow(top), &top_attr) != 0 && top_attr.map_state == IsViewable) {
        XEvent event;
        XtAppNextEvent(gui().app, &event);
        XtDispatchEvent(&event);
      }
    }
    // Handles pending exposures now, because the caller may start long work before control returns
    // to the event loop.
    XmUpdateDisplay(top);
  }
  void message_text(const char *text) override {
    if (crfx.crfx_verbose > 0) std::fprintf(stderr, "%s\n", text);
    Widget label = widget("label_message");
    if (label == nullptr) return;
    set_label_string(label, text);
    // The request is sent and its exposure handled at once, so progress text changes while the
    // caller is still busy.
    XSync(XtDisplay(label), False);
    XmUpdateDisplay(label);
  }
  void message_hide() override {
    Widget board = widget("bulletinBoard_message");
    if (board == nullptr) return;
    XtUnmanageChild(board);
    XSync(XtDisplay(board), False);
    XmUpdateDisplay(board);
  }
  void error_show(const char *line1, const char *line2, const char *line3) override {
    if (crfx.crfx_verbose > 0) std::fprintf(stderr, "%s\n%s\n%s\n", line1, line2, line3);
    set_label_string(widget("label_error_one"), line1);
    set_label_string(widget("label_error_two"), line2);
    set_label_string(widget("label_error_three"), line3);
    if (Widget board = widget("bulletinBoard_error")) XtManageChild(board);
    // The bell rings on the main form's display and does not depend on the error dialog having
    // been found.
    if (Widget form = widget("form_crossfix")) XBell(XtDisplay(form), 100);
  }
  void info_list_append(const char *text) override {
    Widget t = widget("text_messages");
    if (t == nullptr) return;
    // The text is inserted at the end, whatever position the user had scrolled to. The end is read
    // again after the insertion because it has moved, and the view is scrolled to the new line.
    XmTextPosition end = XmTextGetLastPosition(t);
    XmTextShowPosition(t, end);
    XmTextInsert(t, end, const_cast<char *>(text));
    end = XmTextGetLastPosition(t);
    XmTextSetInsertionPosition(t, end);
    XmTextShowPosition(t, end);
  }
  void status_list_update() override {
    // Called from C callbacks of the toolkit: nothing may escape.
    try {
      // The namespace prefix selects the free function; without it the method would call itself.
      gui::status_list_update();
    } catch (...) {
      (void)qz::entry_failed(__func__, nullptr);
    }
  }
  // Program logic asks through these methods before it spends time on plots or picks, so it needs
  // no knowledge of the window flags.
  bool modelplot_shown() override { return g_flags.modelplot != 0; }
  void modelplot_label_update() override { modelplot_label(); }
  void modelplot_plot() override { crossfix_modelplot_draw(); }
  bool view_open() override { return g_flags.visualization != 0; }
  void view_picks_update() override { do_view_picks_update_view(); }
};

// Static storage matters here: do_crossfix_init hands out its address for the rest of the run.
WindowedUi g_windowed;

// Choosing the mode already shown leaves the model plot valid but still refreshes everything.
void set_list_mode(int mode) {
  if (mode != crfx.crfx_view_list) crfx.project.modelplot_uptodate = 0;
  crfx.crfx_view_list = mode;
  refresh(true);
}

// Works as the list mode does: the plot goes stale only on a real change, since its content
// depends on what is selected.
void set_view_mode(int mode) {
  if (mode != crfx.crfx_view_mode) crfx.project.modelplot_uptodate = 0;
  crfx.crfx_view_mode = mode;
  refresh(true);
}

// Runs an engine action with the work mode set around it.
template <typename F>
void busy(int mode, F action) {
  // The mode is visible to sensitivities during the action, so status updates made by the engine
  // can switch controls accordingly. It returns to 0 afterwards, which is why callers refresh
  // after this function and not inside the action.
  crfx.crfx_naverr_mode = mode;
  action();
  crfx.crfx_naverr_mode = 0;
}

// Fills the colour table in a fixed order: seven named colours in cells 0 to 6, five ramps of 16
// from cell 7, and one last colour in cell 87. Drawing code refers to colours by cell, so a failed
// allocation leaves its cell in place and does not shift the others.
void allocate_colors() {
  GuiState &g = gui();
  Widget form = widget("form_crossfix");
  g.display = XtDisplay(form);
  const int screen = DefaultScreen(g.display);
  g.colormap = DefaultColormap(g.display, screen);
  constexpr const char *kNamed[] = {"white", "black", "red", "green", "blue", "coral", "yellow"};
  for (int i = 0; i < 7; ++i) {
    XColor exact, screen_def;
    // The lookup gives the exact colour and the nearest one the screen can show; the second is
    // allocated. On failure the cell keeps its zeros.
    if (XLookupColor(g.display, g.colormap, kNamed[i], &exact, &screen_def) == 0 ||
        XAllocColor(g.display, g.colormap, &screen_def) == 0) {
      std::fprintf(stderr, "Failure to allocate color: %s\n", kNamed[i]);
      continue;
    }
    g.colors[i] = {screen_def.pixel, screen_def.red, screen_def.green, screen_def.blue};
  }
  // The intensities are stored before the allocation, so the table holds the intended colour even
  // if no pixel was obtained.
  auto ramp = [&](int cell, int red, int green, int blue) {
    XColor c{};
    c.red = static_cast<unsigned short>(red);
    c.green = static_cast<unsigned short>(green);
    c.blue = static_cast<unsigned short>(blue);
    c.flags = DoRed | DoGreen | DoBlue;
    g.colors[cell].red = c.red;
    g.colors[cell].green = c.green;
    g.colors[cell].blue = c.blue;
    if (XAllocColor(g.display, g.colormap, &c) == 0) {
      std::fprintf(stderr, "Failure to allocate color[%d]: %d %d %d\n", cell, red, green, blue);
      return;
    }
    g.colors[cell].pixel = c.pixel;
  };
  // The ramps join into one scale: red towards orange, on to green, to cyan, to blue and to
  // magenta. The first ends at green 30720 and the second begins at 32767. The last step of the
  // fifth is 61440, and cell 87 completes it with full magenta.
  for (int i = 0; i < 16; ++i) ramp(7 + i, 65535, 2048 * i, 0);
  for (int i = 0; i < 16; ++i) ramp(23 + i, 65535 - 4096 * i, 32767 + 2048 * i, 0);
  for (int i = 0; i < 16; ++i) ramp(39 + i, 0, 65535, 4096 * i);
  for (int i = 0; i < 16; ++i) ramp(55 + i, 0, 65535 - 4096 * i, 65535);
  for (int i = 0; i < 16; ++i) ramp(71 + i, 4096 * i, 0, 65535);
  ramp(87, 65535, 0, 65535);
  // Runs after all allocations, since it copies the pixels as they are at that moment.
  for (int i = 0; i < CRFX_NUM_COLORS; ++i) g.pixels[i] = static_cast<unsigned int>(g.colors[i].pixel);
}

// DrawingAreaInput runs the input callback of the drawing area. Binding it to motion as well as to
// press and release lets the plots follow a drag with any of the three buttons. The gadget actions
// are kept beside it.
constexpr const char *kTranslations =
    "<Btn1Down>: DrawingAreaInput() ManagerGadgetArm()\n"
    "<Btn1Up>: DrawingAreaInput() ManagerGadgetActivate()\n"
    "<Btn1Motion>: DrawingAreaInput() ManagerGadgetButtonMotion()\n"
    "<Btn2Down>: DrawingAreaInput() ManagerGadgetArm()\n"
    "<Btn2Up>: DrawingAreaInput() ManagerGadgetActivate()\n"
    "<Btn2Motion>: DrawingAreaInput() ManagerGadgetButtonMotion()\n"
    "<Btn3Down>: DrawingAreaInput() ManagerGadgetArm()\n"
    "<Btn3Up>: DrawingAreaInput() ManagerGadgetActivate()\n"
    "<Btn3Motion>: DrawingAreaInput() ManagerGadgetButtonMotion()\n"
    "<KeyDown>: DrawingAreaInput()\n"
    "<KeyUp>: DrawingAreaInput() ManagerGadgetKeyInput()";

// Guards the file table against negative ids, which stand for no selection, and against ids past
// the end.
bool valid_file(int f) {
  return f >= 0 && f < crfx.project.num_files;
}

// The second section's scales follow the first in the together mode.
void biases_mode(int mode) {
  // Mode 1 is separate and mode 0 together. The button for all files is active only in the
  // together mode because it gives every file one heading and one roll bias, read from the first
  // pair of scales.
  g_flags.bias_mode = mode;
  sensitive("scale_biases_heading2", mode == 1);
  sensitive("scale_biases_roll2", mode == 1);
  sensitive("pushButton_biases_applyall", mode == 0);
}

// Contours are redrawn first, then the misfit is computed with the new biases, and the list and
// plots are refreshed last.
void biases_replot() {
  crossfix_crossing_replot();
  crossfix_get_misfit();
  refresh(false);
}

void interval_snap(Widget w, XtPointer call) {
  // Normally the position comes with the callback data; when there is none, the scale is asked
  // directly.
  int value = call != nullptr ? static_cast<XmScaleCallbackStruct *>(call)->value : 0;
  if (call == nullptr) XmScaleGetValue(w, &value);
  int max = 0;
  XtVaGetValues(w, XmNmaximum, &max, nullptr);
  // The snapped value is clamped because it must lie on the scale before it is set. Values are
  // hundredths, so 250 is shown as 2.50.
  value = snap_interval(value, max);
  value = std::clamp(value, 1, max);
  XtVaSetValues(w, XmNminimum, 1, XmNmaximum, max, XmNdecimalPoints, 2, XmNvalue, value, nullptr);
}

}  // namespace

GuiFlags &flags() {
  return g_flags;
}

// Uses find and not the index operator, which would add an empty entry for each unknown name.
// Unknown names give null, and most helpers accept that.
Widget widget(const std::string &name) {
  const auto it = gui().widgets.find(name);
  return it == gui().widgets.end() ? nullptr : it->second;
}

// Storing a name a second time replaces the earlier widget.
void store_widget(const std::string &name, Widget w) {
  gui().widgets[name] = w;
}

// An open project with unsaved changes is written before the process ends. A failed save turns a
// status of 0 into a failure, while a status that is already nonzero is kept. The function does
// not return.
void exit_program(int status) {
  crfx_project &p = crfx.project;
  if (p.open && p.save_count != 0) {
    // Edits since the last autosave would otherwise be lost.
    if (!crossfix::save_project() && status == 0) status = EXIT_FAILURE;
  }
  std::exit(status);
}

}  // namespace crossfix::gui

using crossfix::gui::widget;
namespace gui = crossfix::gui;

// Accepts null, so the result of a lookup can be passed straight in. The text is not always plain:
// it goes through the toolkit's converter, which understands the quoted form with line breaks
// built elsewhere in this file.
extern "C" void set_label_string(Widget w, const char *text) try {
  if (w == nullptr) return;
  Boolean ok = False;
  const XmString s = reinterpret_cast<XmString>(BX_CONVERT(w, text, XmRXmString, 0, &ok));
  if (s != nullptr && ok) {
    XtVaSetValues(w, XmNlabelString, s, nullptr);
  } else {
    XtWarning("Failed to update labelString");
  }
  // The widget keeps its own copy of the label, so the converted string is released on both paths.
  if (s != nullptr) XmStringFree(s);
}
QZ_ENTRY_CATCH_VOID(nullptr)

namespace {

// Set by set_language_proc before the toolkit can call language_proc, which relies on it being
// non-null.
XtLanguageProc toolkit_language_proc = nullptr;

// Project, route, log and parameter files are written with printf and read
// with scanf, and their dates are in the ctime form: a decimal comma or
// local day names would make files no reader takes back.
String language_proc(Display *display, String xnl, XtPointer closure) {
  // The toolkit's procedure has to run first because it sets the locale for all categories; the
  // two lines below then take back numbers and dates.
  toolkit_language_proc(display, xnl, closure);
  std::setlocale(LC_NUMERIC, "C");
  std::setlocale(LC_TIME, "C");
  // A null argument only queries. The character type stays that of the user, and its name is what
  // the toolkit expects to be returned.
  return std::setlocale(LC_CTYPE, nullptr);
}

}  // namespace

// Must be called before the display is opened, since that is when Xt runs the language procedure.
void gui::set_language_proc() {
  // Installing the toolkit's own first makes it the one handed back.
  XtSetLanguageProc(nullptr, nullptr, nullptr);
  // Each installation returns the procedure it replaces, and this is how the default one is
  // obtained.
  toolkit_language_proc = XtSetLanguageProc(nullptr, language_proc, nullptr);
}

extern "C" int do_wait_until_viewed(XtAppContext app) {
  // Stored before anything can return early, because message_show depends on it for its own
  // waiting.
  gui::gui().app = app;
  Widget top = widget("scrolledWindow_datalist");
  while (top != nullptr && !XtIsTopLevelShell(top)) top = XtParent(top);
  if (top == nullptr) return 1;
  if (XtIsRealized(top)) {
    XWindowAttributes attr;
    // Events are handled until the main window is visible. A failed attribute query ends the loop,
    // so a vanished window does not block it.
    while (XGetWindowAttributes(XtDisplay(top), XtWindow(top), &attr) != 0 && attr.map_state != IsViewable) {
      XEvent event;
      XtAppNextEvent(app, &event);
      XtDispatchEvent(&event);
    }
  }
  XmUpdateDisplay(top);
  return 1;
}

extern "C" void do_widgets_refresh(void) try {
  char text[256];
  // The label text is in the converter's quoted form, giving two lines: the release and, below it,
  // the date.
  std::snprintf(text, sizeof(text), ":::t\"QZ-Suite Release %s\":t\"%s\"", QZ_VERSION, gui::kReleaseDate);
  if (Widget label = widget("label_about_version")) {
    Boolean ok = False;
    const XmString s = reinterpret_cast<XmString>(BX_CONVERT(label, text, XmRXmString, 0, &ok));
    if (s != nullptr && ok)
      XtVaSetValues(label, XmNlabelString, s, nullptr);
    else
      XtWarning("Failed to update labelString");
    if (s != nullptr) XmStringFree(s);
  }
  // At least two digits are printed: format 5 shows as 05 and -1 as -01.
  std::snprintf(text, sizeof(text), "%2.2d", gui::g_flags.format);
  gui::set_text(widget("textField_format"), text);
  // Styles other than 0 and 1 select the tie offsets toggle. Notification is on, so the callback
  // of the toggle runs as if the user had chosen it.
  const int style = crfx.project.modelplot_style;
  const char *name = style == 0   ? "toggleButton_modelplot_timeseries"
                     : style == 1 ? "toggleButton_modelplot_perturbation"
                                  : "toggleButton_modelplot_tieoffsets";
  if (Widget w = widget(name)) XmToggleButtonSetState(w, True, True);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_crossfix_init(int argc, char **argv) try {
  gui::GuiState &g = gui::gui();
  // The interface is installed before anything below can report a message or ask for an update.
  crossfix::set_ui(&gui::g_windowed);
  Widget box = widget("fileSelectionBox");
  g.file_list = XmFileSelectionBoxGetChild(box, XmDIALOG_LIST);
  g.selection_text = XmFileSelectionBoxGetChild(box, XmDIALOG_TEXT);
  // Browsing a name fills in the format field, so the user sees the guessed format before pressing
  // OK.
  XtAddCallback(g.file_list, XmNbrowseSelectionCallback, do_fileselection_browse, nullptr);
  XtUnmanageChild(XmFileSelectionBoxGetChild(box, XmDIALOG_HELP_BUTTON));

  Boolean ok = False;
  // The initial pattern lists project files; do_fileselection_mode changes it for the import
  // modes.
  const XmString pattern = reinterpret_cast<XmString>(BX_CONVERT(box, "*.cxh", XmRXmString, 0, &ok));
  XtVaSetValues(box, XmNpattern, pattern, nullptr);
  if (pattern != nullptr) XmStringFree(pattern);

  // The four plots need the drag bindings; other drawing areas keep the toolkit's own.
  for (const char *name :
       {"drawingArea_naverr_cont", "drawingArea_naverr_corr", "drawingArea_naverr_zcorr", "drawingArea_modelplot"})
    XtVaSetValues(widget(name), XmNtranslations, XtParseTranslationTable(gui::kTranslations), nullptr);
  // The resize handler listens for structure events on the dialog that holds the model plot.
  XtAddEventHandler(widget("bulletinBoard_modelplot"), StructureNotifyMask, False, do_modelplot_resize, nullptr);
  // A scroll bar reports dragging, stepping, paging and jumps through separate callback lists, so
  // the column names are attached to all of them; with fewer, some movements would leave the names
  // behind.
  if (Widget rows = widget("scrolledWindow_datalist")) {
    Widget bar = nullptr;
    XtVaGetValues(rows, XmNhorizontalScrollBar, &bar, nullptr);
    if (bar != nullptr)
      for (const char *reason : {XmNvalueChangedCallback, XmNdragCallback, XmNincrementCallback, XmNdecrementCallback,
                                 XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                                 XmNtoBottomCallback})
        XtAddCallback(bar, reason, gui::list_scrolled, nullptr);
  }

  {
    // Climbs to the root of the widget tree, not merely to the nearest shell, and gives that to
    // the view's start-up.
    Widget top = box;
    while (XtParent(top) != nullptr) top = XtParent(top);
    int error = 0;
    gridscope_startup(0, top, XtWidgetToApplicationContext(top), &error);
  }
  // The colours have to be allocated before their pixels are passed on in the next call.
  gui::allocate_colors();
  crossfix_set_colors(CRFX_NUM_COLORS, g.pixels);
  crossfix_set_borders(g.cn_brdr, g.cr_brdr, g.zc_brdr);

  // Quiet until the command line has been read by crossfix_init.
  crfx.crfx_verbose = 0;
  char message[CRFX_TEXT];
  std::snprintf(message, sizeof(message), "Program Crossfix initialized.\nQZ-Suite Release %s %s\n", QZ_VERSION,
                gui::kReleaseDate);
  do_info_append(message, 1);
  // Defaults are set before the arguments are processed, so that options can override them. The
  // widgets are refreshed only after both, when the state has its final values.
  crossfix_init_globals();
  crossfix_init(argc, argv);
  do_widgets_refresh();
  do_status_list_update();
}
QZ_ENTRY_CATCH_VOID(nullptr)

// ------------------------------------------------------ resource setting

extern "C" void BxSetValuesCB(Widget w, XtPointer client, XtPointer) try {
  if (client == nullptr) return;
  int errors = 0;
  // The client data is text naming widgets, resources and values. Entries that parse are applied
  // even when others do not, and the syntax help is printed once for each error.
  const std::vector<gui::SetValue> items = gui::parse_set_values(static_cast<const char *>(client), errors);
  for (int k = 0; k < errors; ++k) std::fputs(gui::kSetValuesSyntax, stdout);
  for (const gui::SetValue &item : items) {
    // The lookup returns an allocated array, of which the first widget is used. It is freed
    // whether or not a widget was found in it.
    Widget *found = BxWidgetIdsFromNames(w, "BxSetValuesCB", item.widget.c_str());
    if (found == nullptr) continue;
    if (found[0] != nullptr)
      XtVaSetValues(found[0], XtVaTypedArg, item.resource.c_str(), XmRString, item.value.c_str(),
                    static_cast<int>(item.value.size() + 1), nullptr);
    XtFree(reinterpret_cast<char *>(found));
  }
}
QZ_ENTRY_CATCH_VOID(nullptr)

// ------------------------------------------------------------ the list

extern "C" void do_list_data_select(Widget w, XtPointer, XtPointer call) try {
  // Turns a row number back into what the row stands for. Each case has to walk the data with the
  // same filter and order that built the list, or a click would select a neighbouring item.
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  int *positions = nullptr;
  int count = 0;
  const bool picked = XmListGetSelectedPos(w, &positions, &count) && count > 0;
  // Positions count from 1; only the first selected row is used. The array is copied from before
  // it is freed.
  const int pos = picked ? positions[0] : 0;
  if (positions != nullptr) XtFree(reinterpret_cast<char *>(positions));
  bool show = false;
  const int mode = s.crfx_view_list;
  if (picked) {
    switch (mode) {
      case 0: {
        s.crfx_survey_select = pos - 1;
        s.crfx_file_select = CRFX_SELECT_NONE;
        // The loop stops at the first file of the survey, since finding one makes the selection
        // non-negative.
        for (int i = 0; i < p.num_files && s.crfx_file_select < 0; ++i)
          if (p.files[i].block == pos - 1) s.crfx_file_select = i;
        s.crfx_section_select = 0;
        break;
      }
      case 1:
        // Survey pairs are held as one row number, from which block_pair fills in both surveys for
        // view mode 3.
        gui::g_flags.block_select = pos - 1;
        gui::block_pair(pos - 1, s.crfx_survey_select1, s.crfx_survey_select2);
        break;
      case 2:
      case 3: {
        // Walk the files as the rebuild listed them.
        int n = 0;
        for (int i = 0; i < p.num_files; ++i) {
          const int filter = s.crfx_view_mode;
          bool listed = false;
          // With a file or section filter the file list still shows all files, while the section
          // list shows only the selected file. Mode 3 lists none in either case.
          if (mode == 2)
            listed = filter == 0 || filter == 4 || filter == 5 || filter == 6 ||
                     ((filter == 1 || filter == 2) && p.files[i].block == s.crfx_survey_select);
          else
            listed = filter == 0 || ((filter == 1 || filter == 2) && p.files[i].block == s.crfx_survey_select) ||
                     (filter >= 4 && filter <= 6 && i == s.crfx_file_select);
          if (!listed) continue;
          const int nlines = mode == 2 ? 1 : p.files[i].num_sections;
          // Here n is the number of rows before this file. With files of 3 and 4 sections, row 5
          // has index 4: it is past the first 3 rows and becomes section 1 of the second file.
          if (pos - 1 < n + nlines) {
            s.crfx_file_select = i;
            s.crfx_survey_select = p.files[i].block;
            s.crfx_section_select = mode == 2 ? 0 : pos - 1 - n;
            break;
          }
          n += nlines;
        }
        break;
      }
      case 4:
      case 5:
      case 6:
      case 7:
      case 8: {
        int n = 0;
        for (int i = 0; i < p.num_crossings; ++i) {
          // Hidden crossings do not advance the counter, so the row number matches the crossing
          // the user sees.
          if (!do_crossing_listed(i)) continue;
          if (++n == pos) {
            s.crfx_crossing_select = i;
            // A crossing row stands for the crossing as a whole, so its first tie is chosen.
            s.crfx_tie_select = 0;
            show = true;
            break;
          }
        }
        break;
      }
      case 9: {
        int n = 0;
        for (int i = 0; i < p.num_crossings && !show; ++i) {
          // Rows are ties here: a listed crossing with three ties takes three rows, and one
          // without ties takes none.
          if (!do_crossing_listed(i)) continue;
          for (int j = 0; j < p.crossings[i].num_ties; ++j)
            if (++n == pos) {
              s.crfx_crossing_select = i;
              s.crfx_tie_select = j;
              show = true;
              break;
            }
        }
        break;
      }
      case 10: {
        // The sorted list follows another order than the crossing table, so counting rows would
        // not work. The crossing and tie numbers are read from the start of the row's text
        // instead.
        const auto *cbs = static_cast<XmListCallbackStruct *>(call);
        XmString item = cbs != nullptr ? cbs->item : nullptr;
        char *text = item != nullptr ? static_cast<char *>(XmStringUnparse(item, nullptr, XmCHARSET_TEXT,
                                                                           XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL))
                                     : nullptr;
        int ic = -1, it = -1;
        const int n = text != nullptr ? std::sscanf(text, "%d %d ", &ic, &it) : 0;
        XtFree(text);
        // Both numbers must have been read and must still name an existing, listed crossing and
        // one of its ties before the selection changes.
        if (n == 2 && ic >= 0 && ic < p.num_crossings && do_crossing_listed(ic) && it >= 0 &&
            it < p.crossings[ic].num_ties) {
          s.crfx_crossing_select = ic;
          s.crfx_tie_select = it;
          show = true;
        } else if (it != 0) {
          show = true;
        }
        break;
      }
      default:
        break;
    }
    // Any picked row changes the selection and with it what the model plot shows.
    p.modelplot_uptodate = 0;
  }
  if (show) {
    // When a crossing is already loaded the editor jumps to the selected one and redraws;
    // otherwise the editor is opened first.
    if (s.crfx_naverr_load) {
      crossfix_naverr_specific(s.crfx_crossing_select, s.crfx_tie_select);
      crossfix_naverr_plot(0);
      do_naverr_status_update();
    } else {
      do_naverr_init(w, nullptr, nullptr);
    }
  } else if (!picked && (mode == 4 || mode >= 6) && !s.crfx_naverr_load) {
    do_naverr_init(w, nullptr, nullptr);
  }
  gui::refresh(false);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_showsurveys(Widget, XtPointer, XtPointer) {
  // The numbers 0 to 10 passed by these callbacks are the cases of do_list_data_select and of the
  // filters in the program logic, so they have to change together.
  gui::set_list_mode(0);
}
extern "C" void do_showblocks(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(1);
}
extern "C" void do_showdata(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(2);
}
extern "C" void do_showsections(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(3);
}
extern "C" void do_showcrossings(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(4);
}
extern "C" void do_showmediocrecrossings(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(5);
}
extern "C" void do_showgoodcrossings(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(6);
}
extern "C" void do_showbettercrossings(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(7);
}
extern "C" void do_showtruecrossings(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(8);
}
extern "C" void do_showties(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(9);
}
extern "C" void do_showtiessorted(Widget, XtPointer, XtPointer) {
  gui::set_list_mode(10);
}
extern "C" void do_showallsurveys(Widget, XtPointer, XtPointer) {
  // View modes 0 to 6 follow the order of the filter toggles in apply_sensitivities. The list
  // stays as it is; only which of its rows are shown changes.
  gui::set_view_mode(0);
}
extern "C" void do_showselectedsurvey(Widget, XtPointer, XtPointer) {
  gui::set_view_mode(1);
}
extern "C" void do_showwithselectedsurvey(Widget, XtPointer, XtPointer) {
  gui::set_view_mode(2);
}
extern "C" void do_showselectedblock(Widget, XtPointer, XtPointer) {
  gui::set_view_mode(3);
}
extern "C" void do_showselectedfile(Widget, XtPointer, XtPointer) {
  gui::set_view_mode(4);
}
extern "C" void do_showwithselectedfile(Widget, XtPointer, XtPointer) {
  gui::set_view_mode(5);
}
extern "C" void do_showselectedsection(Widget, XtPointer, XtPointer) {
  gui::set_view_mode(6);
}

// ------------------------------------------------ File menu and dialog

extern "C" void do_fileselection_mode(Widget, XtPointer client, XtPointer) {
  // The pointer itself carries the small mode number and is never dereferenced.
  const int mode = static_cast<int>(reinterpret_cast<intptr_t>(client));
  gui::g_flags.fileselection_mode = mode;
  // Mode 3 imports data and mode 4 a reference grid; modes 1 and 2 create and open a project and
  // share one pattern.
  const char *pattern = mode == 3 ? "*.qz-1" : mode == 4 ? "*.grd" : "*.cxh";
  Widget box = widget("fileSelectionBox");
  if (box == nullptr) return;
  Boolean ok = False;
  const XmString s = reinterpret_cast<XmString>(BX_CONVERT(box, pattern, XmRXmString, 0, &ok));
  XtVaSetValues(box, XmNpattern, s, nullptr);
  if (s != nullptr) XmStringFree(s);
}

extern "C" void do_fileselection_browse(Widget, XtPointer, XtPointer) try {
  const std::string path = gui::text_of(gui::gui().selection_text);
  if (path.empty()) return;
  char root[QZ_PATH_MAXLINE] = "";
  int format = 0, error = 0;
  // Checked against the size of the root buffer before the format lookup writes to it.
  if (path.size() >= sizeof(root)) return;
  // A name with no recognisable format leaves both the field and the stored format unchanged.
  if (qz_get_format(crfx.crfx_verbose, path.c_str(), root, &format, &error) == QZ_SUCCESS) {
    gui::g_flags.format = format;
    char text[32];
    std::snprintf(text, sizeof(text), "%d", format);
    gui::set_text(widget("textField_format"), text);
  }
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_fileselection_ok(Widget, XtPointer, XtPointer) try {
  const std::string path = gui::text_of(gui::gui().selection_text);
  const int mode = gui::g_flags.fileselection_mode;
  // Without a mode from the menu there is no action for the name, so OK does nothing.
  if (mode < 1 || mode > 4) return;
  if (path.size() >= CRFX_TEXT) {
    // The project keeps paths in 1024-byte fields: a cut path names another file.
    do_error_show("Unable to use the selected file!", "Its path is longer than 1023 bytes.", " ");
    return;
  }
  switch (mode) {
    case 1:
      // The pair row chosen in the previous project has no meaning in the new one.
      gui::g_flags.block_select = CRFX_SELECT_NONE;
      crossfix_file_new(path.c_str());
      do_status_list_update();
      break;
    case 2:
      gui::g_flags.block_select = CRFX_SELECT_NONE;
      crossfix_file_open(path.c_str());
      do_status_list_update();
      break;
    case 3: {
      int format = gui::g_flags.format;
      // The field is parsed again at this point because the user may have edited it after
      // browsing. Zero and values below -1 are refused, as is text that is not a number; the
      // stored format changes only after the check.
      if (!gui::format_field_value(gui::text_of(widget("textField_format")), format) || (format <= 0 && format != -1)) {
        // Nothing would be imported, or the file read as another format.
        do_error_show("Unable to import the selected file!", "The format ID must be a whole",
                      "number: a format or -1 (datalist).");
        break;
      }
      gui::g_flags.format = format;
      crossfix_import_data(path.c_str(), gui::g_flags.format);
      // The grid is updated after the import so that it includes the new data, with work mode 3
      // set while it runs.
      gui::busy(3, [] { crossfix_updategrid(); });
      gui::refresh(false);
      break;
    }
    case 4: {
      crossfix_import_reference(path.c_str());
      do_status_list_update();
      // The reference import does no work: say so instead of nothing.
      const std::string name = path.substr(path.find_last_of('/') + 1);
      do_error_show("Reference grids are not imported yet:", name.c_str(), "was not read; the project is unchanged.");
      break;
    }
    default:
      break;
  }
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_file_close(Widget, XtPointer, XtPointer) {
  // The selected pair belonged to the project being closed.
  gui::g_flags.block_select = CRFX_SELECT_NONE;
  int error = 0;
  crossfix_close_project(crfx.crfx_verbose, &crfx.project, &error);
  gui::refresh(false);
}

extern "C" void do_quit(Widget, XtPointer, XtPointer) {
  // Leaves the crossing editor, not the program. With nothing loaded there is nothing to leave.
  // The mode is cleared before the status update so that the controls are set for the main window
  // again.
  if (!crfx.crfx_naverr_load) return;
  crossfix_crossing_unload();
  crfx.crfx_naverr_mode = 0;
  crossfix_naverr_checkoksettie();
  do_status_list_update();
}

extern "C" void do_program_exit(Widget, XtPointer, XtPointer) {
  gui::exit_program(1);
}

// ------------------------------------------------------------ Action menu

extern "C" void do_autopick(Widget, XtPointer, XtPointer) {
  // The argument decides whether the vertical offset takes part: 1 here, 0 in the horizontal
  // command below. The refresh comes after busy has put the mode back to 0, so the controls are
  // enabled again.
  gui::busy(1, [] { crossfix_autopick(1); });
  gui::refresh(true);
}
extern "C" void do_autopickhorizontal(Widget, XtPointer, XtPointer) {
  gui::busy(1, [] { crossfix_autopick(0); });
  gui::refresh(true);
}
extern "C" void do_autosetsvsvertical(Widget, XtPointer, XtPointer) {
  gui::busy(1, [] { crossfix_autosetsvsvertical(); });
  gui::refresh(true);
}
extern "C" void do_analyzecrossings(Widget, XtPointer, XtPointer) {
  // Only redraws the windows that are open; no data is changed.
  if (gui::g_flags.modelplot) {
    do_modelplot_label_update();
    crossfix_modelplot_plot(__FILE__, __LINE__);
  }
  if (gui::g_flags.visualization) do_view_picks_update();
}
extern "C" void do_newcrossings(Widget, XtPointer, XtPointer) {
  crossfix_findcrossings();
  gui::refresh(false);
}
extern "C" void do_invertnav(Widget, XtPointer, XtPointer) {
  // Inversion and grid updates run in work mode 3, the picking commands above in mode 1.
  gui::busy(3, [] { crossfix_invertnav(); });
  gui::refresh(true);
}
extern "C" void do_updategrids(Widget, XtPointer, XtPointer) {
  gui::busy(3, [] { crossfix_updategrid(); });
  gui::refresh(true);
}
extern "C" void do_applynav(Widget, XtPointer, XtPointer) {
  crossfix_applynav();
  // Only the status list is renewed here; the commands that alter ties or the model call refresh
  // instead, which redraws the plots too.
  do_status_list_update();
}
extern "C" void do_zerozoffsets(Widget, XtPointer, XtPointer) {
  crossfix_zerozoffsets();
  gui::refresh(false);
}
extern "C" void do_poornav(Widget, XtPointer, XtPointer) {
  crossfix_poornav_file();
  do_status_list_update();
}
extern "C" void do_goodnav(Widget, XtPointer, XtPointer) {
  crossfix_goodnav_file();
  do_status_list_update();
}
extern "C" void do_fixednav(Widget, XtPointer, XtPointer) {
  crossfix_fixednav_file();
  do_status_list_update();
}
extern "C" void do_fixedxynav(Widget, XtPointer, XtPointer) {
  crossfix_fixedxynav_file();
  do_status_list_update();
}
extern "C" void do_fixedznav(Widget, XtPointer, XtPointer) {
  crossfix_fixedznav_file();
  do_status_list_update();
}
extern "C" void do_tie_xy(Widget, XtPointer, XtPointer) {
  crossfix_set_tie_xy();
  gui::refresh(false);
}
extern "C" void do_tie_z(Widget, XtPointer, XtPointer) {
  crossfix_set_tie_z();
  gui::refresh(false);
}
extern "C" void do_tie_xyz(Widget, XtPointer, XtPointer) {
  crossfix_set_tie_xyz();
  gui::refresh(false);
}


// ------------------------------------------------------ biases dialog

extern "C" void do_naverr_biases(Widget, XtPointer, XtPointer) try {
  const crfx_state &s = crfx;
  char text[512];
  // The label is written even when no crossing is loaded; the scales are then left as they were by
  // the check below.
  std::snprintf(text, sizeof(text),
                ":::t\"Section ID's (file:section):\":t\"  Section 1: %4.4d:%4.4d\"\"  Section 2: %4.4d:%4.4d\"",
                s.crfx_file_id_1, s.crfx_section_1, s.crfx_file_id_2, s.crfx_section_2);
  set_label_string(widget("label_biases_files"), text);
  if (!gui::valid_file(s.crfx_file_id_1) || !gui::valid_file(s.crfx_file_id_2)) return;
  const crfx_file &f1 = s.project.files[s.crfx_file_id_1], &f2 = s.project.files[s.crfx_file_id_2];
  // Any difference between the two files opens the dialog in the separate mode, since together
  // would hide the second file's values.
  const bool differ = f1.heading_bias != f2.heading_bias || f1.roll_bias != f2.roll_bias;
  // Stored before the toggle is set because that runs do_biases_together, which compares with this
  // mode. Finding it already right, the callback copies nothing from scale to scale.
  gui::g_flags.bias_mode = differ ? 1 : 0;
  if (Widget t = widget(differ ? "toggleButton_biases_separate" : "toggleButton_biases_together"))
    XmToggleButtonSetState(t, True, True);
  // A damaged home file's bias past the scale stands at its nearer end.
  auto tenths = [](double b) { return gui::on_scale(b * 10.0, -99, 99); };
  // Biases are shown in tenths: a heading bias of 1.2 is the value 12, displayed with one decimal.
  gui::scale_set("scale_biases_heading1", -99, 99, 1, tenths(f1.heading_bias));
  gui::scale_set("scale_biases_roll1", -99, 99, 1, tenths(f1.roll_bias));
  gui::scale_set("scale_biases_heading2", -99, 99, 1, tenths(f2.heading_bias));
  gui::scale_set("scale_biases_roll2", -99, 99, 1, tenths(f2.roll_bias));
  // Comes last to set which scales and buttons are active for the chosen mode.
  gui::biases_mode(gui::g_flags.bias_mode);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_biases_together(Widget w, XtPointer, XtPointer) {
  const bool set = XmToggleButtonGetState(w);
  // Acts only on a real change from separate to together: the second pair of scales takes the
  // values of the first, and then follows it. Repeated notifications with the mode already set do
  // nothing.
  if (set && gui::g_flags.bias_mode == 1) {
    XmScaleSetValue(widget("scale_biases_heading2"), gui::scale_value("scale_biases_heading1"));
    XmScaleSetValue(widget("scale_biases_roll2"), gui::scale_value("scale_biases_roll1"));
    gui::biases_mode(0);
  } else if (!set && gui::g_flags.bias_mode == 0) {
    gui::biases_mode(1);
  }
}

extern "C" void do_biases_heading(Widget, XtPointer, XtPointer) {
  // While the mode is together, dragging the first scale moves the second along, so that applying
  // later reads equal values from both.
  if (gui::g_flags.bias_mode == 0)
    XmScaleSetValue(widget("scale_biases_heading2"), gui::scale_value("scale_biases_heading1"));
}

extern "C" void do_biases_roll(Widget, XtPointer, XtPointer) {
  if (gui::g_flags.bias_mode == 0)
    XmScaleSetValue(widget("scale_biases_roll2"), gui::scale_value("scale_biases_roll1"));
}

namespace {

// Contours were computed with the old biases; clearing the mark on all sections of the file has
// them computed again when next needed.
void mark_not_contoured(crfx_file &f) {
  for (int k = 0; k < f.num_sections; ++k) f.sections[k].contoured = 0;
}

}  // namespace

extern "C" void do_biases_apply(Widget, XtPointer, XtPointer) try {
  crfx_state &s = crfx;
  if (gui::valid_file(s.crfx_file_id_1) && gui::valid_file(s.crfx_file_id_2)) {
    // For a crossing of a file with itself both references are the same file, and the second pair
    // of scales, written last, is what stays.
    crfx_file &f1 = s.project.files[s.crfx_file_id_1], &f2 = s.project.files[s.crfx_file_id_2];
    // Scale values are tenths, so 12 becomes 1.2. Nothing reaches the files until this callback
    // runs; moving the scales alone changes no data.
    f1.heading_bias = 0.1 * gui::scale_value("scale_biases_heading1");
    f1.roll_bias = 0.1 * gui::scale_value("scale_biases_roll1");
    f2.heading_bias = 0.1 * gui::scale_value("scale_biases_heading2");
    f2.roll_bias = 0.1 * gui::scale_value("scale_biases_roll2");
    mark_not_contoured(f1);
    mark_not_contoured(f2);
  }
  gui::biases_replot();
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_biases_applyall(Widget, XtPointer, XtPointer) try {
  crfx_project &p = crfx.project;
  // Read once before the loop, so every file gets the same two numbers.
  const double heading = 0.1 * gui::scale_value("scale_biases_heading1");
  const double roll = 0.1 * gui::scale_value("scale_biases_roll1");
  for (int i = 0; i < p.num_files; ++i) {
    p.files[i].heading_bias = heading;
    p.files[i].roll_bias = roll;
    mark_not_contoured(p.files[i]);
  }
  gui::biases_replot();
}
QZ_ENTRY_CATCH_VOID(nullptr)

// ------------------------------------------------------ controls dialog

extern "C" void do_controls_apply(Widget, XtPointer, XtPointer) try {
  crfx_state &s = crfx;
  crfx_project &p = s.project;
  p.decimation = gui::scale_value("scale_controls_decimation");
  // The inverse of apply_controls: values in hundredths are divided by 100, so 1250 becomes 12.5,
  // while counts are taken as they are.
  p.section_length = gui::scale_value("scale_controls_sectionlength") / 100.0;
  p.section_soundings = gui::scale_value("scale_controls_sectionsoundings");
  p.cont_int = gui::scale_value("scale_controls_contourinterval") / 100.0;
  p.col_int = gui::scale_value("scale_controls_colorinterval") / 100.0;
  p.tick_int = gui::scale_value("scale_controls_tickinterval") / 100.0;
  p.smoothing = gui::scale_value("scale_controls_smoothing") / 100.0;
  p.zoffsetwidth = gui::scale_value("scale_controls_zoffset");
  // Just the two sections on display are marked for new contours. The ids are checked first
  // because no crossing may be loaded.
  if (gui::valid_file(s.crfx_file_id_1) && s.crfx_section_1 >= 0 &&
      s.crfx_section_1 < p.files[s.crfx_file_id_1].num_sections)
    p.files[s.crfx_file_id_1].sections[s.crfx_section_1].contoured = 0;
  if (gui::valid_file(s.crfx_file_id_2) && s.crfx_section_2 >= 0 &&
      s.crfx_section_2 < p.files[s.crfx_file_id_2].num_sections)
    p.files[s.crfx_file_id_2].sections[s.crfx_section_2].contoured = 0;
  crossfix_crossing_replot();
  // The settings are part of the project, so they are saved at once, but only when there is an
  // open project to hold them.
  if (p.open) crossfix::save_project();
  crossfix_get_misfit();
  gui::refresh(false);
}
QZ_ENTRY_CATCH_VOID(nullptr)

extern "C" void do_controls_contourinterval(Widget w, XtPointer, XtPointer call) {
  gui::interval_snap(w, call);
}
extern "C" void do_controls_colorinterval(Widget w, XtPointer, XtPointer call) {
  gui::interval_snap(w, call);
}
extern "C" void do_controls_tickinterval(Widget w, XtPointer, XtPointer call) {
  gui::interval_snap(w, call);
}

extern "C" void do_controls_sectionsoundings(Widget w, XtPointer, XtPointer) {
  int value = 0, min = 0, max = 0;
  // The range is adapted to the position the user chose: soundings_maximum gives the new upper
  // end, and the value is clamped to it before both are set in one call.
  XmScaleGetValue(w, &value);
  XtVaGetValues(w, XmNminimum, &min, XmNmaximum, &max, nullptr);
  max = gui::soundings_maximum(value, min, max);
  XtVaSetValues(w, XmNmaximum, max, XmNvalue, std::clamp(value, min, max), nullptr);
}

// Nothing happens while these four scales move; do_controls_apply reads their positions when the
// user applies them.
extern "C" void do_controls_zoffset(Widget, XtPointer, XtPointer) {}
extern "C" void do_controls_smoothing(Widget, XtPointer, XtPointer) {}
extern "C" void do_controls_sectionlength(Widget, XtPointer, XtPointer) {}
extern "C" void do_controls_decimation(Widget, XtPointer, XtPointer) {}
