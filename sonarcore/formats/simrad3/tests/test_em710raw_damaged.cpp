// Format 58 on damaged inputs kept in tests/data: each reads to its end
// through the library's entry points with the errors it should give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "em710_support.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_em710raw_damaged {

using namespace em710test;

namespace {

std::string damaged_input(const char *name) {
  return std::string(QZ_SOURCE_DIR) + "/sonarcore/formats/simrad3/tests/data/" + name;
}

}  // namespace

// A datagram cut short by the end of a file past 2 and 4 GB (a sparse file
// whose hole the reader is set past, as if it had read it): the warning
// gives the datagram's offset in the file, not the count the reader keeps
// in an int, which has wrapped there.
TEST(Em710rawDamagedInputs, CutPastTwoAndFourGigabytesGivesTheTrueOffset) {
  const std::string path = sample("em710_g.all");
  QZ_REQUIRE_FILE(path);
  const std::vector<unsigned char> bytes = qz::test::read_file(path);
  ASSERT_GT(bytes.size(), 200u);
  qz::test::TempDir dir;
  for (const long long at : {(1LL << 31) + 3, (1LL << 32) + 5}) {
    SCOPED_TRACE(at);
    const std::string name = dir.path("cut.all");
    const int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool written = pwrite(fd, bytes.data(), 200, static_cast<off_t>(at)) == 200;  // the first datagram, cut
    close(fd);
    ASSERT_TRUE(written);
    Reader r(name);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(fseeko(r.d()->qzfp, static_cast<off_t>(at), SEEK_SET), 0);
    r.d()->file_bytes_read = static_cast<int>(static_cast<uint32_t>(at));
    int error = 0;
    testing::internal::CaptureStderr();
    for (int guard = 0; guard < 1000 && (r.next(&error) == QZ_SUCCESS || error <= 0); guard++) {}
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    EXPECT_NE(err.find("cut short inside a datagram at byte " + std::to_string(at) + "\n"), std::string::npos) << err;
  }
}

// A cut-down copy whose only position datagram survives and whose pings
// carry damaged dates years away from it: placing those pings from the fix
// gives longitudes of thousands of degrees. Such a ping is unintelligible
// (-9) and reading goes on to the end of the file; no ping comes back with
// a position outside the globe.
TEST(Em710rawDamagedInputs, PingPlacedFarOffTheGlobeIsUnintelligible) {
  const std::string path = damaged_input("position_far_outside.all");
  QZ_REQUIRE_FILE(path);
  int nalloc0 = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc0, &nallocmax, &overflow, &size, &error);
  std::vector<int> errors;
  int surveys = 0;
  {
    Reader r(path);
    ASSERT_TRUE(r.ok()) << r.open_error();
    std::vector<char> flag(1024), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(1024), amp(1024), bx(1024), by(1024), ss(2048), sx(2048), sy(2048);
    void *store = nullptr;
    int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
    double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
    for (int calls = 0; calls < 1000; ++calls) {
      const int status = qz_get_all(0, r.d(), &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance,
                                    &altitude, &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(),
                                    bx.data(), by.data(), ss.data(), sx.data(), sy.data(), comment.data(), &error);
      if (status == QZ_SUCCESS) {
        if (kind == QZ_DATA_DATA) {
          ++surveys;
          EXPECT_GE(lon, -180.0);
          EXPECT_LE(lon, 360.0);
          EXPECT_GE(lat, -90.0);
          EXPECT_LE(lat, 90.0);
        }
        continue;
      }
      errors.push_back(error);
      if (error > 0) break;
    }
  }
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back(), QZ_ERROR_READ_EOF);
  EXPECT_NE(std::find(errors.begin(), errors.end(), QZ_ERROR_UNINTELLIGIBLE), errors.end());
  int nalloc1 = 0;
  qz_memory_status(0, &nalloc1, &nallocmax, &overflow, &size, &error);
  EXPECT_EQ(nalloc1, nalloc0);
}

// The datagrams of a file by their length fields: offset and type of each.
std::vector<std::pair<long long, int>> datagrams(const std::vector<unsigned char> &bytes) {
  std::vector<std::pair<long long, int>> out;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const size_t n = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<size_t>(bytes[at + 3]) << 24;
    out.emplace_back(static_cast<long long>(at), bytes[at + 5]);
    at += 4 + n;
  }
  return out;
}

// A file that ends after some datagrams of a ping (a raw range datagram
// without the depths and seabed image that would complete it) loses that
// ping: the reader says so, with the offset of its first datagram, and
// hands out every whole ping before it. A file ending between pings, or
// after whole pings, gives no such word.
TEST(Em710rawDamagedInputs, AFileEndingInsideAPingSaysSo) {
  constexpr int kRawRange = 78, kDepths = 88, kSeabed = 89;
  const struct {
    const char *name;
    const char *file;
    int cut_before_depths;  // cut in front of this depth datagram (0-based); -1: the file whole
    int pings;
  } cases[] = {
      {"whole file", "em710_g.all", -1, 10},
      {"cut after the raw range of the third ping", "em710_g.all", 2, 2},
      {"cut in front of the first ping's depths", "em710_g.all", 0, 0},
      {"recorded ending with a raw range datagram", "em2040_0077_belgica.all", -1, 9},
  };
  qz::test::TempDir dir;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = sample(c.file);
    QZ_REQUIRE_FILE(path);
    std::vector<unsigned char> bytes = qz::test::read_file(path);
    const auto list = datagrams(bytes);
    // The ping left open at the end: its first datagram after the last
    // seabed image (or the file's start), if any ping datagram follows.
    size_t end = list.size();
    if (c.cut_before_depths >= 0) {
      int seen = 0;
      for (size_t k = 0; k < list.size(); k++)
        if (list[k].second == kDepths && seen++ == c.cut_before_depths) end = k;
      bytes.resize(static_cast<size_t>(list[end].first));
    }
    long long open_at = -1;
    for (size_t k = 0; k < end; k++) {
      if (list[k].second == kSeabed) open_at = -1;
      if (list[k].second == kRawRange && open_at < 0) open_at = list[k].first;
    }
    const std::string name = dir.path("in.all");
    ASSERT_TRUE(qz::test::write_file(name, bytes));
    // Format 59 reads these datagrams too, and gathers its pings alike.
    for (const int format : {QZF_EM710RAW, QZF_EM710TVX}) {
      SCOPED_TRACE(format);
      Reader r(name, 0, format);
      ASSERT_TRUE(r.ok());
      int error = 0, pings = 0;
      testing::internal::CaptureStderr();
      for (int guard = 0; guard < 1000; guard++) {
        if (r.next(&error) == QZ_SUCCESS) {
          if (r.store()->kind == QZ_DATA_DATA) ++pings;
        } else if (error > 0) {
          break;
        }
      }
      const std::string err = testing::internal::GetCapturedStderr();
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
      EXPECT_EQ(pings, c.pings);
      if (open_at < 0)
        EXPECT_EQ(err.find("inside a ping"), std::string::npos) << err;
      else
        EXPECT_NE(err.find("cut short inside a ping at byte " + std::to_string(open_at) + "\n"), std::string::npos)
            << err;
    }
  }
}

}  // namespace test_em710raw_damaged
