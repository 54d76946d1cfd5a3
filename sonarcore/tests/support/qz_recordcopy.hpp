// Record-copy test tool: copies an open input file to an open output file
// record by record through the read_ping and write_ping slots, handing the
// input descriptor's own store to the output's writer, and optionally dumps
// each record's kind and values. Format tests use it for byte-identical
// round trips and for checking what a driver decodes:
//
//   std::vector<std::string> dump;
//   auto r = qz::test::copy_file(QZF_QZVRTAIH, in_path, out_path, &dump);  // opens and closes both
//   auto r = qz::test::copy_records(in_ptr, out_ptr, &dump);              // on descriptors already open
//   EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
//   EXPECT_EQ(qz::test::read_file(in_path), qz::test::read_file(out_path));
//
// Header-only, so the format folders' tests can use it too.
#ifndef SONARCORE_TESTS_SUPPORT_QZ_RECORDCOPY_HPP
#define SONARCORE_TESTS_SUPPORT_QZ_RECORDCOPY_HPP

#include <cstdio>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::test {

struct CopyResult {
  int records_read = 0;     // records read successfully
  int records_written = 0;  // records written successfully
  int skipped = 0;          // reads that failed with a non-fatal error
  int fatal_error = 0;      // the error that ended the copy (4 at end of data)
  int write_error = 0;      // first failing write's error, 0 if none
  int open_error = 0;       // error of opening either file, 0 if both opened
  int close_error = 0;      // error of closing the output (its flush), 0 if none
};

// One line describing the record in `store`: its kind and, for records with
// values, time, position, counts and every beam, amplitude and pixel.
inline std::string describe_record(int verbose, void *sonarcore_ptr, void *store, int kind) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  const auto size = [](int n) { return static_cast<size_t>(n > 0 ? n : 1); };
  std::vector<char> flag(size(d->beams_bath_max));
  std::vector<double> bath(size(d->beams_bath_max)), bx(size(d->beams_bath_max)), bl(size(d->beams_bath_max));
  std::vector<double> amp(size(d->beams_amp_max));
  std::vector<double> ss(size(d->pixels_ss_max)), sx(size(d->pixels_ss_max)), sl(size(d->pixels_ss_max));
  std::vector<char> comment(QZ_COMMENT_MAXLINE, '\0');
  int time_i[7] = {0}, xkind = 0, nbath = 0, namp = 0, nss = 0, error = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
  char buf[256];
  std::snprintf(buf, sizeof(buf), "kind %d", kind);
  std::string line = buf;
  const int status = qz_extract(verbose, sonarcore_ptr, store, &xkind, time_i, &time_d, &lon, &lat, &speed, &heading,
                                &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), bx.data(), bl.data(),
                                ss.data(), sx.data(), sl.data(), comment.data(), &error);
  if (status != QZ_SUCCESS) return line;
  if (xkind == QZ_DATA_COMMENT) return line + " comment \"" + comment.data() + "\"";
  std::snprintf(buf, sizeof(buf), " time %.6f lon %.9f lat %.9f speed %.4f heading %.4f beams %d amps %d pixels %d",
                time_d, lon, lat, speed, heading, nbath, namp, nss);
  line += buf;
  for (int i = 0; i < nbath && i < static_cast<int>(bath.size()); i++) {
    std::snprintf(buf, sizeof(buf), " b%d[%d %.4f %.4f %.4f]", i, static_cast<unsigned char>(flag[i]), bath[i], bx[i],
                  bl[i]);
    line += buf;
  }
  for (int i = 0; i < namp && i < static_cast<int>(amp.size()); i++) {
    std::snprintf(buf, sizeof(buf), " a%d[%.4f]", i, amp[i]);
    line += buf;
  }
  for (int i = 0; i < nss && i < static_cast<int>(ss.size()); i++) {
    std::snprintf(buf, sizeof(buf), " s%d[%.4f %.4f %.4f]", i, ss[i], sx[i], sl[i]);
    line += buf;
  }
  return line;
}

// Copies until a fatal read error (normally end of data) or a failed write.
// Records whose read fails with a non-fatal error are counted and skipped.
inline CopyResult copy_records(void *in_ptr, void *out_ptr, std::vector<std::string> *dump = nullptr, int verbose = 0) {
  CopyResult r;
  auto *in = static_cast<qz_io_descriptor *>(in_ptr);
  for (int guard = 0; guard < 10000000; guard++) {
    int kind = 0, error = 0;
    if (qz_read_ping(verbose, in_ptr, in->own_store, &kind, &error) != QZ_SUCCESS) {
      if (error >= 0) {  // a failure without a non-fatal code ends the copy too
        r.fatal_error = error;
        break;
      }
      r.skipped++;
      continue;
    }
    r.records_read++;
    if (dump != nullptr) dump->push_back(describe_record(verbose, in_ptr, in->own_store, kind));
    if (qz_write_ping(verbose, out_ptr, in->own_store, &error) != QZ_SUCCESS) {
      r.write_error = error;
      break;
    }
    r.records_written++;
  }
  return r;
}

// Opens `in_path` for reading and `out_path` for writing in `format`,
// copies every record and closes both: a format's whole round trip.
inline CopyResult copy_file(int format, const std::string &in_path, const std::string &out_path,
                            std::vector<std::string> *dump = nullptr, int verbose = 0) {
  CopyResult r;
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0, error = QZ_ERROR_NONE;
  void *in = nullptr, *out = nullptr;
  if (qz_read_init(verbose, in_path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &in, &btime_d,
                   &etime_d, &beams, &amps, &pixels, &error) != QZ_SUCCESS) {
    r.open_error = error;
    return r;
  }
  if (qz_write_init(verbose, out_path.c_str(), format, &out, &beams, &amps, &pixels, &error) != QZ_SUCCESS) {
    r.open_error = error;
    qz_close(verbose, &in, &error);
    return r;
  }
  const int open_error = r.open_error;
  r = copy_records(in, out, dump, verbose);
  r.open_error = open_error;
  if (qz_close(verbose, &out, &error) != QZ_SUCCESS) r.close_error = error;
  qz_close(verbose, &in, &error);
  return r;
}

}  // namespace qz::test

#endif
