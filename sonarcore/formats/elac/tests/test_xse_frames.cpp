// Format 94 frame contents: navigation, sound velocity, ship, comment,
// multibeam, sidescan and seabeam frames built group by group, their
// decoded values, oversized counts, and what the writers give back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sonarcore/qz_navint.h"
#include "sonarcore/tests/support/qz_recordcopy.hpp"
#include "support/xse_fixture.hpp"

namespace test_xse_frames {

namespace {

using namespace qz::test::xse;
using qz::test::Bytes;

// The value does not fit a signed 32-bit integer, so each frame built with it also tests that
// seconds are handled as unsigned.
constexpr uint32_t kSec = 3700000000u;  // 2017 in XSE seconds

Bytes payload() { return Bytes(QZ_BIG_ENDIAN); }

// Converts frame seconds to the time scale of the interpolation calls: kSec becomes 1522547200.
// The constant is a double, so a smaller time gives a negative result and does not wrap around.
double time_of(uint32_t sec) { return sec - 2177452800.0; }

// Builds group 2 as a counted description without a terminator, followed by longitude, latitude
// and a zero third value. "GPS" takes 4 + 3 + 24 = 31 bytes, which with the 4-byte id makes the 35
// that the verbose test expects.
Blob nav_position(double lon, double lat, const std::string &description = "GPS") {
  Bytes b = payload();
  b.i32(static_cast<int>(description.size())).raw(description.data(), description.size()).f64(lon).f64(lat).f64(0.0);
  return group(2, b);
}
// Writes the values without a count, so the reader has to know how many a group holds from its id
// or size.
Blob f64_group(int id, std::vector<double> v) {
  Bytes b = payload();
  for (double x : v) b.f64(x);
  return group(id, b);
}
// Writes the count first, then the values. The tail takes bytes that follow the array, such as the
// nine zeros that the sound velocity writer puts at the end of group 3.
Blob counted_f64(int id, std::vector<double> v, std::vector<unsigned char> tail = {}) {
  Bytes b = payload();
  b.i32(static_cast<int>(v.size()));
  for (double x : v) b.f64(x);
  b.raw(tail);
  return group(id, b);
}
// The text carries no length, only zero bytes after it. The pads in the writer and round-trip
// tests fit one rule: the length rounded up to a multiple of four, plus four. That gives 0 to 4, 9
// to 16 and 199 to 204 bytes. Frames that are only read may use another pad.
Blob comment_frame(const std::string &text, size_t pad) {
  Bytes b = payload();
  b.raw(text.data(), text.size()).zeros(pad);
  return frame(99, 1, kSec, 0, {group(1, b)});
}
// Builds a multibeam frame and a sidescan frame with the same ping and time, so that they are read
// as one record. Extra groups can be passed in any order because both lists are sorted before
// framing.
Blob pair(int ping, std::vector<Blob> extra_mb = {}, std::vector<Blob> extra_ss = {}) {
  std::vector<Blob> mb{mb_general(ping)};
  mb.insert(mb.end(), extra_mb.begin(), extra_mb.end());
  mb.push_back(mb_nav(0.1, 0.9, 0.5, 2.0));
  std::vector<Blob> ss{ss_general(ping)};
  ss.insert(ss.end(), extra_ss.begin(), extra_ss.end());
  ss.push_back(ss_avl(100, {1, 2, 3}));
  // In the writers' order: increasing group ids.
  const auto id_of = [](const Blob &g) { return qz::get_be<int32_t>(g.data() + 8); };
  // The round-trip test compares bytes, so a group out of order would fail there even if it
  // decoded correctly. The stable sort keeps groups with equal ids in the order they were passed.
  std::stable_sort(mb.begin(), mb.end(), [&](const Blob &a, const Blob &b) { return id_of(a) < id_of(b); });
  std::stable_sort(ss.begin(), ss.end(), [&](const Blob &a, const Blob &b) { return id_of(a) < id_of(b); });
  return cat({frame(6, 1, kSec, 0, mb), frame(5, 1, kSec, 0, ss)});
}
// The six doubles of group 1 are 0.5, 1.5 and so on up to 5.5; the last is the weight that the
// tests check.
Blob ship_frame(std::vector<Blob> more) {
  Bytes name = payload();
  name.i32(4).text("Kilo", 4);
  for (int i = 0; i < 6; i++) name.f64(i + 0.5);
  std::vector<Blob> g{group(1, name)};
  g.insert(g.end(), more.begin(), more.end());
  return frame(4, 1, kSec, 0, g);
}

// What the records of a file hold, after each successful read.
struct Seen {
  // Also holds the record of a read refused as unintelligible, so that a test can look at what was
  // decoded before the refusal.
  std::vector<qzsys_xse> records;  // copies are large; tests keep files short
  // Has one entry for each read, including the one that ends the file, so its positions need not
  // match those of records.
  std::vector<ReadResult> reads;
  // These two run parallel to records, not to reads.
  std::vector<int> heading_error, nav_error;
};

// Reads the file and, after each kept record, asks for heading and position at kSec. The two error
// codes show whether the frames read so far have supplied any fix or heading, which the record
// itself does not tell.
Seen read_file_records(const std::string &path) {
  Seen seen;
  seen.reads = read_all_with(path, [&](const qzsys_xse &s, const ReadResult &r, void *d) {
    if (r.status != QZ_SUCCESS && r.error != QZ_ERROR_UNINTELLIGIBLE) return;
    seen.records.push_back(s);
    double h = 0, lon = 0, lat = 0, speed = 0;
    int eh = 0, en = 0;
    qz_hedint_interp(0, d, time_of(kSec), &h, &eh);
    qz_navint_interp(0, d, time_of(kSec), 0.0, 0.0, &lon, &lat, &speed, &en);
    seen.heading_error.push_back(eh);
    seen.nav_error.push_back(en);
  });
  return seen;
}


struct FrameCase {
  const char *name;
  Blob file;
  std::function<void(const Seen &)> check;
};

// An ASSERT inside a check leaves only that lambda, so the next case still runs. A file that
// cannot be written ends the whole loop.
void run_cases(const std::vector<FrameCase> &cases) {
  qz::test::TempDir dir;
  for (const FrameCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.path("case.xse");
    ASSERT_TRUE(qz::test::write_file(path, c.file));
    c.check(read_file_records(path));
  }
}

TEST(XseFrames, NavigationSoundVelocityShipAndComment) {
  const std::vector<FrameCase> cases = {
      {"navigation without group 2 adds no fix", frame(1, 1, kSec, 0, {f64_group(11, {0.3})}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         EXPECT_EQ(s.records[0].kind, QZ_DATA_NAV);
         // The position lookup fails for lack of data while the heading lookup succeeds, so the
         // two lists are fed separately from the same frame.
         EXPECT_EQ(s.nav_error[0], QZ_ERROR_NOT_ENOUGH_DATA);
         EXPECT_EQ(s.heading_error[0], QZ_ERROR_NONE);
       }},
      {"navigation without groups 11, 4, 5 adds no heading", frame(1, 1, kSec, 0, {nav_position(0.1, 0.9)}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         EXPECT_EQ(s.nav_error[0], QZ_ERROR_NONE);
         EXPECT_EQ(s.heading_error[0], QZ_ERROR_NOT_ENOUGH_DATA);
         EXPECT_EQ(std::string(s.records[0].nav_description), "GPS");
         EXPECT_EQ(s.records[0].nav_y, 0.9);
       }},
      {"repeated group 11 keeps the last",
       frame(1, 1, kSec, 0, {f64_group(11, {0.1}), f64_group(4, {2.0, 0.7}), f64_group(11, {0.2})}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         // Group 11 comes twice, with 0.1 and then 0.2, and group 4 in between has a course of
         // 0.7. Neither the first value nor the course may win.
         EXPECT_EQ(s.records[0].nav_heading, 0.2);
         EXPECT_EQ(s.records[0].nav_speed_ground, 2.0);
         EXPECT_EQ(s.records[0].nav_course_ground, 0.7);
       }},
      {"group 3 alone keeps earlier depths",
       cat({frame(2, 1, kSec, 0, {counted_f64(2, {1, 2, 3}), counted_f64(3, {1500, 1501, 1502})}),
            frame(2, 1, kSec, 0, {counted_f64(3, {1490, 1491})})}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 2u);
         const qzsys_xse &r = s.records[1];
         EXPECT_EQ(r.kind, QZ_DATA_VELOCITY_PROFILE);
         EXPECT_EQ(r.svp_nsvp, 2);
         EXPECT_EQ(r.svp_velocity[1], 1491.0);
         // The second frame has only two velocities and no depths. The third depth of the first
         // frame is still there, because the store is not cleared between frames.
         EXPECT_EQ(r.svp_depth[2], 3.0);
       }},
      {"ship frame groups",
       ship_frame({group(4, payload().i32(2).i32(10).i32(11).i32(1999).i32(2500).i32(180).i32(50))}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         const qzsys_xse &r = s.records[0];
         EXPECT_EQ(r.kind, QZ_DATA_PARAMETER);
         EXPECT_EQ(std::string(r.par_ship_name), "Kilo");
         EXPECT_EQ(r.par_ship_weight, 5.5);
         EXPECT_EQ(r.par_ship_nsensor, 2);
         // Sensor data are stored by column: both ids, both types, then both frequencies. After
         // the count the numbers are 10, 11, 1999, 2500, 180, 50, so type 1 is 2500 and frequency
         // 0 is 180.
         EXPECT_EQ(r.par_ship_sensor_type[1], 2500);
         EXPECT_EQ(r.par_ship_sensor_frequency[0], 180);
       }},
      {"a longer comment text is cut to 199", comment_frame(std::string(250, 'k'), 4),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         EXPECT_EQ(s.records[0].kind, QZ_DATA_COMMENT);
         EXPECT_EQ(std::string(s.records[0].comment), std::string(199, 'k'));
       }},
  };
  run_cases(cases);
}

