/*
 * Wraps POSIX calls for file status, user, host and date, descriptor reads and writes, file
 * copying and running programs. Failures come back as default values, empty text, false, a short
 * count or -1, and nothing here throws on its own account. Programs get their arguments as a
 * vector through posix_spawnp, so no shell splits them; shell quoting serves only the text shown
 * to people. A pipeline holds its children and the read end of the last pipe from a successful
 * start until close, which must run to reap them.
 */
#include "io/qz_sysutil.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char **environ;

namespace qz::sys {

FileStatus file_status(const std::string &path) {
  FileStatus s;
  struct stat st {};
  // stat follows symbolic links, so a link to a directory counts as a directory and a dangling
  // link as missing. On failure the defaults stand: not existing, size 0, mtime 0.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return s;
  s.exists = true;
  s.directory = S_ISDIR(st.st_mode);
  s.size = static_cast<long long>(st.st_size);
  s.mtime = st.st_mtime;
  return s;
}

std::string user_name() {
  for (const char *var : {"USER", "LOGNAME"}) {
    if (const char *v = std::getenv(var); v != nullptr) return v;
  }
  return "unknown";
}

std::string host_name() {
  char buf[1024] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return {};
  // gethostname need not terminate a name it had to cut.
  buf[sizeof buf - 1] = '\0';
  return buf;
}

std::string date_text() {
  const std::time_t now = std::time(nullptr);
  struct tm tmv {};
  char buf[64] = {};
  if (::localtime_r(&now, &tmv) == nullptr || ::asctime_r(&tmv, buf) == nullptr) return {};
  std::string s(buf);
  // asctime_r ends its text with a line feed, the 25th character; dropping it leaves 24.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

namespace {
// Owns one descriptor and closes it on scope exit, with -1 meaning none. Copying is deleted
// because two owners would close the same number twice.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
};

}  // namespace

bool write_all(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take fewer bytes than asked: if 60 of 100 go out, p moves on 60 and the loop
    // retries the other 40.
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::size_t read_at(int fd, void *out, std::size_t n, unsigned long long pos) {
  std::size_t held = 0;
  while (held < n) {
    // Both the target and the file position advance by what is already held, so a short read
    // resumes where it stopped.
    const ssize_t got = ::pread(fd, static_cast<char *>(out) + held, n - held, static_cast<off_t>(pos + held));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    held += static_cast<std::size_t>(got);
  }
  return held;
}

bool copy_file(const std::string &from, const std::string &to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) return false;
  bool ok = true;
  {
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    // Returns before the unlink below, so a target that could not be opened is not removed.
    if (out.fd < 0) return false;
    char buf[65536];
    for (;;) {
      const ssize_t r = ::read(in.fd, buf, sizeof buf);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) ok = false;
      if (r <= 0) break;
      if (!write_all(out.fd, buf, static_cast<size_t>(r))) {
        ok = false;
        break;
      }
    }
    // Closed by hand because some file systems report a failed write only at close. Setting -1
    // afterwards keeps the destructor from closing that number again.
    if (::close(out.fd) != 0) ok = false;
    out.fd = -1;
  }
  if (!ok) ::unlink(to.c_str());
  return ok;
}

int run_program(const std::vector<std::string> &argv, const std::string &stdout_path) {
  return run_program_in({}, argv, stdout_path);
}

namespace {
std::string shell_word(const std::string &w) {
  // An unquoted empty word would vanish from the command line.
  if (w.empty()) return "''";
  bool plain = true;
  for (const unsigned char c : w)
    if (!(std::isalnum(c) || std::strchr("_./=:,+@%-", c) != nullptr)) plain = false;
  if (plain) return w;
  std::string q = "'";
  // A single quote cannot stand inside single quotes, so each one closes the quoting, adds an
  // escaped quote and reopens it: it's becomes 'it'\''s'.
  for (const char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
}  // namespace

std::string command_text(const std::string &dir, const std::vector<std::string> &argv) {
  std::string text;
  if (!dir.empty()) text = "cd " + shell_word(dir) + " ; ";
  for (size_t i = 0; i < argv.size(); ++i) text += (i > 0 ? " " : "") + shell_word(argv[i]);
  return text;
}

int run_program_in(const std::string &dir, const std::vector<std::string> &argv, const std::string &stdout_path) {
  if (argv.empty()) return -1;
  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  // The pointers borrow from argv, which must stay unchanged until the spawn returns.
  for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  // File actions run in the order added. Opening the output before the change of directory makes a
  // relative stdout_path count from our directory, not from dir.
  if (!stdout_path.empty() && posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(),
                                                               O_WRONLY | O_CREAT | O_TRUNC, 0666) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  if (!dir.empty() && posix_spawn_file_actions_addchdir_np(&actions, dir.c_str()) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  pid_t pid = 0;
  // A program named by a relative path is found from the new directory.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A program ended by a signal has no exit status and gives -1.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}

namespace {
int wait_for(pid_t pid) {
  int wstatus = 0;
  while (::waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
}
}  // namespace

Pipeline::~Pipeline() {
  close();
}

bool Pipeline::start(const std::vector<std::vector<std::string>> &programs, int stdin_fd) {
  close();
  if (programs.empty()) return false;
  int in = stdin_fd;  // what the next program reads
  bool ok = true;
  for (const auto &argv : programs) {
    if (argv.empty()) {
      ok = false;
      break;
    }
    int fds[2];
    // Close-on-exec keeps a child from holding stray pipe ends; an extra write end would keep its
    // reader from seeing end of file.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
      ok = false;
      break;
    }
    std::vector<char *> args;
    args.reserve(argv.size() + 1);
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    pid_t pid = 0;
    int rc = posix_spawn_file_actions_init(&actions);
    if (rc == 0) {
      // dup2 clears close-on-exec on the copies; the originals close at exec.
      if (in >= 0) rc = posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
      if (rc == 0) rc = posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
      if (rc == 0) rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
    }
    ::close(fds[1]);
    // The child has its own copy by now. The caller's stdin_fd is never closed here.
    if (in >= 0 && in != stdin_fd) ::close(in);
    in = fds[0];
    if (rc != 0) {
      ok = false;
      break;
    }
    pids_.push_back(pid);
  }
  // From here the stream owns the descriptor, and fclose releases both.
  if (ok) out_ = ::fdopen(in, "r");
  if (out_ == nullptr) {
    if (in >= 0 && in != stdin_fd) ::close(in);
    // The programs already started would feed a pipe nobody reads.
    for (pid_t pid : pids_) {
      ::kill(pid, SIGTERM);
      wait_for(pid);
    }
    pids_.clear();
    return false;
  }
  return true;
}

int Pipeline::close() {
  // Closing comes before waiting: a program still writing to a full pipe would otherwise block,
  // and the wait with it.
  if (out_ != nullptr) std::fclose(out_);
  out_ = nullptr;
  int status = -1;
  // Each pass overwrites status, so the last program's result is what remains.
  for (pid_t pid : pids_) status = wait_for(pid);
  pids_.clear();
  return status;
}

}  // namespace qz::sys
