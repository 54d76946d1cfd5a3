// Gridding speed of surfacebuilder: 10 million soundings (20000 pings of 500
// beams over a sloping, rippled seafloor, written as format 71) gridded at
// 5 m with bounds and cell size given (one pass over the data) and with
// both left to the program (a second pass finds them). Prints the median
// wall time of each over QZ_BENCH_RUNS runs (default 5) and the soundings
// per second; the target is under 10 s on one core (BENCH_CPUS=2).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr int kPings = 20000, kBeams = 500;

bool make_input(const std::string &path) {
  void *ptr = nullptr, *store = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_QZVRTAIH, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  qz_get_store(0, ptr, &store, &error);
  std::vector<char> flag(kBeams);
  std::vector<double> bath(kBeams), across(kBeams), along(kBeams, 0.0), none(1);
  double mlon = 0, mlat = 0;
  qz_coor_scale(0, 36.0, &mlon, &mlat);
  bool ok = true;
  // Lines of 2000 pings 2 m apart, 400 m between lines: a 4 km by 4 km area.
  for (int p = 0; ok && p < kPings; ++p) {
    const int line = p / 2000, k = p % 2000;
    const double east = 2.0 * k, north = 400.0 * line;
    for (int i = 0; i < kBeams; ++i) {
      across[i] = (i - kBeams / 2) * 1.0;
      const double x = east, y = north - across[i];
      bath[i] = 1000.0 + 0.05 * x + 0.03 * y + 3.0 * std::sin(x / 37.0) * std::cos(y / 53.0);
      flag[i] = static_cast<char>((i + p) % 101 == 0 ? QZ_FLAG_FLAG | QZ_FLAG_MANUAL : QZ_FLAG_NONE);
    }
    int t[7];
    const double time_d = 1.7e9 + p;
    qz_get_date(0, time_d, t);
    ok = qz_put_all(0, ptr, store, 1, QZ_DATA_DATA, t, time_d, -122.0 + east * mlon, 36.0 + north * mlat, 2.0, 90.0,
                    kBeams, 0, 0, flag.data(), bath.data(), nullptr, across.data(), along.data(), none.data(),
                    none.data(), none.data(), "", &error) == QZ_SUCCESS;
  }
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

bool run(std::vector<std::string> words) {
  words[0] = std::string(QZ_BIN_DIR) + "/" + words[0];
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {}
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int measure(const char *name, const std::vector<std::string> &args) {
  const int rounds = std::getenv("QZ_BENCH_RUNS") ? std::max(1, std::atoi(std::getenv("QZ_BENCH_RUNS"))) : 5;
  std::vector<double> seconds;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    if (!run(args)) return qz::bench::fail(name, "surfacebuilder failed");
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(seconds.begin(), seconds.end());
  const double s = seconds[seconds.size() / 2];
  std::printf("%s\t%d soundings\t%.2f s\t%.1f M soundings/s\n", name, kPings * kBeams, s,
              kPings * kBeams / s / 1.0e6);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("survey.qz71");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("surfacebuilder", "could not make the input");
  qz::bench::plain_read(path);
  const std::string out = dir.file("grid");
  int status = 0;
  status |= measure("surfacebuilder-F5-given", {"surfacebuilder", "-I", path, "-R-122.001/-121.95/35.997/36.04",
                                                "-E5/5", "-A2", "-F5", "-N", "-C2", "-O", out});
  status |= measure("surfacebuilder-F1-given", {"surfacebuilder", "-I", path, "-R-122.001/-121.95/35.997/36.04",
                                                "-E5/5", "-A2", "-F1", "-N", "-O", out});
  status |= measure("surfacebuilder-F5-default", {"surfacebuilder", "-I", path, "-A2", "-F5", "-N", "-C2", "-O", out});
  return status;
}
