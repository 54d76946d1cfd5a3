// Record codec of format 71. One table of record types, one decoder for the
// three old header layouts and one for the two current ones (they differ only
// in the width of the four counts), one body codec for every version.
#include "sonarcore/formats/generic/qz71_codec.hpp"

#include <algorithm>
#include <cstring>

#include "sonarcore/formats/generic/qzsys_vrtaih_internal.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace qz::fmt71 {
namespace {

// Turns format 71 records into store fields and back. A row of this table, found by the two id
// bytes, gives version, data kind and header size. To read, find_record_type comes first, then
// decode_header, which fills the header fields but only returns the counts; the caller checks
// them, sizes the arrays and sets the counts in the store before the body functions rely on them.
// Writing runs through encode, which produces just the V4, V5 and cc records, so older records
// change form when written again.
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
  int altitude;
  int beam_xwidth;
  int beam_lwidth;
  int ss_type;
};
// The V1 header ends with the int16 altitude at 36, hence its size of 38; beam widths and ss_type
// fall back to defaults in decode_old.
constexpr OldLayout kV1Layout{false, 36, -1, -1, -1};
constexpr OldLayout kV2Layout{false, 36, 38, 40, 42};
constexpr OldLayout kV3Layout{true, 38, 42, 44, 46};

// The current layouts agree up to offset 70; then four counts of
// `count_width` bytes, then the scales and the four byte fields.
constexpr size_t kCountsOffset = 70;

// Stored in hundredths, so 150 gives 1.5. An absent field and a stored value of zero or below both
// give 2.0.
float old_beamwidth(const unsigned char *h, int offset) {
  if (offset < 0) return 2.0f;
  const int16_t v = get_be<int16_t>(h + offset);
  return v > 0 ? static_cast<float>(v * 0.01) : 2.0f;
}

Counts decode_old(int verbose, const OldLayout &layout, const unsigned char *h, qzsys_vrtaih &s) {
  const int time_j[5] = {get_be<int16_t>(h + 2), get_be<int16_t>(h + 4), get_be<int16_t>(h + 6),
                         get_be<int16_t>(h + 8), get_be<int16_t>(h + 10) * 1000};
  int time_i[7] = {};
  double time_d = 0.0;
  qz_get_itime(verbose, time_j, time_i);
  qz_get_time(verbose, time_i, &time_d);
  s.time_d = time_d;
  // Whole minutes plus ten-thousandths of a minute: 7230 and 5000 give 120.5 + 0.00833 degrees.
  // Latitude is stored 90 degrees up so that the unsigned field can hold the south: 3600 whole
  // minutes give 60 - 90 = -30.
  s.longitude = get_be<uint16_t>(h + 12) / 60.0 + get_be<uint16_t>(h + 14) / 600000.0;
  s.latitude = get_be<uint16_t>(h + 16) / 60.0 + get_be<uint16_t>(h + 18) / 600000.0 - 90.0;
  // The factor is about 360/65536, so the unsigned 16-bit range spans one full circle; 16384 is
  // about 90 degrees.
  s.heading = static_cast<float>(get_be<uint16_t>(h + 20) * 0.0054932);
  s.speed = static_cast<float>(get_be<uint16_t>(h + 22) * 0.01);
  const Counts counts{get_be<int16_t>(h + 24), get_be<int16_t>(h + 26), get_be<int16_t>(h + 28)};
  const int depth_scale_mm = get_be<int16_t>(h + 30);
  const int distance_scale_mm = get_be<int16_t>(h + 32);
  if (layout.wide_depths) {
    s.sonardepth = 0.001 * get_be<int32_t>(h + 34);
    s.altitude = 0.001 * get_be<int32_t>(h + layout.altitude);
  } else {
    // These are counts of the record's own depth scale, so 250 counts at 20 mm give 5 m. The
    // product of two int16 values fits an int.
    s.sonardepth = 0.001 * (get_be<int16_t>(h + 34) * depth_scale_mm);
    s.altitude = 0.001 * (get_be<int16_t>(h + layout.altitude) * depth_scale_mm);
  }
  s.beam_xwidth = old_beamwidth(h, layout.beam_xwidth);
  s.beam_lwidth = old_beamwidth(h, layout.beam_lwidth);
  s.ss_type = layout.ss_type < 0 ? 0 : static_cast<uint8_t>(get_be<int16_t>(h + layout.ss_type) & 0xff);
  s.depth_scale = static_cast<float>(depth_scale_mm * 0.001);
  s.distance_scale = static_cast<float>(distance_scale_mm * 0.001);
  // The old layouts lack these fields; zeroing them keeps values of an earlier record from
  // lingering in the store.
  s.roll = s.pitch = s.heave = 0.0f;
  s.sensorhead = 0;
  s.ss_scalepower = 0;
  s.imagery_type = 0;
  s.topo_type = 0;
  return counts;
}

