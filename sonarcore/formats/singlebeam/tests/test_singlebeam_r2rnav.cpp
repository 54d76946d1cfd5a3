// Format 172 (R2R navigation): a track in the layout of a real ship's R2R
// file, the short and long line forms, comments, and lines that must not
// become fixes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_singlebeam_r2rnav {

namespace {

using qz::test::singlebeam::File;

// 459 fixes about 1 s apart in the layout of a ship's R2R file: tab
// separated, microsecond times and four "NAN" GPS fields. The first and last
// lines are those of a real file.
std::string ship_track() {
  std::string text = "2021-05-18T01:52:00.328068Z\t-125.28607566667\t47.315241333333\tNAN\tNAN\tNAN\tNAN\n";
  char line[128];
  for (int k = 1; k < 458; k++) {
    const int sec = 52 * 60 + k;
    std::snprintf(line, sizeof line, "2021-05-18T01:%02d:%02d.%06dZ\t%.11f\t%.12f\tNAN\tNAN\tNAN\tNAN\n", sec / 60,
                  sec % 60, (329894 + 1751 * k) % 1000000, -125.28607566667 - 0.0000539 * k,
                  47.315241333333 - 0.0000005 * k);
    text += line;
  }
  text += "2021-05-18T01:59:39.139337Z\t-125.3107605\t47.315024166667\tNAN\tNAN\tNAN\tNAN\n";
  return text;
}

using Fix = qz::test::singlebeam::Read;
using qz::test::singlebeam::read_one;

TEST(R2rNav, ShipTrackReadsEveryFixThenEnds) {
  qz::test::TempDir dir;
  const std::string path = dir.path("track.r2rnav");
  ASSERT_TRUE(qz::test::write_file(path, ship_track()));
  File f(QZF_HIR2RNAV, path, 'r');
  ASSERT_TRUE(f.ok());
  int fixes = 0;
  for (;;) {
    const Fix r = read_one(f);
    if (r.status != QZ_SUCCESS) {
      EXPECT_EQ(r.error, QZ_ERROR_READ_EOF);
      break;
    }
    ASSERT_EQ(r.kind, QZ_DATA_DATA);
    const qzsys_singlebeam &s = f.store();
    EXPECT_EQ(s.gps_nsat + s.gps_quality + s.gps_height, 0);
    EXPECT_EQ(s.gps_dilution, 0.0);
    EXPECT_EQ(s.flag, QZ_FLAG_NULL);
    EXPECT_EQ(s.bath, 0.0);
    if (fixes == 0) {
      const int t[7] = {2021, 5, 18, 1, 52, 0, 328068};
      for (int i = 0; i < 7; i++) EXPECT_EQ(s.time_i[i], t[i]) << i;
      EXPECT_NEAR(s.time_d, 1621302720.328068, 1e-6);
      EXPECT_EQ(s.longitude, -125.28607566667);
      EXPECT_EQ(s.latitude, 47.315241333333);
    }
    fixes++;
    if (fixes == 459) {
      const int t[7] = {2021, 5, 18, 1, 59, 39, 139337};
      for (int i = 0; i < 7; i++) EXPECT_EQ(s.time_i[i], t[i]) << i;
      EXPECT_NEAR(s.time_d, 1621303179.139337, 1e-6);
      EXPECT_EQ(s.longitude, -125.3107605);
      EXPECT_EQ(s.latitude, 47.315024166667);
    }
  }
  EXPECT_EQ(fixes, 459);
}

TEST(R2rNav, CopyIsShortFormAndStable) {
  qz::test::TempDir dir;
  const std::string in = dir.path("track.r2rnav");
  const std::string copy = dir.path("copy.r2rnav");
  const std::string copy2 = dir.path("copy2.r2rnav");
  ASSERT_TRUE(qz::test::write_file(in, ship_track()));
  auto r = qz::test::copy_file(QZF_HIR2RNAV, in, copy);
  EXPECT_EQ(r.records_written, 459);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  const auto bytes = qz::test::read_file(copy);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "2021-05-18T01:52:00.328Z\t-125.286076\t 47.315241\n");
  EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "2021-05-18T01:59:39.139Z\t-125.310761\t 47.315024\n");

  // Each fix of the copy within 1 ms and 1e-6 degrees of the original.
  File a(QZF_HIR2RNAV, in, 'r'), b(QZF_HIR2RNAV, copy, 'r');
  int n = 0;
  for (;;) {
    const Fix ra = read_one(a), rb = read_one(b);
    ASSERT_EQ(ra.status, rb.status);
    if (ra.status != QZ_SUCCESS) break;
    EXPECT_NEAR(a.store().time_d, b.store().time_d, 1e-3);
    EXPECT_NEAR(a.store().longitude, b.store().longitude, 1e-6);
    EXPECT_NEAR(a.store().latitude, b.store().latitude, 1e-6);
    n++;
  }
  EXPECT_EQ(n, 459);

  r = qz::test::copy_file(QZF_HIR2RNAV, copy, copy2);
  EXPECT_EQ(r.records_written, 459);
  EXPECT_EQ(qz::test::read_file(copy), qz::test::read_file(copy2));
}

