// Format 166 (the suite's navigation text): full and short lines, comments,
// copies, and lines that must not become fixes at 0, 0.
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_singlebeam_pronav {

namespace {

using qz::test::singlebeam::File;

// Nineteen values: six of calendar time, the seventh value, then longitude, latitude and ten more.
// The two times agree: 11 days (950400 s) plus 13:46:40 (49600 s) is 1000000 s, and both carry .5.
// Spacing and decimals are the writer's own, since a copy is compared with this text byte for
// byte.
constexpr const char *kFullLine =
    "1970 01 12 13 46 40.500000   1000000.500000 -121.900000 36.800000 90.00 5.50 992.91 1.00 2.00 0.25 -121.90 "
    "36.80 -121.90 36.80\n";

using qz::test::singlebeam::Read;
using qz::test::singlebeam::read_one;

TEST(ProNav, FullLineReadsEveryValueAndWritesBackTheSame) {
  qz::test::TempDir dir;
  const std::string path = dir.path("a.fnv");
  ASSERT_TRUE(qz::test::write_file(path, std::string(kFullLine)));
  {
    // The block ends the reader's life before the copy opens the same path.
    File f(QZF_QZPRONAV, path, 'r');
    const Read r = read_one(f);
    ASSERT_EQ(r.status, QZ_SUCCESS);
    const qzsys_singlebeam &s = f.store();
    const int t[7] = {1970, 1, 12, 13, 46, 40, 500000};
    for (int i = 0; i < 7; i++) EXPECT_EQ(s.time_i[i], t[i]) << i;
    EXPECT_DOUBLE_EQ(s.time_d, 1000000.5);
    EXPECT_EQ(s.longitude, -121.9);
    EXPECT_EQ(s.latitude, 36.8);
    EXPECT_EQ(s.heading, 90.0);
    EXPECT_EQ(s.speed, 5.5);
    EXPECT_EQ(s.sonardepth, 992.91);
    EXPECT_EQ(s.roll, 1.0);
    EXPECT_EQ(s.pitch, 2.0);
    EXPECT_EQ(s.heave, 0.25);
    EXPECT_EQ(s.portlon, -121.9);
    EXPECT_EQ(s.stbdlat, 36.8);
    // The 992.91 goes to sonardepth, not bath. The line thus gives no sounding, and the record is
    // flagged null with a depth of 0.
    EXPECT_EQ(s.flag, QZ_FLAG_NULL);
    EXPECT_EQ(s.bath, 0.0);
    EXPECT_EQ(s.bat_cpco, 99);
  }
  const std::string out = dir.path("b.fnv");
  qz::test::copy_file(QZF_QZPRONAV, path, out);
  EXPECT_EQ(qz::test::read_file(out), qz::test::read_file(path));
}

// Values after the position count only in whole groups, by how many the line holds. With 14 values
// the roll is present but stays 0; with 16 roll and heave are taken but the lone port longitude is
// not; with 18 the port side is taken and the starboard longitude -10.4 stays 0 until a 19th value
// completes it.
TEST(ProNav, ShortLinesTakeValuesInSteps) {
  struct Case {
    const char *line;
    double heading, speed, depth, roll, heave, portlon, stbdlon;
  } cases[] = {
      {"2020 01 02 03 04 05.0 0 -10.5 20.25", 0, 0, 0, 0, 0, 0, 0},
      {"2020 01 02 03 04 05.0 0 -10.5 20.25 45 3 12", 45, 3, 12, 0, 0, 0, 0},
      {"2020 01 02 03 04 05.0 0 -10.5 20.25 45 3 12 1 2", 45, 3, 12, 0, 0, 0, 0},
      {"2020 01 02 03 04 05.0 0 -10.5 20.25 45 3 12 1 2 0.5 -10.6", 45, 3, 12, 1, 0.5, 0, 0},
      {"2020 01 02 03 04 05.0 0 -10.5 20.25 45 3 12 1 2 0.5 -10.6 20.2 -10.4", 45, 3, 12, 1, 0.5, -10.6, 0},
      {"2020 01 02 03 04 05.0 0 -10.5 20.25 45 3 12 1 2 0.5 -10.6 20.2 -10.4 20.3", 45, 3, 12, 1, 0.5, -10.6, -10.4},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = dir.path("s.fnv");
    ASSERT_TRUE(qz::test::write_file(path, std::string(c.line) + "\n"));
    File f(QZF_QZPRONAV, path, 'r');
    const Read r = read_one(f);
    ASSERT_EQ(r.status, QZ_SUCCESS);
    const qzsys_singlebeam &s = f.store();
    EXPECT_EQ(s.longitude, -10.5);
    EXPECT_EQ(s.latitude, 20.25);
    // 2020-01-02 03:04:05 is 1577934245 s. The seventh value in these lines is 0, so taking it
    // would show up here as a time of 0.
    EXPECT_NEAR(s.time_d, 1577934245.0, 1e-6) << "the seventh value is not consulted";
    EXPECT_EQ(s.heading, c.heading);
    EXPECT_EQ(s.speed, c.speed);
    EXPECT_EQ(s.sonardepth, c.depth);
    EXPECT_EQ(s.roll, c.roll);
    EXPECT_EQ(s.heave, c.heave);
    EXPECT_EQ(s.portlon, c.portlon);
    EXPECT_EQ(s.stbdlon, c.stbdlon);
  }
}

TEST(ProNav, LinesWithoutPositionAreUnintelligible) {
  qz::test::TempDir dir;
  const std::string path = dir.path("bad.fnv");
  // An empty line, plain text and a line that stops after its sixth value: none reaches a
  // position. The full line behind them shows where reading resumes.
  ASSERT_TRUE(qz::test::write_file(path, std::string("\nnot a fix\n2020 01 02 03 04 05.0\n") + kFullLine));
  File f(QZF_QZPRONAV, path, 'r');
  // Each failed read uses up exactly one line, so three calls lead to the good one.
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    const Read r = read_one(f);
    EXPECT_EQ(r.status, QZ_FAILURE);
    EXPECT_EQ(r.error, QZ_ERROR_UNINTELLIGIBLE);
  }
  const Read r = read_one(f);
  EXPECT_EQ(r.status, QZ_SUCCESS) << "reading goes on after a bad line";
  EXPECT_EQ(f.store().longitude, -121.9);
  EXPECT_EQ(read_one(f).error, QZ_ERROR_READ_EOF);
}

TEST(ProNav, InvalidDateTakesTheSeventhValue) {
  qz::test::TempDir dir;
  const std::string path = dir.path("t.fnv");
  // A date of zeros is no time, so the seventh value becomes time_d and time_i is rebuilt from it:
  // the .25 turns into 250000 microseconds.
  ASSERT_TRUE(qz::test::write_file(path, std::string("0 0 0 0 0 0.0 1577934245.25 -10.5 20.25\n")));
  File f(QZF_QZPRONAV, path, 'r');
  ASSERT_EQ(read_one(f).status, QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(f.store().time_d, 1577934245.25);
  const int t[7] = {2020, 1, 2, 3, 4, 5, 250000};
  for (int i = 0; i < 7; i++) EXPECT_EQ(f.store().time_i[i], t[i]) << i;
}

TEST(ProNav, WrittenFileWithCommentsReadsBackAndCopiesExactly) {
  qz::test::TempDir dir;
  const std::string path = dir.path("w.fnv");
  {
    File w(QZF_QZPRONAV, path, 'w');
    qzsys_singlebeam &s = w.store();
    int error = 0;
    s.kind = QZ_DATA_COMMENT;
    std::strcpy(s.comment, "survey line 7");
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    for (int k = 0; k < 3; k++) {
      s.kind = QZ_DATA_DATA;
      // The seconds run 58, 59, 58 and the microseconds 0, 123456, 246912, so the text searched
      // for below, 59.123456, can only come from the second record.
      const int t[7] = {2022, 6, 30, 23, 59, 58 + k % 2, 123456 * k};
      std::memcpy(s.time_i, t, sizeof t);
      // Fills time_d from time_i so that the record's two forms of time agree before it is
      // written.
      qz_get_time(0, s.time_i, &s.time_d);
      s.longitude = -70.123456 + k;
      s.latitude = 41.5;
      s.heading = 181.25;
      s.speed = 4.75;
      s.sonardepth = 3.5;
      s.roll = -1.25;
      s.pitch = 0.5;
      s.heave = -0.25;
      s.portlon = -70.9012;  // written with two decimals
      s.portlat = 41.4;
      s.stbdlon = -69.1;
      s.stbdlat = 41.6;
      EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    }
  }
  const auto bytes = qz::test::read_file(path);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.substr(0, text.find('\n') + 1), "#survey line 7\n");
  EXPECT_NE(text.find("2022 06 30 23 59 59.123456 "), std::string::npos);
  EXPECT_NE(text.find(" -70.90 41.40 -69.10 41.60\n"), std::string::npos);

  File f(QZF_QZPRONAV, path, 'r');
  Read r = read_one(f);
  EXPECT_EQ(r.kind, QZ_DATA_COMMENT);
  // The reader drops the leading # but keeps the newline. The exact copy at the end shows that the
  // newline is not then written twice.
  EXPECT_STREQ(f.store().comment, "survey line 7\n");
  for (int k = 0; k < 3; k++) {
    r = read_one(f);
    ASSERT_EQ(r.status, QZ_SUCCESS);
    EXPECT_EQ(f.store().time_i[6], 123456 * k);
    EXPECT_NEAR(f.store().longitude, -70.123456 + k, 1e-9);
    EXPECT_EQ(f.store().heading, 181.25);
    EXPECT_EQ(f.store().heave, -0.25);
    // The -70.9012 was cut to two decimals on writing, so the rest is lost for good; heading and
    // heave fit in two decimals and come back exactly.
    EXPECT_NEAR(f.store().portlon, -70.90, 1e-9);
  }
  EXPECT_EQ(read_one(f).error, QZ_ERROR_READ_EOF);

  // Rounding happens only on the first write, so copying the file again must change no byte.
  const std::string copy = dir.path("copy.fnv");
  qz::test::copy_file(QZF_QZPRONAV, path, copy);
  EXPECT_EQ(qz::test::read_file(copy), bytes);
}

// Full lines of one shape after the first are read from their known places:
// each must give what strtod gives for its own digits, and a line whose
// calendar time is no time must still fall back on its own seventh value.
TEST(ProNav, FullLinesOfOneShapeGiveTheirOwnValues) {
  // Every line has the same width in every column, with only the digits changed. The last one's
  // seventh value, read as one integer without its point, is 2^53 + 1, which no double can hold.
  const char *lines[] = {
      "2020 01 02 03 04 05.250000 1577934245.250000 -121.900000 36.800000 90.00 5.50 3.25 1.00 -2.00 0.25 "
      "-121.91 36.79 -121.89 36.81\n",
      "2021 12 31 23 59 59.999999 9999999999.999999 -000.000001 00.000009 09.99 0.01 9.99 0.00 -0.00 9.99 "
      "-000.00 00.00 -999.99 99.99\n",
      // 1970-01-01 00:00:00 is time 0, taken for no time: the seventh value counts
      "1970 01 01 00 00 00.000000 1577934245.500000 -121.123456 36.654321 10.50 1.25 7.75 2.00 -3.00 0.50 "
      "-121.12 36.65 -121.13 36.66\n",
      "2020 01 02 03 04 05.250000 9007199254.740993 -121.900000 36.800000 90.00 5.50 3.25 1.00 -2.00 0.25 "
      "-121.91 36.79 -121.89 36.81\n",
  };
  std::string text;
  for (const char *l : lines) text += l;
  qz::test::TempDir dir;
  const std::string path = dir.path("shape.fnv");
  ASSERT_TRUE(qz::test::write_file(path, text));
  File f(QZF_QZPRONAV, path, 'r');
  for (const char *l : lines) {
    SCOPED_TRACE(l);
    const Read r = read_one(f);
    ASSERT_EQ(r.status, QZ_SUCCESS);
    const qzsys_singlebeam &s = f.store();
    double v[19];
    const char *p = l;
    // strtod skips leading blanks and leaves end just past the number, so 19 calls walk the whole
    // line.
    for (double &x : v) {
      char *end = nullptr;
      x = std::strtod(p, &end);
      p = end;
    }
    const double *at[] = {&s.longitude, &s.latitude, &s.heading, &s.speed,   &s.sonardepth, &s.roll,
                          &s.pitch,     &s.heave,    &s.portlon, &s.portlat, &s.stbdlon,    &s.stbdlat};
    // Values 7 to 18 follow the order of the pointers above. The comparison is exact: a value read
    // from a known place must round just as strtod does.
    for (int k = 0; k < 12; k++) EXPECT_EQ(*at[k], v[7 + k]) << k;
    if (v[0] == 1970) {
      EXPECT_EQ(s.time_d, v[6]);
      const int t[7] = {2020, 1, 2, 3, 4, 5, 500000};
      for (int i = 0; i < 7; i++) EXPECT_EQ(s.time_i[i], t[i]) << i;
    } else {
      // Only year to minute are compared as integers, because v[5] carries the fraction of a
      // second.
      for (int i = 0; i < 5; i++) EXPECT_EQ(s.time_i[i], static_cast<int>(v[i])) << i;
      // The second line's seventh value is 9999999999.999999, so this fails if it displaces the
      // valid calendar time, one microsecond before 2022. Doubles of this size lie about 2.4e-7
      // apart, hence the tolerance.
      EXPECT_NEAR(s.time_d, v[0] == 2020 ? 1577934245.25 : 1640995199.999999, 1.0e-6);
    }
  }
  EXPECT_EQ(read_one(f).error, QZ_ERROR_READ_EOF);
}

}  // namespace

}  // namespace test_singlebeam_pronav
