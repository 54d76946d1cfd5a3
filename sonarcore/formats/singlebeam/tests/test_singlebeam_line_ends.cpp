// The text formats of the family read files from any system alike: CR LF,
// old Mac CR or mixed line ends, a byte-order mark, a last line without its
// end. Each must give the records of the file as its own writer ends lines.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_singlebeam_line_ends {

namespace {

using qz::test::singlebeam::File;

struct Sample {
  int format;
  const char *name;
  std::string text;  // lines ended as the format's writer ends them
};

// A few records of each format, comments and column-name lines among them.
std::vector<Sample> samples() {
  const std::string mgd77 =
      "4SURVEY01 header" + std::string(104, ' ') +
      "\r\n#a comment\r\n"
      "5SURVEY01-05202001020330500-12345670123456781012345012345011512345999999-001231000120000109801234000123-"
      "0012000070000421\r\n"
      // An identifier of six characters, padded as the writer pads it.
      + std::string(
            "5EW0112\0\0-12200110051717000-04626710055464030999999999999000"
            "000000000000000000000000000000000000000000000000000000000000",
            120) +
      "\r\n";
  return {
      {QZF_ASCIIXYZ, "xyz", "# soundings\n12.500000 -33.250000 100.50\n12.6,-33.3,101.5\n12.7 -33.35 102.5\n"},
      {QZF_ASCIIYXZ, "yxz", "# soundings\n-33.250000 12.500000 100.50\n-33.3 12.6 101.5\n"},
      {QZF_TOVEXROV, "rov",
       "Year,Day,Time,Usec,Lat,Lon,East,North,Pres,Head,Alti,Pitch,Roll,PosFlag,PresFlag,HeadFlag,AltiFlag,"
       "AttitFlag\n#Dive 12\n2020,123,101010,1000000,36.800000,-121.900000,0,0,1000.00,90.0,5.00,1.0,2.0,1,1,1,1,1\n"
       "2020,123,101011,1000100,36.800010,-121.900010,0,0,1001.00,91.0,5.50,1.5,2.5,1,1,1,1,1\n"},
      {QZF_QZPRONAV, "fnv",
       "#survey line 7\n2022 06 30 23 59 58.000000 1656633598.000000 -70.123456 41.500000 181.25 4.75 3.50 -1.25 "
       "0.50 -0.25 -70.90 41.40 -69.10 41.60\n2022 06 30 23 59 59.500000 1656633599.500000 -70.123400 41.500100 "
       "181.50 4.80 3.50 -1.20 0.40 -0.20\n"},
      {QZF_TOVEROV2, "rov2",
       "RovName,DiveNumber,DateTime24,EpochSecs,Latitude,Longitude,Pressure,Depth,Altitude,Heading,Pitch,Roll,"
       "ShipLatitude,ShipLongitude,ShipHeading,QCFlag\n#Dive 712 start\nABCD,712,1970-01-12 13:46:40,  1000000, "
       "36.700000,-122.000000, 150.0, 149.0,  10.0,180.0,  1.00, -2.00, 36.710000,-122.010000,  90.0,0\n"
       "ABCD,712,1970-01-12 13:46:41,  1000001, 36.700010,-122.000010, 151.0, 150.0,  11.0,181.0,  1.50, -2.50, "
       "36.710010,-122.010010,  91.0,0\n"},
      {QZF_HIR2RNAV, "r2r",
       "# cruise start\n2019-03-04T05:06:07.250Z\t 12.500000\t-33.250000\t1\t9\t0.9\t21\n"
       "2019-03-04T05:06:08.000Z\t 12.500100\t-33.250100\n"},
      {QZF_MGD77DAT, "mgd77", mgd77},
      {QZF_MGD77TXT, "a77", mgd77},
      {QZF_MGD77TAB, "m77t",
       "SURVEY_ID\tTIMEZONE\tDATE\tTIME\tLAT\tLON\r\n#note\r\n"
       "CRUISE12\t5\t20200101\t2330.5\t-12.5\t123.25\t1\t2\t1.5\t1234.5\t1\t1\t1\r\n"
       "AB\t\t20200101\t1230.5\t1.5\t2.5\r\n"},
  };
}

// What a reading of the file gives, record by record.
std::vector<std::string> records(int format, const std::string &path) {
  File f(format, path, 'r');
  std::vector<std::string> out;
  if (!f.ok()) return {"not opened"};
  for (int k = 0; k < 50; k++) {
    int kind = 0, error = 0;
    const int status = f.read(&kind, &error);
    if (status != QZ_SUCCESS && error == QZ_ERROR_READ_EOF) break;
    const qzsys_singlebeam &s = f.store();
    char text[512];
    std::snprintf(text, sizeof text,
                  "status %d error %d kind %d time %.6f lon %.9f lat %.9f heading %.3f speed %.3f bath %.3f flag %d "
                  "sonardepth %.3f attitude %.3f %.3f %.3f altitude %.3f magnetics %.3f satellites %d",
                  status, error, kind, s.time_d, s.longitude, s.latitude, s.heading, s.speed, s.bath, s.flag,
                  s.sonardepth, s.roll, s.pitch, s.heave, s.rov_altitude, s.mag_tot, s.gps_nsat);
    // Some formats keep a comment's line end in its text (the writer then
    // adds none): the text is compared without it.
    std::string comment = kind == QZ_DATA_DATA ? "" : s.comment;
    while (!comment.empty() && (comment.back() == '\n' || comment.back() == '\r')) comment.pop_back();
    out.push_back(std::string(text) + " comment <" + comment + ">");
  }
  return out;
}

TEST(SinglebeamLineEnds, FilesFromOtherSystemsReadAsTheirTwins) {
  qz::test::TempDir dir;
  for (const Sample &sample : samples()) {
    SCOPED_TRACE(sample.name);
    const std::string own = dir.path(std::string(sample.name) + ".own");
    ASSERT_TRUE(qz::test::write_file(own, sample.text));
    const std::vector<std::string> want = records(sample.format, own);
    ASSERT_GT(want.size(), 2u);
    for (const auto &v : qz::test::line_end_twins(sample.text)) {
      SCOPED_TRACE(v.name);
      const std::string path = dir.path(std::string(sample.name) + "." + v.name);
      ASSERT_TRUE(qz::test::write_file(path, v.text));
      const std::vector<std::string> got = records(sample.format, path);
      ASSERT_EQ(got.size(), want.size());
      for (size_t k = 0; k < want.size(); k++) {
        EXPECT_EQ(got[k], want[k]) << k;
      }
    }
  }
}

// A comment read from a format that keeps its line end (or from another
// system) is handed on with it. Each writer must still make one line or one
// record of it: an extra line end read back as another record, and inside
// a 120-byte MGD77 record it moved the framing of every record after it.
TEST(SinglebeamLineEnds, ACommentWithItsLineEndIsWrittenAsOneRecord) {
  qz::test::TempDir dir;
  const int formats[] = {QZF_MGD77DAT, QZF_ASCIIXYZ, QZF_ASCIIYXZ, QZF_TOVEXROV, QZF_QZPRONAV, QZF_ASCIIXYT,
                         QZF_ASCIIYXT, QZF_TOVEROV2, QZF_HIR2RNAV, QZF_MGD77TXT, QZF_MGD77TAB};
  for (const int format : formats) {
    for (const char *end : {"\n", "\r\n"}) {
      SCOPED_TRACE(std::to_string(format) + (end[0] == '\r' ? " CR LF" : " LF"));
      const std::string path = dir.path("out" + std::to_string(format));
      {
        File f(format, path, 'w');
        ASSERT_TRUE(f.ok());
        qzsys_singlebeam &s = f.store();
        int error = QZ_ERROR_NONE;
        for (int k = 0; k < 2; k++) {
          s.kind = QZ_DATA_COMMENT;
          std::snprintf(s.comment, sizeof s.comment, "dive %d start%s", k, end);
          ASSERT_EQ(f.write(&error), QZ_SUCCESS) << error;
          s.kind = QZ_DATA_DATA;
          const int t[7] = {2020, 1, 2, 3, 4, 5 + k, 0};
          std::memcpy(s.time_i, t, sizeof t);
          qz_get_time(0, s.time_i, &s.time_d);
          s.longitude = 12.5 + k;
          s.latitude = -33.25;
          s.bath = 100.5;
          s.flag = 0;
          ASSERT_EQ(f.write(&error), QZ_SUCCESS) << error;
        }
      }
      const std::vector<std::string> got = records(format, path);
      EXPECT_EQ(got.size(), 4u);
      for (int k = 0; 2 * k + 1 < static_cast<int>(got.size()) && k < 2; k++) {
        // An MGD77 record pads its text with blanks to the record's length.
        const std::string comment =
            "comment <dive " + std::to_string(k) + " start" + (format == QZF_MGD77DAT ? "" : ">");
        EXPECT_NE(got[2 * k].find("kind 2 "), std::string::npos) << got[2 * k];
        EXPECT_NE(got[2 * k].find(comment), std::string::npos) << got[2 * k];
        EXPECT_NE(got[2 * k + 1].find("kind 1 "), std::string::npos) << got[2 * k + 1];
        EXPECT_NE(got[2 * k + 1].find(k == 0 ? "lon 12.500000000" : "lon 13.500000000"), std::string::npos)
            << got[2 * k + 1];
      }
    }
  }
}

}  // namespace

}  // namespace test_singlebeam_line_ends
