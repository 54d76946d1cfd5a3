// Test host of the view library: a shell with an OpenGL drawing area,
// cleared to a given colour, its widget tree printed on standard output.
//
//   gs_host [--clear RRGGBB] [--size WxH] [--exit-after MS]
//           [--synthetic plane|cone NX NY | --soundings FILE FORMAT | --grd FILE]
//           [--nodata] [--contour INTERVAL] [--rez low|high|full]
//           [--display 2d|3d] [--shade N] [--bounds MIN MAX] [--background]
//           [--scenario nested|destroy]
//
// With --synthetic or --soundings the area is bound to view 0, which shows
// the grid (plane: value linear in x; cone: peak at the centre; soundings:
// the depths of a swath file gridded in swath space, 0.1 m across track, one
// row per ping; grd: a netCDF grid file as the grid reader gives it, which
// prints "grd nx=<n> ny=<n> min=<z> max=<z> xmin=<x> xmax=<x> ymin=<y>
// ymax=<y> mode=<projection mode>") in the 2-D display without shading, drawn at the given
// resolution (full by default). --nodata empties every node, --contour
// draws contours at the interval, --bounds sets the colour range (default:
// none, the middle colour), --background arms the idle-time work and prints
// "coloured ms=<t>" once every node is coloured and "drawn rez=<r> ms=<t>"
// for every change of the view's last drawing resolution (t counted from
// "ready"). --scenario starts, after "ready", a
// full-resolution drawing during which a timeout fires and either asks for a
// low-resolution drawing (nested) or destroys the view (destroy); the host
// then prints "scenario inner=<1 when the timeout ran inside the drawing>
// swaps=<n> done=<n> lastdrawrez=<r>" with the buffer swaps and "Done."
// texts that followed the start of the drawing, goes on for 200 ms and ends.
//
// With --window the host opens real view windows instead of binding a bare
// GL area: gridscope_startup, then for each of --views N (default 1)
// gridscope_init, the window parameters, the view controls, the grid,
// pick notifies that print "pick instance=<i> kind=<k> x=<grid x>
// y=<grid y> value=<v>", gridscope_open and the actions of --action LABEL
// MASK (an activated action prints "action instance=<i> label=<l>", every
// sensitivity recomputation "sensitivity"). A view that cannot be claimed
// prints "open failed instance=<i>". --dump-widgets dumps the trees of the
// views and list windows (with "parent=<name>"), --report prints
// "report instance=<i> ..." lines of the open views' controls on exit,
// --redump-after MS (repeatable) dumps again MS after "ready" and prints
// "redumped" (so does SIGUSR1; SIGUSR2 starts a full drawing of view 0 between
// "full started" and "full ended swaps=<n> active=<0|1>"; --exit-after counts from
// "ready"; with --quit-when-closed
// the host then quits if that drawing's view was closed); window-mode dumps add the label or text
// field text ("text=", label lines joined by "|"); the colour-change notify
// prints "colorchange instance=<i> clears=<recolourings so far>"; and
// --scenario destroy then destroys view 0 through gridscope_destroy.
// Scales dump their value as "text="; --centre puts the synthetic grid's
// centre at a longitude and latitude, --projection gives its projection mode
// and identifier.
// --sites FILE adds sites to the first view (a line "lon lat topo colour size
// name"; topo -9999999.9 takes the grid's depth) and prints "sites added
// status=<s> error=<e>"; --vectors FILE adds vectors (a line "name colour size
// datamin datamax", then "lon lat z data" lines) and prints "vector added
// ..." for each; --site-mode and --vector-mode switch the families on;
// --report adds "report sites/site/vectors/vector/overlays" lines;
// --dump-lists shows the site list and prints "list site row=<r> text=<row>"
// with the dumps.
//
// After the first frame is on screen it prints one line per widget,
// "widget depth=<d> name=<n> class=<c> managed=<0|1> window=<id>
// geometry=<w>x<h>+<x>+<y>" (root coordinates), then "ready".
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/Scale.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <csignal>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <cstdint>

#include "gridscope/gridscope_view.h"
#include "gridscope/gridscope_overlay.h"
#include "gridscope/gridscope_route.h"
#include "gridscope/gridscope_callbacks.hpp"
#include <Xm/List.h>

#include "gridscope/gridscope_glw.h"
#include "gridscope/gridscope_glx.h"
#include "gridscope/gridscope_grid.h"
#include "gridscope/gridscope_internal.hpp"
#include "geomkit.h"
#include "host_support.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

extern "C" const char *__lsan_default_suppressions() {
  // The toolkit, Motif and the GL driver keep process-lifetime allocations.
  return "leak:libXt.so\nleak:libXm.so\nleak:libX11.so\nleak:libGLX\nleak:libGL.so\nleak:libglapi\n"
         "leak:_dri.so\nleak:libLLVM\nleak:libfontconfig\nleak:libxcb\nleak:libGLw\nleak:libXrender\n";
}

namespace {

using Clock = std::chrono::steady_clock;

struct Grid {
  int mode = 0;
  std::string id = "GEOGRAPHIC";
  int nx = 0;
  int ny = 0;
  double xmin = 0.0;
  double ymin = 0.0;
  double dx = 0.001;
  double dy = 0.001;
  std::vector<float> values;
};

struct Host {
  XtAppContext app = nullptr;
  Widget shell = nullptr;
  Widget glarea = nullptr;
  GLXContext context = nullptr;
  XVisualInfo *visual = nullptr;
  float clear[3] = {0.0f, 0.0f, 0.0f};
  bool reported = false;
  std::string synthetic;
  std::string soundings;
  int soundings_format = 0;
  std::string grd;
  int nx = 0;
  int ny = 0;
  bool nodata = false;
  bool contours = false;
  double contour_interval = 0.0;
  bool bounds = false;
  double bounds_min = 0.0;
  double bounds_max = 0.0;
  bool coloured = false;
  int rez = GRIDSCOPE_REZ_FULL;
  int display_mode = 0;
  int shade_mode = 0;
  bool background = false;
  std::string scenario;
  Grid grid;
  bool window = false;
  int views = 1;
  int width = 400;
  int height = 300;
  int colortable = 0;
  double exageration = 1.0;
  double view_elevation = 90.0;
  bool dump_widgets = false;
  bool report = false;
  bool quit_when_closed = false;
  std::vector<std::pair<std::string, int>> actions;
  int sensitivity_calls = 0;
  std::vector<long> redumps;
  Clock::time_point ready_at;
  long exit_after = 10000;
  bool centred = false;
  double centre_lon = 0.0;
  double centre_lat = 0.0;
  int last_rez_seen = 0;
  // scenario bookkeeping
  long swaps_before = 0;
  long done_before = 0;
  int inner_inside = -1;
};

Host host;
constexpr size_t kView = 0;
constexpr float kNoData = -10000000.0f;

bool bound() {
  return !host.synthetic.empty() || !host.soundings.empty() || !host.grd.empty();
}

void make_synthetic() {
  Grid &g = host.grid;
  g.nx = host.nx;
  g.ny = host.ny;
  const double x0 = 0.5 * g.dx * (g.nx - 1);
  const double y0 = 0.5 * g.dy * (g.ny - 1);
  if (host.centred) {
    g.xmin = host.centre_lon - x0;
    g.ymin = host.centre_lat - y0;
  }
  g.values.resize(static_cast<size_t>(g.nx) * g.ny);
  for (int i = 0; i < g.nx; i++) {
    for (int j = 0; j < g.ny; j++) {
      const double x = i * g.dx - x0;
      const double y = j * g.dy - y0;
      const double v = host.synthetic == "plane" ? -100.0 + 50000.0 * x : -100.0 - 50000.0 * std::hypot(x, y);
      g.values[static_cast<size_t>(i) * g.ny + j] = static_cast<float>(v);
    }
  }
}

// Soundings of a swath file gridded in swath space: columns 0.1 m apart
// across track, one row per ping (rows as far apart as makes the swath
// square), the mean elevation (negative depth) of the soundings of a node.
bool make_soundings() {
  struct Sounding {
    int ping;
    double across;
    double depth;
  };
  std::vector<Sounding> found;
  int pings = 0;
  const bool opened = host_support::for_each_survey_ping(
      "gs_host", host.soundings, host.soundings_format, [&](const host_support::SurveyPing &p) {
        bool any = false;
        for (int b = 0; b < p.nbeams; b++) {
          if (!qz_beam_ok(p.flags[b]) || !std::isfinite(p.bath[b]) || !std::isfinite(p.across[b])) continue;
          found.push_back({pings, p.across[b], p.bath[b]});
          any = true;
        }
        if (any) pings++;
      });
  if (!opened) return false;
  if (found.empty()) {
    std::fprintf(stderr, "gs_host: no soundings in %s\n", host.soundings.c_str());
    return false;
  }
  double amin = found[0].across;
  double amax = amin;
  double dmin = found[0].depth;
  double dmax = dmin;
  for (const Sounding &s : found) {
    amin = std::min(amin, s.across);
    amax = std::max(amax, s.across);
    dmin = std::min(dmin, s.depth);
    dmax = std::max(dmax, s.depth);
  }
  std::printf("soundings count=%zu pings=%d depth=%.2f..%.2f across=%.2f..%.2f\n", found.size(), pings, dmin, dmax,
              amin, amax);
  Grid &g = host.grid;
  g.mode = 1;
  g.id = "EPSG:32631";
  g.dx = 0.1;
  g.nx = static_cast<int>(std::floor((amax - amin) / g.dx)) + 1;
  g.ny = std::max(pings, 2);
  g.dy = std::max(g.dx, (amax - amin) / g.ny);
  g.xmin = 500000.0 + std::floor(amin / g.dx) * g.dx;
  g.ymin = 1000.0;
  std::vector<double> sum(static_cast<size_t>(g.nx) * g.ny, 0.0);
  std::vector<int> count(sum.size(), 0);
  for (const Sounding &s : found) {
    const int i = std::clamp(static_cast<int>(std::lround((s.across - (g.xmin - 500000.0)) / g.dx)), 0, g.nx - 1);
    const size_t k = static_cast<size_t>(i) * g.ny + s.ping;
    sum[k] += -s.depth;
    count[k]++;
  }
  g.values.assign(sum.size(), kNoData);
  for (size_t k = 0; k < sum.size(); k++)
    if (count[k] > 0) g.values[k] = static_cast<float>(sum[k] / count[k]);
  return true;
}

// A grid file through the library's grid reader; its no-data nodes become
// the host's.
bool make_grd() {
  int mode = 0, nxy = 0, nx = 0, ny = 0, error = 0;
  char id[1024] = {};
  float nodata = 0.0f;
  double zmin = 0, zmax = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0, dx = 0, dy = 0;
  float *data = nullptr;
  if (qz_read_gmt_grd(0, host.grd.c_str(), &mode, id, &nodata, &nxy, &nx, &ny, &zmin, &zmax, &xmin, &xmax, &ymin, &ymax,
                      &dx, &dy, &data, &error) != QZ_SUCCESS ||
      data == nullptr || nx < 2 || ny < 2) {
    std::fprintf(stderr, "gs_host: cannot read the grid %s (error %d)\n", host.grd.c_str(), error);
    if (data != nullptr) qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&data), &error);
    return false;
  }
  Grid &g = host.grid;
  g.mode = mode;
  g.id = mode == 0 ? "GEOGRAPHIC" : id;
  g.nx = nx;
  g.ny = ny;
  g.xmin = xmin;
  g.ymin = ymin;
  g.dx = dx;
  g.dy = dy;
  g.values.assign(data, data + static_cast<size_t>(nx) * ny);
  for (float &v : g.values)
    if (v == nodata || !std::isfinite(v)) v = kNoData;
  qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&data), &error);
  std::printf("grd nx=%d ny=%d min=%.6f max=%.6f xmin=%.9f xmax=%.9f ymin=%.9f ymax=%.9f mode=%d\n", nx, ny, zmin, zmax,
              xmin, xmax, ymin, ymax, mode);
  return true;
}

