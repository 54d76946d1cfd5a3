// Vehicle navigation logs (formats 165 and 170): column-name lines, value
// counts, depth from pressure, comments, copies and short files.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_singlebeam_rovnav {

namespace {

using qz::test::singlebeam::File;

// The column-name line of format 165. The tests lean on its exact text: a copy must begin with it
// byte for byte, and its first 30 characters serve as a header line that was cut short.
const std::string kHeader165 =
    "Year,Day,Time,Usec,Lat,Lon,East,North,Pres,Head,Alti,Pitch,Roll,PosFlag,PresFlag,HeadFlag,AltiFlag,AttitFlag\n";
// The column-name line of format 170. CopiesAndShortNames compares a whole written file with text
// that starts with it, so a change here must match what the writer puts out.
const std::string kHeader170 =
    "RovName,DiveNumber,DateTime24,EpochSecs,Latitude,Longitude,Pressure,Depth,Altitude,Heading,Pitch,Roll,"
    "ShipLatitude,ShipLongitude,ShipHeading,QCFlag\n";

double depth_of(double pressure, double latitude) {
  // The latitude is in degrees. The sine is used squared, so south and north give the same depth.
  const double s = std::sin(latitude * M_PI / 180.0);
  return pressure / ((1.0 + 0.00528 * s * s) * 1.0052405);
}

// What one read left behind. The store is held by value because the next read fills the same
// File's store again.
struct Read {
  int status, error, kind;
  qzsys_singlebeam store;
};

// Reads to the end of the file and keeps every result, failures included. The end-of-file read is
// kept too, so the vector is one longer than the number of records and its back() is the end.
std::vector<Read> read_all(int format, const std::string &path) {
  std::vector<Read> out;
  File f(format, path, 'r');
  for (;;) {
    int kind = 0, error = 0;
    const int status = f.read(&kind, &error);
    // The kind kept is the handle's new_kind, not the one passed back through the argument. The
    // tests expect it to be set for refused lines as well.
    out.push_back({status, error, f.d()->new_kind, f.store()});
    // Both conditions are needed: a refused line also fails, but with another error, and reading
    // must go on to the line after it.
    if (status != QZ_SUCCESS && error == QZ_ERROR_READ_EOF) return out;
  }
}

// The values of one 165 line from Usec onward, in file order but with latitude before longitude as
// the columns have it. The one flag is printed in all five flag columns.
struct Fix165 {
  double usec, lat, lon, east, north, pres, head, alti, pitch, roll;
  int flag;
};

// Prints a fix as a log line. Day and Time are the same for every fix and do not agree with Usec,
// so a reader that took its time from them would be caught. The decimals printed here limit what a
// fix may hold: a value with more of them would come back changed and miss the 1e-9 tolerances.
std::string line165(int year, const Fix165 &f) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d,123,101010,%.0f,%.6f,%.6f,%.0f,%.0f,%.2f,%.1f,%.2f,%.1f,%.1f,%d,%d,%d,%d,%d\n",
                year, f.usec, f.lat, f.lon, f.east, f.north, f.pres, f.head, f.alti, f.pitch, f.roll, f.flag, f.flag,
                f.flag, f.flag, f.flag);
  return buf;
}

// Fixes at southern, equatorial and near-polar latitudes, close to longitude 180, and with zero
// pressure. Tests rely on their places: the first has the known depth and date, the third is the
// one refused as too wide, and the last is recognised by its time.
const Fix165 kFixes[] = {
    {1000000, 36.8, -121.9, 0, 0, 1000.00, 90.0, 5.00, 1.0, 2.0, 1},
    {1600000000, -60.25, 10.5, 512345, 4123456, 2500.5, 271.3, 12.25, -3.5, 0.5, 0},
    {1600000001, 0.0, 179.999999, 1, 2, 0.0, 0.0, 0.0, 0.0, 0.0, 1},
    {1600000002, 89.0, -0.5, 3, 4, 10.01, 359.9, 99.99, 9.9, -9.9, 0},
    {1600000003, 45.0, 45.0, 5, 6, 4000.25, 180.0, 1.5, 0.1, -0.1, 1},
};

