// Checks that file names holding shell syntax stayed names.
#ifndef UTILITIES_TESTS_NAME_TRAPS_HPP
#define UTILITIES_TESTS_NAME_TRAPS_HPP

#include <string>

namespace nametraps {

// True when some file in `dir` has a name beginning with `prefix`: the trace
// a command smuggled in through a file name ("...;touch PWNED...") leaves.
bool any_named(const std::string &dir, const std::string &prefix);

}  // namespace nametraps

#endif
