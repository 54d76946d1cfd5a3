// HDCS test files built byte by byte from the record layouts (not through
// the driver): a summary, comments and profiles of one version and tool
// type, and the ".ss_data" file of the profiles' raw samples.
#ifndef SONARCORE_FORMATS_GENERIC_TESTS_HDCS_FILES_HPP
#define SONARCORE_FORMATS_GENERIC_TESTS_HDCS_FILES_HPP

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/qz_define.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace hdcstest {

// A beam as the file holds it: in versions 2 and 3 depth, across and along
// are the raw 16-bit values (the scale is the test's to apply); in version
// 4 they are the 16-bit values before 2^power.
struct Beam {
  int status = 0;
  int depth = 0;
  int across = 0;
  int along = 0;
  int reflectivity = 0;
  int q = 0;
  int no_samples = 0;
  // Index of the beam's first sample in the ".ss_data" file, one byte a sample, counted from the
  // start of the file and not of the profile. The builder doesn't derive it: after a first profile
  // of 7 samples, a test must add 7 to the offsets of the second.
  int offset = 0;
  int centre = 0;
  int depress = 0;  // 0.01 degree
  // Versions 1 and 2 do not write it; a version-2 beam carries its scale inside the raw along
  // value instead.
  int power = 0;    // version 3 and 4 exponent
  // Written only in version 1 and, under bit 9 of the first beam mask, in version 4.
  int accuracy = 0;
  // version-4 extension values
  int ext_i8 = 0;
  int ext_u16 = 0;
  int ext_i32 = 0;
  float ext_f32 = 0.0f;
  float ext_f32b = 0.0f;
};

// One profile in the units of version 1, whose integers go out unscaled. Later versions narrow
// many fields to 16 or 8 bits, so a value has to fit after its division or the cast drops its high
// bits.
struct Profile {
  int status = 0;
  int time_offset = 0;
  int lat_offset = 0;
  int long_offset = 0;
  int heading = 0;  // 1e-7 rad (versions 2 to 4 write it in their coarser unit)
  int heave = 0;
  int pitch = 0;  // 1e-7 rad
  int roll = 0;
  int tide = 0;
  int velocity = 0;
  int power = 0;
  int samp_rate = 0;
  int tx_beam_width = 0;
  int rx_beam_width = 0;
  int num_depths = -1;  // -1: the number of beams
  std::vector<Beam> beams;
  std::vector<int8_t> samples;  // appended to the sidescan file
  // version-4 extension values
  int ext_i16 = 0, ext_i32 = 0, ext_i32b = 0, ext_i16b = 0, block_i32 = 0, mask6_i32 = 0, ext_i8 = 0;
  // v4_profile writes every element, so the length must stay 20 (40 bytes a block) or the fields
  // after the block move.
  std::vector<int16_t> block_values = std::vector<int16_t>(20, 0);
  float ext_f32 = 0.0f;
};

struct Summary {
  int version = 1;
  // In versions 1 to 3 the file carries the tool but none of the three sizes below, so a test that
  // changes it must set them to match: tool 5 in version 3 goes with 32, 19 and 10.
  int tool = 8;
  // record sizes of the tool type (versions 1 to 3) or of the masks (version 4)
  int profile_size = 64;
  int max_beams = 81;
  int beam_size = 64;
  int time_scale = 1000;    // 1 ms per timeOffset unit
  // Counted in units of 100 s, unlike timeOffset: with the default scale, a time_offset of 2500
  // gives 1.7e9 + 2.5 s.
  int ref_time = 17000000;  // 1.7e9 s
  int position_type = 1;
  int position_scale = 10;   // 1e-8 rad per offset unit
  int ref_lat = 7853982;     // 0.7853982 rad
  int ref_long = -21816616;  // -2.1816616 rad
  // write_hdcs replaces this with the number of profile records, so a value set by a test has no
  // effect there.
  int profiles = 0;
  // All zero by default. A version-4 test has to fill both mask arrays, since v4_profile and
  // v4_beam write nothing for a clear bit.
  int32_t profile_mask[7] = {};
  int32_t beam_mask[6] = {};
  int32_t reserved_base = 1000;  // reserved words hold reserved_base + index
};

// The cast makes bit 31 of a negative mask shift down as a plain bit; b must lie in 0 to 31.
inline bool bit(int32_t mask, int b) {
  return ((static_cast<uint32_t>(mask) >> b) & 1u) != 0;
}

// The version-4 masks this builder knows how to lay out.
constexpr int32_t kKnownProfileMask[7] = {0x7FF,
                                          (1 << 0) | (1 << 12),
                                          (1 << 4) | (1 << 7),
                                          (1 << 8) | (1 << 21) | (1 << 28) | (1 << 24),
                                          (1 << 1) | (1 << 6) | (1 << 15),
                                          1 << 3,
                                          (1 << 4) | (1 << 5)};
// With the profile's status bit set, these masks give a beam of 1 + 9 + 2 + 8 + 6 + 7 + 4 = 37
// bytes. A bit added here also needs its write in v4_beam, at its place in the file's order.
constexpr int32_t kKnownBeamMask[6] = {(1 << 1) | (1 << 2) | (1 << 3) | (1 << 4) | (1 << 9),
                                       0x3,
                                       (1 << 1) | (1 << 2) | (1 << 3),
                                       (1 << 0) | (1 << 6),
                                       (1 << 5) | (1 << 9) | (1 << 11),
                                       1 << 0};

// The common part is 4 + 23 x 4 = 96 bytes, with the version at byte 12 and the tool at byte 16;
// tests patch and skip by these offsets. Version 4 adds 168 bytes of sizes, masks and reserved
// words.
inline std::vector<unsigned char> summary_bytes(const Summary &s) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  b.text("HDCS", 4).i32(1).i32(1).i32(s.version).i32(s.tool).i32(s.profiles);
  b.i32(s.version == 4 ? s.max_beams : 0).i32(s.time_scale).i32(s.ref_time).i32(s.ref_time).i32(s.ref_time + 10);
  b.i32(s.position_type).i32(s.position_scale).i32(s.ref_lat).i32(s.ref_lat - 5).i32(s.ref_lat + 5);
  b.i32(s.ref_long).i32(s.ref_long - 5).i32(s.ref_long + 5).i32(1000).i32(9000).i32(1100).i32(9100).i32(0);
  if (s.version == 4) {
    b.i32(s.profile_size);
    for (int32_t m : s.profile_mask) b.i32(m);
    for (int i = 0; i < 13; i++) b.i32(s.reserved_base + i);
    b.i32(s.beam_size);
    for (int32_t m : s.beam_mask) b.i32(m);
    for (int i = 0; i < 14; i++) b.i32(s.reserved_base + 100 + i);
  }
  return b.data();
}

