// Synthetic survey lines written through the format-71 writer, and a
// program state set up around a fresh project, for the engine tests.
#ifndef CRFX_SYNTH_HPP
#define CRFX_SYNTH_HPP

#include <string>
#include <vector>

#include "crossfix/crossfix_io.h"
#include "crossfix/crossfix_prog.h"

namespace crfx_synth {

// Depth (m, positive down) of the synthetic seafloor at local metres x, y.
double seafloor(double x, double y);

struct Line {
  double t0 = 1.6e9;        // time of the first ping, s
  double x0 = 0, y0 = 0;    // start, local metres east and north of the origin
  double heading = 90;      // degrees
  int npings = 45;
  double spacing = 20;      // m between pings (one ping per second)
  int beams = 21;
  double beam_spacing = 5;  // m across track
  int topo_type = 0;        // sonar type stored with each ping (0: derived)
  bool centre_at_sensor = false;  // the middle beam at 0 across and the sensor depth
  // Errors of the recorded navigation (m east, m north) and depths (m,
  // down): soundings are taken at the true positions, recorded shifted.
  double nav_east = 0, nav_north = 0, depth_shift = 0;
  double (*floor)(double x, double y) = nullptr;  // null: seafloor()
};

// A seafloor with relief at the 20-50 m scale.
double rough_seafloor(double x, double y);

// Origin of the local metres.
constexpr double kLon0 = -120.0, kLat0 = 35.0;
void to_lonlat(double x, double y, double &lon, double &lat);

bool write_line(const std::string &path, const Line &line);

// The pairs below are written as a.qz71 (east-going) and b.qz71 (north-going,
// a day later) in dir, crossing near the origin.

// Lines of the default size; b starts at (b_x0, b_y0).
Line cross_line_a();
bool write_cross(const std::string &dir, double b_x0 = 0.37, double b_y0 = -449.3);

// Lines of 120 m over rough_seafloor(). The second starts off the first's
// sample lattice (at second_x east, as real soundings do) and carries the
// navigation and depth errors given.
bool write_rough_cross(const std::string &dir, double nav_east, double nav_north = 0, double depth_shift = 0,
                       double second_x = 0.9);

// Imports dir's a.qz71 and b.qz71 into the current project and searches
// the crossings.
void import_cross(const std::string &dir);

// Borders of the crossing window's contour, misfit and z-misfit areas as
// the interactive host sets them.
void set_host_borders();

// crfx_state reset by crossfix_init_globals with a new project at path
// (a directory of its own); the project is closed again on destruction.
class Session {
 public:
  explicit Session(const std::string &projectpath);
  ~Session();
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

// Records the errors the program's windows would show while it lives.
struct ErrorsShown : crossfix::HeadlessUi {
  std::vector<std::string> errors;
  ErrorsShown() { crossfix::set_ui(this); }
  ~ErrorsShown() override { crossfix::set_ui(nullptr); }
  void error_show(const char *line1, const char *line2, const char *line3) override {
    errors.push_back(std::string(line1) + "|" + line2 + "|" + line3);
  }
};

// A project as its home file holds it (ok when it was read); closed again
// on destruction.
struct SavedProject {
  explicit SavedProject(const std::string &home);
  ~SavedProject();
  SavedProject(const SavedProject &) = delete;
  SavedProject &operator=(const SavedProject &) = delete;
  crfx_project p{};
  bool ok = false;
};

}  // namespace crfx_synth

#endif
