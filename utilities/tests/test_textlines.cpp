// The programs' line reader: the line ends and byte-order mark of other
// systems read as a Unix file's lines do, in the pieces fgets gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "sonarcore/io/qz_text_line.hpp"

namespace test_textlines {

namespace {

std::FILE *file_of(const std::string &bytes) {
  std::FILE *fp = std::tmpfile();
  if (fp == nullptr) return nullptr;
  std::fwrite(bytes.data(), 1, bytes.size(), fp);
  std::rewind(fp);
  return fp;
}

// The pieces `gets` gives with a buffer of `size`, NUL bytes kept.
std::vector<std::string> pieces(const std::string &bytes, int size) {
  std::vector<std::string> out;
  std::FILE *fp = file_of(bytes);
  if (fp == nullptr) return out;
  qz::TextLines in(fp);
  std::vector<char> buf(static_cast<std::size_t>(size) + 8, 'x');
  while (in.gets(buf.data(), size) != nullptr) {
    // fgets marks no length: the piece runs to its line end or the last NUL written.
    std::size_t n = 0;
    while (n + 1 < static_cast<std::size_t>(size) && buf[n] != '\n' && !(buf[n] == '\0' && buf[n + 1] == 'x')) ++n;
    out.emplace_back(buf.data(), buf[n] == '\n' ? n + 1 : n);
    std::fill(buf.begin(), buf.end(), 'x');
  }
  std::fclose(fp);
  return out;
}

std::vector<std::string> whole_lines(const std::string &bytes) {
  std::vector<std::string> out;
  std::FILE *fp = file_of(bytes);
  if (fp == nullptr) return out;
  qz::TextLines in(fp);
  for (std::string line; in.line(line);) out.push_back(line);
  std::fclose(fp);
  return out;
}

}  // namespace

TEST(TextLines, ForeignLineEndsAndTheMarkReadAsUnixLines) {
  using V = std::vector<std::string>;
  const struct {
    const char *what;
    std::string bytes;
    int size;
    V want;
  } cases[] = {
      {"LF", "a 1\nb 2\n", 64, {"a 1\n", "b 2\n"}},
      {"CR LF", "a 1\r\nb 2\r\n", 64, {"a 1\n", "b 2\n"}},
      {"CR", "a 1\rb 2\r", 64, {"a 1\n", "b 2\n"}},
      {"mixed, no final end", "a\r\n\rb\nc", 64, {"a\n", "\n", "b\n", "c"}},
      {"CR CR LF: a blank line", "a\r\r\n", 64, {"a\n", "\n"}},
      {"mark", "\xEF\xBB\xBF# x\n1\n", 64, {"# x\n", "1\n"}},
      {"mark alone", "\xEF\xBB\xBF", 64, {}},
      {"mark, CR", "\xEF\xBB\xBF\r1\r", 64, {"\n", "1\n"}},
      {"part of a mark is text", "\xEF\xBBz\n", 64, {"\xEF\xBBz\n"}},
      {"a lone first byte", "\xEF", 64, {"\xEF"}},
      {"a mark past the start is text", "1\n\xEF\xBB\xBF\n", 64, {"1\n", "\xEF\xBB\xBF\n"}},
      {"empty", "", 64, {}},
      // Pieces as fgets cuts them: the CR LF twin of "abcdef\n" in buffers of 4.
      {"pieces, CR LF", "abcdef\r\ng\r\n", 4, {"abc", "def", "\n", "g\n"}},
      {"pieces, CR", "abcdef\rg\r", 4, {"abc", "def", "\n", "g\n"}},
      {"pieces, mark",
       "\xEF\xBB\xBF"
       "abcd\n",
       4,
       {"abc", "d\n"}},
      {"NUL kept", std::string("a\0b\r\n", 5), 64, {std::string("a\0b\n", 4)}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(pieces(c.bytes, c.size), c.want);
    // Whole lines are the same, their ends removed.
    V whole;
    std::string joined;
    for (const std::string &p : c.want) joined += p;
    for (std::size_t at = 0; at < joined.size();) {
      const std::size_t end = joined.find('\n', at);
      whole.push_back(joined.substr(at, end == std::string::npos ? std::string::npos : end - at));
      at = end == std::string::npos ? joined.size() : end + 1;
    }
    EXPECT_EQ(whole_lines(c.bytes), whole);
  }
}

// A header of lines before binary records: after the last line the stream
// stands at the first record byte, whatever ended the line.
TEST(TextLines, TheStreamStandsRightAfterTheLineRead) {
  for (const char *end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end);
    std::FILE *fp = file_of(std::string("\xEF\xBB\xBF# begin") + end + "Z\n");
    ASSERT_NE(fp, nullptr);
    qz::TextLines in(fp);
    char line[64];
    ASSERT_NE(in.gets(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "# begin\n");
    EXPECT_EQ(std::ftell(fp), static_cast<long>(3 + 7 + std::string(end).size()));
    EXPECT_EQ(std::fgetc(fp), 'Z');
    std::fclose(fp);
  }
}

// A pipe cannot be read again from its start: the mark is passed over, and
// bytes that only begin like it are read as text.
TEST(TextLines, TheMarkOfAPipe) {
  const struct {
    const char *what;
    std::string bytes;
    std::vector<std::string> want;
  } cases[] = {
      {"mark, CR",
       "\xEF\xBB\xBF"
       "1\r2\n",
       {"1", "2"}},
      {"part of a mark", "\xEF\xBBz\n", {"\xEF\xBBz"}},
      {"a lone first byte", "\xEF", {"\xEF"}},
      {"no mark", "x\r\n", {"x"}},
      {"empty", "", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    ::close(fds[1]);
    std::FILE *fp = ::fdopen(fds[0], "r");
    ASSERT_NE(fp, nullptr);
    qz::TextLines in(fp);
    std::vector<std::string> got;
    for (std::string line; in.line(line);) got.push_back(line);
    EXPECT_EQ(got, c.want);
    std::fclose(fp);
  }
}

}  // namespace test_textlines
