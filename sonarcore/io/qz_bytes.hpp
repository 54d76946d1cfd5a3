// Internal inline byte-order helpers for format drivers.
//
// Include as "sonarcore/io/qz_bytes.hpp". Everything here is header-only,
// allocation-free and unaligned-safe (memcpy + compiler byte swap), cheap
// enough to call per field in a reader's inner loop. The exported C functions
// qz_get_binary_* / qz_put_binary_* (qz_binary.h) are thin wrappers over these.
// Only copy_bytes, clear_bytes and fill_bytes_checked are out of line
// (qz_binary.cpp), on purpose.
//
// Byte-order flag convention (same as the C helpers): `little_endian` counts
// only with its lowest byte; non-zero means the buffer is in host
// (little-endian) order, 0 means it is big-endian and bytes are reversed.
//
//   int32_t n = qz::get<int32_t>(buf + 4, little_endian);
//   double  d = qz::get_be<double>(buf + 8);
//   qz::put_le<uint16_t>(out, 0x1234);
#ifndef SONARCORE_IO_QZ_BYTES_HPP
#define SONARCORE_IO_QZ_BYTES_HPP

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

static_assert(std::endian::native == std::endian::little, "sonarcore assumes a little-endian host");

namespace qz {

// Reverses the bytes of an arithmetic value of width 1, 2, 4 or 8.
template <typename T>
[[nodiscard]] inline T byteswap(T v) noexcept {
  static_assert(std::is_trivially_copyable_v<T>);
  if constexpr (sizeof(T) == 1) {
    return v;
  } else if constexpr (sizeof(T) == 2) {
    uint16_t u;
    std::memcpy(&u, &v, 2);
    u = __builtin_bswap16(u);
    std::memcpy(&v, &u, 2);
    return v;
  } else if constexpr (sizeof(T) == 4) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u = __builtin_bswap32(u);
    std::memcpy(&v, &u, 4);
    return v;
  } else {
    static_assert(sizeof(T) == 8, "byteswap: unsupported width");
    uint64_t u;
    std::memcpy(&u, &v, 8);
    u = __builtin_bswap64(u);
    std::memcpy(&v, &u, 8);
    return v;
  }
}

// True when the flag says "buffer in host (little-endian) order".
[[nodiscard]] constexpr bool is_little(int little_endian) noexcept {
  return (little_endian & 0xff) != 0;
}

template <typename T>
[[nodiscard]] inline T get_le(const void *buffer) noexcept {
  T v;
  std::memcpy(&v, buffer, sizeof(T));
  return v;
}

template <typename T>
[[nodiscard]] inline T get_be(const void *buffer) noexcept {
  return byteswap(get_le<T>(buffer));
}

template <typename T>
[[nodiscard]] inline T get(const void *buffer, int little_endian) noexcept {
  return is_little(little_endian) ? get_le<T>(buffer) : get_be<T>(buffer);
}

template <typename T>
inline void put_le(void *buffer, T value) noexcept {
  std::memcpy(buffer, &value, sizeof(T));
}

template <typename T>
inline void put_be(void *buffer, T value) noexcept {
  put_le<T>(buffer, byteswap(value));
}

template <typename T>
inline void put(void *buffer, T value, int little_endian) noexcept {
  if (is_little(little_endian))
    put_le<T>(buffer, value);
  else
    put_be<T>(buffer, value);
}

// A computed value into an integer field of at most 32 bits: truncated
// toward zero, held at the field's ends when beyond them, and 0 for a NaN,
// never an undefined conversion. Selects, not branches, so that loops of it
// vectorise.
template <typename T>
[[nodiscard]] inline T trunc_to(double v) noexcept {
  static_assert(std::is_integral_v<T> && sizeof(T) <= 4, "a double holds the ends of fields up to 32 bits exactly");
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  const double held = v < lo ? lo : v > hi ? hi : v;
  return v == v ? static_cast<T>(held) : T{0};
}

// The same, rounded to the nearest integer (halves away from zero): a value
// read from a scaled integer field (1003 cm read as 10.029999... m) goes back
// to the very integer it came from, where truncation would lose one count.
template <typename T>
[[nodiscard]] inline T round_to(double v) noexcept {
  return trunc_to<T>(std::round(v));
}

// A time in seconds into fields of whole seconds and microseconds, the
// microseconds to the nearest: 1000000000.000001 is a hair below in binary,
// and truncated would lose the microsecond on every pass. False, and the
// fields left, for a time past 32-bit seconds or no number.
inline bool split_seconds(double time_d, int32_t *sec, int32_t *usec) noexcept {
  if (!(time_d >= -2147483648.0 && time_d < 2147483648.0)) return false;
  double whole = std::trunc(time_d);
  int32_t micro = round_to<int32_t>((time_d - whole) * 1000000.0);
  if (micro == 1000000 || micro == -1000000) {
    const double carried = whole + micro / 1000000;
    if (carried >= -2147483648.0 && carried < 2147483648.0) {
      whole = carried;
      micro = 0;
    } else {
      micro = micro > 0 ? 999999 : -999999;
    }
  }
  *sec = static_cast<int32_t>(whole);
  *usec = micro;
  return true;
}

