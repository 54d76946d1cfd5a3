// The text readers' number scan: the value and the stopping point of each
// form, the exact shortcut against from_chars, and no read past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sonarcore/io/qz_textscan.hpp"

namespace test_textscan {

namespace t = qz::text;

// The text copied to the end of a heap block, so a read past it is caught
// by the address checker.
struct Tail {
  std::vector<char> block;
  explicit Tail(const std::string &s) : block(s.begin(), s.end()) {}
  const char *begin() const { return block.data(); }
  const char *end() const { return block.data() + block.size(); }
};

TEST(TextScan, DecimalNumbersAndWhereTheyStop) {
  struct Case {
    const char *text;
    bool ok;
    double value;
    size_t used;  // characters taken
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"12.5", true, 12.5, 4},
      {"-0.125,", true, -0.125, 6},
      {"+7", true, 7.0, 2},
      {"5.", true, 5.0, 2},
      {".5", true, 0.5, 2},
      {"-.5x", true, -0.5, 3},
      {"1e3", true, 1000.0, 3},
      {"1.5E-2 ", true, 0.015, 6},
      {"2e", true, 2.0, 1},    // an exponent without digits is not part of it
      {"2e+", true, 2.0, 1},
      {"0x1A", true, 0.0, 1},  // no hexadecimal form
      {"1234567890.12345", true, 1234567890.12345, 16},
      {"1577836829.250000 ", true, 1577836829.25, 17},
      {"9007199254740993", true, 9007199254740992.0, 16},  // 2^53 + 1 rounds to even
      {"0.9007199254740993", true, 0.9007199254740993, 18},
      {"000000000000000000.5", true, 0.5, 20},
      {"12345678901234567890", true, 12345678901234567890.0, 20},  // past the shortcut
      {"0.1000000000000000055511151231257827", true, 0.1, 36},
      {"inf", true, inf, 3},
      {"-infinity", true, -inf, 9},
      {"", false, 0, 0},
      {".", false, 0, 0},
      {"-", false, 0, 0},
      {"+-5", false, 0, 0},
      {"++5", false, 0, 0},
      {"-+5", false, 0, 0},
      {" 5", false, 0, 0},  // white space is the cursor's to skip
      {"e5", false, 0, 0},
      {"1e999", false, 0, 0},  // beyond a double
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Tail tail(c.text);
    double v = -99.0;
    const char *q = t::number(tail.begin(), tail.end(), v);
    ASSERT_EQ(q != nullptr, c.ok);
    if (!c.ok) {
      EXPECT_EQ(v, -99.0);  // untouched
      continue;
    }
    EXPECT_EQ(static_cast<size_t>(q - tail.begin()), c.used);
    EXPECT_EQ(v, c.value);
  }
  double v = 0.0;
  const Tail nan_text("nan");
  ASSERT_NE(t::number(nan_text.begin(), nan_text.end(), v), nullptr);
  EXPECT_TRUE(std::isnan(v));
  const Tail minus_zero("-0.0");
  ASSERT_NE(t::number(minus_zero.begin(), minus_zero.end(), v), nullptr);
  EXPECT_TRUE(std::signbit(v));
}

// The shortcut must give from_chars' value to the bit: random plain decimals
// of 1 to 20 digits with the point anywhere; of 16 and more digits, about
// half begin with a small digit so their digits stay within 2^53 (epoch
// seconds with microseconds), the rest lie beyond it.
TEST(TextScan, ShortcutMatchesFromChars) {
  std::mt19937_64 rng(121);
  for (int k = 0; k < 300000; k++) {
    const int digits = 1 + static_cast<int>(rng() % 20);
    std::string s;
    if (rng() % 2) s += '-';
    const int point = static_cast<int>(rng() % (digits + 1));
    const bool small = rng() % 2 == 0;
    for (int i = 0; i < digits; i++) {
      if (i == point) s += '.';
      const int top = i == 0 && small ? 9 : 10;
      s += static_cast<char>('0' + rng() % top);
    }
    // Alone (the end stops the digits) and as a line (its end does).
    for (const std::string &text : {s, s + "\n"}) {
      double ours = 0.0, ref = 0.0;
      const char *q = t::number(text.data(), text.data() + text.size(), ours);
      const auto r = std::from_chars(text.data(), text.data() + text.size(), ref);
      ASSERT_EQ(q, r.ptr) << text;
      ASSERT_EQ(std::memcmp(&ours, &ref, sizeof ours), 0) << text;
    }
  }
}

