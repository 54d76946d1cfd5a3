// Read speed of format 71 through the library: a synthetic file of about
// 110 MB (512 beams with amplitudes and 2048 sidescan pixels per ping) is
// written once through qz_write_init + qz_put_all, then read again and again
// with qz_read_init + qz_get_all + qz_close into registered arrays, as
// programs read it. The file stays in the page cache between runs.
//
//   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_BUILD_BENCH=ON
//   cmake --build build-rel --target bench_read_fmt71 && build-rel/bin/bench_read_fmt71
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr int kBeams = 512;
constexpr int kPixels = 2048;
constexpr int kPings = 6500;

// The scratch file, made on first use and removed at exit.
class SyntheticFile {
 public:
  static const SyntheticFile &get() {
    static SyntheticFile file;
    return file;
  }
  const std::string &path() const { return path_; }
  size_t bytes() const { return bytes_; }
  bool ok() const { return ok_; }

  ~SyntheticFile() {
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }

 private:
  SyntheticFile() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "qz_bench_XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    dir_ = tmpl;
    path_ = dir_ + "/synthetic.qz71";
    ok_ = write();
    std::error_code ec;
    bytes_ = ok_ ? std::filesystem::file_size(path_, ec) : 0;
  }

  bool write() {
    void *ptr = nullptr, *store = nullptr;
    int nb = 0, na = 0, ns = 0, error = 0;
    if (qz_write_init(0, path_.c_str(), QZF_QZVRTAIH, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
    qz_get_store(0, ptr, &store, &error);
    std::vector<char> flag(kBeams);
    std::vector<double> bath(kBeams), amp(kBeams), across(kBeams), along(kBeams);
    std::vector<double> ss(kPixels), ssx(kPixels), ssl(kPixels);
    const int time_i[7] = {0};
    bool ok = true;
    for (int p = 0; p < kPings && ok; p++) {
      const double depth = 1500.0 + 200.0 * std::sin(p * 0.01);
      for (int i = 0; i < kBeams; i++) {
        const double angle = (i - kBeams / 2) * (130.0 / kBeams) * M_PI / 180.0;
        bath[i] = depth + 0.002 * ((p * 7 + i * 13) % 1000);
        across[i] = depth * std::tan(angle);
        along[i] = 0.3 * std::sin(angle);
        amp[i] = -40.0 + (i * 31 + p) % 60;
        flag[i] = static_cast<char>((i + p) % 97 == 0 ? QZ_FLAG_NULL : QZ_FLAG_NONE);
      }
      for (int k = 0; k < kPixels; k++) {
        ss[k] = (k + p) % 251 == 0 ? -1.0e9 : 0.01 + ((k * 17 + p * 3) % 4000) * 0.05;
        ssx[k] = (k - kPixels / 2) * 2.0;
        ssl[k] = 0.0;
      }
      ok = qz_put_all(0, ptr, store, 1, QZ_DATA_DATA, time_i, 1.7e9 + p * 0.5, -122.0 + p * 1e-5, 36.7, 10.0, 45.0,
                      kBeams, kBeams, kPixels, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                      ss.data(), ssx.data(), ssl.data(), "", &error) == QZ_SUCCESS;
    }
    return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
  }

  std::string dir_;
  std::string path_;
  size_t bytes_ = 0;
  bool ok_ = false;
};

// One pass over the file as a program makes it; returns the pings read.
int read_file(const std::string &path) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1970, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {2100, 1, 1, 0, 0, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  void *ptr = nullptr;
  if (qz_read_init(0, path.c_str(), QZF_QZVRTAIH, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e6, &ptr, &btime_d,
                   &etime_d, &nb, &na, &ns, &error) != QZ_SUCCESS)
    return -1;
  char *flag = nullptr;
  double *bath = nullptr, *amp = nullptr, *bx = nullptr, *bl = nullptr, *ss = nullptr, *sx = nullptr, *sl = nullptr;
  qz_register_array(0, ptr, QZ_ARRAYTYPE_BATH, 1, (void **)&flag, &error);
  for (double **a : {&bath, &bx, &bl}) qz_register_array(0, ptr, QZ_ARRAYTYPE_BATH, sizeof(double), (void **)a, &error);
  qz_register_array(0, ptr, QZ_ARRAYTYPE_AMP, sizeof(double), (void **)&amp, &error);
  for (double **a : {&ss, &sx, &sl}) qz_register_array(0, ptr, QZ_ARRAYTYPE_SS, sizeof(double), (void **)a, &error);

  std::vector<char> comment(QZ_COMMENT_MAXLINE);
  int pings = 0, kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
  double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
  void *store = nullptr;
  while (true) {
    const int status = qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance,
                                  &altitude, &sonardepth, &nbath, &namp, &nss, flag, bath, amp, bx, bl, ss, sx, sl,
                                  comment.data(), &error);
    if (status == QZ_SUCCESS && kind == QZ_DATA_DATA) {
      pings++;
      benchmark::DoNotOptimize(bath[nbath / 2]);
    }
    if (error > 0) break;
  }
  qz_close(0, &ptr, &error);
  return pings;
}

void BM_ReadFormat71(benchmark::State &state) {
  const SyntheticFile &file = SyntheticFile::get();
  if (!file.ok()) {
    state.SkipWithError("could not write the synthetic file");
    return;
  }
  read_file(file.path());  // into the page cache
  int64_t pings = 0;
  for (auto _ : state) {
    const int n = read_file(file.path());
    if (n != kPings) {
      state.SkipWithError("short read");
      return;
    }
    pings += n;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.bytes()));
  state.counters["pings"] = benchmark::Counter(static_cast<double>(pings), benchmark::Counter::kIsRate);
  state.counters["file_MB"] = static_cast<double>(file.bytes()) / 1.0e6;
}
BENCHMARK(BM_ReadFormat71)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();

}  // namespace
