// tracktable against the attitude datagrams of a shared sample decoded here,
// and the roll time-lag estimator run end to end on the built listing
// programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "all_datagrams.hpp"
#include "qzu_run.hpp"
#include "swath_samples.hpp"

namespace test_tracktable {

namespace {

namespace fs = std::filesystem;

std::vector<std::vector<double>> numbers(const std::string &text) {
  std::vector<std::vector<double>> rows;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream w(line);
    rows.emplace_back();
    for (double v; w >> v;) rows.back().push_back(v);
  }
  return rows;
}

TEST(Tracktable, RollOfEveryAttitudeSample) {
  qzu::test::TempDir dir;
  const std::string file = samples::path("all/em710_g.all");
  const std::vector<alldg::AttitudeSample> expected = alldg::attitude(file);
  ASSERT_GT(expected.size(), 100u);
  const auto r = samples::run(dir, "tracktable", {"-I" + file, "-F58", "-K18", "-OMR"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto rows = numbers(r.out);
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 2u);
    EXPECT_NEAR(rows[i][0], expected[i].time_d, 1.0e-5) << i;
    EXPECT_NEAR(rows[i][1], expected[i].roll, 1.0e-6) << i;
  }
}

TEST(Tracktable, KindsChannelsAndBadRequests) {
  qzu::test::TempDir dir;
  const std::string file = samples::path("all/em710_g.all");
  const struct {
    std::vector<std::string> args;
    int status;
    std::size_t lines;
    std::size_t columns;
  } cases[] = {
      {{"-K1"}, 0, 10, 2},             // one roll per ping
      {{"-N0", "-OMXY"}, 0, 5, 3},     // the five position datagrams
      {{"-K18", "-N0"}, 0, 5, 2},      // the later option wins
      {{"-N0", "-K1"}, 0, 10, 2},
      {{"-N4"}, 9, 0, 0},
      {{"-K1", "-OMQ"}, 9, 0, 0},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-I" + file, "-F58"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args[2]);
    const auto r = samples::run(dir, "tracktable", args);
    EXPECT_EQ(r.status, c.status) << r.err;
    const auto rows = numbers(r.out);
    ASSERT_EQ(rows.size(), c.lines);
    for (const auto &row : rows) EXPECT_EQ(row.size(), c.columns);
  }
}

// attitudelagfind starts tracktable and swathtable by name; with the build's
// programs first on PATH it runs through on a real sample.
TEST(Tracktable, AttitudeLagEstimateEndToEnd) {
  qzu::test::TempDir dir;
  const std::string file = samples::copy(dir, "all/em2045_a_y.all");
  const auto r = samples::run(dir, "attitudelagfind", {"-I" + file, "-F58", "-N5", "-T11/-0.5/0.5"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Unable to run"), std::string::npos) << r.err;
  const auto roll = samples::run(dir, "tracktable", {"-I" + file, "-F58", "-K1", "-OMR"});
  // The two heads ping together; a series keeps one value per time.
  std::size_t times = 0;
  double last = 0;
  for (const auto &row : numbers(roll.out))
    if (times == 0 || row[0] > last) ++times, last = row[0];
  ASSERT_GT(times, 10u);
  EXPECT_NE(r.err.find(std::to_string(times) + " roll data read from " + file), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(std::to_string(times) + " slope data read from " + file), std::string::npos) << r.err;
  for (const char *suffix : {"_timelagest.txt", "_timelaghist.txt", "_timelagmodel.txt"})
    EXPECT_TRUE(fs::exists(dir.path("em2045_a_y") + suffix)) << suffix;
}

}  // namespace

}  // namespace test_tracktable
