// Format 88 records returned one per read: position, attitude, environment,
// towed sidescan and subbottom, vehicle, installation and event records.
// Fixtures are built from the 7k record layouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/tests/support/qz_recordcopy.hpp"
#include "support/r7k_fixture.hpp"

namespace test_reson7k_sensors {

using r7ktest::append;
using r7ktest::Frame;
using r7ktest::frame;
using r7ktest::Session;
using R = r7ktest::Bytes;
using B = qz::test::Bytes;

namespace {

// Wraps `data` in a frame whose header carries the given type, device, enumerator and seconds. The
// defaults put a record on device 7125 at 12 seconds, so callers pass a device, enumerator or time
// where the reader is expected to act on it.
R rec(uint32_t type, const R &data, uint32_t device = 7125, uint16_t enumerator = 0, float seconds = 12.0f) {
  Frame f;
  f.type = type;
  f.device = device;
  f.enumerator = enumerator;
  f.seconds = seconds;
  return frame(f, data);
}

// Starts a little-endian byte builder, the order the record bodies below are written in.
B le() {
  return B(QZ_LITTLE_ENDIAN);
}

R floats(std::initializer_list<float> values) {
  B b = le();
  for (float v : values) b.f32(v);
  return b.data();
}

// The four closing bytes are told apart by value: the decoding test expects the second of them,
// 31, as the UTM zone.
R position_data(double lat, double lon) {
  B b = le();
  b.u32(0).f32(0.01f).f64(lat).f64(lon).f64(12.5).u8(0).u8(31).u8(1).u8(2);
  return b.data();
}

R navigation_data(double lat, double lon, float heading) {
  B b = le();
  b.u8(1).f64(lat).f64(lon).f32(0.5f).f32(2.0f).f32(0.3f).f32(2.5f).f32(1.0f).f32(heading);
  return b.data();
}

// `declared` overrides the count byte without changing the samples that follow, which lets a test
// make a record that claims more than it holds. Zero means the true count, so a count of zero
// cannot be forged here. A sample takes 18 bytes, so the body is 1 + 18n bytes long.
R attitude_data(uint8_t n, uint8_t declared = 0) {
  B b = le();
  b.u8(declared != 0 ? declared : n);
  for (uint8_t i = 0; i < n; ++i) b.u16(static_cast<uint16_t>(10 * i)).f32(0.01f * i).f32(0.02f).f32(0.1f).f32(1.5f);
  return b.data();
}

// A 24-byte start and then 8 bytes per depth and velocity pair. `declared` replaces the count as
// in attitude_data: svp_data(3, 1000) holds 48 bytes but claims 24 + 8000.
R svp_data(uint32_t n, uint32_t declared = 0) {
  B b = le();
  b.u8(0).u8(0).u16(0).f64(0.9).f64(-1.2).u32(declared != 0 ? declared : n);
  for (uint32_t i = 0; i < n; ++i) b.f32(10.0f * static_cast<float>(i)).f32(1480.0f + static_cast<float>(i));
  return b.data();
}

// The sample count of 2 is followed by ten floats, so a sample takes five values; the count and
// the loop bound have to change together.
R ctd_data() {
  B b = le();
  b.f32(0).u8(1).u8(0).u8(0).u8(0).u8(0).u8(1).u16(0).f64(0.9).f64(-1.2).f32(1.0f).u32(2);
  for (int i = 0; i < 10; ++i) b.f32(static_cast<float>(i));
  return b.data();
}

// The count of 7 written just before the loop must match the seven doubles it appends.
R geodesy_data() {
  B b = le();
  b.text("WGS 84 spheroid name, 32 bytes!", 32).f64(6378137.0).f64(1 / 298.257223563).zeros(16);
  b.text("WGS84", 32).u32(0).u32(7);
  for (int i = 0; i < 7; ++i) b.f64(0.0);
  b.zeros(35).text("UTM", 32).u8(0).u8(0).f64(0.0).f64(3.0).f64(500000.0).f64(0.0).f64(0.9996).i32(-1).zeros(50);
  return b.data();
}

R surveyline_data() {
  B b = le();
  b.u16(2).u16(1).f32(50.0f).text("line name that fills all of its sixty-four bytes without an end", 64);
  b.f64(0.9).f64(-1.2).f64(0.91).f64(-1.21);
  return b.data();
}

// A first byte of 0x05 and a count of 3 are followed by six floats: two per sample, as many as the
// byte has bits set. Changing the byte or the count means changing the loop bound too.
R customattitude_data() {
  B b = le();
  b.u8(0x05).u8(0).u16(3).f32(10.0f);
  for (int i = 0; i < 6; ++i) b.f32(0.1f * static_cast<float>(i));
  return b.data();
}

// Laid out as in customattitude_data, but here a first byte of 0x01 and a count of 2 go with six
// floats, three per sample.
R motion_data() {
  B b = le();
  b.u8(0x01).u8(0).u16(2).f32(5.0f);
  for (int i = 0; i < 6; ++i) b.f32(static_cast<float>(i));
  return b.data();
}

R tide_data() {
  B b = le();
  b.f32(1.25f).u16(1).u8(2).u16(3).u32(4).f32(0.5f).f64(0.9).f64(-1.2).f64(3.0).u8(1).u8(31);
  return b.data();
}

// Channel of a towed sonar record with `n` samples of `bps` bytes.
void channel(B &b, uint32_t n, uint8_t bps = 2) {
  // The channel header is 64 bytes long and the samples follow it directly: with n = 4 and bps = 2
  // the channel takes 64 + 8 = 72 bytes.
  b.u8(0).u8(1).u8(0).u8(0).u8(bps).zeros(3).u32(n).u32(0).u32(50).f32(75.0f).f32(1.0f).text("port", 16).zeros(20);
  // Counting byte values make a shifted or reordered sample visible when copies are compared; past
  // 255 the cast starts again from 0.
  for (uint32_t i = 0; i < n * bps; ++i) b.u8(static_cast<uint8_t>(i));
}

// An 80-byte sidescan header dated 2010, day 123, 06:07. The caller chooses the second and a
// millisecond count, of which the reader is expected to use the part below one second: 45789 gives
// 789 ms.
void ssheader(B &b, uint16_t second, uint32_t msec) {
  b.u16(20).u16(0).u32(5).u16(0).u16(0).u32(4).u32(50).u32(0).i16(0);
  for (int i = 0; i < 7; ++i) b.u16(0);
  b.u32(msec).i16(2010).u16(123).u16(6).u16(7).u16(second);
  b.i16(9000).i16(0).i16(0).i16(0).i16(0).u32(0).i16(0).zeros(2).i32(-432000).i32(18000000);
}

// The body holds both channels with their samples first and the two headers after them, not
// channel and header in turn. The headers carry different times, 10 s with 100 ms and 11 s with
// 45789 ms, so that a test can tell which one timed the record.
R sidescan_data(uint8_t bps = 2) {
  B b = le();
  b.i32(0).u32(5).i32(2).i32(0).i32(0).zeros(12);
  channel(b, 4, bps);
  channel(b, 4, bps);
  ssheader(b, 10, 100);
  ssheader(b, 11, 45789);
  return b.data();
}

// One channel followed by one 240-byte header, which starts as zeros and is patched at fixed
// offsets. Offsets 156 to 164 take the year, day, hour, minute and second as 16-bit values, on the
// same day and minute as the sidescan headers.
R subbottom_data() {
  B b = le();
  b.i32(0).u32(5).i32(1).i32(0).i32(0).zeros(12);
  channel(b, 6);
  B h = le();
  h.zeros(240);
  h.patch<int16_t>(156, 2010).patch<int16_t>(158, 123).patch<int16_t>(160, 6).patch<int16_t>(162, 7);
  h.patch<int16_t>(164, 13).patch<int32_t>(200, 1250);
  b.raw(h.data());
  return b.data();
}

// Here -1 stands for the true count, so unlike the other builders this one can also declare zero
// frames.
R bluefin_data(int32_t frames, int32_t declared = -1) {
  B b = le();
  b.i32(0).i32(declared >= 0 ? declared : frames).i32(128).i32(0).zeros(16);
  // A frame comes to exactly 128 bytes, the size given both in the record's start and in the frame
  // itself; a field added here must be matched in both places. Frames are one second apart, and
  // the first closing double, 1272866834, is the same instant as the date fields: 2010, day 123,
  // 06:07:14.
  for (int32_t i = 0; i < frames; ++i) {
    b.i32(128).u16(1).u16(0).i32(0).i32(92).u16(2010).u16(123).f32(14.0f + static_cast<float>(i)).u8(6).u8(7);
    b.i32(0).i16(0).i32(0).f64(0.9).f64(-1.2).f32(1.5f).f64(30.0).f64(10.0);
    for (int k = 0; k < 10; ++k) b.f32(0.0f);
    b.f64(1272866834.0 + i).f64(1272866834.5 + i);
  }
  return b.data();
}

// 7030 with its transducer offsets: transmit (1, 2, 3), receive (4, 5, 6),
// motion (7, 8, 9), position (10, 11, 12), each followed by angles.
R installation_data() {
  B b = le();
  b.f32(400000.0f);
  // Each text is preceded by its true length but takes a fixed 128 bytes, so the offsets after it
  // do not depend on the text.
  for (const char *text : {"firmware 1.2", "software 3.4", "7k 5.6", "protocol 7"})
    b.u16(static_cast<uint16_t>(std::strlen(text))).text(text, 128);
  for (int sensor = 0; sensor < 3; ++sensor) {
    // Numbers the offsets on from sensor to sensor, 1 to 3, 4 to 6 and 7 to 9, so a value read
    // from the wrong place gives itself away.
    for (int k = 1; k <= 3; ++k) b.f32(static_cast<float>(3 * sensor + k));
    b.f32(0.01f).f32(0.02f).f32(0.03f);
  }
  // The position offsets 10, 11 and 12 carry no angles. The differing 20 and 30 around them keep
  // the two delays apart: the decoding test expects 30 for the position and -1.5 for the
  // waterline.
  b.u16(20).f32(10.0f).f32(11.0f).f32(12.0f).u16(30).f32(-1.5f);
  return b.data();
}

// One report with three times in a row, then a field count of 2 ahead of 32 zero bytes and the two
// fields. The count must agree with the last loop.
R bite_data() {
  B b = le();
  b.u16(1).text("sonar head", 64).u8(3).f32(400000.0f).u16(0);
  for (int t = 0; t < 3; ++t) b.u16(2010).u16(123).f32(1.0f).u8(6).u8(7);
  b.u8(0).u16(2).zeros(32);
  for (int k = 0; k < 2; ++k) b.u16(0).text("temperature", 64).u8(1).f32(0.0f).f32(50.0f).f32(21.5f);
  return b.data();
}

// The message goes in as bare bytes with its length in front and no terminating zero, so the
// reader has to end the string itself. An empty message leaves a body of 14 bytes.
R event_data(const std::string &message) {
  B b = le();
  b.u64(7125001).u16(1).u16(static_cast<uint16_t>(message.size())).u16(0).raw(message.data(), message.size());
  return b.data();
}

R version_data(const char *text) {
  B b = le();
  b.text(text, 32);
  return b.data();
}

// One row per record type: `count` is checked against the store's counter and against the number
// of reads that returned `kind`. The counter is a pointer to member, so the table can name a field
// before it is applied to a store.
struct Expect {
  int type;
  int kind;
  int count;
  int qzsys_reson7k::*counter;
};

// Every test of this fixture is also a leak check: the tracked block count taken in SetUp must be
// back in TearDown. Sessions are therefore locals of the test body, closed before TearDown runs,
// and not members, which would outlive it.
class R7kSensors : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = r7ktest::tracked_blocks(); }
  void TearDown() override { EXPECT_EQ(r7ktest::tracked_blocks(), blocks_); }
  int blocks_ = 0;
  qz::test::TempDir dir;
  // Built from `dir`, so it has to stay declared after it: members are initialised in declaration
  // order.
  std::string path = dir.path("sensors.s7k");

