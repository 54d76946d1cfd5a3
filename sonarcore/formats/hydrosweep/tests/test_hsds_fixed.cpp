// Fixed-record Hydrosweep DS formats 22, 23 and 25 on files built byte by
// byte: decoded values, beam order, comments, damaged records, byte-identical
// copies and the writers' refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "sonarcore/formats/hydrosweep/tests/support/hsds_test.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_hsds_fixed {

namespace {

using qz::test::Bytes;
using qz::test::hsds::kinds;
using qz::test::hsds::read_all;

// Builds survey and comment records byte by byte from one set of field values, sends them through
// the readers and writers, and compares what comes out with numbers worked out by hand. Record
// builders make single records, join strings them into a file image, and the fixture puts that
// image into a temporary directory for the reader. Outcomes are compared as a list in which a good
// read shows its kind and a failed one shows -100 plus its error code, so one comparison covers
// order, kinds and the end of the data. The copy tests go the other way, from a store through a
// writer back to bytes. Many expected numbers follow from the sample record, so a change there
// moves them too.
constexpr int kBeams = QZSYS_HSDS_BEAMS;

// Values of one survey record as the file holds them.
struct Survey {
  // Day 62 of 1995 is 31 + 28 + 3, so 3 March. Minute 754 is 12 x 60 + 34, so 12:34, and 4599
  // hundredths are 45.99 s.
  int year = 1995, yday = 62, minute_of_day = 754, hundredths = 4599;  // formats 23, 25
  // Deliberately another moment than the fields above, 5 March 1995 12:13:20.25, so a test that
  // mixed up the two time layouts would fail.
  uint32_t seconds = 794405600u, micro = 250000u;                      // format 22
  // Counts of 1e-7 degree: 123456789 reads as 12.3456789.
  int32_t lat = 123456789, lon = -654321000;
  // Angles are in tenths of a degree, so 1234 is 123.4 and -15 is -1.5. The unit of speed depends
  // on the format: 1000 reads as 100 m/s in format 22 but as about 5.09 m/s in format 23. A scale
  // of 10 means 0.1 m per depth or distance count.
  int16_t heading = 1234, course = 1250, speed = 1000, pitch = -15, scale = 10;
  char speed_ref = 'G';
  int16_t depth[kBeams] = {}, distance[kBeams] = {};  // in file order
};

// Gives the beams distinct values so that a shifted or reversed array shows up. Beam 3 is
// negative, which marks a flagged sounding, and beam 4 is zero, which marks a missing one.
Survey sample_survey() {
  Survey s;
  for (int j = 0; j < kBeams; j++) {
    s.depth[j] = static_cast<int16_t>(j == 3 ? -(2000 + j) : j == 4 ? 0 : 2000 + 10 * j);
    // Distances run from -2030 to 2030 and are zero at beam 29, the middle of the 59.
    s.distance[j] = static_cast<int16_t>((j - 29) * 70);
  }
  return s;
}

// A format 23 (big-endian) or 25 (little-endian) survey record.
std::vector<unsigned char> uri_survey(const Survey &v, int little_endian) {
  // The byte order is fixed here once and applies to each multi-byte value appended below, so the
  // two formats share a single layout.
  Bytes b(little_endian);
  // The time fields go from finest to coarsest: hundredths, minute of day, day of year, year.
  b.i16(static_cast<int16_t>(v.hundredths)).i16(static_cast<int16_t>(v.minute_of_day));
  b.i16(static_cast<int16_t>(v.yday)).i16(static_cast<int16_t>(v.year));
  b.i32(v.lat).i32(v.lon).i16(v.heading).i16(v.course).i16(v.speed).i16(v.pitch).i16(v.scale);
  b.u8(static_cast<uint8_t>(v.speed_ref)).u8(0);
  for (int16_t d : v.depth) b.i16(d);
  for (int16_t x : v.distance) b.i16(x);
  // 28 header bytes plus 2 x 59 values of 2 bytes make 264. The depths therefore start at offset
  // 28, which the many-records test relies on when it patches a depth byte.
  EXPECT_EQ(b.size(), 264u);
  return b.data();
}

// A format 22 survey record, always big-endian. It takes its time from seconds and micro and
// ignores the calendar fields, so a test that wants a bad or whole-second time must change those
// two.
std::vector<unsigned char> edmb_survey(const Survey &v) {
  Bytes b(QZ_BIG_ENDIAN);
  b.u32(v.seconds).u32(v.micro).zeros(8).i32(v.lat).i32(v.lon);
  // The scale field is a constant 100 and v.scale is not used: depths and distances in this format
  // are whole metres, whatever the sample's scale says.
  b.i16(v.heading).i16(v.course).i16(v.speed).i16(v.pitch).i16(100);
  for (int16_t d : v.depth) b.i16(d);
  for (int16_t x : v.distance) b.i16(x);
  b.u8(static_cast<uint8_t>(v.speed_ref)).u8(0).zeros(16);
  // 34 bytes come before the depths, 236 hold depths and distances, and 18 follow, which makes
  // 288.
  EXPECT_EQ(b.size(), 288u);
  return b.data();
}

// Builds a comment record: marker, then text, then zeros up to the record size. Text that does not
// fit is cut, and size must be at least the length of the marker. The zero fill matters to the
// copy test, which expects the writer to pad in the same way.
std::vector<unsigned char> comment(const std::string &marker, const std::string &text, size_t size) {
  std::vector<unsigned char> r(size, 0);
  std::memcpy(r.data(), marker.data(), marker.size());
  std::memcpy(r.data() + marker.size(), text.data(), std::min(text.size(), size - marker.size()));
  return r;
}

// Concatenates records with nothing between them, since fixed-size records are found by their
// length alone.
std::vector<unsigned char> join(std::initializer_list<std::vector<unsigned char>> parts) {
  std::vector<unsigned char> out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Gives each test its own temporary directory. Within a test, writing the same name again replaces
// the earlier content, which the loops over formats use.
class HsdsFixedFiles : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  std::string write(const std::string &name, const std::vector<unsigned char> &bytes) {
    const std::string path = dir.path(name);
    // A failed write is reported without stopping the test, because a fatal assertion cannot be
    // used in a function that returns a value.
    EXPECT_TRUE(qz::test::write_file(path, bytes));
    return path;
  }
};

TEST_F(HsdsFixedFiles, Format23SurveyFieldsEqualTheEncodedValues) {
  const Survey v = sample_survey();
  // 250 characters fit into the 262 bytes after the marker, so the file holds the whole text and
  // any shortening happens in the reader.
  const std::string long_text(250, 'x');
  const auto path = write("a.uri", join({uri_survey(v, QZ_BIG_ENDIAN), comment("cc", long_text, 264),
                                         uri_survey(v, QZ_BIG_ENDIAN)}));
  const auto reads = read_all(QZF_HSURICEN, path);
  // The second survey shows that the reader is still on a record boundary after the long comment.
  // The last entry is the read that met the end of the file.
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, 2, 1, -100 + QZ_ERROR_READ_EOF}));
  const qzsys_hsds &s = reads[0].store;
  EXPECT_EQ(s.year, 1995);
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.day, 3);
  EXPECT_EQ(s.hour, 12);
  EXPECT_EQ(s.minute, 34);
  EXPECT_EQ(s.second, 45);  // hundredths 4599
  EXPECT_DOUBLE_EQ(s.latitude, 12.3456789);
  EXPECT_DOUBLE_EQ(s.longitude, -65.4321);
  EXPECT_DOUBLE_EQ(s.course_true, 123.4);
  EXPECT_DOUBLE_EQ(s.course_ground, 125.0);
  EXPECT_DOUBLE_EQ(s.pitch, -1.5);
  // The store holds metres per second; this value is about 18.33 km/h.
  EXPECT_NEAR(s.speed, 5.092593, 1e-9);
  EXPECT_DOUBLE_EQ(s.depth_scale, 0.1);
  EXPECT_EQ(s.speed_reference[0], 'G');
  EXPECT_EQ(s.depth[0], 2000);
  EXPECT_EQ(s.depth[3], -2003);
  EXPECT_EQ(s.depth[58], 2580);
  EXPECT_EQ(s.distance[0], -29 * 70);
  // The middle beam in metres: beam 29 holds 2000 + 10 x 29 = 2290 counts, times 0.1.
  EXPECT_DOUBLE_EQ(s.depth_center, 229.0);
  EXPECT_EQ(s.spare, 1);
  // These records carry neither amplitudes nor a draught, so both fields must stay zero rather
  // than keep something from elsewhere.
  EXPECT_DOUBLE_EQ(s.back_scale, 0.0);
  EXPECT_DOUBLE_EQ(s.draught, 0.0);
  // The store keeps 199 characters of a longer comment, terminated.
  EXPECT_EQ(std::string(reads[1].store.comment), std::string(199, 'x'));
}

