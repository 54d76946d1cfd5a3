// Tagged binary Hydrosweep DS format 24 on files built byte by byte: the
// search for "data", both kind numberings, body values, derived fields,
// values that last from record to record, copies and the writer's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/hydrosweep/tests/support/hsds_test.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_hsvrtaih {

namespace {

using qz::test::hsds::kinds;
using qz::test::hsds::read_all;
using Blob = std::vector<unsigned char>;

// Ending errors are moved down by 100 so that they can stand in one list with the record kinds,
// which are small positive numbers; the offset must agree with the one kinds() uses.
constexpr int kEof = -100 + QZ_ERROR_READ_EOF;
constexpr int kBad = -100 + QZ_ERROR_UNINTELLIGIBLE;

// A body of `size` zero bytes with big-endian fields patched in.
struct Body {
  Blob b;
  // Bytes that no setter touches stay zero, which also ends any text shorter than its field.
  explicit Body(size_t size) : b(size, 0) {}
  // The explicit template argument fixes the width at two bytes. Nothing checks the offset, so off
  // + 2 must stay within the size given to the constructor.
  Body &i16(size_t off, int v) {
    qz::put_be<int16_t>(b.data() + off, static_cast<int16_t>(v));
    return *this;
  }
  Body &i32(size_t off, int v) {
    qz::put_be<int32_t>(b.data() + off, v);
    return *this;
  }
  Body &f32(size_t off, float v) {
    qz::put_be<float>(b.data() + off, v);
    return *this;
  }
  // Copies the characters without a terminator, so a text may fill its field to the last byte.
  Body &text(size_t off, const std::string &t) {
    std::memcpy(b.data() + off, t.data(), t.size());
    return *this;
  }
  // Position and time block.
  Body &when(float lon, float lat, int year, int month, int day, int hour, int minute, int second, bool alt = true) {
    f32(0, lon).f32(4, lat).i16(8, year).i16(10, month).i16(12, day).i16(14, hour).i16(16, minute).i16(18, second);
    // The alternate time is one minute and one second later, so a reader that mixes up the two
    // times is caught: 9:10 gives 10 and 11.
    if (alt) i16(20, minute + 1).i16(22, second + 1);
    return *this;
  }
};

// The size in the header is given apart from the body so that a test can make the two disagree, as
// with size 12 before a ping of 952 bytes.
Blob record(int kind, int size, const Blob &body) {
  Blob r = {'d', 'a', 't', 'a', 0, 0, 0, 0};
  qz::put_be<uint16_t>(r.data() + 4, static_cast<uint16_t>(kind));
  qz::put_be<uint16_t>(r.data() + 6, static_cast<uint16_t>(size));
  r.insert(r.end(), body.begin(), body.end());
  return r;
}
Blob record(int kind, const Blob &body) {
  return record(kind, static_cast<int>(body.size()), body);
}

// A survey (or calibration) ping whose values a copy writes back unchanged.
Body ping(int year = 1997) {
  // The last array begins at 832 and holds 59 values of two bytes, so it ends at 950; the final
  // two bytes stay zero.
  Body p(952);
  p.when(-70.25f, 41.5f, year, 6, 7, 8, 9, 10);
  p.f32(24, 181.5f).f32(28, 0.5f).f32(32, 6.25f).text(36, "G").f32(40, -1.5f).i16(44, 3);
  p.f32(48, 4321.5f).f32(52, 0.1f).i16(56, 7);
  // Each array counts up from its own base, so one read from a wrong offset gives wrong values.
  // Distances run from -2900 to 2900 with beam 29 at zero, and beam 10 alone has a negative depth.
  for (int k = 0; k < 59; k++) {
    p.i16(58 + 2 * k, (k - 29) * 100).i16(176 + 2 * k, k == 10 ? -430 : 4300 + k);
    p.i16(320 + 2 * k, 5000 + k).i16(558 + 2 * k, 20 + k).i16(708 + 2 * k, 30 + k).i16(832 + 2 * k, 40 + k);
  }
  p.f32(296, 182.0f).f32(300, 6.0f).f32(304, 0.25f).f32(308, 2.5f).f32(312, 5.75f).f32(316, 0.001f);
  for (int g = 0; g < 11; g++) p.f32(440 + 4 * g, 180.0f + g);
  p.text(484, "M");
  for (int f = 0; f < 15; f++) p.i16(486 + 2 * f, 100 + f);
  p.f32(516, 1.5f).i16(520, 61).i16(522, 62).i16(524, 63);
  for (int g = 0; g < 16; g++) p.i16(526 + 2 * g, g).i16(676 + 2 * g, 16 - g);
  // This scale and the nonzero backscatter above keep the reader from deriving its own values,
  // which a byte-identical copy depends on.
  p.f32(828, 0.5f);
  return p;
}

Body mean_velocity(float draught) {
  Body m(40);
  m.when(-70.0f, 41.0f, 1997, 6, 7, 8, 0, 0).f32(24, draught).f32(28, 1495.5f).f32(32, 1502.25f).f32(36, 0.75f);
  return m;
}

// All 30 points are filled whatever the count says, so the count can be 31 while the body keeps
// its 264 bytes (24 + 2 * 30 * 4).
Body profile(int count) {
  Body v(264);
  // No alternate time here: the 32-bit count takes bytes 20 to 23, where the other bodies hold it.
  v.when(-70.0f, 41.0f, 1997, 6, 7, 8, 1, 0, false).i32(20, count);
  for (int i = 0; i < 30; i++) v.f32(24 + 4 * i, 10.0f * i).f32(144 + 4 * i, 1500.0f + i);
  return v;
}

Body standby() {
  Body s(52);
  s.when(-70.0f, 41.0f, 1997, 6, 7, 8, 2, 0).f32(24, 90.0f).f32(32, 3.0f).text(36, "W").i16(44, 2).f32(48, 1234.5f);
  return s;
}

// The text starts at byte 32 of 44. The longest one used has eight characters, with no terminator
// of its own counted in them.
Body nav_source(const std::string &sensors) {
  Body n(44);
  n.when(-70.0f, 41.0f, 1997, 6, 7, 8, 3, 0).f32(24, 1.5f).f32(28, -2.5f).text(32, sensors);
  return n;
}

Body comment(const std::string &text) {
  Body c(200);
  c.text(0, text);
  return c;
}

Blob join(std::initializer_list<Blob> parts) {
  Blob out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Repeats eight bytes that hold "dat" and "da" but never "data", so the search meets false starts.
// The length picks the ending: 1 ends in "d", 3 and 11 in "dat", so that a record after 11 bytes
// reads "datdata" and the search must not lose its real start.
Blob garbage(size_t n) {
  Blob g(n);
  for (size_t i = 0; i < n; i++) g[i] = static_cast<unsigned char>("dat\x01xdaZ"[i % 8]);
  return g;
}

class Hsvrtaih : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  std::string write(const Blob &bytes, const std::string &name = "in.fbt") {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
  // Every call reuses the name in.fbt, so a test with several cases reads one file at a time.
  std::vector<qz::test::hsds::Read> read(const Blob &bytes) { return read_all(QZF_HSVRTAIH, write(bytes)); }
};

// Sends one record of each kind through the reader with false starts between them, then compares
// fields from the start, middle and end of each body, so that a shifted offset shows.
TEST_F(Hsvrtaih, GarbageIsSkippedAndEveryKindReads) {
  const auto reads = read(join({garbage(13), record(1, ping().b), garbage(5), record(2, comment("hello").b),
                                record(4, ping().b), record(5, mean_velocity(4.5f).b), garbage(1),
                                record(6, profile(7).b), record(7, standby().b), record(8, nav_source("GPS").b),
                                garbage(3)}));
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, 2, 4, 5, 6, 7, 8, kEof}));
  const qzsys_hsds &s = reads[0].store;
  EXPECT_FLOAT_EQ(s.longitude, -70.25);
  EXPECT_EQ(s.year, 1997);
  EXPECT_EQ(s.alt_minute, 10);
  EXPECT_EQ(s.alt_second, 11);
  EXPECT_DOUBLE_EQ(s.course_true, 181.5);
  EXPECT_EQ(s.speed_reference[0], 'G');
  EXPECT_EQ(s.track, 3);
  EXPECT_FLOAT_EQ(s.depth_center, 4321.5);
  EXPECT_FLOAT_EQ(s.depth_scale, 0.1);
  EXPECT_EQ(s.spare, 7);
  EXPECT_EQ(s.distance[0], -2900);
  EXPECT_EQ(s.depth[58], 4358);
  EXPECT_EQ(s.depth[10], -430);
  EXPECT_EQ(s.travel_time[5], 5005);
  EXPECT_FLOAT_EQ(s.gyro_heading[10], 190.0);
  EXPECT_EQ(s.mode[0], 'M');
  // Values 13 and 14 of the fifteen that ping() writes from byte 486 as 100 + f, so they close
  // that block.
  EXPECT_EQ(s.increase_int_far, 113);
  EXPECT_EQ(s.gain_center, 114);
  EXPECT_EQ(s.echo_scal_center, 63);
  EXPECT_EQ(s.gain[15], 15);
  EXPECT_EQ(s.amplitude[58], 78);
  EXPECT_EQ(s.echo_scale[0], 16);
  EXPECT_EQ(s.echo_duration[1], 31);
  EXPECT_DOUBLE_EQ(s.back_scale, 0.5);
  EXPECT_EQ(s.back[2], 42);
  EXPECT_STREQ(reads[1].store.comment, "hello");
  EXPECT_EQ(reads[1].store.year, 2000);  // a comment has year 0
  EXPECT_EQ(reads[4].store.num_vel, 7);
  // The last of 30 points, 1500 + 29, is there although the count is 7: the whole table is read
  // whatever the count.
  EXPECT_FLOAT_EQ(reads[4].store.velocity[29], 1529.0);
  // The mean velocity record before it has alternate minute 1, and none of that is left in this
  // record.
  EXPECT_EQ(reads[4].store.alt_minute, 0);
  EXPECT_DOUBLE_EQ(reads[5].store.depth_center, 1234.5);
  EXPECT_EQ(reads[5].store.speed_reference[0], 'W');
  EXPECT_STREQ(reads[6].store.sensors, "GPS");
  EXPECT_DOUBLE_EQ(reads[6].store.pos_corr_y, -2.5);
  EXPECT_EQ(kinds(read(garbage(50))), (std::vector<int>{kEof}));
}