// Eight characters read as one word: the run of digits it begins with and
// the value of each prefix of that run, as a loop over the characters gives
// them, whatever follows (bytes of 0x8A and up carry into the next byte).
TEST(TextScan, DigitWordsMatchTheDigitLoop) {
  const char others[] = {' ', '.', '-', '/', ':', '\0', '\n', 'e', static_cast<char>(0x8A), static_cast<char>(0xFF)};
  std::mt19937_64 rng(8);
  for (int k = 0; k < 200000; k++) {
    char text[8];
    for (char &c : text) c = rng() % 3 ? static_cast<char>('0' + rng() % 10) : others[rng() % sizeof others];
    unsigned run = 0;
    while (run < 8 && text[run] >= '0' && text[run] <= '9') run++;
    const uint64_t t = t::digit_word(text);
    ASSERT_EQ(t::digit_run(t), run) << std::string(text, 8);
    uint32_t value = 0;
    for (unsigned n = 1; n <= run; n++) {
      value = value * 10 + static_cast<uint32_t>(text[n - 1] - '0');
      ASSERT_EQ(t::digits_value(t, n), value) << std::string(text, 8) << " n " << n;
    }
  }
  EXPECT_EQ(t::digits_value(t::digit_word("99999999"), 8), 99999999u);
  EXPECT_EQ(t::digits_value(t::digit_word("00000001"), 8), 1u);
}

// Words ended by one blank, found a block at a time: the words a plain
// split gives, in order, from the first, with eight characters readable
// after each; the scan stands at the first word refused or not given.
TEST(TextScan, BlankWordsAreThoseOfAPlainSplit) {
  std::mt19937_64 rng(16);
  size_t given_total = 0;
  for (int k = 0; k < 3000; k++) {
    std::string line;
    const size_t size = rng() % 300;  // past a few blocks of 64
    while (line.size() < size) line += rng() % 4 ? static_cast<char>('0' + rng() % 10) : ' ';
    line += '\n';
    const Tail tail(line);
    // The split: each blank ends the word before it (empty after a blank).
    std::vector<std::pair<size_t, size_t>> split;
    for (size_t at = 0, i = 0; i < line.size(); i++)
      if (line[i] == ' ') {
        split.emplace_back(at, i - at);
        at = i + 1;
      }
    const size_t refuse = rng() % (split.size() + 1);  // the word refused
    std::vector<std::pair<size_t, size_t>> got;
    const char *next = t::blank_words(tail.begin(), tail.end(), [&](const char *word, unsigned length) {
      if (got.size() == refuse) return false;
      EXPECT_GE(tail.end() - word, 8);
      got.emplace_back(static_cast<size_t>(word - tail.begin()), length);
      return true;
    });
    ASSERT_LE(got.size(), split.size()) << line;
    for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], split[i]) << line << " word " << i;
    const size_t after = got.empty() ? 0 : got.back().first + got.back().second + 1;
    EXPECT_EQ(static_cast<size_t>(next - tail.begin()), after) << line;
    given_total += got.size();
  }
#if defined(__SSE2__)
  EXPECT_GT(given_total, 10000u);
#endif
}

