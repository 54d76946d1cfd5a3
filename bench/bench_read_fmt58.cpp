// Reading speed of format 58 through qz_get_all, from the page cache.
//
// The file is made once per run: the records of the EM710 sample are read
// and written again and again through the format's own writer, each copy
// shifted in time so that navigation and attitude keep increasing.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"

namespace {

constexpr int kCopies = 300;
constexpr int kShiftMsec = 6000;  // longer than the sample's span

const double kBounds[4] = {-360.0, 360.0, -90.0, 90.0};
const int kBtime[7] = {1962, 1, 1, 0, 0, 0, 0};
const int kEtime[7] = {2062, 1, 1, 0, 0, 0, 0};

// The sample lives in the shared test data beside the source tree; the
// environment variable QZ_TESTDATA_DIR points elsewhere.
std::string sample_path() {
  if (const char *dir = std::getenv("QZ_TESTDATA_DIR")) return std::string(dir) + "/all/em710_g.all";
  const std::filesystem::path source(__FILE__);
  return (source.parent_path().parent_path().parent_path() / "shared/testdata/all/em710_g.all").string();
}

void shift(qzsys_simrad3 *s, int ms) {
  for (qzsys_simrad3_ping &p : s->pings) {
    p.png_msec += ms;
    p.png_raw_msec += ms;
    p.png_quality_msec += ms;
    p.png_ss_msec += ms;
  }
  s->pos_msec += ms;
  if (s->attitude) s->attitude->att_msec += ms;
  if (s->netattitude) s->netattitude->nat_msec += ms;
}

// Makes the large file once; returns its path and size.
const std::string &large_file(std::size_t *bytes) {
  static std::string path;
  static std::size_t size = 0;
  if (path.empty()) {
    char tmpl[] = "/tmp/qz_bench58_XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (dir == nullptr) return path;
    const std::string out = std::string(dir) + "/large.all";
    void *in_ptr = nullptr, *out_ptr = nullptr;
    double bt = 0, et = 0;
    int nb = 0, na = 0, ns = 0, error = 0;
    if (!qz_write_init(0, out.c_str(), QZF_EM710RAW, &out_ptr, &nb, &na, &ns, &error)) return path;
    for (int copy = 0; copy < kCopies; ++copy) {
      if (!qz_read_init(0, sample_path().c_str(), QZF_EM710RAW, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &in_ptr, &bt,
                        &et, &nb, &na, &ns, &error))
        break;
      void *store = static_cast<qz_io_descriptor *>(in_ptr)->own_store;
      int kind = 0;
      while (qz_read_ping(0, in_ptr, store, &kind, &error) == QZ_SUCCESS) {
        shift(static_cast<qzsys_simrad3 *>(store), copy * kShiftMsec);
        qz_write_ping(0, out_ptr, store, &error);
      }
      qz_close(0, &in_ptr, &error);
    }
    qz_close(0, &out_ptr, &error);
    path = out;
    size = std::filesystem::file_size(out);
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(std::filesystem::path(path).parent_path(), ec);
    });
  }
  *bytes = size;
  return path;
}

void BM_ReadFormat58GetAll(benchmark::State &state) {
  std::size_t bytes = 0;
  const std::string &path = large_file(&bytes);
  if (path.empty()) {
    state.SkipWithError("could not make the benchmark file");
    return;
  }
  constexpr int kBeams = QZSYS_SIMRAD3_MAXBEAMS, kPixels = QZSYS_SIMRAD3_MAXPIXELS;
  std::vector<char> flag(kBeams), comment(QZ_COMMENT_MAXLINE);
  std::vector<double> bath(kBeams), amp(kBeams), across(kBeams), along(kBeams);
  std::vector<double> ss(kPixels), ssx(kPixels), ssy(kPixels);
  long pings = 0;
  for (auto _ : state) {
    void *ptr = nullptr;
    double bt = 0, et = 0;
    int nb = 0, na = 0, ns = 0, error = 0;
    if (!qz_read_init(0, path.c_str(), QZF_EM710RAW, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &ptr, &bt, &et, &nb,
                      &na, &ns, &error)) {
      state.SkipWithError("open failed");
      return;
    }
    void *store = nullptr;
    int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
    double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
    while (true) {
      const int status = qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance,
                                    &altitude, &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(),
                                    across.data(), along.data(), ss.data(), ssx.data(), ssy.data(), comment.data(),
                                    &error);
      if (status != QZ_SUCCESS && error > 0) break;
      pings += status == QZ_SUCCESS && kind == QZ_DATA_DATA;
    }
    qz_close(0, &ptr, &error);
    benchmark::DoNotOptimize(pings);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
  state.counters["pings"] = benchmark::Counter(static_cast<double>(pings), benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(static_cast<double>(bytes) * state.iterations() / 1e6,
                                              benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadFormat58GetAll)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
