// The text side of the compound-string converters, kept apart from Motif.
#ifndef GRIDSCOPE_BX_SEGMENTS_HPP
#define GRIDSCOPE_BX_SEGMENTS_HPP

#include <string>
#include <vector>

namespace gsc {

struct BxSegment {
  bool separator = false;
  bool right_to_left = false;
  std::string tag;   // empty: the default tag
  std::string text;  // escapes already resolved
};

// Segments of a text written in the segment syntax (after the "::" marker).
std::vector<BxSegment> bx_parse_segments(const char *text);

// Items of a table text: split at commas and newlines outside quotes; a
// backslash protects the next character; quotes and backslashes stay.
std::vector<std::string> bx_split_table(const char *text);

}  // namespace gsc

#endif