TEST(XseFrames, NavigationFeedsSurveyPositions) {
  qz::test::TempDir dir;
  const std::string path = dir.path("nav.xse");
  // Two fixes a second apart around a ping without group 99.
  const Blob mb = frame(6, 1, kSec, 500000, {mb_general(3), beams_i16(2, {1}), beams_f64(9, {20.0})});
  // The multibeam frame stays open while the second navigation frame is read, so both fixes are
  // known by the time the sidescan completes the record. This also explains why the two navigation
  // records come first.
  ASSERT_TRUE(qz::test::write_file(
      path, cat({frame(1, 1, kSec, 0, {nav_position(0.0, 0.5), f64_group(11, {0.0})}), mb,
                 frame(1, 1, kSec + 1, 0, {nav_position(0.002, 0.5), f64_group(11, {0.0})}), sidescan(3, kSec)})));
  const Seen s = read_file_records(path);
  ASSERT_EQ(s.records.size(), 3u);
  EXPECT_EQ(s.records[0].kind, QZ_DATA_NAV);
  EXPECT_EQ(s.records[1].kind, QZ_DATA_NAV);
  ASSERT_EQ(s.records[2].kind, QZ_DATA_DATA);
  // The group counts as present although the frame has none, since the reader fills it in.
  EXPECT_EQ(s.records[2].mul_group_qzsuitenav, 1);
  // Halfway between longitudes 0.0 and 0.002 is 0.001.
  EXPECT_NEAR(s.records[2].mul_lon, 0.001, 1e-9);
  EXPECT_NEAR(s.records[2].mul_lat, 0.5, 1e-9);
}

