// Records of the raw text Hydrosweep DS format 21: the label table, whole
// line reads, and one column table per record line shared by the readers and
// the writers.
//
// A label line ("ERGNMESS", ... at column 0 or 4) announces a record; the
// record's lines follow with every field in fixed columns, relative to the
// label's shift. Beam lines carry the starboard beams 30..58, then the port
// beams 28..0 (centre outward); the centre beam's values are in the header.
#include <algorithm>
#include <array>
#include <cmath>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sonarcore/formats/hydrosweep/hsatlraw_records.hpp"
#include "sonarcore/formats/hydrosweep/hsds_internal.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/qz_status.h"

namespace qz::hsatlraw {

namespace {

constexpr int kBeams = QZSYS_HSDS_BEAMS;
constexpr int kSide = 29;  // beams on each side of the centre beam

constexpr std::array<const char *, kLabelCount> kLabels = {
    "NONE    ", "RAW_LINE", "ERGNHYDI", "ERGNPARA", "ERGNPOSI", "ERGNEICH",
    "ERGNMESS", "ERGNSLZT", "ERGNCTDS", "ERGNAMPL", "VRTACMNT",
};

enum class Type { Real, Int, Char, Sensors };

// One field of a line: its column (before the shift), width, store field and
// the format that writes it in exactly `width` characters.
struct Column {
  int col;
  int width;
  Type type;
  size_t offset;
  qz::text::Spec format;
  const char *name;
  int decimals = 0;  // digits after the point the format writes
};

// The precision of a "%W.Pf" format.
constexpr int decimals_of(const char *format) {
  while (*format != '\0' && *format != '.') format++;
  return *format == '.' ? format[1] - '0' : 0;
}

#define QZ_REAL(c, w, f, fmt) Column{c, w, Type::Real, offsetof(qzsys_hsds, f), fmt, #f, decimals_of(fmt)}
#define QZ_INT(c, w, f, fmt) Column{c, w, Type::Int, offsetof(qzsys_hsds, f), fmt, #f}
#define QZ_CHAR(c, f) Column{c, 1, Type::Char, offsetof(qzsys_hsds, f), "%c", #f}

// clang-format off
constexpr Column kHeader[] = {
    QZ_REAL(0, 12, longitude, "%+12.7f"), QZ_REAL(12, 12, latitude, "%+12.7f"),
    QZ_INT(24, 4, year, "%4.4d"), QZ_INT(28, 2, month, "%2.2d"), QZ_INT(30, 2, day, "%2.2d"),
    QZ_INT(32, 2, hour, "%2.2d"), QZ_INT(34, 2, minute, "%2.2d"), QZ_INT(36, 2, second, "%2.2d"),
};
constexpr Column kAltTime[] = {QZ_INT(38, 5, alt_minute, "%5d"), QZ_INT(43, 2, alt_second, "%2d")};
constexpr Column kHydiLine[] = {
    QZ_REAL(45, 4, draught, "%4.1f"), QZ_REAL(49, 7, mean_velocity, "%7.2f"),
    QZ_REAL(56, 7, keel_velocity, "%7.2f"), QZ_REAL(63, 6, tide, "%+06.2f"),
};
constexpr Column kParaLine[] = {
    QZ_REAL(45, 5, course_true, "%5.1f"), QZ_REAL(50, 9, speed_transverse, "%+9.1f"),
    QZ_REAL(59, 9, speed, "%+9.1f"), QZ_CHAR(68, speed_reference), QZ_REAL(69, 4, pitch, "%+4.1f"),
    QZ_INT(73, 4, track, "%4.4d"), QZ_REAL(77, 7, depth_center, "%7.1f"),
};
constexpr Column kPingScale[] = {QZ_REAL(84, 4, depth_scale, "%4.2f"), QZ_INT(88, 2, spare, "%2d")};
constexpr Column kPosiLine[] = {
    QZ_REAL(45, 7, pos_corr_x, "%7.0f"), QZ_REAL(52, 7, pos_corr_y, "%7.0f"),
    Column{59, 8, Type::Sensors, offsetof(qzsys_hsds, sensors), "%8s", "sensors"},
};
constexpr Column kSlztLine[] = {
    QZ_REAL(38, 5, course_true, "%5.1f"), QZ_REAL(43, 5, course_ground, "%5.1f"),
    QZ_REAL(48, 9, speed_ground, "%+9.1f"), QZ_REAL(57, 6, heave, "%+6.2f"), QZ_REAL(63, 4, pitch, "%+4.1f"),
    QZ_REAL(67, 5, roll, "%+5.1f"), QZ_REAL(72, 6, time_center, "%06.0f"), QZ_REAL(78, 6, time_scale, "%6.4f"),
};
constexpr Column kGyroLine[] = {
    QZ_REAL(0, 5, gyro_heading[0], "%05.1f"), QZ_REAL(5, 5, gyro_heading[1], "%05.1f"),
    QZ_REAL(10, 5, gyro_heading[2], "%05.1f"), QZ_REAL(15, 5, gyro_heading[3], "%05.1f"),
    QZ_REAL(20, 5, gyro_heading[4], "%05.1f"), QZ_REAL(25, 5, gyro_heading[5], "%05.1f"),
    QZ_REAL(30, 5, gyro_heading[6], "%05.1f"), QZ_REAL(35, 5, gyro_heading[7], "%05.1f"),
    QZ_REAL(40, 5, gyro_heading[8], "%05.1f"), QZ_REAL(45, 5, gyro_heading[9], "%05.1f"),
    QZ_REAL(50, 5, gyro_heading[10], "%05.1f"),
};
static_assert(std::size(kGyroLine) == QZSYS_HSDS_GYROS);
constexpr Column kCtdsLine[] = {QZ_INT(38, 2, num_vel, "%2d")};
constexpr Column kAmplLine[] = {
    QZ_CHAR(38, mode), QZ_INT(39, 3, trans_strbd, "%3.3d"), QZ_INT(42, 3, trans_vert, "%3.3d"),
    QZ_INT(45, 3, trans_port, "%3.3d"), QZ_INT(48, 2, pulse_len_strbd, "%2.2d"),
    QZ_INT(50, 2, pulse_len_vert, "%2.2d"), QZ_INT(52, 2, pulse_len_port, "%2.2d"),
    QZ_INT(54, 2, gain_start, "%2.2d"), QZ_INT(56, 2, r_comp_factor, "%2.2d"), QZ_INT(58, 4, comp_start, "%4.4d"),
    QZ_INT(62, 5, increase_start, "%5.5d"), QZ_INT(67, 2, tvc_near, "%2.2d"), QZ_INT(69, 2, tvc_far, "%2.2d"),
    QZ_INT(71, 3, increase_int_near, "%3.3d"), QZ_INT(74, 3, increase_int_far, "%3.3d"),
    QZ_INT(77, 1, gain_center, "%1d"), QZ_REAL(78, 5, filter_gain, "%+5.1f"),
    QZ_INT(83, 3, amplitude_center, "%3.3d"), QZ_INT(86, 3, echo_dur_center, "%3.3d"),
    QZ_INT(89, 1, echo_scal_center, "%1d"),
};
// clang-format on

#undef QZ_REAL
#undef QZ_INT
#undef QZ_CHAR

template <typename T>
T &field(qzsys_hsds &s, size_t offset) {
  return *reinterpret_cast<T *>(reinterpret_cast<char *>(&s) + offset);
}
template <typename T>
const T &field(const qzsys_hsds &s, size_t offset) {
  return *reinterpret_cast<const T *>(reinterpret_cast<const char *>(&s) + offset);
}

// ---- Reading -------------------------------------------------------------

// The characters of a field, as far as the line holds them, NUL-terminated.
struct FieldText {
  char text[32];
  FieldText(const Line &line, int col, int width) {
    int n = 0;
    if (col < line.length) n = std::min(width, line.length - col);
    n = std::min(n, static_cast<int>(sizeof(text)) - 1);
    if (n > 0) std::memcpy(text, line.chars + col, static_cast<size_t>(n));
    text[n < 0 ? 0 : n] = '\0';
  }
};

// A decimal number: leading blanks skipped, stops at the first character that
// cannot continue it; no digits gives 0. The shared scan reads the usual
// forms in place; strtod what it alone takes (hexadecimal, values past a
// double's range).
double parse_real(const Line &line, int col, int width) {
  if (col < line.length) {
    const char *p = line.chars + col;
    const char *end = p + std::min({width, line.length - col, 31});
    p = qz::text::skip_blanks(p, end);
    double v = 0.0;
    const char *q = qz::text::number(p, end, v);
    if (q != nullptr && (q == end || (*q != 'x' && *q != 'X'))) return std::isfinite(v) ? v : 0.0;
  }
  const FieldText f(line, col, width);
  const char *p = f.text;
  while (*p == ' ') p++;
  if (!(*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9'))) return 0.0;
  char *end = nullptr;
  const double v = std::strtod(p, &end);
  return end == p || !std::isfinite(v) ? 0.0 : v;
}

// A column as the format writes it: blanks, an optional sign, digits, then a
// point and `decimals` digits to the column's end (no point for none). Its
// value, as parse_real reads such text; false for any other.
inline bool plain_decimal(const char *p, int width, int decimals, double &v) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const int point = width - decimals - (decimals > 0 ? 1 : 0);
  if (decimals > 9 || point < 1) return false;
  int i = 0;
  while (i < point && p[i] == ' ') i++;
  const bool negative = i < point && p[i] == '-';
  if (i < point && (p[i] == '+' || p[i] == '-')) i++;
  if (i == point) return false;
  int64_t m = 0;
  const auto digits = [&](int to) {
    for (; i < to; i++) {
      const unsigned d = static_cast<unsigned char>(p[i]) - unsigned{'0'};
      if (d > 9) return false;
      m = m * 10 + d;
    }
    return true;
  };
  if (!digits(point)) return false;
  if (decimals > 0 && (p[i++] != '.' || !digits(width))) return false;
  const double x = static_cast<double>(m) / kPow10[decimals];
  v = negative ? -x : x;
  return true;
}

// The value of `width` (1 to 9) characters that are all digits; false for
// any other.
inline bool all_digits(const char *p, int width, int &value) {
  int v = 0;
  for (int j = 0; j < width; j++) {
    const unsigned d = static_cast<unsigned char>(p[j]) - unsigned{'0'};
    if (d > 9) return false;
    v = v * 10 + static_cast<int>(d);
  }
  value = v;
  return width > 0;
}

// An integer field other than digits only over its whole width, saturated
// to the range of int.
[[gnu::noinline]] int parse_other_int(const Line &line, int col, int width) {
  int i = col;
  const int end = std::min(col + width, line.length);
  // Nine digits cannot overflow, and most columns are narrower.
  if (width <= 9) {
    if (i >= end) return 0;
    const char *stop = line.chars + end;
    return qz::text::column_int(qz::text::skip_blanks(line.chars + i, stop), stop);
  }
  while (i < end && line.chars[i] == ' ') i++;
  bool negative = false;
  if (i < end && (line.chars[i] == '+' || line.chars[i] == '-')) negative = line.chars[i++] == '-';
  long long v = 0;
  for (; i < end && line.chars[i] >= '0' && line.chars[i] <= '9'; i++) {
    v = v * 10 + (line.chars[i] - '0');
    if (v > 2147483647LL) v = 2147483648LL;
  }
  v = negative ? -v : v;
  return static_cast<int>(std::clamp(v, -2147483648LL, 2147483647LL));
}

// An integer field. The usual one, digits only over the whole width on the
// line, is read where it is called.
inline int parse_int(const Line &line, int col, int width) {
  int v = 0;
  if (width <= 9 && col + width <= line.length && all_digits(line.chars + col, width, v)) return v;
  return parse_other_int(line, col, width);
}

// Inlined and unrolled where the table is known: each column's kind, place
// and width are then constants, with no test of the kind at run time.
[[gnu::always_inline]] inline void read_columns(const Line &line, int shift, const Column *cols, size_t n,
                                                qzsys_hsds &s) {
#pragma GCC unroll 24
  for (size_t k = 0; k < n; k++) {
    const Column &c = cols[k];
    const int col = c.col + shift;
    switch (c.type) {
      case Type::Real: {
        double &v = field<double>(s, c.offset);
        if (col + c.width > line.length || !plain_decimal(line.chars + col, c.width, c.decimals, v))
          v = parse_real(line, col, c.width);
        break;
      }
      case Type::Int:
        field<int>(s, c.offset) = parse_int(line, col, c.width);
        break;
      case Type::Char:
        field<char>(s, c.offset) = col < line.length ? line.chars[col] : '\0';
        break;
      case Type::Sensors: {
        // The text ends the line: its trailing blanks, trimmed from the
        // line, belong to it.
        FieldText f(line, col, c.width);
        const int have = static_cast<int>(std::strlen(f.text));
        const int want = std::clamp(std::min(c.width, line.full - col), have, static_cast<int>(sizeof(f.text)) - 1);
        std::memset(f.text + have, ' ', static_cast<size_t>(want - have));
        f.text[want] = '\0';
        hsds::copy_text(&field<char>(s, c.offset), QZSYS_HSDS_SENSORS_LENGTH, f.text, sizeof(f.text));
        break;
      }
    }
  }
}

template <size_t N>
[[gnu::always_inline]] inline void read_columns(const Line &line, int shift, const Column (&cols)[N], qzsys_hsds &s) {
  read_columns(line, shift, cols, N, s);
}

constexpr size_t field_size(Type t) {
  return t == Type::Real ? sizeof(double) : t == Type::Int ? sizeof(int) : 1;
}

// read_columns for a table of contiguous numeric and character columns,
// through `seen`: the text its columns span on the line, cut where the line
// ends, decides their values, so a text already seen gives the values it
// gave then.
template <const auto &cols>
void read_columns(const Line &line, int shift, qzsys_hsds &s, SeenColumns &seen) {
  constexpr size_t n = std::size(cols);
  constexpr int kFirst = cols[0].col, kEnd = cols[n - 1].col + cols[n - 1].width;
  static_assert(n <= SeenColumns::kFields && kEnd - kFirst <= SeenColumns::kText);
  const int begin = kFirst + shift;
  const int length = std::clamp(line.length - begin, 0, kEnd - kFirst);
  const char *text = line.chars + begin;
  // Field by field with sizes known here, so that each copy is one move.
  const auto each = [&]<size_t... k>(std::index_sequence<k...>, auto copy) {
    (copy(cols[k].offset, seen.values[k], std::integral_constant<size_t, field_size(cols[k].type)>{}), ...);
  };
  if (seen.length == length && std::memcmp(seen.text, text, static_cast<size_t>(length)) == 0) {
    each(std::make_index_sequence<n>{}, [&](size_t offset, const unsigned char *value, auto size) {
      std::memcpy(&field<char>(s, offset), value, size);
    });
    return;
  }
  read_columns(line, shift, cols, n, s);
  seen.length = length;
  std::memcpy(seen.text, text, static_cast<size_t>(length));
  each(std::make_index_sequence<n>{},
       [&](size_t offset, unsigned char *value, auto size) { std::memcpy(value, &field<char>(s, offset), size); });
}

// Eight one-character integer columns at p: each its digit, else 0, as
// parse_int reads it.
void digit_columns(const char *p, int *out) {
#if defined(__SSE2__)
  const __m128i d = _mm_sub_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(p)), _mm_set1_epi8('0'));
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i kept = _mm_and_si128(d, _mm_cmpeq_epi8(_mm_max_epu8(d, nine), nine));
  const __m128i zero = _mm_setzero_si128();
  const __m128i halves = _mm_unpacklo_epi8(kept, zero);
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(halves, zero));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), _mm_unpackhi_epi16(halves, zero));
#else
  for (int k = 0; k < 8; k++) {
    const unsigned d = static_cast<unsigned char>(p[k]) - unsigned{'0'};
    out[k] = d <= 9 ? static_cast<int>(d) : 0;
  }
