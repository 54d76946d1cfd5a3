/* bedmatch clocks, delays and stopwatches. */
#ifndef BEDMATCH_MTIME_H
#define BEDMATCH_MTIME_H

#include "bedmatch/mframe.h"

MF_BEGIN_DECLS

typedef struct mtime_stopwatch_s {
  double t_start;
  double t_stop;
  uint32_t split_n;
  double t_elapsed;
  double t_lap;
  double *splits; /* split_n entries, or null */
} mtime_stopwatch;

/* Wall-clock time in seconds since 1970-01-01 UTC. */
double mtime_dtime(void);
double mtime_mdtime(double arg);
/* Monotonic high-resolution seconds; only differences are meaningful. */
double mtime_etime(void);
int mtime_clock_getres(int clock_id, void *res);
int mtime_clock_setres(int clock_id, void *res);

/* 1 when the last sleep completed, 0 otherwise (also for nothing to sleep). */
int mtime_delay_ns(int32_t nsec);
int mtime_delay_ms(uint32_t msec);

void mtime_sw_new(mtime_stopwatch **pself, uint32_t split_n);
void mtime_sw_destroy(mtime_stopwatch **pself);
void mtime_alloc_splits(mtime_stopwatch *self, uint32_t n);
void mtime_clr_splits(mtime_stopwatch *self);

MF_END_DECLS

#endif
