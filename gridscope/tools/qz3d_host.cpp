// Test host of the 3-D soundings editor: builds a sounding record, opens the
// editor on it and prints every notify as one line on standard output.
//
//   qz3d_host (--file PATH FORMAT | --grid NX NY) [--flag INDEX VALUE]...
//             [--optimize R P H T S] [--sparse] [--dump-widgets] [--report]
//             [--commands FILE] [--exit-after MS] [--pingedit]
//
// --file reads a swath file with qz_get_all: ifile 0, iping the ping's index,
// ibeam the beam's index, its flag, x and y east and north metres from the
// first ping with a finite position (NaN for a ping without one), z the
// depth. --grid lays NX by NY soundings 100 m apart in the plane y = 0, which
// the editor's first view shows face on (beam i along x, ping j down from
// 10 m), inside bounds three times the grid's size. In both, scale = zscale =
// 2 / the largest extent of the bounds (of the soundings at a finite place).
// --flag sets a sounding's flag before the counts are taken.
// --optimize registers the optimisation notify, which hands back the five
// values given; --sparse registers the sparse-voxel notify.
//
// Notify lines: "edit ifile=<f> iping=<p> ibeam=<b> flag=<flag> flush=<n>",
// "bias <5 values>", "biasapply <5 values>", "flagsparsevoxels <m> <n>",
// "colorsoundings <c>", "optimize mode=<m>", "info <f> <p> <b>", "dismiss".
//
// Once the window has drawn, it dumps (with --dump-widgets) one line per
// widget, "widget depth=<d> name=<n> class=<c> managed=<0|1> window=<id>
// geometry=<w>x<h>+<x>+<y> parent=<p> range=<min>..<max> state=<0|1>
// text=<label>" (labels add " need= room= shown=" before the text: their
// text's size in their font and the room they have), then with --report a "report ..." line (counts, biases,
// view, modes, GL size, pick, bells, draws) and one "sounding i=<i> x= y= z=
// flag= winx= winy=" line per sounding, then "ready". SIGUSR1 dumps
// again, once the events queued so far are handled, and ends with
// "redumped"; so does the "dump" command. --commands
// names a file read every 30 ms for new lines: "dump", "open", "end",
// "startup" (start-up and the setters again), "plot", "shrink N" (the record's
// count becomes N), "activate NAME K" (the activate callbacks of the K-th
// widget of that name, K from 0), "quit".
//
// --pingedit instead creates the ping-edit skeleton in a shell, prints
// "pingedit callbacks=<n> handlers=<distinct> manage=<n> unmanage=<n>" and
// its tree, then "ready".
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/Scale.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "gridscope/bx_utils.h"
#include "gridscope/qz3dsoundings.h"
#include "qz3dsoundings_internal.hpp"
#include "qzpingedit.hpp"
#include "host_support.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

extern "C" const char *__lsan_default_suppressions() {
  // The toolkit, Motif and the GL driver keep process-lifetime allocations.
  return "leak:libXt.so\nleak:libXm.so\nleak:libX11.so\nleak:libGLX\nleak:libGL.so\nleak:libglapi\n"
         "leak:_dri.so\nleak:libLLVM\nleak:libfontconfig\nleak:libxcb\nleak:libGLw\nleak:libXrender\n";
}

