// surfacebuilder: soundings of a known plane and cone come back at every
// filled node; flagged beams are left out; a gap is filled up to -C nodes
// and stays empty beyond; the grid reads back through the grid reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "geomkit.h"
#include "qzu_run.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "swath71.hpp"
#include "swath_samples.hpp"

namespace test_surfacebuilder {

namespace {

constexpr double kLon0 = -70.0, kLat0 = 40.0;

// Local metres of a position, east and north of the origin.
void to_metres(double lon, double lat, double &x, double &y) {
  double mlon = 0, mlat = 0;
  qz_coor_scale(0, kLat0, &mlon, &mlat);
  x = (lon - kLon0) / mlon;
  y = (lat - kLat0) / mlat;
}

using Surface = std::function<double(double x, double y)>;

// East-going lines at the given norths, 1 m between pings over 200 m,
// beams every 1 m from -20 to 20 m across track; beams whose across-track
// distance lies in [flag_lo, flag_hi] are flagged.
bool write_lines(const std::string &path, const std::vector<double> &norths, const Surface &depth,
                 double flag_lo = 1e9, double flag_hi = 1e9) {
  void *sonar = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  if (qz_write_init(0, path.c_str(), QZF_QZVRTAIH, &sonar, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store = nullptr;
  qz_get_store(0, sonar, &store, &error);
  double mlon = 0, mlat = 0;
  qz_coor_scale(0, kLat0, &mlon, &mlat);
  constexpr int kBeams = 41;
  std::vector<char> flags(kBeams);
  std::vector<double> bath(kBeams), across(kBeams), along(kBeams, 0.0), none(1);
  bool ok = true;
  double t = 1.6e9;
  for (double north : norths)
    for (int p = 0; p <= 200 && ok; ++p, t += 1.0) {
      const double east = p;
      for (int b = 0; b < kBeams; ++b) {
        across[b] = b - 20.0;
        // Heading east: starboard (positive across track) is south.
        bath[b] = depth(east, north - across[b]);
        flags[b] = across[b] >= flag_lo && across[b] <= flag_hi ? static_cast<char>(QZ_FLAG_FLAG | QZ_FLAG_MANUAL)
                                                                : static_cast<char>(QZ_FLAG_NONE);
      }
      int time_i[7];
      qz_get_date(0, t, time_i);
      ok = qz_put_all(0, sonar, store, 1, QZ_DATA_DATA, time_i, t, kLon0 + east * mlon, kLat0 + north * mlat, 1.0,
                      90.0, kBeams, 0, 0, flags.data(), bath.data(), nullptr, across.data(), along.data(),
                      none.data(), none.data(), none.data(), "", &error) == QZ_SUCCESS;
    }
  return qz_close(0, &sonar, &error) == QZ_SUCCESS && ok;
}

struct Grid {
  int nx = 0, ny = 0;
  double xmin = 0, ymin = 0, dx = 0, dy = 0;
  std::vector<float> z;  // z[i * ny + j]
  bool empty(int i, int j) const { return z[i * ny + j] == QZ_GRD_NODATA; }
};

Grid read_grid(const std::string &path) {
  Grid g;
  int mode = 0, nxy = 0, error = 0;
  char id[1024];
  float nodata = 0;
  double lo, hi, xmax, ymax;
  float *data = nullptr;
  if (qz_read_gmt_grd(0, path.c_str(), &mode, id, &nodata, &nxy, &g.nx, &g.ny, &lo, &hi, &g.xmin, &xmax, &g.ymin,
                      &ymax, &g.dx, &g.dy, &data, &error) != QZ_SUCCESS) {
    ADD_FAILURE() << "grid reader fails on " << path << ": error " << error;
    return g;
  }
  g.z.assign(data, data + nxy);
  void *p = data;
  qz_freed(0, __FILE__, __LINE__, &p, &error);
  return g;
}

// `n` pings of 5 beams 250 m deep at 17 S heading east from `lon0`, a
// second and `step` metres apart, longitudes past 180 given as west.
std::vector<swath71::Ping> eastward_track(double lon0, int n, double step) {
  double mlon = 0, mlat = 0;
  qz_coor_scale(0, -17.0, &mlon, &mlat);
  std::vector<swath71::Ping> pings;
  for (int k = 0; k < n; ++k) {
    swath71::Ping p = swath71::make_ping(1.6e9 + k, 5, 0);
    p.bath.assign(5, 250.0);
    p.lon = lon0 + step * k * mlon;
    if (p.lon > 180.0) p.lon -= 360.0;
    p.lat = -17.0;
    p.heading = 90.0;
    pings.push_back(p);
  }
  return pings;
}

}  // namespace

TEST(Surfacebuilder, PlaneAndConeComeBackAtEveryFilledNode) {
  const Surface plane = [](double x, double y) { return 100.0 + 0.05 * x - 0.03 * y; };
  const Surface cone = [](double x, double y) { return 120.0 - 0.2 * std::hypot(x - 100.0, y + 5.0); };
  struct Case {
    const char *name;
    Surface surface;
    const char *mode;
    const char *kind;
    double tolerance;  // m: the slope over half a cell, and the cone's tip
  } cases[] = {
      {"plane, mean, depth", plane, "-F1", "-A1", 0.05},
      {"plane, Gaussian, topography", plane, "-F5", "-A2", 0.05},
      {"cone, mean, depth", cone, "-F1", "-A1", 0.3},
      {"cone, Gaussian, topography", cone, "-F5", "-A2", 0.3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qzu::test::TempDir dir;
    ASSERT_TRUE(write_lines(dir.path("a.qz71"), {0.0}, c.surface));
    qzu::test::write_file(dir.path("list.qz-1"), "a.qz71 71\n");
    const auto r = samples::run(dir, "surfacebuilder", {"-I", "list.qz-1", "-E", "2/2", c.mode, c.kind, "-N", "-O", "g"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Grid g = read_grid(dir.path("g.grd"));
    ASSERT_GT(g.nx, 50);
    const double sign = std::string(c.kind) == "-A2" ? -1.0 : 1.0;
    int filled = 0;
    for (int i = 0; i < g.nx; ++i)
      for (int j = 0; j < g.ny; ++j) {
        if (g.empty(i, j)) continue;
        ++filled;
        double x, y;
        to_metres(g.xmin + i * g.dx, g.ymin + j * g.dy, x, y);
        ASSERT_NEAR(g.z[i * g.ny + j], sign * c.surface(x, y), c.tolerance) << i << " " << j;
      }
    // 200 m by 40 m at 2 m: every node has soundings near it.
    EXPECT_GT(filled, 95 * 19);
    // Without -E the cell size is chosen and said.
    const auto chosen = samples::run(dir, "surfacebuilder", {"-I", "a.qz71", c.mode, "-O", "h"});
    EXPECT_EQ(chosen.status, 0);
    EXPECT_NE(chosen.err.find("Cell size: 2.000 m"), std::string::npos) << chosen.err;
  }
}

TEST(Surfacebuilder, GapsAreFilledUpToTheLimitAndFlaggedBeamsLeftOut) {
  qzu::test::TempDir dir;
  // Two lines 120 m apart (a gap of about 40 nodes between their swaths);
  // in the first one beams 3 to 6 m starboard are flagged at a false depth.
  const Surface flat = [](double, double) { return 50.0; };
  ASSERT_TRUE(write_lines(dir.path("a.qz71"), {0.0, 120.0}, flat, 3.0, 6.0));
  const auto r0 = samples::run(dir, "surfacebuilder", {"-I", "a.qz71", "-E", "2", "-F1", "-N", "-C", "0", "-O", "c0"});
  const auto r3 = samples::run(dir, "surfacebuilder", {"-I", "a.qz71", "-E", "2", "-F1", "-N", "-C", "3", "-O", "c3"});
  ASSERT_EQ(r0.status, 0) << r0.err;
  ASSERT_EQ(r3.status, 0) << r3.err;
  const Grid g0 = read_grid(dir.path("c0.grd")), g3 = read_grid(dir.path("c3.grd"));
  ASSERT_EQ(g0.nx, g3.nx);
  ASSERT_EQ(g0.ny, g3.ny);
  const int i = g0.nx / 2;
  auto row_at = [&](double north) {
    double x, y;
    to_metres(g0.xmin, g0.ymin, x, y);
    return static_cast<int>(std::lround((north - y) / 2.0));
  };
  // The flagged band (south 3 to 6 m of the first line) is empty without
  // filling and filled with -C 3; the flat depth holds everywhere.
  const int band = row_at(-4.5), gap = row_at(60.0);
  EXPECT_TRUE(g0.empty(i, band));
  ASSERT_FALSE(g3.empty(i, band));
  EXPECT_NEAR(g3.z[i * g3.ny + band], 50.0, 1e-4);
  // The wide gap between the lines stays empty.
  EXPECT_TRUE(g3.empty(i, gap));
  for (float v : g3.z) {
    if (v != QZ_GRD_NODATA) {
      ASSERT_NEAR(v, 50.0, 1e-4);
    }
  }

  // Bounds given: the grid covers them; bad options are refused.
  const auto rb = samples::run(dir, "surfacebuilder",
                               {"-I", "a.qz71", "-R-70.001/-69.999/39.999/40.001", "-E", "10", "-O", "b"});
  ASSERT_EQ(rb.status, 0) << rb.err;
  const Grid gb = read_grid(dir.path("b.grd"));
  EXPECT_NEAR(gb.xmin, -70.001, 1e-9);
  EXPECT_NEAR(gb.ymin, 39.999, 1e-9);
  for (const auto &args : std::vector<std::vector<std::string>>{
           {"-I", "a.qz71", "-A3", "-O", "x"}, {"-I", "a.qz71", "-F2", "-O", "x"}, {"-I", "a.qz71"},
           {"-I", "a.qz71", "-R1/0/0/1", "-O", "x"}}) {
    EXPECT_EQ(samples::run(dir, "surfacebuilder", args).status, 9);
  }
  EXPECT_FALSE(qzu::test::file_exists(dir.path("x.grd")));
}

// A survey a few tens of metres wide across the date line (or, read in 0 to
// 360, across 0) is one small grid over its soundings, whether its bounds
// come from the soundings or from info files, and not a grid of the world.
TEST(Surfacebuilder, SurveyAcrossTheDateLineIsOneSmallGrid) {
  const struct {
    const char *name;
    double lon0;          // the first ping; 40 pings 2 m apart eastwards
    const char *lonflip;  // user defaults
    bool info;            // .inf files beside the data
  } cases[] = {
      {"date line", 179.9998, "-L0", false},
      {"date line, info files", 179.9998, "-L0", true},
      {"0 in 0 to 360", -0.0002, "-L1", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    qzu::test::TempDir dir;
    ASSERT_EQ(samples::run(dir, "usersettings", {c.lonflip}).status, 0);
    const std::vector<swath71::Ping> pings = eastward_track(c.lon0, 40, 2.0);
    ASSERT_TRUE(swath71::write(dir.path("a.qz71"), pings));
    qzu::test::write_file(dir.path("list.qz-1"), "a.qz71 71\n");
    if (c.info) {
      ASSERT_EQ(samples::run(dir, "swathstats", {"-F71", "-I", "a.qz71", "-G", "-O"}).status, 0);
    }
    for (const char *cell : {"", "-E5/5"}) {
      SCOPED_TRACE(cell);
      std::vector<std::string> args = {"-I", "list.qz-1", "-F1", "-N", "-O", "g"};
      if (*cell != '\0') args.push_back(cell);
      const auto r = samples::run(dir, "surfacebuilder", args);
      ASSERT_EQ(r.status, 0) << r.err;
      const Grid g = read_grid(dir.path("g.grd"));
      // About 80 m by 40 m: a few dozen nodes, all at 250 m.
      EXPECT_LT((g.nx - 1) * g.dx, 0.002) << g.xmin;
      EXPECT_LT(g.nx * g.ny, 400);
      int filled = 0;
      for (int i = 0; i < g.nx; ++i)
        for (int j = 0; j < g.ny; ++j) {
          if (g.empty(i, j)) continue;
          ++filled;
          EXPECT_FLOAT_EQ(g.z[i * g.ny + j], 250.0f);
        }
      EXPECT_GT(filled, g.nx * g.ny / 3);
      // The soundings on both sides of the line are in it.
      double lo = 1e9, hi = -1e9;
      for (int i = 0; i < g.nx; ++i)
        for (int j = 0; j < g.ny; ++j)
          if (!g.empty(i, j)) {
            lo = std::min(lo, g.xmin + i * g.dx);
            hi = std::max(hi, g.xmin + i * g.dx);
          }
      const double line = std::string(c.lonflip) == "-L1" ? 0.0 : 180.0;
      EXPECT_LT(std::remainder(lo - line, 360.0), -0.0001);
      EXPECT_GT(std::remainder(hi - line, 360.0), 0.0001);
    }
  }
}

// Bounds the user gives across the date line (or across 0 in 0 to 360),
// spelt either side of it, make a grid there holding the soundings of both
// sides, in either convention.
TEST(Surfacebuilder, GivenBoundsAcrossTheDateLineHoldBothSides) {
  const struct {
    const char *lonflip, *bounds;
    double west, line;
  } cases[] = {
      {"-L0", "179.9996/180.0004/-17.0003/-16.9997", 179.9996, 180.0},
      {"-L0", "-180.0004/-179.9996/-17.0003/-16.9997", -180.0004, 180.0},
      {"-L1", "179.9996/180.0004/-17.0003/-16.9997", 179.9996, 180.0},
      {"-L1", "-0.0004/0.0004/-17.0003/-16.9997", -0.0004, 0.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.lonflip << " -R" << c.bounds);
    qzu::test::TempDir dir;
    ASSERT_EQ(samples::run(dir, "usersettings", {c.lonflip}).status, 0);
    // 30 pings 20 m apart, 16 west of the line and 14 east.
    const std::vector<swath71::Ping> pings = eastward_track(c.line - 0.003, 30, 20.0);
    ASSERT_TRUE(swath71::write(dir.path("a.qz71"), pings));
    qzu::test::write_file(dir.path("list.qz-1"), "a.qz71 71\n");
    const auto r = samples::run(dir, "surfacebuilder",
                                {"-I", "list.qz-1", "-F1", "-N", "-O", "g", "-E5/5", std::string("-R") + c.bounds});
    ASSERT_EQ(r.status, 0) << r.err;
    const Grid g = read_grid(dir.path("g.grd"));
    EXPECT_NEAR(g.xmin, c.west, 1e-9);
    int west = 0, east = 0;
    for (int i = 0; i < g.nx; ++i)
      for (int j = 0; j < g.ny; ++j) {
        if (g.empty(i, j)) continue;
        EXPECT_FLOAT_EQ(g.z[i * g.ny + j], 250.0f);
        (std::remainder(g.xmin + i * g.dx - c.line, 360.0) < 0 ? west : east)++;
      }
    // The pings within 0.0004 degrees (42 m) of the line, two west and three
    // east, five soundings each across the grid's rows.
    EXPECT_GE(west, 10);
    EXPECT_GE(east, 10);
  }
}

// Damaged pings: beams at no place (NaN positions from distances out of all
// measure, or a heading of minus infinity) are left out; a track whose
// positions span more than any grid is refused with a message.
TEST(Surfacebuilder, SoundingsAtNoPlaceAreLeftOutAndNoGridSpansTheUnbounded) {
  qzu::test::TempDir dir;
  const auto pings = [](const std::function<void(int, swath71::Ping &)> &damage) {
    std::vector<swath71::Ping> p;
    for (int k = 0; k < 4; ++k) {
      p.push_back(swath71::make_ping(1.6e9 + k, 5, 0));
      p.back().lat += 1.0e-4 * k;
      damage(k, p.back());
    }
    return p;
  };
  const struct {
    const char *name;
    std::vector<swath71::Ping> pings;
    int status;
    const char *message;
  } cases[] = {
      {"one", pings([](int k, swath71::Ping &p) { p.across_step = k == 2 ? 1.0e300 : p.across_step; }), 0,
       "(from the spacing of the soundings)"},
      {"none", pings([](int, swath71::Ping &p) { p.heading = -INFINITY; }), QZ_ERROR_NO_DATA_IN_BOUNDS,
       "found no good soundings"},
      {"apart", pings([](int k, swath71::Ping &p) { p.lon = k % 2 == 0 ? -1.0e308 : 1.0e308; }), QZ_ERROR_BAD_PARAMETER,
       "no grid spans"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = dir.path(std::string(c.name) + ".qz71");
    ASSERT_TRUE(swath71::write(in, c.pings));
    const auto r = samples::run(dir, "surfacebuilder", {"-I", in, "-O", c.name});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(qzu::test::file_exists(dir.path(std::string(c.name) + ".grd")), c.status == 0);
  }
}

// A disk that fails while the grid is written, at its end included, when
// the file is flushed to it or when it is closed: a failed run with the grid
// that was there left as it was and nothing else left behind.
TEST(Surfacebuilder, AFailingDiskLeavesTheOldGridAndNoTemporary) {
  qzu::test::TempDir dir;
  const Surface flat = [](double, double) { return 50.0; };
  ASSERT_TRUE(write_lines(dir.path("a.qz71"), {0.0}, flat, 0.0, 0.0));
  // The same grid under a name as long: the same size.
  ASSERT_EQ(samples::run(dir, "surfacebuilder", {"-I", "a.qz71", "-E", "2", "-O", "h"}).status, 0);
  const auto size = static_cast<long long>(std::filesystem::file_size(dir.path("h.grd")));
  std::filesystem::remove(dir.path("h.grd"));
  const struct {
    const char *name;
    std::string value;
  } cases[] = {{"FAILING_DISK_BYTES", "0"},
               {"FAILING_DISK_BYTES", std::to_string(size / 2)},
               {"FAILING_DISK_BYTES", std::to_string(size - 1)},
               {"FAILING_DISK_CLOSE", "1"},
               {"FAILING_DISK_FSYNC", "1"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    qzu::test::write_file(dir.path("g.grd"), "old grid\n");
    const auto options =
        qzu::test::failing_disk(dir.path(), {{"FAILING_DISK_DIR", dir.path() + "/"}, {c.name, c.value}});
    const auto r = qzu::test::run("surfacebuilder", {"-I", "a.qz71", "-E", "2", "-O", "g"}, options);
    EXPECT_EQ(r.status, 5) << r.err;
    EXPECT_NE(r.err.find("Unable to write grid file g.grd"), std::string::npos) << r.err;
    EXPECT_TRUE(qzu::test::read_file(dir.path("g.grd")) == "old grid\n");
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.qz71", "g.grd"}));
  }
}

// An output name that is a link to a grid elsewhere: the grid it leads to
// is replaced, the link stays a link, and no temporary is left in either
// folder.
TEST(Surfacebuilder, AnOutputLinkKeepsPointingAtTheNewGrid) {
  qzu::test::TempDir dir;
  const Surface flat = [](double, double) { return 50.0; };
  ASSERT_TRUE(write_lines(dir.path("a.qz71"), {0.0}, flat));
  std::filesystem::create_directory(dir.path("grids"));
  qzu::test::write_file(dir.path("grids/kept.grd"), "old grid\n");
  std::filesystem::create_symlink("grids/kept.grd", dir.path("g.grd"));
  const auto r = samples::run(dir, "surfacebuilder", {"-I", "a.qz71", "-E", "2", "-F1", "-O", "g"});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(std::filesystem::is_symlink(dir.path("g.grd")));
  EXPECT_EQ(std::filesystem::read_symlink(dir.path("g.grd")), "grids/kept.grd");
  const Grid g = read_grid(dir.path("grids/kept.grd"));
  ASSERT_GT(g.nx * g.ny, 0);
  for (float v : g.z) {
    if (v != QZ_GRD_NODATA) {
      EXPECT_NEAR(v, 50.0, 1e-4);
    }
  }
  for (const char *folder : {"", "grids"}) {
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(dir.path(folder))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected =
        *folder == '\0' ? std::vector<std::string>{"a.qz71", "g.grd", "grids"} : std::vector<std::string>{"kept.grd"};
    EXPECT_EQ(names, expected);
  }
}

}  // namespace test_surfacebuilder
