// Read speed of the MR1 version-2 format 64 (through the BS-format library)
// through qz_get_all against a plain read().
//
// The input is synthetic: pings of 750 two-float samples and 3000 pixels a
// side, written through qz_write_ping up to about 100 MB.
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "qzbsio.h"
#include "sonarcore/formats/mr1/qzsys_mr1v2001.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr std::size_t kBytes = qz::bench::kTargetBytes / 2;
constexpr int kSamples = 750;
constexpr int kPixels = 3000;

// Gives the store a ping of the benchmark's size, its buffer and pointers.
bool shape_ping(qzsys_mr1v2001 &s) {
  s.kind = QZ_DATA_DATA;
  s.ping = bs_ping{};
  s.ping.ship_longitude = 200.0;
  s.ping.ship_latitude = 21.0;
  s.ping.towfish_latitude = 21.0;
  s.ping.png_compass.value = 45.0f;
  s.ping.png_depth.value = 1000.0f;
  s.ping.png_ssincr = 1.0f;
  s.ping.png_alt = 400.0f;
  s.ping.png_sndvel = 1500.0f;
  for (bs_ping_side &side : s.ping.png_sides) {
    side.ps_btycount = kSamples;
    side.ps_sscount = kPixels;
  }
  return qzbs_pngrealloc(&s.ping, &s.data_buffer, &s.data_size) == QZBS_SUCCESS &&
         qzbs_getpngdataptrs(&s.ping, s.data_buffer, &s.data_ptrs) == QZBS_SUCCESS;
}

bool make_input(const std::string &path) {
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_MR1PRVR2, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return false;
  }
  void *store = nullptr;
  bool ok = qz_alloc(0, ptr, &store, &error) == QZ_SUCCESS;
  auto &s = *static_cast<qzsys_mr1v2001 *>(store);
  ok = ok && shape_ping(s);
  for (int p = 0; ok && (p % 64 != 0 || qz::bench::file_bytes(path) < kBytes); p++) {
    s.ping.sec = 1000000000 + p;
    s.ping.towfish_longitude = 200.0 + p * 1e-6;
    for (int side = 0; side < 2; side++) {
      for (int i = 0; i < kSamples; i++) {
        s.data_ptrs.pd_bty[side][2 * i] = 4.0f * i;
        s.data_ptrs.pd_bty[side][2 * i + 1] = 1400.0f + (i + p) % 17;
        s.data_ptrs.pd_btyflags[side][i] = (i + p) % 50 == 0 ? 2 : 0;
      }
      for (int i = 0; i < kPixels; i++) s.data_ptrs.pd_ss[side][i] = static_cast<float>((i * 7 + p) % 250);
    }
    ok = qz_write_ping(0, ptr, store, &error) == QZ_SUCCESS;
  }
  if (store != nullptr) qz_deall(0, ptr, &store, &error);
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.bsf");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("64", "could not write the input");
  return qz::bench::report("64", path, [&] { return qz::bench::read_get_all(path, QZF_MR1PRVR2); });
}
