// Read speed of format 261 against a plain read().
//
// The input is the datagrams of the EM2040 kmall sample written again and
// again, each copy shifted in time past the previous one and its ping
// counters moved on, up to about 200 MB. One pass indexes the file and
// decodes every datagram in reading order into the store.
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

// Index the file, then decode every datagram in reading order; returns the pings.
long read_indexed(const std::string &path) {
  auto d = std::make_unique<qz_io_descriptor>();
  d->qzfp = std::fopen(path.c_str(), "rb");
  if (d->qzfp == nullptr) return -1;
  int error = 0;
  long pings = 0;
  if (qzsys_kmbes_alloc(0, d.get(), &d->own_store, &error) == QZ_SUCCESS &&
      qzr_kemkmall_index_data(0, d.get(), d->own_store, &error) == QZ_SUCCESS) {
    const auto *table = qz::kmall::index_table(d.get());
    std::vector<char> buffer;
    for (uint64_t i = 0; i < table->num_dgms; i++) {
      const auto &e = table->entries[i];
      if (buffer.size() < e.header.numBytesDgm) buffer.resize(e.header.numBytesDgm);
      if (fseeko(d->qzfp, static_cast<off_t>(e.file_offset), SEEK_SET) != 0 ||
          std::fread(buffer.data(), 1, e.header.numBytesDgm, d->qzfp) != e.header.numBytesDgm)
        break;
      int fan = 0;
      if (qz::kmall::read_datagram(0, buffer.data(), static_cast<qzsys_kmbes *>(d->own_store), e.header, e.emdgm_type,
                                   &fan, &error) == QZ_SUCCESS &&
          e.emdgm_type == QZSYS_KMBES_MRZ)
        pings++;
    }
  }
  qzr_kemkmall_free_dgm_index_table(0, d.get(), &error);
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
  return qz::bench::report("261", path, [&] { return read_indexed(path); });
}
