// vehtrack run as a user runs it, on four small day files written here with
// values whose samples can be worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "qzu_run.hpp"
#include "sonarcore/qz_proj.h"

namespace test_vehtrack {

namespace {

namespace fs = std::filesystem;

// 2020-09-13 12:26:40 UTC, day 257 of a leap year.
constexpr double kT = 1600000000.0;

// The newline that ends the text adds no empty entry, so the size is the number of records. A
// carriage return would stay in its line.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The output line of a sample at kT + k, with the values the day files give
// there: everything runs linearly from its value at kT to that at kT + 10.
std::string expected_line(int k, const char *projection) {
  // The share of the ten seconds gone by: k = 5 gives f = 0.5, so latitude 36.005, longitude
  // -122.01 and depth 105.
  const double f = k / 10.0;
  const double lat = 36.0 + 0.01 * f, lon = -122.0 - 0.02 * f;
  void *pj = nullptr;
  int error = 0;
  double easting = 0.0, northing = 0.0;
  // The function returns a value, so a fatal ASSERT cannot be used here; a projection that fails
  // is recorded and the function goes on.
  EXPECT_EQ(qz_proj_init(0, projection, &pj, &error), 1);
  qz_proj_forward(0, pj, lon, lat, &easting, &northing, &error);
  qz_proj_free(0, &pj, &error);
  const double depth = 100.0 + 10.0 * f;
  const double s = std::sin(lat * 0.017453292519943295);
  // Depth becomes pressure with a small correction for latitude. At k = 0 the squared sine of 36
  // degrees is 0.3455, the factor is 1.00707, and 100 prints as 100.71.
  const double pressure = 1.0052405 * (1.0 + 0.00528 * s * s) * depth;
  char line[256];
  // The line is compared as text, so widths and decimals must be those of the program. 122640 + k
  // is a valid clock time only while the seconds stay below 60, so k must be under 20.
  std::snprintf(line, sizeof line,
                "%4.4d,%3.3d,%6.6d,%9.0f,%10.6f,%11.6f,%7.0f,%7.0f,%7.2f,%5.1f,%6.2f,%4.1f,%4.1f,%d,%d,%d,%d,%d", 2020,
                257, 122640 + k, kT + k, lat, lon, easting, northing, pressure, 10.0 + 10.0 * f, 5.0 + f, 1.0 + f,
                3.0 + f, 1, 1, 1, 1, 1);
  return line;
}

// Inputs and output share one folder, and SetUp writes the inputs anew for each test, so a test
// may overwrite them freely.
class VehTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    // Fixes in NMEA degrees and minutes: 36 00.6000 N is 36.01, 122 01.2000 W is -122.02.
    qzu::test::write_file(dir.path("nav.txt"),
                          "# USBL fixes\n"
                          "1600000000.0,$GPGLL,3600.0000,N,12200.0000,W,122640.00,A,A*7C\n"
                          "1600000010.0,$GPGLL,3600.6000,N,12201.2000,W,122650.00,A,A*7C\n");
    // The fourth value is the depth, rising from 100 to 110.
    qzu::test::write_file(dir.path("ctd.txt"),
                          "1600000000.0,35.1,8.5,100.0,1480.0\n"
                          "1600000010.0,35.1,8.5,110.0,1480.0\n");
    // The heading and the short record must both be passed over. If the record at five seconds
    // were used, its 90.0 would replace the 15.0 expected halfway between 10.0 and 20.0.
    qzu::test::write_file(dir.path("rov.txt"),
                          "time,a,b,c\n"
                          "1600000000.0,0,0,0,0,0,0,0,0,0,0,10.0,1.0,3.0\n"
                          "1600000005.0,0,0,0,0,0,0,0,0,0,0,90.0,9.0\n"  // 13 values: not a record
                          "1600000010.0,0,0,0,0,0,0,0,0,0,0,20.0,2.0,4.0\n");
    qzu::test::write_file(dir.path("dvl.txt"),
                          "1600000000.0,5.0,0,0,0,0,0\n"
                          "1600000010.0,6.0,0,0,0,0,0\n");
  }
  // The program starts inside the folder, so the short names in the options resolve there and come
  // back unchanged in its messages.
  qzu::test::RunResult run(std::vector<std::string> args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    options.cwd = dir.path();
    return qzu::test::run("vehtrack", args, options);
  }
  // No output is named here; each test adds its own, and one leaves it out on purpose.
  std::vector<std::string> inputs() const {
    return {"--input-nav-file=nav.txt", "--input-ctd-file=ctd.txt", "--input-rov-file=rov.txt",
            "--input-dvl-file=dvl.txt"};
  }
  qzu::test::TempDir dir;
};

