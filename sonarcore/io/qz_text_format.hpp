// Numbers into text as snprintf prints them, byte for byte, at a fraction of
// its cost: the format is read once, at compile time, and every number is
// rounded exactly (ties to even, as glibc rounds), "%.Pf" up to nine places
// in integer arithmetic and the rest through std::to_chars. A writer builds
// its whole record line in a buffer and writes it with one call.
//
//   char line[256];
//   const int r = qz::text::format<"%4.4d %+12.7f %.2f %c\n">(line, sizeof line, year, lon, depth, flag);
//   // line and r as snprintf(line, sizeof line, "...", ...) leaves them
//
//   constexpr qz::text::Spec kDepth = "%7.1f";          // one conversion, for tables
//   char field[qz::text::kMaxField];
//   size_t n = qz::text::put(field, kDepth.conversion, 123.45);   // "  123.5"
//
// The forms taken: flags '-', '+', ' ' and '0', a width and a precision (up
// to 64; any precision for a string; no '*'), 'l' and 'll', the conversions
// d i u x X c s f F e E g G, and "%%". Any other form, or an argument of the
// wrong kind, stops the compile. NaN and infinity are spelt "nan", "-nan",
// "inf" (upper case for F, E and G) and padded with blanks, never zeros.
#ifndef SONARCORE_IO_QZ_TEXT_FORMAT_HPP
#define SONARCORE_IO_QZ_TEXT_FORMAT_HPP

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace qz::text {

// One printf conversion.
struct Conversion {
  char type = 0;  // 0: none (an unsupported form met outside a constant)
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool wide = false;  // 'l' or 'll': the argument is a long long
  int width = 0;
  int precision = -1;  // -1: none given
};

inline constexpr int kMaxWidth = 64;
// The longest text of one conversion: "%.64f" of the largest double.
inline constexpr size_t kMaxField = 1 + 309 + 1 + kMaxWidth + 1;

namespace detail {

// Not constexpr: a format that reaches it in a constant evaluation does not
// compile.
inline void unsupported_format() noexcept {}

constexpr bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

constexpr int number(const char *&p) {
  int v = 0;
  while (is_digit(*p)) {
    v = 10 * v + (*p++ - '0');
    if (v > 99999) unsupported_format();
  }
  return v;
}

}  // namespace detail

// The conversion at p (its '%'); p is left after it.
constexpr Conversion parse_conversion(const char *&p) {
  Conversion c;
  if (*p != '%') {
    detail::unsupported_format();
    return c;
  }
  ++p;
  for (;; ++p) {
    if (*p == '-')
      c.left = true;
    else if (*p == '+')
      c.plus = true;
    else if (*p == ' ')
      c.space = true;
    else if (*p == '0')
      c.zero = true;
    else
      break;
  }
  c.width = detail::number(p);
  if (*p == '.') {
    ++p;
    c.precision = detail::number(p);
  }
  if (*p == 'l') {
    c.wide = true;
    if (*++p == 'l') ++p;
  }
  switch (*p) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
      break;
    case 'c':
    case 's':
      if (c.zero || c.plus || c.space || c.wide || (*p == 'c' && c.precision >= 0)) detail::unsupported_format();
      break;
    default:
      detail::unsupported_format();
      return Conversion{};
  }
  // Only a string's precision, which cuts it, may pass the bound.
  if (c.width > kMaxWidth || (c.precision > kMaxWidth && *p != 's')) detail::unsupported_format();
  c.type = *p++;
  return c;
}

// A single conversion, read from its text at compile time (for tables of
// columns): constexpr Spec k = "%+06.2f";
struct Spec {
  Conversion conversion;
  consteval Spec(const char *text) {
    conversion = parse_conversion(text);
    if (*text != '\0') detail::unsupported_format();
  }
};

constexpr bool is_integer(const Conversion &c) {
  return c.type == 'd' || c.type == 'i' || c.type == 'u' || c.type == 'x' || c.type == 'X';
}
constexpr bool is_real(const Conversion &c) {
  return c.type == 'f' || c.type == 'F' || c.type == 'e' || c.type == 'E' || c.type == 'g' || c.type == 'G';
}

// The most characters one value of the conversion can take.
constexpr size_t max_length(const Conversion &c) {
  const size_t w = static_cast<size_t>(c.width);
  const size_t p = c.precision < 0 ? 6u : static_cast<size_t>(c.precision);
  size_t n = 1;
  if (is_integer(c))
    n = 1 + std::max<size_t>(p, 20);  // 20: the digits of the largest 64-bit value
  else if (c.type == 'f' || c.type == 'F')
    n = 1 + 309 + 1 + p;
  else if (is_real(c))
    n = 1 + 1 + 1 + p + 5;
  return std::max(n, w);
}

// "%f", "%e", "%g" and their kin (qz_text_format.cpp).
size_t put_real(char *out, const Conversion &c, double v) noexcept;

