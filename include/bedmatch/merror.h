/* bedmatch framework error codes, their texts and the process-wide last error. */
#ifndef BEDMATCH_MERROR_H
#define BEDMATCH_MERROR_H

#include "bedmatch/mframe.h"

MF_BEGIN_DECLS

/* One consecutive block; each code's text is also its name. */
typedef enum {
  ME_OK = 8675309,
  ME_EINVAL,
  ME_EPARSE,
  ME_ETMOUT,
  ME_ESELECT,
  ME_EPOLL,
  ME_ESOCK,
  ME_ESERIAL,
  ME_ECREATE,
  ME_ECONNECT,
  ME_EREAD,
  ME_EWRITE,
  ME_EOF,
  ME_ENOSPACE,
  ME_ENOMEM
} merr_code;

#define ME_FIRST_CODE ME_OK
#define ME_LAST_CODE ME_ENOMEM

/* Error-text hook: a caller-owned variable holding this handler. */
typedef const char *(*mframe_strerror_fn)(int32_t code);

const char *me_strerror(int32_t code);
/* Stores the address of the variable; the handler is read from it at each
 * call. Null removes the hook. */
void me_set_strerror_func(mframe_strerror_fn *func_ref);

/* Library-internal: last error recorded by a framework or 7k operation.
 * One value for the whole process, not per thread. */
extern int32_t me_last_error;

MF_END_DECLS

#endif
