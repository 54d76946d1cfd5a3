// Read speed of format 261 against a plain read().
//
// The input is the datagrams of the EM2040 kmall sample written again and
// again, each copy shifted in time past the previous one and its ping
// counters moved on, up to about 200 MB. One pass reads every record
// through the record reader (indexing the file first) and extracts every ping.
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
#include "sonarcore/formats/kmall/qzr_kemkmall.hpp"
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

// Reads every record through the record reader and extracts every ping;
// returns the pings.
long read_records(const std::string &path) {
  auto d = std::make_unique<qz_io_descriptor>();
  d->qzfp = std::fopen(path.c_str(), "rb");
  if (d->qzfp == nullptr) return -1;
  int error = 0;
  long pings = 0;
  if (qzsys_kmbes_alloc(0, d.get(), &d->own_store, &error) == QZ_SUCCESS) {
    std::vector<char> flag(2048), comment(QZ_COMMENT_MAXLINE);
    std::vector<double> bath(2048), amp(2048), across(2048), along(2048), ss(2048), ssacross(2048), ssalong(2048);
    int kind = 0, time_i[7], nbath = 0, namp = 0, nss = 0;
    double time_d = 0, lon = 0, lat = 0, speed = 0, heading = 0;
    while (qzr_kemkmall_rd_data(0, d.get(), d->own_store, &error) == QZ_SUCCESS || error < 0) {
      auto *store = static_cast<qzsys_kmbes *>(d->own_store);
      if (error < 0 || store->kind != QZ_DATA_DATA) continue;
      qzsys_kmbes_extract(0, d.get(), store, &kind, time_i, &time_d, &lon, &lat, &speed, &heading, &nbath, &namp, &nss,
                          flag.data(), bath.data(), amp.data(), across.data(), along.data(), ss.data(), ssacross.data(),
                          ssalong.data(), comment.data(), &error);
      pings++;
    }
  }
  qzr_kemkmall_free_dgm_index_table(0, d.get(), &error);
  if (d->work_area != nullptr) qz_freed(0, __FILE__, __LINE__, &d->work_area, &error);
  qzsys_kmbes_deall(0, d.get(), &d->own_store, &error);
  std::fclose(d->qzfp);
  return pings;
}

}  // namespace

int main() {
  const qz::bench::ScratchDir dir;
  const std::string path = dir.file("large.kmall");
  if (!dir.ok() || !make_input(qz::bench::sample("kmall/em2040_eg.kmall"), path))
    return qz::bench::fail("261", "could not make the input from kmall/em2040_eg.kmall");
  return qz::bench::report("261", path, [&] { return read_records(path); });
}
