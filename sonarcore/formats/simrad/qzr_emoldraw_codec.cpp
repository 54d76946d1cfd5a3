// Format 51 datagram bodies: text fields at fixed columns, little-endian
// binary fields, the end byte and the checksum.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <immintrin.h>

#include "sonarcore/formats/simrad/qzr_emoldraw.hpp"
#include "sonarcore/formats/simrad/qzsys_simrad.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/qz_status.h"

namespace qz::emoldraw {
namespace {

// clang-format off
constexpr Layout kLayouts[] = {
    {0x0285, 424, QZ_DATA_START, 0, Codec::kStart},
    {0x0286, 424, QZ_DATA_STOP, 0, Codec::kStop},
    {0x0287, 424, QZ_DATA_COMMENT, 0, Codec::kParameter},
    {0x0288, 1378, QZ_DATA_DATA, 0, Codec::kEm121Bath},
    {0x0293, 93, QZ_DATA_NAV, 0, Codec::kPosition},
    {0x0294, 926, QZ_DATA_DATA, 1, Codec::kEm12Bath},
    {0x0295, 926, QZ_DATA_DATA, -1, Codec::kEm12Bath},
    {0x0296, 926, QZ_DATA_DATA, 0, Codec::kEm12Bath},
    {0x0297, 695, QZ_DATA_DATA, 0, Codec::kEm1000Bath},
    {0x029A, 419, QZ_DATA_VELOCITY_PROFILE, 0, Codec::kSvp},
    {0x02C8, 554, QZ_DATA_DATA, -1, Codec::kSs},
    {0x02C9, 554, QZ_DATA_DATA, 1, Codec::kSs},
    {0x02CA, 554, QZ_DATA_DATA, 0, Codec::kSs},
    {0x02CB, 1468, QZ_DATA_DATA, -1, Codec::kSsPhase},
    {0x02CC, 1468, QZ_DATA_DATA, 1, Codec::kSsPhase},
    {0x02CD, 1468, QZ_DATA_DATA, 0, Codec::kSsPhase},
};
// clang-format on

struct LabelIndex {
  // Row of kLayouts for the low byte of a label, -1 where there is none: at[0x93] is 4. It works
  // because the labels share the high byte 0x02 and differ in the low one; a new row must keep to
  // that.
  std::array<signed char, 256> at{};
  constexpr LabelIndex() {
    for (auto &a : at) a = -1;
    for (std::size_t i = 0; i < std::size(kLayouts); ++i) at[kLayouts[i].label & 0xFF] = static_cast<signed char>(i);
  }
};
constexpr LabelIndex kIndex{};

// ---- text fields -----------------------------------------------------------

// Exactly `width` characters (fewer at a zero byte) through the standard
// decimal conversion.
double text_double(const unsigned char *b, int off, int width) {
  // The zeroed buffer ends the text for strtod, so `width` must stay below 24; the widest field
  // read is 11. A blank field gives 0.
  char buf[24] = {};
  std::memcpy(buf, b + off, static_cast<std::size_t>(width));
  return std::strtod(buf, nullptr);
}
int text_int(const unsigned char *b, int off, int width) {
  return qz::simrad::text_int(reinterpret_cast<const char *>(b + off), width);  // at most 4 digits: fits
}

// The terminating zero is not written: the column after the text belongs to the next field.
void put_chars(unsigned char *b, int off, const char *text) { std::memcpy(b + off, text, std::strlen(text)); }

// "%w.wd": a value that needs more columns is held at the widest one.
void put_int(unsigned char *b, int off, int width, int v) {
  // `top` is the first value too wide for the field: with two columns 100 becomes 99, and a
  // negative value becomes 0.
  int top = 1;
  for (int i = 0; i < width; ++i) top *= 10;
  v = std::clamp(v, 0, top - 1);
  // Without a formatted print: every datagram's date and time go through here.
  qz::text::put_digits(b + off, static_cast<uint64_t>(v), width);
}

// "%w.df": clipped to the widest value the columns hold.
void put_fixed(unsigned char *b, int off, int width, int decimals, double v) {
  if (std::isnan(v)) v = 0.0;
  char tmp[64];
  // snprintf returns the length the whole text would have, so even a value longer than `tmp` is
  // noticed here.
  int n = std::snprintf(tmp, sizeof tmp, "%*.*f", width, decimals, v);
  if (n > width) {
    // Five columns with one decimal leave three for the whole part: the limits are 999.9 and, with
    // a column given to the sign, -99.9.
    const int whole = width - (decimals > 0 ? decimals + 1 : 0);
    const double step = std::pow(10.0, -decimals);
    const double hi = std::pow(10.0, whole) - step;
    const double lo = -(std::pow(10.0, whole - 1) - step);
    n = std::snprintf(tmp, sizeof tmp, "%*.*f", width, decimals, v < 0 ? lo : hi);
  }
  std::memcpy(b + off, tmp, static_cast<std::size_t>(std::min(n, width)));
}

// Degrees and minutes with a hemisphere letter: "%2.2d%7.4f%c," or "%3.3d...".
void put_angle(unsigned char *b, int off, int deg_width, double v, char pos, char neg) {
  double a = std::fabs(v);
  // Written as a negation so that NaN fails the test as well; such values go out as zero degrees.
  if (!(a < 1000.0)) a = 0.0;
  const int deg = static_cast<int>(a);
  put_int(b, off, deg_width, deg);
  // Minutes may round up to 60.0000; get_angle divides by 60 and so still yields the next full
  // degree.
  put_fixed(b, off + deg_width, 7, 4, (a - deg) * 60.0);
  // Zero takes the negative letter, because the test is for strictly greater.
  b[off + deg_width + 7] = static_cast<unsigned char>(v > 0.0 ? pos : neg);
  b[off + deg_width + 8] = ',';
}
double get_angle(const unsigned char *b, int off, int deg_width, char neg) {
  const double a = text_int(b, off, deg_width) + text_double(b, off + deg_width, 7) / 60.0;
  const char h = static_cast<char>(b[off + deg_width + 7]);
  // The lower-case letter counts too; a character other than `neg` in either case leaves the angle
  // positive.
  return h == neg || h == neg + ('a' - 'A') ? -a : a;
}

// Day, month, year, then hour, minute, second, hundredths, each two digits.
void put_time(unsigned char *b, int off_date, int off_time, const int (&t)[7]) {
  put_int(b, off_date, 2, t[2]);
  put_int(b, off_date + 2, 2, t[1]);
  put_int(b, off_date + 4, 2, t[0]);
  for (int k = 0; k < 4; ++k) put_int(b, off_time + 2 * k, 2, t[3 + k]);
}
// The four two-digit numbers of the eight characters at p, tens first,
// each 16 bits of the result; false (result unset) unless the characters
// `keep` has bytes for are all digits.
bool digit_pairs(const unsigned char *p, uint64_t keep, uint64_t &pairs) noexcept {
  constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kZeros = 0x3030303030303030u, kSixes = 0x0606060606060606u;
  const auto x = get_le<uint64_t>(p);
  // '0' to '9' have 3 in the high half before and after adding 6 (a carry
  // out of a byte comes only from one that fails the first test).
  if (((x & kHigh) ^ kZeros) & keep || (((x + kSixes) & kHigh) ^ kZeros) & keep) return false;
  const uint64_t d = x & 0x0F0F0F0F0F0F0F0Fu;
  // The first character lies in the low byte of its lane: "17" loads as 0x31, 0x37, and 1 * 10 + 7
  // gives 17. A lane reaches 99 at most, so nothing spills into its neighbour.
  pairs = (d & 0x00FF00FF00FF00FFu) * 10 + ((d >> 8) & 0x00FF00FF00FF00FFu);
  return true;
}

void get_time(const unsigned char *b, int off_date, int off_time, int &year, int &month, int &day, int &hour,
              int &minute, int &sec, int &centi) {
  // All digits, as written: the fields as text_int reads them, in two
  // loads. Eight bytes from the date stay inside every body.
  uint64_t date = 0, time = 0;
  // The date mask covers six characters; the two after it are a comma or part of the time, and
  // their lane is not used.
  if (digit_pairs(b + off_date, 0x0000FFFFFFFFFFFFu, date) && digit_pairs(b + off_time, ~uint64_t{0}, time)) {
    const auto field = [](uint64_t v, int k) { return static_cast<int>((v >> (16 * k)) & 0xFFFFu); };
    day = field(date, 0);
    month = field(date, 1);
    year = field(date, 2);
    hour = field(time, 0);
    minute = field(time, 1);
    sec = field(time, 2);
    centi = field(time, 3);
    return;
  }
  // A blank or other non-digit in either field sends both through the slower reader, so padded
  // numbers are still accepted.
  day = text_int(b, off_date, 2);
  month = text_int(b, off_date + 2, 2);
  year = text_int(b, off_date + 4, 2);
  hour = text_int(b, off_time, 2);
  minute = text_int(b, off_time + 2, 2);
  sec = text_int(b, off_time + 4, 2);
  centi = text_int(b, off_time + 6, 2);
}

// ---- installation text of start, stop and parameter datagrams -------------

struct InstallField {
  const char *key;
  int key_off;
  int value_off;
  int decimals;
  double qzsys_simrad::*field;
};
// clang-format off
constexpr InstallField kInstall[] = {
    {"PTD=", 22, 26, 1, &qzsys_simrad::pos_delay},
    {"MSR=", 32, 36, 2, &qzsys_simrad::roll_offset},
    {"MSP=", 42, 46, 2, &qzsys_simrad::pitch_offset},
    {"MSG=", 52, 56, 2, &qzsys_simrad::heading_offset},
    {"EM100TD=", 62, 70, 1, &qzsys_simrad::em100_td},
    {"EM100TX=", 76, 84, 1, &qzsys_simrad::em100_tx},
    {"EM100TY=", 90, 98, 1, &qzsys_simrad::em100_ty},
    {"EM12TD=", 104, 111, 1, &qzsys_simrad::em12_td},
    {"EM12TX=", 117, 124, 1, &qzsys_simrad::em12_tx},
    {"EM12TY=", 130, 137, 1, &qzsys_simrad::em12_ty},
    {"EM1000TD=", 143, 152, 1, &qzsys_simrad::em1000_td},
    {"EM1000TX=", 158, 167, 1, &qzsys_simrad::em1000_tx},
    {"EM1000TY=", 173, 182, 1, &qzsys_simrad::em1000_ty},
};
// clang-format on

void decode_install(const unsigned char *b, qzsys_simrad &s) {
  get_time(b, 0, 7, s.year, s.month, s.day, s.hour, s.minute, s.sec, s.centisecond);
  s.pos_type = text_int(b, 20, 1);
  for (const InstallField &f : kInstall) s.*f.field = text_double(b, f.value_off, 5);
  // The spare and comment areas are copied as raw bytes, so they go back out unchanged.
  std::memcpy(s.spare, b + 188, sizeof s.spare);
  s.survey_line = text_int(b, 328, 4);
  std::memcpy(s.comment, b + 341, sizeof s.comment);
}

// Relies on the body being zeroed by encode(): columns that no field covers keep that zero.
void encode_install(unsigned char *b, const qzsys_simrad &s) {
  put_time(b, 0, 7, {s.year, s.month, s.day, s.hour, s.minute, s.sec, s.centisecond});
  b[6] = ',';
  b[15] = ',';
  put_chars(b, 16, "PIS=");
  put_int(b, 20, 1, s.pos_type);
  b[21] = ',';
  for (const InstallField &f : kInstall) {
    put_chars(b, f.key_off, f.key);
    put_fixed(b, f.value_off, 5, f.decimals, s.*f.field);
    b[f.value_off + 5] = ',';
  }
  std::memcpy(b + 188, s.spare, sizeof s.spare);
  put_chars(b, 316, "SURVEY_LINE_");
  put_int(b, 328, 4, s.survey_line);
  b[332] = ',';
  put_chars(b, 333, "COMMENT:");
  std::memcpy(b + 341, s.comment, sizeof s.comment);
}

// ---- position ---------------------------------------------------------------

void decode_pos(const unsigned char *b, qzsys_simrad &s) {
  get_time(b, 0, 7, s.pos_year, s.pos_month, s.pos_day, s.pos_hour, s.pos_minute, s.pos_sec, s.pos_centisecond);
  s.latitude = get_angle(b, 16, 2, 'S');
  s.longitude = get_angle(b, 27, 3, 'W');
  s.utm_northing = text_double(b, 39, 11);
  s.utm_easting = text_double(b, 51, 9);
  s.utm_zone = text_int(b, 61, 2);
  s.utm_zone_lon = get_angle(b, 64, 3, 'W');
  s.utm_system = text_int(b, 76, 1);
  s.pos_quality = text_int(b, 78, 1);
  s.speed = text_double(b, 80, 4);
  s.line_heading = text_double(b, 85, 5);
}

// Brings a longitude into the range above -180 up to 180: 190 becomes -170, and -180 becomes 180.
// It takes off a single turn, so 541 would leave as 181.
double wrap_lon(double v) {
  if (v > 180.0) v -= 360.0;
  if (v <= -180.0) v += 360.0;
  return v;
}

void encode_pos(unsigned char *b, qzsys_simrad &s) {
  put_time(b, 0, 7, {s.pos_year, s.pos_month, s.pos_day, s.pos_hour, s.pos_minute, s.pos_sec, s.pos_centisecond});
  b[6] = ',';
  b[15] = ',';
  put_angle(b, 16, 2, s.latitude, 'N', 'S');
  // The wrapped values are stored back, so the record in memory afterwards matches what was
  // written; this is why `s` is not const.
  s.longitude = wrap_lon(s.longitude);
  s.utm_zone_lon = wrap_lon(s.utm_zone_lon);
  put_angle(b, 27, 3, s.longitude, 'E', 'W');
  put_fixed(b, 39, 11, 1, s.utm_northing);
  b[50] = ',';
  put_fixed(b, 51, 9, 1, s.utm_easting);
  b[60] = ',';
  put_int(b, 61, 2, s.utm_zone);
  b[63] = ',';
  put_angle(b, 64, 3, s.utm_zone_lon, 'E', 'W');
  put_int(b, 76, 1, s.utm_system);
  b[77] = ',';
  put_int(b, 78, 1, s.pos_quality);
  b[79] = ',';
  put_fixed(b, 80, 4, 1, s.speed);
  b[84] = ',';
  // The last field ends at column 89, directly before the end byte at 90; the clipping in
  // put_fixed keeps it from running over.
  put_fixed(b, 85, 5, 1, s.line_heading);
}

// ---- sound velocity -----------------------------------------------------------

int decode_svp(const unsigned char *b, qzsys_simrad &s) {
  const int n = get_le<int16_t>(b + 14);
  // Checked before the first store, so a rejected profile leaves the previous one whole.
  if (n < 0 || n > QZSYS_SIMRAD_MAXSVP) return QZ_ERROR_UNINTELLIGIBLE;
  get_time(b, 0, 6, s.svp_year, s.svp_month, s.svp_day, s.svp_hour, s.svp_minute, s.svp_sec, s.svp_centisecond);
  s.svp_num = n;
  for (int i = 0; i < n; ++i) {
    // Depth and velocity alternate in four-byte pairs from byte 16; 100 pairs end at 416, where
    // the end byte stands.
    s.svp_depth[i] = get_le<int16_t>(b + 16 + 4 * i);
    s.svp_vel[i] = get_le<int16_t>(b + 18 + 4 * i);
  }
  return 0;
}

void encode_svp(unsigned char *b, const qzsys_simrad &s) {
  put_time(b, 0, 6, {s.svp_year, s.svp_month, s.svp_day, s.svp_hour, s.svp_minute, s.svp_sec, s.svp_centisecond});
  // A damaged count is held to the 100 slots of the body.
  const int n = std::clamp(s.svp_num, 0, QZSYS_SIMRAD_MAXSVP);
  put_le<int16_t>(b + 14, static_cast<int16_t>(n));
  for (int i = 0; i < n; ++i) {
    put_le<int16_t>(b + 16 + 4 * i, static_cast<int16_t>(s.svp_depth[i]));
    put_le<int16_t>(b + 18 + 4 * i, static_cast<int16_t>(s.svp_vel[i]));
  }
}

// ---- bathymetry -----------------------------------------------------------------

void decode_ping_time(const unsigned char *b, qzsys_simrad &s) {
  get_time(b, 0, 6, s.ping_year, s.ping_month, s.ping_day, s.ping_hour, s.ping_minute, s.ping_sec,
           s.ping_centisecond);
}
void encode_ping_time(unsigned char *b, const qzsys_simrad &s) {
  put_time(b, 0, 6, {s.ping_year, s.ping_month, s.ping_day, s.ping_hour, s.ping_minute, s.ping_sec,
                     s.ping_centisecond});
}

// The byte-permute form of a function, taken when the processor has it.
#define QZ_EMOLDRAW_VBMI __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

// Byte numbers, within eight entries of 11 bytes, of the 16-bit fields
// (depth, across, along, travel time: 16 bytes each) and of the 8-bit ones
// (amplitude, quality, heave: 8 bytes each).
struct EntryBytes {
  std::array<unsigned char, 64> wide{};
  std::array<unsigned char, 64> narrow{};
  constexpr EntryBytes() {
    for (int f = 0; f < 4; ++f) {
      for (int r = 0; r < 8; ++r) {
        wide[static_cast<std::size_t>(16 * f + 2 * r)] = static_cast<unsigned char>(11 * r + 2 * f);
        wide[static_cast<std::size_t>(16 * f + 2 * r + 1)] = static_cast<unsigned char>(11 * r + 2 * f + 1);
      }
    }
    for (int g = 0; g < 3; ++g) {
      for (int r = 0; r < 8; ++r)
        narrow[static_cast<std::size_t>(8 * g + r)] = static_cast<unsigned char>(11 * r + 8 + g);
    }
  }
};
constexpr EntryBytes kEntryBytes{};

// decode_beams eight entries at a time, each field gathered by one byte
// permute of the two registers that hold them.
QZ_EMOLDRAW_VBMI void decode_beams_vbmi(const unsigned char *b, int n, qzsys_simrad_survey &p) {
  const __m512i wide = _mm512_loadu_si512(kEntryBytes.wide.data());
  const __m512i narrow = _mm512_loadu_si512(kEntryBytes.narrow.data());
  for (int i = 0; i < n; i += 8) {
    // The last block may be short: 81 beams make ten blocks of eight and one of a single entry.
    const int k = std::min(8, n - i);
    const int bytes = 11 * k;
    const unsigned char *e = b + 11 * i;
    // Only the bytes of entries that exist are loaded, so nothing past the last one is touched.
    // Full blocks take 88 bytes: all 64 of the first register and 24 of the second. The case of 64
    // is apart because a shift by 64 is undefined.
    const auto low = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1u;
    const auto high = bytes > 64 ? (__mmask64{1} << (bytes - 64)) - 1u : __mmask64{0};
    const __m512i a = _mm512_maskz_loadu_epi8(low, e);
    const __m512i c = _mm512_maskz_loadu_epi8(high, e + 64);
    const __m512i w = _mm512_permutex2var_epi8(a, wide, c);
    const __m512i s = _mm512_permutex2var_epi8(a, narrow, c);
    // `two` covers k 16-bit values and `one` covers k bytes, so the stores leave the beams after
    // the last one as they were.
    const auto two = static_cast<__mmask16>((1u << (2 * k)) - 1u);
    const auto one = static_cast<__mmask16>((1u << k) - 1u);
    const __m128i depth = _mm512_maskz_extracti32x4_epi32(0xF, w, 0);
    _mm_mask_storeu_epi8(p.bath + i, two, depth);
    _mm_mask_storeu_epi8(p.bath_acrosstrack + i, two, _mm512_maskz_extracti32x4_epi32(0xF, w, 1));
    _mm_mask_storeu_epi8(p.bath_alongtrack + i, two, _mm512_maskz_extracti32x4_epi32(0xF, w, 2));
    _mm_mask_storeu_epi8(p.tt + i, two, _mm512_maskz_extracti32x4_epi32(0xF, w, 3));
    const __m128i small = _mm512_maskz_extracti32x4_epi32(0xF, s, 0);
    _mm_mask_storeu_epi8(p.amp + i, one, small);
    // The low lane holds eight amplitudes and then eight quality bytes; the shift brings the
    // latter to the front. Heave fills the start of the next lane.
    _mm_mask_storeu_epi8(p.quality + i, one, _mm_srli_si128(small, 8));
    _mm_mask_storeu_epi8(p.heave + i, one, _mm512_maskz_extracti32x4_epi32(0xF, s, 1));
    // A depth of zero marks a beam without a sounding, as in the scalar loop of decode_beams.
    const __mmask8 empty = _mm_cmpeq_epi16_mask(depth, _mm_setzero_si128());
    _mm_mask_storeu_epi8(p.beamflag + i, one,
                         _mm_mask_blend_epi8(empty, _mm_set1_epi8(QZ_FLAG_NONE), _mm_set1_epi8(QZ_FLAG_NULL)));
  }
}

bool runs_vbmi() noexcept {
  // The processor is asked once; later calls reuse the answer.
  static const bool vbmi = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
  return vbmi;
}

// Both paths must fill the same arrays with the same values, so a change to the entry layout
// belongs in each of them and in encode_beams.
void decode_beams(const unsigned char *b, int off, int n, qzsys_simrad_survey &p) {
  if (runs_vbmi()) {
    decode_beams_vbmi(b + off, n, p);
    return;
  }
  for (int i = 0; i < n; ++i) {
    const unsigned char *e = b + off + 11 * i;
    p.bath[i] = get_le<uint16_t>(e);
    p.bath_acrosstrack[i] = get_le<int16_t>(e + 2);
    p.bath_alongtrack[i] = get_le<int16_t>(e + 4);
    p.tt[i] = get_le<int16_t>(e + 6);
    p.amp[i] = static_cast<int8_t>(e[8]);
    p.quality[i] = e[9];
    p.heave[i] = static_cast<int8_t>(e[10]);
    p.beamflag[i] = p.bath[i] == 0 ? QZ_FLAG_NULL : QZ_FLAG_NONE;
  }
}

void encode_beams(unsigned char *b, int off, int n, qzsys_simrad_survey &p) {
  for (int i = 0; i < n; ++i) {
    // The format has no flags: a flagged beam goes out, and stays, without depth.
    if ((static_cast<unsigned char>(p.beamflag[i]) & QZ_FLAG_NULL) != 0) p.bath[i] = 0;
    unsigned char *e = b + off + 11 * i;
    put_le<uint16_t>(e, p.bath[i]);
    put_le<int16_t>(e + 2, p.bath_acrosstrack[i]);
    put_le<int16_t>(e + 4, p.bath_alongtrack[i]);
    put_le<int16_t>(e + 6, p.tt[i]);
    e[8] = static_cast<unsigned char>(p.amp[i]);
    e[9] = p.quality[i];
    e[10] = static_cast<unsigned char>(p.heave[i]);
  }
}

void decode_em1000(const unsigned char *b, qzsys_simrad &s) {
  qzsys_simrad_survey &p = *s.survey;
  decode_ping_time(b, s);
  p.ping_number = get_le<uint16_t>(b + 14);
  p.bath_mode = static_cast<int8_t>(b[16]);
  p.bath_quality = static_cast<int8_t>(b[17]);
  p.keel_depth = get_le<uint16_t>(b + 18);
  p.heading = get_le<uint16_t>(b + 20);
  p.roll = get_le<int16_t>(b + 22);
  p.pitch = get_le<int16_t>(b + 24);
  p.xducer_pitch = get_le<int16_t>(b + 26);
  p.ping_heave = get_le<int16_t>(b + 28);
  p.sound_vel = get_le<uint16_t>(b + 30);
  p.bath_res = 0;
  // Modes 3 to 7 use all 60 beams, the others 48. The body has 60 entries either way, so all of
  // them are decoded and beams_bath tells how many count.
  p.beams_bath = p.bath_mode >= 3 && p.bath_mode <= 7 ? 60 : 48;
  p.swath_id = 0;
  decode_beams(b, 32, 60, p);
  s.sonar = QZSYS_SIMRAD_EM1000;
}

void encode_em1000(unsigned char *b, qzsys_simrad &s) {
  qzsys_simrad_survey &p = *s.survey;
  encode_ping_time(b, s);
  put_le<uint16_t>(b + 14, static_cast<uint16_t>(p.ping_number));
  b[16] = static_cast<unsigned char>(p.bath_mode);
  b[17] = static_cast<unsigned char>(p.bath_quality);
  put_le<uint16_t>(b + 18, static_cast<uint16_t>(p.keel_depth));
  put_le<uint16_t>(b + 20, static_cast<uint16_t>(p.heading));
  put_le<int16_t>(b + 22, static_cast<int16_t>(p.roll));
  put_le<int16_t>(b + 24, static_cast<int16_t>(p.pitch));
  put_le<int16_t>(b + 26, static_cast<int16_t>(p.xducer_pitch));
  put_le<int16_t>(b + 28, static_cast<int16_t>(p.ping_heave));
  put_le<uint16_t>(b + 30, static_cast<uint16_t>(p.sound_vel));
  // All 60 entries are written whatever beams_bath says, filling bytes 32 to 691 up to the end
  // byte.
  encode_beams(b, 32, 60, p);
}

// The header differs from that of decode_em1000: resolution stands at byte 16, the mode at byte
// 30, and there is no transducer pitch. 81 entries from byte 32 end at 923, where the end byte
// lies.
void decode_em12(const unsigned char *b, qzsys_simrad &s, int side) {
  qzsys_simrad_survey &p = *s.survey;
  decode_ping_time(b, s);
  p.swath_id = side;
  p.ping_number = get_le<uint16_t>(b + 14);
  p.bath_res = static_cast<int8_t>(b[16]);
  p.bath_quality = static_cast<int8_t>(b[17]);
  p.keel_depth = get_le<uint16_t>(b + 18);
  p.heading = get_le<uint16_t>(b + 20);
  p.roll = get_le<int16_t>(b + 22);
  p.pitch = get_le<int16_t>(b + 24);
  p.ping_heave = get_le<int16_t>(b + 26);
  p.sound_vel = get_le<uint16_t>(b + 28);
  p.bath_mode = static_cast<int8_t>(b[30]);
  p.beams_bath = 81;
  decode_beams(b, 32, 81, p);
}

void encode_em12(unsigned char *b, qzsys_simrad &s) {
  qzsys_simrad_survey &p = *s.survey;
  encode_ping_time(b, s);
  put_le<uint16_t>(b + 14, static_cast<uint16_t>(p.ping_number));
  b[16] = static_cast<unsigned char>(p.bath_res);
  b[17] = static_cast<unsigned char>(p.bath_quality);
  put_le<uint16_t>(b + 18, static_cast<uint16_t>(p.keel_depth));
  put_le<uint16_t>(b + 20, static_cast<uint16_t>(p.heading));
  put_le<int16_t>(b + 22, static_cast<int16_t>(p.roll));
  put_le<int16_t>(b + 24, static_cast<int16_t>(p.pitch));
  put_le<int16_t>(b + 26, static_cast<int16_t>(p.ping_heave));
  put_le<uint16_t>(b + 28, static_cast<uint16_t>(p.sound_vel));
  b[30] = static_cast<unsigned char>(p.bath_mode);
  b[31] = 0;
  encode_beams(b, 32, 81, p);
}

int decode_em121(const unsigned char *b, qzsys_simrad &s) {
  // The count is a signed byte, so 128 and above turn negative and are refused along with counts
  // beyond the store, before anything is changed.
  const int n = static_cast<int8_t>(b[18]);
  if (n < 0 || n > QZSYS_SIMRAD_MAXBEAMS) return QZ_ERROR_UNINTELLIGIBLE;
  qzsys_simrad_survey &p = *s.survey;
  decode_ping_time(b, s);
  p.swath_id = 0;
  p.ping_number = get_le<uint16_t>(b + 14);
  p.bath_mode = static_cast<int8_t>(b[16]);
  p.bath_quality = static_cast<int8_t>(b[17]);
  p.bath_num = n;
  p.pulse_length = static_cast<int8_t>(b[19]);
  p.beam_width = static_cast<int8_t>(b[20]);
  p.power_level = static_cast<int8_t>(b[21]);
  p.tx_status = static_cast<int8_t>(b[22]);
  p.rx_status = static_cast<int8_t>(b[23]);
  p.keel_depth = get_le<uint16_t>(b + 24);
  p.heading = get_le<uint16_t>(b + 26);
  p.roll = get_le<int16_t>(b + 28);
  p.pitch = get_le<int16_t>(b + 30);
  p.ping_heave = get_le<int16_t>(b + 32);
  p.sound_vel = get_le<uint16_t>(b + 34);
  p.along_res = static_cast<int8_t>(b[36]);
  p.across_res = static_cast<int8_t>(b[37]);
  p.depth_res = static_cast<int8_t>(b[38]);
  p.range_res = static_cast<int8_t>(b[39]);
  p.bath_res = 0;
  p.beams_bath = n;
  decode_beams(b, 44, n, p);
  return 0;
}

void encode_em121(unsigned char *b, qzsys_simrad &s) {
  qzsys_simrad_survey &p = *s.survey;
  encode_ping_time(b, s);
  put_le<uint16_t>(b + 14, static_cast<uint16_t>(p.ping_number));
  b[16] = static_cast<unsigned char>(p.bath_mode);
  b[17] = static_cast<unsigned char>(p.bath_quality);
  // The count goes out as stored while all 121 entries are written below; a reader takes only the
  // first bath_num of them.
  b[18] = static_cast<unsigned char>(p.bath_num);
  b[19] = static_cast<unsigned char>(p.pulse_length);
  b[20] = static_cast<unsigned char>(p.beam_width);
  b[21] = static_cast<unsigned char>(p.power_level);
  b[22] = static_cast<unsigned char>(p.tx_status);
  b[23] = static_cast<unsigned char>(p.rx_status);
  put_le<uint16_t>(b + 24, static_cast<uint16_t>(p.keel_depth));
  put_le<uint16_t>(b + 26, static_cast<uint16_t>(p.heading));
  put_le<int16_t>(b + 28, static_cast<int16_t>(p.roll));
  put_le<int16_t>(b + 30, static_cast<int16_t>(p.pitch));
  put_le<int16_t>(b + 32, static_cast<int16_t>(p.ping_heave));
  put_le<uint16_t>(b + 34, static_cast<uint16_t>(p.sound_vel));
  b[36] = static_cast<unsigned char>(p.along_res);
  b[37] = static_cast<unsigned char>(p.across_res);
  b[38] = static_cast<unsigned char>(p.depth_res);
  b[39] = static_cast<unsigned char>(p.range_res);
  // Spare bytes 40 to 43 stay zero.
  encode_beams(b, 44, 121, p);
}

// ---- sidescan -------------------------------------------------------------------

// Byte numbers, within sixteen sidescan entries of 6 bytes (beam number,
// frequency, sample count, centre sample), of the beam numbers and
// frequencies (16 bytes each) and of the 16-bit counts and centres.
struct SsEntryBytes {
  std::array<unsigned char, 64> narrow{};
  std::array<unsigned char, 64> wide{};
  constexpr SsEntryBytes() {
    for (int r = 0; r < 16; ++r) {
      const auto at = static_cast<std::size_t>(r);
      narrow[at] = static_cast<unsigned char>(6 * r);
      narrow[16 + at] = static_cast<unsigned char>(6 * r + 1);
      for (int k = 0; k < 2; ++k) {
        wide[2 * at + static_cast<std::size_t>(k)] = static_cast<unsigned char>(6 * r + 2 + k);
        wide[32 + 2 * at + static_cast<std::size_t>(k)] = static_cast<unsigned char>(6 * r + 4 + k);
      }
    }
  }
};
constexpr SsEntryBytes kSsEntryBytes{};

// The masked forms with every lane: the unmasked ones trip a false warning
// of uninitialised use in this compiler's headers.
constexpr auto kAll16 = static_cast<__mmask16>(0xFFFFu);

// Sixteen entries from e, k of them there (the bytes past them not read):
// beam numbers and frequencies, counts and centres.
struct SsEntries {
  __m128i beam, frequency;
  __m256i samples, centre;
};
[[gnu::always_inline]] QZ_EMOLDRAW_VBMI inline SsEntries ss_entries(const unsigned char *e, int k) {
  const int bytes = 6 * k;
  // Sixteen entries take 96 bytes, so the second load covers at most 32. Bytes that are masked out
  // read as zero, which makes the lanes past entry k zero.
  const auto low = bytes >= 64 ? ~__mmask64{0} : (__mmask64{1} << bytes) - 1u;
  const auto high = bytes > 64 ? (__mmask64{1} << (bytes - 64)) - 1u : __mmask64{0};
  const __m512i a = _mm512_maskz_loadu_epi8(low, e);
  const __m512i c = _mm512_maskz_loadu_epi8(high, e + 64);
  const __m512i narrow = _mm512_permutex2var_epi8(a, _mm512_loadu_si512(kSsEntryBytes.narrow.data()), c);
  const __m512i wide = _mm512_permutex2var_epi8(a, _mm512_loadu_si512(kSsEntryBytes.wide.data()), c);
  return {_mm512_maskz_extracti32x4_epi32(0xF, narrow, 0), _mm512_maskz_extracti32x4_epi32(0xF, narrow, 1),
          _mm512_maskz_extracti64x4_epi64(0xFF, wide, 0), _mm512_maskz_extracti64x4_epi64(0xFF, wide, 1)};
}

// The sum of the sixteen lanes.
[[gnu::always_inline]] QZ_EMOLDRAW_VBMI inline int lane_sum(__m512i v) {
  // Folds the register in halves: sixteen lanes to eight, to four, then two shuffles that swap
  // pairs and neighbours leave the sum in the lowest lane.
  const __m256i eight =
      _mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xFF, v, 0), _mm512_maskz_extracti64x4_epi64(0xFF, v, 1));
  __m128i four =
      _mm_add_epi32(_mm256_maskz_extracti32x4_epi32(0xF, eight, 0), _mm256_maskz_extracti32x4_epi32(0xF, eight, 1));
  four = _mm_add_epi32(four, _mm_shuffle_epi32(four, 0x4E));
  return _mm_cvtsi128_si32(_mm_add_epi32(four, _mm_shuffle_epi32(four, 0xB1)));
}