// The one-word plain decimal: number()'s value and end where it takes the
// text, and the general scan left the rest.
TEST(TextScan, BlankDecimalTakesPlainDecimalsOnly) {
  struct Case {
    const char *text;
    bool taken;
  };
  const Case cases[] = {
      {"  20.003 1       ", true},  {"-1.5\t        ", true},   {"1234567\n        ", true},
      {"0.00001\r        ", true}, {"12345678         ", false}, {"0.000001\r       ", false},  // eight and more
      {"+5              ", false},  {"5.              ", false},   {".5              ", false},
      {"1e3             ", false},  {"12,5            ", false},   {"\t5              ", false},
      {"--5             ", false},  {"5", false},                  {"-12345 ", false},  // too near the end
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Tail tail(c.text);
    double v = -99.0;
    const char *q = t::blank_decimal(tail.begin(), tail.end(), v);
    ASSERT_EQ(q != nullptr, c.taken);
    if (!c.taken) {
      EXPECT_EQ(v, -99.0);
      continue;
    }
    const char *from = t::skip_blanks(tail.begin(), tail.end());
    double ref = 0.0;
    EXPECT_EQ(t::number(from, tail.end(), ref), q);
    EXPECT_EQ(v, ref);
  }
  // Random digits, point and sign: bit for bit what number() gives.
  std::mt19937_64 rng(83);
  for (int k = 0; k < 200000; k++) {
    std::string s(rng() % 3, ' ');
    if (rng() % 2) s += '-';
    const int digits = 1 + static_cast<int>(rng() % 8);
    const int point = static_cast<int>(rng() % (digits + 1));
    for (int i = 0; i < digits; i++) {
      if (i == point && i > 0) s += '.';
      s += static_cast<char>('0' + rng() % 10);
    }
    s += " \n\t\r,x"[rng() % 6];
    s += "        ";
    double ours = 0.0, ref = 0.0;
    const char *q = t::blank_decimal(s.data(), s.data() + s.size(), ours);
    if (q == nullptr) continue;
    const char *from = t::skip_blanks(s.data(), s.data() + s.size());
    ASSERT_EQ(t::number(from, s.data() + s.size(), ref), q) << s;
    ASSERT_EQ(std::memcmp(&ours, &ref, sizeof ours), 0) << s;
    ASSERT_TRUE(t::is_space(*q)) << s;
  }
}

// With the form of the last number kept: the same values and ends as
// without it, along lines where forms repeat, change, and come near to one
// another (a digit's place taken by another character, a point moved, two
// blanks, a sign, a tab after the number).
TEST(TextScan, BlankDecimalFormsGiveTheSameNumbers) {
  const auto walk = [](const std::string &line) {
    const Tail tail(line);
    t::DecimalForm form;
    const char *p = tail.begin(), *q = tail.begin();
    size_t taken = 0;
    while (true) {
      double with = -99.0, without = -99.0;
      const char *a = t::blank_decimal(p, tail.end(), with, form);
      const char *b = t::blank_decimal(q, tail.end(), without);
      EXPECT_EQ(a == nullptr, b == nullptr) << line << " after " << taken;
      if (a == nullptr || b == nullptr) {
        // A word neither takes is the general scan's: passed over.
        q = t::word_end(t::skip_space(q, tail.end()), tail.end());
        if (q == tail.end()) break;
        p = q;
        continue;
      }
      EXPECT_EQ(a, b) << line << " after " << taken;
      EXPECT_EQ(std::memcmp(&with, &without, sizeof with), 0) << line << " after " << taken;
      p = q = b;
      taken++;
    }
    return taken;
  };
  const char *lines[] = {
      " 20.123 20.124 20.125 20.1x3 20.126 2.0123 20.127  20.128 -20.129 20.130\t20.131 20.132 20.133\n",
      " 255 255 255 25 255 2555 255 255.0 255 255 255 255 255 255 255 255 255\n",
      " 1.5 1.5 12.5 1.25 1.5 1..5 1.5 1.55 1.5 1.5 1.5 1.5 1.5 1.5 1.5 1.5\n",
      " 1234567 1234567 1234567 123456 1234567 12345678 1234567 1234567 1234567\n",
      " 0.000001 0.00001 0.00001 0.00001 +0.0001 0.00001 0.00001 0.00001 0.00001\n",
  };
  for (const char *line : lines) EXPECT_GE(walk(line), 5u) << line;
  // Random lines, mostly of a few forms, each number as the general scan reads it.
  std::mt19937_64 rng(201);
  const char *near[] = {"x", ".", "-", " ", "\t", "/", "e"};
  for (int k = 0; k < 20000; k++) {
    const int digits = 1 + static_cast<int>(rng() % 7);
    const int point = static_cast<int>(rng() % digits);
    std::string line;
    for (int i = 0, n = 2 + static_cast<int>(rng() % 30); i < n; i++) {
      line += rng() % 10 ? " " : "  ";
      std::string number;
      const int d = rng() % 4 ? digits : 1 + static_cast<int>(rng() % 8);
      for (int j = 0; j < d; j++) {
        if (j == point && j > 0) number += '.';
        number += static_cast<char>('0' + rng() % 10);
      }
      if (rng() % 8 == 0) number[rng() % number.size()] = *near[rng() % std::size(near)];
      if (rng() % 16 == 0) number.insert(0, "-");
      line += number;
    }
    line += "\n";
    walk(line);
  }
}