TEST(R2rNav, LineCases) {
  struct Case {
    const char *line;
    int status, error, kind;
    int time_i[7];
    double lon, lat;
    int quality, nsat;
    double dilution;
    int height;
    const char *written;  // nullptr: not a fix to write back
  } cases[] = {
      {"2019-03-04T05:06:07.250Z 12.5 -33.25 1 9 0.9 21\n",
       1,
       0,
       1,
       {2019, 3, 4, 5, 6, 7, 250000},
       12.5,
       -33.25,
       1,
       9,
       0.9,
       21,
       "2019-03-04T05:06:07.250Z\t  12.500000\t-33.250000\t1\t9\t0.9\t21\n"},
      {"2019-03-04T05:06:07Z 12.5 -33.25\n",
       1,
       0,
       1,
       {2019, 3, 4, 5, 6, 7, 0},
       12.5,
       -33.25,
       0,
       0,
       0.0,
       0,
       "2019-03-04T05:06:07.000Z\t  12.500000\t-33.250000\n"},
      {"2019-03-04T05:06:07Z 12.5 -33.25 1 9\n", 0, QZ_ERROR_UNINTELLIGIBLE, 1, {}, 0, 0, 0, 0, 0, 0, nullptr},
      {"0000-03-04T05:06:07.250Z 12.5 -33.25 1 9 0.9 21\n",
       0,
       QZ_ERROR_UNINTELLIGIBLE,
       1,
       {},
       0,
       0,
       0,
       0,
       0,
       0,
       nullptr},
      {"\n", 0, QZ_ERROR_UNINTELLIGIBLE, 1, {}, 0, 0, 0, 0, 0, 0, nullptr},
      {"position unknown\n", 0, QZ_ERROR_UNINTELLIGIBLE, 1, {}, 0, 0, 0, 0, 0, 0, nullptr},
      {"2019-03-04T05:06:1e300Z 12.5 -33.25\n", 0, QZ_ERROR_UNINTELLIGIBLE, 1, {}, 0, 0, 0, 0, 0, 0, nullptr},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = dir.path("one.r2rnav");
    ASSERT_TRUE(qz::test::write_file(path, std::string(c.line)));
    File f(QZF_HIR2RNAV, path, 'r');
    const Fix r = read_one(f);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(f.d()->new_kind, c.kind);
    if (c.written == nullptr) continue;
    const qzsys_singlebeam &s = f.store();
    for (int i = 0; i < 7; i++) EXPECT_EQ(s.time_i[i], c.time_i[i]) << i;
    EXPECT_EQ(s.longitude, c.lon);
    EXPECT_EQ(s.latitude, c.lat);
    EXPECT_EQ(s.gps_quality, c.quality);
    EXPECT_EQ(s.gps_nsat, c.nsat);
    EXPECT_EQ(s.gps_dilution, c.dilution);
    EXPECT_EQ(s.gps_height, c.height);
    const std::string out = dir.path("out.r2rnav");
    {
      File w(QZF_HIR2RNAV, out, 'w');
      std::memcpy(w.d()->own_store, &s, sizeof s);
      int error = 0;
      EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    }
    const auto bytes = qz::test::read_file(out);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.written);
  }
}

