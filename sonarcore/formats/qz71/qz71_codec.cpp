// Record codec of format 71. One table of record types, one decoder for the
// three old header layouts and one for the two current ones (they differ only
// in the width of the four counts; both follow qz71_layout.hpp), one body
// codec for every version.
#include "sonarcore/formats/qz71/qz71_codec.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "sonarcore/formats/qz71/qzsys_vrtaih_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::fmt71 {
namespace {

// Lookup table behind find_record_type; decode_header then picks the layout by version. For the
// old surveys header_size is the end of the last field decode_old reads: V2 has ss_type at offset
// 42, two bytes wide, hence 44. The 36 bytes counted into the "##" entry lie between id and text.
constexpr RecordType kRecordTypes[] = {
    {{'V', '5'}, Version::V5, QZ_DATA_DATA, kV5HeaderSize},
    {{'V', '4'}, Version::V4, QZ_DATA_DATA, kV4HeaderSize},
    {{'D', 'D'}, Version::V3, QZ_DATA_DATA, 48},
    {{'n', 'n'}, Version::V2, QZ_DATA_DATA, 44},
    {{'d', 'd'}, Version::V1, QZ_DATA_DATA, 38},
    {{'c', 'c'}, Version::Comment, QZ_DATA_COMMENT, kIdSize},
    {{'#', '#'}, Version::OldComment, QZ_DATA_COMMENT, kIdSize + 36},
};

// Where the old layouts differ, from offset 34 on (offsets from record start;
// -1: the field is absent).
struct OldLayout {
  bool wide_depths;  // transducer depth and altitude: int32 mm, else int16 counts
  // Present in all three layouts, so decode_old reads it without the test for -1 that the fields
  // below need.
  int altitude;
  int beam_xwidth;
  int beam_lwidth;
  int ss_type;
};
constexpr OldLayout kV1Layout{false, 36, -1, -1, -1};
constexpr OldLayout kV2Layout{false, 36, 38, 40, 42};
// The two int32 depths fill offsets 34 to 41, which moves the beam widths and ss_type four bytes
// back from their places in version 2.
constexpr OldLayout kV3Layout{true, 38, 42, 44, 46};

// Stored in hundredths, so 150 gives 1.5. An absent field and a stored value of zero or less both
// fall back to 2.0.
float old_beamwidth(const unsigned char *h, int offset) {
  if (offset < 0) return 2.0f;
  const int16_t v = get_be<int16_t>(h + offset);
  return v > 0 ? static_cast<float>(v * 0.01) : 2.0f;
}

// Fills the scalars from 16-bit fields at fixed offsets up to 32, then follows the layout for the
// rest. The counts come back sign-extended and may be negative, so the caller has to check them
// before sizing arrays.
Counts decode_old(int verbose, const OldLayout &layout, const unsigned char *h, qzsys_vrtaih &s) {
  const int time_j[5] = {get_be<int16_t>(h + 2), get_be<int16_t>(h + 4), get_be<int16_t>(h + 6), get_be<int16_t>(h + 8),
                         get_be<int16_t>(h + 10) * 1000};
  // The five time fields reach time_d in two steps, through the seven-element form that
  // qz_get_time takes.
  int time_i[7] = {};
  double time_d = 0.0;
  qz_get_itime(verbose, time_j, time_i);
  qz_get_time(verbose, time_i, &time_d);
  s.time_d = time_d;
  // Each coordinate is split into whole minutes and ten-thousandths of a minute: 7230 and 5000
  // give 120.5 + 0.00833 degrees. Latitude is stored with 90 added, which keeps the unsigned field
  // from going negative; 7200 minutes is 30 degrees.
  s.longitude = get_be<uint16_t>(h + 12) / 60.0 + get_be<uint16_t>(h + 14) / 600000.0;
  s.latitude = get_be<uint16_t>(h + 16) / 60.0 + get_be<uint16_t>(h + 18) / 600000.0 - 90.0;
  // The factor is about 360 / 65536, so the full unsigned range covers one turn and 16384 is about
  // 90 degrees.
  s.heading = static_cast<float>(get_be<uint16_t>(h + 20) * 0.0054932);
  s.speed = static_cast<float>(get_be<uint16_t>(h + 22) * 0.01);
  const Counts counts{get_be<int16_t>(h + 24), get_be<int16_t>(h + 26), get_be<int16_t>(h + 28)};
  const int depth_scale_mm = get_be<int16_t>(h + 30);
  const int distance_scale_mm = get_be<int16_t>(h + 32);
  if (layout.wide_depths) {
    s.sonardepth = 0.001 * get_be<int32_t>(h + 34);
    s.altitude = 0.001 * get_be<int32_t>(h + layout.altitude);
  } else {
    // Counts times millimetres per count, then to metres: 250 counts at 20 mm give 5.0. The
    // product of two 16-bit values fits in an int.
    s.sonardepth = 0.001 * (get_be<int16_t>(h + 34) * depth_scale_mm);
    s.altitude = 0.001 * (get_be<int16_t>(h + layout.altitude) * depth_scale_mm);
  }
  s.beam_xwidth = old_beamwidth(h, layout.beam_xwidth);
  s.beam_lwidth = old_beamwidth(h, layout.beam_lwidth);
  s.ss_type = layout.ss_type < 0 ? 0 : static_cast<uint8_t>(get_be<int16_t>(h + layout.ss_type) & 0xff);
  s.depth_scale = static_cast<float>(depth_scale_mm * 0.001);
  s.distance_scale = static_cast<float>(distance_scale_mm * 0.001);
  // These have no place in the old headers; without the reset a reused store would keep the values
  // of an earlier record.
  s.roll = s.pitch = s.heave = 0.0f;
  s.sensorhead = 0;
  s.ss_scalepower = 0;
  s.imagery_type = 0;
  s.topo_type = 0;
  return counts;
}

// Offsets of the current header for a count width, from the shared layout.
template <size_t W>
constexpr size_t at(HeaderField f) noexcept {
  // Fields before the counts have the same offset in both versions, beams_bath being at 70; behind
  // them they shift, depth_scale from 78 in V4 to 86 in V5.
  return field_offset(f, W);
}

// Signed in both widths, so a negative count survives decoding and can be rejected by the caller.
template <size_t W>
using CountType = std::conditional_t<W == kV4CountWidth, int16_t, int32_t>;

template <size_t W>
Counts decode_current(const unsigned char *h, qzsys_vrtaih &s) {
  using F = HeaderField;
  using C = CountType<W>;
  s.time_d = get_be<double>(h + at<W>(F::time_d));
  s.longitude = get_be<double>(h + at<W>(F::longitude));
  s.latitude = get_be<double>(h + at<W>(F::latitude));
  s.sonardepth = get_be<double>(h + at<W>(F::sonardepth));
  s.altitude = get_be<double>(h + at<W>(F::altitude));
  s.heading = get_be<float>(h + at<W>(F::heading));
  s.speed = get_be<float>(h + at<W>(F::speed));
  s.roll = get_be<float>(h + at<W>(F::roll));
  s.pitch = get_be<float>(h + at<W>(F::pitch));
  s.heave = get_be<float>(h + at<W>(F::heave));
  s.beam_xwidth = get_be<float>(h + at<W>(F::beam_xwidth));
  s.beam_lwidth = get_be<float>(h + at<W>(F::beam_lwidth));
  s.sensorhead = get_be<C>(h + at<W>(F::sensorhead));
  s.depth_scale = get_be<float>(h + at<W>(F::depth_scale));
  s.distance_scale = get_be<float>(h + at<W>(F::distance_scale));
  // The only signed one of the four trailing bytes: 0xFF is read as -1 here but as 255 in the next
  // three.
  s.ss_scalepower = static_cast<int8_t>(h[at<W>(F::ss_scalepower)]);
  s.ss_type = h[at<W>(F::ss_type)];
  s.imagery_type = h[at<W>(F::imagery_type)];
  s.topo_type = h[at<W>(F::topo_type)];
  return {get_be<C>(h + at<W>(F::beams_bath)), get_be<C>(h + at<W>(F::beams_amp)), get_be<C>(h + at<W>(F::pixels_ss))};
}

// Mirror of decode_current; a field added to one must be added to the other. encode chooses W with
// needs_v5, so the three array counts fit into C.
template <size_t W>
void encode_current(const qzsys_vrtaih &s, unsigned char *out) {
  using F = HeaderField;
  using C = CountType<W>;
  std::memcpy(out + at<W>(F::id), W == kV4CountWidth ? "V4" : "V5", kIdSize);
  put_be<double>(out + at<W>(F::time_d), s.time_d);
  put_be<double>(out + at<W>(F::longitude), s.longitude);
  put_be<double>(out + at<W>(F::latitude), s.latitude);
  put_be<double>(out + at<W>(F::sonardepth), s.sonardepth);
  put_be<double>(out + at<W>(F::altitude), s.altitude);
  put_be<float>(out + at<W>(F::heading), s.heading);
  put_be<float>(out + at<W>(F::speed), s.speed);
  put_be<float>(out + at<W>(F::roll), s.roll);
  put_be<float>(out + at<W>(F::pitch), s.pitch);
  put_be<float>(out + at<W>(F::heave), s.heave);
  put_be<float>(out + at<W>(F::beam_xwidth), s.beam_xwidth);
  put_be<float>(out + at<W>(F::beam_lwidth), s.beam_lwidth);
  put_be<C>(out + at<W>(F::beams_bath), static_cast<C>(s.beams_bath));
  put_be<C>(out + at<W>(F::beams_amp), static_cast<C>(s.beams_amp));
  put_be<C>(out + at<W>(F::pixels_ss), static_cast<C>(s.pixels_ss));
  put_be<C>(out + at<W>(F::sensorhead), static_cast<C>(s.sensorhead));
  put_be<float>(out + at<W>(F::depth_scale), s.depth_scale);
  put_be<float>(out + at<W>(F::distance_scale), s.distance_scale);
  out[at<W>(F::ss_scalepower)] = static_cast<unsigned char>(s.ss_scalepower);
  out[at<W>(F::ss_type)] = s.ss_type;
  out[at<W>(F::imagery_type)] = s.imagery_type;
  out[at<W>(F::topo_type)] = s.topo_type;
}

// n big-endian 16-bit values into host order; returns the bytes behind them.
// Built for AVX2 and for the baseline, chosen when the library loads.
__attribute__((target_clones("avx2", "default"))) const unsigned char *get16(const unsigned char *__restrict in,
                                                                             int16_t *__restrict a, int n) noexcept {
  // The index is widened before it is doubled, so the byte offset is not computed in int. The
  // arrays must not overlap, as __restrict promises.
  for (int i = 0; i < n; i++) a[i] = get_be<int16_t>(in + 2 * static_cast<size_t>(i));
  return in + 2 * static_cast<size_t>(n);
}

unsigned char *put16(unsigned char *out, const int16_t *a, int n) noexcept {
  for (int i = 0; i < n; i++) put_be<int16_t>(out + 2 * static_cast<size_t>(i), a[i]);
  return out + 2 * static_cast<size_t>(n);
}

}  // namespace

