// Read speed of format 75 through qz_get_all against a plain read().
//
// The input is one synthetic ping of 256 beams put into a format-75 store
// and written again and again by the format's writer, each copy a second
// later, up to about 200 MB.
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

bool make_input(const std::string &out) {
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_QZNETCDF, &writer, &nb, &na, &ns, &error)) return false;
  void *store = static_cast<qz_io_descriptor *>(writer)->own_store;
  constexpr int kBeams = 256;
  std::vector<char> flag(kBeams, QZ_FLAG_NONE);
  std::vector<double> bath(kBeams), amp(kBeams), across(kBeams), along(kBeams);
  for (int i = 0; i < kBeams; i++) {
    bath[i] = 1500.0 + (i % 17) * 3.1;
    across[i] = -2000.0 + i * 15.6;
    along[i] = (i % 5) * 0.4;
  }
  const int time_i[7] = {};
  bool ok = true;
  int check = 0;
  for (long ping = 0; ok; ping++) {
    ok = qz_insert(0, writer, store, QZ_DATA_DATA, time_i, 1.6e9 + ping, -4.5 + ping * 1e-6, 45.0, 0.0, 90.0, kBeams, 0,
                   0, flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr, nullptr, nullptr,
                   "", &error) == QZ_SUCCESS &&
         qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
    // Checking the size calls stat(); once every thousand pings is enough.
    if (++check % 1000 == 0 && qz::bench::file_bytes(out) >= qz::bench::kTargetBytes) break;
  }
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.nc");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("75", "could not write the input");
  return qz::bench::report("75", path, [&] { return qz::bench::read_get_all(path, QZF_QZNETCDF); });
}
