// Names whose format is read from the file, and list files, that cannot be
// opened (missing, or a folder): an open failure, never a format or an
// empty list.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "sonarcore/io/qz_imagelist.hpp"
#include "sonarcore/qz_datalist.h"
#include "sonarcore/qz_names.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_unopenable_inputs {

namespace {

// Tries four names, each as a missing file and as a folder. In both states the call must report an
// open failure and format 0, yet still fill in the root.
TEST(UnopenableInputs, FormatReadFromFirstBytes) {
  qz::test::TempDir dir;
  struct Case {
    const char *name;
    const char *root;
  };
  const Case cases[] = {{"a.all", "a"}, {"b_raw.all", "b"}, {"c.jsf", "c"}, {"d.raa", "d"}};
  for (const Case &c : cases) {
    for (bool folder : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (folder ? " folder" : " missing"));
      // The prefix keeps the two states apart in the one directory: f_a.all is created as a folder
      // while m_a.all never exists.
      const std::string path = dir.path(std::string(folder ? "f_" : "m_") + c.name);
      if (folder) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
      }
      // Starting values differ from the expected ones, so a passing check shows that the call
      // wrote root, format and error.
      char root[QZ_PATH_MAXLINE] = "unset";
      int format = -9, error = 0;
      EXPECT_EQ(qz_get_format(0, path.c_str(), root, &format, &error), QZ_FAILURE);
      EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
      EXPECT_EQ(format, 0);
      // The directory and prefix stay and the whole suffix goes: m_b_raw.all gives m_b.
      EXPECT_EQ(std::string(root), dir.path(std::string(folder ? "f_" : "m_") + c.root));
    }
  }
}

// On POSIX systems fopen can open a folder for reading and only the reads fail, so a null check
// alone would let it pass as an empty list.
TEST(UnopenableInputs, ListFilesThatAreFolders) {
  qz::test::TempDir dir;
  const std::string folder = dir.path("list.qz-1");
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  // A non-null start proves that the failed open clears the handle.
  void *dl = reinterpret_cast<void *>(1);
  int error = 0;
  EXPECT_EQ(qz_datalist_open(0, &dl, folder.c_str(), 0, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(dl, nullptr);
  void *il = nullptr;
  // Reset, or the code left by the datalist call would satisfy the next check.
  error = 0;
  EXPECT_EQ(qz::qz_imagelist_open(0, &il, folder.c_str(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  EXPECT_EQ(il, nullptr);
}

}  // namespace

}  // namespace test_unopenable_inputs
