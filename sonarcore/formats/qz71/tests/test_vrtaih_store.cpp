// Compact generic store: scales chosen by insert and what extract gives
// back, sidescan powers, comments, non-survey kinds, altitude from beams,
// navigation shifts of depths, deep copies and refused inserts.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "generic_test.hpp"

namespace test_vrtaih_store {

namespace {

using qz::test::Descriptor;
using qz::test::Ping;

// Each test gets a new descriptor with its own store. The tests insert a Ping, look at the scaled
// counts directly in the store, and extract again to see what a reader would get.
class Store : public testing::Test {
 protected:
  // The descriptor must go before the blocks are counted, since its store and arrays are still
  // allocated until then. From the reset on, d_ and s_ refer to nothing. A test that allocates a
  // store of its own must release it first, or the count here will not match.
  void TearDown() override {
    holder_.reset();
    EXPECT_EQ(qz::test::tracked_blocks(), blocks_at_start_);  // store and arrays all released
  }
  // Members are initialised in the order they are declared, so this must stay above holder_.
  // Placed below it, the count would already include the descriptor's blocks, and the comparison
  // in TearDown would fail.
  int blocks_at_start_ = qz::test::tracked_blocks();
  std::unique_ptr<Descriptor> holder_ = std::make_unique<Descriptor>(QZF_QZVRTAIH, "", "");
  Descriptor &d_ = *holder_;
  qzsys_vrtaih &s_ = d_.store();
  int error_ = 0;
};

TEST_F(Store, DepthAndDistanceScalesFollowTheDeepestBeamAndWidestDistance) {
  struct Case {
    const char *name;
    double sonardepth;
    double deepest;  // below the transducer
    // The deepest distance below the transducer divided by 30, rounded to float, times 0.001, but
    // not less than 0.001. For 6000 m that is 200 * 0.001 = 0.2, for 20 m the lower limit applies,
    // and 30 m just reaches it.
    float depth_scale;
    // Expected count of the deepest beam: 6000 / 0.2 = 30000, or 20 / 0.001 = 20000. A scale above
    // the lower limit puts the deepest beam at about 30000, which leaves some room below the
    // int16_t limit of 32767.
    int16_t count;
    double readback;  // below the transducer
  } cases[] = {
      {"6000 m", 10.0, 6000.0, 0.2f, 30000, 6000.0},
      {"20 m", 3.5, 20.0, 0.001f, 20000, 20.0},
      {"30 m exactly", 0.0, 30.0, 0.001f, 30000, 30.0},
      // Rounded to single precision before and after the 0.001: one
      // rounding would give 0x1.3c0d2ep-1.
      {"two roundings", 0.0, 18518.642459547526, 0x1.3c0d3p-1f, 30000, 18518.643},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    s_.kind = QZ_DATA_DATA;
    s_.sonardepth = c.sonardepth;
    Ping p = Ping::sized(3, 0, 0);
    // Inserted depths are absolute, so sonardepth is added to each beam; the store counts from the
    // transducer. The deepest beam is in the middle, which means the scale has to come from a
    // search over the beams and not from the first or last one.
    p.bath = {c.sonardepth + 1.0, c.sonardepth + c.deepest, c.sonardepth + 2.0};
    p.across = {-250.0, 0.0, 10.0};  // the port beam sets the distance scale
    ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
    EXPECT_EQ(s_.depth_scale, c.depth_scale);
    EXPECT_EQ(s_.bath[1], c.count);
    // The distance scale follows the largest magnitude, not the largest signed value: 250 / 30 *
    // 0.001 is about 0.00833 m per count, which places the port beam near -30000. Taking the
    // signed maximum of 10 m would give 0.001 and push that beam out of range.
    EXPECT_EQ(s_.distance_scale, static_cast<float>(static_cast<float>(250.0 / 30.0) * 0.001));
    EXPECT_LT(std::abs(s_.bath_acrosstrack[0]), 30001);
    const Ping out = qz::test::extract(d_.get(), &s_);
    EXPECT_NEAR(out.bath[1] - c.sonardepth, c.readback, 1e-3);
    EXPECT_NEAR(out.bath[1], p.bath[1], s_.depth_scale);  // within one step
    EXPECT_NEAR(out.across[0], -250.0, s_.distance_scale);
  }
}

// Null beams take no part in choosing the scales. Were the 400 m beam counted, the depth scale
// would be 400 / 30 * 0.001, about 0.0133, instead of the lower limit of 0.001.
TEST_F(Store, AllNullBeamsGiveMillimetreScalesAndZeros) {
  Ping p = Ping::sized(4, 4, 0);
  p.flag.assign(4, QZ_FLAG_NULL);
  p.bath = {100, 200, 300, 400};
  p.across = {-50, -10, 10, 50};
  p.amp = {7, 8, 9, 10};
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  EXPECT_EQ(s_.depth_scale, 0.001f);
  EXPECT_EQ(s_.distance_scale, 0.001f);
  const Ping out = qz::test::extract(d_.get(), &s_);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(out.flag[i], QZ_FLAG_NULL);
    EXPECT_EQ(out.bath[i], 0.0);
    EXPECT_EQ(out.across[i], 0.0);
    EXPECT_EQ(out.along[i], 0.0);
  }
}

TEST_F(Store, SidescanPowerOfTwoKeepsValidSamplesValid) {
  Ping p = Ping::sized(0, 0, 4);
  // The value -1e9 marks a pixel without data. It is left out of the search for the largest sample
  // and is stored as count 0.
  p.ss = {100.0, 0.0, -1e9, 37.5};
  p.ssx = {-20, -10, 0, 10};
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  EXPECT_EQ(s_.ss_scalepower, -7);  // trunc(log2(100 / 32767)) + 1
  // With power -7 a count is worth 1/128, so 100 * 128 = 12800. 37.5 becomes 4800 and comes back
  // exactly, because scaling by a power of two loses nothing here.
  EXPECT_EQ(s_.ss[0], 12800);
  EXPECT_EQ(s_.ss[1], 1);  // a zero sample stays a sample
  EXPECT_EQ(s_.ss[2], 0);
  const Ping out = qz::test::extract(d_.get(), &s_);
  EXPECT_EQ(out.ss[0], 100.0);
  // Since count 0 is taken by missing pixels, a sample of 0.0 is stored as 1 and reads back as one
  // step, 1/128, not as zero.
  EXPECT_EQ(out.ss[1], std::ldexp(1.0, -7));
  EXPECT_EQ(out.ss[2], -1e9);
  EXPECT_EQ(out.ss[3], 37.5);

  // No valid pixel: power 0; absurd magnitudes stay within a signed byte.
  p.ss = {-1e9, -1e9, -1e9, -1e9};
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  EXPECT_EQ(s_.ss_scalepower, 0);
  p.ss = {1e300, 1.0, 1.0, 1.0};
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  EXPECT_EQ(s_.ss_scalepower, 127);
  // The computed power would be near -1010 and is held at -128. Even then the sample is far less
  // than one count, so it is raised to 1 and reads back as a tiny positive value instead of as a
  // missing pixel.
  p.ss = {1e-300, 1e-300, 1e-300, 1e-300};
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  EXPECT_EQ(s_.ss_scalepower, -128);
  EXPECT_GT(qz::test::extract(d_.get(), &s_).ss[0], 0.0);
}

// Converting a double outside the range of int16_t, or a NaN, is undefined in C++, so insert has
// to limit values before the conversion. Amplitudes stop at the nearest end of the range, and a
// NaN depth gets 0, the count a null beam has.
TEST_F(Store, OutOfRangeValuesSaturateInsteadOfWrapping) {
  Ping p = Ping::sized(2, 2, 0);
  p.bath = {10.0, std::nan("")};
  p.amp = {40000.0, -40000.0};
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  EXPECT_EQ(s_.amp[0], 32767);
  EXPECT_EQ(s_.amp[1], -32768);
  EXPECT_EQ(s_.bath[1], 0);
}

// A depth or distance no scale of single precision reaches (infinite, or a
// damaged 1e300) is held at the counts' end; the ping's other beams keep
// their values, where the scale became infinite and they read back as no
// number.
TEST_F(Store, ADepthOrDistanceBeyondAnyScaleLeavesTheOtherBeams) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The counts expected for the second beam's ordinary values show that the damaged value did not
  // enter the scale: 1 m across is 1000 and 20 m deep is 20000, both at 0.001. Across and along
  // track share one distance scale, so the along track case also checks that its 1e300 leaves the
  // across track counts alone.
  const struct {
    const char *name;
    double bath, across, along;  // of the second beam
    int16_t bath_count, across_count, along_count;
  } cases[] = {
      {"infinite depth", inf, 1.0, 0.0, 32767, 1000, 0},
      {"depth of 1e300 above", -1e300, 1.0, 0.0, -32768, 1000, 0},
      {"infinite across track", 20.0, -inf, 0.0, 20000, -32768, 0},
      {"along track of 1e300", 20.0, 1.0, 1e300, 20000, 1000, 32767},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Ping p = Ping::sized(3, 0, 0);
    p.bath = {12.5, c.bath, 7.25};
    p.across = {-25.0, c.across, 10.0};
    p.along = {0.5, c.along, -0.25};
    ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
    EXPECT_TRUE(std::isfinite(s_.depth_scale) && std::isfinite(s_.distance_scale));
    EXPECT_EQ(s_.bath[1], c.bath_count);
    EXPECT_EQ(s_.bath_acrosstrack[1], c.across_count);
    EXPECT_EQ(s_.bath_alongtrack[1], c.along_count);
    const Ping out = qz::test::extract(d_.get(), &s_);
    for (int i : {0, 2}) {
      EXPECT_NEAR(out.bath[i], p.bath[i], s_.depth_scale) << i;
      EXPECT_NEAR(out.across[i], p.across[i], s_.distance_scale) << i;
      EXPECT_NEAR(out.along[i], p.along[i], s_.distance_scale) << i;
    }
  }
}

