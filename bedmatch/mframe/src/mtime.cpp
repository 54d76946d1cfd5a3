// Clocks, delays and stopwatches.
#include "bedmatch/mtime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr long kNsPerSec = 1000000000L;

// One relative sleep, resumed for the remainder when a signal interrupts it.
// 1 when it completed, 0 when the request was refused.
int sleep_once(time_t sec, long nsec) {
  timespec req{sec, nsec};
  timespec rem{};
  for (;;) {
    int rc = clock_nanosleep(CLOCK_MONOTONIC, 0, &req, &rem);
    if (rc == 0) return 1;
    // clock_nanosleep returns the error number itself and does not set errno, hence the test on
    // rc.
    if (rc != EINTR) return 0;
    // Sleeping the old req again would restart the full delay at each signal; rem holds only the
    // time still to go.
    req = rem;
  }
}

}  // namespace

extern "C" {

// Wall-clock seconds since the epoch, which can jump when the system time is set; 0.0 stands for a
// failed read.
double mtime_dtime(void) {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) return 0.0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double mtime_mdtime(double arg) {
  fprintf(stderr, "mtime_dtime - not implemented\n");
  return 0.0;
}

// Uses the monotonic clock, so the difference between two calls is not disturbed by setting the
// system time.
double mtime_etime(void) {
  timespec now{};
  if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return 0.0;
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int mtime_clock_getres(int clock_id, void *res) {
  return -1;
}

int mtime_clock_setres(int clock_id, void *res) {
  return -1;
}

int mtime_delay_ns(int32_t nsec) {
  if (nsec <= 0) return 0;
  // tv_nsec must stay below one second, so 1500000000 ns is split into 1 s and 500000000 ns.
  return sleep_once(nsec / kNsPerSec, nsec % kNsPerSec);
}

int mtime_delay_ms(uint32_t msec) {
  int status = 0;
  // Whole seconds are slept one at a time, then the rest: 2500 ms gives two sleeps of 1 s and one
  // of 500 ms.
  for (uint32_t s = 0; s < msec / 1000; s++) status = sleep_once(1, 0);
  uint32_t rem_ms = msec % 1000;
  if (rem_ms != 0) status = sleep_once(0, static_cast<long>(rem_ms) * 1000000L);
  return status;
}

void mtime_sw_destroy(mtime_stopwatch **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  free((*pself)->splits);
  free(*pself);
  *pself = nullptr;
}

// *pself must be null or a live stopwatch, as the old one is destroyed before the new one is
// stored.
void mtime_sw_new(mtime_stopwatch **pself, uint32_t split_n) {
  if (pself == nullptr) return;
  auto *sw = static_cast<mtime_stopwatch *>(calloc(1, sizeof(mtime_stopwatch)));
  if (sw != nullptr && split_n > 0) {
    sw->splits = static_cast<double *>(malloc(split_n * sizeof(double)));
    sw->split_n = sw->splits != nullptr ? split_n : 0;
  }
  mtime_sw_destroy(pself);
  *pself = sw;
}

// Old split values are not kept: the whole array is zeroed after resizing.
void mtime_alloc_splits(mtime_stopwatch *self, uint32_t n) {
  if (self == nullptr) return;
  if (n == 0) {
    free(self->splits);
    self->splits = nullptr;
    self->split_n = 0;
    return;
  }
  auto *grown = static_cast<double *>(realloc(self->splits, n * sizeof(double)));
  // A failed realloc leaves the old block allocated, so it is freed here and the stopwatch ends
  // with no splits.
  if (grown == nullptr) {
    free(self->splits);
    self->splits = nullptr;
    self->split_n = 0;
    return;
  }
  memset(grown, 0, n * sizeof(double));
  self->splits = grown;
  self->split_n = n;
}

void mtime_clr_splits(mtime_stopwatch *self) {
  if (self != nullptr && self->splits != nullptr && self->split_n > 0)
    memset(self->splits, 0, self->split_n * sizeof(double));
}

}  // extern "C"
