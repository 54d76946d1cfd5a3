/*
 * Writes small shell scripts that take the place of programs, and builds the PATH that finds them
 * first.
 */
#include "stub_programs.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace stubs {

bool write(const std::string &dir, const std::string &name, const std::string &body) {
  const std::string path = dir + "/" + name;
  {
    // The stream closes with this block, so the script is complete before it becomes executable.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\n" << body;
    if (!out) return false;
  }
  std::error_code ec;
  namespace fs = std::filesystem;
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, ec);
  return !ec;
}

std::string logging_args(const std::string &log, const std::string &rest) {
  // "$@" in quotes keeps arguments with blanks whole; `log` must not contain a single quote.
  return "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log + "'; done\n" + rest;
}

std::string path_with(const std::string &dir) {
  const char *path = std::getenv("PATH");
  return dir + ":" + (path != nullptr ? path : "/usr/bin:/bin");
}

}  // namespace stubs
