/*
 * Forks a child whose three standard streams are pipes, feeds it the input, collects both outputs
 * until they close or time runs out, then reaps it and reduces its end to one number. The parent
 * closes the pipe ends it does not use before it reads, because end of file arrives only when the
 * last writer is gone. Small helpers build program paths and look at the files left behind.
 */
#include "child_run.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace childrun {

std::string program(const std::string &name) { return std::string(QZ_BIN_DIR) + "/" + name; }

bool any_named(const std::string &dir, const std::string &prefix) {
  std::error_code ec;
  // With the error code passed in, a folder that cannot be opened gives an empty range, so the
  // answer is false and not an exception.
  for (const auto &entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.path().filename().string().starts_with(prefix)) return true;
  return false;
}

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

// Pipe ends that close themselves.
struct Pipe {
  // -1 marks an end as closed, so close_end can be repeated and the destructor skips what run()
  // already closed.
  int fd[2] = {-1, -1};
  Pipe() {
    // Close-on-exec drops the child's original descriptors at execv, while the dup2 copies stay
    // open. Otherwise the child would hold the write end of its own standard input and never see
    // it end.
    if (pipe2(fd, O_CLOEXEC) != 0) fd[0] = fd[1] = -1;
  }
  ~Pipe() {
    close_end(0);
    close_end(1);
  }
  void close_end(int i) {
    if (fd[i] >= 0) ::close(fd[i]);
    fd[i] = -1;
  }
};

}  // namespace

Result run(const std::vector<std::string> &argv, const Options &options) {
  Result result;
  if (argv.empty()) return result;
  Pipe in, out, err;
  std::vector<char *> args;
  for (const auto &word : argv) args.push_back(const_cast<char *>(word.c_str()));
  // execv needs the closing null. The pointers borrow from argv, which outlives their use here.
  args.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    dup2(in.fd[0], STDIN_FILENO);
    dup2(out.fd[1], STDOUT_FILENO);
    dup2(err.fd[1], STDERR_FILENO);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    if (!options.home.empty()) setenv("HOME", options.home.c_str(), 1);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit leaves without running the exit handlers or flushing
    // the stream buffers copied from the parent.
    _exit(127);
  }
  in.close_end(0);
  out.close_end(1);
  err.close_end(1);
  // Small inputs only: the pipe buffer takes them without blocking.
  if (!options.input.empty()) {
    [[maybe_unused]] ssize_t n = write(in.fd[1], options.input.data(), options.input.size());
  }
  in.close_end(1);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  bool killed = false;
  std::string *sinks[2] = {&result.out, &result.err};
  Pipe *sources[2] = {&out, &err};
  // Both outputs are polled together, so a child that fills one pipe is not stuck while the parent
  // waits on the other.
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    pollfd fds[2];
    int n = 0;
    int which[2];
    for (int i = 0; i < 2; ++i)
      if (sources[i]->fd[0] >= 0) {
        fds[n] = {sources[i]->fd[0], POLLIN, 0};
        which[n++] = i;
      }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count())) < 0) continue;
    for (int k = 0; k < n; ++k) {
      if ((fds[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[65536];
      // A hang-up may still leave data in the pipe, so only a read that returns no bytes closes
      // the source.
      const ssize_t got = read(fds[k].fd, buffer, sizeof buffer);
      if (got > 0)
        sinks[which[k]]->append(buffer, static_cast<size_t>(got));
      else
        sources[which[k]]->close_end(0);
    }
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A child ended by SIGTERM (15) gives 143, while one killed at the deadline gives -2.
  if (killed)
    result.status = -2;
  else if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  return result;
}

}  // namespace childrun