// What extract gives, inserted again, is the same counts: a program that
// reads a ping and writes it back unchanged must not move its soundings.
// Centimetre depths under a 1 mm scale, and a ping deep enough for a
// coarser one; distances and pixel positions alike.
TEST_F(Store, ExtractedValuesInsertedAgainKeepEveryCount) {
  // 25 m stays at the 0.001 depth scale, while 4321 m needs about 0.144. The across track values
  // reach 36.99 m in both cases, so the distance scale is about 0.00123 and the distances are
  // tested above the lower limit each time.
  for (const double deepest : {25.0, 4321.0}) {
    SCOPED_TRACE(deepest);
    s_.kind = QZ_DATA_DATA;
    s_.sonardepth = 3.21;
    constexpr int n = 200;
    Ping p = Ping::sized(n, 0, n);
    for (int i = 0; i < n; i++) {
      p.bath[i] = 3.21 + (i + 1) * deepest / n + 0.03;
      p.across[i] = (i - n / 2) * 0.37 + 0.01;
      p.along[i] = 0.01 * i;
      p.ss[i] = 10.0 + i;
      p.ssx[i] = p.across[i];
      p.ssl[i] = p.along[i];
    }
    ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
    // The counts are copied out because the next insert writes into the store's own arrays;
    // comparing through the store's pointers would compare the new counts with themselves.
    const std::vector<int16_t> bath(s_.bath, s_.bath + n), across(s_.bath_acrosstrack, s_.bath_acrosstrack + n),
        along(s_.bath_alongtrack, s_.bath_alongtrack + n), ssx(s_.ss_acrosstrack, s_.ss_acrosstrack + n);
    const float depth_scale = s_.depth_scale;
    // Each pass starts from what the pass before it stored, so a rounding error of one count, or a
    // scale that shifts slightly when recomputed from rounded depths, would show up here or grow.
    for (int pass = 1; pass <= 3; pass++) {
      SCOPED_TRACE(pass);
      const Ping out = qz::test::extract(d_.get(), &s_);
      ASSERT_EQ(qz::test::insert(d_.get(), &s_, out, &error_), QZ_SUCCESS);
      EXPECT_EQ(s_.depth_scale, depth_scale);
      EXPECT_EQ(std::vector<int16_t>(s_.bath, s_.bath + n), bath);
      EXPECT_EQ(std::vector<int16_t>(s_.bath_acrosstrack, s_.bath_acrosstrack + n), across);
      EXPECT_EQ(std::vector<int16_t>(s_.bath_alongtrack, s_.bath_alongtrack + n), along);
      EXPECT_EQ(std::vector<int16_t>(s_.ss_acrosstrack, s_.ss_acrosstrack + n), ssx);
    }
  }
}

