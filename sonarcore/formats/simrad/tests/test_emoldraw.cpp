// Format 51: reading hand-built datagram files with ping assembly, the
// label search, damaged counts, writing and byte-identical copies.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "emoldraw_bytes.hpp"
#include "simrad_store.hpp"
#include "sonarcore/formats/simrad/qzr_emoldraw.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_emoldraw {

namespace {

using qz::test::em_append;
using qz::test::em_datagram;
using qz::test::em_install;
using qz::test::em_position;
using qz::test::EmBody;

// Builds format 51 files from datagrams and takes them through the reader and the writer. The
// reader joins bathymetry and sidescan into one ping, which it returns when the sidescan is
// complete, when a datagram of another ping arrives or when the file ends, so records can come out
// in another order than their datagrams. Position records supply the fixes between which ping
// positions are interpolated. The tests check that order, the search for labels through garbage,
// refused counts, and the bytes the writer makes. Body sizes given here include the end byte and
// the two checksum bytes.
const double kBounds[4] = {-360, 360, -90, 90};
const int kBtime[7] = {1962, 1, 1, 0, 0, 0, 0};
const int kEtime[7] = {2062, 1, 1, 0, 0, 0, 0};

// EM12S bathymetry at 12:00:05 on 3 March 1991: 81 beams at 1000 m (low
// resolution: 0.2 m units), beam 3 without depth.
EmBody em12_bath(const std::string &time14) {
  // 32 bytes of head, 81 entries of 11 and the 3 closing bytes make 926.
  EmBody b(926);
  b.text(0, time14).i16(14, 77).u8(16, 2).u8(17, 5).i16(18, 300).i16(20, 1234).i16(22, -150).i16(24, 25);
  b.i16(26, -12).i16(28, 14950).u8(30, 1);
  for (int i = 0; i < 81; ++i) {
    const int o = 32 + 11 * i;
    b.i16(o, i == 3 ? 0 : 5000 + i).i16(o + 2, (i - 40) * 20).i16(o + 4, i % 3).i16(o + 6, 2000 + i);
    // The minus applies before the division, which drops the fraction toward zero: beam 9 stores
    // -9 / 2 = -4, and the byte is read back as signed.
    b.u8(o + 8, -i / 2).u8(o + 9, i).u8(o + 10, 1);
  }
  return b;
}

// Plain sidescan, one datagram of the 60 beams the writer covers: beam 41
// has ten samples, beam 42 four.
EmBody em12_ss(const std::string &time14, int ping = 77, int sound_vel = 14950) {
  // Samples may use bytes up to 550; em_datagram overwrites the last three with the end byte and
  // checksum.
  EmBody b(554);
  b.text(0, time14).i16(14, ping).i16(16, sound_vel).u8(18, 1).u8(19, 1).u8(20, 1).u8(21, 60);
  for (int j = 0; j < 60; ++j) {
    const int o = 22 + 6 * j;
    const int ns = j == 40 ? 10 : j == 41 ? 4 : 0;
    b.u8(o, j + 1).u8(o + 1, 3).i16(o + 2, ns).i16(o + 4, ns / 2);
  }
  // The samples begin right behind the last entry, at 22 + 360 = 382, and run on without gaps in
  // the order of the entries. Beams without samples still take their six entry bytes.
  int at = 22 + 6 * 60;
  for (int k = 0; k < 10; ++k) b.u8(at++, -60 + 2 * k);
  // The last of these fourteen samples is -33, at index 13 of the raw array.
  for (int k = 0; k < 4; ++k) b.u8(at++, -30 - k);
  return b;
}

EmBody em1000_bath(const std::string &time14, int mode) {
  // 32 + 11 * 60 + 3 = 695.
  EmBody b(695);
  b.text(0, time14).i16(14, 78).u8(16, mode).u8(17, 9).i16(18, 400).i16(20, 900).i16(22, 10).i16(24, -20);
  b.i16(26, 3).i16(28, 7).i16(30, 15010);
  for (int i = 0; i < 60; ++i) {
    const int o = 32 + 11 * i;
    b.i16(o, 10000 + 10 * i).i16(o + 2, (i - 30) * 15).i16(o + 4, 1).i16(o + 6, 4000 + i);
    // 0x80 does not fit a signed byte; it has to come back as 128 and not as -128.
    b.u8(o + 8, i).u8(o + 9, 0x80).u8(o + 10, 0);
  }
  return b;
}

// n is just the declared count and may disagree with the three points written, which is how the
// damaged profiles are made. The body has room for 100 points: 16 + 4 * 100 + 3 = 419.
EmBody svp(int n) {
  EmBody b(419);
  b.text(0, "03039112004000").i16(14, n);
  const int pts[3][2] = {{0, 15000}, {100, 14900}, {1000, 14850}};
  for (int i = 0; i < 3; ++i) b.i16(16 + 4 * i, pts[i][0]).i16(18 + 4 * i, pts[i][1]);
  return b;
}

// The text is 90 characters long and fills the 93-byte body up to its closing bytes. 4530.0000N is
// 45 degrees 30 minutes, so 45.5, and 00615.0000W is -6.25.
const std::string kPos1 = "030391,12000000,4530.0000N,00615.0000W,  5042000.5, 500000.0,31,003 0.0000E,1,2, 5.1,123.4";
// Ten seconds and one minute of latitude after the first fix, so a ping at 3 s lies at 45 degrees
// 30.3 minutes.
const std::string kPos2 = "030391,12001000,4531.0000N,00615.0000W,  5043000.5, 500000.0,31,003 0.0000E,1,2, 5.1,123.4";

// start, parameter, position, EM1000 ping (waiting for sidescan), profile,
// comment, position, EM12S bathymetry + sidescan, stop.
std::vector<unsigned char> survey_file(bool length_words = true) {
  std::vector<unsigned char> f;
  em_append(f, em_datagram(0x85, em_install("030391,11595900,", "start of line"), length_words));
  em_append(f, em_datagram(0x87, em_install("030391,11595950,", "parameters"), length_words));
  em_append(f, em_datagram(0x93, em_position(kPos1), length_words));
  // This ping gets no sidescan. The reader holds it while the profile, the comment and the
  // position pass, and returns it when the next bathymetry arrives.
  em_append(f, em_datagram(0x97, em1000_bath("03039112000300", 5), length_words));
  em_append(f, em_datagram(0x9A, svp(3), length_words));
  em_append(f, em_datagram(0x87, em_install("030391,12000400,", "a comment", true), length_words));
  em_append(f, em_datagram(0x93, em_position(kPos2), length_words));
  em_append(f, em_datagram(0x96, em12_bath("03039112000500"), length_words));
  em_append(f, em_datagram(0xCA, em12_ss("03039112000500"), length_words));
  em_append(f, em_datagram(0x86, em_install("030391,12100000,", "end of line"), length_words));
  return f;
}

// A file of one EM12 ping: its bathymetry, then the sidescan datagram `ss`.
bool write_ping(const std::string &path, const EmBody &ss) {
  std::vector<unsigned char> f;
  em_append(f, em_datagram(0x96, em12_bath("03039112000500")));
  em_append(f, em_datagram(0xCA, ss));
  return qz::test::write_file(path, f);
}

// Keeps one file open from construction to scope end. The result of opening is held for ok() and
// not asserted here, and verbose goes to both opening and reading, so a test can capture the
// messages.
class Reader {
 public:
  explicit Reader(const std::string &path, int verbose = 0) : verbose_(verbose) {
    double bt = 0, et = 0;
    int nb = 0, na = 0, ns = 0;
    ok_ = qz_read_init(verbose, path.c_str(), QZF_EMOLDRAW, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &ptr_, &bt, &et,
                       &nb, &na, &ns, &error_) == QZ_SUCCESS;
  }
  ~Reader() { qz_close(0, &ptr_, &error_); }
  bool ok() const { return ok_; }
  qz_io_descriptor *d() { return static_cast<qz_io_descriptor *>(ptr_); }
  qzsys_simrad &store() { return *static_cast<qzsys_simrad *>(d()->own_store); }
  // Reads one record: its kind on success, else minus 1000 minus the error.
  int next() {
    int kind = 0;
    if (qz_read_ping(verbose_, ptr_, d()->own_store, &kind, &error_) != QZ_SUCCESS) return -1000 - error_;
    return kind;
  }
  // The error of the latest call; after a loop that stops on a failed read it tells why the loop
  // ended.
  int error() const { return error_; }

