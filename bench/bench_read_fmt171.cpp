// Read speed of format 171 (text) through qz_get_all against a plain read().
//
// The input is written by the format's own writer: a comment, then 45-beam
// ping lines a second apart with a few flagged and empty beams, up to about
// 100 MB.
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/hs10/qzsys_hs10.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

bool make_input(const std::string &out) {
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_HS10JAMS, &writer, &nb, &na, &ns, &error)) return false;
  auto &s = *static_cast<qzsys_hs10 *>(static_cast<qz_io_descriptor *>(writer)->own_store);
  s.kind = QZ_DATA_COMMENT;
  std::strcpy(s.comment, "benchmark input");
  bool ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
  s.kind = QZ_DATA_DATA;
  s.year = 24, s.month = 3, s.day = 7;
  s.NorS = 'S', s.latdeg = 35, s.latmin = 12345;
  s.EorW = 'E', s.londeg = 139, s.lonmin = 45678;
  s.heading = 1234, s.center_depth = 118;
  for (int i = 0; i < QZSYS_HS10_BEAMS; i++) {
    s.depth[i] = i % 13 == 3 ? 29999 : i % 11 == 7 ? -(150 + i) : 100 + 2 * i;
    s.acrosstrack[i] = 4 * (i - 22);
    s.amplitude[i] = 10 + i;
  }
  constexpr std::size_t kBytes = qz::bench::kTargetBytes / 2;
  for (int ping = 0; ok && (ping % 1000 != 0 || qz::bench::file_bytes(out) < kBytes); ping++) {
    const int t = ping % 86400;
    s.hour = t / 3600, s.minute = t / 60 % 60, s.tenth_second = 10 * (t % 60) + ping % 10;
    s.day = 1 + ping / 86400 % 28;
    s.latmin = 12345 + ping % 1000;
    ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
  }
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.hs10");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("171", "could not write the input");
  return qz::bench::report("171", path, [&] { return qz::bench::read_get_all(path, QZF_HS10JAMS); });
}
