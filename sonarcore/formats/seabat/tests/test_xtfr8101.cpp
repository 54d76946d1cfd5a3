// Format 84: XTF files with SeaBat range records built byte by byte, read
// through the public interface.
#include <gtest/gtest.h>

#include <cstdlib>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/seabat/qzr_seabat.h"
#include "sonarcore/formats/seabat/qzsys_reson8k.h"
#include "sonarcore/qz_access.h"
#include "sonarcore/formats/seabat/tests/support/xtf_test.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_xtfr8101 {

namespace {

namespace xt = qz::test::xtf;
constexpr double kDegToRad = 0.01745329251994329577;

// A copy of the store is kept for each read because the descriptor uses one store again and again.
// After a failed read it stays zeroed.
struct R8kRead {
  int status = 0;
  int error = 0;
  qzsys_reson8k store{};
};

// The fix and attitude lists are those of the descriptor after the last read, not per ping.
struct R8kFile {
  std::vector<R8kRead> reads;
  int nfix = 0, nattitude = 0;
  std::vector<double> fix_time;
  std::vector<double> fix_lon;
  std::string err;
};

// Every read up to the end of data, with the lists after the last one.
R8kFile read_xtf(const std::vector<unsigned char> &bytes, int verbose = 0) {
  qz::test::TempDir dir;
  const std::string path = dir.path("x.xtf");
  qz::test::write_file(path, bytes);
  R8kFile f;
  void *ptr = qz::test::open_unbounded(path, QZF_XTFR8101);
  // An empty result has no reads, so a failed open shows up in the callers' comparison of the
  // error list.
  if (ptr == nullptr) return f;
  auto &d = *static_cast<qz_io_descriptor *>(ptr);
  testing::internal::CaptureStderr();
  // The bound ends the test if a reader never reports the end of data.
  for (int guard = 0; guard < 1000; guard++) {
    R8kRead r;
    int kind = 0;
    r.status = qz_read_ping(verbose, ptr, d.own_store, &kind, &r.error);
    if (r.status == QZ_SUCCESS) std::memcpy(&r.store, d.own_store, sizeof(qzsys_reson8k));
    f.reads.push_back(r);
    // Negative errors concern one record and reading goes on. An error of zero or more, such as
    // the 4 at the end of the data, ends the loop and is the last entry in the list.
    if (r.status != QZ_SUCCESS && r.error >= 0) break;
  }
  f.err = testing::internal::GetCapturedStderr();
  f.nfix = d.nfix;
  f.nattitude = d.nattitude;
  // The lists belong to the descriptor, so they are copied before qz_close below.
  f.fix_time.assign(d.fix_time_d, d.fix_time_d + d.nfix);
  f.fix_lon.assign(d.fix_lon, d.fix_lon + d.nfix);
  int error = 0;
  qz_close(0, &ptr, &error);
  return f;
}

// Errors of the reads: 0 for a ping.
std::vector<int> errors(const R8kFile &f) {
  std::vector<int> e;
  for (const R8kRead &r : f.reads) e.push_back(r.status == QZ_SUCCESS ? 0 : r.error);
  return e;
}

// The three lists must stay the same length, as there is one entry per beam. The middle range of
// 4000 gives a round 750 m, and only the third quality, 0x2, is meant to produce a flagged beam.
xt::Seabat three_beams() {
  xt::Seabat r;
  r.range = {4100, 4000, 4200};
  r.quality = {0x3, 0x7, 0x2};
  r.intensity = {10, 0, 30};
  return r;
}

// The port side has four rising samples and starboard three, so mixed-up sides or a missing
// reversal of the port side would be visible.
std::vector<unsigned char> two_channel_sidescan(const xt::Ping &p, uint16_t first) {
  xt::SideChannel port{.number = 0, .num_samples = 4, .samples = {first, uint16_t(first + 1), uint16_t(first + 2),
                                                                   uint16_t(first + 3)}};
  xt::SideChannel stbd{.number = 1, .num_samples = 3, .samples = {7, 8, 9}};
  return xt::sidescan_packet(p, {port, stbd});
}

double time_of(const xt::Ping &p) {
  // The packet counts hundredths of a second while the time array wants microseconds, hence the
  // factor of 10000.
  const int ti[7] = {p.year, p.month, p.day, p.hour, p.minute, p.second, p.hsec * 10000};
  double t = 0.0;
  qz_get_time(0, ti, &t);
  return t;
}

struct FormatCase {
  const char *name;
  std::vector<unsigned char> body;  // packets after the file header
  std::vector<int> errors;          // 0 for each ping, then the final error
  int attitudes = -1;               // samples in the list at the end, -1 not checked
};

// Puts one damaged packet in front of a good one and expects a single -9 followed by a normal
// ping. This shows that the reader gives up the bad record only and finds the next packet.
// Attitude and sidescan packets add no read of their own; just bathymetry does.
TEST(XtfFormat84, PacketSequences) {
  const xt::Ping p;
  const auto bathy = xt::bathy_packet(p, three_beams());
  xt::Seabat nosync = three_beams();
  nosync.sync = 0xFFFE;
  xt::Ping y2100 = p, y2101 = p;
  y2100.year = 2100;
  y2101.year = 2101;
  xt::Seabat toolong = three_beams();
  // 241 is one beam over the limit. Quality and intensity grow with the range, so the beam count
  // is the only thing wrong with the record.
  toolong.range.assign(241, 4000);
  toolong.quality.assign(241, 3);
  toolong.intensity.assign(241, 1);
  auto bad_sidescan = two_channel_sidescan(p, 100);
  // Byte 256 is where the first channel block starts, behind the 14-byte packet header and the
  // 242-byte ping header.
  bad_sidescan[256] = 6;  // port channel number beyond the six blocks
  const FormatCase cases[] = {
      {"attitude, sidescan, bathymetry", xt::cat({xt::attitude_packet({}), two_channel_sidescan(p, 1), bathy}), {0, 4}},
      {"wrong sync then a good ping", xt::cat({xt::bathy_packet(p, nosync), bathy}), {-9, 0, 4}},
      {"year 2101 fails, 2100 passes",
       xt::cat({xt::bathy_packet(y2101, three_beams()), xt::bathy_packet(y2100, three_beams())}), {-9, 0, 4}},
      {"more than 240 beams", xt::cat({xt::bathy_packet(p, toolong), bathy}), {-9, 0, 4}},
      {"bathymetry packet shorter than its ping header", xt::cat({xt::packet_header(2, 100).data(),
                                                                  std::vector<unsigned char>(86, 0), bathy}),
       {-9, 0, 4}},
      {"channel number above 5", xt::cat({bad_sidescan, bathy}), {-9, 0, 4}},
      {"other sonars only", xt::cat({xt::attitude_packet({}), xt::other_packet(65, 300), xt::other_packet(107, 90),
                                     xt::attitude_packet({.timetag = 500})}),
       {4},
       2},
  };
  for (const FormatCase &c : cases) {
    SCOPED_TRACE(c.name);
    const R8kFile f = read_xtf(xt::cat({xt::file_header({}), c.body}));
    EXPECT_EQ(errors(f), c.errors);
    if (c.attitudes >= 0) {
      // Two attitude packets end up in the list although the file never yields a ping, so they are
      // gathered independently of bathymetry.
      EXPECT_EQ(f.nattitude, c.attitudes);
    }
  }
}

// Projected positions whose projection cannot be made (PROJ finds no
// database): the read says so once and nothing is handed out unconverted.
TEST(XtfFormat84, ProjectionThatCannotBeMadeIsNotInUse) {
  const xt::Ping p;
  qz::test::TempDir empty;
  const char *old_data = std::getenv("PROJ_DATA");
  // The text is copied because a later setenv may invalidate the pointer that getenv returned.
  const std::string saved = old_data != nullptr ? old_data : "";
  setenv("PROJ_DATA", empty.path().c_str(), 1);
  const R8kFile f = read_xtf(xt::cat({xt::file_header({.nav_units = 0}), xt::bathy_packet(p, three_beams()),
                                      xt::bathy_packet(p, three_beams())}));
  // Restored before any check, so the changed environment cannot leak into other tests whatever
  // the outcome here.
  if (old_data != nullptr)
    setenv("PROJ_DATA", saved.c_str(), 1);
  else
    unsetenv("PROJ_DATA");
  // The file holds two pings but neither is returned. The first read reports the projection, and
  // the next one already gives the end of data.
  EXPECT_EQ(errors(f), (std::vector<int>{QZ_ERROR_BAD_PROJECTION, QZ_ERROR_READ_EOF}));
  EXPECT_NE(f.err.find("Unable to make projection UTM31N"), std::string::npos) << f.err;
}

TEST(XtfFormat84, PingFromSidescanAndBathymetry) {
  xt::Ping p;
  // The ping header's attitude is zero while the attitude packet has a pitch of 1, so the result
  // shows which of the two was used.
  p.pitch = 0.0f;
  p.roll = 0.0f;
  p.heave = 0.0f;
  const R8kFile f = read_xtf(xt::cat({xt::file_header({}), xt::attitude_packet({.pitch = 1.0f, .timetag = 100}),
                                      two_channel_sidescan(p, 1), xt::bathy_packet(p, three_beams()),
                                      xt::bathy_packet(p, three_beams())}));
  ASSERT_EQ(errors(f), (std::vector<int>{0, 0, 4}));
  EXPECT_EQ(f.nattitude, 1);
  for (const R8kRead &r : f.reads) {
    // The last entry is the end-of-data read, whose store is empty.
    if (r.status != QZ_SUCCESS) continue;
    const qzsys_reson8k &s = r.store;
    EXPECT_EQ(s.kind, QZ_DATA_DATA);
    // The sample itself is still kept in the store, apart from the pitch applied to the beams.
    EXPECT_EQ(s.att_pitch, 1.0f);
    // One attitude sample: the ping header's attitude is used.
    EXPECT_EQ(s.pitch, 0.0);
    // Shared sidescan, port reversed.
    ASSERT_EQ(s.ss_num_port, 4);
    ASSERT_EQ(s.ss_num_stbd, 3);
    // The port samples came in as 1, 2, 3, 4 and are stored as 4, 3, 2, 1. Both pings pass this
    // check although the file has just one sidescan packet, so the second ping gets the same data.
    EXPECT_EQ(s.ss_port[0], 4);
    EXPECT_EQ(s.ss_port[3], 1);
    EXPECT_EQ(s.ss_stbd[2], 9);
    EXPECT_EQ(s.beams_bath, 3);
    EXPECT_EQ(s.beams_amp, 3);
    EXPECT_DOUBLE_EQ(s.time_d, time_of(p));
    // Depth and distances from the range, the sound speed and the sample rate.
    const double spacing = 1.5;
    const uint16_t ranges[3] = {4100, 4000, 4200};
    // The low two bits of the quality decide: 0x3 and 0x7 both give 3 and are good, while 0x2
    // gives 2 and is flagged as rejected by the sonar.
    const uint8_t flags[3] = {QZ_FLAG_NONE, QZ_FLAG_NONE, QZ_FLAG_FLAG | QZ_FLAG_SONAR};
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(i);
      // Half the sound speed accounts for the two-way path. One count is 1500 * 0.5 * 0.25 / 1000
      // = 0.1875 m, so 4000 counts make 750 m.
      const double rr = 1500 * 0.5 * 0.25 / 1000 * ranges[i];
      double theta = 0.0, phi = 0.0;
      int e = 0;
      // With 1.5 degrees between beams, the three angles are 91.5, 90 and 88.5. The middle beam
      // points straight down, so its depth equals its full range.
      qz_rollpitch_to_takeoff(0, 0.0, (1 - i) * spacing + 90.0, &theta, &phi, &e);
      EXPECT_EQ(s.beamflag[i], flags[i]);
      EXPECT_NEAR(s.bath[i], rr * std::cos(theta * kDegToRad), 1e-9);
      // Only the size of the distance is compared here. Its sign is covered by the roll test that
      // follows.
      EXPECT_NEAR(std::fabs(s.bath_acrosstrack[i]), rr * std::sin(theta * kDegToRad), 1e-9);
    }
    EXPECT_NEAR(s.bath[1], 750.0, 1e-9);
  }
}

