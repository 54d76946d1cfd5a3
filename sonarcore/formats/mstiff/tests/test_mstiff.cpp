// Format 131, MSTIFF sidescan: files written from the layout by the test,
// read through the library, and checked against times, positions and
// slant-range corrections the test works out itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "sonarcore/formats/mstiff/qzsys_mstiff.h"
#include "sonarcore/formats/mstiff/tests/support/mstiff_layout.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/tests/qz_fixture.hpp"

namespace test_mstiff {

namespace {

// Builds small MSTIFF files from a Layout, reads them back through the library and compares each
// delivered ping with values the tests compute themselves. read_all carries a layout through a
// temporary file, qz_read_init and repeated qz_read_ping calls, and returns one Read per call.
// outcomes reduces these to error codes, which the tests compare with a list from pings_then
// before they look into a store. The last test skips files and calls qzsys_mstiff_insert on a bare
// store. The block count here is taken before and after a read to show that closing releases what
// the read allocated.
int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, error = 0;
  size_t size = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &size, &error);
  return nalloc;
}

using qz::mstifftest::Layout;
using qz::mstifftest::standard;

// Result of one qz_read_ping call. store is a copy made for this read, and it stays null when the
// file could not be opened for reading, so check the outcome before dereferencing it.
struct Read {
  int status = 0, error = 0;
  std::shared_ptr<qzsys_mstiff> store;
};

// When bytes is given it is written as the file and the layout is ignored, which lets a test
// damage a built file first.
std::vector<Read> read_all(const Layout &l, std::vector<unsigned char> *bytes = nullptr) {
  qz::test::TempDir dir;
  const std::string path = dir.path("data.mst");
  qz::test::write_file(path, bytes != nullptr ? *bytes : qz::mstifftest::build(l));
  // Position and time limits are wide enough to hold every test ping, including the one dated
  // 2061, so none is dropped for lying outside them.
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1930, 1, 1, 0, 0, 0, 0}, etime[7] = {3000, 1, 1, 0, 0, 0, 0};
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  void *h = nullptr;
  std::vector<Read> out;
  if (qz_read_init(0, path.c_str(), QZF_MSTIFFSS, 1, 0, bounds, btime, etime, 0.0, 1e9, &h, &bt, &et, &nb, &na, &ns,
                   &error) != QZ_SUCCESS) {
    // A refused open becomes the only entry, so callers compare a one-element error list whether
    // qz_read_init or the first ping read fails.
    out.push_back({QZ_FAILURE, error, nullptr});
    return out;
  }
  auto *store = static_cast<qzsys_mstiff *>(static_cast<qz_io_descriptor *>(h)->own_store);
  // The cap keeps a reader that never reports the end from looping forever. The longest test file
  // has 60 pings and needs 61 reads; a file of 100 pings or more would lose its closing
  // end-of-file entry.
  for (int i = 0; i < 100; i++) {
    Read r;
    int kind = 0;
    r.status = qz_read_ping(0, h, store, &kind, &r.error);
    // Every read fills the same store, which belongs to the descriptor, so each result needs its
    // own copy to survive the next read and qz_close.
    r.store = std::make_shared<qzsys_mstiff>(*store);
    out.push_back(r);
    // Only a positive error ends the loop. QZ_ERROR_UNINTELLIGIBLE spoils a single ping and
    // reading goes on, while QZ_ERROR_READ_EOF stops it.
    if (r.status != QZ_SUCCESS && r.error > 0) break;
  }
  qz_close(0, &h, &error);
  return out;
}

// Outcome of each read: 0 for a ping, else the error.
std::vector<int> outcomes(const std::vector<Read> &rs) {
  std::vector<int> o;
  for (const Read &r : rs) o.push_back(r.status == QZ_SUCCESS ? 0 : r.error);
  return o;
}

std::vector<int> pings_then(int good, std::vector<int> tail) {
  std::vector<int> o(good, 0);
  o.insert(o.end(), tail.begin(), tail.end());
  return o;
}

