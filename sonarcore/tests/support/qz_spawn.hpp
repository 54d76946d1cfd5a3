// Test helper: run a program with an argument vector (no shell) and capture
// its standard output.
#ifndef QZ_TESTS_SUPPORT_QZ_SPAWN_HPP
#define QZ_TESTS_SUPPORT_QZ_SPAWN_HPP

#include <string>
#include <vector>

namespace qztest {

struct SpawnResult {
  int exit_status = -1;  // -1 when the program could not be started or was killed
  std::string out;       // standard output
};

// Runs argv[0] (an absolute path) with argv; standard output is captured and
// standard error passes through.
SpawnResult spawn_capture(const std::vector<std::string> &argv);

}  // namespace qztest

#endif
