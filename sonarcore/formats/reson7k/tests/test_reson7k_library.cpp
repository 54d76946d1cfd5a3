// Format 88 through the library: qz_get_all over a fixture file, pings
// completed from their detections or beam geometry, navigation series and
// comments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/reson7k/qzr_reson7kr.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_preprocess.h"
#include "sonarcore/qz_segy.h"
#include "sonarcore/qz_time.h"
#include "support/r7k_fixture.hpp"

namespace test_reson7k_library {

using r7ktest::append;
using r7ktest::Frame;
using r7ktest::frame;
using r7ktest::Session;
using R = r7ktest::Bytes;
using B = qz::test::Bytes;

namespace {

constexpr uint32_t kBeams = 8;
constexpr double kRadToDeg = 180.0 / M_PI;

// Seconds are the one part of the time that varies here; the date and the hour stay at the Frame
// defaults, day 123 of 2010 at 06:07, which header_time must match.
R rec(uint32_t type, const R &data, float seconds) {
  Frame f;
  f.type = type;
  f.seconds = seconds;
  return frame(f, data);
}

// 7000 with sound velocity 1500 m/s and no vertical steering.
R settings(uint32_t ping) {
  R d = r7ktest::settings_data(ping);
  const float sv = 1500.0f, zero = 0.0f;
  // The settings start at byte 14, after the serial number (8), the ping number (4) and the
  // multi-ping field (2). Index 33, counted from zero, is therefore at byte 146. settings_data
  // left 17.5 there and 8.5 at index 15, which would spoil the expected depths.
  std::memcpy(&d[14 + 4 * 33], &sv, 4);
  std::memcpy(&d[14 + 4 * 15], &zero, 4);
  return d;
}

// Across-track angle of beam i in the fixture's 7004 (radians).
float across(uint32_t i) {
  // Must follow the formula of geometry_data: for 8 beams it runs from -1 in steps of 0.25, so
  // beam 4 points straight down and beam 7 is at 0.75.
  return -1.0f + 2.0f * static_cast<float>(i) / static_cast<float>(kBeams);
}

double header_time(float seconds) {
  // Day 123 of 2010 is 3 May, the date of the Frame defaults. The fraction goes into microseconds:
  // 10.5 gives 10 and 500000.
  const int t[7] = {2010,
                    5,
                    3,
                    6,
                    7,
                    static_cast<int>(seconds),
                    static_cast<int>((seconds - static_cast<float>(static_cast<int>(seconds))) * 1000000.0f)};
  double d = 0;
  qz_get_time(0, t, &d);
  return d;
}

// Latitude and longitude are in radians, as the record holds them; the tests multiply by kRadToDeg
// where the library gives degrees.
R position(double lat, double lon) {
  B b(QZ_LITTLE_ENDIAN);
  b.u32(0).f32(0.0f).f64(lat).f64(lon).f64(0.0).u8(0).u8(0).u8(0).u8(0);
  return b.data();
}

R heading(float h) {
  B b(QZ_LITTLE_ENDIAN);
  b.f32(h);
  return b.data();
}

// Compares the tracked allocator's block count before and after each test, so sessions, stores and
// models have to be released inside the test body.
class R7kLibrary : public ::testing::Test {
 protected:
  void SetUp() override { blocks_ = r7ktest::tracked_blocks(); }
  void TearDown() override { EXPECT_EQ(r7ktest::tracked_blocks(), blocks_); }
  int blocks_ = 0;
  qz::test::TempDir dir;
  std::string path = dir.path("lib.s7k");
};

// The 7006 records carry no optional data, so position, heading, depths and offsets must be worked
// out from the settings, the beam geometry and the fixes. The first ping is at 10.5 s, between the
// fixes at 10 s and 11 s. The second has no ping after it and must still come out before the end
// of the file.
TEST_F(R7kLibrary, GetAllGivesEveryPingPlacedByTheNavigationAroundIt) {
  R file = frame(Frame{}, r7ktest::fileheader_data({}));
  append(file, rec(1003, position(0.90, -1.20), 10.0f));
  append(file, rec(1013, heading(1.0f), 10.0f));
  // The fixes after the first ping arrive before it is returned, when the
  // second ping begins.
  for (uint32_t ping = 1; ping <= 2; ++ping) {
    const float t = 10.0f + 0.5f * static_cast<float>(ping);
    append(file, rec(7000, settings(ping), t));
    append(file, rec(7004, r7ktest::geometry_data(kBeams), t));
    append(file, rec(7006, r7ktest::bathymetry_data(ping, kBeams, false), t));
    if (ping == 1) {
      append(file, rec(1003, position(0.91, -1.19), 11.0f));
      append(file, rec(1013, heading(1.2f), 11.0f));
    }
  }
  ASSERT_TRUE(qz::test::write_file(path, file));

  Session s(path, false);
  ASSERT_TRUE(s.ok());
  std::vector<char> flag(1024);
  // qz_get_all is given no array lengths, so the arrays are made far larger than the 8 beams need.
  std::vector<double> bath(1024), amp(1024), xt(1024), lt(1024), ss(4096), ssx(4096), ssl(4096);
  char comment[2048];
  void *store = nullptr;
  int time_i[7], kind = 0, nbath = 0, namp = 0, nss = 0, error = 0, pings = 0;
  double time_d = 0, lon = 0, lat = 0, speed = 0, head = 0, distance = 0, altitude = 0, sonardepth = 0;
  // A negative error does not end the loop; it runs on until a failure with an error that is not
  // negative, here the end of the file.
  while (qz_get_all(0, s.handle(), &store, &kind, time_i, &time_d, &lon, &lat, &speed, &head, &distance, &altitude,
                    &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(), xt.data(), lt.data(),
                    ss.data(), ssx.data(), ssl.data(), comment, &error) == QZ_SUCCESS ||
         error < 0) {
    if (kind != QZ_DATA_DATA) continue;
    ++pings;
    SCOPED_TRACE(pings);
    ASSERT_EQ(nbath, static_cast<int>(kBeams));
    if (pings != 1) continue;
    // Half way between the fixes at 10 s and 11 s.
    EXPECT_NEAR(lat, 0.905 * kRadToDeg, 1e-6);
    EXPECT_NEAR(lon, -1.195 * kRadToDeg, 1e-6);
    EXPECT_NEAR(head, 1.1 * kRadToDeg, 1e-4);
    for (uint32_t i = 0; i < kBeams; ++i) {
      SCOPED_TRACE(i);
      // Level platform, no steering: range x c/2 along the beam's across angle.
      const r7ktest::Sounding e = r7ktest::sounding(i);
      // The range is a two-way travel time in seconds, and half of 1500 m/s is 750. Beam 0 has
      // 0.02 s, so 15 m of slant range, and at -1 radian that gives a depth of about 8.10 m and an
      // across-track distance of about -12.62 m.
      const double r = e.range * 750.0;
      EXPECT_NEAR(bath[i], r * std::cos(across(i)), 1e-3);
      EXPECT_NEAR(xt[i], r * std::sin(across(i)), 1e-3);
      EXPECT_NEAR(lt[i], 0.0, 1e-3);
      // In the fixture the even beams have quality 0x03 and come out unflagged; the odd ones have
      // 0x01 and get flag 5.
      EXPECT_EQ(flag[i], e.quality == 0x03 ? 0 : 5);
    }
  }
  EXPECT_EQ(pings, 2);
  EXPECT_EQ(error, QZ_ERROR_READ_EOF);
}

// The ping's depths are first derived on reading and then recomputed by qz_preprocess from the
// same navigation handed over by the caller. Both ways must agree.
TEST_F(R7kLibrary, PreprocessingWithTheFilesOwnNavigationKeepsTheDepths) {
  R file = frame(Frame{}, r7ktest::fileheader_data({}));
  append(file, rec(1003, position(0.90, -1.20), 10.0f));
  append(file, rec(1013, heading(1.0f), 10.0f));
  append(file, rec(7000, settings(1), 10.5f));
  append(file, rec(7027, r7ktest::rawdetection_data(1, kBeams, 25000.0f), 10.5f));
  append(file, rec(1003, position(0.91, -1.19), 11.0f));
  append(file, rec(1013, heading(1.2f), 11.0f));
  // A second ping has to begin for the first to be complete; by then the fixes on both sides of
  // 10.5 s have been read.
  append(file, rec(7000, settings(2), 11.5f));
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  int kind = 0, error = 0;
  do {
    ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  } while (kind != QZ_DATA_DATA);
  // A copy by value, because qz_preprocess changes the bathymetry inside the store.
  const qzsys_reson7k_bathymetry before = s.store()->bathymetry;
  ASSERT_EQ(before.optionaldata, 1);

  // The navigation the file carries, level attitude, no platform model.
  double nav_t[2] = {header_time(10.0f), header_time(11.0f)};
  // The parameters take degrees, while the records the same fixes came from hold radians.
  double nav_lon[2] = {-1.20 * kRadToDeg, -1.19 * kRadToDeg}, nav_lat[2] = {0.90 * kRadToDeg, 0.91 * kRadToDeg};
  double head[2] = {1.0 * kRadToDeg, 1.2 * kRadToDeg}, zeros[2] = {0.0, 0.0};
  // Zero-initialised, so series that are not given have a count of 0 and a null pointer.
  qz_preprocess_pars pars{};
  pars.n_nav = 2;
  pars.nav_time_d = nav_t;
  pars.nav_lon = nav_lon;
  pars.nav_lat = nav_lat;
  pars.n_heading = 2;
  pars.heading_time_d = nav_t;
  pars.heading_heading = head;
  pars.n_attitude = 2;
  pars.attitude_time_d = nav_t;
  pars.attitude_roll = pars.attitude_pitch = pars.attitude_heave = zeros;
  pars.recalculate_bathymetry = 1;
  ASSERT_EQ(qz_preprocess(0, s.handle(), s.store(), nullptr, &pars, &error), QZ_SUCCESS);
  // A reference into the store, so the checks after the second qz_preprocess call see its results
  // without fetching them again.
  const auto &after = s.store()->bathymetry;
  ASSERT_EQ(after.number_beams, kBeams);
  for (uint32_t i = 0; i < kBeams; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(after.depth[i], before.depth[i], 0.01);
    EXPECT_NEAR(after.xtrack[i], before.xtrack[i], 0.01);
    EXPECT_NEAR(after.ltrack[i], before.ltrack[i], 0.01);
  }
  EXPECT_NEAR(after.latitude, before.latitude, 1e-9);
  EXPECT_NEAR(after.heading, before.heading, 1e-6);
  // The comparisons above would also hold if both sets of depths were zero. Beam 4 has a range of
  // 340 / 25000 = 0.0136 s, about 10.2 m at 1500 m/s, so its depth must be well above 1.
  EXPECT_GT(after.depth[kBeams / 2], 1.0f);  // recomputed, not left cleared

  // Without heading or attitude series the angles are zero, not undefined.
  pars.n_heading = pars.n_attitude = 0;
  ASSERT_EQ(qz_preprocess(0, s.handle(), s.store(), nullptr, &pars, &error), QZ_SUCCESS);
  EXPECT_EQ(after.heading, 0.0f);
  EXPECT_EQ(after.roll, 0.0f);
  // The attitude given before was level already, so dropping the series may not move the depths.
  for (uint32_t i = 0; i < kBeams; ++i) EXPECT_NEAR(after.depth[i], before.depth[i], 0.01) << i;
}

// The file has neither settings nor geometry nor a 7006 record. The ping is returned at the end of
// the file with a 7006 bathymetry built from the detections, and with a sound velocity of 1500
// although no record gives one.
TEST_F(R7kLibrary, RawDetectionsAloneMakeTheBathymetry) {
  R file = rec(7027, r7ktest::rawdetection_data(4, kBeams, 25000.0f), 3.0f);
  ASSERT_TRUE(qz::test::write_file(path, file));
  Session s(path, false);
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  ASSERT_EQ(kind, QZ_DATA_DATA);
  const auto &b = s.store()->bathymetry;
  EXPECT_EQ(b.header.record_type_id, 7006u);
  EXPECT_EQ(b.number_beams, kBeams);
  EXPECT_FLOAT_EQ(b.sound_velocity, 1500.0f);
  EXPECT_EQ(b.optionaldata, 1);
  for (uint32_t i = 0; i < kBeams; ++i) {
    const r7ktest::Detection d = r7ktest::detection(i);
    // The detection point is a sample number, so dividing by the record's own sampling rate gives
    // seconds: 300 / 25000 = 0.012 for beam 0. The descriptor, not the position in the record,
    // selects the beam.
    EXPECT_FLOAT_EQ(b.range[d.descriptor], d.point / 25000.0f) << i;
  }
}

// The record holds ten samples 100 ms apart, but the arrays have room for three. The count
// returned must be cut to that room, and nothing may be written behind it.
TEST_F(R7kLibrary, NavigationSeriesStopsAtTheCallersArrays) {
  B data(QZ_LITTLE_ENDIAN);
  data.u8(10);
  for (int i = 0; i < 10; ++i) data.u16(static_cast<uint16_t>(100 * i)).f32(0.01f).f32(0.02f).f32(0.1f).f32(1.0f);
  ASSERT_TRUE(qz::test::write_file(path, rec(1016, data.data(), 5.0f)));
  Session s(path, false);
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  ASSERT_EQ(kind, QZ_DATA_ATTITUDE);
  constexpr int kMax = 3;
  // Seven integers for each fix, from the year down to the microseconds.
  auto time_i = std::make_unique<int[]>(7 * kMax);
  std::vector<std::unique_ptr<double[]>> v;
  for (int k = 0; k < 9; ++k) v.push_back(std::make_unique<double[]>(kMax));
  int n = 0;
  EXPECT_EQ(qz_extract_nnav(0, s.handle(), s.store(), kMax, &kind, &n, time_i.get(), v[0].get(), v[1].get(), v[2].get(),
                            v[3].get(), v[4].get(), v[5].get(), v[6].get(), v[7].get(), v[8].get(), &error),
            QZ_SUCCESS);
  EXPECT_EQ(n, kMax);
  EXPECT_NEAR(v[0][2] - v[0][0], 0.2, 1e-6);    // delta_time 0 and 200 ms
  EXPECT_NEAR(v[4][1], 1.0 * kRadToDeg, 1e-4);  // heading
}

// The lengths lie around the limit of 1943 characters plus a terminator. Longer comments are cut
// to that limit and not refused.
TEST_F(R7kLibrary, CommentsRoundTripAtEveryLength) {
  const std::vector<std::string> comments = {"four", std::string(1942, 'c'), std::string(1943, 'd'),
                                             std::string(1944, 'e'), std::string(3000, 'f')};
  {
    Session w(path, true);
    ASSERT_TRUE(w.ok());
    for (const std::string &c : comments) {
      const int time_i[7] = {2010, 5, 3, 6, 7, 8, 0};
      int error = 0;
      ASSERT_EQ(qz_insert(0, w.handle(), w.store(), QZ_DATA_COMMENT, time_i, 0.0, 0.0, 0.0, 0.0, 0.0, 0, 0, 0, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, c.c_str(), &error),
                QZ_SUCCESS);
      // The length counts the terminator and is rounded up to an even number: "four" needs 5 bytes
      // and gets 6, and 1942 characters need 1943 and get 1944. From 1943 characters on it stays
      // at 1944.
      EXPECT_EQ(w.store()->systemeventmessage.message_length, c.size() < 1943 ? (c.size() + 2) / 2 * 2 : 1944u);
      ASSERT_EQ(w.write(w.store(), &error), QZ_SUCCESS);
    }
  }
  Session s(path, false);
  std::vector<std::string> back;
  int kind = 0, error = 0;
  while (s.read(&kind, &error) == QZ_SUCCESS) {
    if (kind != QZ_DATA_COMMENT) continue;
    // Just large enough for the longest comment and its terminator. The filling of x would run on
    // behind a text that was stored without one.
    std::vector<char> comment(1944, 'x');
    int time_i[7], nbath = 0, namp = 0, nss = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, head = 0;
    qzsys_reson7k_extract(0, s.handle(), s.store(), &kind, time_i, &time_d, &lon, &lat, &speed, &head, &nbath, &namp,
                          &nss, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, comment.data(),
                          &error);
    back.emplace_back(comment.data());
  }
  ASSERT_EQ(back.size(), comments.size());
  EXPECT_EQ(back[0], "four");
  for (std::size_t k = 1; k < comments.size(); ++k) EXPECT_EQ(back[k], comments[k].substr(0, 1943)) << k;
}

// The ping has its own across-track distances in the optional data, so the expected pixel of each
// beam can be worked out and compared with the amplitudes that the fixture gave that beam.
TEST_F(R7kLibrary, SnippetSidescanHasPixelsWhereTheSnippetsLie) {
  // A receive width of 0 makes every footprint shorter than one sample; the
  // nadir beam (across angle 0) then steps one sample's slant range.
  for (const float receive_width : {0.01f, 0.0f}) {
    SCOPED_TRACE(receive_width);
    R set = settings(9);
    // Index 27 of the settings, at byte 122, is the receive width.
    std::memcpy(&set[14 + 4 * 27], &receive_width, 4);
    R file = rec(7000, set, 2.0f);
    append(file, rec(7004, r7ktest::geometry_data(kBeams), 2.0f));
    Frame f;
    f.type = 7006;
    f.seconds = 2.0f;
    // The offset counts from the start of the frame: a header of 64 bytes, 24 fixed bytes, then 17
    // for each beam, so 224 with 8 beams. rec() cannot set this field, so the frame is built by
    // hand.
    f.opt_offset = 88 + 17 * kBeams;
    append(file, frame(f, r7ktest::bathymetry_data(9, kBeams, true)));
    append(file, rec(7028, r7ktest::snippet_data(9, kBeams, 6), 2.0f));
    ASSERT_TRUE(qz::test::write_file(path, file));
    Session s(path, false);
    int kind = 0, error = 0;
    ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
    ASSERT_EQ(kind, QZ_DATA_DATA);
    const auto &p = s.store()->processedsidescan;
    ASSERT_EQ(s.store()->read_processedsidescan, 1);
    EXPECT_EQ(p.ss_source, 7028u);
    ASSERT_EQ(p.number_pixels, 4 * kBeams);
    ASSERT_GT(p.pixelwidth, 0.0f);
    for (uint32_t i = 0; i < kBeams; ++i) {
      SCOPED_TRACE(i);
      const r7ktest::Sounding e = r7ktest::sounding(i);
      // The middle pixel, 16 of 32, stands for zero distance, and the division is cut towards it.
      // The fixture's distances run from -30 to -2, so these beams fall into the lower half.
      const int pixel = static_cast<int>(p.number_pixels / 2) + static_cast<int>(std::trunc(e.xtrack / p.pixelwidth));
      ASSERT_GE(pixel, 0);
      ASSERT_LT(pixel, static_cast<int>(p.number_pixels));
      if (e.quality == 0x03) {
        // The beam's own amplitudes, 1000 + 100 i to 1000 + 100 i + 5.
        EXPECT_GE(p.sidescan[pixel], 1000.0f + 100.0f * i);
        EXPECT_LE(p.sidescan[pixel], 1005.0f + 100.0f * i);
        EXPECT_FLOAT_EQ(p.alongtrack[pixel], e.ltrack);
      } else {
        // This value marks a pixel without data, which keeps it apart from a true amplitude of 0.
        EXPECT_EQ(p.sidescan[pixel], -1000000000.0f);  // a flagged beam adds nothing
      }
    }
    // The first element behind the 32 pixels must stay untouched.
    EXPECT_EQ(p.sidescan[4 * kBeams], 0.0f);
  }
}

// The samples are stored as 16-bit integers together with a power-of-two factor. The test undoes
// the scaling and compares the result with the floats that went in, for peaks far below, at and
// far above the 16-bit limit.
TEST(R7kSegy, InsertedTracesKeepTheirShapeWithin16Bits) {
  struct Case {
    const char *name;
    double peak;  // largest sample; 0 for a silent trace
  };
  const Case cases[] = {{"silent", 0.0}, {"tiny", 0.001}, {"at the limit", 32767.0}, {"large", 1.0e6}};
  void *store_ptr = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k_alloc(0, nullptr, &store_ptr, &error), QZ_SUCCESS);
  auto *store = static_cast<qzsys_reson7k *>(store_ptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    constexpr int kSamples = 64;
    std::vector<float> trace(kSamples);
    // A sawtooth that climbs from 0 to the peak in 16 samples, so the peak itself is reached and
    // many smaller values are tested with it.
    for (int i = 0; i < kSamples; ++i) trace[i] = static_cast<float>(c.peak * (i % 16) / 15.0);
    qz_segytraceheader h{};
    h.seq_num = 17;
    h.use = 2;
    h.nsamps = kSamples;
    h.si_micros = 40;
    h.year = 2010;
    h.day_of_yr = 123;
    ASSERT_EQ(qzsys_reson7k_insert_segy(0, nullptr, store, QZ_DATA_SUBBOTTOM_SUBBOTTOM, &h, trace.data(), &error),
              QZ_SUCCESS);
    EXPECT_EQ(store->fsdwsb.ping_number, 17u);
    if (c.peak == 0.0) {
      EXPECT_EQ(store->fsdwsb.segyheader.weightingFactor, 0);
    }
    // Read back through the stored samples and the factor.
    const double b = std::exp(store->fsdwsb.segyheader.weightingFactor * 0.69314718056);
    double largest = 0.0;
    for (int i = 0; i < kSamples; ++i) {
      uint16_t v = 0;
      // The channel data is a plain byte array, so the value is copied out instead of being read
      // through a cast pointer.
      std::memcpy(&v, store->fsdwsb.channel.data + 2 * i, 2);
      EXPECT_LE(v, 32767u) << i;  // no wrap into the sign bit
      // The tolerance scales with the peak: 62.5 for 1.0e6. A factor that wastes much of the 16
      // bits would give steps too coarse for it.
      EXPECT_NEAR(v / b, trace[i], c.peak / 16000.0 + 1e-12) << i;
      largest = std::max(largest, v / b);
    }
    if (c.peak > 0.0) {
      EXPECT_GT(largest, c.peak * 0.5);
    }  // the range is used, not thrown away
  }
  EXPECT_EQ(qzsys_reson7k_deall(0, nullptr, &store_ptr, &error), QZ_SUCCESS);
}

// Positions and headings of the subbottom and sidescan headers read and
// given back unchanged keep their counts: truncation lost one on some of
// them (a heading of 29 read as 0.29 degrees and stored as 28).
TEST(R7kSegy, PositionsAndHeadingsReadAndGivenBackKeepTheirCounts) {
  void *store_ptr = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k_alloc(0, nullptr, &store_ptr, &error), QZ_SUCCESS);
  auto *store = static_cast<qzsys_reson7k *>(store_ptr);
  auto d = std::make_unique<qz_io_descriptor>();
  // Counts are hundredths of a degree. The negative heading checks that rounding goes to the
  // nearest count below zero as well.
  const int16_t headings[] = {29, 205, 17999, -58};
  const int32_t lons[] = {-24752995, -24752989, 12345678, 1};
  for (int i = 0; i < 4; i++) {
    for (const int kind : {QZ_DATA_SUBBOTTOM_SUBBOTTOM, QZ_DATA_SIDESCAN2}) {
      SCOPED_TRACE(testing::Message() << kind << " " << headings[i] << " " << lons[i]);
      store->kind = kind;
      auto &sb = store->fsdwsb.segyheader;
      auto &ss = store->fsdwsslo.ssheader[0];
      // Both headers are filled on each pass, and `kind` decides which one is read and given back.
      // Halving is done in integers, so -24752995 gives a latitude count of 12376497 and 1 gives
      // 0.
      sb.sourceCoordX = ss.longitude = lons[i];
      sb.sourceCoordY = ss.latitude = -lons[i] / 2;
      sb.heading = ss.heading = headings[i];
      int kind_out = 0, time_i[7] = {2010, 5, 3, 6, 7, 5, 0}, nbath = 0, namp = 0, nss = 0;
      // One element is enough for the beam and pixel arrays, since the insert below passes counts
      // of 0.
      double time_d = 1.27286682e9, lon = 0, lat = 0, speed = 0, heading = 0, none[1] = {0.0};
      char flags[1] = {0}, comment[256] = {0};
      ASSERT_EQ(
          qzsys_reson7k_extract(0, d.get(), store, &kind_out, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath,
                                &namp, &nss, flags, none, none, none, none, none, none, none, comment, &error),
          QZ_SUCCESS);
      ASSERT_EQ(qzsys_reson7k_insert(0, d.get(), store, kind, time_i, time_d, lon, lat, speed, heading, 0, 0, 0, flags,
                                     none, none, none, none, none, none, none, nullptr, &error),
                QZ_SUCCESS);
      const bool sub = kind == QZ_DATA_SUBBOTTOM_SUBBOTTOM;
      EXPECT_EQ(sub ? sb.sourceCoordX : ss.longitude, lons[i]);
      EXPECT_EQ(sub ? sb.sourceCoordY : ss.latitude, -lons[i] / 2);
      EXPECT_EQ(sub ? sb.heading : ss.heading, headings[i]);
    }
  }
  EXPECT_EQ(qzsys_reson7k_deall(0, nullptr, &store_ptr, &error), QZ_SUCCESS);
}

