/* bedmatch application modules and their registration. */
#ifndef BEDMATCH_MCONFIG_H
#define BEDMATCH_MCONFIG_H

#include "bedmatch/mdebug.h"

MF_BEGIN_DECLS

typedef enum {
  MOD_R7KR = MM_MODULE_COUNT, /* 13 */
  MOD_R7K,
  MOD_S7K,
  MOD_F7K,
  MOD_BEDMATCHCLI,
  MOD_SIM7K,
  MOD_BINLOGX,
  MOD_BEDMATCHPP,
  MOD_BEDMATCHNAV,
  MOD_NETIF,
  MOD_APP_END
} mconf_module;

/* Module-specific channels used by the 7k code. */
#define R7KR_V1 0x10U
#define R7KR_V2 0x20U
#define R7K_V1 0x10U
#define R7K_V2 0x20U
#define R7K_PARSER 0x40U
#define R7K_DRFCON 0x80U

/* Registers the framework and application modules; always returns -1. */
int32_t mconf_init(void);

MF_END_DECLS

#endif
