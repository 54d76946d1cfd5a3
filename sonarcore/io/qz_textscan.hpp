// Scanning the numbers of text records in place: one set of conversions for
// every text reader, so that signs, exponents, white space and what stops a
// number mean the same in all of them.
//
//   qz::text::Scan sc{line, line + n};          // never reads at or past end
//   int year; double lon;
//   if (sc.i(year) && sc.lit('-') && sc.d(lon)) ...
//   double v;  const char *q = qz::text::number(p, end, v);   // nullptr: none
//
//   const char *text;  size_t n = qz::text::next_line(fp, spill, sizeof spill, &text);
//
// Lines come from the stream's own buffer where the C library lets us see
// it (a view valid until the next call on the stream), otherwise, and for a
// line that runs past the buffered part, they are copied into `spill`.
//
// A number is what std::from_chars reads (decimal digits with an optional
// fraction and exponent, "inf", "nan"), after an optional sign: '+' is taken
// as the C library's scanners take it, but "+-" is no number. A value out
// of the range of its type does not convert. Plain decimals whose digits
// make an integer of at most 2^53 (up to 19 digits, leading zeros included)
// take an exact shortcut (that integer over a power of ten, both held
// exactly, so the division rounds correctly): the same value from_chars
// gives, several times faster.
#ifndef SONARCORE_IO_QZ_TEXTSCAN_HPP
#define SONARCORE_IO_QZ_TEXTSCAN_HPP

#include <bit>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qz::text {

// White space of the C locale, as isspace and the scanners see it.
// One bit for each: ' ' and '\t' to '\r'.
inline constexpr uint64_t kSpaceBits = (uint64_t{1} << ' ') | 0x3E00;

// Every white space character is at most ' ': one test sends the usual digit
// or sign on its way; the rest are told apart by their bits.
constexpr bool is_space(char c) noexcept {
  const auto u = static_cast<unsigned char>(c);
  return u <= ' ' && ((kSpaceBits >> u) & 1) != 0;
}

constexpr bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

inline const char *skip_space(const char *p, const char *end) noexcept {
  while (p < end && is_space(*p)) ++p;
  return p;
}

inline const char *skip_blanks(const char *p, const char *end) noexcept {
  while (p < end && *p == ' ') ++p;
  return p;
}

// The end of the word at p: the next white space or `end`.
inline const char *word_end(const char *p, const char *end) noexcept {
  while (p < end && !is_space(*p)) ++p;
  return p;
}

// ---- eight characters at a time -----------------------------------------
// For runs of digits read as one word where eight characters are known to
// be there; little-endian machines only (kDigitWords), others take the loops.

inline constexpr bool kDigitWords = std::endian::native == std::endian::little;

// The eight characters at p, the first in the low byte, each minus '0', so
// that digits become their values.
inline uint64_t digit_word(const char *p) noexcept {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w ^ 0x3030303030303030u;
}

// The high bit of each byte of a digit_word that is no digit; only the first
// one is sure (a carry may mark a digit after another character).
constexpr uint64_t non_digits(uint64_t t) noexcept {
  return ((t + 0x7676767676767676u) | t) & 0x8080808080808080u;
}

// The digits a digit_word begins with: 0 to 8.
constexpr unsigned digit_run(uint64_t t) noexcept {
  return static_cast<unsigned>(std::countr_zero(non_digits(t))) / 8u;
}

// The value of the first n (1 to 8) digits of a digit_word: moved to the top
// behind zeros, then added up in pairs, fours and eights.
constexpr uint32_t digits_value(uint64_t t, unsigned n) noexcept {
  uint64_t d = t << (8 * (8 - n));
  d = d * 10 + (d >> 8);
  d = (((d & 0x000000FF000000FFu) * 0x000F424000000064u) + (((d >> 16) & 0x000000FF000000FFu) * 0x0000271000000001u)) >>
      32;
  return static_cast<uint32_t>(d);
}

