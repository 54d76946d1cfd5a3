// Record codec of the DSL AMS-120 formats. Field tables give the header and
// the fixed block fields once for reading and writing.
//
// Record header, 128 bytes (big-endian):
//   OFFSET SIZE MEANING
//        0    4 sync "DSL "
//        4    4 rec_len, header included       8  4 rec_hdr_len (128)
//       12    4 p_flags                        16  4 num_data_types
//       20    4 ping                           24  4 sonar_cmd (characters)
//       28   24 time_stamp (characters)        52 28 nav_x, nav_y, depth, heading, pitch, roll, alt (float)
//       80    4 ang_offset (float)             84 12 transmit_pwr, gain_port, gain_starbd
//       96    4 pulse_width (float)           100  4 swath_width
//      104    1 side                          105  1 swapped
//      106    2 padding (zero)                108  8 tv_sec, tv_usec
//      116    2 digitalinterface              118 10 reserved (5 x int16)
// Block: type (4 characters), len (block bytes, these 12 included), hdr_len.
//   BATH: 12 bat_num_bins, 16 bat_sampleSize, 20 bat_p_flags, 24 bat_max_range,
//         28 bat_future[9], 64 bins: port, starboard float pairs from nadir out.
//   AMP:  12 amp_num_samp, 16 amp_sampleSize, 20 amp_p_flags, 24 amp_max_range,
//         28 amp_channel, 32 amp_future[8], 64 sample pairs as BATH.
//   COMM: 12 comment, 80 characters, NUL-padded, the last always NUL.
#include "sonarcore/formats/dsl/qzr_dsl120_codec.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_status.h"