// Text that is too long is cut, not refused: insert still succeeds and the last 51 of the 250
// characters are dropped.
TEST_F(Store, CommentIsCutTo199Characters) {
  Ping p;
  p.kind = QZ_DATA_COMMENT;
  p.comment = std::string(250, 'x');
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  const Ping out = qz::test::extract(d_.get(), &s_);
  EXPECT_EQ(out.kind, QZ_DATA_COMMENT);
  EXPECT_EQ(out.comment, std::string(199, 'x'));
}

TEST_F(Store, SurveyOnlySlotsRefuseCommentsAndOtherKinds) {
  // A comment has its own error code, and 12 stands for a kind that is neither survey nor comment,
  // which gives the general one.
  for (const auto &[kind, expected] : {std::pair{QZ_DATA_COMMENT, QZ_ERROR_COMMENT}, std::pair{12, QZ_ERROR_OTHER}}) {
    SCOPED_TRACE(kind);
    Ping p;
    p.kind = kind;
    p.comment = "note";
    ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
    EXPECT_EQ(s_.kind, kind);
    // The counts start at -1 so that a sum of zero shows they were written. Asking for dimensions
    // succeeds for these kinds and reports no data, unlike the calls below it.
    int k = 0, nbath = -1, namp = -1, nss = -1, nbeams = 0, err = 0;
    EXPECT_EQ(qzsys_vrtaih_dimensions(0, d_.get(), &s_, &k, &nbath, &namp, &nss, &err), QZ_SUCCESS);
    EXPECT_EQ(nbath + namp + nss, 0);
    int detects[4];
    double v[4], draft, ssv, depth, alt, a, b, c, t, lon, lat, spd, hdg;
    int time_i[7];
    EXPECT_EQ(qzsys_vrtaih_detects(0, d_.get(), &s_, &k, &nbeams, detects, &err), QZ_FAILURE);
    EXPECT_EQ(err, expected);
    // The error is cleared before each call; otherwise the code left by the previous refusal would
    // satisfy the next check.
    err = 0;
    EXPECT_EQ(qzsys_vrtaih_ttimes(0, d_.get(), &s_, &k, &nbeams, v, v, v, v, v, v, &draft, &ssv, &err), QZ_FAILURE);
    EXPECT_EQ(err, expected);
    err = 0;
    EXPECT_EQ(qzsys_vrtaih_extract_altitude(0, d_.get(), &s_, &k, &depth, &alt, &err), QZ_FAILURE);
    EXPECT_EQ(err, expected);
    err = 0;
    EXPECT_EQ(qzsys_vrtaih_insert_altitude(0, d_.get(), &s_, 5.0, 50.0, &err), QZ_FAILURE);
    EXPECT_EQ(err, expected);
    err = 0;
    EXPECT_EQ(
        qzsys_vrtaih_extract_nav(0, d_.get(), &s_, &k, time_i, &t, &lon, &lat, &spd, &hdg, &draft, &a, &b, &c, &err),
        QZ_FAILURE);
    EXPECT_EQ(err, expected);
  }
}