const RecordType *find_record_type(const unsigned char id[2]) noexcept {
  // The pointer returned refers to the static table, so it stays valid and is not the caller's to
  // free.
  for (const auto &t : kRecordTypes)
    if (static_cast<unsigned char>(t.id[0]) == id[0] && static_cast<unsigned char>(t.id[1]) == id[1]) return &t;
  return nullptr;
}

// Neither store.kind nor the store's array counts are set here. The caller must put the checked
// counts into the store before decode_body, which takes its lengths from there.
Counts decode_header(int verbose, const RecordType &type, const unsigned char *header, qzsys_vrtaih &store) {
  switch (type.version) {
    case Version::V1:
      return decode_old(verbose, kV1Layout, header, store);
    case Version::V2:
      return decode_old(verbose, kV2Layout, header, store);
    case Version::V3:
      return decode_old(verbose, kV3Layout, header, store);
    case Version::V4:
      return decode_current<kV4CountWidth>(header, store);
    case Version::V5:
      return decode_current<kV5CountWidth>(header, store);
    case Version::Comment:
    case Version::OldComment:
      break;
  }
  // Comment records have no survey header: zero counts, store untouched.
  return {};
}

void decode_body(const unsigned char *p, qzsys_vrtaih &s) noexcept {
  // The guard keeps memcpy away from an array that may be null when there are no beams. The order
  // from here on is fixed by the format: 100 beams, 100 amplitudes and 1000 pixels take 700 + 200
  // + 6000 bytes.
  if (s.beams_bath > 0) std::memcpy(s.beamflag, p, static_cast<size_t>(s.beams_bath));
  p += s.beams_bath;
  p = get16(p, s.bath, s.beams_bath);
  p = get16(p, s.bath_acrosstrack, s.beams_bath);
  p = get16(p, s.bath_alongtrack, s.beams_bath);
  p = get16(p, s.amp, s.beams_amp);
  p = get16(p, s.ss, s.pixels_ss);
  p = get16(p, s.ss_acrosstrack, s.pixels_ss);
  get16(p, s.ss_alongtrack, s.pixels_ss);
}

