#include "all_datagrams.hpp"

#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>

namespace alldg {

namespace {

// Datagram: 4-byte length (of what follows it), STX 0x02, type, model (2),
// date yyyymmdd (4), time of day in ms (4), counter (2), serial (2), body.
// These samples are little-endian.
struct Datagram {
  const unsigned char *p;
  std::uint32_t length;
  unsigned type() const { return p[5]; }
  std::uint32_t u32(std::size_t at) const {
    return p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<std::uint32_t>(p[at + 3]) << 24);
  }
  std::uint16_t u16(std::size_t at) const { return static_cast<std::uint16_t>(p[at] | (p[at + 1] << 8)); }
  std::int16_t s16(std::size_t at) const { return static_cast<std::int16_t>(u16(at)); }
};

template <typename F>
void walk(const std::string &path, F each) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    Datagram d{b + at, 0};
    d.length = d.u32(0);
    if (d.length < 16 || at + 4 + d.length > bytes.size() || b[at + 4] != 0x02) break;
    each(d);
    at += 4 + d.length;
  }
}

double day_start(std::uint32_t date) {
  std::tm t{};
  t.tm_year = static_cast<int>(date / 10000) - 1900;
  t.tm_mon = static_cast<int>(date / 100 % 100) - 1;
  t.tm_mday = static_cast<int>(date % 100);
  return static_cast<double>(timegm(&t));
}

}  // namespace

Depths depths(const std::string &path) {
  Depths d;
  walk(path, [&](const Datagram &g) {
    if (g.type() != 'X') return;
    // After the header: heading, sound speed (2 each), transmit depth (4),
    // beam count (2) at 28, valid detections (2) at 30.
    ++d.pings;
    d.soundings += g.u16(28);
    d.valid += g.u16(30);
  });
  return d;
}

std::vector<AttitudeSample> attitude(const std::string &path) {
  std::vector<AttitudeSample> samples;
  walk(path, [&](const Datagram &g) {
    if (g.type() != 'A') return;
    // Sample count (2) at 20, then 12-byte samples: ms since the datagram's
    // time (2), sensor status (2), roll (2, 0.01 degree), pitch, heave,
    // heading.
    const double t0 = day_start(g.u32(8)) + g.u32(12) * 0.001;
    const int n = g.u16(20);
    for (int i = 0; i < n && 22 + 12 * (i + 1) <= static_cast<int>(g.length) + 4; ++i) {
      const std::size_t s = 22 + 12 * static_cast<std::size_t>(i);
      samples.push_back({t0 + g.u16(s) * 0.001, g.s16(s + 4) * 0.01});
    }
  });
  return samples;
}

}  // namespace alldg
