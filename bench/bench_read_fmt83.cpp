// Read speed of format 83 through qz_get_all against a plain read().
//
// The input is a generated survey log of about 100 MB: a header, then per
// ping an attitude, a heading and a 101-beam sonar line, with a position
// line every tenth ping.
#include <cstdio>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_define.h"

namespace {

constexpr std::size_t kBytes = 100u * 1000u * 1000u;

bool make_input(const std::string &out) {
  FILE *fp = std::fopen(out.c_str(), "w");
  if (fp == nullptr) return false;
  std::fputs(
      "TND 13:45:10 07/04/99\nDEV 1 4 GPS\nDEV 2 512 MRU\nDEV 3 32784 SeaBat\n"
      "OFF 1 0.5 1.0 2.0 0 0 0 0.2\nOFF 2 0.1 0.2 0.3 0 0.5 0 0\nOFF 3 0.0 1.5 0.4 1.0 0.5 0.25 0\n"
      "PRD 3 SEA8101 -75 1.5 101\nEOH\n",
      fp);
  std::size_t written = 0;
  for (long k = 0; written < kBytes; k++) {
    const double clock = 0.1 * k;
    int n = std::fprintf(fp, "HCP 1 %.3f %.3f %.3f %.3f\nGYR 1 %.3f %.2f\n", clock, 0.01 * (k % 20), 0.1 * (k % 30) - 1.5,
                         0.05 * (k % 10), clock, 0.5 * (k % 720));
    if (k % 10 == 0)
      n += std::fprintf(fp, "RAW 1 %.3f 0 %.1f %.1f 0 0\n", clock, 450000.0 + k * 0.01, -1200000.0 - k * 0.01);
    n += std::fprintf(fp, "SB2 3 %.3f 128 1500.0", clock);
    for (int i = 0; i < 101; i++) n += std::fprintf(fp, " %.3f", 20.0 + 0.01 * i + 0.001 * (k % 7));
    for (int i = 0; i < 26; i++) n += std::fprintf(fp, " %d", 255);
    n += std::fprintf(fp, "\n");
    written += static_cast<std::size_t>(n);
  }
  return std::fclose(fp) == 0;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.log");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("83", "could not write the input");
  return qz::bench::report("83", path, [&] { return qz::bench::read_get_all(path, QZF_HYPC8101); });
}
