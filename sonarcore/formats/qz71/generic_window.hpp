// Read window of the format 71 and 72 readers: the stream is read ahead into
// the descriptor's driver buffer and records are decoded where they lie in
// it, so a record costs no call into the stream of its own.
#ifndef SONARCORE_FORMATS_GENERIC_GENERIC_WINDOW_HPP
#define SONARCORE_FORMATS_GENERIC_GENERIC_WINDOW_HPP

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "sonarcore/formats/qz71/generic_stream.hpp"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

namespace qz::generic {

// The window keeps its state in the descriptor's save_int slots from
// kFirstSaveSlot on: its position and end in the driver buffer, and whether
// the stream is a regular file (0 not known yet, 1 yes, 2 no). Bytes count
// as read when they are consumed.
class Window {
 public:
  static constexpr int kFirstSaveSlot = 1;

  explicit Window(qz_io_descriptor &d) : d_(d) {}

  // The next n bytes, reading ahead when they are not all in the window;
  // null when the stream ends first (or the buffer cannot grow, error set).
  // The bytes stay valid until the next peek.
  const unsigned char *peek(int verbose, size_t n, int *error) {
    const size_t pos = static_cast<size_t>(d_.save_int[kPos]);
    const size_t have = static_cast<size_t>(d_.save_int[kEnd]) - pos;
    if (have >= n) return reinterpret_cast<const unsigned char *>(d_.driver_buffer) + pos;
    if (have > 0) std::memmove(d_.driver_buffer, d_.driver_buffer + pos, have);
    set(0, have);
    // Only a regular file is read ahead; a pipe or a caller's source gives
    // what the record needs and no more.
    const size_t want = regular() ? std::max(n, kReadAhead) : n;
    if (ensure_driver_buffer(verbose, d_, want, error) != QZ_SUCCESS) {
      set(0, 0);
      return nullptr;
    }
    size_t got = want - have;
    int ignore = QZ_ERROR_NONE;
    qz_fileio_get(0, &d_, d_.driver_buffer + have, &got, &ignore);
    set(0, have + got);
    return have + got >= n ? reinterpret_cast<const unsigned char *>(d_.driver_buffer) : nullptr;
  }

  void consume(size_t n) {
    set(static_cast<size_t>(d_.save_int[kPos]) + n, static_cast<size_t>(d_.save_int[kEnd]));
    count_bytes(d_, n);
  }

  // Drops what is left in the window (a record cut short by the end).
  void consume_rest() { consume(static_cast<size_t>(d_.save_int[kEnd] - d_.save_int[kPos])); }

  // False when a regular file cannot hold `length` more bytes from here;
  // only lengths large enough to matter for memory are checked.
  bool fits(int64_t length) {
    if (length <= kCheckedLength || !regular()) return true;
    struct stat st {};
    if (fstat(fileno(d_.qzfp), &st) != 0) return true;
    const off_t pos = ftello(d_.qzfp);
    if (pos < 0) return true;
    const int64_t in_window = d_.save_int[kEnd] - d_.save_int[kPos];
    return length <= static_cast<int64_t>(st.st_size) - static_cast<int64_t>(pos) + in_window;
  }

 private:
  static constexpr int kPos = kFirstSaveSlot;
  static constexpr int kEnd = kFirstSaveSlot + 1;
  static constexpr int kRegular = kFirstSaveSlot + 2;
  // Bytes read ahead at a time from a regular file: few calls into the
  // stream, and the window still fits in the processor's cache.
  static constexpr size_t kReadAhead = size_t{1} << 17;

  void set(size_t pos, size_t end) {
    d_.save_int[kPos] = static_cast<int>(pos);
    d_.save_int[kEnd] = static_cast<int>(end);
  }

  bool regular() {
    if (d_.save_int[kRegular] == 0) {
      struct stat st {};
      const bool reg = d_.qzfp != nullptr && fstat(fileno(d_.qzfp), &st) == 0 && S_ISREG(st.st_mode);
      d_.save_int[kRegular] = reg ? 1 : 2;
    }
    return d_.save_int[kRegular] == 1;
  }

  qz_io_descriptor &d_;
};

}  // namespace qz::generic

#endif
