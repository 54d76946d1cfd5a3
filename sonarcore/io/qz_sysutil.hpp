// Operating-system helpers shared by the list, companion, lock and edit
// file code: file status, who and where we run, copying a file and
// starting an outside program without a shell.
#pragma once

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

// Copies the bytes of `from` into `to` (created or emptied). False when
// either file cannot be had or a write fails; a half copy is removed.
bool copy_file(const std::string &from, const std::string &to);

// Runs argv[0] (looked up on PATH) with the given arguments and waits for
// it. No shell sees the arguments. When `stdout_path` is not empty the
// program's standard output goes to that file (created or emptied).
// Returns the exit status, or -1 when the program could not be started.
int run_program(const std::vector<std::string> &argv, const std::string &stdout_path = {});

}  // namespace qz::sys
