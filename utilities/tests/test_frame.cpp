// The option scanner on its own (short groups, arguments, the end of
// scanning, the long-option rules) and the frame's failure messages.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qz_swathread.h"
#include "qz_utilframe.h"
#include "qzu_run.hpp"
#include "sonarcore/qz_status.h"
#include "swath_samples.hpp"

namespace test_frame {

namespace {

const char *error_text(int error) {
  const char *message = "";
  qz_error(0, error, &message);
  return message;
}

constexpr qzu::LongOption kLong[] = {
    {"verbose", false},       {"help", false},        {"input", true, 'I'},   {"in", false},
    {"ignore-unflag", false}, {"ignore-flag", false}, {"ignore-zero", false},
};

// A command line as main() receives it.
struct Argv {
  explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
    words_.insert(words_.begin(), "prog");
    for (auto &w : words_) ptrs_.push_back(w.data());
    ptrs_.push_back(nullptr);
  }
  int argc() const { return static_cast<int>(words_.size()); }
  char **argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char *> ptrs_;
};

struct Scanned {
  std::vector<std::string> seen;
  bool bad = false;
  std::string err;
};

Scanned scan(const std::vector<std::string> &words, const char *optstring, bool with_long) {
  Argv args(words);
  Scanned s;
  testing::internal::CaptureStderr();
  qzu::Scanner scanner(args.argc(), args.argv(), optstring,
                       with_long ? std::span<const qzu::LongOption>(kLong) : std::span<const qzu::LongOption>());
  while (auto opt = scanner.next()) {
    std::string text = opt->long_index >= 0 ? "--" + std::string(opt->name) : std::string(1, opt->letter);
    if (opt->arg != nullptr) text += std::string("=") + opt->arg;
    s.seen.push_back(text);
  }
  s.err = testing::internal::GetCapturedStderr();
  s.bad = scanner.bad();
  return s;
}

struct Case {
  std::vector<std::string> words;
  bool with_long;
  bool posixly_correct;
  std::vector<std::string> seen;
  std::string err;  // empty: no bad option
};

TEST(Scanner, Table) {
  const Case kCases[] = {
      {{"-VV", "-v"}, false, false, {"V", "V", "v"}, ""},
      {{"-F41"}, false, false, {"F=41"}, ""},
      {{"-VF", "9"}, false, false, {"V", "F=9"}, ""},
      {{"-I", "-V"}, false, false, {"I=-V"}, ""},
      {{"-V", "-I"}, false, false, {"V"}, "prog: option requires an argument -- I\n"},
      {{"-Q", "-V"}, false, false, {"V"}, "prog: unknown option -- Q\n"},
      {{"-V:"}, false, false, {"V"}, "prog: unknown option -- :\n"},
      {{"file", "-V"}, false, false, {}, ""},
      {{"-", "-V"}, false, false, {}, ""},
      {{"-V", "--", "-H"}, false, false, {"V"}, ""},
      {{"--verb"}, true, false, {"--verbose"}, ""},
      {{"--in"}, true, false, {"--in"}, ""},
      {{"--ignore"}, true, false, {"--ignore-unflag"}, ""},
      {{"--i"}, true, false, {}, "prog: ambiguous option -- i\n"},
      {{"--i=x"}, true, false, {}, "prog: ambiguous option -- i\n"},
      {{"--input=a b", "-V"}, true, false, {"--input=a b", "V"}, ""},
      {{"--inp", "-V"}, true, false, {"--input=-V"}, ""},
      {{"--input"}, true, false, {}, "prog: option requires an argument -- input\n"},
      {{"--help=1"}, true, false, {}, "prog: option doesn't take an argument -- help\n"},
      {{"--nope=3", "-V"}, true, false, {"V"}, "prog: unknown option -- nope=3\n"},
      {{"file", "--verbose", "-H"}, true, false, {"--verbose", "H"}, ""},
      {{"file", "--verbose"}, true, true, {}, ""},
      {{"--help", "--", "--verbose"}, true, false, {"--help"}, ""},
  };
  for (const Case &c : kCases) {
    std::string label;
    for (const auto &w : c.words) label += w + " ";
    SCOPED_TRACE(label + (c.posixly_correct ? "(POSIXLY_CORRECT)" : ""));
    if (c.posixly_correct) setenv("POSIXLY_CORRECT", "1", 1);
    const Scanned s = scan(c.words, "VvHhF:f:I:i:", c.with_long);
    unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(s.seen, c.seen);
    EXPECT_EQ(s.err, c.err);
    EXPECT_EQ(s.bad, !c.err.empty());
  }
}

// --input and -I reach a program as the same letter.
TEST(Scanner, LongOptionCarriesItsLetter) {
  Argv args({"--input=x", "-Iy"});
  qzu::Scanner scanner(args.argc(), args.argv(), "I:", kLong);
  const auto first = scanner.next();
  const auto second = scanner.next();
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->letter, 'I');
  EXPECT_STREQ(first->arg, "x");
  EXPECT_EQ(second->letter, 'I');
  EXPECT_STREQ(second->arg, "y");
  EXPECT_FALSE(scanner.next());
}

