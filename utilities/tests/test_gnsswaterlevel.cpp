// gnsswaterlevel run as a user runs it: tide files from the heights of real
// samples and of a GSF file written here, with stand-ins for the geoid
// programs on PATH.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/tests/support/qz_line_ends.hpp"
#include "name_traps.hpp"
#include "qzu_run.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"
#include "sonarcore/qzsys_gsf.h"
#include "stub_programs.hpp"

namespace test_gnsswaterlevel {

namespace {

namespace fs = std::filesystem;

// EXPECT, not ASSERT, because gtest's fatal checks work only in functions that return void. A
// missing sample is reported here with its path, and the test goes on to fail where it uses the
// file.
std::string sample(const std::string &relative) {
  const std::string path = std::string(QZ_TESTDATA_DIR) + "/" + relative;
  EXPECT_TRUE(fs::exists(path)) << path;
  return path;
}

// The four height datagrams of the Belgica sample: 12:36:56.642 and one a
// second after, 4714, 4733, 4741 and 4731 cm.
double belgica_time(int k) {
  const int t[7] = {2022, 11, 9, 12, 36, 56 + k, 642000};
  double time_d = 0.0;
  qz_get_time(0, t, &time_d);
  return time_d;
}

// Lines of a tide file that are not header lines.
std::vector<std::string> tide_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.starts_with("#") && line != "--------") lines.push_back(line);
  return lines;
}

class GnssWaterLevel : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(bin); }
  // HOME and the working folder are both the test's folder, so a relative name such as
  // -Ibelgica.all is found there and the default output lands beside it. PATH is passed only when
  // a test gives one; an empty string means no override, not an empty PATH.
  qzu::test::RunResult run(const std::vector<std::string> &args, const std::string &path = {}) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    if (!path.empty()) options.env.emplace_back("PATH", path);
    options.cwd = dir.path();
    return qzu::test::run("gnsswaterlevel", args, options);
  }
  // Works on a copy because the program writes .gps.tde and .par files next to its input, which
  // must not happen in the shared sample folder. Returns the full path of the copy.
  std::string copy_of(const std::string &relative, const std::string &name) {
    qzu::test::write_file(dir.path(name), qzu::test::read_file(sample(relative)));
    return dir.path(name);
  }
  // Must stay declared before bin: members are initialised in order of declaration, and bin is
  // built from dir.
  qzu::test::TempDir dir;
  std::string bin = dir.path("bin");
};

// With -D0 each height gives its own line, centimetres turned to metres: 4714 becomes 47.1400. The
// default interval puts all four in one bin, whose value is their mean: (47.14 + 47.33 + 47.41 +
// 47.31) / 4 = 47.2975. An offset is added afterwards, so -R1.5 gives 48.7975. With -D2 the middle
// line is the mean of 47.33 and 47.41, 47.37.
TEST_F(GnssWaterLevel, TideLinesFromKongsbergHeights) {
  copy_of("all/em2040_0077_belgica.all", "belgica.all");
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> lines;
    int records = 4;
  } cases[] = {
      {{"-D0"},
       {"2022 11 09 12 36 56   47.1400", "2022 11 09 12 36 57   47.3300", "2022 11 09 12 36 58   47.4100",
        "2022 11 09 12 36 59   47.3100"}},
      {{}, {"2022 11 09 12 35 00   47.2975"}},
      {{"-R1.5"}, {"2022 11 09 12 35 00   48.7975"}},
      {{"--offset=1.5", "--interval=0", "--tideformat=5"},
       {"1667997416.642   48.6400", "1667997417.642   48.8300", "1667997418.642   48.9100",
        "1667997419.642   48.8100"}},
      {{"-A5", "-D0"},
       {"2022/11/09 12:36:56.642  47.140000", "2022/11/09 12:36:57.642  47.330000",
        "2022/11/09 12:36:58.642  47.410000", "2022/11/09 12:36:59.642  47.310000"}},
      // A 2 s interval: bins centred on even seconds end 1 s later.
      {{"-D2"}, {"2022 11 09 12 36 56   47.1400", "2022 11 09 12 36 58   47.3700", "2022 11 09 12 37 00   47.3100"}},
      {{"-U1"}, {}, 0},  // Kongsberg heights are source 0 only
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    // Has to come before the trace below: one case has no arguments of its own, and front() on an
    // empty vector is undefined. That case is traced as -F58.
    args.insert(args.end(), {"-F58", "-Ibelgica.all"});
    SCOPED_TRACE(args.front());
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    // All cases write this same default name, so the file read here is the one the latest run
    // replaced.
    const std::string tide = qzu::test::read_file(dir.path("belgica.all.gps.tde"));
    EXPECT_EQ(tide_lines(tide), c.lines) << tide;
    EXPECT_NE(r.err.find("Processing tides for belgica.all\n"), std::string::npos);
    EXPECT_NE(r.err.find(std::to_string(c.records) + " records read from belgica.all\n"), std::string::npos) << r.err;
  }
  ASSERT_GT(belgica_time(0), 0.0);
}

