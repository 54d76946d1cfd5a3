// The 3-D soundings editor in its window, driven through the test host
// qz3d_host under Xvfb: input sent with xdotool, bells heard through XKB.
#include <X11/XKBlib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "gs_xharness.hpp"
#include "sonarcore/formats/qz71/qz71_layout.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_qz3dsoundings_window {

namespace {

// One widget as the host printed it, filled by parse_dump from a single line. The tests send x and
// y straight to xdotool as root coordinates, so a node describes the layout at the moment of its
// dump and has to be looked up again after a resize.
struct Node {
  int depth = 0;
  std::string name, widget_class, parent, range, state, text;
  int managed = 0;
  unsigned long window = 0;
  int width = 0, height = 0, x = 0, y = 0;
  // Labels and text fields: their text's extent in their font, the space
  // inside their frame and margins, and how much of their box shows inside
  // their ancestors, of the whole box.
  bool has_room = false;
  // These eight numbers are read together, and has_room is set only when all of them were there.
  // Check it first: on a widget without the fields they stay 0, and 0 >= 0 would pass as text that
  // fits.
  int need_w = 0, need_h = 0, room_w = 0, room_h = 0, shown_w = 0, shown_h = 0, box_w = 0, box_h = 0;
};

// A sounding as the host reports it. winx and winy are pixels of the GL area with y counted from
// the bottom, so they must go through Qz3dWindow::root before they serve as pointer coordinates.
struct Sounding {
  double x = 0, y = 0, z = 0;
  int flag = 0, winx = 0, winy = 0;
};

using Report = std::map<std::string, std::string>;

// One dump block: the widget lines, the report and the soundings.
struct Dump {
  std::vector<Node> nodes;
  Report report;
  std::vector<Sounding> soundings;

  // Gives the first match in dump order, which matters for names that occur more than once:
  // "Scrollbar" yields the first scale's bar. An empty text matches whatever the widget shows. The
  // pointer goes into nodes, so it dangles once the Dump is destroyed or assigned a new one.
  const Node *find(const std::string &name, const std::string &text = "") const {
    for (const Node &n : nodes)
      if (n.name == name && (text.empty() || n.text == text)) return &n;
    return nullptr;
  }
  // A missing key gives NaN, which compares false with everything, so a dump_when condition built
  // on it keeps waiting instead of passing by accident. A value that does not start with a number
  // makes std::stod throw.
  double number(const std::string &key) const {
    const auto it = report.find(key);
    return it == report.end() ? std::nan("") : std::stod(it->second);
  }
  // A missing key and an empty value look the same here. Comparing with the expected text fails in
  // both cases.
  std::string value(const std::string &key) const {
    const auto it = report.find(key);
    return it == report.end() ? "" : it->second;
  }
};

// Reads line by line and passes over what it does not know, so a block may have "edit" or "bias"
// lines mixed in. Nodes and soundings keep the order of the output, on which find and the sounding
// indices of the tests depend.
Dump parse_dump(const std::string &block) {
  Dump d;
  std::istringstream lines(block);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("widget ", 0) == 0) {
      Node n;
      char name[256] = {}, cls[256] = {}, parent[256] = {}, range[64] = {}, state[8] = {};
      // The field widths leave one byte of each buffer for the terminator, 255 of 256 for example.
      // A line that does not give all 12 values is left out whole, and a test then sees a missing
      // widget rather than a half filled one.
      if (std::sscanf(line.c_str(),
                      "widget depth=%d name=%255s class=%255s managed=%d window=%lu geometry=%dx%d+%d+%d parent=%255s "
                      "range=%63s state=%7s",
                      &n.depth, name, cls, &n.managed, &n.window, &n.width, &n.height, &n.x, &n.y, parent, range,
                      state) != 12)
        continue;
      n.name = name;
      n.widget_class = cls;
      n.parent = parent;
      n.range = range;
      n.state = state;
      // The text runs to the end of the line, spaces included, so it is cut out by position and
      // not by sscanf.
      const size_t t = line.find(" text=");
      if (t != std::string::npos) n.text = line.substr(t + 6);
      // The fields are accepted only ahead of " text=", since a label's own words could contain "
      // need=". Without a text field t is npos, and r < t still holds for a match.
      const size_t r = line.find(" need=");
      if (r != std::string::npos && r < t)
        n.has_room = std::sscanf(line.c_str() + r, " need=%dx%d room=%dx%d shown=%dx%d/%dx%d", &n.need_w, &n.need_h,
                                 &n.room_w, &n.room_h, &n.shown_w, &n.shown_h, &n.box_w, &n.box_h) == 8;
      d.nodes.push_back(n);
    } else if (line.rfind("report ", 0) == 0) {
      for (const auto &[key, value] : gstest::line_fields(line)) d.report[key] = value;
    } else if (line.rfind("sounding ", 0) == 0) {
      // The printed index is read only to make the line match. A sounding's place in the vector
      // comes from the order of the lines.
      Sounding s;
      int i = 0;
      if (std::sscanf(line.c_str(), "sounding i=%d x=%lf y=%lf z=%lf flag=%d winx=%d winy=%d", &i, &s.x, &s.y, &s.z,
                      &s.flag, &s.winx, &s.winy) == 7)
        d.soundings.push_back(s);
    }
  }
  return d;
}

