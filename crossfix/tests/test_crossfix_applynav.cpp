// Adjusted navigation out of a project, the processing parameters that
// point to it, the grid update with stand-in outside programs, and the
// program's command line and project opening.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "crossfix/crossfix_invert.h"
#include "crossfix/crossfix_prog.h"
#include "sonarcore/qz_process.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "support/crfx_synth.hpp"

// Checks the adjustment of navigation and what hangs on it (parameters, grid update, project
// opening, command line) by calling the program's own functions and reading back the files,
// settings and standard error they leave. The calls work on the one global crfx, so state carries
// over from call to call. Projects come about in two ways: build_file fills one by hand with known
// offsets, two_line_project imports synthetic lines. Where outside programs would run, write_fakes
// and a PathGuard must be in place before the call. Captures of standard error cannot nest, so
// each is fetched before the next begins.
extern char **environ;

namespace test_crossfix_applynav {

namespace {

namespace fs = std::filesystem;

// Keeps the bytes as the file has them, so that a comparison also sees CR LF against LF.
std::string slurp(const std::string &path) {
  const std::vector<unsigned char> bytes = qz::test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

// Splits after each LF and keeps it in the entry, so a CR before it stays visible too. Text after
// the last LF is left out: "a\nb" gives the single entry "a\n". The number of entries is therefore
// the number of line ends.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find('\n', start)) != std::string::npos; start = at + 1)
    lines.push_back(text.substr(start, at - start + 1));
  return lines;
}

// One file of three sections placed by hand: nav points at 100, 110, 120;
// 200, 210; and a section of one ping (300, 300).
void build_file(const std::string &datafile) {
  // Only memory is filled: neither the data file nor its navigation file is written, so callers
  // create those they need. The counts must agree with the sizes of the vectors, as the code under
  // test walks the arrays by the counts.
  crfx_project &p = crfx.project;
  p.num_crossings = p.num_crossings_alloc = 1;
  p.crossings.assign(1, crfx_crossing{});
  p.num_files = p.num_files_alloc = 1;
  p.files.assign(1, crfx_file{});
  crfx_file &f = p.files[0];
  std::snprintf(f.file, sizeof(f.file), "%s", datafile.c_str());
  f.format = 121;
  f.num_sections = f.num_sections_alloc = 3;
  f.sections.assign(3, crfx_section{});
  // The zeros only fill up the rows and are not copied, as nsnav stops before them. The section of
  // one ping holds two nav points of the same time, an interval of no length in which a plain
  // interpolation would divide by zero.
  const double times[3][3] = {{100, 110, 120}, {200, 210, 0}, {300, 300, 0}};
  const int nsnav[3] = {3, 2, 2};
  for (int s = 0; s < 3; ++s)
    for (int k = 0; k < nsnav[s]; ++k) {
      crfx_section &sec = f.sections[s];
      sec.num_snav = nsnav[s];
      sec.snav_time_d[k] = times[s][k];
      // The offsets differ at each nav point, so a value taken from a wrong section or interval
      // shows. Section 1, k 1 gives the number 12: longitude 1.2e-4, latitude -2.4e-4, z 1.2.
      sec.snav_lon_offset[k] = 1e-5 * (10 * s + k + 1);
      sec.snav_lat_offset[k] = -2e-5 * (10 * s + k + 1);
      sec.snav_z_offset[k] = 0.1 * (10 * s + k + 1);
    }
}

// One input line and what becomes of it. The expected offsets are worked out from section, k and
// factor, with 0 for nav point k itself and 1 for the next one. For a line that is not written
// these three are not used, and an empty message means that none is looked for.
struct NavCase {
  const char *name;
  const char *line;     // input navigation line
  bool written;         // reaches the output
  int section, k;       // interval
  double factor;        // expected interpolation factor
  const char *message;  // expected on standard error, "" for none
};

// The table's lines go through one run as one navigation file, so their times must rise as they do
// in a survey, and the output is matched to them by order alone.
TEST(CrossfixApplyNav, InterpolationOverATableOfLines) {
  // Inside a section the factor is the share of the interval: 105 between 100 and 110 gives 0.5. A
  // time outside is held at the nearest end of the section it is put in, with a message: 150 lies
  // between the sections and takes the first nav point of section 1, 400 takes the last one of
  // section 2.
  const NavCase cases[] = {
      {"before the first nav point", "2020 01 01 00 00 00.000000 90.000000 -120.5 35.5 10 5 1.25 0.1 0.2 0.3",
       true, 0, 0, 0.0, "90.000000 < 100.000000 ifile:0 isection:0 isnav:0"},
      {"at a nav point", "2020 01 01 00 00 00.000000 100.000000 -120.5 35.5 10 5 1.25 0.1 0.2 0.3", true, 0, 0, 0.0,
       ""},
      {"between two", "2020 01 01 00 00 01.250000 105.000000 -120.5 35.5 10 5 1.25 0.1 0.2 0.3", true, 0, 0, 0.5,
       ""},
      {"at the next nav point", "2020 01 01 00 00 00.000000 110.000000 -120.5 35.5 10 5 1.25 0.1 0.2 0.3", true, 0,
       0, 1.0, ""},
      {"between sections", "2020 01 01 00 00 00.000000 150.000000 -120.5 35.5 10 5 1.25 0.1 0.2 0.3", true, 1, 0,
       0.0, "150.000000 < 200.000000 ifile:0 isection:1 isnav:0"},
      {"eleven values", "2020 01 01 00 00 00.000000 205.000000 -120.5 35.5 10 5", true, 1, 0, 0.5, ""},
      {"fewer than eleven", "2020 01 01 00 00 00.000000 206.000000 -120.5 35.5 10", false, 1, 0, 0, ""},
      {"near zero position", "2020 01 01 00 00 00.000000 207.000000 0.00000001 35.5 10 5 1 0 0 0", false, 1, 0, 0,
       ""},
      {"one-ping section", "2020 01 01 00 00 00.000000 300.000000 -120.5 35.5 10 5 1.25 0.1 0.2 0.3", true, 2, 0,
       0.0, "300.000000 >= 300.000000 ifile:0 isection:2 isnav:0"},
      {"after the last", "2020 01 01 00 00 00.000000 400.000000 -120.5 35.5 10 5 1.25 0.1 0.2 0.3", true, 2, 0, 1.0,
       "400.000000 > 300.000000 ifile:0 isection:2 isnav+1:1"},
  };
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("nav"));
  ASSERT_TRUE(session.ok());
  const std::string datafile = dir.path("survey.gsf");
  ASSERT_TRUE(qz::test::write_file(datafile, std::string("x")));
  build_file(datafile);
  std::string input;
  for (const NavCase &c : cases) input += std::string(c.line) + "\r\n";
  ASSERT_TRUE(qz::test::write_file(crossfix_nav_path(crfx.project, 0), input));

  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_applynav(), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string beside = slurp(datafile + ".na0");
  // The adjusted navigation goes to two places, beside the data file and into the project's data
  // folder, and both must hold the same bytes.
  EXPECT_EQ(slurp(dir.path("nav.dir/cxs_0000.na0")), beside);
  const std::vector<std::string> out = lines_of(beside);
  ASSERT_GE(out.size(), 7u);
  EXPECT_EQ(out[0], "# Adjusted navigation generated using Crossfix\n");
  EXPECT_EQ(out[1], "# QZ-Suite version:        1.0.0beta01\n");
  EXPECT_EQ(out[3], "# Crossfix project name: nav\n");
  // Seven header lines come first, so entry 7 is the first navigation line. From here next moves
  // on only for cases that reach the output.
  size_t next = 7;
  for (const NavCase &c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.message != '\0') {
      EXPECT_NE(err.find(std::string("Nav time outside expected section: ") + c.message), std::string::npos) << err;
    }
    // A dropped line has no output to look at. If it were written after all, the following cases
    // would be compared with the wrong lines and next would end short of the size.
    if (!c.written) continue;
    ASSERT_LT(next, out.size());
    const std::string &line = out[next++];
    int y, mo, d, h, mi, sec, usec;
    double t, lon, lat, hd, sp, dr, ro, pi, he, z;
    // The "%d.%d" splits the seconds at the point, which makes 17 values: seven whole numbers,
    // then ten reals from the time to z. Reading the seconds as one real would give 16.
    ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %d %d %d %d.%d %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &y, &mo, &d,
                          &h, &mi, &sec, &usec, &t, &lon, &lat, &hd, &sp, &dr, &ro, &pi, &he, &z),
              17)
        << line;
    // The navigation lines end in CR LF, while the header lines checked above end in a bare LF.
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    const crfx_section &s = crfx.project.files[0].sections[c.section];
    // Keeps the upper end of the interval within the section, should a case name the last nav
    // point as its k.
    const int k1 = std::min(c.k + 1, s.num_snav - 1);
    // Linear interpolation between the two nav points. For time 105 the longitude offset is 1e-5 +
    // 0.5 * (2e-5 - 1e-5) = 1.5e-5, so -120.5 becomes -120.499985, and z is 0.1 + 0.5 * 0.1 =
    // 0.15.
    auto at = [&](const double *v) { return v[c.k] + c.factor * (v[k1] - v[c.k]); };
    EXPECT_NEAR(lon, -120.5 + at(s.snav_lon_offset), 1e-10);
    EXPECT_NEAR(lat, 35.5 + at(s.snav_lat_offset), 1e-10);
    EXPECT_NEAR(z, at(s.snav_z_offset), 5e-4);
    // Found by the case's name, so the name here and in the table must change together. That line
    // stops after the speed, and the draft and heave it lacks come out as zero.
    const bool short_line = std::string(c.name) == "eleven values";
    EXPECT_NEAR(dr, short_line ? 0.0 : 1.25, 1e-9);
    EXPECT_NEAR(he, short_line ? 0.0 : 0.3, 1e-9);
  }
  EXPECT_EQ(next, out.size()) << "dropped lines reached the output";
}

