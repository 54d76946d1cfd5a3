/* 7k protocol frames: the network frame, the data record frame and its time
 * stamp, the record-frame container with its stream parser, and 7k messages
 * with the record subscription. */
#ifndef BEDMATCH_R7K_H
#define BEDMATCH_R7K_H

#include <stdbool.h>
#include <stdint.h>

#include "bedmatch/msocket.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Wire sizes and limits. */
#define R7K_NF_BYTES 36
#define R7K_DRF_BYTES 64
#define R7K_CHECKSUM_BYTES 4
#define R7K_DRF_MIN_BYTES (R7K_DRF_BYTES + R7K_CHECKSUM_BYTES)
#define R7K_MAX_FRAME_BYTES 600000
#define R7K_NF_PROTO_VER 5
#define R7K_DRF_PROTO_VER 5
#define R7K_DRF_SYNC_PATTERN 0x0000FFFFu
/* Record data begins this many bytes after the sync pattern (byte 4), so at
 * byte 64 of the frame. */
#define R7K_DRF_DATA_OFFSET 60
#define R7K_DRF_FLAG_CHECKSUM 0x1
#define R7K_RT_REMCON 7500
#define R7K_RTID_SUB 1051

/* The structures below are packed images of the little-endian wire layout. */
#pragma pack(push, 1)

typedef struct r7k_time_s {
    uint16_t year;    /* full year */
    uint16_t day;     /* day of the year, 1-366 */
    float seconds;    /* seconds of the minute with fraction */
    uint8_t hours;
    uint8_t minutes;
} r7k_time;

typedef struct r7k_nf_s {
    uint16_t protocol_version;
    uint16_t offset;
    uint32_t total_packets;
    uint16_t total_records;
    uint16_t tx_id;
    uint32_t packet_size;
    uint32_t total_size;
    uint32_t seq_number;
    uint32_t dest_dev_id;
    uint16_t dest_enumerator;
    uint16_t src_enumerator;
    uint32_t src_dev_id;
} r7k_nf;

/* The 64-byte data record frame header; record data and checksum follow. */
typedef struct r7k_drf_s {
    uint16_t protocol_ver;
    uint16_t offset;
    uint32_t sync_pattern;
    uint32_t size;
    uint32_t opt_data_offset;
    uint32_t opt_data_id;
    r7k_time _7ktime;
    uint16_t record_version;
    uint32_t record_type_id;
    uint32_t device_id;
    uint16_t reserved0;
    uint16_t sys_enumerator;
    uint32_t reserved1;
    uint16_t flags;
    uint16_t reserved2;
    uint32_t reserved3;
    uint32_t total_frag_recs;
    uint32_t frag_number;
} r7k_drf;

#pragma pack(pop)

/* Network frame. */
r7k_nf *r7k_nf_new(void);
r7k_nf *r7k_nf_init(r7k_nf **pself, bool reset);
void r7k_nf_destroy(r7k_nf **pself);
void r7k_nf_show(const r7k_nf *self, bool verbose, uint16_t indent);

/* Data record frame header. */
r7k_drf *r7k_drf_new(void);
r7k_drf *r7k_drf_init(r7k_drf *self, bool reset);
void r7k_drf_destroy(r7k_drf **pself);
void r7k_drf_show(const r7k_drf *self, bool verbose, uint16_t indent);
/* The checksum stored in the last four bytes of a whole frame of `size` bytes. */
uint32_t r7k_drf_get_checksum(const r7k_drf *self);

uint32_t r7k_checksum(const uint8_t *pdata, uint32_t len);
uint16_t r7k_txid(void);
/* Current UTC time, whole seconds. */
void r7k_update_time(r7k_time *t);
/* Seconds since 1970-01-01 00:00:00 UTC, independent of the process time zone;
 * NaN when the seconds field is not a number or too large to count. */
double r7k_7ktime2d(const r7k_time *t);
void r7k_hex_show(const uint8_t *data, uint32_t len, uint16_t cols, bool show_offsets,
                  uint16_t indent);

/* Record-frame container: whole data record frames back to back. */
typedef struct r7k_drfcon_s {
    uint32_t size;
    uint32_t record_count;
    uint8_t *data;
    uint8_t *p_read;
    uint8_t *p_write;
    uint32_t ofs_sz;
    uint32_t ofs_count;
    uint32_t *ofs_list;
    uint32_t drf_enum;
} r7k_drfcon;

