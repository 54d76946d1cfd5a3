// Test helpers of the XTF container: file headers and packets built byte by
// byte from their layouts.
#ifndef SONARCORE_FORMATS_SEABAT_TESTS_SUPPORT_XTF_TEST_HPP
#define SONARCORE_FORMATS_SEABAT_TESTS_SUPPORT_XTF_TEST_HPP

#include <cstdint>
#include <vector>

#include "sonarcore/qz_define.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace qz::test::xtf {

// Builds XTF files as bytes: a file header, then packets that share a 14-byte packet header.
// Sidescan and bathymetry packets add a ping header that brings them to 256 bytes, followed by
// channel data or a SeaBat range record. Their bodies are built first, because the total length
// has to be written into the header in front of them. The container is written in the builder's
// default byte order, while the range record inside is big-endian. Lengths and sample counts are
// mostly plain inputs, so a test can make them disagree with the bytes that follow.
struct Channel {
  uint8_t type = 0;
  uint16_t bytes_per_sample = 2;
  uint32_t samples_per_channel = 0;
  float offset_x = 0.0f, offset_y = 0.0f, offset_z = 0.0f;
};

struct FileSpec {
  uint16_t nav_units = 3;
  uint16_t sonar_channels = 2;
  uint16_t bathy_channels = 1;
  int32_t nav_latency = 0;
  float nav_offset[4] = {0, 0, 0, 0};      // y, x, z, yaw
  float mru_offset[6] = {0, 0, 0, 0, 0, 0};  // y, x, z, yaw, pitch, roll
  // The first three entries go with the counts above, two sonar channels and one bathymetry
  // channel; the other three are written with default values.
  Channel chan[6] = {{0, 2, 0}, {0, 2, 0}, {3, 2, 0}, {}, {}, {}};
};

inline std::vector<unsigned char> file_header(const FileSpec &f) {
  qz::test::Bytes b;
  b.u8(123).u8(1).text("REC", 8).text("1.0", 8).text("SONAR", 16).u16(0).text("note", 64).text("file", 64);
  b.u16(f.nav_units).u16(f.sonar_channels).u16(f.bathy_channels).zeros(12).text("UTM", 12).text("WGS84", 10);
  b.i32(f.nav_latency).f32(0).f32(0);
  for (float v : f.nav_offset) b.f32(v);
  for (float v : f.mru_offset) b.f32(v);
  for (const Channel &c : f.chan) {
    // The fixed part before the channels takes 256 bytes and each channel block 128, so the header
    // comes to 256 + 6 x 128 = 1024 bytes.
    b.u8(c.type).u8(0).u16(0).u16(0).u16(c.bytes_per_sample).u32(c.samples_per_channel).text("ch", 16);
    b.zeros(20).f32(c.offset_x).f32(c.offset_y).f32(c.offset_z).zeros(12).zeros(56);
  }
  return b.data();
}

inline qz::test::Bytes packet_header(uint8_t type, uint32_t length, uint16_t chans = 0) {
  qz::test::Bytes b;
  // The length counts these 14 bytes too, which is why other_packet starts its body at offset 14.
  b.u8(0xCE).u8(0xFA).u8(type).u8(0).u16(chans).u16(0).u16(0).u32(length);
  return b;
}

// An unknown packet of `length` bytes with a patterned body.
inline std::vector<unsigned char> other_packet(uint8_t type, uint32_t length) {
  qz::test::Bytes b = packet_header(type, length);
  for (uint32_t i = 14; i < length; i++) b.u8(static_cast<uint8_t>(i * 7));
  return b.data();
}

struct Att {
  float pitch = 0, roll = 0, heave = 0, heading = 0;
  uint32_t timetag = 0;
};

inline std::vector<unsigned char> attitude_packet(const Att &a, uint32_t length = 64) {
  qz::test::Bytes b = packet_header(3, length);
  // The fields end at 14 + 50 = 64 bytes, the default length. A larger length is filled with
  // zeros; a smaller one changes only the length field, and the packet stays 64 bytes long.
  b.zeros(16).f32(a.pitch).f32(a.roll).f32(a.heave).f32(0).u32(a.timetag).f32(a.heading).zeros(10);
  while (b.size() < length) b.u8(0);
  return b.data();
}

struct Ping {
  uint16_t year = 2004;
  uint8_t month = 6, day = 15, hour = 12, minute = 30, second = 10, hsec = 50;
  float sound_velocity = 1500.0f;
  uint8_t fix_hour = 12, fix_minute = 30, fix_second = 9;
  double sensor_y = 45.5, sensor_x = -70.25;
  float pitch = 0, roll = 0, heading = 0, heave = 0;
  int32_t att_timetag = 0;
};

