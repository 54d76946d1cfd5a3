// The record buffer that the framed drivers of this family (formats 221, 222
// and 241) keep in the descriptor's saved block, and how a reader makes room
// in it for a record whose length came from the file.
#ifndef SONARCORE_FORMATS_PHASEMB_PHASEMB_RECORDBUF_HPP
#define SONARCORE_FORMATS_PHASEMB_PHASEMB_RECORDBUF_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <sys/stat.h>

#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

namespace qz::phasemb {

// Bytes left in a seekable file, or -1 when unknown (a socket, a pipe).
inline long long bytes_left(const qz_io_descriptor &d) {
  if (d.qzfp == nullptr) return -1;
  struct stat st {};
  if (fstat(fileno(d.qzfp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  const long here = std::ftell(d.qzfp);
  return here < 0 ? -1 : static_cast<long long>(st.st_size) - here;
}

// A tracked allocation and its length in bytes, in whichever saved slots the
// driver keeps them.
template <typename Length>
struct RecordBuffer {
  void *&ptr;
  Length &alloc;

  template <typename T>
  T *data() const {
    return static_cast<T *>(ptr);
  }
  // Grows to n bytes when smaller; on failure the length becomes 0.
  bool reserve(int verbose, size_t n, int *error) {
    if (ptr != nullptr && n <= static_cast<size_t>(alloc)) return true;
    if (QZ_REALLOCD(verbose, n, &ptr, error) != QZ_SUCCESS) {
      alloc = 0;
      return false;
    }
    alloc = static_cast<Length>(n);
    return true;
  }
  // Room for a record of `length` bytes, the last `body` of them still to be
  // read from `d`. A body that runs past the end of a seekable file is a cut
  // record: nothing is allocated for it, the file is left at its end with
  // `offset` counting the bytes passed over, and the error is
  // QZ_ERROR_READ_EOF.
  bool hold(int verbose, qz_io_descriptor &d, size_t length, size_t body, int64_t &offset, int *error) {
    if (length <= static_cast<size_t>(alloc)) return true;
    const long long left = bytes_left(d);
    if (left >= 0 && static_cast<long long>(body) > left) {
      std::fseek(d.qzfp, 0, SEEK_END);
      offset += left;
      *error = QZ_ERROR_READ_EOF;
      return false;
    }
    return reserve(verbose, length, error);
  }
};

}  // namespace qz::phasemb

#endif
