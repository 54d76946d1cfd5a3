// The no-shell pipeline of the system helpers: programs joined output to
// input, the caller reading the last one's output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sonarcore/io/qz_sysutil.hpp"

namespace test_pipeline {

namespace {

// Stops when fread returns 0, at end of file or on an error, so the caller gets whatever arrived
// before that. Appending by count keeps zero bytes in the text.
std::string read_all(std::FILE *f) {
  std::string text;
  char buf[256];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  return text;
}

TEST(SysPipeline, JoinsProgramsAndKeepsArgumentsWhole) {
  const struct {
    const char *what;
    // Each inner list is one program's whole argument vector, its name first, so blanks,
    // semicolons and quotes reach it unsplit.
    std::vector<std::vector<std::string>> programs;
    std::string out;
    int status;
  } cases[] = {
      {"one program", {{"printf", "%s|", "a b", "c;d'e"}}, "a b|c;d'e|", 0},
      {"two programs", {{"printf", "x y\\n"}, {"tr", "xy", "XY"}}, "X Y\n", 0},
      {"status of the last", {{"printf", "q"}, {"sh", "-c", "cat; exit 3"}}, "q", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    qz::sys::Pipeline p;
    ASSERT_TRUE(p.start(c.programs));
    ASSERT_NE(p.output(), nullptr);
    EXPECT_EQ(read_all(p.output()), c.out);
    EXPECT_EQ(p.close(), c.status);
    EXPECT_EQ(p.output(), nullptr);
  }
}

TEST(SysPipeline, FirstProgramReadsTheGivenDescriptor) {
  char name[] = "/tmp/qz_pipeline_XXXXXX";
  const int fd = ::mkstemp(name);
  ASSERT_GE(fd, 0);
  ::unlink(name);
  ASSERT_EQ(::write(fd, "one\ntwo\n", 8), 8);
  // The write leaves the offset at 8, and a child shares it through the inherited descriptor;
  // without the rewind tac would start at the end and print nothing.
  ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
  qz::sys::Pipeline p;
  ASSERT_TRUE(p.start({{"tac"}}, fd));
  ::close(fd);
  EXPECT_EQ(read_all(p.output()), "two\none\n");
  EXPECT_EQ(p.close(), 0);
}

TEST(SysPipeline, ProgramThatCannotStartFailsTheWhole) {
  // Four ways to fail: an unknown program alone, one behind a program that did start, a program
  // with no arguments at all, and an empty list.
  for (const auto &programs : std::vector<std::vector<std::vector<std::string>>>{
           {{"qz-no-such-program"}},
           {{"sleep", "30"}, {"qz-no-such-program"}},  // the first is stopped, not left running
           {{}},
           {}}) {
    qz::sys::Pipeline p;
    EXPECT_FALSE(p.start(programs));
    EXPECT_EQ(p.output(), nullptr);
    EXPECT_EQ(p.close(), -1);
  }
}

}  // namespace

}  // namespace test_pipeline
