// A '\n' text as other systems and editors write it: CR-LF or lone CR line
// ends, a UTF-8 byte-order mark in front, no line end after the last line,
// and as editors leave it: blanks after the lines, blank lines between them,
// tabs for blanks. A reader should take each of them as the '\n' text.
#pragma once

#include <string>
#include <vector>

namespace qz::test {

struct TextVariant {
  const char *name;
  std::string (*make)(const std::string &unix_text);
};

namespace detail {

inline std::string with_ends(const std::string &text, const char *end) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string(end) : std::string(1, c);
  return out;
}

inline std::string unended(const std::string &text) {
  return text.empty() || text.back() != '\n' ? text : text.substr(0, text.size() - 1);
}

}  // namespace detail

// Line ends and the mark: what every text reader takes as the '\n' text.
inline const std::vector<TextVariant> &line_end_variants() {
  static const std::vector<TextVariant> kVariants = {
      {"CR-LF", [](const std::string &t) { return detail::with_ends(t, "\r\n"); }},
      {"CR", [](const std::string &t) { return detail::with_ends(t, "\r"); }},
      {"byte-order mark", [](const std::string &t) { return "\xEF\xBB\xBF" + t; }},
      {"byte-order mark and CR-LF", [](const std::string &t) { return "\xEF\xBB\xBF" + detail::with_ends(t, "\r\n"); }},
      {"CR-LF, last line unended", [](const std::string &t) { return detail::with_ends(detail::unended(t), "\r\n"); }},
  };
  return kVariants;
}

// The line-end variants and an editor's: for inputs whose fields any blanks
// part.
inline const std::vector<TextVariant> &text_variants() {
  static const std::vector<TextVariant> kVariants = [] {
    std::vector<TextVariant> v = line_end_variants();
    v.push_back({"last line unended", [](const std::string &t) { return detail::unended(t); }});
    v.push_back({"trailing blanks", [](const std::string &t) { return detail::with_ends(t, " \t\n"); }});
    v.push_back({"blank lines between", [](const std::string &t) { return detail::with_ends(t, "\n\r\n \n"); }});
    v.push_back({"tabs for blanks", [](const std::string &t) {
                   std::string out = t;
                   for (char &c : out)
                     if (c == ' ') c = '\t';
                   return out;
                 }});
    return v;
  }();
  return kVariants;
}

struct ForeignText {
  const char *name;
  std::string text;
};

// `unix_text` in each line-end variant.
inline std::vector<ForeignText> foreign_texts(const std::string &unix_text) {
  std::vector<ForeignText> out;
  for (const TextVariant &v : line_end_variants()) out.push_back({v.name, v.make(unix_text)});
  return out;
}

}  // namespace qz::test
