// View windows of the test host: the widget tree by name, resizing with
// xdotool, the about dialog through real clicks, destroy during a drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/extensions/XTest.h>

#include "gs_xharness.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_gridscope_window {

namespace {

using Node = gstest::WidgetLine;

// Dump lines after `from` (an offset into the output), up to "ready" or "redumped".
std::vector<Node> parse(const std::string &out, size_t from = 0) {
  // substr throws std::out_of_range when `from` lies past the end of the output; an offset equal
  // to its size gives an empty list.
  std::vector<Node> nodes;
  std::istringstream lines(out.substr(from));
  std::string line;
  while (std::getline(lines, line)) {
    // The host writes more after a dump, so reading on would add the widgets of a later dump to
    // this one, and a count over the whole list, as of the status labels, would come out too high.
    // Only a line that is exactly the marker ends the list.
    if (line == "ready" || line == "redumped") break;
    Node n;
    // Output that is no widget line, such as a report or a notify message between the widgets, is
    // passed over without an error, so a dump with no widget line at all gives an empty list and
    // shows up only when a later find returns null.
    if (gstest::parse_widget_line(line, n)) nodes.push_back(n);
  }
  return nodes;
}

// The nodes of the first view window's tree (the first top-level shell block).
std::vector<Node> first_view(const std::vector<Node> &all) {
  std::vector<Node> view;
  for (size_t k = 0; k < all.size(); k++) {
    // A shell at depth 0 opens each block, the first one included, hence k > 0. Depths 0 1 2 1 0 1
    // give the first four nodes; an empty list gives an empty view.
    if (k > 0 && all[k].depth == 0) break;
    view.push_back(all[k]);
  }
  return view;
}

// The result points into the vector passed in, so that vector must outlive it and stay unchanged:
// callers keep the tree in a named local, or use the pointer within the same expression. Names
// repeat between views; the first match in dump order wins, which in a full dump is the one of the
// earliest view. Null when the name is absent.
const Node *find(const std::vector<Node> &nodes, const std::string &name) {
  for (const Node &n : nodes)
    if (n.name == name) return &n;
  return nullptr;
}

// Picks the names counted by the tree test. rfind with position 0 looks at the start of the name
// only, so mainWindow_gridscope and glwidget do not count; the separators carry no prefix and are
// listed by name.
bool ours(const std::string &name) {
  return name.rfind("gridscope_", 0) == 0 || name == "separator" || name == "separator1";
}

// The long --exit-after leaves the host running while a case works with it through many slow
// xdotool calls and dumps.
std::vector<std::string> window_args(std::vector<std::string> extra) {
  std::vector<std::string> args = {gstest::bin_path("gs_host"), "--window", "--dump-widgets", "--exit-after", "600000"};
  // A small synthetic grid unless the case gives a sample.
  if (std::find(extra.begin(), extra.end(), "--soundings") == extra.end())
    args.insert(args.end(), {"--synthetic", "plane", "40", "30"});
  // The case's own options come last. One that gives --synthetic or --exit-after again passes it
  // after the default, with both on the command line; only --soundings keeps the default grid out.
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

// The "report instance=0" line of a dump block as key -> value.
std::map<std::string, std::string> report_of(const std::string &block) {
  // Instance 0 is the first view, the same one that first_view cuts out of the widget lines, so a
  // report and a tree taken from one block describe the same window.
  return gstest::fields_after(block, "report instance=0 ");
}

// Fixture with the steps the cases are built from: input goes in through xdotool, XTest or a
// client message, and the outcome is read from dumps of the host or from captured pixels. Input
// and host run apart, so cases poll for the expected state and then check it again. Each host
// needs its own `dumps` counter, starting at 0 and handed by reference to every helper that asks
// for a dump.
class GridscopeWindow : public gstest::XvfbTest {
 protected:
  void xdotool(std::vector<std::string> args) {
    // Runs to its end before the next step, so moves, clicks and keys are issued in the order of
    // the calls. A failing run is recorded but does not stop the case.
    args.insert(args.begin(), "/usr/bin/xdotool");
    const gstest::ChildResult r = gstest::run_child(args, x_env(), 120000);
    EXPECT_EQ(r.exit_status, 0) << r.err;
  }
  void click_centre(const Node &n) {
    // xdotool moves to a position on the screen, so the node's x and y must be screen coordinates
    // of a recent dump: a node from before a move or resize would send the click elsewhere. With x
    // = 10 and width = 80 the pointer goes to 50. The second run clicks button 1 wherever the
    // pointer then is.
    xdotool({"mousemove", std::to_string(n.x + n.width / 2), std::to_string(n.y + n.height / 2)});
    xdotool({"click", "1"});
  }
  // Asks the host for a fresh dump (SIGUSR1) and returns its first view's
  // tree; `dumps` counts the dumps taken so far.
  std::vector<Node> snapshot(gstest::Child &host, int &dumps, std::string *block = nullptr) {
    const std::string text = gstest::redump(host, dumps, 120000);
    // The block keeps everything the dump printed, the report lines and other views included,
    // while the returned tree holds the first view only.
    if (block != nullptr) *block = text;
    return first_view(parse(text));
  }
  // Dumps until ok holds of the first view's tree (the host may dump before
  // it handled the last input) or a minute passes; the last tree.
  std::vector<Node> snapshot_until(gstest::Child &host, int &dumps, const std::function<bool(const std::vector<Node> &)> &ok,
                                   std::string *block = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // `block` is filled by each dump before `ok` is called, so a predicate may ignore its nodes
    // and search the block it captured by reference. At least one dump is taken whatever the
    // deadline.
    std::vector<Node> nodes = snapshot(host, dumps, block);
    while (!ok(nodes) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      nodes = snapshot(host, dumps, block);
    }
    // Running out of time is not reported here: the last tree comes back although `ok` failed on
    // it. Callers therefore repeat the condition with an ASSERT or EXPECT, which also names what
    // was missing.
    return nodes;
  }
  static bool managed(const std::vector<Node> &nodes, const char *name, int state) {
    const Node *n = find(nodes, name);
    // A widget that is not in the tree is neither managed nor unmanaged: waiting for state 0 does
    // not take a missing dialog for a closed one.
    return n != nullptr && n->managed == state;
  }
  // Opens a menu by its cascade button and activates one of its entries.
  // The entry is clicked only once the server shows the menu and holds the
  // pointer for it (an entry has its size before that; a click then would
  // land under the menu), and the call returns once the menu let go.
  void menu(gstest::Child &host, int &dumps, const char *cascade, const char *entry) {
    // The positions come from a dump taken now, as the window may have changed since the case's
    // last one. The ASSERT macros return from this function only, which is why it has no result.
    const std::vector<Node> before = snapshot(host, dumps);
    const Node *c = find(before, cascade);
    ASSERT_NE(c, nullptr) << cascade;
    click_centre(*c);
    const std::vector<Node> open = snapshot_until(host, dumps, [&](const std::vector<Node> &nodes) {
      const Node *e = find(nodes, entry);
      // Both conditions are polled together, one from the dump of the host and one from the X
      // server.
      return e != nullptr && e->width > 0 && gstest::menu_posted(display());
    });
    const Node *e = find(open, entry);
    ASSERT_NE(e, nullptr) << entry;
    ASSERT_GT(e->width, 0) << entry << " not shown";
    // The wait above ends on its deadline too, so size and grab are checked once more before the
    // click.
    ASSERT_TRUE(gstest::menu_posted(display())) << cascade << " posted no menu";
    click_centre(*e);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // While the menu still holds the pointer, the next click of the case would go to the menu and
    // not to the widget under it. The X server is asked directly, without a dump, so a short pause
    // between tries is enough.
    while (gstest::pointer_grabbed(display()) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(gstest::pointer_grabbed(display())) << cascade << " kept its menu";
  }
  // Captures the area until pred holds of the picture (a redraw may still
  // be on its way) or a minute passes; false when no capture worked.
  bool capture_until(const Node &area, std::vector<unsigned char> &rgb,
                     const std::function<bool(const std::vector<unsigned char> &)> &pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool captured = capture_window(area.window, area.width, area.height, rgb);
    // The predicate runs only after a capture that worked, so it may index the pixels without
    // checking their number. A failed capture is simply tried again.
    while (!(captured && pred(rgb)) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      captured = capture_window(area.window, area.width, area.height, rgb);
    }
    // True says only that the last capture worked, not that the predicate held, so callers check
    // the pixels again afterwards.
    return captured;
  }
  // Replaces the text of a text field of the host through the keyboard;
  // the field reads back what was typed.
  void type_into(const Node &field, const std::string &text) {
    // The field is named twice, by its window and by the screen position of its centre, so it must
    // come from a dump taken while its dialog is shown.
    ASSERT_TRUE(gstest::replace_field_text(display(), field.window, field.x + field.width / 2,
                                           field.y + field.height / 2, text, x_env()))
        << field.name << ": " << text;
  }
  // The report of a fresh dump.
  std::map<std::string, std::string> report(gstest::Child &host, int &dumps, std::vector<Node> *tree = nullptr) {
    std::string block;
    // Tree and report come from one dump and so describe the same moment; two separate dumps could
    // straddle a change.
    std::vector<Node> nodes = snapshot(host, dumps, &block);
    if (tree != nullptr) *tree = nodes;
    return report_of(block);
  }
  // Reports until `ok` holds (a dump may come before the last input is
  // handled) or two minutes pass; the last report.
  using Report = std::map<std::string, std::string>;
  Report report_when(gstest::Child &host, int &dumps, const std::function<bool(const Report &)> &ok,
                     std::vector<Node> *tree = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Each round replaces both the report and the tree, so `tree` ends up belonging to the report
    // returned. Predicates should test a key with count() before at(), which throws on a missing
    // key. After the deadline the last report comes back even if `ok` failed.
    Report values = report(host, dumps, tree);
    while (!ok(values) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      values = report(host, dumps, tree);
    }
    return values;
  }
  // Plays the window manager's part in closing a window: under the ICCCM protocol it sends
  // WM_PROTOCOLS with the WM_DELETE_WINDOW atom as first value, and leaves it to the client
  // whether the window goes. No window manager has to run for this.
  void close_by_window_manager(unsigned long window) {
    Display *dpy = display();
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    // Format 32 makes the X server treat the data as long values, which the two assignments to
    // data.l rely on.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, whatever
    // events it selected.
    XSendEvent(dpy, window, False, NoEventMask, &ev);
    // XSendEvent only queues the request in this connection. Without the flush it could reach the
    // server after the clicks that follow, which xdotool sends over a connection of its own.
    XFlush(dpy);
  }
};

TEST_F(GridscopeWindow, TreeOfAnOpenedViewByName) {
  gstest::Child host(window_args({"--views", "2"}), x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  const std::vector<Node> all = parse(host.out());
  const std::vector<Node> view = first_view(all);
  // A set, because the separator names may occur in several menus and dialogs and are to count
  // once each.
  std::set<std::string> names;
  for (const Node &n : view)
    if (ours(n.name)) names.insert(n.name);
  // The number covers the first view only. Adding, removing or renaming a widget that ours()
  // accepts changes it, so it has to be updated together with the widget tree.
  EXPECT_EQ(names.size(), 222u);
  // A sample of menus, dialogs and the drawing area. The managed column is a widget's own state,
  // not whether it can be seen: the about dialog's version label has 1 although its board starts
  // with 0.
  const struct {
    const char *name, *widget_class, *parent;
    int managed;
  } expected[] = {
      {"gridscope_surfaceviewer", "XmBulletinBoard", "mainWindow_gridscope", 1},
      {"gridscope_pushButton_clearpicks", "XmPushButton", "gridscope_surfaceviewer", 1},
      {"gridscope_radioBox_mouse", "XmRowColumn", "gridscope_surfaceviewer", 0},  // a 300-pixel area
      {"gridscope_toggleButton_mode_rnavfile", "XmToggleButton", "gridscope_radioBox_mouse", 1},
      {"gridscope_label_status", "XmLabel", "gridscope_surfaceviewer", 1},
      {"gridscope_menuBar_gridscope", "XmRowColumn", "gridscope_surfaceviewer", 1},
      {"gridscope_cascadeButton_view", "XmCascadeButton", "gridscope_menuBar_gridscope", 1},
      // the menu shell manages its pane itself
      {"gridscope_pulldownMenu_view", "XmRowColumn", "popup_gridscope_pulldownMenu_view", 1},
      {"gridscope_toggleButton_colortable_sealevel2", "XmToggleButton", "gridscope_pulldownMenu_view", 1},
      {"separator1", "XmSeparator", "gridscope_pulldownMenu_view", 1},
      {"gridscope_pushButton_navlist", "XmPushButton", "gridscope_pulldownMenu_controls", 1},
      {"gridscope_toggleButton_mode_navfile", "XmToggleButton", "gridscope_pulldownMenu_mouse", 1},
      {"gridscope_pushButton_help_about", "XmPushButton", "gridscope_pulldownMenu_action", 1},
      {"gridscope_pushButton_dismiss", "XmPushButton", "gridscope_pulldownMenu_dismiss", 1},
      {"gridscope_drawingArea_gridscope", "XmDrawingArea", "gridscope_surfaceviewer", 1},
      {"glwidget", "GLwMDrawingArea", "gridscope_drawingArea_gridscope", 1},
      {"gridscope_dialogShell_colorbounds", "XmDialogShell", "gridscope_surfaceviewer", 0},
      {"gridscope_bulletinBoard_colorbounds", "XmBulletinBoard", "gridscope_dialogShell_colorbounds", 0},
      {"gridscope_toggleButton_overlay_htoc", "XmToggleButton", "gridscope_radioBox_overlaymode", 1},
      {"gridscope_textField_contours", "XmTextField", "gridscope_bulletinBoard_colorbounds", 1},
      {"gridscope_scale_lowresolution", "XmScale", "gridscope_bulletinBoard_resolution", 1},
      {"separator", "XmSeparator", "gridscope_bulletinBoard_resolution", 1},
      {"gridscope_bulletinBoard_message", "XmBulletinBoard", "gridscope_dialogShell_message", 0},
      {"gridscope_label_about_version", "XmLabel", "gridscope_bulletinBoard_about", 1},
      {"gridscope_pushButton_shadeparms_dismiss2", "XmPushButton", "gridscope_bulletinBoard_shadeparms", 1},
      {"gridscope_textField_view_3doffsety", "XmTextField", "gridscope_bulletinBoard_3dparms", 1},
      {"gridscope_pushButton_view_2d_dismiss", "XmPushButton", "gridscope_bulletinBoard_2dparms", 1},
      {"gridscope_toggleButton_spheroid", "XmToggleButton", "gridscope_radioBox_projection", 1},
      {"gridscope_form_profile", "XmForm", "gridscope_dialogShell_profile", 0},
      {"gridscope_scrolledWindow_profile", "XmScrolledWindow", "gridscope_form_profile", 1},
      {"gridscope_profile_pushButton_dismiss", "XmPushButton", "gridscope_form_profile", 1},
  };
  for (const auto &e : expected) {
    SCOPED_TRACE(e.name);
    const Node *n = find(view, e.name);
    // Fatal, since the checks below read through the pointer.
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->widget_class, e.widget_class);
    EXPECT_EQ(n->parent, e.parent);
    EXPECT_EQ(n->managed, e.managed);
  }
  // The drawing area that holds the GL widget has the view's size.
  const Node *area = find(view, "glwidget");
  ASSERT_NE(area, nullptr);
  // This case gives no --size, so 400 x 300 is the size the host opens a view with.
  EXPECT_EQ(area->width, 400);
  EXPECT_EQ(area->height, 300);
  // A second view: its own tree with the same names.
  int status_labels = 0;
  // Counted over the whole dump: the cut-out first view would hold one status label however many
  // views were open.
  for (const Node &n : all) status_labels += n.name == "gridscope_label_status" ? 1 : 0;
  EXPECT_EQ(status_labels, 2);
  // The list windows: hidden shells titled by kind.
  EXPECT_NE(find(all, "gridscope_list_sitelist"), nullptr);
  EXPECT_NE(find(all, "gridscope_list_navlist"), nullptr);
}

// The two heights lie on either side of the limit. The drawing area is 30 pixels lower than the
// shell, so 730 gives 700 and the radio box stays hidden, while 731 gives 701 and it appears.
TEST_F(GridscopeWindow, MouseRadioBoxFollowsTheDrawingHeight) {
  const struct {
    int shell_height;
    int radio_managed;
  } cases[] = {{730, 0}, {731, 1}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.shell_height);
    // A new host for each height, so that both cases start from the same 500-pixel area with the
    // box hidden and the second does not inherit the first one's size.
    gstest::Child host(window_args({"--size", "560x500"}), x_env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
    const std::vector<Node> before = first_view(parse(host.out()));
    const Node *radio = find(before, "gridscope_radioBox_mouse");
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->managed, 0);  // a 560 x 500 area
    // Finding the radio box above proved the tree not empty, so front() is valid; it is the view's
    // top-level shell. Window 0 would mean there is nothing to resize.
    ASSERT_NE(before.front().window, 0u);
    xdotool({"windowsize", std::to_string(before.front().window), "760", std::to_string(c.shell_height)});
    // Dumped once the drawing area has taken the new height.
    int dumps = 0;
    const std::vector<Node> after = snapshot_until(host, dumps, [&](const std::vector<Node> &nodes) {
      const Node *gl = find(nodes, "glwidget");
      // Waits for the height of the GL widget and not for the radio box, so a box in the wrong
      // state fails the check below at once and does not use up the deadline.
      return gl != nullptr && gl->height == c.shell_height - 30;
    });
    const Node *area = find(after, "glwidget");
    ASSERT_NE(area, nullptr);
    // The shell was made 760 wide; 200 pixels of that lie outside the drawing area, as the 30 do
    // in height.
    EXPECT_EQ(area->width, 560);
    EXPECT_EQ(area->height, c.shell_height - 30);
    EXPECT_EQ(find(after, "gridscope_radioBox_mouse")->managed, c.radio_managed);
  }
}

TEST_F(GridscopeWindow, AboutGridscopeOpensTheAboutDialog) {
  gstest::Child host(window_args({}), x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  const std::vector<Node> at_start = first_view(parse(host.out()));
  ASSERT_NE(find(at_start, "gridscope_bulletinBoard_about"), nullptr);
  // The starting state has to be closed, or the wait for managed 1 further down would succeed
  // without the menu having done anything.
  EXPECT_EQ(find(at_start, "gridscope_bulletinBoard_about")->managed, 0);
  int dumps = 0;
  menu(host, dumps, "gridscope_cascadeButton_action", "gridscope_pushButton_help_about");
  // A loaded machine may take a while to map the dialog: dump until it is.
  const std::vector<Node> dialog = snapshot_until(
      host, dumps, [](const std::vector<Node> &nodes) { return managed(nodes, "gridscope_bulletinBoard_about", 1); });
  const Node *board = find(dialog, "gridscope_bulletinBoard_about");
  ASSERT_NE(board, nullptr);
  EXPECT_EQ(board->managed, 1);
  const Node *version = find(dialog, "gridscope_label_about_version");
  ASSERT_NE(version, nullptr);
  // Only the start of the label is compared, up to and including the bar after the release; what
  // follows may differ.
  EXPECT_EQ(version->text.rfind("QZ-Suite Release 1.0.0beta01|", 0), 0u) << version->text;
}

TEST_F(GridscopeWindow, DestroyDuringAFullDrawingOfAMillionNodes) {
  // Builds its own command line without window_args, as this case needs neither a widget dump nor
  // the small default grid. The scenario runs inside the host, without input from here.
  gstest::Child host({gstest::bin_path("gs_host"), "--window", "--synthetic", "plane", "1000", "1000", "--scenario",
                      "destroy", "--exit-after", "120000"},
                     x_env());
  ASSERT_TRUE(host.read_until("scenario", 120000)) << host.out();
  // The host is left to end by itself. The full output is needed, since the scenario line and the
  // dismiss notify are searched in it and a second notify could still come late.
  const gstest::ChildResult result = host.wait(120000);
  // One exact line with its line break: the inner drawing ran, and it neither swapped nor
  // finished.
  EXPECT_NE(result.out.find("scenario inner=1 swaps=0 done=0 lastdrawrez=0\n"), std::string::npos) << result.out;
  // The dismiss notify runs once, and the host goes on to its normal end.
  size_t dismissed = 0;
  for (size_t at = result.out.find("dismissed instance=0"); at != std::string::npos;
       at = result.out.find("dismissed instance=0", at + 1))
    dismissed++;
  EXPECT_EQ(dismissed, 1u);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // The exit status alone would not do: the undefined-behaviour sanitizer by default prints its
  // "runtime error" line and lets the program go on to a normal end.
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("runtime error"), std::string::npos) << result.err;
}

// The view of docs/gridscope_em2045_3d.png: the sample's soundings in 3-D,
// Haxby colours with illumination.
TEST_F(GridscopeWindow, SoundingsOfTheSampleIn3DWithIllumination) {
  // Giving --soundings keeps the synthetic plane out. The size has to agree with the 560 x 500
  // captured below.
  gstest::Child host(window_args({"--soundings", qz::test::testdata("all/em2045_a_y.all"), "58", "--display", "3d",
                                  "--shade", "1", "--size", "560x500", "--exageration", "4", "--view-elevation", "70"}),
                     x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  const std::vector<Node> view = first_view(parse(host.out()));
  const Node *area = find(view, "glwidget");
  ASSERT_NE(area, nullptr);
  std::vector<unsigned char> rgb;
  ASSERT_TRUE(capture_window(area->window, 560, 500, rgb));
  std::set<int> colours;
  size_t drawn = 0;
  // Three bytes a pixel, red, green, blue; k + 2 keeps the last read inside the buffer and an
  // empty buffer gives no round.
  for (size_t k = 0; k + 2 < rgb.size(); k += 3) {
    // One number for each colour, so that a set can count them: 255, 128, 0 becomes 0xff8000.
    const int c = rgb[k] << 16 | rgb[k + 1] << 8 | rgb[k + 2];
    colours.insert(c);
    // White is taken as the background, so a pixel of any other colour counts as drawn.
    drawn += c != 0xffffff ? 1 : 0;
  }
  // A capture of 560 x 500 has 280000 pixels, so more than 70000 of them must differ from white.
  EXPECT_GT(drawn, rgb.size() / 3 / 4) << "more than a quarter of the area is drawn";
  // A picture in a few flat colours would pass the area check above; smooth shading over the
  // colour table gives many more shades than that.
  EXPECT_GT(colours.size(), 200u);
}

// Each parameter dialog through the Controls menu: it shows the view's
// value, Apply stores a typed value and leaves it open, the window manager's
// close leaves it open, Dismiss closes it.
TEST_F(GridscopeWindow, ParameterDialogsThroughTheControlsMenu) {
  // The order matters, as `shown` is what the dialog holds when its turn comes. Default bounds:
  // the plane spans 1950, 1 % of it is 19.5, so -1075 and 875 become -1094.5 and 894.5. The last
  // column has a space on both sides, so that " zoom2d=2 " does not match a longer value such as
  // 20.
  const struct {
    const char *entry, *board, *shell, *field, *shown, *typed, *apply, *dismiss, *stored;
  } cases[] = {
      {"gridscope_pushButton_3dview", "gridscope_bulletinBoard_3dparms", "gridscope_dialogShell_3dparms",
       "gridscope_textField_exageration", "1", "3", "gridscope_pushButton_view_3d_apply",
       "gridscope_pushButton_view_3d_dismiss", " exageration=3 "},
      {"gridscope_pushButton_2dview", "gridscope_bulletinBoard_2dparms", "gridscope_dialogShell_2dparms",
       "gridscope_textField_view_2dzoom", "1", "2", "gridscope_pushButton_view_2d_apply",
       "gridscope_pushButton_view_2d_dismiss", " zoom2d=2 "},
      // 40 x 30 plane from -1075 to 875: default bounds widened by 1 %, interval 100
      {"gridscope_pushButton_colorbounds", "gridscope_bulletinBoard_colorbounds", "gridscope_dialogShell_colorbounds",
       "gridscope_textField_contours", "100", "250", "gridscope_pushButton_colorbounds_apply",
       "gridscope_pushButton_colorbounds_dismiss", " contour_interval=250 "},
      {"gridscope_pushButton_colorbounds", "gridscope_bulletinBoard_colorbounds", "gridscope_dialogShell_colorbounds",
       "gridscope_textField_datamin", "-1094.5", "-2000", "gridscope_pushButton_colorbounds_apply",
       "gridscope_pushButton_colorbounds_dismiss", " bounds=-2000.000/894.500 "},
      {"gridscope_pushButton_shadeparms", "gridscope_bulletinBoard_shadeparms", "gridscope_dialogShell_shadeparms",
       "gridscope_textField_illum_azi", "90", "45", "gridscope_pushButton_shadeparms_apply",
       "gridscope_pushButton_shadeparms_dismiss2", " illum=2/45/5 "},
  };
  // One view takes the dialogs in turn: each case changes a different value.
  gstest::Child host(window_args({"--report"}), x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  int dumps = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.entry) + " " + c.field);
    menu(host, dumps, "gridscope_cascadeButton_controls", c.entry);
    std::vector<Node> shown =
        snapshot_until(host, dumps, [&](const std::vector<Node> &nodes) { return managed(nodes, c.board, 1); });
    ASSERT_NE(find(shown, c.board), nullptr);
    ASSERT_EQ(find(shown, c.board)->managed, 1);
    const Node *field = find(shown, c.field);
    ASSERT_NE(field, nullptr);
    // Compared as text, so the way the dialog writes the number counts too: "1.0" would fail where
    // "1" is expected.
    EXPECT_EQ(field->text, c.shown);
    type_into(*field, c.typed);
    click_centre(*find(shown, c.apply));
    // Declared before the wait, because the predicate below reads it and ignores the nodes: every
    // dump refills it before the predicate is called.
    std::string block;
    std::vector<Node> applied = snapshot_until(
        host, dumps, [&](const std::vector<Node> &) { return block.find(c.stored) != std::string::npos; }, &block);
    ASSERT_NE(find(applied, c.board), nullptr) << block;
    EXPECT_EQ(find(applied, c.board)->managed, 1) << "Apply leaves the dialog open";
    // On failure only the text from the last report on is printed, or the whole block if there is
    // none.
    EXPECT_NE(block.find(c.stored), std::string::npos)
        << block.substr(block.rfind("report") == std::string::npos ? 0 : block.rfind("report"));
    // The message goes to the dialog's shell, the window a window manager would close, not to the
    // board inside it.
    close_by_window_manager(find(applied, c.shell)->window);
    EXPECT_EQ(find(snapshot(host, dumps), c.board)->managed, 1) << "the window manager's close leaves it open";
    // The tree from before the close message still serves, since the dialog has stayed open in its
    // place.
    click_centre(*find(applied, c.dismiss));
    const std::vector<Node> closed =
        snapshot_until(host, dumps, [&](const std::vector<Node> &nodes) { return managed(nodes, c.board, 0); });
    EXPECT_EQ(find(closed, c.board)->managed, 0);
  }
}

// A typed number the drawing cannot take is refused: the setting stays and
// the field shows it again; the host draws on without a sanitizer report.
TEST_F(GridscopeWindow, TypedValuesTheDrawingCannotTakeAreRefused) {
  // 0 and -2 are no usable zooms, 1e39 and -1e39 lie beyond the largest float of about 3.4e38, and
  // inf reads as a number but is not finite. 1e-38 is positive and still fits a float, so it is
  // kept. The view keeps that zoom from then on, so the zoom cases that expect 1 have to come
  // before it.
  const struct {
    const char *entry, *board, *field, *typed, *apply, *dismiss, *shown, *stored;
  } cases[] = {
      {"gridscope_pushButton_2dview", "gridscope_bulletinBoard_2dparms", "gridscope_textField_view_2dzoom", "0",
       "gridscope_pushButton_view_2d_apply", "gridscope_pushButton_view_2d_dismiss", "1", " zoom2d=1 "},
      {"gridscope_pushButton_2dview", "gridscope_bulletinBoard_2dparms", "gridscope_textField_view_2dzoom", "-2",
       "gridscope_pushButton_view_2d_apply", "gridscope_pushButton_view_2d_dismiss", "1", " zoom2d=1 "},
      {"gridscope_pushButton_2dview", "gridscope_bulletinBoard_2dparms", "gridscope_textField_view_2dzoom", "1e39",
       "gridscope_pushButton_view_2d_apply", "gridscope_pushButton_view_2d_dismiss", "1", " zoom2d=1 "},
      // Taken: a zoom out as far as a float goes.
      {"gridscope_pushButton_2dview", "gridscope_bulletinBoard_2dparms", "gridscope_textField_view_2dzoom", "1e-38",
       "gridscope_pushButton_view_2d_apply", "gridscope_pushButton_view_2d_dismiss", "1e-38", " zoom2d=1e-38 "},
      {"gridscope_pushButton_3dview", "gridscope_bulletinBoard_3dparms", "gridscope_textField_exageration", "inf",
       "gridscope_pushButton_view_3d_apply", "gridscope_pushButton_view_3d_dismiss", "1", " exageration=1 "},
      {"gridscope_pushButton_colorbounds", "gridscope_bulletinBoard_colorbounds", "gridscope_textField_datamin",
       "-1e39", "gridscope_pushButton_colorbounds_apply", "gridscope_pushButton_colorbounds_dismiss", "-1094.5",
       " bounds=-1094.500/894.500 "},
  };
  gstest::Child host(window_args({"--report"}), x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  int dumps = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.typed);
    menu(host, dumps, "gridscope_cascadeButton_controls", c.entry);
    const std::vector<Node> shown =
        snapshot_until(host, dumps, [&](const std::vector<Node> &nodes) { return managed(nodes, c.board, 1); });
    ASSERT_NE(find(shown, c.field), nullptr);
    type_into(*find(shown, c.field), c.typed);
    click_centre(*find(shown, c.apply));
    std::string block;
    const std::vector<Node> applied = snapshot_until(
        host, dumps,
        [&](const std::vector<Node> &nodes) {
          const Node *f = find(nodes, c.field);
          // Neither half is enough alone. A refused value leaves the stored setting as it was, so
          // only the field changing back, from "0" to "1", shows that Apply was handled. An
          // accepted 1e-38 stands in the field as soon as it is typed, so only the stored value
          // shows it.
          return f != nullptr && f->text == c.shown && block.find(c.stored) != std::string::npos;
        },
        &block);
    ASSERT_NE(find(applied, c.field), nullptr) << block;
    EXPECT_EQ(find(applied, c.field)->text, c.shown);
    EXPECT_NE(block.find(c.stored), std::string::npos)
        << block.substr(block.rfind("report") == std::string::npos ? 0 : block.rfind("report"));
    click_centre(*find(applied, c.dismiss));
    // Must finish before the next case: several in a row use the same board, and the wait for it
    // to open would be met at once by the dialog that is still closing.
    snapshot_until(host, dumps, [&](const std::vector<Node> &nodes) { return managed(nodes, c.board, 0); });
  }
  // The host is still running here, so this covers the error output up to now, after all values
  // were tried.
  EXPECT_EQ(host.err().find("runtime error"), std::string::npos) << host.err();
  EXPECT_EQ(host.err().find("Sanitizer"), std::string::npos) << host.err();
}

