// A binned read (qz_get, as valuebins and the other binned programs read)
// against a plain qz_get_all pass over the same file, in pairs.
//
// The input is the header record of a GSF sample of small pings (132 pings
// of 38 KB in all) followed by its other records repeated up to about 50 MB.
// Prints MB, both speeds in MB/s and the median of the per-round ratios of
// the binned pass's time to the qz_get_all pass's.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_gsf_input.hpp"
#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr std::size_t kBytes = 50u * 1000u * 1000u;

// One binned pass with one ping a bin; returns the bins read, -1 when the
// file does not open.
long read_binned(const std::string &path, int format) {
  qzswath::Arrays arrays;
  void *ptr = qz::bench::open_for_reading(path, format, 1, arrays);
  if (ptr == nullptr) return -1;
  int error = 0;
  std::vector<char> comment(QZ_COMMENT_MAXLINE);
  long bins = 0;
  int kind = 0, pings = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
  double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
  double sink = 0.0;
  while (error <= QZ_ERROR_NONE) {
    error = QZ_ERROR_NONE;
    qz_get(0, ptr, &kind, &pings, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude, &sonardepth,
           &nbath, &namp, &nss, arrays.beamflag, arrays.bath, arrays.amp, arrays.bathacrosstrack, arrays.bathalongtrack,
           arrays.ss, arrays.ssacrosstrack, arrays.ssalongtrack, comment.data(), &error);
    if (error == QZ_ERROR_NONE && kind == QZ_DATA_DATA) {
      bins++;
      if (nbath > 0) sink += arrays.bath[nbath / 2];
    }
  }
  qz_close(0, &ptr, &error);
  volatile double keep = sink;
  (void)keep;
  return bins;
}

double seconds(long (*pass)(const std::string &, int), const std::string &path, long *count) {
  const auto start = std::chrono::steady_clock::now();
  *count = pass(path, QZF_GSFGENMB);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("small-pings.gsf");
  if (!dir.ok() || !qz::bench::make_gsf_input(qz::bench::sample("gsf/gsf2_09_132pings.gsf"), path, kBytes))
    return qz::bench::fail("binned", "could not make the input from gsf/gsf2_09_132pings.gsf");
  const double mb = static_cast<double>(qz::bench::file_bytes(path)) / 1.0e6;
  long all = 0, binned = 0;
  seconds(qz::bench::read_get_all, path, &all);  // warm-up
  seconds(read_binned, path, &binned);
  if (all < 1 || binned != all) return qz::bench::fail("binned", "the passes read different ping counts");
  const char *runs = std::getenv("QZ_BENCH_RUNS");
  const int rounds = runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : 5;
  std::vector<double> get_all, bin, ratio;
  for (int r = 0; r < rounds; r++) {
    long n = 0;
    const double a = seconds(qz::bench::read_get_all, path, &n);
    const double b = seconds(read_binned, path, &n);
    get_all.push_back(mb / a);
    bin.push_back(mb / b);
    ratio.push_back(b / a);
  }
  std::printf("%-8s %8s %10s %12s %12s\n", "format", "MB", "binned-MB/s", "get_all-MB/s", "time-ratio");
  std::printf("%-8s %8.1f %10.1f %12.1f %12.2f\n", "121", mb, median(bin), median(get_all), median(ratio));
  return 0;
}
