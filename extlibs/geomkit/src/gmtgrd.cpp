// netCDF grids, current and older layout, into column-major node order.
#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "geomkit.h"
#include "sonarcore/io/qz_netcdf_header.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

// Larger grids than this are taken for damage (4 GB of floats).
constexpr long long kMaxNodes = 1LL << 30;

struct File {
  int id = -1;
  ~File() {
    if (id >= 0) nc_close(id);
  }
};

struct Grid {
  int nx = 0, ny = 0;
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0, dx = 0, dy = 0;
  bool y_down = false;  // file rows run from the top
  bool flat = false;    // z is one row after the other in one dimension
};

bool var_id(int nc, const char *name, int &id) {
  return nc_inq_varid(nc, name, &id) == NC_NOERR;
}

bool dim_len(int nc, int dim, size_t &len) {
  return nc_inq_dimlen(nc, dim, &len) == NC_NOERR;
}

// One-dimensional double variable of exactly n values.
bool read_vector(int nc, const char *name, size_t n, std::vector<double> &out) {
  int id, ndims, dims[NC_MAX_VAR_DIMS];
  size_t len;
  if (!var_id(nc, name, id) || nc_inq_varndims(nc, id, &ndims) != NC_NOERR || ndims != 1 ||
      nc_inq_vardimid(nc, id, dims) != NC_NOERR || !dim_len(nc, dims[0], len) || len != n)
    return false;
  out.resize(n);
  return nc_get_var_double(nc, id, out.data()) == NC_NOERR;
}

bool finite_all(std::initializer_list<double> v) {
  return std::all_of(v.begin(), v.end(), [](double d) { return std::isfinite(d); });
}

int node_offset(int nc, int varid) {
  int v = 0;
  if (nc_get_att_int(nc, varid, "node_offset", &v) != NC_NOERR) v = 0;
  return v;
}

// x, y coordinate variables and z(y, x).
int read_current(int nc, int zid, Grid &g) {
  int ndims, dims[NC_MAX_VAR_DIMS];
  size_t ny, nx;
  if (nc_inq_varndims(nc, zid, &ndims) != NC_NOERR || ndims != 2 || nc_inq_vardimid(nc, zid, dims) != NC_NOERR ||
      !dim_len(nc, dims[0], ny) || !dim_len(nc, dims[1], nx))
    return QZ_ERROR_BAD_FORMAT;
  if (nx < 2 || ny < 2 || static_cast<long long>(nx) * static_cast<long long>(ny) > kMaxNodes)
    return QZ_ERROR_BAD_FORMAT;
  char xname[NC_MAX_NAME + 1], yname[NC_MAX_NAME + 1];
  if (nc_inq_dimname(nc, dims[1], xname) != NC_NOERR || nc_inq_dimname(nc, dims[0], yname) != NC_NOERR)
    return QZ_ERROR_BAD_FORMAT;
  std::vector<double> x, y;
  if (!read_vector(nc, xname, nx, x) || !read_vector(nc, yname, ny, y)) return QZ_ERROR_BAD_FORMAT;
  g.nx = static_cast<int>(nx);
  g.ny = static_cast<int>(ny);
  g.xmin = x.front();
  g.xmax = x.back();
  g.y_down = y.front() > y.back();
  g.ymin = std::min(y.front(), y.back());
  g.ymax = std::max(y.front(), y.back());
  if (!finite_all({g.xmin, g.xmax, g.ymin, g.ymax}) || !(g.xmax > g.xmin) || !(g.ymax > g.ymin))
    return QZ_ERROR_BAD_FORMAT;
  g.dx = (g.xmax - g.xmin) / (g.nx - 1);
  g.dy = (g.ymax - g.ymin) / (g.ny - 1);
  return QZ_ERROR_NONE;
}

