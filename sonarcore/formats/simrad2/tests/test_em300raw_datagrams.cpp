// Formats 56 and 57: the non-survey datagrams read from fixtures built here
// byte by byte in both byte orders, checked against the fixtures' own
// numbers, and written back big-endian byte for byte; the label check; and
// damaged or oversized datagrams.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "em300_support.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad2.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_em300raw_datagrams {

namespace {

using em300test::Bytes;
using em300test::frame;
using em300test::join;
using em300test::Reader;
using em300test::Writer;

// The two bytes of 300, 01 and 2C, differ, so a label read in the wrong order gives 11265 and not
// a valid-looking 300.
constexpr int kModel = 300;

// The flag passed here must match the one given to frame() for the same datagram.
qz::test::Bytes body(bool little) {
  return qz::test::Bytes(little ? QZ_LITTLE_ENDIAN : QZ_BIG_ENDIAN);
}

// Date, time, counter and serial with which every body begins.
qz::test::Bytes &common(qz::test::Bytes &b, int date, int msec, int count, int serial) {
  // Returns the builder itself, so a case can go on appending to b in the same expression.
  return b.i32(date).i32(msec).u16(static_cast<uint16_t>(count)).u16(static_cast<uint16_t>(serial));
}

// The item text our writer gives for the installation fixture's store.
const std::string kInstallText =
    "WLZ=-0.25,SMH=2,S1Z=3.10,S1X=12.50,S1Y=-0.75,S1H=180.00,S1R=0.10,S1P=-0.20,S1N=1,S2Z=0.00,S2X=0.00,"
    "S2Y=0.00,S2H=0.00,S2R=0.00,S2P=0.00,GO1=1.50,TSV=1.2.0,BSV=2.0,PSV=1.4.2,OSV=5.1,DSD=,DSO=0.000000,"
    "DSF=1.000000,DSH=IN,APS=0,P1M=0,P1T=1,P1Z=-4.00,P1X=2.00,P1Y=1.00,P1D=0.5,P1G=WGS_84,P2M=0,P2T=0,"
    "P2Z=0.00,P2X=0.00,P2Y=0.00,P2D=0.0,P2G=,P3M=0,P3T=0,P3Z=0.00,P3X=0.00,P3Y=0.00,P3D=0.0,P3G=,MSZ=0.50,"
    "MSX=1.00,MSY=-1.00,MRP=HO,MSD=0.00,MSR=0.05,MSP=-0.10,MSG=0.00,GCG=0.00,SID=NORTH SEA,"
    "COM=survey^leg 2,,";

// The date is a parameter because a date of 0 is part of what separates a comment from a start
// record. The text follows 14 fixed bytes: "WLZ=1.00,," has 10 characters, so one pad byte gives a
// 25-byte body and a length of 32.
Bytes install_body(bool little, int date, const std::string &text) {
  auto b = body(little);
  common(b, date, 1000, 7, 301).u16(0);
  b.raw(text.data(), text.size());
  if (text.size() % 2 == 0) b.u8(0);  // pad to an even length field
  return b.data();
}

// One datagram type with the means to build it and to verify it. The body is built in either byte
// order from the same numbers, so one check serves both, and the big-endian build doubles as the
// expected output.
struct Case {
  const char *name;
  unsigned char type;
  int kind;
  std::function<Bytes(bool little)> body;
  std::function<void(const qzsys_simrad2 &)> check;
  bool tvx_same = true;  // format 57 writes it back as it came
};

const std::vector<Case> &cases() {
  // Built on the first call and kept until the program ends, so the references that case_of()
  // returns stay valid.
  static const std::vector<Case> k = {
      {"installation", 'I', QZ_DATA_START, [](bool le) { return install_body(le, 20040315, kInstallText); },
       [](const qzsys_simrad2 &s) {
         EXPECT_EQ(s.par_date, 20040315);
         EXPECT_EQ(s.date, 20040315);
         EXPECT_EQ(s.par_msec, 1000);
         EXPECT_EQ(s.par_line_num, 7);
         EXPECT_EQ(s.par_serial_1, 301);
         EXPECT_EQ(s.numberheads, 1);
         EXPECT_DOUBLE_EQ(s.par_wlz, -0.25);
         EXPECT_EQ(s.par_smh, 2);
         EXPECT_DOUBLE_EQ(s.par_s1x, 12.5);
         EXPECT_DOUBLE_EQ(s.par_s1h, 180.0);
         EXPECT_EQ(s.par_s1n, 1);
         EXPECT_DOUBLE_EQ(s.par_go1, 1.5);
         EXPECT_STREQ(s.par_psv, "1.4.2");
         EXPECT_DOUBLE_EQ(s.par_dsf, 1.0);
         // Compares exactly two characters, so the test does not depend on a terminator after
         // them.
         EXPECT_EQ(std::string(s.par_dsh, 2), "IN");
         EXPECT_EQ(s.par_p1t, 1);
         EXPECT_DOUBLE_EQ(s.par_p1z, -4.0);
         EXPECT_DOUBLE_EQ(s.par_p1d, 0.5);
         EXPECT_STREQ(s.par_p1g, "WGS_84");
         EXPECT_EQ(std::string(s.par_mrp, 2), "HO");
         EXPECT_DOUBLE_EQ(s.par_msr, 0.05);
         EXPECT_DOUBLE_EQ(s.par_msy, -1.0);
         EXPECT_STREQ(s.par_sid, "NORTH SEA");
         // The text carries "survey^leg 2": commas separate the items, so a comma inside a comment
         // travels as a caret and is turned back on reading.
         EXPECT_STREQ(s.par_com, "survey,leg 2");
       }},
      {"runtime parameters", 'R', QZ_DATA_RUN_PARAMETER,
       [](bool le) {
         auto b = body(le);
         // The counter 0xFFFF must come back as 65535, not -1, while the status -5 must keep its
         // sign.
         common(b, 20040315, 3600123, 0xFFFF, 123).i32(-5).u8(3).u8(0x81);
         b.u16(10).u16(3000).u16(65).u16(700).u16(15).u8(250).u8(20).u8(2).u8(30).u8(5).u8(1);
         b.u16(5000).u8(1).u8(75).u8(0x80);
         for (unsigned char c : {0x01, 0xFF, 0x80, 0x7F, 0x00, 0x10}) b.u8(c);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         EXPECT_EQ(s.run_date, 20040315);
         EXPECT_EQ(s.msec, 3600123);
         EXPECT_EQ(s.run_ping_count, 65535);
         EXPECT_EQ(s.run_serial, 123);
         EXPECT_EQ(s.run_status, -5);
         EXPECT_EQ(s.run_filter_id, 0x81);
         EXPECT_EQ(s.run_max_depth, 3000);
         EXPECT_EQ(s.run_tran_pulse, 700);
         EXPECT_EQ(s.run_tran_beam, 15);
         EXPECT_EQ(s.run_tran_pow, 250);
         EXPECT_EQ(s.run_rec_beam, 20);
         EXPECT_EQ(s.run_rec_gain, 30);
         EXPECT_EQ(s.run_max_swath, 5000);
         EXPECT_EQ(s.run_swath_angle, 75);
         EXPECT_EQ(s.run_stab_mode, 0x80);
         // The spare bytes are read as signed, so 0xFF is expected as -1.
         EXPECT_EQ(s.run_spare[1], -1);
         EXPECT_EQ(s.run_spare[5], 0x10);
       }},
      {"clock", 'C', QZ_DATA_CLOCK,
       [](bool le) {
         auto b = body(le);
         // The clock's own date and the origin date are a day apart, so a mix-up of the two fails
         // the check. 86399999 is the last millisecond of a day.
         common(b, 20040316, 5000, 9, 123).i32(20040315).i32(86399999).u8(1);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         EXPECT_EQ(s.clk_date, 20040316);
         EXPECT_EQ(s.date, 20040316);
         EXPECT_EQ(s.clk_count, 9);
         EXPECT_EQ(s.clk_origin_date, 20040315);
         EXPECT_EQ(s.clk_origin_msec, 86399999);
         EXPECT_EQ(s.clk_1_pps_use, 1);
       }},
      {"tide", 'T', QZ_DATA_TIDE,
       [](bool le) {
         auto b = body(le);
         // A negative tide checks that the 16-bit field is read with its sign.
         common(b, 20040316, 6000, 10, 123).i32(20040316).i32(5500).i16(-10).u8(0);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         EXPECT_EQ(s.tid_msec, 6000);
         EXPECT_EQ(s.tid_origin_msec, 5500);
         EXPECT_EQ(s.tid_tide, -10);
       }},
      {"height", 'h', QZ_DATA_HEIGHT,
       [](bool le) {
         auto b = body(le);
         common(b, 20040316, 7000, 11, 123).i32(-250).u8(2);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         EXPECT_EQ(s.hgt_height, -250);
         EXPECT_EQ(s.hgt_type, 2);
         EXPECT_EQ(s.msec, 7000);
       }},
      {"heading", 'H', QZ_DATA_HEADING,
       [](bool le) {
         auto b = body(le);
         // Both headings lie above 32767, so a signed read would turn them negative. The byte 0x5A
         // after the samples is the status, and finding it proves that the reader stepped over
         // both 4-byte entries.
         common(b, 20040316, 8000, 12, 123).u16(2).u16(100).u16(35999).u16(200).u16(0xFFFF).u8(0x5A);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         ASSERT_NE(s.heading, nullptr);
         EXPECT_EQ(s.heading->hed_ndata, 2);
         EXPECT_EQ(s.heading->hed_time[1], 200);
         EXPECT_EQ(s.heading->hed_heading[0], 35999);
         EXPECT_EQ(s.heading->hed_heading[1], 65535);
         EXPECT_EQ(s.heading->hed_heading_status, 0x5A);
       }},
      {"surface sound speed", 'G', QZ_DATA_SSV,
       [](bool le) {
         auto b = body(le);
         common(b, 20040316, 9000, 13, 123).u16(2).u16(0).u16(15000).u16(500).u16(14990).u8(0);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         ASSERT_NE(s.ssv, nullptr);
         EXPECT_EQ(s.ssv->ssv_ndata, 2);
         EXPECT_EQ(s.ssv->ssv_ssv[0], 15000);
         EXPECT_EQ(s.ssv->ssv_time[1], 500);
         EXPECT_EQ(s.ssv->ssv_ssv[1], 14990);
       }},
      {"tilt", 'J', QZ_DATA_TILT,
       [](bool le) {
         auto b = body(le);
         common(b, 20040316, 9500, 14, 123).u16(1).u16(10).u16(0xFF9C).u8(0);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         ASSERT_NE(s.tilt, nullptr);
         EXPECT_EQ(s.tilt->tlt_ndata, 1);
         // The bytes FF 9C are expected as the unsigned value 65436, not as -100.
         EXPECT_EQ(s.tilt->tlt_tilt[0], 65436);
       }},
      {"extra parameters", '3', QZ_DATA_PARAMETER,
       [](bool le) {
         auto b = body(le);
         common(b, 20040316, 9600, 15, 123).u16(7);
         for (unsigned char c : {1, 2, 3, 0xFE, 5}) b.u8(c);
         b.u8(0);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         ASSERT_NE(s.extraparameters, nullptr);
         EXPECT_EQ(s.extraparameters->xtr_id, 7);
         // The size is not stored in the datagram but follows from its length field. The body has
         // 12 + 2 + 5 + 1 = 20 bytes, the length is 27, and taking off the 22 of an empty datagram
         // leaves 5.
         ASSERT_EQ(s.extraparameters->xtr_data_size, 5);
         EXPECT_EQ(static_cast<unsigned char>(s.extraparameters->xtr_data[3]), 0xFE);
       }},
      {"attitude", 'A', QZ_DATA_ATTITUDE,
       [](bool le) {
         auto b = body(le);
         common(b, 20040316, 10000, 16, 123).u16(2);
         // The status 0x9000 and the heading 36000 of the next sample need unsigned reads, while
         // roll, pitch and heave carry both signs across the two samples.
         b.u16(0).u16(0x9000).i16(-150).i16(75).i16(-12).u16(18000);
         b.u16(10).u16(0).i16(151).i16(-76).i16(13).u16(36000);
         b.u8(3);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         ASSERT_NE(s.attitude, nullptr);
         const qzsys_simrad2_attitude &a = *s.attitude;
         EXPECT_EQ(a.att_ndata, 2);
         EXPECT_EQ(a.att_sensor_status[0], 0x9000);
         EXPECT_EQ(a.att_roll[0], -150);
         EXPECT_EQ(a.att_pitch[0], 75);
         EXPECT_EQ(a.att_heave[0], -12);
         EXPECT_EQ(a.att_heading[0], 18000);
         EXPECT_EQ(a.att_time[1], 10);
         EXPECT_EQ(a.att_pitch[1], -76);
         EXPECT_EQ(a.att_heading[1], 36000);
         EXPECT_EQ(a.att_heading_status, 3);
       }},
      {"position", 'P', QZ_DATA_NAV,
       [](bool le) {
         auto b = body(le);
         // A southern latitude and an eastern longitude give the two 32-bit fields opposite signs.
         common(b, 20040316, 11000, 17, 123).i32(-670000000).i32(1512500000);
         b.u16(5).u16(250).u16(9000).u16(4500).u8(0x81).u8(8);
         b.raw("$GPGGA,1", 8).u8(0);  // an even text carries a pad byte
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         EXPECT_EQ(s.pos_latitude, -670000000);
         EXPECT_EQ(s.pos_longitude, 1512500000);
         EXPECT_EQ(s.pos_quality, 5);
         EXPECT_EQ(s.pos_speed, 250);
         EXPECT_EQ(s.pos_course, 9000);
         EXPECT_EQ(s.pos_heading, 4500);
         EXPECT_EQ(s.pos_system, 0x81);
         // The count covers the text alone; the pad byte after it belongs to neither the size nor
         // the string.
         EXPECT_EQ(s.pos_input_size, 8);
         EXPECT_STREQ(s.pos_input, "$GPGGA,1");
       }},
      {"profile, 16-bit entries", 'V', QZ_DATA_VELOCITY_PROFILE,
       [](bool le) {
         auto b = body(le);
         common(b, 20040316, 12000, 18, 123).i32(20040301).i32(500).u16(3).u16(1);
         // The second depth, 0xFFFF, must widen to 65535 when it is stored, not to -1.
         b.u16(0).u16(15000).u16(0xFFFF).u16(15100).u16(1200).u16(14900).u8(0);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         // The store remembers which of the two profile layouts was read, which is how format 56
         // can write the same one back.
         EXPECT_EQ(s.type, QZSYS_SIMRAD2_SVP);
         EXPECT_EQ(s.svp_origin_date, 20040301);
         EXPECT_EQ(s.svp_num, 3);
         EXPECT_EQ(s.svp_depth_res, 1);
         EXPECT_EQ(s.svp_depth[1], 65535);
         EXPECT_EQ(s.svp_vel[2], 14900);
       },
       false},
      {"profile, 32-bit entries", 'U', QZ_DATA_VELOCITY_PROFILE,
       [](bool le) {
         auto b = body(le);
         common(b, 20040316, 13000, 19, 123).i32(20040302).i32(600).u16(2).u16(10);
         // In this layout depths are signed 32-bit values: -1 stays negative, and 100000 would not
         // fit the 16-bit entries of the other profile.
         b.i32(-1).i32(15000).i32(100000).i32(14800).u8(0);
         return b.data();
       },
       [](const qzsys_simrad2 &s) {
         EXPECT_EQ(s.type, QZSYS_SIMRAD2_SVP2);
         EXPECT_EQ(s.svp_num, 2);
         EXPECT_EQ(s.svp_depth_res, 10);
         EXPECT_EQ(s.svp_depth[0], -1);
         EXPECT_EQ(s.svp_depth[1], 100000);
         EXPECT_EQ(s.svp_vel[1], 14800);
       }},
  };
  return k;
}

// Number of blocks the library's memory tracking reports as allocated. Taken before and after a
// run, it shows whether readers and writers gave back what they took.
int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  std::size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// A type that is not in the table yields the first case, installation, without any error, so pass
// a type that cases() contains.
const Case &case_of(unsigned char type) {
  for (const Case &c : cases())
    if (c.type == type) return c;
  return cases().front();
}

// Reads the single record of `file` with `format`; writes it back with the
// same format and returns the bytes written.
Bytes read_and_write(const qz::test::TempDir &dir, const Bytes &file, int format, const Case &c) {
  const std::string in = dir.path("in.all");
  const std::string out = dir.path("out.all");
  qz::test::write_file(in, file);
  Reader r(in, format);
  EXPECT_TRUE(r.ok());
  // EXPECT_TRUE does not stop the function, so it leaves here before a null descriptor is used.
  // The empty result then also fails the caller's comparison.
  if (!r.ok()) return {};
  int error = 0;
  EXPECT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  EXPECT_EQ(r.store()->kind, c.kind);
  EXPECT_EQ(r.store()->sonar, kModel);
  // Runs before the writing, so the decoded numbers are judged independently of what the writer
  // makes of them.
  c.check(*r.store());
  {
    // The writer is fed from the reader's own store, so the reader must stay open until the record
    // is written. The inner block makes sure that the output is closed before it is read back.
    Writer w(out, format);
    EXPECT_TRUE(w.ok());
    EXPECT_EQ(w.put(r.store(), &error), QZ_SUCCESS);
    EXPECT_EQ(w.close(), QZ_SUCCESS);
  }
  return qz::test::read_file(out);
}

TEST(Em300Datagrams, DecodeBothOrdersAndWriteBackBigEndian) {
  qz::test::TempDir dir;
  // The count is taken before the first file is opened. By the end of the test each reader and
  // writer has gone out of scope, so the count must be the same again.
  const int blocks = tracked_blocks();
  for (const Case &c : cases()) {
    // The expected output is big-endian whatever the order of the input, so little-endian input
    // checks the conversion too.
    const Bytes big = frame(c.type, kModel, c.body(false), false);
    for (bool little : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (little ? ", little-endian" : ", big-endian"));
      const Bytes file = frame(c.type, kModel, c.body(little), little);
      EXPECT_EQ(read_and_write(dir, file, QZF_EM300RAW, c), big);
    }
    SCOPED_TRACE(std::string(c.name) + ", format 57");
    // Format 57 gets the big-endian fixture alone, because a little-endian file yields no record
    // there. The 16-bit profile is read and checked but not compared, since its layout changes on
    // writing.
    const Bytes copy = read_and_write(dir, big, QZF_EM300TVX, c);
    if (c.tvx_same) {
      EXPECT_EQ(copy, big);
    }
  }
  EXPECT_EQ(tracked_blocks(), blocks);
}

