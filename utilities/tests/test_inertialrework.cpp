// inertialrework run as a user runs it, on INS logs written here byte by
// byte from the header's field list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "qzu_run.hpp"
#include "sonarcore/qz_time.h"

namespace test_inertialrework {

namespace {

namespace fs = std::filesystem;

constexpr double kRadToDeg = 57.29577951308232;

void le(std::string &out, std::uint64_t bits, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}
void le_double(std::string &out, double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  le(out, bits, 8);
}
void le_int(std::string &out, std::int32_t v) {
  le(out, static_cast<std::uint32_t>(v), 4);
}

struct Rec {
  double time_d, lat, lon, north, east, depth, heading;  // lat, lon, heading in radians
  std::int32_t mode, monitor;
};

// Header in field order; "speed" is a field the program reads past and
// "note" one of a type it does not know, which takes no room.
const char *kHeader =
    "# INS log written by the test\n"
    "# timeTag time s\n"
    "# double mLatK rad\n"
    "# float note x\n"
    "# double mLonK rad\n"
    "# double speed m/s\n"
    "# double mNorthK m\n"
    "# double mEastK m\n"
    "# double mDepthK m\n"
    "# double mHeadK rad\n"
    "# integer mModeK -\n"
    "# integer mMonK -\n"
    "# begin\n";

std::string record(const Rec &r) {
  std::string b;
  le_double(b, r.time_d);
  le_double(b, r.lat);
  le_double(b, r.lon);
  le_double(b, 9.75);  // speed
  le_double(b, r.north);
  le_double(b, r.east);
  le_double(b, r.depth);
  le_double(b, r.heading);
  le_int(b, r.mode);
  le_int(b, r.monitor);
  return b;
}

std::string listing_line(int m, const Rec &r, double d, char aiding, bool tear) {
  int t[7] = {};
  qz_get_date(0, r.time_d, t);
  const double heading = r.heading * kRadToDeg < 0 ? r.heading * kRadToDeg + 360.0 : r.heading * kRadToDeg;
  const char mark = tear ? '*' : ' ';
  char line[256];
  std::snprintf(line, sizeof line,
                "%7d %4.4d/%2.2d/%2.2d %2.2d:%2.2d:%2.2d.%6.6d %16.6f %14.9f %14.9f %10.3f %10.3f %7d %7d |   %c "
                "%10.3f %c%c%c%c%c%c\n",
                m, t[0], t[1], t[2], t[3], t[4], t[5], t[6], r.time_d, r.lon * kRadToDeg, r.lat * kRadToDeg, r.depth,
                heading, r.mode, r.monitor, aiding, d, mark, mark, mark, mark, mark, mark);
  return line;
}

const Rec kRecs[] = {
    {1600000000.25, 0.6283, -2.1293, 100.0, 200.0, 1500.5, 1.2, 3, 0x01},
    {1600000001.25, 0.6284, -2.1294, 100.0, 201.0, 1500.6, -0.5, 3, 0x01},  // 1.0 m east: no tear
    {1600000002.25, 0.6285, -2.1295, 100.5, 202.0, 1500.7, 0.25, 4, 0x11},  // 1.118 m: a tear, aided
};

class InertialRework : public ::testing::Test {
 protected:
  qzu::test::RunResult run(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    options.cwd = dir.path();
    return qzu::test::run("inertialrework", args, options);
  }
  qzu::test::TempDir dir;
};

TEST_F(InertialRework, ListsEveryRecordAndItsTears) {
  std::string log = kHeader;
  for (const Rec &r : kRecs) log += record(r);
  log += std::string(20, '\x7f');  // a trailing piece, not a record
  qzu::test::write_file(dir.path("ins.log"), log);

  const auto r = run({"--input=ins.log", "--output=adjusted.txt", "--verbose"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string expected = listing_line(0, kRecs[0], 0.0, ' ', false) + listing_line(1, kRecs[1], 1.0, ' ', false) +
                               listing_line(2, kRecs[2], std::hypot(1.0, 0.5), 'X', true) + "\n3 input ins records\n";
  EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("|          1.000       \n"), std::string::npos);
  EXPECT_NE(r.err.find("|   X      1.118 ******\n"), std::string::npos);
  EXPECT_EQ(r.out, "");
  EXPECT_FALSE(fs::exists(dir.path("adjusted.txt")));
}

// A header written on another system (line ends, a byte-order mark, trailing
// blanks, tabs) gives the records of its Unix twin.
TEST_F(InertialRework, HeadersFromOtherSystemsReadAsTheirUnixTwins) {
  std::string records;
  for (const Rec &r : kRecs) records += record(r);
  qzu::test::write_file(dir.path("ins.log"), kHeader + records);
  const auto want = run({"--input=ins.log", "--verbose"});
  ASSERT_EQ(want.status, 0) << want.err;
  ASSERT_NE(want.err.find("\n3 input ins records\n"), std::string::npos) << want.err;
  // Each header line must still end before the records begin.
  const std::string kept[] = {"CR LF", "CR", "byte-order mark", "mark and CR LF", "trailing blanks", "tabs for blanks"};
  for (const auto &v : qz::test::text_variants()) {
    if (std::find(std::begin(kept), std::end(kept), v.name) == std::end(kept)) continue;
    SCOPED_TRACE(v.name);
    qzu::test::write_file(dir.path("ins.log"), v.make(kHeader) + records);
    const auto r = run({"--input=ins.log", "--verbose"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, want.err);
  }
}

TEST_F(InertialRework, HeaderVariants) {
  std::string fifty_one = "# many fields\n";
  for (int i = 0; i < 51; ++i) fifty_one += "# double f" + std::to_string(i) + " m\n";
  std::string latitude_as_integer = kHeader;
  latitude_as_integer.replace(latitude_as_integer.find("# double mLatK"), 14, "# integer mLatK");
  const struct {
    const char *what;
    std::string log;
    int status;
    std::string in_err;
    std::string not_in_err;
  } cases[] = {
      // Without the line that ends the header nothing is a record: not a log of this kind.
      {"no begin line", std::string(kHeader).substr(0, std::strlen(kHeader) - 8) + record(kRecs[0]), 3,
       "not an INS log", "input ins records"},
      // The integer takes 4 bytes, so the record is 4 bytes shorter and the
      // latitude column stays 0.
      {"latitude as integer", latitude_as_integer + record(kRecs[0]).erase(8, 4), 0, "    0.000000000 ", "nan"},
      {"51 field lines", fifty_one + "# begin\n" + std::string(408, '\0'), 3, "names more than 50 fields",
       "input ins records"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    qzu::test::write_file(dir.path("case.log"), c.log);
    const auto r = run({"--input=case.log", "--verbose"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.in_err), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(c.not_in_err), std::string::npos) << r.err;
  }
}

TEST_F(InertialRework, FailuresAndOptions) {
  auto r = run({"--input=missing.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\nUnable to open log file <missing.log> for reading\n");
  for (const char *bad : {"-V", "--nosuch"}) {
    SCOPED_TRACE(bad);
    r = run({bad});
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("usage: inertialrework --input=filename --output=filename [--help --verbose]"),
              std::string::npos);
    EXPECT_NE(r.err.find("Program <Inertialrework> Terminated"), std::string::npos);
  }
}

}  // namespace

}  // namespace test_inertialrework