// Counts the bells of the server's core keyboard.
class BellListener {
 public:
  // XSync waits until the server has handled the request for bell events, and the drain after it
  // throws away what is already queued. heard therefore starts from zero for the test's own input.
  explicit BellListener(Display *dpy) : dpy_(dpy) {
    event_base_ = gstest::listen_for_bells(dpy_);
    ok_ = event_base_ >= 0;
    XSync(dpy_, False);
    drain();
  }
  bool ok() const { return ok_; }
  // Bells heard since the last call, waiting up to wait_ms for at least `expected`.
  int heard(int expected = 0, int wait_ms = 120000) {
    // With expected above 0 this polls every 20 ms and returns as soon as the count is reached, or
    // with fewer once the time is up. A bell that arrives after that is counted by the next call.
    int n = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    do {
      n += drain();
      if (n >= expected && expected > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline && expected > 0);
    // Expecting silence cannot end early on success, so the loop above makes one pass and this
    // gives a late bell another 200 ms to show up.
    if (expected == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      n += drain();
    }
    return n;
  }

 private:
  int drain() { return gstest::drain_bells(dpy_, event_base_); }
  Display *dpy_;
  int event_base_ = 0;
  bool ok_ = false;
};

// The host with a command file; dumps are asked for by command.
class Host {
 public:
  // Starts the host and blocks until it prints "ready" or two minutes pass. A failure is only
  // recorded in ready_, because a constructor cannot use ASSERT; each test has to check ready()
  // before it reads a dump.
  Host(std::vector<std::string> args, const std::vector<std::string> &env) {
    char path[] = "/tmp/qz3d_cmdXXXXXX";
    const int fd = mkstemp(path);
    // mkstemp is wanted for the unique, existing file only. The descriptor is closed because
    // command() opens the file anew by name for each line.
    if (fd >= 0) close(fd);
    commands_ = path;
    args.insert(args.begin(), gstest::bin_path("qz3d_host"));
    for (const char *a : {"--commands", commands_.c_str(), "--exit-after", "600000"}) args.emplace_back(a);
    child_ = std::make_unique<gstest::Child>(args, env);
    ready_ = child_->read_until("ready\n", 120000);
  }
  // The body runs before the members are destroyed, so the command file is removed while the Child
  // object still exists.
  ~Host() { std::remove(commands_.c_str()); }
  bool ready() const { return ready_; }
  const std::string &out() const { return child_->out(); }
  // The temporary stream is closed at the end of the statement, which writes the line out at once.
  // Append mode keeps the earlier commands in the file, so they stay in the order they were given.
  void command(const std::string &c) { std::ofstream(commands_, std::ios::app) << c << "\n"; }
  // The first dump, printed before "ready".
  Dump first() const { return parse_dump(out().substr(0, out().find("ready\n"))); }
  // Asks for a fresh dump and parses only what was printed from here on. The size is taken before
  // the command is written, otherwise a quick host could print part of the block ahead of the
  // mark.
  Dump dump() {
    const size_t from = out().size();
    command("dump");
    // read_until is given the number of markers to wait for, so the third call waits for the third
    // "redumped". The count holds only while dumps are requested through this method; a "dump"
    // sent with command() would put it out of step.
    dumps_++;
    EXPECT_TRUE(child_->read_until("redumped\n", 120000, dumps_)) << out();
    const size_t start = std::min(from, out().size());
    return parse_dump(out().substr(start, out().find("redumped\n", start) - start));
  }
  // Dumps until `ok` holds (input may still be queued; a loaded machine
  // hands it over late), giving up after two minutes.
  Dump dump_when(const std::function<bool(const Dump &)> &ok) {
    // When the time runs out the last dump is returned although the condition failed. That is why
    // callers check the awaited value again afterwards. The deadline is looked at between dumps,
    // so one slow dump can carry the wait past it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    Dump d = dump();
    while (!ok(d) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      d = dump();
    }
    return d;
  }
  // The count is for the whole output since the start, not since the last call. A test that has
  // already seen three closing lines and expects five more has to ask for 8.
  bool wait_for(const std::string &text, int count = 1) { return child_->read_until(text, 120000, count); }
  int count(const std::string &text) const {
    int n = 0;
    for (size_t at = out().find(text); at != std::string::npos; at = out().find(text, at + 1)) n++;
    return n;
  }
  // The lines beginning with prefix printed after offset.
  std::vector<std::string> lines(const std::string &prefix, size_t from = 0) const {
    // The prefix has to stand at the start of the line, and a trailing space in it matters: "bias
    // " finds the slider lines but not "biasapply". from must not exceed the present output size,
    // or substr throws; a size noted earlier is fine as the output grows.
    std::vector<std::string> found;
    std::istringstream in(out().substr(from));
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
  }

 private:
  std::string commands_;
  std::unique_ptr<gstest::Child> child_;
  bool ready_ = false;
  int dumps_ = 0;
};

// One xdotool run of many steps: each process start costs a quarter second.
class Script {
 public:
  Script &move(int x, int y) { return add({"mousemove", std::to_string(x), std::to_string(y)}); }
  Script &click(int button = 1) { return add({"click", std::to_string(button)}); }
  Script &down(int button) { return add({"mousedown", std::to_string(button)}); }
  Script &up(int button) { return add({"mouseup", std::to_string(button)}); }
  Script &key(const std::string &k) { return add({"key", k}); }
  // The toolkit folds motion events that queue up: space them out.
  Script &pause(double seconds = 0.08) { return add({"sleep", std::to_string(seconds)}); }
  Script &drag(int button, const std::vector<std::pair<int, int>> &points) {
    // Needs at least one point, where the button goes down. Each later point comes after a pause,
    // and so does the release: two points give move, down, sleep, move, sleep, up. Without the
    // pauses the moves could merge into one and the steps between be lost.
    move(points[0].first, points[0].second).down(button);
    for (size_t k = 1; k < points.size(); k++) pause().move(points[k].first, points[k].second);
    return pause().up(button);
  }
  const std::vector<std::string> &args() const { return args_; }

