// Read speed of the MR1 XDR format 61 (no travel times: the reader computes
// them per sample) through qz_get_all against a plain read().
//
// The input is synthetic: pings of 750 samples and 3000 pixels a side,
// written through qz_write_ping up to about 100 MB.
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/mr1/qzsys_mr1.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr std::size_t kBytes = qz::bench::kTargetBytes / 2;
constexpr int kSamples = 750;
constexpr int kPixels = 3000;

bool make_input(const std::string &path) {
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_MR1PRHIG, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return false;
  }
  void *store = nullptr;
  bool ok = qz_alloc(0, ptr, &store, &error) == QZ_SUCCESS;
  auto &s = *static_cast<qzsys_mr1 *>(store);
  for (int p = 0; ok && (p % 64 != 0 || qz::bench::file_bytes(path) < kBytes); p++) {
    s.kind = QZ_DATA_DATA;
    s.sec = 1000000000 + p;
    s.longitude = 200.0 + p * 1e-6;
    s.latitude = 21.0;
    s.pressure_depth = 1000.0f;
    s.altitude = 400.0f;
    s.pixel_spacing = 1.0f;
    s.port_bath_count = s.stbd_bath_count = kSamples;
    s.port_ss_count = s.stbd_ss_count = kPixels;
    for (int i = 0; i < kSamples; i++) {
      s.port_xtrack[i] = s.stbd_xtrack[i] = 4.0f * i;
      s.port_depth[i] = s.stbd_depth[i] = 1400.0f + (i + p) % 17;
    }
    for (int i = 0; i < kPixels; i++) s.port_ss[i] = s.stbd_ss[i] = static_cast<float>((i * 7 + p) % 250);
    ok = qz_write_ping(0, ptr, store, &error) == QZ_SUCCESS;
  }
  if (store != nullptr) qz_deall(0, ptr, &store, &error);
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.mr1");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("61", "could not write the input");
  return qz::bench::report("61", path, [&] { return qz::bench::read_get_all(path, QZF_MR1PRHIG); });
}
