// Test helpers of the SeaBeam 2100 formats: read every record of a file into
// store copies, write stores to a file, and fixed-column text lines of
// format 41 built from their columns.
#ifndef SONARCORE_FORMATS_SEABEAM_TESTS_SUPPORT_SB2100_FILES_HPP
#define SONARCORE_FORMATS_SEABEAM_TESTS_SUPPORT_SB2100_FILES_HPP

#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/seabeam/qzsys_sb2100.h"
#include "sonarcore/formats/seabeam/tests/support/sb_files.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::sb2100test {

// The store is held by pointer so that copying an entry into the vector does not copy the whole
// store. It is null in the entry made for a file that failed to open, so check status first.
struct Read {
  int status = 0;
  int kind = 0;
  int error = 0;
  std::shared_ptr<qzsys_sb2100> store;
};

// Reads until a fatal error (at most `limit` calls); the last entry is the
// read that ended it.
inline std::vector<Read> read_records(int format, const std::string &path, int limit = 100) {
  std::vector<Read> out;
  int error = 0;
  void *handle = qz::sbtest::open_read(format, path, &error);
  if (handle == nullptr) {
    out.push_back({QZ_FAILURE, 0, error, nullptr});
    return out;
  }
  // The store belongs to the descriptor and is filled anew by each read, which is why every entry
  // takes a copy. It must not be used after qz_close.
  auto *store = static_cast<qzsys_sb2100 *>(static_cast<qz_io_descriptor *>(handle)->own_store);
  for (int i = 0; i < limit; i++) {
    Read r;
    r.status = qz_read_ping(0, handle, store, &r.kind, &r.error);
    r.store = std::make_shared<qzsys_sb2100>(*store);
    out.push_back(r);
    // A failure with an error of zero or below is not fatal: the entry is kept and reading goes
    // on, up to `limit` calls.
    if (r.status != QZ_SUCCESS && r.error > 0) break;
  }
  qz_close(0, &handle, &error);
  return out;
}

struct WriteResult {
  std::vector<int> status;
  std::vector<int> error;
  int close_status = 0;
};

inline WriteResult write_stores(int format, const std::string &path, std::vector<qzsys_sb2100 *> stores) {
  WriteResult w;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *handle = nullptr;
  // When the file cannot be opened both vectors stay empty and close_status stays 0, so a test has
  // to check the vector sizes to notice it.
  if (qz_write_init(0, path.c_str(), format, &handle, &beams, &amps, &pixels, &error) != QZ_SUCCESS) return w;
  for (qzsys_sb2100 *s : stores) {
    error = 0;
    w.status.push_back(qz_write_ping(0, handle, s, &error));
    w.error.push_back(error);
  }
  w.close_status = qz_close(0, &handle, &error);
  return w;
}

// A survey store as the binary reader leaves it, with `nbeams` good beams.
inline std::unique_ptr<qzsys_sb2100> survey_store(int nbeams = 3, int npixels = 0) {
  auto s = std::make_unique<qzsys_sb2100>();
  s->kind = QZ_DATA_DATA;
  s->year = 1998;
  s->jday = 123;
  s->hour = 4;
  s->minute = 5;
  s->sec = 6;
  s->msec = 789;
  s->latitude = 32.5;
  s->longitude = -117.25;
  s->heading = 45.0f;
  s->speed = 12.5f;
  s->ssv = 1500.0f;
  s->frequency = 'L';
  s->depth_gate_mode = 'A';
  s->ping_gain = 30;
  s->ping_pulse_width = 5;
  s->ssv_source = 'V';
  s->svp_correction = 'T';
  s->pixel_algorithm = 'L';
  s->pixel_size = 1.5f;
  s->nbeams = nbeams;
  s->npixels = npixels;
  // Every beam slot first gets the marks of an unused beam; the loop below then overwrites the
  // first `nbeams`. Slots past the count thus differ from good beams in both quality and src.
  for (qzsys_sb2100_beam &b : s->beams) {
    b.quality = '0';
    b.src = 'W';
  }
  // With the default of 3 beams the depths are 100, 101 and 102, xtrack is -50, -40 and -30, and
  // the angles are -30, -20 and -10. `nbeams` must not exceed the store's beam array.
  for (int i = 0; i < nbeams; i++) {
    qzsys_sb2100_beam &b = s->beams[i];
    b.depth = 100.0f + i;
    b.xtrack = -50.0f + 10 * i;
    b.ltrack = 1.0f;
    b.tt = 0.25f;
    b.angle = -30.0f + 10 * i;
    b.angfor = 1.0f;
    b.amp = 40;
    b.sig2noise = 12;
    b.echo = 34;
    b.quality = ' ';
    b.src = 'B';
  }
  for (int j = 0; j < npixels; j++) {
    s->pixels[j].amplitude = static_cast<float>(100 + j);
    s->pixels[j].alongtrack = 0.5f;
  }
  s->range_scale = ' ';
  s->spare_dr[0] = s->spare_dr[1] = ' ';
  s->num_algorithms = 1;
  for (char &c : s->algorithm_order) c = ' ';
  s->ss_data_length = 8000;
  s->pixel_size_scale = 'D';
  s->spare_ss = ' ';
  return s;
}

}  // namespace qz::sb2100test

#endif
