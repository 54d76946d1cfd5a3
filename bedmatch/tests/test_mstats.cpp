/*
 * Checks the statistics record end to end: counters and measurements are set directly in the
 * record, folded in or reset through library calls, written to a log, then read back from disk and
 * compared as text. The fixture builds a fresh log and a record of two events, three statuses and
 * one measurement for each test that uses it. Logged lines begin with a time stamp that changes
 * from run to run, so it is checked for form and stripped before comparison.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bedmatch/mstats.h"
#include "mframe_stamp.h"
#include "mframe_tmpdir.h"

namespace test_mstats {

namespace {

struct StatsFixture : ::testing::Test {
  TmpDir dir;
  mlog_id_t log = -1;
  const char *events[2] = {"ev_a", "ev_b"};
  const char *status[3] = {"st_a", "st_b", "st_c"};
  const char *meas[1] = {"tm_a"};
  // Same order as the counts passed to mstats_new: 2 events, 3 statuses, 1 measurement. A
  // different order would pair counters with the wrong names.
  const char **labels[3] = {events, status, meas};
  mstats *stats = nullptr;

  void SetUp() override {
    mlog_config *cfg = mlog_config_new(nullptr, nullptr, 0, MLOG_DEST_FILE, 0, 0, 0);
    log = mlog_get_instance(dir.file("stats.log").c_str(), cfg, "stats");
    mlog_config_destroy(&cfg);
    ASSERT_GT(log, 0);
    ASSERT_GT(mlog_open(log, MFILE_WRONLY | MFILE_CREATE | MFILE_TRUNC, MFILE_RUSR | MFILE_WUSR), 0);
    stats = mstats_new(2, 3, 1, labels);
    ASSERT_NE(stats, nullptr);
  }
  void TearDown() override {
    mstats_destroy(&stats);
    mlog_close(log);
    mlog_delete_instance(log);
  }
  // The log is created as stats.log, but its text is read from stats0000.log. Tests call this
  // while the log is still open, so it sees just what has reached the file by then.
  std::vector<std::string> lines() const {
    std::istringstream in(TmpDir::read(dir.file("stats0000.log")));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
};

// Drops the log's time stamp and delimiter.
std::string body(const std::string &line) {
  EXPECT_TRUE(starts_with_utc_stamp(line) && line[kStampLen] == ',') << line;
  // The expectation above does not stop the test, so a line too short to hold a stamp gives an
  // empty string instead of an out-of-range substr.
  return line.size() > kStampLen ? line.substr(kStampLen + 1) : std::string();
}

}  // namespace

TEST_F(StatsFixture, StatusThenEventLines) {
  stats->status[0] = 5;
  stats->status[2] = 7;
  stats->events[1] = 3;
  // Status lines come before event lines, and counters left at zero are logged too.
  EXPECT_EQ(mstats_log_stats(stats, 12.5, log, MSF_STATUS | MSF_EVENT), 0);
  std::vector<std::string> got = lines();
  const std::vector<std::string> want = {
      "12.500,s,st_a,5", "12.500,s,st_b,0", "12.500,s,st_c,7", "12.500,e,ev_a,0", "12.500,e,ev_b,3",
  };
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(body(got[i]), want[i]);
}

TEST_F(StatsFixture, MeasurementsUpdateAndLogAsStatistics) {
  stats->measurements[0].value = 2.5;
  // One update adds the value to both the period and the aggregate statistics, then zeroes the
  // measurement.
  EXPECT_EQ(mstats_update_stats(stats, 1), 0);
  EXPECT_EQ(stats->per_stats[0].n, 1u);
  EXPECT_EQ(stats->per_stats[0].sum, 2.5);
  EXPECT_EQ(stats->per_stats[0].min, 2.5);
  EXPECT_EQ(stats->per_stats[0].max, 2.5);
  EXPECT_EQ(stats->agg_stats[0].n, 1u);
  EXPECT_EQ(stats->measurements[0].value, 0.0);

  stats->measurements[0].value = 0.5;
  mstats_update_stats(stats, 1);
  EXPECT_EQ(stats->per_stats[0].min, 0.5);
  EXPECT_EQ(stats->per_stats[0].max, 2.5);
  EXPECT_EQ(stats->per_stats[0].avg, 1.5);

  // A count beyond the measurements is bounded; 0 changes nothing.
  EXPECT_EQ(mstats_update_stats(stats, 50), 0);
  EXPECT_EQ(stats->per_stats[0].n, 3u);
  EXPECT_EQ(mstats_update_stats(stats, 0), 0);
  EXPECT_EQ(stats->per_stats[0].n, 3u);

  // Clears the period figures alone; the aggregate line below still reports 3 samples with minimum
  // 0, maximum 2.5 and average 1.
  mstats_reset_pstats(stats->per_stats, stats->tm_n);
  EXPECT_EQ(stats->per_stats[0].n, 0u);
  EXPECT_EQ(mstats_log_stats(stats, 1.0, log, MSF_PSTAT | MSF_ASTAT), 0);
  std::vector<std::string> got = lines();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(body(got[0]), "1.000,p,tm_a,0,0,0,0");
  EXPECT_EQ(body(got[1]), "1.000,a,tm_a,3,0,2.5,1");
}

TEST_F(StatsFixture, NothingLoggedWithoutFlagsLabelsOrRecord) {
  EXPECT_EQ(mstats_log_stats(stats, 1.0, log, 0), 0);
  // Missing labels make logging a successful no-op, whereas a missing record is an error.
  stats->labels = nullptr;
  EXPECT_EQ(mstats_log_stats(stats, 1.0, log, MSF_STATUS | MSF_EVENT), 0);
  EXPECT_TRUE(lines().empty());
  EXPECT_EQ(mstats_log_stats(nullptr, 1.0, log, MSF_STATUS), -1);
  EXPECT_EQ(mstats_update_stats(nullptr, 1), -1);
  EXPECT_EQ(mstats_log_counts(log, nullptr, 1.0, "s", status, 3), -1);
  EXPECT_EQ(mstats_log_timing(log, stats->agg_stats, 1.0, "a", meas, 0), -1);
}

TEST(StatsProfile, CarriesItsOwnRecordAndPeriod) {
  mstats_profile *p = mstats_profile_new(25, 6, 1, nullptr, 10.0, 60.0);
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->stats, nullptr);
  // The start and duration given to the profile end up in the record it holds.
  EXPECT_EQ(p->stats->per_start, 10.0);
  EXPECT_EQ(p->stats->per_dur, 60.0);
  EXPECT_EQ(p->stats->ev_n, 25u);
  EXPECT_FALSE(g_mstat_test_quit);
  mstats_profile_destroy(&p);
  EXPECT_EQ(p, nullptr);
}

}  // namespace test_mstats
