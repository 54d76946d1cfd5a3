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

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz::singlebeam {

// Line limits in characters, without the terminator.
inline constexpr size_t kLimitShort = 255;  // formats 165, 166
inline constexpr size_t kLimitLong = 1023;  // formats 170, 172, 173, 174
inline constexpr size_t kLimitSoundings = 1943;

// Reads the next line of the descriptor's stream, at most size - 1
// characters with its line end (a '\n', "\r\n" or a lone '\r', as files
// from any system end lines); a longer line comes back in pieces, each
// taken as a line of its own. *text points at it, in the stream's buffer
// (valid until the next read) or in `spill` (size bytes); a NUL in the line
// ends it, *whole (when given) being the length with what follows the NUL.
// A byte-order mark before the file's first line is passed over.
// Sets the record position and the bytes consumed. False with error 4 at
// the end of the file.
// Inline: it runs once a record in every reader of the family.
inline bool read_line(qz_io_descriptor &d, char *spill, size_t size, const char **text, size_t *length, int *error,
                      size_t *whole = nullptr) {
  *text = spill;
  spill[0] = '\0';
  *length = 0;
  if (d.qzfp == nullptr) {
    *error = QZ_ERROR_READ_EOF;
    return false;
  }
  // Positions are counted, not asked of the stream: ftell costs a system call.
  d.file_record_pos = d.file_bytes_read;
  size_t taken = 0;
  *length = qz::text::next_text_line(d.qzfp, spill, size, text, &taken);
  if (*text == nullptr) {
    *text = spill;
    spill[0] = '\0';
    *error = QZ_ERROR_READ_EOF;
    return false;
  }
  // A NUL inside the line ends it for every later use; what follows it in
  // the line is still counted as read.
  d.file_bytes_read = static_cast<int>(static_cast<unsigned>(d.file_bytes_read) + static_cast<unsigned>(taken));
  if (d.file_record_pos == 0) {
    const size_t before = *length;
    qz::text::skip_byte_order_mark(text, length);
    taken -= before - *length;
  }
  if (whole != nullptr) *whole = taken;
  return true;
}

// save_int entry of every writer of the family: the stream's buffer is
// settled (write_text gives it a large one before the first write).
inline constexpr int kSaveStreamSized = QZ_SAVE_INT_COUNT - 1;

// Writes `n` characters to the descriptor's stream; false with error 5.
bool write_text(qz_io_descriptor &d, const char *text, size_t n, int *error);

// read_line for logs under a column-name line: a line that begins with the
// first 25 characters of `header` is passed over (one per call) for the
// next one.
bool read_line_after_header(qz_io_descriptor &d, const char *header, char *spill, size_t size, const char **text,
                            size_t *length, int *error);

// The date and clock of `time_i` to the whole second, as a line beside an
// epoch printed with "%.0f" (which rounds time_d) must show them: carried
// into the next second, and on through the date, when the epoch rounds up
// past the clock's second. A clock that names no time, or another second
// than the epoch's, is copied as it is.
void clock_of_epoch(const int time_i[7], double time_d, int out[7]);

// The text of a "#" comment line: from its second character, without its
// line end, cut to fit `size` bytes with the terminator.
void comment_text(const char *line, size_t n, char *out, size_t size);

// "#", at most `limit` characters of a comment and a line end unless the
// text has one; returns the length put in `out`, which holds limit + 2.
size_t comment_line(const char *comment, size_t limit, char *out);

// The characters of a comment, at most `limit`, that one line or record
// can hold: those before its first line end. A comment read from a format
// that keeps its line end carries one, and written on, that line end would
// start a line (or, in a fixed record, shift every record) of its own.
size_t comment_length(const char *comment, size_t limit);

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

// Clears a work record whose last member `comment` is zero past its first
// `comment_used` bytes (a member before it), so that a data line does not
// pay for clearing the whole comment. Whoever writes the comment sets
// comment_used; a record starts all zero.
template <typename Record>
void clear_record(Record &r) {
  const size_t used = r.comment_used < sizeof r.comment ? r.comment_used : sizeof r.comment;
  qz::clear_bytes(&r, offsetof(Record, comment));
  qz::clear_bytes(r.comment, used);
}

// The shared scanf-like cursor (white space skipped before each number).
using Scan = qz::text::Scan;

// The shape of the last line whose numbers were all plain, "[-]d[.d]":
// where its digits stand and what every other character is. A line of the
// same shape (the usual case, lines of one writer's layout) converts the
// same way, so its numbers are read from their known places, a word of
// digits at a time, without scanning; the values are those the shared
// conversion gives (the integer of the digits over a power of ten).
//
//   if (form.matches(line, n)) v = form.real(line, 0);  ...
//   else { form.start(); ... form.note(line, from, sc.p, false); ... form.learn(line, length); }
class LineForm {
 public:
  static constexpr size_t kMaxLength = 256;
  static constexpr int kMaxFields = 32;

  // Begins noting the numbers of a line that did not match; the shape
  // before is gone. Lines that seldom share a shape would pay for learning
  // each one: after a shape that fewer than four lines matched (less than
  // learning it costs), learning pauses for a number of lines that doubles
  // with each such shape in a row.
  void start() noexcept {
    if (length_ != 0) {
      backoff_ = hits_ > 3 ? 0 : backoff_ == 0 ? 1 : backoff_ < 256 ? 2 * backoff_ : 256;
      pause_ = backoff_;
    } else if (pause_ > 0) {
      --pause_;
    }
    hits_ = 0;
    length_ = 0;
    noted_ = 0;
    plain_ = pause_ == 0;
  }

  // False while learning pauses (or a number spoilt the shape): the caller
  // may then scan without noting.
  bool learning() const noexcept { return plain_; }

  // A number converted from [from, to) of the line (white space before it
  // already passed); `integer` for an int conversion. A number of any other
  // form spoils the shape being learnt.
  void note(const char *line, const char *from, const char *to, bool integer) noexcept {
    // Without a shape to learn (a number spoilt it, or learning pauses)
    // nothing is noted: no call.
    if (plain_) note_plain(line, from, to, integer);
  }

  // Takes the first `length` characters of the line, which hold every
  // number noted and the character after the last, for the shape; none
  // when a number was not plain or the line is too short or too long.
  void learn(const char *line, size_t length) noexcept {
    length_ = 0;
    if (!plain_ || length < 16 || length > kMaxLength) return;
    std::memcpy(chars_, line, length);
    // The digits' bits of each sixteen characters matches() compares, the
    // last sixteen overlapping the ones before.
    chunks_ = (length + 15) / 16;
    for (size_t c = 0; c < chunks_; c++) {
      const size_t at = c + 1 < chunks_ ? 16 * c : length - 16;
      digits_[c] = static_cast<uint16_t>(digit_bits(line + at));
    }
    // A vector field near the start reads up to the seventeenth character.
    for (int k = 0; k < noted_; k++)
      if (fields_[k].vector && fields_[k].window_end > length) {
        fields_[k].vector = false;
        fields_[k].divisor = static_cast<double>(fields_[k].scale);
      }
    fields_in_use_ = noted_;
    length_ = length;
  }

 private:
  void note_plain(const char *line, const char *from, const char *to, bool integer) noexcept {
    if (noted_ == kMaxFields || to - line > static_cast<ptrdiff_t>(kMaxLength)) {
      plain_ = false;
      return;
    }
    Field &f = fields_[noted_++];
    const char *q = from;
    f.start = static_cast<uint16_t>(from - line);
    f.negative = q < to && *q == '-';
    q += f.negative ? 1 : 0;
    const char *digits = q;
    while (q < to && qz::text::is_digit(*q)) ++q;
    const auto at = static_cast<size_t>(digits - line);
    const auto count = static_cast<size_t>(q - digits);
    size_t decimals = 0;
    f.fraction = f.fraction_low = Part{};
    if (!integer && q < to && *q == '.') {
      digits = ++q;
      while (q < to && qz::text::is_digit(*q)) ++q;
      decimals = static_cast<size_t>(q - digits);
      const size_t first = decimals <= 8 ? decimals : 8;
      f.fraction = part(static_cast<size_t>(digits - line), first);
      f.fraction_low = part(static_cast<size_t>(digits - line) + first, decimals <= 16 ? decimals - first : 0);
    }
    f.long_whole = count > 8;
    f.high = part(at, f.long_whole && count <= 16 ? count - 8 : 0);
    f.whole = part(at + (f.long_whole ? count - 8 : 0), f.long_whole ? 8 : count);
    f.scale = kPow10[decimals < 19 ? decimals : 19];
    f.scale_low = kPow10[decimals > 8 ? (decimals < 16 ? decimals : 16) - 8 : 0];
    f.divisor = static_cast<double>(f.scale);
    f.end = static_cast<size_t>(to - line);
    // Up to 19 digits make no overflow; past 15 the value may pass 2^53,
    // where real() leaves it to the shared conversion.
    const size_t total = count + decimals;
    f.wide = total > 15;
    plain_ = q == to && total >= 1 && total <= (integer ? 9u : 19u) && count <= 16 && decimals <= 16;
    // At most eight digits around a point: the word that ends with the
    // fraction and the one a character before it, which holds the whole
    // part one place up, over the point, make all the digits of one word.
    f.merged = decimals > 0 && total <= 8 && f.end >= 9;
    if (f.merged) {
      const size_t point = static_cast<size_t>(digits - line) - 1;
      f.merged_low = bytes(point + 1 - (f.end - 8), 8);
      f.merged_high = bytes(at - (f.end - 9), point - (f.end - 9));
    }
    // Nine to sixteen digits: the same with sixteen characters, converted
    // side by side. Those of a number that ends within the first sixteen
    // characters end at the seventeenth, the bytes past its last digit
    // zero: its digits' integer times a power of ten, over that power more,
    // exact while the two make at most 15 digits (learn() drops the vector
    // when the shape is shorter than its characters).
    f.window_end = f.end >= 17 ? f.end : 17;
    const size_t trailing = f.window_end - f.end;
    f.vector = kVectors && !integer && total > 8 && total <= 16 && (trailing == 0 || total + trailing <= 15);
    if (f.vector) {
      const bool point = !integer && decimals + count + 1 == f.end - at;
      const size_t stop = point ? at + count : f.end;  // where the whole part ends
      // Byte j of the low word is character window_end - 16 + j, of the
      // high word character window_end - 17 + j.
      const size_t base = f.window_end - 16;
      const size_t low_from = point ? stop + 1 - base : at - base, low_to = f.end - base;
      const size_t high_from = at + 1 - base, high_to = point ? stop + 1 - base : high_from;
      const uint64_t low[2] = {bytes(low_from, low_to), bytes(low_from, low_to, 8)};
      const uint64_t high[2] = {bytes(high_from, high_to), bytes(high_from, high_to, 8)};
      std::memcpy(f.vector_low, low, sizeof low);
      std::memcpy(f.vector_high, high, sizeof high);
      if (trailing > 0) f.divisor = static_cast<double>(f.scale) * static_cast<double>(kPow10[trailing]);
    }
  }

 public:
  // True when the line of n characters has the shape learnt.
  bool matches(const char *line, size_t n) const noexcept {
    if (length_ == 0 || n < length_) return false;
#if defined(__SSE2__)
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    for (size_t k = 0; k < chunks_; k++) {
      const size_t at = k + 1 < chunks_ ? 16 * k : length_ - 16;
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(line + at));
      const __m128i want = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chars_ + at));
      const __m128i value = _mm_sub_epi8(c, zero);
      const auto digit = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(value, nine), value)));
      const auto same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, want)));
      if (digit != digits_[k] || (same | digits_[k]) != 0xFFFF) return false;
    }
