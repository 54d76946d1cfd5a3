// surfacebuilder: grids the good soundings of the swath files of a datalist
// into a netCDF grid (x, y and z(y, x), geographic, the nodes on the grid
// lines). The soundings stream through once into per-node sums, so memory
// follows the grid, not the data. The grid appears only when complete.
#include <fcntl.h>
#include <netcdf.h>
#include <netcdf_mem.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "qz_swathread.h"
#include "qz_heap_kept.hpp"
#include "qz_utilframe.h"
#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_info.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr std::size_t kMaxName = 1023;
constexpr long long kMaxNodes = 400LL * 1000 * 1000;
constexpr int kMeanMode = 1, kGaussMode = 5;

constexpr qzu::LongOption kLong[] = {{"help", false, 'H'}, {"verbose", false, 'V'}};

constexpr qzu::ProgramSpec kProgram{
    .name = "SURFACEBUILDER",
    .description =
        "SURFACEBUILDER grids the good soundings (flagged and null beams left out) of\n"
        "every swath file of a datalist into the netCDF grid <root>.grd: variables\n"
        "x (longitude), y (latitude) and z(y, x), nodes on the grid lines.\n"
        "\t-I list     datalist (or one swath file)\n"
        "\t-O root     output root; the grid is root.grd\n"
        "\t-A kind     1: depth, positive down (default); 2: topography, positive up\n"
        "\t-F mode     1: simple mean of the soundings nearest each node;\n"
        "\t            5: Gaussian-weighted mean of the soundings within one cell\n"
        "\t            of each node, weight exp(-(d/c)^2 / 0.18) with d the distance\n"
        "\t            and c the cell size (default 5)\n"
        "\t-N          empty nodes are NaN (otherwise they hold 99999, which the grid\n"
        "\t            names as its missing value)\n"
        "\t-C n        fills gaps of up to n empty nodes between filled nodes along\n"
        "\t            a row or a column by linear interpolation (default 0)\n"
        "\t-R w/e/s/n  bounds in degrees (default: the data's, from the files' .inf\n"
        "\t            where present, else from the soundings)\n"
        "\t-E dx/dy    cell size in metres (default: the mean spacing of the\n"
        "\t            soundings along and across track, the larger; printed)\n"
        "Example: surfacebuilder -I datalistp.qz-1 -A2 -F5 -N -C2 -O ProjectTopoAdj",
    .usage = "surfacebuilder -I datalist -O root [-A kind -F mode -N -C n -R w/e/s/n -E dx/dy -V -H]",
    .optstring = "A:a:C:c:E:e:F:f:HhI:i:NnO:o:R:r:Vv",
    .long_options = kLong,
};

struct Settings {
  std::string input, root;
  int kind = 1, mode = kGaussMode, fill = 0;
  bool nan = false, bounds_given = false, cell_given = false;
  double bounds[4] = {};
  double dx_m = 0.0, dy_m = 0.0;
};

// One pass over every good sounding: `each(lon, lat, depth)`.
template <typename Each>
std::optional<int> soundings(const qzu::Frame &frame, const std::string &input, int lonflip, Each each,
                             double *spacing_sum = nullptr, long long *spacing_n = nullptr) {
  int format = 0;
  return frame.walk_input(input, format, 0, [&](const qzu::InputFile &f) -> std::optional<int> {
    qzu::SwathFile in;
    if (auto code = in.open(frame, f, lonflip)) return code;
    qzu::Record r;
    double last_lon = 0, last_lat = 0;
    bool have_last = false;
    while (in.next(r)) {
      if (r.kind != QZ_DATA_DATA) continue;
      double mlon = 0, mlat = 0;
      qz_coor_scale(0, r.navlat, &mlon, &mlat);
      const double h = r.heading * M_PI / 180.0, ch = std::cos(h), sh = std::sin(h);
      int previous = -1;
      for (int i = 0; i < r.nbath; ++i) {
        if (!qz_beam_ok(r.beamflag[i])) continue;
        const double x = r.bathacrosstrack[i], y = r.bathalongtrack[i];
        const double east = x * ch + y * sh, north = -x * sh + y * ch;
        const double lon = r.navlon + east * mlon, lat = r.navlat + north * mlat;
        // A damaged ping can place a sounding at no place (an infinity, or
        // no number), which no grid holds and no spacing measures.
        if (!std::isfinite(lon) || !std::isfinite(lat) || !std::isfinite(r.bath[i])) continue;
        each(lon, lat, r.bath[i]);
        if (spacing_sum != nullptr && previous >= 0) {
          const double step = std::fabs(x - r.bathacrosstrack[previous]) / (i - previous);
          if (std::isfinite(step)) {
            *spacing_sum += step;
            ++*spacing_n;
          }
        }
        previous = i;
      }
      if (spacing_sum != nullptr) {
        // The short way across the date line.
        const double step = std::hypot(std::remainder(r.navlon - last_lon, 360.0) / mlon, (r.navlat - last_lat) / mlat);
        if (have_last && std::isfinite(step)) {
          *spacing_sum += step;
          ++*spacing_n;
        }
        last_lon = r.navlon;
        last_lat = r.navlat;
        have_last = true;
      }
    }
    return in.close(frame);
  });
}

