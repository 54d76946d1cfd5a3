// Formats 81 and 82: hand-built files read record by record, the label
// search over garbage, position interpolation, and writing back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sonarcore/formats/seabat/qzsys_reson.h"
#include "sonarcore/formats/seabat/tests/support/seabat_test.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_cbat {

namespace {

using qz::test::seabat::Beam;
using qz::test::seabat::cat;
using qz::test::seabat::kinds;
using qz::test::seabat::read_all;

// Runs hand-built files of formats 81 and 82 through the reader and, for the write tests, back
// through the writer. The fixture puts the bytes in a temporary directory, read_all returns a
// result for each read call, and the tests compare first the list of kinds and then single store
// fields. Cases common to both formats loop over kFormats, which holds the differences in beam
// count and travel time scale. A file that was read to its end closes the list with the value
// defined here, the end-of-file error in the coding used by kinds.
constexpr int kEof = -100 + QZ_ERROR_READ_EOF;

// Values change from beam to beam, so a shifted index or swapped field shows up. The depth is
// never zero, which the test of nulled beams relies on: a written beam cannot look like an empty
// one.
Beam beam_of(int i) {
  return Beam{static_cast<int16_t>(1000 + i), static_cast<int16_t>(-3000 + 60 * i), static_cast<int16_t>(i - 30),
              static_cast<int16_t>(2000 + i), static_cast<int16_t>(-6000 + 120 * i), static_cast<uint8_t>(i % 4),
              static_cast<uint8_t>(200 + (i % 50))};
}

// The values stand in file order, where the antenna offsets run z, x, y: 33, 31, 32. The first is
// the roll offset, the fifth the transducer depth and the last the serial number.
const std::vector<int16_t> kParams = {100, -200, 300, 40, 1500, 7, 11, 12, 33, 31, 32, 41, 42, 43, 0, 9, 1, 777};

// Holds a label byte with an unknown id and part of an end mark, which the search has to pass
// over. The last byte is not 0x02, as that would take the next record's first byte as its id.
std::vector<unsigned char> garbage() { return {'x', 0x02, 0x99, 0x03, 0x00, 0x7f}; }

struct FormatCase {
  int format;
  int beams;
  int tt_scale;
};
// With a scale of 5 the first beam's travel time of 2000 is stored as 10000; format 82 stores it
// unchanged.
const FormatCase kFormats[] = {{QZF_CBAT9001, 60, 5}, {QZF_CBAT8101, 101, 1}};

class Cbat : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  std::string write(const std::vector<unsigned char> &bytes, const std::string &name = "in.cbat") {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
};

TEST_F(Cbat, HandBuiltFileReadsEveryKindThenEnds) {
  for (const FormatCase &f : kFormats) {
    SCOPED_TRACE(f.format);
    const bool is82 = f.format == QZF_CBAT8101;
    std::vector<std::vector<unsigned char>> parts = {
        garbage(),
        qz::test::seabat::parameter_record(kParams),
        qz::test::seabat::svp_record(false, {{10, 15000}, {20, 0}, {30, 14990}}),
        qz::test::seabat::comment_record("first line"),
    };
    if (is82) {
      parts.push_back(qz::test::seabat::heading_record(1, 35999));
      parts.push_back(qz::test::seabat::attitude_record(1, -12, -1, 7));
    }
    // Two fixes a second apart; the ping between them carries no position.
    parts.push_back(qz::test::seabat::nav_record(10, 500000000, -1000000000));
    parts.push_back(garbage());
    parts.push_back(qz::test::seabat::nav_record(12, 500002000, -1000004000));
    // The ping follows both fixes in the file, and its time lies between theirs, so its position
    // can be interpolated.
    parts.push_back(qz::test::seabat::bath_record(f.beams, 11, 0, 0, beam_of));
    parts.push_back({0x02});  // a label cut by the end of the file
    const auto reads = read_all(f.format, write(cat(parts)));
    std::vector<int> want = {QZ_DATA_PARAMETER, QZ_DATA_VELOCITY_PROFILE, QZ_DATA_COMMENT};
    if (is82) want.insert(want.end(), {QZ_DATA_HEADING, QZ_DATA_ATTITUDE});
    want.insert(want.end(), {QZ_DATA_NAV, QZ_DATA_NAV, QZ_DATA_DATA, kEof});
    ASSERT_EQ(kinds(reads), want);

    const qzsys_reson &par = reads[0].store;
    EXPECT_EQ(par.sonar, is82 ? 2 : 1);
    EXPECT_EQ(par.par_year, 99);
    EXPECT_EQ(par.par_hundredth_sec, 12);
    EXPECT_EQ(par.par_thousandth_sec, 34);
    EXPECT_EQ(par.roll_offset, 100);
    EXPECT_EQ(par.transducer_depth, 1500);
    EXPECT_EQ(par.antenna_z, 33);
    EXPECT_EQ(par.antenna_x, 31);
    EXPECT_EQ(par.antenna_y, 32);
    EXPECT_EQ(par.xducer_serial_num, 777);

    const qzsys_reson &svp = reads[1].store;
    EXPECT_EQ(svp.svp_num, 3);
    EXPECT_EQ(svp.svp_latitude, 111);
    // A zero velocity inside the profile does not end it: the pair counts and the one after it is
    // kept.
    EXPECT_EQ(svp.svp_vel[1], 0);
    EXPECT_EQ(svp.svp_vel[2], 14990);
    EXPECT_STREQ(reads[2].store.comment, "first line");

    if (is82) {
      EXPECT_EQ(reads[3].store.heading, 35999);
      EXPECT_EQ(reads[4].store.heave, -12);
      EXPECT_EQ(reads[4].store.roll, -1);
      EXPECT_EQ(reads[4].store.pitch, 7);
    }
    // Parameter, profile and comment come first, so the fixes start at index 3, or at 5 when
    // heading and attitude precede them. The ping is two further on.
    const size_t nav = is82 ? 5 : 3;
    EXPECT_EQ(reads[nav].store.pos_latitude, 500000000);
    EXPECT_EQ(reads[nav].store.utm_zone_lon, -123);
    EXPECT_EQ(reads[nav].store.semi_major_axis, 6378);

    const qzsys_reson &ping = reads[nav + 2].store;
    EXPECT_EQ(ping.beams_bath, f.beams);
    // Halfway between the fixes (ping at 11.5025 s, fixes at 10 and 12 s).
    const double frac = 1.5025 / 2.0;
    // The fraction is 0.75125, which puts the latitude near 500001502.5 and the longitude near
    // -1000003005; the tolerance of 2 units allows for rounding.
    EXPECT_NEAR(ping.latitude, 500000000 + 2000 * frac, 2.0);
    EXPECT_NEAR(ping.longitude, -1000000000 - 4000 * frac, 2.0);
    EXPECT_EQ(ping.heading, 35999);
    EXPECT_EQ(ping.roll, -1);
    EXPECT_EQ(ping.ping_number, 4321);
    EXPECT_EQ(ping.sound_vel, 15005);
    EXPECT_EQ(ping.gain1, -4);
    for (int i = 0; i < f.beams; i += 7) {
      SCOPED_TRACE(i);
      const Beam b = beam_of(i);
      EXPECT_EQ(ping.bath[i], b.bath);
      EXPECT_EQ(ping.xtrack[i], b.xtrack);
      EXPECT_EQ(ping.ltrack[i], b.ltrack);
      EXPECT_EQ(ping.tt[i], b.tt * f.tt_scale);
      EXPECT_EQ(ping.angle[i], b.angle);
      EXPECT_EQ(ping.qual[i], b.qual);
      EXPECT_EQ(ping.amp[i], b.amp);
    }
  }
}

TEST_F(Cbat, LabelSearchTakesTheByteAfterALabelAsItsId) {
  // 0x02 0x02 0x41: the second 0x02 is the id, so the navigation is passed over.
  const auto bytes = cat({{0x02}, qz::test::seabat::nav_record(1, 5, 6), qz::test::seabat::comment_record("c")});
  EXPECT_EQ(kinds(read_all(QZF_CBAT8101, write(bytes))), (std::vector<int>{QZ_DATA_COMMENT, kEof}));
}

TEST_F(Cbat, Format81TravelTimeBeyondTheStoreIsClampedAndFlagged) {
  const auto bytes = qz::test::seabat::bath_record(60, 1, 7, 8, [](int i) {
    Beam b = beam_of(i);
    b.qual = 3;
    // Times 5, the first value gives 30000 and fits the 16-bit field. The next two give 35000 and
    // -35000, which are held at 32767 and -32767 and have their quality lowered from 3 to 1.
    b.tt = i == 0 ? 6000 : i == 1 ? 7000 : i == 2 ? -7000 : 100;
    return b;
  });
  const auto reads = read_all(QZF_CBAT9001, write(bytes));
  ASSERT_EQ(kinds(reads), (std::vector<int>{QZ_DATA_DATA, kEof}));
  const qzsys_reson &s = reads[0].store;
  EXPECT_EQ(s.tt[0], 30000);
  EXPECT_EQ(s.qual[0], 3);
  EXPECT_EQ(s.tt[1], 32767);
  EXPECT_EQ(s.qual[1], 1);
  EXPECT_EQ(s.tt[2], -32767);
  EXPECT_EQ(s.qual[2], 1);
}

TEST_F(Cbat, FilesWrittenBackAreTheSameBytes) {
  for (const FormatCase &f : kFormats) {
    SCOPED_TRACE(f.format);
    std::vector<std::vector<unsigned char>> parts = {
        qz::test::seabat::parameter_record(kParams),
        qz::test::seabat::svp_record(false, {{10, 15000}, {20, 15010}}),
        qz::test::seabat::comment_record("a comment"),
        qz::test::seabat::nav_record(10, 500000000, -1000000000),
        qz::test::seabat::bath_record(f.beams, 11, 123, 456, beam_of),
    };
    // A full profile whose last positive velocity lies past pair 200.
    auto full = qz::test::seabat::svp_record(true, {});
    // Pairs start after the label (2) and the time and position (16). The 18 includes two more
    // bytes to step over the depth, so this sets the velocity of pair 300 and leaves its depth at
    // 0. The writer has to choose the 500-pair record to give the same bytes back.
    qz::put<int16_t>(full.data() + 2 + 18 + 4 * 300, 14000, QZ_BIG_ENDIAN);
    parts.push_back(full);
    if (f.format == QZF_CBAT8101) {
      parts.push_back(qz::test::seabat::heading_record(2, 12345));
      parts.push_back(qz::test::seabat::attitude_record(2, 1, -2, 3));
    }
    const std::string in = write(cat(parts), "in" + std::to_string(f.format));
    const std::string out = dir.path("out" + std::to_string(f.format));
    const auto r = qz::test::copy_file(f.format, in, out);
    // End of file is the expected fatal error: the copy ran through the whole input.
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.write_error, 0);
    EXPECT_EQ(qz::test::read_file(out), qz::test::read_file(in));
  }
}

