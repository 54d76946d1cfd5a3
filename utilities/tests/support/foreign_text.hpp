// The same text as other systems and editors leave it: line ends of Windows
// and old Macs, a byte-order mark, no final line end. A program should read
// each as it reads the plain Unix text.
#ifndef UTILITIES_TESTS_FOREIGN_TEXT_HPP
#define UTILITIES_TESTS_FOREIGN_TEXT_HPP

#include <string>
#include <vector>

namespace foreigntext {

struct Variant {
  const char *name;
  std::string (*make)(const std::string &unix_text);
};

// Every variant of one Unix text (ending in a line feed).
const std::vector<Variant> &variants();

}  // namespace foreigntext

#endif
