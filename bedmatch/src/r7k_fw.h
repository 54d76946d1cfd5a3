// What the 7k client takes from the framework: last error, debug channels.
#ifndef BEDMATCH_R7K_FW_H
#define BEDMATCH_R7K_FW_H

#include <cstdio>

#include "bedmatch/mconfig.h"
#include "bedmatch/mdebug.h"
#include "bedmatch/merror.h"
#include "bedmatch/msocket.h"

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

inline bool stream_ended() {
  return me_last_error == ME_ESOCK || me_last_error == ME_EOF;
}

struct NoWatch {
  void operator()(uint32_t, int64_t) const {}
};

// Gathers len bytes with timed socket reads. A read that brings bytes goes
// on for the rest, however slowly a peer sends; a whole time-out without a
// byte ends it with ME_ETMOUT, as the end of the stream and a failed read
// end it with theirs. `watch` sees each read: the bytes asked and its
// result. Returns the bytes gathered.
template <typename Watch = NoWatch>
uint32_t gather(msock_socket *s, uint8_t *buf, uint32_t len, uint32_t timeout_msec, Watch &&watch = {}) {
  uint32_t got = 0;
  while (got < len) {
    const int64_t n = msock_read_tmout(s, buf + got, len - got, timeout_msec);
    watch(len - got, n);
    if (n < 0) break;
    got += static_cast<uint32_t>(n);
    if (got == len || stream_ended()) break;
    if (n == 0) {
      if (me_last_error == ME_OK) set_error(ME_ETMOUT);
      break;
    }
  }
  return got;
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