 private:
  // Returns the script itself so that calls can be chained. Nothing is sent until Qz3dWindow::run
  // hands the collected words to xdotool.
  Script &add(std::initializer_list<std::string> words) {
    args_.insert(args_.end(), words);
    return *this;
  }
  std::vector<std::string> args_;
};

// Joins the host's dumps to the input: the helpers look up widgets in a Dump, turn their geometry
// into pointer positions and collect the steps in a Script. The X display and the environment for
// child processes come from the base class.
class Qz3dWindow : public gstest::XvfbTest {
 protected:
  // Returns when xdotool has finished, which says that the input was sent, not that the host has
  // acted on it. Follow it with wait_for, dump_when or poll before judging the result.
  void run(const Script &script) {
    std::vector<std::string> args = script.args();
    args.insert(args.begin(), "/usr/bin/xdotool");
    const gstest::ChildResult r = gstest::run_child(args, x_env(), 120000);
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
  static std::string s(int v) { return std::to_string(v); }
  // Activates the k-th entry (0 first, separators not counted) of a
  // cascade's menu by keyboard once the click has posted the menu (keys
  // sent before go elsewhere), and waits until the menu let go of the
  // pointer (a click while it holds it would only close the menu).
  void menu(const Dump &d, const std::string &cascade, int k) {
    // A failing ASSERT leaves only this helper, since gtest's fatal checks simply return from the
    // function they stand in. The test goes on and its own later checks fail too.
    const Node *c = d.find(cascade);
    ASSERT_NE(c, nullptr) << cascade;
    Script post;
    run(post.move(c->x + c->width / 2, c->y + c->height / 2).click());
    ASSERT_TRUE(poll([&] { return gstest::menu_posted(display()); })) << cascade << " posted no menu";
    // The menu opens with its first entry current, so k is the number of steps down: 0 sends
    // Return alone, 1 sends one Down and then Return for the second entry.
    Script keys;
    for (int i = 0; i < k; i++) keys.key("Down");
    run(keys.key("Return"));
    ASSERT_TRUE(poll([&] { return !gstest::pointer_grabbed(display()); })) << cascade << " kept its menu";
  }
  // Polls pred until it holds or two minutes pass.
  static bool poll(const std::function<bool()> &pred) {
    // The condition is tested before the clock, so it is evaluated at least once and a result that
    // is already there costs no sleep.
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Root pixel of a GL pixel (y from the bottom).
  static std::pair<int, int> root(const Dump &d, int gx, int gy) {
    // GL counts rows from the bottom and X from the top, hence height - 1 - gy: in an area 431
    // high, GL row 0 is 430 below the top edge and row 430 is the top edge itself. The dump must
    // contain the glwidget, so the host needs --dump-widgets.
    const Node *gl = d.find("glwidget");
    return {gl->x + gx, gl->y + gl->height - 1 - gy};
  }
  static void click(Script &script, const Dump &d, int gx, int gy) {
    // Only adds the steps to the script; the caller still has to run it. Several clicks can so
    // share one xdotool process.
    const auto [x, y] = root(d, gx, gy);
    script.move(x, y).click();
  }
  static void key(Script &script, const Dump &d, const std::string &k) {
    // The pointer is moved just inside the GL area first, because X hands a key to the window
    // under the pointer when no other window holds the focus.
    const Node *gl = d.find("glwidget");
    script.move(gl->x + 5, gl->y + 5).key(k);
  }
  // Dumps until the draw count holds still: late structure events redraw.
  static Dump settled(Host &host) {
    // Two dumps at least 150 ms apart with the same draw count end the wait; after 20 tries the
    // latest dump is returned as it is. Use this before comparing draw counts, and run the host
    // with --report, as a missing count is NaN and never equals itself.
    Dump d = host.dump();
    for (int tries = 0; tries < 20; tries++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      Dump next = host.dump();
      if (next.number("draws") == d.number("draws")) return next;
      d = next;
    }
    return d;
  }
};

// Builds the line the host prints for an edit, to be compared as text. In the expected output a
// click's edit carries flush 1, while edits within a drag or an unflag all carry flush 0 and are
// followed by a closing line with flush 2. The buffer holds five ints of full length: 38 fixed
// characters and at most 55 digits and signs.
std::string edit_line(int ifile, int iping, int ibeam, int flag, int flush) {
  char text[128];
  std::snprintf(text, sizeof text, "edit ifile=%d iping=%d ibeam=%d flag=%d flush=%d", ifile, iping, ibeam, flag,
                flush);
  return text;
}

TEST_F(Qz3dWindow, LifeCycle) {
  // The steps below build on one another in a single host. The reported init value tells them
  // apart: 2 with the window open, 1 after Dismiss, 0 after end.
  Host host({"--grid", "3", "3", "--dump-widgets", "--report"}, x_env());
  ASSERT_TRUE(host.ready()) << host.out();
  const Dump start = host.first();
  EXPECT_EQ(start.value("values"), "0.0000/0.0000/0.0000/0.0000/1.0000");
  EXPECT_EQ(start.value("init"), "2");
  ASSERT_EQ(start.soundings.size(), 9u);
  // The X window id is kept to tell a window that was shown again from one that was created anew,
  // which would have another id.
  const unsigned long shell = start.find("topLevelShell")->window;

  // A second open redraws in the same window.
  host.command("open");
  Dump d = host.dump_when([](const Dump &x) { return x.number("draws") >= 3; });
  int shells = 0;
  // Counts the shells by name, because find would return the first one and hide a second.
  for (const Node &n : d.nodes) shells += n.name == "topLevelShell";
  EXPECT_EQ(shells, 1);
  EXPECT_EQ(d.find("topLevelShell")->window, shell);

  // Pan mode, the roll slider moved, then Dismiss and open: all kept.
  const Node *roll = d.find("Scrollbar");  // the first scale's bar: roll
  ASSERT_NE(roll, nullptr);
  menu(d, "cascadeButton_mouse", 1);
  // d was dumped before the menu was used, but the window has not moved since, so the bar's place
  // still holds.
  const int ry = roll->y + roll->height / 2;
  Script script;
  run(script.drag(1, {{roll->x + roll->width / 2, ry}, {roll->x + roll->width / 2 + 10, ry}}));
  menu(d, "cascadeButton_dismiss", 0);
  ASSERT_TRUE(host.wait_for("dismiss\n"));
  const Dump hidden = host.dump_when([](const Dump &x) { return x.value("init") == "1"; });
  EXPECT_EQ(hidden.value("init"), "1");
  EXPECT_EQ(hidden.value("mouse_mode"), "1");
  // rfind with position 0 tests for a prefix. "0/..." gives 0 and fails the check, whereas a moved
  // slider, say "12/...", gives npos.
  EXPECT_NE(hidden.value("bias").rfind("0/", 0), 0u) << "the roll slider did not move";
  host.command("open");
  d = host.dump_when([](const Dump &x) { return x.value("init") == "2"; });
  EXPECT_EQ(d.value("mouse_mode"), "1");
  EXPECT_EQ(d.value("bias"), hidden.value("bias"));
  EXPECT_EQ(d.find("topLevelShell")->window, shell);
  EXPECT_EQ(d.find("toggleButton_mouse_panzoom1")->state, "1");

  // End, then open: a new window with everything reset and no notifies.
  host.command("end");
  d = host.dump_when([](const Dump &x) { return x.value("init") == "0"; });
  EXPECT_EQ(d.value("init"), "0");
  host.command("open");
  ASSERT_EQ(host.dump_when([](const Dump &x) { return x.value("init") == "2"; }).value("init"), "2");
  // The draw count of this dump is the baseline for the check after the menu choice, so it must no
  // longer be growing from the window's creation.
  d = settled(host);
  EXPECT_EQ(d.value("mouse_mode"), "0");
  EXPECT_EQ(d.value("values"), "0.0000/0.0000/0.0000/0.0000/1.0000");
  EXPECT_EQ(d.value("notifies"), "0");
  ASSERT_NE(d.find("scale_rollbias"), nullptr);
  EXPECT_EQ(d.find("scale_rollbias")->range, "-100..100");

  // No optimisation notify registered: its items change nothing and draw nothing.
  menu(d, "cascadeButton_action", 14);
  // Entry 14 counts from 0: the bias entry, six voxel filters and seven colours come before it,
  // which makes it the roll optimisation. Settling first gives an unwanted redraw time to appear.
  const Dump after = settled(host);
  EXPECT_EQ(after.number("draws"), d.number("draws"));
  EXPECT_EQ(after.value("bias"), "0/0/0/0/10000");

  // A pick past the end of a smaller record is dropped at the next open.
  Script pick;
  // The pixel comes from the very first dump. It still fits because the new window was reset to
  // the same view, and only the GL area's own place is taken from the later dump.
  click(pick, after, start.soundings[8].winx, start.soundings[8].winy);
  run(pick);
  d = host.dump_when([](const Dump &x) { return x.value("pick") == "8"; });
  EXPECT_EQ(d.value("picked"), "1");
  // Four soundings leave 0 to 3 as valid indices, so the pick of 8 would point past the end. It is
  // the following open that clears it.
  host.command("shrink 4");
  host.command("open");
  d = host.dump_when([](const Dump &x) { return x.value("tot") == "4"; });
  EXPECT_EQ(d.value("picked"), "0");
  EXPECT_EQ(d.value("pick"), "0");
}

TEST_F(Qz3dWindow, TreeLabelsRangesAndResizing) {
  Host host({"--grid", "3", "3", "--dump-widgets", "--report"}, x_env());
  ASSERT_TRUE(host.ready()) << host.out();
  const Dump d = host.first();
  const struct {
    const char *name, *widget_class, *parent, *text, *range, *state;
  } expected[] = {
      {"topLevelShell", "TopLevelShell", "qz3d_host", "", "-", "-"},
      {"mainWindow_qz3dsoundings", "XmMainWindow", "topLevelShell", "", "-", "-"},
      {"qz3dsdg", "XmForm", "mainWindow_qz3dsoundings", "", "-", "-"},
      {"menuBar", "XmRowColumn", "qz3dsdg", "", "-", "-"},
      {"cascadeButton_view", "XmCascadeButton", "menuBar", "View", "-", "-"},
      {"cascadeButton_dismiss", "XmCascadeButton", "menuBar", "Dismiss", "-", "-"},
      {"toggleButton_view_boundingbox", "XmToggleButton", "pulldownMenu_view", "Show Bounding Box", "-", "1"},
      {"toggleButton_view_flagged", "XmToggleButton", "pulldownMenu_view", "Show Flagged Soundings", "-", "1"},
      {"toggleButton_view_noconnect", "XmToggleButton", "pulldownMenu_view", "Show No Profiles", "-", "1"},
      {"toggleButton_view_connectall", "XmToggleButton", "pulldownMenu_view", "Show All Profiles", "-", "0"},
      {"toggleButton_view_scalewithflagged", "XmToggleButton", "pulldownMenu_view", "Scale with Flagged Soundings", "-",
       "1"},
      {"toggleButton_view_colorbytopo", "XmToggleButton", "pulldownMenu_view", "Color by Topography", "-", "0"},
      {"toggleButton_mouse_rotate", "XmToggleButton", "pulldownMenu_mouse", "Rotate Soundings", "-", "1"},
      {"toggleButton_mouse_panzoom", "XmToggleButton", "pulldownMenu_mouse", "Pan and Zoom", "-", "0"},
      {"pushButton_action_applybias", "XmPushButton", "pulldownMenu_action", "Apply Bias Values to Grid", "-", "-"},
      {"pushButton_action_flagsparsevoxels", "XmPushButton", "pulldownMenu_action",
       "Filter by sparse voxels (8 X cell, n<2)", "-", "-"},
      {"pushButton_action_colorsoundingsbluegreen", "XmPushButton", "pulldownMenu_action",
       "Color Unflagged Soundings Bluegreen", "-", "-"},
      {"pushButton_action_optimizebiasvalues_rph", "XmPushButton", "pulldownMenu_action",
       "Optimize Bias Values (roll-pitch-heading)", "-", "-"},
      {"pushButton_action_optimizebiasvalues_s", "XmPushButton", "pulldownMenu_action",
       "Optimize Snell Correction Values", "-", "-"},
      {"pushButton_dismiss", "XmPushButton", "pulldownMenu_dismiss", "Dismiss", "-", "-"},
      {"label_status", "XmLabel", "qz3dsdg", "Azi:0.00 | Elev: 0.00 | Exager:1.00 | Tot:9 Good:9 Flagged:0", "-", "-"},
      {"radioBox_soundingsmode", "XmRowColumn", "qz3dsdg", "", "-", "-"},
      {"toggleButton_mouse_toggle", "XmToggleButton", "radioBox_soundingsmode", "Toggle", "-", "1"},
      {"toggleButton_mouse_info", "XmToggleButton", "radioBox_soundingsmode", "Info", "-", "0"},
      {"scale_rollbias", "XmScale", "qz3dsdg", "0", "-100..100", "-"},
      {"scale_timelag", "XmScale", "qz3dsdg", "0", "-100..100", "-"},
      {"scale_snell", "XmScale", "qz3dsdg", "10000", "9900..10100", "-"},
      {"toggleButton_mouse_rotate1", "XmToggleButton", "qz3dsdg", "Rotate Soundings", "-", "1"},
      {"toggleButton_mouse_panzoom1", "XmToggleButton", "qz3dsdg", "Pan and Zoom", "-", "0"},
      {"pushButton_reset", "XmPushButton", "qz3dsdg", "Reset View", "-", "-"},
      {"label_mousemode", "XmLabel", "qz3dsdg", "Mouse Mode:|L: Edit (Toggle)|M: Rotate Soundings|R: Exageration", "-",
       "-"},
      {"drawingArea", "XmDrawingArea", "qz3dsdg", "", "-", "-"},
      {"glwidget", "GLwMDrawingArea", "drawingArea", "", "-", "-"},
  };
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    // Push buttons are looked up by text as well, since the six voxel filters share one name. The
    // other widgets are found by name alone, so a wrong label is reported as a text mismatch and
    // not as a missing widget. The std::string makes this a comparison of characters rather than
    // of pointers.
    const Node *n = d.find(e.name, e.widget_class == std::string("XmPushButton") ? e.text : "");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->widget_class, e.widget_class);
    EXPECT_EQ(n->parent, e.parent);
    EXPECT_EQ(n->text, e.text);
    EXPECT_EQ(n->range, e.range);
    EXPECT_EQ(n->state, e.state);
  }
  const std::map<std::string, std::string> titles = {{"scale_rollbias", "Roll Bias (degrees)"},
                                                     {"scale_pitchbias", "Pitch Bias (degrees)"},
                                                     {"scale_headingbias", "Heading Bias (degrees)"},
                                                     {"scale_timelag", "Time Lag (seconds)"},
                                                     {"scale_snell", "Snell Correction"}};
  for (const auto &[scale, title] : titles) {
    bool found = false;
    // A scale's title is a child widget called "Title", the same in each scale, so parent and text
    // have to match together.
    for (const Node &n : d.nodes) found = found || (n.parent == scale && n.name == "Title" && n.text == title);
    EXPECT_TRUE(found) << scale;
  }
  int items = 0;
  for (const Node &n : d.nodes) items += n.parent == "pulldownMenu_action" && n.widget_class == "XmPushButton";
  // One bias entry, six voxel filters, seven colours and seven optimisations. The entry numbers
  // that other tests pass to menu() rest on this count.
  EXPECT_EQ(items, 21);

