// JSF messages: the 16-byte header and the bodies of every message type the
// Jstar store holds, decoded into and encoded from its records. All values
// are little-endian. Each layout is written once (jsf_codec.cpp) and serves
// both directions, so reader and writer cannot disagree.
//
//   qz::jsf::decode_header(bytes, h);
//   if (h.type == qz::jsf::kSonarData) qz::jsf::decode_trace_header(body, channel);
//   std::size_t n = qz::jsf::encode_trace_header(channel, out);  // 240 bytes
#ifndef SONARCORE_FORMATS_JSTAR_JSF_CODEC_HPP
#define SONARCORE_FORMATS_JSTAR_JSF_CODEC_HPP

#include <cstddef>
#include <cstdio>
#include <cstdint>

#include "sonarcore/formats/jsf/qzsys_jstar.h"

namespace qz::jsf {

// Message types.
inline constexpr uint16_t kSonarData = 80;
inline constexpr uint16_t kOldSidescan = 82;
inline constexpr uint16_t kSystemInfo = 182;
inline constexpr uint16_t kFileTimestamp = 426;
inline constexpr uint16_t kNmea = 2002;
inline constexpr uint16_t kPitchRoll = 2020;
inline constexpr uint16_t kPressure = 2060;
inline constexpr uint16_t kDvl = 2080;
inline constexpr uint16_t kComment = 17229;

// Subsystems and channels.
inline constexpr uint8_t kSubbottom = 0;
inline constexpr uint8_t kSidescanLow = 20;
inline constexpr uint8_t kSidescanHigh = 21;
inline constexpr uint8_t kPortChannel = 0;

inline constexpr uint16_t kStartMarker = 0x1601;  // bytes 0x01 0x16 in the file
inline constexpr uint8_t kWriterVersion = 10;     // version of the comments the writer makes

// Sizes in bytes.
inline constexpr std::size_t kHeaderSize = 16;
inline constexpr std::size_t kTraceHeaderSize = 240;
inline constexpr std::size_t kOldTraceHeaderSize = 80;
inline constexpr std::size_t kSystemInfoFixed = 20;
inline constexpr std::size_t kNmeaFixed = 12;
inline constexpr std::size_t kTimestampSize = 8;
inline constexpr std::size_t kPitchRollSize = 44;
inline constexpr std::size_t kPressureSize = 72;
inline constexpr std::size_t kDvlSize = 72;
// Bodies of comments, NMEA strings, pitch and roll, pressure and DVL
// messages must be below this (the size of the store's text buffers).
inline constexpr std::size_t kBoundedBodyLimit = QZSYS_JSTAR_TEXT_LENGTH;
// The reader's work buffer, and so the longest system-information or
// timestamp body it takes.
inline constexpr std::size_t kWorkBufferSize = 16384;

// True for the types whose body must be below kBoundedBodyLimit.
constexpr bool is_bounded_type(uint16_t type) {
  return type == kComment || type == kNmea || type == kPitchRoll || type == kPressure || type == kDvl;
}

// True when a 16-byte window starts a message.
inline bool is_header_start(const unsigned char *p) {
  return p[0] == 0x01 && p[1] == 0x16;
}

void decode_header(const unsigned char *in, qzsys_jstar_header &h);
void encode_header(const qzsys_jstar_header &h, unsigned char *out);

// Bytes of samples that follow a trace header: 4 per sample for dataFormat
// 1, else 2. The message's `size` does not count.
constexpr std::size_t sample_bytes(uint16_t samples, int16_t data_format) {
  return static_cast<std::size_t>(samples) * (data_format == 1 ? 4u : 2u);
}
inline std::size_t sample_bytes(const qzsys_jstar_channel &c) {
  return sample_bytes(c.samples, c.dataFormat);
}

// The 240-byte trace header of message 80 (every field, carried ones too).
void decode_trace_header(const unsigned char *in, qzsys_jstar_channel &c);
void encode_trace_header(const qzsys_jstar_channel &c, unsigned char *out);

// The 80-byte trace header of message 82, turned into the fields of a
// message 80 (fields it does not carry get their fixed values or 0). The
// header's type becomes 80.
void decode_old_trace_header(const unsigned char *in, qzsys_jstar_channel &c);

// Bodies. A decode returns false, and changes nothing, when `size` does not
// fit the layout or the store; the caller then refuses the message.
bool decode_system_info(const unsigned char *body, std::size_t size, qzsys_jstar_sysinfo &r);
bool decode_timestamp(const unsigned char *body, std::size_t size, qzsys_jstar_timestamp &r);
bool decode_nmea(const unsigned char *body, std::size_t size, qzsys_jstar_nmea &r);
bool decode_pitch_roll(const unsigned char *body, std::size_t size, qzsys_jstar_rollpitch &r);
bool decode_pressure(const unsigned char *body, std::size_t size, qzsys_jstar_pressure &r);
bool decode_dvl(const unsigned char *body, std::size_t size, qzsys_jstar_dvl &r);
bool decode_comment(const unsigned char *body, std::size_t size, qzsys_jstar_comment &r);

// Fixed parts of the bodies; each returns the bytes written (the text of
// system information, NMEA strings and comments follows from the record).
std::size_t encode_system_info_fixed(const qzsys_jstar_sysinfo &r, unsigned char *out);  // 20
std::size_t encode_timestamp(const qzsys_jstar_timestamp &r, unsigned char *out);        // 8
std::size_t encode_nmea_fixed(const qzsys_jstar_nmea &r, unsigned char *out);            // 12
std::size_t encode_pitch_roll(const qzsys_jstar_rollpitch &r, unsigned char *out);       // 44
std::size_t encode_pressure(const qzsys_jstar_pressure &r, unsigned char *out);          // 72
std::size_t encode_dvl(const qzsys_jstar_dvl &r, unsigned char *out);                    // 72

// Prints the record that the store's kind selects, field by field (the
// trace at verbose 5 and above).
void print_record(const qzsys_jstar &s, std::FILE *out);

}  // namespace qz::jsf

#endif