TEST(Em300Datagrams, Format57WritesEveryProfileWith32BitEntries) {
  qz::test::TempDir dir;
  const Case &v = case_of('V');
  auto b = body(false);
  common(b, 20040316, 12000, 18, 123).i32(20040301).i32(500).u16(3).u16(1);
  // The same three entries in 32-bit fields: 0xFFFF becomes 00 00 FF FF and stays 65535. Each
  // entry doubles from 4 to 8 bytes, so the length field grows from 44 to 56.
  b.i32(0).i32(15000).i32(0xFFFF).i32(15100).i32(1200).i32(14900).u8(0);
  const Bytes expected = frame('U', kModel, b.data(), false);
  // The check of the 'V' case still runs on the store and expects the 16-bit type, so the change
  // of layout belongs to the writer, not the reader.
  EXPECT_EQ(read_and_write(dir, frame('V', kModel, v.body(false), false), QZF_EM300TVX, v), expected);
}

TEST(Em300Datagrams, InstallationKindAndVersion) {
  struct KindCase {
    const char *name;
    unsigned char type;
    int date;
    std::string text;
    int kind;
  };
  // The type letter alone does not settle the kind. An 'I' datagram counts as a comment when its
  // date is 0 and it has a COM item; with the date 0 but no COM it remains a start record, and 'i'
  // gives a stop record.
  const KindCase kinds[] = {
      {"start", 'I', 20040315, "WLZ=1.00,PSV=1.2.3,,", QZ_DATA_START},
      {"comment", 'I', 0, "COM=a^b,,", QZ_DATA_COMMENT},
      {"start of date 0 without comment", 'I', 0, "WLZ=1.00,,", QZ_DATA_START},
      {"stop", 'i', 20040315, "WLZ=1.00,,", QZ_DATA_STOP},
  };
  qz::test::TempDir dir;
  for (const KindCase &k : kinds) {
    SCOPED_TRACE(k.name);
    qz::test::write_file(dir.path("i.all"), frame(k.type, kModel, install_body(false, k.date, k.text), false));
    Reader r(dir.path("i.all"), QZF_EM300RAW);
    ASSERT_TRUE(r.ok());
    int error = 0;
    EXPECT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(r.store()->kind, k.kind);
    if (k.kind == QZ_DATA_COMMENT) {
      EXPECT_STREQ(r.store()->par_com, "a,b");
    }
  }
}

