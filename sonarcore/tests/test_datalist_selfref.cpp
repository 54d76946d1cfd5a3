// Datalists that name a list already being read: such entries are skipped
// with a notice, so a list is never walked inside itself.
#include <gtest/gtest.h>
#include <sonarcore/qz_datalist.h>
#include <sonarcore/qz_status.h>

#include <chrono>
#include <string>
#include <vector>

#include "sonarcore/tests/qz_fixture.hpp"

namespace test_datalist_selfref {

namespace {

using qz::test::TempDir;
using qz::test::write_file;

// Names of the entries of a whole walk, and the walk's standard error.
struct Walk {
  std::vector<std::string> names;
  std::string err;
  int last_error = 0;
  double seconds = 0;
};

Walk walk_names(const std::string &list) {
  Walk w;
  void *dl = nullptr;
  int error = 0;
  testing::internal::CaptureStderr();
  const auto t0 = std::chrono::steady_clock::now();
  if (qz_datalist_open(0, &dl, list.c_str(), 0, &error) == QZ_SUCCESS) {
    char path[QZ_PATH_MAXLINE], dpath[QZ_PATH_MAXLINE];
    int format = 0;
    double weight = 0;
    while (qz_datalist_read(0, dl, path, dpath, &format, &weight, &error) == QZ_SUCCESS) w.names.push_back(path);
    w.last_error = error;
    qz_datalist_close(0, &dl, &error);
  }
  w.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  w.err = testing::internal::GetCapturedStderr();
  return w;
}

TEST(DatalistSelfReference, FuzzInputListingItselfTwiceEndsAtOnce) {
  const auto input =
      qz::test::read_file(std::string(QZ_SOURCE_DIR) + "/sonarcore/tests/data/datalist-selfref-twice.bin");
  ASSERT_GT(input.size(), 1u) << "test input missing";
  TempDir dir;
  // Byte 0 selects the fuzzing mode; the rest is the list.
  write_file(dir.path("datalist.qz-1"), std::vector<unsigned char>(input.begin() + 1, input.end()));
  const Walk w = walk_names(dir.path("datalist.qz-1"));
  EXPECT_LT(w.seconds, 0.3);
  EXPECT_TRUE(w.names.empty());
  EXPECT_EQ(w.last_error, QZ_ERROR_READ_EOF);
  EXPECT_NE(w.err.find("Datalist entry skipped because that list is already being read!\n"), std::string::npos)
      << w.err;
}

TEST(DatalistSelfReference, EachRealFileOnce) {
  struct Case {
    const char *name;
    std::vector<std::pair<std::string, std::string>> lists;  // file, body; the first is opened
    std::vector<std::string> expect;
    int notices;
  };
  const std::vector<Case> cases = {
      {"itself twice", {{"a.qz-1", "f.qz57 57\na.qz-1 -1\na.qz-1 -1\ng.qz57 57\n"}}, {"f.qz57", "g.qz57"}, 2},
      {"two lists naming each other",
       {{"a.qz-1", "f.qz57 57\nb.qz-1 -1\n"}, {"b.qz-1", "g.qz57 57\na.qz-1 -1\nb.qz-1 -1\n"}},
       {"f.qz57", "g.qz57"},
       2},
      // Through a different spelling of the same file.
      {"itself by another name", {{"a.qz-1", "f.qz57 57\n./a.qz-1 -1\n"}}, {"f.qz57"}, 1},
      // A list named twice one after the other is not nested: read twice.
      {"sibling lists", {{"a.qz-1", "b.qz-1 -1\nb.qz-1 -1\n"}, {"b.qz-1", "f.qz57 57\n"}}, {"f.qz57", "f.qz57"}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.path("f.qz57"), std::string("x"));
    write_file(dir.path("g.qz57"), std::string("x"));
    for (const auto &[file, body] : c.lists) write_file(dir.path(file), body);
    const Walk w = walk_names(dir.path(c.lists.front().first));
    std::vector<std::string> expect;
    for (const auto &e : c.expect) expect.push_back(dir.path(e));
    EXPECT_EQ(w.names, expect);
    EXPECT_EQ(w.last_error, QZ_ERROR_READ_EOF);
    int notices = 0;
    for (auto at = w.err.find("already being read"); at != std::string::npos;
         at = w.err.find("already being read", at + 1))
      ++notices;
    EXPECT_EQ(notices, c.notices) << w.err;
    EXPECT_LT(w.seconds, 0.3);
  }
}

}  // namespace

}  // namespace test_datalist_selfref
