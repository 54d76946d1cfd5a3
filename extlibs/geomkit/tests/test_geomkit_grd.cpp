// netCDF grid reading: both layouts and registrations from CDL fixtures
// compiled with ncgen, NaN cells, node order, packing, no-data markers and
// projections, real grids written by other software, and files that are not
// grids.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "geomkit.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/qz_largest_block.hpp"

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
      {"no z",
       compile(dir, "noz", "netcdf n {\ndimensions:\n  x = 2 ;\nvariables:\n  double x(x) ;\ndata:\n  x = 1, 2 ;\n}\n"),
       QZ_ERROR_BAD_FORMAT},
      {"one-dimensional z without ranges",
       compile(dir, "flat",
               "netcdf n {\ndimensions:\n  n = 4 ;\nvariables:\n  float z(n) ;\ndata:\n  z = 1, 2, 3, 4 ;\n}\n"),
       QZ_ERROR_BAD_FORMAT},
      // Spacing that does not give the stored dimensions.
      {"older, spacing against dimension", compile(dir, "older", older_cdl(0, "-2, 3", "50, 50.5")),
       QZ_ERROR_BAD_FORMAT},
      {"a cube",
       compile(dir, "cube",
               "netcdf c {\ndimensions:\n  t = 2 ;\n  y = 2 ;\n  x = 2 ;\nvariables:\n"
               "  double x(x) ;\n  double y(y) ;\n  float z(t, y, x) ;\ndata:\n  x = 0, 1 ;\n"
               "  y = 0, 1 ;\n  z = 1, 2, 3, 4, 5, 6, 7, 8 ;\n}\n"),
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

// A damaged grid is refused with `error`, without a block anywhere near the
// size its header claims.
void expect_refused(const qz::test::TempDir &dir, const std::vector<unsigned char> &bytes, int error) {
  const std::string path = dir.path("damaged.grd");
  ASSERT_TRUE(qz::test::write_file(path, bytes));
  qz::test::largest_block_reset();
  const Read r = read(path);
  EXPECT_EQ(r.status, QZ_FAILURE);
  EXPECT_EQ(r.error, error);
  EXPECT_TRUE(r.data.empty());
  if (qz::test::largest_block_watching()) {
    EXPECT_LT(qz::test::largest_block(), std::size_t{64} << 20);
  }
}

// A header whose counts ask for more than the file holds is refused before
// the netCDF library allocates by them: a grid compiled whole, then one
// count in its header raised (the attribute's value count, the dimension's
// length, each found after its name).
TEST(GeomkitGrid, HeadersAskingForMoreThanTheFileAreRefused) {
  qz::test::TempDir dir;
  const std::string whole = compile(dir, "whole",
                                    "netcdf g {\ndimensions:\n  x = 2 ;\n  y = 2 ;\nvariables:\n  double x(x) ;\n"
                                    "  double y(y) ;\n  float z(y, x) ;\n    z:long_name = \"depth\" ;\n"
                                    "  :title = \"grid\" ;\ndata:\n  x = 0, 1 ;\n  y = 0, 1 ;\n  z = 1, 2, 3, 4 ;\n}\n");
  ASSERT_EQ(read(whole).status, QZ_SUCCESS);
  const std::vector<unsigned char> bytes = qz::test::read_file(whole);
  struct Case {
    const char *what;
    std::string name;  // padded to 4 bytes as the header holds it
    std::size_t skip;  // from the name's end to the count
  } cases[] = {
      {"a global attribute of 2,147,483,632 characters", std::string("title\0\0\0", 8), 4},
      {"a variable attribute of 2,147,483,632 characters", std::string("long_name\0\0\0", 12), 4},
      {"a dimension of 2,147,483,632 nodes", std::string("\0\0\0\1y\0\0\0", 8), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto at = std::search(bytes.begin(), bytes.end(), c.name.begin(), c.name.end());
    ASSERT_NE(at, bytes.end());
    std::vector<unsigned char> damaged = bytes;
    const std::size_t count = static_cast<std::size_t>(at - bytes.begin()) + c.name.size() + c.skip;
    ASSERT_LE(count + 4, damaged.size());
    for (int k = 0; k < 4; k++) damaged[count + k] = static_cast<unsigned char>(0x7FFFFFF0u >> (24 - 8 * k));
    expect_refused(dir, damaged, QZ_ERROR_OPEN_FAIL);
  }
}

// Rows along the record dimension that the file does not hold would read as
// fill values: a record count past the file's end, or a file cut short, is
// refused, not read as a grid of fills as large as the count.
TEST(GeomkitGrid, RecordRowsPastTheFileAreRefused) {
  qz::test::TempDir dir;
  const std::string whole = compile(dir, "records",
                                    "netcdf g {\ndimensions:\n  x = 2 ;\n  y = UNLIMITED ;\nvariables:\n"
                                    "  double x(x) ;\n  double y(y) ;\n  float z(y, x) ;\ndata:\n  x = 0, 1 ;\n"
                                    "  y = 0, 1, 2 ;\n  z = 1, 2, 3, 4, 5, 6 ;\n}\n");
  const Read r = read(whole);
  ASSERT_EQ(r.status, QZ_SUCCESS) << r.error;
  ASSERT_EQ(r.ny, 3);
  EXPECT_EQ(r.data[0 * 3 + 2], 5.0f);
  const std::vector<unsigned char> bytes = qz::test::read_file(whole);
  std::vector<unsigned char> counted = bytes;  // numrecs, big-endian after the magic
  counted[5] = counted[6] = 0xFF;
  // The same with z's name given 3 bytes, "z" and two NULs: the library
  // takes the name up to its first NUL.
  std::vector<unsigned char> padded_name = counted;
  const std::string z_name("\0\0\0\1z\0\0\0", 8);
  const auto z_at = std::search(padded_name.begin(), padded_name.end(), z_name.begin(), z_name.end());
  ASSERT_NE(z_at, padded_name.end());
  z_at[3] = 3;
  const std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 4);
  struct Case {
    const char *what;
    const std::vector<unsigned char> &bytes;
  } cases[] = {{"16,776,963 records claimed", counted},
               {"as many, under a name with NULs after it", padded_name},
               {"the last row cut short", cut}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused(dir, c.bytes, QZ_ERROR_BAD_FORMAT);
  }
}

// Packed integers: value = stored * 0.5 + 100; -1 (the fill), -2 (missing)
// and anything outside -10..10 stored mark nodes without data.
TEST(GeomkitGrid, PackedValuesAndNoDataMarkers) {
  qz::test::TempDir dir;
  const std::string cdl = R"(netcdf p {
dimensions:
  x = 4 ;
  y = 3 ;
variables:
  double x(x) ;
  double y(y) ;
  short z(y, x) ;
    z:scale_factor = 0.5 ;
    z:add_offset = 100. ;
    z:_FillValue = -1s ;
    z:missing_value = -2s ;
    z:valid_range = -10s, 10s ;
data:
  x = 0, 1, 2, 3 ;
  y = 0, 1, 2 ;
  z = 4, -1, -2, 11,
      -10, 10, 0, 3,
      _, 1, 2, -11 ;
}
)";
  const Read r = read(compile(dir, "packed", cdl));
  ASSERT_EQ(r.status, QZ_SUCCESS) << r.error;
  ASSERT_EQ(r.data.size(), 12u);
  const float n = r.nodata;
  // Column by column from the south-west: data[i * rows + j].
  const std::vector<float> want = {102.0f, 95.0f, n, n, 105.0f, 100.5f, n, 100.0f, 101.0f, n, 101.5f, n};
  EXPECT_EQ(r.data, want);
  EXPECT_EQ(r.min, 95.0);
  EXPECT_EQ(r.max, 105.0);
}