// Binds view 0 to the drawing area and gives it the grid.
void bind_view(Widget w) {
  gridscope_reset(kView);
  gsc.app_context = host.app;
  gridscope_view &view = gridscope_views[kView];
  view.glwmda = w;
  view.dpy = XtDisplay(w);
  Dimension width = 0;
  Dimension height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  gridscope_data &d = view.data;
  d.width = width;
  d.height = height;
  d.active = 1;
  d.primary_shade_mode = host.shade_mode;
  d.display_mode = host.display_mode;
  if (host.contours) {
    d.grid_contour_mode = 1;
    d.contour_interval = host.contour_interval;
  }
  if (host.bounds) {
    d.primary_colortable_min = host.bounds_min;
    d.primary_colortable_max = host.bounds_max;
  }
  gridscope_reset_glx(kView);

  Grid &g = host.grid;
  if (host.nodata) std::fill(g.values.begin(), g.values.end(), kNoData);
  double lo = 0.0;
  double hi = 0.0;
  bool first = true;
  for (float v : g.values) {
    if (v == kNoData) continue;
    lo = first ? v : std::min(lo, static_cast<double>(v));
    hi = first ? v : std::max(hi, static_cast<double>(v));
    first = false;
  }
  if (g.mode == 1) {
    d.display_projection_mode = 1;
    gsc_copy_text(d.display_projection_id, g.id.c_str());
  }
  int error = 0;
  gridscope_setprimarygrid(0, kView, g.mode, g.id.c_str(), kNoData, g.nx, g.ny, lo, hi, g.xmin,
                           g.xmin + (g.nx - 1) * g.dx, g.ymin, g.ymin + (g.ny - 1) * g.dy, g.dx, g.dy, g.values.data(),
                           &error);
}

void request(int rez) {
  if (rez == GRIDSCOPE_REZ_LOW)
    gridscope_plotlow(kView);
  else if (rez == GRIDSCOPE_REZ_HIGH)
    gridscope_plothigh(kView);
  else
    gridscope_plotfull(kView);
}

void draw(Widget w) {
  if (bound()) {
    request(host.rez);
    return;
  }
  if (host.context == nullptr || !XtIsRealized(w)) return;
  Display *display = XtDisplay(w);
  gridscope_glx_makecurrent(display, XtWindow(w), host.context);
  glClearColor(host.clear[0], host.clear[1], host.clear[2], 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glFlush();
  gridscope_glx_swapbuffers(display, XtWindow(w));
  glFinish();
}

void dump(Widget w, int depth) {
  const host_support::RootGeometry g = host_support::root_geometry(w);
  std::printf("widget depth=%d name=%s class=%s managed=%d window=%lu geometry=%ux%u+%d+%d\n", depth, XtName(w),
              XtClass(w)->core_class.class_name, XtIsManaged(w) ? 1 : 0, static_cast<unsigned long>(g.xid), g.width,
              g.height, g.x, g.y);
  host_support::for_each_child(w, false, [&](Widget child) { dump(child, depth + 1); });
}

void ginit(Widget w, XtPointer, XtPointer) {
  if (bound()) {
    bind_view(w);
    return;
  }
  XtVaGetValues(w, GLwNvisualInfo, &host.visual, nullptr);
  host.context = gridscope_glx_createcontext(XtDisplay(w), host.visual, nullptr, True);
  if (host.context == nullptr) {
    std::fprintf(stderr, "gs_host: no GL context\n");
    std::exit(2);
  }
  gridscope_glx_makecurrent(XtDisplay(w), XtWindow(w), host.context);
  Dimension width = 0;
  Dimension height = 0;
  XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
  glViewport(0, 0, width, height);
}

long ms_since_ready() {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - host.ready_at).count());
}

// Reports every change of the view's last drawing resolution.
void watch(XtPointer, XtIntervalId *) {
  const gridscope_view &view = gridscope_views[kView];
  if (!host.coloured && view.color_progress >= view.data.primary_nxy - 1) {
    host.coloured = true;
    std::printf("coloured ms=%ld\n", ms_since_ready());
  }
  const int rez = view.lastdrawrez;
  if (rez != host.last_rez_seen) {
    host.last_rez_seen = rez;
    std::printf("drawn rez=%d ms=%ld\n", rez, ms_since_ready());
    std::fflush(stdout);
  }
  XtAppAddTimeOut(host.app, 10, watch, nullptr);
}

// ---------------------------------------------------------------- drawing-area input
// --mouse-mode N sets the mouse mode of every opened view; --watch-rez prints
// "drawn rez=<r> ms=<t>" (t from "ready") at every change of view 0's last
// drawing resolution in window mode; --report adds an "input instance=<i>"
// line of the view controls, drag state, picks, regions and areas and the
// pick notifies received; region and area notifies also print "outline
// instance=<i> kind=<3|4> ..." with the outline.

struct InputOptions {
  int mouse_mode = -1;
  bool watch_rez = false;
  int last_rez = -1;
  long notifies[GRIDSCOPE_NPICKNOTIFY + 1] = {};
};
InputOptions input_options;

// 1 when the option is one of these (its value consumed), 0 when not, -1 when bad.
int input_option(int argc, char **argv, int &i) {
  const std::string arg = argv[i];
  if (arg == "--watch-rez") {
    input_options.watch_rez = true;
    return 1;
  }
  if (arg != "--mouse-mode") return 0;
  if (i + 1 >= argc) return -1;
  return host_support::int_in_range(argv[++i], 0, 8, input_options.mouse_mode) ? 1 : -1;
}

void set_input_mode(size_t instance) {
  if (input_options.mouse_mode >= 0) set_gridscope_mouse_mode(instance, input_options.mouse_mode);
}

void note_notify(size_t instance, int kind) {
  if (kind >= 1 && kind <= GRIDSCOPE_NPICKNOTIFY) input_options.notifies[kind]++;
  const gridscope_data &d = gridscope_views[instance].data;
  if (kind == GRIDSCOPE_PICK_REGION) {
    const gridscope_regionpick &r = d.region;
    std::printf("outline instance=%zu kind=4 status=%d corners=%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g,%.9g size=%.9g,%.9g\n",
                instance, r.status, r.corner_points[0].xgrid, r.corner_points[0].ygrid, r.corner_points[1].xgrid,
                r.corner_points[1].ygrid, r.corner_points[2].xgrid, r.corner_points[2].ygrid,
                r.corner_points[3].xgrid, r.corner_points[3].ygrid, r.width, r.height);
  } else if (kind == GRIDSCOPE_PICK_AREA) {
    const gridscope_areapick &a = d.area;
    std::printf("outline instance=%zu kind=3 status=%d ends=%.9g,%.9g,%.9g,%.9g length=%.9g width=%.9g bearing=%.9g\n",
                instance, a.status, a.endpoints[0].xgrid, a.endpoints[0].ygrid, a.endpoints[1].xgrid,
                a.endpoints[1].ygrid, a.length, a.width, a.bearing);
  }
  std::fflush(stdout);
}

