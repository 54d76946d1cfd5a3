// Store helpers shared by the HYSWEEP system module and the format 201
// driver: array growth and the beam-array table.
#ifndef SONARCORE_FORMATS_GENERIC_QZSYS_HYSWEEP_INTERNAL_HPP
#define SONARCORE_FORMATS_GENERIC_QZSYS_HYSWEEP_INTERNAL_HPP

#include "sonarcore/formats/hysweep/qzsys_hysweep.h"

namespace qz::hysweep {

// One per-beam array of a ping with the bit of RMB_beam_data_available that
// marks it present; bit 2 names two arrays (eastings, then northings).
struct BeamArray {
  int bit;
  double *qzsys_hysweep::*real;  // decimal values, or null
  int *qzsys_hysweep::*whole;    // integer values, or null
};

inline constexpr BeamArray kBeamArrays[] = {
    {QZSYS_HYSWEEP_BEAM_RANGE, &qzsys_hysweep::RMB_beam_range, nullptr},
    {QZSYS_HYSWEEP_BEAM_MULTIRANGE, &qzsys_hysweep::RMB_multi_range, nullptr},
    {QZSYS_HYSWEEP_BEAM_POSITION, &qzsys_hysweep::RMB_easting, nullptr},
    {QZSYS_HYSWEEP_BEAM_POSITION, &qzsys_hysweep::RMB_northing, nullptr},
    {QZSYS_HYSWEEP_BEAM_DEPTH, &qzsys_hysweep::RMB_depth, nullptr},
    {QZSYS_HYSWEEP_BEAM_ALONGTRACK, &qzsys_hysweep::RMB_alongtrack, nullptr},
    {QZSYS_HYSWEEP_BEAM_ACROSSTRACK, &qzsys_hysweep::RMB_acrosstrack, nullptr},
    {QZSYS_HYSWEEP_BEAM_PITCH, &qzsys_hysweep::RMB_pitch_angle, nullptr},
    {QZSYS_HYSWEEP_BEAM_ROLL, &qzsys_hysweep::RMB_roll_angle, nullptr},
    {QZSYS_HYSWEEP_BEAM_TAKEOFF, &qzsys_hysweep::RMB_takeoff_angle, nullptr},
    {QZSYS_HYSWEEP_BEAM_AZIMUTH, &qzsys_hysweep::RMB_azimuth_angle, nullptr},
    {QZSYS_HYSWEEP_BEAM_DELAY, nullptr, &qzsys_hysweep::RMB_time_delay},
    {QZSYS_HYSWEEP_BEAM_INTENSITY, nullptr, &qzsys_hysweep::RMB_intensity},
    {QZSYS_HYSWEEP_BEAM_QUALITY, nullptr, &qzsys_hysweep::RMB_quality},
    {QZSYS_HYSWEEP_BEAM_FLAG, nullptr, &qzsys_hysweep::RMB_flag},
};

// Grows all fifteen beam arrays to n elements (new elements zero). On
// failure none is left and the allocation and beam count are 0.
int grow_beams(int verbose, qzsys_hysweep &s, int n, int *error);

// Grows an int array whose allocated length is *alloc to n elements.
int grow_ints(int verbose, int **array, int *alloc, int n, int *error);

// The line buffer of the store grown to hold n bytes.
int grow_text(int verbose, char **buffer, int *alloc, long n, int *error);

inline bool ping_match(int record_ping, int rmb_ping) {
  return record_ping == rmb_ping || 10LL * record_ping == rmb_ping;
}

}  // namespace qz::hysweep

#endif