 private:
  void *ptr_ = nullptr;
  int verbose_ = 0;
  int error_ = 0;
  bool ok_ = false;
};

constexpr int kEof = -1000 - QZ_ERROR_READ_EOF;
// A datagram was refused, but later calls may still succeed, unlike after kEof.
constexpr int kBad = -1000 - QZ_ERROR_UNINTELLIGIBLE;

TEST(Emoldraw, ReadsAHandBuiltSurveyFile) {
  qz::test::TempDir dir;
  const std::string path = dir.path("line.emo");
  ASSERT_TRUE(qz::test::write_file(path, survey_file()));
  Reader r(path);
  ASSERT_TRUE(r.ok());
  const int want[] = {QZ_DATA_START, QZ_DATA_COMMENT, QZ_DATA_NAV, QZ_DATA_VELOCITY_PROFILE, QZ_DATA_COMMENT,
                      QZ_DATA_NAV, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_STOP};
  for (std::size_t k = 0; k < std::size(want); ++k) {
    SCOPED_TRACE(k);
    const int kind = r.next();
    ASSERT_EQ(kind, want[k]);
    // There is one store for all records, so the fields must be checked before the next read
    // changes them.
    qzsys_simrad &s = r.store();
    switch (k) {
      case 0:
        EXPECT_EQ(s.day, 3);
        EXPECT_EQ(s.year, 91);
        EXPECT_EQ(s.centisecond, 0);
        EXPECT_EQ(s.pos_type, 1);
        EXPECT_DOUBLE_EQ(s.pos_delay, 0.5);
        EXPECT_DOUBLE_EQ(s.pitch_offset, -0.5);
        EXPECT_DOUBLE_EQ(s.em12_td, 5.5);
        EXPECT_DOUBLE_EQ(s.em12_ty, -2.0);
        // The number comes from the digits that end SURVEY_LINE_0012.
        EXPECT_EQ(s.survey_line, 12);
        EXPECT_STREQ(s.comment, "start of line");
        EXPECT_EQ(std::string(s.spare), "spare parameter text");
        break;
      case 1:
        // Times are hhmmsscc, so the 50 that ends 11595950 is hundredths of a second.
        EXPECT_EQ(s.centisecond, 50);
        EXPECT_EQ(s.sonar, QZSYS_SIMRAD_EM12S);  // EM12 transducer depth set
        break;
      case 2:
        EXPECT_DOUBLE_EQ(s.latitude, 45.5);
        EXPECT_DOUBLE_EQ(s.longitude, -6.25);
        EXPECT_DOUBLE_EQ(s.utm_northing, 5042000.5);
        EXPECT_EQ(s.utm_zone, 31);
        EXPECT_DOUBLE_EQ(s.utm_zone_lon, 3.0);
        EXPECT_EQ(s.pos_quality, 2);
        EXPECT_DOUBLE_EQ(s.speed, 5.1);
        EXPECT_DOUBLE_EQ(s.line_heading, 123.4);
        break;
      case 3:
        ASSERT_EQ(s.svp_num, 3);
        EXPECT_EQ(s.svp_depth[2], 1000);
        EXPECT_EQ(s.svp_vel[1], 14900);
        EXPECT_EQ(s.svp_minute, 0);
        EXPECT_EQ(s.svp_sec, 40);
        break;
      case 6: {
        // The EM1000 ping, returned when the EM12S bathymetry arrived.
        const qzsys_simrad_survey &p = *s.survey;
        EXPECT_EQ(s.sonar, QZSYS_SIMRAD_EM1000);
        EXPECT_EQ(p.beams_bath, 60);
        EXPECT_EQ(p.ping_number, 78);
        EXPECT_EQ(p.bath[59], 10590);
        EXPECT_EQ(p.bath_acrosstrack[0], -450);
        EXPECT_EQ(p.xducer_pitch, 3);
        EXPECT_EQ(p.quality[1], 0x80);
        // No sidescan came before the next ping started, so the record has bathymetry alone.
        EXPECT_EQ(p.ss_contents, 0);
        // 12:00:03 between fixes at 12:00:00 (45.5) and 12:00:10 (45 31').
        EXPECT_NEAR(p.latitude, 45.5 + 0.3 / 60.0, 1e-9);
        EXPECT_NEAR(p.longitude, -6.25, 1e-9);
        break;
      }
      case 7: {
        const qzsys_simrad_survey &p = *s.survey;
        EXPECT_EQ(s.sonar, QZSYS_SIMRAD_EM12S);
        EXPECT_EQ(p.swath_id, 0);
        EXPECT_EQ(p.beams_bath, 81);
        EXPECT_EQ(p.bath_res, 2);
        EXPECT_EQ(p.heading, 1234);
        EXPECT_EQ(p.roll, -150);
        EXPECT_EQ(p.sound_vel, 14950);
        EXPECT_EQ(p.bath_mode, 1);
        EXPECT_EQ(p.bath[80], 5080);
        EXPECT_EQ(p.beamflag[3], QZ_FLAG_NULL);
        EXPECT_EQ(p.beamflag[4], QZ_FLAG_NONE);
        EXPECT_EQ(p.tt[10], 2010);
        EXPECT_EQ(p.amp[9], -4);
        EXPECT_EQ(p.ss_contents, 1);
        EXPECT_EQ(p.ssraw_count, 14);
        EXPECT_EQ(p.beam_samples[40], 10);
        // Beam 42 starts where the ten samples of beam 41 end.
        EXPECT_EQ(p.beam_start_sample[41], 10);
        EXPECT_EQ(p.beam_center_sample[40], 5);
        EXPECT_EQ(p.ssraw[9], -42);
        EXPECT_EQ(p.ssraw[13], -33);
        EXPECT_EQ(s.ping_sec, 5);
        EXPECT_NEAR(p.latitude, 45.5 + 0.5 / 60.0, 1e-9);
        // Sidescan was built: the centre beam's samples lie around pixel 512.
        EXPECT_EQ(p.pixels_ss, 1024);
        EXPECT_GT(p.pixel_size, 0);
        EXPECT_NE(p.ss[512], 0);
        // Extraction in metres.
        int kind2 = 0, t[7], nb = 0, na = 0, ns = 0, e = 0;
        double td, lon, lat, spd, hdg;
        // The arrays have room for 121 beams, the most a survey record holds, although this ping
        // fills 81.
        std::vector<char> flag(121);
        std::vector<double> bath(121), amp(121), xt(121), lt(121);
        ASSERT_EQ(qzsys_simrad_extract(0, r.d(), &s, &kind2, t, &td, &lon, &lat, &spd, &hdg, &nb, &na, &ns,
                                       flag.data(), bath.data(), amp.data(), xt.data(), lt.data(), nullptr, nullptr,
                                       nullptr, nullptr, &e),
                  QZ_SUCCESS);
        EXPECT_EQ(t[0], 1991);
        // Raw 5000 times 0.2 m is 1000 m. The raw across-track value of beam 0, -800, comes out as
        // -400 m, so its step at this resolution is 0.5 m.
        EXPECT_DOUBLE_EQ(bath[0], 1000.0);
        EXPECT_DOUBLE_EQ(xt[0], -400.0);
        EXPECT_DOUBLE_EQ(hdg, 123.4);
        break;
      }
      case 8:
        EXPECT_STREQ(s.comment, "end of line");
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(r.next(), kEof);
  // Reading on after the end gives the same answer again.
  EXPECT_EQ(r.next(), kEof);
}

TEST(Emoldraw, GarbageTruncationAndPendingPingAtTheEnd) {
  qz::test::TempDir dir;
  {
    SCOPED_TRACE("garbage between datagrams is skipped with a message");
    std::vector<unsigned char> f = survey_file(false);
    // A 0x02 that is not followed by a label must not start a datagram. The pairs 78 02 and 02 02
    // begin at junk bytes 0 and 3, so both are reported just if the search moves on by single
    // bytes.
    const std::vector<unsigned char> junk = {'x', 0x02, 0x99, 0x02, 0x02, 0x7F};
    // Without length words the start datagram takes 0x02, its type byte and 424 bytes of body. The
    // junk therefore lies exactly between two datagrams, and all nine records survive.
    f.insert(f.begin() + 424 + 2, junk.begin(), junk.end());  // after the start datagram
    ASSERT_TRUE(qz::test::write_file(dir.path("junk.emo"), f));
    // Capture starts before the file is opened and ends before the counts are checked, so it holds
    // what opening and reading print.
    testing::internal::CaptureStderr();
    Reader r(dir.path("junk.emo"), 1);
    int n = 0;
    while (r.next() > 0) ++n;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(n, 9);
    EXPECT_EQ(r.error(), QZ_ERROR_READ_EOF);
    EXPECT_NE(err.find("Bad datagram type: 7802  30722\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Bad datagram type: 0202  514\n"), std::string::npos) << err;
  }
  {
    SCOPED_TRACE("the length word's last byte and the label are reported once");
    std::vector<unsigned char> f;
    // The body of 424 gives the length 426, stored as 00 00 01 AA. Just before the label the
    // search therefore sees AA 02, which is -22014 as a signed 16-bit number.
    em_append(f, em_datagram(0x85, em_install("050391,12000000,", "")));
    ASSERT_TRUE(qz::test::write_file(dir.path("one.emo"), f));
    testing::internal::CaptureStderr();
    Reader r(dir.path("one.emo"), 1);
    EXPECT_EQ(r.next(), QZ_DATA_START);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Bad datagram type: AA02  -22014\n"), std::string::npos) << err;
    EXPECT_EQ(r.d()->save_int[6], 1);
  }
  {
    SCOPED_TRACE("a truncated last body ends the file");
    std::vector<unsigned char> f = survey_file();
    // The stop datagram takes 430 bytes with its length word, so the cut falls inside its body and
    // the eight records before it stay whole.
    f.resize(f.size() - 100);
    ASSERT_TRUE(qz::test::write_file(dir.path("cut.emo"), f));
    Reader r(dir.path("cut.emo"));
    int n = 0;
    while (r.next() > 0) ++n;
    EXPECT_EQ(n, 8);
    EXPECT_EQ(r.error(), QZ_ERROR_READ_EOF);
  }
  {
    SCOPED_TRACE("a ping waiting for its sidescan is returned at the end");
    std::vector<unsigned char> f;
    em_append(f, em_datagram(0x96, em12_bath("03039112000500")));
    ASSERT_TRUE(qz::test::write_file(dir.path("pending.emo"), f));
    Reader r(dir.path("pending.emo"));
    EXPECT_EQ(r.next(), QZ_DATA_DATA);
    EXPECT_EQ(r.store().survey->bath[80], 5080);
    // The held ping is handed out first, and the end of the file is reported by the following
    // call.
    EXPECT_EQ(r.next(), kEof);
  }
}

// Pings of 1591 bytes (1573 without length words) against the stream's 4 KB
// buffer: most datagrams lie whole in it, some across its refill.
TEST(Emoldraw, PingsReadWholeAcrossTheStreamBuffer) {
  qz::test::TempDir dir;
  for (const bool length_words : {true, false}) {
    SCOPED_TRACE(length_words ? "with length words" : "without length words");
    // Forty pings make about 63 KB, some fifteen refills. The ping size is odd, so each refill
    // falls at another place in a ping.
    constexpr int kPings = 40;
    std::vector<unsigned char> f;
    std::vector<std::size_t> ends;
    for (int k = 0; k < kPings; ++k) {
      em_append(f, em_datagram(0x93, em_position(kPos1), length_words));
      em_append(f, em_datagram(0x96, em12_bath("03039112000500"), length_words));
      em_append(f, em_datagram(0xCA, em12_ss("03039112000500", 100 + k), length_words));
      // The offset just behind each ping, compared below with the reader's count of bytes used,
      // which must not include bytes merely buffered ahead.
      ends.push_back(f.size());
    }
    const std::string path = dir.path(length_words ? "words.emo" : "bare.emo");
    ASSERT_TRUE(qz::test::write_file(path, f));
    Reader r(path);
    ASSERT_TRUE(r.ok());
    for (int k = 0; k < kPings; ++k) {
      SCOPED_TRACE(k);
      ASSERT_EQ(r.next(), QZ_DATA_NAV);
      ASSERT_EQ(r.next(), QZ_DATA_DATA);
      const qzsys_simrad_survey &p = *r.store().survey;
      // The bathymetry says 77; the number comes from the sidescan, which is read later. As it
      // differs for each ping, a sidescan datagram joined to the wrong ping would show.
      EXPECT_EQ(p.ping_number, 100 + k);
      EXPECT_EQ(p.bath[80], 5080);
      EXPECT_EQ(p.ssraw_count, 14);
      EXPECT_EQ(p.ssraw[9], -42);
      EXPECT_EQ(p.ssraw[13], -33);
      EXPECT_EQ(r.d()->file_bytes_read, static_cast<int>(ends[static_cast<std::size_t>(k)]));
    }
    EXPECT_EQ(r.next(), kEof);
  }
}

// Sidescan datagram `number` of `count` of one side: beam `beam` with k samples.
EmBody ss_part(int count, int number, int beam, int k) {
  EmBody b(554);
  b.text(0, "03039112000500").i16(14, 77).u8(18, 1).u8(19, count).u8(20, number).u8(21, 1);
  b.u8(22, beam).u8(23, 1).i16(24, k).i16(26, k / 2);
  // The single entry ends at byte 28, which leaves 523 bytes for samples before the end byte. The
  // values start at number * 10, so a sample tells which datagram it came from.
  for (int j = 0; j < k; ++j) b.u8(28 + j, number * 10 + j);
  return b;
}

TEST(Emoldraw, PingAssemblyOrders) {
  qz::test::TempDir dir;
  {
    SCOPED_TRACE("sidescan of side +1 in three datagrams, then its bathymetry");
    std::vector<unsigned char> f;
    // Beams 11, 12 and 13 get 5, 6 and 7 samples. Sidescan that arrives first is kept until the
    // bathymetry of its side completes the ping.
    for (int k = 1; k <= 3; ++k) em_append(f, em_datagram(0xC9, ss_part(3, k, 10 + k, 4 + k)));
    em_append(f, em_datagram(0x94, em12_bath("03039112000500")));
    ASSERT_TRUE(qz::test::write_file(dir.path("ssfirst.emo"), f));
    Reader r(dir.path("ssfirst.emo"));
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    const qzsys_simrad_survey &p = *r.store().survey;
    EXPECT_EQ(r.store().sonar, QZSYS_SIMRAD_EM12D);
    EXPECT_EQ(p.swath_id, 1);
    EXPECT_EQ(p.ssraw_count, 5 + 6 + 7);
    // beams 11, 12 and 13 (indices 10 to 12), one per datagram
    EXPECT_EQ(p.beam_start_sample[10], 0);
    EXPECT_EQ(p.beam_start_sample[11], 5);
    EXPECT_EQ(p.beam_start_sample[12], 11);
    // The third datagram's samples start at 5 + 6 = 11, and the first of them is 3 * 10.
    EXPECT_EQ(p.ssraw[11], 30);
    EXPECT_EQ(p.bath[80], 5080);
    EXPECT_EQ(r.next(), kEof);
  }
  {
    SCOPED_TRACE("bathymetry of side +1, then sidescan of side -1");
    std::vector<unsigned char> f;
    em_append(f, em_datagram(0x94, em12_bath("03039112000500")));
    // Sidescan of the other side cannot join the ping that is waiting. It sends that ping out
    // without sidescan and is itself kept for the bathymetry of side -1.
    em_append(f, em_datagram(0xC8, ss_part(1, 1, 20, 3)));
    em_append(f, em_datagram(0x95, em12_bath("03039112000500")));
    ASSERT_TRUE(qz::test::write_file(dir.path("sides.emo"), f));
    Reader r(dir.path("sides.emo"));
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    EXPECT_EQ(r.store().survey->swath_id, 1);
    EXPECT_EQ(r.store().survey->ss_contents, 0);
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    EXPECT_EQ(r.store().survey->swath_id, -1);
    EXPECT_EQ(r.store().survey->beam_samples[19], 3);
    EXPECT_EQ(r.next(), kEof);
  }
  {
    SCOPED_TRACE("samples past the raw array: the beams that no longer fit store none");
    // 64 datagrams of 500 samples fill the 32000 exactly; the 65th is left out.
    std::vector<unsigned char> f;
    for (int k = 1; k <= 65; ++k) em_append(f, em_datagram(0xC9, ss_part(65, k, k, 500)));
    em_append(f, em_datagram(0x94, em12_bath("03039112000500")));
    ASSERT_TRUE(qz::test::write_file(dir.path("full.emo"), f));
    Reader r(dir.path("full.emo"));
    // Running out of room is no error: the ping is still returned, with what fitted.
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    const qzsys_simrad_survey &p = *r.store().survey;
    EXPECT_EQ(p.ssraw_count, QZSYS_SIMRAD_MAXRAWPIXELS);
    EXPECT_EQ(p.beam_samples[63], 500);
    EXPECT_EQ(p.beam_start_sample[63], 31500);
    // The last stored sample was written as 640 + 499 = 1139, of which the byte keeps 1139 - 1024
    // = 115.
    EXPECT_EQ(p.ssraw[31999], static_cast<int8_t>(640 + 499));
    EXPECT_EQ(p.beam_samples[64], 0);
  }
  // One datagram of beams 1 and 2: their samples in turn, or none when the
  // counts add up to more than 523.
  const struct {
    const char *name;
    int first, second;
  } two_beams[] = {{"two beams in one datagram, their samples in turn", 3, 4},
                   {"sample counts adding up to more than 523 store no samples", 400, 200}};
  for (const auto &c : two_beams) {
    SCOPED_TRACE(c.name);
    const int total = c.first + c.second;
    // 523 is the room behind a single entry, 551 - 28. The second case asks for 600.
    const bool stored = total <= 523;
    EmBody b(554);
    b.text(0, "03039112000500").u8(19, 1).u8(20, 1).u8(21, 2);
    b.u8(22, 1).i16(24, c.first).u8(28, 2).i16(30, c.second);
    // Two entries put the first sample at byte 34. For the refused counts no samples are written,
    // since 600 bytes from there would run past the end of the body.
    for (int j = 0; stored && j < total; ++j) b.u8(34 + j, 100 + j);
    ASSERT_TRUE(write_ping(dir.path("two.emo"), b));
    Reader r(dir.path("two.emo"));
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    const qzsys_simrad_survey &p = *r.store().survey;
    EXPECT_EQ(p.beam_samples[0], stored ? c.first : 0);
    EXPECT_EQ(p.beam_samples[1], stored ? c.second : 0);
    // The datagram with too many samples still completes its ping; it adds no samples to it.
    EXPECT_EQ(p.ssraw_count, stored ? total : 0);
    if (stored) {
      EXPECT_EQ(p.beam_start_sample[0], 0);
      EXPECT_EQ(p.beam_start_sample[1], c.first);
      for (int j = 0; j < total; ++j) EXPECT_EQ(p.ssraw[j], 100 + j) << j;
    }
  }
}

// One plain sidescan datagram after its bathymetry: each beam it names
// takes its count, centre, frequency (a signed byte) and the samples before
// its entry, whatever the order, the later of two entries for one beam;
// runs of beams in turn cross sixteen entries and reach beam 121.
TEST(Emoldraw, SidescanEntriesStoreTheirBeamsInFileOrder) {
  struct Entry {
    int beam, frequency, samples, centre;
  };
  // Varied but predictable entries for a run of beams: frequency 200 does not fit a signed byte
  // and must read back as -56, counts go from 1 to 9, and centres from -1 to 2, so each field
  // shows sign or mix-up errors.
  const auto in_turn = [](int first, int n) {
    std::vector<Entry> e;
    for (int j = 0; j < n; ++j) e.push_back({first + j, j % 3 == 0 ? 200 : j % 3, 1 + (j * 7) % 9, j % 4 - 1});
    return e;
  };
  std::vector<Entry> all_but_one = in_turn(1, 17);
  // Sixteen entries in turn and then a jump to beam 40, so a reader that takes a whole run for
  // consecutive from its first sixteen would store this one wrongly.
  all_but_one[16].beam = 40;
  const struct {
    const char *name;
    std::vector<Entry> entries;
  } cases[] = {
      {"twenty beams in turn from the first", in_turn(1, 20)},
      {"thirty-three beams in turn from the middle", in_turn(30, 33)},
      {"sixteen beams in turn up to beam 121", in_turn(106, 16)},
      {"beam 121 alone", in_turn(121, 1)},
      {"beams out of turn", {{5, 1, 4, 2}, {3, 2, 6, 3}, {4, 250, 1, 0}, {10, 1, 2, -1}}},
      {"a beam named twice", {{7, 1, 4, 2}, {8, 1, 5, 2}, {7, 128, 3, 1}}},
      {"in turn but the seventeenth", all_but_one},
  };
  qz::test::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const int n = static_cast<int>(c.entries.size());
    EmBody b(554);
    b.text(0, "03039112000500").u8(19, 1).u8(20, 1).u8(21, n);
    // Samples start behind all n entries, so their place depends on the number of entries and not
    // on the beams named.
    int at = 22 + 6 * n;
    for (int j = 0; j < n; ++j) {
      const Entry &e = c.entries[static_cast<std::size_t>(j)];
      b.u8(22 + 6 * j, e.beam).u8(23 + 6 * j, e.frequency).i16(24 + 6 * j, e.samples).i16(26 + 6 * j, e.centre);
      // Sixteen values are set apart for each entry and no entry has more than nine samples, so
      // neighbouring entries have no value in common.
      for (int k = 0; k < e.samples; ++k) b.u8(at++, j * 16 + k);
    }
    ASSERT_TRUE(write_ping(dir.path("entries.emo"), b));
    Reader r(dir.path("entries.emo"));
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    const qzsys_simrad_survey &p = *r.store().survey;
    std::vector<Entry> want(QZSYS_SIMRAD_MAXBEAMS, Entry{0, 0, 0, 0});
    std::vector<int> start(QZSYS_SIMRAD_MAXBEAMS, 0);
    int total = 0;
    for (const Entry &e : c.entries) {
      // A later entry for the same beam replaces the earlier one, but total counts both. With
      // beams 7, 8, 7 and 4, 5, 3 samples, beam 7 ends with 3 samples starting at 9, and 12 are
      // stored.
      want[static_cast<std::size_t>(e.beam - 1)] = e;
      start[static_cast<std::size_t>(e.beam - 1)] = total;
      total += e.samples;
    }
    EXPECT_EQ(p.ssraw_count, total);
    for (int i = 0; i < QZSYS_SIMRAD_MAXBEAMS; ++i) {
      const Entry &e = want[static_cast<std::size_t>(i)];
      if (e.beam == 0 && i >= 81) continue;  // past the ping's beams: not cleared, not named
      SCOPED_TRACE(testing::Message() << "beam " << i + 1);
      EXPECT_EQ(p.beam_samples[i], e.samples);
      EXPECT_EQ(p.beam_center_sample[i], e.centre);
      EXPECT_EQ(p.beam_start_sample[i], start[static_cast<std::size_t>(i)]);
      if (e.beam != 0) {
        EXPECT_EQ(p.beam_frequency[i], static_cast<int8_t>(e.frequency));
      }
    }
    // The raw array is checked in file order, so the samples of a replaced entry are still
    // expected in their place.
    at = 0;
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < c.entries[static_cast<std::size_t>(j)].samples; ++k, ++at)
        EXPECT_EQ(p.ssraw[at], static_cast<int8_t>(j * 16 + k)) << at;
    }
  }
}

