// Beam geometry and beam flags of a Kongsberg third-generation ping from
// its installation parameters and detection bytes, shared by the steps that
// work out beam angles and flags again.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZSYS_SIMRAD3_BEAMS_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZSYS_SIMRAD3_BEAMS_HPP

#include "sonarcore/qz_geometry.h"
#include "sonarcore/qzsys_simrad3.h"

namespace qz::simrad3 {

// Transmit and receive array alignment of a ping from head `serial`. Where
// the installation names no array for the head (a dual-head configuration
// and a serial number it does not list, or an unknown configuration) the
// alignment stays zero.
void array_alignment(const qzsys_simrad3 &s, int serial, qz_orientation &tx, qz_orientation &rx) noexcept;

// An array mounted facing aft is turned round: its heading loses 180
// degrees and roll, pitch and its steering angle change sign.
void unreverse(qz_orientation &align, double &steer) noexcept;

// The beam flag of beam i from the sonar's detection and cleaning bytes
// (model 30 also marks its raw detection byte invalid).
void flag_beam(int sonar, qzsys_simrad3_ping &p, int i) noexcept;

}  // namespace qz::simrad3

#endif
