// SeaBat-in-XTF store: record access, travel times, detects, altitude and
// the sidescan builder on hand-filled stores.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "sonarcore/formats/seabat/qzsys_reson8k.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_geometry.h"
#include "sonarcore/qz_status.h"

namespace test_reson8k_store {

namespace {

// Marks a sidescan pixel that got no sample and has no filled pixel on both sides to interpolate
// from. The tests compare it exactly, so a builder that computed a nearby value instead of storing
// this one would fail.
constexpr double kNoPixel = -1000000000.0;

// make_unique value-initialises the store, so fields not set here, such as roll, heave, flags and
// ranges, start at zero and a test sets just what it needs. The beam spacing is held as a
// fraction, 15 / 10 = 1.5 degrees.
std::unique_ptr<qzsys_reson8k> survey(int beams) {
  auto s = std::make_unique<qzsys_reson8k>();
  s->kind = QZ_DATA_DATA;
  s->beams_bath = beams;
  s->velocity = 1500;
  s->sample_rate = 1024;
  s->beam_width_num = 15;
  s->beam_width_denom = 10;
  return s;
}

// Two beams share a byte, the even one in the low four bits and the odd one in the high four. Beam
// 3 with q = 4 turns quality[1] into 0x4_, keeping beam 2's half. q must stay within 0 to 15, or
// an even beam would spill into its neighbour.
void set_quality(qzsys_reson8k &s, int i, int q) {
  uint8_t &b = s.quality[i / 2];
  b = (i % 2 == 0) ? static_cast<uint8_t>((b & 0xF0) | q) : static_cast<uint8_t>((b & 0x0F) | (q << 4));
}

TEST(Reson8kStore, KindsOtherThanSurvey) {
  auto s = survey(3);
  s->kind = QZ_DATA_COMMENT;
  // The counts start at 9 so that the zero sum below proves the call wrote them for a comment
  // record.
  int kind = 0, nb = 9, na = 9, ns = 9, error = 0;
  EXPECT_EQ(qzsys_reson8k_dimensions(0, nullptr, s.get(), &kind, &nb, &na, &ns, &error), QZ_SUCCESS);
  EXPECT_EQ(kind, QZ_DATA_COMMENT);
  EXPECT_EQ(nb + na + ns, 0);
  int n = 0;
  int detects[240];
  EXPECT_EQ(qzsys_reson8k_detects(0, nullptr, s.get(), &kind, &n, detects, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_COMMENT);
  s->kind = QZ_DATA_DATA;
  double depth[1], vel[1];
  EXPECT_EQ(qzsys_reson8k_extract_svp(0, nullptr, s.get(), &kind, &n, depth, vel, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_OTHER);
}

TEST(Reson8kStore, ExtractAndInsert) {
  auto s = survey(2);
  s->beams_amp = 0;
  s->intensity[0] = 55;
  int kind = 0, time_i[7], nb = 0, na = 5, ns = 0, error = 0;
  double t, lon, lat, speed, heading;
  char flags[240], comment[200];
  std::vector<double> bath(240), amp(240), xt(240), lt(240), ss(1024), ssx(1024), ssl(1024);
  qzsys_reson8k_extract(0, nullptr, s.get(), &kind, time_i, &t, &lon, &lat, &speed, &heading, &nb, &na, &ns, flags,
                        bath.data(), amp.data(), xt.data(), lt.data(), ss.data(), ssx.data(), ssl.data(), comment,
                        &error);
  EXPECT_EQ(nb, 2);
  EXPECT_EQ(na, 0);

  s->pixel_size = 0.7;
  // Amplitudes are cut toward zero and then keep their low 16 bits: 70000.9 becomes 70000 and is
  // stored as 4464, and -1.5 becomes -1 and is stored as 65535. Values out of range therefore wrap
  // and are not held at a limit.
  amp[0] = 70000.9;
  amp[1] = -1.5;
  qzsys_reson8k_insert(0, nullptr, s.get(), QZ_DATA_DATA, time_i, 10.0, 1.0, 2.0, 0.0, 0.0, 2, 2, 0, flags, bath.data(),
                       amp.data(), xt.data(), lt.data(), ss.data(), ssx.data(), ssl.data(), comment, &error);
  // The insert passes no sidescan pixels, and the pixel size set beforehand must survive it.
  EXPECT_EQ(s->pixel_size, 0.7);
  EXPECT_EQ(s->intensity[0], 70000 & 0xFFFF);
  EXPECT_EQ(s->intensity[1], 0xFFFF);
}

TEST(Reson8kStore, TravelTimesAnglesAndDetects) {
  auto s = survey(5);
  s->roll = 2.0;
  for (int i = 0; i < 5; i++) s->range[i] = static_cast<uint16_t>(1000 + i);
  // Bit 0x4 gives detect 1 even when 0x8 is set too (0xC), 0x8 without it gives 2, and the low two
  // bits alone (0x3) give 0, the same as an empty nibble.
  const int nibbles[5] = {0xC, 0x8, 0x3, 0x4, 0x0};
  for (int i = 0; i < 5; i++) set_quality(*s, i, nibbles[i]);
  int kind = 0, n = 0, error = 0;
  double tt[240], ang[240], fwd[240], nul[240], heave[240], off[240], draft = 0, ssv = 0;
  ASSERT_EQ(qzsys_reson8k_ttimes(0, nullptr, s.get(), &kind, &n, tt, ang, fwd, nul, heave, off, &draft, &ssv, &error),
            QZ_SUCCESS);
  ASSERT_EQ(n, 5);
  EXPECT_EQ(ssv, 1500.0);
  // Angles count from the middle beam, 5 / 2 = 2, at 1.5 degrees a beam, with 90 and the roll of 2
  // added: beam 0 enters the conversion at 95 degrees and beam 4 at 89. Ranges are in quarter
  // samples, so 1000 gives 250 / 1024 s.
  for (int i : {0, 4}) {
    SCOPED_TRACE(i);
    double theta = 0, phi = 0;
    int e = 0;
    qz_rollpitch_to_takeoff(0, 0.0, (2 - i) * 1.5 + 90.0 + 2.0, &theta, &phi, &e);
    EXPECT_DOUBLE_EQ(tt[i], (1000 + i) * 0.25 / 1024);
    EXPECT_DOUBLE_EQ(ang[i], theta);
    EXPECT_DOUBLE_EQ(fwd[i], phi);
  }
  int detects[240];
  ASSERT_EQ(qzsys_reson8k_detects(0, nullptr, s.get(), &kind, &n, detects, &error), QZ_SUCCESS);
  EXPECT_EQ(std::vector<int>(detects, detects + 5), (std::vector<int>{1, 2, 0, 1, 0}));

  // The sample rate divides the ranges, so a rate of zero has to be refused with an error instead
  // of giving infinite travel times.
  s->sample_rate = 0;
  EXPECT_EQ(qzsys_reson8k_ttimes(0, nullptr, s.get(), &kind, &n, tt, ang, fwd, nul, heave, off, &draft, &ssv, &error),
            QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_UNINTELLIGIBLE);
}

TEST(Reson8kStore, AltitudeFallsBackWhenCentreDepthIsZero) {
  auto s = survey(3);
  s->sonar_offset_z = 1.0f;
  s->heave = 0.5;
  // The middle beam, 3 / 2 = 1, is good but has depth 0, so it can't give the altitude. Beam 2
  // lies nearest to the track but is null, which leaves beam 0: its sonar flag does not bar it
  // from this fallback, and its 40 m is used.
  const uint8_t flags[3] = {QZ_FLAG_FLAG | QZ_FLAG_SONAR, QZ_FLAG_NONE, QZ_FLAG_NULL};
  const double bath[3] = {40.0, 0.0, 99.0};
  const double xt[3] = {-1.0, 5.0, 0.0};  // the centre is not the nearest
  for (int i = 0; i < 3; i++) {
    s->beamflag[i] = flags[i];
    s->bath[i] = bath[i];
    s->bath_acrosstrack[i] = xt[i];
  }
  int kind = 0, error = 0;
  double td = 0, alt = 0;
  ASSERT_EQ(qzsys_reson8k_extract_altitude(0, nullptr, s.get(), &kind, &td, &alt, &error), QZ_SUCCESS);
  // The transducer depth is the sonar's z offset plus heave, 1.0 + 0.5, and the altitude is the
  // chosen beam's depth less that sum, 38.5 m.
  EXPECT_DOUBLE_EQ(td, 1.5);
  EXPECT_DOUBLE_EQ(alt, 40.0 - 1.5);
}

TEST(Reson8kStore, SoundVelocityProfileIsLimited) {
  auto s = survey(0);
  s->kind = QZ_DATA_VELOCITY_PROFILE;
  std::vector<double> depth(600), vel(600);
  for (int i = 0; i < 600; i++) depth[i] = i + 0.37, vel[i] = 1500.25;
  int kind = 0, n = 0, error = 0;
  qzsys_reson8k_insert_svp(0, nullptr, s.get(), 600, depth.data(), vel.data(), &error);
  ASSERT_EQ(qzsys_reson8k_extract_svp(0, nullptr, s.get(), &kind, &n, depth.data(), vel.data(), &error), QZ_SUCCESS);
  // Of the 600 points offered 500 are kept. Depths and velocities come back in tenths, cut and not
  // rounded: 3.37 returns as 3.3 and 1500.25 as 1500.2.
  EXPECT_EQ(n, 500);
  EXPECT_NEAR(depth[3], 3.3, 1e-9);
  EXPECT_NEAR(vel[3], 1500.2, 1e-9);
}

// Three good beams `outer` metres apart at zero, `range` and `range` quarter
// samples, with a sample interval of 1/1024 s; by default sample j of a side
// lies at 0.1024 j metres. Port sample j is j, starboard 1000 + j.
std::unique_ptr<qzsys_reson8k> swath_ping(double outer = 10.24, uint16_t range = 400, int samples = 129) {
  auto s = survey(3);
  const double x[3] = {-outer, 0.0, outer};
  const uint16_t ranges[3] = {range, 0, range};
  for (int i = 0; i < 3; i++) {
    s->beamflag[i] = QZ_FLAG_NONE;
    s->bath[i] = 20.0;
    s->bath_acrosstrack[i] = x[i];
    s->bath_alongtrack[i] = 0.5 * i;
    s->range[i] = ranges[i];
  }
  s->ss_timedelay = 0.0f;
  // The duration spans the gaps between samples, hence samples - 1. With 129 samples it is 128 /
  // 1024 = 0.125 s, which a float holds exactly, so the interval worked back from it is exactly
  // 1/1024 s. A range of 400 quarter samples puts the outer beams at sample 100, leaving the later
  // samples beyond them.
  s->ss_timeduration = static_cast<float>((samples - 1) / 1024.0);
  s->ss_num_port = s->ss_num_stbd = samples;
  for (int j = 0; j < samples; j++) {
    s->ss_port[j] = static_cast<uint16_t>(j);
    s->ss_stbd[j] = static_cast<uint16_t>(1000 + j);
  }
  return s;
}

TEST(Reson8kSidescan, SamplesPlacedBetweenBeams) {
  auto s = swath_ping();
  double pixel = 0.1, swath = 60.0;
  int error = 0;
  // The 1 before each pointer makes the builder use the caller's pixel size and swath; the later
  // tests pass 0 to have them worked out.
  ASSERT_EQ(qzsys_reson8k_makess(0, nullptr, s.get(), 1, &pixel, 1, &swath, &error), QZ_SUCCESS);
  EXPECT_EQ(s->pixels_ss, 1024);
  EXPECT_EQ(s->pixel_size, 0.1);
  EXPECT_DOUBLE_EQ(s->ss[512], (0 + 1000) / 2.0);  // both sides' first sample
  EXPECT_DOUBLE_EQ(s->ss[512 - 50], 49.0);         // 5.0176 m to port
  EXPECT_DOUBLE_EQ(s->ss[512 + 50], 1049.0);
  // With 0.1 m pixels, sample 41 at 4.1984 m falls in pixel 41 and sample 42 at 4.3008 m in pixel
  // 43, so pixel 42 gets nothing and takes the value halfway between its neighbours.
  EXPECT_DOUBLE_EQ(s->ss[512 - 42], 41.5);  // no sample: between 41 and 42
  EXPECT_DOUBLE_EQ(s->ss_alongtrack[512 - 50], 0.5 - 0.5 * 49 / 100.0);
  EXPECT_EQ(s->ss[512 - 200], kNoPixel);  // beyond the outer beam
}

// Beams 600 samples out on both sides, so that each gap between beams spans
// hundreds of pixels: every pixel holds the mean of the samples whose linear
// position between the two beams falls in it, and an empty pixel between
// two full ones their linear interpolation. The finer pixels come second,
// after a ping that left other sums behind, and skip pixels between samples.
TEST(Reson8kSidescan, LongGapsGiveEachPixelTheMeanOfItsSamples) {
  const double x[3] = {-40.96, 0.0, 40.96};
  for (const double size : {0.1, 0.06}) {
    SCOPED_TRACE(size);
    constexpr int kSamples = 700;
    auto s = swath_ping(x[2], 2400, kSamples);  // beams 600 samples out
    std::vector<double> count(1024), sum(1024), along(1024);
    // Works out the expected sums independently of the builder. It stops before sample 600, which
    // lies at the outer beam itself; samples from there on have no second beam to be placed
    // between.
    for (int j = 0; j < 600; j++) {
      const double f = j / 600.0;
      for (const int side : {0, 2}) {
        // The cast cuts toward zero, so both sides share pixel 512. At 0.1 m it collects port
        // samples 0 and 1 and starboard 1000 and 1001, a mean of 500.5. Index 0 is left out of the
        // range and stays empty.
        const int k = static_cast<int>(x[side] * f / size);
        if (k < -511 || k > 511) continue;
        count[512 + k] += 1.0;
        sum[512 + k] += side == 0 ? s->ss_port[j] : s->ss_stbd[j];
        along[512 + k] += 0.5 + (0.5 * side - 0.5) * f;
      }
    }
    double pixel = size, swath = 60.0;
    int error = 0;
    ASSERT_EQ(qzsys_reson8k_makess(0, nullptr, s.get(), 1, &pixel, 1, &swath, &error), QZ_SUCCESS);
    EXPECT_EQ(s->pixels_ss, 1024);
    int filled = 0, between = 0, below = -1;
    for (int b = 0; b < 1024; b++) {
      SCOPED_TRACE(b);
      if (count[b] > 0.0) {
        filled++;
        EXPECT_DOUBLE_EQ(s->ss[b], sum[b] / count[b]);
        EXPECT_DOUBLE_EQ(s->ss_alongtrack[b], along[b] / count[b]);
        below = b;
        continue;
      }
      // Finds the next filled pixel above this empty one, while `below` remembers the last filled
      // one passed. An empty pixel lacking either neighbour is at the edge of the swath and must
      // stay unfilled, not be extrapolated.
      int above = b + 1;
      while (above < 1024 && count[above] == 0.0) above++;
      if (below < 0 || above == 1024) {
        EXPECT_EQ(s->ss[b], kNoPixel);
        EXPECT_EQ(s->ss_alongtrack[b], 0.0);
        continue;
      }
      between++;
      const double f = static_cast<double>(b - below) / (above - below);
      const double lo = sum[below] / count[below], hi = sum[above] / count[above];
      EXPECT_DOUBLE_EQ(s->ss[b], lo + (hi - lo) * f);
    }
    // Guards against the loop passing with hardly anything to compare. Samples lie about 0.068 m
    // apart, so 0.1 m pixels leave no gaps between them, while 0.06 m pixels skip roughly 120.
    EXPECT_GT(filled, 750);
    if (size < 0.1) {
      EXPECT_GT(between, 100);
    }
  }
}

TEST(Reson8kSidescan, PixelSizeFollowsThePreviousPing) {
  for (const double factor : {1.1, 0.9}) {
    SCOPED_TRACE(factor);
    auto s = swath_ping();
    s->range_set = 60000;
    const double p = 2.0 * std::tan(60.0 * 0.01745329251994329577) * 20.0 / 1024;
    // The size this ping calls for is 10 % above or below the previous one, more than the 5 % a
    // single ping may change it, so the result stops at 1.05 or 0.95 times the previous size.
    const double previous = p / factor;
    double pixel = previous, swath = 0.0;
    int error = 0;
    qzsys_reson8k_makess(0, nullptr, s.get(), 0, &pixel, 0, &swath, &error);
    EXPECT_EQ(swath, 60.0);  // beams reach 1.5 degrees only
    EXPECT_NEAR(pixel, previous * (factor > 1.0 ? 1.05 : 0.95), 1e-12);
  }
}

// The pixel size comes from the middle of the good depths, held by the
// range limit and by the step from the last ping's size; whichever holds
// it, the shallowest and deepest beams alone must not decide it.
TEST(Reson8kSidescan, PixelSizeFromTheMiddleDepth) {
  constexpr double kDtr = 0.01745329251994329577;
  // The size that spreads 1024 pixels over both sides at 20 m depth, about 0.068 m. The swath
  // enters the tangent whole, so it is an angle to one side of the vertical.
  const double at20 = 2.0 * std::tan(60.0 * kDtr) * 20.0 / 1024;
  struct Case {
    const char *name;
    double depths[3];
    double swath;
    uint16_t range_set;
    double previous;
    double expected;
  };
  // In the first case the middle of 80, 20 and 10 is 20 m. A range of 10 caps the size at 2 * 10 /
  // 1024, and a previous size of 0 means no step limit applies. In the last case the tangent of
  // 120 degrees is negative, so the middle depth asks for a size below zero and the lower step,
  // 0.95 of the previous size, holds it.
  const Case cases[] = {
      {"middle depth", {80.0, 20.0, 10.0}, 60.0, 60000, 0.0, at20},
      {"range limit", {80.0, 20.0, 10.0}, 60.0, 10, 0.0, 2.0 * 10 / 1024},
      {"grown by the step", {80.0, 40.0, 30.0}, 60.0, 60000, at20 / 1.2, at20 / 1.2 * 1.05},
      {"extremes a step apart, middle free", {400.0, 20.0, 1.0}, 60.0, 60000, at20, at20},
      {"swath past 90 degrees", {-30.0, 0.5, 30.0}, 120.0, 60000, 0.01, 0.01 * 0.95},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = swath_ping();
    for (int i = 0; i < 3; i++) s->bath[i] = c.depths[i];
    s->range_set = c.range_set;
    // `pixel` carries the last ping's size in and the chosen size out, which the store must repeat
    // exactly.
    double pixel = c.previous, swath = c.swath;
    int error = 0;
    ASSERT_EQ(qzsys_reson8k_makess(0, nullptr, s.get(), 0, &pixel, 1, &swath, &error), QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(pixel, c.expected);
    EXPECT_EQ(s->pixel_size, pixel);
  }
}

TEST(Reson8kSidescan, NothingToBuild) {
  struct Case {
    const char *name;
    void (*change)(qzsys_reson8k &);
    // True where the builder returns before writing anything; false where it has already cleared
    // the image by the time it finds no good beam. All the cases return success and leave the
    // caller's pixel size and swath alone.
    bool untouched;  // the store is returned as it was
  };
  const Case cases[] = {
      {"comment", [](qzsys_reson8k &s) { s.kind = QZ_DATA_COMMENT; }, true},
      {"no port samples", [](qzsys_reson8k &s) { s.ss_num_port = 0; }, true},
      {"no good beam", [](qzsys_reson8k &s) { s.beamflag[0] = s.beamflag[1] = s.beamflag[2] = QZ_FLAG_NULL; }, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto s = swath_ping();
    c.change(*s);
    // Marker values that a build would overwrite, so that an untouched store can be told from a
    // cleared one.
    s->pixels_ss = 77;
    s->ss[0] = 5.0;
    double pixel = 0.25, swath = 45.0;
    int error = 0;
    EXPECT_EQ(qzsys_reson8k_makess(0, nullptr, s.get(), 0, &pixel, 0, &swath, &error), QZ_SUCCESS);
    EXPECT_EQ(pixel, 0.25);
    EXPECT_EQ(swath, 45.0);
    if (c.untouched) {
      EXPECT_EQ(s->pixels_ss, 77);
      EXPECT_EQ(s->ss[0], 5.0);
    } else {
      EXPECT_EQ(s->pixels_ss, 0);
      EXPECT_EQ(s->ss[0], kNoPixel);
      EXPECT_EQ(s->ss[512], kNoPixel);
    }
  }
}

}  // namespace

}  // namespace test_reson8k_store
