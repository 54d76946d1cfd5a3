// Framing of the SIO swath-bathy labelled records (formats 16, 32, 33): the
// 36-byte big-endian header, its labels and sensor codes, the search that
// slides the header window through the stream, and the skip of a rejected
// record by its two sizes.
//
//   offset  width  field
//    0      int16  year          16  int16  heading (0.1 degree)
//    2      int16  day           18  int16  course
//    4      int16  min           20  int16  speed
//    6      int16  sec (0.01 s)  22  int16  speed_ps
//    8      int32  lat (1e-7 deg)24  int16  quality
//   12      int32  lon (1e-7 deg)26  int16  sensor_size
//                                28  int16  data_size
//                                30  2 ch   speed_ref
//                                32  2 ch   sensor_type
//                                34  2 ch   data_type (label)
#ifndef SONARCORE_FORMATS_SEABEAM_SB_LABELLED_HPP
#define SONARCORE_FORMATS_SEABEAM_SB_LABELLED_HPP

#include <cstdint>
#include <cstring>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_framescan.hpp"
#include "sonarcore/qz_io.h"

namespace qz::siolabel {

inline constexpr int kHeaderSize = 36;

struct Header {
  int16_t year = 0, day = 0, min = 0, sec = 0;
  int32_t lat = 0, lon = 0;
  int16_t heading = 0, course = 0, speed = 0, speed_ps = 0, quality = 0;
  int16_t sensor_size = 0, data_size = 0;
  char speed_ref[2] = {0, 0};
  char sensor_type[2] = {0, 0};
  char data_type[2] = {0, 0};
};

// Sensor codes and record labels.
inline constexpr char kSensorSeaBeam[3] = "SB";
inline constexpr char kSensorSb2000Bath[3] = "S2";
inline constexpr char kSensorSb2000Side[3] = "SS";
inline constexpr char kLabelSurvey[3] = "SR";
inline constexpr char kLabelSidescan[3] = "SC";
inline constexpr char kLabelProfile[3] = "SP";
inline constexpr char kLabelComment[3] = "TR";

inline bool is_code(const char c[2], const char code[3]) {
  return c[0] == code[0] && c[1] == code[1];
}

// True when the two bytes are one of the seven record labels.
bool is_label(const unsigned char *two);

// Inline: a reader that wants a few fields pays for those alone.
inline void decode_header(const unsigned char *b, Header &h) {
  h.year = qz::get_be<int16_t>(b + 0);
  h.day = qz::get_be<int16_t>(b + 2);
  h.min = qz::get_be<int16_t>(b + 4);
  h.sec = qz::get_be<int16_t>(b + 6);
  h.lat = qz::get_be<int32_t>(b + 8);
  h.lon = qz::get_be<int32_t>(b + 12);
  h.heading = qz::get_be<int16_t>(b + 16);
  h.course = qz::get_be<int16_t>(b + 18);
  h.speed = qz::get_be<int16_t>(b + 20);
  h.speed_ps = qz::get_be<int16_t>(b + 22);
  h.quality = qz::get_be<int16_t>(b + 24);
  h.sensor_size = qz::get_be<int16_t>(b + 26);
  h.data_size = qz::get_be<int16_t>(b + 28);
  std::memcpy(h.speed_ref, b + 30, 2);
  std::memcpy(h.sensor_type, b + 32, 2);
  std::memcpy(h.data_type, b + 34, 2);
}

void encode_header(const Header &h, unsigned char *bytes);

// Largest sensor and data blocks a format takes when it searches (a negative
// size is then no header either); 0 for no limit (format 16).
struct Limits {
  int sensor_size = 0;
  int data_size = 0;
};

struct Found {
  bool found = false;     // false: the stream ended before a header
  long long skipped = 0;  // bytes dropped before the header
};

// Reads the next header into `bytes` from d.qzfp, sliding one byte at a time
// past anything that is not one. Sets d.file_record_pos to the header's
// first byte and counts every byte read in d.file_bytes_read.
Found find_header(qz_io_descriptor &d, unsigned char bytes[kHeaderSize], const Limits &limits);

// The offset in the file of the header found last, whole where its count
// (d.file_record_pos) has wrapped past 2 GB. Right once a short read has
// emptied the read window, as it does where a record is cut short.
long record_offset(const qz_io_descriptor &d);

// Reads and drops `n` bytes (nothing when n <= 0); false on a short read.
bool skip(qz_io_descriptor &d, int n);

// Reads `n` bytes into `to`; false on a short read. Counts them.
bool read_block(qz_io_descriptor &d, void *to, int n);

// Reads `n` (> 0) bytes and gives them where they lie, valid until the next
// read from the descriptor; null on a short read. Counts them.
const unsigned char *take(qz_io_descriptor &d, int n);

}  // namespace qz::siolabel

#endif
