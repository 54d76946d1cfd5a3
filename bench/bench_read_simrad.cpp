// Read speed of the first-generation Simrad formats 51 and 54 through
// qz_get_all against a plain read().
//
// Each input is about 100 MB written through the format's own writer: for
// format 51 a start datagram, then EM12S pings of 81 beams with their plain
// sidescan (60 beams of 40 samples), a position before every tenth ping; for
// format 54 the same pings without sidescan.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"

namespace {

constexpr std::size_t kBytes = 100u * 1000u * 1000u;

void set_time(int t, int &year, int &month, int &day, int &hour, int &minute, int &sec, int &centi) {
  year = 94;
  month = 6;
  day = 1 + t / 86400;
  hour = t / 3600 % 24;
  minute = t / 60 % 60;
  sec = t % 60;
  centi = 0;
}

void fill_ping(qzsys_simrad &s, int n) {
  qzsys_simrad_survey &p = *s.survey;
  set_time(n, s.ping_year, s.ping_month, s.ping_day, s.ping_hour, s.ping_minute, s.ping_sec, s.ping_centisecond);
  p.swath_id = 0;
  p.ping_number = n % 65536;
  p.bath_res = 2;
  p.bath_mode = 1;
  p.heading = 900;
  p.sound_vel = 14950;
  p.ss_contents = 1;
  p.ss_mode = 1;
  for (int i = 0; i < 81; ++i) {
    p.bath[i] = static_cast<uint16_t>(5000 + (i * 7 + n) % 50);
    p.bath_acrosstrack[i] = static_cast<int16_t>((i - 40) * 40);
    p.tt[i] = static_cast<int16_t>(2000 + i);
    p.beamflag[i] = QZ_FLAG_NONE;
  }
  int at = 0;
  for (int i = 0; i < 60; ++i) {
    p.beam_samples[i] = 40;
    p.beam_center_sample[i] = 20;
    p.beam_start_sample[i] = static_cast<int16_t>(at);
    for (int k = 0; k < 40; ++k) p.ssraw[at++] = static_cast<int8_t>(-60 + (i + k + n) % 40);
  }
  p.ssraw_count = at;
}

bool make_input(const std::string &out, int format) {
  const bool f51 = format == QZF_EMOLDRAW;
  void *w = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, out.c_str(), format, &w, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store_ptr = nullptr;
  qzsys_simrad_alloc(0, nullptr, &store_ptr, &error);
  auto &s = *static_cast<qzsys_simrad *>(store_ptr);
  qzsys_simrad_survey_alloc(0, nullptr, &s, &error);
  s.sonar = QZSYS_SIMRAD_EM12S;
  s.em12_td = 5.0;
  bool ok = true;
  s.kind = QZ_DATA_START;
  set_time(0, s.year, s.month, s.day, s.hour, s.minute, s.sec, s.centisecond);
  ok = qz_write_ping(0, w, &s, &error) == QZ_SUCCESS;
  std::size_t written = 0;
  for (int n = 0; ok && written < kBytes; ++n) {
    if (f51 && n % 10 == 0) {
      s.kind = QZ_DATA_NAV;
      set_time(n, s.pos_year, s.pos_month, s.pos_day, s.pos_hour, s.pos_minute, s.pos_sec, s.pos_centisecond);
      s.latitude = 45.0 + n * 1e-5;
      s.longitude = -6.0;
      s.speed = 5.0;
      s.line_heading = 90.0;
      ok = qz_write_ping(0, w, &s, &error) == QZ_SUCCESS;
      written += 99;
    }
    s.kind = QZ_DATA_DATA;
    fill_ping(s, n);
    ok = ok && qz_write_ping(0, w, &s, &error) == QZ_SUCCESS;
    written += f51 ? 932 + 5 * 560 : 1056;
  }
  qzsys_simrad_deall(0, nullptr, &store_ptr, &error);
  return qz_close(0, &w, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.emo");
  if (!dir.ok() || !make_input(path, QZF_EMOLDRAW)) return qz::bench::fail("51", "could not write the input");
  const int status51 = qz::bench::report("51", path, [&] { return qz::bench::read_get_all(path, QZF_EMOLDRAW); });
  std::remove(path.c_str());
  const std::string path54 = dir.file("large.em12");
  if (!make_input(path54, QZF_EM12DARW)) return qz::bench::fail("54", "could not write the input");
  const int status54 = qz::bench::report("54", path54, [&] { return qz::bench::read_get_all(path54, QZF_EM12DARW); });
  return status51 != 0 ? status51 : status54;
}