// A CF grid_mapping variable names the projection by its well-known text.
TEST(GeomkitGrid, GridMappingTextGivesTheProjection) {
  const std::string utm =
      R"(PROJCS["WGS 84 / UTM zone 31N",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],)"
      R"(PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],)"
      R"(PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",3],PARAMETER["scale_factor",0.9996],)"
      R"(PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["metre",1]])";
  const std::string geographic =
      R"(GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],)"
      R"(UNIT["degree",0.0174532925199433]])";
  // A text attribute of the mapping variable, quoted for CDL.
  auto text = [](const std::string &name, std::string t) {
    for (size_t at = t.find('"'); at != std::string::npos; at = t.find('"', at + 2)) t.insert(at, "\\");
    return "  crs:" + name + " = \"" + t + "\" ;\n";
  };
  const std::string mapped = "  z:grid_mapping = \"crs\" ;\n";
  struct Case {
    const char *name;
    std::string attributes;
    int mode;
    std::string id;
  } cases[] = {
      {"crs_wkt", mapped + text("crs_wkt", utm), 1, utm},
      {"spatial_ref", mapped + text("spatial_ref", utm), 1, utm},
      {"over a global projection", mapped + text("crs_wkt", utm) + "  :projection = \"EPSG:32632\" ;\n", 1, utm},
      {"geographic text", mapped + text("crs_wkt", geographic), 0, "Geographic"},
      {"a mapping without text", mapped + text("grid_mapping_name", "latitude_longitude"), 0, "Geographic"},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string cdl =
        "netcdf m {\ndimensions:\n  x = 2 ;\n  y = 2 ;\nvariables:\n  double x(x) ;\n  double y(y) ;\n"
        "  float z(y, x) ;\n  int crs ;\n" +
        c.attributes + "data:\n  x = 500000, 501000 ;\n  y = 0, 1000 ;\n  z = 1, 2, 3, 4 ;\n}\n";
    const Read r = read(compile(dir, "m", cdl));
    ASSERT_EQ(r.status, QZ_SUCCESS) << r.error;
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(std::string(r.id), c.id);
  }
}

