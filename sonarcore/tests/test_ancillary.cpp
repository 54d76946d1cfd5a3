// Ancillary time-series loaders, time latency and time filter.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "sonarcore/qz_aux.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_ancillary {

namespace {

// Seconds since 1970 of a UTC calendar time, from the C library.
double utc(int year, int month, int day, int hour, int minute, double second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  return static_cast<double>(timegm(&tm)) + second;
}

int live_allocations() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// A caller's time series: count, capacity and up to four tracked arrays.
struct Series {
  int num = -1;
  int alloc = 0;
  int error = -1;
  int status = -1;
  std::array<double *, 4> a{};

  Series() = default;
  Series(const Series &) = delete;
  Series &operator=(const Series &) = delete;
  ~Series() {
    int e = 0;
    for (double *&p : a)
      if (p != nullptr) QZ_FREED(0, &p, &e);
  }
  void reserve(int n, size_t arrays) {
    for (size_t k = 0; k < arrays; k++) QZ_MALLOCD(0, n * sizeof(double), &a[k], &error);
    alloc = n;
  }
  double t(int i) const { return a[0][i]; }
  double v(int k, int i) const { return a[1 + k][i]; }
};

using TwoArrayLoader = int (*)(int, const char *, int, int *, int *, double **, double **, int *);

class Ancillary : public ::testing::Test {
 protected:
  std::string write(const std::string &name, const std::string &text) {
    const std::string path = dir_.path(name);
    EXPECT_TRUE(qz::test::write_file(path, text));
    return path;
  }
  void nav(Series &s, const std::string &path, int format, int lonflip = 0) {
    s.status = qz_loadnavdata(0, path.c_str(), format, lonflip, &s.num, &s.alloc, &s.a[0], &s.a[1], &s.a[2], &s.a[3],
                              &s.error);
  }
  void attitude(Series &s, const std::string &path, int format) {
    s.status =
        qz_loadattitudedata(0, path.c_str(), format, &s.num, &s.alloc, &s.a[0], &s.a[1], &s.a[2], &s.a[3], &s.error);
  }
  void two(TwoArrayLoader loader, Series &s, const std::string &path, int format) {
    s.status = loader(0, path.c_str(), format, &s.num, &s.alloc, &s.a[0], &s.a[1], &s.error);
  }

