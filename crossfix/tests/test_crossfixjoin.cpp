// The merge and edit tool as a user runs it: option parsing, edit
// commands on a small hand-made project, and tie lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "crossfix/crossfix_io.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "support/crfx_join.hpp"
#include "support/crfx_synth.hpp"

namespace test_crossfixjoin {

namespace {

using crfx_join::Result;
using crfx_join::run_join;

// ------------------------------------------------------------ options

struct ParseCase {
  // Added after the options common to all cases, so they are parsed last.
  std::vector<std::string> args;
  // Exit status: 0 when parsing went through, even with edits ignored, and 9 for a usage error.
  int status;
  std::vector<std::string> expect;  // texts standard error must hold
  // Most cases leave this out, hence the default.
  std::vector<std::string> reject = {};  // texts it must not hold
};

// The options are parsed but no project is opened, since --help ends the run first. The settings
// that --verbose prints to standard error show how each option was understood.
TEST(CrossfixJoinOptions, CommandLinesParseAsDocumented) {
  // Start of the line printed for the first parsed edit. Next come the edit's number, file,
  // section and nav point of each end, three offsets, three uncertainties and a last value such as
  // a time in seconds.
  const std::string dbg = "dbg2       mods[0]: ";
  // Times take a unit: 2d is 172800 s, 90m is 5400 s and a bare 30 is seconds. Of the survey
  // merges only 2/3, two consecutive numbers, is accepted. A bad edit is dropped with a message
  // and the run goes on, while an unknown option, or an output path of 1100 characters, ends it
  // with status 9. Messages may name an option by another of its spellings, so the texts are
  // matched as printed.
  const ParseCase cases[] = {
      {{"--set-global-tie=3:1/0.5/-2/0.1"},
       0,
       {dbg + "1  0 3 1   0 0 0  0.500000 -2.000000 0.100000  10.000000 10.000000 0.500000  0.000000\n"}},
      {{"--set-global-tie=3:1:4/1/2/3/4/5/6"},
       0,
       {dbg + "1  0 3 1   0 0 0  1.000000 2.000000 3.000000  4.000000 5.000000 6.000000  0.000000\n"}},
      {{"--set-ties-xyonly-by-time=2d"}, 0, {dbg + "30  0 0 0   0 0 0  0.000000 0.000000 0.000000  0.000000 0.000000 0.000000  172800.000000\n"}},
      {{"--set-ties-xyonly-by-time=90m"}, 0, {"0.000000  5400.000000\n"}},
      {{"--set-ties-xyonly-by-time", "30"}, 0, {"0.000000  30.000000\n"}},
      {{"--merge-surveys=2/4", "--merge-surveys=2:3", "--merge-surveys=2147483647/2147483647", "--merge-surveys=2/3"},
       0,
       {"Failure to parse --merge-surveys=2/4\n\tmod command ignored\n\n",
        "Failure to parse --merge-surveys=2:3\n\tmod command ignored\n\n",
        "Failure to parse --merge-surveys=2147483647/2147483647\n\tmod command ignored\n\n",
        "num_mods:                   1\n", dbg + "42  2 0 0   3 0 0 "}},
      {{"--set-tie=1/2///0.5", "--set-tie=1:0/2:0///0.5", "--set-tie=1:0/2:3/3/4/0.2"},
       0,
       {dbg + "9  0 1 0   0 2 0  0.000000 0.000000 0.500000  10.000000 10.000000 1.000000",
        "mods[1]: 10  0 1 0   0 2 0  0.000000 0.000000 0.500000  10.000000 10.000000 1.000000",
        "mods[2]: 9  0 1 0   0 2 3  3.000000 4.000000 0.200000  10.000000 10.000000 1.000000"}},
      {{"--set-tie-xyonly=x", "--set-ties-xyz-by-block=1", "--insert-discontinuity=zz"},
       0,
       {"Failure to parse --set-tie-xy=x\n\tmod command ignored\n\n",
        "Failure to parse --set-ties-xyz-with-block=1\n\tmod command ignored\n\n", "num_mods:                   0\n"},
       {"Failure to parse --insert-discontinuity"}},
      // Numbers are decimal only, as in the other programs: hexadecimal,
      // infinities and NaNs are refused like any other unreadable number.
      {{"--set-tie=1/2/0x10/4/5", "--set-global-tie=3:1/inf/0/0", "--set-ties-zoffset-by-block=1/2/nan",
        "--set-ties-xyonly-by-time=0x1h", "--triangulate-scale=0x10", "--unset-ties-with-file=0x2",
        "--skip-short-section-crossings=infinity", "--set-tie=1/2/3e0/4/-5.5"},
       0,
       {"Failure to parse --set-tie=1/2/0x10/4/5\n\tmod command ignored\n\n",
        "Failure to parse --set-global-tie=3:1/inf/0/0\n\tmod command ignored\n\n",
        "Failure to parse --set-ties-zoffset-with-block=1/2/nan\n\tmod command ignored\n\n",
        "Failure to parse --set-ties-xyonly-by-time=0x1h\n\tmod command ignored\n\n",
        "Failure to parse --triangulate-scale=0x10\n\tmod command ignored\n\n",
        "Failure to parse --unset-ties-with-file=0x2\n\tmod command ignored\n\n",
        "Minimum section length not parsed:\n\tskip-short-section-crossings command ignored\n\n",
        "num_mods:                   1\n", dbg + "9  0 1 0   0 2 0  3.000000 4.000000 -5.500000  10.000000 10.000000 1.000000"}},
      {{"--unset-short-section-ties=abc"},
       0,
       {"Minimum section length not parsed:\n\tunset-short-section-ties command ignored\n\n"}},
      // The tie-clearing option never takes the next word.
      {{"--unset-all-ties", "--output=new", "--unset-ties-all=x"},
       0,
       {"project_output_set:         1\n", "project_output_path:        new\n", dbg + "36 ", "mods[1]: 36 "}},
      // Unique prefixes; a full name selects its own option.
      {{"--verb", "--set-ties-xyz-a", "--triangulate", "--triangulate-se=1:2"},
       0,
       {"verbose:                    3\n", dbg + "14 ", "mods[1]: 45 ", "mods[2]: 46  0 1 2 "}},
      {{"--input=c"}, 0, {"Input projects already set:\n\tbase\n\tadd\nProject c ignored...\n\n"}},
      {{"--output=o1", "--output=o2"}, 0, {"Output project already set:\n\to1\nProject o2 ignored\n\n"}},
      {{"--no-such-option"}, 9, {"usage: crossfixjoin --input=project_path \n\t[--input=project_path\n", "\nProgram <crossfixjoin> Terminated\n"}},
      {{"--in=x"}, 9, {"\nProgram <crossfixjoin> Terminated\n"}},
      {{"--help=1"}, 9, {"\nProgram <crossfixjoin> Terminated\n"}},
      {{"--output=" + std::string(1100, 'p')}, 9, {"\nProgram <crossfixjoin> Terminated\n"}},
  };
  for (const ParseCase &pc : cases) {
    // Two --verbose switch on the settings dump, which is why one more is shown as 3. Both input
    // places are already taken, so a case that adds --input=c sees it ignored.
    std::vector<std::string> args = {"--verbose", "--verbose", "--help", "--input=base", "--input=add"};
    args.insert(args.end(), pc.args.begin(), pc.args.end());
    SCOPED_TRACE(pc.args[0]);
    const Result r = run_join(args);
    EXPECT_EQ(r.status, pc.status) << r.err;
    // The texts are searched one by one, so their order in the output is not checked.
    for (const std::string &e : pc.expect) EXPECT_NE(r.err.find(e), std::string::npos) << e << "\n---\n" << r.err;
    for (const std::string &e : pc.reject) EXPECT_EQ(r.err.find(e), std::string::npos) << e;
  }
}

// Usage errors go to standard error with status 9, while a plain help request prints to standard
// output and returns 0.
TEST(CrossfixJoinOptions, UsageErrorsAndHelp) {
  {
    // An option that lacks its required value ends in the usage text.
    const Result r = run_join({"--input"});
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("--verbose --help]\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\nProgram <crossfixjoin> Terminated\n"), std::string::npos);
  }
  {
    const Result r = run_join({});
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("No input base project has been set.\n\nProgram <crossfixjoin> Terminated\n"),
              std::string::npos)
        << r.err;
  }
  {
    qz::test::TempDir dir;
    // Help wins even when it stands between two valid inputs, and the empty directory afterwards
    // shows that no project was opened or made.
    const Result r = run_join({"--input=" + dir.path("a"), "--help", "--input=" + dir.path("b")});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 matches only at the very start, so this checks the opening of the
    // output and leaves the rest of the option list free to change.
    EXPECT_EQ(r.out.rfind("\nProgram crossfixjoin\nQZ-suite Version 1.0.0beta01\n\n"
                          "crossfixjoin merges two existing crossfix projects.\n\n\nusage: crossfixjoin --input=",
                          0),
              0u)
        << r.out;
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // -H is help too.
    const Result h = run_join({"-H"});
    EXPECT_EQ(h.status, 0) << h.err;
    EXPECT_NE(h.out.find("usage: crossfixjoin --input="), std::string::npos) << h.out;
  }
  {
    // The 1001st editing option is dropped; the tie-list options still work.
    std::vector<std::string> args = {"--verbose", "--verbose", "--help", "--input=base"};
    // Fills the edit table to its limit of 1000. The --set-tie after it is number 1001 and the
    // skip option is refused too, but the export path is a setting of its own and takes no place
    // in the table.
    for (int i = 0; i < 1000; ++i) args.push_back("--set-ties-xyz-all");
    args.push_back("--set-tie=1/2/3/4/5");
    args.push_back("--skip-unset-crossings");
    args.push_back("--export-tie-list=out.txt");
    const Result r = run_join(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("Maximum number of mod commands reached:\n\t--set-tie=1/2/3/4/5 command ignored\n\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("Maximum number of mod commands reached:\n\tskip-unset-crossings command ignored\n\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("num_mods:                   1000\n"), std::string::npos);
    EXPECT_NE(r.err.find("export_tie_list_path:       out.txt\n"), std::string::npos);
  }
}

// ------------------------------------------------------------ edits

// Four files in four surveys, two sections each with five nav points an
// hour apart per section; crossing 0 joins 1:0 and 2:0 with two ties,
// crossing 1 joins 0:1 and 3:0 without ties.
void make_project(const std::string &path, const char *file1_name = nullptr) {
  // Builds the project in memory, writes it and closes it, so that the tool under test opens it
  // from disk like any other. The ASSERTs here leave only this function; a caller carries on after
  // a failure.
  crfx_project p{};
  crossfix_project_reset(p);
  int error = 0;
  ASSERT_EQ(crossfix_new_project(0, path.c_str(), 1.0, 100000, 1, 5, 1, 5, 1, 3, 5, &p, &error), 1);
  p.num_files = p.num_files_alloc = 4;
  p.num_surveys = 4;
  p.files.assign(4, crfx_file{});
  for (int f = 0; f < 4; ++f) {
    crfx_file &file = p.files[f];
    file.status = CRFX_FILE_POORNAV;
    file.id = f;
    file.output_id = f;
    // Tie lists below name these files under other directories, such as /x/line2.gsf, and still
    // find them, so the last part of the name has to be unique.
    std::snprintf(file.file, sizeof file.file, "/data/dir%d/line%d.gsf", f, f);
    std::snprintf(file.path, sizeof file.path, "../data/line%d.gsf", f);
    // Lets one test give file 1 a name with a blank in it.
    if (f == 1 && file1_name != nullptr) {
      std::snprintf(file.file, sizeof file.file, "%s", file1_name);
      std::snprintf(file.path, sizeof file.path, "%s", file1_name);
    }
    file.format = 121;
    // Each file is a survey of its own, so merging two surveys changes the numbers of the later
    // ones.
    file.block = f;
    file.num_sections = file.num_sections_alloc = 2;
    file.sections.assign(2, crfx_section{});
    for (int s = 0; s < 2; ++s) {
      crfx_section &sec = file.sections[s];
      sec.num_pings = 100;
      // The first section of each file starts a new run and the second continues it. The merge and
      // discontinuity edits change exactly these flags.
      sec.continuity = s == 1;
      // Gives 0.5, 1.5, 2.5 and 3.5 km, so that a short-section limit can fall between file 0 and
      // the rest.
      sec.distance = 0.5 + f;
      // Files start 100000 s apart and sections 14400 s: file 1 begins at 1600100000 and its
      // second section at 1600114400. The expected texts and the tie lists below use these times.
      sec.btime_d = 1.6e9 + f * 1e5 + s * 4 * 3600.0;
      sec.etime_d = sec.btime_d + 4 * 3600.0;
      sec.lonmin = -120, sec.lonmax = -119.99, sec.latmin = 35, sec.latmax = 35.01;
      sec.num_snav = 5;
      // Five points an hour apart span the whole section, so the last point of section 0 has the
      // same time as the first of section 1.
      for (int k = 0; k < 5; ++k) {
        sec.snav_id[k] = k * 25;
        sec.snav_time_d[k] = sec.btime_d + k * 3600.0;
        sec.snav_lon[k] = -120;
        sec.snav_lat[k] = 35;
      }
      // No global tie: -1 because 0 would be a valid nav point.
      sec.globaltie.snav = -1;
    }
  }
  p.num_crossings = p.num_crossings_alloc = 2;
  p.crossings.assign(2, crfx_crossing{});
  crfx_crossing &c = p.crossings[0];
  c.status = CRFX_CROSSING_SET;
  c.overlap = 50;
  c.file_id_1 = 1, c.section_1 = 0, c.file_id_2 = 2, c.section_2 = 0;
  c.num_ties = 2;
  for (int t = 0; t < 2; ++t) {
    crfx_tie &tie = c.ties[t];
    tie.status = CRFX_TIE_XYZ;
    // Tie 0 joins nav points 1 and 1, tie 1 joins 3 and 3. Point 2 stays free.
    tie.snav_1 = tie.snav_2 = 1 + 2 * t;
    tie.snav_1_time_d = p.files[1].sections[0].snav_time_d[tie.snav_1];
    tie.snav_2_time_d = p.files[2].sections[0].snav_time_d[tie.snav_2];
    // Tie 0 has offsets 1, 2, 3 and tie 1 has 2, 3, 4, so each number in an echoed line points to
    // its tie and axis.
    tie.offset_x_m = 1 + t, tie.offset_y_m = 2 + t, tie.offset_z_m = 3 + t;
    // The home file holds the horizontal offsets in degrees.
    double mtodeglon = 0, mtodeglat = 0;
    // 35.005 is the middle of the sections' latitude range.
    qz_coor_scale(0, 35.005, &mtodeglon, &mtodeglat);
    tie.offset_x = tie.offset_x_m * mtodeglon, tie.offset_y = tie.offset_y_m * mtodeglat;
    // Different from the 10, 10 and 1 that --set-tie gives a new tie, so a test can see whether an
    // existing tie kept its own.
    tie.sigmar1 = 4, tie.sigmar2 = 5, tie.sigmar3 = 0.25;
    tie.sigmax1[0] = tie.sigmax2[1] = tie.sigmax3[2] = 1;
    // The tie counts per nav point have to match the ties made by hand, because edits that remove
    // ties count them down.
    p.files[1].sections[0].snav_num_ties[tie.snav_1]++;
    p.files[2].sections[0].snav_num_ties[tie.snav_2]++;
  }
  p.crossings[1].overlap = 50;
  // section_2 stays 0 from the zeroed struct, as do the status and tie count, which leaves this
  // crossing unset.
  p.crossings[1].file_id_1 = 0, p.crossings[1].section_1 = 1, p.crossings[1].file_id_2 = 3;
  // Totals over both crossings: two ties, and one crossing of the two analysed.
  p.num_ties = 2;
  p.num_crossings_analyzed = 1;
  ASSERT_EQ(crossfix_write_project(0, &p, &error), 1);
  crossfix_close_project(0, &p, &error);
}

using Project = crfx_synth::SavedProject;

struct EditCase {
  std::vector<std::string> args;
  // Because this is one unbroken run, an unexpected line between two edits fails the case.
  std::string expect;  // exact run of standard error lines
  // Gets the project as read back from disk. The lambdas capture nothing, so they convert to this
  // plain function pointer.
  void (*check)(const crfx_project &);
};

// Each case runs the tool on a fresh project and checks both the echoed edits and what was saved.
TEST(CrossfixJoinEdits, CommandsEchoTheirChangesAndPersist) {
  // Edits run in the order given, each under its own Command line. For the time edit, tie 0 joins
  // 1600103600 and 1600203600, which lie 100000 s apart and so beyond the hour given. Repeating
  // --insert-discontinuity echoes the command but reports no second change, as the break is
  // already there.
  const EditCase cases[] = {
      {{"--set-tie=1:0/2:0///0.5"},
       "\nCommand set-tie=0001:0000/0002:0000///0.500\n"
       "Set tie offsets:       0:0  01:0001:0000:01   02:0002:0000:01  1.000 2.000 0.500\n"
       "Set tie offsets:       0:1  01:0001:0000:03   02:0002:0000:03  2.000 3.000 0.500\n",
       [](const crfx_project &p) {
         const crfx_crossing &c = p.crossings[0];
         ASSERT_EQ(c.num_ties, 2);
         // Left blank in the command, so the old offset stays. The tolerance allows for the file
         // holding horizontal offsets in degrees.
         EXPECT_NEAR(c.ties[1].offset_x_m, 2.0, 2e-3);
         EXPECT_EQ(c.ties[1].offset_z_m, 0.5);
         // An edit of the offsets leaves the uncertainties of an existing tie alone.
         EXPECT_EQ(c.ties[1].sigmar1, 4.0);
         // A changed tie makes the grid out of date.
         EXPECT_EQ(p.grid_status, CRFX_MODEL_OUTOFDATE);
       }},
      {{"--set-tie=2/1///0.5"},  // reversed ends, files only: horizontal offsets become 0
       "\nCommand set-tie=0002:0000/0001:0000/0.000/0.000/0.500\n"
       "Set tie offsets:       0:0  01:0001:0000:01   02:0002:0000:01  0.000 0.000 0.500\n"
       "Set tie offsets:       0:1  01:0001:0000:03   02:0002:0000:03  0.000 0.000 0.500\n",
       [](const crfx_project &p) {
         // Naming the files in the other order finds the same crossing instead of adding one.
         EXPECT_EQ(p.num_crossings, 2);
         EXPECT_EQ(p.crossings[0].ties[0].offset_y_m, 0.0);
         EXPECT_EQ(p.crossings[0].ties[0].sigmar1, 4.0);
       }},
      {{"--set-tie=0:0/3:1/3/4/0.2"},
       "\nCommand set-tie=0000:0000/0003:0001/3.000/4.000/0.200\n"
       "Added crossing: 2  00:0000:0000   03:0003:0001\n"
       "Added tie: 2:0  00:0000:0000:02   03:0003:0001:02\n"
       "Set tie offsets:       2:0  00:0000:0000:02   03:0003:0001:02  3.000 4.000 0.200\n",
       [](const crfx_project &p) {
         // No crossing joins 0:0 and 3:1 yet, so one is added as index 2 with a single tie at the
         // middle nav point, 2 of 0 to 4.
         ASSERT_EQ(p.num_crossings, 3);
         const crfx_tie &t = p.crossings[2].ties[0];
         // A new tie has no uncertainties of its own, so it takes the defaults of 10, 10 and 1
         // along the coordinate axes.
         EXPECT_EQ(t.sigmar1, 10.0);
         EXPECT_EQ(t.sigmar2, 10.0);
         EXPECT_EQ(t.sigmar3, 1.0);
         EXPECT_EQ(t.sigmax2[1], 1.0);
         EXPECT_EQ(p.num_ties, 3);
         // Crossing 0 and the new one; crossing 1 is still unset.
         EXPECT_EQ(p.num_crossings_analyzed, 2);
         EXPECT_EQ(p.files[0].sections[0].snav_num_ties[2], 1);
       }},
      {{"--set-ties-xyonly-by-time=1h"},
       "\nCommand set-ties-xyonly-by-time=3600.000000\n"
       "Testing by time:  0:0  01:0001:0000:01   02:0002:0000:01  1600203600.000 1600103600.000 100000.000\n"
       "Set tie mode XY-only:  0:0  01:0001:0000:01   02:0002:0000:01  1.000 2.000 3.000\n",
       [](const crfx_project &p) { EXPECT_EQ(p.crossings[0].ties[1].status, CRFX_TIE_XY); }},
      {{"--unset-all-ties", "--skip-unset-crossings"},
       "\nCommand unset-ties-all\n"
       "Unset tie(s) of crossing:   0  01:0001:0000   02:0002:0000\n"
       "\nCommand skip-unset-crossings\n"
       "Set crossing status to skip:   0  01:0001:0000   02:0002:0000\n"
       "Set crossing status to skip:   1  00:0000:0001   03:0003:0000\n",
       [](const crfx_project &p) {
         EXPECT_EQ(p.num_ties, 0);
         // Crossing 0 had ties and is skipped only because the first command had just unset it. In
         // the other order it would still have been set when the skip came.
         EXPECT_EQ(p.crossings[0].status, CRFX_CROSSING_SKIP);
         // Removing the ties also takes them off their nav points.
         EXPECT_EQ(p.files[1].sections[0].snav_num_ties[1], 0);
       }},
      {{"--merge-surveys=1/2"},
       "\nCommand merge-surveys=01/02\n"
       "Reset file 2 to be in survey 1 instead of 2\n"
       "Reset file 3 to be in survey 2 instead of 3\n",
       [](const crfx_project &p) {
         EXPECT_EQ(p.num_surveys, 3);
         // Survey 2 disappears into survey 1, so file 3 moves down from 3 to 2 and the numbers
         // stay without a gap.
         EXPECT_EQ(p.files[2].block, 1);
         // File 2 now follows file 1 within one survey, so its first section becomes continuous.
         // File 3 still opens a survey and keeps its break.
         EXPECT_EQ(p.files[2].sections[0].continuity, 1);
         EXPECT_EQ(p.files[3].block, 2);
         EXPECT_EQ(p.files[3].sections[0].continuity, 0);
       }},
      {{"--insert-discontinuity=2:1", "--insert-discontinuity=2:1"},
       "\nCommand insert-discontinuity=02:01\n"
       "Set discontinuity before survey:file:section :   02:0002:0001\n"
       "\nCommand insert-discontinuity=02:01\n"
       "Writing project edit",
       [](const crfx_project &p) { EXPECT_EQ(p.files[2].sections[1].continuity, 0); }},
      {{"--set-global-tie=3:1:2/1/2/3", "--set-global-tie-zonly=3:1:9"},
       "\nCommand set-global-tie=0003:0001:0002/1.000/2.000/3.000/10.000/10.000/0.500\n"
       "\nCommand set-global-tie-zonly=0003:0001:0009\n",
       [](const crfx_project &p) {
         // The section ends as make_project left it, with no global tie.
         EXPECT_EQ(p.files[3].sections[1].globaltie.status, 0);
         EXPECT_EQ(p.files[3].sections[1].globaltie.snav, -1);
       }},
      {{"--skip-short-section-crossings=2", "--unset-short-section-ties=5"},
       // 5 km: every section shorter than 1.25 km counts as short.
       "Skip crossing: 1  00:0000:0001   03:0003:0000\n\nCommand unset-short-section-ties\n",
       [](const crfx_project &p) {
         // Its sections are 1.5 and 2.5 km long, above the 1.25 km limit, so it keeps its status
         // and both ties. Crossing 1 uses file 0, whose 0.5 km is below it.
         EXPECT_EQ(p.crossings[0].status, CRFX_CROSSING_SET);
         EXPECT_EQ(p.crossings[1].status, CRFX_CROSSING_SKIP);
         EXPECT_EQ(p.num_ties, 2);
       }},
  };
  for (const EditCase &ec : cases) {
    SCOPED_TRACE(ec.args[0]);
    // The tool changes the input project itself, so every case needs its own copy.
    qz::test::TempDir dir;
    const std::string project = dir.path("edit");
    make_project(project);
    std::vector<std::string> args = {"--input=" + project};
    args.insert(args.end(), ec.args.begin(), ec.args.end());
    const Result r = run_join(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(ec.expect), std::string::npos) << "expected:\n" << ec.expect << "\n---\n" << r.err;
    // Without --output the result goes back to the input path.
    EXPECT_NE(r.err.find("Output project written:\n\t" + project + "\n"), std::string::npos);
    Project back(project);
    ASSERT_TRUE(back.ok);
    ec.check(back.p);
  }
}

// A project whose log is empty (its writer never flushed it, or it was
// emptied by hand) merges as any other: the joined log holds the other's
// lines and the run succeeds.
TEST(CrossfixJoinLogs, AnEmptyLogJoinsWithoutFailing) {
  // Two projects without files are enough, since only their logs matter here.
  qz::test::TempDir dir;
  for (const char *name : {"A", "B"}) {
    crfx_project p{};
    crossfix_project_reset(p);
    int error = 0;
    ASSERT_EQ(crossfix_new_project(0, dir.path(name).c_str(), 1.0, 100000, 1, 5, 1, 5, 1, 3, 5, &p, &error), 1);
    crossfix_close_project(0, &p, &error);
  }
  // Emptied after both projects are closed, so nothing writes to the log again before the merge.
  qz::test::write_file(dir.path("A.dir/log.txt"), "");
  // B comes first and is therefore the base that receives the merge; the log to look at is B's.
  const Result r = run_join({"--input=" + dir.path("B"), "--input=" + dir.path("A")});
  EXPECT_EQ(r.status, 0) << r.err;
  std::ifstream log(dir.path("B.dir/log.txt"));
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("New project initialized: B"), std::string::npos) << text.str();
}

