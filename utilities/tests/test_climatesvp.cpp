// climatesvp on a small synthetic climatology: a sparse file of the full
// size in which only the cells under test hold chosen values.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "qzu_run.hpp"
#include "sonarcore/qz_binary.h"
#include "sonarcore/qz_seawater.h"

namespace test_climatesvp {

namespace {

using qzu::test::RunResult;

// One record covers one longitude cell: 33 depth levels of 180 latitude cells with 4-byte floats,
// so 33 * 180 * 4 = 23760 bytes.
constexpr long kRecordBytes = 23760;
// Byte offset at which salinity starts. The 360 temperature records come first, and the salinity
// records repeat their layout.
constexpr long kSalinityBlock = 360 * kRecordBytes;
// Written as salinity to mark a level without data. Zero cannot serve, because untouched cells
// read as zero and count as fresh water.
constexpr float kNoData = -1000000000.0f;

// Writes a climatology file and keeps it open, so that a test can fill single cells at any time
// before it runs the program.
class Climatology {
 public:
  explicit Climatology(const std::string &path, long size = 2 * kSalinityBlock) {
    { std::ofstream create(path, std::ios::binary); }
    // The scope above has closed the new, empty file by now. It must exist before the next open,
    // since in|out does not create a file.
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(size));  // zeros: fresh water at 0 C
    file_.open(path, std::ios::binary | std::ios::in | std::ios::out);
  }
  // Levels below `levels` hold temperature t0 - k/2 and salinity s; deeper
  // levels have no data.
  void cell(int lon_cell, int lat_cell, int levels, float t0, float s) {
    // Callers keep lon_cell in 0..359 and lat_cell in 0..179, as nothing here checks them and a
    // larger index would land in another cell or block. With levels 0 the whole column has no
    // data, which makes the cell land.
    for (int k = 0; k < 33; ++k) {
      // For cell 237/126 at level 1 this is 237 * 23760 + 720 + 126 * 4 = 5632344; the matching
      // salinity lies kSalinityBlock further on.
      const long at = lon_cell * kRecordBytes + k * 720 + lat_cell * 4;
      put(at, k < levels ? t0 - 0.5f * static_cast<float>(k) : 0.0f);
      put(kSalinityBlock + at, k < levels ? s : kNoData);
    }
    // The program under test reads the file while this stream is still open, so the values must
    // leave the buffer here.
    file_.flush();
  }

