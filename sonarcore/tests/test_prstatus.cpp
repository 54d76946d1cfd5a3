// Processing status: the up-to-date test over file times, the difference
// count of two parameter records, and the consistency check's reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sonarcore/qz_process.h>
#include <sonarcore/qz_status.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_prstatus {

namespace {

using qz::test::TempDir;
using qz::test::write_file;

// Sets the access and modification times alike, to whole seconds. The file must already exist, or
// utimensat fails; ASSERT_EQ then leaves only this helper, and the calling test goes on.
void set_time(const std::string &path, time_t t) {
  const struct timespec times[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

class StatusTest : public ::testing::Test {
 protected:
  // Must stay declared ahead of data, whose initializer calls p() and so reads dir; members are
  // initialized in declaration order.
  TempDir dir;
  std::string p(const std::string &n) const { return dir.path(n); }
  const std::string data = p("line.qz57");
  int status_of(const std::string &file) {
    // Starts at -1, so an output that was never written cannot pass for one of the expected
    // states, 0 to 3.
    int prstatus = -1, error = 99;
    EXPECT_EQ(qz_pr_checkstatus(0, file.c_str(), &prstatus, &error), QZ_SUCCESS);
    return prstatus;
  }
};

TEST_F(StatusTest, UpToDateFollowsFileTimes) {
  // Nothing exists at the path yet. A directory with a data file's name gives the same 2, while a
  // regular file without a parameter file beside it gives 3.
  EXPECT_EQ(status_of(data), 2);
  std::filesystem::create_directory(p("folder.qz57"));
  EXPECT_EQ(status_of(p("folder.qz57")), 2);
  write_file(data, std::string("x"));
  EXPECT_EQ(status_of(data), 3);

  write_file(p("nav.txt"), std::string("n"));
  write_file(p("out.qz57"), std::string("o"));
  struct Case {
    const char *name;
    // With 0 the parameter file holds only its OUTFILE line and never names nav.txt, so a nav time
    // of 500 against the output's 300 still gives 0. With 1 the same times give 1.
    int nav_mode;
    std::map<std::string, time_t> times;  // file -> modification time
    int want;
  };
  // Equal times count as up to date: parameters at 300 against an output at 300 give 0, and at 301
  // give 1. An output time of 0 gives 1 even though no input is newer.
  const std::vector<Case> cases = {
      {"output newest", 0, {{"line.qz57", 100}, {"line.qz57.par", 200}, {"out.qz57", 300}, {"nav.txt", 100}}, 0},
      {"same second as parameters", 0, {{"line.qz57", 100}, {"line.qz57.par", 300}, {"out.qz57", 300}}, 0},
      {"parameters newer", 0, {{"line.qz57", 100}, {"line.qz57.par", 301}, {"out.qz57", 300}}, 1},
      {"data newer", 0, {{"line.qz57", 400}, {"line.qz57.par", 100}, {"out.qz57", 300}}, 1},
      {"newer nav ignored while off",
       0,
       {{"line.qz57", 1}, {"line.qz57.par", 1}, {"out.qz57", 300}, {"nav.txt", 500}},
       0},
      {"newer nav counts while on",
       1,
       {{"line.qz57", 1}, {"line.qz57.par", 1}, {"out.qz57", 300}, {"nav.txt", 500}},
       1},
      {"output at time 0", 0, {{"line.qz57", 0}, {"line.qz57.par", 0}, {"out.qz57", 0}}, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A NAVFILE line switches navigation merging on by itself.
    write_file(data + ".par", "OUTFILE " + p("out.qz57") + "\n" +
                                  (c.nav_mode ? "NAVMODE 1\nNAVFILE " + p("nav.txt") + "\n" : std::string()));
    // Has to follow the write of the parameter file, which stamps it with the current time and
    // would make it newer than any output time used here.
    for (const auto &[f, t] : c.times) set_time(p(f), t);
    EXPECT_EQ(status_of(data), c.want);
  }
}

TEST(Compare, CountsEachDifferingField) {
  auto a = std::make_unique<qz_process>();
  auto b = std::make_unique<qz_process>();
  std::memset(a.get(), 0, sizeof(qz_process));
  std::memset(b.get(), 0, sizeof(qz_process));
  // Neither value is a plausible result: n must be overwritten with the count, while error must
  // still hold 77 after the call.
  int n = -1, error = 77;
  qz_pr_compare(0, a.get(), b.get(), &n, &error);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(error, 77);

  struct Case {
    const char *name;
    // Applied to a only; b stays all zero through the loop, so the count is exactly what the
    // change introduced.
    void (*change)(qz_process &);
    int want;
  };
  const std::vector<Case> cases = {
      {"lever mode only", [](qz_process &p) { p.qzp_lever_mode = 1; }, 1},
      {"a name and a metadata text",
       [](qz_process &p) {
         std::strcpy(p.qzp_navfile, "x");
         std::strcpy(p.qzp_meta_client, "y");
       },
       2},
      {"last kluge and draft",
       [](qz_process &p) {
         p.qzp_kluge010 = 1;
         p.qzp_meta_draft = 2;
       },
       2},
      {"cut count with two differing cuts",
       [](qz_process &p) {
         // The count itself differs (2 against 0), and so do kind[0] and max[1], which makes 3.
         // Index 5 lies outside the two cuts and adds nothing, although b's own count is 0.
         p.qzp_cut_num = 2;
         p.qzp_cut_kind[0] = 1;
         p.qzp_cut_max[1] = 5;
         p.qzp_cut_min[5] = 9;  // beyond the cut count
       },
       3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(a.get(), 0, sizeof(qz_process));
    c.change(*a);
    qz_pr_compare(0, a.get(), b.get(), &n, &error);
    EXPECT_EQ(n, c.want);
  }
  std::memset(a.get(), 0, sizeof(qz_process));
  // NaN is unequal even to itself, so a field that is NaN in both records still counts as one
  // difference.
  a->qzp_ssv = b->qzp_ssv = std::nan("");
  qz_pr_compare(0, a.get(), b.get(), &n, &error);
  EXPECT_EQ(n, 1);
}

TEST_F(StatusTest, CheckReportsParameterAndDataProblems) {
  // No data file and no parameter file.
  int npar = -1, ndata = -1, error = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(qz_pr_check(0, data.c_str(), &npar, &ndata, &error), QZ_SUCCESS);
  // A missing data file is counted as a parameter problem, not a data problem: npar is 1 and ndata
  // 0.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), data + " : Missing input file : " + data + "\n");
  EXPECT_EQ(npar, 1);
  EXPECT_EQ(ndata, 0);

  write_file(data, std::string("x"));
  // Only the two PN lines are problems, so ndata becomes 2; the record count between them and the
  // file's start is passed over.
  write_file(data + ".inf",
             "Number of Records: 3\nPN: 2 DATA PROBLEM (ID=2): zero nav\n"
             "PN: 1 DATA PROBLEM (ID=5): too deep\n");
  // None of the three named files is created, so each is reported missing. The output name also
  // differs from the expected linep.qz57, which brings npar to 4.
  write_file(data + ".par", "FORMAT 57\nOUTFILE " + p("other.qz57") + "\nNAVMODE 1\nNAVFILE " + p("nav.txt") +
                                "\nTIDEMODE 1\nTIDEFILE " + p("tide.txt") + "\n");
  testing::internal::CaptureStdout();
  EXPECT_EQ(qz_pr_check(1, data.c_str(), &npar, &ndata, &error), QZ_SUCCESS);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ndata, 2);
  EXPECT_EQ(npar, 4);  // unexpected output, missing output, nav and tide
  // The whole text is compared, so the order matters: data problems first, in file order with the
  // data path in place of "PN", then parameter problems as output, nav and tide.
  EXPECT_EQ(out, "\nData File Problems: " + data + "\n" + data + ": 2 DATA PROBLEM (ID=2): zero nav\n" + data +
                     ": 1 DATA PROBLEM (ID=5): too deep\n" + "\nParameter File Problems: " + data + "\n" +
                     "\tUnexpected output: " + p("other.qz57") + " instead of " + p("linep.qz57") + "\n" +
                     "\tMissing output file: " + p("other.qz57") + " does not exist\n" +
                     "\tMissing nav file: " + p("nav.txt") + " does not exist\n" +
                     "\tMissing tide file: " + p("tide.txt") + " does not exist\n");
}

// The problems of an info file saved on another system are reported as
// those of its '\n' twin, without its line-end bytes.
TEST_F(StatusTest, CheckReadsForeignInfoLinesAsUnix) {
  write_file(data, std::string("x"));
  const std::string unix_text =
      "PN: 2 DATA PROBLEM (ID=2): zero nav\nNumber of Records: 3\nPN: 1 DATA PROBLEM (ID=5): too deep\n";
  write_file(data + ".inf", unix_text);
  int npar = -1, ndata = -1, error = 0;
  testing::internal::CaptureStdout();
  qz_pr_check(0, data.c_str(), &npar, &ndata, &error);
  // The reference is the checker's own output for the '\n' text, so anything else it prints for
  // this file is compared as well.
  const std::string want = testing::internal::GetCapturedStdout();
  // Without this, a checker that found no problems in any variant would still produce matching
  // output.
  ASSERT_EQ(ndata, 2);
  for (const auto &[name, body] : qz::test::foreign_texts(unix_text)) {
    SCOPED_TRACE(name);
    // Overwrites the same info file, so the paths in the output stay the same and only the line
    // ends can make a difference.
    write_file(data + ".inf", body);
    testing::internal::CaptureStdout();
    qz_pr_check(0, data.c_str(), &npar, &ndata, &error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), want);
    EXPECT_EQ(ndata, 2);
  }
}

}  // namespace

}  // namespace test_prstatus