// Needs sonardepth and depth_scale from the header and the counts from decode_body. Run it once
// per record, since a second run would subtract the transducer depth again.
void rebase_old_depths(qzsys_vrtaih &s) noexcept {
  const float old_scale = s.depth_scale;
  double dmax = 0.0;
  for (int i = 0; i < s.beams_bath; i++)
    dmax = std::max(dmax, static_cast<float>(s.bath[i] * old_scale) - s.sonardepth);
  double scale = 1.0;
  // Picks whole millimetres so that the deepest value stays within 30,000 counts: 100 m gives
  // int(4.33) = 4 mm and 25,000 counts. With no depth below the transducer the scale stays 1.0.
  if (s.beams_bath > 0 && dmax > 0.0) scale = std::max(1, static_cast<int>(dmax / 30.0 + 1.0)) * 0.001;
  for (int i = 0; i < s.beams_bath; i++)
    s.bath[i] = qz::vrtaih::count16((static_cast<float>(s.bath[i] * old_scale) - s.sonardepth) / scale);
  s.depth_scale = static_cast<float>(scale);
}

void decode_comment(const unsigned char *text, qzsys_vrtaih &s) noexcept {
  // Clears whatever the array holds beyond the copied text, which is taken at full length even if
  // it contains a zero byte.
  std::memset(s.comment, 0, sizeof(s.comment));
  std::memcpy(s.comment, text, kCommentTextSize);
}

