/*
 * Runs the logger against files in temporary directories and checks which numbered segment each
 * write lands in, how paths are split, and what the calls return or print. A log is made from a
 * configuration and a path, then addressed by its id; opening it is a separate step that some
 * tests leave out on purpose. Much of the internal state is read through mlog_show, whose stderr
 * output is captured and searched for exact fields. Instances live outside the fixture, so each
 * test has to delete the ids it made.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bedmatch/mlog.h"
#include "mframe_stamp.h"
#include "mframe_tmpdir.h"

namespace test_mlog {

namespace fs = std::filesystem;

namespace {

constexpr mfile_flags_t kOpenFlags = MFILE_WRONLY | MFILE_CREATE | MFILE_APPEND;
constexpr mfile_mode_t kOpenMode = MFILE_RUSR | MFILE_WUSR;

// Repeating alphabet from the given first letter. A lower-case and an upper-case run can be told
// apart after they meet in one segment.
std::string pattern(size_t n, char first) {
  std::string s(n, ' ');
  for (size_t i = 0; i < n; i++) s[i] = static_cast<char>(first + i % 26);
  return s;
}

struct LogFixture : ::testing::Test {
  TmpDir dir;
  std::vector<mlog_id_t> ids;

  void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
  // Closes before deleting, since the id is the handle both calls need.
  void TearDown() override {
    for (mlog_id_t id : ids) {
      mlog_close(id);
      mlog_delete_instance(id);
    }
  }
  // Creates a log in the test directory and records its id for teardown. The configuration is
  // destroyed as soon as the instance exists, so the tests also show that a log works without it.
  // With open false the log stays as creation left it.
  mlog_id_t make(const std::string &file, uint32_t flags, uint32_t dest, uint32_t lim_b, uint32_t lim_s,
                 bool open = true) {
    mlog_config *cfg = mlog_config_new(nullptr, nullptr, flags, dest, lim_b, lim_s, 0);
    EXPECT_NE(cfg, nullptr);
    mlog_id_t id = mlog_get_instance(dir.file(file).c_str(), cfg, "test");
    mlog_config_destroy(&cfg);
    EXPECT_GT(id, 0);
    ids.push_back(id);
    if (open) {
      EXPECT_GT(mlog_open(id, kOpenFlags, kOpenMode), 0);
    }
    return id;
  }
  std::string read(const std::string &name) const { return TmpDir::read(dir.file(name)); }
  bool exists(const std::string &name) const { return fs::exists(dir.file(name)); }
};

}  // namespace

TEST_F(LogFixture, SegmentsFillInTurnAndRotationReusesTheFirst) {
  mlog_id_t id = make("sys.log", MLOG_SEGMENTS, MLOG_DEST_FILE, 100, 3);
  std::string data = pattern(250, 'a');
  // One write is split at the 100-byte limit: 100, 100 and 50 bytes across three segments.
  EXPECT_EQ(mlog_write(id, data.data(), 250), 250);
  EXPECT_EQ(read("sys0000.log"), data.substr(0, 100));
  EXPECT_EQ(read("sys0001.log"), data.substr(100, 100));
  EXPECT_EQ(read("sys0002.log"), data.substr(200, 50));

  std::string more = pattern(100, 'A');
  // The third segment has room for 50 more bytes. The other 50 wrap round to segment 0, as the
  // limit is three segments, and its earlier 100 bytes are gone.
  EXPECT_EQ(mlog_write(id, more.data(), 100), 100);
  EXPECT_EQ(read("sys0002.log"), data.substr(200, 50) + more.substr(0, 50));
  EXPECT_EQ(read("sys0000.log"), more.substr(50));  // cut back, then reused
  EXPECT_EQ(read("sys0001.log").size(), 100u);
  EXPECT_FALSE(exists("sys0003.log"));
}

TEST_F(LogFixture, FormattedLinesRotateWhole) {
  // Unlike mlog_write, which splits its data at the limit, a formatted line that doesn't fit moves
  // to the next segment in one piece.
  mlog_id_t id = make("run.txt", MLOG_SEGMENTS, MLOG_DEST_FILE, 30, 2);
  EXPECT_EQ(mlog_printf(id, "%s\n", "0123456789abcdefghij"), 21);  // slen 22
  EXPECT_EQ(mlog_printf(id, "%s\n", "klmnopqrst"), 11);            // 33 > 30: next segment
  EXPECT_EQ(read("run0000.txt"), "0123456789abcdefghij\n");
  EXPECT_EQ(read("run0001.txt"), "klmnopqrst\n");
}

TEST_F(LogFixture, OverwriteKeepsOneFileWithinTheLimit) {
  mlog_id_t id = make("sys.log", MLOG_OVERWRITE, MLOG_DEST_FILE, 100, 3);
  std::string data = pattern(250, 'a');
  EXPECT_EQ(mlog_write(id, data.data(), 250), 250);
  // The same file is cut back each time it reaches 100 bytes, so of 250 bytes the last 50 remain.
  // The segment limit of 3 brings no second file.
  EXPECT_EQ(read("sys0000.log"), data.substr(200));
  EXPECT_FALSE(exists("sys0001.log"));
}

TEST_F(LogFixture, CreatedOverExistingSegmentsContinuesAndWrites) {
  for (int i = 0; i < 5; i++) TmpDir::write(dir.file("sys000" + std::to_string(i) + ".log"), "old" + std::to_string(i));
  // Left unopened, so that the choice of segment made at creation is what gets tested.
  mlog_id_t id = make("sys.log", MLOG_SEGMENTS, MLOG_DEST_FILE, 1000, 10, false);
  testing::internal::CaptureStderr();
  mlog_show(id, false, 0);
  std::string shown = testing::internal::GetCapturedStderr();
  // Creation picks up the highest segment, number 4, with the four bytes of "old4" as its length,
  // and counts five files.
  EXPECT_NE(shown.find("[slen              4]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[scur              4]"), std::string::npos) << shown;
  EXPECT_NE(shown.find("[scount            5]"), std::string::npos) << shown;
  // No mlog_open: the segment chosen at creation takes the writes.
  EXPECT_EQ(mlog_puts(id, "new"), 4);
  // mlog_puts also writes the terminating zero, hence 4 for "new". The explicit length 8 keeps
  // that zero in the expected string.
  EXPECT_EQ(read("sys0004.log"), std::string("old4new\0", 8));
  EXPECT_EQ(read("sys0003.log"), "old3");
}

TEST_F(LogFixture, SegmentNumbersFoundInEntryNames) {
  // Files put in place beforehand, the segment limit, and the file expected to take the next
  // write.
  struct Case {
    std::vector<std::string> present;
    uint32_t lim_s;
    const char *continues_in;  // null: stays on segment 0, unopened
  };
  const Case cases[] = {
      {{"othersys0007.log"}, 10, "sys0007.log"},
      {{"sys12.log"}, 10, "sys0012.log"},
      {{"sysX.log"}, 10, nullptr},
      // All segments present: the newest by time, here the middle one.
      {{"sys0000.log", "sys0002.log", "sys0001.log"}, 3, "sys0001.log"},
      // More segments than the limit: the oldest by time, here the first listed.
      {{"sys0004.log", "sys0000.log", "sys0001.log"}, 3, "sys0004.log"},
  };
  for (const Case &c : cases) {
    TmpDir sub;
    // Explicit times one minute apart, starting an hour ago, make the age order independent of how
    // fast the files are written.
    auto when = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const std::string &name : c.present) {
      TmpDir::write(sub.file(name), "x");
      fs::last_write_time(sub.file(name), when);  // listed order is age order
      when += std::chrono::minutes(1);
    }
    mlog_config *cfg = mlog_config_new(nullptr, nullptr, MLOG_SEGMENTS, MLOG_DEST_FILE, 1000, c.lim_s, 0);
    mlog_id_t id = mlog_get_instance(sub.file("sys.log").c_str(), cfg, "case");
    mlog_config_destroy(&cfg);
    ASSERT_GT(id, 0);
    testing::internal::CaptureStderr();
    // A single marker byte shows which segment was chosen. Its return value separates a log that
    // continued in an existing segment from one left unopened.
    int64_t wrote = mlog_putc(id, 'z');
    testing::internal::GetCapturedStderr();
    if (c.continues_in != nullptr) {
      EXPECT_EQ(wrote, 1) << c.present[0];
      // The file name is built with four digits, so "sys12.log" leads to a new "sys0012.log".
      // Looking at the last byte alone keeps the check independent of whether the old "x" is still
      // in front.
      EXPECT_EQ(TmpDir::read(sub.file(c.continues_in)).back(), 'z') << c.present[0];
    } else {
      EXPECT_EQ(wrote, -1) << c.present[0];
      EXPECT_FALSE(fs::exists(sub.file("sys0000.log")));
    }
    mlog_close(id);
    mlog_delete_instance(id);
  }
}

TEST_F(LogFixture, PathSplitsIntoDirectoryNameAndExtension) {
  // An absent part is expected as the text "(null)", which is how mlog_show prints it.
  struct Case {
    const char *path;
    const char *dir;
    const char *name;
    const char *ext;
  };
  const Case cases[] = {
      {"/run", "/", "run", "(null)"},
      {"./a.b.c", "./", "a.b", "c"},
      {"  logs/run.txt", "logs", "run", "txt"},
      {"plain.", "(null)", "plain.", "(null)"},
      {"///x/.hidden", "/x", ".hidden", "(null)"},
  };
  for (const Case &c : cases) {
    // No destination is set and the log is not opened, so paths such as "/run" are split without
    // being written to.
    mlog_config *cfg = mlog_config_new(nullptr, nullptr, 0, 0, 0, 0, 0);
    testing::internal::CaptureStderr();
    mlog_id_t id = mlog_get_instance(c.path, cfg, "split");
    mlog_show(id, false, 0);
    std::string shown = testing::internal::GetCapturedStderr();
    mlog_config_destroy(&cfg);
    char want[128];
    // Rebuilds the three lines in the right-aligned, ten-character layout of mlog_show. Searching
    // for them as one block also fixes their order.
    snprintf(want, sizeof want, "[path     %10s]\n[name     %10s]\n[ext      %10s]\n", c.dir, c.name, c.ext);
    EXPECT_NE(shown.find(want), std::string::npos) << c.path << "\n" << shown;
    mlog_delete_instance(id);
  }

  mlog_config *cfg = mlog_config_new(nullptr, nullptr, 0, MLOG_DEST_FILE, 0, 0, 0);
  testing::internal::CaptureStderr();
  // A path with no usable name is reported, yet an id still comes back and has to be deleted.
  mlog_id_t id = mlog_get_instance(".", cfg, "dot");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid argument\n");
  mlog_config_destroy(&cfg);
  EXPECT_GT(id, 0);
  mlog_delete_instance(id);
}

TEST_F(LogFixture, TimeStampedLineAndCounts) {
  mlog_id_t id = make("t.log", 0, MLOG_DEST_FILE, 0, 0);
  int n = mlog_tprintf(id, "%s=%d\n", "value", 7);
  // 21 covers the stamp and the comma after it, 8 covers "value=7" with its newline.
  EXPECT_EQ(n, 21 + 8);
  std::string text = read("t0000.log");
  EXPECT_TRUE(starts_with_utc_stamp(text)) << text;
  EXPECT_EQ(text.substr(kStampLen), ",value=7\n");

  testing::internal::CaptureStderr();
  mlog_show(id, false, 0);
  std::string shown = testing::internal::GetCapturedStderr();
  // The segment length equals the 29 bytes returned above; the plain printf below adds 3 + 1 and
  // brings it to 33.
  EXPECT_NE(shown.find("[slen             29]"), std::string::npos) << shown;
  mlog_printf(id, "abc");
  testing::internal::CaptureStderr();
  mlog_show(id, false, 0);
  shown = testing::internal::GetCapturedStderr();
  EXPECT_NE(shown.find("[slen             33]"), std::string::npos) << shown;  // printf counts one more
}

TEST_F(LogFixture, ConsoleOnlyAndDisabledFileOutput) {
  mlog_id_t id = make("c.log", 0, MLOG_DEST_STDERR, 0, 0, false);
  testing::internal::CaptureStderr();
  // The result reflects the file output, which is off here, so it is -1 although the line reaches
  // stderr. A missing newline is added on the console.
  EXPECT_EQ(mlog_printf(id, "no newline %d", 5), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "no newline 5\n");

  testing::internal::CaptureStderr();
  EXPECT_EQ(mlog_write(id, "x", 1), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "file output disabled d[8] f[0]\n");

  // Destinations can be changed on a live instance, but turning on file output does not open a
  // segment.
  mlog_set_dest(id, MLOG_DEST_FILE | MLOG_DEST_STDERR);
  EXPECT_EQ(mlog_get_dest(id), MLOG_DEST_FILE | MLOG_DEST_STDERR);
  // File output on but the segment was never opened: nothing was written.
  testing::internal::CaptureStderr();
  EXPECT_EQ(mlog_printf(id, "lost\n"), -1);
  EXPECT_EQ(mlog_tprintf(id, "lost\n"), -1);
  testing::internal::GetCapturedStderr();
}

TEST_F(LogFixture, IdsGrowAndAreNeverReused) {
  mlog_id_t a = make("a.log", 0, MLOG_DEST_FILE, 0, 0, false);
  mlog_id_t b = make("b.log", 0, MLOG_DEST_FILE, 0, 0, false);
  // A lower bound, not an exact number, because tests run earlier in the same process may have
  // taken ids.
  EXPECT_GE(a, 2);
  EXPECT_EQ(b, a + 1);
  mlog_delete_instance(b);  // the last entry
  EXPECT_EQ(mlog_get_dest(a), MLOG_DEST_FILE);
  testing::internal::CaptureStderr();
  // An unknown id gives 0 and a message, here without a trailing newline.
  EXPECT_EQ(mlog_get_dest(b), 0u);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "invalid argument");
  mlog_id_t c = make("c.log", 0, MLOG_DEST_FILE, 0, 0, false);
  // Deleting b does not free its number: if a is 2 and b is 3, c is 4. A stale id therefore can't
  // reach a newer log.
  EXPECT_EQ(c, b + 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mlog_get_instance(nullptr, nullptr, nullptr), -1);
  // "(nil)" is how glibc prints a null pointer with %p, so the expected text depends on that
  // library.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERR - fp[(nil)] c[(nil)] n[NULL]\n");
}

}  // namespace test_mlog
