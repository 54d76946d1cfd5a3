// DeltaT formats 191 and 192 on records built byte by byte: header values,
// soundings against the test's own beam geometry, processed beams of 192,
// byte-identical copies, refused lengths and beam counts, resynchronisation,
// truncated records, the writer's field limits and the store's slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/imagenex/phasemb_numbers.hpp"
#include "sonarcore/formats/imagenex/qzsys_image83p.h"
#include "sonarcore/formats/swathplus/tests/support/phasemb_test.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_image83p {

namespace {

using qz::test::Bytes;
using qz::test::phasemb::Blob;
using qz::test::phasemb::join;
using qz::test::phasemb::kBad;
using qz::test::phasemb::kEof;
constexpr double kPi = 3.14159265358979323846;

// One ping as the sonar writes it; values chosen so that the suite's writer
// forms the same text.
struct Ping {
  int day = 7, year = 2024, hour = 13, minute = 45, second = 12, hundredths = 34;
  const char *month = "MAR";
  const char *lat = "47.30.25000_N";   // 47 deg 30.25 min
  const char *lon = "122.15.50000_W";  // 122 deg 15.5 min
  uint8_t speed = 53;
  uint16_t nav_heading = 1234;
  uint16_t pitch = 0x8000 | 900, roll = 0x8000 | 900, heading = 0x8000 | 2705;
  uint16_t start_angle = 12000;  // 120 degrees: 60 to port of straight down
  uint8_t increment = 50;
  uint16_t sound_velocity = 0x8000 | 15150, resolution = 10, tilt = 180;
  int32_t ping_number = 4711;
  std::vector<uint16_t> ranges;
  // format 192
  float sonar_depth = 2.5f, heave = -0.25f;
  std::vector<float> bath, across, along;
  std::vector<uint8_t> flags;
};

uint16_t range_of(int j, int p) {
  return j % 17 == 5 ? 0 : static_cast<uint16_t>(2000 + 7 * j + p);
}

Ping ping(int p, int beams) {
  Ping g;
  g.second += p;
  g.ping_number += p;
  for (int j = 0; j < beams; j++) {
    g.ranges.push_back(range_of(j, p));
    g.bath.push_back(20.0f + 0.5f * j);
    g.across.push_back(-30.0f + 0.25f * j);
    g.along.push_back(0.01f * p);
    g.flags.push_back(j % 11 == 3 ? QZ_FLAG_FLAG | QZ_FLAG_MANUAL : QZ_FLAG_NONE);
  }
  g.increment = static_cast<uint8_t>(beams > 240 ? 25 : 50);
  return g;
}

void text(Bytes &b, const std::string &s) {
  b.raw(s.data(), s.size());
}

Blob encode(const Ping &g, bool tvx) {
  const size_t beams = g.ranges.size();
  Bytes b(QZ_BIG_ENDIAN);
  text(b, "83P");
  b.i8(3).u16(static_cast<uint16_t>(256 + (tvx ? 15 : 2) * beams)).u8(0).u8(0);
  char t[64];
  std::snprintf(t, sizeof t, "%02d-%s-%04d", g.day, g.month, g.year);
  text(b, t);
  b.u8(0);
  std::snprintf(t, sizeof t, "%02d:%02d:%02d", g.hour, g.minute, g.second);
  text(b, t);
  b.u8(0);
  std::snprintf(t, sizeof t, ".%02d", g.hundredths);
  text(b, t);
  b.u8(0);
  text(b, std::string("_") + g.lat);
  text(b, g.lon);
  b.u8(g.speed).u16(g.nav_heading).u16(g.pitch).u16(g.roll).u16(g.heading).u16(static_cast<uint16_t>(beams));
  b.u16(1024).u16(1200).u16(g.start_angle).u8(g.increment).u16(50).u16(260).u16(g.sound_velocity);
  b.u16(g.resolution).u16(30).u16(g.tilt).u16(20).i32(g.ping_number);
  EXPECT_EQ(b.size(), 97u);
  if (!tvx) {
    b.zeros(159);
    for (uint16_t r : g.ranges) b.u16(r);
  } else {
    b.zeros(151).f32(g.sonar_depth).f32(g.heave);
    for (size_t j = 0; j < beams; j++)
      b.u16(g.ranges[j]).f32(g.bath[j]).f32(g.across[j]).f32(g.along[j]).u8(g.flags[j]);
  }
  return b.data();
}

Blob comment(const std::string &s) {
  Bytes b(QZ_BIG_ENDIAN);
  text(b, "83P");
  b.i8(3).u16(256).u8('#').u8('#');
  text(b, s);
  b.zeros(248 - s.size());
  return b.data();
}

// A comment and five pings, of 240 and 480 beams in turn.
Blob survey(bool tvx) {
  Blob out = comment("DeltaT survey line 7");
  for (int p = 0; p < 5; p++) {
    qz::test::phasemb::append(out, encode(ping(p, p % 2 == 0 ? 240 : 480), tvx));
  }
  return out;
}

struct Arrays : qz::test::phasemb::Arrays {
  Arrays() : qz::test::phasemb::Arrays(QZSYS_IMAGE83P_BEAMS, QZSYS_IMAGE83P_BEAMS) {}
};

class DeltaT : public qz::test::phasemb::ReaderTest {
 protected:
  void open(const Blob &bytes, int format) { open_path(write(bytes, "in.83p"), format); }
  qzsys_image83p &store() const { return *static_cast<qzsys_image83p *>(ReaderTest::store()); }
  int next() { return qz::test::phasemb::code(read()); }
  void extract(Arrays &a) { ASSERT_EQ(qz::test::phasemb::extract(ptr, &store(), a), QZ_SUCCESS); }
  // Reads a file of the records and returns the first ping's store.
  qzsys_image83p first_ping(const Blob &bytes, int format) {
    close();
    open(bytes, format);
    int k = 0;
    for (int guard = 0; guard < 10 && (k = next()) != QZ_DATA_DATA && k != kEof; guard++) {
    }
    EXPECT_EQ(k, QZ_DATA_DATA);
    const qzsys_image83p s = store();
    close();
    return s;
  }
};

void expect_first_ping_header(const Arrays &a) {
  const int want[7] = {2024, 3, 7, 13, 45, 12, 340000};
  for (int i = 0; i < 7; i++) EXPECT_EQ(a.time_i[i], want[i]) << i;
  double t = 0;
  qz_get_time(0, want, &t);
  EXPECT_DOUBLE_EQ(a.time_d, t);
  EXPECT_NEAR(a.lat, 47.0 + 30.25 / 60.0, 1e-12);
  EXPECT_NEAR(a.lon, -(122.0 + 15.5 / 60.0), 1e-12);
  EXPECT_NEAR(a.heading, 270.5, 1e-12);
  EXPECT_NEAR(a.speed, 5.3 * 1.852, 1e-12);
}

TEST_F(DeltaT, Format191ReadsCommentAndPingsWithSoundingsFromTheRanges) {
  open(survey(false), QZF_IMAGE83P);
  EXPECT_EQ(codes(), (std::vector<int>{QZ_DATA_COMMENT, 1, 1, 1, 1, 1, kEof}));
  close();

  open(survey(false), QZF_IMAGE83P);
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  Arrays c;
  extract(c);
  EXPECT_STREQ(c.comment.data(), "DeltaT survey line 7");
  ASSERT_EQ(next(), QZ_DATA_DATA);
  Arrays a;
  extract(a);
  expect_first_ping_header(a);
  ASSERT_EQ(a.nbath, 240);
  EXPECT_EQ(store().ping_number, 4711);
  // Level sonar: beam j points x = 120 + 0.5 j - 180 degrees from straight
  // down; its slant range is 1515/1500 x 0.01 m x range count.
  for (int j = 0; j < 240; j++) {
    SCOPED_TRACE("beam " + std::to_string(j));
    EXPECT_EQ(store().range[j], range_of(j, 0));
    if (range_of(j, 0) == 0) {
      EXPECT_EQ(a.flag[j], QZ_FLAG_NULL);
      EXPECT_EQ(a.bath[j], 0.0);
      continue;
    }
    const double r = 1515.0 / 1500.0 * 0.01 * range_of(j, 0);
    const double x = (120.0 + 0.5 * j - 180.0) * kPi / 180.0;
    EXPECT_EQ(a.flag[j], QZ_FLAG_NONE);
    EXPECT_NEAR(a.bath[j], r * std::cos(x), 1e-4);
    EXPECT_NEAR(a.across[j], r * std::sin(x), 1e-4);
    EXPECT_NEAR(a.along[j], 0.0, 1e-4);
  }
  // The travel-time slot hands out the slant ranges and takeoff angles.
  std::vector<double> tt(480), ang(480), fwd(480), nul(480), hv(480), al(480);
  int kind = 0, n = 0, error = 0;
  double draft = -1, ssv = 0;
  ASSERT_EQ(qz_ttimes(0, ptr, &store(), &kind, &n, tt.data(), ang.data(), fwd.data(), nul.data(), hv.data(),
                      al.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(n, 240);
  EXPECT_NEAR(tt[0], 1515.0 / 1500.0 * 0.01 * range_of(0, 0), 1e-9);
  EXPECT_NEAR(ang[0], 60.0, 1e-9);
  EXPECT_NEAR(ang[200], 40.0, 1e-9);
  EXPECT_NEAR(ssv, 1515.0, 1e-9);
  EXPECT_EQ(draft, 0.0);
  ASSERT_EQ(next(), QZ_DATA_DATA);
  EXPECT_EQ(store().num_beams, 480);
}

// With pitch p and tilt t the beam at x from straight down lies at depth
// r cos(p + t) cos x, across r sin x and along r sin(p + t) cos x; roll
// turns the fan.
TEST_F(DeltaT, Format191AttitudeAndTiltTurnTheBeams) {
  struct Case {
    uint16_t pitch, roll, tilt;
    double p, r;
  } cases[] = {
      {0x8000 | 950, 0x8000 | 900, 180, 5.0, 0.0},
      {0x8000 | 900, 0x8000 | 850, 190, 10.0, -5.0},
      {0, 0, 0, 0.0, 0.0},  // zero fields read as level, no tilt
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.pitch) + " " + std::to_string(c.roll) + " " + std::to_string(c.tilt));
    Ping g = ping(0, 40);
    g.pitch = c.pitch, g.roll = c.roll, g.tilt = c.tilt;
    const qzsys_image83p s = first_ping(encode(g, false), QZF_IMAGE83P);
    const double p = c.p * kPi / 180.0;
    for (int j = 0; j < 40; j++) {
      if (g.ranges[j] == 0) continue;
      const double r = 1515.0 / 1500.0 * 0.01 * g.ranges[j];
      const double x = (120.0 + 0.5 * j - 180.0 - c.r) * kPi / 180.0;
      EXPECT_NEAR(s.bath[j], r * std::cos(p) * std::cos(x), 1e-4) << j;
      EXPECT_NEAR(s.bathacrosstrack[j], r * std::sin(x), 1e-4) << j;
      EXPECT_NEAR(s.bathalongtrack[j], r * std::sin(p) * std::cos(x), 1e-4) << j;
    }
  }
}

// Takeoff angle and azimuth of every beam of pings whose attitude changes
// from one to the next, against the closed form: pitch angle alpha, roll
// angle beta = 270 - a + roll, theta = acos(cos alpha sin beta) and
// phi = atan2(sin alpha sin beta, cos beta), 0 for a beam straight down.
TEST_F(DeltaT, Format191BeamAnglesFollowEachPingsAttitude) {
  struct Case {
    uint16_t pitch, roll, tilt;
  } cases[] = {
      {0x8000 | 900, 0x8000 | 900, 180},  // level: beam 20 points straight down
      {0x8000 | 950, 0x8000 | 900, 180}, {0x8000 | 900, 0x8000 | 850, 190},
      {0x8000 | 873, 0x8000 | 911, 175}, {0x8000 | 900, 0x8000 | 900, 180},
  };
  Blob file;
  for (const Case &c : cases) {
    Ping g = ping(0, 40);
    g.start_angle = 17000;  // 170 to 189.5 degrees
    g.pitch = c.pitch, g.roll = c.roll, g.tilt = c.tilt;
    qz::test::phasemb::append(file, encode(g, false));
  }
  open(file, QZF_IMAGE83P);
  constexpr double kDtr = kPi / 180.0;
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.pitch & 0x7fff) + " " + std::to_string(c.roll & 0x7fff) + " " +
                 std::to_string(c.tilt));
    ASSERT_EQ(next(), QZ_DATA_DATA);
    const qzsys_image83p &s = store();
    const double alpha = (0.1 * ((c.pitch & 0x7fff) - 900) + (c.tilt - 180)) * kDtr;
    for (int j = 0; j < 40; j++) {
      if (range_of(j, 0) == 0) continue;
      const double beta = (270.0 - (170.0 + 0.5 * j) + 0.1 * ((c.roll & 0x7fff) - 900)) * kDtr;
      const double ct = std::cos(alpha) * std::sin(beta);
      const double st = std::sqrt(1.0 - ct * ct);
      const double theta = std::acos(ct) / kDtr;
      const double phi = st < 1.0e-5 ? 0.0 : std::atan2(std::sin(alpha) * std::sin(beta), std::cos(beta)) / kDtr;
      EXPECT_NEAR(s.angles[j], theta, 1e-9) << j;
      EXPECT_NEAR(s.angles_forward[j], phi, 1e-9) << j;
      const double r = s.tt[j];
      EXPECT_NEAR(s.bath[j], r * ct, 1e-4) << j;
      EXPECT_NEAR(s.bathacrosstrack[j], r * (st < 1.0e-5 ? st : std::cos(beta)), 1e-4) << j;
    }
  }
}

