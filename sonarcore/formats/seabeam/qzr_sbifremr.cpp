// Format 17 driver: the IFREMER text archive of classic Sea Beam pings, one
// fixed-column line per sounding. A ping is the run of lines with one ping
// number; heading and across-track distances are rebuilt from the beam
// positions on reading, beam positions from them on writing.
//
//   cols   content                     cols   content
//   0      'N'/'S'                     52-58  ping number
//   1-2    latitude degrees            59-62  beam number 1..19 (index 19 - b)
//   3-10   latitude minutes            63-69  sounding number
//   12     'E'/'W'                     76-77  day of month, 79-80 month
//   13-15  longitude degrees           82-83  two-digit year
//   16-23  longitude minutes           85-86 hour, 88-89 minute, 91-92 second
//   24-34  depth (negative down)       "##" line: a comment
//
// The parse state (the line kept for the next ping, the previous heading)
// belongs to the open file: it lives in the work area and the descriptor's
// saved block, both fresh at open.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sonarcore/formats/seabeam/qzr_sbifremr.h"
#include "sonarcore/formats/seabeam/qzsys_sb.h"
#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_guard.hpp"
#include "sonarcore/io/qz_read_stream.hpp"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/io/qz_trace.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace {

constexpr int kBeams = QZSYS_SB_BEAMS;
constexpr int kCentre = 9;
constexpr int kLineSize = 200;
constexpr int kShortLine = 96;  // a beam line is longer (97 with its line feed)
constexpr int kCommentMax = 197;
constexpr int kWhenFirst = 76;  // columns 76 to 92 hold the date and time
constexpr int kWhenColumns = 93 - kWhenFirst;
constexpr double kRadToDeg = 57.29577951308232;
constexpr double kDegToRad = 0.017453292519943295;

// save_int slots and save_value slot of the reading state.
constexpr int kSaveLineSaved = 0;
constexpr int kSaveGathering = 1;  // a ping is being gathered (the new-ping flag clear)
constexpr int kSaveLastPing = 2;
constexpr int kSavePingsWritten = 3;
constexpr int kSaveSoundingsWritten = 4;
constexpr int kSaveStreamSized = 5;
constexpr int kSaveLastHeading = 0;

struct WorkArea {
  int32_t kind;
  int16_t year, day, min, sec;
  uint16_t lat2u, lat2b, lon2u, lon2b, sbhdg;
  int16_t deph[kBeams];
  int16_t dist[kBeams];
  double lon[kBeams];
  double lat[kBeams];
  char comment[kLineSize];
  // Date and time columns of the last beam line taken, read once a ping.
  char when[kWhenColumns];
  // The line kept for the next call, or a line the stream could not show in
  // its own buffer.
  char line[kLineSize];
};

qz_io_descriptor &descriptor(void *p) {
  return *static_cast<qz_io_descriptor *>(p);
}

// Truncation toward zero of a computed value into 64 bits; NaN gives 0.
int64_t trunc64(double v) {
  if (!(v == v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18));
}

int16_t to_int16(double v) {
  return static_cast<int16_t>(std::clamp<int64_t>(trunc64(v), INT16_MIN, INT16_MAX));
}

// Fixed-column numbers: leading blanks, a sign, digits and for doubles one
// decimal point, ending at the first other character or the column's end; a
// field without digits is 0. Parsed in place, as the writer's columns need
// nothing more (no exponents).
struct Number {
  bool negative = false;
  int64_t mantissa = 0;
  int decimals = 0;
};

