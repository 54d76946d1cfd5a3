// Record codec of the DSL AMS-120 formats 111 and 112: self-framed records of
// a 128-byte header and tagged blocks (BATH, AMP, COMM), big-endian.
#ifndef SONARCORE_FORMATS_DSL_QZR_DSL120_CODEC_HPP
#define SONARCORE_FORMATS_DSL_QZR_DSL120_CODEC_HPP

#include <cstddef>
#include <cstdio>

#include "sonarcore/formats/dsl/qzsys_dsl.h"

namespace qz::dsl {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kBlockHeaderBytes = 12;
constexpr std::size_t kBlockFixedBytes = 64;  // block header and the fixed body fields
constexpr std::size_t kCommentBlockBytes = 92;
constexpr std::size_t kCommentRecordBytes = kHeaderBytes + kCommentBlockBytes;
constexpr std::size_t kMaxBathBlock = kBlockFixedBytes + 8 * QZSYS_DSL_BINS;
constexpr std::size_t kMaxAmpBlock = kBlockFixedBytes + 8 * QZSYS_DSL_SAMPLES;
constexpr std::size_t kMaxRecord = kHeaderBytes + kMaxBathBlock + kMaxAmpBlock;

// Format 111's header reader keeps `p_flags` and `alt` when the record's
// `p_flags` is 0, which is how its amplitude records are written.
enum class Flags { Take, KeepOnZero };

struct ReadResult {
  int status;
  bool ping_blocks;  // the record held a BATH or an AMP block, whether taken or refused
};

// Finds and reads the next record of `fp` into `rec`, which keeps what the
// record does not supply. `scratch` holds kMaxRecord bytes. Errors: 4 at the
// end of the stream, -9 when a block was refused (it is skipped by its
// length and reading goes on with the next block).
ReadResult read_record(FILE *fp, qzsys_dsl &rec, unsigned char *scratch, Flags flags, int *error);

// True when the record's counts fit its arrays; the encoders need it.
bool counts_fit(const qzsys_dsl &rec);

// Encoders into `out` (kMaxRecord bytes), each returning the bytes encoded.
// Block lengths are those held unless the block's contents need more; bytes
// past the contents are zero.
std::size_t bath_block_bytes(const qzsys_dsl &rec);
std::size_t amp_block_bytes(const qzsys_dsl &rec);
std::size_t put_header(unsigned char *out, const qzsys_dsl &rec);
std::size_t put_bath(unsigned char *out, const qzsys_dsl &rec);
std::size_t put_amp(unsigned char *out, const qzsys_dsl &rec);
std::size_t put_comment_block(unsigned char *out, const qzsys_dsl &rec);

// Writes `n` bytes in one write; error 5 when fewer go out.
int write_bytes(FILE *fp, const unsigned char *bytes, std::size_t n, int *error);

}  // namespace qz::dsl

#endif