// In the older numbering each kind from 3 to 7 is one lower than now, and the body size tells the
// two apart: kind 4 with 952 bytes stays 4, with 40 bytes it becomes 5. Kind 7 stays 7 with 52
// bytes and becomes 8 with 44.
TEST_F(Hsvrtaih, OldKindNumbersArePromotedBySize) {
  const struct {
    int kind;
    Blob body;
    std::vector<int> kinds;
  } cases[] = {
      {3, ping().b, {4, 1, kEof}},
      {4, ping().b, {4, 1, kEof}},
      {4, mean_velocity(1.0f).b, {5, 1, kEof}},
      {5, profile(3).b, {6, 1, kEof}},
      {6, standby().b, {7, 1, kEof}},
      {7, nav_source("POS").b, {8, 1, kEof}},
      {7, standby().b, {7, 1, kEof}},
      // Kind 3 of any other size has no body: the search resumes after its header.
      {3, Blob(40, 0), {kBad, 1, kEof}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " size " << c.body.size());
    // The ping after each case shows that the reader took just the right number of bytes and finds
    // the next record.
    EXPECT_EQ(kinds(read(join({record(c.kind, c.body), record(1, ping().b)}))), c.kinds);
  }
  // A wrong size on a current kind still reads the kind's whole body.
  EXPECT_EQ(kinds(read(join({record(1, 12, ping().b), record(2, comment("x").b)}))), (std::vector<int>{1, 2, kEof}));
}

