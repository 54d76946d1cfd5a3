// Read speed of format 222 (SXP) through qz_get_all against a plain read().
//
// The input is written by the format's own writer: the file header, a
// projection record and a comment, then processed pings of 500 points each,
// a tenth of a second apart, up to about 200 MB.
#include <cmath>
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/swathplus/qzsys_swathplus.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// Writes an SXP file of synthetic pings and times reading it back. make_input allocates its own
// store, fills in header, projection and comment, writes the comment, and only then reserves the
// point array that fill_ping overwrites for each ping. The store is released before the writer is
// closed.
constexpr int kPoints = 500;
constexpr double kT0 = 1709251200.0;  // 2024-03-01

// Copies value into a growable text field. alloc counts the closing null and nchars does not:
// "UTM32N" gives 7 and 6. If the allocation fails, both counts keep their old values.
bool set_text(char *&text, uint64_t &alloc, int32_t &nchars, const char *value) {
  const size_t n = std::strlen(value);
  int error = 0;
  if (QZ_REALLOCD(0, n + 1, &text, &error) != QZ_SUCCESS) return false;
  alloc = n + 1;
  std::memcpy(text, value, n + 1);
  nchars = static_cast<int32_t>(n);
  return true;
}

// Needs p.points to hold kPoints entries already, since nothing is allocated here.
void fill_ping(qzsys_swathplus &s, int ping) {
  auto &p = s.sxp_ping;
  s.kind = QZ_DATA_DATA;
  s.type = SWPLS_ID_PROCESSED_PING2;
  std::strncpy(p.linename, "bench_line", sizeof p.linename);
  p.pingnumber = ping;
  p.time_d = kT0 + 0.1 * ping;
  p.heading = 45.0 + 0.001 * (ping % 100);
  p.roll = 0.5;
  p.pitch = -0.25;
  p.height = 2.0;
  p.tide = 0.3;
  p.sos = 1500.0;
  p.frequency = 234000.0;
  p.trnstime = 250;
  p.nosampsfile = kPoints;
  p.txer_e = 500000.0 + 0.2 * ping;
  p.txer_n = 5600000.0 + 0.2 * ping;
  p.txer_waterdepth = 1.2;
  for (int j = 0; j < kPoints; j++) {
    swpls_point &q = p.points[j];
    q.sampnum = j;
    // Points run across the track from 75 below the transducer's easting at j = 0, through 0 at j
    // = 250, to 74.7 above it at j = 499.
    q.easting = p.txer_e + (j - kPoints / 2) * 0.3;
    q.northing = p.txer_n + 0.01 * j;
    q.depth = static_cast<float>(25.0 + 0.01 * std::abs(j - kPoints / 2));
    q.amp = static_cast<uint16_t>(1000 + j);
    // Every 17th point, starting with j = 0, gets status 0, which makes 30 of the 500.
    q.status = j % 17 != 0 ? 1 : 0;
  }
}

bool make_input(const std::string &out) {
  void *writer = nullptr, *store = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_SWPLSSXP, &writer, &nb, &na, &ns, &error)) return false;
  bool ok = qz_alloc(0, writer, &store, &error) == QZ_SUCCESS;
  auto &s = *static_cast<qzsys_swathplus *>(store);
  if (ok) {
    // Header and projection are marked as set before the first qz_write_ping, so they are in the
    // store when the comment is written.
    s.sxp_header_set = 1;
    s.sxp_header.swver = 5;
    s.sxp_header.fmtver = 6;
    s.projection_set = 1;
    s.projection.time_d = static_cast<int32_t>(kT0);
    ok = set_text(s.projection.projection_id, s.projection.nchars_alloc, s.projection.nchars, "UTM32N") &&
         set_text(s.comment.message, s.comment.nchars_alloc, s.comment.nchars, "benchmark input");
    s.kind = QZ_DATA_COMMENT;
    s.type = SWPLS_ID_COMMENT;
    ok = ok && qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
    ok = ok && QZ_REALLOCD(0, kPoints * sizeof(swpls_point), &s.sxp_ping.points, &error) == QZ_SUCCESS;
    if (ok) {
      s.sxp_ping.points_alloc = kPoints;
      // Gives a defined value to anything in a point that fill_ping does not assign, as newly
      // allocated memory has none.
      std::memset(s.sxp_ping.points, 0, kPoints * sizeof(swpls_point));
    }
  }
  // Counting from 1 puts the first size check at ping 1000, so at least 999 pings are written
  // unless a write fails.
  for (int ping = 1; ok && (ping % 1000 != 0 || qz::bench::file_bytes(out) < qz::bench::kTargetBytes); ping++) {
    fill_ping(s, ping);
    ok = qz_write_ping(0, writer, store, &error) == QZ_SUCCESS;
  }
  // qz_deall takes the writer as an argument, so it has to run before qz_close ends it.
  if (store != nullptr) qz_deall(0, writer, &store, &error);
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.sxp");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("222", "could not write the input");
  return qz::bench::report("222", path, [&] { return qz::bench::read_get_all(path, QZF_SWPLSSXP); });
}