TEST(XseFrames, WritersOfNavigationSoundVelocityShipAndComment) {
  qz::test::TempDir dir;
  // setup fills a store, and expected is the exact file the writer must make of it.
  struct Case {
    const char *name;
    std::function<void(qzsys_xse &)> setup;
    Blob expected;
  };
  const std::string long_text(199, 'q');
  const std::vector<Case> cases = {
      {"zero CTD arrays written without groups 4 to 7",
       [](qzsys_xse &s) {
         s.kind = QZ_DATA_VELOCITY_PROFILE;
         s.svp_sec = kSec;
         s.svp_source = 1;
         s.svp_nsvp = 2;
         // Only one depth and one velocity are set. The expected 0.0 in the other places relies on
         // write_store handing over a zeroed store.
         s.svp_depth[1] = 5.0;
         s.svp_velocity[0] = 1500.0;
         // Two CTD entries are announced but their arrays stay zero, which must suppress groups 4
         // to 7 and not write groups full of zeros.
         s.svp_nctd = 2;
       },
       frame(2, 1, kSec, 0, {counted_f64(2, {0.0, 5.0}), counted_f64(3, {1500.0, 0.0}, std::vector<unsigned char>(9, 0))})},
      {"a 199-character comment with p = 204",
       [&](qzsys_xse &s) {
         s.kind = QZ_DATA_COMMENT;
         s.com_source = 1;
         s.com_sec = kSec;
         std::strcpy(s.comment, long_text.c_str());
       },
       comment_frame(long_text, 5)},
      {"an empty comment as 8 bytes",
       [](qzsys_xse &s) {
         // With no text set, the four pad bytes and the four-byte id make up the 8 bytes of the
         // group.
         s.kind = QZ_DATA_COMMENT;
         s.com_source = 1;
         s.com_sec = kSec;
       },
       comment_frame("", 4)},
      {"a ship frame always with group 1",
       [](qzsys_xse &s) {
         // No ship field is set, yet group 1 is expected with a name length of 0 and 48 zero bytes
         // for its six doubles.
         s.kind = QZ_DATA_PARAMETER;
         s.par_source = 1;
         s.par_sec = kSec;
       },
       frame(4, 1, kSec, 0, {group(1, payload().i32(0).zeros(48))})},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at -1 so that the 0 checked below must have come from the writer.
    int write_error = -1;
    EXPECT_EQ(write_store(dir.path("w.xse"), c.setup, &write_error), c.expected);
    EXPECT_EQ(write_error, 0);
  }
  // The long comment reads back whole.
  const std::string path = dir.path("c.xse");
  // 199 characters is the longest text the reader keeps, so this one must come back without loss,
  // unlike the 250 in the test above.
  ASSERT_TRUE(qz::test::write_file(path, comment_frame(long_text, 5)));
  const Seen s = read_file_records(path);
  ASSERT_EQ(s.records.size(), 1u);
  EXPECT_EQ(std::string(s.records[0].comment), long_text);
}

