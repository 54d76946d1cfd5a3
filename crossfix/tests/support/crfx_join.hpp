// Runs the built crossfixjoin with our bin directory first on PATH (the
// tool starts filelistwalk from there) and collects what it printed.
#ifndef CRFX_JOIN_HPP
#define CRFX_JOIN_HPP

#include <string>
#include <vector>

namespace crfx_join {

struct Result {
  int status = -1;
  std::string out, err;
};

Result run_join(const std::vector<std::string> &args);

}  // namespace crfx_join

#endif