// A roll of any size or a damaged one gives the depths the trigonometry of
// that angle gives.
TEST(XtfFormat84, BeamDepthsForEveryRoll) {
  // The values run from an ordinary roll to one near the limit of a float. The file has a single
  // attitude sample, so the roll of the ping header is the one applied.
  for (const float roll : {30.0f, -1234.5f, 2.5e9f, 1.0e20f, -3.0e38f}) {
    SCOPED_TRACE(roll);
    xt::Ping p;
    p.pitch = 0.0f;
    p.roll = roll;
    p.heave = 0.0f;
    const R8kFile f = read_xtf(xt::cat({xt::file_header({}), xt::attitude_packet({.timetag = 100}),
                                        xt::bathy_packet(p, three_beams())}));
    ASSERT_EQ(errors(f), (std::vector<int>{0, 4}));
    const qzsys_reson8k &s = f.reads[0].store;
    const uint16_t ranges[3] = {4100, 4000, 4200};
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(i);
      const double rr = 1500 * 0.5 * 0.25 / 1000 * ranges[i];
      // The roll is added to the beam angle in double precision before the conversion to radians,
      // and that order matters. At 1e20 neighbouring doubles are 16384 apart, so the beam angle
      // vanishes in the sum and all three beams share one angle. Another grouping could round
      // differently and give an unrelated sine.
      const double a = ((1 - i) * 1.5 + 90.0 + static_cast<double>(roll)) * kDegToRad;
      EXPECT_NEAR(s.bath[i], rr * std::sin(a), 1e-9);
      EXPECT_NEAR(s.bath_acrosstrack[i], rr * std::cos(a), 1e-9);
    }
  }
}

