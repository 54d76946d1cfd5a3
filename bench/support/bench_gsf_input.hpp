// Input of the GSF read benchmarks: the header record of a GSF sample
// followed by all its other records repeated byte for byte up to a size.
#ifndef QZ_BENCH_GSF_INPUT_HPP
#define QZ_BENCH_GSF_INPUT_HPP

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qz::bench {

// GSF frame: 4-byte big-endian data size, 4-byte record id whose top bit
// marks a 4-byte checksum, the checksum, then the data.
inline std::size_t gsf_record_length(const std::vector<char> &file, std::size_t at) {
  if (file.size() - at < 8) return 0;
  auto be32 = [&](std::size_t i) {
    const auto *b = reinterpret_cast<const unsigned char *>(file.data() + i);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  };
  const std::size_t length = 8 + ((be32(at + 4) & 0x80000000u) ? 4 : 0) + std::size_t{be32(at)};
  return length <= file.size() - at ? length : 0;
}

// Writes `out` from `sample`; false when the sample is no clean sequence of
// GSF records or the output could not be written.
inline bool make_gsf_input(const std::string &sample, const std::string &out, std::size_t target_bytes) {
  std::ifstream in(sample, std::ios::binary);
  const std::vector<char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t header = file.empty() ? 0 : gsf_record_length(file, 0);
  if (header == 0) return false;
  for (std::size_t at = header; at < file.size();) {
    const std::size_t n = gsf_record_length(file, at);
    if (n == 0) return false;  // not a clean sequence of records
    at += n;
  }
  std::ofstream os(out, std::ios::binary);
  os.write(file.data(), static_cast<std::streamsize>(header));
  const auto body = static_cast<std::streamsize>(file.size() - header);
  if (body == 0) return false;
  for (std::size_t written = header; written < target_bytes; written += static_cast<std::size_t>(body))
    os.write(file.data() + header, body);
  return static_cast<bool>(os.flush());
}

}  // namespace qz::bench

#endif
