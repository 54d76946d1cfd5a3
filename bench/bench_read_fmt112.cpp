// Read speed of the DSL AMS-120 single-file format 112 through qz_get_all
// against a plain read().
//
// The input is synthetic: pings of 1024 bins and 4096 samples a side, the
// arrays' full size, written through qz_write_ping up to about 200 MB.
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/dsl/qzsys_dsl.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// main has make_input write one scratch file, then times reading it back. make_input allocates a
// single store and refills its header fields and arrays from the ping counter before each write,
// so the content is the same every run. Writing stops at the first size check that finds kBytes
// reached.
constexpr std::size_t kBytes = qz::bench::kTargetBytes;

bool make_input(const std::string &path) {
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_DSL120SF, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return false;
  }
  void *store = nullptr;
  bool ok = qz_alloc(0, ptr, &store, &error) == QZ_SUCCESS;
  auto &s = *static_cast<qzsys_dsl *>(store);
  // The size is checked once per 64 pings, so the file can pass kBytes by up to 64 pings.
  for (int p = 0; ok && (p % 64 != 0 || qz::bench::file_bytes(path) < kBytes); p++) {
    s.kind = QZ_DATA_DATA;
    s.rec_hdr_len = 128;
    s.ping = p;
    s.tv_sec = 1000000000 + p;
    s.nav_x = -70.5f + p * 1e-6f;
    s.nav_y = 41.25f;
    s.depth = 2000.0f;
    s.swath_width = 1000;
    s.bat_num_bins = QZSYS_DSL_BINS;
    s.amp_num_samp = QZSYS_DSL_SAMPLES;
    s.bat_hdr_len = s.amp_hdr_len = 64;
    for (int i = 0; i < QZSYS_DSL_BINS; i++) {
      s.bat_port[i] = 2400.0f + (i + p) % 17;
      // Every 41st bin is negative, at i = 0, 41, 82 for ping 0, and the pattern shifts by one bin
      // per ping.
      s.bat_starbd[i] = (i + p) % 41 == 0 ? -2410.0f : 2410.0f + (i + p) % 13;
    }
    for (int i = 0; i < QZSYS_DSL_SAMPLES; i++) s.amp_port[i] = s.amp_starbd[i] = static_cast<float>((i * 7 + p) % 250);
    ok = qz_write_ping(0, ptr, store, &error) == QZ_SUCCESS;
  }
  // The store is released before the close because qz_deall still takes the open descriptor.
  if (store != nullptr) qz_deall(0, ptr, &store, &error);
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.dsl");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("112", "could not write the input");
  return qz::bench::report("112", path, [&] { return qz::bench::read_get_all(path, QZF_DSL120SF); });
}
