// Copies through the library keep every record they read: real files and a
// file built byte by byte with the arrays real files lack.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "gsf_fixture.hpp"
#include "gsf_records_equal.hpp"
#include "gsf_test_util.hpp"
#include "qzgsf.h"

namespace test_qzgsf_copy {

namespace {

using namespace gsftest;

// Every record of src into dst, read and written by the library.
int copy_through_library(const std::string &src, const std::string &dst) {
  int in = 0, out = 0;
  if (gsfOpen(src.c_str(), GSF_READONLY, &in) != 0) return -1;
  if (gsfOpen(dst.c_str(), GSF_CREATE, &out) != 0) {
    gsfClose(in);
    return -1;
  }
  gsfRecords rec{};
  gsfDataID id{};
  int n = 0;
  // Reading stops at the end of the file and at a read error alike, so callers must check the
  // count they get back.
  while (n >= 0 && gsfRead(in, GSF_NEXT_RECORD, &id, &rec, nullptr, 0) > 0) {
    // A failed write turns the count negative, which ends the loop: after 3 copied records n
    // becomes -4, and after none it becomes -1.
    if (gsfWrite(out, &id, &rec) < 0)
      n = -1 - n;
    else
      n++;
  }
  gsfFree(&rec);
  gsfClose(in);
  // A failed close of the output makes the whole copy fail, even if each write succeeded.
  if (gsfClose(out) != 0) return -1;
  return n;
}

TEST(GsfCopy, EverySharedFileCopiesToEqualRecords) {
  TempDir tmp;
  const std::string dir = testdata() + "/gsf/";
  for (const char *name :
       {"gsf3_09_test_file.gsf", "gsf3_06_4pings.gsf", "gsf2_09_132pings.gsf", "comment.gsf", "history.gsf"}) {
    SCOPED_TRACE(name);
    const int n = copy_through_library(dir + name, tmp.file("copy.gsf"));
    ASSERT_GT(n, 0);
    // A difference in count or ids gives -1, which cannot equal n because n is above zero here.
    EXPECT_EQ(expect_same_records(dir + name, tmp.file("copy.gsf")), n);
  }
}

TEST(GsfCopy, ObsoleteTvgAndCompressedArraysSurviveUnchanged) {
  TempDir tmp;
  const std::vector<unsigned char> bytes = ArraysFile::file();
  spit(tmp.file("arrays.gsf"), bytes);

  // What the reader makes of the bytes.
  int h = 0;
  ASSERT_EQ(gsfOpen(tmp.file("arrays.gsf").c_str(), GSF_READONLY, &h), 0);
  gsfRecords rec{};
  gsfDataID id{};
  // The first read takes the header and the second the ping, both into the same structure.
  ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);
  ASSERT_GT(gsfRead(h, GSF_NEXT_RECORD, &id, &rec, nullptr, 0), 0);
  ASSERT_EQ(id.recordID, GSF_RECORD_SWATH_BATHYMETRY_PING);
  const gsfSwathBathyPing &p = rec.mb_ping;
  ASSERT_EQ(p.number_beams, ArraysFile::kBeams);
  ASSERT_NE(p.depth, nullptr);
  ASSERT_NE(p.depth_error, nullptr);
  ASSERT_NE(p.across_track_error, nullptr);
  ASSERT_NE(p.along_track_error, nullptr);
  ASSERT_NE(p.quality_flags, nullptr);
  ASSERT_NE(p.beam_flags, nullptr);
  ASSERT_NE(p.tvg_db, nullptr);
  EXPECT_EQ(p.across_track, nullptr);  // compressed: kept, not decoded
  for (int i = 0; i < ArraysFile::kBeams; i++) {
    SCOPED_TRACE(i);
    // Stored integer over multiplier, minus offset: 8630 at multiplier 10000 and offset -12 would
    // give 0.863 + 12 = 12.863.
    EXPECT_DOUBLE_EQ(p.depth[i], ArraysFile::kDepth[i] / ArraysFile::kDepthMultiplier - ArraysFile::kDepthOffset);
    EXPECT_DOUBLE_EQ(p.depth_error[i], ArraysFile::kDepthError[i] / ArraysFile::kErrorMultiplier);
    EXPECT_DOUBLE_EQ(p.across_track_error[i], ArraysFile::kAcrossError[i] / ArraysFile::kErrorMultiplier);
    EXPECT_DOUBLE_EQ(p.along_track_error[i], ArraysFile::kAlongError[i] / ArraysFile::kErrorMultiplier);
    EXPECT_EQ(p.quality_flags[i], ArraysFile::kQuality[i]);
    EXPECT_EQ(p.beam_flags[i], ArraysFile::kBeamFlags[i]);
    EXPECT_DOUBLE_EQ(p.tvg_db[i], ArraysFile::kTvg[i] / ArraysFile::kTvgMultiplier);
  }
  const gsfArrayBytes &c = p.compressed[GSF_SUB_ACROSS_TRACK - 1];
  // The size is settled before the vector below is built from c.bytes and c.size.
  ASSERT_EQ(c.size, sizeof ArraysFile::kCompressed);
  EXPECT_EQ(std::vector<unsigned char>(c.bytes, c.bytes + c.size),
            std::vector<unsigned char>(std::begin(ArraysFile::kCompressed), std::end(ArraysFile::kCompressed)));
  EXPECT_EQ(p.scaleFactors.scaleTable[GSF_SUB_ACROSS_TRACK - 1].compressionFlag, 0x01);
  gsfFree(&rec);
  gsfClose(h);