TEST_F(Store, AltitudeComesFromTheBeamNearestTheCentreLine) {
  Ping p = Ping::sized(11, 0, 0);
  for (int i = 0; i < 11; i++) {
    p.bath[i] = 105.0 + i;
    p.across[i] = (i - 5) * 10.0;
  }
  p.flag[5] = QZ_FLAG_NULL;  // centre beam stored as count 0
  p.across[7] = 3.0;         // beam 7 is the nearest of the rest
  s_.sonardepth = 5.0;
  // A stored altitude of 0 makes the extraction work it out from the beams. Here beam 7 is at
  // depth 112, and 112 - 5 = 107 above the bottom.
  s_.altitude = 0.0;
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  int kind = 0;
  double depth = 0, altitude = 0;
  ASSERT_EQ(qzsys_vrtaih_extract_altitude(0, d_.get(), &s_, &kind, &depth, &altitude, &error_), QZ_SUCCESS);
  EXPECT_EQ(depth, 5.0);
  EXPECT_NEAR(altitude, 107.0, 0.01);

  // With only zero counts left the result is 0 minus the sonar depth, so -5. It also shows that
  // the earlier extraction did not save its 107 in the store, as a stored altitude would have been
  // returned.
  std::memset(s_.bath, 0, 11 * sizeof(int16_t));  // no depths at all
  ASSERT_EQ(qzsys_vrtaih_extract_altitude(0, d_.get(), &s_, &kind, &depth, &altitude, &error_), QZ_SUCCESS);
  EXPECT_EQ(altitude, -5.0);

  // A nonzero altitude is returned as it stands, even though the beams still hold no depths.
  ASSERT_EQ(qzsys_vrtaih_insert_altitude(0, d_.get(), &s_, 6.0, 42.0, &error_), QZ_SUCCESS);
  ASSERT_EQ(qzsys_vrtaih_extract_altitude(0, d_.get(), &s_, &kind, &depth, &altitude, &error_), QZ_SUCCESS);
  EXPECT_EQ(depth, 6.0);
  EXPECT_EQ(altitude, 42.0);
}

