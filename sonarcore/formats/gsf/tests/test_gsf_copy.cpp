// Format 121 copies record by record (the record-copy harness): the copy's
// records equal the source's, field for field and array for array.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extlibs/qzgsf/tests/support/gsf_fixture.hpp"
#include "extlibs/qzgsf/tests/support/gsf_records_equal.hpp"
#include "gsf_support.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_recordcopy.hpp"

namespace test_gsf_copy {

namespace {

TEST(Gsf121Copy, EverySharedFileCopiesToEqualRecords) {
  qz::test::TempDir dir;
  for (const char *name :
       {"gsf3_09_test_file.gsf", "gsf3_06_4pings.gsf", "gsf2_09_132pings.gsf", "comment.gsf", "history.gsf"}) {
    SCOPED_TRACE(name);
    const std::string src = gsftest::gsf_file(name), dst = dir.path("copy.gsf");
    // With the dump the store's values are extracted too, as a converting
    // program does before writing.
    for (bool dump : {false, true}) {
      SCOPED_TRACE(dump ? "with dump" : "plain");
      std::vector<std::string> lines;
      const auto r = qz::test::copy_file(QZF_GSFGENMB, src, dst, dump ? &lines : nullptr);
      EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
      EXPECT_EQ(r.skipped, 0);
      EXPECT_EQ(r.records_written, r.records_read);
      EXPECT_EQ(gsftest::expect_same_records(src, dst), r.records_read);
    }
  }
}

TEST(Gsf121Copy, ObsoleteTvgAndCompressedArraysSurviveUnchanged) {
  qz::test::TempDir dir;
  const std::vector<unsigned char> bytes = gsftest::ArraysFile::file();
  ASSERT_TRUE(qz::test::write_file(dir.path("arrays.gsf"), bytes));
  const auto r = qz::test::copy_file(QZF_GSFGENMB, dir.path("arrays.gsf"), dir.path("copy.gsf"));
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.records_written, 2);
  EXPECT_EQ(qz::test::read_file(dir.path("copy.gsf")), bytes);
}

}  // namespace

}  // namespace test_gsf_copy
