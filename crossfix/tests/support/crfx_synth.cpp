/*
 * Writes survey files by sampling a depth function along straight tracks, and sets up or reads
 * back projects for tests. write_line does the sampling, and the cross functions only fill in two
 * Line values and call it twice. A Session has to exist before import_cross, which works on the
 * global project. SavedProject reads into a project of its own, so the saved state can be looked
 * at beside the global one.
 */
#include "crfx_synth.hpp"

#include <cmath>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_vrtaih.h"

namespace crfx_synth {

double seafloor(double x, double y) { return 100.0 + 5.0 * std::sin(x / 50.0) + 3.0 * std::cos(y / 70.0); }

// Five waves of 0.8 m around 100 m keep the depth between 96 and 104 m.
double rough_seafloor(double x, double y) {
  // Plane waves of incommensurate lengths and directions: no repeat within
  // the search distances of the misfit grid.
  constexpr double kLength[5] = {21.0, 27.0, 34.0, 41.0, 48.0};
  constexpr double kDirection[5] = {10.0, 75.0, 130.0, 200.0, 290.0};
  constexpr double kPhase[5] = {0.3, 1.1, 2.0, 4.2, 5.5};
  double z = 100.0;
  for (int k = 0; k < 5; ++k) {
    const double a = kDirection[k] * M_PI / 180.0;
    z += 0.8 * std::sin(2.0 * M_PI * (x * std::cos(a) + y * std::sin(a)) / kLength[k] + kPhase[k]);
  }
  return z;
}

// The degrees per metre are taken at kLat0 for every point, so the mapping is linear and straight
// tracks stay straight in longitude and latitude.
void to_lonlat(double x, double y, double &lon, double &lat) {
  double mtodeglon = 0, mtodeglat = 0;
  qz_coor_scale(0, kLat0, &mtodeglon, &mtodeglat);
  lon = kLon0 + x * mtodeglon;
  lat = kLat0 + y * mtodeglat;
}

bool write_line(const std::string &path, const Line &line) {
  void *swath_io = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  if (qz_write_init(0, path.c_str(), QZF_QZVRTAIH, &swath_io, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store = nullptr;
  qz_get_store(0, swath_io, &store, &error);
  const double h = line.heading * M_PI / 180.0, sh = std::sin(h), ch = std::cos(h);
  std::vector<char> flags(line.beams, QZ_FLAG_NONE);
  std::vector<double> bath(line.beams), across(line.beams), along(line.beams, 0.0);
  bool ok = true;
  for (int k = 0; k < line.npings && ok; ++k) {
    // Heading 90 gives sh 1 and ch 0, so the track runs east: with 20 m spacing, ping 3 lies 60 m
    // east of x0.
    const double x = line.x0 + sh * line.spacing * k, y = line.y0 + ch * line.spacing * k;
    for (int j = 0; j < line.beams; ++j) {
      // Offsets are symmetric about the track: 21 beams 5 m apart run from -50 to 50 m, with beam
      // 10 at 0.
      const double a = line.beam_spacing * (j - (line.beams - 1) / 2.0);
      across[j] = a;
      // Across track points to starboard: heading + 90 degrees.
      bath[j] = (line.floor != nullptr ? line.floor : seafloor)(x + ch * a, y - sh * a) + line.depth_shift;
    }
    if (line.centre_at_sensor) bath[(line.beams - 1) / 2] = 0.0;
    double lon = 0, lat = 0;
    to_lonlat(x + line.nav_east, y + line.nav_north, lon, lat);
    const double t = line.t0 + k;
    int time_i[7] = {};
    qz_get_date(0, t, time_i);
    static_cast<qzsys_vrtaih *>(store)->topo_type = static_cast<uint8_t>(line.topo_type);
    // Pings are one second apart, so the spacing in metres is also the speed in m/s, and 3.6 turns
    // it into km/h: 20 m gives 72.
    ok = qz_put_all(0, swath_io, store, 1, QZ_DATA_DATA, time_i, t, lon, lat, line.spacing * 3.6, line.heading,
                    line.beams, 0, 0, flags.data(), bath.data(), nullptr, across.data(), along.data(), nullptr,
                    nullptr, nullptr, "", &error) == QZ_SUCCESS;
  }
  // The file is closed even after a failed ping; success needs both the pings and the close to
  // succeed.
  int close_error = 0;
  return qz_close(0, &swath_io, &close_error) == QZ_SUCCESS && ok;
}

// The 45 default pings run from 450 m west to 430 m east, which puts the origin near the middle.
Line cross_line_a() {
  Line a;
  a.x0 = -450;
  return a;
}

bool write_cross(const std::string &dir, double b_x0, double b_y0) {
  const Line a = cross_line_a();
  Line b = a;
  b.t0 += 86400;
  b.heading = 0;
  b.x0 = b_x0;
  b.y0 = b_y0;
  return write_line(dir + "/a.qz71", a) && write_line(dir + "/b.qz71", b);
}

bool write_rough_cross(const std::string &dir, double nav_east, double nav_north, double depth_shift,
                       double second_x) {
  // 49 pings at 2.5 m make the 120 m, from -60 to 60 m east, and 41 beams at 2.5 m reach 50 m to
  // each side.
  Line a;
  a.floor = rough_seafloor;
  a.x0 = -60;
  a.y0 = 0;
  a.heading = 90;
  a.npings = 49;
  a.spacing = 2.5;
  a.beams = 41;
  a.beam_spacing = 2.5;
  Line b = a;
  b.t0 = a.t0 + 86400.0;
  b.x0 = second_x;
  b.y0 = -59.3;
  b.heading = 0;
  b.nav_east = nav_east;
  b.nav_north = nav_north;
  b.depth_shift = depth_shift;
  return write_line(dir + "/a.qz71", a) && write_line(dir + "/b.qz71", b);
}

void import_cross(const std::string &dir) {
  crossfix_import_data((dir + "/a.qz71").c_str(), 71);
  crossfix_import_data((dir + "/b.qz71").c_str(), 71);
  crossfix_findcrossings();
}

void set_host_borders() {
  const int cont[4] = {0, 600, 0, 600}, corr[4] = {0, 301, 0, 301}, zcorr[4] = {0, 300, 0, 60};
  crossfix_set_borders(cont, corr, zcorr);
}

// The globals are initialised first because the new project's parameters are read from
// crfx.project itself.
Session::Session(const std::string &projectpath) {
  crossfix_init_globals();
  crfx_project &p = crfx.project;
  int error = 0;
  ok_ = crossfix_new_project(0, projectpath.c_str(), p.section_length, p.section_soundings, p.cont_int, p.col_int,
                             p.tick_int, p.label_int, p.decimation, p.smoothing, p.zoffsetwidth, &p,
                             &error) == QZ_SUCCESS;
}

// The reset runs even when no project is open, so a failed constructor also leaves a cleared
// project behind.
Session::~Session() {
  int error = 0;
  if (crfx.project.open) crossfix_close_project(0, &crfx.project, &error);
  crossfix_project_reset(crfx.project);
}

SavedProject::SavedProject(const std::string &home) {
  crossfix_project_reset(p);
  int error = 0;
  ok = crossfix_read_project(0, home.c_str(), &p, &error) == QZ_SUCCESS;
}

SavedProject::~SavedProject() {
  int error = 0;
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);
}

}  // namespace crfx_synth