void report_input_views() {
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    const gridscope_view &view = gridscope_views[v];
    const gridscope_data &d = view.data;
    if (d.active == 0) continue;
    const gridscope_point *e = d.pick.endpoints;
    const gridscope_point *c = d.region.corner_points;
    const gridscope_point *a = d.area.endpoints;
    std::printf(
        "input instance=%zu mouse_mode=%d width=%d height=%d aspect_ratio=%.9g pan2d_x=%.9g pan2d_y=%.9g "
        "zoom2d=%.9g pan3d_x=%.9g pan3d_y=%.9g pan3d_z=%.9g eye_distance=%.9g exageration=%.9g "
        "modelazimuth3d=%.9g modelelevation3d=%.9g viewazimuth3d=%.9g viewelevation3d=%.9g "
        "illuminate_azimuth=%.9g illuminate_elevation=%.9g illuminate_magnitude=%.9g slope_magnitude=%.9g "
        "overlay_shade_magnitude=%.9g area_widthfactor=%.9g cursor=%d plot_events_allowed=%d held=%d,%d,%d "
        "press=%d,%d motion=%d,%d release=%d,%d "
        "lastdrawrez=%d pick_label_kind=%d npoints=%d pick=%.9g,%.9g,%.9g,%.9g region_status=%d "
        "region=%.9g,%.9g,%.9g,%.9g area_status=%d area=%.9g,%.9g,%.9g,%.9g area_bearing=%.9g "
        "bells=%ld notifies=%ld,%ld,%ld,%ld\n",
        v, d.mouse_mode, d.width, d.height, view.aspect_ratio, view.pan2d_x, view.pan2d_y, view.zoom2d, view.pan3d_x,
        view.pan3d_y, view.pan3d_z, view.eye_distance, d.exageration, d.modelazimuth3d, d.modelelevation3d,
        d.viewazimuth3d, d.viewelevation3d, d.illuminate_azimuth, d.illuminate_elevation, d.illuminate_magnitude,
        d.slope_magnitude, d.overlay_shade_magnitude, view.area_widthfactor, view.cursor, view.plot_events_allowed,
        view.button1_held, view.button2_held, view.button3_held, view.press_x, view.press_y,
        view.motion_x, view.motion_y, view.release_x, view.release_y, view.lastdrawrez, d.pick_label_kind, d.pick.npoints,
        e[0].xgrid, e[0].ygrid, e[1].xgrid, e[1].ygrid, d.region.status, c[0].xgrid, c[0].ygrid, c[3].xgrid,
        c[3].ygrid, d.area.status, a[0].xgrid, a[0].ygrid, a[1].xgrid, a[1].ygrid, d.area.bearing, gsc.bells,
        input_options.notifies[1], input_options.notifies[2], input_options.notifies[3], input_options.notifies[4]);
  }
  std::fflush(stdout);
}

void watch_input_rez(XtPointer, XtIntervalId *) {
  const int rez = gridscope_views[kView].lastdrawrez;
  if (host.ready_at != Clock::time_point{} && rez != input_options.last_rez) {
    input_options.last_rez = rez;
    std::printf("drawn rez=%d ms=%ld\n", rez,
                static_cast<long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - host.ready_at).count()));
    std::fflush(stdout);
  }
  XtAppAddTimeOut(host.app, 10, watch_input_rez, nullptr);
}

void start_input_watch() {
  if (input_options.watch_rez) XtAppAddTimeOut(host.app, 10, watch_input_rez, nullptr);
}

// ---------------------------------------------------------------- window mode

void print_pick(size_t instance, int kind) {
  note_notify(instance, kind);
  const gridscope_data &d = gridscope_views[instance].data;
  const int n = d.pick.npoints > 0 ? d.pick.npoints - 1 : 0;
  const gridscope_point &p = d.pick.endpoints[n];
  std::printf("pick instance=%zu kind=%d x=%.6f y=%.6f value=%.3f\n", instance, kind, p.xgrid, p.ygrid, p.zdata);
  std::fflush(stdout);
}
void pick_one(size_t instance) {
  print_pick(instance, 1);
}
void pick_two(size_t instance) {
  print_pick(instance, 2);
}
void pick_area(size_t instance) {
  print_pick(instance, 3);
}
void pick_region(size_t instance) {
  print_pick(instance, 4);
}

void sensitivity() {
  host.sensitivity_calls++;
  std::printf("sensitivity\n");
  std::fflush(stdout);
}

void action(Widget w, XtPointer client_data, XtPointer) {
  std::printf("action instance=%zu label=%s\n", static_cast<size_t>(reinterpret_cast<uintptr_t>(client_data)),
              XtName(w));
  std::fflush(stdout);
}

void colour_changed(size_t instance) {
  std::printf("colorchange instance=%zu clears=%ld\n", instance, gsc.colour_clears);
  std::fflush(stdout);
}

volatile std::sig_atomic_t dump_requested = 0;
volatile std::sig_atomic_t full_requested = 0;

void request_dump(int) {
  dump_requested = 1;
}

void request_full(int) {
  full_requested = 1;
}

void dismissed(size_t instance) {
  std::printf("dismissed instance=%zu\n", instance);
  std::fflush(stdout);
}

void dump_tree(Widget w, int depth) {
  const host_support::RootGeometry g = host_support::root_geometry(w);
  Widget parent = XtParent(w);
  std::string text;
  if (XtIsSubclass(w, xmTextFieldWidgetClass)) {
    char *value = XmTextFieldGetString(w);
    if (value != nullptr) text = value;
    XtFree(value);
  } else if (XtIsSubclass(w, xmScaleWidgetClass)) {
    int value = 0;
    XmScaleGetValue(w, &value);
    text = std::to_string(value);
  } else if (XtIsSubclass(w, xmLabelWidgetClass) || XtIsSubclass(w, xmLabelGadgetClass)) {
    text = host_support::label_text(w);
  }
  std::printf("widget depth=%d name=%s class=%s managed=%d window=%lu geometry=%ux%u+%d+%d parent=%s%s text=%s\n", depth,
              XtName(w), XtClass(w)->core_class.class_name, XtIsManaged(w) ? 1 : 0, static_cast<unsigned long>(g.xid),
              g.width, g.height, g.x, g.y, parent != nullptr ? XtName(parent) : "-", host_support::text_room(w, text).c_str(),
              text.c_str());
  host_support::for_each_child(w, true, [&](Widget child) { dump_tree(child, depth + 1); });
}

// ---------------------------------------------------------------- overlays

struct OverlayOptions {
  std::string sites;
  std::string vectors;
  int site_mode = 0;
  int vector_mode = 0;
  bool dump_lists = false;
};
OverlayOptions overlay;

// Takes an overlay option at argv[i] (and its value); false when arg is not
// one. bad is set for a missing or wrong value.
bool parse_overlay_option(int argc, char **argv, int &i, bool &bad) {
  const std::string arg = argv[i];
  if (arg == "--dump-lists") {
    overlay.dump_lists = true;
    return true;
  }
  if (arg != "--sites" && arg != "--vectors" && arg != "--site-mode" && arg != "--vector-mode") return false;
  if (i + 1 >= argc) {
    bad = true;
    return true;
  }
  const char *value = argv[++i];
  if (arg == "--sites") {
    overlay.sites = value;
  } else if (arg == "--vectors") {
    overlay.vectors = value;
  } else {
    const bool site = arg == "--site-mode";
    bad = !host_support::int_in_range(value, 0, site ? 2 : 1, site ? overlay.site_mode : overlay.vector_mode);
  }
  return true;
}

// Lines of a text file as written here, also when it was written on another
// system: without their line ends (LF, CR LF or a lone CR), the blanks after
// their last word and a leading byte-order mark.
std::vector<std::string> file_lines(const std::string &path) {
  std::vector<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "gs_host: cannot read %s\n", path.c_str());
    return lines;
  }
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end;
    if (at < text.size() && text[at] == '\r') ++at;
    if (at < text.size() && text[at] == '\n') ++at;
    line.erase(line.find_last_not_of(" \t") + 1);
    lines.push_back(line);
  }
  return lines;
}

// Sites, one a line: lon lat topo colour size name (the rest of the line).
void add_sites(size_t instance) {
  std::vector<double> lon, lat, topo;
  std::vector<int> colour, size;
  std::vector<char> names;
  for (const std::string &line : file_lines(overlay.sites)) {
    double x = 0, y = 0, z = 0;
    int c = 0, n = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%lf %lf %lf %d %d %n", &x, &y, &z, &c, &n, &used) < 5) continue;
    lon.push_back(x);
    lat.push_back(y);
    topo.push_back(z);
    colour.push_back(c);
    size.push_back(n);
    std::string name = line.substr(static_cast<size_t>(used));
    name.resize(GRIDSCOPE_TEXT_LENGTH, '\0');
    names.insert(names.end(), name.begin(), name.end());
  }
  int error = 0;
  const int status = gridscope_addsites(0, instance, static_cast<int>(lon.size()), lon.data(), lat.data(), topo.data(),
                                        colour.data(), size.data(), names.data(), &error);
  std::printf("sites added status=%d error=%d\n", status, error);
}

// Vectors: a line "name colour size datamin datamax" starts one, then a
// "lon lat z data" line per point.
void add_vectors(size_t instance) {
  struct Vector {
    std::string name;
    int colour = 0, size = 0;
    double min = 0, max = 0;
    std::vector<double> lon, lat, z, data;
  };
  std::vector<Vector> vectors;
  for (const std::string &line : file_lines(overlay.vectors)) {
    char name[256] = {};
    Vector v;
    double x = 0, y = 0, z = 0, d = 0;
    if (std::sscanf(line.c_str(), "%255s %d %d %lf %lf", name, &v.colour, &v.size, &v.min, &v.max) == 5) {
      v.name = name;
      vectors.push_back(v);
    } else if (!vectors.empty() && std::sscanf(line.c_str(), "%lf %lf %lf %lf", &x, &y, &z, &d) == 4) {
      Vector &last = vectors.back();
      last.lon.push_back(x);
      last.lat.push_back(y);
      last.z.push_back(z);
      last.data.push_back(d);
    }
  }
  for (const Vector &v : vectors) {
    int error = 0;
    const int status = gridscope_addvector(0, instance, static_cast<int>(v.lon.size()), v.lon.data(), v.lat.data(),
                                           v.z.data(), v.data.data(), v.colour, v.size, v.name.c_str(), v.min, v.max,
                                           &error);
    std::printf("vector added status=%d error=%d\n", status, error);
  }
}

void add_navs(size_t instance);

// After the views opened: overlays into the first open view, their modes
// and, with --dump-lists, the site list shown.
void add_overlays() {
  size_t instance = GRIDSCOPE_NVIEWS;
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS && instance == GRIDSCOPE_NVIEWS; v++)
    if (gridscope_views[v].data.active != 0) instance = v;
  if (instance == GRIDSCOPE_NVIEWS) return;
  if (!overlay.sites.empty()) add_sites(instance);
  if (!overlay.vectors.empty()) add_vectors(instance);
  add_navs(instance);
  int error = 0;
  if (overlay.site_mode == 1) gridscope_enableviewsites(0, instance, &error);
  if (overlay.site_mode == 2) gridscope_enableeditsites(0, instance, &error);
  if (overlay.vector_mode == 1) gridscope_enableviewvectors(0, instance, &error);
  if (overlay.dump_lists) do_gridscope_sitelistpopup(nullptr, nullptr, nullptr);
  std::fflush(stdout);
}