// timegm takes the fields as UTC, so the expected times do not depend on the time zone of the
// machine running the tests.
double epoch(int y, int mon, int d, int h, int mi, int s) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = mon - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  t.tm_sec = s;
  return static_cast<double>(timegm(&t));
}

// Same formula as the default sample of Layout. Left and right values differ at every k (k = 5
// gives 25 and 35) and are never 0, so swapped channels and blanked pixels both show up.
unsigned char left_sample(int k) {
  return static_cast<unsigned char>(k % 200 + 20);
}
unsigned char right_sample(int k) {
  return static_cast<unsigned char>(k % 100 + 30);
}

TEST(MstiffRead, TwentyPingsTimesAndNavigation) {
  const int blocks_before = tracked_blocks();
  const auto rs = read_all(standard());
  ASSERT_EQ(outcomes(rs), pings_then(20, {QZ_ERROR_READ_EOF}));
  const double t0 = epoch(2005, 3, 4, 5, 6, 7);
  for (int i = 0; i < 20; i++) {
    SCOPED_TRACE(i);
    const qzsys_mstiff &s = *rs[i].store;
    const int t = 2000 + 200 * i;
    // The file clock counts milliseconds and reads 1000 at the reference time, so the first ping,
    // at 2000, falls one second after t0.
    EXPECT_NEAR(s.time, t0 + 0.001 * (t - 1000), 1e-6);
    // Fixes at 1000, 3000, 6000: pings up to 3000 between the first two.
    const bool first = t <= 3000;
    // Fraction of the way between the two surrounding fixes: the ping at 4000 lies (4000 - 3000) /
    // 3000 = 1/3 of the way from the second to the third.
    const double f = first ? (t - 1000) / 2000.0 : (t - 3000) / 3000.0;
    // Fixes hold minutes of arc, so 1800 is 30 degrees and 1801 is 1801 / 60.
    const double lat0 = first ? 30.0 : 1801.0 / 60, lat1 = first ? 1801.0 / 60 : 1803.0 / 60;
    const double lon0 = first ? -120.0 : -7199.0 / 60, lon1 = first ? -7199.0 / 60 : -7197.0 / 60;
    EXPECT_NEAR(s.lat, lat0 + f * (lat1 - lat0), 2e-6);
    EXPECT_NEAR(s.lon, lon0 + f * (lon1 - lon0), 4e-6);
    EXPECT_NEAR(s.speed, first ? 5.0 + f : 6.0 + f, 1e-5);
    // 350 to 10 turns through north and is not wrapped.
    EXPECT_NEAR(s.course, first ? 350.0 + 20.0 * f : 10.0 + 20.0 * f, 1e-4);
    // The default navigation table, tag 267, is written without a heading, and the course stands
    // in for it.
    EXPECT_EQ(s.heading, s.course);
    EXPECT_EQ(s.pixels_ss, 1024);
    EXPECT_EQ(s.range, 100.0);
    EXPECT_EQ(s.frequency, 300.0);
    EXPECT_DOUBLE_EQ(s.altitude, 40 * 100.0 / 512);
  }
  EXPECT_EQ(tracked_blocks(), blocks_before);  // no tracked block left behind
}

TEST(MstiffRead, PipeIsRefusedAloud) {
  // The file in a named pipe: offsets cannot be followed there, and the read
  // fails as a file that cannot be opened rather than as one without pings.
  const auto bytes = qz::mstifftest::build(standard(2));
  // Nothing drains the pipe until the library reads it, so a file larger than the pipe's capacity
  // would block the write below for good.
  ASSERT_LT(bytes.size(), 65536u) << "the pipe holds it all";
  qz::test::TempDir dir;
  const std::string fifo = dir.path("pipe.mst");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer = open(fifo.c_str(), O_RDWR);  // keeps the reader's open from waiting
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Opening succeeds on the pipe; the refusal is expected only from the first ping read.
  void *h = qz::test::open_unbounded(fifo, QZF_MSTIFFSS);
  ASSERT_NE(h, nullptr);
  int kind = 0, error = 0;
  testing::internal::CaptureStderr();
  EXPECT_EQ(qz_read_ping(0, h, static_cast<qz_io_descriptor *>(h)->own_store, &kind, &error), QZ_FAILURE);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(error, QZ_ERROR_OPEN_FAIL);
  EXPECT_NE(err.find("pipe.mst is not a regular file"), std::string::npos) << err;
  qz_close(0, &h, &error);
  close(writer);
}