// The processing modes and biases a data file starts with, the project's corrections for it, and
// the modes expected afterwards. The correction in use is the sum of a bias and its import part,
// so two that cancel count as no correction.
struct ParCase {
  const char *name;
  int heading_mode;
  double heading_bias, heading_bias_import;
  int roll_mode;
  double roll_bias, roll_bias_import, port, stbd;
  int expect_heading_mode, expect_roll_mode;
};

// A correction other than zero moves heading mode 0 to 2 and 1 to 3; without one, mode 2 falls
// back to 0 while 1 stays. Roll mode 1 falls back to 0 when -0.3 + 0.3 leaves nothing, and roll
// mode 2 keeps its separate sides.
TEST(CrossfixApplyNav, ProcessingParametersTakeTheProjectCorrections) {
  const ParCase cases[] = {
      {"heading 0 unchanged", 0, 0.0, 0.0, 0, 0.0, 0.0, 0, 0, 0, 0},
      {"heading 0 corrected", 0, 1.5, 0.5, 0, 0.0, 0.0, 0, 0, 2, 0},
      {"heading 1 unchanged", 1, 0.0, 0.0, 0, 0.0, 0.0, 0, 0, 1, 0},
      {"heading 1 corrected", 1, 0.0, 2.0, 0, 0.0, 0.0, 0, 0, 3, 0},
      {"heading 2 back to 0", 2, 0.0, 0.0, 1, 0.0, 0.0, 0, 0, 0, 0},
      {"heading 3 corrected", 3, -1.0, 0.0, 1, 0.7, 0.2, 0, 0, 3, 1},
      {"roll 2 shifts both sides", 0, 0.0, 0.0, 2, 0.4, 0.1, 1.0, -1.0, 0, 2},
      {"roll 1 corrected to zero", 0, 0.0, 0.0, 1, -0.3, 0.3, 0, 0, 0, 0},
  };
  for (const ParCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a folder and session of its own, so that the parameters written for one case
    // are not the starting point of the next.
    qz::test::TempDir dir;
    crfx_synth::Session session(dir.path("par"));
    ASSERT_TRUE(session.ok());
    const std::string datafile = dir.path("survey.gsf");
    ASSERT_TRUE(qz::test::write_file(datafile, std::string("x")));
    int error = 0;
    // The 9.0 equals none of the expected sums, so a bias that the apply failed to replace would
    // show in the value read back below.
    ASSERT_EQ(qz_pr_update_heading(0, datafile.c_str(), c.heading_mode, 9.0, &error), QZ_SUCCESS);
    ASSERT_EQ(qz_pr_update_rollbias(0, datafile.c_str(), c.roll_mode, 9.0, c.port, c.stbd, &error), QZ_SUCCESS);
    build_file(datafile);
    crfx_file &f = crfx.project.files[0];
    f.heading_bias = c.heading_bias;
    f.heading_bias_import = c.heading_bias_import;
    f.roll_bias = c.roll_bias;
    f.roll_bias_import = c.roll_bias_import;
    ASSERT_TRUE(qz::test::write_file(crossfix_nav_path(crfx.project, 0),
                                     std::string("2020 01 01 00 00 00.0 105.0 -120.5 35.5 10 5 1 0 0 0\r\n")));
    testing::internal::CaptureStderr();
    EXPECT_EQ(crossfix_applynav(), 1);
    // The text is not wanted, but the capture has to be ended: the next case starts another, and
    // only one may be active at a time.
    testing::internal::GetCapturedStderr();
    int mode = -1, format_specified = 0, format = 0, algorithm = -1;
    double value = 0, port = 0, stbd = 0;
    qz_pr_get_heading(0, datafile.c_str(), &mode, &value, &error);
    EXPECT_EQ(mode, c.expect_heading_mode);
    EXPECT_DOUBLE_EQ(value, c.heading_bias + c.heading_bias_import);
    qz_pr_get_rollbias(0, datafile.c_str(), &mode, &value, &port, &stbd, &error);
    EXPECT_EQ(mode, c.expect_roll_mode);
    const double r = c.roll_bias + c.roll_bias_import;
    EXPECT_DOUBLE_EQ(value, r);
    // Separate sides are shifted by the file's own roll bias only, as the import part is taken off
    // the sum again. In the mode 2 case r is 0.4 + 0.1 = 0.5, so port goes from 1.0 to 1.4 and
    // starboard from -1.0 to -0.6. In the other modes both sides stay as they were.
    EXPECT_NEAR(port, c.roll_mode == 2 ? c.port + r - c.roll_bias_import : c.port, 1e-9);
    EXPECT_NEAR(stbd, c.roll_mode == 2 ? c.stbd + r - c.roll_bias_import : c.stbd, 1e-9);
    char navfile[1024] = "";
    // The parameters must point to the file beside the data file, not to the copy in the project's
    // folder.
    qz_pr_get_navadj(0, datafile.c_str(), &mode, navfile, &algorithm, &error);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(std::string(navfile), datafile + ".na0");
    EXPECT_EQ(algorithm, 0);
    qz_pr_get_format(0, datafile.c_str(), &format_specified, &format, &error);
    EXPECT_EQ(format_specified, 1);
    EXPECT_EQ(format, 121);
  }
}

