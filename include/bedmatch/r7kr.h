/* 7k reader: client of a 7k centre over TCP, or reader of 7k frame files,
 * with validated and resynchronised frame reads and statistics. */
#ifndef BEDMATCH_R7KR_H
#define BEDMATCH_R7KR_H

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#include "bedmatch/mfile.h"
#include "bedmatch/mlog.h"
#include "bedmatch/msocket.h"
#include "bedmatch/mstats.h"
#include "bedmatch/r7k.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { R7KR_NEW = 0, R7KR_INITIALIZED = 1, R7KR_CONNECTED = 2, R7KR_SUBSCRIBED = 3 } r7kr_state;

/* Last error after a failed subscription; the first code after the
 * framework's own. */
#define R7KR_ESUBSCRIBE 8675324

/* Stream flags of the frame reads. */
typedef uint32_t r7kr_flags_t;
#define R7KR_NET_STREAM 0x100u
#define R7KR_NF_STREAM 0x200u
#define R7KR_DRF_STREAM 0x400u
#define R7KR_NF_RESYNC 0x800u
#define R7KR_DRF_RESYNC 0x1000u

/* Event counters of the reader's statistics. */
typedef enum {
  R7KR_EV_FRAME_VALID = 0,
  R7KR_EV_FRAME_INVALID,
  R7KR_EV_NF_VALID,
  R7KR_EV_DRF_VALID,
  R7KR_EV_NF_INVALID,
  R7KR_EV_DRF_INVALID,
  R7KR_EV_DRF_RESYNC,
  R7KR_EV_NF_RESYNC,
  R7KR_EV_NF_SHORT_READ,
  R7KR_EV_DRF_SHORT_READ,
  R7KR_EV_E_DRF_PROTO,
  R7KR_EV_E_NF_TOTALREC,
  R7KR_EV_E_NF_PACKETSZ,
  R7KR_EV_E_NF_OFFSET,
  R7KR_EV_E_NF_VER,
  R7KR_EV_E_NF_READ,
  R7KR_EV_E_SOCK,
  R7KR_EV_E_DRF_CHK,
  R7KR_EV_E_DRF_TIME,
  R7KR_EV_E_DRF_SIZE,
  R7KR_EV_E_DRF_SYNC,
  R7KR_EV_E_DRF_READ,
  R7KR_EV_E_FC_WRITE,
  R7KR_EV_FC_READ,
  R7KR_EV_FC_REFILL,
  R7KR_EV_COUNT
} r7kr_event_id;

/* Status counters. */
typedef enum {
  R7KR_STA_FRAME_VALID_BYTES = 0,
  R7KR_STA_NF_VALID_BYTES,
  R7KR_STA_DRF_VALID_BYTES,
  R7KR_STA_NF_INVAL_BYTES,
  R7KR_STA_DRF_INVAL_BYTES,
  R7KR_STA_SUB_FRAMES,
  R7KR_STA_COUNT
} r7kr_status_id;

/* Measurements. */
typedef enum { R7KR_MEA_FRAME_SKEW = 0, R7KR_MEA_COUNT } r7kr_meas_id;

typedef struct r7kr_reader_s {
  msock_socket *sockif;
  mfile_file *fileif; /* file readers only; owned by the caller */
  r7k_drfcon *fc;
  int32_t state;
  uint32_t sub_count;
  uint32_t *sub_list;
  mlog_id_t log_id; /* every good frame goes there; -1 for none */
  FILE *logstream;
  mstats *stats;
  char *host; /* 7k centre, kept for rebuilding the socket */
  int port;
} r7kr_reader;

/* The calling program's peer record; the comparators look at id only. */
typedef struct r7kr_peer_s {
  uint32_t id;
  void *user;
} r7kr_peer;

r7kr_reader *r7kr_reader_new(const char *host, int port, uint32_t capacity, const uint32_t *slist, uint32_t slist_len);
r7kr_reader *r7kr_freader_new(mfile_file *file, uint32_t capacity, const uint32_t *slist, uint32_t slist_len);
void r7kr_reader_destroy(r7kr_reader **pself);

int r7kr_reader_connect(r7kr_reader *self, bool replace_socket);
void r7kr_reader_reset_socket(r7kr_reader *self);
int r7kr_reader_set_file(r7kr_reader *self, mfile_file *file);
int r7kr_reader_flush(r7kr_reader *self, uint32_t len, int32_t count, uint32_t timeout_msec);

/* The reader's record-frame container. */
int64_t r7kr_reader_read(r7kr_reader *self, uint8_t *dest, uint32_t len);
int r7kr_reader_seek(r7kr_reader *self, uint32_t ofs);
int64_t r7kr_reader_tell(r7kr_reader *self);
int64_t r7kr_reader_frames(r7kr_reader *self);
r7k_drf *r7kr_reader_enumerate(r7kr_reader *self);
r7k_drf *r7kr_reader_next(r7kr_reader *self);
void r7kr_reader_purge(r7kr_reader *self);

void r7kr_reader_set_log(r7kr_reader *self, mlog_id_t id);
void r7kr_reader_set_logstream(r7kr_reader *self, FILE *log);
mstats *r7kr_reader_get_stats(r7kr_reader *self);
const char ***r7kr_reader_get_statlabels(void);
msock_socket *r7kr_reader_sockif(r7kr_reader *self);
mfile_file *r7kr_reader_fileif(r7kr_reader *self);
bool r7kr_reader_issub(const r7kr_reader *self, uint32_t record_type);
const char *r7kr_strstate(int32_t state);
void r7kr_reader_show(const r7kr_reader *self, bool verbose, uint16_t indent);
bool r7kr_peer_cmp(void *a, void *b);
bool r7kr_peer_vcmp(void *item, void *id);

/* Frame reads. newer_than (seconds since 1970, UTC; 0 for no limit) drops
 * record frames whose time stamp is not later. sync_bytes, when given,
 * receives the bytes skipped while resynchronising. */
int64_t r7kr_read_nf(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, double newer_than,
                     uint32_t timeout_msec, uint32_t *sync_bytes);
int64_t r7kr_read_drf(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, double newer_than,
                      uint32_t timeout_msec, uint32_t *sync_bytes);
int64_t r7kr_read_frame(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, double newer_than,
                        uint32_t timeout_msec, uint32_t *sync_bytes);
int64_t r7kr_read_stripped_frame(r7kr_reader *self, uint8_t *dest, uint32_t len, r7kr_flags_t flags, double newer_than,
                                 uint32_t timeout_msec, uint32_t *sync_bytes);

#ifdef __cplusplus
}
#endif

#endif