// Depth counts are relative to the transducer, so navigation only has to change sonardepth for
// absolute depths to follow. The first beam was stored as 50 - 4 = 46 m and reads back as 46 + 7 =
// 53 m; its count is not rewritten.
TEST_F(Store, NewDraftMovesEveryAbsoluteDepth) {
  Ping p = Ping::sized(2, 0, 0);
  p.bath = {50.0, 60.0};
  s_.sonardepth = 4.0;
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  int time_i[7] = {};
  ASSERT_EQ(qzsys_vrtaih_insert_nav(0, d_.get(), &s_, time_i, 1.7e9, 1.0, 2.0, 3.0, 90.0, 7.5, 0.5, -0.5, 0.5, &error_),
            QZ_SUCCESS);
  EXPECT_EQ(s_.sonardepth, 7.0);  // draft - heave
  const Ping out = qz::test::extract(d_.get(), &s_);
  EXPECT_NEAR(out.bath[0], 53.0, s_.depth_scale);
  EXPECT_NEAR(out.bath[1], 63.0, s_.depth_scale);
  int kind = 0;
  double t, lon, lat, speed, heading, draft, roll, pitch, heave;
  ASSERT_EQ(qzsys_vrtaih_extract_nav(0, d_.get(), &s_, &kind, time_i, &t, &lon, &lat, &speed, &heading, &draft, &roll,
                                     &pitch, &heave, &error_),
            QZ_SUCCESS);
  EXPECT_EQ(draft, 7.5);
  EXPECT_EQ(heading, 90.0);
  // The calendar time passed in was all zeros, so this year can only come from the epoch seconds,
  // 1.7e9.
  EXPECT_EQ(time_i[0], 2023);
}

TEST_F(Store, BeamWidthsPassBetweenStoreAndDescriptor) {
  d_->beamwidth_xtrack = 1.5;
  d_->beamwidth_ltrack = 0.75;
  Ping p = Ping::sized(1, 0, 0);
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  EXPECT_EQ(s_.beam_xwidth, 1.5f);
  EXPECT_EQ(s_.beam_lwidth, 0.75f);
  int type = -1;
  qzsys_vrtaih_sonartype(0, d_.get(), &s_, &type, &error_);
  EXPECT_EQ(type, 2);
  // A zero width in the store means it is not known. Extract then gives the descriptor 2.0 for
  // that width only and keeps the other one. The sonar type is 0 while the store's width is zero,
  // although the descriptor now has a value.
  s_.beam_xwidth = 0.0f;
  qz::test::extract(d_.get(), &s_);
  EXPECT_EQ(d_->beamwidth_xtrack, 2.0);
  EXPECT_EQ(d_->beamwidth_ltrack, 0.75);
  qzsys_vrtaih_sonartype(0, d_.get(), &s_, &type, &error_);
  EXPECT_EQ(type, 0);
}

