// Read speed of format 183 (Atlas processing records) through qz_get_all
// against a plain read().
//
// The input is synthetic: 140-beam pings with 4096 sidescan samples, written
// through the format's own writer up to about 200 MB.
#include <cmath>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/atlas/qzsys_atlas.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// Writes synthetic pings through the format's own writer, for main to time reading them back. The
// writer's own store is filled once with the settings that stay fixed; each pass then changes the
// ping number, times, position, beams and pixels and writes the same store again. A failed open,
// write or close makes the result false, and main then reports no speed.
bool make_input(const std::string &path) {
  void *ptr = nullptr, *store = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_HSDS2VTL, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return false;
  }
  qz_get_store(0, ptr, &store, &error);
  auto &s = *static_cast<qzsys_atlas *>(store);
  s.kind = QZ_DATA_DATA;
  s.start_opmode[0] = 1;
  s.start_opmode[3] = 1;
  s.start_cmean = 1490.0;
  s.tt_beam_cnt = 140;
  s.tt_draught = 6.0;
  // 2048 pixels a side make up the 4096 that the loop below fills.
  s.ss_max_side_bb_cnt = s.ss_max_side_sb_cnt = 2048;
  s.ss_timedelay = 0.5;
  s.ss_timespacing = 0.001;
  bool ok = true;
  for (int p = 0; ok && (p % 256 != 0 || qz::bench::file_bytes(path) < qz::bench::kTargetBytes); p++) {
    s.start_ping_no = static_cast<uint32_t>(p);
    s.start_transmit_time_d = s.tt_transmit_time_d = 1.7e9 + 0.5 * p;
    s.proc_navlon = -122.0 + 1e-5 * p;
    s.proc_navlat = 36.7;
    for (int i = 0; i < 140; i++) {
      // On ping 0 the outermost beams get 2.3 and the two middle ones about 2.002; the ping term
      // adds at most 0.049.
      s.tt_traveltime[i] = static_cast<float>(2.0 + 0.3 * std::fabs(i - 69.5) / 69.5 + 0.001 * (p % 50));
      s.tt_amplitude[i] = static_cast<uint8_t>((i * 31 + p) % 256);
      s.proc_bath[i] = 1500.0 + 0.01 * ((p * 7 + i * 13) % 1000);
      // Beams lie evenly about the centre, from -2085 at beam 0 to +2085 at beam 139, with none at
      // zero.
      s.proc_bathacrosstrack[i] = (i - 69.5) * 30.0;
      s.proc_beamflag[i] = (i + p) % 97 == 0 ? 1 : 0;
    }
    for (int k = 0; k < 4096; k++) s.ss_pixels[k] = static_cast<uint8_t>((k * 17 + p * 3) % 251);
    ok = qz_write_ping(0, ptr, store, &error) == QZ_SUCCESS;
  }
  // Closing comes before the test of ok so that the file is closed after a failed write too.
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("synthetic.183");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("183", "could not write the synthetic input");
  return qz::bench::report("183", path, [&] { return qz::bench::read_get_all(path, QZF_HSDS2VTL); });
}
