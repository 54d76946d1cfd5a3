/*
 * Covers the small byte, text and printing helpers by comparing exact results. Helpers that write
 * to stderr are run under output capture, and the XML formatter, which writes to a file
 * descriptor, is given a pipe whose other end the test reads. Much of the checking concerns edges:
 * odd or zero lengths, null pointers, short last rows and buffers that must grow.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bedmatch/mutils.h"

namespace test_mutils {

TEST(ByteOrder, ReverseInPlaceAndCopy) {
  uint8_t v[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(mfu_bswap(v, 4), 0);
  EXPECT_EQ(v[0], 0x44);
  EXPECT_EQ(v[3], 0x11);
  // An odd length has no byte pairs to swap and is refused before anything is written.
  EXPECT_EQ(mfu_bswap(v, 3), -1);
  EXPECT_EQ(v[0], 0x44);  // unchanged
  EXPECT_EQ(mfu_bswap(nullptr, 2), -1);

  uint8_t out[8] = {};
  const uint8_t in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(mfu_bswap_copy(out, in, 8), 0);
  EXPECT_EQ(out[0], 8);
  EXPECT_EQ(out[7], 1);
  EXPECT_EQ(mfu_bswap_copy(out, in, 0), -1);
}

TEST(Checksum, SumsBytes) {
  const uint8_t a[] = {1, 2, 3};
  const uint8_t b[] = {0xFF};
  EXPECT_EQ(mfu_checksum(a, 3), 6u);
  // 0xFF must add as 255; summed as a signed byte it would give 0xFFFFFFFF.
  EXPECT_EQ(mfu_checksum(b, 1), 0xFFu);
  EXPECT_EQ(mfu_checksum(nullptr, 3), 0u);
  EXPECT_EQ(mfu_checksum(a, 0), 0u);
}

TEST(HexShow, ShortLastRowIsPadded) {
  uint8_t data[20];
  for (int i = 0; i < 20; i++) data[i] = static_cast<uint8_t>(i);
  testing::internal::CaptureStderr();
  mfu_hex_show(data, 20, 16, true, 2);
  std::string out = testing::internal::GetCapturedStderr();
  std::string row1 = "  0000 [ 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f ]\n";
  // Twelve of the sixteen cells are missing and each takes three characters, so 36 spaces keep the
  // closing bracket in line. The offset is hexadecimal: 0010 is byte 16.
  std::string row2 = "  0010 [ 10 11 12 13" + std::string(36, ' ') + " ]\n";
  EXPECT_EQ(out, row1 + row2);

  testing::internal::CaptureStderr();
  mfu_hex_show(data, 2, 4, false, 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ 00 01       ]\n");
}

TEST(Trim, RemovesSurroundingSpace) {
  struct Case {
    const char *in;
    const char *out;
  };
  const Case cases[] = {
      {"  abc  ", "abc"}, {"x   ", "x"}, {"   ", ""}, {"a b", "a b"}, {"\t\nz\r\n", "z"},
  };
  for (const Case &c : cases) {
    // Trimming works in place, so each case needs a writable copy of its literal.
    char buf[32];
    strcpy(buf, c.in);
    mfu_trim(buf, strlen(buf));
    EXPECT_STREQ(buf, c.out) << '"' << c.in << '"';
  }
}

TEST(Print, HeapTextGrowsToFit) {
  // The first argument is a starting size, not a limit: 4 bytes grow to hold 22 characters, and -1
  // is accepted as well.
  char *s = mfu_vsprint(4, "%s-%d", "longer than four", 12345);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "longer than four-12345");
  free(s);
  s = mfu_vsprint(-1, "%d", 7);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "7");
  free(s);
}

TEST(Print, AppendGrowsFromTheWritePosition) {
  size_t size = 8;
  char *buf = static_cast<char *>(calloc(size, 1));
  // Write position past the current text: the growth must cover it.
  int n = mfu_vbprint(&buf, size, 6, "%s", "0123456789");
  // The result counts the characters added, not the position reached. Text at 6 to 15 plus its
  // terminator needs 17 bytes, more than the original 8.
  EXPECT_EQ(n, 10);
  EXPECT_STREQ(buf + 6, "0123456789");
  // The size is passed by value, so the caller has to update its own copy after growth.
  size = 6 + 10 + 1;
  n = mfu_vbprint(&buf, size, 16, "%c", 'z');  // one past the text
  EXPECT_EQ(n, 1);
  EXPECT_STREQ(buf + 6, "0123456789z");
  // A write position equal to the size is already outside the buffer and is refused; formatting to
  // no characters also counts as failure.
  EXPECT_EQ(mfu_vbprint(&buf, size, size, "%d", 1), -1);
  EXPECT_EQ(mfu_vbprint(&buf, size, 0, "%s", ""), -1);
  EXPECT_EQ(mfu_vbprint(nullptr, size, 0, "x"), -1);
  free(buf);
}

TEST(Xml, NestedElementsIndentOnePerLevel) {
  struct Case {
    const char *xml;
    int depth;
    const char *want;
  };
  // The cases show that text before the first tag is dropped, runs of spaces between attributes
  // shrink to one, and the starting depth shifts each indented line. A self-closing element does
  // not end its line, so the parent's closing tag follows it directly.
  const Case cases[] = {
      {"<a><b><c>x</c></b></a>", 0, "<a>\n <b>\n  <c>x</c>\n </b>\n</a>\n"},
      {"junk <a>\n  <b>two words</b>\n</a>  ", 0, "<a>\n <b>two words</b>\n</a>\n"},
      {"<a k=\"1\"   j=\"2\"><b/></a>", 1, " <a k=\"1\" j=\"2\">\n  <b/></a>\n"},
  };
  for (const Case &c : cases) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    mfu_fmt_xml(fds[1], c.xml, "\n", c.depth);
    // Closing the write end lets the read loop see end of file; otherwise it would block. The
    // output is written before reading starts, so it must fit in the pipe's buffer.
    close(fds[1]);
    std::string got;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    EXPECT_EQ(got, c.want) << c.xml;
  }
  testing::internal::CaptureStderr();
  mfu_fmt_xml(-1, "<a/>", "\n", 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERR - invalid argument\n");
}

}  // namespace test_mutils