// x_range, y_range, spacing, dimension and a 1-D z, top row first.
int read_older(int nc, int zid, Grid &g) {
  std::vector<double> xr, yr, sp, dim;
  if (!read_vector(nc, "x_range", 2, xr) || !read_vector(nc, "y_range", 2, yr) || !read_vector(nc, "spacing", 2, sp) ||
      !read_vector(nc, "dimension", 2, dim))
    return QZ_ERROR_BAD_FORMAT;
  if (!finite_all({xr[0], xr[1], yr[0], yr[1], sp[0], sp[1], dim[0], dim[1]})) return QZ_ERROR_BAD_FORMAT;
  if (!(dim[0] >= 2 && dim[1] >= 2 && dim[0] * dim[1] <= static_cast<double>(kMaxNodes))) return QZ_ERROR_BAD_FORMAT;
  if (!(sp[0] > 0.0 && sp[1] > 0.0 && xr[1] > xr[0] && yr[1] > yr[0])) return QZ_ERROR_BAD_FORMAT;
  const int nx = static_cast<int>(dim[0]), ny = static_cast<int>(dim[1]);
  const int pixel = node_offset(nc, zid) != 0 ? 1 : 0;
  // The spacing must give the dimensions over the ranges.
  const double cols = (xr[1] - xr[0]) / sp[0] + (pixel ? 0 : 1), rows = (yr[1] - yr[0]) / sp[1] + (pixel ? 0 : 1);
  if (std::fabs(cols - nx) > 0.01 || std::fabs(rows - ny) > 0.01) return QZ_ERROR_BAD_FORMAT;
  int ndims, dims[NC_MAX_VAR_DIMS];
  size_t len;
  if (nc_inq_varndims(nc, zid, &ndims) != NC_NOERR || ndims != 1 || nc_inq_vardimid(nc, zid, dims) != NC_NOERR ||
      !dim_len(nc, dims[0], len) || len != static_cast<size_t>(nx) * static_cast<size_t>(ny))
    return QZ_ERROR_BAD_FORMAT;
  g.nx = nx;
  g.ny = ny;
  g.dx = sp[0];
  g.dy = sp[1];
  const double half = pixel ? 0.5 : 0.0;
  g.xmin = xr[0] + half * g.dx;
  g.xmax = xr[1] - half * g.dx;
  g.ymin = yr[0] + half * g.dy;
  g.ymax = yr[1] - half * g.dy;
  g.y_down = true;
  g.flat = true;
  return QZ_ERROR_NONE;
}

// Numeric attribute values of a variable; false when absent, text, or not
// 1..max values long.
bool number_att(int nc, int var, const char *name, size_t max, std::vector<double> &out) {
  nc_type type;
  size_t len = 0;
  if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR || type == NC_CHAR || type == NC_STRING || len < 1 ||
      len > max)
    return false;
  out.resize(len);
  return nc_get_att_double(nc, var, name, out.data()) == NC_NOERR;
}

// A text attribute of a variable (or NC_GLOBAL); false when absent or empty.
bool text_att(int nc, int var, const char *name, std::string &out) {
  nc_type type;
  size_t len = 0;
  if (nc_inq_att(nc, var, name, &type, &len) != NC_NOERR || type != NC_CHAR || len == 0) return false;
  out.assign(len, '\0');
  if (nc_get_att_text(nc, var, name, out.data()) != NC_NOERR) return false;
  out.resize(std::strlen(out.c_str()));
  return !out.empty();
}

// How the stored z values become node values: packing, and the values that
// mark a node without data (NaN always does).
struct Packing {
  double scale = 1.0, offset = 0.0;
  std::vector<double> nodata;  // _FillValue and missing_value, as stored
  bool ranged = false;
  bool range_stored = true;  // the range is in stored (packed) units
  double lo = 0.0, hi = 0.0;

  explicit Packing(int nc, int zid) {
    std::vector<double> v;
    if (number_att(nc, zid, "scale_factor", 1, v)) scale = v[0];
    if (number_att(nc, zid, "add_offset", 1, v)) offset = v[0];
    for (const char *name : {"_FillValue", "missing_value"})
      if (number_att(nc, zid, name, 16, v)) nodata.insert(nodata.end(), v.begin(), v.end());
    if (number_att(nc, zid, "valid_range", 2, v) && v.size() == 2) {
      ranged = true;
      lo = v[0];
      hi = v[1];
      // A range of the variable's own type is in stored units; another type
      // gives it in the values the packing yields.
      nc_type ztype, rtype;
      range_stored = nc_inq_vartype(nc, zid, &ztype) == NC_NOERR &&
                     nc_inq_atttype(nc, zid, "valid_range", &rtype) == NC_NOERR && ztype == rtype;
    }
  }

