// acoustictrackfix run as a user runs it, on navigation and USBL files
// written here with offsets that change linearly in time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "qzu_run.hpp"
#include "sonarcore/qz_time.h"

namespace test_acoustictrackfix {

namespace {

constexpr double kT = 1600000000.0;  // 2020-09-13 12:26:40 UTC
// One record a second from T to T + 1999, so all of them lie between the two fixes.
constexpr int kRecords = 2000;

// The USBL fixes lie at T - 100 and T + 2100; between them the offsets from
// the vehicle's constant position (-122, 36) run linearly.
double usbl_lon(double t) {
  // The offset from -122 goes from -0.001 at the first fix to -0.003 at the last, 2,200 seconds
  // later. At T it is -0.001 - 0.002 * 100 / 2200, about -0.001091.
  return -122.001 - 0.002 * (t - kT + 100.0) / 2200.0;
}
double usbl_lat(double t) {
  // The offset from 36 goes from 0.001 to 0.004 over the same span. Its slope and sign differ from
  // the longitude's, so swapped axes would show.
  return 36.001 + 0.003 * (t - kT + 100.0) / 2200.0;
}

std::string nav_text() {
  std::string text;
  char line[256];
  for (int k = 0; k < kRecords; ++k) {
    int d[7] = {};
    qz_get_date(0, kT + k, d);
    std::snprintf(line, sizeof line,
                  "%d %d %d %d %d %d.000000 %.6f -122.000000 36.000000 90.00 1.50 50.00 1.00 2.00 0.10\n", d[0], d[1],
                  d[2], d[3], d[4], d[5], kT + k);
    text += line;
    // The file therefore has 2,001 lines, while the tests expect 2,000 records out.
    if (k == 10) text += line;  // a repeated time is dropped
  }
  return text;
}

// The fourth to sixth fields are time, latitude and longitude, with latitude first, unlike the
// navigation. The 55.0 and 95.0 are each 5 above the navigation's sonar depth of 50 and heading of
// 90, which gives the 5.0 expected in the adjustment points.
std::string usbl_text(char sep) {
  std::string text = "# USBL fixes\n";
  char line[512];
  for (const double t : {kT - 100.0, kT + 2100.0}) {
    std::snprintf(line, sizeof line, "1%c2%c0.0%c%.3f%c%.9f%c%.9f%c0%c0%c55.0%c95.0%c0%c0%c0%c1%c2%c3%c4%c5\n", sep,
                  sep, sep, t, sep, usbl_lat(t), sep, usbl_lon(t), sep, sep, sep, sep, sep, sep, sep, sep, sep, sep,
                  sep, sep);
    text += line;
  }
  return text;
}

// The whole output line as text, so a change in widths or decimals fails the tests as well as a
// wrong value. Only the position takes an offset; the other six values come out as nav_text wrote
// them.
std::string expected_line(int k, double dlon, double dlat) {
  int d[7] = {};
  qz_get_date(0, kT + k, d);
  char line[256];
  std::snprintf(line, sizeof line,
                "%4.4d %2.2d %2.2d %2.2d %2.2d %2.2d.%6.6d %16.6f %.6f %.6f %.2f %.2f %.2f %.2f %.2f %.2f", d[0], d[1],
                d[2], d[3], d[4], d[5], d[6], kT + k, -122.0 + dlon, 36.0 + dlat, 90.0, 1.5, 50.0, 1.0, 2.0, 0.1);
  return line;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class AcousticTrackFix : public ::testing::Test {
 protected:
  // Each test gets a new directory with one navigation file and the same two fixes in two forms,
  // separated by commas and by blanks.
  void SetUp() override {
    qzu::test::write_file(dir.path("nav.txt"), nav_text());
    qzu::test::write_file(dir.path("usbl.csv"), usbl_text(','));
    qzu::test::write_file(dir.path("usbl.txt"), usbl_text(' '));
  }
  qzu::test::RunResult run(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    // The working directory is the test's own, so the bare file names in the arguments lead there.
    options.cwd = dir.path();
    return qzu::test::run("acoustictrackfix", args, options);
  }
  qzu::test::TempDir dir;
};

TEST_F(AcousticTrackFix, AdjustsToInterpolatedOffsets) {
  const auto r = run({"-Inav.txt", "-Uusbl.csv", "-Oout.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Points at T, T + 601, T + 1202 and T + 1803, each with the offsets there.
  std::string points = "\nCalculated 4 adjustment points:\n";
  // The offsets are linear, so the means equal the offset at the middle of the four times, T +
  // 901.5: about -0.001910 in longitude and 0.002366 in latitude.
  double mean_lon = 0.0, mean_lat = 0.0;
  char line[256];
  for (const double t : {kT, kT + 601, kT + 1202, kT + 1803}) {
    std::snprintf(line, sizeof line, "time:%f lon:%f lat:%f heading:%f sonardepth:%f\n", t, usbl_lon(t) + 122.0,
                  usbl_lat(t) - 36.0, 5.0, 5.0);
    points += line;
    mean_lon += (usbl_lon(t) + 122.0) / 4;
    mean_lat += (usbl_lat(t) - 36.0) / 4;
  }
  std::snprintf(line, sizeof line, "Average lon:%f lat:%f\n", mean_lon, mean_lat);
  // Searched for as one piece, so the heading, the four points and the averages must follow each
  // other in this order with nothing between them.
  EXPECT_NE(r.err.find(points + line), std::string::npos) << r.err;

  const auto out = lines_of(qzu::test::read_file(dir.path("out.txt")));
  ASSERT_EQ(out.size(), static_cast<size_t>(kRecords));
  // Between points the offsets run on linearly; after the last they hold.
  const struct {
    // The record and the time whose offset it must carry. They part only in the last row: record
    // 1999 keeps the offset of T + 1803, -0.002730, where running on would give about -0.002908.
    int k;
    double at;
  } rows[] = {{0, kT}, {300, kT + 300}, {1803, kT + 1803}, {1999, kT + 1803}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.k);
    EXPECT_EQ(out[static_cast<size_t>(row.k)], expected_line(row.k, usbl_lon(row.at) + 122.0, usbl_lat(row.at) - 36.0));
  }

  // -A shifts every record by the means; blank-separated fixes read alike.
  const auto a = run({"-A", "-Inav.txt", "-Uusbl.txt", "-Oaverage.txt"});
  ASSERT_EQ(a.status, 0) << a.err;
  const auto avg = lines_of(qzu::test::read_file(dir.path("average.txt")));
  ASSERT_EQ(avg.size(), static_cast<size_t>(kRecords));
  // The first, a middle and the last record must all carry the same shift, unlike the rows above.
  for (int k : {0, 777, 1999}) EXPECT_EQ(avg[static_cast<size_t>(k)], expected_line(k, mean_lon, mean_lat));

  // With -F7 and -M99 added and blanks for commas, the output must still equal the first run's
  // byte for byte.
  const auto b = run({"-Inav.txt", "-Uusbl.txt", "-Oblank.txt", "-F7", "-M99"});
  ASSERT_EQ(b.status, 0) << b.err;
  EXPECT_EQ(qzu::test::read_file(dir.path("blank.txt")), qzu::test::read_file(dir.path("out.txt")));
}

// Navigation and fixes written on another system adjust the track as their
// Unix twins do.
TEST_F(AcousticTrackFix, FilesFromOtherSystemsReadAsTheirUnixTwins) {
  ASSERT_EQ(run({"-Inav.txt", "-Uusbl.csv", "-Oout.txt"}).status, 0);
  const std::string want = qzu::test::read_file(dir.path("out.txt"));
  // Guards the comparisons below, which would also hold between two empty files.
  ASSERT_EQ(lines_of(want).size(), static_cast<size_t>(kRecords));
  for (const auto &v : qz::test::text_variants()) {
    SCOPED_TRACE(v.name);
    qzu::test::write_file(dir.path("nav.txt"), v.make(nav_text()));
    qzu::test::write_file(dir.path("usbl.csv"), v.make(usbl_text(',')));
    const auto r = run({"-Inav.txt", "-Uusbl.csv", "-Oout.txt"});
    // A program that failed before writing would leave the out.txt of the run before, which equals
    // `want`; the status is what gives that away.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qzu::test::read_file(dir.path("out.txt")), want);
  }
}

// A vehicle crossing the date line (or 0 in 0 to 360) eastwards, its fixes
// 0.001 degrees east of it all along: every record moves 0.001 degrees east,
// within the longitude convention, on both sides of the line.
TEST_F(AcousticTrackFix, AdjustsAcrossTheDateLine) {
  const struct {
    const char *name;
    double lon0;  // the vehicle at T; it moves 1e-6 degrees a second
    const char *lonflip;
    double line;  // where the convention wraps
  } cases[] = {
      {"date line", 179.999, "-L0", 180.0},
      {"0 in 0 to 360", -0.001, "-L1", 360.0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The longitude at time t, `shift` degrees east of the vehicle, wrapped into the range that
    // ends at c.line. For the first case 180.0005 becomes -179.9995; for the second -0.001 becomes
    // 359.999. The vehicle itself crosses the line at T + 1000.
    const auto at = [&](double t, double shift) {
      const double lon = c.lon0 + 1e-6 * (t - kT) + shift;
      return lon > c.line ? lon - 360.0 : lon <= c.line - 360.0 ? lon + 360.0 : lon;
    };
    std::string nav, usbl;
    char line[256];
    for (int k = 0; k < kRecords; ++k) {
      // The six date fields are the same in every record, so only the epoch seconds tell the
      // records apart.
      std::snprintf(line, sizeof line, "2020 9 13 0 0 0.0 %.6f %.6f 36.0 90.0 1.5 50.0 1.0 2.0 0.1\n", kT + k,
                    at(kT + k, 0.0));
      nav += line;
    }
    // In the first case the fixes lie at 179.9999, -179.9991 and -179.9979, so the line falls
    // between the first two, and a plain interpolation there would run the long way round the
    // globe.
    for (const double t : {kT - 100.0, kT + 900.0, kT + 2100.0}) {
      std::snprintf(line, sizeof line, "1,2,0.0,%.3f,36.0,%.9f,0,0,55.0,95.0,0,0,0,1,2,3,4,5\n", t, at(t, 0.001));
      usbl += line;
    }
    qzu::test::write_file(dir.path("line.txt"), nav);
    qzu::test::write_file(dir.path("line.csv"), usbl);
    // The offset is the same all along, so its mean is that offset too, and both modes must give
    // the same track. An offset taken without wrapping would be near 360 and spoil the mean.
    for (const char *mode : {"", "-A"}) {
      SCOPED_TRACE(mode);
      std::vector<std::string> args = {"-Iline.txt", "-Uline.csv", "-Oout.txt", c.lonflip};
      if (*mode != '\0') args.push_back(mode);
      const auto r = run(args);
      ASSERT_EQ(r.status, 0) << r.err;
      const auto out = lines_of(qzu::test::read_file(dir.path("out.txt")));
      ASSERT_EQ(out.size(), static_cast<size_t>(kRecords));
      // Every 37th record, 55 in all, from 0 to 1998, which takes in both sides of the line.
      for (int k = 0; k < kRecords; k += 37) {
        std::istringstream fields(out[static_cast<size_t>(k)]);
        double skip, t, lon;
        for (int f = 0; f < 6; ++f) fields >> skip;
        fields >> t >> lon;
        // remainder brings the difference into -180 to 180, so 359.999 and -0.001 agree. The
        // tolerance leaves room for the six decimals of the files.
        ASSERT_NEAR(std::remainder(lon - at(t, 0.001), 360.0), 0.0, 2e-6) << out[static_cast<size_t>(k)];
        // The check above accepts either longitude convention, so the range needs one of its own.
        if (c.line == 180.0) {
          ASSERT_LE(std::fabs(lon), 180.0) << out[static_cast<size_t>(k)];
        }
      }
    }
  }
}

TEST_F(AcousticTrackFix, ShortNavigationLinesGetZeroAttitude) {
  // A full line has 15 fields; these have 12 and 13. The first lacks all three of the last values,
  // the second only two, so the value that is present must survive while the others read as 0.
  qzu::test::write_file(dir.path("short.txt"),
                        "2020 9 13 12 26 40.0 1600000000.0 -122.0 36.0 90.0 1.5 50.0\n"
                        "2020 9 13 12 26 41.0 1600000001.0 -122.0 36.0 90.0 1.5 50.0 1.0\n");
  const auto r = run({"-Ishort.txt", "-Uusbl.csv", "-Oout.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto out = lines_of(qzu::test::read_file(dir.path("out.txt")));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_TRUE(out[0].ends_with(" 90.00 1.50 50.00 0.00 0.00 0.00")) << out[0];
  EXPECT_TRUE(out[1].ends_with(" 90.00 1.50 50.00 1.00 0.00 0.00")) << out[1];
}

TEST_F(AcousticTrackFix, FailuresEndWithAMessageAndNonZeroStatus) {
  // A single record is not enough: the second case expects the same answer as for a file without
  // navigation.
  qzu::test::write_file(dir.path("one.txt"), "2020 9 13 12 26 40.0 1600000000.0 -122.0 36.0 90.0 1.5 50.0 1 2 3\n");
  // The last "1,2" is in the closing 1,2,3,4,5 of the second fix, so the file keeps the first fix
  // whole and the second with 13 of its 18 fields. The program is expected to report no USBL
  // navigation for it.
  qzu::test::write_file(dir.path("one.csv"), usbl_text(',').substr(0, usbl_text(',').rfind("1,2")));
  const struct {
    std::vector<std::string> args;
    int status;
    const char *message;
  } cases[] = {
      {{"-Imissing.txt", "-Uusbl.csv"}, 2, "Unable to Open Navigation File <missing.txt> for reading"},
      {{"-Ione.txt", "-Uusbl.csv"}, 16, "No navigation read from file <one.txt>"},
      {{"-Inav.txt", "-Umissing.csv"}, 2, "Unable to Open USBL Navigation File <missing.csv> for reading"},
      {{"-Inav.txt", "-Uone.csv"}, 16, "No USBL navigation read from file <one.csv>"},
      {{"-Inav.txt", "-Uusbl.csv", "-Onofolder/out.txt"},
       2,
       "Unable to Open Output Navigation File <nofolder/out.txt> for writing"},
      {{"-Q"}, 9, "usage: acoustictrackfix -Inavfile"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Whatever the cause and the status, the closing line must be there too.
    EXPECT_NE(r.err.find("Program <Acoustictrackfix> Terminated"), std::string::npos);
  }
}

}  // namespace

}  // namespace test_acoustictrackfix
