// JSF message layouts: bodies filled with a byte pattern decode into the
// fields found at their published offsets, and encoding the decoded record
// gives the same bytes back, carried-through fields included.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/jsf/jsf_codec.hpp"
#include "sonarcore/formats/jsf/tests/support/jsf_test_bytes.hpp"
#include "sonarcore/io/qz_bytes.hpp"

namespace test_jstar_codec {

namespace {

using qz::test::jsf::ByteVec;

// Since 37 is odd, any 256 bytes in a row are all different, and a field read from the wrong
// offset in a short body gets other bytes. The seed gives each body its own values.
ByteVec pattern(std::size_t n, unsigned seed) {
  ByteVec b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 37 + seed) & 0xff);
  return b;
}

// A field: its offset in the body and the decoded value, both as doubles.
template <typename R>
struct Field {
  // Printed when a comparison fails, to say which field is meant.
  const char *name;
  std::size_t offset;
  std::function<double(const unsigned char *)> raw;  // the bytes at the offset
  std::function<double(const R &)> decoded;
};

// Builds both readers of a field from one line: the raw one takes T, little endian, at the offset,
// the other the decoded member. T has to match the wire type in width and sign, or the two differ.
// A double holds 32-bit integers and floats exactly, so nothing is lost in the comparison.
#define QZ_FIELD(R, member, off, T)                                                                          \
  Field<R> {                                                                                                 \
#member, off, [](const unsigned char *p) { return static_cast<double>(qz::get_le<T>(p + off)); },          \
        [](const R &r) { return static_cast<double>(r.member); } \
  }

// Checks the decoder against values read straight from the body, without the encoder, so a mistake
// made alike in decoding and encoding still shows. The body must reach past the end of the last
// field listed.
template <typename R>
void expect_fields(const std::vector<Field<R>> &fields, const unsigned char *body, const R &r) {
  for (const auto &f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_EQ(f.decoded(r), f.raw(body));
  }
}