  // One record of each type, and navigation and attitude between two pings.
  static R fixture(bool with_pings = true, const char *software = "QZ-Suite Version 5.2.9") {
    R file = frame(Frame{}, r7ktest::fileheader_data({}));
    // The order matters to the tests. The empty 7051 comes before the one naming the software,
    // because the decoding test looks at the first record of a type. The sidescan of device 11000
    // comes before that of 11002, the order in which their two kinds are expected.
    for (const R &r : {rec(1000, floats({1, 2, 3, -4})),
                       rec(1001, floats({1, 2, 3, 4, 5, 6})),
                       rec(1002, floats({1, 2, 3, 4, 5, 6})),
                       rec(1004, customattitude_data()),
                       rec(1005, tide_data()),
                       rec(1006, floats({33.0f})),
                       rec(1007, motion_data()),
                       rec(1008,
                           [] {
                             B b = le();
                             b.u8(0).u8(0).u16(0).f32(4.5f);
                             return b.data();
                           }()),
                       rec(1009, svp_data(3)),
                       rec(1010, ctd_data()),
                       rec(1011, geodesy_data()),
                       rec(1014, surveyline_data()),
                       rec(1022, R(40, 0xAB)),
                       rec(3000, sidescan_data(), 11000, 20),
                       rec(3000, sidescan_data(), 11002, 0),
                       rec(3001, subbottom_data(), 11000, 0),
                       rec(3100, bluefin_data(2)),
                       rec(7600, floats({0.1f})),
                       rec(7601, floats({0.2f})),
                       rec(7610, floats({1490.0f})),
                       rec(7611, floats({0.4f})),
                       rec(7612, floats({0.5f})),
                       rec(7030, installation_data()),
                       rec(7021, bite_data()),
                       rec(7022, version_data("7k centre 4.3.0.0 and more text!!")),
                       rec(7023, version_data("wet end 1.0")),
                       rec(7051, event_data("")),
                       rec(7051, event_data(software))})
      append(file, r);
    // A ping is a 7000 and a 7006 sharing one ping number and one time; both records are needed
    // for a read to return it as survey data.
    const auto ping = [](uint32_t number, float seconds) {
      R p;
      append(p, rec(7000, r7ktest::settings_data(number), 7125, 0, seconds));
      append(p, rec(7006, r7ktest::bathymetry_data(number, 4, false), 7125, 0, seconds));
      return p;
    };
    if (with_pings) append(file, ping(1, 20.0f));
    for (int k = 0; k < 3; ++k) {
      // Puts the three groups at 20.2, 20.4 and 20.6 s, between the pings at 20.0 and 21.0 s. Each
      // group has five records, which gives the 15 counted in the verbose test.
      const float s = 20.2f + 0.2f * static_cast<float>(k);
      append(file, rec(1003, position_data(0.9 + 0.001 * k, -1.2), 7125, 0, s));
      append(file, rec(1012, floats({0.01f, -0.02f, 0.3f}), 7125, 0, s));
      append(file, rec(1013, floats({1.5f + 0.01f * static_cast<float>(k)}), 7125, 0, s));
      append(file, rec(1015, navigation_data(0.9, -1.2, 1.5f), 7125, 0, s));
      append(file, rec(1016, attitude_data(3), 7125, 0, s));
    }
    if (with_pings) append(file, ping(2, 21.0f));
    return file;
  }
};

