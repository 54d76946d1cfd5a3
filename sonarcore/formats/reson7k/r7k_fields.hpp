// Field walkers of the 7k record codecs (formats 88 and 89): a record's
// layout is one function template over a walker; the reader's walker
// decodes through a bounded cursor, the writer's encodes, the sizer counts
// and the dump prints. Also the helpers of arrays a store owns.
#ifndef SONARCORE_FORMATS_RESON7K_R7K_FIELDS_HPP
#define SONARCORE_FORMATS_RESON7K_R7K_FIELDS_HPP

#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sonarcore/formats/reson7k/r7k_frame.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz::r7k {

// ---- field tables ----------------------------------------------------------
// A record's layout is one function template over a walker: the reader's
// walker decodes through a bounded cursor, the writer's encodes, the dump's
// prints. Texts and byte runs are fixed-width arrays.

struct Decode {
  qz::r7k::Cursor &c;
  template <typename T>
  void operator()(const char *, T &v) {
    if constexpr (std::is_array_v<T>)
      c.bytes(v, sizeof(T));
    else
      v = c.template get<T>();
  }
};

template <typename W>
struct Encode {
  W &w;
  template <typename T>
  void operator()(const char *, const T &v) {
    if constexpr (std::is_array_v<T>)
      w.bytes(v, sizeof(T));
    else
      w.write(v);
  }
};
template <typename W>
Encode(W &) -> Encode<W>;

// Counts what a writer would write, so a record's length is known before a
// byte of it is encoded.
class Sizer {
 public:
  template <typename T>
  void write(T) noexcept {
    n_ += sizeof(T);
  }
  void bytes(const void *, std::size_t k) noexcept { n_ += k; }
  void zeros(std::size_t k) noexcept { n_ += k; }
  std::size_t count() const noexcept { return n_; }

 private:
  std::size_t n_ = 0;
};

// Prints "<prefix>     <name>:<blanks to column><value>" lines.
struct Print {
  const char *prefix;
  int column = 28;
  template <typename T>
  void operator()(const char *name, const T &v) const {
    const int pad = column - static_cast<int>(std::strlen(name)) - 1;
    std::fprintf(stderr, "%s     %s:%*s", prefix, name, pad > 1 ? pad : 1, "");
    if constexpr (std::is_array_v<T>) {
      using E = std::remove_extent_t<T>;
      if constexpr (std::is_same_v<E, char>) {
        // Texts that fill their whole width carry no terminator.
        std::fprintf(stderr, "%.*s\n", static_cast<int>(sizeof(T)), v);
      } else {
        for (std::size_t i = 0; i < std::extent_v<T>; ++i) std::fprintf(stderr, "%d ", static_cast<int>(v[i]));
        std::fprintf(stderr, "\n");
      }
    } else if constexpr (std::is_floating_point_v<T>) {
      std::fprintf(stderr, "%f\n", static_cast<double>(v));
    } else if constexpr (sizeof(T) == 8) {
      std::fprintf(stderr, "%" PRIu64 "\n", static_cast<uint64_t>(v));
    } else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 4) {
      std::fprintf(stderr, "%u\n", static_cast<unsigned>(v));
    } else {
      std::fprintf(stderr, "%d\n", static_cast<int>(v));
    }
  }
};

// ---- owned arrays ------------------------------------------------------------

// Grows every array of a group to `bytes` when the group's capacity is below
// it; arrays never shrink. A failed growth leaves the capacity 0.
template <typename... P>
bool grow_owned(int verbose, uint32_t &capacity, std::size_t bytes, int *error, P *&...arrays) {
  if (capacity >= bytes) return true;
  bool ok = bytes <= UINT32_MAX;
  ((ok = ok && QZ_REALLOCD(verbose, bytes, &arrays, error) == QZ_SUCCESS), ...);
  if (!ok) {
    capacity = 0;
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  capacity = static_cast<uint32_t>(bytes);
  return true;
}

// The same for arrays whose capacity counts entries: each array grows to n
// elements of its own width.
template <typename Cap, typename... P>
bool grow_entries(int verbose, Cap &capacity, std::size_t n, int *error, P *&...arrays) {
  if (capacity >= 0 && static_cast<std::size_t>(capacity) >= n) return true;
  bool ok = n <= INT32_MAX;
  ((ok = ok && QZ_REALLOCD(verbose, n * sizeof(P), &arrays, error) == QZ_SUCCESS), ...);
  if (!ok) {
    capacity = 0;
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  capacity = static_cast<Cap>(n);
  return true;
}

// A count the store has no room for: the writer refuses the record.
inline bool room_for(std::size_t count, std::size_t capacity, int *size_out, int *error) {
  if (count <= capacity) return true;
  *size_out = 0;
  *error = QZ_ERROR_WRONG_FORMAT;
  return false;
}

// Writes n elements of an array as they stand (little-endian host).
template <typename W, typename T>
void put_array(W &w, const T *src, std::size_t n) {
  if (n == 0) return;
  if (src != nullptr)
    w.bytes(src, n * sizeof(T));
  else
    w.zeros(n * sizeof(T));
}

}  // namespace qz::r7k

#endif
