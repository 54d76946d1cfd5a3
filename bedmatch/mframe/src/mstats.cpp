// Running statistics: event and status counters and measurements, logged as
// comma-separated lines behind the log's time stamp.
#include "bedmatch/mstats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "bedmatch/mtime.h"

extern "C" {
bool g_mstat_test_quit = false;
}

namespace {

// Returns null for n == 0 without calling calloc, so mstats_new has to tell an empty group from a
// failed allocation by its count.
template <typename T>
T *zeroed(uint32_t n) {
  return n > 0 ? static_cast<T *>(calloc(n, sizeof(T))) : nullptr;
}

// Also cleans up a half-built object: mstats_new starts from calloc, so an array it could not get
// is null and free ignores it. The label table is not freed here.
void stats_free(mstats *self) {
  if (self == nullptr) return;
  free(self->events);
  free(self->status);
  free(self->measurements);
  free(self->per_stats);
  free(self->agg_stats);
  free(self);
}

void stat_update(mstats_stat *s, double value) {
  s->n++;
  s->sum += value;
  // The first sample sets both bounds. A min left at its zeroed start value would stay 0 for
  // positive data: after 5 and 8 it must be 5.
  if (s->n == 1) {
    s->min = value;
    s->max = value;
    return;
  }
  s->min = std::min(s->min, value);
  s->max = std::max(s->max, value);
  s->avg = s->sum / static_cast<double>(s->n);
}

// Gives null instead of indexing a missing table; the two log helpers then return -1 and the group
// is left out.
const char **label_table(const mstats *self, int which) {
  return self->labels != nullptr ? self->labels[which] : nullptr;
}

}  // namespace

extern "C" {

mstats *mstats_new(uint32_t ev_n, uint32_t st_n, uint32_t tm_n, const char ***labels) {
  auto *self = static_cast<mstats *>(calloc(1, sizeof(mstats)));
  if (self == nullptr) return nullptr;
  self->ev_n = ev_n;
  self->st_n = st_n;
  self->tm_n = tm_n;
  // Only the pointer is kept, so the label arrays must outlive this object.
  self->labels = labels;
  self->events = zeroed<uint32_t>(ev_n);
  self->status = zeroed<uint32_t>(st_n);
  self->measurements = zeroed<mstats_measurement>(tm_n);
  self->per_stats = zeroed<mstats_stat>(tm_n);
  self->agg_stats = zeroed<mstats_stat>(tm_n);
  // A null array counts as a failure only if its group was asked to hold something.
  bool ok = (ev_n == 0 || self->events != nullptr) && (st_n == 0 || self->status != nullptr) &&
            (tm_n == 0 || (self->measurements != nullptr && self->per_stats != nullptr && self->agg_stats != nullptr));
  if (!ok) {
    stats_free(self);
    return nullptr;
  }
  return self;
}

void mstats_destroy(mstats **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  stats_free(*pself);
  *pself = nullptr;
}

mstats_profile *mstats_profile_new(uint32_t ev_n, uint32_t st_n, uint32_t tm_n, const char ***labels, double per_start,
                                   double per_dur) {
  auto *self = static_cast<mstats_profile *>(calloc(1, sizeof(mstats_profile)));
  if (self == nullptr) return nullptr;
  self->t_start = mtime_dtime();
  self->t_end = 0.0;
  self->stats = mstats_new(ev_n, st_n, tm_n, labels);
  mstats_set_period(self->stats, per_start, per_dur);
  return self;
}

void mstats_profile_destroy(mstats_profile **pself) {
  if (pself == nullptr || *pself == nullptr) return;
  mstats_destroy(&(*pself)->stats);
  free(*pself);
  *pself = nullptr;
}

void mstats_set_period(mstats *self, double per_start, double per_dur) {
  if (self == nullptr) return;
  self->per_start = per_start;
  self->per_dur = per_dur;
}

// The next sample then has n == 1 again and sets min and max afresh. Because it takes a bare
// array, it can clear per_stats for a new period and leave agg_stats running.
void mstats_reset_pstats(mstats_stat *stats, uint32_t count) {
  if (stats == nullptr || count == 0) return;
  memset(stats, 0, count * sizeof(mstats_stat));
}

// A value goes into both the period and the aggregate statistics and is then set to 0, so it is
// not counted twice. A channel that is not written again before the next call adds a sample of 0.
int mstats_update_stats(mstats *self, uint32_t count) {
  if (self == nullptr) return -1;
  // Keeps the loop inside the three arrays, which hold tm_n entries.
  count = std::min(count, self->tm_n);
  for (uint32_t i = 0; i < count; i++) {
    double value = self->measurements[i].value;
    stat_update(&self->per_stats[i], value);
    stat_update(&self->agg_stats[i], value);
    self->measurements[i].value = 0.0;
  }
  return 0;
}

int mstats_log_counts(mlog_id_t log_id, const uint32_t *counts, double time, const char *type, const char **labels,
                      uint32_t count) {
  // labels needs at least count entries, as labels[i] is read without a further check.
  if (counts == nullptr || labels == nullptr || count == 0) return -1;
  for (uint32_t i = 0; i < count; i++) mlog_tprintf(log_id, "%.3lf,%s,%s,%u\n", time, type, labels[i], counts[i]);
  return 0;
}

int mstats_log_timing(mlog_id_t log_id, const mstats_stat *stats, double time, const char *type, const char **labels,
                      uint32_t count) {
  if (stats == nullptr || labels == nullptr || count == 0) return -1;
  for (uint32_t i = 0; i < count; i++) {
    const mstats_stat &s = stats[i];
    mlog_tprintf(log_id, "%.3lf,%s,%s,%llu,%1.3g,%1.3g,%1.3g\n", time, type, labels[i],
                 static_cast<unsigned long long>(s.n), s.min, s.max, s.avg);
  }
  return 0;
}

// flags may combine groups; the lines come out in the order status, events, period, aggregate.
// Logging resets nothing, so period figures run on until mstats_reset_pstats clears them.
int mstats_log_stats(mstats *self, double time, mlog_id_t log_id, uint32_t flags) {
  if (self == nullptr) return -1;
  // Each group is skipped when its array, its labels or its count is missing.
  if ((flags & MSF_STATUS) != 0 && self->status != nullptr && self->st_n > 0)
    mstats_log_counts(log_id, self->status, time, "s", label_table(self, MSLABEL_STATUS), self->st_n);
  if ((flags & MSF_EVENT) != 0 && self->events != nullptr && self->ev_n > 0)
    mstats_log_counts(log_id, self->events, time, "e", label_table(self, MSLABEL_EVENT), self->ev_n);
  if ((flags & MSF_PSTAT) != 0 && self->per_stats != nullptr && self->tm_n > 0)
    mstats_log_timing(log_id, self->per_stats, time, "p", label_table(self, MSLABEL_MEAS), self->tm_n);
  if ((flags & MSF_ASTAT) != 0 && self->agg_stats != nullptr && self->tm_n > 0)
    mstats_log_timing(log_id, self->agg_stats, time, "a", label_table(self, MSLABEL_MEAS), self->tm_n);
  return 0;
}

}  // extern "C"