// How the n entries of a sidescan datagram check, sixteen at a time.
struct SsCheck {
  bool bad;          // a beam number outside 1 to 121 or a negative count
  bool consecutive;  // beams first, first + 1, ... in turn
  long total;        // their samples
};
// With no entries the loop does not run: nothing is bad, the beams count as consecutive and the
// total is 0.
QZ_EMOLDRAW_VBMI SsCheck check_ss_vbmi(const unsigned char *b, int n) {
  const __m128i iota = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i first = _mm_set1_epi8(static_cast<char>(b[0]));
  __mmask16 bad = 0, apart = 0;
  __m512i total = _mm512_setzero_si512();  // 121 counts below 32768 fit
  for (int j = 0; j < n; j += 16) {
    const int k = std::min(16, n - j);
    const auto m = static_cast<__mmask16>((1u << k) - 1u);
    const SsEntries e = ss_entries(b + 6 * j, k);
    // The compares are signed, so a beam byte of 128 or more is negative and caught by the test
    // for less than 1.
    bad |= _mm_mask_cmplt_epi8_mask(m, e.beam, _mm_set1_epi8(1)) |
           _mm_mask_cmpgt_epi8_mask(m, e.beam, _mm_set1_epi8(QZSYS_SIMRAD_MAXBEAMS)) |
           _mm256_mask_cmplt_epi16_mask(m, e.samples, _mm256_setzero_si256());
    // With first beam 5 the second block, j = 16, must hold 21 to 36. Additions that wrap do no
    // harm, since such beam numbers are already marked bad.
    const __m128i expected = _mm_add_epi8(first, _mm_add_epi8(iota, _mm_set1_epi8(static_cast<char>(j))));
    apart |= _mm_mask_cmpneq_epi8_mask(m, e.beam, expected);
    total = _mm512_add_epi32(total, _mm512_maskz_cvtepi16_epi32(kAll16, e.samples));
  }
  return {bad != 0, apart == 0, lane_sum(total)};
}