// Date and time fields of two digits read as strtol reads them, whatever
// their characters: blanks before a digit, and those just below '0' and
// just above '9', which end a number.
TEST(Emoldraw, TimeFieldsReadAsTheirText) {
  struct Case {
    const char *name;
    std::string date, time;   // ddmmyy, hhmmsscc
    std::array<int, 7> want;  // day, month, year, hour, minute, second, hundredths
  };
  // Each field is two characters: ':5' and '/3' have no leading digit and give 0, '9?' stops after
  // the 9, and '-1' is taken as minus one without a range check.
  const Case cases[] = {
      {"digits", "030391", "12000507", {3, 3, 91, 12, 0, 5, 7}},
      {"blanks before digits", " 3 391", "12 0 5 7", {3, 3, 91, 12, 0, 5, 7}},
      {"a colon starts the seconds", "030391", "1200:507", {3, 3, 91, 12, 0, 0, 7}},
      {"a slash starts the month", "03/391", "12000507", {3, 0, 91, 12, 0, 5, 7}},
      {"a question mark ends the hundredths", "030391", "1200059?", {3, 3, 91, 12, 0, 5, 9}},
      {"signs", "+3-191", "-1000507", {3, -1, 91, -1, 0, 5, 7}},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> f;
    std::string pos = kPos1;
    // Both replacements keep the length, so the comma at 6 and the fields behind the time stay
    // where they are.
    pos.replace(0, 6, c.date);
    pos.replace(7, 8, c.time);
    em_append(f, em_datagram(0x93, em_position(pos)));
    em_append(f, em_datagram(0x96, em12_bath(c.date + c.time)));
    ASSERT_TRUE(qz::test::write_file(dir.path("time.emo"), f));
    Reader r(dir.path("time.emo"));
    ASSERT_EQ(r.next(), QZ_DATA_NAV);
    const qzsys_simrad &s = r.store();
    EXPECT_EQ((std::array<int, 7>{s.pos_day, s.pos_month, s.pos_year, s.pos_hour, s.pos_minute, s.pos_sec,
                                  s.pos_centisecond}),
              c.want);
    // The ping's time is read from the 14 characters of date and time joined without a comma, and
    // must give the same seven numbers.
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    EXPECT_EQ((std::array<int, 7>{s.ping_day, s.ping_month, s.ping_year, s.ping_hour, s.ping_minute, s.ping_sec,
                                  s.ping_centisecond}),
              c.want);
  }
}

