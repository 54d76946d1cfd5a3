// grdtrack: samples a grid along a track. Each line "lon lat [more columns]"
// of standard input is written again with the grid's value at that point
// appended: bilinear between the four surrounding nodes, NaN outside the grid
// or next to a node without data.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "geomkit.h"
#include "qz_swathread.h"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_text_line.hpp"
#include "qz_utilframe.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr std::size_t kMaxName = 1023;

constexpr qzu::LongOption kLong[] = {{"help", false, 'H'}, {"verbose", false, 'V'}};

constexpr qzu::ProgramSpec kProgram{
    .name = "GRDTRACK",
    .description =
        "GRDTRACK reads lines of \"longitude latitude [more columns]\" from standard\n"
        "input and writes each to standard output with the value of the grid at\n"
        "that point appended: interpolated bilinearly between the four nodes around\n"
        "it, NaN outside the grid or next to a node without data. Lines beginning\n"
        "with '#' or '>' pass unchanged; lines without two numbers are left out.\n"
        "\t-G grid     netCDF grid file\n"
        "Example: swathtable -I line.all -OXYU | grdtrack -G geoid.grd",
    .usage = "grdtrack -G grid [-V -H]",
    .optstring = "G:g:HhVv",
    .long_options = kLong,
};

class Grid {
 public:
  ~Grid() {
    if (data_ != nullptr) {
      int e = 0;
      qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&data_), &e);
    }
  }
  bool read(int verbose, const std::string &name, int *error) {
    char id[1024] = {};
    double min = 0, max = 0;
    int nxy = 0;
    return qz_read_gmt_grd(verbose, name.c_str(), &mode_, id, &nodata_, &nxy, &nx_, &ny_, &min, &max, &xmin_, &xmax_,
                           &ymin_, &ymax_, &dx_, &dy_, &data_, error) == QZ_SUCCESS &&
           data_ != nullptr && nx_ >= 2 && ny_ >= 2;
  }

  double at(double x, double y) const {
    // A geographic grid is found at its longitudes whatever the convention.
    if (mode_ == 0 && std::isfinite(x)) {
      // A longitude many turns away is brought within a turn of the grid in
      // one exact step: a turn at a time never ends for 1e300.
      if (x < xmin_ - 360.0) x = xmin_ - std::fmod(xmin_ - x, 360.0);
      if (x > xmax_ + 360.0) x = xmax_ + std::fmod(x - xmax_, 360.0);
      while (x < xmin_ && x + 360.0 <= xmax_ + 1.0e-9) x += 360.0;
      while (x > xmax_ && x - 360.0 >= xmin_ - 1.0e-9) x -= 360.0;
    }
    if (!(y >= ymin_ && y <= ymax_)) return NAN;
    const double fy = (y - ymin_) / dy_;
    const int j = std::min(static_cast<int>(fy), ny_ - 2);
    const double v = fy - j;
    int i = 0, east = 0;
    double u = 0.0;
    if (x >= xmin_ && x <= xmax_) {
      const double fx = (x - xmin_) / dx_;
      i = std::min(static_cast<int>(fx), nx_ - 2);
      east = i + 1;
      u = fx - i;
    } else {
      // Columns round the world without the first repeated: the last cell
      // runs from the last column on to the first.
      const double past = std::fmod(x - xmax_, 360.0) + (x < xmax_ ? 360.0 : 0.0);
      if (!(mode_ == 0 && std::fabs(xmin_ + 360.0 - (xmax_ + dx_)) <= 1.0e-6 * dx_ && past < dx_)) return NAN;
      i = nx_ - 1;
      east = 0;
      u = past / dx_;
    }
    const double z00 = node(i, j), z10 = node(east, j), z01 = node(i, j + 1), z11 = node(east, j + 1);
    if (std::isnan(z00) || std::isnan(z10) || std::isnan(z01) || std::isnan(z11)) return NAN;
    return (1 - u) * (1 - v) * z00 + u * (1 - v) * z10 + (1 - u) * v * z01 + u * v * z11;
  }

 private:
  // Node (i, j): column i from the west, row j from the south.
  double node(int i, int j) const {
    const float z = data_[static_cast<std::size_t>(i) * ny_ + j];
    return z == nodata_ || std::isnan(z) ? NAN : z;
  }
  int mode_ = 0, nx_ = 0, ny_ = 0;
  float nodata_ = QZ_GRD_NODATA;
  double xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0, dx_ = 1, dy_ = 1;
  float *data_ = nullptr;
};

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  std::string grid_name;
  frame.scan([&](const qzu::Option &opt) {
    if (opt.letter == 'G' || opt.letter == 'g') grid_name.assign(opt.arg, strnlen(opt.arg, kMaxName));
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("grid", grid_name);
      }))
    return *code;
  if (grid_name.empty()) {
    std::fprintf(stderr, "\nGRDTRACK needs a grid (-G)\n");
    return frame.usage_error();
  }
  Grid grid;
  int error = QZ_ERROR_NONE;
  if (!grid.read(frame.verbose(), grid_name, &error))
    return qzu::fail(frame, error != QZ_ERROR_NONE ? error : QZ_ERROR_BAD_FORMAT, "Unable to read grid", grid_name);

  qz::TextLines lines(stdin);
  std::string text;
  long long skipped = 0;
  bool written = true;
  while (written && lines.line(text)) {
    if (!text.empty() && (text[0] == '#' || text[0] == '>')) {
      text += '\n';
    } else {
      char *end = nullptr;
      const double x = std::strtod(text.c_str(), &end);
      const char *rest = end;
      const double y = std::strtod(rest, &end);
      if (end == rest || rest == text.c_str()) {
        ++skipped;
        continue;
      }
      const double z = grid.at(x, y);
      if (std::isnan(z)) {
        text += " NaN\n";
      } else {
        char value[64];  // "%.10g" is at most 17 characters
        text.append(value, static_cast<std::size_t>(qz::text::format<" %.10g\n">(value, sizeof value, z)));
      }
    }
    written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  }
  if (skipped > 0 && frame.verbose() >= 1)
    std::fprintf(stderr, "\n%lld lines without a longitude and latitude left out\n", skipped);
  return qzu::finish_stdout(frame, written);
}