TEST(XtfFormat84, QualityNibblesAndTypeNineteen) {
  xt::Seabat r19;
  r19.type = 19;
  r19.beam_width_num = 15;
  r19.range = {4000, 4000, 4000, 4000};
  // The four values show that just the low two bits count: 0x7 is good, 0x4 and 0xC both have 0
  // there and are null, and 0x1 is flagged.
  r19.quality = {0x7, 0x4, 0xC, 0x1};
  const R8kFile f = read_xtf(xt::cat({xt::file_header({}), xt::bathy_packet({}, r19)}));
  ASSERT_EQ(errors(f), (std::vector<int>{0, 4}));
  const qzsys_reson8k &s = f.reads[0].store;
  EXPECT_EQ(s.packet_type, 19);
  EXPECT_EQ(s.beam_width_num, 15);
  EXPECT_EQ(s.beam_width_denom, 10);
  EXPECT_EQ(s.beams_bath, 4);
  // Type 19 gives no amplitudes, while three_beams yields as many amplitudes as depths.
  EXPECT_EQ(s.beams_amp, 0);
  EXPECT_EQ(s.beamflag[0], QZ_FLAG_NONE);  // 0x7: low bits 3
  EXPECT_EQ(s.beamflag[1], QZ_FLAG_NULL);  // 0x4: low bits 0
  EXPECT_EQ(s.bath[1], 0.0);
  EXPECT_EQ(s.beamflag[2], QZ_FLAG_NULL);
  EXPECT_EQ(s.beamflag[3], QZ_FLAG_FLAG | QZ_FLAG_SONAR);
}

