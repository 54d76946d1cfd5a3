// Internal: record layouts of the wide-swath lidar formats 232 and 233, and
// the pieces both drivers share (file header, comment, the record buffer and
// the driver state kept in the descriptor). Little-endian throughout.
//
// File header, 923 bytes (837 at sub-version 2):
//   0  u16 0x3D47   2 u16 magic (0x3D08 raw, 0x3D09 processed)
//   4  u16 file version   6 u16 sub-version   8 f32 x 2 angles
//   16 u16 pulses per scan   18 i8 soundings per pulse   19 u16 x 2 scans per head
//   23 calibration of head A, then of head B: 450 bytes each (407 at sub-version 2)
// Raw scan, 49 + pulses x (20 + soundings x 6, or 7 from sub-version 2):
//   0 u16 id   2 14-byte time   16 u8 gain   17 f32 x 7   45 i32 pulse count
//   49 per pulse: f32 x 5, then f32 ranges, i16 amplitudes (, u8 extra bytes)
// Processed scan: u16 id, u32 length of the rest, 100 fixed bytes (time, gain,
//   extra byte, f32 x 7, i32, f64 x 4, f32 x 4, u16 x 2 valid counts), then
//   66-byte pulse records and 22- (23-) byte sounding records.
// Comment: u16 0x3D43, u16 length, text without NUL.
#ifndef SONARCORE_FORMATS_LIDAR_WISSL_CODEC_HPP
#define SONARCORE_FORMATS_LIDAR_WISSL_CODEC_HPP

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "sonarcore/formats/lidar/lidar_io.hpp"
#include "sonarcore/formats/lidar/qzsys_3ddwissl.h"
#include "sonarcore/qz_io.h"

