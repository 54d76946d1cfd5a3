// Beam geometry and beam flags of a Kongsberg third-generation ping.
#include "sonarcore/formats/simrad3/qzsys_simrad3_beams.hpp"

#include <cmath>
#include <cstring>

#include "sonarcore/qz_define.h"

namespace qz::simrad3 {

// Hands out the store's ping slots, picks the mounting angles of the arrays and turns detection
// bytes into beam flags. A slot is cleared at first use, and slots_ready remembers this. flag_beam
// and flag_beams share one rule, for a single beam or the first n.
qzsys_simrad3_ping &slot(qzsys_simrad3 &s, int i) noexcept {
  // Wraps any index into 0..3, so 5 means slot 1.
  i &= 3;
  if (!slot_used(s, i)) {
    // Zeroing also sets png_nbeams to 0, which insert takes as a new ping.
    std::memset(static_cast<void *>(&s.pings[i]), 0, sizeof(qzsys_simrad3_ping));
    s.slots_ready |= 1u << i;
  }
  return s.pings[i];
}

void array_alignment(const qzsys_simrad3 &s, int serial, qz_orientation &tx, qz_orientation &rx) noexcept {
  const qz_orientation a0{s.par_s0r, s.par_s0p, s.par_s0h}, a1{s.par_s1r, s.par_s1p, s.par_s1h},
      a2{s.par_s2r, s.par_s2p, s.par_s2h}, a3{s.par_s3r, s.par_s3p, s.par_s3h};
  // If both serials are equal, the first head wins; an unmatched serial in modes 2 to 4 leaves
  // zero angles.
  const bool head1 = serial == s.par_serial_1;
  const bool head2 = !head1 && serial == s.par_serial_2;
  tx = rx = qz_orientation{0.0, 0.0, 0.0};
  switch (s.par_stc) {
    case 0:
      tx = a1, rx = a2;
      break;
    case 1:
      tx = rx = a1;
      break;
    case 2:
      if (head1)
        tx = rx = a1;
      else if (head2)
        tx = rx = a2;
      break;
    case 3:
      if (head1)
        tx = a1, rx = a2;
      else if (head2)
        tx = a1, rx = a3;
      break;
    case 4:
      if (head1)
        tx = a0, rx = a2;
      else if (head2)
        tx = a1, rx = a3;
      break;
    default:
      break;
  }
}

void unreverse(qz_orientation &align, double &steer) noexcept {
  // An array mounted backwards: heading 180, roll 2, steer 30 become 0, -2, -30. Exactly 90 or 270
  // is left alone.
  if (align.heading > 90.0 && align.heading < 270.0) {
    align.heading -= 180.0;
    align.roll = -align.roll;
    align.pitch = -align.pitch;
    steer = -steer;
  }
}

namespace {

// A library function could be replaced at load time, so it is not inlined
// into its neighbours; the loop over a ping's beams calls this instead.
inline void flag_one(int sonar, qzsys_simrad3_ping &p, int i) noexcept {
  const int det = p.png_raw_rxdetection[i] & 0xFF;
  if (sonar == 30 && (p.png_detection[i] & 0x80) != 0) {
    p.png_beamflag[i] = QZ_FLAG_NULL;
    p.png_raw_rxdetection[i] |= 0x80;
  } else if ((det & 0x80) != 0) {
    // Low-nibble values above 4 leave the flag as it was.
    switch (det & 0x0F) {
      case 0:
      case 3:
        p.png_beamflag[i] = QZ_FLAG_SONAR | QZ_FLAG_FLAG;
        break;
      case 1:
      case 2:
        p.png_beamflag[i] = QZ_FLAG_MULTIPICK | QZ_FLAG_FLAG;
        break;
      case 4:
        p.png_beamflag[i] = QZ_FLAG_NULL;
        break;
      default:
        break;
    }
  } else {
    p.png_beamflag[i] = p.png_clean[i] != 0 ? (QZ_FLAG_SONAR | QZ_FLAG_FLAG) : QZ_FLAG_NONE;
  }
  // Runs last, so a NaN position overrides any flag set above.
  if (std::isnan(p.png_depth[i]) || std::isnan(p.png_acrosstrack[i]) || std::isnan(p.png_alongtrack[i]))
    p.png_beamflag[i] = QZ_FLAG_NULL;
}

}  // namespace

void flag_beam(int sonar, qzsys_simrad3_ping &p, int i) noexcept {
  flag_one(sonar, p, i);
}

void flag_beams(int sonar, qzsys_simrad3_ping &p, int n) noexcept {
  for (int i = 0; i < n; ++i) flag_one(sonar, p, i);
}

}  // namespace qz::simrad3
