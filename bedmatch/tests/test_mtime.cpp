/*
 * Exercises the clocks, delays, stopwatch and mutex wrappers against the real system clock. Delays
 * are timed with the elapsed clock, so its test of not running backwards underlies the delay test.
 * The stopwatch and mutex tests walk each object from creation to destruction and expect the
 * destroy call to null the caller's pointer.
 */
#include <gtest/gtest.h>

#include <string>

#include "bedmatch/mthread.h"
#include "bedmatch/mtime.h"

namespace test_mtime {

TEST(Clock, WallClockIsRealAndElapsedClockMoves) {
  double wall = mtime_dtime();
  EXPECT_GT(wall, 1.6e9);  // seconds since 1970, not a stub
  double a = mtime_etime();
  double b = mtime_etime();
  EXPECT_GT(a, 0.0);
  EXPECT_LE(a, b);
  EXPECT_EQ(mtime_clock_getres(0, nullptr), -1);
  EXPECT_EQ(mtime_clock_setres(0, nullptr), -1);
}

TEST(Delay, SleepsForTheRequestedTime) {
  struct Case {
    const char *what;
    int (*sleep)();
    // Shortest acceptable elapsed time, set 1 ms below the request to absorb clock granularity.
    double min_s;
    // The delay calls return 1 after a real wait and 0 when asked for no time.
    int result;
  };
  const Case cases[] = {
      // Just over a second: the whole second and the rest both sleep.
      {"ms 1010", [] { return mtime_delay_ms(1010); }, 1.009, 1},
      {"ms 0", [] { return mtime_delay_ms(0); }, 0.0, 0},
      {"ns 1.01e9", [] { return mtime_delay_ns(1010000000); }, 1.009, 1},
      {"ns 20e6", [] { return mtime_delay_ns(20000000); }, 0.019, 1},
      {"ns 0", [] { return mtime_delay_ns(0); }, 0.0, 0},
  };
  for (const Case &c : cases) {
    double t0 = mtime_etime();
    EXPECT_EQ(c.sleep(), c.result) << c.what;
    double took = mtime_etime() - t0;
    EXPECT_GE(took, c.min_s) << c.what;
    // The half second of slack allows for scheduling delay yet still catches a request that sleeps
    // a whole second too long.
    EXPECT_LT(took, c.min_s + 0.5) << c.what;
  }
}

TEST(Stopwatch, SplitsResizeClearAndFree) {
  mtime_stopwatch *sw = nullptr;
  mtime_sw_new(&sw, 2);
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->split_n, 2u);
  mtime_alloc_splits(sw, 4);
  ASSERT_EQ(sw->split_n, 4u);
  for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(sw->splits[i], 0.0);
  // Set to a nonzero value so that the clear has something to undo; the fresh splits were already
  // zero.
  sw->splits[3] = 5.0;
  mtime_clr_splits(sw);
  EXPECT_EQ(sw->splits[3], 0.0);
  mtime_sw_new(&sw, 0);  // replaces and frees the old one
  ASSERT_NE(sw, nullptr);
  EXPECT_EQ(sw->splits, nullptr);
  // A count of zero is accepted and leaves the stopwatch without splits.
  mtime_alloc_splits(sw, 0);
  EXPECT_EQ(sw->split_n, 0u);
  mtime_sw_destroy(&sw);
  EXPECT_EQ(sw, nullptr);
}

TEST(Mutex, LockUnlockAndNullHandle) {
  EXPECT_EQ(mthread_mutex_lock(nullptr), -1);
  EXPECT_EQ(mthread_mutex_unlock(nullptr), -1);
  mframe_mutex *m = mthread_mutex_new();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(mthread_mutex_lock(m), 0);
  EXPECT_EQ(mthread_mutex_unlock(m), 0);
  mthread_mutex_destroy(&m);
  EXPECT_EQ(m, nullptr);
  mthread_mutex_destroy(&m);  // harmless twice
}

}  // namespace test_mtime
