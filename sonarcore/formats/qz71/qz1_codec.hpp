// Codec of the QZ1 sounding record (format 72): a little-endian header of
// 56 bytes framed by the magic "QZ1\0", 28 bytes per sounding and a trailing
// byte-sum checksum.
#ifndef SONARCORE_FORMATS_GENERIC_QZ1_CODEC_HPP
#define SONARCORE_FORMATS_GENERIC_QZ1_CODEC_HPP

#include <cstddef>
#include <cstdint>

#include "sonarcore/qzsys_vrtaih.h"

namespace qz::qz1 {

inline constexpr unsigned char kMagic[4] = {'Q', 'Z', '1', '\0'};
inline constexpr size_t kHeaderSize = 56;
inline constexpr size_t kBeamSize = 28;
inline constexpr size_t kChecksumSize = 4;

[[nodiscard]] constexpr int64_t record_size(int64_t nbeams) noexcept {
  return static_cast<int64_t>(kHeaderSize + kChecksumSize) + static_cast<int64_t>(kBeamSize) * nbeams;
}

// Bytes a window of `size` bytes must drop so that it starts where the magic
// (or the part of it that fits) might start; `size` when nowhere.
size_t magic_shift(const unsigned char *window, size_t size) noexcept;

// Header fields into the store (kind and the survey scalars the record
// lacks included); returns the sounding count, not yet stored.
int32_t decode_header(const unsigned char *header, qzsys_vrtaih &store) noexcept;

// Soundings (28 bytes each) into the store's beam arrays, which hold
// `nbeams` elements; sets the depth and distance scales of the ping.
void decode_soundings(const unsigned char *beams, int nbeams, qzsys_vrtaih &store) noexcept;

// Encodes a survey store (beams_bath >= 0) into `out`, record_size bytes.
void encode(const qzsys_vrtaih &store, unsigned char *out) noexcept;

// Unsigned byte sum modulo 2^32.
[[nodiscard]] uint32_t checksum(const unsigned char *bytes, size_t size) noexcept;

}  // namespace qz::qz1

#endif