// The file lists the beams in the opposite order to the store, so value j of the file must land in
// beam 58 - j. Depths and distances have to be turned together, or soundings would move to the
// wrong side.
TEST_F(HsdsFixedFiles, Format22ReversesBeamsAndReadsWholeMetres) {
  const Survey v = sample_survey();
  const auto path = write("a.edmb", join({comment("zzzz", "first line", 288), edmb_survey(v)}));
  const auto reads = read_all(QZF_HSVREDMB, path);
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, -100 + QZ_ERROR_READ_EOF}));
  EXPECT_STREQ(reads[0].store.comment, "first line");
  const qzsys_hsds &s = reads[1].store;
  EXPECT_EQ(s.depth[58], v.depth[0]);  // the first value in the file is the starboard-most beam
  EXPECT_EQ(s.depth[0], v.depth[58]);
  EXPECT_EQ(s.distance[58], v.distance[0]);
  EXPECT_DOUBLE_EQ(s.depth_scale, 1.0);
  // The count is in tenths of a metre per second, so 1000 gives 100.0.
  EXPECT_DOUBLE_EQ(s.speed, 100.0);
  EXPECT_EQ(s.year, 1995);
  EXPECT_EQ(s.month, 3);
  EXPECT_EQ(s.day, 5);
  EXPECT_EQ(s.hour, 12);
  EXPECT_EQ(s.minute, 13);
  EXPECT_EQ(s.second, 20);
}

