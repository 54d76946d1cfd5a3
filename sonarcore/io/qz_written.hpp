// What the readers last wrote into a caller's output arrays, kept with the
// descriptor (`binned_written`) so that the empty tail of each group is not
// rewritten on every call.
#ifndef SONARCORE_IO_QZ_WRITTEN_HPP
#define SONARCORE_IO_QZ_WRITTEN_HPP

#include <algorithm>
#include <array>
#include <initializer_list>
#include <new>

#include "sonarcore/qz_io.h"
#include "sonarcore/qz_memory.h"
#include "sonarcore/qz_status.h"

#pragma GCC visibility push(hidden)

namespace qz::access {

// The kinds of read that leave a tail: qz_get (0), qz_read (1), qz_get_all.
inline constexpr int kTailGetAll = 2;

// Entries of one group of the caller's output arrays that the last call left
// holding the empty value (null flag, 0, or the missing-pixel value of
// qz_read). A bin wider than the next leaves nothing to rewrite past the next
// one's pings but what it filled itself: a format of 8,192 pixels whose pings
// hold a few hundred would otherwise write all 8,192 for every ping. Entries
// are known empty only while the caller passes the same arrays to the same
// kind of read; a caller that writes into its arrays past the counts it was
// given gets no fresh empty values there.
struct Tail {
  std::array<const void *, 4> arrays{};
  int mode = -1;
  int from = 0;
  int to = 0;

  // Gives the entries [first, last) of `a` the empty value through
  // write(from, to), skipping those that hold it already.
  template <typename Write>
  void empty(std::initializer_list<const void *> a, int m, int first, int last, Write write) {
    std::array<const void *, 4> now{};
    std::copy(a.begin(), a.end(), now.begin());
    const bool known = now == arrays && m == mode && from < to;
    if (first < last) {
      if (!known) {
        write(first, last);
      } else {
        if (first < from) write(first, std::min(last, from));
        if (last > to) write(std::max(first, to), last);
      }
    }
    arrays = now;
    mode = m;
    from = first;
    to = std::max(first, last);
  }

  // Nothing is known of the arrays any more.
  void forget() { *this = Tail{}; }
};

struct Written {
  Tail beams, amps, pixels;
};

// Makes the descriptor's record of the tails when it has none yet.
inline bool make_written(int verbose, qz_io_descriptor *d, int *error) {
  if (d->binned_written != nullptr) return true;
  if (qz_mallocd(verbose, "qz_written", __LINE__, sizeof(Written), &d->binned_written, error) != QZ_SUCCESS)
    return false;
  new (d->binned_written) Written{};
  return true;
}

}  // namespace qz::access

#pragma GCC visibility pop

#endif