TEST(RovLog165, LogLinesToDepthsAndFlags) {
  qz::test::TempDir dir;
  const std::string path = dir.path("rova.txt");
  std::string text = kHeader165;
  for (const Fix165 &f : kFixes) text += line165(2020, f);
  ASSERT_TRUE(qz::test::write_file(path, text));
  const auto got = read_all(QZF_TOVEXROV, path);
  // One result for each fix and one for the end of the file. The column-name line gives no result
  // of its own.
  ASSERT_EQ(got.size(), std::size(kFixes) + 1);
  for (size_t k = 0; k < std::size(kFixes); k++) {
    SCOPED_TRACE(k);
    const Fix165 &f = kFixes[k];
    const qzsys_singlebeam &s = got[k].store;
    ASSERT_EQ(got[k].status, QZ_SUCCESS);
    EXPECT_EQ(s.kind, QZ_DATA_DATA);
    EXPECT_EQ(s.time_d, f.usec);
    EXPECT_NEAR(s.latitude, f.lat, 1e-9);
    EXPECT_NEAR(s.longitude, f.lon, 1e-9);
    // Easting and northing are whole numbers printed without decimals, so they must come back
    // exactly.
    EXPECT_EQ(s.easting, f.east);
    EXPECT_EQ(s.northing, f.north);
    EXPECT_NEAR(s.rov_pressure, f.pres, 1e-9);
    EXPECT_NEAR(s.sonardepth, depth_of(f.pres, f.lat), 1e-9);
    EXPECT_NEAR(s.heading, f.head, 1e-9);
    EXPECT_NEAR(s.rov_altitude, f.alti, 1e-9);
    EXPECT_NEAR(s.pitch, f.pitch, 1e-9);
    EXPECT_NEAR(s.roll, f.roll, 1e-9);
    // In the order of the file's flag columns. They are all equal here;
    // LinesOfOneShapeReadAsTheirText uses different digits in each column and so tells them apart.
    const int flags[5] = {s.position_flag, s.pressure_flag, s.heading_flag, s.altitude_flag, s.attitude_flag};
    for (int v : flags) EXPECT_EQ(v, f.flag);
  }
  // Usec alone gives the time: 1970-01-12 13:46:40, whatever Day and Time say.
  const int t[7] = {1970, 1, 12, 13, 46, 40, 0};
  // 1000000 s is 11 whole days (950400 s) and 49600 s more, which is 13 h 46 min 40 s into January
  // 12.
  for (int k = 0; k < 7; k++) EXPECT_EQ(got[0].store.time_i[k], t[k]) << k;
  // A fixed number rather than depth_of, so that a wrong constant shared by the reader and the
  // helper would still show.
  EXPECT_NEAR(got[0].store.sonardepth, 992.905642, 1e-6);
  EXPECT_EQ(got.back().error, QZ_ERROR_READ_EOF);
}