TEST_F(Hsvrtaih, DerivedFieldsOfPings) {
  // Builds a ping with only the inputs of the derived fields changed. With back false all 59
  // backscatter values are zero, the case in which the reader derives them.
  auto with = [](int kind, float depth_center, std::vector<int> gains, int amplitude, bool back) {
    Body p = ping();
    p.f32(48, depth_center);
    for (int g = 0; g < 16; g++) p.i16(526 + 2 * g, gains[g]);
    for (int k = 0; k < 59; k++) p.i16(558 + 2 * k, amplitude).i16(832 + 2 * k, back ? 9 : 0);
    return record(kind, p.b);
  };
  const std::vector<int> halves = {5, 5, 5, 5, 5, 5, 5, 5, 7, 7, 7, 7, 7, 7, 7, 7};
  const std::vector<int> zeros(16, 0), ones(16, 1), twos(16, 2);
  const auto reads =
      read(join({with(1, 15000.0f, halves, 10, true), with(4, 15000.0f, halves, 10, true),
                 with(1, 12000.0f, zeros, 10, false), with(1, 0.0f, ones, 10, false), with(1, 0.0f, twos, 10, false)}));
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, 4, 1, 1, 1, kEof}));
  EXPECT_FLOAT_EQ(reads[0].store.depth_center, 150.0);  // only survey pings were kept in centimetres
  EXPECT_FLOAT_EQ(reads[1].store.depth_center, 15000.0);
  // A survey ping of 12000 is left alone while one of 15000 is divided by 100, so the conversion
  // depends on the value as well as on the kind.
  EXPECT_FLOAT_EQ(reads[2].store.depth_center, 12000.0);
  // Eight gains of 5 followed by eight of 7 become four 5s, the eight 7s, then the other four 5s.
  const std::vector<int> rearranged = {5, 5, 5, 5, 7, 7, 7, 7, 7, 7, 7, 7, 5, 5, 5, 5};
  EXPECT_EQ(std::vector<int>(reads[0].store.gain, reads[0].store.gain + 16), rearranged);
  EXPECT_EQ(std::vector<int>(reads[1].store.gain, reads[1].store.gain + 16), rearranged);
  EXPECT_EQ(reads[0].store.back[30], 9);  // a record's own backscatter stays
  EXPECT_DOUBLE_EQ(reads[0].store.back_scale, 0.5);
  const struct {
    size_t read;
    // All amplitudes are 10 and only the gain differs: 0, 1 and 2 give 1000, 501 and 251, a factor
    // of 10^-0.3 for each step. The scale becomes 1.0 in place of the 0.5 in the record.
    int back;
  } derived[] = {{2, 1000}, {3, 501}, {4, 251}};
  for (const auto &c : derived) {
    SCOPED_TRACE(c.read);
    EXPECT_DOUBLE_EQ(reads[c.read].store.back_scale, 1.0);
    EXPECT_EQ(reads[c.read].store.back[0], c.back);
    EXPECT_EQ(reads[c.read].store.back[58], c.back);
  }
}

