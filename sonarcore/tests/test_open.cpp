// Opening for reading and writing, and closing, over every file type; the
// buffered stream and caller input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "open_test_driver.hpp"
#include "qz_spawn.hpp"
#include "sapi.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/io/qz_open_internal.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_status.h"

namespace test_open {

namespace fs = std::filesystem;

namespace {

const double kBounds[4] = {-360.0, 360.0, -90.0, 90.0};
const int kBegin[7] = {1962, 2, 21, 10, 30, 0, 0};
const int kEnd[7] = {2062, 2, 21, 10, 30, 0, 0};

struct Opened {
  int status = 0;
  int error = -99;
  void *handle = nullptr;
  double btime_d = -1, etime_d = -1;
  int beams_bath = -1, beams_amp = -1, pixels_ss = -1;
  qz_io_descriptor *d() const { return static_cast<qz_io_descriptor *>(handle); }
};

Opened open_read(const std::string &path, int format = opentest::kFormat, int pings = 0, const int *btime = kBegin,
                 const int *etime = kEnd) {
  Opened o;
  o.handle = reinterpret_cast<void *>(0x1);  // must come back null on failure
  o.status = qz_read_init(0, path.c_str(), format, pings, 0, kBounds, btime, etime, 0.0, 1.0, &o.handle, &o.btime_d,
                          &o.etime_d, &o.beams_bath, &o.beams_amp, &o.pixels_ss, &o.error);
  return o;
}

Opened open_write(const std::string &path, int format = opentest::kFormat) {
  Opened o;
  o.handle = reinterpret_cast<void *>(0x1);
  o.status = qz_write_init(0, path.c_str(), format, &o.handle, &o.beams_bath, &o.beams_amp, &o.pixels_ss, &o.error);
  return o;
}

int close_handle(Opened &o) {
  int error = -99;
  const int status = qz_close(0, &o.handle, &error);
  EXPECT_EQ(o.handle, nullptr);
  o.error = error;
  return status;
}

void touch(const std::string &path, const std::string &content) {
  std::ofstream(path, std::ios::binary) << content;
}

class OpenTest : public ::testing::Test {
 protected:
  void SetUp() override { opentest::script = opentest::Script{}; }
  void TearDown() override {
    // Whatever was opened and closed, nothing of it is left allocated.
    int error = 0;
    testing::internal::CaptureStderr();
    qz_memory_list(0, &error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(opentest::script.alloc_calls, opentest::script.free_calls);
  }
  qz::test::TempDir tmp_;
};

// ---- every file type with a writer ------------------------------------------

struct TypeCase {
  const char *name;
  int filetype;
  const char *file;
};

TEST_F(OpenTest, WriteCloseReadCloseEveryFileType) {
  const TypeCase cases[] = {
      {"plain", QZ_FILETYPE_STDIO, "plain.dat"}, {"buffered", QZ_FILETYPE_BUFFERED, "buffered.dat"},
      {"xdr", QZ_FILETYPE_XDR, "xdr.dat"},       {"netcdf", QZ_FILETYPE_NETCDF, "file.nc"},
      {"segy", QZ_FILETYPE_SEGY, "file.sgy"},    {"gsf", QZ_FILETYPE_GSF, "file.gsf"},
  };
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(c.name);
    opentest::script.filetype = c.filetype;
    const std::string path = tmp_.path(c.file);

    Opened w = open_write(path);
    ASSERT_EQ(w.status, QZ_SUCCESS);
    EXPECT_EQ(w.error, QZ_ERROR_NONE);
    ASSERT_NE(w.handle, nullptr);
    EXPECT_EQ(w.d()->file_mode, 1);
    EXPECT_EQ(w.d()->pings_avg, 1);
    EXPECT_EQ(w.d()->format, opentest::kFormat);
    EXPECT_EQ(w.beams_bath, 151);
    EXPECT_EQ(w.pixels_ss, 1024);
    EXPECT_NE(w.d()->own_store, nullptr);
    if (c.filetype == QZ_FILETYPE_XDR) {
      EXPECT_NE(w.d()->xdrs, nullptr);
    }
    EXPECT_EQ(close_handle(w), QZ_SUCCESS);
    EXPECT_EQ(w.error, QZ_ERROR_NONE);
    ASSERT_TRUE(fs::exists(path));

    if (c.filetype == QZ_FILETYPE_NETCDF) {
      const auto r = qztest::spawn_capture({"/usr/bin/ncdump", "-h", path});
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_NE(r.out.find("netcdf file {"), std::string::npos) << r.out;
    }

    Opened r = open_read(path);
    ASSERT_EQ(r.status, QZ_SUCCESS) << r.error;
    EXPECT_EQ(r.error, QZ_ERROR_NONE);
    EXPECT_EQ(r.d()->file_mode, 0);
    EXPECT_EQ(r.d()->pings_avg, 2);
    EXPECT_EQ(r.d()->need_new_ping, 1);
    // Sized to the maxima; the ping arrays wait for the first binned read.
    EXPECT_EQ(r.d()->beams_bath_alloc, 151);
    EXPECT_EQ(r.d()->pixels_ss_alloc, 1024);
    EXPECT_EQ(r.d()->beamflag, nullptr);
    EXPECT_EQ(r.d()->ss, nullptr);
    if (c.filetype == QZ_FILETYPE_XDR) {
      EXPECT_NE(r.d()->xdrs, nullptr);
    }
    if (c.filetype == QZ_FILETYPE_SEGY) {
      auto *segy = reinterpret_cast<qz_segyio *>(r.d()->qzfp);
      EXPECT_EQ(segy->fileheader_set, 1);
    }
    EXPECT_EQ(close_handle(r), QZ_SUCCESS);
    EXPECT_EQ(r.error, QZ_ERROR_NONE);
  }
}

TEST_F(OpenTest, SurfDataSetsOpenByDirectoryAndName) {
  opentest::script.filetype = QZ_FILETYPE_SURF;
  fs::create_directory(tmp_.path("set"));
  // An empty data set, as the access library writes it.
  SapiWriter *w = SAPI_writerCreate(tmp_.path("set").c_str(), "line1");
  ASSERT_NE(w, nullptr);
  const SapiFileRecords records{};
  ASSERT_EQ(SAPI_writerSetFileRecords(w, &records), 0);
  ASSERT_EQ(SAPI_writerFinish(w), 0);
  for (const char *name : {"set/line1.sda", "set/line1.SIX", "set/line1"}) {
    SCOPED_TRACE(name);
    Opened o = open_read(tmp_.path(name));
    ASSERT_EQ(o.status, QZ_SUCCESS);
    EXPECT_EQ(close_handle(o), QZ_SUCCESS);
  }
  // Another ending is kept, so no data set of that name exists.
  Opened other = open_read(tmp_.path("set/line1.all"));
  EXPECT_EQ(other.status, QZ_FAILURE);
  EXPECT_EQ(other.error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(other.handle, nullptr);

  // Without a directory the data set is looked for in the current one.
  const fs::path cwd = fs::current_path();
  fs::current_path(tmp_.path("set"));
  Opened here = open_read("line1.sda");
  fs::current_path(cwd);
  ASSERT_EQ(here.status, QZ_SUCCESS);
  EXPECT_EQ(close_handle(here), QZ_SUCCESS);

  Opened empty = open_read("");
  EXPECT_EQ(empty.error, QZ_ERROR_OPEN_FAIL);
}

// ---- several files per format ------------------------------------------------

TEST_F(OpenTest, OptionalFilesOpenOnlyWhenTheyHoldData) {
  const std::string path = tmp_.path("multi.dat");
  touch(path, "first");
  struct Case {
    const char *name;
    int numfile;
    int second;  // 0 absent, 1 empty, 2 directory, 3 with data
    int third;
    bool expect_second, expect_third;
  };
  const Case cases[] = {
      {"-2, absent", -2, 0, 3, false, false},     {"-2, empty", -2, 1, 3, false, false},
      {"-2, directory", -2, 2, 3, false, false},  {"-2, data", -2, 3, 3, true, false},
      {"-3, third only", -3, 0, 3, false, true},  {"-3, both", -3, 3, 3, true, true},
      {"-3, third empty", -3, 3, 1, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    opentest::script.numfile = c.numfile;
    for (auto [which, name] : {std::pair{c.second, path + ".2"}, std::pair{c.third, path + ".3"}}) {
      fs::remove_all(name);
      if (which == 1) touch(name, "");
      if (which == 2) fs::create_directory(name);
      if (which == 3) touch(name, "data");
    }
    Opened o = open_read(path);
    ASSERT_EQ(o.status, QZ_SUCCESS);
    EXPECT_EQ(o.d()->qzfp2 != nullptr, c.expect_second);
    EXPECT_EQ(o.d()->qzfp3 != nullptr, c.expect_third);
    EXPECT_EQ(close_handle(o), QZ_SUCCESS);
  }
}

TEST_F(OpenTest, RequiredSecondFileMustOpen) {
  const std::string path = tmp_.path("pair.dat");
  touch(path, "first");
  opentest::script.numfile = 2;
  Opened o = open_read(path);
  EXPECT_EQ(o.status, QZ_FAILURE);
  EXPECT_EQ(o.error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(o.handle, nullptr);
  EXPECT_EQ(opentest::script.free_calls, 1);  // the driver's work area went too

  // Writing a format with optional files creates them all.
  opentest::script.numfile = -3;
  const std::string out = tmp_.path("out.dat");
  Opened w = open_write(out);
  ASSERT_EQ(w.status, QZ_SUCCESS);
  EXPECT_EQ(close_handle(w), QZ_SUCCESS);
  EXPECT_TRUE(fs::exists(out + ".2"));
  EXPECT_TRUE(fs::exists(out + ".3"));
}

// ---- failures -------------------------------------------------------------------

TEST_F(OpenTest, FailedOpensLeaveNothingBehind) {
  const std::string present = tmp_.path("present.dat");
  touch(present, "x");
  const int month13[7] = {2062, 13, 21, 10, 30, 0, 0};

  Opened missing = open_read(tmp_.path("missing.dat"));
  EXPECT_EQ(missing.status, QZ_FAILURE);
  EXPECT_EQ(missing.error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(missing.handle, nullptr);

  Opened bad_end = open_read(present, opentest::kFormat, 0, kBegin, month13);
  EXPECT_EQ(bad_end.error, QZ_ERROR_BAD_TIME);
  EXPECT_EQ(bad_end.handle, nullptr);

  testing::internal::CaptureStderr();
  Opened bad_begin = open_read(present, opentest::kFormat, 0, month13, kEnd);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(bad_begin.status, QZ_SUCCESS);
  EXPECT_EQ(bad_begin.btime_d, 0.0);
  EXPECT_GT(bad_begin.etime_d, 0.0);
  close_handle(bad_begin);

  Opened unknown = open_read(present, 999);
  EXPECT_EQ(unknown.error, QZ_ERROR_BAD_FORMAT);
  EXPECT_EQ(unknown.handle, nullptr);

  // A format whose driver does not exist yet cannot be opened at all.
  opentest::script.driver = false;
  Opened no_driver = open_read(present);
  EXPECT_EQ(no_driver.error, QZ_ERROR_BAD_FORMAT);
  EXPECT_EQ(no_driver.handle, nullptr);
  Opened no_driver_w = open_write(tmp_.path("nodriver.dat"));
  EXPECT_EQ(no_driver_w.error, QZ_ERROR_BAD_FORMAT);
  opentest::script.driver = true;

  opentest::script.alloc_fails = true;
  Opened alloc = open_read(present);
  EXPECT_EQ(alloc.error, QZ_ERROR_NO_MEMORY);
  EXPECT_EQ(alloc.handle, nullptr);
  opentest::script.alloc_fails = false;

  // An exception inside opening releases what was made (TearDown checks).
  opentest::script.alloc_throws = true;
  testing::internal::CaptureStderr();
  Opened thrown = open_read(present);
  Opened thrown_w = open_write(tmp_.path("thrown.dat"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(thrown.status, QZ_FAILURE);
  EXPECT_EQ(thrown.handle, nullptr);
  EXPECT_EQ(thrown_w.status, QZ_FAILURE);
  EXPECT_EQ(thrown_w.handle, nullptr);
  EXPECT_EQ(opentest::script.free_calls, opentest::script.alloc_calls);
  opentest::script.alloc_throws = false;

  // A name that leaves no room for the ".prj" suffix is refused.
  const std::string long_name = tmp_.path() + "/" + std::string(1019 - tmp_.path().size(), 'n');
  ASSERT_EQ(long_name.size(), 1020u);
  Opened too_long = open_read(long_name);
  EXPECT_EQ(too_long.error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(too_long.handle, nullptr);
  Opened too_long_w = open_write(long_name);
  EXPECT_EQ(too_long_w.error, QZ_ERROR_OPEN_FAIL);
  struct stat st;
  EXPECT_NE(stat(long_name.c_str(), &st), 0);

  // Library open failures of the other file types.
  for (int filetype : {QZ_FILETYPE_BUFFERED, QZ_FILETYPE_XDR, QZ_FILETYPE_NETCDF, QZ_FILETYPE_SEGY, QZ_FILETYPE_GSF,
                       QZ_FILETYPE_SURF}) {
    SCOPED_TRACE(filetype);
    opentest::script.filetype = filetype;
    testing::internal::CaptureStderr();
    Opened o = open_read(tmp_.path("missing.dat"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.error, QZ_ERROR_OPEN_FAIL);
    EXPECT_EQ(o.handle, nullptr);
    testing::internal::CaptureStderr();
    Opened w = open_write(tmp_.path("nodir/out.dat"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.status, QZ_FAILURE);
    EXPECT_EQ(w.handle, nullptr);
  }
}

// A folder named as the data file is an open failure for every file type,
// read or written, and so is a folder in place of a required second file.
TEST_F(OpenTest, FolderIsNoDataFile) {
  const std::string folder = tmp_.path("folder.dat");
  ASSERT_TRUE(fs::create_directory(folder));
  for (int filetype : {QZ_FILETYPE_STDIO, QZ_FILETYPE_XDR, QZ_FILETYPE_BUFFERED, QZ_FILETYPE_GSF, QZ_FILETYPE_NETCDF,
                       QZ_FILETYPE_SURF, QZ_FILETYPE_SEGY}) {
    SCOPED_TRACE(filetype);
    opentest::script.filetype = filetype;
    testing::internal::CaptureStderr();
    Opened r = open_read(folder);
    Opened w = open_write(folder);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.status, QZ_FAILURE);
    EXPECT_EQ(r.error, QZ_ERROR_OPEN_FAIL);
    EXPECT_EQ(r.handle, nullptr);
    EXPECT_EQ(w.status, QZ_FAILURE);
    EXPECT_EQ(w.handle, nullptr);
  }
  opentest::script.filetype = QZ_FILETYPE_STDIO;
  opentest::script.numfile = 2;
  const std::string first = tmp_.path("first.dat");
  touch(first, "x");
  ASSERT_TRUE(fs::create_directory(first + ".2"));
  Opened second = open_read(first);
  EXPECT_EQ(second.error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(second.handle, nullptr);
}

TEST_F(OpenTest, CloseReportsDataThatCouldNotBeWritten) {
  for (int filetype : {QZ_FILETYPE_STDIO, QZ_FILETYPE_BUFFERED}) {
    SCOPED_TRACE(filetype);
    opentest::script.filetype = filetype;
    Opened w = open_write("/dev/full");
    ASSERT_EQ(w.status, QZ_SUCCESS);
    const char bytes[10] = {};
    size_t size = sizeof(bytes);
    int error = 0;
    if (filetype == QZ_FILETYPE_BUFFERED)
      EXPECT_EQ(qz_fileio_put(0, w.handle, bytes, &size, &error), QZ_SUCCESS);  // still in the buffer
    else
      fwrite(bytes, 1, sizeof(bytes), w.d()->qzfp);
    EXPECT_EQ(close_handle(w), QZ_FAILURE);
    EXPECT_EQ(w.error, QZ_ERROR_WRITE_FAIL);
  }
}

// ---- selection values, projection, standard input ---------------------------------

TEST_F(OpenTest, SelectionValuesAreKept) {
  const std::string path = tmp_.path("sel.dat");
  touch(path, "x");
  Opened o = open_read(path, opentest::kFormat, -3);
  ASSERT_EQ(o.status, QZ_SUCCESS);
  EXPECT_EQ(o.d()->pings_avg, -3);
  EXPECT_EQ(o.d()->bounds[2], -90.0);
  EXPECT_EQ(o.d()->etime_i[0], 2062);
  EXPECT_DOUBLE_EQ(o.btime_d, -248016600.0);  // 1962-02-21 10:30:00
  EXPECT_EQ(o.d()->btime_d, o.btime_d);
  EXPECT_EQ(o.d()->timegap, 1.0);
  close_handle(o);
}

TEST_F(OpenTest, ProjectionCompanion) {
  const std::string path = tmp_.path("x");
  touch(path, "x");

  // Identifiers the projection module refuses: zone 61 does not exist, and
  // FOO names nothing.
  for (const std::string id : {"UTM61N", "FOO"}) {
    touch(path + ".prj", id + "\n");
    testing::internal::CaptureStderr();
    Opened bad = open_read(path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to initialize projection " + id + " from file " + path + ".prj\n\n");
    ASSERT_EQ(bad.status, QZ_SUCCESS);
    EXPECT_EQ(bad.d()->projection_active, 0);
    EXPECT_EQ(bad.d()->pjptr, nullptr);
    close_handle(bad);
  }

  touch(path + ".prj", "  UTM31N  trailing words\n");
  Opened good = open_read(path);
  ASSERT_EQ(good.status, QZ_SUCCESS);
  EXPECT_EQ(good.d()->projection_active, 1);
  EXPECT_STREQ(good.d()->projection_id, "UTM31N");
  EXPECT_NE(good.d()->pjptr, nullptr);
  EXPECT_EQ(close_handle(good), QZ_SUCCESS);

  // Written files take no projection.
  Opened w = open_write(path);
  ASSERT_EQ(w.status, QZ_SUCCESS);
  EXPECT_EQ(w.d()->projection_active, 0);
  close_handle(w);
}

TEST_F(OpenTest, StdinNamesReadStandardInput) {
  Opened o = open_read("stdin-and-more");
  ASSERT_EQ(o.status, QZ_SUCCESS);
  EXPECT_EQ(o.d()->qzfp, stdin);
  // The close releases standard input along with the descriptor; keep the
  // test process's own.
  o.d()->qzfp = nullptr;
  EXPECT_EQ(close_handle(o), QZ_SUCCESS);
}

// ---- the read buffer of plain streams ------------------------------------------------

// The buffer the C library reads a stream through (glibc's FILE).
const char *stream_buffer_of(FILE *fp) {
  return fp == nullptr ? nullptr : fp->_IO_buf_base;
}

TEST_F(OpenTest, ReadStreamsShareOneLargeBufferOwnedByTheDescriptor) {
  constexpr size_t kSlice = 256 * 1024;
  const std::string path = tmp_.path("big.dat");
  // Larger than one slice, so reading crosses buffer refills.
  std::string content(3 * kSlice + 123, '\0');
  for (size_t i = 0; i < content.size(); i++) content[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  touch(path, content);
  touch(path + ".2", "second");
  touch(path + ".3", "third");
  struct Case {
    const char *name;
    int filetype;
    int numfile;
    int streams;  // slices of the block
  };
  for (const Case &c : {Case{"one file", QZ_FILETYPE_STDIO, 1, 1}, Case{"three files", QZ_FILETYPE_STDIO, 3, 3},
                        Case{"xdr, optional third", QZ_FILETYPE_XDR, -3, 3}}) {
    SCOPED_TRACE(c.name);
    opentest::script.filetype = c.filetype;
    opentest::script.numfile = c.numfile;
    Opened o = open_read(path);
    ASSERT_EQ(o.status, QZ_SUCCESS);
    const char *block = static_cast<const char *>(o.d()->stream_buffer);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(stream_buffer_of(o.d()->qzfp), block);
    if (c.streams == 3) {
      EXPECT_EQ(stream_buffer_of(o.d()->qzfp2), block + kSlice);
      EXPECT_EQ(stream_buffer_of(o.d()->qzfp3), block + 2 * kSlice);
    }
    // Odd-sized reads give the file's bytes unchanged across refills.
    std::string got(content.size(), '\0');
    size_t at = 0;
    for (size_t n = 1; at < got.size(); n = n * 3 % 70001 + 1) {
      const size_t want = std::min(n, got.size() - at);
      ASSERT_EQ(fread(got.data() + at, 1, want, o.d()->qzfp), want);
      at += want;
    }
    EXPECT_TRUE(got == content);
    // TearDown finds the block released with the descriptor.
    EXPECT_EQ(close_handle(o), QZ_SUCCESS);
  }

  // Written files and standard input keep the C library's buffering.
  opentest::script.filetype = QZ_FILETYPE_STDIO;
  opentest::script.numfile = 1;
  Opened w = open_write(tmp_.path("out.dat"));
  ASSERT_EQ(w.status, QZ_SUCCESS);
  EXPECT_EQ(w.d()->stream_buffer, nullptr);
  EXPECT_EQ(close_handle(w), QZ_SUCCESS);
  Opened in = open_read("stdin");
  ASSERT_EQ(in.status, QZ_SUCCESS);
  EXPECT_EQ(in.d()->stream_buffer, nullptr);
  in.d()->qzfp = nullptr;  // keep the test process's standard input
  EXPECT_EQ(close_handle(in), QZ_SUCCESS);
}

// ---- the buffered stream -----------------------------------------------------------

class BufferedStreamTest : public OpenTest {
 protected:
  void SetUp() override {
    OpenTest::SetUp();
    opentest::script.filetype = QZ_FILETYPE_BUFFERED;
    const char *home = getenv("HOME");
    if (home != nullptr) old_home_ = home;
    setenv("HOME", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (old_home_.empty())
      unsetenv("HOME");
    else
      setenv("HOME", old_home_.c_str(), 1);
    OpenTest::TearDown();
  }
  // A file of `size` bytes in which no two nearby reads see the same bytes.
  std::string patterned_file(const char *name, size_t size, unsigned (*byte)(size_t)) {
    std::string content(size, '\0');
    for (size_t i = 0; i < size; i++) content[i] = static_cast<char>(byte(i));
    touch(tmp_.path(name), content);
    return content;
  }
  // Opens `name` with the stream buffer the defaults `setting` asks for.
  Opened open_with(const char *setting, const char *name) {
    touch(tmp_.path(".sonarcore_defaults"), setting);
    return open_read(tmp_.path(name));
  }
  // One qz_fileio_get of `step` bytes with `left` bytes to the end of the
  // file: all of them, or the rest and the end of the file seen. Returns the
  // count read.
  static size_t get_checked(Opened &o, char *buffer, size_t step, size_t left) {
    size_t size = step;
    int error = 0;
    const int status = qz_fileio_get(0, o.handle, buffer, &size, &error);
    if (step <= left) {
      EXPECT_EQ(status, QZ_SUCCESS) << step;
      EXPECT_EQ(size, step);
    } else {
      EXPECT_EQ(status, QZ_FAILURE);
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
      EXPECT_EQ(size, left);
      EXPECT_NE(feof(o.d()->qzfp), 0);
    }
    return size;
  }
  static size_t tracked_bytes() {
    int nalloc, nallocmax, overflow, error;
    size_t allocsize = 0;
    qz_memory_status(0, &nalloc, &nallocmax, &overflow, &allocsize, &error);
    return allocsize;
  }
  std::string old_home_;
};

TEST_F(BufferedStreamTest, UserSizedBufferAndShortReads) {
  const std::string path = tmp_.path("stream.dat");
  touch(path, std::string(200, 'a'));
  struct Case {
    const char *setting;
    bool buffered;
  };
  for (const Case &c : {Case{"", false}, Case{"fileiobuffer:0\n", false}, Case{"fileiobuffer:64\n", true}}) {
    SCOPED_TRACE(c.setting);
    touch(tmp_.path(".sonarcore_defaults"), c.setting);
    int error = 0;
    Opened o = open_read(path);
    ASSERT_EQ(o.status, QZ_SUCCESS);
    EXPECT_EQ(o.d()->stream_buffer != nullptr, c.buffered);
    if (c.buffered) {
      // Reopen the stream to see the size of the block it gets.
      ASSERT_EQ(qz_fileio_close(0, o.handle, &error), QZ_SUCCESS);
      EXPECT_EQ(o.d()->stream_buffer, nullptr);
      const size_t without = tracked_bytes();
      ASSERT_EQ(qz_fileio_open(0, o.handle, &error), QZ_SUCCESS);
      EXPECT_EQ(tracked_bytes() - without, 65544u);
    }

    char buffer[256];
    size_t size = 160;
    EXPECT_EQ(qz_fileio_get(0, o.handle, buffer, &size, &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    size = 100;  // 40 bytes are left
    EXPECT_EQ(qz_fileio_get(0, o.handle, buffer, &size, &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(size, 40u);
    size = 0;
    EXPECT_EQ(qz_fileio_get(0, o.handle, buffer, &size, &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    EXPECT_EQ(close_handle(o), QZ_SUCCESS);
  }
}

// Reads of every size in turn, some taken from the stream buffer, some
// larger than it holds, across its refills and the end of the file: the
// bytes, ftell and relative seeks stay those of one plain stream.
TEST_F(BufferedStreamTest, MixedReadsKeepBytesAndPosition) {
  const std::string content =
      patterned_file("mixed.dat", 300000, [](size_t i) { return static_cast<unsigned>((i * 7919u) >> 5); });
  // Signed sizes: a negative one seeks back that far before the next read.
  const std::vector<long> steps = {10,     40000, 3,     131067, 1000, -70000, 65536,
                                   70000, -40000, 32767, 32768, 5,      50000, 100000};
  for (const char *setting : {"", "fileiobuffer:64\n", "fileiobuffer:256\n"}) {
    SCOPED_TRACE(setting);
    Opened o = open_with(setting, "mixed.dat");
    ASSERT_EQ(o.status, QZ_SUCCESS);
    FILE *fp = o.d()->qzfp;
    std::string got;
    long pos = 0;
    for (const long step : steps) {
      if (step < 0) {
        ASSERT_EQ(fseek(fp, step, SEEK_CUR), 0);
        pos += step;
        ASSERT_EQ(ftell(fp), pos);
        continue;
      }
      got.assign(static_cast<size_t>(step), '\0');
      // The last read runs past the end.
      const size_t size = get_checked(o, got.data(), got.size(), content.size() - static_cast<size_t>(pos));
      ASSERT_FALSE(HasFailure());
      ASSERT_EQ(got.compare(0, size, content, static_cast<size_t>(pos), size), 0) << "at " << pos;
      pos += static_cast<long>(size);
      ASSERT_EQ(ftell(fp), pos);
    }
    EXPECT_EQ(pos, static_cast<long>(content.size()));
    EXPECT_EQ(close_handle(o), QZ_SUCCESS);
  }
}

// Small reads, as a datagram reader makes them, taken from inside the stream
// buffer, across its refills, and after bytes pushed back onto the stream
// (the same byte, which stays in the buffer, and another one, which the C
// library keeps apart): bytes, ftell and the end of the file as fread gives them.
TEST_F(BufferedStreamTest, SmallReadsAndPushedBackBytes) {
  const std::string content =
      patterned_file("small.dat", 140000, [](size_t i) { return static_cast<unsigned>((i * 131u) ^ (i >> 8)); });
  for (const char *setting : {"", "fileiobuffer:1\n", "fileiobuffer:64\n"}) {
    SCOPED_TRACE(setting);
    Opened o = open_with(setting, "small.dat");
    ASSERT_EQ(o.status, QZ_SUCCESS);
    FILE *fp = o.d()->qzfp;
    std::string expected = content;  // what the stream yields, pushed-back bytes included
    size_t pos = 0;                  // in expected
    long file_pos = 0;               // as ftell tells it
    char buffer[64];
    for (int i = 0; pos < expected.size(); i++) {
      if (i % 997 == 500) {
        // Push back the byte just read, or one that differs from it.
        const int c = i % 2 == 0 ? static_cast<unsigned char>(expected[pos - 1])
                                 : static_cast<unsigned char>(expected[pos - 1] ^ 0x5a);
        ASSERT_EQ(ungetc(c, fp), c);
        expected.insert(expected.begin() + static_cast<long>(pos), static_cast<char>(c));
        file_pos--;
        ASSERT_EQ(ftell(fp), file_pos);
      }
      const size_t size = get_checked(o, buffer, 1 + static_cast<size_t>(i * 7) % 23, expected.size() - pos);
      ASSERT_FALSE(HasFailure()) << "at " << pos;
      ASSERT_EQ(expected.compare(pos, size, buffer, size), 0) << "at " << pos;
      pos += size;
      file_pos += static_cast<long>(size);
      ASSERT_EQ(ftell(fp), file_pos) << "at " << pos;
    }
    EXPECT_EQ(file_pos, static_cast<long>(content.size()));
    EXPECT_EQ(close_handle(o), QZ_SUCCESS);
  }
}

TEST_F(BufferedStreamTest, WrittenBytesReadBack) {
  const std::string path = tmp_.path("rt.dat");
  touch(tmp_.path(".sonarcore_defaults"), "fileiobuffer:1\n");
  Opened w = open_write(path);
  ASSERT_EQ(w.status, QZ_SUCCESS);
  std::string text;
  for (int i = 0; i < 500; i++) text += std::to_string(i) + ",";
  size_t size = text.size();
  int error = 0;
  ASSERT_EQ(qz_fileio_put(0, w.handle, text.data(), &size, &error), QZ_SUCCESS);
  EXPECT_EQ(size, text.size());
  EXPECT_EQ(close_handle(w), QZ_SUCCESS);

  Opened r = open_read(path);
  ASSERT_EQ(r.status, QZ_SUCCESS);
  std::string back(text.size(), '\0');
  size = back.size();
  ASSERT_EQ(qz_fileio_get(0, r.handle, back.data(), &size, &error), QZ_SUCCESS);
  EXPECT_EQ(back, text);
  EXPECT_EQ(close_handle(r), QZ_SUCCESS);
}

// ---- caller input -------------------------------------------------------------------

struct InputSource {
  std::string data;
  size_t pos = 0;
  bool fail_reads = false;
  int closes = 0;
};
InputSource g_input;

int input_open(int verbose, void *sonarcore_ptr, char *definition, int *error) {
  auto *d = static_cast<qz_io_descriptor *>(sonarcore_ptr);
  if (std::string(definition) == "refuse") {
    *error = QZ_ERROR_OPEN_FAIL;
    return QZ_FAILURE;
  }
  return qz_mallocd(verbose, __FILE__, __LINE__, 16, &d->input_source, error);
}

int input_read(int, void *, size_t *size, char *buffer, int *error) {
  if (g_input.fail_reads) {
    *size = 0;
    *error = QZ_ERROR_READ_EOF;
    return QZ_FAILURE;
  }
  const size_t n = std::min(*size, g_input.data.size() - g_input.pos);
  memcpy(buffer, g_input.data.data() + g_input.pos, n);
  g_input.pos += n;
  *size = n;
  return QZ_SUCCESS;
}

int input_close(int, void *, int *) {
  g_input.closes++;
  return QZ_SUCCESS;
}

TEST_F(OpenTest, CallerInput) {
  g_input = InputSource{"abcdef", 0, false, 0};
  char definition[] = "source:1234";
  void *handle = nullptr;
  double btime_d, etime_d;
  int nb, na, ns, error = -1;
  ASSERT_EQ(qz_input_init(0, definition, opentest::kFormat, 0, 0, kBounds, kBegin, kEnd, 0.0, 1.0, &handle, &btime_d,
                          &etime_d, &nb, &na, &ns, input_open, input_read, input_close, &error),
            QZ_SUCCESS);
  auto *d = static_cast<qz_io_descriptor *>(handle);
  EXPECT_EQ(d->filetype, QZ_FILETYPE_INPUT);
  EXPECT_EQ(d->qzfp, nullptr);
  EXPECT_STREQ(d->file, "source:1234");
  EXPECT_EQ(d->pings_avg, 2);

  char buffer[8];
  size_t size = 4;
  EXPECT_EQ(qz_fileio_get(0, handle, buffer, &size, &error), QZ_SUCCESS);
  EXPECT_EQ(std::string(buffer, size), "abcd");
  g_input.fail_reads = true;
  size = 4;
  EXPECT_EQ(qz_fileio_get(0, handle, buffer, &size, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);

  EXPECT_EQ(qz_close(0, &handle, &error), QZ_SUCCESS);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(g_input.closes, 1);

  // A source that cannot be opened keeps its error and leaves no handle.
  char refused[] = "refuse";
  handle = reinterpret_cast<void *>(0x1);
  EXPECT_EQ(qz_input_init(0, refused, opentest::kFormat, 0, 0, kBounds, kBegin, kEnd, 0.0, 1.0, &handle, &btime_d,
                          &etime_d, &nb, &na, &ns, input_open, input_read, input_close, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(OpenTest, NeitherStreamNorSource) {
  auto d = std::make_unique<qz_io_descriptor>();
  char buffer[4];
  size_t size = 4;
  int error = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_fileio_get(0, d.get(), buffer, &size, &error), QZ_FAILURE);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qz_io file and socket pointers both NULL\n");
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

}  // namespace

}  // namespace test_open