// Applying again, with the same roll correction or a changed one, leaves
// separate port and starboard biases shifted once by the correction in use,
// not by every correction applied so far; also for a data file named
// relative to the working folder, as an import of such a name leaves it.
TEST(CrossfixApplyNav, ApplyingAgainShiftsSeparateRollBiasesOnce) {
  for (const bool relative : {false, true}) {
    SCOPED_TRACE(relative ? "relative name" : "absolute name");
    qz::test::TempDir dir;
    crfx_synth::Session session(dir.path("again"));
    ASSERT_TRUE(session.ok());
    const std::string datafile = dir.path("survey.gsf");
    ASSERT_TRUE(qz::test::write_file(datafile, std::string("x")));
    int error = 0;
    // The parameters are set and read back under the full name in both rounds. In the relative
    // round the apply must therefore reach the same parameter file from the bare name.
    ASSERT_EQ(qz_pr_update_rollbias(0, datafile.c_str(), 2, 9.0, 1.0, -1.0, &error), QZ_SUCCESS);
    build_file(relative ? "survey.gsf" : datafile);
    crfx_file &f = crfx.project.files[0];
    f.roll_bias_import = 0.1;
    ASSERT_TRUE(qz::test::write_file(crossfix_nav_path(crfx.project, 0),
                                     std::string("2020 01 01 00 00 00.0 105.0 -120.5 35.5 10 5 1 0 0 0\r\n")));
    // Found beside the data file, but not named by its parameters: the
    // first apply still shifts the biases.
    ASSERT_TRUE(qz::test::write_file(datafile + ".na0", std::string("left by hand\n")));
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder goes. Use EXPECT rather than ASSERT between the two changes: an early return would
    // leave later tests in the wrong folder.
    const fs::path here = fs::current_path();
    fs::current_path(dir.path(""));
    // Repeats a bias, changes it, then removes it. Port must follow as 1.4, 1.4, 0.7 and 1.0,
    // counted from the first 1.0 each time; shifts that added up would give 1.8 in the second
    // round and 1.5 in the third.
    for (const double roll_bias : {0.4, 0.4, -0.3, 0.0}) {
      SCOPED_TRACE(roll_bias);
      f.roll_bias = roll_bias;
      testing::internal::CaptureStderr();
      EXPECT_EQ(crossfix_applynav(), 1);
      testing::internal::GetCapturedStderr();
      int mode = -1;
      double value = 0, port = 0, stbd = 0;
      qz_pr_get_rollbias(0, datafile.c_str(), &mode, &value, &port, &stbd, &error);
      EXPECT_EQ(mode, 2);
      EXPECT_NEAR(value, roll_bias + 0.1, 1e-9);
      EXPECT_NEAR(port, 1.0 + roll_bias, 1e-9);
      EXPECT_NEAR(stbd, -1.0 + roll_bias, 1e-9);
    }
    fs::current_path(here);
  }
}

// Processing may be reading the adjusted navigation the parameters already
// name while a new solution is applied: a reader that has the old file open
// must go on reading it whole, not a file truncated and rewritten under it.
TEST(CrossfixApplyNav, OldNavigationStaysWholeForAReaderWhileReplaced) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("nav"));
  ASSERT_TRUE(session.ok());
  const std::string datafile = dir.path("survey.gsf");
  ASSERT_TRUE(qz::test::write_file(datafile, std::string("x")));
  build_file(datafile);
  ASSERT_TRUE(qz::test::write_file(crossfix_nav_path(crfx.project, 0),
                                   std::string("2020 01 01 00 00 00.0 105.0 -120.5 35.5 10 5 1 0 0 0\r\n")));
  const std::string old_text = "old adjusted navigation\n";
  // Both outputs are held open, since each of them is replaced by the apply.
  const std::string outputs[] = {datafile + ".na0", dir.path("nav.dir/cxs_0000.na0")};
  std::vector<std::FILE *> readers;
  for (const std::string &out : outputs) {
    ASSERT_TRUE(qz::test::write_file(out, old_text));
    readers.push_back(std::fopen(out.c_str(), "r"));
    ASSERT_NE(readers.back(), nullptr);
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_applynav(), 1);
  testing::internal::GetCapturedStderr();
  for (size_t k = 0; k < readers.size(); ++k) {
    SCOPED_TRACE(outputs[k]);
    char buf[256] = {};
    // This is the first read on the stream, so nothing was buffered before the apply. It returns
    // what the opened file holds now: a file rewritten in place would give the new text here,
    // while one replaced under its name leaves the old one to its reader.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, readers[k]);
    std::fclose(readers[k]);
    EXPECT_EQ(std::string(buf, n), old_text);
    // A search backwards that may start only at position 0 is a test for "begins with": the name
    // itself must already lead to the new file.
    EXPECT_EQ(slurp(outputs[k]).rfind("# Adjusted navigation generated using Crossfix\n", 0), 0u);
  }
}

// A file's navigation copied through another system gives the adjusted
// navigation of the file written here (CR LF), not a line less or lines
// cut out of the middle of several.
TEST(CrossfixApplyNav, NavigationFromAnotherSystemAdjustsAsItsTwin) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("nav"));
  ASSERT_TRUE(session.ok());
  const std::string datafile = dir.path("survey.gsf");
  build_file(datafile);
  std::string written;
  for (int k = 0; k < 40; ++k) {
    char line[160];
    // The longitude grows from -120.5000 to -120.5039, so no two lines are alike and a lost,
    // doubled or joined line changes the result. The times run from 100 to 295 and so fall inside
    // sections as well as between them.
    std::snprintf(line, sizeof line, "2020 01 01 00 00 %2.2d.000000 %.6f -120.%.4d 35.5 10 5 1.25 0.1 0.2 0.3\r\n", k,
                  100.0 + 5.0 * k, 5000 + k);
    written += line;
  }
  const std::string unix_text = qz::test::replace_all(written, "\r\n", "\n");
  // Runs one apply on the given text and returns the navigation lines alone. The checks inside are
  // EXPECT because ASSERT returns without a value, which a function that returns a vector does not
  // allow.
  const auto adjusted = [&](const std::string &input) {
    EXPECT_TRUE(qz::test::write_file(crossfix_nav_path(crfx.project, 0), input));
    testing::internal::CaptureStderr();
    EXPECT_EQ(crossfix_applynav(), 1);
    testing::internal::GetCapturedStderr();
    std::vector<std::string> out = lines_of(slurp(datafile + ".na0"));
    // Drops the seven header lines; the min keeps the range valid when the output is missing or
    // shorter than that.
    out.erase(out.begin(), out.begin() + std::min<size_t>(7, out.size()));
    return out;
  };
  const std::vector<std::string> expected = adjusted(written);
  ASSERT_EQ(expected.size(), 40u);
  // The same 40 lines in other clothes, each of which must give the very output of the CR LF text.
  // The last one cuts off the final two bytes, the CR LF, before doubling the others, so it ends
  // in the middle of a line and has an empty line after each of the rest.
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"LF", unix_text},
      {"lone CR", qz::test::replace_all(unix_text, "\n", "\r")},
      {"byte-order mark", "\xEF\xBB\xBF" + written},
      {"long runs of blanks after the lines", qz::test::replace_all(written, "\r\n", std::string(1500, ' ') + "\r\n")},
      {"blank lines, no final line end",
       qz::test::replace_all(written.substr(0, written.size() - 2), "\r\n", "\r\n\r\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(adjusted(c.text), expected);
  }
}

