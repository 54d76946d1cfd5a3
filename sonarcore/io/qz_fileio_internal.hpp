// The buffered single-file stream, for the readers that use it.
#ifndef SONARCORE_IO_QZ_FILEIO_INTERNAL_HPP
#define SONARCORE_IO_QZ_FILEIO_INTERNAL_HPP

#include <cstddef>

#include "sonarcore/qz_io.h"

namespace qz {

// Gives a stream opened for reading with no buffer size configured a
// buffer of `bytes` (the descriptor's stream_buffer, released at close), so
// that records of a few kilobytes cost no read call each. Only before the
// stream's first read; a failed allocation keeps the standard buffering.
void widen_read_buffer(int verbose, qz_io_descriptor *d, std::size_t bytes);

}  // namespace qz

#endif
