// Test harness of the view library: a private X server (Xvfb) per test
// process, and child programs that always run under a time-out.
#ifndef GRIDSCOPE_TESTS_SUPPORT_GS_XHARNESS_HPP
#define GRIDSCOPE_TESTS_SUPPORT_GS_XHARNESS_HPP

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace gstest {

struct ChildResult {
  int exit_status = -1;  // -1 when killed or not started
  bool timed_out = false;
  std::string out;
  std::string err;
};

// A child program with its standard output and error read through pipes.
// It is killed (by its own id) when it outlives its time-out or the object.
class Child {
 public:
  Child(const std::vector<std::string> &argv, const std::vector<std::string> &env);
  ~Child();
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  // Reads output until marker appears in standard output (count times);
  // false at the time-out or end.
  bool read_until(const std::string &marker, int timeout_ms, int count = 1);
  // Waits for the end; kills the child after timeout_ms.
  ChildResult wait(int timeout_ms);
  const std::string &out() const { return result_.out; }
  const std::string &err() const { return result_.err; }
  pid_t pid() const { return pid_; }

 private:
  bool pump(int timeout_ms);
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  ChildResult result_;
};

ChildResult run_child(const std::vector<std::string> &argv, const std::vector<std::string> &env, int timeout_ms);

// Fixture: starts Xvfb on a free display (-displayfd) once per test suite,
// opens a connection to it and stops the server at the end.
class XvfbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  // Ends the process-wide server at exit.
  static void stop_server();
  void SetUp() override;

  static Display *display() { return display_; }
  static const std::string &display_name() { return display_name_; }
  // Environment for child programs: DISPLAY of the private server.
  static std::vector<std::string> x_env();
  // Raw 8-bit RGB capture of a window through ImageMagick's import.
  static bool capture_window(unsigned long window, int width, int height, std::vector<unsigned char> &rgb);

 private:
  static pid_t server_pid_;
  static Display *display_;
  static std::string display_name_;
};

std::string bin_path(const char *program);

// Compares an RGB capture with the reference picture at reference (a PNG
// path relative to the source tree): empty when they match (under 0.5 % of
// the pixels off by more than 40 in a channel: font rasterising may differ
// by a shade, a clipped or moved text changes hundreds of pixels), else
// what differs. With QZ_WRITE_REFERENCES set (scripts/window-references.sh)
// it writes the reference instead.
std::string compare_with_reference(const std::vector<unsigned char> &rgb, int width, int height,
                                   const std::string &reference);

// One "widget ..." line of a host's widget dump: place in the tree, name,
// class, managed state, window and root geometry, parent and text; for
// labels and text fields the text's extent in its font, the room inside the
// frame and margins and how much of the box shows inside the ancestors, of
// the whole box (" need= room= shown="); for lists the widest row, the width
// inside the margins and a scrolling horizontal bar (" items= widest= view=
// hbar="); " focus=1" on the widget with its window's keyboard focus.
struct WidgetLine {
  int depth = 0;
  std::string name, widget_class, parent, text;
  int managed = 0;
  unsigned long window = 0;
  int width = 0, height = 0, x = 0, y = 0;
  bool has_room = false;
  int need_w = 0, need_h = 0, room_w = 0, room_h = 0, shown_w = 0, shown_h = 0, box_w = 0, box_h = 0;
  bool is_list = false;
  bool focus = false;
  int items = 0, widest = 0, view = 0, hbar = 0;
};
// Reads a widget line into n; false when line is none.
bool parse_widget_line(const std::string &line, WidgetLine &n);

// Asks a host for a fresh dump (SIGUSR1) and waits up to timeout_ms for it;
// dumps counts the dumps asked for so far. The dump's text: from the line
// after "ready" (or the previous "redumped") up to its own "redumped".
std::string redump(Child &host, int &dumps, int timeout_ms);

// Runs one test of the executable at self in a child whose allocator
// returns null instead of ending the process (ASAN_OPTIONS as inherited plus
// allocator_may_return_null=1), with more environment from env.
ChildResult run_with_failing_allocator(const char *self, const std::string &filter,
                                       const std::vector<std::string> &env, int timeout_ms);

// The key=value words of a line of a host's output.
std::map<std::string, std::string> line_fields(const std::string &line);
// The fields of the first line of text from where head first stands to the
// line's end; empty when head is not there.
std::map<std::string, std::string> fields_after(const std::string &text, const std::string &head);

// Asks the server of dpy for bell notifications of the core keyboard;
// the Xkb event code, or -1 when the server cannot send them.
int listen_for_bells(Display *dpy);
// Bells among the events of dpy up to now (which it discards).
int drain_bells(Display *dpy, int xkb_event);

// The text of the PRIMARY selection as a client asking for STRING gets it
// (empty when nobody answers within timeout_ms).
std::string primary_selection(Display *dpy, int timeout_ms = 10000);

// Whether another client holds a pointer grab (a posted menu does): tries
// to grab the pointer and lets it go at once.
bool pointer_grabbed(Display *dpy);
// Whether a menu is posted: a viewable override-redirect window on the root
// while another client holds the pointer (ask only after the click that
// posts it: the probe grab could stand in the way of the menu's own).
bool menu_posted(Display *dpy);

// Replaces the whole text of a text field of another client on the server
// of dpy, through its keyboard: clicks the field (at x, y on the root) and
// selects its text from the keyboard until the field's window owns PRIMARY
// (the keys reach it, not the field that had the focus), deletes the
// selection, types text (xdotool, with the environment env) and selects it
// again; true once PRIMARY reads back as text. Tries again until timeout_ms;
// read_back: what the last try read (for a failure message).
bool replace_field_text(Display *dpy, Window field, int x, int y, const std::string &text,
                        const std::vector<std::string> &env, int timeout_ms = 120000,
                        std::string *read_back = nullptr);

}  // namespace gstest

#endif