// Reads to the end of the file and checks two independent tallies, the store's counters and the
// kinds returned, so a record that is counted but not returned, or the reverse, is noticed.
TEST_F(R7kSensors, EveryRecordReadsWithItsKindAndCount) {
  R file = fixture();
  append(file, rec(3000, sidescan_data(), 11000, 7));  // another device's sidescan: passed over
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  ASSERT_TRUE(s.ok());
  std::map<int, std::vector<int>> kinds;  // record type -> kinds returned
  // The bound only keeps a reader that never reports the end from looping for ever; the fixture
  // gives far fewer reads.
  for (int i = 0; i < 200; ++i) {
    int kind = 0, error = 0;
    if (s.read(&kind, &error) != QZ_SUCCESS) {
      ASSERT_EQ(error, QZ_ERROR_READ_EOF) << "read " << i;
      break;
    }
    // A ping is assembled from several records, so it is filed under 7006 by its kind instead of
    // by the type left in the store.
    kinds[kind == QZ_DATA_DATA ? 7006 : s.store()->type].push_back(kind);
  }
  const qzsys_reson7k &st = *s.store();
  using S = qzsys_reson7k;
  const Expect cases[] = {
      {1003, QZ_DATA_NAV1, 3, &S::nrec_position},
      {1015, QZ_DATA_NAV3, 3, &S::nrec_navigation},
      {1012, QZ_DATA_ATTITUDE, 3, &S::nrec_rollpitchheave},
      {1016, QZ_DATA_ATTITUDE, 3, &S::nrec_attitude},
      {1013, QZ_DATA_HEADING, 3, &S::nrec_heading},
      {7030, QZ_DATA_INSTALLATION, 1, &S::nrec_installation},
      {7051, QZ_DATA_COMMENT, 2, &S::nrec_systemeventmessage},
      {3001, QZ_DATA_SUBBOTTOM_SUBBOTTOM, 1, &S::nrec_fsdwsb},
      {1009, QZ_DATA_VELOCITY_PROFILE, 1, &S::nrec_svp},
      {1010, QZ_DATA_CTD, 1, &S::nrec_ctd},
      {3100, QZ_DATA_NAV2, 1, &S::nrec_bluefinnav},
      {1008, QZ_DATA_SONARDEPTH, 1, &S::nrec_depth},
      {1006, QZ_DATA_ALTITUDE, 1, &S::nrec_altitude},
      {1005, QZ_DATA_TIDE, 1, &S::nrec_tide},
      {1014, QZ_DATA_SURVEY_LINE, 1, &S::nrec_surveyline},
      {1022, QZ_DATA_RAW_LINE, 1, &S::nrec_rec1022},
      {7610, QZ_DATA_SSV, 1, &S::nrec_soundvelocity},
      {7021, QZ_DATA_PARAMETER, 1, &S::nrec_v2bite},
      {1004, QZ_DATA_ATTITUDE, 1, &S::nrec_customattitude},
      {1007, QZ_DATA_MOTION, 1, &S::nrec_motion},
      {7006, QZ_DATA_DATA, 2, &S::nrec_bathymetry},
  };
  for (const Expect &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(st.*(c.counter), c.count);
    // Indexing the map gives an empty list for a type that was never returned, so a missing record
    // fails this comparison and the other rows are still checked.
    EXPECT_EQ(kinds[c.type], std::vector<int>(c.count, c.kind));
  }
  // Both sidescans share type 3000 but return different kinds, which a table row with a single
  // kind cannot express.
  EXPECT_EQ(kinds[3000], (std::vector<int>{QZ_DATA_SIDESCAN2, QZ_DATA_SIDESCAN3}));
  EXPECT_EQ(st.nrec_fsdwsslo, 1);
  EXPECT_EQ(st.nrec_fsdwsshi, 1);
  EXPECT_EQ(st.nrec_other, 1);                     // the sidescan of device 11000, enumerator 7
  EXPECT_EQ(st.bathymetry.swap_ltrack_xtrack, 1);  // written by version 5.2.9
}