TEST_F(DeltaT, Format192ReadsTheProcessedBeamsAndLeavesNoStaleGeometry) {
  open(survey(true), QZF_IMAGETVX);
  EXPECT_EQ(codes(), (std::vector<int>{QZ_DATA_COMMENT, 1, 1, 1, 1, 1, kEof}));
  close();

  open(survey(true), QZF_IMAGETVX);
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  // Values an earlier ping left in the store must not come out again.
  std::fill(std::begin(store().tt), std::end(store().tt), 7.0);
  std::fill(std::begin(store().angles), std::end(store().angles), 7.0);
  ASSERT_EQ(next(), QZ_DATA_DATA);
  Arrays a;
  extract(a);
  expect_first_ping_header(a);
  const Ping g = ping(0, 240);
  ASSERT_EQ(a.nbath, 240);
  for (int j = 0; j < 240; j++) {
    SCOPED_TRACE("beam " + std::to_string(j));
    EXPECT_EQ(store().range[j], g.ranges[j]);
    EXPECT_EQ(a.bath[j], g.bath[j]);
    EXPECT_EQ(a.across[j], g.across[j]);
    EXPECT_EQ(a.along[j], g.along[j]);
    EXPECT_EQ(static_cast<unsigned char>(a.flag[j]), g.flags[j]);
  }
  std::vector<double> tt(480), ang(480), fwd(480), nul(480), hv(480), al(480);
  int kind = 0, n = 0, error = 0;
  double draft = 0, ssv = 0;
  ASSERT_EQ(qz_ttimes(0, ptr, &store(), &kind, &n, tt.data(), ang.data(), fwd.data(), nul.data(), hv.data(),
                      al.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(tt[0], 0.0);
  EXPECT_EQ(ang[239], 0.0);
  EXPECT_EQ(draft, 2.5);
  EXPECT_EQ(hv[0], -0.25);
  // Zero pitch and roll fields are kept by format 192.
  Ping z = ping(0, 3);
  z.pitch = z.roll = 0;
  const qzsys_image83p s = first_ping(encode(z, true), QZF_IMAGETVX);
  EXPECT_EQ(s.pitch, 0);
  EXPECT_EQ(s.roll, 0);
}

TEST_F(DeltaT, CopiesAreByteIdentical) {
  for (const int format : {QZF_IMAGE83P, QZF_IMAGETVX}) {
    SCOPED_TRACE(format);
    const bool tvx = format == QZF_IMAGETVX;
    const std::string in = write(survey(tvx), "copy.in"), out = dir.path("copy.out");
    const auto r = qz::test::copy_file(format, in, out);
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.records_written, 6);
    EXPECT_EQ(qz::test::read_file(in), qz::test::read_file(out));
  }
  // Record sizes: a comment is 256 bytes, a 3-beam ping 262 (191) or 301 (192).
  EXPECT_EQ(comment("abc").size(), 256u);
  for (const int format : {QZF_IMAGE83P, QZF_IMAGETVX}) {
    const bool tvx = format == QZF_IMAGETVX;
    const std::string in = write(join({comment("abc"), encode(ping(0, 3), tvx)}), "small.in");
    const std::string out = dir.path("small.out");
    qz::test::copy_file(format, in, out);
    EXPECT_EQ(qz::test::read_file(out).size(), 256u + (tvx ? 301u : 262u));
    EXPECT_EQ(qz::test::read_file(in), qz::test::read_file(out));
  }
}

TEST_F(DeltaT, DamagedRecordsAreRefusedAndReadingGoesOn) {
  const auto with_length = [](Blob b, uint16_t length) {
    b[4] = static_cast<unsigned char>(length >> 8);
    b[5] = static_cast<unsigned char>(length & 0xff);
    return b;
  };
  const auto with_beams = [](Blob b, uint16_t beams) {
    b[70] = static_cast<unsigned char>(beams >> 8);
    b[71] = static_cast<unsigned char>(beams & 0xff);
    return b;
  };
  const Blob good = encode(ping(0, 240), false);
  const Blob garbage{'8', '3', 0x00, 'P', 0xff, '8', '8', '3', 0x01};
  struct Case {
    const char *name;
    int format;
    Blob bytes;
    std::vector<int> want;
  } cases[] = {
      {"length 3", QZF_IMAGE83P, join({with_length(good, 3), good}), {kBad, 1, kEof}},
      {"length 9000", QZF_IMAGE83P, join({with_length(good, 9000), good}), {kBad, 1, kEof}},
      {"length 9000 (192)", QZF_IMAGETVX, join({with_length(encode(ping(0, 4), true), 9000), encode(ping(1, 4), true)}),
       {kBad, 1, kEof}},
      {"600 beams in a record the buffer holds", QZF_IMAGE83P,
       join({with_beams(encode(ping(0, 480), false), 600), good}), {kBad, 1, kEof}},
      {"600 beams (192)", QZF_IMAGETVX, join({with_beams(encode(ping(0, 4), true), 600), encode(ping(1, 4), true)}),
       {kBad, 1, kEof}},
      {"garbage before 83P", QZF_IMAGE83P, join({garbage, good, garbage}), {1, kEof}},
      {"truncated last record", QZF_IMAGE83P, join({good, Blob(good.begin(), good.begin() + 300)}), {1, kEof}},
      {"length shorter than the beams", QZF_IMAGE83P, join({with_length(good, 266), good}), {1, 1, kEof}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    open(c.bytes, c.format);
    EXPECT_EQ(codes(), c.want);
    close();
  }
  // A record cut short leaves kind 0; the short record's missing ranges read 0.
  open(join({good, Blob(good.begin(), good.begin() + 300)}), QZF_IMAGE83P);
  ASSERT_EQ(next(), 1);
  EXPECT_EQ(next(), kEof);
  EXPECT_EQ(static_cast<qz_io_descriptor *>(ptr)->new_kind, 0);
  close();
  const qzsys_image83p s = first_ping(with_length(good, 266), QZF_IMAGE83P);
  EXPECT_EQ(s.range[4], range_of(4, 0));
  EXPECT_EQ(s.range[5], 0);
  EXPECT_EQ(s.range[6], 0);
  EXPECT_EQ(s.beamflag[6], QZ_FLAG_NULL);
}

TEST_F(DeltaT, HeaderFieldsReadAsTheColumnsSay) {
  struct Case {
    const char *name;
    Ping g;
  };
  Ping south = ping(0, 3);
  south.lat = "47.30.00000_s";
  south.lon = "005.06.00000_E";
  Ping lower = ping(0, 3);
  lower.month = "mar";
  Ping no_sv = ping(0, 3);
  no_sv.sound_velocity = 15150;
  Ping hundredths = ping(0, 3);
  hundredths.hundredths = 7;
  const qzsys_image83p a = first_ping(encode(south, false), QZF_IMAGE83P);
  EXPECT_DOUBLE_EQ(a.nav_lat, -47.5);
  EXPECT_NEAR(a.nav_long, 5.1, 1e-12);
  // A month in lower case keeps the month held before: the store is fresh.
  EXPECT_EQ(first_ping(encode(lower, false), QZF_IMAGE83P).time_i[1], 0);
  EXPECT_EQ(first_ping(encode(no_sv, false), QZF_IMAGE83P).sound_velocity, 15000);
  EXPECT_EQ(first_ping(encode(hundredths, false), QZF_IMAGE83P).time_i[6], 70000);
}

// Numbers of text columns read as the general conversion reads them, the
// plain digits of the usual header included: signs, blanks, fractions,
// exponents, digits past what a double holds exactly, and no number at all.
TEST(DeltaTColumns, NumbersReadAsTheGeneralConversion) {
  struct Case {
    const char *text;
    int width;
    double want;
  };
  const Case cases[] = {
      {"47", 2, 47.0},          {" 7", 2, 7.0},       {"\t7", 2, 7.0},          {"-5", 2, -5.0},
      {"+5", 2, 5.0},           {"--5", 3, 5.0},      {"-+5", 3, -0.0},         {"-0", 2, -0.0},
      {"25000", 5, 25000.0},    {"00012.50", 8, 12.5}, {"4.5", 3, 4.5},         {".5", 2, 0.5},
      {"5.", 2, 5.0},           {"0.1", 3, 0.1},      {"1e3", 3, 1000.0},       {"1e", 2, 1.0},
      {"0x10", 4, 0.0},         {"47.5x", 2, 47.0},   {"", 0, 0.0},             {"  ", 2, 0.0},
      {"x1", 2, 0.0},           {"00000", 5, 0.0},    {"123456789012345", 15, 123456789012345.0},
      {"12345 ", 6, 12345.0},   {"9007199254740993", 16, 9007199254740992.0},
      {"12345678901234567891", 20, 12345678901234567891.0},
  };
  for (const Case &c : cases) {
    const double v = qz::phasemb::column_double(c.text, c.width);
    EXPECT_EQ(v, c.want) << c.text;
    EXPECT_EQ(std::signbit(v), std::signbit(c.want)) << c.text;
  }
  EXPECT_TRUE(std::isnan(qz::phasemb::column_double("nan", 3)));
}

// What the writer makes of values its fields cannot carry, read back from
// the bytes it wrote.
TEST_F(DeltaT, WriterHoldsValuesToTheirFields) {
  void *w = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  const std::string path = dir.path("limits.83p");
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_IMAGE83P, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  auto &s = *static_cast<qzsys_image83p *>(static_cast<qz_io_descriptor *>(w)->own_store);
  // A store that never held a record holds zeros.
  EXPECT_EQ(s.num_beams, 0);
  EXPECT_EQ(s.comment[0], '\0');
  s.kind = QZ_DATA_DATA;
  const int time_i[7] = {12000, 2, 3, 4, 5, 6, 79999};
  std::copy(time_i, time_i + 7, s.time_i);
  s.nav_lat = 0.0, s.nav_long = 0.0;
  s.nav_speed = 300;          // 30 knots
  s.pitch = 40000;            // beyond 15 bits
  s.roll = -5;
  s.heading = 3600;
  s.sound_velocity = 70000;
  s.num_beams = 2;
  s.range[0] = 70000, s.range[1] = 9;
  ASSERT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);
  s.num_beams = 600;  // more than the arrays hold: nothing is written
  EXPECT_EQ(qz_write_ping(0, w, &s, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  s.kind = QZ_DATA_NAV;  // a kind the format cannot hold writes nothing
  EXPECT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);

  const Blob b = qz::test::read_file(path);
  ASSERT_EQ(b.size(), 260u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data() + 15), 4), "9999");
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(b.data() + 29), 3), ".07");
  EXPECT_EQ(b[46], 'S');  // a latitude of exactly 0 is written south
  EXPECT_EQ(b[60], 'W');
  EXPECT_EQ(b[61], 255);  // 25.5 knots
  EXPECT_EQ(b[64], 0xff);
  EXPECT_EQ(b[65], 0xff);
  EXPECT_EQ(b[66], 0x00);
  EXPECT_EQ(b[67], 0x00);
  EXPECT_EQ((b[68] << 8 | b[69]), 0x8000 | 3600);
  EXPECT_EQ((b[83] << 8 | b[84]), 0xffff);
  EXPECT_EQ((b[256] << 8 | b[257]), 0xffff);
  EXPECT_EQ((b[258] << 8 | b[259]), 9);
}