TEST(MstiffRead, SlantRangeCorrectionByChannelMode) {
  const int n = 512;
  const double s = 100.0 / n, a = 40 * s;
  // Horizontal distance from slant range r and altitude a by Pythagoras. Sample 50 over an
  // altitude of 40 samples gives 30 samples, or 30 * 100 / 512 = 5.859375 m.
  const auto g = [&](double r) { return std::sqrt(r * r - a * a); };
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE(mode);
    Layout l = standard(2);
    // The channel mode sits from bit 6 upward and the low bits keep code 6, the 100 m range. Only
    // the first ping changes; the second stays in mode 0.
    l.pings[0].range_code = static_cast<int16_t>(mode << 6 | 6);
    l.sample = [](int, int k, bool left) { return left ? left_sample(k) : right_sample(k); };
    const auto rs = read_all(l);
    ASSERT_EQ(outcomes(rs), pings_then(2, {QZ_ERROR_READ_EOF}));
    const qzsys_mstiff &p = *rs[0].store;
    ASSERT_EQ(p.pixels_ss, 2 * n);
    // The fill values match no real pixel, so an index the loop below misses makes the comparison
    // fail.
    std::vector<int> value(2 * n, -1);
    std::vector<double> dist(2 * n, 99.0);
    // Samples 0 to 40 have a slant range no greater than the altitude and are placed at distance
    // 0. Sample 41 is the first with a real distance.
    const int nb = 41;  // (a - 0) / s + 1
    for (int k = 0; k < n; k++) {
      const double full = k < nb ? 0.0 : g(k * s);
      const double half_r = (k - 0.5) * s;
      const bool half_ok = k < nb || half_r >= a;
      const double half = k < nb ? 0.0 : half_ok ? g(half_r) : 0.0;
      if (mode == 0) {
        // Mode 0 mirrors the left channel: sample 0 lands on pixel 511 and sample 511 on pixel 0,
        // while the right channel runs outward from pixel 512.
        value[n - 1 - k] = left_sample(k), dist[n - 1 - k] = -full;
        value[n + k] = right_sample(k), dist[n + k] = full;
      } else if (mode == 1) {
        // Mode 1 puts both channels to port, interleaved. Sample 0 fills pixels 1023 (left) and
        // 1022 (right); the left one is taken half a sample nearer, so distances still run in
        // order across the pixels.
        value[2 * (n - k) - 1] = half_ok ? left_sample(k) : 0, dist[2 * (n - k) - 1] = -half;
        value[2 * (n - k) - 2] = right_sample(k), dist[2 * (n - k) - 2] = -full;
      } else {
        // Mode 2 puts both channels to starboard, and here the right channel is the one half a
        // sample nearer: sample k fills pixel 2k from the right and 2k + 1 from the left.
        value[2 * k] = half_ok ? right_sample(k) : 0, dist[2 * k] = half;
        value[2 * k + 1] = left_sample(k), dist[2 * k + 1] = full;
      }
    }
    for (int j = 0; j < 2 * n; j++) {
      ASSERT_EQ(p.ss[j], value[j]) << j;
      ASSERT_FALSE(std::isnan(p.xtrack[j])) << j;
      ASSERT_NEAR(p.xtrack[j], dist[j] == 0.0 ? 0.0 : dist[j], 1e-9) << j;
    }
  }
}

