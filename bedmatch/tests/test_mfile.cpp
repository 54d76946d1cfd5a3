/*
 * Drives the mfile calls against real files in a temporary directory and checks return values,
 * stderr text and the bytes left on disk. The fixture hands each test a handle that has a path but
 * no descriptor yet, so a test opens it before any other file operation. Teardown closes the
 * handle before destroying it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "bedmatch/mfile.h"
#include "mframe_tmpdir.h"

namespace test_mfile {

namespace {

struct FileFixture : ::testing::Test {
  TmpDir dir;
  mfile_file *file = nullptr;
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    file = mfile_file_new(dir.file("data.bin").c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->fd, -1);
  }
  void TearDown() override {
    mfile_close(file);
    mfile_file_destroy(&file);
  }
};

}  // namespace

TEST_F(FileFixture, CreateOwnerReadWriteEmptyFile) {
  ASSERT_GT(mfile_mopen(file, MFILE_WRONLY | MFILE_CREATE | MFILE_TRUNC, MFILE_RUSR | MFILE_WUSR), 0);
  // stat goes through the path rather than the handle, so it shows what the file system holds,
  // independent of what mfile reports.
  struct stat info {};
  ASSERT_EQ(stat(file->path, &info), 0);
  EXPECT_EQ(info.st_size, 0);
  // The mask drops the file type bits; owner read and write are 0400 + 0200 = 0600.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(mfile_fsize(file), 0);
}

TEST_F(FileFixture, WriteSeekReadTruncate) {
  ASSERT_GT(mfile_mopen(file, MFILE_RDWR | MFILE_CREATE, MFILE_RWXU), 0);
  EXPECT_EQ(mfile_write(file, "abcdef", 6), 6);
  EXPECT_EQ(mfile_fprintf(file, "%d-%s", 42, "x"), 4);
  EXPECT_EQ(mfile_seek(file, 2, MFILE_SET), 2);
  char buf[16] = {};
  // The file holds "abcdef42-x", ten bytes, so reading from offset 2 gives 8 even though 16 were
  // asked for. The zeroed buffer supplies the terminator that the string comparison needs.
  EXPECT_EQ(mfile_read(file, buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "cdef42-x");
  EXPECT_EQ(mfile_read(file, buf, sizeof buf), 0);  // end of file
  // Three back from the end of ten bytes is offset 7.
  EXPECT_EQ(mfile_seek(file, -3, MFILE_END), 7);
  EXPECT_EQ(mfile_ftruncate(file, 3), 0);
  EXPECT_EQ(mfile_fsize(file), 3);
  EXPECT_EQ(mfile_flush(file), 1);
}

TEST_F(FileFixture, BadArgumentsReportAndFail) {
  ASSERT_GT(mfile_mopen(file, MFILE_RDWR | MFILE_CREATE, MFILE_RUSR | MFILE_WUSR), 0);
  mfile_write(file, "abc", 3);
  struct Case {
    const char *what;
    // Lambdas without captures convert to this plain function pointer. Calls with a narrower
    // result are cast so that all rows share one return type.
    int64_t (*op)(mfile_file *);
    const char *message;
  };
  const Case cases[] = {
      {"write len 0", [](mfile_file *f) { return mfile_write(f, "x", 0); }, "invalid argument\n"},
      {"read size 0",
       [](mfile_file *f) {
         char b;
         return mfile_read(f, &b, 0);
       },
       "invalid argument\n"},
      {"seek null", [](mfile_file *) { return mfile_seek(nullptr, 0, MFILE_SET); }, "invalid argument\n"},
      {"open null", [](mfile_file *) { return static_cast<int64_t>(mfile_open(nullptr, MFILE_RDONLY)); },
       "invalid argument\n"},
      {"rename null", [](mfile_file *f) { return static_cast<int64_t>(mfile_rename(f, nullptr)); },
       "invalid arguments\n"},
  };
  for (const Case &c : cases) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.op(file), -1) << c.what;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.what;
  }

  testing::internal::CaptureStderr();
  EXPECT_EQ(mfile_seek(file, 1, 3), -1);
  std::string err = testing::internal::GetCapturedStderr();
  // rfind with start position 0 matches only at the beginning, so this is a prefix test; the text
  // after the bracket is left open.
  EXPECT_EQ(err.rfind("ERR - invalid mode[3]\nseek failed [", 0), 0u) << err;
  EXPECT_EQ(mfile_seek(file, 0, MFILE_CUR), 3);  // did not move

  EXPECT_EQ(mfile_close(nullptr), -1);
  EXPECT_EQ(mfile_ftruncate(nullptr, 0), -1);
  EXPECT_EQ(mfile_fprintf(nullptr, "x"), -1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mfile_mtime(dir.file("missing").c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("stat failed[", 0), 0u);
  EXPECT_GT(mfile_mtime(file->path), 0);
}

TEST_F(FileFixture, RenameKeepsOldFileAndWritesNewOne) {
  ASSERT_GT(mfile_mopen(file, MFILE_WRONLY | MFILE_CREATE | MFILE_APPEND, MFILE_RUSR | MFILE_WUSR), 0);
  ASSERT_EQ(mfile_write(file, "first", 5), 5);
  std::string next = dir.file("next.bin");
  // Switches the handle to another path and opens it there. The file on disk keeps its old name
  // and content, as the two reads below show, and the next write needs no further open.
  ASSERT_GT(mfile_rename(file, next.c_str()), 0);
  EXPECT_STREQ(file->path, next.c_str());
  ASSERT_EQ(mfile_write(file, "second", 6), 6);
  EXPECT_EQ(TmpDir::read(dir.file("data.bin")), "first");
  EXPECT_EQ(TmpDir::read(next), "second");
}

TEST_F(FileFixture, ReopeningDoesNotLeakTheOldDescriptor) {
  int fd1 = mfile_mopen(file, MFILE_WRONLY | MFILE_CREATE, MFILE_RUSR | MFILE_WUSR);
  ASSERT_GT(fd1, 0);
  // POSIX hands out the lowest free descriptor number, so getting the same number again requires
  // the old one to be closed before the new open.
  int fd2 = mfile_open(file, MFILE_RDONLY);
  ASSERT_GT(fd2, 0);
  // The first descriptor was closed, so the number is free again.
  EXPECT_EQ(fd2, fd1);
}

}  // namespace test_mfile
