// Format 89 through the library: qz_get_all over a fixture file, pings
// completed on read (preprocessed from the file's navigation, or given
// their sidescan from their snippets), the per-beam queries bounded by the
// caller's arrays, several navigation entries per attitude record, and a
// ping that cannot be placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/formats/reson7k3/tests/support/r7k3_session.hpp"
#include "sonarcore/formats/reson7k/tests/support/r7k_fixture.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_time.h"

namespace test_reson7k3_library {

namespace {

using r7k3test::Bytes;
using r7k3test::Session;
using r7ktest::append;
using r7ktest::Frame;
using r7ktest::frame;

qz::test::Bytes body() {
  return qz::test::Bytes(QZ_LITTLE_ENDIAN);
}

Bytes at(uint32_t type, const Bytes &data, float seconds, uint32_t opt_offset = 0) {
  Frame f;
  f.type = type;
  f.seconds = seconds;
  f.opt_offset = opt_offset;
  return frame(f, data);
}

// 7000 with only the sample rate and a sound speed of 1500 m/s set.
Bytes settings(uint32_t ping, float seconds) {
  auto b = body();
  b.u64(1).u32(ping).u16(0);
  for (int i = 0; i < 35; ++i) b.f32(i == 1 ? 10000.0f : i == 33 ? 1500.0f : 0.0f);
  b.u16(0);
  return at(7000, b.data(), seconds);
}

// 7004 of n beams pointing straight down with no beam width.
Bytes geometry(uint32_t n, float seconds) {
  auto b = body();
  b.u64(1).u32(n);
  for (uint32_t i = 0; i < 4 * n; ++i) b.f32(0.0f);
  return at(7004, b.data(), seconds);
}

// A detection of the fixture: its sounding and the beam flag in its quality.
struct Beam {
  uint16_t descriptor;
  float point;
  uint32_t quality;
  float depth, across, along;
};
Beam beam(uint32_t i, uint32_t n) {
  const uint32_t flag = i == 1 ? 0x05u : 0x00u;
  return {static_cast<uint16_t>(i % 512), 1000.0f + 10.0f * static_cast<float>(i), (flag << 24) | 3u,
          40.0f + 0.25f * static_cast<float>(i), -30.0f + 60.0f * static_cast<float>(i) / static_cast<float>(n - 1),
          1.5f};
}

// 7027 of n 34-byte detections at rx angle 0, with optional data when
// `soundings`.
Bytes detections(uint32_t ping, uint32_t n, bool soundings, float seconds) {
  auto b = body();
  b.u64(1).u32(ping).u16(0).u32(n).u32(34).u8(1).u32(0).f32(10000.0f).f32(0.0f).f32(0.0f);
  for (int i = 0; i < 15; ++i) b.u32(0);
  for (uint32_t i = 0; i < n; ++i) {
    const Beam e = beam(i, n);
    b.u16(e.descriptor).f32(e.point).f32(0.0f).u32(0).u32(e.quality).f32(0.1f).f32(50.0f).f32(0.0f).f32(0.0f);
  }
  if (soundings) {
    b.f32(400000.0f).f64(0.8).f64(-2.1).f32(0.5f).u8(1).f32(0.0f).f32(0.0f).f32(0.0f).f32(0.0f).f32(2.0f);
    for (uint32_t i = 0; i < n; ++i) {
      const Beam e = beam(i, n);
      b.f32(e.depth).f32(e.along).f32(e.across).f32(0.0f).f32(0.0f);
    }
  }
  return at(7027, b.data(), seconds, soundings ? 64 + 99 + 34 * n : 0);
}

// 7028 of n beams of 5 16-bit samples around detection sample 100 + 10 i;
// sample j of beam i is 1000 + 100 i + j.
Bytes snippets(uint32_t ping, uint16_t n, float seconds) {
  return at(7028, r7ktest::snippet_data(ping, n, 5), seconds);
}

Bytes position(double lat, double lon, float seconds) {
  auto b = body();
  b.i32(0).f32(0.0f).f64(lat).f64(lon).f64(0.0).u8(0).u8(0).u8(0).u8(0).u8(0);
  return at(1003, b.data(), seconds);
}
Bytes level(float seconds) {
  auto b = body();
  b.f32(0.0f).f32(0.0f).f32(0.0f);
  return at(1012, b.data(), seconds);
}
Bytes heading(float h, float seconds) {
  auto b = body();
  b.f32(h);
  return at(1013, b.data(), seconds);
}
Bytes sensor_depth(float depth, float seconds) {
  auto b = body();
  b.u8(0).u8(0).u16(0).f32(depth);
  return at(1008, b.data(), seconds);
}
// 7030 with every offset, angle and latency zero.
Bytes installation(float seconds) {
  auto b = body();
  b.f32(400000.0f);
  for (int i = 0; i < 4; ++i) b.u16(0).zeros(128);
  b.zeros(18 * 4).u16(0).zeros(12).u16(0).f32(0.0f);
  return at(7030, b.data(), seconds);
}
Bytes attitude(uint8_t n, float seconds) {
  auto b = body();
  b.u8(n);
  for (uint8_t i = 0; i < n; ++i) b.u16(static_cast<uint16_t>(10 * i)).f32(0.01f).f32(0.02f).f32(0.1f).f32(0.5f);
  return at(1016, b.data(), seconds);
}

class Reson7k3Library : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = r7ktest::tracked_blocks(); }
  void TearDown() override { EXPECT_EQ(r7ktest::tracked_blocks(), blocks_); }
  int blocks_ = 0;
  qz::test::TempDir dir;
  std::string path = dir.path() + "/lib.s7k";
};

}  // namespace

