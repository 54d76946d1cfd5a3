// Text Hydrosweep DS format 26 on files written column by column: header
// and block values, comments, CR LF line ends, and the writer's refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "sonarcore/formats/hydrosweep/tests/support/hsds_test.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_hsunknwn {

namespace {

using qz::test::hsds::kinds;
using qz::test::hsds::read_all;

constexpr int kEof = -100 + QZ_ERROR_READ_EOF;

std::string block(double (*value)(int)) {
  std::string t;
  char buf[16];
  for (int i = 0; i < 59; i++) {
    std::snprintf(buf, sizeof(buf), "%7.1f", value(i));
    t += buf;
  }
  return t + "\r\n";
}

std::string survey(const char *tag = " M  ") {
  char head[128];
  std::snprintf(head, sizeof(head), "%s%4.4d%2.2d%2.2d %2.2d%2.2d%2.2d%12.7f%12.7f%8.1f%8.1f%9.3f%9.3f        \r\n", tag,
                1996, 4, 5, 6, 7, 8, -120.25, 33.5, 0.0, 0.0, 271.125, 123.4);
  return head + block([](int i) { return i == 3 ? -123.4 : i == 4 ? 0.0 : 100.0 + i; }) +
         block([](int i) { return 25.0 * (i - 29); }) + block([](int i) { return 0.5 * i; }) +
         block([](int) { return -9999.9; }) + block([](int) { return 100.0; });
}

std::string comment(const std::string &text) {
  return "COMM" + std::string(81, ' ') + "\r\n" + text + "\r\n";
}

class Hsunknwn : public ::testing::Test {
 protected:
  qz::test::TempDir dir;
  std::string write(const std::string &text, const std::string &name = "in.txt") {
    const std::string path = dir.path(name);
    EXPECT_TRUE(qz::test::write_file(path, text));
    return path;
  }
  std::string text_of(const std::string &path) {
    const auto bytes = qz::test::read_file(path);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(Hsunknwn, SurveyValuesAreKeptInTenths) {
  ASSERT_EQ(survey().size(), 2162u);
  const auto reads = read_all(QZF_HSUNKNWN, write(comment("first") + survey() + survey("    ")));
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, 1, kEof}));
  EXPECT_STREQ(reads[0].store.comment, "first");
  const qzsys_hsds &s = reads[1].store;
  EXPECT_EQ(s.year, 1996);
  EXPECT_EQ(s.month, 4);
  EXPECT_EQ(s.day, 5);
  EXPECT_EQ(s.hour, 6);
  EXPECT_EQ(s.minute, 7);
  EXPECT_EQ(s.second, 8);
  EXPECT_DOUBLE_EQ(s.longitude, -120.25);
  EXPECT_DOUBLE_EQ(s.latitude, 33.5);
  EXPECT_DOUBLE_EQ(s.course_true, 271.125);
  EXPECT_DOUBLE_EQ(s.depth_center, 123.4);
  EXPECT_DOUBLE_EQ(s.depth_scale, 0.1);
  EXPECT_DOUBLE_EQ(s.back_scale, 0.1);
  EXPECT_EQ(s.depth[0], 1000);
  EXPECT_EQ(s.depth[3], -1234);
  EXPECT_EQ(s.depth[4], 0);
  EXPECT_EQ(s.distance[0], -7250);
  EXPECT_EQ(s.back[58], 290);
}

TEST_F(Hsunknwn, WritingAndReadingBack) {
  qzsys_hsds s = qz::test::hsds::store_of(QZ_DATA_DATA);
  s.year = 1996;
  s.month = 4;
  s.day = 5;
  s.depth_scale = 0.1;
  s.back_scale = 0.1;
  s.depth[0] = 1234;
  s.depth[1] = -1234;
  qzsys_hsds note = qz::test::hsds::store_of(QZ_DATA_COMMENT);
  std::snprintf(note.comment, sizeof(note.comment), "a comment, kept as written");
  const auto path = dir.path("out.txt");
  ASSERT_EQ(qz::test::hsds::write_stores(QZF_HSUNKNWN, path,
                                         {s, note, qz::test::hsds::store_of(QZ_DATA_CALIBRATE)}),
            (std::vector<int>{0, 0, 0}));
  const std::string text = text_of(path);
  EXPECT_EQ(text.size(), 2162u + 87u + 28u);  // the calibration record writes nothing
  EXPECT_EQ(text.substr(87, 14), "  123.4 -123.4");
  const auto reads = read_all(QZF_HSUNKNWN, path);
  ASSERT_EQ(kinds(reads), (std::vector<int>{1, 2, kEof}));
  EXPECT_EQ(reads[0].store.depth[0], 1234);
  EXPECT_EQ(reads[0].store.depth[1], -1234);
  EXPECT_STREQ(reads[1].store.comment, "a comment, kept as written");
  // Our file read and written again is the same file.
  const auto again = dir.path("again.txt");
  EXPECT_EQ(qz::test::copy_file(QZF_HSUNKNWN, path, again).records_written, 2);
  EXPECT_EQ(text_of(again), text);
}