// Which lines make a record: 8, 13 and 18 values do, 10 and 12 do not, and neither does a year of
// 0. A column-name line is passed over when a record follows, but a second one straight after it
// is taken as a data line and refused.
TEST(RovLog165, CountsYearsHeadersAndComments) {
  // The text that one read uses up and the result it must give. This may be two lines, as where
  // column names come before a fix, so entries match reads and not lines.
  struct Line {
    std::string text;
    int error, kind;
  } lines[] = {
      {"2020 123 101010 1000000 36.8 -121.9 0 0 1000.00 90.0 5.00 1.0 2.0\n", QZ_ERROR_NONE, QZ_DATA_DATA},
      {"2020,123,101010,1000000,36.8,-121.9,7,8\n", QZ_ERROR_NONE, QZ_DATA_DATA},
      {"2020,123,101010,1000000,36.8,-121.9,0,0,1000.00,90.0\n", QZ_ERROR_UNINTELLIGIBLE, QZ_DATA_DATA},
      {"2020,123,101010,1000000,36.8,-121.9,0,0,1000.00,90.0,5.00,1.0\n", QZ_ERROR_UNINTELLIGIBLE, QZ_DATA_DATA},
      {line165(0, kFixes[0]), QZ_ERROR_UNINTELLIGIBLE, QZ_DATA_DATA},
      {"#Dive 12\n", QZ_ERROR_NONE, QZ_DATA_COMMENT},
      {kHeader165 + line165(2020, kFixes[1]), QZ_ERROR_NONE, QZ_DATA_DATA},
      {kHeader165 + kHeader165, QZ_ERROR_UNINTELLIGIBLE, QZ_DATA_DATA},
      {line165(2020, kFixes[2]), QZ_ERROR_NONE, QZ_DATA_DATA},
  };
  std::string text;
  // All entries go into one file, so each refused line also has to leave the reader at the start
  // of the next one.
  for (const Line &l : lines) text += l.text;
  qz::test::TempDir dir;
  const std::string path = dir.path("log.txt");
  ASSERT_TRUE(qz::test::write_file(path, text));
  const auto got = read_all(QZF_TOVEXROV, path);
  ASSERT_EQ(got.size(), std::size(lines) + 1);
  for (size_t k = 0; k < std::size(lines); k++) {
    SCOPED_TRACE(lines[k].text);
    EXPECT_EQ(got[k].error, lines[k].error);
    EXPECT_EQ(got[k].kind, lines[k].kind);
  }
  // Blank-separated: 13 values, flags 0.
  EXPECT_NEAR(got[0].store.sonardepth, 992.905642, 1e-6);
  // The flag columns are absent from this line, and the store must say 0 for them.
  EXPECT_EQ(got[0].store.position_flag, 0);
  // 8 values: time and position, with the calendar time filled in.
  EXPECT_EQ(got[1].store.time_d, 1000000.0);
  EXPECT_EQ(got[1].store.time_i[0], 1970);
  EXPECT_EQ(got[1].store.time_i[2], 12);
  EXPECT_EQ(got[1].store.time_i[5], 40);
  // The comment is stored without its leading # and its newline.
  EXPECT_STREQ(got[5].store.comment, "Dive 12");
}

TEST(RovLog165, CopyKeepsPrintedValues) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.txt"), out = dir.path("out.txt");
  std::string text = kHeader165 + "#Dive 12\n";
  // The year column is made to agree with Usec, in years of 365.25 days: 1600000000 / 31557600 is
  // 50.7, cut to 50, which gives 2020, and 1000000 gives 1970.
  for (const Fix165 &f : kFixes) text += line165(1970 + static_cast<int>(f.usec / 31557600), f);
  ASSERT_TRUE(qz::test::write_file(in, text));
  const auto r = qz::test::copy_file(QZF_TOVEXROV, in, out);
  // The comment and the five fixes. The column-name line is not counted as a record.
  EXPECT_EQ(r.records_written, 6);
  const auto bytes = qz::test::read_file(out);
  const std::string copy(bytes.begin(), bytes.end());
  // The 9 is the length of "#Dive 12" with its newline. The column names must come first, ahead of
  // the comment record.
  EXPECT_EQ(copy.substr(0, kHeader165.size() + 9), kHeader165 + "#Dive 12\n");
  const auto a = read_all(QZF_TOVEXROV, in), b = read_all(QZF_TOVEXROV, out);
  ASSERT_EQ(a.size(), b.size());
  // Starts past the comment record and stops before the end-of-file result, leaving the fixes.
  for (size_t k = 1; k + 1 < a.size(); k++) {
    SCOPED_TRACE(k);
    const qzsys_singlebeam &x = a[k].store, &y = b[k].store;
    EXPECT_EQ(y.time_d, x.time_d);
    // Each tolerance is half a unit of the last decimal printed: 0.5e-6 for six decimals, 0.005
    // for two and 0.05 for one.
    EXPECT_NEAR(y.latitude, x.latitude, 0.5e-6);
    EXPECT_NEAR(y.longitude, x.longitude, 0.5e-6);
    EXPECT_EQ(y.easting, x.easting);
    EXPECT_NEAR(y.rov_pressure, x.rov_pressure, 0.005);
    EXPECT_NEAR(y.heading, x.heading, 0.05);
    EXPECT_NEAR(y.rov_altitude, x.rov_altitude, 0.005);
    EXPECT_NEAR(y.pitch, x.pitch, 0.05);
    EXPECT_NEAR(y.roll, x.roll, 0.05);
    EXPECT_EQ(y.attitude_flag, x.attitude_flag);
  }
}

