/* bedmatch logs: numbered log instances writing time-stamped lines into
 * segmented, rotating files and optionally the console. */
#ifndef BEDMATCH_MLOG_H
#define BEDMATCH_MLOG_H

#include "bedmatch/mfile.h"

MF_BEGIN_DECLS

/* Behaviour flags. */
#define MLOG_FILE_OFF 0x1U
#define MLOG_OVERWRITE 0x2U
#define MLOG_SEGMENTS 0x4U
#define MLOG_LIMIT_BYTES 0x8U
#define MLOG_LIMIT_TIME 0x10U
#define MLOG_NOLIMIT 0x20U

/* Destinations. */
#define MLOG_DEST_FILE 0x2U
#define MLOG_DEST_STDOUT 0x4U
#define MLOG_DEST_STDERR 0x8U

#define MLOG_TFMT_DFL "%FT%H:%M:%SZ"
#define MLOG_DEL_DFL ","

typedef int32_t mlog_id_t;
/* As -1 this counts as true in a plain condition, so an id has to be compared with it explicitly. */
#define MLOG_ID_INVALID (-1)

typedef struct mlog_config_s {
  uint32_t lim_b;
  uint32_t lim_s;
  int64_t lim_t;
  /* Flags and dest share a type and overlapping bit values: 0x2 is MLOG_OVERWRITE here but
     MLOG_DEST_FILE in dest, so swapped values compile silently. */
  uint32_t flags;
  uint32_t dest;
  char *tfmt;
  char *del;
} mlog_config;

/* The argument order differs from the field order: texts first, limits last. */
mlog_config *mlog_config_new(const char *tfmt, const char *del, uint32_t flags, uint32_t dest, uint32_t lim_b,
                             uint32_t lim_s, int64_t lim_t);
void mlog_config_destroy(mlog_config **pself);

mlog_id_t mlog_get_instance(const char *file_path, mlog_config *config, const char *name);
/* Takes the MFILE_ bits, not platform ones: owner read and write is 0x600, whereas octal 0600 is
   0x180, which reads as MFILE_XUSR | MFILE_RWXG. */
int mlog_open(mlog_id_t id, mfile_flags_t flags, mfile_mode_t mode);
int mlog_close(mlog_id_t id);
int mlog_flush(mlog_id_t id);
void mlog_set_dest(mlog_id_t id, uint32_t dest);
uint32_t mlog_get_dest(mlog_id_t id);
void mlog_delete_instance(mlog_id_t id);
int mlog_delete(mlog_id_t id);
void mlog_delete_list(bool free_instances);
void mlog_show(mlog_id_t id, bool verbose, uint16_t indent);
/* A length above 32 bits is cut at the call: 4294967296 arrives as 0. */
int64_t mlog_write(mlog_id_t id, const void *data, uint32_t len);
int64_t mlog_puts(mlog_id_t id, const char *text);
int64_t mlog_putc(mlog_id_t id, char c);
int mlog_printf(mlog_id_t id, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int mlog_tprintf(mlog_id_t id, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

MF_END_DECLS

#endif
