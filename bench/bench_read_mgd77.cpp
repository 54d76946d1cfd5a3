// Read speed of the MGD77 formats 161, 173 and 174 through qz_get_all
// against a plain read().
//
// Each input is about 100 MB of data records written by the format's own
// writer: one survey's soundings about a minute apart with depth,
// magnetics and gravity, behind one header sequence (161, 173) or the
// column-name line (174).
#include <cstring>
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

// Measures how fast the library reads back three generated files, one per format. make_input fills
// a single record over and over and sends it through the format's writer; main then passes each
// finished file to report with a lambda that reads it through. make_input closes the writer before
// it returns, so reading starts on a complete file.
constexpr std::size_t kInputBytes = 100u * 1000u * 1000u;

bool make_input(int format, const std::string &path) {
  void *out = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (qz_write_init(0, path.c_str(), format, &out, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  // The record is the store held by the writer's descriptor, so nothing is allocated or freed
  // here, and s must not be used after qz_close.
  auto &s = *static_cast<qzsys_singlebeam *>(static_cast<qz_io_descriptor *>(out)->own_store);
  if (format == QZF_MGD77TAB) {
    s.kind = QZ_DATA_HEADER;
    std::strcpy(s.comment, "SURVEY_ID\tTIMEZONE\tDATE\tTIME\tLAT\tLON\tPOS_TYPE\tNAV_QUALCO\tBAT_TTIME\tCORR_DEPTH");
    qz_write_ping(0, out, &s, &error);
  } else {
    s.kind = QZ_DATA_HEADER;
    for (int k = 0; k < 16; k++) {
      std::strcpy(s.comment, k == 0 ? "4BENCH001 underway geophysics" : "header record");
      qz_write_ping(0, out, &s, &error);
    }
  }
  // Approximate bytes per record, used to fix the record count up front: 100,000,000 / 120 gives
  // 833,333 records for format 161, and / 150 gives 666,666 for format 174.
  const std::size_t line = format == QZF_MGD77TAB ? 150 : format == QZF_MGD77TXT ? 122 : 120;
  const long records = static_cast<long>(kInputBytes / line);
  bool ok = true;
  for (long k = 0; ok && k < records; k++) {
    s.kind = QZ_DATA_DATA;
    std::memcpy(s.survey_id, "BENCH001", 8);
    s.time_d = 1577836800.0 + 60.0 * k;
    // Derives the calendar fields from time_d so that both forms of the time agree.
    qz_get_date(0, s.time_d, s.time_i);
    s.latitude = 30.0 + 0.0001 * (k % 10000);
    s.longitude = -120.0 - 0.0001 * (k % 10000);
    s.pos_type = 1;
    s.nav_qualco = 1;
    s.flag = 0;
    s.tt = 2.5 + 0.0001 * (k % 100);
    s.bath = 1875.0 + 0.1 * (k % 1000);
    s.bat_cpco = 1;
    s.bat_typco = 1;
    s.mag_tot = 45000.0 + 0.1 * (k % 500);
    s.mag_res = -120.0 + 0.1 * (k % 300);
    s.mag_ressen = 1;
    s.gra_obs = 979500.0 + 0.1 * (k % 800);
    s.eotvos = 12.3;
    s.freeair = -4.5;
    s.seismic_line = 7;
    s.seismic_shot = static_cast<int>(k % 100000);
    ok = qz_write_ping(0, out, &s, &error) == QZ_SUCCESS;
  }
  // The close stands first so that it also runs after a failed write.
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  struct Case {
    int format;
    const char *name, *file;
  } cases[] = {
      {QZF_MGD77DAT, "161", "large.mgd77"}, {QZF_MGD77TXT, "173", "large.a77"}, {QZF_MGD77TAB, "174", "large.m77t"}};
  int status = 0;
  for (const Case &c : cases) {
    const std::string path = dir.file(c.file);
    if (!dir.ok() || !make_input(c.format, path)) return qz::bench::fail(c.name, "could not write the input");
    const int s = qz::bench::report(c.name, path, [&] { return qz::bench::read_get_all(path, c.format); });
    // Keeps the first nonzero result while later formats still run; an input that can't be written
    // ends the program at once.
    if (status == 0) status = s;
  }
  return status;
}
