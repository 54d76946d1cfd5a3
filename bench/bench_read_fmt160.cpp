// Read speed of the SEG-Y trace format 160 through qz_get_all against a plain
// read().
//
// The input is about 200 MB of traces written by the format's own writer:
// trace headers without samples, one shot every second along a line, with
// water and source depths.
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

bool make_input(const std::string &path) {
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_SEGYSEGY, &out, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  auto &s = *static_cast<qzsys_singlebeam *>(static_cast<qz_io_descriptor *>(out)->own_store);
  const long traces = static_cast<long>(qz::bench::kTargetBytes / 240);
  bool ok = true;
  for (long k = 0; ok && k < traces; k++) {
    s.kind = QZ_DATA_DATA;
    s.time_d = 1577836800.0 + k + 0.125;
    qz_get_date(0, s.time_d, s.time_i);
    s.longitude = -70.5 + 0.00001 * (k % 20000);
    s.latitude = 41.2 + 0.000005 * (k % 20000);
    s.sonardepth = 1.5;
    s.bath = 80.0 + 0.01 * (k % 1000);
    s.tt = s.bath / 750.0;
    s.heading = 45.0;
    s.seismic_shot = static_cast<int>(k);
    s.seismic_cdp = static_cast<int>(k / 2);
    ok = qz_write_ping(0, out, &s, &error) == QZ_SUCCESS;
  }
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.sgy");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("160", "could not write the input");
  return qz::bench::report("160", path, [&] { return qz::bench::read_get_all(path, QZF_SEGYSEGY); });
}