TEST(Emoldraw, DamagedCountsAreUnintelligibleAndReadingGoesOn) {
  struct Case {
    const char *name;
    int label;
    EmBody body;
  };
  EmBody em121(1378);
  // Byte 18 is the beam count; 122 is one more than a survey record has room for.
  em121.text(0, "03039112000500").u8(18, 122);
  EmBody ss_beam(554);
  ss_beam.text(0, "03039112000500").u8(19, 1).u8(20, 1).u8(21, 1).u8(22, 122).i16(24, 4);
  EmBody ss_negative(554);
  ss_negative.text(0, "03039112000500").u8(19, 1).u8(20, 1).u8(21, 1).u8(22, 5).i16(24, -4);
  EmBody ss_entries(554);
  ss_entries.text(0, "03039112000500").u8(19, 1).u8(20, 1).u8(21, 100);
  // A hundred entries would need 22 + 600 bytes. The loop stops before byte 551, after 88 of them,
  // so the declared count is larger than the body can hold.
  for (int j = 0; j < 100 && 22 + 6 * j + 6 <= 551; ++j) ss_entries.u8(22 + 6 * j, 1 + j);
  EmBody ssp_samples(1468);  // 500 samples of 3 bytes reach past the body
  ssp_samples.text(0, "03039112000500").u8(19, 1).u8(20, 1).u8(21, 1).u8(22, 7).i16(24, 500);
  const Case cases[] = {
      {"profile of 101 points", 0x9A, svp(101)},
      {"profile of -1 points", 0x9A, svp(-1)},
      {"EM121 with 122 beams", 0x88, em121},
      {"sidescan beam 122", 0xCA, ss_beam},
      {"negative sample count", 0xCA, ss_negative},
      {"entries past the body", 0xCA, ss_entries},
      {"phase samples past the body", 0xCD, ssp_samples},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<unsigned char> f;
    em_append(f, em_datagram(c.label, c.body));
    // A position follows the damaged datagram: one refusal must be reported, and the next read has
    // to find this label.
    em_append(f, em_datagram(0x93, em_position(kPos1)));
    ASSERT_TRUE(qz::test::write_file(dir.path("bad.emo"), f));
    Reader r(dir.path("bad.emo"));
    EXPECT_EQ(r.next(), kBad);
    EXPECT_EQ(r.next(), QZ_DATA_NAV);
    EXPECT_EQ(r.next(), kEof);
  }
}

