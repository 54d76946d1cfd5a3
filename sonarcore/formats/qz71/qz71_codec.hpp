// Record codec of format 71: bytes of one record <-> fields of the compact
// generic store. Every record starts with a two-character id; survey
// records carry a header of the id's version and then eight arrays, all
// big-endian. The codec neither reads nor writes files.
#ifndef SONARCORE_FORMATS_GENERIC_QZ71_CODEC_HPP
#define SONARCORE_FORMATS_GENERIC_QZ71_CODEC_HPP

#include <cstddef>
#include <cstdint>

#include "sonarcore/formats/qz71/qz71_layout.hpp"
#include "sonarcore/qzsys_vrtaih.h"

namespace qz::fmt71 {

enum class Version : uint8_t { V1, V2, V3, V4, V5, Comment, OldComment };

struct RecordType {
  char id[2];
  Version version;
  int kind;            // QZ_DATA_DATA or QZ_DATA_COMMENT
  size_t header_size;  // whole header, id included; comments: bytes before the text
};

inline constexpr size_t kIdSize = 2;
inline constexpr size_t kMaxHeaderSize = 98;
inline constexpr size_t kCommentTextSize = 128;
inline constexpr size_t kV4HeaderSize = header_size(kV4CountWidth);
inline constexpr size_t kV5HeaderSize = header_size(kV5CountWidth);
inline constexpr int kV4CountMax = 32767;

// The record type of an id, or null for an id this format does not know.
const RecordType *find_record_type(const unsigned char id[2]) noexcept;

struct Counts {
  int64_t nbath = 0;
  int64_t namp = 0;
  int64_t nss = 0;
};

// Decodes a survey header (`header` holds type.header_size bytes, id
// included) into the store's scalar fields and returns the array counts
// without storing them: the caller checks them and sizes the arrays first.
Counts decode_header(int verbose, const RecordType &type, const unsigned char *header, qzsys_vrtaih &store);

// Bytes of the survey body for the given counts.
[[nodiscard]] constexpr int64_t body_size(int64_t nbath, int64_t namp, int64_t nss) noexcept {
  return 7 * nbath + 2 * namp + 6 * nss;
}

// Survey body (body_size bytes for the store's counts) into the store's
// arrays, which hold at least those counts.
void decode_body(const unsigned char *body, qzsys_vrtaih &store) noexcept;

// Versions 1 and 2 hold depths below the sea surface: rescale them to depths
// below the transducer with a new depth scale.
void rebase_old_depths(qzsys_vrtaih &store) noexcept;

// Comment text of `kCommentTextSize` bytes into the store, kept byte for
// byte so that a comment is written back unchanged.
void decode_comment(const unsigned char *text, qzsys_vrtaih &store) noexcept;

// Size of the record the writer makes for a store: a survey as "V4", or as
// "V5" when a count exceeds kV4CountMax; a comment as "cc". 0 for other
// kinds and for a survey store with negative counts.
[[nodiscard]] size_t encoded_size(const qzsys_vrtaih &store) noexcept;

// Encodes the store into `out` (encoded_size bytes). Returns the bytes written.
size_t encode(const qzsys_vrtaih &store, unsigned char *out) noexcept;

}  // namespace qz::fmt71

#endif
