// Store helpers the OIC drivers share with the system module.
#ifndef SONARCORE_FORMATS_PHASEMB_OIC_INTERNAL_HPP
#define SONARCORE_FORMATS_PHASEMB_OIC_INTERNAL_HPP

#include <cstdint>

#include "sonarcore/formats/oic/qzsys_oic.h"

namespace qz::oic {

// Bytes of one sample by `size` code, 0 for a code outside 0 to 4.
constexpr int64_t sample_bytes(uint8_t size) {
  switch (size) {
    case 0: return 1;
    case 1: return 2;
    case 2: case 3: return 4;
    case 4: return 12;
    default: return 0;
  }
}

// Out-of-line halves of the grow functions below: release and make anew.
bool remake_beams(int verbose, qzsys_oic &s, int32_t n, int *error);
bool remake_amp(int verbose, qzsys_oic &s, int32_t n, int *error);
bool remake_ss(int verbose, qzsys_oic &s, int32_t n, int *error);
bool remake_raw(int verbose, qzsys_oic &s, int i, int32_t n, int *error);

// Grow a group to n entries (released and made anew when smaller or when an
// array is missing); false with the allocator's error on failure. Every
// record asks several times and the arrays mostly hold already: that test
// stays inline.
inline bool grow_beams(int verbose, qzsys_oic &s, int32_t n, int *error) {
  if (n <= 0 || (n <= s.beams_bath_alloc && s.beamflag != nullptr && s.bath != nullptr &&
                 s.bathacrosstrack != nullptr && s.bathalongtrack != nullptr && s.tt != nullptr && s.angle != nullptr))
    return true;
  return remake_beams(verbose, s, n, error);
}
inline bool grow_amp(int verbose, qzsys_oic &s, int32_t n, int *error) {
  if (n <= 0 || (n <= s.beams_amp_alloc && s.amp != nullptr)) return true;
  return remake_amp(verbose, s, n, error);
}
inline bool grow_ss(int verbose, qzsys_oic &s, int32_t n, int *error) {
  if (n <= 0 || (n <= s.pixels_ss_alloc && s.ss != nullptr && s.ssacrosstrack != nullptr && s.ssalongtrack != nullptr))
    return true;
  return remake_ss(verbose, s, n, error);
}
// Grows channel buffer i to n bytes when missing or smaller.
inline bool grow_raw(int verbose, qzsys_oic &s, int i, int32_t n, int *error) {
  if (n <= 0 || (n <= s.rawsize[i] && s.raw[i] != nullptr)) return true;
  return remake_raw(verbose, s, i, n, error);
}
// Releases every buffer and array of a store (not the store).
bool release(int verbose, qzsys_oic &s, int *error);
// Header, channels in use, processed arrays of the record's counts and the
// client text from `from` into `to`; false when an allocation fails.
bool copy_record(int verbose, const qzsys_oic &from, qzsys_oic &to, int *error);

}  // namespace qz::oic

#endif