namespace {

struct Options {
  std::string file;
  int format = 0;
  int grid_nx = 0;
  int grid_ny = 0;
  std::vector<std::pair<int, int>> flags;
  bool optimize = false;
  double optimize_values[5] = {};
  bool sparse = false;
  bool dump_widgets = false;
  bool report = false;
  std::string commands;
  long exit_after = 60000;
  bool pingedit = false;
};

Options options;
XtAppContext app = nullptr;
Widget shell = nullptr;
qz3dsoundings_data record{};
std::vector<qz3dsoundings_sounding> soundings;
volatile sig_atomic_t dump_requested = 0;
std::streamoff commands_read = 0;
qzpingedit_window pingedit_record;

// ------------------------------------------------------------ the record

bool read_file() {
  bool first = true;
  double lon0 = 0.0, lat0 = 0.0, mtodeglon = 1.0, mtodeglat = 1.0;
  int ping = 0;
  if (!host_support::for_each_survey_ping(
          "qz3d_host", options.file, options.format, [&](const host_support::SurveyPing &p) {
            if (p.nbeams == 0) return;
            // The origin is the first ping at a place: one of no position,
            // from a damaged record, would take every other ping with it.
            const bool placed = std::isfinite(p.lon) && std::isfinite(p.lat);
            if (first && placed) {
              first = false;
              lon0 = p.lon;
              lat0 = p.lat;
              qz_coor_scale(0, lat0, &mtodeglon, &mtodeglat);
            }
            const double nowhere = std::numeric_limits<double>::quiet_NaN();
            const double east0 = placed ? (p.lon - lon0) / mtodeglon : nowhere;
            const double north0 = placed ? (p.lat - lat0) / mtodeglat : nowhere;
            const double h = p.heading * M_PI / 180.0;
            const double ch = std::cos(h), sh = std::sin(h);
            for (int b = 0; b < p.nbeams; b++) {
              qz3dsoundings_sounding s{};
              s.ifile = 0;
              s.iping = ping;
              s.ibeam = b;
              s.beamflag = p.flags[b];
              s.x = east0 + p.across[b] * ch + p.along[b] * sh;
              s.y = north0 - p.across[b] * sh + p.along[b] * ch;
              s.z = p.bath[b];
              soundings.push_back(s);
            }
            ping++;
          }))
    return false;
  return !soundings.empty();
}

void make_grid() {
  // Reserved at once: grown by doubling, a record of millions of soundings
  // would be copied over and over and held twice at its largest.
  soundings.reserve(static_cast<size_t>(options.grid_nx) * static_cast<size_t>(options.grid_ny));
  for (int j = 0; j < options.grid_ny; j++)
    for (int i = 0; i < options.grid_nx; i++) {
      qz3dsoundings_sounding s{};
      s.iping = j;
      s.ibeam = i;
      s.x = 100.0 * (i - 0.5 * (options.grid_nx - 1));
      s.y = 0.0;
      s.z = 10.0 + 100.0 * j;
      soundings.push_back(s);
    }
}

void fill_record() {
  for (const auto &[index, value] : options.flags)
    if (index >= 0 && index < static_cast<int>(soundings.size())) soundings[index].beamflag = static_cast<char>(value);
  // The bounds of the soundings at a place: one of a damaged ping at none
  // (NaN or infinite) would make the scale NaN or 0.
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double xmin = kInf, xmax = -kInf, ymin = kInf, ymax = -kInf, zmin = kInf, zmax = -kInf;
  int unflagged = 0;
  for (const qz3dsoundings_sounding &s : soundings) {
    if (std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.z)) {
      xmin = std::min(xmin, s.x);
      xmax = std::max(xmax, s.x);
      ymin = std::min(ymin, s.y);
      ymax = std::max(ymax, s.y);
      zmin = std::min(zmin, s.z);
      zmax = std::max(zmax, s.z);
    }
    if ((s.beamflag & 0x01) == 0) unflagged++;
  }
  if (xmin > xmax) xmin = xmax = ymin = ymax = zmin = zmax = 0.0;
  for (qz3dsoundings_sounding &s : soundings) {
    const double t = zmax > zmin ? (s.z - zmin) / (zmax - zmin) : 0.5;
    s.red = static_cast<float>(t);
    s.green = 0.2f;
    s.blue = static_cast<float>(1.0 - t);
  }
  if (options.file.empty()) {
    // The grid in the middle third of the view, clear of its edges.
    const double half = 150.0 * std::max(options.grid_nx, options.grid_ny);
    xmin = ymin = zmin = -half;
    xmax = ymax = zmax = half;
  }
  record.xmin = xmin;
  record.xmax = xmax;
  record.ymin = ymin;
  record.ymax = ymax;
  // Half extents: the whole one of far soundings may pass the largest double.
  const double half = std::max({xmax / 2 - xmin / 2, ymax / 2 - ymin / 2, zmax / 2 - zmin / 2});
  record.scale = half > 0.0 ? 1.0 / half : 1.0;
  record.zscale = record.scale;
  record.num_soundings = static_cast<int>(soundings.size());
  record.num_soundings_unflagged = unflagged;
  record.num_soundings_flagged = record.num_soundings - unflagged;
  record.soundings = soundings.data();
}

