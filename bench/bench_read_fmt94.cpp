// Read speed of format 94 through qz_get_all against a plain read().
//
// The input is about 100 MB of survey records (a multibeam frame of 151
// beams and a sidescan frame of 2000 samples per ping) written through the
// format's own writer, each ping a tenth of a second after the previous one.
#include <cmath>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_xse.h"

namespace {

constexpr std::size_t kBytes = 100u * 1000u * 1000u;
constexpr int kBeams = 151;
constexpr int kSamples = 2000;

void fill_ping(qzsys_xse &s) {
  s.kind = QZ_DATA_DATA;
  s.mul_frame = s.sid_frame = 1;
  s.mul_group_beam = s.mul_group_tt = s.mul_group_quality = s.mul_group_amp = 1;
  s.mul_group_lateral = s.mul_group_along = s.mul_group_depth = s.mul_group_angle = 1;
  s.mul_group_heave = s.mul_group_roll = s.mul_group_pitch = s.mul_group_qzsuitenav = 1;
  s.mul_frequency = 50.0f;
  s.mul_num_beams = kBeams;
  for (int k = 0; k < kBeams; k++) {
    auto &b = s.beams[k];
    b.beam = static_cast<short>(k + 1);
    b.angle = (k - kBeams / 2) * 0.01;
    b.lateral = 100.0 * std::sin(b.angle);
    b.depth = 100.0 * std::cos(b.angle);
    b.tt = 0.14;
    b.quality = 1;
    b.amplitude = static_cast<short>(100 + k);
  }
  s.sid_group_avl = 1;
  s.sid_avl_binsize = 100;
  s.sid_avl_num_samples = kSamples;
  for (int i = 0; i < kSamples; i++) s.sid_avl_amp[i] = static_cast<short>(i % 300);
  s.mul_lon = 0.1;
  s.mul_lat = 0.9;
}

bool make_input(const std::string &out) {
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_L3XSERAW, &writer, &nb, &na, &ns, &error)) return false;
  auto &s = *static_cast<qzsys_xse *>(static_cast<qz_io_descriptor *>(writer)->own_store);
  fill_ping(s);
  bool ok = true;
  unsigned int sec = 3700000000u, usec = 0;
  for (int ping = 1; ok && qz::bench::file_bytes(out) < kBytes; ping++) {
    for (int i = 0; i < 100 && ok; i++, ping++) {
      s.mul_ping = s.sid_ping = ping;
      s.mul_sec = s.sid_sec = sec;
      s.mul_usec = s.sid_usec = usec;
      usec += 100000;
      if (usec >= 1000000) {
        usec = 0;
        sec++;
      }
      ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
    }
  }
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.xse");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("94", "could not write the input");
  return qz::bench::report("94", path, [&] { return qz::bench::read_get_all(path, QZF_L3XSERAW); });
}
