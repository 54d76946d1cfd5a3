// Read speed of the ELAC BottomChart formats 91 and 93 and the MkII format
// 92 through qz_get_all against a plain read().
//
// The input is synthetic: 56-beam pings (126 for format 92) with a position
// record every 20 pings, written through the format's own writer up to
// about 100 MB.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/elac/qzsys_elac.h"
#include "sonarcore/formats/elac/qzsys_elacmk2.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// For each format in turn, main has a generator fill a scratch file, times reading it back and
// removes the file before the next one. The generators reuse one store struct for both position
// and survey records, so the kind must be set before each write. The values derive from the ping
// counter p, so repeated runs write the same content. A generator keeps adding pings until the
// file has reached kBytes, half the shared target.
constexpr std::size_t kBytes = qz::bench::kTargetBytes / 2;

// Treats p as seconds since midnight on day 1. The day wraps after 28, so the date is valid in
// whatever month is set. For p = 90061 the result is day 2, 01:01:01.
void set_date(int p, int &year, int &month, int &day, int &hour, int &minute, int &sec, int &hs, int &ts) {
  year = 4;
  month = 5;
  day = 1 + (p / 86400) % 28;
  hour = (p / 3600) % 24;
  minute = (p / 60) % 60;
  sec = p % 60;
  hs = 0;
  ts = 0;
}

bool make_bchrt(const std::string &path, int format) {
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return false;
  }
  qzsys_elac s{};
  s.sonar_model = 1;
  s.transducer_port_depth = 150;
  s.transducer_starboard_depth = 160;
  bool ok = true;
  // The file size is looked up at multiples of 256 pings, which keeps the check cheap but lets the
  // file overshoot kBytes by up to 256 pings. A failed write ends the loop through ok.
  for (int p = 0; ok && (p % 256 != 0 || qz::bench::file_bytes(path) < kBytes); p++) {
    if (p % 20 == 0) {
      s.kind = QZ_DATA_NAV;
      set_date(p, s.pos_year, s.pos_month, s.pos_day, s.pos_hour, s.pos_minute, s.pos_sec, s.pos_hundredth_sec,
               s.pos_thousandth_sec);
      // Positions are stored as integer counts of 9e-8 degrees. Longitude -122 becomes about
      // -1.356e9, which still fits a 32-bit int.
      s.pos_latitude = static_cast<int>(36.7 / 9e-8);
      s.pos_longitude = static_cast<int>((-122.0 + p * 1e-5) / 9e-8);
      ok = qz_write_ping(0, ptr, &s, &error) == QZ_SUCCESS;
    }
    s.kind = QZ_DATA_DATA;
    // The ping number wraps to 0 after 65535.
    s.ping_num = p & 0xffff;
    s.sound_vel = 1500;
    s.profile_num = 7;
    s.beams_bath = 56;
    const double depth = 150.0 + 20.0 * std::sin(p * 0.01);
    // Seven profiles of eight beams make up the 56 beams, so this bound must agree with
    // profile_num and beams_bath.
    for (int k = 0; k < 7; k++) {
      auto &pr = s.profile[k];
      set_date(p, pr.year, pr.month, pr.day, pr.hour, pr.minute, pr.sec, pr.hundredth_sec, pr.thousandth_sec);
      // Has to follow set_date, which zeroes this field. The profiles end up 0.1 s apart, from 0
      // to 60 hundredths.
      pr.hundredth_sec = 10 * k;
      pr.latitude = static_cast<int>(36.7 / 9e-8) + k;
      pr.longitude = static_cast<int>((-122.0 + p * 1e-5) / 9e-8);
      pr.roll = (p % 200) - 100;
      pr.pitch = (p % 50) - 25;
      pr.heading = 4500;
      pr.heave = (p % 30) - 15;
      for (int j = 0; j < 8; j++) {
        pr.bath[j] = static_cast<int>(depth * 100.0) + (p * 7 + j * 13) % 10;
        // The profiles interleave: j * 7 + k takes each value from 0 to 55 once, so the beams lie
        // 120 units apart, from -3360 to 3240.
        pr.bath_acrosstrack[j] = ((j - 4) * 7 + k) * 120;
        pr.bath_alongtrack[j] = static_cast<int16_t>(k - 3);
        pr.tt[j] = static_cast<int16_t>(2000 + j * 10);
        pr.angle[j] = static_cast<int16_t>((j - 4) * 2000 + k * 50);
        pr.quality[j] = static_cast<int16_t>((j + p) % 97 == 0 ? 8 : 1);
        pr.amp[j] = static_cast<int16_t>(20 + (j * 31 + p) % 60);
      }
    }
    // Testing ok first keeps a failed position write from being hidden by a later success.
    ok = ok && qz_write_ping(0, ptr, &s, &error) == QZ_SUCCESS;
  }
  // The close comes first in the expression so that it also runs after a failed write.
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

