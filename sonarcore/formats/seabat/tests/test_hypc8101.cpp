// Format 83: hand-written survey logs; pings computed from travel times,
// beam angles, attitude and the lever arm, and malformed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "sonarcore/formats/seabat/qzsys_reson.h"
#include "sonarcore/formats/seabat/tests/support/seabat_test.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_hypc8101 {

namespace {

using qz::test::seabat::kinds;
using qz::test::seabat::read_all;
using qz::test::seabat::Read;

constexpr int kEof = -100 + QZ_ERROR_READ_EOF;
constexpr int kBad = -100 + QZ_ERROR_UNINTELLIGIBLE;

const std::string kLongName(200, 'M');

std::string header(const std::string &prd = "PRD 3 SEA8101 -75 1.5 5\n") {
  return "TND 13:45:10 07/04/99\n"
         "DEV 1 4 GPS\n"
         "DEV 2 512 " + kLongName + "\n"
         "DEV 3 32784 SeaBat\n"
         "OFF 1 0.5 1.0 2.0 0 0 0 0.2\n"
         "OFF 2 0.1 0.2 0.3 0 0.5 0 0\n"
         "OFF 3 0.0 1.5 0.4 1.0 0.5 0.25 0\n" + prd + "EOH\n";
}

const std::string kMotion =
    "HCP 1 10.0 0.10 1.00 -2.00\n"
    "GYR 1 10.0 45.0\n"
    "POS 1 10.0 500000.0 4000000.0\n"
    "RAW 1 10.0 0 450000 -1200000 0 0\n";

std::string sb2(double clock) {
  return "SB2 3 " + std::to_string(clock) + " 8 1500 20 20 20 20 20 27 255\n";
}

class Hypc8101 : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  std::string write(const std::string &text) {
    const std::string path = dir.path("log" + std::to_string(n_++) + ".txt");
    EXPECT_TRUE(qz::test::write_file(path, text));
    return path;
  }
  int n_ = 0;
};

TEST_F(Hypc8101, PingIsComputedFromTravelTimesAttitudeAndLeverArm) {
  const auto reads = read_all(QZF_HYPC8101, write(header() + kMotion + sb2(10.0)));
  ASSERT_EQ(kinds(reads), (std::vector<int>{QZ_DATA_PARAMETER, QZ_DATA_ATTITUDE, QZ_DATA_HEADING, QZ_DATA_NAV,
                                            QZ_DATA_DATA, kEof}));
  const qzsys_reson &par = reads[0].store;
  EXPECT_EQ(par.par_year, 99);
  EXPECT_EQ(par.par_hour, 13);
  EXPECT_EQ(par.antenna_z, 200);
  EXPECT_EQ(par.time_delay, 200);
  EXPECT_EQ(par.motion_sensor_x, 10);
  EXPECT_EQ(par.roll_offset, 100);
  EXPECT_EQ(par.pitch_offset, 25);
  EXPECT_EQ(par.heading_offset, 100);
  EXPECT_EQ(par.transducer_depth, 400);  // 40 cm in the log, millimetres in the store
  EXPECT_EQ(par.sonar, QZSYS_RESON_SEABAT8101);

  const qzsys_reson &att = reads[1].store;
  EXPECT_EQ(att.heave, 100);
  EXPECT_EQ(att.roll, 400);
  EXPECT_EQ(att.pitch, -350);
  EXPECT_EQ(att.minute, 45);
  EXPECT_EQ(att.sec, 20);
  EXPECT_EQ(reads[2].store.heading, 4600);
  EXPECT_EQ(reads[3].store.pos_latitude, static_cast<int>(45.0 / 0.00000009));
  EXPECT_EQ(reads[3].store.utm_easting, 50000000);

  const qzsys_reson &ping = reads[4].store;
  ASSERT_EQ(ping.beams_bath, 5);
  EXPECT_EQ(ping.sound_vel, 15000);
  EXPECT_NEAR(ping.latitude, 45.0 / 0.00000009, 2.0);
  EXPECT_NEAR(ping.longitude, -120.0 / 0.00000009, 2.0);
  const double roll = 2.0, pitch = -1.75;
  double lx = 0, ly = 0, lz = 0;
  int error = 0;
  qz_lever(0, 0.0, 1.5, 0.4, 0.5, 1.0, 2.0, 0.1, 0.2, 0.3, 0.25 - pitch, roll - 1.0, &lx, &ly, &lz, &error);
  const double heave = 0.10 + lz;
  EXPECT_NEAR(ping.heave, heave * 1000.0, 1.0);
  const int qual[] = {0, 1, 2, 3, 3};
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    const double a = -75.0 + 1.5 * i - roll;
    double theta = 0, phi = 0;
    qz_rollpitch_to_takeoff(0, pitch, 90.0 - a, &theta, &phi, &error);
    const double r = 1500.0 * 0.010;  // half of 20 ms at 1500 m/s
    const double d2r = M_PI / 180.0;
    EXPECT_EQ(ping.tt[i], 2000);
    EXPECT_NEAR(ping.angle[i], a * 200.0, 1.0);
    EXPECT_NEAR(ping.xtrack[i], std::cos(phi * d2r) * std::sin(theta * d2r) * r * 100.0, 1.0);
    EXPECT_NEAR(ping.ltrack[i], std::sin(phi * d2r) * std::sin(theta * d2r) * r * 100.0, 1.0);
    EXPECT_NEAR(ping.bath[i], (std::cos(theta * d2r) * r + heave) * 100.0 + 40.0, 1.0);
    EXPECT_EQ(ping.qual[i], qual[i]);
  }
}

