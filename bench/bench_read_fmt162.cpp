// Read speed of the text soundings formats 162 and 163 and the vehicle
// navigation log formats 165 and 170 through qz_get_all against a plain read().
//
// Each input is about 100 MB of lines written by the format's own writer:
// soundings along a survey line with a few flagged ones (162, 163), and a
// vehicle's fixes one second apart with pressure, attitude and flags (165, 170).
#include <string>

#include "bench_io.hpp"
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr std::size_t kInputBytes = 100u * 1000u * 1000u;

bool make_input(int format, const std::string &path) {
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &out, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  auto &s = *static_cast<qzsys_singlebeam *>(static_cast<qz_io_descriptor *>(out)->own_store);
  const bool soundings = format == QZF_ASCIIXYZ || format == QZF_ASCIIYXZ;
  const std::size_t line = soundings ? 35 : 110;
  const long records = static_cast<long>(kInputBytes / line);
  bool ok = true;
  for (long k = 0; ok && k < records; k++) {
    s.kind = QZ_DATA_DATA;
    s.longitude = -121.9 + 0.000013 * (k % 100000);
    s.latitude = 36.8 + 0.000007 * (k % 100000);
    if (soundings) {
      s.bath = 850.0 + 0.37 * (k % 2000);
      s.flag = k % 40 == 0 ? QZ_FLAG_NULL | QZ_FLAG_MANUAL : 0;
    } else {
      s.time_d = 1577836800.0 + k;
      qz_get_date(0, s.time_d, s.time_i);
      s.easting = 587000.0 + 0.5 * (k % 10000);
      s.northing = 4073000.0 + 0.5 * (k % 10000);
      s.sonardepth = 900.0 + 0.01 * (k % 5000);
      s.heading = 0.1 * (k % 3600);
      s.rov_altitude = 5.0 + 0.01 * (k % 300);
      s.pitch = 1.5;
      s.roll = -0.5;
      s.position_flag = s.pressure_flag = s.heading_flag = s.altitude_flag = s.attitude_flag = 1;
    }
    ok = qz_write_ping(0, out, &s, &error) == QZ_SUCCESS;
  }
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  struct Case {
    int format;
    const char *name, *file;
  } cases[] = {{QZF_ASCIIXYZ, "162", "large.xyz"},
               {QZF_ASCIIYXZ, "163", "large.yxz"},
               {QZF_TOVEXROV, "165", "large_rova.txt"},
               {QZF_TOVEROV2, "170", "large_rov2.txt"}};
  int status = 0;
  for (const Case &c : cases) {
    const std::string path = dir.file(c.file);
    if (!dir.ok() || !make_input(c.format, path)) return qz::bench::fail(c.name, "could not write the input");
    const int s = qz::bench::report(c.name, path, [&] { return qz::bench::read_get_all(path, c.format); });
    if (status == 0) status = s;
  }
  return status;
}
