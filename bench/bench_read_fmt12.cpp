// Read speed of the fixed-record Sea Beam formats 12 and 15 through
// qz_get_all against a plain read().
//
// The input is about 100 MB of pings written through the format's own writer,
// one ping a second with a changing position, heading and beams, and a
// comment every thousand records.
#include <cstdio>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/seabeam/qzsys_sb.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr std::size_t kBytes = 100u * 1000u * 1000u;

bool make_input(const std::string &path, int format, int record_size) {
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &out, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  qzsys_sb s{};
  bool ok = true;
  const long records = static_cast<long>(kBytes / record_size);
  for (long i = 0; ok && i < records; i++) {
    if (i % 1000 == 999) {
      s.kind = QZ_DATA_COMMENT;
      std::snprintf(s.comment, sizeof(s.comment), "cc line %ld", i);
    } else {
      const long t = i;
      s.kind = QZ_DATA_DATA;
      s.year = 1990 + static_cast<int>(t / (365L * 86400L));
      s.day = 1 + static_cast<int>(t / 86400L % 365L);
      s.min = static_cast<int>(t / 60 % 1440);
      s.sec = static_cast<int>(t % 60);
      s.lon2u = static_cast<uint16_t>(1000 + i / 600 % 20000);
      s.lon2b = static_cast<uint16_t>(i % 10000);
      s.lat2u = static_cast<uint16_t>(5000 + i / 6000 % 600);
      s.lat2b = static_cast<uint16_t>(i * 7 % 10000);
      s.sbhdg = static_cast<uint16_t>(i * 13);
      for (int k = 0; k < QZSYS_SB_BEAMS; k++) {
        s.deph[k] = 3000 + static_cast<int>((i + k) % 200) * ((k + i) % 17 == 0 ? -1 : 1);
        s.dist[k] = (9 - k) * 200 + static_cast<int>(i % 50);
      }
    }
    ok = qz_write_ping(0, out, &s, &error) == QZ_SUCCESS;
  }
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  if (!dir.ok()) return qz::bench::fail("12", "no scratch folder");
  const std::string path12 = dir.file("large.sb12");
  if (!make_input(path12, QZF_SBSIOCEN, 112)) return qz::bench::fail("12", "could not write the input");
  const int status12 = qz::bench::report("12", path12, [&] { return qz::bench::read_get_all(path12, QZF_SBSIOCEN); });
  const std::string path15 = dir.file("large.sb15");
  if (!make_input(path15, QZF_SBURIVAX, 102)) return qz::bench::fail("15", "could not write the input");
  const int status15 = qz::bench::report("15", path15, [&] { return qz::bench::read_get_all(path15, QZF_SBURIVAX); });
  return status12 != 0 ? status12 : status15;
}
