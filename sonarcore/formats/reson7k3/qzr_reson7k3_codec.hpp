// Common steps of the format-89 record readers, writers and printers: the
// frame header into the member, a bounded cursor over the body (and one
// over the optional data), the store's kind and time; on writing the length
// counted by the field table before a byte is encoded, the frame sealed; the
// printers' call block. The field walkers are the shared 7k ones.
#ifndef SONARCORE_FORMATS_RESON7K3_QZR_RESON7K3_CODEC_HPP
#define SONARCORE_FORMATS_RESON7K3_QZR_RESON7K3_CODEC_HPP

#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "sonarcore/formats/reson7k/r7k_fields.hpp"
#include "sonarcore/formats/reson7k/r7k_frame.hpp"
#include "sonarcore/formats/reson7k3/qzsys_reson7k3.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz::reson7k3 {

using qz::r7k::Cursor;
using qz::r7k::Decode;
using qz::r7k::Encode;
using qz::r7k::Sizer;

// Printer walk: one line per field, the name and a colon padded to `column`,
// then the value (%u for unsigned, %llu for 64-bit, %f for floats, texts up
// to their first NUL). Arrays print one line per element as name[i], the
// index `index_width` wide; the padding is that of index 0, so longer
// indices push their values right.
struct Print {
  const char *prefix;
  int column = 28;
  int index_width = 0;

  template <typename T>
  void operator()(const char *name, const T &v) const {
    if constexpr (std::is_array_v<T> && !std::is_same_v<std::remove_extent_t<T>, char>) {
      const int label = static_cast<int>(std::strlen(name)) + 2 + (index_width > 1 ? index_width : 1);
      for (std::size_t i = 0; i < std::extent_v<T>; ++i) {
        std::fprintf(stderr, "%s     %s[%*zu]:%*s", prefix, name, index_width, i, padding(label), "");
        value(v[i]);
        std::fprintf(stderr, "\n");
      }
    } else {
      std::fprintf(stderr, "%s     %s:%*s", prefix, name, padding(static_cast<int>(std::strlen(name))), "");
      value(v);
      std::fprintf(stderr, "\n");
    }
  }

  // Spaces after a label of `length` characters and its colon.
  int padding(int length) const { return column - length - 1 > 1 ? column - length - 1 : 1; }

  template <typename T>
  static void value(const T &v) {
    if constexpr (std::is_array_v<T>) {
      std::fprintf(stderr, "%.*s", static_cast<int>(strnlen(v, sizeof(T))), v);
    } else if constexpr (std::is_floating_point_v<T>) {
      std::fprintf(stderr, "%f", static_cast<double>(v));
    } else if constexpr (sizeof(T) == 8) {
      if constexpr (std::is_unsigned_v<T>)
        std::fprintf(stderr, "%" PRIu64, static_cast<uint64_t>(v));
      else
        std::fprintf(stderr, "%" PRId64, static_cast<int64_t>(v));
    } else if constexpr (std::is_unsigned_v<T>) {
      std::fprintf(stderr, "%u", static_cast<unsigned>(v));
    } else {
      std::fprintf(stderr, "%d", static_cast<int>(v));
    }
  }
};

// Field walk over bytes whose extent the caller has already checked
// (Cursor::fits): no test per field.
struct CheckedDecode {
  const unsigned char *p;
  template <typename T>
  void operator()(const char *, T &v) {
    static_assert(std::is_arithmetic_v<T>);
    v = qz::get_le<T>(p);
    p += sizeof(T);
  }
};

// What a record body reader reports.
enum class Body {
  Ok,
  Bad,       // a count beyond the member or the frame: -9
  NoMemory,  // an array could not grow; the allocator's error is set
};

// The cursor over a frame's optional data (empty when it lies outside).
inline Cursor optional_cursor(const unsigned char *buffer, const qzsys_reson7k3_header &h) {
  return Cursor::over(buffer, h.Size, h.OptionalDataOffset);
}

// The common reading steps: header into `member.header`, `body(c)` over the
// record data; then kind, type and time, or kind 0 and the error.
template <typename Member, typename Fn>
int read_record(int verbose, const unsigned char *buffer, qzsys_reson7k3 &store, Member &member, int kind, Fn &&body,
                int *error) {
  int index = 0;
  qzr_reson7k3_rd_header(verbose, buffer, &index, &member.header, error);
  Cursor c = Cursor::over(buffer, member.header.Size, static_cast<std::size_t>(member.header.Offset) + 4);
  *error = QZ_ERROR_NONE;
  const Body result = body(c);
  if (result == Body::Ok && c.ok()) {
    store.kind = kind;
    store.type = static_cast<int>(member.header.RecordType);
    set_time(member.header.s7kTime, store.time_i, &store.time_d);
    return QZ_SUCCESS;
  }
  store.kind = 0;
  if (result != Body::NoMemory || *error == QZ_ERROR_NONE)
    *error = result == Body::NoMemory ? QZ_ERROR_NO_MEMORY : QZ_ERROR_UNINTELLIGIBLE;
  return QZ_FAILURE;
}

