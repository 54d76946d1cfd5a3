// Format 59 records other than survey pings: the vendor samples' records in
// file order with their values, copies that keep every datagram, small
// fixtures in both byte orders for the datagrams no sample holds, damaged
// counts, and writers given stores they cannot write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"
#include "support/em710_support.hpp"

namespace test_em710tvx_records {

namespace {

using em710test::Bytes;
using em710test::Datagram;
using em710test::frame;
using em710test::of_type;
using em710test::Reader;
using em710test::sample;
using em710test::walk;
using em710test::Writer;

// Passed to frame as the model number of each fixture datagram built in these tests.
constexpr int kModel = 2040;

// Offsets in these tests count from the first byte of the length field, so the type is byte 5, the
// date byte 8 and the body after the serial number starts at byte 20. There is no bounds check
// here: the caller must know that the datagram reaches that far.
template <typename T>
T le(const Bytes &b, std::size_t at) {
  return qz::get_le<T>(b.data() + at);
}

// The record kind a vendor datagram reads as, from its own bytes; 0 for
// survey datagrams and types the format passes over.
int kind_of(const Datagram &g) {
  switch (g.type) {
    case 'I':
      // A zero date marks an installation datagram that carries a comment. The last test relies on
      // the same rule when it writes a comment record and finds 0 at byte 8.
      return le<int32_t>(g.bytes, 8) != 0 ? QZ_DATA_START : QZ_DATA_COMMENT;
    case 'i':
      return QZ_DATA_STOP;
    case '1':
      return QZ_DATA_STATUS;
    case 'R':
      return QZ_DATA_RUN_PARAMETER;
    case 'C':
      return QZ_DATA_CLOCK;
    case 'T':
      return QZ_DATA_TIDE;
    case 'h':
      return QZ_DATA_HEIGHT;
    case 'H':
      return QZ_DATA_HEADING;
    case 'G':
      return QZ_DATA_SSV;
    case 'J':
      return QZ_DATA_TILT;
    case '3':
      return QZ_DATA_PARAMETER;
    case 'A':
      // The sensor descriptor follows the entries, so its place depends on the count at byte 20.
      // With 2 entries of 12 bytes from byte 22 it is byte 46, and its bits 0x30 choose between
      // the two attitude kinds.
      return (g.bytes[22 + 12 * le<uint16_t>(g.bytes, 20)] & 0x30) == 0 ? QZ_DATA_ATTITUDE : QZ_DATA_ATTITUDE1;
    case 'n':
      return QZ_DATA_ATTITUDE2;
    case 'P': {
      const int system = g.bytes[36];
      // The top bit outranks the system number: 0x81 is the active position and reads as
      // QZ_DATA_NAV, while a plain 1 gives QZ_DATA_NAV1.
      if (system & 0x80) return QZ_DATA_NAV;
      return system == 1 ? QZ_DATA_NAV1 : system == 2 ? QZ_DATA_NAV2 : QZ_DATA_NAV3;
    }
    case 'U':
    case 'V':
      return QZ_DATA_VELOCITY_PROFILE;
    default:
      return 0;
  }
}

// Offsets of the bytes a copy writes as 0 because the store does not keep
// them: spare bytes and pads of the layouts.
std::vector<std::size_t> unkept(const Bytes &g) {
  // The last three bytes are the end byte and the two checksum bytes, so a spare that closes the
  // body sits four from the end.
  const std::size_t before_etx = g.size() - 4;
  switch (g[5]) {
    case 'T':
      // The tide body has 22 bytes of fields before its spare, which puts the spare at 8 + 22 =
      // 30.
      return {30};
    case 'G':
    case 'J':
    case '3':
    case 'U':
    case 'V':
      // The heading datagram is not in this group although its body also ends in a single byte:
      // that byte is the heading status, which the store keeps.
      return {before_etx};
    case 'n': {
      // Entries start at byte 24 and have varying lengths: 11 fixed bytes, the last of which
      // counts the raw bytes that follow. They have to be walked one by one to learn their total,
      // e.
      std::size_t at = 24, e = 0;
      for (int j = 0; j < le<uint16_t>(g, 20); ++j) {
        e += 11 + g[at + 10];
        at += 11 + g[at + 10];
      }
      // The pad exists only when it is needed to make the whole datagram even. Two entries with 20
      // raw bytes each give e = 62, so a pad at byte 86 and 90 bytes in all; one such entry gives
      // e = 31 and 58 bytes without a pad. Byte 23 is a spare in both cases.
      if (e % 2 == 0) return {23, before_etx};
      return {23};
    }
    case 'P': {
      const std::size_t n = g[37];
      // An input text of even length is followed by a spare: 48 bytes from byte 38 put it at byte
      // 86. With an odd length the end byte follows the text directly, and nothing needs masking.
      if (n % 2 == 0) return {38 + n};
      return {};
    }
    default:
      return {};
  }
}

// The datagram with its unkept bytes 0, and its checksum 0 when one of them
// was not.
Bytes masked(Bytes g) {
  bool changed = false;
  for (std::size_t at : unkept(g)) {
    changed |= g[at] != 0;
    g[at] = 0;
  }
  if (changed) g[g.size() - 1] = g[g.size() - 2] = 0;
  return g;
}

// Keep this set equal to the cases of kind_of. A type listed here without a case there would put
// kind 0 into the expected list, and a type with a case but not listed here would be missing from
// it.
const std::set<unsigned char> kRecordTypes = {'I', 'i', '1', 'R', 'C', 'T', 'h', 'H',
                                              'G', 'J', '3', 'A', 'n', 'P', 'U', 'V'};

struct Record {
  int kind;
  qzsys_simrad3 store;  // the header part (everything but the sub-records)
};

// The non-survey records of a file, with a copy of the store at each.
struct Records {
  std::vector<int> kinds;
  // Errors after which reading went on, as opposed to last_error, which ended it.
  std::vector<int> errors;
  // Stays 0 when the loop ran out of passes instead of meeting a fatal error, so a test that
  // expects the end of data also notices a reader that does not finish.
  int last_error = 0;
};

// Hands each non-survey record to the callback as it is read. The callback gets the reader's own
// store, which the next read fills again, so it has to compare or copy what it needs before it
// returns.
template <typename Each>
Records read_records(const std::string &path, Each &&each) {
  Records out;
  Reader r(path, 0, QZF_EM710TVX);
  EXPECT_TRUE(r.ok());
  if (!r.ok()) return out;
  // Failed reads and survey pings use up passes too, so a reader stuck on the same error ends the
  // loop instead of hanging the test.
  for (int guard = 0; guard < 100000; ++guard) {
    int error = 0;
    if (r.next(&error) != QZ_SUCCESS) {
      // A positive error is fatal and ends the file; the end of data arrives this way as well.
      // Other errors concern one record, so they are noted and the next record is tried.
      if (error > 0) {
        out.last_error = error;
        break;
      }
      out.errors.push_back(error);
      continue;
    }
    const int kind = r.store()->kind;
    // Pings are left out before the callback and the kinds list, so both line up with the
    // datagrams selected by kRecordTypes.
    if (kind == QZ_DATA_DATA) continue;
    each(*r.store());
    out.kinds.push_back(kind);
  }
  return out;
}

std::string write_temp(qz::test::TempDir &dir, const char *name, const Bytes &bytes) {
  const std::string path = dir.path(name);
  qz::test::write_file(path, bytes);
  return path;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The number after "KEY=" in an installation datagram's text.
double text_value(const Bytes &install, const std::string &key) {
  // The text runs from byte 22 to the end byte. The comma put in front lets the first item match
  // the same ",KEY=" pattern as the others, and the pattern keeps a key from matching the tail of
  // a longer one.
  const std::string text = "," + std::string(install.begin() + 22, install.end() - 3);
  const std::size_t at = text.find("," + key + "=");
  EXPECT_NE(at, std::string::npos) << key;
  // The 2 steps over the comma and the equals sign: in ",WLZ=1.500" the match is at 0 and the
  // number at 0 + 3 + 2 = 5. A missing key fails the test and gives 0 instead of reading from a
  // bad position.
  return at == std::string::npos ? 0.0 : std::strtod(text.c_str() + at + key.size() + 2, nullptr);
}

struct Sample {
  const char *name;
  // Datagrams per type, compared as a whole map: a type of kRecordTypes that is not listed must
  // not occur in the sample at all.
  std::map<unsigned char, int> counts;
};
const Sample kSamples[] = {
    {"em2040_0077_belgica.all",
     {{'I', 1}, {'R', 1}, {'C', 4}, {'h', 4}, {'1', 4}, {'P', 8}, {'A', 8}, {'n', 82}, {'U', 1}}},
    {"em710_g.all",
     {{'I', 1}, {'R', 3}, {'C', 5}, {'1', 5}, {'P', 5}, {'A', 4}, {'n', 49}, {'3', 1}, {'G', 1}, {'U', 1}}},
    {"em2045_a_y.all", {{'I', 1}, {'R', 3}, {'C', 1}, {'h', 1}, {'1', 1}, {'P', 1}, {'A', 1}, {'n', 12}, {'U', 1}}},
};

// ---- Tests -------------------------------------------------------------------------

// Each sample gives its non-survey records in file order, and the first of
// each kind holds what its datagram's bytes say.
TEST(Em710tvxRecordFiles, RecordsInFileOrderWithTheirValues) {
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = sample(s.name);
    QZ_REQUIRE_FILE(path);
    const auto all = walk(qz::test::read_file(path));
    std::vector<int> expected;
    std::map<unsigned char, int> counts;
    for (const Datagram &g : all) {
      if (!kRecordTypes.count(g.type)) continue;
      ++counts[g.type];
      // The expected kinds come from the raw bytes through kind_of and not from the reader, so the
      // two lists compared at the end are found independently.
      expected.push_back(kind_of(g));
    }
    EXPECT_EQ(counts, s.counts);

    // The bytes are copied, as the vector of_type returns is gone at the end of the statement.
    // at(0) throws if a sample lacks the type, so only types present in all three samples are
    // fetched this way.
    const Bytes pos = of_type(all, 'P').at(0).bytes, att = of_type(all, 'A').at(0).bytes;
    const Bytes nat = of_type(all, 'n').at(0).bytes, clk = of_type(all, 'C').at(0).bytes;
    const Bytes svp = of_type(all, 'U').at(0).bytes, ins = of_type(all, 'I').at(0).bytes;
    const Bytes run = of_type(all, 'R').at(0).bytes;
    const auto heights = of_type(all, 'h');
    // One of the samples has no height datagram, so this type may be missing and leaves hgt empty.
    const Bytes hgt = heights.empty() ? Bytes{} : heights.at(0).bytes;
    // The first record of each group against the first datagram of its type.
    std::set<char> seen;
    const Records r = read_records(path, [&](const qzsys_simrad3 &st) {
      const std::map<int, char> groups = {
          {QZ_DATA_NAV, 'P'},       {QZ_DATA_NAV1, 'P'},     {QZ_DATA_NAV2, 'P'},
          {QZ_DATA_NAV3, 'P'},      {QZ_DATA_ATTITUDE, 'A'}, {QZ_DATA_ATTITUDE1, 'A'},
          {QZ_DATA_ATTITUDE2, 'n'}, {QZ_DATA_CLOCK, 'C'},    {QZ_DATA_VELOCITY_PROFILE, 'U'},
          {QZ_DATA_START, 'I'},     {QZ_DATA_RUN_PARAMETER, 'R'}, {QZ_DATA_HEIGHT, 'h'}};
      const auto g = groups.find(st.kind);
      // Several kinds share one letter because one datagram type can read as any of them. The
      // insert succeeds once per letter, so later records of a group return here: they would not
      // match the first datagram's bytes.
      if (g == groups.end() || !seen.insert(g->second).second) return;
      switch (st.kind) {
        case QZ_DATA_NAV:
        case QZ_DATA_NAV1:
        case QZ_DATA_NAV2:
        case QZ_DATA_NAV3:
          EXPECT_EQ(st.pos_latitude, le<int32_t>(pos, 20));
          EXPECT_EQ(st.pos_longitude, le<int32_t>(pos, 24));
          EXPECT_EQ(st.pos_speed, le<uint16_t>(pos, 30));
          EXPECT_EQ(st.pos_heading, le<uint16_t>(pos, 34));
          EXPECT_EQ(st.pos_input_size, pos[37]);
          EXPECT_EQ(0, std::memcmp(st.pos_input, pos.data() + 38, pos[37]));
          // The input is kept as a C string, so the store needs one byte more than the input size.
          EXPECT_EQ(st.pos_input[pos[37]], '\0');
          break;
        case QZ_DATA_ATTITUDE:
        case QZ_DATA_ATTITUDE1:
          ASSERT_NE(st.attitude, nullptr);
          // Only the first 12-byte entry is compared. It starts at byte 22, with its roll, pitch
          // and heave at 26, 28 and 30.
          EXPECT_EQ(st.attitude->att_ndata, le<uint16_t>(att, 20));
          EXPECT_EQ(st.attitude->att_time[0], le<uint16_t>(att, 22));
          EXPECT_EQ(st.attitude->att_roll[0], le<int16_t>(att, 26));
          EXPECT_EQ(st.attitude->att_pitch[0], le<int16_t>(att, 28));
          EXPECT_EQ(st.attitude->att_heave[0], le<int16_t>(att, 30));
          break;
        case QZ_DATA_ATTITUDE2:
          ASSERT_NE(st.netattitude, nullptr);
          EXPECT_EQ(st.netattitude->nat_ndata, le<uint16_t>(nat, 20));
          // The descriptor is a signed byte in the store, so the raw byte needs the cast: 0x81 has
          // to compare as -127, not 129.
          EXPECT_EQ(st.netattitude->nat_sensordescriptor, static_cast<int8_t>(nat[22]));
          EXPECT_EQ(st.netattitude->nat_roll[0], le<int16_t>(nat, 26));
          EXPECT_EQ(st.netattitude->nat_pitch[0], le<int16_t>(nat, 28));
          EXPECT_EQ(st.netattitude->nat_heave[0], le<int16_t>(nat, 30));
          EXPECT_EQ(st.netattitude->nat_heading[0], le<uint16_t>(nat, 32));
          // The first entry starts at byte 24, so its raw count is at 24 + 10 = 34 and its raw
          // bytes follow from 35.
          EXPECT_EQ(st.netattitude->nat_nraw[0], nat[34]);
          EXPECT_EQ(0, std::memcmp(st.netattitude->nat_raw[0], nat.data() + 35, nat[34]));
          break;
        case QZ_DATA_CLOCK:
          EXPECT_EQ(st.clk_date, le<int32_t>(clk, 8));
          EXPECT_EQ(st.clk_msec, le<int32_t>(clk, 12));
          EXPECT_EQ(st.clk_origin_date, le<int32_t>(clk, 20));
          EXPECT_EQ(st.clk_origin_msec, le<int32_t>(clk, 24));
          EXPECT_EQ(st.clk_1_pps_use, clk[28]);
          break;
        case QZ_DATA_VELOCITY_PROFILE:
          EXPECT_EQ(st.svp_num, le<uint16_t>(svp, 28));
          EXPECT_EQ(st.svp_depth_res, le<uint16_t>(svp, 30));
          // These offsets hold for the 32-bit profile, the one the samples contain: 8 bytes per
          // entry from byte 32, so entry 2 has its depth at 48 and its speed at 52.
          for (int i = 0; i < st.svp_num; ++i) {
            EXPECT_EQ(st.svp_depth[i], le<int32_t>(svp, 32 + 8 * i));
            EXPECT_EQ(st.svp_vel[i], le<int32_t>(svp, 36 + 8 * i));
          }
          break;
        case QZ_DATA_START:
          EXPECT_EQ(st.par_serial_1, le<uint16_t>(ins, 18));
          EXPECT_DOUBLE_EQ(st.par_wlz, text_value(ins, "WLZ"));
          EXPECT_DOUBLE_EQ(st.par_s1x, text_value(ins, "S1X"));
          EXPECT_DOUBLE_EQ(st.par_s1h, text_value(ins, "S1H"));
          EXPECT_DOUBLE_EQ(st.par_msr, text_value(ins, "MSR"));
          // Exactly two characters are taken, so the comparison does not depend on a terminator
          // after them.
          EXPECT_EQ(std::string(st.par_dsh, 2), "NI");
          break;
        case QZ_DATA_RUN_PARAMETER:
          EXPECT_EQ(st.run_date, le<int32_t>(run, 8));
          EXPECT_EQ(st.run_msec, le<int32_t>(run, 12));
          EXPECT_EQ(st.run_ping_count, le<uint16_t>(run, 16));
          EXPECT_EQ(st.run_serial, le<uint16_t>(run, 18));
          EXPECT_EQ(st.run_status, le<int32_t>(run, 20));
          EXPECT_EQ(st.run_mode, run[24]);
          EXPECT_EQ(st.run_filter_id, run[25]);
          EXPECT_EQ(st.run_min_depth, le<uint16_t>(run, 26));
          EXPECT_EQ(st.run_max_depth, le<uint16_t>(run, 28));
          EXPECT_EQ(st.run_absorption, le<uint16_t>(run, 30));
          EXPECT_EQ(st.run_tran_pulse, le<uint16_t>(run, 32));
          EXPECT_EQ(st.run_tran_beam, le<uint16_t>(run, 34));
          EXPECT_EQ(st.run_tran_pow, run[36]);
          EXPECT_EQ(st.run_rec_beam, run[37]);
          EXPECT_EQ(st.run_rec_band, run[38]);
          EXPECT_EQ(st.run_rec_gain, run[39]);
          EXPECT_EQ(st.run_tvg_cross, run[40]);
          EXPECT_EQ(st.run_ssv_source, run[41]);
          EXPECT_EQ(st.run_max_swath, le<uint16_t>(run, 42));
          EXPECT_EQ(st.run_beam_space, run[44]);
          EXPECT_EQ(st.run_swath_angle, run[45]);
          EXPECT_EQ(st.run_stab_mode, run[46]);
          break;
        case QZ_DATA_HEIGHT:
          // Without this check a height record from a file that has no height datagram would be
          // compared with bytes past an empty vector. The ASSERT leaves the callback only; reading
          // goes on.
          ASSERT_FALSE(hgt.empty());
          EXPECT_EQ(st.hgt_date, le<int32_t>(hgt, 8));
          EXPECT_EQ(st.hgt_msec, le<int32_t>(hgt, 12));
          EXPECT_EQ(st.hgt_count, le<uint16_t>(hgt, 16));
          EXPECT_EQ(st.hgt_serial, le<uint16_t>(hgt, 18));
          EXPECT_EQ(st.hgt_height, le<int32_t>(hgt, 20));
          EXPECT_EQ(st.hgt_type, hgt[24]);
          break;
        default:
          break;
      }
    });
    EXPECT_EQ(r.kinds, expected);
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.last_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(seen.size(), heights.empty() ? 7u : 8u);  // every group checked
  }
}

// A copy keeps every datagram of these kinds byte for byte, but for the
// spare bytes the store does not keep; the type passed over is not kept.
TEST(Em710tvxRecordFiles, CopyKeepsEveryRecordDatagram) {
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(s.name);
    const std::string path = sample(s.name);
    QZ_REQUIRE_FILE(path);
    qz::test::TempDir dir;
    const std::string copy = dir.path("copy.all");
    const auto result = qz::test::copy_file(QZF_EM710TVX, path, copy);
    // The copy has no separate sign for a good end: reaching the end of data is the fatal error
    // expected here.
    EXPECT_EQ(result.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(result.write_error, 0);
    std::vector<Bytes> in, out;
    for (const Datagram &g : walk(qz::test::read_file(path)))
      if (kRecordTypes.count(g.type)) in.push_back(masked(g.bytes));
    for (const Datagram &g : walk(qz::test::read_file(copy))) {
      EXPECT_NE(g.type, '0');
      if (kRecordTypes.count(g.type)) out.push_back(masked(g.bytes));
    }
    // An ASSERT, because the loop below indexes both lists with one counter.
    ASSERT_EQ(in.size(), out.size());
    for (std::size_t k = 0; k < in.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(in[k], out[k]) << "type " << in[k][5];
    }
  }
}

// ---- Fixtures ----------------------------------------------------------------------

// An installation datagram's body: header, the item text, its closing comma
// and the pad to an even length.
Bytes install_body(int order, const std::string &text) {
  // The fixed fields take 14 bytes, so the text starts at byte 22, where text_value and the last
  // test look for it. The whole datagram has 26 + text length bytes before padding, which is why
  // an odd text gets the pad: 5 characters give 31 + 1 = 32.
  qz::test::Bytes b(order);
  b.i32(20210304).i32(45297200).u16(12).u16(140).u16(141);
  b.text(text.c_str(), text.size()).u8(',');
  if (text.size() % 2 == 1) b.u8(0);
  return b.data();
}

// The datagrams no sample holds, and a position, in one byte order.
Bytes fixtures(bool little) {
  const int order = little ? QZ_LITTLE_ENDIAN : QZ_BIG_ENDIAN;
  qz::test::Bytes tide(order);
  tide.i32(20210304).i32(45296789).u16(17).u16(140).i32(20210304).i32(45290000).i16(-123).u8(0);
  qz::test::Bytes heading(order);
  heading.i32(20210304).i32(45297000).u16(18).u16(140).u16(3);
  for (int i = 0; i < 3; ++i) heading.u16(static_cast<uint16_t>(10 * i)).u16(static_cast<uint16_t>(35990 + i));
  heading.u8(7);
  qz::test::Bytes tilt(order);
  // Two time and tilt pairs, (0, 65535) and (40, 250). The first tilt is the largest 16-bit value
  // and has to come back as 65535, not as -1.
  tilt.i32(20210304).i32(45297100).u16(19).u16(140).u16(2).u16(0).u16(65535).u16(40).u16(250).u8(0);
  // The writer must give this text back byte for byte, so the order of the items and the three
  // decimals of 1.500 matter as much as the values.
  const Bytes stop = install_body(order, "WLZ=1.500,STC=0,S1Z=2.250,S1S=1,PSV=1.2.3 210101,DSH=NI,");
  qz::test::Bytes profile(order);
  profile.i32(20210304).i32(45297300).u16(20).u16(140).i32(20210303).i32(43200000).u16(3).u16(2);
  // Depths 0, 500, 1000 and speeds 14950, 14957, 14964. The header's depth resolution of 2 is not
  // multiplied in on reading: the store is expected to hold 1000 for the last depth.
  for (int i = 0; i < 3; ++i) profile.u16(static_cast<uint16_t>(500 * i)).u16(static_cast<uint16_t>(14950 + 7 * i));
  profile.u8(0);
  qz::test::Bytes position(order);
  position.i32(20210304).i32(45297400).u16(21).u16(140).i32(-660000000).i32(1712345678).u16(30).u16(512);
  position.u16(9000).u16(18000).u8(0x81).u8(48).text("$GPGGA,123456.78,3300.000,S,17123.457,E,1,08,0.9", 48);
  position.u8(0);
  // Other tests depend on this order: they take the tide as datagram 0, the heading as 1, the
  // profile as 4 and the position as 5. The tide must stay first also because reading it gives a
  // store without any sub-record.
  return join({frame('T', kModel, tide.data(), little), frame('H', kModel, heading.data(), little),
               frame('J', kModel, tilt.data(), little), frame('i', kModel, stop, little),
               frame('V', kModel, profile.data(), little), frame('P', kModel, position.data(), little)});
}

// A processor version past an int (99999999 x 10000) leaves the version of
// the earlier installation datagram.
TEST(Em710tvxRecordDatagrams, OversizedVersionLeavesVersion) {
  qz::test::TempDir dir;
  const auto install = [](char type, const std::string &text) {
    return frame(type, kModel, install_body(QZ_LITTLE_ENDIAN, text), true);
  };
  const std::string path =
      write_temp(dir, "v.all", join({install('I', "WLZ=1.500,PSV=1.2.3 210101,"), install('i', "PSV=99999999.0.0,")}));
  Reader r(path, 0, QZF_EM710TVX);
  ASSERT_TRUE(r.ok());
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  // The version packs its three parts as 1 x 10000 + 2 x 100 + 3 = 10203; the date after the space
  // does not enter it.
  EXPECT_EQ(r.d()->save_int[4], 10203);
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  // Only the packed number is held back; the text in the store is replaced by the new one.
  EXPECT_STREQ(r.store()->par_psv, "99999999.0.0");
  EXPECT_EQ(r.d()->save_int[4], 10203);
}

// Tide, heading, tilt, installation stop, the 16-bit profile and a position
// are written back byte for byte, and their big-endian rendering reads to the
// same records and is written back as the little-endian one.
TEST(Em710tvxRecordDatagrams, FixturesRoundTripInBothByteOrders) {
  // Other tests in the same process may hold allocations, so the count is compared with this
  // starting value and not with 0. By the second count the copies are done and the readers of the
  // loop have gone out of scope.
  const int before = [] {
    int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
    size_t size = 0;
    qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
    return nalloc;
  }();
  qz::test::TempDir dir;
  const Bytes little = fixtures(true);
  ASSERT_EQ(walk(little).size(), 6u);
  // The datagram has 8 + 30 + 48 + 1 + 3 = 90 bytes, and the length field does not count its own
  // 4.
  EXPECT_EQ(le<uint32_t>(little, walk(little)[5].offset), 86u);  // 48 input bytes and a spare
  const std::string le_path = write_temp(dir, "le.all", little), be_path = write_temp(dir, "be.all", fixtures(false));
  std::vector<std::string> dump_le, dump_be;
  const std::string out_le = dir.path("out_le.all"), out_be = dir.path("out_be.all");
  EXPECT_EQ(qz::test::copy_file(QZF_EM710TVX, le_path, out_le, &dump_le).fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(qz::test::copy_file(QZF_EM710TVX, be_path, out_be, &dump_be).fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(qz::test::read_file(out_le), little);
  // Output is little-endian whatever the input was, so both copies are compared with the same
  // bytes.
  EXPECT_EQ(qz::test::read_file(out_be), little);
  EXPECT_EQ(dump_le, dump_be);

  for (const std::string &path : {le_path, be_path}) {
    SCOPED_TRACE(path);
    Reader r(path, 0, QZF_EM710TVX);
    ASSERT_TRUE(r.ok());
    // The reference is taken before the first read and used after each one: the reader fills the
    // same store in place, so s shows the latest record.
    const qzsys_simrad3 &s = *r.store();
    int error = 0;
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(s.kind, QZ_DATA_TIDE);
    EXPECT_EQ(s.tid_tide, -123);
    EXPECT_EQ(s.tid_origin_msec, 45290000);
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    ASSERT_EQ(s.kind, QZ_DATA_HEADING);
    EXPECT_EQ(s.heading->hed_ndata, 3);
    EXPECT_EQ(s.heading->hed_heading[2], 35992);
    EXPECT_EQ(s.heading->hed_heading_status, 7);
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    ASSERT_EQ(s.kind, QZ_DATA_TILT);
    EXPECT_EQ(s.tilt->tlt_tilt[0], 65535);
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(s.kind, QZ_DATA_STOP);
    // The second serial number from install_body; the first one there is 140.
    EXPECT_EQ(s.par_serial_2, 141);
    EXPECT_DOUBLE_EQ(s.par_s1z, 2.25);
    EXPECT_EQ(r.d()->save_int[4], 10203);  // the version PSV gives
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(s.kind, QZ_DATA_VELOCITY_PROFILE);
    EXPECT_EQ(s.type, QZSYS_SIMRAD3_SVP);
    EXPECT_EQ(s.svp_depth[2], 1000);
    EXPECT_EQ(s.svp_vel[1], 14957);
    // Before any ping the attitude list is empty: the fix comes with zero
    // attitude and the interpolation's complaint beside success.
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(s.kind, QZ_DATA_NAV);
    EXPECT_EQ(error, QZ_ERROR_NOT_ENOUGH_DATA);
    EXPECT_EQ(s.pos_roll, 0);
    EXPECT_EQ(s.pos_latitude, -660000000);
    EXPECT_EQ(r.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
  const int after = [] {
    int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
    size_t size = 0;
    qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
    return nalloc;
  }();
  EXPECT_EQ(after, before);
}

// Counts that do not fit the datagram or the store make that datagram
// unintelligible; the next one reads.
TEST(Em710tvxRecordDatagrams, BadCountsAreUnintelligibleAndReadingGoesOn) {
  qz::test::TempDir dir;
  auto quality = [](int nqf1, int pairs_given) {
    qz::test::Bytes b;
    b.i32(20210304).i32(1000).u16(1).u16(140).u16(2);  // content identifier 2
    // The counts belong to three systems and only the first is varied. Giving fewer pairs than
    // nqf1 makes the content shorter than its counts claim.
    b.i32(1).i16(1).i16(2).i16(3).i32(nqf1).i32(0).i32(0);
    for (int k = 0; k < pairs_given; ++k) b.i32(k).i32(100 + k);
    b.u8(0);
    return frame('3', kModel, b.data());
  };
  // Strips the 8 leading and 3 closing bytes, keeps the first bytes of the body and frames it
  // anew. The length field then fits the shorter datagram while the entry count inside still
  // claims the old number.
  auto cut = [](Bytes body_of, std::size_t keep) {
    Bytes body(body_of.begin() + 8, body_of.end() - 3);
    body.resize(keep);
    return frame(body_of[5], kModel, body);
  };
  const Bytes good = fixtures(true);
  const auto dgs = walk(good);
  struct Case {
    const char *what;
    Bytes datagram;
  };
  // Each case breaks one rule. Five factors come with all five pairs, so only the limit per system
  // can refuse them. Three factors need 22 + 24 = 46 bytes of content and get 38. A 14-byte body
  // makes a length field of 21. The cuts keep one and a half of 3 headings (14 + 6 bytes), one of
  // 3 profile entries (24 + 4) and 10 of 48 input bytes (30 + 10).
  const Case cases[] = {
      {"quality factors 5 for a system", quality(5, 5)},
      {"quality content shorter than its counts", quality(3, 2)},
      {"extra parameters length below 22", frame('3', kModel, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0})},
      {"heading entries beyond the datagram", cut(dgs[1].bytes, 20)},
      {"profile entries beyond the datagram", cut(dgs[4].bytes, 28)},
      {"position input beyond the datagram", cut(dgs[5].bytes, 40)},
      {"installation field beyond 2048 bytes",
       [] {
         qz::test::Bytes b;
         b.i32(20210304).i32(1000).u16(1).u16(140).u16(0);
         const std::string text = "WLZ=1.500,COM=" + std::string(2044, 'x') + ",";  // a field of 2049 bytes
         b.text(text.c_str(), text.size()).u8(',');
         if (text.size() % 2 == 1) b.u8(0);
         return frame('I', kModel, b.data());
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The tide behind the damaged datagram shows that the reader finds the start of the next one.
    Reader r(write_temp(dir, "in.all", join({c.datagram, dgs[0].bytes})), 0, QZF_EM710TVX);
    ASSERT_TRUE(r.ok());
    int error = 0;
    EXPECT_EQ(r.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    const qzsys_simrad3 &s = *r.store();
    // A refused datagram may have left its sub-record unallocated, hence the null checks. Where it
    // exists, its counts must still fit its arrays, since later code loops up to them.
    if (s.extraparameters != nullptr) {
      EXPECT_LE(s.extraparameters->xtr_data_size, s.extraparameters->xtr_nalloc);
      for (int n : s.extraparameters->xtr_pqf_nqf) EXPECT_TRUE(n >= 0 && n <= QZSYS_SIMRAD3_NUMQUALITYFACTORS);
    }
    if (s.heading != nullptr) {
      EXPECT_LE(s.heading->hed_ndata, QZSYS_SIMRAD3_MAXHEADING);
    }
    EXPECT_LE(s.svp_num, QZSYS_SIMRAD3_MAXSVP);
    // One less than the array, to leave room for the terminator.
    EXPECT_LE(s.pos_input_size, QZSYS_SIMRAD3_MAXPOSINPUT - 1);
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(s.kind, QZ_DATA_TIDE);
  }
  // Position quality content within its counts decodes.
  Reader r(write_temp(dir, "ok.all", quality(2, 2)), 0, QZF_EM710TVX);
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_EQ(r.store()->extraparameters->xtr_pqf_nqf[0], 2);
  // Pair k is (k, 100 + k), so the second limit of the first system is 101.
  EXPECT_EQ(r.store()->extraparameters->xtr_pqf_qflimits[0][1], 101);
}

// A file cut inside any of its first records ends with the end of data.
TEST(Em710tvxRecordDatagrams, CutFilesEnd) {
  qz::test::TempDir dir;
  const std::string path = sample("em710_g.all");
  QZ_REQUIRE_FILE(path);
  // The fixtures come first so that the types the sample lacks are cut as well.
  const Bytes all = join({fixtures(true), qz::test::read_file(path)});
  std::set<unsigned char> done;
  for (const Datagram &g : walk(all)) {
    // One datagram per type is enough; the whole ones before it stay in the cut file and are read
    // first.
    if (!kRecordTypes.count(g.type) || !done.insert(g.type).second) continue;
    // The three cuts fall after the type byte, just past the 20-byte common header, and between
    // the end byte and the checksum.
    for (std::size_t cut : {g.offset + 6, g.offset + 21, g.offset + g.bytes.size() - 2}) {
      SCOPED_TRACE(cut);
      const Records r =
          read_records(write_temp(dir, "cut.all", Bytes(all.begin(), all.begin() + cut)), [](const qzsys_simrad3 &) {});
      EXPECT_EQ(r.last_error, QZ_ERROR_READ_EOF);
    }
  }
}

// Writers given a store without their part, or with counts beyond it, fail
// and write nothing.
TEST(Em710tvxRecordDatagrams, WritersRefuseStoresTheyCannotWrite) {
  qz::test::TempDir dir;
  const std::string in = write_temp(dir, "in.all", fixtures(true));
  struct Case {
    const char *what;
    // A plain function pointer, so the lambdas below cannot capture anything and work only on the
    // store they are given.
    void (*spoil)(qzsys_simrad3 &);
  };
  const Case cases[] = {
      {"heading without its part", [](qzsys_simrad3 &s) { s.kind = QZ_DATA_HEADING; }},
      {"sound speed without its part", [](qzsys_simrad3 &s) { s.kind = QZ_DATA_SSV; }},
      {"tilt without its part", [](qzsys_simrad3 &s) { s.kind = QZ_DATA_TILT; }},
      {"extra parameters without their part", [](qzsys_simrad3 &s) { s.kind = QZ_DATA_PARAMETER; }},
      {"attitude without its part",
       [](qzsys_simrad3 &s) {
         s.kind = QZ_DATA_ATTITUDE;
         s.type = QZSYS_SIMRAD3_ATTITUDE;
       }},
      {"network attitude without its part",
       [](qzsys_simrad3 &s) {
         s.kind = QZ_DATA_ATTITUDE2;
         s.type = QZSYS_SIMRAD3_NETATTITUDE;
       }},
      {"heading of 257 entries",
       [](qzsys_simrad3 &s) {
         int e = 0;
         qzsys_simrad3_heading_alloc(0, nullptr, &s, &e);
         // One more than the 256 entries the part holds. The part is allocated first so that the
         // count, and not a null pointer, is what gets refused.
         s.heading->hed_ndata = 257;
         s.kind = QZ_DATA_HEADING;
       }},
      {"network attitude entry of 256 raw bytes",
       [](qzsys_simrad3 &s) {
         int e = 0;
         qzsys_simrad3_netattitude_alloc(0, nullptr, &s, &e);
         s.netattitude->nat_ndata = 1;
         // The datagram stores this size in one byte, where 256 would turn into 0 and the raw
         // bytes would be taken for further entries.
         s.netattitude->nat_nraw[0] = 256;
         s.kind = QZ_DATA_ATTITUDE2;
         s.type = QZSYS_SIMRAD3_NETATTITUDE;
       }},
      {"profile of 1025 entries",
       [](qzsys_simrad3 &s) {
         s.svp_num = 1025;
         s.kind = QZ_DATA_VELOCITY_PROFILE;
       }},
      {"position input of 256 bytes",
       [](qzsys_simrad3 &s) {
         // The input size also has a single byte in the datagram, so 255 is the most it can state.
         s.pos_input_size = 256;
         s.kind = QZ_DATA_NAV;
       }},
      {"installation text over the datagram's 2048 bytes",
       [](qzsys_simrad3 &s) {
         s.kind = QZ_DATA_START;
         s.par_date = 20210304;
         // These five texts give 1275 characters and the eleven below 165. The 1440 pass 2048 only
         // together with the keys and other items the writer adds, so this case depends on those
         // too.
         for (char *text : {s.par_rop, s.par_sid, s.par_rfn, s.par_pll, s.par_com}) std::memset(text, 'x', 255);
         for (char *text : {s.par_p1g, s.par_p2g, s.par_p3g, s.par_mca1, s.par_mci1, s.par_mca2, s.par_mci2, s.par_mca3,
                            s.par_mci3, s.par_mca4, s.par_mci4})
           std::memset(text, '7', 15);
         s.par_p1q = s.par_p2q = s.par_p3q = 1;
         s.par_mcp1 = s.par_mcp2 = s.par_mcp3 = s.par_mcp4 = 1;
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A new reader per case gives a fresh store, so a part allocated for one case cannot hide the
    // missing part of the next.
    Reader r(in, 0, QZF_EM710TVX);
    int error = 0;
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);  // a store that never held the sub-records
    c.spoil(*r.store());
    const std::string out = dir.path("out.all");
    {
      // The writer lives in its own block so that it is finished before the file is checked for
      // being empty.
      Writer w(out, QZF_EM710TVX);
      ASSERT_TRUE(w.ok());
      EXPECT_EQ(w.put(r.store(), &error), QZ_FAILURE);
      EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    }
    EXPECT_TRUE(qz::test::read_file(out).empty());
  }
}

// What a store that never held an installation datagram writes as one: a
// comment whose commas come back, without the two-character keys it has no
// characters for; a program's profile beyond 16 bits goes out with 32-bit
// entries.
TEST(Em710tvxRecordDatagrams, CommentsAndInsertedProfilesWriteFaithfully) {
  qz::test::TempDir dir;
  const std::string in = write_temp(dir, "in.all", fixtures(true));
  Reader r(in, 0, QZF_EM710TVX);
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);  // the tide: no installation read
  qzsys_simrad3 &s = *r.store();
  const std::string out = dir.path("out.all");
  {
    Writer w(out, QZF_EM710TVX);
    s.kind = QZ_DATA_COMMENT;
    // Commas separate the items of an installation text, so a comment with commas would be cut
    // short if they went out as they are.
    std::strcpy(s.par_com, "line 7, heading 270, ok");
    EXPECT_EQ(w.put(&s, &error), QZ_SUCCESS);
    s.kind = QZ_DATA_VELOCITY_PROFILE;
    // The type stays the same for both profiles written below; the entry size follows from the
    // values, not from the type.
    s.type = QZSYS_SIMRAD3_SVP;
    s.svp_num = 2;
    s.svp_depth_res = 1;
    s.svp_depth[0] = 0, s.svp_vel[0] = 15000;
    s.svp_depth[1] = 650000, s.svp_vel[1] = 15200;  // 6500 m in centimetres
    EXPECT_EQ(w.put(&s, &error), QZ_SUCCESS);
    // The largest depth that fits 16 bits, so this profile must go out with the short entries.
    s.svp_depth[1] = 65535;
    EXPECT_EQ(w.put(&s, &error), QZ_SUCCESS);
  }
  const auto written = walk(qz::test::read_file(out));
  ASSERT_EQ(written.size(), 3u);
  const std::string text(written[0].bytes.begin() + 22, written[0].bytes.end() - 3);
  for (const char *key : {"DSH=", "MRP=", "NRP="}) EXPECT_EQ(text.find(key), std::string::npos) << text;
  // The zero date is what makes the datagram read back as a comment and not as an installation
  // start.
  EXPECT_EQ(le<int32_t>(written[0].bytes, 8), 0);
  EXPECT_EQ(written[1].type, 'U');
  EXPECT_EQ(written[2].type, 'V');

  Reader back(out, 0, QZF_EM710TVX);
  ASSERT_EQ(back.next(&error), QZ_SUCCESS);
  EXPECT_EQ(back.store()->kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(back.store()->par_com, "line 7, heading 270, ok");
  ASSERT_EQ(back.next(&error), QZ_SUCCESS);
  // Cut to 16 bits this depth would come back as 60176.
  EXPECT_EQ(back.store()->svp_depth[1], 650000);
}

}  // namespace

}  // namespace test_em710tvx_records