// The grid: nodes at w + i dx, s + j dy.
// The soundings' longitudes as read, and as they would read in -180 to 180
// and in 0 to 360: a survey across the date line (or across 0 in 0 to 360)
// spans nearly the whole world as read, and its own width in the other.
struct LonExtent {
  double lo[3] = {}, hi[3] = {};
  bool any = false;
  void add(double lon) {
    const double v[3] = {lon, lon - 360.0 * std::floor((lon + 180.0) / 360.0), lon - 360.0 * std::floor(lon / 360.0)};
    for (int k = 0; k < 3; ++k) {
      lo[k] = any ? std::min(lo[k], v[k]) : v[k];
      hi[k] = any ? std::max(hi[k], v[k]) : v[k];
    }
    any = true;
  }
  // The longitudes as read unless they span more than half the world and
  // another reading is narrower; positions beyond any convention's range
  // (a damaged file's) are left as read.
  void pick(double &west, double &east) const {
    int best = 0;
    const bool wraps = hi[0] - lo[0] > 180.0 && lo[0] >= -360.0 && hi[0] <= 360.0;
    for (int k = 1; k < 3 && wraps; ++k)
      if (hi[k] - lo[k] < hi[best] - lo[best]) best = k;
    west = lo[best];
    east = hi[best];
  }
};

struct Grid {
  double w = 0, e = 0, s = 0, n = 0, dx = 0, dy = 0;
  int nx = 0, ny = 0;
  std::vector<double> sum, weight;
  std::vector<float> z;
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(j) * nx + i; }
};

// Empty runs of up to `n` nodes with filled nodes at both ends, along rows
// and columns, take the linear interpolation (the mean of both where both
// give one).
void fill_gaps(Grid &g, int n) {
  if (n <= 0) return;
  std::vector<float> add(g.z.size(), 0.0f);
  std::vector<unsigned char> count(g.z.size(), 0);
  auto runs = [&](int len, auto node) {
    int last = -1;
    for (int k = 0; k < len; ++k) {
      if (std::isnan(g.z[node(k)])) continue;
      if (last >= 0 && k - last - 1 > 0 && k - last - 1 <= n) {
        const float a = g.z[node(last)], b = g.z[node(k)];
        for (int m = last + 1; m < k; ++m) {
          add[node(m)] += a + (b - a) * static_cast<float>(m - last) / static_cast<float>(k - last);
          ++count[node(m)];
        }
      }
      last = k;
    }
  };
  for (int j = 0; j < g.ny; ++j) runs(g.nx, [&](int i) { return g.at(i, j); });
  for (int i = 0; i < g.nx; ++i) runs(g.ny, [&](int j) { return g.at(i, j); });
  for (std::size_t k = 0; k < g.z.size(); ++k)
    if (count[k] > 0) g.z[k] = add[k] / count[k];
}