bool make_mk2(const std::string &path) {
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_ELMK2UNB, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return false;
  }
  // make_unique value-initialises the struct, so fields not assigned below start at zero.
  auto s = std::make_unique<qzsys_elacmk2>();
  s->sonar_model = 3;
  bool ok = true;
  for (int p = 0; ok && (p % 256 != 0 || qz::bench::file_bytes(path) < kBytes); p++) {
    if (p % 20 == 0) {
      s->kind = QZ_DATA_NAV;
      set_date(p, s->pos_year, s->pos_month, s->pos_day, s->pos_hour, s->pos_minute, s->pos_sec, s->pos_hundredth_sec,
               s->pos_thousandth_sec);
      s->pos_latitude = static_cast<int>(36.7 / 9e-8);
      s->pos_longitude = static_cast<int>((-122.0 + p * 1e-5) / 9e-8);
      ok = qz_write_ping(0, ptr, s.get(), &error) == QZ_SUCCESS;
    }
    s->kind = QZ_DATA_DATA;
    set_date(p, s->year, s->month, s->day, s->hour, s->minute, s->sec, s->hundredth_sec, s->thousandth_sec);
    s->ping_num = p & 0xffff;
    s->sound_vel = 15000;
    s->heading = 4500;
    s->beams_bath = QZSYS_ELACMK2_BEAMS_MAX;
    const double depth = 150.0 + 20.0 * std::sin(p * 0.01);
    for (int j = 0; j < QZSYS_ELACMK2_BEAMS_MAX; j++) {
      auto &b = s->beams[j];
      b.bath = static_cast<uint32_t>(depth * 100.0) + static_cast<uint32_t>((p * 7 + j * 13) % 10);
      // With 126 beams the offsets run from -15750 to 15500, and beam 63 lies at 0.
      b.bath_acrosstrack = (j - 63) * 250;
      b.bath_alongtrack = j % 5 - 2;
      b.tt = 2000u + static_cast<uint32_t>(j);
      b.quality = (j + p) % 97 == 0 ? 8 : 1;
      b.amplitude = (j * 31 + p) % 256;
      b.heave = static_cast<int16_t>(p % 30 - 15);
      b.roll = static_cast<int16_t>(p % 200 - 100);
      b.pitch = static_cast<int16_t>(p % 50 - 25);
      b.angle = static_cast<int16_t>((j - 63) * 200);
    }
    ok = ok && qz_write_ping(0, ptr, s.get(), &error) == QZ_SUCCESS;
  }
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  int status = 0;
  for (const int format : {QZF_BCHRTUNB, QZF_BCHRXUNB, QZF_ELMK2UNB}) {
    const std::string name = std::to_string(format);
    const std::string path = dir.file("synthetic." + name);
    const bool made = format == QZF_ELMK2UNB ? make_mk2(path) : make_bchrt(path, format);
    if (!dir.ok() || !made) {
      // A format whose input could not be made is reported and skipped, so the remaining formats
      // are still measured.
      status |= qz::bench::fail(name, "could not write the synthetic input");
      continue;
    }
    status |= qz::bench::report(name, path, [&] { return qz::bench::read_get_all(path, format); });
    std::remove(path.c_str());  // keeps the scratch folder to one input at a time
  }
  return status;
}