#else
    for (size_t k = 0; k < length_; k++) {
      const bool digit = qz::text::is_digit(chars_[k]);
      if (digit ? !qz::text::is_digit(line[k]) : line[k] != chars_[k]) return false;
    }
#endif
    ++hits_;
    return true;
  }

  // Of a line that matches: the number of field k (in the order noted), and
  // where it ends. real() always inline: left to the inliner's budget it
  // became a call per number once a reader's unmatched path grew.
  [[gnu::always_inline]] double real(const char *line, int k) const noexcept {
    const Field &f = fields_[k];
    uint64_t mantissa = 0;
    if (f.merged) {
      const uint64_t low = qz::text::digit_word(line + f.end - 8) & f.merged_low;
      const uint64_t high = qz::text::digit_word(line + f.end - 9) & f.merged_high;
      mantissa = qz::text::digits_value(low | high, 8);
#if defined(__SSE2__)
    } else if (f.vector) {
      mantissa = sixteen_digits(line + f.window_end, f);
#endif
    } else {
      uint64_t fraction = value(line, f.fraction);
      if (f.scale_low > 1) fraction = fraction * f.scale_low + value(line, f.fraction_low);
      mantissa = whole(line, f) * f.scale + fraction;
    }
    if (f.wide && mantissa > (uint64_t{1} << 53)) {
      double v = 0.0;
      qz::text::number(line + f.start, line + f.end, v);
      return v;
    }
    const double m = static_cast<double>(static_cast<int64_t>(mantissa)) / f.divisor;
    return f.negative ? -m : m;
  }
  int integer(const char *line, int k) const noexcept {
    const Field &f = fields_[k];
    const auto v = static_cast<int>(whole(line, f));
    return f.negative ? -v : v;
  }
  size_t end(int k) const noexcept { return fields_[k].end; }
  size_t length() const noexcept { return length_; }
  int fields() const noexcept { return fields_in_use_; }

 private:
  // Up to eight digits of a known place, read as one word: the word at
  // `at`, moved up by `shift` bits and masked so that the digits fill its
  // top and the bytes below them are zero digits.
  struct Part {
    uint16_t at = 0;
    uint8_t shift = 0;
    uint64_t mask = 0;
  };
  struct Field {
    bool negative = false;
    bool long_whole = false;  // more than eight digits before the point
    bool wide = false;        // more than 15 digits: may not be held exactly
    bool merged = false;      // all its digits read as one word (see note())
    uint64_t merged_low = 0, merged_high = 0;
    bool vector = false;  // all its digits read as sixteen characters (see note())
    uint8_t vector_low[16] = {}, vector_high[16] = {};
    size_t window_end = 0;                     // where those sixteen characters end
    uint16_t start = 0;                        // where the number (its sign) starts
    Part high, whole, fraction, fraction_low;  // fraction: its first 8 digits, fraction_low the rest
    uint64_t scale = 1;                        // ten to the count of the fraction's digits
    uint64_t scale_low = 1;                    // ten to the count of fraction_low's digits
    double divisor = 1.0;                      // scale as a double (for a window past the number, more)
    size_t end = 0;
  };

  // The part for `count` (0 to 8) digits at `at` of a shape at least 16
  // characters long: the word that ends with them, or near the line's
  // start the word that begins with them.
  static Part part(size_t at, size_t count) noexcept {
    Part p;
    if (count == 0) return p;
    if (at + count >= 8) {
      p.at = static_cast<uint16_t>(at + count - 8);
      p.mask = ~uint64_t{0} << (8 * (8 - count));
    } else {
      p.at = static_cast<uint16_t>(at);
      p.shift = static_cast<uint8_t>(8 * (8 - count));
      p.mask = ~uint64_t{0};
    }
    return p;
  }

