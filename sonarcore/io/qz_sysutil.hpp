// Operating-system helpers shared by the list, companion, lock and edit
// file code: file status, who and where we run, copying a file and
// starting an outside program without a shell.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace qz::sys {

struct FileStatus {
  bool exists = false;
  bool directory = false;
  long long size = 0;
  std::time_t mtime = 0;
};

FileStatus file_status(const std::string &path);

// Exists, is not a directory and holds at least one byte.
inline bool is_nonempty_file(const std::string &path) {
  const FileStatus s = file_status(path);
  return s.exists && !s.directory && s.size > 0;
}

// USER, else LOGNAME, else "unknown".
std::string user_name();
// The machine's name (at most 1023 characters), empty when unknown.
std::string host_name();
// The local time as the 24-character date text, without a line feed.
std::string date_text();

// Reads n bytes at `pos` of the open file `fd` without moving its offset,
// retrying interrupted calls; returns how many it got, fewer only at the
// end of the file or on an error.
std::size_t read_at(int fd, void *out, std::size_t n, unsigned long long pos);

// Writes the n bytes at p to `fd`, retrying interrupted calls; false when
// a write fails.
bool write_all(int fd, const char *p, std::size_t n);

// Copies the bytes of `from` into `to` (created or emptied). False when
// either file cannot be had or a write fails; a half copy is removed.
bool copy_file(const std::string &from, const std::string &to);

// Runs argv[0] (looked up on PATH) with the given arguments and waits for
// it. No shell sees the arguments. When `stdout_path` is not empty the
// program's standard output goes to that file (created or emptied).
// Returns the exit status, or -1 when the program could not be started.
int run_program(const std::vector<std::string> &argv, const std::string &stdout_path = {});
// The same, run in the working directory `dir` (ours is left alone); -1
// also when the program cannot enter it.
int run_program_in(const std::string &dir, const std::vector<std::string> &argv,
                   const std::string &stdout_path = {});
// The text a user would type for it: "cd DIR ; prog args", each word
// quoted only where a shell would take it apart. For messages only.
std::string command_text(const std::string &dir, const std::vector<std::string> &argv);

// Programs started without a shell, each one's standard output feeding the
// next one's standard input, the caller reading the last one's output:
//   qz::sys::Pipeline p;
//   if (p.start({{"swathtable", "-I" + name}, {"grdtrack", "-G" + grid}}))
//     while (std::fgets(line, sizeof line, p.output())) ...
// The destructor closes the output and waits for every program.
class Pipeline {
 public:
  Pipeline() = default;
  ~Pipeline();
  Pipeline(const Pipeline &) = delete;
  Pipeline &operator=(const Pipeline &) = delete;

  // Each argv[0] is looked up on PATH. The first program reads `stdin_fd`
  // when it is not -1, else our standard input. False when a program cannot
  // be started; whatever had started is then waited for.
  bool start(const std::vector<std::vector<std::string>> &programs, int stdin_fd = -1);
  // The last program's standard output; null before start or after close.
  std::FILE *output() const { return out_; }
  // Closes the output and waits for every program. Returns the last
  // program's exit status, or -1 when it did not exit normally or none ran.
  int close();

 private:
  std::FILE *out_ = nullptr;
  std::vector<pid_t> pids_;
};

}  // namespace qz::sys
