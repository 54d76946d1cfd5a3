/*
 * Holds a table of named rewrites, each a function from plain Unix text to one foreign form of it.
 * Most go through ends_with, which swaps the line ends; a byte-order mark is put in front of the
 * result, and a final line end is cut before the swap.
 */
#include "foreign_text.hpp"

namespace foreigntext {

namespace {

// "a\nb\n" with "\r" as the end gives "a\rb\r"; text without a line feed comes back unchanged.
std::string ends_with(const std::string &text, const char *end) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += end;
    else
      out += c;
  }
  return out;
}

}  // namespace

const std::vector<Variant> &variants() {
  // Built on the first call and kept, so the returned reference stays valid. The lambdas capture
  // nothing, which lets them convert to plain function pointers.
  static const std::vector<Variant> kVariants = {
      {"CR LF", [](const std::string &t) { return ends_with(t, "\r\n"); }},
      {"CR", [](const std::string &t) { return ends_with(t, "\r"); }},
      {"byte-order mark", [](const std::string &t) { return "\xEF\xBB\xBF" + t; }},
      {"mark and CR LF", [](const std::string &t) { return "\xEF\xBB\xBF" + ends_with(t, "\r\n"); }},
      {"no final line end", [](const std::string &t) { return t.substr(0, t.size() - 1); }},
      {"CR LF, no final line end", [](const std::string &t) { return ends_with(t.substr(0, t.size() - 1), "\r\n"); }},
      {"trailing blanks", [](const std::string &t) { return ends_with(t, " \t\n"); }},
      {"blank lines between", [](const std::string &t) { return ends_with(t, "\n\r\n \n"); }},
      {"tabs for blanks",
       [](const std::string &t) {
         std::string out = t;
         for (char &c : out)
           if (c == ' ') c = '\t';
         return out;
       }},
  };
  return kVariants;
}

}  // namespace foreigntext
