// Builds JSF messages byte by byte for tests, from the published offsets and
// independently of the library's codec, so decoded values can be checked
// against the numbers written.
//
//   qz::test::jsf::Trace t{.ping = 7, .subsystem = 20, .channel = 0, .samples = 1000};
//   auto bytes = qz::test::jsf::sonar_message(t);
#ifndef SONARCORE_FORMATS_JSTAR_TESTS_SUPPORT_JSF_TEST_BYTES_HPP
#define SONARCORE_FORMATS_JSTAR_TESTS_SUPPORT_JSF_TEST_BYTES_HPP

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::jsf {

using ByteVec = std::vector<unsigned char>;

// The 16-byte message header.
inline ByteVec header(uint16_t type, uint32_t size, uint8_t subsystem = 0, uint8_t channel = 0, uint8_t version = 0,
                      uint8_t session = 0, uint8_t command = 0, uint8_t sequence = 0, uint16_t reserved = 0) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.u16(0x1601).u8(version).u8(session).u16(type).u8(command).u8(subsystem).u8(channel).u8(sequence).u16(reserved);
  b.u32(size);
  return b.data();
}

inline ByteVec message(uint16_t type, const ByteVec &body, uint8_t subsystem = 0, uint8_t channel = 0) {
  ByteVec m = header(type, static_cast<uint32_t>(body.size()), subsystem, channel);
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

inline void append(ByteVec &to, const ByteVec &from) {
  to.insert(to.end(), from.begin(), from.end());
}

// A sonar-data trace (message 80) with the fields the tests look at; every
// other byte of the 240-byte header is 0. Sample i is sample_base + i
// (twice as many values when data_format is 1).
struct Trace {
  int32_t ping = 1;
  uint8_t subsystem = 20;
  uint8_t channel = 0;
  uint16_t samples = 0;
  int16_t data_format = 0;
  int16_t weighting_factor = 0;
  int32_t start_depth = 0;
  int32_t coord_x = 0;
  int32_t coord_y = 0;
  int16_t coord_units = 0;
  uint32_t sample_interval = 20000;
  uint16_t start_freq = 0;
  int32_t sonar_depth = 0;
  int32_t sonar_altitude = 0;
  int16_t year = 2024, day = 100, hour = 12, minute = 30, second = 15;
  uint32_t ms_today = (12 * 3600 + 30 * 60 + 15) * 1000 + 250;
  int16_t heading = 0, pitch = 0, roll = 0;
  uint16_t sample_base = 100;
  uint32_t size_field = 0xffffffff;  // the header's size; default: the true body size
};

inline ByteVec trace_header_bytes(const Trace &t) {
  ByteVec h(240, 0);
  auto put = [&h](std::size_t at, auto v) { qz::put_le(h.data() + at, v); };
  put(4, t.start_depth);
  put(8, t.ping);
  put(34, t.data_format);
  put(80, t.coord_x);
  put(84, t.coord_y);
  put(88, t.coord_units);
  put(114, t.samples);
  put(116, t.sample_interval);
  put(126, t.start_freq);
  put(136, t.sonar_depth);
  put(144, t.sonar_altitude);
  put(156, t.year);
  put(158, t.day);
  put(160, t.hour);
  put(162, t.minute);
  put(164, t.second);
  put(168, t.weighting_factor);
  put(172, t.heading);
  put(174, t.pitch);
  put(176, t.roll);
  put(200, t.ms_today);
  return h;
}

inline ByteVec sample_bytes(const Trace &t) {
  const std::size_t n = static_cast<std::size_t>(t.samples) * (t.data_format == 1 ? 2 : 1);
  ByteVec s(2 * n);
  for (std::size_t i = 0; i < n; ++i) qz::put_le<uint16_t>(s.data() + 2 * i, static_cast<uint16_t>(t.sample_base + i));
  return s;
}

inline ByteVec sonar_message(const Trace &t) {
  ByteVec body = trace_header_bytes(t);
  append(body, sample_bytes(t));
  const uint32_t size = t.size_field == 0xffffffff ? static_cast<uint32_t>(body.size()) : t.size_field;
  ByteVec m = header(80, size, t.subsystem, t.channel);
  append(m, body);
  return m;
}

// NMEA string message: seconds, milliseconds, source, 3 reserve bytes, text.
inline ByteVec nmea_message(int32_t seconds, int32_t ms, const std::string &sentence) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.i32(seconds).i32(ms).i8(1).i8(0).i8(0).i8(0).raw(sentence.data(), sentence.size());
  return message(2002, b.data());
}

// A comment as the library's writer makes it (header version 10).
inline ByteVec comment_message(const std::string &text, bool with_nul = true) {
  ByteVec body(text.begin(), text.end());
  if (with_nul) body.push_back(0);
  ByteVec m = header(17229, static_cast<uint32_t>(body.size()), 0, 0, 10);
  append(m, body);
  return m;
}

inline ByteVec sysinfo_message(int32_t system_type, const std::string &text) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  b.i32(system_type).i32(0).i32(7).i32(0).i32(4242).raw(text.data(), text.size());
  return message(182, b.data());
}

}  // namespace qz::test::jsf

#endif