// Every ping comes back through qz_get_all with the beams of its 7027; the
// first one's soundings are those of its optional data.
TEST_F(Reson7k3Library, GetAllGivesEveryPingWithItsSoundings) {
  const uint32_t beams[] = {6, 3, 9};
  Bytes file;
  append(file, position(0.8, -2.1, 9.0f));
  for (uint32_t k = 0; k < 3; ++k) {
    const float t = 10.0f + static_cast<float>(k);
    append(file, settings(k + 1, t));
    append(file, geometry(beams[k], t));
    append(file, detections(k + 1, beams[k], true, t));
    append(file, snippets(k + 1, static_cast<uint16_t>(beams[k]), t));
  }
  ASSERT_TRUE(qz::test::write_file(path, file));

  Session s(path, false);
  ASSERT_TRUE(s.ok());
  std::vector<char> flag(1024);
  std::vector<double> bath(1024), amp(1024), xt(1024), lt(1024), ss(4096), ssx(4096), ssl(4096);
  char comment[2048];
  void *store = nullptr;
  int time_i[7], kind = 0, nbath = 0, namp = 0, nss = 0, error = 0, pings = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, head = 0, distance = 0, altitude = 0, sonardepth = 0;
  while (qz_get_all(0, s.handle(), &store, &kind, time_i, &time_d, &lon, &lat, &speed, &head, &distance, &altitude,
                    &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), xt.data(), lt.data(),
                    ss.data(), ssx.data(), ssl.data(), comment, &error) == QZ_SUCCESS ||
         error < 0) {
    if (kind != QZ_DATA_DATA) continue;
    SCOPED_TRACE(pings);
    ASSERT_LT(pings, 3);
    EXPECT_EQ(nbath, static_cast<int>(beams[pings]));
    if (pings++ != 0) continue;
    for (uint32_t i = 0; i < beams[0]; ++i) {
      SCOPED_TRACE(i);
      const Beam e = beam(i, beams[0]);
      EXPECT_FLOAT_EQ(static_cast<float>(bath[i]), e.depth);
      EXPECT_FLOAT_EQ(static_cast<float>(xt[i]), e.across);
      EXPECT_EQ(static_cast<uint8_t>(flag[i]), e.quality >> 24);
    }
  }
  EXPECT_EQ(pings, 3);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// A ping with soundings and no processed sidescan gets one from its
