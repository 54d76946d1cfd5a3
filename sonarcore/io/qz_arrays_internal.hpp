// Ping-array helpers shared by the opening functions.
#ifndef SONARCORE_IO_QZ_ARRAYS_INTERNAL_HPP
#define SONARCORE_IO_QZ_ARRAYS_INTERNAL_HPP

#include "sonarcore/qz_io.h"

namespace qz {

// Allocates the nineteen ping arrays at the allocated counts, in open order;
// stops at the first failure (error set).
bool alloc_ioarrays(int verbose, qz_io_descriptor *d, int *error);

// Every beam flag 1 (null beam), every other element 0.
void reset_ioarrays(qz_io_descriptor *d);

}  // namespace qz

#endif