// The id and text field make 256 bytes, so a profile after the summary and one comment starts at
// 96 + 256 = 352 in versions 1 to 3.
inline std::vector<unsigned char> comment_bytes(const std::string &text) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  b.text("####", 4).text(text.c_str(), 252);
  return b.data();
}

// Appends the selected fields with no gaps, so the order of these lines is the file layout. The
// count n comes from profile_bytes because it may differ from the number of beams.
inline void v4_profile(qz::test::Bytes &b, const Summary &s, const Profile &p, int n) {
  const int32_t *m = s.profile_mask;
  if (bit(m[0], 0)) b.i8(static_cast<int8_t>(p.status));
  if (bit(m[0], 1)) b.i16(static_cast<int16_t>(n));
  if (bit(m[0], 2)) b.i32(p.time_offset);
  if (bit(m[0], 3)) b.i32(p.lat_offset);
  if (bit(m[0], 4)) b.i32(p.long_offset);
  // Unit 1e-4 rad: 10000000 becomes 10000. Half a turn, 31415, still fits 16 bits, while a full
  // turn would not.
  if (bit(m[0], 5)) b.i16(static_cast<int16_t>(p.heading / 1000));
  if (bit(m[0], 6)) b.i16(static_cast<int16_t>(p.heave));
  if (bit(m[0], 7)) b.i16(static_cast<int16_t>(p.pitch / 1000));
  if (bit(m[0], 8)) b.i16(static_cast<int16_t>(p.roll / 1000));
  if (bit(m[0], 9)) b.i32(p.tide);
  if (bit(m[0], 10)) b.i32(p.velocity);
  if (bit(m[1], 0)) b.i8(static_cast<int8_t>(p.power));
  if (bit(m[1], 12)) b.u16(static_cast<uint16_t>(p.samp_rate));
  if (bit(m[2], 4)) b.u16(static_cast<uint16_t>(p.tx_beam_width));
  if (bit(m[2], 7)) b.u8(static_cast<uint8_t>(p.rx_beam_width));
  if (bit(m[3], 8)) b.i16(static_cast<int16_t>(p.ext_i16));
  if (bit(m[3], 21)) b.i32(p.ext_i32);
  if (bit(m[3], 28)) b.i32(p.ext_i32b);  // bits 28, 29 come before bit 24
  if (bit(m[3], 24)) b.i16(static_cast<int16_t>(p.ext_i16b));
  for (int block = 0; block < 2; block++) {
    // Bits 0 and 1 choose the blocks, bits 6 and 15 the fields within each chosen one. The known
    // mask has only bit 1, so block 0 is absent and block 1 holds block_i32 + 1, 4243 for 4242.
    if (!bit(m[4], block)) continue;
    if (bit(m[4], 6)) b.i32(p.block_i32 + block);
    if (bit(m[4], 15))
      for (int16_t v : p.block_values) b.i16(static_cast<int16_t>(v + block));
  }
  if (bit(m[5], 3)) b.i32(p.mask6_i32);
  if (bit(m[6], 4)) b.i8(static_cast<int8_t>(p.ext_i8));
  if (bit(m[6], 5)) b.f32(p.ext_f32);
}

