// usersettings in a scratch home folder: listing, rewriting and the values
// the library reads back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "qzu_run.hpp"

namespace test_usersettings {

namespace {

using qzu::test::RunResult;

// Each test gets a fresh home_ that stands in for HOME, so the defaults file is absent until the
// test or the program writes it, and the settings of whoever runs the tests are neither read nor
// changed.
class Usersettings : public testing::Test {
 protected:
  // Nothing but the defaults file carries over from one call to the next, so a second call in the
  // same test shows what the first one stored.
  RunResult usersettings(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", home_.path()}};
    return qzu::test::run("usersettings", args, options);
  }
  std::string file() const { return home_.path(".sonarcore_defaults"); }
  std::string contents() const { return qzu::test::read_file(file()); }
  // The line must match whole, from the start of the text or a newline up to the next newline. So
  // "lonflip:    1" is not found in "lonflip:    10", and a last line with no newline does not
  // count.
  static bool has_line(const std::string &text, const std::string &line) {
    return text.starts_with(line + "\n") || text.find("\n" + line + "\n") != std::string::npos;
  }
  qzu::test::TempDir home_;
};

// A file-size limit that ends the run while the defaults are written
// leaves neither half a file nor its temporary in the home folder.
TEST_F(Usersettings, AFileSizeLimitLeavesNoTemporary) {
  // An older file has to be there first, so that the test can tell a file kept as it was from one
  // cut short or removed.
  qzu::test::write_file(file(), "lonflip:    0\n");
  qzu::test::RunOptions options;
  options.env = {{"HOME", home_.path()}};
  // The word after the script becomes $0, so the program's path needs no quoting inside it. With
  // exec the program takes the shell's place, and the limit of 0 blocks and the signal it raises
  // act on the program itself.
  const auto r = qzu::test::run(
      "/bin/sh", {"-c", "ulimit -f 0; exec \"$0\" -L1", qzu::test::program_path("usersettings")}, options);
  EXPECT_EQ(r.status, 128 + SIGXFSZ) << r.err;
  EXPECT_EQ(contents(), "lonflip:    0\n");
  std::vector<std::string> names;
  // The folder is listed whole, so a leftover under whatever name makes the comparison fail.
  for (const auto &e : std::filesystem::directory_iterator(home_.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{".sonarcore_defaults"});
}

TEST_F(Usersettings, ListingWithoutOptionsLeavesNoFile) {
  const RunResult r = usersettings({});
  EXPECT_EQ(r.status, 0);
  EXPECT_FALSE(qzu::test::file_exists(file()));
  // The text is compared to the last blank. The wide gap before the gridscope table numbers
  // belongs to this listing; the one printed after a change has four blanks there.
  EXPECT_EQ(r.out,
            "\nCurrent SONARCORE Default Control Parameters:\n"
            "lonflip:    0\n"
            "timegap:    1.000000\n"
            "ps viewer:  Default\n"
            "img viewer: Default\n"
            "project:    none\n"
            "fbtversion: 3 (new)\n"
            "uselockfiles: 0\n"
            "fileiobuffer: 0 (use standard fread() & fwrite() buffering)\n"
            "gridscope primary colortable:         0  (Haxby)\n"
            "gridscope primary colortable mode:    0  (Normal: Cold to Hot)\n"
            "gridscope primary shade mode:         2  (Shading by slope magnitude)\n"
            "gridscope slope colortable:           0  (Haxby)\n"
            "gridscope slope colortable mode:      0  (Normal: Cold to Hot)\n"
            "gridscope overlay colortable:         0  (Haxby)\n"
            "gridscope overlay colortable mode:    1  (Reversed: Hot to Cold)\n"
            "gridscope illumination magnitude:     2.000000\n"
            "gridscope illumination elevation:     5.000000 degrees\n"
            "gridscope illumination azimuth:       90.000000 degrees\n"
            "gridscope slope magnitude:            1.000000\n");
}

TEST_F(Usersettings, TimeGapIsWrittenAndReadBack) {
  const RunResult first = usersettings({"-T5"});
  EXPECT_EQ(first.status, 0);
  EXPECT_TRUE(
      first.out.starts_with("\nNew SONARCORE Default Control Parameters:\nlonflip:    0\ntimegap:    5.000000\n"));
  EXPECT_NE(first.out.find("gridscope primary colortable:    0  (Haxby)\n"), std::string::npos);
  // The file has a heading of its own, with neither "New" nor "Current", and spells the gridscope
  // keys with underscores, so its lines and those of the listing are checked apart.
  EXPECT_TRUE(contents().starts_with("SONARCORE Default Control Parameters\nlonflip:    0\ntimegap:    5.000000\n"));
  // A setting that no option named is written too, with its default, so one -T gives a complete
  // file.
  EXPECT_TRUE(has_line(contents(), "gridscope_slope_magnitude:           1.000000"));
  // The file is replaced whole: nothing else is left in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_.path()), std::filesystem::directory_iterator()), 1);

  // This run has no options, so the 5.000000 can only come from the file.
  const RunResult second = usersettings({});
  EXPECT_TRUE(
      second.out.starts_with("\nCurrent SONARCORE Default Control Parameters:\nlonflip:    0\n"
                             "timegap:    5.000000\n"));
}

TEST_F(Usersettings, OptionsChangeTheirValues) {
  // The file and the listing may word one setting differently: gridscope_secondary_colortable in
  // the file is "gridscope overlay colortable" in the listing. A case with several values can
  // check one in each place, as -Dgv -Ixv does.
  struct Case {
    std::vector<std::string> args;
    std::string file_line;
    std::string listing_line;
  };
  // Some rows pin how a value is read: blanks around a project name are dropped, "ol" is enough
  // for old, the later of two -F wins, and the unknown word in -Fx leaves the 2 set before it.
  const Case kCases[] = {
      {{"-L1"}, "lonflip:    1", "lonflip:    1"},
      {{"-Dgv", "-Ixv"}, "img viewer: xv", "ps viewer:  gv"},
      {{"-W", " cruise_7 "}, "project:    cruise_7", "project:    cruise_7"},
      {{"-Fold"}, "fbtversion: 2", "fbtversion: 2 (old)"},
      {{"-FOLD"}, "fbtversion: 2", "fbtversion: 2 (old)"},
      {{"-Fol"}, "fbtversion: 2", "fbtversion: 2 (old)"},
      {{"-F2"}, "fbtversion: 2", "fbtversion: 2 (old)"},
      {{"-F2", "-Fnew"}, "fbtversion: 3", "fbtversion: 3 (new)"},
      {{"-F2", "-Fx"}, "fbtversion: 2", "fbtversion: 2 (old)"},
      {{"-Uyes"}, "uselockfiles:1", "uselockfiles: 1"},
      {{"-B-1"}, "fileiobuffer:-1", "fileiobuffer: -1 (use mmap for file i/o)"},
      {{"-B64"}, "fileiobuffer:64", "fileiobuffer: 64 (use 64 kB buffer for fread() & fwrite())"},
      {{"-MP3/1/1"},
       "gridscope_primary_shade_mode:        1",
       "gridscope primary shade mode:    1  (Shading by illumination)"},
      {{"-MP4/1/1"}, "gridscope_primary_colortable:        4", "gridscope primary colortable:    4  (Flat  gray)"},
      {{"-Mg6/1"},
       "gridscope_slope_colortable_mode:     1",
       "gridscope slope colortable mode:    1  (Reversed: Hot to Cold)"},
      {{"-Mo5/0"}, "gridscope_secondary_colortable:      5", "gridscope overlay colortable:    5  (Sealevel 1)"},
      {{"-Mi1.5/45/315"},
       "gridscope_illuminate_azimuth:        315.000000",
       "gridscope illumination azimuth:      315.000000 degrees"},
      {{"-MS0.5"}, "gridscope_slope_magnitude:           0.500000", "gridscope slope magnitude:           0.500000"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args.front());
    // Each case has to start from the defaults. With the file kept, -Fol would pass on the version
    // 2 that -FOLD had stored, even if it did nothing itself. In the first round there is no file,
    // and the failed removal does not matter.
    std::remove(file().c_str());
    const RunResult r = usersettings(c.args);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has_line(contents(), c.file_line)) << contents();
    EXPECT_TRUE(has_line(r.out, c.listing_line)) << r.out;
  }
}

// A value no viewer can use, or one that is not a number, is refused
// before the file is written.
TEST_F(Usersettings, ValuesOutsideTheirTablesOrNotNumbersAreRefused) {
  // Several rows sit just past what is accepted: table 7 for -Mg, where 6 is taken above, two
  // values for -MP instead of three, and a small s where -MS is the option.
  const struct {
    std::vector<std::string> args;
    const char *option;
  } kCases[] = {
      {{"-MP9/0/7"}, "option -M"}, {{"-MP99/0/2"}, "option -M"}, {{"-MP3/2"}, "option -M"},  {{"-Mg7/0"}, "option -M"},
      {{"-Ms0.5"}, "option -M"},   {{"-MSabc"}, "option -M"},    {{"-T", "x"}, "option -T"}, {{"-Tabc"}, "option -T"},
      {{"-Babc"}, "option -B"},    {{"-Lx"}, "option -L"},
      // The defaults file holds one word per key: a name it cannot hold whole
      // would come back as another.
      {{"-W", "cruise 7"}, "option -W"}, {{"-D", "gv -spartan"}, "option -D"}, {{"-I", " "}, "option -I"},
      {{"-W", std::string(1024, 'p')}, "option -W"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.args.front());
    const RunResult r = usersettings(c.args);
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find(c.option), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // No case may leave a file, so none is removed between rounds; one written by mistake would
    // also fail the cases after it.
    EXPECT_FALSE(qzu::test::file_exists(file()));
  }
}

TEST_F(Usersettings, RewriteDropsForeignLinesAndLockFilesReadBackAsZero) {
  // One blank before the -1 is enough for the reader, while the program itself writes four, as the
  // next check shows.
  qzu::test::write_file(file(), "lonflip: -1\nmy own line: 3\n");
  ASSERT_TRUE(has_line(usersettings({}).out, "lonflip:    -1"));
  // Only the lock setting is named here, yet lonflip must stay -1: the old values are read before
  // the file is written anew from the known keys.
  const RunResult r = usersettings({"-Uyes"});
  EXPECT_EQ(contents().find("my own line"), std::string::npos);
  EXPECT_TRUE(has_line(contents(), "lonflip:    -1"));
  EXPECT_TRUE(has_line(r.out, "uselockfiles: 1"));
  // The run that sets the value lists it as 1, and the next run, which starts from the file, lists
  // 0.
  EXPECT_TRUE(has_line(usersettings({}).out, "uselockfiles: 0"));
}

TEST_F(Usersettings, UnwritableHomeFailsWithoutListing) {
  qzu::test::RunOptions options;
  // The folder is never made, so opening the file fails for every user, root included, which
  // permission bits would not ensure.
  options.env = {{"HOME", home_.path("missing")}};
  const RunResult r = qzu::test::run("usersettings", {"-T5"}, options);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Could not open file " + home_.path("missing") + "/.sonarcore_defaults\n");

  // The HOME entry has to go from env before HOME is named in unset, or the two settings would
  // contradict each other.
  options.env.clear();
  options.unset = {"HOME"};
  EXPECT_EQ(qzu::test::run("usersettings", {"-T5"}, options).status, 2);
}

TEST_F(Usersettings, BadOptionPrintsOnlyTheUsage) {
  const RunResult r = usersettings({"-Z"});
  EXPECT_EQ(r.status, 9);
  EXPECT_TRUE(
      r.err.ends_with("usage: usersettings [-Bfileiobuffer -Dpsdisplay -Ffbtversion -Iimagedisplay -Llonflip\n"
                      "    -Mgridscopesettings\n\t-Ttimegap -Wproject -V -H]\n"));
  EXPECT_FALSE(qzu::test::file_exists(file()));
}

}  // namespace

}  // namespace test_usersettings