TEST(XseFrames, MultibeamAndSidescan) {
  Bytes props = payload();
  props.i32(3).i16(1).f64(1.5).i16(2).f64(2.5).i16(3).f64(3.5).text("reserved", 40);
  Bytes normamp = payload();
  // Five amplitudes are followed by a single float, which the check expects on the last beam,
  // beams[4].
  normamp.i32(5).i32(0).f32(1.0f).f32(2.0f).i16(1).i16(2).i16(3).i16(4).i16(5).f32(0.25f);
  Bytes pulse3 = payload(), pulse4 = payload();
  pulse3.u32(77).f64(1).f64(2).f64(3).i32(4).i32(5).text("abc", 5);
  pulse4.u32(78).f64(1).f64(2).f64(3).i32(4).i32(5).text("abcd", 5);
  // Laterals of -50 .. 50 m across 3 beams and 101 non-zero samples.
  std::vector<int16_t> samples(101, 7);
  const Blob swath_mb = frame(6, 1, kSec, 0, {mb_general(9), beams_i16(2, {1, 2, 3}), beams_f64(7, {-50, 0, 50}),
                                              beams_f64(9, {60, 61, 62}), mb_nav(0, 0, 0, 0)});
  const Blob swath_ss = frame(5, 1, kSec, 0, {ss_general(9), ss_avl(0, samples)});
  const std::vector<FrameCase> cases = {
      {"beams derived from travel times and angles",
       pair(1, {beams_i16(2, {1, 2, 3}), beams_f64(3, {0.1, 0.1, 0.1}), beams_f64(6, {0.2, 0.2, 0.2}),
                beams_f64(10, {0.0, 0.5236, -0.5236}), beams_f64(11, {0, 0, 0}), beams_f64(12, {0, 0, 0}),
                beams_f64(13, {0, 0, 0})}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         const qzsys_xse &r = s.records[0];
         // All three flags must be set although the frame supplies only times and angles, no
         // ready-made beam positions.
         EXPECT_EQ(r.mul_group_lateral + r.mul_group_along + r.mul_group_depth, 3);
         // Beam 0 has an angle of 0 and so gives the slant range itself, 75. At 0.5236 radians,
         // about 30 degrees, the same range splits into 75 x 0.5 = 37.5 across and 75 x 0.866 =
         // 64.95 down. The angle is a rounded number, so beams 1 and 2 need wider tolerances than
         // 1e-9.
         EXPECT_NEAR(r.beams[0].depth, 75.0, 1e-9);
         EXPECT_NEAR(r.beams[0].lateral, 0.0, 1e-9);
         EXPECT_NEAR(r.beams[1].lateral, 37.5, 1e-3);
         EXPECT_NEAR(r.beams[1].depth, 64.95, 1e-2);
         EXPECT_NEAR(r.beams[2].lateral, -37.5, 1e-3);
       }},
      {"a beam at -11000.5 m is unintelligible",
       pair(2, {beams_i16(2, {1, 2}), beams_f64(9, {-11000.5, 5000.0}), beams_f64(11, {150.0, 150.0})}),
       [](const Seen &s) {
         ASSERT_GE(s.reads.size(), 1u);
         EXPECT_EQ(s.reads[0].status, QZ_FAILURE);
         EXPECT_EQ(s.reads[0].error, QZ_ERROR_UNINTELLIGIBLE);
         // The refused record can be examined because read_file_records also keeps unintelligible
         // reads.
         ASSERT_GE(s.records.size(), 1u);
         // Both beams were sent with a heave of 150. It is cleared for the beam with the
         // impossible depth and kept for its neighbour at 5000.
         EXPECT_EQ(s.records[0].beams[0].heave, 0.0);
         EXPECT_EQ(s.records[0].beams[1].heave, 150.0);
       }},
      {"properties, normalized amplitudes and pulse names",
       cat({pair(3, {group(20, props), group(21, normamp)}, {group(7, pulse3)}), pair(4, {}, {group(7, pulse4)})}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 2u);
         const qzsys_xse &r = s.records[0];
         EXPECT_EQ(r.mul_num_properties, 3);
         EXPECT_EQ(r.mul_properties_type[2], 3);
         EXPECT_EQ(r.mul_properties_value[1], 2.5);
         EXPECT_EQ(r.mul_normamp_num_beams, 5);
         EXPECT_EQ(r.beams[4].normamp_aux, 0.25f);
         EXPECT_EQ(r.beams[2].normamp, 3);
         EXPECT_EQ(std::string(r.sid_png_pulsename), "abc");
         // The two names differ in length but fill the same five bytes, so a fixed text length in
         // the reader would spoil one of them.
         EXPECT_EQ(std::string(s.records[1].sid_png_pulsename), "abcd");
         EXPECT_EQ(s.records[1].sid_png_pulse, 78u);
       }},
      {"bin size with the sidescan second", cat({swath_mb, swath_ss}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         // The size depends on laterals from one frame and samples from the other, so it can only
         // be worked out once the second has arrived. This case and the next must agree whichever
         // comes last.
         EXPECT_EQ(s.records[0].sid_avl_binsize, 1000);
       }},
      {"bin size with the multibeam second", cat({swath_ss, swath_mb}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         EXPECT_EQ(s.records[0].sid_avl_binsize, 1000);
       }},
      {"unknown group 22 skipped", pair(5, {group(22, payload().i32(1).text("$HS", 3)), beams_f64(9, {12.0})}),
       [](const Seen &s) {
         // pair sorts by id, so group 22 lands between group 9 and the navigation group 99. Its
         // text starts like a mark and must not be taken for one.
         ASSERT_EQ(s.records.size(), 1u);
         EXPECT_EQ(s.records[0].mul_group_depth, 1);
         EXPECT_EQ(s.records[0].beams[0].depth, 12.0);
       }},
  };
  run_cases(cases);
}