// Reads the same values in both byte orders and expects equal stores. No numbers are repeated
// here: the format 23 test already ties those to the file.
TEST_F(HsdsFixedFiles, Format25IsTheLittleEndianImageOfFormat23) {
  const Survey v = sample_survey();
  const auto big = write("a.uri", join({uri_survey(v, QZ_BIG_ENDIAN), comment("cc", "note", 264)}));
  const auto little = write("a.vax", join({uri_survey(v, QZ_LITTLE_ENDIAN), comment("cc", "note", 264)}));
  const auto r23 = read_all(QZF_HSURICEN, big);
  const auto r25 = read_all(QZF_HSURIVAX, little);
  ASSERT_EQ(kinds(r23), kinds(r25));
  // Survey, comment and the end of the data. The loop stops after two because the third outcome
  // has no record behind it.
  ASSERT_EQ(r23.size(), 3u);
  for (size_t i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    // Compares the complete structure, so a field that only one of the readers sets is caught as
    // well.
    EXPECT_EQ(std::memcmp(&r23[i].store, &r25[i].store, sizeof(qzsys_hsds)), 0);
  }
}

// A survey ping leaves its time in the descriptor; a comment after it does
// not change it.
TEST_F(HsdsFixedFiles, ReadersLeaveThePingTimeInTheDescriptor) {
  const Survey v = sample_survey();
  const struct {
    int format;
    std::vector<unsigned char> bytes;
    // Year, month, day, hour, minute, second and microsecond. The last element holds the fraction
    // that the store drops: 99 hundredths become 990000.
    int time_i[7];
    double time_d;
  } cases[] = {
      {QZF_HSVREDMB, join({edmb_survey(v), comment("zzzz", "x", 288)}), {1995, 3, 5, 12, 13, 20, 250000}, 794405600.25},
      {QZF_HSURICEN, join({uri_survey(v, QZ_BIG_ENDIAN), comment("cc", "x", 264)}), {1995, 3, 3, 12, 34, 45, 990000},
       794234085.99},
      {QZF_HSURIVAX, join({uri_survey(v, QZ_LITTLE_ENDIAN), comment("cc", "x", 264)}),
       {1995, 3, 3, 12, 34, 45, 990000}, 794234085.99},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    void *ptr = qz::test::open_unbounded(write("t.bin", c.bytes), c.format);
    ASSERT_NE(ptr, nullptr);
    auto *d = static_cast<qz_io_descriptor *>(ptr);
    int kind = 0, error = 0;
    // Both passes expect the same time. The second pass reads a comment, which has no time of its
    // own and must leave the ping's time in place.
    for (const int want : {QZ_DATA_DATA, QZ_DATA_COMMENT}) {
      ASSERT_EQ(qz_read_ping(0, ptr, d->own_store, &kind, &error), QZ_SUCCESS);
      EXPECT_EQ(kind, want);
      EXPECT_NEAR(d->new_time_d, c.time_d, 1e-6);
      for (int k = 0; k < 7; k++) EXPECT_EQ(d->new_time_i[k], c.time_i[k]) << k;
    }
    qz_close(0, &ptr, &error);
  }
}