// Reads strictly in sequence, so the order of statements is the layout: 2 id bytes, five doubles
// and seven floats lead to the counts at offset 70.
Counts decode_current(const unsigned char *h, size_t count_width, qzsys_vrtaih &s) {
  Reader r(h + kIdSize, QZ_BIG_ENDIAN);
  s.time_d = r.f64();
  s.longitude = r.f64();
  s.latitude = r.f64();
  s.sonardepth = r.f64();
  s.altitude = r.f64();
  s.heading = r.f32();
  s.speed = r.f32();
  s.roll = r.f32();
  s.pitch = r.f32();
  s.heave = r.f32();
  s.beam_xwidth = r.f32();
  s.beam_lwidth = r.f32();
  int64_t c[4];
  // Widened to 64 bits with the sign kept, so the caller can reject negative or huge counts before
  // narrowing them. The fourth is the sensor head, which goes straight to the store.
  for (auto &v : c) v = count_width == 2 ? int64_t{r.i16()} : int64_t{r.i32()};
  s.sensorhead = static_cast<int>(c[3]);
  s.depth_scale = r.f32();
  s.distance_scale = r.f32();
  s.ss_scalepower = r.i8();
  s.ss_type = r.u8();
  s.imagery_type = r.u8();
  s.topo_type = r.u8();
  return {c[0], c[1], c[2]};
}

// Must mirror decode_current field by field; only the id and the width of the four counts depend
// on v5.
void encode_current(const qzsys_vrtaih &s, bool v5, unsigned char *out) {
  Writer w(out, QZ_BIG_ENDIAN);
  w.bytes(v5 ? "V5" : "V4", kIdSize);
  w.write(s.time_d);
  w.write(s.longitude);
  w.write(s.latitude);
  w.write(s.sonardepth);
  w.write(s.altitude);
  for (float f : {s.heading, s.speed, s.roll, s.pitch, s.heave, s.beam_xwidth, s.beam_lwidth}) w.write(f);
  for (int c : {s.beams_bath, s.beams_amp, s.pixels_ss, s.sensorhead}) {
    if (v5)
      w.write(static_cast<int32_t>(c));
    else
      w.write(static_cast<int16_t>(c));
  }
  w.write(s.depth_scale);
  w.write(s.distance_scale);
  w.write(s.ss_scalepower);
  w.write(s.ss_type);
  w.write(s.imagery_type);
  w.write(s.topo_type);
}

void swap16(int16_t *a, int n) noexcept {
  for (int i = 0; i < n; i++) a[i] = byteswap(a[i]);
}

// Returns the position just past the array so that calls chain; with n of 0 it returns out and
// never touches a.
unsigned char *put16(unsigned char *out, const int16_t *a, int n) noexcept {
  for (int i = 0; i < n; i++) put_be<int16_t>(out + 2 * static_cast<size_t>(i), a[i]);
  return out + 2 * static_cast<size_t>(n);
}

}  // namespace

const RecordType *find_record_type(const unsigned char id[2]) noexcept {
  for (const auto &t : kRecordTypes)
    if (static_cast<unsigned char>(t.id[0]) == id[0] && static_cast<unsigned char>(t.id[1]) == id[1]) return &t;
  return nullptr;
}