using Channel = qzsys_jstar_channel;
// For most arrays the last element is listed, which fixes both start and length: annotation[23] at
// 113 puts the text at bytes 90 to 113. Fields left out of the table are covered by the round trip
// of all 240 bytes.
const std::vector<Field<Channel>> kTraceFields = {
    QZ_FIELD(Channel, pingTime, 0, int32_t),
    QZ_FIELD(Channel, startDepth, 4, int32_t),
    QZ_FIELD(Channel, pingNum, 8, int32_t),
    QZ_FIELD(Channel, reserved1[1], 14, int16_t),
    QZ_FIELD(Channel, msb, 16, int16_t),
    QZ_FIELD(Channel, lsb1, 18, int16_t),
    QZ_FIELD(Channel, lsb2, 20, int16_t),
    QZ_FIELD(Channel, reserved2[2], 26, int16_t),
    QZ_FIELD(Channel, idCode, 28, int16_t),
    QZ_FIELD(Channel, validityFlag, 30, uint16_t),
    QZ_FIELD(Channel, reserved3, 32, int16_t),
    QZ_FIELD(Channel, dataFormat, 34, int16_t),
    QZ_FIELD(Channel, NMEAantennaeR, 36, int16_t),
    QZ_FIELD(Channel, NMEAantennaeO, 38, int16_t),
    QZ_FIELD(Channel, kmOfPipe, 44, float),
    QZ_FIELD(Channel, reserved5[15], 78, int16_t),
    QZ_FIELD(Channel, coordX, 80, int32_t),
    QZ_FIELD(Channel, coordY, 84, int32_t),
    QZ_FIELD(Channel, coordUnits, 88, int16_t),
    QZ_FIELD(Channel, annotation[23], 113, char),
    QZ_FIELD(Channel, samples, 114, uint16_t),
    QZ_FIELD(Channel, sampleInterval, 116, uint32_t),
    QZ_FIELD(Channel, ADCGain, 120, uint16_t),
    QZ_FIELD(Channel, pulsePower, 122, int16_t),
    QZ_FIELD(Channel, startFreq, 126, uint16_t),
    QZ_FIELD(Channel, endFreq, 128, uint16_t),
    QZ_FIELD(Channel, sweepLength, 130, uint16_t),
    QZ_FIELD(Channel, pressure, 132, int32_t),
    QZ_FIELD(Channel, sonarDepth, 136, int32_t),
    QZ_FIELD(Channel, sampleFreq, 140, uint16_t),
    QZ_FIELD(Channel, pulseID, 142, uint16_t),
    QZ_FIELD(Channel, sonarAltitude, 144, int32_t),
    QZ_FIELD(Channel, soundspeed, 148, float),
    QZ_FIELD(Channel, mixerFrequency, 152, float),
    QZ_FIELD(Channel, year, 156, int16_t),
    QZ_FIELD(Channel, day, 158, int16_t),
    QZ_FIELD(Channel, hour, 160, int16_t),
    QZ_FIELD(Channel, minute, 162, int16_t),
    QZ_FIELD(Channel, second, 164, int16_t),
    QZ_FIELD(Channel, timeBasis, 166, int16_t),
    QZ_FIELD(Channel, weightingFactor, 168, int16_t),
    QZ_FIELD(Channel, numberPulses, 170, int16_t),
    QZ_FIELD(Channel, heading, 172, int16_t),
    QZ_FIELD(Channel, pitch, 174, int16_t),
    QZ_FIELD(Channel, roll, 176, int16_t),
    QZ_FIELD(Channel, triggerSource, 182, int16_t),
    QZ_FIELD(Channel, markNumber, 184, uint16_t),
    QZ_FIELD(Channel, NMEAHour, 186, int16_t),
    QZ_FIELD(Channel, NMEAYear, 198, int16_t),
    QZ_FIELD(Channel, millisecondsToday, 200, uint32_t),
    QZ_FIELD(Channel, ADCMax, 204, uint16_t),
    QZ_FIELD(Channel, softwareVersion[0], 210, char),
    QZ_FIELD(Channel, sphericalCorrection, 216, int32_t),
    QZ_FIELD(Channel, packetNum, 220, uint16_t),
    QZ_FIELD(Channel, ADCDecimation, 222, int16_t),
    QZ_FIELD(Channel, temperature, 226, int16_t),
    QZ_FIELD(Channel, layback, 228, float),
    QZ_FIELD(Channel, reserved13, 232, int32_t),
    QZ_FIELD(Channel, cableOut, 236, int16_t),
    QZ_FIELD(Channel, reserved14, 238, int16_t),
};

TEST(JstarCodec, HeaderDecodesEveryFieldAndEncodesBack) {
  // The arguments differ from one another, so two header fields exchanged by the decoder would be
  // noticed.
  const ByteVec bytes = qz::test::jsf::header(2020, 44, 21, 1, 9, 3, 5, 7, 0xbeef);
  qzsys_jstar_header h{};
  qz::jsf::decode_header(bytes.data(), h);
  EXPECT_EQ(h.start_marker, 0x1601);
  EXPECT_EQ(h.version, 9);
  EXPECT_EQ(h.session, 3);
  EXPECT_EQ(h.type, 2020);
  EXPECT_EQ(h.command, 5);
  EXPECT_EQ(h.subsystem, 21);
  EXPECT_EQ(h.channel, 1);
  EXPECT_EQ(h.sequence, 7);
  EXPECT_EQ(h.reserved, 0xbeef);
  EXPECT_EQ(h.size, 44u);
  // The header is 16 bytes long; the 44 in its size field counts the message body that follows.
  ByteVec out(16);
  qz::jsf::encode_header(h, out.data());
  EXPECT_EQ(out, bytes);
}