#if defined(__SSE2__)
  static constexpr bool kVectors = true;

  // The digits of a vector field that ends before `end`: the sixteen
  // characters before it and the sixteen one place further back, each
  // masked to its digits, are all the digits in order, the whole part moved
  // over the point; pairs, fours and eights are then added up side by side.
  static uint64_t sixteen_digits(const char *end, const Field &f) noexcept {
    const __m128i zero_char = _mm_set1_epi8('0');
    const auto load = [](const void *at) { return _mm_loadu_si128(static_cast<const __m128i *>(at)); };
    const __m128i low = _mm_and_si128(_mm_sub_epi8(load(end - 16), zero_char), load(f.vector_low));
    const __m128i high = _mm_and_si128(_mm_sub_epi8(load(end - 17), zero_char), load(f.vector_high));
    const __m128i d = _mm_or_si128(low, high);
    const __m128i zero = _mm_setzero_si128();
    const __m128i tens = _mm_setr_epi16(10, 1, 10, 1, 10, 1, 10, 1);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(d, zero), tens),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(d, zero), tens));
    const __m128i fours = _mm_madd_epi16(pairs, _mm_setr_epi16(100, 1, 100, 1, 100, 1, 100, 1));
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_setr_epi16(10000, 1, 10000, 1, 10000, 1, 10000, 1));
    const auto both = static_cast<uint64_t>(_mm_cvtsi128_si64(eights));
    return (both & 0xFFFFFFFFu) * 100000000u + (both >> 32);
  }
