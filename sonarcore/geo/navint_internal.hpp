// Release of the descriptor's interpolation lists, for closing, and the
// attitude and heading at many times at once, for a ping's beams.
#ifndef SONARCORE_GEO_NAVINT_INTERNAL_HPP
#define SONARCORE_GEO_NAVINT_INTERNAL_HPP

#include <span>

#include "sonarcore/qz_io.h"

namespace qz {

// Frees the columns of the five lists; each is empty and null after.
void release_interp_lists(qz_io_descriptor *d);

// The values qz_attint_interp and qz_hedint_interp give at each of the
// times, element i of each output for times[i], without their traces; an
// empty list gives zeros and false.
bool attitude_at(qz_io_descriptor *d, std::span<const double> times, double *heave, double *roll, double *pitch);
bool heading_at(qz_io_descriptor *d, std::span<const double> times, double *heading);

}  // namespace qz

#endif