// Positions and headings of no number or past the field inserted into the
// subbottom and sidescan headers (a damaged record's, written back by a program) give 0
// and the field's ends.
TEST(R7kSegy, PositionsOfNoNumberOrPastTheFieldAreHeld) {
  void *store_ptr = nullptr;
  int error = 0;
  ASSERT_EQ(qzsys_reson7k_alloc(0, nullptr, &store_ptr, &error), QZ_SUCCESS);
  auto *store = static_cast<qzsys_reson7k *>(store_ptr);
  const int time_i[7] = {2010, 5, 3, 6, 7, 5, 0};
  const double none[1] = {0.0};
  const char flags[1] = {0};
  for (const int kind : {QZ_DATA_SUBBOTTOM_SUBBOTTOM, QZ_DATA_SIDESCAN2}) {
    SCOPED_TRACE(kind);
    // Longitude and heading are no number, and the latitude is far past 32 bits. Converting such
    // doubles straight to an integer is undefined in C++, so the values have to be tested before
    // the conversion.
    ASSERT_EQ(qzsys_reson7k_insert(0, nullptr, store, kind, time_i, 1.27286682e9, NAN, 1.0e300, 0.0, NAN, 0, 0, 0,
                                   flags, none, none, none, none, none, none, none, nullptr, &error),
              QZ_SUCCESS);
  }
  EXPECT_EQ(store->fsdwsb.segyheader.sourceCoordX, 0);
  EXPECT_EQ(store->fsdwsb.segyheader.sourceCoordY, INT32_MAX);
  EXPECT_EQ(store->fsdwsslo.ssheader[0].longitude, 0);
  EXPECT_EQ(store->fsdwsslo.ssheader[0].latitude, INT32_MAX);
  EXPECT_EQ(store->fsdwsb.segyheader.heading, 0);
  EXPECT_EQ(store->fsdwsslo.ssheader[0].heading, 0);

  // The trace header made from a subbottom record whose ping position is of
  // no number and past the field, with no navigation to interpolate.
  void *io = nullptr;
  int beams = 0, amps = 0, pixels = 0;
  qz::test::TempDir dir;
  // A descriptor just opened for writing has read no navigation, so the position can come only
  // from the bathymetry fields set below.
  ASSERT_EQ(qz_write_init(0, dir.path("x.s7k").c_str(), QZF_RESON7KR, &io, &beams, &amps, &pixels, &error), QZ_SUCCESS);
  store->kind = QZ_DATA_SUBBOTTOM_SUBBOTTOM;
  store->bathymetry.longitude = NAN;
  store->bathymetry.latitude = 1.0e300;
  qz_segytraceheader h{};
  int kind = 0;
  ASSERT_EQ(qzsys_reson7k_extract_segytraceheader(0, io, store, &kind, &h, &error), QZ_SUCCESS);
  EXPECT_EQ(h.src_long, 0);
  EXPECT_EQ(h.src_lat, INT32_MAX);
  qz_close(0, &io, &error);
  EXPECT_EQ(qzsys_reson7k_deall(0, nullptr, &store_ptr, &error), QZ_SUCCESS);
}