// Records that complete in file order, so a copy keeps that order: EM12S
// pings and an EM1000 ping, each with its sidescan.
std::vector<unsigned char> ordered_file() {
  std::vector<unsigned char> f;
  em_append(f, em_datagram(0x85, em_install("030391,11595900,", "start of line")));
  em_append(f, em_datagram(0x87, em_install("030391,11595950,", "parameters")));
  em_append(f, em_datagram(0x93, em_position(kPos1)));
  em_append(f, em_datagram(0x96, em12_bath("03039112000500")));
  em_append(f, em_datagram(0xCA, em12_ss("03039112000500")));
  em_append(f, em_datagram(0x9A, svp(3)));
  em_append(f, em_datagram(0x93, em_position(kPos2)));
  em_append(f, em_datagram(0x96, em12_bath("03039112000700")));
  em_append(f, em_datagram(0xCA, em12_ss("03039112000700")));
  em_append(f, em_datagram(0x87, em_install("030391,12000400,", "a comment", true)));
  em_append(f, em_datagram(0x97, em1000_bath("03039112000800", 2)));
  // Ping number and sound speed repeat those of the EM1000 bathymetry. The store has one field for
  // each, so two differing values could not both be written back.
  em_append(f, em_datagram(0xCA, em12_ss("03039112000800", 78, 15010)));
  em_append(f, em_datagram(0x86, em_install("030391,12100000,", "end of line")));
  return f;
}

