// Navigation track speed: gridscope_addnav of a 100,000-point track with
// swath edges over a 1000 x 1000 synthetic grid (every point projected three
// ways, every segment draped), then gridscope_drawnav at full resolution,
// plain and draped, into an OpenGL drawing area on the X server of $DISPLAY
// (Xvfb with Mesa's software rasteriser on CI: LP_NUM_THREADS=2).
//
// Prints the add (wall and processor time, and how far it raised the
// process's resident peak), then the medians of the plain and the draped drawing after
// one warm-up frame, each timed up to the end of the GL work (glFinish),
// beside a bare 100,000-vertex line strip of width 4 for scale. Exits 1 when
// the plain drawing takes 0.1 s or more.
//
// With point counts on the command line (bench_gridscope_nav 10000 1000000)
// it then replaces the track by one of each count in turn and prints one
// row: the add (wall), the plain and the draped full-resolution drawings
// (one each, after a warm-up) and the process's resident peak after the row.
#include <GL/gl.h>
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "bench_gridscope_view.hpp"
#include "gridscope/gridscope_overlay.h"

namespace {

using namespace qz::bench::gridscope;

constexpr int kPoints = 100000;
constexpr int kRuns = 7;
constexpr double kPlainFloor = 0.1;

double cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <typename Draw>
double median(Draw draw, int runs = kRuns) {
  draw();
  glFinish();
  std::vector<double> times;
  for (int run = 0; run < runs; run++) times.push_back(seconds(draw));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// The meandering line of n points over the whole grid, one point a second.
struct Track {
  std::vector<double> time, lon, lat, z, heading, speed, plon, plat, slon, slat;
  explicit Track(int n)
      : time(n), lon(n), lat(n), z(n, -5.0), heading(n, 90.0), speed(n, 9.0), plon(n), plat(n), slon(n), slat(n) {
    for (int i = 0; i < n; i++) {
      const double t = static_cast<double>(i) / n;
      time[i] = 1.6e9 + i;
      lon[i] = 0.01 + 0.97 * t;
      lat[i] = 0.5 + 0.4 * std::sin(20.0 * M_PI * t);
      plon[i] = slon[i] = lon[i];
      plat[i] = lat[i] + 0.002;
      slat[i] = lat[i] - 0.002;
    }
  }
  int add(int n) {
    int error = 0;
    gridscope_addnav(0, kView, n, time.data(), lon.data(), lat.data(), z.data(), heading.data(), speed.data(),
                     plon.data(), plat.data(), slon.data(), slat.data(), nullptr, nullptr, nullptr, 6, 4, "bench", 0,
                     "", "", 0, 1, 0, 0, 0, 1, &error);
    return error;
  }
};

// One row of the counts' table; false when the track cannot be added.
bool count_row(int n) {
  gridscope_shared &s = gridscope_shared_record;
  while (s.nnav > 0) gridscope_nav_delete(kView, 0);
  int error = 0;
  {
    Track track(n);
    const double add = seconds([&] { error = track.add(n); });
    if (error != 0 || s.nnav != 1) return false;
    gridscope_data &d = gridscope_views[kView].data;
    d.nav_view_mode = 1;
    d.navdrape_view_mode = 0;
    const double plain = median([] { gridscope_drawnav(kView, GRIDSCOPE_REZ_FULL); }, 1);
    d.nav_view_mode = 0;
    d.navdrape_view_mode = 1;
    const double draped = median([] { gridscope_drawnav(kView, GRIDSCOPE_REZ_FULL); }, 1);
    std::printf("%8d %8.3f %8.4f %8.4f %8.0f\n", n, add, plain, draped, peak_kb() / 1024.0);
  }
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (open_view("bench_gridscope_nav", argv) == nullptr) return 2;
  gridscope_plotfull(kView);  // projects the grid
  glFinish();

  // A meandering survey line over the whole grid, one point a second.
  std::vector<double> time(kPoints), lon(kPoints), lat(kPoints), z(kPoints, -5.0), heading(kPoints),
      speed(kPoints, 9.0);
  std::vector<double> plon(kPoints), plat(kPoints), slon(kPoints), slat(kPoints);
  for (int i = 0; i < kPoints; i++) {
    const double t = static_cast<double>(i) / kPoints;
    time[i] = 1.6e9 + i;
    lon[i] = 0.01 + 0.97 * t;
    lat[i] = 0.5 + 0.4 * std::sin(20.0 * M_PI * t);
    heading[i] = 90.0;
    plon[i] = slon[i] = lon[i];
    plat[i] = lat[i] + 0.002;
    slat[i] = lat[i] - 0.002;
  }
  int error = 0;
  const long peak_before = peak_kb();
  const double cpu_before = cpu_seconds();
  const double add = seconds([&] {
    gridscope_addnav(0, kView, kPoints, time.data(), lon.data(), lat.data(), z.data(), heading.data(), speed.data(),
                     plon.data(), plat.data(), slon.data(), slat.data(), nullptr, nullptr, nullptr, 6, 4, "bench", 0,
                     "", "", 0, 1, 0, 0, 0, 1, &error);
  });
  const double add_cpu = cpu_seconds() - cpu_before;
  const long add_kb = peak_kb() - peak_before;
  gridscope_shared &s = gridscope_shared_record;
  s.nav_mode = 1;
  gridscope_data &d = gridscope_views[kView].data;
  gsc_set_view_matrices(kView);

  d.nav_view_mode = 1;
  d.navdrape_view_mode = 0;
  const double plain = median([] { gridscope_drawnav(kView, GRIDSCOPE_REZ_FULL); });
  d.nav_view_mode = 0;
  d.navdrape_view_mode = 1;
  const double draped = median([] { gridscope_drawnav(kView, GRIDSCOPE_REZ_FULL); });
  int npoint = 0;
  int nint = 0;
  gridscope_getnavpointcount(0, kView, 0, &npoint, &nint, &error);
  const gridscope_nav &nav = s.navs[0];
  const double bare = median([&] {
    glLineWidth(4.0f);
    glBegin(GL_LINE_STRIP);
    const gridscope_navview *c = nav.views[kView];
    for (int i = 0; i < nav.npoints; i++)
      glVertex3f(static_cast<float>(c[i].xdisplay[GRIDSCOPE_NAV_POINT]),
                 static_cast<float>(c[i].ydisplay[GRIDSCOPE_NAV_POINT]),
                 static_cast<float>(c[i].zdisplay[GRIDSCOPE_NAV_POINT]));
    glEnd();
  });

  const char *threads = std::getenv("LP_NUM_THREADS");
  std::printf("track of %d points over a %d x %d grid, LP_NUM_THREADS=%s\n", kPoints, kNodes, kNodes,
              threads != nullptr ? threads : "(unset)");
  std::printf("gridscope_addnav: %.3f s, processor %.3f s, resident peak +%.1f MB (%d interior draped points)\n", add,
              add_cpu, add_kb / 1024.0, nint);
  std::printf("full-resolution plain drawing (median of %d): %.4f s (floor %.3f s)\n", kRuns, plain, kPlainFloor);
  std::printf("full-resolution draped drawing (median of %d): %.4f s\n", kRuns, draped);
  std::printf("bare %d-vertex line strip of width 4 (median of %d): %.4f s\n", kPoints, kRuns, bare);
  bool counted = true;
  if (argc > 1) std::printf("%8s %8s %8s %8s %8s\n", "points", "add s", "plain s", "draped s", "peak MB");
  for (int a = 1; a < argc && counted; a++) {
    const int n = std::atoi(argv[a]);
    counted = n >= 2 && n <= 50000000 && count_row(n);
    if (!counted) std::fprintf(stderr, "bench_gridscope_nav: no track of %s points\n", argv[a]);
  }
  gsc_release_view(kView);
  gridscope_release_shared();
  if (!counted) return 2;
  return plain < kPlainFloor ? 0 : 1;
}
