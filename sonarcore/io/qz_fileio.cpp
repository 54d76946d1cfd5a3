// The buffered single-file stream of the datagram formats, and reading from
// an input source supplied by the caller.
#include "io/qz_trace.hpp"
#include <cstdio>
#include <cstring>

#include "sonarcore/qz_defaults.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/io/qz_guard.hpp"

namespace {

constexpr const char *kSource = "qz_fileio";

}  // namespace

extern "C" {

int qz_fileio_open(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *func = "qz_fileio_open";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  d->qzfp = fopen(d->file, d->file_mode == 0 ? "rb" : "wb");
  if (d->qzfp == nullptr) {
    *error = QZ_ERROR_OPEN_FAIL;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  int kilobytes = 0;
  qz_fileiobuffer(verbose, &kilobytes);
  if (kilobytes > 0 && kilobytes <= (1 << 20)) {
    const size_t size = static_cast<size_t>(kilobytes) * 1024 + 8;
    int e = QZ_ERROR_NONE;
    // Without the block the stream keeps its standard buffering.
    if (qz_mallocd(verbose, kSource, __LINE__, size, &d->stream_buffer, &e) == QZ_SUCCESS &&
        setvbuf(d->qzfp, static_cast<char *>(d->stream_buffer), _IOFBF, size) != 0) {
      qz_freed(verbose, kSource, __LINE__, &d->stream_buffer, &e);
    }
  }
  return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
}
QZ_ENTRY_CATCH(error)

int qz_fileio_close(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *func = "qz_fileio_close";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  int status = QZ_SUCCESS;
  if (d->qzfp != nullptr) {
    // fclose flushes what is still buffered; losing it is a failure.
    if (fclose(d->qzfp) != 0) {
      status = QZ_FAILURE;
      *error = QZ_ERROR_WRITE_FAIL;
    }
    d->qzfp = nullptr;
  }
  // The stream buffer may only go once the stream no longer uses it.
  if (d->stream_buffer != nullptr) {
    int e = QZ_ERROR_NONE;
    qz_freed(verbose, kSource, __LINE__, &d->stream_buffer, &e);
    d->stream_buffer = nullptr;
  }
  return qz::trace::done(verbose, func, status, *error);
}
QZ_ENTRY_CATCH(error)

int qz_fileio_get(int verbose, void *sonarcore_ptr, char *buffer, size_t *size, int *error) try {
  constexpr const char *func = "qz_fileio_get";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  if (d->qzfp != nullptr) {
    const size_t wanted = *size;
    const size_t got = wanted > 0 ? fread(buffer, 1, wanted, d->qzfp) : 0;
    if (got < wanted) {
      *size = got;
      *error = QZ_ERROR_READ_EOF;
      return qz::trace::done(verbose, func, QZ_FAILURE, *error);
    }
    *error = QZ_ERROR_NONE;
    return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
  }
  if (d->input_source != nullptr && d->input_read != nullptr) {
    *error = QZ_ERROR_NONE;
    d->input_read(verbose, d, size, buffer, error);
    // The callback reports through error; a fatal one is a failed read.
    const int status = *error > QZ_ERROR_NONE ? QZ_FAILURE : QZ_SUCCESS;
    return qz::trace::done(verbose, func, status, *error);
  }
  fprintf(stderr, "qz_io file and socket pointers both NULL\n");
  *size = 0;
  *error = QZ_ERROR_READ_EOF;
  return qz::trace::done(verbose, func, QZ_FAILURE, *error);
}
QZ_ENTRY_CATCH(error)

int qz_fileio_put(int verbose, void *sonarcore_ptr, const char *buffer, size_t *size, int *error) try {
  constexpr const char *func = "qz_fileio_put";
  qz::trace::called_on(verbose, func, sonarcore_ptr);
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  if (d->qzfp == nullptr) {
    *size = 0;
    *error = QZ_ERROR_WRITE_FAIL;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  const size_t wanted = *size;
  const size_t put = wanted > 0 ? fwrite(buffer, 1, wanted, d->qzfp) : 0;
  if (put < wanted) {
    *size = put;
    *error = QZ_ERROR_WRITE_FAIL;
    return qz::trace::done(verbose, func, QZ_FAILURE, *error);
  }
  *error = QZ_ERROR_NONE;
  return qz::trace::done(verbose, func, QZ_SUCCESS, *error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
