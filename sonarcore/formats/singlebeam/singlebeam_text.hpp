// Line reading and field scanning shared by the text formats of the
// single-beam family.
//
//   char line[qz::singlebeam::kLimitR2r + 1];
//   size_t n;
//   if (!qz::singlebeam::read_line(d, line, sizeof line, &n, error)) return QZ_FAILURE;  // error 4
//   qz::singlebeam::Scan sc{line, line + n};
//   int year; double lon;
//   if (sc.i(year) && sc.lit('-') && ... && sc.d(lon)) ...
#ifndef SONARCORE_FORMATS_SINGLEBEAM_SINGLEBEAM_TEXT_HPP
#define SONARCORE_FORMATS_SINGLEBEAM_SINGLEBEAM_TEXT_HPP

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "sonarcore/qz_io.h"

namespace qz::singlebeam {

// Line limits in characters, without the terminator.
inline constexpr size_t kLimitShort = 255;  // formats 165, 166
inline constexpr size_t kLimitLong = 1023;  // formats 170, 172, 173, 174
inline constexpr size_t kLimitSoundings = 1943;

// Reads the next line of the descriptor's stream, at most size - 1
// characters with its newline; a longer line comes back in pieces, each
// taken as a line of its own. Sets the record position and the bytes
// consumed. False with error 4 at the end of the file.
bool read_line(qz_io_descriptor &d, char *buf, size_t size, size_t *length, int *error);

// Writes `n` characters to the descriptor's stream; false with error 5.
bool write_text(qz_io_descriptor &d, const char *text, size_t n, int *error);

// read_line for logs under a column-name line: a line that begins with the
// first 25 characters of `header` is passed over (one per call) for the
// next one.
bool read_line_after_header(qz_io_descriptor &d, const char *header, char *buf, size_t size, size_t *length,
                            int *error);

// The text of a "#" comment line: from its second character, without its
// line end, cut to fit `size` bytes with the terminator.
void comment_text(const char *line, size_t n, char *out, size_t size);

// "#", at most `limit` characters of a comment and a line end unless the
// text has one; returns the length put in `out`, which holds limit + 2.
size_t comment_line(const char *comment, size_t limit, char *out);

// Whole seconds and microseconds of a decimal seconds value, the fraction
// rounded to the nearest microsecond (39.329894 is held a hair below its
// decimal value and must not become 329893 us); a fraction that rounds up to
// a whole second stays at 999999 us, so the second never becomes 60. False
// when the value cannot be held.
inline bool split_seconds(double sec, int *whole, int *micro) {
  if (!std::isfinite(sec) || sec <= -2.0e9 || sec >= 2.0e9) return false;
  const double w = std::floor(sec);
  const long long us = std::llround((sec - w) * 1.0e6);
  *whole = static_cast<int>(w);
  *micro = static_cast<int>(us > 999999 ? 999999 : us);
  return true;
}

// A scanf-like cursor: each conversion skips leading white space as %d and
// %lf do; a literal matches exactly, with no skipping.
struct Scan {
  const char *p;
  const char *end;

  static constexpr bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
  void skip() {
    while (p < end && space(*p)) ++p;
  }
  bool lit(char c) {
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
  bool i(int &v) { return number(v); }
  bool d(double &v) { return number(v); }

 private:
  // from_chars takes a leading '-' but not a '+', which scanf also takes.
  template <typename T>
  bool number(T &v) {
    skip();
    const char *q = p;
    if (q < end && *q == '+') {
      ++q;
      if (q < end && *q == '-') return false;
    }
    const auto r = std::from_chars(q, end, v);
    if (r.ec != std::errc{}) return false;
    p = r.ptr;
    return true;
  }
};

}  // namespace qz::singlebeam

#endif