// "list site row=<position> text=<row>" for every row of the site list.
void dump_lists() {
  Widget list = gsc.list_widgets[0][5];
  if (list == nullptr) return;
  XmStringTable items = nullptr;
  int count = 0;
  XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  for (int k = 0; k < count; k++) {
    char *text = nullptr;
    if (XmStringGetLtoR(items[k], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text != nullptr)
      std::printf("list site row=%d text=%s\n", k + 1, text);
    XtFree(text);
  }
  std::fflush(stdout);
}

// "report sites ...", one "report site ..." a site, "report vectors ..."
// and one "report vector ..." a vector.
void report_overlays() {
  const gridscope_shared &s = gridscope_shared_record;
  std::printf("report sites mode=%d n=%d alloc=%d selected=%d\n", s.site_mode, s.nsite, s.nsite_alloc,
              s.site_selected);
  for (int i = 0; i < s.nsite; i++) {
    const gridscope_site &site = s.sites[i];
    std::printf("report site i=%d lon=%.6f lat=%.6f z=%.3f colour=%d size=%d name=%s\n", i, site.point.xlon,
                site.point.ylat, site.point.zdata, site.color, site.size, site.name);
  }
  std::printf("report vectors mode=%d n=%d alloc=%d\n", s.vector_mode, s.nvector, s.nvector_alloc);
  for (int i = 0; i < s.nvector; i++) {
    const gridscope_vector &v = s.vectors[i];
    std::printf("report vector i=%d npoints=%d datamin=%g datamax=%g colour=%d size=%d name=%s\n", i, v.npoints,
                v.datamin, v.datamax, v.color, v.size, v.name);
  }
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    const gridscope_data &d = gridscope_views[v].data;
    if (d.active != 0)
      std::printf("report overlays instance=%zu site_view_mode=%d vector_view_mode=%d\n", v, d.site_view_mode,
                  d.vector_view_mode);
  }
}

// ---------------------------------------------------------------- navigation tracks
//
// --nav FILE FORMAT (repeatable) adds one track per swath file from its
// survey records (time, position, heading, speed; the swath edges at the
// outermost valid beams' across-track distances), named "%4.4d:%4.4d" after
// the file's position and section 0; --navfile FILE adds tracks written as
// text: "> name colour size swathbounds decimation", then lines "time lon
// lat z heading speed portlon portlat stbdlon stbdlat". Each prints "nav
// added status=<s> error=<e> npoints=<n>". --nav-mode 1|2 switches view or
// adjustment picking on. The navigation pick notify prints "nav pick
// instance=<i> ...". --report adds "report navs/nav/navpoint/navpick/
// navprofile" lines.

struct NavOptions {
  std::vector<std::pair<std::string, int>> swath;
  std::vector<std::string> text;
  int mode = 0;
};
NavOptions nav_options;

// Takes a navigation option at argv[i]; 1 taken, -1 bad, 0 not one.
int parse_nav_option(int argc, char **argv, int &i) {
  const std::string arg = argv[i];
  if (arg == "--nav") {
    if (i + 2 >= argc) return -1;
    const std::string file = argv[++i];
    int format = 0;
    if (!host_support::int_in_range(argv[++i], 1, 100000, format)) return -1;
    nav_options.swath.emplace_back(file, format);
    return 1;
  }
  if (arg == "--navfile") {
    if (i + 1 >= argc) return -1;
    nav_options.text.emplace_back(argv[++i]);
    return 1;
  }
  if (arg == "--nav-mode") {
    if (i + 1 >= argc) return -1;
    return host_support::int_in_range(argv[++i], 0, 2, nav_options.mode) ? 1 : -1;
  }
  return 0;
}

struct HostTrack {
  std::string name;
  int colour = GRIDSCOPE_COLOR_BLUE;
  int size = 2;
  int swathbounds = 1;
  int decimation = 1;
  std::vector<double> time, lon, lat, z, heading, speed, portlon, portlat, stbdlon, stbdlat;
};

void add_track(size_t instance, const HostTrack &t) {
  int error = 0;
  const int status = gridscope_addnav(
      0, instance, static_cast<int>(t.time.size()), t.time.data(), t.lon.data(), t.lat.data(), t.z.data(),
      t.heading.data(), t.speed.data(), t.portlon.data(), t.portlat.data(), t.stbdlon.data(), t.stbdlat.data(),
      nullptr, nullptr, nullptr, t.colour, t.size, t.name.c_str(), 0, "", "", 0, t.swathbounds, 0, 0, 0,
      t.decimation, &error);
  std::printf("nav added status=%d error=%d npoints=%zu\n", status, error, t.time.size());
}

// One point a survey record of the file; edges from the outermost valid beams.
bool read_swath_track(const std::string &path, int format, HostTrack &t) {
  return host_support::for_each_survey_ping("gs_host", path, format, [&](const host_support::SurveyPing &p) {
    double port = 0.0;
    double stbd = 0.0;
    bool any = false;
    for (int b = 0; b < p.nbeams; b++) {
      if (!qz_beam_ok(p.flags[b]) || !std::isfinite(p.across[b])) continue;
      port = any ? std::min(port, p.across[b]) : p.across[b];
      stbd = any ? std::max(stbd, p.across[b]) : p.across[b];
      any = true;
    }
    double mtodeglon = 0.0;
    double mtodeglat = 0.0;
    qz_coor_scale(0, p.lat, &mtodeglon, &mtodeglat);
    // Across-track distances run to starboard, square to the heading.
    const double hx = std::sin(p.heading * M_PI / 180.0);
    const double hy = std::cos(p.heading * M_PI / 180.0);
    t.time.push_back(p.time_d);
    t.lon.push_back(p.lon);
    t.lat.push_back(p.lat);
    t.z.push_back(-p.sonardepth);
    t.heading.push_back(p.heading);
    t.speed.push_back(p.speed);
    t.portlon.push_back(p.lon + hy * port * mtodeglon);
    t.portlat.push_back(p.lat - hx * port * mtodeglat);
    t.stbdlon.push_back(p.lon + hy * stbd * mtodeglon);
    t.stbdlat.push_back(p.lat - hx * stbd * mtodeglat);
  });
}

std::vector<HostTrack> read_text_tracks(const std::string &path) {
  std::vector<HostTrack> tracks;
  for (const std::string &line : file_lines(path)) {
    if (!line.empty() && line[0] == '>') {
      HostTrack t;
      char name[1100] = {};
      if (std::sscanf(line.c_str() + 1, " %1099s %d %d %d %d", name, &t.colour, &t.size, &t.swathbounds,
                      &t.decimation) >= 1)
        t.name = name;
      tracks.push_back(t);
      continue;
    }
    double v[10];
    if (tracks.empty() || std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2],
                                      &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) != 10)
      continue;
    HostTrack &t = tracks.back();
    std::vector<double> *columns[10] = {&t.time,    &t.lon,     &t.lat,     &t.z,       &t.heading,
                                        &t.speed,   &t.portlon, &t.portlat, &t.stbdlon, &t.stbdlat};
    for (int k = 0; k < 10; k++) columns[k]->push_back(v[k]);
  }
  return tracks;
}

void nav_picked(size_t instance) {
  const gridscope_shared &s = gridscope_shared_record;
  std::printf("nav pick instance=%zu type=%d ends=%d:%d,%d:%d pair=%d,%d\n", instance, s.navpick.nselected,
              s.nav_selected[0], s.nav_point_selected[0], s.nav_selected[1], s.nav_point_selected[1],
              s.nav_selected_pair[0], s.nav_selected_pair[1]);
  std::fflush(stdout);
}

// After the views opened: tracks into the first open view, the notify of
// every open view, and the mode.
void add_navs(size_t instance) {
  int error = 0;
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++)
    if (gridscope_views[v].data.active != 0) gridscope_addpicknotify(0, v, GRIDSCOPE_PICK_NAV, nav_picked, &error);
  for (size_t f = 0; f < nav_options.swath.size(); f++) {
    HostTrack t;
    char name[32];
    std::snprintf(name, sizeof name, "%4.4d:%4.4d", static_cast<int>(f), 0);
    t.name = name;
    if (read_swath_track(nav_options.swath[f].first, nav_options.swath[f].second, t)) add_track(instance, t);
  }
  for (const std::string &path : nav_options.text)
    for (const HostTrack &t : read_text_tracks(path)) add_track(instance, t);
  if (host.report && (!nav_options.swath.empty() || !nav_options.text.empty())) {
    do_gridscope_navlistpopup(nullptr, nullptr, nullptr);
    // Clear of the view's drawing area, which the pointer tests use.
    if (gsc.list_shell[2] != nullptr) XtVaSetValues(gsc.list_shell[2], XmNx, 900, XmNy, 900, nullptr);
  }
  if (nav_options.mode == 1) gridscope_enableviewnavs(0, instance, &error);
  if (nav_options.mode == 2) gridscope_enableadjustnavs(0, instance, &error);
}

