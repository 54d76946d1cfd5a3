// CARAIBES swath store access: values put through insert come back within
// one scale step; counts and scales the store cannot hold are refused or clamped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sonarcore/formats/caraibes/qzr_qznetcdf.hpp"
#include "sonarcore/formats/caraibes/qzsys_netcdf.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"

namespace test_caraibes_access {

namespace {

using namespace qz::netcdf;

// Checks the store functions in memory, without a file: a fixture owns one store and fills it with
// generated survey or comment records through insert. The tests then look at the store directly or
// read it back through extract. They cover the accuracy of one round trip, the stability of the
// integers over repeated ones, and the limits on counts, scales and comment length. The input
// vectors stay in the fixture after a call, so results can be compared with what was put in.
struct AccessStore {
  AccessStore() { EXPECT_EQ(qzsys_netcdf_alloc(0, nullptr, &p, &error), QZ_SUCCESS); }
  ~AccessStore() { qzsys_netcdf_deall(0, nullptr, &p, &error); }
  qzsys_netcdf &s() { return *static_cast<qzsys_netcdf *>(p); }
  int insert(int kind, int nbath, int namp, double depth0 = 100.0, const char *comment = "") {
    // One element more than the beam count, so data() points at real storage even for zero beams.
    flag.assign(nbath + 1, QZ_FLAG_NONE);
    bath.assign(nbath + 1, 0);
    amp.assign(nbath + 1, 0);
    across.assign(nbath + 1, 0);
    along.assign(nbath + 1, 0);
    for (int i = 0; i < nbath; ++i) {
      // Each array follows its own slope, so swapped arrays or shifted beams would show up.
      // Across-track values start at -50 and cross zero, which exercises both signs.
      bath[i] = depth0 + i * 1.37;
      across[i] = -50.0 + 5.3 * i;
      along[i] = 0.7 * i;
      amp[i] = -30.0 + i;
    }
    // From three beams on, beam 1 is null and beam 2 flagged, so all three flag states are
    // covered.
    if (nbath > 2) flag[1] = QZ_FLAG_NULL, flag[2] = QZ_FLAG_MANUAL | QZ_FLAG_FLAG;
    // Insert takes the time from time_d alone, so zeros are enough here.
    const int t[7] = {};
    error = 0;
    return qzsys_netcdf_insert(0, nullptr, p, kind, t, 1.6e9 + 0.25, -4.5, 45.25, 0, 123.45, nbath, namp, 0,
                               flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr, nullptr,
                               nullptr, comment, &error);
  }
  void *p = nullptr;
  int error = 0;
  std::vector<char> flag;
  std::vector<double> bath, amp, across, along;
};

TEST(CaraibesAccess, InsertedSurveyComesBackWithinOneStep) {
  AccessStore st;
  ASSERT_EQ(st.insert(QZ_DATA_DATA, 20, 20), QZ_SUCCESS);
  // The geometry table gives 20 beams one antenna and sounder code 40.
  EXPECT_EQ(st.s()[Dim::AntennaNbr], 1u);
  EXPECT_EQ(st.s().mbSounder, 40);
  st.s().id[mbReflectivity] = 0;  // a store of a format-76 file carries amplitudes
  int kind = 0, t[7], nbath = 0, namp = 0, nss = 0;
  double time_d, lon, lat, speed, heading;
  std::vector<char> flag(20), comment(256);
  std::vector<double> bath(20), amp(20), across(20), along(20);
  ASSERT_EQ(qzsys_netcdf_extract(0, nullptr, st.p, &kind, t, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                                 flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr, nullptr,
                                 nullptr, comment.data(), &st.error),
            QZ_SUCCESS);
  EXPECT_EQ(nbath, 20);
  EXPECT_EQ(namp, 20);
  // Time is stored in whole milliseconds, hence this tolerance; the position tolerances are one
  // count of their own scale.
  EXPECT_NEAR(time_d, 1.6e9 + 0.25, 0.001);
  EXPECT_NEAR(lon, -4.5, 1e-7);
  EXPECT_NEAR(lat, 45.25, 5e-8);
  EXPECT_NEAR(heading, 123.45, 0.01);
  // Insert chooses the scale bytes from the data, so the allowed error is worked out from the
  // stored bytes and not fixed in advance.
  const double zstep = static_cast<signed char>(st.s().data<char>(mbDepthScale)[0]) * 0.01;
  const double xstep = static_cast<signed char>(st.s().data<char>(mbDistanceScale)[0]) * 0.01;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const char expected_flag = i == 1 ? QZ_FLAG_NULL : i == 2 ? (QZ_FLAG_MANUAL | QZ_FLAG_FLAG) : QZ_FLAG_NONE;
    EXPECT_EQ(flag[i], expected_flag);
    // The null beam was stored as zeros, so its input values cannot come back.
    if (i == 1) continue;
    EXPECT_NEAR(bath[i], st.bath[i], zstep);
    EXPECT_NEAR(across[i], st.across[i], xstep);
    EXPECT_NEAR(along[i], st.along[i], xstep);
    EXPECT_NEAR(amp[i], st.amp[i], 0.5);
  }
}

// What extract gives, inserted back unchanged (as a program that edits only
// flags does on every pass), leaves every stored integer as it was.
TEST(CaraibesAccess, ExtractedValuesInsertedBackKeepTheirIntegers) {
  AccessStore st;
  ASSERT_EQ(st.insert(QZ_DATA_DATA, 20, 20), QZ_SUCCESS);
  st.s().id[mbReflectivity] = 0;
  // Collects the raw integers instead of the scaled values, so a drift of a single count is seen.
  // The scale bytes are not listed, but a changed scale would show in the depths.
  const auto integers = [&st] {
    std::vector<long long> v;
    const qzsys_netcdf &s = st.s();
    for (Var x : {mbDate, mbTime, mbAbscissa, mbOrdinate}) v.push_back(s.data<std::int32_t>(x)[0]);
    v.push_back(s.data<std::int16_t>(mbHeading)[0]);
    for (int i = 0; i < 20; ++i) {
      v.push_back(s.data<std::int32_t>(mbDepth)[i]);
      v.push_back(s.data<std::int16_t>(mbAcrossDistance)[i]);
      v.push_back(s.data<std::int16_t>(mbAlongDistance)[i]);
      v.push_back(s.data<signed char>(mbReflectivity)[i]);
    }
    return v;
  };
  // Taken after the first insert, which has already rounded the input; from here on the values are
  // exact multiples of their scales and should no longer move.
  const std::vector<long long> first = integers();
  // Several passes are made because an error that builds up slowly could escape a single one.
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    int kind = 0, t[7], nbath = 0, namp = 0, nss = 0;
    double time_d, lon, lat, speed, heading;
    std::vector<char> flag(20), comment(256);
    std::vector<double> bath(20), amp(20), across(20), along(20);
    ASSERT_EQ(qzsys_netcdf_extract(0, nullptr, st.p, &kind, t, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp,
                                   &nss, flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr,
                                   nullptr, nullptr, comment.data(), &st.error),
              QZ_SUCCESS);
    ASSERT_EQ(qzsys_netcdf_insert(0, nullptr, st.p, kind, t, time_d, lon, lat, speed, heading, nbath, namp, 0,
                                  flag.data(), bath.data(), amp.data(), across.data(), along.data(), nullptr, nullptr,
                                  nullptr, comment.data(), &st.error),
              QZ_SUCCESS);
    // Compared with the first state, not with the previous pass, so small changes cannot add up
    // unnoticed.
    EXPECT_EQ(integers(), first);
  }
}

