// velprofdump run as a user runs it, on real samples and on copies of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "qzu_run.hpp"

namespace test_velprofdump {

namespace {

namespace fs = std::filesystem;

std::string sample(const std::string &relative) {
  const std::string path = std::string(QZ_TESTDATA_DIR) + "/" + relative;
  EXPECT_TRUE(fs::exists(path)) << path;
  return path;
}

std::uint32_t be32(const std::string &b, std::size_t at) {
  return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
         (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

// One GSF record as it lies in the file: where it starts, its whole length
// and its record type.
struct GsfRecord {
  std::size_t start, length;
  std::uint32_t type;
};

// Walks the GSF framing: a 4-byte big-endian data size, a 4-byte id whose
// bit 31 says a 4-byte checksum follows, then the data.
std::vector<GsfRecord> gsf_records(const std::string &b) {
  std::vector<GsfRecord> out;
  for (std::size_t at = 0; at + 8 <= b.size();) {
    const std::uint32_t size = be32(b, at);
    const std::uint32_t id = be32(b, at + 4);
    const std::size_t head = (id & 0x80000000u) ? 12 : 8;
    if (at + head + size > b.size()) break;
    out.push_back({at, head + size, id & 0x003FFFFFu});
    at += head + size;
  }
  return out;
}

constexpr std::uint32_t kGsfSvp = 3;

// The profile lines "%8.2f\t%7.2f" of the first sound-velocity record,
// decoded from its bytes: two 8-byte times, longitude, latitude, the point
// count, then depth and speed pairs in hundredths.
std::string first_profile_lines(const std::string &b, int *points) {
  for (const GsfRecord &r : gsf_records(b)) {
    if (r.type != kGsfSvp) continue;
    const std::size_t data = r.start + r.length - be32(b, r.start);
    const std::uint32_t n = be32(b, data + 24);
    *points = static_cast<int>(n);
    std::string lines;
    char line[64];
    for (std::uint32_t i = 0; i < n; ++i) {
      std::snprintf(line, sizeof line, "%8.2f\t%7.2f\n", be32(b, data + 28 + 8 * i) / 100.0,
                    be32(b, data + 32 + 8 * i) / 100.0);
      lines += line;
    }
    return lines;
  }
  return {};
}

int count_of(const std::string &text, const std::string &what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class VelProfDump : public ::testing::Test {
 protected:
  qzu::test::RunResult run(const std::vector<std::string> &args) {
    qzu::test::RunOptions options;
    options.env = {{"HOME", dir.path()}};
    options.cwd = dir.path();
    return qzu::test::run("velprofdump", args, options);
  }
  // A copy of a sample in the scratch folder, where files may be written beside it.
  std::string copy_of(const std::string &relative, const std::string &name) {
    qzu::test::write_file(dir.path(name), qzu::test::read_file(sample(relative)));
    return dir.path(name);
  }
  qzu::test::TempDir dir;
};

TEST_F(VelProfDump, CountModePrintsTheNumberOfProfiles) {
  const struct {
    std::vector<std::string> args;
    const char *out;
  } cases[] = {
      {{"-C", "-I" + sample("gsf/gsf2_09_132pings.gsf")}, "21\n"},
      {{"-C", "-F58", "-I" + sample("all/em710_g.all")}, "1\n"},
      {{"-C", "-F58", "-N42", "-I" + sample("all/em710_g.all")}, "0\n"},  // 41 points
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args.back());
    const auto r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

TEST_F(VelProfDump, DefaultListingIsTheProfileOfTheFile) {
  const std::string path = sample("gsf/gsf3_06_4pings.gsf");
  int points = 0;
  const std::string pairs = first_profile_lines(qzu::test::read_file(path), &points);
  ASSERT_EQ(points, 169);
  const auto r = run({"-I" + path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(count_of(r.out, "## QZ-SVP "), 1);
  EXPECT_EQ(r.out.rfind("## QZ-SVP ", 0), 0u);
  EXPECT_NE(r.out.find("## Swath File: " + path + "\n"), std::string::npos);
  EXPECT_NE(r.out.find("## SVP Count: 1\n## Number of SVP Points: 169\n" + pairs + "## \n## \n"), std::string::npos)
      << r.out;
}

TEST_F(VelProfDump, FileOutputAndProcessingParameters) {
  const std::string swath = copy_of("gsf/gsf3_06_4pings.gsf", "line1.gsf");
  auto r = run({"-O", "-Iline1.gsf"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string svp = qzu::test::read_file(swath + "_000.svp");
  EXPECT_EQ(svp.rfind("## QZ-SVP ", 0), 0u);
  EXPECT_NE(svp.find("## Number of SVP Points: 169\n"), std::string::npos);
  EXPECT_EQ(svp.find("## \n"), std::string::npos);  // separators only on standard output
  EXPECT_FALSE(fs::exists(swath + ".par"));

  r = run({"-P", "-Iline1.gsf"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string par = qzu::test::read_file(swath + ".par");
  EXPECT_NE(par.find("SVPMODE 1\n"), std::string::npos) << par;
  EXPECT_NE(par.find("SVPFILE line1.gsf_000.svp\n"), std::string::npos) << par;
}

// A parameter file that cannot be written (a folder holds its name) is a
// failed run, not a profile silently left out of the processing.
TEST_F(VelProfDump, AParameterFileNotWrittenFailsTheRun) {
  const std::string swath = copy_of("gsf/gsf3_06_4pings.gsf", "line1.gsf");
  fs::create_directory(swath + ".par");
  const auto r = run({"-P", "-Iline1.gsf"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.err.find("Unable to write the parameter file of <line1.gsf>"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_directory(swath + ".par"));
}

TEST_F(VelProfDump, TableHasItsHeaderAndOneRowPerProfile) {
  const auto r = run({"-T", "-I" + sample("gsf/gsf2_09_132pings.gsf")});
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream in(r.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 24u) << r.out;
  EXPECT_EQ(lines[0], "#velprofdump CSV table output");
  EXPECT_EQ(lines[1], "#navigation information is approximate");
  EXPECT_EQ(lines[2], "#SVP_cnt,date_time,longitude,latitude,num_data_points");
  EXPECT_EQ(lines[3].rfind("1,", 0), 0u);
  EXPECT_EQ(lines[23].rfind("21,", 0), 0u);
}

// A GSF file whose one profile record is repeated right after itself.
TEST_F(VelProfDump, RepeatedProfileListsOnceUnlessDuplicatesAsked) {
  const std::string bytes = qzu::test::read_file(sample("gsf/gsf3_06_4pings.gsf"));
  std::string twice;
  for (const GsfRecord &r : gsf_records(bytes)) {
    twice += bytes.substr(r.start, r.length);
    if (r.type == kGsfSvp) twice += bytes.substr(r.start, r.length);
  }
  qzu::test::write_file(dir.path("twice.gsf"), twice);

  const struct {
    std::vector<std::string> args;
    int blocks;
  } cases[] = {{{}, 1}, {{"-D"}, 2}, {{"-M1"}, 2}};
  for (const auto &c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("-V");
    args.push_back("-Itwice.gsf");
    SCOPED_TRACE(args.front());
    const auto r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(count_of(r.out, "## QZ-SVP "), c.blocks);
    EXPECT_EQ(count_of(r.out, "## SVP Count: 2\n"), c.blocks);
    EXPECT_NE(r.err.find("2 SVP records read\n2 SVP unique records read\n"), std::string::npos) << r.err;
  }
  // A mode that lists nothing is a mistake to report, not an empty answer.
  const auto r = run({"-M7", "-Itwice.gsf"});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("option -M"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(VelProfDump, ProfileFileThatCannotBeCreatedIsAnError) {
  copy_of("gsf/gsf3_06_4pings.gsf", "line1.gsf");
  // A folder where the profile file should go: no one, root included, can create it.
  fs::create_directory(dir.path("line1.gsf_000.svp"));
  const auto r = run({"-O", "-Iline1.gsf"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("Unable to open SVP output file <line1.gsf_000.svp>"), std::string::npos) << r.err;
}

TEST_F(VelProfDump, DepthResetToZero) {
  // The first profile of this file starts at 1.30 m.
  const auto r = run({"-Z", "-I" + sample("gsf/gsf2_09_132pings.gsf")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("## Initial depth reset from 1.300000 to 0.0 meters\n## Number of SVP Points: 22\n"
                       "    0.00\t1500.70\n"),
            std::string::npos)
      << r.out;
}

TEST_F(VelProfDump, UnknownOptionGivesUsage) {
  const auto r = run({"-Q"});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("unknown option -- Q"), std::string::npos);
  EXPECT_NE(r.err.find("usage: velprofdump [-Asource"), std::string::npos);
  EXPECT_NE(r.err.find("Program <velprofdump> Terminated"), std::string::npos);
}

}  // namespace

}  // namespace test_velprofdump