TEST(Em300Datagrams, StopKeepsStartValuesAndShortOrOversizedVersionLeavesVersion) {
  qz::test::TempDir dir;
  // The three datagrams go through one reader and so into one store, which makes visible what a
  // later datagram leaves untouched. The second omits WLZ and has a version of two parts; the
  // third has three parts, but the first is too large.
  const Bytes file = join({frame('I', kModel, install_body(false, 20040315, "WLZ=1.25,SMH=4,PSV=1.2.3,,"), false),
                           frame('i', kModel, install_body(false, 20040315, "SMH=5,PSV=2.1,DSD=,,"), false),
                           frame('i', kModel, install_body(false, 20040315, "PSV=99999999.0.0,,"), false)});
  qz::test::write_file(dir.path("i.all"), file);
  Reader r(dir.path("i.all"), QZF_EM300RAW);
  ASSERT_TRUE(r.ok());
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  const int version = r.d()->save_int[13];
  // Version 1.2.3 is packed as 1 x 10000 + 2 x 100 + 3 = 10203.
  EXPECT_EQ(version, 10203);
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_EQ(r.store()->kind, QZ_DATA_STOP);
  // WLZ is absent from the stop datagram, so the start record's 1.25 survives, while SMH is
  // replaced by 5.
  EXPECT_DOUBLE_EQ(r.store()->par_wlz, 1.25);
  EXPECT_EQ(r.store()->par_smh, 5);
  EXPECT_STREQ(r.store()->par_psv, "2.1");
  // The text "2.1" is stored as it came, but without a third part the packed number keeps its
  // earlier value.
  EXPECT_EQ(r.d()->save_int[13], 10203);
  // 99999999 x 10000 is past an int.
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_STREQ(r.store()->par_psv, "99999999.0.0");
  EXPECT_EQ(r.d()->save_int[13], 10203);
}

