// Speed of the listing and conversion programs on a large format-58 file,
// against one pass of the format's reader (qz_read_init + qz_get_all) over
// the same bytes in the same round: swathstats, swathtable writing the
// navigation companion, swathtable listing every sounding, and swathconvert
// into format 71 (all of it, and bathymetry only).
//
// Each line: name  MB  program-MB/s  reader-MB/s  ratio, the ratio being the
// median of the per-round ratios of the program's speed to the reader's.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_em710_input.hpp"
#include "bench_io.hpp"
#include "sonarcore/qz_define.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// Runs a built program with its standard output thrown away; false when it
// fails.
bool run(const std::vector<std::string> &args) {
  std::vector<std::string> words = args;
  words[0] = std::string(QZ_BIN_DIR) + "/" + words[0];
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {}
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int measure(const std::string &name, const std::string &path, const std::vector<std::string> &args) {
  const double mb = static_cast<double>(qz::bench::file_bytes(path)) / 1.0e6;
  if (!run(args)) return qz::bench::fail(name, "the program failed");
  std::vector<double> program_rate, reader_rate, ratio;
  const int rounds = std::getenv("QZ_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("QZ_BENCH_RUNS"))) : 5;
  for (int r = 0; r < rounds; ++r) {
    auto start = std::chrono::steady_clock::now();
    if (qz::bench::read_get_all(path, QZF_EM710RAW) < 1) return qz::bench::fail(name, "the reader read nothing");
    const double reader = seconds_since(start);
    start = std::chrono::steady_clock::now();
    if (!run(args)) return qz::bench::fail(name, "the program failed");
    const double program = seconds_since(start);
    reader_rate.push_back(mb / reader);
    program_rate.push_back(mb / program);
    ratio.push_back(reader / program);
  }
  std::printf("%s\t%.1f\t%.1f\t%.1f\t%.3f\n", name.c_str(), mb, median(program_rate), median(reader_rate),
              median(ratio));
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.all");
  if (!dir.ok() || !qz::bench::em710::make_input(qz::bench::sample("all/em2045_a_y.all"), path))
    return qz::bench::fail("programs", "could not make the input from all/em2045_a_y.all");
  // Warm-up: the file into the page cache.
  qz::bench::plain_read(path);
  const std::string out = dir.file("out.qz71");
  int status = 0;
  status |= measure("swathstats", path, {"swathstats", "-F58", "-I", path, "-M10/10"});
  status |= measure("swathtable-fnv", path, {"swathtable", "-F58", "-I", path, "-OtMXYHScRPr=X=Y+X+Y", "-UN"});
  status |= measure("swathtable-XYz", path, {"swathtable", "-F58", "-I", path, "-OXYz"});
  status |= measure("swathconvert-71", path, {"swathconvert", "-F58/71", "-I", path, "-O", out});
  status |= measure("swathconvert-fbt", path, {"swathconvert", "-F58/71", "-I", path, "-O", out, "-D"});
  std::remove(out.c_str());
  return status;
}
