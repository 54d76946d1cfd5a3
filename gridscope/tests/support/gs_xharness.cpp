/*
 * Starts and supervises the processes the tests need: one Xvfb server shared by the suites, and
 * child programs whose output is collected through pipes. On top of these it captures windows,
 * compares pictures with references, parses the text that hosts print and drives the pointer and
 * keyboard. Waiting follows one pattern: a deadline is fixed at the start and each poll gets what
 * remains of it. Child reads both pipes as it waits, so a program that prints a lot does not stall
 * on a full pipe.
 */
#include "gs_xharness.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>


// The leak checker finds this hook by its unmangled name, so it needs C linkage and must stay
// outside the namespace.
extern "C" const char *__lsan_default_suppressions() {
  // The toolkit, Motif, fontconfig and the GL driver keep process-lifetime allocations.
  return "leak:libXt.so\nleak:libXm.so\nleak:libX11.so\nleak:libGLX\nleak:libGL.so\nleak:libglapi\n"
         "leak:_dri.so\nleak:libLLVM\nleak:libfontconfig\nleak:libxcb\nleak:libGLw\nleak:libXrender\n";
}

namespace gstest {

namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped at zero because poll takes a negative timeout as an endless wait.
  return left > 0 ? static_cast<int>(left) : 0;
}

// The pointers borrow the strings' storage, so the argument must outlive the result unchanged. The
// closing null ends the list for execve.
std::vector<char *> c_strings(const std::vector<std::string> &strings) {
  std::vector<char *> out;
  for (const std::string &s : strings) out.push_back(const_cast<char *>(s.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

Child::Child(const std::vector<std::string> &argv, const std::vector<std::string> &env) {
  int out_pipe[2];
  int err_pipe[2];
  // Close-on-exec keeps these ends out of other programs started meanwhile; a stray write end
  // would delay end of file. The copies that dup2 makes on 1 and 2 lack the flag and survive
  // execve.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) return;
  if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    close(out_pipe[0]);
    close(out_pipe[1]);
    return;
  }
  std::vector<std::string> environment;
  for (char **e = environ; *e != nullptr; e++) environment.emplace_back(*e);
  // A test run in CTest shards must not pass its shard to a test executable it starts.
  std::erase_if(environment, [](const std::string &s) { return s.rfind("GTEST_TOTAL_SHARDS=", 0) == 0 || s.rfind("GTEST_SHARD_INDEX=", 0) == 0; });
  for (const std::string &extra : env) {
    // The key keeps its '=', so DISPLAY=:5 replaces an inherited DISPLAY entry but not one whose
    // name merely starts with DISPLAY. When env repeats a key, the last entry wins.
    const std::string key = extra.substr(0, extra.find('=') + 1);
    std::erase_if(environment, [&](const std::string &s) { return s.rfind(key, 0) == 0; });
    environment.push_back(extra);
  }
  // Both arrays are built before vfork, since the child shares this memory and must not allocate.
  std::vector<char *> args = c_strings(argv);
  std::vector<char *> envp = c_strings(environment);
  // vfork: copying the page tables of a sanitized test process, and the
  // copy-on-write faults after it, cost more than most programs' own run.
  // Until execve the child makes bare system calls only: a sanitizer
  // interceptor would write the parent's memory.
  pid_ = vfork();
  if (pid_ == 0) {
    syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);  // a crashed test leaves no child behind
    syscall(SYS_dup2, out_pipe[1], 1);
    syscall(SYS_dup2, err_pipe[1], 2);
    const long null_fd = syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDONLY);
    if (null_fd >= 0) syscall(SYS_dup2, null_fd, 0);
    // execve does not search PATH, so argv[0] has to be a path.
    syscall(SYS_execve, args[0], args.data(), envp.data());
    // Ends the child without exit handlers, which would run on the parent's memory; 127 then shows
    // up as the exit status.
    syscall(SYS_exit_group, 127);
  }
  // The parent must drop its write ends, or reading would never meet end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
}

Child::~Child() {
  // Applies to a child that was not waited for; wait sets pid_ to -1 once it has reaped the
  // process.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
  if (err_fd_ >= 0) close(err_fd_);
}

