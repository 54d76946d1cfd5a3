// Test helpers of the Sea Beam family: read every record of a file into
// store copies, and write stores to a file, through the C interface.
#ifndef SONARCORE_FORMATS_SEABEAM_TESTS_SUPPORT_SB_FILES_HPP
#define SONARCORE_FORMATS_SEABEAM_TESTS_SUPPORT_SB_FILES_HPP

#include <string>
#include <vector>

#include "sonarcore/formats/seabeam/qzsys_sb.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::sbtest {

struct Read {
  int status = 0;
  int kind = 0;
  int error = 0;
  int record_pos = 0;  // the descriptor's record start after the call
  qzsys_sb store{};
};

inline void *open_read(int format, const std::string &path, int *error) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime_i[7] = {1930, 1, 1, 0, 0, 0, 0};
  const int etime_i[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0.0, etime_d = 0.0;
  int beams = 0, amps = 0, pixels = 0;
  void *handle = nullptr;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime_i, etime_i, 0.0, 1.0e9, &handle, &btime_d, &etime_d,
                   &beams, &amps, &pixels, error) != QZ_SUCCESS)
    return nullptr;
  return handle;
}

// Reads until end of data (at most `limit` calls); the last entry is the
// failing read that ended it.
inline std::vector<Read> read_records(int format, const std::string &path, int limit = 1000) {
  std::vector<Read> out;
  int error = 0;
  void *handle = open_read(format, path, &error);
  if (handle == nullptr) {
    out.push_back({QZ_FAILURE, 0, error, 0, {}});
    return out;
  }
  auto *store = static_cast<qzsys_sb *>(static_cast<qz_io_descriptor *>(handle)->own_store);
  for (int i = 0; i < limit; i++) {
    Read r;
    r.status = qz_read_ping(0, handle, store, &r.kind, &r.error);
    r.store = *store;
    r.record_pos = static_cast<qz_io_descriptor *>(handle)->file_record_pos;
    out.push_back(r);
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

inline WriteResult write_stores(int format, const std::string &path, std::vector<qzsys_sb> stores) {
  WriteResult w;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  void *handle = nullptr;
  if (qz_write_init(0, path.c_str(), format, &handle, &beams, &amps, &pixels, &error) != QZ_SUCCESS) return w;
  for (qzsys_sb &s : stores) {
    error = 0;
    w.status.push_back(qz_write_ping(0, handle, &s, &error));
    w.error.push_back(error);
  }
  w.close_status = qz_close(0, &handle, &error);
  return w;
}

}  // namespace qz::sbtest

#endif
