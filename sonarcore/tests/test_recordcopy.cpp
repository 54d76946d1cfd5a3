// The record-copy tool over the scripted format: a byte-identical copy of a
// file of every record kind, the dump of what each record holds, and a
// truncated input that ends the copy cleanly.
#include <gtest/gtest.h>

#include "qz_recordcopy.hpp"
#include "qz_scripted_driver.hpp"
#include "sonarcore/tests/qz_fixture.hpp"

namespace sd = qz::test::scripted;

namespace {

std::vector<sd::Record> mixed_records() {
  sd::Record p1 = sd::ping(1000.25, -71.5, 41.25, {100.0, 101.5, 99.75}, 8.0, 45.0);
  p1.flags[1] = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
  p1.amp = {12.0, 13.0, 14.0};
  p1.ss = {0.5, 0.0, 0.75};
  p1.ss_across = {-20.0, 0.0, 20.0};
  p1.ss_along = {0.0, 0.0, 0.0};
  p1.sonardepth = 4.0;
  sd::Record p2 = sd::ping(1001.25, -71.5, 41.26, std::vector<double>(600, 88.0));  // beyond the maxima
  return {sd::comment("first"), p1, sd::other(QZ_DATA_NAV, 1000.5, -71.5, 41.255),
          sd::other(QZ_DATA_ATTITUDE, 1000.6), p2, sd::comment("")};
}

TEST(RecordCopy, CopiesAScriptedFileByteForByte) {
  qz::test::TempDir dir;
  ASSERT_TRUE(sd::write_records(dir.path("in.qzs"), mixed_records()));
  std::vector<std::string> dump;
  qz::test::CopyResult r;
  {
    sd::Session in(dir.path("in.qzs"), sd::Session::Read);
    sd::Session out(dir.path("out.qzs"), sd::Session::Write);
    ASSERT_TRUE(in.ok() && out.ok());
    r = qz::test::copy_records(in.ptr(), out.ptr(), &dump);
  }
  EXPECT_EQ(r.records_read, 6);
  EXPECT_EQ(r.records_written, 6);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.write_error, 0);
  const auto a = qz::test::read_file(dir.path("in.qzs"));
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, qz::test::read_file(dir.path("out.qzs")));

  ASSERT_EQ(dump.size(), 6u);
  EXPECT_EQ(dump[0], "kind 2 comment \"first\"");
  EXPECT_EQ(dump[1],
            "kind 1 time 1000.250000 lon -71.500000000 lat 41.250000000 speed 8.0000 heading 45.0000"
            " beams 3 amps 3 pixels 3 b0[0 100.0000 0.0000 0.0000] b1[5 101.5000 10.0000 0.0000]"
            " b2[0 99.7500 20.0000 0.0000] a0[12.0000] a1[13.0000] a2[14.0000]"
            " s0[0.5000 -20.0000 0.0000] s1[0.0000 0.0000 0.0000] s2[0.7500 20.0000 0.0000]");
  EXPECT_EQ(dump[3], "kind 18");  // no values to extract
  EXPECT_NE(dump[4].find("beams 600"), std::string::npos);
}

TEST(RecordCopy, TruncatedInputEndsTheCopyWithWhatWasWhole) {
  qz::test::TempDir dir;
  auto bytes = sd::encode_all(mixed_records());
  const size_t first_two = sd::encode(mixed_records()[0]).size() + sd::encode(mixed_records()[1]).size();
  bytes.resize(first_two + 20);  // the third record cut short
  ASSERT_TRUE(qz::test::write_file(dir.path("cut.qzs"), bytes));
  sd::Session in(dir.path("cut.qzs"), sd::Session::Read);
  sd::Session out(dir.path("out.qzs"), sd::Session::Write);
  const auto r = qz::test::copy_records(in.ptr(), out.ptr());
  EXPECT_EQ(r.records_written, 2);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
}

}  // namespace