// Counts above the version-4 field width need the version-5 header.
bool needs_v5(const qzsys_vrtaih &s) noexcept {
  // One count of 32768 is enough to switch, as the header widens all its counts together.
  return s.beams_bath > kV4CountMax || s.beams_amp > kV4CountMax || s.pixels_ss > kV4CountMax;
}

size_t encoded_size(const qzsys_vrtaih &s) noexcept {
  if (s.kind == QZ_DATA_COMMENT) return kIdSize + kCommentTextSize;
  // The zero tells encode to write nothing.
  if (s.kind != QZ_DATA_DATA || s.beams_bath < 0 || s.beams_amp < 0 || s.pixels_ss < 0) return 0;
  const bool v5 = needs_v5(s);
  return (v5 ? kV5HeaderSize : kV4HeaderSize) + static_cast<size_t>(body_size(s.beams_bath, s.beams_amp, s.pixels_ss));
}

// Old records are not written back in their own layout: surveys become V4 or V5 and "##" comments
// become "cc". The caller provides encoded_size bytes in `out`.
size_t encode(const qzsys_vrtaih &s, unsigned char *out) noexcept {
  if (s.kind == QZ_DATA_COMMENT) {
    out[0] = 'c';
    out[1] = 'c';
    std::memcpy(out + kIdSize, s.comment, kCommentTextSize);
    return kIdSize + kCommentTextSize;
  }
  const size_t total = encoded_size(s);
  if (total == 0) return 0;
  const bool v5 = needs_v5(s);
  if (v5)
    encode_current<kV5CountWidth>(s, out);
  else
    encode_current<kV4CountWidth>(s, out);
  unsigned char *p = out + (v5 ? kV5HeaderSize : kV4HeaderSize);
  // Same array order as decode_body; the two must change together.
  if (s.beams_bath > 0) std::memcpy(p, s.beamflag, static_cast<size_t>(s.beams_bath));
  p += s.beams_bath;
  p = put16(p, s.bath, s.beams_bath);
  p = put16(p, s.bath_acrosstrack, s.beams_bath);
  p = put16(p, s.bath_alongtrack, s.beams_bath);
  p = put16(p, s.amp, s.beams_amp);
  p = put16(p, s.ss, s.pixels_ss);
  p = put16(p, s.ss_acrosstrack, s.pixels_ss);
  put16(p, s.ss_alongtrack, s.pixels_ss);
  return total;
}

}  // namespace qz::fmt71
