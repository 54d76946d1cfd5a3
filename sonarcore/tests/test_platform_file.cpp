// Platform definition files: the exact lines written, reading them back,
// and the files a reader must refuse without harm.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/process/qz_platform_internal.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_platform_file {

namespace {

using qz::test::TempDir;

// Owns one platform handle for the length of a test. The C interface takes the address of the
// pointer, so `ptr` and `error` are open to the tests and are passed to the calls directly.
struct Platform {
  void *ptr = nullptr;
  int error = 0;
  // With `create` false the pointer stays null, and qz_platform_read then makes the platform
  // itself. With true the platform exists beforehand, which a test needs for build_vessel or for
  // reading into a filled platform.
  explicit Platform(bool create = true) {
    if (create) {
      EXPECT_EQ(qz_platform_init(0, &ptr, &error), QZ_SUCCESS);
    }
  }
  // Runs after a failed read as well, since the reader leaves a platform behind in that case too.
  ~Platform() {
    if (ptr != nullptr) qz_platform_deall(0, &ptr, &error);
  }
  qz_platform *operator->() const { return static_cast<qz_platform *>(ptr); }
};

// A vessel with a multibeam of two heads, a GPS with a static latency and an
// INS with a latency table.
void build_vessel(void *p) {
  // A failed ASSERT returns from this helper only, so the calling test goes on with a vessel built
  // up to that point; look at the first failure reported.
  int error = 0;
  // The half second makes the written fraction and the microseconds (500000) visible in the
  // checks. The end time of 0.0 is written as a date of zeros.
  ASSERT_EQ(qz_platform_setinfo(0, p, QZ_PLATFORM_SURFACEVESSEL, "RV_Example", "Ocean_Lab", "https://example.org/rv",
                                1000000000.5, 0.0, &error),
            QZ_SUCCESS);
  // The two capability flags are written together as 65544, that is 65536 + 8, followed by their
  // names in the comment of that line. The 2 is the number of offsets, one for each head.
  ASSERT_EQ(
      qz_platform_add_sensor(0, p, QZ_SENSOR_SONAR_MULTIBEAM, "EM9", "Maker", "123", 0,
                             QZ_CAPABILITY2_TOPOGRAPHY_MULTIBEAM | QZ_CAPABILITY2_BACKSCATTER_MULTIBEAM, 2, 0, &error),
      QZ_SUCCESS);
  // After the sensor and offset index come a mode and three position values, then a mode and
  // heading, roll and pitch. The values differ from one another, so swapped fields would show in
  // the written file.
  ASSERT_EQ(qz_platform_set_sensor_offset(0, p, 0, 0, 1, 1.5, 2.25, -3.0, 1, 0.5, -0.25, 1.0, &error), QZ_SUCCESS);
  // The second mode is 0 here: this head has no attitude offset, its OFFSET_ATTITUDE line is left
  // out of the file, and the mode reads back as 0.
  ASSERT_EQ(qz_platform_set_sensor_offset(0, p, 0, 1, 1, 1.5, 2.0, -3.0, 0, 0, 0, 0, &error), QZ_SUCCESS);
  ASSERT_EQ(
      qz_platform_add_sensor(0, p, QZ_SENSOR_POSITION, "GPS1", "Maker", "A1", QZ_CAPABILITY1_POSITION, 0, 1, 0, &error),
      QZ_SUCCESS);
  ASSERT_EQ(qz_platform_set_sensor_offset(0, p, 1, 0, 1, 0, 0, 5, 0, 0, 0, 0, &error), QZ_SUCCESS);
  // Mode 1 is a single static latency, so the table count is 0 and both table pointers may be
  // null.
  ASSERT_EQ(qz_platform_set_sensor_timelatency(0, p, 1, 1, 0.02, 0, nullptr, nullptr, &error), QZ_SUCCESS);
  // Capability 65 is 64 + 1, which the file spells out as position and rollpitch.
  ASSERT_EQ(qz_platform_add_sensor(0, p, QZ_SENSOR_INS, "INS2", "Maker", "B2", 65, 0, 1, 0, &error), QZ_SUCCESS);
  // The attitude mode is 1 although the three angles are 0, so a line of zeros is written: the
  // mode decides whether the line appears, not the values.
  ASSERT_EQ(qz_platform_set_sensor_offset(0, p, 2, 0, 1, 0.1, 0.2, 0.3, 1, 0, 0, 0, &error), QZ_SUCCESS);
  const double times[3] = {1000000000.0, 1000000100.0, 1000000200.0};
  const double values[3] = {0.01, 0.015, 0.02};
  // Mode 2 is a table of time and latency pairs. It is written as a count line followed by one
  // line for each pair, without a static latency line.
  ASSERT_EQ(qz_platform_set_sensor_timelatency(0, p, 2, 2, 0.0, 3, times, values, &error), QZ_SUCCESS);
  // Seven sources get a sensor index. The other 25 keep -1 and are listed in the file as
  // undefined, as comment lines.
  for (const auto &[code, sensor] :
       {std::pair{QZ_PLATFORM_SOURCE_BATHYMETRY, 0}, std::pair{QZ_PLATFORM_SOURCE_BACKSCATTER, 0},
        std::pair{QZ_PLATFORM_SOURCE_POSITION, 1}, std::pair{QZ_PLATFORM_SOURCE_DEPTH, 1},
        std::pair{QZ_PLATFORM_SOURCE_HEADING, 2}, std::pair{QZ_PLATFORM_SOURCE_ROLLPITCH, 2},
        std::pair{QZ_PLATFORM_SOURCE_HEAVE, 2}})
    ASSERT_EQ(qz_platform_set_source_sensor(0, p, code, sensor, &error), QZ_SUCCESS);
}

// What qz_platform_write gives for build_vessel, less the ORIGIN line. Blanks, column widths and
// trailing comments count, as the comparison is on the whole text; a change to build_vessel or to
// the writer's layout has to be made here too. The 32 sources are split into 7 defined lines and
// 25 commented ones, each group in the same fixed order.
const char *const kVesselFile =
    "## QZ-Suite Platform Definition File\n"
    "QZ-SUITE_VERSION        1.0.0beta01\n"
    "FILE_VERSION             1.00\n"
    "##\n"
    "PLATFORM_TYPE            1  ## Surface vessel\n"
    "PLATFORM_NAME            RV_Example\n"
    "PLATFORM_ORGANIZATION    Ocean_Lab\n"
    "DOCUMENTATION_URL        https://example.org/rv\n"
    "##\n"
    "START_TIME_D             1000000000.500000  ## 2001/09/09 01:46:40.500000\n"
    "END_TIME_D             0.000000  ## 0000/00/00 00:00:00.000000\n"
    "##\n"
    "PLATFORM_NUM_SENSORS     3\n"
    "##\n"
    "## Defined data source sensors:\n"
    "SOURCE_BATHYMETRY        0\n"
    "SOURCE_BACKSCATTER       0\n"
    "SOURCE_POSITION          1\n"
    "SOURCE_DEPTH             1\n"
    "SOURCE_HEADING           2\n"
    "SOURCE_ROLLPITCH         2\n"
    "SOURCE_HEAVE             2\n"
    "##\n"
    "## Undefined data sources:\n"
    "  ## SOURCE_BATHYMETRY1\n"
    "  ## SOURCE_BATHYMETRY2\n"
    "  ## SOURCE_BATHYMETRY3\n"
    "  ## SOURCE_BACKSCATTER1\n"
    "  ## SOURCE_BACKSCATTER2\n"
    "  ## SOURCE_BACKSCATTER3\n"
    "  ## SOURCE_SUBBOTTOM\n"
    "  ## SOURCE_SUBBOTTOM1\n"
    "  ## SOURCE_SUBBOTTOM2\n"
    "  ## SOURCE_SUBBOTTOM3\n"
    "  ## SOURCE_POSITION1\n"
    "  ## SOURCE_POSITION2\n"
    "  ## SOURCE_POSITION3\n"
    "  ## SOURCE_DEPTH1\n"
    "  ## SOURCE_DEPTH2\n"
    "  ## SOURCE_DEPTH3\n"
    "  ## SOURCE_HEADING1\n"
    "  ## SOURCE_HEADING2\n"
    "  ## SOURCE_HEADING3\n"
    "  ## SOURCE_ROLLPITCH1\n"
    "  ## SOURCE_ROLLPITCH2\n"
    "  ## SOURCE_ROLLPITCH3\n"
    "  ## SOURCE_HEAVE1\n"
    "  ## SOURCE_HEAVE2\n"
    "  ## SOURCE_HEAVE3\n"
    "##\n"
    "## Sensor list:\n"
    "##\n"
    "SENSOR_TYPE                0   30  ## Sonar multibeam\n"
    "SENSOR_MODEL                 0  EM9\n"
    "SENSOR_MANUFACTURER          0  Maker\n"
    "SENSOR_SERIALNUMBER          0  123\n"
    "SENSOR_CAPABILITY1           0           0  ##\n"
    "SENSOR_CAPABILITY2           0       65544  ## topography_multibeam backscatter_multibeam\n"
    "SENSOR_NUM_OFFSETS           0   2\n"
    "OFFSET_POSITION              0       0    1.500000    2.250000   -3.000000 ## Starboard, Forward, Up (meters)\n"
    "OFFSET_ATTITUDE              0       0    0.500000   -0.250000    1.000000 ## Heading, Roll, Pitch (degrees)\n"
    "OFFSET_POSITION              0       1    1.500000    2.000000   -3.000000 ## Starboard, Forward, Up (meters)\n"
    "##\n"
    "SENSOR_TYPE                1   70  ## Position\n"
    "SENSOR_MODEL                 1  GPS1\n"
    "SENSOR_MANUFACTURER          1  Maker\n"
    "SENSOR_SERIALNUMBER          1  A1\n"
    "SENSOR_CAPABILITY1           1           1  ## position\n"
    "SENSOR_CAPABILITY2           1           0  ##\n"
    "SENSOR_NUM_OFFSETS           1   1\n"
    "OFFSET_POSITION              1       0    0.000000    0.000000    5.000000 ## Starboard, Forward, Up (meters)\n"
    "SENSOR_TIME_LATENCY_STATIC   1        0.020000  ## Seconds\n"
    "##\n"
    "SENSOR_TYPE                2  101  ## INS\n"
    "SENSOR_MODEL                 2  INS2\n"
    "SENSOR_MANUFACTURER          2  Maker\n"
    "SENSOR_SERIALNUMBER          2  B2\n"
    "SENSOR_CAPABILITY1           2          65  ## position rollpitch\n"
    "SENSOR_CAPABILITY2           2           0  ##\n"
    "SENSOR_NUM_OFFSETS           2   1\n"
    "OFFSET_POSITION              2       0    0.100000    0.200000    0.300000 ## Starboard, Forward, Up (meters)\n"
    "OFFSET_ATTITUDE              2       0    0.000000    0.000000    0.000000 ## Heading, Roll, Pitch (degrees)\n"
    "SENSOR_TIME_LATENCY_MODEL    2       3\n"
    "                                     1000000000.000000    0.010000  ## Seconds, Seconds\n"
    "                                     1000000100.000000    0.015000  ## Seconds, Seconds\n"
    "                                     1000000200.000000    0.020000  ## Seconds, Seconds\n"
    "##\n";

// Takes the bytes as they are, with no line end conversion, so the comparisons see exactly what
// was written.
std::string read_text(const std::string &path) {
  const auto bytes = qz::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// The file without its ORIGIN line, which carries the user, host and time.
std::string without_origin(const std::string &text, std::string *origin = nullptr) {
  std::istringstream in(text);
  std::string out, line;
  while (std::getline(in, line)) {
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test: ORIGIN further along a line does not remove it.
    if (line.rfind("ORIGIN", 0) == 0) {
      if (origin != nullptr) *origin = line;
      continue;
    }
    // getline drops the line end, so it is put back. Text whose last line has none comes out with
    // one, and a comparison through this function does not notice that difference.
    out += line + "\n";
  }
  return out;
}

TEST(PlatformFile, WritesTheExactLines) {
  TempDir dir;
  Platform p;
  build_vessel(p.ptr);
  const std::string path = dir.path("vessel.plf");
  ASSERT_EQ(qz_platform_write(0, path.c_str(), p.ptr, &p.error), QZ_SUCCESS);
  std::string origin;
  const std::string text = read_text(path);
  EXPECT_EQ(without_origin(text, &origin), kVesselFile);
  // The user, host and time vary from run to run, so only the fixed wording and the length of the
  // time are checked.
  EXPECT_EQ(origin.rfind("ORIGIN                   Generated by user <", 0), 0u) << origin;
  EXPECT_NE(origin.find("> on cpu <"), std::string::npos);
  // ctime's 24 characters, then the closing bracket ends the line.
  const auto at = origin.find("> at <");
  ASSERT_NE(at, std::string::npos);
  // The marker "> at <" is 6 characters long; past it remain 24 characters of time and the
  // bracket, 25 in all. A line end kept from ctime, which puts one after those 24, would make it
  // 26.
  EXPECT_EQ(origin.size() - (at + 6), 25u) << origin;
  EXPECT_EQ(origin.back(), '>');
  // The version line is 30 characters: the value starts at column 25, "1.00" takes 4 and the line
  // end 1.
  EXPECT_EQ(text.find("ORIGIN"), text.find("FILE_VERSION") + 30);  // right after the version line
}

TEST(PlatformFile, ReadsBackAndWritesTheSameFile) {
  TempDir dir;
  Platform p;
  build_vessel(p.ptr);
  const std::string first = dir.path("first.plf"), second = dir.path("second.plf");
  ASSERT_EQ(qz_platform_write(0, first.c_str(), p.ptr, &p.error), QZ_SUCCESS);

  // Starts out null, so every value checked below was set by the read and none is left over from
  // build_vessel.
  Platform q(false);
  ASSERT_EQ(qz_platform_read(0, first.c_str(), &q.ptr, &q.error), QZ_SUCCESS) << q.error;
  ASSERT_NE(q.ptr, nullptr);
  EXPECT_EQ(q->type, 1);
  EXPECT_STREQ(q->documentation_url, "https://example.org/rv");
  EXPECT_DOUBLE_EQ(q->start_time_d, 1000000000.5);
  // Element 6 of the broken-down time holds microseconds: the .5 of the start time becomes 500000.
  EXPECT_EQ(q->start_time_i[6], 500000);
  EXPECT_EQ(q->num_sensors, 3);
  EXPECT_EQ(q->source_heading, 2);
  // Undefined sources appear in the file only as comment lines, so nothing sets this one and it
  // keeps -1.
  EXPECT_EQ(q->source_subbottom, -1);
  EXPECT_EQ(q->sensors[0].num_offsets, 2);
  EXPECT_EQ(q->sensors[0].offsets[1].attitude_offset_mode, 0);
  EXPECT_DOUBLE_EQ(q->sensors[0].offsets[0].position_offset_y, 2.25);
  EXPECT_DOUBLE_EQ(q->sensors[0].offsets[0].attitude_offset_roll, -0.25);
  EXPECT_EQ(q->sensors[1].time_latency_mode, 1);
  EXPECT_DOUBLE_EQ(q->sensors[1].time_latency_static, 0.02);
  EXPECT_EQ(q->sensors[2].time_latency_mode, 2);
  EXPECT_EQ(q->sensors[2].num_time_latency, 3);
  EXPECT_DOUBLE_EQ(q->sensors[2].time_latency_time_d[1], 1000000100.0);
  EXPECT_DOUBLE_EQ(q->sensors[2].time_latency_value[2], 0.02);
  EXPECT_EQ(q->sensors[2].capability1, 65);

  ASSERT_EQ(qz_platform_write(0, second.c_str(), q.ptr, &q.error), QZ_SUCCESS);
  // Writing what was read catches a field lost or changed on the way that the checks above do not
  // name. ORIGIN is left out on both sides because the two files may be written at different
  // seconds.
  EXPECT_EQ(without_origin(read_text(second)), without_origin(read_text(first)));
}

// A definition file saved on another system reads as its '\n' twin: the
// whole written vessel, and a file whose first line is a key.
TEST(PlatformFile, ForeignLineEndsAndByteOrderMarkReadAsUnix) {
  TempDir dir;
  Platform p;
  build_vessel(p.ptr);
  const std::string path = dir.path("vessel.plf"), again = dir.path("again.plf");
  ASSERT_EQ(qz_platform_write(0, path.c_str(), p.ptr, &p.error), QZ_SUCCESS);
  // The vessel's file begins with a comment line, where a byte order mark could go unnoticed. Here
  // the mark sits right before the sensor count; if it spoiled that key, the count would be
  // missing and the read would fail.
  const std::string short_file = "PLATFORM_NUM_SENSORS 1\nPLATFORM_NAME Vessel\nSENSOR_MODEL 0 M1\n";
  // Both texts are evaluated once, before the first pass, so the vessel is read from `path` before
  // the loop body starts to overwrite that file.
  for (const std::string &unix_text : {read_text(path), short_file}) {
    ASSERT_TRUE(qz::test::write_file(path, unix_text));
    Platform want(false);
    ASSERT_EQ(qz_platform_read(0, path.c_str(), &want.ptr, &want.error), QZ_SUCCESS);
    ASSERT_EQ(qz_platform_write(0, again.c_str(), want.ptr, &want.error), QZ_SUCCESS);
    // The expected text is the '\n' twin after one read and write, not the twin itself: the short
    // file names few fields, while the writer puts out the full layout.
    const std::string want_text = without_origin(read_text(again));
    for (const auto &[name, body] : qz::test::foreign_texts(unix_text)) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(qz::test::write_file(path, body));
      Platform q(false);
      ASSERT_EQ(qz_platform_read(0, path.c_str(), &q.ptr, &q.error), QZ_SUCCESS) << q.error;
      ASSERT_EQ(qz_platform_write(0, again.c_str(), q.ptr, &q.error), QZ_SUCCESS);
      // Comparing the rewritten files covers every field the writer puts out, and a stray carriage
      // return left in a name would show up here.
      EXPECT_EQ(without_origin(read_text(again)), want_text);
    }
  }
}

// A small definition file: the header lines a reader needs, then `body`.
std::string file_with(const std::string &body, int nsensors = 2) {
  // The count comes before `body` because sensor lines are accepted only for an index below it.
  // With the default of 2, sensors 0 and 1 exist.
  return "## test\nPLATFORM_NUM_SENSORS " + std::to_string(nsensors) + "\n" + body;
}

TEST(PlatformFile, ReadsEachLineIntoItsField) {
  struct Case {
    const char *what;
    std::string text;
    // A plain function pointer suffices, since the lambdas capture nothing; each gets the platform
    // after a successful read.
    void (*check)(const qz_platform &);
  };
  // Longer than the organization field: of the 200 letters 127 are kept, which leaves the string
  // room for its terminating zero.
  const std::string long_word(200, 'w');
  // Each case reads successfully: a line that cannot be used is passed over, not an error. In the
  // last one sensor 5 does not exist, so no table is read for it, and the line after it is still
  // taken as a key; had it been consumed as a table row, the platform type would stay unset.
  const std::vector<Case> cases = {
      {"numbered source key is not its plain key", file_with("SOURCE_SUBBOTTOM2 1\nSOURCE_BATHYMETRY 0\n"),
       [](const qz_platform &p) {
         // SOURCE_SUBBOTTOM is the start of SOURCE_SUBBOTTOM2, so a match by prefix alone would
         // set the plain field as well.
         EXPECT_EQ(p.source_subbottom2, 1);
         EXPECT_EQ(p.source_subbottom, -1);
         EXPECT_EQ(p.source_bathymetry, 0);
       }},
      {"sensor index past the count is ignored", file_with("SENSOR_TYPE 3 30\nSENSOR_TYPE 1 40\n"),
       [](const qz_platform &p) {
         // The ignored line neither enlarges the list nor ends the read: the line for sensor 1
         // after it still takes effect.
         EXPECT_EQ(p.num_sensors, 2);
         EXPECT_EQ(p.sensors[1].type, 40);
       }},
      {"carriage returns", "PLATFORM_NUM_SENSORS 1\r\nPLATFORM_NAME Vessel\r\nSENSOR_MODEL 0 M1\r\n",
       [](const qz_platform &p) {
         EXPECT_STREQ(p.name, "Vessel");
         EXPECT_STREQ(p.sensors[0].model, "M1");
       }},
      {"text up to its first blank", file_with("PLATFORM_NAME Research Vessel One\n"),
       [](const qz_platform &p) { EXPECT_STREQ(p.name, "Research"); }},
      {"long word cut to the field", file_with("PLATFORM_ORGANIZATION " + long_word + "\n"),
       [](const qz_platform &p) { EXPECT_EQ(std::string(p.organization), std::string(127, 'w')); }},
      {"offset lines need their sensor's offset count",
       file_with("OFFSET_POSITION 0 0 1 2 3\nSENSOR_NUM_OFFSETS 0 1\nOFFSET_POSITION 0 0 4 5 6\n"
                 "OFFSET_ATTITUDE 0 1 7 8 9\nOFFSET_ATTITUDE 0 -1 7 8 9\n"),
       [](const qz_platform &p) {
         // The first position line comes before the count, when sensor 0 has no offsets, and is
         // dropped; the second gives x = 4. The attitude lines name offsets 1 and -1, both outside
         // the single offset 0, so its attitude mode stays 0.
         EXPECT_EQ(p.sensors[0].num_offsets, 1);
         EXPECT_DOUBLE_EQ(p.sensors[0].offsets[0].position_offset_x, 4);
         EXPECT_EQ(p.sensors[0].offsets[0].attitude_offset_mode, 0);
       }},
      {"value that does not scan leaves the field", file_with("PLATFORM_TYPE AUV\nSENSOR_TYPE 0 x\n"),
       [](const qz_platform &p) {
         // A word where a number is expected leaves the 0 of a new platform in place.
         EXPECT_EQ(p.type, 0);
         EXPECT_EQ(p.sensors[0].type, 0);
       }},
      {"latency table of a sensor past the count leaves its lines unread",
       file_with("SENSOR_TIME_LATENCY_MODEL 5 1\nPLATFORM_TYPE 3\n"),
       [](const qz_platform &p) { EXPECT_EQ(p.type, 3); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.path("case.plf");
    ASSERT_TRUE(qz::test::write_file(path, c.text));
    Platform p(false);
    ASSERT_EQ(qz_platform_read(0, path.c_str(), &p.ptr, &p.error), QZ_SUCCESS) << p.error;
    // The arrow operator is called by name to get the raw pointer, which is then passed on as a
    // reference.
    c.check(*p.operator->());
  }
}

TEST(PlatformFile, OverlongLineIsOneLine) {
  // The tail of a long line must not be taken as a line with a key.
  TempDir dir;
  const std::string path = dir.path("long.plf");
  // PLATFORM_NAME is 13 characters and 1010 blanks follow, so PLATFORM_TYPE starts at offset 1023.
  // That is where fgets with a buffer of 1024 would cut the line, and the next piece would begin
  // with a valid key.
  ASSERT_TRUE(qz::test::write_file(path, file_with("PLATFORM_NAME" + std::string(1010, ' ') + "PLATFORM_TYPE 7\n")));
  Platform p(false);
  ASSERT_EQ(qz_platform_read(0, path.c_str(), &p.ptr, &p.error), QZ_SUCCESS);
  EXPECT_EQ(p->type, 0);
  // The tail is not taken as the name either: it is neither a key of its own nor the value of the
  // key in front.
  EXPECT_STREQ(p->name, "");
}

TEST(PlatformFile, ReadIntoAPlatformKeepsWhatTheFileDoesNotName) {
  TempDir dir;
  const std::string path = dir.path("part.plf");
  ASSERT_TRUE(qz::test::write_file(path, file_with("SENSOR_MODEL 1 New\n")));
  // Unlike most read tests this one passes in an existing platform, so the reader has to update it
  // instead of making a new one.
  Platform p;
  build_vessel(p.ptr);
  ASSERT_EQ(qz_platform_read(0, path.c_str(), &p.ptr, &p.error), QZ_SUCCESS);
  EXPECT_STREQ(p->name, "RV_Example");
  // The file's count replaces the former 3, so the third sensor is gone, while the two that remain
  // keep their contents except for the model the file names.
  EXPECT_EQ(p->num_sensors, 2);
  EXPECT_STREQ(p->sensors[1].model, "New");
  EXPECT_STREQ(p->sensors[0].model, "EM9");
  EXPECT_EQ(p->source_position, 1);
}

TEST(PlatformFile, RefusedFilesAreErrorsAndTheCallerGoesOn) {
  struct Case {
    const char *what;
    std::string text;
    int error;
    const char *message;  // expected on standard error, or null
  };
  // Two errors are told apart. A sensor count that is zero or absent, or a sensor or offset count
  // too large for the file, is a bad parameter; a latency table that runs out of lines is an end
  // of file. The counts of 2000000000 have to fail cleanly and not by an attempt to hold that many
  // entries.
  const std::vector<Case> cases = {
      {"no sensors", "PLATFORM_NUM_SENSORS 0\nPLATFORM_TYPE 1\n", QZ_ERROR_BAD_PARAMETER, nullptr},
      {"no sensor count", "PLATFORM_TYPE 1\nSENSOR_TYPE 0 30\n", QZ_ERROR_BAD_PARAMETER, nullptr},
      {"empty file", "", QZ_ERROR_BAD_PARAMETER, nullptr},
      {"truncated latency table", file_with("SENSOR_TIME_LATENCY_MODEL 0 3\n 1.0 0.1\n 2.0 0.2\n"), QZ_ERROR_READ_EOF,
       "\nSONARCORE Error parsing sensor offset time latency model:\n"},
      {"sensor count beyond the file", "PLATFORM_NUM_SENSORS 2000000000\n", QZ_ERROR_BAD_PARAMETER, nullptr},
      {"offset count beyond the file", file_with("SENSOR_NUM_OFFSETS 1 2000000000\n"), QZ_ERROR_BAD_PARAMETER, nullptr},
      {"latency count beyond the file", file_with("SENSOR_TIME_LATENCY_MODEL 1 2000000000\n 1 2\n"), QZ_ERROR_READ_EOF,
       "time latency model"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.path("bad.plf");
    ASSERT_TRUE(qz::test::write_file(path, c.text));
    Platform p(false);
    // The capture must begin before the read and be ended by the matching call right after it, as
    // GoogleTest allows only one capture of a stream at a time.
    testing::internal::CaptureStderr();
    EXPECT_EQ(qz_platform_read(0, path.c_str(), &p.ptr, &p.error), QZ_FAILURE);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.error, c.error);
    ASSERT_NE(p.ptr, nullptr);  // the model stays with what was read
    if (c.message != nullptr) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }

  // The table's sensor keeps its former latency when its table is cut short.
  TempDir dir;
  const std::string path = dir.path("cut.plf");
  // Sensor 0 first gets a static latency of 0.5, then a table announced with 2 rows of which the
  // file holds one.
  ASSERT_TRUE(qz::test::write_file(path, file_with("SENSOR_TIME_LATENCY_STATIC 0 0.5\nSENSOR_TIME_LATENCY_MODEL 0 2\n"
                                                   " 1.0 0.1\n")));
  Platform p(false);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_platform_read(0, path.c_str(), &p.ptr, &p.error), QZ_FAILURE);
  // The text is thrown away; the call is needed to end the capture.
  testing::internal::GetCapturedStderr();
  // Still mode 1 with no table entries: the one row that was read must not show in the sensor,
  // because mode and count change only with a complete table.
  EXPECT_EQ(p->sensors[0].time_latency_mode, 1);
  EXPECT_EQ(p->sensors[0].num_time_latency, 0);
  EXPECT_DOUBLE_EQ(p->sensors[0].time_latency_static, 0.5);
}

TEST(PlatformFile, OpenAndCreateFailures) {
  TempDir dir;
  Platform p;
  int error = 0;
  void *none = nullptr;
  EXPECT_EQ(qz_platform_read(0, dir.path("missing.plf").c_str(), &none, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  ASSERT_NE(none, nullptr);  // made before the open failed; the caller releases it
  EXPECT_EQ(qz_platform_deall(0, &none, &error), QZ_SUCCESS);
  // A directory given as the file has to fail as an open error, also where the system would let it
  // be opened for reading.
  EXPECT_EQ(qz_platform_read(0, dir.path().c_str(), &p.ptr, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);

  EXPECT_EQ(qz_platform_write(0, dir.path("x.plf").c_str(), nullptr, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_WRONG_FORMAT);
  // The null platform is refused before the file is created, so no empty file is left behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path("x.plf")));
  // The parent directory does not exist and the writer does not make it.
  EXPECT_EQ(qz_platform_write(0, dir.path("no/such/dir.plf").c_str(), p.ptr, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
}

TEST(PlatformFile, AllSourcesUndefined) {
  TempDir dir;
  Platform p;
  int error = 0;
  // One sensor, though blank, is needed: a file with a sensor count of 0 is refused by
  // qz_platform_read, and this one is read back below.
  ASSERT_EQ(qz_platform_add_sensor(0, p.ptr, 0, "", "", "", 0, 0, 0, 0, &error), QZ_SUCCESS);
  const std::string path = dir.path("none.plf");
  ASSERT_EQ(qz_platform_write(0, path.c_str(), p.ptr, &error), QZ_SUCCESS);
  const std::string text = read_text(path);
  const auto defined = text.find("## Defined data source sensors:\n");
  const auto undefined = text.find("## Undefined data sources:\n");
  ASSERT_NE(undefined, std::string::npos);
  // The section holds its heading and the closing "##" and nothing between them, so no source is
  // written with -1 as its sensor.
  EXPECT_EQ(text.substr(defined, undefined - defined), "## Defined data source sensors:\n##\n");
  size_t count = 0;
  // The two leading blanks occur only in the undefined list, so each hit is one undefined source.
  // Going on from `at + 1` keeps find from returning the same hit again.
  for (size_t at = text.find("  ## SOURCE_"); at != std::string::npos; at = text.find("  ## SOURCE_", at + 1)) count++;
  // All the sources there are: the 7 defined and 25 undefined ones of the vessel's file added up.
  EXPECT_EQ(count, 32u);
  Platform q(false);
  ASSERT_EQ(qz_platform_read(0, path.c_str(), &q.ptr, &error), QZ_SUCCESS);
  // Each table entry carries a pointer to its member, so a source added to the table is checked
  // here without further change; only the 32 above needs adjusting. The explicit operator call
  // gives the raw pointer that `->*` works on.
  for (const auto &s : qz::platform::kSources) EXPECT_EQ(q.operator->()->*s.field, -1) << s.key;
}

}  // namespace

namespace {

TEST(PlatformFile, TracesAtVerboseTwo) {
  TempDir dir;
  const std::string path = dir.path("trace.plf");
  Platform p;
  build_vessel(p.ptr);
  // Covers the four calls that follow, so the traces of writing, reading, the lever computation
  // and the release end up in one text.
  testing::internal::CaptureStderr();
  ASSERT_EQ(qz_platform_write(2, path.c_str(), p.ptr, &p.error), QZ_SUCCESS);
  // A bare pointer and not a Platform, because the release is traced too and has to happen before
  // the capture ends.
  void *q = nullptr;
  ASSERT_EQ(qz_platform_read(2, path.c_str(), &q, &p.error), QZ_SUCCESS);
  double x, y, z;
  // Called for its trace output; the resulting x, y and z are not checked here.
  ASSERT_EQ(qz_platform_lever(2, q, 0, 1, 10, 1, 2, &x, &y, &z, &p.error), QZ_SUCCESS);
  ASSERT_EQ(qz_platform_deall(2, &q, &p.error), QZ_SUCCESS);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("dbg2  SONARCORE function <qz_platform_read> completed"), std::string::npos);
  // The last row of the last sensor's latency table: finding it shows that the trace goes through
  // the sensors and their tables to the end. The blank in "[ 2]" is part of the format, a sensor
  // index padded to two places.
  EXPECT_NE(err.find("platform->sensors[ 2].time_latency[2]:"), std::string::npos);
}

}  // namespace

}  // namespace test_platform_file