// A file whose datagrams are all little-endian is no format-57 file.
TEST(Em300Datagrams, LittleEndianFormat57FileYieldsNoRecord) {
  qz::test::TempDir dir;
  const Case &clock = case_of('C');
  qz::test::write_file(dir.path("le.all"), frame('C', kModel, clock.body(true), true));
  Reader r(dir.path("le.all"), QZF_EM300TVX);
  // Opening succeeds even so; the wrong byte order shows at the first read, as a plain end of file
  // and not as a damaged record.
  ASSERT_TRUE(r.ok());
  int error = 0;
  EXPECT_EQ(r.next(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// Labels of the older models settle no byte order; the bodies are read in the
// order the models were read in.
TEST(Em300Datagrams, OlderModelsOnlyAreReadBigEndian) {
  qz::test::TempDir dir;
  const Case &clock = case_of('C');
  qz::test::write_file(dir.path("old.all"), frame('C', 9903, clock.body(false), false));
  Reader r(dir.path("old.all"), QZF_EM300TVX);
  ASSERT_TRUE(r.ok());
  int error = 0;
  ASSERT_EQ(r.next(&error), QZ_SUCCESS);
  EXPECT_EQ(r.store()->sonar, 9903);
  EXPECT_EQ(r.store()->clk_date, 20040316);
  // The body's byte order is proved by this value: 86399999 is 0x05265BFF, which reads quite
  // differently with its bytes reversed.
  EXPECT_EQ(r.store()->clk_origin_msec, 86399999);
}

// One file made of several datagrams and the records it should yield. The lists kinds and sonars
// run in parallel, one entry per expected record, and must have the same length.
struct LabelCase {
  const char *name;
  Bytes file;
  int format;
  std::vector<int> kinds;  // records read before the end of the file
  std::vector<int> sonars;
};

// The first datagram here settles the byte order of the file, and later ones in the other order
// are passed over without an error. A label of model 0 takes the model of the datagram before it
// where it is accepted, so the expected sonar is 3000 or 1002, never 0. For the profile,
// acceptance depends on that earlier model: it is read after 3000 but skipped after 300.
TEST(Em300Labels, ByteOrderAndModelZeroLabels) {
  const Case &clock = case_of('C');
  const Case &tide = case_of('T');
  const Case &ssv = case_of('G');
  const Case &svp = case_of('V');
  const LabelCase table[] = {
      {"little-endian first, big-endian later slid over",
       join({frame('C', kModel, clock.body(true), true), frame('C', kModel, clock.body(false), false),
             frame('T', kModel, tide.body(true), true)}),
       QZF_EM300RAW, {QZ_DATA_CLOCK, QZ_DATA_TIDE}, {300, 300}},
      {"big-endian first, little-endian later slid over",
       join({frame('C', kModel, clock.body(false), false), frame('C', kModel, clock.body(true), true),
             frame('T', kModel, tide.body(false), false)}),
       QZF_EM300RAW, {QZ_DATA_CLOCK, QZ_DATA_TIDE}, {300, 300}},
      {"model-0 profile after EM3000",
       join({frame('C', 3000, clock.body(false), false), frame('V', 0, svp.body(false), false)}), QZF_EM300RAW,
       {QZ_DATA_CLOCK, QZ_DATA_VELOCITY_PROFILE}, {3000, 3000}},
      {"model-0 profile after EM300 slid over",
       join({frame('C', kModel, clock.body(false), false), frame('V', 0, svp.body(false), false)}), QZF_EM300RAW,
       {QZ_DATA_CLOCK}, {300}},
      {"model-0 sound speed takes the last model",
       join({frame('C', 1002, clock.body(false), false), frame('G', 0, ssv.body(false), false)}), QZF_EM300TVX,
       {QZ_DATA_CLOCK, QZ_DATA_SSV}, {1002, 1002}},
  };
  qz::test::TempDir dir;
  for (const LabelCase &c : table) {
    SCOPED_TRACE(c.name);
    qz::test::write_file(dir.path("l.all"), c.file);
    Reader r(dir.path("l.all"), c.format);
    ASSERT_TRUE(r.ok());
    int error = 0;
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      // Stops at the first failed read, because the checks below would otherwise judge a store
      // that holds no new record.
      ASSERT_EQ(r.next(&error), QZ_SUCCESS) << "record " << i;
      EXPECT_EQ(r.store()->kind, c.kinds[i]);
      EXPECT_EQ(r.store()->sonar, c.sonars[i]);
    }
    // With the listed records used up, the next read must meet the end of the file. This also
    // shows that a skipped datagram does not surface as an extra record or as another error.
    EXPECT_EQ(r.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  }
}

TEST(Em300Labels, UnknownTypeCountsProblemAndSaysSoAtVerboseOne) {
  const Case &clock = case_of('C');
  auto z = body(false);
  common(z, 20040316, 1, 1, 1);
  // A valid clock follows the unknown type, so a single read has to pass over the first datagram
  // and still return a record.
  const Bytes file = join({frame('Z', kModel, z.data(), false), frame('C', kModel, clock.body(false), false)});
  qz::test::TempDir dir;
  qz::test::write_file(dir.path("z.all"), file);
  for (int verbose : {0, 1}) {
    SCOPED_TRACE(verbose);
    Reader r(dir.path("z.all"), QZF_EM300RAW, verbose);
    ASSERT_TRUE(r.ok());
    int error = 0;
    // The capture covers the one read, so messages printed while the file is opened do not enter
    // the comparison.
    testing::internal::CaptureStderr();
    const int status = r.next(&error);
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(status, QZ_SUCCESS);
    EXPECT_EQ(r.store()->kind, QZ_DATA_CLOCK);
    // The message shows the label in hexadecimal and decimal: STX 02 with 'Z' 5A is 025A or 602,
    // and the model 012C is 300. A search is used because other text may surround it.
    const bool printed = said.find("Bad datagram type: 025A 012C | 602 300\n") != std::string::npos;
    EXPECT_EQ(printed, verbose == 1) << said;
    int notices[QZ_NOTICE_COUNT] = {};
    qz_notice_get_list(0, r.d(), notices);
    // The problem is counted at either verbosity, and exactly once, although the reader passes
    // over the remaining bytes of that datagram too.
    EXPECT_EQ(notices[QZ_NOTICE_OF_PROBLEM(QZ_PROBLEM_BADDATAGRAM)], 1);
  }
}

// Datagrams whose counts do not fit: -9 for that record, and the datagram
// after it is still read.
TEST(Em300Datagrams, OversizedAndInconsistentCountsAreNonfatal) {
  auto att = body(false);
  common(att, 20040316, 10000, 16, 123).u16(300);
  // Time and roll both equal the sample's index, so a kept sample can be recognised by its value.
  for (int j = 0; j < 300; ++j) att.u16(static_cast<uint16_t>(j)).u16(0).i16(static_cast<int16_t>(j)).i16(0).i16(0).u16(0);
  att.u8(0);
  auto hed = body(false);
  common(hed, 20040316, 8000, 12, 123).u16(5).u16(100).u16(35999).u8(0);  // 5 announced, 1 there
  auto xtr = body(false);
  common(xtr, 20040316, 9600, 15, 123);  // length field 19: below the 22 of an empty one
  auto ssv = body(false);
  common(ssv, 20040316, 9000, 13, 123).u16(257);
  for (int j = 0; j < 257; ++j) ssv.u16(static_cast<uint16_t>(j)).u16(15000);
  ssv.u8(0);
  // One item of 3000 characters in an otherwise well-formed datagram, so what fails is the length
  // of the item and not the framing.
  const std::string item(3000, 'x');
  struct Oversize {
    const char *name;
    Bytes datagram;
    int kind;
  };
  const Oversize table[] = {
      {"attitude of 300 samples", frame('A', kModel, att.data(), false), QZ_DATA_ATTITUDE},
      {"heading shorter than its count", frame('H', kModel, hed.data(), false), QZ_DATA_HEADING},
      {"extra parameters below 22 bytes", frame('3', kModel, xtr.data(), false), QZ_DATA_PARAMETER},
      {"sound speed of 257 samples", frame('G', kModel, ssv.data(), false), QZ_DATA_SSV},
      {"installation item beyond the item buffer",
       frame('I', kModel, install_body(false, 20040315, "WLZ=1.00,ROP=" + item + ",,"), false), QZ_DATA_START},
  };
  const Case &clock = case_of('C');
  qz::test::TempDir dir;
  for (const Oversize &o : table) {
    SCOPED_TRACE(o.name);
    // The clock behind the bad datagram tests recovery: it can be read only if the reader finds
    // the next datagram's start again.
    qz::test::write_file(dir.path("o.all"), join({o.datagram, frame('C', kModel, clock.body(false), false)}));
    Reader r(dir.path("o.all"), QZF_EM300RAW);
    ASSERT_TRUE(r.ok());
    int error = 0;
    EXPECT_EQ(r.next(&error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    // The kind is set although the read failed, so a caller can tell which sort of record was
    // lost.
    EXPECT_EQ(r.store()->kind, o.kind);
    ASSERT_EQ(r.next(&error), QZ_SUCCESS);
    EXPECT_EQ(r.store()->kind, QZ_DATA_CLOCK);
    EXPECT_EQ(r.store()->clk_origin_msec, 86399999);
  }
  // The attitude keeps its first 256 samples.
  qz::test::write_file(dir.path("a.all"), frame('A', kModel, att.data(), false));
  Reader r(dir.path("a.all"), QZF_EM300RAW);
  ASSERT_TRUE(r.ok());
  int error = 0;
  // The status is not checked here because the loop above has already established the failure for
  // this same datagram. What matters now is what the store holds afterwards.
  r.next(&error);
  ASSERT_NE(r.store()->attitude, nullptr);
  // The count is cut to the samples kept, not left at the 300 announced, so a loop up to att_ndata
  // stays inside them. The last one, index 255, has time and roll 255.
  EXPECT_EQ(r.store()->attitude->att_ndata, 256);
  EXPECT_EQ(r.store()->attitude->att_time[255], 255);
  EXPECT_EQ(r.store()->attitude->att_roll[255], 255);
}

TEST(Em300Datagrams, TruncatedFilesEndWithEndOfFile) {
  qz::test::TempDir dir;
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    // Little-endian input is used throughout, so the cuts also fall into a length field whose low
    // byte comes first.
    const Bytes whole = frame(c.type, kModel, c.body(true), true);
    // Tries each length from 1 to 16 bytes, which covers the length field, the label and the start
    // of the body, and then every seventh: 23, 30 and so on. The full size is never reached, so
    // each file lacks at least its last byte.
    for (std::size_t cut = 1; cut < whole.size(); cut += (cut < 16 ? 1 : 7)) {
      SCOPED_TRACE(cut);
      qz::test::write_file(dir.path("t.all"), Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
      Reader r(dir.path("t.all"), QZF_EM300RAW);
      ASSERT_TRUE(r.ok());
      int error = 0;
      EXPECT_EQ(r.next(&error), QZ_FAILURE);
      // A cut anywhere counts as the end of the file and not as an unintelligible record.
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    }
  }
}

TEST(Em300Datagrams, InstallationTextThatCannotFitIsRefused) {
  void *p = nullptr;
  int error = 0;
  // The store is allocated without a descriptor, so it belongs to this test and not to a reader,
  // and is released by hand at the end.
  ASSERT_EQ(qzsys_simrad2_alloc(0, nullptr, &p, &error), QZ_SUCCESS);
  auto *s = static_cast<qzsys_simrad2 *>(p);
  s->kind = QZ_DATA_START;
  // Each of these prints as more than 300 characters.
  s->par_wlz = s->par_s1z = s->par_s1x = s->par_s2z = s->par_s2x = s->par_msz = s->par_gcg = 1e300;
  qz::test::TempDir dir;
  {
    Writer w(dir.path("w.all"), QZF_EM300RAW);
    ASSERT_TRUE(w.ok());
    // The writer has to report the failure itself rather than cut the text short.
    EXPECT_EQ(w.put(s, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  }
  // The file is read after the block has closed the writer, so buffered output would be on disk by
  // now. That it is empty shows the refusal comes before the first byte is written, with no
  // partial datagram left behind.
  EXPECT_TRUE(qz::test::read_file(dir.path("w.all")).empty());
  qzsys_simrad2_deall(0, nullptr, &p, &error);
}

}  // namespace

}  // namespace test_em300raw_datagrams
