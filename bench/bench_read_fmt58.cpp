// Read speed of formats 58 and 59 through qz_get_all against a plain read().
//
// The input is the EM2045 sample's records written again and again through
// the format's own writer, each copy shifted in time past the previous one so
// navigation and attitude keep increasing, up to about 200 MB. Format 59
// reads that file's records written through format 59.
#include <algorithm>
#include <climits>
#include <string>

#include "bench_em710_input.hpp"
#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_simrad3.h"

namespace {

using qz::bench::em710::kBounds;
using qz::bench::em710::kBtime;
using qz::bench::em710::kEtime;
using qz::bench::em710::make_input;

// The records of a format 58 file as format 58 reads them, written through
// format 59.
bool write_as_59(const std::string &in_path, const std::string &out_path) {
  void *in = nullptr, *out = nullptr;
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_read_init(0, in_path.c_str(), QZF_EM710RAW, 1, 0, kBounds, kBtime, kEtime, 0.0, 1e9, &in, &bt, &et, &nb, &na,
                    &ns, &error)) {
    qz_close(0, &in, &error);
    return false;
  }
  bool ok = qz_write_init(0, out_path.c_str(), QZF_EM710TVX, &out, &nb, &na, &ns, &error) == QZ_SUCCESS;
  void *store = static_cast<qz_io_descriptor *>(in)->own_store;
  int kind = 0;
  while (ok && qz_read_ping(0, in, store, &kind, &error) == QZ_SUCCESS) qz_write_ping(0, out, store, &error);
  qz_close(0, &in, &error);
  if (out != nullptr && qz_close(0, &out, &error) != QZ_SUCCESS) ok = false;
  return ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.all");
  if (!dir.ok() || !make_input(qz::bench::sample("all/em2045_a_y.all"), path))
    return qz::bench::fail("58", "could not make the input from all/em2045_a_y.all");
  const int status58 = qz::bench::report("58", path, [&] { return qz::bench::read_get_all(path, QZF_EM710RAW); });
  const std::string path59 = dir.file("large59.all");
  if (!write_as_59(path, path59)) return qz::bench::fail("59", "could not write the input through format 59");
  const int status59 = qz::bench::report("59", path59, [&] { return qz::bench::read_get_all(path59, QZF_EM710TVX); });
  return status58 != 0 ? status58 : status59;
}
