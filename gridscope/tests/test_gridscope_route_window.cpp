// Routes in the test host's view window: mouse editing with real pointer
// clicks and drags (xdotool), route files with the view-ties pick, each
// checked in the host's report and the server's bells.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gs_hostgrid.hpp"
#include "gs_xharness.hpp"

namespace test_gridscope_route_window {

namespace {

using Fields = std::map<std::string, std::string>;

// The fields of the first line of text that starts with prefix.
Fields route_line(const std::string &text, const std::string &prefix) {
  return gstest::fields_after(text, prefix);
}

// A missing key gives -1e30 instead of throwing. A report line that isn't there yet therefore
// fails any nearness check, and a polling predicate simply tries again. Text that is present but
// not a number still makes std::stod throw.
double field(const Fields &f, const std::string &key) {
  const auto it = f.find(key);
  return it == f.end() ? -1e30 : std::stod(it->second);
}

// start() passes kNx and kNy to the host as the size of its synthetic plane. kCell is the
// tolerance used when positions are compared.
constexpr int kNx = gstest::kHostNx;
constexpr int kNy = gstest::kHostNy;
constexpr double kCell = gstest::kHostCell;

// The grid position under a window pixel of the host's 2-D view at its
// start (no pan, zoom 1).
std::pair<double, double> grid_under(const Fields &input, int x, int y) {
  return gstest::host_grid_under({field(input, "aspect_ratio"), field(input, "width"), field(input, "height")}, x, y);
}

// Runs one host per test on the Xvfb display. start() has to come before xdotool(), sx(), sy() and
// snapshot_when(), because it creates the child process and reads where the view sits on the
// screen.
class GridscopeRouteWindow : public gstest::XvfbTest {
 protected:
  void SetUp() override {
    XvfbTest::SetUp();
    xkb_event_ = gstest::listen_for_bells(display());
    ASSERT_GE(xkb_event_, 0);
    // Drops whatever bells are already queued, so a test's first count covers only its own
    // actions.
    bells();
  }
  void TearDown() override {
    // The host is started with a long --exit-after, so it is told to stop here. The pointer is
    // still null when a test never got as far as creating the child.
    if (host_ != nullptr) kill(host_->pid(), SIGTERM);
    host_.reset();
  }
  // Returns the bells since the previous call and empties the queue, so every call also starts a
  // new count.
  int bells() { return gstest::drain_bells(display(), xkb_event_); }
  void start(std::vector<std::string> extra) {
    std::vector<std::string> args = {gstest::bin_path("gs_host"), "--window", "--dump-widgets", "--report",
                                     "--exit-after", "600000", "--synthetic", "plane", std::to_string(kNx),
                                     std::to_string(kNy), "--mouse-mode", "6"};
    // The test's own options go after the common ones.
    args.insert(args.end(), extra.begin(), extra.end());
    host_ = std::make_unique<gstest::Child>(args, x_env());
    dumps_ = 0;
    ASSERT_TRUE(host_->read_until("ready\n", 120000)) << host_->out();
    const std::string &out = host_->out();
    // The geometry is searched for from the glwidget entry onwards, so that another widget's
    // geometry earlier in the dump is not taken. Only the offsets are kept, in x_ and y_; width
    // and height are parsed just to reach them.
    const size_t at = out.find(" name=glwidget ");
    ASSERT_NE(at, std::string::npos);
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + out.find("geometry=", at), "geometry=%dx%d+%d+%d", &w, &h, &x_, &y_), 4);
  }
  void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    const gstest::ChildResult r = gstest::run_child(args, x_env(), 120000);
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
  // A fresh report of the host (SIGUSR1), once the routes satisfy ok.
  template <typename Ok>
  std::string snapshot_when(Ok ok) {
    // At least one report is taken, then a new one every 100 ms or so until ok holds or the
    // deadline passes. On a timeout the last report is returned without a failure, so callers must
    // check the values they waited for.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::string block = gstest::redump(*host_, dumps_, 120000);
    while (!ok(block) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      block = gstest::redump(*host_, dumps_, 120000);
    }
    return block;
  }
  // Turns a view pixel into the screen coordinate xdotool expects: with x_ at 12, sx(80) gives
  // "92".
  std::string sx(int x) const { return std::to_string(x_ + x); }
  std::string sy(int y) const { return std::to_string(y_ + y); }