// The words of [p, end) that are each ended by one blank, in turn: take(word,
// length) for each (a length of 0 for a second blank) until it returns
// false. The blanks are found a block at a time, so where a word starts
// never waits on reading the one before; eight characters past the start of
// each word given can be read. Returns where the next word starts:
// the one refused, or the first not given (near the end, or without SSE2).
template <typename Take>
inline const char *blank_words(const char *p, const char *end, Take &&take) {
#if defined(__SSE2__)
  const __m128i blank = _mm_set1_epi8(' ');
  const auto blanks = [&](const char *block) {
    const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block));
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chars, blank))));
  };
  // Sixty-four characters a step where there is room: the loop over a
  // step's blanks ends, a branch hard to foresee, a quarter as often.
  const char *block = p;
  for (; end - block >= 72; block += 64) {
    uint64_t m = blanks(block) | blanks(block + 16) << 16 | blanks(block + 32) << 32 | blanks(block + 48) << 48;
    for (; m != 0; m &= m - 1) {
      const char *stop = block + std::countr_zero(m);
      if (!take(p, static_cast<unsigned>(stop - p))) return p;
      p = stop + 1;
    }
  }
  for (; end - block >= 24; block += 16) {
    for (uint64_t m = blanks(block); m != 0; m &= m - 1) {
      const char *stop = block + std::countr_zero(m);
      if (!take(p, static_cast<unsigned>(stop - p))) return p;
      p = stop + 1;
    }
  }
#else
  (void)end;
  (void)take;
#endif
  return p;
}

// The form of a plain decimal read before: the places of its digits, of its
// point and of the blank after it. Numbers in columns of one form (a line of
// readings printed alike) are then told by one test of a word each, and the
// next one's start does not wait on where this one ends.
struct DecimalForm {
  uint64_t fixed = 0;   // the bytes that must be as in `want`: the point and the blank after
  uint64_t want = 0;    // those characters, minus '0' as in a digit_word
  uint64_t digits = 0;  // the high bit of each digit's byte
  uint64_t below = 0;   // the bytes before the point (all of them without one)
  unsigned length = 0;  // characters of the number; 0 for no form yet
  unsigned count = 0;   // its digits
  double scale = 1.0;   // the power of ten it is divided by
};

namespace detail {

// blank_decimal below; `form` (when given) takes the form of a number
// after one blank, without a sign, that a blank ends.
inline const char *blank_decimal(const char *p, const char *end, double &v, DecimalForm *form) noexcept {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  if constexpr (!kDigitWords) return nullptr;
  const char *const from = p;
  while (p < end && *p == ' ') ++p;
  const bool negative = p < end && *p == '-';
  p += negative ? 1 : 0;
  if (end - p < 8) return nullptr;
  const uint64_t t = digit_word(p);
  const uint64_t w = t ^ 0x3030303030303030u;  // the characters
  const uint64_t other = non_digits(t);
  if (other == 0) return nullptr;
  const unsigned first = static_cast<unsigned>(std::countr_zero(other)) / 8u;
  unsigned stop = first;  // the character that ends the number
  unsigned decimals = 0;
  unsigned n = first;  // digits
  uint64_t digits = t;
  uint64_t below = ~uint64_t{0};
  if (static_cast<char>(w >> (8 * first)) == '.') {
    // Dropped but for the point: the fraction's digits move down a byte.
    const uint64_t rest = other & ~(uint64_t{0x80} << (8 * first));
    if (rest == 0) return nullptr;
    stop = static_cast<unsigned>(std::countr_zero(rest)) / 8u;
    decimals = stop - first - 1;
    if (decimals == 0) return nullptr;
    n = stop - 1;
    below = (uint64_t{1} << (8 * first)) - 1;
    digits = (t & below) | ((t >> 8) & ~below);
  }
  const char ender = static_cast<char>(w >> (8 * stop));
  if (first == 0 || !is_space(ender)) return nullptr;
  const double m = static_cast<double>(static_cast<int64_t>(digits_value(digits, n))) / kPow10[decimals];
  v = negative ? -m : m;
  if (form != nullptr && !negative && p == from + 1 && ender == ' ') {
    const uint64_t end_byte = uint64_t{0xFF} << (8 * stop);
    const uint64_t point_byte = decimals != 0 ? uint64_t{0xFF} << (8 * first) : 0;
    form->fixed = end_byte | point_byte;
    form->want = t & form->fixed;
    form->digits = ((uint64_t{1} << (8 * stop)) - 1) & ~point_byte & 0x8080808080808080u;
    form->below = below;
    form->length = stop;
    form->count = n;
    form->scale = kPow10[decimals];
  }
  return p + stop;
}

}  // namespace detail

