// Verbose tracing blocks of the library: one format for every module.
#ifndef SONARCORE_IO_QZ_TRACE_HPP
#define SONARCORE_IO_QZ_TRACE_HPP

#include <cstdio>
#include <cstring>
#include <tuple>

#include "sonarcore/io/qz_guard.hpp"

namespace qz::trace {

// Blanks after "name:" that bring a value to the column of "verbose:    ".
inline int pad(const char *name) {
  const int n = static_cast<int>(std::strlen(name));
  return n < 11 ? 11 - n : 1;
}

inline void called(int verbose, const char *name) {
  if (verbose >= 2)
    std::fprintf(stderr,
                 "\ndbg2  SONARCORE function <%s> called\ndbg2  Input arguments:\n"
                 "dbg2       verbose:    %d\n",
                 name, verbose);
}

inline void completed(int verbose, const char *name) {
  if (verbose >= 2) std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\ndbg2  Return values:\n", name);
}

inline void status(int verbose, int status) {
  if (verbose >= 2) std::fprintf(stderr, "dbg2  Return status:\ndbg2       status:  %d\n", status);
}

inline void result(int verbose, int status, const int *error) {
  if (verbose < 2) return;
  if (error != nullptr) std::fprintf(stderr, "dbg2       error:      %d\n", *error);
  trace::status(verbose, status);
}

// One "name: value" line, the value in the library's column.
inline void value(int verbose, const char *name, int v) {
  if (verbose >= 2) std::fprintf(stderr, "dbg2       %s:%*s%d\n", name, pad(name), "", v);
}
inline void value(int verbose, const char *name, const char *v) {
  if (verbose >= 2) std::fprintf(stderr, "dbg2       %s:%*s%s\n", name, pad(name), "", v != nullptr ? v : "(null)");
}
inline void value(int verbose, const char *name, const void *v) {
  if (verbose >= 2) std::fprintf(stderr, "dbg2       %s:%*s%p\n", name, pad(name), "", v);
}

// Closing block with the error (when given) and the status; returns the status.
inline int finish(int verbose, const char *name, int status, const int *error) {
  completed(verbose, name);
  result(verbose, status, error);
  return status;
}

// "called" block naming the descriptor the call works on.
inline void called_on(int verbose, const char *name, const void *sonarcore_ptr) {
  called(verbose, name);
  if (verbose >= 2) std::fprintf(stderr, "dbg2       sonarcore_ptr: %p\n", sonarcore_ptr);
}

// Closing block with the error and the status; returns the status.
inline int done(int verbose, const char *name, int status, int error) {
  if (verbose >= 2)
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\ndbg2  Return values:\ndbg2       error:      %d\n",
                 name, error);
  trace::status(verbose, status);
  return status;
}

// A file that ends inside a record: what was read before it stands, but the
// user must learn that the file is cut short, whatever the verbosity.
inline void cut_short(const char *name, const char *record, long offset) {
  std::fprintf(stderr, "\nWarning in QZ-Suite function %s: the file is cut short inside a %s at byte %ld\n", name,
               record, offset);
}

// The line a resynchronising reader prints for the bytes it skipped between
// two records, with the record types in hexadecimal and decimal. A skip over
// a hole in a large file passes an int's range: the count is printed whole.
inline void skipped_between(const char *format_name, long long skipped, unsigned last, int last_value, unsigned type,
                            int type_value) {
  std::fprintf(stderr, "%s skipped %lld bytes between records %4.4X:%d and %4.4X:%d\n", format_name, skipped, last,
               last_value, type, type_value);
}

// A slot or driver call without tracing (verbose below 2, the usual case)
// runs an inlined copy of its body where every trace block folds away; a
// traced call goes through a copy of its own. The usual call then keeps no
// registers, and takes no frame, for the trace blocks.
template <auto Body, typename... Args>
[[gnu::noinline, gnu::cold]] int traced_copy(int verbose, Args... args) {
  return Body(verbose, args...);
}

// Body is an always-inline function taking verbose first.
template <auto Body, typename... Args>
[[gnu::always_inline]] inline int untraced_apart(int verbose, Args... args) {
  if (verbose >= 2) return traced_copy<Body>(verbose, args...);
  return Body(verbose, args...);
}

// The traced copy of a body that runs untraced outside any entry guard:
// here inside one, a failure reported under `name` through the error
// pointer, the body's last argument.
template <auto Body, typename... Args>
[[gnu::noinline, gnu::cold]] int guarded_traced_copy(const char *name, int verbose, Args... args) try {
  return Body(verbose, args...);
} catch (...) {
  return ::qz::entry_failed(name, std::get<sizeof...(Args) - 1>(std::tuple<Args...>(args...)));
}

// untraced_apart() for an exported slot whose body cannot throw untraced:
// the usual call then needs no entry guard, and keeps no frame or saved
// register for one; the traced copy keeps the guard of the exported `name`.
template <auto Body, typename... Args>
[[gnu::always_inline]] inline int untraced_unguarded(const char *name, int verbose, Args... args) {
  if (verbose >= 2) [[unlikely]] {
    const int status = guarded_traced_copy<Body>(name, verbose, args...);
    // Kept a call: as a jump it would restack the arguments passed on the
    // stack, which the compiler then loads ahead of the test, every call.
    asm volatile("" ::: "memory");
    return status;
  }
  return Body(verbose, args...);
}

}  // namespace qz::trace

#endif