TEST_F(DeltaT, StoreSlots) {
  open(survey(false), QZF_IMAGE83P);
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  auto &s = store();
  int kind = 0, nbath = 0, namp = 0, nss = 0, error = 0;
  double td = 0, alt = 0;
  // Slots of survey records on a comment.
  EXPECT_EQ(qz_extract_altitude(0, ptr, &s, &kind, &td, &alt, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  ASSERT_EQ(qz_dimensions(0, ptr, &s, &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
  EXPECT_EQ(nbath + namp + nss, 0);

  ASSERT_EQ(next(), QZ_DATA_DATA);
  ASSERT_EQ(qz_dimensions(0, ptr, &s, &kind, &nbath, &namp, &nss, &error), QZ_SUCCESS);
  EXPECT_EQ(nbath, 480);
  EXPECT_EQ(namp, 0);
  struct Sv {
    int value;
    double ssv;
  } svs[] = {{13000, 1500.0}, {13001, 1300.1}, {16999, 1699.9}, {17000, 1500.0}};
  for (const Sv &v : svs) {
    s.sound_velocity = v.value;
    std::vector<double> tt(480), ang(480), fwd(480), nul(480), hv(480), al(480);
    double draft = 0, ssv = 0;
    int n = 0;
    ASSERT_EQ(qz_ttimes(0, ptr, &s, &kind, &n, tt.data(), ang.data(), fwd.data(), nul.data(), hv.data(), al.data(),
                        &draft, &ssv, &error),
              QZ_SUCCESS);
    EXPECT_NEAR(ssv, v.ssv, 1e-9) << v.value;
  }
  // Altitude: the unflagged beam nearest the track, the lower-numbered of two.
  s.num_proc_beams = 4;
  s.sonar_depth = 3.0f, s.heave = 0.5f;
  const float across[4] = {-1.0f, 2.0f, -2.0f, 0.5f};
  const float bath[4] = {10.0f, 11.0f, 12.0f, 13.0f};
  const char flags[4] = {0, 0, 0, QZ_FLAG_FLAG | QZ_FLAG_MANUAL};
  for (int i = 0; i < 4; i++) s.bathacrosstrack[i] = across[i], s.bath[i] = bath[i], s.beamflag[i] = flags[i];
  ASSERT_EQ(qz_extract_altitude(0, ptr, &s, &kind, &td, &alt, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(td, 2.5);
  EXPECT_DOUBLE_EQ(alt, 7.5);
  s.bathacrosstrack[1] = 1.0f;
  ASSERT_EQ(qz_extract_altitude(0, ptr, &s, &kind, &td, &alt, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(alt, 7.5);

  // Insert: speed in knots tenths; more beams than the arrays hold are refused.
  std::vector<char> flag(600, 0);
  std::vector<double> v(600, 4.0);
  const int t[7] = {2024, 1, 2, 3, 4, 5, 0};
  EXPECT_EQ(qz_insert(0, ptr, &s, QZ_DATA_DATA, t, 1.7e9, 1.0, 2.0, 10.0, 90.0, 481, 0, 0, flag.data(), v.data(),
                      nullptr, v.data(), v.data(), nullptr, nullptr, nullptr, nullptr, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_DATA_NOT_INSERTED);
  EXPECT_EQ(s.num_proc_beams, 4);
  ASSERT_EQ(qz_insert(0, ptr, &s, QZ_DATA_DATA, t, 1.7e9, 1.0, 2.0, 10.0, 90.0, 480, 0, 0, flag.data(), v.data(),
                      nullptr, v.data(), v.data(), nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(s.nav_speed, 54);  // 53.9996 tenths of a knot
  EXPECT_EQ(s.num_proc_beams, 480);
  EXPECT_EQ(s.bath[479], 4.0f);
  Arrays a;
  extract(a);
  EXPECT_NEAR(a.speed, 10.0008, 1e-9);
  // Navigation out and in again keeps every count: speed through km/h,
  // a heading turned by a full circle, pitch and roll.
  s.profile_tilt_angle = 190, s.pitch = 917, s.roll = 873, s.nav_speed = 49, s.heading = 1234;
  int ti[7];
  double time_d, lon, lat, speed, heading, draft, roll, pitch, heave;
  ASSERT_EQ(qz_extract_nav(0, ptr, &s, &kind, ti, &time_d, &lon, &lat, &speed, &heading, &draft, &roll, &pitch,
                           &heave, &error),
            QZ_SUCCESS);
  EXPECT_NEAR(pitch, 11.7, 1e-9);
  heading = std::fmod(heading + 360.0, 360.0);
  ASSERT_EQ(qz_insert_nav(0, ptr, &s, ti, time_d, lon, lat, speed, heading, draft, roll, pitch, heave, &error),
            QZ_SUCCESS);
  EXPECT_EQ(s.pitch, 917);
  EXPECT_EQ(s.roll, 873);
  EXPECT_EQ(s.nav_speed, 49);
  EXPECT_EQ(s.heading, 1234);
  // A comment longer than the store keeps its terminator.
  const std::string long_text(300, 'c');
  ASSERT_EQ(qz_insert(0, ptr, &s, QZ_DATA_COMMENT, t, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, long_text.c_str(), &error),
            QZ_SUCCESS);
  EXPECT_EQ(std::strlen(s.comment), 247u);
}

// The altitude is taken from the unflagged beam nearest the track: across a
// whole 480-beam swath (so a vectorised search meets its lane and block
// edges), with ties, NaNs, signed zeros and distances at the cut-off.
TEST_F(DeltaT, AltitudeFromTheBeamNearestTheTrack) {
  open(survey(false), QZF_IMAGE83P);
  ASSERT_EQ(next(), QZ_DATA_COMMENT);
  ASSERT_EQ(next(), QZ_DATA_DATA);
  auto &s = store();
  constexpr int kFlagged = QZ_FLAG_FLAG | QZ_FLAG_MANUAL;
  struct Beam {
    int at;
    float across;
    int flag;
  };
  struct Case {
    const char *name;
    int beams;
    std::vector<Beam> set;  // every other beam: 50 m out, unflagged
    int want;               // beam whose depth gives the altitude; -1 none
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"nearest in the last lane", 480, {{479, 0.25f, 0}}, 479},
      {"equal distances: the lower-numbered", 480, {{300, -0.5f, 0}, {37, 0.5f, 0}, {301, 0.5f, 0}}, 37},
      {"the nearest flagged", 480, {{8, 0.0f, kFlagged}, {9, 0.75f, 0}}, 9},
      {"a null beam is passed over", 480, {{17, 0.125f, QZ_FLAG_NULL}, {18, 0.25f, 0}}, 18},
      {"minus zero is on the track", 480, {{200, 1.0f, 0}, {201, -0.0f, 0}, {202, 0.0f, 0}}, 201},
      {"NaN is never nearest", 480, {{5, nan, 0}, {6, 3.0f, 0}}, 6},
      {"a beam count not a multiple of the lanes", 13, {{12, 2.0f, 0}, {11, -2.0f, 0}}, 11},
      {"no beam", 0, {}, -1},
  };
  const float far_cases[][2] = {{999999.875f, 1.0f}, {1.0e6f, 0.0f}};  // across, found
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s.num_proc_beams = c.beams;
    s.sonar_depth = 4.0f, s.heave = 1.5f;
    for (int i = 0; i < QZSYS_IMAGE83P_BEAMS; i++)
      s.bathacrosstrack[i] = 50.0f, s.bath[i] = 100.0f + i, s.beamflag[i] = 0;
    for (const Beam &b : c.set) s.bathacrosstrack[b.at] = b.across, s.beamflag[b.at] = static_cast<char>(b.flag);
    int kind = 0, error = 0;
    double td = 0, alt = -1;
    ASSERT_EQ(qz_extract_altitude(0, ptr, &s, &kind, &td, &alt, &error), QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(td, 2.5);
    EXPECT_DOUBLE_EQ(alt, c.want < 0 ? 0.0 : 100.0 + c.want - 2.5);
  }
  // Only beams nearer than 999,999.9 m count; every other beam flagged.
  for (const auto &[across, found] : far_cases) {
    SCOPED_TRACE(across);
    s.num_proc_beams = 480;
    for (int i = 0; i < 480; i++) s.beamflag[i] = kFlagged, s.bath[i] = 7.0f;
    s.beamflag[250] = 0, s.bathacrosstrack[250] = -across, s.bath[250] = 9.5f;
    int kind = 0, error = 0;
    double td = 0, alt = -1;
    ASSERT_EQ(qz_extract_altitude(0, ptr, &s, &kind, &td, &alt, &error), QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(alt, found != 0.0f ? 7.0 : 0.0);
  }
}

}  // namespace

}  // namespace test_image83p
