/* bedmatch statistics: event and status counters and measurements, logged
 * as comma-separated lines through a log. */
#ifndef BEDMATCH_MSTATS_H
#define BEDMATCH_MSTATS_H

#include "bedmatch/mlog.h"

MF_BEGIN_DECLS

/* mstats_log_stats flags. */
#define MSF_STATUS 0x1U
#define MSF_EVENT 0x2U
#define MSF_PSTAT 0x4U
#define MSF_ASTAT 0x8U

/* Label tables: event, status and measurement labels, in this order. */
#define MSLABEL_EVENT 0
#define MSLABEL_STATUS 1
#define MSLABEL_MEAS 2
#define MSLABEL_COUNT 3

typedef struct mstats_measurement_s {
  double start;
  double stop;
  double value;
} mstats_measurement;

typedef struct mstats_stat_s {
  uint64_t n;
  double sum;
  double min;
  double max;
  double avg;
} mstats_stat;

typedef struct mstats_s {
  double per_start;
  double per_dur;
  uint32_t ev_n;
  uint32_t st_n;
  uint32_t tm_n;
  uint32_t *events;
  uint32_t *status;
  mstats_measurement *measurements;
  mstats_stat *per_stats;
  mstats_stat *agg_stats;
  const char ***labels; /* caller's tables, not owned */
} mstats;

typedef struct mstats_profile_s {
  double t_start;
  double t_end;
  mstats *stats;
} mstats_profile;

/* Exported one-byte flag for programs; the library never touches it. */
extern bool g_mstat_test_quit;

mstats *mstats_new(uint32_t ev_n, uint32_t st_n, uint32_t tm_n, const char ***labels);
void mstats_destroy(mstats **pself);
mstats_profile *mstats_profile_new(uint32_t ev_n, uint32_t st_n, uint32_t tm_n, const char ***labels, double per_start,
                                   double per_dur);
void mstats_profile_destroy(mstats_profile **pself);
void mstats_set_period(mstats *self, double per_start, double per_dur);
void mstats_reset_pstats(mstats_stat *stats, uint32_t count);
int mstats_update_stats(mstats *self, uint32_t count);
int mstats_log_stats(mstats *self, double time, mlog_id_t log_id, uint32_t flags);
int mstats_log_counts(mlog_id_t log_id, const uint32_t *counts, double time, const char *type, const char **labels,
                      uint32_t count);
int mstats_log_timing(mlog_id_t log_id, const mstats_stat *stats, double time, const char *type, const char **labels,
                      uint32_t count);

MF_END_DECLS

#endif