// A depth too wide for a line is refused; the records about it are written
// whole and read back, none run into the next.
TEST(RovLog165, ARecordTooWideForALineIsRefused) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.txt"), out = dir.path("out.txt");
  std::string text = kHeader165;
  for (const Fix165 &f : kFixes) text += line165(1970 + static_cast<int>(f.usec / 31557600), f);
  ASSERT_TRUE(qz::test::write_file(in, text));
  {
    // Both files live only in this block, so the writer is gone before the output is read back.
    File r(QZF_TOVEXROV, in, 'r'), w(QZF_TOVEXROV, out, 'w');
    for (int k = 0; k < 5; k++) {
      SCOPED_TRACE(k);
      int kind = 0, error = 0;
      ASSERT_EQ(r.read(&kind, &error), QZ_SUCCESS);
      w.store() = r.store();
      // In plain decimal 1e300 has 301 digits before the point. The other fields stay those of the
      // third fix.
      if (k == 2) w.store().sonardepth = 1e300;
      // The writer must stay usable after the refusal: the two writes that follow it are expected
      // to succeed.
      EXPECT_EQ(w.write(&error), k == 2 ? QZ_FAILURE : QZ_SUCCESS);
      EXPECT_EQ(error, k == 2 ? QZ_ERROR_WRITE_FAIL : QZ_ERROR_NONE);
    }
  }
  const auto b = read_all(QZF_TOVEXROV, out);
  ASSERT_EQ(b.size(), 5u);  // four records and the end
  for (size_t k = 0; k < 4; k++) {
    EXPECT_EQ(b[k].status, QZ_SUCCESS) << k;
    EXPECT_EQ(b[k].kind, QZ_DATA_DATA) << k;
  }
  // With the third fix left out, the fourth record in the file is the fifth fix, which has this
  // time.
  EXPECT_EQ(b[3].store.time_d, 1600000003.0);
}

