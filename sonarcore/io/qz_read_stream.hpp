// A larger stdio buffer for a file a driver reads (or writes) through the
// descriptor's stream in records of tens of bytes to many kilobytes: the
// standard 4 KB buffer makes a system call (and, after a seek, a refill)
// every few kilobytes. The descriptor owns the block (stream_buffer), which goes when
// the file is closed.
#ifndef SONARCORE_IO_QZ_READ_STREAM_HPP
#define SONARCORE_IO_QZ_READ_STREAM_HPP

#include <cstddef>
#include <cstdio>

#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz {

inline constexpr std::size_t kReadStreamBuffer = 256 * 1024;

namespace detail {

// Without the block the stream keeps its standard buffering.
inline void give_stream_buffer(int verbose, qz_io_descriptor *d) {
  int e = QZ_ERROR_NONE;
  if (QZ_MALLOCD(verbose, kReadStreamBuffer, &d->stream_buffer, &e) == QZ_SUCCESS &&
      setvbuf(d->qzfp, static_cast<char *>(d->stream_buffer), _IOFBF, kReadStreamBuffer) != 0)
    QZ_FREED(verbose, &d->stream_buffer, &e);
}

}  // namespace detail

// Settled once per file (`sized` is the driver's flag), before the stream's
// first read, and only where no buffer size was configured.
inline void size_read_stream(int verbose, qz_io_descriptor *d, int &sized) {
  if (sized != 0) return;
  sized = 1;
  if (d->qzfp == nullptr || d->file_mode != 0 || d->stream_buffer != nullptr || d->file_bytes_read != 0) return;
  detail::give_stream_buffer(verbose, d);
}

// The same for a file a driver writes through the stream in records of a
// few kilobytes, which the standard buffer hands to the system 4 KB at a
// time: settled before the driver's first write.
inline void size_write_stream(int verbose, qz_io_descriptor *d, int &sized) {
  if (sized != 0) return;
  sized = 1;
  if (d->qzfp == nullptr || d->file_mode == 0 || d->stream_buffer != nullptr) return;
  detail::give_stream_buffer(verbose, d);
}

}  // namespace qz

#endif