// The blocks' columns are the C library's "%7.1f" of value times scale, for
// values in tenths (written from their digits) and for any other scale:
// fractions of either sign, the widest values that fit, and zero.
TEST_F(Hsunknwn, BlockColumnsAreWhatTheCLibraryPrints) {
  const int edges[] = {0, 1, -1, 5, -5, 9, -9, 10, -10, 42, 123456, 999999, -99999, -12345, 7};
  for (double scale : {0.1, 0.25}) {
    SCOPED_TRACE(scale);
    qzsys_hsds s = qz::test::hsds::store_of(QZ_DATA_DATA);
    s.year = 1996;
    s.depth_scale = scale;
    s.back_scale = scale;
    for (int i = 0; i < 59; i++) {
      // In tenths 99999.9 and -9999.9 are the widest that fit.
      const int wide = scale == 0.1 ? 1000000 : 10000;
      s.depth[i] = edges[i % std::size(edges)] % wide;
      s.distance[i] = -(edges[(i + 3) % std::size(edges)] % (wide / 10));
      s.back[i] = scale == 0.1 ? edges[(i + 7) % std::size(edges)] : i;
    }
    const auto path = dir.path("columns.txt");
    ASSERT_EQ(qz::test::hsds::write_stores(QZF_HSUNKNWN, path, {s}), (std::vector<int>{0}));
    const std::string text = text_of(path);
    ASSERT_EQ(text.size(), 2162u);
    int b = 0;
    for (const int *values : {s.depth, s.distance, s.back}) {
      std::string want;
      char field[32];
      for (int i = 0; i < 59; i++) {
        std::snprintf(field, sizeof(field), "%7.1f", values[i] * scale);
        want += field;
      }
      EXPECT_EQ(text.substr(87 + 415 * b++, 415), want + "\r\n") << "block " << b;
    }
  }
}

// A column whose value is past the range of int (in tenths for the beams)
// reads as one without a number; the largest that fits are kept.
TEST_F(Hsunknwn, ValuesPastAnIntReadAsColumnsWithoutANumber) {
  const struct {
    size_t at, width;
    const char *text;
    int qzsys_hsds::*field;  // or depth[0]
    int want;
  } cases[] = {
      {4, 4, "9e99", &qzsys_hsds::year, 0},
      {4, 4, "-9e9", &qzsys_hsds::year, 0},
      {4, 4, "2e3", &qzsys_hsds::year, 2000},
      {15, 2, "9e", &qzsys_hsds::minute, 9},
      {87, 7, "1e300", nullptr, 0},
      {87, 7, "-1e300", nullptr, 0},
      {87, 7, "4e9", nullptr, 0},
      {87, 7, "2.1e8", nullptr, 2100000000},
      {87, 7, "-2.1e8", nullptr, -2100000000},
      {87, 7, "nan", nullptr, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = survey();
    const std::string column(c.text);
    text.replace(c.at, c.width, std::string(c.width - column.size(), ' ') + column);
    const auto reads = read_all(QZF_HSUNKNWN, write(text));
    ASSERT_EQ(kinds(reads), (std::vector<int>{1, kEof}));
    const qzsys_hsds &s = reads[0].store;
    EXPECT_EQ(c.field != nullptr ? s.*c.field : s.depth[0], c.want);
    EXPECT_EQ(s.depth[1], 1010);
  }
}

TEST_F(Hsunknwn, LongCommentLineDoesNotShiftTheRecordsAfterIt) {
  const auto reads = read_all(QZF_HSUNKNWN, write(comment(std::string(300, 'c')) + survey() + comment("end")));
  ASSERT_EQ(kinds(reads), (std::vector<int>{2, 1, 2, kEof}));
  EXPECT_EQ(std::string(reads[0].store.comment), std::string(199, 'c'));
  EXPECT_EQ(reads[1].store.depth[3], -1234);
  EXPECT_STREQ(reads[2].store.comment, "end");
}

// A record cut inside its values ends the data. One that lost only the LF
// of its last line has all its values and is read (it once ended the data
// as well, losing the file's last ping).
TEST_F(Hsunknwn, TruncatedRecordsEndTheData) {
  const std::string whole = survey();
  const struct {
    size_t keep;
    std::vector<int> kinds;
  } cases[] = {{whole.size(), {1, kEof}}, {whole.size() - 1, {1, kEof}}, {whole.size() - 3, {kEof}}, {50, {kEof}}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.keep);
    EXPECT_EQ(kinds(read_all(QZF_HSUNKNWN, write(whole.substr(0, c.keep)))), c.kinds);
  }
}