constexpr qzu::ProgramSpec kWalker{
    .name = "WALKER", .description = "d", .usage = "walker [-Ifile]", .optstring = "I:VvHh"};

// The messages of a failed input walk, with the status to end with.
TEST(Frame, InputFailures) {
  Argv args({});
  const qzu::Frame frame(kWalker, args.argc(), args.argv());
  struct Case {
    std::function<int()> call;
    int status;
    std::string err;
  };
  const Case kCases[] = {
      {[&] { return frame.datalist_failed("list.qz-1"); }, 2,
       "\nUnable to open data list file: list.qz-1\n\nProgram <WALKER> Terminated\n"},
      {[&] { return frame.read_init_failed(2, "a.all"); }, 2,
       "\nSONARCORE Error returned from function <qz_read_init>:\n" + std::string(error_text(2)) +
           "\n\nMultibeam File <a.all> not initialized for reading\n"
           "The file cannot be read: No such file or directory\n\nProgram <WALKER> Terminated\n"},
      {[&] { return frame.arrays_failed(1); }, 1,
       "\nSONARCORE Error allocating data arrays:\n" + std::string(error_text(1)) +
           "\n\nProgram <WALKER> Terminated\n"},
  };
  for (const Case &c : kCases) {
    testing::internal::CaptureStderr();
    const int status = c.call();
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
  }
}

// An area is four coordinates in the forms qz_get_bounds knows, not turned
// round; anything else is refused and the bounds keep their values.
TEST(Frame, BoundsValue) {
  struct Case {
    std::string arg;
    bool ok;
    double want[4];
  };
  const Case kCases[] = {
      {"30/31/44/45", true, {30, 31, 44, 45}},
      {"10:30W/10w/-0:30/44:30:36", true, {-10.5, -10, -0.5, 44.51}},
      {" 30 / 31E /44S /45 ", true, {30, 31, -44, 45}},
      {"5/5/60/60", true, {5, 5, 60, 60}},  // a point, with a bin size given
      {"179/181/-90/90", true, {179, 181, -90, 90}},
      {"nan/31/44/45", false, {}},
      {"30/inf/44/45", false, {}},
      {"1,5/31/44/45", false, {}},
      {"30/31/44/45x", false, {}},
      {"0x10/31/44/45", false, {}},
      {"1e1/31/44/45", false, {}},
      {"30/31/44", false, {}},
      {"30/31/44/45/46", false, {}},
      {"30//44/45", false, {}},
      {"31/30/44/45", false, {}},
      {"30/31/45/44", false, {}},
      {"", false, {}},
      {"1" + std::string(400, '0') + "/1/2/3", false, {}},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.arg);
    Argv args({});
    qzu::Frame frame(kWalker, args.argc(), args.argv());
    std::string arg = c.arg;
    const qzu::Option opt{'R', -1, {}, arg.c_str()};
    double bounds[4] = {-1, -2, -3, -4};
    testing::internal::CaptureStderr();
    EXPECT_EQ(frame.bounds_value(opt, bounds), c.ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(frame.bad(), !c.ok);
    EXPECT_EQ(err.find("option -R") != std::string::npos, !c.ok) << err;
    const double unchanged[4] = {-1, -2, -3, -4};
    const double *want = c.ok ? c.want : unchanged;
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(bounds[i], want[i], 1e-9) << i;
  }
}

