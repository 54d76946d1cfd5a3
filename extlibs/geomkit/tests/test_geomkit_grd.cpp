// netCDF grid reading: both layouts and registrations from CDL fixtures
// compiled with ncgen, NaN cells, node order, and files that are not grids.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "geomkit.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_geomkit_grd {

namespace {

// 4 columns x 3 rows; value = 10 * column + row (row 0 south), the
// south-west node and one more are NaN.
const char *kCurrentCdl = R"(netcdf g {
dimensions:
  x = 4 ;
  y = 3 ;
variables:
  double x(x) ;
  double y(y) ;
  float z(y, x) ;
%s
data:
  x = %s ;
  y = %s ;
  z = NaN, 10, 20, 30,
      1, 11, 21, NaN,
      2, 12, 22, 32 ;
}
)";

// The older layout stores rows from the top (north) down.
const char *kOlderCdl = R"(netcdf g {
dimensions:
  side = 2 ;
  xysize = 12 ;
variables:
  double x_range(side) ;
  double y_range(side) ;
  double z_range(side) ;
  double spacing(side) ;
  int dimension(side) ;
  float z(xysize) ;
    z:node_offset = %d ;
data:
  x_range = %s ;
  y_range = %s ;
  z_range = 1, 32 ;
  spacing = 0.5, 0.25 ;
  dimension = 4, 3 ;
  z = 2, 12, 22, 32,
      1, 11, 21, NaN,
      NaN, 10, 20, 30 ;
}
)";

std::string current_cdl(const std::string &attrs, const std::string &x, const std::string &y, bool north_first) {
  std::vector<char> buf(4096);
  std::snprintf(buf.data(), buf.size(), kCurrentCdl, attrs.c_str(), x.c_str(), y.c_str());
  std::string cdl = buf.data();
  if (north_first) {
    // Rows stored north first under a decreasing y: the same grid.
    const std::string rows = "z = NaN, 10, 20, 30,\n      1, 11, 21, NaN,\n      2, 12, 22, 32 ;";
    cdl.replace(cdl.find(rows), rows.size(), "z = 2, 12, 22, 32,\n      1, 11, 21, NaN,\n      NaN, 10, 20, 30 ;");
  }
  return cdl;
}

std::string older_cdl(int node_offset, const std::string &x_range, const std::string &y_range) {
  std::vector<char> buf(4096);
  std::snprintf(buf.data(), buf.size(), kOlderCdl, node_offset, x_range.c_str(), y_range.c_str());
  return buf.data();
}

std::string compile(const qz::test::TempDir &dir, const std::string &name, const std::string &cdl) {
  const std::string src = dir.path(name + ".cdl"), out = dir.path(name + ".grd");
  qz::test::write_file(src, std::vector<unsigned char>(cdl.begin(), cdl.end()));
  const std::string cmd = "ncgen -o '" + out + "' '" + src + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "ncgen (netcdf-bin) failed on\n" << cdl;
  return out;
}

struct Read {
  int status = 0, error = 0, mode = -1, nxy = 0, nx = 0, ny = 0;
  char id[1024] = {0};
  float nodata = 0;
  double min = 0, max = 0, xmin = 0, xmax = 0, ymin = 0, ymax = 0, dx = 0, dy = 0;
  std::vector<float> data;
};

Read read(const std::string &path) {
  Read r;
  float *data = nullptr;
  r.status = qz_read_gmt_grd(0, path.c_str(), &r.mode, r.id, &r.nodata, &r.nxy, &r.nx, &r.ny, &r.min, &r.max, &r.xmin,
                             &r.xmax, &r.ymin, &r.ymax, &r.dx, &r.dy, &data, &r.error);
  if (data != nullptr) {
    r.data.assign(data, data + r.nxy);
    int e = 0;
    qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&data), &e);
  }
  return r;
}

struct Case {
  const char *name;
  std::string cdl;
  double xmin, xmax, ymin, ymax;
  int mode;
};