// Pings carry no draught, velocity profile or sensor names of their own. The first ping shows the
// defaults, and the last one shows what the records between have left.
TEST_F(Hsvrtaih, MeanVelocityProfileAndSensorsLastUntilReplaced) {
  const auto reads = read(join({record(1, ping().b), record(5, mean_velocity(4.5f).b), record(6, profile(20).b),
                                record(6, profile(31).b), record(8, nav_source("ABCDEFGH").b), record(1, ping().b)}));
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, 5, 6, kBad, 8, 1, kEof}));
  EXPECT_DOUBLE_EQ(reads[0].store.draught, 0.0);
  EXPECT_STREQ(reads[0].store.sensors, "POS");
  const qzsys_hsds &s = reads[5].store;
  EXPECT_DOUBLE_EQ(s.draught, 4.5);
  EXPECT_DOUBLE_EQ(s.mean_velocity, 1495.5);
  EXPECT_DOUBLE_EQ(s.keel_velocity, 1502.25);
  EXPECT_DOUBLE_EQ(s.tide, 0.75);
  EXPECT_EQ(s.num_vel, 20);  // the refused profile of 31 points never reaches a record
  EXPECT_STREQ(s.sensors, "ABCDEFGH");  // eight characters, terminated in the store
}

TEST_F(Hsvrtaih, TwoDigitYearsAndTextsThatFillTheirField) {
  const struct {
    // The expected years fit one rule: below 100 add 1900, then below 1962 add 100. So 61 becomes
    // 1961 and then 2061, while 62 stops at 1962.
    int year, expected;
  } years[] = {{95, 1995}, {62, 1962}, {5, 2005}, {61, 2061}, {1961, 2061}, {1962, 1962}, {2003, 2003}};
  for (const auto &c : years) {
    SCOPED_TRACE(c.year);
    const auto reads = read(record(1, ping(c.year).b));
    ASSERT_EQ(reads.size(), 2u);
    EXPECT_EQ(reads[0].store.year, c.expected);
  }
  // The text fills all 200 bytes, and the store keeps 199 to leave room for the terminator. The
  // ping behind it shows that the full body was still consumed.
  const auto reads = read(join({record(2, comment(std::string(200, 'w')).b), record(1, ping().b)}));
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, kEof}));
  EXPECT_EQ(std::string(reads[0].store.comment), std::string(199, 'w'));
}