#endif
}

// The header columns of a record's first line, unless they repeat the text
// last read into the record (the fields then already hold their values).
void read_header(const Line &line, int shift, qzsys_hsds &s, SeenHeader &seen) {
  constexpr int kWidth = SeenHeader::kWidth;
  static_assert(kHeader[std::size(kHeader) - 1].col + kHeader[std::size(kHeader) - 1].width == kWidth);
  const bool whole = line.length >= shift + kWidth;
  if (whole && seen.valid && std::memcmp(seen.text, line.chars + shift, kWidth) == 0) return;
  read_columns(line, shift, kHeader, s);
  seen.valid = whole;
  if (whole) std::memcpy(seen.text, line.chars + shift, kWidth);
}

// Beam index of value k (0 to 28) of a starboard or port beam line.
constexpr int beam_of(bool starboard, int k) {
  return starboard ? kSide + 1 + k : kSide - 1 - k;
}

// The value of Width characters that are all digits; false for any other.
template <int Width>
bool digits_value(const char *p, int &value) {
  if constexpr (Width == 4) {
    // All four at once: each byte 0x30..0x39, then two digits per 16 bits.
    uint32_t x;
    std::memcpy(&x, p, sizeof x);
    if ((x & 0xF0F0F0F0u) != 0x30303030u || ((x + 0x06060606u) & 0xF0F0F0F0u) != 0x30303030u) return false;
    const uint32_t d = x - 0x30303030u;        // first character in the low byte
    const uint32_t pairs = d * 10 + (d >> 8);  // bytes 0 and 2: 10 d0 + d1, 10 d2 + d3
    value = static_cast<int>((pairs & 0xFF) * 100 + ((pairs >> 16) & 0xFF));
    return true;
  } else {
    return all_digits(p, Width, value);
  }
}