void report_navs() {
  const gridscope_shared &s = gridscope_shared_record;
  std::printf("report navs mode=%d n=%d alloc=%d selected=%d:%d,%d:%d pair=%d,%d picktype=%d\n", s.nav_mode, s.nnav,
              s.nnav_alloc, s.nav_selected[0], s.nav_point_selected[0], s.nav_selected[1], s.nav_point_selected[1],
              s.nav_selected_pair[0], s.nav_selected_pair[1], s.navpick.nselected);
  for (int i = 0; i < s.nnav; i++) {
    const gridscope_nav &nav = s.navs[i];
    std::printf("report nav i=%d npoints=%d nselected=%d colour=%d size=%d swathbounds=%d decimation=%d name=%s\n", i,
                nav.npoints, nav.nselected, nav.color, nav.size, nav.swathbounds, nav.decimation, nav.name);
    for (int p = 0; p < nav.npoints; p++) {
      const gridscope_navpoint &q = nav.navpts[p];
      std::printf(
          "report navpoint nav=%d i=%d time=%.3f lon=%.7f lat=%.7f z=%.3f heading=%.3f speed=%.3f selected=%d "
          "port=%.7f/%.7f stbd=%.7f/%.7f\n",
          i, p, q.time_d, q.point.xlon, q.point.ylat, q.point.zdata, q.heading, q.speed, q.selected,
          q.pointport.xlon, q.pointport.ylat, q.pointstbd.xlon, q.pointstbd.ylat);
    }
  }
  Widget list = gsc.list_widgets[2][5];
  XmStringTable items = nullptr;
  int count = 0;
  if (list != nullptr) XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
  for (int k = 0; k < count; k++) {
    char *text = nullptr;
    if (XmStringGetLtoR(items[k], const_cast<char *>(XmFONTLIST_DEFAULT_TAG), &text) && text != nullptr)
      std::printf("report navlist row=%d text=%s\n", k + 1, text);
    XtFree(text);
  }
  for (int m = 0; m < 8 && s.navpick.nselected != 0; m++) {
    const gridscope_pointw &p = s.navpick.marker_points[m];
    std::printf("report navpick marker=%d x=%.4f y=%.4f\n", m, p.xdisplay[0], p.ydisplay[0]);
  }
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    const gridscope_data &d = gridscope_views[v].data;
    if (d.active == 0) continue;
    std::printf("report navprofile instance=%zu source=%d npoints=%d length=%.3f nav_view_mode=%d navdrape=%d\n", v,
                d.profile.source, d.profile.npoints, d.profile.length, d.nav_view_mode, d.navdrape_view_mode);
    for (int k = 0; d.profile.source == 3 && k < d.profile.npoints; k++)
      std::printf("report navprofilepoint k=%d boundary=%d distance=%.3f bearing=%.3f\n", k,
                  d.profile.points[k].boundary, d.profile.points[k].distance, d.profile.points[k].bearing);
  }
}

void report_views() {
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    const gridscope_view &view = gridscope_views[v];
    const gridscope_data &d = view.data;
    if (d.active == 0) continue;
    std::printf(
        "report instance=%zu display_mode=%d mouse_mode=%d grid_mode=%d shade=%d colortable=%d "
        "bounds=%.3f/%.3f contour_interval=%g width=%d height=%d lorez=%d hirez=%d lastdrawrez=%d "
        "picks=%d actions=%d sensitivity_calls=%d nviews=%d",
        v, d.display_mode, d.mouse_mode, d.grid_mode, d.primary_shade_mode, d.primary_colortable,
        d.primary_colortable_min, d.primary_colortable_max, d.contour_interval, d.width, d.height, d.lorez_dimension,
        d.hirez_dimension, view.lastdrawrez, d.pick.npoints, view.action_count, host.sensitivity_calls, gsc.nviews);
    std::printf(
        " exageration=%g zoom2d=%g pan2d=%g/%g pan3d=%g/%g/%g eye=%g angles=%g/%g/%g/%g illum=%g/%g/%g "
        "slope_bounds=%g/%g histograms=%d/%d/%d projection=%d:%s clears=%ld swaps=%ld colortables=%d/%d "
        "grid_mode=%d\n",
        d.exageration, view.zoom2d, view.pan2d_x, view.pan2d_y, view.pan3d_x, view.pan3d_y, view.pan3d_z,
        view.eye_distance, d.modelelevation3d, d.modelazimuth3d, d.viewelevation3d, d.viewazimuth3d,
        d.illuminate_magnitude, d.illuminate_azimuth, d.illuminate_elevation, d.slope_colortable_min,
        d.slope_colortable_max, d.primary_histogram, d.primaryslope_histogram, d.secondary_histogram,
        d.display_projection_mode, d.display_projection_id, gsc.colour_clears, gsc.swaps, d.primary_colortable,
        d.slope_colortable, d.grid_mode);
  }
  report_overlays();
  report_navs();
  std::fflush(stdout);
}

// ---------------------------------------------------------------- routes
//
// --routes FILE adds the routes of a route file of the 3-D view's format
// ("## ROUTENAME", "## ROUTESIZE", "## ROUTECOLOR", "## ROUTEEDITMODE",
// "> ## STARTROUTE", point lines "lon lat topo waypoint", a closing ">") to
// the first view and prints "route added status=<s> error=<e> iroute=<i>
// npoints=<n>" for each; --route-mode 0..3 sets the route mode (off, view,
// edit, view ties). Every view's route pick notify prints "route pick
// instance=<i> route=<r> point=<p>". --report adds "report routes ...",
// per route "report route ...", "report routepoint ..." per waypoint and
// "report getroute ..." (the route read back resampled), and "report
// routeprofile ..." for a view whose profile comes from a route.

struct RouteHostOptions {
  std::string file;
  int mode = 0;
};
RouteHostOptions route_host;

// Takes a route option at argv[i] (and its value); false when arg is not one.
bool parse_route_option(int argc, char **argv, int &i, bool &bad) {
  const std::string arg = argv[i];
  if (arg != "--routes" && arg != "--route-mode") return false;
  if (i + 1 >= argc) {
    bad = true;
    return true;
  }
  const char *value = argv[++i];
  if (arg == "--routes") {
    route_host.file = value;
  } else {
    bad = !host_support::int_in_range(value, 0, 3, route_host.mode);
  }
  return true;
}

void route_picked(size_t instance) {
  const gridscope_shared &s = gridscope_shared_record;
  std::printf("route pick instance=%zu route=%d point=%d\n", instance, s.route_selected, s.route_point_selected);
  std::fflush(stdout);
}

struct FileRoute {
  std::string name;
  int size = 1, colour = 0, editmode = 1;
  std::vector<double> lon, lat;
  std::vector<int> waypoint;
};

// The routes of a route file; points outside "> ## STARTROUTE" ... ">" and
// lines that do not scan are skipped.
std::vector<FileRoute> read_route_file(const std::string &path) {
  std::vector<FileRoute> routes;
  FileRoute current;
  bool inside = false;
  // The rest of line after the words of key; a tab may stand for a blank,
  // and blanks may repeat between the words. Null when line does not start
  // with them.
  const auto after_words = [](const std::string &line, const char *key) -> const char * {
    const char *p = line.c_str();
    for (; *key != '\0'; ++key) {
      if (*key != ' ') {
        if (*p++ != *key) return nullptr;
        continue;
      }
      if (*p != ' ' && *p != '\t') return nullptr;
      ++p;
      if (key[1] != '\0')
        while (*p == ' ' || *p == '\t') ++p;
    }
    return p;
  };
  const auto value_after = [&](const std::string &line, const char *key, int &out) {
    const char *text = after_words(line, key);
    if (text == nullptr) return false;
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (end == text || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<int>(v);
    return true;
  };
  for (const std::string &line : file_lines(path)) {
    int ignored = 0;
    if (const char *name = after_words(line, "## ROUTENAME "); name != nullptr) {
      current.name = name;
    } else if (value_after(line, "## ROUTESIZE ", current.size) ||
               value_after(line, "## ROUTECOLOR ", current.colour) ||
               value_after(line, "## ROUTEEDITMODE ", current.editmode) ||
               value_after(line, "## ROUTEPOINTS ", ignored)) {
      // the point count is the lines that follow, whatever the header says
    } else if (after_words(line, "> ## STARTROUTE") != nullptr) {
      inside = true;
      current.lon.clear();
      current.lat.clear();
      current.waypoint.clear();
    } else if (inside && line.compare(0, 1, ">") == 0) {
      routes.push_back(current);
      current = FileRoute{};
      inside = false;
    } else if (inside) {
      double x = 0, y = 0, z = 0;
      int w = 0;
      if (std::sscanf(line.c_str(), "%lf %lf %lf %d", &x, &y, &z, &w) != 4) continue;
      current.lon.push_back(x);
      current.lat.push_back(y);
      current.waypoint.push_back(w);
    }
  }
  return routes;
}

// After the views opened: the route notify of every view, the routes into
// the first open view, the route mode.
void add_routes() {
  size_t instance = GRIDSCOPE_NVIEWS;
  int error = 0;
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    if (gridscope_views[v].data.active == 0) continue;
    if (instance == GRIDSCOPE_NVIEWS) instance = v;
    gridscope_addpicknotify(0, v, GRIDSCOPE_PICK_ROUTE, route_picked, &error);
  }
  if (instance == GRIDSCOPE_NVIEWS) return;
  if (!route_host.file.empty()) {
    for (FileRoute &r : read_route_file(route_host.file)) {
      int iroute = -1;
      error = 0;
      const int status = gridscope_addroute(0, instance, static_cast<int>(r.lon.size()), r.lon.data(), r.lat.data(),
                                            r.waypoint.data(), r.colour, r.size, r.editmode, r.name.c_str(), &iroute,
                                            &error);
      const gridscope_shared &s = gridscope_shared_record;
      const int n = iroute >= 0 && iroute < s.nroute ? s.routes[iroute].npoints : 0;
      std::printf("route added status=%d error=%d iroute=%d npoints=%d\n", status, error, iroute, n);
    }
  }
  if (route_host.mode == 1) gridscope_enableviewroutes(0, instance, &error);
  if (route_host.mode == 2) gridscope_enableeditroutes(0, instance, &error);
  if (route_host.mode == 3) gridscope_enableviewties(0, instance, &error);
  std::fflush(stdout);
}

