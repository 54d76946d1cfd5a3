// WASSP format 241 on files built record by record: ping assembly from
// GENBATHY and CORBATHY, navigation updates, comments, beam-flag rebuild,
// resynchronisation, refused counts, byte-identical copies (also through a
// copied store) and the store's slots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/wassp/qzsys_wassp.h"
#include "sonarcore/formats/swathplus/tests/support/phasemb_test.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_wasspenl {

namespace {

using qz::test::Bytes;
using qz::test::phasemb::append;
using qz::test::phasemb::Blob;
using qz::test::phasemb::code;
using qz::test::phasemb::extract;
using qz::test::phasemb::first_difference;
using qz::test::phasemb::join;
using qz::test::phasemb::kBad;
using qz::test::phasemb::kEof;
using qz::test::phasemb::Read;

// Stored little-endian, so a record begins with the bytes 5A 34 F9 77. The raw listing at the end
// checks that first byte as 90.
constexpr uint32_t kSync = 0x77F9345A;
constexpr uint32_t kSum = 0x5A5AA5A5;  // the writer's checksum constant
constexpr double kDegToRad = 0.017453292519943295;

// Frames a body with the 16-byte header of sync, length and name. The length covers the header
// too, so a 3-byte body declares 19. A nonzero declared replaces that figure without touching the
// body, and name must supply eight characters because eight bytes are copied.
Blob record(const char *name, const Bytes &body, uint32_t declared = 0) {
  Bytes b;
  b.u32(kSync).u32(declared != 0 ? declared : static_cast<uint32_t>(16 + body.size()));
  b.raw(name, 8).raw(body.data());
  return b.data();
}

// Values of beam i of ping p, as the test writes them.
float det(int p, int i) { return 100.0f + i + p; }
float rx(int i) { return -60.0f + 0.5f * i; }
uint32_t gflag(int i) { return i % 3 == 0 ? 0x6u : 0x7u; }  // bit 0 clear on every third beam
float sx(int p, int i) { return -50.0f + 0.75f * i + p; }
float sy(int i) { return 0.25f * (i % 7) - 0.5f; }
// Negative because z is positive up. Beam 5 has zero depth in every ping to exercise the null
// flag; beam 1 of ping 1 is -21.1.
float sz(int p, int i) { return i == 5 ? 0.0f : -(20.0f + 0.1f * i + p); }
float bs(int i) { return -30.0f - 0.1f * i; }
// Sounding i names beam i, so tests that need another mapping patch the bytes or the store.
uint32_t bidx(int i) { return static_cast<uint32_t>(i); }

// One spec feeds both genbathy() and corbathy(), so the two halves agree unless a test sets
// cor_ping or different counts on purpose.
struct PingSpec {
  int p = 0;            // ping number
  int beams = 112;      // GENBATHY beams
  int soundings = 112;  // CORBATHY soundings
  uint32_t cor_ping = 0;  // CORBATHY ping number; 0: the same as p
  // Zero stands for a file straight from the sonar, whose flags get rebuilt on reading.
  uint8_t empty = 0;    // flag byte of every sounding
  uint32_t gversion = 3, cversion = 4, checksum = 0x11111111;
  bool trailer = false;  // four zero bytes after the CORBATHY checksum
};

Blob genbathy(const PingSpec &s) {
  Bytes b;
  // Ping p is stamped 12:34:56.789 plus p seconds on 2023-03-14, so ping 1 falls at 12:34:57.789.
  b.u32(s.gversion).f64(45296789.0 + 1000.0 * s.p).u8(14).u8(3).u16(2023).u32(static_cast<uint32_t>(s.p));
  b.u32(7).u64(123456789012ull).u32(static_cast<uint32_t>(s.beams)).u32(9);
  b.f32(40000.0f).f32(160000.0f).f32(200.0f).f32(0.001f).f32(30.0f).f32(20.0f).u32(1).f32(1495.0f);
  // The backscatter is one below the CORBATHY value of the same beam, so an amplitude taken from
  // the wrong record fails the comparison with bs(i).
  for (int i = 0; i < s.beams; i++) b.f32(det(s.p, i)).f32(rx(i)).u32(gflag(i)).f32(bs(i) - 1.0f);
  b.u32(s.checksum);
  return record("GENBATHY", b);
}

Blob corbathy(const PingSpec &s) {
  Bytes b;
  // This msec does not move with the ping number, which lets the time check tell whether the
  // ping's time really comes from GENBATHY.
  b.u32(s.cversion).f64(45296790.0).u32(static_cast<uint32_t>(s.soundings));
  b.u32(s.cor_ping != 0 ? s.cor_ping : static_cast<uint32_t>(s.p));
  b.f64(-41.25 - 0.001 * s.p).f64(174.75 + 0.001 * s.p).f32(30.0f).f32(1.5f).f32(-0.5f).f32(0.25f).u32(2);
  for (int k = 0; k < 5; k++) b.u32(0);
  // Soundings start at byte 92 of the record, after a 16-byte header and 76 fixed bytes, and take
  // 32 bytes each. The patches in RefusedCountsAndLengths rely on this layout.
  for (int i = 0; i < s.soundings; i++) {
    b.u32(bidx(i)).f32(sx(s.p, i)).f32(sy(i)).f32(sz(s.p, i)).f32(rx(i)).f32(bs(i));
    b.u8(3).u8(0).u8(1).u8(s.empty).u32(0);
  }
  b.u32(s.checksum);
  if (s.trailer) b.u32(0);
  return record("CORBATHY", b);
}

// k shifts most fields so that a test can tell which update a value came from: k = 2 gives 10
// knots, heave 0.7 and nadir depth 57.
Blob nvupdate(int k, uint32_t version = 4, uint32_t checksum = 0x22222222) {
  Bytes b;
  b.u32(version).f64(-41.0 - k).f64(174.0 + k).f32(8.0f + k).f32(45.0f).f32(31.0f + k);
  b.f32(2.0f + k).f32(-1.0f - k).f32(0.5f + 0.1f * k).f32(55.0f + k).u32(checksum);
  return record("NVUPDATE", b);
}

Blob mcomment(const std::string &text, uint32_t checksum = 0x33333333) {
  Bytes b;
  // The text goes in exactly as long as it is, with no NUL or padding, so odd lengths reach the
  // reader.
  b.u32(static_cast<uint32_t>(text.size())).raw(text.data(), text.size()).u32(checksum);
  return record("MCOMMENT", b);
}

// Each per-beam array is written whole, one after another, unlike the interleaved GENBATHY. All
// take four bytes per entry, while the store keeps spare and beam_index in 16 bits, so the values
// here stay small. n sits at byte 36 of the record and m at byte 40.
Blob rawsonar(uint32_t n, uint32_t m, uint32_t checksum) {
  Bytes b;
  b.u32(2).f64(1234.5).u32(77).f32(12000.0f).u32(n).u32(m).f32(190.0f).f32(0.002f).u32(4);
  for (uint32_t i = 0; i < n; i++) b.u32(i + 1000);
  for (uint32_t i = 0; i < n; i++) b.u32(i);
  for (uint32_t i = 0; i < n; i++) b.u32(3 * i);
  for (uint32_t i = 0; i < n; i++) b.f32(-45.0f + i);
  for (uint32_t i = 0; i < n * m; i++) b.u8(static_cast<uint8_t>(i * 7));
  b.u32(checksum);
  return record("RAWSONAR", b);
}

Blob gen_sens(const std::string &msg, uint32_t checksum) {
  Bytes b;
  // The length is a single byte, so texts passed here must stay below 256 characters to be
  // described correctly.
  b.u32(2).f64(99.0).u32(3).u8(static_cast<uint8_t>(msg.size())).raw(msg.data(), msg.size()).u32(checksum);
  return record("GEN_SENS", b);
}

Blob sensprop(uint32_t n, uint32_t checksum) {
  Bytes b;
  b.u32(1).u32(5).f32(0.5f).f32(0.04f);
  for (int k = 0; k < 8; k++) b.u32(static_cast<uint32_t>(k));
  b.u32(n);
  for (uint32_t i = 0; i < n; i++) {
    // A sensor takes 40 bytes: two words, four single bytes and seven floats from latency to
    // offset_z. The last float of sensor 0 is 0.5 x 6 = 3.0, which the listing test looks for.
    b.u32(i).u32(2 * i).u8(1).u8(2).u8(3).u8(4);
    for (int k = 0; k < 7; k++) b.f32(0.5f * k + i);
  }
  b.u32(checksum);
  return record("SENSPROP", b);
}

Blob sys_prop(uint32_t checksum) {
  Bytes b;
  // Nineteen words precede the checksum. After the version, word k holds 100 + k, so a shifted
  // field shows up: sw_version[3] is word 6 and reads 106, transceiver_sn is word 10 and reads
  // 110.
  for (uint32_t k = 0; k < 19; k++) b.u32(k == 0 ? 1 : 100 + k);
  b.u32(checksum);
  return record("SYS_PROP", b);
}

Blob wcd_navi(uint32_t n, uint32_t checksum) {
  Bytes b;
  b.u32(4).f64(-41.5).f64(174.5).u32(n).f32(12.0f).f64(5000.0).u32(9).f32(1.0f);
  for (uint32_t i = 0; i < n; i++) b.f32(1.0f * i).f32(-2.0f * i).f32(0.5f * i);
  b.u32(checksum);
  return record("WCD_NAVI", b);
}

Blob raw_record(const char *name, size_t body) {
  Bytes b;
  // The bytes go 1, 14, 27 and so on, so a lost or shifted byte in a record kept raw changes the
  // comparison.
  for (size_t i = 0; i < body; i++) b.u8(static_cast<uint8_t>(i * 13 + 1));
  return record(name, b);
}

// Uses the full store size because beams land by beam_index and clearing can reach beyond nbath.
struct Arrays : qz::test::phasemb::Arrays {
  Arrays() : qz::test::phasemb::Arrays(QZSYS_WASSP_BEAMS, 1) {}
};

class Wassp : public qz::test::phasemb::ReaderTest {
 protected:
  using ReaderTest::write;
  // This overload would hide the base class's write, which is why the using declaration above
  // brings that one back in.
  std::string write(const Blob &bytes) { return write(bytes, "in.wassp"); }
  void open(const Blob &bytes) { open_path(write(bytes), QZF_WASSPENL); }
  // Looks at the store of the open file directly, for fields that extract does not return. It
  // needs a file opened first.
  const qzsys_wassp &s() const { return *static_cast<const qzsys_wassp *>(store()); }
  Read next() { return read(); }
};

// Ten pings of 112 and 224 beams with two navigation updates each (one
// between the ping's two records) and two comments.
Blob survey_file() {
  Blob f = mcomment("first note");
  for (int p = 1; p <= 10; p++) {
    PingSpec s;
    s.p = p;
    s.beams = s.soundings = p % 2 == 1 ? 112 : 224;
    // Updates are numbered through the file, 2p - 1 before the ping and 2p inside it, so the last
    // one before ping 1 completes is k = 2.
    append(f, nvupdate(2 * p - 1));
    append(f, genbathy(s));
    append(f, nvupdate(2 * p));
    append(f, corbathy(s));
  }
  append(f, mcomment("last"));
  return f;
}

TEST_F(Wassp, SurveyFileReadsPingsNavigationAndComments) {
  open(survey_file());
  std::vector<int> expected{QZ_DATA_COMMENT};
  // Both updates come out ahead of the ping, although the second lies after its GENBATHY: the ping
  // is complete only at the CORBATHY.
  for (int p = 1; p <= 10; p++) expected.insert(expected.end(), {QZ_DATA_NAV, QZ_DATA_NAV, QZ_DATA_DATA});
  expected.insert(expected.end(), {QZ_DATA_COMMENT, kEof});
  ASSERT_EQ(codes(), expected);
}

TEST_F(Wassp, FirstPingValuesEqualTheBytesWritten) {
  open(survey_file());
  Arrays a;
  ASSERT_EQ(code(next()), QZ_DATA_COMMENT);
  ASSERT_EQ(extract(ptr, store(), a), QZ_SUCCESS);
  EXPECT_STREQ(a.comment.data(), "first note");
  ASSERT_EQ(code(next()), QZ_DATA_NAV);
  ASSERT_EQ(code(next()), QZ_DATA_NAV);
  ASSERT_EQ(code(next()), QZ_DATA_DATA);
  ASSERT_EQ(extract(ptr, store(), a), QZ_SUCCESS);
  EXPECT_EQ(a.nbath, 112);
  EXPECT_EQ(a.namp, 112);
  EXPECT_EQ(a.nss, 0);
  EXPECT_DOUBLE_EQ(a.lon, 174.75 + 0.001);
  EXPECT_DOUBLE_EQ(a.lat, -41.25 - 0.001);
  EXPECT_DOUBLE_EQ(a.heading, 30.0);
  EXPECT_NEAR(a.speed, 10.0 * 1.852, 1e-5);  // sog of the second update, the last before the ping
  // 12:34:56.789 + 1 s on 2023-03-14.
  EXPECT_EQ(std::vector<int>(a.time_i, a.time_i + 7), (std::vector<int>{2023, 3, 14, 12, 34, 57, 789000}));
  // The CORBATHY bearing is 30 degrees for every ping, so the expected offsets below need both the
  // sine and the cosine terms.
  const double h = 30.0 * kDegToRad;
  for (int i = 0; i < 112; i++) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(a.bath[i], -static_cast<double>(sz(1, i)));
    EXPECT_NEAR(a.across[i], sx(1, i) * std::cos(h) + sy(i) * std::sin(h), 1e-9);
    EXPECT_NEAR(a.along[i], sx(1, i) * std::sin(h) - sy(i) * std::cos(h), 1e-9);
    EXPECT_DOUBLE_EQ(a.amp[i], bs(i));
    // A sonar file's flags are rebuilt: zero depth null, else from GENBATHY bit 0.
    const int want = i == 5 ? QZ_FLAG_NULL : (gflag(i) & 1u) != 0 ? QZ_FLAG_NONE : QZ_FLAG_FLAG | QZ_FLAG_SONAR;
    // The cast keeps a flag value with its top bit set from turning negative where char is signed.
    EXPECT_EQ(static_cast<unsigned char>(a.flag[i]), want);
  }
  // Altitude and travel-time heave come from the last navigation update.
  int kind = 0, nbeams = 0, error = 0;
  double depth = 0, altitude = 0, draft = 0, ssv = 0;
  ASSERT_EQ(qz_extract_altitude(0, ptr, store(), &kind, &depth, &altitude, &error), QZ_SUCCESS);
  // Minus the heave of update 2, which is 0.5 + 0.1 x 2 = 0.7. The altitude below is its nadir
  // depth of 57 less this negative depth, 57.7.
  EXPECT_FLOAT_EQ(depth, -0.7f);
  EXPECT_FLOAT_EQ(altitude, 57.0f + 0.7f);
  std::vector<double> tt(512), ang(512), fwd(512), null(512), heave(512), along(512);
  ASSERT_EQ(qz_ttimes(0, ptr, store(), &kind, &nbeams, tt.data(), ang.data(), fwd.data(), null.data(), heave.data(),
                      along.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(nbeams, 112);
  EXPECT_DOUBLE_EQ(ssv, 1495.0);
  // Sample 111 at 40000 samples per second, 0.002775 s.
  EXPECT_DOUBLE_EQ(tt[10], det(1, 10) / 40000.0);
  EXPECT_FLOAT_EQ(heave[111], 0.7f);
  std::vector<int> detects(512);
  ASSERT_EQ(qz_detects(0, ptr, store(), &kind, &nbeams, detects.data(), &error), QZ_SUCCESS);
  // Beam 0 has bit 0 of its GENBATHY flags clear and beam 1 has it set.
  EXPECT_EQ(detects[0], 0);
  EXPECT_EQ(detects[1], 1);
}

TEST_F(Wassp, PingOf224BeamsWithFewerSoundingsLandsByBeamIndex) {
  PingSpec s;
  s.p = 4;
  s.beams = 224;
  // Beams 200 to 223 have a detection but no sounding, so nbath is 200 while the arrays are
  // touched up to 223.
  s.soundings = 200;
  open(join({genbathy(s), corbathy(s)}));
  ASSERT_EQ(code(next()), QZ_DATA_DATA);
  Arrays a;
  ASSERT_EQ(extract(ptr, store(), a), QZ_SUCCESS);
  EXPECT_EQ(a.nbath, 200);
  EXPECT_DOUBLE_EQ(a.bath[199], -static_cast<double>(sz(4, 199)));
  // The GENBATHY-sized prefix beyond the soundings is cleared to null.
  EXPECT_EQ(a.flag[223], QZ_FLAG_NULL);
  EXPECT_EQ(a.bath[223], 0.0);
}

TEST_F(Wassp, FlagsWrittenByTheDriverAreKept) {
  PingSpec spec;
  spec.p = 2;
  spec.empty = QZ_FLAG_NULL;  // every sounding already carries a flag byte that needs no rebuild
  open(join({genbathy(spec), corbathy(spec)}));
  ASSERT_EQ(code(next()), QZ_DATA_DATA);
  // Sounding 0 has a real depth and a cleared GENBATHY bit, so a rebuild would have made it
  // flagged by the sonar. Still being null shows that the byte was kept.
  EXPECT_EQ(s().corbathy.empty[0], QZ_FLAG_NULL);
  EXPECT_EQ(s().corbathy.empty[5], QZ_FLAG_NULL);
}

TEST_F(Wassp, MismatchedCorbathyAndGarbageBetweenRecords) {
  PingSpec good;
  good.p = 3;
  PingSpec other = good;
  // Ping 99 against a GENBATHY of ping 3 cannot be paired.
  other.cor_ping = 99;
  // Nineteen bytes with a false start inside: 0x5A 0x34 are the first two bytes of the sync, so
  // the search has to go on after a partial match.
  const Blob garbage = {1, 2, 3, 0x5A, 0x34, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0xFF};
  testing::internal::CaptureStderr();
  open(join({genbathy(good), corbathy(other), garbage, nvupdate(1), genbathy(good), corbathy(good)}));
  const auto got = codes();
  const std::string err = testing::internal::GetCapturedStderr();
  // The mismatched pair gives a single bad record. The GENBATHY yields none by itself, and the
  // intact pair after the garbage still makes a ping.
  EXPECT_EQ(got, (std::vector<int>{kBad, QZ_DATA_NAV, QZ_DATA_DATA, kEof}));
  EXPECT_NE(err.find("QZF_WASSPENL skipped 19 bytes before record NVUPDATE"), std::string::npos) << err;
  // Counts the messages, since one gap should be reported once and not for each byte skipped.
  size_t notices = 0;
  for (size_t at = err.find("skipped data between"); at != std::string::npos; at = err.find("skipped data between", at + 1))
    notices++;
  EXPECT_EQ(notices, 1u);
}

// Counts beyond the store or past the record's end: the record is -9, its
// bytes are skipped by its length and the next record reads.
TEST_F(Wassp, RefusedCountsAndLengths) {
  PingSpec wide;
  wide.p = 1;
  wide.beams = wide.soundings = 600;
  PingSpec bad_index;
  bad_index.p = 1;
  Blob bad_index_cor = corbathy(bad_index);
  // Byte 92 + 32 x 7 = 316 is the beam_index of sounding 7; 512 is the first value past the
  // arrays.
  qz::put_le<uint32_t>(bad_index_cor.data() + 92 + 32 * 7, 512);  // sounding 7 names beam 512
  Blob short_cor = corbathy(bad_index);
  // Byte 4 is the length field. The record is cut to 50 soundings plus checksum, 92 + 1600 + 4
  // bytes, while its count still says 112, so the count must be checked against the length as well
  // as the store.
  qz::put_le<uint32_t>(short_cor.data() + 4, 96 + 32 * 50);  // 112 soundings declared in a shorter record
  short_cor.resize(96 + 32 * 50);
  Bytes tiny;
  // A length of 8 is less than the 16-byte header it should include.
  tiny.u32(kSync).u32(8).raw("NVUPDATE", 8);
  Bytes big_comment;
  // 2000 text bytes and a checksum agree with the record's length, so only the limit of
  // QZSYS_WASSP_COMMENT can refuse this one.
  big_comment.u32(2000).zeros(2004);
  const struct Case {
    const char *what;
    Blob bad;
  } cases[] = {
      {"GENBATHY of 600 beams", genbathy(wide)},
      {"CORBATHY of 600 soundings", corbathy(wide)},
      {"CORBATHY beam_index 512", join({genbathy(bad_index), bad_index_cor})},
      {"CORBATHY counts past the record", join({genbathy(bad_index), short_cor})},
      {"GEN_SENS of a 200-byte message", gen_sens(std::string(200, 'g'), 0)},
      {"record length 8", tiny.data()},
      {"comment_length 2000", record("MCOMMENT", big_comment)},
      {"RAWSONAR of 513 beams", rawsonar(513, 2, 0)},
      {"RAWSONAR samples past the record", [] {
         Blob r = rawsonar(4, 10, 0);
         // Byte 40 is m, the samples per beam. Four beams would then need 4000000 bytes, from a
         // record that holds 40.
         qz::put_le<uint32_t>(r.data() + 40, 1000000);
         return r;
       }()},
      {"WCD_NAVI points past the record", [] {
         Blob r = wcd_navi(3, 0);
         // Byte 36 is num_points. At 12 bytes a point the size is 3 x 2^32, which is zero in
         // 32-bit arithmetic, so a check done in that width would let the count through.
         qz::put_le<uint32_t>(r.data() + 36, 0x40000000);
         return r;
       }()},
      {"SENSPROP sensors past the record", [] {
         Blob r = sensprop(2, 0);
         // Byte 64 is the sensor count, raised from 2 to 3 with no bytes for the third.
         qz::put_le<uint32_t>(r.data() + 64, 3);
         return r;
       }()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    open(join({c.bad, nvupdate(3)}));
    EXPECT_EQ(codes(), (std::vector<int>{kBad, QZ_DATA_NAV, kEof}));
    // Update 3 carries 8 + 3 = 11 knots, so this shows that reading resumed at the start of the
    // next record.
    EXPECT_FLOAT_EQ(s().nvupdate.sog, 11.0f);
    close();
  }
}

TEST_F(Wassp, TruncatedLastRecordAndHugeLengthEndTheFile) {
  Blob cut = nvupdate(1);
  // The last record loses its end, including the whole checksum, so it has to be dropped and not
  // returned as navigation.
  cut.resize(cut.size() - 5);
  Blob huge = nvupdate(2);
  // Adding 16 to this length gives 0 in 32 bits. The file must end here whichever way the reader
  // forms the record's end.
  qz::put_le<uint32_t>(huge.data() + 4, 0xFFFFFFF0u);
  // The third file ends in ten zero bytes, too few for a header and without a sync.
  const Blob files[] = {join({nvupdate(0), cut}), join({nvupdate(0), huge}), join({nvupdate(0), Blob(10, 0)})};
  for (const Blob &f : files) {
    testing::internal::CaptureStderr();
    open(f);
    EXPECT_EQ(codes(), (std::vector<int>{QZ_DATA_NAV, kEof}));
    testing::internal::GetCapturedStderr();
    close();
  }
  // A GENBATHY at the end never completes a ping.
  PingSpec s;
  s.p = 1;
  open(genbathy(s));
  EXPECT_EQ(codes(), (std::vector<int>{kEof}));
}

// Every record kind as this driver writes it (versions, checksum constant,
// the CORBATHY's trailing zeros), so a copy must reproduce every byte.
Blob writer_file() {
  Blob f = join({sys_prop(kSum), sensprop(3, kSum), raw_record("SYS_CFG1", 37), mcomment("odd!..", kSum)});
  for (int p = 1; p <= 3; p++) {
    PingSpec s;
    s.p = p;
    s.beams = s.soundings = p == 2 ? 224 : 112;
    s.checksum = kSum;
    s.trailer = true;
    // With zero bytes here the reader would rebuild the flags and the copy would differ from the
    // input.
    s.empty = QZ_FLAG_NULL;
    // A record between a ping's two parts would be written before them.
    append(f, join({nvupdate(p, 4, kSum), rawsonar(8, 16, kSum), genbathy(s), corbathy(s)}));
  }
  // Covers an empty sensor message and a record name that has no structure of its own in the
  // store; both have to come back unchanged.
  append(f, join({gen_sens("$GPZDA,1", kSum), gen_sens("", kSum), wcd_navi(5, kSum), raw_record("FUTURE_1", 21)}));
  return f;
}

TEST_F(Wassp, CopyIsByteIdentical) {
  const std::string in = write(writer_file());
  const std::string out = dir.path("out.wassp");
  const auto r = qz::test::copy_file(QZF_WASSPENL, in, out);
  // Reaching the end of the file is how a complete copy stops, so this error is the expected one.
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.skipped, 0);
  // Four records lead, each of the three pings adds an update, a RAWSONAR and the ping itself, and
  // four follow: 17. GENBATHY and CORBATHY count as one written record.
  EXPECT_EQ(r.records_written, 4 + 3 * 3 + 4);
  EXPECT_EQ(first_difference(qz::test::read_file(out), qz::test::read_file(in)), -1);
}

// Every record goes through a second store filled by the copy slot.
TEST_F(Wassp, CopiedStoreWritesTheSameRecords) {
  const std::string in = write(writer_file());
  const std::string out_path = dir.path("copied.wassp");
  open(qz::test::read_file(in));
  void *out = nullptr, *copy = nullptr;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, out_path.c_str(), QZF_WASSPENL, &out, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_alloc(0, out, &copy, &error), QZ_SUCCESS);
  // Bounds the loop so that a reader which stops advancing fails the test instead of hanging it.
  for (int guard = 0; guard < 100; guard++) {
    const Read r = next();
    if (r.status != QZ_SUCCESS) break;
    // The writer gets only the copy, so a field or array missed by the copy slot shows up as a
    // differing byte.
    ASSERT_EQ(qz_copyrecord(0, ptr, store(), copy, &error), QZ_SUCCESS);
    ASSERT_EQ(qz_write_ping(0, out, copy, &error), QZ_SUCCESS);
  }
  // The copy was allocated through out, so it is released while that handle is still open. The
  // file is compared only after it is closed.
  qz_deall(0, out, &copy, &error);
  qz_close(0, &out, &error);
  EXPECT_EQ(first_difference(qz::test::read_file(out_path), qz::test::read_file(in)), -1);
}

TEST_F(Wassp, StoreSlots) {
  open(survey_file());
  ASSERT_EQ(code(next()), QZ_DATA_COMMENT);
  int kind = 0, error = 0;
  double v[9] = {};
  int time_i[7] = {};
  EXPECT_EQ(qz_extract_nav(0, ptr, store(), &kind, time_i, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                           &v[8], &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  // Comment lengths are made even so an odd text keeps its NUL.
  const int zero_t[7] = {};
  const std::vector<double> none(512);
  const std::vector<char> flags(512);
  for (const auto &[text, length] : {std::pair<std::string, uint32_t>{"abcde", 6}, {"abcd", 4}, {"", 0}}) {
    SCOPED_TRACE(text);
    ASSERT_EQ(qz_insert(0, ptr, store(), QZ_DATA_COMMENT, zero_t, 0.0, 0, 0, 0, 0, 0, 0, 0, flags.data(), none.data(),
                        none.data(), none.data(), none.data(), none.data(), none.data(), none.data(), text.c_str(),
                        &error),
              QZ_SUCCESS);
    EXPECT_EQ(s().mcomment.comment_length, length);
  }
  // Heading 90: across-track is y and along-track is x.
  auto &w = *static_cast<qzsys_wassp *>(store());
  w.kind = QZ_DATA_DATA;
  w.genbathy.number_beams = 4;
  w.corbathy.num_beams = 1;
  w.corbathy.bearing = 90.0f;
  // The only sounding names beam 2 of 4, which separates sounding order from beam order.
  w.corbathy.beam_index[0] = 2;
  w.corbathy.x[0] = 3.0f;
  w.corbathy.y[0] = 4.0f;
  w.corbathy.z[0] = -10.0f;
  Arrays a;
  ASSERT_EQ(extract(ptr, store(), a), QZ_SUCCESS);
  // Across is 3 x cos 90 + 4 x sin 90 = 4, and along is 3 x sin 90 - 4 x cos 90 = 3.
  EXPECT_NEAR(a.across[2], 4.0, 1e-9);
  EXPECT_NEAR(a.along[2], 3.0, 1e-9);
  EXPECT_EQ(a.bath[2], 10.0);
  // Extract then insert with the arrays unchanged gives back the sounding.
  ASSERT_EQ(qz_insert(0, ptr, store(), QZ_DATA_DATA, a.time_i, a.time_d, a.lon, a.lat, a.speed, a.heading, a.nbath,
                      a.namp, 0, a.flag.data(), a.bath.data(), a.amp.data(), a.across.data(), a.along.data(),
                      a.ss.data(), a.ssx.data(), a.ssl.data(), a.comment.data(), &error),
            QZ_SUCCESS);
  // The way back goes through a rotation in double and a store in float, hence the tolerance. z
  // only changes sign twice and is compared exactly.
  EXPECT_NEAR(w.corbathy.x[0], 3.0f, 1e-5);
  EXPECT_NEAR(w.corbathy.y[0], 4.0f, 1e-5);
  EXPECT_EQ(w.corbathy.z[0], -10.0f);
  w.kind = QZ_DATA_SENSOR_PARAMETERS;
  EXPECT_EQ(qz_extract_nav(0, ptr, store(), &kind, time_i, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                           &v[8], &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
}

// At verbose 5 every record read is listed field by field; the values
// listed are the bytes written.
TEST_F(Wassp, VerboseListingShowsEveryRecordsFieldsAsWritten) {
  PingSpec g;
  g.p = 1;
  g.beams = g.soundings = 3;
  Blob f = mcomment("dump me");
  append(f, nvupdate(1));
  append(f, genbathy(g));
  append(f, corbathy(g));
  append(f, rawsonar(2, 2, kSum));
  append(f, gen_sens("$GPZDA", kSum));
  append(f, sensprop(1, kSum));
  append(f, sys_prop(kSum));
  append(f, wcd_navi(2, kSum));
  append(f, raw_record("SYS_CFG1", 3));
  const std::string path = write(f);

  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1930, 1, 1, 0, 0, 0, 0}, etime[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0, last = 0;
  void *sonar = nullptr;
  testing::internal::CaptureStderr();
  if (qz_read_init(5, path.c_str(), QZF_WASSPENL, 1, 0, bounds, btime, etime, 0.0, 1e9, &sonar, &btime_d, &etime_d, &nb,
                   &na, &ns, &error) == QZ_SUCCESS) {
    // Reads into the store the descriptor owns, so the test does not allocate or free one.
    void *st = static_cast<qz_io_descriptor *>(sonar)->own_store;
    for (int guard = 0; guard < 50; guard++) {
      int kind = 0;
      // Reading stops on a positive error only, so a negative one for a single refused record
      // would not cut the listing short.
      if (qz_read_ping(5, sonar, st, &kind, &last) != QZ_SUCCESS && last > 0) break;
    }
    qz_close(0, &sonar, &error);
  }
  const std::string err = testing::internal::GetCapturedStderr();
  // Starts at 0, so this also fails when qz_read_init did not succeed and the loop was skipped.
  ASSERT_EQ(last, QZ_ERROR_READ_EOF);
  const char *expected[] = {
      "\ndbg5  Values read in SONARCORE function <qzr_wasspenl_rd_mcomment>\n",
      "dbg5       mcomment->comment_length:             7\n",
      "dbg5       mcomment->comment_message:            dump me\n",
      "dbg5       nvupdate->latitude:                   -42.000000\n",
      "dbg5       nvupdate->nadir_depth:                56.000000\n",
      "dbg5       nvupdate->checksum:                   572662306\n",
      "\ndbg5  Values read in SONARCORE function <qzr_wasspenl_rd_genbathy>\n",
      "dbg5       genbathy->ping_number:                1\n",
      "dbg5       genbathy->transducer_serial_number:   123456789012\n",
      "dbg5       genbathy->year:                       2023\n",
      "dbg5       genbathy->rx_angle[  2]:              -59.000000\n",
      "dbg5       genbathy->flags[  2]:                 7\n",
      "dbg5       genbathy->checksum:                   286331153\n",
      "dbg5       corbathy->latitude:                   -41.251000\n",
      "dbg5       corbathy->z[  1]:                     -21.100000\n",
      "dbg5       corbathy->quality[  2]:               3\n",
      "dbg5       rawsonar->beam_index[  1]:            1\n",
      "dbg5       rawsonar->rawdata[  3]:               21\n",
      "dbg5       gen_sens->message:                    $GPZDA\n",
      "dbg5       sensprop->spare[  7]:                 7\n",
      "dbg5       sensprop->offset_z[  0]:              3.000000\n",
      "dbg5       sys_prop->sw_version[  3]:            106\n",
      "dbg5       sys_prop->transceiver_sn:             110\n",
      "dbg5       wcd_navi->wcdata_y[  1]:              -2.000000\n",
      "dbg5       sys_cfg1->sys_cfg1_data[  0]:           90\n",
      "dbg5       sys_cfg1->sys_cfg1_data[ 18]:           27\n",
  };
  // Each line is searched for separately, so neither the order of the lines nor extra output
  // matters.
  for (const char *line : expected) EXPECT_NE(err.find(line), std::string::npos) << line;
}

}  // namespace

}  // namespace test_wasspenl
