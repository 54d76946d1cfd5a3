// Writes MSTIFF sidescan files from their layout: the "MSTL" header, a tag
// directory, a time reference, a ping table, navigation fixes and the two
// channel blocks. Used by the tests and the read benchmark of format 131.
#ifndef SONARCORE_FORMATS_TOWED_TESTS_SUPPORT_MSTIFF_LAYOUT_HPP
#define SONARCORE_FORMATS_TOWED_TESTS_SUPPORT_MSTIFF_LAYOUT_HPP

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace qz::mstifftest {

struct Ping {
  int32_t time = 0;  // ms on the file's clock
  int16_t range_code = 0x0002;
  int16_t frequency_code = 2;
  int16_t delay_bin = 0;
  int16_t altitude_bin = 0;
};

struct Fix {
  int32_t time = 0;
  float lat_min = 0, lon_min = 0, speed = 0, course = 0, heading = 0;
};

struct Layout {
  int samples = 512;  // N
  std::vector<Ping> pings;
  std::vector<Fix> fixes;
  int ping_tag = 292;
  int nav_tag = 267;
  int time_tag = 262;
  int32_t ref_time = 1000;  // the clock value of the time reference
  // Broken-down time of the reference: 2005-03-04 05:06:07.
  int16_t year = 105, month0 = 2, mday = 4, hour = 5, minute = 6, second = 7;
  int32_t n_nav = -1;  // the fix count written in tag 266; -1 writes fixes.size()
  std::function<unsigned char(int ping, int k, bool left)> sample = [](int, int k, bool) {
    return static_cast<unsigned char>(k % 200 + 20);
  };
  std::vector<std::pair<int, int32_t>> extra;  // more directory entries, after the others
};

class Out {
 public:
  std::vector<unsigned char> bytes;
  size_t at() const { return bytes.size(); }
  template <typename T>
  void put(T v) {
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));  // the host is little-endian, as the file
    bytes.insert(bytes.end(), b, b + sizeof(T));
  }
  void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
  template <typename T>
  void patch(size_t offset, T v) {
    std::memcpy(bytes.data() + offset, &v, sizeof(T));
  }
};

inline int ping_entry_size(int tag) {
  return tag == 265 ? 10 : tag == 292 ? 12 : 44;
}

inline int fix_size(int tag) {
  return tag == 267 || tag == 282 ? 64 : tag == 275 || tag == 293 ? 76 : 80;
}

// Appends the file's blocks to `o` and returns nothing; the directory last.
inline std::vector<unsigned char> build(const Layout &l) {
  Out o;
  o.bytes = {'M', 'S', 'T', 'L'};
  o.put<int32_t>(0);  // directory offset, patched below
  std::vector<std::pair<int, int32_t>> dir;
  const auto n = static_cast<int32_t>(l.pings.size());
  dir.push_back({258, 8});
  dir.push_back({259, n});
  dir.push_back({260, l.samples});
  dir.push_back({l.time_tag, static_cast<int32_t>(o.at())});
  o.put<int32_t>(l.ref_time);
  if (l.time_tag == 262) {
    for (int16_t v : {l.second, l.minute, l.hour, l.mday, l.month0, l.year, int16_t{0}, int16_t{0}, int16_t{0}})
      o.put<int16_t>(v);
  } else {
    o.put<int32_t>((1900 + l.year) * 10000 + (l.month0 + 1) * 100 + l.mday);
    o.put<int32_t>(l.hour * 3600 + l.minute * 60 + l.second);
  }
  dir.push_back({l.ping_tag, static_cast<int32_t>(o.at())});
  for (const Ping &p : l.pings) {
    const size_t start = o.at();
    o.put<int32_t>(p.time);
    o.put<int16_t>(p.range_code);
    if (l.ping_tag != 265) o.put<int16_t>(p.frequency_code);
    o.put<int16_t>(p.delay_bin);
    o.put<int16_t>(p.altitude_bin);
    o.zeros(ping_entry_size(l.ping_tag) - (o.at() - start));
  }
  dir.push_back({266, l.n_nav >= 0 ? l.n_nav : static_cast<int32_t>(l.fixes.size())});
  dir.push_back({l.nav_tag, static_cast<int32_t>(o.at())});
  for (const Fix &f : l.fixes) {
    const size_t start = o.at();
    o.put<int32_t>(f.time);
    o.put<float>(f.lat_min);
    o.put<float>(f.lon_min);
    o.put<float>(f.speed);
    o.put<float>(f.course);
    o.zeros(8);
    o.put<float>(l.nav_tag == 308 ? f.heading : 0.0f);
    o.zeros(fix_size(l.nav_tag) - (o.at() - start));
  }
  for (bool left : {true, false}) {
    dir.push_back({left ? 263 : 264, static_cast<int32_t>(o.at())});
    for (int i = 0; i < n; i++)
      for (int k = 0; k < l.samples; k++) o.bytes.push_back(l.sample(i, k, left));
  }
  for (const auto &e : l.extra) dir.push_back(e);
  o.patch<int32_t>(4, static_cast<int32_t>(o.at()));
  o.put<int16_t>(static_cast<int16_t>(dir.size()));
  for (const auto &[tag, value] : dir) {
    o.put<int16_t>(static_cast<int16_t>(tag));
    o.put<int16_t>(4);
    o.put<int32_t>(1);
    o.put<int32_t>(value);
  }
  return o.bytes;
}

// The test file: 20 pings of 512 samples a side, 200 ms apart from clock
// 2000 on, and 3 fixes at 1000, 3000 and 6000.
inline Layout standard(int pings = 20) {
  Layout l;
  for (int i = 0; i < pings; i++) {
    Ping p;
    p.time = 2000 + 200 * i;
    p.range_code = 0x0006;  // mode 0, 100 m
    p.altitude_bin = 40;
    l.pings.push_back(p);
  }
  l.fixes = {{1000, 1800.0f, -7200.0f, 5.0f, 350.0f, 0.0f},
             {3000, 1801.0f, -7199.0f, 6.0f, 10.0f, 0.0f},
             {6000, 1803.0f, -7197.0f, 7.0f, 30.0f, 0.0f}};
  return l;
}

}  // namespace qz::mstifftest

#endif