inline void v4_beam(qz::test::Bytes &b, const Summary &s, const Beam &x) {
  const int32_t *m = s.beam_mask;
  // The beam masks have no bit of their own for this byte. Writing it under any other condition
  // than the reader's would shift every later field of the beam by one.
  if (bit(s.profile_mask[0], 0) && m[0] != 0) b.i8(static_cast<int8_t>(x.status));
  if (bit(m[0], 1)) b.u8(static_cast<uint8_t>(x.power));
  if (bit(m[0], 2)) b.i16(static_cast<int16_t>(x.depth));
  if (bit(m[0], 3)) b.i16(static_cast<int16_t>(x.across));
  if (bit(m[0], 4)) b.i16(static_cast<int16_t>(x.along));
  if (bit(m[0], 9)) b.i16(static_cast<int16_t>(x.accuracy));
  if (bit(m[1], 0)) b.u8(static_cast<uint8_t>(x.reflectivity));
  if (bit(m[1], 1)) b.i8(static_cast<int8_t>(x.q));
  if (bit(m[2], 1)) b.i16(static_cast<int16_t>(x.no_samples));
  if (bit(m[2], 2)) b.i32(x.offset);
  if (bit(m[2], 3)) b.i16(static_cast<int16_t>(x.centre));
  if (bit(m[3], 0)) b.i16(static_cast<int16_t>(x.depress));
  if (bit(m[3], 6)) b.f32(x.ext_f32);
  if (bit(m[4], 5)) b.i8(static_cast<int8_t>(x.ext_i8));
  if (bit(m[4], 9)) b.u16(static_cast<uint16_t>(x.ext_u16));
  if (bit(m[4], 11)) b.i32(x.ext_i32);
  if (bit(m[5], 0)) b.f32(x.ext_f32b);
}