namespace detail {

// "00" to "99", for two digits a step.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace detail

// The `count` last decimal digits of v at out (zeros first when v has
// fewer), two at a time from the end, with no terminator: the fixed-width
// digit fields of binary records as well as the numbers here.
template <typename Char>
inline void put_digits(Char *out, uint64_t v, int count) noexcept {
  for (; count >= 2; count -= 2, v /= 100) std::memcpy(out + count - 2, detail::kDigitPairs + 2 * (v % 100), 2);
  if (count == 1) *out = static_cast<Char>('0' + v % 10);
}

// "%d", "%u", "%x" and their kin, of the value's sign and magnitude.
inline size_t put_integer(char *out, const Conversion &c, bool negative, unsigned long long magnitude) noexcept {
  // Built from its end: digits, the precision's zeros, the '0' flag's zeros,
  // the sign, then the blanks before (or, left-aligned, after) it.
  char text[2 * kMaxWidth + 8];
  char *const end = text + sizeof text;
  char *p = end;
  if (c.type == 'x' || c.type == 'X') {
    const char *const digits = c.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    for (; magnitude != 0; magnitude >>= 4) *--p = digits[magnitude & 15];
  } else {
    for (; magnitude >= 100; magnitude /= 100) {
      p -= 2;
      std::memcpy(p, detail::kDigitPairs + 2 * (magnitude % 100), 2);
    }
    if (magnitude >= 10) {
      p -= 2;
      std::memcpy(p, detail::kDigitPairs + 2 * magnitude, 2);
    } else if (magnitude != 0) {
      *--p = static_cast<char>('0' + magnitude);
    }
  }
  // Zero has the digit "0", but "%.0d" prints none.
  if (p == end && c.precision != 0) *--p = '0';
  const ptrdiff_t precision = c.precision;
  while (end - p < precision) *--p = '0';
  const bool is_signed = c.type == 'd' || c.type == 'i';
  const char sign = negative ? '-' : is_signed && c.plus ? '+' : is_signed && c.space ? ' ' : '\0';
  const ptrdiff_t width = c.width;
  // A precision turns the '0' flag off.
  if (c.zero && !c.left && c.precision < 0)
    while (end - p + (sign != '\0' ? 1 : 0) < width) *--p = '0';
  if (sign != '\0') *--p = sign;
  if (!c.left)
    while (end - p < width) *--p = ' ';
  size_t n = static_cast<size_t>(end - p);
  std::memcpy(out, p, n);
  for (; static_cast<ptrdiff_t>(n) < width; n++) out[n] = ' ';
  return n;
}

// "%c" and "%s".
inline size_t put_text(char *out, const Conversion &c, const char *text, size_t n) noexcept {
  const size_t pad = static_cast<size_t>(c.width) > n ? c.width - n : 0;
  char *q = out;
  if (!c.left) q = static_cast<char *>(std::memset(q, ' ', pad)) + pad;
  std::memcpy(q, text, n);
  q += n;
  if (c.left) q = static_cast<char *>(std::memset(q, ' ', pad)) + pad;
  return static_cast<size_t>(q - out);
}

// The text of one value by the conversion at out, which holds
// max_length(c) characters (a string: its length or the width, the
// larger); returns its length. An integer conversion takes the value printf
// would see (an int, or with 'l' a long long; 'u' and 'x' its unsigned
// kind), a real one a double. format() checks at compile time that the
// argument fits its conversion; a caller of put() keeps them paired.
template <typename T>
[[gnu::always_inline]] inline size_t put(char *out, const Conversion &c, T v) noexcept {
  if constexpr (std::is_floating_point_v<T>) {
    return put_real(out, c, static_cast<double>(v));
  } else if constexpr (std::is_integral_v<T>) {
    if (c.type == 'c') {
      const char ch = static_cast<char>(static_cast<unsigned char>(static_cast<int>(v)));
      return put_text(out, c, &ch, 1);
    }
    if (c.type == 'd' || c.type == 'i') {
      const long long s = c.wide ? static_cast<long long>(v) : static_cast<long long>(static_cast<int>(v));
      const unsigned long long m =
          s < 0 ? 0ull - static_cast<unsigned long long>(s) : static_cast<unsigned long long>(s);
      return put_integer(out, c, s < 0, m);
    }
    const unsigned long long u =
        c.wide ? static_cast<unsigned long long>(v) : static_cast<unsigned long long>(static_cast<unsigned>(v));
    return put_integer(out, c, false, u);
  } else {
    static_assert(std::is_convertible_v<T, const char *>, "a text argument must be a C string");
    const char *s = v;
    const size_t n = c.precision >= 0 ? strnlen(s, static_cast<size_t>(c.precision)) : std::strlen(s);
    return put_text(out, c, s, n);
  }
}

// A line as snprintf(buf, size, ...) leaves it: at most size - 1 characters
// kept, a NUL after them, and the length the whole text would have.
class Printer {
 public:
  Printer(char *buf, size_t size) noexcept
      : begin_(buf), p_(buf), end_(size > 0 ? buf + size - 1 : buf), keep_(size > 0) {}

