// Format 173: MGD77 records as 122-byte text lines ended by CR LF.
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
constexpr size_t kComment = QZSYS_SINGLEBEAM_COMMENT_LENGTH;  // text of a header or comment line
constexpr size_t kLine = m::kRecord + 2;                       // a data line with its CR LF

// The line without its line end, terminated, into the record's comment.
void text_of(const char *line, size_t n, m::Record &r) {
  size_t len = n;
  if (len > 0 && line[len - 1] == '\n') len--;
  if (len > 0 && line[len - 1] == '\r') len--;
  std::memcpy(r.comment, line, len);
  r.comment[len] = '\0';
  r.comment_used = len + 1;
}

int read_record(qz_io_descriptor &d, m::Record &r, int *error) {
  char spill[qz::singlebeam::kLimitLong + 1];
  const char *line = nullptr;
  size_t n = 0;
  size_t whole = 0;  // the line's length with what follows a NUL in it
  // The usual line, a record and CR LF whole in the stream's buffer, is
  // taken as read_line would take it, without its searches.
  const char *p = nullptr;
  size_t avail = 0;
  if (d.qzfp != nullptr && qz::text::buffered(d.qzfp, p, avail) && avail >= kLine && p[m::kRecord] == '\r' &&
      p[m::kRecord + 1] == '\n' && m::free_of(p, '\n', '\r') && std::memchr(p, '\0', m::kRecord) == nullptr) {
    qz::text::consume(d.qzfp, kLine);
    d.file_record_pos = d.file_bytes_read;
    d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + static_cast<unsigned>(kLine));
    line = p;
    n = whole = kLine;
  } else if (!qz::singlebeam::read_line(d, spill, sizeof spill, &line, &n, error, &whole)) {
    m::clear(r);
    return QZ_FAILURE;
  }
  const int kind = m::classify(d, line[0]);
  // The survey identifier's eight columns are copied as they are: zero bytes
  // there (as the writer pads a shorter one) end no line; one after them does.
  if (kind == QZ_DATA_DATA && n < m::kIdEnd && whole > m::kIdEnd) {
    const void *nul = std::memchr(line + m::kIdEnd, '\0', whole - m::kIdEnd);
    n = nul != nullptr ? static_cast<size_t>(static_cast<const char *>(nul) - line) : whole;
  }
  if (kind == QZ_DATA_DATA && n >= m::kRecord) {
    m::decode(line, r);
  } else if (kind == QZ_DATA_DATA) {
    // Columns past the end of a short line read as blank.
    char rec[m::kRecord];
    std::memset(rec, ' ', sizeof rec);
    std::memcpy(rec, line, n);
    m::decode(rec, r);
  } else {
    m::clear(r);
    r.kind = kind;
    if (kind == QZ_DATA_HEADER)
      text_of(line, n, r);
    else if (kind == QZ_DATA_COMMENT)
      text_of(line + 1, n - 1, r);
  }
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

int write_record(qz_io_descriptor &d, const m::Record &r, int *error) {
  char line[QZSYS_SINGLEBEAM_COMMENT_LENGTH + 4];
  size_t n = 0;
  if (r.kind == QZ_DATA_DATA) {
    m::encode(r, line);
    line[m::kRecord] = '\r';
    line[m::kRecord + 1] = '\n';
    n = m::kRecord + 2;
  } else if (r.kind == QZ_DATA_COMMENT || r.kind == QZ_DATA_HEADER) {
    constexpr size_t kLimit = QZSYS_SINGLEBEAM_COMMENT_LENGTH - 1;
    const size_t len = r.kind == QZ_DATA_COMMENT ? qz::singlebeam::comment_length(r.comment, kLimit)
                                                 : strnlen(r.comment, kLimit);
    if (r.kind == QZ_DATA_COMMENT) line[n++] = '#';
    std::memcpy(line + n, r.comment, len);
    n += len;
    line[n++] = '\r';
    line[n++] = '\n';
  }
  if (!qz::singlebeam::write_text(d, line, n, error)) return QZ_FAILURE;
  *error = QZ_ERROR_NONE;
  return QZ_SUCCESS;
}

}  // namespace

extern "C" {

int qzr_alm_mgd77txt(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_mgd77txt";
  qz::trace::called(verbose, kName);
  const int status = m::alloc_work(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_mgd77txt(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_mgd77txt";
  qz::trace::called(verbose, kName);
  const int status = m::free_work(verbose, *static_cast<qz_io_descriptor *>(sonarcore_ptr), error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_mgd77txt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_mgd77txt";
  qz::trace::called(verbose, kName);
  const int status =
      m::read_slot(*static_cast<qz_io_descriptor *>(sonarcore_ptr), store_ptr, read_record, kComment, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_mgd77txt(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_mgd77txt";
  qz::trace::called(verbose, kName);
  const int status =
      m::write_slot(*static_cast<qz_io_descriptor *>(sonarcore_ptr), store_ptr, write_record, kComment, error);
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