// With one of three true crossings not analysed, nine analysed crossings are too few and ten are
// enough. A refusal also returns 1, as nothing failed; only the absence of the output tells it
// from a finished run. The second call gets past the check and fails at the navigation file, which
// was never made.
TEST(CrossfixApplyNav, RefusedWithoutEnoughAnalysedCrossings) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("ref"));
  ASSERT_TRUE(session.ok());
  const std::string datafile = dir.path("survey.gsf");
  build_file(datafile);
  crfx.project.num_truecrossings = 3;
  crfx.project.num_truecrossings_analyzed = 2;
  crfx.project.num_crossings_analyzed = 9;
  EXPECT_EQ(crossfix_applynav(), 1);
  EXPECT_FALSE(fs::exists(datafile + ".na0"));
  crfx.project.num_crossings_analyzed = 10;
  EXPECT_EQ(crossfix_applynav(), 0) << "no navigation file to read";
  EXPECT_EQ(crfx.crfx_error, QZ_ERROR_OPEN_FAIL);
}

using crfx_synth::ErrorsShown;

// An adjusted navigation that cannot be written (here a folder stands in
// its way) fails the run and is shown, even when a later file succeeds;
// what stood there is kept.
TEST(CrossfixApplyNav, AnOutputThatCannotBeWrittenFailsTheRun) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("nav"));
  ASSERT_TRUE(session.ok());
  build_file(dir.path("first.gsf"));
  crfx_project &p = crfx.project;
  // The second file is a copy with the same sections and offsets, so the same navigation line
  // suits both; only its name is changed.
  p.files.push_back(p.files[0]);
  p.num_files = p.num_files_alloc = 2;
  std::snprintf(p.files[1].file, sizeof p.files[1].file, "%s", dir.path("second.gsf").c_str());
  for (int f = 0; f < 2; ++f) {
    ASSERT_TRUE(qz::test::write_file(p.files[f].file, std::string("x")));
    ASSERT_TRUE(qz::test::write_file(crossfix_nav_path(p, f),
                                     std::string("2020 01 01 00 00 00.0 105.0 -120.5 35.5 10 5 1 0 0 0\r\n")));
  }
  const std::string blocked = dir.path("nav.dir/cxs_0000.na0");
  fs::create_directory(blocked);
  // Collects the error messages the program would show from here on. The parts of one message are
  // joined by "|" in the expected texts.
  ErrorsShown ui;
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_applynav(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" > Unable to open output nav file " + blocked), std::string::npos) << err;
  EXPECT_NE(crfx.crfx_error, QZ_ERROR_NONE);
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0], "Unable to write the adjusted navigation|" + blocked + "|The earlier version is kept.");
  EXPECT_TRUE(fs::is_directory(blocked));
  // The run carries on after the failure: the second file is adjusted although the return value is
  // already settled as 0.
  EXPECT_TRUE(fs::exists(dir.path("second.gsf.na0")));
}

// Parameters that cannot name the adjusted navigation (a data file name
// with a blank cannot be written in them) fail the run with a message, not
// in silence: processing would go on without the adjustment.
TEST(CrossfixApplyNav, ParametersThatCannotBeUpdatedAreSaid) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("par"));
  ASSERT_TRUE(session.ok());
  const std::string datafile = dir.path("line one.gsf");
  ASSERT_TRUE(qz::test::write_file(datafile, std::string("x")));
  build_file(datafile);
  ASSERT_TRUE(qz::test::write_file(crossfix_nav_path(crfx.project, 0),
                                   std::string("2020 01 01 00 00 00.0 105.0 -120.5 35.5 10 5 1 0 0 0\r\n")));
  ErrorsShown ui;
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_applynav(), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(" > Unable to update the processing parameters of " + datafile + "\n"), std::string::npos) << err;
  EXPECT_NE(crfx.crfx_error, QZ_ERROR_NONE);
  EXPECT_EQ(ui.errors, std::vector<std::string>{"Unable to update the processing parameters of|" + datafile +
                                                "|Processing will not use the adjusted navigation."});
  // The navigation is written before the parameters are updated, so the file is there although
  // nothing points to it.
  EXPECT_TRUE(fs::exists(datafile + ".na0"));
}

// A project that cannot be saved (a folder stands where its home file
// goes) shows the failure and stays unsaved, so the next save tries again.
TEST(CrossfixSave, AFailedSaveIsShownAndStaysUnsaved) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("save"));
  ASSERT_TRUE(session.ok());
  build_file(dir.path("survey.gsf"));
  crfx_project &p = crfx.project;
  const std::string home = p.home;
  fs::remove(home);
  fs::create_directory(home);
  // Zero stands for "nothing to save", so any other value after the call shows that the change is
  // still waiting.
  p.save_count = 0;
  ErrorsShown ui;
  testing::internal::CaptureStderr();
  // Used here because it ends in a save of the project. It returns 1 even when that save fails,
  // which is why the failure is looked for in the messages and in save_count.
  EXPECT_EQ(crossfix_zerozoffsets(), 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unable to update project save\n > Home file: " + home), std::string::npos) << err;
  ASSERT_EQ(ui.errors.size(), 1u);
  EXPECT_EQ(ui.errors[0], "Unable to save the project:|" + home + "|the earlier files are kept.");
  EXPECT_NE(p.save_count, 0);
  // With the folder gone the home file can be written again. The second call must save it, bring
  // the count back to zero and show no further error.
  fs::remove(home);
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_zerozoffsets(), 1);
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ui.errors.size(), 1u) << err;
  EXPECT_EQ(p.save_count, 0);
  EXPECT_TRUE(fs::is_regular_file(home));
}

// Stand-ins for the outside programs: each appends its working directory
// and arguments to a record; the gridder writes a small grid unless told
// to fail.
void write_fakes(const std::string &bin, const std::string &record, bool gridder_fails) {
  fs::create_directories(bin);
  // The shell's printf repeats its format for each argument, so one call becomes one line such as
  // "folder|program|-I|datalistp.qz-1|". The record's path stands in single quotes in the script
  // and must not contain one itself, so it is kept outside the oddly named folders.
  const std::string recorder = "printf '%s|' \"$(pwd)\" \"$0\" \"$@\" >> '" + record + "'; echo >> '" + record + "'\n";
  qz::test::write_file(bin + "/swathapply", "#!/bin/sh\n" + recorder);
  std::string grid = "#!/bin/sh\n" + recorder;
  // The failing gridder records its call and leaves before it makes a grid. The other one has
  // ncgen turn a two-value text into a real netCDF file in the working folder, so ncgen must be on
  // the PATH.
  if (gridder_fails)
    grid += "exit 1\n";
  else
    grid += "printf 'netcdf g { dimensions: x = 2 ; variables: float z(x) ; data: z = 1, 2 ; }' | ncgen -o ProjectTopoAdj.grd\n";
  qz::test::write_file(bin + "/surfacebuilder", grid);
  // A script is found through PATH and started only if it may be executed, so the permission is
  // set here.
  fs::permissions(bin + "/swathapply", fs::perms::owner_all);
  fs::permissions(bin + "/surfacebuilder", fs::perms::owner_all);
}

class PathGuard {
 public:
  explicit PathGuard(const std::string &front) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    const std::string path = front + ":" + QZ_BIN_DIR + ":" + old_;
    setenv("PATH", path.c_str(), 1);
  }
  ~PathGuard() { setenv("PATH", old_.c_str(), 1); }

 private:
  // A copy, not the pointer from getenv, since setenv may replace the text behind it. It is empty
  // when PATH was not set, and PATH is then left empty afterwards.
  std::string old_;
};