void report_routes() {
  const gridscope_shared &s = gridscope_shared_record;
  std::printf("report routes mode=%d n=%d alloc=%d selected=%d point=%d\n", s.route_mode, s.nroute, s.nroute_alloc,
              s.route_selected, s.route_point_selected);
  for (int i = 0; i < s.nroute; i++) {
    const gridscope_route &r = s.routes[i];
    std::printf("report route i=%d npoints=%d nroutepoint=%d colour=%d size=%d editmode=%d lateral=%.3f topo=%.3f "
                "name=%.1023s\n",
                i, r.npoints, r.nroutepoint, r.color, r.size, r.editmode, r.distancelateral, r.distancetopo, r.name);
    for (int k = 0; k < r.npoints; k++) {
      const gridscope_pointw &p = r.points[k];
      std::printf("report routepoint i=%d k=%d type=%d lon=%.6f lat=%.6f z=%.3f x=%.9g y=%.9g nls=%d\n", i, k,
                  r.waypoint[k], p.xlon, p.ylat, p.zdata, p.xgrid[kView], p.ygrid[kView],
                  k < r.npoints - 1 ? r.segments[k].nls : 0);
    }
    int error = 0;
    int npoint = 0;
    int nint = 0;
    gridscope_getroutepointcount(0, kView, i, &npoint, &nint, &error);
    double *lon = nullptr, *lat = nullptr, *topo = nullptr, *bearing = nullptr, *dl = nullptr, *dt = nullptr,
           *slope = nullptr;
    int *type = nullptr;
    int n = 0, colour = 0, size = 0;
    char name[GRIDSCOPE_TEXT_LENGTH] = {};
    if (gridscope_allocroutearrays(0, npoint + nint, &lon, &lat, &type, &topo, &bearing, &dl, &dt, &slope, &error) ==
            QZ_SUCCESS &&
        gridscope_getroute(0, kView, i, &n, lon, lat, type, topo, bearing, dl, dt, slope, &colour, &size, name,
                           &error) == QZ_SUCCESS) {
      std::string types;
      for (int k = 0; k < n; k++) types += (k > 0 ? "," : "") + std::to_string(type[k]);
      std::printf("report getroute i=%d n=%d types=%s lon=%.6f,%.6f bearing=%.3f lateral=%.3f topo=%.3f\n", i, n,
                  types.c_str(), n > 0 ? lon[0] : 0.0, n > 0 ? lon[n - 1] : 0.0, n > 0 ? bearing[0] : 0.0,
                  n > 0 ? dl[n - 1] : 0.0, n > 0 ? dt[n - 1] : 0.0);
    }
    gridscope_freeroutearrays(0, &lon, &lat, &type, &topo, &bearing, &dl, &dt, &slope, &error);
  }
  for (size_t v = 0; v < GRIDSCOPE_NVIEWS; v++) {
    const gridscope_data &d = gridscope_views[v].data;
    if (d.active == 0) continue;
    std::printf("report routeview instance=%zu route_view_mode=%d pick_label_kind=%d\n", v, d.route_view_mode,
                d.pick_label_kind);
    if (d.profile.source != 2) continue;
    std::string boundaries;
    for (int u = 0; u < d.profile.npoints; u++)
      if (d.profile.points[u].boundary == 1) boundaries += (boundaries.empty() ? "" : ",") + std::to_string(u);
    std::printf("report routeprofile instance=%zu npoints=%d length=%.3f boundaries=%s\n", v, d.profile.npoints,
                d.profile.length, boundaries.c_str());
  }
  std::fflush(stdout);
}

void run_scenario(XtPointer, XtIntervalId *);

void dump_all() {
  for (const gridscope_view &view : gridscope_views)
    if (view.init == 2 && view.topLevelShell != nullptr) dump_tree(view.topLevelShell, 0);
  for (Widget shell : gsc.list_shell)
    if (shell != nullptr) dump_tree(shell, 0);
}

// ---------------------------------------------------------------- picks and profile
//
// --tilted NX NY: a tilted plane in UTM zone 31N (grid and display share
// EPSG:32631), nodes 100 m apart from (500000, 5500000), value
// -1000 + 0.02 dx + 0.01 dy metres. --pick X,Y (repeatable) presses and
// releases the left button at pixel X,Y of view 0 (y counted up from the
// bottom) after the first drawing; --pick X,Y,X2,Y2 presses at X,Y, drags to
// and releases at X2,Y2 and then extracts the pick's profile, as the view
// core does. Before each pick it prints "findpoint x=.. y=.. found=.. xgrid=..
// ygrid=.. zdata=.."; after it "pickrecord ..." with the pick, its markers
// and draped line, the bells so far and the view's projection and window,
// and the profile as read through gridscope_getprofile ("profile ..." and
// one "profilepoint ..." per point). --profile L/D:Z:B,... fills the profile
// record as an overlay profile of length L would (source "Route"),
// --profile-window opens the profile dialog through its toggle and
// --profile-width N then moves its width scale to N. After all
// this, the widget dump when asked and "picked".
struct PickRequest {
  int x = 0, y = 0, x2 = 0, y2 = 0;
  bool two = false;
};

struct PickHost {
  std::vector<PickRequest> picks;
  std::string profile;
  bool profile_window = false;
  int profile_width = 0;
  bool wanted() const { return !picks.empty() || !profile.empty() || profile_window; }
};

PickHost pick_host;

void make_tilted(int nx, int ny) {
  Grid &g = host.grid;
  g.mode = 1;
  g.id = "EPSG:32631";
  g.nx = nx;
  g.ny = ny;
  g.xmin = 500000.0;
  g.ymin = 5500000.0;
  g.dx = g.dy = 100.0;
  g.values.resize(static_cast<size_t>(nx) * ny);
  for (int i = 0; i < nx; i++)
    for (int j = 0; j < ny; j++)
      g.values[static_cast<size_t>(i) * ny + j] = static_cast<float>(-1000.0 + 0.02 * i * g.dx + 0.01 * j * g.dy);
}

// 1 when the option is one of these (i moved past its values), 0 when not,
// -1 when its values are wrong.
int parse_pick_option(const std::string &arg, int &i, int argc, char **argv) {
  if (arg == "--profile-window") {
    pick_host.profile_window = true;
    return 1;
  }
  if (arg != "--tilted" && arg != "--pick" && arg != "--profile" && arg != "--profile-width") return 0;
  if (i + 1 >= argc) return -1;
  const char *value = argv[++i];
  if (arg == "--tilted") {
    if (i + 1 >= argc) return -1;
    const int nx = std::atoi(value);
    const int ny = std::atoi(argv[++i]);
    if (nx < 2 || ny < 2 || nx > 2000 || ny > 2000) return -1;
    make_tilted(nx, ny);
  } else if (arg == "--pick") {
    PickRequest p;
    const int n = std::sscanf(value, "%d,%d,%d,%d", &p.x, &p.y, &p.x2, &p.y2);
    if (n != 2 && n != 4) return -1;
    p.two = n == 4;
    pick_host.picks.push_back(p);
  } else if (arg == "--profile-width") {
    pick_host.profile_width = std::atoi(value);
    if (pick_host.profile_width < 1 || pick_host.profile_width > 5) return -1;
  } else {
    pick_host.profile = value;
  }
  return 1;
}

