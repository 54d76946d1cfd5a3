// The fixed-record classic Sea Beam formats 11 to 15 as one codec: each
// format is a row of kFixedFormats (record size, byte order, comment test,
// field offsets, beam order), and one reader and one writer serve them all.
#ifndef SONARCORE_FORMATS_SEABEAM_SB_FIXED_CODEC_HPP
#define SONARCORE_FORMATS_SEABEAM_SB_FIXED_CODEC_HPP

#include <cstddef>
#include <cstdint>

#include "sonarcore/formats/seabeam/qzsys_sb.h"

namespace qz::sbfixed {

inline constexpr int kNoField = -1;
inline constexpr int kLargestRecord = 112;

enum class CommentTest {
  HashByte,   // byte 0 is '#'
  WordAbove,  // the signed word at comment_word exceeds comment_threshold
};

// Byte offsets of the store's fields in a survey record; kNoField where the
// format has none.
struct Fields {
  int year, day, min, sec;
  int lon2u, lon2b, lat2u, lat2b;
  int sbtim, sbhdg;
  int axis, major, minor;
  int deph, dist;
};

struct FixedFormat {
  int format;
  const char *name;  // lower case, as in the driver function names
  int record_size;
  bool little_endian;
  CommentTest comment_test;
  int comment_word;
  int comment_threshold;
  char marker;            // the comment marker, written twice
  bool pairs_swapped;     // comment characters packed two per word in file order
  int beams;              // 16 (uncentred) or 19
  bool mirrored;          // record beam i is store element 18 - i
  bool pad_after_five;    // two pad bytes after every fifth record
  bool signed_longitude;  // lon2u may be negative (west)
  Fields at;
};

// clang-format off
//                      year day min sec lon2u lon2b lat2u lat2b sbtim sbhdg axis major minor deph dist
inline constexpr Fields kMrgFields{0, 2, 4, 6, 8, 10, 12, 14, 22, 24, kNoField, kNoField, kNoField, 26, 58};
inline constexpr Fields kCenFields{4, 6, 8, 10, 26, 28, 22, 24, 30, 32, 20, 12, 16, 34, 72};
inline constexpr Fields kLsiFields{98, 96, 94, 92, 90, 88, 86, 84, kNoField, 82, 76, 78, 80, 0, 38};
inline constexpr Fields kUriFields{98, 96, 94, 92, 90, 88, 86, 84, 100, 82, 76, 78, 80, 0, 38};

inline constexpr FixedFormat kFixedFormats[] = {
    {.format = QZF_SBSIOMRG, .name = "sbsiomrg", .record_size = 100, .little_endian = false,
     .comment_test = CommentTest::HashByte, .comment_word = 0, .comment_threshold = 0, .marker = '#',
     .pairs_swapped = false, .beams = 16, .mirrored = false, .pad_after_five = false, .signed_longitude = false,
     .at = kMrgFields},
    {.format = QZF_SBSIOCEN, .name = "sbsiocen", .record_size = 112, .little_endian = false,
     .comment_test = CommentTest::WordAbove, .comment_word = 4, .comment_threshold = 7000, .marker = 'c',
     .pairs_swapped = false, .beams = 19, .mirrored = false, .pad_after_five = false, .signed_longitude = false,
     .at = kCenFields},
    {.format = QZF_SBSIOLSI, .name = "sbsiolsi", .record_size = 100, .little_endian = false,
     .comment_test = CommentTest::WordAbove, .comment_word = 0, .comment_threshold = 15000, .marker = 'c',
     .pairs_swapped = false, .beams = 19, .mirrored = false, .pad_after_five = false, .signed_longitude = false,
     .at = kLsiFields},
    {.format = QZF_SBURICEN, .name = "sburicen", .record_size = 102, .little_endian = false,
     .comment_test = CommentTest::WordAbove, .comment_word = 0, .comment_threshold = 15000, .marker = 'c',
     .pairs_swapped = true, .beams = 19, .mirrored = true, .pad_after_five = false, .signed_longitude = false,
     .at = kUriFields},
    {.format = QZF_SBURIVAX, .name = "sburivax", .record_size = 102, .little_endian = true,
     .comment_test = CommentTest::WordAbove, .comment_word = 0, .comment_threshold = 15000, .marker = 'c',
     .pairs_swapped = false, .beams = 19, .mirrored = true, .pad_after_five = true, .signed_longitude = true,
     .at = kUriFields},
};
// clang-format on

// The row of a format id; the id must be one of 11 to 15.
constexpr const FixedFormat &format_row(int format) {
  for (const FixedFormat &f : kFixedFormats)
    if (f.format == format) return f;
  return kFixedFormats[0];
}

// What a record holds.
enum class RecordKind { Survey, Comment, Unusable };

// What a record of the format (11 to 15) holds; a survey or comment record
// is decoded into the store (kind set) unless s is null. One instance per
// format: its offsets, byte order, comment test and beam layout are then
// constants.
template <int Format>
RecordKind read_record(const unsigned char *record, qzsys_sb *s);

// The store (kind 1 or 2) as one record of record_size bytes; bytes no field
// fills are zero.
void encode(const FixedFormat &f, const qzsys_sb &s, unsigned char *record);

// The first beam and count of the beams format 11 writes from the store.
struct RawSpan {
  int first;
  int count;
};
RawSpan raw_span(const qzsys_sb &s);

}  // namespace qz::sbfixed

#endif