// Files that stop early must still come to an end-of-file result. A last line without its newline
// counts as one read before that, while a column-name line, whole or cut, counts as none.
TEST(RovLogs, ShortFilesEndTheRead) {
  struct Case {
    int format;
    std::string text;
    // The reads expected before the end of the file, whether or not they succeed: one whole line
    // and one cut line make 2.
    int records;
  } cases[] = {
      {QZF_TOVEXROV, kHeader165, 0},
      {QZF_TOVEXROV, kHeader165.substr(0, 30), 0},
      {QZF_TOVEXROV, line165(2020, kFixes[0]) + "2020,123,1010", 2},
      {QZF_TOVEROV2, kHeader170, 0},
      {QZF_TOVEROV2, "ABCD,712,1970-01-12 13:46:40,1000000,36.7", 1},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = dir.path("short.txt");
    ASSERT_TRUE(qz::test::write_file(path, c.text));
    const auto got = read_all(c.format, path);
    EXPECT_EQ(got.size(), static_cast<size_t>(c.records) + 1);
    EXPECT_EQ(got.back().error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(got.back().kind, 0);
  }
}

// A full 170 line of 21 values, counting the date and clock as six. Its blanks are the padding the
// writer uses, since CopiesAndShortNames expects a copy to give the same bytes.
const std::string kLine170 =
    "ABCD,712,1970-01-12 13:46:40,  1000000, 36.700000,-122.000000, 150.0, 149.0,  10.0,180.0,  1.00, -2.00, "
    "36.710000,-122.010000,  90.0,0\n";

// The 170 line needs 17 values, up to Roll; the four ship and QC values may be left out together.
// One value fewer is refused, and so are a year of 0 and a three-letter name without padding.
// Blanks may stand in for the commas, dashes and colons.
TEST(RovLog170, LinesByValueCount) {
  struct Line {
    std::string text;
    int error;
  } lines[] = {
      {kLine170, QZ_ERROR_NONE},
      {"ABCD,712,1999-12-31 23:59:59,1000000,36.7,-122.0,150.0,149.0,10.0,180.0,1.00,-2.00\n", QZ_ERROR_NONE},
      {"ABCD,712,1970-01-12 13:46:40,1000000,36.7,-122.0,150.0,149.0,10.0,180.0,1.00\n", QZ_ERROR_UNINTELLIGIBLE},
      {"ABCD,712,0-01-12 13:46:40,1000000,36.7,-122.0,150.0,149.0,10.0,180.0,1.00,-2.00\n", QZ_ERROR_UNINTELLIGIBLE},
      {"ABC,712,1970-01-12 13:46:40,1000000,36.7,-122.0,150.0,149.0,10.0,180.0,1.00,-2.00\n",
       QZ_ERROR_UNINTELLIGIBLE},
      {"ABCD 712 1970 01 12 13 46 40 1000000 36.7 -122.0 150.0 149.0 10.0 180.0 1.00 -2.00 36.71 -122.01 90.0 0\n",
       QZ_ERROR_NONE},
      {kHeader170 + "#Dive 712 start\n", QZ_ERROR_NONE},
  };
  std::string text = kHeader170;
  for (const Line &l : lines) text += l.text;
  qz::test::TempDir dir;
  const std::string path = dir.path("rov2.txt");
  ASSERT_TRUE(qz::test::write_file(path, text));
  const auto got = read_all(QZF_TOVEROV2, path);
  ASSERT_EQ(got.size(), std::size(lines) + 1);
  for (size_t k = 0; k < std::size(lines); k++) {
    SCOPED_TRACE(lines[k].text);
    EXPECT_EQ(got[k].error, lines[k].error);
  }
  // The three data lines that are accepted. They hold the same vehicle values, so one set of
  // checks serves them all.
  for (size_t k : {size_t{0}, size_t{1}, size_t{5}}) {
    SCOPED_TRACE(k);
    const qzsys_singlebeam &s = got[k].store;
    EXPECT_EQ(std::string(s.survey_id, 4), "ABCD");
    EXPECT_EQ(s.seismic_line, 712);
    EXPECT_EQ(s.time_d, 1000000.0);
    const int t[7] = {1970, 1, 12, 13, 46, 40, 0};  // from EpochSecs, not the date column
    for (int i = 0; i < 7; i++) EXPECT_EQ(s.time_i[i], t[i]) << i;
    EXPECT_NEAR(s.latitude, 36.7, 1e-9);
    EXPECT_NEAR(s.longitude, -122.0, 1e-9);
    EXPECT_NEAR(s.rov_pressure, 150.0, 1e-9);
    EXPECT_NEAR(s.sonardepth, 149.0, 1e-9);
    EXPECT_NEAR(s.rov_altitude, 10.0, 1e-9);
    EXPECT_NEAR(s.heading, 180.0, 1e-9);
    EXPECT_NEAR(s.pitch, 1.0, 1e-9);
    EXPECT_NEAR(s.roll, -2.0, 1e-9);
    // The second line stops after Roll. The line before it had ship values, so zeros here also
    // show that nothing is carried over from one record to the next.
    const bool ship = k != 1;
    EXPECT_NEAR(s.ship_latitude, ship ? 36.71 : 0.0, 1e-9);
    EXPECT_NEAR(s.ship_longitude, ship ? -122.01 : 0.0, 1e-9);
    EXPECT_NEAR(s.ship_heading, ship ? 90.0 : 0.0, 1e-9);
    EXPECT_EQ(s.qc_flag, 0);
  }
  EXPECT_EQ(got[6].kind, QZ_DATA_COMMENT);
  EXPECT_STREQ(got[6].store.comment, "Dive 712 start");
}

// Full lines of one shape are read from the places of their digits: each
// must still read as its own text, through other digits, a sign where a
// blank was, a line that stops early and one that goes on past the last
// value.
TEST(RovLogs, LinesOfOneShapeReadAsTheirText) {
  // The first line sets the shape and the second keeps it with other digits. Then come a minus
  // sign where a blank was, a line with a 19th value, which is ignored, and one that ends after 13
  // values, whose flags must be 0 and not those of the line before. Full lines follow, to show
  // that the reader recovers.
  const char *const lines165[] = {
      "2020,001,000000,1577836800, 36.800000,-121.900000, 587000,4073000, 906.43,  0.0,  5.00, 1.5,-0.5,1,1,1,1,1\n",
      "2021,365,235959,1577836801, 99.999999,-999.999999, 999999,9999999, 999.99,  9.9,  9.99, 9.9,-9.9,0,9,8,7,6\n",
      "2021,002,000001,1577836802,-36.800007,-121.899987, 587001,4073001, 906.44,  0.1,  5.01, 1.6,-0.6,0,1,0,1,0\n",
      "2022,003,000002,1577836803,-46.800008,-131.899988, 587002,4073002, 906.45,  0.2,  5.02, 1.7,-0.7,3,1,0,1,0\n",
      "2022,003,000002,1577836804,-46.800008,-131.899988, 587002,4073002, 906.45,  0.2,  5.02, 1.7,-0.7,3,1,0,1,0,7\n",
      "2021,002,000001,1577836805,-36.800007,-121.899987, 587001,4073001, 906.44,  0.1,  5.01, 1.6,-0.6\n",
      "2021,002,000001,1577836806,-36.800007,-121.899987, 587001,4073001, 906.44,  0.1,  5.01, 1.6,-0.6,2,2,2,2,2\n",
      "2023,004,000003,1577836807,-56.800009,-141.899989, 587003,4073003, 906.46,  0.3,  5.03, 1.8,-0.8,4,4,4,4,4\n",
  };
  qz::test::TempDir dir;
  // The lines under the column names, each read once, then the end.
  const auto read_lines = [&](int format, const std::string &header, const auto &lines) {
    std::string text = header;
    for (const char *l : lines) text += l;
    const std::string path = dir.path("log.txt");
    EXPECT_TRUE(qz::test::write_file(path, text));
    auto got = read_all(format, path);
    EXPECT_EQ(got.size(), std::size(lines) + 1);
    // A failed EXPECT does not stop the test, so the vector is brought to the expected length and
    // the loops that index it by line stay inside it.
    got.resize(std::size(lines) + 1);
    return got;
  };
  const auto got165 = read_lines(QZF_TOVEXROV, kHeader165, lines165);
  for (size_t k = 0; k < std::size(lines165); k++) {
    SCOPED_TRACE(lines165[k]);
    int i[3] = {0, 0, 0}, f[5] = {0, 0, 0, 0, 0};
    double v[10] = {};
    // sscanf on the same text is the independent reference. Values it does not reach keep their
    // zeros, which is what the store must hold for missing flags. Year, day and clock are scanned
    // only to get past them.
    const int count =
        std::sscanf(lines165[k], "%d,%d,%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d,%d,%d,%d,%d", &i[0], &i[1], &i[2],
                    &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &f[0], &f[1], &f[2], &f[3], &f[4]);
    ASSERT_GE(count, 13);
    const qzsys_singlebeam &s = got165[k].store;
    EXPECT_EQ(got165[k].error, QZ_ERROR_NONE);
    const double want[] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]};
    const double have[] = {s.time_d,       s.latitude, s.longitude, s.easting, s.northing,
                           s.rov_pressure, s.heading,  s.rov_altitude, s.pitch, s.roll};
    // Exact equality: the values must be the very doubles sscanf makes of the digits, not just
    // close to them.
    for (int c = 0; c < 10; c++) EXPECT_EQ(have[c], want[c]) << c;
    const int flags[] = {s.position_flag, s.pressure_flag, s.heading_flag, s.altitude_flag, s.attitude_flag};
    for (int c = 0; c < 5; c++) EXPECT_EQ(flags[c], f[c]) << c;
  }

  // The same variations for format 170: other digits, a new name with a minus sign where a blank
  // was, a value past the last one, and a line that ends after Roll. The epochs all differ, so a
  // line that took its neighbour's values would show.
  const char *const lines170[] = {
      "ABCD,712,2020-01-01 00:00:00,1577836800, 36.800000,-121.900000, 150.0, 149.0,  10.0,180.0,  1.00, -2.00, "
      "36.710000,-122.010000,  90.0,0\n",
      "ABCD,999,2020-12-31 23:59:59,1609459199, 99.999999,-999.999999, 999.9, 999.9,  99.9,999.9,  9.99, -9.99, "
      "99.999999,-999.999999,  99.9,9\n",
      "WXYZ,713,2021-02-03 04:05:06,1612325106,-36.800000,-121.900000, 150.0, 149.0,  10.0,180.0,  1.00, -2.00, "
      "36.710000,-122.010000,  90.0,1\n",
      "WXYZ,714,2022-03-04 05:06:07,1646370367,-46.800001,-131.900001, 250.1, 249.1,  20.1,280.1,  2.01, -3.01, "
      "46.710001,-132.010001,  80.1,2\n",
      "WXYZ,713,2021-02-03 04:05:06,1612325107,-36.800000,-121.900000, 150.0, 149.0,  10.0,180.0,  1.00, -2.00, "
      "36.710000,-122.010000,  90.0,1,5\n",
      "WXYZ,713,2021-02-03 04:05:06,1612325108,-36.800000,-121.900000, 150.0, 149.0,  10.0,180.0,  1.00, -2.00\n",
  };
  const auto got170 = read_lines(QZF_TOVEROV2, kHeader170, lines170);
  for (size_t k = 0; k < std::size(lines170); k++) {
    SCOPED_TRACE(lines170[k]);
    // %4c stores four characters and no terminator; the fifth, zeroed here, ends the string.
    char name[5] = {};
    int dive = 0, date[6] = {}, qc = 0;
    double v[12] = {};
    const int count = std::sscanf(lines170[k], "%4c,%d,%d-%d-%d %d:%d:%d,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf,%d",
                                  name, &dive, &date[0], &date[1], &date[2], &date[3], &date[4], &date[5], &v[0], &v[1],
                                  &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &qc);
    // 17 is the name, the dive, six date and clock numbers and nine values up to Roll.
    ASSERT_GE(count, 17);
    const qzsys_singlebeam &s = got170[k].store;
    EXPECT_EQ(got170[k].error, QZ_ERROR_NONE);
    EXPECT_EQ(std::string(s.survey_id, 4), name);
    EXPECT_EQ(s.seismic_line, dive);
    const double want[] = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11]};
    const double have[] = {s.time_d,  s.latitude, s.longitude, s.rov_pressure,  s.sonardepth,     s.rov_altitude,
                           s.heading, s.pitch,    s.roll,      s.ship_latitude, s.ship_longitude, s.ship_heading};
    for (int c = 0; c < 12; c++) EXPECT_EQ(have[c], want[c]) << c;
    EXPECT_EQ(s.qc_flag, qc);
  }
}