// The common writing steps: `length` is the frame's length by its formula,
// `body(w)` puts the body (and optional data) through a writer and runs
// twice, first counting: a length that disagrees fails with error 15
// before anything is encoded, so the buffer is never overrun.
template <typename Fn>
int write_record(int verbose, int *bufferalloc, unsigned char **bufferptr, qzsys_reson7k3_header &header,
                 std::size_t length, Fn &&body, const char *file, int line, int *size, int *error) {
  *size = 0;
  Sizer sizer;
  body(sizer);
  const std::size_t counted = qz::r7k::kHeaderBytes + sizer.count() + qz::r7k::kChecksumBytes;
  if (counted != length || length > INT32_MAX) {
    std::fprintf(stderr, "Bad size comparison: file:%s line:%d size:%d index:%d\n", file, line,
                 static_cast<int>(length), static_cast<int>(counted));
    *error = QZ_ERROR_WRONG_FORMAT;
    return QZ_FAILURE;
  }
  if (!grow_buffer(verbose, bufferalloc, bufferptr, length, error)) return QZ_FAILURE;
  header.Size = static_cast<uint32_t>(length);
  unsigned char *buffer = *bufferptr;
  int index = 0;
  qzr_reson7k3_wr_header(verbose, buffer, &index, &header, error);
  qz::Writer w(buffer + index, 1);
  body(w);
  return finish_frame(buffer, static_cast<int>(w.pos() - buffer), static_cast<int>(length), file, line, size, error);
}

// A member's count beyond what it can hold: the writer refuses it.
inline bool writable(std::size_t count, std::size_t capacity, int *size, int *error) {
  if (count <= capacity) return true;
  *size = 0;
  *error = QZ_ERROR_WRONG_FORMAT;
  return false;
}

// Grows one owned array to n bytes when its room is below; a failure
// leaves the room 0.
template <typename T>
bool grow(int verbose, T *&array, uint32_t &room, std::size_t n, int *error) {
  if (room >= n) return true;
  if (n > UINT32_MAX || QZ_REALLOCD(verbose, n, &array, error) != QZ_SUCCESS) {
    room = 0;
    if (*error == QZ_ERROR_NONE) *error = QZ_ERROR_NO_MEMORY;
    return false;
  }
  room = static_cast<uint32_t>(n);
  return true;
}

// Releases an owned array and its room.
template <typename T>
void release(int verbose, T *&array, uint32_t &room, int *error, int *status) {
  room = 0;
  if (array != nullptr) *status = QZ_FREED(verbose, &array, error);
}

// Printer call block and header; returns the line prefix.
const char *print_open(int verbose, const char *function, const void *record, const qzsys_reson7k3_header &header);
void print_close(int verbose, const char *function);

// Reads `n` values of `width` bytes (1, 2 or 4) into `out`; a width
// outside these reads nothing.
inline void get_samples(Cursor &c, void *out, std::size_t n, unsigned width) {
  if (width == 1 || width == 2 || width == 4) c.bytes(out, n * width);
}

}  // namespace qz::reson7k3

// The reader and writer of a record whose body is `layout(walk, member)` alone.
#define QZR_RESON7K3_FIXED_RECORD_IO(name, kind, length, layout)                                                        \
  extern "C" int qzr_reson7k3_rd_##name(int verbose, const unsigned char *buffer, void *store_ptr, int *error) try { \
    auto &store = *static_cast<qzsys_reson7k3 *>(store_ptr);                                                        \
    auto &v = store.name;                                                                                           \
    const int status = qz::reson7k3::read_record(                                                                   \
        verbose, buffer, store, v, kind,                                                                            \
        [&](qz::r7k::Cursor &c) {                                                                                   \
          layout(qz::r7k::Decode{c}, v);                                                                            \
          return qz::reson7k3::Body::Ok;                                                                            \
        },                                                                                                          \
        error);                                                                                                     \
    if (verbose >= 2) qzsys_reson7k3_print_##name(verbose, &v, error);                                              \
    return status;                                                                                                  \
  }                                                                                                                 \
  QZ_ENTRY_CATCH(error)                                                                                             \
  extern "C" int qzr_reson7k3_wr_##name(int verbose, int *bufferalloc, unsigned char **bufferptr, void *store_ptr,  \
                                        int *size, int *error) try {                                               \
    auto &v = static_cast<qzsys_reson7k3 *>(store_ptr)->name;                                                       \
    if (verbose >= 2) qzsys_reson7k3_print_##name(verbose, &v, error);                                              \
    v.header.OptionalDataOffset = 0;                                                                                \
    v.header.OptionalDataIdentifier = 0;                                                                            \
    return qz::reson7k3::write_record(                                                                              \
        verbose, bufferalloc, bufferptr, v.header, length, [&](auto &w) { layout(qz::r7k::Encode{w}, v); },         \
        __FILE__, __LINE__, size, error);                                                                           \
  }                                                                                                                 \
  QZ_ENTRY_CATCH(error)

// The printer of a record: the statements after the name print the member
// `v` with the line prefix `p`.
#define QZR_RESON7K3_PRINTER(name, ...)                                                                              \
  extern "C" int qzsys_reson7k3_print_##name(int verbose, const qzsys_reson7k3_##name *record, int *error) try {   \
    const char *func = "qzsys_reson7k3_print_" #name;                                                               \
    [[maybe_unused]] const char *p = qz::reson7k3::print_open(verbose, func, record, record->header);               \
    [[maybe_unused]] const qzsys_reson7k3_##name &v = *record;                                                      \
    __VA_ARGS__;                                                                                                    \
    qz::reson7k3::print_close(verbose, func);                                                                       \
    *error = QZ_ERROR_NONE;                                                                                         \
    return QZ_SUCCESS;                                                                                              \
  }                                                                                                                 \
  QZ_ENTRY_CATCH(error)

// A fixed record whose lines are the family layout at `column`.
#define QZR_RESON7K3_FIXED_RECORD_AT(name, kind, length, layout, column) \
  QZR_RESON7K3_FIXED_RECORD_IO(name, kind, length, layout)               \
  QZR_RESON7K3_PRINTER(name, layout(qz::reson7k3::Print{p, column}, v))

#define QZR_RESON7K3_FIXED_RECORD(name, kind, length, layout) \
  QZR_RESON7K3_FIXED_RECORD_AT(name, kind, length, layout, 28)

#endif
