// Read speed of the Hydrosweep MD raw format 101 through qz_get_all against a
// plain read().
//
// The input is synthetic: a start event, then raw pings of alternating sides
// with a navigation fix every tenth ping, written through qz_write_ping up to
// about 100 MB.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/hydrosweep/qzsys_hsmd.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

constexpr std::size_t kBytes = qz::bench::kTargetBytes / 2;
constexpr double kStart = 1.0e9;

bool make_input(const std::string &path, int format) {
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error) != QZ_SUCCESS) {
    qz_close(0, &ptr, &error);
    return false;
  }
  qzsys_hsmd s{};
  std::memcpy(s.scsid, "DXTA", 4);
  s.kind = QZ_DATA_START;
  s.transid = 6;
  s.datuhr = kStart;
  std::memcpy(s.mksysint, "START", 5);
  bool ok = qz_write_ping(0, ptr, &s, &error) == QZ_SUCCESS;
  for (int p = 0; ok && (p % 256 != 0 || qz::bench::file_bytes(path) < kBytes); p++) {
    if (p % 10 == 0) {
      s.kind = QZ_DATA_NAV;
      s.transid = 2;
      s.reftime = p * 0.5;
      s.year = 2001;
      s.millisec = std::fmod(p * 0.5, 60.0);
      s.lat = 36.7 + p * 1e-6;
      s.lon = -122.0 + p * 1e-6;
      ok = qz_write_ping(0, ptr, &s, &error) == QZ_SUCCESS;
    }
    s.kind = QZ_DATA_DATA;
    s.transid = 1;
    s.reftime = p * 0.5 + 0.1;
    s.ckeel = 1490.0;
    s.cmean = 1500.0;
    s.Port = p % 2 == 0 ? -1 : 1;
    s.skals = 0;
    for (int k = 0; k < QZSYS_HSMD_BEAMS; k++) {
      s.spfb[k] = 20000 + 300 * k + (p * 7 + k * 13) % 100;
      s.depth[k] = 1.0;  // good beams: the writer keeps the travel times' sign
    }
    s.ss_range = 800.0;
    for (int m = 0; m < QZSYS_HSMD_PIXELS; m++) s.ampl[m] = static_cast<unsigned char>((m * 31 + p) % 256);
    s.heading_tx = 45.0;
    ok = ok && qz_write_ping(0, ptr, &s, &error) == QZ_SUCCESS;
  }
  return qz_close(0, &ptr, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  int status = 0;
  for (const int format : {QZF_HSMDARAW, QZF_HSMDVRIH}) {
    const std::string name = std::to_string(format);
    const std::string path = dir.file("synthetic.mb" + name);
    if (!dir.ok() || !make_input(path, format)) {
      status |= qz::bench::fail(name, "could not write the synthetic input");
      continue;
    }
    status |= qz::bench::report(name, path, [&] { return qz::bench::read_get_all(path, format); });
    std::remove(path.c_str());  // one input in the scratch folder at a time
  }
  return status;
}
