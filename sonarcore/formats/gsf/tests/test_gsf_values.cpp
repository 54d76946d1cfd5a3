// Every ping of every shared GSF sample through format 121 and qz_get_all,
// printed to full precision and compared with the dump kept beside this test:
// reading must give the same values, to the last digits, whatever is changed
// inside.
// QZ_WRITE_GSF_DUMP=1 in the environment rewrites the kept dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gsf_support.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_gsf_values {

namespace {

const std::string kDumpPath = std::string(QZ_SOURCE_DIR) + "/sonarcore/formats/gsf/tests/data/gsf_pings.dump";

std::string dump_pings(const std::string &name) {
  constexpr double kBounds[4] = {-360, 360, -90, 90};
  constexpr int kBegin[7] = {1962, 1, 1, 0, 0, 0, 0};
  constexpr int kEnd[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *ptr = nullptr;
  double btime_d = 0, etime_d = 0;
  int beams = 0, amps = 0, pixels = 0, error = 0;
  std::string out = "file " + name + "\n";
  EXPECT_EQ(qz_read_init(0, gsftest::gsf_file(name).c_str(), QZF_GSFGENMB, 1, 0, kBounds, kBegin, kEnd, 0.0, 1e9, &ptr,
                         &btime_d, &etime_d, &beams, &amps, &pixels, &error),
            QZ_SUCCESS);
  if (!ptr) return out;
  auto *d = static_cast<qz_io_descriptor *>(ptr);
  std::vector<char> flag, comment(QZ_COMMENT_MAXLINE);
  std::vector<double> bath, amp, across, along, ss, ssx, ssl;
  void *store = nullptr;
  int kind = 0, time_i[7] = {}, nbath = 0, namp = 0, nss = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0, distance = 0, altitude = 0, sonardepth = 0;
  char buf[512];
  for (int guard = 0; guard < 100000; guard++) {
    // Variable beams: the arrays follow the largest ping the reader has seen.
    const size_t nb = size_t(std::max(d->beams_bath_max, 1)) + 4096, np = size_t(std::max(d->pixels_ss_max, 1)) + 65536;
    flag.resize(nb), bath.resize(nb), amp.resize(nb), across.resize(nb), along.resize(nb);
    ss.resize(np), ssx.resize(np), ssl.resize(np);
    const int status =
        qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance, &altitude,
                   &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), across.data(), along.data(),
                   ss.data(), ssx.data(), ssl.data(), comment.data(), &error);
    if (status != QZ_SUCCESS && error > 0) break;
    if (status != QZ_SUCCESS || kind != QZ_DATA_DATA) continue;
    std::snprintf(buf, sizeof buf, "ping %.17g %.17g %.17g %.17g %.17g %d\n", time_d, lon, lat, heading, speed, nbath);
    out += buf;
    for (int i = 0; i < nbath; i++) {
      std::snprintf(buf, sizeof buf, "  %d %u %.17g %.17g %.17g\n", i, unsigned(static_cast<unsigned char>(flag[i])),
                    bath[i], across[i], along[i]);
      out += buf;
    }
  }
  EXPECT_EQ(error, QZ_ERROR_READ_EOF) << name;
  EXPECT_EQ(qz_close(0, &ptr, &error), QZ_SUCCESS);
  return out;
}

TEST(GsfValues, EveryPingOfEverySampleMatchesTheKeptDump) {
  std::string dump;
  for (const char *name :
       {"gsf3_09_test_file.gsf", "gsf3_06_4pings.gsf", "gsf2_09_132pings.gsf", "comment.gsf", "history.gsf"})
    dump += dump_pings(name);
  ASSERT_GT(dump.size(), 100000u);
  if (const char *w = std::getenv("QZ_WRITE_GSF_DUMP"); w && std::string(w) == "1") {
    ASSERT_TRUE(qz::test::write_file(kDumpPath, dump));
  }
  const std::vector<unsigned char> kept = qz::test::read_file(kDumpPath);
  ASSERT_FALSE(kept.empty()) << "missing " << kDumpPath;
  const std::string expected(kept.begin(), kept.end());
  // Every number to 1e-9 relative or 1e-12 absolute (the tighter bound of
  // lengths and angles): reordered arithmetic may move a last digit.
  qz::test::expect_kept_dump(expected, dump, [](const std::string &) { return 1e-12; });
}

}  // namespace

}  // namespace test_gsf_values
