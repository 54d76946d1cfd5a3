// Columns of the 120-character MGD77 data record, in one table that the
// decoder and the encoder share.
#include "sonarcore/formats/singlebeam/mgd77_record.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/formats/singlebeam/singlebeam_text.hpp"
#include "sonarcore/io/qz_textscan.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::mgd77 {

namespace {

// One numeric column: start (1-based), width, and either an integer field
// or a double field with the number of units per store unit.
struct Column {
  int start;
  int width;
  int Record::*i;
  double Record::*d;
  double per;
};

// clang-format off
constexpr Column kColumns[] = {
    {45, 1, &Record::pos_type, nullptr, 1},
    {46, 6, nullptr, &Record::tt, 10000},
    {52, 6, nullptr, &Record::bath, 10},
    {58, 2, &Record::bat_cpco, nullptr, 1},
    {60, 1, &Record::bat_typco, nullptr, 1},
    {61, 6, nullptr, &Record::mag_tot, 10},
    {67, 6, nullptr, &Record::mag_tot2, 10},
    {73, 6, nullptr, &Record::mag_res, 10},
    {79, 1, &Record::mag_ressen, nullptr, 1},
    {80, 5, nullptr, &Record::mag_dicorr, 10},
    {85, 6, nullptr, &Record::mag_sdepth, 1},
    {91, 7, nullptr, &Record::gra_obs, 10},
    {98, 6, nullptr, &Record::eotvos, 10},
    {104, 5, nullptr, &Record::freeair, 10},
    {109, 5, &Record::seismic_line, nullptr, 1},
    {114, 6, &Record::seismic_shot, nullptr, 1},
    {120, 1, &Record::nav_qualco, nullptr, 1},
    {28, 8, nullptr, &Record::latitude, 100000},
    {36, 9, nullptr, &Record::longitude, 100000},
};
// clang-format on

constexpr double kNoDepth = 99999.9;

// The integer of a field: leading blanks skipped, one sign, digits up to the
// first other character; 0 without digits. Widths are at most 9 digits.
int field(const char *rec, int start, int width) {
  const char *p = rec + start - 1;
  const char *end = p + width;
  return qz::text::column_int(qz::text::skip_blanks(p, end), end);
}

// Writes v right-aligned with leading zeros, a negative as "-" and its
// magnitude in one digit fewer; a value too wide for the field becomes the
// field's missing-value nines rather than spill into the next column.
void put(char *rec, int start, int width, long long v) {
  char *p = rec + start - 1;
  long long limit = 1;
  for (int k = 0; k < (v < 0 ? width - 1 : width); k++) limit *= 10;
  const long long magnitude = v < 0 ? -v : v;
  if (magnitude >= limit || (v < 0 && width < 2)) {
    std::memset(p, '9', static_cast<size_t>(width));
    return;
  }
  int k = width;
  long long m = magnitude;
  while (k > 0) {
    p[--k] = static_cast<char>('0' + m % 10);
    m /= 10;
  }
  if (v < 0) p[0] = '-';
}

// A scaled value rounded to the nearest unit of its column, or nines when it
// cannot be held.
void put_scaled(char *rec, int start, int width, double value, double per) {
  const double x = value * per;
  if (!(std::fabs(x) < 1.0e12)) {
    std::memset(rec + start - 1, '9', static_cast<size_t>(width));
    return;
  }
  put(rec, start, width, std::llround(x));
}

}  // namespace

void clear(Record &r) {
  qz::singlebeam::clear_record(r);
  r.pos_type = 9;
  r.nav_qualco = 9;
  r.flag = QZ_FLAG_NULL;
  r.bat_cpco = 99;
  r.bat_typco = 9;
  r.mag_ressen = 9;
}

int classify(qz_io_descriptor &d, char first) {
  int &count = d.save_int[kSaveHeaderCount];
  if (count >= 1 && count < kHeaderRecords) {
    count++;
    return QZ_DATA_HEADER;
  }
  switch (first) {
    case '1':
    case '4':
      count = 1;
      return QZ_DATA_HEADER;
    case '#':
      return QZ_DATA_COMMENT;
    case '3':
    case '5':
      return QZ_DATA_DATA;
    default:
      return 0;
  }
}