namespace qz::wissl {

using Store = qzsys_3ddwissl;
using Pulse = qzsys_3ddwissl_pulse;
using Sounding = qzsys_3ddwissl_sounding;

constexpr size_t kPreambleBytes = 23;
constexpr size_t kCalibrationV1Bytes = 450;
constexpr size_t kCalibrationV2Bytes = 407;
constexpr size_t kSub3Bytes = 43;
constexpr size_t kHeaderBytes = kPreambleBytes + 2 * kCalibrationV1Bytes;  // 923
constexpr size_t kHeaderV2Bytes = kPreambleBytes + 2 * kCalibrationV2Bytes;  // 837
constexpr size_t kRawScanFixedBytes = 49;
constexpr size_t kRawPulseFixedBytes = 20;
constexpr size_t kProcessedFixedBytes = 100;  // after the id and the length
constexpr size_t kProcessedPulseBytes = 66;
constexpr size_t kCommentBufferBytes = 4 + QZSYS_3DDWISSL_COMMENT_MAX + 1;
static_assert(kHeaderBytes == 923 && kHeaderV2Bytes == 837);

// Driver state in the descriptor's save_int block.
constexpr int kHeaderState = 0;  // 0 none, 1 read or written, -1 placeholder written
constexpr int kIndexBuilt = 1;
constexpr int kIndexRefused = -1;  // kIndexBuilt: the file cannot be read by position
constexpr int kIndexAlloc = 2;    // room of the index table
constexpr int kCursor = 3;        // entries before it are all read
constexpr int kWriterBroken = 4;  // a failed growth or header write: no more records
constexpr int kReadInPlace = 5;   // records are read with pread, the position kept below
// Driver state in the descriptor's save_value block.
constexpr int kReadPosition = 0;  // where the stream would stand when reading in place
constexpr int kWindowStart = 1;   // reading in place: the file offset of the record buffer's first byte
constexpr int kWindowBytes = 2;   // and the bytes of the file it holds from there (0: none)

// Layouts name every field, so one layout serves decoding, encoding and
// printing. A visitor takes (name, value).
template <typename V>
struct Unnamed {
  V v;
  template <typename T>
  void operator()(const char *, T &&x) {
    v(x);
  }
};
using NamedDecode = Unnamed<qz::lidar::Decode>;
using NamedEncode = Unnamed<qz::lidar::Encode>;

#define QZ_WISSL_F(field) f(#field, c.field)

template <typename F, typename C>
void calibration_limits(F &&f, C &c) {
  QZ_WISSL_F(cfg_path), QZ_WISSL_F(laser_head_no), QZ_WISSL_F(process_for_air);
  QZ_WISSL_F(temperature_compensation), QZ_WISSL_F(emergency_shutdown);
  QZ_WISSL_F(ocb_temperature_limit_c), QZ_WISSL_F(ocb_humidity_limit), QZ_WISSL_F(pb_temperature_limit_1_c);
  QZ_WISSL_F(pb_temperature_limit_2_c), QZ_WISSL_F(pb_humidity_limit), QZ_WISSL_F(dig_temperature_limit_c);
}

template <typename F, typename C>
void calibration_primary(F &&f, C &c) {
  QZ_WISSL_F(az_ao_deg_to_volt), QZ_WISSL_F(az_ai_neg_v_to_deg), QZ_WISSL_F(az_ai_pos_v_to_deg);
  QZ_WISSL_F(t1_air), QZ_WISSL_F(ff_air);
  QZ_WISSL_F(t1_water_g4000), QZ_WISSL_F(ff_water_g4000), QZ_WISSL_F(t1_water_g3000), QZ_WISSL_F(ff_water_g3000);
  QZ_WISSL_F(t1_water_g2000), QZ_WISSL_F(ff_water_g2000), QZ_WISSL_F(t1_water_g1000), QZ_WISSL_F(ff_water_g1000);
  QZ_WISSL_F(t1_water_g400), QZ_WISSL_F(ff_water_g400), QZ_WISSL_F(t1_water_g300), QZ_WISSL_F(ff_water_g300);
}

template <typename F, typename C>
void calibration_v1_layout(F &&f, C &c) {
  calibration_limits(f, c);
  QZ_WISSL_F(l_d_cable_set), QZ_WISSL_F(ocb_comm_port), QZ_WISSL_F(ocb_comm_cfg);
  calibration_primary(f, c);
  QZ_WISSL_F(t1_water_secondary_g4000), QZ_WISSL_F(ff_water_secondary_g4000);
  QZ_WISSL_F(t1_water_secondary_g3000), QZ_WISSL_F(ff_water_secondary_g3000);
  QZ_WISSL_F(t1_water_secondary_g2000), QZ_WISSL_F(ff_water_secondary_g2000);
  QZ_WISSL_F(t1_water_secondary_g1000), QZ_WISSL_F(ff_water_secondary_g1000);
  QZ_WISSL_F(t1_water_secondary_g400), QZ_WISSL_F(ff_water_secondary_g400);
  QZ_WISSL_F(t1_water_secondary_g300), QZ_WISSL_F(ff_water_secondary_g300);
  QZ_WISSL_F(temp_comp_poly2), QZ_WISSL_F(temp_comp_poly1), QZ_WISSL_F(temp_comp_poly);
  QZ_WISSL_F(laser_start_time_sec), QZ_WISSL_F(scanner_shift_cts), QZ_WISSL_F(factory_scanner_lrg_deg);
  QZ_WISSL_F(factory_scanner_med_deg), QZ_WISSL_F(factory_scanner_sml_deg), QZ_WISSL_F(el_angle_fixed_deg);
  QZ_WISSL_F(spare_bytes), QZ_WISSL_F(spare_int);
}

template <typename F, typename C>
void calibration_v2_layout(F &&f, C &c, bool sub3) {
  calibration_limits(f, c);
  QZ_WISSL_F(ocb_comm_port), QZ_WISSL_F(ocb_comm_cfg);
  calibration_primary(f, c);
  QZ_WISSL_F(temp_comp_poly2), QZ_WISSL_F(temp_comp_poly1), QZ_WISSL_F(temp_comp_poly);
  QZ_WISSL_F(laser_start_time_sec), QZ_WISSL_F(scanner_shift_cts), QZ_WISSL_F(factory_scanner_lrg_deg);
  QZ_WISSL_F(factory_scanner_med_deg), QZ_WISSL_F(factory_scanner_sml_deg), QZ_WISSL_F(spare_float);
  QZ_WISSL_F(el_angle_fixed_deg);
  QZ_WISSL_F(zda_to_pps_max_msec), QZ_WISSL_F(zda_udp_port), QZ_WISSL_F(show_time_sync_errors);
  QZ_WISSL_F(min_time_diff_update_msec), QZ_WISSL_F(ctd_tcp_port), QZ_WISSL_F(trigger_level_volt);
  QZ_WISSL_F(mf_t0_position), QZ_WISSL_F(mf_start_proc), QZ_WISSL_F(dig_ref_pos_t0_cnts), QZ_WISSL_F(dummy);
  QZ_WISSL_F(t0_min_height_raw_cts);
  QZ_WISSL_F(scanner_neg_polynom_0), QZ_WISSL_F(scanner_neg_polynom_1), QZ_WISSL_F(scanner_neg_polynom_2);
  QZ_WISSL_F(scanner_neg_polynom_3), QZ_WISSL_F(scanner_neg_polynom_4), QZ_WISSL_F(scanner_neg_polynom_5);
  QZ_WISSL_F(scanner_pos_polynom_0), QZ_WISSL_F(scanner_pos_polynom_1), QZ_WISSL_F(scanner_pos_polynom_2);
  QZ_WISSL_F(scanner_pos_polynom_3), QZ_WISSL_F(scanner_pos_polynom_4), QZ_WISSL_F(scanner_pos_polynom_5);
  if (!sub3) return;
  QZ_WISSL_F(sub3_short), QZ_WISSL_F(sub3_float), QZ_WISSL_F(sub3_int), QZ_WISSL_F(sub3_text1);
  QZ_WISSL_F(sub3_text2), QZ_WISSL_F(sub3_byte);
}

template <typename F, typename C>
void preamble_layout(F &&f, C &c, int8_t &soundings) {
  QZ_WISSL_F(header_record_id), QZ_WISSL_F(magic_number), QZ_WISSL_F(file_version), QZ_WISSL_F(sub_version);
  QZ_WISSL_F(cross_track_angle_start), QZ_WISSL_F(cross_track_angle_end), QZ_WISSL_F(pulses_per_scan);
  f("soundings_per_pulse", soundings);
  QZ_WISSL_F(heada_scans_per_file), QZ_WISSL_F(headb_scans_per_file);
}

template <typename F, typename C>
void scan_time_layout(F &&f, C &c) {
  QZ_WISSL_F(year), QZ_WISSL_F(month), QZ_WISSL_F(day), QZ_WISSL_F(days_since_jan_1), QZ_WISSL_F(hour);
  QZ_WISSL_F(minutes), QZ_WISSL_F(seconds), QZ_WISSL_F(nanoseconds);
}

template <typename F, typename C>
void scan_sensors_layout(F &&f, C &c) {
  QZ_WISSL_F(digitizer_temperature), QZ_WISSL_F(ctd_temperature), QZ_WISSL_F(ctd_salinity);
  QZ_WISSL_F(ctd_pressure), QZ_WISSL_F(index), QZ_WISSL_F(range_start), QZ_WISSL_F(range_end);
  QZ_WISSL_F(pulse_count);
}

// Raw scan after its id (47 bytes).
template <typename F, typename C>
void raw_scan_layout(F &&f, C &c) {
  scan_time_layout(f, c);
  QZ_WISSL_F(gain);
  scan_sensors_layout(f, c);
}

// Processed scan after its id and length (100 bytes).
template <typename F, typename C>
void processed_scan_layout(F &&f, C &c) {
  scan_time_layout(f, c);
  QZ_WISSL_F(gain), QZ_WISSL_F(scan_extra_byte);
  scan_sensors_layout(f, c);
  QZ_WISSL_F(time_d), QZ_WISSL_F(navlon), QZ_WISSL_F(navlat), QZ_WISSL_F(sonardepth);
  QZ_WISSL_F(speed), QZ_WISSL_F(heading), QZ_WISSL_F(roll), QZ_WISSL_F(pitch);
  QZ_WISSL_F(validpulse_count), QZ_WISSL_F(validsounding_count);
}

template <typename F, typename C>
void pulse_angles_layout(F &&f, C &c) {
  QZ_WISSL_F(angle_az), QZ_WISSL_F(angle_el), QZ_WISSL_F(offset_az), QZ_WISSL_F(offset_el), QZ_WISSL_F(time_offset);
}

// Processed pulse record after its pulse number (64 bytes).
template <typename F, typename C>
void processed_pulse_layout(F &&f, C &c) {
  pulse_angles_layout(f, c);
  QZ_WISSL_F(time_d), QZ_WISSL_F(acrosstrack_offset), QZ_WISSL_F(alongtrack_offset), QZ_WISSL_F(sensordepth_offset);
  QZ_WISSL_F(heading_offset), QZ_WISSL_F(roll_offset), QZ_WISSL_F(pitch_offset);
}

// Processed sounding record after its pulse and sounding numbers; the extra
// byte only where the file version has it.
template <typename F, typename C>
void processed_sounding_layout(F &&f, C &c, bool extra) {
  QZ_WISSL_F(range), QZ_WISSL_F(amplitude);
  if (extra) QZ_WISSL_F(extra_byte);
  QZ_WISSL_F(beamflag), QZ_WISSL_F(acrosstrack), QZ_WISSL_F(alongtrack), QZ_WISSL_F(depth);
}

#undef QZ_WISSL_F

static_assert(sizeof(uint16_t) + 5 * sizeof(float) + 4 * sizeof(double) + 3 * sizeof(float) == kProcessedPulseBytes);

// Bytes per sounding of a raw pulse and of a processed sounding record: the
// extra byte is there from sub-version 2 (or any other file version).
inline bool has_extra_byte(const Store &s) {
  return !(s.file_version == 1 && s.sub_version == 1);
}
inline size_t raw_sounding_bytes(const Store &s) {
  return has_extra_byte(s) ? 7 : 6;
}
inline size_t processed_sounding_bytes(const Store &s) {
  return has_extra_byte(s) ? 23 : 22;
}
inline size_t raw_scan_bytes(const Store &s) {
  return kRawScanFixedBytes + size_t{s.pulses_per_scan} * (kRawPulseFixedBytes + s.soundings_per_pulse * raw_sounding_bytes(s));
}
inline size_t processed_scan_bytes(const Store &s) {
  return kProcessedFixedBytes +
         size_t{s.pulses_per_scan} * (kProcessedPulseBytes + s.soundings_per_pulse * processed_sounding_bytes(s));
}

// Soundings and pulses the arrays hold, whatever the counts say.
inline int soundings(const Store &s) {
  return s.soundings_per_pulse < QZSYS_3DDWISSL_SOUNDINGS_MAX ? s.soundings_per_pulse : QZSYS_3DDWISSL_SOUNDINGS_MAX;
}
inline int pulses(const Store &s) {
  return s.pulses_per_scan < s.num_pulses_alloc ? s.pulses_per_scan : (s.num_pulses_alloc > 0 ? s.num_pulses_alloc : 0);
}

// Calls f with `nsound`, a count of soundings() (0 to the most a pulse
// holds), as a std::integral_constant: loops over a pulse's soundings then
// unroll, their values held in registers.
template <typename F>
void with_soundings(int nsound, F &&f) {
  [&]<int... counts>(std::integer_sequence<int, counts...>) {
    ((nsound == counts ? f(std::integral_constant<int, counts>{}) : void()), ...);
  }(std::make_integer_sequence<int, QZSYS_3DDWISSL_SOUNDINGS_MAX + 1>{});
}

// Reads by position go through a window of the file this large in the
// record buffer, each read taking the records that lie within it together.
constexpr int64_t kReadWindow = int64_t{256} << 10;

// The record buffer (the descriptor's work area), grown to at least n bytes.
int grow_buffer(int verbose, qz_io_descriptor &d, size_t n, int *error);
unsigned char *buffer(qz_io_descriptor &d);

// The pulse array, grown to n pulses (new pulses zeroed).
int grow_pulses(int verbose, Store &s, int n, int *error);

// Refuses a count of soundings per pulse that a pulse cannot hold (error 3,
// with a message).
bool soundings_fit(const Store &s, int *error);

// Decodes a header's preamble and, at file version 1, its calibration sets;
// sets the scan sizes and the head offsets and grows the buffer and the pulse
// array. `bytes` holds the preamble and the rest of the header.
int decode_header(int verbose, qz_io_descriptor &d, Store &s, const unsigned char *bytes, int *error);

// Size of the header after the preamble, as the preamble says.
size_t header_rest_bytes(const Store &s);

// Writes the 923-byte header at the start of the file with `magic`, then
// moves to the end; the store's sub-version 2 is written as 3.
int write_header(int verbose, qz_io_descriptor &d, Store &s, uint16_t magic, int *error);

// Writes a comment, after a placeholder header (the format's own magic) when
// no header has been written.
int write_comment(int verbose, qz_io_descriptor &d, Store &s, uint16_t magic, int *error);

// Reads a comment's length and text (at most 1943 bytes kept, the rest left
// unread); `taken` receives the text bytes consumed.
int read_comment(int verbose, qz_io_descriptor &d, Store &s, size_t *taken, int *error);

// The head mounting offsets every decoded file header sets.
void set_head_offsets(Store &s);

// Writes one record of either format with the format's `magic`: the header
// when it is due (and `header_known`), then the comment or, through
// `write_scan`, the scan.
using ScanWriter = int (*)(int verbose, qz_io_descriptor &d, Store &s, int *error);
int write_record(int verbose, qz_io_descriptor &d, Store &s, uint16_t magic, bool header_known, ScanWriter write_scan,
                 int *error);

// What both drivers do after a read: soundings computed where the file holds
// none, the store printed at verbose 2, the outcome kept in the descriptor.
void settle_read(int verbose, void *sonarcore_ptr, void *store_ptr, int status, const int *error);

// The descriptor's record position: where the stream stands.
void set_record_offset(qz_io_descriptor &d);

// Stream position for record_offset-style bookkeeping.
int64_t tell(const qz_io_descriptor &d);
bool seek(qz_io_descriptor &d, int64_t offset, int whence);

}  // namespace qz::wissl

#endif
