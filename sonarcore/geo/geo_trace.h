// Call and return tracing of the physics and geometry functions at verbose 2
// and above: one "dbg2" block on entry, one on return.
#ifndef SONARCORE_GEO_TRACE_H
#define SONARCORE_GEO_TRACE_H

#include <cstdio>
#include <initializer_list>
#include <variant>

namespace qz::geo {

struct TraceArg {
  const char *name;
  std::variant<int, double, const char *, const void *> value;
};

inline void trace_value(const TraceArg &a) {
  std::visit(
      [&](auto v) {
        using T = decltype(v);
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
  if (verbose < 2)
    return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\n", fn);
  std::fprintf(stderr, "dbg2  Input arguments:\n");
  std::fprintf(stderr, "dbg2       verbose: %d\n", verbose);
  for (const auto &a : args)
    trace_value(a);
}

inline void trace_return(int verbose, const char *fn, std::initializer_list<TraceArg> results,
                         int error, int status) {
  if (verbose < 2)
    return;
  std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\n", fn);
  std::fprintf(stderr, "dbg2  Return values:\n");
  for (const auto &a : results)
    trace_value(a);
  std::fprintf(stderr, "dbg2       error:  %d\n", error);
  std::fprintf(stderr, "dbg2  Return status:\n");
  std::fprintf(stderr, "dbg2       status:  %d\n", status);
}

}  // namespace qz::geo

#endif