TEST(XseFrames, Seabeam) {
  Bytes props = payload();
  props.i32(12).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).i32(7).i32(8).f32(1490.5f).f32(12.0f).f32(3.0f);
  Bytes message = payload();
  // The second number is the announced text length: 5 here, and 1000000 in the long message below.
  message.i32(4).i32(5).text("hello", 5);
  Bytes spacing = payload();
  spacing.u8(2).f32(1.0f).f32(0.5f).f32(2.0f);
  Bytes signal = payload();
  // Announces 40000 samples but holds 100, so neither the table nor the end of the group may be
  // overrun.
  signal.i32(3).i32(40000);
  for (int i = 0; i < 100; i++) signal.f32(static_cast<float>(i));
  Bytes long_message = payload();
  long_message.i32(9).i32(1000000).text("far too long", 12);
  const std::vector<FrameCase> cases = {
      {"properties, message and spacing", frame(13, 1, kSec, 0, {group(1, props), group(21, message), group(50, spacing)}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         const qzsys_xse &r = s.records[0];
         EXPECT_EQ(r.kind, QZ_DATA_RUN_PARAMETER);
         EXPECT_EQ(r.sbm_ssv, 1490.5f);
         EXPECT_EQ(std::string(r.sbm_message_txt), "hello");
         EXPECT_EQ(r.sbm_spacing_equidistance_max, 2.0f);
       }},
      {"a signal group announcing 40000 samples",
       frame(13, 1, kSec, 0, {group(1, props), group(9, signal), group(50, spacing)}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         // Only an upper limit is checked for the count. Sample 99 is the last one really present,
         // and the spacing group after it must still be found.
         EXPECT_LE(s.records[0].sbm_signal_count, QZSYS_XSE_MAXSAMPLES);
         EXPECT_EQ(s.records[0].sbm_signal_amp[99], 99.0f);
         EXPECT_EQ(s.records[0].sbm_spacing_mode, 2);
       }},
      {"without group 1 kept whole", frame(13, 1, kSec, 0, {group(50, spacing)}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 1u);
         // Group 1 is what makes the reader decode this frame; without it the frame is delivered
         // as raw bytes, like an unknown id.
         EXPECT_EQ(s.records[0].kind, QZ_DATA_RAW_LINE);
       }},
  };
  run_cases(cases);

  qz::test::TempDir dir;
  const std::string path = dir.path("msg.xse");
  ASSERT_TRUE(qz::test::write_file(path, frame(13, 1, kSec, 0, {group(1, props), group(21, long_message)})));
  // Decoding a message group prints to stderr. Capturing it keeps the test output quiet and lets
  // the text be checked.
  testing::internal::CaptureStderr();
  const Seen s = read_file_records(path);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Read message: "), std::string::npos);
  ASSERT_EQ(s.records.size(), 1u);
  // The limits hold for what was stored, not for the announced million: at most 199 characters,
  // with a length field that matches them.
  EXPECT_LE(std::strlen(s.records[0].sbm_message_txt), 199u);
  EXPECT_EQ(s.records[0].sbm_message_len, static_cast<int>(std::strlen(s.records[0].sbm_message_txt)));
}

