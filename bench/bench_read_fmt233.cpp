// Read speed of format 233 through qz_get_all against a plain read().
//
// The input (bench_wissl_input.hpp): the scans of a format 232 file, read
// with their soundings computed and written through format 233, up to about
// 200 MB. A processed scan keeps 66 bytes per pulse with data and 22 per
// return, so it is larger than its raw record.
#include <string>

#include "bench_io.hpp"
#include "bench_wissl_input.hpp"
#include "sonarcore/qz_define.h"

int main() {
  const qz::bench::ScratchDir dir;
  const std::string raw = dir.file("large.wissl"), path = dir.file("large.233");
  if (!dir.ok() || !qz::bench::wissl::make_raw(raw, qz::bench::kTargetBytes * 2 / 5) ||
      !qz::bench::wissl::write_as_233(raw, path))
    return qz::bench::fail("233", "could not write the input");
  return qz::bench::report("233", path, [&] { return qz::bench::read_get_all(path, QZF_3DWISSLP); });
}