// One file whose pings change channel mode, altitude and samples from ping to
// ping, with runs where only the samples change and more layouts than a
// reader would keep at once: every pixel of every ping against its own
// slant-range correction.
TEST(MstiffRead, PixelsFollowEachPingsModeAltitudeAndSamples) {
  const int n = 512, pings = 60;
  const double s = 100.0 / n;
  // After twelve pings at 40 the altitude changes every third ping, cycling through 20 to 55 in
  // steps of 5. As the mode changes with each ping, every altitude meets all three modes, which
  // makes 24 different layouts.
  const auto bin_of = [](int i) { return i < 12 ? 40 : 20 + 5 * ((i / 3) % 8); };
  const auto sample = [](int i, int k, bool left) {
    // Values run from 20 to 249, so 0 can only mean a blanked pixel. The ping number shifts the
    // pattern, so samples kept from another ping would not match.
    return static_cast<unsigned char>((left ? 7 * i + k : 11 * i + 3 * k) % 230 + 20);
  };
  Layout l = standard(pings);
  for (int i = 0; i < pings; i++) {
    l.pings[i].range_code = static_cast<int16_t>((i % 3) << 6 | 6);
    l.pings[i].altitude_bin = static_cast<int16_t>(bin_of(i));
  }
  l.sample = sample;
  const auto rs = read_all(l);
  ASSERT_EQ(outcomes(rs), pings_then(pings, {QZ_ERROR_READ_EOF}));
  for (int i = 0; i < pings; i++) {
    SCOPED_TRACE(i);
    const int mode = i % 3, nb = bin_of(i) + 1;
    const double a = bin_of(i) * s;
    const auto g = [&](double r) { return std::sqrt(r * r - a * a); };
    std::vector<int> value(2 * n);
    std::vector<double> dist(2 * n);
    for (int k = 0; k < n; k++) {
      const double full = k < nb ? 0.0 : g(k * s);
      const bool half_ok = k < nb || (k - 0.5) * s >= a;
      const double half = k < nb || !half_ok ? 0.0 : g((k - 0.5) * s);
      const int lv = sample(i, k, true), rv = sample(i, k, false);
      if (mode == 0) {
        value[n - 1 - k] = lv, dist[n - 1 - k] = -full;
        value[n + k] = rv, dist[n + k] = full;
      } else if (mode == 1) {
        value[2 * (n - k) - 1] = half_ok ? lv : 0, dist[2 * (n - k) - 1] = -half;
        value[2 * (n - k) - 2] = rv, dist[2 * (n - k) - 2] = -full;
      } else {
        value[2 * k] = half_ok ? rv : 0, dist[2 * k] = half;
        value[2 * k + 1] = lv, dist[2 * k + 1] = full;
      }
    }
    const qzsys_mstiff &p = *rs[i].store;
    ASSERT_EQ(p.pixels_ss, 2 * n);
    for (int j = 0; j < 2 * n; j++) {
      ASSERT_EQ(p.ss[j], value[j]) << j;
      ASSERT_NEAR(p.xtrack[j], dist[j], 1e-9) << j;
    }
  }
}

TEST(MstiffRead, AltitudeFromTheSamples) {
  Layout l = standard(1);
  l.samples = 20;
  l.pings[0].range_code = 0x0003;  // 20 m: one metre a sample
  // An altitude of 0 in the ping entry makes the reader find the bottom in the samples. They step
  // from 10 to 50 at sample 11, which at one metre a sample is 11 m.
  l.pings[0].altitude_bin = 0;
  l.sample = [](int, int k, bool) { return static_cast<unsigned char>(k <= 10 ? 10 : 50); };
  const auto rs = read_all(l);
  ASSERT_EQ(rs[0].status, QZ_SUCCESS);
  const qzsys_mstiff &p = *rs[0].store;
  EXPECT_EQ(p.altitude, 11.0);
  EXPECT_EQ(p.xtrack[20 + 11], 0.0);
  // The right channel starts at pixel 20, so this is sample 12: 12 * 12 - 11 * 11 = 23.
  EXPECT_DOUBLE_EQ(p.xtrack[20 + 12], std::sqrt(23.0));
}

