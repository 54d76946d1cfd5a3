// Beam geometry and beam flags of a Kongsberg third-generation ping from
// its installation parameters and detection bytes, shared by the steps that
// work out beam angles and flags again.
#ifndef SONARCORE_FORMATS_SIMRAD3_QZSYS_SIMRAD3_BEAMS_HPP
#define SONARCORE_FORMATS_SIMRAD3_QZSYS_SIMRAD3_BEAMS_HPP

#include "sonarcore/qz_geometry.h"
#include "sonarcore/qzsys_simrad3.h"

namespace qz::simrad3 {

// A new store. With lazy_slots the ping slots are left to be cleared on
// their first use through slot() (the reading driver's store: a file read
// to its end touches only the slots it fills); otherwise everything is
// cleared, as qzsys_simrad3_alloc gives it to programs.
int alloc_store(int verbose, void **store_ptr, bool lazy_slots, int *error);

// Clears the seabed image and sidescan of one ping slot, as
// qzsys_simrad3_zero_ss does for all four.
void zero_slot_sidescan(qzsys_simrad3_ping &p) noexcept;

// Ping slot i, cleared on its first use (see slots_ready).
qzsys_simrad3_ping &slot(qzsys_simrad3 &s, int i) noexcept;
// The slot of the current ping.
inline qzsys_simrad3_ping &current_slot(qzsys_simrad3 &s) noexcept {
  return slot(s, s.ping_index & 3);
}
// Whether slot i holds anything; a slot not yet used is empty.
inline bool slot_used(const qzsys_simrad3 &s, int i) noexcept {
  return (s.slots_ready >> (i & 3)) & 1u;
}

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
// The same for beams [0, n), in one call.
void flag_beams(int sonar, qzsys_simrad3_ping &p, int n) noexcept;

}  // namespace qz::simrad3

#endif
