// Framework identity, error texts and the process-wide last error.
#include "bedmatch/merror.h"

#include <array>

extern "C" {

int32_t me_last_error = 0;

const char *mframe_name(void) {
  return "\"mframe\"";
}

const char *mframe_version(void) {
  return "1.1.15";
}

const char *mframe_build(void) {
  return "\"0000/00/00T00:00:00-0000\"";
}

}  // extern "C"

namespace {

// Indexed by code - ME_FIRST_CODE, so the order must follow the codes. The size comes from the
// code range, so surplus names fail to compile.
constexpr std::array<const char *, ME_LAST_CODE - ME_FIRST_CODE + 1> kErrorText{
    "OK",      "EINVAL",   "EPARSE", "ETMOUT", "ESELECT", "EPOLL",    "ESOCK",  "ESERIAL",
    "ECREATE", "ECONNECT", "EREAD",  "EWRITE", "EOF",     "ENOSPACE", "ENOMEM",
};

// Read through at each lookup, so what it points to must stay valid while it is set.
mframe_strerror_fn *g_strerror_hook = nullptr;

}  // namespace

// The framework's own range is tested first, so the hook cannot override those texts.
extern "C" const char *me_strerror(int32_t code) {
  if (code >= ME_FIRST_CODE && code <= ME_LAST_CODE) return kErrorText[static_cast<size_t>(code - ME_FIRST_CODE)];
  if (g_strerror_hook != nullptr && *g_strerror_hook != nullptr) return (*g_strerror_hook)(code);
  return "UNDEFINED_ERR";
}

extern "C" void me_set_strerror_func(mframe_strerror_fn *func_ref) {
  g_strerror_hook = func_ref;
}