// Separates two kinds of damage. A complete record with an impossible time costs one error and the
// reader goes on with the next record; a record cut short ends the data.
TEST_F(HsdsFixedFiles, DamagedRecordsAreSkippedOrEndTheData) {
  Survey v = sample_survey();
  Survey no_year = v;
  // A zero year is enough to make a format 23 or 25 survey unreadable; the other fields stay
  // valid, so nothing else can cause the error.
  no_year.year = 0;
  Survey no_time = v;
  no_time.seconds = 0;
  const struct {
    int format;
    std::vector<unsigned char> bytes;
    std::vector<int> kinds;
  } cases[] = {
      {QZF_HSURICEN, join({uri_survey(no_year, QZ_BIG_ENDIAN), uri_survey(v, QZ_BIG_ENDIAN)}),
       {-100 + QZ_ERROR_UNINTELLIGIBLE, 1, -100 + QZ_ERROR_READ_EOF}},
      {QZF_HSVREDMB, join({edmb_survey(no_time), edmb_survey(v)}),
       {-100 + QZ_ERROR_UNINTELLIGIBLE, 1, -100 + QZ_ERROR_READ_EOF}},
      {QZF_HSURIVAX, join({uri_survey(v, QZ_LITTLE_ENDIAN), std::vector<unsigned char>(200, 7)}),
       {1, -100 + QZ_ERROR_READ_EOF}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    const auto path = write("damaged", c.bytes);
    EXPECT_EQ(kinds(read_all(c.format, path)), c.kinds);
  }
}

// Guards the rule that reading and writing in the same format loses nothing, provided the input
// uses no more precision than the store keeps.
TEST_F(HsdsFixedFiles, CopiesThroughTheSameFormatAreByteIdentical) {
  Survey v = sample_survey();
  v.hundredths = 4500;  // the store keeps whole seconds
  v.micro = 0;
  v.scale = 29;  // 0.29 m, which a truncating writer puts back as 28
  const struct {
    int format;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {QZF_HSVREDMB, join({comment("zzzz", "start", 288), edmb_survey(v), edmb_survey(v)})},
      {QZF_HSURICEN, join({uri_survey(v, QZ_BIG_ENDIAN), comment("cc", std::string(199, 'c'), 264)})},
      {QZF_HSURIVAX, join({uri_survey(v, QZ_LITTLE_ENDIAN), comment("cc", "end", 264)})},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    const auto in = write("in", c.bytes);
    const auto out = dir.path("out");
    const auto r = qz::test::copy_file(c.format, in, out);
    // Reaching the end of the input is the normal finish of a copy, so this code means success
    // here.
    EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(r.write_error, 0);
    EXPECT_EQ(qz::test::read_file(out), c.bytes);
  }
}

// A program that gives the pings their own navigation back (a heading
// correction of 0 turns the heading by a full circle) writes the counts it
// read: 0.2 degrees comes back as 0.19999..., a format-22 speed of 4.9 m/s
// through km/h as 4.8999....
TEST_F(HsdsFixedFiles, NavigationGivenBackKeepsItsCounts) {
  const struct {
    int format;
    int16_t heading, course, speed, pitch;
  } cases[] = {
      {QZF_HSVREDMB, 2, 1234, 49, -7},
      {QZF_HSURICEN, 1234, 2, 1000, 7},
      {QZF_HSURIVAX, 3599, 4, 7, -15},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    Survey v = sample_survey();
    v.hundredths = 4500;  // the store keeps whole seconds
    v.micro = 0;
    v.heading = c.heading;
    v.course = c.course;
    v.speed = c.speed;
    v.pitch = c.pitch;
    // The comparison serves as the byte-order flag: 1 for format 25 and 0 for format 23.
    const auto bytes = c.format == QZF_HSVREDMB ? edmb_survey(v) : uri_survey(v, c.format == QZF_HSURIVAX);
    const auto reads = read_all(c.format, write("in", bytes));
    ASSERT_FALSE(reads.empty());
    ASSERT_EQ(reads[0].kind, QZ_DATA_DATA);
    // A copy, because the steps below change the store while the original bytes stay the
    // reference.
    qzsys_hsds s = reads[0].store;
    int kind = 0, time_i[7] = {}, error = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, draft = 0, roll = 0, pitch = 0, heave = 0;
    // No descriptor is passed, here or to the insert below, so both calls have to work from the
    // store alone.
    ASSERT_EQ(qzsys_hsds_extract_nav(0, nullptr, &s, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft,
                                     &roll, &pitch, &heave, &error),
              QZ_SUCCESS);
    // Adding a full circle and taking it off again loses low-order bits: 0.2 becomes slightly less
    // than 0.2, while the angle stays the same for a user.
    heading = std::fmod(heading + 360.0, 360.0);
    ASSERT_EQ(qzsys_hsds_insert_nav(0, nullptr, &s, time_i, time_d, lon, lat, speed, heading, draft, roll,
                                    pitch + 360.0 - 360.0, heave, &error),
              QZ_SUCCESS);
    // The navigation calls do not carry this field, so it gets the same loss of bits directly.
    s.course_ground = std::fmod(s.course_ground + 360.0, 360.0);
    const auto out = dir.path("out");
    ASSERT_EQ(qz::test::hsds::write_stores(c.format, out, {s}), std::vector<int>{0});
    EXPECT_EQ(qz::test::read_file(out), bytes);
  }
}

// Format 22 has no finer unit than a metre, so the writer must apply the source's scale and round
// instead of passing the counts through. Without the scaling, 2000 counts of 0.1 m would come out
// as 2000 m.
TEST_F(HsdsFixedFiles, Format23ConvertedTo22KeepsDepthsInMetres) {
  const Survey v = sample_survey();  // scale field 10: 0.1 m per count
  const auto in = write("a.uri", uri_survey(v, QZ_BIG_ENDIAN));
  const auto out = dir.path("a.edmb");
  void *rd = qz::test::hsds::open_read(QZF_HSURICEN, in);
  ASSERT_NE(rd, nullptr);
  void *wr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  ASSERT_EQ(qz_write_init(0, out.c_str(), QZF_HSVREDMB, &wr, &nb, &na, &ns, &error), QZ_SUCCESS);
  const auto r = qz::test::copy_records(rd, wr);
  EXPECT_EQ(r.records_written, 1);
  // The output has to be closed before it is read back, so that buffered data reaches the file.
  qz_close(0, &wr, &error);
  qz_close(0, &rd, &error);
  const auto reads = read_all(QZF_HSVREDMB, out);
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, -100 + QZ_ERROR_READ_EOF}));
  const qzsys_hsds &s = reads[0].store;
  EXPECT_EQ(s.depth[0], 200);   // 2000 x 0.1 m
  EXPECT_EQ(s.depth[3], -200);  // -2003 x 0.1, rounded
  EXPECT_EQ(s.depth[58], 258);
  // The beam indexes match those of the format 23 input because the reversal is done once on
  // writing and undone on reading.
  EXPECT_EQ(s.distance[0], -203);  // -2030 x 0.1
}

