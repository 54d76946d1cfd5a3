// Read speed of format 261 against a plain read().
//
// The input is the datagrams of the EM2040 kmall sample written again and
// again, each copy shifted in time past the previous one and its ping
// counters moved on, up to about 200 MB, read through qz_get_all: every ping
// of this vendor-made file is preprocessed on reading. The second figure is
// for our own copy of it, which carries #XQB and is read without
// preprocessing.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench_io.hpp"
#include "sonarcore/qz_access.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_define.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_kmbes.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool is_ping(const unsigned char *g) {
  return std::memcmp(g + 4, "#MRZ", 4) == 0 || std::memcmp(g + 4, "#MWC", 4) == 0 || std::memcmp(g + 4, "#XQT", 4) == 0;
}

bool make_input(const std::string &sample, const std::string &out) {
  std::ifstream in(sample, std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 24) return false;
  // Time span and ping count of the sample set the shift between copies.
  uint32_t first = UINT32_MAX, last = 0;
  int pings = 0;
  for (std::size_t at = 0; at + 24 <= file.size();) {
    const auto n = qz::get_le<uint32_t>(file.data() + at);
    if (n < 24 || at + n > file.size()) return false;
    const auto t = qz::get_le<uint32_t>(file.data() + at + 12);
    first = std::min(first, t);
    last = std::max(last, t);
    if (std::memcmp(file.data() + at + 4, "#MRZ", 4) == 0) pings++;
    at += n;
  }
  const uint32_t step = last - first + 1;
  std::FILE *fp = std::fopen(out.c_str(), "wb");
  if (fp == nullptr) return false;
  Bytes copy = file;
  bool ok = true;
  for (uint32_t k = 0; ok && qz::bench::file_bytes(out) < qz::bench::kTargetBytes; k++) {
    for (std::size_t at = 0; at + 24 <= file.size();) {
      const unsigned char *g = file.data() + at;
      const auto n = qz::get_le<uint32_t>(g);
      qz::put_le<uint32_t>(copy.data() + at + 12, qz::get_le<uint32_t>(g + 12) + k * step);
      if (is_ping(g))
        qz::put_le<uint16_t>(copy.data() + at + 26, static_cast<uint16_t>(qz::get_le<uint16_t>(g + 26) + k * pings));
      at += n;
    }
    ok = std::fwrite(copy.data(), 1, copy.size(), fp) == copy.size() && std::fflush(fp) == 0;
  }
  return std::fclose(fp) == 0 && ok;
}

// Our own copy of the vendor-made file, written record by record: it
// carries #XQB, so its pings are not preprocessed again on reading.
bool make_copy(const std::string &in_path, const std::string &out_path) {
  const double bounds[4] = {-360.0, 360.0, -90.0, 90.0};
  const int btime[7] = {1962, 1, 1, 0, 0, 0, 0}, etime[7] = {2062, 1, 1, 0, 0, 0, 0};
  void *in = nullptr, *out = nullptr;
  double bt = 0, et = 0;
  int nb = 0, na = 0, ns = 0, error = 0;
  if (!qz_read_init(0, in_path.c_str(), QZF_KEMKMALL, 1, 0, bounds, btime, etime, 0.0, 1e9, &in, &bt, &et, &nb, &na,
                    &ns, &error) ||
      !qz_write_init(0, out_path.c_str(), QZF_KEMKMALL, &out, &nb, &na, &ns, &error)) {
    qz_close(0, &in, &error);
    return false;
  }
  void *store = static_cast<qz_io_descriptor *>(in)->own_store;
  int kind = 0;
  bool ok = true;
  while (ok && (qz_read_ping(0, in, store, &kind, &error) == QZ_SUCCESS || error < 0))
    if (error == QZ_ERROR_NONE) ok = qz_write_ping(0, out, store, &error) == QZ_SUCCESS;
  qz_close(0, &in, &error);
  return qz_close(0, &out, &error) == QZ_SUCCESS && ok;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.kmall");
  if (!dir.ok() || !make_input(qz::bench::sample("kmall/em2040_eg.kmall"), path))
    return qz::bench::fail("261", "could not make the input from kmall/em2040_eg.kmall");
  const std::string copy = dir.file("copy.kmall");
  if (!make_copy(path, copy)) return qz::bench::fail("261", "could not copy the input through the format's writer");
  const int vendor = qz::bench::report("261", path, [&] { return qz::bench::read_get_all(path, QZF_KEMKMALL); });
  const int own = qz::bench::report("261/copy", copy, [&] { return qz::bench::read_get_all(copy, QZF_KEMKMALL); });
  return vendor != 0 ? vendor : own;
}