TEST(RovLog170, CopiesAndShortNames) {
  qz::test::TempDir dir;
  const std::string in = dir.path("in.txt"), out = dir.path("out.txt");
  const std::string text = kHeader170 + "#Dive 712 start\n" + kLine170;
  ASSERT_TRUE(qz::test::write_file(in, text));
  const auto r = qz::test::copy_file(QZF_TOVEROV2, in, out);
  EXPECT_EQ(r.records_written, 2);
  const auto bytes = qz::test::read_file(out);
  // Byte for byte, so this also fixes the column widths and the place of the column names.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);

  // The name column is four characters wide: shorter names are filled with blanks, an empty one
  // becomes four blanks, and a longer one is cut.
  struct Name {
    const char *id;
    const char *written;
  } names[] = {{"AB", "AB  "}, {"", "    "}, {"ABCDEFGH", "ABCD"}};
  for (const Name &n : names) {
    SCOPED_TRACE(n.id);
    const std::string path = dir.path("named.txt");
    {
      File w(QZF_TOVEROV2, path, 'w');
      qzsys_singlebeam &s = w.store();
      s.kind = QZ_DATA_DATA;
      // The copy below brings no terminator along, so clearing the field first is what ends the
      // name.
      std::memset(s.survey_id, 0, sizeof s.survey_id);
      std::memcpy(s.survey_id, n.id, std::strlen(n.id));
      s.time_d = 1000000.0;
      // The calendar fields are filled from time_d, so the clock and epoch columns of the line are
      // given the same moment.
      qz_get_date(0, s.time_d, s.time_i);
      s.latitude = 36.7;
      int error = 0;
      EXPECT_EQ(w.write(&error), QZ_SUCCESS);
    }
    // The blank-filled names must also be readable, even a line that begins with four blanks.
    const auto got = read_all(QZF_TOVEROV2, path);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].error, QZ_ERROR_NONE);
    EXPECT_EQ(std::string(got[0].store.survey_id, 4), n.written);
    EXPECT_NEAR(got[0].store.latitude, 36.7, 1e-9);
  }
}

