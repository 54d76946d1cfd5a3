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

// `text` with every `from` replaced by `to`.
inline std::string replace_all(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
  return text;
}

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

// A text in any line ends as it would come from each kind of system: every
// end LF, CR LF, lone CR, or the three in turn; and the text as given behind
// a byte-order mark, and without its last line end.
inline std::vector<ForeignText> line_end_twins(const std::string &text) {
  std::string lf;
  for (size_t i = 0; i < text.size(); i++)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) lf += text[i];
  static const char *const kEnds[] = {"\n", "\r\n", "\r"};
  std::string mixed;
  size_t k = 0;
  for (char c : lf) mixed += c == '\n' ? std::string(kEnds[k++ % 3]) : std::string(1, c);
  return {{"LF", lf},
          {"CR-LF", detail::with_ends(lf, "\r\n")},
          {"CR", detail::with_ends(lf, "\r")},
          {"mixed", mixed},
          {"byte-order mark", "\xEF\xBB\xBF" + text},
          {"last line unended", text.substr(0, text.find_last_not_of("\r\n") + 1)}};
}

}  // namespace qz::test