// Counts beyond the store's tables: the frame decodes up to the table, the
// next group and the next frame are still found.
TEST(XseFrames, OversizedCounts) {
  std::vector<int16_t> numbers(700);
  std::vector<double> depths(700);
  for (int i = 0; i < 700; i++) {
    numbers[i] = static_cast<int16_t>(i + 1);
    // Depth grows by one per beam from 10, so each value reveals its index: beam 629 must hold
    // 639.
    depths[i] = 10.0 + i;
  }
  Bytes sensors = payload();
  // The three columns hold 0 to 39, 1000 to 1039 and 2000 to 2039, so a misplaced read shows at
  // once.
  sensors.i32(40);
  for (int column = 0; column < 3; column++)
    for (int i = 0; i < 40; i++) sensors.i32(column * 1000 + i);
  Bytes xdr = payload();
  // Each transducer takes 4 + 4 + 2 + 80 = 90 bytes, so 600 of them need 54000. The frame is too
  // large for the table but still below the reader's length limit.
  xdr.i32(600);
  for (int i = 0; i < 600; i++) {
    xdr.i32(i).i32(50).u8('T').u8('P');
    for (int k = 0; k < 10; k++) xdr.f64(k);
  }
  Bytes long_name = payload();
  // The doubles after the 100 name bytes end in 5.25. They decode correctly only if the reader
  // steps over the whole name, not just the part it stores.
  long_name.i32(100).text(std::string(100, 'n').c_str(), 100);
  for (int i = 0; i < 6; i++) long_name.f64(i + 0.25);
  Bytes long_description = payload();
  long_description.i32(100).text(std::string(100, 'd').c_str(), 100).f64(0.1).f64(0.2).f64(0.3);
  // The name stands last in its group, so here the test is that the text is cut and the record
  // still completes.
  Bytes pulse = payload();
  pulse.u32(1).f64(1).f64(2).f64(3).i32(4).i32(5).text(std::string(100, 'p').c_str(), 100);
  Bytes parameters = payload();
  for (int i = 0; i < 18; i++) parameters.f32(static_cast<float>(i));
  const std::vector<FrameCase> cases = {
      {"700 beams", cat({pair(1, {beams_i16(2, numbers), beams_f64(9, depths)}), pair(2)}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 2u);
         EXPECT_EQ(s.records[0].mul_num_beams, QZSYS_XSE_MAXBEAMS);
         EXPECT_EQ(s.records[0].beams[629].depth, 639.0);
         // The navigation group follows the oversized beam groups, so its flag shows that the rest
         // of the frame was decoded.
         EXPECT_EQ(s.records[0].mul_group_qzsuitenav, 1);
         EXPECT_EQ(s.records[1].mul_ping, 2);
       }},
      {"40 sensors and 600 transducers",
       cat({ship_frame({group(4, sensors), group(8, parameters), group(10, xdr)}), comment_frame("next", 4)}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 2u);
         const qzsys_xse &r = s.records[0];
         EXPECT_EQ(r.par_ship_nsensor, QZSYS_XSE_MAXSENSORS);
         EXPECT_EQ(r.par_ship_sensor_type[15], 1015);
         // Holds only if the sensors beyond the table are skipped in the id and type columns too.
         // Starting the third column too early would give a number from the type column or before.
         EXPECT_EQ(r.par_ship_sensor_frequency[0], 2000);
         EXPECT_EQ(r.par_parameter, 1);
         // The last of 18 floats counting from 0, which proves that the group between the two
         // oversized ones was read to its end.
         EXPECT_EQ(r.par_hrp_z, 17.0f);
         EXPECT_EQ(r.par_xdr_num_transducer, QZSYS_XSE_MAXTRANSDUCERS);
         EXPECT_EQ(r.par_xdr_sensorid[511], 511);
         EXPECT_EQ(std::string(s.records[1].comment), "next");
       }},
      {"100-byte names", cat({ship_frame({}), frame(4, 1, kSec, 0, {group(1, long_name)}),
                              frame(1, 1, kSec, 0, {group(2, long_description), f64_group(11, {0.4})}),
                              pair(3, {}, {group(7, pulse)})}),
       [](const Seen &s) {
         ASSERT_EQ(s.records.size(), 4u);
         // The file begins with a ship named "Kilo", so the long name also has to replace an
         // earlier, shorter one.
         EXPECT_EQ(std::string(s.records[1].par_ship_name), std::string(67, 'n'));
         EXPECT_EQ(s.records[1].par_ship_weight, 5.25);
         EXPECT_EQ(std::string(s.records[2].nav_description), std::string(63, 'd'));
         EXPECT_EQ(s.records[2].nav_z, 0.3);
         EXPECT_EQ(s.records[2].nav_heading, 0.4);
         EXPECT_EQ(std::string(s.records[3].sid_png_pulsename), std::string(63, 'p'));
       }},
      {"a comment group below 4 bytes", cat({frame(99, 1, kSec, 0, {group(1, payload(), 2)}), comment_frame("ok", 4)}),
       [](const Seen &s) {
         // The comment group announces 2 bytes, less than its own 4-byte id. That must give an
         // empty text, not a negative length, and the next frame must still be found.
         ASSERT_EQ(s.records.size(), 2u);
         EXPECT_EQ(std::string(s.records[0].comment), "");
         EXPECT_EQ(std::string(s.records[1].comment), "ok");
       }},
  };
  run_cases(cases);
}