// Reads what is available within timeout_ms; false once both pipes ended.
bool Child::pump(int timeout_ms) {
  // poll ignores negative descriptors, so a pipe that has ended keeps its place in the array.
  pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
  if (out_fd_ < 0 && err_fd_ < 0) return false;
  // A timeout is reported as true, meaning the pipes are still open; callers keep their own
  // deadline.
  if (poll(fds, 2, timeout_ms) <= 0) return true;
  char buffer[4096];
  for (int k = 0; k < 2; k++) {
    int &fd = k == 0 ? out_fd_ : err_fd_;
    // A hang-up counts as readable: read then returns the remaining data, or 0, which closes this
    // end.
    if (fd < 0 || (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      (k == 0 ? result_.out : result_.err).append(buffer, static_cast<size_t>(n));
    } else {
      close(fd);
      fd = -1;
    }
  }
  return out_fd_ >= 0 || err_fd_ >= 0;
}

// Counts the marker in everything printed so far, not just in new output, so waiting for a second
// occurrence takes count 2. Returns at once if enough are already there.
bool Child::read_until(const std::string &marker, int timeout_ms, int count) {
  auto found = [&] {
    int n = 0;
    for (size_t at = result_.out.find(marker); at != std::string::npos; at = result_.out.find(marker, at + 1)) n++;
    return n >= count;
  };
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!found()) {
    const int left = remaining_ms(deadline);
    // One last look when time or both pipes run out.
    if (left == 0 || !pump(left)) return found();
  }
  return true;
}

ChildResult Child::wait(int timeout_ms) {
  if (pid_ <= 0) return result_;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Output is drained before reaping, because a child blocked on a full pipe would not exit. This
  // ends when both pipes close or the time is up.
  while (remaining_ms(deadline) > 0 && pump(remaining_ms(deadline))) {}
  int status = 0;
  // The pipes close a moment before the child can be reaped; its pidfd
  // reads ready at that moment, where a fixed sleep would add its length to
  // every program a test runs.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  // Zero means the child is still running. Past the deadline it is killed and reaped, so no zombie
  // remains.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (remaining_ms(deadline) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      result_.timed_out = true;
      break;
    }
    if (pidfd >= 0) {
      pollfd ended = {pidfd, POLLIN, 0};
      poll(&ended, 1, remaining_ms(deadline));
    } else {
      // Where the kernel gives no pidfd, the child is checked every 10 ms instead.
      usleep(10000);
    }
  }
  if (pidfd >= 0) close(pidfd);
  pid_ = -1;
  // -1 stands for both a timeout and death by a signal; timed_out tells them apart.
  result_.exit_status = !result_.timed_out && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result_;
}

ChildResult run_child(const std::vector<std::string> &argv, const std::vector<std::string> &env, int timeout_ms) {
  Child child(argv, env);
  return child.wait(timeout_ms);
}

pid_t XvfbTest::server_pid_ = -1;
Display *XvfbTest::display_ = nullptr;
std::string XvfbTest::display_name_;

