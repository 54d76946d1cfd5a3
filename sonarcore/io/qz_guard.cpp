// Turns an exception caught at the C interface into the library's error code.
#include "sonarcore/io/qz_guard.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>

#include "sonarcore/qz_define.h"
#include "sonarcore/qz_status.h"

namespace qz {

// Keeps the pointer passed to set_throw_hook_for_test, not a copy of its text, so that string must
// stay alive until the hook is cleared.
const char *g_throw_hook_function = nullptr;

namespace {
int g_hook_kind = 0;
}  // namespace

int entry_failed(const char *function, int *error) noexcept {
  int code = QZ_ERROR_BAD_PARAMETER;
  try {
    // Rethrows the exception the calling handler is already processing, so its type can be sorted
    // here; with none being handled, this would end in std::terminate.
    throw;
  } catch (const std::bad_alloc &) {
    code = QZ_ERROR_NO_MEMORY;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "\nQZ-Suite internal error in function <%s>: %s\n", function, e.what());
  } catch (...) {
    std::fprintf(stderr, "\nQZ-Suite internal error in function <%s>: unknown exception\n", function);
  }
  if (error != nullptr) *error = code;
  return QZ_FAILURE;
}

void set_throw_hook_for_test(const char *function, int kind) noexcept {
  g_throw_hook_function = function;
  g_hook_kind = kind;
}

void throw_if_hooked(const char *function) {
  // Compares text rather than addresses, so a name equal to the hook's matches wherever it is
  // stored.
  if (g_throw_hook_function == nullptr || std::strcmp(g_throw_hook_function, function) != 0) return;
  if (g_hook_kind == 1) throw std::bad_alloc();
  throw std::runtime_error("test hook");
}

}  // namespace qz
