// Runs steps of the navigation-adjustment logic from the command line,
// without windows: crfx_host [-V] step... where a step is
//   new <project>             create a project (default parameters)
//   open <project>            open a project as the program's main window does
//   init [option...] --       the program's command line
//   import <path> <format>    import a file (format > 0) or datalist (-1)
//   findcrossings             search for crossings
//   invert                    run the navigation inversion
//   autopick [0|1]            pick ties automatically (1: with z)
//   autosetsvs                survey-versus-survey vertical offsets
//   fixednav <survey>         select a survey and give its files fixed
//                             navigation, as the survey list and menu do
//   zerozoffsets              zero the vertical offsets of listed ties
//   applynav                  write the adjusted navigation
//   updategrid                remake the adjusted grid
//   summary                   print the project's counts on standard output
//   window [option...] [-- button...]
//                             the last step: the program's windows on the
//                             display of DISPLAY, started with the options
//                             (e.g. -I project); each named push button is
//                             activated as a click would (a toggle button
//                             switched on), "select:<list>:<position>"
//                             selects a list row and
//                             "drag:<area>:<button>:<x1>:<y1>:<x2>:<y2>"
//                             drags a pointer button over a drawing area,
//                             "text:<field>:<text>" puts the text in a text
//                             field (the file selection box's selection
//                             field for fileSelectionBox) and "ok:<box>"
//                             activates the selection box's OK;
//                             once every shown
//                             window is on screen the widget trees are dumped
//                             and "ready" printed; SIGUSR1 dumps again, ending
//                             with "redumped"; the host ends after 10 minutes.
// Messages go to standard error and the project log.
//
// A dump line: "widget depth=<d> name=<n> class=<c> managed=<0|1>
// window=<id> geometry=<w>x<h>+<x>+<y> parent=<p>", for labels and text
// fields " need=<w>x<h> room=<w>x<h> shown=<w>x<h>/<w>x<h>" (text extent in
// the font, space inside frame and margins, part of the box inside the
// ancestors of the whole box), for lists " items=<n> widest=<px> view=<px>
// hbar=<0|1>" (widest item, width inside the margins, a horizontal scroll
// bar that scrolls), " focus=1" for the widget that has its window's
// keyboard focus, then " text=<label or value>" (a scale's value as the
// whole number it holds); after a list's line one "row list=<name> i=<k>
// text=<item>" per item.
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/DialogS.h>
#include <Xm/DrawingA.h>
#include <Xm/FileSB.h>
#include <Xm/List.h>
#include <Xm/Scale.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crossfix/crossfix_invert.h"
#include "crossfix_gui_callbacks.hpp"
#include "host_support.hpp"
#include "sonarcore/qz_status.h"

extern "C" const char *__lsan_default_suppressions() {
  // The toolkit, Motif and the GL driver keep process-lifetime allocations.
  return "leak:libXt.so\nleak:libXm.so\nleak:libX11.so\nleak:libGLX\nleak:libGL.so\nleak:libglapi\n"
         "leak:_dri.so\nleak:libLLVM\nleak:libfontconfig\nleak:libxcb\nleak:libGLw\nleak:libXrender\n";
}

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: crfx_host [-V] {new <project> | open <project> | import <path> <format> | findcrossings | invert | "
               "autopick [0|1] | autosetsvs | fixednav <survey> | zerozoffsets | "
               "applynav | updategrid | init [option...] -- | summary}... [window [option...] [-- button...]]\n");
  return 2;
}

void summary() {
  const crfx_project &p = crfx.project;
  std::printf("project %s open %d\n", p.name, p.open);
  std::printf("files %d surveys %d sections", p.num_files, p.num_surveys);
  int sections = 0;
  for (int i = 0; i < p.num_files; ++i) sections += p.files[i].num_sections;
  std::printf(" %d pings %d snavs %d beams %d\n", sections, p.num_pings, p.num_snavs, p.num_beams);
  std::printf("crossings %d good %d true %d analyzed %d\n", p.num_crossings, p.num_goodcrossings,
              p.num_truecrossings, p.num_crossings_analyzed);
  for (int i = 0; i < p.num_files; ++i) {
    const crfx_file &f = p.files[i];
    std::printf("file %d format %d block %d sections %d pings %d snavs %d path %s\n", i, f.format, f.block,
                f.num_sections, f.num_pings, f.num_snavs, f.path);
  }
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    std::printf("crossing %d %d:%d %d:%d overlap %d true %d\n", i, c.file_id_1, c.section_1, c.file_id_2,
                c.section_2, c.overlap, c.truecrossing);
    for (int t = 0; t < c.num_ties; ++t)
      std::printf("tie %d %d status %d offsets %.3f %.3f %.3f\n", i, t, c.status, c.ties[t].offset_x_m,
                  c.ties[t].offset_y_m, c.ties[t].offset_z_m);
  }
}