// Real-number options take decimal numbers in the forms people write, and
// refuse what strtod alone would take besides: hexadecimal, infinities and
// NaNs, as whole-number options refuse hexadecimal.
TEST(Frame, RealOptionValues) {
  struct Case {
    const char *arg;
    bool ok;
    double want;
  };
  const Case kCases[] = {
      {"1.5", true, 1.5},     {" -2.5e3 ", true, -2500}, {"+.5", true, 0.5},     {"5.", true, 5},
      {"1E2", true, 100},     {"-0", true, 0},           {"0x10", false, 0},     {"0X1p4", false, 0},
      {"-0x8", false, 0},     {" 0x1.8p1", false, 0},    {"inf", false, 0},      {"-Infinity", false, 0},
      {"nan", false, 0},      {"NAN(1)", false, 0},      {"1e999", false, 0},    {"", false, 0},
      {"1,5", false, 0},      {"5x", false, 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.arg);
    Argv args({});
    qzu::Frame frame(kWalker, args.argc(), args.argv());
    std::string arg = c.arg;
    const qzu::Option opt{'C', -1, {}, arg.c_str()};
    double value = -7;
    testing::internal::CaptureStderr();
    EXPECT_EQ(frame.double_value(opt, value), c.ok);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(frame.bad(), !c.ok) << err;
    EXPECT_EQ(value, c.ok ? c.want : -7);
    // The same number among others separated by '/'.
    double values[2] = {-7, -7};
    EXPECT_EQ(qzu::read_numbers(("1/" + arg).c_str(), values, 2), c.ok ? 2u : 0u);
  }
}

// The input walk hands on data files in list order, nested lists included.
TEST(Frame, WalksDatalists) {
  qzu::test::TempDir dir;
  for (const char *name : {"a.fbt", "b.txt", "c.fbt"})
    qzu::test::write_file(dir.path(name), "x");  // lists skip empty files
  qzu::test::write_file(dir.path("inner.qz-1"), "c.fbt 71\n");
  qzu::test::write_file(dir.path("list.qz-1"), "a.fbt 71\nb.txt 162 2.5\n" + dir.path("inner.qz-1") + " -1\n");
  Argv args({});
  const qzu::Frame frame(kWalker, args.argc(), args.argv());

  std::vector<std::string> seen;
  auto record = [&](const qzu::InputFile &f) -> std::optional<int> {
    seen.push_back(std::filesystem::path(f.path).filename().string() + " " + std::to_string(f.format) + " " +
                   std::to_string(f.weight));
    return std::nullopt;
  };
  int format = -1;
  EXPECT_EQ(frame.walk_input(dir.path("list.qz-1"), format, 0, record), std::nullopt);
  EXPECT_EQ(seen, (std::vector<std::string>{"a.fbt 71 1.000000", "b.txt 162 2.500000", "c.fbt 71 1.000000"}));

  // A status from a file ends the walk with it.
  int calls = 0;
  format = -1;
  EXPECT_EQ(frame.walk_input(dir.path("list.qz-1"), format, 0,
                             [&](const qzu::InputFile &) -> std::optional<int> {
                               ++calls;
                               return 7;
                             }),
            7);
  EXPECT_EQ(calls, 1);

  // Format 0 is guessed from the name; a single file is handed on once.
  seen.clear();
  format = 0;
  EXPECT_EQ(frame.walk_input("line.fbt", format, 0, record), std::nullopt);
  EXPECT_EQ(format, 71);
  EXPECT_EQ(seen, std::vector<std::string>{"line.fbt 71 1.000000"});

  format = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(frame.walk_input(dir.path("none.qz-1"), format, 0, record), 2);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\nUnable to open data list file: " + dir.path("none.qz-1") + "\n\nProgram <WALKER> Terminated\n");
}

}  // namespace

