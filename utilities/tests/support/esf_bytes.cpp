/*
 * Turns edits into bytes and back, so tests can build a file from header() followed by record()
 * results and decode one with records(). Both directions share the same field order: time in 8
 * bytes, then beam and action in 4 each.
 */
#include "esf_bytes.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace esfbytes {

namespace {

// Highest byte first: 0x0102 in four bytes becomes 00 00 01 02.
void put_be(std::string &out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t get_be(const std::string &in, size_t at, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(in[at + static_cast<size_t>(i)]);
  return value;
}

}  // namespace

std::string header(int mode) {
  std::string text = "ESFVERSION03\nESF Mode: " + std::to_string(mode) + "\nProgram: test\n";
  // Zero bytes fill the text up to the fixed header size.
  text.resize(1024, '\0');
  return text;
}

std::string record(const Edit &edit) {
  std::string out;
  uint64_t bits = 0;
  std::memcpy(&bits, &edit.time_d, sizeof bits);
  put_be(out, bits, 8);
  // A negative beam keeps its bit pattern: -1 is stored as FF FF FF FF, and the int32_t cast in
  // records() restores it.
  put_be(out, static_cast<uint32_t>(edit.beam), 4);
  put_be(out, static_cast<uint32_t>(edit.action), 4);
  return out;
}

std::vector<Edit> records(const std::string &bytes, size_t skip) {
  std::vector<Edit> out;
  for (size_t at = skip; at + 16 <= bytes.size(); at += 16) {
    const uint64_t bits = get_be(bytes, at, 8);
    double time_d = 0.0;
    std::memcpy(&time_d, &bits, sizeof time_d);
    out.push_back(
        {time_d, static_cast<int32_t>(get_be(bytes, at + 8, 4)), static_cast<int32_t>(get_be(bytes, at + 12, 4))});
  }
  return out;
}

}  // namespace esfbytes
