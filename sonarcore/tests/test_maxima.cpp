// The maxima a format announces at open are what a program allocates: every
// record of a sample of each format extracts into arrays of exactly that size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_maxima {

namespace {

struct Sample {
  int format;
  const char *file;
};

constexpr Sample kSamples[] = {
    {QZF_EM710RAW, "all/em710_g.all"},          {QZF_EM710RAW, "all/em2045_a_y.all"},
    {QZF_EM710RAW, "all/em2040_0077_belgica.all"}, {QZF_EM710TVX, "all/em2040_0077_belgica.all"},
    {QZF_EM710TVX, "all/em2045_a_y.all"},       {QZF_GSFGENMB, "gsf/gsf3_09_test_file.gsf"},
    {QZF_GSFGENMB, "gsf/gsf2_09_132pings.gsf"}, {QZF_KEMKMALL, "kmall/em2040_eg.kmall"},
    {QZF_KEMKMALL, "kmall/em2040_mrz_versionH.kmall"}, {QZF_HIR2RNAV, "r2rnav/navmanager_tmp.r2rnav"},
    {QZF_SEGYSEGY, "segy/delay-scalar.sgy"},
};

// Reads every record of the file into arrays of exactly the sizes given at
// open (ASan sees a write past them); false when the file does not open.
bool read_within_announced(const std::string &path, int format, bool to_the_end) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1930, 1, 1, 0, 0, 0, 0}, etime[7] = {3000, 1, 1, 0, 0, 0, 0};
  double btime_d = 0, etime_d = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  void *ptr = nullptr;
  if (qz_read_init(0, path.c_str(), format, 1, 0, bounds, btime, etime, 0.0, 1e9, &ptr, &btime_d, &etime_d, &nb, &na,
                   &ns, &error) != QZ_SUCCESS)
    return false;
  {
    // Exactly the announced sizes (at least one element, so that data() is
    // a block ASan watches).
    const auto n = [](int v) { return static_cast<size_t>(v > 0 ? v : 1); };
    std::vector<char> flag(n(nb));
    std::vector<double> bath(n(nb)), bx(n(nb)), bl(n(nb)), amp(n(na)), ss(n(ns)), sx(n(ns)), sl(n(ns));
    std::vector<char> comment(QZ_COMMENT_MAXLINE);
    auto *d = static_cast<qz_io_descriptor *>(ptr);
    void *store = d->own_store;
    // A format of variable beams that announces nothing takes its sizes from
    // the file: a program registers its arrays, which grow with the
    // descriptor's maxima as each record is read.
    const bool from_file = d->variable_beams != 0 && nb == 0 && na == 0 && ns == 0;
    int pings = 0;
    for (int guard = 0; guard < 100000; guard++) {
      int kind = 0;
      error = 0;
      if (qz_read_ping(0, ptr, store, &kind, &error) != QZ_SUCCESS) {
        if (error > 0) break;
        continue;
      }
      if (kind != QZ_DATA_DATA) continue;
      if (from_file) {
        nb = d->beams_bath_max;
        na = d->beams_amp_max;
        ns = d->pixels_ss_max;
        flag.resize(n(nb));
        for (auto *v : {&bath, &bx, &bl}) v->resize(n(nb));
        amp.resize(n(na));
        for (auto *v : {&ss, &sx, &sl}) v->resize(n(ns));
      }
      // The counts first: a ping beyond the maxima is reported, not written.
      int dkind = 0, dbath = 0, damp = 0, dss = 0;
      qz_dimensions(0, ptr, store, &dkind, &dbath, &damp, &dss, &error);
      if (dbath > nb || damp > na || dss > ns) {
        ADD_FAILURE() << "ping " << pings << " counts " << dbath << " " << damp << " " << dss << " beyond " << nb
                      << " " << na << " " << ns;
        break;
      }
      int xkind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
      double time_d, lon, lat, speed, heading;
      qz_extract(0, ptr, store, &xkind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                 flag.data(), bath.data(), amp.data(), bx.data(), bl.data(), ss.data(), sx.data(), sl.data(),
                 comment.data(), &error);
      EXPECT_LE(nbath, nb) << "ping " << pings;
      EXPECT_LE(namp, na) << "ping " << pings;
      EXPECT_LE(nss, ns) << "ping " << pings;
      pings++;
    }
    if (to_the_end) {
      EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    }
    qz_close(0, &ptr, &error);
  }
  return true;
}

TEST(AnnouncedMaxima, EveryRecordOfTheSamplesFits) {
  for (const Sample &s : kSamples) {
    SCOPED_TRACE(std::string(s.file) + " format " + std::to_string(s.format));
    const std::string path = qz::test::testdata(s.file);
    QZ_REQUIRE_FILE(path);
    EXPECT_TRUE(read_within_announced(path, s.format, true));
  }
}

// The seeds of every format's fuzz corpus: cuts of samples, files of the
// formats' own writers and hand-made files, damaged ones among them.
TEST(AnnouncedMaxima, EveryRecordOfTheFuzzSeedsFits) {
  namespace fs = std::filesystem;
  const fs::path corpus = fs::path(QZ_SOURCE_DIR) / "fuzz" / "corpus";
  int formats = 0;
  for (const auto &dir : fs::directory_iterator(corpus)) {
    const std::string name = dir.path().filename().string();
    if (name.rfind("format", 0) != 0) continue;
    const int format = std::atoi(name.c_str() + 6);
    int opened = 0;
    for (const auto &seed : fs::directory_iterator(dir.path())) {
      SCOPED_TRACE(seed.path().string());
      opened += read_within_announced(seed.path().string(), format, false) ? 1 : 0;
    }
    formats += opened > 0 ? 1 : 0;
  }
  EXPECT_GT(formats, 60);
}

}  // namespace

}  // namespace test_maxima