// A project of two crossing synthetic lines of npings pings (20 m apart)
// under root, imported from copies in root.
void two_line_project(const std::string &root, const std::string &name, int npings = 45) {
  // The first line starts half its length to the west: 45 pings give x0 = -450, and 15 give -150.
  // The second starts a day later and runs north from about as far south, at x = 0.37, so the two
  // cross near the origin.
  crfx_synth::Line a;
  a.npings = npings;
  a.x0 = -10.0 * npings;
  crfx_synth::Line b = a;
  b.t0 = a.t0 + 86400;
  b.heading = 0;
  b.x0 = 0.37;
  b.y0 = a.x0 + 0.7;
  ASSERT_TRUE(crfx_synth::write_line(root + "/a.qz71", a));
  ASSERT_TRUE(crfx_synth::write_line(root + "/b.qz71", b));
  crfx_project &p = crfx.project;
  int error = 0;
  // The settings are those the project already holds, so crossfix_init_globals must have run
  // before. A failing ASSERT in this helper ends the helper only, not the test that called it; a
  // caller that depends on both imports checks num_files.
  ASSERT_EQ(crossfix_new_project(0, (root + "/" + name).c_str(), p.section_length, p.section_soundings, p.cont_int,
                                 p.col_int, p.tick_int, p.label_int, p.decimation, p.smoothing, p.zoffsetwidth, &p,
                                 &error),
            QZ_SUCCESS);
  crossfix_import_data((root + "/a.qz71").c_str(), 71);
  crossfix_import_data((root + "/b.qz71").c_str(), 71);
}

// The states set before a grid update and what must follow. In the grid's status 1 is out of date
// and 2 is current. swathapply is expected when there is an inversion, the gridder when the grid
// is out of date, and a failed gridder leaves the status at 1.
struct GridCase {
  const char *name;
  int inversion_status, grid_status;
  bool gridder_fails;
  bool expect_swathapply, expect_gridder;
  int expect_grid_status;
};

TEST(CrossfixUpdateGrid, DatalistScriptAndOutsidePrograms) {
  const GridCase cases[] = {
      {"no inversion, grid out of date", 0, 1, false, false, true, 2},
      {"inversion, grid current", 2, 2, false, true, false, 2},
      {"inversion, grid out of date", 2, 1, false, true, true, 2},
      {"gridder fails", 0, 1, true, false, true, 1},
  };
  for (const GridCase &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    // A folder name with a blank, a semicolon and both kinds of quotes. If it reached the shell
    // without proper quoting, the part after the semicolon would run as a command and leave a file
    // INJ, which is looked for at the end.
    const std::string root = dir.path("a b;touch INJ;'q\"");
    fs::create_directories(root);
    const std::string record = dir.path("record.txt");
    write_fakes(dir.path("bin"), record, c.gridder_fails);
    PathGuard guard(dir.path("bin"));
    crossfix_init_globals();
    // Short lines: the list tool starts two programs per section.
    two_line_project(root, "grid", 15);
    crfx_project &p = crfx.project;
    ASSERT_EQ(p.num_files, 2);
    // Set after the imports, so that each case starts from exactly the states in its table row,
    // whatever the imports left.
    p.inversion_status = c.inversion_status;
    p.grid_status = c.grid_status;
    crfx.crfx_error = 0;
    const std::string datadir = root + "/grid.dir";
    // Another session of the project may be reading the old files.
    std::vector<std::pair<std::string, std::FILE *>> readers;
    // These are opened before the update and read only after it, so old text on the stream means
    // that the new file took the name without touching the old one.
    for (const char *name : {"datalist.qz-1", "surfacebuilder_adj.cmd", "cxs_0000.na0"}) {
      const std::string path = datadir + "/" + name;
      ASSERT_TRUE(qz::test::write_file(path, std::string("old\n")));
      readers.emplace_back(name, std::fopen(path.c_str(), "r"));
      ASSERT_NE(readers.back().second, nullptr);
    }
    testing::internal::CaptureStderr();
    crossfix_updategrid();
    const std::string err = testing::internal::GetCapturedStderr();
    for (auto &[name, fp] : readers) {
      char buf[64] = {};
      const size_t n = std::fread(buf, 1, sizeof buf - 1, fp);
      std::fclose(fp);
      EXPECT_EQ(std::string(buf, n), "old\n") << name << " was rewritten under its reader";
    }
    std::string expect_list;
    for (int f = 0; f < 2; ++f)
      for (int s = 0; s < p.files[f].num_sections; ++s) {
        char line[64];
        // Each section has one line, with its name relative to the data folder and the format
        // number: file 1, section 0 gives "cxs_0001_0000.qz71 71".
        std::snprintf(line, sizeof(line), "cxs_%4.4d_%4.4d.qz71 71\n", f, s);
        expect_list += line;
      }
    EXPECT_EQ(slurp(datadir + "/datalist.qz-1"), expect_list);
    char script[512];
    const double dlon = p.lon_max - p.lon_min, dlat = p.lat_max - p.lat_min;
    // The bounds are widened by a tenth of the extent on each side: a survey from 10 to 20 degrees
    // would be gridded from 9 to 21. The text is compared as a whole, so spacing and line ends
    // count too.
    std::snprintf(script, sizeof(script),
                  "surfacebuilder -I datalistp.qz-1 \\\n\t-R%.8f/%.8f/%.8f/%.8f \\\n\t-A2 -F5 -N -C2 \\\n\t-O ProjectTopoAdj\n\n",
                  p.lon_min - 0.1 * dlon, p.lon_max + 0.1 * dlon, p.lat_min - 0.1 * dlat, p.lat_max + 0.1 * dlat);
    EXPECT_EQ(slurp(datadir + "/surfacebuilder_adj.cmd"), script);
    EXPECT_NE(fs::status(datadir + "/surfacebuilder_adj.cmd").permissions() & fs::perms::owner_exec, fs::perms::none);
    // The real list tool ran in the data directory and wrote its list there.
    EXPECT_TRUE(fs::exists(datadir + "/datalistp.qz-1")) << err;
    std::string quoted;
    // Inside single quotes the shell takes no escapes, so a quote in the path closes the string,
    // adds an escaped quote and opens it again: a'b becomes a'\''b.
    for (const char ch : datadir) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    EXPECT_NE(err.find("Executing:\ncd '" + quoted + "' ; filelistwalk -Idatalist.qz-1 -O -Y -Z -V\n\n"),
              std::string::npos)
        << err;
    const std::string rec = qz::test::read_file(record).empty() ? "" : slurp(record);
    const std::string cwd = fs::canonical(datadir).string();
    // Compared with the expectation as a truth value, so a program that ran when it should not
    // have fails the case as much as one that did not run. The working folder is part of the text
    // searched for.
    EXPECT_EQ(rec.find(cwd + "|" + dir.path("bin") + "/swathapply|") != std::string::npos, c.expect_swathapply) << rec;
    EXPECT_EQ(rec.find(cwd + "|" + dir.path("bin") + "/surfacebuilder|-I|datalistp.qz-1|") != std::string::npos, c.expect_gridder) << rec;
    EXPECT_EQ(p.grid_status, c.expect_grid_status);
    if (c.gridder_fails) {
      EXPECT_NE(err.find(" > Gridding failed: "), std::string::npos) << err;
    }
    if (c.inversion_status != 0) {
      for (int f = 0; f < 2; ++f) EXPECT_TRUE(fs::exists(datadir + "/cxs_000" + std::to_string(f) + ".na0"));
    }
    for (const auto &e : fs::recursive_directory_iterator(dir.path("")))
      EXPECT_NE(e.path().filename().string(), "INJ") << e.path();
    // A stray command could also have run in the folder of the test program itself, which lies
    // outside the temporary tree searched above.
    EXPECT_FALSE(fs::exists("INJ"));
    int error = 0;
    // The next case builds its project in the same global, so this one is closed and cleared
    // first.
    crossfix_close_project(0, &p, &error);
    crossfix_project_reset(p);
  }
}