// n signed 16-bit words from the buffer, widened into out: the block form of
// get_le / get_be for beam arrays. One plain loop the compiler vectorises
// (a get per word in a reader's loop usually stays scalar). The swap is the
// builtin, which becomes one byte shuffle where the processor has one (the
// same swap spelt as shifts stays three instructions a vector); out never
// overlaps the buffer, so the loop needs no run-time test for it. Always
// inlined, so that a caller's AVX2 clone gets the AVX2 loop.
template <bool LittleEndian>
[[gnu::always_inline]] inline void get_i16_block(const void *buffer, int n, int32_t *__restrict out) noexcept {
  const auto *p = static_cast<const unsigned char *>(buffer);
  for (int i = 0; i < n; i++) {
    uint16_t u;
    std::memcpy(&u, p + 2 * i, sizeof u);
    if constexpr (!LittleEndian) u = __builtin_bswap16(u);
    out[i] = static_cast<int16_t>(u);
  }
}

// The same words last first: out[0] is the buffer's word n - 1. Decoded a
// chunk at a time in file order, then turned round on the integers: both
// loops vectorise well, a reversed decode does not.
template <bool LittleEndian>
inline void get_i16_block_reversed(const void *buffer, int n, int32_t *out) noexcept {
  constexpr int kChunk = 64;
  const auto *p = static_cast<const unsigned char *>(buffer);
  int32_t chunk[kChunk];
  for (int done = 0; done < n; done += kChunk) {
    const int m = n - done < kChunk ? n - done : kChunk;
    get_i16_block<LittleEndian>(p + 2 * (n - done - m), m, chunk);
    for (int i = 0; i < m; i++) out[done + i] = chunk[m - 1 - i];
  }
}

// Sequential cursor over a record buffer, for readers that walk fields in
// order: qz::Reader r(buf, little_endian); auto a = r.i32(); r.skip(2); ...
// No bounds checks: the caller guarantees the record length.
class Reader {
 public:
  Reader(const void *buffer, int little_endian) noexcept
      : p_(static_cast<const unsigned char *>(buffer)), le_(is_little(little_endian)) {}
  template <typename T>
  T read() noexcept {
    T v = le_ ? get_le<T>(p_) : get_be<T>(p_);
    p_ += sizeof(T);
    return v;
  }
  int8_t i8() noexcept { return read<int8_t>(); }
  uint8_t u8() noexcept { return read<uint8_t>(); }
  int16_t i16() noexcept { return read<int16_t>(); }
  uint16_t u16() noexcept { return read<uint16_t>(); }
  int32_t i32() noexcept { return read<int32_t>(); }
  uint32_t u32() noexcept { return read<uint32_t>(); }
  int64_t i64() noexcept { return read<int64_t>(); }
  uint64_t u64() noexcept { return read<uint64_t>(); }
  float f32() noexcept { return read<float>(); }
  double f64() noexcept { return read<double>(); }
  void bytes(void *out, size_t n) noexcept {
    std::memcpy(out, p_, n);
    p_ += n;
  }
  void skip(size_t n) noexcept { p_ += n; }
  const unsigned char *pos() const noexcept { return p_; }

 private:
  const unsigned char *p_;
  bool le_;
};

// Sequential writer, the mirror of Reader.
class Writer {
 public:
  Writer(void *buffer, int little_endian) noexcept
      : p_(static_cast<unsigned char *>(buffer)), le_(is_little(little_endian)) {}
  template <typename T>
  void write(T v) noexcept {
    if (le_)
      put_le<T>(p_, v);
    else
      put_be<T>(p_, v);
    p_ += sizeof(T);
  }
  void bytes(const void *in, size_t n) noexcept {
    std::memcpy(p_, in, n);
    p_ += n;
  }
  void zeros(size_t n) noexcept {
    std::memset(p_, 0, n);
    p_ += n;
  }
  unsigned char *pos() const noexcept { return p_; }

 private:
  unsigned char *p_;
  bool le_;
};

// memcpy and memset to zero, always through the C library and out of line:
// a copy or clear of a few hundred bytes whose size the compiler knows is
// otherwise made a string move or store, which starts slowly on the
// processors this runs on.
[[gnu::noinline]] void copy_bytes(void *to, const void *from, std::size_t n) noexcept;
[[gnu::noinline]] void clear_bytes(void *to, std::size_t n) noexcept;

// Sets the n bytes at `to` to `value`, like memset, but past the first
// `unchecked` bytes stores only the blocks that hold anything else: for a
// long run that mostly holds `value` already, reading it costs less than
// storing it (no line fetched for ownership, none written back).
void fill_bytes_checked(void *to, unsigned char value, std::size_t n, std::size_t unchecked = 0) noexcept;

}  // namespace qz

#endif