TEST(MstiffRead, HeaderAndPingFields) {
  struct Case {
    const char *what;
    void (*change)(Layout &);
    double time;  // expected time of the first ping, 0 to skip
    int mode_range;  // expected range
    double frequency;
  };
  // Each expected time is one second after the reference, as the ping's clock is 1000 ms ahead of
  // it. Years count from 1900, so 99 is 1999 and 120 is 2020, but 61 is read as 2061. The range
  // code cases check the range alone, not the pixel order of the mode they name.
  const Case cases[] = {
      {"year 99", [](Layout &l) { l.year = 99; }, epoch(1999, 3, 4, 5, 6, 8), 100, 300},
      {"year 61", [](Layout &l) { l.year = 61; }, epoch(2061, 3, 4, 5, 6, 8), 100, 300},
      {"year 120", [](Layout &l) { l.year = 120; }, epoch(2020, 3, 4, 5, 6, 8), 100, 300},
      {"date form, 61 s of the day",
       [](Layout &l) {
         // Any time tag but 262 makes build write the date as 20050304 followed by the seconds of
         // the day, here 61. The ping one second later is at 00:01:02.
         l.time_tag = 285;
         l.hour = l.minute = 0;
         l.second = 61;
       },
       epoch(2005, 3, 4, 0, 1, 2), 100, 300},
      {"range code 0x00C3: mode 0, 20 m", [](Layout &l) { l.pings[0].range_code = 0x00C3; }, 0, 20, 300},
      {"range code 0x0049: mode 1, 300 m", [](Layout &l) { l.pings[0].range_code = 0x0049; }, 0, 300, 300},
      {"range code 0x0085: mode 2, 75 m", [](Layout &l) { l.pings[0].range_code = 0x0085; }, 0, 75, 300},
      {"range mode 11", [](Layout &l) { l.pings[0].range_code = 0x000B; }, 0, 5, 300},
      {"a 10-byte ping entry is 1200 kHz", [](Layout &l) { l.ping_tag = 265; }, 0, 100, 1200},
      {"frequency code 7", [](Layout &l) { l.pings[0].frequency_code = 7; }, 0, 100, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Layout l = standard(1);
    c.change(l);
    const auto rs = read_all(l);
    ASSERT_EQ(outcomes(rs), pings_then(1, {QZ_ERROR_READ_EOF}));
    if (c.time != 0) {
      EXPECT_NEAR(rs[0].store->time, c.time, 1e-6);
    }
    EXPECT_EQ(rs[0].store->range, c.mode_range);
    EXPECT_EQ(rs[0].store->frequency, c.frequency);
  }
}

TEST(MstiffRead, NoNanBelowTheAltitude) {
  // 43 samples of 0.1 m: in floating point (a - d) / s + 1 falls just short
  // of 44, so sample 43's half-sample slant range lies above the bottom.
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    Layout l = standard(1);
    l.samples = 100;
    l.pings[0].range_code = static_cast<int16_t>(mode << 6 | 2);
    l.pings[0].altitude_bin = 43;
    const auto rs = read_all(l);
    ASSERT_EQ(rs[0].status, QZ_SUCCESS);
    const qzsys_mstiff &p = *rs[0].store;
    for (int j = 0; j < p.pixels_ss; j++) ASSERT_TRUE(std::isfinite(p.xtrack[j])) << j;
    // Picks sample 43 of the channel shifted by half a sample: pixel 113 in mode 1, 86 in mode 2.
    // Its slant range of 4.25 m is less than the altitude of 4.3 m, so the root would be of a
    // negative number; the pixel must be blanked to 0 at distance 0.
    const int pixel = mode == 1 ? 2 * (100 - 43) - 1 : 2 * 43;
    EXPECT_EQ(p.ss[pixel], 0);
    EXPECT_EQ(p.xtrack[pixel], 0.0);
  }
}

TEST(MstiffRead, DistancesFollowEachPingsAltitude) {
  Layout l = standard(5);
  // Altitudes come back after others have been used, so distances left over from an earlier ping
  // would show. Sample 100 lies at 15.625 m for bin 60 but at about 17.90 m for bin 40.
  const int bins[5] = {40, 20, 40, 60, 20};
  for (int i = 0; i < 5; i++) l.pings[i].altitude_bin = static_cast<int16_t>(bins[i]);
  const auto rs = read_all(l);
  ASSERT_EQ(outcomes(rs), pings_then(5, {QZ_ERROR_READ_EOF}));
  const double s = 100.0 / 512;
  for (int i = 0; i < 5; i++) {
    SCOPED_TRACE(i);
    const double a = bins[i] * s, r = 100 * s;
    EXPECT_NEAR(rs[i].store->xtrack[512 + 100], std::sqrt(r * r - a * a), 1e-9);
  }
}