// The counts, centres, frequencies and first samples of n entries of
// consecutive beams, whose `total` plain samples are already copied from
// ssraw_count on.
QZ_EMOLDRAW_VBMI void store_ss_vbmi(const unsigned char *b, int n, int total, qzsys_simrad_survey &p) {
  // Beams are numbered from 1 in the record and from 0 in the store. Because they are consecutive,
  // whole blocks can be stored from this index on.
  const int beam = static_cast<int8_t>(b[0]) - 1;
  const __m512i zero = _mm512_setzero_si512();
  __m512i before = _mm512_set1_epi32(p.ssraw_count);  // samples before the sixteen
  for (int j = 0; j < n; j += 16) {
    const int k = std::min(16, n - j);
    const auto m = static_cast<__mmask16>((1u << k) - 1u);
    const SsEntries e = ss_entries(b + 6 * j, k);
    const int i = beam + j;
    _mm256_mask_storeu_epi16(p.beam_frequency + i, m, _mm256_maskz_cvtepi8_epi16(kAll16, e.frequency));
    _mm256_mask_storeu_epi16(p.beam_samples + i, m, e.samples);
    _mm256_mask_storeu_epi16(p.beam_center_sample + i, m, e.centre);
    // Each beam's first sample: the count before it, a running sum.
    const __m512i ns = _mm512_maskz_cvtepi16_epi32(m, e.samples);
    // Adding copies moved up by 1, 2, 4 and 8 lanes builds the running sum: counts 3, 5, 2 give 3,
    // 8, 10. Subtracting each beam's own count leaves the samples before it: 0, 3, 8.
    __m512i upto = _mm512_add_epi32(ns, _mm512_maskz_alignr_epi32(kAll16, ns, zero, 15));
    upto = _mm512_add_epi32(upto, _mm512_maskz_alignr_epi32(kAll16, upto, zero, 14));
    upto = _mm512_add_epi32(upto, _mm512_maskz_alignr_epi32(kAll16, upto, zero, 12));
    upto = _mm512_add_epi32(upto, _mm512_maskz_alignr_epi32(kAll16, upto, zero, 8));
    const __m512i start = _mm512_add_epi32(before, _mm512_sub_epi32(upto, ns));
    // Starts are stored in 16 bits and held at 32767, just as the scalar path does.
    _mm256_mask_storeu_epi16(
        p.beam_start_sample + i, m,
        _mm512_maskz_cvtepi32_epi16(kAll16, _mm512_maskz_min_epi32(kAll16, start, _mm512_set1_epi32(32767))));
    // Lane 15 holds the sum of the block, also for a short one, because its missing lanes count
    // zero; it is added to all lanes for the next block.
    before = _mm512_add_epi32(before, _mm512_maskz_permutexvar_epi32(kAll16, _mm512_set1_epi32(15), upto));
  }
  p.ssraw_count += total;
}