  void text(const char *s, size_t n) noexcept {
    wanted_ += n;
    const size_t room = static_cast<size_t>(end_ - p_);
    if (n > room) n = room;
    std::memcpy(p_, s, n);
    p_ += n;
  }

  template <typename T>
  [[gnu::always_inline]] void value(const Conversion &c, T v) noexcept {
    if (c.type == 's') {
      // Strings have no bound: they go through text().
      if constexpr (!std::is_arithmetic_v<T>) {
        const char *s = v;
        const size_t n = c.precision >= 0 ? strnlen(s, static_cast<size_t>(c.precision)) : std::strlen(s);
        if (static_cast<size_t>(c.width) > n && !c.left) blanks(c.width - n);
        text(s, n);
        if (static_cast<size_t>(c.width) > n && c.left) blanks(c.width - n);
      }
      return;
    }
    if (static_cast<size_t>(end_ - p_) >= max_length(c)) {
      const size_t n = put(p_, c, v);
      p_ += n;
      wanted_ += n;
    } else {
      char spill[kMaxField];
      text(spill, put(spill, c, v));
    }
  }

  // Ends the text with its NUL; returns what snprintf returns.
  int finish() noexcept {
    if (keep_) *p_ = '\0';
    return wanted_ > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(wanted_);
  }

  // The characters kept so far.
  size_t length() const noexcept { return static_cast<size_t>(p_ - begin_); }

 private:
  void blanks(size_t n) noexcept {
    wanted_ += n;
    const size_t room = static_cast<size_t>(end_ - p_);
    n = n > room ? room : n;
    std::memset(p_, ' ', n);
    p_ += n;
  }

  char *begin_;
  char *p_;
  char *end_;
  bool keep_;
  size_t wanted_ = 0;
};

// A format string as a template argument.
template <size_t N>
struct FormatText {
  char chars[N] = {};
  consteval FormatText(const char (&s)[N]) {
    for (size_t k = 0; k < N; k++) chars[k] = s[k];
  }
};

namespace detail {

template <size_t N>
consteval size_t count_conversions(const FormatText<N> &f) {
  size_t n = 0;
  for (const char *p = f.chars; *p != '\0';) {
    if (*p != '%') {
      ++p;
    } else if (p[1] == '%') {
      p += 2;
    } else {
      parse_conversion(p);
      ++n;
    }
  }
  return n;
}

// The format taken apart: its literal text ("%%" made '%') and where each
// conversion stands in it; cut[0] is 0, cut[k + 1] the place of conversion k
// and cut[K + 1] the end.
template <size_t N, size_t K>
struct Plan {
  char literal[N] = {};
  size_t cut[K + 2] = {};
  Conversion conversions[K + 1] = {};
};

template <FormatText F, size_t K>
consteval Plan<sizeof F.chars, K> plan() {
  Plan<sizeof F.chars, K> plan;
  size_t n = 0, k = 0;
  for (const char *p = F.chars; *p != '\0';) {
    if (*p != '%') {
      plan.literal[n++] = *p++;
    } else if (p[1] == '%') {
      plan.literal[n++] = '%';
      p += 2;
    } else {
      plan.cut[k + 1] = n;
      plan.conversions[k++] = parse_conversion(p);
    }
  }
  plan.cut[K + 1] = n;
  return plan;
}

template <Conversion C, typename T>
consteval bool fits() {
  using U = std::remove_cvref_t<T>;
  if constexpr (C.type == 'c')
    return std::is_integral_v<U> && sizeof(U) <= sizeof(int);
  else if constexpr (is_integer(C))
    return std::is_integral_v<U> && !std::is_same_v<U, bool> && (C.wide || sizeof(U) <= sizeof(int));
  else if constexpr (is_real(C))
    return std::is_floating_point_v<U>;
  else
    return std::is_convertible_v<U, const char *>;
}

}  // namespace detail

// snprintf(buf, size, F, args...), the same text and the same result.
template <FormatText F, typename... A>
[[gnu::always_inline]] inline int format(char *buf, size_t size, const A &...args) noexcept {
  constexpr size_t K = detail::count_conversions(F);
  static_assert(K == sizeof...(A), "the format and the arguments differ in number");
  static constexpr auto kPlan = detail::plan<F, K>();
  Printer out(buf, size);
  [&]<size_t... I>(std::index_sequence<I...>) {
    static_assert((detail::fits<kPlan.conversions[I], A>() && ...), "an argument does not fit its conversion");
    ((out.text(kPlan.literal + kPlan.cut[I], kPlan.cut[I + 1] - kPlan.cut[I]), out.value(kPlan.conversions[I], args)),
     ...);
  }
  (std::index_sequence_for<A...>{});
  out.text(kPlan.literal + kPlan.cut[K], kPlan.cut[K + 1] - kPlan.cut[K]);
  return out.finish();
}

}  // namespace qz::text

#endif
