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

#include "sonarcore/io/qz_bytes.hpp"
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

inline double header_time(const qzsys_kmbes_header &h) noexcept {
  return static_cast<double>(h.time_sec) + static_cast<double>(h.time_nanosec) * 1.0e-9;
}

}  // namespace qz::kmall

#endif
