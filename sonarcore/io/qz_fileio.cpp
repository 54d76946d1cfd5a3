// The buffered single-file stream of the datagram formats, and reading from
// an input source supplied by the caller.
#include "io/qz_trace.hpp"
#include <unistd.h>

#include <cerrno>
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

// Reads of at least this many bytes past what the stream holds buffered go
// from the file straight to the caller: through the stream buffer every
// byte would be copied twice, and the read windows of the binary formats
// ask for less than the buffer at a time, so the C library never skips it.
constexpr size_t kDirectRead = 32 * 1024;

// Reads `wanted` bytes into buffer; the count read, short only at the end
// of the file or on an error, which the stream's flags then show as fread
// leaves them.
size_t read_stream(FILE *fp, char *buffer, size_t wanted) {
#if defined(__GLIBC__)
  // The direct way needs a stream only read from, without pushed-back
  // characters or a seen end (which fread keeps to), whose buffered bytes
  // are all taken first: the file's own position is then the stream's.
  const size_t held =
      fp->_IO_read_ptr < fp->_IO_read_end ? static_cast<size_t>(fp->_IO_read_end - fp->_IO_read_ptr) : 0;
  if (wanted <= held) {
    // All of it buffered (most datagrams and headers): taken in place, as
    // fread itself takes it first, without its lock and calls. Pushed-back
    // bytes sit in the same window, so they come first here as there.
    std::memcpy(buffer, fp->_IO_read_ptr, wanted);
    fp->_IO_read_ptr += wanted;
    return wanted;
  }
  if (wanted < held + kDirectRead || fp->_IO_save_base != nullptr || fp->_IO_write_ptr != fp->_IO_write_base ||
      feof_unlocked(fp) != 0)
    return fread(buffer, 1, wanted, fp);
  size_t got = held > 0 ? fread(buffer, 1, held, fp) : 0;  // no refill: all of it is buffered
  const int fd = fileno(fp);
  while (wanted - got >= kDirectRead) {
    const ssize_t n = read(fd, buffer + got, wanted - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
    // As the C library's own read past its buffer: the buffer empty at its
    // start, the file offset it knows moved on.
    fp->_IO_read_base = fp->_IO_read_ptr = fp->_IO_read_end = fp->_IO_buf_base;
    fp->_IO_write_base = fp->_IO_write_ptr = fp->_IO_write_end = fp->_IO_buf_base;
    if (fp->_offset != -1) fp->_offset += n;
  }
  // A short tail, the end of the file or an error: fread finishes, setting
  // the stream's flags.
  if (got < wanted) got += fread(buffer + got, 1, wanted - got, fp);
  return got;
#else
  return fread(buffer, 1, wanted, fp);
#endif
}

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
    const size_t got = wanted > 0 ? read_stream(d->qzfp, buffer, wanted) : 0;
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
