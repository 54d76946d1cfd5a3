// Field walkers shared by the format 261 codecs.
//
// Each datagram block has one layout function, templated over a walker, that
// names its fields in wire order: `f(v, "name")` moves one field of the
// store's own width, `f.text(p, n, "name")` a character field, `f.skip(n)`
// bytes that the store does not keep. In reads the fields from a buffer, Out
// writes them (skipped bytes as zeros), Print lists them at verbose 5. One
// layout per block, so reader, writer and listing cannot disagree.
#ifndef SONARCORE_FORMATS_KMALL_KMALL_CODEC_HPP
#define SONARCORE_FORMATS_KMALL_KMALL_CODEC_HPP

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include <climits>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_kmbes.h"

namespace qz::kmall {

struct In {
  const unsigned char *p;
  template <typename T>
  void operator()(T &v, const char *) noexcept {
    v = qz::get_le<T>(p);
    p += sizeof(T);
  }
  void text(char *s, std::size_t n, const char *) noexcept {
    std::memcpy(s, p, n);
    p += n;
  }
  void skip(std::size_t n) noexcept { p += n; }
};

struct Out {
  unsigned char *p;
  template <typename T>
  void operator()(const T &v, const char *) noexcept {
    qz::put_le<T>(p, v);
    p += sizeof(T);
  }
  void text(const char *s, std::size_t n, const char *) noexcept {
    std::memcpy(p, s, n);
    p += n;
  }
  void skip(std::size_t n) noexcept {
    std::memset(p, 0, n);
    p += n;
  }
};

// One "dbg5       name: value" line per field.
struct Print {
  const char *indent = "";
  template <typename T>
  void operator()(const T &v, const char *name) const {
    if constexpr (std::is_floating_point_v<T>)
      std::fprintf(stderr, "dbg5       %s%s: %f\n", indent, name, static_cast<double>(v));
    else if constexpr (std::is_signed_v<T>)
      std::fprintf(stderr, "dbg5       %s%s: %lld\n", indent, name, static_cast<long long>(v));
    else
      std::fprintf(stderr, "dbg5       %s%s: %llu\n", indent, name, static_cast<unsigned long long>(v));
  }
  void text(const char *s, std::size_t n, const char *name) const {
    std::fprintf(stderr, "dbg5       %s%s: %.*s\n", indent, name, static_cast<int>(n), s);
  }
  void skip(std::size_t) const {}
};

template <typename F, typename H>
void header_fields(F &f, H &h) {
  f(h.numBytesDgm, "numBytesDgm");
  f.text(h.dgmType, 4, "dgmType");
  f(h.dgmVersion, "dgmVersion");
  f(h.systemID, "systemID");
  f(h.echoSounderID, "echoSounderID");
  f(h.time_sec, "time_sec");
  f(h.time_nanosec, "time_nanosec");
}

inline void print_head(bool reading, const char *function) {
  std::fprintf(stderr,
               reading ? "\ndbg5  Values read in SONARCORE function <%s>\n"
                       : "\ndbg5  Values to be written in SONARCORE function <%s>\n",
               function);
}

// A datagram whose counts or sizes do not fit the store or its own length.
inline int unintelligible(int *error) noexcept {
  *error = QZ_ERROR_UNINTELLIGIBLE;
  return 0;
}

// Grows a writer's buffer to exactly `length` bytes when it is smaller.
inline int grow_buffer(int verbose, int *bufferalloc, char **bufferptr, std::size_t length, int *error) {
  if (length > static_cast<std::size_t>(INT_MAX)) return unintelligible(error);
  if (*bufferalloc >= static_cast<int>(length)) return 1;
  if (qz_reallocd(verbose, __FILE__, __LINE__, length, reinterpret_cast<void **>(bufferptr), error) != 1) {
    *bufferalloc = 0;
    return 0;
  }
  *bufferalloc = static_cast<int>(length);
  return 1;
}

// Writes one datagram of `length` bytes: the header (its numBytesDgm set to
// the length), the body through `body(Out&)`, and the trailing length. The
// body writes exactly length - 24 bytes.
template <typename Body>
int write_datagram(int verbose, int *bufferalloc, char **bufferptr, qzsys_kmbes_header &header, std::size_t length,
                   std::size_t *size, int *error, Body &&body) {
  *size = 0;
  header.numBytesDgm = static_cast<uint32_t>(length);
  if (grow_buffer(verbose, bufferalloc, bufferptr, length, error) != 1) return 0;
  auto *b = reinterpret_cast<unsigned char *>(*bufferptr);
  Out hdr{b};
  header_fields(hdr, header);
  Out out{b + 20};
  body(out);
  qz::put_le<uint32_t>(b + length - 4, header.numBytesDgm);
  *size = length;
  *error = QZ_ERROR_NONE;
  return 1;
}

// Copies a text tail of `n` bytes into a field of `room` bytes, zeroing the rest.
inline void copy_text(char *field, std::size_t room, const unsigned char *from, std::size_t n) noexcept {
  std::memcpy(field, from, n);
  if (n < room) std::memset(field + n, 0, room - n);
}

inline double header_time(const qzsys_kmbes_header &h) noexcept {
  return static_cast<double>(h.time_sec) + static_cast<double>(h.time_nanosec) * 1.0e-9;
}

}  // namespace qz::kmall

#endif
