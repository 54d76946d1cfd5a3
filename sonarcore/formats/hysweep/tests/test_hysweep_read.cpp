// Format 201 reading: HSX files written by the test from the line layouts,
// read through the library. Pings in every line order, bathymetry from
// ranges, interpolated navigation, the platform, and damaged lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "hsx_fixture.hpp"
#include "sonarcore/formats/hysweep/qzsys_hysweep.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_platform.h"
#include "sonarcore/qz_proj.h"
#include "sonarcore/tests/qz_fixture.hpp"
#include "sonarcore/tests/support/qz_line_ends.hpp"

namespace test_hysweep_read {

namespace {

using qz::test::hsx::Order;
using qz::test::hsx::Record;
using qz::test::hsx::Survey;

constexpr double kDtr = M_PI / 180.0;

// A file that can't be written is reported with EXPECT_TRUE, which does not stop the test, so the
// path comes back in either case. Tests that write the same name again in one directory replace
// the file there, which works because each read is finished before the next write.
std::string write(const qz::test::TempDir &dir, const std::string &name, const std::string &text) {
  const std::string path = dir.path(name);
  EXPECT_TRUE(qz::test::write_file(path, text));
  return path;
}

// Only the block count is used, though qz_memory_status fills in five values. A test takes the
// count before its first read and again after its last one; equal numbers mean that whatever was
// allocated in between has been released.
int live_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

// Order is kept, so element k of the result is ping k of a survey written in time order. Failed
// reads, the end of file among them, and sensor, header and comment records are dropped.
std::vector<Record> pings_of(const std::vector<Record> &records) {
  std::vector<Record> out;
  for (const Record &r : records)
    if (r.status == QZ_SUCCESS && r.kind == QZ_DATA_DATA) out.push_back(r);
  return out;
}

// The travel times and angles qz_ttimes gives for the record just read.
struct TravelTimes {
  // The arrays are sized here once and qz_ttimes writes to them through bare pointers, so n must
  // be at least the beam count of the ping. The callers pass the count they wrote to the file and
  // then compare nbeams with it.
  explicit TravelTimes(int n) : tt(n), angles(n), forward(n), null(n), heave(n), offset(n) {}
  // Returns the library's status, so the caller has to assert on it before using the arrays.
  // Angles and travel times belong to the ping just read, hence the call is made inside the
  // reading callback.
  int get(void *d, void *store) {
    return qz_ttimes(0, d, store, &kind, &nbeams, tt.data(), angles.data(), forward.data(), null.data(),
                     heave.data(), offset.data(), &draft, &ssv, &error);
  }
  std::vector<double> tt, angles, forward, null, heave, offset;
  int kind = 0, nbeams = 0, error = 0;
  double draft = 0, ssv = 0;
};

// The store of the descriptor while reading, for checks of its fields.
const qzsys_hysweep &store_of(void *store) {
  return *static_cast<const qzsys_hysweep *>(store);
}

TEST(HsxReadOrder, EveryLineOrderGivesTheSameRecordsEachPingOnce) {
  qz::test::TempDir dir;
  Survey sv;
  // Taken before the first read, so that the comparison at the end covers the three reads and what
  // they allocated for headers, beams and samples.
  const int before = live_blocks();
  std::vector<std::vector<Record>> runs;
  for (Order order : {Order::RssFirst, Order::RmbFirst, Order::RmbSnrRss}) {
    runs.push_back(qz::test::hsx::read_all(write(dir, "o.hsx", sv.header() + sv.pings(order, 3))));
  }
  // The first run is the reference for the other two and its last element is looked at below, so
  // an empty one has to stop the test here.
  ASSERT_FALSE(runs[0].empty());
  for (size_t o = 0; o < runs.size(); o++) {
    SCOPED_TRACE(o);
    const auto &run = runs[o];
    // The run lengths must agree before the loop below uses the same index in both runs. Run 0 is
    // compared with itself too, which costs little and still checks its pings and its closing end
    // of file.
    ASSERT_EQ(run.size(), runs[0].size());
    EXPECT_EQ(run.back().error, QZ_ERROR_READ_EOF);
    const auto pings = pings_of(run);
    ASSERT_EQ(pings.size(), 3u);
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(pings[k].time_d, sv.midnight() + Survey::ping_time(k), 1e-6);
      EXPECT_EQ(pings[k].nbath, 5);
      EXPECT_EQ(pings[k].nss, QZSYS_HYSWEEP_MSS_MAX);  // RMB 4710 pairs with RSS 471
    }
    for (size_t i = 0; i < run.size(); i++) {
      EXPECT_EQ(run[i].kind, runs[0][i].kind) << i;
      EXPECT_DOUBLE_EQ(run[i].time_d, runs[0][i].time_d) << i;
      EXPECT_EQ(run[i].nss, runs[0][i].nss) << i;
      // ASSERT stops at the first pixel that differs; a sidescan row shifted by one pixel would
      // otherwise print a failure for nearly every one of its pixels.
      for (int j = 0; j < run[i].nss; j++) ASSERT_DOUBLE_EQ(run[i].ss[j], runs[0][i].ss[j]) << i << " " << j;
    }
  }
  EXPECT_EQ(live_blocks(), before);
}

TEST(HsxReadOrder, WithoutSidescanEachPingComesAtItsOwnRmbLine) {
  qz::test::TempDir dir;
  Survey sv;
  const auto run = qz::test::hsx::read_all(write(dir, "n.hsx", sv.header() + sv.pings(Order::RmbFirst, 3, false)));
  // header, 4 sensor records at 100, then per ping 4 sensor records and the ping
  std::vector<int> kinds;
  // The closing end-of-file record has no success status and is left out, so the list holds only
  // what a caller would process.
  for (const Record &r : run)
    if (r.status == QZ_SUCCESS) kinds.push_back(r.kind);
  const std::vector<int> sensors = {QZ_DATA_NAV, QZ_DATA_HEADING, QZ_DATA_ATTITUDE, QZ_DATA_SONARDEPTH};
  // The expected list is built in full, 1 + 4 + 3 * 5 = 20 kinds, and compared as a whole. That
  // checks the order as well as the number: a ping handed out one sensor line late would fail,
  // though the totals would be right.
  std::vector<int> expected = {QZ_DATA_HEADER};
  expected.insert(expected.end(), sensors.begin(), sensors.end());
  for (int k = 0; k < 3; k++) {
    expected.insert(expected.end(), sensors.begin(), sensors.end());
    expected.push_back(QZ_DATA_DATA);
  }
  EXPECT_EQ(kinds, expected);
  for (const Record &p : pings_of(run)) EXPECT_EQ(p.nss, 0);
}

// Sensor lines between the first ping's RMB and its RSS and SNR lines: the
// ping still gets its sidescan, like the pings after it.
TEST(HsxReadOrder, FirstPingKeepsSidescanWithLinesBeforeItsRss) {
  qz::test::TempDir dir;
  Survey sv;
  // The fixes at 100 and at half a second after the ping both stand before the RMB line, so its
  // time lies between known positions. The group at 0.6 s is the one that separates RMB from RSS,
  // and it must not make the reader give the ping out early.
  std::string text = sv.header() + sv.sensors(100.0) + sv.sensors(Survey::ping_time(0) + 0.5) + sv.rmb(0) +
                     sv.sensors(Survey::ping_time(0) + 0.6) + sv.rss(0) + sv.snr(0);
  // The later pings have RMB, RSS and SNR directly after one another, so the file holds both
  // layouts and the loop below expects the same result from each.
  for (int k = 1; k < 3; k++) text += sv.sensors(Survey::ping_time(k) + 0.5) + sv.rmb(k) + sv.rss(k) + sv.snr(k);
  const auto pings = pings_of(qz::test::hsx::read_all(write(dir, "f.hsx", text)));
  ASSERT_EQ(pings.size(), 3u);
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(pings[k].time_d, sv.midnight() + Survey::ping_time(k), 1e-6);
    EXPECT_EQ(pings[k].nss, QZSYS_HYSWEEP_MSS_MAX);
  }
}

// Takeoff angle and azimuth of a beam at (pitch, roll), by the rotation
// the survey package uses.
void takeoff(double pitch, double roll, double *theta, double *phi) {
  // Here a roll of 90 is straight down: with pitch 0 it gives acos(1) = 0. A roll of 60 gives
  // theta 30 and azimuth 0, a roll of 120 gives theta 30 and azimuth 180, so the across-track
  // distance changes sign. Close to vertical the azimuth has no meaning and atan2 would turn
  // rounding noise into a direction, hence the fixed 0 below a sine of 1e-5. Inputs and results
  // are in degrees.
  const double t = std::acos(std::cos(pitch * kDtr) * std::sin(roll * kDtr));
  *theta = t / kDtr;
  *phi = std::fabs(std::sin(t)) < 1e-5
             ? 0.0
             : std::atan2(std::sin(pitch * kDtr) * std::sin(roll * kDtr), std::cos(roll * kDtr)) / kDtr;
}

