// flagsdump run as a user runs it, on edit save files built here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "esf_bytes.hpp"
#include "name_traps.hpp"
#include "qzu_run.hpp"
#include "sonarcore/qz_status.h"

namespace test_flagsdump {

namespace {

using esfbytes::Edit;

// One edit of each action, the beam of the last carrying a ping multiplicity.
const std::vector<Edit> kEdits = {{1.7e9, 3, 1},     {1.7e9, 4, 2},     {1.7e9 + 1, 5, 3},
                                  {1.7e9 + 1, 6, 4}, {1.7e9 + 2, 7, 5}, {1.7e9 + 2.5, 100000008, 1}};

// Fixture that writes kEdits as an edit save file and runs flagsdump in the same folder. The bytes
// come from the esfbytes helpers and not from another program of the suite, so a failure here
// points at flagsdump or the helpers.
class FlagsDump : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
  // Returns the full path of a file with the six edits of kEdits, preceded by a header unless
  // with_header is false. The mode is stored in the header only, so it has no effect on a bare
  // file. Calling it again with the same name replaces the file.
  std::string esf(const std::string &name, int mode, bool with_header = true) {
    std::string bytes = with_header ? esfbytes::header(mode) : "";
    for (const Edit &e : kEdits) bytes += esfbytes::record(e);
    // Binary mode keeps the record bytes unchanged, and the temporary stream is closed before the
    // path is returned.
    std::ofstream(dir.path(name), std::ios::binary) << bytes;
    return dir.path(name);
  }
  qzu::test::RunResult run(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    options.cwd = dir.path();
    return qzu::test::run("flagsdump", args, options);
  }
  qzu::test::TempDir dir;
};

TEST_F(FlagsDump, ListsEveryEditWithItsCalendarTime) {
  // The listing has to be the same with and without a header; a header must be recognised and
  // skipped, not read as edits.
  for (const bool header : {true, false}) {
    const auto r = run({"--input=" + esf("list.esf", 0, header)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("EDITS READ: i:0 time: 1700000000.000000 2023/11/14 22:13:20.000000 beam:3 action:1\n", 0),
              0u)
        << r.out;
    // Edits are numbered from 0, so the sixth is i:5. Its beam is printed as stored, 100000008,
    // with the multiplicity left in the number.
    EXPECT_NE(
        r.out.find("EDITS READ: i:5 time: 1700000002.500000 2023/11/14 22:13:22.500000 beam:100000008 action:1\n"),
        std::string::npos)
        << r.out;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 6);
  }
}

TEST_F(FlagsDump, IgnoreOptionsDropTheirEditsAndCountThem) {
  struct Case {
    std::vector<std::string> options;
    std::vector<int> kept_actions;
  };
  // The actions in kEdits run 1, 2, 3, 4, 5, 1. Ignoring flags drops both 1s and leaves 2, 3, 4,
  // 5; ignoring zero and filter edits drops 3 and 4 and leaves 1, 2, 5, 1.
  const Case cases[] = {
      {{"--ignore-flag"}, {2, 3, 4, 5}},
      {{"--ignore-unflag"}, {1, 3, 4, 5, 1}},
      {{"--ignore"}, {1, 3, 4, 5, 1}},  // a prefix shared by four options that agree
      {{"--ignore-zero", "--ignore-filter"}, {1, 2, 5, 1}},
  };
  const std::string input = esf("in.esf", 2);
  for (const Case &c : cases) {
    // The input comes first as two words, and -V is needed for the totals checked below.
    std::vector<std::string> args = {"-I", input, "-V"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> actions;
    // Collects the number after each "action:" in the order printed. The 7 is the length of that
    // label, and stoi stops at the end of the line.
    for (size_t at = r.out.find("action:"); at != std::string::npos; at = r.out.find("action:", at + 1))
      actions.push_back(std::stoi(r.out.substr(at + 7)));
    EXPECT_EQ(actions, c.kept_actions) << c.options[0];
    // The read totals are the same for each case because they count what was in the file, before
    // edits are ignored.
    EXPECT_NE(r.err.find("\nBeam flag read totals:\n\t2 beams flagged manually\n\t1 beams unflagged\n\t1 beams zeroed\n"
                         "\t1 beams flagged by filter\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("\nBeam flag ignore totals:\n"), std::string::npos);
  }
}

TEST_F(FlagsDump, OutputCopiesTheKeptEditsAndKeepsTheImplicitBeamMode) {
  for (const int mode : {0, 1, 2}) {
    const std::string out = dir.path("out" + std::to_string(mode) + ".esf");
    const auto r = run({"--input", esf("in.esf", mode), "--output=" + out, "--ignore-flag"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.empty());
    const std::string bytes = qzu::test::read_file(out);
    // Stops here if the output is too short to hold a header, since the record parsing below
    // starts at byte 1024.
    ASSERT_GE(bytes.size(), 1024u);
    // The first 24 bytes are the version line (13), the mode label with its blank (10) and one
    // digit for the mode.
    EXPECT_EQ(bytes.compare(0, 24, "ESFVERSION03\nESF Mode: " + std::to_string(mode)), 0) << bytes.substr(0, 30);
    EXPECT_NE(bytes.find("Program: flagsdump\n"), std::string::npos);
    // The first and last edits have action 1 and are dropped by --ignore-flag; the four between
    // them must keep their order.
    const std::vector<Edit> kept = {kEdits[1], kEdits[2], kEdits[3], kEdits[4]};
    EXPECT_EQ(esfbytes::records(bytes, 1024), kept);
  }
  // The copy has the permissions of its input.
  const std::string input = esf("private.esf", 1);
  // Owner read and write plus group read differs from the usual mode of a newly created file, so a
  // copy that ignored its input would be noticed.
  std::filesystem::permissions(input, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_read);
  ASSERT_EQ(run({"-I", input, "--output=" + dir.path("private_out.esf")}).status, 0);
  EXPECT_EQ(std::filesystem::status(dir.path("private_out.esf")).permissions(),
            std::filesystem::status(input).permissions());
  // An input without header gives an output without one.
  const std::string out = dir.path("bare_out.esf");
  ASSERT_EQ(run({"-I", esf("bare.esf", 0, false), "--output=" + out}).status, 0);
  // Parsing from byte 0 proves that no header was put in front.
  EXPECT_EQ(esfbytes::records(qzu::test::read_file(out), 0), kEdits);
}

// A mode past an int, which %d wraps into an implicit rule, is copied as none.
TEST_F(FlagsDump, OutputOfAModePastAnIntIsExplicit) {
  // Kept to 32 bits these become implicit modes: 4294967297 is 2^32 + 1 and wraps to 1, and
  // -4294967294 is -2^32 + 2 and wraps to 2.
  for (const std::string mode : {"4294967297", "-4294967294"}) {
    SCOPED_TRACE(mode);
    std::string bytes = "ESFVERSION03\nESF Mode: " + mode + "\nProgram: test\n";
    // Pads the header text with NUL bytes to its fixed 1024, so that the records start where a
    // reader expects them.
    bytes.resize(1024, '\0');
    for (const Edit &e : kEdits) bytes += esfbytes::record(e);
    std::ofstream(dir.path("wrap.esf"), std::ios::binary) << bytes;
    const auto r = run({"--input", dir.path("wrap.esf"), "--output=" + dir.path("wrap_out.esf")});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = qzu::test::read_file(dir.path("wrap_out.esf"));
    EXPECT_EQ(out.compare(0, 24, "ESFVERSION03\nESF Mode: 0"), 0) << out.substr(0, 30);
  }
}

TEST_F(FlagsDump, BadInputsAndOutputs) {
  // A missing input is a failure, not an empty list.
  auto r = run({"--input=" + dir.path("missing.esf"), "--output=" + dir.path("never.esf")});
  EXPECT_EQ(r.status, QZ_ERROR_OPEN_FAIL);
  EXPECT_NE(r.err.find("Unable to open edit save file <" + dir.path("missing.esf") + "> for reading"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(r.out.empty());
  // The input has to be opened before the output is created, otherwise a mistyped input name would
  // leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.path("never.esf")));
  // Writing over the input would lose its edits.
  const std::string input = esf("same.esf", 1);
  r = run({"--input=" + input, "--output=" + input});
  EXPECT_EQ(r.status, QZ_ERROR_OPEN_FAIL);
  // The status alone is not enough: the file must still hold its six edits, so the refusal has to
  // come before the output is opened for writing.
  EXPECT_EQ(esfbytes::records(qzu::test::read_file(input), 1024), kEdits);
  if (std::filesystem::exists("/dev/full")) {
    // The device opens normally and fails on writing, which is why the status is a write failure
    // and not an open failure.
    r = run({"--input=" + input, "--output=/dev/full"});
    EXPECT_EQ(r.status, QZ_ERROR_WRITE_FAIL) << r.err;
  }
  // Two files joined: the second header takes the place of a record, so the
  // count from the file size runs past the end.
  std::ofstream(dir.path("joined.esf"), std::ios::binary)
      << qzu::test::read_file(esf("a.esf", 0)) << qzu::test::read_file(esf("b.esf", 0));
  // Each part is 1024 + 6 * 16 = 1120 bytes, 2240 together. Taking one header off leaves room for
  // (2240 - 1024) / 16 = 76 records, but only 12 edits exist. Those 12 are still listed although
  // the run ends with an end-of-file status.
  r = run({"--input=" + dir.path("joined.esf")});
  EXPECT_EQ(r.status, QZ_ERROR_READ_EOF);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 12);
  // --i could be --input or an ignore option, which differ in their argument.
  r = run({"--i", input});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("ambiguous option -- i"), std::string::npos) << r.err;
  // Help takes precedence over -V: the usage goes to standard output and the version lines are not
  // printed.
  r = run({"--help", "-V"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("Program flagsdump"), std::string::npos);
  EXPECT_NE(r.out.find("usage: flagsdump --input=esffile"), std::string::npos);
}

TEST_F(FlagsDump, NamesWithBlanksQuotesAndSemicolonsAreOnlyNames) {
  // The input name has a blank and a semicolon, the output name a quote and a command
  // substitution. Both must be used letter for letter, and a touch started by a shell would leave
  // its file in the working folder, which is searched below.
  const std::string input = esf("a b;touch PWNED.esf", 0);
  const std::string out = dir.path("it's $(touch PWNED).esf");
  const auto r = run({"--input", input, "--output", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(esfbytes::records(qzu::test::read_file(out), 1024), kEdits);
  EXPECT_FALSE(nametraps::any_named(dir.path(), "PWNED"));
}

}  // namespace

}  // namespace test_flagsdump