 private:
  void put(long offset, float value) {
    char bytes[4];
    // The file holds big-endian floats whatever the byte order of the host.
    qz_put_binary_float(QZ_BIG_ENDIAN, value, bytes);
    file_.seekp(offset);
    file_.write(bytes, 4);
  }
  std::fstream file_;
};

// Returns the lines that do not start with '#', in order. A final newline adds no empty entry, and
// a last line without a newline is still kept.
std::vector<std::string> data_lines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    // When no newline is left, end is npos and the huge length is cut by substr to the rest of the
    // text.
    const std::string line = text.substr(start, end - start);
    if (!line.starts_with("#")) lines.push_back(line);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

class Climatesvp : public testing::Test {
 protected:
  Climatesvp() : levitus_(dir_.path("levitus.dat")) {
    // Longitude -122.5 + 360 = 237.5 gives cell 237, and latitude 36.2 + 90 = 126.2 gives cell
    // 126. Level 29, the last of the 30, is 4000 m.
    levitus_.cell(237, 126, 30, 20.0f, 35.0f);  // -122.5/36.2: data down to 4000 m
    levitus_.cell(10, 100, 0, 0.0f, 0.0f);      // land
  }
  RunResult climatesvp(const std::vector<std::string> &args, const std::string &file = "") {
    qzu::test::RunOptions options;
    // Relative output names, and the default name "velocity", end up in the temporary directory.
    options.cwd = dir_.path();
    // An empty file argument selects the fixture's own climatology.
    options.env = {{"QZ_LEVITUS_FILE", file.empty() ? dir_.path("levitus.dat") : file}};
    return qzu::test::run("climatesvp", args, options);
  }
  // Declared before levitus_ because members are built in this order and the climatology needs the
  // directory's path.
  qzu::test::TempDir dir_;
  Climatology levitus_;
};

TEST_F(Climatesvp, ProfileOfAnOceanCell) {
  const RunResult r = climatesvp({"-R-122.5/36.2", "-Oprofile.svp"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "\nLocation for mean annual water velocity profile:\n"
            "  Requested:  -122.5000 longitude   36.2000 latitude\n"
            "  Used:       237.5000 longitude   36.5000 latitude\n"
            "Values defined directly by Levitus database:      30\n"
            "Values assuming deepest salinity and temperature: 16\n"
            "Velocity points written:                          46\n"
            "Output file: profile.svp\n");

  const std::string file = qzu::test::read_file(dir_.path("profile.svp"));
  // The comparison stops before the user name, which depends on who runs the test.
  EXPECT_TRUE(
      file.starts_with("# Water velocity profile created by program CLIMATESVP\n"
                       "# QZ-suite Version 1.0.0beta01\n# Run by user <"));
  EXPECT_NE(file.find("# at 237.5000 longitude and 36.5000 latitude.\n"), std::string::npos);
  EXPECT_NE(file.find("# The first 30 velocity values are defined using the\n"), std::string::npos);
  EXPECT_NE(file.find("# Levitus database; the remaining 16 velocity values are\n"), std::string::npos);
  const auto lines = data_lines(file);
  // Has to be an ASSERT, since the indexing below would run past the end of a shorter list.
  ASSERT_EQ(lines.size(), 46u);
  // Index 29 is the last level taken from the database, and 45 is the last of the 16 points added
  // below it.
  EXPECT_TRUE(lines[29].starts_with("4000.000000 "));
  EXPECT_TRUE(lines[45].starts_with("12000.000000 "));
  // The surface value against an independent sound-speed equation.
  double reference = 0.0;
  int error = 0;
  qz_seabird_soundspeed(0, 3, 35.0, 20.0, 0.0, &reference, &error);
  EXPECT_NEAR(std::stod(lines[0].substr(lines[0].find(' '))), reference, 0.1);
  // Deeper points keep the deepest temperature and salinity, so speed grows with pressure alone.
  EXPECT_LT(std::stod(lines[30].substr(lines[30].find(' '))), std::stod(lines[45].substr(lines[45].find(' '))));

  const RunResult table = climatesvp({"-V", "-R-122.5/36.2", "-Oprofile.svp"});
  EXPECT_NE(table.out.find("     Depth Temperature Salinity   Velocity\n    0.0000   20.0000   35.0000   "),
            std::string::npos);
  // 4500 m is the first level without data: the table prints zeros there, although the velocity is
  // computed from the deepest values.
  EXPECT_NE(table.out.find("\n 4500.0000    0.0000    0.0000   "), std::string::npos);
}

TEST_F(Climatesvp, CellOfALocation) {
  struct Case {
    std::vector<std::string> args;
    std::string used;
  };
  // The expected text is the centre of the chosen cell. For 10:30:00W, -10.5 + 360 = 349.5 lies in
  // cell 349, whose centre is 349.5; latitude -0.5 lies between -1 and 0, so its centre is -0.5.
  const Case kCases[] = {
      {{"-R", "10:30:00W/0"}, "349.5000 longitude   0.5000 latitude"},
      // A blank after the letter once lost it: 10 east.
      {{"-R", "10:30:00W /0.5S "}, "349.5000 longitude   -0.5000 latitude"},
      {{"-R360/0"}, "0.5000 longitude   0.5000 latitude"},
      {{"-R-360/-0.5"}, "0.5000 longitude   -0.5000 latitude"},
      {{"-R0/90"}, "0.5000 longitude   89.5000 latitude"},  // the northern edge stays in the last cell
      {{"-R0/-90"}, "0.5000 longitude   -89.5000 latitude"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args.back());
    const RunResult r = climatesvp(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  Used:       " + c.used + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(qzu::test::file_exists(dir_.path("velocity")));
  }
}

TEST_F(Climatesvp, Failures) {
  struct Case {
    std::vector<std::string> args;
    std::string file;
    int status;
    std::string err;
  };
  // This file is never created, so opening it must fail.
  const std::string missing = dir_.path("none.dat");
  // An empty file field means the fixture's climatology. The first place, 10.5/10.5, falls in the
  // land cell 10/100, as 10.5 + 90 = 100.5.
  const Case kCases[] = {
      {{"-R10.5/10.5"},
       "",
       12,
       "\nNo water velocity profile available for specified location.\nThis place is probably subaerial!\n"
       "No output file created.\n\nProgram <CLIMATESVP> Terminated\n"},
      {{"-R400/0"},
       "",
       12,
       "\nInvalid location specified:  longitude: 400.000000  latitude: 0.000000\n\nProgram <CLIMATESVP> Terminated\n"},
      {{"-R0/91"},
       "",
       12,
       "\nInvalid location specified:  longitude: 0.000000  latitude: 91.000000\n\nProgram <CLIMATESVP> Terminated\n"},
      {{"-R400/0"},
       "",
       12,
       "\nInvalid location specified:  longitude: 400.000000  latitude: 0.000000\n\nProgram <CLIMATESVP> Terminated\n"},
      // A place that is not two numbers is a usage error.
      {{"-Rnan/0"}, "", 9, "usage: climatesvp [-Rlon/lat -Ooutfile -V -H]\n"},
      {{"-R45"}, "", 9, "usage: climatesvp [-Rlon/lat -Ooutfile -V -H]\n"},
      {{},
       missing,
       2,
       "\nUnable to Open Levitus database file <" + missing + "> for reading\n\nProgram <CLIMATESVP> Terminated\n"},
      {{"-O", dir_.path("no/such/dir")},
       "",
       2,
       "\nUnable to Open output file <" + dir_.path("no/such/dir") +
           "> for writing\n\nProgram <CLIMATESVP> Terminated\n"},
      {{"-X"}, "", 9, "usage: climatesvp [-Rlon/lat -Ooutfile -V -H]\n"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    const RunResult r = climatesvp(c.args, c.file);
    EXPECT_EQ(r.status, c.status);
    // Only the end is compared, so a case may print other text before its message.
    EXPECT_TRUE(r.err.ends_with(c.err)) << r.err;
    // All cases share one directory, so a default output file left by one of them would also show
    // up in the later ones.
    EXPECT_FALSE(qzu::test::file_exists(dir_.path("velocity")));
  }
}

TEST_F(Climatesvp, ShortFileReportsTheReadAndUsesWhatItHas) {
  // The salinity record of the cell ends after its first level.
  const std::string path = dir_.path("short.dat");
  // The cut falls 1000 bytes into the cell's salinity record. Level 0 sits at bytes 504 to 507 and
  // survives; level 1 would start at 720 + 504 = 1224.
  Climatology shortened(path, kSalinityBlock + 237 * kRecordBytes + 1000);
  shortened.cell(237, 126, 30, 20.0f, 35.0f);
  // Writing the deeper levels in cell() has made the file grow again, so it is cut back to the
  // same size.
  std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kSalinityBlock + 237 * kRecordBytes + 1000));
  const RunResult r = climatesvp({"-R-122.5/36.2"}, path);
  EXPECT_EQ(r.status, 4);
  EXPECT_EQ(r.err, "ERROR: EOF reading salinity\n");
  EXPECT_NE(r.out.find("Values defined directly by Levitus database:       1\n"), std::string::npos);
  // The read error does not stop the output: one level comes from the database and the other 45
  // points are filled in.
  EXPECT_EQ(data_lines(qzu::test::read_file(dir_.path("velocity"))).size(), 46u);
}

TEST_F(Climatesvp, FindsTheClimatologyUnderItsInstallationRoot) {
  // <root>/bin/climatesvp reads <root>/share/qzsuite/LevitusAnnual82.dat.
  const std::filesystem::path root = dir_.path("root");
  std::filesystem::create_directories(root / "bin");
  std::filesystem::create_directories(root / "share" / "qzsuite");
  std::filesystem::copy_file(qzu::test::program_path("climatesvp"), root / "bin" / "climatesvp");
  Climatology installed((root / "share" / "qzsuite" / "LevitusAnnual82.dat").string());
  // Two levels, unlike the 30 in the fixture's file, so the reported count shows which climatology
  // was read.
  installed.cell(237, 126, 2, 15.0f, 34.0f);

  // The fixture's helper is bypassed because it sets QZ_LEVITUS_FILE, which must be absent for the
  // installed file to be found.
  qzu::test::RunOptions options;
  options.cwd = dir_.path();
  options.unset = {"QZ_LEVITUS_FILE"};
  const RunResult r = qzu::test::run((root / "bin" / "climatesvp").string(), {"-R-122.5/36.2"}, options);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Values defined directly by Levitus database:       2\n"), std::string::npos);
}

}  // namespace

}  // namespace test_climatesvp