// snippets; one that has a processed sidescan keeps it.
TEST_F(Reson7k3Library, SidescanFromTheSnippetsWhereTheyLie) {
  Bytes file;
  append(file, settings(1, 10.0f));
  append(file, geometry(4, 10.0f));
  append(file, detections(1, 4, true, 10.0f));
  append(file, snippets(1, 4, 10.0f));
  const Bytes own = at(3199, r7ktest::sidescan_data(2, 8), 11.0f);
  append(file, settings(2, 11.0f));
  append(file, geometry(4, 11.0f));
  append(file, detections(2, 4, true, 11.0f));
  append(file, snippets(2, 4, 11.0f));
  append(file, own);
  ASSERT_TRUE(qz::test::write_file(path, file));

  Session s(path, false);
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS) << error;
  ASSERT_EQ(kind, QZ_DATA_DATA);
  const auto &p = s.store()->ProcessedSideScan;
  ASSERT_EQ(s.store()->has_ProcessedSideScan, 1);
  EXPECT_EQ(p.ss_source, 7028u);
  // Four soundings from -30 m to 30 m, 8 pixels: 2.1 x 30 / 8 m each. With
  // no beam width each good beam gives its detection sample at its
  // sounding: pixels 1, 5, 7 (beam 1 is flagged); the single gap between 5
  // and 7 is filled, the longer one between 1 and 5 is not.
  ASSERT_EQ(p.number_pixels, 8u);
  EXPECT_FLOAT_EQ(p.pixelwidth, static_cast<float>(2.1 * 30.0 / 8.0));
  const float expected[8] = {-1.0e9f, 1002.0f, -1.0e9f, -1.0e9f, -1.0e9f, 1202.0f, 1252.0f, 1302.0f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(p.sidescan[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(p.alongtrack[5], 1.5f);
  EXPECT_FLOAT_EQ(static_cast<float>(p.sonardepth), 2.0f);

  // The second ping brought its own processed sidescan: it stays as read.
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS) << error;
  EXPECT_EQ(s.store()->RawDetection.ping_number, 2u);
  EXPECT_EQ(s.store()->ProcessedSideScan.ss_source, 7028u);
  EXPECT_EQ(s.store()->ProcessedSideScan.number_pixels, 8u);
  EXPECT_FLOAT_EQ(s.store()->ProcessedSideScan.sidescan[5], 5.0f);
  EXPECT_FLOAT_EQ(s.store()->ProcessedSideScan.pixelwidth, 0.1f);
}

// A ping without soundings is placed with the file's position, attitude,
// heading and depth records and its installation record; the platform
// model is built once.
TEST_F(Reson7k3Library, PingWithoutSoundingsIsPreprocessed) {
  Bytes file;
  append(file, installation(9.0f));
  append(file, position(0.8, -2.1, 9.5f));
  append(file, level(9.5f));
  append(file, heading(0.0f, 9.5f));
  append(file, sensor_depth(5.0f, 9.5f));
  append(file, settings(1, 10.0f));
  append(file, geometry(3, 10.0f));
  append(file, detections(1, 3, false, 10.0f));
  append(file, position(0.8, -2.1, 10.5f));
  append(file, settings(2, 11.0f));
  append(file, detections(2, 3, false, 11.0f));
  append(file, settings(3, 12.0f));
  ASSERT_TRUE(qz::test::write_file(path, file));

  Session s(path, false);
  int kind = 0, error = 0, pings = 0;
  void *model = nullptr;
  while (s.read(&kind, &error) == QZ_SUCCESS) {
    if (kind != QZ_DATA_DATA) continue;
    ++pings;
    const auto &r = s.store()->RawDetection;
    ASSERT_EQ(r.optionaldata, 1);
    // Beam 0 at detection sample 1000 of 10 kHz, straight down: range
    // 0.1 s x 1500 / 2 = 75 m below a sensor 5 m deep.
    EXPECT_NEAR(r.depth[0], 80.0, 1e-3);
    EXPECT_NEAR(r.acrosstrack[0], 0.0, 1e-3);
    EXPECT_NEAR(r.depth[2], 0.5 * 1020.0 / 10000.0 * 1500.0 + 5.0, 1e-3);
    EXPECT_NEAR(r.vehicle_depth, 5.0, 1e-6);
    EXPECT_NEAR(r.latitude, 0.8, 1e-9);
    EXPECT_EQ(r.rawdetectiondata[0].quality >> 24, 0u);
    void *const platform = s.d()->save_value[qz::reson7k3::kPlatform].p;
    ASSERT_NE(platform, nullptr);
    if (model == nullptr) model = platform;
    EXPECT_EQ(platform, model);
    EXPECT_EQ(static_cast<qz_platform *>(platform)->num_sensors, 3);
  }
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(pings, 3);
}

// At verbose 2 preprocessing lists its parameters, the time of each ping
// record and, when it recalculates the soundings, the records of the ping.
TEST_F(Reson7k3Library, PreprocessingListsItsRecordsAtVerboseTwo) {
  Bytes file;
  append(file, position(0.8, -2.1, 9.5f));
  append(file, level(9.5f));
  append(file, heading(0.0f, 9.5f));
  append(file, sensor_depth(5.0f, 9.5f));
  append(file, settings(1, 10.0f));
  append(file, geometry(3, 10.0f));
  append(file, detections(1, 3, false, 10.0f));
  append(file, settings(2, 11.0f));
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  int kind = 0, error = 0;
  while (s.read(&kind, &error) == QZ_SUCCESS && kind != QZ_DATA_DATA) {
  }
  ASSERT_EQ(kind, QZ_DATA_DATA);

  qz_preprocess_pars pars{};
  double t = 0.0, lon = -2.1, lat = 0.8, zero = 0.0, depth = 5.0;
  pars.n_nav = pars.n_heading = pars.n_attitude = pars.n_sensordepth = 1;
  pars.nav_time_d = pars.heading_time_d = pars.attitude_time_d = pars.sensordepth_time_d = &t;
  pars.nav_lon = &lon, pars.nav_lat = &lat, pars.heading_heading = &zero;
  pars.attitude_roll = pars.attitude_pitch = pars.attitude_heave = &zero;
  pars.sensordepth_sensordepth = &depth;
  pars.recalculate_bathymetry = 1;
  pars.n_kluge = 1;
  pars.kluge_id[0] = 4;
  testing::internal::CaptureStderr();
  qzsys_reson7k3_preprocess(2, s.d(), s.store(), nullptr, &pars, &error);
  const std::string err = testing::internal::GetCapturedStderr();
  // The fixture's 7k time: 2010, day 123, 06:07, and the record's seconds.
  const char *expected[] = {
      "recalculate_bathymetry:       1\n",
      "kluge_id[0]:                  4 kluge_zeroalongtrackangles\n",
      "R7KRECID_SonarSettings:  7Ktime(2010/05/03 06:07:10.000000) ping_number:1\n",
      "R7KRECID_BeamGeometry:           7Ktime(2010/05/03 06:07:10.000000) beams:3\n",
      "R7KRECID_RawDetection:           7Ktime(2010/05/03 06:07:10.000000) ping_number:1 beams:3\n",
      "\ndbg2 Recalculating Bathymetry in qzsys_reson7k3_preprocess: 7k ping records read:\n",
      "dbg2      read_ProcessedSideScan:              ",
      "dbg2      read_SonarSettings:                  1\n",
      "dbg2      read_Bathymetry:                     0 optionaldata:0\n",
      "dbg2      read_RawDetection:                   1 optionaldata:1\n",
      "dbg2      read_RemoteControlSonarSettings:     0\n",
  };
  size_t at = 0;
  for (const char *line : expected) {
    const size_t found = err.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << err;
    at = found;
  }
  EXPECT_EQ(err.find("R7KRECID_MatchFilter"), std::string::npos);  // not in this ping
}

// Without navigation the ping cannot be placed: the read reports -20 with
// status 0, the ping is in the store, and reading goes on.
TEST_F(Reson7k3Library, PingWithoutNavigationReportsItAndReadingGoesOn) {
  Bytes file;
  append(file, settings(1, 10.0f));
  append(file, detections(1, 3, false, 10.0f));
  append(file, settings(2, 11.0f));
  append(file, detections(2, 3, false, 11.0f));
  append(file, heading(0.5f, 12.0f));
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  std::vector<int> errors;
  int kind = 0, error = 0;
  for (int i = 0; i < 6; ++i) {
    const int status = s.read(&kind, &error);
    errors.push_back(status == QZ_SUCCESS ? 1000 + kind : error);
    if (error == QZ_ERROR_READ_EOF) break;
  }
  EXPECT_EQ(errors, (std::vector<int>{QZ_ERROR_MISSING_NAVATTITUDE, 1000 + QZ_DATA_HEADING,
                                      QZ_ERROR_MISSING_NAVATTITUDE, QZ_ERROR_READ_EOF}));
}

// Travel times and detect types of a ping of 600 detections stop at the
// caller's 512 entries; several entries of an attitude record stop at nmax.
TEST_F(Reson7k3Library, QueriesStopAtTheCallersArrays) {
  Bytes file;
  append(file, settings(1, 10.0f));
  append(file, geometry(512, 10.0f));
  append(file, detections(1, 600, true, 10.0f));
  append(file, settings(2, 11.0f));
  append(file, attitude(5, 12.0f));
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  int kind = 0, error = 0;
  ASSERT_EQ(s.read_frames(&kind, &error), QZ_SUCCESS);
  ASSERT_EQ(kind, QZ_DATA_DATA);
  ASSERT_EQ(s.store()->RawDetection.number_beams, 600u);
  ASSERT_EQ(s.d()->beams_bath_max, 512);
  int nbeams = 0;
  double draft = 0, ssv = 0;
  std::vector<double> tt(512), ax(512), af(512), an(512), hv(512), lo(512);
  ASSERT_EQ(qz_ttimes(0, s.handle(), s.store(), &kind, &nbeams, tt.data(), ax.data(), af.data(), an.data(), hv.data(),
                      lo.data(), &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_LE(nbeams, 512);
  EXPECT_NEAR(tt[511], (1000.0 + 10.0 * 511) / 10000.0, 1e-7);
  std::vector<int> detects(512);
  ASSERT_EQ(qz_detects(0, s.handle(), s.store(), &kind, &nbeams, detects.data(), &error), QZ_SUCCESS);
  EXPECT_LE(nbeams, 512);

  ASSERT_EQ(s.read_frames(&kind, &error), QZ_SUCCESS);  // the attitude record
  ASSERT_EQ(kind, QZ_DATA_ATTITUDE);
  int n = 0;
  int times[7 * 2];
  double t[2], lon[2], lat[2], sp[2], hd[2], dr[2], rl[2], pt[2], hvv[2];
  ASSERT_EQ(qz_extract_nnav(0, s.handle(), s.store(), 2, &kind, &n, times, t, lon, lat, sp, hd, dr, rl, pt, hvv, &error),
            QZ_SUCCESS);
  EXPECT_EQ(n, 2);
  EXPECT_NEAR(t[1] - t[0], 0.01, 1e-6);
  EXPECT_NEAR(hd[1], 0.5 * 57.29577951308232, 1e-4);
}

// A survey store made and freed through the system module, with a
// snippet of one sample lent to it; no block outlives it.
class Reson7k3LibraryBounds : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = r7ktest::tracked_blocks();
    ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, &p_, &error), QZ_SUCCESS);
    static_cast<qzsys_reson7k3 *>(p_)->kind = QZ_DATA_DATA;
  }
  void TearDown() override {
    if (p_ == nullptr) return;
    auto &e = store().Snippet.snippetdata[0];
    if (e.amplitude == &sample_) {  // not the store's to free
      e.amplitude = nullptr;
      e.nalloc = 0;
    }
    EXPECT_EQ(qzsys_reson7k3_deall(0, nullptr, &p_, &error), QZ_SUCCESS);
    EXPECT_EQ(r7ktest::tracked_blocks(), before_);
  }
  qzsys_reson7k3 &store() { return *static_cast<qzsys_reson7k3 *>(p_); }
  // Beam 0's snippet: the one sample 100, of value 700.
  void lend_snippet() {
    store().has_Snippet = 1;
    store().Snippet.number_beams = 1;
    store().Snippet.snippetdata[0] = {0, 100, 100, 100, 2, &sample_};
  }
  int error = 0;

 private:
  int before_ = 0;
  void *p_ = nullptr;
  uint16_t sample_ = 700;
};