// The file's last line without its line end (an editor's or a cut's doing)
// still holds the whole record: it is read as written, and the file ends
// after it. A survey record cut inside its last value is not read.
TEST_F(Hsunknwn, LastRecordWithoutItsLineEndIsRead) {
  const std::string ping = survey();
  const std::string note = "COMM" + std::string(81, ' ') + "\r\nlast words";
  const struct {
    const char *name;
    std::string text;
    std::vector<int> kinds;
    const char *comment;  // of the last record, when a comment
  } cases[] = {
      {"ping, CR LF", ping, {1, kEof}, nullptr},
      {"ping, no line end", ping.substr(0, ping.size() - 2), {1, kEof}, nullptr},
      {"ping, CR alone", ping.substr(0, ping.size() - 1), {1, kEof}, nullptr},
      {"ping, LF alone", ping.substr(0, ping.size() - 2) + "\n", {1, kEof}, nullptr},
      {"ping cut in its last value", ping.substr(0, ping.size() - 3), {kEof}, nullptr},
      {"ping after a comment, no line end", comment("first") + ping.substr(0, ping.size() - 2), {2, 1, kEof}, nullptr},
      {"comment, CR LF", ping + note + "\r\n", {1, 2, kEof}, "last words"},
      {"comment, LF", ping + note + "\n", {1, 2, kEof}, "last words"},
      {"comment, no line end", ping + note, {1, 2, kEof}, "last words"},
      {"comment, CR alone", ping + note + "\r", {1, 2, kEof}, "last words"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const auto reads = read_all(QZF_HSUNKNWN, write(c.text));
    ASSERT_EQ(kinds(reads), c.kinds);
    if (c.kinds.size() < 2) continue;
    const qzsys_hsds &s = reads[reads.size() - 2].store;
    if (c.comment != nullptr) {
      EXPECT_STREQ(s.comment, c.comment);
      continue;
    }
    EXPECT_EQ(s.second, 8);
    EXPECT_EQ(s.depth[3], -1234);
    EXPECT_EQ(s.distance[58], 7250);
    EXPECT_EQ(s.back[58], 290);
  }
}

// Records are counted in bytes with CR LF line ends. A byte-order mark
// before them is passed over; a file whose lines end otherwise (LF alone,
// old Mac CR) is refused at its first record instead of read out of step
// into nothing with success.
TEST_F(Hsunknwn, OtherLineEndsAreRefusedAndAByteOrderMarkPassedOver) {
  const std::string own = comment("first") + survey();
  const auto ends = [&own](const char *end) {
    std::string out;
    for (size_t at = 0, nl; (nl = own.find("\r\n", at)) != std::string::npos; at = nl + 2)
      out += own.substr(at, nl - at) + end;
    return out;
  };
  const auto marked = read_all(QZF_HSUNKNWN, write("\xEF\xBB\xBF" + own));
  ASSERT_EQ(kinds(marked), (std::vector<int>{2, 1, kEof}));
  EXPECT_STREQ(marked[0].store.comment, "first");
  EXPECT_EQ(marked[1].store.depth[3], -1234);
  EXPECT_EQ(marked[1].store.year, 1996);
  for (const char *end : {"\n", "\r"}) {
    SCOPED_TRACE(end[0] == '\n' ? "LF" : "CR");
    EXPECT_EQ(kinds(read_all(QZF_HSUNKNWN, write(ends(end)))), (std::vector<int>{-100 + QZ_ERROR_BAD_FORMAT}));
  }
}

TEST_F(Hsunknwn, WriterRefusesValuesWiderThanTheirColumns) {
  qzsys_hsds deep = qz::test::hsds::store_of(QZ_DATA_DATA);
  deep.year = 1996;
  deep.depth_scale = 0.1;
  deep.back_scale = 0.1;
  deep.depth[7] = -100000;  // -10000.0 m needs eight characters
  qzsys_hsds year = deep;
  year.depth[7] = 0;
  year.year = 12345;
  for (const auto &s : {deep, year}) {
    const auto path = dir.path("refused.txt");
    EXPECT_EQ(qz::test::hsds::write_stores(QZF_HSUNKNWN, path, {s}), (std::vector<int>{QZ_ERROR_BAD_PARAMETER}));
    EXPECT_TRUE(text_of(path).empty());
  }
}

}  // namespace

}  // namespace test_hsunknwn
