// Small stand-ins for outside programs that the utilities start: shell
// scripts written into a folder that the test puts first on PATH.
#ifndef UTILITIES_TESTS_STUB_PROGRAMS_HPP
#define UTILITIES_TESTS_STUB_PROGRAMS_HPP

#include <string>

namespace stubs {

// Writes `dir`/`name` as an executable /bin/sh script with `body` after the
// first line; false when it cannot be written.
bool write(const std::string &dir, const std::string &name, const std::string &body);

// The body of a script that appends each of its arguments, one a line, to
// `log` before it goes on with `rest`.
std::string logging_args(const std::string &log, const std::string &rest);

// PATH with `dir` in front of ours.
std::string path_with(const std::string &dir);

}  // namespace stubs

#endif
