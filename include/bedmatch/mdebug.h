/* bedmatch module-debug registry: per module and per channel, whether
 * diagnostic output is enabled. */
#ifndef BEDMATCH_MDEBUG_H
#define BEDMATCH_MDEBUG_H

#include <stdio.h>

#include "bedmatch/mframe.h"

MF_BEGIN_DECLS

/* Channel bits shared by every module; bits 0x10 and up are the module's own. */
#define MM_NONE 0x00000000U
#define MM_TRACE 0x00000001U
#define MM_DEBUG 0x00000002U
#define MM_WARN 0x00000004U
#define MM_ERR 0x00000008U
#define MM_ALL 0xFFFFFFFFU

/* Framework modules, registered by mdebug_init. */
typedef enum {
  MOD_MFRAME = 0,
  MOD_MERR,
  MOD_QZBUF,
  MOD_MCBUF,
  MOD_MFILE,
  MOD_MLIST,
  MOD_MLOG,
  MOD_MMEM,
  MOD_MQUEUE,
  MOD_MSOCK,
  MOD_MSTATS,
  MOD_MTIME,
  MOD_MTHREAD,
  MM_MODULE_COUNT
} mframe_module;

typedef struct mdebug_module_s {
  int16_t id;
  char *name;
  uint32_t channel_count;
  uint32_t en_mask;
  char **channel_names; /* channel_count entries, any may be null; or null */
} mdebug_module;

/* Library-internal registry access (the 7k code asks before each print). */
bool mdebug_channel_enabled(int16_t id, uint32_t mask);
/* en_mask of the module, or -1 when it is not registered. */
int64_t mdebug_mask(int16_t id);
int mdebug_register(const mdebug_module *module);
void mdebug_init(void);

/* Print on standard error when the module's channel is enabled. */
#define MX_MPRINT(id, mask, ...)                                                     \
  do {                                                                               \
    if (mdebug_channel_enabled((int16_t)(id), (mask))) fprintf(stderr, __VA_ARGS__); \
  } while (0)

MF_END_DECLS

#endif