TEST(Emoldraw, CopyingGivesTheSameBytes) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.emo"), out = dir.path("out.emo");
  ASSERT_TRUE(qz::test::write_file(in, ordered_file()));
  const qz::test::CopyResult r = qz::test::copy_file(QZF_EMOLDRAW, in, out);
  // Thirteen datagrams make ten records, as each of the three pings takes two.
  EXPECT_EQ(r.records_read, 10);
  EXPECT_EQ(r.records_written, 10);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(qz::test::read_file(in), qz::test::read_file(out));
}

// Labels of a file written with length words, in order.
std::vector<int> labels_of(const std::vector<unsigned char> &f) {
  std::vector<int> out;
  std::size_t at = 0;
  while (at + 6 <= f.size()) {
    // The length counts everything from 0x02 to the checksum but not itself, hence the step of 4 +
    // len.
    const std::size_t len = (std::size_t(f[at]) << 24) | (std::size_t(f[at + 1]) << 16) |
                            (std::size_t(f[at + 2]) << 8) | f[at + 3];
    // The label is kept with its leading 0x02, so a type byte 0xCA is listed as 0x02CA.
    out.push_back((f[at + 4] << 8) | f[at + 5]);
    at += 4 + len;
  }
  return out;
}

// Writes one record and closes the file, so the bytes can be read at once. The function returns
// void because ASSERT_EQ leaves it with a plain return, which does not stop the calling test.
void write_store(const std::string &path, qzsys_simrad &s) {
  void *w = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_EMOLDRAW, &w, &nb, &na, &ns, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_write_ping(0, w, &s, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_close(0, &w, &error), QZ_SUCCESS);
}

