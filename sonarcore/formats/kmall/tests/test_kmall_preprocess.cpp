// Format 261: sidescan synthesis and preprocessing on stores built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "kmall_support.hpp"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_status.h"

namespace test_kmall_preprocess {

namespace {

using kmalltest::Store;

// A pixel without a sample holds this value. It is exact as a float too, so the tests can compare
// pixels with plain equality.
constexpr double kNull = -1000000000.0;

// A ping of one fan whose soundings lie at the given across-track
// distances, each with `samples` seabed-image samples of value 100 (10 dB)
// centred on it.
void make_ping(qzsys_kmbes &s, const std::vector<float> &y, int samples = 1, float depth = 100.0f) {
  s.kind = QZ_DATA_DATA;
  s.num_mrz = s.num_mrz_expected = 1;
  qzsys_kmbes_mrz &m = s.mrz[0];
  m.cmnPart.pingCnt = 7;
  m.rxInfo.numSoundingsMaxMain = static_cast<uint16_t>(y.size());
  // The edges differ in size so that the swath can be traced: the larger magnitude wins, and 75
  // against 70 gives the 75.0 expected below.
  m.pingInfo.portSectorEdge_deg = -75.0f;
  m.pingInfo.starbSectorEdge_deg = 70.0f;
  for (std::size_t i = 0; i < y.size(); i++) {
    m.sounding[i].y_reRefPoint_m = y[i];
    m.sounding[i].x_reRefPoint_m = 0.5f;
    m.sounding[i].z_reRefPoint_m = depth;
    m.sounding[i].SInumSamples = static_cast<uint16_t>(samples);
    // The middle sample counted from one: 1 sample gives 1, 3 give 2, 5 give 3.
    m.sounding[i].SIcentreSample = static_cast<uint16_t>((samples + 1) / 2);
  }
  for (std::size_t k = 0; k < y.size() * samples; k++) m.SIsample[k] = 100;
}

// With size_set 1 the size in *size is used as given; with 0 it is computed and written back,
// limited by a value already there. The error code is dropped, so callers judge by the status
// alone.
int makess(qzsys_kmbes &s, int size_set, double *size, double *swath) {
  int error = 0;
  return qzsys_kmbes_makess(0, nullptr, &s, size_set, size, 0, swath, 0, &error);
}

// With 0.5 m pixels around centre pixel 1024 the distances divide to -1.4, 0.6 and 1.4; dropping
// the fraction towards zero gives pixels 1023, 1024 and 1025.
TEST(KmallMakess, SamplesFallIntoTheirPixels) {
  Store st;
  make_ping(*st.s, {-0.7f, 0.3f, 0.7f});
  double size = 0.5, swath = 0.0;
  ASSERT_EQ(makess(*st.s, 1, &size, &swath), QZ_SUCCESS);
  const qzsys_kmbes_xqs &x = st.s->xqs;
  EXPECT_EQ(swath, 75.0);
  EXPECT_EQ(x.pixels_ss, 2048);
  // Two arrays of 2048 four-byte values take 16384 bytes; the other 68 are the rest of the
  // datagram.
  EXPECT_EQ(x.header.numBytesDgm, 16452u);
  EXPECT_EQ(x.pingCnt, 7);
  EXPECT_FLOAT_EQ(x.ss[1023], 10.0f);
  EXPECT_FLOAT_EQ(x.ss[1024], 10.0f);
  EXPECT_FLOAT_EQ(x.ss[1025], 10.0f);
  EXPECT_FLOAT_EQ(x.ss_alongtrack[1025], 0.5f);
  EXPECT_EQ(x.ss[0], kNull);
  EXPECT_EQ(x.ss_alongtrack[0], 0.0f);
  EXPECT_EQ(x.ss[1026], kNull);
}

TEST(KmallMakess, PixelSizeFollowsTheMedianDepthByAtMostFivePercent) {
  struct Case {
    const char *name;
    float port, starboard, depth;
    double held, want;
  };
  // At 100 m, 75 degrees give 2 * 3.732 * 100 / 2048 = 0.364 m, above the floor of 0.175 m; 60
  // degrees give 0.169 m, so the floor wins. A held size of 0.0 sets no step limit, but 1.0 does:
  // a depth of 1000 m asks for 3.64 m and gets 1.05, and 1 m asks for under a centimetre and gets
  // 0.95.
  const Case cases[] = {
      {"75 degrees, first ping", -75.0f, 10.0f, 100.0f, 0.0, 2 * std::tan(75 * M_PI / 180) * 100 / 2048},
      {"60 degrees, lower bound", -60.0f, 10.0f, 100.0f, 0.0, std::tan(0.1 * M_PI / 180) * 100},
      {"grows by 5 %", -75.0f, 10.0f, 1000.0f, 1.0, 1.05},
      {"shrinks by 5 %", -75.0f, 10.0f, 1.0f, 1.0, 0.95},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Store st;
    make_ping(*st.s, {-1.0f, 0.0f, 1.0f}, 1, c.depth);
    st.s->mrz[0].pingInfo.portSectorEdge_deg = c.port;
    st.s->mrz[0].pingInfo.starbSectorEdge_deg = c.starboard;
    double size = c.held, swath = 0.0;
    makess(*st.s, 0, &size, &swath);
    EXPECT_NEAR(size, c.want, 1e-9);
  }
  // Without an unflagged sounding there is no median: the size stays.
  Store st;
  make_ping(*st.s, {-1.0f, 1.0f});
  st.s->mrz[0].sounding[0].beamflag = st.s->mrz[0].sounding[1].beamflag = QZ_FLAG_NULL;
  double size = 0.75, swath = 0.0;
  makess(*st.s, 0, &size, &swath);
  EXPECT_EQ(size, 0.75);
}

TEST(KmallMakess, LargeAndDegeneratePingsStayInBounds) {
  // Two fans of 2048 unflagged soundings: the median takes 2048 depths.
  Store st;
  std::vector<float> y(2048);
  for (int i = 0; i < 2048; i++) y[i] = -100.0f + 0.1f * i;
  make_ping(*st.s, y, 3);
  st.s->num_mrz = st.s->num_mrz_expected = 2;
  st.s->mrz[1] = st.s->mrz[0];
  double size = 0.0, swath = 0.0;
  EXPECT_EQ(makess(*st.s, 0, &size, &swath), QZ_SUCCESS);
  EXPECT_GT(size, 0.0);
  // A fan of one sounding has no spacing: its samples are skipped.
  Store one;
  make_ping(*one.s, {2.0f}, 5);
  // The first call wrote its own result to size, so it is set again. At 0.5 m the sounding would
  // fall into pixel 1028 if its samples were used.
  size = 0.5;
  makess(*one.s, 1, &size, &swath);
  for (int i = 0; i < 2048; i++) ASSERT_EQ(one.s->xqs.ss[i], kNull) << i;
  // A flagged sounding between two good ones does not shift the later samples.
  Store a, b;
  make_ping(*a.s, {-3.0f, 0.5f, 3.0f}, 3);
  make_ping(*b.s, {-3.0f, 0.5f, 3.0f}, 3);
  b.s->mrz[0].sounding[1].beamflag = QZ_FLAG_NULL;
  size = 0.5;
  makess(*a.s, 1, &size, &swath);
  makess(*b.s, 1, &size, &swath);
  for (int i = 1030; i < 1040; i++) EXPECT_EQ(a.s->xqs.ss[i], b.s->xqs.ss[i]) << i;
}

// Owns the fix arrays and lends them to p, which holds bare pointers. A Pars must therefore
// outlive the call, its vectors must not be resized, and a copy would still point into the
// original. All three need equal length, since n_nav is taken from t alone.
struct Pars {
  std::vector<double> t, lon, lat;
  qz_preprocess_pars p{};
  Pars(std::vector<double> times, std::vector<double> lons, std::vector<double> lats)
      : t(std::move(times)), lon(std::move(lons)), lat(std::move(lats)) {
    p.n_nav = static_cast<int>(t.size());
    p.nav_time_d = t.data();
    p.nav_lon = lon.data();
    p.nav_lat = lat.data();
  }
};

TEST(KmallPreprocess, SpeedFromFixesNeedsTwoOfThem) {
  auto d = std::make_unique<qz_io_descriptor>();
  struct Case {
    const char *name;
    std::vector<double> t, lat;
    uint32_t ping_time;
    double want;  // m/s
  };
  // 0.001 degree of latitude per 10 s is about 11.1 m / 10 s.
  const Case cases[] = {
      {"one fix keeps the position speed", {100.0}, {0.0}, 105, 2.5},
      {"ping between the second and third fix", {0, 10, 20}, {0.0, 0.001, 0.003}, 15, 11.06},
      {"ping between the first two", {0, 10, 20}, {0.0, 0.001, 0.003}, 5, 11.06},
  };
  // 0.001 degree of latitude is about 110.6 m, which over 10 s is 11.06 m/s. The second step is
  // twice as long and would give 22.1, so the ping at 15 s shows that the first pair is used
  // there. One fix spans no distance, and the 2.5 set below remains.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Store st;
    make_ping(*st.s, {-1.0f, 1.0f});
    st.s->mrz[0].header.time_sec = c.ping_time;
    st.s->spo.speedOverGround_mPerSec = 2.5f;
    Pars pars(c.t, std::vector<double>(c.t.size(), 10.0), c.lat);
    int error = 0;
    ASSERT_EQ(qzsys_kmbes_preprocess(0, d.get(), st.s, nullptr, &pars.p, &error), QZ_SUCCESS);
    EXPECT_NEAR(st.s->xqt[0].speed, c.want, 0.01);
    EXPECT_EQ(st.s->xqt[0].longitude, 10.0);
  }
}

TEST(KmallPreprocess, FallbacksAndUnknownSectors) {
  auto d = std::make_unique<qz_io_descriptor>();
  Store st;
  qzsys_kmbes &s = *st.s;
  make_ping(s, {-10.0f, 0.0f, 10.0f});
  qzsys_kmbes_mrz &m = s.mrz[0];
  m.pingInfo.latitude_deg = 59.0;
  m.pingInfo.longitude_deg = 10.0;
  m.pingInfo.headingVessel_deg = 90.0f;
  m.pingInfo.numTxSectors = 1;
  m.sounding[0].twoWayTravelTime_sec = 0.1f;
  m.sounding[1].twoWayTravelTime_sec = 0.1f;
  m.sounding[2].txSectorNumb = 5;  // names no sector of this ping
  // Only the last of the two samples gets an attitude here, so taking the other one would show in
  // roll and pitch.
  s.skm.infoPart.numSamplesArray = 2;
  s.skm.sample[1].KMdefault.roll_deg = 1.5f;
  s.skm.sample[1].KMdefault.pitch_deg = -0.5f;
  // Set beforehand so that a recomputed angle would show; with one sector, only sector number 0 is
  // valid.
  s.xqt[0].xqt_soundings[2].angle_vertical = 12.0f;
  qz_preprocess_pars p{};
  int error = 0;
  ASSERT_EQ(qzsys_kmbes_preprocess(0, d.get(), &s, nullptr, &p, &error), QZ_SUCCESS);
  const qzsys_kmbes_xqt &x = s.xqt[0];
  // No series: the #MRZ position and heading, the last #SKM sample's attitude.
  EXPECT_EQ(x.latitude, 59.0);
  EXPECT_EQ(x.longitude, 10.0);
  EXPECT_EQ(x.heading, 90.0);
  EXPECT_EQ(x.roll, 1.5f);
  EXPECT_EQ(x.pitch, -0.5f);
  EXPECT_EQ(x.numSoundings, 3);
  EXPECT_EQ(x.cmnPart.pingCnt, 7);
  EXPECT_FLOAT_EQ(x.xqt_soundings[0].twtt, 0.1f);
  EXPECT_EQ(x.xqt_soundings[2].angle_vertical, 12.0f) << "not re-pointed";
  EXPECT_EQ(s.xqs.pingCnt, 7) << "sidescan synthesized";
  EXPECT_GT(d->save_value[qz::kmall::kPixelSizeSlot].d, 0.0);
}

}  // namespace

}  // namespace test_kmall_preprocess
