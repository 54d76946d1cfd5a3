// Format 211: Benthos sidescan XTF files built byte by byte, read through the
// public interface; the store's sidescan builder on hand-made pings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/benthos/qzsys_benthos.h"
#include "sonarcore/formats/benthos/tests/support/xtf_benthos_file.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_xtfb1624 {

namespace {

namespace bt = qz::test::benthos;

// survey_file writes one attitude packet more than this, so that each ping's attitude time has a
// packet on either side.
constexpr int kPings = 10;
constexpr int kSamples = 2000;

// The outcome of one qz_read_ping call. `store` stays null and the extracted values keep their
// defaults when the read fails, so a test must check `status` before it dereferences the store.
struct BenthosRead {
  int status = 0;
  int error = 0;
  std::unique_ptr<qzsys_benthos> store;  // copy after a successful read
  double lon = 0.0, lat = 0.0;           // qz_extract's position
  int nbath = 0, nss = 0;
  double bath0 = 0.0;
  char flag0 = 1;
};

// What a whole file yields. The read that ends the file is recorded too, so a file of n good pings
// gives n + 1 entries.
struct BenthosFile {
  std::vector<BenthosRead> reads;  // up to the first fatal error
  int nattitude = 0, nfix = 0;
  std::vector<double> fix_time;
  std::string err;
};

// Writes the bytes to a temporary file, reads it through the public interface until a fatal error
// and returns copies of all that tests look at. If the file can't be opened, `reads` comes back
// empty, which is why callers assert its size first.
BenthosFile read_benthos(const bt::ByteVec &bytes, int verbose = 0) {
  qz::test::TempDir dir;
  const std::string path = dir.path("sis.xtf");
  qz::test::write_file(path, bytes);
  BenthosFile f;
  void *ptr = qz::test::open_unbounded(path, QZF_XTFB1624);
  if (ptr == nullptr) return f;
  auto &d = *static_cast<qz_io_descriptor *>(ptr);
  // Sized for the largest ping the store can hold, both channels full, so qz_extract has room
  // whatever the file under test contains.
  std::vector<char> flags(QZSYS_BENTHOS_PIXELS);
  std::vector<double> bath(QZSYS_BENTHOS_PIXELS), amp(QZSYS_BENTHOS_PIXELS), bx(QZSYS_BENTHOS_PIXELS),
      by(QZSYS_BENTHOS_PIXELS), ss(QZSYS_BENTHOS_PIXELS), sx(QZSYS_BENTHOS_PIXELS), sy(QZSYS_BENTHOS_PIXELS);
  char comment[2000] = "";
  // Capture begins only after the open has succeeded: the early return above would otherwise leave
  // it running into the next test.
  testing::internal::CaptureStderr();
  // The count bounds the loop should the reader never report a fatal error. It also caps the files
  // this helper can read at 99 pings plus the final read.
  for (int guard = 0; guard < 100; guard++) {
    BenthosRead r;
    int kind = 0;
    r.status = qz_read_ping(verbose, ptr, d.own_store, &kind, &r.error);
    if (r.status == QZ_SUCCESS) {
      // The descriptor's store is overwritten by the next read, so each ping is copied. The copy
      // lives on the heap because a store takes about 800 KB, mostly its three arrays of 30720
      // doubles.
      r.store = std::make_unique<qzsys_benthos>(*static_cast<qzsys_benthos *>(d.own_store));
      int time_i[7] = {0};
      double t = 0, speed = 0, heading = 0;
      int namp = 0, e = 0;
      qz_extract(0, ptr, d.own_store, &kind, time_i, &t, &r.lon, &r.lat, &speed, &heading, &r.nbath, &namp, &r.nss,
                 flags.data(), bath.data(), amp.data(), bx.data(), by.data(), ss.data(), sx.data(), sy.data(), comment,
                 &e);
      r.bath0 = bath[0];
      r.flag0 = flags[0];
    }
    // A positive error ends the file; a negative one, such as the -9 of a refused packet, is
    // recorded and reading goes on with the next packet.
    const bool fatal = r.status != QZ_SUCCESS && r.error > 0;
    f.reads.push_back(std::move(r));
    if (fatal) break;
  }
  f.err = testing::internal::GetCapturedStderr();
  // The counters and fix times belong to the descriptor, so they are copied out before qz_close
  // releases it.
  f.nattitude = d.nattitude;
  f.nfix = d.nfix;
  f.fix_time.assign(d.fix_time_d, d.fix_time_d + d.nfix);
  int error = 0;
  qz_close(0, &ptr, &error);
  return f;
}

// The time that survey_ping(k) writes: second 7 + k, and 250000 microseconds for the default 25
// hundredths.
double ping_time(int k) {
  const int time_i[7] = {2015, 3, 4, 5, 6, 7 + k, 250000};
  double t = 0.0;
  qz_get_time(0, time_i, &t);
  return t;
}

// Sample patterns that differ by side, ping and index, so that swapped channels, a stale ping or a
// shifted start show up. The modulus keeps them within 16 bits: starboard sample 5999 of ping 0 is
// 65989 and wraps to 5989.
uint16_t port_sample(int k, int i) { return static_cast<uint16_t>((i * 7 + k) % 60000); }
uint16_t stbd_sample(int k, int i) { return static_cast<uint16_t>((i * 11 + 3 * k) % 60000); }

// A ping whose time, altitude and attitude tag all advance with k. The second is 7 + k and has no
// carry into the minute, so k must stay below 53.
bt::Ping survey_ping(int k, double x, double y) {
  bt::Ping p;
  p.second = static_cast<uint8_t>(7 + k);
  p.sensor_x = x;
  p.sensor_y = y;
  p.altitude = 10.0f + k;
  p.sensor_depth = 30.0f;
  p.sensor_speed = 7.5f;
  p.pressure = 31.5f;
  // Even pings carry a measured sound speed; odd ones twice the half speed.
  p.sound_velocity = 740.0f;
  p.computed_sv = k % 2 == 0 ? 1500.0f : 0.0f;
  // Header attitude that the attitude packets must override.
  p.roll = p.pitch = p.heading = p.heave = 99.0f;
  // Milliseconds, on the clock of the attitude packets and not the ping's own: tag 2500 for ping 2
  // falls between the packets at 2000 and 3000.
  p.att_timetag = 1000 * k + 500;
  return p;
}

// Both channels share their range and timing but differ in gains and samples. At 1500 m/s a
// duration of 0.135 s covers 101.25 m, a little more than the slant range of 100 m.
std::vector<bt::Channel> survey_channels(int k) {
  bt::Channel port, stbd;
  port.number = 0;
  stbd.number = 1;
  for (bt::Channel *c : {&port, &stbd}) {
    c->slant_range = 100.0f;
    c->ground_range = 99.0f;
    c->time_delay = 0.001f;
    c->time_duration = 0.135f;
    c->frequency = 120;
    c->samples.resize(kSamples);
  }
  port.initial_gain = 3;
  port.gain = 4;
  stbd.initial_gain = 5;
  stbd.gain = 6;
  for (int i = 0; i < kSamples; i++) {
    port.samples[i] = port_sample(k, i);
    stbd.samples[i] = stbd_sample(k, i);
  }
  return {port, stbd};
}

// Every value is linear in j, so interpolating halfway between packets k and k + 1 gives exact
// expectations: roll k + 0.5, pitch -(k + 0.5), heading 10.5 + k.
bt::Attitude attitude(int j) {
  return {.pitch = -1.0f * j, .roll = 1.0f * j, .heave = 0.1f * j, .yaw = 0.0f, .heading = 10.0f + j,
          .timetag = static_cast<uint32_t>(1000 * j)};
}

// Header, an attitude packet, then for each ping the next attitude packet
// and the ping; ping k's attitude time lies halfway between packets k and k+1.
bt::ByteVec survey_file(uint16_t nav_units, const std::vector<double> &x, const std::vector<double> &y) {
  bt::FileSpec spec;
  spec.nav_units = nav_units;
  spec.nav_latency = 12;
  // Index 0 is the y offset, and index 4 of the MRU offsets is pitch; the survey test looks for
  // these two values in NavOffsetY and MRUOffsetPitch.
  spec.nav_offset[0] = 1.5f;
  spec.mru_offset[4] = 0.25f;
  spec.chan[1].offset_z = 9.0f;  // a sonar channel: not the sensor offset
  // The type 3 descriptor comes after both sonar channels and is counted as the one bathymetry
  // channel; its offsets are the ones that must reach OffsetX and OffsetZ.
  spec.chan[2] = {.type = 3, .bytes_per_sample = 2, .offset_x = 0.5f, .offset_y = -0.5f, .offset_z = 1.25f};
  spec.bathy_channels = 1;
  bt::ByteVec b = bt::file_header(spec);
  bt::append(b, bt::attitude_packet(attitude(0)));
  for (int k = 0; k < kPings; k++) {
    bt::append(b, bt::attitude_packet(attitude(k + 1)));
    bt::append(b, bt::sidescan_packet(survey_ping(k, x[k], y[k]), survey_channels(k)));
  }
  return b;
}

// Parameter of the survey test: the units code put in the file header, with the name used for the
// test instance.
struct Position {
  const char *name;
  uint16_t nav_units;
};

class XtfBenthosSurvey : public testing::TestWithParam<Position> {};

// Reads the ten-ping file twice, once with positions in degrees and once in projected metres. The
// store must keep what the file holds, while qz_extract must give degrees in both cases.
TEST_P(XtfBenthosSurvey, TenPingsWithTheirTimesPositionsAttitudeAndPixels) {
  const Position &c = GetParam();
  std::vector<double> lon(kPings), lat(kPings), x(kPings), y(kPings);
  void *pj = nullptr;
  int e = 0;
  // The longitudes start at 3.25 degrees, inside UTM zone 31 (0 to 6 degrees east).
  ASSERT_EQ(qz_proj_init(0, "UTM31N", &pj, &e), QZ_SUCCESS);
  for (int k = 0; k < kPings; k++) {
    lon[k] = 3.25 + 0.0001 * k;
    lat[k] = 52.5 + 0.00005 * k;
    if (c.nav_units == 0) {
      qz_proj_forward(0, pj, lon[k], lat[k], &x[k], &y[k], &e);
    } else {
      x[k] = lon[k];
      y[k] = lat[k];
    }
  }
  qz_proj_free(0, &pj, &e);

  const BenthosFile f = read_benthos(survey_file(c.nav_units, x, y));
  // Asserted and not merely expected, as the loop below indexes f.reads[k] for every ping.
  ASSERT_EQ(f.reads.size(), static_cast<size_t>(kPings + 1)) << f.err;
  EXPECT_EQ(f.reads.back().error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(f.nattitude, kPings + 1);
  EXPECT_EQ(f.nfix, kPings);
  const double tol = c.nav_units == 0 ? 1.0e-3 : 1.0e-9;  // metres after a round trip, or degrees
  for (int k = 0; k < kPings; k++) {
    SCOPED_TRACE(k);
    const BenthosRead &r = f.reads[k];
    ASSERT_EQ(r.status, QZ_SUCCESS);
    const qzsys_benthos &s = *r.store;
    EXPECT_EQ(s.kind, QZ_DATA_DATA);
    EXPECT_DOUBLE_EQ(s.time_d, ping_time(k));
    // The store's own position is compared with x and y as written, metres for the projected file;
    // the extracted one two lines on is compared with the degrees they came from.
    EXPECT_NEAR(s.longitude, x[k], tol);
    EXPECT_NEAR(s.latitude, y[k], tol);
    EXPECT_NEAR(r.lon, lon[k], 1.0e-8);
    EXPECT_NEAR(r.lat, lat[k], 1.0e-8);
    EXPECT_DOUBLE_EQ(s.altitude, 10.0 + k);
    EXPECT_EQ(r.nbath, 1);
    EXPECT_DOUBLE_EQ(r.bath0, 10.0 + k);
    EXPECT_EQ(r.flag0, QZ_FLAG_NONE);
    // Attitude from the packets at AttitudeTimeTag / 1000 on their own clock.
    EXPECT_NEAR(s.roll, k + 0.5, 1e-5);
    EXPECT_NEAR(s.pitch, -(k + 0.5), 1e-5);
    EXPECT_NEAR(s.heave, 0.1 * (k + 0.5), 1e-5);
    EXPECT_NEAR(s.heading, 10.5 + k, 1e-5);
    // The 99 written in the ping header stays in the Sensor fields as read; only roll, pitch,
    // heading and heave take the interpolated attitude.
    EXPECT_FLOAT_EQ(s.SensorRoll, 99.0f);
    // Odd pings have no computed sound speed, so they get twice the half speed: 2 * 740 = 1480.
    EXPECT_FLOAT_EQ(s.sound_speed, k % 2 == 0 ? 1500.0f : 1480.0f);
    EXPECT_EQ(s.port_count, kSamples);
    EXPECT_EQ(s.stbd_count, kSamples);
    EXPECT_EQ(s.pixels_ss, 2 * kSamples);
    EXPECT_EQ(r.nss, 2 * kSamples);
  }
  // Header values of the first ping.
  const qzsys_benthos &s = *f.reads[0].store;
  EXPECT_FLOAT_EQ(s.OffsetZ, 1.25f);
  EXPECT_FLOAT_EQ(s.OffsetX, 0.5f);
  EXPECT_FLOAT_EQ(s.NavigationLatency, 12.0f);
  EXPECT_FLOAT_EQ(s.NavOffsetY, 1.5f);
  EXPECT_FLOAT_EQ(s.MRUOffsetPitch, 0.25f);
  EXPECT_DOUBLE_EQ(s.AttitudeTimeTag, 500.0);
  EXPECT_FLOAT_EQ(s.SensorDepth, 30.0f);
  EXPECT_FLOAT_EQ(s.Pressure, 31.5f);
  EXPECT_FLOAT_EQ(s.SoundVelocity, 740.0f);
  // The altitude over the half sound speed of the header, not over the 1500 m/s this ping carries
  // as its computed speed.
  EXPECT_FLOAT_EQ(s.bottom_time, 10.0f / 740.0f);
  EXPECT_FLOAT_EQ(s.TimeDuration, 0.135f);
  EXPECT_FLOAT_EQ(s.TimeDelay, 0.001f);
  EXPECT_FLOAT_EQ(s.SlantRange, 100.0f);
  EXPECT_FLOAT_EQ(s.GroundRange, 99.0f);
  EXPECT_EQ(s.Frequency, 120);
  EXPECT_EQ(s.port_initial_gain, 3);
  EXPECT_EQ(s.port_gain, 4);
  EXPECT_EQ(s.stbd_initial_gain, 5);
  EXPECT_EQ(s.stbd_gain, 6);
  // Pixels: port samples in file order with negative distances shrinking
  // towards nadir, then starboard ones growing.
  for (int i = 0; i < kSamples; i++) {
    ASSERT_EQ(s.ss[i], port_sample(0, i)) << i;
    ASSERT_EQ(s.ss[kSamples + i], stbd_sample(0, i)) << i;
    ASSERT_EQ(s.ss_alongtrack[i], 0.0);
  }
  // Sample range 0.135 s / 2000 / 2 * 1500 m/s; altitude 10 m.
  const double step = static_cast<double>(0.135f / 2000.0f) / 2.0 * 1500.0;
  // Port pixel i has range index np - i, so pixel 0 lies at index 2000: 101.25 m of range over 10
  // m of altitude gives about -100.75 m.
  EXPECT_NEAR(s.ss_acrosstrack[0], -std::sqrt(std::pow(2000 * step, 2) - 100.0), 1e-6);
  EXPECT_LT(s.ss_acrosstrack[0], s.ss_acrosstrack[1000]);
  EXPECT_EQ(s.ss_acrosstrack[kSamples - 1], 0.0);  // range 1 sample: above the bottom
  EXPECT_EQ(s.ss_acrosstrack[kSamples], 0.0);
  // Starboard pixel k has range index k, so its last one is at index 1999, one sample short of
  // port's farthest; it lies at about 100.70 m.
  EXPECT_NEAR(s.ss_acrosstrack[2 * kSamples - 1], std::sqrt(std::pow(1999 * step, 2) - 100.0), 1e-6);
  EXPECT_GT(s.pixel_size, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Positions, XtfBenthosSurvey,
                         testing::Values(Position{"geographic", 3}, Position{"projected", 0}),
                         [](const testing::TestParamInfo<Position> &i) { return std::string(i.param.name); });

// A small good ping of `k` whose samples hold no magic bytes.
bt::ByteVec small_ping(int k, bt::Ping p = {}, std::vector<bt::Channel> ch = {}) {
  // These assignments run after the caller has filled `p`, so only fields not set here, such as
  // month or chans_to_follow, keep a caller's value.
  p.second = static_cast<uint8_t>(7 + k);
  p.sensor_x = 3.0 + 0.001 * k;
  p.sensor_y = 52.0;
  p.altitude = 5.0f;
  p.computed_sv = 1500.0f;
  // Channels passed in are used as they are. The default pair holds 10 + k in each sample, which
  // lets a test tell from one sample which ping it has.
  if (ch.empty()) {
    ch.resize(2);
    ch[1].number = 1;
    for (bt::Channel &c : ch) {
      c.slant_range = 50.0f;
      c.time_duration = 0.07f;
      c.samples.assign(100, static_cast<uint16_t>(10 + k));
    }
  }
  return bt::sidescan_packet(p, ch);
}

// One kind of damage placed in a file. In `errors`, 0 is a ping read well, -9 a packet refused by
// a read of its own, and the closing 4 the error that ends reading; a packet skipped silently
// leaves no entry.
struct Damage {
  const char *name;
  bt::ByteVec middle;  // between a good first ping and a good last ping
  std::vector<int> errors;  // every read's error, in order
  const char *message;      // printed at verbose 1, or ""
  bool cut_last = false;    // the last ping loses its last bytes
};

std::vector<Damage> damages() {
  std::vector<Damage> out;
  {
    // The header claims 30 channels while two follow. The packet is dropped inside a read that
    // goes on to the next good ping, hence three entries and not four.
    bt::Ping p;
    p.chans_to_follow = 30;
    out.push_back({"thirty_channels", small_ping(5, p), {0, 0, 4}, "Bad packet header in xtf - skip this record\n"});
  }
  {
    bt::Ping p;
    p.month = 13;
    out.push_back({"month_13", small_ping(5, p), {0, -9, 0, 4}, "Bad time from XTF in ping header\n"});
  }
  {
    // The pattern runs from 1 to 181, so none of the 37 bytes equals 0xCE. The byte added at the
    // end is followed by a real packet's 0xCE 0xFA, and a search that dropped both 0xCE bytes
    // after the failed match would lose that ping.
    bt::ByteVec junk(37);
    for (size_t i = 0; i < junk.size(); i++) junk[i] = static_cast<unsigned char>(i * 5 + 1);
    junk.push_back(0xCE);  // a lone first magic byte
    out.push_back({"garbage", junk, {0, 0, 4}, ""});
  }
  {
    // 16 bytes of padding follow the usual 64. The reader has to step by the stated length to meet
    // the next packet at its start, and the attitude yields no read result of its own.
    bt::ByteVec b = bt::attitude_packet(attitude(3), 80);
    out.push_back({"attitude_of_80_bytes", b, {0, 0, 4}, ""});
  }
  // An unknown channel number in either position refuses the whole ping, not just that side.
  for (int which : {0, 1}) {
    std::vector<bt::Channel> ch(2);
    ch[1].number = 1;
    for (bt::Channel &c : ch) c.samples.assign(100, 7);
    ch[which].number = 7;
    out.push_back({which == 0 ? "port_channel_7" : "starboard_channel_7", small_ping(5, {}, ch), {0, -9, 0, 4}, ""});
  }
  {
    std::vector<bt::Channel> ch(2);
    ch[1].number = 1;
    ch[0].samples.assign(100, 7);
    // More than the 15360 samples a channel of the store can hold, in a packet that is otherwise
    // consistent and really carries them.
    ch[1].samples.assign(20000, 9);
    out.push_back({"twenty_thousand_samples", small_ping(5, {}, ch), {0, -9, 0, 4}, ""});
  }
  {
    std::vector<bt::Channel> ch(2);
    ch[1].number = 1;
    ch[0].samples.assign(100, 7);
    ch[1].samples.assign(100, 7);
    // The packet length still tells the truth: it has 200 bytes for this channel, where 4000
    // two-byte samples would need 8000.
    ch[1].num_samples = 4000;  // more than the packet holds
    out.push_back({"samples_past_the_packet", small_ping(5, {}, ch), {0, -9, 0, 4}, ""});
  }
  out.push_back({"truncated_last_packet", {}, {0, 4}, "", true});
  return out;
}

TEST(XtfBenthosDamage, BadPacketsAreRefusedAndReadingGoesOn) {
  for (const Damage &c : damages()) {
    SCOPED_TRACE(c.name);
    bt::FileSpec spec;
    bt::ByteVec b = bt::file_header(spec);
    bt::append(b, small_ping(0));
    bt::append(b, c.middle);
    bt::ByteVec last = small_ping(9);
    // Three bytes short, the last ping can't be completed, so it counts as the end of the data and
    // the file gives only the first ping.
    if (c.cut_last) last.resize(last.size() - 3);
    bt::append(b, last);
    // Verbose 1 is needed for the messages that some cases look for in the captured output.
    const BenthosFile f = read_benthos(b, 1);
    std::vector<int> errors;
    for (const BenthosRead &r : f.reads) errors.push_back(r.error);
    EXPECT_EQ(errors, c.errors) << f.err;
    if (*c.message != '\0') {
      EXPECT_NE(f.err.find(c.message), std::string::npos) << f.err;
    }
    // The good pings keep their own samples.
    ASSERT_FALSE(f.reads.empty());
    ASSERT_EQ(f.reads[0].status, QZ_SUCCESS);
    EXPECT_EQ(f.reads[0].store->port_raw[99], 10);
    if (errors.size() > 2) {
      // The read before the closing one is the good last ping. The truncated file has only two
      // entries and so no such ping, which the size check above sorts out.
      const BenthosRead &r = f.reads[errors.size() - 2];
      ASSERT_EQ(r.status, QZ_SUCCESS);
      // 10 + 9 from small_ping(9). With the count of 100 below, it shows that nothing of the
      // damaged packet, such as its 20000 or 4000 samples, stays in the store.
      EXPECT_EQ(r.store->stbd_raw[0], 19);
      EXPECT_EQ(r.store->stbd_count, 100);
    }
  }
}

// The fix clock has hours, minutes and seconds but no date, so the day has to come from the ping.
// A fix at 23:59:58 for a ping at 00:05:00.50 belongs to the day before, 302.5 s earlier; a fix
// clock of all zeros means the ping's own time.
TEST(XtfBenthosFix, FixTimeFromTheFixClockOfThePing) {
  struct Case {
    const char *name;
    uint8_t hour, minute, second, hsec, fix_hour, fix_minute, fix_second;
    double offset;  // fix time less ping time
  } cases[] = {
      {"fix_before_midnight", 0, 5, 0, 50, 23, 59, 58, -302.5},
      {"no_fix_time", 12, 0, 0, 50, 0, 0, 0, 0.0},
      {"fix_a_second_late", 12, 0, 0, 0, 12, 0, 1, 1.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bt::Ping p;
    p.hour = c.hour;
    p.minute = c.minute;
    p.second = c.second;
    p.hsec = c.hsec;
    p.fix_hour = c.fix_hour;
    p.fix_minute = c.fix_minute;
    p.fix_second = c.fix_second;
    p.sensor_x = 3.0;
    p.sensor_y = 52.0;
    // Two channels without samples are enough here: the ping is still accepted and its fix
    // recorded, though it shows no pixels.
    std::vector<bt::Channel> ch(2);
    ch[1].number = 1;
    bt::ByteVec b = bt::file_header({});
    bt::append(b, bt::sidescan_packet(p, ch));
    const BenthosFile f = read_benthos(b);
    ASSERT_EQ(f.reads.size(), 2u);
    ASSERT_EQ(f.reads[0].status, QZ_SUCCESS);
    ASSERT_EQ(f.fix_time.size(), 1u);
    EXPECT_NEAR(f.fix_time[0] - f.reads[0].store->time_d, c.offset, 1e-6);
    EXPECT_EQ(f.reads[0].store->pixels_ss, 0);  // channels without samples
  }
}

// A sensor without a fix yet writes 0/0 into its first pings: no position.
// Each fix is half a second older than its ping, so every ping is placed past
// the last fix, along the heading at the speed the fixes show.
TEST(XtfBenthosFix, ZeroPositionIsNoFix) {
  // The seconds run from 7 to 46, so no ping needs a carry into the next minute.
  constexpr int kCount = 40;
  const auto lat_of = [](int k) { return 44.57 + 1.0e-5 * k; };  // about 1.1 m/s north
  const auto lon_of = [](int k) { return -63.5 + 2.0e-6 * k; };
  for (int zeros : {1, 3}) {
    SCOPED_TRACE(testing::Message() << zeros << " pings at 0/0");
    bt::ByteVec b = bt::file_header({});
    for (int k = 0; k < kCount; k++) {
      bt::Ping p;
      p.hour = p.fix_hour = 5;
      p.minute = p.fix_minute = 6;
      p.second = p.fix_second = static_cast<uint8_t>(7 + k);
      // Sets the ping at the half second while its fix clock holds the whole second, which makes
      // every fix half a second old.
      p.hsec = 50;
      p.heading = 0.0f;
      p.sensor_x = k < zeros ? 0.0 : lon_of(k);
      p.sensor_y = k < zeros ? 0.0 : lat_of(k);
      std::vector<bt::Channel> ch(2);
      ch[1].number = 1;
      bt::append(b, bt::sidescan_packet(p, ch));
    }
    const BenthosFile f = read_benthos(b);
    ASSERT_EQ(f.reads.size(), static_cast<size_t>(kCount + 1)) << f.err;
    // Pings at 0/0 add no fix. Were one taken as a fix, the first real pings would be placed with
    // a speed measured from 0/0.
    EXPECT_EQ(f.nfix, kCount - zeros);
    for (int k = 0; k < kCount; k++) {
      SCOPED_TRACE(k);
      ASSERT_EQ(f.reads[k].status, QZ_SUCCESS);
      // The 0/0 pings before any fix keep their 0/0: there is no position yet.
      const double lon = k < zeros ? 0.0 : lon_of(k), lat = k < zeros ? 0.0 : lat_of(k);
      // The tolerance is about 11 m of latitude. It covers the half second of travel at about 1.1
      // m/s, yet is far below the jump that a 0/0 fix would bring.
      EXPECT_NEAR(f.reads[k].lat, lat, 1.0e-4);
      EXPECT_NEAR(f.reads[k].lon, lon, 1.0e-4);
    }
  }
}

// 24 bytes are missing from the 1024-byte header. The open still succeeds; it is the first read
// that reports the end of the file.
TEST(XtfBenthosDamage, ShortFileHeaderIsEndOfData) {
  bt::ByteVec b = bt::file_header({});
  b.resize(1000);
  const BenthosFile f = read_benthos(b);
  ASSERT_EQ(f.reads.size(), 1u);
  EXPECT_EQ(f.reads[0].error, QZ_ERROR_READ_EOF);
}

TEST(XtfBenthosDamage, WritingIsRefused) {
  qz::test::TempDir dir;
  const std::string path = dir.path("out.xtf");
  void *ptr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  // Opening for writing succeeds and gives a store; the refusal comes only when a ping is written.
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_XTFB1624, &ptr, &nb, &na, &ns, &error), QZ_SUCCESS);
  auto &d = *static_cast<qz_io_descriptor *>(ptr);
  static_cast<qzsys_benthos *>(d.own_store)->kind = QZ_DATA_DATA;
  EXPECT_EQ(qz_write_ping(0, ptr, d.own_store, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  qz_close(0, &ptr, &error);
}

// Every ping's samples reach its store, as the file header's widths say:
// packets wholly in the stream's buffer and packets that run past its end
// (files of over 256 KB), one-byte samples, and a side whose channel has
// another width, which keeps the samples that side had.
TEST(XtfBenthosSamples, EveryPingStoresItsOwnSamples) {
  // A channel's width comes from the file header by channel number, so a ping can switch width by
  // naming another channel. The first case has packets of 256 + 2 * (64 + 12000) = 24384 bytes,
  // about 1.2 MB in 50 pings, so some of them straddle the end of the stream's buffer.
  struct Case {
    const char *name;
    uint16_t widths[3];  // bytes per sample of channels 0, 1 and 2
    int pings, samples;
    int port_channel_every;  // every n-th ping's port block is channel 2 (0: never)
  } cases[] = {
      {"two_bytes_across_buffer_ends", {2, 2, 2}, 50, 6000, 0},
      {"one_byte_starboard", {2, 1, 2}, 6, 500, 0},
      {"four_bytes_keep_the_last_port", {2, 1, 4}, 9, 500, 3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    bt::FileSpec spec;
    spec.sonar_channels = 3;
    for (int k = 0; k < 3; k++) spec.chan[k].bytes_per_sample = c.widths[k];
    bt::ByteVec bytes = bt::file_header(spec);
    std::vector<std::vector<uint16_t>> expected[2];  // by side, ping
    // What each side of the store should hold at the moment. It starts as zeros and is replaced
    // only by pings whose width the reader stores.
    std::vector<uint16_t> last[2] = {std::vector<uint16_t>(static_cast<size_t>(c.samples)),
                                     std::vector<uint16_t>(static_cast<size_t>(c.samples))};
    for (int k = 0; k < c.pings; k++) {
      std::vector<bt::Channel> ch = survey_channels(k);
      // With 3 here, pings 2, 5 and 8 name channel 2 for port. That channel is four bytes wide in
      // the third case, so ping 2 must still show the port samples of ping 1.
      ch[0].number = c.port_channel_every != 0 && k % c.port_channel_every == c.port_channel_every - 1 ? 2 : 0;
      for (int side = 0; side < 2; side++) {
        bt::Channel &b = ch[static_cast<size_t>(side)];
        b.samples.resize(static_cast<size_t>(c.samples));
        for (int i = 0; i < c.samples; i++) b.samples[i] = side == 0 ? port_sample(k, i) : stbd_sample(k, i);
        const uint16_t width = c.widths[b.number];
        if (width == 4) {
          // Written as twice the 16-bit words; the side keeps its last samples.
          b.num_samples = static_cast<uint32_t>(c.samples);
          b.samples.resize(2 * b.samples.size(), 1);
        } else {
          // The block must be written at the width the file header announces for this channel. At
          // one byte only the low byte reaches the file, hence the mask on the expected values.
          b.bytes_per_sample = width;
          last[side] = b.samples;
          if (width == 1)
            for (uint16_t &v : last[side]) v &= 0xFF;
        }
        expected[side].push_back(last[side]);
      }
      // The altitude grows to 59 m by ping 49, still below the slant range of 100 m, so every ping
      // can be placed and has pixels.
      bt::append(bytes, bt::sidescan_packet(survey_ping(k, 3.25, 52.5), ch));
    }
    qz::test::TempDir dir;
    const std::string path = dir.path("sis.xtf");
    qz::test::write_file(path, bytes);
    void *ptr = qz::test::open_unbounded(path, QZF_XTFB1624);
    ASSERT_NE(ptr, nullptr);
    auto &d = *static_cast<qz_io_descriptor *>(ptr);
    // A reference to the descriptor's own store, which each read overwrites: the comparisons for a
    // ping must come before the next read.
    const auto &s = *static_cast<const qzsys_benthos *>(d.own_store);
    for (int k = 0; k < c.pings; k++) {
      SCOPED_TRACE("ping " + std::to_string(k));
      int kind = 0, error = 0;
      ASSERT_EQ(qz_read_ping(0, ptr, d.own_store, &kind, &error), QZ_SUCCESS) << error;
      ASSERT_EQ(s.port_count, c.samples);
      ASSERT_EQ(s.stbd_count, c.samples);
      EXPECT_TRUE(std::equal(s.port_raw, s.port_raw + c.samples, expected[0][k].begin()));
      EXPECT_TRUE(std::equal(s.stbd_raw, s.stbd_raw + c.samples, expected[1][k].begin()));
      ASSERT_EQ(s.pixels_ss, 2 * c.samples);
      EXPECT_EQ(s.ss[0], expected[0][k][0]);
      EXPECT_EQ(s.ss[2 * c.samples - 1], expected[1][k].back());
    }
    int kind = 0, error = 0;
    EXPECT_EQ(qz_read_ping(0, ptr, d.own_store, &kind, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    qz_close(0, &ptr, &error);
  }
}

// A ping of 100 samples a side, altitude 10.5 m, sample range 1 m: the
// bottom return ends before sample istart = 11.
std::unique_ptr<qzsys_benthos> builder_ping() {
  // make_unique zeroes the whole struct, as qzsys_benthos_alloc does. The builder relies on that
  // for ss_alongtrack, which it never writes.
  auto s = std::make_unique<qzsys_benthos>();
  s->kind = QZ_DATA_DATA;
  s->port_count = s->stbd_count = 100;
  s->pixels_ss = 200;
  s->altitude = 10.5;
  s->sound_speed = 1500.0f;
  s->SlantRange = 100.0f;
  // Two-way time of one metre per sample: the interval is 2 / 1500 s, and half of it times 1500
  // m/s gives a step of 1 m. The bottom index is then 2 * 10.5 / 2 + 1 = 11.5, cut to 11.
  s->TimeDuration = 100 * 2.0f / 1500.0f;
  for (int i = 0; i < 100; i++) {
    s->port_raw[i] = static_cast<uint16_t>(1000 + i);
    s->stbd_raw[i] = static_cast<uint16_t>(2000 + i);
  }
  return s;
}

// With a step of 1 m the range index is the range in metres. The farthest distance is sqrt(10000 -
// 110.25), about 99.45 m; the swath is twice that, and the pixel size spreads it over the 100 - 11
// = 89 samples past the bottom.
TEST(XtfBenthosBuilder, OnePixelPerSamplePlacedAcrossTrack) {
  auto s = builder_ping();
  double pixel = 0.0, swath = 0.0;
  int error = 0;
  ASSERT_EQ(qzsys_benthos_makess(0, nullptr, s.get(), 0, &pixel, 0, &swath, &error), QZ_SUCCESS);
  const double rmax = std::sqrt(100.0 * 100.0 - 110.25);
  EXPECT_NEAR(swath, 2.0 * rmax, 1e-3);
  EXPECT_NEAR(pixel, rmax / 89.0, 1e-4);
  EXPECT_DOUBLE_EQ(s->pixel_size, pixel);
  ASSERT_EQ(s->pixels_ss, 200);
  EXPECT_EQ(s->ss[0], 1000.0);
  EXPECT_EQ(s->ss[199], 2099.0);
  EXPECT_NEAR(s->ss_acrosstrack[0], -rmax, 1e-3);
  // Port pixel 89 has range index 100 - 89 = 11, the first one past the altitude of 10.5 m.
  EXPECT_NEAR(s->ss_acrosstrack[89], -std::sqrt(121.0 - 110.25), 1e-3);  // range 11
  EXPECT_EQ(s->ss_acrosstrack[90], 0.0);                               // range 10: the bottom
  EXPECT_EQ(s->ss_acrosstrack[110], 0.0);                              // starboard range 10
  EXPECT_NEAR(s->ss_acrosstrack[111], std::sqrt(121.0 - 110.25), 1e-3);
  for (int i = 1; i < 89; i++) ASSERT_LT(s->ss_acrosstrack[i - 1], s->ss_acrosstrack[i]) << i;
}

// The incoming size is the one carried on from the ping before. Zero takes the target at once;
// twice the target shrinks by 5% to 1.9; half of it grows by 5% to 0.525; and target / 1.02 would
// grow to about 1.029 of the target, so it stops at the target.
TEST(XtfBenthosBuilder, PixelSizeFollowsTheTargetByAtMostFivePercent) {
  const double target = std::sqrt(100.0 * 100.0 - 110.25) / 89.0;
  struct Case {
    double incoming, expected;
  } cases[] = {{0.0, target}, {2.0 * target, 1.9 * target}, {0.5 * target, 0.525 * target}, {target / 1.02, target}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.incoming);
    auto s = builder_ping();
    double pixel = c.incoming, swath = 0.0;
    int error = 0;
    qzsys_benthos_makess(0, nullptr, s.get(), 0, &pixel, 0, &swath, &error);
    EXPECT_NEAR(pixel, c.expected, 1e-4);
  }
  // Sizes the caller sets stay as they are.
  auto s = builder_ping();
  double pixel = 0.7, swath = 55.0;
  int error = 0;
  qzsys_benthos_makess(0, nullptr, s.get(), 1, &pixel, 1, &swath, &error);
  EXPECT_EQ(pixel, 0.7);
  EXPECT_EQ(swath, 55.0);
  // A size set by the caller isn't recomputed, but the builder still records it in the store.
  EXPECT_EQ(s->pixel_size, 0.7);
}

// Each case makes the builder give up before it computes anything. It still returns success, and
// it must clear a pixel count left from before.
TEST(XtfBenthosBuilder, PingsThatCannotBePlacedShowNoPixels) {
  struct Case {
    const char *name;
    void (*damage)(qzsys_benthos &);
  } cases[] = {
      {"slant_range_short_of_the_bottom", [](qzsys_benthos &s) { s.SlantRange = 5.0f; }},
      {"empty_port_channel", [](qzsys_benthos &s) { s.port_count = 0; s.pixels_ss = 100; }},
      {"empty_starboard_channel", [](qzsys_benthos &s) { s.stbd_count = 0; s.pixels_ss = 100; }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = builder_ping();
    c.damage(*s);
    double pixel = 0.5, swath = 20.0;
    int error = 0;
    EXPECT_EQ(qzsys_benthos_makess(0, nullptr, s.get(), 0, &pixel, 0, &swath, &error), QZ_SUCCESS);
    EXPECT_EQ(s->pixels_ss, 0);
    // Both sizes stay untouched although they were to be computed, so a ping that can't be placed
    // doesn't disturb the size carried on to the next one.
    EXPECT_EQ(pixel, 0.5);
    EXPECT_EQ(swath, 20.0);
    // Starts at -1 so that the 0 checked below must have been written by the call.
    int kind = 0, nbath = 0, namp = 0, nss = -1;
    qzsys_benthos_dimensions(0, nullptr, s.get(), &kind, &nbath, &namp, &nss, &error);
    EXPECT_EQ(nss, 0);
  }
}

// Channels of different and odd lengths: every pixel lies at the distance of
// its own range index (port mirrored), whichever channel is the longer.
TEST(XtfBenthosBuilder, ChannelsOfDifferentLengthsPlaceEveryPixelAtItsRange) {
  struct Case {
    int port, stbd;
  } cases[] = {{100, 100}, {101, 37}, {37, 101}, {15, 14}, {14, 15}, {1, 100}, {100, 1}};
  // Port pixel i needs range index np - i, and starboard supplies only 0 to ns - 1. Even with 100
  // samples a side, port pixel 0 (index 100) has nothing to mirror; 101 and 37 leave 65 such
  // pixels, 37 and 101 none. The pairs 15/14 and 14/15 sit on either side of that limit, just past
  // the bottom index of 11.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.port << " port, " << c.stbd << " starboard samples");
    auto s = builder_ping();
    s->port_count = static_cast<uint16_t>(c.port);
    s->stbd_count = static_cast<uint16_t>(c.stbd);
    // The sample interval comes from the port count alone, so the duration has to follow it to
    // keep the step at 1 m.
    s->TimeDuration = static_cast<float>(c.port) * 2.0f / 1500.0f;  // one metre of range a sample
    std::fill_n(s->ss_acrosstrack, 300, 99.0);                     // a previous ping's values
    for (int i = 0; i < 101; i++) {
      s->port_raw[i] = static_cast<uint16_t>(1000 + i);
      s->stbd_raw[i] = static_cast<uint16_t>(2000 + i);
    }
    double pixel = 0.0, swath = 0.0;
    int error = 0;
    ASSERT_EQ(qzsys_benthos_makess(0, nullptr, s.get(), 0, &pixel, 0, &swath, &error), QZ_SUCCESS);
    ASSERT_EQ(s->pixels_ss, c.port + c.stbd);
    const double step = static_cast<double>(s->TimeDuration / static_cast<float>(c.port)) / 2.0 * 1500.0;
    // Distance by range index, worked out apart from the builder's bottom index: up to 10.5 m of
    // range there is no across-track distance, beyond it the right triangle over the altitude.
    const auto expected = [&](int range) {
      const double r = range * step;
      return r > 10.5 ? std::sqrt(r * r - 110.25) : 0.0;
    };
    for (int i = 0; i < c.port; i++) {
      EXPECT_NEAR(s->ss_acrosstrack[i], -expected(c.port - i), 1e-9) << "port pixel " << i;
      EXPECT_EQ(s->ss[i], 1000.0 + i);
    }
    for (int k = 0; k < c.stbd; k++) {
      EXPECT_NEAR(s->ss_acrosstrack[c.port + k], expected(k), 1e-9) << "starboard pixel " << k;
      EXPECT_EQ(s->ss[c.port + k], 2000.0 + k);
    }
  }
}

// The reader reuses a ping's across-track distances while the geometry
// repeats: every ping read must place its pixels bit for bit as the builder
// does afresh on the same store, through repeats, changes of each value that
// places them (a count that grows at the same sample range among them), and a
// return to an earlier geometry.
TEST(XtfBenthosBuilder, RepeatedGeometryPlacesPixelsAsAFreshBuild) {
  // A geometry is computed on its first ping, computed again and kept on the second, and copied
  // from the third on, so runs of three go through all of these. Going from 1024 to 2048 samples
  // doubles the duration as well, which leaves the step equal and changes the count alone.
  // Altitudes 12.5 and 12.51 both put the bottom at index 267, so only the squared altitude tells
  // them apart.
  const struct Shot {
    float altitude;
    int samples;
    float duration;
    float sound_speed;
  } shots[] = {
      {10.0f, 1024, 0.064f, 1500.0f}, {10.0f, 1024, 0.064f, 1500.0f}, {10.0f, 1024, 0.064f, 1500.0f},
      {10.0f, 2048, 0.128f, 1500.0f}, {10.0f, 2048, 0.128f, 1500.0f}, {10.0f, 2048, 0.128f, 1500.0f},
      {12.5f, 2048, 0.128f, 1500.0f}, {12.5f, 2048, 0.128f, 1500.0f}, {12.5f, 2048, 0.128f, 1500.0f},
      {12.51f, 2048, 0.128f, 1500.0f}, {12.51f, 2048, 0.128f, 1500.0f},  // another altitude, the same bottom
      {12.5f, 2048, 0.100f, 1500.0f}, {12.5f, 2048, 0.100f, 1500.0f}, {12.5f, 2048, 0.100f, 1480.0f},
      {12.5f, 2048, 0.100f, 1480.0f}, {0.0f, 2048, 0.100f, 1480.0f},  {0.0f, 2048, 0.100f, 1480.0f},
      {0.0f, 2048, 0.100f, 1480.0f},  {0.0f, 2048, 0.100f, 1500.0f},  {10.0f, 1024, 0.064f, 1500.0f},
      {10.0f, 1024, 0.064f, 1500.0f},
  };
  bt::ByteVec bytes = bt::file_header({});
  int k = 0;
  for (const Shot &shot : shots) {
    bt::Ping p = survey_ping(k, 3.25, 52.5);
    p.altitude = shot.altitude;
    // Set on every ping, because survey_ping leaves it 0 on odd ones, which would give them 1480
    // m/s and break the repeats.
    p.computed_sv = shot.sound_speed;
    std::vector<bt::Channel> ch = survey_channels(k++);
    for (bt::Channel &c : ch) {
      // Cuts the 2000 samples of survey_channels to 1024, or extends them to 2048 with the value
      // 500.
      c.samples.resize(static_cast<size_t>(shot.samples), 500);
      c.time_duration = shot.duration;
    }
    bt::append(bytes, bt::sidescan_packet(p, ch));
  }
  const BenthosFile f = read_benthos(bytes);
  ASSERT_EQ(f.reads.size(), std::size(shots) + 1) << f.err;
  for (size_t i = 0; i < std::size(shots); i++) {
    SCOPED_TRACE("ping " + std::to_string(i));
    const BenthosRead &r = f.reads[i];
    ASSERT_EQ(r.status, QZ_SUCCESS);
    ASSERT_EQ(r.nss, 2 * shots[i].samples);
    auto fresh = std::make_unique<qzsys_benthos>(*r.store);
    // NaN marks every pixel, so one that the fresh build fails to write can't match by holding the
    // reader's value from the copied store.
    std::fill_n(fresh->ss_acrosstrack, QZSYS_BENTHOS_PIXELS, std::nan(""));
    double pixel = 0.0, swath = 0.0;
    int error = 0;
    // The public entry keeps no distances between calls and so computes them each time, which
    // makes it the reference. Its pixel size starts from 0, unlike the reader's running one, so
    // only placement and samples are compared.
    ASSERT_EQ(qzsys_benthos_makess(0, nullptr, fresh.get(), 0, &pixel, 0, &swath, &error), QZ_SUCCESS);
    ASSERT_EQ(fresh->pixels_ss, r.nss);
    const auto n = static_cast<size_t>(r.nss);
    // Compared as bytes because equality of doubles would let -0.0 pass for 0.0; the port side
    // must have the same zeros too.
    EXPECT_EQ(std::memcmp(fresh->ss_acrosstrack, r.store->ss_acrosstrack, n * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(fresh->ss, r.store->ss, n * sizeof(double)), 0);
    // Beyond the bottom, starboard's distances grow with range.
    EXPECT_GT(r.store->ss_acrosstrack[n - 1], r.store->ss_acrosstrack[n - 2]);
  }
}

// What a ping leaves past its counts, up to the maxima told at open, is
// cleared on every qz_get_all (flags to null, the rest to +0.0 bit for bit)
// whatever the caller wrote there since the last call, and the along-track
// distances of the ping's own pixels are +0.0 too: pings of every size up to
// the most pixels, and one that cannot be placed.
TEST(XtfBenthosGetAll, ClearsPastTheCountsWhateverTheCallerWrote) {
  // The largest ping, 2 * 15360 = 30720 pixels, comes before small ones, so that leftovers would
  // show past their counts. The fourth has a slant range of 5 m under an altitude of 13 m and
  // therefore no pixels.
  const struct Shot {
    int samples;
    float slant_range;
  } shots[] = {{2000, 100.0f}, {15360, 100.0f}, {100, 100.0f}, {2000, 5.0f}, {333, 100.0f}};
  bt::ByteVec bytes = bt::file_header({});
  int k = 0;
  for (const Shot &shot : shots) {
    std::vector<bt::Channel> ch = survey_channels(k);
    for (bt::Channel &c : ch) {
      c.samples.resize(static_cast<size_t>(shot.samples), 77);
      c.slant_range = shot.slant_range;
    }
    bt::append(bytes, bt::sidescan_packet(survey_ping(k++, 3.25, 52.5), ch));
  }
  qz::test::TempDir dir;
  const std::string path = dir.path("sis.xtf");
  qz::test::write_file(path, bytes);
  void *ptr = qz::test::open_unbounded(path, QZF_XTFB1624);
  ASSERT_NE(ptr, nullptr);
  int format = QZF_XTFB1624, nb = 0, na = 0, ns = 0, error = 0;
  // The arrays below take the format's own maxima, since clearing reaches up to these and not only
  // to the counts of the ping.
  ASSERT_EQ(qz_format_dimensions(0, &format, &nb, &na, &ns, &error), QZ_SUCCESS);
  std::vector<char> flag(static_cast<size_t>(nb)), comment(QZ_COMMENT_MAXLINE);
  std::vector<double> bath(flag.size()), bx(flag.size()), bl(flag.size()), amp(static_cast<size_t>(na)),
      ss(static_cast<size_t>(ns)), sx(ss.size()), sl(ss.size());
  // Index of the first element from `from` on that isn't +0.0, or -1 if there is none. The sign
  // test is needed for -0.0, which compares equal to 0.0; NaN is caught by the inequality.
  const auto zero_from = [](const std::vector<double> &v, int from) {
    for (size_t i = static_cast<size_t>(from); i < v.size(); i++)
      if (std::signbit(v[i]) || v[i] != 0.0) return static_cast<long>(i);
    return -1L;
  };
  // The arrays are refilled with another mark on each call, so a tail that is left alone because
  // it was clear the last time is found out.
  const double marks[] = {-0.0, std::nan(""), 7.5};
  std::vector<int> counts;
  // Five pings and the read that ends the file need six calls; the limit only stops a reader that
  // never ends.
  for (int call = 0; call < 10; call++) {
    std::fill(flag.begin(), flag.end(), 0x5a);
    for (std::vector<double> *v : {&bath, &bx, &bl, &amp, &ss, &sx, &sl})
      std::fill(v->begin(), v->end(), marks[call % 3]);
    void *store = nullptr;
    int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
    double time_d, lon, lat, speed, heading, distance = 0, altitude = 0, sonardepth = 0;
    const int status = qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance,
                                  &altitude, &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(),
                                  bx.data(), bl.data(), ss.data(), sx.data(), sl.data(), comment.data(), &error);
    if (status != QZ_SUCCESS && error > 0) break;
    ASSERT_EQ(status, QZ_SUCCESS) << "call " << call;
    ASSERT_EQ(kind, QZ_DATA_DATA);
    SCOPED_TRACE("ping " + std::to_string(counts.size()));
    counts.push_back(nss);
    EXPECT_EQ(std::count(flag.begin() + nbath, flag.end(), char{QZ_FLAG_NULL}), nb - nbath);
    for (const std::vector<double> *v : {&bath, &bx, &bl}) EXPECT_EQ(zero_from(*v, nbath), -1);
    EXPECT_EQ(zero_from(amp, namp), -1);
    for (const std::vector<double> *v : {&ss, &sx}) EXPECT_EQ(zero_from(*v, nss), -1);
    // Checked from index 0: the ping's own along-track distances must be +0.0 as well as the tail.
    EXPECT_EQ(zero_from(sl, 0), -1);
  }
  // Twice the samples of each shot, with 0 for the one that can't be placed. This also shows that
  // all five pings were read before the loop ended.
  EXPECT_EQ(counts, (std::vector<int>{4000, 30720, 200, 0, 666}));
  qz_close(0, &ptr, &error);
}

}  // namespace

}  // namespace test_xtfb1624
