// Read speed of formats 191 and 192 through qz_get_all against a plain read().
//
// The input is written by each format's own writer: a comment, then pings of
// 480 beams a tenth of a second apart, up to about 200 MB. "191" keeps one
// attitude throughout, as a sonar without a motion sensor logs it; "191att"
// changes pitch and roll on every ping, so every ping's beam directions are
// computed anew.
#include <cstring>
#include <string>

#include "bench_cases.hpp"
#include "bench_io.hpp"
#include "sonarcore/formats/imagenex/qzsys_image83p.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr int kBeams = 480;

bool make_input(int format, bool moving, const std::string &out) {
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), format, &writer, &nb, &na, &ns, &error)) return false;
  auto &s = *static_cast<qzsys_image83p *>(static_cast<qz_io_descriptor *>(writer)->own_store);
  s.kind = QZ_DATA_COMMENT;
  std::strcpy(s.comment, "benchmark input");
  bool ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
  s.kind = QZ_DATA_DATA;
  s.version = 3;
  s.nav_speed = 50;
  s.heading = 900;
  s.num_beams = s.num_proc_beams = kBeams;
  s.start_angle = 12000;
  s.angle_increment = 25;
  s.sound_velocity = 15000;
  s.range_resolution = 10;
  s.pitch = s.roll = 900;
  s.profile_tilt_angle = 180;
  for (int j = 0; j < kBeams; j++) {
    s.range[j] = 2000 + j;
    s.bath[j] = 20.0f + 0.01f * j;
    s.bathacrosstrack[j] = -30.0f + 0.125f * j;
  }
  for (int ping = 0; ok && (ping % 1000 != 0 || qz::bench::file_bytes(out) < qz::bench::kTargetBytes); ping++) {
    s.time_d = 1.7e9 + 0.1 * ping;
    qz_get_date(0, s.time_d, s.time_i);
    s.nav_lat = 47.5 + 1e-6 * ping;
    s.nav_long = -122.25 + 1e-6 * ping;
    s.ping_number = ping;
    if (moving) {
      s.pitch = 880 + ping % 41;
      s.roll = 850 + ping % 97;
    }
    ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
  }
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  struct Case {
    int format;
    bool moving;
    const char *name, *file;
  } cases[] = {{QZF_IMAGE83P, false, "191", "large.83p"},
               {QZF_IMAGE83P, true, "191att", "moving.83p"},
               {QZF_IMAGETVX, false, "192", "large.tvx"}};
  return qz::bench::report_cases(
      cases, [](const Case &c, const std::string &path) { return make_input(c.format, c.moving, path); });
}