int decode_ss(const Layout &l, const unsigned char *b, qzsys_simrad &s, bool first, bool &more) {
  const bool phase = l.codec == Codec::kSsPhase;
  const int bytes = phase ? 3 : 1;
  // The end byte and checksum take the last three bytes: entries and samples must end by 551 in a
  // plain body and by 1465 in a phase one.
  const int limit = l.body_size - 3;
  const int count = static_cast<int8_t>(b[19]);
  const int number = static_cast<int8_t>(b[20]);
  int n = static_cast<int8_t>(b[21]);
  // Impossible header numbers make the datagram an empty one rather than an error: its time, ping
  // number and mode are still taken.
  if (count < 1 || number < 1 || n < 1 || n > QZSYS_SIMRAD_MAXBEAMS) n = 0;
  // Entries and samples must lie inside the body and name real beams.
  if (22 + 6 * n > limit) return QZ_ERROR_UNINTELLIGIBLE;
  const bool vbmi = runs_vbmi();
  long total = 0;
  bool consecutive = false;
  if (vbmi) {
    const SsCheck c = check_ss_vbmi(b + 22, n);
    if (c.bad) return QZ_ERROR_UNINTELLIGIBLE;
    total = c.total;
    consecutive = c.consecutive;
  } else {
    for (int j = 0; j < n; ++j) {
      const unsigned char *e = b + 22 + 6 * j;
      const int beam = static_cast<int8_t>(e[0]);
      const int ns = get_le<int16_t>(e + 2);
      if (beam < 1 || beam > QZSYS_SIMRAD_MAXBEAMS || ns < 0) return QZ_ERROR_UNINTELLIGIBLE;
      total += ns;
    }
  }
  // 523 is the sample room of a plain body with one entry, 551 - 22 - 6. Above it the samples are
  // not taken, and the entries are stored with a count of 0.
  const bool take = total <= 523;
  // All checks lie above the first change to the store, so a refused datagram leaves the ping
  // gathered so far intact.
  if (take && 22 + 6 * n + bytes * total > limit) return QZ_ERROR_UNINTELLIGIBLE;

  qzsys_simrad_survey &p = *s.survey;
  // Only the first datagram of a run starts over; the later ones append their samples behind
  // ssraw_count.
  if (first) {
    p.ssraw_count = 0;
    const int nb = std::clamp(p.beams_bath, 0, QZSYS_SIMRAD_MAXBEAMS);
    for (int i = 0; i < nb; ++i) p.beam_samples[i] = p.beam_center_sample[i] = p.beam_start_sample[i] = 0;
  }
  decode_ping_time(b, s);
  p.swath_id = l.side;
  p.ping_number = get_le<uint16_t>(b + 14);
  p.ss_mode = static_cast<int8_t>(b[18]);
  const unsigned char *sample = b + 22 + 6 * n;
  // Every beam fits, and the samples lie in the store as in the record:
  // one copy for all of them, through the library (bounded, it would be
  // made a string move).
  const bool whole = take && !phase && p.ssraw_count + total <= QZSYS_SIMRAD_MAXRAWPIXELS;
  if (whole) qz::copy_bytes(p.ssraw + p.ssraw_count, sample, static_cast<std::size_t>(total));
  // The block store writes neighbouring beams, so entries out of turn take the loops below. Both
  // ways leave the same values in the store.
  if (whole && vbmi && consecutive) {
    // The writer's datagrams, beams in turn: their entries sixteen at a time.
    store_ss_vbmi(b + 22, n, static_cast<int>(total), p);
  } else {
    // An entry may name its beams in any order; if a beam comes twice, the later entry replaces
    // the earlier one.
    for (int j = 0; j < n; ++j) {
      const unsigned char *e = b + 22 + 6 * j;
      const int i = static_cast<int8_t>(e[0]) - 1;
      p.beam_frequency[i] = static_cast<int8_t>(e[1]);
      p.beam_samples[i] = take ? get_le<int16_t>(e + 2) : 0;
      p.beam_center_sample[i] = get_le<int16_t>(e + 4);
    }
    if (whole) {
      for (int j = 0; j < n; ++j) {
        const unsigned char *e = b + 22 + 6 * j;
        // The samples are already in place, so this pass just records where each beam starts.
        // ssraw_count moves on after each start is taken.
        p.beam_start_sample[static_cast<int8_t>(e[0]) - 1] = static_cast<int16_t>(std::min(p.ssraw_count, 32767));
        p.ssraw_count += get_le<int16_t>(e + 2);
      }
    } else if (take) {
      for (int j = 0; j < n; ++j) {
        const unsigned char *e = b + 22 + 6 * j;
        const int i = static_cast<int8_t>(e[0]) - 1;
        const int ns = get_le<int16_t>(e + 2);
        p.beam_start_sample[i] = static_cast<int16_t>(std::min(p.ssraw_count, 32767));
        // A beam that no longer fits loses its samples, not the datagram. ssraw_count stays, so a
        // shorter beam after it may still fit.
        if (p.ssraw_count + ns > QZSYS_SIMRAD_MAXRAWPIXELS) {
          p.beam_samples[i] = 0;
        } else {
          if (phase) {
            for (int k = 0; k < ns; ++k) {
              // A phase sample is three bytes: a signed amplitude, then a 16-bit phase, kept at
              // the same index in two arrays.
              p.ssraw[p.ssraw_count + k] = static_cast<int8_t>(sample[bytes * k]);
              p.ssraw_phase[p.ssraw_count + k] = get_le<int16_t>(sample + bytes * k + 1);
            }
          } else {
            std::memcpy(p.ssraw + p.ssraw_count, sample, static_cast<std::size_t>(ns));
          }
          p.ssraw_count += ns;
        }
        // Moved on for skipped beams as well, or the next beam would read this one's samples.
        sample += bytes * ns;
      }
    }
  }
  p.ss_contents = phase ? 2 : 1;
  s.kind = QZ_DATA_DATA;
  // The numbers run from 1: datagram 2 of 3 leaves `more` set, 3 of 3 clears it, and rd_data then
  // closes the run.
  more = number < count;
  return 0;
}

}  // namespace

