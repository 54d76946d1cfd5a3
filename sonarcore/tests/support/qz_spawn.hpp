// Test helpers: run a program with an argument vector (no shell) and make
// scratch directories.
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

// A fresh mkdtemp directory, removed with its contents on destruction.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace qztest

#endif
