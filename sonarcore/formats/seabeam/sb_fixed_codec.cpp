// Records of the fixed-length classic Sea Beam formats 11 to 15 to and from
// the store. Layouts (byte offsets, 16-bit words, signed unless noted):
//
//   field   fmt 11  fmt 12  fmt 13  fmt 14/15
//   year       0       4      98      98
//   day        2       6      96      96
//   min        4       8      94      94
//   sec        6      10      92      92
//   lon2u      8 u    26 u    90 u    90 u (fmt 15 signed)
//   lon2b     10 u    28 u    88 u    88 u
//   lat2u     12 u    22 u    86 u    86 u
//   lat2b     14 u    24 u    84 u    84 u
//   sbtim     22 u    30 u     -     100 u
//   sbhdg     24 u    32 u    82 u    82 u
//   axis       -      20      76      76
//   major      -      12      78      78
//   minor      -      16      80      80
//   deph      26x16   34x19    0x19    0x19 (record beam i = element 18 - i)
//   dist      58x16   72x19   38x19   38x19
//   size     100     112     100     102 (fmt 15: 2 pad bytes after every 5th)
//
// Formats 11 to 14 are big-endian, 15 little-endian. Comments: "##"/"cc" and
// the text from byte 2 to its NUL; format 14 holds the characters two per
// big-endian word, first character in the low byte.
#include "sonarcore/formats/seabeam/sb_fixed_codec.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "sonarcore/io/qz_template_clones.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_status.h"