// ------------------------------------------------------------ windows

struct WindowHost {
  XtAppContext app = nullptr;
  Widget shell = nullptr;
};
WindowHost win;
volatile std::sig_atomic_t dump_requested = 0;

void request_dump(int) { dump_requested = 1; }

std::string xm_text(XmString s) {
  std::string text;
  char *t = nullptr;
  if (s != nullptr && XmStringGetLtoR(s, const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &t) && t != nullptr) text = t;
  XtFree(t);
  return text;
}

// " items= widest= view= hbar=" of a list and its rows.
std::string list_room(Widget w, std::vector<std::string> &rows) {
  XmStringTable items = nullptr;
  int count = 0;
  XmFontList fonts = nullptr;
  Dimension width = 0, shadow = 0, highlight = 0, margin = 0;
  XtVaGetValues(w, XmNitems, &items, XmNitemCount, &count, XmNfontList, &fonts, XmNwidth, &width, XmNshadowThickness,
                &shadow, XmNhighlightThickness, &highlight, XmNlistMarginWidth, &margin, nullptr);
  int widest = 0;
  for (int k = 0; k < count; k++) {
    rows.push_back(xm_text(items[k]));
    if (fonts != nullptr) widest = std::max(widest, static_cast<int>(XmStringWidth(fonts, items[k])));
  }
  int hbar = 0;
  Widget parent = XtParent(w);
  if (XmIsScrolledWindow(parent)) {
    Widget bar = nullptr;
    XtVaGetValues(parent, XmNhorizontalScrollBar, &bar, nullptr);
    if (bar != nullptr && XtIsManaged(bar)) {
      int maximum = 0, minimum = 0, slider = 0;
      XtVaGetValues(bar, XmNmaximum, &maximum, XmNminimum, &minimum, XmNsliderSize, &slider, nullptr);
      hbar = maximum - minimum > slider ? 1 : 0;
    }
  }
  const int view = width - 2 * (shadow + highlight + margin);
  char out[128];
  std::snprintf(out, sizeof out, " items=%d widest=%d view=%d hbar=%d", count, widest, view, hbar);
  return out;
}

void dump_tree(Widget w, int depth) {
  const host_support::RootGeometry g = host_support::root_geometry(w);
  Widget parent = XtParent(w);
  std::string text, room;
  std::vector<std::string> rows;
  if (XtIsSubclass(w, xmTextFieldWidgetClass)) {
    char *value = XmTextFieldGetString(w);
    if (value != nullptr) text = value;
    XtFree(value);
    room = host_support::text_room(w, text);
  } else if (XtIsSubclass(w, xmListWidgetClass)) {
    room = list_room(w, rows);
  } else if (XtIsSubclass(w, xmLabelWidgetClass) || XtIsSubclass(w, xmLabelGadgetClass)) {
    text = host_support::label_text(w);
    room = host_support::text_room(w, text);
  } else if (XmIsScale(w)) {
    int value = 0;
    XmScaleGetValue(w, &value);
    text = std::to_string(value);
  }
  const bool focus = XtIsRectObj(w) && XmGetFocusWidget(w) == w;
  std::printf("widget depth=%d name=%s class=%s managed=%d window=%lu geometry=%ux%u+%d+%d parent=%s%s%s text=%s\n",
              depth, XtName(w), XtClass(w)->core_class.class_name, XtIsManaged(w) ? 1 : 0,
              static_cast<unsigned long>(g.xid), g.width, g.height, g.x, g.y, parent != nullptr ? XtName(parent) : "-",
              room.c_str(), focus ? " focus=1" : "", text.c_str());
  for (size_t k = 0; k < rows.size(); k++) std::printf("row list=%s i=%zu text=%s\n", XtName(w), k, rows[k].c_str());
  host_support::for_each_child(w, true, [&](Widget child) { dump_tree(child, depth + 1); });
}

// Every dialog shell whose child is managed, and the main shell, mapped.
bool all_viewable(Widget w) {
  if ((XtParent(w) == nullptr || XmIsDialogShell(w)) && XtIsRealized(w)) {
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(w, XtNchildren, &children, XtNnumChildren, &n, nullptr);
    bool shown = XtParent(w) == nullptr;
    for (Cardinal k = 0; k < n; k++) shown = shown || XtIsManaged(children[k]);
    XWindowAttributes attr;
    if (shown && (XGetWindowAttributes(XtDisplay(w), XtWindow(w), &attr) == 0 || attr.map_state != IsViewable))
      return false;
  }
  bool all = true;
  host_support::for_each_child(w, true, [&](Widget child) { all = all && all_viewable(child); });
  return all;
}

