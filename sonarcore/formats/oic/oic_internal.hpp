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

// Grow a group to n entries (released and made anew when smaller or when an
// array is missing); false with the allocator's error on failure.
bool grow_beams(int verbose, qzsys_oic &s, int32_t n, int *error);
bool grow_amp(int verbose, qzsys_oic &s, int32_t n, int *error);
bool grow_ss(int verbose, qzsys_oic &s, int32_t n, int *error);
// Grows channel buffer i to n bytes when missing or smaller.
bool grow_raw(int verbose, qzsys_oic &s, int i, int32_t n, int *error);
// Releases every buffer and array of a store (not the store).
bool release(int verbose, qzsys_oic &s, int *error);
// Header, channels in use, processed arrays of the record's counts and the
// client text from `from` into `to`; false when an allocation fails.
bool copy_record(int verbose, const qzsys_oic &from, qzsys_oic &to, int *error);

}  // namespace qz::oic

#endif