// The 256-byte ping header of a packet of `type` and total `length`.
inline qz::test::Bytes ping_header(uint8_t type, uint32_t length, const Ping &p, uint16_t chans) {
  qz::test::Bytes b = packet_header(type, length, chans);
  b.u16(p.year).u8(p.month).u8(p.day).u8(p.hour).u8(p.minute).u8(p.second).u8(p.hsec);
  b.u16(0).u16(0).u16(0).u32(0).f32(p.sound_velocity).zeros(92).f64(0).f64(0).u16(0).u16(0);
  b.u8(p.fix_hour).u8(p.fix_minute).u8(p.fix_second).u8(0).f32(0).f32(0);
  b.f64(p.sensor_y).f64(p.sensor_x).zeros(28);
  // Heading comes before heave here, but in the attitude packet heave comes first and heading
  // follows the time tag.
  b.f32(p.pitch).f32(p.roll).f32(p.heading).f32(p.heave).f32(0).i32(p.att_timetag).zeros(28);
  return b;
}

struct SideChannel {
  uint16_t number = 0;
  float slant_range = 75.0f, time_delay = 0.0f, time_duration = 0.1f;
  uint32_t num_samples = 0;
  uint16_t bytes_per_sample = 2;
  std::vector<uint16_t> samples;  // written at `bytes_per_sample`
};

inline std::vector<unsigned char> sidescan_packet(const Ping &p, const std::vector<SideChannel> &chans) {
  qz::test::Bytes body;
  for (const SideChannel &c : chans) {
    body.u16(c.number).u16(0).f32(c.slant_range).f32(0).f32(c.time_delay).f32(c.time_duration).f32(0);
    // num_samples is written as given, not taken from the samples vector, so it has to be set
    // along with the samples unless a mismatch is wanted.
    body.zeros(18).u32(c.num_samples).zeros(18);
    for (uint16_t s : c.samples) {
      // The sample width is not written in this packet. It appears only in the channel entry of
      // the file header, so the two settings have to agree. At one byte the low eight bits are
      // kept: 300 becomes 44.
      if (c.bytes_per_sample == 1) body.u8(static_cast<uint8_t>(s));
      else body.u16(s);
    }
  }
  qz::test::Bytes b = ping_header(0, static_cast<uint32_t>(256 + body.size()), p, static_cast<uint16_t>(chans.size()));
  b.raw(body.data());
  return b.data();
}

// A SeaBat range record (big-endian) of type 24, or 19 when `type` says so.
struct Seabat {
  uint8_t type = 24;
  uint32_t sync = 0xFFFF;  // first four bytes, read little-endian
  uint16_t latency = 0;
  uint16_t velocity = 1500, sample_rate = 1000, range_set = 100;
  uint16_t beam_width_num = 15, beam_width_denom = 10;
  std::vector<uint16_t> range;
  std::vector<uint8_t> quality;  // one nibble per beam
  std::vector<uint16_t> intensity;
};

inline std::vector<unsigned char> seabat_record(const Seabat &r) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  const int n = static_cast<int>(r.range.size());
  // The sync word has its own builder because it is little-endian inside a big-endian record:
  // 0xFFFF gives the bytes FF FF 00 00.
  qz::test::Bytes sync;
  sync.u32(r.sync);
  b.raw(sync.data()).u8(r.type).u8(0);
  if (r.type == 19) {
    b.i32(0).i32(0).u16(r.latency).u16(r.velocity).u16(r.sample_rate).u8(0).u16(0).u16(r.range_set).u16(0).u16(0);
    // Type 19 has one byte for the beam width and no denominator, so beam_width_denom is ignored
    // here.
    b.zeros(2).u8(0).u8(0).u8(static_cast<uint8_t>(r.beam_width_num)).i16(static_cast<int16_t>(n));
  } else {
    b.u16(r.latency).i32(0).i32(0).i32(7).i32(8101).u16(8101).u16(240).u16(r.velocity).u16(r.sample_rate).u16(10);
    b.u16(r.range_set).u16(0).u16(0).u16(0).u8(0).u8(0).u8(0).u8(0).u16(r.beam_width_num).u16(r.beam_width_denom);
    b.i16(0).u16(0).u16(0).u16(0).u16(0).u8(0).zeros(3).i16(0).i16(static_cast<int16_t>(n));
  }
  for (uint16_t v : r.range) b.u16(v);
  for (int i = 0; i < (n + 1) / 2; i++) {
    // The quality vector needs an entry for each range, with values up to 15; a larger low value
    // would spill into the neighbour's bits. With three beams two bytes are written, and the high
    // half of the second is 0.
    const uint8_t lo = r.quality[2 * i];
    const uint8_t hi = 2 * i + 1 < n ? r.quality[2 * i + 1] : 0;
    b.u8(static_cast<uint8_t>(lo | (hi << 4)));
  }
  // Only type 24 carries intensities. Their number comes from their own vector and not from the
  // beam count.
  if (r.type == 24)
    for (uint16_t v : r.intensity) b.u16(v);
  return b.data();
}

inline std::vector<unsigned char> bathy_packet(const Ping &p, const Seabat &r) {
  const auto rec = seabat_record(r);
  qz::test::Bytes b = ping_header(2, static_cast<uint32_t>(256 + rec.size()), p, 1);
  b.raw(rec);
  return b.data();
}

inline std::vector<unsigned char> cat(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace qz::test::xtf

#endif
