// Read speed of format 121 (GSF) through qz_get_all against a plain read().
//
// The input is the header record of a GSF sample followed by all its other
// records repeated byte for byte up to about 200 MB.
#include <string>

#include "bench_gsf_input.hpp"
#include "bench_io.hpp"
#include "sonarcore/qz_define.h"

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.gsf");
  if (!dir.ok() ||
      !qz::bench::make_gsf_input(qz::bench::sample("gsf/gsf3_06_4pings.gsf"), path, qz::bench::kTargetBytes))
    return qz::bench::fail("121", "could not make the input from gsf/gsf3_06_4pings.gsf");
  return qz::bench::report("121", path, [&] { return qz::bench::read_get_all(path, QZF_GSFGENMB); });
}