// ------------------------------------------------------------ notifies

void on_dismiss() {
  std::printf("dismiss\n");
  std::fflush(stdout);
}

void on_edit(int ifile, int iping, int ibeam, char beamflag, int flush) {
  std::printf("edit ifile=%d iping=%d ibeam=%d flag=%d flush=%d\n", ifile, iping, ibeam,
              static_cast<unsigned char>(beamflag), flush);
  std::fflush(stdout);
}

void on_info(int ifile, int iping, int ibeam, char *infostring) {
  std::printf("info %d %d %d\n", ifile, iping, ibeam);
  std::fflush(stdout);
  std::snprintf(infostring, QZ3DSOUNDINGS_INFO_LENGTH, "Sounding %d %d %d", ifile, iping, ibeam);
}

void print_values(const char *what, double r, double p, double h, double t, double s) {
  std::printf("%s %.4f %.4f %.4f %.4f %.4f\n", what, r, p, h, t, s);
  std::fflush(stdout);
}

void on_bias(double r, double p, double h, double t, double s) {
  print_values("bias", r, p, h, t, s);
}

void on_biasapply(double r, double p, double h, double t, double s) {
  print_values("biasapply", r, p, h, t, s);
}

void on_sparse(int multiple, int threshold) {
  std::printf("flagsparsevoxels %d %d\n", multiple, threshold);
  std::fflush(stdout);
}

void on_color(int color) {
  std::printf("colorsoundings %d\n", color);
  std::fflush(stdout);
}

void on_optimize(int mode, double *r, double *p, double *h, double *t, double *s) {
  std::printf("optimize mode=%d\n", mode);
  std::fflush(stdout);
  *r = options.optimize_values[0];
  *p = options.optimize_values[1];
  *h = options.optimize_values[2];
  *t = options.optimize_values[3];
  *s = options.optimize_values[4];
}

void startup_and_register() {
  int error = 0;
  qz3dsoundings_startup(0, shell, app, &error);
  qz3dsoundings_set_dismiss_notify(0, on_dismiss, &error);
  qz3dsoundings_set_edit_notify(0, on_edit, &error);
  qz3dsoundings_set_info_notify(0, on_info, &error);
  qz3dsoundings_set_bias_notify(0, on_bias, &error);
  qz3dsoundings_set_biasapply_notify(0, on_biasapply, &error);
  qz3dsoundings_set_colorsoundings_notify(0, on_color, &error);
  if (options.sparse) qz3dsoundings_set_flagsparsevoxels_notify(0, on_sparse, &error);
  if (options.optimize) qz3dsoundings_set_optimizebiasvalues_notify(0, on_optimize, &error);
}

// ------------------------------------------------------------ dumps