// Blanks, then a plain decimal "[-]d[.d]" of at most seven characters (the
// point included, with digits on both sides of it) and the white space that
// ends it, read as one word: the value of number() below. Returns the character
// after it, or nullptr (v untouched) for any other form and with fewer than
// eight characters left after the sign; the general scan takes those.
inline const char *blank_decimal(const char *p, const char *end, double &v) noexcept {
  return detail::blank_decimal(p, end, v, nullptr);
}

// The same, told by one test when it has the form of the last number that
// `form` took (one blank, the same places of digits and point, a blank
// after it); others as above, their form kept for the next.
inline const char *blank_decimal(const char *p, const char *end, double &v, DecimalForm &form) noexcept {
  if (form.length != 0 && end - p >= 9 && *p == ' ') {
    const uint64_t t = digit_word(p + 1);
    if (((t ^ form.want) & form.fixed) == 0 && (non_digits(t) & form.digits) == 0) {
      const uint64_t digits = (t & form.below) | ((t >> 8) & ~form.below);
      v = static_cast<double>(static_cast<int64_t>(digits_value(digits, form.count))) / form.scale;
      return p + 1 + form.length;
    }
  }
  return detail::blank_decimal(p, end, v, &form);
}

namespace detail {

// Where from_chars should start: past a '+', which it does not take itself;
// nullptr for "+-".
inline const char *after_plus(const char *p, const char *end) noexcept {
  if (p < end && *p == '+') {
    ++p;
    if (p < end && *p == '-') return nullptr;
  }
  return p;
}

// from_chars of a decimal T at p, a leading '+' allowed; v untouched on failure.
template <typename T>
inline const char *decimal(const char *p, const char *end, T &v) noexcept {
  const char *s = after_plus(p, end);
  if (s == nullptr) return nullptr;
  T value{};
  const auto r = std::from_chars(s, end, value);
  if (r.ec != std::errc{}) return nullptr;
  v = value;
  return r.ptr;
}

}  // namespace detail

// The decimal number at p (no white space skipped) into v; returns the
// character after it, or nullptr (v untouched) when none converts.
inline const char *number(const char *p, const char *end, double &v) noexcept {
  static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                      1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
  const char *q = p;
  bool negative = false;
  if (q < end && (*q == '-' || *q == '+')) negative = *q++ == '-';
  uint64_t mantissa = 0;
  const char *first = q;
  const char *fraction = nullptr;
  // Each character's digit value is taken once, as the test and the
  // addend both.
  const auto digit = [](char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - unsigned{'0'}; };
  // Text that ends in neither a digit nor a point (a line with its newline)
  // stops every run of digits before `end`: no test for it per character.
  if (q < end && !is_digit(end[-1]) && end[-1] != '.') {
    // Two digits a step: a digit is never the text's last character here,
    // so the one after it can be read.
    const auto run = [&] {
      for (;;) {
        const unsigned a = digit(q[0]);
        if (a > 9) return;
        const unsigned b = digit(q[1]);
        if (b > 9) {
          mantissa = mantissa * 10 + a;
          ++q;
          return;
        }
        mantissa = mantissa * 100 + (a * 10 + b);
        q += 2;
      }
    };
    run();
    if (*q == '.') {
      fraction = ++q;
      run();
    }
  } else {
    for (unsigned k; q < end && (k = digit(*q)) <= 9; ++q) mantissa = mantissa * 10 + k;
    if (q < end && *q == '.') {
      fraction = ++q;
      for (unsigned k; q < end && (k = digit(*q)) <= 9; ++q) mantissa = mantissa * 10 + k;
    }
  }
  const ptrdiff_t decimals = fraction != nullptr ? q - fraction : 0;
  const auto digits = static_cast<size_t>(q - first - (fraction != nullptr ? 1 : 0));
  // Up to 19 digits cannot wrap; a mantissa of at most 2^53 is held exactly.
  // (One test for 1 to 15 digits; 'e' and 'E' differ only in bit 5.)
  if ((digits - 1 < 15 || (digits - 1 < 19 && mantissa <= (uint64_t{1} << 53))) && (q == end || (*q | 0x20) != 'e')) {
    // At most 2^53 here, so the signed conversion (one instruction) is exact.
    const double m = static_cast<double>(static_cast<int64_t>(mantissa)) / kPow10[decimals];
    v = negative ? -m : m;
    return q;
  }
  return detail::decimal(p, end, v);
}

