// Navigation inversion speed on a project of about 10^5 unknowns: 1000
// files (one survey each) of 10 continuing sections of 11 nav points, two
// ties per section to other files, one fixed file. Prints the full-problem
// stage (rows and LSQR) with its itn and istop, the relaxation's iterations
// and the whole crossfix_invertnav.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crossfix/crossfix_invert.h"
#include "geomkit.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of this process: on a busy machine the wall clock says
// more about the neighbours than about the inversion.
double cpu_seconds() {
  // The clock counts the time of all threads of the process together, so a multithreaded stage can
  // show more processor time than wall time.
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// Fills the global crfx.project in memory only; the qz71 names it sets belong to no files on disk.
// Each file gets one constant shift, and the ties carry the differences of those shifts, so the
// inversion has a consistent answer to find.
void build() {
  constexpr int kFiles = 1000, kSections = 10, kSnav = 11;
  crfx_project &p = crfx.project;
  qz_coor_scale(0, 35.0, &p.mtodeglon, &p.mtodeglat);
  p.num_files = p.num_files_alloc = kFiles;
  p.files.assign(kFiles, crfx_file{});
  // The fixed seed gives the same shifts on every run with the same standard library, which keeps
  // timings and iteration counts comparable.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> h(-20, 20), v(-1, 1);
  std::vector<double> tx(kFiles), ty(kFiles), tz(kFiles);
  for (int f = 0; f < kFiles; ++f) {
    // File 0 is the fixed one, so its shift is zero and the other shifts are relative to it.
    tx[f] = f == 0 ? 0 : h(rng);
    ty[f] = f == 0 ? 0 : h(rng);
    tz[f] = f == 0 ? 0 : v(rng);
    crfx_file &file = p.files[f];
    file.id = f;
    file.status = f == 0 ? CRFX_FILE_FIXED : CRFX_FILE_GOODNAV;
    std::snprintf(file.path, sizeof(file.path), "file%04d.qz71", f);
    file.num_sections = file.num_sections_alloc = kSections;
    file.sections.assign(kSections, crfx_section{});
    for (int s = 0; s < kSections; ++s) {
      crfx_section &sec = file.sections[s];
      // The first section of a file has none before it to continue; the other nine chain onto
      // their predecessor.
      sec.continuity = s > 0;
      sec.num_snav = kSnav;
      sec.distance = 0.14;
      sec.num_pings = 100;
      // Point indices start at 0, so -1 names none of the section's points.
      sec.globaltie.snav = -1;
      for (int k = 0; k < kSnav; ++k) {
        // Ping indices run 0, 10, ... 90 and then 99, not 100, because the last point has to be a
        // ping of this 100-ping section.
        sec.snav_id[k] = 10 * k - (k == kSnav - 1);
        sec.snav_distance[k] = 0.014 * k;
        // Point 10 of a section has the time of point 0 of the next: 100 s + 100. A file spans
        // 1000 seconds and files start 10000 apart, so no two files overlap in time.
        sec.snav_time_d[k] = 1.6e9 + 10000.0 * f + 100.0 * s + 10.0 * k;
        sec.snav_lon[k] = -120 + 0.0015 * s + 0.00014 * k;
        sec.snav_lat[k] = 35 + 0.001 * f;
      }
    }
  }
  // Must match the loops below, which fill the array through c++ without a bounds check: 1000
  // files, 10 sections and 2 steps make 20000.
  const int ncross = 2 * kFiles * kSections;
  p.num_crossings = p.num_crossings_alloc = ncross;
  p.crossings.assign(ncross, crfx_crossing{});
  int c = 0;
  for (int f = 0; f < kFiles; ++f)
    for (int s = 0; s < kSections; ++s)
      for (int step : {1, 7}) {
        // Wraps at the end, so file 999 with step 1 ties to file 0. Neither step is a multiple of
        // 1000, so no file is tied to itself.
        const int g = (f + step) % kFiles;
        crfx_crossing &x = p.crossings[c++];
        x.status = CRFX_CROSSING_SET;
        x.file_id_1 = f;
        x.section_1 = s;
        x.file_id_2 = g;
        x.section_2 = (s + 3) % kSections;
        x.num_ties = 1;
        crfx_tie &t = x.ties[0];
        t.status = CRFX_TIE_XYZ;
        t.snav_1 = 5;
        t.snav_2 = 5;
        t.snav_1_time_d = p.files[f].sections[s].snav_time_d[5];
        t.snav_2_time_d = p.files[g].sections[x.section_2].snav_time_d[5];
        // File 2's shift minus file 1's. Being differences, the offsets sum to zero around any
        // loop of files, so the ties never contradict one another.
        t.offset_x_m = tx[g] - tx[f];
        t.offset_y_m = ty[g] - ty[f];
        t.offset_z_m = tz[g] - tz[f];
        t.sigmar1 = t.sigmar2 = 1.0;
        t.sigmar3 = 0.1;
        // The three error axes lie along x, y and z; the other components keep the zeros of the
        // value-initialised crossing.
        t.sigmax1[0] = t.sigmax2[1] = t.sigmax3[2] = 1.0;
        // Both ends are counted. Each section is the first side of two crossings and the second
        // side of two, so point 5 ends with 4 ties.
        p.files[f].sections[s].snav_num_ties[5]++;
        p.files[g].sections[x.section_2].snav_num_ties[5]++;
      }
  p.num_crossings_analyzed = ncross;
}

}  // namespace