// A log as another system's editor leaves it reads as the log written: line
// ends of CR LF, CR or a mix, a byte-order mark, no end on the last line.
TEST_F(Hypc8101, LogsFromOtherSystemsReadAlike) {
  const std::string own = header() + kMotion + sb2(10.0) + sb2(11.0);
  const auto want = read_all(QZF_HYPC8101, write(own));
  ASSERT_EQ(kinds(want), (std::vector<int>{QZ_DATA_PARAMETER, QZ_DATA_ATTITUDE, QZ_DATA_HEADING, QZ_DATA_NAV,
                                           QZ_DATA_DATA, QZ_DATA_DATA, kEof}));
  for (const auto &v : qz::test::line_end_twins(own)) {
    SCOPED_TRACE(v.name);
    const auto got = read_all(QZF_HYPC8101, write(v.text));
    ASSERT_EQ(kinds(got), kinds(want));
    EXPECT_EQ(got[0].store.par_hour, want[0].store.par_hour);
    EXPECT_EQ(got[0].store.transducer_depth, want[0].store.transducer_depth);
    EXPECT_EQ(got[1].store.heave, want[1].store.heave);
    EXPECT_EQ(got[3].store.pos_latitude, want[3].store.pos_latitude);
    for (size_t r = 4; r < 6; r++) {
      const qzsys_reson &g = got[r].store, &w = want[r].store;
      EXPECT_EQ(g.sec, w.sec) << r;
      ASSERT_EQ(g.beams_bath, w.beams_bath) << r;
      for (int i = 0; i < w.beams_bath; i++) EXPECT_EQ(g.bath[i], w.bath[i]) << r << " beam " << i;
      EXPECT_EQ(g.qual[4], w.qual[4]) << r;
    }
  }
}

struct BadLineCase {
  const char *name;
  std::string log;
  std::vector<int> kinds;
};

TEST_F(Hypc8101, MalformedLinesAreDroppedAndReadingGoesOn) {
  const std::string head = header() + kMotion;
  const BadLineCase cases[] = {
      {"sonar line short of tokens", head + "SB2 3 11.0 8 1500 20 20\n" + sb2(12.0),
       {9, 18, 17, 12, kBad, 1, kEof}},
      {"clock that does not convert", head + "SB2 3 abc 8 1500 20 20 20 20 20 27 255\n" + sb2(12.0),
       {9, 18, 17, 12, kBad, 1, kEof}},
      {"more travel times than beams", head + "SB2 3 11.0 200 1500 20\n" + sb2(12.0),
       {9, 18, 17, 12, kBad, 1, kEof}},
      {"quality word beyond an int", head + "SB2 3 11.0 8 1500 20 20 20 20 20 27 -3e9\n" + sb2(12.0),
       {9, 18, 17, 12, kBad, 1, kEof}},
      {"geometry of more than 101 beams", header("PRD 3 SEA8101 -75 1.5 120\nOFF 3 0 0 0.7 0 0 0 0\n") + sb2(12.0),
       {kBad, 9, 1, kEof}},
      {"unknown tag and unconvertible header", "XYZ 1 2 3\nTND bad\n" + head + sb2(12.0),
       {9, 18, 17, 12, 1, kEof}},
  };
  for (const BadLineCase &c : cases) {
    SCOPED_TRACE(c.name);
    const auto reads = read_all(QZF_HYPC8101, write(c.log));
    ASSERT_EQ(kinds(reads), c.kinds);
    EXPECT_EQ(reads[reads.size() - 2].store.sec, 22);
  }
  // The header goes on after the refused geometry: the sonar is still known.
  const auto reads = read_all(QZF_HYPC8101, write(cases[4].log));
  ASSERT_EQ(reads.size(), 4u);
  EXPECT_EQ(reads[1].store.transducer_depth, 700);
  EXPECT_EQ(reads[2].store.beams_bath, 0);
}

