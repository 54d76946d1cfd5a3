// Navigation across a jump back in time (a clock reset, or two recordings
// joined into one file): the list starts afresh, and no position is
// extrapolated further than the descriptor's time gap.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_format.h"
#include "sonarcore/geo/navint_internal.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_navint_timejump {

namespace {

// Feeds sample times that run backwards into the navigation and sensor interpolation lists and
// checks what they keep and what can be looked up from them. The fixture's tests share one
// descriptor: the add calls fill its lists through ptr(), and the interpolation calls then read
// those lists. The time gap has to be set before the first sample, because it decides both when a
// list restarts and how far a lookup may reach. The last test works without the fixture and
// reaches the same lists through an ordinary open, read and close of a joined file.
class NavintTimeJump : public testing::Test {
 protected:
  // The body runs before the members are destroyed, so the descriptor still exists while its lists
  // are released.
  ~NavintTimeJump() override { qz::release_interp_lists(desc.get()); }
  std::unique_ptr<qz_io_descriptor> desc = std::make_unique<qz_io_descriptor>();
  void *ptr() { return desc.get(); }
  int error = 0;
  void SetUp() override { desc->timegap = 1.0; }  // one minute
};

TEST_F(NavintTimeJump, BackwardJumpBeyondGapRestartsEveryList) {
  // Two fixes, a small step back (dropped), then a step back of two minutes.
  for (double t : {1000.0, 1010.0, 1005.0, 890.0, 900.0}) {
    qz_navint_add(0, ptr(), t, t, t, &error);
    qz_attint_add(0, ptr(), t, t, t, t, &error);
    // Wraps the time into a heading below 360: 1000 gives 280, 890 gives 170.
    qz_hedint_add(0, ptr(), t, std::fmod(t, 360.0), &error);
    qz_depint_add(0, ptr(), t, t, &error);
    qz_altint_add(0, ptr(), t, t, &error);
  }
  const int counts[] = {desc->nfix, desc->nattitude, desc->nheading, desc->nsonardepth, desc->naltitude};
  for (int c : counts) EXPECT_EQ(c, 2);
  // A list that dropped every backward step would also hold two entries, 1000 and 1010, so the fix
  // times are needed to show the restart.
  EXPECT_EQ(desc->fix_time_d[0], 890.0);
  EXPECT_EQ(desc->fix_time_d[1], 900.0);
  double lon = 0, lat = 0, speed = 0;
  ASSERT_EQ(qz_navint_prjinterp(0, ptr(), 895.0, 0.0, 0.0, &lon, &lat, &speed, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(lon, 895.0);
}

TEST_F(NavintTimeJump, NoExtrapolationBeyondGap) {
  qz_navint_add(0, ptr(), 1000.0, 10.0, 50.0, &error);
  qz_navint_add(0, ptr(), 1010.0, 10.001, 50.0, &error);
  struct Case {
    const char *name;
    double time_d;
    bool known;
  };
  // Times are in seconds and the gap is 60 of them, counted from the nearer end of the list with
  // the limit included: 1010 + 60 = 1070 and 1000 - 60 = 940 are still known, half a second
  // further is not.
  const Case cases[] = {
      {"inside", 1005.0, true},     {"just after", 1070.0, true},     {"after the gap", 1070.5, false},
      {"just before", 940.0, true}, {"before the gap", 939.5, false}, {"far before", -1.5e8, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    for (auto fn : {qz_navint_interp, qz_navint_prjinterp}) {
      // Starts from values that are neither right nor zero, so the zeros expected after a failure
      // must have been written by the call.
      double lon = 9, lat = 9, speed = 9;
      error = QZ_ERROR_NONE;
      const int status = fn(0, ptr(), c.time_d, 90.0, 0.0, &lon, &lat, &speed, &error);
      EXPECT_EQ(status, c.known ? QZ_SUCCESS : QZ_FAILURE);
      EXPECT_EQ(error, c.known ? QZ_ERROR_NONE : QZ_ERROR_NOT_ENOUGH_DATA);
      if (c.known) {
        EXPECT_NEAR(lat, 50.0, 0.01);
      } else {
        EXPECT_EQ(lon, 0.0);
        EXPECT_EQ(lat, 0.0);
      }
    }
  }
  // A single fix: the same limit on both sides.
  qz::release_interp_lists(desc.get());
  // The fixture's destructor sees only the descriptor held at the end, so the old one's lists had
  // to go first. The new one needs its time gap set again.
  desc = std::make_unique<qz_io_descriptor>();
  desc->timegap = 1.0;
  qz_navint_add(0, ptr(), 1000.0, 10.0, 50.0, &error);
  double lon = 0, lat = 0, speed = 0;
  // 59 seconds after the only fix is within the gap; 61 seconds on either side is not.
  EXPECT_EQ(qz_navint_interp(0, ptr(), 1059.0, 90.0, 3.6, &lon, &lat, &speed, &error), QZ_SUCCESS);
  EXPECT_EQ(qz_navint_interp(0, ptr(), 1061.0, 90.0, 3.6, &lon, &lat, &speed, &error), QZ_FAILURE);
  EXPECT_EQ(qz_navint_interp(0, ptr(), 939.0, 90.0, 3.6, &lon, &lat, &speed, &error), QZ_FAILURE);
}

// The shared samples joined end to end, in both orders, read as one file of
// format 58 with a one-minute time gap: every ping's latitude stays a
// latitude and no ping is thrown out of the bounds.
TEST(NavintTimeJumpFiles, JoinedSamples) {
  const std::vector<std::string> names = {"em710_g.all", "em2040_0077_belgica.all", "em2045_a_y.all"};
  // Recordings that follow each other in time in one order jump back in the other.
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "in order");
    qz::test::TempDir dir;
    std::vector<unsigned char> joined;
    for (size_t i = 0; i < names.size(); ++i) {
      const std::string path = qz::test::testdata("all/" + names[reversed ? names.size() - 1 - i : i]);
      ASSERT_TRUE(std::filesystem::exists(path)) << path;
      const auto bytes = qz::test::read_file(path);
      joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    const std::string file = dir.path("joined.all");
    qz::test::write_file(file, joined);

    // Bounds covering every valid position, and a time window of a century, leave a badly
    // extrapolated position as the likely cause of an out-of-bounds ping.
    const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
    const int btime[7] = {1962, 2, 21, 10, 30, 0, 0};
    const int etime[7] = {2062, 2, 21, 10, 30, 0, 0};
    double btime_d = 0, etime_d = 0;
    int nb = 0, na = 0, ns = 0, error = 0;
    void *h = nullptr;
    ASSERT_EQ(qz_read_init(0, file.c_str(), QZF_EM710RAW, 1, 0, bounds, btime, etime, 0.0, 1.0, &h, &btime_d, &etime_d,
                           &nb, &na, &ns, &error),
              QZ_SUCCESS);
    // No array size is passed to qz_get_all, so these must hold the largest ping in the samples.
    std::vector<char> flag(1024), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(1024), amp(1024), bx(1024), by(1024), ss(2048), sx(2048), sy(2048);
    void *store = nullptr;
    int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
    double time_d, lon, lat, speed, heading, distance, altitude, sonardepth;
    int surveys = 0, out_of_bounds = 0, bad_latitude = 0, calls = 0;
    for (;;) {
      // Turns a reader that never reaches the end into a failure instead of a hang.
      ASSERT_LT(++calls, 200000);
      const int status = qz_get_all(0, h, &store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &distance,
                                    &altitude, &sonardepth, &nbath, &namp, &nss, flag.data(), bath.data(), amp.data(),
                                    bx.data(), by.data(), ss.data(), sx.data(), sy.data(), comment.data(), &error);
      // Only a failure with a positive code ends the loop; other conditions are counted below and
      // reading goes on.
      if (status != QZ_SUCCESS && error > 0) break;
      if (error == QZ_ERROR_OUT_BOUNDS) ++out_of_bounds;
      if (kind != QZ_DATA_DATA) continue;
      ++surveys;
      // Written as a negated range so that a NaN latitude counts as bad too.
      if (!(lat >= -90.0 && lat <= 90.0)) ++bad_latitude;
    }
    // Holds the code that ended the loop; another one would mean that part of the joined file went
    // unread.
    EXPECT_EQ(error, QZ_ERROR_READ_EOF);
    // Without any survey ping the two zero counts below would prove nothing.
    EXPECT_GT(surveys, 0);
    EXPECT_EQ(bad_latitude, 0);
    EXPECT_EQ(out_of_bounds, 0);
    EXPECT_EQ(qz_close(0, &h, &error), QZ_SUCCESS);
  }
}

}  // namespace

}  // namespace test_navint_timejump
