// Edit save files as bytes: the 1024-byte header and the 16-byte big-endian
// records, for building test inputs and checking program outputs.
#ifndef UTILITIES_TESTS_ESF_BYTES_HPP
#define UTILITIES_TESTS_ESF_BYTES_HPP

#include <string>
#include <vector>

namespace esfbytes {

struct Edit {
  double time_d;
  int beam;
  int action;
  bool operator==(const Edit &) const = default;
};

std::string header(int mode);
std::string record(const Edit &edit);
// The records after `skip` bytes; a trailing partial record is ignored.
std::vector<Edit> records(const std::string &bytes, size_t skip);

}  // namespace esfbytes

#endif