// A record that lacks its last 100 bytes is not handed out in part: the list goes straight to the
// end of file. The same holds for a header that stops before its size.
TEST_F(Hsvrtaih, TruncatedBodyEndsTheData) {
  Blob cut = record(1, ping().b);
  cut.resize(cut.size() - 100);
  EXPECT_EQ(kinds(read(join({record(2, comment("a").b), cut}))), (std::vector<int>{2, kEof}));
  Blob header_only = {'d', 'a', 't', 'a', 0, 1};
  EXPECT_EQ(kinds(read(header_only)), (std::vector<int>{kEof}));
}

TEST_F(Hsvrtaih, CutPastTwoAndFourGigabytesGivesTheTrueOffset) {
  // A record cut short by the end of a file past 2 and 4 GB: the warning
  // gives the record's offset, not the reader's count, which has wrapped,
  // nor where the search for it began when bytes lie before its sync word.
  const Blob first = record(2, comment("a").b);
  Blob cut = record(1, ping().b);
  cut.resize(cut.size() - 100);
  for (const size_t skipped : {size_t{0}, size_t{11}}) {
    const Blob bytes = join({first, garbage(skipped), cut});
    for (const long long at : {(1LL << 31) + 3, (1LL << 32) + 5}) {
      SCOPED_TRACE(std::to_string(at) + " after " + std::to_string(skipped) + " skipped bytes");
      int error = 0;
      const std::string err = qz::test::read_past_hole(dir.path("cut.fbt"), bytes, at, QZF_HSVRTAIH, &error);
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
      // With the data placed at 2^31 + 3, the comment record takes 208 bytes, so after 11 skipped
      // bytes the expected offset is 2147483870.
      const std::string where = "cut short inside a record at byte " + std::to_string(at + first.size() + skipped);
      // The newline in the search text keeps a longer number with the same leading digits from
      // matching.
      EXPECT_NE(err.find(where + "\n"), std::string::npos) << err;
    }
  }
}

