// The simrad2 store: initial values, survey pings of one and two heads, the
// sidescan clearing and the release of sub-records.
#include <gtest/gtest.h>

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad2.h"

namespace test_simrad2_store {

namespace {

// Exercises the simrad2 store through its C entry points, with a fresh store for each test. SetUp
// allocates the store into p_, and TearDown releases it and expects the pointer to come back null,
// so every sub-record a test adds is still attached when the release runs. The tests write fields
// directly through s() and then read the resulting counts through dims() or look at the fields
// again. Survey allocation has to come before any access to ping1 or ping2.
class Simrad2Store : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(qzsys_simrad2_alloc(0, nullptr, &p_, &error_), QZ_SUCCESS); }
  void TearDown() override {
    EXPECT_EQ(qzsys_simrad2_deall(0, nullptr, &p_, &error_), QZ_SUCCESS);
    EXPECT_EQ(p_, nullptr);
  }
  qzsys_simrad2 *s() { return static_cast<qzsys_simrad2 *>(p_); }
  // A failed ASSERT_EQ returns from this helper only, so the calling test carries on with whatever
  // its variables held before.
  void dims(int *kind, int *nbath, int *namp, int *nss) {
    ASSERT_EQ(qzsys_simrad2_dimensions(0, nullptr, p_, kind, nbath, namp, nss, &error_), QZ_SUCCESS);
  }
  void *p_ = nullptr;
  int error_ = 0;
};

TEST_F(Simrad2Store, FreshStore) {
  // Starting at -1 shows that the zeros checked below were written by the call.
  int kind = -1, nbath = -1, namp = -1, nss = -1;
  dims(&kind, &nbath, &namp, &nss);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(nbath + namp + nss, 0);
  EXPECT_EQ(s()->numberheads, 1);
  // Exactly two characters are compared, so the field needs no terminator after them.
  EXPECT_EQ(std::string(s()->par_dsh, 2), "IN");
  EXPECT_EQ(std::string(s()->par_mrp, 2), "HO");
  EXPECT_STREQ(s()->par_p1g, "WGS_84");
  EXPECT_EQ(s()->ping1, nullptr);
  EXPECT_EQ(s()->wc, nullptr);
}

TEST_F(Simrad2Store, SurveyDimensionsOfOneAndTwoHeads) {
  s()->sonar = 300;
  ASSERT_EQ(qzsys_simrad2_survey_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  EXPECT_EQ(s()->ping2, nullptr);
  s()->kind = QZ_DATA_DATA;
  // Both the bathymetry and amplitude counts follow this beam maximum, while sidescan gives 1024
  // for one head.
  s()->ping1->png_nbeams_max = 135;
  int kind = 0, nbath = 0, namp = 0, nss = 0;
  dims(&kind, &nbath, &namp, &nss);
  EXPECT_EQ(nbath, 135);
  EXPECT_EQ(namp, 135);
  EXPECT_EQ(nss, 1024);

  // Model 3020 brings in a second ping. The counts are then sums over both heads: 127 + 120 = 247
  // beams and 2 * 1024 = 2048 sidescan pixels.
  s()->sonar = 3020;
  ASSERT_EQ(qzsys_simrad2_survey_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  ASSERT_NE(s()->ping2, nullptr);
  s()->ping1->png_nbeams_max = 127;
  s()->ping2->png_nbeams_max = 120;
  dims(&kind, &nbath, &namp, &nss);
  EXPECT_EQ(nbath, 247);
  EXPECT_EQ(namp, 247);
  EXPECT_EQ(nss, 2048);

  // A second call clears the first head's ping and leaves the second's.
  s()->ping1->png_count = 9;
  s()->ping2->png_count = 11;
  ASSERT_EQ(qzsys_simrad2_survey_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  EXPECT_EQ(s()->ping1->png_count, 0);
  EXPECT_EQ(s()->ping1->png_latitude, QZSYS_SIMRAD2_INVALID_INT);
  EXPECT_EQ(s()->ping1->png_beamflag[253], 1);
  EXPECT_EQ(s()->ping1->png_ssraw[65534], QZSYS_SIMRAD2_INVALID_AMP);
  EXPECT_EQ(s()->ping2->png_count, 11);
}

TEST_F(Simrad2Store, ZeroSidescanKeepsBathymetry) {
  EXPECT_EQ(qzsys_simrad2_zero_ss(0, p_, &error_), QZ_SUCCESS);  // no ping yet: nothing to do
  ASSERT_EQ(qzsys_simrad2_survey_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  // The reference is taken after the allocation and used again after the clearing, which therefore
  // has to work on the ping in place.
  qzsys_simrad2_ping &p = *s()->ping1;
  p.png_depth[3] = 1234;
  p.png_pixel_size = 25;
  p.png_pixels_ss = 1024;
  p.png_ss_read = 1;
  p.png_ss_date = 20040316;
  p.png_npixels = 500;
  p.png_center_sample[253] = 7;
  p.png_ssraw[100] = 5;
  p.png_ss[1023] = 300;
  p.png_ssalongtrack[0] = -4;
  ASSERT_EQ(qzsys_simrad2_zero_ss(0, p_, &error_), QZ_SUCCESS);
  EXPECT_EQ(p.png_depth[3], 1234);
  EXPECT_EQ(p.png_pixel_size, 25);
  EXPECT_EQ(p.png_pixels_ss, 1024);
  EXPECT_EQ(p.png_ss_read, 1);
  // Date and counts go to 0, but samples go to the invalid amplitude, since 0 could be mistaken
  // for a reading.
  EXPECT_EQ(p.png_ss_date, 0);
  EXPECT_EQ(p.png_npixels, 0);
  EXPECT_EQ(p.png_center_sample[253], 0);
  EXPECT_EQ(p.png_ssraw[100], QZSYS_SIMRAD2_INVALID_AMP);
  EXPECT_EQ(p.png_ss[1023], QZSYS_SIMRAD2_INVALID_AMP);
  EXPECT_EQ(p.png_ssalongtrack[0], QZSYS_SIMRAD2_INVALID_AMP);
}

TEST_F(Simrad2Store, SubRecordsAreMadeOnceAndReleased) {
  ASSERT_EQ(qzsys_simrad2_extraparameters_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  EXPECT_EQ(s()->extraparameters->xtr_data, nullptr);  // freed without a buffer
  // The value 4 is a marker: it survives the second call, whereas the attitude count of 3 below is
  // reset to 0.
  s()->extraparameters->xtr_id = 4;
  ASSERT_EQ(qzsys_simrad2_extraparameters_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  EXPECT_EQ(s()->extraparameters->xtr_id, 4);
  ASSERT_EQ(qzsys_simrad2_attitude_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  s()->attitude->att_ndata = 3;
  ASSERT_EQ(qzsys_simrad2_attitude_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  EXPECT_EQ(s()->attitude->att_ndata, 0);
  // These records are only created here; releasing them is left to TearDown.
  ASSERT_EQ(qzsys_simrad2_heading_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  ASSERT_EQ(qzsys_simrad2_ssv_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  ASSERT_EQ(qzsys_simrad2_tilt_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
  ASSERT_EQ(qzsys_simrad2_wc_alloc(0, nullptr, p_, &error_), QZ_SUCCESS);
}

}  // namespace

}  // namespace test_simrad2_store