TEST(HsxReadBathymetry, RangesOnlyPingGetsAnglesDepthsDistancesAndFlags) {
  qz::test::TempDir dir;
  Survey sv;
  const std::string path = write(dir, "b.hsx", sv.header() + sv.pings(Order::RssFirst, 1));
  // Counts the pings whose checks ran to the end. An ASSERT inside the callback leaves only the
  // callback, and a file that gave no ping would run no check at all, so the count is compared
  // after the read.
  int checked = 0;
  qz::test::hsx::read_all(path, 1000, [&](void *d, void *store, const Record &r) {
    if (r.kind != QZ_DATA_DATA) return;
    const qzsys_hysweep &s = store_of(store);
    // The fixture's list of ranges decides how many beams the file holds, and the arrays for the
    // travel times are made to that size.
    const int n = static_cast<int>(sv.ranges.size());
    TravelTimes t(n);
    ASSERT_EQ(t.get(d, store), QZ_SUCCESS);
    ASSERT_EQ(t.nbeams, n);
    EXPECT_DOUBLE_EQ(t.draft, sv.draft);
    const std::vector<double> &tt = t.tt, &angles = t.angles, &forward = t.forward, &heave = t.heave;
    for (int i = 0; i < n; i++) {
      SCOPED_TRACE(i);
      // The ping holds ranges but no angles, so the angle of beam i comes from the header: the
      // first angle plus i increments.
      const double roll_angle = sv.first_angle + i * sv.increment;  // from MBI: sonar type 1
      double theta = 0, phi = 0;
      // Adding 90 turns a roll angle measured from the vertical into the one takeoff() expects,
      // and the vessel's roll is added on top. With a roll of 2, a beam at -2 comes to 90 and
      // points straight down.
      takeoff(sv.pitch, roll_angle + 90.0 + sv.roll, &theta, &phi);
      const double range = sv.ranges[i];
      EXPECT_NEAR(s.RMB_roll_angle[i], roll_angle, 1e-9);
      EXPECT_NEAR(angles[i], theta, 1e-6);
      EXPECT_NEAR(forward[i], phi, 1e-6);  // 90 - (90 - phi)
      // The file gives one-way ranges and the travel time is two-way, hence the factor 2: 15 m at
      // 1500 m/s would be 0.02 s.
      EXPECT_NEAR(tt[i], 2.0 * range / sv.sound_velocity, 1e-12);
      // The travel time call gives heave with the opposite sign to the survey's, while the depth
      // on the next line adds it unchanged. Changing one sign without the other would move the
      // depths by twice the heave.
      EXPECT_NEAR(heave[i], -sv.heave, 1e-12);
      EXPECT_NEAR(r.bath[i], range * std::cos(theta * kDtr) + sv.draft + sv.heave, 1e-6);
      EXPECT_NEAR(r.across[i], range * std::sin(theta * kDtr) * std::cos(phi * kDtr), 1e-6);
      EXPECT_NEAR(r.along[i], range * std::sin(theta * kDtr) * std::sin(phi * kDtr), 1e-6);
      // Beams without a positive range are flagged 129. The value is above 127 and reads as -127
      // where char is signed, so it is compared as an unsigned char.
      EXPECT_EQ(static_cast<unsigned char>(r.flag[i]), range > 0 ? 0 : 129);
    }
    EXPECT_NEAR(r.heading, sv.heading, 1e-9);
    checked++;
  });
  EXPECT_EQ(checked, 1);
}

