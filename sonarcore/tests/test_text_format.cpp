// The text writers' number formatting against snprintf: every conversion
// the writers use, over values that stress rounding (ties, the last digit
// carrying into the next place, %g's switch to an exponent), signs (-0.0,
// negatives that round to zero), NaN, infinity and the extremes, and lines
// cut short by a small buffer.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "sonarcore/io/qz_text_format.hpp"

namespace test_text_format {

namespace t = qz::text;

// The text and the result of one call, side by side for the failure message.
struct Printed {
  std::string text;
  int result;
  // Both members count, so a case fails when the characters agree but the returned length does
  // not.
  bool operator==(const Printed &) const = default;
};
// Found by gtest through argument-dependent lookup, so it has to stay in the namespace of Printed.
// The quotes make padding blanks visible in a failure message.
void PrintTo(const Printed &p, std::ostream *os) {
  *os << '"' << p.text << "\" (" << p.result << ')';
}

// The format is a template argument, so every format gives a function of its own whose address
// fits the plain pointer in Case.
template <t::FormatText F, typename T>
Printed ours(T v) {
  // Room for the longest text here: "%.12f" of a double near -1.8e308 takes a sign, 309 digits,
  // the point and 12 decimals, 323 characters in all.
  char buf[512];
  const int r = t::format<F>(buf, sizeof buf, v);
  // The string is built up to the first NUL, so the call must have ended its text; the length it
  // reported is kept apart from that.
  return {buf, r};
}

// The format goes through C varargs here, so T must be the type the conversion reads.
template <typename T>
Printed theirs(const char *format, T v) {
  char buf[512];
  const int r = std::snprintf(buf, sizeof buf, format, v);
  return {buf, r};
}

template <typename T>
struct Case {
  const char *format;
  Printed (*print)(T);
};
// One literal serves as the run-time format and as the template argument, so the two sides of a
// comparison cannot drift apart.
#define QZ_CASE(T, f) \
  Case<T> {           \
    f, &ours<f, T>    \
  }

std::vector<double> real_values() {
  const double inf = std::numeric_limits<double>::infinity();
  // Halves that binary holds exactly test ties: 0.125 under "%.2f" gives 0.12, while 0.375 gives
  // 0.38. 999999.5 under "%g" rounds up to a seventh digit and so turns into 1e+06.
  std::vector<double> v = {0.0,
                           -0.0,
                           0.5,
                           -0.5,
                           1.5,
                           2.5,
                           -2.5,
                           0.125,
                           0.375,
                           0.05,
                           0.005,
                           -0.004,
                           -0.0004999,
                           9.9995,
                           9.99949999,
                           99.95,
                           99.949999,
                           0.95,
                           9.5,
                           10.5,
                           999999.5,
                           123456.5,
                           1e-5,
                           9.9999e-5,
                           0.0001,
                           0.00009999995,
                           1e-7,
                           5e-7,
                           4.9999999e-7,
                           1e15,
                           1e16,
                           1e17,
                           1.8e19,
                           1.9e19,
                           1e21,
                           -1e300,
                           1.7976931348623157e308,
                           4.9e-324,
                           2.2250738585072014e-308,
                           1577836800.25,
                           1600000000.1234565,
                           -121.9001,
                           36.80000000001,
                           55.46403,
                           359.95,
                           -179.999999,
                           89.9999995,
                           inf,
                           -inf,
                           std::nan(""),
                           -std::nan("")};
  // Random decimals of a few places and random bit patterns of every size.
  std::mt19937_64 g(20261218);
  for (int k = 0; k < 120; k++) {
    const double scale = std::pow(10.0, static_cast<int>(g() % 9));
    // The subtraction is unsigned and wraps; the cast to int64_t brings the sign back. A remainder
    // of 0 becomes -1000000000, so the quotients run from -1e9 to 1e9 before scaling.
    v.push_back(static_cast<double>(static_cast<int64_t>(g() % 2000000001) - 1000000000) / scale);
    // Copying raw bits reaches subnormals, huge exponents and NaNs alike. A NaN does no harm to
    // the comparison, since texts are compared and not values.
    uint64_t bits = g();
    double d = 0.0;
    std::memcpy(&d, &bits, sizeof d);
    v.push_back(d);
  }
  return v;
}

TEST(TextFormat, RealConversionsPrintAsSnprintf) {
  const Case<double> cases[] = {
      QZ_CASE(double, "%f"),      QZ_CASE(double, "%.6f"),    QZ_CASE(double, "%.2f"),   QZ_CASE(double, "%.1f"),
      QZ_CASE(double, "%.3f"),    QZ_CASE(double, "%.0f"),    QZ_CASE(double, "%16.6f"), QZ_CASE(double, "%11.6f"),
      QZ_CASE(double, "%10.6f"),  QZ_CASE(double, "%9.0f"),   QZ_CASE(double, "%7.0f"),  QZ_CASE(double, "%7.2f"),
      QZ_CASE(double, "%6.1f"),   QZ_CASE(double, "%5.1f"),   QZ_CASE(double, "%6.2f"),  QZ_CASE(double, "%4.1f"),
      QZ_CASE(double, "%4.2f"),   QZ_CASE(double, "%8.4f"),   QZ_CASE(double, "%11.3f"), QZ_CASE(double, "%12.7f"),
      QZ_CASE(double, "%9.3f"),   QZ_CASE(double, "%7.1f"),   QZ_CASE(double, "%5.0f"),  QZ_CASE(double, "%6.4f"),
      QZ_CASE(double, "%+12.7f"), QZ_CASE(double, "%+06.2f"), QZ_CASE(double, "%+9.1f"), QZ_CASE(double, "%+4.1f"),
      QZ_CASE(double, "%+5.1f"),  QZ_CASE(double, "%+6.2f"),  QZ_CASE(double, "%06.0f"), QZ_CASE(double, "%05.1f"),
      QZ_CASE(double, "%-9.2f"),  QZ_CASE(double, "% .3f"),   QZ_CASE(double, "%.12f"),  QZ_CASE(double, "%g"),
      QZ_CASE(double, "%.0g"),    QZ_CASE(double, "%.3g"),    QZ_CASE(double, "%.17g"),  QZ_CASE(double, "%010g"),
      QZ_CASE(double, "%e"),      QZ_CASE(double, "%12.3E"),  QZ_CASE(double, "%G"),     QZ_CASE(double, "%F"),
  };
  for (const double v : real_values())
    for (const Case<double> &c : cases) ASSERT_EQ(c.print(v), theirs(c.format, v)) << c.format << " of " << v;
}

TEST(TextFormat, IntegerCharacterAndTextConversionsPrintAsSnprintf) {
  // "%x", "%08X" and "%u" get the same int as the signed forms, so negatives print as their
  // unsigned wrap: -1 gives ffffffff with a 32-bit int.
  const Case<int> int_cases[] = {
      QZ_CASE(int, "%d"),    QZ_CASE(int, "%4.4d"),  QZ_CASE(int, "%2.2d"), QZ_CASE(int, "%3.3d"),
      QZ_CASE(int, "%5.5d"), QZ_CASE(int, "%6.6d"),  QZ_CASE(int, "%7.7d"), QZ_CASE(int, "%1.1d"),
      QZ_CASE(int, "%5d"),   QZ_CASE(int, "%2d"),    QZ_CASE(int, "%1d"),   QZ_CASE(int, "%+06d"),
      QZ_CASE(int, "%+07d"), QZ_CASE(int, "%+05d"),  QZ_CASE(int, "%02d"),  QZ_CASE(int, "%x"),
      QZ_CASE(int, "%08X"),  QZ_CASE(int, "%u"),     QZ_CASE(int, "%.0d"),  QZ_CASE(int, "%-5d"),
      QZ_CASE(int, "% d"),   QZ_CASE(int, "%05.3d"), QZ_CASE(int, "%c"),    QZ_CASE(int, "%-3c"),
  };
  // Values on both sides of a digit count, such as 9999 and 10000, test padding and precision;
  // INT_MIN has a magnitude that no int holds.
  std::vector<int> ints = {0,    1,    -1,    7,     -7,     9,      10,      99,      100, -100, 999,
                           1000, 9999, 10000, 99999, 100000, 999999, INT_MAX, INT_MIN, 65,  32};
  std::mt19937 g(7);
  // The right shift keeps the sign, so shifts of 0 to 30 bits spread the values over many lengths,
  // positive and negative.
  for (int k = 0; k < 40; k++) ints.push_back(static_cast<int>(g()) >> (g() % 31));
  for (const int v : ints)
    for (const Case<int> &c : int_cases) {
      // Character conversions are compared for printable ASCII alone: 65 is tried, 0 and 1000 are
      // passed over.
      if (c.format[std::strlen(c.format) - 1] == 'c' && (v < 32 || v > 126)) continue;
      ASSERT_EQ(c.print(v), theirs(c.format, v)) << c.format << " of " << v;
    }

  const Case<long long> wide_cases[] = {QZ_CASE(long long, "%6.6lld"), QZ_CASE(long long, "%lld"),
                                        QZ_CASE(long long, "%+lld")};
  // 5000000000 needs more than 32 bits, and negating LLONG_MIN would overflow.
  for (const long long v : {0LL, -5LL, 235959LL, 5000000000LL, LLONG_MAX, LLONG_MIN})
    for (const Case<long long> &c : wide_cases) ASSERT_EQ(c.print(v), theirs(c.format, v)) << c.format << " of " << v;

  // A width pads but does not cut, a precision cuts: "SENSORS" gets one blank from "%8s" and
  // becomes "SEN" under "%.3s".
  const Case<const char *> text_cases[] = {QZ_CASE(const char *, "%s"), QZ_CASE(const char *, "%8s"),
                                           QZ_CASE(const char *, "%-8s"), QZ_CASE(const char *, "%.3s"),
                                           QZ_CASE(const char *, "%.199s")};
  for (const char *v : {"", "a", "SENSORS", "abcdefghijklmnop"})
    for (const Case<const char *> &c : text_cases)
      ASSERT_EQ(c.print(v), theirs(c.format, v)) << c.format << " of " << v;
}

// A whole line in buffers too small for it: the same bytes kept, the same
// NUL, nothing written past the buffer, and the length the whole line needs.
TEST(TextFormat, LinesCutShortAsSnprintfCutsThem) {
  // With -3.25 the line has 25 characters, so 26 is the smallest size that holds it with its NUL.
  // Size 0 must leave the buffer untouched yet still return 25.
  for (const size_t size : {0u, 1u, 2u, 3u, 7u, 12u, 19u, 26u, 40u}) {
    for (const double v : {-3.25, 1e300}) {
      char a[400], b[400];
      // The same fill in both arrays makes a stray write show up as a difference.
      std::memset(a, 'x', sizeof a);
      std::memset(b, 'x', sizeof b);
      const int ra = t::format<"ab%10.3f|%+05d%%%s\r\n">(a, size, v, 42, "tail");
      const int rb = std::snprintf(b, size, "ab%10.3f|%+05d%%%s\r\n", v, 42, "tail");
      EXPECT_EQ(ra, rb) << size;
      // The whole arrays are compared, not just the first `size` bytes, which covers the part past
      // the limit.
      EXPECT_EQ(0, std::memcmp(a, b, sizeof a)) << size << " of " << v;
    }
  }
}

// Tables of columns keep a parsed conversion and print one value at a time.
TEST(TextFormat, TableConversionsPrintOneField) {
  struct Column {
    t::Spec spec;
    double value;
    const char *text;
  };
  // Being constexpr, the table has its formats parsed at compile time. 9.96 carries to 10.0 and is
  // zero-padded to five places; -0.04 rounds to zero but keeps its sign.
  static constexpr Column kColumns[] = {
      {"%+12.7f", -0.0, "  -0.0000000"}, {"%05.1f", 9.96, "010.0"},  {"%7.1f", -0.04, "   -0.0"},
      {"%4.2f", 0.125, "0.12"},          {"%06.0f", -2.5, "-00002"}, {"%5.1f", NAN, "  nan"},
  };
  for (const Column &c : kColumns) {
    char out[t::kMaxField];
    const size_t n = t::put(out, c.spec.conversion, c.value);
    // The returned length bounds the string, so the check does not depend on a NUL after the
    // field.
    EXPECT_EQ(std::string(out, n), c.text);
  }
}

}  // namespace test_text_format
