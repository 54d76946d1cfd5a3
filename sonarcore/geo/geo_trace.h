// Argument lists for the verbose tracing blocks of trace.h: the physics and
// geometry functions name their inputs and results in one call each.
#ifndef SONARCORE_GEO_TRACE_ARGS_H
#define SONARCORE_GEO_TRACE_ARGS_H

#include <cstdio>
#include <initializer_list>
#include <type_traits>
#include <variant>

#include "io/qz_trace.hpp"

namespace qz::geo {

// Prints a function's named inputs and results to stderr, a line each, from verbose 2 up.
// trace_call runs on entry and trace_return once the results are set; both send their lists
// through trace_value, which picks the format from the type held. Callers build the list before
// verbose is tested here, so a per-ping caller tests it first.
struct TraceArg {
  const char *name;
  std::variant<int, double, const char *, const void *> value;
};

inline void trace_value(const TraceArg &a) {
  std::visit(
      [&](auto v) {
        using T = decltype(v);
        // Chosen at compile time for each alternative, so each printf conversion matches its
        // argument's type.
        if constexpr (std::is_same_v<T, int>)
          std::fprintf(stderr, "dbg2       %s: %d\n", a.name, v);
        else if constexpr (std::is_same_v<T, double>)
          std::fprintf(stderr, "dbg2       %s: %f\n", a.name, v);
        else if constexpr (std::is_same_v<T, const char *>)
          std::fprintf(stderr, "dbg2       %s: %s\n", a.name, v ? v : "(null)");
        else
          std::fprintf(stderr, "dbg2       %s: %p\n", a.name, v);
      },
      a.value);
}

inline void trace_call(int verbose, const char *fn, std::initializer_list<TraceArg> args) {
  if (verbose < 2) return;
  qz::trace::called(verbose, fn);
  for (const auto &a : args) trace_value(a);
}

inline void trace_return(int verbose, const char *fn, std::initializer_list<TraceArg> results, int error, int status) {
  if (verbose < 2) return;
  qz::trace::completed(verbose, fn);
  for (const auto &a : results) trace_value(a);
  // The address is of the by-value parameter, valid only during this call.
  qz::trace::result(verbose, status, &error);
}

}  // namespace qz::geo

#endif
