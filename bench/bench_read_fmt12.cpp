// Read speed of the fixed-record Sea Beam formats 11 to 15 through
// qz_get_all against a plain read(), over about 100 MB each written through
// the format's own writer.
#include <cstdio>
#include <string>

#include "bench_io.hpp"
#include "bench_sb_input.hpp"
#include "sonarcore/qz_define.h"

int main() {
  constexpr std::size_t kBytes = 100u * 1000u * 1000u;
  const qz::bench::ScratchDir dir;
  if (!dir.ok()) return qz::bench::fail("12", "no scratch folder");
  int status = 0;
  for (const int format : {QZF_SBSIOMRG, QZF_SBSIOCEN, QZF_SBSIOLSI, QZF_SBURICEN, QZF_SBURIVAX}) {
    const std::string name = std::to_string(format);
    const std::string path = dir.file("large.sb" + name);
    if (!qz::bench::make_sb_input(path, format, kBytes)) {
      status |= qz::bench::fail(name, "could not write the input");
      continue;
    }
    status |= qz::bench::report(name, path, [&] { return qz::bench::read_get_all(path, format); });
    std::remove(path.c_str());  // one input in the scratch folder at a time
  }
  return status;
}