// Returns profile_size + max_beams x beam_size bytes however many beams are given: 32 + 400 x 20 =
// 8032 for the usual version-2 fixture. The next record's position depends on that.
inline std::vector<unsigned char> profile_bytes(const Summary &s, const Profile &p) {
  qz::test::Bytes b(QZ_BIG_ENDIAN);
  // A count set by the test changes only this field, not the beams written or the record's size.
  const int n = p.num_depths >= 0 ? p.num_depths : static_cast<int>(p.beams.size());
  if (s.version == 1) {
    b.i32(p.status).i32(n).i32(p.time_offset).i32(p.lat_offset).i32(p.long_offset).i32(p.heading).i32(p.heave);
    b.i32(p.pitch).i32(p.roll).i32(p.tide).i32(p.velocity);
    b.i8(static_cast<int8_t>(p.power)).i8(1).i8(2).i8(3).i32(1500).i32(0).i32(77).i8(4).i8(5).i8(6).u8(7);
  } else if (s.version <= 3) {
    b.i32(p.time_offset).i32(p.lat_offset).i32(p.long_offset);
    // The heading's unit here is 1e-3 rad, ten times coarser than in version 4: 10000000 becomes
    // 1000. Pitch and roll use 1e-4 rad in both.
    b.i16(static_cast<int16_t>(p.heading / 10000)).i16(static_cast<int16_t>(p.heave));
    b.i16(static_cast<int16_t>(p.pitch / 1000)).i16(static_cast<int16_t>(p.roll / 1000));
    b.i16(static_cast<int16_t>(p.tide)).i16(static_cast<int16_t>(n));
    b.i8(static_cast<int8_t>(p.power)).i8(1).i8(2).i8(3).i8(4).i8(static_cast<int8_t>(p.status)).i8(5).u8(6);
    // These fields start at byte 32, so a record of 32 bytes loses them all, samp_rate included;
    // tests of the binning need the 56-byte profile.
    if (s.version == 3) {
      b.u16(1500).u16(static_cast<uint16_t>(p.samp_rate)).u8(1).u8(2).u8(3).u8(4);
      b.u16(5).u16(6).u16(static_cast<uint16_t>(p.tx_beam_width)).u16(8);
      b.u8(9).u8(static_cast<uint8_t>(p.rx_beam_width)).u8(11).u8(12).u8(13).u8(14).u8(15).u8(16);
    }
  } else {
    v4_profile(b, s, p, n);
  }
  // Fields past the record's size are not in the file.
  std::vector<unsigned char> bytes = b.data();
  // Cuts or pads: version 3 builds 56 bytes and keeps 32 for tool 36, while the known version-4
  // masks build 102 and get two zero bytes.
  bytes.resize(static_cast<size_t>(s.profile_size), 0);

  qz::test::Bytes block(QZ_BIG_ENDIAN);
  for (const Beam &x : p.beams) {
    const size_t at = block.size();
    if (s.version == 1) {
      block.i32(x.status).i32(x.depth).i32(x.across).i32(x.along).i32(11).i32(12).i32(x.depth).i32(13).i32(x.accuracy);
      block.u8(static_cast<uint8_t>(x.reflectivity)).i8(static_cast<int8_t>(x.q)).i8(1).i8(2).i8(3).i8(4).i8(5).u8(6);
      block.i32(99).i32(x.no_samples).i32(x.offset).i32(x.centre).i8(1).i8(2).i8(3).i8(4);
    } else if (s.version <= 3) {
      block.i16(static_cast<int16_t>(x.depth)).i16(static_cast<int16_t>(x.across)).i8(static_cast<int8_t>(x.status));
      // The constants 7, 8 and 99, and 9000 and 10 below, are expected by the version-3 field test
      // and must change together with it.
      block.u8(static_cast<uint8_t>(x.reflectivity)).i8(7).u8(8).i16(static_cast<int16_t>(x.along)).i16(99);
      block.i32(x.offset).i16(static_cast<int16_t>(x.no_samples)).i16(static_cast<int16_t>(x.centre));
      if (s.version == 3) {
        block.i16(static_cast<int16_t>(x.depress)).u16(9000).u8(10).u8(static_cast<uint8_t>(x.power));
        block.i8(static_cast<int8_t>(x.q)).u8(0);
      }
    } else {
      v4_beam(block, s, x);
    }
    std::vector<unsigned char> one(block.data().begin() + static_cast<std::ptrdiff_t>(at), block.data().end());
    // Versions 1 to 3: fixed-size beam records; version 4: packed.
    if (s.version != 4) {
      qz::test::Bytes sized(QZ_BIG_ENDIAN);
      // A version-3 beam of 28 bytes cut to 10 ends after the along value, losing range, offset
      // and exponent.
      one.resize(static_cast<size_t>(s.beam_size), 0);
      // Copies the earlier beams out before block is replaced, then puts them back followed by the
      // resized beam.
      std::vector<unsigned char> head(block.data().begin(), block.data().begin() + static_cast<std::ptrdiff_t>(at));
      block = qz::test::Bytes(QZ_BIG_ENDIAN);
      block.raw(head).raw(one);
    }
  }
  std::vector<unsigned char> beams = block.data();
  // Fills the room of absent beams with zeros and cuts what exceeds it. In version 4 the slack
  // gathers at the end: three beams of 37 bytes take 111 of 4 x 40 = 160.
  beams.resize(static_cast<size_t>(s.max_beams) * static_cast<size_t>(s.beam_size), 0);
  bytes.insert(bytes.end(), beams.begin(), beams.end());
  return bytes;
}

// One record of a test file: a comment when `profile` is null.
struct Record {
  // Ignored when profile is set.
  std::string comment;
  // Not owned; the profile must live until write_hdcs returns.
  const Profile *profile = nullptr;
};

// Writes the main file (summary first) and, when any profile has samples,
// its ".ss_data" file.
inline void write_hdcs(const std::string &path, Summary s, const std::vector<Record> &records) {
  std::vector<unsigned char> main;
  std::vector<unsigned char> ss;
  int profiles = 0;
  for (const Record &r : records) profiles += r.profile != nullptr ? 1 : 0;
  // Must come before summary_bytes, which writes the count into the file's first record.
  s.profiles = profiles;
  main = summary_bytes(s);
  for (const Record &r : records) {
    const std::vector<unsigned char> bytes =
        r.profile != nullptr ? profile_bytes(s, *r.profile) : comment_bytes(r.comment);
    main.insert(main.end(), bytes.begin(), bytes.end());
    // Samples are joined in record order without padding, which is what the beams' offsets have to
    // count.
    if (r.profile != nullptr)
      for (int8_t v : r.profile->samples) ss.push_back(static_cast<unsigned char>(v));
  }
  // A failed assertion leaves only this function; the calling test goes on unless it checks for
  // the failure.
  ASSERT_TRUE(qz::test::write_file(path, main));
  // Without samples no sidescan file is written, and one already at that path is left as it is.
  if (!ss.empty()) {
    ASSERT_TRUE(qz::test::write_file(path + ".ss_data", ss));
  }
}

}  // namespace hdcstest

#endif
