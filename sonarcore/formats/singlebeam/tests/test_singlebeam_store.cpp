// The single-beam store and its record access: defaults, pressure to depth,
// the sensor-depth and altitude rules, position changes and record kinds;
// what the text readers leave in its comment from line to line.
#include <cmath>
#include <cstring>
#include <string>

#include "sonarcore/formats/singlebeam/tests/support/singlebeam_test.hpp"

#include "sonarcore/formats/singlebeam/qzsys_singlebeam.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_singlebeam_store {

namespace {

// Gives each test its own zeroed descriptor and a freshly allocated store, and frees the store
// afterwards. GoogleTest builds a new fixture object for every test, so whatever one test changes
// in the store or the descriptor cannot reach another.
struct StoreFixture : ::testing::Test {
  qz_io_descriptor d{};
  void *ptr = nullptr;
  void SetUp() override {
    int error = 0;
    ASSERT_EQ(qzsys_singlebeam_alloc(0, &d, &ptr, &error), QZ_SUCCESS);
  }
  void TearDown() override {
    int error = 0;
    // Freeing must also reset the caller's pointer to null, which is checked for each test that
    // uses the fixture.
    qzsys_singlebeam_deall(0, &d, &ptr, &error);
    EXPECT_EQ(ptr, nullptr);
  }
  // The store is known to the record access only as an untyped pointer. This view of it is valid
  // from SetUp to TearDown.
  qzsys_singlebeam &s() { return *static_cast<qzsys_singlebeam *>(ptr); }
};

using SinglebeamStore = StoreFixture;

TEST(SinglebeamPressure, DepthFromPressure) {
  struct Case {
    // Pressure in decibars, latitude in degrees, and the depth expected. The tolerance is half of
    // the last digit given, so 992.12 may be off by 0.005. For zero and negative pressure it is 0,
    // which asks for a depth of exactly 0.
    double p, lat, depth, tol;
  } cases[] = {
      {10000.0, 30.0, 9712.653, 0.0005},  // UNESCO 1983 check value
      {1000.0, 0.0, 992.12, 0.005},
      {0.0, 45.0, 0.0, 0.0},
      {-5.0, 45.0, 0.0, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.p);
    // Starts at a value no case expects, so a call that returns success without setting the depth
    // is noticed.
    double depth = -1.0;
    int error = 77;
    EXPECT_EQ(qzsys_singlebeam_pressuredepth(0, c.p, c.lat, &depth, &error), QZ_SUCCESS);
    EXPECT_NEAR(depth, c.depth, c.tol);
    EXPECT_EQ(error, 77) << "the error is left as found";
  }
}

TEST_F(SinglebeamStore, DefaultsAreANullBeamAndClearedFields) {
  EXPECT_EQ(s().kind, 0);
  // A new store has a bath of 0.0, and the null flag is what keeps that zero from passing as a
  // sounding.
  EXPECT_EQ(s().flag, QZ_FLAG_NULL);
  EXPECT_EQ(s().bath, 0.0);
  // These code fields start at 9 or 99, so filling the store with zeros is not enough to
  // initialise it.
  EXPECT_EQ(s().pos_type, 9);
  EXPECT_EQ(s().nav_qualco, 9);
  EXPECT_EQ(s().bat_cpco, 99);
  EXPECT_EQ(s().bat_typco, 9);
  EXPECT_EQ(s().mag_ressen, 9);
  EXPECT_EQ(s().sonardepth, 0.0);
  EXPECT_EQ(s().qc_flag, 0);
  EXPECT_EQ(s().comment[0], '\0');
}

// With no sensor depth in the store, extracting the navigation computes one from the pressure and
// returns it as the draft. It is also written back, and from then on the stored depth is used: a
// store that already has 30.0 keeps it whatever the pressure says, as the last row of
// AltitudeRules shows.
TEST_F(SinglebeamStore, PressureRuleFillsSensorDepthOnce) {
  s().kind = QZ_DATA_DATA;
  s().rov_pressure = 1000.0;
  int kind = 0, error = 0;
  int time_i[7];
  double t, lon, lat, speed, heading, draft = 0, roll, pitch, heave;
  ASSERT_EQ(qzsys_singlebeam_extract_nav(0, &d, ptr, &kind, time_i, &t, &lon, &lat, &speed, &heading, &draft, &roll,
                                         &pitch, &heave, &error),
            QZ_SUCCESS);
  EXPECT_NEAR(draft, 992.12, 0.005);
  EXPECT_NEAR(s().sonardepth, 992.12, 0.005) << "the store keeps the computed depth";
}

// A given rov_altitude is returned as it is; otherwise the altitude is bath minus depth, as in 100
// - 30 = 70. The depth is the sensor depth if there is one, then the one from pressure, then bath
// minus rov_altitude (100 - 12 = 88), and last the heave (1.5, leaving 98.5). A null flag, or no
// sounding, gives an altitude of 0 when none is stored.
TEST_F(SinglebeamStore, AltitudeRules) {
  struct Case {
    double rov_altitude, sonardepth, bath, heave;
    int flag;
    double depth, altitude;
    double pressure = 0.0;  // decibars; 1000 give a depth of 992.12 m here
  } cases[] = {
      {12.0, 0.0, 0.0, 0.0, 0, 0.0, 12.0},
      {12.0, 0.0, 100.0, 0.0, 0, 88.0, 12.0},
      {12.0, 30.0, 100.0, 0.0, 0, 30.0, 12.0},
      {0.0, 30.0, 100.0, 0.0, 0, 30.0, 70.0},
      {0.0, 30.0, 0.0, 0.0, 0, 30.0, 0.0},        // a sensor depth without a sounding
      {12.0, 0.0, -100.0, 0.0, 0, -112.0, 12.0},  // any sounding gives the depth
      {0.0, 0.0, 100.0, 1.5, 0, 1.5, 98.5},
      {0.0, 0.0, 100.0, 1.5, QZ_FLAG_NULL, 1.5, 0.0},
      {0.0, 0.0, 0.0, 0.0, QZ_FLAG_NULL, 0.0, 0.0},  // a navigation fix
      // The sensor depth from the pressure when the store has none.
      {12.0, 0.0, 0.0, 0.0, 0, 992.12, 12.0, 1000.0},
      {0.0, 0.0, 1100.0, 1.5, 0, 992.12, 107.88, 1000.0},
      {0.0, 30.0, 100.0, 0.0, 0, 30.0, 70.0, 1000.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rov_altitude + 10 * c.sonardepth + c.bath + c.heave + c.pressure);
    s().kind = QZ_DATA_DATA;
    s().rov_altitude = c.rov_altitude;
    // Each row sets every field again because all rows share one store, and the pressure rule
    // writes its computed depth into this field. Left alone, it would pass for a given depth in
    // the next row.
    s().sonardepth = c.sonardepth;
    s().rov_pressure = c.pressure;
    s().bath = c.bath;
    s().heave = c.heave;
    s().flag = c.flag;
    // Starts at a value that is no result here, because a successful call has to set the error to
    // none. The pressure function above, by contrast, leaves it as found.
    int kind = 0, error = 99;
    double depth = -1, altitude = -1;
    ASSERT_EQ(qzsys_singlebeam_extract_altitude(0, &d, ptr, &kind, &depth, &altitude, &error), QZ_SUCCESS);
    EXPECT_EQ(error, QZ_ERROR_NONE);
    // This picks the rows whose depth was computed from pressure, which are known only to the
    // centimetre. A row with both a pressure and a sensor depth uses the latter and goes on to the
    // exact comparison.
    if (c.pressure > 0.0 && c.sonardepth <= 0.0) {
      // A depth from the pressure, to the centimetre.
      EXPECT_NEAR(depth, c.depth, 0.005);
      EXPECT_NEAR(altitude, c.altitude, 0.005);
      continue;
    }
    EXPECT_DOUBLE_EQ(depth, c.depth);
    EXPECT_DOUBLE_EQ(altitude, c.altitude);
  }
}

// A comment and a header carry no beams, so the calls that ask for beams or bounds must fail, each
// kind with its own error.
TEST_F(SinglebeamStore, NonSurveyKindsFailWithTheirErrors) {
  struct Case {
    int kind, error;
  } cases[] = {{QZ_DATA_COMMENT, QZ_ERROR_COMMENT}, {QZ_DATA_HEADER, QZ_ERROR_OTHER}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    s().kind = c.kind;
    // The beam count and the detect start at impossible or odd values, so that a call writing to
    // its outputs before failing would show.
    int kind = 0, error = 0, nbeams = -1, detects[1] = {7};
    double tt[1], a[1], b[1], n[1], h[1], o[1], draft, ssv;
    EXPECT_EQ(qzsys_singlebeam_ttimes(0, &d, ptr, &kind, &nbeams, tt, a, b, n, h, o, &draft, &ssv, &error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(nbeams, -1);
    // The error is cleared before each call, so that a value left by the call before cannot
    // satisfy the check.
    error = 0;
    EXPECT_EQ(qzsys_singlebeam_detects(0, &d, ptr, &kind, &nbeams, detects, &error), 0);
    EXPECT_EQ(error, c.error);
    double pl = 1, pa = 1, sl = 1, sa = 1;
    error = 0;
    EXPECT_EQ(qzsys_singlebeam_swathbounds(0, &d, ptr, &kind, &pl, &pa, &sl, &sa, &error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(pl, 1.0);
  }
}

// Easting and northing belong to one longitude and latitude. Once either changes they no longer
// fit and must be zeroed, while writing the same position again must keep them.
TEST_F(SinglebeamStore, NewPositionClearsProjectedPosition) {
  s().kind = QZ_DATA_DATA;
  s().longitude = 10.0;
  s().latitude = 20.0;
  s().easting = 500.0;
  s().northing = 600.0;
  const int t[7] = {2020, 1, 1, 0, 0, 0, 0};
  int error = 0;
  qzsys_singlebeam_insert_nav(0, &d, ptr, t, 1.0, 10.0, 20.0, 0, 0, 0, 0, 0, 0, &error);
  EXPECT_EQ(s().easting, 500.0) << "same position keeps easting";
  // Only the latitude differs here, by half a degree, which is already enough to drop both
  // projected values.
  qzsys_singlebeam_insert_nav(0, &d, ptr, t, 1.0, 10.0, 20.5, 0, 0, 0, 0, 0, 0, &error);
  EXPECT_EQ(s().easting, 0.0);
  EXPECT_EQ(s().northing, 0.0);
  // With a comment in the store the call must change nothing, so the longitude stays 10.0 although
  // 11.0 is passed.
  s().kind = QZ_DATA_COMMENT;
  qzsys_singlebeam_insert_nav(0, &d, ptr, t, 1.0, 11.0, 21.0, 0, 0, 0, 0, 0, 0, &error);
  EXPECT_EQ(s().longitude, 10.0) << "insert_nav leaves a comment store alone";
}

TEST_F(SinglebeamStore, ExtractGivesOneBeamAndFiveDegreeWidths) {
  s().kind = QZ_DATA_DATA;
  s().bath = 55.5;
  s().flag = 0;
  // The counts for amplitude and sidescan start at 9, so they have to be set to 0 by the call and
  // not merely left alone. The across and along distances below start at 9 for the same reason.
  int kind = 0, time_i[7], nbath = 0, namp = 9, nss = 9, error = 0;
  double t, lon, lat, speed, heading, bath[1] = {0}, across[1] = {9}, along[1] = {9};
  char flag[1] = {9};
  // No amplitude or sidescan arrays are passed, as the store gives values for neither.
  ASSERT_EQ(qzsys_singlebeam_extract(0, &d, ptr, &kind, time_i, &t, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                                     flag, bath, nullptr, across, along, nullptr, nullptr, nullptr, nullptr, &error),
            QZ_SUCCESS);
  EXPECT_EQ(nbath, 1);
  EXPECT_EQ(namp + nss, 0);
  EXPECT_EQ(bath[0], 55.5);
  EXPECT_EQ(flag[0], 0);
  EXPECT_EQ(across[0] + along[0], 0.0);
  // The beam widths are not among the returned values: extraction leaves them in the descriptor.
  EXPECT_EQ(d.beamwidth_xtrack, 5.0);
  EXPECT_EQ(d.beamwidth_ltrack, 5.0);
}

// The text readers keep a work record between lines and clear only what a
// line wrote to its comment: a shorter comment after a long one, and a data
// line after both, must leave none of the earlier text in the store.
TEST(SinglebeamTextComments, NoEarlierTextSurvivesInTheStore) {
  // One data record serves two of the formats, which differ here only in the line end.
  const std::string mgd77 =
      "5SURVEY01-05202001020330500-1234567012345678101234501234501151234599999"
      "9-001231000120000109801234000123-0012000070000421";
  struct Case {
    int format;
    const char *name, *eol;
    std::string data;
    // Only the row that sets this keeps the newline, so its second comment is expected as B
    // followed by a newline. For the other formats the text stops before the line end.
    const char *kept = "";  // the line end a comment keeps
  } cases[] = {
      {QZF_MGD77DAT, "161", "\n", mgd77},
      {QZF_MGD77TXT, "173", "\r\n", mgd77},
      {QZF_MGD77TAB, "174", "\r\n",
       "BENCH001\t\t20200101\t3.000000\t30.000299\t-120.000298\t1\t1\t2.500300\t1875.300049\t1\t1\t1\t"
       "45000.300781\t\t-119.699997\t1\t\t\t\t979500.312500\t12.300000\t-4.500000\t\t7\t3"},
      {QZF_TOVEXROV, "165", "\n",
       "2020,001,000000,1577836800, 36.800000,-121.900000, 587000,4073000, 906.43,  0.0,  5.00, 1.5,-0.5,1,1,1,1,1"},
      {QZF_QZPRONAV, "166", "\n",
       "2020 01 01 00 00 00.250000 1577836800.250000 -121.900000 36.800000 90.00 5.50 3.25 1.00 -2.00 0.25", "\n"},
      {QZF_TOVEROV2, "170", "\n",
       "    ,0,2020-01-01 00:00:00,1577836800, 36.800000,-121.900000,   0.0, 900.0,   5.0,  0.0,  1.50, -0.50,"
       "  0.000000,   0.000000,   0.0,0"},
  };
  // Much longer than the one-letter comment that follows it, so clearing only as many bytes as the
  // new line needs would leave about 99 of these letters behind.
  const std::string long_text(100, 'A');
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    const std::string path = dir.path("comments.txt");
    // The file has three lines: the long comment, the short one and a data line. The leading #
    // marks a comment and is not part of the text expected in the store.
    ASSERT_TRUE(qz::test::write_file(path, "#" + long_text + c.eol + "#B" + c.eol + c.data + c.eol));
    qz::test::singlebeam::File f(c.format, path, 'r');
    ASSERT_TRUE(f.ok());
    const std::string want[] = {long_text + c.kept, std::string("B") + c.kept, ""};
    const int kinds[] = {QZ_DATA_COMMENT, QZ_DATA_COMMENT, QZ_DATA_DATA};
    for (int k = 0; k < 3; k++) {
      SCOPED_TRACE(k);
      int kind = 0, error = 0;
      ASSERT_EQ(f.read(&kind, &error), QZ_SUCCESS) << error;
      EXPECT_EQ(kind, kinds[k]);
      const char *comment = f.store().comment;
      // This comparison ends at the first zero byte, so on its own it would miss old text lying
      // behind the terminator.
      EXPECT_EQ(std::string(comment), want[k]);
      const size_t len = want[k].size();
      // Looks at 200 bytes after the text, more than the long comment could have filled. The
      // longest text is 101 bytes, so the comment array must hold at least 301.
      EXPECT_EQ(std::string(comment + len, 200), std::string(200, '\0')) << "bytes past the text";
    }
  }
}

}  // namespace

}  // namespace test_singlebeam_store
