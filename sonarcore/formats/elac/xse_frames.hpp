// Byte-level pieces shared by the XSE frame readers and writers: a bounded
// big-endian cursor, the group walk, and a frame builder that never writes
// past the frame buffer.
#ifndef SONARCORE_FORMATS_ELAC_XSE_FRAMES_HPP
#define SONARCORE_FORMATS_ELAC_XSE_FRAMES_HPP

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/qzsys_xse.h"

namespace qz::xse {

inline constexpr int kFrameHeaderSize = 24;
// Longest frame the reader accepts: it gives up when a frame reaches the
// buffer size, so writers stay one byte below it.
inline constexpr int kMaxFrameLength = QZSYS_XSE_BUFFER_SIZE - 1;

inline bool is_mark(const unsigned char *p, const char *mark) { return std::memcmp(p, mark, 4) == 0; }

// Reads big-endian values from [pos, end); past the end it yields zeros and
// stays at the end, so a damaged group can never read outside its frame.
class Cursor {
 public:
  Cursor(const unsigned char *frame, int pos, int end) : p_(frame), pos_(pos), end_(end) {}
  template <typename T>
  T get() {
    if (end_ - pos_ < static_cast<int>(sizeof(T))) {
      pos_ = end_;
      return T{};
    }
    const T v = qz::get_be<T>(p_ + pos_);
    pos_ += static_cast<int>(sizeof(T));
    return v;
  }
  int32_t i32() { return get<int32_t>(); }
  uint32_t u32() { return get<uint32_t>(); }
  int16_t i16() { return get<int16_t>(); }
  int8_t i8() { return get<int8_t>(); }
  float f32() { return get<float>(); }
  double f64() { return get<double>(); }
  void skip(long long n) { pos_ = static_cast<int>(std::clamp<long long>(pos_ + std::max(0LL, n), pos_, end_)); }
  // Copies up to n bytes (fewer at the frame end); returns the bytes copied.
  int bytes(void *out, int n) {
    const int k = std::clamp(n, 0, end_ - pos_);
    std::memcpy(out, p_ + pos_, static_cast<size_t>(k));
    pos_ += k;
    return k;
  }
  int remaining() const { return end_ - pos_; }
  int pos() const { return pos_; }

 private:
  const unsigned char *p_;
  int pos_;
  int end_;
};

// Entries of `width` bytes of a count n that fit both the table and the
// frame; the rest are skipped so the walk goes on after them.
inline int fitting(long long n, int capacity, const Cursor &c, int width) {
  if (n <= 0) return 0;
  return static_cast<int>(std::min<long long>({n, capacity, c.remaining() / width}));
}

// Walks the groups of a frame from its header on. decode(id, size, cursor)
// returns true for a group it decoded, the cursor left after the bytes it
// took. The walk goes on at the group's end by its size, or where the decoder
// stopped when that is earlier (a wrong size then costs no group), and from
// there searches for the next "$HSG" mark, stopping at "#HSF".
template <typename Decode>
void walk_groups(const unsigned char *frame, int length, Decode &&decode) {
  int off = kFrameHeaderSize;
  while (off + 4 <= length) {
    if (frame[off] == '#' && is_mark(frame + off, "#HSF")) return;
    if (frame[off] != '$' || !is_mark(frame + off, "$HSG")) {
      off++;
      continue;
    }
    if (off + 12 > length) return;
    const int32_t size = qz::get_be<int32_t>(frame + off + 4);
    const int32_t id = qz::get_be<int32_t>(frame + off + 8);
    Cursor c(frame, off + 12, length);
    const bool known = decode(id, size, c);
    const long long by_size = (size >= 4 && off + 8LL + size <= length) ? off + 8LL + size : -1;
    long long next = known ? c.pos() : off + 12;
    if (by_size >= 0 && (!known || by_size < next)) next = by_size;
    off = static_cast<int>(std::max<long long>(next, off + 12));
  }
}

// Builds one frame. With a null buffer it only measures; with a buffer it
// writes only bytes that fit within the frame buffer, and length() tells the
// caller whether the whole frame did.
class FrameBuilder {
 public:
  explicit FrameBuilder(unsigned char *buffer) : b_(buffer) {}
  template <typename T>
  void put(T v) {
    if (b_ != nullptr && len_ + static_cast<long long>(sizeof(T)) <= QZSYS_XSE_BUFFER_SIZE)
      qz::put_be<T>(b_ + len_, v);
    len_ += static_cast<long long>(sizeof(T));
  }
  void bytes(const void *p, long long n) {
    if (b_ != nullptr && len_ + n <= QZSYS_XSE_BUFFER_SIZE) std::memcpy(b_ + len_, p, static_cast<size_t>(n));
    len_ += n;
  }
  void mark(const char *m) { bytes(m, 4); }
  void begin_frame(int id, int source, unsigned int sec, unsigned int usec) {
    mark("$HSF");
    put<int32_t>(0);
    put<int32_t>(id);
    put<int32_t>(source);
    put<uint32_t>(sec);
    put<uint32_t>(usec);
  }
  void end_frame() {
    mark("#HSF");
    patch(4, len_ - 12);
  }
  long long begin_group(int id) {
    const long long start = len_;
    mark("$HSG");
    put<int32_t>(0);
    put<int32_t>(id);
    return start;
  }
  void end_group(long long start) {
    patch(start + 4, len_ - (start + 8));
    mark("#HSG");
  }
  long long length() const { return len_; }
  bool readable() const { return len_ <= kMaxFrameLength; }

 private:
  void patch(long long at, long long value) {
    if (b_ != nullptr && at + 4 <= QZSYS_XSE_BUFFER_SIZE && value <= INT32_MAX)
      qz::put_be<int32_t>(b_ + at, static_cast<int32_t>(value));
  }
  unsigned char *b_;
  long long len_ = 0;
};

}  // namespace qz::xse

#endif