TEST(MstiffRead, NavigationEdges) {
  {
    SCOPED_TRACE("one fix: its values, nothing read past the table");
    Layout l = standard(3);
    l.fixes.resize(1);
    const auto rs = read_all(l);
    ASSERT_EQ(outcomes(rs), pings_then(3, {QZ_ERROR_READ_EOF}));
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(rs[i].store->lat, 30.0, 1e-9);
      EXPECT_NEAR(rs[i].store->lon, -120.0, 1e-9);
      EXPECT_EQ(rs[i].store->course, 350.0);
    }
  }
  {
    SCOPED_TRACE("two fixes of one time: the earlier stands");
    Layout l = standard(1);
    l.pings[0].time = 4000;
    // The ping lies after two fixes that share a time, where interpolating would divide by zero.
    l.fixes[2].time = 3000;
    const auto rs = read_all(l);
    ASSERT_EQ(rs[0].status, QZ_SUCCESS);
    EXPECT_NEAR(rs[0].store->lat, 1801.0 / 60, 1e-6);
    EXPECT_FALSE(std::isnan(rs[0].store->lon) || std::isinf(rs[0].store->lon));
    EXPECT_EQ(rs[0].store->course, 10.0);
  }
  {
    SCOPED_TRACE("no fixes");
    Layout l = standard(1);
    l.fixes.clear();
    const auto rs = read_all(l);
    ASSERT_EQ(rs[0].status, QZ_SUCCESS);
    EXPECT_EQ(rs[0].store->lat, 0.0);
  }
  {
    SCOPED_TRACE("course 10 to 350 halfway is 0; a separate heading table");
    Layout l = standard(1);
    l.nav_tag = 308;
    l.pings[0].time = 2000;
    // The short way from 10 to 350 is 20 degrees back through north, so halfway is 0 and not the
    // plain mean of 180. Tag 308 carries its own heading, which then no longer follows the course.
    l.fixes[0].course = 10.0f;
    l.fixes[1].course = 350.0f;
    l.fixes[0].heading = 100.0f;
    l.fixes[1].heading = 110.0f;
    const auto rs = read_all(l);
    EXPECT_NEAR(rs[0].store->course, 0.0, 1e-9);
    EXPECT_NEAR(rs[0].store->heading, 105.0, 1e-9);
  }
}