// One server for the whole test process: the library keeps its display
// connection across suites, and a suite closing its own server would cut the
// connection under the next suite (which order a shard runs suites in is not
// fixed).
void XvfbTest::SetUpTestSuite() {
  if (server_pid_ > 0) return;
  // Software GL draws in the calling thread (here and in the programs the
  // tests start): its worker threads, a set for each context, cost more than
  // they save on these small windows, and the leak check at exit has to stop
  // every one of them (with a hundred left it now and then crashed doing so).
  setenv("LP_NUM_THREADS", "0", 0);
  // Suites leave the server running, so it is stopped at process exit.
  std::atexit(stop_server);
  int fds[2];
  if (pipe(fds) != 0) return;
  // Just the read end closes on exec: Xvfb must inherit the write end, whose number it gets as
  // -displayfd.
  fcntl(fds[0], F_SETFD, FD_CLOEXEC);
  const std::string fd_text = std::to_string(fds[1]);
  server_pid_ = fork();
  if (server_pid_ == 0) {
    // Ends the server even if the test process dies without running its exit handlers.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      dup2(null_fd, 0);
      dup2(null_fd, 1);
      dup2(null_fd, 2);
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", "1920x1600x24", "-nolisten", "tcp",
           "-noreset", static_cast<char *>(nullptr));
    // _exit skips the inherited exit handlers, stop_server among them.
    _exit(127);
  }
  // With the parent's write end closed, an Xvfb that fails to start shows up as end of file rather
  // than a 60 s wait.
  close(fds[1]);
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(60);
  // The number may arrive in pieces, and the newline shows it is complete: "99\n" becomes display
  // ":99". Without it display_ stays null and SetUp fails each test.
  while (number.find('\n') == std::string::npos && remaining_ms(deadline) > 0) {
    pollfd pfd = {fds[0], POLLIN, 0};
    if (poll(&pfd, 1, remaining_ms(deadline)) <= 0) break;
    char c[16];
    const ssize_t n = read(fds[0], c, sizeof c);
    if (n <= 0) break;
    number.append(c, static_cast<size_t>(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) return;
  display_name_ = ":" + number.substr(0, number.find('\n'));
  display_ = XOpenDisplay(display_name_.c_str());
}

void XvfbTest::TearDownTestSuite() {}

void XvfbTest::stop_server() {
  // The connection is closed while the server still runs; Xlib treats a lost server as a fatal
  // error and would end the process.
  if (display_ != nullptr) XCloseDisplay(display_);
  display_ = nullptr;
  if (server_pid_ > 0) {
    kill(server_pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(server_pid_, &status, WNOHANG) == 0) {
      // A server that ignores SIGTERM for 5 s is killed outright.
      if (remaining_ms(deadline) == 0) {
        kill(server_pid_, SIGKILL);
        waitpid(server_pid_, &status, 0);
        break;
      }
      usleep(10000);
    }
  }
  server_pid_ = -1;
}

void XvfbTest::SetUp() {
  ASSERT_NE(display_, nullptr) << "Xvfb did not start";
}

std::vector<std::string> XvfbTest::x_env() {
  return {"DISPLAY=" + display_name_};
}

bool XvfbTest::capture_window(unsigned long window, int width, int height, std::vector<unsigned char> &rgb) {
  char path[] = "/tmp/gs_captureXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return false;
  // Only the unique name is needed, as import opens the file itself.
  close(fd);
  const ChildResult result =
      run_child({"/usr/bin/import", "-window", std::to_string(window), "-depth", "8", std::string("rgb:") + path},
                x_env(), 60000);
  rgb.clear();
  FILE *file = std::fopen(path, "rb");
  if (file != nullptr) {
    unsigned char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) rgb.insert(rgb.end(), buffer, buffer + n);
    std::fclose(file);
  }
  unlink(path);
  // Raw RGB has no header, so the byte count is the check on the window's size: 300 x 200 must
  // give 180000 bytes.
  return result.exit_status == 0 && rgb.size() == static_cast<size_t>(width) * height * 3;
}

