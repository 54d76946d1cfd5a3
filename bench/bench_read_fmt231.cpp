// Read speed of format 231 through qz_get_all against a plain read().
//
// The input is a file header and scans of 1000 pulses written through the
// format's own writer, up to about 200 MB.
#include <cmath>
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/lidar/qzsys_3datdepthlidar.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// The program writes one synthetic file, then has the shared bench helper time reading it back.
// make_input fills the record the writer descriptor already owns: one parameter record goes out
// first, then batches of scans that reuse the same pulse array, with only the time changing
// between batches. The scratch folder and the path live in main for the whole run, because the
// timed lambda refers to the path.
constexpr int kPulses = 1000;

bool make_input(const std::string &out) {
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_3DDEPTHP, &writer, &nb, &na, &ns, &error)) return false;
  auto &s = *static_cast<qzsys_3datdepthlidar *>(static_cast<qz_io_descriptor *>(writer)->own_store);
  bool ok = QZ_MALLOCD(0, kPulses * sizeof(qzsys_3datdepthlidar_pulse), &s.pulse_records, &error) == QZ_SUCCESS;
  if (ok) {
    std::memset(s.pulse_records, 0, kPulses * sizeof(qzsys_3datdepthlidar_pulse));
    s.num_pulses_alloc = kPulses;
    // The two counts below multiply to this one: 100 across by 10 along is 1000, the pulse count.
    s.counts_per_scan = kPulses;
    s.counts_per_cross_track = 100;
    s.counts_per_forward_track = 10;
    s.kind = QZ_DATA_PARAMETER;
    ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
  }
  s.kind = QZ_DATA_DATA;
  s.num_pulses = kPulses;
  s.year = 2024, s.month = 3, s.day = 14, s.hour = 12;
  s.navlon = -70.5, s.navlat = 41.25, s.sonardepth = 20.0, s.speed = 3.6f;
  for (int i = 0; i < kPulses; i++) {
    qzsys_3datdepthlidar_pulse &p = s.pulse_records[i];
    // Range runs from 4.0 to 4.999 and the angle from -30 to 29.94 degrees; pulse 500 sits at
    // angle 0, where range and depth are both 4.5.
    p.range = 4.0f + 0.001f * static_cast<float>(i);
    p.cross_track_angle = -30.0f + 0.06f * static_cast<float>(i);
    p.pulse_time_offset = static_cast<uint32_t>(i) * 50u;
    p.depth = p.range * std::cos(p.cross_track_angle * M_PI / 180.0);
  }
  // The size is looked at once per 64 scans, so the file may pass the target by part of a batch.
  // Here scan counts batches, and the 64 scans of a batch share one time.
  for (int scan = 0; ok && qz::bench::file_bytes(out) < qz::bench::kTargetBytes; scan++) {
    s.time_d = 1.71e9 + scan * 0.05;
    for (int k = 0; k < 64 && ok; k++) ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
  }
  // The close stands first in the condition so that it runs even when a write has failed.
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.3dd");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("231", "could not write the input");
  return qz::bench::report("231", path, [&] { return qz::bench::read_get_all(path, QZF_3DDEPTHP); });
}