TEST(TextScan, IntegersAndHexadecimal) {
  struct Case {
    const char *text;
    bool hex;
    bool ok;
    int value;
    size_t used;
  };
  const Case cases[] = {
      {"42 ", false, true, 42, 2},
      {"+42", false, true, 42, 3},
      {"-42.7", false, true, -42, 3},
      {"+-4", false, false, 0, 0},
      {"2147483648", false, false, 0, 0},  // beyond an int
      {"x", false, false, 0, 0},
      {"ff", true, true, 255, 2},
      {"0x1F", true, true, 31, 4},
      {"-0X10", true, true, -16, 5},
      {"FFFFFFFF", true, true, -1, 8},  // 32 bits wrap
      {"1FFFFFFFF", true, false, 0, 0},
      {"0x", true, false, 0, 0},
      {"g", true, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Tail tail(c.text);
    int v = -99;
    const char *q = c.hex ? t::hex(tail.begin(), tail.end(), v) : t::number(tail.begin(), tail.end(), v);
    ASSERT_EQ(q != nullptr, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(static_cast<size_t>(q - tail.begin()), c.used);
  }
}

// White space is what isspace takes in the C locale, every character tried.
TEST(TextScan, SkipSpaceStopsWhereIsspaceDoes) {
  for (int c = 0; c < 256; c++) {
    std::string text = " \t";
    text += static_cast<char>(c);
    text += 'x';
    const Tail tail(text);
    const size_t want = std::isspace(c) ? 3 : 2;
    EXPECT_EQ(static_cast<size_t>(t::skip_space(tail.begin(), tail.end()) - tail.begin()), want) << c;
    EXPECT_EQ(t::is_space(static_cast<char>(c)), std::isspace(c) != 0) << c;
  }
}

TEST(TextScan, CursorSkipsWhiteSpaceBeforeNumbersOnly) {
  const Tail line(" 2020-01-02\t 3.5 \r\n");
  t::Scan sc{line.begin(), line.end()};
  int year = 0, month = 0, day = 0;
  double x = 0.0, y = 0.0;
  ASSERT_TRUE(sc.i(year) && sc.lit('-') && sc.i(month) && sc.lit('-') && sc.i(day) && sc.d(x));
  EXPECT_EQ(year, 2020);
  EXPECT_EQ(month, 1);
  EXPECT_EQ(day, 2);
  EXPECT_EQ(x, 3.5);
  EXPECT_FALSE(sc.lit('\r'));  // a literal does not skip
  EXPECT_FALSE(sc.d(y));       // only white space left
  EXPECT_TRUE(sc.at_end());

  const Tail words("  ABCDEFG 12");
  t::Scan w{words.begin(), words.end()};
  char out[5];
  ASSERT_TRUE(w.word(out, 4));
  EXPECT_STREQ(out, "ABCD");
  ASSERT_TRUE(w.word(out, 4));
  EXPECT_STREQ(out, "EFG");
  int n = 0;
  ASSERT_TRUE(w.i(n));
  EXPECT_EQ(n, 12);
  EXPECT_FALSE(w.word(out, 4));
}

// A number cut by the end of the buffer stops there, whatever follows in
// memory.
TEST(TextScan, NeverReadsPastTheEnd) {
  // Every prefix, so that the text ends in a digit, a point, a sign or other
  // characters (a line end lets the digits be read without end tests).
  for (const std::string text : {"123.456e7", "-12.5,\n", "+.5 -\n", "7.\n"}) {
    for (size_t n = 0; n <= text.size(); n++) {
      SCOPED_TRACE(text.substr(0, n));
      const Tail tail(text.substr(0, n));
      double v = 0.0;
      const char *q = t::number(tail.begin(), tail.end(), v);
      const char *from = t::detail::after_plus(tail.begin(), tail.end());
      double ref = 0.0;
      const auto r = std::from_chars(from, tail.end(), ref);
      if (q == nullptr) {
        EXPECT_NE(r.ec, std::errc{});
        continue;
      }
      EXPECT_EQ(q, r.ptr);
      EXPECT_EQ(v, ref);
      if (text.substr(0, n).find_first_of(" \n") != std::string::npos) continue;
      t::Scan sc{tail.begin(), tail.end()};
      sc.skip_word();
      EXPECT_EQ(sc.p, tail.end());
    }
  }
}

// A stream with a small buffer by default, so that lines run across its
// refills.
struct Stream {
  std::FILE *fp = std::tmpfile();
  std::vector<char> buffer;
  explicit Stream(const std::string &text, size_t buffer_size = 16) : buffer(buffer_size) {
    std::fwrite(text.data(), 1, text.size(), fp);
    std::rewind(fp);
    std::setvbuf(fp, buffer.data(), _IOFBF, buffer.size());
  }
  ~Stream() { std::fclose(fp); }
};

// Lines read in place must be the pieces fgets gives, whatever the buffer
// boundaries, and the stream must stand where fgets leaves it.
TEST(TextLines, NextLineReadsWhatFgetsReads) {
  const std::string texts[] = {
      "a\nbb\n\nccc",                                    // no end on the last line
      "0123456789012345678901234567890123456789\nx\n",  // longer than the buffer
      std::string("ab\0cd\nef\n", 9),                  // a NUL ends the line
      "line one\r\nline two is a bit longer\r\n",
  };
  for (const std::string &text : texts) {
    for (size_t size : {4u, 8u, 64u}) {
      SCOPED_TRACE(text.substr(0, 12) + " size " + std::to_string(size));
      Stream ours(text), ref(text);
      std::vector<char> spill(size), want(size);
      for (int k = 0; k < 100; k++) {
        const char *got = nullptr;
        const size_t n = t::next_line(ours.fp, spill.data(), size, &got);
        const char *w = std::fgets(want.data(), static_cast<int>(size), ref.fp);
        if (w == nullptr) {
          EXPECT_EQ(got, nullptr);
          EXPECT_EQ(n, 0u);
          break;
        }
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(n, std::strlen(w));
        EXPECT_EQ(std::string(got, n), std::string(w, n));
        EXPECT_EQ(std::ftell(ours.fp), std::ftell(ref.fp));
      }
    }
  }
}

// Lines found a block of sixteen characters at a time in a large buffer:
// every length around the blocks' edges, with a NUL before, at and after
// such an edge, must still be the pieces fgets gives.
TEST(TextLines, NextLineInALargeBufferReadsWhatFgetsReads) {
  std::string text;
  for (size_t len = 0; len < 40; len++) {
    text += std::string(len, 'a' + static_cast<char>(len % 26)) + "\n";
    for (size_t nul : {size_t{0}, size_t{15}, size_t{16}, size_t{17}}) {
      if (nul > len) continue;
      std::string line(len + 1, 'n');
      line[nul] = '\0';
      text += line + "\n";
    }
  }
  text += std::string(70, 'z');  // a last line without its end
  for (size_t size : {8u, 33u, 4096u}) {
    SCOPED_TRACE(size);
    Stream ours(text, 8192), ref(text, 8192);
    std::vector<char> spill(size), want(size);
    for (int k = 0;; k++) {
      ASSERT_LT(k, 1000);
      const char *got = nullptr;
      const size_t n = t::next_line(ours.fp, spill.data(), size, &got);
      const char *w = std::fgets(want.data(), static_cast<int>(size), ref.fp);
      if (w == nullptr) {
        EXPECT_EQ(got, nullptr);
        break;
      }
      ASSERT_NE(got, nullptr);
      ASSERT_EQ(n, std::strlen(w)) << k;
      EXPECT_EQ(std::string(got, n), std::string(w, n)) << k;
      EXPECT_EQ(std::ftell(ours.fp), std::ftell(ref.fp)) << k;
    }
  }
}

// Lines of files from any system: a lone '\r' ends a line as '\n' does,
// "\r\n" is one end, pieces and NULs as fgets; whatever the buffer
// boundaries, the stream then stands after the characters taken.
TEST(TextLines, NextTextLineEndsLinesAtAnyLineEnd) {
  // The pieces expected: fgets' rules with a lone '\r' as a line end too.
  const auto pieces = [](const std::string &text, size_t size) {
    std::vector<std::pair<std::string, size_t>> out;  // piece, its length up to a NUL
    size_t at = 0;
    while (at < text.size()) {
      size_t n = 0;
      while (n < size - 1 && at + n < text.size()) {
        const char c = text[at + n++];
        if (c == '\n') break;
        if (c == '\r') {
          if (at + n < text.size() && text[at + n] == '\n' && n < size - 1) n++;
          break;
        }
      }
      const std::string piece = text.substr(at, n);
      out.emplace_back(piece, std::min(piece.find('\0'), n));
      at += n;
    }
    return out;
  };
  const std::string texts[] = {
      "one\rtwo\rthree",                            // old Mac, no end on the last line
      "a\r\nbb\rccc\n\r\r\nd\r",                    // mixed, an empty line of each kind
      std::string(15, 'x') + "\r\n" + "y\r\r\r\n",  // '\r' last in a buffer of 16
      std::string("ab\0c\rd\n", 7),                 // a NUL before a lone '\r'
      "plain\nunix\nfile\n",
  };
  for (const std::string &text : texts) {
    for (size_t size : {3u, 4u, 17u, 64u}) {
      for (size_t buffer : {16u, 4096u}) {
        SCOPED_TRACE(::testing::PrintToString(text) + " size " + std::to_string(size) + " buffer " +
                     std::to_string(buffer));
        Stream s(text, buffer);
        std::vector<char> spill(size);
        long at = 0;
        for (const auto &[piece, length] : pieces(text, size)) {
          const char *got = nullptr;
          size_t taken = 0;
          const size_t n = t::next_text_line(s.fp, spill.data(), size, &got, &taken);
          ASSERT_NE(got, nullptr);
          ASSERT_EQ(n, length);
          EXPECT_EQ(taken, piece.size());
          EXPECT_EQ(std::string(got, n), piece.substr(0, n));
          at += static_cast<long>(piece.size());
          EXPECT_EQ(std::ftell(s.fp), at);
        }
        const char *got = spill.data();
        EXPECT_EQ(t::next_text_line(s.fp, spill.data(), size, &got), 0u);
        EXPECT_EQ(got, nullptr);
      }
    }
    // Whole lines: the same ends, every line consumed whole, `keep` of it kept.
    for (size_t keep : {2u, 64u}) {
      for (size_t buffer : {16u, 4096u}) {
        SCOPED_TRACE(::testing::PrintToString(text) + " keep " + std::to_string(keep) + " buffer " +
                     std::to_string(buffer));
        Stream s(text, buffer);
        std::vector<char> spill(keep);
        for (const auto &[line, length] : pieces(text, text.size() + 2)) {
          const char *got = nullptr;
          ASSERT_EQ(t::whole_text_line(s.fp, spill.data(), keep, &got), line.size());
          const size_t kept = std::min(keep, line.size());
          EXPECT_EQ(std::string(got, kept), line.substr(0, kept));
        }
        const char *got = nullptr;
        EXPECT_EQ(t::whole_text_line(s.fp, spill.data(), keep, &got), 0u);
      }
    }
  }
}

// Fixed-size records taken in place where the buffer holds them whole, the
// others through the stream: the same records as fread gives, the stream
// where it leaves it, and nothing read when a record is not all there.
TEST(TextLines, TakeBufferedGivesWholeRecordsOrNothing) {
  std::string text;
  for (int k = 0; k < 200; k++) text += static_cast<char>('!' + k % 90);
  for (size_t size : {1u, 5u, 14u, 16u}) {
    SCOPED_TRACE(size);
    Stream ours(text), ref(text);
    int in_place = 0;
    for (int k = 0;; k++) {
      ASSERT_LT(k, 400);
      std::string want(size, '\0');
      const size_t wanted = std::fread(want.data(), 1, size, ref.fp);
      const long before = std::ftell(ours.fp);
      std::string got(size, '\0');
      size_t n = 0;
      if (const char *p = t::take_buffered(ours.fp, size)) {
        got.assign(p, size);
        n = size;
        in_place++;
      } else {
        EXPECT_EQ(std::ftell(ours.fp), before);
        n = std::fread(got.data(), 1, size, ours.fp);
      }
      ASSERT_EQ(n, wanted);
      EXPECT_EQ(got.substr(0, n), want.substr(0, wanted));
      EXPECT_EQ(std::ftell(ours.fp), std::ftell(ref.fp));
      if (wanted < size) break;
    }
    // A stream buffer of 16: every record but the last ones of a buffer comes in place.
    if (size < 16) {
      EXPECT_GT(in_place, 0);
    }
  }
}

// A whole line is consumed to its end; only its first `keep` characters
// are kept.
TEST(TextLines, WholeLineConsumesLongLines) {
  const std::string text = "short\n" + std::string(50, 'x') + "\nlast";
  Stream s(text);
  char spill[8];
  const char *got = nullptr;
  ASSERT_EQ(t::whole_line(s.fp, spill, sizeof spill, &got), 6u);
  EXPECT_EQ(std::string(got, 6), "short\n");
  ASSERT_EQ(t::whole_line(s.fp, spill, sizeof spill, &got), 51u);
  EXPECT_EQ(std::string(got, 8), "xxxxxxxx");
  ASSERT_EQ(t::whole_line(s.fp, spill, sizeof spill, &got), 4u);
  EXPECT_EQ(std::string(got, 4), "last");
  EXPECT_EQ(t::whole_line(s.fp, spill, sizeof spill, &got), 0u);
}

// Fixed-length records: the characters up to a line end or the limit, as a
// getc loop takes them, whatever the buffer boundaries; what is left of a
// longer line stays for the next call.
TEST(TextLines, LineCharsStopAtLineEndsOrTheLimit) {
  const std::string texts[] = {
      "abc\r\n" + std::string(30, 'y') + "\n\nz",  // CR LF, longer than limit and buffer, no end at the last
      std::string("a\0b\ncd", 7),                   // a NUL is a character like any other
      "",
  };
  for (const std::string &text : texts) {
    for (size_t max : {1u, 5u, 20u}) {
      SCOPED_TRACE(std::to_string(max) + " of " + text.substr(0, 8));
      Stream ours(text), ref(text);
      for (int k = 0; k < 40; k++) {
        std::string got(max, '.');
        bool ended = false;
        size_t consumed = 0;
        const size_t n = t::line_chars(ours.fp, got.data(), max, &ended, &consumed);
        std::string want;
        bool want_ended = false;
        size_t want_consumed = 0;
        while (want.size() < max) {
          const int c = std::getc(ref.fp);
          if (c == EOF) break;
          want_consumed++;
          if (c == '\n' || c == '\r') {
            want_ended = true;
            break;
          }
          want += static_cast<char>(c);
        }
        ASSERT_EQ(got.substr(0, n), want);
        EXPECT_EQ(ended, want_ended);
        EXPECT_EQ(consumed, want_consumed);
        EXPECT_EQ(std::ftell(ours.fp), std::ftell(ref.fp));
        if (want_consumed == 0) break;
      }
    }
  }
}

}  // namespace test_textscan