// Quality flags of sonars whose name starts "Reson Seabat 8".
TEST(HsxReadBathymetry, QualityRuleByDeviceName) {
  // Both cases read the same ping and differ only in the device name, so a difference in the flags
  // can come from nothing but the name.
  struct Case {
    const char *name;
    std::vector<int> flags;
  };
  // The ranges are 10, 11 and -1 and the quality values 1, 2 and 3. Under the first name quality 1
  // flags beam 0 although its range is good, and quality 2 passes; under the second name the
  // quality is not used. Beam 2 is flagged in both cases because its range is negative.
  const Case cases[] = {
      {"Reson Seabat 8125", {129, 0, 129}},
      {"Reson Seabat 7125", {0, 0, 129}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    std::string text = "TND 00:00:00 01/02/2020\r\n";
    text +=
        std::string("DEV 0 32768 \"") + c.name + "\"\r\nDV2 0 1 0 1\r\nMBI 0 1 0 1001 3 0 -10.000 10.000\r\nEOH\r\n";
    // There are no sensor lines in this file. The ping is expected all the same, so missing
    // navigation and attitude do not hold it back.
    text += "RMB 0 10.000 1 0 1001 3 1500.00 7\r\n10.00 11.00 -1.00\r\n1 2 3\r\n";
    const auto pings = pings_of(qz::test::hsx::read_all(write(dir, "q.hsx", text)));
    ASSERT_EQ(pings.size(), 1u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(static_cast<unsigned char>(pings[0].flag[i]), c.flags[i]) << i;
  }
}

// Pings that give their own angles: what the file gives stands, the rest
// follows from it.
TEST(HsxReadBathymetry, GivenAnglesAndMultiTransducerRanges) {
  // Beam 1 is the one examined, and its range is 20 in each case. The two angles are the final
  // ones, after attitude has been added where it applies, so one set of formulas below serves the
  // three layouts.
  struct Case {
    const char *name;
    std::string lines;         // RMB line and data lines, after a fixture header and sensors
    double range, theta, phi;  // of beam 1, as the test expects them
  };
  Survey sv;
  // With the fixture's pitch of 1 and roll of 2, the multi-transducer case comes to takeoff(1, 90
  // - (5 - 2) = 87). Roll is subtracted here, unlike in the case after it.
  double mt_theta = 0, mt_phi = 0;
  // Multi-transducer: roll angle 5 less the interpolated roll, pitch the
  // interpolated pitch; then roll 90 - that.
  takeoff(sv.pitch, 90.0 - (5.0 - sv.roll), &mt_theta, &mt_phi);
  // Each beam its own pitch and roll, to which the interpolated ones are added.
  double own_theta = 0, own_phi = 0;
  // In numbers this is takeoff(-3 + 1 = -2, 5 + 90 + 2 = 97), which gives a takeoff angle of about
  // 7.3 degrees.
  takeoff(-3.0 + sv.pitch, 5.0 + 90.0 + sv.roll, &own_theta, &own_phi);
  // In the second case the angles in the file stand without attitude being added. Takeoff 30 and
  // azimuth 60 give phi = 90 - 60 = 30, so a range of 20 comes to 20 * cos 30 = 17.32 below the
  // sonar, 20 * 0.5 * cos 30 = 8.66 across and 20 * 0.5 * sin 30 = 5 along.
  const Case cases[] = {
      {"ranges with their own pitch and roll",
       "RMB 0 100.500 1 0 c1 3 1500.00 4710\r\n10.00 20.00 30.00\r\n2.00 -3.00 -3.00\r\n-10.00 5.00 15.00\r\n", 20.0,
       own_theta, own_phi},
      {"ranges, takeoff and azimuth",
       "RMB 0 100.500 1 0 301 2 1500.00 4710\r\n10.00 20.00\r\n5.00 30.00\r\n80.00 60.00\r\n", 20.0, 30.0, 90.0 - 60.0},
      {"multi-transducer ranges and roll", "RMB 0 100.500 0 0 82 2 1500.00 4710\r\n10.00 20.00\r\n0.00 5.00\r\n", 20.0,
       mt_theta, mt_phi},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    // The sensor groups at 100 and 101 lie on both sides of the ping at 100.5 and are read before
    // it, so attitude and heave can be interpolated when the RMB line arrives.
    const std::string text = sv.header() + sv.sensors(100.0) + sv.sensors(101.0) + c.lines;
    const auto pings = pings_of(qz::test::hsx::read_all(write(dir, "g.hsx", text)));
    ASSERT_EQ(pings.size(), 1u);
    const Record &p = pings[0];
    EXPECT_NEAR(p.bath[1], c.range * std::cos(c.theta * kDtr) + sv.draft + sv.heave, 1e-6);
    EXPECT_NEAR(p.across[1], c.range * std::sin(c.theta * kDtr) * std::cos(c.phi * kDtr), 1e-6);
    EXPECT_NEAR(p.along[1], c.range * std::sin(c.theta * kDtr) * std::sin(c.phi * kDtr), 1e-6);
    EXPECT_EQ(p.flag[1], 0);
  }
}

// Distances and depths of beams pointing every way, at and near the
// vertical too, are those of their takeoff angles to a nanometre.
TEST(HsxReadBathymetry, DistancesAndDepthsFollowTheTakeoffAnglesEveryWay) {
  struct Beam {
    double range, pitch, roll;  // as the file gives them; the survey adds pitch 1 and roll 2
  };
  // The first beam becomes pitch 0 and roll 90, exactly vertical. The next four are off by 0.01 to
  // 0.1 degrees: small, yet their sine is well above the 1e-5 limit in takeoff(), so their azimuth
  // counts. The rest point far out to both sides, fore and aft.
  const Beam beams[] = {
      {40.0, -1.00, -2.00},  // vertical
      {40.0, -0.99, -2.00},  {40.0, -1.00, -2.05}, {40.0, -1.00, -2.10}, {40.0, -0.99, -1.95},
      {35.5, -31.00, -82.00}, {12.25, 29.00, 78.00}, {60.0, -21.00, 43.00}, {8.0, 14.00, -47.00},
      {99.99, 0.00, 0.00},   {25.0, 45.00, -92.00},
  };
  // The file wants one line per quantity while the table has one row per beam, so the loop appends
  // each beam's range, pitch and roll to three separate lines. The table values have two decimals
  // at most, and %.2f therefore writes them without loss; a finer value would be rounded in the
  // file and miss the 1e-9 tolerance.
  std::string lines[3];
  for (const Beam &b : beams) {
    const double values[3] = {b.range, b.pitch, b.roll};
    for (int k = 0; k < 3; k++) lines[k] += (lines[k].empty() ? "" : " ") + qz::test::hsx::fmt("%.2f", values[k]);
  }
  Survey sv;
  // The beam count in the RMB line is taken from the table, so a beam can be added there without
  // touching this text.
  const std::string text = sv.header() + sv.sensors(100.0) + sv.sensors(101.0) +
                           qz::test::hsx::fmt("RMB 0 100.500 1 0 c1 %zu 1500.00 4710\r\n", std::size(beams)) +
                           lines[0] + "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n";
  qz::test::TempDir dir;
  const auto pings = pings_of(qz::test::hsx::read_all(write(dir, "v.hsx", text)));
  ASSERT_EQ(pings.size(), 1u);
  const Record &p = pings[0];
  for (size_t i = 0; i < std::size(beams); i++) {
    SCOPED_TRACE(i);
    const Beam &b = beams[i];
    double theta = 0, phi = 0;
    // Same sum as the library is expected to make: the beam's own pitch and roll, the vessel's,
    // and 90 to get from the vertical to the convention of takeoff().
    takeoff(b.pitch + sv.pitch, b.roll + 90.0 + sv.roll, &theta, &phi);
    const double st = std::sin(theta * kDtr);
    EXPECT_NEAR(p.bath[i], b.range * std::cos(theta * kDtr) + sv.draft + sv.heave, 1e-9);
    EXPECT_NEAR(p.across[i], b.range * st * std::cos(phi * kDtr), 1e-9);
    EXPECT_NEAR(p.along[i], b.range * st * std::sin(phi * kDtr), 1e-9);
  }
  // Exact zeros, not merely small numbers: the vertical beam must have no horizontal distance
  // whatever is left over from rounding in its sine and cosine.
  EXPECT_EQ(p.across[0], 0.0);
  EXPECT_EQ(p.along[0], 0.0);
}

// More beams than the angles are worked out at a time: each beam gets its
// own takeoff angle, azimuth and position, the vertical one late in the
// ping too.
TEST(HsxReadBathymetry, ManyBeamsEachGetTheirOwnAngles) {
  // Beam 130 is the vertical one, well past the first hundred beams, so the special case for
  // vertical beams is also met late in the ping.
  constexpr int kBeams = 150, kVertical = 130;
  std::vector<double> range(kBeams), pitch(kBeams), roll(kBeams);
  std::string lines[3];
  for (int i = 0; i < kBeams; i++) {
    range[i] = 20.0 + 0.25 * i;
    // Pitch runs from -3 to 3 in half degrees and repeats every 13 beams, while roll rises by a
    // degree per beam, so a value taken from a neighbouring beam shows up as a wrong angle. With
    // the vessel's roll of 2 the sum is i - 72.5, which is never zero: beam 130 alone is vertical.
    pitch[i] = i == kVertical ? -1.0 : -3.0 + 0.5 * (i % 13);
    roll[i] = i == kVertical ? -2.0 : -74.5 + i;
    const double values[3] = {range[i], pitch[i], roll[i]};
    for (int k = 0; k < 3; k++) lines[k] += (i == 0 ? "" : " ") + qz::test::hsx::fmt("%.2f", values[k]);
  }
  Survey sv;
  const std::string text = sv.header() + sv.sensors(100.0) + sv.sensors(101.0) +
                           qz::test::hsx::fmt("RMB 0 100.500 1 0 c1 %d 1500.00 4710\r\n", kBeams) + lines[0] +
                           "\r\n" + lines[1] + "\r\n" + lines[2] + "\r\n";
  qz::test::TempDir dir;
  int checked = 0;
  qz::test::hsx::read_all(write(dir, "m.hsx", text), 1000, [&](void *d, void *store, const Record &r) {
    if (r.kind != QZ_DATA_DATA) return;
    TravelTimes t(kBeams);
    ASSERT_EQ(t.get(d, store), QZ_SUCCESS);
    ASSERT_EQ(t.nbeams, kBeams);
    const std::vector<double> &angles = t.angles, &forward = t.forward;
    for (int i = 0; i < kBeams; i++) {
      SCOPED_TRACE(i);
      double theta = 0, phi = 0;
      takeoff(pitch[i] + sv.pitch, roll[i] + 90.0 + sv.roll, &theta, &phi);
      // Angles are compared beam by beam to 1e-9 degrees, against the same closed formula the
      // other tests use, and the positions after them follow from those angles.
      EXPECT_NEAR(angles[i], theta, 1e-9);
      EXPECT_NEAR(forward[i], phi, 1e-9);
      const double st = std::sin(theta * kDtr);
      EXPECT_NEAR(r.bath[i], range[i] * std::cos(theta * kDtr) + sv.draft + sv.heave, 1e-9);
      EXPECT_NEAR(r.across[i], range[i] * st * std::cos(phi * kDtr), 1e-9);
      EXPECT_NEAR(r.along[i], range[i] * st * std::sin(phi * kDtr), 1e-9);
    }
    // The exact comparison is made for the vertical beam only; the others have a real distance and
    // need a tolerance.
    EXPECT_EQ(r.across[kVertical], 0.0);
    checked++;
  });
  EXPECT_EQ(checked, 1);
}

// The loop compares the library's positions with the library's own projection, so an error common
// to both would go unnoticed. The two fixed numbers at the end close that gap. They lie next to
// 177 W, the central meridian of UTM zone 1.
TEST(HsxReadNavigation, WithoutPrjPositionsAreUtmZoneOneNorth) {
  qz::test::TempDir dir;
  Survey sv;
  const auto pings = pings_of(qz::test::hsx::read_all(write(dir, "p.hsx", sv.header() + sv.pings(Order::RssFirst, 2))));
  ASSERT_EQ(pings.size(), 2u);
  void *pj = nullptr;
  int error = 0;
  ASSERT_EQ(qz_proj_init(0, "UTM01N", &pj, &error), QZ_SUCCESS);
  for (int k = 0; k < 2; k++) {
    // Averaging the two converted fixes, rather than converting the average easting and northing,
    // follows the order the reader works in: positions become degrees first and are interpolated
    // afterwards.
    SCOPED_TRACE(k);
    // The ping lies half-way between the fixes a second before and after.
    const double t0 = Survey::ping_time(k) - 0.5, t1 = Survey::ping_time(k) + 0.5;
    double lon0 = 0, lat0 = 0, lon1 = 0, lat1 = 0;
    qz_proj_inverse(0, pj, Survey::easting(t0), Survey::northing(t0), &lon0, &lat0, &error);
    qz_proj_inverse(0, pj, Survey::easting(t1), Survey::northing(t1), &lon1, &lat1, &error);
    EXPECT_NEAR(pings[k].lon, 0.5 * (lon0 + lon1), 1e-9);
    EXPECT_NEAR(pings[k].lat, 0.5 * (lat0 + lat1), 1e-9);
  }
  qz_proj_free(0, &pj, &error);
  // The first ping's position as an outside converter gives it.
  EXPECT_NEAR(pings[0].lon, -176.999916632, 1e-8);
  EXPECT_NEAR(pings[0].lat, 36.144853335, 1e-8);
}

TEST(HsxReadNavigation, ProjectionThatCannotBeMadeFailsTheHeaderAndHandsOutNoPosition) {
  qz::test::TempDir dir;
  Survey sv;
  // The header text is otherwise that of a good survey, so the projection name is the only thing
  // that can make the first record fail.
  sv.prj = "NOT-A-PROJECTION";
  const auto run = qz::test::hsx::read_all(write(dir, "j.hsx", sv.header() + sv.pings(Order::RssFirst, 1)));
  ASSERT_FALSE(run.empty());
  EXPECT_EQ(run[0].status, QZ_FAILURE);
  EXPECT_EQ(run[0].error, QZ_ERROR_BAD_PROJECTION);
  // Reading goes on after the failed header. The ping is still delivered with its position at 0,
  // 0, and no navigation record appears, so a caller never gets grid coordinates passed off as
  // degrees.
  int pings = 0;
  for (const Record &r : run) {
    EXPECT_NE(r.kind, QZ_DATA_NAV);
    if (r.kind == QZ_DATA_DATA) {
      pings++;
      EXPECT_EQ(r.lon, 0.0);
      EXPECT_EQ(r.lat, 0.0);
    }
  }
  EXPECT_EQ(pings, 1);
}

// A file may end its header many times; each EOH line gives what the first
// gave, and a projection PROJ rejected is not tried again for the same file
// (each try costs PROJ a search of its database).
TEST(HsxReadNavigation, EveryEohLineGivesTheFirstOnesRecordAndABadProjectionIsTriedOnce) {
  // Large enough that a repeated search stands out from timing noise. The limit of 8 further down
  // lies between 1, the ratio when the projection is tried once, and about 32, the ratio when it
  // is tried at each EOH.
  constexpr int kEoh = 32;
  struct Case {
    const char *prj;
    int status, error, kind;
    bool positions;
  };
  const Case cases[] = {
      {"NOT-A-PROJECTION", QZ_FAILURE, QZ_ERROR_BAD_PROJECTION, 0, false},
      {"UTM01N", QZ_SUCCESS, QZ_ERROR_NONE, QZ_DATA_HEADER, true},
  };
  qz::test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.prj);
    Survey sv;
    sv.prj = c.prj;
    std::string text = sv.header();
    const std::string one = write(dir, "one.hsx", text + sv.pings(Order::RssFirst, 2));
    // The header text already ends with one EOH, so the loop starts at 1 and adds 31 to reach 32.
    for (int k = 1; k < kEoh; k++) text += "EOH\r\n";
    const std::string many = write(dir, "e.hsx", text + sv.pings(Order::RssFirst, 2));
    // The file of many EOH lines against the same file with one, each the
    // middle of three reads in turn, so that a busy machine slows both: a
    // projection tried at every EOH line would cost it about kEoh times as
    // much.
    std::chrono::steady_clock::duration took_one[3], took_many[3];
    // Holds the records of the last read of the long file; the two earlier reads are made only for
    // their time.
    std::vector<Record> run;
    for (int k = 0; k < 3; k++) {
      auto t0 = std::chrono::steady_clock::now();
      qz::test::hsx::read_all(one);
      took_one[k] = std::chrono::steady_clock::now() - t0;
      t0 = std::chrono::steady_clock::now();
      run = qz::test::hsx::read_all(many);
      took_many[k] = std::chrono::steady_clock::now() - t0;
    }
    // After sorting, index 1 is the median of three, so one read slowed by something else on the
    // machine does not decide the result.
    std::sort(std::begin(took_one), std::end(took_one));
    std::sort(std::begin(took_many), std::end(took_many));
    if (!c.positions) {
      EXPECT_LT(took_many[1], 8 * took_one[1]);
    }
    // Each EOH gives a record of its own, and these come before anything else in the file, so
    // records 0 to 31 are theirs. More than 32 must exist, since the pings follow.
    ASSERT_GT(run.size(), static_cast<size_t>(kEoh));
    for (int k = 0; k < kEoh; k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(run[k].status, c.status);
      EXPECT_EQ(run[k].error, c.error);
      EXPECT_EQ(run[k].kind, c.kind);
    }
    const auto pings = pings_of(run);
    ASSERT_EQ(pings.size(), 2u);
    // One comparison covers both cases: with a good projection both coordinates must be nonzero,
    // with a bad one the expression must be false.
    for (const Record &p : pings) EXPECT_EQ(p.lon != 0.0 && p.lat != 0.0, c.positions);
  }
}

