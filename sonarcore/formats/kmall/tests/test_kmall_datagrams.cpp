// Format 261: sensor, configuration, sound-speed, calibration and extension
// datagrams read from the sample and from built fixtures, written back, and
// rejected when a count does not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kmall_support.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_kmall_datagrams {

namespace {

using kmalltest::Bytes;
using kmalltest::get;
using kmalltest::Store;

// A missing sample is recorded as a failure without returning, so the walk still runs on whatever
// read_file gives. The tests therefore assert a count on the result before they index into it.
std::vector<kmalltest::Datagram> eg_datagrams() {
  const std::string path = kmalltest::sample("em2040_eg.kmall");
  if (!std::filesystem::exists(path)) ADD_FAILURE() << "missing sample file " << path;
  return kmalltest::walk(qz::test::read_file(path));
}

// Each datagram that is not a ping goes through the reader and writer of its type, and the bytes
// that come out are compared with the bytes that went in. Pings are left to the driver tests. #SVP
// is the one type whose copy is expected to be shorter.
TEST(KmallDatagramsEg, NonPingDatagramsWriteBackAsRead) {
  const auto all = eg_datagrams();
  ASSERT_EQ(all.size(), 36u);
  int checked = 0;
  for (const auto &g : all) {
    if (g.type == "#MRZ") continue;
    SCOPED_TRACE(g.type + " at " + std::to_string(g.offset));
    const kmalltest::Codec *c = kmalltest::codec(g.type);
    ASSERT_NE(c, nullptr);
    // A new store for each datagram keeps the write from drawing on fields that an earlier
    // datagram left behind.
    Store st;
    int error = 0;
    ASSERT_EQ(kmalltest::read_with(*c, st.s, g.bytes, &error), QZ_SUCCESS);
    EXPECT_EQ(st.s->kind, c->kind);
    const Bytes out = kmalltest::write_with(*c, st.s, &error);
    if (g.type == "#SVP") {
      // The 20 bytes after the last point that the layout does not name are dropped.
      ASSERT_EQ(g.bytes.size(), 592u);
      // Dropping 24 bytes removes the 20 unnamed ones and the trailing length, which the next line
      // puts back: 592 - 24 = 568, then + 4 = 572. That is 48 bytes before the points, 26 points
      // of 20 bytes and the closing length.
      Bytes want(g.bytes.begin(), g.bytes.end() - 24);
      want.insert(want.end(), g.bytes.end() - 4, g.bytes.end());
      // The length stands at both ends of a datagram. Both copies still say 592 here, so both are
      // patched, the second at 572 - 4 = 568.
      qz::put_le<uint32_t>(want.data(), 572);
      qz::put_le<uint32_t>(want.data() + 568, 572);
      EXPECT_EQ(out, want);
    } else {
      EXPECT_EQ(out, g.bytes);
    }
    checked++;
  }
  EXPECT_EQ(checked, 11);
}

// Decoded fields are compared with values picked out of the raw bytes at fixed offsets, so a
// reader and writer that share the same wrong offset, and would still round-trip, are caught here.
TEST(KmallDatagramsEg, ValuesEqualTheBytes) {
  const auto all = eg_datagrams();
  Store st;
  int error = 0;
  // #SKM: 102 samples of 132 bytes from offset 32.
  const auto skm = kmalltest::of_type(all, "#SKM");
  ASSERT_EQ(skm.size(), 1u);
  ASSERT_EQ(kmalltest::read_with(*kmalltest::codec("#SKM"), st.s, skm[0].bytes, &error), QZ_SUCCESS);
  ASSERT_EQ(st.s->skm.infoPart.numSamplesArray, 102);
  EXPECT_EQ(st.s->skm.infoPart.sensorDataContents, 0xe);
  for (int k = 0; k < 102; k++) {
    // Sample 101, the last, starts at 32 + 132 * 101 = 13364, and its heave is read at 13416. The
    // asserts stop at the first bad sample instead of reporting a wrong stride a hundred times.
    const std::size_t at = 32 + 132 * k;
    const auto &s = st.s->skm.sample[k].KMdefault;
    ASSERT_EQ(s.time_sec, get<uint32_t>(skm[0].bytes, at + 8)) << k;
    ASSERT_EQ(s.time_nanosec, get<uint32_t>(skm[0].bytes, at + 12)) << k;
    ASSERT_EQ(s.roll_deg, get<float>(skm[0].bytes, at + 40)) << k;
    ASSERT_EQ(s.pitch_deg, get<float>(skm[0].bytes, at + 44)) << k;
    ASSERT_EQ(s.heading_deg, get<float>(skm[0].bytes, at + 48)) << k;
    ASSERT_EQ(s.heave_m, get<float>(skm[0].bytes, at + 52)) << k;
  }
  // #SPO and #CPO: sensor time and position.
  for (const char *type : {"#SPO", "#CPO"}) {
    for (const auto &g : kmalltest::of_type(all, type)) {
      SCOPED_TRACE(type);
      ASSERT_EQ(kmalltest::read_with(*kmalltest::codec(type), st.s, g.bytes, &error), QZ_SUCCESS);
      // Both members bind to the one record type, so a single block of checks serves the two
      // datagrams, which share their offsets.
      const qzsys_kmbes_spo &r = std::string(type) == "#SPO" ? st.s->spo : st.s->cpo;
      EXPECT_EQ(r.timeFromSensor_sec, get<uint32_t>(g.bytes, 28));
      EXPECT_EQ(r.timeFromSensor_nanosec, get<uint32_t>(g.bytes, 32));
      EXPECT_EQ(r.correctedLat_deg, get<double>(g.bytes, 40));
      EXPECT_EQ(r.correctedLong_deg, get<double>(g.bytes, 48));
      // The sensor text begins after the 20-byte header, 8 common bytes and 40 fixed bytes, hence
      // 68. It is compared by length, so no terminator is needed.
      EXPECT_EQ(std::memcmp(r.posDataFromSensor, g.bytes.data() + 68, 74), 0);
    }
  }
  // #SVP: 26 depth and speed pairs.
  const auto svp = kmalltest::of_type(all, "#SVP");
  ASSERT_EQ(kmalltest::read_with(*kmalltest::codec("#SVP"), st.s, svp[0].bytes, &error), QZ_SUCCESS);
  ASSERT_EQ(st.s->svp.numSamples, 26);
  for (int i = 0; i < 26; i++) {
    EXPECT_EQ(st.s->svp.sensorData[i].depth_m, get<float>(svp[0].bytes, 48 + 20 * i)) << i;
    EXPECT_EQ(st.s->svp.sensorData[i].soundVelocity_mPerSec, get<float>(svp[0].bytes, 52 + 20 * i)) << i;
  }
  EXPECT_EQ(st.s->svp.sensorData[0].depth_m, 0.0f);
  // 1501.9 has no exact float form, so it needs a tolerance, while the depths 0 and 12000 are
  // exact and are compared for equality.
  EXPECT_NEAR(st.s->svp.sensorData[0].soundVelocity_mPerSec, 1501.9, 1e-3);
  EXPECT_EQ(st.s->svp.sensorData[25].depth_m, 12000.0f);
  EXPECT_NEAR(st.s->svp.sensorData[25].soundVelocity_mPerSec, 1675.8, 1e-3);
  // #IIP: 1034 text bytes.
  const auto iip = kmalltest::of_type(all, "#IIP");
  ASSERT_EQ(kmalltest::read_with(*kmalltest::codec("#IIP"), st.s, iip[0].bytes, &error), QZ_SUCCESS);
  // The text follows the 20-byte header and 6 bytes of leading fields, which gives offset 26.
  EXPECT_EQ(std::memcmp(st.s->iip.install_txt, iip[0].bytes.data() + 26, 1034), 0);
}

// Fixtures of the datagrams the sample lacks, built from the layouts.
Bytes sensor_common() {
  // Eight bytes in all, and the first value states that size, as the leading fields of the other
  // fixtures do.
  return qz::test::Bytes().u16(8).u16(1).u16(0).u16(0).data();
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The body is what lies between the header and the closing length; make_dgm adds those 24 bytes.
// The check sees the store after reading and before it is written back.
struct Fixture {
  const char *type;
  Bytes body;
  std::function<void(const qzsys_kmbes &)> check;
};

// Each fixture is read into a new store, its fields are checked, and the store is written back.
// The final comparison covers the whole datagram, so header, padding and closing length have to
// match as well as the fields checked by name.
TEST(KmallDatagramsBuilt, FixturesReadTheirFieldsAndWriteBackUnchanged) {
  const std::vector<Fixture> cases = {
      {"#SDE",
       join({sensor_common(), qz::test::Bytes().f32(12.5f).f32(0.5f).f32(1.25f).f64(59.1).f64(10.7).data(),
             Bytes{'$', 'D', 'P', 'T', ',', '1'}}),
       [](const qzsys_kmbes &s) {
         EXPECT_EQ(s.sde.depthUsed_m, 12.5f);
         EXPECT_EQ(s.sde.latitude_deg, 59.1);
         EXPECT_EQ(s.sde.longitude_deg, 10.7);
         // The length is passed because the fixture text has no terminating zero; building the
         // string from the pointer alone could run on past the six characters.
         EXPECT_EQ(std::string(s.sde.dataFromSensor, 6), "$DPT,1");
       }},
      {"#SHI", join({sensor_common(), qz::test::Bytes().u16(3).f32(-2.25f).data(), Bytes{'h', 'i'}}),
       [](const qzsys_kmbes &s) {
         EXPECT_EQ(s.shi.sensorType, 3);
         EXPECT_EQ(s.shi.heigthUsed_m, -2.25f);
       }},
      {"#SHA",
       join({sensor_common(), qz::test::Bytes().u16(8).u16(3).u16(12).u16(4).data(),
             qz::test::Bytes().u32(0).f32(359.5f).text("abcd", 4).u32(500000000).f32(0.5f).text("efgh", 4).data(),
             qz::test::Bytes().u32(900000000).f32(1.5f).text("ijkl", 4).data()}),
       [](const qzsys_kmbes &s) {
         // The fixture declares 3 samples of 12 bytes, of which 4 are sensor text: 4 for time, 4
         // for heading and 4 for text. Looking at samples 1 and 2 proves the stride, which sample
         // 0 alone would not.
         EXPECT_EQ(s.sha.dataInfo.numSamplesArray, 3);
         EXPECT_EQ(s.sha.sensorData[1].timeSinceRecStart_nanosec, 500000000u);
         EXPECT_EQ(s.sha.sensorData[2].headingCorrected_deg, 1.5f);
         EXPECT_EQ(std::string(s.sha.sensorData[2].dataFromSensor, 4), "ijkl");
       }},
      {"#SHA",
       join({sensor_common(), qz::test::Bytes().u16(8).u16(2).u16(8).u16(0).data(),
             qz::test::Bytes().u32(1).f32(10.0f).u32(2).f32(20.0f).data()}),
       [](const qzsys_kmbes &s) { EXPECT_EQ(s.sha.sensorData[1].headingCorrected_deg, 20.0f); }},
      {"#CHE", qz::test::Bytes().u16(12).u16(77).u8(1).u8(0).u8(1).u8(0).u8(0).u8(0).u8(1).u8(0).f32(-0.125f).data(),
       [](const qzsys_kmbes &s) {
         EXPECT_EQ(s.che.cmnPart.pingCnt, 77);
         EXPECT_EQ(s.che.heave_m, -0.125f);
       }},
      {"#IBE", qz::test::Bytes().u16(6).u8(1).u8(2).u8(14).i8(-1).text("TX unit 3 failed\n", 17).data(),
       [](const qzsys_kmbes &s) {
         EXPECT_EQ(s.ibe.BISTNumber, 14);
         // The status is a signed byte. Read as unsigned it would come out as 255 and fail here.
         EXPECT_EQ(s.ibe.BISTStatus, -1);
         // With 17 characters the datagram has an odd size, 20 + 6 + 17 + 4 = 47 bytes, so the
         // later comparison also shows that this text is written without padding.
         EXPECT_EQ(std::string(s.ibe.BISTText, 17), "TX unit 3 failed\n");
       }},
      {"#IBR", qz::test::Bytes().u16(6).u8(0).u8(0).u8(2).i8(0).text("OK", 2).data(),
       [](const qzsys_kmbes &s) { EXPECT_EQ(std::string(s.ibr.BISTText, 2), "OK"); }},
      {"#IBS", qz::test::Bytes().u16(6).u8(0).u8(0).u8(3).i8(1).text("short reply text", 16).data(),
       [](const qzsys_kmbes &s) { EXPECT_EQ(std::string(s.ibs.BISTText, 16), "short reply text"); }},
      {"#FCF",
       join({qz::test::Bytes().u16(1).u16(1).u16(72).i8(1).u8(0).u32(5).text("bscorr.txt", 64).data(),
             Bytes{'1', ',', '2', ',', '3'}}),
       [](const qzsys_kmbes &s) {
         EXPECT_EQ(s.fcf.numBytesFile, 5u);
         // The name is taken up to its first zero within a 64-byte field, whereas the file
         // contents have no terminator and are compared over the 5 bytes that numBytesFile counts.
         EXPECT_EQ(std::string(s.fcf.fileName), "bscorr.txt");
         EXPECT_EQ(std::memcmp(s.fcf.bsCalibrationFile, "1,2,3", 5), 0);
       }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    const Bytes dgm = kmalltest::make_dgm(c.type, 1700000000, c.body);
    const kmalltest::Codec *codec = kmalltest::codec(c.type);
    Store st;
    int error = 0;
    ASSERT_EQ(kmalltest::read_with(*codec, st.s, dgm, &error), QZ_SUCCESS);
    EXPECT_EQ(st.s->kind, codec->kind);
    // The checks inside the lambda do not stop the test, so the write-back is still compared when
    // a field is wrong.
    c.check(*st.s);
    EXPECT_EQ(kmalltest::write_with(*codec, st.s, &error), dgm);
  }
}

// No check function is needed, because all of these cases expect the same error and an unchanged
// kind.
struct Reject {
  const char *type;
  Bytes body;
};

// There are two sorts of case. In one the bytes are all present but the count is too large, such
// as #SKM with 149 samples and 149 * 132 bytes. In the other the count is modest but the bytes run
// out, such as #SKM with 3 samples counted and 2 present. A few more are shorter than their fixed
// fields.
TEST(KmallDatagramsBuilt, CountsBeyondTheDatagramAreRejected) {
  auto text = [](std::size_t n) { return Bytes(n, 'x'); };
  // 8 + 40 = 48 bytes, so text appended to it lands at offset 68 of the datagram, where the
  // position sensor data begins.
  const Bytes spo_fixed = join({sensor_common(), Bytes(40, 0)});
  const std::vector<Reject> cases = {
      {"#SPO", join({spo_fixed, text(251)})},
      {"#SPO", Bytes(30, 0)},  // shorter than its fixed fields
      {"#CPO", join({spo_fixed, text(251)})},
      {"#SCL", join({sensor_common(), Bytes(8, 0), text(65)})},
      {"#SDE", join({sensor_common(), Bytes(28, 0), text(33)})},
      {"#SHI", join({sensor_common(), Bytes(6, 0), text(33)})},
      {"#SKM", qz::test::Bytes().u16(12).u8(0).u8(0).u16(0).u16(149).u16(132).u16(7).zeros(149 * 132).data()},
      {"#SKM", qz::test::Bytes().u16(12).u8(0).u8(0).u16(0).u16(3).u16(132).u16(7).zeros(2 * 132).data()},
      {"#SHA", join({sensor_common(), qz::test::Bytes().u16(8).u16(1001).u16(8).u16(0).zeros(1001 * 8).data()})},
      {"#SHA", join({sensor_common(), qz::test::Bytes().u16(8).u16(1).u16(41).u16(33).zeros(41).data()})},
      {"#SHA", join({sensor_common(), qz::test::Bytes().u16(8).u16(2).u16(8).u16(0).zeros(12).data()})},
      {"#CHE", Bytes(8, 0)},
      {"#IIP", Bytes{}},  // 24 bytes: below the 30-byte minimum
      {"#IIP", join({Bytes(6, 0), text(4099)})},
      {"#IOP", join({Bytes(6, 0), text(4099)})},
      {"#IBE", join({Bytes(6, 0), text(4099)})},
      {"#SVP", qz::test::Bytes().u16(28).u16(2001).text("S00", 4).u32(0).f64(0).f64(0).zeros(2001 * 20).data()},
      {"#SVP", qz::test::Bytes().u16(28).u16(3).text("S00", 4).u32(0).f64(0).f64(0).zeros(2 * 20).data()},
      {"#SVT", qz::test::Bytes().u16(20).u16(0).u16(0).u16(2).u16(24).u16(0).f32(1).f32(0).zeros(48).data()},
      {"#SVT", qz::test::Bytes().u16(20).u16(0).u16(0).u16(1).u16(24).u16(0).f32(1).f32(0).zeros(20).data()},
      {"#FCF", qz::test::Bytes().u16(1).u16(1).u16(72).i8(0).u8(0).u32(63001).zeros(64 + 63001).data()},
      {"#FCF", qz::test::Bytes().u16(1).u16(1).u16(72).i8(0).u8(0).u32(10).zeros(64 + 9).data()},
      {"#XQB", Bytes(20, 0)},  // 44 bytes: below 56
      {"#XQB", join({Bytes(32, 0), text(1945)})},
      {"#XQC", join({Bytes(32, 0), text(1945)})},
      {"#XQS", qz::test::Bytes().u16(1).u16(0).f32(0.5f).i32(2049).zeros(32 + 8 * 2049).data()},
      {"#XQS", qz::test::Bytes().u16(1).u16(0).f32(0.5f).i32(-1).zeros(32).data()},
      {"#XQS", qz::test::Bytes().u16(1).u16(0).f32(0.5f).i32(4).zeros(32 + 8 * 3).data()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.type) + " of " + std::to_string(c.body.size() + 24) + " bytes");
    const kmalltest::Codec *codec = kmalltest::codec(c.type);
    Store st;
    // The kind is set to a known value first, so that there is something definite to compare with
    // after the failed read.
    st.s->kind = QZ_DATA_COMMENT;
    int error = 0;
    EXPECT_EQ(kmalltest::read_with(*codec, st.s, kmalltest::make_dgm(c.type, 1700000000, c.body), &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    EXPECT_EQ(st.s->kind, QZ_DATA_COMMENT) << "nothing stored";
  }
}

// A #XQT of `n` soundings of `per` bytes each (the first 24 in the layout).
Bytes make_xqt(int n, uint16_t per, uint8_t fan = 1) {
  qz::test::Bytes b;
  b.u16(1).u16(1).u16(12).u16(4242).u8(2).u8(fan).u8(1).u8(0).u8(0).u8(0).u8(1).u8(0);
  // The first value, 60, is the size of this block: 8 bytes of integers, four doubles, four floats
  // and the count. It starts at offset 36, so the count sits at 92 and the soundings begin at 96;
  // the tests below patch and read at those offsets.
  b.u16(60).u16(per).i32(0).f64(10.5).f64(59.25).f64(4.5).f64(123.0).f32(5.0f).f32(1.5f).f32(-0.5f).f32(0.25f).i32(n);
  for (int i = 0; i < n; i++) {
    b.u16(static_cast<uint16_t>(i)).u16(0).f32(0.1f * i).f32(45.0f - i).f32(90.0f).f32(0.02f).f32(-0.1f);
    // The fields above fill 24 bytes, two 16-bit values and five floats, so a per of 24 adds
    // nothing and 32 adds 8 zeros. A per below 24 would make the padding negative.
    b.zeros(per - 24);
  }
  return kmalltest::make_dgm("#XQT", 1700000000, b.data());
}

// The datagram reader takes an already decoded header, so the header has to be read first. The
// type it yields is ignored, since the caller picks the reader by name. The fan index comes back
// through fan and tells the caller which element of xqt was filled.
int read_xqt(qzsys_kmbes *s, const Bytes &dgm, int *fan, int *error) {
  qzsys_kmbes_header h{};
  int type = 0;
  qzr_kemkmall_rd_hdr(0, reinterpret_cast<const char *>(dgm.data()), &h, &type, error);
  return qzr_kemkmall_rd_xqt(0, reinterpret_cast<const char *>(dgm.data()), s, &h, fan, error);
}

TEST(KmallExtensions, XqtRoundTripsAndReadsLongerSoundings) {
  const Bytes plain = make_xqt(3, 24);
  Store st;
  // fan starts at -1, so a reader that never sets it fails the check below.
  int fan = -1, error = 0;
  ASSERT_EQ(read_xqt(st.s, plain, &fan, &error), QZ_SUCCESS);
  EXPECT_EQ(fan, 1);
  EXPECT_EQ(st.s->kind, QZ_DATA_DATA);
  // The soundings land in the element for the fan named in the datagram, so fan 1 fills xqt[1] and
  // not the first one.
  const qzsys_kmbes_xqt &r = st.s->xqt[1];
  EXPECT_EQ(r.latitude, 59.25);
  EXPECT_EQ(r.heave, 0.25f);
  EXPECT_EQ(r.numSoundings, 3);
  EXPECT_EQ(r.xqt_soundings[2].angle_vertical, 43.0f);
  int alloc = 0;
  char *buffer = nullptr;
  size_t size = 0;
  ASSERT_EQ(qzr_kemkmall_wr_xqt(0, &alloc, &buffer, st.s, 1, &size, &error), QZ_SUCCESS);
  EXPECT_EQ(Bytes(buffer, buffer + size), plain);
  // 96 bytes before the soundings and 4 for the closing length make the 100; three soundings bring
  // it to 172.
  EXPECT_EQ(size, 100u + 24u * 3u);

  // 32-byte soundings are read by their first 24 bytes.
  Store wide;
  ASSERT_EQ(read_xqt(wide.s, make_xqt(3, 32), &fan, &error), QZ_SUCCESS);
  // The decoded records are compared, not the datagrams, whose sizes differ by 3 * 8 = 24 bytes.
  // If the reader stepped by 24 instead of the declared 32, records 1 and 2 would be taken from
  // the wrong place.
  EXPECT_EQ(std::memcmp(wide.s->xqt[1].xqt_soundings, r.xqt_soundings, 3 * sizeof(qzsys_kmbes_xqt_sounding)), 0);
  // Out of bounds: fan 32, 2049 soundings, soundings past the end.
  for (const Bytes &bad : {make_xqt(1, 24, 32), make_xqt(2049, 24)}) {
    EXPECT_EQ(read_xqt(wide.s, bad, &fan, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  }
  Bytes cut = make_xqt(3, 24);
  qz::put_le<int32_t>(cut.data() + 92, 4);
  // error still holds the code from the loop above, and without this reset the expectation on it
  // would pass by itself.
  error = 0;
  EXPECT_EQ(read_xqt(wide.s, cut, &fan, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&buffer), &error);
}

// These three are written from fields set in memory, so the expected sizes and offsets are worked
// out by hand before the bytes are read back. The store back is reused throughout, so later reads
// run over what earlier ones left.
TEST(KmallExtensions, MarkerCommentAndSidescanRoundTrip) {
  Store st;
  int error = 0;
  // #XQB: ids and time from the installation record, the version text padded to even.
  st.s->iip.header.systemID = 7;
  st.s->iip.header.echoSounderID = 2040;
  st.s->iip.header.time_sec = 1722009374;
  st.s->iip.header.time_nanosec = 21862500;
  st.s->xqb.watercolumn = 1;
  const Bytes xqb = kmalltest::write_with(*kmalltest::codec("#XQB"), st.s, &error);
  // The version text starts at 52 and has 11 characters; one pad byte takes it to 64, and the
  // closing length makes 68.
  ASSERT_EQ(xqb.size(), 68u);
  EXPECT_EQ(get<uint32_t>(xqb, 64), 68u);
  EXPECT_EQ(xqb[8], 1);
  EXPECT_EQ(get<uint16_t>(xqb, 10), 2040);
  EXPECT_EQ(get<uint32_t>(xqb, 12), 1722009374u);
  EXPECT_EQ(get<int32_t>(xqb, 20), 1);
  EXPECT_EQ(get<int32_t>(xqb, 24), 1);
  // The string ends at the pad byte that follows the 11 characters, so this also shows that the
  // pad is zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(xqb.data()) + 52), "1.0.0beta01");
  Store back;
  ASSERT_EQ(kmalltest::read_with(*kmalltest::codec("#XQB"), back.s, xqb, &error), QZ_SUCCESS);
  EXPECT_EQ(back.s->kind, QZ_DATA_QZSUITE);
  EXPECT_EQ(back.s->xqb.qzsuite_extensions, 1);
  EXPECT_EQ(back.s->xqb.watercolumn, 1);
  EXPECT_STREQ(back.s->xqb.version, "1.0.0beta01");

  // #XQC: comments of 3 and 4 characters give 60 bytes.
  for (const char *text : {"abc", "abcd", "", "a comment of some length, odd"}) {
    SCOPED_TRACE(text);
    std::strcpy(st.s->xqc.comment, text);
    const Bytes xqc = kmalltest::write_with(*kmalltest::codec("#XQC"), st.s, &error);
    const std::size_t n = std::strlen(text);
    // 52 bytes before the text and 4 after it give 56, and an odd text takes one pad byte: 56 + 3
    // + 1 = 60 and 56 + 4 + 0 = 60. The 29 characters of the last text give 86, and an empty text
    // gives 56.
    EXPECT_EQ(xqc.size(), 56 + n + n % 2);
    if (n == 3 || n == 4) {
      EXPECT_EQ(xqc.size(), 60u);
    }
    ASSERT_EQ(kmalltest::read_with(*kmalltest::codec("#XQC"), back.s, xqc, &error), QZ_SUCCESS);
    EXPECT_EQ(back.s->kind, QZ_DATA_COMMENT);
    // "abcd" is written with no pad, so the closing length follows it directly and the terminator
    // cannot come from the text in the file. The empty text that follows it in the same store
    // passes only if the old characters no longer show.
    EXPECT_STREQ(back.s->xqc.comment, text);
  }

  // #XQS: the length follows the pixel count, also after it changed.
  st.s->xqs.pingCnt = 64030;
  st.s->xqs.pixel_size = 0.125f;
  st.s->xqs.pixels_ss = 2048;
  for (int i = 0; i < 2048; i++) {
    st.s->xqs.ss[i] = static_cast<float>(i);
    st.s->xqs.ss_alongtrack[i] = -0.5f * i;
  }
  // This matches 2048 pixels, 68 + 16384 = 16452, and the test leaves it alone when pixels_ss is
  // halved below. A writer that took its size from here would then not give the 8260 bytes
  // expected for 1024.
  st.s->xqs.header.numBytesDgm = 68 + 8 * 2048;
  Bytes xqs = kmalltest::write_with(*kmalltest::codec("#XQS"), st.s, &error);
  ASSERT_EQ(xqs.size(), 68u + 8u * 2048u);
  ASSERT_EQ(kmalltest::read_with(*kmalltest::codec("#XQS"), back.s, xqs, &error), QZ_SUCCESS);
  EXPECT_EQ(back.s->xqs.pixels_ss, 2048);
  EXPECT_EQ(back.s->xqs.ss[2047], 2047.0f);
  EXPECT_EQ(back.s->xqs.ss_alongtrack[10], -5.0f);
  EXPECT_EQ(kmalltest::write_with(*kmalltest::codec("#XQS"), back.s, &error), xqs);
  st.s->xqs.pixels_ss = 1024;
  xqs = kmalltest::write_with(*kmalltest::codec("#XQS"), st.s, &error);
  EXPECT_EQ(xqs.size(), 68u + 8u * 1024u);
  EXPECT_EQ(get<uint32_t>(xqs, 0), 68u + 8u * 1024u);
  EXPECT_EQ(get<uint32_t>(xqs, xqs.size() - 4), 68u + 8u * 1024u);
}

int read_mwc(qzsys_kmbes *s, const Bytes &dgm, int *fan, int *error) {
  qzsys_kmbes_header h{};
  int type = 0;
  qzr_kemkmall_rd_hdr(0, reinterpret_cast<const char *>(dgm.data()), &h, &type, error);
  return qzr_kemkmall_rd_mwc(0, reinterpret_cast<const char *>(dgm.data()), s, &h, fan, error);
}

// EXPECT is used because the function returns a value, and the fatal form needs a void one. The
// bytes are copied out and the writer's buffer is freed at once, so the callers' block counts are
// not disturbed by it.
Bytes write_mwc(qzsys_kmbes *s, int fan) {
  int alloc = 0, error = 0;
  char *buffer = nullptr;
  size_t size = 0;
  EXPECT_EQ(qzr_kemkmall_wr_mwc(0, &alloc, &buffer, s, fan, &size, &error), QZ_SUCCESS);
  Bytes out(buffer, buffer + size);
  qz_freed(0, __FILE__, __LINE__, reinterpret_cast<void **>(&buffer), &error);
  return out;
}

TEST(KmallWaterColumn, VersionsAndPhaseFlagsRoundTrip) {
  // The counts cover an empty beam between full ones, odd counts, and one too large for a byte.
  const std::vector<uint16_t> samples = {5, 0, 17, 300};
  const int before = kmalltest::tracked_blocks();
  for (uint8_t version : {0, 1}) {
    for (uint8_t phase : {0, 1, 2}) {
      SCOPED_TRACE("version " + std::to_string(version) + " phaseFlag " + std::to_string(phase));
      const Bytes in = kmalltest::make_mwc(version, phase, samples, 2, 3);
      Store st;
      int fan = -1, error = 0;
      ASSERT_EQ(read_mwc(st.s, in, &fan, &error), QZ_SUCCESS);
      ASSERT_EQ(fan, 3);
      EXPECT_EQ(st.s->kind, QZ_DATA_DATA);
      const qzsys_kmbes_mwc &r = st.s->mwc[3];
      ASSERT_EQ(r.rxInfo.numBeams, 4);
      EXPECT_EQ(r.txInfo.heave_m, 0.75f);
      EXPECT_EQ(r.sectorData[1].tiltAngleReTx_deg, -1.5f);
      for (std::size_t i = 0; i < samples.size(); i++) {
        const qzsys_kmbes_mwc_beam &b = r.beamData[i];
        ASSERT_EQ(b.numSampleData, samples[i]);
        // Version 0 is expected to give whole samples, version 1 a fraction: for the beam of 5
        // samples that is 2 against 2.5 + 0.25 = 2.75.
        EXPECT_EQ(b.detectedRangeInSamplesHighResolution,
                  version == 0 ? static_cast<float>(samples[i] / 2) : samples[i] / 2.0f + 0.25f);
        for (int k = 0; k < samples[i]; k++) {
          // The pattern wraps at 8 bits, as the cast shows: the last sample of beam 3 is 3 + 299 =
          // 302, stored as 46. Adding the beam index makes neighbouring beams differ, so a shifted
          // beam is noticed.
          ASSERT_EQ(b.sampleAmplitude[k], static_cast<int8_t>(i + k));
          if (phase == 1) {
            ASSERT_EQ(b.samplePhase8[k], static_cast<int8_t>(-k));
          }
          if (phase == 2) {
            // These values run from 1000 down to 701, which do not fit one byte, so a reader that
            // took the phases as bytes would fail.
            ASSERT_EQ(b.samplePhase16[k], 1000 - k);
          }
        }
      }
      const Bytes out = write_mwc(st.s, 3);
      if (version == 1) {
        EXPECT_EQ(out, in);
      } else {
        // Version 1 with 16-byte beam fields, 4 bytes more per beam, read back the same.
        EXPECT_EQ(out.size(), in.size() + 4 * samples.size());
        EXPECT_EQ(out[8], 1);
        EXPECT_EQ(get<uint32_t>(out, out.size() - 4), out.size());
        Store again;
        ASSERT_EQ(read_mwc(again.s, out, &fan, &error), QZ_SUCCESS);
        for (std::size_t i = 0; i < samples.size(); i++) {
          const qzsys_kmbes_mwc_beam &a = r.beamData[i], &b = again.s->mwc[3].beamData[i];
          EXPECT_EQ(b.detectedRangeInSamplesHighResolution, a.detectedRangeInSamplesHighResolution);
          EXPECT_EQ(b.numSampleData, a.numSampleData);
          // A beam without samples may have no array, and memcmp must not be given a null pointer
          // even for a length of zero.
          if (a.numSampleData > 0) {
            EXPECT_EQ(std::memcmp(b.sampleAmplitude, a.sampleAmplitude, a.numSampleData), 0);
          }
        }
        // The version 0 input has become version 1 by now, so a second pass through reader and
        // writer has to leave it unchanged.
        EXPECT_EQ(write_mwc(again.s, 3), out);
      }
    }
  }
  EXPECT_EQ(kmalltest::tracked_blocks(), before) << "every beam array released";
}

// One store takes four pings in turn, and the capacities show when memory is added. 1000 samples
// get 1024 bytes of amplitude and, at two bytes a phase, 2048 of phase, while 1025 samples need
// 2048 of amplitude. The inner block ends before the last count so that the store is gone by then.
TEST(KmallWaterColumn, ArraysGrowInStepsAndAreKept) {
  const int before = kmalltest::tracked_blocks();
  {
    Store st;
    int fan = -1, error = 0;
    ASSERT_EQ(read_mwc(st.s, kmalltest::make_mwc(1, 2, {1000, 1000, 1000}), &fan, &error), QZ_SUCCESS);
    qzsys_kmbes_mwc &r = st.s->mwc[0];
    EXPECT_EQ(r.beamDataAlloc, 3 * sizeof(qzsys_kmbes_mwc_beam));
    EXPECT_EQ(r.beamData[0].sampleAmplitudeAlloc, 1024u);
    EXPECT_EQ(r.beamData[0].samplePhase16Alloc, 2048u);
    // The address is kept because the next ping has 1024 samples, exactly the capacity, and so
    // must not cause a move.
    const int8_t *amp = r.beamData[0].sampleAmplitude;
    ASSERT_EQ(read_mwc(st.s, kmalltest::make_mwc(1, 2, {1024}), &fan, &error), QZ_SUCCESS);
    EXPECT_EQ(r.beamData[0].sampleAmplitude, amp) << "1024 samples need no growth";
    EXPECT_EQ(r.beamDataAlloc, 3 * sizeof(qzsys_kmbes_mwc_beam)) << "the beam array only grows";
    ASSERT_EQ(read_mwc(st.s, kmalltest::make_mwc(1, 0, {1025, 10, 10, 10, 10}), &fan, &error), QZ_SUCCESS);
    EXPECT_EQ(r.beamData[0].sampleAmplitudeAlloc, 2048u);
    // This ping carries no phases and grows the beam array from 3 to 5, so beam 1 can still report
    // 2048 only if growing carried the old elements over with the arrays they own.
    EXPECT_EQ(r.beamData[1].samplePhase16Alloc, 2048u) << "arrays of earlier pings are kept";
    EXPECT_EQ(r.beamDataAlloc, 5 * sizeof(qzsys_kmbes_mwc_beam));
    // A later ping with fewer beams: the arrays of the others stay owned.
    ASSERT_EQ(read_mwc(st.s, kmalltest::make_mwc(1, 1, {3}), &fan, &error), QZ_SUCCESS);
    // One beam is in use while five are allocated. The final count is met only if release goes by
    // the allocated beams and not by numBeams.
    EXPECT_EQ(r.rxInfo.numBeams, 1);
  }
  EXPECT_EQ(kmalltest::tracked_blocks(), before) << "freeing the store releases every array";
}

TEST(KmallWaterColumn, OutOfBoundsDatagramsAreRejected) {
  const Bytes good = kmalltest::make_mwc(1, 1, {20, 20});
  // Receiver information follows 48 fixed bytes and two 16-byte sectors, so it starts at 80. Its
  // beam count is at +2 and its phase flag at +5, the places the cases below overwrite.
  const std::size_t rx = 48 + 16 * 2;
  struct Case {
    const char *name;
    std::function<void(Bytes &)> damage;
  };
  // Beams start 16 bytes after rx, and each takes 16 bytes of fields plus 20 amplitudes and 20
  // phases, 56 in all. The second beam is thus at 152 and its sample count at 162; raising that
  // from 20 to 21 asks for two bytes more than the beam has.
  const std::vector<Case> cases = {
      {"10 sectors", [](Bytes &b) { qz::put_le<uint16_t>(b.data() + 38, 10); }},
      {"sectors past the end", [](Bytes &b) { qz::put_le<uint16_t>(b.data() + 38, 9); }},
      {"beam samples past the end", [&](Bytes &b) { qz::put_le<uint16_t>(b.data() + rx + 16 + 16 + 40 + 10, 21); }},
      {"more beams than bytes", [&](Bytes &b) { qz::put_le<uint16_t>(b.data() + rx + 2, 3); }},
      {"phase flag 2 on one-byte phases", [&](Bytes &b) { b[rx + 5] = 2; }},
      {"shorter than the fixed part", [](Bytes &b) {
         // The leading length is lowered along with the bytes, so the datagram does not claim more
         // than the shortened buffer holds.
         b.resize(60);
         qz::put_le<uint32_t>(b.data(), 60);
       }}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = good;
    c.damage(b);
    Store st;
    st.s->kind = QZ_DATA_NAV;
    int fan = -1, error = 0;
    EXPECT_EQ(read_mwc(st.s, b, &fan, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
    EXPECT_EQ(st.s->kind, QZ_DATA_NAV);
    // A null pointer here means that the datagram was refused before any beam memory was attached
    // to the store.
    EXPECT_EQ(st.s->mwc[0].beamData, nullptr) << "nothing stored";
  }
}

}  // namespace

}  // namespace test_kmall_datagrams