// Writes the grid to a temporary file beside `path` (beside the file a link
// leads to, which is then replaced and the link kept), then renames it.
bool write_grid(const Grid &g, const Settings &s, const std::string &path) {
  qzu::OutputFile file;
  if (!file.open(path)) return false;
  const std::string &temp = file.written_path();
  const float missing = s.nan ? std::numeric_limits<float>::quiet_NaN() : 99999.0f;
  std::vector<float> out(g.z);
  double lo = 0, hi = 0;
  bool any = false;
  for (float &v : out) {
    if (std::isnan(v)) {
      v = missing;
      continue;
    }
    lo = any ? std::min(lo, double(v)) : v;
    hi = any ? std::max(hi, double(v)) : v;
    any = true;
  }
  std::vector<double> x(static_cast<std::size_t>(g.nx)), y(static_cast<std::size_t>(g.ny));
  for (int i = 0; i < g.nx; ++i) x[static_cast<std::size_t>(i)] = g.w + i * g.dx;
  for (int j = 0; j < g.ny; ++j) y[static_cast<std::size_t>(j)] = g.s + j * g.dy;
  int nc = -1, xd, yd, xv, yv, zv;
  // Made in memory and written here: netCDF takes a short write of its own
  // file, or a failing close of it, for success.
  bool ok = nc_create_mem(temp.c_str(), NC_64BIT_OFFSET, 0, &nc) == NC_NOERR;
  auto text = [&](int var, const char *name, const char *value) {
    ok = ok && nc_put_att_text(nc, var, name, std::strlen(value), value) == NC_NOERR;
  };
  const double xr[2] = {g.w, g.w + (g.nx - 1) * g.dx}, yr[2] = {g.s, g.s + (g.ny - 1) * g.dy}, zr[2] = {lo, hi};
  ok = ok && nc_def_dim(nc, "x", static_cast<size_t>(g.nx), &xd) == NC_NOERR &&
       nc_def_dim(nc, "y", static_cast<size_t>(g.ny), &yd) == NC_NOERR &&
       nc_def_var(nc, "x", NC_DOUBLE, 1, &xd, &xv) == NC_NOERR && nc_def_var(nc, "y", NC_DOUBLE, 1, &yd, &yv) == NC_NOERR;
  const int dims[2] = {yd, xd};
  ok = ok && nc_def_var(nc, "z", NC_FLOAT, 2, dims, &zv) == NC_NOERR;
  text(NC_GLOBAL, "Conventions", "CF-1.7");
  text(NC_GLOBAL, "title", s.root.c_str());
  text(NC_GLOBAL, "source", "surfacebuilder");
  text(xv, "long_name", "longitude");
  text(xv, "units", "degrees_east");
  text(yv, "long_name", "latitude");
  text(yv, "units", "degrees_north");
  text(zv, "long_name", s.kind == 2 ? "topography" : "depth");
  text(zv, "units", "m");
  text(zv, "positive", s.kind == 2 ? "up" : "down");
  ok = ok && nc_put_att_double(nc, xv, "actual_range", NC_DOUBLE, 2, xr) == NC_NOERR &&
       nc_put_att_double(nc, yv, "actual_range", NC_DOUBLE, 2, yr) == NC_NOERR &&
       (!any || nc_put_att_double(nc, zv, "actual_range", NC_DOUBLE, 2, zr) == NC_NOERR) &&
       nc_put_att_float(nc, zv, "_FillValue", NC_FLOAT, 1, &missing) == NC_NOERR;
  ok = ok && nc_enddef(nc) == NC_NOERR && nc_put_var_double(nc, xv, x.data()) == NC_NOERR &&
       nc_put_var_double(nc, yv, y.data()) == NC_NOERR && nc_put_var_float(nc, zv, out.data()) == NC_NOERR;
  NC_memio image{};
  if (nc >= 0) ok = nc_close_memio(nc, &image) == NC_NOERR && ok;
  if (ok) {
    const int fd = ::open(temp.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ok = fd >= 0 && qz::sys::write_all(fd, static_cast<const char *>(image.memory), image.size);
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
  }
  std::free(image.memory);
  // The frame puts a grid that replaces another on the disk before it
  // renames it over the target.
  return ok && file.commit();
}

bool read_bounds(const char *arg, double b[4]) {
  return qzu::read_numbers(arg, {b, 4}, 4) == 4 && b[1] > b[0] && b[3] > b[2];
}

// Bounds from the .inf files of the list's data files; `found` false when
// a file has none. Returns the walk's failure status.
std::optional<int> info_bounds(const qzu::Frame &frame, const std::string &input, int lonflip, double b[4],
                               bool &found) {
  bool all = true, first = true;
  int format = 0;
  auto code = frame.walk_input(input, format, 0, [&](const qzu::InputFile &f) -> std::optional<int> {
    qz_info info{};
    int error = 0;
    if (qz_get_info(0, f.path.c_str(), &info, lonflip, &error) != QZ_SUCCESS || info.nbeams_bath_good <= 0 ||
        !(info.lon_max > info.lon_min)) {
      all = false;
      return 0;
    }
    b[0] = first ? info.lon_min : std::min(b[0], info.lon_min);
    b[1] = first ? info.lon_max : std::max(b[1], info.lon_max);
    b[2] = first ? info.lat_min : std::min(b[2], info.lat_min);
    b[3] = first ? info.lat_max : std::max(b[3], info.lat_max);
    first = false;
    return std::nullopt;
  });
  // Bounds wider than half the world may be one survey across the date
  // line; the soundings tell.
  found = all && !first && b[1] - b[0] <= 180.0;
  // The stop of the walk at the first file without one is no failure.
  return code && *code != 0 ? code : std::nullopt;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::keep_released_memory();
  qzu::Frame frame(kProgram, argc, argv);
  Settings s;
  bool bad = false;
  std::string refused;  // the first option value refused, as typed
  frame.scan([&](const qzu::Option &opt) {
    const bool was_bad = bad;
    switch (opt.letter) {
      case 'A': case 'a': bad |= !qzu::read_int(opt.arg, s.kind) || (s.kind != 1 && s.kind != 2); break;
      case 'C': case 'c': bad |= !qzu::read_int(opt.arg, s.fill) || s.fill < 0; break;
      case 'E':
      case 'e': {
        double cell[2];
        const std::size_t n = qzu::read_numbers(opt.arg, cell, 1);
        s.cell_given = n > 0;
        if (s.cell_given) {
          s.dx_m = cell[0];
          s.dy_m = cell[n - 1];
        }
        // An infinite cell makes the node count NaN.
        bad |= !s.cell_given || !(s.dx_m > 0) || !(s.dy_m > 0) || !std::isfinite(s.dx_m) || !std::isfinite(s.dy_m);
        break;
      }
      case 'F': case 'f': bad |= !qzu::read_int(opt.arg, s.mode) || (s.mode != kMeanMode && s.mode != kGaussMode); break;
      case 'I': case 'i': s.input.assign(opt.arg, strnlen(opt.arg, kMaxName)); break;
      case 'N': case 'n': s.nan = true; break;
      case 'O': case 'o': s.root.assign(opt.arg, strnlen(opt.arg, kMaxName)); break;
      case 'R': case 'r':
        s.bounds_given = read_bounds(opt.arg, s.bounds);
        bad |= !s.bounds_given;
        break;
      default: break;
    }
    if (bad && !was_bad) refused = std::string("-") + static_cast<char>(opt.letter) + " " + opt.arg;
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("input", s.input);
        d("root", s.root);
        d("kind", s.kind);
        d("mode", s.mode);
        d("nan", s.nan);
        d("fill", s.fill);
        d("dx_m", s.dx_m);
        d("dy_m", s.dy_m);
      }))
    return *code;
  if (bad || s.input.empty() || s.root.empty()) {
    if (bad) std::fprintf(stderr, "\nSURFACEBUILDER cannot use %s\n", refused.c_str());
    std::fprintf(stderr, "\nSURFACEBUILDER needs -I and -O; -A is 1 or 2, -F 1 or 5, -C n >= 0, -R w/e/s/n with "
                         "w < e and s < n, -E positive\n");
    return frame.usage_error();
  }
  qzu::Controls c;
  c.load();
  const int lonflip = c.lonflip;
  const std::string path = s.root + ".grd";

  // Bounds and cell size the user left open come from the data first.
  double b[4] = {s.bounds[0], s.bounds[1], s.bounds[2], s.bounds[3]};
  bool have_bounds = s.bounds_given;
  if (!have_bounds) {
    if (auto code = info_bounds(frame, s.input, lonflip, b, have_bounds)) return *code;
  }
  if (!have_bounds || !s.cell_given) {
    double spacing = 0;
    long long spacing_n = 0, count = 0;
    double lo = 0, hi = 0;
    LonExtent lons;
    auto code = soundings(
        frame, s.input, lonflip,
        [&](double lon, double lat, double) {
          lons.add(lon);
          lo = count == 0 ? lat : std::min(lo, lat);
          hi = count == 0 ? lat : std::max(hi, lat);
          ++count;
        },
        &spacing, &spacing_n);
    if (code) return *code;
    if (count == 0) {
      std::fprintf(stderr, "\nSURFACEBUILDER found no good soundings in %s\n", s.input.c_str());
      return frame.terminate(QZ_ERROR_NO_DATA_IN_BOUNDS);
    }
    if (!have_bounds) {
      lons.pick(b[0], b[1]);
      b[2] = lo;
      b[3] = hi;
    }
    if (!s.cell_given) {
      s.dx_m = s.dy_m = spacing_n > 0 && spacing > 0 ? spacing / spacing_n * 2.0 : 10.0;
    }
  }
  if (!s.cell_given) std::fprintf(stderr, "Cell size: %.3f m (from the spacing of the soundings)\n", s.dx_m);

  Grid g;
  double mlon = 0, mlat = 0;
  qz_coor_scale(0, 0.5 * (b[2] + b[3]), &mlon, &mlat);
  g.dx = s.dx_m * mlon;
  g.dy = s.dy_m * mlat;
  // A degenerate extent still gets a grid of two nodes a side.
  if (!(b[1] - b[0] >= g.dx)) b[1] = b[0] + g.dx;
  if (!(b[3] - b[2] >= g.dy)) b[3] = b[2] + g.dy;
  const double nxd = std::ceil((b[1] - b[0]) / g.dx - 1.0e-9) + 1, nyd = std::ceil((b[3] - b[2]) / g.dy - 1.0e-9) + 1;
  if (!std::isfinite(nxd) || !std::isfinite(nyd) || g.dx > 360.0 || g.dy > 180.0) {
    // Bounds from a damaged file's info, or a latitude with no scale; or a
    // cell wider than the world, whose second node lies at no longitude.
    std::fprintf(stderr, "\nSURFACEBUILDER: no grid spans %g/%g/%g/%g in cells of %g by %g m\n", b[0], b[1], b[2], b[3],
                 s.dx_m, s.dy_m);
    return frame.terminate(QZ_ERROR_BAD_PARAMETER);
  }
  if (nxd * nyd > static_cast<double>(kMaxNodes)) {
    std::fprintf(stderr, "\nSURFACEBUILDER: a grid of %.0f x %.0f nodes is too large; give a larger -E\n", nxd, nyd);
    return frame.terminate(QZ_ERROR_BAD_PARAMETER);
  }
  g.nx = static_cast<int>(nxd);
  g.ny = static_cast<int>(nyd);
  g.w = b[0];
  g.s = b[2];
  g.e = g.w + (g.nx - 1) * g.dx;
  g.n = g.s + (g.ny - 1) * g.dy;
  const std::size_t nodes = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny);
  g.sum.assign(nodes, 0.0);
  g.weight.assign(nodes, 0.0);

  const double sign = s.kind == 2 ? -1.0 : 1.0;
  const double inv_dx = 1.0 / g.dx, inv_dy = 1.0 / g.dy;
  long long used = 0;
  const double centre = g.w + 0.5 * (g.nx - 1) * g.dx;
  auto code = soundings(frame, s.input, lonflip, [&](double lon, double lat, double depth) {
    // A sounding read on the far side of the date line from the grid.
    lon -= 360.0 * std::round((lon - centre) / 360.0);
    const double fx = (lon - g.w) * inv_dx, fy = (lat - g.s) * inv_dy;
    if (!(fx > -0.5 && fy > -0.5 && fx < g.nx - 0.5 && fy < g.ny - 0.5)) return;
    ++used;
    const int i = static_cast<int>(fx + 0.5), j = static_cast<int>(fy + 0.5);
    if (s.mode == kMeanMode) {
      g.sum[g.at(i, j)] += depth;
      g.weight[g.at(i, j)] += 1.0;
      return;
    }
    // Distances in cells; the footprint reaches the neighbouring nodes.
    for (int jj = std::max(j - 1, 0); jj <= std::min(j + 1, g.ny - 1); ++jj) {
      const double ddy = fy - jj;
      for (int ii = std::max(i - 1, 0); ii <= std::min(i + 1, g.nx - 1); ++ii) {
        const double ddx = fx - ii, d2 = ddx * ddx + ddy * ddy;
        if (d2 > 1.0) continue;
        const double wgt = std::exp(-d2 / 0.18);
        g.sum[g.at(ii, jj)] += wgt * depth;
        g.weight[g.at(ii, jj)] += wgt;
      }
    }
  });
  if (code) return *code;
  g.z.assign(nodes, std::numeric_limits<float>::quiet_NaN());
  for (std::size_t k = 0; k < nodes; ++k)
    if (g.weight[k] > 0) g.z[k] = static_cast<float>(sign * g.sum[k] / g.weight[k]);
  g.sum = {};
  g.weight = {};
  fill_gaps(g, s.fill);
  if (!write_grid(g, s, path)) {
    std::fprintf(stderr, "\nUnable to write grid file %s\n", path.c_str());
    return frame.terminate(QZ_ERROR_WRITE_FAIL);
  }
  if (frame.verbose() >= 1)
    std::fprintf(stderr, "%lld soundings gridded into %s: %d x %d nodes, %.3f x %.3f m\n", used, path.c_str(), g.nx,
                 g.ny, s.dx_m, s.dy_m);
  return frame.finish(QZ_SUCCESS, QZ_ERROR_NONE);
}
