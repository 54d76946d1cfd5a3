// typeident run as a user runs it; it also carries the checks of the shared
// frame (bad options, help, verbose levels, end of scanning).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qzu_run.hpp"
#include "sonarcore/qz_format.h"
#include "sonarcore/qz_names.h"

namespace test_typeident {

namespace {

using qzu::test::run;
using qzu::test::RunResult;

constexpr const char *kUsage = "usage: typeident [-Fformat -Ifile -L -K -V -W -H]\n";

int count(const std::string &text, const std::string &what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::string description_of(int format) {
  std::vector<char> text(QZ_DESCRIPTION_LENGTH, '\0');
  int error = 0;
  qz_format_description(0, &format, text.data(), &error);
  return text.data();
}

class Typeident : public testing::Test {
 protected:
  // Inside an empty folder, so that no ".par" file speaks for a name.
  RunResult typeident(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.cwd = dir_.path();
    return run("typeident", args, options);
  }
  qzu::test::TempDir dir_;
};

TEST_F(Typeident, BadOptionsPrintTheUsageAndExit9) {
  const std::string prog = qzu::test::program_path("typeident");
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const Case kCases[] = {
      {{"-Q"}, prog + ": unknown option -- Q\n" + kUsage},
      {{"-H", "-Q"}, prog + ": unknown option -- Q\n" + kUsage},
      {{"-F9", "-I"}, prog + ": option requires an argument -- I\n" + kUsage},
      // A value that is not a number, or a word that is not an option, is a mistake to report.
      {{"-Fabc"}, prog + ": option -F: \"abc\" is not a whole number\n" + kUsage},
      {{"survey.all", "-L"}, prog + ": unexpected argument -- survey.all\n" + kUsage},
      {{"--", "-L"}, prog + ": unexpected argument -- -L\n" + kUsage},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args.front());
    const RunResult r = typeident(c.args);
    EXPECT_EQ(r.status, 9);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(Typeident, HelpPrintsVersionDescriptionAndUsageOnly) {
  const RunResult r = typeident({"-F9", "-H"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "\nProgram TYPEIDENT\nQZ-suite Version 1.0.0beta01\n"
            "\nTYPEIDENT is an utility which identifies the swath data formats\n"
            "associated with SONARCORE format id's.  If no format id is specified,\n"
            "TYPEIDENT lists all of the currently supported formats.\n"
            "\nusage: typeident [-Fformat -Ifile -L -K -V -W -H]\n");
}

TEST_F(Typeident, VerboseLevels) {
  const RunResult one = typeident({"-V", "-F71", "-L"});
  EXPECT_EQ(one.out, "71\n");
  EXPECT_EQ(one.err, "\nProgram TYPEIDENT\nQZ-suite Version 1.0.0beta01\n");

  const RunResult two = typeident({"-VV", "-F71", "-L"});
  EXPECT_EQ(two.out, "71\n");
  EXPECT_EQ(two.err.find("\ndbg2  Program <TYPEIDENT>\ndbg2  QZ-suite Version 1.0.0beta01\n"
                         "dbg2  Control Parameters:\n"
                         "dbg2       verbose: 2\ndbg2       help:    0\ndbg2       format:  71\n"),
            0u);
  EXPECT_NE(two.err.find("\ndbg2  Program <TYPEIDENT> completed\ndbg2  Ending status:\ndbg2       status:  1\n"),
            std::string::npos);
  EXPECT_EQ(two.err.find("Program TYPEIDENT\n"), std::string::npos);  // no plain version lines at 2
}

TEST_F(Typeident, DescribesOneFormat) {
  const std::string d71 = "\nSONARCORE data format id: 71\n" + description_of(71);
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const Case kCases[] = {
      {{"-F9"}, d71, 0},  // old id, described under its current one
      {{"-f", "71"}, d71, 0},
      {{"-F9", "-L"}, "71\n", 0},
      {{"-F1", "-l"}, "11\n", 0},
      {{"-F0"}, "Specified format 0 invalid for QZ-Suite\n", 3},
      {{"-F999"}, "Specified format 999 invalid for QZ-Suite\n", 3},
      {{"-F999", "-L"}, "0\n", 3},
      {{"-I", "survey.unknownsuffix"},
       "Program TYPEIDENT unable to infer format from filename survey.unknownsuffix\n",
       3},
      {{"-Isurvey.unknownsuffix", "-K"}, "survey.unknownsuffix 0\n", 3},
      {{"-I", "-V"}, "Program TYPEIDENT unable to infer format from filename -V\n", 3},  // -V is the name
      {{"-F9", "-L", "-K"}, " 71\n", 0},                                                 // the later of -L and -K wins
      {{"-K", "-L", "-F9"}, "71\n", 0},
      {{"-LF9"}, "71\n", 0},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args.front());
    const RunResult r = typeident(c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(Typeident, InfersTheFormatFromTheFileName) {
  // A name the library recognises gives its root and id; -F is not looked at.
  int format = 0;
  int error = 0;
  std::vector<char> root(64);
  ASSERT_EQ(qz_get_format(0, "line0001.fbt", root.data(), &format, &error), 1);
  const RunResult terse = typeident({"-F11", "-Iline0001.fbt", "-K"});
  EXPECT_EQ(terse.out, std::string(root.data()) + " " + std::to_string(format) + "\n");
  const RunResult described = typeident({"-F11", "-Iline0001.fbt"});
  EXPECT_EQ(described.out, "\nSONARCORE data format id: " + std::to_string(format) + "\n" + description_of(format));
}

// Memory run out while the name is looked at says nothing of its format:
// the library's message and status 1, no "unknown format" on standard output.
TEST_F(Typeident, LookupOutOfMemoryIsReportedNotTakenForNoFormat) {
  // ".all" is read for its first bytes; ".mbb" is named by its parameter file.
  qzu::test::write_file(dir_.path("survey.all"), std::string(20, '\0'));
  qzu::test::write_file(dir_.path("survey.mbb"), "data");
  qzu::test::write_file(dir_.path("survey.mbb.par"), "FORMAT 58\n");
  struct Case {
    std::vector<std::string> args;
    const char *failing;  // the file whose opening runs out of memory
  };
  const Case kCases[] = {
      {{"-Isurvey.all"}, "survey.all"},
      {{"-Isurvey.mbb", "-K"}, "survey.mbb.par"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args.front() + " " + c.args.back());
    const RunResult r =
        run("typeident", c.args, qzu::test::failing_disk(dir_.path(), {{"FAILING_DISK_NO_MEMORY", c.failing}}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "\nSONARCORE Error returned from function <qz_get_format>:\n"
              "Unable to allocate memory, initialization failed\n\nProgram <TYPEIDENT> Terminated\n");
  }
}

TEST_F(Typeident, ListsEveryFormatOnce) {
  const RunResult ids = typeident({"-L"});
  EXPECT_EQ(ids.status, 0);
  EXPECT_EQ(count(ids.out, "\n"), QZ_FORMAT_COUNT);
  EXPECT_EQ(ids.out.find("\n9\n"), std::string::npos);  // old ids are not listed
  EXPECT_EQ(ids.out.find("11\n"), 0u);

  const RunResult text = typeident({});
  EXPECT_EQ(text.status, 0);
  EXPECT_EQ(text.out.find("\nSupported SONARCORE Formats:\n\nSONARCORE Data Format ID:  11\n" + description_of(11)),
            0u);
  EXPECT_EQ(count(text.out, "\nSONARCORE Data Format ID:  "), QZ_FORMAT_COUNT);
}

TEST_F(Typeident, HtmlPage) {
  const RunResult r = typeident({"-W", "-L"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.find("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 3.2//EN\">\n<HTML>\n"), 0u);
  EXPECT_EQ(count(r.out, "<LI>SONARCORE Data Format ID:  "), QZ_FORMAT_COUNT);
  EXPECT_NE(r.out.find("\n<UL>\n<LI>SONARCORE Data Format ID:  71 </LI>\n\n<UL>\n<LI>Format name:"), std::string::npos);
  EXPECT_NE(r.out.find("\n<LI>Informal Description:"), std::string::npos);
  EXPECT_NE(r.out.find("\n<LI>Attributes:"), std::string::npos);
  EXPECT_NE(r.out.find("<HR WIDTH=\"67%\"></P>"), std::string::npos);
  const std::string tail = "\n</BODY>\n</HTML>\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // -W is a listing: a format or file silences it.
  EXPECT_EQ(typeident({"-W", "-F9", "-L"}).out, "71\n");
}

}  // namespace

}  // namespace test_typeident
