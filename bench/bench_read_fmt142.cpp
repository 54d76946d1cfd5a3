// Read speed of formats 141 and 142 through qz_get_all against a plain read().
//
// The input is written by the format's own writer: survey pings of 512
// beams, 256 amplitudes and 2048 sidescan pixels with one empty channel,
// up to about 200 MB.
#include <string>
#include <vector>

#include "bench_cases.hpp"
#include "bench_io.hpp"
#include "sonarcore/formats/oic/qzsys_oic.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr int kBeams = 512, kAmps = 256, kPixels = 2048;

bool make_input(int format, const std::string &out) {
  void *writer = nullptr, *store = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), format, &writer, &nb, &na, &ns, &error)) return false;
  bool ok = qz_alloc(0, writer, &store, &error) == QZ_SUCCESS;
  std::vector<char> flag(kBeams, 0);
  std::vector<double> bath(kBeams), across(kBeams), along(kBeams, 0.0), amp(kAmps), ss(kPixels), ssx(kPixels),
      ssl(kPixels, 0.0);
  for (int i = 0; i < kBeams; i++) {
    across[i] = -100.0 + 200.0 * i / kBeams;
    bath[i] = 50.0 + 0.01 * i;
  }
  for (int i = 0; i < kAmps; i++) amp[i] = i;
  for (int i = 0; i < kPixels; i++) {
    ss[i] = i % 200;
    ssx[i] = -150.0 + 300.0 * i / kPixels;
  }
  const int time_i[7] = {};
  for (int ping = 0; ok && (ping % 500 != 0 || qz::bench::file_bytes(out) < qz::bench::kTargetBytes); ping++) {
    ok = qz_insert(0, writer, store, QZ_DATA_DATA, time_i, 1.7e9 + 0.1 * ping, 174.0 + 1e-6 * ping, -41.0, 8.0, 45.0,
                   kBeams, kAmps, kPixels, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                   ss.data(), ssx.data(), ssl.data(), nullptr, &error) == QZ_SUCCESS;
    auto &s = *static_cast<qzsys_oic *>(store);
    s.num_chan = 1;  // one empty channel: a survey record needs one
    s.sound_velocity = 1500.0f;
    ok = ok && qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
  }
  if (store != nullptr) qz_deall(0, writer, &store, &error);
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  struct Case {
    int format;
    const char *name, *file;
  } cases[] = {{QZF_OICGEODA, "141", "large.geo"}, {QZF_OICTOVEX, "142", "large.ge2"}};
  return qz::bench::report_cases(cases,
                                 [](const Case &c, const std::string &path) { return make_input(c.format, path); });
}