// Frames in the form the writers give come back byte for byte.
TEST(XseFrames, RoundTrip) {
  Bytes props = payload();
  props.i32(3).i16(1).f64(1.5).i16(2).f64(2.5).i16(3).f64(3.5).text("reserved", 40);
  Bytes normamp = payload();
  normamp.i32(5).i32(0).f32(1.0f).f32(2.0f).i16(1).i16(2).i16(3).i16(4).i16(5).f32(0.25f);
  Bytes pulse3 = payload(), pulse4 = payload();
  pulse3.u32(77).f64(1).f64(2).f64(3).i32(4).i32(5).text("abc", 5);
  pulse4.u32(78).f64(1).f64(2).f64(3).i32(4).i32(5).text("abcd", 5);
  Bytes phase = payload();
  phase.i32(10).i32(0).i32(2).i16(5).i16(6);
  Bytes complex = payload();
  // A count of 2 stands before four shorts, so the count is in pairs of values.
  complex.i32(1).i32(2).f64(0.5).f64(0.25).i32(2).i16(1).i16(-1).i16(2).i16(-2);
  Bytes sbm_props = payload();
  sbm_props.i32(12).f32(1).f32(2).f32(3).f32(4).f32(5).f32(6).i32(7).i32(8).f32(1490.5f).f32(12.0f).f32(3.0f);
  Bytes message = payload();
  message.i32(4).i32(5).text("hello", 5);
  Bytes spacing = payload();
  spacing.u8(2).f32(1.0f).f32(0.5f).f32(2.0f);
  Bytes quality = payload();
  quality.i32(1).i32(0);
  Bytes group3 = payload();
  group3.i16(3).u8(4).f32(5.0f).f32(6.0f).i32(7);
  // Each frame keeps its groups in increasing id and carries the same trailing zeros as the
  // writers give. A frame could decode well without either, but it would not come back unchanged.
  const std::vector<std::pair<const char *, Blob>> files = {
      {"navigation", frame(1, 1, kSec, 9, {group(1, quality), nav_position(0.1, 0.2, "DGPS"), group(3, group3),
                                           f64_group(4, {1, 2}), f64_group(7, {0.1, 0.2, 0.3}), f64_group(11, {0.5}),
                                           f64_group(12, {3.0})})},
      {"sound velocity",
       frame(2, 1, kSec, 0, {counted_f64(2, {1, 2}), counted_f64(3, {1500, 1501}, std::vector<unsigned char>(9, 0)),
                             counted_f64(5, {35, 35.1}), group(8, payload().f64(1500).f64(0).u8(0))})},
      {"ship", ship_frame({group(4, payload().i32(1).i32(10).i32(1999).i32(180)), group(8, [] {
                             // The lambda is called on the spot, so that the loop over 18 floats
                             // can stand inside the table.
                             Bytes b = payload();
                             for (int i = 0; i < 18; i++) b.f32(static_cast<float>(i));
                             return b;
                           }())})},
      {"comment", comment_frame("a comment", 7)},
      {"seabeam", frame(13, 1, kSec, 0, {group(1, sbm_props), group(21, message), group(50, spacing)})},
      {"survey groups", cat({pair(3, {group(20, props), group(21, normamp)}, {group(3, phase), group(7, pulse3)}),
                             pair(4, {}, {group(3, phase), group(7, pulse4), group(8, complex)})})},
  };
  qz::test::TempDir dir;
  for (const auto &[name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string in = dir.path("in.xse"), out = dir.path("out.xse");
    ASSERT_TRUE(qz::test::write_file(in, bytes));
    const auto r = qz::test::copy_file(QZF_L3XSERAW, in, out);
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.write_error, 0);
    const Blob got = qz::test::read_file(out);
    size_t i = 0;
    while (i < got.size() && i < bytes.size() && got[i] == bytes[i]) i++;
    // i is the number of leading bytes that agree. Reporting it points to the group at fault
    // instead of printing two whole files.
    EXPECT_EQ(i, bytes.size()) << "first difference at byte " << i << " of " << got.size() << " written";
    // Needed as well, because extra bytes after a complete match leave i equal to the expected
    // size.
    EXPECT_EQ(got.size(), bytes.size());
  }
}

// Reads a file at the given verbosity and returns what went to stderr.
std::string read_traced(const std::string &path, int verbose) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1930, 1, 1, 0, 0, 0, 0}, etime[7] = {2100, 1, 1, 0, 0, 0, 0};
  void *in = nullptr;
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  // Capture starts before the file is opened and ends on the last line whether or not opening
  // worked. GoogleTest allows one stderr capture at a time, so one left open would break the next.
  testing::internal::CaptureStderr();
  if (qz_read_init(verbose, path.c_str(), QZF_L3XSERAW, 1, 0, bounds, btime, etime, 0.0, 1e9, &in, &bt, &et, &nb, &na,
                   &ns, &error) == QZ_SUCCESS) {
    void *store = static_cast<qz_io_descriptor *>(in)->own_store;
    // Twenty reads are ample for the short files used here, and the limit stops a reader that
    // never reports the end.
    for (int guard = 0; guard < 20; guard++) {
      int kind = 0;
      error = 0;
      // Only a failure with a positive code ends the loop; after one with zero or a negative code
      // it reads on.
      if (qz_read_ping(verbose, in, store, &kind, &error) != QZ_SUCCESS && error > 0) break;
    }
    qz_close(0, &in, &error);
  }
  return testing::internal::GetCapturedStderr();
}

// Rebuilds one listing line: the name with its colon is padded to 38 characters before the value.
// The newline at the end makes the value match in full, so "2" is not found in a line that shows
// "24".
std::string dbg5(const std::string &field, const std::string &value) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "dbg5       %-38s%s\n", (field + ":").c_str(), value.c_str());
  return buf;
}