TEST(JstarCodec, TraceHeaderFieldsSitAtTheirOffsetsAndRoundTrip) {
  const ByteVec body = pattern(240, 11);
  Channel c{};
  qz::jsf::decode_trace_header(body.data(), c);
  expect_fields(kTraceFields, body.data(), c);
  // Starts as zeros, so a byte the encoder skips differs from the pattern wherever the pattern is
  // not 0.
  ByteVec out(240, 0);
  qz::jsf::encode_trace_header(c, out.data());
  EXPECT_EQ(out, body);
}

// Every fixed-layout body: the pattern decodes into the fields at their
// offsets, and encoding gives the pattern back.
TEST(JstarCodec, FixedBodiesDecodeAndEncodeBack) {
  using RP = qzsys_jstar_rollpitch;
  using PR = qzsys_jstar_pressure;
  using DV = qzsys_jstar_dvl;
  using TS = qzsys_jstar_timestamp;
  {
    // Bytes 8 to 11 are four single reserve bytes, checked here at the last of them.
    SCOPED_TRACE("pitch and roll 2020");
    const ByteVec body = pattern(44, 1);
    RP r{};
    ASSERT_TRUE(qz::jsf::decode_pitch_roll(body.data(), body.size(), r));
    expect_fields<RP>(
        {QZ_FIELD(RP, seconds, 0, int32_t), QZ_FIELD(RP, milliseconds, 4, int32_t),
         QZ_FIELD(RP, reserve1[3], 11, int8_t), QZ_FIELD(RP, accelerationx, 12, int16_t),
         QZ_FIELD(RP, gyroratez, 22, int16_t), QZ_FIELD(RP, pitch, 24, int16_t), QZ_FIELD(RP, roll, 26, int16_t),
         QZ_FIELD(RP, temperature, 28, int16_t), QZ_FIELD(RP, deviceinfo, 30, uint16_t),
         QZ_FIELD(RP, heave, 32, int16_t), QZ_FIELD(RP, heading, 34, uint16_t),
         QZ_FIELD(RP, datavalidflags, 36, int32_t), QZ_FIELD(RP, reserve2, 40, int32_t)},
        body.data(), r);
    // Sized to the exact body length; the returned count is what a caller adds to its write
    // position.
    ByteVec out(44);
    EXPECT_EQ(qz::jsf::encode_pitch_roll(r, out.data()), 44u);
    EXPECT_EQ(out, body);
  }
  {
    // Ten reserve integers fill bytes 32 to 71, so finding the last at 68 confirms where they
    // start and that the body ends at 72.
    SCOPED_TRACE("pressure 2060");
    const ByteVec body = pattern(72, 2);
    PR r{};
    ASSERT_TRUE(qz::jsf::decode_pressure(body.data(), body.size(), r));
    expect_fields<PR>(
        {QZ_FIELD(PR, seconds, 0, int32_t), QZ_FIELD(PR, milliseconds, 4, int32_t),
         QZ_FIELD(PR, reserve1[0], 8, int8_t), QZ_FIELD(PR, pressure, 12, int32_t), QZ_FIELD(PR, salinity, 16, int32_t),
         QZ_FIELD(PR, datavalidflags, 20, int32_t), QZ_FIELD(PR, conductivity, 24, int32_t),
         QZ_FIELD(PR, soundspeed, 28, int32_t), QZ_FIELD(PR, reserve2[9], 68, int32_t)},
        body.data(), r);
    ByteVec out(72);
    EXPECT_EQ(qz::jsf::encode_pressure(r, out.data()), 72u);
    EXPECT_EQ(out, body);
  }
  {
    // This layout mixes 32-bit ranges with 16-bit velocities and angles, and the depth is the one
    // unsigned field checked. Seven reserve values from byte 58 complete the 72 bytes.
    SCOPED_TRACE("DVL 2080");
    const ByteVec body = pattern(72, 3);
    DV r{};
    ASSERT_TRUE(qz::jsf::decode_dvl(body.data(), body.size(), r));
    expect_fields<DV>({QZ_FIELD(DV, seconds, 0, int32_t), QZ_FIELD(DV, datavalidflags, 12, int32_t),
                       QZ_FIELD(DV, beam1range, 16, int32_t), QZ_FIELD(DV, beam4range, 28, int32_t),
                       QZ_FIELD(DV, velocitybottomx, 32, int16_t), QZ_FIELD(DV, velocitywaterz, 42, int16_t),
                       QZ_FIELD(DV, depth, 44, uint16_t), QZ_FIELD(DV, pitch, 46, int16_t),
                       QZ_FIELD(DV, roll, 48, int16_t), QZ_FIELD(DV, heading, 50, int16_t),
                       QZ_FIELD(DV, salinity, 52, int16_t), QZ_FIELD(DV, temperature, 54, int16_t),
                       QZ_FIELD(DV, soundspeed, 56, int16_t), QZ_FIELD(DV, reserve2[6], 70, int16_t)},
                      body.data(), r);
    ByteVec out(72);
    EXPECT_EQ(qz::jsf::encode_dvl(r, out.data()), 72u);
    EXPECT_EQ(out, body);
  }
  {
    SCOPED_TRACE("file timestamp 426");
    const ByteVec body = pattern(8, 4);
    TS r{};
    ASSERT_TRUE(qz::jsf::decode_timestamp(body.data(), body.size(), r));
    expect_fields<TS>({QZ_FIELD(TS, seconds, 0, int32_t), QZ_FIELD(TS, milliseconds, 4, int32_t)}, body.data(), r);
    ByteVec out(8);
    EXPECT_EQ(qz::jsf::encode_timestamp(r, out.data()), 8u);
    EXPECT_EQ(out, body);
  }
}

