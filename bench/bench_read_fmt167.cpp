// Read speed of format 167 through qz_get_all against a plain read().
//
// The input is one position put into a format-167 store and written again
// and again by the format's writer, each a second later, up to about 100 MB.
#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr std::size_t kTarget = qz::bench::kTargetBytes / 2;

bool make_input(const std::string &out) {
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_NVNETCDF, &writer, &nb, &na, &ns, &error)) return false;
  void *store = static_cast<qz_io_descriptor *>(writer)->own_store;
  const int time_i[7] = {};
  bool ok = qz_put_comment(0, writer, "benchmark input", &error) == QZ_SUCCESS;
  int check = 0;
  for (long fix = 0; ok; fix++) {
    const double t = 1.6e9 + fix, lon = -4.5 + fix * 1e-6;
    ok = qz_insert(0, writer, store, QZ_DATA_DATA, time_i, t, lon, 45.0, 0.0, 90.0, 0, 0, 0, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, "", &error) == QZ_SUCCESS &&
         qz_insert_nav(0, writer, store, time_i, t, lon, 45.0, 8.0, 90.0, 4.5, 0.0, 0.0, 0.0, &error) == QZ_SUCCESS &&
         qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
    // Checking the size calls stat(); once every ten thousand positions is enough.
    if (++check % 10000 == 0 && qz::bench::file_bytes(out) >= kTarget) break;
  }
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.nvi");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("167", "could not write the input");
  return qz::bench::report("167", path, [&] { return qz::bench::read_get_all(path, QZF_NVNETCDF); });
}
