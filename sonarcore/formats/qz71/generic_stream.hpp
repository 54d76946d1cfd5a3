// Plumbing shared by the format 71 and 72 drivers: the descriptor's own
// store, byte counts, the driver buffer kept in the descriptor, the check
// that a record's declared length can still be in the file, and tracing.
#ifndef SONARCORE_FORMATS_GENERIC_GENERIC_STREAM_HPP
#define SONARCORE_FORMATS_GENERIC_GENERIC_STREAM_HPP

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_vrtaih.h"
#include "sonarcore/io/qz_trace.hpp"

namespace qz::generic {

// The descriptor's byte counters are 32-bit; they wrap on files past 2 GB
// instead of overflowing.
inline void count_bytes(qz_io_descriptor &d, size_t n) noexcept {
  qz::count_on(d.file_bytes_read, static_cast<long long>(n));
}

inline size_t read_bytes(qz_io_descriptor &d, void *buffer, size_t n) noexcept {
  if (n == 0) return 0;
  if (d.qzfp == nullptr) return 0;
  const size_t got = std::fread(buffer, 1, n, d.qzfp);
  count_bytes(d, got);
  return got;
}

// The driver buffer is the descriptor's driver_buffer with its allocated
// length in driver_count. It only grows; a failed growth leaves no buffer.
inline int ensure_driver_buffer(int verbose, qz_io_descriptor &d, size_t size, int *error) {
  if (d.driver_buffer != nullptr && size <= static_cast<size_t>(d.driver_count)) return QZ_SUCCESS;
  if (size > INT32_MAX) {
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  if (QZ_REALLOCD(verbose, size, &d.driver_buffer, error) != QZ_SUCCESS) {
    int ignore = 0;
    if (d.driver_buffer != nullptr) QZ_FREED(verbose, &d.driver_buffer, &ignore);
    d.driver_count = 0;
    *error = QZ_ERROR_NO_MEMORY;
    return QZ_FAILURE;
  }
  d.driver_count = static_cast<int>(size);
  return QZ_SUCCESS;
}

inline void release_driver_buffer(int verbose, qz_io_descriptor &d) {
  int ignore = 0;
  if (d.driver_buffer != nullptr) QZ_FREED(verbose, &d.driver_buffer, &ignore);
  d.driver_count = 0;
}

// Small bodies are simply read (a short read ends the data); only a length
// large enough to matter for memory is checked against the file first.
inline constexpr int64_t kCheckedLength = 1 << 20;

// False when a regular file cannot hold `length` more bytes from here.
inline bool fits_in_file(const qz_io_descriptor &d, int64_t length) noexcept {
  if (length <= kCheckedLength || d.qzfp == nullptr) return true;
  struct stat st {};
  if (fstat(fileno(d.qzfp), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  const off_t pos = ftello(d.qzfp);
  if (pos < 0) return true;
  return length <= static_cast<int64_t>(st.st_size) - static_cast<int64_t>(pos);
}

// Writes one whole record; a short write is error 5.
inline int write_record(qz_io_descriptor &d, const void *buffer, size_t size, int *error) {
  d.file_record_pos = d.file_bytes_read;
  const size_t written = d.qzfp != nullptr ? std::fwrite(buffer, 1, size, d.qzfp) : 0;
  count_bytes(d, written);
  *error = written == size ? QZ_ERROR_NONE : QZ_ERROR_WRITE_FAIL;
  return written == size ? QZ_SUCCESS : QZ_FAILURE;
}

// The descriptor's own store; neither driver has a work area.
inline int make_own_store(int verbose, qz_io_descriptor &d, int *error) {
  d.work_area = nullptr;
  d.work_area_size = 0;
  return qzsys_vrtaih_alloc(verbose, &d, &d.own_store, error);
}

inline int release_own_store(int verbose, qz_io_descriptor &d, int *error) {
  release_driver_buffer(verbose, d);
  return qzsys_vrtaih_deall(verbose, &d, &d.own_store, error);
}

using qz::trace::finish;  // ends a traced driver call

}  // namespace qz::generic

#endif