// ------------------------------------------------------------ tie lists

TEST(CrossfixJoinTieLists, ExportThenImportKeepsEveryTie) {
  // Exports a project's ties and imports the list into that same project, so each listed tie meets
  // itself and has to be reset in place, neither doubled nor dropped.
  qz::test::TempDir dir;
  const std::string project = dir.path("ties"), list = dir.path("list.txt");
  make_project(project);
  Result r = run_join({"--input=" + project, "--export-tie-list=" + list});
  ASSERT_EQ(r.status, 0) << r.err;
  r = run_join({"--input=" + project, "--import-tie-list=" + list});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Removed duplicate"), std::string::npos) << r.err;
  // The second tie as it goes through the list: nav points 3 and 3, offsets 2, 3, 4 and
  // uncertainties 4, 5, 0.25, followed by the crossing and tie it was matched to.
  EXPECT_NE(r.err.find("Success!!\nImport tie from list: 0001:0000:03 0002:0000:03  2.000/3.000/4.000  "
                       "4.000/5.000/0.250\nFound existing crossing: 0  01:0001:0000   02:0002:0000\n"
                       "Reset existing tie: 0:1  01:0001:0000:03   02:0002:0000:03\n"),
            std::string::npos)
      << r.err;
  Project back(project);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.p.num_ties, 2);
  // Reading the project back shows that mode, nav points, offsets and uncertainties came through
  // the text unchanged.
  const crfx_crossing &c = back.p.crossings[0];
  ASSERT_EQ(c.num_ties, 2);
  EXPECT_EQ(c.ties[0].status, CRFX_TIE_XYZ);
  EXPECT_EQ(c.ties[1].snav_1, 3);
  EXPECT_DOUBLE_EQ(c.ties[1].offset_z_m, 4.0);
  EXPECT_DOUBLE_EQ(c.ties[1].sigmar3, 0.25);
}

