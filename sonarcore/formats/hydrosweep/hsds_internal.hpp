// Helpers shared by the Hydrosweep DS system module and its format drivers:
// safe conversions, bounded texts, and the counted reads and writes on the
// descriptor's stream.
#ifndef SONARCORE_FORMATS_ATLAS_HSDS_INTERNAL_HPP
#define SONARCORE_FORMATS_ATLAS_HSDS_INTERNAL_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sonarcore/io/qz_byte_count.hpp"
#include "sonarcore/io/qz_bytes.hpp"
#include "sonarcore/io/qz_text_format.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"
#include "sonarcore/qzsys_hsds.h"

namespace qz::hsds {

// Copies the text of `in` (at most in_size bytes, NUL or not) into `out`,
// at most out_size - 1 characters, terminated and NUL-padded.
void copy_text(char *out, size_t out_size, const char *in, size_t in_size) noexcept;

// Reads n bytes from the descriptor's data stream and counts them; false
// when fewer came.
inline bool read_exact(qz_io_descriptor &d, void *buffer, size_t n) {
  size_t got = n;
  int error = QZ_ERROR_NONE;
  const bool ok = qz_fileio_get(0, &d, static_cast<char *>(buffer), &got, &error) == QZ_SUCCESS && got == n;
  qz::count_on(d.file_bytes_read, static_cast<long long>(got));
  return ok;
}

// Writes n bytes to the descriptor's data stream; false on a short write.
inline bool write_exact(qz_io_descriptor &d, const void *buffer, size_t n) {
  const size_t put = d.qzfp != nullptr ? std::fwrite(buffer, 1, n, d.qzfp) : 0;
  qz::count_on(d.file_bytes_read, static_cast<long long>(put));
  return put == n;
}

// Years of the sounder: two-digit 62 to 99 are 1962 to 1999; any other year
// below 1962 is 2000 plus its last two digits; later years stay.
constexpr int full_year(int year) noexcept {
  if (year >= 62 && year < 100) return 1900 + year;
  if (year < 1962) return 2000 + year % 100;
  return year;
}

// True when v fits a signed 16-bit field.
constexpr bool fits16(long long v) noexcept {
  return v >= -32768 && v <= 32767;
}

// Reports a value that does not fit its file field.
inline void report_range(const char *function, const char *field, double value) {
  std::fprintf(stderr, "\n%s: %s value %g does not fit its 16-bit field; record not written\n", function, field,
               value);
}

// Text of one or more records of a text format, built whole before anything is written so that
// a refused record leaves the file as it was.
class Output {
 public:
  void clear() {
    size_ = 0;
    buffer_[0] = '\0';
    bad_field_ = nullptr;
  }
  void text(const char *t) { text(t, std::strlen(t)); }
  void text(const char *t, size_t n) {
    if (size_ + n >= kCapacity) {
      overflow("record");
      return;
    }
    std::memcpy(buffer_ + size_, t, n);
    size_ += n;
    buffer_[size_] = '\0';
  }
  // One field that must take exactly `width` characters.
  // Formatted in place, in the room kept past the end of the text.
  template <typename T>
  void put(qz::text::Spec format, int width, const char *name, T value) {
    const size_t n = qz::text::put(buffer_ + size_, format.conversion, value);
    if (n != static_cast<size_t>(width) || size_ + n >= kCapacity) {
      buffer_[size_] = '\0';
      overflow(n != static_cast<size_t>(width) ? name : "record");
      return;
    }
    size_ += n;
    buffer_[size_] = '\0';
  }
  void overflow(const char *name) {
    if (bad_field_ == nullptr) bad_field_ = name;
  }

  // `count` values of `width` columns each as "%W.Wd" writes those of 0 to
  // 10^W - 1, which are their digits alone, so they go straight into the
  // text. False, with nothing written, when one lies outside that range or
  // the record has no room: the caller then puts them through the format.
  bool digits(const int *values, int count, int width) {
    const size_t n = static_cast<size_t>(count) * static_cast<size_t>(width);
    if (width < 1 || width > 9 || size_ + n >= kCapacity) return false;
    const unsigned limit = kPowers[width];
    unsigned outside = 0;
    for (int k = 0; k < count; k++) outside |= static_cast<unsigned>(static_cast<unsigned>(values[k]) >= limit);
    if (outside != 0) return false;
    char *p = buffer_ + size_;
    for (int k = 0; k < count; k++, p += width) qz::text::put_digits(p, static_cast<unsigned>(values[k]), width);
    size_ += n;
    buffer_[size_] = '\0';
    return true;
  }

  // `count` values v of `width` columns each, as "%W.1f" writes v * 0.1: the
  // product lies within 1e-7 of v / 10 for any int, far from a rounding
  // boundary, so the text is v's digits with a point before the last. False,
  // with nothing written, when one is too wide for its columns or the
  // record has no room: the caller then puts them through the format.
  bool tenths(const int *values, int count, int width) {
    const size_t n = static_cast<size_t>(count) * static_cast<size_t>(width);
    if (width < 3 || size_ + n >= kCapacity) return false;
    char *field = buffer_ + size_;
    for (int k = 0; k < count; k++, field += width) {
      const int v = values[k];
      const uint32_t m = v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v);
      const uint32_t whole = m / 10;
      int digits = 1;
      while (digits < 10 && whole >= kPowers[digits]) digits++;
      const int blanks = width - digits - 2 - (v < 0 ? 1 : 0);
      if (blanks < 0) {
        buffer_[size_] = '\0';
        return false;
      }
      char *p = field;
      for (int j = 0; j < blanks; j++) *p++ = ' ';
      if (v < 0) *p++ = '-';
      qz::text::put_digits(p, whole, digits);
      p[digits] = '.';
      p[digits + 1] = static_cast<char>('0' + m % 10);
    }
    size_ += n;
    buffer_[size_] = '\0';
    return true;
  }

  const char *data() const { return buffer_; }
  size_t size() const { return size_; }
  const char *bad_field() const { return bad_field_; }

 private:
  static constexpr size_t kCapacity = 8192;
  static constexpr unsigned kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
  char buffer_[kCapacity + qz::text::kMaxField];
  size_t size_ = 0;
  const char *bad_field_ = nullptr;
};

}  // namespace qz::hsds

#endif
