// Read speed of the binary hydrographic soundings format 164 through
// qz_get_all against a plain read().
//
// The input is about 200 MB of 14-byte soundings written by the format's own
// writer, a few of them flagged.
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

bool make_input(const std::string &path) {
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_HYDROB93, &out, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  auto &s = *static_cast<qzsys_singlebeam *>(static_cast<qz_io_descriptor *>(out)->own_store);
  const long records = static_cast<long>(qz::bench::kTargetBytes / 14);
  bool ok = true;
  for (long k = 0; ok && k < records; k++) {
    s.kind = QZ_DATA_DATA;
    s.longitude = -150.0 + 0.0001 * (k % 100000);
    s.latitude = 58.0 + 0.00005 * (k % 100000);
    s.bath = 20.0 + 0.1 * (k % 3000);
    s.flag = k % 50 == 0 ? QZ_FLAG_NULL | QZ_FLAG_MANUAL : 0;
    ok = qz_write_ping(0, out, &s, &error) == QZ_SUCCESS;
  }
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.b93");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("164", "could not write the input");
  return qz::bench::report("164", path, [&] { return qz::bench::read_get_all(path, QZF_HYDROB93); });
}
