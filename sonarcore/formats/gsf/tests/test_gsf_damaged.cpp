// Damaged GSF input found by fuzzing, read through format 121 from open to
// close: the damaged record is reported and skipped, nothing undefined runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_format.h"

namespace test_gsf_damaged {

namespace {

// Every status of a qz_get_all walk over the file, up to its end.
std::vector<int> read_errors(const std::string &path) {
  constexpr double kBounds[4] = {-360, 360, -90, 90};
  constexpr int kBegin[7] = {1962, 1, 1, 0, 0, 0, 0};
  constexpr int kEnd[7] = {2062, 1, 1, 0, 0, 0, 0};
  constexpr int kBeams = 4096, kPixels = 16384;
  void *ptr = nullptr;
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  std::vector<int> errors;
  EXPECT_EQ(qz_read_init(0, path.c_str(), QZF_GSFGENMB, 1, 0, kBounds, kBegin, kEnd, 0.0, 1e9, &ptr, &btime_d, &etime_d,
                         &nb, &na, &ns, &error),
            QZ_SUCCESS);
  if (!ptr) return errors;
  void *store = nullptr;
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
  std::vector<char> flag(kBeams), comment(QZ_COMMENT_MAXLINE);
  std::vector<double> bath(kBeams), amp(kBeams), across(kBeams), along(kBeams), ss(kPixels), ssx(kPixels), ssl(kPixels);
  for (int guard = 0; guard < 100; guard++) {
    qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude, &sonardepth,
               &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), across.data(), along.data(), ss.data(),
               ssx.data(), ssl.data(), comment.data(), &error);
    errors.push_back(error);
    if (error > 0) break;
  }
  EXPECT_EQ(qz_close(0, &ptr, &error), QZ_SUCCESS);
  return errors;
}

TEST(GsfDamagedInput, OutOfRangeSectorNumberIsAnUnintelligibleRecord) {
  const std::string path = std::string(QZ_SOURCE_DIR) + "/sonarcore/formats/gsf/tests/data/gsf-ping-floatcast.gsf";
  const std::vector<int> errors = read_errors(path);
  // The header, the damaged ping, the end.
  const std::vector<int> expected = {QZ_ERROR_NONE, QZ_ERROR_UNINTELLIGIBLE, QZ_ERROR_READ_EOF};
  EXPECT_EQ(errors, expected);
}

}  // namespace

}  // namespace test_gsf_damaged