namespace qz::dsl {
namespace {

// Selects the conversion that decode and encode apply to a table row. The three numeric kinds
// imply their own width and are byte-swapped; Chars is copied as it stands, so it needs an
// explicit size.
enum class Type : uint8_t { I32, F32, I16, Chars };

// One row ties a place in the big-endian record to a member of the store. decode and encode walk
// the same rows, so a field added or moved here changes reading and writing together and the two
// cannot drift apart.
struct Field {
  uint16_t at;  // bytes from the record or block start
  Type type;
  uint16_t size;       // for Chars
  std::size_t member;  // offsetof in qzsys_dsl
};

// clang-format off
#define QZ_DSL_FIELD(at, type, member) Field{at, Type::type, 0, offsetof(qzsys_dsl, member)}
// Numeric rows carry size 0 because their type fixes the width; a character row has to state how
// many bytes memcpy moves, and that must not exceed the member it names.
#define QZ_DSL_CHARS(at, size, member) Field{at, Type::Chars, size, offsetof(qzsys_dsl, member)}

// The sync at 0 and the padding at 106 have no row. read_record sets rec_type itself, and
// put_header writes the sync and relies on its memset for the padding.
constexpr Field kHeader[] = {
    QZ_DSL_FIELD(4, I32, rec_len), QZ_DSL_FIELD(8, I32, rec_hdr_len), QZ_DSL_FIELD(12, I32, p_flags),
    QZ_DSL_FIELD(16, I32, num_data_types), QZ_DSL_FIELD(20, I32, ping),
    QZ_DSL_CHARS(24, 4, sonar_cmd), QZ_DSL_CHARS(28, 24, time_stamp),
    QZ_DSL_FIELD(52, F32, nav_x), QZ_DSL_FIELD(56, F32, nav_y), QZ_DSL_FIELD(60, F32, depth),
    QZ_DSL_FIELD(64, F32, heading), QZ_DSL_FIELD(68, F32, pitch), QZ_DSL_FIELD(72, F32, roll),
    QZ_DSL_FIELD(76, F32, alt), QZ_DSL_FIELD(80, F32, ang_offset),
    QZ_DSL_FIELD(84, I32, transmit_pwr), QZ_DSL_FIELD(88, I32, gain_port), QZ_DSL_FIELD(92, I32, gain_starbd),
    QZ_DSL_FIELD(96, F32, pulse_width), QZ_DSL_FIELD(100, I32, swath_width),
    QZ_DSL_CHARS(104, 1, side), QZ_DSL_CHARS(105, 1, swapped),
    QZ_DSL_FIELD(108, I32, tv_sec), QZ_DSL_FIELD(112, I32, tv_usec), QZ_DSL_FIELD(116, I16, digitalinterface),
    QZ_DSL_FIELD(118, I16, reserved[0]), QZ_DSL_FIELD(120, I16, reserved[1]), QZ_DSL_FIELD(122, I16, reserved[2]),
    QZ_DSL_FIELD(124, I16, reserved[3]), QZ_DSL_FIELD(126, I16, reserved[4]),
};

// Thirteen 4-byte fields from offset 12 end at 12 + 52 = 64, which is kBlockFixedBytes, where the
// pairs begin. Type, length and header length are left out since read_record and put_bath handle
// them apart.
constexpr Field kBath[] = {
    QZ_DSL_FIELD(12, I32, bat_num_bins), QZ_DSL_FIELD(16, F32, bat_sampleSize), QZ_DSL_FIELD(20, I32, bat_p_flags),
    QZ_DSL_FIELD(24, F32, bat_max_range),
    QZ_DSL_FIELD(28, I32, bat_future[0]), QZ_DSL_FIELD(32, I32, bat_future[1]), QZ_DSL_FIELD(36, I32, bat_future[2]),
    QZ_DSL_FIELD(40, I32, bat_future[3]), QZ_DSL_FIELD(44, I32, bat_future[4]), QZ_DSL_FIELD(48, I32, bat_future[5]),
    QZ_DSL_FIELD(52, I32, bat_future[6]), QZ_DSL_FIELD(56, I32, bat_future[7]), QZ_DSL_FIELD(60, I32, bat_future[8]),
};

// Same extent as kBath, 12 to 64, with amp_channel taking the place of one spare word, so both
// block kinds share kBlockFixedBytes and pairs_in.
constexpr Field kAmp[] = {
    QZ_DSL_FIELD(12, I32, amp_num_samp), QZ_DSL_FIELD(16, F32, amp_sampleSize), QZ_DSL_FIELD(20, I32, amp_p_flags),
    QZ_DSL_FIELD(24, F32, amp_max_range), QZ_DSL_FIELD(28, I32, amp_channel),
    QZ_DSL_FIELD(32, I32, amp_future[0]), QZ_DSL_FIELD(36, I32, amp_future[1]), QZ_DSL_FIELD(40, I32, amp_future[2]),
    QZ_DSL_FIELD(44, I32, amp_future[3]), QZ_DSL_FIELD(48, I32, amp_future[4]), QZ_DSL_FIELD(52, I32, amp_future[5]),
    QZ_DSL_FIELD(56, I32, amp_future[6]), QZ_DSL_FIELD(60, I32, amp_future[7]),
};
// clang-format on

#undef QZ_DSL_FIELD
#undef QZ_DSL_CHARS

// The table is taken by reference to keep its length N, so the loop covers each row without a
// separate count. The caller must already hold all bytes the table reaches: 128 for kHeader, 64
// for the block tables.
template <std::size_t N>
void decode(const Field (&table)[N], const unsigned char *b, qzsys_dsl &r) {
  auto *base = reinterpret_cast<unsigned char *>(&r);
  for (const Field &f : table) {
    unsigned char *m = base + f.member;
    switch (f.type) {
      case Type::I32:
        qz::put_le<int32_t>(m, qz::get_be<int32_t>(b + f.at));
        break;
      case Type::F32:
        qz::put_le<float>(m, qz::get_be<float>(b + f.at));
        break;
      case Type::I16:
        qz::put_le<int16_t>(m, qz::get_be<int16_t>(b + f.at));
        break;
      case Type::Chars:
        std::memcpy(m, b + f.at, f.size);
        break;
    }
  }
}

// Mirror of decode. It writes just the bytes that have a row, so the put functions zero the buffer
// first; otherwise gaps would carry whatever the buffer held before.
template <std::size_t N>
void encode(const Field (&table)[N], const qzsys_dsl &r, unsigned char *b) {
  const auto *base = reinterpret_cast<const unsigned char *>(&r);
  for (const Field &f : table) {
    const unsigned char *m = base + f.member;
    switch (f.type) {
      case Type::I32:
        qz::put_be<int32_t>(b + f.at, qz::get_le<int32_t>(m));
        break;
      case Type::F32:
        qz::put_be<float>(b + f.at, qz::get_le<float>(m));
        break;
      case Type::I16:
        qz::put_be<int16_t>(b + f.at, qz::get_le<int16_t>(m));
        break;
      case Type::Chars:
        std::memcpy(b + f.at, m, f.size);
        break;
    }
  }
}

// A pair takes 8 bytes, port first: pair 2 has its port value at byte 16 and its starboard value
// at byte 20. The count must have passed pairs_in, as nothing is checked here.
void decode_pairs(const unsigned char *b, int n, float *port, float *starbd) {
  for (int i = 0; i < n; i++) {
    port[i] = qz::get_be<float>(b + 8 * i);
    starbd[i] = qz::get_be<float>(b + 8 * i + 4);
  }
}

void encode_pairs(unsigned char *b, int n, const float *port, const float *starbd) {
  for (int i = 0; i < n; i++) {
    qz::put_be<float>(b + 8 * i, port[i]);
    qz::put_be<float>(b + 8 * i + 4, starbd[i]);
  }
}

// A short read counts as failure, whether it comes from the end of the file or a read error;
// callers report both as end of file.
bool get(FILE *fp, unsigned char *b, std::size_t n) {
  return std::fread(b, 1, n, fp) == n;
}

// Reads and drops n bytes through the scratch buffer.
bool skip(FILE *fp, unsigned char *scratch, std::size_t n) {
  // Reading in pieces of at most kMaxRecord lets a block of any length pass through the fixed
  // scratch buffer, and works on streams that cannot seek. Zero bytes succeed at once.
  while (n > 0) {
    const std::size_t k = std::min(n, kMaxRecord);
    if (!get(fp, scratch, k)) return false;
    n -= k;
  }
  return true;
}

// Slides a 4-byte window over the stream until it holds the sync.
bool find_sync(FILE *fp, unsigned char *w) {
  if (!get(fp, w, 4)) return false;
  while (qz::get_be<uint32_t>(w) != QZSYS_DSL_SYNC) {
    const int c = std::getc(fp);
    if (c == EOF) return false;
    // Moving one byte at a time finds a sync at any alignment: after a stray x, the window "xDSL"
    // becomes "DSL" plus the next byte. The ranges overlap, hence memmove.
    std::memmove(w, w + 1, 3);
    w[3] = static_cast<unsigned char>(c);
  }
  return true;
}

// A BATH or AMP body whose count of pairs fits the store and the block.
int pairs_in(const unsigned char *block, std::size_t len, int capacity) {
  // The count sits at byte 12, inside the fixed fields, so the length is tested before it is read.
  // For a block of 464 bytes, 50 pairs fit exactly (64 + 400), while 51 would need 472 and give
  // -1. The sign and capacity tests come before the multiplication, which keeps the cast and the
  // product in range.
  if (len < kBlockFixedBytes) return -1;
  const int n = qz::get_be<int32_t>(block + 12);
  if (n < 0 || n > capacity || kBlockFixedBytes + 8 * static_cast<std::size_t>(n) > len) return -1;
  return n;
}

int eof(int *error) {
  *error = QZ_ERROR_READ_EOF;
  return QZ_FAILURE;
}

}  // namespace

ReadResult read_record(FILE *fp, qzsys_dsl &rec, unsigned char *scratch, Flags flags, int *error) {
  ReadResult result{QZ_FAILURE, false};
  unsigned char *b = scratch;
  // The comma expression stores the error and the status, then returns the whole result, so
  // ping_blocks survives an early exit. Nothing in rec has changed yet if the stream ends inside
  // the header.
  if (!find_sync(fp, b) || !get(fp, b + 4, kHeaderBytes - 4)) return result.status = eof(error), result;
  // Saved before decode overwrites them, since the choice to keep them depends on the p_flags just
  // read.
  const int p_flags = rec.p_flags;
  const float alt = rec.alt;
  decode(kHeader, b, rec);
  rec.rec_type = QZSYS_DSL_SYNC;
  if (flags == Flags::KeepOnZero && rec.p_flags == 0) {
    rec.p_flags = p_flags;
    rec.alt = alt;
  }
  *error = QZ_ERROR_NONE;
  // A record with no blocks succeeds on its header alone and leaves kind as it was. Any bytes that
  // follow are passed over by the next sync search.
  if (rec.num_data_types <= 0) return result.status = QZ_SUCCESS, result;

  // Blocks must lie inside the record's length; one that does not leaves
  // nothing to skip by, and the next read looks for the next sync.
  int64_t left = static_cast<int64_t>(rec.rec_len) - static_cast<int64_t>(kHeaderBytes);
  // Remembers a bad block while the loop goes on, so that later blocks of the same record are
  // still taken and the stream stays in step.
  bool refused = false;
  for (int k = 0; k < rec.num_data_types; k++) {
    if (!get(fp, b, kBlockHeaderBytes)) return result.status = eof(error), result;
    const uint32_t type = qz::get_be<uint32_t>(b);
    const int32_t len = qz::get_be<int32_t>(b + 4);
    const int32_t hdr_len = qz::get_be<int32_t>(b + 8);
    // left holds the bytes the record still has for blocks. With rec_len 220 it starts at 92,
    // which admits one comment block and drops to 0. A rec_len below 128 makes it negative and
    // refuses the first block. The lower limit keeps body from wrapping around when 12 is
    // subtracted.
    if (len < static_cast<int32_t>(kBlockHeaderBytes) || len > left) {
      refused = true;
      break;
    }
    left -= len;
    const std::size_t body = static_cast<std::size_t>(len) - kBlockHeaderBytes;
    const bool bath = type == QZSYS_DSL_BATH, amp = type == QZSYS_DSL_AMP;
    // Set before the contents are checked, so a block whose pair count is refused still marks the
    // record as a ping.
    result.ping_blocks = result.ping_blocks || bath || amp;
    const std::size_t largest = bath ? kMaxBathBlock : kMaxAmpBlock;
    // The size limit guarantees that the block fits scratch. The body is read behind its header,
    // so table offsets counted from the block start hold unchanged.
    if ((bath || amp) && static_cast<std::size_t>(len) <= largest) {
      if (!get(fp, b + kBlockHeaderBytes, body)) return result.status = eof(error), result;
      const int n = pairs_in(b, static_cast<std::size_t>(len), bath ? QZSYS_DSL_BINS : QZSYS_DSL_SAMPLES);
      // The body has already been consumed, so a refused count leaves the stream at the next block
      // header.
      if (n < 0) {
        refused = true;
      } else if (bath) {
        decode(kBath, b, rec);
        decode_pairs(b + kBlockFixedBytes, n, rec.bat_port, rec.bat_starbd);
        // The length and header length are kept as read, so the put functions can write the block
        // back in its former size. rec.kind follows the last block taken when a record mixes pings
        // and comments.
        rec.bat_len = len;
        rec.bat_hdr_len = hdr_len;
        rec.kind = QZ_DATA_DATA;
      } else {
        decode(kAmp, b, rec);
        decode_pairs(b + kBlockFixedBytes, n, rec.amp_port, rec.amp_starbd);
        rec.amp_len = len;
        rec.amp_hdr_len = hdr_len;
        rec.kind = QZ_DATA_DATA;
      }
    } else if (type == QZSYS_DSL_COMM && static_cast<std::size_t>(len) >= kCommentBlockBytes) {
      // The text overwrites the block header in scratch, which has been parsed by now. A block
      // longer than 92 bytes has its tail dropped, and a text that fills all 80 characters loses
      // the last one to the NUL.
      if (!get(fp, b, QZSYS_DSL_COMMENT) || !skip(fp, scratch, body - QZSYS_DSL_COMMENT))
        return result.status = eof(error), result;
      std::memcpy(rec.comment, b, QZSYS_DSL_COMMENT - 1);
      rec.comment[QZSYS_DSL_COMMENT - 1] = '\0';
      rec.kind = QZ_DATA_COMMENT;
    } else {
      // Other block types are passed over; BATH, AMP and COMM blocks too large
      // or too small for their contents are refused.
      refused = refused || bath || amp || type == QZSYS_DSL_COMM;
      if (!skip(fp, scratch, body)) return result.status = eof(error), result;
    }
  }
  if (refused) {
    *error = QZ_ERROR_UNINTELLIGIBLE;
    // status is still the initial QZ_FAILURE. rec already holds the new header and the blocks that
    // were accepted.
    return result;
  }
  result.status = QZ_SUCCESS;
  return result;
}

// The put functions clamp the block length but loop over the raw count, so a count outside the
// arrays would run past both store and block. Call this before put_bath or put_amp.
bool counts_fit(const qzsys_dsl &rec) {
  return rec.bat_num_bins >= 0 && rec.bat_num_bins <= QZSYS_DSL_BINS && rec.amp_num_samp >= 0 &&
         rec.amp_num_samp <= QZSYS_DSL_SAMPLES;
}

std::size_t bath_block_bytes(const qzsys_dsl &rec) {
  const std::size_t need =
      kBlockFixedBytes + 8 * static_cast<std::size_t>(std::clamp(rec.bat_num_bins, 0, QZSYS_DSL_BINS));
  // With 100 bins the contents need 64 + 800 = 864 bytes: a held length of 0 or less gives 864, a
  // held 900 stays 900, and nothing exceeds kMaxBathBlock. need itself never passes that maximum,
  // which std::clamp requires.
  return std::clamp(static_cast<std::size_t>(std::max(rec.bat_len, 0)), need, kMaxBathBlock);
}

std::size_t amp_block_bytes(const qzsys_dsl &rec) {
  const std::size_t need =
      kBlockFixedBytes + 8 * static_cast<std::size_t>(std::clamp(rec.amp_num_samp, 0, QZSYS_DSL_SAMPLES));
  return std::clamp(static_cast<std::size_t>(std::max(rec.amp_len, 0)), need, kMaxAmpBlock);
}

// rec_len and num_data_types go out as the store holds them, so they must be set to match the
// blocks that will follow before this is called.
std::size_t put_header(unsigned char *out, const qzsys_dsl &rec) {
  std::memset(out, 0, kHeaderBytes);
  qz::put_be<uint32_t>(out, QZSYS_DSL_SYNC);
  encode(kHeader, rec, out);
  return kHeaderBytes;
}

std::size_t put_bath(unsigned char *out, const qzsys_dsl &rec) {
  const std::size_t len = bath_block_bytes(rec);
  std::memset(out, 0, len);
  qz::put_be<int32_t>(out, rec.bat_type);
  // Writes the computed length, not bat_len, because the contents may have needed more than the
  // held value.
  qz::put_be<int32_t>(out + 4, static_cast<int32_t>(len));
  qz::put_be<int32_t>(out + 8, rec.bat_hdr_len);
  encode(kBath, rec, out);
  encode_pairs(out + kBlockFixedBytes, rec.bat_num_bins, rec.bat_port, rec.bat_starbd);
  return len;
}

std::size_t put_amp(unsigned char *out, const qzsys_dsl &rec) {
  const std::size_t len = amp_block_bytes(rec);
  std::memset(out, 0, len);
  qz::put_be<int32_t>(out, rec.amp_type);
  qz::put_be<int32_t>(out + 4, static_cast<int32_t>(len));
  qz::put_be<int32_t>(out + 8, rec.amp_hdr_len);
  encode(kAmp, rec, out);
  encode_pairs(out + kBlockFixedBytes, rec.amp_num_samp, rec.amp_port, rec.amp_starbd);
  return len;
}

std::size_t put_comment_block(unsigned char *out, const qzsys_dsl &rec) {
  std::memset(out, 0, kCommentBlockBytes);
  qz::put_be<uint32_t>(out, QZSYS_DSL_COMM);
  qz::put_be<int32_t>(out + 4, static_cast<int32_t>(kCommentBlockBytes));
  qz::put_be<int32_t>(out + 8, static_cast<int32_t>(kBlockHeaderBytes));
  // Stopping at 79 characters leaves at least the last byte of the zeroed field as NUL, even when
  // the store's text has no terminator.
  std::memcpy(out + kBlockHeaderBytes, rec.comment, strnlen(rec.comment, QZSYS_DSL_COMMENT - 1));
  return kCommentBlockBytes;
}

int write_bytes(FILE *fp, const unsigned char *bytes, std::size_t n, int *error) {
  // Success means that stdio accepted all the bytes; they may still sit in its buffer until a
  // flush or close.
  if (fp == nullptr || std::fwrite(bytes, 1, n, fp) != n) {
    *error = QZ_ERROR_WRITE_FAIL;
    return QZ_FAILURE;
  }
  return QZ_SUCCESS;
}

}  // namespace qz::dsl
