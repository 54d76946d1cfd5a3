// Internal helpers shared by the record access functions, the single-record
// and binned readers and the record buffer.
#ifndef SONARCORE_IO_QZ_ACCESS_INTERNAL_HPP
#define SONARCORE_IO_QZ_ACCESS_INTERNAL_HPP

#include <cstddef>

#include "sonarcore/qz_access.h"
#include "sonarcore/qz_io.h"
#include "sonarcore/qz_open.h"
#include "sonarcore/qz_status.h"

// Library-internal: hidden, so calls from the readers' per-record paths bind
// directly and can be inlined.
#pragma GCC visibility push(hidden)

namespace qz::access {

// Times at or below this mark a record without a valid time.
inline constexpr double kTimeUnset = -2209075200.0;
inline bool time_valid(double t) {
  return t > kTimeUnset;
}

inline qz_io_descriptor *descriptor(void *p) {
  return static_cast<qz_io_descriptor *>(p);
}

// Counts a record of `kind` in the descriptor's notices; false for a kind
// that has no notice.
inline bool log_datatype(qz_io_descriptor &d, int kind) {
  if (kind < QZ_NOTICE_DATA_MIN || kind > QZ_NOTICE_DATA_MAX) return false;
  d.notice_list[QZ_NOTICE_OF_DATA(kind)]++;
  return true;
}

// The array classes of a reader's outputs.
enum class Group { Beams, Amplitudes, Pixels };

// Number of elements that a caller's output arrays can be trusted to hold:
// the registered length for an array registered with the descriptor, else
// the maximum the caller was told when the file was opened (never one that
// a later record raised); never more than the current maximum. The told
// maxima are looked up once per reader call, and only when needed. A
// `hint` names the registered entry to try first (any matching entry gives
// the same answer); it is updated to the entry found.
class CallerArrays {
 public:
  explicit CallerArrays(const qz_io_descriptor *d) : d_(d) {}
  int capacity(const void *array, Group group, int *hint = nullptr);

 private:
  int told_capacity(Group group, int max);

  const qz_io_descriptor *d_;
  bool told_known_ = false;
  int told_[3] = {0, 0, 0};
};

// After a ping grew the registered arrays: translates the caller's copies of
// its array pointers (beam group, amplitudes, pixel group) to the new arrays
// and clears the growth flags. Null entries are skipped.
void follow_grown_arrays(int verbose, void *sonarcore_ptr, void **const (&beams)[4], void **amp,
                         void **const (&pixels)[3]);

// False after a failed growth released the descriptor's ping arrays: the
// file can then only be closed.
bool ping_arrays_ready(const qz_io_descriptor *d);

// Limit tests shared by the readers: bounds (-2), time window (-3).
// Returns 0 when the record passes.
int bounds_or_window_error(const qz_io_descriptor *d, double lon, double lat, double time_d);

// Distance (km) of a position from a reference, 0 without a valid reference.
double distance_km(int verbose, double lon, double lat, double ref_time_d, double ref_lon, double ref_lat);

}  // namespace qz::access

#pragma GCC visibility pop

#endif
