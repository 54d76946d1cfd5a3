// The trace headers of a SEG-Y file as the system's python3-segyio reads
// them, as a reference for the SEG-Y utilities. The interpreter is started
// with an argument vector, never through a shell.
#ifndef UTILITIES_TESTS_SEGY_REFERENCE_HPP
#define UTILITIES_TESTS_SEGY_REFERENCE_HPP

#include <optional>
#include <string>
#include <vector>

namespace segyref {

struct Trace {
  int shot = 0, shot_trace = 0, cdp = 0, cdp_trace = 0;
  int sample_interval = 0;  // microseconds, from the trace header
  int delay = 0;            // milliseconds
  int samples = 0;          // the samples the trace holds
};

struct File {
  bool readable = false;    // false when segyio cannot read it
  int sample_interval = 0;  // binary header, microseconds
  int samples = 0;          // binary header
  int format = 0;
  std::vector<Trace> traces;
};

// Nothing when python3-segyio is not installed.
std::optional<File> read(const std::string &path);

// The sample files under the test data directory in the sample codes the
// installed segyio reads (1, 2, 3, 5 and 8).
std::vector<std::string> sample_files();

}  // namespace segyref

#endif