TEST(Emoldraw, SidescanIsDividedIntoRunsAndReadsBackWhole) {
  struct Case {
    const char *name;
    int contents, swath_id, beams, samples;
    // The sidescan datagrams expected. A phase beam of 50 takes 6 + 50 * 3 = 156 bytes; nine of
    // them end at 22 + 1404 = 1426, a tenth would pass the 1465 available, and 121 beams in nines
    // make 14.
    int datagrams;
    int ss_label;
  } cases[] = {
      // Four beams of 106 bytes fill 446 bytes; a fifth would make 552.
      {"plain, 60 beams of 100", 1, 0, 60, 100, 15, 0x02CA},
      {"plain, side -1", 1, -1, 60, 0, 1, 0x02C8},
      {"phase, 121 beams of 50", 2, 1, 121, 50, 14, 0x02CC},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::SimradStore s;
    // Side 0 belongs to EM12S; sides 1 and -1 need EM12D.
    qzsys_simrad_survey &p = s.survey(c.swath_id == 0 ? QZSYS_SIMRAD_EM12S : QZSYS_SIMRAD_EM12D);
    s->ping_year = 91;
    s->ping_month = 3;
    s->ping_day = 3;
    p.swath_id = c.swath_id;
    p.bath_res = 1;
    p.bath_mode = 1;
    p.ss_contents = c.contents;
    p.beams_bath = 81;
    int at = 0;
    for (int i = 0; i < c.beams; ++i) {
      p.bath[i] = static_cast<uint16_t>(100 + i);
      p.beamflag[i] = QZ_FLAG_NONE;
      p.beam_samples[i] = static_cast<int16_t>(c.samples);
      p.beam_start_sample[i] = static_cast<int16_t>(at);
      p.beam_center_sample[i] = static_cast<int16_t>(c.samples / 2);
      for (int k = 0; k < c.samples; ++k, ++at) {
        // Values depend on beam and sample together, so a run stored at a wrong start would not
        // match.
        p.ssraw[at] = static_cast<int8_t>((i + k) % 100 - 50);
        p.ssraw_phase[at] = static_cast<int16_t>(i * 100 + k);
      }
    }
    const std::string path = dir.path("runs.emo");
    write_store(path, *s);
    const std::vector<int> labels = labels_of(qz::test::read_file(path));
    // One more than the sidescan datagrams, for the bathymetry that comes first.
    ASSERT_EQ(labels.size(), static_cast<std::size_t>(c.datagrams + 1));
    EXPECT_EQ(labels[1], c.ss_label);
    Reader r(path);
    ASSERT_EQ(r.next(), QZ_DATA_DATA);
    const qzsys_simrad_survey &q = *r.store().survey;
    EXPECT_EQ(q.swath_id, c.swath_id);
    EXPECT_EQ(q.ssraw_count, at);
    for (int i = 0; i < c.beams; ++i) {
      ASSERT_EQ(q.beam_samples[i], c.samples) << i;
      // Each store is read through its own start index, so the samples are compared by beam and
      // not by their place in the array.
      const int a = q.beam_start_sample[i], b = p.beam_start_sample[i];
      for (int k = 0; k < c.samples; ++k) {
        ASSERT_EQ(q.ssraw[a + k], p.ssraw[b + k]) << i << " " << k;
        if (c.contents == 2) {
          ASSERT_EQ(q.ssraw_phase[a + k], p.ssraw_phase[b + k]) << i << " " << k;
        }
      }
    }
    EXPECT_EQ(r.next(), kEof);
  }
}