TEST_F(Cbat, WriterNullsBeamsBeyondTheStoreCount) {
  const auto full = read_all(QZF_CBAT8101, write(qz::test::seabat::bath_record(101, 1, 7, 8, beam_of)));
  ASSERT_EQ(full.size(), 2u);
  qzsys_reson forty = full[0].store;
  // Only the count changes; the arrays still hold values for 101 beams, so zeros in the output
  // must come from the writer.
  forty.beams_bath = 40;
  const std::string out = dir.path("forty.cbat");
  EXPECT_EQ(qz::test::seabat::write_stores(QZF_CBAT8101, out, {full[0].store, forty}),
            (std::vector<int>{0, 0}));
  const auto bytes = qz::test::read_file(out);
  ASSERT_EQ(bytes.size(), 2u * 1249u);
  // Skips the first record of 1249 bytes and the label of the second. The beams start 32 bytes
  // further on, after the time block and the ping's fixed fields.
  const unsigned char *second = bytes.data() + 1249 + 2;
  for (int i = 0; i < 101; i++) {
    SCOPED_TRACE(i);
    const unsigned char *beam = second + 32 + 12 * i;
    bool all_zero = true;
    for (int k = 0; k < 12; k++) all_zero = all_zero && beam[k] == 0;
    EXPECT_EQ(all_zero, i >= 40);
  }
}