TEST_F(Store, CopyIsDeepAndSizedToTheCounts) {
  Ping p = Ping::sized(5, 5, 7);
  for (int i = 0; i < 5; i++) p.bath[i] = 40.0 + i, p.amp[i] = i;
  for (int k = 0; k < 7; k++) p.ss[k] = 10.0 * k + 1, p.ssx[k] = k;
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  // This second store belongs to the test and is freed by the deall call at the end, which also
  // clears the pointer. An ASSERT that fails in between leaves the test early, so the block count
  // in TearDown then fails as well.
  void *copy = nullptr;
  ASSERT_EQ(qzsys_vrtaih_alloc(0, d_.get(), &copy, &error_), QZ_SUCCESS);
  auto *c = static_cast<qzsys_vrtaih *>(copy);
  // A bigger earlier ping in the copy must not leave stale lengths behind.
  Ping big = Ping::sized(50, 50, 50);
  ASSERT_EQ(qz::test::insert(d_.get(), copy, big, &error_), QZ_SUCCESS);
  ASSERT_EQ(qzsys_vrtaih_copy(0, d_.get(), &s_, copy, &error_), QZ_SUCCESS);
  // The allocated lengths must equal the source's counts exactly, 5 and 7, although the copy had
  // room for 50. The pointer check after them rules out arrays shared by both stores, which would
  // be freed twice.
  EXPECT_EQ(c->beams_bath_alloc, 5);
  EXPECT_EQ(c->pixels_ss_alloc, 7);
  EXPECT_NE(c->bath, s_.bath);
  const Ping a = qz::test::extract(d_.get(), &s_);
  const Ping b = qz::test::extract(d_.get(), copy);
  EXPECT_EQ(a.bath, b.bath);
  EXPECT_EQ(a.amp, b.amp);
  EXPECT_EQ(a.ss, b.ss);
  EXPECT_EQ(a.ssx, b.ssx);
  // A copy that released the destination's arrays before reading the source would destroy the data
  // here, as both are the same store.
  EXPECT_EQ(qzsys_vrtaih_copy(0, d_.get(), &s_, &s_, &error_), QZ_SUCCESS);  // onto itself: unchanged
  EXPECT_EQ(qz::test::extract(d_.get(), &s_).bath, a.bath);
  ASSERT_EQ(qzsys_vrtaih_deall(0, d_.get(), &copy, &error_), QZ_SUCCESS);
  EXPECT_EQ(copy, nullptr);
}

TEST_F(Store, ImpossibleInsertIsRefusedAndLeavesTheStore) {
  Ping p = Ping::sized(3, 0, 0);
  p.bath = {1, 2, 3};
  ASSERT_EQ(qz::test::insert(d_.get(), &s_, p, &error_), QZ_SUCCESS);
  const int16_t before = s_.bath[2];
  int time_i[7] = {};
  const char flag[1] = {0};
  const double v[1] = {0};
  // The first call gives a beam count of -1, the second claims two beams but passes null arrays.
  // Both must be refused before anything is written, which is why the store still has its three
  // beams and the old count afterwards.
  EXPECT_EQ(qzsys_vrtaih_insert(0, d_.get(), &s_, QZ_DATA_DATA, time_i, 0, 0, 0, 0, 0, -1, 0, 0, flag, v, v, v, v, v, v,
                                v, "", &error_),
            QZ_FAILURE);
  EXPECT_EQ(error_, QZ_ERROR_BAD_PARAMETER);
  EXPECT_EQ(qzsys_vrtaih_insert(0, d_.get(), &s_, QZ_DATA_DATA, time_i, 0, 0, 0, 0, 0, 2, 0, 0, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "", &error_),
            QZ_FAILURE);
  EXPECT_EQ(s_.beams_bath, 3);
  EXPECT_EQ(s_.bath[2], before);
}

}  // namespace

}  // namespace test_vrtaih_store