TEST(CaraibesAccess, CountsAndScalesTheStoreCannotHold) {
  AccessStore st;
  // The steps of this test depend on their order: this call must meet a store without arrays, as
  // zero beams would be accepted later.
  EXPECT_EQ(st.insert(QZ_DATA_DATA, 0, 0), QZ_FAILURE);  // nothing to size the arrays from
  EXPECT_EQ(st.error, QZ_ERROR_BAD_PARAMETER);
  // Ten beams are not in the geometry table, so the store is set up with the defaults of one
  // antenna and sounder code 0.
  ASSERT_EQ(st.insert(QZ_DATA_DATA, 10, 10), QZ_SUCCESS);
  // More soundings than the arrays hold: they grow.
  ASSERT_EQ(st.insert(QZ_DATA_DATA, 300, 300), QZ_SUCCESS);
  EXPECT_EQ(st.s()[Dim::BeamNbr], 300u);
  // The last beam was given 100 + 299 * 1.37 = 509.63, so a zero here would mean the grown part
  // was not written.
  EXPECT_EQ(st.s().data<std::int32_t>(mbDepth)[299] != 0, true);
  // A depth scale that would pass 127 is held at 127, never negative.
  ASSERT_EQ(st.insert(QZ_DATA_DATA, 10, 0, 1e10), QZ_SUCCESS);
  EXPECT_EQ(static_cast<signed char>(st.s().data<char>(mbDepthScale)[0]), 127);
  const std::string long_comment(400, 'c');
  ASSERT_EQ(st.insert(QZ_DATA_COMMENT, 0, 0, 0, long_comment.c_str()), QZ_SUCCESS);
  // The field has 256 bytes and keeps one for the terminator, so 400 characters are cut to 255.
  EXPECT_EQ(std::strlen(st.s().comment), 255u);
}

}  // namespace

}  // namespace test_caraibes_access
