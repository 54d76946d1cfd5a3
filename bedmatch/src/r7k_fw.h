// What the 7k client takes from the framework: last error, debug channels.
#ifndef BEDMATCH_R7K_FW_H
#define BEDMATCH_R7K_FW_H

#include <cstdio>

#include "bedmatch/mconfig.h"
#include "bedmatch/mdebug.h"
#include "bedmatch/merror.h"

namespace bm7k {

// Message dumps of the 7k code: any of warn, err and the module's v2 channel.
constexpr uint32_t R7K_DUMP_MASK = MM_WARN | MM_ERR | R7K_V2;

inline void set_error(int32_t code) {
  me_last_error = code;
}
inline int32_t last_error() {
  return me_last_error;
}
inline bool channel_on(int16_t module, uint32_t mask) {
  return mdebug_channel_enabled(module, mask);
}

}  // namespace bm7k

#define R7K_PRINT(mod, mask, ...) MX_MPRINT((mod), (mask), __VA_ARGS__)

// Argument-check message: operation name and line, then the reason.
#define R7K_ERR(...)                                     \
  do {                                                   \
    fprintf(stderr, "%s:%d ERR - ", __func__, __LINE__); \
    fprintf(stderr, __VA_ARGS__);                        \
  } while (0)

#endif
