// Framing of the labelled ELAC records (formats 91, 92 and 93) and the
// codecs of the records they share: comment, position, parameter and sound
// velocity. The codecs are templates over the store type, so the BottomChart
// and MkII stores share one layout per record.
//
// A record is the byte 0x02, an id byte, and a fixed big-endian body whose
// length the id gives; every body ends with the trailer 03 00 00, which the
// readers do not look at.
#ifndef SONARCORE_FORMATS_ELAC_ELAC_RECORDS_HPP
#define SONARCORE_FORMATS_ELAC_ELAC_RECORDS_HPP

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"

namespace qz::elac {

constexpr unsigned char kLabelStart = 0x02;

// Record ids (second label byte).
enum RecordId : uint8_t {
  kComment = 0x50,
  kPosition = 0x51,
  kParameter = 0x52,
  kSoundVelocity = 0x53,
  kBath56 = 0x54,
  kBath40 = 0x55,
  kBath32 = 0x56,
  kMk2Bath = 0x58,
  kXBath56 = 0x60,
  kXBath40 = 0x61,
  kXBath32 = 0x62,
};

constexpr size_t kTrailerSize = 3;
constexpr size_t kCommentBody = 203;
constexpr size_t kCommentText = 200;
constexpr size_t kPositionBody = 39;
constexpr size_t kParameterBody = 59;       // format 91, with the heave offset
constexpr size_t kShortParameterBody = 57;  // formats 92 and 93
constexpr size_t kSvpBody = 2019;
constexpr int kSvpPairs = 500;
constexpr size_t kDateSize = 8;

// One row of a format's record table.
struct RecordType {
  uint8_t id;
  int kind;
  size_t body;   // bytes after the label, trailer included; 0 when variable
  int profiles;  // bathymetry only
};

inline const RecordType *find_record(std::span<const RecordType> table, uint8_t id) noexcept {
  for (const auto &r : table)
    if (r.id == id) return &r;
  return nullptr;
}

inline const RecordType *find_writer(std::span<const RecordType> table, int kind, int profiles) noexcept {
  for (const auto &r : table)
    if (r.kind == kind && (kind != QZ_DATA_DATA || r.profiles == profiles)) return &r;
  return nullptr;
}

// Read-ahead of the input stream, kept in the driver's work area block:
// records are small, and taking them from large reads saves a system call
// per few records. The bytes a record consumed are what the descriptor
// counts, not the stream's offset.
struct InputBuffer {
  static constexpr size_t kSize = 64 * 1024;
  size_t pos;
  size_t len;
  unsigned char data[kSize];
};

// Reads the next label. Returns the row, or null with error 4 (end of data
// inside a label) or -9 (a label not in the table; the one or two bytes read
// stay consumed, as nothing resynchronises).
const RecordType *read_label(qz_io_descriptor &d, InputBuffer &in, std::span<const RecordType> table, int *error);

// Reads n bytes of a body (all that is left when the data ends first, and
// then false).
bool read_body(qz_io_descriptor &d, InputBuffer &in, unsigned char *buffer, size_t n);

// Writes the label and a body built in one buffer; error 5 when short.
int write_record(qz_io_descriptor &d, uint8_t id, const unsigned char *body, size_t n, int *error);

inline void put_trailer(unsigned char *p) noexcept {
  p[0] = 0x03;
  p[1] = 0x00;
  p[2] = 0x00;
}

// The 8-byte date block: day, month, year, hour, minute, second,
// hundredths, thousandths, each a signed byte.
inline void decode_date(const unsigned char *p, int &year, int &month, int &day, int &hour, int &minute, int &sec,
                        int &hundredth, int &thousandth) noexcept {
  day = static_cast<int8_t>(p[0]);
  month = static_cast<int8_t>(p[1]);
  year = static_cast<int8_t>(p[2]);
  hour = static_cast<int8_t>(p[3]);
  minute = static_cast<int8_t>(p[4]);
  sec = static_cast<int8_t>(p[5]);
  hundredth = static_cast<int8_t>(p[6]);
  thousandth = static_cast<int8_t>(p[7]);
}

inline void encode_date(unsigned char *p, int year, int month, int day, int hour, int minute, int sec, int hundredth,
                        int thousandth) noexcept {
  const int v[8] = {day, month, year, hour, minute, sec, hundredth, thousandth};
  for (int i = 0; i < 8; i++) p[i] = static_cast<unsigned char>(v[i] & 0xff);
}

inline int16_t be16(const unsigned char *p) noexcept {
  return qz::get_be<int16_t>(p);
}
inline uint16_t ube16(const unsigned char *p) noexcept {
  return qz::get_be<uint16_t>(p);
}
inline int32_t be32(const unsigned char *p) noexcept {
  return qz::get_be<int32_t>(p);
}
inline void put16(unsigned char *p, int v) noexcept {
  qz::put_be<uint16_t>(p, static_cast<uint16_t>(v & 0xffff));
}
inline void put32(unsigned char *p, int v) noexcept {
  qz::put_be<int32_t>(p, v);
}

// Comment: 200 bytes of text, NUL-padded. At most 199 characters are kept.
template <typename Rec>
void decode_comment(const unsigned char *b, Rec &r) noexcept {
  std::memset(r.comment, 0, sizeof(r.comment));
  size_t n = 0;
  while (n < kCommentText - 1 && b[n] != 0) n++;
  std::memcpy(r.comment, b, n);
}

template <typename Rec>
void encode_comment(const Rec &r, unsigned char *b) noexcept {
  std::memset(b, 0, kCommentText);
  size_t n = 0;
  while (n < kCommentText && n < sizeof(r.comment) && r.comment[n] != 0) n++;
  std::memcpy(b, r.comment, n);
  put_trailer(b + kCommentText);
}

// A position record of the summer of 1996, whose longitude was logged with
// its sign reversed.
template <typename Rec>
bool summer_1996(const Rec &r) noexcept {
  return r.pos_year == 96 && r.pos_month >= 6 && r.pos_month <= 8;
}

// Position, body 39 bytes:
//   0  8 date   8 i32 latitude   12 i32 longitude (9e-8 degree)
//  16 i32 utm_northing  20 i32 utm_easting  24 i32 utm_zone_lon
//  28 utm_zone  29 hemisphere  30 ellipsoid  31 pos_spare (one byte each)
//  32 u16 semi_major_axis  34 u16 other_quality  36 trailer
template <typename Rec>
void decode_position(const unsigned char *b, Rec &r) noexcept {
  decode_date(b, r.pos_year, r.pos_month, r.pos_day, r.pos_hour, r.pos_minute, r.pos_sec, r.pos_hundredth_sec,
              r.pos_thousandth_sec);
  r.pos_latitude = be32(b + 8);
  r.pos_longitude = be32(b + 12);
  r.utm_northing = be32(b + 16);
  r.utm_easting = be32(b + 20);
  r.utm_zone_lon = be32(b + 24);
  r.utm_zone = static_cast<char>(b[28]);
  r.hemisphere = static_cast<char>(b[29]);
  r.ellipsoid = static_cast<char>(b[30]);
  r.pos_spare = static_cast<char>(b[31]);
  r.semi_major_axis = ube16(b + 32);
  r.other_quality = ube16(b + 34);
  // Summer 1996 files were logged with the longitude's sign reversed. The
  // least int, which has no negative, stays itself.
  if (summer_1996(r)) r.pos_longitude = static_cast<int32_t>(0u - static_cast<uint32_t>(r.pos_longitude));
}

template <typename Rec>
void encode_position(const Rec &r, unsigned char *b) noexcept {
  encode_date(b, r.pos_year, r.pos_month, r.pos_day, r.pos_hour, r.pos_minute, r.pos_sec, r.pos_hundredth_sec,
              r.pos_thousandth_sec);
  put32(b + 8, r.pos_latitude);
  // Reversed again as such a file holds it, or each reading would turn it over.
  put32(b + 12, summer_1996(r) ? static_cast<int32_t>(0u - static_cast<uint32_t>(r.pos_longitude)) : r.pos_longitude);
  put32(b + 16, r.utm_northing);
  put32(b + 20, r.utm_easting);
  put32(b + 24, r.utm_zone_lon);
  b[28] = static_cast<unsigned char>(r.utm_zone);
  b[29] = static_cast<unsigned char>(r.hemisphere);
  b[30] = static_cast<unsigned char>(r.ellipsoid);
  b[31] = static_cast<unsigned char>(r.pos_spare);
  put16(b + 32, r.semi_major_axis);
  put16(b + 34, r.other_quality);
  put_trailer(b + 36);
}

// Parameter: the date, then signed 16-bit fields from offset 8 in the order
// of the list below; format 91 has heave_offset at 48 (59 bytes), formats 92
// and 93 do not (57 bytes).
template <bool kWithHeave, typename Rec, typename F>
void parameter_fields(Rec &r, F f) {
  f(r.roll_offset);
  f(r.pitch_offset);
  f(r.heading_offset);
  f(r.time_delay);
  f(r.transducer_port_height);
  f(r.transducer_starboard_height);
  f(r.transducer_port_depth);
  f(r.transducer_starboard_depth);
  f(r.transducer_port_x);
  f(r.transducer_starboard_x);
  f(r.transducer_port_y);
  f(r.transducer_starboard_y);
  f(r.transducer_port_error);
  f(r.transducer_starboard_error);
  f(r.antenna_height);
  f(r.antenna_x);
  f(r.antenna_y);
  f(r.vru_height);
  f(r.vru_x);
  f(r.vru_y);
  if constexpr (kWithHeave) f(r.heave_offset);
  f(r.line_number);
  f(r.start_or_stop);
  f(r.transducer_serial_number);
}

template <bool kWithHeave, typename Rec>
void decode_parameter(const unsigned char *b, Rec &r) noexcept {
  decode_date(b, r.par_year, r.par_month, r.par_day, r.par_hour, r.par_minute, r.par_sec, r.par_hundredth_sec,
              r.par_thousandth_sec);
  const unsigned char *p = b + kDateSize;
  parameter_fields<kWithHeave>(r, [&](auto &field) {
    field = be16(p);
    p += 2;
  });
}

template <bool kWithHeave, typename Rec>
void encode_parameter(const Rec &r, unsigned char *b) noexcept {
  encode_date(b, r.par_year, r.par_month, r.par_day, r.par_hour, r.par_minute, r.par_sec, r.par_hundredth_sec,
              r.par_thousandth_sec);
  unsigned char *p = b + kDateSize;
  parameter_fields<kWithHeave>(const_cast<Rec &>(r), [&](auto &field) {
    put16(p, field);
    p += 2;
  });
  put_trailer(p);
}

// Sound velocity, body 2019 bytes: date, i32 latitude at 8, i32 longitude at
// 12, then 500 pairs of i16 depth (0.1 m) and i16 speed (0.1 m/s) from 16.
// The file has no count: the profile ends at the last positive speed.
template <typename Rec>
void decode_svp(const unsigned char *b, Rec &r) noexcept {
  decode_date(b, r.svp_year, r.svp_month, r.svp_day, r.svp_hour, r.svp_minute, r.svp_sec, r.svp_hundredth_sec,
              r.svp_thousandth_sec);
  r.svp_latitude = be32(b + 8);
  r.svp_longitude = be32(b + 12);
  int n = 0;
  for (int i = 0; i < kSvpPairs; i++) {
    r.svp_depth[i] = be16(b + 16 + 4 * i);
    r.svp_vel[i] = be16(b + 18 + 4 * i);
    if (r.svp_vel[i] > 0) n = i + 1;
  }
  r.svp_num = n;
}

template <typename Rec>
void encode_svp(const Rec &r, unsigned char *b) noexcept {
  encode_date(b, r.svp_year, r.svp_month, r.svp_day, r.svp_hour, r.svp_minute, r.svp_sec, r.svp_hundredth_sec,
              r.svp_thousandth_sec);
  put32(b + 8, r.svp_latitude);
  put32(b + 12, r.svp_longitude);
  const int n = r.svp_num < 0 ? 0 : (r.svp_num > kSvpPairs ? kSvpPairs : r.svp_num);
  std::memset(b + 16, 0, 4 * kSvpPairs);
  for (int i = 0; i < n; i++) {
    put16(b + 16 + 4 * i, r.svp_depth[i]);
    put16(b + 18 + 4 * i, r.svp_vel[i]);
  }
  put_trailer(b + 16 + 4 * kSvpPairs);
}

}  // namespace qz::elac

#endif