namespace {

// The vector test covers the columns (0-based) from kFirst to the end, in
// chunks of 16; kFirst is the survey identifier's last column.
constexpr size_t kFirst = 8;
constexpr size_t kChunks = (kRecord - kFirst) / 16;
static_assert(kFirst + 16 * kChunks == kRecord);

// 0xFF at the columns (0-based) where a field of layout "5" starts: the
// only places a sign may stand in a plain record.
constexpr std::array<uint8_t, kRecord> kSignAt = [] {
  std::array<uint8_t, kRecord> at{};
  for (const int start : {10, 13, 17, 19, 21, 23}) at[start - 1] = 0xFF;
  for (const Column &c : kColumns) at[c.start - 1] = 0xFF;
  return at;
}();

// The numeric columns of a plain record as digit values, a sign as 0, and a
// bit for each '-' (bit i of minus[j] for column kFirst + 16 j + i): fields
// are read from these as words, with no test left to do per character.
struct Digits {
  uint8_t value[kRecord];
  uint16_t minus[kChunks];
};

// A layout "5" record whose numeric columns (from the tenth) are all
// digits, with a sign only where a field starts: the common, zero-padded
// form; false for any other. Fills `g` for a plain one, 16 columns a step.
bool plain(const char *rec, Digits &g) {
  std::memset(g.value, 0, kFirst);
  unsigned bad = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  for (size_t j = 0; j < kChunks; j++) {
    const size_t at = kFirst + 16 * j;
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rec + at));
    const __m128i d = _mm_sub_epi8(c, zero);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, nine), d);
    const __m128i minus = _mm_cmpeq_epi8(c, _mm_set1_epi8('-'));
    const __m128i sign = _mm_and_si128(_mm_or_si128(minus, _mm_cmpeq_epi8(c, _mm_set1_epi8('+'))),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i *>(kSignAt.data() + at)));
    // Column kFirst is the survey identifier's.
    bad |= (static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(digit, sign))) ^ 0xFFFFu) & (j == 0 ? ~1u : ~0u);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(g.value + at), _mm_andnot_si128(sign, d));
    g.minus[j] = static_cast<uint16_t>(_mm_movemask_epi8(_mm_and_si128(minus, sign)));
  }
#else
  for (size_t j = 0; j < kChunks; j++) {
    g.minus[j] = 0;
    for (size_t i = 0; i < 16; i++) {
      const size_t at = kFirst + 16 * j + i;
      const auto c = static_cast<uint8_t>(rec[at]);
      const auto d = static_cast<uint8_t>(c - '0');
      const bool sign = (c == '-' || c == '+') && kSignAt[at] != 0;
      if (d > 9 && !sign && at != kFirst) bad = 1;
      g.value[at] = sign ? 0 : d;
      if (sign && c == '-') g.minus[j] = static_cast<uint16_t>(g.minus[j] | 1u << i);
    }
  }
#endif
  return bad == 0;
}

// field() of a plain record: the same value. A field of three or more
// columns is read as one word of the eight columns that end with it, those
// in front of it masked off, and its digits are added up at once.
template <int Start, int Width>
int plain_field(const Digits &g) {
  constexpr size_t k = Start - 1;
  static_assert(k > kFirst && k + Width >= 8 && Width <= 9);
  const uint8_t *p = g.value + k;
  const auto word = [](const uint8_t *at) {
    uint64_t w;
    std::memcpy(&w, at, sizeof w);
    return w;
  };
  int v = 0;
  if constexpr (Width < 3 || !qz::text::kDigitWords) {
    for (int i = 0; i < Width; i++) v = v * 10 + p[i];
  } else if constexpr (Width == 9) {
    v = p[0] * 100000000 + static_cast<int>(qz::text::digits_value(word(p + 1), 8));
  } else {
    constexpr uint64_t kMask = ~uint64_t{0} << (8 * (8 - Width));
    v = static_cast<int>(qz::text::digits_value(word(p + Width - 8) & kMask, 8));
  }
  const bool negative = ((g.minus[(k - kFirst) / 16] >> ((k - kFirst) % 16)) & 1u) != 0;
  return negative ? -v : v;
}

template <bool Plain, int Start, int Width>
int get(const char *rec, const Digits &g) {
  if constexpr (Plain)
    return plain_field<Start, Width>(g);
  else
    return field(rec, Start, Width);
}