// Two neighbouring fields of Width (3 or 4) digits at once, as
// digits_value<4> reads one; false unless all 2 * Width characters are
// digits. Eight characters at p are read.
template <int Width>
bool digits_pair(const char *p, int &first, int &second) {
  static_assert(Width == 3 || Width == 4);
  constexpr uint64_t kUsed = Width == 4 ? ~uint64_t{0} : (uint64_t{1} << 48) - 1;
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u & kUsed;
  constexpr uint64_t kZeros = 0x3030303030303030u & kUsed;
  uint64_t x;
  std::memcpy(&x, p, sizeof x);
  x &= kUsed;
  if ((x & kHigh) != kZeros || ((x + (0x0606060606060606u & kUsed)) & kHigh) != kZeros) return false;
  uint64_t d = x - kZeros;  // first character in the low byte
  // Three-digit fields go to 32-bit lanes behind a zero digit.
  if constexpr (Width == 3) d = (d & 0xFFFFFF) << 8 | ((d >> 24) & 0xFFFFFF) << 40;
  // 10 d0 + d1, 10 d2 + d3, ... in 16-bit lanes; then 100 p0 + p1 and
  // 100 p2 + p3 in the low halves of the two 32-bit ones (no lane carries).
  const uint64_t pairs = (d * 10 + (d >> 8)) & 0x00FF00FF00FF00FFu;
  const uint64_t quads = pairs * 100 + (pairs >> 16);
  first = static_cast<int>(quads & 0xFFFF);
  second = static_cast<int>((quads >> 32) & 0xFFFF);
  return true;
}

