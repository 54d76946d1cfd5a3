// Writes XTF files of the Benthos sidescan byte by byte from the published
// offsets, independently of the library's container code, for tests and the
// read benchmark. Needs no test framework.
//
//   qz::test::benthos::FileSpec spec;                 // two sonar channels
//   auto bytes = qz::test::benthos::file_header(spec);
//   append(bytes, sidescan_packet(Ping{}, {port, stbd}));
#ifndef SONARCORE_FORMATS_TOWED_TESTS_SUPPORT_XTF_BENTHOS_FILE_HPP
#define SONARCORE_FORMATS_TOWED_TESTS_SUPPORT_XTF_BENTHOS_FILE_HPP

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "sonarcore/io/qz_bytes.hpp"

namespace qz::test::benthos {

using ByteVec = std::vector<unsigned char>;

// Little-endian byte builder.
class Out {
 public:
  // T alone decides how many bytes are written, so the named wrappers below fix the width through
  // their parameter types: put of a bare literal such as 0 would write a four-byte int.
  template <typename T>
  Out &put(T v) {
    const std::size_t at = b_.size();
    b_.resize(at + sizeof(T));
    // The address is taken from data() after the resize, because growing the vector may move its
    // storage; the index `at` stays valid through that, a pointer would not.
    qz::put_le<T>(b_.data() + at, v);
    return *this;
  }
  Out &u8(uint8_t v) { return put(v); }
  Out &u16(uint16_t v) { return put(v); }
  Out &u32(uint32_t v) { return put(v); }
  Out &i32(int32_t v) { return put(v); }
  Out &f32(float v) { return put(v); }
  Out &f64(double v) { return put(v); }
  Out &zeros(std::size_t n) {
    b_.resize(b_.size() + n, 0);
    return *this;
  }
  // Writes a field of exactly `width` bytes: the resize zeroes it, then the text is laid over its
  // start. "SIS1624" in 16 bytes leaves 9 zeros; a text as long as the field or longer is cut to
  // it and has no terminator.
  Out &text(const char *s, std::size_t width) {
    const std::size_t at = b_.size();
    b_.resize(at + width, 0);
    std::memcpy(b_.data() + at, s, std::min(width, std::strlen(s)));
    return *this;
  }
  Out &raw(const ByteVec &v) {
    b_.insert(b_.end(), v.begin(), v.end());
    return *this;
  }
  std::size_t size() const { return b_.size(); }
  const ByteVec &data() const { return b_; }