// The decimal integer at p (no white space skipped), as number() above.
inline const char *number(const char *p, const char *end, int &v) noexcept {
  return detail::decimal(p, end, v);
}

// A hexadecimal integer at p: a sign, an optional "0x", hexadecimal digits
// of at most 32 bits (a negative one wraps, as strtoul's does).
inline const char *hex(const char *p, const char *end, int &v) noexcept {
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (end - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) p += 2;
  unsigned u = 0;
  const auto r = std::from_chars(p, end, u, 16);
  if (r.ec != std::errc{}) return nullptr;
  v = static_cast<int>(negative ? 0u - u : u);
  return r.ptr;
}

// The integer of a fixed column [p, end), its leading blanks already
// skipped: one sign, then digits up to the first other character; 0 without
// digits. Columns are at most 9 digits wide, so it cannot overflow.
inline int column_int(const char *p, const char *end) noexcept {
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int v = 0;
  for (; p < end && is_digit(*p); ++p) v = v * 10 + (*p - '0');
  return negative ? -v : v;
}

// A scanf-like cursor over [p, end): each conversion first skips white space
// as %d and %lf do; a literal matches exactly, with no skipping. A failed
// conversion leaves the cursor past the white space.
struct Scan {
  const char *p;
  const char *end;

  static constexpr bool space(char c) noexcept { return is_space(c); }
  void skip() noexcept { p = skip_space(p, end); }
  bool at_end() const noexcept { return p >= end; }

  bool lit(char c) noexcept {
    if (p < end && *p == c) {
      ++p;
      return true;
    }
    return false;
  }
  bool i(int &v) noexcept {
    skip();
    return take(number(p, end, v));
  }
  bool d(double &v) noexcept {
    skip();
    return take(number(p, end, v));
  }
  bool x(int &v) noexcept {
    skip();
    return take(hex(p, end, v));
  }

  // One word of at most `width` characters into out (terminated; out holds
  // width + 1); a longer word leaves its rest for the next conversion.
  bool word(char *out, size_t width) noexcept {
    skip();
    size_t n = 0;
    while (p < end && n < width && !is_space(*p)) out[n++] = *p++;
    out[n] = '\0';
    return n > 0;
  }

  // Passes over the rest of the current word.
  void skip_word() noexcept { p = word_end(p, end); }

 private:
  bool take(const char *q) noexcept {
    if (q == nullptr) return false;
    p = q;
    return true;
  }
};

// ---- lines of a stream ---------------------------------------------------