TEST_F(Cbat, Format81KeepsTheFirstSixtyBeamsAndRefusesHeading) {
  const auto full = read_all(QZF_CBAT8101, write(qz::test::seabat::bath_record(101, 1, 7, 8, beam_of)));
  ASSERT_EQ(full.size(), 2u);
  qzsys_reson ping = full[0].store;
  // The extra 4 tells truncation from rounding: beam 0 has 9, which is written as 1 and read back
  // as 5, where rounding would have given 10.
  for (int i = 0; i < 101; i++) ping.tt[i] = static_cast<int16_t>(5 * (i + 1) + 4);
  qzsys_reson heading = ping;
  heading.kind = QZ_DATA_HEADING;
  const std::string out = dir.path("sixty.cbat");
  EXPECT_EQ(qz::test::seabat::write_stores(QZF_CBAT9001, out, {ping, heading}),
            (std::vector<int>{0, QZ_ERROR_BAD_WRITE_KIND}));
  // The refused heading leaves no readable record behind: only the ping comes back before the end
  // of the file.
  const auto back = read_all(QZF_CBAT9001, out);
  ASSERT_EQ(kinds(back), (std::vector<int>{QZ_DATA_DATA, kEof}));
  EXPECT_EQ(back[0].store.beams_bath, 60);
  for (int i = 0; i < 60; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[0].store.bath[i], beam_of(i).bath);
    EXPECT_EQ(back[0].store.tt[i], 5 * (i + 1));
  }
}

}  // namespace

}  // namespace test_cbat