void fill_profile(size_t instance) {
  gridscope_profile &profile = gridscope_views[instance].data.profile;
  const std::string &spec = pick_host.profile;
  const size_t slash = spec.find('/');
  if (slash == std::string::npos) return;
  std::vector<gridscope_profilepoint> points;
  size_t at = slash + 1;
  while (at < spec.size()) {
    gridscope_profilepoint p{};
    if (std::sscanf(spec.c_str() + at, "%lf:%lf:%d", &p.distance, &p.zdata, &p.boundary) != 3) break;
    points.push_back(p);
    const size_t comma = spec.find(',', at);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  int error = 0;
  if (points.empty() ||
      gridscope_allocprofilepoints(0, static_cast<int>(points.size()), &profile.points, &error) != QZ_SUCCESS)
    return;
  std::copy(points.begin(), points.end(), profile.points);
  profile.npoints = profile.npoints_alloc = static_cast<int>(points.size());
  profile.source = 2;
  gsc_copy_text(profile.source_name, "Route");
  profile.length = std::strtod(spec.c_str(), nullptr);
  profile.zmin = profile.zmax = points[0].zdata;
  for (const gridscope_profilepoint &p : points) {
    profile.zmin = std::min(profile.zmin, p.zdata);
    profile.zmax = std::max(profile.zmax, p.zdata);
  }
}

void print_point(const char *name, const gridscope_point &p) {
  std::printf(" %s=%.6f/%.6f/%.9f/%.9f/%.6f/%.9f/%.9f/%.9f", name, p.xgrid, p.ygrid, p.xlon, p.ylat, p.zdata, p.xdisplay,
              p.ydisplay, p.zdisplay);
}

void print_pick_record(size_t instance) {
  const gridscope_view &view = gridscope_views[instance];
  const gridscope_data &d = view.data;
  std::printf("pickrecord instance=%zu picks=%d kind=%d range=%.6f bearing=%.6f segment=%d arms=%d/%d/%d/%d bells=%ld",
              instance, d.pick.npoints, d.pick_label_kind, d.pick.range, d.pick.bearing, d.pick.segment.nls,
              d.pick.marker_segments[0].nls, d.pick.marker_segments[1].nls, d.pick.marker_segments[2].nls,
              d.pick.marker_segments[3].nls, gsc.bells);
  print_point("p0", d.pick.endpoints[0]);
  print_point("p1", d.pick.endpoints[1]);
  std::printf(
      " width=%d height=%d scale=%.12g origin=%.6f/%.6f/%.6f window=%.9g/%.9g/%.9g/%.9g aspect=%.9g zoom2d=%.9g "
      "pan2d=%.9g/%.9g pan3d=%.9g/%.9g/%.9g eye=%.9g angles=%.9g/%.9g/%.9g/%.9g exageration=%.9g display=%d/%d "
      "viewbounds=%d/%d/%d/%d\n",
      d.width, d.height, view.scale, view.xorigin, view.yorigin, view.zorigin, view.left, view.right, view.bottom,
      view.top, view.aspect_ratio, view.zoom2d, view.pan2d_x, view.pan2d_y, view.pan3d_x, view.pan3d_y, view.pan3d_z,
      view.eye_distance, d.viewelevation3d, d.viewazimuth3d, d.modelelevation3d, d.modelazimuth3d, d.exageration,
      d.display_mode, d.display_projection_mode, d.viewbounds[0], d.viewbounds[1], d.viewbounds[2], d.viewbounds[3]);
}

// The profile as a host reads it through the exported functions.
void print_profile(size_t instance) {
  int error = 0;
  int n = 0;
  gridscope_getprofilecount(0, instance, &n, &error);
  double *distance = nullptr, *zdata = nullptr, *xlon = nullptr, *ylat = nullptr, *over = nullptr, *bearing = nullptr,
         *slope = nullptr;
  int *boundary = nullptr;
  gridscope_allocprofilearrays(0, n, &distance, &zdata, &boundary, &xlon, &ylat, &over, &bearing, &slope, &error);
  char name[GRIDSCOPE_TEXT_LENGTH] = "";
  double length = 0.0, zmin = 0.0, zmax = 0.0;
  const int status = gridscope_getprofile(0, instance, name, &length, &zmin, &zmax, &n, distance, zdata, boundary,
                                          xlon, ylat, over, bearing, slope, &error);
  std::printf("profile instance=%zu status=%d npoints=%d source=%s length=%.6f zmin=%.6f zmax=%.6f\n", instance, status,
              n, name, length, zmin, zmax);
  const gridscope_profile &profile = gridscope_views[instance].data.profile;
  for (int k = 0; status == QZ_SUCCESS && k < n; k++)
    std::printf("profilepoint k=%d boundary=%d xgrid=%.6f ygrid=%.6f zdata=%.6f distance=%.6f over=%.6f slope=%.9f "
                "bearing=%.6f\n",
                k, boundary[k], profile.points[k].xgrid, profile.points[k].ygrid, zdata[k], distance[k], over[k],
                slope[k], bearing[k]);
  gridscope_freeprofilearrays(0, &distance, &zdata, &boundary, &xlon, &ylat, &over, &bearing, &slope, &error);
}

void picks_done(XtPointer, XtIntervalId *) {
  // The profile area has been mapped meanwhile: draw it again for the capture.
  gridscope_plotprofile(kView);
  XSync(XtDisplay(host.shell), False);
  if (host.dump_widgets) dump_all();
  std::printf("picked\n");
  std::fflush(stdout);
}

void run_picks(XtPointer, XtIntervalId *) {
  for (const PickRequest &p : pick_host.picks) {
    int found = 0;
    double g[8] = {};
    gridscope_findpoint(kView, p.x, p.y, &found, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6], &g[7]);
    std::printf("findpoint x=%d y=%d found=%d xgrid=%.6f ygrid=%.6f zdata=%.6f\n", p.x, p.y, found, g[0], g[1], g[4]);
    gridscope_pick(kView, 1, p.x, p.y);
    if (p.two) {
      gridscope_pick(kView, 2, p.x2, p.y2);
      gridscope_pick(kView, 3, p.x2, p.y2);
      if (gridscope_views[kView].data.pick_label_kind == 2) gridscope_extract_pick_profile(kView);
    } else {
      gridscope_pick(kView, 3, p.x, p.y);
    }
    gridscope_plotlowhigh(kView);
    print_pick_record(kView);
    print_profile(kView);
  }
  if (!pick_host.profile.empty()) fill_profile(kView);
  if (pick_host.profile_window) {
    Widget toggle = gridscope_views[kView].w("gridscope_toggleButton_profile");
    if (toggle != nullptr) XmToggleButtonSetState(toggle, True, True);
  }
  Widget width_scale = gridscope_views[kView].w("gridscope_scale_profile_width");
  if (pick_host.profile_width > 0 && width_scale != nullptr) {
    XmScaleSetValue(width_scale, pick_host.profile_width);
    XmScaleCallbackStruct moved = {};
    moved.reason = XmCR_VALUE_CHANGED;
    moved.value = pick_host.profile_width;
    XtCallCallbacks(width_scale, XmNvalueChangedCallback, &moved);
  }
  std::fflush(stdout);
  XtAppAddTimeOut(host.app, 400, picks_done, nullptr);
}

void redump(XtPointer, XtIntervalId *) {
  XSync(XtDisplay(host.shell), False);
  dump_all();
  if (overlay.dump_lists) dump_lists();
  if (host.report) report_views();
  if (host.report) report_input_views();
  if (host.report) report_routes();
  std::printf("redumped\n");
  std::fflush(stdout);
}

void quit(XtPointer, XtIntervalId *);

void poll_dump(XtPointer, XtIntervalId *) {
  if (dump_requested != 0) {
    dump_requested = 0;
    redump(nullptr, nullptr);
  }
  if (full_requested != 0) {
    // A full drawing that input may cut short; its end is reported.
    full_requested = 0;
    const long swaps = gsc.swaps;
    std::printf("full started\n");
    std::fflush(stdout);
    const auto start = Clock::now();
    gridscope_plotfull(kView);
    std::printf("full ended swaps=%ld active=%d ms=%ld\n", gsc.swaps - swaps, gridscope_views[kView].data.active,
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count()));
    std::fflush(stdout);
    // Saves a test that closed the view the wait for --exit-after.
    if (host.quit_when_closed && gridscope_views[kView].data.active == 0) quit(nullptr, nullptr);
  }
  XtAppAddTimeOut(host.app, 30, poll_dump, nullptr);
}

void window_ready(XtPointer, XtIntervalId *) {
  // Ready once the first view has drawn its first frame.
  if (gridscope_views[kView].lastdrawrez == 0 && gridscope_views[kView].data.active != 0) {
    XtAppAddTimeOut(host.app, 20, window_ready, nullptr);
    return;
  }
  XSync(XtDisplay(host.shell), False);
  if (host.dump_widgets) dump_all();
  if (overlay.dump_lists) dump_lists();
  std::printf("ready\n");
  std::fflush(stdout);
  host.ready_at = Clock::now();
  XtAppAddTimeOut(host.app, static_cast<unsigned long>(host.exit_after), quit, nullptr);
  if (!host.scenario.empty()) XtAppAddTimeOut(host.app, 50, run_scenario, nullptr);
  if (pick_host.wanted()) XtAppAddTimeOut(host.app, 20, run_picks, nullptr);
  for (long ms : host.redumps) XtAppAddTimeOut(host.app, static_cast<unsigned long>(ms), redump, nullptr);
  XtAppAddTimeOut(host.app, 30, poll_dump, nullptr);
}

void open_views() {
  int error = 0;
  gridscope_startup(0, host.shell, host.app, &error);
  Grid &g = host.grid;
  if (host.nodata) std::fill(g.values.begin(), g.values.end(), kNoData);
  double lo = 0.0;
  double hi = 0.0;
  bool first = true;
  for (float v : g.values) {
    if (v == kNoData) continue;
    lo = first ? v : std::min(lo, static_cast<double>(v));
    hi = first ? v : std::max(hi, static_cast<double>(v));
    first = false;
  }
  for (int n = 0; n < host.views; n++) {
    size_t instance = 0;
    if (gridscope_init(0, &instance, &error) != QZ_SUCCESS) {
      std::printf("open failed instance=%zu\n", instance);
      std::fflush(stdout);
      continue;
    }
    char title[64];
    std::snprintf(title, sizeof title, "gs_host view %zu", instance);
    gridscope_setwindowparms(0, instance, dismissed, title, 0, 0, host.width, host.height, 100, 500, 5, 1, &error);
    const char *projection = g.mode == 1 ? g.id.c_str() : "GEOGRAPHIC";
    gridscope_setviewcontrols(0, instance, host.display_mode, 0, 0, 0, 0, 0, host.shade_mode, 0, 0,
                              host.contours ? 1 : 0, 0, 0, 0, 0, 0, host.exageration, 90.0, 0.0, host.view_elevation,
                              0.0, 2.0, 5.0, 90.0, 1.0, 1.0, 0.0, 0, host.contours ? host.contour_interval : 100.0,
                              g.mode == 1 ? 1 : 0, projection, &error);
    if (!g.values.empty())
      gridscope_setprimarygrid(0, instance, g.mode, g.id.c_str(), kNoData, g.nx, g.ny, lo, hi, g.xmin,
                               g.xmin + (g.nx - 1) * g.dx, g.ymin, g.ymin + (g.ny - 1) * g.dy, g.dx, g.dy,
                               g.values.data(), &error);
    if (host.bounds)
      gridscope_setprimarycolortable(0, instance, host.colortable, 0, host.bounds_min, host.bounds_max, &error);
    else
      gridscope_setprimarycolortable(0, instance, host.colortable, 0, 0.0, 0.0, &error);
    gridscope_addpicknotify(0, instance, 1, pick_one, &error);
    gridscope_addpicknotify(0, instance, 2, pick_two, &error);
    gridscope_addpicknotify(0, instance, 3, pick_area, &error);
    gridscope_addpicknotify(0, instance, 4, pick_region, &error);
    gridscope_open(0, instance, &error);
    gridscope_setsensitivitynotify(0, instance, sensitivity, &error);
    gridscope_setcolorchangenotify(0, instance, colour_changed, &error);
    set_input_mode(instance);
    for (const auto &[label, mask] : host.actions) {
      if (gridscope_addaction(0, instance, action, label.c_str(), mask, &error) != QZ_SUCCESS)
        std::printf("action refused instance=%zu label=%s\n", instance, label.c_str());
    }
  }
  std::fflush(stdout);
  add_overlays();
  add_routes();
  start_input_watch();
  XtAppAddTimeOut(host.app, 20, window_ready, nullptr);
}

void quit(XtPointer, XtIntervalId *);

void inner(XtPointer, XtIntervalId *) {
  host.inner_inside = gridscope_views[kView].plot_nesting > 0 ? 1 : 0;
  if (host.scenario == "nested") {
    gridscope_plotlow(kView);
  } else if (host.window) {
    int error = 0;
    gridscope_destroy(0, kView, 1, &error);
  } else {
    gsc_release_view(kView);
  }
}

void run_scenario(XtPointer, XtIntervalId *) {
  host.swaps_before = gsc.swaps;
  host.done_before = gsc.done_messages;
  // Due at once: the first event check of the drawing runs it.
  XtAppAddTimeOut(host.app, 1, inner, nullptr);
  gridscope_plotfull(kView);
  std::printf("scenario inner=%d swaps=%ld done=%ld lastdrawrez=%d\n", host.inner_inside, gsc.swaps - host.swaps_before,
              gsc.done_messages - host.done_before, gridscope_views[kView].lastdrawrez);
  std::fflush(stdout);
  XtAppAddTimeOut(host.app, 200, quit, nullptr);
}