// Covers two ways in which a writer produces no bytes: a value that does not fit gives an error,
// while a kind the format cannot hold is passed over with success.
TEST_F(HsdsFixedFiles, WritersRefuseValuesOutside16BitsAndSkipOtherKinds) {
  qzsys_hsds s = qz::test::hsds::store_of(QZ_DATA_DATA);
  s.year = 1995;
  s.month = 3;
  s.day = 4;
  s.depth_scale = 1.0;
  s.longitude = 200.0;
  // Above 32767, the largest signed 16-bit value. With a scale of 1.0 it cannot be brought into
  // range, and every other field is valid, so the refusal comes from this beam.
  s.depth[5] = 40000;
  for (const int format : {QZF_HSVREDMB, QZF_HSURICEN, QZF_HSURIVAX}) {
    SCOPED_TRACE(format);
    const auto path = dir.path("refused");
    EXPECT_EQ(qz::test::hsds::write_stores(format, path, {s}), (std::vector<int>{QZ_ERROR_BAD_PARAMETER}));
    // The file must be empty, so the check has to come before any part of the record is written.
    EXPECT_TRUE(qz::test::read_file(path).empty());
    EXPECT_EQ(qz::test::hsds::write_stores(format, path,
                                           {qz::test::hsds::store_of(QZ_DATA_STANDBY),
                                            qz::test::hsds::store_of(QZ_DATA_MEAN_VELOCITY)}),
              (std::vector<int>{0, 0}));
    EXPECT_TRUE(qz::test::read_file(path).empty());
  }
  // The longitude is written in -180 to 180 and the caller's store keeps it.
  s.depth[5] = 400;
  // Written through the plain calls instead of write_stores, so that the effect on this very store
  // can be seen afterwards.
  void *wr = nullptr;
  int nb = 0, na = 0, ns = 0, error = 0;
  const auto path = dir.path("lon.uri");
  ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_HSURICEN, &wr, &nb, &na, &ns, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_write_ping(0, wr, &s, &error), QZ_SUCCESS);
  qz_close(0, &wr, &error);
  // 200 - 360 = -160: the writer changes the longitude in the store it is given.
  EXPECT_DOUBLE_EQ(s.longitude, -160.0);
  const auto reads = read_all(QZF_HSURICEN, path);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_DOUBLE_EQ(reads[0].store.longitude, -160.0);
  EXPECT_EQ(reads[0].store.depth[5], 400);
}

}  // namespace