TEST_F(R7kLibrary, PlatformFromTheInstallationRecord) {
  // Transmit (1, 2, 3), receive (4, 5, 6), motion (7, 8, 9) with roll 0.01,
  // pitch 0.02, heading 0.03; position (10, 11, 12); delays 20 and 30 ms.
  B d(QZ_LITTLE_ENDIAN);
  d.f32(400000.0f);
  for (int k = 0; k < 4; ++k) d.u16(4).text("text", 128);
  for (int sensor = 0; sensor < 3; ++sensor) {
    // Gives 1, 2, 3 for the transmitter, 4, 5, 6 for the receiver and 7, 8, 9 for the motion
    // sensor, so a mixed-up sensor or axis shows in the value itself.
    for (int k = 1; k <= 3; ++k) d.f32(static_cast<float>(3 * sensor + k));
    d.f32(0.01f).f32(0.02f).f32(0.03f);
  }
  d.u16(20).f32(10.0f).f32(11.0f).f32(12.0f).u16(30).f32(-1.5f);
  ASSERT_TRUE(qz::test::write_file(path, rec(7030, d.data(), 1.0f)));
  Session s(path, false);
  int kind = 0, error = 0;
  ASSERT_EQ(s.read(&kind, &error), QZ_SUCCESS);
  ASSERT_EQ(kind, QZ_DATA_INSTALLATION);

  void *model = nullptr;
  ASSERT_EQ(qz_extract_platform(0, s.handle(), s.store(), &kind, &model, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_extract_platform(0, s.handle(), s.store(), &kind, &model, &error), QZ_SUCCESS);  // same model again
  const auto *p = static_cast<const qz_platform *>(model);
  // Transmitter and receiver are two offsets of one multibeam sensor, so the three positions and
  // the position fix make three sensors and not four. The position sensor comes before the motion
  // sensor, unlike in the record.
  ASSERT_EQ(p->num_sensors, 3);
  EXPECT_EQ(p->sensors[0].type, QZ_SENSOR_SONAR_MULTIBEAM);
  EXPECT_STREQ(p->sensors[0].manufacturer, "Reson");
  EXPECT_EQ(p->sensors[1].type, QZ_SENSOR_POSITION);
  EXPECT_EQ(p->sensors[2].type, QZ_SENSOR_VRU);
  EXPECT_EQ(p->source_bathymetry, 0);
  EXPECT_EQ(p->source_position, 1);
  EXPECT_EQ(p->source_rollpitch, 2);
  const auto &tx = p->sensors[0].offsets[0];
  const auto &rx = p->sensors[0].offsets[1];
  EXPECT_DOUBLE_EQ(tx.position_offset_x, 1.0);
  EXPECT_DOUBLE_EQ(tx.position_offset_z, 3.0);
  // The angles were stored as floats, and 0.03f is not the double 0.03, so they are compared with
  // a tolerance. The whole-number positions are exact in both types.
  EXPECT_NEAR(tx.attitude_offset_heading, 0.03, 1e-7);
  EXPECT_NEAR(tx.attitude_offset_roll, 0.01, 1e-7);
  EXPECT_DOUBLE_EQ(rx.position_offset_y, 5.0);
  EXPECT_DOUBLE_EQ(p->sensors[1].offsets[0].position_offset_x, 10.0);
  EXPECT_EQ(p->sensors[1].offsets[0].attitude_offset_mode, 0);
  // The record gives delays in milliseconds and the model holds seconds. The 30 ms belong to the
  // position sensor and the 20 ms to the motion sensor.
  EXPECT_NEAR(p->sensors[1].time_latency_static, 0.030, 1e-12);
  EXPECT_DOUBLE_EQ(p->sensors[2].offsets[0].position_offset_z, 9.0);
  EXPECT_NEAR(p->sensors[2].time_latency_static, 0.020, 1e-12);
  EXPECT_EQ(qz_platform_deall(0, &model, &error), QZ_SUCCESS);
}

}  // namespace

}  // namespace test_reson7k_library
