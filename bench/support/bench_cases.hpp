// A benchmark over several formats or inputs: each case's input is written
// into one scratch folder, read through qz_get_all against a plain read(),
// and removed before the next case is written.
//
//   struct Case { int format; const char *name, *file; /* more fields */ };
//   return qz::bench::report_cases(cases, [](const Case &c, const std::string &path) { return make(c, path); });
#ifndef QZ_BENCH_CASES_HPP
#define QZ_BENCH_CASES_HPP

#include <cstddef>
#include <cstdio>
#include <string>

#include "bench_io.hpp"

namespace qz::bench {

// Returns the first non-zero status of the cases, or that of a case whose
// input could not be written.
template <typename Case, std::size_t N, typename Make>
int report_cases(const Case (&cases)[N], Make &&make_input) {
  const ScratchDir dir;
  int status = 0;
  for (const Case &c : cases) {
    const std::string path = dir.file(c.file);
    if (!dir.ok() || !make_input(c, path)) return fail(c.name, "could not write the input");
    const int s = report(c.name, path, [&] { return read_get_all(path, c.format); });
    if (status == 0) status = s;
    std::remove(path.c_str());
  }
  return status;
}

}  // namespace qz::bench

#endif