void dump_tree(Widget w, int depth) {
  const host_support::RootGeometry g = host_support::root_geometry(w);
  std::string range = "-";
  std::string state = "-";
  std::string text;
  if (XtIsSubclass(w, xmScaleWidgetClass)) {
    int minimum = 0, maximum = 0, value = 0;
    XtVaGetValues(w, XmNminimum, &minimum, XmNmaximum, &maximum, XmNvalue, &value, nullptr);
    range = std::to_string(minimum) + ".." + std::to_string(maximum);
    text = std::to_string(value);
  } else if (XtIsSubclass(w, xmLabelWidgetClass) || XtIsSubclass(w, xmLabelGadgetClass)) {
    if (XtIsSubclass(w, xmToggleButtonWidgetClass)) state = XmToggleButtonGetState(w) ? "1" : "0";
    text = host_support::label_text(w);
  }
  Widget parent = XtParent(w);
  std::printf(
      "widget depth=%d name=%s class=%s managed=%d window=%lu geometry=%ux%u+%d+%d parent=%s range=%s state=%s%s "
      "text=%s\n",
      depth, XtName(w), XtClass(w)->core_class.class_name, XtIsManaged(w) ? 1 : 0, static_cast<unsigned long>(g.xid),
      g.width, g.height, g.x, g.y, parent != nullptr ? XtName(parent) : "-", range.c_str(), state.c_str(),
      host_support::text_room(w, text).c_str(), text.c_str());
  host_support::for_each_child(w, true, [&](Widget child) { dump_tree(child, depth + 1); });
}

void report() {
  const qz3d_state &e = qz3d;
  double r = 0, p = 0, h = 0, t = 0, s = 0;
  qz3dsoundings_get_bias_values(0, &r, &p, &h, &t, &s);
  std::printf(
      "report init=%d tot=%d good=%d flagged=%d bias=%d/%d/%d/%d/%d values=%.4f/%.4f/%.4f/%.4f/%.4f "
      "azimuth=%.4f elevation=%.4f exager=%.6f pan=%.6f/%.6f zoom=%.6f edit_mode=%d mouse_mode=%d gl=%ux%u "
      "picked=%d pick=%d bells=%ld draws=%ld zorigin=%.6f zmin=%.6f zmax=%.6f scale=%.9f zscale=%.9f "
      "box=%d showflagged=%d profiles=%d scalewithflagged=%d colorbytopo=%d glwindow=%lu notifies=%d\n",
      e.init, record.num_soundings, record.num_soundings_unflagged, record.num_soundings_flagged, e.bias[0], e.bias[1],
      e.bias[2], e.bias[3], e.bias[4], r, p, h, t, s, e.azimuth, e.elevation, e.exageration, e.pan_x, e.pan_y, e.zoom,
      e.edit_mode, e.mouse_mode, e.gl_width, e.gl_height, e.picked, e.pick_index, e.bells, e.draws, record.zorigin,
      record.zmin, record.zmax, record.scale, record.zscale, e.show_boundingbox, e.show_flagged, e.show_profiles,
      e.scale_with_flagged, e.color_by_topo,
      e.glwidget != nullptr ? static_cast<unsigned long>(XtWindow(e.glwidget)) : 0UL,
      (e.edit_notify != nullptr) + (e.bias_notify != nullptr) + (e.dismiss_notify != nullptr));
  for (int i = 0; i < record.num_soundings; i++) {
    const qz3dsoundings_sounding &q = soundings[i];
    std::printf("sounding i=%d x=%.9g y=%.9g z=%.9g flag=%d winx=%d winy=%d\n", i, q.x, q.y, q.z,
                static_cast<unsigned char>(q.beamflag), q.winx, q.winy);
  }
}

// Handles the events the server queued before now: a dump asked for after
// some input then shows its effect, redraws from late expose and structure
// events included.
void drain() {
  for (int round = 0; round < 3; round++) {
    XSync(XtDisplay(shell), False);
    while ((XtAppPending(app) & XtIMXEvent) != 0) XtAppProcessEvent(app, XtIMXEvent);
  }
}

void dump(const char *end) {
  XSync(XtDisplay(shell), False);
  if (options.dump_widgets && qz3d.topLevelShell != nullptr) dump_tree(qz3d.topLevelShell, 0);
  if (options.report) report();
  std::printf("%s\n", end);
  std::fflush(stdout);
}