#else
  static constexpr bool kVectors = false;
#endif

  // Ten to the powers 0 to 19.
  static constexpr auto kPow10 = [] {
    std::array<uint64_t, 20> p{};
    p[0] = 1;
    for (size_t k = 1; k < p.size(); k++) p[k] = 10 * p[k - 1];
    return p;
  }();

  // The word with all bits set in bytes from - offset to to - offset (those
  // of 0 to 7 among them).
  static uint64_t bytes(size_t from, size_t to, size_t offset = 0) noexcept {
    const auto clamp = [offset](size_t k) { return k <= offset ? 0 : k - offset >= 8 ? 8 : k - offset; };
    const size_t lo = clamp(from), hi = clamp(to);
    if (hi <= lo) return 0;
    const uint64_t below_hi = hi == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * hi)) - 1;
    return below_hi & ~((uint64_t{1} << (8 * lo)) - 1);
  }

  // A bit for each digit of the sixteen characters at p.
  static unsigned digit_bits(const char *p) noexcept {
#if defined(__SSE2__)
    const __m128i value = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), _mm_set1_epi8('0'));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(value, _mm_set1_epi8(9)), value)));
#else
    unsigned bits = 0;
    for (size_t k = 0; k < 16; k++) bits |= qz::text::is_digit(p[k]) ? 1u << k : 0u;
    return bits;