  // The GL area follows the drawing area, less 20 each way; a 15 x 15 area
  // keeps a 1 x 1 GL area.
  const unsigned long shell = d.find("topLevelShell")->window;
  // The frame takes 17 of the width and 149 of the height before the drawing area's 20: 800 x 500
  // leaves 783 x 351 and so a GL area of 763 x 331. At 32 x 164 the drawing area is 15 x 15, and
  // 15 - 20 would be negative, hence the 1 x 1. The last size checks that the area grows again.
  const struct {
    int shell_w, shell_h, gl_w, gl_h;
  } sizes[] = {{800, 500, 763, 331}, {32, 164, 1, 1}, {1040, 600, 1003, 431}};
  for (const auto &c : sizes) {
    SCOPED_TRACE(c.shell_w);
    const gstest::ChildResult sized = gstest::run_child(
        {"/usr/bin/xdotool", "windowsize", std::to_string(shell), s(c.shell_w), s(c.shell_h)}, x_env(), 120000);
    EXPECT_EQ(sized.exit_status, 0) << sized.err;
    const std::string gl = s(c.gl_w) + "x" + s(c.gl_h);
    // A resize reaches the host some time after xdotool returns, so the new GL size is awaited.
    // The widgets are then taken from r, as d still holds the old layout.
    const Dump r = host.dump_when([&](const Dump &x) { return x.value("gl") == gl; });
    EXPECT_EQ(r.value("gl"), gl);
    const Node *area = r.find("drawingArea");
    const Node *glw = r.find("glwidget");
    ASSERT_TRUE(area != nullptr && glw != nullptr);
    EXPECT_EQ(glw->width, std::max(area->width - 20, 1));
    EXPECT_EQ(glw->height, std::max(area->height - 20, 1));
  }
}

TEST_F(Qz3dWindow, ControlsSendTheirNotifies) {
  Host host({"--grid", "3", "3", "--dump-widgets", "--report", "--sparse", "--optimize", "0.019", "0.29", "0", "0",
             "1.00005"},
            x_env());
  ASSERT_TRUE(host.ready()) << host.out();
  Dump d = host.first();

  // The roll slider dragged past its right end: 1.00 degree, range
  // re-centred. Three Action items are chosen in the menu; every item runs
  // its activate callbacks by host command (posting a menu takes long).
  const Node *bar = d.find("Scrollbar");
  ASSERT_NE(bar, nullptr);
  const int y = bar->y + bar->height / 2;
  Script script;
  // Both later points lie beyond the right end, so the value stops at the maximum of 100, which is
  // 1.00 degree. The whole drag is expected to print a single "bias" line.
  run(script.drag(1, {{bar->x + bar->width / 2, y}, {bar->x + bar->width + 20, y}, {bar->x + bar->width + 60, y}}));
  // One row for each item, with the line it must make the host print. The voxel rows give the cell
  // factor and the count, as in the label "(8 X cell, n<2)". The optimise modes add up as bits:
  // roll 1, pitch 2 and heading 4, so roll-pitch is 3 and roll-pitch-heading is 7.
  const struct {
    const char *name;
    int k;      // among the widgets of that name
    int entry;  // in the menu, separators not counted; -1: by command only
    const char *line;
  } items[] = {
      {"pushButton_action_flagsparsevoxels", 0, 1, "flagsparsevoxels 1 10"},
      {"pushButton_action_flagsparsevoxels", 1, -1, "flagsparsevoxels 1 2"},
      {"pushButton_action_flagsparsevoxels", 2, -1, "flagsparsevoxels 4 10"},
      {"pushButton_action_flagsparsevoxels", 3, -1, "flagsparsevoxels 4 2"},
      {"pushButton_action_flagsparsevoxels", 4, -1, "flagsparsevoxels 8 10"},
      {"pushButton_action_flagsparsevoxels", 5, -1, "flagsparsevoxels 8 2"},
      {"pushButton_action_colorsoundingsblack", 0, -1, "colorsoundings 0"},
      {"pushButton_action_colorsoundingsred", 0, -1, "colorsoundings 2"},
      {"pushButton_action_colorsoundingsyellow", 0, -1, "colorsoundings 3"},
      {"pushButton_action_colorsoundingsgreen", 0, -1, "colorsoundings 4"},
      {"pushButton_action_colorsoundingsbluegreen", 0, -1, "colorsoundings 5"},
      {"pushButton_action_colorsoundingsblue", 0, -1, "colorsoundings 6"},
      {"pushButton_action_colorsoundingspurple", 0, 13, "colorsoundings 7"},
      {"pushButton_action_optimizebiasvalues_r", 0, -1, "optimize mode=1"},
      {"pushButton_action_optimizebiasvalues_p", 0, -1, "optimize mode=2"},
      {"pushButton_action_optimizebiasvalues_h", 0, -1, "optimize mode=4"},
      {"pushButton_action_optimizebiasvalues_rp", 0, -1, "optimize mode=3"},
      {"pushButton_action_optimizebiasvalues_rph", 0, -1, "optimize mode=7"},
      {"pushButton_action_optimizebiasvalues_t", 0, -1, "optimize mode=8"},
      {"pushButton_action_optimizebiasvalues_s", 0, 20, "optimize mode=16"},
  };
  // Only the entries 1, 13 and 20 go through the real menu, one from each group. The last of them
  // prints the line awaited next, so the two before it have been handled by then.
  for (const auto &item : items)
    if (item.entry >= 0) menu(d, "cascadeButton_action", item.entry);
  ASSERT_TRUE(host.wait_for("optimize mode=16\n")) << host.out();
  EXPECT_EQ(host.lines("bias "), (std::vector<std::string>{"bias 1.0000 0.0000 0.0000 0.0000 1.0000"}));
  d = host.dump();
  EXPECT_EQ(d.find("scale_rollbias")->range, "-100..100");  // set around the optimised value
  // The sliders hold hundredths, and the Snell value ten-thousandths. 0.019 becomes 1 and not 2,
  // so the rest is dropped, yet 0.29 must arrive as 29: in double precision 0.29 * 100 is slightly
  // below 29, and plain truncation of it would give 28.
  EXPECT_EQ(d.value("bias"), "1/29/0/0/10000");

  // Marks the output so that the lines printed by the three menu choices above are not collected a
  // second time.
  const size_t mark = host.out().size();
  for (const auto &item : items) host.command("activate " + std::string(item.name) + " " + std::to_string(item.k));
  host.command("activate pushButton_action_applybias 0");
  // The bias item is activated last and was not used before, so its line means that the commands
  // ahead of it have been carried out.
  ASSERT_TRUE(host.wait_for("biasapply ")) << host.out();
  std::vector<std::string> expected;
  for (const auto &item : items) expected.emplace_back(item.line);
  // The values go out from the slider integers and not from what the optimisation returned: 1 /
  // 100 is 0.0100 although 0.019 was handed back, and 10000 / 10000 is 1.0000.
  expected.emplace_back("biasapply 0.0100 0.2900 0.0000 0.0000 1.0000");
  std::vector<std::string> got;
  std::istringstream lines(host.out().substr(mark));
  std::string line;
  // Keeps the lines of all the item kinds in one list, so that the comparison also checks their
  // order. The optimisations' own "bias" lines are not wanted, hence the longer prefix
  // "biasapply".
  while (std::getline(lines, line))
    if (line.rfind("flagsparse", 0) == 0 || line.rfind("color", 0) == 0 || line.rfind("optimize", 0) == 0 ||
        line.rfind("biasapply", 0) == 0)
      got.push_back(line);
  EXPECT_EQ(got, expected);

  // The values handed back: 0.019 -> 1, 0.29 -> 29, 1.00005 -> 10000; the
  // sliders are set around them.
  d = host.dump();
  EXPECT_EQ(d.value("bias"), "1/29/0/0/10000");
  EXPECT_EQ(d.find("scale_pitchbias")->text, "29");
  EXPECT_EQ(d.find("scale_snell")->range, "9900..10100");
}

// Bias values handed back next to the ends of int: the sliders' ranges stay
// inside int, also when the pitch slider is then dragged past its lower end.
TEST_F(Qz3dWindow, SlidersNearTheEndsOfInt) {
  Host host(
      {"--grid", "3", "3", "--dump-widgets", "--report", "--optimize", "21474836.46", "-21474836.47", "0", "0", "1"},
      x_env());
  ASSERT_TRUE(host.ready()) << host.out();
  host.command("activate pushButton_action_optimizebiasvalues_rph 0");
  ASSERT_TRUE(host.wait_for("optimize mode=7\n")) << host.out();
  Dump d = host.dump();
  // In hundredths the roll is one below the largest int, 2147483647, and the pitch one above the
  // smallest, -2147483648. A range reaching 100 to either side would overflow, so both are shifted
  // inwards and keep their width of 200.
  EXPECT_EQ(d.value("bias"), "2147483646/-2147483647/0/0/10000");
  EXPECT_EQ(d.find("scale_rollbias")->range, "2147483447..2147483647");
  EXPECT_EQ(d.find("scale_pitchbias")->range, "-2147483648..-2147483448");

  // find would return the roll scale's bar, the first of that name, so the pitch bar is picked by
  // its parent.
  const Node *bar = nullptr;
  for (const Node &n : d.nodes)
    if (n.name == "Scrollbar" && n.parent == "scale_pitchbias") bar = &n;
  ASSERT_NE(bar, nullptr);
  const int y = bar->y + bar->height / 2;
  Script script;
  // Dragging past the left end takes the pitch one step down to the smallest int, which is printed
  // as -21474836.4800. There is no room below it, so the range must stay as it was.
  run(script.drag(1, {{bar->x + bar->width / 2, y}, {bar->x - 20, y}, {bar->x - 60, y}}));
  ASSERT_TRUE(host.wait_for("bias 21474836.4600 -21474836.4800 ")) << host.out();
  d = host.dump();
  EXPECT_EQ(d.value("bias"), "2147483646/-2147483648/0/0/10000");
  EXPECT_EQ(d.find("scale_pitchbias")->range, "-2147483648..-2147483448");
}

// Three pings of eight beams in a format-71 file, the first one damaged:
// its across distances infinite, or its longitude of no number.
bool write_pings_first_damaged(const std::string &path, bool position) {
  void *sonar = nullptr;
  int error = 0, nb = 0, na = 0, ns = 0;
  if (qz_write_init(0, path.c_str(), 71, &sonar, &nb, &na, &ns, &error) != QZ_SUCCESS) return false;
  void *store = nullptr;
  qz_get_store(0, sonar, &store, &error);
  bool ok = true;
  for (int p = 0; p < 3 && ok; p++) {
    std::vector<char> flags(8, 0);
    std::vector<double> bath(8), amp(8, 10.0), across(8), along(8, 0.0), ss(1), ssx(1), ssl(1);
    // Depths run from 100 to 107 and across distances from -40 to 30, so beam 4 lies at 0. The
    // pings are one second and 1e-5 degrees apart.
    for (int b = 0; b < 8; b++) {
      bath[b] = 100.0 + b;
      across[b] = 10.0 * (b - 4);
    }
    const double t = 1.6e9 + p;
    // The position damage goes in through the normal write path, as a longitude of no number in
    // the first ping only.
    const double lon = p == 0 && position ? std::nan("") : -122.0 + p * 1e-5;
    int time_i[7] = {};
    qz_get_date(0, t, time_i);
    ok = qz_insert(0, sonar, store, QZ_DATA_DATA, time_i, t, lon, 36.0 + p * 1e-5, 8.0, 45.0, 8, 8, 0, flags.data(),
                   bath.data(), amp.data(), across.data(), along.data(), ss.data(), ssx.data(), ssl.data(), "",
                   &error) == QZ_SUCCESS &&
         qz_write_ping(0, sonar, store, &error) == QZ_SUCCESS;
  }
  // The close stands first in the condition so that it also runs when a ping failed to be written.
  // Its own failure counts as well.
  if (qz_close(0, &sonar, &error) != QZ_SUCCESS || !ok) return false;
  if (position) return true;
  // The writer keeps a ping's scale finite, so the first ping's distance
  // scale is damaged in the file: every across distance of it reads back
  // as no number or infinite.
  namespace f71 = qz::fmt71;
  // Opening for both reading and writing keeps the contents; with out alone the stream would empty
  // the file.
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  char id[2] = {};
  file.read(id, 2);
  // The first record starts the file, and the digit of its id tells how wide its counts are. The
  // offset of the distance scale depends on that width, so another id gives up rather than
  // overwrite the wrong field.
  if (!file || id[0] != 'V' || (id[1] != '4' && id[1] != '5')) return false;
  const size_t width = id[1] == '4' ? f71::kV4CountWidth : f71::kV5CountWidth;
  file.seekp(static_cast<std::streamoff>(f71::field_offset(f71::HeaderField::distance_scale, width)));
  // Positive infinity as a big-endian IEEE single. Multiplied by it, a stored distance of 0 reads
  // back as NaN and the others as plus or minus infinity.
  const char inf_be[4] = {'\x7f', '\x80', 0, 0};
  file.write(inf_be, 4);
  // Flushing here makes a failed write show in the return value, not get lost when the stream is
  // destroyed.
  return static_cast<bool>(file.flush());
}

// The host's origin and scale come from the pings at a place: a first ping
// at none made every sounding NaN (its position) or the scale NaN, then 1
// (its across distances).
TEST_F(Qz3dWindow, FirstPingAtNoPlaceLeavesTheViewToTheOthers) {
  for (bool position : {false, true}) {
    SCOPED_TRACE(position ? "longitude" : "across distances");
    // Both rounds use the same path. The file is removed once the first dump is in, before the
    // next round writes its own.
    const std::string path = ::testing::TempDir() + "qz3d_noplace.71";
    ASSERT_TRUE(write_pings_first_damaged(path, position));
    Host host({"--file", path, "71", "--report"}, x_env());
    ASSERT_TRUE(host.ready()) << host.out();
    const Dump d = host.first();
    std::remove(path.c_str());
    // The damaged ping is still counted, 3 x 8 in all. Only the 2 x 8 soundings of the other two
    // pings may have finite coordinates, as checked below.
    ASSERT_EQ(d.soundings.size(), 24u);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    int placed = 0;
    for (const Sounding &s : d.soundings) {
      if (!std::isfinite(s.x) || !std::isfinite(s.y) || !std::isfinite(s.z)) continue;
      placed++;
      const double v[3] = {s.x, s.y, s.z};
      for (int k = 0; k < 3; k++) lo[k] = std::min(lo[k], v[k]), hi[k] = std::max(hi[k], v[k]);
    }
    ASSERT_EQ(placed, 16);
    // The longest side of the box around the placed soundings is to be scaled to a length of 2,
    // the span from -1 to 1 of the view. The tolerance is relative, one part in a million.
    const double extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    EXPECT_NEAR(d.number("scale"), 2.0 / extent, 1e-6 * 2.0 / extent);
  }
}

// The winx, winy of every sounding against the projection computed here.
void expect_projection(const Dump &d) {
  // Works out each sounding's pixel from the reported view alone, apart from the host's own
  // projection. The elevation is shifted by 90 degrees: at elevation 0 the angle is -90, its
  // cosine 0 and its sine -1, so y2 becomes z and the depth runs up the view. At 90 the angle is 0
  // and y2 is y1, the view from above.
  const double az = d.number("azimuth") * M_PI / 180.0;
  const double el = (d.number("elevation") - 90.0) * M_PI / 180.0;
  const double zoom = d.number("zoom");
  const double scale = d.number("scale"), zscale = d.number("zscale"), zorigin = d.number("zorigin");
  const double exager = d.number("exager");
  double panx = 0, pany = 0;
  std::sscanf(d.value("pan").c_str(), "%lf/%lf", &panx, &pany);
  int w = 0, h = 0;
  std::sscanf(d.value("gl").c_str(), "%dx%d", &w, &h);
  int worst = 0;
  for (const Sounding &s : d.soundings) {
    // The scaled coordinates are rounded to single precision before they are turned, while the
    // rest is computed in double.
    const double x = static_cast<float>(s.x * scale), y = static_cast<float>(s.y * scale);
    const double z = static_cast<float>((s.z - zorigin) * exager * zscale);
    // Rz(azimuth), then Rx(elevation - 90), then the pan.
    const double x1 = x * std::cos(az) - y * std::sin(az);
    const double y1 = x * std::sin(az) + y * std::cos(az);
    const double y2 = y1 * std::cos(el) - z * std::sin(el);
    const double sx = (x1 + panx) * zoom, sy = (y2 + pany) * zoom;
    // Maps -1..1 onto the pixels and drops the fraction: with a width of 763 the centre, sx = 0,
    // falls on 381. A value next to a whole number can land on either side of it, which is why a
    // difference of 1 is accepted.
    const int winx = static_cast<int>((1.0 + sx) * w / 2.0);
    const int winy = static_cast<int>((1.0 + sy) * h / 2.0);
    worst = std::max({worst, std::abs(winx - s.winx), std::abs(winy - s.winy)});
  }
  EXPECT_LE(worst, 1);
}

TEST_F(Qz3dWindow, RealSamplesCountedProjectedTurnedAndZoomed) {
  // The second sample carries flagged soundings, 13555 + 445 = 14000, and is only counted and
  // projected. The mouse part runs on the first.
  const struct {
    const char *file, *status;
    size_t count;
    bool drag;
  } samples[] = {
      {"all/em710_g.all", "Azi:0.00 | Elev: 0.00 | Exager:1.00 | Tot:4000 Good:4000 Flagged:0", 4000, true},
      {"all/em2045_a_y.all", "Azi:0.00 | Elev: 0.00 | Exager:1.00 | Tot:14000 Good:13555 Flagged:445", 14000, false},
  };
  for (const auto &sample : samples) {
    SCOPED_TRACE(sample.file);
    const std::string path = qz::test::testdata(sample.file);
    ASSERT_TRUE(std::ifstream(path).good()) << path;
    Host host({"--file", path, "58", "--dump-widgets", "--report"}, x_env());
    ASSERT_TRUE(host.ready()) << host.out();
    Dump d = host.first();
    EXPECT_EQ(d.find("label_status")->text, sample.status);
    ASSERT_EQ(d.soundings.size(), sample.count);
    expect_projection(d);
    if (!sample.drag) continue;
    double zlo = 1e9, zhi = -1e9;
    for (const Sounding &q : d.soundings) zlo = std::min(zlo, q.z), zhi = std::max(zhi, q.z);
    EXPECT_NEAR(zlo, 125.85, 0.01);
    EXPECT_NEAR(zhi, 129.26, 0.01);
    // The origin is the middle of the depth range, here about 127.555, so the soundings spread
    // evenly about 0 before exaggeration.
    EXPECT_NEAR(d.number("zorigin"), (zlo + zhi) / 2, 1e-5);

    // Button 2 across the full width turns the azimuth by 180 degrees; in
    // pan mode, button 3 up by the full height multiplies the zoom by e.
    int w = 0, h = 0;
    std::sscanf(d.value("gl").c_str(), "%dx%d", &w, &h);
    // Each drag starts at an edge so that it can cover the full size. Its last point lies one
    // pixel outside the area, but X keeps sending motion to the window in which the button went
    // down until it is released.
    const auto [x0, y0] = root(d, 0, h / 2);
    const auto [x1, y1] = root(d, w / 2, 0);
    Script turn, zoom;
    run(turn.drag(2, {{x0, y0}, {x0 + w / 2, y0}, {x0 + w, y0}}));
    // The menu choice has to come between the two drags, because outside pan mode button 3 changes
    // the exaggeration and not the zoom.
    menu(d, "cascadeButton_mouse", 1);
    run(zoom.drag(3, {{x1, y1}, {x1, y1 - h / 2}, {x1, y1 - h}}));
    // The zoom is the last input sent, so when it has arrived the turn before it has been handled
    // too. From 1 it grows by exp(h / h), that is e.
    d = host.dump_when([](const Dump &x) { return std::fabs(x.number("zoom") - M_E) < 1e-3; });
    EXPECT_NEAR(d.number("azimuth"), 180.0, 0.01);
    EXPECT_NEAR(d.number("elevation"), 0.0, 0.01);
    EXPECT_NEAR(d.number("zoom"), M_E, 1e-3);
    expect_projection(d);
  }
}

// A 3 x 4 grid: beam i across, ping j up the view, some flagged for the screenshot.
TEST_F(Qz3dWindow, ColoursAndEditing) {
  // Sounding k is ping k / 3, beam k % 3, so 7 is ping 2, beam 1. Four of the twelve get a flag,
  // which leaves the 8 good ones the later count starts from.
  Host host({"--grid", "3", "4", "--flag", "3", "5", "--flag", "4", "0x11", "--flag", "5", "0x81", "--flag", "6", "1",
             "--dump-widgets", "--report"},
            x_env());
  ASSERT_TRUE(host.ready()) << host.out();
  Dump d = host.first();
  ASSERT_EQ(d.soundings.size(), 12u);
  const Node *gl = d.find("glwidget");
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(capture_window(gl->window, gl->width, gl->height, rgb));
  // Reads a sounding's pixel from the captured picture, three bytes each with the top row first,
  // so winy has to be turned over. The widening to size_t comes before the multiplications.
  auto pixel = [&](int i) {
    const Sounding &q = d.soundings[i];
    const size_t at = (static_cast<size_t>(gl->height - 1 - q.winy) * gl->width + q.winx) * 3;
    char text[16];
    std::snprintf(text, sizeof text, "%02x%02x%02x", rgb[at], rgb[at + 1], rgb[at + 2]);
    return std::string(text);
  };
  EXPECT_EQ(pixel(3), "ff0000");
  EXPECT_EQ(pixel(4), "0000ff");
  EXPECT_EQ(pixel(5), "00ff00");
  EXPECT_EQ(pixel(6), "ffffff");  // null: not drawn
  EXPECT_EQ(pixel(7), "000000");

  BellListener bells(display());
  ASSERT_TRUE(bells.ok());
  // Looks into d at the time of the call. Editing does not move the view, so the positions stay
  // good when d is replaced by a later dump.
  auto at = [&](int i) { return d.soundings[i]; };
  // The line that ends a group of edits names no sounding: its indices are all 0 and only flush 2
  // marks it.
  const std::string closing = edit_line(0, 0, 0, 1, 2);

  // Toggle 49 pixels from the flagged sounding 3 unflags it, 50 rings the
  // bell; a Toggle click flags the good sounding 0; in Pick mode a click
  // nearer the flagged sounding 4 takes the good sounding 7 beside it; an
  // Erase drag along ping 3 closes each erasing motion with flush 2.
  Script script;
  click(script, d, at(3).winx - 49, at(3).winy);
  click(script, d, at(3).winx - 50, at(3).winy);
  click(script, d, at(0).winx, at(0).winy);
  key(script, d, "w");
  click(script, d, at(4).winx, at(4).winy + (at(7).winy - at(4).winy) / 3);
  key(script, d, "e");
  script.drag(1,
              {root(d, at(9).winx, at(9).winy), root(d, at(10).winx, at(10).winy), root(d, at(11).winx, at(11).winy)});
  run(script);
  // The erase drag comes last in the script and gives one closing line for each of its three
  // points. The third one therefore means that the earlier clicks have been handled as well.
  ASSERT_TRUE(host.wait_for(closing, 3)) << host.out();
  EXPECT_EQ(host.lines("edit "),
            (std::vector<std::string>{edit_line(0, 1, 0, 0, 1), edit_line(0, 0, 0, 5, 1), edit_line(0, 2, 1, 5, 1),
                                      edit_line(0, 3, 0, 5, 0), closing, edit_line(0, 3, 1, 5, 0), closing,
                                      edit_line(0, 3, 2, 5, 0), closing}));
  EXPECT_EQ(bells.heard(1), 1);
  d = host.dump();
  EXPECT_EQ(d.value("good"), "4");  // 8 at start, +1 -1 -1 -3
  EXPECT_EQ(d.value("flagged"), "8");

  // A grab either way flags the same set, unflag all between them; then
  // the mode keys, "G" doing nothing, and after unflag all (which drops the
  // pick) "m": the bell.
  const size_t mark = host.out().size();
  // The corners lie 5 pixels outside soundings 0 and 4, so the box takes beams 0 and 1 of pings 0
  // and 1: soundings 0, 1, 3 and 4.
  auto a = root(d, at(0).winx - 5, at(0).winy - 5);
  auto b = root(d, at(4).winx + 5, at(4).winy + 5);
  Script grabs;
  key(grabs, d, "c");
  key(grabs, d, "t");
  // The middle point gives the grab a motion inside the box. The second drag visits the same
  // points in reverse.
  grabs.drag(1, {a, {(a.first + b.first) / 2, (a.second + b.second) / 2}, b});
  key(grabs, d, "c");
  grabs.drag(1, {b, {(a.first + b.first) / 2, (a.second + b.second) / 2}, a});
  for (const char *k : {"u", "i", "o", "p", "bracketleft", "bracketright", "G", "c", "m"}) key(grabs, d, k);
  run(grabs);
  EXPECT_EQ(bells.heard(1), 1);
  // Three closing lines came from the first script and five are added here, 8 in all.
  ASSERT_TRUE(host.wait_for(closing, 8)) << host.out();
  const std::vector<std::string> lines = host.lines("edit ", mark);
  // unflag all (8 changes), grab (4), unflag all (4), grab (4), unflag all (4), each closed.
  ASSERT_EQ(lines.size(), 29u);
  const std::vector<std::string> first(lines.begin() + 9, lines.begin() + 14);
  const std::vector<std::string> second(lines.begin() + 19, lines.begin() + 24);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, (std::vector<std::string>{edit_line(0, 0, 0, 5, 0), edit_line(0, 0, 1, 5, 0),
                                             edit_line(0, 1, 0, 5, 0), edit_line(0, 1, 1, 5, 0), closing}));
  d = host.dump();
  EXPECT_EQ(d.value("edit_mode"), "5");
  EXPECT_EQ(d.find("toggleButton_mouse_info")->state, "1");
  EXPECT_EQ(d.find("toggleButton_mouse_toggle")->state, "0");
  EXPECT_EQ(d.find("label_mousemode")->text, "Mouse Mode:|L: Edit (Info)|M: Rotate Soundings|R: Exageration");
}

