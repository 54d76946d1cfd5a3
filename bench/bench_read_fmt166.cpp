// Read speed of the navigation text formats 166 and 172 through qz_get_all
// against a plain read().
//
// The input of each is one ship's track of fixes about 1 s apart, repeated
// with shifted times up to about 100 MB: format 172 in the layout of a real
// R2R file (microsecond times, four "NAN" GPS fields), format 166 in the
// full 19-value line its writer makes.
#include <cstdio>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/qz_define.h"

namespace {

constexpr int kTrackFixes = 459;
constexpr std::size_t kInputBytes = 100u * 1000u * 1000u;

bool make_r2rnav(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::size_t bytes = 0;
  for (long k = 0; bytes < kInputBytes; k++) {
    const long t = k;  // seconds after 2021-05-18 00:00:00
    const int day = static_cast<int>(18 + t / 86400 % 10);
    const int n =
        std::fprintf(f, "2021-05-%02dT%02ld:%02ld:%02ld.%06ldZ\t%.11f\t%.12f\tNAN\tNAN\tNAN\tNAN\n", day, t / 3600 % 24,
                     t / 60 % 60, t % 60, (328068 + 1751 * k) % 1000000,
                     -125.28607566667 - 0.0000539 * (k % kTrackFixes), 47.315241333333 - 0.0000005 * (k % kTrackFixes));
    if (n < 0) break;
    bytes += static_cast<std::size_t>(n);
  }
  return std::fclose(f) == 0;
}

bool make_fnv(const std::string &path) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::size_t bytes = 0;
  for (long k = 0; bytes < kInputBytes; k++) {
    const long t = k;
    const int day = static_cast<int>(1 + t / 86400 % 28);
    const double time_d = 1577836800.0 + (day - 1) * 86400.0 + t % 86400 + 0.25;
    const double lon = -121.9 + 0.0001 * (k % kTrackFixes);
    const int n = std::fprintf(f,
                               "2020 01 %02d %02ld %02ld %02ld.250000 %16.6f %.6f %.6f %.2f %.2f %.2f %.2f %.2f %.2f "
                               "%.2f %.2f %.2f %.2f\n",
                               day, t / 3600 % 24, t / 60 % 60, t % 60, time_d, lon, 36.8, 90.0, 5.5, 3.25, 1.0, -2.0,
                               0.25, lon - 0.01, 36.79, lon + 0.01, 36.81);
    if (n < 0) break;
    bytes += static_cast<std::size_t>(n);
  }
  return std::fclose(f) == 0;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string r2r = dir.file("large.r2rnav");
  if (!dir.ok() || !make_r2rnav(r2r)) return qz::bench::fail("172", "could not write the input");
  const int status172 = qz::bench::report("172", r2r, [&] { return qz::bench::read_get_all(r2r, QZF_HIR2RNAV); });
  const std::string fnv = dir.file("large.fnv");
  if (!make_fnv(fnv)) return qz::bench::fail("166", "could not write the input");
  const int status166 = qz::bench::report("166", fnv, [&] { return qz::bench::read_get_all(fnv, QZF_QZPRONAV); });
  return status172 != 0 ? status172 : status166;
}