#if defined(__SSE2__)
// Four neighbouring fields of Width (3 or 4) digits at once (sixteen
// characters at p are read), as digits_value<4> reads each; false unless
// all 4 * Width characters are digits.
template <int Width>
bool digits_quad(const char *p, int *out) {
  static_assert(Width == 3 || Width == 4);
  __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), _mm_set1_epi8('0'));
  const __m128i nine = _mm_set1_epi8(9);
  constexpr int kUsed = (1 << (4 * Width)) - 1;
  if ((_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(d, nine), nine)) & kUsed) != kUsed) return false;
  if constexpr (Width == 3) {
    // Field i to 32-bit lane i behind a zero digit: four digits like the others.
    const __m128i lane = _mm_set_epi32(0, 0, 0, 0x00FFFFFF);
    d = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_si128(d, 1), _mm_slli_si128(lane, 1)),
                                  _mm_and_si128(_mm_slli_si128(d, 2), _mm_slli_si128(lane, 5))),
                     _mm_or_si128(_mm_and_si128(_mm_slli_si128(d, 3), _mm_slli_si128(lane, 9)),
                                  _mm_and_si128(_mm_slli_si128(d, 4), _mm_slli_si128(lane, 13))));
  }
  // 10 d0 + d1 in 16-bit lanes (first character low), then 100 p0 + p1 in
  // 32-bit ones.
  const __m128i pairs =
      _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(d, _mm_set1_epi16(0xFF)), _mm_set1_epi16(10)), _mm_srli_epi16(d, 8));
  _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064)));
  return true;
}
#endif

