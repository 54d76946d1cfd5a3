// Verbose tracing blocks shared by the geo and process modules.
#ifndef SONARCORE_GEO_TRACE_H
#define SONARCORE_GEO_TRACE_H

#include <cstdio>

namespace qz::trace {

// The block ends on its input-arguments heading, so a caller prints its own argument lines right
// after this call.
inline void called(int verbose, const char *name) {
  if (verbose >= 2)
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> called\ndbg2  Input arguments:\n"
                 "dbg2       verbose:    %d\n", name, verbose);
}

inline void completed(int verbose, const char *name) {
  if (verbose >= 2)
    std::fprintf(stderr, "\ndbg2  SONARCORE function <%s> completed\ndbg2  Return values:\n", name);
}

inline void status(int verbose, int status) {
  if (verbose >= 2)
    std::fprintf(stderr, "dbg2  Return status:\ndbg2       status:  %d\n", status);
}

// With a null error the error line is left out and the status line still follows.
inline void result(int verbose, int status, const int *error) {
  if (verbose < 2)
    return;
  if (error != nullptr)
    std::fprintf(stderr, "dbg2       error:      %d\n", *error);
  // The qualifier is needed because the parameter named status hides the function.
  trace::status(verbose, status);
}

}  // namespace qz::trace

#endif