template <bool Plain>
void decode_fields(const char *rec, const Digits &g, Record &r) {
  if (rec[0] == '3') {
    r.timezone = field(rec, 10, 5) / 100;
    int year = field(rec, 15, 2);
    qz_fix_y2k(0, year, &year);
    r.time_i[0] = year;
  } else {
    r.timezone = get<Plain, 10, 3>(rec, g);
    r.time_i[0] = get<Plain, 13, 4>(rec, g);
  }
  r.time_i[1] = get<Plain, 17, 2>(rec, g);
  r.time_i[2] = get<Plain, 19, 2>(rec, g);
  r.time_i[3] = get<Plain, 21, 2>(rec, g);
  const int v = get<Plain, 23, 5>(rec, g);
  r.time_i[4] = v / 1000;
  // A thousandth of a minute is 60,000 microseconds: whole numbers, so no
  // microsecond is lost to a product like 867 x 0.06 = 52.01999...
  const int us = (v - 1000 * r.time_i[4]) * 60000;
  r.time_i[5] = us / 1000000;
  r.time_i[6] = us % 1000000;
  qz_get_time(0, r.time_i, &r.time_d);
  // Unrolled over the table so that every column's place is a constant.
  [&]<size_t... K>(std::index_sequence<K...>) {
    (
        [&] {
          constexpr Column c = kColumns[K];
          const int n = get<Plain, c.start, c.width>(rec, g);
          if constexpr (c.i != nullptr)
            r.*c.i = n;
          else
            r.*c.d = n / c.per;
        }(),
        ...);
  }(std::make_index_sequence<std::size(kColumns)>{});
  r.flag = r.bath > 0.0 && r.bath < kNoDepth ? 0 : QZ_FLAG_NULL;
}

}  // namespace

void decode(const char *rec, Record &r) {
  // Every member is set, the ones no column holds to their cleared values.
  r.heading = 0.0;
  r.speed = 0.0;
  r.roll = 0.0;
  r.pitch = 0.0;
  r.heave = 0.0;
  if (r.comment_used > 0) qz::clear_bytes(r.comment, std::min(r.comment_used, sizeof r.comment));
  r.comment_used = 0;
  r.kind = QZ_DATA_DATA;
  std::memcpy(r.survey_id, rec + 1, 8);
  Digits g;
  if (rec[0] != '3' && plain(rec, g))
    decode_fields<true>(rec, g, r);
  else
    decode_fields<false>(rec, g, r);
}

bool free_of(const char *rec, char a, char b) {
#if defined(__SSE2__)
  static_assert(kRecord >= 16);
  const __m128i va = _mm_set1_epi8(a);
  const __m128i vb = _mm_set1_epi8(b);
  __m128i any = _mm_setzero_si128();
  // Sixteen characters a step, the last step overlapping the one before.
  for (size_t k = 0; k < kRecord; k += 16) {
    const size_t at = k + 16 <= kRecord ? k : kRecord - 16;
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(rec + at));
    any = _mm_or_si128(any, _mm_or_si128(_mm_cmpeq_epi8(c, va), _mm_cmpeq_epi8(c, vb)));
  }
  return _mm_movemask_epi8(any) == 0;
#else
  return std::memchr(rec, a, kRecord) == nullptr && std::memchr(rec, b, kRecord) == nullptr;
#endif
}

void encode(const Record &r, char *rec) {
  std::memset(rec, '0', kRecord);
  rec[0] = '5';
  std::memcpy(rec + 1, r.survey_id, 8);
  put(rec, 10, 3, r.timezone);
  // Minutes in thousandths, rounded so that a copy keeps the field; a time
  // that rounds up to the next hour carries through the date.
  int t[7];
  std::memcpy(t, r.time_i, sizeof t);
  const double seconds = t[4] * 60.0 + t[5] + t[6] * 1.0e-6;
  long long thousandths = std::isfinite(seconds) && std::fabs(seconds) < 1.0e9 ? std::llround(seconds / 0.06) : 99999;
  if (thousandths >= 60000 && thousandths < 61000) {
    double hour_d = 0.0;
    const int hour_i[7] = {t[0], t[1], t[2], t[3], 0, 0, 0};
    if (qz_get_time(0, hour_i, &hour_d) == QZ_SUCCESS && hour_d != 0.0) {
      qz_get_date(0, hour_d + 3600.0, t);
      thousandths -= 60000;
    }
  }
  put(rec, 13, 4, t[0]);
  put(rec, 17, 2, t[1]);
  put(rec, 19, 2, t[2]);
  put(rec, 21, 2, t[3]);
  put(rec, 23, 5, thousandths);
  for (const Column &c : kColumns) {
    if (c.i != nullptr)
      put(rec, c.start, c.width, r.*c.i);
    else
      put_scaled(rec, c.start, c.width, r.*c.d, c.per);
  }
  if (r.flag != 0) {
    std::memset(rec + 45, '9', 6);
    std::memset(rec + 51, '9', 6);
  }
}

