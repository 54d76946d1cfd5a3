// The record-copy tool over the scripted format: a byte-identical copy of a
// file of every record kind, the dump of what each record holds, and a
// truncated input that ends the copy cleanly.
#include <gtest/gtest.h>

#include "qz_recordcopy.hpp"
#include "qz_scripted_driver.hpp"
#include "sonarcore/qz_open.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_recordcopy {

namespace sd = qz::test::scripted;

namespace {

// Builds six records whose order the tests index by position: a comment, the three-beam ping p1, a
// navigation record, an attitude record, the 600-beam ping p2 and an empty comment. It takes no
// input and returns equal records on each call, so separate calls can be compared or measured
// against one another. Inserting a record shifts both the expected counts and the dump indices.
std::vector<sd::Record> mixed_records() {
  sd::Record p1 = sd::ping(1000.25, -71.5, 41.25, {100.0, 101.5, 99.75}, 8.0, 45.0);
  p1.flags[1] = static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG);
  p1.amp = {12.0, 13.0, 14.0};
  p1.ss = {0.5, 0.0, 0.75};
  p1.ss_across = {-20.0, 0.0, 20.0};
  p1.ss_along = {0.0, 0.0, 0.0};
  p1.sonardepth = 4.0;
  sd::Record p2 = sd::ping(1001.25, -71.5, 41.26, std::vector<double>(600, 88.0));  // beyond the maxima
  return {
      sd::comment("first"), p1, sd::other(QZ_DATA_NAV, 1000.5, -71.5, 41.255), sd::other(QZ_DATA_ATTITUDE, 1000.6), p2,
      sd::comment("")};
}

TEST(RecordCopy, CopiesAScriptedFileByteForByte) {
  qz::test::TempDir dir;
  ASSERT_TRUE(sd::write_records(dir.path("in.qzs"), mixed_records()));
  std::vector<std::string> dump;
  qz::test::CopyResult r;
  {
    // Both sessions live in this inner block so that they are destroyed before the two files are
    // read back and compared; `r` and `dump` are declared outside it to survive.
    sd::Session in(dir.path("in.qzs"), sd::Session::Read);
    sd::Session out(dir.path("out.qzs"), sd::Session::Write);
    ASSERT_TRUE(in.ok() && out.ok());
    r = qz::test::copy_records(in.ptr(), out.ptr(), &dump);
  }
  EXPECT_EQ(r.records_read, 6);
  EXPECT_EQ(r.records_written, 6);
  // A complete input also ends with the end-of-file code, the same one the truncated input gives,
  // so the record counts are what tell the two endings apart.
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.write_error, 0);
  const auto a = qz::test::read_file(dir.path("in.qzs"));
  // Two unreadable or empty files would compare equal, so the input must be shown to hold bytes
  // first.
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, qz::test::read_file(dir.path("out.qzs")));

  ASSERT_EQ(dump.size(), 6u);
  EXPECT_EQ(dump[0], "kind 2 comment \"first\"");
  // Each beam prints as flag, depth, across-track and along-track. Beam 1 shows flag 5, the two
  // flag bits set in mixed_records combined, and its across-track 10 comes from sd::ping, as p1
  // does not set it.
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
  // The encoded sizes of records 0 and 1 add up to the offset where record 2 starts. Cutting 20
  // bytes past it leaves two whole records and the beginning of a third.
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