TEST_F(VehTrack, MergesTheDayFiles) {
  // With no zone given, the mean longitude -122.01 lies 57.99 degrees east of the date line, and
  // 57.99 / 6 = 9.67 puts it in the tenth zone, north for a positive latitude. A sign before the
  // zone number makes no difference when the letter is given.
  const struct {
    std::vector<std::string> extra;
    const char *projection;
  } cases[] = {
      {{}, "UTM10N"},  // the zone of the mean position
      {{"--utm-zone=10/S"}, "UTM10S"},
      {{"--utm-zone=-10/S"}, "UTM10S"},
      {{"--utm-zone=10N"}, "UTM10N"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.projection);
    std::vector<std::string> args = inputs();
    args.push_back("--output=out.txt");
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    const auto lines = lines_of(qzu::test::read_file(dir.path("out.txt")));
    ASSERT_EQ(lines.size(), 10u);  // kT to kT + 9: the span's end is not a sample
    // The first, middle and last samples are compared; the middle one falls on the time of the
    // short record in rov.txt.
    EXPECT_EQ(lines[0], expected_line(0, c.projection));
    EXPECT_EQ(lines[5], expected_line(5, c.projection));
    EXPECT_EQ(lines[9], expected_line(9, c.projection));
  }
}

// Day files written on another system give the track of their Unix twins.
TEST_F(VehTrack, DayFilesFromOtherSystemsReadAsTheirUnixTwins) {
  std::vector<std::string> args = inputs();
  args.push_back("--output=out.txt");
  ASSERT_EQ(run(args).status, 0);
  const std::string want = qzu::test::read_file(dir.path("out.txt"));
  // Without this check, two empty outputs would later compare as equal.
  ASSERT_EQ(lines_of(want).size(), 10u);
  const char *files[] = {"nav.txt", "ctd.txt", "rov.txt", "dvl.txt"};
  std::vector<std::string> unix_text;
  // The texts are kept before the first round overwrites the files, so each variant is made from
  // the Unix text and not from the variant before it.
  for (const char *f : files) unix_text.push_back(qzu::test::read_file(dir.path(f)));
  for (const auto &v : qz::test::text_variants()) {
    SCOPED_TRACE(v.name);
    for (std::size_t k = 0; k < unix_text.size(); ++k) qzu::test::write_file(dir.path(files[k]), v.make(unix_text[k]));
    // A track left from the round before would hide a run that wrote nothing.
    std::remove(dir.path("out.txt").c_str());
    const auto r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qzu::test::read_file(dir.path("out.txt")), want);
  }
}

TEST_F(VehTrack, SouthernZoneNorthingsLieBeyondTheFalseNorthing) {
  std::vector<std::string> args = inputs();
  // The position is at 36 north, but the southern zone is asked for. That zone counts northings
  // from 10000000 at the equator, so a point north of it gets about 14 million.
  args.insert(args.end(), {"--output=out.txt", "--utm-zone=10/S"});
  ASSERT_EQ(run(args).status, 0);
  double northing = 0.0;
  const std::string first = lines_of(qzu::test::read_file(dir.path("out.txt")))[0];
  // The seven fields before the northing are read and dropped, so a good line gives a count of 1.
  ASSERT_EQ(std::sscanf(first.c_str(), "%*d,%*d,%*d,%*f,%*f,%*f,%*f,%lf", &northing), 1) << first;
  EXPECT_GT(northing, 10000000.0);
}

