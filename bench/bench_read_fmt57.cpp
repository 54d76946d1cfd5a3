// Read speed of format 57 through qz_get_all against a plain read(), on
// pings made by the format's own writer (bench_em300_input.hpp).
#include <string>

#include "bench_em300_input.hpp"
#include "bench_io.hpp"
#include "sonarcore/qz_define.h"

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.all");
  if (!dir.ok() || !qz::bench::em300::make_input(path, QZF_EM300TVX))
    return qz::bench::fail("57", "could not make the input");
  return qz::bench::report("57", path, [&] { return qz::bench::read_get_all(path, QZF_EM300TVX); });
}
