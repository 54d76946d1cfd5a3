// Interpolation lists of the I/O descriptor.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "sonarcore/geo/navint_internal.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_navint.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qz_time.h"

namespace test_navint {

namespace {

constexpr int kMax = QZ_ASYNCH_SAVE_MAX;

class NavintTest : public testing::Test {
 protected:
  ~NavintTest() override { qz::release_interp_lists(desc.get()); }
  // A fresh descriptor, as qz_close would leave the old one's lists.
  void renew() {
    qz::release_interp_lists(desc.get());
    desc = std::make_unique<qz_io_descriptor>();
  }
  std::unique_ptr<qz_io_descriptor> desc = std::make_unique<qz_io_descriptor>();
  void *ptr() { return desc.get(); }
  int error = 0;
};

int tracked_blocks() {
  int nalloc = 0, nallocmax = 0, overflow = 0, e = 0;
  size_t bytes = 0;
  qz_memory_status(0, &nalloc, &nallocmax, &overflow, &bytes, &e);
  return nalloc;
}

// A list gets its columns with its first entry and keeps every entry in its
// own column as it grows; releasing gives everything back.
TEST_F(NavintTest, ListsGrowWithTheirEntriesAndAreReleasedWhole) {
  const int before = tracked_blocks();
  EXPECT_EQ(desc->fix_time_d, nullptr);
  EXPECT_EQ(desc->attitude_pitch, nullptr);
  constexpr int kEntries = 1500;
  for (int k = 0; k < kEntries; ++k) {
    ASSERT_EQ(qz_navint_add(0, ptr(), k, 0.5 * k, -k, &error), QZ_SUCCESS);
    ASSERT_EQ(qz_attint_add(0, ptr(), k, 1.0 * k, 2.0 * k, 3.0 * k, &error), QZ_SUCCESS);
  }
  EXPECT_EQ(tracked_blocks(), before + 2);  // one block a list
  ASSERT_EQ(desc->nfix, kEntries);
  ASSERT_EQ(desc->nattitude, kEntries);
  EXPECT_GE(desc->fix_alloc, kEntries);
  for (int k = 0; k < kEntries; ++k) {
    ASSERT_EQ(desc->fix_time_d[k], k) << k;
    ASSERT_EQ(desc->fix_lon[k], 0.5 * k) << k;
    ASSERT_EQ(desc->fix_lat[k], -k) << k;
    ASSERT_EQ(desc->attitude_heave[k], 1.0 * k) << k;
    ASSERT_EQ(desc->attitude_pitch[k], 3.0 * k) << k;
  }
  double heave = 0, roll = 0, pitch = 0;
  ASSERT_EQ(qz_attint_interp(0, ptr(), 1000.5, &heave, &roll, &pitch, &error), QZ_SUCCESS);
  EXPECT_DOUBLE_EQ(roll, 2001.0);

  qz::release_interp_lists(desc.get());
  EXPECT_EQ(tracked_blocks(), before);
  EXPECT_EQ(desc->nfix, 0);
  EXPECT_EQ(desc->fix_alloc, 0);
  EXPECT_EQ(desc->fix_lon, nullptr);
  EXPECT_EQ(desc->attitude_roll, nullptr);
  EXPECT_EQ(qz_navint_interp(0, ptr(), 10.0, 0, 0, &heave, &roll, &pitch, &error), QZ_FAILURE);
  EXPECT_EQ(error, QZ_ERROR_NOT_ENOUGH_DATA);
}

TEST_F(NavintTest, EmptyListsFailUntilOneAdd) {
  double a = 9, b = 9, c = 9;
  struct Interp {
    const char *name;
    std::function<int()> call;
    std::function<void()> add;
  };
  const Interp lists[] = {
      {"nav", [&] { return qz_navint_interp(0, ptr(), 10.0, 0, 0, &a, &b, &c, &error); },
       [&] { qz_navint_add(0, ptr(), 1.0, 1, 1, &error); }},
      {"prj", [&] { return qz_navint_prjinterp(0, ptr(), 10.0, 0, 0, &a, &b, &c, &error); },
       [&] { qz_navint_add(0, ptr(), 1.0, 1, 1, &error); }},
      {"att", [&] { return qz_attint_interp(0, ptr(), 10.0, &a, &b, &c, &error); },
       [&] { qz_attint_add(0, ptr(), 1.0, 1, 1, 1, &error); }},
      {"hed", [&] { return qz_hedint_interp(0, ptr(), 10.0, &a, &error); },
       [&] { qz_hedint_add(0, ptr(), 1.0, 1, &error); }},
      {"dep", [&] { return qz_depint_interp(0, ptr(), 10.0, &a, &error); },
       [&] { qz_depint_add(0, ptr(), 1.0, 1, &error); }},
      {"alt", [&] { return qz_altint_interp(0, ptr(), 10.0, &a, &error); },
       [&] { qz_altint_add(0, ptr(), 1.0, 1, &error); }},
  };
  for (const auto &l : lists) {
    renew();
    a = b = c = 9;
    error = 0;
    EXPECT_EQ(l.call(), 0) << l.name;
    EXPECT_EQ(error, QZ_ERROR_NOT_ENOUGH_DATA) << l.name;
    EXPECT_EQ(a, 0.0) << l.name;
    l.add();
    error = 0;
    EXPECT_EQ(l.call(), 1) << l.name;
    EXPECT_EQ(error, 0) << l.name;
  }
}

TEST_F(NavintTest, SingleAddsKeepNewestAndSlide) {
  EXPECT_EQ(qz_depint_add(0, ptr(), 5.0, 1.0, &error), 1);
  EXPECT_EQ(qz_depint_add(0, ptr(), 5.0, 2.0, &error), 1);  // same time: ignored
  EXPECT_EQ(qz_depint_add(0, ptr(), 4.0, 3.0, &error), 1);  // older: ignored
  EXPECT_EQ(qz_depint_add(0, ptr(), NAN, 3.0, &error), 1);  // no time: ignored
  EXPECT_EQ(desc->nsonardepth, 1);
  EXPECT_EQ(desc->sonardepth_sonardepth[0], 1.0);

  for (int k = 0; k <= kMax; ++k) qz_navint_add(0, ptr(), 100.0 + k, k, -k, &error);
  EXPECT_EQ(desc->nfix, kMax);
  EXPECT_EQ(desc->fix_time_d[0], 101.0);
  EXPECT_EQ(desc->fix_time_d[kMax - 1], 100.0 + kMax);
  EXPECT_EQ(desc->fix_lat[kMax - 1], -kMax);
}

TEST_F(NavintTest, BatchAddsDropOldestAndNeverOverrun) {
  std::vector<double> t(25000), v(25000);
  for (int k = 0; k < 25000; ++k) {
    t[k] = k;
    v[k] = 1000.0 + k;
  }
  ASSERT_EQ(qz_attint_nadd(0, ptr(), 9950, t.data(), v.data(), v.data(), v.data(), &error), 1);
  ASSERT_EQ(desc->nattitude, 9950);
  ASSERT_EQ(qz_attint_nadd(0, ptr(), 100, t.data() + 9950, v.data() + 9950, v.data(), v.data(), &error), 1);
  EXPECT_EQ(desc->nattitude, kMax);
  EXPECT_EQ(desc->attitude_time_d[0], 50.0);
  EXPECT_EQ(desc->attitude_time_d[kMax - 100], 9950.0);
  EXPECT_EQ(desc->attitude_heave[kMax - 1], 1000.0 + 10049);

  // More than a whole list in one batch keeps the newest entries.
  ASSERT_EQ(qz_hedint_nadd(0, ptr(), 25000, t.data(), v.data(), &error), 1);
  EXPECT_EQ(desc->nheading, kMax);
  EXPECT_EQ(desc->heading_time_d[0], 15000.0);
  EXPECT_EQ(desc->heading_time_d[kMax - 1], 24999.0);
  ASSERT_EQ(qz_hedint_nadd(0, ptr(), 0, nullptr, nullptr, &error), 1);
  ASSERT_EQ(qz_hedint_nadd(0, ptr(), -3, nullptr, nullptr, &error), 1);
  EXPECT_EQ(desc->nheading, kMax);
}

// A list that slides for a long time, by single entries and by batches of
// sizes that do not divide its length, always holds exactly the newest
// entries in every column, interpolates inside them, and releases whole.
TEST_F(NavintTest, LongSlidesKeepTheNewestEntries) {
  const int before = tracked_blocks();
  constexpr int kTotal = 5 * kMax + 123;
  std::vector<double> t(kTotal), v(kTotal);
  for (int k = 0; k < kTotal; ++k) {
    t[k] = k;
    v[k] = 0.5 * k;
  }
  auto window_ok = [&](int n, const double *time, const double *value, int added) {
    if (n != std::min(added, kMax)) return false;
    for (int i = 0; i < n; i += 997)
      if (time[i] != added - n + i || value[i] != 0.5 * (added - n + i)) return false;
    return time[n - 1] == added - 1 && value[n - 1] == 0.5 * (added - 1);
  };
  int added = 0;
  for (int batch : {9000, 3000, 137, 4999, 1, 10000, 2500, 7777, 64, 8191}) {
    for (int rounds = 0; rounds < 3 && added + batch <= kTotal; ++rounds) {
      ASSERT_EQ(qz_attint_nadd(0, ptr(), batch, t.data() + added, v.data() + added, v.data() + added,
                               v.data() + added, &error),
                1);
      added += batch;
      ASSERT_TRUE(window_ok(desc->nattitude, desc->attitude_time_d, desc->attitude_pitch, added))
          << "after " << added;
      double h = 0, r = 0, p = 0;
      ASSERT_EQ(qz_attint_interp(0, ptr(), added - 1.5, &h, &r, &p, &error), 1);
      EXPECT_EQ(r, 0.5 * (added - 1.5));
    }
  }
  for (int k = 0; k < kTotal; ++k) {
    ASSERT_EQ(qz_depint_add(0, ptr(), t[k], v[k], &error), 1);
    if (k % 2501 == 0 || k == kTotal - 1) {
      ASSERT_TRUE(window_ok(desc->nsonardepth, desc->sonardepth_time_d, desc->sonardepth_sonardepth, k + 1))
          << "after " << k + 1;
    }
  }
  EXPECT_EQ(tracked_blocks(), before + 2);
  qz::release_interp_lists(desc.get());
  EXPECT_EQ(tracked_blocks(), before);
}

// A full list slides for every entry: after several lists' worth of single
// and batch adds it still holds exactly the newest entries of every column
// in order, interpolates between them, and gives back every block.
TEST_F(NavintTest, LongSlideKeepsTheNewestEntriesOfEveryColumn) {
  const int before = tracked_blocks();
  double next = 0.0;
  auto check = [&](const char *when) {
    SCOPED_TRACE(when);
    ASSERT_EQ(desc->nattitude, kMax);
    const double first = next - kMax;
    for (int k = 0; k < kMax; ++k) {
      ASSERT_EQ(desc->attitude_time_d[k], first + k) << k;
      ASSERT_EQ(desc->attitude_heave[k], 0.5 * (first + k)) << k;
      ASSERT_EQ(desc->attitude_roll[k], -(first + k)) << k;
      ASSERT_EQ(desc->attitude_pitch[k], 2.0 * (first + k)) << k;
    }
    double heave = 0, roll = 0, pitch = 0;
    ASSERT_EQ(qz_attint_interp(0, ptr(), next - 10.5, &heave, &roll, &pitch, &error), QZ_SUCCESS);
    EXPECT_DOUBLE_EQ(roll, -(next - 10.5));
  };
  auto add = [&](int n) {
    for (int k = 0; k < n; ++k, next += 1.0)
      ASSERT_EQ(qz_attint_add(0, ptr(), next, 0.5 * next, -next, 2.0 * next, &error), QZ_SUCCESS);
  };
  add(kMax + 1);
  check("one past full");
  add(kMax / 3);
  check("a third of a list on");
  add(3 * kMax + 7);
  check("three lists on");
  std::vector<double> t(kMax / 2), h(t.size()), r(t.size()), p(t.size());
  for (size_t k = 0; k < t.size(); ++k, next += 1.0) {
    t[k] = next;
    h[k] = 0.5 * next;
    r[k] = -next;
    p[k] = 2.0 * next;
  }
  ASSERT_EQ(qz_attint_nadd(0, ptr(), static_cast<int>(t.size()), t.data(), h.data(), r.data(), p.data(), &error),
            QZ_SUCCESS);
  check("after a batch of half a list");
  add(1);
  check("and one more");
  qz::release_interp_lists(desc.get());
  EXPECT_EQ(tracked_blocks(), before);
}

TEST_F(NavintTest, UnsortedBatchesStayInsideTheList) {
  // Times out of order, repeated, and a list whose ends are equal.
  const std::vector<std::vector<double>> batches = {
      {50, 40, 30, 20, 10}, {10, 30, 20, 5, 60, 10}, {7, 7, 7}, {1, 9, 2, 8, 3, 7, 4, 6}};
  for (const auto &times : batches) {
    renew();
    const int n = static_cast<int>(times.size());
    ASSERT_EQ(qz_attint_nadd(0, ptr(), n, times.data(), times.data(), times.data(), times.data(), &error), 1);
    ASSERT_EQ(qz_hedint_nadd(0, ptr(), n, times.data(), times.data(), &error), 1);
    const auto [lo, hi] = std::minmax_element(times.begin(), times.end());
    for (double q = -5.0; q <= 70.0; q += 0.25) {
      double h = 0, r = 0, p = 0, hd = 0;
      ASSERT_EQ(qz_attint_interp(0, ptr(), q, &h, &r, &p, &error), 1);
      ASSERT_EQ(qz_hedint_interp(0, ptr(), q, &hd, &error), 1);
      EXPECT_TRUE(h >= *lo && h <= *hi) << q << " gives " << h;
      EXPECT_TRUE(hd >= *lo && hd <= *hi) << q << " gives " << hd;
    }
  }
}

// The attitude and heading of many times at once (a ping's beams) are bit
// for bit those of one time at a time, over lists of every shape and times
// before, on, between and after their entries, repeated and out of order.
TEST_F(NavintTest, ManyTimesAtOnceAreThoseOfOneAtATime) {
  std::vector<double> regular(60);
  for (size_t k = 0; k < regular.size(); ++k) regular[k] = 1000.0 + 0.01 * static_cast<double>(k);
  struct Case {
    const char *name;
    std::vector<double> times;  // of the list, added as one batch
  };
  const Case cases[] = {
      {"empty", {}},
      {"one entry", {5.0}},
      {"two entries", {5.0, 6.0}},
      {"uneven, with gaps", {0.0, 0.5, 0.7, 3.0, 3.01, 3.02, 10.0}},
      {"regular", regular},
      {"out of order, repeated", {10, 30, 20, 5, 60, 10}},
      {"equal ends", {7, 7, 7}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    renew();
    const int n = static_cast<int>(c.times.size());
    std::vector<double> heave(n), roll(n), pitch(n), heading(n);
    for (int k = 0; k < n; ++k) {
      heave[k] = 0.1 * k - 0.3;
      roll[k] = std::sin(1.7 * k) * 4.0;
      pitch[k] = 1.0 / (k + 3.0);
      heading[k] = std::fmod(340.0 + 9.7 * k, 360.0);  // across north and back
    }
    ASSERT_EQ(qz_attint_nadd(0, ptr(), n, c.times.data(), heave.data(), roll.data(), pitch.data(), &error), 1);
    ASSERT_EQ(qz_hedint_nadd(0, ptr(), n, c.times.data(), heading.data(), &error), 1);

    // Every entry, the midpoints and a little either side of each, the
    // ends and beyond, repeated, rising then falling as a ping's beams do.
    std::vector<double> q = {-1e9, -1.0, 0.0, 1e9, NAN};
    for (int k = 0; k < n; ++k) {
      const double tk = c.times[k];
      q.insert(q.end(), {tk, tk, tk - 1e-9, tk + 1e-9, tk - 0.004, tk + 0.5});
      if (k > 0) q.push_back(0.5 * (tk + c.times[k - 1]));
    }
    for (int k = n - 1; k >= 0; --k) q.push_back(c.times[k] + 0.003);
    const size_t m = q.size();

    std::vector<double> h(m, 9.0), r(m, 9.0), p(m, 9.0), hd(m, 9.0);
    EXPECT_EQ(qz::attitude_at(desc.get(), q, h.data(), r.data(), p.data()), n > 0);
    EXPECT_EQ(qz::heading_at(desc.get(), q, hd.data()), n > 0);
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (size_t i = 0; i < m; ++i) {
      double h1 = 9, r1 = 9, p1 = 9, hd1 = 9;
      qz_attint_interp(0, ptr(), q[i], &h1, &r1, &p1, &error);
      qz_hedint_interp(0, ptr(), q[i], &hd1, &error);
      EXPECT_EQ(bits(h[i]), bits(h1)) << "time " << q[i];
      EXPECT_EQ(bits(r[i]), bits(r1)) << "time " << q[i];
      EXPECT_EQ(bits(p[i]), bits(p1)) << "time " << q[i];
      EXPECT_EQ(bits(hd[i]), bits(hd1)) << "time " << q[i];
    }
    if (n == 0) {
      EXPECT_EQ(h[0], 0.0);
    }
  }
}

TEST_F(NavintTest, HeadingAcrossNorth) {
  struct Case {
    double h0, h1, f, want;
  };
  const Case cases[] = {
      {350, 10, 0.5, 360}, {10, 350, 0.5, 0}, {350, 10, 0.25, 355}, {90, 270, 0.5, 180}, {350, 10, 0.75, 5},
  };
  for (const auto &c : cases) {
    renew();
    qz_hedint_add(0, ptr(), 100.0, c.h0, &error);
    qz_hedint_add(0, ptr(), 200.0, c.h1, &error);
    double h = -1;
    ASSERT_EQ(qz_hedint_interp(0, ptr(), 100.0 + 100.0 * c.f, &h, &error), 1);
    EXPECT_NEAR(h, c.want, 1e-9) << c.h0 << "->" << c.h1 << " at " << c.f;
    ASSERT_EQ(qz_hedint_interp(0, ptr(), 50.0, &h, &error), 1);
    EXPECT_EQ(h, c.h0);
    ASSERT_EQ(qz_hedint_interp(0, ptr(), 250.0, &h, &error), 1);
    EXPECT_EQ(h, c.h1);
  }
}

TEST_F(NavintTest, OtherListsHoldTheirEnds) {
  for (int k = 0; k < 5; ++k) {
    qz_attint_add(0, ptr(), 10.0 * k, k, 2.0 * k, -k, &error);
    qz_altint_add(0, ptr(), 10.0 * k, 100.0 + k, &error);
  }
  struct Case {
    double t, heave, roll, pitch, alt;
  };
  const Case cases[] = {
      {-100, 0, 0, 0, 100},
      {0, 0, 0, 0, 100},
      {5, 0.5, 1, -0.5, 100.5},
      {20, 2, 4, -2, 102},
      {37.5, 3.75, 7.5, -3.75, 103.75},
      {40, 4, 8, -4, 104},
      {1e6, 4, 8, -4, 104},
  };
  for (const auto &c : cases) {
    double h, r, p, a;
    ASSERT_EQ(qz_attint_interp(0, ptr(), c.t, &h, &r, &p, &error), 1);
    ASSERT_EQ(qz_altint_interp(0, ptr(), c.t, &a, &error), 1);
    EXPECT_NEAR(h, c.heave, 1e-12) << c.t;
    EXPECT_NEAR(r, c.roll, 1e-12) << c.t;
    EXPECT_NEAR(p, c.pitch, 1e-12) << c.t;
    EXPECT_NEAR(a, c.alt, 1e-12) << c.t;
  }
}

TEST_F(NavintTest, NavigationExtrapolatesFromHeadingAndSpeed) {
  const double lon0 = -123.0, lat0 = 45.0;
  double mtodeglon, mtodeglat;
  ASSERT_EQ(qz_coor_scale(0, lat0, &mtodeglon, &mtodeglat), 1);
  qz_navint_add(0, ptr(), 1000.0, lon0, lat0, &error);

  double lon, lat, speed;
  // One fix without a speed: the fix itself for any time, speed 0.
  ASSERT_EQ(qz_navint_interp(0, ptr(), 5000.0, 90.0, 0.0, &lon, &lat, &speed, &error), 1);
  EXPECT_EQ(lon, lon0);
  EXPECT_EQ(lat, lat0);
  EXPECT_EQ(speed, 0.0);
  // 3.6 km/h due east for 10 s: 10 m east.
  ASSERT_EQ(qz_navint_interp(0, ptr(), 1010.0, 90.0, 3.6, &lon, &lat, &speed, &error), 1);
  EXPECT_NEAR(lon, lon0 + 10.0 * mtodeglon, 1e-12);
  EXPECT_NEAR(lat, lat0, 1e-12);
  EXPECT_EQ(speed, 3.6);

  // 200 fixes due north: 1 m/s for the first 100, then 2 m/s.
  renew();
  double y = 0.0;
  for (int k = 0; k < 200; ++k) {
    qz_navint_add(0, ptr(), 1000.0 + k, lon0, lat0 + y * mtodeglat, &error);
    y += k < 100 ? 1.0 : 2.0;
  }
  const double last_lat = desc->fix_lat[199];
  ASSERT_EQ(qz_coor_scale(0, last_lat, &mtodeglon, &mtodeglat), 1);
  // After the last fix the speed comes from the last 51 fixes: 2 m/s = 7.2 km/h
  // (within the change of scale over 300 m of latitude).
  ASSERT_EQ(qz_navint_interp(0, ptr(), 1199.0 + 5.0, 0.0, 0.0, &lon, &lat, &speed, &error), 1);
  EXPECT_NEAR(speed, 7.2, 1e-4);
  EXPECT_NEAR(lat, last_lat + 10.0 * mtodeglat, 1e-9);
  EXPECT_NEAR(lon, lon0, 1e-12);
  // Before the first fix, heading 180 means moving south before it: backwards in time goes north.
  ASSERT_EQ(qz_navint_interp(0, ptr(), 1000.0 - 10.0, 180.0, 3.6, &lon, &lat, &speed, &error), 1);
  EXPECT_NEAR(lat, lat0 + 10.0 * mtodeglat, 1e-9);
  // Inside: linear between the bracketing fixes, exact at the first.
  ASSERT_EQ(qz_navint_interp(0, ptr(), 1000.0, 0.0, 0.0, &lon, &lat, &speed, &error), 1);
  EXPECT_EQ(lat, lat0);
  ASSERT_EQ(qz_navint_interp(0, ptr(), 1150.5, 0.0, 0.0, &lon, &lat, &speed, &error), 1);
  EXPECT_NEAR(lat, (desc->fix_lat[150] + desc->fix_lat[151]) / 2.0, 1e-12);
}

// The scale at the last fix's latitude is kept from call to call: after a
// fix at another latitude (or one beyond the poles), and on another
// descriptor, every position and speed is, bit for bit, what a first call on
// a fresh thread gives.
TEST_F(NavintTest, ScaleFollowsTheLastFix) {
  auto interp = [&](double time_d) {
    std::array<double, 3> out{};  // lon, lat, speed
    int e = 0;
    EXPECT_EQ(qz_navint_interp(0, ptr(), time_d, 30.0, 0.0, &out[0], &out[1], &out[2], &e), QZ_SUCCESS);
    return out;
  };
  auto same_as_fresh = [&](double time_d) {
    const std::array<double, 3> warm = interp(time_d);
    std::array<double, 3> cold{};
    std::thread([&] { cold = interp(time_d); }).join();
    for (int i = 0; i < 3; i++) EXPECT_EQ(std::bit_cast<std::uint64_t>(warm[i]), std::bit_cast<std::uint64_t>(cold[i])) << i;
  };
  struct Fix {
    double time_d, lon, lat;
  };
  // Each fix is followed by positions after it (extrapolated with the scale)
  // and between it and the one before.
  constexpr Fix fixes[] = {{100.0, 10.0, 20.0}, {110.0, 10.001, 20.0005}, {120.0, 10.0015, 60.0},
                           {130.0, 10.002, 95.0}, {140.0, 10.0025, -33.0}};
  for (const Fix &f : fixes) {
    SCOPED_TRACE(testing::Message() << "fix at latitude " << f.lat);
    ASSERT_EQ(qz_navint_add(0, ptr(), f.time_d, f.lon, f.lat, &error), QZ_SUCCESS);
    same_as_fresh(f.time_d + 4.0);
    same_as_fresh(f.time_d - 3.0);
  }
  renew();  // another file, its last fix at the same latitude as one before
  ASSERT_EQ(qz_navint_add(0, ptr(), 500.0, 11.0, 20.0, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_navint_add(0, ptr(), 510.0, 11.002, 60.0, &error), QZ_SUCCESS);
  same_as_fresh(515.0);
}

// The heading's sine and cosine are kept from call to call: with the
// heading changing between calls, and back, every position extrapolated
// before the first fix and after the last is, bit for bit, what a first
// call on a fresh thread gives.
TEST_F(NavintTest, ExtrapolationFollowsEachHeading) {
  ASSERT_EQ(qz_navint_add(0, ptr(), 100.0, 10.0, 20.0, &error), QZ_SUCCESS);
  ASSERT_EQ(qz_navint_add(0, ptr(), 110.0, 10.001, 20.0005, &error), QZ_SUCCESS);
  auto interp = [&](double time_d, double heading) {
    std::array<double, 2> out{};  // lon, lat
    double speed = 0.0;
    int e = 0;
    EXPECT_EQ(qz_navint_interp(0, ptr(), time_d, heading, 7.2, &out[0], &out[1], &speed, &e), QZ_SUCCESS);
    return out;
  };
  for (const double heading : {30.0, 30.0, 95.5, 30.0, 0.0, -0.0, 359.9, 95.5}) {
    for (const double time_d : {96.0, 117.0}) {
      SCOPED_TRACE(testing::Message() << "heading " << heading << " at " << time_d);
      const std::array<double, 2> warm = interp(time_d, heading);
      std::array<double, 2> cold{};
      std::thread([&] { cold = interp(time_d, heading); }).join();
      for (int i = 0; i < 2; i++)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(warm[i]), std::bit_cast<std::uint64_t>(cold[i])) << i;
    }
  }
}

// One wild fix (a receiver's 0/0 before its first real fix, a jump) must
// not carry the positions extrapolated after the real fixes away with it:
// the speed it implies is impossible, so the last pair of fixes gives the
// speed, or none when that pair holds the wild fix.
TEST_F(NavintTest, WildFixDragsNoExtrapolation) {
  const double lon0 = -63.5, lat0 = 44.57, step = 1.0e-5;  // about 1.1 m/s north
  struct Case {
    const char *name;
    double wild_lon, wild_lat;
    bool wild_last;  // the wild fix comes after the real ones
    double want_dlat;  // latitude half a second after the last fix, less the last fix's
  };
  const Case cases[] = {
      {"zero position first", 0.0, 0.0, false, 0.5 * step},
      {"a degree south first", lon0, lat0 - 1.0, false, 0.5 * step},
      {"a degree north last", lon0, lat0 + 1.0, true, 0.0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    renew();
    double t = 1000.0;
    if (!c.wild_last) qz_navint_add(0, ptr(), t++, c.wild_lon, c.wild_lat, &error);
    for (int k = 0; k < 10; ++k) qz_navint_add(0, ptr(), t++, lon0, lat0 + k * step, &error);
    if (c.wild_last) qz_navint_add(0, ptr(), t++, c.wild_lon, c.wild_lat, &error);
    const int n = desc->nfix;
    double lon = 0, lat = 0, speed = -1;
    ASSERT_EQ(qz_navint_interp(0, ptr(), desc->fix_time_d[n - 1] + 0.5, 0.0, 0.0, &lon, &lat, &speed, &error), 1);
    EXPECT_NEAR(lat - desc->fix_lat[n - 1], c.want_dlat, 1e-9);
    EXPECT_NEAR(lon, desc->fix_lon[n - 1], 1e-12);
    EXPECT_LT(speed, 10.0);
  }
  // Projected fixes: 0/0 first, then 2 m/s east.
  renew();
  qz_navint_add(0, ptr(), 0.0, 0.0, 0.0, &error);
  for (int k = 1; k <= 10; ++k) qz_navint_add(0, ptr(), k, 500000.0 + 2.0 * k, 4000000.0, &error);
  double e = 0, nn = 0, speed = 0;
  ASSERT_EQ(qz_navint_prjinterp(0, ptr(), 10.5, 90.0, 0.0, &e, &nn, &speed, &error), 1);
  EXPECT_NEAR(e, 500021.0, 1e-6);
  EXPECT_NEAR(nn, 4000000.0, 1e-6);
  EXPECT_NEAR(speed, 7.2, 1e-9);
}

// A survey that crosses the 180 meridian (or 0 in a 0..360 convention)
// goes the short way: halfway between the fixes either side is on the
// meridian, not on the far side of the earth, in the convention of the
// fixes; and the speed is that of the short way.
TEST_F(NavintTest, NavigationCrossesTheMeridianTheShortWay) {
  struct Case {
    double lon0, lon1;  // fixes 10 s apart on the equator, 0.02 degrees apart
    double west;        // the fixes' convention: west to west + 360
  };
  const Case cases[] = {
      {179.99, -179.99, -180.0}, {-179.99, 179.99, -180.0}, {359.99, 0.01, 0.0},
      {0.01, 359.99, 0.0},       {-0.01, -359.99, -360.0},  {179.97, 179.99, -180.0},
  };
  double mtodeglon, mtodeglat;
  ASSERT_EQ(qz_coor_scale(0, 0.0, &mtodeglon, &mtodeglat), 1);
  const double want_speed = 0.02 / mtodeglon * 3.6 / 10.0;  // km/h over the short way
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.lon0 << " to " << c.lon1);
    renew();
    qz_navint_add(0, ptr(), 100.0, c.lon0, 0.0, &error);
    qz_navint_add(0, ptr(), 110.0, c.lon1, 0.0, &error);
    const double step = std::remainder(c.lon1 - c.lon0, 360.0);
    for (const double f : {0.25, 0.5, 0.75}) {
      double lon = 0.0, lat = 0.0, speed = 0.0;
      ASSERT_EQ(qz_navint_interp(0, ptr(), 100.0 + 10.0 * f, 90.0, 0.0, &lon, &lat, &speed, &error), 1);
      EXPECT_NEAR(std::remainder(lon - c.lon0 - f * step, 360.0), 0.0, 1e-9) << f;
      EXPECT_GE(lon, c.west) << f;
      EXPECT_LE(lon, c.west + 360.0) << f;
      EXPECT_NEAR(speed, want_speed, 1e-6);
    }
  }
}

// Extrapolated near a pole the position stays a position: carried north
// past the pole it is held at it, and moved east at the pole (where a
// metre is some 1e11 degrees of longitude) it stays within half a turn of
// the fix.
TEST_F(NavintTest, ExtrapolationNearAPoleStaysOnTheGlobe) {
  struct Case {
    double lat, heading;
  };
  const Case cases[] = {{89.9999, 0.0}, {-89.9999, 180.0}, {90.0, 90.0}, {-90.0, 270.0}, {90.0, 45.0}, {89.9, 90.0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.lat << " heading " << c.heading);
    renew();
    qz_navint_add(0, ptr(), 100.0, 10.0, c.lat, &error);
    for (const double time_d : {40.0, 200.0}) {  // before and after the fix
      double lon = 0.0, lat = 0.0, speed = 0.0;
      ASSERT_EQ(qz_navint_interp(0, ptr(), time_d, c.heading, 36.0, &lon, &lat, &speed, &error), 1);
      EXPECT_LE(std::fabs(lat), 90.0) << time_d;
      EXPECT_LE(std::fabs(lon - 10.0), 180.0) << time_d;
    }
  }
  // Away from the poles the position moves as far as it is carried.
  double mtodeglon, mtodeglat;
  ASSERT_EQ(qz_coor_scale(0, 89.9, &mtodeglon, &mtodeglat), 1);
  double lon = 0.0, lat = 0.0, speed = 0.0;
  ASSERT_EQ(qz_navint_interp(0, ptr(), 110.0, 90.0, 36.0, &lon, &lat, &speed, &error), 1);
  EXPECT_NEAR(lon, 10.0 + 100.0 * mtodeglon, 1e-9);
}

// A position that does not move needs no heading: with no speed, or at the
// fix's own time, the fix itself comes back even when the heading a record
// gave is no number.
TEST_F(NavintTest, StillPositionNeedsNoHeading) {
  struct Case {
    int nfix;
    double rawspeed, time_d;
  };
  const Case cases[] = {{1, 0.0, 50.0}, {1, 0.0, 300.0}, {1, 3.6, 100.0}, {2, 0.0, 300.0}, {2, 0.0, 50.0}};
  for (const double heading : {NAN, INFINITY, -INFINITY}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(testing::Message() << c.nfix << " fixes, heading " << heading << " at " << c.time_d);
      renew();
      for (int k = 0; k < c.nfix; ++k) qz_navint_add(0, ptr(), 100.0 + 10.0 * k, -63.5, 44.5, &error);
      double lon = 0.0, lat = 0.0, speed = -1.0;
      ASSERT_EQ(qz_navint_interp(0, ptr(), c.time_d, heading, c.rawspeed, &lon, &lat, &speed, &error), 1);
      EXPECT_EQ(lon, -63.5);
      EXPECT_EQ(lat, 44.5);
      double e = 0.0, n = 0.0;
      ASSERT_EQ(qz_navint_prjinterp(0, ptr(), c.time_d, heading, c.rawspeed, &e, &n, &speed, &error), 1);
      EXPECT_EQ(e, -63.5);
      EXPECT_EQ(n, 44.5);
    }
  }
}

TEST_F(NavintTest, ProjectedNavigation) {
  qz_navint_add(0, ptr(), 0.0, 500000.0, 4000000.0, &error);
  qz_navint_add(0, ptr(), 100.0, 500300.0, 4000400.0, &error);  // 5 m/s
  double e, n, speed;
  ASSERT_EQ(qz_navint_prjinterp(0, ptr(), 50.0, 0.0, 0.0, &e, &n, &speed, &error), 1);
  EXPECT_NEAR(e, 500150.0, 1e-9);
  EXPECT_NEAR(n, 4000200.0, 1e-9);
  EXPECT_NEAR(speed, 18.0, 1e-9);
  ASSERT_EQ(qz_navint_prjinterp(0, ptr(), 110.0, 90.0, 0.0, &e, &n, &speed, &error), 1);
  EXPECT_NEAR(e, 500350.0, 1e-9);
  EXPECT_NEAR(n, 4000400.0, 1e-9);
}

}  // namespace

}  // namespace test_navint