// A real grid of testdata/, read whole into `r`: nx columns by ny rows.
void read_sample(const char *relative, int nx, int ny, Read &r) {
  const std::string path = qz::test::testdata(relative);
  QZ_REQUIRE_FILE(path);
  r = read(path);
  ASSERT_EQ(r.status, QZ_SUCCESS) << r.error;
  ASSERT_EQ(r.nx, nx);
  ASSERT_EQ(r.ny, ny);
}

TEST(GeomkitGrid, RealGridsReadAsWritten) {
  {
    // Packed topography in km: stored -5494 at the south-west node.
    Read r;
    ASSERT_NO_FATAL_FAILURE(read_sample("grids/HI_topo_04.nc", 181, 85, r));
    EXPECT_EQ(r.mode, 0);
    EXPECT_FLOAT_EQ(r.data[0], -5.494f);
    EXPECT_FLOAT_EQ(r.data[180 * 85 + 84], -5.269f);
    EXPECT_NEAR(r.min, -5.784, 1e-6);  // the file's actual_range
    EXPECT_NEAR(r.max, 2.804, 1e-6);
    EXPECT_EQ(std::count(r.data.begin(), r.data.end(), r.nodata), 0);
  }
  {
    // A UTM zone 5 grid with integer fills.
    Read r;
    ASSERT_NO_FATAL_FAILURE(read_sample("grids/Kilauea.utm.nc", 857, 793, r));
    EXPECT_EQ(std::count(r.data.begin(), r.data.end(), r.nodata), 20656);
    EXPECT_EQ(r.data[0], 85.0f);
    EXPECT_EQ(r.data[300 * 793 + 400], 994.0f);
    EXPECT_EQ(r.data[856 * 793 + 792], 583.0f);
    EXPECT_EQ(r.min, 0.0);  // the file's actual_range
    EXPECT_EQ(r.max, 1505.0);
    ASSERT_EQ(r.mode, 1);
    EXPECT_NE(std::string(r.id).find("Transverse_Mercator"), std::string::npos) << r.id;
    // The text serves as a projection: the corners lie on Kilauea.
    void *pj = nullptr;
    int error = 0;
    ASSERT_EQ(qz_proj_init(0, r.id, &pj, &error), QZ_SUCCESS) << error;
    double lon = 0, lat = 0;
    EXPECT_EQ(qz_proj_inverse(0, pj, r.xmin, r.ymin, &lon, &lat, &error), QZ_SUCCESS);
    EXPECT_NEAR(lon, -155.337033, 1e-5);
    EXPECT_NEAR(lat, 19.247632, 1e-5);
    EXPECT_EQ(qz_proj_inverse(0, pj, r.xmax, r.ymax, &lon, &lat, &error), QZ_SUCCESS);
    EXPECT_NEAR(lon, -155.095600, 1e-5);
    EXPECT_NEAR(lat, 19.465172, 1e-5);
    qz_proj_free(0, &pj, &error);
  }
  {
    // Coordinates stored as floats, depths as shorts, rows from the south.
    Read r;
    ASSERT_NO_FATAL_FAILURE(read_sample("grids/tut_bathy.nc", 73, 61, r));
    EXPECT_EQ(r.mode, 0);
    EXPECT_EQ(r.xmin, -66.0);
    EXPECT_EQ(r.xmax, -60.0);
    EXPECT_EQ(r.ymin, 30.0);
    EXPECT_EQ(r.ymax, 35.0);
    EXPECT_EQ(r.data[0], -4815.0f);
    EXPECT_EQ(r.data[30 * 61 + 20], -4387.0f);
    EXPECT_EQ(r.data[14 * 61 + 27], -89.0f);  // the shallowest node
    EXPECT_EQ(r.data[72 * 61 + 60], -4547.0f);
    EXPECT_EQ(r.min, -5475.0);  // the file's actual_range
    EXPECT_EQ(r.max, -89.0);
    EXPECT_EQ(std::count(r.data.begin(), r.data.end(), r.nodata), 0);
  }
}

}  // namespace

}  // namespace test_geomkit_grd
