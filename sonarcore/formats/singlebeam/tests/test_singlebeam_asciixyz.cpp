// Text soundings (formats 162, 163, 168, 169): column orders, separators,
// flag letters, unreadable lines, comments and byte-identical copies.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_singlebeam_asciixyz {

namespace {

using qz::test::singlebeam::File;

struct Order {
  int format;
  const char *name;
  bool latitude_first, height;
};

constexpr Order kOrders[] = {{QZF_ASCIIXYZ, "162", false, false},
                             {QZF_ASCIIYXZ, "163", true, false},
                             {QZF_ASCIIXYT, "168", false, true},
                             {QZF_ASCIIYXT, "169", true, true}};

struct Result {
  int status, error, kind, flag;
  double longitude, latitude, bath;
};

std::vector<Result> read_lines(int format, const std::string &path) {
  std::vector<Result> out;
  File f(format, path, 'r');
  for (;;) {
    int kind = 0, error = 0;
    const int status = f.read(&kind, &error);
    if (status != QZ_SUCCESS && error == QZ_ERROR_READ_EOF) return out;
    const qzsys_singlebeam &s = f.store();
    out.push_back({status, error, s.kind, s.flag, s.longitude, s.latitude, s.bath});
  }
}

TEST(TextSoundings, LinesInEveryColumnOrder) {
  struct Line {
    const char *text;
    int error, flag;
    bool nan_depth;
  } lines[] = {
      {"12.5 -33.25 100.5\n", QZ_ERROR_NONE, 0, false},
      {"12.5,-33.25,100.5\n", QZ_ERROR_NONE, 0, false},
      {"12.5, -33.25, 100.5\n", QZ_ERROR_NONE, 0, false},
      {"12.5 -33.25 100.5 F\n", QZ_ERROR_NONE, 9, false},
      {"12.5 -33.25 100.5 f\n", QZ_ERROR_NONE, 9, false},
      {"12.5 -33.25 100.5 N\n", QZ_ERROR_NONE, 1, false},
      {"12.5 -33.25 100.5 M\n", QZ_ERROR_NONE, 5, false},
      {"12.5 -33.25 100.5 x\n", QZ_ERROR_NONE, 0, false},
      {"+12.5\t-33.25 100.5\r\n", QZ_ERROR_NONE, 0, false},
      {"12.5 -33.25 nan\n", QZ_ERROR_UNINTELLIGIBLE, 0, true},
      {" 12.5 -33.25 NaN F\n", QZ_ERROR_UNINTELLIGIBLE, 0, true},
      {"12.5 -33.25\n", QZ_ERROR_UNINTELLIGIBLE, 0, false},
      {"12.5,-33.25\n", QZ_ERROR_UNINTELLIGIBLE, 0, false},
  };
  qz::test::TempDir dir;
  for (const Order &o : kOrders) {
    SCOPED_TRACE(o.name);
    std::string text;
    for (const Line &l : lines) text += l.text;
    const std::string path = dir.path("s.txt");
    ASSERT_TRUE(qz::test::write_file(path, text));
    const auto got = read_lines(o.format, path);
    ASSERT_EQ(got.size(), std::size(lines));
    for (size_t k = 0; k < got.size(); k++) {
      const Line &l = lines[k];
      const Result &r = got[k];
      SCOPED_TRACE(l.text);
      EXPECT_EQ(r.kind, QZ_DATA_DATA);
      EXPECT_EQ(r.error, l.error);
      EXPECT_EQ(r.status, l.error == QZ_ERROR_NONE ? QZ_SUCCESS : QZ_FAILURE);
      if (l.error != QZ_ERROR_NONE && !l.nan_depth) continue;
      EXPECT_EQ(r.longitude, o.latitude_first ? -33.25 : 12.5);
      EXPECT_EQ(r.latitude, o.latitude_first ? 12.5 : -33.25);
      if (l.nan_depth) {
        EXPECT_TRUE(std::isnan(r.bath));
        continue;
      }
      EXPECT_EQ(r.bath, o.height ? -100.5 : 100.5);
      EXPECT_EQ(r.flag, l.flag);
    }
  }
}

// Lines of one shape are read from the places of their digits: each must
// still read as its own text, through runs of one shape, changes of shape
// (a digit more, a sign, an exponent, a long number) and lines that end
// differently after the third number (white space or a letter as the flag,
// a line end of two characters).
TEST(TextSoundings, LinesOfOneShapeReadAsTheirText) {
  const char *const lines[] = {
      // Nine to eleven digits in the first sixteen characters, runs long
      // enough to be learnt: read sixteen characters at a time where the
      // digits with the places after them make at most 15.
      "-12345.678901 1.5 2.5\n",
      "-12345.678902 1.5 2.5\n",
      "-99999.999999 1.5 2.5\n",
      "-00000.000001 1.5 2.5\n",
      "-10000.000000 1.5 2.5\n",
      "-1.23456789 1.5 2.5\n",
      "-9.87654321 1.5 2.5\n",
      "-0.00000001 1.5 2.5\n",
      "-9.99999999 1.5 2.5\n",
      "-1.00000001 1.5 2.5\n",
      "1234567.8901 1.5 2.5\n",
      "9999999.9999 1.5 2.5\n",
      "0000000.0001 1.5 2.5\n",
      "7654321.1234 1.5 2.5\n",
      "1000000.0000 1.5 2.5\n",
      "-121.900000 36.800000 850.00 M\n",
      "-121.899987 36.800007 850.37  \n",
      "-121.899987 36.800007 850.37 \t\n",
      "-121.899987 36.800007 850.37 x\n",
      "-121.899987 36.800007 850.37 M\r\n",
      "-121.899987 36.800007 850.37 F \n",
      "-120.000001 99.999999 999.99 N\n",
      "-121.899961 36.800021 1850.11 F\n",
      "-121.899961 36.800021 1850.11e1 F\n",
      "-121.899961 -36.80002 1850.11 F\n",
      "-121.899961 -36.80002 1850.11\n",
      "-121.899961 -36.80002 1850.11 F extra\n",
      " 121.899961 -36.80002 1850.11 F\n",
      "123456789012.123 -1.5 0.25\n",
      "987654321098.765 -9.5 0.75\n",
      "000000000000.001 -0.0 0.00\n",
      "-121.99999999999999999 36.8 1.5\n",
      "-121.99999999999999999 36.8 1.5\n",
      "1.5 2.5 3.5\n",
      "1.5 2.5 3.5 M\n",
      "0.000001 0.000002 0.5\n",
      "9.999999 9.999999 9.9\n",
  };
  qz::test::TempDir dir;
  std::string text;
  for (const char *l : lines) text += l;
  const std::string path = dir.path("shapes.txt");
  ASSERT_TRUE(qz::test::write_file(path, text));
  for (const Order &o : kOrders) {
    SCOPED_TRACE(o.name);
    const auto got = read_lines(o.format, path);
    ASSERT_EQ(got.size(), std::size(lines));
    for (size_t k = 0; k < got.size(); k++) {
      SCOPED_TRACE(lines[k]);
      double v[3] = {0.0, 0.0, 0.0};
      char letter = ' ';
      const int count = std::sscanf(lines[k], "%lf %lf %lf %c", &v[0], &v[1], &v[2], &letter);
      ASSERT_GE(count, 3);
      const Result &r = got[k];
      EXPECT_EQ(r.status, QZ_SUCCESS);
      EXPECT_EQ(r.longitude, o.latitude_first ? v[1] : v[0]);
      EXPECT_EQ(r.latitude, o.latitude_first ? v[0] : v[1]);
      EXPECT_EQ(r.bath, o.height ? -v[2] : v[2]);
      EXPECT_EQ(std::signbit(r.bath), std::signbit(o.height ? -v[2] : v[2]));
      const int flag = letter == 'M' ? 5 : letter == 'F' ? 9 : letter == 'N' ? 1 : 0;
      EXPECT_EQ(r.flag, flag);
    }
  }
}

// A run of lines alike, long enough for several refills of the stream's
// buffer, so that lines are split by them at many places, broken now and
// then by a NUL after the depth (the line ends there), a line one
// character short before an empty one, a line of the same length but
// another shape, a comment, and a last line without its line end: each
// record is its own line's text.
TEST(TextSoundings, LongRunsOfLinesAlikeReadAsTheirText) {
  std::string text;
  std::vector<std::string> lines;  // each record's text, as the reader must take it
  for (int k = 0; k < 40000; k++) {
    char line[64];
    std::snprintf(line, sizeof line, "%.6f %.6f %.2f %c\n", -121.9 + 1.0e-6 * (k % 1000), 36.8 + 1.0e-6 * (k % 777),
                  850.0 + 0.01 * (k % 500), k % 7 == 0 ? 'M' : ' ');
    std::string l = line;
    if (k % 997 == 5) l[l.size() - 2] = '\0';
    if (k % 1013 == 7) l.replace(0, 4, "-1e2");
    if (k % 1019 == 8) l[0] = '#';
    if (k == 39999) l.pop_back();
    text += l;
    lines.push_back(l.substr(0, l.find('\0')));
    if (k % 1009 == 6) {
      // One character short, then an empty line: a line end where the
      // lines before had their last character.
      text.erase(text.size() - 3, 1);
      lines.back().erase(lines.back().size() - 3, 1);
      text += "\n";
      lines.push_back("#");
    }
  }
  qz::test::TempDir dir;
  const std::string path = dir.path("run.xyz");
  ASSERT_TRUE(qz::test::write_file(path, text));
  const auto got = read_lines(QZF_ASCIIXYZ, path);
  ASSERT_EQ(got.size(), lines.size());
  for (size_t k = 0; k < got.size(); k++) {
    SCOPED_TRACE(lines[k]);
    const Result &r = got[k];
    ASSERT_EQ(r.status, QZ_SUCCESS);
    if (lines[k][0] == '#') {
      EXPECT_EQ(r.kind, QZ_DATA_COMMENT);
      continue;
    }
    double v[3] = {0.0, 0.0, 0.0};
    char letter = ' ';
    ASSERT_GE(std::sscanf(lines[k].c_str(), "%lf %lf %lf %c", &v[0], &v[1], &v[2], &letter), 3);
    EXPECT_EQ(r.kind, QZ_DATA_DATA);
    EXPECT_EQ(r.longitude, v[0]);
    EXPECT_EQ(r.latitude, v[1]);
    EXPECT_EQ(r.bath, v[2]);
    EXPECT_EQ(r.flag, letter == 'M' ? 5 : 0);
  }
}

TEST(TextSoundings, FixedTimeAndComments) {
  qz::test::TempDir dir;
  const std::string path = dir.path("c.xyz");
  ASSERT_TRUE(qz::test::write_file(path, std::string("#made by hand\r\n.5 .5 10\n\n1 2 3\n")));
  File f(QZF_ASCIIXYZ, path, 'r');
  struct Expect {
    int kind;
    const char *comment;
  } expect[] = {{QZ_DATA_COMMENT, "made by hand"},
                {QZ_DATA_COMMENT, ".5 .5 10"},
                {QZ_DATA_COMMENT, ""},
                {QZ_DATA_DATA, nullptr}};
  for (const Expect &e : expect) {
    int kind = 0, error = 0;
    ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS);
    EXPECT_EQ(kind, e.kind);
    if (e.comment != nullptr) {
      EXPECT_STREQ(f.store().comment, e.comment);
    }
  }
  EXPECT_EQ(f.store().time_d, -2209075200.0);
  const int t[7] = {1899, 12, 31, 0, 0, 0, 0};
  for (int k = 0; k < 7; k++) EXPECT_EQ(f.store().time_i[k], t[k]) << k;
}

