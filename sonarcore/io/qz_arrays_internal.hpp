// Ping-array helpers shared by the opening and binned reading functions.
#ifndef SONARCORE_IO_QZ_ARRAYS_INTERNAL_HPP
#define SONARCORE_IO_QZ_ARRAYS_INTERNAL_HPP

#include <cstddef>

#include "sonarcore/qz_io.h"

namespace qz {

// Makes those of the nineteen ping arrays not made yet at the allocated
// counts, every beam flag 1 (null beam), every other element 0. An open file
// has none: the binned reads make them on their first call. Stops at the
// first failure (error set); what was made stays and is released at close.
bool make_ping_arrays(int verbose, qz_io_descriptor *d, int *error);

}  // namespace qz

#endif