// A beam line: the count (must be 29) at `count_col`, then 29 values of
// `Width` from `first_col`; sign -1 for the port distances. A field of
// digits only, the usual case, is read in place (four or two at a time);
// any other goes through parse_int (same value either way).
template <int Width>
bool read_beams(const Line &line, int shift, int count_col, int first_col, int *values, bool starboard, int sign) {
  if (parse_int(line, shift + count_col, 2) != kSide) return false;
  int v[kSide];
  const auto one = [&](int k) {
    const int col = shift + first_col + Width * k;
    if (col + Width > line.length || !digits_value<Width>(line.chars + col, v[k])) v[k] = parse_int(line, col, Width);
  };
  int k = 0;
#if defined(__SSE2__)
  for (; k + 4 <= kSide; k += 4) {
    const int col = shift + first_col + Width * k;
    if (col + 4 * Width > line.length || col + 16 > line.readable || !digits_quad<Width>(line.chars + col, v + k)) break;
  }
#endif
  for (; k + 2 <= kSide; k += 2) {
    const int col = shift + first_col + Width * k;
    if (col + 8 <= line.length && digits_pair<Width>(line.chars + col, v[k], v[k + 1])) continue;
    one(k);
    one(k + 1);
  }
  for (; k < kSide; k++) one(k);
  for (int j = 0; j < kSide; j++) values[beam_of(starboard, j)] = sign * v[j];
  return true;
}

}  // namespace

// ---- Lines and labels ------------------------------------------------------

int read_line(std::FILE *fp, int min_length, Line &line) {
  // One character more than is kept, to see a newline right after them.
  constexpr size_t kKeep = kLineMax + 1;
  for (;;) {
    line.text[0] = '\0';
    line.chars = line.text;
    line.readable = sizeof(line.text);
    line.length = 0;
    if (fp == nullptr) return QZ_ERROR_READ_EOF;
    // The whole line is read; only its first kLineMax characters are kept.
    const char *text = nullptr;
    const size_t total = qz::text::whole_line(fp, line.text, kKeep, &text);
    if (total == 0) return QZ_ERROR_READ_EOF;
    line.bytes += static_cast<long>(total);
    // A line longer than kept counts as kLineMax + 1: more than any minimum.
    const bool newline = total <= kKeep && text[total - 1] == '\n';
    const size_t chars = total <= kKeep ? total - (newline ? 1 : 0) : kKeep;
    int n = static_cast<int>(std::min(chars, static_cast<size_t>(kLineMax)));
    const int measured = total <= kKeep ? n + (newline ? 1 : 0) : kLineMax + 1;
    if (measured < min_length) continue;  // short lines are skipped without notice
    // Trimmed where the line lies, then only what is kept copied.
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) n--;
    line.full = n;
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '\n')) n--;
    // A line wholly in the stream's buffer is read there; one split across
    // a refill was put together in text.
    if (text != line.text) {
      line.chars = text;
      line.readable = static_cast<int>(std::min(total, size_t{INT32_MAX}));
    } else {
      line.text[n] = '\0';
    }
    line.length = n;
    return QZ_ERROR_NONE;
  }
}

const char *terminated(Line &line) {
  if (line.chars != line.text) {
    std::memcpy(line.text, line.chars, static_cast<size_t>(line.length));
    line.text[line.length] = '\0';
    line.chars = line.text;
    line.readable = sizeof(line.text);
  }
  return line.text;
}

int classify(const Line &line, int *shift) {
  *shift = 0;
  for (int pass = 0; pass < 2; pass++) {
    const int at = pass * 4;
    if (line.length < at + 8) continue;
    for (int type = kRawLine; type < kLabelCount; type++) {
      if (std::memcmp(line.chars + at, kLabels[static_cast<size_t>(type)], 8) == 0) {
        if (type == kRawLine) return kRawLine;  // "RAW_LINE" is a raw line like any other
        *shift = at;
        return type;
      }
    }
  }
  return kRawLine;
}

const char *label_text(int type) {
  return type >= 0 && type < kLabelCount ? kLabels[static_cast<size_t>(type)] : kLabels[0];
}

// ---- Record readers ----------------------------------------------------------