TEST(XtfFormat84, NavigationFixTimes) {
  xt::Ping late;
  late.hour = 0;
  late.minute = 0;
  late.second = 1;
  late.hsec = 25;
  // The ping is at 00:00:01.25 and its fix at 23:59:59, a time of day without a date. The fix
  // belongs to the day before, 2.25 s earlier. Joined to the ping's own date it would land
  // 86397.75 s too late.
  late.fix_hour = 23;
  late.fix_minute = 59;
  late.fix_second = 59;
  late.sensor_x = -70.5;
  xt::Ping bad = late;
  // Everything but the year and the longitude matches the good ping, so a second fix could only
  // come from using a record whose date was refused.
  bad.year = 2101;
  bad.sensor_x = 10.0;
  const R8kFile f = read_xtf(xt::cat({xt::file_header({}), xt::bathy_packet(late, three_beams()),
                                      xt::bathy_packet(bad, three_beams())}),
                             1);
  ASSERT_EQ(errors(f), (std::vector<int>{0, -9, 4}));
  // The bad-date ping adds no fix.
  ASSERT_EQ(f.nfix, 1);
  EXPECT_NEAR(f.fix_time[0], time_of(late) - 2.25, 1e-6);
  EXPECT_DOUBLE_EQ(f.fix_lon[0], -70.5);
  EXPECT_NE(f.err.find("Bad time from XTF in bathy header\n"), std::string::npos);
}

