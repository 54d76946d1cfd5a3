// The fixture helpers that format tests use to make their input files.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "sonarcore/qz_binary.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_fixture {

namespace {

TEST(Fixture, BuildsWritesAndReadsBack) {
  std::string where;
  {
    qz::test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    where = dir.path();
    qz::test::Bytes rec(QZ_BIG_ENDIAN);
    rec.u32(0).u16(0x1234).text("EM", 4).f64(-2.5);
    rec.patch<uint32_t>(0, static_cast<uint32_t>(rec.size()));
    ASSERT_TRUE(qz::test::write_file(dir.path("rec.bin"), rec.data()));
    const auto back = qz::test::read_file(dir.path("rec.bin"));
    ASSERT_EQ(back.size(), 18u);
    int len = 0;
    qz_get_binary_int(0, back.data(), &len);
    EXPECT_EQ(len, 18);
    EXPECT_EQ(back[4], 0x12);
    EXPECT_EQ(back[6], 'E');
    EXPECT_EQ(back[9], 0);
    double d = 0;
    qz_get_binary_double(0, back.data() + 10, &d);
    EXPECT_EQ(d, -2.5);
  }
  EXPECT_FALSE(std::filesystem::exists(where));
}

TEST(Fixture, SampleFiles) {
  const std::string path = qz::test::testdata("all/em710_g.all");
  QZ_REQUIRE_FILE(path);
  EXPECT_GT(std::filesystem::file_size(path), 0u);
}

// A missing sample file is a broken checkout: the test fails rather than skips.
TEST(Fixture, MissingSampleFileFails) {
  EXPECT_FATAL_FAILURE(QZ_REQUIRE_FILE(std::string("/nonexistent/qz/em710_g.all")), "missing sample file");
}

}  // namespace

}  // namespace test_fixture