// Crossings keep the lower file first, so a tie listed the other way is turned. Ties the project
// already had in a crossing give way to those imported for it, and a TIE line without its COV line
// is passed over.
TEST(CrossfixJoinTieLists, ImportOrdersEndsAndReplacesEarlierTies) {
  qz::test::TempDir dir;
  const std::string project = dir.path("ties"), list = dir.path("list.txt");
  make_project(project);
  // File 2 first: stored turned round. Time 1600103600+4h lies on the
  // boundary of file 1's two sections: the later section takes it.
  const char *text =
      "TIE /x/line2.gsf /y/line1.gsf 2 1600203600.0 1600100000.0 1.0 -2.0 0.5\n"
      "COV 3.0 1.0 0.0 0.0 4.0 0.0 1.0 0.0 0.5 0.0 0.0 1.0\n"
      "TIE line0.gsf line1.gsf 1 1600000000.0 1600114400.0 1.0 1.0 1.0\n"
      "COV 3.0 1.0 0.0 0.0 4.0 0.0 1.0 0.0 0.5 0.0 0.0 1.0\n"
      "TIE line0.gsf line3.gsf 1 1600000000.0 1600300000.0 1.0 1.0 1.0\n";
  ASSERT_TRUE(qz::test::write_file(list, text));
  const Result r = run_join({"--input=" + project, "--import-tie-list=" + list});
  ASSERT_EQ(r.status, 0) << r.err;
  // Turning the tie negates its offsets, so 1, -2, 0.5 becomes -1, 2, -0.5, while the
  // uncertainties 3, 4, 0.5 are lengths and stay positive. The times pick nav point 0 of file 1
  // and 1 of file 2.
  EXPECT_NE(r.err.find("Import tie from list: 0001:0000:00 0002:0000:01  -1.000/2.000/-0.500  3.000/4.000/0.500\n"),
            std::string::npos)
      << r.err;
  // Of the three ties here, two are old and one is imported. The old one is removed although it
  // joins other nav points than the imported one.
  EXPECT_NE(r.err.find("Removed duplicate pre-existing tie: crossing 0 ( tie 1 of 3): 01:0001:0000:03   "
                       "02:0002:0000:03\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("Added crossing: 2  00:0000:0000   01:0001:0001\n"), std::string::npos);
  EXPECT_EQ(r.err.find("0003:0000"), std::string::npos);  // the TIE without COV
  Project back(project);
  ASSERT_TRUE(back.ok);
  const crfx_project &p = back.p;
  ASSERT_EQ(p.num_crossings, 3);
  const crfx_crossing &c = p.crossings[0];
  ASSERT_EQ(c.num_ties, 1);
  // The 2 in the TIE line is the horizontal-only mode.
  EXPECT_EQ(c.ties[0].status, CRFX_TIE_XY);
  EXPECT_EQ(c.ties[0].snav_1, 0);
  EXPECT_EQ(c.ties[0].snav_2, 1);
  EXPECT_NEAR(c.ties[0].offset_x_m, -1.0, 1e-3);  // stored in degrees
  EXPECT_DOUBLE_EQ(c.ties[0].offset_z_m, -0.5);
  // The axes turn along with the offsets: (1, 0, 0) is stored as (-1, 0, 0).
  EXPECT_DOUBLE_EQ(c.ties[0].sigmax1[0], -1.0);
  EXPECT_DOUBLE_EQ(c.ties[0].sigmax2[1], -1.0);
  EXPECT_DOUBLE_EQ(c.ties[0].sigmar2, 4.0);
  // Time 1600114400 is both point 4 of section 0 and point 0 of section 1, and the import stores
  // the latter.
  EXPECT_EQ(p.crossings[2].section_2, 1);
  EXPECT_EQ(p.crossings[2].ties[0].snav_2, 0);
  // One imported tie in crossing 0 and one in the new crossing 2.
  EXPECT_EQ(p.num_ties, 2);
  // The removed tie had used nav point 3, so its count has to fall back to 0.
  EXPECT_EQ(p.files[1].sections[0].snav_num_ties[3], 0);
}

// A list written on another system imports the ties of its twin written
// here: a lone CR once ran every line into one, refused as a name with
// blanks; a byte-order mark lost the first tie and blanks after a line
// made it too long to read, both without a word.
TEST(CrossfixJoinTieLists, ListFromAnotherSystemImportsAsItsUnixTwin) {
  // Two ties and a global tie, so a loss at the start, in the middle or at the end of the list
  // shows.
  const std::string unix_text =
      "TIE /x/line2.gsf /y/line1.gsf 2 1600203600.0 1600100000.0 1.0 -2.0 0.5\n"
      "COV 3.0 1.0 0.0 0.0 4.0 0.0 1.0 0.0 0.5 0.0 0.0 1.0\n"
      "TIE line0.gsf line1.gsf 1 1600000000.0 1600114400.0 1.0 1.0 1.0\n"
      "COV 3.0 1.0 0.0 0.0 4.0 0.0 1.0 0.0 0.5 0.0 0.0 1.0\n"
      "GLOBALTIE line0.gsf 1 1600000000.0 1.0 2.0 3.0 10.0 10.0 0.5\n";
  using qz::test::replace_all;
  // The imports reported, and the ties and global ties of the project after.
  const auto imported = [](const std::string &text) {
    // Each call imports into a fresh project, so one variant's ties cannot hide the loss of
    // another's.
    qz::test::TempDir dir;
    const std::string project = dir.path("ties"), list = dir.path("list.txt");
    make_project(project);
    EXPECT_TRUE(qz::test::write_file(list, text));
    const Result r = run_join({"--input=" + project, "--import-tie-list=" + list});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string out;
    // Goes through standard error line by line and keeps the lines that begin with Import. Other
    // lines can hold the path of the temporary directory, which differs between calls.
    for (size_t at = 0, end; (end = r.err.find('\n', at)) != std::string::npos; at = end + 1)
      if (r.err.compare(at, 6, "Import") == 0) out += r.err.substr(at, end + 1 - at);
    Project back(project);
    EXPECT_TRUE(back.ok);
    // The saved counts are added so that a tie reported as imported but not stored also makes a
    // difference.
    out += "ties " + std::to_string(back.p.num_ties) + " crossings " + std::to_string(back.p.num_crossings) +
           " global " + std::to_string(back.p.files[0].sections[0].globaltie.status);
    return out;
  };
  const std::string expected = imported(unix_text);
  // Without this check, an import that read nothing at all would give equal texts in every case
  // and pass.
  ASSERT_NE(expected.find("Import global tie from list: 0000:0000:00"), std::string::npos) << expected;
  // Each case changes only the line ends, the start of the text or the trailing blanks; the fields
  // stay the same.
  const struct {
    const char *name;
    std::string text;
  } cases[] = {
      {"lone CR", replace_all(unix_text, "\n", "\r")},
      {"byte-order mark, CR LF", "\xEF\xBB\xBF" + replace_all(unix_text, "\n", "\r\n")},
      {"long runs of blanks after the lines", replace_all(unix_text, "\n", std::string(1200, ' ') + "\n")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(imported(c.text), expected);
  }
}

// A crossing holds at most CRFX_NTIE_MAX ties, here eleven. A tie beyond that is refused with a
// message, and the run still ends with status 0.
TEST(CrossfixJoinTieLists, TwelfthTieAndOverlongLinesAreSkipped) {
  qz::test::TempDir dir;
  const std::string project = dir.path("ties"), list = dir.path("list.txt");
  make_project(project);
  // The name makes this line longer than the reader takes, so the tie and its COV line are passed
  // over and do not count as an attempt.
  std::string text = "TIE /" + std::string(1100, 'x') + "/line0.gsf line3.gsf 1 1600000000 1600314400 1 1 1\n" +
                     "COV 3 1 0 0 4 0 1 0 0.5 0 0 1\n";
  // k / 5 selects the nav point in file 0 and k % 5 the one in section 1 of file 3, so no two ties
  // join the same pair. For k = 7 the times are 1600003600 and 1600321600, points 1 and 2. A
  // repeated pair would reset a tie instead of adding one.
  for (int k = 0; k < 12; ++k) {
    char line[200];
    std::snprintf(line, sizeof line, "TIE line0.gsf line3.gsf 1 %.1f %.1f 1 1 1\nCOV 3 1 0 0 4 0 1 0 0.5 0 0 1\n",
                  1.6e9 + (k / 5) * 3600.0, 1600314400.0 + (k % 5) * 3600.0);
    text += line;
  }
  ASSERT_TRUE(qz::test::write_file(list, text));
  const Result r = run_join({"--input=" + project, "--import-tie-list=" + list});
  ASSERT_EQ(r.status, 0) << r.err;
  // Counts the places where the text occurs, searching on from one character past each find.
  auto count = [&](const std::string &what) {
    int n = 0;
    for (size_t at = r.err.find(what); at != std::string::npos; at = r.err.find(what, at + 1)) n++;
    return n;
  };
  // Twelve and not thirteen, because the overlong line never gets as far as an attempt.
  EXPECT_EQ(count("Attempting to import tie"), 12);
  EXPECT_EQ(count("Success!!"), 11);
  EXPECT_EQ(count("Failure!!"), 1);
  Project back(project);
  ASSERT_TRUE(back.ok);
  // The two crossings of make_project and one new one, which all the listed ties share.
  ASSERT_EQ(back.p.num_crossings, 3);
  EXPECT_EQ(back.p.crossings[2].num_ties, CRFX_NTIE_MAX);
  EXPECT_EQ(back.p.num_ties, 2 + CRFX_NTIE_MAX);
}

// A tie's mode past an int (2 and 1 when wrapped) makes its line one that
// does not read, so nothing is imported from it.
TEST(CrossfixJoinTieLists, ModesPastAnIntAreSkipped) {
  // The modes are 2^32 + 2 and 2^32 + 1, each of which would become a valid mode if cut down to 32
  // bits.
  qz::test::TempDir dir;
  const std::string project = dir.path("ties"), list = dir.path("list.txt");
  make_project(project);
  ASSERT_TRUE(qz::test::write_file(list,
                                   "TIE line0.gsf line1.gsf 4294967298 1600000000.0 1600114400.0 1.0 1.0 1.0\n"
                                   "COV 3.0 1.0 0.0 0.0 4.0 0.0 1.0 0.0 0.5 0.0 0.0 1.0\n"
                                   "GLOBALTIE line1.gsf 4294967297 1600100000.0 1.0 2.0 3.0 1.0 1.0 1.0\n"));
  const Result r = run_join({"--input=" + project, "--import-tie-list=" + list});
  ASSERT_EQ(r.status, 0) << r.err;
  // The lines are dropped at reading, before an import is tried, and the run itself still
  // succeeds.
  EXPECT_EQ(r.err.find("Attempting to import"), std::string::npos) << r.err;
}

// Every file under `dir` with its bytes, but the project's log and the copy
// of the home file made when it is opened.
std::map<std::string, std::vector<unsigned char>> snapshot(const std::string &dir) {
  // Keyed by path with the contents as value, so two snapshots can show files that were added,
  // changed or removed.
  std::map<std::string, std::vector<unsigned char>> files;
  for (const auto &e : std::filesystem::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.path().filename() != "log.txt" && e.path().extension() != ".save")
      files[e.path().string()] = qz::test::read_file(e.path().string());
  return files;
}

// Tie lists separate their fields by blanks: a name with a blank cannot be
// read back whole, and taking part of it could tie another file. Such a list
// is refused before anything is written, and an old list or project stays.
TEST(CrossfixJoinTieLists, NamesWithBlanksAreRefusedAndNothingChanges) {
  struct Case {
    const char *name;
    const char *file1;  // file 1's name in the project, when not the usual
    std::string list;   // the list imported; empty: the project is exported
    const char *message;
  };
  const Case cases[] = {
      {"tie naming a file with a blank", nullptr,
       "TIE /x/line 2.gsf /y/line1.gsf 2 1600203600.0 1600100000.0 1.0 -2.0 0.5\n"
       "COV 3.0 1.0 0.0 0.0 4.0 0.0 1.0 0.0 0.5 0.0 0.0 1.0\n",
       "line 1: a file name with blanks cannot be read from a tie list:\n\tTIE /x/line 2.gsf"},
      {"global tie naming a file with a blank", nullptr,
       "TIE line0.gsf line3.gsf 1 1600000000.0 1600300000.0 1.0 1.0 1.0\n"
       "COV 3.0 1.0 0.0 0.0 4.0 0.0 1.0 0.0 0.5 0.0 0.0 1.0\n"
       "GLOBALTIE /x/my line1.gsf 1 1600100000.0 1.0 2.0 3.0 1.0 1.0 1.0\n",
       "line 3: a file name with blanks cannot be read from a tie list"},
      {"export of a project file with a blank", "/data/dir1/line 1.gsf", "",
       "not written: the name of file 1 has blanks, which a tie list cannot hold:\n\t/data/dir1/line 1.gsf\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    const std::string project = dir.path("ties"), list = dir.path("list.txt");
    make_project(project, c.file1);
    // For the export case an old list is already in place, so overwriting or emptying it would be
    // noticed.
    ASSERT_TRUE(qz::test::write_file(list, c.list.empty() ? std::string("old list\n") : c.list));
    // Taken after the project and the list are written, so any difference later comes from the
    // tool.
    const auto before = snapshot(dir.path());
    const Result r =
        run_join({"--input=" + project, (c.list.empty() ? "--export-tie-list=" : "--import-tie-list=") + list});
    EXPECT_NE(r.status, 0) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("Output project written"), std::string::npos) << r.err;
    const auto after = snapshot(dir.path());
    // This loop finds files that are new or changed. One that was deleted is missing from the
    // second snapshot, which only the size check after it can notice.
    for (const auto &[name, bytes] : after) {
      const auto was = before.find(name);
      EXPECT_TRUE(was != before.end() && was->second == bytes) << name << " made or changed";
    }
    EXPECT_EQ(after.size(), before.size());
  }
}

// A list that cannot be opened is not a usage error: the options were fine, so the status is 2 and
// not 9.
TEST(CrossfixJoinTieLists, UnreadableListStopsWithStatusTwo) {
  qz::test::TempDir dir;
  make_project(dir.path("ties"));
  const Result r = run_join({"--input=" + dir.path("ties"), "--import-tie-list=" + dir.path("none.txt")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Unable to open tie list file " + dir.path("none.txt") + " for reading\n"), std::string::npos);
}

}  // namespace

}  // namespace test_crossfixjoin
