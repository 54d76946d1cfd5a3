// seismicstats run as a user runs it on the SEG-Y sample files, checked
// against python3-segyio's reading of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "name_traps.hpp"
#include "qzu_run.hpp"
#include "segy_reference.hpp"

namespace test_seismicstats {

namespace {

qzu::test::RunResult stats(const std::vector<std::string> &args, const std::string &cwd = {}) {
  qzu::test::RunOptions options;
  options.cwd = cwd;
  return qzu::test::run("seismicstats", args, options);
}

// The rows end in a newline, so finding one in the output also proves that nothing follows it on
// its line. The buffer holds 255 characters, and a longer row would lose that newline.
template <typename... Args>
std::string format(const char *fmt, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, fmt, args...);
  return text;
}

// The summary rows that follow from segyio's reading of the file.
std::vector<std::string> expected_rows(const segyref::File &ref) {
  // These four rows are expected of a file without traces as well. The length is samples times
  // interval, brought from microseconds to seconds: 1000 samples at 2000 usec make 2.000000.
  std::vector<std::string> rows = {
      format("  Sample Interval (usec):     %8d\n", ref.sample_interval),
      format("  Number of Samples in Trace: %8d\n", ref.samples),
      format("  Trace length (sec):         %8f\n", ref.samples * ref.sample_interval * 1e-6),
      format("  Number of Traces:           %8d\n", static_cast<int>(ref.traces.size())),
  };
  // On an empty range minmax_element returns the end iterator, which must not be dereferenced
  // below.
  if (ref.traces.empty()) return rows;
  // Takes the header field as a pointer to member, so one lambda serves four fields and each row
  // finds its own extremes over all traces.
  const auto row = [&](const char *fmt, int segyref::Trace::*field) {
    const auto [lo, hi] = std::minmax_element(ref.traces.begin(), ref.traces.end(),
                                              [&](const auto &a, const auto &b) { return a.*field < b.*field; });
    // The third number counts both ends: shots from 111 to 115 give 115 - 111 + 1 = 5. It is the
    // width of the range, not the number of different values in it.
    rows.push_back(format(fmt, (*lo).*field, (*hi).*field, (*hi).*field - (*lo).*field + 1));
  };
  row("    Shot number:              %8d %8d %8d\n", &segyref::Trace::shot);
  row("    Shot trace:               %8d %8d %8d\n", &segyref::Trace::shot_trace);
  row("    RP number:                %8d %8d %8d\n", &segyref::Trace::cdp);
  row("    RP trace:                 %8d %8d %8d\n", &segyref::Trace::cdp_trace);
  return rows;
}

TEST(SeismicStats, SummariesAgreeWithSegyio) {
  const auto files = segyref::sample_files();
  ASSERT_FALSE(files.empty());
  for (const std::string &file : files) {
    SCOPED_TRACE(file);
    const auto ref = segyref::read(file);
    // Without segyio there is no reading to compare with, so the whole test is skipped at the
    // first file.
    if (!ref) GTEST_SKIP() << "python3-segyio is not installed";
    const auto r = stats({"-I" + file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\nSEGY Data File:      " + file + "\n"), std::string::npos);
    if (!ref->readable) {
      // A file that segyio cannot read still gets a summary with status 0, showing no traces. The
      // other rows are not compared, since the reference has no values for them.
      EXPECT_NE(r.out.find("  Number of Traces:                  0\n"), std::string::npos) << r.out;
      continue;
    }
    for (const std::string &row : expected_rows(*ref)) EXPECT_NE(r.out.find(row), std::string::npos) << row << r.out;
    // Indexed by the format code of the reference; codes 0 and 4 have no name and stand as empty
    // strings to keep the others in place.
    const char *kFormats[] = {"", "IBM 32 bit floating point", "32 bit integer", "16 bit integer",
                              "", "IEEE 32 bit floating point"};
    // Must come before the lookup, as a code of 6 or more would read past the end of the table.
    ASSERT_LT(ref->format, 6);
    EXPECT_NE(r.out.find(std::string("  Data Format:                ") + kFormats[ref->format] + "\n"),
              std::string::npos);
  }
}

TEST(SeismicStats, TheSummaryFileIsNamedAfterTheInputAndMadeAnew) {
  qzu::test::TempDir dir;
  const std::string odd = dir.path("a b;touch PWNED.sgy");
  std::filesystem::copy_file(std::string(QZ_TESTDATA_DIR) + "/segy/small.sgy", odd);
  // The old summary is 500 lines of 11 bytes. If the program wrote over it without emptying it
  // first, what lies beyond the end of the new text would remain and be found as "STALE".
  std::FILE *stale = std::fopen((odd + ".sinf").c_str(), "w");
  ASSERT_NE(stale, nullptr);
  for (int i = 0; i < 500; ++i) std::fputs("STALE LINE\n", stale);
  // Closing flushes the old lines to the disk before the program opens the same name.
  std::fclose(stale);
  // With -O the summary goes to the file beside the input, so standard output has to stay empty.
  // The run takes place in the test's folder, where a shell splitting the name at the semicolon
  // would leave its PWNED file.
  const auto r = stats({"-I", odd, "-O"}, dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.empty());
  const std::string summary = qzu::test::read_file(odd + ".sinf");
  EXPECT_EQ(summary.find("STALE"), std::string::npos);
  EXPECT_NE(summary.find("  Number of Traces:                 25\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("    End Position:   Lon:    0.000000000     Lat:    0.000000000 \n"), std::string::npos);
  EXPECT_FALSE(nametraps::any_named(dir.path(), "PWNED"));
}

// Shot numbers at both ends of an int: the span is one more than 2^32, not
// an overflow.
TEST(SeismicStats, ShotNumberSpanPastAnInt) {
  qzu::test::TempDir dir;
  std::string bytes = qzu::test::read_file(std::string(QZ_TESTDATA_DIR) + "/segy/small.sgy");
  ASSERT_GT(bytes.size(), 3600u);
  // Reads two bytes with the high one first, the byte order of SEG-Y headers. The casts keep bytes
  // of 0x80 and above positive.
  const auto u16 = [&](std::size_t at) {
    return std::size_t{static_cast<unsigned char>(bytes[at])} << 8 | static_cast<unsigned char>(bytes[at + 1]);
  };
  ASSERT_EQ(u16(3224), 1u);  // 4-byte samples
  // A trace is a 240-byte header followed by its samples, so one of 50 samples would take 240 + 4
  // * 50 = 440 bytes. This is the distance from the first trace header to the second, and it holds
  // only for the 4-byte samples checked above.
  const std::size_t trace = 240 + 4 * u16(3220);
  // Both patched headers must lie inside the file, because put32 writes without a bounds check.
  ASSERT_GE(bytes.size(), 3600 + 2 * trace);
  const auto put32 = [&](std::size_t at, uint32_t v) {
    // Stores the high byte first: the shifts are 24, 16, 8 and 0, so 0x80000000 becomes 80 00 00
    // 00.
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>(v >> (24 - 8 * k));
  };
  // The traces begin at byte 3600, after 3200 bytes of text header and 400 of binary header, and
  // the shot number is 8 bytes into a trace header.
  put32(3600 + 8, 0x7fffffffu);
  // Read as a signed number this is -2147483648. The other traces lie between the two patched
  // values and can't change the extremes.
  put32(3600 + trace + 8, 0x80000000u);
  const std::string file = dir.path("span.sgy");
  qzu::test::write_file(file, bytes);
  const auto r = stats({"-I" + file});
  ASSERT_EQ(r.status, 0) << r.err;
  // 2147483647 + 2147483648 + 1 is 4294967296, which a 32-bit int cannot hold, so the span has to
  // be worked out in a wider type.
  EXPECT_NE(r.out.find("    Shot number:              -2147483648 2147483647 4294967296\n"), std::string::npos)
      << r.out;
}

// A trace the library cannot read ends the run as a failure in both SEG-Y
// programs, not as a file of no traces with success.
TEST(SeismicStats, ATraceThatCannotBeReadIsAFailure) {
  qzu::test::TempDir dir;
  std::string bytes = qzu::test::read_file(std::string(QZ_TESTDATA_DIR) + "/segy/small.sgy");
  ASSERT_GT(bytes.size(), 3600u);
  // Only the format code is cleared. The sample count and the trace data stay, so there are traces
  // to read but no way given to decode them.
  bytes[3224] = bytes[3225] = '\0';  // no sample format code, traces of samples
  const std::string file = dir.path("nocode.sgy");
  qzu::test::write_file(file, bytes);
  for (const char *program : {"seismicstats", "seismicdump"}) {
    const auto r = qzu::test::run(program, {"-I" + file});
    EXPECT_EQ(r.status, 3) << program << "\n" << r.err;
    // The message has to name the library call that failed, so the status alone doesn't pass the
    // test.
    EXPECT_NE(r.err.find("<qz_segy_read_trace>"), std::string::npos) << program << "\n" << r.err;
  }
}

TEST(SeismicStats, MissingFileEndsWithTheLibraryError) {
  const auto r = stats({"-I/nonexistent/x.sgy"});
  EXPECT_NE(r.status, 0);
  // The newlines are part of the search, so the message must stand on a line of its own, as must
  // the closing line with the program's name.
  EXPECT_NE(r.err.find("\nSEGY File </nonexistent/x.sgy> not initialized for reading\n"), std::string::npos);
  EXPECT_NE(r.err.find("\nProgram <Seismicstats> Terminated\n"), std::string::npos);
}

}  // namespace

}  // namespace test_seismicstats
