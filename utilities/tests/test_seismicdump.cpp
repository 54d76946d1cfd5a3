// seismicdump run as a user runs it on the SEG-Y sample files, checked
// against python3-segyio's reading of the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "name_traps.hpp"
#include "qzu_run.hpp"
#include "segy_reference.hpp"
#include "sonarcore/qz_status.h"

namespace test_seismicdump {

namespace {

// Each argument is an element of its own, so a test can put blanks or semicolons in a file name
// without quoting. The folder matters only to tests that look for files left in it.
qzu::test::RunResult dump(const std::vector<std::string> &args, const std::string &cwd = {}) {
  qzu::test::RunOptions options;
  options.cwd = cwd;
  return qzu::test::run("seismicdump", args, options);
}

// The newline that ends the last line adds no empty entry, so the number of entries is the number
// of lines printed. Empty output gives an empty list, which the check for files without a readable
// trace relies on.
std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Builds expected text with the same kind of printf format as the listing, so widths and rounding
// are compared too. Text over 255 characters is cut, and the arguments must match the format, as
// nothing here checks them.
template <typename... Args>
std::string format(const char *fmt, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

const std::string kF3 = std::string(QZ_TESTDATA_DIR) + "/segy/f3.sgy";

TEST(SeismicDump, TraceHeadersAgreeWithSegyio) {
  const auto files = segyref::sample_files();
  ASSERT_FALSE(files.empty());
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    const auto ref = segyref::read(file);
    // No reference means there is nothing to compare with, and the skip leaves the whole test, not
    // just this file.
    if (!ref) GTEST_SKIP() << "python3-segyio is not installed";
    // The letters after -O choose the columns and their order, which the extraction from each line
    // below has to follow.
    const auto r = dump({"-I" + file, "-OnSsCcIDN"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto got = lines(r.out);
    // A file in which segyio finds no trace still has to end with status 0, but with nothing
    // listed.
    if (!ref->readable) {
      EXPECT_TRUE(got.empty()) << "segyio finds no trace; neither should the listing";
      continue;
    }
    ASSERT_EQ(got.size(), ref->traces.size());
    for (size_t i = 0; i < got.size(); ++i) {
      std::istringstream in(got[i]);
      int n = 0, shot = 0, shot_tr = 0, cdp = 0, cdp_tr = 0, samples = 0;
      double interval = 0, delay = 0;
      in >> n >> shot >> shot_tr >> cdp >> cdp_tr >> interval >> delay >> samples;
      const auto &t = ref->traces[i];
      ASSERT_EQ(n, static_cast<int>(i) + 1);
      ASSERT_EQ(shot, t.shot) << i;
      ASSERT_EQ(shot_tr, t.shot_trace) << i;
      ASSERT_EQ(cdp, t.cdp) << i;
      ASSERT_EQ(cdp_tr, t.cdp_trace) << i;
      // The reference holds microseconds and the listing seconds; the delay below goes from
      // milliseconds to seconds, so 4 ms is listed as 0.004.
      ASSERT_NEAR(interval, t.sample_interval * 1e-6, 1e-9) << i;
      ASSERT_NEAR(delay, t.delay * 1e-3, 1e-9) << i;
      ASSERT_EQ(samples, t.samples) << i;
    }
  }
}

TEST(SeismicDump, DecimationListsEveryNthTraceCountingFromOne) {
  const auto r = dump({"-I" + kF3, "-D3", "-On"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto got = lines(r.out);
  ASSERT_EQ(got.size(), 138u);  // 414 traces
  // With -D3 the listing holds traces 1, 4, 7 and so on. The last index, 137, stands for trace
  // 412, since 415 would be past the 414 traces.
  for (size_t k = 0; k < got.size(); ++k) ASSERT_EQ(std::stoi(got[k]), static_cast<int>(3 * k + 1));
}

TEST(SeismicDump, ADecimationBelowOneIsRefused) {
  for (const char *d : {"-D0", "-D-2"}) {
    const auto r = dump({"-I" + kF3, d});
    EXPECT_EQ(r.status, QZ_ERROR_BAD_PARAMETER) << d;
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find("Decimation must be 1 or more"), std::string::npos) << r.err;
  }
}

TEST(SeismicDump, CodesPrintTheirFields) {
  // f3's first trace: CDP 875, delay 4 ms, source x 6201972 with scalar -10,
  // taken as arc-seconds and brought into -180..180.
  const double lon = 620197.2 / 3600.0;
  struct Case {
    const char *list;
    std::string first_line;
  };
  // The delay of 0.004 s gives 250 as its reciprocal. The longitude is 172.277 degrees, which "x"
  // prints as 172 degrees and 0.277 * 60 = 16.62 minutes east. An unknown code such as Q is
  // reported in its place in the line, and the run still succeeds.
  const Case cases[] = {
      {"/D", "\t250\n"},  // reciprocal of the delay, "%g"
      {"-X", format("\t%11.6f\n", -lon)},
      {"-XX", format("\t%11.6f\t%11.6f\n", -lon, lon)},  // the sign flag serves one value
      {"CQ", "   875\t<Invalid Option: Q>\n"},
      {"xX", format("%3d %8.5fE\t%11.6f\n", 172, 60.0 * (lon - 172), lon)},
  };
  for (const Case &c : cases) {
    const auto r = dump({"-I" + kF3, std::string("-O") + c.list});
    ASSERT_EQ(r.status, 0) << r.err;
    // The newline is part of the comparison. If the output has none, npos + 1 wraps to 0 and the
    // empty string fails the check.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), c.first_line) << c.list;
  }
  // A delimiter of the user's and a tag line before the first trace.
  const auto r = dump({"-I" + kF3, "-OCN", "-G,", "-ZLINE_A", "-D1000"});
  // A step of 1000 leaves only the first of 414 traces, so the whole output can be compared.
  EXPECT_EQ(r.out, "LINE_A\n   875,    75\n");
}

TEST(SeismicDump, BinaryOutputWritesDoublesOnly) {
  const auto r = dump({"-I" + kF3, "-A", "-OSC", "-D100"});
  ASSERT_EQ(r.status, 0);
  // Each listed trace is two 8-byte doubles, S and then C, with no delimiter or newline between
  // them.
  ASSERT_EQ(r.out.size(), 5u * 16u);  // traces 1, 101, 201, 301, 401
  double values[2];
  // The bytes are copied out because a string's buffer need not be aligned for doubles. The values
  // are whole numbers, so they can be compared exactly.
  std::memcpy(values, r.out.data(), sizeof values);
  EXPECT_EQ(values[0], 111.0);
  EXPECT_EQ(values[1], 875.0);
}

TEST(SeismicDump, MissingFileAndBadOptions) {
  auto r = dump({"-I/nonexistent/file.sgy"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find("SEGY File </nonexistent/file.sgy> not initialized for reading"), std::string::npos) << r.err;
  r = dump({"-Q"});
  EXPECT_EQ(r.status, 9);
  EXPECT_NE(r.err.find("unknown option -- Q"), std::string::npos);
}

TEST(SeismicDump, NamesWithBlanksQuotesAndSemicolonsAreOnlyNames) {
  qzu::test::TempDir dir;
  const std::string odd = dir.path("a b;touch PWNED.qz71");
  std::filesystem::copy_file(kF3, odd);
  // A shell would split this name at the semicolon and create PWNED.qz71 in the current folder,
  // which is why the run takes place in the folder searched below.
  const auto r = dump({"-I", odd, "-On", "-D400"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "     1\n   401\n");
  EXPECT_FALSE(nametraps::any_named(dir.path(), "PWNED"));
}

}  // namespace

}  // namespace test_seismicdump
