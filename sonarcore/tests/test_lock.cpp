// Lock files: exact contents, refusal of a second lock, release only by
// the holder, and reading a lock back.
#include <gtest/gtest.h>
#include <sonarcore/qz_lock.h>
#include <sonarcore/qz_status.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_lock {

namespace {

using qz::test::TempDir;

// Takes, reads and releases lock files through the library's C calls in a temporary folder, and
// checks both the text on disk and what the library reports. Each LockTest case starts unlocked
// with USER set to surveyor; the data file itself is not created, only its path is used. lines_of
// shows the raw lines of the lock, while lockinfo asks the library who holds it, so the two views
// can be compared. Cases that change USER must set it back before the holder's own release.
std::vector<std::string> lines_of(const std::string &path) {
  const auto bytes = qz::test::read_file(path);
  std::stringstream ss(std::string(bytes.begin(), bytes.end()));
  std::vector<std::string> out;
  for (std::string l; std::getline(ss, l);) out.push_back(l);
  return out;
}

// The starting values are ones the tests do not expect back, such as purpose -1 and error 99, so
// an output the call leaves untouched shows up. The text arrays start uninitialised and mean
// something only once qz_pr_lockinfo has filled them.
struct Info {
  bool locked = true;
  int purpose = -1;
  char program[QZ_PATH_MAXLINE], user[QZ_PATH_MAXLINE], cpu[QZ_PATH_MAXLINE], date[QZ_PATH_MAXLINE];
  int status = 0;
  int error = 99;
};
// Keeps the return value as status beside the outputs, so a test can check a failed call and what
// it still reported.
Info lockinfo(const std::string &file) {
  Info i;
  i.status = qz_pr_lockinfo(0, file.c_str(), &i.locked, &i.purpose, i.program, i.user, i.cpu, i.date, &i.error);
  return i;
}

class LockTest : public ::testing::Test {
 protected:
  // The holder's user name follows USER, which belongs to the whole process, so it is set anew
  // before each case.
  void SetUp() override { setenv("USER", "surveyor", 1); }
  // Must stay declared before file and lck: members are initialised in this order, and both paths
  // are built from it.
  TempDir dir;
  // The space and semicolon would split the name if it reached a shell unquoted; the lock must
  // carry it unchanged.
  const std::string file = dir.path("line 1;x.qz57");
  const std::string lck = file + ".lck";
};

TEST_F(LockTest, LockWritesExactLinesAndRefusesSecondLock) {
  int error = 99;
  ASSERT_EQ(qz_pr_lockswathfile(0, file.c_str(), 2, "flagedit", &error), QZ_SUCCESS);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  const auto l = lines_of(lck);
  ASSERT_EQ(l.size(), 8u);
  EXPECT_EQ(l[0], "# File " + file + " ");
  // gethostname need not end a cut name with a null, so the buffer is zeroed and its last byte
  // held back.
  char host[1024] = {};
  gethostname(host, sizeof host - 1);
  // rfind from position 0 matches only a prefix; the time that follows differs on each run.
  EXPECT_EQ(l[1].rfind("# Locked by user <surveyor> on cpu <" + std::string(host) + "> at <", 0), 0u) << l[1];
  EXPECT_EQ(l[2], "Locking Program: flagedit");
  EXPECT_EQ(l[3], "Locking User: surveyor");
  EXPECT_EQ(l[4], "Locking CPU: " + std::string(host));
  // Only the length of the time can be fixed: 24 characters, as in "Thu Jan  1 00:00:00 1970".
  EXPECT_EQ(l[5].size(), std::string("Locking Time: ").size() + 24) << l[5];
  EXPECT_EQ(l[6], "Locking Purpose ID: 2");
  EXPECT_EQ(l[7], "Locking Purpose Description: Edit Bathymetry");

  // Same user, program and purpose as the holder, and still refused: a lock cannot be taken twice,
  // even by its owner.
  EXPECT_EQ(qz_pr_lockswathfile(0, file.c_str(), 2, "flagedit", &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_FILE_LOCKED);

  const Info i = lockinfo(file);
  EXPECT_EQ(i.status, QZ_SUCCESS);
  EXPECT_TRUE(i.locked);
  EXPECT_EQ(i.purpose, 2);
  EXPECT_STREQ(i.program, "flagedit");
  EXPECT_STREQ(i.user, "surveyor");
  EXPECT_STREQ(i.cpu, host);
  // "Locking Time: " is 14 characters, so the rest of the line is the bare date.
  EXPECT_EQ(std::string(i.date), l[5].substr(14));
}

// Another program may read the lock the moment its name appears (the
// datalist utility shows who holds a file): the lock must never be written
// under its own name, where it would first be seen empty.
TEST_F(LockTest, LockAppearsWholeUnderItsName) {
  // Non-blocking, so that the read loop below ends with -1 once the queue is empty instead of
  // waiting for more events.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // The folder is watched, not the lock, which does not exist yet; the watch must be in place
  // before the lock is taken or its events are lost.
  ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO), 0);
  int error = 99;
  ASSERT_EQ(qz_pr_lockswathfile(0, file.c_str(), 1, "swathapply", &error), QZ_SUCCESS);
  const std::string name = std::filesystem::path(lck).filename().string();
  bool appeared = false, written_in_place = false;
  // Aligned because the bytes are read in place as inotify_event structures.
  alignas(inotify_event) char buf[8192];
  for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
    for (char *at = buf; at < buf + n;) {
      const auto *ev = reinterpret_cast<const inotify_event *>(at);
      if (ev->len > 0 && name == ev->name) {
        // A hard link shows as IN_CREATE and a rename as IN_MOVED_TO; either way of giving the
        // lock its name is accepted.
        appeared = appeared || (ev->mask & (IN_CREATE | IN_MOVED_TO)) != 0;
        written_in_place = written_in_place || (ev->mask & (IN_MODIFY | IN_CLOSE_WRITE)) != 0;
      }
      // Events vary in size: len counts the name with its padding, so header plus len reaches the
      // next one.
      at += sizeof(inotify_event) + ev->len;
    }
  }
  close(watch);
  EXPECT_TRUE(appeared);
  EXPECT_FALSE(written_in_place);
  EXPECT_EQ(lines_of(lck).size(), 8u);
  std::vector<std::string> left;
  for (const auto &e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{name}) << "nothing but the lock stays beside the file";
  EXPECT_EQ(qz_pr_lockswathfile(0, file.c_str(), 1, "swathapply", &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_FILE_LOCKED);
}