TEST_F(Qz3dWindow, PingEditSkeleton) {
  Host host({"--pingedit"}, x_env());
  ASSERT_TRUE(host.ready()) << host.out();
  EXPECT_NE(host.out().find("pingedit callbacks=45 handlers=31 manage=4 unmanage=1\n"), std::string::npos)
      << host.out().substr(0, 200);
  const Dump d = host.first();
  // The dialog shell and its forms are expected with managed 0: they exist in the tree from the
  // start but are not shown until something opens them.
  const struct {
    const char *name, *widget_class, *parent, *text;
    int managed;
  } expected[] = {
      {"qzpingedit_form", "XmForm", "qz3d_host", "", 1},
      {"qzpingedit_controls", "XmBulletinBoard", "qzpingedit_form", "", 1},
      {"qzpingedit_pushButton_flag_view", "XmPushButton", "qzpingedit_controls", "Flag View", 1},
      {"qzpingedit_toggleButton_view_acrosstrack", "XmToggleButton", "qzpingedit_pulldownMenu_view", "Acrosstrack View",
       1},
      {"qzpingedit_toggleButton_show_heave", "XmToggleButton", "qzpingedit_pulldownMenu_view", "Plot Heave", 1},
      {"qzpingedit_pushButton_unflag_all", "XmPushButton", "qzpingedit_controls", "Unflag Forward", 1},
      {"qzpingedit_pushButton_filters", "XmPushButton", "qzpingedit_pulldownMenu_controls", "Filters...", 1},
      {"qzpingedit_toggleButton_reverse_keys", "XmToggleButton", "qzpingedit_pulldownMenu_controls",
       "Reverse Right/Left Key Macros", 1},
      {"qzpingedit_setting_mode", "XmRowColumn", "qzpingedit_controls", "", 1},
      {"qzpingedit_togglebutton_info", "XmToggleButton", "qzpingedit_setting_mode", "Info", 1},
      {"qzpingedit_canvas", "XmDrawingArea", "qzpingedit_form", "", 1},
      {"qzpingedit_dialogShell_annotation", "XmDialogShell", "qzpingedit_form", "", 0},
      {"qzpingedit_form_annotation", "XmForm", "qzpingedit_dialogShell_annotation", "", 0},
      {"qzpingedit_label_x_interval", "XmLabel", "qzpingedit_form_annotation", "X Axis Tick Interval (m): 1", 1},
      {"qzpingedit_form_filters", "XmForm", "qzpingedit_dialogShell_filters", "", 0},
      {"qzpingedit_toggleButton_filters_cutangle", "XmToggleButton", "qzpingedit_bulletinBoard_scrollfilters",
       "Flag by|Beam|Angle", 1},
      {"qzpingedit_pushButton_filters_dismiss", "XmPushButton", "qzpingedit_form_filters", "Dismiss", 1},
  };
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    const Node *n = d.find(e.name);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->widget_class, e.widget_class);
    EXPECT_EQ(n->parent, e.parent);
    // Compares only the beginning, so a row with an empty text accepts whatever the widget shows.
    EXPECT_EQ(n->text.rfind(e.text, 0), 0u) << n->text;
    EXPECT_EQ(n->managed, e.managed);
  }
  // "Filters..." names a board nobody created; nothing else happens.
  menu(d, "qzpingedit_cascadeButton_controls", 3);
  // The entry chosen is the fourth one, and the host must report the missing widget in its output.
  // The waiting is done on that message because no widget changes.
  EXPECT_TRUE(host.wait_for("Callback Error (BxManageCB):\n\tCannot find widget *qzpingedit_bulletinBoard_filters\n"))
      << host.out().substr(host.out().find("ready"));
}

