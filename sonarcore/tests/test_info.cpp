// Info files, their merge over datalists and bounds tests; making
// companions through stand-in programs; fast companions; swath edges.
#include <gtest/gtest.h>
#include <sonarcore/qz_info.h>
#include <sonarcore/qz_status.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_info {

namespace fs = std::filesystem;

namespace {

using qz::test::TempDir;
using qz::test::write_file;

// Builds a complete info file. The track starts one degree inside lon_min and ends one degree
// inside lon_max. t_hour must be a whole number from 0 to 8, because a literal 0 is printed before
// both t_hour and t_hour + 1.
std::string info_text(double lon_min, double lon_max, int nrecords = 10, double t_hour = 0) {
  std::ostringstream s;
  // The beam counts are fixed and do not follow nrecords: 100 good, 6 zero and 4 flagged make up
  // the 110. The 11 in the heading is the number of beams per ping that the reader returns as
  // nbeams_bath.
  s << "Swath Data File:      x\n"
    << "Number of Records:                     " << nrecords << "\n"
    << "Bathymetry Data (11 beams):\n  Number of Beams:         110\n  Number of Good Beams:     100\n"
    << "  Number of Zero Beams:      6\n  Number of Flagged Beams:   4\n"
    << "Total Time:             1.5000 hours\nTotal Track Length:     12.0000 km\nAverage Speed:          8.0000 km/hr\n"
    << "\nStart of Data:\nTime:  07 04 2026 0" << t_hour << ":30:15.250000  JD185 (2026-07-04T00:30:15.250000)\n"
    << "Lon: " << lon_min + 1 << "\t Lat:    30.0000 Depth:   1000.0000 meters\n"
    << "Speed:  8.0000 km/hr ( 4.3197 knots)  Heading:  90.0000 degrees\n"
    << "Sonar Depth:    5.0000 m  Sonar Altitude:   995.0000 m\n"
    << "\nEnd of Data:\nTime:  07 04 2026 0" << t_hour + 1 << ":00:00.000000  JD185\n"
    << "Lon: " << lon_max - 1 << "\t Lat:    31.0000 Depth:   1200.0000 meters\n"
    << "Speed:  9.0000 km/hr ( 4.8596 knots)  Heading:  91.0000 degrees\n"
    << "Sonar Depth:    6.0000 m  Sonar Altitude:   990.0000 m\n"
    << "\nLimits:\nMinimum Longitude:     " << lon_min << "   Maximum Longitude:     " << lon_max << "\n"
    << "Minimum Latitude:       30.0000   Maximum Latitude:       31.0000\n"
    << "Minimum Depth:        900.0000   Maximum Depth:       1300.0000\n"
    << "PN: 3 DATA PROBLEM (ID=2): Zero nav\nPN: 2 DATA PROBLEM (ID=9): unknown id\n"
    << "PN: 5 DATA PROBLEM (ID=4294967298): id past an int\n";
  return s.str();
}

class InfoTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string p(const std::string &n) const { return dir.path(n); }
};