TEST_F(LockTest, OnlyTheHolderReleases) {
  int error = 0;
  // With no lock there is nothing to refuse, so the error is a missing file and not a locked one.
  EXPECT_EQ(qz_pr_unlockswathfile(0, file.c_str(), 1, "proc", &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(qz_pr_lockswathfile(0, file.c_str(), 1, "proc", &error), QZ_SUCCESS);
  // Each case differs from the holder (surveyor, proc, 1) in one field only, so every field is
  // shown to matter by itself.
  struct Case {
    const char *name;
    const char *user;
    const char *program;
    int purpose;
  };
  // A refused release is a failure, and the lock stays.
  for (const Case &c : {Case{"other purpose", "surveyor", "proc", 2}, Case{"other program", "surveyor", "edit", 1},
                        Case{"other user", "intruder", "proc", 1}}) {
    SCOPED_TRACE(c.name);
    setenv("USER", c.user, 1);
    // Cleared so that the code left by the case before cannot satisfy the check.
    error = 0;
    EXPECT_EQ(qz_pr_unlockswathfile(0, file.c_str(), c.purpose, c.program, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_FILE_LOCKED);
    EXPECT_TRUE(std::filesystem::exists(lck));
  }
  // The last case leaves USER as intruder, and the release below must come from the holder.
  setenv("USER", "surveyor", 1);
  EXPECT_EQ(qz_pr_unlockswathfile(0, file.c_str(), 1, "proc", &error), QZ_SUCCESS);
  EXPECT_EQ(error, QZ_ERROR_NONE);
  EXPECT_FALSE(std::filesystem::exists(lck));
  // The part of the name after the semicolon must not have become a file of its own.
  EXPECT_FALSE(std::filesystem::exists(dir.path("x.qz57.lck")));
}

// A lock file that went through another system (a share, an editor) names
// the same holder, who can still release it.
TEST_F(LockTest, ForeignLineEndsAndByteOrderMarkReadAsUnix) {
  int error = 0;
  ASSERT_EQ(qz_pr_lockswathfile(0, file.c_str(), 1, "proc", &error), QZ_SUCCESS);
  const auto bytes = qz::test::read_file(lck);
  const std::string unix_text(bytes.begin(), bytes.end());
  const Info want = lockinfo(file);
  // Guards the comparisons below, which would also pass if both sides were empty.
  ASSERT_STREQ(want.program, "proc");
  for (const auto &[name, body] : qz::test::foreign_texts(unix_text)) {
    SCOPED_TRACE(name);
    qz::test::write_file(lck, body);
    const Info i = lockinfo(file);
    EXPECT_EQ(i.purpose, want.purpose);
    EXPECT_STREQ(i.program, want.program);
    EXPECT_STREQ(i.user, want.user);
    EXPECT_STREQ(i.cpu, want.cpu);
    EXPECT_STREQ(i.date, want.date);
    // The release removes the lock, and the next round writes it again in another form.
    EXPECT_EQ(qz_pr_unlockswathfile(0, file.c_str(), 1, "proc", &error), QZ_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(lck));
  }
}

TEST_F(LockTest, InfoOfUnlockedOddAndUnreadableLocks) {
  Info i = lockinfo(file);
  EXPECT_EQ(i.status, QZ_SUCCESS);
  EXPECT_EQ(i.error, QZ_ERROR_NONE);
  EXPECT_FALSE(i.locked);
  // An unlocked file overwrites the -1 with 0 and empties the program name.
  EXPECT_EQ(i.purpose, 0);
  EXPECT_STREQ(i.program, "");

  int error = 0;
  ASSERT_EQ(qz_pr_lockswathfile(0, file.c_str(), 7, "p", &error), QZ_SUCCESS);
  EXPECT_EQ(lines_of(lck).size(), 7u);  // no description for purpose 7
  EXPECT_EQ(lockinfo(file).purpose, 7);

  qz::test::write_file(lck, std::string("someone else's lock\n"));
  i = lockinfo(file);
  // The lock file's presence is what locks: text with no known line still counts, only without
  // purpose or user.
  EXPECT_TRUE(i.locked);
  EXPECT_EQ(i.purpose, 0);
  EXPECT_STREQ(i.user, "");

  // A purpose past an int (1 when wrapped) is none.
  qz::test::write_file(lck, std::string("Locking Program: p\nLocking Purpose ID: 4294967297\n"));
  EXPECT_EQ(lockinfo(file).purpose, 0);

  // A lock that cannot be read still reads as locked (root reads anything).
  chmod(lck.c_str(), 0);
  if (geteuid() != 0) {
    i = lockinfo(file);
    EXPECT_EQ(i.status, QZ_FAILURE);
    EXPECT_EQ(i.error, QZ_ERROR_OPEN_FAIL);
    EXPECT_TRUE(i.locked);
  }
  // Holds for root too: taking a lock is refused because the file exists, whether or not it can be
  // read.
  EXPECT_EQ(qz_pr_lockswathfile(0, file.c_str(), 1, "p", &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_FILE_LOCKED);
}

}  // namespace

}  // namespace test_lock