// The grid's list and script that cannot be written (a folder in the way)
// stop the update before anything runs, so no grid is made from old ones,
// and the failure is shown.
TEST(CrossfixUpdateGrid, UnwrittenInputsStopTheUpdate) {
  for (const char *name : {"datalist.qz-1", "surfacebuilder_adj.cmd"}) {
    SCOPED_TRACE(name);
    qz::test::TempDir dir;
    const std::string root = dir.path("blocked");
    fs::create_directories(root);
    const std::string record = dir.path("record.txt");
    write_fakes(dir.path("bin"), record, false);
    PathGuard guard(dir.path("bin"));
    crossfix_init_globals();
    two_line_project(root, "grid");
    crfx_project &p = crfx.project;
    p.inversion_status = CRFX_MODEL_CURRENT;
    p.grid_status = CRFX_MODEL_OUTOFDATE;
    crfx.crfx_error = 0;
    const std::string blocked = root + "/grid.dir/" + name;
    // A folder under the output's name cannot be replaced by a file, which makes the write fail
    // without touching permissions.
    fs::create_directory(blocked);
    ErrorsShown ui;
    testing::internal::CaptureStderr();
    EXPECT_EQ(crossfix_updategrid(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" > Unable to write " + blocked + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("Executing:"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists(record));
    EXPECT_EQ(crfx.crfx_error, QZ_ERROR_WRITE_FAIL);
    EXPECT_EQ(p.grid_status, CRFX_MODEL_OUTOFDATE);
    ASSERT_EQ(ui.errors.size(), 1u);
    EXPECT_EQ(ui.errors[0], "Unable to update the topography grid:|" + blocked + "|could not be written.");
    int error = 0;
    crossfix_close_project(0, &p, &error);
    crossfix_project_reset(p);
    crfx.crfx_error = 0;
  }
}

// A solution holding an offset of no number (a damaged home file reads
// "nan" as one) is not written as navigation: that file fails, its earlier
// outputs and parameters stay, and the other files are adjusted.
TEST(CrossfixApplyNav, ASolutionOfNoNumberIsNotWritten) {
  // The same damaged project goes through both functions that write adjusted navigation. The apply
  // writes beside the data file and into the project's folder, the grid update only into the
  // latter, so the files that must survive differ.
  const struct {
    const char *name;
    int (*run)();
    bool beside;  // writes beside the data file too
  } cases[] = {{"apply", crossfix_applynav, true}, {"grid", crossfix_updategrid, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    write_fakes(dir.path("bin"), dir.path("record.txt"), false);
    PathGuard guard(dir.path("bin"));
    crfx_synth::Session session(dir.path("bad"));
    ASSERT_TRUE(session.ok());
    build_file(dir.path("first.gsf"));
    crfx_project &p = crfx.project;
    p.files.push_back(p.files[0]);
    p.num_files = p.num_files_alloc = 2;
    p.files[1].id = 1;
    std::snprintf(p.files[1].file, sizeof p.files[1].file, "%s", dir.path("second.gsf").c_str());
    // Set after the copy was made, so the second file keeps a good solution. The value belongs to
    // time 210, and the navigation line at 205 lies between 200 and 210, so its latitude would be
    // interpolated with it.
    p.files[0].sections[1].snav_lat_offset[1] = NAN;
    p.inversion_status = p.grid_status = CRFX_MODEL_CURRENT;
    for (int f = 0; f < 2; ++f) {
      ASSERT_TRUE(qz::test::write_file(p.files[f].file, std::string("x")));
      ASSERT_TRUE(qz::test::write_file(crossfix_nav_path(p, f),
                                       std::string("2020 01 01 00 00 00.0 205.0 -120.5 35.5 10 5 1 0 0 0\r\n")));
    }
    std::vector<std::string> kept = {dir.path("bad.dir/cxs_0000.na0")};
    if (c.beside) kept.push_back(dir.path("first.gsf.na0"));
    for (const std::string &path : kept) ASSERT_TRUE(qz::test::write_file(path, std::string("old\n")));
    ErrorsShown ui;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.run(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" > The navigation solution of " + dir.path("first.gsf") + " is not a finite number: not applied\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(crfx.crfx_error, QZ_ERROR_BAD_PARAMETER);
    // The last entry of kept is the file named in the message: the one beside the data file for
    // the apply, the one in the project's folder for the grid update.
    EXPECT_EQ(ui.errors,
              std::vector<std::string>{"Unable to write the adjusted navigation|" + kept.back() + "|The earlier version is kept."});
    for (const std::string &path : kept) EXPECT_EQ(slurp(path), "old\n") << path;
    EXPECT_FALSE(fs::exists(dir.path("first.gsf.par")));
    const std::string adjusted = slurp(dir.path("bad.dir/cxs_0001.na0"));
    // The second file's result in numbers: 205 is halfway between offsets 1.1e-4 and 1.2e-4, and
    // -120.5 + 1.15e-4 is -120.499885.
    EXPECT_NE(adjusted.find(" -120.4998850000 "), std::string::npos) << adjusted;
    EXPECT_EQ(adjusted.find("nan"), std::string::npos) << adjusted;
  }
}

// Two lines crossing each other on the 180 meridian: the project's
// longitudes lie either side of it, near 180 and near -180, within sections
// and between them. The grid is made over the survey, not round the globe.
TEST(CrossfixUpdateGrid, SurveyAcrossTheDateLineGetsAGridOfItsOwnWidth) {
  qz::test::TempDir dir;
  const std::string root = dir.path("dateline");
  fs::create_directories(root);
  write_fakes(dir.path("bin"), dir.path("record.txt"), false);
  PathGuard guard(dir.path("bin"));
  crossfix_init_globals();
  double mtodeglon = 0, mtodeglat = 0;
  qz_coor_scale(0, crfx_synth::kLat0, &mtodeglon, &mtodeglat);
  const double x180 = (180.0 - crfx_synth::kLon0) / mtodeglon;  // metres east of the origin to 180
  crfx_synth::Line a;
  // Starts 450 m west of the meridian and runs across it, so single sections hold longitudes of
  // both signs. The second line lies wholly on the far side, 40.37 m east of it.
  a.x0 = x180 - 450;
  crfx_synth::Line b = a;
  b.t0 = a.t0 + 86400;
  b.heading = 0;
  b.x0 = x180 + 40.37;
  b.y0 = -449.3;
  ASSERT_TRUE(crfx_synth::write_line(root + "/a.qz71", a));
  ASSERT_TRUE(crfx_synth::write_line(root + "/b.qz71", b));
  crfx_project &p = crfx.project;
  int error = 0;
  ASSERT_EQ(crossfix_new_project(0, (root + "/p").c_str(), p.section_length, p.section_soundings, p.cont_int, p.col_int,
                                 p.tick_int, p.label_int, p.decimation, p.smoothing, p.zoffsetwidth, &p, &error),
            QZ_SUCCESS);
  testing::internal::CaptureStderr();
  crossfix_import_data((root + "/a.qz71").c_str(), 71);
  crossfix_import_data((root + "/b.qz71").c_str(), 71);
  ASSERT_EQ(p.num_files, 2);
  // Shows that the setup does what the test needs: the plain difference of these bounds is nearly
  // 360 degrees, far from the width of the survey.
  ASSERT_LT(p.lon_min, -179.9);  // the survey lies either side
  ASSERT_GT(p.lon_max, 179.9);
  crfx.crfx_error = 0;
  crossfix_updategrid();
  testing::internal::GetCapturedStderr();
  double w = 0, e = 0, s = 0, n = 0;
  const std::string script = slurp(root + "/p.dir/surfacebuilder_adj.cmd");
  ASSERT_EQ(std::sscanf(script.c_str(), "surfacebuilder -I datalistp.qz-1 \\\n\t-R%lf/%lf/%lf/%lf", &w, &e, &s, &n), 4)
      << script;
  // 900 m of line and 50 m of swath either side, widened by a tenth.
  EXPECT_LT(w, 180.0);
  // The east bound runs on past 180 instead of turning to -180, which keeps it greater than the
  // west bound.
  EXPECT_GT(e, 180.0);
  // A line of 900 m with 50 m on either side is 1000 m, and a tenth more at each end makes 1200 m,
  // here turned into degrees.
  EXPECT_LT(e - w, 1200.0 * mtodeglon) << script;
  EXPECT_LT(n - s, 1200.0 * mtodeglat) << script;
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);
}

// Starts a program, waits for it and hands back its standard error. Returns the exit code, 128
// plus the signal number if a signal ended it, or -1 if it could not be started. args[0] must be a
// path, since posix_spawn does not search PATH.
int run_host(const std::vector<std::string> &args, std::string *err_text) {
  std::vector<char *> argv;
  // The pointers lead into the strings of args, which stay unchanged and alive until the child has
  // been started. The list has to end in a null pointer.
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  char errpath[] = "/tmp/crfx_errXXXXXX";
  const int fd = mkstemp(errpath);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The redirection takes place in the child only, so the test's own standard error is not
  // disturbed.
  posix_spawn_file_actions_adddup2(&actions, fd, 2);
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The child must have ended before the file is read, or its text might be incomplete. Without a
  // started child there is nothing to wait for.
  if (rc == 0) waitpid(pid, &status, 0);
  close(fd);
  *err_text = slurp(errpath);
  std::remove(errpath);
  if (rc != 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs in a process of its own because the exit code is part of what is checked: 9 with the usage
// for the unknown option, 0 for the help. "--" ends the options meant for init, and a further
// command may follow it.
TEST(CrossfixInit, CommandLineOptions) {
  const std::string host = std::string(QZ_BIN_DIR) + "/crfx_host";
  std::string err;
  EXPECT_EQ(run_host({host, "init", "-X", "--"}, &err), 9);
  EXPECT_NE(err.find("usage: crossfix [-Iproject -V -H]\n\nProgram <crossfix> Terminated\n"), std::string::npos) << err;
  EXPECT_EQ(run_host({host, "init", "-H", "--"}, &err), 0);
  EXPECT_NE(err.find("crossfix is an interactive navigation adjustment package for swath sonar data.\n"),
            std::string::npos);
  EXPECT_NE(err.find("\nusage: crossfix [-Iproject -V -H]\n"), std::string::npos) << err;
  EXPECT_EQ(run_host({host, "colors"}, &err), 0);
  EXPECT_EQ(run_host({host, "init", "-D", "--", "colors"}, &err), 0);
}

TEST(CrossfixInit, DarkOptionSwapsTheColours) {
  crossfix_init_globals();
  // Arrays rather than string literals, as argv takes pointers to writable characters. The null at
  // the end is not counted in the 2 passed below.
  char arg0[] = "crossfix", arg1[] = "-D";
  char *argv[] = {arg0, arg1, nullptr};
  EXPECT_EQ(crossfix_init(2, argv), 1);
  EXPECT_EQ(crfx.crfx_color_foreground, 0);
  EXPECT_EQ(crfx.crfx_color_background, 1);
}

TEST(CrossfixOpen, NamesResetAndRegrid) {
  qz::test::TempDir dir;
  const std::string root = dir.path("a b;touch INJ;'q\"");
  fs::create_directories(root);
  write_fakes(dir.path("bin"), dir.path("record.txt"), false);
  PathGuard guard(dir.path("bin"));
  crossfix_init_globals();
  two_line_project(root, "x", 15);
  crfx_project &p = crfx.project;
  // A tie and an offset to be reset.
  crossfix_findcrossings();
  ASSERT_GT(p.num_crossings, 0);
  // A tie, the counts that go with it and an offset are entered by hand, so that the reset has
  // something to clear. They are written to disk before the project is closed, because the opens
  // below read them from there.
  p.crossings[0].status = CRFX_CROSSING_SET;
  p.crossings[0].num_ties = 1;
  p.crossings[0].ties[0].sigmar1 = p.crossings[0].ties[0].sigmar2 = p.crossings[0].ties[0].sigmar3 = 1;
  p.num_ties = 1;
  p.num_crossings_analyzed = 1;
  p.files[0].sections[0].snav_lon_offset[0] = 1e-4;
  int error = 0;
  crossfix_write_project(0, &p, &error);
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);

  testing::internal::CaptureStderr();
  // ".cxh" alone names nothing.
  EXPECT_EQ(crossfix_file_open((root + "/.cxh").c_str()), 0);
  // With and without the suffix: one project; the first open regrids.
  const std::string with_suffix = root + "/x.cxh";
  EXPECT_EQ(crossfix_file_open(with_suffix.c_str()), 1);
  EXPECT_EQ(std::string(p.home), root + "/x.cxh");
  EXPECT_EQ(p.grid_status, 2) << "no grid: the open regrids";
  EXPECT_TRUE(fs::exists(root + "/x.dir/ProjectTopoAdj.grd"));
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);
  const std::string home_before = slurp(root + "/x.cxh");
  // This flag makes the next open drop ties and offsets. It lives in the global state, so it is
  // cleared at the end for the tests that follow.
  crfx.crfx_reset_crossings = 1;
  EXPECT_EQ(crossfix_file_open((root + "/x").c_str()), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("No project name was provided."), std::string::npos) << err;
  EXPECT_EQ(std::string(p.home), root + "/x.cxh");
  EXPECT_EQ(p.num_ties, 0);
  EXPECT_EQ(p.crossings[0].num_ties, 0);
  EXPECT_EQ(p.crossings[0].status, CRFX_CROSSING_UNSET);
  EXPECT_EQ(p.files[0].sections[0].snav_lon_offset[0], 0.0);
  EXPECT_EQ(slurp(root + "/x.cxh"), home_before) << "the reset stays in memory while the grid exists";
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);
  crfx.crfx_reset_crossings = 0;
  for (const auto &e : fs::recursive_directory_iterator(dir.path("")))
    EXPECT_NE(e.path().filename().string(), "INJ") << e.path();
}

TEST(CrossfixApplyNav, RealSampleGetsOneLinePerNavigationLine) {
  qz::test::TempDir dir;
  const std::string root = dir.path("a b;touch INJ;'q\"");
  fs::create_directories(root);
  const std::string sample = qz::test::testdata("gsf/gsf2_09_132pings.gsf");
  ASSERT_TRUE(fs::exists(sample)) << sample;
  // The adjusted navigation and the parameters are written beside the data file, so a copy is
  // imported and the test data stay as they are. The check near the end confirms that nothing
  // appeared beside the original.
  const std::string copy = root + "/gsf2_09_132pings.gsf";
  fs::copy_file(sample, copy);
  crossfix_init_globals();
  two_line_project(root, "real");
  crossfix_import_data(copy.c_str(), 121);
  crossfix_findcrossings();
  crfx_project &p = crfx.project;
  ASSERT_EQ(p.num_files, 3);
  // One tie by hand on every crossing: the lines' relative offset.
  for (int i = 0; i < p.num_crossings; ++i) {
    crfx_crossing &c = p.crossings[i];
    c.status = CRFX_CROSSING_SET;
    c.num_ties = 1;
    crfx_tie &t = c.ties[0];
    t = crfx_tie{};
    t.status = CRFX_TIE_XYZ;
    t.offset_x_m = 3.0;
    t.offset_y_m = -2.0;
    t.offset_z_m = 0.5;
    // The tie holds its offset in metres and in degrees, and the two must agree; the project's
    // scales convert one into the other.
    t.offset_x = t.offset_x_m * p.mtodeglon;
    t.offset_y = t.offset_y_m * p.mtodeglat;
    t.sigmar1 = t.sigmar2 = t.sigmar3 = 1.0;
    t.sigmax1[0] = t.sigmax2[1] = t.sigmax3[2] = 1.0;
  }
  // The counts are kept by hand here, since the ties were not made through the program. If they
  // stayed at zero, the apply could take the crossings as not analysed and refuse.
  p.num_ties = p.num_crossings_analyzed = p.num_crossings;
  p.num_truecrossings_analyzed = p.num_truecrossings;
  crossfix_invertnav();
  ASSERT_EQ(p.inversion_status, CRFX_MODEL_CURRENT);
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_applynav(), 1);
  testing::internal::GetCapturedStderr();
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(p.files[f].file);
    // Navigation lines with a position, counted here from the file.
    int expected = 0;
    for (const std::string &line : lines_of(slurp(crossfix_nav_path(p, f)))) {
      double v[15];
      const int n = std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3],
                                &v[4], &v[5], &v[6], &v[7], &v[8]);
      // The same rule as in the "near zero position" case above: a line whose longitude or
      // latitude is within 1e-7 of zero has no position and gets no output line.
      if (n >= 9 && std::fabs(v[7]) > 1e-7 && std::fabs(v[8]) > 1e-7) ++expected;
    }
    const std::vector<std::string> out = lines_of(slurp(std::string(p.files[f].file) + ".na0"));
    ASSERT_GE(out.size(), 7u);
    EXPECT_EQ(static_cast<int>(out.size()) - 7, expected);
    if (f == 2) {
      EXPECT_EQ(expected, 132);
    }
    // The first nav point's time takes exactly its offsets.
    const crfx_section &s = p.files[f].sections[0];
    double t = 0, lon = 0;
    for (const std::string &line : lines_of(slurp(crossfix_nav_path(p, f)))) {
      double v[9];
      // Looks for the input line whose time is exactly that of the first nav point. There the
      // factor is 0, so the expected longitude needs no interpolation.
      if (std::sscanf(line.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                      &v[6], &v[7], &v[8]) == 9 && v[6] == s.snav_time_d[0]) {
        t = v[6];
        lon = v[7];
        break;
      }
    }
    ASSERT_GT(t, 0.0);
    bool found = false;
    for (size_t i = 7; i < out.size() && !found; ++i) {
      double v[17];
      // With the seconds read as one real, the time is value 6 and the longitude value 7, as in
      // the input line. The time is compared with a tolerance because it has been written out as
      // text and read again.
      if (std::sscanf(out[i].c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                      &v[6], &v[7]) == 8 && std::fabs(v[6] - t) < 1e-6) {
        EXPECT_NEAR(v[7], lon + s.snav_lon_offset[0], 1e-9);
        found = true;
      }
    }
    EXPECT_TRUE(found);
  }
  EXPECT_FALSE(fs::exists(qz::test::testdata("gsf/gsf2_09_132pings.gsf") + ".na0"));
  int error = 0;
  crossfix_close_project(0, &p, &error);
  crossfix_project_reset(p);
}