// A dive across the date line is projected in the zone it lies in (60 or
// 1, whose eastings meet there), not in the zone of Greenwich.
TEST_F(VehTrack, DiveAcrossTheDateLineKeepsItsZone) {
  // The eastward fixes are 179.999833 and -179.999983. Their plain mean is near 0, in zone 30;
  // with the second taken as 180.000017 the mean is 179.999925, in zone 60. The westward pair
  // mirrors this and falls in zone 1.
  const struct {
    const char *name, *first, *second;
    const char *projection;
  } cases[] = {
      {"eastward", "17959.9900,E", "17959.9990,W", "UTM60S"},
      {"westward", "17959.9900,W", "17959.9990,E", "UTM01S"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Only the fixes change; their times stay those of the other three files, so the span still
    // gives ten samples.
    qzu::test::write_file(dir.path("nav.txt"), std::string("1600000000.0,$GPGLL,1700.0000,S,") + c.first +
                                                   ",122640.00,A,A*7C\n1600000010.0,$GPGLL,1700.0000,S," + c.second +
                                                   ",122650.00,A,A*7C\n");
    std::vector<std::string> args = inputs();
    args.push_back("--output=out.txt");
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    void *pj = nullptr;
    int error = 0;
    ASSERT_EQ(qz_proj_init(0, c.projection, &pj, &error), 1);
    const auto lines = lines_of(qzu::test::read_file(dir.path("out.txt")));
    ASSERT_EQ(lines.size(), 10u);
    for (const std::string &line : lines) {
      double lat = 0, lon = 0, easting = 0, northing = 0, e = 0, n = 0;
      ASSERT_EQ(std::sscanf(line.c_str(), "%*d,%*d,%*d,%*f,%lf,%lf,%lf,%lf", &lat, &lon, &easting, &northing), 4)
          << line;
      qz_proj_forward(0, pj, lon, lat, &e, &n, &error);
      // The output holds whole metres and six decimals of a degree, so rounding alone moves a
      // value by somewhat more than half a metre, and one metre allows for that. A wrong zone
      // would be off by far more.
      EXPECT_NEAR(easting, e, 1.0) << line;
      EXPECT_NEAR(northing, n, 1.0) << line;
    }
    qz_proj_free(0, &pj, &error);
  }
}

TEST_F(VehTrack, IntervalAndMessages) {
  std::vector<std::string> args = inputs();
  // An interval of 0 is reported and replaced by one second, and the run goes on to the usual ten
  // records.
  args.insert(args.end(), {"--output=out.txt", "--interval=0", "--verbose"});
  auto r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Program vehtrack command error: interval 0\n\toutput interval reset to 1.0 seconds\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(lines_of(qzu::test::read_file(dir.path("out.txt"))).size(), 10u);
  // Attitude counts 2 because the heading and the short record in rov.txt are left out.
  EXPECT_NE(r.out.find("Input data:\n\tNavigation:         2\n\tCTD:                2\n\tAttitude:           2\n"
                       "\tDVL:                2\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\tOutput records: 10\n\tStart time:     2020/09/13 12:26:40.000000\n"), std::string::npos);

  // The usage text's form, and dates that are no time.
  for (const std::string bad : {"20200913122640", "2020/09/13/-1/26/41", "2020/13/13/12/26/40"}) {
    // The list is built anew each round, or the start times of earlier rounds would still be in
    // it.
    args = inputs();
    args.insert(args.end(), {"--output=out.txt", "--rov-dive-start=" + bad});
    r = run(args);
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("option --rov-dive-start: \"" + bad + "\" is not a time"), std::string::npos) << r.err;
  }

  args = inputs();
  // The start lies five seconds into the span, so samples 5 to 9 remain. Their values are the same
  // as in a full run: the late start drops samples and does not shift the interpolation.
  args.insert(args.end(), {"--output=out.txt", "--rov-dive-start=2020/09/13/12/26/45"});
  r = run(args);
  EXPECT_EQ(r.status, 0);
  const auto lines = lines_of(qzu::test::read_file(dir.path("out.txt")));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], expected_line(5, "UTM10N"));
}

TEST_F(VehTrack, FailuresGiveAMessageAndNonZeroStatus) {
  // UTM has 60 zones, so 75 parses but cannot be projected. The lowest int has no positive twin in
  // 32 bits, yet the message must show 2147483648. 4294967306 is 2^32 + 10, which would become 10
  // if cut to 32 bits.
  const struct {
    std::vector<std::string> extra;
    const char *message;
  } cases[] = {
      {{}, "Unable to open output navigation file <>"},
      {{"--output=nofolder/out.txt"}, "Unable to open output navigation file <nofolder/out.txt>"},
      {{"--output=out.txt", "--utm-zone=75/N"}, "unable to make the projection UTM75N"},
      {{"--output=out.txt", "--utm-zone=-2147483648/S"}, "unable to make the projection UTM2147483648S"},
      // Past an int's range, not cut to zone 10.
      {{"--output=out.txt", "--utm-zone=4294967306N"}, "option --utm-zone: \"4294967306N\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = inputs();
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = run(args);
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A run refused for its zone must leave no out.txt behind, although that name could have been
    // opened.
    EXPECT_FALSE(fs::exists(dir.path("out.txt")));
  }
}

TEST_F(VehTrack, ShortOptionsAreUnknown) {
  for (const char *bad : {"-V", "--nosuch"}) {
    SCOPED_TRACE(bad);
    // No day files are named, so the option itself has to be what stops the run.
    const auto r = run({bad});
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("usage: vehtrack\n\t--help\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Program <vehtrack> Terminated"), std::string::npos);
  }
}

}  // namespace

}  // namespace test_vehtrack