int main() {
  crossfix_init_globals();
  const std::string dir =
      std::filesystem::temp_directory_path().string() + "/bench_crossfix_invert_" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  crfx_project &p = crfx.project;
  int error = 0;
  if (crossfix_new_project(0, (dir + "/proj").c_str(), p.section_length, p.section_soundings, p.cont_int, p.col_int,
                           p.tick_int, p.label_int, p.decimation, p.smoothing, p.zoffsetwidth, &p,
                           &error) != QZ_SUCCESS)
    return 1;
  // Comes after the project is created, since it replaces the file and crossing lists of that same
  // project.
  build();

  // The full-problem stage alone: rows from zero offsets, then LSQR.
  auto t0 = std::chrono::steady_clock::now();
  const double c_full0 = cpu_seconds();
  crfx_sparse_matrix A{};
  std::vector<double> b;
  const int m = crossfix::invert_rows_for_test(1, A, b);
  const int n = A.ncols;
  const double t_rows = seconds_since(t0);
  const auto t_solve0 = std::chrono::steady_clock::now();
  std::vector<double> v(n), w(n), x(n, 0.0), se(n);
  int istop = 0, itn = 0;
  double anorm = 0, acond = 0, rnorm = 0, arnorm = 0, xnorm = 0;
  // No damping, relative tolerances of 1e-6 and a limit of 4n iterations; istop tells which
  // condition ended the run. LSQR uses b as workspace, so its contents are spent afterwards.
  qzlsqr_lsqr(m, n, crossfix_aprod, 0.0, &A, b.data(), v.data(), w.data(), x.data(), se.data(), 1e-6, 1e-6, 1e7,
              4 * n, nullptr, &istop, &itn, &anorm, &acond, &rnorm, &arnorm, &xnorm);
  const double t_full = seconds_since(t0), t_solve = seconds_since(t_solve0), c_full = cpu_seconds() - c_full0;
  std::printf(
      "full stage  %d unknowns  %d rows  %.3f s (processor %.3f s; rows and work arrays %.3f s, LSQR %.3f s)  itn %d  "
      "istop %d\n",
      n / 3, m, t_full, c_full, t_rows, t_solve, itn, istop);

  {
    // One product pair, as each solver iteration calls it.
    std::vector<double> yy(m, 1.0), xx(n, 1.0);
    const auto t1 = std::chrono::steady_clock::now();
    for (int k = 0; k < 20; ++k) {
      // Mode 1 adds A x to y and mode 2 adds A transposed y to x, so the vectors change from pass
      // to pass; only the time matters here.
      crossfix_aprod(1, m, n, xx.data(), yy.data(), &A);
      crossfix_aprod(2, m, n, xx.data(), yy.data(), &A);
    }
    std::printf("product pair  %.2f ms\n", 1000.0 * seconds_since(t1) / 20);
  }

  // The whole inversion, its progress on standard error kept in a file.
  std::fflush(stderr);
  // Keeps the original standard error so that dup2 can restore it after the inversion.
  const int fd = dup(2);
  const std::string log = dir + "/stderr.txt";
  if (std::freopen(log.c_str(), "w", stderr) == nullptr) return 1;
  t0 = std::chrono::steady_clock::now();
  const double c0 = cpu_seconds();
  crossfix_invertnav();
  const double t_all = seconds_since(t0), c_all = cpu_seconds() - c0;
  // Pushes the buffered progress text into the log before descriptor 2 is switched back and the
  // log is read.
  std::fflush(stderr);
  dup2(fd, 2);
  std::ifstream in(log);
  std::string line;
  int relax = 0, last_itn = 0, last_istop = 0;
  while (std::getline(in, line)) {
    if (line.rfind("Stage 2 relaxation iteration", 0) == 0) relax++;
    // A line that does not match leaves the variable unchanged, so after the loop it holds the
    // value from the last matching line in the log.
    std::sscanf(line.c_str(), "\tNumber of iterations: %d", &last_itn);
    std::sscanf(line.c_str(), "\tReason for termination: %d", &last_istop);
  }
  std::printf("invertnav  %.3f s (processor %.3f s)  relaxation iterations %d  full solution itn %d istop %d\n", t_all,
              c_all, relax, last_itn, last_istop);
  // The project lives inside dir, so it is closed before the directory is removed.
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);
  // QZ_BENCH_KEEP=1 keeps the progress log for a look at the stages.
  if (const char *keep = std::getenv("QZ_BENCH_KEEP"); keep != nullptr && keep[0] == '1')
    std::printf("progress log kept in %s\n", log.c_str());
  else
    std::filesystem::remove_all(dir);
  return 0;
}
