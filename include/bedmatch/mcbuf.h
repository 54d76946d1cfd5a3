/* bedmatch circular byte buffer: fixed capacity, its own mutex, one writer
 * and one reader. */
#ifndef BEDMATCH_MCBUF_H
#define BEDMATCH_MCBUF_H

#include "bedmatch/mthread.h"

MF_BEGIN_DECLS

/* Status written through the caller's status argument. */
typedef enum { MCB_OK = 0, MCB_UFLOW = 1, MCB_EMPTY = 2, MCB_FULL = 3, MCB_OFLOW = 4 } mcbuf_status;

/* Flags: a read or write may move fewer bytes than asked. */
#define MCB_NOFLAGS 0x0U
#define MCB_PARTIAL 0x1U

typedef struct mcbuf_s {
  uint32_t capacity;
  uint32_t size;
  mframe_mutex *mutex;
  uint8_t *pwrite;
  uint8_t *pread;
  uint8_t *data;
} mcbuf;

mcbuf *mcbuf_new(uint32_t capacity);
void mcbuf_destroy(mcbuf **pself);
int32_t mcbuf_write(mcbuf *self, const uint8_t *src, uint32_t len, uint32_t flags, int *status);
int32_t mcbuf_read(mcbuf *self, uint8_t *dest, uint32_t len, uint32_t flags, int *status);
uint32_t mcbuf_available(mcbuf *self);
uint32_t mcbuf_space(mcbuf *self);
int64_t mcbuf_clear(mcbuf *self);
void mcbuf_show(mcbuf *self, bool verbose, uint16_t indent);
int mcbuf_test(void);

MF_END_DECLS

#endif