TEST(MstiffRead, UnreadableFilesAndPings) {
  {
    SCOPED_TRACE("headers that cannot be read");
    std::vector<unsigned char> not_mstl = qz::mstifftest::build(standard(2));
    not_mstl[3] = 'X';
    EXPECT_EQ(outcomes(read_all(standard(), &not_mstl)), std::vector<int>{QZ_ERROR_WRONG_FORMAT});
    Layout many = standard(2);
    // With the nine regular entries this makes a directory of 89, which the reader answers like a
    // file without pings.
    for (int e = 0; e < 80; e++) many.extra.push_back({9999, 0});
    EXPECT_EQ(outcomes(read_all(many)), std::vector<int>{QZ_ERROR_READ_EOF});
    Layout wide = standard(2);
    // Two channels of 513 samples need 1026 pixels, more than the 1024 a store holds.
    wide.samples = 513;
    EXPECT_EQ(outcomes(read_all(wide)), std::vector<int>{QZ_ERROR_READ_EOF});
    EXPECT_EQ(outcomes(read_all(standard(0))), std::vector<int>{QZ_ERROR_READ_EOF});
  }
  {
    SCOPED_TRACE("ping 12 in a channel mode without a layout");
    Layout l = standard();
    // Bits from 6 upward give mode 4 and the low bits still mean 100 m. Only this ping is lost;
    // the eight after it are read.
    l.pings[11].range_code = 0x0106;
    EXPECT_EQ(outcomes(read_all(l)),
              pings_then(11, {QZ_ERROR_UNINTELLIGIBLE, 0, 0, 0, 0, 0, 0, 0, 0, QZ_ERROR_READ_EOF}));
  }
  {
    SCOPED_TRACE("the right channel of ping 12 on lies past the end");
    Layout l = standard();
    // A second entry for the right channel, which must win over the regular one. It is added
    // before the size is taken because it lengthens the directory; setting its value afterwards
    // leaves the size unchanged.
    l.extra.push_back({264, 0});
    const long long size = static_cast<long long>(qz::mstifftest::build(l).size());
    // Leaves room for eleven full rows of 512 samples and half of the twelfth, so pings 12 to 20
    // fail one by one before the end of file is reported.
    l.extra.back().second = static_cast<int32_t>(size - 11 * 512 - 256);
    const auto rs = read_all(l);
    std::vector<int> tail(9, QZ_ERROR_UNINTELLIGIBLE);
    tail.push_back(QZ_ERROR_READ_EOF);
    EXPECT_EQ(outcomes(rs), pings_then(11, tail));
    // No ping is delivered twice.
    for (int i = 1; i < 11; i++) EXPECT_GT(rs[i].store->time, rs[i - 1].store->time);
  }
}

TEST(MstiffRead, WritingFails) {
  qz::test::TempDir dir;
  int nb = 0, na = 0, ns = 0, error = 0;
  void *h = nullptr;
  // Writing may be refused on opening or at the first ping; both ways must report
  // QZ_ERROR_WRITE_FAIL.
  if (qz_write_init(0, dir.path("out.mst").c_str(), QZF_MSTIFFSS, &h, &nb, &na, &ns, &error) == QZ_SUCCESS) {
    auto store = std::make_unique<qzsys_mstiff>();
    EXPECT_EQ(qz_write_ping(0, h, store.get(), &error), QZ_FAILURE);
    EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
    qz_close(0, &h, &error);
  } else {
    EXPECT_EQ(error, QZ_ERROR_WRITE_FAIL);
  }
}

TEST(MstiffStore, InsertAndExtract) {
  auto d = std::make_unique<qz_io_descriptor>();
  auto s = std::make_unique<qzsys_mstiff>();
  struct Lon {
    double in, stored;
  };
  const int time_i[7] = {};
  // Longitudes end up above -180 and up to 180, so -180 itself becomes 180. Only one turn is taken
  // off: 600 becomes 240.
  for (const Lon &c : {Lon{190, -170}, Lon{-190, 170}, Lon{-180, 180}, Lon{179, 179}, Lon{600, 240}}) {
    SCOPED_TRACE(c.in);
    // Samples lose their fraction and keep the low eight bits: 255.9 is stored as 255, 256 wraps
    // to 0 and -1 to 255.
    const double ss[4] = {200.0, 255.9, 256.0, -1.0}, sx[4] = {-2, -1, 1, 2};
    int error = 0;
    qzsys_mstiff_insert(0, d.get(), s.get(), QZ_DATA_DATA, time_i, 12.5, c.in, 1.0, 3.0, 4.0, 0, 0, 4, nullptr,
                        nullptr, nullptr, nullptr, nullptr, ss, sx, nullptr, nullptr, &error);
    EXPECT_EQ(s->lon, c.stored);
    EXPECT_EQ(s->ss[0], 200);
    EXPECT_EQ(s->ss[1], 255);
    EXPECT_EQ(s->ss[2], 0);
    EXPECT_EQ(s->ss[3], 255);
  }
  int error = 0;
  // A comment record must leave the survey data in the store alone, so the time stays 12.5
  // although 99 is passed.
  qzsys_mstiff_insert(0, d.get(), s.get(), QZ_DATA_COMMENT, time_i, 99.0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "x", &error);
  EXPECT_EQ(s->time, 12.5);
}

}  // namespace

}  // namespace test_mstiff