// The characters the stream holds buffered and not yet read, refilling it
// when empty; false at the end of the file (or without a visible buffer).
// Readers of fixed-size records decode them in place from there and then
// consume() what they took.
inline bool buffered(std::FILE *fp, const char *&p, size_t &n) noexcept {
#if defined(__GLIBC__)
  if (fp->_IO_read_ptr >= fp->_IO_read_end) {
    const int c = getc_unlocked(fp);
    if (c == EOF) return false;
    // The character just read is the buffer's first: step back onto it.
    ungetc(c, fp);
  }
  p = fp->_IO_read_ptr;
  n = static_cast<size_t>(fp->_IO_read_end - fp->_IO_read_ptr);
  return n > 0;
#else
  (void)fp;
  (void)p;
  (void)n;
  return false;
#endif
}

// Marks n of the characters buffered() showed as read.
inline void consume(std::FILE *fp, size_t n) noexcept {
#if defined(__GLIBC__)
  fp->_IO_read_ptr += n;
#else
  (void)fp;
  (void)n;
#endif
}

// The next n characters where the stream holds them all buffered, marked
// as read; nullptr, with nothing read, when fewer are (no refill: the caller
// takes such a record through buffered() or the stream). A fixed-size
// record's usual read, without a call.
inline const char *take_buffered(std::FILE *fp, size_t n) noexcept {
#if defined(__GLIBC__)
  if (static_cast<size_t>(fp->_IO_read_end - fp->_IO_read_ptr) < n) return nullptr;
  const char *p = fp->_IO_read_ptr;
  fp->_IO_read_ptr += n;
  return p;
#else
  (void)fp;
  (void)n;
  return nullptr;
#endif
}

// The first '\n' or NUL of [p, p + n), nullptr for none: one pass where a
// line (which seldom holds a NUL) took a search for each, and no call for a
// short one.
inline const char *newline_or_nul(const char *p, size_t n) noexcept {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= n; k += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    const auto m =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, newline), _mm_cmpeq_epi8(c, zero))));
    if (m != 0) return p + k + std::countr_zero(m);
  }
#endif
  for (; k < n; k++)
    if (p[k] == '\n' || p[k] == '\0') return p + k;
  return nullptr;
}

// The next line as fgets reads it: up to and with its '\n', at most
// size - 1 characters (a longer line comes in pieces), and a NUL in it ends
// it. *text points at the characters, in the stream's buffer or in `spill`
// (size bytes). Returns the length up to that NUL; at the end of the file
// 0 with *text null.
inline size_t next_line(std::FILE *fp, char *spill, size_t size, const char **text) noexcept {
  const char *p = nullptr;
  size_t avail = 0;
  const size_t limit = size - 1;
  if (buffered(fp, p, avail)) {
    const size_t span = avail < limit ? avail : limit;
    const char *stop = newline_or_nul(p, span);
    const bool nul = stop != nullptr && *stop == '\0';
    const char *nl =
        !nul ? stop : static_cast<const char *>(std::memchr(stop, '\n', span - static_cast<size_t>(stop - p)));
    if (nl != nullptr || avail >= limit) {
      const size_t n = nl != nullptr ? static_cast<size_t>(nl - p) + 1 : limit;
      consume(fp, n);
      *text = p;
      return nul ? static_cast<size_t>(stop - p) : n;
    }
  }
  *text = spill;
  if (std::fgets(spill, static_cast<int>(size), fp) == nullptr) {
    spill[0] = '\0';
    *text = nullptr;
    return 0;
  }
  return std::strlen(spill);
}

// The first '\n', '\r' or NUL of [p, p + n), nullptr for none.
inline const char *line_end_or_nul(const char *p, size_t n) noexcept {
  size_t k = 0;
#if defined(__SSE2__)
  const __m128i newline = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= n; k += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
    const __m128i hit =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, newline), _mm_cmpeq_epi8(c, cr)), _mm_cmpeq_epi8(c, zero));
    const auto m = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (m != 0) return p + k + std::countr_zero(m);
  }
#endif
  for (; k < n; k++)
    if (p[k] == '\n' || p[k] == '\r' || p[k] == '\0') return p + k;
  return nullptr;
}

