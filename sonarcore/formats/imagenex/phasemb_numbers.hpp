// Number conversions the DeltaT and HS-10 modules share: a value held to
// what a field of the file can carry, and the numbers of fixed text columns.
#ifndef SONARCORE_FORMATS_PHASEMB_PHASEMB_NUMBERS_HPP
#define SONARCORE_FORMATS_PHASEMB_PHASEMB_NUMBERS_HPP

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qz::phasemb {

constexpr int clamp_field(int v, int lo, int hi) noexcept {
  return std::clamp(v, lo, hi);
}

// The number at the start of the n characters at p, as qz_get_int and
// qz_get_double read a column (leading blanks, a sign, then digits; 0 when
// there is no number), without copying the column. Column widths stay far
// below the digits that could overflow an int.
namespace detail {
inline const char *skip_blanks(const char *p, const char *end) noexcept {
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) p++;
  return p;
}
}  // namespace detail

inline int column_int(const char *p, int n) noexcept {
  const char *end = p + n;
  p = detail::skip_blanks(p, end);
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  int v = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++) v = 10 * v + (*p - '0');
  return negative ? -v : v;
}

inline double column_double(const char *p, int n) noexcept {
  const char *end = p + n;
  p = detail::skip_blanks(p, end);
  bool negative = false;
  if (p < end && (*p == '-' || *p == '+')) negative = *p++ == '-';
  // A column of digits alone is a whole number, exact as a double: only
  // other text goes through from_chars.
  const char *q = p;
  long long whole = 0;
  for (; q < end && q - p < 15 && *q >= '0' && *q <= '9'; q++) whole = 10 * whole + (*q - '0');
  double v = static_cast<double>(whole);
  if ((q != end || q == p) && std::from_chars(p, end, v).ec != std::errc{}) v = 0.0;
  return negative ? -v : v;
}

}  // namespace qz::phasemb

#endif