TEST(R2rNav, WrittenMillisecondsAreTruncated) {
  struct Case {
    int micro;
    const char *fraction;
  } cases[] = {{5, ".000Z"}, {999999, ".999Z"}, {250000, ".250Z"}};
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.micro);
    const std::string out = dir.path("t.r2rnav");
    {
      File w(QZF_HIR2RNAV, out, 'w');
      qzsys_singlebeam &s = w.store();
      s.kind = QZ_DATA_DATA;
      const int t[7] = {2020, 1, 2, 3, 4, 5, c.micro};
      std::memcpy(s.time_i, t, sizeof t);
      int error = 0;
      EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    }
    const auto bytes = qz::test::read_file(out);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(19, 5), c.fraction);
  }
}

TEST(R2rNav, CommentsAndOtherKinds) {
  qz::test::TempDir dir;
  const std::string path = dir.path("c.r2rnav");
  ASSERT_TRUE(qz::test::write_file(path, std::string("# cruise start\n#crlf\r\n")));
  File f(QZF_HIR2RNAV, path, 'r');
  Fix r = read_one(f);
  EXPECT_EQ(r.kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(f.store().comment, " cruise start");
  r = read_one(f);
  EXPECT_EQ(r.kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(f.store().comment, "crlf\r") << "the carriage return stays";

  const std::string out = dir.path("w.r2rnav");
  std::string longest(QZSYS_SINGLEBEAM_COMMENT_LENGTH - 1, 'x');  // 1943 characters, no newline
  {
    File w(QZF_HIR2RNAV, out, 'w');
    qzsys_singlebeam &s = w.store();
    int error = 0;
    s.kind = QZ_DATA_COMMENT;
    std::strcpy(s.comment, "cruise start");
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    s.kind = QZ_DATA_HEADER;
    EXPECT_EQ(w.write(&error), QZ_SUCCESS) << "a record of kind 3 writes nothing";
    s.kind = QZ_DATA_COMMENT;
    std::strcpy(s.comment, longest.c_str());
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
  }
  const auto bytes = qz::test::read_file(out);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text, "#cruise start\n#" + longest.substr(0, 1941) + "\n") << "the long comment is cut to fit its newline";
}

// Lines of one shape after the first are read from their known places: each
// must still give what strtod and strtol give for its own digits, for long
// fractions, mantissas past 2^53 and leading zeros alike, and a line that
// only looks alike must not take the shape's values.
TEST(R2rNav, LinesOfOneShapeGiveTheirOwnDigitsValues) {
  const std::vector<std::vector<std::string>> groups = {
      // 11 and 12 decimals, as real files have them
      {"2021-05-18T01:52:00.328068Z\t-125.28607566667\t47.315241333333\tNAN\tNAN\tNAN\tNAN\n",
       "2021-05-18T01:52:01.999999Z\t-000.00000000001\t00.000000000001\tNAN\tNAN\tNAN\tNAN\n",
       "2021-12-31T23:59:59.000001Z\t-999.99999999999\t99.999999999999\tNAN\tNAN\tNAN\tNAN\n"},
      // 19 digits: past 2^53 the shared conversion rounds
      {"2021-05-18T01:52:00.000000Z\t100.0000000000000001\t00.0000000000000001\tNAN\n",
       "2021-05-18T01:52:00.000000Z\t222.8232899061671213\t29.4940133838111012\tNAN\n",
       "2021-05-18T01:52:00.000000Z\t359.9999999999999999\t89.9999999999999999\tNAN\n",
       "2021-05-18T01:52:00.000000Z\t000.0000000000000001\t00.0000000000000000\tNAN\n",
       "2021-05-18T01:52:00.000000Z\t372.6213999444109617\t58.8390190378297455\tNAN\n"},
      // 16 digits on either side of 2^53 = 9007199254740992
      {"2021-05-18T01:52:00.000000Z\t9.007199254740992\t-9.007199254740992\t1\t8\t1.2\t15\n",
       "2021-05-18T01:52:00.000000Z\t9.007199254740993\t-9.007199254740995\t2\t9\t9.9\t-5\n",
       "2021-05-18T01:52:00.000000Z\t0.000000000000001\t-0.000000000000000\t0\t0\t0.0\t00\n"},
      // more decimals than a shape holds: every line scanned
      {"2021-05-18T01:52:00.000000Z\t1.00000000000000001\t2.00000000000000003\tNAN\n",
       "2021-05-18T01:52:00.000000Z\t1.00000000000000011\t2.00000000000000013\tNAN\n"},
      // nine to sixteen digits with and without a point
      {"2021-05-18T01:52:00.000000Z\t-1234567890123\t123456789\t1\t8\t123456789012.3456\t15\n",
       "2021-05-18T01:52:00.000000Z\t-9999999999999\t000000001\t2\t9\t999999999999.9999\t16\n",
       "2021-05-18T01:52:00.000000Z\t-0000000000001\t987654321\t3\t0\t000000000000.0001\t17\n"},
      // shapes that take turns, learnt and dropped, then kept
      {"2021-05-18T01:52:00.000000Z\t-125.1\t47.1\tNAN\n", "2021-05-18T01:52:01.000000Z\t-25.12\t7.12\tNAN\n",
       "2021-05-18T01:52:02.000000Z\t-125.3\t47.3\tNAN\n", "2021-05-18T01:52:03.000000Z\t-25.34\t7.34\tNAN\n",
       "2021-05-18T01:52:04.000000Z\t-125.5\t47.5\tNAN\n", "2021-05-18T01:52:05.000000Z\t-25.56\t7.56\tNAN\n",
       "2021-05-18T01:52:06.000000Z\t-125.7\t47.7\tNAN\n", "2021-05-18T01:52:07.000000Z\t-125.8\t47.8\tNAN\n",
       "2021-05-18T01:52:08.000000Z\t-125.9\t47.9\tNAN\n", "2021-05-18T01:52:09.000000Z\t-126.0\t48.0\tNAN\n"},
      // leading zeros in every field
      {"2021-05-08T01:02:03.000400Z\t-001.000000\t000.000100\t01\t08\t001.5\t0015\n",
       "2009-09-09T09:09:09.090909Z\t-009.090909\t009.090909\t09\t09\t009.9\t0009\n"},
  };
  qz::test::TempDir dir;
  for (const auto &lines : groups) {
    std::string text;
    for (const std::string &l : lines) text += l;
    SCOPED_TRACE(lines[0]);
    const std::string path = dir.path("shape.r2rnav");
    ASSERT_TRUE(qz::test::write_file(path, text));
    File f(QZF_HIR2RNAV, path, 'r');
    for (const std::string &l : lines) {
      SCOPED_TRACE(l);
      const Fix r = read_one(f);
      ASSERT_EQ(r.status, QZ_SUCCESS);
      ASSERT_EQ(r.kind, QZ_DATA_DATA);
      const qzsys_singlebeam &s = f.store();
      std::vector<std::string> field;
      for (size_t at = 0, tab = 0; at <= l.size(); at = tab + 1) {
        tab = l.find_first_of("\t\n", at);
        if (tab == std::string::npos) break;
        field.push_back(l.substr(at, tab - at));
      }
      const int t[5] = {std::stoi(l.substr(0, 4)), std::stoi(l.substr(5, 2)), std::stoi(l.substr(8, 2)),
                        std::stoi(l.substr(11, 2)), std::stoi(l.substr(14, 2))};
      for (int i = 0; i < 5; i++) EXPECT_EQ(s.time_i[i], t[i]) << i;
      EXPECT_EQ(s.time_i[6], std::stoi(l.substr(20, 6)));
      EXPECT_EQ(s.longitude, std::strtod(field[1].c_str(), nullptr));
      EXPECT_EQ(s.latitude, std::strtod(field[2].c_str(), nullptr));
      const bool gps = field.size() == 7 && field[3] != "NAN";
      EXPECT_EQ(s.gps_quality, gps ? std::stoi(field[3]) : 0);
      EXPECT_EQ(s.gps_nsat, gps ? std::stoi(field[4]) : 0);
      EXPECT_EQ(s.gps_dilution, gps ? std::strtod(field[5].c_str(), nullptr) : 0.0);
      EXPECT_EQ(s.gps_height, gps ? std::stoi(field[6]) : 0);
    }
    EXPECT_EQ(read_one(f).error, QZ_ERROR_READ_EOF);
  }
}

// A line of the shape of a short one ("NAN" where the GPS values go) that
// has a number there instead, or the other way round, is no line of that
// shape: it keeps its own count of values.
TEST(R2rNav, NumbersWhereTheShapeHadWordsAreReadAsNumbers) {
  qz::test::TempDir dir;
  const std::string path = dir.path("mixed.r2rnav");
  const std::string text =
      "2021-05-18T01:52:00.000000Z\t-125.5\t47.5\tNAN\tNAN\tNAN\tNAN\n"
      "2021-05-18T01:52:01.000000Z\t-125.5\t47.5\t1AN\tNAN\tNAN\tNAN\n"
      "2021-05-18T01:52:02.000000Z\t-125.5\t47.5\t-AN\tNAN\tNAN\tNAN\n"
      "2021-05-18T01:52:03.000000Z\t-125.5\t47.5\tNAN\tNAN\tNAN\tNAN\n";
  ASSERT_TRUE(qz::test::write_file(path, text));
  File f(QZF_HIR2RNAV, path, 'r');
  // "1AN" converts the 1 and then stops at the next value: no fix.
  const int status[] = {QZ_SUCCESS, QZ_FAILURE, QZ_SUCCESS, QZ_SUCCESS};
  for (int k = 0; k < 4; k++) {
    const Fix r = read_one(f);
    EXPECT_EQ(r.status, status[k]) << k;
    if (r.status == QZ_SUCCESS) {
      EXPECT_EQ(f.store().time_i[5], k);
      EXPECT_EQ(f.store().gps_quality, 0);
    }
  }
}

// A fix whose date or clock fields no time can have (a minute of 523,816,667,
// a year of 26,702,056) is still read, as the text gives it; the system's
// other text formats write its store with those fields as they are, or held
// at the field's end, without overflowing them.
TEST(R2rNav, UncheckedClockFieldsGoIntoTheOtherTextFormats) {
  const char *minute = "2021-05-18T01:523816667:00.000000Z\t-125.5\t47.5\tNAN\tNAN\tNAN\tNAN\n";
  const char *year = "26702056-05-18T01:52:00.000000Z\t-125.5\t47.5\tNAN\tNAN\tNAN\tNAN\n";
  const struct {
    const char *line;
    int format;
    const char *field;
  } cases[] = {
      {minute, QZF_TOVEXROV, ",52381676700,"},           // hhmmss: 1 * 10000 + 523816667 * 100
      {minute, QZF_MGD77TAB, "\t20210518\t523816767."},  // the date, then hhmm: 1 * 100 + 523816667
      {year, QZF_MGD77TAB, "\t2147483647\t152."},        // yyyymmdd held at the largest int
      {year, QZF_TOVEXROV, "26702056,"},
  };
  qz::test::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.line) + std::to_string(c.format));
    const std::string path = dir.path("clock.r2rnav"), out = dir.path("out");
    ASSERT_TRUE(qz::test::write_file(path, c.line));
    File in(QZF_HIR2RNAV, path, 'r');
    ASSERT_EQ(read_one(in).status, QZ_SUCCESS);
    {
      File w(c.format, out, 'w');
      ASSERT_TRUE(w.ok());
      w.store() = in.store();
      int error = QZ_ERROR_NONE;
      EXPECT_EQ(w.write(&error), QZ_SUCCESS) << error;
    }
    const std::vector<unsigned char> bytes = qz::test::read_file(out);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(c.field), std::string::npos) << text;
  }
}

}  // namespace

}  // namespace test_singlebeam_r2rnav
