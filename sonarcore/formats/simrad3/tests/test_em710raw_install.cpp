// Format 58 installation datagrams and comments, and file copies of the
// non-ping records through the read and write slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "em710_support.hpp"
#include "sonarcore/formats/simrad3/tests/em710_codec_harness.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_em710raw_install {

using qz::test::Bytes;
using qz::test::CodecHarness;
using qz::test::Datagram;
using qz::test::first_of;
using qz::test::make_datagram;
using qz::test::text_of;
using qz::test::value_of;

namespace {

const char *const kSamples[] = {"all/em710_g.all", "all/em2040_0077_belgica.all", "all/em2045_a_y.all"};

Datagram install_datagram(unsigned char type, int date, const std::string &text) {
  Bytes b;
  b.i32(date).i32(1234).u16(5).u16(221).u16(0).raw(text.data(), text.size());
  if (text.size() % 2 == 1) b.u8(0);
  return make_datagram(type, 710, b.data());
}

// The installation text of every sample parses into the values the text
// itself gives; the model and serial numbers come from the binary header.
TEST(Em710RawInstall, SampleTextsParseIntoTheirValues) {
  struct DoubleKey {
    const char *key;
    double qzsys_simrad3::*field;
  };
  const DoubleKey doubles[] = {
      {"S1X=", &qzsys_simrad3::par_s1x}, {"S1Y=", &qzsys_simrad3::par_s1y}, {"S1Z=", &qzsys_simrad3::par_s1z},
      {"S1H=", &qzsys_simrad3::par_s1h}, {"S1R=", &qzsys_simrad3::par_s1r}, {"S1P=", &qzsys_simrad3::par_s1p},
      {"S2X=", &qzsys_simrad3::par_s2x}, {"S2Y=", &qzsys_simrad3::par_s2y}, {"S2Z=", &qzsys_simrad3::par_s2z},
      {"S2H=", &qzsys_simrad3::par_s2h}, {"S3R=", &qzsys_simrad3::par_s3r}, {"WLZ=", &qzsys_simrad3::par_wlz},
      {"P1X=", &qzsys_simrad3::par_p1x}, {"P1Z=", &qzsys_simrad3::par_p1z}, {"P3Z=", &qzsys_simrad3::par_p3z},
      {"MSR=", &qzsys_simrad3::par_msr}, {"MSG=", &qzsys_simrad3::par_msg}, {"NSX=", &qzsys_simrad3::par_nsx},
      {"GCG=", &qzsys_simrad3::par_gcg}, {"DSF=", &qzsys_simrad3::par_dsf},
  };
  struct IntKey {
    const char *key;
    int qzsys_simrad3::*field;
  };
  const IntKey ints[] = {{"STC=", &qzsys_simrad3::par_stc}, {"SMH=", &qzsys_simrad3::par_smh},
                         {"APS=", &qzsys_simrad3::par_aps}, {"AHS=", &qzsys_simrad3::par_ahs},
                         {"P1Q=", &qzsys_simrad3::par_p1q}, {"P3M=", &qzsys_simrad3::par_p3m},
                         {"VSU=", &qzsys_simrad3::par_vsu}, {"R2S=", &qzsys_simrad3::par_r2s}};
  for (const char *name : kSamples) {
    SCOPED_TRACE(name);
    const std::string path = qz::test::testdata(name);
    QZ_REQUIRE_FILE(path);
    const Datagram dg = first_of(path, 'I');
    ASSERT_FALSE(dg.empty());
    const std::string text = text_of(dg);
    CodecHarness h;
    ASSERT_EQ(h.read(dg), QZ_SUCCESS);
    const qzsys_simrad3 &s = *h.store();
    EXPECT_EQ(s.kind, QZ_DATA_START);
    EXPECT_EQ(s.sonar, qz::get_le<uint16_t>(dg.data() + 6));
    EXPECT_EQ(s.par_serial_1, qz::get_le<uint16_t>(dg.data() + 18));
    EXPECT_EQ(s.par_serial_2, qz::get_le<uint16_t>(dg.data() + 20));
    int found = 0;
    std::string v;
    for (const DoubleKey &k : doubles)
      if (value_of(text, k.key, &v)) {
        EXPECT_DOUBLE_EQ(s.*k.field, std::strtod(v.c_str(), nullptr)) << k.key;
        ++found;
      }
    for (const IntKey &k : ints)
      if (value_of(text, k.key, &v)) {
        EXPECT_EQ(s.*k.field, std::atoi(v.c_str())) << k.key;
        ++found;
      }
    EXPECT_GE(found, 15);
    ASSERT_TRUE(value_of(text, "SID=", &v));
    EXPECT_EQ(std::string(s.par_sid), v);
    ASSERT_TRUE(value_of(text, "PSV=", &v));
    EXPECT_EQ(std::string(s.par_psv), v.substr(0, 15));
    ASSERT_TRUE(value_of(text, "DSH=", &v));
    EXPECT_EQ(std::string(s.par_dsh, 2), v.substr(0, 2));
  }
}

TEST(Em710RawInstall, CommentsKeepTheirCommasAndTheCallersStore) {
  // From a store that never read anything: an "I" datagram of model 710 and date 0.
  CodecHarness h;
  qzsys_simrad3 *s = h.store();
  s->kind = QZ_DATA_COMMENT;
  const char comment[] = "line 12, heading 090,speed 8 kn";
  std::strcpy(s->par_com, comment);
  const Datagram out = h.write();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[5], 'I');
  EXPECT_EQ(qz::get_le<uint16_t>(out.data() + 6), 710);
  EXPECT_EQ(qz::get_le<int32_t>(out.data() + 8), 0);
  EXPECT_EQ(qz::get_le<uint32_t>(out.data()) % 2, 0u);
  EXPECT_NE(text_of(out).find("COM=line 12^ heading 090^speed 8 kn,"), std::string::npos);
  EXPECT_STREQ(s->par_com, comment);  // the store is not rewritten
  EXPECT_EQ(s->type, 0);
  EXPECT_EQ(s->sonar, 0);