// Returns an empty string when the pictures agree, otherwise the reason they do not.
std::string compare_with_reference(const std::vector<unsigned char> &rgb, int width, int height,
                                   const std::string &reference) {
  const std::string png = std::string(QZ_SOURCE_DIR) + "/" + reference;
  char raw[] = "/tmp/gs_referenceXXXXXX";
  const int fd = mkstemp(raw);
  if (fd < 0) return "no scratch file";
  close(fd);
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  std::string why;
  // With this variable set and not empty, the picture is written as the new reference and nothing
  // is compared.
  if (const char *write = std::getenv("QZ_WRITE_REFERENCES"); write != nullptr && *write != '\0') {
    FILE *file = std::fopen(raw, "wb");
    const bool written = file != nullptr && std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    if (file != nullptr && std::fclose(file) != 0) why = "cannot write " + std::string(raw);
    if (!written) why = "cannot write " + std::string(raw);
    if (why.empty() &&
        run_child({"/usr/bin/convert", "-size", size, "-depth", "8", std::string("rgb:") + raw, png}, {}, 60000)
                .exit_status != 0)
      why = "cannot write " + png;
    unlink(raw);
    return why;
  }
  // The reference is decoded to raw bytes, so pixels are compared and not PNG encodings.
  if (run_child({"/usr/bin/convert", png, "-depth", "8", std::string("rgb:") + raw}, {}, 60000).exit_status != 0) {
    unlink(raw);
    return "cannot read " + png + " (scripts/window-references.sh writes it)";
  }
  std::vector<unsigned char> expected;
  if (FILE *file = std::fopen(raw, "rb"); file != nullptr) {
    unsigned char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) expected.insert(expected.end(), buffer, buffer + n);
    std::fclose(file);
  }
  unlink(raw);
  // Must come before the pixel loop, which indexes both buffers by the size of rgb. The
  // reference's dimensions are looked up for the message alone.
  if (expected.size() != rgb.size()) {
    std::string ref_size = "?";
    const ChildResult id = run_child({"/usr/bin/identify", "-format", "%wx%h", png}, {}, 60000);
    if (id.exit_status == 0) ref_size = id.out;
    return "picture " + size + ", reference " + ref_size;
  }
  size_t differing = 0;
  for (size_t k = 0; k + 2 < rgb.size(); k += 3) {
    const int d = std::max({std::abs(rgb[k] - expected[k]), std::abs(rgb[k + 1] - expected[k + 1]),
                            std::abs(rgb[k + 2] - expected[k + 2])});
    // A pixel differs when its worst channel is off by more than 40, which lets small rendering
    // differences through.
    differing += d > 40 ? 1 : 0;
  }
  // Half a percent is the limit: of 60000 pixels, 299 may differ and 300 fail.
  if (differing >= rgb.size() / 3 / 200)
    return std::to_string(differing) + " of " + std::to_string(rgb.size() / 3) + " pixels unlike " + reference;
  return {};
}

bool parse_widget_line(const std::string &line, WidgetLine &n) {
  if (line.rfind("widget ", 0) != 0) return false;
  char name[256] = {}, cls[256] = {}, parent[256] = {};
  // The widths of 255 leave room for the terminating zero. On a mismatch false is returned, though
  // the numeric fields read so far are already changed.
  if (std::sscanf(line.c_str(),
                  "widget depth=%d name=%255s class=%255s managed=%d window=%lu geometry=%dx%d+%d+%d parent=%255s",
                  &n.depth, name, cls, &n.managed, &n.window, &n.width, &n.height, &n.x, &n.y, parent) != 10)
    return false;
  n.name = name;
  n.widget_class = cls;
  n.parent = parent;
  // The text runs to the end of the line and may itself contain " need=" or " items=", so the
  // optional fields count only when found before it. Without a text, t is npos and any match
  // passes.
  const size_t t = line.find(" text=");
  if (t != std::string::npos) n.text = line.substr(t + 6);
  if (const size_t r = line.find(" need="); r < t)
    n.has_room = std::sscanf(line.c_str() + r, " need=%dx%d room=%dx%d shown=%dx%d/%dx%d", &n.need_w, &n.need_h,
                             &n.room_w, &n.room_h, &n.shown_w, &n.shown_h, &n.box_w, &n.box_h) == 8;
  n.focus = line.find(" focus=1") < t;
  if (const size_t r = line.find(" items="); r < t)
    n.is_list = std::sscanf(line.c_str() + r, " items=%d widest=%d view=%d hbar=%d", &n.items, &n.widest, &n.view,
                            &n.hbar) == 4;
  return true;
}

std::string bin_path(const char *program) {
  return std::string(QZ_BIN_DIR) + "/" + program;
}

std::string redump(Child &host, int &dumps, int timeout_ms) {
  // The host must already handle SIGUSR1, whose default action would end it.
  kill(host.pid(), SIGUSR1);
  // dumps is the caller's running count for this host. It tells which "redumped" line ends the new
  // dump, since the output keeps the earlier ones.
  dumps++;
  EXPECT_TRUE(host.read_until("redumped\n", timeout_ms, dumps)) << host.out();
  const std::string &out = host.out();
  size_t at = out.find("ready\n");
  // Moves to the marker just before the wanted dump: "ready" for the first, and for the third the
  // second "redumped". The dump starts on the line after it.
  for (int k = 1; k < dumps && at != std::string::npos; k++) at = out.find("redumped\n", at + 1);
  at = at == std::string::npos ? 0 : out.find('\n', at) + 1;
  return out.substr(at, out.find("redumped\n", at) - at);
}

