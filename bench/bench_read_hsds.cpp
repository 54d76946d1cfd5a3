// Read speed of the Hydrosweep DS formats 21 (raw text), 23 (fixed records),
// 24 (tagged records) and 26 (text) through qz_get_all against a plain read().
//
// The input is synthetic: 59-beam pings with amplitudes, written through
// qz_write_init + qz_put_all up to about 100 MB.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hsds.h"

namespace {

constexpr int kBeams = 59;
constexpr std::size_t kBytes = qz::bench::kTargetBytes / 2;

bool make_input(const std::string &path, int format) {
  void *ptr = nullptr, *store = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return false;
  }
  qz_get_store(0, ptr, &store, &error);
  // Travel times and amplitudes, which insert leaves alone, so that format 21
  // writes whole pings.
  auto *s = static_cast<qzsys_hsds *>(store);
  s->time_scale = 0.001;
  s->time_center = 20400.0;
  for (int i = 0; i < kBeams; i++) {
    s->travel_time[i] = 2000 + 7 * i;
    s->amplitude[i] = 100 + i;
    s->echo_duration[i] = 300 + i;
  }
  std::vector<char> flag(kBeams);
  std::vector<double> bath(kBeams), amp(kBeams), across(kBeams), along(kBeams);
  bool ok = true;
  for (int p = 0; ok && (p % 256 != 0 || qz::bench::file_bytes(path) < kBytes); p++) {
    const double depth = 1500.0 + 200.0 * std::sin(p * 0.01);
    for (int i = 0; i < kBeams; i++) {
      const double angle = (i - 29) * 1.51 * M_PI / 180.0;
      bath[i] = depth + (p * 7 + i * 13) % 10;
      across[i] = depth * std::tan(angle);
      amp[i] = 20 + (i * 31 + p) % 60;
      flag[i] = static_cast<char>((i + p) % 97 == 0 ? QZ_FLAG_NULL : QZ_FLAG_NONE);
    }
    const int time_i[7] = {2001, 5, 1 + (p / 86400) % 28, (p / 3600) % 24, (p / 60) % 60, p % 60, 0};
    ok = qz_put_all(0, ptr, store, 1, QZ_DATA_DATA, time_i, 0.0, -122.0 + p * 1e-5, 36.7, 10.0, 45.0, kBeams, kBeams,
                    0, flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr, nullptr, nullptr,
                    "", &error) == QZ_SUCCESS;
  }
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  int status = 0;
  for (const int format : {QZF_HSATLRAW, QZF_HSVREDMB, QZF_HSURICEN, QZF_HSVRTAIH, QZF_HSURIVAX, QZF_HSUNKNWN}) {
    const std::string name = std::to_string(format);
    const std::string path = dir.file("synthetic." + name);
    if (!dir.ok() || !make_input(path, format)) {
      status |= qz::bench::fail(name, "could not write the synthetic input");
      continue;
    }
    status |= qz::bench::report(name, path, [&] { return qz::bench::read_get_all(path, format); });
    std::remove(path.c_str());  // keeps the scratch folder to one input at a time
  }
  return status;
}