// The epoch column is printed to the whole second, rounded; the clock
// columns beside it name the same second (once the clock was cut, so a
// copy said 13:46:40 beside 1000001, and a copy of the copy 13:46:41), and
// a copy of the copy is the same file.
TEST(RovLogs, CopiesClockTheSecondTheirEpochIsRoundedTo) {
  // 1000000.6 goes up to 1000001 and the clock to 13:46:41. Exact halves go to the even second:
  // 1000000.5 to 1000000, but 1000001.5 to 1000002. 86399.7 becomes 86400, which must carry the
  // clock into the next day, from day 001 to 002.
  const struct {
    int format;
    const char *epoch;
    const char *written;
  } cases[] = {
      {QZF_TOVEXROV, "1000000.6", "\n1970,012,134641,  1000001,"},
      {QZF_TOVEXROV, "1000000.4", "\n1970,012,134640,  1000000,"},
      {QZF_TOVEXROV, "1000000.5", "\n1970,012,134640,  1000000,"},
      {QZF_TOVEXROV, "86399.7", "\n1970,002,000000,    86400,"},
      {QZF_TOVEROV2, "1000000.6", ",1970-01-12 13:46:41,  1000001,"},
      {QZF_TOVEROV2, "1000001.5", ",1970-01-12 13:46:42,  1000002,"},
      {QZF_TOVEROV2, "86399.7", ",1970-01-02 00:00:00,    86400,"},
  };
  qz::test::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + c.epoch);
    const std::string in = dir.path("in.txt"), first = dir.path("first.txt"), second = dir.path("second.txt");
    // The date and clock columns are the same in all cases, even beside 86399.7, so the written
    // clock can only have come from the epoch. There is no column-name line, and the file must be
    // read without one.
    const std::string line =
        c.format == QZF_TOVEXROV
            ? std::string("1970,012,134640,") + c.epoch + ",36.8,-121.9,0,0,1000.00,90.0,5.00,1.0,2.0,1,1,1,1,1\n"
            : std::string("ABCD,712,1970-01-12 13:46:40,") + c.epoch +
                  ",36.7,-122.0,150.0,149.0,10.0,180.0,1.00,-2.00,36.71,-122.01,90.0,0\n";
    ASSERT_TRUE(qz::test::write_file(in, line));
    ASSERT_EQ(qz::test::copy_file(c.format, in, first).records_written, 1);
    const auto bytes = qz::test::read_file(first);
    EXPECT_NE(std::string(bytes.begin(), bytes.end()).find(c.written), std::string::npos)
        << std::string(bytes.begin(), bytes.end());
    // The first copy's epoch is already a whole second, so copying it again has nothing left to
    // round.
    qz::test::copy_file(c.format, first, second);
    EXPECT_EQ(qz::test::read_file(second), bytes);
  }
}

}  // namespace

}  // namespace test_singlebeam_rovnav