ChildResult run_with_failing_allocator(const char *self, const std::string &filter,
                                       const std::vector<std::string> &env, int timeout_ms) {
  const char *inherited = std::getenv("ASAN_OPTIONS");
  std::string options = inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" : "";
  // Appended last, so it prevails over an inherited setting of the same option. Oversized
  // allocations then return null instead of ending the program.
  options += "allocator_may_return_null=1";
  std::vector<std::string> child_env = {"ASAN_OPTIONS=" + options};
  // An ASAN_OPTIONS entry in env would replace the one built here, because Child lets later
  // entries win.
  child_env.insert(child_env.end(), env.begin(), env.end());
  return run_child({self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + filter}, child_env, timeout_ms);
}

std::map<std::string, std::string> line_fields(const std::string &line) {
  std::map<std::string, std::string> fields;
  std::istringstream words(line);
  std::string word;
  while (words >> word) {
    // Splits at the first '=', so "a=b=c" gives a the value "b=c". Words without one are skipped,
    // and a repeated key keeps its last value.
    const size_t eq = word.find('=');
    if (eq != std::string::npos) fields[word.substr(0, eq)] = word.substr(eq + 1);
  }
  return fields;
}

std::map<std::string, std::string> fields_after(const std::string &text, const std::string &head) {
  const size_t at = text.find(head);
  if (at == std::string::npos) return {};
  // Limits the fields to the line holding the first match; a last line without a newline is taken
  // to its end.
  return line_fields(text.substr(at, text.find('\n', at) - at));
}

int listen_for_bells(Display *dpy) {
  int opcode = 0;
  int xkb_event = -1;
  int error_base = 0;
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  if (!XkbQueryExtension(dpy, &opcode, &xkb_event, &error_base, &major, &minor) ||
      !XkbSelectEvents(dpy, XkbUseCoreKbd, XkbBellNotifyMask, XkbBellNotifyMask))
    return -1;
  // The extension's event number, which drain_bells needs to recognise bells; -1 says XKB is
  // unavailable.
  return xkb_event;
}

int drain_bells(Display *dpy, int xkb_event) {
  XSync(dpy, False);
  int n = 0;
  // Empties the whole queue, other events included, so nothing else may be waiting for events on
  // this connection.
  while (XPending(dpy) > 0) {
    XEvent event;
    XNextEvent(dpy, &event);
    // XKB events share one event number, so the subtype decides whether it was a bell.
    if (event.type == xkb_event && reinterpret_cast<XkbEvent &>(event).any.xkb_type == XkbBellNotify) n++;
  }
  return n;
}

std::string primary_selection(Display *dpy, int timeout_ms) {
  // A new window for each call keeps a late answer to an earlier request from being taken for this
  // one.
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  const Atom property = XInternAtom(dpy, "GS_TEST_SELECTION", False);
  XConvertSelection(dpy, XA_PRIMARY, XA_STRING, property, w, CurrentTime);
  XFlush(dpy);
  std::string text;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (remaining_ms(deadline) > 0) {
    XEvent event;
    if (XCheckTypedWindowEvent(dpy, w, SelectionNotify, &event)) {
      Atom type = 0;
      int format = 0;
      unsigned long n = 0, after = 0;
      unsigned char *data = nullptr;
      // A property of None means that no owner answered with text; the result stays empty. The
      // length of 4096 counts 32-bit units, so at most 16384 bytes are read.
      if (event.xselection.property != None &&
          XGetWindowProperty(dpy, w, property, 0, 4096, True, AnyPropertyType, &type, &format, &n, &after, &data) ==
              Success &&
          data != nullptr)
        text.assign(reinterpret_cast<char *>(data), n);
      if (data != nullptr) XFree(data);
      break;
    }
    // Until the server sends something (the answer, most likely); the
    // bound only keeps a missed wake-up short.
    pollfd incoming = {ConnectionNumber(dpy), POLLIN, 0};
    poll(&incoming, 1, std::min(remaining_ms(deadline), 20));
  }
  XDestroyWindow(dpy, w);
  return text;
}

