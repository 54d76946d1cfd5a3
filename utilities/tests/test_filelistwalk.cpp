// filelistwalk run as a user runs it, on nested datalists of format-71 files
// written here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "name_traps.hpp"
#include "qzu_run.hpp"
#include "swath71.hpp"

namespace test_filelistwalk {

namespace fs = std::filesystem;

namespace {

// A project: datalist.qz-1 names top.fbt and sub/inner.qz-1, which names
// sub/one.fbt and sub/deeper/d.qz-1, which names sub/deeper/two.fbt.
class FileListWalk : public ::testing::Test {
 protected:
  // Builds the project afresh for each test. A name in a datalist is relative to the folder of
  // that list, so one.fbt in sub/inner.qz-1 means sub/one.fbt. Only two.fbt has a weight of its
  // own; the others are expected to be listed with 1.000000.
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    fs::create_directories(dir.path("sub/deeper"));
    const std::vector<swath71::Ping> pings = {swath71::make_ping(1.7e9, 4, 4)};
    for (const char *name : {"top.fbt", "sub/one.fbt", "sub/deeper/two.fbt"})
      ASSERT_TRUE(swath71::write(dir.path(name), pings));
    text("datalist.qz-1", "top.fbt 71\nsub/inner.qz-1 -1\n");
    text("sub/inner.qz-1", "one.fbt 71\ndeeper/d.qz-1 -1\n");
    text("sub/deeper/d.qz-1", "two.fbt 71 0.5\n");
  }
  // The temporary stream closes at the end of the statement, so the content is on disk before a
  // program is started. An existing file is replaced, and the folder must already exist.
  void text(const std::string &name, const std::string &content) { std::ofstream(dir.path(name)) << content; }
  // HOME points into the test folder, which keeps settings in the real home directory out of the
  // run. The call inside is fully qualified because plain run would find this member.
  qzu::test::RunResult run(const std::vector<std::string> &args, const std::string &cwd = {}) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    // Names in the output depend on the working folder; the copy tests pass their own, and the
    // rest run beside datalist.qz-1.
    options.cwd = cwd.empty() ? dir.path() : cwd;
    return qzu::test::run("filelistwalk", args, options);
  }
  qzu::test::TempDir dir;
};

// The walk goes down into a nested list at the place where it is named, and prints paths relative
// to the working folder rather than to the list.
TEST_F(FileListWalk, ListsTheFilesOfNestedDatalists) {
  const auto r = run({});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "top.fbt 71 1.000000\nsub/one.fbt 71 1.000000\nsub/deeper/two.fbt 71 0.500000\n");
  // At verbose 2 the listing moves to standard error.
  const auto v = run({"-VV"});
  EXPECT_TRUE(v.out.empty());
  EXPECT_NE(v.err.find("sub/deeper/two.fbt 71 0.500000\n"), std::string::npos);
  EXPECT_NE(v.err.find("\nTotal swath files:         3\n"), std::string::npos);
}

TEST_F(FileListWalk, ReportModeShowsEachDatalistOnceIndentedByItsDepth) {
  // The number in brackets is the nesting depth, and the name is preceded by that many tabs. Data
  // files do not appear in the report.
  const std::string tree = "<00> datalist.qz-1\n<01> \tsub/inner.qz-1\n<02> \t\tsub/deeper/d.qz-1\n";
  // The last spelling checks that a long option may be shortened.
  for (const char *option : {"-D", "--report", "--rep"}) {
    const auto r = run({option});
    ASSERT_EQ(r.status, 0) << option << r.err;
    EXPECT_EQ(r.err, tree) << option;
    EXPECT_TRUE(r.out.empty()) << option;
  }
  // Two lists side by side under one.
  text("other.qz-1", "top.fbt 71\n");
  text("both.qz-1", "sub/inner.qz-1 -1\nother.qz-1 -1\n");
  const auto r = run({"-D", "-Iboth.qz-1"});
  // After depth 2 the numbering must return to 1 for other.qz-1, which shows that the depth
  // belongs to the branch and is not a running count.
  EXPECT_EQ(r.err, "<00> both.qz-1\n<01> \tsub/inner.qz-1\n<02> \t\tsub/deeper/d.qz-1\n<01> \tother.qz-1\n");
}