TEST_F(GridscopeWindow, ApplyingTheColoursUnchangedRecoloursNothing) {
  gstest::Child host(window_args({"--report"}), x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  int dumps = 0;
  menu(host, dumps, "gridscope_cascadeButton_controls", "gridscope_pushButton_colorbounds");
  const std::vector<Node> shown = snapshot_until(
      host, dumps, [](const std::vector<Node> &nodes) { return managed(nodes, "gridscope_bulletinBoard_colorbounds", 1); });
  std::string before;
  // Taken with the dialog already open, right before Apply, so that drawing caused by the menu is
  // in the count already.
  snapshot(host, dumps, &before);
  const size_t clears_at = before.find(" clears=");
  ASSERT_NE(clears_at, std::string::npos);
  // " clears=" is 8 characters long, so the number starts there, and strtol stops at the space
  // behind it: " clears=12 " gives 12.
  const long clears = std::strtol(before.c_str() + clears_at + 8, nullptr, 10);
  click_centre(*find(shown, "gridscope_pushButton_colorbounds_apply"));
  // The notify must come with the count read before, so Apply ran without another clear. The line
  // break at the end keeps 12 from matching 123.
  ASSERT_TRUE(host.read_until("colorchange instance=0 clears=" + std::to_string(clears) + "\n", 120000))
      << host.out().substr(host.out().size() > 2000 ? host.out().size() - 2000 : 0);
  // Only the slope bounds, while the primary grid is shown: still no recolouring.
  const Node *slope = find(shown, "gridscope_textField_slopemax");
  // The field's position from the first tree still holds, because Apply left the dialog open.
  type_into(*slope, "0.9");
  click_centre(*find(shown, "gridscope_pushButton_colorbounds_apply"));
  // The same text as after the first Apply is awaited, since the count must not have moved in
  // between.
  ASSERT_TRUE(host.read_until("colorchange instance=0 clears=" + std::to_string(clears) + "\n", 20000, 2));
  std::string after;
  snapshot(host, dumps, &after);
  // Shows that the second Apply did store the new bound, so the unchanged count does not come from
  // a click that had no effect.
  EXPECT_NE(after.find(" slope_bounds=0/0.9 "), std::string::npos)
      << after.substr(after.rfind("report") == std::string::npos ? 0 : after.rfind("report"));
}

TEST_F(GridscopeWindow, GrayscaleColortableFromTheViewMenu) {
  // Fixed bounds a little wider than the plane's -1075 to 875, so every depth of it falls inside
  // the colour table.
  gstest::Child host(window_args({"--bounds", "-1100", "900"}), x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  int dumps = 0;
  menu(host, dumps, "gridscope_cascadeButton_view", "gridscope_toggleButton_colortable_gray");
  const std::vector<Node> view = snapshot(host, dumps);
  const Node *area = find(view, "glwidget");
  ASSERT_NE(area, nullptr);
  std::vector<unsigned char> rgb;
  // Byte offset of the middle pixel in rows of three-byte pixels: for 400 x 300 it is (150 * 400 +
  // 200) * 3 = 180600.
  const size_t centre = (static_cast<size_t>(area->height / 2) * area->width + area->width / 2) * 3;
  // Grey means that the three channels agree; 3 steps of difference are allowed. Until the redraw
  // arrives the old colours fail this and the capture is repeated.
  ASSERT_TRUE(capture_until(*area, rgb, [&](const std::vector<unsigned char> &p) {
    return std::abs(p[centre] - p[centre + 1]) <= 3 && std::abs(p[centre + 1] - p[centre + 2]) <= 3;
  }));
  // Checked again, because capture_until also returns true when its time ran out on a coloured
  // picture.
  EXPECT_NEAR(rgb[centre], rgb[centre + 1], 3);
  EXPECT_NEAR(rgb[centre + 1], rgb[centre + 2], 3);
  EXPECT_GT(rgb[centre], 40);  // a grey of the plane, not an overlay line
  EXPECT_LT(rgb[centre], 230);
}

// The slope of a plane is the same everywhere, so points well apart must show one colour, whereas
// its depths would give different ones.
TEST_F(GridscopeWindow, SlopeOfATiltedPlaneIsOneColour) {
  gstest::Child host(window_args({"--bounds", "-1100", "900"}), x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  int dumps = 0;
  menu(host, dumps, "gridscope_cascadeButton_view", "gridscope_toggleButton_data_primaryslope");
  const std::vector<Node> view = snapshot(host, dumps);
  const Node *area = find(view, "glwidget");
  ASSERT_NE(area, nullptr);
  std::vector<unsigned char> rgb;
  // Points into `rgb`, which each capture may refill or reallocate: a pointer from before a
  // capture must not be used after it. That is why the centre is looked up anew inside the
  // predicate and again below.
  auto at = [&](int x, int y) { return &rgb[(static_cast<size_t>(y) * area->width + x) * 3]; };
  // Fractions of the width and height, so the points follow the size of the area: 0.35 and 0.4 of
  // 400 x 300 are column 140 and row 120.
  const std::pair<double, double> samples[] = {{0.35, 0.4}, {0.65, 0.6}, {0.45, 0.55}, {0.6, 0.42}};
  ASSERT_TRUE(capture_until(*area, rgb, [&](const std::vector<unsigned char> &) {
    const unsigned char *c = at(area->width / 2, area->height / 2);
    // An area that is still blank is white all over and would pass as one colour, so a white
    // centre counts as not drawn yet.
    if (c[0] == 255 && c[1] == 255 && c[2] == 255) return false;
    for (const auto &[fx, fy] : samples) {
      const unsigned char *p = at(static_cast<int>(fx * area->width), static_cast<int>(fy * area->height));
      for (int k = 0; k < 3; k++)
        if (std::abs(p[k] - c[k]) > 3) return false;
    }
    return true;
  }));
  const unsigned char *centre = at(area->width / 2, area->height / 2);
  EXPECT_FALSE(centre[0] == 255 && centre[1] == 255 && centre[2] == 255);
  for (const auto &[fx, fy] : samples) {
    SCOPED_TRACE(std::to_string(fx) + "," + std::to_string(fy));
    const unsigned char *p = at(static_cast<int>(fx * area->width), static_cast<int>(fy * area->height));
    for (int c = 0; c < 3; c++) EXPECT_NEAR(p[c], centre[c], 3);
  }
}

TEST_F(GridscopeWindow, DismissClickedDuringAFullDrawing) {
  // The million-node grid makes the drawing last long enough for a click to arrive inside it.
  // --quit-when-closed lets the host end once the view is gone, which the wait for its exit needs.
  gstest::Child host(window_args({"--synthetic", "plane", "1000", "1000", "--quit-when-closed", "--exit-after", "600000"}), x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  int dumps = 0;
  const std::vector<Node> before = snapshot(host, dumps);
  // The steps of menu() are done by hand here, because that helper would click the entry at once
  // and the drawing has to start first.
  click_centre(*find(before, "gridscope_cascadeButton_dismiss"));
  const std::vector<Node> open = snapshot_until(host, dumps, [](const std::vector<Node> &nodes) {
    const Node *e = find(nodes, "gridscope_pushButton_dismiss");
    return e != nullptr && e->width > 0;
  });
  const Node *dismiss = find(open, "gridscope_pushButton_dismiss");
  ASSERT_NE(dismiss, nullptr);
  ASSERT_GT(dismiss->width, 0);
  // The pointer waits on the entry; only the click follows the start.
  xdotool(
      {"mousemove", std::to_string(dismiss->x + dismiss->width / 2), std::to_string(dismiss->y + dismiss->height / 2)});
  // Makes the host begin the full drawing. The click must follow its "full started" line: an
  // earlier one would close the view before there is a drawing to interrupt.
  kill(host.pid(), SIGUSR2);
  ASSERT_TRUE(host.read_until("full started\n", 120000)) << host.out();
  // Clicked from here: starting xdotool can take longer on a loaded machine
  // than the drawing loop, which alone dispatches events.
  XTestFakeButtonEvent(display(), 1, True, CurrentTime);
  XTestFakeButtonEvent(display(), 1, False, CurrentTime);
  // The press and release are only queued until the flush. Waiting for the output of the host
  // sends nothing to the X server, so without it the click might never arrive.
  XFlush(display());
  ASSERT_TRUE(host.read_until("full ended", 120000)) << host.out();
  const gstest::ChildResult result = host.wait(120000);
  // The drawing dispatches pending events between columns: the menu's
  // activation closes the view inside it, which then stops without a swap.
  const size_t ended = result.out.find("full ended ");
  ASSERT_NE(ended, std::string::npos) << result.out;
  // 31 is the length of the compared text, up to and including "ms=", so the measured time behind
  // it may be anything.
  EXPECT_EQ(result.out.compare(ended, 31, "full ended swaps=0 active=0 ms="), 0)
      << result.out.substr(result.out.rfind("redumped"));
  // A missing notify fails here too, since npos is larger than any position.
  EXPECT_LT(result.out.find("dismissed instance=0"), ended) << "the view closes before the drawing ends";
  size_t dismissed = 0;
  for (size_t at = result.out.find("dismissed instance=0"); at != std::string::npos;
       at = result.out.find("dismissed instance=0", at + 1))
    dismissed++;
  EXPECT_EQ(dismissed, 1u);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
}

// View-menu choices through real clicks change their own setting and keep
// every other one (counters of drawing and recolouring aside).
TEST_F(GridscopeWindow, ViewMenuChoicesKeepTheOtherSettings) {
  // `setup` is clicked before the first report and belongs to the starting state; only `steps` may
  // change anything. `expected` lists the settings that differ afterwards, or that must be back at
  // the given value.
  const struct {
    const char *name;
    std::vector<const char *> setup, steps;
    std::map<std::string, std::string> expected;
  } cases[] = {
      {"3D Display", {}, {"gridscope_toggleButton_display_3D"}, {{"display_mode", "1"}}},
      {"3D Display and back to Map Display",
       {},
       {"gridscope_toggleButton_display_3D", "gridscope_toggleButton_display_2D"},
       {{"display_mode", "0"}}},
      {"Histogram Equalization with the slope shown",
       {"gridscope_toggleButton_data_primaryslope"},
       {"gridscope_toggleButton_histogram"},
       {{"histograms", "0/1/0"}}},
  };
  // These rise or change with any redraw, so they cannot be the same before and after a menu
  // choice.
  const std::set<std::string> counters = {"swaps", "clears", "lastdrawrez", "sensitivity_calls"};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    gstest::Child host(window_args({"--report"}), x_env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
    int dumps = 0;
    for (const char *entry : c.setup) menu(host, dumps, "gridscope_cascadeButton_view", entry);
    const std::map<std::string, std::string> before = report(host, dumps);
    // With an empty report the comparison loop below would run no round and the case would pass
    // without checking anything.
    ASSERT_FALSE(before.empty()) << host.out();
    for (const char *entry : c.steps) menu(host, dumps, "gridscope_cascadeButton_view", entry);
    const Report after = report_when(host, dumps, [&](const Report &r) {
      // A key that is not in the report counts as not there yet, so the wait goes on and at() is
      // not reached.
      for (const auto &[key, value] : c.expected)
        if (!r.count(key) || r.at(key) != value) return false;
      return true;
    });
    for (const auto &[key, value] : before) {
      if (counters.count(key) != 0) continue;
      const auto want = c.expected.find(key);
      // Every setting reported before is compared, the listed ones with their new value and the
      // others with their old one, so a new report field is covered without a change here.
      EXPECT_EQ(after.at(key), want != c.expected.end() ? want->second : value) << key;
    }
  }
}

// A zone is 6 degrees wide, counted from -180: longitude 3 gives 183 / 6 = 30.5, so zone 31, and
// -177 gives zone 1. -190 is first brought to 170, which gives zone 59. EPSG codes are 32600 plus
// the zone in the north and 32700 plus the zone in the south, hence 32701 at latitude -10.
TEST_F(GridscopeWindow, UtmZoneOfTheGridCentreThroughTheProjectionsDialog) {
  const struct {
    const char *lon, *lat, *id;
  } cases[] = {
      {"3", "40", "1:EPSG:32631"},
      {"-177", "-10", "1:EPSG:32701"},
      {"-190", "40", "1:EPSG:32659"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.lon) + " " + c.lat);
    gstest::Child host(window_args({"--report", "--centre", c.lon, c.lat}), x_env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
    int dumps = 0;
    menu(host, dumps, "gridscope_cascadeButton_controls", "gridscope_pushButton_projections");
    const std::vector<Node> dialog = snapshot_until(host, dumps, [](const std::vector<Node> &nodes) {
      const Node *utm = find(nodes, "gridscope_toggleButton_utm");
      // The entry has a width only once the dialog is laid out; a click before that would have no
      // place to go.
      return utm != nullptr && utm->width > 0;
    });
    const Node *utm = find(dialog, "gridscope_toggleButton_utm");
    ASSERT_NE(utm, nullptr);
    ASSERT_GT(utm->width, 0);
    click_centre(*utm);
    const Report r =
        report_when(host, dumps, [&](const Report &r) { return r.count("projection") && r.at("projection") == c.id; });
    EXPECT_EQ(r.at("projection"), c.id);
  }
}

TEST_F(GridscopeWindow, ProjectionLabelInTheProjectionsDialog) {
  // The first two rows expect a line with the projection's name under the id. In the last two the
  // heading of the display grid follows directly, which shows that no name line stands between.
  const struct {
    const char *mode, *id, *lines;
  } cases[] = {
      {"1", "EPSG:32661", "  Projected: EPSG:32661|    North Polar Steographic|"},
      {"2", "EPSG:32601", "  Projected: EPSG:32601|    UTM Zone 1 N|"},
      {"1", "EPSG:4326", "  Projected: EPSG:4326|Display Grid Projection:"},
      {"0", "GEOGRAPHIC", "  Geographic|Display Grid Projection:"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.id);
    gstest::Child host(window_args({"--projection", c.mode, c.id}), x_env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
    int dumps = 0;
    menu(host, dumps, "gridscope_cascadeButton_controls", "gridscope_pushButton_projections");
    const std::vector<Node> dialog = snapshot_until(host, dumps, [](const std::vector<Node> &nodes) {
      const Node *utm = find(nodes, "gridscope_toggleButton_utm");
      return utm != nullptr && utm->width > 0;
    });
    const Node *label = find(dialog, "gridscope_label_projection");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text.rfind("Primary Grid Projection:|", 0), 0u) << label->text;
    // The heading is joined to the expected lines before the search, so they have to stand right
    // under it and not somewhere further down.
    EXPECT_NE(label->text.find(std::string("Primary Grid Projection:|") + c.lines), std::string::npos) << label->text;
  }
}

// The resolution scales through the keyboard: each change stores a multiple
// of 25 and a low dimension above the high one raises the high one.
TEST_F(GridscopeWindow, ResolutionScalesThroughTheKeyboard) {
  constexpr const char *kLow = "gridscope_scale_lowresolution";
  constexpr const char *kHigh = "gridscope_scale_mediumresolution";
  // The second case depends on the order of its keys: the high dimension first goes down to 100,
  // then the low one up to 500 and takes the high one with it. In the first, the minimum of 10 is
  // no multiple of 25 and is stored as 25.
  const struct {
    const char *name;
    std::vector<std::pair<const char *, const char *>> keys;  // scale, key
    const char *lorez, *hirez;
  } cases[] = {
      // The view opens with 100 and 500.
      {"low at its minimum of 10", {{kLow, "ctrl+Home"}}, "25", "500"},
      {"low at 500 over high 100", {{kHigh, "ctrl+Home"}, {kLow, "ctrl+End"}}, "500", "500"},
      {"high at its maximum", {{kHigh, "ctrl+End"}}, "100", "1000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    gstest::Child host(window_args({"--report"}), x_env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
    int dumps = 0;
    menu(host, dumps, "gridscope_cascadeButton_controls", "gridscope_pushButton_resolution");
    const std::vector<Node> dialog = snapshot_until(host, dumps, [&](const std::vector<Node> &nodes) {
      const Node *scale = find(nodes, kLow);
      return scale != nullptr && scale->width > 0;
    });
    const char *focused = nullptr;
    for (const auto &[name, key] : c.keys) {
      const Node *scale = find(dialog, name);
      ASSERT_NE(scale, nullptr);
      ASSERT_GT(scale->width, 0);
      // The click that gives the keyboard focus also pages the slider;
      // the keys that follow set the value.
      if (focused != name) click_centre(*scale);
      focused = name;
      xdotool({"key", key});
      // The tree is not used: the dump is a round trip through the host between one key and the
      // next.
      snapshot(host, dumps);
    }
    std::vector<Node> after;
    const Report values = report_when(
        host, dumps,
        [&](const Report &r) { return r.count("lorez") && r.at("lorez") == c.lorez && r.at("hirez") == c.hirez; },
        &after);
    EXPECT_EQ(values.at("lorez"), c.lorez);
    EXPECT_EQ(values.at("hirez"), c.hirez);
    // The scales must show what was stored, including the value that was rounded or raised by the
    // other scale. This tree comes from the same dump as the report.
    EXPECT_EQ(find(after, kLow)->text, c.lorez);
    EXPECT_EQ(find(after, kHigh)->text, c.hirez);
  }
}

TEST_F(GridscopeWindow, FullResetAndClearButtons) {
  gstest::Child host(window_args({"--report", "--exageration", "3", "--view-elevation", "40", "--size", "400x460"}),
                     x_env());
  ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
  int dumps = 0;
  std::vector<Node> tree;
  // The one tree serves every click of this case, since the buttons and the drawing area keep
  // their places.
  report(host, dumps, &tree);
  // Full draws at full resolution once; again on a view already there draws nothing.
  click_centre(*find(tree, "gridscope_pushButton_fullrez"));
  const Report start =
      report_when(host, dumps, [](const Report &r) { return r.count("lastdrawrez") && r.at("lastdrawrez") == "3"; });
  EXPECT_EQ(start.at("lastdrawrez"), "3");
  click_centre(*find(tree, "gridscope_pushButton_fullrez"));
  // Nothing is expected to happen, so there is no event to wait for: a fixed pause gives an
  // unwanted redraw time to show up in the count of swaps.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(report(host, dumps).at("swaps"), start.at("swaps"));
  // Reset: exaggeration and angles back, the colour-change notify runs.
  click_centre(*find(tree, "gridscope_pushButton_reset"));
  // The notify tells that the reset was handled, so one report after it is enough and no polling
  // is needed.
  ASSERT_TRUE(host.read_until("colorchange instance=0 ", 120000)) << host.out();
  const std::map<std::string, std::string> reset = report(host, dumps);
  EXPECT_EQ(reset.at("exageration"), "1");
  EXPECT_EQ(reset.at("angles"), "90/0/90/0");
  EXPECT_EQ(reset.at("zoom2d"), "1");
  EXPECT_EQ(reset.at("pan2d"), "0/0");
  // Tells a reset that redrew from one that only stored the values.
  EXPECT_NE(reset.at("swaps"), start.at("swaps"));
  // Clear takes a pick away and redraws (with nothing to clear it draws nothing).
  const Node *gl = find(tree, "glwidget");
  ASSERT_NE(gl, nullptr);
  // A click in the middle of the drawing area sets the pick that the clear button needs, as the
  // reset above leaves none.
  click_centre(*gl);
  const Report picked =
      report_when(host, dumps, [](const Report &r) { return r.count("picks") && r.at("picks") == "1"; });
  ASSERT_EQ(picked.at("picks"), "1");
  click_centre(*find(tree, "gridscope_pushButton_clearpicks"));
  const Report cleared = report_when(host, dumps, [&](const Report &r) {
    // Waits for both, because a report may show the pick gone before the redraw has been swapped.
    // Swaps are compared as text; only a difference matters, not how many were added.
    return r.count("swaps") && r.at("picks") == "0" && r.at("swaps") != picked.at("swaps");
  });
  EXPECT_EQ(cleared.at("picks"), "0");
  EXPECT_NE(cleared.at("swaps"), picked.at("swaps"));
}

// Every parameter dialog of the Controls menu shows the text of each label
// and text field whole in its font, and looks as its reference picture
// (gridscope/tests/references, written by scripts/window-references.sh,
// never by this test).
TEST_F(GridscopeWindow, DialogTextShowsWholeInItsFont) {
  const struct {
    const char *entry, *board, *reference;
  } dialogs[] = {
      {"gridscope_pushButton_3dview", "gridscope_bulletinBoard_3dparms", "3d_controls.png"},
      {"gridscope_pushButton_2dview", "gridscope_bulletinBoard_2dparms", "2d_controls.png"},
      {"gridscope_pushButton_colorbounds", "gridscope_bulletinBoard_colorbounds", "color_bounds.png"},
      {"gridscope_pushButton_shadeparms", "gridscope_bulletinBoard_shadeparms", "shade_controls.png"},
      {"gridscope_pushButton_resolution", "gridscope_bulletinBoard_resolution", "resolution.png"},
      {"gridscope_pushButton_projections", "gridscope_bulletinBoard_projection", "projection.png"},
  };
  for (const auto &dialog : dialogs) {
    SCOPED_TRACE(dialog.board);
    // A new host for each dialog, so that none is captured with another one open over it.
    gstest::Child host(window_args({}), x_env());
    ASSERT_TRUE(host.read_until("ready\n", 120000)) << host.out();
    int dumps = 0;
    menu(host, dumps, "gridscope_cascadeButton_controls", dialog.entry);
    const std::vector<Node> tree =
        snapshot_until(host, dumps, [&](const std::vector<Node> &nodes) { return managed(nodes, dialog.board, 1); });
    size_t at = 0;
    while (at < tree.size() && tree[at].name != dialog.board) at++;
    ASSERT_LT(at, tree.size());
    int checked = 0;
    // The dump lists a widget's descendants right after it at greater depth, so the first node
    // back at the board's depth or above ends its part of the tree.
    for (size_t k = at + 1; k < tree.size() && tree[k].depth > tree[at].depth; k++) {
      const Node &n = tree[k];
      // Nodes without measured room have no text to check, and unmanaged ones are not on the
      // screen.
      if (!n.has_room || n.managed == 0) continue;
      SCOPED_TRACE(n.name + " \"" + n.text + "\"");
      checked++;
      EXPECT_GE(n.room_h, n.need_h);
      // Width is checked for labels only: a text field scrolls sideways, so its text may be longer
      // than the field, while its height must still fit.
      if (n.widget_class == "XmLabel") {
        EXPECT_GE(n.room_w, n.need_w);
      }
      // The part that shows has to be as large as the widget's own box; a widget reaching over the
      // edge of its dialog shows less.
      EXPECT_EQ(n.shown_w, n.box_w) << "cut by the dialog";
      EXPECT_EQ(n.shown_h, n.box_h) << "cut by the dialog";
    }
    // Without this a dialog with no measured text would pass, as the loop would have compared
    // nothing.
    EXPECT_GT(checked, 0);
    const Node *board = find(tree, dialog.board);
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(capture_window(board->window, board->width, board->height, rgb));
    // An empty result means the pictures agree; otherwise the returned text appears in the failure
    // message.
    EXPECT_EQ(gstest::compare_with_reference(rgb, board->width, board->height,
                                             std::string("gridscope/tests/references/") + dialog.reference),
              "");
  }
}

}  // namespace

}  // namespace test_gridscope_window
