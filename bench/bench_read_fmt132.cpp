// Read speed of format 132 through qz_get_all against a plain read().
//
// The input is made by the format's own writer: sidescan pings of two
// 1,000-sample traces (low frequency, survey data), one subbottom trace of
// 4,000 samples every ten pings and an RMC sentence every ten pings,
// with times 0.1 s apart, up to about 200 MB.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/formats/jsf/qzsys_jstar.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"

namespace {

// main times reading back a file that make_input builds from three record types sharing one store:
// sidescan pings, RMC sentences and subbottom traces. The index k counts tenths of a second and
// drives both the times and the positions, so records of the same ping agree. Times are split from
// milliseconds since midnight, with whole days carried into the day number: k = 828000 gives 00:00
// on day 101. The sidescan and subbottom headers are filled directly in the store, while the
// samples go in through the insert calls.
void set_time(qzsys_jstar_channel &c, long k) {
  const long ms = 3600000L + 100L * k;  // from 01:00 on day 100 of 2024
  const long day_ms = ms % 86400000L;
  c.year = 2024;
  c.day = static_cast<int16_t>(100 + ms / 86400000L);
  c.hour = static_cast<int16_t>(day_ms / 3600000L);
  c.minute = static_cast<int16_t>(day_ms / 60000L % 60);
  c.second = static_cast<int16_t>(day_ms / 1000L % 60);
  c.millisecondsToday = static_cast<uint32_t>(day_ms);
}

// Fills the header fields the sidescan and subbottom channels share; subsystem and channel tell
// them apart. Coordinates are in 1/600000 degree, a ten-thousandth of an arc minute, so longitude
// -70.5 is stored as -42300000.
void set_geometry(qzsys_jstar_channel &c, long k, uint8_t subsystem, uint8_t channel) {
  c.header.start_marker = 0x1601;
  c.header.type = 80;
  c.header.subsystem = subsystem;
  c.header.channel = channel;
  c.pingNum = static_cast<int32_t>(k);
  c.coordX = static_cast<int32_t>((-70.5 + 1e-6 * k) * 600000.0);
  c.coordY = static_cast<int32_t>((41.5 + 1e-6 * k) * 600000.0);
  c.heading = 4500;
  c.sonarDepth = 12000;
  c.sonarAltitude = 8000;
  c.sampleInterval = 20000;
  c.startFreq = 12000;
  set_time(c, k);
}

bool make_input(const std::string &path) {
  void *w = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), QZF_EDGJSTAR, &w, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  auto *d = static_cast<qz_io_descriptor *>(w);
  // The store belongs to the descriptor, so it is neither allocated nor freed here, and s must not
  // be used after qz_close.
  auto *s = static_cast<qzsys_jstar *>(d->own_store);
  std::vector<double> port(1000), stbd(1000);
  std::vector<float> trace(4000);
  qz_segytraceheader segy{};
  segy.nsamps = 4000;
  segy.si_micros = 20;
  for (int i = 0; i < 4000; ++i) trace[i] = static_cast<float>((i * 11) % 60000);
  for (int i = 0; i < 1000; ++i) {
    port[i] = 200.0 + (i * 37) % 3000;
    stbd[i] = 300.0 + (i * 53) % 3000;
  }
  bool ok = true;
  // Pings are written in blocks of 100 with one size check per block, so the file can overshoot
  // the target by up to a block.
  for (long k = 0; ok && qz::bench::file_bytes(path) < qz::bench::kTargetBytes; k += 100) {
    for (long p = k; ok && p < k + 100; ++p) {
      set_geometry(s->sidescan_port, p, 20, 0);
      set_geometry(s->sidescan_starboard, p, 20, 1);
      ok = qz_insert_rawss(0, w, s, QZ_DATA_DATA, 1, 2e-5, 0.1, 1.3, 1000, port.data(), 1000, stbd.data(), &error) ==
               QZ_SUCCESS &&
           qz_write_ping(0, w, s, &error) == QZ_SUCCESS;
      // Pings 0, 10, 20 and so on continue to the RMC sentence and the subbottom trace.
      if (p % 10 != 0) continue;
      s->kind = QZ_DATA_NMEA_RMC;
      s->nmea_record.header = {.start_marker = 0x1601,
                               .version = 0,
                               .session = 0,
                               .type = 2002,
                               .command = 0,
                               .subsystem = 0,
                               .channel = 0,
                               .sequence = 0,
                               .reserved = 0,
                               .size = 0};
      // 1712624400 is 01:00 UTC on day 100 of 2024, the same start as in set_time, so sentence and
      // ping times line up.
      s->nmea_record.seconds = static_cast<int32_t>(1712624400 + p / 10);
      s->nmea_record.milliseconds = static_cast<int32_t>(p % 10 * 100);
      std::snprintf(s->nmea_record.nmea, sizeof s->nmea_record.nmea,
                    "$GPRMC,%06ld,A,4130.%04ld,N,07030.%04ld,W,4.0,45.0,090424,,*6A", 10000 + p / 10 % 5000, p % 10000,
                    p % 10000);
      // The size depends on the formatted text, so it is set after snprintf: 12 plus the string
      // length without its terminating zero.
      s->nmea_record.header.size = static_cast<uint32_t>(12 + std::strlen(s->nmea_record.nmea));
      ok = qz_write_ping(0, w, s, &error) == QZ_SUCCESS;
      // The subbottom trace: samples through the SEG-Y insert, the rest as for a ping.
      ok = ok && qz_insert_segy(0, w, s, QZ_DATA_SUBBOTTOM_SUBBOTTOM, &segy, trace.data(), &error) == QZ_SUCCESS;
      // Comes after the SEG-Y insert so that these header values are the ones written.
      set_geometry(s->subbottom, p, 0, 0);
      ok = ok && qz_write_ping(0, w, s, &error) == QZ_SUCCESS;
    }
  }
  return qz_close(0, &w, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.jsf");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("132", "could not write the input through format 132");
  return qz::bench::report("132", path, [&] { return qz::bench::read_get_all(path, QZF_EDGJSTAR); });
}