// The input has no garbage and no values that the reader converts or derives, so every byte must
// come back.
TEST_F(Hsvrtaih, CopyThroughTheFormatIsByteIdentical) {
  const Blob bytes = join({record(2, comment("survey line 4").b), record(1, ping().b), record(4, ping(2001).b),
                           record(5, mean_velocity(4.5f).b), record(6, profile(12).b), record(7, standby().b),
                           record(8, nav_source("GPS1").b), record(1, ping().b)});
  const auto in = write(bytes);
  const auto out = dir.path("out.fbt");
  std::vector<std::string> dump;
  int before = 0, after = 0, nmax = 0, overflow = 0, error = 0;
  size_t bytes_held = 0;
  qz_memory_status(0, &before, &nmax, &overflow, &bytes_held, &error);
  const auto r = qz::test::copy_file(QZF_HSVRTAIH, in, out, &dump);
  qz_memory_status(0, &after, &nmax, &overflow, &bytes_held, &error);
  EXPECT_EQ(after, before);  // no tracked block left behind
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_written, 8);
  EXPECT_EQ(qz::test::read_file(out), bytes);
  ASSERT_EQ(dump.size(), 8u);
  // Beam 10 was written as -430 with a scale of 0.1; the dump gives the depth as 43.0000 without
  // its sign, behind a 5.
  EXPECT_NE(dump[1].find("b10[5 43.0000"), std::string::npos) << dump[1];
  EXPECT_NE(dump[1].find("a2[21.0000]"), std::string::npos) << dump[1];
}

TEST_F(Hsvrtaih, WriterRefusesBeforeWritingAnything) {
  qzsys_hsds big = qz::test::hsds::store_of(QZ_DATA_DATA);
  // 40000 is beyond 32767, the most that the 16-bit depth field can hold.
  big.depth[7] = 40000;
  qzsys_hsds profile_too_long = qz::test::hsds::store_of(QZ_DATA_VELOCITY_PROFILE);
  profile_too_long.num_vel = 31;
  const struct {
    qzsys_hsds store;
    int error;
  } cases[] = {
      {big, QZ_ERROR_BAD_PARAMETER},
      {profile_too_long, QZ_ERROR_BAD_PARAMETER},
      {qz::test::hsds::store_of(QZ_DATA_HEADER), QZ_ERROR_BAD_WRITE_KIND},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.store.kind);
    const auto path = dir.path("refused.fbt");
    EXPECT_EQ(qz::test::hsds::write_stores(QZF_HSVRTAIH, path, {c.store}), (std::vector<int>{c.error}));
    // An empty file shows that the check comes before the first byte goes out, so a refused record
    // leaves no partial header behind.
    EXPECT_TRUE(qz::test::read_file(path).empty());
  }
}

TEST_F(Hsvrtaih, ReadWithoutStoreConsumesTheRecord) {
  void *ptr = qz::test::hsds::open_read(QZF_HSVRTAIH, write(join({record(7, standby().b), record(2, comment("c").b)})));
  ASSERT_NE(ptr, nullptr);
  auto *d = static_cast<qz_io_descriptor *>(ptr);
  int error = 0;
  // With a null store the call still succeeds and sets the kind. The next read finds the comment,
  // so the standby body was passed over as well.
  EXPECT_EQ(d->read_ping(0, d, nullptr, &error), QZ_SUCCESS);
  EXPECT_EQ(d->new_kind, QZ_DATA_STANDBY);
  EXPECT_EQ(d->read_ping(0, d, d->own_store, &error), QZ_SUCCESS);
  EXPECT_EQ(d->new_kind, QZ_DATA_COMMENT);
  // Checked before qz_close, because this store belongs to the descriptor.
  EXPECT_STREQ(static_cast<qzsys_hsds *>(d->own_store)->comment, "c");
  qz_close(0, &ptr, &error);
}

}  // namespace

}  // namespace test_hsvrtaih
