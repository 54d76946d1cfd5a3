// Store helpers the OIC drivers share with the system module.
#ifndef SONARCORE_FORMATS_PHASEMB_OIC_INTERNAL_HPP
#define SONARCORE_FORMATS_PHASEMB_OIC_INTERNAL_HPP

#include <cstddef>
#include <cstdint>
#include <initializer_list>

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

// One array of a group: its variable and the bytes of an entry.
struct GroupArray {
  void **ptr;
  size_t elem;
};
// Releases a group's arrays and makes them anew at n entries; false with the
// allocator's error on failure.
bool remake(int verbose, int32_t &alloc, int32_t n, std::initializer_list<GroupArray> arrays, int *error);

// Grows a group counted by `alloc` to n entries (released and made anew when
// smaller or when an array is missing); false with the allocator's error on
// failure. Every record asks several times and the arrays mostly hold
// already: that test stays inline.
template <typename... T>
inline bool grow(int verbose, int32_t &alloc, int32_t n, int *error, T **...arrays) {
  if (n <= 0 || (n <= alloc && ((*arrays != nullptr) && ...))) return true;
  return remake(verbose, alloc, n, {GroupArray{reinterpret_cast<void **>(arrays), sizeof(T)}...}, error);
}
inline bool grow_beams(int verbose, qzsys_oic &s, int32_t n, int *error) {
  return grow(verbose, s.beams_bath_alloc, n, error, &s.beamflag, &s.bath, &s.bathacrosstrack, &s.bathalongtrack,
              &s.tt, &s.angle);
}
inline bool grow_amp(int verbose, qzsys_oic &s, int32_t n, int *error) {
  return grow(verbose, s.beams_amp_alloc, n, error, &s.amp);
}
inline bool grow_ss(int verbose, qzsys_oic &s, int32_t n, int *error) {
  return grow(verbose, s.pixels_ss_alloc, n, error, &s.ss, &s.ssacrosstrack, &s.ssalongtrack);
}
// Grows channel buffer i to n bytes when missing or smaller.
inline bool grow_raw(int verbose, qzsys_oic &s, int i, int32_t n, int *error) {
  return grow(verbose, s.rawsize[i], n, error, &s.raw[i]);
}
// Releases every buffer and array of a store (not the store).
bool release(int verbose, qzsys_oic &s, int *error);
// Header, channels in use, processed arrays of the record's counts and the
// client text from `from` into `to`; false when an allocation fails.
bool copy_record(int verbose, const qzsys_oic &from, qzsys_oic &to, int *error);

}  // namespace qz::oic

#endif