TEST(JstarCodec, TextBodiesKeepTheirFixedPartAndText) {
  {
    SCOPED_TRACE("system information 182");
    // Twenty fixed bytes followed by the text. The message has no separate text length:
    // sysinfosize comes from the body size, here 51 - 20 = 31.
    ByteVec body = pattern(20, 5);
    const std::string text = "JSF system, 2 sidescan channels";
    body.insert(body.end(), text.begin(), text.end());
    // On the heap because the record has room for more than 16,000 characters of text.
    auto r = std::make_unique<qzsys_jstar_sysinfo>();
    ASSERT_TRUE(qz::jsf::decode_system_info(body.data(), body.size(), *r));
    EXPECT_EQ(r->system_type, qz::get_le<int32_t>(body.data()));
    EXPECT_EQ(r->platformserialnumber, qz::get_le<int32_t>(body.data() + 16));
    EXPECT_EQ(r->sysinfosize, static_cast<int32_t>(text.size()));
    EXPECT_EQ(std::string(r->sysinfo), text);
    ByteVec out(20);
    // The encoder writes the fixed part alone and the text stays with the caller, so only the
    // first 20 bytes are compared.
    EXPECT_EQ(qz::jsf::encode_system_info_fixed(*r, out.data()), 20u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), body.begin()));
  }
  {
    SCOPED_TRACE("NMEA 2002");
    // Twelve fixed bytes come before the sentence: two 32-bit times, the source and three reserve
    // bytes.
    ByteVec body = pattern(12, 6);
    const std::string text = "$GPDBT,1.0,f,12.3,M,0.0,F*00";
    body.insert(body.end(), text.begin(), text.end());
    qzsys_jstar_nmea r{};
    ASSERT_TRUE(qz::jsf::decode_nmea(body.data(), body.size(), r));
    EXPECT_EQ(r.seconds, qz::get_le<int32_t>(body.data()));
    EXPECT_EQ(r.milliseconds, qz::get_le<int32_t>(body.data() + 4));
    // The source byte is signed in the record, so the expected byte is converted the same way
    // before comparing.
    EXPECT_EQ(r.source, static_cast<int8_t>(body[8]));
    EXPECT_EQ(r.reserve[2], static_cast<int8_t>(body[11]));
    EXPECT_EQ(std::string(r.nmea), text);
    ByteVec out(12);
    EXPECT_EQ(qz::jsf::encode_nmea_fixed(r, out.data()), 12u);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), body.begin()));
  }
  {
    SCOPED_TRACE("comment 17229");
    const std::string text = "line 4, turn to 270";
    const ByteVec body(text.begin(), text.end());  // no NUL: the reader adds it
    qzsys_jstar_comment r{};
    // Filled with letters so that the string can end in the right place only if the decoder writes
    // the terminating NUL itself.
    std::memset(r.comment, 'x', sizeof(r.comment));
    ASSERT_TRUE(qz::jsf::decode_comment(body.data(), body.size(), r));
    EXPECT_EQ(std::string(r.comment), text);
  }
}