TEST_F(FileListWalk, StatusAndLocksOfOneFile) {
  // Here -I names a data file instead of a datalist, and its format is found without -F.
  auto r = run({"-S", "-I", "top.fbt"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "top.fbt 71 1.000000\t<No-parameter-file>\n");
  // A lock is a file named after the data file with .lck added. Its fields supply the program,
  // user, host and time that the verbose status prints.
  text("top.fbt.lck",
       "Locking Program: beamflagger\nLocking User: someone\nLocking CPU: somehost\n"
       "Locking Time: now\nLocking Purpose ID: 2\n");
  r = run({"-S", "-V", "-Itop.fbt"});
  EXPECT_NE(r.out.find("top.fbt 71 1.000000\n\tStatus: no parameter file - processing undefined\n"
                       "\tLocked by program <beamflagger> run by <someone> on <somehost> at <now>\n"),
            std::string::npos)
      << r.out;
  // Asking for the status must leave the lock in place; only the unlock option below may remove
  // it.
  EXPECT_TRUE(fs::exists(dir.path("top.fbt.lck")));
  // With no -I the program reads datalist.qz-1 in the working folder, so top.fbt is reached
  // through the list this time. The status is taken before the removal, hence <Locked> and the
  // removal message on the same line.
  r = run({"--unlock", "--status"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("top.fbt 71 1.000000\t<No-parameter-file>\t<Locked>\tRemoving lock file top.fbt.lck\n"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(dir.path("top.fbt.lck")));
}

TEST_F(FileListWalk, CopyModeCopiesTheFilesAndWritesANewDatalist) {
  const std::string here = dir.path("copy");
  fs::create_directory(here);
  // The parameter file is not named in a datalist, yet it has to travel with its data file.
  text("sub/one.fbt.par", "FORMAT 71\n");
  // A list already in the target folder. Its old.fbt entry must be gone after the first copy run,
  // which proves the list was rebuilt and not extended.
  std::ofstream(here + "/datalist.qz-1") << "old.fbt 71\n";
  auto r = run({"-C", "-I../datalist.qz-1"}, here);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Copying ../sub/deeper/two.fbt 71 0.500000\n"), std::string::npos) << r.out;
  for (const char *name : {"top.fbt", "one.fbt", "one.fbt.par", "two.fbt"})
    EXPECT_TRUE(fs::exists(here + "/" + name)) << name;
  // The copy is flat: sub/one.fbt and sub/deeper/two.fbt lose their folders, while formats and
  // weights are kept.
  EXPECT_EQ(qzu::test::read_file(here + "/datalist.qz-1"),
            "top.fbt 71 1.000000\none.fbt 71 1.000000\ntwo.fbt 71 0.500000\n");

  // A first entry left out by the bounds test removes nothing: the others
  // are appended to the list that was there.
  text("top.fbt.inf", "Number of Records:           0\n");
  std::ofstream(here + "/datalist.qz-1") << "old.fbt 71\n";
  // The .inf file gives top.fbt zero records, so it is left out even though the bounds cover the
  // whole globe. Since it is the first entry, this run checks that clearing the old list is not
  // tied to the first entry in a way that loses old.fbt.
  r = run({"-C", "-I../datalist.qz-1", "-R-180/180/-90/90"}, here);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Copying ../top.fbt"), std::string::npos) << r.out;
  EXPECT_EQ(qzu::test::read_file(here + "/datalist.qz-1"), "old.fbt 71\none.fbt 71 1.000000\ntwo.fbt 71 0.500000\n");

  // Rebuilding the list being read would delete it: refused, list intact.
  const std::string before = qzu::test::read_file(dir.path("datalist.qz-1"));
  // Run in the project folder itself, the default input and the list to be written are the same
  // datalist.qz-1.
  r = run({"-C"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("Copy mode would overwrite the datalist being read"), std::string::npos) << r.out;
  EXPECT_EQ(qzu::test::read_file(dir.path("datalist.qz-1")), before);
  // The same when the list in this directory is nested in the one given.
  text("copy/outer.qz-1", "datalist.qz-1 -1\n");
  r = run({"-C", "-Iouter.qz-1"}, here);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(fs::exists(here + "/datalist.qz-1"));
}

// A copy that cannot be written (a full device, a folder in the way) is a
// message and a failed run; the other files are still copied.
TEST_F(FileListWalk, CopyModeFailuresEndTheRunAsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string here = dir.path("copy");
  fs::create_directory(here);
  // Opening through this link works but writing to /dev/full fails for lack of space, so the copy
  // of one.fbt breaks during the write.
  fs::create_symlink("/dev/full", here + "/one.fbt");
  // A folder that already has the name of the copy makes two.fbt fail in a different way.
  fs::create_directory(here + "/two.fbt");
  const auto r = run({"-C", "-I../datalist.qz-1"}, here);
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find("Unable to copy ../sub/one.fbt"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("Unable to copy ../sub/deeper/two.fbt"), std::string::npos) << r.err;
  EXPECT_EQ(qzu::test::read_file(here + "/top.fbt"), qzu::test::read_file(dir.path("top.fbt")));
  // A failed copy must not remove or replace what stood in its place, be it a link or a folder.
  EXPECT_TRUE(fs::is_symlink(here + "/one.fbt"));
  EXPECT_TRUE(fs::is_directory(here + "/two.fbt"));
  // Only the file that was really copied gets an entry, so the new list does not name files that
  // failed.
  EXPECT_EQ(qzu::test::read_file(here + "/datalist.qz-1"), "top.fbt 71 1.000000\n");
}

TEST_F(FileListWalk, ConvenienceDatalistPointsAtTheInput) {
  auto r = run({"-Z"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.empty()) << "-Z alone lists nothing";
  // The new list holds a $PROCESSED line and then the input as a nested list, with format -1,
  // instead of repeating its entries.
  EXPECT_EQ(qzu::test::read_file(dir.path("datalistp.qz-1")), "$PROCESSED\ndatalist.qz-1 -1\n");
  r = run({"-Z", "-I" + dir.path("no/such/dir.qz-1")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Program filelistwalk aborted!\n"), std::string::npos);
  r = run({"-Imissing.qz-1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("\nUnable to open data list file: missing.qz-1\n"), std::string::npos);
  EXPECT_EQ(r.out, "");
}

TEST_F(FileListWalk, NamesWithBlanksQuotesAndSemicolonsAreOnlyNames) {
  const std::vector<swath71::Ping> pings = {swath71::make_ping(1.7e9, 4, 4)};
  // Datalists separate their fields by blanks, so a listed name has none;
  // a shell would still split this one at ${IFS}.
  const std::string listed = "x';touch${IFS}PWNED;'.fbt";
  ASSERT_TRUE(swath71::write(dir.path("sub/" + listed), pings));
  text("sub/" + listed + ".lck", "Locking Program: x\n");
  text("odd.qz-1", "sub/" + listed + " 71\n");
  const std::string spaced = "a b;touch PWNED.qz71";
  ASSERT_TRUE(swath71::write(dir.path(spaced), pings));
  text(spaced + ".lck", "Locking Program: x\n");
  const std::string here = dir.path("copy");
  fs::create_directory(here);

  auto r = run({"-S", "-Y", "-Iodd.qz-1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("sub/" + listed + " 71 1.000000\t<No-parameter-file>\t<Locked>"), std::string::npos) << r.out;
  // A name with a blank cannot be a datalist entry, so this file is given directly with -I and its
  // format with -F.
  r = run({"-S", "-Y", "-F71", "-I", spaced});
  EXPECT_EQ(r.status, 0) << r.err;
  // Searching backwards from position 0 can match only at position 0, so this checks that the
  // output starts with the text.
  EXPECT_EQ(r.out.rfind(spaced + " 71 1.000000\t<No-parameter-file>\t<Locked>", 0), 0u) << r.out;
  r = run({"-C", "-I../odd.qz-1"}, here);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(here + "/" + listed));
  EXPECT_EQ(qzu::test::read_file(here + "/datalist.qz-1"), listed + " 71 1.000000\n");

  // Both -Y runs must have found the lock under its exact name and removed it.
  EXPECT_FALSE(fs::exists(dir.path("sub/" + listed + ".lck")));
  EXPECT_FALSE(fs::exists(dir.path(spaced + ".lck")));
  // A touch run by a shell would leave its file in the working folder of the run; the folder of
  // the listed file is searched as well.
  for (const std::string &where : {dir.path(), here, dir.path("sub")})
    EXPECT_FALSE(nametraps::any_named(where, "PWNED")) << where;
}

}  // namespace

}  // namespace test_filelistwalk