const Layout *layout_of(unsigned label) noexcept {
  // The index knows only the low byte, so the high byte is tested first; without this 0x0393 would
  // pass for 0x0293.
  if ((label >> 8) != kStx) return nullptr;
  const int i = kIndex.at[label & 0xFF];
  return i < 0 ? nullptr : &kLayouts[i];
}

const Layout &layout_for(Codec codec, int side) noexcept {
  for (const Layout &l : kLayouts) {
    if (l.codec == codec && l.side == side) return l;
  }
  // No row has this side: the first one with the codec is taken, so the codec matters more than
  // the side.
  for (const Layout &l : kLayouts) {
    if (l.codec == codec) return l;
  }
  return kLayouts[0];
}

// Covers the bytes before the end byte, so encoders call it when the fields are complete. The sum
// of the longest body fits in 32 bits and is cut to 16 on return.
uint16_t checksum(const unsigned char *body, int body_size) noexcept {
  unsigned sum = 0;
  for (int i = 0; i < body_size - 3; ++i) sum += body[i];
  return static_cast<uint16_t>(sum);
}

int decode(const Layout &l, const unsigned char *b, qzsys_simrad &s, bool first, bool &more) {
  more = false;
  switch (l.codec) {
    case Codec::kStart:
    case Codec::kStop:
      decode_install(b, s);
      break;
    case Codec::kParameter:
      decode_install(b, s);
      // The parameter text names no sonar, so a non-zero value in its fields decides, em12_td
      // before em1000_td. With both zero the sonar stays as it was.
      if (s.em12_td != 0.0) {
        s.sonar = QZSYS_SIMRAD_EM12S;
      } else if (s.em1000_td != 0.0) {
        s.sonar = QZSYS_SIMRAD_EM1000;
      }
      break;
    case Codec::kPosition:
      decode_pos(b, s);
      break;
    case Codec::kSvp:
      // Returns before the kind is set, so a refused datagram does not change the record's kind
      // either.
      if (const int e = decode_svp(b, s); e != 0) return e;
      break;
    case Codec::kEm1000Bath:
      decode_em1000(b, s);
      break;
    case Codec::kEm12Bath:
      decode_em12(b, s, l.side);
      break;
    case Codec::kEm121Bath:
      if (const int e = decode_em121(b, s); e != 0) return e;
      break;
    case Codec::kSs:
    case Codec::kSsPhase:
      // decode_ss sets the record kind and `more` itself.
      return decode_ss(l, b, s, first, more);
  }
  s.kind = l.kind;
  return 0;
}

