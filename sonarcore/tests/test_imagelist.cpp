// Imagelists: stereo pairs, single images by camera, nested lists and the
// warnings for pair entries that cannot be opened.
#include <gtest/gtest.h>
#include <sonarcore/qz_status.h>

#include <string>
#include <vector>

#include "sonarcore/io/qz_imagelist.hpp"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_imagelist {

namespace {

using qz::test::TempDir;
using qz::test::write_file;

// One list entry as walk() saw it. The paths are copied into strings because the next read reuses
// the character buffers.
struct Image {
  int status;
  std::string left, right, dpath;
  double time, dtime, quality;
};

// Reads a list to its end. A list that cannot be opened gives an empty vector, so callers check
// the size before they index.
std::vector<Image> walk(const std::string &list, int verbose = 0) {
  std::vector<Image> out;
  void *il = nullptr;
  int error = 0;
  if (qz::qz_imagelist_open(verbose, &il, list.c_str(), &error) != QZ_SUCCESS) return out;
  char p0[QZ_PATH_MAXLINE], p1[QZ_PATH_MAXLINE], dp[QZ_PATH_MAXLINE];
  Image im{};
  while (qz::qz_imagelist_read(verbose, il, &im.status, p0, p1, dp, &im.time, &im.dtime, &im.quality, &error) ==
         QZ_SUCCESS) {
    // The status is a set of bits, 3 meaning both images. The path of a side whose bit is clear is
    // replaced by an empty string, so whatever its buffer holds never reaches a comparison.
    im.left = im.status & qz::kImageLeft ? p0 : "";
    im.right = im.status & qz::kImageRight ? p1 : "";
    im.dpath = dp;
    out.push_back(im);
  }
  // The loop stops on any failure; this check tells the normal end of the list from a read error.
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  qz::qz_imagelist_close(verbose, &il, &error);
  EXPECT_EQ(il, nullptr);
  return out;
}

TEST(Imagelist, PairsSinglesCamerasAndNesting) {
  TempDir dir;
  for (const char *n : {"l.jpg", "r.jpg", "s.jpg"}) write_file(dir.path(n), std::string("img"));
  // A file that exists but has no bytes; the test expects it to be treated like one that cannot be
  // opened.
  write_file(dir.path("empty.jpg"), std::string());
  // The same s.jpg is listed here and in the outer list. Here it follows a camera line and comes
  // back with status 2, there it comes back with status 1.
  write_file(dir.path("inner.txt"), "#RIGHTCAMERA\ns.jpg 30.0\n");
  // Four of these lines yield an entry: the full pair, the pair with NULL on the left, s.jpg, and
  // the nested list with its one image. The empty/missing pair, the missing single image and the
  // lone NULL yield none.
  write_file(dir.path("outer.txt"),
             "# comment\nl.jpg r.jpg 10.0 0.5\nNULL r.jpg 11.0 0.5 0.25\n"
             "empty.jpg missing.jpg 12.0 0.5\ns.jpg 20.0 0.75\nmissing.jpg 21.0\n"
             "inner.txt\nNULL\n");
  testing::internal::CaptureStderr();
  const auto im = walk(dir.path("outer.txt"), 1);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(im.size(), 4u);
  EXPECT_EQ(im[0].status, 3);
  EXPECT_EQ(im[0].left, dir.path("l.jpg"));
  EXPECT_EQ(im[0].right, dir.path("r.jpg"));
  // This pair has no fifth column, and its quality comes back as 1.0. The next entry gives 0.25
  // there.
  EXPECT_EQ(im[0].quality, 1.0);
  EXPECT_EQ(im[1].status, 2);
  EXPECT_EQ(im[1].quality, 0.25);
  EXPECT_EQ(im[2].status, 1);
  EXPECT_EQ(im[2].time, 20.0);
  // For a single image the third column is the quality, while a pair has its time in that place.
  EXPECT_EQ(im[2].quality, 0.75);
  EXPECT_EQ(im[3].status, 2);  // the nested list's right camera
  EXPECT_EQ(im[3].right, dir.path("s.jpg"));
  // The list path is that of the nested list which holds the entry, not of the list that was
  // opened.
  EXPECT_EQ(im[3].dpath, dir.path("inner.txt"));
  EXPECT_NE(err.find("SONARCORE Warning: Imagelist entry skipped because it could not be opened!\n\tImagelist: " +
                     dir.path("outer.txt") + "\n\tFile:     " + dir.path("empty.jpg") + "\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("missing.jpg 21"), std::string::npos);

  void *il = nullptr;
  int error = 0;
  EXPECT_EQ(qz::qz_imagelist_open(0, &il, dir.path("none.txt").c_str(), &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
}

// A list saved on another system reads as its '\n' twin, its camera line
// first among them.
TEST(Imagelist, ForeignLineEndsAndByteOrderMarkReadAsUnix) {
  TempDir dir;
  for (const char *n : {"l.jpg", "r.jpg", "s.jpg"}) write_file(dir.path(n), std::string("img"));
  const std::string unix_list = "#RIGHTCAMERA\ns.jpg 30.0\nl.jpg r.jpg 10.0 0.5 0.25\ns.jpg 31.5 0.5\n";
  write_file(dir.path("a.txt"), unix_list);
  const auto expected = walk(dir.path("a.txt"));
  // Fixes the reference first, so that two equally empty results cannot pass as equal.
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(expected[0].status, 2);
  for (const auto &[name, body] : qz::test::foreign_texts(unix_list)) {
    SCOPED_TRACE(name);
    // The same file name is used again, so the directory part of the paths stays comparable.
    write_file(dir.path("a.txt"), body);
    const auto im = walk(dir.path("a.txt"));
    ASSERT_EQ(im.size(), expected.size());
    for (size_t i = 0; i < im.size(); ++i) {
      EXPECT_EQ(im[i].status, expected[i].status) << i;
      EXPECT_EQ(im[i].left, expected[i].left) << i;
      EXPECT_EQ(im[i].right, expected[i].right) << i;
      EXPECT_EQ(im[i].time, expected[i].time) << i;
      EXPECT_EQ(im[i].quality, expected[i].quality) << i;
    }
  }
}

}  // namespace

}  // namespace test_imagelist