  // The node value of a stored value, or nothing (false).
  bool value(double stored, float &out) const {
    if (std::isnan(stored)) return false;
    for (double m : nodata)
      if (stored == m) return false;
    const double v = stored * scale + offset;
    if (ranged) {
      const double r = range_stored ? stored : v;
      if (r < lo || r > hi) return false;
    }
    out = static_cast<float>(v);
    return std::isfinite(out);
  }
};

// Row `row` of the file's z values (file order) into `out`.
bool read_row(int nc, int zid, const Grid &g, int row, double *out) {
  if (g.flat) {
    const size_t start[1] = {static_cast<size_t>(row) * static_cast<size_t>(g.nx)};
    const size_t count[1] = {static_cast<size_t>(g.nx)};
    return nc_get_vara_double(nc, zid, start, count, out) == NC_NOERR;
  }
  const size_t start[2] = {static_cast<size_t>(row), 0};
  const size_t count[2] = {1, static_cast<size_t>(g.nx)};
  return nc_get_vara_double(nc, zid, start, count, out) == NC_NOERR;
}

// The grid's projection: the well-known text of a CF grid_mapping variable
// (crs_wkt or spatial_ref), else a global "projection" text; geographic when
// neither is there or the text names a geographic system. False (message at
// verbose 1) when the text does not fit the caller's 1024 bytes.
bool projection(int verbose, int nc, int zid, const char *grdfile, int *mode, char *id) {
  std::string text, mapping;
  int mid = -1;
  const bool mapped = text_att(nc, zid, "grid_mapping", mapping) && var_id(nc, mapping.c_str(), mid) &&
                      (text_att(nc, mid, "crs_wkt", text) || text_att(nc, mid, "spatial_ref", text));
  if (!mapped && !text_att(nc, NC_GLOBAL, "projection", text)) text.clear();
  const size_t start = text.find_first_not_of(" \t\r\n");
  const std::string head = start == std::string::npos ? "" : text.substr(start, 8);
  const bool geographic =
      text.empty() || head.starts_with("GEOGCS") || head.starts_with("GEOGCRS") || head.starts_with("GEODCRS");
  if (geographic) {
    *mode = 0;
    std::snprintf(id, 1024, "%s", "Geographic");
    return true;
  }
  if (text.size() > 1023) {
    if (verbose > 0)
      std::fprintf(stderr, "geomkit: <%s> gives a projection of %zu characters, more than 1023\n", grdfile,
                   text.size());
    return false;
  }
  *mode = 1;
  std::snprintf(id, 1024, "%s", text.c_str());
  return true;
}

// Records of a classic file's record variable past the file's end read as
// fill values: a damaged record count would make a grid as large as it
// says, of little but fills.
bool rows_in_file(const char *path, const qz::netcdf::RecordLayout *classic, int nc, int zid) {
  int ndims = 0, unlimited = -1;
  if (classic == nullptr || nc_inq_unlimdim(nc, &unlimited) != NC_NOERR || unlimited < 0 ||
      nc_inq_varndims(nc, zid, &ndims) != NC_NOERR || ndims < 1)
    return true;
  std::vector<int> dims(static_cast<size_t>(ndims));
  size_t records = 0;
  if (nc_inq_vardimid(nc, zid, dims.data()) != NC_NOERR || dims[0] != unlimited ||
      nc_inq_dimlen(nc, unlimited, &records) != NC_NOERR)
    return true;
  return qz::netcdf::records_in_file(path, classic, records, 0, "z") >= records;
}

}  // namespace

