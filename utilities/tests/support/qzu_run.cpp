/*
 * Starts a program as a child process on three pipes, feeds it input while collecting both output
 * streams, and reaps it once both streams close or the deadline passes. The argument and
 * environment strings are built before the child exists, because after vfork it runs in the
 * parent's memory until execve. The measured variant goes through the same path with a small
 * python3 parent in between, whose extra line on standard error is parsed and cut off again.
 * Around this stand helpers for environments, temporary directories and whole-file access.
 */
#include "qzu_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

extern char **environ;

namespace qzu::test {

namespace {

// The environment handed to the child, built before fork.
std::vector<std::string> child_environment(const RunOptions &options) {
  std::vector<std::string> env;
  // Compares only the part before the first '=', so "HOME=/tmp" is matched as "HOME"; an entry
  // without '=' is compared whole.
  auto overridden = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    for (const auto &[key, value] : options.env)
      if (key == name) return true;
    for (const auto &key : options.unset)
      if (key == name) return true;
    return false;
  };
  for (char **e = environ; *e != nullptr; ++e)
    if (!overridden(*e)) env.emplace_back(*e);
  // Added after the filter, so a name listed both to set and to unset ends up set.
  for (const auto &[key, value] : options.env) env.push_back(key + "=" + value);
  return env;
}

// The pointers lead into the strings' own buffers, so `texts` must outlive them and stay
// unchanged. The closing null is what execve takes as the end of the list.
std::vector<char *> pointers(std::vector<std::string> &texts) {
  std::vector<char *> p;
  for (auto &t : texts) p.push_back(t.data());
  p.push_back(nullptr);
  return p;
}

// Owns both ends: 0 reads, 1 writes. An end set to -1 is closed already, so close_end may be
// called again and the destructor closes just what is left.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    // With O_CLOEXEC the child's spare copies vanish at execve. Otherwise the program would hold
    // the write end of its own input and never see it end.
    if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    close_end(0);
    close_end(1);
  }
  void close_end(int i) {
    if (fd[i] >= 0) close(fd[i]);
    fd[i] = -1;
  }
};

}  // namespace

RunOptions failing_disk(const std::string &dir, std::vector<std::pair<std::string, std::string>> switches) {
  RunOptions options;
  options.cwd = dir;
  // Our own options are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0".
  const char *asan = std::getenv("ASAN_OPTIONS");
  // The shim comes before the sanitizer's runtime in the load order.
  options.env = {{"HOME", dir},
                 {"LD_PRELOAD", QZ_FAILING_DISK},
                 {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"}};
  options.env.insert(options.env.end(), switches.begin(), switches.end());
  return options;
}

std::string program_path(const std::string &name) {
  return name.starts_with("/") ? name : std::string(QZ_BIN_DIR) + "/" + name;
}

RunResult run(const std::string &program, const std::vector<std::string> &args, const RunOptions &options) {
  std::vector<std::string> argv_texts{program_path(program)};
  argv_texts.insert(argv_texts.end(), args.begin(), args.end());
  std::vector<std::string> env_texts = child_environment(options);
  std::vector<char *> argv = pointers(argv_texts);
  std::vector<char *> envp = pointers(env_texts);

  // A program that exits without reading its input must not kill the test.
  static const bool sigpipe_ignored = [] { return signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)sigpipe_ignored;

  Pipe in, out, err;
  // vfork: copying the page tables of a sanitized test process (and the
  // copy-on-write faults after it) cost more than the program's own start-up.
  // Until execve the child only makes system calls, none through a sanitizer
  // interceptor (which would write the parent's memory).
  const pid_t pid = vfork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The program gets SIGPIPE's default back: an ignored signal stays
    // ignored across execve.
    struct {
      // The fields follow the kernel's layout, not libc's, because the raw system call below goes
      // past libc.
      void (*handler)(int);
      unsigned long flags;
      void (*restorer)();
      unsigned long mask;
    } const default_action{SIG_DFL, 0, nullptr, 0};
    syscall(SYS_rt_sigaction, SIGPIPE, &default_action, nullptr, sizeof default_action.mask);
    // The copies made by dup2 do not inherit close-on-exec, so these three stay open in the
    // program.
    dup2(in.fd[0], STDIN_FILENO);
    dup2(out.fd[1], STDOUT_FILENO);
    dup2(err.fd[1], STDERR_FILENO);
    // Opened before the chdir below, so a relative path counts from the parent's directory, not
    // from `cwd`. The output pipe then gets no data and result.out stays empty.
    if (!options.stdout_path.empty()) {
      const int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    }
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    // 126 stands for a failed set-up and 127 for a failed execve, as in a shell. _exit rather than
    // exit, since exit handlers and stdio buffers here are the parent's.
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a write end itself, reading would never
  // reach end of file.
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);
  // A blocking write of a large input could stall here while the program stalls on a full output
  // pipe, and neither would move again.
  fcntl(in.fd[1], F_SETFL, O_NONBLOCK);

  RunResult result;
  std::size_t written = 0;
  if (options.input.empty()) in.close_end(1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  char buffer[65536];
  bool timed_out = false;
  // Runs until both outputs reach end of file, which is not the same as the program's exit: a
  // process it leaves behind with the pipes open keeps the loop going up to the deadline.
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out.fd[0] >= 0) fds[n++] = {out.fd[0], POLLIN, 0};
    if (err.fd[0] >= 0) fds[n++] = {err.fd[0], POLLIN, 0};
    if (in.fd[1] >= 0) fds[n++] = {in.fd[1], POLLOUT, 0};
    // Recomputed on each pass, so an interrupted poll does not extend the deadline. Less than a
    // millisecond left is cut to 0 and counts as timed out.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // Hang-ups and errors show in revents too, though not asked for; the read or write below
      // then finds out what happened.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in.fd[1]) {
        const ssize_t w = write(in.fd[1], options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        // Marking everything as written makes the next line close the pipe. EAGAIN only means the
        // pipe is full, and the rest waits for the next poll.
        if (w < 0 && errno != EAGAIN) written = options.input.size();  // reader gone
        if (written >= options.input.size()) in.close_end(1);
        continue;
      }
      const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
      if (r > 0) {
        (fds[i].fd == out.fd[0] ? result.out : result.err).append(buffer, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EINTR) {
        (fds[i].fd == out.fd[0] ? out : err).close_end(0);
      }
    }
  }
  // A program killed here reports 128 + 9 = 137.
  if (timed_out) kill(pid, SIGKILL);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {}
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  return result;
}

