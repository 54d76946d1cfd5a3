// Navigation-adjustment speed: the crossing search over 10^4 sections with
// synthetic coverage masks, and the import of a 100 MB format-71 file into
// sections. Prints one line per operation: name, size, seconds, figure.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "crossfix/crossfix_prog.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// 50 east-west and 50 north-south lines of 100 sections each; every other
// section of a line crosses one line of the other direction.
void build_grid() {
  crfx_project &p = crfx.project;
  constexpr int kLines = 50, kSections = 100;
  constexpr double d = 0.002;  // section length, degrees
  p.open = 1;
  p.num_files = p.num_files_alloc = 2 * kLines;
  p.files.assign(p.num_files, crfx_file{});
  for (int f = 0; f < p.num_files; ++f) {
    crfx_file &file = p.files[f];
    file.id = f;
    file.num_sections = file.num_sections_alloc = kSections;
    file.sections.assign(kSections, crfx_section{});
    const bool east = f < kLines;
    const double across = (f % kLines) * 2 * d + 0.5 * d;
    for (int s = 0; s < kSections; ++s) {
      crfx_section &sec = file.sections[s];
      const double a0 = s * d, a1 = (s + 1) * d;
      // The box is 0.2 d wide, far less than the 2 d between parallel lines, so the boxes of
      // parallel lines stay apart.
      const double c0 = across - 0.1 * d, c1 = across + 0.1 * d;
      sec.lonmin = east ? a0 : c0;
      sec.lonmax = east ? a1 : c1;
      sec.latmin = east ? c0 : a0;
      sec.latmax = east ? c1 : a1;
      // A band along the track through the middle of the mask.
      for (int i = 0; i < CRFX_MASK_DIM; ++i)
        for (int j = 10; j < 15; ++j) sec.coverage[east ? i + CRFX_MASK_DIM * j : j + CRFX_MASK_DIM * i] = 1;
      // Two points make a straight track, and a section ends exactly where the next one begins.
      sec.num_snav = 2;
      sec.snav_lon[0] = east ? a0 : across;
      sec.snav_lon[1] = east ? a1 : across;
      sec.snav_lat[0] = east ? across : a0;
      sec.snav_lat[1] = east ? across : a1;
      sec.continuity = s > 0;
    }
  }
  // The grid spans latitudes 0 to 0.2 degrees, so the scale is taken at its middle.
  qz_coor_scale(0, 0.1, &p.mtodeglon, &p.mtodeglat);
}

// Writes pings until the file reaches the wanted size; returns false when the writer cannot be
// opened, a ping is refused or the close fails.
bool write_big(const std::string &path, double megabytes, int beams) {
  void *swath_io = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  if (qz_write_init(0, path.c_str(), QZF_QZVRTAIH, &swath_io, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store = nullptr;
  qz_get_store(0, swath_io, &store, &error);
  std::vector<char> flags(beams, QZ_FLAG_NONE);
  std::vector<double> bath(beams), across(beams), along(beams, 0.0);
  double mtodeglon = 0, mtodeglat = 0;
  qz_coor_scale(0, 35.0, &mtodeglon, &mtodeglat);
  bool ok = true;
  for (int k = 0; ok; ++k) {
    // The size on disk is looked up only once per 1,000 pings, so the file can end somewhat above
    // the target.
    if (k % 1000 == 0) {
      struct stat st;
      if (stat(path.c_str(), &st) == 0 && st.st_size >= megabytes * 1e6) break;
    }
    // A ping every 5 m and 0.25 s makes 20 m/s, which agrees with the 72 km/h given to qz_put_all.
    const double x = 5.0 * k;
    for (int j = 0; j < beams; ++j) {
      across[j] = 0.5 * (j - beams / 2);
      bath[j] = 100.0 + 5.0 * std::sin((x + across[j]) / 50.0);
    }
    int time_i[7];
    const double t = 1.6e9 + 0.25 * k;
    qz_get_date(0, t, time_i);
    ok = qz_put_all(0, swath_io, store, 1, QZ_DATA_DATA, time_i, t, -120.0 + x * mtodeglon, 35.0, 72.0, 90.0, beams, 0, 0,
                    flags.data(), bath.data(), nullptr, across.data(), along.data(), nullptr, nullptr, nullptr, "",
                    &error) == QZ_SUCCESS;
  }
  // The close stands first in the condition so that it also runs after a failed ping.
  return qz_close(0, &swath_io, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  crossfix_init_globals();
  build_grid();
  std::fprintf(stderr, "search: building done\n");
  int sections = 0;
  for (int f = 0; f < crfx.project.num_files; ++f) sections += crfx.project.files[f].num_sections;
  std::FILE *saved = stderr;
  (void)saved;
  // The search reports each crossing on standard error: keep that out of the timing.
  std::fflush(stderr);
  // Keeps a copy of descriptor 2, because freopen closes the stream's own and the real standard
  // error could not be restored without it.
  const int fd = dup(2);
  std::FILE *null = std::freopen("/dev/null", "w", stderr);
  (void)null;
  auto t0 = std::chrono::steady_clock::now();
  crossfix_findcrossings();
  const double t_search = seconds_since(t0);
  const int found = crfx.project.num_crossings;
  t0 = std::chrono::steady_clock::now();
  // Searches again with the crossings already listed; found was taken before this call, so the
  // last figure printed is what the second search alone added.
  crossfix_findcrossings();
  const double t_again = seconds_since(t0);
  // Text still buffered has to go to /dev/null before descriptor 2 points back at the real
  // standard error.
  std::fflush(stderr);
  dup2(fd, 2);
  std::printf("findcrossings  %d sections  %.3f s  %d crossings (%d true); again %.3f s, %d added\n", sections,
              t_search, found, crfx.project.num_truecrossings, t_again, crfx.project.num_crossings - found);
  crossfix_project_reset(crfx.project);

  const std::string dir = std::filesystem::temp_directory_path().string() + "/bench_crossfix_" +
                          std::to_string(getpid());
  std::filesystem::create_directories(dir);
  const std::string input = dir + "/big.qz71";
  if (!write_big(input, 100.0, 400)) {
    std::fprintf(stderr, "could not write %s\n", input.c_str());
    return 1;
  }
  // The rate uses the real size, since the writer can overshoot 100 MB; a megabyte is 10^6 bytes
  // in both places.
  const double mb = std::filesystem::file_size(input) / 1e6;
  // The settings passed to crossfix_new_project are read from this same global project, so the
  // globals are initialised again first.
  crossfix_init_globals();
  int error = 0;
  crfx_project &p = crfx.project;
  if (crossfix_new_project(0, (dir + "/proj").c_str(), p.section_length, p.section_soundings, p.cont_int,
                           p.col_int, p.tick_int, p.label_int, p.decimation, p.smoothing, p.zoffsetwidth, &p,
                           &error) != QZ_SUCCESS)
    return 1;
  t0 = std::chrono::steady_clock::now();
  const int status = crossfix_import_file(input.c_str(), QZF_QZVRTAIH, 1);
  const double t_import = seconds_since(t0);
  std::printf("import  %.1f MB  %.3f s  %.1f MB/s  %d pings %d sections (status %d)\n", mb, t_import, mb / t_import,
              p.num_pings, p.num_files > 0 ? p.files[0].num_sections : 0, status);
  // The project is closed before the folder that holds it is deleted.
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);
  std::filesystem::remove_all(dir);
  return 0;
}
