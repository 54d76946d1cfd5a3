// Test-side builders of 7k wire frames, written from the wire layout alone so
// the tests do not check the client against itself.
#ifndef FAKE7K_FRAMES_H
#define FAKE7K_FRAMES_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace fake7k {

using Bytes = std::vector<uint8_t>;

void put16(Bytes &b, size_t at, uint16_t v);
void put32(Bytes &b, size_t at, uint32_t v);
uint16_t get16(const uint8_t *p);
uint32_t get32(const uint8_t *p);
uint32_t byte_sum(const uint8_t *p, size_t n);

struct FrameTime {
  uint16_t year = 2026;
  uint16_t day = 100;
  float seconds = 30.5f;
  uint8_t hours = 12;
  uint8_t minutes = 0;
};

struct DrfDesc {
  uint32_t record_type = 7000;
  uint32_t data_len = 16;
  uint8_t fill = 0x11;            // record data bytes
  bool ramp = true;               // fill, fill+1, ... or fill throughout
  bool checksum_flag = true;      // flags bit 0
  bool corrupt_checksum = false;  // store a wrong sum
  FrameTime time{};
  uint32_t size_override = 0;  // non-zero: store this size instead
};

// One data record frame: 64-byte header, data, checksum.
Bytes drf(const DrfDesc &desc);
// A 36-byte network frame announcing a record frame of drf_size bytes.
Bytes nf(uint32_t drf_size);
// Network frame followed by its record frame.
Bytes net_frame(const DrfDesc &desc);

Bytes cat(std::initializer_list<Bytes> parts);

}  // namespace fake7k

#endif