TEST(Emoldraw, ExactFitAndOversizedBeams) {
  qz::test::TempDir dir;
  qz::test::SimradStore s;
  qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM12S);
  p.bath_res = 1;
  p.ss_contents = 1;
  // Beams 1 to 59 without samples, beam 60 with 169: exactly 551 bytes.
  p.beam_samples[59] = 169;
  const std::string path = dir.path("fit.emo");
  write_store(path, *s);
  std::vector<unsigned char> f = qz::test::read_file(path);
  ASSERT_EQ(labels_of(f).size(), 2u);
  // A beam too large for any body is cut to fit its own datagram, and a
  // negative count writes none.
  p.beam_samples[59] = 2000;
  p.beam_samples[10] = -7;
  write_store(path, *s);
  f = qz::test::read_file(path);
  // Bathymetry, a datagram for beams 1 to 59 and one for beam 60 alone.
  ASSERT_EQ(labels_of(f).size(), 3u);
  Reader r(path);
  ASSERT_EQ(r.next(), QZ_DATA_DATA);
  // Alone in its datagram, the beam has 551 bytes less 22 of head and 6 of entry, so 523 of its
  // 2000 samples are written.
  EXPECT_EQ(r.store().survey->beam_samples[59], 551 - 28);
  EXPECT_EQ(r.store().survey->beam_samples[10], 0);
}

TEST(Emoldraw, TextFieldsAreClippedAndAnglesWrapped) {
  qz::test::TempDir dir;
  qz::test::SimradStore s;
  s->kind = QZ_DATA_START;
  s->day = 5;
  s->month = 3;
  s->year = 91;
  s->hour = 12;
  s->pos_type = 1;
  // Both values are too wide for their five characters and are written as the nearest that fit,
  // 999.9 and -9.99. A longer number would push the following fields out of their columns.
  s->pos_delay = 1234.5;
  s->roll_offset = -12.5;
  const std::string path = dir.path("text.emo");
  write_store(path, *s);
  std::vector<unsigned char> f = qz::test::read_file(path);
  // The text begins behind the length word of four bytes, 0x02 and the type byte.
  const std::string text(f.begin() + 6, f.begin() + 6 + 52);
  EXPECT_EQ(text, "050391,12000000,PIS=1,PTD=999.9,MSR=-9.99,MSP= 0.00,");

  s->kind = QZ_DATA_NAV;
  s->longitude = 200.5;
  s->latitude = 0.0;
  write_store(path, *s);
  // The writer wraps the longitude in the caller's store as well as in the text: 200.5 - 360 =
  // -159.5, written as 159 degrees 30 minutes west.
  EXPECT_DOUBLE_EQ(s->longitude, -159.5);
  f = qz::test::read_file(path);
  // Latitude and longitude follow the 16 characters of date and time. A latitude of exactly zero
  // is written as south.
  EXPECT_EQ(std::string(f.begin() + 6 + 16, f.begin() + 6 + 39), "00 0.0000S,15930.0000W,");
}

// A stream that refuses writes of one size.
struct Refuse {
  std::size_t size;
  std::vector<unsigned char> written;
};
ssize_t refuse_write(void *cookie, const char *buf, size_t n) {
  auto *r = static_cast<Refuse *>(cookie);
  // Returning 0 is how a write function of fopencookie reports an error; a negative value is not
  // allowed there.
  if (n == r->size) return 0;
  r->written.insert(r->written.end(), buf, buf + n);
  return static_cast<ssize_t>(n);
}

TEST(Emoldraw, AFailedDatagramFailsTheRecord) {
  // 926 refuses the bathymetry body, 4 a length word and 554 the sidescan body. In the last case
  // the bathymetry is already out, and the record must fail all the same.
  for (const std::size_t refused : {std::size_t{926}, std::size_t{4}, std::size_t{554}}) {
    SCOPED_TRACE(refused);
    Refuse cookie{refused, {}};
    FILE *fp = fopencookie(&cookie, "w", cookie_io_functions_t{nullptr, refuse_write, nullptr, nullptr});
    ASSERT_NE(fp, nullptr);
    // Without a buffer each write reaches refuse_write with its own size; buffered writes would be
    // merged and the chosen size would not be seen.
    setvbuf(fp, nullptr, _IONBF, 0);
    auto d = std::make_unique<qz_io_descriptor>();
    d->qzfp = fp;
    qz::test::SimradStore s;
    qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM12S);
    p.bath_res = 1;
    p.ss_contents = 1;
    int error = 0;
    EXPECT_EQ(qzr_wt_emoldraw(0, d.get(), s.ptr(), &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
    fclose(fp);
  }
  // Kinds the format cannot carry.
  auto d = std::make_unique<qz_io_descriptor>();
  qz::test::SimradStore s;
  s.survey(QZSYS_SIMRAD_EM100);
  int error = 0;
  EXPECT_EQ(qzr_wt_emoldraw(0, d.get(), s.ptr(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);
  // A kind without a datagram of its own gets the same error as a survey ping of a sonar the
  // format has none for.
  s->kind = QZ_DATA_HEADING;
  EXPECT_EQ(qzr_wt_emoldraw(0, d.get(), s.ptr(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_BAD_WRITE_KIND);
}

}  // namespace

}  // namespace test_emoldraw