TEST(GeomkitGrid, BothLayoutsAndRegistrations) {
  qz::test::TempDir dir;
  const std::vector<Case> cases = {
      {"current, node", current_cdl("", "-2, -1.5, -1, -0.5", "50, 50.25, 50.5", false), -2, -0.5, 50, 50.5, 0},
      {"current, pixel, projected",
       current_cdl(":node_offset = 1 ;\n  :projection = \"EPSG:32631\" ;", "-1.75, -1.25, -0.75, -0.25",
                   "50.125, 50.375, 50.625", false),
       -1.75, -0.25, 50.125, 50.625, 1},
      {"current, north first", current_cdl("", "-2, -1.5, -1, -0.5", "50.5, 50.25, 50", true), -2, -0.5, 50, 50.5, 0},
      {"older, node", older_cdl(0, "-2, -0.5", "50, 50.5"), -2, -0.5, 50, 50.5, 0},
      {"older, pixel", older_cdl(1, "-2, 0", "50, 50.75"), -1.75, -0.25, 50.125, 50.625, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const Read r = read(compile(dir, "g", c.cdl));
    ASSERT_EQ(r.status, QZ_SUCCESS) << r.error;
    EXPECT_EQ(r.nx, 4);
    EXPECT_EQ(r.ny, 3);
    EXPECT_EQ(r.nxy, 12);
    EXPECT_DOUBLE_EQ(r.xmin, c.xmin);
    EXPECT_DOUBLE_EQ(r.xmax, c.xmax);
    EXPECT_DOUBLE_EQ(r.ymin, c.ymin);
    EXPECT_DOUBLE_EQ(r.ymax, c.ymax);
    EXPECT_DOUBLE_EQ(r.dx, 0.5);
    EXPECT_DOUBLE_EQ(r.dy, 0.25);
    EXPECT_EQ(r.min, 1.0);
    EXPECT_EQ(r.max, 32.0);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_STREQ(r.id, c.mode == 1 ? "EPSG:32631" : "Geographic");
    ASSERT_EQ(r.data.size(), 12u);
    // Node (i, j) = data[i * rows + j], row 0 south.
    EXPECT_EQ(r.data[0 * 3 + 0], r.nodata);
    EXPECT_EQ(r.data[1 * 3 + 2], 12.0f);
    EXPECT_EQ(r.data[3 * 3 + 1], r.nodata);
    EXPECT_EQ(r.data[2 * 3 + 1], 21.0f);
    EXPECT_EQ(r.data[3 * 3 + 0], 30.0f);
  }
}

TEST(GeomkitGrid, FilesThatAreNotGridsFailCleanly) {
  qz::test::TempDir dir;
  const std::string text = dir.path("text.grd");
  qz::test::write_file(text, std::vector<unsigned char>{'n', 'o', 't', ' ', 'a', ' ', 'g', 'r', 'i', 'd', '\n'});
  struct Bad {
    const char *name;
    std::string path;
    int error;
  };
  const std::vector<Bad> bad = {
      {"missing", dir.path("missing.grd"), QZ_ERROR_OPEN_FAIL},
      {"not netCDF", text, QZ_ERROR_OPEN_FAIL},
      {"no z", compile(dir, "noz", "netcdf n {\ndimensions:\n  x = 2 ;\nvariables:\n  double x(x) ;\ndata:\n  x = 1, 2 ;\n}\n"),
       QZ_ERROR_BAD_FORMAT},
      {"one-dimensional z without ranges",
       compile(dir, "flat", "netcdf n {\ndimensions:\n  n = 4 ;\nvariables:\n  float z(n) ;\ndata:\n  z = 1, 2, 3, 4 ;\n}\n"),
       QZ_ERROR_BAD_FORMAT},
      // Spacing that does not give the stored dimensions.
      {"older, spacing against dimension", compile(dir, "older", older_cdl(0, "-2, 3", "50, 50.5")),
       QZ_ERROR_BAD_FORMAT},
  };
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.name);
    const Read r = read(b.path);
    EXPECT_EQ(r.status, QZ_FAILURE);
    EXPECT_EQ(r.error, b.error);
    EXPECT_TRUE(r.data.empty());
  }
}

}  // namespace

}  // namespace test_geomkit_grd