TEST_F(Hypc8101, TravelTimeTokensThatDoNotConvertTakeNoSlot) {
  const auto reads =
      read_all(QZF_HYPC8101, write(header() + "SB2 3 12.0 8 1500 20.01 x 2e1 -0.5 12abc 12.345 +7 27 255\n"));
  ASSERT_EQ(kinds(reads), (std::vector<int>{9, 1, kEof}));
  const int16_t want[] = {2001, 2000, -50, 1234, 700};
  for (int i = 0; i < 5; i++) EXPECT_EQ(reads[1].store.tt[i], want[i]) << i;
  EXPECT_EQ(reads[1].store.qual[3], 3);
  EXPECT_EQ(reads[1].store.qual[4], 3);
}

// Travel times and quality words are read from the line in place, plain
// ones eight characters at a time: every form gives what the C library
// reads, whether the token stands early in the line or among its last
// characters.
TEST_F(Hypc8101, NumbersOfEveryFormEarlyAndLateInTheLine) {
  const char *const tokens[] = {"20.123", "0.001",    "-3.5",   "+7.25", "007.10", "1234567", "12345.6",
                                "327.67", "327.68",   "-400",   "2e1",   "1.5E-1", "20.",     ".75",
                                "9.99999", "1.2345678", "0",     "-0.000", "123.4567", "-.5",  "6.000001"};
  std::string log = header();
  for (const char *t : tokens) {
    log += std::string("SB2 3 12.0 6 1500 ") + t + " 20 20 20 255 ......\n";  // early: many characters follow
    log += std::string("SB2 3 12.0 6 1500 20 20\t20  ") + t + " 0\n";          // late: three characters follow
  }
  const auto reads = read_all(QZF_HYPC8101, write(log));
  ASSERT_EQ(reads.size(), 2 * std::size(tokens) + 2);
  for (size_t k = 0; k < std::size(tokens); k++) {
    SCOPED_TRACE(tokens[k]);
    const double v = std::strtod(tokens[k], nullptr) * 100.0;
    const auto want = static_cast<int16_t>(std::fmax(-32767.0, std::fmin(32767.0, v)));
    const Read &early = reads[1 + 2 * k], &late = reads[2 + 2 * k];
    ASSERT_EQ(early.kind, QZ_DATA_DATA);
    ASSERT_EQ(late.kind, QZ_DATA_DATA);
    EXPECT_EQ(early.store.tt[0], want);
    EXPECT_EQ(late.store.tt[3], want);
  }

  // Quality words: four two-bit fields, high bits first, of the integer part.
  const char *const words[] = {"255", "0", "27", "+108", "0198", "85.9", "-1", "1e2"};
  log = header();
  for (const char *q : words) {
    log += std::string("SB2 3 12.0 11 1500 20 20 20 20 20 20 20 20 ") + q + " 0 ......\n";
    log += std::string("SB2 3 12.0 6 1500 20 20 20 20 ") + q + "\n";
  }
  const auto quals = read_all(QZF_HYPC8101, write(log));
  ASSERT_EQ(quals.size(), 2 * std::size(words) + 2);
  for (size_t k = 0; k < std::size(words); k++) {
    SCOPED_TRACE(words[k]);
    const int word = static_cast<int>(std::strtod(words[k], nullptr));
    for (const Read *r : {&quals[1 + 2 * k], &quals[2 + 2 * k]}) {
      ASSERT_EQ(r->kind, QZ_DATA_DATA);
      // The header's five beams: a quality of 0 stays, others are as read.
      for (int b = 0; b < 4; b++) EXPECT_EQ(r->store.qual[b], (word >> (6 - 2 * b)) & 3) << b;
    }
  }
}

