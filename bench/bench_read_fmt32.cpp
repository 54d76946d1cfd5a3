// Read speed of the SeaBeam 2000 formats 32 (121-beam bathymetry) and 33
// (2000-pixel sidescan) through qz_get_all against a plain read(), over about
// 100 MB each written through the format's own writer.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/seabeam/qzsys_sb2000.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// The same generator serves both formats: the format argument decides the type codes, the data
// size and which of the two counts is nonzero. Each input is written and timed before the next is
// made. The size limit here is the program's own, applied to each file separately.
constexpr std::size_t kBytes = 100u * 1000u * 1000u;

bool make_input(const std::string &path, int format) {
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &out, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  auto s = std::make_unique<qzsys_sb2000>();
  std::memset(s.get(), 0, sizeof(qzsys_sb2000));
  const bool bathymetry = format == QZF_SB2000SB;
  // The codes are exactly two characters, copied without a terminating null.
  std::memcpy(s->sensor_type, bathymetry ? "S2" : "SS", 2);
  std::memcpy(s->data_type, bathymetry ? "SR" : "SC", 2);
  s->sensor_size = 32;
  // Four bytes a beam cover a 16-bit depth and a 16-bit distance, and a pixel takes two: 488 bytes
  // for 121 beams, 4004 for 2000 pixels.
  s->data_size = bathymetry ? 4 + 4 * QZSYS_SB2000_BEAMS : 4 + 2 * QZSYS_SB2000_PIXELS;
  s->beams_bath = bathymetry ? QZSYS_SB2000_BEAMS : 0;
  s->pixels_ss = bathymetry ? 0 : QZSYS_SB2000_PIXELS;
  s->sidescan_type = 'R';
  s->pixel_size = 2;
  bool ok = true;
  for (long i = 0; ok; i++) {
    if (i % 10000 == 0) {
      // Flushing all open output streams pushes out bytes still held in stdio buffers, which the
      // file size would otherwise miss. Doing this once per 10000 pings keeps its cost low.
      std::fflush(nullptr);
      if (qz::bench::file_bytes(path) >= kBytes) break;
    }
    s->kind = QZ_DATA_DATA;
    // Each ping is one second, in years of 365 days: i = 90061 gives day 2, minute 61 and sec 100,
    // as seconds are stored times 100.
    s->year = static_cast<int16_t>(1995 + i / (365L * 86400L));
    s->day = static_cast<int16_t>(1 + i / 86400L % 365L);
    s->min = static_cast<int16_t>(i / 60 % 1440);
    s->sec = static_cast<int16_t>(i % 60 * 100);
    s->lat = static_cast<int32_t>(300000000 + i * 10);
    s->lon = static_cast<int32_t>(-1200000000 + i * 13);
    s->heading = static_cast<int16_t>(i % 3600);
    for (int k = 0; k < QZSYS_SB2000_BEAMS; k++) {
      // Every 23rd beam gets a negative depth, and the pattern moves by one beam per ping: in ping
      // 0 beam 0 holds -3000 and beam 1 holds 3001.
      s->bath[k] = static_cast<int16_t>((3000 + (i + k) % 300) * ((i + k) % 23 == 0 ? -1 : 1));
      s->across_track[k] = static_cast<int16_t>((k - 60) * 50);
    }
    for (int k = 0; k < QZSYS_SB2000_PIXELS; k++) s->ss[k] = static_cast<uint16_t>((i + k) % 4096);
    ok = qz_write_ping(0, out, s.get(), &error) == QZ_SUCCESS;
  }
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  if (!dir.ok()) return qz::bench::fail("32", "no scratch folder");
  const std::string path32 = dir.file("large.sb32");
  if (!make_input(path32, QZF_SB2000SB)) return qz::bench::fail("32", "could not write the input");
  const int status32 = qz::bench::report("32", path32, [&] { return qz::bench::read_get_all(path32, QZF_SB2000SB); });
  const std::string path33 = dir.file("large.sb33");
  if (!make_input(path33, QZF_SB2000SS)) return qz::bench::fail("33", "could not write the input");
  const int status33 = qz::bench::report("33", path33, [&] { return qz::bench::read_get_all(path33, QZF_SB2000SS); });
  // A failed first timing does not stop the second, but it decides the exit code.
  return status32 != 0 ? status32 : status33;
}