// Handles what the server sent until nothing is left.
void drain() {
  for (int round = 0; round < 3; round++) {
    XSync(XtDisplay(win.shell), False);
    while (XtAppPending(win.app) != 0) XtAppProcessEvent(win.app, XtIMAll);
  }
}

void dump(const char *end) {
  drain();
  dump_tree(win.shell, 0);
  std::printf("%s\n", end);
  std::fflush(stdout);
}

void poll_dump(XtPointer, XtIntervalId *) {
  if (dump_requested != 0) {
    dump_requested = 0;
    dump("redumped");
  }
  XtAppAddTimeOut(win.app, 30, poll_dump, nullptr);
}

void end_host(XtPointer, XtIntervalId *) { std::exit(0); }

// A drawing area's input callback with one synthetic pointer event.
void pointer_event(Widget area, int type, int button, int x, int y) {
  XEvent e{};
  e.type = type;
  if (type == MotionNotify) {
    e.xmotion.display = XtDisplay(area);
    e.xmotion.window = XtWindow(area);
    e.xmotion.x = x;
    e.xmotion.y = y;
  } else {
    e.xbutton.display = XtDisplay(area);
    e.xbutton.window = XtWindow(area);
    e.xbutton.button = static_cast<unsigned>(button);
    e.xbutton.x = x;
    e.xbutton.y = y;
  }
  XmDrawingAreaCallbackStruct cb{};
  cb.reason = XmCR_INPUT;
  cb.event = &e;
  cb.window = XtWindow(area);
  XtCallCallbacks(area, XmNinputCallback, &cb);
}

// "select:<list>:<position>" selects a list row as a click would;
// "drag:<area>:<button>:<x1>:<y1>:<x2>:<y2>" presses a pointer button at the
// first point, moves to the second and releases there; "text:<field>:<text>"
// and "ok:<box>" type into a field and press a selection box's OK.
bool pointer_or_select(const std::string &step) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = step.find(':', from)) != std::string::npos; from = at + 1)
    parts.push_back(step.substr(from, at - from));
  parts.push_back(step.substr(from));
  if (parts.size() < 2) return false;
  Widget w = crossfix::gui::widget(parts[1]);
  if (w == nullptr) return false;
  if (parts[0] == "text" && parts.size() >= 3) {
    // The text may hold colons of its own.
    const std::string text = step.substr(parts[0].size() + parts[1].size() + 2);
    if (XmIsFileSelectionBox(w)) w = XmFileSelectionBoxGetChild(w, XmDIALOG_TEXT);
    if (!XtIsSubclass(w, xmTextFieldWidgetClass)) return false;
    XmTextFieldSetString(w, const_cast<char *>(text.c_str()));
    return true;
  }
  if (parts[0] == "ok" && parts.size() == 2 && XmIsFileSelectionBox(w)) {
    XmFileSelectionBoxCallbackStruct cb{};
    cb.reason = XmCR_OK;
    XtCallCallbacks(w, XmNokCallback, &cb);
    return true;
  }
  std::vector<int> n;
  for (size_t k = 2; k < parts.size(); k++) n.push_back(std::atoi(parts[k].c_str()));
  if (parts[0] == "select" && n.size() == 1 && XtIsSubclass(w, xmListWidgetClass)) {
    XmListSelectPos(w, n[0], True);
    return true;
  }
  if (parts[0] == "drag" && n.size() == 5) {
    pointer_event(w, ButtonPress, n[0], n[1], n[2]);
    pointer_event(w, MotionNotify, n[0], n[3], n[4]);
    pointer_event(w, ButtonRelease, n[0], n[3], n[4]);
    return true;
  }
  return false;
}

