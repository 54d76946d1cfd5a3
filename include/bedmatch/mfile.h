/* bedmatch file objects: a descriptor with the path, flags and permissions
 * it was opened with, so it can be reopened under a new name. */
#ifndef BEDMATCH_MFILE_H
#define BEDMATCH_MFILE_H

#include <stdarg.h>

#include "bedmatch/mframe.h"

MF_BEGIN_DECLS

/* Open flags (the framework's own; translated at each open). */
#define MFILE_RDONLY 0x1U
#define MFILE_WRONLY 0x2U
#define MFILE_RDWR 0x4U
#define MFILE_APPEND 0x8U
#define MFILE_CREATE 0x10U
#define MFILE_TRUNC 0x20U
#define MFILE_EXCL 0x400U

/* Permission bits: execute, write, read and all three per class. */
#define MFILE_XOTH 0x1U
#define MFILE_WOTH 0x2U
#define MFILE_ROTH 0x4U
#define MFILE_RWXO 0x8U
#define MFILE_XGRP 0x10U
#define MFILE_WGRP 0x20U
#define MFILE_RGRP 0x40U
#define MFILE_RWXG 0x80U
#define MFILE_XUSR 0x100U
#define MFILE_WUSR 0x200U
#define MFILE_RUSR 0x400U
#define MFILE_RWXU 0x800U

/* Seek origins. */
typedef enum { MFILE_SET = 0, MFILE_CUR = 1, MFILE_END = 2 } mfile_whence;

typedef uint32_t mfile_flags_t;
typedef uint32_t mfile_mode_t;

typedef struct mfile_file_s {
  char *path;
  int fd;
  int flags; /* platform open flags of the last successful open */
  int mode;  /* platform permission bits of the last successful mopen */
} mfile_file;

mfile_file *mfile_file_new(const char *path);
void mfile_file_destroy(mfile_file **pself);
void mfile_file_show(mfile_file *self, bool verbose, uint16_t indent);
int mfile_open(mfile_file *self, mfile_flags_t flags);
int mfile_mopen(mfile_file *self, mfile_flags_t flags, mfile_mode_t mode);
int mfile_close(mfile_file *self);
int64_t mfile_seek(mfile_file *self, int64_t offset, int whence);
int64_t mfile_read(mfile_file *self, void *dest, uint32_t size);
int64_t mfile_write(mfile_file *self, const void *src, uint32_t len);
int mfile_ftruncate(mfile_file *self, int64_t size);
int mfile_fprintf(mfile_file *self, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
int mfile_vfprintf(mfile_file *self, const char *fmt, va_list args);
int mfile_flush(mfile_file *self);
int64_t mfile_fsize(mfile_file *self);
int64_t mfile_mtime(const char *path);
int mfile_rename(mfile_file *self, const char *path);

MF_END_DECLS

#endif
