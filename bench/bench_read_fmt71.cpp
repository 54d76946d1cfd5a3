// Read speed of formats 71 and 72 through qz_get_all against a plain read().
//
// The input is synthetic: 512 beams with amplitudes and 2048 sidescan pixels
// per ping, written through qz_write_init + qz_put_all up to about 200 MB.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// Builds and times one input for each of two formats in turn. make_input takes a store from the
// writer, refills the same vectors for each ping and puts them through the library until the file
// is large enough. main deletes each input once it has been read and joins the results with a
// bitwise or, so a format whose input can't be written marks the run as failed without stopping
// the other.
constexpr int kBeams = 512;
constexpr int kPixels = 2048;

bool make_input(const std::string &path, int format) {
  void *ptr = nullptr, *store = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return false;
  }
  qz_get_store(0, ptr, &store, &error);
  std::vector<char> flag(kBeams);
  std::vector<double> bath(kBeams), amp(kBeams), across(kBeams), along(kBeams);
  std::vector<double> ss(kPixels), ssx(kPixels), ssl(kPixels);
  const int time_i[7] = {0};
  bool ok = true;
  // The size is looked up only when p is a multiple of 256, ping 0 included, so a complete file
  // ends on a whole block of 256 pings.
  for (int p = 0; ok && (p % 256 != 0 || qz::bench::file_bytes(path) < qz::bench::kTargetBytes); p++) {
    const double depth = 1500.0 + 200.0 * std::sin(p * 0.01);
    for (int i = 0; i < kBeams; i++) {
      // Steps of 130 / 512 degrees put beam 0 at -65, beam 256 at 0 and beam 511 near 64.75
      // degrees.
      const double angle = (i - kBeams / 2) * (130.0 / kBeams) * M_PI / 180.0;
      bath[i] = depth + 0.002 * ((p * 7 + i * 13) % 1000);
      across[i] = depth * std::tan(angle);
      along[i] = 0.3 * std::sin(angle);
      amp[i] = -40.0 + (i * 31 + p) % 60;
      flag[i] = static_cast<char>((i + p) % 97 == 0 ? QZ_FLAG_NULL : QZ_FLAG_NONE);
    }
    for (int k = 0; k < kPixels; k++) {
      ss[k] = (k + p) % 251 == 0 ? -1.0e9 : 0.01 + ((k * 17 + p * 3) % 4000) * 0.05;
      ssx[k] = (k - kPixels / 2) * 2.0;
      ssl[k] = 0.0;
    }
    ok = qz_put_all(0, ptr, store, 1, QZ_DATA_DATA, time_i, 1.7e9 + p * 0.5, -122.0 + p * 1e-5, 36.7, 10.0, 45.0,
                    kBeams, kBeams, kPixels, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                    ss.data(), ssx.data(), ssl.data(), "", &error) == QZ_SUCCESS;
  }
  // The close stands first in the expression so that the writer is closed even after a failed put.
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  int status = 0;
  for (const int format : {QZF_QZVRTAIH, QZF_TOVEXQZ1}) {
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