TEST(CrossfixApplyNav, SectionOfOneNavPointReadsNoFurther) {
  qz::test::TempDir dir;
  crfx_synth::Session session(dir.path("one"));
  ASSERT_TRUE(session.ok());
  const std::string datafile = dir.path("survey.gsf");
  build_file(datafile);
  crfx_file &f = crfx.project.files[0];
  f.num_sections = 1;
  crfx_section &s = f.sections[0];
  s.num_snav = 1;
  // Whatever lies beyond the one nav point must not be used.
  s.snav_time_d[1] = 1000.0;
  // If the second nav point were used, time 105 would get the factor 5 / 900 between 100 and 1000,
  // and the longitude would be off by about 0.55 degrees.
  s.snav_lon_offset[1] = 99.0;
  s.snav_z_offset[1] = 99.0;
  ASSERT_TRUE(qz::test::write_file(crossfix_nav_path(crfx.project, 0),
                                   std::string("2020 01 01 00 00 00.0 105.0 -120.5 35.5 10 5 1 0 0 0\r\n"
                                               "2020 01 01 00 00 00.0 500.0 -120.5 35.5 10 5 1 0 0 0\r\n")));
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_applynav(), 1);
  testing::internal::GetCapturedStderr();
  const std::vector<std::string> out = lines_of(slurp(datafile + ".na0"));
  ASSERT_EQ(out.size(), 9u);
  for (size_t i = 7; i < out.size(); ++i) {
    double v[17];
    ASSERT_EQ(std::sscanf(out[i].c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &v[0],
                          &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9], &v[10], &v[11], &v[12],
                          &v[13], &v[14], &v[15]),
              16);
    // Both times, 105 and 500, lie after the only nav point and must take its offsets unchanged.
    EXPECT_NEAR(v[7], -120.5 + s.snav_lon_offset[0], 1e-10);
    EXPECT_NEAR(v[15], s.snav_z_offset[0], 5e-4);
  }
}

