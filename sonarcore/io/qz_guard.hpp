// Keeps C++ exceptions from crossing the C interface.
//
// Every exported function that may throw (it builds a std::string, a
// std::vector, calls into C++ code that allocates) ends in a function-try
// block whose handler is one of these macros:
//
//   extern "C" int qz_something(int verbose, ..., int *error) try {
//     ...
//   } QZ_ENTRY_CATCH(error)
//
// std::bad_alloc becomes error 1 (QZ_ERROR_NO_MEMORY); any other exception
// is reported on standard error with the function's name and becomes error
// 12 (QZ_ERROR_BAD_PARAMETER). The function returns QZ_FAILURE (or the value
// given to QZ_ENTRY_CATCH_RETURN).
#ifndef SONARCORE_IO_QZ_GUARD_HPP
#define SONARCORE_IO_QZ_GUARD_HPP

namespace qz {

// Classifies the exception being handled; call only from a catch handler.
// Sets *error (when error is not null) and returns QZ_FAILURE (0).
int entry_failed(const char *function, int *error) noexcept;

// Test hook: when set to a function name, qz::maybe_throw_for_test(name)
// throws std::bad_alloc (kind 1) or std::runtime_error (kind 2) there. A null
// name clears it. Unset, the check is one load and a compare.
void set_throw_hook_for_test(const char *function, int kind) noexcept;
void throw_if_hooked(const char *function);
extern const char *g_throw_hook_function;

inline void maybe_throw_for_test(const char *function) {
  if (g_throw_hook_function != nullptr) throw_if_hooked(function);
}

}  // namespace qz

#define QZ_ENTRY_CATCH(error)                     \
  catch (...) {                                   \
    return ::qz::entry_failed(__func__, (error)); \
  }
#define QZ_ENTRY_CATCH_VOID(error)               \
  catch (...) {                                  \
    (void)::qz::entry_failed(__func__, (error)); \
  }
#define QZ_ENTRY_CATCH_RETURN(error, value)      \
  catch (...) {                                  \
    (void)::qz::entry_failed(__func__, (error)); \
    return (value);                              \
  }

#endif