namespace {

// A name whose format is read from the file's first bytes, with no file
// behind it: an open failure on standard error, not a format.
TEST(Frame, FormatGuessOnAMissingFileIsAnOpenFailure) {
  qzu::test::TempDir dir;
  Argv args({});
  const qzu::Frame frame(kWalker, args.argc(), args.argv());
  int format = 0;
  int calls = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(frame.walk_input(dir.path("none.all"), format, 0,
                             [&](const qzu::InputFile &) -> std::optional<int> {
                               ++calls;
                               return std::nullopt;
                             }),
            2);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(calls, 0);
  EXPECT_NE(err.find("SONARCORE Error returned from function <qz_get_format>:\nUnable to open file"), std::string::npos)
      << err;
  EXPECT_NE(err.find("\nMultibeam File <" + dir.path("none.all") + "> not initialized for reading\n"),
            std::string::npos);
}

}  // namespace

namespace {

// In a forked child: an output over `target` opened and half written, never
// destroyed since the run ends first. False when it cannot be opened.
bool half_written(const std::string &target, bool swath) {
  if (swath) {
    int error = 0;
    return (new qzu::SwathOutput)->open(0, target, 71, &error);
  }
  auto *out = new qzu::OutputFile;
  if (!out->open(target)) return false;
  std::fputs(std::string(100000, 'x').c_str(), out->get());
  return true;
}

// After the run: `target` alone in its folder, as it was before.
void expect_only_the_earlier(const qzu::test::TempDir &dir, const std::string &target) {
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{std::filesystem::path(target).filename()});
  EXPECT_EQ(qzu::test::read_file(target), "old results\n");
}

}  // namespace

// A run ended by a signal (or by an exception nobody catches) while its
// output is half written leaves no temporary file or folder beside the data,
// the old output as it was, and still ends by that signal.
TEST(Output, ASignalRemovesTheTemporariesAndStillEndsTheRun) {
  const struct {
    int sig;
    bool swath;
  } cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGXFSZ, false}, {SIGABRT, false},
               {SIGINT, true},  {SIGTERM, true},  {SIGHUP, true},  {SIGABRT, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(strsignal(c.sig)) + (c.swath ? " swath output" : " output file"));
    qzu::test::TempDir dir;
    const std::string target = dir.path(c.swath ? "out.qz71" : "out.txt");
    qzu::test::write_file(target, "old results\n");
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!half_written(target, c.swath)) _exit(3);
      // An exception caught by nobody (on this thread the test's own catch would be).
      if (c.sig == SIGABRT) std::thread([] { throw std::runtime_error("caught by nobody"); }).join();
      ::raise(c.sig);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), c.sig);
    expect_only_the_earlier(dir, target);
  }
}

// Memory run out in a program's own code, where nothing catches it, ends
// the run as a failure: a message, exit 1, no temporary file or folder left
// and the earlier output as it was. Another exception still aborts.
TEST(Output, MemoryRunOutIsAFailureThatLeavesNoTemporary) {
  enum class Thrown { BadAlloc, ArrayTooLong, Other };
  const struct {
    Thrown thrown;
    bool swath;
  } cases[] = {{Thrown::BadAlloc, false}, {Thrown::BadAlloc, true}, {Thrown::ArrayTooLong, false},
               {Thrown::Other, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.thrown)) + (c.swath ? " swath output" : " output file"));
    qzu::test::TempDir dir;
    const std::string target = dir.path(c.swath ? "out.qz71" : "out.txt");
    qzu::test::write_file(target, "old results\n");
    int err_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::dup2(err_pipe[1], 2);
      ::close(err_pipe[0]);
      Argv args({});
      const qzu::Frame frame(kWalker, args.argc(), args.argv());
      if (!half_written(target, c.swath)) _exit(3);
      // On another thread: on this one the test's own catch would take it.
      std::thread([&c] {
        if (c.thrown == Thrown::BadAlloc) throw std::bad_alloc();
        if (c.thrown == Thrown::Other) throw std::runtime_error("caught by nobody");
        volatile std::size_t count = SIZE_MAX / 4;
        delete[] new double[count];
      }).join();
      _exit(4);
    }
    ::close(err_pipe[1]);
    std::string err;
    char buf[4096];
    for (ssize_t n; (n = ::read(err_pipe[0], buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
    ::close(err_pipe[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    if (c.thrown == Thrown::Other) {
      ASSERT_TRUE(WIFSIGNALED(status)) << err;
      EXPECT_EQ(WTERMSIG(status), SIGABRT);
      EXPECT_EQ(err.find("Out of memory"), std::string::npos) << err;
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status) << "\n" << err;
      EXPECT_EQ(WEXITSTATUS(status), QZ_ERROR_NO_MEMORY);
      EXPECT_EQ(err, "\nOut of memory\n\nProgram <WALKER> Terminated\n");
    }
    expect_only_the_earlier(dir, target);
  }
}

// A run ended as its swath output is moved into place, with no earlier
// output to keep, leaves no temporary folder (nor the empty one inside that
// would have kept the earlier files) and no output.
TEST(Output, ARunEndedWhileMovingANewOutputLeavesNoFolder) {
  qzu::test::TempDir dir;
  samples::copy(dir, "all/em710_g.all");
  const auto options = qzu::test::failing_disk(dir.path(), {{"FAILING_DISK_RENAME_SIGNAL", "/new.qz71"}});
  const auto r = qzu::test::run("swathconvert", {"-F58/71", "-I", "em710_g.all", "-O", "new.qz71"}, options);
  EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
  std::vector<std::string> names;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir.path()))
    names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"em710_g.all"});
}