// Memory run out while the pings are read is a failure: the close clears
// the read's error, and the run ended with success and a tide file of none
// of the heights.
TEST_F(GnssWaterLevel, MemoryRunOutWhileReadingFailsTheRun) {
  copy_of("all/em2040_0077_belgica.all", "belgica.all");
  // The store a read fills is the one large block made after the open.
  const auto r = qzu::test::run("gnsswaterlevel", {"-F58", "-Ibelgica.all"},
                                qzu::test::failing_disk(dir.path(), {{"FAILING_DISK_ALLOC_AFTER", "belgica.all"},
                                                                     {"FAILING_DISK_ALLOC_LIMIT", "524288"}}));
  // The exit status is the library's own error code, not a general failure number, so a caller can
  // tell what went wrong.
  EXPECT_EQ(r.status, QZ_ERROR_NO_MEMORY) << r.err;
  EXPECT_NE(r.err.find("\nSONARCORE Error reading <belgica.all>:\nUnable to allocate memory"), std::string::npos)
      << r.err;
  EXPECT_FALSE(qzu::test::file_exists(dir.path("belgica.all.gps.tde")));
}

// The sample is used in place, without a copy, because -O- sends the tide to standard output and
// no file is made beside the input.
TEST_F(GnssWaterLevel, HeadersOfTheTideFile) {
  const std::string swath = sample("all/em710_g.all");
  auto r = run({"-F58", "-I" + swath, "-O-"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << r.out;  // no height datagram: the header only
  EXPECT_EQ(lines[0], "# Tide model generated by program gnsswaterlevel");
  EXPECT_EQ(lines[1], "# QZ-Suite Version: 1.0.0beta01");
  // The command line is echoed with a space after each argument, the last one included, hence the
  // space before the closing quote.
  EXPECT_EQ(lines[2], "#    " + qzu::test::program_path("gnsswaterlevel") + " -F58 -I" + swath + " -O- ");
  EXPECT_TRUE(lines[3].starts_with("# Run by user <")) << lines[3];
  EXPECT_NE(r.err.find("0 records read from"), std::string::npos);

  // The -A5 format has one separator line in place of the "#" header, and it too is written when
  // there are no heights.
  r = run({"-F58", "-I" + swath, "-O-", "-A5"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "--------\n");
}

TEST_F(GnssWaterLevel, SkipsUpToDateTideFilesAndSetsParameters) {
  const std::string swath = copy_of("all/em2045_a_y.all", "line.all");
  const std::string tide = swath + ".gps.tde";
  qzu::test::write_file(tide, "kept\n");
  // The time is set by hand, 10 s past the swath file's, because two files written moments apart
  // may carry the same time and leave the comparison to chance.
  fs::last_write_time(tide, fs::last_write_time(swath) + std::chrono::seconds(10));
  auto r = run({"-S", "-M", "-F58", "-Iline.all"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(qzu::test::read_file(tide), "kept\n");
  // The file is announced even when it is skipped, so this message does not show that a tide was
  // made. The missing .par file shows that a skip also passes over the -M step.
  EXPECT_NE(r.err.find("Processing tides for line.all\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(swath + ".par"));

  // An empty tide file is made again, however new.
  qzu::test::write_file(tide, "");
  // Writing the file again gave it a new time, so it is set once more. The tide file is then newer
  // than its swath file, and being empty is the only reason left to remake it.
  fs::last_write_time(tide, fs::last_write_time(swath) + std::chrono::seconds(10));
  r = run({"-S", "-M", "-F58", "-Iline.all"});
  ASSERT_EQ(r.status, 0) << r.err;
  // One line, since the default interval gathers this file's heights into a single bin.
  EXPECT_EQ(tide_lines(qzu::test::read_file(tide)).size(), 1u);
  EXPECT_NE(r.err.find("Swathapply set to apply tide correction to line.all\n"), std::string::npos) << r.err;
  const std::string par = qzu::test::read_file(swath + ".par");
  EXPECT_NE(par.find("TIDEMODE 1\n"), std::string::npos) << par;
  EXPECT_NE(par.find("TIDEFILE line.all.gps.tde\n"), std::string::npos) << par;
  EXPECT_NE(par.find("TIDEFORMAT 2\n"), std::string::npos) << par;
}

// A parameter file that cannot be written (a folder holds its name) is a
// failed run, not a tide correction said to be set.
TEST_F(GnssWaterLevel, AParameterFileNotWrittenFailsTheRun) {
  const std::string swath = copy_of("all/em2045_a_y.all", "line.all");
  // A folder in the way blocks the write whatever rights the user has, which file permissions
  // would not do for root.
  fs::create_directory(swath + ".par");
  const auto r = run({"-M", "-F58", "-Iline.all"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find("Unable to write the parameter file of <line.all>"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Swathapply set to apply"), std::string::npos) << r.err;
  // The failed run must leave what it found under that name as it was.
  EXPECT_TRUE(fs::is_directory(swath + ".par"));
}

// A GSF copy of a real sample whose pings carry the heights 10, 11, 12 and
// 13 m and a separation of 0.25 m.
TEST_F(GnssWaterLevel, HeightsOfGsfPings) {
  const std::string in_path = sample("gsf/gsf3_06_4pings.gsf");
  const std::string out_path = dir.path("heights.gsf");
  {
    void *in = nullptr, *out = nullptr;
    int error = 0, nb = 0, na = 0, ns = 0;
    double bounds[4] = {-360, 360, -90, 90}, btime_d = 0, etime_d = 0;
    int btime_i[7] = {1962, 2, 21, 10, 30, 0, 0}, etime_i[7] = {2062, 2, 21, 10, 30, 0, 0};
    // The limits take in the whole globe, a hundred years and any likely speed or time gap, so
    // that none of the four pings is held back by them.
    ASSERT_EQ(qz_read_init(0, in_path.c_str(), QZF_GSFGENMB, 1, 0, bounds, btime_i, etime_i, 0.0, 1e9, &in, &btime_d,
                           &etime_d, &nb, &na, &ns, &error),
              QZ_SUCCESS);
    ASSERT_EQ(qz_write_init(0, out_path.c_str(), QZF_GSFGENMB, &out, &nb, &na, &ns, &error), QZ_SUCCESS);
    void *store = nullptr;
    qz_get_store(0, in, &store, &error);
    int kind = 0, pings = 0;
    // A read that fails with an error of zero or less does not end the loop; only an error above
    // zero does, as at the end of the file.
    while (qz_read_ping(0, in, store, &kind, &error) == QZ_SUCCESS || error <= 0) {
      if (kind == QZ_DATA_DATA) {
        // The cast holds because the store came from a handle opened with the GSF format. Records
        // of other kinds are written on without change.
        auto &ping = static_cast<qzsys_gsf *>(store)->records.mb_ping;
        // The count goes up after its use, so the first ping gets 10.0 and the fourth 13.0.
        ping.height = 10.0 + pings++;
        ping.sep = 0.25;
      }
      ASSERT_EQ(qz_write_ping(0, out, store, &error), QZ_SUCCESS);
    }
    qz_close(0, &in, &error);
    // The output has to be closed before gnsswaterlevel runs, or the end of the file might not yet
    // be on disk.
    qz_close(0, &out, &error);
    ASSERT_EQ(pings, 4);
  }
  const struct {
    const char *use;
    std::vector<std::string> tides;
  } cases[] = {{"-U0", {"10.0000", "11.0000", "12.0000", "13.0000"}},
               {"-U1", {"10.2500", "11.2500", "12.2500", "13.2500"}}};
  // -U0 gives the height alone and -U1 adds the separation: 10 + 0.25 = 10.25.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.use);
    const auto r = run({c.use, "-D0", "-A1", "-Iheights.gsf", "-F121", "-Otide.txt"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = tide_lines(qzu::test::read_file(dir.path("tide.txt")));
    // Fatal, because the loop below uses the line number as an index into the expected list.
    ASSERT_EQ(lines.size(), c.tides.size());
    // Only the end of the line is compared, so the time format does not matter. The space in front
    // stops 110.0000 from passing for 10.0000.
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_TRUE(lines[i].ends_with(" " + c.tides[i])) << lines[i];
    EXPECT_NE(r.err.find("4 records read from heights.gsf\n"), std::string::npos) << r.err;
  }
}

// grdtrack echoes each "lon lat time" line it gets and adds the geoid; the
// stand-in takes the longitude as the geoid, and swathtable lists a track
// whose longitudes step the geoid from 1 to 3.
TEST_F(GnssWaterLevel, GeoidFromGrdtrackAlongTheTrack) {
  // The name holds a semicolon, an expansion and quotes, all of which a shell would act on. If it
  // reached a shell unquoted, the touch would leave a PWNED file, which the last check looks for.
  const std::string swath = copy_of("all/em2040_0077_belgica.all", "x;touch${IFS}PWNED;y'z'.all");
  char track[256];
  // The times are filled in here, and the doubled backslashes leave \n for the shell's own printf.
  // The track has geoid 1 at 0.5 s before the first height, 2 at 0.5 s after it and 3 at 2.5 s
  // after it.
  std::snprintf(track, sizeof track, "printf '1.0 51.0 %.3f\\n2.0 51.0 %.3f\\n3.0 51.0 %.3f\\n'\n",
                belgica_time(0) - 0.5, belgica_time(0) + 0.5, belgica_time(2) + 0.5);
  ASSERT_TRUE(stubs::write(bin, "swathtable", stubs::logging_args(dir.path("swathtable.args"), track)));
  ASSERT_TRUE(stubs::write(
      bin, "grdtrack",
      stubs::logging_args(dir.path("grdtrack.args"), "while read x y t; do echo \"$x $y $t $x\"; done\n")));
  const auto r = run({"-D0", "-F58", "-I" + swath, "-Tgeoid grid.grd", "-Otide.txt"}, stubs::path_with(bin));
  ASSERT_EQ(r.status, 0) << r.err;
  // A height takes the geoid of the first track line at or after its time, with no interpolation,
  // and subtracts it: 47.14 - 2 = 45.14, then 47.33 - 3 = 44.33. The last height lies past the end
  // of the track and keeps the 3.
  EXPECT_EQ(tide_lines(qzu::test::read_file(dir.path("tide.txt"))),
            (std::vector<std::string>{"2022 11 09 12 36 56   45.1400", "2022 11 09 12 36 57   44.3300",
                                      "2022 11 09 12 36 58   44.4100", "2022 11 09 12 36 59   44.3100"}));
  EXPECT_EQ(qzu::test::read_file(dir.path("swathtable.args")), "-F58\n-I" + swath + "\n-OXYU\n");
  EXPECT_EQ(qzu::test::read_file(dir.path("grdtrack.args")), "-Ggeoid grid.grd\n");  // names are taken whole
  EXPECT_FALSE(nametraps::any_named(dir.path(), "PWNED"));
}

// With a navigation companion, its columns 8, 9 and 7 go to grdtrack and
// swathtable is not started.
TEST_F(GnssWaterLevel, GeoidFromTheNavigationCompanion) {
  copy_of("all/em2040_0077_belgica.all", "belgica.all");
  char fnv[512];
  // Column 7 is the time, 8 the longitude and 9 the latitude. The lines stand 1 s before the first
  // height and exactly at the last, so all four heights take the second line's geoid: 47.14 - 6.5
  // = 40.64.
  std::snprintf(fnv, sizeof fnv, "2022 11 09 12 36 55 %.3f 5.5 51.0 x\n2022 11 09 12 36 59 %.3f 6.5 51.0 x\n",
                belgica_time(0) - 1.0, belgica_time(3));
  qzu::test::write_file(dir.path("belgica.all.fnv"), fnv);
  ASSERT_TRUE(stubs::write(bin, "swathtable", stubs::logging_args(dir.path("swathtable.args"), "")));
  ASSERT_TRUE(stubs::write(bin, "grdtrack", "while read x y t; do echo \"$x $y $t $x\"; done\n"));
  const auto r = run({"-F58", "-Ibelgica.all", "-T", "g.grd", "-D0", "-O-"}, stubs::path_with(bin));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(tide_lines(r.out),
            (std::vector<std::string>{"2022 11 09 12 36 56   40.6400", "2022 11 09 12 36 57   40.8300",
                                      "2022 11 09 12 36 58   40.9100", "2022 11 09 12 36 59   40.8100"}));
  EXPECT_FALSE(fs::exists(dir.path("swathtable.args")));
}

// A long companion goes to grdtrack a piece at a time: the program's size
// does not grow with it. Held whole, 400,000 lines took some 10 MB.
TEST_F(GnssWaterLevel, LongCompanionIsNotHeldWhole) {
  copy_of("all/em2040_0077_belgica.all", "belgica.all");
  // One awk process handles all the lines, where a shell loop would be slow over 400,000 of them.
  ASSERT_TRUE(stubs::write(bin, "grdtrack", "exec awk '{ print $1, $2, $3, $1 }'\n"));
  long peak[2] = {};
  const int lines[2] = {2, 400000};
  for (int n = 0; n < 2; ++n) {
    std::string fnv;
    for (int k = 0; k < lines[n]; ++k) {
      char line[160];
      // 5.0 * k comes first, which keeps the division in floating point. Both files start 1 s
      // before the first height; the long one steps by 12.5 microseconds, so some 80 lines in a
      // row print the same millisecond.
      std::snprintf(line, sizeof line, "2022 11 09 12 36 55 %.3f 5.5 51.0 x\n",
                    belgica_time(0) - 1.0 + 5.0 * k / lines[n]);
      fnv += line;
    }
    qzu::test::write_file(dir.path("belgica.all.fnv"), fnv);
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}, {"PATH", stubs::path_with(bin)}};
    options.cwd = dir.path();
    const auto m =
        qzu::test::run_measured("gnsswaterlevel", {"-F58", "-Ibelgica.all", "-Tg.grd", "-D0", "-O-"}, options);
    ASSERT_EQ(m.result.status, 0) << m.result.err;
    // The longitude is 5.5 on all lines, so both sizes must give the same tides: 47.14 - 5.5 =
    // 41.64.
    EXPECT_EQ(tide_lines(m.result.out),
              (std::vector<std::string>{"2022 11 09 12 36 56   41.6400", "2022 11 09 12 36 57   41.8300",
                                        "2022 11 09 12 36 58   41.9100", "2022 11 09 12 36 59   41.8100"}));
    peak[n] = m.peak_kb;
  }
  // Without this, a measurement that gave 0 for both runs would pass the comparison below.
  ASSERT_GT(peak[0], 0);
  // The long companion is about 18 MB of text, 46 bytes a line. A growth limit of 4 MB leaves room
  // for noise yet stays well below what holding the lines would take.
  EXPECT_LT(peak[1] - peak[0], 4 * 1024) << peak[0] << " kB, then " << peak[1] << " kB";
}

// A companion written on another system gives the geoid of its Unix twin.
TEST_F(GnssWaterLevel, CompanionsFromOtherSystemsReadAsTheirUnixTwins) {
  copy_of("all/em2040_0077_belgica.all", "belgica.all");
  char fnv[512];
  std::snprintf(fnv, sizeof fnv, "2022 11 09 12 36 55 %.3f 5.5 51.0 x\n2022 11 09 12 36 59 %.3f 6.5 51.0 x\n",
                belgica_time(0) - 1.0, belgica_time(3));
  ASSERT_TRUE(stubs::write(bin, "grdtrack", "while read x y t; do echo \"$x $y $t $x\"; done\n"));
  const std::vector<std::string> args = {"-F58", "-Ibelgica.all", "-T", "g.grd", "-D0", "-O-"};
  qzu::test::write_file(dir.path("belgica.all.fnv"), fnv);
  const auto want = run(args, stubs::path_with(bin));
  ASSERT_EQ(want.status, 0) << want.err;
  // Guards the comparisons below, which two empty results would also satisfy.
  ASSERT_EQ(tide_lines(want.out).size(), 4u);
  for (const auto &v : qz::test::text_variants()) {
    SCOPED_TRACE(v.name);
    qzu::test::write_file(dir.path("belgica.all.fnv"), v.make(fnv));
    const auto r = run(args, stubs::path_with(bin));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(tide_lines(r.out), tide_lines(want.out));
  }
}

// grdtrack gives NaN off the grid or next to a node without data: such a
// line is passed over for the next one with a geoid (the first height takes
// the third line's), and a model with none at all gives no data.
TEST_F(GnssWaterLevel, GeoidLinesWithoutAValueArePassedOver) {
  copy_of("all/em2040_0077_belgica.all", "belgica.all");
  char track[256];
  std::snprintf(track, sizeof track, "printf '1.0 51.0 %.3f\\n2.0 51.0 %.3f\\n3.0 51.0 %.3f\\n'\n",
                belgica_time(0) - 0.5, belgica_time(0) + 0.5, belgica_time(2) + 0.5);
  ASSERT_TRUE(stubs::write(bin, "swathtable", track));
  ASSERT_TRUE(
      stubs::write(bin, "grdtrack",
                   "while read x y t; do if [ $x = 2.0 ]; then g=NaN; else g=$x; fi; echo \"$x $y $t $g\"; done\n"));
  auto r = run({"-D0", "-F58", "-Ibelgica.all", "-Tg.grd", "-O-"}, stubs::path_with(bin));
  ASSERT_EQ(r.status, 0) << r.err;
  // Passing over the NaN at 0.5 s changes only the first height: 47.14 - 3 = 44.14, where a geoid
  // of 2 would have given 45.14.
  EXPECT_EQ(tide_lines(r.out),
            (std::vector<std::string>{"2022 11 09 12 36 56   44.1400", "2022 11 09 12 36 57   44.3300",
                                      "2022 11 09 12 36 58   44.4100", "2022 11 09 12 36 59   44.3100"}));

  // Only grdtrack is replaced; swathtable still lists the same three positions, so the failure
  // comes from the geoid values and not from an empty track.
  ASSERT_TRUE(stubs::write(bin, "grdtrack", "while read x y t; do echo \"$x $y $t NaN\"; done\n"));
  r = run({"-D0", "-F58", "-Ibelgica.all", "-Tg.grd", "-O-"}, stubs::path_with(bin));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("\nError - Geoid model returned no data\n"), std::string::npos) << r.err;
}

TEST_F(GnssWaterLevel, GeoidFailuresEndWithStatus2) {
  copy_of("all/em2040_0077_belgica.all", "belgica.all");
  fs::create_directory(dir.path("silent"));
  ASSERT_TRUE(stubs::write(dir.path("silent"), "swathtable", "exit 0\n"));
  // Reads its input to the end before leaving, so the program writing to it does not meet a closed
  // pipe, and prints nothing.
  ASSERT_TRUE(stubs::write(dir.path("silent"), "grdtrack", "cat > /dev/null\n"));
  const struct {
    std::string path;
    const char *message;
  } cases[] = {
      {dir.path("bin"), "\nUnable to read geoid model\n"},  // no programs there
      {stubs::path_with(dir.path("silent")), "\nError - Geoid model returned no data\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    const auto r = run({"-F58", "-Ibelgica.all", "-Tg.grd"}, c.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
}

TEST_F(GnssWaterLevel, UnopenableTideFileEndsWithStatus2) {
  copy_of("all/em2040_0077_belgica.all", "belgica.all");
  // A folder under the default output name makes the open fail, whatever rights the user has.
  fs::create_directory(dir.path("belgica.all.gps.tde"));
  const auto r = run({"-F58", "-Ibelgica.all"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Unable to open tide output file <belgica.all.gps.tde>"), std::string::npos) << r.err;
}

TEST_F(GnssWaterLevel, UnknownOptionGivesUsage) {
  // Short and long options are both tried, and both must end with the usage text and status 9.
  for (const char *bad : {"-Q", "--nosuch"}) {
    SCOPED_TRACE(bad);
    const auto r = run({bad});
    EXPECT_EQ(r.status, 9);
    EXPECT_NE(r.err.find("usage: gnsswaterlevel [-Atideformat"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Program <gnsswaterlevel> Terminated"), std::string::npos);
  }
}

}  // namespace

}  // namespace test_gnsswaterlevel