// 0/0 in the first ping is a sensor without a fix, not a position: it feeds
// no fix, and the later pings keep their own positions.
TEST(XtfFormat84, ZeroPositionIsNoFix) {
  constexpr int kCount = 20;
  std::vector<unsigned char> bytes = xt::file_header({});
  std::vector<double> lat(kCount), lon(kCount);
  for (int k = 0; k < kCount; k++) {
    xt::Ping p;
    // The fix second always trails the ping second by one, and with 20 pings neither passes 29, so
    // no minute rollover disturbs the times.
    p.second = static_cast<uint8_t>(10 + k);
    p.fix_second = static_cast<uint8_t>(9 + k);  // 1.5 s before the ping
    lat[k] = k == 0 ? 0.0 : 45.5 + 1.0e-5 * k;
    lon[k] = k == 0 ? 0.0 : -70.25;
    p.sensor_y = lat[k];
    p.sensor_x = lon[k];
    bytes = xt::cat({bytes, xt::bathy_packet(p, three_beams())});
  }
  const R8kFile f = read_xtf(bytes);
  // One read per ping plus the final one that reports the end of data.
  ASSERT_EQ(f.reads.size(), static_cast<size_t>(kCount + 1)) << f.err;
  // Only the first ping is left out of the list. Had its zeros gone in, interpolating between 0
  // and 45.5 degrees would drag the neighbouring pings far off, well beyond the tolerance below.
  // The first ping itself still reports 0/0.
  EXPECT_EQ(f.nfix, kCount - 1);
  for (int k = 0; k < kCount; k++) {
    SCOPED_TRACE(k);
    ASSERT_EQ(f.reads[k].status, QZ_SUCCESS);
    EXPECT_NEAR(f.reads[k].store.latitude, lat[k], 1.0e-4);
    EXPECT_NEAR(f.reads[k].store.longitude, lon[k], 1.0e-4);
  }
}

TEST(XtfFormat84, TwoAttitudeSamplesAreInterpolated) {
  xt::Ping p;
  // The header's roll is far from both samples, so falling back to it would be noticed.
  p.roll = 9.0f;
  p.att_timetag = 1500;
  xt::Seabat r = three_beams();
  r.range_set = 0;  // no travel-time shift of the attitude time
  const R8kFile f = read_xtf(xt::cat({xt::file_header({}), xt::attitude_packet({.roll = 1.0f, .timetag = 1000}),
                                      xt::attitude_packet({.roll = 3.0f, .timetag = 2000}), xt::bathy_packet(p, r)}));
  ASSERT_EQ(errors(f), (std::vector<int>{0, 4}));
  EXPECT_EQ(f.nattitude, 2);
  // The ping's time tag of 1500 lies halfway between 1000 and 2000, so the roll is halfway between
  // 1 and 3.
  EXPECT_NEAR(f.reads[0].store.roll, 2.0, 1e-9);
}