extern "C" int qz_read_gmt_grd(int verbose, const char *grdfile, int *grid_projection_mode, char *grid_projection_id,
                               float *nodatavalue, int *nxy, int *n_columns, int *n_rows, double *min, double *max,
                               double *xmin, double *xmax, double *ymin, double *ymax, double *dx, double *dy,
                               float **data, int *error) {
  *error = QZ_ERROR_NONE;
  *data = nullptr;
  *nxy = *n_columns = *n_rows = 0;
  File f;
  // The netCDF library allocates what a header's counts say, however few
  // bytes follow them: a damaged header is refused before it looks.
  qz::netcdf::RecordLayout layout;
  const bool classic = grdfile != nullptr && qz::netcdf::record_layout(grdfile, &layout);
  if (grdfile == nullptr || (!classic && !qz::netcdf::header_fits_file(grdfile)) ||
      nc_open(grdfile, NC_NOWRITE, &f.id) != NC_NOERR) {
    f.id = -1;
    *error = QZ_ERROR_OPEN_FAIL;
    if (verbose > 0) std::fprintf(stderr, "geomkit: unable to open grid <%s>\n", grdfile ? grdfile : "");
    return QZ_FAILURE;
  }
  Grid g;
  int zid = -1;
  int status = QZ_ERROR_BAD_FORMAT;
  const bool has_z = var_id(f.id, "z", zid);
  if (has_z && !rows_in_file(grdfile, classic ? &layout : nullptr, f.id, zid)) {
    *error = QZ_ERROR_BAD_FORMAT;
    if (verbose > 0) std::fprintf(stderr, "geomkit: <%s> holds fewer rows than its header gives\n", grdfile);
    return QZ_FAILURE;
  }
  if (has_z) {
    int x_range = -1;
    status = var_id(f.id, "x_range", x_range) ? read_older(f.id, zid, g) : read_current(f.id, zid, g);
  }
  if (status != QZ_ERROR_NONE) {
    *error = status;
    if (verbose > 0) std::fprintf(stderr, "geomkit: <%s> is not a grid this reader knows\n", grdfile);
    return QZ_FAILURE;
  }

  if (!projection(verbose, f.id, zid, grdfile, grid_projection_mode, grid_projection_id)) {
    *error = QZ_ERROR_BAD_FORMAT;
    return QZ_FAILURE;
  }

  const size_t n = static_cast<size_t>(g.nx) * static_cast<size_t>(g.ny);
  void *p = nullptr;
  if (qz_mallocd(verbose, __FILE__, __LINE__, n * sizeof(float), &p, error) != QZ_SUCCESS) return QZ_FAILURE;
  auto *out = static_cast<float *>(p);
  const Packing packing(f.id, zid);
  std::vector<double> stored(static_cast<size_t>(g.nx));
  bool any = false;
  double lo = 0.0, hi = 0.0;
  for (int row = 0; row < g.ny; ++row) {
    if (!read_row(f.id, zid, g, row, stored.data())) {
      qz_freed(verbose, __FILE__, __LINE__, &p, error);
      *error = QZ_ERROR_BAD_FORMAT;
      if (verbose > 0) std::fprintf(stderr, "geomkit: <%s>: row %d of z cannot be read\n", grdfile, row);
      return QZ_FAILURE;
    }
    const int j = g.y_down ? g.ny - 1 - row : row;
    for (int i = 0; i < g.nx; ++i) {
      float v = QZ_GRD_NODATA;
      if (packing.value(stored[static_cast<size_t>(i)], v)) {
        lo = any ? std::min(lo, double(v)) : v;
        hi = any ? std::max(hi, double(v)) : v;
        any = true;
      } else {
        v = QZ_GRD_NODATA;
      }
      out[static_cast<size_t>(i) * g.ny + j] = v;
    }
  }

  *nodatavalue = QZ_GRD_NODATA;
  *n_columns = g.nx;
  *n_rows = g.ny;
  *nxy = g.nx * g.ny;
  *min = lo;
  *max = hi;
  *xmin = g.xmin;
  *xmax = g.xmax;
  *ymin = g.ymin;
  *ymax = g.ymax;
  *dx = g.dx;
  *dy = g.dy;
  *data = out;
  return QZ_SUCCESS;
}
