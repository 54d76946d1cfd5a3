// 7k record frames for the format 88 and 89 read benchmarks: record data
// written field by field, framed with a version-5 header and checksum.
#ifndef QZ_BENCH_R7K_FRAME_HPP
#define QZ_BENCH_R7K_FRAME_HPP

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qzbench::r7k {

// Little-endian record data, field by field.
struct Data {
  std::vector<unsigned char> b;
  template <typename T>
  Data &put(T v) {
    const auto *p = reinterpret_cast<const unsigned char *>(&v);
    b.insert(b.end(), p, p + sizeof(T));
    return *this;
  }
  Data &zeros(std::size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
};

// One 7k data record frame: version-5 header, data, byte-sum checksum.
inline std::vector<unsigned char> frame(uint32_t type, const Data &data, uint32_t opt_offset = 0) {
  Data h;
  const auto size = static_cast<uint32_t>(64 + data.b.size() + 4);
  h.put<uint16_t>(5).put<uint16_t>(60).put<uint32_t>(0xFFFF).put(size).put(opt_offset).put<uint32_t>(0);
  h.put<uint16_t>(2015).put<uint16_t>(100).put<float>(0.0f).put<uint8_t>(12).put<uint8_t>(0);
  h.put<uint16_t>(0).put(type).put<uint32_t>(7125).put<uint16_t>(0).put<uint16_t>(0).put<uint32_t>(0);
  h.put<uint16_t>(0).put<uint16_t>(0).zeros(12);
  h.b.insert(h.b.end(), data.b.begin(), data.b.end());
  uint32_t sum = 0;
  for (unsigned char c : h.b) sum += c;
  h.put(sum);
  return h.b;
}

}  // namespace qzbench::r7k

#endif