TEST(XtfFormat84, ManySidescanPacketsWithoutSampleLimit) {
  std::vector<unsigned char> bytes = xt::file_header({});  // SamplesPerChannel 0 in every block
  const xt::Ping p;
  std::vector<uint16_t> samples(1024);
  for (int k = 0; k < 100; k++) {
    // The samples depend on the packet number k, which makes it possible to tell which packet's
    // data ended up in the ping.
    for (int j = 0; j < 1024; j++) samples[j] = static_cast<uint16_t>(k + j);
    const auto pkt = xt::sidescan_packet(p, {{.number = 0, .num_samples = 1024, .samples = samples},
                                             {.number = 1, .num_samples = 1024, .samples = samples}});
    bytes.insert(bytes.end(), pkt.begin(), pkt.end());
  }
  const auto b = xt::bathy_packet(p, three_beams());
  bytes.insert(bytes.end(), b.begin(), b.end());
  const R8kFile f = read_xtf(bytes);
  ASSERT_EQ(errors(f), (std::vector<int>{0, 4}));
  const qzsys_reson8k &s = f.reads[0].store;
  // The 100 packets replace one another instead of adding up. The last, with k = 99, remains: its
  // final sample is 99 + 1023 = 1122, found at the end of starboard and, because port is reversed,
  // at the start of port.
  EXPECT_EQ(s.ss_num_port, 1024);
  EXPECT_EQ(s.ss_num_stbd, 1024);
  EXPECT_EQ(s.ss_stbd[1023], 99 + 1023);
  EXPECT_EQ(s.ss_port[0], 99 + 1023);
}

TEST(XtfFormat84, OversizedChannelDropsOnlyThatSidescan) {
  xt::FileSpec spec;
  // The file header allows two samples for channel 0, but the port side brings four. The sidescan
  // is given up without an error, and both pings are still read.
  spec.chan[0].samples_per_channel = 2;
  const xt::Ping p;
  const R8kFile f = read_xtf(xt::cat({xt::file_header(spec), two_channel_sidescan(p, 1), xt::bathy_packet(p, three_beams()),
                                      xt::attitude_packet({}), xt::bathy_packet(p, three_beams())}));
  ASSERT_EQ(errors(f), (std::vector<int>{0, 0, 4}));
  EXPECT_EQ(f.reads[0].store.ss_num_port, 0);
  EXPECT_EQ(f.reads[0].store.pixels_ss, 0);
}

TEST(XtfFormat84, ZeroSampleRateIsUnintelligible) {
  xt::Seabat r = three_beams();
  // A sample rate or a sound speed of zero leaves no usable range scale. Each is tried in its own
  // packet and costs one -9, and the good ping behind them is still returned.
  r.sample_rate = 0;
  xt::Seabat v = three_beams();
  v.velocity = 0;
  const R8kFile f = read_xtf(xt::cat({xt::file_header({}), xt::bathy_packet({}, r), xt::bathy_packet({}, v),
                                      xt::bathy_packet({}, three_beams())}));
  EXPECT_EQ(errors(f), (std::vector<int>{-9, -9, 0, 4}));
}

TEST(XtfFormat84, WritingFails) {
  int error = 0;
  qzsys_reson8k store{};
  // The write call reports failure even for a valid store, and the null descriptor shows that it
  // does not need an open file to do so.
  EXPECT_EQ(qzr_wt_xtfr8101(0, nullptr, &store, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
}

}  // namespace

}  // namespace test_xtfr8101