// The header must hold type.header_size bytes. The counts come back unchecked and are not put in
// the store; comment types leave the store untouched.
Counts decode_header(int verbose, const RecordType &type, const unsigned char *header, qzsys_vrtaih &store) {
  switch (type.version) {
    case Version::V1: return decode_old(verbose, kV1Layout, header, store);
    case Version::V2: return decode_old(verbose, kV2Layout, header, store);
    case Version::V3: return decode_old(verbose, kV3Layout, header, store);
    case Version::V4: return decode_current(header, 2, store);
    case Version::V5: return decode_current(header, 4, store);
    case Version::Comment:
    case Version::OldComment: break;
  }
  return {};
}

// Swaps in place by the store's counts, so these must be set first, and a second call would undo
// the first. The beam flags are single bytes and need no swap.
void body_to_host(qzsys_vrtaih &s) noexcept {
  swap16(s.bath, s.beams_bath);
  swap16(s.bath_acrosstrack, s.beams_bath);
  swap16(s.bath_alongtrack, s.beams_bath);
  swap16(s.amp, s.beams_amp);
  swap16(s.ss, s.pixels_ss);
  swap16(s.ss_acrosstrack, s.pixels_ss);
  swap16(s.ss_alongtrack, s.pixels_ss);
}

// Makes depths relative to the transducer by subtracting sonardepth, then picks a new scale. Run
// it once, after the body is in host order: a second run would subtract sonardepth again.
void rebase_old_depths(qzsys_vrtaih &s) noexcept {
  const float old_scale = s.depth_scale;
  double dmax = 0.0;
  for (int i = 0; i < s.beams_bath; i++) dmax = std::max(dmax, static_cast<float>(s.bath[i] * old_scale) - s.sonardepth);
  double scale = 1.0;
  // Whole millimetres, rounded up past dmax / 30, which keeps the deepest count below 30,000: 95 m
  // gives int(4.17) = 4 mm and 23,750 counts. If no beam lies below the transducer, the scale
  // stays 1 mm.
  if (s.beams_bath > 0 && dmax > 0.0) scale = std::max(1, static_cast<int>(dmax / 30.0 + 1.0)) * 0.001;
  for (int i = 0; i < s.beams_bath; i++)
    s.bath[i] = qz::vrtaih::count16((static_cast<float>(s.bath[i] * old_scale) - s.sonardepth) / scale);
  s.depth_scale = static_cast<float>(scale);
}

void decode_comment(const unsigned char *text, qzsys_vrtaih &s) noexcept {
  std::memset(s.comment, 0, sizeof(s.comment));
  std::memcpy(s.comment, text, kCommentTextSize);
}

// Zero means the store has no valid record: another kind, or a negative count.
size_t encoded_size(const qzsys_vrtaih &s) noexcept {
  if (s.kind == QZ_DATA_COMMENT) return kIdSize + kCommentTextSize;
  if (s.kind != QZ_DATA_DATA || s.beams_bath < 0 || s.beams_amp < 0 || s.pixels_ss < 0) return 0;
  // encode repeats this test; the two must agree, or the header written would not match the size
  // reported here.
  const bool v5 = s.beams_bath > kV4CountMax || s.beams_amp > kV4CountMax || s.pixels_ss > kV4CountMax;
  return (v5 ? kV5HeaderSize : kV4HeaderSize) + static_cast<size_t>(body_size(s.beams_bath, s.beams_amp, s.pixels_ss));
}

// The buffer must hold encoded_size(s) bytes, and each array with a positive count must exist; the
// driver checks both beforehand.
size_t encode(const qzsys_vrtaih &s, unsigned char *out) noexcept {
  if (s.kind == QZ_DATA_COMMENT) {
    out[0] = 'c';
    out[1] = 'c';
    std::memcpy(out + kIdSize, s.comment, kCommentTextSize);
    return kIdSize + kCommentTextSize;
  }
  const size_t total = encoded_size(s);
  if (total == 0) return 0;
  const bool v5 = s.beams_bath > kV4CountMax || s.beams_amp > kV4CountMax || s.pixels_ss > kV4CountMax;
  encode_current(s, v5, out);
  unsigned char *p = out + (v5 ? kV5HeaderSize : kV4HeaderSize);
  // With no beams the flag array may be null, which memcpy does not allow even for zero bytes.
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