void to_store(const Record &r, qzsys_singlebeam &s, size_t comment) {
  s.kind = r.kind;
  std::memcpy(s.survey_id, r.survey_id, 8);
  s.time_d = r.time_d;
  std::memcpy(s.time_i, r.time_i, sizeof s.time_i);
  s.timezone = r.timezone;
  s.longitude = r.longitude;
  s.latitude = r.latitude;
  s.heading = r.heading;
  s.speed = r.speed;
  s.pos_type = r.pos_type;
  s.nav_qualco = r.nav_qualco;
  s.roll = r.roll;
  s.pitch = r.pitch;
  s.heave = r.heave;
  s.flag = r.flag;
  s.tt = r.tt;
  s.bath = r.bath;
  s.bat_cpco = r.bat_cpco;
  s.bat_typco = r.bat_typco;
  s.mag_tot = r.mag_tot;
  s.mag_tot2 = r.mag_tot2;
  s.mag_res = r.mag_res;
  s.mag_ressen = r.mag_ressen;
  s.mag_dicorr = r.mag_dicorr;
  s.mag_sdepth = r.mag_sdepth;
  s.gra_obs = r.gra_obs;
  s.eotvos = r.eotvos;
  s.freeair = r.freeair;
  s.seismic_line = r.seismic_line;
  s.seismic_shot = r.seismic_shot;
  // Past comment_used the work record's comment is zero.
  qz::clear_bytes(s.comment, sizeof s.comment);
  std::memcpy(s.comment, r.comment, comment < r.comment_used ? comment : r.comment_used);
  s.comment[sizeof s.comment - 1] = '\0';
}

void from_store(const qzsys_singlebeam &s, Record &r, size_t comment) {
  r.kind = s.kind;
  std::memcpy(r.survey_id, s.survey_id, 8);
  r.time_d = s.time_d;
  std::memcpy(r.time_i, s.time_i, sizeof r.time_i);
  r.timezone = s.timezone;
  r.longitude = s.longitude;
  r.latitude = s.latitude;
  r.heading = s.heading;
  r.speed = s.speed;
  r.pos_type = s.pos_type;
  r.nav_qualco = s.nav_qualco;
  r.roll = s.roll;
  r.pitch = s.pitch;
  r.heave = s.heave;
  r.flag = s.flag;
  r.tt = s.tt;
  r.bath = s.bath;
  r.bat_cpco = s.bat_cpco;
  r.bat_typco = s.bat_typco;
  r.mag_tot = s.mag_tot;
  r.mag_tot2 = s.mag_tot2;
  r.mag_res = s.mag_res;
  r.mag_ressen = s.mag_ressen;
  r.mag_dicorr = s.mag_dicorr;
  r.mag_sdepth = s.mag_sdepth;
  r.gra_obs = s.gra_obs;
  r.eotvos = s.eotvos;
  r.freeair = s.freeair;
  r.seismic_line = s.seismic_line;
  r.seismic_shot = s.seismic_shot;
  std::memset(r.comment, 0, sizeof r.comment);
  std::memcpy(r.comment, s.comment, comment);
  r.comment[sizeof r.comment - 1] = '\0';
  r.comment_used = comment;
}

int alloc_work(int verbose, qz_io_descriptor &d, int *error) {
  d.work_area_size = sizeof(Record);
  d.save_int[kSaveHeaderCount] = 0;
  int status = QZ_MALLOCD(verbose, sizeof(Record), &d.work_area, error);
  if (status == QZ_SUCCESS) {
    std::memset(d.work_area, 0, sizeof(Record));
    clear(*static_cast<Record *>(d.work_area));
  }
  // The store starts from the module's defaults, never stale memory.
  if (status == QZ_SUCCESS) status = qzsys_singlebeam_alloc(verbose, &d, &d.own_store, error);
  return status;
}

int free_work(int verbose, qz_io_descriptor &d, int *error) {
  int status = QZ_SUCCESS;
  if (d.work_area != nullptr && QZ_FREED(verbose, &d.work_area, error) != QZ_SUCCESS) status = QZ_FAILURE;
  if (d.own_store != nullptr && qzsys_singlebeam_deall(verbose, &d, &d.own_store, error) != QZ_SUCCESS)
    status = QZ_FAILURE;
  return status;
}

int read_slot(qz_io_descriptor &d, void *store_ptr, RecordReader read, size_t comment, int *error) {
  auto &r = *static_cast<Record *>(d.work_area);
  const int status = read(d, r, error);
  d.new_error = *error;
  d.new_kind = r.kind;
  if (status == QZ_SUCCESS && store_ptr != nullptr) to_store(r, *static_cast<qzsys_singlebeam *>(store_ptr), comment);
  return status;
}

int write_slot(qz_io_descriptor &d, void *store_ptr, RecordWriter write, size_t comment, int *error) {
  auto &r = *static_cast<Record *>(d.work_area);
  if (store_ptr != nullptr) from_store(*static_cast<const qzsys_singlebeam *>(store_ptr), r, comment);
  return write(d, r, error);
}

}  // namespace qz::mgd77
