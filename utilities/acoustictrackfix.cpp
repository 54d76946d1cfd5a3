// acoustictrackfix: ties a submerged vehicle's own navigation to USBL
// position fixes through offsets taken every 600 seconds along the track,
// and writes the adjusted navigation in the layout it read.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_text_line.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "qz_utilframe.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_interp.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr qzu::ProgramSpec kProgram{
    .name = "Acoustictrackfix",
    .description =
        "Acoustictrackfix adjusts the navigation of a submerged vehicle to USBL position fixes:\n"
        "it takes offsets between the two every 600 seconds along the track and applies\n"
        "them, interpolated or averaged, to every navigation record.",
    .usage = "acoustictrackfix -Inavfile -Ooutfile -Uusblfile [-Fnavformat -Llonflip -Musblformat -V -H ]",
    .optstring = "VvHhAaF:f:L:l:I:i:O:o:M:m:U:u:",
    .memory_list = false,
    .completion_lines = false,
    .dbg2_column = 17,
};

constexpr double kPointSpacing = 600.0;

// Columns with an unused element 0: the interpolation calls index from 1.
struct Columns {
  std::vector<std::vector<double>> c;
  explicit Columns(std::size_t n) : c(n, std::vector<double>(1, 0.0)) {}
  int size() const { return static_cast<int>(c[0].size()) - 1; }
  double last(std::size_t k) const { return c[k].back(); }
  double at(std::size_t k, int i) const { return c[k][static_cast<std::size_t>(i)]; }
  // Room only: without it the columns still grow as needed.
  void reserve(std::size_t n) {
    try {
      for (auto &column : c) column.reserve(n + 1);
    } catch (const std::exception &) {
    }
  }
  void add(std::initializer_list<double> values) {
    std::size_t k = 0;
    for (double v : values) c[k++].push_back(v);
  }
};

// Navigation columns: time_d, lon, lat, heading, speed, sonar depth, roll, pitch, heave.
enum Nav { kTime, kLon, kLat, kHeading, kSpeed, kDepth, kRoll, kPitch, kHeave };
// USBL columns: time_d, lon, lat, sonar depth, heading.
enum Usbl { kUTime, kULon, kULat, kUDepth, kUHeading };

double flip(double lon, int lonflip) {
  if (lonflip < 0) {
    if (lon > 0.0) lon -= 360.0;
  } else if (lonflip == 0) {
    if (lon < -180.0) lon += 360.0;
    if (lon > 180.0) lon -= 360.0;
  } else if (lon < 0.0) {
    lon += 360.0;
  }
  return lon;
}

// Reads a file in line pieces of at most 255 characters; false when it
// cannot be opened.
template <typename Each>
bool for_each_piece(const std::string &path, Each each) {
  std::FILE *fp = std::fopen(path.c_str(), "r");
  if (fp == nullptr) return false;
  qz::TextLines in(fp);
  char line[256];
  while (in.gets(line, sizeof line) != nullptr) each(line);
  std::fclose(fp);
  return true;
}

void print_span(const char *what, double t0, double t1, int n) {
  std::fprintf(stderr, "\n%d %s records read\n", n, what);
  int a[7] = {}, b[7] = {};
  qz_get_date(0, t0, a);
  qz_get_date(0, t1, b);
  std::fprintf(stderr, "Nav start time: %4.4d %2.2d %2.2d %2.2d:%2.2d:%2.2d.%6.6d\n", a[0], a[1], a[2], a[3], a[4],
               a[5], a[6]);
  std::fprintf(stderr, "Nav end time:   %4.4d %2.2d %2.2d %2.2d:%2.2d:%2.2d.%6.6d\n", b[0], b[1], b[2], b[3], b[4],
               b[5], b[6]);
}

double interp(int verbose, const Columns &t, std::size_t tk, const Columns &v, std::size_t vk, double x) {
  double y = 0.0;
  int i = 0, error = QZ_ERROR_NONE;
  qz_linear_interp(verbose, t.c[tk].data(), v.c[vk].data(), t.size(), x, &y, &i, &error);
  return y;
}

}  // namespace