// next_line for files that may come from any system: a '\r' that no '\n'
// follows also ends a line (kept with it, as a '\n' is), so that old Mac
// files and files of mixed line ends come in their lines; "\r\n" stays one
// line end, and text without a lone '\r' reads exactly as next_line reads it.
// *taken (when given) receives the characters consumed, a NUL or not.
inline size_t next_text_line(std::FILE *fp, char *spill, size_t size, const char **text,
                             size_t *taken = nullptr) noexcept {
  const char *p = nullptr;
  size_t avail = 0;
  const size_t limit = size - 1;
  if (buffered(fp, p, avail)) {
    const size_t span = avail < limit ? avail : limit;
    const char *stop = line_end_or_nul(p, span);
    // A '\r' last in the buffer, or a NUL, takes the loop below: the one
    // needs the character after it, the other the line's true end.
    if (stop != nullptr && *stop != '\0' && (*stop == '\n' || stop + 1 < p + avail)) {
      size_t n = static_cast<size_t>(stop - p) + 1;
      if (*stop == '\r' && p[n] == '\n' && n < limit) n++;
      consume(fp, n);
      *text = p;
      if (taken != nullptr) *taken = n;
      return n;
    }
    if (stop == nullptr && avail >= limit) {
      consume(fp, limit);
      *text = p;
      if (taken != nullptr) *taken = limit;
      return limit;
    }
  }
  size_t n = 0;
  size_t kept = limit;  // up to the first NUL
  for (int c; n < limit && (c = getc_unlocked(fp)) != EOF;) {
    if (c == '\0' && kept == limit) kept = n;
    spill[n++] = static_cast<char>(c);
    if (c == '\n') break;
    if (c == '\r') {
      const int after = getc_unlocked(fp);
      if (after == '\n' && n < limit)
        spill[n++] = '\n';
      else if (after != EOF)
        ungetc(after, fp);
      break;
    }
  }
  spill[n] = '\0';
  if (taken != nullptr) *taken = n;
  if (n == 0) {
    *text = nullptr;
    return 0;
  }
  *text = spill;
  return kept < n ? kept : n;
}

// A UTF-8 byte-order mark at the start of [*p, *p + *n) is passed over: an
// editor's mark before a file's first line, never part of a value.
inline void skip_byte_order_mark(const char **p, size_t *n) noexcept {
  if (*n >= 3 && std::memcmp(*p, "\xEF\xBB\xBF", 3) == 0) {
    *p += 3;
    *n -= 3;
  }
}

// A UTF-8 byte-order mark the stream holds next (at a file's start) is
// read and passed over; returns the characters taken, 0 or 3.
inline size_t skip_stream_byte_order_mark(std::FILE *fp) noexcept {
  const char *p = nullptr;
  size_t n = 0;
  if (!buffered(fp, p, n) || n < 3 || std::memcmp(p, "\xEF\xBB\xBF", 3) != 0) return 0;
  consume(fp, 3);
  return 3;
}

// The next whole line, its '\n' included: its first `keep` characters at
// *text (in the stream's buffer or in `spill`, which holds keep bytes); the
// rest of a longer line is consumed, never taken for a line of its own.
// Returns the whole length; 0 at the end of the file.
inline size_t whole_line(std::FILE *fp, char *spill, size_t keep, const char **text) noexcept {
  size_t total = 0;
  *text = spill;
  const char *p = nullptr;
  size_t avail = 0;
  while (buffered(fp, p, avail)) {
    const auto *nl = static_cast<const char *>(std::memchr(p, '\n', avail));
    const size_t take = nl != nullptr ? static_cast<size_t>(nl - p) + 1 : avail;
    consume(fp, take);
    if (total == 0 && nl != nullptr) {
      *text = p;
      return take;
    }
    if (total < keep) std::memcpy(spill + total, p, take < keep - total ? take : keep - total);
    total += take;
    if (nl != nullptr) return total;
  }
  if (total > 0) return total;  // the end of the file ends the line
  for (int c; (c = getc_unlocked(fp)) != EOF;) {
    if (total < keep) spill[total] = static_cast<char>(c);
    total++;
    if (c == '\n') break;
  }
  return total;
}

