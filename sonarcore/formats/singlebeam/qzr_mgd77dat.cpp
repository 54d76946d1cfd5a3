// Format 161: MGD77 records framed by line or packed as 120 bytes. A record
// ends at a line end or after 120 characters, whichever comes first; line
// ends in front of a record are skipped. So a file of 120-byte records with
// or without line ends reads as before, and a file whose header is 24 lines
// of 80 characters before its 120-character data lines reads line by line:
// a line of 80 characters is a header record, and is written back as one.
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/singlebeam/mgd77_record.hpp"
#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/formats/singlebeam/singlebeam_text.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace {

namespace m = qz::mgd77;
constexpr size_t kComment = m::kRecord;  // text of a header or comment record
constexpr size_t kHeaderLine = 80;       // header record of the 24-line header

bool line_end(int c) {
  return c == '\r' || c == '\n';
}

// The text or the values of a record of n characters at rec.
void take_record(qz_io_descriptor &d, const char *rec, size_t n, m::Record &r) {
  const int kind = n == kHeaderLine ? QZ_DATA_HEADER : m::classify(d, rec[0]);
  if (kind == QZ_DATA_DATA) {
    m::decode(rec, r);
    return;
  }
  m::clear(r);
  r.kind = kind;
  if (r.kind == QZ_DATA_HEADER) {
    std::memcpy(r.comment, rec, n);
    r.comment_used = n;
  } else if (r.kind == QZ_DATA_COMMENT) {
    std::memcpy(r.comment, rec + 1, n - 1);
    r.comment_used = n - 1;
  }
}

int read_record(qz_io_descriptor &d, m::Record &r, int *error) {
  d.file_record_pos = d.file_bytes_read;
  std::FILE *fp = d.qzfp;
  int c = EOF;
  size_t consumed = 0;
  // An editor's byte-order mark before the first record is no part of it.
  if (fp != nullptr && d.file_bytes_read == 0)
    d.file_bytes_read = static_cast<int>(qz::text::skip_stream_byte_order_mark(fp));
  // The usual record: whole in the stream's buffer, with no line end in it,
  // read where it stands instead of copied out a piece at a time.
  const char *p = nullptr;
  size_t avail = 0;
  if (fp != nullptr && qz::text::buffered(fp, p, avail)) {
    while (avail > 0 && line_end(*p)) {
      ++p;
      --avail;
      ++consumed;
    }
    if (avail >= m::kRecord && m::free_of(p, '\r', '\n')) {
      qz::text::consume(fp, consumed + m::kRecord);
      consumed += m::kRecord;
      d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + static_cast<unsigned>(consumed));
      take_record(d, p, m::kRecord, r);
      *error = QZ_ERROR_NONE;
      return QZ_SUCCESS;
    }
    qz::text::consume(fp, consumed);
  }
  m::clear(r);
  if (fp != nullptr) {
    do {
      c = getc_unlocked(fp);
      ++consumed;
    } while (line_end(c));
  }
  if (c == EOF) {
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  // Blank columns past the end of a short line.
  char rec[m::kRecord];
  std::memset(rec, ' ', sizeof rec);
  rec[0] = static_cast<char>(c);
  bool ended = false;
  const size_t n = 1 + qz::text::line_chars(fp, rec + 1, m::kRecord - 1, &ended, &consumed);
  d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + static_cast<unsigned>(consumed));
  // A record cut short by the end of the file is not returned.
  if (n < m::kRecord && !ended) {
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  take_record(d, rec, n, r);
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
    std::memcpy(rec + 1, r.comment, qz::singlebeam::comment_length(r.comment, m::kRecord - 1));
  } else if (r.kind == QZ_DATA_HEADER) {
    const size_t len = strnlen(r.comment, m::kRecord);
    std::memcpy(rec, r.comment, len);
    // A header line of 80 characters stays a line: padded to 120 it would
    // be read back by its first character once 16 headers have passed.
    if (len == kHeaderLine) {
      rec[len] = '\r';
      rec[len + 1] = '\n';
      if (!qz::singlebeam::write_text(d, rec, len + 2, error)) return QZ_FAILURE;
      *error = QZ_ERROR_NONE;
      return QZ_SUCCESS;
    }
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