// A listing whose standard output fails (a full disk here; a closed pipe
// with SIGPIPE ignored takes the same way) says so once.
TEST(Output, AFailedStandardOutputIsSaidOnce) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  for (const char *program : {"swathtable", "tracktable"}) {
    SCOPED_TRACE(program);
    qzu::test::TempDir dir;
    qzu::test::RunOptions options;
    options.cwd = dir.path();
    options.env = {{"HOME", dir.path()}};
    options.stdout_path = "/dev/full";
    const auto r = qzu::test::run(program, {"-F58", "-I", samples::path("all/em710_g.all")}, options);
    EXPECT_EQ(r.status, QZ_ERROR_WRITE_FAIL) << r.err;
    std::size_t said = 0;
    for (std::size_t at = r.err.find("Unable to write"); at != std::string::npos;
         at = r.err.find("Unable to write", at + 1))
      ++said;
    EXPECT_EQ(said, 1u) << r.err;
  }
}

// A disk whose errors show only when the data is flushed to it (a network
// disk, a thin volume): a text output and the parameter file that would
// replace files fail and leave those files as they were.
TEST(Output, AFailedFlushLeavesTheEarlierFiles) {
  const struct {
    const char *program;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  } cases[] = {
      {"gnsswaterlevel", {"-F58", "-I", "x.all", "-M"}, {"x.all.gps.tde", "x.all.par"}},
      {"flagsextract", {"-F58", "-I", "x.all", "-O", "x.esf"}, {"x.esf"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.program);
    qzu::test::TempDir dir;
    // A line with position fixes: a tide is written and set in its parameters.
    samples::copy(dir, "all/em2040_0077_belgica.all");
    std::filesystem::rename(dir.path("em2040_0077_belgica.all"), dir.path("x.all"));
    const auto names = [&dir] {
      std::vector<std::string> all;
      for (const auto &e : std::filesystem::directory_iterator(dir.path())) all.push_back(e.path().filename());
      std::sort(all.begin(), all.end());
      return all;
    };
    // Earlier outputs of the same run, each marked.
    const std::string mark = "## earlier\n";
    ASSERT_EQ(samples::run(dir, c.program, c.args).status, 0);
    for (const auto &name : c.outputs)
      qzu::test::write_file(dir.path(name), qzu::test::read_file(dir.path(name)) + mark);
    const std::vector<std::string> before = names();
    const auto options =
        qzu::test::failing_disk(dir.path(), {{"FAILING_DISK_DIR", dir.path() + "/"}, {"FAILING_DISK_FSYNC", "1"}});
    const auto r = qzu::test::run(c.program, c.args, options);
    EXPECT_EQ(r.status, QZ_ERROR_WRITE_FAIL) << r.err;
    for (const auto &name : c.outputs) {
      const std::string bytes = qzu::test::read_file(dir.path(name));
      EXPECT_TRUE(bytes.size() > mark.size() && bytes.ends_with(mark)) << name << "\n" << r.err;
    }
    EXPECT_EQ(names(), before);
  }
}

}  // namespace test_frame
