// Internal: byte input and output of the lidar family's drivers through the
// descriptor's file, counting what is read in the descriptor's byte count.
#ifndef SONARCORE_FORMATS_LIDAR_LIDAR_IO_HPP
#define SONARCORE_FORMATS_LIDAR_LIDAR_IO_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::lidar {

inline qz_io_descriptor &descriptor(void *p) {
  return *static_cast<qz_io_descriptor *>(p);
}

// Reads n bytes; a short read is error 4 (end of data) with `got` bytes read.
inline int get(int verbose, qz_io_descriptor &d, void *buffer, size_t n, int *error, size_t *got = nullptr) {
  size_t size = n;
  const int status = qz_fileio_get(verbose, &d, static_cast<char *>(buffer), &size, error);
  // Wraps past 2 GB rather than overflowing.
  qz::count_on(d.file_bytes_read, static_cast<long long>(size));
  if (got != nullptr) *got = size;
  return status;
}

// Consumes n bytes that are not kept.
inline int skip(int verbose, qz_io_descriptor &d, int64_t n, int *error) {
  unsigned char scratch[4096];
  while (n > 0) {
    const size_t step = static_cast<size_t>(std::min<int64_t>(n, static_cast<int64_t>(sizeof(scratch))));
    if (get(verbose, d, scratch, step, error) != QZ_SUCCESS) return QZ_FAILURE;
    n -= static_cast<int64_t>(step);
  }
  return QZ_SUCCESS;
}

inline int put(int verbose, qz_io_descriptor &d, const void *buffer, size_t n, int *error) {
  size_t size = n;
  return qz_fileio_put(verbose, &d, static_cast<const char *>(buffer), &size, error);
}

// Field visitors over little-endian record bytes: one layout function per
// record part serves reading (Decode) and writing (Encode).
struct Decode {
  const unsigned char *p;
  template <typename T>
  void operator()(T &v) {
    v = qz::get_le<T>(p);
    p += sizeof(T);
  }
  // Fixed arrays (text fields, spare blocks): element by element.
  template <typename T, size_t N>
  void operator()(T (&v)[N]) {
    for (T &e : v) (*this)(e);
  }
};
struct Encode {
  unsigned char *p;
  template <typename T>
  void operator()(const T &v) {
    qz::put_le<T>(p, v);
    p += sizeof(T);
  }
  template <typename T, size_t N>
  void operator()(const T (&v)[N]) {
    for (const T &e : v) (*this)(e);
  }
};

inline int fail(int *error, int code) {
  *error = code;
  return QZ_FAILURE;
}

}  // namespace qz::lidar

#endif