TEST(HsxReadPlatform, HeaderGivesSensorsOffsetsAndLatency) {
  qz::test::TempDir dir;
  Survey sv;
  const std::string path = write(dir, "h.hsx", sv.header());
  int seen = 0;
  qz::test::hsx::read_all(path, 5, [&](void *d, void *store, const Record &r) {
    if (r.kind != QZ_DATA_HEADER) return;
    seen++;
    void *platform_ptr = nullptr;
    int kind = 0, error = 0;
    ASSERT_EQ(qz_extract_platform(0, d, store, &kind, &platform_ptr, &error), QZ_SUCCESS);
    // The platform is allocated for the caller by the extract call, so the test has to release it
    // at the end of the callback.
    const auto &p = *static_cast<const qz_platform *>(platform_ptr);
    EXPECT_STREQ(p.name, "boat");
    EXPECT_STREQ(p.organization, "surveyor");
    // Must hold before the loop below, which indexes five sensors without looking at the count
    // again.
    ASSERT_EQ(p.num_sensors, 5);
    struct Expect {
      int type, cap1, cap2, offsets;
      const char *model;
    };
    // Columns are type, first and second capability word, number of offsets, and model. The gyro
    // and the draft sensor have no offsets, so their offset arrays must not be read.
    const Expect e[] = {{30, 0, 0x10008, 1, "Test Sonar 7k"},
                        {70, 1, 0, 1, "GPS"},
                        {80, 128, 0, 0, "Gyro"},
                        {90, 64, 0, 1, "MRU"},
                        {0, 0, 0, 0, "Draft"}};
    for (int k = 0; k < 5; k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(p.sensors[k].type, e[k].type);
      EXPECT_EQ(p.sensors[k].capability1, e[k].cap1);
      EXPECT_EQ(p.sensors[k].capability2, e[k].cap2);
      EXPECT_EQ(p.sensors[k].num_offsets, e[k].offsets);
      EXPECT_STREQ(p.sensors[k].model, e[k].model);
    }
    const qz_sensor_offset &o = p.sensors[0].offsets[0];
    EXPECT_DOUBLE_EQ(o.position_offset_x, 0.5);
    EXPECT_DOUBLE_EQ(o.position_offset_y, 1.0);
    EXPECT_DOUBLE_EQ(o.position_offset_z, -2.0);
    EXPECT_DOUBLE_EQ(o.attitude_offset_heading, 0.1);
    EXPECT_DOUBLE_EQ(o.attitude_offset_roll, -0.2);  // roll negated
    EXPECT_DOUBLE_EQ(o.attitude_offset_pitch, 0.3);
    // The sonar has a fixed delay of 0.05 s, and the position sensor is expected to have mode NONE
    // rather than a static delay.
    EXPECT_EQ(p.sensors[0].time_latency_mode, QZ_SENSOR_TIME_LATENCY_STATIC);
    EXPECT_DOUBLE_EQ(p.sensors[0].time_latency_static, 0.05);
    EXPECT_EQ(p.sensors[1].time_latency_mode, QZ_SENSOR_TIME_LATENCY_NONE);
    EXPECT_DOUBLE_EQ(p.sensors[3].offsets[0].attitude_offset_roll, -1.5);
    // The source fields are indices into the sensors array checked above: 0 is the sonar, for
    // depths and backscatter alike, 1 the GPS, 2 the gyro and 3 the MRU.
    EXPECT_EQ(p.source_bathymetry, 0);
    EXPECT_EQ(p.source_backscatter, 0);
    EXPECT_EQ(p.source_position, 1);
    EXPECT_EQ(p.source_heading, 2);
    EXPECT_EQ(p.source_rollpitch, 3);
    qz_platform_deall(0, &platform_ptr, &error);
  });
  EXPECT_EQ(seen, 1);
}

// One line each, after a minimal header, and what the store holds afterwards.
// A file as another system's editor leaves it reads as the file written:
// line ends of LF, CR or a mix, a byte-order mark, no end on the last line.
TEST(HsxReadLines, FilesFromOtherSystemsReadAlike) {
  qz::test::TempDir dir;
  Survey sv;
  const std::string own = sv.header() + sv.pings(Order::RssFirst, 3);
  // The file as written is read first and serves as the reference. Its three pings are confirmed,
  // because two reads that both gave nothing would also compare equal.
  const auto want = qz::test::hsx::read_all(write(dir, "own.hsx", own));
  ASSERT_EQ(pings_of(want).size(), 3u);
  for (const auto &v : qz::test::line_end_twins(own)) {
    SCOPED_TRACE(v.name);
    const auto got = qz::test::hsx::read_all(write(dir, "v.hsx", v.text));
    // The lengths are compared with ASSERT, since the loop uses the same index in both lists. A
    // line end counted twice or a last line lost would show here first.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) {
      const Record &g = got[i], &w = want[i];
      EXPECT_EQ(g.status, w.status) << i;
      EXPECT_EQ(g.error, w.error) << i;
      EXPECT_EQ(g.kind, w.kind) << i;
      // Doubles are compared exactly: both files hold the same digits, and only the bytes around
      // the lines differ, so there is no rounding to allow for.
      EXPECT_EQ(g.time_d, w.time_d) << i;
      EXPECT_EQ(g.lon, w.lon) << i;
      EXPECT_EQ(g.lat, w.lat) << i;
      EXPECT_EQ(g.heading, w.heading) << i;
      EXPECT_EQ(g.flag, w.flag) << i;
      EXPECT_EQ(g.bath, w.bath) << i;
      EXPECT_EQ(g.across, w.across) << i;
      EXPECT_EQ(g.amp, w.amp) << i;
      EXPECT_EQ(g.ss, w.ss) << i;
      EXPECT_EQ(g.comment, w.comment) << i;
    }
  }
}

// A zero byte ends what is kept of its line, never the line: the line after
// it is still read as a line of its own.
TEST(HsxReadLines, ZeroByteLosesNoFollowingLine) {
  qz::test::TempDir dir;
  Survey sv;
  const std::string own = sv.header() + sv.pings(Order::RssFirst, 3);
  std::string damaged = own;
  // After each navigation line's numbers, before its line end.
  for (size_t at = damaged.find("\r\nPOS "); at != std::string::npos; at = damaged.find("\r\nPOS ", at + 3)) {
    // The match starts at the line end before POS, so the search begins two characters later, at
    // the P, and finds the end of the POS line itself. The insertion lies behind the match, which
    // leaves its position valid for the next search from there.
    const size_t end = damaged.find("\r\n", at + 2);
    // The count-and-character form is used because a zero byte in a C string literal would end the
    // text and insert nothing.
    damaged.insert(end, 1, '\0');
  }
  // If no POS line had been found, the two files would be the same and the comparisons below would
  // prove nothing.
  ASSERT_NE(damaged, own);
  const auto want = qz::test::hsx::read_all(write(dir, "own.hsx", own));
  const auto got = qz::test::hsx::read_all(write(dir, "nul.hsx", damaged));
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(got[i].kind, want[i].kind) << i;
    EXPECT_EQ(got[i].time_d, want[i].time_d) << i;
    EXPECT_EQ(got[i].lon, want[i].lon) << i;
    EXPECT_EQ(got[i].heading, want[i].heading) << i;
    EXPECT_EQ(got[i].bath, want[i].bath) << i;
  }
}

