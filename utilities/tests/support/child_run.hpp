// Runs a built utility as a user would: an argument vector (no shell), a
// working directory and HOME of the test's choosing, standard output and
// standard error captured, and a time limit.
#ifndef UTILITIES_TESTS_CHILD_RUN_HPP
#define UTILITIES_TESTS_CHILD_RUN_HPP

#include <string>
#include <vector>

namespace childrun {

struct Result {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

struct Options {
  std::string cwd;   // empty: the test's own
  std::string home;  // empty: the test's own HOME
  std::string input; // written to the child's standard input
  int timeout_seconds = 120;
};

// The whole content of a file; empty when it cannot be read.
std::string slurp(const std::string &path);

// True when some file in `dir` has a name beginning with `prefix`: the
// trace a command smuggled in through a file name would leave.
bool any_named(const std::string &dir, const std::string &prefix);

// The path of a program in the build tree's bin/.
std::string program(const std::string &name);

// argv[0] is the program's path; the other words are passed unchanged.
Result run(const std::vector<std::string> &argv, const Options &options = {});

}  // namespace childrun

#endif
