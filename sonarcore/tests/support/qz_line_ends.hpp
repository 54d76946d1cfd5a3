// A '\n' text as other systems and editors write it: CR-LF or lone CR line
// ends, a UTF-8 byte-order mark in front, no line end after the last line.
// A reader should take each of them as the '\n' text.
#pragma once

#include <string>
#include <vector>

namespace qz::test {

struct ForeignText {
  const char *name;
  std::string text;
};

inline std::vector<ForeignText> foreign_texts(const std::string &unix_text) {
  auto ends = [&](const std::string &end) {
    std::string out;
    for (char c : unix_text) out += c == '\n' ? end : std::string(1, c);
    return out;
  };
  const std::string bom = "\xEF\xBB\xBF";
  std::string unended = ends("\r\n");
  if (unended.size() >= 2) unended.resize(unended.size() - 2);
  return {{"CR-LF", ends("\r\n")},
          {"CR", ends("\r")},
          {"byte-order mark", bom + unix_text},
          {"byte-order mark and CR-LF", bom + ends("\r\n")},
          {"CR-LF, last line unended", unended}};
}

}  // namespace qz::test
