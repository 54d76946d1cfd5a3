// Outside programs started in a working directory of their own, and the
// command text shown before such a run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/io/qz_sysutil.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_sysutil_dir {

namespace {

TEST(SysRunInDirectory, CommandTextQuotesOnlyWhereNeeded) {
  const struct {
    const char *dir;
    std::vector<std::string> argv;
    const char *text;
  } cases[] = {
      {"/data/p.dir", {"filelistwalk", "-Idatalist.qz-1", "-O"}, "cd /data/p.dir ; filelistwalk -Idatalist.qz-1 -O"},
      {"/a b;c", {"swathapply"}, "cd '/a b;c' ; swathapply"},
      {"/q'x", {"/bin/sh", "s.cmd"}, "cd '/q'\\''x' ; /bin/sh s.cmd"},
      {"", {"prog", "", "$HOME", "*"}, "prog '' '$HOME' '*'"},
  };
  // An empty directory drops the "cd" part, and an empty argument still shows as ''. A single
  // quote inside quoted text closes the quotes, adds an escaped quote and opens them again, so
  // /q'x becomes '/q'\''x'.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(qz::sys::command_text(c.dir, c.argv), c.text);
  }
}

TEST(SysRunInDirectory, RunsThereAndLeavesOursAlone) {
  qz::test::TempDir tmp;
  // If the name reached a shell unquoted, the part between the semicolons would run as a command
  // and create a file called INJ.
  const std::string dir = tmp.path("a b;touch INJ;'q\"");
  std::filesystem::create_directories(dir);
  const std::string before = std::filesystem::current_path().string();
  EXPECT_EQ(qz::sys::run_program_in(dir, {"pwd"}, tmp.path("out.txt")), 0);
  std::ifstream in(tmp.path("out.txt"));
  std::stringstream text;
  text << in.rdbuf();
  // Compared with the canonical path because pwd may print the directory with symbolic links
  // resolved.
  EXPECT_EQ(text.str(), std::filesystem::canonical(dir).string() + "\n");
  EXPECT_EQ(std::filesystem::current_path().string(), before);
  // The program's own exit status comes back, whereas a directory that can't be entered gives -1.
  EXPECT_EQ(qz::sys::run_program_in(dir, {"sh", "-c", "exit 3"}), 3);
  EXPECT_EQ(qz::sys::run_program_in(tmp.path("missing"), {"pwd"}), -1);
  for (const auto &e : std::filesystem::recursive_directory_iterator(tmp.path("")))
    EXPECT_NE(e.path().filename().string(), "INJ");
}

}  // namespace

}  // namespace test_sysutil_dir