// Counts from the message are checked before anything is copied.
TEST(JstarCodec, BodiesThatDoNotFitAreRefusedUntouched) {
  // Longer than any size tried below, so a decoder that wrongly accepts a length still reads
  // inside this buffer.
  const ByteVec big = pattern(20000, 7);
  struct Case {
    const char *name;
    std::function<bool(std::size_t)> decode;
    // Both limits are body sizes in bytes and are themselves accepted; one byte more or one byte
    // less must be refused.
    std::size_t largest_taken;
    std::size_t smallest_taken;
  };
  auto sys = std::make_unique<qzsys_jstar_sysinfo>();
  qzsys_jstar_nmea nmea{};
  qzsys_jstar_comment comment{};
  qzsys_jstar_rollpitch rp{};
  qzsys_jstar_pressure pr{};
  qzsys_jstar_dvl dvl{};
  qzsys_jstar_timestamp ts{};
  // The lower limit is the fixed part of each body, which is why a comment may be empty. The fixed
  // layouts also take longer bodies, so a 1943-byte pressure message decodes although 72 bytes are
  // used.
  const std::vector<Case> cases = {
      {"system information", [&](std::size_t n) { return qz::jsf::decode_system_info(big.data(), n, *sys); }, 16384,
       20},
      {"timestamp", [&](std::size_t n) { return qz::jsf::decode_timestamp(big.data(), n, ts); }, 16384, 8},
      {"NMEA", [&](std::size_t n) { return qz::jsf::decode_nmea(big.data(), n, nmea); }, 1943, 12},
      {"comment", [&](std::size_t n) { return qz::jsf::decode_comment(big.data(), n, comment); }, 1943, 0},
      {"pitch and roll", [&](std::size_t n) { return qz::jsf::decode_pitch_roll(big.data(), n, rp); }, 1943, 44},
      {"pressure", [&](std::size_t n) { return qz::jsf::decode_pressure(big.data(), n, pr); }, 1943, 72},
      {"DVL", [&](std::size_t n) { return qz::jsf::decode_dvl(big.data(), n, dvl); }, 1943, 72},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.decode(c.largest_taken));
    EXPECT_FALSE(c.decode(c.largest_taken + 1));
    EXPECT_TRUE(c.decode(c.smallest_taken));
    // A comment has no lower limit to cross, and 0 - 1 in an unsigned size would wrap to a huge
    // length.
    if (c.smallest_taken > 0) {
      EXPECT_FALSE(c.decode(c.smallest_taken - 1));
    }
  }
  // A refused 16,400-byte system-information body leaves the record as it was.
  sys->sysinfosize = 3;
  std::strcpy(sys->sysinfo, "old");
  EXPECT_FALSE(qz::jsf::decode_system_info(big.data(), 16400, *sys));
  EXPECT_EQ(sys->sysinfosize, 3);
  EXPECT_STREQ(sys->sysinfo, "old");
}

