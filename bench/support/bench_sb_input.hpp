// Input of the classic Sea Beam read benchmarks: about `bytes` of pings
// written through a format's own writer, one ping a second with a changing
// position, heading and beams, and a comment every thousand records.
#ifndef QZ_BENCH_SB_INPUT_HPP
#define QZ_BENCH_SB_INPUT_HPP

#include <cstdio>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/seabeam/qzsys_sb.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::bench {

inline bool make_sb_input(const std::string &path, int format, std::size_t bytes) {
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &out, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  qzsys_sb s{};
  bool ok = true;
  for (long i = 0; ok && file_bytes(path) < bytes; i++) {
    for (long j = 0; ok && j < 10000; j++, i++) {
      if (i % 1000 == 999) {
        s.kind = QZ_DATA_COMMENT;
        std::snprintf(s.comment, sizeof(s.comment), "cc line %ld", i);
      } else {
        s.kind = QZ_DATA_DATA;
        s.year = 1990 + static_cast<int>(i / (365L * 86400L));
        s.day = 1 + static_cast<int>(i / 86400L % 365L);
        s.min = static_cast<int>(i / 60 % 1440);
        s.sec = static_cast<int>(i % 60);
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
    std::fflush(nullptr);
  }
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

}  // namespace qz::bench

#endif
