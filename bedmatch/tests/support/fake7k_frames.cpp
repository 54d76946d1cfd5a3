/*
 * Builds 7k frames byte by byte, with numbers stored least significant byte first. drf() makes a
 * record frame, nf() the network frame that announces it, and net_frame() joins the two. The put
 * functions check their offsets and throw when outside the buffer, while the get functions read
 * raw pointers and leave the length to the caller.
 */
#include "fake7k_frames.h"

#include <cstring>

namespace fake7k {

void put16(Bytes &b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void put32(Bytes &b, size_t at, uint32_t v) {
  // For example, 7000 is 0x1B58 and is stored as 58 1B 00 00.
  for (int i = 0; i < 4; i++) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

uint16_t get16(const uint8_t *p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get32(const uint8_t *p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

uint32_t byte_sum(const uint8_t *p, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; i++) s += p[i];
  return s;
}

Bytes drf(const DrfDesc &desc) {
  const uint32_t size = 64 + desc.data_len + 4;
  Bytes b(size, 0);
  put16(b, 0, 5);           // protocol version
  put16(b, 2, 60);          // data offset, counted from the sync pattern
  put32(b, 4, 0x0000FFFF);  // sync pattern
  // The override changes only this field: the buffer keeps its computed length, and the checksum
  // below covers the altered value.
  put32(b, 8, desc.size_override != 0 ? desc.size_override : size);
  put16(b, 20, desc.time.year);
  put16(b, 22, desc.time.day);
  uint32_t fbits;
  // Copies the bits of the float unchanged, so 30.5 becomes 0x41F40000.
  std::memcpy(&fbits, &desc.time.seconds, 4);
  put32(b, 24, fbits);
  b[28] = desc.time.hours;
  b[29] = desc.time.minutes;
  put16(b, 30, 1);  // record version
  put32(b, 32, desc.record_type);
  put32(b, 36, 7000);  // device id
  put16(b, 42, 1);     // system enumerator
  put16(b, 48, desc.checksum_flag ? 1 : 0);
  // The ramp wraps at 256: with fill 0x11, byte 0xEF is 0x00.
  for (uint32_t i = 0; i < desc.data_len; i++) b[64 + i] = static_cast<uint8_t>(desc.ramp ? desc.fill + i : desc.fill);
  // The sum is taken last, over everything before its own four bytes, and is stored even when
  // checksum_flag is off.
  uint32_t sum = byte_sum(b.data(), size - 4);
  if (desc.corrupt_checksum) sum += 1;
  put32(b, size - 4, sum);
  return b;
}

Bytes nf(uint32_t drf_size) {
  Bytes b(36, 0);
  put16(b, 0, 5);   // protocol version
  put16(b, 2, 36);  // offset of the record frame
  put32(b, 4, 1);   // total packets
  put16(b, 8, 1);   // total records
  put32(b, 12, drf_size + 36);
  put32(b, 16, drf_size);
  put32(b, 24, 7000);
  put32(b, 32, 0xFFFFFFFF);
  return b;
}

Bytes net_frame(const DrfDesc &desc) {
  // The record is built first because nf() needs its real length: 16 data bytes give 84, and 120
  // with the network frame.
  Bytes d = drf(desc);
  return cat({nf(static_cast<uint32_t>(d.size())), d});
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace fake7k
