// The option scanner on its own: short groups, arguments, the end of
// scanning and the long-option rules (prefixes, ambiguity, "=" arguments).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "qz_utilframe.h"

namespace {

// The order counts: "--ignore" fits three entries that differ only in name and must give the first
// one listed. "in" is also the start of "input", which lets the table below check that a full name
// wins over a longer one. Just "input" takes an argument and has a letter.
constexpr qzu::LongOption kLong[] = {
    {"verbose", false},      {"help", false},        {"input", true, 'I'}, {"in", false},
    {"ignore-unflag", false}, {"ignore-flag", false}, {"ignore-zero", false},
};

struct Scanned {
  std::vector<std::string> seen;
  bool bad = false;
  std::string err;
};

// Runs the scanner to its end and writes each option as text: "V" or "F=41" for a letter,
// "--input=x" for a long name. The words are taken by value because argv needs writable
// characters, and "prog" is put in before any pointer is taken, since the insertion moves the
// strings.
Scanned scan(std::vector<std::string> words, const char *optstring, bool with_long) {
  words.insert(words.begin(), "prog");
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  Scanned s;
  // Capturing starts before the scanner exists, so a message from any stage of it is caught.
  // GoogleTest allows one stderr capture at a time, so it must be ended before the next call of
  // scan.
  testing::internal::CaptureStderr();
  qzu::Scanner scanner(static_cast<int>(words.size()), argv.data(), optstring,
                       with_long ? std::span<const qzu::LongOption>(kLong) : std::span<const qzu::LongOption>());
  // A bad option gives no entry and doesn't end the loop: "-Q -V" leaves just "V" in the list,
  // with the complaint about Q in the captured text.
  while (auto opt = scanner.next()) {
    std::string text = opt->long_index >= 0 ? "--" + std::string(opt->name) : std::string(1, opt->letter);
    // A null argument means that none was taken, so "V" and "V=" stay different results.
    if (opt->arg != nullptr) text += std::string("=") + opt->arg;
    s.seen.push_back(text);
  }
  s.err = testing::internal::GetCapturedStderr();
  s.bad = scanner.bad();
  return s;
}

struct Case {
  std::vector<std::string> words;
  bool with_long;
  bool posixly_correct;
  std::vector<std::string> seen;
  std::string err;  // empty: no bad option
};

TEST(Scanner, Table) {
  const Case kCases[] = {
      {{"-VV", "-v"}, false, false, {"V", "V", "v"}, ""},
      {{"-F41"}, false, false, {"F=41"}, ""},
      {{"-VF", "9"}, false, false, {"V", "F=9"}, ""},
      {{"-I", "-V"}, false, false, {"I=-V"}, ""},
      {{"-V", "-I"}, false, false, {"V"}, "prog: option requires an argument -- I\n"},
      {{"-Q", "-V"}, false, false, {"V"}, "prog: unknown option -- Q\n"},
      {{"-V:"}, false, false, {"V"}, "prog: unknown option -- :\n"},
      {{"file", "-V"}, false, false, {}, ""},
      {{"-", "-V"}, false, false, {}, ""},
      {{"-V", "--", "-H"}, false, false, {"V"}, ""},
      {{"--verb"}, true, false, {"--verbose"}, ""},
      {{"--in"}, true, false, {"--in"}, ""},
      {{"--ignore"}, true, false, {"--ignore-unflag"}, ""},
      {{"--i"}, true, false, {}, "prog: ambiguous option -- i\n"},
      {{"--i=x"}, true, false, {}, "prog: ambiguous option -- i\n"},
      {{"--input=a b", "-V"}, true, false, {"--input=a b", "V"}, ""},
      {{"--inp", "-V"}, true, false, {"--input=-V"}, ""},
      {{"--input"}, true, false, {}, "prog: option requires an argument -- input\n"},
      {{"--help=1"}, true, false, {}, "prog: option doesn't take an argument -- help\n"},
      {{"--nope=3", "-V"}, true, false, {"V"}, "prog: unknown option -- nope=3\n"},
      {{"file", "--verbose", "-H"}, true, false, {"--verbose", "H"}, ""},
      {{"file", "--verbose"}, true, true, {}, ""},
      {{"--help", "--", "--verbose"}, true, false, {"--help"}, ""},
  };
  // Rows with the same words can expect different results. "file -V" without long options stops at
  // "file", while "file --verbose -H" with them goes on past it, unless POSIXLY_CORRECT is set.
  for (const Case &c : kCases) {
    std::string label;
    for (const auto &w : c.words) label += w + " ";
    SCOPED_TRACE(label + (c.posixly_correct ? "(POSIXLY_CORRECT)" : ""));
    if (c.posixly_correct) setenv("POSIXLY_CORRECT", "1", 1);
    const Scanned s = scan(c.words, "VvHhF:f:I:i:", c.with_long);
    // The variable belongs to the whole process, so it is cleared before the next row can see it.
    unsetenv("POSIXLY_CORRECT");
    EXPECT_EQ(s.seen, c.seen);
    EXPECT_EQ(s.err, c.err);
    // The flag and the message must agree: bad() is true exactly in the rows that expect a
    // complaint.
    EXPECT_EQ(s.bad, !c.err.empty());
  }
}

// --input and -I reach a program as the same letter.
TEST(Scanner, LongOptionCarriesItsLetter) {
  std::vector<std::string> words = {"prog", "--input=x", "-Iy"};
  std::vector<char *> argv;
  for (auto &w : words) argv.push_back(w.data());
  // The option string knows only the letter I; that --input gives the same letter comes from its
  // entry in kLong. The words must outlive the scanner, as argv points into them.
  qzu::Scanner scanner(3, argv.data(), "I:", kLong);
  const auto first = scanner.next();
  const auto second = scanner.next();
  // Both results are checked before they are dereferenced below, as next() may return nothing.
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->letter, 'I');
  EXPECT_STREQ(first->arg, "x");
  EXPECT_EQ(second->letter, 'I');
  EXPECT_STREQ(second->arg, "y");
  EXPECT_FALSE(scanner.next());
}

}  // namespace
