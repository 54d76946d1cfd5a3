// Format 58 datagrams other than pings and navigation: PU status, runtime
// parameters, clock, tide, height, heading, sound speed, tilt, profiles,
// extra parameters and installation records, read into a store and written
// back.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "sonarcore/formats/simrad3/tests/em710_codec_harness.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_em710raw_records {

using qz::test::Bytes;
using qz::test::CodecHarness;
using qz::test::Datagram;
using qz::test::make_datagram;

namespace {

const char *const kSamples[] = {"all/em710_g.all", "all/em2040_0077_belgica.all", "all/em2045_a_y.all"};
const std::string kOwnTypes = "1RCThHGJUV3Ii";

// Every datagram of these types in the sample files is read and written back
// byte for byte, checksum included, through one store as a file copy would.
TEST(Em710RawRecords, SampleDatagramsComeBackByteForByte) {
  for (const char *name : kSamples) {
    const std::string path = qz::test::testdata(name);
    QZ_REQUIRE_FILE(path);
    CodecHarness h;
    int copied = 0;
    for (const Datagram &dg : qz::test::split_datagrams(qz::test::read_file(path))) {
      if (kOwnTypes.find(static_cast<char>(dg[5])) == std::string::npos) continue;
      SCOPED_TRACE(std::string(name) + " type " + static_cast<char>(dg[5]));
      ASSERT_EQ(h.read(dg), QZ_SUCCESS) << h.error;
      EXPECT_EQ(h.goodend, 1);
      EXPECT_EQ(h.write(), dg);
      ++copied;
    }
    EXPECT_GE(copied, 5) << name;
  }
}

// Every cut of every sample datagram of these types, each in a buffer of
// exactly its size, reads without touching a byte past the end: it is
// either read (the tail is optional) or refused as unintelligible.
TEST(Em710RawRecords, CutDatagramsStayInsideTheirBytes) {
  for (const char *name : kSamples) {
    const std::string path = qz::test::testdata(name);
    QZ_REQUIRE_FILE(path);
    CodecHarness h;
    for (const Datagram &dg : qz::test::split_datagrams(qz::test::read_file(path))) {
      if (kOwnTypes.find(static_cast<char>(dg[5])) == std::string::npos) continue;
      for (std::size_t n = 8; n < dg.size(); ++n) {
        auto cut = std::make_unique<unsigned char[]>(n);
        std::memcpy(cut.get(), dg.data(), n);
        const int status = h.read(cut.get(), n);
        if (status != QZ_SUCCESS) {
          ASSERT_EQ(h.error, QZ_ERROR_UNINTELLIGIBLE) << name << " " << dg[5] << " " << n;
        }
      }
    }
  }
}

// Series of n 4-byte entries (time, value), after a 14-byte header.
std::vector<unsigned char> series_body(int n, uint16_t first_value, bool spare) {
  Bytes b;
  b.i32(20240102).i32(3600000).u16(7).u16(221).u16(static_cast<uint16_t>(n));
  for (int i = 0; i < n; ++i) b.u16(static_cast<uint16_t>(10 * i)).u16(static_cast<uint16_t>(first_value + i));
  if (spare) b.u8(0);
  return b.data();
}

std::vector<unsigned char> profile_body(int n, bool wide) {
  Bytes b;
  b.i32(20240102).i32(3600000).u16(3).u16(221).i32(20240101).i32(100).u16(static_cast<uint16_t>(n)).u16(1);
  for (int i = 0; i < n; ++i) {
    if (wide)
      b.i32(100 * i).i32(15000 + i);
    else
      b.u16(static_cast<uint16_t>(i)).u16(static_cast<uint16_t>(15000 + i));
  }
  b.u8(0);
  return b.data();
}

// Counts beyond the store's room are read and dropped; the record is written
// back with what was kept.
TEST(Em710RawRecords, EntriesBeyondTheStoreAreDropped) {
  struct Case {
    const char *what;
    Datagram dg;
    int kept;
    std::size_t written_length;
  };
  const Case cases[] = {
      {"sound speed 300", make_datagram('G', 710, series_body(300, 15000, true)), 256, 1046},
      {"heading 300", make_datagram('H', 710, series_body(300, 100, true)), 256, 4 * 256 + 22},
      {"profile 32-bit 1500", make_datagram('U', 710, profile_body(1500, true)), 1024, 8224},
      {"profile 16-bit 1024", make_datagram('V', 710, profile_body(1024, false)), 1024, 4128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CodecHarness h;
    ASSERT_EQ(h.read(c.dg), QZ_SUCCESS) << h.error;
    EXPECT_EQ(h.goodend, 1);
    const qzsys_simrad3 *s = h.store();
    const int kept = s->kind == QZ_DATA_SSV       ? s->ssv->ssv_ndata
                     : s->kind == QZ_DATA_HEADING ? s->heading->hed_ndata
                                                  : s->svp_num;
    EXPECT_EQ(kept, c.kept);
    const Datagram out = h.write();
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(qz::get_le<uint32_t>(out.data()), c.written_length);
    EXPECT_EQ(out.size(), c.written_length + 4);
  }
}

// A count that the datagram's own length cannot hold makes the datagram
// unintelligible instead of reading past it.
TEST(Em710RawRecords, CountsAreCheckedAgainstTheDatagramLength) {
  auto cut = [](Datagram dg, std::size_t body_keep) {
    // Keeps 8 + body_keep bytes and fixes the length field; no tail.
    dg.resize(8 + body_keep);
    qz::put_le<uint32_t>(dg.data(), static_cast<uint32_t>(dg.size() - 4));
    return dg;
  };
  struct Case {
    const char *what;
    Datagram dg;
  };
  const Case cases[] = {
      {"sound speed", cut(make_datagram('G', 710, series_body(10, 15000, true)), 14 + 8)},
      {"tilt", cut(make_datagram('J', 710, series_body(10, 1, true)), 14 + 4)},
      {"heading", cut(make_datagram('H', 710, series_body(5, 100, true)), 14 + 4)},
      {"profile 32-bit", cut(make_datagram('U', 710, profile_body(3, true)), 24 + 8)},
      {"profile 16-bit", cut(make_datagram('V', 710, profile_body(3, false)), 24 + 4)},
      {"extra parameters", cut(make_datagram('3', 710, std::vector<unsigned char>(30, 1)), 10)},
      {"status", cut(make_datagram('1', 710, std::vector<unsigned char>(81, 0)), 60)},
      {"runtime", cut(make_datagram('R', 710, std::vector<unsigned char>(45, 0)), 40)},
      {"clock", cut(make_datagram('C', 710, std::vector<unsigned char>(21, 0)), 12)},
      {"installation", cut(make_datagram('I', 710, std::vector<unsigned char>(20, 0)), 10)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CodecHarness h;
    EXPECT_EQ(h.read(c.dg), QZ_FAILURE);
    EXPECT_EQ(h.error, QZ_ERROR_UNINTELLIGIBLE);
  }
}

TEST(Em710RawRecords, FieldSignednessAndRecordTime) {
  CodecHarness h;
  // Status: position..heading status are signed bytes, PPS and PU unsigned.
  Bytes st;
  st.i32(20240102).i32(1000).u16(1).u16(221).u16(5).u16(9).i32(0).i32(0).i32(0).i32(0).i32(0).i32(0);
  st.u8(0xFF).u8(0xFF).u8(0xFE).u8(0x01).u8(0x80).u8(0xFF);
  st.zeros(81 - st.size());
  const Datagram status = make_datagram('1', 710, st.data());
  ASSERT_EQ(h.read(status), QZ_SUCCESS);
  const qzsys_simrad3 *s = h.store();
  EXPECT_EQ(s->kind, QZ_DATA_STATUS);
  EXPECT_EQ(s->sts_pps_status, 255);
  EXPECT_EQ(s->sts_position_status, -1);
  EXPECT_EQ(s->sts_attitude_status, -2);
  EXPECT_EQ(s->sts_heading_status, -128);
  EXPECT_EQ(s->sts_pu_status, 255);
  EXPECT_EQ(h.write(), status);

  // Runtime with date 0 keeps the status record's time; the transmit power
  // byte is unsigned.
  Bytes run;
  run.i32(0).i32(55).u16(2).u16(221).i32(0).u8(1).u8(2).u16(3).u16(4).u16(5).u16(6).u16(7).u8(0xF6);
  run.zeros(45 - run.size());
  const Datagram runtime = make_datagram('R', 710, run.data());
  ASSERT_EQ(h.read(runtime), QZ_SUCCESS);
  EXPECT_EQ(s->kind, QZ_DATA_RUN_PARAMETER);
  EXPECT_EQ(s->run_tran_pow, 246);
  EXPECT_EQ(s->date, 20240102);
  EXPECT_EQ(s->msec, 1000);
  EXPECT_EQ(h.write(), runtime);

  // Tide: signed 16-bit tide; the spare byte goes out as 0 whatever it was.
  Bytes td;
  td.i32(20240103).i32(2000).u16(3).u16(221).i32(20240103).i32(1999).i16(-123).u8(0x55);
  ASSERT_EQ(h.read(make_datagram('T', 710, td.data())), QZ_SUCCESS);
  EXPECT_EQ(s->kind, QZ_DATA_TIDE);
  EXPECT_EQ(s->tid_tide, -123);
  EXPECT_EQ(s->date, 20240103);
  td.patch<uint8_t>(td.size() - 1, 0);
  EXPECT_EQ(h.write(), make_datagram('T', 710, td.data()));

  // Height: signed 32-bit, cm; big-endian files read the same values.
  Bytes hb(QZ_BIG_ENDIAN);
  hb.i32(20240104).i32(3000).u16(4).u16(221).i32(-2550).u8(1);
  ASSERT_EQ(h.read(make_datagram('h', 710, hb.data(), 0), 0), QZ_SUCCESS);
  EXPECT_EQ(s->kind, QZ_DATA_HEIGHT);
  EXPECT_EQ(s->hgt_height, -2550);
  EXPECT_EQ(s->hgt_type, 1);
  EXPECT_EQ(s->msec, 3000);

  // Tilt: a negative tilt keeps its 16 bits through reading and writing.
  const Datagram tilt = make_datagram('J', 710, series_body(1, static_cast<uint16_t>(-250), true));
  ASSERT_EQ(h.read(tilt), QZ_SUCCESS);
  EXPECT_EQ(s->tilt->tlt_tilt[0], 65286);
  EXPECT_EQ(h.write(), tilt);
}

std::vector<unsigned char> extra_body(uint16_t id, const std::vector<unsigned char> &content) {
  Bytes b;
  b.i32(20240105).i32(4000).u16(5).u16(221).u16(id).raw(content).u8(0);
  return b.data();
}

TEST(Em710RawRecords, ExtraParameters) {
  CodecHarness h;
  // Quality factors with counts 2, 1 and 0: three value/limit pairs.
  Bytes q;
  q.i32(1).i16(10).i16(20).i16(30).i32(2).i32(1).i32(0);
  q.i32(101).i32(201).i32(102).i32(202).i32(111).i32(211);
  q.zeros(100 - q.size());
  const Datagram quality = make_datagram('3', 710, extra_body(2, q.data()));
  ASSERT_EQ(quality.size(), 126u);
  ASSERT_EQ(h.read(quality), QZ_SUCCESS);
  const qzsys_simrad3_extraparameters *x = h.store()->extraparameters;
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->xtr_data_size, 100);
  EXPECT_EQ(x->xtr_nalloc, 100);
  EXPECT_EQ(x->xtr_pqf_activepositioning, 1);
  EXPECT_EQ(x->xtr_pqf_qfsetting[2], 30);
  EXPECT_EQ(x->xtr_pqf_nqf[0], 2);
  EXPECT_EQ(x->xtr_pqf_qfvalues[0][1], 102);
  EXPECT_EQ(x->xtr_pqf_qflimits[0][1], 202);
  EXPECT_EQ(x->xtr_pqf_qfvalues[1][0], 111);
  EXPECT_EQ(x->xtr_pqf_qfvalues[2][0], 0);
  EXPECT_EQ(h.write(), quality);

  // A smaller datagram reuses the buffer; content of another id is only kept.
  const Datagram other = make_datagram('3', 710, extra_body(6, std::vector<unsigned char>(50, 'a')));
  ASSERT_EQ(h.read(other), QZ_SUCCESS);
  EXPECT_EQ(x->xtr_nalloc, 100);
  EXPECT_EQ(x->xtr_data_size, 50);
  const Datagram written = h.write();
  EXPECT_EQ(qz::get_le<uint32_t>(written.data()), 72u);
  EXPECT_EQ(written, other);

  // Counts the sub-record or the content cannot hold decode to nothing, and
  // the content still goes back as it was.
  struct Case {
    const char *what;
    int n1, n2, n3;
    std::size_t content;
  };
  const Case bad[] = {{"count above 4", 5, 0, 0, 80}, {"negative count", -1, 0, 0, 80}, {"content short", 2, 2, 0, 40}};
  for (const Case &c : bad) {
    SCOPED_TRACE(c.what);
    Bytes b;
    b.i32(1).i16(1).i16(1).i16(1).i32(c.n1).i32(c.n2).i32(c.n3);
    b.zeros(c.content - b.size());
    const Datagram dg = make_datagram('3', 710, extra_body(2, b.data()));
    ASSERT_EQ(h.read(dg), QZ_SUCCESS);
    EXPECT_EQ(x->xtr_pqf_nqf[0], 0);
    EXPECT_EQ(x->xtr_pqf_activepositioning, 0);
    EXPECT_EQ(h.write(), dg);
  }
}

}  // namespace

}  // namespace test_em710raw_records
