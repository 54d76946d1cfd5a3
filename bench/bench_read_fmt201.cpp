// Read speed of format 201 (HSX text) through qz_get_all against a plain
// read().
//
// The input is one header and a ping block repeated with shifted times up to
// about 100 MB: position, heading, attitude and draft lines, raw sidescan of
// 1500 samples a side, sonar settings, and a 256-beam ping of ranges,
// intensities and qualities, so every ping gets bathymetry from its ranges
// and regenerated sidescan.
#include <cmath>
#include <cstdio>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_define.h"

namespace {

constexpr std::size_t kBytes = 100u * 1000u * 1000u;
constexpr int kBeams = 256;
constexpr int kSamples = 1500;

const char *const kHeader =
    "FTP NEW 2\r\nHSX 9\r\nVER 13.0.0.0\r\nTND 00:00:00 06/15/2023\r\n"
    "INF \"surveyor\" \"boat\" \"project\" \"area\" 0.00 0.00 1500.00\r\n"
    "HSP 0.00 1000.00 0.00 0.00 0 0 3 1 100.00 0.00 0 29\r\n"
    "DEV 0 32768 \"Bench Sonar\"\r\nDV2 0 9 0 1\r\nOF2 0 0 0.00 0.00 0.00 0.00 0.00 0.00 0.00\r\n"
    "MBI 0 1 0 1801 256 0 -64.000 0.500\r\nSSI 0 0 1500 1500\r\n"
    "DEV 1 4 \"GPS\"\r\nDV2 1 4 0 1\r\nPRI 1\r\nDEV 2 32 \"Gyro\"\r\nDV2 2 20 0 1\r\n"
    "DEV 3 512 \"MRU\"\r\nDV2 3 200 0 1\r\nDEV 4 16384 \"Draft\"\r\nDV2 4 8000 0 1\r\nEOH\r\n";

void append_ping(std::string &out, int k) {
  char line[256];
  const double t = 10.0 + 0.25 * k;
  std::snprintf(line, sizeof(line),
                "POS 1 %.3f %.2f %.2f\r\nGYR 2 %.3f %.2f\r\nHCP 3 %.3f %.2f %.2f %.2f\r\nDFT 4 %.3f %.2f\r\n", t,
                500000.0 + 0.5 * k, 4000000.0 + 1.0 * k, t, 30.0 + std::sin(k * 0.01), t, 0.1 * std::sin(k * 0.3),
                2.0 * std::sin(k * 0.1), std::cos(k * 0.1), t, 1.5);
  out += line;
  std::snprintf(line, sizeof(line), "RSS 0 %.3f 0 %d %d 1500.00 %d 40.00 %f 0 255 0 400\r\n", t, kSamples, kSamples,
                k + 1, 10000.0);
  out += line;
  for (int side = 0; side < 2; side++) {
    for (int i = 0; i < kSamples; i++) {
      std::snprintf(line, sizeof(line), i ? " %d" : "%d", (i * 37 + k * 11 + side * 5) % 4096);
      out += line;
    }
    out += "\r\n";
  }
  std::snprintf(line, sizeof(line), "SNR 0 %.3f %d 29 3 200 12.5 -6\r\n", t, k + 1);
  out += line;
  std::snprintf(line, sizeof(line), "RMB 0 %.3f 1 0 1801 %d 1500.00 %d\r\n", t, kBeams, k + 1);
  out += line;
  for (int i = 0; i < kBeams; i++) {
    const double angle = (-64.0 + 0.5 * i) * M_PI / 180.0;
    std::snprintf(line, sizeof(line), i ? " %.2f" : "%.2f", (40.0 + std::sin(k * 0.05)) / std::cos(angle));
    out += line;
  }
  out += "\r\n";
  for (int i = 0; i < kBeams; i++) {
    std::snprintf(line, sizeof(line), i ? " %d" : "%d", (i * 13 + k) % 200);
    out += line;
  }
  out += "\r\n";
  for (int i = 0; i < kBeams; i++) out += i ? " 3" : "3";
  out += "\r\n";
}

bool make_input(const std::string &path) {
  std::FILE *fp = std::fopen(path.c_str(), "wb");
  if (fp == nullptr) return false;
  std::string block;
  bool ok = std::fputs(kHeader, fp) >= 0;
  std::size_t written = 0;
  for (int k = 0; ok && written < kBytes; k++) {
    block.clear();
    append_ping(block, k);
    ok = std::fwrite(block.data(), 1, block.size(), fp) == block.size();
    written += block.size();
  }
  return std::fclose(fp) == 0 && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("synthetic.hsx");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("201", "could not write the synthetic input");
  return qz::bench::report("201", path, [&] { return qz::bench::read_get_all(path, QZF_HYSWEEP1); });
}