namespace {

// A record's first line: -9 when shorter than shift + length (end of file
// reads as an empty line), else 0.
int first_line(std::FILE *fp, int shift, int length, Line &line) {
  read_line(fp, shift + 9, line);
  // Trailing blanks are columns of the line (a text field may end in them).
  return line.full < shift + length ? QZ_ERROR_UNINTELLIGIBLE : QZ_ERROR_NONE;
}

// Outcome of records that read every line whatever happens to the others.
struct Tally {
  bool rejected = false;
  int last = QZ_ERROR_NONE;
  int result() const {
    if (last == QZ_ERROR_READ_EOF) return QZ_ERROR_READ_EOF;
    return rejected ? QZ_ERROR_UNINTELLIGIBLE : QZ_ERROR_NONE;
  }
};

void center_depth(qzsys_hsds &s) {
  const double c = s.depth_scale > 0.0 ? s.depth_center / s.depth_scale : s.depth_center;
  s.depth[kSide] = qz::trunc_to<int>(c);
  s.distance[kSide] = 0;
}

// The four beam lines of ERGNMESS and ERGNEICH, in file order.
struct PingBeamLine {
  size_t offset;
  bool starboard;
  int sign;
};
constexpr PingBeamLine kPingBeamLines[] = {
    {offsetof(qzsys_hsds, distance), true, 1},
    {offsetof(qzsys_hsds, depth), true, 1},
    {offsetof(qzsys_hsds, distance), false, -1},
    {offsetof(qzsys_hsds, depth), false, 1},
};

int read_ping_lines(std::FILE *fp, int shift, qzsys_hsds &s, bool stop_at_failure, Line &line, SeenHeader &seen) {
  Tally t;
  const int first = stop_at_failure ? QZ_ERROR_NONE : first_line(fp, shift, 90, line);
  if (stop_at_failure) {
    if (read_line(fp, shift + 9, line) != QZ_ERROR_NONE) return QZ_ERROR_READ_EOF;
    if (line.length < shift + 90 || line.length > shift + 92) return QZ_ERROR_UNINTELLIGIBLE;
  }
  if (first == QZ_ERROR_NONE) {
    read_header(line, shift, s, seen);
    read_columns(line, shift, kAltTime, s);
    read_columns(line, shift, kParaLine, s);
    read_columns(line, shift, kPingScale, s);
    center_depth(s);
  } else {
    t.rejected = true;
  }
  for (const PingBeamLine &b : kPingBeamLines) {
    t.last = read_line(fp, shift + 9, line);
    if (t.last != QZ_ERROR_NONE) {
      if (stop_at_failure) return QZ_ERROR_READ_EOF;
      continue;
    }
    if (!read_beams<4>(line, shift, 0, 2, &field<int>(s, b.offset), b.starboard, b.sign)) {
      if (stop_at_failure) return QZ_ERROR_UNINTELLIGIBLE;
      t.rejected = true;
    }
  }
  return t.result();
}

}  // namespace