// Values that would index outside the members are refused or given a
// defined answer: a segment number of 0 or beyond the segments, a pixel
// count beyond 2048, a pixel size of 0.
TEST_F(Reson7k3LibraryBounds, OutOfRangeValuesAreRefused) {
  auto &s = store();
  s.has_SegmentedRawDetection = 1;
  auto &g = s.SegmentedRawDetection;
  g.optionaldata = 1;
  g.n_segments = 1;
  g.n_rx = 2;
  g.segmentedrawdetectiontxdata[0].samplerate = 10000.0f;
  g.segmentedrawdetectionrxdata[0].seg = 1;
  g.segmentedrawdetectionrxdata[0].detection = 500.0f;
  int kind = 0, nbeams = 0;
  double tt[4], ax[4], af[4], an[4], hv[4], lo[4], draft = 0, ssv = 0;
  for (const uint16_t seg : {uint16_t{0}, uint16_t{2}, uint16_t{320}}) {
    SCOPED_TRACE(seg);
    g.segmentedrawdetectionrxdata[1].seg = seg;
    EXPECT_EQ(qzsys_reson7k3_ttimes(0, nullptr, &s, &kind, &nbeams, tt, ax, af, an, hv, lo, &draft, &ssv, &error),
              QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
  }
  g.segmentedrawdetectionrxdata[1].seg = 1;
  ASSERT_EQ(qzsys_reson7k3_ttimes(0, nullptr, &s, &kind, &nbeams, tt, ax, af, an, hv, lo, &draft, &ssv, &error),
            QZ_SUCCESS);
  EXPECT_NEAR(tt[0], 0.05, 1e-7);

  std::vector<double> pixels(4096, 1.0), zeros(4096, 0.0);
  const int time_i[7] = {2015, 4, 10, 12, 0, 0, 0};
  char flags[4] = {};
  EXPECT_EQ(qzsys_reson7k3_insert(0, nullptr, &s, QZ_DATA_DATA, time_i, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 2049, flags,
                                  zeros.data(), zeros.data(), zeros.data(), zeros.data(), pixels.data(), zeros.data(),
                                  zeros.data(), nullptr, &error),
            QZ_FAILURE);

  // One good detection 5 m to starboard and its one-sample snippet: with a
  // pixel size of 1 m it fills pixel 512 + 5; with a pixel size of 0
  // nothing is binned and every pixel of the row is empty.
  g.segmentedrawdetectionrxdata[0].quality = 3;
  g.acrosstrack[0] = 5.0f;
  lend_snippet();
  double swath = 60.0;
  for (const double size : {1.0, 0.0}) {
    SCOPED_TRACE(size);
    double pixel_size = size;
    ASSERT_EQ(qzsys_reson7k3_makess_source(0, nullptr, &s, 7028, 1, &pixel_size, 1, &swath, 1, &error), QZ_SUCCESS);
    ASSERT_EQ(s.ProcessedSideScan.number_pixels, 1024u);
    for (uint32_t i = 0; i < 1024; ++i)
      ASSERT_EQ(s.ProcessedSideScan.sidescan[i], size > 0.0 && i == 517 ? 700.0f : -1.0e9f) << i;
  }
}

// A raw detection ping whose beam geometry lists no beams has a row of no
// pixels: its snippet, at a pixel size carried from earlier pings, goes
// nowhere instead of before the row.
TEST_F(Reson7k3LibraryBounds, RowOfNoPixelsTakesNoSample) {
  auto &s = store();
  s.has_RawDetection = 1;
  auto &r = s.RawDetection;
  r.number_beams = 1;
  r.sampling_rate = 10000.0f;
  r.rawdetectiondata[0].detection_point = 100.0f;
  r.depth[0] = 20.0f;
  r.acrosstrack[0] = 5.0f;
  s.BeamGeometry.number_beams = 0;
  lend_snippet();
  double pixel_size = 1.0, swath = 60.0;
  ASSERT_EQ(qzsys_reson7k3_makess_source(0, nullptr, &s, 7028, 1, &pixel_size, 1, &swath, 1, &error), QZ_SUCCESS);
  EXPECT_EQ(s.ProcessedSideScan.number_pixels, 0u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(s.ProcessedSideScan.sidescan[i], 0.0f) << i;
}

// A ping read without navigation, whose soundings give no position or that
// has no soundings at all: every time and position the queries return is
// written, the ping's own time and zeros, never what the caller left there.
TEST(Reson7k3PingValues, AbsentPositionAndSoundingsAreWritten) {
  struct Case {
    const char *name;
    bool soundings;
    int status;
  };
  const Case cases[] = {{"soundings at latitude 0", true, QZ_SUCCESS}, {"no soundings", false, QZ_FAILURE}};
  constexpr double kLeft = 777.0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    void *ptr = nullptr;
    int error = 0;
    ASSERT_EQ(qzsys_reson7k3_alloc(0, nullptr, &ptr, &error), QZ_SUCCESS);
    auto &st = *static_cast<qzsys_reson7k3 *>(ptr);
    st.kind = QZ_DATA_DATA;
    st.time_d = 1272866825.0;
    qz_get_date(0, st.time_d, st.time_i);
    st.has_RawDetection = c.soundings ? 1 : 0;
    st.RawDetection.optionaldata = c.soundings ? 1 : 0;
    st.RawDetection.header.s7kTime = {2010, 123, 5.0f, 6, 7};
    st.RawDetection.longitude = 0.3;

    int kind = 0, time_i[7], nbath = -1, namp = -1, nss = -1;
    std::fill(std::begin(time_i), std::end(time_i), -1);
    double time_d = kLeft, lon = kLeft, lat = kLeft, speed = kLeft, heading = kLeft;
    std::vector<char> flags(kReson7k3MaxBeamEntries);
    constexpr int kB = kReson7k3MaxBeamEntries, kP = kReson7k3MaxPixels;
    std::vector<double> beams(4 * kB), pixels(3 * kP);
    char comment[256];
    double *b = beams.data(), *p = pixels.data();
    EXPECT_EQ(qzsys_reson7k3_extract(0, nullptr, ptr, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath,
                                     &namp, &nss, flags.data(), b, b + kB, b + 2 * kB, b + 3 * kB, p, p + kP,
                                     p + 2 * kP, comment, &error),
              c.status);
    EXPECT_NEAR(time_d, 1272866825.0, 1e-3);
    EXPECT_EQ(time_i[0], 2010);
    EXPECT_EQ(lon, 0.0);
    EXPECT_EQ(lat, 0.0);
    EXPECT_NE(speed, kLeft);
    EXPECT_NE(heading, kLeft);
    EXPECT_GE(nbath, 0);
    EXPECT_GE(nss, 0);

    double draft = kLeft, roll = kLeft, pitch = kLeft, heave = kLeft;
    time_d = lon = lat = speed = heading = kLeft;
    EXPECT_EQ(qzsys_reson7k3_extract_nav(0, nullptr, ptr, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &draft,
                                         &roll, &pitch, &heave, &error),
              c.status);
    EXPECT_NEAR(time_d, 1272866825.0, 1e-3);
    for (double v : {lon, lat}) EXPECT_EQ(v, 0.0);
    for (double v : {speed, heading, draft, roll, pitch, heave}) EXPECT_NE(v, kLeft);
    qzsys_reson7k3_deall(0, nullptr, &ptr, &error);
  }
}

}  // namespace test_reson7k3_library
