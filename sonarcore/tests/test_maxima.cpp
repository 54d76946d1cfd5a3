// The maxima a format announces at open are what a program allocates: every
// record of a sample of each format extracts into arrays of exactly that size.
#include <gtest/gtest.h>

#include <algorithm>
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

// Formats told at open with maxima above the counts their records usually
// have: what a record leaves past its counts is cleared as far as the largest
// counts met so far, whatever the caller's arrays held, and arrays the caller
// registers hold the told maxima from the start.
TEST(AnnouncedMaxima, PastTheCountsIsClearedAsFarAsTheLargestRecordMet) {
  const Sample samples[] = {
      {QZF_GSFGENMB, "gsf/gsf2_09_132pings.gsf"},   {QZF_GSFGENMB, "gsf/gsf3_09_test_file.gsf"},
      {QZF_EM710RAW, "all/em2040_0077_belgica.all"}, {QZF_EM710TVX, "all/em2045_a_y.all"},
      {QZF_EM710RAW, "all/em710_g.all"},
  };
  constexpr char kFlagMark = 0x5a;
  constexpr double kMark = -123456.75;
  for (const Sample &s : samples) {
    SCOPED_TRACE(std::string(s.file) + " format " + std::to_string(s.format));
    const std::string path = qz::test::testdata(s.file);
    QZ_REQUIRE_FILE(path);
    const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
    const int btime[7] = {1930, 1, 1, 0, 0, 0, 0}, etime[7] = {3000, 1, 1, 0, 0, 0, 0};
    double btime_d = 0, etime_d = 0;
    int nb = 0, na = 0, ns = 0, error = 0;
    void *ptr = nullptr;
    ASSERT_EQ(qz_read_init(0, path.c_str(), s.format, 1, 0, bounds, btime, etime, 0.0, 1e9, &ptr, &btime_d, &etime_d,
                           &nb, &na, &ns, &error),
              QZ_SUCCESS);
    ASSERT_GT(nb, 0);
    // A registered array reaches the told maximum before any record is read
    // (ASan sees a write past it).
    void *registered = nullptr;
    ASSERT_EQ(qz_register_array(0, ptr, QZ_ARRAYTYPE_BATH, sizeof(double), &registered, &error), QZ_SUCCESS);
    static_cast<double *>(registered)[nb - 1] = 1.0;

    std::vector<char> flag(static_cast<size_t>(nb)), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(flag.size()), bx(flag.size()), bl(flag.size()), amp(size_t(std::max(na, 1))),
        ss(size_t(std::max(ns, 1))), sx(ss.size()), sl(ss.size());
    int most_bath = 0, most_amp = 0, most_ss = 0, checked = 0;
    for (int guard = 0; guard < 100000; guard++) {
      std::fill(flag.begin(), flag.end(), kFlagMark);
      for (std::vector<double> *v : {&bath, &bx, &bl, &amp, &ss, &sx, &sl}) std::fill(v->begin(), v->end(), kMark);
      void *store = nullptr;
      int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
      double time_d, lon, lat, speed, heading, distance = 0, altitude = 0, sonardepth = 0;
      const int status = qz_get_all(0, ptr, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance,
                                    &altitude, &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(),
                                    amp.data(), bx.data(), bl.data(), ss.data(), sx.data(), sl.data(),
                                    comment.data(), &error);
      if (status != QZ_SUCCESS && error > 0) break;
      if (kind != QZ_DATA_DATA) continue;
      most_bath = std::max(most_bath, nbath);
      most_amp = std::max(most_amp, namp);
      most_ss = std::max(most_ss, nss);
      SCOPED_TRACE("ping " + std::to_string(checked));
      for (int i = nbath; i < most_bath; i++) {
        ASSERT_EQ(flag[size_t(i)], char(QZ_FLAG_NULL)) << "beam " << i;
        ASSERT_EQ(bath[size_t(i)], 0.0) << "beam " << i;
        ASSERT_EQ(bx[size_t(i)], 0.0) << "beam " << i;
        ASSERT_EQ(bl[size_t(i)], 0.0) << "beam " << i;
      }
      for (int i = namp; i < most_amp; i++) ASSERT_EQ(amp[size_t(i)], 0.0) << "amplitude " << i;
      for (int i = nss; i < most_ss; i++) {
        ASSERT_EQ(ss[size_t(i)], 0.0) << "pixel " << i;
        ASSERT_EQ(sx[size_t(i)], 0.0) << "pixel " << i;
        ASSERT_EQ(sl[size_t(i)], 0.0) << "pixel " << i;
      }
      checked++;
    }
    EXPECT_GT(checked, 1);
    qz_close(0, &ptr, &error);
  }
}

}  // namespace

}  // namespace test_maxima