// Message 82: the interpreted bytes land in the type-80 fields; the rest
// get their fixed values.
TEST(JstarCodec, OldSidescanHeaderBecomesATypeEightyTrace) {
  qz::test::Bytes b(QZ_LITTLE_ENDIAN);
  // The repeated-digit words fill positions whose values are not checked below. The sample count
  // has a bit set above its low 16, to show that the decoder drops it.
  b.i32(0x11111111).i32(77).i32(0x22222222).i32(0x10000 + 1200).u32(40000).i32(35).i16(3).u16(6).u16(4095);
  // 45,296,789 ms is 12:34:56.789, in step with the hour, minute and second that follow.
  b.u16(0).u16(9).u16(0).i16(1).u16(0).i32(45296789).i16(2023).i16(45).i16(12).i16(34).i16(56);
  b.i16(6000).i16(-120).i16(90).zeros(8).i16(18).zeros(10);
  // Confirms that the hand-built header has its full length before the decoder, which is given no
  // size, reads it.
  ASSERT_EQ(b.size(), 80u);
  Channel c{};
  // The decoder sees the body alone, so the message header is set first, as a reader would have
  // done; the type changes and the subsystem must stay.
  c.header.type = 82;
  c.header.subsystem = 20;
  c.coordX = 5;  // not carried by message 82: cleared
  c.trace_size = 64;
  qz::jsf::decode_old_trace_header(b.data().data(), c);
  EXPECT_EQ(c.header.type, 80);
  EXPECT_EQ(c.header.subsystem, 20);
  EXPECT_EQ(c.pingNum, 77);
  EXPECT_EQ(c.samples, 1200);  // low 16 bits of 66736
  EXPECT_EQ(c.sampleInterval, 40000u);
  // Derived from the interval: 40,000 ns is 25,000 samples a second, and half of that is stored.
  EXPECT_EQ(c.sampleFreq, 12500);
  EXPECT_EQ(c.startDepth, 35);
  EXPECT_EQ(c.weightingFactor, 3);
  EXPECT_EQ(c.ADCGain, 6);
  EXPECT_EQ(c.ADCMax, 4095);
  EXPECT_EQ(c.pulseID, 9);
  EXPECT_EQ(c.dataFormat, 1);
  EXPECT_EQ(c.millisecondsToday, 45296789u);
  EXPECT_EQ(c.year, 2023);
  EXPECT_EQ(c.day, 45);
  EXPECT_EQ(c.hour, 12);
  EXPECT_EQ(c.minute, 34);
  EXPECT_EQ(c.second, 56);
  // The three angles are scaled by 100/60, from minutes of arc to hundredths of a degree: 6000
  // becomes 10000, -120 becomes -200 and 90 becomes 150.
  EXPECT_EQ(c.heading, 10000);
  EXPECT_EQ(c.pitch, -200);
  EXPECT_EQ(c.roll, 150);
  EXPECT_EQ(c.temperature, 18);
  // This value, coordUnits and timeBasis are constants set by the decoder, not read from the body.
  EXPECT_EQ(c.idCode, 1);
  EXPECT_EQ(c.coordUnits, 2);
  EXPECT_EQ(c.timeBasis, 3);
  EXPECT_EQ(c.packetNum, 1);
  EXPECT_EQ(c.coordX, 0);
  EXPECT_EQ(c.trace_size, 64u);  // the buffer stays the channel's
  // Format 1 holds a pair of 16-bit values per sample, so 1200 samples need 4800 bytes.
  EXPECT_EQ(qz::jsf::sample_bytes(c), 4u * 1200);
}

TEST(JstarCodec, SampleBytesFollowTheDataFormat) {
  // Only the pair format 1 doubles the size; format 2 takes two bytes a sample like format 0, so a
  // test for any nonzero format would be wrong.
  EXPECT_EQ(qz::jsf::sample_bytes(1000, 0), 2000u);
  EXPECT_EQ(qz::jsf::sample_bytes(1000, 1), 4000u);
  EXPECT_EQ(qz::jsf::sample_bytes(1000, 2), 2000u);
}

}  // namespace

}  // namespace test_jstar_codec
