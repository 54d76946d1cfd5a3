// Read speed of format 232 through qz_get_all against a plain read(), the
// indexing pass included; every scan's soundings are computed on reading.
//
// The input (bench_wissl_input.hpp): a file header and scans of 1000 pulses
// of up to three returns, written through the format's own writer up to
// about 200 MB.
#include <string>

#include "bench_io.hpp"
#include "bench_wissl_input.hpp"
#include "sonarcore/qz_define.h"

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.wissl");
  if (!dir.ok() || !qz::bench::wissl::make_raw(path, qz::bench::kTargetBytes))
    return qz::bench::fail("232", "could not write the input");
  return qz::bench::report("232", path, [&] { return qz::bench::read_get_all(path, QZF_3DWISSLR); });
}