TEST(TextSoundings, CopiesAreByteIdentical) {
  qz::test::TempDir dir;
  const std::string text =
      "# soundings\n"
      "12.500000 -33.250000 100.50  \n"
      "-0.000001 89.999999 -5.25 N\n"
      "#\n"
      "179.123456 -0.500000 0.00 F\n"
      "1.000000 2.000000 3.00 M\n";
  for (const Order &o : kOrders) {
    SCOPED_TRACE(o.name);
    const std::string in = dir.path("in.txt"), out = dir.path("out.txt");
    ASSERT_TRUE(qz::test::write_file(in, text));
    const auto r = qz::test::copy_file(o.format, in, out);
    EXPECT_EQ(r.records_written, 6);
    const auto got = qz::test::read_file(out);
    EXPECT_EQ(std::string(got.begin(), got.end()), text);
  }
}

TEST(TextSoundings, WriterFlagsAndHeights) {
  qz::test::TempDir dir;
  const std::string path = dir.path("w.xyt");
  {
    File w(QZF_ASCIIXYT, path, 'w');
    qzsys_singlebeam &s = w.store();
    int error = 0;
    s.kind = QZ_DATA_DATA;
    s.longitude = 12.5;
    s.latitude = -33.25;
    s.bath = 150.0;
    const int flags[] = {0, QZ_FLAG_NULL, QZ_FLAG_NULL | QZ_FLAG_FILTER, QZ_FLAG_FILTER, 5, 0x81};
    for (int flag : flags) {
      s.flag = flag;
      EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    }
    s.kind = QZ_DATA_HEADER;
    EXPECT_EQ(w.write(&error), QZ_SUCCESS);
  }
  const auto got = qz::test::read_file(path);
  const std::string row = "12.500000 -33.250000 -150.00 ";
  EXPECT_EQ(std::string(got.begin(), got.end()),
            row + " \n" + row + "N\n" + row + "F\n" + row + "F\n" + row + "M\n" + row + "M\n");
}

}  // namespace

}  // namespace test_singlebeam_asciixyz