Number scan_number(const char *p, int width, bool fraction) {
  Number n;
  int i = 0;
  while (i < width && (p[i] == ' ' || p[i] == '\t')) i++;
  if (i < width && (p[i] == '-' || p[i] == '+')) n.negative = p[i++] == '-';
  bool point = false;
  for (int digits = 0; i < width; i++) {
    if (p[i] >= '0' && p[i] <= '9') {
      if (digits++ < 18) {
        n.mantissa = n.mantissa * 10 + (p[i] - '0');
        if (point) n.decimals++;
      } else if (!point) {
        n.decimals--;  // more digits than kept: scale up instead
      }
    } else if (fraction && p[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  return n;
}

int field_int(const char *line, int col, int width) {
  const Number n = scan_number(line + col, width, false);
  const int64_t v = n.decimals < 0 ? INT32_MAX : std::min<int64_t>(n.mantissa, INT32_MAX);
  return static_cast<int>(n.negative ? -v : v);
}

double to_double(const Number &n) {
  static constexpr double kTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8, 1e9,
                                    1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18};
  double v = static_cast<double>(n.mantissa);
  v = n.decimals >= 0 ? v / kTen[n.decimals] : v * kTen[-n.decimals];
  return n.negative ? -v : v;
}

// The value of n (<= 8) decimal digits at p, read as one word: 8 bytes from
// p must be readable.
uint32_t eight_digits(const char *p, unsigned n) {
  if (n == 0) return 0;
  uint64_t v = qz::get_le<uint64_t>(p) - 0x3030303030303030;
  v <<= 8 * (8 - n);  // the digits to the top, zeros before them
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
       (((v >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
      32;
  return static_cast<uint32_t>(v);
}

// scan_number of a beam line's column, with the tests made on all its
// characters at once; the line holds 16 characters from the column's start
// and 8 past its end. Integer or fraction parts longer than 8 digits take
// scan_number itself.
template <int Width, bool Fraction>
[[gnu::always_inline]] inline Number scan_column(const char *p) {
  static_assert(Width <= 16);
#if defined(__SSE2__)
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  const auto is = [c](char x) { return _mm_cmpeq_epi8(c, _mm_set1_epi8(x)); };
  const auto bits = [](__m128i m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); };
  const __m128i v = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const unsigned digit = bits(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(9)), v));
  const unsigned blank = bits(_mm_or_si128(is(' '), is('\t')));
  const unsigned sign = bits(_mm_or_si128(is('-'), is('+')));
  const unsigned point = Fraction ? bits(is('.')) : 0u;
  constexpr unsigned kColumn = (1u << Width) - 1;
  Number n;
  unsigned i = static_cast<unsigned>(std::countr_zero(~blank | (kColumn + 1)));
  if (((sign & kColumn) >> i) & 1u) n.negative = p[i++] == '-';
  const unsigned run = (digit | point) & kColumn;
  unsigned end = i + static_cast<unsigned>(std::countr_zero(~(run >> i)));
  unsigned points = point & ((1u << end) - 1) & ~((1u << i) - 1);
  if ((points & (points - 1)) != 0) {
    // A second point ends the number.
    end = static_cast<unsigned>(std::countr_zero(points & (points - 1)));
    points &= 0u - points;
  }
  const unsigned at = points != 0 ? static_cast<unsigned>(std::countr_zero(points)) : end;
  const unsigned whole = at - i, fraction = points != 0 ? end - at - 1 : 0;
  if (whole > 8 || fraction > 8) return scan_number(p, Width, Fraction);
  static constexpr int64_t kTen[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
  n.mantissa = int64_t{eight_digits(p + i, whole)} * kTen[fraction] + eight_digits(p + at + 1, fraction);
  n.decimals = static_cast<int>(fraction);
  return n;
#else
  return scan_number(p, Width, Fraction);
#endif
}

template <int Width>
int column_int(const char *line, int col) {
  const Number n = scan_column<Width, false>(line + col);
  return static_cast<int>(n.negative ? -n.mantissa : n.mantissa);  // at most 8 digits
}

template <int Width>
double column_double(const char *line, int col) {
  return to_double(scan_column<Width, true>(line + col));
}

// Takes one beam line into the work area; false when its depth cannot be held.
bool take_beam(WorkArea &w, const char *line, int index) {
  const double depth = -column_double<11>(line, 24);
  if (!(depth > INT16_MIN - 1.0 && depth < INT16_MAX + 1.0)) return false;
  double lat = column_int<2>(line, 1) + column_double<8>(line, 3) / 60.0;
  if (line[0] == 'S') lat = -lat;
  double lon = column_int<3>(line, 13) + column_double<8>(line, 16) / 60.0;
  if (line[12] == 'W') lon = -lon;
  w.deph[index] = static_cast<int16_t>(depth);
  w.lat[index] = lat;
  w.lon[index] = lon;
  // Only the ping's last line's time counts: its columns are kept, not read.
  std::memcpy(w.when, line + kWhenFirst, kWhenColumns);
  return true;
}

// Builds the ping from the beams gathered; QZ_ERROR_UNINTELLIGIBLE when the
// centre beam has no depth.
int build_ping(int verbose, qz_io_descriptor &d, WorkArea &w) {
  const auto when = [&w](int col) { return field_int(w.when, col - kWhenFirst, 2); };
  int year = 0;
  qz_fix_y2k(verbose, when(82), &year);
  const int time_i[7] = {year, when(79), when(76), when(85), when(88), when(91), 0};
  int time_j[5] = {0, 0, 0, 0, 0};
  qz_get_jtime(verbose, time_i, time_j);
  w.year = static_cast<int16_t>(time_j[0]);
  w.day = static_cast<int16_t>(time_j[1]);
  w.min = static_cast<int16_t>(time_j[2]);
  w.sec = static_cast<int16_t>(time_j[3]);

  // Minutes and ten-thousandths of a minute split from one count rounded to
  // the nearest: the columns' 0.0001 minute is exactly that count.
  double lon = w.lon[kCentre];
  if (lon < 0.0) lon += 360.0;
  const int64_t lonc = trunc64(std::round(lon * 600000.0));
  w.lon2u = static_cast<uint16_t>(lonc / 10000);
  w.lon2b = static_cast<uint16_t>(lonc % 10000);
  const int64_t latc = trunc64(std::round((w.lat[kCentre] + 90.0) * 600000.0));
  w.lat2u = static_cast<uint16_t>(latc / 10000);
  w.lat2b = static_cast<uint16_t>(latc % 10000);

  double mtodeglon = 0.0, mtodeglat = 0.0;
  qz_coor_scale(verbose, w.lat[kCentre], &mtodeglon, &mtodeglat);

  int first = -1, last = -1;
  for (int k = 0; k < kBeams; k++) {
    if (w.deph[k] == 0) continue;
    if (first < 0) first = k;
    last = k;
  }
  double heading = d.save_value[kSaveLastHeading].d;
  if (first >= 0 && first < last && mtodeglon > 0.0 && mtodeglat > 0.0) {
    const double dx = (w.lon[first] - w.lon[last]) / mtodeglon;
    const double dy = (w.lat[first] - w.lat[last]) / mtodeglat;
    const double r = std::sqrt(dx * dx + dy * dy);
    if (r > 0.0) {
      heading = std::atan2(dx / r, dy / r) * kRadToDeg - 90.0;
      if (heading < 0.0) heading += 360.0;
      if (heading > 360.0) heading -= 360.0;
    }
  }
  d.save_value[kSaveLastHeading].d = heading;
  w.sbhdg = static_cast<uint16_t>(trunc64(heading * 182.044444));

  if (w.deph[kCentre] == 0) return QZ_ERROR_UNINTELLIGIBLE;
  for (int k = 0; k < kBeams; k++) {
    if (w.deph[k] == 0 || mtodeglon <= 0.0 || mtodeglat <= 0.0) continue;
    const double dx = (w.lon[k] - w.lon[kCentre]) / mtodeglon;
    const double dy = (w.lat[k] - w.lat[kCentre]) / mtodeglat;
    const double r = std::sqrt(dx * dx + dy * dy);
    // To the nearest metre: the written positions hold a written distance
    // to a fifth of a metre, either side of it.
    w.dist[k] = to_int16(std::round(k <= kCentre ? r : -r));
  }
  return QZ_ERROR_NONE;
}

// Keeps the line for the next call: it may lie in the stream's buffer,
// which the next read reuses.
void keep_line(WorkArea &w, int *state, const char *line, size_t len) {
  if (line != w.line) {
    std::memcpy(w.line, line, len);
    w.line[len] = '\0';
  }
  state[kSaveLineSaved] = 1;
}

// Reads lines until a whole ping or a comment is in the work area.
int read_data(int verbose, qz_io_descriptor &d, WorkArea &w, int *error) {
  std::fill(std::begin(w.deph), std::end(w.deph), 0);
  std::fill(std::begin(w.dist), std::end(w.dist), 0);
  *error = QZ_ERROR_NONE;
  d.file_record_pos = d.file_bytes_read;
  int *state = d.save_int;
  for (;;) {
    const char *line = w.line;
    size_t len = 0;
    if (state[kSaveLineSaved] != 0) {
      state[kSaveLineSaved] = 0;
      len = std::strlen(w.line);
    } else {
      // As fgets reads it, from the stream's buffer where it lies whole; its
      // length, and the bytes counted as read, run to its first NUL.
      len = qz::text::next_line(d.qzfp, w.line, kLineSize, &line);
      if (line == nullptr) {
        if (state[kSaveGathering] == 0) {
          *error = QZ_ERROR_READ_EOF;
          return QZ_FAILURE;
        }
        // The file's last ping: deliver it, and the end at the next call.
        state[kSaveGathering] = 0;
        *error = build_ping(verbose, d, w);
        return *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE;
      }
      qz::count_on(d.file_bytes_read, static_cast<long long>(len));
    }
    if (len > 2 && line[0] == '#' && line[1] == '#') {
      if (state[kSaveGathering] != 0) {
        // The pending ping first; the comment at the next call.
        keep_line(w, state, line, len);
        state[kSaveGathering] = 0;
        *error = build_ping(verbose, d, w);
        return *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE;
      }
      const size_t n = std::min<size_t>(len - 2, kCommentMax);
      std::memcpy(w.comment, line + 2, n);
      w.comment[n] = '\0';
      w.kind = QZ_DATA_COMMENT;
      return QZ_SUCCESS;
    }
    if (len <= static_cast<size_t>(kShortLine)) continue;
    const int ping = column_int<7>(line, 52);
    if (state[kSaveGathering] != 0 && ping != state[kSaveLastPing]) {
      keep_line(w, state, line, len);
      state[kSaveGathering] = 0;
      *error = build_ping(verbose, d, w);
      return *error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE;
    }
    const int index = kBeams - column_int<4>(line, 59);
    if (index < 0 || index >= kBeams) continue;
    if (!take_beam(w, line, index)) continue;
    w.kind = QZ_DATA_DATA;
    state[kSaveGathering] = 1;
    state[kSaveLastPing] = ping;
  }
}

void to_store(const WorkArea &w, qzsys_sb &s) {
  s.kind = w.kind;
  if (w.kind == QZ_DATA_COMMENT) {
    const size_t len = strnlen(w.comment, QZSYS_SB_COMMENT_LENGTH - 1);
    std::memcpy(s.comment, w.comment, len);
    s.comment[len] = '\0';
    return;
  }
  s.lon2u = w.lon2u;
  s.lon2b = w.lon2b;
  s.lat2u = w.lat2u;
  s.lat2b = w.lat2b;
  s.year = w.year;
  s.day = w.day;
  s.min = w.min;
  s.sec = w.sec;
  s.sbhdg = w.sbhdg;
  for (int k = 0; k < kBeams; k++) {
    s.deph[k] = w.deph[k];
    s.dist[k] = w.dist[k];
  }
  s.sbtim = 0;
  s.axis = s.major = s.minor = 0;
}

// Degrees and minutes of a coordinate's magnitude.
void split(double v, int *degrees, double *minutes) {
  const double a = std::fabs(v);
  *degrees = static_cast<int>(std::clamp(a, 0.0, 999.0));
  *minutes = (a - *degrees) * 60.0;
}

bool write_ping(int verbose, qz_io_descriptor &d, const qzsys_sb &s) {
  const int ping = ++d.save_int[kSavePingsWritten];
  const int time_j[5] = {s.year, s.day, s.min, s.sec, 0};
  int time_i[7] = {0, 0, 0, 0, 0, 0, 0};
  qz_get_itime(verbose, time_j, time_i);
  int year2 = 0;
  qz_unfix_y2k(verbose, time_i[0], &year2);
  double east = s.lon2b / 600000.0 + s.lon2u / 60.0;
  if (east > 180.0) east -= 360.0;
  const double north = s.lat2b / 600000.0 + s.lat2u / 60.0 - 90.0;
  const double heading = s.sbhdg * 0.0054932 * kDegToRad;
  const double c = std::cos(heading), sn = std::sin(heading);
  double mtodeglon = 0.0, mtodeglat = 0.0;
  qz_coor_scale(verbose, north, &mtodeglon, &mtodeglat);
  // Every field is bounded (minutes of a position made from 32-bit
  // integers, 16-bit depths, ints): a line always fits its room. The ping's
  // lines are put together and written at once; the date and time that end
  // each of them are made once.
  constexpr size_t kLineRoom = 256;
  char when[kLineRoom];
  const int when_length = qz::text::format<"    0 %2d/%2d/%2d %2dh%2dm%2ds00\n">(
      when, sizeof when, time_i[2], time_i[1], year2, time_i[3], time_i[4], time_i[5]);
  if (when_length <= 0 || static_cast<size_t>(when_length) >= sizeof when) return false;
  char text[kBeams * 2 * kLineRoom];
  size_t length = 0;
  for (int k = 0; k < kBeams; k++) {
    const int16_t depth = static_cast<int16_t>(s.deph[k]);
    if (depth == 0) continue;
    const int sounding = ++d.save_int[kSaveSoundingsWritten];
    const int16_t distance = static_cast<int16_t>(s.dist[k]);
    double lon = east + c * mtodeglon * distance;
    if (lon > 180.0) lon -= 360.0;
    if (lon < -180.0) lon += 360.0;
    const double lat = north - sn * mtodeglat * distance;
    int latd = 0, lond = 0;
    double latm = 0.0, lonm = 0.0;
    split(lat, &latd, &latm);
    split(lon, &lond, &lonm);
    char *line = text + length;
    const int n = qz::text::format<"%c%2.2d%8.4f %c%3.3d%8.4f%11.3f ****************%7d%4d%7d">(
        line, kLineRoom, lat < 0.0 ? 'S' : 'N', latd, latm, lon < 0.0 ? 'W' : 'E', lond, lonm,
        -static_cast<double>(depth), ping, kBeams - k, sounding);
    if (n <= 0 || static_cast<size_t>(n) >= kLineRoom) return false;
    std::memcpy(line + n, when, static_cast<size_t>(when_length));
    length += static_cast<size_t>(n + when_length);
  }
  return length == 0 || std::fwrite(text, 1, length, d.qzfp) == length;
}

}  // namespace

extern "C" {

int qzr_alm_sbifremr(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_alm_sbifremr";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  d.work_area_size = static_cast<int>(sizeof(WorkArea));
  d.record_size = 0;
  int status = QZ_MALLOCD(verbose, sizeof(WorkArea), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    std::memset(d.work_area, 0, sizeof(WorkArea));
    status = qzsys_sb_alloc(verbose, sonarcore_ptr, &d.own_store, error);
  }
  if (status == QZ_SUCCESS) std::memset(d.own_store, 0, sizeof(qzsys_sb));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_dem_sbifremr(int verbose, void *sonarcore_ptr, int *error) try {
  constexpr const char *kName = "qzr_dem_sbifremr";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  int e1 = QZ_ERROR_NONE, e2 = QZ_ERROR_NONE;
  const int s1 = QZ_FREED(verbose, &d.work_area, &e1);
  const int s2 = qzsys_sb_deall(verbose, sonarcore_ptr, &d.own_store, &e2);
  *error = e1 != QZ_ERROR_NONE ? e1 : e2;
  return qz::trace::finish(verbose, kName, s1 == QZ_SUCCESS && s2 == QZ_SUCCESS ? QZ_SUCCESS : QZ_FAILURE, error);
}
QZ_ENTRY_CATCH(error)

int qzr_rt_sbifremr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_rt_sbifremr";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  WorkArea &w = *static_cast<WorkArea *>(d.work_area);
  w.kind = QZ_DATA_DATA;
  const int status = read_data(verbose, d, w, error);
  d.new_kind = w.kind;
  d.new_error = *error;
  if (status == QZ_SUCCESS && store_ptr != nullptr) to_store(w, *static_cast<qzsys_sb *>(store_ptr));
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

int qzr_wt_sbifremr(int verbose, void *sonarcore_ptr, void *store_ptr, int *error) try {
  constexpr const char *kName = "qzr_wt_sbifremr";
  qz::trace::called_on(verbose, kName, sonarcore_ptr);
  qz_io_descriptor &d = descriptor(sonarcore_ptr);
  const qzsys_sb &s = *static_cast<const qzsys_sb *>(store_ptr);
  *error = QZ_ERROR_NONE;
  int status = QZ_SUCCESS;
  qz::size_write_stream(verbose, &d, d.save_int[kSaveStreamSized]);
  if (s.kind == QZ_DATA_COMMENT) {
    if (std::fprintf(d.qzfp, "##%.199s\n", s.comment) < 0) {
      *error = QZ_ERROR_WRITE_FAIL;
      status = QZ_FAILURE;
    }
  } else if (s.kind == QZ_DATA_DATA) {
    write_ping(verbose, d, s);  // failures of the beam lines show at close
  }
  return qz::trace::finish(verbose, kName, status, error);
}
QZ_ENTRY_CATCH(error)

}  // extern "C"