// Travel times printed alike are read several at a time: a run broken by a
// value of another form, by a character that is no digit in the middle of
// the form, or by a token that does not convert, goes on from the value
// after it, and a run that ends near the end of the line still gives every
// value.
TEST_F(Hypc8101, RunsOfLikePrintedTravelTimes) {
  struct Token {
    const char *text;
    bool converts;
  };
  std::vector<Token> tokens;
  const auto run = [&](const char *text, int count) {
    for (int i = 0; i < count; i++) tokens.push_back({text, true});
  };
  run("20.123", 9);
  tokens.push_back({"20.12", true});
  run("21.000", 5);
  tokens.push_back({"2x.123", false});
  run("21.456", 4);
  tokens.push_back({"-1.250", true});
  run("1.250", 6);
  tokens.push_back({"19.9.9", false});
  run("327.68", 4);
  run("0.001", 3);
  tokens.push_back({"12345678", true});
  run("9.5", 6);
  std::vector<double> want;
  std::string line;
  for (const Token &t : tokens) {
    line += std::string(" ") + t.text;
    if (t.converts) want.push_back(std::fmax(-32767.0, std::fmin(32767.0, std::strtod(t.text, nullptr) * 100.0)));
  }
  ASSERT_EQ(want.size(), 40u);
  // 51 values: 40 travel times and 10 quality words, those in a run too.
  const auto reads = read_all(
      QZF_HYPC8101, write(header() + "SB2 3 12.0 51 1500" + line + " 255 255 255 255 255 255 255 255 27 255\n"));
  ASSERT_EQ(kinds(reads), (std::vector<int>{9, 1, kEof}));
  const qzsys_reson &s = reads[1].store;
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(s.tt[i], static_cast<int16_t>(want[i])) << i;
  const int qual[] = {3, 3, 3, 3, 0, 1, 2, 3, 3, 3, 3, 3};
  for (int i = 0; i < 12; i++) EXPECT_EQ(s.qual[28 + i], qual[i]) << i;
}

// Beams whose depth or distance goes past its 16-bit field are held at the
// limit and marked doubtful; SM2000 marks its other good beams 3.
TEST_F(Hypc8101, BeamsBeyondTheirFieldsAreHeldAndMarked) {
  struct Case {
    const char *sonar;
    int16_t qual[5];
  };
  const Case cases[] = {
      {"SEA8101", {0, 1, 1, 2, 2}},
      {"SM2000", {0, 1, 1, 3, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.sonar);
    // 15000 m/s: beams 0 to 2 reach about 2,457 m, the last two 150 m;
    // qualities 0 1 3 2 and 2 (words 30 and 128).
    const std::string log = header(std::string("PRD 3 ") + c.sonar + " -75 1.5 5\n") +
                            "SB2 3 12.0 8 15000 327.67 327.67 327.67 20 20 30 128\n";
    const auto reads = read_all(QZF_HYPC8101, write(log));
    ASSERT_EQ(kinds(reads), (std::vector<int>{9, 1, kEof}));
    const qzsys_reson &s = reads[1].store;
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE(i);
      EXPECT_EQ(s.bath[i], 32767);
      EXPECT_EQ(s.xtrack[i], -32767);  // far to port
    }
    for (int i = 3; i < 5; i++) EXPECT_LT(std::abs(s.bath[i]), 32767) << i;
    for (int i = 0; i < 5; i++) EXPECT_EQ(s.qual[i], c.qual[i]) << i;
  }
}

TEST_F(Hypc8101, LongSonarNameLeavesThePingWithoutBeams) {
  const auto reads = read_all(QZF_HYPC8101, write(header("PRD 3 " + kLongName + " -75 1.5 5\n") + sb2(12.0)));
  ASSERT_EQ(kinds(reads), (std::vector<int>{9, 1, kEof}));
  EXPECT_EQ(reads[1].store.beams_bath, 0);
  EXPECT_EQ(reads[1].store.latitude, 0);
  EXPECT_EQ(reads[1].store.longitude, 0);
}

TEST_F(Hypc8101, WritingFails) {
  qzsys_reson s{};
  s.kind = QZ_DATA_DATA;
  EXPECT_EQ(qz::test::seabat::write_stores(QZF_HYPC8101, dir.path("out.txt"), {s}),
            (std::vector<int>{QZ_ERROR_WRITE_FAIL}));
}

}  // namespace

}  // namespace test_hypc8101