#endif
  }

  static uint64_t value(const char *line, Part p) noexcept {
    return qz::text::digits_value((qz::text::digit_word(line + p.at) << p.shift) & p.mask, 8);
  }

  static uint64_t whole(const char *line, const Field &f) noexcept {
    const uint64_t low = value(line, f.whole);
    return f.long_whole ? value(line, f.high) * 100000000u + low : low;
  }


  char chars_[kMaxLength] = {};
  uint16_t digits_[kMaxLength / 16] = {};  // a bit for each digit of each chunk of chars_
  size_t chunks_ = 0;
  Field fields_[kMaxFields] = {};
  size_t length_ = 0;  // 0: no shape yet
  int noted_ = 0;
  int fields_in_use_ = 0;
  bool plain_ = false;
  mutable unsigned hits_ = 0;  // lines that matched the shape
  unsigned backoff_ = 0;       // lines not learnt after the next shape that did not pay
  unsigned pause_ = 0;         // lines still to pass before learning again
};

// The scanf-like cursor of a line that did not match its LineForm: each
// number it converts is noted in the form.
struct NotedScan : Scan {
  const char *line;
  LineForm *form;

  bool i(int &v) noexcept { return noted(v); }
  bool d(double &v) noexcept { return noted(v); }

 private:
  template <typename T>
  bool noted(T &v) noexcept {
    constexpr bool integer = std::is_same_v<T, int>;
    skip();
    const char *from = p;
    bool converted = false;
    if constexpr (integer)
      converted = Scan::i(v);
    else
      converted = Scan::d(v);
    if (converted) form->note(line, from, p, integer);
    return converted;
  }
};

}  // namespace qz::singlebeam

#endif
