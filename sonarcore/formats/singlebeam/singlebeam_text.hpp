// Line reading and field scanning shared by the text formats of the
// single-beam family.
//
//   char spill[qz::singlebeam::kLimitLong + 1];
//   const char *line;  size_t n;
//   if (!qz::singlebeam::read_line(d, spill, sizeof spill, &line, &n, error)) return QZ_FAILURE;  // error 4
//   qz::singlebeam::Scan sc{line, line + n};
//   int year; double lon;
//   if (sc.i(year) && sc.lit('-') && ... && sc.d(lon)) ...
#ifndef SONARCORE_FORMATS_SINGLEBEAM_SINGLEBEAM_TEXT_HPP
#define SONARCORE_FORMATS_SINGLEBEAM_SINGLEBEAM_TEXT_HPP

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace qz::singlebeam {

// Line limits in characters, without the terminator.
inline constexpr size_t kLimitShort = 255;  // formats 165, 166
inline constexpr size_t kLimitLong = 1023;  // formats 170, 172, 173, 174
inline constexpr size_t kLimitSoundings = 1943;

// Reads the next line of the descriptor's stream, at most size - 1
// characters with its newline; a longer line comes back in pieces, each
// taken as a line of its own. *text points at it, in the stream's buffer
// (valid until the next read) or in `spill` (size bytes); a NUL in the line
// ends it. Sets the record position and the bytes consumed. False with
// error 4 at the end of the file.
// Inline: it runs once a record in every reader of the family.
inline bool read_line(qz_io_descriptor &d, char *spill, size_t size, const char **text, size_t *length, int *error) {
  *text = spill;
  spill[0] = '\0';
  *length = 0;
  if (d.qzfp == nullptr) {
    *error = QZ_ERROR_READ_EOF;
    return false;
  }
  // Positions are counted, not asked of the stream: ftell costs a system call.
  d.file_record_pos = d.file_bytes_read;
  *length = qz::text::next_line(d.qzfp, spill, size, text);
  if (*text == nullptr) {
    *text = spill;
    spill[0] = '\0';
    *error = QZ_ERROR_READ_EOF;
    return false;
  }
  // A NUL inside the line ends it for every later use.
  d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + static_cast<unsigned>(*length));
  return true;
}

// Writes `n` characters to the descriptor's stream; false with error 5.
bool write_text(qz_io_descriptor &d, const char *text, size_t n, int *error);

// read_line for logs under a column-name line: a line that begins with the
// first 25 characters of `header` is passed over (one per call) for the
// next one.
bool read_line_after_header(qz_io_descriptor &d, const char *header, char *spill, size_t size, const char **text,
                            size_t *length, int *error);

// The text of a "#" comment line: from its second character, without its
// line end, cut to fit `size` bytes with the terminator.
void comment_text(const char *line, size_t n, char *out, size_t size);

// "#", at most `limit` characters of a comment and a line end unless the
// text has one; returns the length put in `out`, which holds limit + 2.
size_t comment_line(const char *comment, size_t limit, char *out);

// llround of |x| below 2^52, where the whole part and the rest are exact,
// without the library call.
inline long long round_nearest(double x) {
  const double a = std::fabs(x);
  long long n = static_cast<long long>(a);
  if (a - static_cast<double>(n) >= 0.5) ++n;
  return x < 0.0 ? -n : n;
}

// floor of x as an int, for |x| within the range of int: from 0 up it is the
// truncation, which needs no rounding step.
inline int floor_int(double x) {
  return x >= 0.0 ? static_cast<int>(x) : static_cast<int>(std::floor(x));
}

// Whole seconds and microseconds of a decimal seconds value, the fraction
// rounded to the nearest microsecond (39.329894 is held a hair below its
// decimal value and must not become 329893 us); a fraction that rounds up to
// a whole second stays at 999999 us, so the second never becomes 60. False
// when the value cannot be held.
inline bool split_seconds(double sec, int *whole, int *micro) {
  if (!std::isfinite(sec) || sec <= -2.0e9 || sec >= 2.0e9) return false;
  const int w = floor_int(sec);
  const long long us = round_nearest((sec - w) * 1.0e6);
  *whole = w;
  *micro = static_cast<int>(us > 999999 ? 999999 : us);
  return true;
}

// memset to zero and memcpy, always through the C library. For a constant
// size of a few hundred bytes or more (a work record, a store's comment) the
// compiler puts a string instruction in place, which here costs about 20 ns
// against the library's 3 to 12: out of line, the size stays unknown to it.
void zero_bytes(void *p, size_t n);
void copy_bytes(void *to, const void *from, size_t n);

// Clears a work record whose last member `comment` is zero past its first
// `comment_used` bytes (a member before it), so that a data line does not
// pay for clearing the whole comment. Whoever writes the comment sets
// comment_used; a record starts all zero.
template <typename Record>
void clear_record(Record &r) {
  const size_t used = r.comment_used < sizeof r.comment ? r.comment_used : sizeof r.comment;
  zero_bytes(&r, offsetof(Record, comment));
  zero_bytes(r.comment, used);
}

// The shared scanf-like cursor (white space skipped before each number).
using Scan = qz::text::Scan;

}  // namespace qz::singlebeam

#endif