void encode(const Layout &l, unsigned char *b, qzsys_simrad &s) {
  // Clears what the last datagram left in the shared buffer; the field encoders rely on it for
  // their gaps and unused entries.
  std::memset(b, 0, static_cast<std::size_t>(l.body_size));
  switch (l.codec) {
    case Codec::kStart:
    case Codec::kStop:
    case Codec::kParameter:
      encode_install(b, s);
      break;
    case Codec::kPosition:
      encode_pos(b, s);
      break;
    case Codec::kSvp:
      encode_svp(b, s);
      break;
    case Codec::kEm1000Bath:
      encode_em1000(b, s);
      break;
    case Codec::kEm12Bath:
      encode_em12(b, s);
      break;
    case Codec::kEm121Bath:
      encode_em121(b, s);
      break;
    case Codec::kSs:
    case Codec::kSsPhase:
      break;
  }
  // The body ends with the end byte and then the checksum, low byte first; both come after the
  // fields, which the checksum has to cover.
  b[l.body_size - 3] = kEtx;
  put_le<uint16_t>(b + l.body_size - 2, checksum(b, l.body_size));
}

int ss_write_samples(const qzsys_simrad_survey &p, int i, int bytes_per_sample, int limit) {
  const int start = p.beam_start_sample[i];
  int ns = p.beam_samples[i];
  // A beam without samples, or with a negative start, still gets an entry but no sample bytes.
  if (ns <= 0 || start < 0) return 0;
  ns = std::min(ns, QZSYS_SIMRAD_MAXRAWPIXELS - start);
  // One beam with its entry must fit a body: that allows 523 plain samples (551 - 28) or 479 with
  // phase (1437 / 3).
  return std::min(ns, (limit - 22 - 6) / bytes_per_sample);
}