  // A copy, and a copy of the copy, are the same bytes.
  ASSERT_EQ(copy_through_library(tmp.file("arrays.gsf"), tmp.file("one.gsf")), 2);
  // The 2 records are the header and the ping. Comparing the files' bytes also covers framing and
  // padding, which a comparison of fields would not see.
  EXPECT_EQ(slurp(tmp.file("one.gsf")), bytes);
  ASSERT_EQ(copy_through_library(tmp.file("one.gsf"), tmp.file("two.gsf")), 2);
  EXPECT_EQ(slurp(tmp.file("two.gsf")), bytes);
}

// Copying one member leaves the target's others alone and reuses its blocks.
TEST(GsfCopy, OneRecordCopyTouchesOnlyItsMember) {
  // Both start zeroed, so members not filled in below hold null pointers when gsfFree gets the
  // structures.
  gsfRecords src{}, dst{};
  src.svp.number_points = 2;
  src.svp.depth = static_cast<double *>(std::malloc(2 * sizeof(double)));
  src.svp.sound_speed = static_cast<double *>(std::malloc(2 * sizeof(double)));
  src.svp.depth[0] = 1, src.svp.depth[1] = 2, src.svp.sound_speed[0] = 1500, src.svp.sound_speed[1] = 1490;
  src.comment.comment = strdup("source");
  // The length counts the closing NUL: 6 letters and 1 here, 4 and 1 for "kept".
  src.comment.comment_length = 7;
  dst.comment.comment = strdup("kept");
  dst.comment.comment_length = 5;
  ASSERT_EQ(gsfCopyRecord(&dst, &src, GSF_RECORD_SOUND_VELOCITY_PROFILE), 0);
  expect_same_record(GSF_RECORD_SOUND_VELOCITY_PROFILE, src, dst);
  // The copy must have a block of its own, since src and dst are each passed to gsfFree at the
  // end.
  EXPECT_NE(dst.svp.depth, src.svp.depth);
  // src holds a comment too, so a copy of the whole structure would have put "source" here.
  EXPECT_STREQ(dst.comment.comment, "kept");
  // Id 0 and, below, the id after GSF_RECORD_ATTITUDE lie just outside the range that can be
  // copied, and both are refused.
  EXPECT_EQ(gsfCopyRecord(&dst, &src, 0), -1);
  EXPECT_EQ(gsfLastError(), GSF_ERR_BAD_ARGUMENT);
  EXPECT_EQ(gsfCopyRecord(&dst, &src, GSF_RECORD_ATTITUDE + 1), -1);
  gsfFree(&src);
  gsfFree(&dst);
}

}  // namespace

}  // namespace test_qzgsf_copy
