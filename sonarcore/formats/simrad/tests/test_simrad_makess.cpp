// Sidescan building of the first-generation Simrad store: pixel size from
// the depth, binning of raw samples, gap filling and pings it cannot place.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "simrad_store.hpp"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad.h"

namespace test_simrad_makess {

namespace {

using qz::test::SimradStore;

constexpr double kRad = std::numbers::pi / 180.0;

// EM12S mode 1, low resolution (0.2 m depth, 0.5 m distance units), every
// beam at `depth` metres.
qzsys_simrad_survey &em12s_ping(SimradStore &s, double depth) {
  qzsys_simrad_survey &p = s.survey(QZSYS_SIMRAD_EM12S);
  p.bath_mode = 1;
  p.bath_res = 2;
  p.beams_bath = 81;
  p.ss_mode = 1;
  for (int i = 0; i < 81; ++i) {
    p.bath[i] = static_cast<uint16_t>(depth / 0.2);
    p.bath_acrosstrack[i] = static_cast<int16_t>((i - 40) * 20);
  }
  return p;
}

int build(SimradStore &s, double *pixel_size, double *swath_width, int pixel_int, int pixel_size_set = 0) {
  int error = 0;
  return qzsys_simrad_makess(0, nullptr, s.ptr(), pixel_size_set, pixel_size, 0, swath_width, pixel_int, &error);
}

TEST(SimradMakess, PixelSizeFollowsTheDepthWithinFivePercent) {
  SimradStore s;
  em12s_ping(s, 1000.0);
  double size = 0.0, swath = 0.0;
  ASSERT_EQ(build(s, &size, &swath, 0), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(swath, 60.0);  // 45 + 2.5 is below 60
  const double first = 2.0 * std::tan(60.0 * kRad) * 1000.0 / 1024.0;
  EXPECT_NEAR(size, first, 1e-9);
  EXPECT_EQ(s->survey->pixel_size, 338);

  // Deeper and shallower pings: at most 5 percent per ping.
  em12s_ping(s, 2000.0);
  ASSERT_EQ(build(s, &size, &swath, 0), QZ_SUCCESS);
  EXPECT_NEAR(size, 1.05 * first, 1e-9);
  EXPECT_EQ(s->survey->pixel_size, 355);
  em12s_ping(s, 100.0);
  ASSERT_EQ(build(s, &size, &swath, 0), QZ_SUCCESS);
  EXPECT_NEAR(size, 0.95 * 1.05 * first, 1e-9);
  // A candidate inside the band is taken as it is.
  const double between = size * 0.99;
  em12s_ping(s, between * 1024.0 / (2.0 * std::tan(60.0 * kRad)));
  ASSERT_EQ(build(s, &size, &swath, 0), QZ_SUCCESS);
  EXPECT_NEAR(size, between, 1e-3);

  // A ping with no depth keeps the pixel size and stores no swath.
  const double kept = size;
  qzsys_simrad_survey &p = em12s_ping(s, 0.0);
  ASSERT_EQ(build(s, &size, &swath, 0), QZ_SUCCESS);
  EXPECT_EQ(size, kept);
  EXPECT_EQ(p.pixels_ss, 0);
  EXPECT_EQ(p.pixel_size, static_cast<int>(kept * 100.0));
}

// Beams without a depth do not count toward the depth the pixel size
// follows: it is the one a sort of the others puts at count / 2, wherever
// the empty beams lie and wherever the raw depths lie in their 16 bits (at
// both ends of the range, bunched in a few values, apart in the top bit
// only, one beam alone).
TEST(SimradMakess, PixelSizeFollowsTheMedianOfTheBeamsWithADepth) {
  const auto metres = [](int every, int shift) {
    return [=](int i) { return i % every == 1 ? 0 : static_cast<int>((100.0 + (i * 37 + shift) % 81) / 0.2); };
  };
  const auto raw = [](int beams_with_depth, int base, int spread, int step) {
    return [=](int i) { return i < beams_with_depth ? base + (i * step) % spread : 0; };
  };
  // Beam counts around multiples of 32 as well: the depths are searched
  // 32 at a time.
  const struct {
    const char *name;
    std::function<int(int)> depth;  // raw depth of beam i, 0 for none
    int beams = 81;
  } cases[] = {{"a quarter empty", metres(4, 0)},
               {"a third empty", metres(3, 11)},
               {"one in nine empty", metres(9, 5)},
               {"deepest values", raw(81, 65535 - 80, 81, 37)},
               {"shallowest values", raw(81, 1, 3, 1)},
               {"one value", raw(60, 777, 1, 1)},
               {"top bit apart", raw(81, 32767, 2, 1)},
               {"one beam", raw(1, 4321, 1, 1)},
               {"two beams", raw(2, 9000, 500, 499)},
               {"32 beams", raw(32, 3000, 97, 13), 32},
               {"33 beams, the last deepest", [](int i) { return i == 32 ? 60000 : 3000 + i; }, 33},
               {"96 beams", metres(5, 3), 96},
               {"97 beams, the last shallowest", [](int i) { return i == 96 ? 1 : 5000 + (i * 29) % 211; }, 97},
               {"121 beams", raw(121, 20000, 997, 31), 121},
               {"121 beams, the first 64 empty", [](int i) { return i < 64 ? 0 : 7000 + (i * 17) % 300; }, 121}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SimradStore s;
    qzsys_simrad_survey &p = em12s_ping(s, 0.0);
    p.beams_bath = c.beams;
    std::vector<int> measured;
    for (int i = 0; i < c.beams; ++i) {
      p.bath[i] = static_cast<uint16_t>(c.depth(i));
      if (p.bath[i] != 0) measured.push_back(p.bath[i]);
    }
    std::sort(measured.begin(), measured.end());
    const double median = measured[measured.size() / 2] * 0.2;
    double size = 0.0, swath = 0.0;
    ASSERT_EQ(build(s, &size, &swath, 0), QZ_SUCCESS);
    EXPECT_NEAR(size, 2.0 * std::tan(60.0 * kRad) * median / 1024.0, 1e-12 * median);
  }
}

TEST(SimradMakess, SamplesLandInPixelsAndGapsFillUpToPixelInt) {
  struct Case {
    int pixel_int;
    bool filled;
  } cases[] = {{0, false}, {1, false}, {2, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pixel_int);
    SimradStore s;
    qzsys_simrad_survey &p = em12s_ping(s, 1000.0);
    // Beam 40 lies below the ship (table entry 0 degrees): its samples are
    // spread over its footprint, range x sin(2 degrees).
    p.bath_acrosstrack[40] = 0;
    p.bath_alongtrack[40] = 6;  // 3 m
    p.beam_samples[40] = 10;
    p.beam_center_sample[40] = 5;
    p.beam_start_sample[40] = 100;
    for (int j = 0; j < 10; ++j) p.ssraw[100 + j] = static_cast<int8_t>(-60 + 2 * j);
    // Raw samples of a beam without samples counted, and of a beam whose
    // samples reach past the raw array, are not used.
    p.beam_start_sample[41] = 0;
    p.ssraw[0] = 50;
    p.beam_samples[42] = 10;
    p.beam_start_sample[42] = QZSYS_SIMRAD_MAXRAWPIXELS - 5;
    double size = 1.0, swath = 60.0;
    ASSERT_EQ(build(s, &size, &swath, c.pixel_int, 1), QZ_SUCCESS);
    EXPECT_EQ(p.pixel_size, 100);
    EXPECT_EQ(p.pixels_ss, 1024);
    const double spacing = 1000.0 * std::sin(2.0 * kRad) / 10.0;  // 3.49 m
    int filled = 0;
    for (int j = 0; j < 10; ++j) {
      const int px = static_cast<int>((j - 5) * spacing) + 512;  // toward zero
      EXPECT_EQ(p.ss[px], (-60 + 2 * j) * 50) << j;
      EXPECT_EQ(p.ss_alongtrack[px], 6) << j;
      ++filled;
    }
    // Pixels 513 and 514 lie between samples at 512 and 515.
    if (c.filled) {
      // -25 dB at 512 and -24 dB at 515, interpolated and truncated
      EXPECT_EQ(p.ss[513], -2466);
      EXPECT_EQ(p.ss[514], -2433);
    } else {
      EXPECT_EQ(p.ss[513], 0);
      EXPECT_EQ(p.ss[514], 0);
    }
    int nonzero = 0;
    for (int px = 0; px < 1024; ++px) nonzero += p.ss[px] != 0;
    // Samples fall at offsets -17 -13 -10 -6 -3 0 3 6 10 13: six gaps of
    // two pixels, three gaps of three.
    EXPECT_EQ(nonzero, filled + (c.filled ? 12 : 0));
  }
}

// Pings of one store in turn, each with one beam of samples: every pixel holds
// the mean of the samples whose position, truncated toward zero, falls in it
// (the centre pixel spans -1 < q < 1), and samples past the last pixel are
// dropped. Modes 1 and 3 tilt beam 30 by 11.25 and 23.438 degrees.
TEST(SimradMakess, PixelsHoldTheMeanOfTheirSamplesAcrossModes) {
  struct Case {
    const char *name;
    int mode;
    int beam;
    double tilt;  // the mode's table entry for the beam, degrees
    double size;  // pixel size, metres
    int samples;
  } cases[] = {
      {"below the ship, several samples a pixel", 1, 40, 0.0, 10.0, 10},
      {"mode 3, tilted", 3, 30, 23.438, 1.0, 10},
      {"mode 1 again, tilted", 1, 30, 11.25, 1.0, 10},
      {"starboard edge, samples dropped", 1, 80, -45.0, 0.8, 40},
  };
  SimradStore s;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qzsys_simrad_survey &p = em12s_ping(s, 1000.0);
    p.bath_mode = c.mode;
    const int b = c.beam;
    p.beam_samples[b] = static_cast<int16_t>(c.samples);
    p.beam_center_sample[b] = static_cast<int16_t>(c.samples / 2);
    p.beam_start_sample[b] = 200;
    for (int j = 0; j < c.samples; ++j) p.ssraw[200 + j] = static_cast<int8_t>(-70 + 3 * j % 41);
    double size = c.size, swath = 60.0;
    ASSERT_EQ(build(s, &size, &swath, 0, 1), QZ_SUCCESS);

    // Sample spacing from the beam's footprint or the sidescan spacing of 0.6 m.
    const double x = (b - 40) * 20 * 0.5;
    const double range = std::hypot(x, 1000.0);
    const double theta = -c.tilt * kRad;
    const double footprint = range * std::sin(2.0 * kRad) / std::cos(theta);
    const double abs_sin = std::fabs(std::sin(theta));
    const double spacing =
        c.samples * 0.6 / footprint > abs_sin ? footprint / c.samples : 0.6 / abs_sin;
    // Sample j lies q0 + j dq pixels from the centre (as the binning rounds).
    const double q0 = (x - c.samples / 2 * spacing) * (1.0 / c.size);
    const double dq = spacing * (1.0 / c.size);
    int count[1024] = {}, sum[1024] = {}, dropped = 0;
    for (int j = 0; j < c.samples; ++j) {
      const double q = q0 + j * dq;
      if (!(q > -512.0 && q < 512.0)) {
        ++dropped;
        continue;
      }
      const int px = static_cast<int>(q) + 512;
      ++count[px];
      sum[px] += p.ssraw[200 + j];
    }
    if (c.beam == 80) {
      EXPECT_GT(dropped, 0);
    }
    int shared = 0;
    for (int px = 0; px < 1024; ++px) {
      const int expected = count[px] == 0 ? 0 : static_cast<int>(0.5 * sum[px] / count[px] * 100.0);
      EXPECT_EQ(p.ss[px], expected) << px;
      shared += count[px] > 1;
    }
    if (c.size == 10.0) {
      EXPECT_GT(shared, 0);
    }
  }
}

// A pixel's along-track distance is that of its beam, in the sonar's units,
// whatever the unit and up to the ends of the 16-bit field; an EM121 ping
// without an along-track unit stores none.
TEST(SimradMakess, PixelsTakeTheirBeamsAlongTrackDistance) {
  struct Case {
    const char *name;
    int sonar;
    int resolution;  // bath_res of an EM12S, along_res (cm) of an EM121
    int16_t along;   // the beam's, in the sonar's units
    int16_t expected;
  } cases[] = {
      {"EM12S low resolution, 0.5 m", QZSYS_SIMRAD_EM12S, 2, 6, 6},
      {"EM12S high resolution, 0.2 m", QZSYS_SIMRAD_EM12S, 1, -7, -7},
      {"largest distance", QZSYS_SIMRAD_EM12S, 1, 32767, 32767},
      {"smallest distance", QZSYS_SIMRAD_EM12S, 2, -32768, -32768},
      {"EM121, 0.1 m", QZSYS_SIMRAD_EM121, 10, 123, 123},
      {"EM121 without a unit", QZSYS_SIMRAD_EM121, 0, 123, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SimradStore s;
    qzsys_simrad_survey &p = em12s_ping(s, 1000.0);
    int beam = 40;
    if (c.sonar == QZSYS_SIMRAD_EM121) {
      // 121 beams of mode 2 at 1000 m (0.1 m depth unit), 2 degrees wide.
      s->sonar = QZSYS_SIMRAD_EM121;
      p.bath_mode = 2;
      p.beams_bath = 121;
      p.depth_res = 10;
      p.across_res = 10;
      p.beam_width = 2;
      for (int i = 0; i < 121; ++i) p.bath[i] = 10000;
      beam = 60;
      p.along_res = c.resolution;
    } else {
      p.bath_res = c.resolution;
    }
    p.bath_acrosstrack[beam] = 0;
    p.bath_alongtrack[beam] = c.along;
    p.beam_samples[beam] = 10;
    p.beam_center_sample[beam] = 5;
    for (int j = 0; j < 10; ++j) p.ssraw[j] = static_cast<int8_t>(-50 + j);
    double size = 1.0, swath = 60.0;
    ASSERT_EQ(build(s, &size, &swath, 0, 1), QZ_SUCCESS);
    int pixels = 0;
    for (int px = 0; px < 1024; ++px) {
      if (p.ss[px] == 0) continue;
      ++pixels;
      EXPECT_EQ(p.ss_alongtrack[px], c.expected) << px;
    }
    EXPECT_GT(pixels, 1);
  }
}

// Several beams of one ping binned at steps from a few samples a pixel to
// several pixels a sample, against the pixels each sample's position gives:
// beams sharing pixels, beams longer than the swath losing samples at both
// ends, runs of many pixels and sample counts around multiples of 16 and
// 256. Sample values span the whole byte.
TEST(SimradMakess, PixelsMatchTheirSamplesAtAnyStep) {
  struct Beam {
    int index;
    double tilt;  // mode 1 table entry, degrees
    int samples;
    int across;  // 0.5 m
    int along;   // 0.5 m
  };
  struct Case {
    const char *name;
    double step;  // pixels a sample of beam 40, which sets the pixel size
    std::vector<Beam> beams;
  } cases[] = {
      {"three to four samples a pixel, beams sharing pixels",
       0.3,
       {{30, 11.25, 40, -30, 3}, {40, 0.0, 40, 0, -5}, {80, -45.0, 33, 10, 7}}},
      {"just under one pixel a sample", 0.89, {{30, 11.25, 17, 40, 1}, {40, 0.0, 47, 0, 2}}},
      {"just over one pixel a sample", 1.01, {{40, 0.0, 64, -20, 4}, {80, -45.0, 31, 0, -3}}},
      {"several pixels a sample", 3.7, {{40, 0.0, 100, 0, 9}}},
      {"one sample", 0.5, {{40, 0.0, 1, 100, 1}}},
      {"beam past both ends of the swath", 0.3, {{40, 0.0, 4000, 0, 11}, {30, 11.25, 40, 0, -11}}},
      {"beam past the port end", 0.45, {{40, 0.0, 1500, -1400, 5}}},
      {"long beam, many pixels", 0.61, {{40, 0.0, 256, 0, 6}, {30, 11.25, 257, 30, 8}, {80, -45.0, 513, -9, 2}}},
      // Beams found pixel by pixel: up to 16 pixels and 64 samples, steps
      // of 1 / 64 pixel a sample and more.
      {"fifteen to seventeen pixels a beam", 0.39, {{40, 0.0, 40, 0, 3}, {30, 11.25, 40, 20, -2}}},
      {"sixteen or seventeen pixels a beam", 0.41, {{40, 0.0, 40, 0, 3}, {80, -45.0, 18, 60, 1}}},
      {"seventeen or eighteen pixels a beam", 0.43, {{40, 0.0, 40, 0, 3}}},
      {"64 and 65 samples", 0.2, {{40, 0.0, 64, -40, 2}, {80, -45.0, 65, 40, -1}}},
      {"pixels without samples inside a beam", 1.5, {{30, 11.25, 6, -20, 4}, {40, 0.0, 10, 0, 4}}},
      {"a sixty-fourth of a pixel a sample", 1.0 / 64.0, {{40, 0.0, 64, 1, 1}}},
      {"under a sixty-fourth of a pixel a sample", 0.015, {{40, 0.0, 64, 1, 1}}},
      {"beams left of the centre ending at it", 0.25, {{40, 0.0, 40, -10, 2}, {30, 11.25, 33, -4, 2}}},
      {"every fourth sample on a pixel's edge, but for rounding", 0.25, {{40, 0.0, 40, 0, 1}}},
      {"no along-track distance", 0.3, {{30, 11.25, 40, -30, 0}, {40, 0.0, 40, 0, 0}, {80, -45.0, 33, 10, 0}}},
      {"one beam with along-track distance among beams without",
       0.3,
       {{30, 11.25, 40, -30, 0}, {40, 0.0, 40, 0, -6}, {80, -45.0, 33, 10, 0}}},
  };
  const double depth = 1000.0;
  const double sin_bw = std::sin(2.0 * kRad);
  const auto spacing_of = [&](const Beam &b) {
    const double x = b.across * 0.5;
    const double theta = -b.tilt * kRad;
    const double footprint = std::sqrt(x * x + depth * depth) * sin_bw / std::cos(theta);
    const double abs_sin = std::fabs(std::sin(theta));
    return b.samples * 0.6 / footprint > abs_sin ? footprint / b.samples : 0.6 / abs_sin;
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SimradStore s;
    qzsys_simrad_survey &p = em12s_ping(s, depth);
    double size = 0.0;
    for (const Beam &b : c.beams) {
      if (b.index == 40) size = spacing_of(b) / c.step;
    }
    std::array<int, 1024> count{}, sum{};
    std::array<double, 1024> along{};
    int first = 1024, last = -1, dropped = 0, start = 0;
    std::vector<int> order(c.beams.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::sort(order.begin(), order.end(), [&](int a, int b) { return c.beams[a].index < c.beams[b].index; });
    for (const int k : order) {
      const Beam &b = c.beams[static_cast<std::size_t>(k)];
      p.bath_acrosstrack[b.index] = static_cast<int16_t>(b.across);
      p.bath_alongtrack[b.index] = static_cast<int16_t>(b.along);
      p.beam_samples[b.index] = static_cast<int16_t>(b.samples);
      p.beam_center_sample[b.index] = static_cast<int16_t>(b.samples / 2);
      p.beam_start_sample[b.index] = static_cast<int16_t>(start);
      // Position of sample j as the binning rounds it; the along-track sum
      // of a pixel takes one product a beam.
      const double spacing = spacing_of(b);
      const double q0 = (b.across * 0.5 - b.samples / 2 * spacing) * (1.0 / size);
      const double dq = spacing * (1.0 / size);
      std::array<int, 1024> in_beam{};
      for (int j = 0; j < b.samples; ++j) {
        const auto v = static_cast<int8_t>((j * 97 + b.index * 31) % 256 - 128);
        p.ssraw[start + j] = v;
        const double q = q0 + j * dq;
        if (!(q > -512.0 && q < 512.0)) {
          ++dropped;
          continue;
        }
        const int px = static_cast<int>(q) + 512;
        first = std::min(first, px);
        last = std::max(last, px);
        ++count[px];
        ++in_beam[px];
        sum[px] += v;
      }
      for (int px = 0; px < 1024; ++px) {
        if (in_beam[px] > 0) along[px] += b.along * 0.5 * in_beam[px];
      }
      start += b.samples;
    }
    double set_size = size, swath = 60.0;
    ASSERT_EQ(build(s, &set_size, &swath, 0, 1), QZ_SUCCESS);
    if (std::string(c.name).find("past") != std::string::npos) {
      EXPECT_GT(dropped, 0);
    }
    EXPECT_EQ(p.pixels_ss, first < last ? 1024 : 0);
    int mismatches = 0;
    for (int px = 0; px < 1024; ++px) {
      const int n = count[px];
      const int value = n == 0 ? 0 : static_cast<int>(0.5 * sum[px] / n * 100.0);
      const int distance = n == 0 ? 0 : static_cast<int>(along[px] / n / 0.5);
      if (p.ss[px] != value || p.ss_alongtrack[px] != distance) {
        ADD_FAILURE() << "pixel " << px << ": " << p.ss[px] << " " << p.ss_alongtrack[px] << ", expected " << value
                      << " " << distance << " of " << n << " samples";
        if (++mismatches == 5) break;
      }
    }
  }
}

// The beam width's sine is kept from ping to ping: with the sonar and an
// EM121's beam width changing from one ping to the next, and back, each
// ping's pixels are, bit for bit, those of a first ping on a fresh thread.
TEST(SimradMakess, PixelsFollowEachPingsBeamWidth) {
  struct Case {
    const char *name;
    int sonar;
    int beam_width;  // EM121, degrees
  } cases[] = {
      {"EM12S", QZSYS_SIMRAD_EM12S, 0},
      {"EM121, 1 degree", QZSYS_SIMRAD_EM121, 1},
      {"EM121, 4 degrees", QZSYS_SIMRAD_EM121, 4},
      {"EM12S again", QZSYS_SIMRAD_EM12S, 0},
      {"EM1000", QZSYS_SIMRAD_EM1000, 0},
      {"EM121, 4 degrees again", QZSYS_SIMRAD_EM121, 4},
  };
  const auto pixels = [](const Case &c) {
    SimradStore s;
    qzsys_simrad_survey &p = em12s_ping(s, 1000.0);
    s->sonar = c.sonar;
    p.beam_width = c.beam_width;
    p.depth_res = 20;
    p.across_res = 50;
    p.along_res = 50;
    for (int b = 30, at = 0; b <= 50; ++b, at += 20) {
      p.beam_samples[b] = 20;
      p.beam_center_sample[b] = 10;
      p.beam_start_sample[b] = static_cast<int16_t>(at);
      for (int j = 0; j < 20; ++j) p.ssraw[at + j] = static_cast<int8_t>(-90 + (b * 7 + j * 3) % 80);
    }
    double size = 0.5, swath = 60.0;
    EXPECT_EQ(build(s, &size, &swath, 0, 1), QZ_SUCCESS);
    return std::vector<int16_t>(p.ss, p.ss + 1024);
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int16_t> warm = pixels(c);
    std::vector<int16_t> cold;
    std::thread([&] { cold = pixels(c); }).join();
    EXPECT_GT(std::count_if(warm.begin(), warm.end(), [](int16_t v) { return v != 0; }), 0);
    EXPECT_EQ(warm, cold);
  }
}

TEST(SimradMakess, PingsWithoutPlacementLeaveNoPixels) {
  struct Case {
    const char *name;
    int sonar;
    int mode;
  } cases[] = {
      {"sonar code 0", QZSYS_SIMRAD_UNKNOWN, 1},
      {"sonar code 3", QZSYS_SIMRAD_EM100, 1},
      {"EM12S mode without a table", QZSYS_SIMRAD_EM12S, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SimradStore s;
    qzsys_simrad_survey &p = em12s_ping(s, 500.0);
    s->sonar = c.sonar;
    p.bath_mode = c.mode;
    p.beam_samples[40] = 4;
    p.pixels_ss = 1024;
    p.ss[600] = 77;
    double size = 2.0, swath = 0.0;
    ASSERT_EQ(build(s, &size, &swath, 0), QZ_SUCCESS);
    EXPECT_EQ(p.pixels_ss, 0);
    EXPECT_EQ(p.ss[600], 0);
    EXPECT_EQ(size, 2.0);
  }
}

TEST(SimradMakess, SamplesInOnePixelStoreNoSwath) {
  SimradStore s;
  qzsys_simrad_survey &p = em12s_ping(s, 1000.0);
  p.bath_acrosstrack[40] = 0;
  p.beam_samples[40] = 1;
  p.ssraw[0] = -40;
  double size = 5.0, swath = 60.0;
  ASSERT_EQ(build(s, &size, &swath, 0, 1), QZ_SUCCESS);
  EXPECT_EQ(p.ss[512], -2000);
  EXPECT_EQ(p.pixels_ss, 0);
}

}  // namespace

}  // namespace test_simrad_makess