// Fills bodies greedily in beam order. With 100 plain samples per beam a beam costs 106 bytes:
// four bring the size to 446 and a fifth would make 552, above 551. So the first run is beams 0 to
// 3, and 60 beams make 15 runs.
int ss_runs(const qzsys_simrad_survey &p, bool phase, SsRun *runs) {
  const int bytes = phase ? 3 : 1;
  // These limits must equal body_size - 3 of the sidescan layouts, since encode_ss derives its own
  // from there.
  const int limit = phase ? 1465 : 551;
  const int nbeams = phase ? QZSYS_SIMRAD_MAXBEAMS : 60;
  int nruns = 0;
  int start = 0;
  int size = 22;
  for (int i = 0; i < nbeams; ++i) {
    const int cost = 6 + bytes * ss_write_samples(p, i, bytes, limit);
    const int s = size + cost;
    if (s > limit) {
      // The run closed here holds at least one beam: a single beam fits an empty body, so the
      // limit is passed only after another has been added.
      runs[nruns++] = {start, i - 1};
      start = i;
      size = 22 + cost;
    } else if (s == limit) {
      // An exact fit closes the run with this beam in it, and the next run starts empty.
      runs[nruns++] = {start, i};
      start = i + 1;
      size = 22;
    } else {
      size = s;
    }
  }
  // Closes the last run; there is none left when the final beam filled its body exactly.
  if (start < nbeams) runs[nruns++] = {start, nbeams - 1};
  return nruns;
}