  std::unique_ptr<gstest::Child> host_;
  int dumps_ = 0;
  int x_ = 0, y_ = 0;
  int xkb_event_ = -1;
};

TEST_F(GridscopeRouteWindow, EditingWithTheMouse) {
  start({"--projection", "1", "EPSG:32631", "--route-mode", "2"});
  const int clicks[3][2] = {{80, 200}, {200, 90}, {330, 180}};
  // Each click is its own xdotool run that is waited for, so the points are added in array order
  // and point k belongs to clicks[k].
  for (const auto &c : clicks) xdotool({"mousemove", sx(c[0]), sy(c[1]), "click", "2"});
  // Waiting for the third point is enough for all three. The space after k=2 keeps the search from
  // matching a longer index such as k=20.
  std::string block = snapshot_when([](const std::string &b) { return b.find("report routepoint i=0 k=2 ") != std::string::npos; });
  const Fields input = route_line(block, "input instance=0 ");
  const Fields routes = route_line(block, "report routes ");
  EXPECT_EQ(routes.at("n"), "1") << block;
  EXPECT_EQ(routes.at("selected"), "0");
  EXPECT_EQ(routes.at("point"), "2");
  const Fields route = route_line(block, "report route i=0 ");
  EXPECT_EQ(route.at("npoints"), "3");
  EXPECT_EQ(route.at("name"), "Route:1");
  EXPECT_EQ(route.at("colour"), "0");
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    const Fields p = route_line(block, "report routepoint i=0 k=" + std::to_string(k) + " ");
    const auto [gx, gy] = grid_under(input, clicks[k][0], clicks[k][1]);
    EXPECT_NEAR(field(p, "x"), gx, kCell);
    EXPECT_NEAR(field(p, "y"), gy, kCell);
    EXPECT_EQ(p.at("type"), "1");
  }
  EXPECT_EQ(bells(), 0);
  EXPECT_EQ(host_->out().find("route pick "), std::string::npos) << "an add pick notifies nobody";

  // A left drag of the first point moves it; the others stay.
  const Fields second = route_line(block, "report routepoint i=0 k=1 ");
  // The pointer moves twice with the button held, so the point must end at the last position,
  // (110, 140), and not at (100, 150).
  xdotool({"mousemove", sx(clicks[0][0]), sy(clicks[0][1]), "mousedown", "1", "mousemove", sx(100), sy(150),
           "mousemove", sx(110), sy(140), "mouseup", "1"});
  const auto [dx, dy] = grid_under(input, 110, 140);
  // The init capture copies dx because a C++17 lambda cannot capture a structured binding
  // directly.
  block = snapshot_when([&, dx = dx](const std::string &b) {
    return std::abs(field(route_line(b, "report routepoint i=0 k=0 "), "x") - dx) < kCell;
  });
  const Fields moved = route_line(block, "report routepoint i=0 k=0 ");
  EXPECT_NEAR(field(moved, "y"), dy, kCell);
  EXPECT_EQ(route_line(block, "report routepoint i=0 k=1 ").at("x"), second.at("x"));
  EXPECT_EQ(route_line(block, "report routes ").at("point"), "0");

  // A right click on another point than the selected one rings and deletes nothing.
  bells();
  xdotool({"mousemove", sx(clicks[2][0]), sy(clicks[2][1]), "click", "3"});
  // No change is expected, so there is no state to wait for and a single report is taken.
  block = snapshot_when([](const std::string &) { return true; });
  EXPECT_EQ(route_line(block, "report route i=0 ").at("npoints"), "3");
  EXPECT_EQ(bells(), 1);
  // On the selected one it goes.
  xdotool({"mousemove", sx(110), sy(140), "click", "3"});
  // operator[] yields an empty string when the field is absent, where at() would throw, so the
  // polling goes on.
  block = snapshot_when([](const std::string &b) { return route_line(b, "report route i=0 ")["npoints"] == "2"; });
  EXPECT_EQ(route_line(block, "report route i=0 ").at("npoints"), "2");
  EXPECT_EQ(route_line(block, "report routes ").at("selected"), "-1");
  EXPECT_EQ(bells(), 0);
  EXPECT_NE(host_->out().find("route pick instance=0 route=0 point=0\n"), std::string::npos) << "the select pick notifies";
}