namespace {

// Reads of a file: each outcome with the descriptor's byte count and record
// position after it, and the store of each survey ping.
struct Positioned {
  // One entry for each read, failures included. pings has entries for surveys only, so its indexes
  // do not line up with the other two vectors.
  std::vector<int> kinds;
  std::vector<std::pair<int, int>> bytes_and_record;
  std::vector<qzsys_hsds> pings;
};
Positioned read_positioned(int format, const std::string &path) {
  Positioned out;
  void *ptr = qz::test::open_unbounded(path, format);
  // A failed open gives an empty result, which then fails the caller's comparison of outcomes.
  if (ptr == nullptr) return out;
  auto *d = static_cast<qz_io_descriptor *>(ptr);
  // The bound keeps a reader that never reports an end from hanging the test; it is far above the
  // 601 reads needed here.
  for (int guard = 0; guard < 10000; guard++) {
    int kind = 0, error = 0;
    const int status = qz_read_ping(0, ptr, d->own_store, &kind, &error);
    out.kinds.push_back(status == QZ_SUCCESS ? kind : -100 + error);
    out.bytes_and_record.emplace_back(d->file_bytes_read, d->file_record_pos);
    // Copied at once, because the descriptor's own store is reused by the next read.
    if (status == QZ_SUCCESS && kind == QZ_DATA_DATA) out.pings.push_back(*static_cast<qzsys_hsds *>(d->own_store));
    // Negative errors concern one record and reading goes on; zero or positive ones end it. The
    // failing outcome has already been recorded above.
    if (status != QZ_SUCCESS && error >= 0) break;
  }
  int error = 0;
  qz_close(0, &ptr, &error);
  return out;
}

// Records are read ahead from a file in blocks that end inside a record;
// from a pipe only as they are needed. Either way every record, the byte
// counts and the part record at the end come out as record by record.
TEST_F(HsdsFixedFiles, ManyRecordsFromAFileOrAPipeKeepTheirByteCounts) {
  constexpr int kPings = 600;  // past any block a reader takes at once
  const Survey v = sample_survey();
  Survey no_time = v;
  no_time.seconds = 0;
  // Clearing both the seconds and the year lets one damaged survey serve all three formats.
  no_time.year = 0;
  const struct {
    int format;
    size_t size;
    std::vector<unsigned char> ping, damaged, note;
  } cases[] = {
      {QZF_HSVREDMB, 288, edmb_survey(v), edmb_survey(no_time), comment("zzzz", "note", 288)},
      {QZF_HSURICEN, 264, uri_survey(v, QZ_BIG_ENDIAN), uri_survey(no_time, QZ_BIG_ENDIAN), comment("cc", "note", 264)},
      {QZF_HSURIVAX, 264, uri_survey(v, QZ_LITTLE_ENDIAN), uri_survey(no_time, QZ_LITTLE_ENDIAN),
       comment("cc", "note", 264)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<unsigned char> bytes;
    std::vector<int> want;
    for (int p = 0; p < kPings; p++) {
      std::vector<unsigned char> ping = c.ping;
      // Offset 40 is the high byte of the fourth depth in format 22, and offset 30 the first byte
      // of the second depth in the others. The byte repeats after 256 pings, so neighbours always
      // differ.
      ping[c.format == QZF_HSVREDMB ? 40 : 30] = static_cast<unsigned char>(p);  // a depth byte: pings differ
      const auto &r = p == 250 ? c.damaged : p == 400 ? c.note : ping;
      bytes.insert(bytes.end(), r.begin(), r.end());
      want.push_back(p == 250 ? -100 + QZ_ERROR_UNINTELLIGIBLE : p == 400 ? QZ_DATA_COMMENT : QZ_DATA_DATA);
    }
    // 100 bytes are shorter than either record size.
    bytes.insert(bytes.end(), 100, 0x11);  // a part record
    want.push_back(-100 + QZ_ERROR_READ_EOF);
    const std::string file = write("many", bytes);

    const Positioned from_file = read_positioned(c.format, file);
    ASSERT_EQ(from_file.kinds, want);
    for (size_t i = 0; i < from_file.bytes_and_record.size(); i++) {
      // The count must show what has been handed out, not what has been read ahead. With 264-byte
      // records the last read stops at 600 x 264 + 100 = 158500, while its record position is
      // 158400, the start of the part record.
      const int after = static_cast<int>(std::min((i + 1) * c.size, bytes.size()));
      EXPECT_EQ(from_file.bytes_and_record[i], std::make_pair(after, static_cast<int>(i * c.size))) << i;
    }
    // The damaged record and the comment give no survey, which leaves 598.
    ASSERT_EQ(from_file.pings.size(), static_cast<size_t>(kPings - 2));
    // Makes sure the patched byte reaches the store; otherwise the comparison with the pipe could
    // not notice swapped or repeated pings.
    EXPECT_NE(std::memcmp(&from_file.pings[0], &from_file.pings[1], sizeof(qzsys_hsds)), 0);

    const std::string fifo = dir.path("many.fifo");
    // The previous format left a pipe of this name, and mkfifo fails if the name exists.
    std::remove(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The writer's open waits for the reader's; a reader that stops early
    // must fail the test, not end the process.
    const auto old_handler = std::signal(SIGPIPE, SIG_IGN);
    // A second thread is needed because the data is larger than a pipe usually holds: writing it
    // all before reading would block.
    std::thread writer([&] { qz::test::write_file(fifo, bytes); });
    const Positioned from_pipe = read_positioned(c.format, fifo);
    // Joined before the signal handler is restored, since the writer may still be writing until
    // then.
    writer.join();
    std::signal(SIGPIPE, old_handler);
    EXPECT_EQ(from_pipe.kinds, from_file.kinds);
    EXPECT_EQ(from_pipe.bytes_and_record, from_file.bytes_and_record);
    ASSERT_EQ(from_pipe.pings.size(), from_file.pings.size());
    for (size_t i = 0; i < from_pipe.pings.size(); i++)
      EXPECT_EQ(std::memcmp(&from_pipe.pings[i], &from_file.pings[i], sizeof(qzsys_hsds)), 0) << i;
  }
}

// A ping put into a freshly opened file goes through insert into the
// descriptor's own store, whose scales must start cleared.
TEST(HsdsFreshStore, PutAllIntoANewFileKeepsDepthsUnscaled) {
  qz::test::TempDir dir;
  for (const int format : {QZF_HSVREDMB, QZF_HSURICEN, QZF_HSVRTAIH}) {
    SCOPED_TRACE(format);
    const std::string path = dir.path("fresh");
    void *ptr = nullptr, *store = nullptr;
    int nb = 0, na = 0, ns = 0, error = 0;
    ASSERT_EQ(qz_write_init(0, path.c_str(), format, &ptr, &nb, &na, &ns, &error), QZ_SUCCESS);
    // Fetches the store that belongs to the descriptor; it is not freed here.
    qz_get_store(0, ptr, &store, &error);
    std::vector<char> flag(59, QZ_FLAG_NONE);
    std::vector<double> bath(59, 1234.0), amp(59, 5.0), across(59, -250.0), along(59, 0.0);
    const int time_i[7] = {1999, 4, 5, 6, 7, 8, 0};
    // The sidescan count is 0, so its three arrays may be null.
    ASSERT_EQ(qz_put_all(0, ptr, store, 1, QZ_DATA_DATA, time_i, 0.0, -70.25, 41.5, 18.0, 90.0, 59, 59, 0, flag.data(),
                         bath.data(), amp.data(), across.data(), along.data(), nullptr, nullptr, nullptr, "", &error),
              QZ_SUCCESS);
    qz_close(0, &ptr, &error);
    const auto reads = read_all(format, path);
    ASSERT_EQ(kinds(reads), (std::vector<int>{1, -100 + QZ_ERROR_READ_EOF}));
    // The count equals the depth in metres only if the scale became 1. A leftover scale of 0.1,
    // for example, would give 12340.
    EXPECT_EQ(reads[0].store.depth[10], 1234);
    EXPECT_EQ(reads[0].store.distance[10], -250);
    EXPECT_EQ(reads[0].store.year, 1999);
  }
}

}  // namespace

}  // namespace test_hsds_fixed
