// Small format-71 swath files written through the library, for the tests of
// the programs that read swath data.
#ifndef UTILITIES_TESTS_SWATH71_HPP
#define UTILITIES_TESTS_SWATH71_HPP

#include <string>
#include <vector>

namespace swath71 {

struct Ping {
  double time_d = 0.0;
  std::vector<char> flags;   // one per beam; bathymetry and amplitude share them
  std::vector<double> bath;  // depths, as many as flags
  std::vector<double> amp;   // amplitudes, as many as flags (or empty)
  std::vector<double> ss;    // sidescan pixels
  double across_step = 10.0;  // metres between beams across track
  double lon = -122.0, lat = 36.0, heading = 45.0;
};

// A ping of `beams` good beams with depths 100 + beam and `pixels` sidescan
// values from `ss0` in steps of `ss_step`.
Ping make_ping(double time_d, int beams, int pixels, double ss0 = 0.0, double ss_step = 1.0);

// Writes a comment record and then the pings; false when the library fails.
bool write(const std::string &path, const std::vector<Ping> &pings);

}  // namespace swath71

#endif