// The writing software's version decides whether the distances are
// exchanged; a number past an int ends the version as an unreadable one does.
TEST_F(R7kSensors, SoftwareVersionPastAnIntIsNoOtherVersion) {
  // 4294967301 is 2^32 + 5 and 4294967297 is 2^32 + 1. In first place such a number leaves no
  // version at all, hence -1 for undecided; in third place 5.3 has already been read, which is
  // enough for 0.
  const struct {
    const char *software;
    int swap;
  } cases[] = {
      {"QZ-Suite Version 5.2.9", 1},
      {"QZ-suite Version 5.3.2004", 0},
      {"QZ-Suite Version 4294967301.9.0", -1},  // 5.9.0 when wrapped
      {"QZ-Suite Version 5.3.4294967297", 0},   // 5.3.1 when wrapped
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.software);
    ASSERT_TRUE(qz::test::write_file(path, fixture(true, c.software)));
    Session s(path, false);
    ASSERT_TRUE(s.ok());
    int kind = 0, error = 0;
    // Reads the whole file, since the software name arrives in an event record and the pings come
    // after it.
    while (s.read(&kind, &error) == QZ_SUCCESS) {}
    EXPECT_EQ(s.store()->bathymetry.swap_ltrack_xtrack, c.swap);
  }
}