TEST(HsxReadLines, EdgeCasesOfTheLineLayouts) {
  struct Case {
    const char *name;
    std::string lines;
    // Called with the store at the header record. The lines under test stand before the EOH line,
    // so the store then shows what they left behind. The lambdas capture nothing, which is what
    // lets them convert to this plain function pointer.
    void (*check)(const qzsys_hysweep &);
  };
  // Declares device 0, which the data lines of the cases refer to by number. The INF and PRJ cases
  // name no device and do without it.
  const std::string dev = "DEV 0 32768 \"s\"\r\nDV2 0 1 0 1\r\n";
  const Case cases[] = {
      {"RSS with 10 fields", dev + "RSS 0 1.000 0 2 2 1500.00 5 10.00 1000.000000 7\r\n1 2\r\n3 4\r\n",
       [](const qzsys_hysweep &s) {
         EXPECT_EQ(s.RSS_port_num_samples, 2);
         EXPECT_EQ(s.RSS_minimum_amplitude, 7);
         // The last three numbers of the RSS line are missing here and must read as 0; the sum
         // checks them together.
         EXPECT_EQ(s.RSS_maximum_amplitude + s.RSS_bit_shift + s.RSS_frequency, 0);
         EXPECT_EQ(s.RSS_starboard[1], 4);
       }},
      {"RSS with 11 fields", dev + "RSS 0 1.000 0 2 2 1500.00 5 10.00 1000.000000 7 8\r\n1 2\r\n3 4\r\n",
       [](const qzsys_hysweep &s) {
         // Ten numbers are accepted and so are thirteen, but eleven drops the record as a whole,
         // samples included. The zeros are the values from before any RSS line was read.
         EXPECT_EQ(s.RSS_ping_number, 0);
         EXPECT_EQ(s.RSS_port_num_samples, 0);
       }},
      {"INF all empty", "INF \"\" \"\" \"\" \"\" 0.10 0.20 1480.00\r\n",
       [](const qzsys_hysweep &s) {
         EXPECT_STREQ(s.INF_surveyor, "");
         EXPECT_STREQ(s.INF_area, "");
         EXPECT_DOUBLE_EQ(s.INF_tide_correction, 0.10);
         EXPECT_DOUBLE_EQ(s.INF_draft_correction, 0.20);
         EXPECT_DOUBLE_EQ(s.INF_sound_velocity, 1480.0);
       }},
      {"INF two strings, one number", "INF \"ann\" \"\" \"\" \"bay\" 0.10\r\n",
       [](const qzsys_hysweep &s) {
         // Empty strings between filled ones must keep their places, or the area would slide into
         // the boat's field. The numbers left out keep their defaults: no draft correction and a
         // sound speed of 1500.
         EXPECT_STREQ(s.INF_surveyor, "ann");
         EXPECT_STREQ(s.INF_boat, "");
         EXPECT_STREQ(s.INF_project, "");
         EXPECT_STREQ(s.INF_area, "bay");
         EXPECT_DOUBLE_EQ(s.INF_tide_correction, 0.10);
         EXPECT_DOUBLE_EQ(s.INF_draft_correction, 0.0);
         EXPECT_DOUBLE_EQ(s.INF_sound_velocity, 1500.0);
       }},
      {"INF empty area before the numbers", "INF \"a\" \"b\" \"c\" \"\" 0.10 0.20 1480.00\r\n",
       [](const qzsys_hysweep &s) {
         // The empty fourth string must be taken as the area; skipping it would set the numbers
         // one field off.
         EXPECT_STREQ(s.INF_project, "c");
         EXPECT_STREQ(s.INF_area, "");
         EXPECT_DOUBLE_EQ(s.INF_sound_velocity, 1480.0);
       }},
      {"second PRJ ignored", "PRJ UTM10N\r\nPRJ UTM11N\r\n",
       [](const qzsys_hysweep &s) { EXPECT_STREQ(s.PRJ_proj4_command, "UTM10N"); }},
      {"MSS across-track", dev + "MSS 0 1.000 1500.00 5 0.500 3\r\n1 2 3 4 5\r\n0 0 0 0 0\r\n",
       [](const qzsys_hysweep &s) {
         // Pixel j lies at (j - 5 / 2) * 0.5 with integer division: j = 0 gives -1.0, j = 2 is the
         // centre and j = 4 gives 1.0.
         const double x[] = {-1.0, -0.5, 0.0, 0.5, 1.0};
         ASSERT_EQ(s.MSS_num_pixels, 5);
         for (int j = 0; j < 5; j++) EXPECT_DOUBLE_EQ(s.MSS_ss_across[j], x[j]);
         EXPECT_DOUBLE_EQ(s.MSS_ss[4], 5.0);
       }},
      {"surplus values", dev + "RSS 0 1.000 0 2 1 1500.00 5 10.00 1000.000000 7 8 9 10 11 12\r\n1 2 99 98\r\n3 4\r\n",
       [](const qzsys_hysweep &s) {
         // Two numbers too many stand on the RSS line and two on the port line. They are ignored
         // to the end of their line, so the starboard sample is 3 from the next line and not 99.
         EXPECT_EQ(s.RSS_frequency, 10);
         EXPECT_EQ(s.RSS_port[1], 2);
         EXPECT_EQ(s.RSS_starboard[0], 3);
       }},
      {"sample words of every form",
       dev + "RSS 0 1.000 0 7 2 1500.00 5 10.00 1000.000000 7 8 9 10\r\n"
             "+5 -3 12.7 0012 123456789 2147483647 -2147483648\r\n\t8  -0\r\n",
       [](const qzsys_hysweep &s) {
         // A fraction is cut, so 12.7 gives 12, and leading zeros do not mean octal, so 0012 is
         // 12. The smallest int is written as a subtraction because 2147483648 does not fit in an
         // int before the minus sign is applied.
         const int port[] = {5, -3, 12, 12, 123456789, 2147483647, -2147483647 - 1};
         ASSERT_EQ(s.RSS_port_num_samples, 7);
         for (int j = 0; j < 7; j++) EXPECT_EQ(s.RSS_port[j], port[j]);
         EXPECT_EQ(s.RSS_starboard[0], 8);
         EXPECT_EQ(s.RSS_starboard[1], 0);
       }},
      {"sample that is no number", dev + "RSS 0 1.000 0 3 1 1500.00 5 10.00 1000.000000 7 8 9 10\r\n1 x 3\r\n4\r\n",
       [](const qzsys_hysweep &s) {
         // One bad word drops the whole record: the good samples around it are not kept, and
         // neither are the ping number and count from the RSS line.
         EXPECT_EQ(s.RSS_ping_number, 0);
         EXPECT_EQ(s.RSS_port_num_samples, 0);
       }},
      {"sample beyond an int", dev + "RSS 0 1.000 0 2 1 1500.00 5 10.00 1000.000000 7 8 9 10\r\n1 99999999999\r\n4\r\n",
       [](const qzsys_hysweep &s) {
         // The value is larger than 2147483647. It makes the record invalid instead of being
         // wrapped or clipped to a plausible sample.
         EXPECT_EQ(s.RSS_ping_number, 0);
         EXPECT_EQ(s.RSS_port_num_samples, 0);
       }},
      {"long device name cut", "DEV 0 32768 \"" + std::string(2000, 'n') + "\"\r\n",
       [](const qzsys_hysweep &s) { EXPECT_EQ(std::strlen(s.devices[0].DEV_device_name), 1023u); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    const std::string path = write(dir, "e.hsx", c.lines + "EOH\r\n");
    // Counts header records, so that a file whose damaged line also swallowed the EOH fails the
    // test instead of skipping the check.
    int seen = 0;
    qz::test::hsx::read_all(path, 10, [&](void *, void *store, const Record &r) {
      if (r.kind != QZ_DATA_HEADER) return;
      seen++;
      c.check(store_of(store));
    });
    EXPECT_EQ(seen, 1);
  }
}

// Sample words of every form give what the C library reads, whether many
// characters follow them in the line or few.
TEST(HsxReadLines, SampleWordsEarlyAndLateInTheLine) {
  const char *const words[] = {"7",          "-12",        "+5",          "0012", "12345678", "1234567",
                               "123456789",  "1234567890", "2147483647",  "-2147483648", "12.7", "-0",
                               "40950",      "3"};
  const std::string dev = "DEV 0 32768 \"s\"\r\nDV2 0 1 0 1\r\n";
  for (const char *w : words) {
    SCOPED_TRACE(w);
    // The word stands first on the port line, with many characters after it, and last on the
    // starboard line, with only the line end behind it. The port line holds seven words for a
    // count of two, so the surplus has to be left alone as well.
    const std::string text = dev + "RSS 0 1.000 0 2 2 1500.00 5 10.00 1000.000000 7 8 9 10\r\n" + w +
                             "  0 0 0 0 0 0\r\n0\t" + w + "\r\nEOH\r\n";
    qz::test::TempDir dir;
    // strtol stops at the first character that does not belong to a whole number, which gives 12
    // for 12.7 and so sets the expected cut of fractions.
    const long want = std::strtol(w, nullptr, 10);
    int seen = 0;
    qz::test::hsx::read_all(write(dir, "w.hsx", text), 10, [&](void *, void *store, const Record &r) {
      if (r.kind != QZ_DATA_HEADER) return;
      seen++;
      const qzsys_hysweep &s = store_of(store);
      ASSERT_EQ(s.RSS_port_num_samples, 2);
      EXPECT_EQ(s.RSS_port[0], want);
      EXPECT_EQ(s.RSS_port[1], 0);
      EXPECT_EQ(s.RSS_starboard[1], want);
    });
    EXPECT_EQ(seen, 1);
  }
}

// Reads an RSS line announcing `count` port samples, the port line `line`
// and a starboard sample 4: the first `count` port samples must be want's.
void expect_port_samples(int count, const std::string &line, const std::vector<long> &want) {
  // The count is put into the RSS line as given and may be smaller than the number of words in the
  // line. want must hold at least count values; entries beyond that are not looked at.
  const std::string text = "DEV 0 32768 \"s\"\r\nDV2 0 1 0 1\r\nRSS 0 1.000 0 " + std::to_string(count) +
                           " 1 1500.00 5 10.00 1000.000000 7 8 9 10\r\n" + line + "\r\n4\r\nEOH\r\n";
  qz::test::TempDir dir;
  int seen = 0;
  qz::test::hsx::read_all(write(dir, "l.hsx", text), 10, [&](void *, void *store, const Record &r) {
    if (r.kind != QZ_DATA_HEADER) return;
    seen++;
    const qzsys_hysweep &s = store_of(store);
    ASSERT_EQ(s.RSS_port_num_samples, count);
    for (int j = 0; j < count; j++) EXPECT_EQ(s.RSS_port[j], want[static_cast<size_t>(j)]) << j;
    // Shows that reading went on at the next line. Had the port line been left too early, one of
    // its surplus words would appear here.
    EXPECT_EQ(s.RSS_starboard[0], 4);
  });
  EXPECT_EQ(seen, 1);
}

// A long sample line, its words of every form at every place against the
// sixteen-character blocks the blanks are looked for in, and two blanks or
// a tab between some: each value what the C library reads.
TEST(HsxReadLines, LongSampleLinesGiveWhatTheCLibraryReads) {
  const char *const odd[] = {"-12", "+5", "0012", "12345678", "123456789", "12.7", "-0", "2147483647", "7"};
  constexpr int kWords = 40;
  // Shift changes three things at once: the length of the first word, the place of the odd word
  // and the values of the ordinary ones. Seventeen shifts are one more than a block has
  // characters.
  for (int shift = 0; shift < 17; shift++) {
    SCOPED_TRACE(shift);
    std::string line;
    std::vector<long> want;
    for (int k = 0; k < kWords; k++) {
      // The first word has one to eight nines and pushes the rest of the line along. For shift 9
      // it is 99, and word 19 is the odd word at 9 % 9 = 0, which is -12.
      const std::string w = k == 0            ? std::string(1 + shift % 8, '9')
                            : k == 10 + shift ? odd[static_cast<size_t>(shift) % std::size(odd)]
                                              : std::to_string((k * 37 + shift * 11) % 4096);
      line += w;
      // Two blanks follow word 30 and a tab follows word 35. No blank is added after the last
      // word, so the line ends directly behind a number.
      if (k + 1 < kWords) line += k == 30 ? "  " : k == 35 ? "\t" : " ";
      want.push_back(std::strtol(w.c_str(), nullptr, 10));
    }
    expect_port_samples(kWords, line, want);
  }
}

// Sample lines of hundreds of words are taken in batches of words, eight
// words converted at a time: a word of another form just before, at or
// after the end of a batch or of a group of eight, and a line holding more
// words than its count, still give every value as the C library reads it.
TEST(HsxReadLines, SampleLinesLongerThanABatchOfWords) {
  // The line holds ten words more than its count, so the reader must stop inside the line, and
  // expect_port_samples then finds the starboard sample on the line after it.
  constexpr int kCount = 700, kWords = 710;
  // The places sit around multiples of 256: 255 is the last word of the first 256, 256 and 257 are
  // the first two of the next, and 511 and 512 do the same one step on. 263 ends the group of
  // eight that starts at 256, and 699 is the last word that counts.
  const struct {
    int at;
    const char *word;
  } cases[] = {{255, "123456"}, {256, "-12"},      {257, "0012"}, {263, "12.7"},
               {511, "+5"},     {512, "99999999"}, {699, "-7"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.at);
    std::string line;
    std::vector<long> want;
    for (int k = 0; k < kWords; k++) {
      // Each third word has a single digit and the others have up to four, so word lengths keep
      // changing within a group. For example, k = 3 gives 111 % 10 = 1 and k = 4 gives 148.
      const std::string w = k == c.at ? c.word : std::to_string((k * 37) % (k % 3 == 0 ? 10 : 4096));
      line += (k == 0 ? "" : " ") + w;
      want.push_back(std::strtol(w.c_str(), nullptr, 10));
    }
    expect_port_samples(kCount, line, want);
  }
}

// Lines whose counts or device numbers would reach past the store's arrays
// are dropped; nothing else is disturbed.
TEST(HsxReadLines, OutOfRangeNumbersMakeTheLineUnintelligible) {
  const std::string dev = "DEV 0 32768 \"s\"\r\nDV2 0 1 0 1\r\n";
  std::string offsets;
  // Thirteen offset lines for one device, one more than the store has room for. The count must
  // stop at the limit, so the last line is dropped while the earlier ones stay.
  for (int k = 0; k < 13; k++) offsets += "OF2 0 0 1.00 0.00 0.00 0.00 0.00 0.00 0.00\r\n";
  struct Case {
    const char *name;
    std::string lines;
    void (*check)(const qzsys_hysweep &);
  };
  const Case cases[] = {
      {"device 12", dev + "DV2 12 4 0 1\r\nPOS 12 1.000 5.00 6.00\r\nPRI 12\r\n",
       [](const qzsys_hysweep &s) {
         // Neither the position nor the choice of primary device may take effect for number 12:
         // the time stays 0 and the primary navigation device stays at 0.
         EXPECT_EQ(s.POS_time, 0.0);
         EXPECT_EQ(s.primary_nav_device, 0);
       }},
      {"device -1", dev + "DV2 -1 4 0 1\r\nGYR -1 1.000 5.00\r\n",
       [](const qzsys_hysweep &s) { EXPECT_EQ(s.GYR_heading, 0.0); }},
      {"thirteenth offset", dev + offsets,
       [](const qzsys_hysweep &s) { EXPECT_EQ(s.devices[0].num_offsets, QZSYS_HYSWEEP_OFFSET_MAX); }},
      {"13 SNR settings", dev + "SNR 0 1.000 5 7 13 1 2 3 4 5 6 7 8 9 10 11 12 13\r\nSNR 0 1.000 6 7 2 1\r\n",
       [](const qzsys_hysweep &s) { EXPECT_EQ(s.SNR_ping_number, 0); }},
      {"MSS 1025 pixels", dev + "MSS 0 1.000 1500.00 1025 0.500 3\r\n1\r\n1\r\n",
       [](const qzsys_hysweep &s) { EXPECT_EQ(s.MSS_num_pixels, 0); }},
      {"MSS negative pixels", dev + "MSS 0 1.000 1500.00 -5 0.500 3\r\n",
       [](const qzsys_hysweep &s) { EXPECT_EQ(s.MSS_num_pixels, 0); }},
      {"RSS negative samples", dev + "RSS 0 1.000 0 -2 2 1500.00 5 10.00 1000.000000 7 8 9 10\r\n\r\n1 2\r\n",
       [](const qzsys_hysweep &s) { EXPECT_EQ(s.RSS_ping_number, 0); }},
      {"RSS count beyond its line", dev + "RSS 0 1.000 0 2000000000 2 1500.00 5 10.00 1000 7 8 9 10\r\n1 2\r\n",
       [](const qzsys_hysweep &s) {
         // The allocated size must still be 0, which shows that the count is rejected before
         // memory is set aside for it. Two thousand million samples can't stand on a line of three
         // characters.
         EXPECT_EQ(s.RSS_port_num_samples_alloc, 0);
         EXPECT_EQ(s.RSS_ping_number, 0);
       }},
      // Past an int: 2023 + 2^32, 6 + 2^32 and 12 - 2^32, each once read as
      // the small number and so as a date of 2023.
      {"TND year past an int", "TND 12:34:56 06/15/4294969319\r\n",
       [](const qzsys_hysweep &s) { EXPECT_EQ(s.TND_survey_time_d, 0.0); }},
      {"TND month past an int", "TND 12:34:56 4294967302/15/2023\r\n",
       [](const qzsys_hysweep &s) { EXPECT_EQ(s.TND_survey_time_d, 0.0); }},
      {"TND hour below an int", "TND -4294967284:34:56 06/15/2023\r\n",
       [](const qzsys_hysweep &s) { EXPECT_EQ(s.TND_survey_time_i[3], 0); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    qz::test::TempDir dir;
    const std::string path = write(dir, "u.hsx", c.lines + "EOH\r\n");
    int seen = 0;
    qz::test::hsx::read_all(path, 10, [&](void *, void *store, const Record &r) {
      if (r.kind != QZ_DATA_HEADER) return;
      seen++;
      c.check(store_of(store));
    });
    // The header must still arrive once: a dropped line ends at its own line end and does not stop
    // the reading of those after it.
    EXPECT_EQ(seen, 1);
  }
}

TEST(HsxReadDamage, LongLinesGarbageAndATruncatedFile) {
  qz::test::TempDir dir;
  Survey sv;
  sv.nsamples = 8000;  // port and starboard data lines of over 40,000 characters
  // An unknown word, an empty line, a single letter and bare numbers stand between the header and
  // the pings. Both pings must come through as if these lines were not there.
  std::string text = sv.header() + "garbage line\r\n\r\nX\r\n12 34 56\r\n" + sv.pings(Order::RmbFirst, 2);
  const auto run = qz::test::hsx::read_all(write(dir, "l.hsx", text));
  const auto pings = pings_of(run);
  ASSERT_EQ(pings.size(), 2u);
  // The second ping follows the very long sample lines of the first, so its full sidescan shows
  // that those lines were read to their end.
  EXPECT_EQ(pings[1].nss, QZSYS_HYSWEEP_MSS_MAX);
  EXPECT_EQ(run.back().error, QZ_ERROR_READ_EOF);

  // Cut after the last ping's RMB data: the waiting ping still comes, then
  // the end of data.
  Survey small;
  std::string cut = small.header() + small.pings(Order::RmbFirst, 2);
  // The last RSS belongs to the second ping, and in this order its RMB lines come before it. The
  // cut therefore leaves a ping whose depths are complete and whose sidescan never arrives.
  cut = cut.substr(0, cut.rfind("RSS"));
  const auto cut_run = qz::test::hsx::read_all(write(dir, "c.hsx", cut));
  EXPECT_EQ(pings_of(cut_run).size(), 2u);
  EXPECT_EQ(cut_run.back().error, QZ_ERROR_READ_EOF);
  EXPECT_EQ(cut_run.back().status, QZ_FAILURE);
}

TEST(HsxReadDamage, ZeroSoundSpeedGivesNoTravelTimesAndNoSidescan) {
  qz::test::TempDir dir;
  Survey sv;
  std::string text = sv.header() + sv.sensors(100.0) + sv.sensors(101.0);
  // Both sound speeds are 0, in the RSS line and in the RMB line. Travel time is twice the range
  // over sound speed, so without a special case the division would give infinities.
  text += "RSS 0 100.500 0 4 4 0.00 471 10.00 1000.000000 0 255 0 400\r\n1 2 3 4\r\n1 2 3 4\r\n";
  text += "RMB 0 100.500 1 0 1 2 0.00 471\r\n10.00 12.00\r\n";
  int pings = 0;
  qz::test::hsx::read_all(write(dir, "z.hsx", text), 100, [&](void *d, void *store, const Record &r) {
    if (r.kind != QZ_DATA_DATA) return;
    pings++;
    EXPECT_EQ(r.nss, 0);
    // The travel times start at 9 so that a 0 afterwards must have been written by the call. The
    // arrays hold two values for the two beams of the ping.
    double tt[2] = {9, 9}, a[2], f[2], n[2], h[2], o[2], draft = 0, ssv = 0;
    int kind = 0, nbeams = 0, error = 0;
    ASSERT_EQ(qz_ttimes(0, d, store, &kind, &nbeams, tt, a, f, n, h, o, &draft, &ssv, &error), QZ_SUCCESS);
    EXPECT_EQ(tt[0], 0.0);
    EXPECT_EQ(tt[1], 0.0);
  });
  EXPECT_EQ(pings, 1);
}

TEST(HsxReadComments, CommentRecordHoldsTheWholeText) {
  qz::test::TempDir dir;
  const auto run = qz::test::hsx::read_all(write(dir, "m.hsx", "COM a comment, with  spaces\r\nEOH\r\n"));
  ASSERT_GE(run.size(), 2u);
  EXPECT_EQ(run[0].kind, QZ_DATA_COMMENT);
  // The two blanks before the last word are part of the comment: the text is taken as it stands in
  // the line and not put together again from words.
  EXPECT_EQ(run[0].comment, "a comment, with  spaces");
}

TEST(HsxReadFiles, TwoFilesReadInTurnGiveWhatEachGivesAlone) {
  qz::test::TempDir dir;
  Survey a, b;
  // The second file gets another heading and other ranges, so data that crossed from one
  // descriptor to the other would change the values compared below.
  b.heading = 100.0;
  b.ranges = {30.0, 31.0, 32.0, 33.0, 34.0};
  const std::string pa = write(dir, "a.hsx", a.header() + a.pings(Order::RmbFirst, 3));
  const std::string pb = write(dir, "b.hsx", b.header() + b.pings(Order::RssFirst, 3));
  const auto alone_a = qz::test::hsx::read_all(pa), alone_b = qz::test::hsx::read_all(pb);
  // The same through two descriptors open together, one read each in turn.
  const double bounds[4] = {-360, 360, -90, 90};
  const int bt[7] = {1970, 1, 1, 0, 0, 0, 0}, et[7] = {2100, 1, 1, 0, 0, 0, 0};
  void *d[2] = {nullptr, nullptr};
  for (int f = 0; f < 2; f++) {
    double t0 = 0, t1 = 0;
    int nb = 0, na = 0, ns = 0, error = 0;
    ASSERT_EQ(qz_read_init(0, (f ? pb : pa).c_str(), QZF_HYSWEEP1, 1, 0, bounds, bt, et, 0.0, 0.0, &d[f], &t0, &t1, &nb,
                           &na, &ns, &error),
              QZ_SUCCESS);
  }
  const std::vector<Record> *alone[2] = {&alone_a, &alone_b};
  // Runs to the end of the shorter list. Within each round both descriptors make one read, so any
  // state kept outside the descriptors would be overwritten by the other file between two reads.
  for (size_t n = 0; n < alone_a.size() && n < alone_b.size(); n++)
    for (int f = 0; f < 2; f++) {
      void *store = nullptr;
      int kind = 0, error = 0;
      // The store is asked for from its own descriptor each time, which keeps the two files' data
      // apart.
      qz_get_store(0, d[f], &store, &error);
      const int status = qz_read_ping(0, d[f], store, &kind, &error);
      ASSERT_EQ(status, (*alone[f])[n].status) << f << " " << n;
      // A failed read, such as the one at the end of the file, leaves nothing to compare beyond
      // its status.
      if (status != QZ_SUCCESS) continue;
      EXPECT_EQ(kind, (*alone[f])[n].kind);
      if (kind == QZ_DATA_DATA) {
        EXPECT_DOUBLE_EQ(store_of(store).RMB_interp_heading, (*alone[f])[n].heading);
        EXPECT_DOUBLE_EQ(store_of(store).RMB_depth[2], (*alone[f])[n].bath[2]);
      }
    }
  // Taken by reference because qz_close is given the address of the descriptor pointer itself, not
  // of a copy.
  for (void *&p : d) {
    int error = 0;
    qz_close(0, &p, &error);
  }
}

// Record access on a store filled by hand.
TEST(HsxStore, InsertExtractAndCopy) {
  qz::test::TempDir dir;
  Survey sv;
  const std::string path = write(dir, "s.hsx", sv.header() + sv.pings(Order::RssFirst, 1));
  int checked = 0;
  qz::test::hsx::read_all(path, 100, [&](void *d, void *store, const Record &r) {
    if (r.kind != QZ_DATA_DATA) return;
    checked++;
    auto &s = *static_cast<qzsys_hysweep *>(store);
    // The sonar flag 0x81 is kept as a signed byte and comes back whole.
    std::vector<char> flag(r.flag.begin(), r.flag.begin() + 5);
    // 0x81 is 129 and does not fit a signed char, so it becomes -127, the value expected in the
    // store after the insert.
    flag[1] = static_cast<char>(0x81);
    int time_i[7] = {};
    int error = 0;
    // The position is handed over in grid metres, not degrees. The store must keep 500001 as the x
    // coordinate and work out the longitude from it.
    ASSERT_EQ(qzsys_hysweep_insert(0, d, store, QZ_DATA_DATA, time_i, r.time_d, 500001.0, 4000002.0, 0.0, 10.0, 5, 5, 0,
                                   flag.data(), r.bath.data(), r.amp.data(), r.across.data(), r.along.data(), nullptr,
                                   nullptr, nullptr, "", &error),
              QZ_SUCCESS);
    EXPECT_EQ(s.RMB_flag[1], -127);
    EXPECT_DOUBLE_EQ(s.RMB_interp_x, 500001.0);
    EXPECT_NE(s.RMB_interp_lon, 0.0);  // through the file's projection
    // A different beam count leaves the beams alone.
    std::vector<double> other(4, 99.0);
    std::vector<char> other_flag(4, 0);
    ASSERT_EQ(qzsys_hysweep_insert(0, d, store, QZ_DATA_DATA, time_i, r.time_d, 1.0, 2.0, 0.0, 11.0, 4, 4, 0,
                                   other_flag.data(), other.data(), other.data(), other.data(), other.data(), nullptr,
                                   nullptr, nullptr, "", &error),
              QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(s.RMB_depth[0], r.bath[0]);
    EXPECT_DOUBLE_EQ(s.RMB_interp_heading, 11.0);

    void *copy = nullptr;
    ASSERT_EQ(qzsys_hysweep_alloc(0, d, &copy, &error), QZ_SUCCESS);
    ASSERT_EQ(qzsys_hysweep_copy(0, d, store, copy, &error), QZ_SUCCESS);
    ASSERT_EQ(qzsys_hysweep_copy(0, d, store, copy, &error), QZ_SUCCESS);  // again over its own arrays
    auto &c = *static_cast<qzsys_hysweep *>(copy);
    // Different pointers are needed because each store frees its own arrays. Shared ones would be
    // freed twice, and a change in one store would show in the other.
    EXPECT_NE(c.RMB_depth, s.RMB_depth);
    EXPECT_NE(c.RSS_port, s.RSS_port);
    // Changes the original after copying; the copy has to keep the depth that was read.
    s.RMB_depth[0] = -1.0;
    EXPECT_DOUBLE_EQ(c.RMB_depth[0], r.bath[0]);
    EXPECT_EQ(c.RSS_port[3], s.RSS_port[3]);
    // Room for eight beams is enough for the five of this ping, and 1024 pixels is the full
    // sidescan width. The extract call writes without being told these sizes, so they must not be
    // smaller than the data.
    char eflag[8];
    double ebath[8], eamp[8], ex[8], el[8], ss[1024], ssx[1024], ssl[1024], lon, lat, speed, heading, t;
    int kind = 0, nb = 0, na = 0, ns = 0, ti[7];
    char comment[QZ_COMMENT_MAXLINE];
    ASSERT_EQ(qzsys_hysweep_extract(0, d, copy, &kind, ti, &t, &lon, &lat, &speed, &heading, &nb, &na, &ns, eflag,
                                    ebath, eamp, ex, el, ss, ssx, ssl, comment, &error),
              QZ_SUCCESS);
    EXPECT_EQ(static_cast<unsigned char>(eflag[1]), 0x81);
    EXPECT_EQ(ns, QZSYS_HYSWEEP_MSS_MAX);
    qzsys_hysweep_deall(0, d, &copy, &error);
  });
  EXPECT_EQ(checked, 1);
}

// ---- sidescan regeneration on a store filled by hand ----

struct SsStore {
  // Owns a store made without a descriptor: the constructor allocates it and the destructor
  // releases it with the arrays the helpers below have added. Arrays must therefore come from the
  // library's allocator and not from new or a vector.
  void *ptr = nullptr;
  qzsys_hysweep &s() { return *static_cast<qzsys_hysweep *>(ptr); }
  SsStore() {
    int error = 0;
    qzsys_hysweep_alloc(0, nullptr, &ptr, &error);
  }
  ~SsStore() {
    int error = 0;
    qzsys_hysweep_deall(0, nullptr, &ptr, &error);
  }
  // Three good beams: across -port, 0, +stbd at travel times 30, 10, 30 ms
  // (ranges with sound speed 2000), sample rate 1 kHz.
  void ping(double port_x, double stbd_x, double along_port = 1.0, double along_stbd = 3.0) {
    // The numbers form a pair because 471 is a tenth of 4710. With sound speed 2000, range 30
    // gives 2 * 30 / 2000 = 0.03 s, which is sample 30 at 1 kHz, and range 10 gives sample 10. May
    // be called again on the same store, as the values are simply overwritten.
    qzsys_hysweep &st = s();
    st.RMB_ping_number = 4710;
    st.RSS_ping_number = 471;
    st.RSS_sound_velocity = 2000.0;
    st.RSS_sample_rate = 1000.0;
    st.RMB_num_beams = 3;
    grow(3);
    const double range[] = {30.0, 10.0, 30.0}, x[] = {port_x, 0.0, stbd_x}, y[] = {along_port, 0.0, along_stbd};
    for (int i = 0; i < 3; i++) {
      st.RMB_beam_range[i] = range[i];
      st.RMB_acrosstrack[i] = x[i];
      st.RMB_alongtrack[i] = y[i];
      st.RMB_depth[i] = 10.0;
      st.RMB_flag[i] = 0;
    }
    // Port samples hold 0 to 39 and starboard samples 1000 to 1039, so a pixel value tells both
    // the side and the sample it came from.
    samples(st.RSS_port, st.RSS_port_num_samples, st.RSS_port_num_samples_alloc, 0);
    samples(st.RSS_starboard, st.RSS_starboard_num_samples, st.RSS_starboard_num_samples_alloc, 1000);
  }
  void grow(int n) {
    // Every beam array the store frees, zeroed.
    qzsys_hysweep &st = s();
    int error = 0;
    // Allocates only arrays that are still null, so a second ping reuses them. It does not enlarge
    // an existing array; a test that wants more beams has to reallocate.
    for (const auto &a : {&st.RMB_beam_range, &st.RMB_acrosstrack, &st.RMB_alongtrack, &st.RMB_depth,
                          &st.RMB_roll_angle, &st.RMB_multi_range, &st.RMB_easting, &st.RMB_northing,
                          &st.RMB_pitch_angle, &st.RMB_takeoff_angle, &st.RMB_azimuth_angle})
      if (*a == nullptr) QZ_MALLOCD(0, n * sizeof(double), a, &error), std::memset(*a, 0, n * sizeof(double));
    for (const auto &a : {&st.RMB_flag, &st.RMB_quality, &st.RMB_intensity, &st.RMB_time_delay})
      if (*a == nullptr) QZ_MALLOCD(0, n * sizeof(int), a, &error), std::memset(*a, 0, n * sizeof(int));
    st.RMB_num_beams_alloc = n;
  }
  static void samples(int *&array, int &count, int &alloc, int base) {
    // The array, count and allocated size are references to the store's own fields, so one
    // function fills either side. Forty samples reach past the outer beam at sample 30, which
    // leaves some that lie between no two beams.
    int error = 0;
    if (array == nullptr) QZ_MALLOCD(0, 40 * sizeof(int), &array, &error);
    for (int k = 0; k < 40; k++) array[k] = base + k;
    count = alloc = 40;
  }
};

TEST(HsxMakess, SamplesGoToTheirPixelsAndShortGapsAreFilled) {
  SsStore st;
  st.ping(-40.0, 40.0);
  qzsys_hysweep &s = st.s();
  // The size is a little under 1 so that distances of 2, 4, 6 m do not fall exactly on a pixel
  // edge: 2 / 0.999 = 2.002 is cut to 2 whatever the last bit of rounding does.
  double size = 0.999, width = 0;
  int error = 0;
  ASSERT_EQ(qzsys_hysweep_makess(0, nullptr, st.ptr, 1, &size, 1, &width, 5, &error), QZ_SUCCESS);
  EXPECT_EQ(s.MSS_num_pixels, 1024);
  EXPECT_EQ(s.MSS_ping_number, 471);
  // Sample k (10..29) is (k - 10)/20 of the way to the outer beam: 2 m per
  // sample, so every second pixel from the centre; along-track likewise.
  EXPECT_EQ(s.MSS_ss_cnt[512], 2);
  EXPECT_DOUBLE_EQ(s.MSS_ss[512], (10 + 1010) / 2.0);
  for (int k = 11; k < 30; k++) {
    SCOPED_TRACE(k);
    // For k = 15, f is 0.25 and the distance 10 m, which is 10 pixels: port pixel 502 holds 15 and
    // starboard pixel 522 holds 1015. Their along-track distances are 0.25 and 0.75.
    const double f = (k - 10) / 20.0;
    const int port = 512 - static_cast<int>(40.0 * f / 0.999);
    const int stbd = 512 + static_cast<int>(40.0 * f / 0.999);
    EXPECT_EQ(s.MSS_ss_cnt[port], 1);
    EXPECT_DOUBLE_EQ(s.MSS_ss[port], k);
    EXPECT_NEAR(s.MSS_ss_along[port], 1.0 * f, 1e-12);
    EXPECT_DOUBLE_EQ(s.MSS_ss[stbd], 1000 + k);
    EXPECT_NEAR(s.MSS_ss_along[stbd], 3.0 * f, 1e-12);
  }
  // The single empty pixel between two samples is interpolated.
  EXPECT_EQ(s.MSS_ss_cnt[511], 0);
  EXPECT_DOUBLE_EQ(s.MSS_ss[511], (s.MSS_ss[510] + s.MSS_ss[512]) / 2);
  EXPECT_DOUBLE_EQ(s.MSS_ss_across[511], -0.999);
  // Beyond the last sample nothing.
  EXPECT_EQ(s.MSS_ss[512 - 39], QZSYS_HYSWEEP_NO_PIXEL);
  EXPECT_EQ(s.MSS_ss[0], QZSYS_HYSWEEP_NO_PIXEL);
  EXPECT_EQ(s.MSS_ss[1023], QZSYS_HYSWEEP_NO_PIXEL);
}

// Twenty beams over 600 samples a side at 10 kHz: every pixel holds the count
// and mean of the samples placed linearly between the two beams whose
// travel times enclose theirs.
TEST(HsxMakess, ManyBeamsAndLongSidesGiveEachPixelItsSamples) {
  SsStore st;
  qzsys_hysweep &s = st.s();
  // Ten beams on each side of the centre. The outermost has its travel time at sample 600, so the
  // last hundred of the 700 samples must be left out.
  constexpr int kBeams = 21, kCentre = 10, kSamples = 700;
  // Sets sound speed and ping numbers and makes the arrays for three beams; the lines below
  // enlarge them and replace what they hold.
  st.ping(-1.0, 1.0);
  s.RMB_num_beams = kBeams;
  int error = 0;
  for (auto *a : {&s.RMB_beam_range, &s.RMB_acrosstrack, &s.RMB_alongtrack, &s.RMB_depth})
    ASSERT_EQ(QZ_REALLOCD(0, kBeams * sizeof(double), a, &error), QZ_SUCCESS);
  ASSERT_EQ(QZ_REALLOCD(0, kBeams * sizeof(int), &s.RMB_flag, &error), QZ_SUCCESS);
  s.RMB_num_beams_alloc = kBeams;
  s.RSS_sample_rate = 10000.0;
  std::vector<double> tt(kBeams), x(kBeams), y(kBeams);
  for (int i = 0; i < kBeams; i++) {
    const int out = std::abs(i - kCentre);
    const double side = i < kCentre ? -1.0 : 1.0;
    s.RMB_beam_range[i] = 10.0 + 5.0 * out;  // sample 100 + 50 per beam out
    // The spacing widens outwards: 4.1 m between the first two beams and 5.9 m between the last
    // two, for 50 samples each. With pixels of 0.1 m that is 0.082 to 0.118 m per sample, so near
    // the centre pixels share samples and far out some stay empty. The outer beam at 50 m is 500
    // pixels out and still inside the row.
    s.RMB_acrosstrack[i] = x[i] = side * (4.0 * out + 0.1 * out * out);
    s.RMB_alongtrack[i] = y[i] = 0.01 * i;
    s.RMB_depth[i] = 10.0;
    s.RMB_flag[i] = 0;
    tt[i] = 2.0 * s.RMB_beam_range[i] / 2000.0;
  }
  for (auto side : {&s.RSS_port, &s.RSS_starboard})
    ASSERT_EQ(QZ_REALLOCD(0, kSamples * sizeof(int), side, &error), QZ_SUCCESS);
  s.RSS_port_num_samples = s.RSS_port_num_samples_alloc = kSamples;
  s.RSS_starboard_num_samples = s.RSS_starboard_num_samples_alloc = kSamples;
  for (int k = 0; k < kSamples; k++) {
    s.RSS_port[k] = k % 97;
    s.RSS_starboard[k] = 1000 + (3 * k) % 89;
  }
  std::vector<int> count(1024);
  std::vector<double> sum(1024), along(1024);
  // The expected result is worked out by plain search: for each sample, every pair of neighbouring
  // beams from the centre outwards is tried. Step -1 is port and 1 is starboard.
  for (const int step : {-1, 1}) {
    for (int k = 0; k < kSamples; k++) {
      const double t = k / 10000.0;
      for (int j = kCentre; j + step >= 0 && j + step < kBeams; j += step) {
        // The interval includes the inner beam's time and excludes the outer one's, so a sample
        // exactly at a beam belongs to one pair only. Samples before the centre beam's 0.01 s
        // match no pair and are left out.
        if (!(tt[j] <= t && t < tt[j + step])) continue;
        const double f = (t - tt[j]) / (tt[j + step] - tt[j]);
        // The cast cuts towards zero, so pixel 512 takes what lies less than 0.1 m to either side
        // and receives samples from both port and starboard.
        const int b = 512 + static_cast<int>((x[j] + f * (x[j + step] - x[j])) / 0.1);
        count[b]++;
        sum[b] += step < 0 ? s.RSS_port[k] : s.RSS_starboard[k];
        along[b] += y[j] + f * (y[j + step] - y[j]);
      }
    }
  }
  double size = 0.1, width = 60.0;
  ASSERT_EQ(qzsys_hysweep_makess(0, nullptr, st.ptr, 1, &size, 1, &width, 5, &error), QZ_SUCCESS);
  int filled = 0;
  for (int b = 0; b < 1024; b++) {
    SCOPED_TRACE(b);
    EXPECT_EQ(s.MSS_ss_cnt[b], count[b]);
    // Without samples a pixel may be empty or filled from its neighbours, so only its count is
    // checked.
    if (count[b] == 0) continue;
    filled++;
    EXPECT_DOUBLE_EQ(s.MSS_ss[b], sum[b] / count[b]);
    EXPECT_NEAR(s.MSS_ss_along[b], along[b] / count[b], 1e-12);
  }
  // Guards against an expected row that is nearly empty, which would let the loop above pass with
  // hardly a value compared.
  EXPECT_GT(filled, 800);
}

TEST(HsxMakess, GapsOfFiveAreFilledAndSixAreNot) {
  SsStore st;
  st.ping(-120.0, 140.0);  // 6 pixels per sample to port, 7 to starboard
  qzsys_hysweep &s = st.s();
  double size = 0.999, width = 0;
  int error = 0;
  ASSERT_EQ(qzsys_hysweep_makess(0, nullptr, st.ptr, 1, &size, 1, &width, 5, &error), QZ_SUCCESS);
  // Port sample 11 lies 6 m out, at pixel 506, which leaves the five pixels 507 to 511 up to the
  // centre. Starboard sample 11 lies 7 m out, at pixel 519, and leaves six, 513 to 518.
  ASSERT_EQ(s.MSS_ss_cnt[506], 1);
  for (int j = 507; j < 512; j++) EXPECT_NE(s.MSS_ss[j], QZSYS_HYSWEEP_NO_PIXEL) << j;
  // Pixel 509 is half-way from 506 to 512, so it holds the mean of 11 and 510: the filling is
  // linear and not a repeat of the nearest value.
  EXPECT_DOUBLE_EQ(s.MSS_ss[509], s.MSS_ss[506] + 0.5 * (s.MSS_ss[512] - s.MSS_ss[506]));
  ASSERT_EQ(s.MSS_ss_cnt[519], 1);
  for (int j = 513; j < 519; j++) EXPECT_EQ(s.MSS_ss[j], QZSYS_HYSWEEP_NO_PIXEL) << j;
}

TEST(HsxMakess, PixelSizeChangesAtMostFivePercentPerPing) {
  SsStore st;
  qzsys_hysweep &s = st.s();
  struct Step {
    double outer_x;   // A, the widest across-track distance
    double expected;  // pixel size after the ping
  };
  // The size that fits the widest distance: 2.1 * 140 / 1024 = 0.2871 m. On its own the second
  // ping would want twice that and the third a tenth, but each is held to five percent from the
  // size before: 0.3015 and then 0.2864.
  const double first = 2.1 * 140.0 / 1024;
  const Step steps[] = {{140.0, first}, {280.0, 1.05 * first}, {14.0, 0.95 * 1.05 * first}};
  // Declared outside the loop because the size is both input and result: the limit is taken from
  // what the previous ping left in it. The 0 at the start stands for no earlier size, so the first
  // ping is not limited.
  double size = 0, width = 0;
  for (const Step &step : steps) {
    SCOPED_TRACE(step.outer_x);
    st.ping(-step.outer_x, step.outer_x);
    int error = 0;
    ASSERT_EQ(qzsys_hysweep_makess(0, nullptr, st.ptr, 0, &size, 0, &width, 5, &error), QZ_SUCCESS);
    EXPECT_NEAR(size, step.expected, 1e-12);
    EXPECT_DOUBLE_EQ(s.MSS_pixel_size, size);
  }
}

TEST(HsxMakess, NoGoodBeamOrNoMatchingRss) {
  SsStore st;
  qzsys_hysweep &s = st.s();
  st.ping(-40.0, 40.0);
  // With all beams flagged there is nothing to place samples by. The call must still succeed and
  // clear the row to NO_PIXEL instead of failing.
  for (int i = 0; i < 3; i++) s.RMB_flag[i] = 129;
  double size = 0.5, width = 0;
  int error = 0;
  ASSERT_EQ(qzsys_hysweep_makess(0, nullptr, st.ptr, 0, &size, 0, &width, 5, &error), QZ_SUCCESS);
  for (int j = 0; j < 1024; j++) ASSERT_EQ(s.MSS_ss[j], QZSYS_HYSWEEP_NO_PIXEL) << j;

  s.MSS_ping_number = 0;
  s.RSS_ping_number = 472;  // neither 4710 nor a tenth of it
  // A marker: 42 is still there afterwards only if the call leaves the row alone when the ping
  // numbers do not pair. That differs from the case above, where the row is cleared.
  s.MSS_ss[0] = 42.0;
  ASSERT_EQ(qzsys_hysweep_makess(0, nullptr, st.ptr, 0, &size, 0, &width, 5, &error), QZ_SUCCESS);
  EXPECT_EQ(s.MSS_ping_number, 0);
  EXPECT_EQ(s.MSS_ss[0], 42.0);
}

}  // namespace

}  // namespace test_hysweep_read
