// Release of the descriptor's interpolation lists, for closing.
#ifndef SONARCORE_GEO_NAVINT_INTERNAL_HPP
#define SONARCORE_GEO_NAVINT_INTERNAL_HPP

#include "sonarcore/qz_io.h"

namespace qz {

// Frees the columns of the five lists; each is empty and null after.
void release_interp_lists(qz_io_descriptor *d);

}  // namespace qz

#endif
