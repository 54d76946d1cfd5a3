// Survey datagram fixtures of formats 56 and 57.
#include "em300_pings.hpp"

#include "sonarcore/qz_define.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace em300test {

namespace {

// The byte order is chosen once here and holds for every multi-byte value appended later. The same
// flag must go to frame(), or header and body would disagree.
qz::test::Bytes body(bool little) {
  return qz::test::Bytes(little ? QZ_LITTLE_ENDIAN : QZ_BIG_ENDIAN);
}

// Writes the 12 bytes with which the bodies here begin. The counter and serial are cut to 16 bits,
// so a count of 65537 is stored as 1.
void common(qz::test::Bytes &b, int date, int msec, int count, int serial) {
  b.i32(date).i32(msec).u16(static_cast<uint16_t>(count)).u16(static_cast<uint16_t>(serial));
}

// An empty list gives 0, which ss_part() treats as even and pads.
int total_samples(const Ping &p) {
  int n = 0;
  for (int s : p.ss_samples) n += s;
  return n;
}

// Needs at least as many beams as entries in ss_samples, because the beam number is taken from
// p.beams at the same index.
void ss_part(qz::test::Bytes &b, const Ping &p) {
  // The 6-byte entries of all beams come before the first sample, so a reader must add up the
  // counts to find where a beam's samples start.
  for (std::size_t i = 0; i < p.ss_samples.size(); ++i)
    b.u8(static_cast<uint8_t>(p.beams[i].num - 1)).i8(1).u16(static_cast<uint16_t>(p.ss_samples[i])).u16(
        static_cast<uint16_t>(p.ss_samples[i] / 2));
  for (std::size_t i = 0; i < p.ss_samples.size(); ++i)
    for (int k = 0; k < p.ss_samples[i]; ++k) b.i8(static_cast<int8_t>(ss_value(static_cast<int>(i), k)));
  // The pad keeps the body odd and so the length field, which is body plus 7, even. With count 1
  // the samples are 6 + 4 + 6 = 16 and a pad follows; with count 0 they are 15 and none does.
  if (total_samples(p) % 2 == 0) b.u8(0);
}

// These 28 bytes end in the number of beam entries, which must equal what ss_part() writes after
// them.
void ss_header(qz::test::Bytes &b, const Ping &p) {
  common(b, p.date, p.msec, p.count, p.serial);
  b.u16(3000).u16(40).u16(41).u16(10).u16(90).i8(-25).i8(-30).u16(15).u8(6);
  b.u8(static_cast<uint8_t>(p.ss_samples.size()));
}

}  // namespace

Ping test_ping(int count, int msec, int model, int serial) {
  Ping p;
  p.count = count;
  p.msec = msec;
  p.model = model;
  p.serial = serial;
  // The remainder varies the values from ping to ping while keeping them within their field
  // widths. For count 9, k is 2, so the first beam has depth 1202 and across -3002. A test can
  // rebuild the expected ping from the same arguments.
  const int k = count % 7;
  // The beam numbers 10, 11 and 13 leave a gap, so code that confuses array position with beam
  // number shows up.
  p.beams = {
      {1200 + k, -3000 - k, 15 + k, 4500, 27000, 800 + k, 0x83, 12, -30 + k, 10, 0},
      {1100 + k, 20 + k, -5, 8950, 0, 700, 0x05, 8, -2, 11, 0},
      {1300 + k, 3100 + k, -16, 4520, 9000, 820 + k, 0x90, 14, 40, 13, 0},
  };
  p.ss_samples = {5 + k, 4, 6};
  p.latitude = 1100000000 + count;
  p.longitude = -705000000 - count;
  p.speed = 300;
  p.pixel_size = 25;
  p.pixels = {-2000, -1500 + count, 127, 1800};
  return p;
}

// The header takes 24 bytes and each beam 16, so three beams and the closing byte make 73 and a
// length field of 80.
Bytes bath(const Ping &p, bool little) {
  auto b = body(little);
  common(b, p.date, p.msec, p.count, p.serial);
  b.u16(static_cast<uint16_t>(p.heading)).u16(static_cast<uint16_t>(p.ssv)).u16(static_cast<uint16_t>(p.xducer_depth));
  b.u8(static_cast<uint8_t>(p.nbeams_max)).u8(static_cast<uint8_t>(p.beams.size()));
  b.u8(static_cast<uint8_t>(p.depth_res)).u8(static_cast<uint8_t>(p.distance_res)).u16(static_cast<uint16_t>(p.sample_rate));
  for (const Beam &x : p.beams) {
    b.u16(static_cast<uint16_t>(x.depth)).i16(static_cast<int16_t>(x.across)).i16(static_cast<int16_t>(x.along));
    b.i16(static_cast<int16_t>(x.depression)).u16(static_cast<uint16_t>(x.azimuth)).u16(static_cast<uint16_t>(x.range));
    b.u8(static_cast<uint8_t>(x.quality)).u8(static_cast<uint8_t>(x.window)).i8(static_cast<int8_t>(x.amp));
    b.u8(static_cast<uint8_t>(x.num));
  }
  b.i8(static_cast<int8_t>(p.offset_multiplier));
  return frame('D', p.model, b.data(), little);
}