  CodecHarness back;
  ASSERT_EQ(back.read(out), QZ_SUCCESS);
  EXPECT_EQ(back.store()->kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(back.store()->par_com, comment);
  EXPECT_EQ(back.write(), out);  // read back and unchanged: the same bytes again
}

// A comment written through the library comes back as the same comment.
TEST(Em710RawInstall, CommentThroughTheLibrary) {
  qz::test::TempDir dir;
  const std::string path = dir.path("comments.all");
  const char *const comments[] = {"first, with commas, and ^ caret", "second"};
  {
    em710test::Writer w(path);
    ASSERT_TRUE(w.ok());
    int error = 0;
    for (const char *c : comments) ASSERT_EQ(qz_put_comment(0, w.d(), c, &error), QZ_SUCCESS) << error;
    ASSERT_EQ(w.close(), QZ_SUCCESS);
  }
  em710test::Reader r(path);
  ASSERT_TRUE(r.ok());
  int error = 0;
  for (const char *c : comments) {
    ASSERT_EQ(r.next(&error), QZ_SUCCESS) << error;
    EXPECT_EQ(r.store()->kind, QZ_DATA_COMMENT);
    // A caret in a comment cannot be told from an encoded comma.
    std::string expected = c;
    for (char &ch : expected)
      if (ch == '^') ch = ',';
    EXPECT_EQ(std::string(r.store()->par_com), expected);
  }
  EXPECT_EQ(r.next(&error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// A comment put into a store that last held an installation record or a
// ping still goes out as a comment.
TEST(Em710RawInstall, CommentAfterOtherRecordsReadsBackAsComment) {
  const std::string path = qz::test::testdata(kSamples[0]);
  QZ_REQUIRE_FILE(path);
  for (unsigned char last : {'I', 'R'}) {
    SCOPED_TRACE(static_cast<char>(last));
    CodecHarness h;
    ASSERT_EQ(h.read(first_of(path, 'I')), QZ_SUCCESS);
    if (last != 'I') {
      ASSERT_EQ(h.read(first_of(path, last)), QZ_SUCCESS);
    }
    h.store()->kind = QZ_DATA_COMMENT;
    std::strcpy(h.store()->par_com, "a,b");
    const Datagram out = h.write();
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[5], 'I');
    CodecHarness back;
    ASSERT_EQ(back.read(out), QZ_SUCCESS);
    EXPECT_EQ(back.store()->kind, QZ_DATA_COMMENT);
    EXPECT_STREQ(back.store()->par_com, "a,b");
    EXPECT_DOUBLE_EQ(back.store()->par_s1x, h.store()->par_s1x);
  }
}

// A changed parameter is written from the store; the rest reads back equal.
TEST(Em710RawInstall, ChangedParametersAreRebuilt) {
  const std::string path = qz::test::testdata(kSamples[1]);
  QZ_REQUIRE_FILE(path);
  CodecHarness h;
  const Datagram original = first_of(path, 'I');
  ASSERT_EQ(h.read(original), QZ_SUCCESS);
  h.store()->par_s1x = 1.25;
  const Datagram out = h.write();
  ASSERT_FALSE(out.empty());
  EXPECT_NE(out, original);
  EXPECT_NE(text_of(out).find("S1X=1.250,"), std::string::npos);
  CodecHarness back;
  ASSERT_EQ(back.read(out), QZ_SUCCESS);
  const qzsys_simrad3 &a = *h.store(), &b = *back.store();
  EXPECT_EQ(b.kind, QZ_DATA_START);
  EXPECT_DOUBLE_EQ(b.par_s1x, 1.25);
  EXPECT_EQ(b.par_stc, a.par_stc);
  EXPECT_DOUBLE_EQ(b.par_s3r, a.par_s3r);
  EXPECT_DOUBLE_EQ(b.par_p3z, a.par_p3z);
  EXPECT_EQ(b.par_serial_2, a.par_serial_2);
  EXPECT_STREQ(b.par_rfn, a.par_rfn);
}

// Which transducer groups the writer sends follows the configuration.
TEST(Em710RawInstall, TransducerGroupsFollowTheConfiguration) {
  struct Case {
    int stc;
    bool s0, s2, s3;
  };
  const Case cases[] = {{0, false, true, false},
                        {1, false, false, false},
                        {2, false, true, false},
                        {3, false, true, true},
                        {4, true, true, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stc);
    CodecHarness h;
    h.store()->kind = QZ_DATA_START;
    h.store()->par_date = 20240101;
    h.store()->par_stc = c.stc;
    const std::string text = text_of(h.write());
    EXPECT_EQ(text.find("S0Z=") != std::string::npos, c.s0);
    EXPECT_EQ(text.find("S2Z=") != std::string::npos, c.s2);
    EXPECT_EQ(text.find("S2S=") != std::string::npos, c.s2);
    EXPECT_EQ(text.find("S3P=") != std::string::npos, c.s3);
    EXPECT_NE(text.find("S1S="), std::string::npos);
  }
}

TEST(Em710RawInstall, ItemRules) {
  CodecHarness h;
  // Short items are dropped, an item after a line break matches no key, and
  // the stop datagram gives a stop record.
  ASSERT_EQ(h.read(install_datagram('i', 20240101, "SMH=,STC=2,\r\nAPS=1,SID=LONG SURVEY NAME,WLZ=-1.5,")), QZ_SUCCESS);
  const qzsys_simrad3 &s = *h.store();
  EXPECT_EQ(s.kind, QZ_DATA_STOP);
  EXPECT_EQ(h.goodend, 1);
  EXPECT_EQ(s.par_smh, 0);
  EXPECT_EQ(s.par_stc, 2);
  EXPECT_EQ(s.par_aps, 0);
  EXPECT_DOUBLE_EQ(s.par_wlz, -1.5);
  // A shorter value replaces a longer one without a trace.
  ASSERT_EQ(h.read(install_datagram('I', 20240101, "SID=AB,")), QZ_SUCCESS);
  EXPECT_EQ(s.kind, QZ_DATA_START);
  EXPECT_STREQ(s.par_sid, "AB");
  for (std::size_t i = 2; i < sizeof(s.par_sid); ++i) ASSERT_EQ(s.par_sid[i], 0) << i;
  // The key is the item up to its first "=": a value may hold more of them,
  // and an item of an unknown key changes nothing.
  ASSERT_EQ(h.read(install_datagram('I', 20240101, "SID=A=B,SIDX=Q,XSID=R,STC=3,")), QZ_SUCCESS);
  EXPECT_STREQ(s.par_sid, "A=B");
  EXPECT_EQ(s.par_stc, 3);
  // A start datagram of date 0 is a comment; without "COM=" its text is empty.
  std::strcpy(h.store()->par_com, "old");
  ASSERT_EQ(h.read(install_datagram('I', 0, "COM=new^one,")), QZ_SUCCESS);
  EXPECT_EQ(s.kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(s.par_com, "new,one");
  ASSERT_EQ(h.read(install_datagram('I', 0, "SID=X1,")), QZ_SUCCESS);
  EXPECT_STREQ(s.par_com, "");
}

// Copying each sample record by record through the read and write slots
// gives back every datagram of the non-ping record types, in order and byte
// for byte; only the types without a reader ("0") are left out.
TEST(Em710RawInstall, FileCopyKeepsEveryRecordDatagram) {
  for (const char *name : kSamples) {
    SCOPED_TRACE(name);
    const std::string path = qz::test::testdata(name);
    QZ_REQUIRE_FILE(path);
    qz::test::TempDir dir;
    const std::string copy = dir.path("copy.all");
    {
      em710test::Reader r(path);
      em710test::Writer w(copy);
      ASSERT_TRUE(r.ok() && w.ok());
      const qz::test::CopyResult result = qz::test::copy_records(r.d(), w.d());
      EXPECT_EQ(result.fatal_error, QZ_ERROR_READ_EOF);
      EXPECT_EQ(result.write_error, 0);
      ASSERT_EQ(w.close(), QZ_SUCCESS);
    }
    const auto in = qz::test::split_datagrams(qz::test::read_file(path));
    const auto out = qz::test::split_datagrams(qz::test::read_file(copy));
    for (unsigned char type : std::string("1RCThHGJUVIi3")) {
      SCOPED_TRACE(std::string(1, static_cast<char>(type)));
      std::vector<Datagram> expected, got;
      for (const Datagram &g : in)
        if (g[5] == type) expected.push_back(g);
      for (const Datagram &g : out)
        if (g[5] == type) got.push_back(g);
      EXPECT_EQ(got, expected);
    }
    for (const Datagram &g : out) EXPECT_NE(g[5], '0');
  }
}

}  // namespace

}  // namespace test_em710raw_install
