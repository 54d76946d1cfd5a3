// Helpers shared by the 7k system module's operations.
#ifndef SONARCORE_FORMATS_RESON7K_QZSYS_RESON7K_INTERNAL_HPP
#define SONARCORE_FORMATS_RESON7K_QZSYS_RESON7K_INTERNAL_HPP

#include "sonarcore/qzsys_reson7k.h"

namespace qz::reson7k {

inline constexpr double kRadToDeg = 57.29577951308232;
inline constexpr double kDegToRad = 0.017453292519943295;

// Sound speed of a ping: the sonar settings', else the vehicle's
// environment, else 1500 m/s.
double sound_speed(const qzsys_reson7k &s);

// The quality byte of a beam read as a beam flag, and a beam flag written
// back into a quality byte.
constexpr char beamflag_of(uint8_t q) {
  if (q == 0) return 1;
  if (q & 0x40) return 9;
  if (q & 0x80) return 5;
  if (q & 0x30) return 0;
  if ((q & 0x03) == 0x03) return 0;
  if ((q & 0x03) != 0) return 5;
  return 9;
}

constexpr uint8_t quality_of(char flag, uint8_t q) {
  const auto f = static_cast<uint8_t>(flag);
  const auto e = static_cast<uint8_t>(q & 0x3F);
  if (f == 1) return 0;
  if ((f & 0x01) && (f & 0x04)) return static_cast<uint8_t>(e | 0x80);
  if (f & 0x01) return static_cast<uint8_t>(e | 0x40);
  return static_cast<uint8_t>(e | (((q & 0x08) && !(q & 0x04)) ? 0x20 : 0x10));
}

}  // namespace qz::reson7k

#endif
