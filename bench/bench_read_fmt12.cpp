// Read speed of the fixed-record Sea Beam formats 12 and 15 through
// qz_get_all against a plain read(), over about 100 MB each written through
// the format's own writer.
#include <string>

#include "bench_io.hpp"
#include "bench_sb_input.hpp"
#include "sonarcore/qz_define.h"

int main() {
  constexpr std::size_t kBytes = 100u * 1000u * 1000u;
  const qz::bench::ScratchDir dir;
  if (!dir.ok()) return qz::bench::fail("12", "no scratch folder");
  const std::string path12 = dir.file("large.sb12");
  if (!qz::bench::make_sb_input(path12, QZF_SBSIOCEN, kBytes))
    return qz::bench::fail("12", "could not write the input");
  const int status12 = qz::bench::report("12", path12, [&] { return qz::bench::read_get_all(path12, QZF_SBSIOCEN); });
  const std::string path15 = dir.file("large.sb15");
  if (!qz::bench::make_sb_input(path15, QZF_SBURIVAX, kBytes))
    return qz::bench::fail("15", "could not write the input");
  const int status15 = qz::bench::report("15", path15, [&] { return qz::bench::read_get_all(path15, QZF_SBURIVAX); });
  return status12 != 0 ? status12 : status15;
}
