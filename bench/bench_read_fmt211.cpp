// Read speed of format 211 through qz_get_all against a plain read().
//
// The format is read only, so the input comes from the tests' byte-level file
// writer: a file header with two sonar channels, then an attitude packet and
// a sidescan ping of two 2,000-sample channels, again and again with times
// 0.1 s apart, up to about 200 MB.
#include <cstdio>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/formats/benthos/tests/support/xtf_benthos_file.hpp"
#include "sonarcore/qz_define.h"

namespace {

namespace bt = qz::test::benthos;

bool make_input(const std::string &path) {
  std::FILE *fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  bt::ByteVec header = bt::file_header({});
  bool ok = std::fwrite(header.data(), 1, header.size(), fp) == header.size();
  std::vector<bt::Channel> ch(2);
  ch[1].number = 1;
  for (bt::Channel &c : ch) {
    c.slant_range = 100.0f;
    c.time_duration = 0.135f;
    c.samples.resize(2000);
  }
  std::size_t written = header.size();
  for (long k = 0; ok && written < qz::bench::kTargetBytes; k++) {
    const long cs = 100L * k;  // centiseconds from 01:00 on 2024-04-09
    bt::Ping p;
    p.year = 2024;
    p.month = 4;
    p.day = 9;
    p.hour = static_cast<uint8_t>(1 + cs / 360000 % 23);
    p.minute = static_cast<uint8_t>(cs / 6000 % 60);
    p.second = static_cast<uint8_t>(cs / 100 % 60);
    p.hsec = static_cast<uint8_t>(cs % 100);
    p.sound_velocity = 750.0f;
    p.computed_sv = 1500.0f;
    p.sensor_x = -70.5 + 1e-6 * static_cast<double>(k % 100000);
    p.sensor_y = 41.5 + 1e-6 * static_cast<double>(k % 100000);
    p.altitude = 12.0f;
    p.att_timetag = static_cast<int32_t>(100 * k);
    for (int i = 0; i < 2000; i++) {
      ch[0].samples[i] = static_cast<uint16_t>((i * 37 + k) % 3000);
      ch[1].samples[i] = static_cast<uint16_t>((i * 53 + k) % 3000);
    }
    bt::ByteVec b = bt::attitude_packet({.pitch = 1.0f, .roll = 2.0f, .heave = 0.1f, .yaw = 0.0f, .heading = 45.0f,
                                         .timetag = static_cast<uint32_t>(100 * k)});
    bt::append(b, bt::sidescan_packet(p, ch));
    ok = std::fwrite(b.data(), 1, b.size(), fp) == b.size();
    written += b.size();
  }
  return std::fclose(fp) == 0 && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.xtf");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("211", "could not write the input");
  return qz::bench::report("211", path, [&] { return qz::bench::read_get_all(path, QZF_XTFB1624); });
}