int read_record(std::FILE *fp, int type, int shift, qzsys_hsds &s, Line &line, Seen &seen) {
  switch (type) {
    case kHydi:
    case kPara:
    case kPosi: {
      const int length = type == kHydi ? 69 : type == kPara ? 84 : 67;
      if (first_line(fp, shift, length, line) != QZ_ERROR_NONE) return QZ_ERROR_UNINTELLIGIBLE;
      read_header(line, shift, s, seen.header);
      read_columns(line, shift, kAltTime, s);
      if (type == kHydi) read_columns(line, shift, kHydiLine, s);
      if (type == kPara) read_columns(line, shift, kParaLine, s);
      if (type == kPosi) read_columns(line, shift, kPosiLine, s);
      return QZ_ERROR_NONE;
    }
    case kMess:
      return read_ping_lines(fp, shift, s, true, line, seen.header);
    case kEich:
      return read_ping_lines(fp, shift, s, false, line, seen.header);
    case kSlzt: {
      Tally t;
      if (first_line(fp, shift, 84, line) == QZ_ERROR_NONE) {
        read_header(line, shift, s, seen.header);
        read_columns(line, shift, kSlztLine, s);
        s.travel_time[kSide] = s.time_scale != 0.0 ? qz::trunc_to<int>(s.time_center * 0.0001 / s.time_scale) : 0;
      } else {
        t.rejected = true;
      }
      for (const bool starboard : {true, false}) {
        t.last = read_line(fp, shift + 9, line);
        if (t.last == QZ_ERROR_NONE && !read_beams<4>(line, shift, 0, 2, s.travel_time, starboard, 1))
          t.rejected = true;
      }
      t.last = read_line(fp, shift + 9, line);
      if (t.last == QZ_ERROR_NONE) read_columns(line, shift, kGyroLine, s);
      return t.result();
    }
    case kCtds: {
      if (first_line(fp, shift, 40, line) != QZ_ERROR_NONE) return QZ_ERROR_UNINTELLIGIBLE;
      read_header(line, shift, s, seen.header);
      read_columns(line, shift, kCtdsLine, s);
      s.num_vel = std::clamp(s.num_vel, 0, QZSYS_HSDS_PROFILE_MAX);
      int result = QZ_ERROR_NONE;
      for (int k = 0; k * 10 < s.num_vel; k++) {
        result = read_line(fp, shift + 9, line);
        if (result != QZ_ERROR_NONE) continue;
        for (int j = 0; j < 10 && 10 * k + j < s.num_vel; j++) {
          s.water_depth[10 * k + j] = parse_real(line, shift + 11 * j, 5);
          s.velocity[10 * k + j] = parse_real(line, shift + 11 * j + 5, 6);
        }
      }
      return result;
    }
    case kAmpl: {
      Tally t;
      if (first_line(fp, shift, 90, line) == QZ_ERROR_NONE) {
        read_header(line, shift, s, seen.header);
        read_columns<kAmplLine>(line, shift, s, seen.ampl);
        s.amplitude[kSide] = s.amplitude_center;
        s.echo_duration[kSide] = s.echo_dur_center;
      } else {
        t.rejected = true;
      }
      struct AmplLine {
        int *digits;
        int *values;
        bool starboard;
      };
      const AmplLine lines[] = {{s.gain + 8, s.amplitude, true},
                                {s.gain, s.amplitude, false},
                                {s.echo_scale + 8, s.echo_duration, true},
                                {s.echo_scale, s.echo_duration, false}};
      for (const AmplLine &a : lines) {
        t.last = read_line(fp, shift + 9, line);
        if (t.last != QZ_ERROR_NONE) continue;
        if (!read_beams<3>(line, shift, 8, 10, a.values, a.starboard, 1)) {
          t.rejected = true;
          continue;
        }
        digit_columns(line.chars + shift, a.digits);  // before the count just read: all on the line
      }
      return t.result();
    }
    case kCmnt: {
      if (read_line(fp, shift, line) != QZ_ERROR_NONE) return QZ_ERROR_READ_EOF;
      const char *text = shift < line.length ? terminated(line) + shift : "";
      hsds::copy_text(s.comment, sizeof(s.comment), text, kLineMax + 1);
      return QZ_ERROR_NONE;
    }
    default:
      return QZ_ERROR_UNINTELLIGIBLE;
  }
}

// ---- Record writers ----------------------------------------------------------

namespace {

// Whether the column is an integer's zeros and digits ("%W.Wd").
constexpr bool zero_padded(const Column &c) {
  const qz::text::Conversion &f = c.format.conversion;
  return c.type == Type::Int && f.type == 'd' && f.width == c.width && f.precision == c.width && !f.plus && !f.space &&
         !f.left;
}

void append_columns(Output &out, const Column *cols, size_t n, const qzsys_hsds &s) {
  for (size_t k = 0; k < n; k++) {
    const Column &c = cols[k];
    switch (c.type) {
      case Type::Real:
        out.put(c.format, c.width, c.name, field<double>(s, c.offset));
        break;
      case Type::Int:
        if (zero_padded(c) && out.digits(&field<int>(s, c.offset), 1, c.width)) break;
        out.put(c.format, c.width, c.name, field<int>(s, c.offset));
        break;
      case Type::Char: {
        // A NUL would end the line for every reader; it is written as a blank.
        const char ch = field<char>(s, c.offset);
        out.put("%c", 1, c.name, ch == '\0' ? ' ' : ch);
        break;
      }
      case Type::Sensors: {
        char text[QZSYS_HSDS_SENSORS_LENGTH + 1];
        hsds::copy_text(text, sizeof(text), &field<char>(s, c.offset), QZSYS_HSDS_SENSORS_LENGTH);
        out.put("%8s", c.width, c.name, text);
        break;
      }
    }
  }
}

template <size_t N>
void append_columns(Output &out, const Column (&cols)[N], const qzsys_hsds &s) {
  append_columns(out, cols, N, s);
}

// The values of one side's beams, centre outward, in columns of `width`
// zeros and digits ("%W.Wd"); `floor` the least value written (lower ones
// are written as it).
void append_beams(Output &out, const int *values, bool starboard, int sign, qz::text::Spec format, int width,
                  const char *name, int floor = INT_MIN) {
  int v[kSide];
  for (int k = 0; k < kSide; k++) {
    // The most negative int has no negation; it and the largest are both far
    // too wide for a column, so the record is refused either way.
    const int x = std::max(values[beam_of(starboard, k)], floor);
    v[k] = x == INT_MIN ? INT_MAX : sign * x;
  }
  if (out.digits(v, kSide, width)) return;  // the usual line: no value needs a sign or more columns
  for (int k = 0; k < kSide; k++) out.put(format, width, name, v[k]);
}

void label(Output &out, int type) {
  out.text(label_text(type));
  out.text("\n");
}

// The header columns, which a ping's three records share: made once, at
// `at` in the text, and copied after.
struct HeaderText {
  size_t at = 0, length = 0;
};

void append_header(Output &out, HeaderText &h, const qzsys_hsds &s) {
  if (h.length != 0) {
    out.text(out.data() + h.at, h.length);
    return;
  }
  h.at = out.size();
  append_columns(out, kHeader, s);
  h.length = out.size() - h.at;
}

void write_ping(Output &out, int type, const qzsys_hsds &s, HeaderText &header) {
  label(out, type);
  append_header(out, header, s);
  append_columns(out, kAltTime, s);
  append_columns(out, kParaLine, s);
  append_columns(out, kPingScale, s);
  out.text("\n");
  for (const PingBeamLine &b : kPingBeamLines) {
    out.text("29");
    // Flagged beams (negative depths) are written as beams without data.
    const bool depth = b.offset == offsetof(qzsys_hsds, depth);
    append_beams(out, &field<int>(s, b.offset), b.starboard, b.sign, "%4.4d", 4, depth ? "depth" : "distance",
                 depth ? 0 : INT_MIN);
    out.text("\n");
  }
}

bool any_above_zero(const int *v, int n) {
  for (int i = 0; i < n; i++)
    if (v[i] > 0) return true;
  return false;
}

void write_slzt(Output &out, const qzsys_hsds &s, HeaderText &header) {
  if (!any_above_zero(s.travel_time, kBeams)) return;
  label(out, kSlzt);
  append_header(out, header, s);
  append_columns(out, kSlztLine, s);
  out.text("\n");
  for (const bool starboard : {true, false}) {
    out.text("29");
    append_beams(out, s.travel_time, starboard, 1, "%4.4d", 4, "travel_time");
    out.text("\n");
  }
  for (int g = 0; g < QZSYS_HSDS_GYROS; g++) out.put("%05.1f", 5, "gyro_heading", s.gyro_heading[g]);
  out.text("\n");
}

void write_ampl(Output &out, const qzsys_hsds &s, HeaderText &header) {
  if (!any_above_zero(s.amplitude, kBeams)) return;
  label(out, kAmpl);
  append_header(out, header, s);
  append_columns(out, kAmplLine, s);
  out.text("\n");
  struct AmplLine {
    const int *digits;
    const int *values;
    bool starboard;
    const char *digit_name;
    const char *value_name;
  };
  const AmplLine lines[] = {{s.gain + 8, s.amplitude, true, "gain", "amplitude"},
                            {s.gain, s.amplitude, false, "gain", "amplitude"},
                            {s.echo_scale + 8, s.echo_duration, true, "echo_scale", "echo_duration"},
                            {s.echo_scale, s.echo_duration, false, "echo_scale", "echo_duration"}};
  for (const AmplLine &a : lines) {
    if (!out.digits(a.digits, 8, 1))
      for (int d = 0; d < 8; d++) out.put("%1.1d", 1, a.digit_name, a.digits[d]);
    out.text("29");
    append_beams(out, a.values, a.starboard, 1, "%3.3d", 3, a.value_name);
    out.text("\n");
  }
}

}  // namespace