MeasuredRun run_measured(const std::string &program, const std::vector<std::string> &args, RunOptions options) {
  static const std::string kScript =
      "import resource, subprocess, sys\n"
      "code = subprocess.call(sys.argv[1:])\n"
      "u = resource.getrusage(resource.RUSAGE_CHILDREN)\n"
      "sys.stderr.write('\\nqzu-measured %d %d\\n' % (u.ru_maxrss, u.ru_minflt))\n"
      "sys.exit(code)\n";
  const char *asan = std::getenv("ASAN_OPTIONS");
  std::string asan_options = asan != nullptr ? asan : "";
  // A value in the caller's options replaces the inherited one; it is then taken out and added
  // back once, so that the child gets a single ASAN_OPTIONS with the extra setting at its end.
  for (const auto &[name, value] : options.env)
    if (name == "ASAN_OPTIONS") asan_options = value;
  std::erase_if(options.env, [](const auto &e) { return e.first == "ASAN_OPTIONS"; });
  options.env.emplace_back("ASAN_OPTIONS", asan_options + ":quarantine_size_mb=0");
  std::vector<std::string> words = {"python3", "-c", kScript, program_path(program)};
  words.insert(words.end(), args.begin(), args.end());
  MeasuredRun m;
  // env looks python3 up on the child's PATH.
  m.result = run("/usr/bin/env", words, options);
  // The last marker is the script's own, whatever the program printed before it. Its leading
  // newline is erased with it, which leaves the program's text as it was. Without a marker, as
  // after a timeout, both figures stay -1.
  const auto at = m.result.err.rfind("\nqzu-measured ");
  if (at != std::string::npos) {
    std::sscanf(m.result.err.c_str() + at, "\nqzu-measured %ld %ld", &m.peak_kb, &m.minor_faults);
    m.result.err.erase(at);
  }
  return m;
}

TempDir::TempDir() {
  // mkdtemp overwrites the X's in place, so it needs a writable string.
  std::string tmpl = (std::filesystem::temp_directory_path() / "qzu_test_XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // With an error code remove_all reports failure instead of throwing, which a destructor must not
  // do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Whole blocks, not a character at a time: the tests snapshot every file of
// a folder around each program run, and test code is built without
// optimisation.
std::string read_file(const std::string &path) {
  // The last, short block sets the stream's fail state but still has a gcount, so it is appended
  // before the loop ends. A file that cannot be opened reads as empty.
  std::string bytes;
  std::ifstream in(path, std::ios::binary);
  char buffer[65536];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  return bytes;
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool file_exists(const std::string &path) {
  return std::filesystem::exists(path);
}

}  // namespace qzu::test
