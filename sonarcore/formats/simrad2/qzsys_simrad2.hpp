// Internal helpers of the simrad2 store shared by its module's files.
#ifndef SONARCORE_FORMATS_SIMRAD2_QZSYS_SIMRAD2_HPP
#define SONARCORE_FORMATS_SIMRAD2_QZSYS_SIMRAD2_HPP

#include "sonarcore/qzsys_simrad2.h"

namespace qz::simrad2 {

// Allocates and initialises a survey ping into `p` (null before); the
// allocator's status and error.
int make_ping(int verbose, qzsys_simrad2_ping *&p, int *error);

}  // namespace qz::simrad2

#endif