// Every label of the editor's window (the scales' titles among them) and of
// the ping editor's form shows its text whole in its font, inside its
// parents; the control rows look as their reference picture
// (gridscope/tests/references, written by scripts/window-references.sh).
TEST_F(Qz3dWindow, TextShowsWholeInItsFont) {
  // top is the form from which visibility is worked out. A host started for the ping editor has
  // another tree, so each window names its own.
  const struct {
    const char *what;
    std::vector<std::string> args;
    const char *top;
  } windows[] = {
      {"editor", {"--grid", "3", "3", "--dump-widgets"}, "qz3dsdg"},
      {"ping editor", {"--pingedit"}, "qzpingedit_form"},
  };
  for (const auto &w : windows) {
    SCOPED_TRACE(w.what);
    Host host(w.args, x_env());
    ASSERT_TRUE(host.ready()) << host.out();
    const Dump d = host.first();
    int checked = 0;
    // Managed nodes under managed parents, from the window's top form down.
    std::map<std::string, bool> shown = {{w.top, true}};
    // One pass is enough only because the dump lists a parent before its children. A node whose
    // parent has not been seen counts as hidden. Where names repeat, the latest one listed decides
    // for the children after it.
    for (const Node &n : d.nodes) {
      const auto parent = shown.find(n.parent);
      const bool visible = (n.name == w.top || (parent != shown.end() && parent->second)) && n.managed == 1;
      shown[n.name] = visible;
      if (!visible || !n.has_room) continue;
      SCOPED_TRACE(n.name + " \"" + n.text + "\"");
      checked++;
      EXPECT_GE(n.room_h, n.need_h);
      // A text field scrolls its text sideways, so it may hold more than fits its width. The
      // height must be enough for it too.
      if (n.widget_class != "XmTextField") {
        EXPECT_GE(n.room_w, n.need_w);
      }
      EXPECT_EQ(n.shown_w, n.box_w) << "cut by a parent";
      EXPECT_EQ(n.shown_h, n.box_h) << "cut by a parent";
    }
    // Guards against passing on nothing: if the room fields were gone from the dump, the loop
    // would skip each widget without a failure.
    EXPECT_GE(checked, 5);
    if (std::string(w.top) != "qz3dsdg") continue;
    // The rows above the drawing area: mode buttons, status, scales.
    const Node *form = d.find("qz3dsdg");
    const Node *area = d.find("drawingArea");
    ASSERT_TRUE(form != nullptr && area != nullptr);
    // Both y values are root coordinates, so their difference is the height of the control rows
    // within the form.
    const int rows = area->y - form->y;
    ASSERT_GT(rows, 50);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(capture_window(form->window, form->width, form->height, rgb));
    // The picture is stored row by row from the top, so shortening it keeps just the control rows.
    // The drawing area below them is left out of the comparison.
    rgb.resize(static_cast<size_t>(form->width) * rows * 3);
    EXPECT_EQ(gstest::compare_with_reference(rgb, form->width, rows, "gridscope/tests/references/soundings_editor.png"),
              "");
  }
}

}  // namespace

}  // namespace test_qz3dsoundings_window