// ------------------------------------------------------------ commands

void find_named(Widget w, const std::string &name, std::vector<Widget> &found) {
  if (name == XtName(w)) found.push_back(w);
  host_support::for_each_child(w, true, [&](Widget child) { find_named(child, name, found); });
}

// Runs the activate callbacks of the k-th push button of a name, as a click would.
void activate(const std::string &name, int k) {
  std::vector<Widget> found;
  if (qz3d.topLevelShell != nullptr) find_named(qz3d.topLevelShell, name, found);
  if (k < 0 || k >= static_cast<int>(found.size())) {
    std::printf("no widget %s %d\n", name.c_str(), k);
    return;
  }
  XtCallCallbacks(found[k], XmNactivateCallback, nullptr);
}

void run_command(const std::string &command) {
  int error = 0;
  if (command == "dump") {
    drain();
    dump("redumped");
  } else if (command == "open") {
    qz3dsoundings_open(0, &record, &error);
  } else if (command == "end") {
    qz3dsoundings_end(0, &error);
  } else if (command == "startup") {
    startup_and_register();
  } else if (command == "plot") {
    qz3dsoundings_plot(0, &error);
  } else if (command.rfind("activate ", 0) == 0) {
    char name[128] = {};
    int k = 0;
    if (std::sscanf(command.c_str() + 9, "%127s %d", name, &k) >= 1) activate(name, k);
  } else if (command.rfind("shrink ", 0) == 0) {
    record.num_soundings = std::clamp(std::atoi(command.c_str() + 7), 0, static_cast<int>(soundings.size()));
  } else if (command == "quit") {
    qz3dsoundings_end(0, &error);
    std::exit(0);
  }
}

void poll(XtPointer, XtIntervalId *) {
  std::fflush(stdout);  // the toolkit's own messages too
  if (dump_requested != 0) {
    dump_requested = 0;
    drain();
    dump("redumped");
  }
  if (!options.commands.empty()) {
    std::ifstream in(options.commands);
    in.seekg(commands_read);
    std::string line;
    while (in.good() && std::getline(in, line)) {
      if (in.eof()) break;  // a line still being written
      commands_read = in.tellg();
      run_command(line);
    }
  }
  XtAppAddTimeOut(app, 30, poll, nullptr);
}

void on_usr1(int) {
  dump_requested = 1;
}

void quit(XtPointer, XtIntervalId *) {
  int error = 0;
  qz3dsoundings_end(0, &error);
  std::exit(0);
}

void ready(XtPointer, XtIntervalId *) {
  // Ready once a frame is on screen.
  if (qz3d.draws == 0) {
    XtAppAddTimeOut(app, 20, ready, nullptr);
    return;
  }
  dump("ready");
  XtAppAddTimeOut(app, 30, poll, nullptr);
}

// ------------------------------------------------------------ ping-edit skeleton

void pingedit() {
  int error = 0;
  qzpingedit_startup(0, shell, app, &error);
  qzpingedit_create_window(&pingedit_record, shell, "qzpingedit_form");
  XtRealizeWidget(shell);
  int callbacks = 0, manage = 0, unmanage = 0;
  std::set<XtCallbackProc> handlers;
  for (int k = 1; k <= QZPINGEDIT_NWIDGETS; k++) {
    Widget w = pingedit_record.at[k];
    for (const char *resource : {XmNactivateCallback, XmNvalueChangedCallback, XmNinputCallback, XmNexposeCallback}) {
      if (XtHasCallbacks(w, resource) != XtCallbackHasSome) continue;
      XtCallbackList list = nullptr;
      XtVaGetValues(w, resource, &list, nullptr);
      for (; list != nullptr && list->callback != nullptr; list++) {
        // Motif adds callbacks of its own (radio behaviour): count ours only.
        Dl_info info{};
        if (dladdr(reinterpret_cast<void *>(list->callback), &info) == 0 || info.dli_fname == nullptr ||
            std::strstr(info.dli_fname, "libgridscope") == nullptr)
          continue;
        if (list->callback == BxManageCB) {
          manage++;
        } else if (list->callback == BxUnmanageCB) {
          unmanage++;
        } else {
          callbacks++;
          handlers.insert(list->callback);
        }
      }
    }
  }
  std::printf("pingedit callbacks=%d handlers=%zu manage=%d unmanage=%d\n", callbacks, handlers.size(), manage,
              unmanage);
  XSync(XtDisplay(shell), False);
  dump_tree(shell, 0);
  std::printf("ready\n");
  std::fflush(stdout);
}

