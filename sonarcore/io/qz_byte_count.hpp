// The descriptor's byte counters and record positions are ints: in a file
// past 2 GB they go on modulo 2^32, as the stream drivers' own counts do,
// instead of overflowing.
#ifndef SONARCORE_IO_QZ_BYTE_COUNT_HPP
#define SONARCORE_IO_QZ_BYTE_COUNT_HPP

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>

namespace qz {

// counter += n (n may be negative), modulo 2^32.
inline void count_on(int &counter, long long n) noexcept {
  counter = static_cast<int>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(n));
}

// a - b modulo 2^32: the bytes between two counts taken from one counter.
inline int count_between(int a, int b) noexcept {
  return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

// Where in the file the byte stood that `then` (taken from a counter that
// follows the stream byte for byte) counted: the stream's position less the
// bytes counted since. Past 2 GB the count itself has wrapped; this holds.
// Without a position (a pipe), the count as an unsigned one.
inline long long stream_offset(FILE *fp, int now, int then) {
  const long long at = fp != nullptr ? static_cast<long long>(ftello(fp)) : -1;
  const long long since = static_cast<uint32_t>(count_between(now, then));
  if (at < since) return static_cast<uint32_t>(then);
  return at - since;
}

// Size of a file whose records are found by position; -1 for anything else
// (a pipe gives no positions, a device may have no end), said aloud with the
// format's name and what it reads by position.
inline long long positioned_size(FILE *fp, const char *format, const char *file, const char *records) {
  struct stat st {};
  if (fp != nullptr && fstat(fileno(fp), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<long long>(st.st_size);
  std::fprintf(stderr, "\n%s: %s is not a regular file; its %s are read by position\n", format, file, records);
  return -1;
}

}  // namespace qz

#endif