TEST_F(InfoTest, ReadsFieldsAndAppliesLonflip) {
  // Only the companion is written; a.qz57 itself does not exist, so the read must work from the
  // info file alone.
  write_file(p("a.qz57.inf"), info_text(190, 200));
  qz_info info;
  int error = 99;
  ASSERT_EQ(qz_get_info(0, p("a.qz57").c_str(), &info, 0, &error), QZ_SUCCESS);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  EXPECT_EQ(std::string(info.file), p("a.qz57"));
  EXPECT_EQ(info.nrecords, 10);
  EXPECT_EQ(info.nbeams_bath, 11);
  EXPECT_EQ(info.nbeams_bath_flagged, 4);
  EXPECT_EQ(info.time_total, 1.5);
  EXPECT_EQ(info.speed_avg, 8.0);
  EXPECT_DOUBLE_EQ(info.time_start, 1783125015.25);  // 2026-07-04 00:30:15.25 UTC
  EXPECT_EQ(info.heading_end, 91.0);
  EXPECT_EQ(info.sonaraltitude_start, 995.0);
  // The text also has a count of 5 for id 4294967298, which is 2^32 + 2. Cut to 32 bits that id
  // would become 2, and its 5 would get mixed up with the 3 of the real id 2.
  EXPECT_EQ(info.problem_zeronav, 3);
  EXPECT_EQ(info.depth_max, 1300.0);
  // Lonflip 0 brings longitudes into -180 to 180: 190 becomes -170 and 200 becomes -160. The start
  // at 191 and the end at 199 move by the same turn, to -169 and -161.
  EXPECT_EQ(info.lon_min, -170.0);
  EXPECT_EQ(info.lon_max, -160.0);
  EXPECT_EQ(info.lon_start, -169.0);
  EXPECT_EQ(info.lon_end, -161.0);

  struct Case {
    int lonflip;
    double lo, hi, want_lo;
  };
  // Lonflip -1 moves 10 down a turn to -350, 1 moves -20 up to 340, and 0 moves -200 up to 160 but
  // leaves -10 to 10 as it is. The value 5 is none of these and leaves 190 as stored.
  for (const Case &c : {Case{-1, 10, 20, -350}, Case{1, -20, -10, 340}, Case{0, -200, -190, 160}, Case{0, -10, 10, -10},
                        Case{5, 190, 200, 190}}) {
    SCOPED_TRACE(c.lonflip);
    write_file(p("a.qz57.inf"), info_text(c.lo, c.hi));
    qz_get_info(0, p("a.qz57").c_str(), &info, c.lonflip, &error);
    EXPECT_EQ(info.lon_min, c.want_lo);
    // Both limits must move by the same number of turns. With -200 to -190 the result is 160 to
    // 170, still 10 degrees wide.
    EXPECT_EQ(info.lon_max - info.lon_min, c.hi - c.lo);
  }

  EXPECT_EQ(qz_get_info(0, p("none.qz57").c_str(), &info, 0, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  // The struct still held values from the reads above, so a zero here shows that a failed call
  // clears it too.
  EXPECT_EQ(info.nrecords, 0);
}

// An info file saved on another system reads as its '\n' twin, in the full
// read and in the bounds test.
TEST_F(InfoTest, ForeignLineEndsAndByteOrderMarkReadAsUnix) {
  // Puts a line with a value to parse at the very top, where a byte order mark would touch it;
  // info_text starts with the file name line instead.
  const std::string unix_text = "Number of Records:                     10\n" + info_text(190, 200);
  write_file(p("a.qz57.inf"), unix_text);
  qz_info want;
  int error = 0;
  ASSERT_EQ(qz_get_info(0, p("a.qz57").c_str(), &want, 0, &error), QZ_SUCCESS);
  // West, east, south, north, far from the file's 190 to 200 and 30 to 31. An info file whose
  // lines were not recognised would count as in bounds, so the answer false proves that they were
  // read.
  const double away[4] = {0, 10, -10, 0};
  bool in_bounds = true;
  qz_check_info(0, p("a.qz57").c_str(), 0, away, &in_bounds, &error);
  ASSERT_FALSE(in_bounds);
  for (const auto &[name, body] : qz::test::foreign_texts(unix_text)) {
    SCOPED_TRACE(name);
    write_file(p("a.qz57.inf"), body);
    qz_info info;
    ASSERT_EQ(qz_get_info(0, p("a.qz57").c_str(), &info, 0, &error), QZ_SUCCESS);
    EXPECT_EQ(info.nrecords, want.nrecords);
    EXPECT_EQ(info.nbeams_bath_flagged, want.nbeams_bath_flagged);
    EXPECT_EQ(info.time_start, want.time_start);
    EXPECT_EQ(info.time_end, want.time_end);
    EXPECT_EQ(info.lon_start, want.lon_start);
    EXPECT_EQ(info.sonaraltitude_end, want.sonaraltitude_end);
    EXPECT_EQ(info.lon_min, want.lon_min);
    EXPECT_EQ(info.depth_max, want.depth_max);
    EXPECT_EQ(info.problem_zeronav, want.problem_zeronav);
    // Set back to true, or the false of the pass before could satisfy the check.
    in_bounds = true;
    qz_check_info(0, p("a.qz57").c_str(), 0, away, &in_bounds, &error);
    EXPECT_FALSE(in_bounds);
  }
}

TEST_F(InfoTest, MergesOverDatalist) {
  for (const char *n : {"a.qz57", "b.qz57", "c.qz57"}) write_file(p(n), std::string("x"));
  // The first two files overlap, 10 to 12 and 8 to 11, and start two hours apart. The third would
  // widen the merged range to 1 to 30 if its zero record count did not exclude it.
  write_file(p("a.qz57.inf"), info_text(10, 12, 10, 0));
  write_file(p("b.qz57.inf"), info_text(8, 11, 5, 2));
  write_file(p("c.qz57.inf"), info_text(1, 30, 0, 4));  // no records: ignored
  // The entries carry no directory and the test does not change its own, so they are resolved
  // against the directory of the list.
  write_file(p("l.qz-1"), "a.qz57 57\nb.qz57 57\nc.qz57 57\n");
  qz_info one, all;
  int error = 0, format = 0;
  qz_get_info(0, p("a.qz57").c_str(), &one, 0, &error);
  ASSERT_EQ(qz_get_info_datalist(0, p("l.qz-1").c_str(), &format, &all, 0, &error), QZ_SUCCESS);
  EXPECT_EQ(format, 57);
  EXPECT_EQ(std::string(all.file), p("l.qz-1"));
  EXPECT_EQ(all.nrecords, 15);
  // Twice the fixed 110 of info_text; the third file would have made it 330.
  EXPECT_EQ(all.nbeams_bath_total, 220);
  EXPECT_EQ(all.time_total, 3.0);
  // Times and counts are summed, but the merged average speed stays at 0 although both files say
  // 8.0.
  EXPECT_EQ(all.speed_avg, 0.0);
  EXPECT_EQ(all.time_start, one.time_start);
  // The files end at 01:00 and 03:00, and the later end wins.
  EXPECT_DOUBLE_EQ(all.time_end, one.time_end + 2 * 3600);
  EXPECT_EQ(all.lon_min, 8.0);
  EXPECT_EQ(all.lon_max, 12.0);
  EXPECT_EQ(all.problem_zeronav, 6);

  // A datalist that cannot be opened is an error, and the caller lives on.
  format = -1;
  // The message is expected even with verbose at 0.
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_get_info_datalist(0, p("none.qz-1").c_str(), &format, &all, 0, &error), QZ_FAILURE);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to open data list file"), std::string::npos);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
}

TEST_F(InfoTest, BoundsTests) {
  // A mask of 10 by 10 cells with one cell set, in the first column of the last row. Rows run from
  // north to south and columns from west to east, so this is the south-west corner.
  std::string mask = "CM dimensions: 10 10\n";
  for (int row = 0; row < 10; ++row)
    mask += std::string("CM:  ") + " " + (row == 9 ? "1" : "0") + " 0 0 0 0 0 0 0 0 0\n";
  const std::string box =
      "Number of Records: 5\nMinimum Longitude: 0 Maximum Longitude: 10\n"
      "Minimum Latitude: 0 Maximum Latitude: 10\n";
  struct Case {
    const char *name;
    std::string inf;
    bool in;
  };
  // West, east, south, north. Over a box of 0 to 10 this touches only the north-east cell of the
  // mask, which is empty.
  const double ne_corner[4] = {9.5, 20, 9.5, 20};
  // What cannot be judged counts as in bounds: without a count line even limits of 50 to 60 pass.
  // In the lonflip row, 369.6 to 370 is 9.6 to 10 after one turn. 4294967296 is 2^32 and would
  // wrap to 0 records; 4294967306 would wrap to a width of 10, and the south-west mask rows after
  // it would then give false.
  const std::vector<Case> cases = {
      {"no records", "Number of Records: 0\n", false},
      {"no count line", "Minimum Longitude: 50 Maximum Longitude: 60\n", true},
      {"mask south-west only", box + mask, false},
      {"box without mask", box, true},
      {"box elsewhere", "Number of Records: 5\nMinimum Longitude: 30 Maximum Longitude: 40\n", false},
      {"lonflip of box",
       "Number of Records: 5\nMinimum Longitude: 369.6 Maximum Longitude: 370\n"
       "Minimum Latitude: 0 Maximum Latitude: 10\n",
       true},
      {"absurd mask size", box + "CM dimensions: 2000000000 2000000000\n", true},
      // numbers past an int, which %d wraps to a count of none or a mask of 10
      {"record count past an int",
       "Number of Records: 4294967296\nMinimum Longitude: 0 Maximum Longitude: 10\n"
       "Minimum Latitude: 0 Maximum Latitude: 10\n",
       true},
      {"mask width past an int", box + "CM dimensions: 4294967306 10\n" + mask.substr(mask.find('\n') + 1), true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write_file(p("f.qz57.inf"), c.inf);
    // Starts as the opposite of the expected answer, so the call has to write it.
    bool in = !c.in;
    int error = 99;
    EXPECT_EQ(qz_check_info(0, p("f.qz57").c_str(), 0, ne_corner, &in, &error), QZ_SUCCESS);
    EXPECT_EQ(in, c.in);
  }
  bool in = false;
  int error = 0;
  qz_check_info(0, p("missing.qz57").c_str(), 0, ne_corner, &in, &error);
  // A file without an info file cannot be ruled out, so it counts as in bounds.
  EXPECT_TRUE(in);
}

// A survey across 180, its info written in either convention, with and
// without a mask, is in bounds on either side of the line and spelt past it,
// and out of bounds elsewhere.
TEST_F(InfoTest, CheckInfoAcrossTheDateLine) {
  // The survey is only about 0.005 degrees wide and keeps that width in this convention.
  const std::string narrow =
      "Number of Records: 30\nMinimum Longitude: 179.997 Maximum Longitude: 180.0024\n"
      "Minimum Latitude: -17.0002 Maximum Latitude: -16.9998\n";
  // The same kind of survey in the -180 to 180 convention: its smallest and largest longitudes
  // come from opposite sides of the line, so the limits span almost the whole globe.
  const std::string wide =
      "Number of Records: 30\nMinimum Longitude: -179.99999 Maximum Longitude: 179.9998\n"
      "Minimum Latitude: -17.0002 Maximum Latitude: -16.9998\n";
  // Ten columns of about 36 degrees over the wide limits, with only the first and the last set.
  // They cover about -180 to -144 and 144 to 180.
  const std::string ends = "CM dimensions: 10 1\nCM:    1 0 0 0 0 0 0 0 0 1\n";
  struct Case {
    const char *name;
    std::string inf;
    double west, east;
    bool in;
  };
  // With the narrow limits, -180 to -179.999 is 180 to 180.001 a turn later and overlaps them,
  // while -179 to -170 becomes 181 to 190 and misses. With the wide limits, 180.0001 to 181
  // becomes -179.9999 to -179 in the first mask column. The query 0 to 10 lies in the sixth
  // column, which is empty, so only the mask can reject it.
  const std::vector<Case> cases = {
      {"0 to 360, west of the line", narrow, 179.0, 179.998, true},
      {"0 to 360, east of the line", narrow, -180.0, -179.999, true},
      {"0 to 360, past -180", narrow, -181.0, -179.999, true},
      {"0 to 360, elsewhere", narrow, -179.0, -170.0, false},
      {"-180 to 180, east of the line spelt past it", wide, 180.0001, 181.0, true},
      {"-180 to 180 masked, east of the line spelt past it", wide + ends, 180.0001, 181.0, true},
      {"-180 to 180 masked, west of the line spelt past it", wide + ends, -181.0, -180.0001, true},
      {"-180 to 180 masked, elsewhere", wide + ends, 0.0, 10.0, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    write_file(p("f.qz57.inf"), c.inf);
    // The latitudes enclose the survey in all rows, so the longitudes alone decide.
    const double bounds[4] = {c.west, c.east, -18.0, -16.0};
    bool in = !c.in;
    int error = 99;
    EXPECT_EQ(qz_check_info(0, p("f.qz57").c_str(), 0, bounds, &in, &error), QZ_SUCCESS);
    EXPECT_EQ(in, c.in);
  }
}

// Stand-in programs that record their arguments, one per line.
class MakeInfoTest : public InfoTest {
 protected:
  void SetUp() override {
    fs::create_directory(p("bin"));
    for (const char *prog : {"swathstats", "swathconvert", "swathtable"}) {
      const std::string script = p(std::string("bin/") + prog);
      // Each script appends its own base name, its arguments and a closing --- to the log, so one
      // log shows which programs ran and in what order. The text on standard output stands in for
      // the navigation table.
      write_file(script, "#!/bin/sh\nfor a in \"${0##*/}\" \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + p("log") +
                             "\"\necho --- >> \"" + p("log") + "\"\necho nav-output\n");
      chmod(script.c_str(), 0755);
    }
    // Copied into a string before setenv, which may invalidate the pointer that getenv returned.
    old_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (p("bin") + ":" + old_path_).c_str(), 1);
    char cwd[4096];
    old_cwd_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
  }
  void TearDown() override {
    // Runs before the members are destroyed, so the process has left the directory by the time dir
    // goes away.
    setenv("PATH", old_path_.c_str(), 1);
    chdir(old_cwd_.c_str());
  }
  // Empty when no program has run, as the log file does not exist then.
  std::string log() const {
    const auto b = qz::test::read_file(p("log"));
    return std::string(b.begin(), b.end());
  }
  std::string old_path_, old_cwd_;
};

TEST_F(MakeInfoTest, PassesExactArgumentsWithoutAShell) {
  // A shell would split this name at the blanks and the semicolon and run the touch commands.
  // Passed as an argument it must show up in the log unchanged, on one line.
  const std::string data = p("a;touch PWNED $(touch PWNED2).qz57");
  write_file(data, std::string("x"));
  int error = 0;
  ASSERT_EQ(qz_make_info(0, false, data.c_str(), 57, &error), QZ_SUCCESS);
  // The order of the three programs is part of the expectation. The second is told its output
  // file, the third is not.
  EXPECT_EQ(log(), "swathstats\n-F\n57\n-I\n" + data + "\n-G\n-N\n-O\n-M10/10\n---\n" +
                       "swathconvert\n-F\n57/71\n-I\n" + data + "\n-D\n-O\n" + data + ".fbt\n---\n" +
                       "swathtable\n-F\n57\n-I\n" + data + "\n-O\ntMXYHScRPr=X=Y+X+Y\n-UN\n---\n");
  // The standard output of swathtable is what ends up in the .fnv file.
  const auto fnv = qz::test::read_file(data + ".fnv");
  EXPECT_EQ(std::string(fnv.begin(), fnv.end()), "nav-output\n");
  for (const char *n : {"PWNED", "PWNED2"}) {
    EXPECT_FALSE(fs::exists(p(n))) << n;
    EXPECT_FALSE(fs::exists(n)) << n;
  }
}

TEST_F(MakeInfoTest, MakesOnlyWhatIsStaleOrForced) {
  const std::string data = p("b.qz57");
  write_file(data, std::string("x"));
  for (const char *s : {".inf", ".fbt", ".fnv"}) write_file(data + s, std::string("y"));
  // Companions newer than the data file.
  const struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
  // Setting the data file back in time gives a clear order; files written in quick succession
  // could carry equal times.
  utimensat(AT_FDCWD, data.c_str(), times, 0);
  int error = 0;
  qz_make_info(0, false, data.c_str(), 57, &error);
  EXPECT_EQ(log(), "");

  // An empty companion counts as missing.
  write_file(data + ".fnv", std::string());
  qz_make_info(0, false, data.c_str(), 57, &error);
  // The log starts with swathtable, so neither of the two programs that come before it was run.
  EXPECT_EQ(log().rfind("swathtable\n", 0), 0u);
  // The scripts append, so an old log would hide what the next call does.
  fs::remove(p("log"));

  // Forcing reruns swathstats although its .inf is up to date. Format 160 gets neither fast
  // companion, so the other two programs stay out even when forced.
  qz_make_info(0, true, data.c_str(), 160, &error);
  EXPECT_EQ(log().rfind("swathstats\n", 0), 0u);
  EXPECT_EQ(log().find("swathconvert"), std::string::npos);
  EXPECT_EQ(log().find("swathtable"), std::string::npos);
  fs::remove(p("log"));

  qz_make_info(0, false, p("missing.qz57").c_str(), 57, &error);
  EXPECT_EQ(log(), "");
}

TEST_F(InfoTest, FastCompanionsAndWhichFormatsGetThem) {
  const std::string data = p("c.qz57");
  write_file(data, std::string("x"));
  write_file(data + ".fbt", std::string());  // empty but present
  char file[QZ_PATH_MAXLINE];
  int format = 57, error = 99;
  // The call replaces the name in this buffer, so it is filled again before the next lookup.
  std::snprintf(file, sizeof file, "%s", data.c_str());
  EXPECT_EQ(qz_get_fbt(0, file, &format, &error), QZ_SUCCESS);
  EXPECT_EQ(std::string(file), data + ".fbt");
  EXPECT_EQ(format, 71);
  // Success leaves the error argument as it was.
  EXPECT_EQ(error, 99);

  std::snprintf(file, sizeof file, "%s", data.c_str());
  format = 57;
  // No .fnv exists yet, which is not an error here: the name and format come back unchanged. A
  // missing .ffa, below, is a failure.
  EXPECT_EQ(qz_get_fnv(0, file, &format, &error), QZ_SUCCESS);
  EXPECT_EQ(std::string(file), data);
  EXPECT_EQ(format, 57);
  EXPECT_EQ(qz_get_ffa(0, file, &format, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(std::string(file), data);
  // A directory with the right name does not count as a companion.
  fs::create_directory(data + ".ffs");
  EXPECT_EQ(qz_get_ffs(0, file, &format, &error), QZ_FAILURE);
  write_file(data + ".fnv", std::string("n"));
  EXPECT_EQ(qz_get_fnv(0, file, &format, &error), QZ_SUCCESS);
  EXPECT_EQ(format, 166);

  struct Case {
    int format;
    bool fbt, fnv;
  };
  // 71 and 166 are the formats that the lookups above return for .fbt and .fnv. A .fbt file can
  // still get a .fnv, but neither format gets a companion of its own kind.
  for (const Case &c : {Case{0, false, false}, Case{-1, false, false}, Case{11, false, true}, Case{57, true, true},
                        Case{71, false, true}, Case{160, false, false}, Case{166, false, false}, Case{167, true, false},
                        Case{170, false, false}, Case{171, true, true}}) {
    EXPECT_EQ(qz_should_make_fbt(0, c.format), c.fbt) << c.format;
    EXPECT_EQ(qz_should_make_fnv(0, c.format), c.fnv) << c.format;
  }
}

TEST(Swathbounds, EdgesAndCentre) {
  // Beam 3 at -2 is nearest to the track, closer than beam 2 at 3, so it is the centre while it is
  // usable.
  const double x[6] = {-100, -50, 3, -2, 60, 120};
  struct Case {
    const char *name;
    std::vector<char> flags;
    bool checkgood;
    int port, cntr, stbd;
  };
  // Flag 5 drops a beam only when checkgood is set; 1 and 0x21 drop it either way, so the edge
  // moves inward to the next beam. With no usable beam all three indices come back as 3.
  const std::vector<Case> cases = {
      {"all good", {0, 0, 0, 0, 0, 0}, true, 0, 3, 5},
      {"flagged skipped when checking good", {5, 0, 0, 0, 0, 5}, true, 1, 3, 4},
      {"flagged used otherwise", {5, 0, 0, 0, 0, 5}, false, 0, 3, 5},
      {"null never used", {1, 0, 0, 0, 0, 0x21}, false, 1, 3, 4},
      {"none usable", {1, 1, 1, 1, 1, 1}, false, 3, 3, 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    int bp, bc, bs, pp, pc, ps, error = 0;
    qz_swathbounds(0, c.checkgood, 6, 0, c.flags.data(), x, nullptr, nullptr, &bp, &bc, &bs, &pp, &pc, &ps, &error);
    EXPECT_EQ(std::vector<int>({bp, bc, bs}), std::vector<int>({c.port, c.cntr, c.stbd}));
    EXPECT_EQ(pp, 0);
  }
  // Pixels with the values 0 and -1 are left out. That removes the pixel at 1, the nearest to the
  // centre, and leaves -20 and 10, so the centre is pixel 3 and also the starboard edge.
  const double ss[4] = {0, 5, -1, 7}, sx[4] = {-30, -20, 1, 10};
  int bp, bc, bs, pp, pc, ps, error = 0;
  qz_swathbounds(0, true, 0, 4, nullptr, nullptr, ss, sx, &bp, &bc, &bs, &pp, &pc, &ps, &error);
  EXPECT_EQ(bp, 0);
  EXPECT_EQ(std::vector<int>({pp, pc, ps}), std::vector<int>({1, 3, 3}));
}

}  // namespace

}  // namespace test_info