TEST_F(GridscopeRouteWindow, RouteFileAndTiesPick) {
  char dir[] = "/tmp/gs_routesXXXXXX";
  // mkdtemp writes the generated name over the X characters, which is why dir is a writable array.
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/ties.rte";
  FILE *f = std::fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The east route announces 99 points but holds two readable ones around a junk line. The
  // npoints=2 expected below shows that the count comes from the points read, not from the header.
  std::fputs("## Route File Version 1.00\n## Number of routes: 2\n## Route point format:\n"
             "##   <longitude (deg)> <latitude (deg)> <topography (m)> <waypoint (boolean)>\n"
             "## ROUTENAME Tie: west\n## ROUTESIZE 1\n## ROUTECOLOR 5\n## ROUTEPOINTS 2\n## ROUTEEDITMODE 0\n"
             "> ## STARTROUTE\n0.0050000000 0.0100000000 0.00 1\n0.0080000000 0.0120000000 0.00 1\n>\n"
             "## ROUTENAME Tie: east\n## ROUTESIZE 1\n## ROUTECOLOR 2\n## ROUTEPOINTS 99\n## ROUTEEDITMODE 0\n"
             "> ## STARTROUTE\n0.0320000000 0.0180000000 0.00 1\nnot a point\n0.0350000000 0.0200000000 0.00 0\n>\n",
             f);
  std::fclose(f);
  start({"--routes", file, "--route-mode", "3"});
  // start() has waited for the host's ready line, so the file can go now. It must go before rmdir,
  // which removes only empty directories.
  std::remove(file.c_str());
  rmdir(dir);
  const std::string &out = host_->out();
  EXPECT_NE(out.find("route added status=1 error=0 iroute=0 npoints=2\n"), std::string::npos) << out;
  EXPECT_NE(out.find("route added status=1 error=0 iroute=1 npoints=2\n"), std::string::npos) << out;
  // Near the east route's points: the whole route is selected and the host told once.
  xdotool({"mousemove", sx(340), sy(60), "click", "1"});
  std::string block = snapshot_when([](const std::string &b) { return route_line(b, "report routes ")["selected"] == "1"; });
  const Fields routes = route_line(block, "report routes ");
  EXPECT_EQ(routes.at("mode"), "3");
  EXPECT_EQ(routes.at("point"), "-2");
  const std::string all = host_->out();
  const size_t first = all.find("route pick instance=0 route=1 point=-2\n");
  EXPECT_NE(first, std::string::npos) << all;
  // Searching on from just past the first match finds a second pick line for any route, not only
  // this one.
  EXPECT_EQ(all.find("route pick ", first + 1), std::string::npos) << all;
  const Fields east = route_line(block, "report route i=1 ");
  EXPECT_EQ(east.at("editmode"), "0");
  EXPECT_EQ(east.at("colour"), "2");
  // The name contains a space and ends its line, so it is matched in the raw report text.
  EXPECT_NE(block.find("name=Tie: east\n"), std::string::npos) << block;
  // Type 1 is expected even though this point's last column in the file is 0.
  EXPECT_EQ(route_line(block, "report routepoint i=1 k=1 ").at("type"), "1");
  const Fields resampled = route_line(block, "report getroute i=1 ");
  EXPECT_EQ(resampled.at("n"), std::to_string(std::stoi(route_line(block, "report route i=1 ").at("nroutepoint"))));
  EXPECT_EQ(route_line(block, "report routeview instance=0 ").at("route_view_mode"), "1");
  EXPECT_EQ(bells(), 0);
}

}  // namespace

}  // namespace test_gridscope_route_window
