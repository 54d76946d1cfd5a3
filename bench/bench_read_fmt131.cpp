// Read speed of format 131 (MSTIFF sidescan) through qz_get_all against a
// plain read(), over about 200 MB written by the tests' layout writer: pings
// of 512 samples a side with a fix every 50 pings.
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/mstiff/tests/support/mstiff_layout.hpp"
#include "sonarcore/qz_define.h"

namespace {

constexpr int kPings = 200 * 1000 * 1000 / 1034;

bool make_input(const std::string &path) {
  qz::mstifftest::Layout l;
  l.pings.resize(kPings);
  for (int i = 0; i < kPings; i++) {
    l.pings[i].time = 2000 + 100 * i;
    l.pings[i].range_code = static_cast<int16_t>((i % 3) << 6 | 6);
    l.pings[i].altitude_bin = static_cast<int16_t>(i % 5 == 0 ? 0 : 40);
  }
  for (int k = 0; k <= kPings / 50 + 1; k++)
    l.fixes.push_back({1000 + 5000 * k, 1800.0f + 0.01f * k, -7200.0f + 0.01f * k, 5.0f, 90.0f, 90.0f});
  l.sample = [](int i, int k, bool left) { return static_cast<unsigned char>((i + k * (left ? 3 : 5)) % 256); };
  const auto bytes = qz::mstifftest::build(l);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  if (!dir.ok()) return qz::bench::fail("131", "no scratch folder");
  const std::string path = dir.file("large.mst");
  if (!make_input(path)) return qz::bench::fail("131", "could not write the input");
  return qz::bench::report("131", path, [&] { return qz::bench::read_get_all(path, QZF_MSTIFFSS); });
}