int run_window(std::vector<char *> options, const std::vector<std::string> &buttons) {
  crossfix::gui::set_language_proc();
  int xt_argc = 1;
  char *xt_argv[] = {const_cast<char *>("crossfix"), nullptr};
  win.shell = XtVaOpenApplication(&win.app, "Crossfix", nullptr, 0, &xt_argc, xt_argv, nullptr,
                                  applicationShellWidgetClass, nullptr);
  Widget main_window = crossfix_create_widgets(win.shell);
  if (main_window == nullptr) return 1;
  XtManageChild(main_window);
  XtRealizeWidget(win.shell);
  do_wait_until_viewed(win.app);
  options.insert(options.begin(), const_cast<char *>("crossfix"));
  options.push_back(nullptr);
  do_crossfix_init(static_cast<int>(options.size()) - 1, options.data());
  for (const std::string &name : buttons) {
    if (name.find(':') != std::string::npos) {
      if (!pointer_or_select(name)) {
        std::fprintf(stderr, "crfx_host: bad step %s\n", name.c_str());
        return 1;
      }
      drain();
      continue;
    }
    Widget button = crossfix::gui::widget(name);
    if (button == nullptr) {
      std::fprintf(stderr, "crfx_host: no widget %s\n", name.c_str());
      return 1;
    }
    if (XmIsToggleButton(button))
      XmToggleButtonSetState(button, True, True);
    else
      XtCallCallbacks(button, XmNactivateCallback, nullptr);
    drain();
  }
  while (!all_viewable(win.shell)) XtAppProcessEvent(win.app, XtIMAll);
  std::signal(SIGUSR1, request_dump);
  dump("ready");
  XtAppAddTimeOut(win.app, 30, poll_dump, nullptr);
  XtAppAddTimeOut(win.app, 600000, end_host, nullptr);
  XtAppMainLoop(win.app);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  crossfix_init_globals();
  // The crossing window's plot areas at start-up.
  const int cont[4] = {0, 600, 0, 600}, corr[4] = {0, 301, 0, 301}, zcorr[4] = {0, 300, 0, 60};
  crossfix_set_borders(cont, corr, zcorr);
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string step = argv[i];
    int error = 0;
    if (step == "-V") {
      crfx.crfx_verbose++;
    } else if (step == "new" && i + 1 < argc) {
      crfx_project &p = crfx.project;
      if (crossfix_new_project(crfx.crfx_verbose, argv[++i], p.section_length, p.section_soundings, p.cont_int,
                               p.col_int, p.tick_int, p.label_int, p.decimation, p.smoothing, p.zoffsetwidth, &p,
                               &error) != QZ_SUCCESS) {
        std::fprintf(stderr, "crfx_host: new failed with error %d\n", error);
        status = 1;
        break;
      }
    } else if (step == "open" && i + 1 < argc) {
      if (crossfix_file_open(argv[++i]) != 1) {
        std::fprintf(stderr, "crfx_host: open failed\n");
        status = 1;
        break;
      }
    } else if (step == "init") {
      std::vector<char *> args = {const_cast<char *>("crossfix")};
      while (i + 1 < argc && std::strcmp(argv[i + 1], "--") != 0) args.push_back(argv[++i]);
      if (i + 1 < argc) ++i;
      args.push_back(nullptr);
      if (crossfix_init(static_cast<int>(args.size()) - 1, args.data()) != 1) status = 1;
    } else if (step == "import" && i + 2 < argc) {
      const char *path = argv[++i];
      char *end = nullptr;
      const long format = std::strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || format < -1 || format > 100000) return usage();
      crossfix_import_data(path, static_cast<int>(format));
    } else if (step == "findcrossings") {
      crossfix_findcrossings();
      crossfix_write_project(crfx.crfx_verbose, &crfx.project, &error);
    } else if (step == "invert") {
      crossfix_invertnav();
    } else if (step == "autopick") {
      int vertical = 0;
      if (i + 1 < argc && (std::strcmp(argv[i + 1], "0") == 0 || std::strcmp(argv[i + 1], "1") == 0))
        vertical = argv[++i][0] - '0';
      crfx.crfx_naverr_mode = 1;
      crossfix_autopick(vertical);
      crfx.crfx_naverr_mode = 0;
    } else if (step == "autosetsvs") {
      crfx.crfx_naverr_mode = 1;
      crossfix_autosetsvsvertical();
      crfx.crfx_naverr_mode = 0;
    } else if (step == "fixednav" && i + 1 < argc) {
      char *end = nullptr;
      const long survey = std::strtol(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || survey < 0 || survey > 100000) return usage();
      crfx.crfx_view_list = 0;
      crfx.crfx_survey_select = static_cast<int>(survey);
      crossfix_fixednav_file();
    } else if (step == "zerozoffsets") {
      crossfix_zerozoffsets();
    } else if (step == "applynav") {
      if (crossfix_applynav() != 1) status = 1;
    } else if (step == "updategrid") {
      if (crossfix_updategrid() != 1) status = 1;
    } else if (step == "colors") {
      std::printf("foreground %d background %d\n", crfx.crfx_color_foreground, crfx.crfx_color_background);
    } else if (step == "summary") {
      summary();
    } else if (step == "window") {
      std::vector<char *> options;
      while (i + 1 < argc && std::strcmp(argv[i + 1], "--") != 0) options.push_back(argv[++i]);
      std::vector<std::string> buttons;
      if (i + 1 < argc) ++i;
      while (i + 1 < argc) buttons.emplace_back(argv[++i]);
      return run_window(options, buttons);
    } else {
      return usage();
    }
  }
  int error = 0;
  if (crfx.project.open) crossfix_close_project(crfx.crfx_verbose, &crfx.project, &error);
  crossfix_project_reset(crfx.project);
  return status;
}