namespace {

// Through a real driver: write a format-71 file with qz_put_all and
// qz_put_comment, read it back with qz_get_all into registered arrays, and
// copy it byte for byte with copy_file.
TEST(RecordCopy, Format71WrittenReadAndCopied) {
  qz::test::TempDir dir;
  const std::string path = dir.path("a.qzv"), copy = dir.path("b.qzv");
  int error = 0, beams = 0, amps = 0, pixels = 0;
  {
    void *out = nullptr;
    ASSERT_EQ(qz_write_init(0, path.c_str(), QZF_QZVRTAIH, &out, &beams, &amps, &pixels, &error), QZ_SUCCESS) << error;
    // The writer's own store is fetched once and passed to each qz_put_all below.
    void *store = nullptr;
    qz_get_store(0, out, &store, &error);
    EXPECT_EQ(qz_put_comment(0, out, "made by a test", &error), QZ_SUCCESS) << error;
    const char flags[3] = {0, static_cast<char>(QZ_FLAG_MANUAL | QZ_FLAG_FLAG), 0};
    const double bath[3] = {100.0, 101.0, 102.0}, x[3] = {-10.0, 0.0, 10.0}, l[3] = {0.0, 0.0, 0.0};
    // Time advances by one second and latitude by 0.001 per ping, so the three pings differ. The
    // amplitude and sidescan counts are 0, which is why their arrays can be null.
    for (int i = 0; i < 3; i++) {
      const int t[7] = {2020, 5, 6, 7, 8, 9 + i, 0};
      double td = 0.0;
      qz_get_time(0, t, &td);
      EXPECT_EQ(qz_put_all(0, out, store, 1, QZ_DATA_DATA, t, td, -70.0, 40.0 + 0.001 * i, 0.0, 90.0, 3, 0, 0, flags,
                           bath, nullptr, x, l, nullptr, nullptr, nullptr, nullptr, &error),
                QZ_SUCCESS)
          << error;
    }
    ASSERT_EQ(qz_close(0, &out, &error), QZ_SUCCESS);
  }
  {
    const double bounds[4] = {-360, 360, -90, 90};
    const int bt[7] = {1930, 1, 1, 0, 0, 0, 0}, et[7] = {3000, 1, 1, 0, 0, 0, 0};
    double btd = 0, etd = 0;
    void *in = nullptr;
    ASSERT_EQ(qz_read_init(0, path.c_str(), QZF_QZVRTAIH, 1, 0, bounds, bt, et, 0.0, 1.0e9, &in, &btd, &etd, &beams,
                           &amps, &pixels, &error),
              QZ_SUCCESS);
    // The library receives the address of each pointer, not a buffer. It can therefore set `bath`
    // during reading and null it in qz_close, as the checks below require.
    char *flag = nullptr;
    double *bath = nullptr, *amp = nullptr, *bx = nullptr, *bl = nullptr, *ss = nullptr, *sx = nullptr, *sl = nullptr;
    for (void **h : {(void **)&bath, (void **)&bx, (void **)&bl})
      qz_register_array(0, in, QZ_ARRAYTYPE_BATH, 8, h, &error);
    qz_register_array(0, in, QZ_ARRAYTYPE_BATH, 1, (void **)&flag, &error);
    qz_register_array(0, in, QZ_ARRAYTYPE_AMP, 8, (void **)&amp, &error);
    for (void **h : {(void **)&ss, (void **)&sx, (void **)&sl}) qz_register_array(0, in, QZ_ARRAYTYPE_SS, 8, h, &error);
    sd::Outputs o(1, 1, 1);
    std::vector<int> kinds;
    for (;;) {
      const int status = qz_get_all(0, in, &o.store, &o.kind, o.time_i, &o.time_d, &o.navlon, &o.navlat, &o.speed,
                                    &o.heading, &o.distance, &o.altitude, &o.sonardepth, &o.nbath, &o.namp, &o.nss,
                                    flag, bath, amp, bx, bl, ss, sx, sl, o.comment.data(), &o.error);
      // The loop stops only when the status is a failure and the error is positive. A failure
      // status with a zero or negative error still counts as a record and its kind is kept.
      if (status != QZ_SUCCESS && o.error > 0) break;
      kinds.push_back(o.kind);
    }
    EXPECT_EQ(o.error, QZ_ERROR_READ_EOF);
    EXPECT_EQ(kinds, (std::vector<int>{QZ_DATA_COMMENT, QZ_DATA_DATA, QZ_DATA_DATA, QZ_DATA_DATA}));
    ASSERT_NE(bath, nullptr);
    qz_close(0, &in, &error);
    EXPECT_EQ(bath, nullptr);  // registered arrays go with the descriptor
  }
  std::vector<std::string> dump;
  // Four records are expected: the comment and three pings, so dump[2] is the second ping.
  const auto r = qz::test::copy_file(QZF_QZVRTAIH, path, copy, &dump);
  EXPECT_EQ(r.open_error, 0);
  EXPECT_EQ(r.records_written, 4);
  EXPECT_EQ(r.fatal_error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(r.close_error, 0);
  EXPECT_EQ(qz::test::read_file(path), qz::test::read_file(copy));
  ASSERT_EQ(dump.size(), 4u);
  EXPECT_EQ(dump[0], "kind 2 comment \"made by a test\"");
  EXPECT_NE(dump[2].find("beams 3"), std::string::npos) << dump[2];
}

}  // namespace

}  // namespace test_recordcopy
