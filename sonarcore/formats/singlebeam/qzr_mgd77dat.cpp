// Format 161: MGD77 records of exactly 120 bytes packed one after another;
// up to two line-end characters in front of a record are skipped.
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/singlebeam/mgd77_record.hpp"
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/formats/singlebeam/singlebeam_text.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

namespace m = qz::mgd77;
constexpr size_t kComment = m::kRecord;  // text of a header or comment record

bool line_end(char c) {
  return c == '\r' || c == '\n';
}

int read_record(qz_io_descriptor &d, m::Record &r, int *error) {
  m::clear(r);
  d.file_record_pos = d.file_bytes_read;
  char rec[m::kRecord];
  if (d.qzfp == nullptr || std::fread(rec, 1, m::kRecord, d.qzfp) != m::kRecord) {
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  size_t consumed = m::kRecord;
  const size_t n = (line_end(rec[0]) ? 1 : 0) + (line_end(rec[1]) ? 1 : 0);
  if (n > 0) {
    std::memmove(rec, rec + n, m::kRecord - n);
    if (std::fread(rec + m::kRecord - n, 1, n, d.qzfp) != n) {
      *error = QZ_ERROR_READ_EOF;
      return QZ_FAILURE;
    }
    consumed += n;
  }
  d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + static_cast<unsigned>(consumed));
  r.kind = m::classify(d, rec[0]);
  if (r.kind == QZ_DATA_HEADER) {
    std::memcpy(r.comment, rec, m::kRecord);
  } else if (r.kind == QZ_DATA_COMMENT) {
    std::memcpy(r.comment, rec + 1, m::kRecord - 1);
  } else if (r.kind == QZ_DATA_DATA) {
    m::decode(rec, r);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_record(qz_io_descriptor &d, const m::Record &r, int *error) {
  char rec[m::kRecord];
  std::memset(rec, ' ', sizeof rec);
  if (r.kind == QZ_DATA_DATA) {
    m::encode(r, rec);
  } else if (r.kind == QZ_DATA_COMMENT) {
    rec[0] = '#';
    std::memcpy(rec + 1, r.comment, strnlen(r.comment, m::kRecord - 1));
  } else if (r.kind == QZ_DATA_HEADER) {
    std::memcpy(rec, r.comment, strnlen(r.comment, m::kRecord));
  } else {
    // No encoding for other kinds: 120 zero bytes would read back as a record.
    *error = QZ_ERROR_NONE;
    return QZ_SUCCESS;
  }
  if (!qz::singlebeam::write_text(d, rec, sizeof rec, error)) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

int qzr_alm_mgd77dat(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_mgd77dat";
  qz::trace::called(verbose, kName);
  const int status = m::alloc_work(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_mgd77dat(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_mgd77dat";
  qz::trace::called(verbose, kName);
  const int status = m::free_work(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_mgd77dat(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_mgd77dat";
  qz::trace::called(verbose, kName);
  const int status =
      m::read_slot(*static_cast<qz_io_descriptor *>(sonarcore_ptr), store_ptr, read_record, kComment, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_mgd77dat(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_mgd77dat";
  qz::trace::called(verbose, kName);
  const int status =
      m::write_slot(*static_cast<qz_io_descriptor *>(sonarcore_ptr), store_ptr, write_record, kComment, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
