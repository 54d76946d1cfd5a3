// An independent reading of third-generation multibeam datagram files
// (".all"): the framing walked byte by byte, and the few fields the tests
// compare with the programs' listings.
#ifndef UTILITIES_TESTS_ALL_DATAGRAMS_HPP
#define UTILITIES_TESTS_ALL_DATAGRAMS_HPP

#include <string>
#include <vector>

namespace alldg {

struct Depths {
  int pings = 0;             // XYZ 88 datagrams
  long long soundings = 0;   // beams they carry
  long long valid = 0;       // their "valid detections" counts
};

struct AttitudeSample {
  double time_d = 0.0;  // seconds since 1970
  double roll = 0.0;    // degrees
};

Depths depths(const std::string &path);
// Every sample of the attitude datagrams (type 'A'), in file order.
std::vector<AttitudeSample> attitude(const std::string &path);

}  // namespace alldg

#endif