// The first '\n' or '\r' of [p, p + n), nullptr for none.
inline const char *line_end(const char *p, size_t n) noexcept {
  const auto *nl = static_cast<const char *>(std::memchr(p, '\n', n));
  const size_t before = nl != nullptr ? static_cast<size_t>(nl - p) : n;
  const auto *cr = static_cast<const char *>(std::memchr(p, '\r', before));
  return cr != nullptr ? cr : nl;
}

// whole_line for files that may come from any system: a '\r' that no '\n'
// follows also ends a line (kept with it), "\r\n" stays one line end, and
// text without a lone '\r' reads exactly as whole_line reads it.
inline size_t whole_text_line(std::FILE *fp, char *spill, size_t keep, const char **text) noexcept {
  size_t total = 0;
  *text = spill;
  const auto put = [&](const char *from, size_t n) {
    if (total < keep) std::memcpy(spill + total, from, n < keep - total ? n : keep - total);
    total += n;
  };
  // After a '\r' that ended the characters seen: its '\n', if one follows.
  const auto newline_after_cr = [&] {
    const int c = getc_unlocked(fp);
    if (c == '\n') {
      const char nl = '\n';
      put(&nl, 1);
    } else if (c != EOF) {
      ungetc(c, fp);
    }
  };
  const char *p = nullptr;
  size_t avail = 0;
  while (buffered(fp, p, avail)) {
    const char *stop = line_end(p, avail);
    if (stop == nullptr) {
      put(p, avail);
      consume(fp, avail);
      continue;
    }
    size_t take = static_cast<size_t>(stop - p) + 1;
    const bool cr_last = *stop == '\r' && take == avail;  // what follows it is not buffered yet
    if (*stop == '\r' && !cr_last && p[take] == '\n') take++;
    if (total == 0 && !cr_last) {
      consume(fp, take);
      *text = p;
      return take;
    }
    put(p, take);
    consume(fp, take);
    if (cr_last) newline_after_cr();
    return total;
  }
  if (total > 0) return total;  // the end of the file ends the line
  for (int c; (c = getc_unlocked(fp)) != EOF;) {
    const char ch = static_cast<char>(c);
    put(&ch, 1);
    if (c == '\n') break;
    if (c == '\r') {
      newline_after_cr();
      break;
    }
  }
  return total;
}

// Up to `max` characters of the current line into `out`, stopping at a '\n'
// or '\r', which is consumed and not stored (*ended then true). Characters
// past `max` stay in the stream. *consumed grows by the bytes taken from
// the stream. Returns the characters stored.
inline size_t line_chars(std::FILE *fp, char *out, size_t max, bool *ended, size_t *consumed) noexcept {
  size_t n = 0;
  *ended = false;
  const char *p = nullptr;
  size_t avail = 0;
  while (n < max && buffered(fp, p, avail)) {
    const size_t want = avail < max - n ? avail : max - n;
    // The first '\n', then any '\r' before it: two vector scans instead of
    // two tests per character.
    const auto *nl = static_cast<const char *>(std::memchr(p, '\n', want));
    size_t i = nl != nullptr ? static_cast<size_t>(nl - p) : want;
    if (const auto *cr = static_cast<const char *>(std::memchr(p, '\r', i))) i = static_cast<size_t>(cr - p);
    std::memcpy(out + n, p, i);
    n += i;
    const size_t take = i < want ? i + 1 : i;
    consume(fp, take);
    *consumed += take;
    if (i < want) {
      *ended = true;
      return n;
    }
  }
  // Without a visible buffer (or at the end of the file) one at a time.
  while (n < max) {
    const int c = getc_unlocked(fp);
    if (c == EOF) break;
    ++*consumed;
    if (c == '\n' || c == '\r') {
      *ended = true;
      break;
    }
    out[n++] = static_cast<char>(c);
  }
  return n;
}

}  // namespace qz::text

#endif