// Looks for each line after the end of the previous match. Other lines may stand between, but a
// line listed twice must occur twice, which matters for names such as usec that several frames
// print.
void expect_in_order(const std::string &err, const std::vector<std::string> &lines) {
  size_t at = 0;
  for (const std::string &l : lines) {
    const size_t found = err.find(l, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << l;
    at = found + l.size();
  }
}

// Goes through one file with five kinds of frame at verbosity 5, checks that each lists its groups
// before its values, then repeats the reading at 4 and traces a writer.
TEST(XseFrames, VerboseListingShowsGroupsAndValuesOfEachFrame) {
  qz::test::TempDir dir;
  const std::string path = dir.path("trace.xse");
  const Blob nav = frame(1, 7, kSec, 250, {group(1, payload().i32(3).i32(2)), nav_position(0.125, 0.5),
                                           f64_group(11, {0.25})});
  const Blob svp = frame(2, 1, kSec, 0, {counted_f64(2, {1.5, 2.5}), counted_f64(3, {1500.0, 1501.5})});
  const Blob mb = frame(6, 1, kSec, 500, {mb_general(42), beams_i16(2, {1, 2}), beams_f64(9, {50.5, 51.25}),
                                          mb_nav(0.125, 0.5, 0.75, 2.0)});
  ASSERT_TRUE(qz::test::write_file(path, cat({nav, svp, mb, sidescan(42, kSec), comment_frame("hello dump", 2)})));

  const std::string err = read_traced(path, 5);
  const auto group_line = [](int id, int size) {
    // For the multibeam frame the same sum gives 4 + 4 + 2 x 2 = 12 for two beam numbers, 4 + 4 +
    // 2 x 8 = 24 for two depths and 4 + 32 = 36 for the four navigation values.
    return dbg5("group", "id:" + std::to_string(id) + " size:" + std::to_string(size));
  };
  // Group sizes count the id and the payload: 4 + 8, 4 + 4 + 3 + 24, 4 + 8.
  expect_in_order(err, {
                           "\ndbg5  Groups read in SONARCORE function <qzr_l3xseraw_rd_nav>\n",
                           group_line(1, 12),
                           group_line(2, 35),
                           group_line(11, 12),
                           "\ndbg5  Values read in SONARCORE function <qzr_l3xseraw_rd_nav>\n",
                           dbg5("source", "7"),
                           dbg5("sec", std::to_string(kSec)),
                           dbg5("usec", "250"),
                           dbg5("nav_quality", "3"),
                           dbg5("nav_status", "2"),
                           dbg5("nav_description", "GPS"),
                           dbg5("nav_x", "0.125000"),
                           dbg5("nav_y", "0.500000"),
                           dbg5("nav_heading", "0.250000"),
                           "\ndbg5  Groups read in SONARCORE function <qzr_l3xseraw_rd_svp>\n",
                           group_line(2, 24),
                           group_line(3, 24),
                           dbg5("svp_nsvp", "2"),
                           dbg5("svp_depth[1]", "2.500000"),
                           dbg5("svp_velocity[1]", "1501.500000"),
                           "\ndbg5  Groups read in SONARCORE function <qzr_l3xseraw_rd_multibeam>\n",
                           group_line(1, 32),
                           group_line(2, 12),
                           group_line(9, 24),
                           group_line(99, 36),
                           "\ndbg5  Values read in SONARCORE function <qzr_l3xseraw_rd_multibeam>\n",
                           dbg5("usec", "500"),
                           dbg5("mul_ping", "42"),
                           dbg5("mul_frequency", "180.000000"),
                           dbg5("mul_num_beams", "2"),
                           dbg5("beam[1]", "2"),
                           dbg5("depth[0]", "50.500000"),
                           dbg5("depth[1]", "51.250000"),
                           dbg5("mul_heading", "0.750000"),
                           "\ndbg5  Values read in SONARCORE function <qzr_l3xseraw_rd_sidescan>\n",
                           dbg5("sid_ping", "42"),
                           dbg5("sid_avl_binsize", "250"),
                           dbg5("sid_avl_num_samples", "5"),
                           dbg5("sid_avl_amp[4]", "5"),
                           "\ndbg5  Groups read in SONARCORE function <qzr_l3xseraw_rd_comment>\n",
                           group_line(1, 16),
                           dbg5("comment", "hello dump"),
                       });
  // Groups the frame does not hold are not listed.
  EXPECT_EQ(err.find(dbg5("nav_speed_ground", "0.000000")), std::string::npos);
  // The frame has depths but no travel times, so a zero here would be a leftover of the store
  // shown as if it had been read.
  EXPECT_EQ(err.find(dbg5("tt[0]", "0.000000")), std::string::npos);
  // Below verbose 5 nothing of it.
  EXPECT_EQ(read_traced(path, 4).find("dbg5"), std::string::npos);

  // A writer lists the values it is about to encode.
  int write_error = -1;
  // The capture surrounds only the write, so lines from the earlier reads cannot satisfy the check
  // below.
  testing::internal::CaptureStderr();
  write_store(
      dir.path("w.xse"),
      [](qzsys_xse &s) {
        s.kind = QZ_DATA_COMMENT;
        s.com_source = 3;
        s.com_sec = kSec;
        std::strcpy(s.comment, "to the file");
      },
      &write_error, 5);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(write_error, 0);
  expect_in_order(written, {"\ndbg5  Values to be written in SONARCORE function <qzr_l3xseraw_wr_comment>\n",
                            dbg5("source", "3"), dbg5("comment", "to the file")});
}

}  // namespace

}  // namespace test_xse_frames