TEST_F(R7kSensors, DecodedValuesMatchTheFixtureBytes) {
  ASSERT_TRUE(qz::test::write_file(path, fixture()));
  Session s(path, false);
  int kind = 0, error = 0;
  std::map<int, int> seen;
  while (s.read(&kind, &error) == QZ_SUCCESS) {
    const qzsys_reson7k &st = *s.store();
    // Only the first record of a type is compared, so the expected values are those of k = 0 in
    // the fixture's loop. Pings are left out because their store type does not identify them.
    if (++seen[st.type] > 1 || kind == QZ_DATA_DATA) continue;
    switch (st.type) {
      case 1003:
        EXPECT_DOUBLE_EQ(st.position.latitude, 0.9);
        EXPECT_DOUBLE_EQ(st.position.longitude, -1.2);
        EXPECT_EQ(st.position.utm_zone, 31);
        break;
      case 1012:
        EXPECT_FLOAT_EQ(st.rollpitchheave.roll, 0.01f);
        EXPECT_FLOAT_EQ(st.rollpitchheave.pitch, -0.02f);
        EXPECT_FLOAT_EQ(st.rollpitchheave.heave, 0.3f);
        break;
      case 1013:
        EXPECT_FLOAT_EQ(st.heading.heading, 1.5f);
        break;
      case 1009:
        ASSERT_EQ(st.svp.n, 3u);
        for (int i = 0; i < 3; ++i) {
          EXPECT_FLOAT_EQ(st.svp.depth[i], 10.0f * static_cast<float>(i));
          EXPECT_FLOAT_EQ(st.svp.sound_velocity[i], 1480.0f + static_cast<float>(i));
        }
        break;
      case 7030:
        EXPECT_FLOAT_EQ(st.installation.transmit_x, 1.0f);
        EXPECT_FLOAT_EQ(st.installation.receive_y, 5.0f);
        EXPECT_FLOAT_EQ(st.installation.motion_z, 9.0f);
        EXPECT_FLOAT_EQ(st.installation.position_x, 10.0f);
        EXPECT_EQ(st.installation.position_time_delay, 30);
        EXPECT_FLOAT_EQ(st.installation.waterline_z, -1.5f);
        EXPECT_STREQ(st.installation.software_version, "software 3.4");
        break;
      case 3000:
        // Timed by the second channel's sidescan header.
        EXPECT_EQ(st.time_i[5], 11);
        // 45789 ms leaves 789 ms beyond whole seconds, which is 789000 microseconds. The first
        // header would have given second 10 and 100000.
        EXPECT_EQ(st.time_i[6], 789000);
        break;
      case 7051:
        ASSERT_NE(st.systemeventmessage.message, nullptr);
        EXPECT_STREQ(st.systemeventmessage.message, "");
        // 64 bytes of frame header, 14 of fixed body, none of message and 4 of checksum.
        EXPECT_EQ(st.systemeventmessage.header.size, 82u);
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  // Without these counts the checks in the switch could pass by never being reached.
  EXPECT_EQ(seen[7030], 1);
  EXPECT_EQ(seen[1009], 1);
}

// Reads at verbosity 2 with stderr captured, which runs the record printers over real decoded
// data.
TEST_F(R7kSensors, VerboseReadsDumpEveryRecord) {
  ASSERT_TRUE(qz::test::write_file(path, fixture()));
  Session s(path, false);
  int kind = 0, error = 0, reads = 0;
  testing::internal::CaptureStderr();
  while (qz_read_ping(2, s.handle(), s.store(), &kind, &error) == QZ_SUCCESS) ++reads;
  const std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(reads, 46);  // file header, 28 single records, 15 between the pings, 2 pings
  // The names are searched as substrings, so a printer whose name merely begins with one of them
  // counts as well.
  for (const char *dump : {"qzsys_reson7k_print_geodesy", "qzsys_reson7k_print_fsdwss", "qzsys_reson7k_print_bluefin",
                           "qzsys_reson7k_print_v2bite", "qzsys_reson7k_print_installation"})
    EXPECT_NE(out.find(dump), std::string::npos) << dump;
}

TEST_F(R7kSensors, CopyKeepsEveryRecordBody) {
  // Without pings, whose records come back after the ones read between them.
  const R file = fixture(false);
  ASSERT_TRUE(qz::test::write_file(path, file));
  const std::string copy = dir.path("copy.s7k");
  const auto r = qz::test::copy_file(QZF_RESON7KR, path, copy);
  // End of file as the final error means the copy stopped because the input was used up and not at
  // a record it could not read.
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.write_error, 0);
  r7ktest::expect_same_records(file, qz::test::read_file(copy));
}

TEST(R7kSensorDumps, FullWidthTextsPrintAtMostTheirWidth) {
  qzsys_reson7k_surveyline line{};
  std::memset(line.name, 'n', sizeof(line.name));
  // Four bytes of 0x41 read as "AAAA" in either byte order, so a print that ran on past the name
  // would show them.
  line.nalloc = 0x41414141;  // what follows the name in memory
  qzsys_reson7k_v27kcenterversion version{};
  std::memset(version.version, 'v', sizeof(version.version));
  int error = 0;
  testing::internal::CaptureStderr();
  qzsys_reson7k_print_surveyline(0, &line, &error);
  qzsys_reson7k_print_v27kcenterversion(0, &version, &error);
  const std::string out = testing::internal::GetCapturedStderr();
  // The line break right after the 64th character shows that the full width is printed and nothing
  // is added.
  EXPECT_NE(out.find(std::string(64, 'n') + "\n"), std::string::npos);
  EXPECT_EQ(out.find(std::string(65, 'n')), std::string::npos);
  EXPECT_EQ(out.find("AAAA"), std::string::npos);
  EXPECT_NE(out.find(std::string(32, 'v') + "\n"), std::string::npos);
}

struct DamagedCase {
  const char *name;
  R record;
};

// The damage lies in the body while the frame around it is built as usual, so a refusal must come
// from the record's own reader. The next read has to find the following record.
TEST_F(R7kSensors, DamagedRecordsAreUnintelligibleAndReadingGoesOn) {
  const DamagedCase cases[] = {
      {"1009 whose n runs past the record", rec(1009, svp_data(3, 1000))},
      {"3100 with 26 frames", rec(3100, bluefin_data(26))},
      {"3000 channel of 3 bytes per sample", rec(3000, sidescan_data(3), 11001)},
      {"1016 with n 255 in a 100-byte record", rec(1016,
                                                   [] {
                                                     R d = attitude_data(1, 255);
                                                     // 32 bytes of body between a 64-byte header and a
                                                     // 4-byte checksum make the 100-byte record, while
                                                     // 255 samples would need 1 + 255 * 18 = 4591 bytes.
                                                     d.resize(32);
                                                     return d;
                                                   }())},
  };
  for (const DamagedCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The damaged record goes first so that the first read meets it; the file header behind it
    // shows where reading resumes.
    R file = c.record;
    append(file, frame(Frame{}, r7ktest::fileheader_data({})));
    ASSERT_TRUE(qz::test::write_file(path, file));
    Session s(path, false);
    int kind = 0, error = 0;
    EXPECT_EQ(s.read(&kind, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
    EXPECT_EQ(kind, QZ_DATA_HEADER);
  }
}

}  // namespace

}  // namespace test_reson7k_sensors