namespace qz::sbfixed {

namespace {

constexpr int kRaw = 16;
constexpr int kCentre = 9;

int16_t word(const FixedFormat &f, const unsigned char *record, int offset) {
  return qz::get<int16_t>(record + offset, f.little_endian);
}

void put_word(const FixedFormat &f, unsigned char *record, int offset, int32_t value) {
  if (offset != kNoField) qz::put<uint16_t>(record + offset, static_cast<uint16_t>(value), f.little_endian);
}

void swap_pairs(unsigned char *record, int size) {
  for (int i = 0; i + 1 < size; i += 2) std::swap(record[i], record[i + 1]);
}

// c = from + trunc(0.5 - (a / (b - a)) x (to - from)), kept when it is a raw beam.
int interpolated(int from, int a, int to, int b) {
  const double t = 0.5 - (static_cast<double>(a) / static_cast<double>(b - a)) * static_cast<double>(to - from);
  const int c = from + static_cast<int>(t);  // |t| is below 16 x 65535: no overflow
  return c >= 0 && c < kRaw ? c : -1;
}

// The largest key(dist[i], i) over the beams, kNone when no beam has one.
// A nearest beam is found as a key with the distance above four bits of
// position, so one branch-free pass, which vectorises, finds the beam too.
// kNone is not INT32_MIN: against that the compiler drops the maximum for a
// conditional update, which it does not vectorise.
constexpr int32_t kNone = -INT32_MAX;

template <typename Key>
[[gnu::always_inline]] inline int32_t largest(const int32_t dist[kRaw], Key key) {
  int32_t best = kNone;
  for (int i = 0; i < kRaw; i++) {
    const int32_t k = key(dist[i], i);
    best = k > best ? k : best;
  }
  return best;
}

// The beam and distance of a key: of `first` for the smallest distance
// first among equals, of `last` for the largest. The distance comes from the
// key, not from a load that would wait for the search.
int32_t first(int32_t d, int i) {
  return -(d << 4 | i);
}

int32_t last(int32_t d, int i) {
  return d << 4 | (kRaw - 1 - i);
}

int beam_of_first(int32_t key) {
  return -key & 15;
}

int beam_of_last(int32_t key) {
  return kRaw - 1 - (key & 15);
}

int32_t distance_of_first(int32_t key) {
  return -key >> 4;
}

int32_t distance_of_last(int32_t key) {
  return key >> 4;
}

[[gnu::always_inline]] inline int find_centre(const int32_t deph[kRaw], const int32_t dist[kRaw]) {
  // A beam at zero distance with a depth; else a zero between a negative and
  // a positive neighbour.
  // Both tests below need a beam at zero distance; most pings have none,
  // which one branch-free pass finds out.
  const bool any_zero = largest(dist, [](int32_t d, int) { return d == 0 ? 0 : kNone; }) != kNone;
  int c = -1;
  for (int i = 0; i < (any_zero ? kRaw : 0); i++) {
    if (dist[i] == 0 && deph[i] != 0)
      c = i;
    else if (c < 0 && i >= 1 && i <= kRaw - 2 && dist[i] == 0 && dist[i - 1] < 0 && dist[i + 1] > 0)
      c = i;
  }
  if (c >= 0) return c;

  // The crossing between the nearest distances on either side: the first
  // smallest positive and the first largest negative.
  const int32_t positive = largest(dist, [](int32_t d, int i) { return d > 0 ? first(d, i) : kNone; });
  const int32_t negative = largest(dist, [](int32_t d, int i) { return d < 0 ? last(d, i) : kNone; });
  if (positive != kNone && negative != kNone) {
    const int p = beam_of_first(positive), n = beam_of_last(negative);
    const int32_t a = distance_of_last(negative), b = distance_of_first(positive);
    // Between neighbours, the usual ping, interpolated() comes to the nearer
    // of the two, p when equally near: 0.5 + |a| / (b + |a|) reaches 1 just
    // when |a| >= b, and no quotient of 17-bit integers rounds across 0.5.
    // Said so, the centre waits on no division.
    if (p == n + 1) return -a >= b ? p : n;
    c = interpolated(n, a, p, b);
    if (c >= 0) return c;
  }

  // Extrapolation from the extreme distances, each the first of equals.
  const int32_t lowest = largest(dist, [](int32_t d, int i) { return d != 0 ? first(d, i) : kNone; });
  if (lowest == kNone) return -1;
  const int32_t highest = largest(dist, [](int32_t d, int i) { return d != 0 ? last(d, i) : kNone; });
  const int l = beam_of_first(lowest), m = beam_of_last(highest);
  const int32_t low = distance_of_first(lowest), high = distance_of_last(highest);
  if (low != high) return interpolated(l, low, m, high);
  return -1;
}

// Format 11's raw beams decoded, centred and placed into the store's 19
// centred elements by one function (-1 when no centre was found, all
// elements then 0), with wider vectors where the processor has them: a step
// of the searches is one instruction there, four without.
//
// Store element k is raw beam c + 9 - k, null past either end. The beams
// are decoded between null margins first, so that the elements are then one
// run, read last first from an offset set by the centre; by then the stores
// of the decode have long completed (read back across stores still in
// flight, the run would wait for each of them).
template <bool LittleEndian>
QZ_TEMPLATE_CLONES_AVX2 int centre_record(const unsigned char *deph_words, const unsigned char *dist_words,
                                          qzsys_sb &s) {
  constexpr int kMargin = QZSYS_SB_BEAMS - 1 - kCentre;
  int32_t deph[kMargin + kRaw + kMargin], dist[kMargin + kRaw + kMargin];
  std::fill_n(deph, kMargin, 0);
  std::fill_n(dist, kMargin, 0);
  std::fill_n(deph + kMargin + kRaw, kMargin, 0);
  std::fill_n(dist + kMargin + kRaw, kMargin, 0);
  qz::get_i16_block<LittleEndian>(deph_words, kRaw, deph + kMargin);
  qz::get_i16_block<LittleEndian>(dist_words, kRaw, dist + kMargin);
  const int c = find_centre(deph + kMargin, dist + kMargin);
  if (c < 0) {
    std::fill(std::begin(s.deph), std::end(s.deph), 0);
    std::fill(std::begin(s.dist), std::end(s.dist), 0);
    return c;
  }
  // Three runs of eight elements, the last overlapping the second: each
  // run one vector, no element left to a scalar tail.
  const int last = c + 2 * kMargin;  // the run's element of store element 0
  constexpr int kRun = 8;
  const auto run = [&](int first) {
    for (int k = first; k < first + kRun; k++) {
      s.deph[k] = deph[last - k];
      s.dist[k] = dist[last - k];
    }
  };
  run(0);
  run(kRun);
  run(QZSYS_SB_BEAMS - kRun);
  return c;
}

// One instance per byte order, with the offsets copied into locals: the
// store's int fields could alias the table's, and would reload it after
// every store.
template <bool LittleEndian>
[[gnu::always_inline]] inline void decode_survey(const FixedFormat &f, const unsigned char *r, qzsys_sb &s) {
  const Fields at = f.at;
  const auto word = [r](int offset) {
    return LittleEndian ? qz::get_le<int16_t>(r + offset) : qz::get_be<int16_t>(r + offset);
  };
  const auto uword = [r](int offset) {
    return LittleEndian ? qz::get_le<uint16_t>(r + offset) : qz::get_be<uint16_t>(r + offset);
  };
  const bool signed_longitude = f.signed_longitude;
  const bool mirrored = f.mirrored;
  const bool raw = f.beams == kRaw;
  s.kind = QZ_DATA_DATA;
  s.year = word(at.year);
  s.day = word(at.day);
  s.min = word(at.min);
  s.sec = word(at.sec);
  s.lon2u = uword(at.lon2u);
  s.lon2b = uword(at.lon2b);
  s.lat2u = uword(at.lat2u);
  s.lat2b = uword(at.lat2b);
  s.sbtim = at.sbtim != kNoField ? uword(at.sbtim) : 0;
  s.sbhdg = uword(at.sbhdg);
  s.axis = at.axis != kNoField ? word(at.axis) : 0;
  s.major = at.major != kNoField ? word(at.major) : 0;
  s.minor = at.minor != kNoField ? word(at.minor) : 0;
  if (signed_longitude && static_cast<int16_t>(s.lon2u) < 0) {
    // West longitudes as negative minutes: bring them into 0 to 360.
    const double x = static_cast<int16_t>(s.lon2u) / 60.0 + 360.0 + static_cast<int16_t>(s.lon2b) / 600000.0;
    const int u = static_cast<int>(x * 60.0);  // x lies in -187 to 361
    s.lon2u = static_cast<uint16_t>(u);
    s.lon2b = static_cast<uint16_t>(static_cast<int>((x - u / 60.0) * 600000.0));
  }
  if (raw) {
    centre_record<LittleEndian>(r + at.deph, r + at.dist, s);
    return;
  }
  // The 19 words as two runs of 16, the second overlapping the first by 13:
  // runs of a fixed 16 are whole vectors, with no word left to a scalar tail.
  constexpr int kRun = 16, kSecond = QZSYS_SB_BEAMS - kRun;
  if (mirrored) {
    // Read last first straight from the record: turned round through a
    // buffer, the words would be read back across the stores that wrote
    // them, and wait for each of those stores.
    const auto run = [&](int field, int32_t *to, int first) {
      for (int k = first; k < first + kRun; k++) to[k] = word(field + 2 * (QZSYS_SB_BEAMS - 1 - k));
    };
    run(at.deph, s.deph, 0);
    run(at.deph, s.deph, kSecond);
    run(at.dist, s.dist, 0);
    run(at.dist, s.dist, kSecond);
  } else {
    qz::get_i16_block<LittleEndian>(r + at.deph, kRun, s.deph);
    qz::get_i16_block<LittleEndian>(r + at.deph + 2 * kSecond, kRun, s.deph + kSecond);
    qz::get_i16_block<LittleEndian>(r + at.dist, kRun, s.dist);
    qz::get_i16_block<LittleEndian>(r + at.dist + 2 * kSecond, kRun, s.dist + kSecond);
  }
}

void decode_comment(const FixedFormat &f, const unsigned char *record, qzsys_sb &s) {
  unsigned char image[kLargestRecord];
  std::memcpy(image, record, f.record_size);
  if (f.pairs_swapped) swap_pairs(image, f.record_size);
  const auto *text = reinterpret_cast<const char *>(image + 2);
  const size_t len = strnlen(text, std::min<size_t>(f.record_size - 2, QZSYS_SB_COMMENT_LENGTH - 1));
  s.kind = QZ_DATA_COMMENT;
  std::memcpy(s.comment, text, len);
  std::memset(s.comment + len, 0, QZSYS_SB_COMMENT_LENGTH - len);
}

[[gnu::always_inline]] inline RecordKind classify(const FixedFormat &f, const unsigned char *record) {
  const bool comment = f.comment_test == CommentTest::HashByte ? record[0] == '#'
                                                               : word(f, record, f.comment_word) > f.comment_threshold;
  if (comment) return RecordKind::Comment;
  return word(f, record, f.at.year) == 0 ? RecordKind::Unusable : RecordKind::Survey;
}

template <bool LittleEndian>
[[gnu::always_inline]] inline RecordKind read_any(const FixedFormat &f, const unsigned char *r, qzsys_sb *s) {
  const RecordKind kind = classify(f, r);
  if (s != nullptr && kind == RecordKind::Survey) decode_survey<LittleEndian>(f, r, *s);
  if (s != nullptr && kind == RecordKind::Comment) decode_comment(f, r, *s);
  return kind;
}

}  // namespace

// The record and the store never overlap; said so, the beam loops need no
// test for it, and wider vectors where the processor has them take a
// ping's 19 words in two steps.
template <int Format>
QZ_TEMPLATE_CLONES_AVX2 RecordKind read_record(const unsigned char *__restrict record, qzsys_sb *__restrict s) {
  constexpr const FixedFormat &f = format_row(Format);
  static_assert(f.format == Format, "a format of the table");
  return read_any<f.little_endian>(f, record, s);
}

template RecordKind read_record<QZF_SBSIOMRG>(const unsigned char *, qzsys_sb *);
template RecordKind read_record<QZF_SBSIOCEN>(const unsigned char *, qzsys_sb *);
template RecordKind read_record<QZF_SBSIOLSI>(const unsigned char *, qzsys_sb *);
template RecordKind read_record<QZF_SBURICEN>(const unsigned char *, qzsys_sb *);
template RecordKind read_record<QZF_SBURIVAX>(const unsigned char *, qzsys_sb *);

RawSpan raw_span(const qzsys_sb &s) {
  int first = 0;
  for (int b = 0; b < QZSYS_SB_BEAMS; b++) {
    if (s.deph[QZSYS_SB_BEAMS - 1 - b] != 0) {
      first = b;
      break;
    }
  }
  return {first, first <= QZSYS_SB_BEAMS - kRaw ? kRaw : QZSYS_SB_BEAMS - first};
}

void encode(const FixedFormat &f, const qzsys_sb &s, unsigned char *record) {
  std::memset(record, 0, f.record_size);
  if (s.kind == QZ_DATA_COMMENT) {
    record[0] = record[1] = static_cast<unsigned char>(f.marker);
    const size_t len = strnlen(s.comment, std::min<size_t>(f.record_size - 3, QZSYS_SB_COMMENT_LENGTH - 1));
    std::memcpy(record + 2, s.comment, len);
    if (f.pairs_swapped) swap_pairs(record, f.record_size);
    return;
  }
  const Fields &at = f.at;
  put_word(f, record, at.year, s.year);
  put_word(f, record, at.day, s.day);
  put_word(f, record, at.min, s.min);
  put_word(f, record, at.sec, s.sec);
  put_word(f, record, at.lon2u, s.lon2u);
  put_word(f, record, at.lon2b, s.lon2b);
  put_word(f, record, at.lat2u, s.lat2u);
  put_word(f, record, at.lat2b, s.lat2b);
  put_word(f, record, at.sbtim, s.sbtim);
  put_word(f, record, at.sbhdg, s.sbhdg);
  put_word(f, record, at.axis, s.axis);
  put_word(f, record, at.major, s.major);
  put_word(f, record, at.minor, s.minor);
  if (f.beams == kRaw) {
    const RawSpan span = raw_span(s);
    for (int i = 0; i < span.count; i++) {
      const int k = QZSYS_SB_BEAMS - 1 - (span.first + i);
      put_word(f, record, at.deph + 2 * i, s.deph[k]);
      put_word(f, record, at.dist + 2 * i, s.dist[k]);
    }
    return;
  }
  for (int i = 0; i < QZSYS_SB_BEAMS; i++) {
    const int k = f.mirrored ? QZSYS_SB_BEAMS - 1 - i : i;
    put_word(f, record, at.deph + 2 * i, s.deph[k]);
    put_word(f, record, at.dist + 2 * i, s.dist[k]);
  }
}

}  // namespace qz::sbfixed
