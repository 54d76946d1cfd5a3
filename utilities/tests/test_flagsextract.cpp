// flagsextract run as a user runs it, on format-71 files written here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "esf_bytes.hpp"
#include "name_traps.hpp"
#include "qzu_run.hpp"
#include "sonarcore/qz_status.h"
#include "swath71.hpp"

namespace test_flagsextract {

namespace {

using esfbytes::Edit;

// Ping p has the time kT0 + p, and the expected edits use the same sums. Whole seconds of this
// size are exact in a double, so the times can be compared for equality.
constexpr double kT0 = 1.7e9;

// Three pings of eight beams: beam 3 flagged by hand and by a filter (0x0D)
// in the first and last, a null beam 5 and a beam 6 flagged by hand and by
// the sonar (0x85) in the middle one.
std::vector<swath71::Ping> survey() {
  std::vector<swath71::Ping> pings;
  for (int p = 0; p < 3; ++p) pings.push_back(swath71::make_ping(kT0 + p, 8, 16));
  // 0x0D and 0x85 share the bits 0x05, the flag set by hand; 0x08 adds the filter and 0x80 the
  // sonar. A beam may therefore have two reasons at once.
  pings[0].flags[3] = pings[2].flags[3] = static_cast<char>(0x0D);
  // The lowest bit alone, without a reason bit, marks the null beam.
  pings[1].flags[5] = static_cast<char>(0x01);
  pings[1].flags[6] = static_cast<char>(0x85);
  return pings;
}

// Fixture that writes the survey to one file before each test and runs flagsextract beside it.
class FlagsExtract : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    ASSERT_TRUE(swath71::write(input, survey()));
  }
  qzu::test::RunResult run(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    options.cwd = dir.path();
    return qzu::test::run("flagsextract", args, options);
  }
  qzu::test::TempDir dir;
  // Must stay below dir: members are initialised in the order they are declared, and this path is
  // taken from dir.
  std::string input = dir.path("survey.fbt");
};

TEST_F(FlagsExtract, WritesTheEditsOfEachModeBehindTheHeader) {
  // A beam gives one edit for each reason it is flagged, so three flagged beams make six edits.
  // Action 1 is by hand, 4 by filter and 5 by sonar.
  const std::vector<Edit> flagged = {{kT0, 3, 1},     {kT0, 3, 4},     {kT0 + 1, 6, 1},
                                     {kT0 + 1, 6, 5}, {kT0 + 2, 3, 1}, {kT0 + 2, 3, 4}};
  // The same list with one more edit, action 3 for the null beam 5, placed in beam order before
  // beam 6.
  const std::vector<Edit> flagged_and_null = {{kT0, 3, 1},     {kT0, 3, 4},     {kT0 + 1, 5, 3}, {kT0 + 1, 6, 1},
                                              {kT0 + 1, 6, 5}, {kT0 + 2, 3, 1}, {kT0 + 2, 3, 4}};
  struct Case {
    const char *mode;
    int header_mode;
    std::vector<Edit> edits;  // empty: only the count is checked
    size_t count;
  };
  // The survey has 3 * 8 = 24 beams: 3 flagged, 1 null and 20 good. Mode 3 writes 20 + 1 + 6 = 27
  // edits. Mode 5 writes 26, which is one fewer for the null beam, and its header carries mode 1
  // so that a reader can tell.
  const Case cases[] = {
      {"1", 0, flagged, flagged.size()},
      {"2", 0, flagged_and_null, flagged_and_null.size()},
      // Every beam: 20 good, 1 null and the six reason records.
      {"3", 0, {}, 27},
      // Format 71 is not one of the formats with implicit null beams.
      {"4", 2, flagged_and_null, flagged_and_null.size()},
      {"5", 1, {}, 26},
      {"6", 2, flagged_and_null, flagged_and_null.size()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string esf = dir.path(std::string("mode") + c.mode + ".esf");
    const auto r = run({"-F71", "-I", input, "-M", c.mode, "-O", esf});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string bytes = qzu::test::read_file(esf);
    ASSERT_GE(bytes.size(), 1024u);
    EXPECT_EQ(bytes.compare(0, 24, "ESFVERSION03\nESF Mode: " + std::to_string(c.header_mode)), 0)
        << bytes.substr(0, 40);
    EXPECT_NE(bytes.find("Program: flagsextract\n"), std::string::npos);
    // The header text ends at the first NUL, which must lie inside the 1024 bytes.
    const auto text_end = bytes.find('\0');
    ASSERT_LT(text_end, 1024u);
    // From the end of the text to byte 1024 there must be nothing but NULs. The first other byte
    // is then the start of the first record, whose leading byte is not zero here.
    EXPECT_EQ(bytes.find_first_not_of('\0', text_end), bytes.size() > 1024 ? 1024u : std::string::npos);
    // Records are 16 bytes long, so a remainder would mean a record cut short or stray bytes.
    EXPECT_EQ((bytes.size() - 1024) % 16, 0u);
    const auto edits = esfbytes::records(bytes, 1024);
    EXPECT_EQ(edits.size(), c.count);
    if (!c.edits.empty()) {
      EXPECT_EQ(edits, c.edits);
    }
  }
}

TEST_F(FlagsExtract, WithoutOutputFileTheEditsGoToStandardOutputAndTheTotalsToStandardError) {
  const auto r = run({"-V", "-F71", "-I", input});
  ASSERT_EQ(r.status, 0) << r.err;
  // Standard output carries the complete file, header included, so the messages of -V must not be
  // mixed into it. Without -M the six edits of the flagged beams are written.
  EXPECT_EQ(esfbytes::records(r.out, 1024).size(), 6u);
  // The reasons add up to 3 + 2 + 1 = 6 for only 3 flagged beams, because each of those beams has
  // two.
  for (const char *line :
       {"\t3 input data records\n",
        "\t20 beams ok\n\t1 beams null\n\t3 beams flagged\n"
        "\t\t3 beams flagged manually\n\t\t2 beams flagged by filter\n\t\t1 beams flagged by sonar\n",
        "\nESF mode: no implicit beams\n"})
    EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

TEST_F(FlagsExtract, FlagsdumpListsTheEditsAndItsIgnoreFlagDropsTheManualOnes) {
  const std::string esf = dir.path("survey.esf");
  ASSERT_EQ(run({"-F71", "-I" + input, "-O" + esf}).status, 0);
  qzu::test::RunOptions options;
  options.cwd = dir.path();
  // Runs flagsdump on the file and returns the beam and action part of its lines, joined by
  // semicolons. The arguments are taken by value because the input option is inserted in front of
  // them.
  const auto actions = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "--input=" + esf);
    const auto r = qzu::test::run("flagsdump", args, options);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string beams_and_actions;
    for (size_t at = r.out.find(" beam:"); at != std::string::npos; at = r.out.find(" beam:", at + 1))
      beams_and_actions += r.out.substr(at, r.out.find('\n', at) - at) + ";";
    return beams_and_actions;
  };
  EXPECT_EQ(actions({}),
            " beam:3 action:1; beam:3 action:4; beam:6 action:1; beam:6 action:5; beam:3 action:1; beam:3 action:4;");
  // Only edits with action 1 go. The same beams stay in the list through their filter and sonar
  // edits.
  EXPECT_EQ(actions({"--ignore-flag"}), " beam:3 action:4; beam:6 action:5; beam:3 action:4;");
}

