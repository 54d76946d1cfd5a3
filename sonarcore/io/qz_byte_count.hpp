// The descriptor's byte counters and record positions are ints: in a file
// past 2 GB they go on modulo 2^32, as the stream drivers' own counts do,
// instead of overflowing.
#ifndef SONARCORE_IO_QZ_BYTE_COUNT_HPP
#define SONARCORE_IO_QZ_BYTE_COUNT_HPP

#include <cstdint>

namespace qz {

// counter += n (n may be negative), modulo 2^32.
inline void count_on(int &counter, long long n) noexcept {
  counter = static_cast<int>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}

// a - b modulo 2^32: the bytes between two counts taken from one counter.
inline int count_between(int a, int b) noexcept {
  return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

}  // namespace qz

#endif
