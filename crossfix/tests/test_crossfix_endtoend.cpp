// A navigation adjustment from start to end, as a user runs it: a survey of
// crossing lines over a known seafloor, one line recorded with a position
// error, taken through the program's steps (create, import, regrid, find
// crossings, pick ties, invert, apply, regrid) with the real outside
// programs; then the processed originals from the parameters it wrote.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "geomkit.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "support/crfx_synth.hpp"

extern char **environ;

namespace test_crossfix_endtoend {

namespace {

namespace fs = std::filesystem;

constexpr int kShifted = 1;  // the line recorded with a position error
constexpr double kErrorEast = 6.0, kErrorNorth = -4.0;

// Runs a program with the build's programs first on PATH, in `cwd`;
// standard error into `err`.
int run(const std::vector<std::string> &args, const std::string &cwd, const std::string &err) {
  std::vector<std::string> env_text;
  for (char **e = environ; *e != nullptr; ++e)
    if (std::string(*e).rfind("PATH=", 0) != 0) env_text.emplace_back(*e);
  const char *path = std::getenv("PATH");
  env_text.push_back(std::string("PATH=") + QZ_BIN_DIR + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  std::vector<char *> env, argv;
  for (auto &e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  std::vector<std::string> a = args;
  for (auto &s : a) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const fs::path here = fs::current_path();
  fs::current_path(cwd);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  fs::current_path(here);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0) return -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string slurp(const std::string &path) {
  const std::vector<unsigned char> bytes = qz::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Mean absolute difference between a topography grid and the seafloor.
double grid_misfit(const std::string &grd, int *filled) {
  int mode = 0, nxy = 0, nx = 0, ny = 0, error = 0;
  char id[1024];
  float nodata = 0, *data = nullptr;
  double lo, hi, xmin, xmax, ymin, ymax, dx, dy;
  if (qz_read_gmt_grd(0, grd.c_str(), &mode, id, &nodata, &nxy, &nx, &ny, &lo, &hi, &xmin, &xmax, &ymin, &ymax, &dx,
                      &dy, &data, &error) != QZ_SUCCESS) {
    ADD_FAILURE() << grd << " does not read: " << error;
    return 1e9;
  }
  double mlon = 0, mlat = 0, sum = 0;
  qz_coor_scale(0, crfx_synth::kLat0, &mlon, &mlat);
  *filled = 0;
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      const float z = data[i * ny + j];
      if (z == nodata) continue;
      const double x = (xmin + i * dx - crfx_synth::kLon0) / mlon, y = (ymin + j * dy - crfx_synth::kLat0) / mlat;
      sum += std::fabs(-z - crfx_synth::rough_seafloor(x, y));
      ++*filled;
    }
  void *p = data;
  qz_freed(0, __FILE__, __LINE__, &p, &error);
  return *filled > 0 ? sum / *filled : 1e9;
}

// Positions of the survey pings of a format-71 file, in local metres.
std::vector<std::pair<double, double>> positions(const std::string &path) {
  std::vector<std::pair<double, double>> out;
  void *sonar = nullptr;
  const double bounds[4] = {-360, 360, -90, 90};
  const int bt[7] = {1962, 1, 1, 0, 0, 0, 0}, et[7] = {2062, 1, 1, 0, 0, 0, 0};
  int error = 0, nb = 0, na = 0, ns = 0;
  double b = 0, e = 0, mlon = 0, mlat = 0;
  qz_coor_scale(0, crfx_synth::kLat0, &mlon, &mlat);
  if (qz_read_init(0, path.c_str(), 71, 1, 0, bounds, bt, et, 0, 1e9, &sonar, &b, &e, &nb, &na, &ns, &error) !=
      QZ_SUCCESS)
    return out;
  std::vector<char> flags(4096);
  std::vector<double> v(8 * 4096);
  char comment[QZ_COMMENT_MAXLINE];
  while (true) {
    void *store = nullptr;
    int kind = 0, t[7], nbath, namp, nss;
    double td, lon, lat, speed, heading, dist, alt, sd;
    const int status = qz_get_all(0, sonar, &store, &kind, t, &td, &lon, &lat, &speed, &heading, &dist, &alt, &sd,
                                  &nbath, &namp, &nss, flags.data(), &v[0], &v[4096], &v[2 * 4096], &v[3 * 4096],
                                  &v[4 * 4096], &v[5 * 4096], &v[6 * 4096], comment, &error);
    if (status != QZ_SUCCESS && error > 0) break;
    if (status == QZ_SUCCESS && kind == QZ_DATA_DATA)
      out.emplace_back((lon - crfx_synth::kLon0) / mlon, (lat - crfx_synth::kLat0) / mlat);
  }
  qz_close(0, &sonar, &error);
  return out;
}

}  // namespace

TEST(CrossfixEndToEnd, ShiftedLineIsFoundAppliedAndRegridded) {
  qz::test::TempDir dir;
  const std::string data = dir.path("survey"), err = dir.path("err.txt");
  fs::create_directories(data);
  // Three east-going and three north-going lines 50 m apart, off each
  // other's sample lattice; line 1 recorded shifted.
  std::string list;
  for (int f = 0; f < 6; ++f) {
    crfx_synth::Line l;
    l.floor = crfx_synth::rough_seafloor;
    l.t0 = 1.6e9 + f * 3600.0;
    l.npings = 181;
    l.spacing = 1.0;
    l.beams = 51;
    l.beam_spacing = 1.0;
    const double across = -50.0 + 50.0 * (f % 3);
    if (f < 3) {
      l.heading = 90;
      l.x0 = -90;
      l.y0 = across;
    } else {
      l.heading = 0;
      l.x0 = across + 0.37;
      l.y0 = -89.71;
    }
    if (f == kShifted) {
      l.nav_east = kErrorEast;
      l.nav_north = kErrorNorth;
    }
    const std::string name = "line" + std::to_string(f) + ".qz71";
    ASSERT_TRUE(crfx_synth::write_line(data + "/" + name, l));
    list += name + " 71\n";
  }
  ASSERT_TRUE(qz::test::write_file(data + "/datalist.qz-1", list));
  const std::string host = std::string(QZ_BIN_DIR) + "/crfx_host";
  const std::string project = dir.path("adjust"), grid = project + ".dir/ProjectTopoAdj.grd";

  // New project, import, and the regrid the import window runs after it.
  ASSERT_EQ(run({host, "new", project, "import", data + "/datalist.qz-1", "-1", "updategrid", "findcrossings"}, data,
                err),
            0)
      << slurp(err);
  ASSERT_TRUE(fs::exists(grid)) << slurp(err);
  fs::copy_file(grid, dir.path("after_import.grd"));

  // Ties picked automatically, the first line held fixed (each line is a
  // survey of its own), the inversion, the solution applied, regrid.
  ASSERT_EQ(run({host, "open", project + ".cxh", "autopick", "0", "fixednav", "0", "invert", "applynav", "updategrid"},
                data, err),
            0)
      << slurp(err);
  ASSERT_TRUE(fs::exists(grid)) << slurp(err);
  int filled_before = 0, filled_after = 0;
  const double before = grid_misfit(dir.path("after_import.grd"), &filled_before);
  const double after = grid_misfit(grid, &filled_after);
  EXPECT_GT(filled_after, 1000);
  EXPECT_LT(after, before) << "misfit after import " << before << " m, after adjustment " << after << " m";

  // The originals processed with the parameters the project wrote: the
  // shifted line moves back by its error, against the others.
  const std::string log = dir.path("swathapply.txt");
  ASSERT_EQ(run({std::string(QZ_BIN_DIR) + "/swathapply", "-I", "datalist.qz-1", "-V"}, data, log), 0) << slurp(log);
  double mean_east = 0, mean_north = 0, shift_east = 0, shift_north = 0;
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    const std::string name = data + "/line" + std::to_string(f);
    ASSERT_TRUE(fs::exists(name + ".qz71.na0")) << slurp(err);
    const auto original = positions(name + ".qz71"), processed = positions(name + "p.qz71");
    ASSERT_EQ(original.size(), 181u);
    ASSERT_EQ(processed.size(), original.size()) << slurp(log);
    double de = 0, dn = 0;
    for (std::size_t k = 0; k < original.size(); ++k) {
      de += processed[k].first - original[k].first;
      dn += processed[k].second - original[k].second;
    }
    de /= original.size();
    dn /= original.size();
    if (f == kShifted) {
      shift_east = de;
      shift_north = dn;
    } else {
      mean_east += de / 5;
      mean_north += dn / 5;
    }
  }
  EXPECT_NEAR(shift_east - mean_east, -kErrorEast, 0.5);
  EXPECT_NEAR(shift_north - mean_north, -kErrorNorth, 0.5);
}

}  // namespace test_crossfix_endtoend
