// Byte layout of the header of the current format-71 survey records ("V4"
// and "V5"): big-endian fields in this order, the four counts 16 bits wide
// in V4 and 32 bits in V5. The codec, bedmatch's header helpers and the tests
// take their offsets from this one table. Header-only and free of library
// types, so code outside the library may include it.
#ifndef SONARCORE_FORMATS_GENERIC_QZ71_LAYOUT_HPP
#define SONARCORE_FORMATS_GENERIC_QZ71_LAYOUT_HPP

#include <cstddef>
#include <cstdint>

namespace qz::fmt71 {

enum class HeaderField : uint8_t {
  id,
  time_d,
  longitude,
  latitude,
  sonardepth,
  altitude,
  heading,
  speed,
  roll,
  pitch,
  heave,
  beam_xwidth,
  beam_lwidth,
  beams_bath,
  beams_amp,
  pixels_ss,
  sensorhead,
  depth_scale,
  distance_scale,
  ss_scalepower,
  ss_type,
  imagery_type,
  topo_type,
};

enum class FieldType : uint8_t { chars2, f64, f32, count, i8, u8 };

struct HeaderFieldSpec {
  HeaderField field;
  FieldType type;
  const char *name;
};

inline constexpr HeaderFieldSpec kHeaderFields[] = {
    {HeaderField::id, FieldType::chars2, "id"},
    {HeaderField::time_d, FieldType::f64, "time_d"},
    {HeaderField::longitude, FieldType::f64, "longitude"},
    {HeaderField::latitude, FieldType::f64, "latitude"},
    {HeaderField::sonardepth, FieldType::f64, "sonardepth"},
    {HeaderField::altitude, FieldType::f64, "altitude"},
    {HeaderField::heading, FieldType::f32, "heading"},
    {HeaderField::speed, FieldType::f32, "speed"},
    {HeaderField::roll, FieldType::f32, "roll"},
    {HeaderField::pitch, FieldType::f32, "pitch"},
    {HeaderField::heave, FieldType::f32, "heave"},
    {HeaderField::beam_xwidth, FieldType::f32, "beam_xwidth"},
    {HeaderField::beam_lwidth, FieldType::f32, "beam_lwidth"},
    {HeaderField::beams_bath, FieldType::count, "beams_bath"},
    {HeaderField::beams_amp, FieldType::count, "beams_amp"},
    {HeaderField::pixels_ss, FieldType::count, "pixels_ss"},
    {HeaderField::sensorhead, FieldType::count, "sensorhead"},
    {HeaderField::depth_scale, FieldType::f32, "depth_scale"},
    {HeaderField::distance_scale, FieldType::f32, "distance_scale"},
    {HeaderField::ss_scalepower, FieldType::i8, "ss_scalepower"},
    {HeaderField::ss_type, FieldType::u8, "ss_type"},
    {HeaderField::imagery_type, FieldType::u8, "imagery_type"},
    {HeaderField::topo_type, FieldType::u8, "topo_type"},
};

// Width of the four counts.
inline constexpr size_t kV4CountWidth = 2;
inline constexpr size_t kV5CountWidth = 4;

[[nodiscard]] constexpr size_t field_width(FieldType type, size_t count_width) noexcept {
  switch (type) {
    case FieldType::chars2:
      return 2;
    case FieldType::f64:
      return 8;
    case FieldType::f32:
      return 4;
    case FieldType::count:
      return count_width;
    case FieldType::i8:
    case FieldType::u8:
      return 1;
  }
  return 0;
}

// Offset of a field from the start of the record (the id included).
[[nodiscard]] constexpr size_t field_offset(HeaderField field, size_t count_width) noexcept {
  size_t at = 0;
  for (const auto &f : kHeaderFields) {
    if (f.field == field) return at;
    at += field_width(f.type, count_width);
  }
  return at;
}

[[nodiscard]] constexpr size_t header_size(size_t count_width) noexcept {
  size_t at = 0;
  for (const auto &f : kHeaderFields) at += field_width(f.type, count_width);
  return at;
}

[[nodiscard]] constexpr bool fields_in_order() noexcept {
  size_t i = 0;
  for (const auto &f : kHeaderFields)
    if (static_cast<size_t>(f.field) != i++) return false;
  return true;
}

static_assert(fields_in_order());
static_assert(sizeof(kHeaderFields) / sizeof(kHeaderFields[0]) == static_cast<size_t>(HeaderField::topo_type) + 1);
static_assert(header_size(kV4CountWidth) == 90 && header_size(kV5CountWidth) == 98);

}  // namespace qz::fmt71

#endif
