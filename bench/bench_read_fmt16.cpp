// Read speed of the classic Sea Beam formats 16 (labelled records) and 17 (text lines) through
// qz_get_all against a plain read(), over about 100 MB each written through
// the format's own writer.
#include <string>

#include "bench_io.hpp"
#include "bench_sb_input.hpp"
#include "sonarcore/qz_define.h"

int main() {
  constexpr std::size_t kBytes = 100u * 1000u * 1000u;
  const qz::bench::ScratchDir dir;
  if (!dir.ok()) return qz::bench::fail("16", "no scratch folder");
  const std::string path16 = dir.file("large.sb12");
  if (!qz::bench::make_sb_input(path16, QZF_SBSIOSWB, kBytes))
    return qz::bench::fail("16", "could not write the input");
  const int status16 = qz::bench::report("16", path16, [&] { return qz::bench::read_get_all(path16, QZF_SBSIOSWB); });
  const std::string path17 = dir.file("large.sb15");
  if (!qz::bench::make_sb_input(path17, QZF_SBIFREMR, kBytes))
    return qz::bench::fail("17", "could not write the input");
  const int status17 = qz::bench::report("17", path17, [&] { return qz::bench::read_get_all(path17, QZF_SBIFREMR); });
  return status16 != 0 ? status16 : status17;
}
