// Read speed of format 251 through qz_get_all against a plain read().
//
// The input is soundings records of 2000 soundings with a navigation record
// between them, written through the format's own writer, up to about 200 MB.
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/lidar/qzsys_stereopair.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace {

// The soundings are filled once in the writer's own record, and the same record is then written
// over and over as alternating navigation and data, with only its kind and time changing. The
// finished file is handed to the shared helper for timing.
constexpr int kSoundings = 2000;

bool make_input(const std::string &out) {
  void *writer = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_write_init(0, out.c_str(), QZF_PHOTGRAM, &writer, &nb, &na, &ns, &error)) return false;
  auto &s = *static_cast<qzsys_stereopair *>(static_cast<qz_io_descriptor *>(writer)->own_store);
  // Space must be reserved before the soundings are filled. On failure the count becomes 0, so the
  // fill loop and the write loop are both skipped and only the close remains.
  bool ok = qzsys_stereopair_reserve(0, &s, kSoundings, &error) == QZ_SUCCESS;
  s.num_soundings = ok ? kSoundings : 0;
  for (int i = 0; i < s.num_soundings; i++) {
    s.soundings[i].acrosstrack = -5.0 + 0.005 * i;
    s.soundings[i].alongtrack = 0.001 * i;
    s.soundings[i].depth = 3.0 + 0.0001 * i;
  }
  s.longitude = -70.5, s.latitude = 41.25, s.sensordepth = 30.0, s.speed = 1.0f;
  for (int r = 0; ok && qz::bench::file_bytes(out) < qz::bench::kTargetBytes; r++) {
    for (int k = 0; k < 64 && ok; k++) {
      // Batch and position form one running index, so time rises by 0.5 across batch borders too:
      // r = 1, k = 2 is index 66, or 33 seconds after the start. A navigation record and the
      // soundings after it share the same time.
      s.time_d = 1.71e9 + (r * 64 + k) * 0.5;
      s.kind = QZ_DATA_NAV;
      ok = qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
      s.kind = QZ_DATA_DATA;
      ok = ok && qz_write_ping(0, writer, &s, &error) == QZ_SUCCESS;
    }
  }
  return qz_close(0, &writer, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.pg");
  if (!dir.ok() || !make_input(path)) return qz::bench::fail("251", "could not write the input");
  return qz::bench::report("251", path, [&] { return qz::bench::read_get_all(path, QZF_PHOTGRAM); });
}