 private:
  ByteVec b_;
};

inline void append(ByteVec &to, const ByteVec &from) {
  to.insert(to.end(), from.begin(), from.end());
}

// One channel descriptor of the file header. The width given here is what the header announces;
// the bytes really written follow Channel::bytes_per_sample, so a test has to keep the two in
// step.
struct ChannelInfo {
  uint8_t type = 0;  // 3: the sensor offsets of the store
  uint16_t bytes_per_sample = 2;
  float offset_x = 0.0f, offset_y = 0.0f, offset_z = 0.0f;
};

struct FileSpec {
  uint16_t nav_units = 3;  // 0: projected metres
  uint16_t sonar_channels = 2;
  uint16_t bathy_channels = 0;
  int32_t nav_latency = 0;
  float nav_offset[4] = {0, 0, 0, 0};        // y, x, z, yaw
  float mru_offset[6] = {0, 0, 0, 0, 0, 0};  // y, x, z, yaw, pitch, roll
  ChannelInfo chan[6] = {};
};

// The 1024-byte file header.
inline ByteVec file_header(const FileSpec &f) {
  Out b;
  // This row takes 164 bytes and the next two 40 and 12; with four navigation and six MRU floats
  // (40 bytes) the descriptors start at byte 256. A field added or resized here moves every later
  // one.
  b.u8(123).u8(1).text("REC", 8).text("1.0", 8).text("SIS1624", 16).u16(0).text("note", 64).text("file", 64);
  b.u16(f.nav_units).u16(f.sonar_channels).u16(f.bathy_channels).zeros(12).text("", 12).text("", 10);
  b.i32(f.nav_latency).f32(0).f32(0);
  for (float v : f.nav_offset) b.f32(v);
  for (float v : f.mru_offset) b.f32(v);
  // All six descriptors are written, however many channels are announced, since the header has a
  // fixed size. Each is 128 bytes: 28 up to the end of the name, 20 zeros, 12 of offsets and 68
  // zeros.
  for (const ChannelInfo &c : f.chan) {
    b.u8(c.type).u8(0).u16(0).u16(0).u16(c.bytes_per_sample).i32(0).text("ch", 16);
    b.zeros(20).f32(c.offset_x).f32(c.offset_y).f32(c.offset_z).zeros(12).zeros(56);
  }
  return b.data();  // 256 + 6 * 128 bytes
}

// The 14 bytes that open each packet, with the length last. `length` and `chans` are written as
// given and not checked against what follows, which is how tests build packets that misstate
// themselves.
inline Out packet_header(uint8_t type, uint32_t length, uint16_t chans) {
  Out b;
  b.u8(0xCE).u8(0xFA).u8(type).u8(0).u16(chans).u16(0).u16(0).u32(length);
  return b;
}

struct Attitude {
  float pitch = 0, roll = 0, heave = 0, yaw = 0, heading = 0;
  uint32_t timetag = 0;  // ms
};

// The fields fill exactly 64 bytes (14 of header, 16 zeros, 24 of values, 10 zeros). A larger
// length pads with zeros up to it; a smaller one changes the length field only, not the bytes
// written.
inline ByteVec attitude_packet(const Attitude &a, uint32_t length = 64) {
  Out b = packet_header(3, length, 0);
  b.zeros(16).f32(a.pitch).f32(a.roll).f32(a.heave).f32(a.yaw).u32(a.timetag).f32(a.heading).zeros(10);
  while (b.size() < length) b.u8(0);
  return b.data();
}

// Field values of one ping. For a projected file sensor_x and sensor_y hold easting and northing,
// otherwise longitude and latitude in degrees.
struct Ping {
  uint16_t year = 2015;
  uint8_t month = 3, day = 4, hour = 5, minute = 6, second = 7, hsec = 25;
  float sound_velocity = 750.0f, pressure = 0.0f, computed_sv = 0.0f;
  uint8_t fix_hour = 0, fix_minute = 0, fix_second = 0;
  float sensor_speed = 0.0f;
  double sensor_y = 0.0, sensor_x = 0.0;
  float sensor_depth = 0.0f, altitude = 0.0f;
  float pitch = 0, roll = 0, heading = 0, heave = 0;
  int32_t att_timetag = 0;
  uint16_t chans_to_follow = 0;  // 0: the number of channel blocks written
};

struct Channel {
  uint16_t number = 0;
  float slant_range = 0.0f, ground_range = 0.0f, time_delay = 0.0f, time_duration = 0.0f;
  uint16_t frequency = 0, initial_gain = 0, gain = 0;
  uint32_t num_samples = 0;  // 0: samples.size()
  uint16_t bytes_per_sample = 2;
  std::vector<uint16_t> samples;  // written at bytes_per_sample
};

// The 256-byte ping header.
inline Out ping_header(uint32_t length, const Ping &p, uint16_t chans) {
  Out b = packet_header(0, length, chans);
  b.u16(p.year).u8(p.month).u8(p.day).u8(p.hour).u8(p.minute).u8(p.second).u8(p.hsec);
  b.u16(0).u16(0).u16(0).i32(0).f32(p.sound_velocity).zeros(32).f32(p.pressure).f32(p.computed_sv);
  b.zeros(44).f32(0).f32(0).f64(0).f64(0).u16(0).u16(0);                                // 76..148
  b.u8(p.fix_hour).u8(p.fix_minute).u8(p.fix_second).u8(0).f32(p.sensor_speed).f32(0);  // 148..160
  b.f64(p.sensor_y).f64(p.sensor_x).zeros(16);                                          // 160..192
  b.f32(p.sensor_depth).f32(p.altitude).f32(0).f32(p.pitch).f32(p.roll).f32(p.heading).f32(p.heave).f32(0);
  b.i32(p.att_timetag).f32(0).zeros(24);  // 224..256
  return b;
}

// A 64-byte channel header followed by the samples. A nonzero num_samples replaces the announced
// count without adding data, so a block can claim more samples than it carries.
inline ByteVec channel_block(const Channel &c) {
  Out b;
  const uint32_t n = c.num_samples != 0 ? c.num_samples : static_cast<uint32_t>(c.samples.size());
  b.u16(c.number).u16(0).f32(c.slant_range).f32(c.ground_range).f32(c.time_delay).f32(c.time_duration).f32(0);
  b.u16(0).u16(c.frequency).u16(c.initial_gain).u16(c.gain).u16(0).i32(0).u16(0).u8(0).u8(0);  // 24..42
  b.u32(n).zeros(18);
  for (uint16_t s : c.samples) {
    // One-byte samples keep only the low byte, so 300 is written as 44. Every other width writes
    // 16-bit words; a four-byte channel must therefore supply two words per sample.
    if (c.bytes_per_sample == 1)
      b.u8(static_cast<uint8_t>(s));
    else
      b.u16(s);
  }
  return b.data();
}

// A sidescan packet; `length` 0 writes the true length.
inline ByteVec sidescan_packet(const Ping &p, const std::vector<Channel> &chans, uint32_t length = 0) {
  // The blocks are built before the header because the length field needs their size: two channels
  // of 100 two-byte samples give 256 + 2 * (64 + 200) = 784.
  ByteVec body;
  for (const Channel &c : chans) append(body, channel_block(c));
  const auto n = static_cast<uint16_t>(p.chans_to_follow != 0 ? p.chans_to_follow : chans.size());
  Out b = ping_header(length != 0 ? length : static_cast<uint32_t>(256 + body.size()), p, n);
  b.raw(body);
  return b.data();
}

}  // namespace qz::test::benthos

#endif
