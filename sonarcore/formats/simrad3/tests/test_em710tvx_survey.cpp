// Format 59 survey pings: the three vendor samples read and copied through
// the format, the processed bathymetry and sidescan datagrams built byte by
// byte, both byte orders, pings without sidescan, damaged input and the
// writer's status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"
#include "support/em710_support.hpp"

namespace test_em710tvx_survey {

namespace {

using em710test::Bytes;
using em710test::Datagram;
using em710test::frame;
using em710test::of_type;
using em710test::Reader;
using em710test::sample;
using em710test::walk;
using em710test::Writer;

constexpr int kModel = 2040;
constexpr int kSerial = 101;

// The tests take this count of allocated blocks before and after their work, with readers, writers
// and temporary objects already destroyed in between, so a difference at the end means a block was
// not freed.
int blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// Offsets given here count from the first byte of the datagram, its four-byte length field
// included, so the body starts at 8.
template <typename T>
T le(const Bytes &b, std::size_t at) {
  return qz::get_le<T>(b.data() + at);
}

// ---- Fixtures built from the datagram layouts ----------------------------------

struct PingSpec {
  // The order of these members matters, because the tests fill them by position: {2, 101, 2000} is
  // counter, serial and milliseconds, and the rest keep their defaults.
  int count = 1;
  int serial = kSerial;
  int msec = 3600000;
  int nbeams = 3;
  int heave = -37;  // cm
  int model = kModel;
};

// The depth depends on the counter as well as the beam, so a beam that ends up in another ping is
// noticed. Beam 1 of ping 2 has 20 + 0.5 + 2 = 22.5.
float depth_of(const PingSpec &p, int i) {
  return 20.0f + 0.5f * static_cast<float>(i) + static_cast<float>(p.count);
}

// Processed bathymetry, 0xE3 (no per-beam heave) or 0xE5.
Bytes bath_tvx(unsigned char type, const PingSpec &p, bool little = true) {
  // The header fields end at byte 56, followed by 38 bytes per beam for 0xE5 and 34 for 0xE3.
  // Tests that patch a datagram rely on these offsets: the beam count is at 44 and the valid count
  // at 46.
  qz::test::Bytes b(little ? QZ_LITTLE_ENDIAN : QZ_BIG_ENDIAN);
  b.i32(20200512).i32(p.msec).u16(static_cast<uint16_t>(p.count)).u16(static_cast<uint16_t>(p.serial));
  // Heading 35999 does not fit a signed 16-bit integer, while heave and roll are negative, so a
  // reader that takes either kind with the wrong sign gives a different value.
  b.i32(1040000000).i32(-712345678).u16(35999).i16(static_cast<int16_t>(p.heave)).i16(-150).i16(75);
  b.u16(65535).u16(15012).f32(3.25f).u16(static_cast<uint16_t>(p.nbeams)).u16(static_cast<uint16_t>(p.nbeams));
  b.f32(14200.5f).i32(-9);
  for (int i = 0; i < p.nbeams; ++i) {
    // The window value 60000 and the quality 200 lie above the signed range of their widths, for
    // the same reason as the heading.
    b.f32(depth_of(p, i)).f32(-30.0f + 7.5f * i).f32(0.125f * i).u16(static_cast<uint16_t>(60000 + i)).u8(200);
    b.i8(-4).u8(131).i8(-2).i16(static_cast<int16_t>(-251 + i));
    b.f32(45.0f + i).f32(359.5f).f32(0.0625f * (i + 1));
    // This field is the one difference between the two layouts. Its values differ from the ping's
    // heave of -37 cm, which shows whether a reader took the beam's own heave or derived it.
    if (type == 0xE5) b.f32(-0.5f + 0.01f * i);
    b.u8(static_cast<uint8_t>(i % 3 == 2 ? 5 : 0)).u8(0);
  }
  // One spare byte makes the whole datagram even. With three 0xE5 beams it is 56 + 114 + 1 bytes
  // and three closing ones, 174 in all.
  b.u8(0);
  return frame(type, p.model, b.data(), little);
}

// Processed sidescan: beams with the given sample counts, `pixels` pixels.
Bytes ss_tvx(const PingSpec &p, const std::vector<int> &samples, int pixels, bool little = true) {
  qz::test::Bytes b(little ? QZ_LITTLE_ENDIAN : QZ_BIG_ENDIAN);
  b.i32(20200512).i32(p.msec).u16(static_cast<uint16_t>(p.count)).u16(static_cast<uint16_t>(p.serial));
  // The beam count lands at byte 34 and the pixel count at 40, where the damaged-input cases
  // overwrite them. The beam table follows at 44 with 6 bytes per beam.
  b.f32(13000.0f).u16(65000).i16(-300).i16(-2500).u16(10).u16(7).u16(static_cast<uint16_t>(samples.size()));
  b.f32(0.25f).i32(pixels);
  int total = 0;
  for (std::size_t j = 0; j < samples.size(); ++j) {
    b.i8(static_cast<int8_t>(-1 - static_cast<int>(j))).u8(static_cast<uint8_t>(j + 1));
    // The second value is the centre sample, half the count rounded down: 3 samples give 1.
    b.u16(static_cast<uint16_t>(samples[j])).u16(static_cast<uint16_t>(samples[j] / 2));
    total += samples[j];
  }
  // Samples run on through all beams as -1, -2, -3 and so on, so a value tells its place in the
  // joined series. With counts 3 and 2, the second beam starts with -4.
  for (int k = 0; k < total; ++k) b.i16(static_cast<int16_t>(-k - 1));
  for (int k = 0; k < pixels; ++k) b.i16(static_cast<int16_t>(k - 5000));
  // The along-track values cycle through -48 to 48, a pattern unlike the rising pixel values, so
  // swapped arrays would not compare equal.
  for (int k = 0; k < pixels; ++k) b.i16(static_cast<int16_t>(k % 97 - 48));
  b.u8(0);
  return frame(0xE4, p.model, b.data(), little);
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// ---- An independent big-endian rendering ------------------------------------------
// Each datagram's fields, in order, as widths from the layouts; a field of
// width 1 keeps its byte, wider ones are reversed.

std::vector<int> field_widths(const Bytes &dg) {
  // The counts that size the tables are read as little-endian, so this must be given the datagram
  // before any of its bytes are reversed.
  std::vector<int> w;
  auto add = [&w](std::initializer_list<int> f, int times = 1) {
    for (int k = 0; k < times; ++k) w.insert(w.end(), f);
  };
  switch (dg[5]) {
    case 'X':
      add({4, 4, 2, 2, 2, 2, 4, 2, 2, 4, 4});
      // Each beam entry takes 20 bytes and the table starts at 40, the same numbers the sample
      // test uses to pick beams out by hand.
      add({4, 4, 4, 2, 1, 1, 1, 1, 2}, le<uint16_t>(dg, 28));
      break;
    case 'N': {
      add({4, 4, 2, 2, 2, 2, 2, 2, 4, 4});
      // Two tables follow each other here, the transmit sectors counted at 22 and then the beams
      // counted at 24, so their order must match the datagram.
      add({2, 2, 4, 4, 4, 2, 1, 1, 4}, le<uint16_t>(dg, 22));
      add({2, 1, 1, 2, 1, 1, 4, 2, 1, 1}, le<uint16_t>(dg, 24));
      break;
    }
    case 'O':
      add({4, 4, 2, 2, 2, 1, 1});
      // The table holds one float per beam and parameter, hence the product. With 400 beams and 1
      // parameter there are 400 fields of width 4.
      add({4}, le<uint16_t>(dg, 20) * static_cast<int8_t>(dg[22]));
      break;
    case 'Y':
    case 0xE4: {
      const bool tvx = dg[5] == 0xE4;
      add({4, 4, 2, 2, 4, 2, 2, 2, 2, 2, 2});
      if (tvx) add({4, 4});
      const int nbeams = le<uint16_t>(dg, 34);
      const std::size_t beams_at = tvx ? 44 : 36;
      int samples = 0;
      // The number of samples is not stored as a total, so it is added up from the beam entries,
      // whose count sits 2 bytes into each 6-byte entry.
      for (int j = 0; j < nbeams; ++j) samples += le<uint16_t>(dg, beams_at + 6 * j + 2);
      add({1, 1, 2, 2}, nbeams);
      add({2}, samples);
      if (tvx) add({2, 2}, le<int32_t>(dg, 40));
      break;
    }
    case 0xE5:
      add({4, 4, 2, 2, 4, 4, 2, 2, 2, 2, 2, 2, 4, 2, 2, 4, 4});
      add({4, 4, 4, 2, 1, 1, 1, 1, 2, 4, 4, 4, 4, 1, 1}, le<uint16_t>(dg, 44));
      break;
    default:
      // An unlisted type fails the test at this point. The list then stays empty and the body
      // keeps its byte order.
      ADD_FAILURE() << "no layout for type " << int(dg[5]);
  }
  return w;
}

// Bytes 4 and 5 are single-byte fields and stay in place. The result has the same length as the
// input, since each field is reversed where it stands.
Bytes big_endian(const Bytes &dg) {
  Bytes out = dg;
  auto reverse = [&out](std::size_t at, int width) { std::reverse(out.begin() + at, out.begin() + at + width); };
  reverse(0, 4);  // length
  reverse(6, 2);  // model
  std::size_t at = 8;
  for (int w : field_widths(dg)) {
    reverse(at, w);
    at += w;
  }
  // The last three bytes must lie outside the field list, otherwise a layout is too long and a
  // closing byte or the checksum would be reversed as part of a field. Unlisted spare bytes before
  // them are allowed.
  EXPECT_LE(at + 3, dg.size());
  // The checksum is a sum of single bytes, so reordering bytes within fields does not change its
  // value and only its own two bytes need turning round.
  reverse(dg.size() - 2, 2);  // checksum
  return out;
}

// ---- Reading ---------------------------------------------------------------------

struct Beam {
  float depth, xtrack, ltrack;
  // Comparison is exact, without tolerance, because copying and byte swapping must keep each float
  // bit for bit.
  bool operator==(const Beam &) const = default;
};

// What a survey record holds, for comparing two readings of one ping.
struct Ping {
  int count = 0, serial = 0, msec = 0, nbeams = 0, raw_nbeams = 0, quality_nbeams = 0, npixels = 0, pixels = 0;
  std::vector<Beam> beams{};
  std::vector<float> range{}, quality{};
  std::vector<short> ssraw{}, ss{};
  bool operator==(const Ping &) const = default;
};

// Values are copied out of the store's current ping, so the result stays as it was when a later
// read changes the store.
Ping snapshot(const qzsys_simrad3 &s) {
  const qzsys_simrad3_ping &p = s.pings[s.ping_index];
  // The initialisers follow the member order of the struct. A raw range or quality table whose
  // read flag is not set counts as zero beams, so its contents take no part in comparisons.
  Ping out{p.png_count,
           p.png_serial,
           p.png_msec,
           p.png_nbeams,
           p.png_raw_read ? p.png_raw_nbeams : 0,
           p.png_quality_read ? p.png_quality_nbeams : 0,
           p.png_npixels,
           p.png_pixels_ss};
  for (int i = 0; i < p.png_nbeams; ++i)
    out.beams.push_back({p.png_depth[i], p.png_acrosstrack[i], p.png_alongtrack[i]});
  for (int i = 0; i < out.raw_nbeams; ++i) out.range.push_back(p.png_raw_rxrange[i]);
  for (int i = 0; i < out.quality_nbeams; ++i) out.quality.push_back(p.png_quality_parameters[i][0]);
  out.ssraw.assign(p.png_ssraw, p.png_ssraw + p.png_npixels);
  // The whole pixel row is kept, not just the filled part, so the null values on either side of
  // the image are compared too.
  out.ss.assign(p.png_ss, p.png_ss + QZSYS_SIMRAD3_MAXPIXELS);
  return out;
}

struct Reading {
  std::vector<int> kinds;
  std::vector<Ping> pings;
  std::vector<int> errors;  // of failed reads before the end
  int last_error = 0;
};

// Reads go on after an error that is not positive, which is collected in errors, and stop at a
// positive one, which becomes last_error.
Reading read_all(const std::string &path, int verbose = 0) {
  Reading out;
  Reader r(path, verbose, QZF_EM710TVX);
  // A fatal assertion cannot be used in a function that returns a value, so a failed open is
  // reported and an empty reading is returned.
  EXPECT_TRUE(r.ok()) << r.open_error();
  if (!r.ok()) return out;
  // The bound stops a reader that keeps failing without reaching the end. In that case last_error
  // stays 0 and the callers' check for end of file fails.
  for (int guard = 0; guard < 100000; ++guard) {
    int error = 0;
    if (r.next(&error) != QZ_SUCCESS) {
      if (error > 0) {
        out.last_error = error;
        break;
      }
      out.errors.push_back(error);
      continue;
    }
    // Kinds lists every record read, survey or not, while pings gets the survey ones, so the
    // difference of their sizes is the number of other records.
    out.kinds.push_back(r.store()->kind);
    if (r.store()->kind == QZ_DATA_DATA) out.pings.push_back(snapshot(*r.store()));
  }
  return out;
}

std::string write_temp(qz::test::TempDir &dir, const char *name, const Bytes &bytes) {
  const std::string path = dir.path(name);
  qz::test::write_file(path, bytes);
  return path;
}

struct Sample {
  const char *name;
  int surveys;
};
// The number is how many distinct pings, by counter and serial, the sample has XYZ88 datagrams
// for. It has to change together with the file.
constexpr Sample kSamples[] = {{"em2040_0077_belgica.all", 9}, {"em710_g.all", 10}, {"em2045_a_y.all", 35}};

// ---- Tests -------------------------------------------------------------------------

// Each vendor sample reads to its end with one survey record per XYZ88, whose
// beams are those the datagram holds, and no skipped byte.
TEST(Em710tvxSurveyFiles, EverySampleGivesItsPingsWithTheirBeams) {
  const int before = blocks();
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = sample(s.name);
    QZ_REQUIRE_FILE(path);
    // The key is counter and serial, since two heads can share a counter. Datagrams with the same
    // key add their beams to one entry.
    std::map<std::pair<int, int>, std::vector<Beam>> expected;
    for (const Datagram &g : of_type(walk(qz::test::read_file(path)), 'X')) {
      std::vector<Beam> &beams = expected[{le<uint16_t>(g.bytes, 16), le<uint16_t>(g.bytes, 18)}];
      for (int i = 0; i < le<uint16_t>(g.bytes, 28); ++i)
        beams.push_back(
            {le<float>(g.bytes, 40 + 20 * i), le<float>(g.bytes, 44 + 20 * i), le<float>(g.bytes, 48 + 20 * i)});
    }
    ASSERT_EQ(static_cast<int>(expected.size()), s.surveys);

    // Skipped bytes are reported at verbose 1 or above, so the reading runs at 1 to make the
    // search of the output meaningful.
    testing::internal::CaptureStderr();
    const Reading r = read_all(path, 1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("skipped"), std::string::npos) << err;
    EXPECT_EQ(r.last_error, QZ_ERROR_READ_EOF);
    EXPECT_TRUE(r.errors.empty());
    ASSERT_EQ(static_cast<int>(r.pings.size()), s.surveys);
    for (const Ping &p : r.pings) {
      SCOPED_TRACE(p.count);
      auto it = expected.find({p.count, p.serial});
      ASSERT_NE(it, expected.end());
      EXPECT_EQ(p.beams, it->second);
      EXPECT_GT(p.npixels, 0);  // the seabed image came with it
      // Taking out each matched ping makes a second record of the same ping fail at the lookup.
      // Together with the equal counts this shows that each expected ping came back once.
      expected.erase(it);
    }
  }
  EXPECT_EQ(blocks(), before);
}

// A copy holds each ping as raw range and angle and quality factors where
// read, then processed bathymetry and sidescan, never the vendor's own; it
// reads to the same records, and copying it again changes no byte.
TEST(Em710tvxSurveyFiles, CopiesHoldProcessedPingsAndCopyAgainUnchanged) {
  const int before = blocks();
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = sample(s.name);
    QZ_REQUIRE_FILE(path);
    qz::test::TempDir dir;
    const std::string copy1 = dir.path("copy1.all"), copy2 = dir.path("copy2.all");
    std::vector<std::string> dump1, dump2;
    // The dumps describe the records met while copying. They are compared below between the first
    // and second copy, so the text must not depend on whether the input held vendor or processed
    // datagrams.
    const auto r1 = qz::test::copy_file(QZF_EM710TVX, path, copy1, &dump1);
    EXPECT_EQ(r1.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r1.write_error, 0);
    const auto r2 = qz::test::copy_file(QZF_EM710TVX, copy1, copy2, &dump2);
    EXPECT_EQ(r2.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(dump1, dump2);
    EXPECT_EQ(qz::test::read_file(copy1), qz::test::read_file(copy2));

    const auto in = walk(qz::test::read_file(path));
    const auto out = walk(qz::test::read_file(copy1));
    EXPECT_TRUE(of_type(out, 'X').empty());
    EXPECT_TRUE(of_type(out, 'Y').empty());
    EXPECT_EQ(static_cast<int>(of_type(out, 0xE5).size()), s.surveys);
    // Vendor sidescan is replaced one for one by the processed form, so the numbers must agree
    // across the two types.
    EXPECT_EQ(of_type(out, 0xE4).size(), of_type(in, 'Y').size());
    // Raw range and angle and quality factors of pings that have bathymetry.
    auto of_pings = [&in](unsigned char type) {
      // Each raw datagram is compared with every XYZ88 and counted on a match. One whose ping has
      // no bathymetry adds nothing, as it is not expected in the copy.
      std::size_t n = 0;
      for (const Datagram &g : of_type(in, type))
        for (const Datagram &x : of_type(in, 'X'))
          n += le<uint32_t>(g.bytes, 16) == le<uint32_t>(x.bytes, 16);  // counter and serial
      return n;
    };
    EXPECT_EQ(of_type(out, 'N').size(), of_pings('N'));
    EXPECT_EQ(of_type(out, 'O').size(), of_pings('O'));
    // Per ping: N, then O (where read), then E5 and E4.
    const std::map<unsigned char, std::vector<unsigned char>> next = {
        {'N', {'O', 0xE5}}, {'O', {0xE5}}, {0xE5, {0xE4}}};
    // Writing k + 1 on the left keeps an empty list from wrapping below zero. The last datagram
    // has no successor and is left out of the check.
    for (std::size_t k = 0; k + 1 < out.size(); ++k) {
      auto it = next.find(out[k].type);
      if (it == next.end()) continue;
      SCOPED_TRACE(k);
      EXPECT_NE(std::find(it->second.begin(), it->second.end(), out[k + 1].type), it->second.end());
    }

    const Reading a = read_all(path), b = read_all(copy1);
    // Records other than survey pings are compared by number here, and the pings themselves by
    // content.
    EXPECT_EQ(a.kinds.size() - a.pings.size(), b.kinds.size() - b.pings.size());
    EXPECT_EQ(a.pings, b.pings);
  }
  EXPECT_EQ(blocks(), before);
}

// The same datagrams in either byte order read to the same pings: vendor
// survey datagrams of a sample, and the processed ones of its copy.
TEST(Em710tvxSurveyFiles, BigEndianRenderingReadsAlike) {
  const std::string path = sample("em710_g.all");
  QZ_REQUIRE_FILE(path);
  qz::test::TempDir dir;
  const std::string copy = dir.path("copy.all");
  ASSERT_EQ(qz::test::copy_file(QZF_EM710TVX, path, copy).fatal_error, QZ_ERROR_READ_EOF);

  struct Case {
    const char *what;
    std::string from;
    std::vector<unsigned char> types;
  };
  // Two sources are needed because the copy no longer holds the vendor bathymetry and sidescan,
  // and the sample supplies the vendor layouts. The types listed are those field_widths knows.
  const Case cases[] = {{"vendor", path, {'N', 'O', 'X', 'Y'}}, {"processed", copy, {'N', 'O', 0xE5, 0xE4}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes little, big;
    int survey = 0;
    for (const Datagram &g : walk(qz::test::read_file(c.from))) {
      if (std::find(c.types.begin(), c.types.end(), g.type) == c.types.end()) continue;
      // Twelve survey datagrams make three pings when all four types are present for each, enough
      // for the check on two or more below.
      if (++survey > 12) break;
      little.insert(little.end(), g.bytes.begin(), g.bytes.end());
      const Bytes swapped = big_endian(g.bytes);
      big.insert(big.end(), swapped.begin(), swapped.end());
    }
    const Reading a = read_all(write_temp(dir, "le.all", little));
    const Reading b = read_all(write_temp(dir, "be.all", big));
    ASSERT_GE(a.pings.size(), 2u);
    EXPECT_EQ(a.pings, b.pings);
    EXPECT_EQ(a.kinds, b.kinds);
    EXPECT_EQ(b.last_error, QZ_ERROR_READ_EOF);
    // Two readings that both lack raw ranges or sidescan samples would also compare equal, so the
    // first ping must have them.
    EXPECT_GT(a.pings[0].range.size(), 0u);
    EXPECT_GT(a.pings[0].ssraw.size(), 0u);
  }
}

// Processed datagrams decode to the values their bytes hold and are written
// back unchanged; 0xE3 takes each beam's heave from the ping's.
TEST(Em710tvxSurveyDatagrams, ProcessedPingDecodesAndWritesBack) {
  const int before = blocks();
  qz::test::TempDir dir;
  const PingSpec spec;
  const Bytes e5 = bath_tvx(0xE5, spec), e3 = bath_tvx(0xE3, spec), e4 = ss_tvx(spec, {3, 2}, 1000);
  const std::string in3 = write_temp(dir, "e3.all", join({e3, e4}));
  const std::string in5 = write_temp(dir, "e5.all", join({e5, e4}));

  for (const std::string &in : {in3, in5}) {
    SCOPED_TRACE(in);
    Reader r(in, 0, QZF_EM710TVX);
    ASSERT_TRUE(r.ok());
    int error = 0;
    // The reader learns the byte order from the file itself. Both inputs are little-endian, so the
    // value turns from -1 to 1 with the first read.
    EXPECT_EQ(r.d()->save_int[2], -1);  // byte order not known before the first label
    ASSERT_EQ(r.next(&error), QZ_SUCCESS) << error;
    EXPECT_EQ(r.d()->save_int[2], 1);
    ASSERT_EQ(r.store()->kind, QZ_DATA_DATA);
    const qzsys_simrad3_ping &p = r.store()->pings[r.store()->ping_index];
    EXPECT_EQ(p.png_latitude, 1040000000);
    EXPECT_EQ(p.png_longitude, -712345678);
    EXPECT_EQ(p.png_heading, 35999);
    EXPECT_EQ(p.png_heave, -37);
    EXPECT_EQ(p.png_roll, -150);
    EXPECT_EQ(p.png_speed, 65535);  // unsigned: no speed, not -1
    EXPECT_EQ(p.png_spare, -9);
    EXPECT_EQ(p.png_nbeams, 3);
    EXPECT_EQ(p.png_window[2], 60002);
    EXPECT_EQ(p.png_iba[0], -4);
    EXPECT_EQ(p.png_amp[1], -250);
    // Beam 2 was written as 0.0625 * 3 = 0.1875. The other constants below follow in the same way
    // from the formulas in bath_tvx.
    EXPECT_FLOAT_EQ(p.png_range[2], 0.1875f);
    EXPECT_EQ(p.png_beamflag[2], 5);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(p.png_depth[i], depth_of(spec, i));
      // For 0xE3 the ping's -37 cm becomes -0.37 m for every beam. For 0xE5 the beam's own value
      // must be kept.
      EXPECT_FLOAT_EQ(p.png_bheave[i], in == in3 ? -0.37f : -0.5f + 0.01f * i);
    }
    // Sidescan: samples, their start per beam, pixels centred.
    EXPECT_EQ(p.png_nbeams_ss, 2);
    EXPECT_EQ(p.png_bsn, -300);
    // The start of a beam is the sum of the counts before it: with 3 and 2 samples the second
    // begins at 3, and the total of 5 is the sample count checked next.
    EXPECT_EQ(p.png_start_sample[1], 3);
    EXPECT_EQ(p.png_npixels, 5);
    EXPECT_EQ(p.png_ssraw[4], -5);
    EXPECT_EQ(p.png_pixels_ss, 1000);
    // A thousand pixels in a row of 2048 leave (2048 - 1000) / 2 = 524 on each side, so the image
    // fills 524 to 1523 and its neighbours hold the null value.
    EXPECT_EQ(p.png_ss[523], QZSYS_SIMRAD3_SS_NULL);
    EXPECT_EQ(p.png_ss[524], -5000);
    EXPECT_EQ(p.png_ss[1523], 999 - 5000);
    EXPECT_EQ(p.png_ss[1524], QZSYS_SIMRAD3_SS_NULL);
    EXPECT_EQ(p.png_ssalongtrack[524 + 50], 50 % 97 - 48);
    EXPECT_EQ(p.png_ssalongtrack[1524], 0);

    const std::string out = dir.path("out.all");
    {
      // The writer lives in its own block so that it is closed before the file is read back.
      Writer w(out, QZF_EM710TVX);
      ASSERT_TRUE(w.ok());
      EXPECT_EQ(w.put(r.store(), &error), QZ_SUCCESS);
    }
    const Bytes written = qz::test::read_file(out);
    if (in == in5) {
      EXPECT_EQ(written, join({e5, e4}));
    } else {
      // Written as 0xE5 with the derived heave.
      const PingSpec s5 = spec;
      Bytes expect = bath_tvx(0xE5, s5);
      // Beams start at byte 56 and take 38 bytes each, with heave 32 bytes into the entry. The
      // three values therefore go to 88, 126 and 164.
      for (int i = 0; i < 3; ++i) qz::put_le<float>(expect.data() + 56 + 38 * i + 32, -0.37f);
      unsigned sum = 0;
      // Patching the heave changes the checksum, so it is formed again: the sum of the bytes from
      // the type at 5 up to, but not including, the last three, cut to 16 bits.
      for (std::size_t k = 5; k + 3 < expect.size(); ++k) sum += expect[k];
      qz::put_le<uint16_t>(expect.data() + expect.size() - 2, static_cast<uint16_t>(sum));
      EXPECT_EQ(written, join({expect, e4}));
    }
  }
  EXPECT_EQ(blocks(), before);
}

// The verbose-5 listings walk the same layouts as the codecs.
TEST(Em710tvxSurveyDatagrams, VerboseListingsNameTheirTables) {
  qz::test::TempDir dir;
  const PingSpec spec;
  // The first ping has no sidescan and comes back when the bathymetry of ping 2 arrives, so both
  // bathymetry layouts are read and listed.
  const std::string in =
      write_temp(dir, "in.all", join({bath_tvx(0xE3, spec), bath_tvx(0xE5, {2}), ss_tvx({2}, {3, 2}, 6)}));
  testing::internal::CaptureStderr();
  {
    const std::string out = dir.path("out.all");
    Reader r(in, 5, QZF_EM710TVX);
    Writer w(out, QZF_EM710TVX);
    int error = 0;
    while (r.next(&error) == QZ_SUCCESS) EXPECT_EQ(qz_write_ping(5, w.d(), r.store(), &error), QZ_SUCCESS);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // Three readers but two writers are expected, because an 0xE3 ping is written as 0xE5.
  for (const char *text : {"qzr_em710tvx_rd_bath2_tvx", "qzr_em710tvx_rd_bath3_tvx", "qzr_em710tvx_rd_ss2_tvx",
                           "qzr_em710tvx_wr_bath3_tvx", "qzr_em710tvx_wr_ss2_tvx",
                           "dbg5       cnt  depth xtrack ltrack win  qual  iba det cln amp depression azimuth range "
                           "heave flag\n",
                           "dbg5       cnt  index sort samples start center\n", "dbg5       cnt  ss ssalongtrack\n"})
    EXPECT_NE(err.find(text), std::string::npos) << text;
}

// Pings written without sidescan come back: each when the next bathymetry of
// its head arrives, the last ones at the end of the file.
TEST(Em710tvxSurveyDatagrams, PingsWithoutSidescanAreReturned) {
  qz::test::TempDir dir;
  // The first two belong to one head and b1 to another with the same counter, so pings can be told
  // apart just by counter and serial together.
  const PingSpec a1{1, 101, 1000}, a2{2, 101, 2000}, b1{1, 202, 1000}, a3{3, 101, 3000};
  // Model 30 completes on its bathymetry only after raw range and angle; an
  // earlier ping of another head shows which ping was handed out first.
  const PingSpec m1{1, 101, 1000, 3, -37, 30}, early{1, 202, 500, 3, -37, 30};
  struct Case {
    const char *what;
    Bytes file;
    std::vector<std::pair<int, int>> pings;  // counter, serial in reading order
    bool sidescan = false;                   // every ping keeps its sidescan
  };
  // With two heads, a1 comes out when a2 arrives, then b1 and a2 at the end of the file. In the
  // last case both pings are still held at the end, and the one at 500 ms comes before the one at
  // 1000 ms although it was read later.
  const Case cases[] = {
      {"one ping", bath_tvx(0xE5, a1), {{1, 101}}},
      {"one head", join({bath_tvx(0xE5, a1), bath_tvx(0xE5, a2)}), {{1, 101}, {2, 101}}},
      {"two heads", join({bath_tvx(0xE5, a1), bath_tvx(0xE5, b1), bath_tvx(0xE5, a2)}), {{1, 101}, {1, 202}, {2, 101}}},
      {"sidescan on the middle ping",
       join({bath_tvx(0xE5, a1), bath_tvx(0xE5, a2), ss_tvx(a2, {4}, 10), bath_tvx(0xE5, a3)}),
       {{1, 101}, {2, 101}, {3, 101}}},
      {"sidescan before bathymetry", join({ss_tvx(a1, {4}, 10), bath_tvx(0xE5, a1)}), {{1, 101}}, true},
      {"model 30, sidescan after bathymetry",
       join({bath_tvx(0xE5, m1), ss_tvx(m1, {4}, 10), bath_tvx(0xE5, early)}),
       {{1, 101}, {1, 202}}},
      {"model 30, bathymetry after sidescan but no raw range",
       join({ss_tvx(m1, {4}, 10), bath_tvx(0xE5, m1), bath_tvx(0xE5, early)}),
       {{1, 202}, {1, 101}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = write_temp(dir, "in.all", c.file);
    const Reading r = read_all(in);
    EXPECT_EQ(r.last_error, QZ_ERROR_READ_EOF);
    EXPECT_TRUE(r.errors.empty());
    std::vector<std::pair<int, int>> got;
    for (const Ping &p : r.pings) got.emplace_back(p.count, p.serial);
    EXPECT_EQ(got, c.pings);
    for (const Ping &p : r.pings) {
      EXPECT_EQ(p.nbeams, 3);
      // Depths depend on the counter, so this catches a ping returned under its own number with
      // the beams of another.
      EXPECT_FLOAT_EQ(p.beams[1].depth, depth_of(PingSpec{p.count}, 1));
      if (c.sidescan) {
        EXPECT_EQ(p.npixels, 4);
      }
    }
    // Written back, each ping is the same datagrams again.
    const std::string out = dir.path("out.all");
    EXPECT_EQ(qz::test::copy_file(QZF_EM710TVX, in, out).fatal_error, QZ_ERROR_READ_EOF);
    // Numbers of datagrams are compared rather than bytes, because a file that starts with
    // sidescan comes back with its bathymetry first.
    EXPECT_EQ(walk(qz::test::read_file(out)).size(), walk(c.file).size());
  }
}

// Bytes between datagrams are reported exactly at verbose 1, silently passed
// over at 0.
TEST(Em710tvxSurveyDatagrams, GarbageBetweenDatagramsIsReportedAtVerboseOne) {
  qz::test::TempDir dir;
  const Bytes garbage = {0x11, 0x22, 0x00, 0x33, 0x44};
  // The second ping comes from the same head, so the reader has to get past the five stray bytes
  // to find it.
  const std::string in =
      write_temp(dir, "in.all", join({bath_tvx(0xE5, {1}), garbage, bath_tvx(0xE5, {2, kSerial, 2000})}));
  for (int verbose : {0, 1}) {
    SCOPED_TRACE(verbose);
    testing::internal::CaptureStderr();
    Reading r;
    int reports = 0;
    {
      Reader rd(in, verbose, QZF_EM710TVX);
      ASSERT_TRUE(rd.ok());
      int error = 0;
      while (rd.next(&error) == QZ_SUCCESS) r.pings.push_back(snapshot(*rd.store()));
      r.last_error = error;
      // The number of reports is fetched while the reader still exists, and the captured text is
      // taken after it has closed.
      reports = rd.d()->save_int[9];
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.pings.size(), 2u);
    EXPECT_EQ(r.last_error, QZ_ERROR_READ_EOF);
    const std::string report = "QZF_EM710TVX skipped 5 bytes between records 02E5:741 and 02E5:741\n";
    if (verbose == 0) {
      EXPECT_EQ(err.find("skipped"), std::string::npos) << err;
      EXPECT_EQ(reports, 0);
    } else {
      EXPECT_NE(err.find(report), std::string::npos) << err;
      EXPECT_EQ(reports, 1);
    }
  }
}

// A datagram whose counts do not fit the store is unintelligible; the ping
// records keep counts within their arrays, and reading goes on.
TEST(Em710tvxSurveyDatagrams, BadCountsAreUnintelligibleAndReadingGoesOn) {
  qz::test::TempDir dir;
  const PingSpec bad{7, 303, 500, 3};
  // The type of the value sets how many bytes are overwritten, which is why the cases spell out
  // uint16_t or int32_t. The datagram is passed by value, so the one given stays as it was.
  auto patched = [](Bytes dg, std::size_t at, auto value) {
    qz::put_le(dg.data() + at, value);
    return dg;
  };
  PingSpec many = bad;
  // This datagram really contains 1025 beams, so it is long enough and just the limit is exceeded.
  // The case with 40 beams is the reverse: it would need 40 * 38 = 1520 bytes of beams and has
  // 114.
  many.nbeams = 1025;
  struct Case {
    const char *what;
    Bytes datagram;
  };
  const Case cases[] = {
      {"0xE5 beams 1025", bath_tvx(0xE5, many)},
      {"0xE3 beams 1025", bath_tvx(0xE3, many)},
      {"0xE5 valid above beams", patched(bath_tvx(0xE5, bad), 46, uint16_t{4})},
      {"0xE5 shorter than its beams", patched(bath_tvx(0xE5, bad), 44, uint16_t{40})},
      {"0xE4 beams 1025", patched(ss_tvx(bad, {1}, 4), 34, uint16_t{1025})},
      {"0xE4 pixels 2049", patched(ss_tvx(bad, {1}, 4), 40, int32_t{2049})},
      {"0xE4 pixels -1", patched(ss_tvx(bad, {1}, 4), 40, int32_t{-1})},
      {"0xE4 samples above 65535", ss_tvx(bad, {40000, 40000}, 0)},
  };
  // Vendor raw range and angle and quality factors of a sample, with counts
  // beyond the store.
  const std::string path = sample("em710_g.all");
  QZ_REQUIRE_FILE(path);
  const auto vendor = walk(qz::test::read_file(path));
  const Case vendor_cases[] = {
      {"N sectors 20", patched(of_type(vendor, 'N').at(0).bytes, 22, uint16_t{20})},
      {"N beams 1025", patched(of_type(vendor, 'N').at(0).bytes, 24, uint16_t{1025})},
      {"O beams 1025", patched(of_type(vendor, 'O').at(0).bytes, 20, uint16_t{1025})},
  };
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.insert(all.end(), std::begin(vendor_cases), std::end(vendor_cases));
  for (const Case &c : all) {
    SCOPED_TRACE(c.what);
    // The good ping has another serial than the bad ones built here, and as it has no sidescan it
    // is returned at the end of the file.
    const std::string in = write_temp(dir, "in.all", join({c.datagram, bath_tvx(0xE5, {1})}));
    Reader r(in, 0, QZF_EM710TVX);
    ASSERT_TRUE(r.ok());
    int error = 0;
    EXPECT_EQ(r.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    for (const qzsys_simrad3_ping &p : r.store()->pings) {
      // Bit i of slots_ready stands for slot i, and the index comes from the element's distance to
      // the start of the array. Slots without their bit are passed over.
      if (!(r.store()->slots_ready & (1u << (&p - r.store()->pings)))) continue;
      EXPECT_LE(p.png_nbeams, QZSYS_SIMRAD3_MAXBEAMS);
      EXPECT_LE(p.png_raw_nbeams, QZSYS_SIMRAD3_MAXBEAMS);
      EXPECT_LE(p.png_raw_ntx, QZSYS_SIMRAD3_MAXTX);
      EXPECT_LE(p.png_quality_nbeams, QZSYS_SIMRAD3_MAXBEAMS);
      EXPECT_LE(p.png_nbeams_ss, QZSYS_SIMRAD3_MAXBEAMS);
      EXPECT_TRUE(p.png_pixels_ss >= 0 && p.png_pixels_ss <= QZSYS_SIMRAD3_MAXPIXELS);
      EXPECT_LE(p.png_npixels, QZSYS_SIMRAD3_MAXRAWPIXELS);
    }
    ASSERT_EQ(r.next(&error), QZ_SUCCESS) << error;
    EXPECT_EQ(r.store()->pings[r.store()->ping_index].png_count, 1);
    // The end must follow at once, since a ping returned here would mean that the rejected
    // datagram had left a record behind.
    EXPECT_EQ(r.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

// A water-column datagram is a record of its own, written back unchanged,
// padded to an even length.
TEST(Em710tvxSurveyDatagrams, WaterColumnRoundTripsWithItsPad) {
  qz::test::TempDir dir;
  // An even and an odd number of samples take both paths: 100 get a pad byte and 101 need none, so
  // both datagrams have the same length.
  for (int samples : {100, 101}) {
    SCOPED_TRACE(samples);
    qz::test::Bytes b;
    b.i32(20200512).i32(3600500).u16(9).u16(kSerial).u16(1).u16(1).u16(1).u16(256).u16(1).u16(15010);
    b.i32(1234500).i16(-12).u16(1).u16(2).u16(3);
    b.i16(-150).i16(300).u8(0).u8(0);                                              // transmit sector
    b.i16(-6500).i16(-2).u16(static_cast<uint16_t>(samples)).u16(77).u8(0).u8(5);  // beam
    for (int k = 0; k < samples; ++k) b.i8(static_cast<int8_t>(k - 64));
    if (samples % 2 == 0) b.u8(0);
    const Bytes dg = frame('k', kModel, b.data());
    // The length leaves out its own four bytes: 4 for the rest of the header, 52 of fields, 101 of
    // samples with pad and 3 at the end give 160.
    EXPECT_EQ(le<uint32_t>(dg, 0), 160u);
    const std::string in = write_temp(dir, "wc.all", dg), out = dir.path("out.all");
    std::vector<std::string> dump;
    const auto r = qz::test::copy_file(QZF_EM710TVX, in, out, &dump);
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    ASSERT_EQ(dump.size(), 1u);
    // Searching backwards from position 0 can match just at the start, so this tests how the text
    // begins.
    EXPECT_EQ(dump[0].rfind("kind 46", 0), 0u) << dump[0];
    EXPECT_EQ(qz::test::read_file(out), dg);
  }
}

// A file cut anywhere inside its pings ends with the end of data and never
// reads past what it has.
TEST(Em710tvxSurveyDatagrams, FileCutInsideAPingEnds) {
  const std::string path = sample("em2045_a_y.all");
  QZ_REQUIRE_FILE(path);
  qz::test::TempDir dir;
  const std::string copy = dir.path("copy.all");
  ASSERT_EQ(qz::test::copy_file(QZF_EM710TVX, path, copy).fatal_error, QZ_ERROR_READ_EOF);
  for (const std::string &from : {path, copy}) {
    const Bytes all = qz::test::read_file(from);
    const auto dgs = walk(all);
    for (const Datagram &g : dgs) {
      // Datagrams ahead of the first bathymetry or sidescan one are passed over here but stay
      // whole in the cut file.
      if (g.type != 'X' && g.type != 'Y' && g.type != 0xE5 && g.type != 0xE4) continue;
      // The cuts fall inside the length field, in the body after it, at the middle, and one byte
      // before the datagram is complete.
      for (std::size_t cut :
           {g.offset + 3, g.offset + 30, g.offset + g.bytes.size() / 2, g.offset + g.bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        const Reading r = read_all(write_temp(dir, "cut.all", Bytes(all.begin(), all.begin() + cut)));
        EXPECT_EQ(r.last_error, QZ_ERROR_READ_EOF);
      }
      break;  // the first ping's datagrams are enough
    }
  }
}

// A survey record some of whose parts cannot be written reports the first
// failure, not the status of the last datagram written.
TEST(Em710tvxSurveyDatagrams, WritingReportsTheFirstFailure) {
  qz::test::TempDir dir;
  const PingSpec spec;
  const std::string in = write_temp(dir, "in.all", join({bath_tvx(0xE5, spec), ss_tvx(spec, {2}, 8)}));
  Reader r(in, 0, QZF_EM710TVX);
  ASSERT_TRUE(r.ok());
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  qzsys_simrad3_ping &p = r.store()->pings[r.store()->ping_index];
  // The quality factors are written ahead of bathymetry and sidescan. Making them impossible to
  // write leaves two good datagrams after the failure, whose success must not replace its status.
  p.png_quality_read = 1;
  p.png_quality_nbeams = 3;
  p.png_quality_nparameters = 4;  // more than the store holds
  Writer w(dir.path("out.all"), QZF_EM710TVX);
  ASSERT_TRUE(w.ok());
  EXPECT_EQ(w.put(r.store(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
}

}  // namespace

}  // namespace test_em710tvx_survey
