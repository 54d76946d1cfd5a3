// Format 172 (R2R navigation): a track in the layout of a real ship's R2R
// file, the short and long line forms, comments, and lines that must not
// become fixes.
#include <cmath>
#include <cstdio>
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

}  // namespace

}  // namespace test_singlebeam_r2rnav
