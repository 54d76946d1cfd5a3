// The HSX line table and the number scanning shared by the format 201
// reader and writer.
#include "sonarcore/formats/hysweep/qzr_hysweep1_lines.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sonarcore/io/qz_textscan.hpp"

namespace qz::hsx {

namespace {

using S = qzsys_hysweep;
using D = qzsys_hysweep_device;
using O = qzsys_hysweep_offset;

// The conversion of a writer's piece, read while the table is built.
constexpr qz::text::Conversion conversion_of(const char *w) {
  // Everything here is constexpr, so kLines is complete at compile time and format_values uses
  // ready conversions instead of parsing a format string for each value it writes.
  return qz::text::parse_conversion(w);
}
constexpr qz::text::Conversion kInt = conversion_of("%d");
constexpr qz::text::Conversion kHex = conversion_of("%x");

// Field makers: i integer, x hexadecimal, f decimal with the writer's piece.
constexpr Field i(int S::*m) {
  // The overload is picked by the struct the member belongs to, and it sets just that one pointer;
  // the others stay null. assign and values_of rely on this to find where a value lives. A double
  // member does not fit any i overload, so a mismatch of rule and type fails to compile.
  return {.rule = Rule::Int, .write = "%d", .conversion = kInt, .si = m};
}
constexpr Field i(int D::*m) {
  return {.rule = Rule::Int, .write = "%d", .conversion = kInt, .di = m};
}
constexpr Field i(int O::*m) {
  return {.rule = Rule::Int, .write = "%d", .conversion = kInt, .oi = m};
}
constexpr Field x(int S::*m) {
  return {.rule = Rule::Hex, .write = "%x", .conversion = kHex, .si = m};
}
constexpr Field x(int D::*m) {
  return {.rule = Rule::Hex, .write = "%x", .conversion = kHex, .di = m};
}
constexpr Field f(double S::*m, const char *w) {
  return {.rule = Rule::Dec, .write = w, .conversion = conversion_of(w), .sd = m};
}
constexpr Field f(double D::*m, const char *w) {
  return {.rule = Rule::Dec, .write = w, .conversion = conversion_of(w), .dd = m};
}
constexpr Field f(double O::*m, const char *w) {
  return {.rule = Rule::Dec, .write = w, .conversion = conversion_of(w), .od = m};
}
// A field read and dropped; the writer prints `w` as it stands.
constexpr Field dropped(Rule r, const char *w) {
  // No member pointer is set, so assign passes the value over. The conversion stays empty because
  // format_values copies the text of a field without a target and never uses its conversion.
  return {.rule = r, .write = w, .conversion = {}};
}

constexpr const char *k3 = "%.3f";
constexpr const char *k2 = "%.2f";
constexpr const char *k1 = "%.1f";

// clang-format off
constexpr Line kLines[] = {
    {"HSX", Target::Store, false, 1, 1, {i(&S::HSX_record)}},
    {"HSP", Target::Store, false, 12, 12,
     {f(&S::HSP_minimum_depth, k2), f(&S::HSP_maximum_depth, k2), f(&S::HSP_port_offset_limit, k2),
      f(&S::HSP_stbd_offset_limit, k2), f(&S::HSP_port_angle_limit, "%g"), f(&S::HSP_stbd_angle_limit, "%g"),
      i(&S::HSP_high_beam_quality), i(&S::HSP_low_beam_quality), f(&S::HSP_sonar_range, k2),
      f(&S::HSP_towfish_layback, k2), i(&S::HSP_units), i(&S::HSP_sonar_id)}},
    {"DV2", Target::Device, true, 4, 4,
     {i(&D::DEV_device_number), x(&D::DV2_device_capability), i(&D::DV2_towfish), i(&D::DV2_enabled)}},
    {"OF2", Target::Offset, true, 9, 9,
     {i(&O::OF2_device_number), i(&O::OF2_offset_type), f(&O::OF2_offset_starboard, k2),
      f(&O::OF2_offset_forward, k2), f(&O::OF2_offset_vertical, k2), f(&O::OF2_offset_yaw, k2),
      f(&O::OF2_offset_roll, k2), f(&O::OF2_offset_pitch, k2), f(&O::OF2_offset_time, k2)}},
    {"MBI", Target::Device, true, 8, 8,
     {i(&D::DEV_device_number), x(&D::MBI_sonar_type), x(&D::MBI_sonar_flags), x(&D::MBI_beam_data_available),
      i(&D::MBI_num_beams_1), i(&D::MBI_num_beams_2), f(&D::MBI_first_beam_angle, k3),
      f(&D::MBI_angle_increment, k3)}},
    {"SSI", Target::Device, true, 4, 4,
     {i(&D::DEV_device_number), x(&D::SSI_sonar_flags), i(&D::SSI_port_num_samples),
      i(&D::SSI_starboard_num_samples)}},
    {"HVF", Target::Store, false, 8, 8,
     {dropped(Rule::Int, "99"), f(&S::HVF_time_after_midnight, k3), f(&S::HVF_minimum_depth, k1),
      f(&S::HVF_maximum_depth, k1), f(&S::HVF_port_offset_limit, k1), f(&S::HVF_starboard_offset_limit, k1),
      f(&S::HVF_minimum_angle_limit, k1), f(&S::HVF_maximum_angle_limit, k1)}},
    {"FIX", Target::Store, false, 3, 3,
     {i(&S::FIX_device_number), f(&S::FIX_time_after_midnight, k3), i(&S::FIX_event_number)}},
    {"POS", Target::Store, true, 4, 4,
     {i(&S::POS_device_number), f(&S::POS_time, k3), f(&S::POS_x, k2), f(&S::POS_y, k2)}},
    {"GPS", Target::Store, true, 7, 7,
     {i(&S::GPS_device_number), f(&S::GPS_time, k3), f(&S::GPS_cog, k2), f(&S::GPS_sog, k2), f(&S::GPS_hdop, k2),
      i(&S::GPS_mode), i(&S::GPS_nsats)}},
    {"GYR", Target::Store, true, 3, 3, {i(&S::GYR_device_number), f(&S::GYR_time, k3), f(&S::GYR_heading, k2)}},
    {"HCP", Target::Store, true, 5, 5,
     {i(&S::HCP_device_number), f(&S::HCP_time, k3), f(&S::HCP_heave, k2), f(&S::HCP_roll, k2),
      f(&S::HCP_pitch, k2)}},
    {"DFT", Target::Store, true, 3, 3, {i(&S::DFT_device_number), f(&S::DFT_time, k3), f(&S::DFT_draft, k2)}},
    {"EC1", Target::Store, true, 3, 3, {i(&S::EC1_device_number), f(&S::EC1_time, k3), f(&S::EC1_rawdepth, k2)}},
    {"TID", Target::Store, true, 3, 3, {i(&S::TID_device_number), f(&S::TID_time, k3), f(&S::TID_tide, k2)}},
    {"PSA", Target::Store, true, 5, 5,
     {i(&S::PSA_device_number), f(&S::PSA_time, k3), i(&S::PSA_ping_number), f(&S::PSA_a0, k2),
      f(&S::PSA_a1, k2)}},
    {"RMB", Target::Store, true, 8, 8,
     {i(&S::RMB_device_number), f(&S::RMB_time, k3), x(&S::RMB_sonar_type), x(&S::RMB_sonar_flags),
      x(&S::RMB_beam_data_available), i(&S::RMB_num_beams), f(&S::RMB_sound_velocity, k2),
      i(&S::RMB_ping_number)}},
    // 10, 12 or 13 fields; the driver checks the count.
    {"RSS", Target::Store, true, 10, 13,
     {i(&S::RSS_device_number), f(&S::RSS_time, k3), x(&S::RSS_sonar_flags), i(&S::RSS_port_num_samples),
      i(&S::RSS_starboard_num_samples), f(&S::RSS_sound_velocity, k2), i(&S::RSS_ping_number),
      f(&S::RSS_altitude, k2), f(&S::RSS_sample_rate, "%f"), i(&S::RSS_minimum_amplitude),
      i(&S::RSS_maximum_amplitude), i(&S::RSS_bit_shift), i(&S::RSS_frequency)}},
    {"MSS", Target::Store, true, 6, 6,
     {i(&S::MSS_device_number), f(&S::MSS_time, k3), f(&S::MSS_sound_velocity, k2), i(&S::MSS_num_pixels),
      f(&S::MSS_pixel_size, k3), i(&S::MSS_ping_number)}},
    // Followed by SNR_num_settings settings, which the driver reads.
    {"SNR", Target::Store, true, 5, 5,
     {i(&S::SNR_device_number), f(&S::SNR_time, k3), i(&S::SNR_ping_number), i(&S::SNR_sonar_id),
      i(&S::SNR_num_settings)}},
};
// clang-format on

constexpr std::string_view kIgnored[] = {"EOL", "LBP", "LIN", "LNN", "PTS", "SVC"};

using qz::text::is_space;

const char *skip_space(const char *p) {
  while (is_space(*p)) p++;
  return p;
}

// The end of the token at p (the next white space or the end).
const char *token_end(const char *p) {
  while (*p != '\0' && !is_space(*p)) p++;
  // When p is already at white space or at the end, the result is p itself, which gives the
  // scanners an empty range.
  return p;
}

}  // namespace

// The whole code must match, including case. The result points into the static table, so callers
// neither free it nor need to copy it; null means that the table has no such line, which is also
// the answer for the ignored codes.
const Line *find_line(std::string_view code) {
  for (const Line &line : kLines)
    if (line.code == code) return &line;
  return nullptr;
}

bool is_ignored(std::string_view code) {
  for (std::string_view c : kIgnored)
    if (c == code) return true;
  return false;
}

// Like the C library's scanners: leading white space skipped, a sign
// allowed, as many characters as form a number taken; a value out of range
// does not convert.
bool scan_int(const char *&p, int &value) {
  // Work on a copy, so that a failed scan leaves the caller's p where it was, before the white
  // space.
  const char *q = skip_space(p);
  const char *r = qz::text::number(q, token_end(q), value);
  if (r == nullptr) return false;
  // This is the end of the number, which may lie inside the token: for "12.7" an integer scan can
  // stop at ".7". parse_fields skips such a rest itself; other callers have to deal with it.
  p = r;
  return true;
}

bool scan_hex(const char *&p, int &value) {
  const char *q = skip_space(p);
  const char *r = qz::text::hex(q, token_end(q), value);
  if (r == nullptr) return false;
  p = r;
  return true;
}

// The type of value selects the overload of number, so the double here is what makes fractions
// acceptable, in contrast to scan_int.
bool scan_dec(const char *&p, double &value) {
  const char *q = skip_space(p);
  const char *r = qz::text::number(q, token_end(q), value);
  if (r == nullptr) return false;
  p = r;
  return true;
}

int parse_fields(const Line &line, const char *text, Values &out, bool *surplus) {
  const char *p = text;
  int n = 0;
  // For a POS line with "0 12.5 abc 4", fields 0 and 1 convert, "abc" ends the loop and the result
  // is 2. Just the values below the returned count may be used.
  for (; n < line.nfields; n++) {
    const Field &f = line.fields[n];
    // The rule chooses the union member as well as the scanner: d for Dec, i for Int and Hex.
    // assign reads the member that fits the target's type, so the two must agree in the table.
    const bool ok = f.rule == Rule::Dec   ? scan_dec(p, out.v[n].d)
                    : f.rule == Rule::Hex ? scan_hex(p, out.v[n].i)
                                          : scan_int(p, out.v[n].i);
    if (!ok) break;
    // What a scanner left of a token (a fraction after an integer) is not
    // a field of its own.
    p = token_end(p);
  }
  // After a failed field p still stands before the offending token, so surplus is true for bad
  // text as well as for extra fields. Trailing white space alone does not count.
  if (surplus != nullptr) *surplus = *skip_space(p) != '\0';
  return n;
}

// For device and offset lines value 0 is used as an index whatever count says, so it must have
// been converted as well as range checked before the call.
void assign(const Line &line, const Values &v, int count, qzsys_hysweep &s) {
  qzsys_hysweep_device *device = nullptr;
  qzsys_hysweep_offset *offset = nullptr;
  if (line.target != Target::Store) {
    device = &s.devices[v.v[0].i];
    // Taking the slot advances num_offsets, so every call for an offset line fills a new entry;
    // calling twice for one line would store it twice.
    if (line.target == Target::Offset) offset = &device->offsets[device->num_offsets++];
  }
  // Fields from count on keep what the store held. An RSS line with 10 values leaves minimum
  // amplitude, maximum amplitude, bit shift and frequency partly untouched: just the first of
  // these is set.
  for (int k = 0; k < count && k < line.nfields; k++) {
    const Field &f = line.fields[k];
    if (f.si != nullptr) s.*f.si = v.v[k].i;
    if (f.sd != nullptr) s.*f.sd = v.v[k].d;
    // device and offset are not tested here. The table must therefore use device members only in
    // Device or Offset lines, and offset members only in Offset lines.
    if (f.di != nullptr) device->*f.di = v.v[k].i;
    if (f.dd != nullptr) device->*f.dd = v.v[k].d;
    if (f.oi != nullptr) offset->*f.oi = v.v[k].i;
    if (f.od != nullptr) offset->*f.od = v.v[k].d;
  }
}

Values values_of(const Line &line, const qzsys_hysweep &s, const qzsys_hysweep_device *device,
                 const qzsys_hysweep_offset *offset) {
  Values v{};
  // All fields are collected, not just those that were read, so an RSS line read with 10 values is
  // written with 13.
  for (int k = 0; k < line.nfields; k++) {
    const Field &f = line.fields[k];
    if (f.si != nullptr) v.v[k].i = s.*f.si;
    if (f.sd != nullptr) v.v[k].d = s.*f.sd;
    // Unlike in assign, the pointers may be null, since both default to null for store lines; a
    // field without its struct keeps its initial value.
    if (f.di != nullptr && device != nullptr) v.v[k].i = device->*f.di;
    if (f.dd != nullptr && device != nullptr) v.v[k].d = device->*f.dd;
    if (f.oi != nullptr && offset != nullptr) v.v[k].i = offset->*f.oi;
    if (f.od != nullptr && offset != nullptr) v.v[k].d = offset->*f.od;
  }
  return v;
}

// With values 2, 45.5, 100 and 200.25 a POS line becomes "POS 2 45.500 100.00 200.25" and the line
// end. Each field brings its own leading space, so an open line ends directly after its last value
// and whatever follows must supply a separator.
size_t format_values(const Line &line, const Values &v, char *out, bool open) {
  // A value too long for the line is cut, as snprintf cuts it.
  qz::text::Printer text(out, kLineMax);
  text.text(line.code.data(), line.code.size());
  for (int k = 0; k < line.nfields; k++) {
    const Field &f = line.fields[k];
    text.text(" ", 1);
    // A field without a target has no usable conversion or value, so its text is copied instead;
    // this is how an HVF line gets its constant 99.
    const bool has_target =
        f.si != nullptr || f.sd != nullptr || f.di != nullptr || f.dd != nullptr || f.oi != nullptr || f.od != nullptr;
    if (!has_target)
      text.text(f.write, std::strlen(f.write));
    else if (f.rule == Rule::Dec)
      text.value(f.conversion, v.v[k].d);
    else
      text.value(f.conversion, v.v[k].i);
  }
  if (!open) text.text("\r\n", 2);
  text.finish();
  return text.length();
}

}  // namespace qz::hsx
