// Read speed of the first-generation Simrad formats 51 and 54 through
// qz_get_all against a plain read().
//
// Each input is about 100 MB written through the format's own writer: for
// format 51 a start datagram, then EM12S pings of 81 beams with their plain
// sidescan (60 beams of 40 samples), a position before every tenth ping; for
// format 54 the same pings without sidescan; for format 53 (read only) the
// bathymetry records are built here, without companion files.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"

namespace {

// Generates one input per format and times reading it back, in the order 51, 54, 53. The first two
// share make_input, which fills a separately allocated store through fill_ping and set_time and
// hands it to the library's writer; make_input_53 lays out the bytes of each record itself. The
// ping index doubles as the time in seconds, so pings are one second apart in all three.
constexpr std::size_t kBytes = 100u * 1000u * 1000u;

// Splits t, in seconds from the start of 1 June 94, into calendar fields: t = 90061 gives day 2,
// 01:01:01. The day isn't carried into the next month, so t must stay below 30 days; the format 54
// input, the longer of the two made with it, ends on day 2.
void set_time(int t, int &year, int &month, int &day, int &hour, int &minute, int &sec, int &centi) {
  year = 94;
  month = 6;
  day = 1 + t / 86400;
  hour = t / 3600 % 24;
  minute = t / 60 % 60;
  sec = t % 60;
  centi = 0;
}

// Needs s.survey allocated beforehand. Depths and samples vary with n, so successive pings differ.
void fill_ping(qzsys_simrad &s, int n) {
  qzsys_simrad_survey &p = *s.survey;
  set_time(n, s.ping_year, s.ping_month, s.ping_day, s.ping_hour, s.ping_minute, s.ping_sec, s.ping_centisecond);
  p.swath_id = 0;
  // Wraps because format 54 gets about 94,700 pings, more than 16 bits can count.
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
    // Samples of all beams lie end to end in ssraw: beam 2 starts at 80, and after 60 beams the
    // count is 2400. Values run from -60 to -21, within int8_t.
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
  // The survey part is allocated separately and must exist before the first fill_ping.
  qzsys_simrad_survey_alloc(0, nullptr, &s, &error);
  s.sonar = QZSYS_SIMRAD_EM12S;
  s.em12_td = 5.0;
  bool ok = true;
  s.kind = QZ_DATA_START;
  set_time(0, s.year, s.month, s.day, s.hour, s.minute, s.sec, s.centisecond);
  ok = qz_write_ping(0, w, &s, &error) == QZ_SUCCESS;
  // Counts estimated bytes instead of asking for the file's size; the loop ends on this figure.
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
    // Skips the ping when the position before it failed, so that error isn't overwritten.
    ok = ok && qz_write_ping(0, w, &s, &error) == QZ_SUCCESS;
    // Estimated bytes per ping: 3732 for format 51, 1056 for format 54.
    written += f51 ? 932 + 5 * 560 : 1056;
  }
  qzsys_simrad_deall(0, nullptr, &store_ptr, &error);
  return qz_close(0, &w, &error) == QZ_SUCCESS && ok;
}

// Format 53 bathymetry records: EM12S pings of 81 beams, one a second.
bool make_input_53(const std::string &out) {
  FILE *fp = std::fopen(out.c_str(), "wb");
  if (fp == nullptr) return false;
  // One 1032-byte buffer serves every record; bytes not set below stay zero.
  std::vector<unsigned char> b(1032, 0);
  // Stores the high byte first, negatives in two's complement: 14950 becomes 3A 66, and -1600
  // becomes F9 C0.
  const auto put16 = [&](std::size_t at, int v) {
    b[at] = static_cast<unsigned char>((v >> 8) & 0xFF);
    b[at + 1] = static_cast<unsigned char>(v & 0xFF);
  };
  bool ok = true;
  for (std::size_t n = 0; ok && n * 1032 < kBytes; ++n) {
    char head[40];
    const int t = static_cast<int>(n);
    std::snprintf(head, sizeof head, "$12SOC,%02d/06/94,%02d:%02d:%02d.000,VOIEC,", 1 + t / 86400 % 28,
                  t / 3600 % 24, t / 60 % 60, t % 60);
    // The text is exactly 35 characters, so its terminating null is left out.
    std::memcpy(b.data(), head, 35);
    put16(36, t % 30000);
    b[38] = 2;
    put16(42, 900);
    put16(50, 14950);
    b[52] = 1;
    for (int i = 0; i < 81; ++i) {
      // Twelve bytes per beam from offset 54: the last beam starts at 1014 and ends at 1025, clear
      // of the trailer at 1029.
      const std::size_t o = 54 + 12 * static_cast<std::size_t>(i);
      put16(o, 5000 + (i * 7 + t) % 50);
      put16(o + 2, (i - 40) * 40);
      put16(o + 6, 2000 + i);
    }
    b[1029] = ',';
    b[1030] = '\r';
    b[1031] = '\n';
    ok = std::fwrite(b.data(), 1, b.size(), fp) == b.size();
  }
  // fclose writes out buffered data, so its result counts towards success too.
  return std::fclose(fp) == 0 && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.emo");
  if (!dir.ok() || !make_input(path, QZF_EMOLDRAW)) return qz::bench::fail("51", "could not write the input");
  const int status51 = qz::bench::report("51", path, [&] { return qz::bench::read_get_all(path, QZF_EMOLDRAW); });
  // Removed before the next input is written, so two 100 MB files never lie side by side.
  std::remove(path.c_str());
  const std::string path54 = dir.file("large.em12");
  if (!make_input(path54, QZF_EM12DARW)) return qz::bench::fail("54", "could not write the input");
  const int status54 = qz::bench::report("54", path54, [&] { return qz::bench::read_get_all(path54, QZF_EM12DARW); });
  std::remove(path54.c_str());
  const std::string path53 = dir.file("large.SO");
  if (!make_input_53(path53)) return qz::bench::fail("53", "could not write the input");
  const int status53 = qz::bench::report("53", path53, [&] { return qz::bench::read_get_all(path53, QZF_EM12IFRM); });
  // The first nonzero status in running order becomes the exit code.
  return status51 != 0 ? status51 : status54 != 0 ? status54 : status53;
}