// Takes the three refusals in turn. While the first project is open no other can be made; once it
// is closed, its name is still taken by the home file and data folder on disk; and ".cxh" leaves
// no name at all.
TEST(CrossfixOpen, NewProjectRefusals) {
  qz::test::TempDir dir;
  crossfix_init_globals();
  testing::internal::CaptureStderr();
  EXPECT_EQ(crossfix_file_new(dir.path("n.cxh").c_str()), 1);
  EXPECT_TRUE(fs::exists(dir.path("n.cxh")));
  EXPECT_TRUE(fs::exists(dir.path("n.dir/log.txt")));
  EXPECT_EQ(crossfix_file_new(dir.path("m").c_str()), 0) << "a project is open";
  int error = 0;
  crossfix_close_project(0, &crfx.project, &error);
  crossfix_project_reset(crfx.project);
  EXPECT_EQ(crossfix_file_new(dir.path("n").c_str()), 0);
  EXPECT_EQ(crossfix_file_new(dir.path(".cxh").c_str()), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unable to create new project!\nProject n\nis already open.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("Unable to create new project!\nHome file already exists.\nData directory already exists.\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Unable to create new project!\nNo project name was provided.\n \n"), std::string::npos) << err;
  // A refused request must not leave a half-made project behind.
  EXPECT_FALSE(crfx.project.open);
}

TEST(CrossfixInit, ProjectPathWithBlanksOpens) {
  qz::test::TempDir dir;
  const std::string root = dir.path("two words");
  fs::create_directories(root);
  crossfix_init_globals();
  testing::internal::CaptureStderr();
  ASSERT_EQ(crossfix_file_new((root + "/p").c_str()), 1);
  int error = 0;
  crossfix_close_project(0, &crfx.project, &error);
  crossfix_project_reset(crfx.project);
  // A grid already there: the open does not regrid.
  ASSERT_TRUE(qz::test::write_file(root + "/p.dir/ProjectTopoAdj.grd", std::string("g")));
  const std::string arg = "-I" + root + "/p.cxh";
  // Nine characters hold the eight of "crossfix" and the closing null. Both arguments are writable
  // copies, and the second gets its null added by hand, since a string's iterators stop before it.
  std::vector<char> a0(9, 0), a1(arg.begin(), arg.end());
  a1.push_back('\0');
  std::snprintf(a0.data(), a0.size(), "crossfix");
  char *argv[] = {a0.data(), a1.data(), nullptr};
  EXPECT_EQ(crossfix_init(2, argv), 1);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(crfx.project.open);
  EXPECT_EQ(std::string(crfx.project.home), root + "/p.cxh");
  EXPECT_EQ(std::string(a1.data()), arg) << "the caller's argument is not shortened";
  crossfix_close_project(0, &crfx.project, &error);
  crossfix_project_reset(crfx.project);
}

}  // namespace

}  // namespace test_crossfix_applynav
