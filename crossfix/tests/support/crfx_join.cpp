/*
 * Starts the tool as a child process, waits for it, and returns its exit status with the text of
 * both output streams. The streams go to files in a temporary directory instead of pipes, so a
 * child that prints a lot cannot block while the parent is still waiting. The files are read after
 * the child has ended and before the directory object goes out of scope.
 */
#include "crfx_join.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sonarcore/tests/qz_fixture.hpp"

extern char **environ;

namespace crfx_join {

namespace {

std::string text_of(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Result run_join(const std::vector<std::string> &args) {
  qz::test::TempDir dir;
  const std::string program = std::string(QZ_BIN_DIR) + "/crossfixjoin";
  std::vector<char *> argv = {const_cast<char *>(program.c_str())};
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);

  std::vector<std::string> env_text;
  const char *path = std::getenv("PATH");
  env_text.push_back(std::string("PATH=") + QZ_BIN_DIR + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
  for (char **e = environ; *e != nullptr; ++e)
    if (std::string(*e).compare(0, 5, "PATH=") != 0) env_text.push_back(*e);
  // Pointers are taken only once env_text has stopped growing, since a push_back may move its
  // strings.
  std::vector<char *> env;
  for (std::string &e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  const std::string out = dir.path("out.txt"), err = dir.path("err.txt");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  Result r;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return r;
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal maps to 128 plus its number, e.g. 139 for signal 11; a failed spawn returned
  // earlier with status -1.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = text_of(out);
  r.err = text_of(err);
  return r;
}

}  // namespace crfx_join
