// waypointclock run as a user runs it, on tracks written here through the
// library and on a real sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "qzu_run.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace test_waypointclock {

namespace {

constexpr double kLat = 36.0;
constexpr double kLon = -122.0;
constexpr double kT0 = 1.7e9;

struct Fix {
  double time_d, lon, lat, heading;
};

// A format-71 file of one-beam pings at the given fixes.
bool write_track(const std::string &path, const std::vector<Fix> &fixes) {
  void *sonar = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  if (qz_write_init(0, path.c_str(), QZF_QZVRTAIH, &sonar, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store = nullptr;
  qz_get_store(0, sonar, &store, &error);
  bool ok = true;
  const char flag = QZ_FLAG_NONE;
  const double bath = 100.0, amp = 1.0, across = 0.0, along = 0.0, ss = 0.0;
  for (const Fix &f : fixes) {
    int time_i[7] = {};
    qz_get_date(0, f.time_d, time_i);
    ok = ok && qz_put_all(0, sonar, store, 1, QZ_DATA_DATA, time_i, f.time_d, f.lon, f.lat, 5.0, f.heading, 1, 1, 0,
                          &flag, &bath, &amp, &across, &along, &ss, &ss, &ss, "", &error) == QZ_SUCCESS;
  }
  int close_error = 0;
  return qz_close(0, &sonar, &close_error) == QZ_SUCCESS && ok;
}

// Metres east and north of (kLon, kLat) to degrees, at the program's scale.
Fix at(double t, double east, double north) {
  double mtodeglon = 0.0, mtodeglat = 0.0;
  qz_coor_scale(0, kLat, &mtodeglon, &mtodeglat);
  return {kT0 + t, kLon + east * mtodeglon, kLat + north * mtodeglat, 90.0};
}

// A track eastward along a line 3 m north of the route, one fix a second
// every 10 m, from `from` to `to` metres east.
std::vector<Fix> eastward(double from, double to) {
  std::vector<Fix> fixes;
  for (int i = 0; from + 10.0 * i <= to; ++i) fixes.push_back(at(i, from + 10.0 * i, 3.0));
  return fixes;
}

std::string route_line(double east, int type, const char *tail = " 45") {
  const Fix f = at(0, east, 0.0);
  char line[160];
  std::snprintf(line, sizeof line, "%.10f %.10f -100 %d%s\n", f.lon, f.lat, type, tail);
  return line;
}

std::string listing_line(int index, int type, double lon, double lat, double heading, double time_d) {
  char line[160];
  std::snprintf(line, sizeof line, "%3d %3d %11.6f %10.6f %10.6f %.6f\n", index, type, lon, lat, heading, time_d);
  return line;
}

class WaypointClock : public ::testing::Test {
 protected:
  qzu::test::RunResult run(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    options.cwd = dir.path();
    return qzu::test::run("waypointclock", args, options);
  }
  qzu::test::TempDir dir;
};

// Route waypoints 1 km apart; the track runs 3 m beside them.
TEST_F(WaypointClock, PassingTimesOfRouteWaypoints) {
  const std::string header = "## Route File Version 1.00\n# Name: test\n";
  const std::string three = route_line(0, 3) + route_line(1000, 4) + route_line(2000, 4);
  const struct {
    const char *what;
    std::string route;
    std::vector<Fix> track;
    std::vector<std::string> extra;
    std::string expected;
  } cases[] = {
      // Waypoint 0 at the first fix within 25 m (-20 m); later ones at the
      // first fix after the closest approach (+10 m past each).
      {"straight through",
       header + three,
       eastward(-100, 2100),
       {},
       listing_line(0, 3, at(0, 0, 0).lon, kLat, 45, kT0 + 8) +
           listing_line(1, 4, at(0, 1000, 0).lon, kLat, 45, kT0 + 111) +
           listing_line(2, 4, at(0, 2000, 0).lon, kLat, 45, kT0 + 211)},
      // Lines of types 0 to 2, a line of three values and comments are not
      // waypoints; a line without heading gives heading 0.
      {"ignored lines",
       header + route_line(-500, 0) + route_line(0, 3, "") + route_line(400, 1) + route_line(600, 2) +
           "-122.0 36.0 -100\n#-122.0 36.0 -100 3 0\n" + route_line(1000, 4, ""),
       eastward(-100, 1100),
       {},
       listing_line(0, 3, at(0, 0, 0).lon, kLat, 0, kT0 + 8) +
           listing_line(1, 4, at(0, 1000, 0).lon, kLat, 0, kT0 + 111)},
      // A type past an int (4 when wrapped) is no waypoint's.
      {"type past an int",
       header + route_line(0, 3) + route_line(500, 0).replace(route_line(500, 0).find("-100 0"), 6, "-100 4294967300") +
           route_line(1000, 4),
       eastward(-100, 1100),
       {},
       listing_line(0, 3, at(0, 0, 0).lon, kLat, 45, kT0 + 8) +
           listing_line(1, 4, at(0, 1000, 0).lon, kLat, 45, kT0 + 111)},
      // Never within 25 m of the second waypoint: the end of data takes its
      // place with the track's last fix.
      {"second missed",
       header + route_line(0, 3) + route_line(1000, 4),
       eastward(-100, 900),
       {},
       listing_line(0, 3, at(0, 0, 0).lon, kLat, 45, kT0 + 8) +
           listing_line(1, 4, at(0, 900, 3).lon, at(0, 900, 3).lat, 90, kT0 + 100)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    qzu::test::write_file(dir.path("route.rte"), c.route);
    ASSERT_TRUE(write_track(dir.path("track.fbt"), c.track));
    std::vector<std::string> args = {"-Rroute.rte", "-Itrack.fbt", "-F71"};
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qzu::test::read_file(dir.path("track.fbt_wpttime_d.txt")), c.expected) << r.err;
  }
}

// A route written on another system gives the times of its Unix twin.
TEST_F(WaypointClock, RoutesFromOtherSystemsReadAsTheirUnixTwins) {
  const std::string routes[] = {
      route_line(0, 3) + route_line(1000, 4, "") + route_line(2000, 4),
      "## Route File Version 1.00\n" + route_line(0, 3, "") + "#-122.0 36.0 -100 3 0\n" + route_line(1000, 4),
  };
  ASSERT_TRUE(write_track(dir.path("track.fbt"), eastward(-100, 2100)));
  for (const std::string &route : routes) {
    SCOPED_TRACE(route);
    qzu::test::write_file(dir.path("route.rte"), route);
    ASSERT_EQ(run({"-Rroute.rte", "-Itrack.fbt", "-F71", "-Owant.txt"}).status, 0);
    const std::string want = qzu::test::read_file(dir.path("want.txt"));
    ASSERT_NE(want, "");
    for (const auto &v : qz::test::text_variants()) {
      SCOPED_TRACE(v.name);
      qzu::test::write_file(dir.path("route.rte"), v.make(route));
      const auto r = run({"-Rroute.rte", "-Itrack.fbt", "-F71", "-Ogot.txt"});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(qzu::test::read_file(dir.path("got.txt")), want);
    }
  }
}

// A line across the date line: its waypoints, written either side of the
// line or past 180, are passed as anywhere else.
TEST_F(WaypointClock, LineAcrossTheDateLine) {
  double mtodeglon = 0.0, mtodeglat = 0.0;
  qz_coor_scale(0, kLat, &mtodeglon, &mtodeglat);
  const double start = 180.0 - 500.0 * mtodeglon, end = 180.0 + 500.0 * mtodeglon;
  std::vector<Fix> track;
  for (int i = 0; i <= 120; ++i) {
    const double lon = start + (10.0 * i - 100.0) * mtodeglon;
    track.push_back({kT0 + i, lon > 180.0 ? lon - 360.0 : lon, kLat + 3.0 * mtodeglat, 90.0});
  }
  ASSERT_TRUE(write_track(dir.path("track.fbt"), track));
  for (const double last : {end - 360.0, end}) {
    SCOPED_TRACE(last);
    char route[200];
    std::snprintf(route, sizeof route, "%.10f %.10f -100 3 90\n%.10f %.10f -100 4 90\n", start, kLat, last, kLat);
    qzu::test::write_file(dir.path("route.rte"), route);
    const auto r = run({"-Rroute.rte", "-Itrack.fbt", "-F71", "-Olist.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(qzu::test::read_file(dir.path("list.txt")),
              listing_line(0, 3, start, kLat, 90, kT0 + 8) + listing_line(1, 4, last, kLat, 90, kT0 + 111))
        << r.err;
  }
}

// The first waypoint passes at the first fix within the threshold; a fix
// exactly at the threshold range is not within it.
TEST_F(WaypointClock, RangeEqualToThresholdDoesNotPass) {
  const std::string route = route_line(0, 3) + route_line(1000, 4);
  qzu::test::write_file(dir.path("route.rte"), route);
  const std::vector<Fix> fixes = {at(0, -500, 3), at(1, 0, 7), at(2, 500, 3)};
  ASSERT_TRUE(write_track(dir.path("track.fbt"), fixes));
  // The range as the program works it out, from the waypoint as it reads it.
  double wlon = 0.0, wlat = 0.0;
  ASSERT_EQ(std::sscanf(route.c_str(), "%lf %lf", &wlon, &wlat), 2);
  double mtodeglon = 0.0, mtodeglat = 0.0;
  qz_coor_scale(0, wlat, &mtodeglon, &mtodeglat);
  const double dx = (fixes[1].lon - wlon) / mtodeglon;
  const double dy = (fixes[1].lat - wlat) / mtodeglat;
  const double abeam = std::sqrt(dx * dx + dy * dy);
  ASSERT_NEAR(abeam, 7.0, 1e-6);

  const struct {
    double threshold;
    const char *first;
  } cases[] = {
      {abeam, "  0   4 "},                         // never passed: the end of data is entry 0
      {std::nextafter(abeam, 100.0), "  0   3 "},  // passed at the fix abeam
  };
  for (const auto &c : cases) {
    char threshold[64];
    std::snprintf(threshold, sizeof threshold, "-U%.17g", c.threshold);
    SCOPED_TRACE(threshold);
    const auto r = run({"-Rroute.rte", "-Itrack.fbt", "-F71", "-Olist.txt", threshold});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string list = qzu::test::read_file(dir.path("list.txt"));
    EXPECT_EQ(list.rfind(c.first, 0), 0u) << list;
  }
}

TEST_F(WaypointClock, FirstPingOfRealSample) {
  const std::string path = std::string(QZ_TESTDATA_DIR) + "/all/em710_g.all";
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  // The first ping's time and place, as the library reads them.
  void *sonar = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  double bounds[4] = {-360, 360, -90, 90}, btime_d = 0, etime_d = 0;
  int btime_i[7] = {1962, 2, 21, 10, 30, 0, 0}, etime_i[7] = {2062, 2, 21, 10, 30, 0, 0};
  ASSERT_EQ(qz_read_init(0, path.c_str(), 58, 1, 0, bounds, btime_i, etime_i, 0.0, 1e9, &sonar, &btime_d, &etime_d, &nb,
                         &na, &ns, &error),
            QZ_SUCCESS);
  void *store = nullptr;
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
  // Room for any ping of the format, whatever the maxima at opening said.
  constexpr size_t kRoom = 1 << 16;
  std::vector<char> flags(kRoom);
  std::vector<double> bath(kRoom), amp(kRoom), across(kRoom), along(kRoom), ss(kRoom), ssx(kRoom), ssl(kRoom);
  char comment[QZ_COMMENT_MAXLINE];
  do {
    error = 0;
    qz_get_all(0, sonar, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
               &sonardepth, &nbath, &namp, &nss, flags.data(), bath.data(), amp.data(), across.data(), along.data(),
               ss.data(), ssx.data(), ssl.data(), comment, &error);
  } while (error <= 0 && kind != QZ_DATA_DATA);
  qz_close(0, &sonar, &error);
  ASSERT_EQ(kind, QZ_DATA_DATA);

  char route[200];
  std::snprintf(route, sizeof route, "%.9f %.9f -100 3 12.5\n%.9f %.9f -100 4 0\n", lon, lat, lon + 1.0, lat);
  qzu::test::write_file(dir.path("route.rte"), route);
  const auto r = run({"-Rroute.rte", "-I" + path, "-F58", "-Olist.txt"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string list = qzu::test::read_file(dir.path("list.txt"));
  EXPECT_EQ(list.substr(0, list.find('\n') + 1), listing_line(0, 3, lon, lat, 12.5, time_d));
  EXPECT_NE(list.find("\n  1   4 "), std::string::npos) << list;
  EXPECT_NE(r.err.find("10 records read from " + path), std::string::npos) << r.err;
}

TEST_F(WaypointClock, RouteProblemsEndWithAMessageAndStatus) {
  qzu::test::write_file(dir.path("none.rte"), "# nothing\n-122 36 -100 1 0\n");
  qzu::test::write_file(dir.path("one.rte"), route_line(0, 3));
  const struct {
    const char *route;
    int status;
    const char *message;
  } cases[] = {
      {"missing.rte", 2, "Unable to open route file <missing.rte> for reading"},
      {"none.rte", 4, "No line start or line end waypoints read from route file: <none.rte>"},
      {"one.rte", 4, "Only one line start or line end waypoint read from route file: <one.rte>"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.route);
    const auto r = run({std::string("-R") + c.route, "-Itrack.fbt", "-F71"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(WaypointClock, UnknownOptionGivesUsage) {
  const auto r = run({"-Q"});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("usage: waypointclock  -Rroutefile [-Fformat"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Program <Waypointclock> Terminated"), std::string::npos);
}

}  // namespace

}  // namespace test_waypointclock
