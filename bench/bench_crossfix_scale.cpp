// Navigation-adjustment steps on synthetic surveys of many sections:
//   bench_crossfix_scale <grid|parallel> <sections> <folder>
// grid: as many east-going as north-going lines, each crossing every line
// of the other direction; parallel: overlapping east-going lines with a
// few north-going cross lines. Every line has a navigation and depth error
// of its own. Times the import, the crossing search, the autopick, the
// inversion, the save and the reopening of the project, then prints a
// digest of the crossings, ties, offsets and project files, for comparing
// the results of two builds. The project is left in <folder>/P.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crfx_synth.hpp"
#include "crossfix/crossfix_invert.h"
#include "crossfix/crossfix_prog.h"
#include "sonarcore/qz_status.h"

namespace {

namespace fs = std::filesystem;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The tests' rough seafloor on a gentle slope, with a few centimetres of
// sounding noise that depends on the place alone.
double floor_depth(double x, double y) {
  return crfx_synth::rough_seafloor(x, y) + 0.002 * x - 0.001 * y + 0.05 * std::sin(12.9898 * x + 78.233 * y);
}

using Line = crfx_synth::Line;
using crfx_synth::write_line;

// A deterministic error of a few metres for line i.
double wobble(int i, int k, double size) { return size * std::sin(1.7 * i + 2.3 * k + 0.4); }

// Sections of 140 m: a line of s sections has 140 s pings.
std::vector<Line> lines_of(const std::string &layout, int sections) {
  std::vector<Line> lines;
  const auto add = [&](double x0, double y0, double heading, int npings) {
    const int i = static_cast<int>(lines.size());
    Line line;
    line.t0 = 1.6e9 + 86400.0 * i;
    line.x0 = x0;
    line.y0 = y0;
    line.heading = heading;
    line.npings = npings;
    line.spacing = 1.0;
    line.beams = 61;
    line.beam_spacing = 2.0;
    line.nav_east = wobble(i, 0, 4.0);
    line.nav_north = wobble(i, 1, 4.0);
    line.depth_shift = wobble(i, 2, 0.5);
    line.floor = floor_depth;
    lines.push_back(line);
  };
  if (layout == "grid") {
    // n lines each way of n sections: sections = 2 n^2.
    const int n = std::max(1, static_cast<int>(std::lround(std::sqrt(sections / 2.0))));
    const double length = 140.0 * n, spacing = length / n;
    for (int i = 0; i < n; ++i) add(-10.0, spacing * (i + 0.5), 90.0, 140 * n);
    for (int i = 0; i < n; ++i) add(spacing * (i + 0.5) + 0.37, -9.71, 0.0, 140 * n);
  } else {
    // Lines of 20 sections 100 m apart, their swaths overlapping, and
    // three cross lines.
    const int per_line = 20, cross = 3;
    const int n = std::max(1, sections / per_line - cross);
    const double length = 140.0 * per_line;
    for (int i = 0; i < n; ++i) add(-10.0, 100.0 * i, 90.0, 140 * per_line);
    const int cross_pings = static_cast<int>(100.0 * n + 20.0);  // a ping a metre
    for (int i = 0; i < cross; ++i) add(length * (i + 0.5) / cross + 0.37, -9.71, 0.0, cross_pings);
  }
  return lines;
}

uint64_t fnv(uint64_t h, const void *data, size_t n) {
  const unsigned char *p = static_cast<const unsigned char *>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}
template <typename T>
uint64_t fnv_of(uint64_t h, const T &v) {
  return fnv(h, &v, sizeof v);
}

// A file's bytes without the lines that name the user, host and time.
uint64_t file_digest(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  uint64_t h = 1469598103934665603ULL;
  while (std::getline(in, line)) {
    if (line.rfind("ORIGIN", 0) == 0 || line.rfind("## Run by user", 0) == 0) continue;
    h = fnv(h, line.data(), line.size());
    h = fnv(h, "\n", 1);
  }
  return h;
}

void print_digest(const crfx_project &p) {
  uint64_t crossings = 1469598103934665603ULL, ties = crossings, offsets = crossings;
  int nties = 0;
  for (int i = 0; i < p.num_crossings; ++i) {
    const crfx_crossing &c = p.crossings[i];
    for (int v : {c.file_id_1, c.section_1, c.file_id_2, c.section_2, c.overlap, c.truecrossing, c.status})
      crossings = fnv_of(crossings, v);
    for (int t = 0; t < c.num_ties; ++t, ++nties) {
      const crfx_tie &tie = c.ties[t];
      for (int v : {tie.status, tie.snav_1, tie.snav_2, tie.inversion_status}) ties = fnv_of(ties, v);
      for (double v : {tie.offset_x, tie.offset_y, tie.offset_z_m, tie.sigmar1, tie.sigmar2, tie.sigmar3,
                       tie.inversion_offset_x, tie.inversion_offset_y, tie.inversion_offset_z_m})
        ties = fnv_of(ties, v);
    }
  }
  for (int i = 0; i < p.num_files; ++i)
    for (int j = 0; j < p.files[i].num_sections; ++j) {
      const crfx_section &s = p.files[i].sections[j];
      for (int k = 0; k < s.num_snav; ++k)
        for (double v : {s.snav_lon_offset[k], s.snav_lat_offset[k], s.snav_z_offset[k]}) offsets = fnv_of(offsets, v);
    }
  std::printf("digest crossings %d %016llx\n", p.num_crossings, static_cast<unsigned long long>(crossings));
  std::printf("digest ties %d %016llx\n", nties, static_cast<unsigned long long>(ties));
  std::printf("digest offsets %016llx\n", static_cast<unsigned long long>(offsets));
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(p.path)) files.push_back(e.path());
  for (const auto &e : fs::directory_iterator(p.datadir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const fs::path &f : files) {
    if (f.filename() == "log.txt" || fs::is_directory(f)) continue;
    std::printf("digest file %s %016llx\n", f.filename().c_str(), static_cast<unsigned long long>(file_digest(f)));
  }
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 4 || (std::strcmp(argv[1], "grid") != 0 && std::strcmp(argv[1], "parallel") != 0)) {
    std::fprintf(stderr, "usage: bench_crossfix_scale <grid|parallel> <sections> <folder>\n");
    return 2;
  }
  const std::string layout = argv[1];
  const int sections = std::atoi(argv[2]);
  const fs::path dir = argv[3];
  fs::create_directories(dir / "lines");
  const std::vector<Line> lines = lines_of(layout, sections);
  std::string list;
  auto t0 = std::chrono::steady_clock::now();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string path = (dir / "lines" / ("line" + std::to_string(i) + ".qz71")).string();
    if (!fs::exists(path) && !write_line(path, lines[i])) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
    list += path + " 71\n";
  }
  std::ofstream(dir / "lines.qz-1") << list;
  std::printf("step lines %zu %.3f\n", lines.size(), seconds_since(t0));

  crossfix_init_globals();
  const int cont[4] = {0, 600, 0, 600}, corr[4] = {0, 301, 0, 301}, zcorr[4] = {0, 300, 0, 60};
  crossfix_set_borders(cont, corr, zcorr);
  crfx_project &p = crfx.project;
  int error = 0;
  fs::remove_all(dir / "P.dir");
  fs::remove(dir / "P.cxh");
  if (crossfix_new_project(0, (dir / "P").c_str(), p.section_length, p.section_soundings, p.cont_int, p.col_int,
                           p.tick_int, p.label_int, p.decimation, p.smoothing, p.zoffsetwidth, &p,
                           &error) != QZ_SUCCESS) {
    std::fprintf(stderr, "cannot make the project\n");
    return 1;
  }

  t0 = std::chrono::steady_clock::now();
  crossfix_import_data((dir / "lines.qz-1").c_str(), -1);
  int nsections = 0;
  for (int i = 0; i < p.num_files; ++i) nsections += p.files[i].num_sections;
  std::printf("step import %d %.3f\n", nsections, seconds_since(t0));

  const int found = p.num_crossings;
  p.num_crossings = 0;
  t0 = std::chrono::steady_clock::now();
  crossfix_findcrossings();
  std::printf("step search %d %.3f\n", p.num_crossings, seconds_since(t0));
  if (p.num_crossings != found) std::printf("search found %d, the import %d\n", p.num_crossings, found);

  t0 = std::chrono::steady_clock::now();
  crfx.crfx_naverr_mode = 1;
  crossfix_autopick(0);
  crfx.crfx_naverr_mode = 0;
  std::printf("step autopick %d %.3f\n", p.num_ties, seconds_since(t0));

  t0 = std::chrono::steady_clock::now();
  crossfix_invertnav();
  std::printf("step invert %d %.3f\n", p.inversion_status, seconds_since(t0));

  t0 = std::chrono::steady_clock::now();
  crossfix_write_project(0, &p, &error);
  std::printf("step save %d %.3f\n", error, seconds_since(t0));

  static crfx_project again;
  crossfix_project_reset(again);
  t0 = std::chrono::steady_clock::now();
  const int read = crossfix_read_project(0, (dir / "P").c_str(), &again, &error);
  std::printf("step reopen %d %.3f\n", read == QZ_SUCCESS ? again.num_crossings : -1, seconds_since(t0));
  crossfix_close_project(0, &again, &error);

  print_digest(p);
  crossfix_close_project(0, &p, &error);
  return 0;
}
