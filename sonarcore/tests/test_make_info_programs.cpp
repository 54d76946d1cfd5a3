// The companion maker with the suite's own statistics, conversion and
// listing programs: every swath sample of testdata/ gets the companions its
// format calls for, and they read back; a maker that fails leaves nothing.
#include <gtest/gtest.h>
#include <sonarcore/qz_access.h>
#include <sonarcore/qz_info.h>
#include <sonarcore/qz_names.h>
#include <sonarcore/qz_open.h>
#include <sonarcore/qz_status.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/tests/qz_fixture.hpp"

namespace test_make_info_programs {

namespace {

namespace fs = std::filesystem;

// PATH with the given folder first, restored at the end of the test.
class PathFirst {
 public:
  explicit PathFirst(const std::string &dir) : old_(std::getenv("PATH") ? std::getenv("PATH") : "") {
    setenv("PATH", (dir + ":" + old_).c_str(), 1);
  }
  ~PathFirst() { setenv("PATH", old_.c_str(), 1); }

 private:
  std::string old_;
};

long long lines_of(const std::string &path) {
  const auto bytes = qz::test::read_file(path);
  return std::count(bytes.begin(), bytes.end(), '\n');
}

// Survey records of a file through the library.
int pings(const std::string &path, int format) {
  const double bounds[4] = {-360, 360, -90, 90};
  const int btime[7] = {1962, 1, 1, 0, 0, 0, 0}, etime[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *sonar = nullptr;
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0, n = 0;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime, etime, 0.0, 1.0e9, &sonar, &btime_d, &etime_d, &nb,
                   &na, &ns, &error) != QZ_SUCCESS)
    return -1;
  void *store = nullptr;
  qz_get_store(0, sonar, &store, &error);
  for (int kind = 0;;) {
    error = 0;
    if (qz_read_ping(0, sonar, store, &kind, &error) != QZ_SUCCESS && error > 0) break;
    if (kind == QZ_DATA_DATA && error <= 0) ++n;
  }
  qz_close(0, &sonar, &error);
  return n;
}

TEST(MakeInfoPrograms, EverySampleGetsItsCompanions) {
  PathFirst path(QZ_BIN_DIR);
  int made = 0;
  for (const auto &entry : fs::recursive_directory_iterator(QZ_TESTDATA_DIR)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".all" && ext != ".kmall" && ext != ".gsf" && ext != ".r2rnav" && ext != ".m77t")) continue;
    SCOPED_TRACE(entry.path().string());
    qz::test::TempDir dir;
    const std::string data = dir.path(entry.path().filename().string());
    fs::copy_file(entry.path(), data);
    int format = 0, error = 0;
    ASSERT_EQ(qz_get_format(0, data.c_str(), nullptr, &format, &error), QZ_SUCCESS);
    ASSERT_GT(format, 0);
    ASSERT_EQ(qz_make_info(0, false, data.c_str(), format, &error), QZ_SUCCESS);
    ++made;

    qz_info info;
    ASSERT_EQ(qz_get_info(0, data.c_str(), &info, 0, &error), QZ_SUCCESS);
    EXPECT_EQ(info.nrecords, pings(data, format));
    if (qz_should_make_fbt(0, format)) {
      ASSERT_TRUE(fs::exists(data + ".fbt"));
      EXPECT_EQ(pings(data + ".fbt", QZF_QZVRTAIH), info.nrecords);
    }
    if (qz_should_make_fnv(0, format)) {
      ASSERT_TRUE(fs::exists(data + ".fnv"));
      EXPECT_EQ(lines_of(data + ".fnv"), info.nrecords);
      EXPECT_EQ(pings(data + ".fnv", QZF_QZPRONAV), info.nrecords);
    }
    // Nothing but the data file and its companions.
    for (const auto &f : fs::directory_iterator(dir.path())) {
      const std::string name = f.path().string();
      EXPECT_TRUE(name == data || name == data + ".inf" || name == data + ".fbt" || name == data + ".fnv") << name;
    }
  }
  EXPECT_GE(made, 13);
}

// Makers that exit with a failure after writing something: the listing
// that the maker takes from standard output is not kept, and no temporary
// file stays behind.
TEST(MakeInfoPrograms, FailingMakersLeaveNoCompanion) {
  qz::test::TempDir dir;
  fs::create_directory(dir.path("bin"));
  for (const char *prog : {"swathstats", "swathconvert", "swathtable"}) {
    const std::string script = dir.path(std::string("bin/") + prog);
    qz::test::write_file(script, std::string("#!/bin/sh\necho partial\nexit 3\n"));
    chmod(script.c_str(), 0755);
  }
  PathFirst path(dir.path("bin"));
  const std::string data = dir.path("a.qz57");
  qz::test::write_file(data, std::string("x"));
  int error = 0;
  ASSERT_EQ(qz_make_info(0, true, data.c_str(), 57, &error), QZ_SUCCESS);
  std::vector<std::string> left;
  for (const auto &f : fs::directory_iterator(dir.path())) left.push_back(f.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"a.qz57", "bin"}));
}

}  // namespace

}  // namespace test_make_info_programs
