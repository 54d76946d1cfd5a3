// The real-number conversions of qz_text_format.hpp.
#include "sonarcore/io/qz_text_format.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

namespace qz::text {

namespace {

constexpr uint64_t kPow10[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
constexpr int kFastDecimals = 9;
static_assert(std::size(kPow10) == kFastDecimals + 1);
// Below these a * 10^P fits 64 bits.
constexpr auto kFastLimit = [] {
  std::array<double, kFastDecimals + 1> limit{};
  for (int p = 0; p <= kFastDecimals; p++) limit[p] = 1.8e19 / static_cast<double>(kPow10[p]);
  return limit;
}();

int digit_count(uint64_t v) noexcept {
  int n = 1;
  for (; v >= 10000; v /= 10000) n += 4;
  return n + (v >= 10) + (v >= 100) + (v >= 1000);
}

// "%.Pf" of a >= 0 when a * 10^P stays below 2^64: the value's exact binary
// fraction times 10^P, rounded half to even as the C library rounds it, in
// integer arithmetic. False when it does not apply. P is a constant, so the
// divisions by 10^P are multiplications.
template <int P>
bool fixed_fast(double a, char *&q) noexcept {
  if (!(a < kFastLimit[P])) return false;
  uint64_t bits = 0;
  std::memcpy(&bits, &a, sizeof a);
  const int biased = static_cast<int>(bits >> 52);
  uint64_t m = bits & ((uint64_t{1} << 52) - 1);
  int e = -1074;
  if (biased != 0) {
    m |= uint64_t{1} << 52;
    e = biased - 1075;
  }
  constexpr uint64_t kScale = kPow10[P];
  uint64_t whole_scaled = 0;  // a * 10^P rounded
  if (e >= 0) {
    whole_scaled = (m << e) * kScale;
  } else {
    const unsigned __int128 product = static_cast<unsigned __int128>(m) * kScale;
    const int shift = -e;
    if (shift < 128) {
      const unsigned __int128 one = 1;
      whole_scaled = static_cast<uint64_t>(product >> shift);
      const unsigned __int128 rest = product & ((one << shift) - 1);
      const unsigned __int128 half = one << (shift - 1);
      if (rest > half || (rest == half && (whole_scaled & 1) != 0)) ++whole_scaled;
    }
  }
  const uint64_t whole = whole_scaled / kScale;
  const int n = digit_count(whole);
  put_digits(q, whole, n);
  q += n;
  if constexpr (P > 0) {
    *q++ = '.';
    put_digits(q, whole_scaled - whole * kScale, P);
    q += P;
  }
  return true;
}

// fixed_fast<P> for each precision it takes.
constexpr auto kFixedFast = []<int... P>(std::integer_sequence<int, P...>) {
  return std::array<bool (*)(double, char *&) noexcept, sizeof...(P)>{&fixed_fast<P>...};
}
(std::make_integer_sequence<int, kFastDecimals + 1>{});

}  // namespace

size_t put_real(char *out, const Conversion &c, double v) noexcept {
  const bool upper = c.type == 'F' || c.type == 'E' || c.type == 'G';
  // The sign is printed for every value whose sign bit is set: -0.0, and a
  // negative value that rounds to zero, too.
  const char sign = std::signbit(v) ? '-' : c.plus ? '+' : c.space ? ' ' : '\0';
  char *q = out;
  if (sign != '\0') *q++ = sign;
  const bool finite = std::isfinite(v);
  if (!finite) {
    std::memcpy(q, std::isnan(v) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf"), 3);
    q += 3;
  } else {
    const int precision = c.precision < 0 ? 6 : c.precision;
    const std::chars_format form = c.type == 'f' || c.type == 'F'   ? std::chars_format::fixed
                                   : c.type == 'e' || c.type == 'E' ? std::chars_format::scientific
                                                                    : std::chars_format::general;
    char *const digits = q;
    if (form != std::chars_format::fixed || precision > kFastDecimals || !kFixedFast[precision](std::fabs(v), q))
      q = std::to_chars(q, out + kMaxField, std::fabs(v), form, precision).ptr;
    if (upper && form != std::chars_format::fixed)
      for (char *e = digits; e < q; e++)
        if (*e == 'e') *e = 'E';
  }
  const size_t n = static_cast<size_t>(q - out);
  const size_t width = static_cast<size_t>(c.width);
  if (width <= n) return n;
  const size_t pad = width - n;
  if (c.left) {
    std::memset(q, ' ', pad);
  } else if (c.zero && finite) {
    // Zeros go between the sign and the digits.
    const size_t lead = sign != '\0' ? 1 : 0;
    std::memmove(out + lead + pad, out + lead, n - lead);
    std::memset(out + lead, '0', pad);
  } else {
    std::memmove(out + pad, out, n);
    std::memset(out, ' ', pad);
  }
  return width;
}

}  // namespace qz::text
