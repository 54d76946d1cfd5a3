// Read speed of the SeaBeam 2100 formats through qz_get_all against a plain
// read(): format 41 (text with binary sidescan) and format 42 (binary), over
// about 100 MB each of 151-beam, 2000-pixel pings written through the
// format's own writer.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/seabeam/qzsys_sb2100.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// A single generator makes both inputs from identical ping contents, so the two timings differ by
// the encoding rather than the data. Settings that stay constant are filled once; the loop then
// renews time, position, beams and pixels for each ping and leaves the layout to the writer. The
// text and binary files are made and timed one after the other.
constexpr std::size_t kBytes = 100u * 1000u * 1000u;

bool make_input(const std::string &path, int format) {
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &out, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  auto s = std::make_unique<qzsys_sb2100>();
  std::memset(s.get(), 0, sizeof(qzsys_sb2100));
  s->frequency = 'L';
  s->depth_gate_mode = 'A';
  s->ping_gain = 30;
  s->ping_pulse_width = 5;
  s->ssv_source = 'V';
  s->svp_correction = 'T';
  s->pixel_algorithm = 'L';
  s->pixel_size = 2.0f;
  s->ssv = 1500.0f;
  s->nbeams = QZSYS_SB2100_BEAMS;
  s->npixels = QZSYS_SB2100_PIXELS;
  s->range_scale = 'I';
  // The memset left zero bytes in the character fields, so those meant to be blank need an
  // explicit space.
  s->spare_dr[0] = s->spare_dr[1] = ' ';
  s->num_algorithms = 1;
  // All four characters are copied, blanks included and without a terminating null. The one
  // algorithm named, W, is also the source given to every beam below.
  std::memcpy(s->algorithm_order, "W   ", 4);
  s->pixel_size_scale = 'D';
  s->spare_ss = ' ';
  bool ok = true;
  for (long i = 0; ok; i++) {
    // The size is checked every 1000 pings, after a flush so that bytes in stdio buffers count.
    // The check at i = 0 lets the loop start, and the break is the normal way out.
    if (i % 1000 == 0) {
      std::fflush(nullptr);
      if (qz::bench::file_bytes(path) >= kBytes) break;
    }
    s->kind = QZ_DATA_DATA;
    // Ping i stands for second i of the run: i = 90061 gives day 2, 01:01:01. Years are taken as
    // 365 days.
    s->year = static_cast<int16_t>(1998 + i / (365L * 86400L));
    s->jday = static_cast<int16_t>(1 + i / 86400L % 365L);
    s->hour = static_cast<int16_t>(i / 3600 % 24);
    s->minute = static_cast<int16_t>(i / 60 % 60);
    s->sec = static_cast<int16_t>(i % 60);
    s->latitude = 30.0 + i * 1e-6;
    s->longitude = -120.0 + i * 1.3e-6;
    s->heading = static_cast<float>(i % 360);
    s->speed = 12.5f;
    for (int k = 0; k < QZSYS_SB2100_BEAMS; k++) {
      qzsys_sb2100_beam &b = s->beams[k];
      b.depth = static_cast<float>(3000 + (i + k) % 300);
      // Beam 75 is the middle of 151, so distance runs from -3000 to 3000 while the angle below
      // runs from -60 to 60.
      b.xtrack = static_cast<float>((k - 75) * 40);
      b.ltrack = static_cast<float>(k % 7);
      b.tt = 4.0f + k * 0.001f;
      b.angle = (k - 75) * 0.8f;
      b.angfor = 0.5f;
      b.amp = static_cast<int16_t>(100 + k % 50);
      b.sig2noise = 20;
      b.echo = 30;
      // One beam in 23 is marked E, and the marked beams shift by one each ping.
      b.quality = (i + k) % 23 == 0 ? 'E' : ' ';
      b.src = 'W';
    }
    for (int k = 0; k < QZSYS_SB2100_PIXELS; k++) {
      s->pixels[k].amplitude = static_cast<float>((i + k) % 4096);
      s->pixels[k].alongtrack = 0.0f;
    }
    ok = qz_write_ping(0, out, s.get(), &error) == QZ_SUCCESS;
  }
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  if (!dir.ok()) return qz::bench::fail("41", "no scratch folder");
  const std::string path41 = dir.file("large.mb41");
  if (!make_input(path41, QZF_SB2100RW)) return qz::bench::fail("41", "could not write the input");
  const int status41 = qz::bench::report("41", path41, [&] { return qz::bench::read_get_all(path41, QZF_SB2100RW); });
  const std::string path42 = dir.file("large.mb42");
  if (!make_input(path42, QZF_SB2100B1)) return qz::bench::fail("42", "could not write the input");
  const int status42 = qz::bench::report("42", path42, [&] { return qz::bench::read_get_all(path42, QZF_SB2100B1); });
  // Both formats are timed even if the first report fails; the first nonzero status is returned.
  return status41 != 0 ? status41 : status42;
}