void encode_ss(const Layout &l, unsigned char *b, const qzsys_simrad &s, const SsRun &run, int nruns, int k) {
  const bool phase = l.codec == Codec::kSsPhase;
  const int bytes = phase ? 3 : 1;
  const int limit = l.body_size - 3;
  const qzsys_simrad_survey &p = *s.survey;
  std::memset(b, 0, static_cast<std::size_t>(l.body_size));
  encode_ping_time(b, s);
  put_le<uint16_t>(b + 14, static_cast<uint16_t>(p.ping_number));
  put_le<uint16_t>(b + 16, static_cast<uint16_t>(p.sound_vel));
  b[18] = static_cast<unsigned char>(p.ss_mode);
  b[19] = static_cast<unsigned char>(nruns);
  // `k` counts from 0 and the record from 1; decode_ss compares this number with the total in byte
  // 19.
  b[20] = static_cast<unsigned char>(k + 1);
  const int n = run.last - run.first + 1;
  b[21] = static_cast<unsigned char>(n);
  // All entries come first, then the samples in the same beam order, so their start depends on the
  // number of beams in the run.
  int at = 22 + 6 * n;
  for (int j = 0; j < n; ++j) {
    const int i = run.first + j;
    // The same call with the same limit as in ss_runs: the sizes agree, and the samples stay
    // before the end byte.
    const int ns = ss_write_samples(p, i, bytes, limit);
    unsigned char *e = b + 22 + 6 * j;
    e[0] = static_cast<unsigned char>(i + 1);
    e[1] = static_cast<unsigned char>(p.beam_frequency[i] & 0xFF);
    put_le<int16_t>(e + 2, static_cast<int16_t>(ns));
    put_le<int16_t>(e + 4, p.beam_center_sample[i]);
    const int start = p.beam_start_sample[i];
    for (int m = 0; m < ns; ++m) {
      b[at] = static_cast<unsigned char>(p.ssraw[start + m]);
      if (phase) put_le<int16_t>(b + at + 1, p.ssraw_phase[start + m]);
      at += bytes;
    }
  }
  b[l.body_size - 3] = kEtx;
  put_le<uint16_t>(b + l.body_size - 2, checksum(b, l.body_size));
}

}  // namespace qz::emoldraw
