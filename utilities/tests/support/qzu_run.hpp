// Runs a built program as a user would: arguments in, standard input fed,
// standard output, standard error and exit status captured. Programs are
// started with fork and exec, never through a shell.
#ifndef QZU_RUN_HPP
#define QZU_RUN_HPP

#include <string>
#include <utility>
#include <vector>

namespace qzu::test {

struct RunOptions {
  std::string input;                                     // fed to standard input
  std::vector<std::pair<std::string, std::string>> env;  // set (or replaced) in the child
  std::vector<std::string> unset;                        // removed from the child's environment
  std::string cwd;                                       // working directory; empty keeps ours
  std::string stdout_path;                               // standard output to this file instead
  int timeout_seconds = 120;
};

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal number
};

// `program` is a name in the build's program folder or an absolute path.
RunResult run(const std::string &program, const std::vector<std::string> &args, const RunOptions &options = {});

// A run with what it cost in memory: the program's largest resident size
// and its minor page faults (pages it touched afresh), as a small parent
// sees them, since a child forked from the test starts at the test's own
// size. The sanitizer holds no freed blocks back in such a run; python3
// makes the measurement.
struct MeasuredRun {
  RunResult result;
  long peak_kb = -1;
  long minor_faults = -1;
};
MeasuredRun run_measured(const std::string &program, const std::vector<std::string> &args, RunOptions options = {});

// Path of a built program.
std::string program_path(const std::string &name);

// Options that run a program in `dir` (its HOME too) over the failing-disk
// shim, with the shim's switches given (e.g. {"FAILING_DISK_FSYNC", "1"}).
RunOptions failing_disk(const std::string &dir, std::vector<std::pair<std::string, std::string>> switches);

// A fresh directory from mkdtemp, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::string &path() const { return path_; }
  std::string path(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);

}  // namespace qzu::test

#endif