TEST_F(FlagsExtract, AFailedWriteEndsWithWriteFailStatus) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const auto r = run({"-F71", "-I", input, "-O", "/dev/full"});
  // The device can be opened but not written to, so this status differs from the open failures
  // tested below.
  EXPECT_EQ(r.status, QZ_ERROR_WRITE_FAIL) << r.err;
  EXPECT_NE(r.err.find("could not be written"), std::string::npos) << r.err;
}

TEST_F(FlagsExtract, FailuresToOpenEndWithTheirStatus) {
  // An input that cannot be opened and an output in a folder that does not exist share one status;
  // the message tells reading from writing. A bad command line ends with 9 and the usage text
  // instead.
  auto r = run({"-F71", "-I", dir.path("missing.fbt")});
  EXPECT_EQ(r.status, QZ_ERROR_OPEN_FAIL);
  EXPECT_NE(r.err.find("Multibeam File <" + dir.path("missing.fbt") + "> not initialized for reading"),
            std::string::npos);
  r = run({"-F71", "-I", input, "-O", dir.path("no/such/dir.esf")});
  EXPECT_EQ(r.status, QZ_ERROR_OPEN_FAIL);
  EXPECT_NE(r.err.find("not initialized for writing"), std::string::npos);
  r = run({"-e", "-I", input});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("usage: flagsextract"), std::string::npos);
}

TEST_F(FlagsExtract, NamesWithBlanksQuotesAndSemicolonsAreOnlyNames) {
  const std::string odd = dir.path("a b;touch PWNED.qz71");
  ASSERT_TRUE(swath71::write(odd, survey()));
  const std::string esf = dir.path("it's;touch PWNED.esf");
  // Both names contain a blank and a semicolon, and the output name a quote as well. Finding the
  // six edits under the exact output name shows that neither name was split.
  const auto r = run({"-F71", "-I", odd, "-O", esf});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(esfbytes::records(qzu::test::read_file(esf), 1024).size(), 6u);
  EXPECT_FALSE(nametraps::any_named(dir.path(), "PWNED"));
}

}  // namespace

}  // namespace test_flagsextract