  qz::test::TempDir dir_;
};

TEST_F(Ancillary, OutOfOrderLinesAreDropped) {
  Series s;
  two(qz_loadsensordepthdata, s, write("depth.txt", "100 2.5\n99 2.6\n101 2.7\n"), 1);
  ASSERT_EQ(s.status, 1);
  EXPECT_EQ(s.error, QZ_ERROR_NONE);
  ASSERT_EQ(s.num, 2);
  EXPECT_EQ(s.t(0), 100.0);
  EXPECT_EQ(s.v(0, 0), 2.5);
  EXPECT_EQ(s.t(1), 101.0);
  EXPECT_EQ(s.v(0, 1), 2.7);
  EXPECT_EQ(s.alloc, 3);
}

// Places fields at fixed columns of a line of blanks.
std::string columns(std::initializer_list<std::pair<size_t, std::string>> fields) {
  std::string line(48, ' ');
  for (const auto &[col, text] : fields) line.replace(col, text.size(), text);
  return line + "\n";
}

TEST_F(Ancillary, NavigationFormats) {
  const double t = utc(2024, 3, 15, 12, 30, 15.25);
  struct Case {
    const char *name;
    int format;
    std::string text;
    double time, lon, lat, speed;
  };
  const Case cases[] = {
      {"time_d, no speed", 1, "1710505815.25 -70.5 40.25\n", t, -70.5, 40.25, 0},
      {"time_d with speed", 1, "1710505815.25 -70.5 40.25 4.5\n", t, -70.5, 40.25, 4.5},
      {"calendar", 2, "2024 3 15 12 30 15.25 -70.5 40.25 9.9\n", t, -70.5, 40.25, 0},
      {"year, day of year, hour, minute", 3, "2024 75 12 30 15.25 -70.5 40.25\n", t, -70.5, 40.25, 0},
      {"year, day of year, minute of day", 4, "2024 75 750 15.25 -70.5 40.25\n", t, -70.5, 40.25, 0},
      {"fixed columns, two-digit year", 5,
       columns({{0, "97+032:12:30:15"},
                {20, "S"},
                {21, " 45"},
                {24, "30.00000"},
                {33, "W"},
                {34, " 070"},
                {38, "15.00000"}}),
       utc(1997, 2, 1, 12, 30, 15), -70.25, -45.5, 0},
      // Lower-case hemisphere letters do not negate in this layout.
      {"fixed columns, four-digit year", 5,
       columns({{0, "1997:032:12:30:15"},
                {22, "s"},
                {23, " 45"},
                {26, "30.00000"},
                {35, "w"},
                {36, " 070"},
                {40, "15.00000"}}),
       utc(1997, 2, 1, 12, 30, 15), 70.25, 45.5, 0},
      {"fixed columns, day month year", 8,
       columns({{2, "150324"}, {9, "12301525"}, {18, "4530.0000s"}, {29, "07015.0000W"}}), t, -70.25, -45.5, 0},
      // A line of an invalid time is no fix at time 0.
      {"calendar after an invalid month", 2, "2024 13 15 12 30 15.25 1 2\n2024 3 15 12 30 15.25 -70.5 40.25\n", t,
       -70.5, 40.25, 0},
      // A blank line is no fix at time 0 and position 0, 0.
      {"fixed columns after blank lines", 8,
       "\n   \n" + columns({{2, "150324"}, {9, "12301525"}, {18, "4530.0000s"}, {29, "07015.0000W"}}) + "\n", t, -70.25,
       -45.5, 0},
      {"fixed columns with degrees and minutes after a blank line", 5,
       " \n" + columns({{0, "97+032:12:30:15"},
                        {20, "S"},
                        {21, " 45"},
                        {24, "30.00000"},
                        {33, "W"},
                        {34, " 070"},
                        {38, "15.00000"}}),
       utc(1997, 2, 1, 12, 30, 15), -70.25, -45.5, 0},
      {"fast navigation", 9, "2024 3 15 12 30 15.25 1710505815.25 -70.5 40.25 123.4 5.5 3.2 1.1 -2.2 0.3\n", t, -70.5,
       40.25, 5.5},
      // Missing speed: the position still counts, with speed 0.
      {"fast navigation, short", 9, "2024 3 15 12 30 15.25 1710505815.25 -70.5 40.25\n", t, -70.5, 40.25, 0},
      {"ISO 8601", 10, "2024-03-15T12:30:15.25Z -70.5 40.25 1 2 3 4\n", t, -70.5, 40.25, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Series s;
    nav(s, write("nav.txt", c.text), c.format);
    ASSERT_EQ(s.status, 1);
    ASSERT_EQ(s.num, 1);
    EXPECT_NEAR(s.t(0), c.time, 1e-5);
    EXPECT_NEAR(s.v(0, 0), c.lon, 1e-9);
    EXPECT_NEAR(s.v(1, 0), c.lat, 1e-9);
    EXPECT_EQ(s.v(2, 0), c.speed);
  }
}

// A file saved on another system loads as its '\n' twin: every line, and
// the columns of the first line where the fixed-column layouts read them.
TEST_F(Ancillary, ForeignLineEndsAndByteOrderMarkReadAsUnix) {
  struct Case {
    int format;
    std::string text;
  };
  const Case cases[] = {
      {1, "1710505815.25 -70.5 40.25 4.5\n1710505816.25 -70.25 40.5 4.25\n"},
      {2, "2024 3 15 12 30 15.25 -70.5 40.25\n2024 3 15 12 30 16.25 -70.25 40.5\n"},
      {5, columns({{0, "1997:032:12:30:15"},
                   {22, "S"},
                   {23, " 45"},
                   {26, "30.00000"},
                   {35, "W"},
                   {36, " 070"},
                   {40, "15.00000"}}) +
              columns({{0, "1997:032:12:30:16"},
                       {22, "N"},
                       {23, " 45"},
                       {26, "31.00000"},
                       {35, "E"},
                       {36, " 070"},
                       {40, "16.00000"}})},
      {7,
       "$GPZDA,123018.00,15,03,2024,00,00\n$GPGGA,123018,4534.00,N,07019.00,W,1,08,0.9,545.4,M,46.9,M,,*47\n"
       "$GPZDA,123019.00,15,03,2024,00,00\n$GPGGA,123019,4535.00,S,07020.00,E,1,08,0.9,545.4,M,46.9,M,,*47\n"},
      {8, columns({{2, "150324"}, {9, "12301525"}, {18, "4530.0000s"}, {29, "07015.0000W"}}) +
              columns({{2, "150324"}, {9, "12301625"}, {18, "4531.0000N"}, {29, "07016.0000E"}})},
      {10, "2024-03-15T12:30:15.25Z -70.5 40.25 1 2 3 4\n2024-03-15T12:30:16.25Z -70.25 40.5 1 2 3 4\n"},
  };
  for (const Case &c : cases) {
    Series want;
    nav(want, write("nav.txt", c.text), c.format);
    ASSERT_EQ(want.num, 2) << c.format;
    for (const auto &[name, body] : qz::test::foreign_texts(c.text)) {
      SCOPED_TRACE(std::to_string(c.format) + ", " + name);
      Series s;
      nav(s, write("nav.txt", body), c.format);
      ASSERT_EQ(s.status, 1);
      ASSERT_EQ(s.num, want.num);
      for (int i = 0; i < s.num; i++)
        for (int k = 0; k < 4; k++) EXPECT_EQ(s.a[k][i], want.a[k][i]) << i << " " << k;
    }
  }
}

TEST_F(Ancillary, NmeaPositionsNeedAFreshTime) {
  const std::string gll =
      "$GPGLL,4530.00,N,07015.00,W,123015,A\n"  // no time yet: dropped
      "$GPZDA,123015.50,15,03,2024,00,00*4F\n"
      "$GPGLL,4530.00,N,07015.00,W,123015,A\n"  // taken
      "$GPGLL,4531.00,N,07016.00,W,123016,A\n"  // same time: dropped
      "$GPZDA,123016.00,15,03,2024,00,00*4F\n"
      "$GPGLL,4532.00,S,07017.00,E,123016,A\n"  // taken
      "$GPDAT,20240316\n"
      "$GPGLL,4533.00,N,07018.00,W,123017,A\n"  // a date alone is not fresh
      "$GPZDA,123020.00\n"                      // time without a date: not fresh
      "$GPGLL,4533.00,N,07018.00,W,123017,A\n"
      "$GPGGA,123018,4534.00,N,07019.00,W,1,08,0.9,545.4,M,46.9,M,,*47\n";  // wrong sentence
  Series s;
  nav(s, write("gll.txt", gll), 6);
  ASSERT_EQ(s.status, 1);
  ASSERT_EQ(s.num, 2);
  EXPECT_NEAR(s.t(0), utc(2024, 3, 15, 12, 30, 15.5), 1e-6);
  EXPECT_NEAR(s.v(0, 0), -70.25, 1e-9);
  EXPECT_NEAR(s.v(1, 0), 45.5, 1e-9);
  EXPECT_NEAR(s.t(1), utc(2024, 3, 15, 12, 30, 16), 1e-6);
  EXPECT_NEAR(s.v(0, 1), 70 + 17.0 / 60, 1e-9);
  EXPECT_NEAR(s.v(1, 1), -(45 + 32.0 / 60), 1e-9);

  const std::string gga =
      "$GPZDA,123018.00,15,03,2024,00,00\n"
      "$GPGGA,123018,4534.00,N,07019.00,W,1,08,0.9,545.4,M,46.9,M,,*47\n"
      "$GPUNX,123019.00,15,03,2024\n"
      "$GPGGA,123019,4535.00,S,07020.00\n";  // no longitude hemisphere field
  Series g;
  nav(g, write("gga.txt", gga), 7);
  ASSERT_EQ(g.num, 1);
  EXPECT_NEAR(g.t(0), utc(2024, 3, 15, 12, 30, 18), 1e-6);
  EXPECT_NEAR(g.v(0, 0), -(70 + 19.0 / 60), 1e-9);
  EXPECT_NEAR(g.v(1, 0), 45 + 34.0 / 60, 1e-9);
}

// A shipboard logger writes its own date and time before each sentence. The
// sentence is taken from its "$": the first 2,000 lines of a real logger file
// hold 9 ZDA sentences, 7 of them followed by a GLL sentence before the next.
TEST_F(Ancillary, NmeaLoggerLinesOfARealFile) {
  const std::string path = qz::test::testdata("nmea/nav03_first2000.Raw");
  Series s;
  nav(s, path, 6);
  ASSERT_EQ(s.status, 1);
  EXPECT_EQ(s.error, QZ_ERROR_NONE);
  ASSERT_EQ(s.num, 7);
  // Line 225 "$GPZDA,130017,05,10,2010,0", then line 226 "$GPGLL,4651.739,N,09153.857,W"
  // (two decimals of a minute are read).
  EXPECT_NEAR(s.t(0), utc(2010, 10, 5, 13, 0, 17), 1e-6);
  EXPECT_NEAR(s.v(0, 0), -(91 + 53.85 / 60), 1e-9);
  EXPECT_NEAR(s.v(1, 0), 46 + 51.73 / 60, 1e-9);
  // Line 1911 "$GPZDA,174117,05,10,2010,0", then "$GPGLL,4703.927,N,09125.911,W".
  EXPECT_NEAR(s.t(6), utc(2010, 10, 5, 17, 41, 17), 1e-6);
  EXPECT_NEAR(s.v(0, 6), -(91 + 25.91 / 60), 1e-9);
  EXPECT_NEAR(s.v(1, 6), 47 + 3.92 / 60, 1e-9);
}

// A file of lines that gives nothing is a failure whose message names the
// file and why, not an empty series.
TEST_F(Ancillary, NothingLoadedFromLinesIsAFailure) {
  // The real logger file up to its first ZDA sentence: GLL and VTG only.
  const auto bytes = qz::test::read_file(qz::test::testdata("nmea/nav03_first2000.Raw"));
  std::string logger(bytes.begin(), bytes.end());
  size_t cut = 0;
  for (int k = 0; k < 200; k++) cut = logger.find('\n', cut) + 1;
  logger.resize(cut);
  ASSERT_EQ(logger.find("ZDA"), std::string::npos);
  struct Case {
    const char *name;
    int format;
    std::string text;
    const char *why;
  };
  const Case cases[] = {
      {"logger lines without a date sentence", 6, logger, "no date sentence"},
      {"no sentence", 6, "10/05/2010,12:23:48.531,\n", "no NMEA sentence found"},
      {"no position sentence", 7, logger, "no GGA sentence found"},
      {"positions only before the time", 6, "$GPGLL,4530.00,N,07015.00,W,123015,A\n$GPZDA,123015.50,15,03,2024,00\n",
       "no GLL sentence follows a ZDA or UNX sentence"},
      {"sentences in a plain format", 1, logger, "no line reads as format 1"},
      {"blank lines in fixed columns", 5, "\n  \t \n\n", "no line reads as format 5"},
      {"blank lines in fixed day month year columns", 8, "\n \n", "no line reads as format 8"},
      // Shifted by a column, every time is invalid: no fix in 1970.
      {"fixed columns one column late", 5,
       " " + columns({{0, "1997:032:12:30:15"},
                      {22, "S"},
                      {23, " 45"},
                      {26, "30.00000"},
                      {35, "W"},
                      {36, " 070"},
                      {40, "15.00000"}}),
       "no line reads as format 5"},
      {"calendar times all invalid", 2, "2024 13 15 12 30 15.25 -70.5 40.25\n2024 2 12 24 30 16 -70.5 40.25\n",
       "no line reads as format 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = write("log.Raw", c.text);
    Series s;
    testing::internal::CaptureStderr();
    nav(s, path, c.format);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.error, QZ_ERROR_MISSING_DATA);
    EXPECT_EQ(s.num, 0);
    EXPECT_NE(err.find(path), std::string::npos) << err;
    EXPECT_NE(err.find(c.why), std::string::npos) << err;
  }
}

// Every time of a real R2R navigation file to the microsecond: a fraction
// held a hair below its decimal value (01.329894) is not cut to 329893.
TEST_F(Ancillary, IsoTimesOfARealFileToTheMicrosecond) {
  const std::string path = qz::test::testdata("r2rnav/navmanager_tmp.r2rnav");
  Series s;
  nav(s, path, 10);
  ASSERT_EQ(s.status, 1);
  ASSERT_EQ(s.num, 459);
  const auto bytes = qz::test::read_file(path);
  const std::string text(bytes.begin(), bytes.end());
  size_t at = 0;
  for (int i = 0; i < s.num; i++) {
    SCOPED_TRACE(i);
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    // "2021-05-18T01:52:00.328068Z": whole seconds and the six digits as written.
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const int hour = std::stoi(line.substr(11, 2)), minute = std::stoi(line.substr(14, 2));
    const int second = std::stoi(line.substr(17, 2)), micro = std::stoi(line.substr(20, 6));
    EXPECT_NEAR(s.t(i), utc(2021, 5, 18, hour, minute, second) + micro * 1e-6, 1e-7) << line;
  }
}

TEST_F(Ancillary, LongitudeConvention) {
  struct Case {
    int lonflip;
    double in, out;
  };
  constexpr Case cases[] = {{1, -70.5, 289.5}, {-1, 289.5, -70.5}, {0, 289.5, -70.5},
                            {0, -190, 170},    {-1, -400, -400},   {7, 289.5, 289.5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.lonflip << " " << c.in);
    Series s;
    nav(s, write("lon.txt", "10 " + std::to_string(c.in) + " 5\n"), 1, c.lonflip);
    ASSERT_EQ(s.num, 1);
    EXPECT_DOUBLE_EQ(s.v(0, 0), c.out);
  }
}

TEST_F(Ancillary, OtherSeriesAndTheirFormats) {
  const std::string fast = "2024 3 15 12 30 15 1000 -70.5 40.25 123.4 5.5 3.2 1.1 -2.2 0.3\n";
  const std::string fast_short = "2024 3 15 12 30 15 1001 -70.5 40.25\n";  // heading and beyond missing
  struct Case {
    const char *name;
    TwoArrayLoader loader;
    int format;
    std::string text;
    int num;
    double value;
  };
  const Case cases[] = {
      {"heading from fast nav", qz_loadheadingdata, 9, fast + fast_short, 1, 123.4},
      {"sensor depth from fast nav", qz_loadsensordepthdata, 9, fast, 1, 3.2},
      {"altitude", qz_loadaltitudedata, 3, "2024 75 12 30 15 55.5\n", 1, 55.5},
      {"sound speed", qz_loadsoundspeeddata, 4, "2024 75 750 15 1492.5\n", 1, 1492.5},
      {"time shift", qz_loadtimeshiftdata, 2, "2024 3 15 12 30 15 -0.75\n", 1, -0.75},
      // Formats a loader does not list match no line: nothing loaded, a failure.
      {"altitude in a navigation format", qz_loadaltitudedata, 9, fast, 0, 0},
      {"unknown format", qz_loadsoundspeeddata, 11, "1 2\n", 0, 0},
      {"comments and headers", qz_loadaltitudedata, 1, "# time altitude\n\nabc 1\n", 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Series s;
    testing::internal::CaptureStderr();
    two(c.loader, s, write("series.txt", c.text), c.format);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(s.status, c.num > 0 ? 1 : 0);
    ASSERT_EQ(s.num, c.num);
    if (c.num > 0) {
      EXPECT_DOUBLE_EQ(s.v(0, 0), c.value);
    }
  }

  Series att;
  attitude(att, write("att.txt", fast + "2024 3 15 12 30 16 1001 -70.5 40.25 1 2 3 4 5\n"), 9);
  ASSERT_EQ(att.num, 1);  // the second line stops before heave
  EXPECT_EQ(att.v(0, 0), 1.1);
  EXPECT_EQ(att.v(1, 0), -2.2);
  EXPECT_EQ(att.v(2, 0), 0.3);
  Series att1;
  attitude(att1, write("att1.txt", "5 1 2 3\n6 1 2\n"), 1);
  EXPECT_EQ(att1.num, 1);
}

TEST_F(Ancillary, ArraysAreReusedOrReplaced) {
  const std::string path = write("five.txt", "1 10\n2 20\nheader\n4 40\n5 50\n");
  const int base = live_allocations();
  {
    Series s;
    s.reserve(10, 2);
    const double *t = s.a[0];
    two(qz_loadaltitudedata, s, path, 1);
    EXPECT_EQ(s.num, 4);
    EXPECT_EQ(s.alloc, 10);
    EXPECT_EQ(s.a[0], t);
  }
  {
    Series s;
    s.reserve(3, 2);
    two(qz_loadaltitudedata, s, path, 1);
    ASSERT_EQ(s.status, 1);
    EXPECT_EQ(s.num, 4);
    EXPECT_EQ(s.alloc, 5);
    // Old arrays released, the new ones recorded; unused entries cleared.
    EXPECT_EQ(live_allocations(), base + 2);
    EXPECT_EQ(s.t(3), 5.0);
    EXPECT_EQ(s.t(4), 0.0);
    EXPECT_EQ(s.v(0, 4), 0.0);
  }
  {
    // Nothing allocated yet.
    Series s;
    testing::internal::CaptureStderr();
    nav(s, path, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.num, 0);  // two numbers are not a position
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.alloc, 5);
    EXPECT_EQ(live_allocations(), base + 4);
  }
  EXPECT_EQ(live_allocations(), base);
}

TEST_F(Ancillary, MissingFileLeavesEverythingAlone) {
  Series s;
  s.num = 7;
  nav(s, dir_.path("absent.txt"), 1);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(s.error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(s.num, 7);
  EXPECT_EQ(s.alloc, 0);
  EXPECT_EQ(s.a[0], nullptr);

  Series e;
  two(qz_loadheadingdata, e, write("empty.txt", ""), 1);
  EXPECT_EQ(e.status, 1);
  EXPECT_EQ(e.num, 0);
}

TEST_F(Ancillary, DamagedLinesNeverCrash) {
  std::string text = std::string(3000, '7') + "\n";  // read in three pieces
  text += "97+0\n";                                  // truncated fixed columns
  text += std::string("\x01\xff$GPGLL,,,\0garbage", 18) + "\n";
  text += "2024 3 15 12 30 1e300 1 2\n";              // a second beyond any int
  text += "2024 75 2147483647 2147483647 nan 1 2\n";  // minute of day overflow
  text += "nan 1 2 3\n";                              // a time that compares with nothing
  text += "inf 1 2 3\n";
  text += "$GPZDA,\n$GPGLL,1,2,3,4,5,6,7,8,9,10,11,12,13\n";
  for (int format = 1; format <= 10; format++) {
    SCOPED_TRACE(format);
    Series s;
    testing::internal::CaptureStderr();
    nav(s, write("bad.txt", text), format);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.status, s.num > 0 ? 1 : 0);
    EXPECT_EQ(s.alloc, 11);
    for (int i = 0; i < s.num; i++) {
      EXPECT_TRUE(std::isfinite(s.t(i)));
      if (i > 0) {
        EXPECT_GT(s.t(i), s.t(i - 1));
      }
    }
  }
}

// The loader reads its file once: a pipe, which can be read only once, loads
// all its lines.
TEST_F(Ancillary, FileIsReadOnce) {
  const std::string fifo = dir_.path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(fifo.c_str(), O_WRONLY);
    const char text[] = "1 1.5\n2 2.5\n3 3.5\n";
    const ssize_t written = fd >= 0 ? ::write(fd, text, sizeof(text) - 1) : -1;
    _exit(written == sizeof(text) - 1 ? 0 : 1);
  }
  alarm(30);  // a second opening would wait for ever
  Series s;
  two(qz_loadaltitudedata, s, fifo, 1);
  alarm(0);
  int wstatus = 0;
  waitpid(child, &wstatus, 0);
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  ASSERT_EQ(s.status, 1);
  EXPECT_EQ(s.num, 3);
  EXPECT_EQ(s.alloc, 3);
  EXPECT_EQ(s.v(0, 2), 3.5);
}

TEST(TimeLatency, Modes) {
  const double table_t[] = {0.0, 100.0};
  const double table_v[] = {0.1, 0.3};
  struct Case {
    int mode;
    int table_n;
    double in, out;
  };
  constexpr Case cases[] = {
      {QZ_TIME_LATENCY_STATIC, 2, 1000.0, 999.75},
      {QZ_TIME_LATENCY_MODEL, 2, 50.0, 49.8},
      {QZ_TIME_LATENCY_MODEL, 2, 500.0, 499.7},
      {QZ_TIME_LATENCY_MODEL, 2, -10.0, -10.1},
      {QZ_TIME_LATENCY_MODEL, 0, 50.0, 50.0},
      {QZ_TIME_LATENCY_NONE, 2, 50.0, 50.0},
      {9, 2, 50.0, 50.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.mode << " " << c.in);
    double t[2] = {c.in, c.in};
    int error = 555;
    EXPECT_EQ(qz_apply_time_latency(0, 2, t, c.mode, 0.25, c.table_n, table_t, table_v, &error), 1);
    EXPECT_NEAR(t[0], c.out, 1e-12);
    EXPECT_NEAR(t[1], c.out, 1e-12);
    EXPECT_EQ(error, 555);
  }
}

TEST(TimeFilter, GaussianOverFourFilterLengths) {
  // 11 samples one second apart: mean spacing 10/11 s, half-width 4 samples.
  std::vector<double> t(11), v(11, 0.0);
  for (int i = 0; i < 11; i++) t[i] = 100.0 + i;
  v[0] = 1000.0;
  const int base = live_allocations();
  int error = -1;
  ASSERT_EQ(qz_apply_time_filter(0, 11, t.data(), v.data(), 1.0, &error), 1);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  EXPECT_EQ(live_allocations(), base);
  double w0 = 0;
  for (int k = 0; k <= 4; k++) w0 += std::exp(-k * k);
  EXPECT_NEAR(v[0], 1000.0 / w0, 1e-9);
  double w4 = 0;
  for (int k = 0; k <= 8; k++) w4 += std::exp(-(k - 4.0) * (k - 4.0));
  EXPECT_NEAR(v[4], 1000.0 * std::exp(-16.0) / w4, 1e-12);
  EXPECT_EQ(v[5], 0.0);  // sample 0 lies outside the window
}

// Two days' logs in one series: 1000 samples a second apart, then 1000 more
// a day later. The gap stretches the mean spacing to some 44 s, yet every
// sample still has its neighbours within four filter lengths.
TEST(TimeFilter, SeriesWithAGapIsFilteredOnBothSides) {
  std::vector<double> t(2000), v(2000);
  for (int i = 0; i < 2000; i++) {
    t[i] = (i < 1000 ? 0.0 : 86400.0) + i % 1000;
    v[i] = (i % 2 == 0 ? 1.0 : -1.0) * (i < 1000 ? 1.0 : 2.0);
  }
  int error = -1;
  ASSERT_EQ(qz_apply_time_filter(0, 2000, t.data(), v.data(), 1.0, &error), 1);
  // Expected: the Gaussian-weighted mean over the whole series, summed in
  // numpy.
  const std::pair<int, double> expected[] = {
      {0, 0.4690933954881778},    {1, -0.16100431778266414}, {500, 0.1695924016772415},   {999, -0.46909339548817763},
      {1000, 0.9381867909763556}, {1500, 0.339184803354483}, {1999, -0.9381867909763553},
  };
  for (const auto &[i, value] : expected) EXPECT_NEAR(v[i], value, 1e-9) << "sample " << i;
}

TEST(TimeFilter, SeriesWithoutSpanOrLengthAreUnchanged) {
  struct Case {
    std::vector<double> t;
    double length;
  };
  const Case cases[] = {{{5, 5, 5}, 1.0}, {{1}, 1.0}, {{1, 2, 3}, 0.0}, {{1, 2, 3}, -2.0}, {{3, 2, 1}, 1.0}};
  for (const Case &c : cases) {
    std::vector<double> v{1, 7, 2};
    v.resize(c.t.size());
    const std::vector<double> before = v;
    int error = -1;
    EXPECT_EQ(qz_apply_time_filter(0, static_cast<int>(c.t.size()), c.t.data(), v.data(), c.length, &error), 1);
    EXPECT_EQ(v, before);
  }
  int error = -1;
  EXPECT_EQ(qz_apply_time_filter(0, 0, nullptr, nullptr, 1.0, &error), 1);
}

}  // namespace

}  // namespace test_ancillary
