// Read speed of format 82 through qz_get_all against a plain read().
//
// The input is about 100 MB of navigation, heading, attitude and 101-beam
// survey records written through the format's own writer, a tenth of a
// second apart.
#include <cstdio>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/seabat/qzsys_reson.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

// Fills one store, writes it over and over with its time, kind and a few fields changed, and times
// reading the result. The kind set before each write tells the writer which record to take from
// the store, so that record's fields must be in place by then. Each round writes a heading, an
// attitude and a survey record under one time, and every tenth round starts with a navigation
// record.
constexpr std::size_t kBytes = 100u * 1000u * 1000u;

// Splits t into date fields with a two-digit year. The microseconds in time_i[6] become hundredths
// of a second and a rest in units of 100 microseconds, so 123400 gives hs 12 and ts 34.
void set_time(double t, int *year, int *month, int *day, int *hour, int *minute, int *sec, int *hs, int *ts) {
  int time_i[7];
  qz_get_date(0, t, time_i);
  *year = time_i[0] % 100;
  *month = time_i[1];
  *day = time_i[2];
  *hour = time_i[3];
  *minute = time_i[4];
  *sec = time_i[5];
  *hs = time_i[6] / 10000;
  *ts = (time_i[6] % 10000) / 100;
}

bool make_input(const std::string &out) {
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_CBAT8101, &writer, &nb, &na, &ns, &error)) return false;
  // Value-initialised, so the fields not set below reach the writer as zero.
  static qzsys_reson s{};
  s.beams_bath = QZSYS_RESON_MAXBEAMS;
  for (int i = 0; i < QZSYS_RESON_MAXBEAMS; i++) {
    s.bath[i] = static_cast<int16_t>(2000 + i);
    s.xtrack[i] = static_cast<int16_t>(-5000 + 100 * i);
    s.tt[i] = static_cast<int16_t>(3000 + i);
    s.angle[i] = static_cast<int16_t>(-15000 + 300 * i);
    s.qual[i] = 3;
    s.amp[i] = 120;
  }
  // Thirty days after the start of 2000 in UTC, which makes the two-digit year 0.
  const double t0 = 946684800.0 + 86400.0 * 30;
  bool ok = true;
  std::size_t written = 0;
  // The limit is checked against a sum of fixed record sizes, not the file itself: ten rounds add
  // 10 * 1283 + 41 = 12871 bytes, so about 77,700 rounds reach it.
  for (long k = 0; ok && written < kBytes; k++) {
    const double t = t0 + 0.1 * k;
    set_time(t, &s.year, &s.month, &s.day, &s.hour, &s.minute, &s.sec, &s.hundredth_sec, &s.thousandth_sec);
    if (k % 10 == 0) {
      set_time(t, &s.pos_year, &s.pos_month, &s.pos_day, &s.pos_hour, &s.pos_minute, &s.pos_sec,
               &s.pos_hundredth_sec, &s.pos_thousandth_sec);
      s.pos_latitude = 500000000 + static_cast<int>(k);
      s.pos_longitude = -1000000000 + static_cast<int>(k);
      s.kind = QZ_DATA_NAV;
      ok = ok && qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
      written += 41;
    }
    s.heading = static_cast<int>(k % 36000);
    s.kind = QZ_DATA_HEADING;
    ok = ok && qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
    s.kind = QZ_DATA_ATTITUDE;
    s.roll = static_cast<int>(k % 200) - 100;
    ok = ok && qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
    s.latitude = k % 2 == 0 ? 0 : 500000000 + static_cast<int>(k);  // every other ping takes an interpolated fix
    s.longitude = k % 2 == 0 ? 0 : -1000000000 + static_cast<int>(k);
    s.kind = QZ_DATA_DATA;
    ok = ok && qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
    written += 15 + 19 + 1249;
  }
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.cbat");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("82", "could not write the input");
  return qz::bench::report("82", path, [&] { return qz::bench::read_get_all(path, QZF_CBAT8101); });
}