void expose(Widget w, XtPointer, XtPointer) {
  draw(w);
  if (!host.reported) {
    host.reported = true;
    XSync(XtDisplay(w), False);
    dump(host.shell, 0);
    std::printf("ready\n");
    std::fflush(stdout);
    host.ready_at = Clock::now();
    if (host.background) {
      host.last_rez_seen = gridscope_views[kView].lastdrawrez;
      do_gridscope_settimer();
      XtAppAddTimeOut(host.app, 10, watch, nullptr);
    }
    if (!host.scenario.empty()) XtAppAddTimeOut(host.app, 50, run_scenario, nullptr);
  }
}

void quit(XtPointer, XtIntervalId *) {
  if (host.window) {
    if (host.report) report_views();
    if (host.report) report_input_views();
    if (host.report) report_routes();
    int error = 0;
    gridscope_quit(0, &error);
    std::exit(0);
  }
  if (bound()) {
    gsc_release_view(kView);
    std::exit(0);
  }
  if (host.context != nullptr) {
    gridscope_glx_makecurrent(XtDisplay(host.glarea), None, nullptr);
    gridscope_glx_destroycontext(XtDisplay(host.glarea), host.context);
    host.context = nullptr;
  }
  if (host.visual != nullptr) XFree(host.visual);
  std::exit(0);
}

bool parse_colour(const char *text, float rgb[3]) {
  if (std::strlen(text) != 6) return false;
  char *end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 16);
  if (*end != '\0') return false;
  rgb[0] = static_cast<float>((value >> 16) & 0xff) / 255.0f;
  rgb[1] = static_cast<float>((value >> 8) & 0xff) / 255.0f;
  rgb[2] = static_cast<float>(value & 0xff) / 255.0f;
  return true;
}

int usage() {
  std::fprintf(stderr,
               "usage: gs_host [--clear RRGGBB] [--size WxH] [--exit-after MS]\n"
               "               [--synthetic plane|cone NX NY | --soundings FILE FORMAT | --grd FILE] [--nodata]\n"
               "               [--contour INTERVAL] [--rez low|high|full] [--display 2d|3d] [--shade N]\n"
               "               [--bounds MIN MAX]\n"
               "               [--background] [--scenario nested|destroy]\n"
               "               [--window [--views N] [--colortable N] [--action LABEL MASK]... [--dump-widgets]\n"
               "                [--report] [--quit-when-closed] [--exageration X] [--view-elevation DEG] [--centre LON LAT]\n"
               "                [--projection MODE ID] [--sites FILE] [--vectors FILE] [--site-mode 0|1|2]\n"
               "                [--vector-mode 0|1] [--dump-lists]]\n"
               "               [--tilted NX NY] [--pick X,Y[,X2,Y2]]... [--profile L/D:Z:B,...] [--profile-window]\n"
               "               [--profile-width N] [--mouse-mode N] [--watch-rez]\n"
               "               [--routes FILE] [--route-mode 0|1|2|3]\n"
               "               [--nav FILE FORMAT]... [--navfile FILE]... [--nav-mode 0|1|2]\n");
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  long exit_after = 10000;
  int width = 400;
  int height = 300;
  for (int i = 1; i < argc; i++) {
    const std::string arg = argv[i];
    if (const int mine = parse_pick_option(arg, i, argc, argv); mine != 0) {
      if (mine < 0) return usage();
      continue;
    }
    bool bad_overlay = false;
    if (parse_overlay_option(argc, argv, i, bad_overlay)) {
      if (bad_overlay) return usage();
      continue;
    }
    bool bad_route = false;
    if (parse_route_option(argc, argv, i, bad_route)) {
      if (bad_route) return usage();
      continue;
    }
    if (const int navs = parse_nav_option(argc, argv, i); navs != 0) {
      if (navs < 0) return usage();
      continue;
    }
    if (const int input = input_option(argc, argv, i); input != 0) {
      if (input < 0) return usage();
      continue;
    }
    if (arg == "--nodata") {
      host.nodata = true;
      continue;
    }
    if (arg == "--background") {
      host.background = true;
      continue;
    }
    if (arg == "--window") {
      host.window = true;
      continue;
    }
    if (arg == "--dump-widgets") {
      host.dump_widgets = true;
      continue;
    }
    if (arg == "--report") {
      host.report = true;
      continue;
    }
    if (arg == "--quit-when-closed") {
      host.quit_when_closed = true;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char *value = argv[++i];
    if (arg == "--synthetic") {
      if (i + 2 >= argc) return usage();
      host.synthetic = value;
      host.nx = std::atoi(argv[++i]);
      host.ny = std::atoi(argv[++i]);
      if ((host.synthetic != "plane" && host.synthetic != "cone") || host.nx < 2 || host.ny < 2 || host.nx > 4000 ||
          host.ny > 4000)
        return usage();
    } else if (arg == "--grd") {
      host.grd = value;
    } else if (arg == "--soundings") {
      if (i + 1 >= argc) return usage();
      host.soundings = value;
      host.soundings_format = std::atoi(argv[++i]);
    } else if (arg == "--contour") {
      char *end = nullptr;
      host.contours = true;
      host.contour_interval = std::strtod(value, &end);
      if (*end != '\0') return usage();
    } else if (arg == "--bounds") {
      if (i + 1 >= argc) return usage();
      char *end1 = nullptr;
      char *end2 = nullptr;
      host.bounds = true;
      host.bounds_min = std::strtod(value, &end1);
      host.bounds_max = std::strtod(argv[++i], &end2);
      if (*end1 != '\0' || *end2 != '\0') return usage();
    } else if (arg == "--rez") {
      const std::string r = value;
      host.rez = r == "low"    ? GRIDSCOPE_REZ_LOW
                 : r == "high" ? GRIDSCOPE_REZ_HIGH
                 : r == "full" ? GRIDSCOPE_REZ_FULL
                               : 0;
      if (host.rez == 0) return usage();
    } else if (arg == "--display") {
      const std::string m = value;
      if (m != "2d" && m != "3d") return usage();
      host.display_mode = m == "3d" ? 1 : 0;
    } else if (arg == "--shade") {
      host.shade_mode = std::atoi(value);
      if (host.shade_mode < 0 || host.shade_mode > 3) return usage();
    } else if (arg == "--redump-after") {
      host.redumps.push_back(std::strtol(value, nullptr, 10));
    } else if (arg == "--centre") {
      if (i + 1 >= argc) return usage();
      host.centred = true;
      host.centre_lon = std::strtod(value, nullptr);
      host.centre_lat = std::strtod(argv[++i], nullptr);
    } else if (arg == "--projection") {
      if (i + 1 >= argc) return usage();
      host.grid.mode = std::atoi(value);
      host.grid.id = argv[++i];
      if (host.grid.mode < 0 || host.grid.mode > 2 || host.grid.id.empty()) return usage();
    } else if (arg == "--exageration") {
      host.exageration = std::strtod(value, nullptr);
    } else if (arg == "--view-elevation") {
      host.view_elevation = std::strtod(value, nullptr);
    } else if (arg == "--views") {
      host.views = std::atoi(value);
      if (host.views < 0 || host.views > 20) return usage();
    } else if (arg == "--colortable") {
      host.colortable = std::atoi(value);
      if (host.colortable < 0 || host.colortable > 6) return usage();
    } else if (arg == "--action") {
      if (i + 1 >= argc) return usage();
      host.actions.emplace_back(value, static_cast<int>(std::strtol(argv[++i], nullptr, 0)));
    } else if (arg == "--scenario") {
      host.scenario = value;
      if (host.scenario != "nested" && host.scenario != "destroy") return usage();
    } else if (arg == "--clear") {
      if (!parse_colour(value, host.clear)) return usage();
    } else if (arg == "--exit-after") {
      exit_after = std::strtol(value, nullptr, 10);
      if (exit_after <= 0 || exit_after > 600000) return usage();
    } else if (arg == "--size") {
      if (std::sscanf(value, "%dx%d", &width, &height) != 2 || width < 1 || height < 1 || width > 4000 || height > 4000)
        return usage();
    } else {
      return usage();
    }
  }
  if (!host.synthetic.empty() + !host.soundings.empty() + !host.grd.empty() > 1) return usage();
  if (!host.synthetic.empty()) make_synthetic();
  if (!host.soundings.empty() && !make_soundings()) return 1;
  if (!host.grd.empty() && !make_grd()) return 1;

  host.width = width;
  host.height = height;
  int xt_argc = 1;
  if (host.window) {
    host.shell =
        XtVaOpenApplication(&host.app, "GsHost", nullptr, 0, &xt_argc, argv, nullptr, applicationShellWidgetClass,
                            XmNmappedWhenManaged, False, XmNwidth, 1, XmNheight, 1, nullptr);
    XtRealizeWidget(host.shell);
    std::signal(SIGUSR1, request_dump);
    std::signal(SIGUSR2, request_full);
    // Counted from "ready": a loaded machine may take long over the first frame.
    host.exit_after = exit_after;
    open_views();
    XtAppMainLoop(host.app);
    return 0;
  }
  host.shell = XtVaOpenApplication(&host.app, "GsHost", nullptr, 0, &xt_argc, argv, nullptr,
                                   applicationShellWidgetClass, XmNtitle, "gs_host", nullptr);
  host.glarea = XtVaCreateManagedWidget("gridscope_glwda", glwMDrawingAreaWidgetClass, host.shell, GLwNrgba, True,
                                        GLwNdepthSize, 1, GLwNdoublebuffer, True, GLwNinstallColormap, False, XmNwidth,
                                        width, XmNheight, height, nullptr);
  XtAddCallback(host.glarea, GLwNginitCallback, ginit, nullptr);
  XtAddCallback(host.glarea, GLwNexposeCallback, expose, nullptr);
  XtAppAddTimeOut(host.app, static_cast<unsigned long>(exit_after), quit, nullptr);
  XtRealizeWidget(host.shell);
  XtAppMainLoop(host.app);
  return 0;
}