int main(int argc, char **argv) {
  qzu::Frame frame(kProgram, argc, argv);
  qzu::Controls c;
  c.load();
  std::string ifile = "stdin", ofile = "stdout", ufile;
  int navformat = 9, usblformat = 165;
  bool useaverage = false;
  frame.scan([&](const qzu::Option &opt) {
    switch (opt.letter) {
      case 'A':
      case 'a':
        useaverage = true;
        break;
      case 'F':
      case 'f':
        frame.int_value(opt, navformat);
        break;
      case 'I':
      case 'i':
        frame.name_value(opt, ifile);
        break;
      case 'L':
      case 'l':
        frame.int_value(opt, c.lonflip, -1, 1);
        break;
      case 'M':
      case 'm':
        frame.int_value(opt, usblformat);
        break;
      case 'O':
      case 'o':
        frame.name_value(opt, ofile);
        break;
      case 'U':
      case 'u':
        frame.name_value(opt, ufile);
        break;
      default:
        break;
    }
  });
  if (auto code = frame.start([&](const qzu::Dbg2 &d) {
        d("verbose", frame.verbose());
        d("help", frame.help());
        d("lonflip", c.lonflip);
        d("input file", ifile);
        d("output file", ofile);
        d("usbl file", ufile);
        d("nav format", navformat);
        d("usbl format", usblformat);
        d("useaverage", useaverage);
      }))
    return *code;
  const int verbose = frame.verbose();
  frame.add_output(ofile);
  if (auto refused = frame.refuse_overwrite({ifile, ufile})) return *refused;

  Columns nav(9);
  {
    // Room for as many records as the file could hold (a record takes at
    // least 24 characters): the columns do not move as they grow, and pages
    // never written are never touched.
    std::error_code ec;
    const auto size = std::filesystem::file_size(ifile, ec);
    if (!ec) nav.reserve(static_cast<std::size_t>(size / 24));
  }
  const bool nav_opened = for_each_piece(ifile, [&](const char *line) {
    int date[5] = {};
    double v[10] = {};  // seconds, then the nine kept values less roll, pitch, heave when absent
    // Five integers and up to ten numbers, counted up to the first that
    // does not convert (as sscanf counts them).
    qz::text::Scan scan{line, line + std::strlen(line)};
    int n = 0;
    while (n < 5 && scan.i(date[n])) ++n;
    if (n == 5)
      while (n < 15 && scan.d(v[n - 5])) ++n;
    if (n < 12) {
      if (verbose >= 5) {
        std::fprintf(stderr, "\ndbg5  Error parsing line in navigation file in program <%s>\n", kProgram.name);
        std::fprintf(stderr, "dbg5       line: %s\n", line);
      }
      return;
    }
    // A line without roll, pitch or heave gives them 0 (v[] started at 0).
    const double t = v[1];
    const double lon = flip(v[2], c.lonflip);
    if (verbose >= 5) {
      std::fprintf(stderr, "\ndbg5  New navigation point read in program <%s>\n", kProgram.name);
      std::fprintf(stderr, "dbg5       nav[%d]: %f %f %f\n", nav.size(), t, lon, v[3]);
    }
    if (nav.size() > 0 && t <= nav.last(kTime)) {
      if (verbose >= 5) {
        std::fprintf(stderr, "\ndbg5  Navigation time error in program <%s>\n", kProgram.name);
        std::fprintf(stderr, "dbg5       nav[%d]: %f %f %f\n", nav.size() - 1, nav.last(kTime), nav.last(kLon),
                     nav.last(kLat));
        std::fprintf(stderr, "dbg5       nav[%d]: %f %f %f\n", nav.size(), t, lon, v[3]);
      }
      return;
    }
    nav.add({t, lon, v[3], v[4], v[5], v[6], v[7], v[8], v[9]});
  });
  if (!nav_opened) {
    std::fprintf(stderr, "\nUnable to Open Navigation File <%s> for reading\n", ifile.c_str());
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }
  // Too little to adjust is a failure, not a clean run.
  if (nav.size() < 2) {
    std::fprintf(stderr, "\nNo navigation read from file <%s>\n", ifile.c_str());
    return frame.terminate(QZ_ERROR_MISSING_DATA);
  }

  Columns usbl(5);
  const bool usbl_opened = for_each_piece(ufile, [&](const char *line) {
    if (line[0] == '#') return;
    int i[7] = {};
    double v[11] = {};
    const char *fmt = std::strchr(line, ',') != nullptr
                          ? "%d,%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d,%d,%d,%d,%d"
                          : "%d %d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %d %d %d %d %d";
    const int n = std::sscanf(line, fmt, &i[0], &i[1], &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8],
                              &v[9], &v[10], &i[2], &i[3], &i[4], &i[5], &i[6]);
    if (n != 18) {
      if (verbose >= 5) {
        std::fprintf(stderr, "\ndbg5  Error parsing line in navigation file in program <%s>\n", kProgram.name);
        std::fprintf(stderr, "dbg5       line: %s\n", line);
      }
      return;
    }
    const double t = v[1], lat = v[2], lon = flip(v[3], c.lonflip), depth = v[6], heading = v[7];
    if (verbose >= 5) {
      std::fprintf(stderr, "\ndbg5  New USBL navigation point read in program <%s>\n", kProgram.name);
      std::fprintf(stderr, "dbg5       usbl[%d]: %f %f %f\n", usbl.size(), t, lon, lat);
    }
    if (usbl.size() > 0 && t <= usbl.last(kUTime)) {
      if (verbose >= 5) {
        std::fprintf(stderr, "\ndbg5  USBL Navigation time error in program <%s>\n", kProgram.name);
        std::fprintf(stderr, "dbg5       usbl[%d]: %f %f %f\n", usbl.size() - 1, usbl.last(kUTime), usbl.last(kULon),
                     usbl.last(kULat));
        std::fprintf(stderr, "dbg5       usbl[%d]: %f %f %f\n", usbl.size(), t, lon, lat);
      }
      return;
    }
    // Fixes on either side of the date line interpolate the short way.
    const double near = usbl.size() > 0 ? lon - 360.0 * std::round((lon - usbl.last(kULon)) / 360.0) : lon;
    usbl.add({t, near, lat, depth, heading});
  });
  if (!usbl_opened) {
    std::fprintf(stderr, "\nUnable to Open USBL Navigation File <%s> for reading\n", ufile.c_str());
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }
  if (usbl.size() < 2) {
    std::fprintf(stderr, "\nNo USBL navigation read from file <%s>\n", ufile.c_str());
    return frame.terminate(QZ_ERROR_MISSING_DATA);
  }

  if (verbose >= 1) {
    print_span("navigation", nav.at(kTime, 1), nav.last(kTime), nav.size());
    print_span("USBL navigation", usbl.at(kUTime, 1), usbl.last(kUTime), usbl.size());
  }

  // Adjustment points: the first record, then the first record more than
  // 600 s after the last point.
  Columns points(5);  // time_d and the lon, lat, heading, sonar depth offsets
  for (int i = 1; i <= nav.size(); ++i) {
    const double t = nav.at(kTime, i);
    if (points.size() > 0 && t <= points.last(0) + kPointSpacing) continue;
    const double ulon = interp(verbose, usbl, kUTime, usbl, kULon, t);
    const double ulat = interp(verbose, usbl, kUTime, usbl, kULat, t);
    const double uheading = interp(verbose, usbl, kUTime, usbl, kUHeading, t);
    const double udepth = interp(verbose, usbl, kUTime, usbl, kUDepth, t);
    double dheading = uheading - nav.at(kHeading, i);
    if (dheading < -180.0)
      dheading += 360.0;
    else if (dheading > 180.0)
      dheading -= 360.0;
    // A fix and a record on either side of the date line are metres apart,
    // not 360 degrees.
    const double dlon = std::remainder(ulon - nav.at(kLon, i), 360.0);
    points.add({t, dlon, ulat - nav.at(kLat, i), dheading, udepth - nav.at(kDepth, i)});
  }
  double mean_lon = 0.0, mean_lat = 0.0;
  for (int k = 1; k <= points.size(); ++k) {
    mean_lon += points.at(1, k);
    mean_lat += points.at(2, k);
  }
  mean_lon /= points.size();
  mean_lat /= points.size();
  std::fprintf(stderr, "\nCalculated %d adjustment points:\n", points.size());
  for (int k = 1; k <= points.size(); ++k)
    std::fprintf(stderr, "time:%f lon:%f lat:%f heading:%f sonardepth:%f\n", points.at(0, k), points.at(1, k),
                 points.at(2, k), points.at(3, k), points.at(4, k));
  std::fprintf(stderr, "Average lon:%f lat:%f\n", mean_lon, mean_lat);

  qzu::OutputFile output;
  std::FILE *out = output.open(ofile) ? output.get() : nullptr;
  if (out == nullptr) {
    std::fprintf(stderr, "\nUnable to Open Output Navigation File <%s> for writing\n", ofile.c_str());
    return frame.terminate(QZ_ERROR_OPEN_FAIL);
  }
  for (int i = 1; i <= nav.size(); ++i) {
    const double t = nav.at(kTime, i);
    const double dlon = useaverage ? mean_lon : interp(verbose, points, 0, points, 1, t);
    const double dlat = useaverage ? mean_lat : interp(verbose, points, 0, points, 2, t);
    int d[7] = {};
    qz_get_date(verbose, t, d);
    // Room for every field at its widest (ten doubles of 309 digits).
    char line[4096];
    const int n = qz::text::format<
        "%4.4d %2.2d %2.2d %2.2d %2.2d %2.2d.%6.6d %16.6f %.6f %.6f %.2f %.2f %.2f %.2f %.2f %.2f\n">(
        line, sizeof line, d[0], d[1], d[2], d[3], d[4], d[5], d[6], t, flip(nav.at(kLon, i) + dlon, c.lonflip),
        nav.at(kLat, i) + dlat, nav.at(kHeading, i), nav.at(kSpeed, i), nav.at(kDepth, i), nav.at(kRoll, i),
        nav.at(kPitch, i), nav.at(kHeave, i));
    std::fwrite(line, 1, static_cast<std::size_t>(std::max(n, 0)), out);
  }
  if (!output.commit()) {
    std::fprintf(stderr, "\nUnable to write Output Navigation File <%s>\n", ofile.c_str());
    return frame.terminate(QZ_ERROR_WRITE_FAIL);
  }

  if (verbose >= 4) {
    int list_error = 0;
    qz_memory_list(verbose, &list_error);
  }
  if (verbose >= 1) {
    std::fprintf(stderr, "\n%d input navigation records\n", nav.size());
    std::fprintf(stderr, "%d input usbl records\n", usbl.size());
  }
  return QZ_ERROR_NONE;
}