int usage() {
  std::fprintf(stderr,
               "usage: qz3d_host (--file PATH FORMAT | --grid NX NY | --pingedit) [--flag INDEX VALUE]...\n"
               "                 [--optimize R P H T S] [--sparse] [--dump-widgets] [--report]\n"
               "                 [--commands FILE] [--exit-after MS]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  for (int k = 1; k < argc; k++) {
    const std::string arg = argv[k];
    auto more = [&](int n) { return k + n < argc; };
    if (arg == "--file" && more(2)) {
      options.file = argv[++k];
      options.format = std::atoi(argv[++k]);
    } else if (arg == "--grid" && more(2)) {
      options.grid_nx = std::atoi(argv[++k]);
      options.grid_ny = std::atoi(argv[++k]);
    } else if (arg == "--flag" && more(2)) {
      const int index = std::atoi(argv[++k]);
      options.flags.emplace_back(index, static_cast<int>(std::strtol(argv[++k], nullptr, 0)));
    } else if (arg == "--optimize" && more(5)) {
      options.optimize = true;
      for (double &v : options.optimize_values) v = std::atof(argv[++k]);
    } else if (arg == "--sparse") {
      options.sparse = true;
    } else if (arg == "--dump-widgets") {
      options.dump_widgets = true;
    } else if (arg == "--report") {
      options.report = true;
    } else if (arg == "--commands" && more(1)) {
      options.commands = argv[++k];
    } else if (arg == "--exit-after" && more(1)) {
      options.exit_after = std::atol(argv[++k]);
    } else if (arg == "--pingedit") {
      options.pingedit = true;
    } else {
      return usage();
    }
  }
  if (!options.pingedit) {
    if (!options.file.empty()) {
      if (!read_file()) return 1;
    } else if (options.grid_nx > 0 && options.grid_ny > 0) {
      make_grid();
    } else {
      return usage();
    }
    fill_record();
  }

  int fake_argc = 1;
  char name[] = "qz3d_host";
  char *fake_argv[] = {name, nullptr};
  shell = XtOpenApplication(&app, "Qz3dHost", nullptr, 0, &fake_argc, fake_argv, nullptr, applicationShellWidgetClass,
                            nullptr, 0);
  std::signal(SIGUSR1, on_usr1);
  XtAppAddTimeOut(app, static_cast<unsigned long>(options.exit_after), quit, nullptr);
  if (options.pingedit) {
    XtVaSetValues(shell, XmNwidth, 1000, XmNheight, 700, nullptr);
    pingedit();
    XtAppAddTimeOut(app, 30, poll, nullptr);
    XtAppMainLoop(app);
    return 0;
  }
  // The editor's window is a popup of this shell, which stays unmapped.
  XtSetMappedWhenManaged(shell, False);
  XtVaSetValues(shell, XmNwidth, 1, XmNheight, 1, nullptr);
  XtRealizeWidget(shell);
  startup_and_register();
  int error = 0;
  qz3dsoundings_open(0, &record, &error);
  XtAppAddTimeOut(app, 20, ready, nullptr);
  XtAppMainLoop(app);
  return 0;
}