r7k_drfcon *r7k_drfcon_new(uint32_t size);
void r7k_drfcon_destroy(r7k_drfcon **pself);
void r7k_drfcon_show(const r7k_drfcon *self, bool verbose, uint16_t indent);
int r7k_drfcon_add(r7k_drfcon *self, const uint8_t *src, uint32_t len);
uint32_t r7k_drfcon_read(r7k_drfcon *self, uint8_t *dest, uint32_t len);
int r7k_drfcon_seek(r7k_drfcon *self, uint32_t ofs);
uint32_t r7k_drfcon_tell(const r7k_drfcon *self);
int r7k_drfcon_flush(r7k_drfcon *self);
int r7k_drfcon_resize(r7k_drfcon *self, uint32_t size);
int64_t r7k_drfcon_frames(const r7k_drfcon *self);
int64_t r7k_drfcon_size(const r7k_drfcon *self);
uint32_t r7k_drfcon_pending(const r7k_drfcon *self);
int64_t r7k_drfcon_space(const r7k_drfcon *self);
int64_t r7k_drfcon_length(const r7k_drfcon *self);
int r7k_drfcon_bytes(const r7k_drfcon *self, uint32_t ofs, uint8_t *dest, uint32_t len);
r7k_drf *r7k_drfcon_enumerate(r7k_drfcon *self);
r7k_drf *r7k_drfcon_next(r7k_drfcon *self);

/* Parser statistics of one r7k_parse call. */
typedef struct r7k_parse_stat_s {
    uint32_t src_bytes;
    uint32_t sync_bytes;
    uint32_t unread_bytes;
    uint32_t parsed_records;
    uint32_t parsed_bytes;
    uint32_t resync_count;
    int32_t status;
} r7k_parse_stat;

/* Parses network frames from src into dest; returns the container length
 * after the last frame added, or -1 when none was added. Bytes it leaves
 * unread (stats->unread_bytes, at the end of src) are to be presented again. */
int64_t r7k_parse(const uint8_t *src, uint32_t len, r7k_drfcon *dest, r7k_parse_stat *stats);
void r7k_parse_stat_show(const r7k_parse_stat *self, bool verbose, uint16_t indent);

/* A 7k message: network frame, record frame header, record data, checksum. */
typedef struct r7k_msg_s {
    uint32_t msg_len;   /* data_size + 104 */
    r7k_nf *nf;
    r7k_drf *drf;
    uint32_t data_size;
    uint8_t *data;      /* null when data_size is 0 */
    uint32_t checksum;
} r7k_msg;

#define R7K_MSG_OVERHEAD (R7K_NF_BYTES + R7K_DRF_BYTES + R7K_CHECKSUM_BYTES)
#define R7K_SUB_DATA_BYTES(n) (28u + 4u * (n))
#define R7K_SUB_REPLY_TMOUT_MSEC 5000

r7k_msg *r7k_msg_new(uint32_t data_size);
void r7k_msg_destroy(r7k_msg **pself);
void r7k_msg_show(const r7k_msg *self, bool verbose, uint16_t indent);
/* Adds the byte sum of header and data to the checksum; returns the old value. */
uint32_t r7k_msg_set_checksum(r7k_msg *self);
/* New buffer of msg_len bytes (caller frees), or null. */
uint8_t *r7k_msg_serialize(const r7k_msg *self);
int r7k_msg_send(msock_socket *s, const r7k_msg *self);
/* Bytes read (36 + record frame size) with the new message in *dest, or -1. */
int64_t r7k_msg_receive(msock_socket *s, r7k_msg **dest, uint32_t timeout_msec);

/* Asks the 7k centre to stream the given record types; 0 when the request
 * went out, -1 on bad arguments, allocation or send failure. */
int r7k_subscribe(msock_socket *s, const uint32_t *records, uint32_t record_count);
int r7k_unsubscribe(msock_socket *s);
int r7k_test(void);
int r7k_stream_show(msock_socket *s, int32_t read_size, uint32_t timeout_msec, int32_t count,
                    const bool *stop);

#ifdef __cplusplus
}
#endif

#endif