bool pointer_grabbed(Display *dpy) {
  const int status =
      XGrabPointer(dpy, DefaultRootWindow(dpy), False, 0, GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
  if (status == GrabSuccess) XUngrabPointer(dpy, CurrentTime);
  // Makes sure the release has reached the server before other clients go on.
  XSync(dpy, False);
  return status == AlreadyGrabbed;
}

bool menu_posted(Display *dpy) {
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned int n = 0;
  bool shown = false;
  if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &kids, &n) != 0) {
    for (unsigned int k = 0; k < n && !shown; k++) {
      XWindowAttributes a;
      // Menus bypass the window manager, hence override_redirect. Tooltips do as well, so the
      // pointer grab is required too.
      shown = XGetWindowAttributes(dpy, kids[k], &a) != 0 && a.map_state == IsViewable && a.override_redirect;
    }
    if (kids != nullptr) XFree(kids);
  }
  return shown && pointer_grabbed(dpy);
}

namespace {

// Polls pred every 20 ms; false when timeout_ms passed first.
bool poll_until(const std::function<bool()> &pred, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the clock, so even a timeout of 0 gives it one try.
  while (!pred()) {
    if (remaining_ms(deadline) == 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool xdotool(std::vector<std::string> args, const std::vector<std::string> &env) {
  args.insert(args.begin(), "/usr/bin/xdotool");
  // The caller's env has to name the display, as x_env does.
  return run_child(args, env, 60000).exit_status == 0;
}

}  // namespace

// Replaces a field's text as a user would, and retries the whole sequence until the text read back
// matches or time runs out. The field's ownership of PRIMARY shows that the keys reached it. On
// failure read_back gets the last wrong text or a description of the step that failed.
bool replace_field_text(Display *dpy, Window field, int x, int y, const std::string &text,
                        const std::vector<std::string> &env, int timeout_ms, std::string *read_back) {
  std::string last;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  // Each try waits long enough for a loaded machine to answer.
  const auto step_ms = [&] { return std::min(remaining_ms(deadline), 20000); };
  while (remaining_ms(deadline) > 0) {
    // Nobody owns PRIMARY until the field takes it again.
    XSetSelectionOwner(dpy, XA_PRIMARY, None, CurrentTime);
    // x and y are root window coordinates; screen -1 means the one the pointer is on. The click
    // gives the field the focus.
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    // Selecting is harmless wherever the keys land; deleting waits for
    // the proof that they land in this field.
    if (!xdotool({"key", "End", "shift+Home"}, env)) continue;
    if (!poll_until([&] { return XGetSelectionOwner(dpy, XA_PRIMARY) == field; }, step_ms())) {
      last = "(the field never took the selection; owner " + std::to_string(XGetSelectionOwner(dpy, XA_PRIMARY)) +
             ", field " + std::to_string(field) + ")";
      continue;
    }
    // An empty field owns nothing: a deletion that went nowhere is no harm.
    xdotool({"key", "BackSpace"}, env);
    // A leading minus would read as an option of xdotool.
    if (!text.empty() && text[0] == '-') xdotool({"key", "minus"}, env);
    // The minus has been sent as a key, so "-12" leaves "12" to type.
    const std::string rest = !text.empty() && text[0] == '-' ? text.substr(1) : text;
    if (!rest.empty()) xdotool({"type", "--delay", "5", rest}, env);
    // Ownership is cleared again so that the next check proves a new selection, not the one made
    // before deleting.
    XSetSelectionOwner(dpy, XA_PRIMARY, None, CurrentTime);
    XSync(dpy, False);
    // An empty field has nothing to select, so this case returns without reading back and leaves
    // read_back untouched.
    if (text.empty()) return true;
    xdotool({"key", "End", "shift+Home"}, env);
    if (!poll_until([&] { return XGetSelectionOwner(dpy, XA_PRIMARY) == field; }, step_ms())) {
      last = "(the typed text was not selected)";
      continue;
    }
    last = primary_selection(dpy, step_ms());
    if (last == text) {
      // Drops the selection, so that later typing adds to the text instead of replacing it.
      xdotool({"key", "End"}, env);
      if (read_back != nullptr) *read_back = last;
      return true;
    }
  }
  if (read_back != nullptr) *read_back = last;
  return false;
}

}  // namespace gstest