// Compared with bath(), the header gains 10 bytes for position and speed, and each beam grows from
// 16 to 18 bytes through a wider amplitude and a flag.
Bytes bath_processed(const Ping &p, bool little) {
  auto b = body(little);
  common(b, p.date, p.msec, p.count, p.serial);
  b.i32(p.latitude).i32(p.longitude).u16(static_cast<uint16_t>(p.speed));
  b.u16(static_cast<uint16_t>(p.heading)).u16(static_cast<uint16_t>(p.ssv)).u16(static_cast<uint16_t>(p.xducer_depth));
  b.u8(static_cast<uint8_t>(p.nbeams_max)).u8(static_cast<uint8_t>(p.beams.size()));
  b.u8(static_cast<uint8_t>(p.depth_res)).u8(static_cast<uint8_t>(p.distance_res)).u16(static_cast<uint16_t>(p.sample_rate));
  for (const Beam &x : p.beams) {
    b.u16(static_cast<uint16_t>(x.depth)).i16(static_cast<int16_t>(x.across)).i16(static_cast<int16_t>(x.along));
    b.i16(static_cast<int16_t>(x.depression)).u16(static_cast<uint16_t>(x.azimuth)).u16(static_cast<uint16_t>(x.range));
    // The amplitude is five times the one bath() stores and needs two bytes: -30 there is -150
    // here.
    b.u8(static_cast<uint8_t>(x.quality)).u8(static_cast<uint8_t>(x.window)).i16(static_cast<int16_t>(x.amp * 5));
    b.u8(static_cast<uint8_t>(x.num)).u8(static_cast<uint8_t>(x.flag));
  }
  b.i8(static_cast<int8_t>(p.offset_multiplier));
  return frame(0xE1, p.model, b.data(), little);
}

// The angle is stored as depression minus 9000, so 4500 becomes -4500 and 8950 becomes -50.
Bytes rawbeam(const Ping &p, bool little) {
  auto b = body(little);
  common(b, p.date, p.msec, p.count, p.serial);
  b.u8(static_cast<uint8_t>(p.nbeams_max)).u8(static_cast<uint8_t>(p.beams.size())).u16(static_cast<uint16_t>(p.ssv));
  for (const Beam &x : p.beams)
    b.i16(static_cast<int16_t>(x.depression - 9000)).i16(-150).u16(static_cast<uint16_t>(x.range)).i8(
        static_cast<int8_t>(x.amp)).u8(static_cast<uint8_t>(x.num));
  b.u8(0);
  return frame('F', p.model, b.data(), little);
}

Bytes rawbeam3(const Ping &p, bool little) {
  auto b = body(little);
  common(b, p.date, p.msec, p.count, p.serial);
  // The leading 1 has to match the single 20-byte block written before the beams.
  b.u16(1).u16(static_cast<uint16_t>(p.beams.size())).i32(p.sample_rate).i32(p.xducer_depth).u16(static_cast<uint16_t>(p.ssv));
  b.u16(static_cast<uint16_t>(p.nbeams_max)).u32(0);
  b.i16(-120).i16(0).i32(150).i32(0).i32(300000).i16(3000).i8(0).i8(0);
  for (const Beam &x : p.beams) {
    b.i16(static_cast<int16_t>(x.depression - 9000)).u16(static_cast<uint16_t>(x.range)).u8(0).i8(
        static_cast<int8_t>(x.amp));
    b.u8(static_cast<uint8_t>(x.quality)).u8(static_cast<uint8_t>(x.window)).i16(static_cast<int16_t>(x.num)).u16(0xBEEF);
  }
  b.u8(0);
  return frame('f', p.model, b.data(), little);
}

Bytes sidescan(const Ping &p, bool little) {
  auto b = body(little);
  ss_header(b, p);
  ss_part(b, p);
  return frame('S', p.model, b.data(), little);
}

Bytes sidescan_processed(const Ping &p, bool little) {
  auto b = body(little);
  ss_header(b, p);
  b.u16(static_cast<uint16_t>(p.pixel_size)).u16(static_cast<uint16_t>(p.pixels.size()));
  // ss_part() adds its pad before the pixels, so their offset depends on the parity of the sample
  // total.
  ss_part(b, p);
  for (int v : p.pixels) b.i16(static_cast<int16_t>(v));
  // The second array mirrors the first with its sign changed, so a swap of the two is visible.
  for (int v : p.pixels) b.i16(static_cast<int16_t>(-v));
  return frame(0xE2, p.model, b.data(), little);
}

Bytes position(int model, int msec, int latitude, int longitude, bool little) {
  auto b = body(little);
  common(b, 20040316, msec, msec / 1000, 301);
  // The last byte is the length of the text that follows and must change with it. Five characters
  // make an odd body of 35 bytes, so no pad is needed.
  b.i32(latitude).i32(longitude).u16(1).u16(250).u16(9000).u16(9000).u8(0x81).u8(5);
  b.raw("GGA,1", 5);
  return frame('P', model, b.data(), little);
}

Bytes attitude(int model, int msec, const std::vector<int> &rolls, bool little) {
  auto b = body(little);
  common(b, 20040316, msec, msec / 1000, 301);
  b.u16(static_cast<uint16_t>(rolls.size()));
  // The other values derive from the roll by integer division, which drops the fraction: a roll of
  // -151 gives 75 and -15. Times step by 100 and wrap in 16 bits from the 657th sample on.
  for (std::size_t j = 0; j < rolls.size(); ++j)
    b.u16(static_cast<uint16_t>(j * 100)).u16(0).i16(static_cast<int16_t>(rolls[j])).i16(static_cast<int16_t>(-rolls[j] / 2))
        .i16(static_cast<int16_t>(rolls[j] / 10)).u16(9000);
  b.u8(0);
  return frame('A', model, b.data(), little);
}

}  // namespace em300test