bool write_record(Output &out, const qzsys_hsds &s) {
  switch (s.kind) {
    case QZ_DATA_DATA:
    case QZ_DATA_CALIBRATE: {
      HeaderText header;
      write_ping(out, s.kind == QZ_DATA_DATA ? kMess : kEich, s, header);
      write_slzt(out, s, header);
      write_ampl(out, s, header);
      return true;
    }
    case QZ_DATA_MEAN_VELOCITY:
      label(out, kHydi);
      append_columns(out, kHeader, s);
      append_columns(out, kAltTime, s);
      append_columns(out, kHydiLine, s);
      out.text("\n");
      return true;
    case QZ_DATA_STANDBY:
      label(out, kPara);
      append_columns(out, kHeader, s);
      append_columns(out, kAltTime, s);
      append_columns(out, kParaLine, s);
      out.text("\n");
      return true;
    case QZ_DATA_NAV_SOURCE:
      label(out, kPosi);
      append_columns(out, kHeader, s);
      append_columns(out, kAltTime, s);
      append_columns(out, kPosiLine, s);
      out.text("\n");
      return true;
    case QZ_DATA_VELOCITY_PROFILE: {
      if (s.num_vel < 0 || s.num_vel > QZSYS_HSDS_PROFILE_MAX) {
        out.overflow("num_vel");
        return true;
      }
      label(out, kCtds);
      append_columns(out, kHeader, s);
      append_columns(out, kCtdsLine, s);
      out.text("\n");
      for (int k = 0; k * 10 < s.num_vel; k++) {
        for (int j = 0; j < 10; j++) {
          const int i = 10 * k + j;
          if (i < s.num_vel) {
            out.put("%5.0f", 5, "water_depth", s.water_depth[i]);
            out.put("%6.1f", 6, "velocity", s.velocity[i]);
          } else {
            out.text("           ");
          }
        }
        out.text("\n");
      }
      return true;
    }
    case QZ_DATA_COMMENT:
      label(out, kCmnt);
      [[fallthrough]];
    case QZ_DATA_RAW_LINE: {
      char text[QZSYS_HSDS_COMMENT_LENGTH + 1];
      hsds::copy_text(text, sizeof(text), s.comment, sizeof(s.comment));
      out.text(text);
      out.text("\n");
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qz::hsatlraw
